#pragma once
// Pair files of a planar PIV step paused by an earlier version, which wrote
// them in pixels and pixels per pair whatever the Output tab said. This
// version writes a planar step's results in mm and m/s (resultUnits.h): a
// run that continues such a step first turns the pair files written before
// the pause into the step's result units, so that one folder holds one kind
// of numbers and the pairs agree with the mean made from the stored sums.

#include <QString>
#include <QStringList>

#include <functional>

class dataTreePar;

// Whether `data`'s pair files on disk are still in pixels while its results
// are not: a planar PIV step that writes its results, holds finalised pairs
// and was stored by an earlier version (pairsInResultUnits false), whose
// resolution and time delay turn pixels into other units.
bool convertsEarlierPairs(const dataTreePar& data);

// The line of the step's log that tells it, once, as the run starts.
QString earlierPairsNote(int pairs);

// What a conversion did: the files that stay in pixels, one line each with
// why, and whether it went through every file (false: stopped between two).
struct EarlierPairsConversion {
    QStringList failed;
    bool complete = true;
};

// Rewrites the file of each finalised pair in the step's result units, each
// replaced whole (a failure leaves it as it was); `progress` hears after
// each file how many of how many are done, and `stop`, asked before each
// file, ends the conversion there. Each file is converted once, whatever
// its time and however often a conversion is broken off: the record of the
// conversion beside the step's results (conversionRecordName) keeps, before
// a file is replaced, what the file held; a file that holds something else
// was replaced already. A file that is not there is left out. Never throws.
EarlierPairsConversion convertEarlierPairs(const dataTreePar& data,
                                           const std::function<void(int done, int total)>& progress,
                                           const std::function<bool()>& stop = {});

// Whether the window hears of the conversion after `done` of `total` files:
// after the first, at each further hundredth and after the last, so that a
// conversion of 100,000 files sends about a hundred words, not one a file.
bool conversionProgressTold(int done, int total);

// The record of the conversion of `data`'s pair files.
QString conversionRecordName(const dataTreePar& data);
// Removes it once the step's stored record says its pairs are in the
// result units: nothing is left to convert.
void forgetConversionRecord(const dataTreePar& data);

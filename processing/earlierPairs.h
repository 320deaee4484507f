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

// Rewrites the file of each finalised pair in the step's result units, each
// replaced whole (a failure leaves it as it was); `progress` hears after
// each file how many of how many are done. A file that is not there is left
// out, and so is one changed after the step's store (converted already).
// Never throws: one line per file that stays in pixels, with why.
QStringList convertEarlierPairs(const dataTreePar& data, const std::function<void(int done, int total)>& progress);

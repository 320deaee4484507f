#pragma once
// The files a step writes, every one named from its output root (folder,
// subfolder and root): the run compares them so that no two steps write one
// file, and the Output tab and the record reader keep a root short enough
// for the longest of them.

#include "core/procTools.h"

#include <QString>
#include <QStringList>

#include <vector>

class dataTreePar;

// A save writes its file under a temporary name first: the file's name, a
// dot and six letters or digits.
inline constexpr qsizetype kTemporaryNameBytes = 7;

// Names of the files of the output root `outPathRoot`.
// The process's history, each store of its steps appended.
QString historyLogFileName(const QString& outPathRoot);
// The PIV configuration file of a PIV or stereo-PIV step.
QString cfgFileName(const QString& outPathRoot);
// The running sums of a minimum, PIV or stereo-PIV step.
QString sumsFileName(const QString& outPathRoot, TypeCode step);
// The laser plane a disparity step found.
QString clzFileName(const QString& outPathRoot);
// Minimum image of camera `cam` (from 0), frame a (0) or b (1).
QString minImageFileName(const QString& outPathRoot, int cam, int frame);
// Result file of the item `key` ("0007" for a pair, "it3" for an iteration).
QString resultFileName(const QString& outPathRoot, const QString& key, const QString& ext);
// A pair's number as result files hold it: `digits` digits, zeros before.
QString pairKey(qint64 pair, int digits);
// An iteration of a disparity step, counted from 1.
QString iterationKey(int iteration);

// head + a number of `digits` digits from 1 to `count` + tail.
struct NumberedNames {
    QString head, tail;
    int digits = 0;
    qint64 count = 0;
    bool holds(const QString& file) const;
};

struct StepFiles {
    QStringList names;
    std::vector<NumberedNames> numbered;
    // A file both write; empty when none.
    QString sharedWith(const StepFiles& other) const;
    bool holds(const QString& file) const;
};

// What the names of a step's files depend on.
struct StepOutputs {
    TypeCode Process, Step;
    QString root;         // the output root
    QString resultExt;    // ".mat" or ".plt"
    qint64 pairs = 0;     // pairs of a PIV or stereo-PIV step
    int digits = 0;       // of its pairs' numbers
    int cameras = 0;      // of a minimum step
    int iterations = 0;   // of a disparity step
    bool saves = true;    // result files of its pairs or iterations
};
// As the run record of a step set up to run holds it.
StepOutputs stepOutputsOf(const dataTreePar& data);
StepFiles stepFiles(const StepOutputs& outputs);

// Bytes that the longest name a step of these types may write (temporary
// names included, at the most cameras, pairs and iterations a run takes)
// adds to the name part of its root (after the root's last "/").
qsizetype nameBytesBeyondRoot(TypeCode process, TypeCode step);
// Bytes the name part of a root of such a step may hold: what a file name
// holds (NAME_MAX) less nameBytesBeyondRoot.
qsizetype rootNameBytesAllowed(TypeCode process, TypeCode step);
// The bytes of the name part of `root` (after its last "/").
qsizetype rootNameBytes(const QString& root);
// Why `root` cannot begin the names of the files of a step with at most
// `allowed` bytes in its name part; empty when it can.
QString rootNameProblem(const QString& root, qsizetype allowed);

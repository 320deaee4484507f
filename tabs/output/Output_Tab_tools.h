#pragma once
// What the Output tab decides without widgets: the turn and mirror lists and
// their 2 x 2 matrices, the speed of one pixel per time delay, the disk
// probes of the output folder, subfolder and root, the readiness code and
// warning text of a record, and the vector-count test of a region.

#include "core/TabTools.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- turns and mirrors

// Op codes: 0 none, 1 quarter turn counterclockwise, -1 clockwise, 2 mirror
// left-right, 3 mirror up-down. A list is represented by the product of the
// ops' matrices, starting from the identity.
using OpMatrix = std::array<std::array<int, 2>, 2>;

inline constexpr OpMatrix identityOp{{{1, 0}, {0, 1}}};

// M times the quarter-turn matrix (the opposite turn with `inverse`).
OpMatrix matRot90(const OpMatrix& M, bool inverse = false);
// M with column k negated (k = op - 2).
OpMatrix matMirror(const OpMatrix& M, int k);
// M times the matrices of `ops` in order; unknown codes change nothing.
OpMatrix imTransf_op2I(const OpMatrix& M, const std::vector<int>& ops, bool inverse = false);
// The canonical list of a matrix: one of [0], [1], [1, 1], [-1], [3], [2],
// [1, 2], [1, 3].
std::vector<int> imTransf_I2op(const OpMatrix& M);
// The canonical list that does what `ops` does.
std::vector<int> canonicalOps(const std::vector<int>& ops);
// The op list of a record field; items that are not whole numbers are
// skipped, so a damaged list never stops the tab.
std::vector<int> opsOf(const Value& list);
Value opsValue(const std::vector<int>& ops);

// Adds a velocity op (addop[0]) and an image op (addop[1]) to `aimop` and
// `bimop` (0 adds nothing) and recomputes `vecop` = bimop then aimop, all
// canonical. Further elements of addop are ignored.
void RotMirror(TABpar& OUT, const std::vector<int>& addop);
// Every op list back to [0].
void resetRotFlip(TABpar& OUT);

// ---------------------------------------------------------------- resolution

// printf's "%g": 6 significant digits, trailing zeros dropped.
QString formatG6(double v);

struct SpeedTexts {
    QString x, y;
};
// Texts of the two speed labels: the speed of one pixel per time delay,
// 1000 / (xres dt) m/s. A resolution (or time delay) of 0 or less is
// unknown and shows "-". Planar PIV gives "X: ..." and "Y: ..." (Y divided
// by the pixel aspect ratio), the other processes one line.
SpeedTexts speedTexts(double xres, double pixAR, double dt, bool planar);

// ---------------------------------------------------------------- disk probes

// Result-file extension of a record: "_min.png" for a minimum-background
// step, else the extension of `outType` (".mat" when the type is unknown).
QString probeExtension(const TABpar& OUT);

// 1 when `path` names an existing folder, else 0.
int validPathCode(const QString& path);
// -1 the folder path + subfold exists; 1 it does not and one level can be
// made there (it is made and removed again); 0 otherwise. With an invalid
// output path nothing is probed and the code is 1, so that the folder's own
// message stands alone; a step with results
// (flagRun > 0) whose folder is gone gets 0 without a try.
int validSubFoldCode(const QString& path, const QString& subfold, int OptionValidPath, int flagRun);
// 1 a file with the root can be made in the target folder; 0 it cannot;
// -1 the missing subfolder cannot be made for the probe; -2 result files
// whose names begin with the root already exist there. The root is taken
// literally: "*", "?" and "[" in it match only themselves. The probe file
// is made only when no file has its name, and only what the probe made is
// removed. With an invalid output path nothing is probed and the code is 1.
// Without lookForResults existing files give no -2.
// A root whose name part is longer than maxNameBytes is not admitted (0).
int validRootCode(const QString& path, const QString& subfold, const QString& root, const QString& ext,
                  qsizetype maxNameBytes, int OptionValidPath, int OptionValidSubFold, bool lookForResults = true);
// Longest name part of the record's root (after its last "/") in bytes:
// the probe's file name (the part followed by "a0", the probe's extension
// and ".delmeplease") and every name its step writes, temporary names
// included, within what a file name holds (NAME_MAX).
qsizetype maxRootNameBytes(const TABpar& OUT);
// Why the record's root cannot begin file names for its length; empty when it can.
QString rootLengthProblem(const TABpar& OUT);
// Files in `folder` whose names begin with `prefix` and end with `ext`,
// compared literally.
bool resultFilesExist(const QString& folder, const QString& prefix, const QString& ext);

// Messages of the codes.
QString pathMessage(int OptionValidPath);
QString subFoldMessage(int OptionValidSubFold);
QString rootMessage(int OptionValidRoot);
// The message of the record's root code, with the reason of a root too long.
QString rootMessageOf(const TABpar& OUT);

// ---------------------------------------------------------------- readiness

// 1 ready, 0 blocking, -1 ready with a warning (only OptionValidRoot -2).
int outputReadiness(const TABpar& OUT);
// The warning text of the record's codes: "Output paths correctly
// identified!" when OptionDone is 1, else the messages of every issue, as a
// bullet list when there are two or more.
QString outputWarning(const TABpar& OUT);

// The output fields that the warning speaks of.
struct OutputFieldsWarned {
    bool folder = false, subfolder = false, root = false;
};
OutputFieldsWarned outputFieldsWarned(const TABpar& OUT);

// ---------------------------------------------------------------- regions

// First-iteration window of a window list: height, vertical spacing, width,
// horizontal spacing.
struct WindowGrid {
    int Hw = 0, sy = 0, Ww = 0, sx = 0;
};
// From a Process record's Vect (four lists, first entries) or a Disparity
// record's flat Vect. Nothing when the list is not of that form.
std::optional<WindowGrid> windowGridOf(const Value& Vect);
// A region of w x h pixels holds fewer than nMin vectors in x or y (with
// FlagBordo the first vector lies one spacing from the edge, else half a
// window). A grid with a spacing of 0 or less always holds too few.
bool tooFewVectors(double w, double h, const WindowGrid& g, bool FlagBordo, int nMin);

QString processingRegionWarning(int nMin);
QString commonRegionTooSmall(int n);
// "Invalid common region" with the engine's framed problems, cameras
// counted from 1: "Invalid common region:\n-..." or the bare stage text.
QString invalidCommonRegionText(const QString& failure);

// [width, height] of an image file, [0, 0] when it cannot be read as one.
std::pair<int, int> get_image_dimensions(const QString& file);

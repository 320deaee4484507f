#pragma once
// The Input tab's rules without widgets: frames chosen from the scan's
// partner links, the range of pairs that the files on disk allow, the
// recent-folder list, the existence test of a pair list against one
// listing of its folder, and the readiness of an input record.

#include "core/ImageSet.h"
#include "core/Value.h"

#include <QString>

#include <vector>

namespace inputImport {

struct Frames {
    std::vector<int> frame_1; // per camera: pattern of frame 1, -1 none
    std::vector<int> frame_2; // per camera: 0 "-", k + 1 pattern k, -1 none
};

// Frames of every camera derived from the frame-1 pattern of camera
// `inp_cam` (1-based): that camera pairs it with its first partner, the
// further partners become frame 1 of the following cameras. Unchanged when
// the scan holds no pattern; a camera entry that names no pattern of the
// scan starts from pattern 0.
Frames automaticFrames(const ImageSet& imSet, const Frames& current, int inp_cam, int inp_ncam);

// Whether pattern k runs over a camera number ("cam1_a0001": the run after
// "cam", "camera" or "c"), not over the pairs.
bool runsOverCameras(const ImageSet& imSet, int k);

// The pattern a scan gives camera 1: the most numerous one that does not run
// over the camera number. With as many pairs as cameras both runs tie, and the
// camera run, found first, would pair camera 1 with camera 2's images.
// 0 when every pattern runs over cameras; -1 without patterns.
int firstFramePattern(const ImageSet& imSet);

struct PairRange {
    qint64 first = 0; // smallest number shared by the chosen patterns
    qint64 last = 0;  // largest number every chosen pattern reaches
    int pairs = 0;    // pairs from `first` with step 1
    int maximum = 0;  // pairs from the chosen first number with the chosen step, at most a run's
    int given = 0;    // the same without the limit of a run
    bool limited() const { return given > maximum; }
};

// Range of pairs the chosen patterns give. `maximum` counts only pairs whose
// files all lie within [first, last] for the import's own first number and
// step, so an import never lists numbers past the last image, and never
// more than a run holds (recordSchema::kMaxPairs).
PairRange pairRange(const ImageSet& imSet, const Frames& frames, bool FlagTR, qint64 ind_in, qint64 step);

// What a command that would make a list of `pairs` pairs says when they are
// more than a run holds (`what` names the list: "The image numbers give").
QString pairLimitText(const QString& what, qint64 pairs);

// Puts `path` first in the recent list (an equal entry moves), at most
// `limit` entries.
void pushRecent(Value& pathCompleter, const QString& path, int limit = 10);

// Existence flags [camera][frame][pair] of a pair list against one listing
// of `folder`: an empty name never exists. Only the first `nimg` pairs.
Value existenceFlags(const QString& folder, const Value& imList, int nimg);

// Readiness of an input record and its warning text.
struct Readiness {
    int OptionDone = 0;
    QString warningMessage;
};
bool anyMissing(const Value& imEx);
int firstListLength(const Value& imList);
QString warningText(int OptionDone, bool validPath, int nimg, const Value& imEx);

} // namespace inputImport

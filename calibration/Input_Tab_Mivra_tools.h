#pragma once
// What the calibration tool's input tab decides without widgets: camera parts
// of target-image names, the rebuild of the image lists, the texts of the
// plane parameters and of the Info column, the pre-run issue text, the output
// root check on disk, camera ids and the plane-parameter file reader.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TABpar;

namespace mivra {

inline const QString camStar = QStringLiteral("_cam*");

// ---------------------------------------------------------------- names

// The name holds "_cam" followed by decimal digits.
bool hasCameraPart(const QString& name);
// The id of the name's last camera part.
std::optional<int> lastCameraId(const QString& name);
// The name with its last camera part turned into "_cam*" and the earlier
// ones dropped ("a_cam1_b_cam2.png" gives "a_b_cam*.png"); a name already
// holding "_cam*" stays; nothing for a name without a camera part.
std::optional<QString> camPatternName(const QString& name);
// Every "*" of the name replaced by the camera id.
QString cameraFile(const QString& name, int cam);

// Camera ids of a typed text: the numbers between its commas and blanks,
// in order of first appearance, without repeats; none when a part is not a
// number of Latin digits that an int holds ("1e400", "nan", a full-width
// digit), so that nothing else is read as camera numbers.
std::optional<Value> parseCameraIds(const QString& text);
// What a camera number may be, told when a text is refused.
QString cameraIdsRefusal();
QString cameraIdsText(const Value& cams);

// ---------------------------------------------------------------- lists

// Camera-mode switch: ids taken from the first name with a camera part, or
// names rewritten with the first id when the mode goes off.
void adjustCam(TABpar& INP);
// Rows that fit the mode, names in pattern form without repeats, the current
// row clamped, then imList, imEx and imageFile rebuilt.
void adjustListImages(TABpar& INP);
// Crop kept inside a W x H image.
void clampCrop(TABpar& INP, int W, int H);

// ---------------------------------------------------------------- texts

// Plane parameters joined by ", ", each in its shortest exact decimal form.
QString planeText(const Value& plane);
// The values of a typed plane-parameter text: six comma-separated numbers
// (six-value mode) or one number, each in decimal notation (blanks around
// allowed) and held by planeParameterHeld; nothing for any other text.
std::optional<Value> parsePlaneText(const QString& text, bool sixValues);
// Whether a plane parameter is within kMaxPlaneParameter (NaN is not).
bool planeParameterHeld(double v);
// What the table says when it refuses a typed text.
QString planeRefusal(bool sixValues);

struct RowInfo {
    QString mark;
    QString tip;
    int bits = 0; // 1 no parameters, 2 equal to an earlier row, 4 a file missing
};
// The Info column of every row of the record.
std::vector<RowInfo> rowInfos(const TABpar& INP);
// The pre-run issue text, empty when a run may start.
QString issueText(const TABpar& INP);

// ---------------------------------------------------------------- output root

// Calibration files of the root (root + any text + ".cal") exist in the
// folder; the root is taken literally and may hold subfolders.
bool calFilesExist(const QString& folder, const QString& root);
// A file named from the folder and root can be made there: a new temporary
// file (never one that exists) is created and removed.
bool rootWritable(const QString& folder, const QString& root);

// ---------------------------------------------------------------- plane files

// The values of a plane-parameter file's literal mapping, in file order:
// quoted keys, numbers, optionally inside a name(...) wrapper. Nothing when
// the text does not follow these rules. Keys and values are returned.
struct PlaneEntry {
    QString key;
    double value = 0;
};
std::optional<std::vector<PlaneEntry>> parsePlaneFile(const QString& text);

} // namespace mivra

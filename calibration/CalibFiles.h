#pragma once
// The calibration tool's own files: the Mivra resume file (the three records
// of a run, so that a later run continues without picks) and the
// plane-parameter file (six constants of one target plane).

#include "core/TabTools.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// out + root + camera suffix + add + ".mivra".
QString mivraFileName(const QString& out, const QString& root, const QString& camSuffix, const QString& add = {});

// Writes [INP, PRO, VIS, folder of the file] as JSON indented by 2. Throws
// std::runtime_error when the file cannot be written (the old one is kept).
void writeMivraFile(const QString& file, const TABpar& INP, const TABpar& PRO, const TABpar& VIS);

struct MivraContent {
    enum class State { none, usable, unusable } state = State::none;
    std::unique_ptr<TABpar> INP, PRO, VIS; // PRO may be absent
    QString error;                          // why it is unusable (empty for plain bad JSON)
};
// Reads a resume file; nothing in it is executed.
// Bounds of a calibration file and of a plane file: far above what the
// calibration tool writes.
inline constexpr qint64 kMaxMivraFileBytes = qint64(256) << 20;
inline constexpr qint64 kMaxPlaneFileBytes = qint64(16) << 20;
MivraContent readMivraFile(const QString& file);

// The stored input record matches the current one: cams, filenames, x, y,
// w, h, W and H equal. `differences` gets the names that differ.
bool mivraInputMatches(const TABpar& stored, const TABpar& current, QStringList* differences = nullptr);

// Bytes the name part of the calibration tool's root may hold: the longest
// name it writes (a plane file of the largest plane number and |z|, with
// the largest camera's suffix), under the longer of the temporary names
// its writers give first, within what a file name holds (NAME_MAX).
qsizetype calibrationRootNameBytesAllowed();

// Plane-parameter files.
QString planeParFileName(const QString& out, const QString& root, const QString& camSuffix, int plane, double z);
// Shortest text that reads back the same double; integral values keep ".0";
// exponent form below 1e-4 and from 1e16 on.
QString planeNumber(double v);
inline const std::array<QString, 6> planeParKeys = {QStringLiteral("beta  (°)"), QStringLiteral("alpha (°)"),
                                                    QStringLiteral("gamma (°)"), QStringLiteral("x (mm)"),
                                                    QStringLiteral("y (mm)"),    QStringLiteral("z (mm)")};
QByteArray planeParText(const std::array<double, 6>& values);
// Throws std::runtime_error when the file cannot be written.
void writePlaneParFile(const QString& file, const std::array<double, 6>& values);
// Entries in file order. Throws std::runtime_error for a text that is not such a mapping.
std::vector<std::pair<QString, double>> parsePlaneParText(const QString& text);
std::vector<std::pair<QString, double>> readPlaneParFile(const QString& file);

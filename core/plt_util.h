#pragma once
// Tecplot binary field files (version 7.1, "#!TDV71 "): one ordered zone in
// point order, little-endian int32 and float32 values; strings as one int32
// per UTF-8 byte followed by 0.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

// Writes N two-dimensional arrays of equal size H x W as variables
// varNames. Throws std::invalid_argument for arrays that do not fit and
// std::runtime_error when the file cannot be written (the old file is then
// left as it was).
void writePlt(const QString& outFileName, const std::vector<NdArray>& mat, const QString& title,
              const QStringList& varNames, const QString& zoneTitle);

struct PltField {
    NdArray data;        // H x W x N, float32 or float64; layer k holds variable k
    QStringList varNames; // in file order
};

// Reads a file laid out as writePlt writes it. Throws std::runtime_error
// for a file that cannot be read, a wrong marker, sizes that the file does
// not hold, over-long names or mixed value formats; nothing large is
// allocated before the sizes are checked against the file.
PltField readPlt(const QString& inFileName);

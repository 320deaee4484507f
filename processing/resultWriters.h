#pragma once
// Writers of a step's outputs: result files (a pair's field, a disparity
// iteration's field, the step's mean) as MAT-files or Tecplot files, and the
// minimum-background images of a minimum step as PNG. They only write: the
// output folder must exist. Every file is replaced whole or not at all.

#include "core/stepFiles.h" // minImageFileName
#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

class dataTreePar;

// Writes one result file of the run record: key i a non-negative whole
// number (pair number), a negative one (the mean, outPathRoot + outExt) or a
// text (outPathRoot + "_" + i + outExt). Var and nameVar pair up in order.
// Throws std::invalid_argument for an extension other than ".mat" or
// ".plt" and for arrays that do not fit, std::runtime_error when the file
// cannot be written.
void saveResults(const dataTreePar& data, const Value& i, const std::vector<NdArray>& Var,
                 const QStringList& nameVar);
// The same for a field already in the run record's result units
// (toResultUnits), written as it is.
void writeResults(const dataTreePar& data, const Value& i, const std::vector<NdArray>& field,
                  const QStringList& nameVar);

// Reads back a pair's result file as the writers above write it: its
// variables, and their names into nameVar. Throws std::runtime_error when
// it cannot be read.
std::vector<NdArray> readResults(const dataTreePar& data, const QString& file, QStringList& nameVar);

// Writes minimum image j to minImageFileName(outPathRoot, camera, frame) of
// its slot (frame j mod nframe, camera (j div nframe) mod ncam), in order;
// the first failure propagates and the images before it stay written.
void saveMin(const dataTreePar& data, const std::vector<NdArray>& Imin);

// The names of every camera's minimum images, per camera the list
// [frame a, frame b]; empty for no cameras.
Value minImageFileNames(const QString& outPathRoot, int ncam);

// MAT-file version 5, uncompressed: one 2-D variable per name, each with its
// array's element type, rows along the array's first axis. The file is
// replaced whole or not at all (writeFileAtomically).
void writeMat(const QString& fileName, const std::vector<NdArray>& Var, const QStringList& nameVar);

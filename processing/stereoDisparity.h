#pragma once
// Pieces of the disparity-correction step: the laser-plane constants file,
// the disparity-map mosaic and its image. The step's body is
// StereoDisparity_ParFor_Worker::runDisparity (processing/parForWorkers.h).

#include "core/Value.h"
#include "engine/Stereo.h"

class dataTreePar;

#include <QString>
#include <QStringList>

#include <array>

// Writes the ".clz" file: "%SP00007", the resolution used (1 / resolution
// pix/mm), "% Laser plane constants" and the three constants. resolution is
// in millimetres per pixel. Returns the empty text, or the error text of the
// step's log on a failure (the file is then left as it was).
QString writeLaserPlaneConst(const QString& filename, const std::array<double, 3>& planeConst, double resolution);
// The three constants of a ".clz" file: lines 4 to 6, each one number with
// an optional trailing comma. Throws std::runtime_error naming the file and
// the line when the file cannot be read, is too short or a line is not a
// finite number: a damaged file never reads as a plane at 0.
std::array<double, 3> readLaserPlaneConst(const QString& filename);

// The mosaic of the iteration's correlation maps as 16-bit grey levels: every
// tile's first 2 * nNormEpi + 1 rows, framed in the mid grey level.
NdArray create_CC_image(const Fluxa_lib::Array4F& CC, int nNormEpi);
// Writes the mosaic as an image whose format follows the name's extension.
void save_CC_image(const NdArray& CC, const QString& file_path);

// The plane report of one iteration (five lines, each with its line end),
// and the warning line when the slopes were not fitted.
QString disparityReport(const Fluxa_lib::StereoDisp& disp);
// "Slopes not fitted: ..." without its line end, or the empty text when the
// iteration fitted them.
QString disparitySlopesWarning(const Fluxa_lib::StereoDisp& disp);

// Seconds between two disparity iterations: the setting "disparityPause"
// (environment FLUXA_DISPARITYPAUSE), 3 by default.
double disparityPause();

// The files a disparity step of nIt iterations writes (each iteration's
// result file and map when it saves its results, the laser plane's file)
// that are not on disk.
QStringList disparityFilesNotOnDisk(const dataTreePar& rec, int nIt);

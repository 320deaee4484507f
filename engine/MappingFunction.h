#pragma once
// World points to image points of calibrated cameras, for overlays and checks:
// one calibration-constant file per camera, cameras counted from 0.

#include "engine/CameraModel.h"

#include <Eigen/Core>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Fluxa_lib {

using WorldPoints = Eigen::Array<double, Eigen::Dynamic, 3, Eigen::RowMajor>; // x, y, z (mm)
using ImagePoints = Eigen::Array<double, Eigen::Dynamic, 2, Eigen::RowMajor>; // X, Y (pixels)

class MappingFunction {
public:
    // Loads the files, one per camera in camera order; on a failure nothing
    // changes and EngineError names the file.
    void readCal(const std::vector<std::string>& files);
    void setCameras(std::vector<std::unique_ptr<CameraModel>> cams) { m_cams = std::move(cams); }
    int numCams() const { return static_cast<int>(m_cams.size()); }
    // Throws EngineError for a camera not loaded.
    const CameraModel& camera(int cam) const;

    // The image points of N world points in camera cam; a row is NaN where
    // the camera cannot see the point. outArray is kept for callers that pass
    // null; the result is returned.
    ImagePoints worldToImg(const WorldPoints& inpArray, int cam, std::nullptr_t outArray = nullptr) const;

private:
    std::vector<std::unique_ptr<CameraModel>> m_cams;
};

} // namespace Fluxa_lib

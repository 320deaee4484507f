/*
 * Calibration files become camera models held in one list, and a camera's index there selects the
 * model that projects world points to pixels.
 */
#include "engine/MappingFunction.h"

#include "engine/Fluxa_lib.h"

namespace Fluxa_lib {

void MappingFunction::readCal(const std::vector<std::string>& files) {
    std::vector<std::unique_ptr<CameraModel>> cams;
    for (const std::string& f : files) {
        const CalFileData d = readCalFileData(f);
        // Only errors from makeCameraModel are reworded with the file; those of readCalFileData,
        // called outside the try, pass through unchanged.
        try {
            cams.push_back(makeCameraModel(d.model, d.constants));
        } catch (const EngineError& e) {
            throw EngineError("readCal", e.reason() + " (file: " + f + ")");
        }
    }
    // Replacing the list last keeps the earlier cameras if a file throws; it destroys their
    // models, so references from camera() dangle afterwards.
    m_cams = std::move(cams);
}

const CameraModel& MappingFunction::camera(int cam) const {
    // With two cameras loaded, 0 and 1 pass; with none, every index throws.
    if (cam < 0 || cam >= numCams())
        throw EngineError("worldToImg", "Camera " + std::to_string(cam) + " has no calibration (" +
                                            std::to_string(numCams()) + " camera(s) loaded).");
    return *m_cams[static_cast<size_t>(cam)];
}

ImagePoints MappingFunction::worldToImg(const WorldPoints& inpArray, int cam, std::nullptr_t) const {
    const CameraModel& m = camera(cam);
    ImagePoints out(inpArray.rows(), 2);
    const std::vector<double>& k = m.constants();
    for (Eigen::Index i = 0; i < inpArray.rows(); ++i) {
        const double w[3] = {inpArray(i, 0), inpArray(i, 1), inpArray(i, 2)};
        double img[2];
        m.project(k.data(), w, img);
        out(i, 0) = img[0];
        out(i, 1) = img[1];
    }
    return out;
}

} // namespace Fluxa_lib

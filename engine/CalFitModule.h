#pragma once
// The calibration's solver and spot search live in a module of their own
// (libfluxa_calfit.so), loaded the first time a calibration fits cameras or
// looks for spots: Ceres, OpenCV and the score of libraries they bring stay
// out of the start of every program. The engine's CalFit and DotSearch
// forward to it; this header is all the two sides share. The module reaches
// the engine only through Host, so that its errors are the engine's own.

#include "engine/CalFit.h"
#include "engine/CameraModel.h"
#include "engine/DotSearch.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Fluxa_lib::calfit {

// What the module takes from the engine. The two errors are the engine's
// EngineError and CalValueError: both throw and never return.
struct Host {
    void (*engineError)(const std::string& module, const std::string& function, const std::string& reason);
    void (*valueError)(const std::string& function, const std::string& reason);
    std::unique_ptr<CameraModel> (*makeCameraModel)(int code, std::vector<double> k);
    int (*cameraModelFamily)(int code);
};

// One image's spot search, set up for one set of settings.
class SpotSearchCore {
public:
    virtual ~SpotSearchCore() = default;
    virtual const MaskImage& maskImage() const = 0;
    virtual std::optional<Eigen::Vector2d> find(const Eigen::Vector2d& near, double radius) const = 0;
};

struct Api {
    int version = 0; // the module and the engine come from one build
    FitResult (*fitCameras)(const FitProblem& problem, const FunOutCalibHandle& fun) = nullptr;
    std::vector<double> (*initPinhole)(const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                       const std::vector<Eigen::Vector2d>& img,
                                       const Eigen::Vector2d& imageCentre) = nullptr;
    PlanePose (*initPlanePose)(int code, const std::vector<double>& pinhole, const std::vector<Eigen::Vector2d>& target,
                               const std::vector<Eigen::Vector2d>& img) = nullptr;
    // Settings already checked by DotSearch.
    std::unique_ptr<SpotSearchCore> (*makeSpotSearch)(std::shared_ptr<const ImageU16> image,
                                                      const DotSearchSettings& settings) = nullptr;
};

inline constexpr int apiVersion = 1;
inline constexpr char moduleFile[] = "libfluxa_calfit.so";
inline constexpr char entryName[] = "fluxa_calfit_api";
using Entry = const Api* (*)(const Host* host);

// The module, loaded on the first call; throws LateModuleError
// (engine/LateModule.h) when it cannot be.
const Api& module();

} // namespace Fluxa_lib::calfit

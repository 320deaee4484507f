#pragma once
// Inside the calibration module: what the engine handed over when it loaded
// the module (engine/CalFitModule.h).

#include "engine/CalFitModule.h"

#include <exception>
#include <string>

namespace Fluxa_lib::calfit {

const Host& host();

// The engine's EngineError and CalValueError, thrown by the engine.
[[noreturn]] inline void engineError(const std::string& module, const std::string& function, const std::string& reason) {
    host().engineError(module, function, reason);
    std::terminate();
}
[[noreturn]] inline void valueError(const std::string& function, const std::string& reason) {
    host().valueError(function, reason);
    std::terminate();
}

// The module's functions behind the Api.
FitResult fitCameras(const FitProblem& problem, const FunOutCalibHandle& fun);
std::vector<double> initPinhole(const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                const std::vector<Eigen::Vector2d>& img, const Eigen::Vector2d& imageCentre);
PlanePose initPlanePose(int code, const std::vector<double>& pinhole, const std::vector<Eigen::Vector2d>& target,
                        const std::vector<Eigen::Vector2d>& img);
std::unique_ptr<SpotSearchCore> makeSpotSearch(std::shared_ptr<const ImageU16> image, const DotSearchSettings& settings);

} // namespace Fluxa_lib::calfit

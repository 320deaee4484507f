// The calibration module's one exported symbol: the engine calls it once,
// with what the module needs of the engine, and gets the module's functions.
#include "engine/calfit/CalFitHost.h"

namespace Fluxa_lib::calfit {

namespace {
const Host* g_host = nullptr;
} // namespace

const Host& host() { return *g_host; }

} // namespace Fluxa_lib::calfit

extern "C" __attribute__((visibility("default"))) const Fluxa_lib::calfit::Api*
fluxa_calfit_api(const Fluxa_lib::calfit::Host* host) {
    using namespace Fluxa_lib::calfit;
    static const Api api{apiVersion, fitCameras, initPinhole, initPlanePose, makeSpotSearch};
    g_host = host;
    return &api;
}

/*
 * Builds the step's stereo or disparity engine, gives it the laser plane and evaluates the common
 * region, moving a stage marker on before each part so that the catch-all returns where it
 * stopped.
 */
#include "processing/commonZone.h"

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "processing/Fluxa_PIV.h"

CommonZoneResult commonZoneOf(const dataTreePar& data, bool isDisp) {
    CommonZoneResult r;
    r.stage = CommonZoneResult::calibration;
    try {
        std::unique_ptr<Fluxa_lib::StereoBase> st;
        if (isDisp)
            st = data2Disp(data);
        else
            st = data2StereoPIV(data);
        r.stage = CommonZoneResult::plane;
        const ValueMap& out = data["OUT_dict"].map();
        // Set here for both engines, since data2Disp leaves its plane at 0.
        st->vect.PianoLaser = {float(out.at(QStringLiteral("zconst")).toDouble()),
                               float(out.at(QStringLiteral("xterm")).toDouble()),
                               float(out.at(QStringLiteral("yterm")).toDouble())};
        r.stage = CommonZoneResult::region;
        st->evalCommonZone();
        r.RisxRadd = st->dataProc.RisxRadd;
        r.stage = CommonZoneResult::ok;
    } catch (...) {
        r.failure = exceptionMessage();
    }
    return r;
}

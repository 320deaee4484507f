// The disparity and pre-processing tabs for reviewers.
//
//   stepproc_shot            both tabs in windows
//   stepproc_shot --shot DIR writes DIR/disparity_{light,dark}.png (defaults),
//                           DIR/disparity_small_{light,dark}.png (a 30 x 100 window,
//                           polynomial interpolation, no outlier test) and
//                           DIR/preprocessing_{ntr,single,double}_{light,dark}.png and
//                           DIR/preprocessing_one_pair_{light,dark}.png (its warning)

#include "tools/toolShots.h"
#include "core/INPpar.h"
#include "tabs/process_disp/Process_Tab_Disp.h"
#include "tabs/process_min/Process_Tab_Min.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// A template because the two tabs are separate classes that merely share the calls pro() and
// setTABpar(). The record comes in as its base TABpar, so one function serves both kinds.
template <class Tab> void showRecord(Tab& tab, const TABpar& record) {
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
}

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv,
                                       "usage: stepproc_shot [--shot DIR]\n"
                                       "  (no option)  the disparity and pre-processing tabs in windows\n"
                                       "  --shot DIR   disparity_*.png and preprocessing_*.png, light and dark\n"
                                       "  --help       this text\n");
    if (args.done()) return args.exitCode;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    Process_Tab_Disp disp(nullptr, true);
    Process_Tab_Min minimum(nullptr, true);
    // One host holds both tabs, so a single pass over the looks covers them together.
    ShotHost host({&disp, &minimum});
    disp.resize(520, 680);
    minimum.resize(520, 680);
    if (!args.target.isEmpty()) {
        const QDir dir(args.target);
        PROpar_Disp small;
        // The window is 30 by 100, taken from the first and third values.
        small["Vect"] = Value::listOf({30, 16, 100, 50});
        small["IntIniz"] = 6;
        small["Nit_OutDet"] = 0;
        // Both records switch FlagTR on and differ only in LaserType, 0 for the single picture and
        // 1 for the double one.
        PROpar_Min single, twin;
        single["FlagTR"] = true;
        single["LaserType"] = 0;
        twin["FlagTR"] = true;
        twin["LaserType"] = 1;
        PROpar_Min onePair;
        onePair["OptionDone"] = -1;
        INPpar pair;
        // The nesting matters: one outer entry holds two lists with one file name each, which
        // makes exactly one image pair.
        pair["imList"] = Value::listOf({Value::listOf({Value::listOf({QStringLiteral("a.tif")}),
                                                       Value::listOf({QStringLiteral("b.tif")})})});
        // The text comes from the tab's own function, so the picture shows the wording the program
        // uses. OptionDone is set beforehand because the record is itself an argument of that
        // call.
        onePair["warningMessage"] = Process_Tab_Min::singleImageWarning(onePair, pair);
        const bool ok = inLightAndDark(host, [&](const QString& mode) {
            const QString suffix = QStringLiteral("_%1.png").arg(mode);
            disp.show();
            minimum.show();
            bool written = true;
            // The generic tab parameter lets the lambda take either tab. The save is evaluated
            // before the && so that one failure doesn't skip the later pictures, and the failure
            // still reaches the exit code.
            const auto shoot = [&](auto& tab, const TABpar& record, const char* name) {
                showRecord(tab, record);
                written = saveGrab(tab, dir.filePath(QLatin1String(name) + suffix)) && written;
            };
            shoot(disp, PROpar_Disp(), "disparity");
            shoot(disp, small, "disparity_small");
            shoot(minimum, PROpar_Min(), "preprocessing_ntr");
            shoot(minimum, single, "preprocessing_single");
            shoot(minimum, twin, "preprocessing_double");
            shoot(minimum, onePair, "preprocessing_one_pair");
            return written;
        });
        return ok ? 0 : 1;
    }
    disp.show();
    minimum.show();
    // Returns the event loop's code, or 2 when windows cannot be shown here.
    return canShowWindows("stepproc_shot", "--shot DIR") ? app.exec() : 2;
}

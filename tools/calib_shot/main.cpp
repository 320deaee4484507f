// The calibration set-up tabs for reviewers.
//
//   calib_shot            the tabs in windows
//   calib_shot --shot DIR writes DIR/calibration_{light,dark}.png (two cameras,
//                         one file present and one missing),
//                         DIR/process_{standard,cylinder}_{light,dark}.png,
//                         DIR/input_{light,dark}.png (two cameras, three
//                         planes, one camera file missing)

#include "calibration/CalibrationTree.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Process_Tab_Mivra.h"
#include "core/procTools.h"
#include "tools/toolShots.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// A two-camera list with one file on disk and one missing.
void fillCalibration(Calibration_Tab& tab, const QTemporaryDir& tmp) {
    // Only cam1.cal is created on disk. cam2.cal appears as a path in calList and nowhere else, so
    // the pair {true, false} in calEx agrees with the folder. Change the two together.
    const QString present = tmp.filePath(QStringLiteral("cam1.cal"));
    QFile f(present);
    f.open(QIODevice::WriteOnly);
    f.write("1\n");
    f.close();
    tab.cal()["ncam"] = 2;
    tab.cal()["calList"] = Value::listOf({present, tmp.filePath(QStringLiteral("cam2.cal"))});
    tab.cal()["calEx"] = Value::listOf({true, false});
    // Called last, once count, paths and flags are all in the record, so it never works on a
    // half-filled one.
    tab.setTABpar(true, false);
}

// Three planes of a two-camera target in camera mode; the second camera's
// image of the last plane is missing and the last two planes coincide.
void fillInput(Input_Tab_Mivra& tab, const QTemporaryDir& tmp) {
    QImage image(1280, 1024, QImage::Format_Grayscale8);
    // A QImage made from a size starts with undefined pixels; the fill gives all five files the
    // same even grey.
    image.fill(90);
    // Three planes by two cameras would need six files; target_cam2_z10.png is the one left out.
    for (const char* name : {"target_cam1_z0.png", "target_cam2_z0.png", "target_cam1_z5.png", "target_cam2_z5.png",
                             "target_cam1_z10.png"})
        image.save(tmp.filePath(QString::fromLatin1(name)));
    ::TABpar& r = tab.INPpar();
    r["CalibProcType"] = 1;
    r["FlagCam"] = true;
    r["cams"] = Value::listOf({1, 2});
    r["path"] = tmp.path();
    // The star stands where the saved names carry the camera number: target_cam*_z0.png with cams
    // {1, 2} covers target_cam1_z0.png and target_cam2_z0.png.
    r["filenames"] = Value::listOf({"target_cam*_z0.png", "target_cam*_z5.png", "target_cam*_z10.png"});
    // One list of six values per file name, in the same order. The third repeats the 5.0 of the
    // second although its file is named z10, which makes the two planes coincide.
    r["plapar"] = Value::listOf({Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 0.0}),
                                 Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 5.0}),
                                 Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, 5.0})});
    r["row"] = 2;
    r["col"] = 2;
    r["root_out"] = "target";
    tab.setTABpar(true, false);
}

} // namespace

int main(int argc, char** argv) {
    // Read before QApplication exists, so a run that ends here, as with --help, needs no display.
    const ShotArgs args = readShotArgs(argc, argv,
                                       "usage: calib_shot [--shot DIR]\n"
                                       "  (no option)  the calibration set-up tabs in windows\n"
                                       "  --shot DIR   calibration_{light,dark}.png and the tool's other tabs\n"
                                       "  --help       this text\n");
    if (args.done()) return args.exitCode;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    // Declared before the tabs and so destroyed after them: the files their records point to last
    // as long as the tabs do.
    QTemporaryDir tmp;
    Calibration_Tab calibration(nullptr, true);
    Process_Tab_Mivra process(nullptr, true);
    Input_Tab_Mivra input(nullptr, true);
    ShotHost host({&calibration, &process, &input});
    calibration.resize(520, 680);
    process.resize(520, 680);
    input.resize(520, 680);
    fillCalibration(calibration, tmp);
    fillInput(input, tmp);
    if (!args.target.isEmpty()) {
        const QDir dir(args.target);
        const bool ok = inLightAndDark(host, [&](const QString& mode) {
            const QString suffix = QStringLiteral("_%1.png").arg(mode);
            calibration.show();
            bool written = saveGrab(calibration, dir.filePath(QStringLiteral("calibration") + suffix));
            process.show();
            // Procedure 0 is paired with target type 1 and saved as process_standard, procedure 3
            // with target type 0 and saved as process_cylinder.
            for (const int procedure : {0, 3}) {
                process.pro()["CalibProcType"] = procedure;
                process.pro()["TargetType"] = procedure == 0 ? 1 : 0;
                process.pro()["FlagPinhole"] = true;
                process.setTABpar(true, false);
                const QString name = procedure == 0 ? QStringLiteral("process_standard") : QStringLiteral("process_cylinder");
                // The grab stands left of && so that it runs even after an earlier picture failed;
                // swapped, one failure would skip the pictures after it.
                written = saveGrab(process, dir.filePath(name + suffix)) && written;
            }
            input.show();
            input.setTABpar(true, false);
            return saveGrab(input, dir.filePath(QStringLiteral("input") + suffix)) && written;
        });
        return ok ? 0 : 1;
    }
    calibration.show();
    process.show();
    input.show();
    // Without usable windows the program ends with code 2 and never enters the event loop.
    return canShowWindows("calib_shot", "--shot DIR") ? app.exec() : 2;
}

// The Output tab for reviewers.
//
//   output_shot            the tab of a planar PIV step in a window
//   output_shot --shot DIR writes DIR/output_piv_{light,dark}.png (a PIV
//                          step with an image, turned and mirrored) and
//                          DIR/output_spiv_{light,dark}.png (a stereo step)
//                          and DIR/output_saveoff_{light,dark}.png (a PIV
//                          step with "Save results" off and a root too long)

#include "core/imageIO.h"
#include "core/procTools.h"
#include "tools/toolShots.h"
#include "tabs/output/Output_Tab.h"
#include "ui_Output_Tab.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A step of the given types whose input folder holds one 1280 x 800 image.
void showStep(Output_Tab& tab, const QString& folder, int process, int step) {
    tab.TABpar().copyfrom(std::make_unique<OUTpar>(ProcStep{process, step}).get());
    tab.TABpar()["inputPath"] = folder;
    tab.TABpar()["imageFile"] = QStringLiteral("img.png");
    tab.setTABpar(true, false);
    tab.add_TABpar(QStringLiteral("shot"));
}

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv,
                                       "usage: output_shot [--shot DIR]\n"
                                       "  (no option)  the tab of a planar PIV step in a window\n"
                                       "  --shot DIR   output_{piv,spiv,saveoff}_{light,dark}.png\n"
                                       "  --help       this text\n");
    if (args.done()) return args.exitCode;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    QTemporaryDir tmp;
    NdArray img(NdArray::DType::UInt8, {800, 1280});
    std::fill(img.mutableBytes(), img.mutableBytes() + img.byteSize(), std::byte{90});
    writePngImage(tmp.filePath(QStringLiteral("img.png")), img);
    QDir::setCurrent(tmp.path());

    Output_Tab piv;
    showStep(piv, QStringLiteral("./"), ProcessTypes::piv, StepTypes::piv);
    // A region and a turn and a mirror, so that the previews show them.
    piv.outUi().button_rot_counter->click();
    piv.outUi().button_flip_u->click();
    Output_Tab spiv;
    showStep(spiv, QStringLiteral("./"), ProcessTypes::spiv, StepTypes::spiv);

    // "Save results" off: the root too long stays in view with its warning.
    Output_Tab saveOff;
    showStep(saveOff, QStringLiteral("./"), ProcessTypes::piv, StepTypes::piv);
    saveOff.TABpar()["root"] = QString(228, QLatin1Char('r'));
    saveOff.TABpar()["FlagSave"] = false;
    saveOff.setTABpar(true, false);

    ShotHost host({&piv, &spiv, &saveOff});
    if (!args.target.isEmpty()) {
        const QDir dir(args.target);
        const bool ok = inLightAndDark(host, [&](const QString& mode) {
            bool written = true;
            for (const auto& [kind, tab] :
                 {std::pair<const char*, Output_Tab*>{"piv", &piv}, {"spiv", &spiv}, {"saveoff", &saveOff}}) {
                tab->resize(550, 760);
                tab->show();
                written = saveGrab(*tab, dir.filePath(QStringLiteral("output_%1_%2.png").arg(kind, mode))) && written;
            }
            return written;
        });
        return ok ? 0 : 1;
    }
    return canShowWindows("output_shot", "--shot DIR") ? app.exec() : 2;
}

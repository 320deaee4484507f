// The Input tab for reviewers.
//
//   input_shot            a stereo step after a typed folder, in a window
//   input_shot --shot DIR writes DIR/input_stereo_{light,dark}.png (a stereo
//                         folder typed, scanned and imported, one file
//                         missing) and DIR/input_example_{light,dark}.png
//                         (a planar step with the import tool open and its
//                         example list shown) and
//                         DIR/input_pairslimit_{light,dark}.png (a folder
//                         whose numbers give more pairs than a run holds)

#include "core/procTools.h"
#include "tabs/input/Input_Tab.h"
#include "tools/toolShots.h"
#include "ui_Input_Tab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

void image(const QString& file) {
    QImage im(16, 12, QImage::Format_Grayscale16);
    im.fill(Qt::darkGray);
    im.save(file);
}

void settle(Input_Tab& tab) {
    for (int k = 0; k < 20; ++k) {
        tab.waitForSlowPart();
        QApplication::processEvents();
    }
}

void openStep(Input_Tab& tab, int process, int step) {
    const Value ind = Value::listOf({0, 0, 0, 1, 0});
    tab.gen_TABpar(ind, false, false, -1, process, step);
    tab.setTABpar_at(ind, true, false);
}

void typePath(Input_Tab& tab, const QString& path) {
    tab.inpUi().line_edit_path->setText(path);
    emit tab.inpUi().line_edit_path->returnPressed();
    settle(tab);
}

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv,
                                       "usage: input_shot [--shot DIR]\n"
                                       "  (no option)  a stereo step after a typed folder, in a window\n"
                                       "  --shot DIR   input_{stereo,example,pairslimit}_{light,dark}.png\n"
                                       "  --help       this text\n");
    if (args.done()) return args.exitCode;
    QApplication app(argc, argv);
    // Asked before the folders are made and scanned: the far-apart numbers
    // alone give a list of a million pairs.
    if (args.target.isEmpty() && !canShowWindows("input_shot", "--shot DIR")) return 2;
    useFluxaLookAndFont();
    QTemporaryDir tmp;
    const QString stereo = tmp.filePath(QStringLiteral("stereo_run_2024-03-14"));
    const QString planar = tmp.filePath(QStringLiteral("planar"));
    QDir().mkpath(stereo);
    QDir().mkpath(planar);
    for (const char* p : {"cam1_a", "cam1_b", "cam2_a", "cam2_b"})
        for (int i = 1; i <= 40; ++i)
            image(stereo + QStringLiteral("/%1%2.png").arg(QLatin1String(p)).arg(i, 4, 10, QLatin1Char('0')));
    QFile::remove(stereo + QStringLiteral("/cam2_b0007.png"));
    for (int i = 1; i <= 60; ++i) image(planar + QStringLiteral("/img%1.tif").arg(i, 5, 10, QLatin1Char('0')));

    Input_Tab stereoTab;
    openStep(stereoTab, ProcessTypes::spiv, StepTypes::spiv);
    typePath(stereoTab, stereo);

    // The example list: it is shown again with its button, the tool reopened.
    Input_Tab exampleTab;
    openStep(exampleTab, ProcessTypes::piv, StepTypes::piv);
    typePath(exampleTab, planar);
    exampleTab.inpUi().CollapBox_ImSet->openBox();
    exampleTab.inpUi().button_example_list->click();
    exampleTab.inpUi().spin_step->setValue(2);
    exampleTab.callbackOf(QStringLiteral("spin_step"))();
    settle(exampleTab);

    // Frames a and b numbered 1 and 1,100,000: the pair list stops at the
    // run's limit and the tab says so.
    const QString far = tmp.filePath(QStringLiteral("far"));
    QDir().mkpath(far);
    for (const int n : {1, 1100000})
        for (const char* frame : {"a", "b"})
            image(far + QStringLiteral("/%1%2.png").arg(QLatin1String(frame)).arg(n, 7, 10, QLatin1Char('0')));
    Input_Tab farTab;
    openStep(farTab, ProcessTypes::piv, StepTypes::piv);
    typePath(farTab, far);

    // The palette reaches every tab.
    ShotHost host({&stereoTab, &exampleTab, &farTab});
    if (!args.target.isEmpty()) {
        const QDir dir(args.target);
        const bool ok = inLightAndDark(host, [&](const QString& mode) {
            bool written = true;
            for (const auto& [kind, tab] :
                 {std::pair<const char*, Input_Tab*>{"stereo", &stereoTab}, {"example", &exampleTab},
                  {"pairslimit", &farTab}}) {
                tab->resize(560, 760);
                tab->show();
                settle(*tab);
                written = saveGrab(*tab, dir.filePath(QStringLiteral("input_%1_%2.png").arg(kind, mode))) && written;
            }
            return written;
        });
        return ok ? 0 : 1;
    }
    stereoTab.show();
    return app.exec();
}

// A folder of two pairs numbered 1 and N (frames kept from a long
// recording) typed into the Input tab of the PIV step shown in the main
// window, as a user types it: the time from Enter to the import in the record, to the
// whole pair list in the panel, the longest stall of the event loop
// meanwhile, and the time File > Save as then takes. The numbers give N
// pairs; a run holds at most 2^20. Prints its figures; never a pass/fail
// test.
//
//   bench_farPairs [N,N,...]   (default 1100000)

#include "WindowRun.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "gui/gPalette.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_tools.h"
#include "ui_Input_Tab.h"
#include "ui_gFluxa.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeTwoPairs(const QString& folder, int last) {
    QDir().mkpath(folder);
    QImage image(4, 4, QImage::Format_Grayscale8);
    image.fill(0);
    for (const int n : {1, last})
        for (const QChar frame : {QChar('a'), QChar('b')})
            if (!image.save(folder + frame + QStringLiteral("%1.png").arg(n, 7, 10, QLatin1Char('0')))) return false;
    return true;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    windowRun::isolateWindow(home);
    QApplication app(argc, argv);
    QList<int> lasts{1100000};
    if (argc > 1) {
        lasts.clear();
        for (const QString& n : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(',')))
            lasts << std::clamp(n.toInt(), 2, 9999999);
    }
    loadFluxaPypacks();

    windowRun::BoxAnswerer boxes;
    gFluxa w(false, &app, captureSystemPalette());
    if (!windowRun::waitForPool(w)) return 1;
    w.resize(1400, 900);
    w.show();
    w.form().Explorer->projectActionBar->button("new")->click();
    w.form().Explorer->addProcess(ProcessTypes::piv);
    windowRun::settle(200);
    // The PIV step shown, as its step button shows it: the Input tab and its panel on screen.
    w.form().Explorer->stepButtonBar->buttons.value(StepTypes::piv)->click();
    windowRun::settle(200);
    auto* input = dynamic_cast<Input_Tab*>(w.w_Input());

    QTemporaryDir scratch;
    std::printf("%9s %9s %12s %12s %12s %12s\n", "last", "pairs", "import ms", "panel ms", "stall ms", "save as ms");
    for (int k = 0; k < lasts.size(); ++k) {
        const QString folder = scratch.filePath(QStringLiteral("set%1/").arg(k));
        if (!writeTwoPairs(folder, lasts[k])) {
            std::printf("the images could not be made in %s\n", qPrintable(folder));
            return 1;
        }
        windowRun::LoopWatch loop;
        loop.start();
        QElapsedTimer clock;
        clock.start();
        input->inpUi().line_edit_path->setText(folder);
        emit input->inpUi().line_edit_path->returnPressed();
        waitUntil([&] { return input->TABpar()["path"].toText() == folder && !input->FlagAsyncCallEvaluation(); });
        const double importMs = clock.nsecsElapsed() / 1e6;
        waitUntil([&] {
            GlobalImageTree* pairs = input->imTreeWidget()->pairList();
            return !input->imTreeWidget()->imTree->itemWorker && pairs->imList() == input->TABpar()["imList"];
        });
        const double panelMs = clock.nsecsElapsed() / 1e6;
        loop.stop();

        const QString saved = scratch.filePath(QStringLiteral("saved%1").arg(k));
        w.files().fileDialogs().saveFile = [saved](QWidget*, const QString&, const QString&, const QString&) {
            return saved;
        };
        clock.restart();
        w.form().actionSaveas->trigger();
        const double saveMs = clock.nsecsElapsed() / 1e6;
        std::printf("%9d %9d %12.0f %12.0f %12.0f %12.0f\n", lasts[k],
                    inputImport::firstListLength(input->TABpar()["imList"]), importMs, panelMs,
                    1e3 * loop.largest().seconds, saveMs);
        std::fflush(stdout);
    }
    return 0;
}

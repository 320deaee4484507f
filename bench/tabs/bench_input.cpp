// The Input tab on a folder of 50,000 images: from the typed path to the
// scan result in the record, to the first rows of the pair list, and to the
// whole list, with the largest gap of the event loop meanwhile. Prints its
// figures; never a pass/fail test.

#include "core/procTools.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/input/Input_Tab_tools.h"
#include "ui_Input_Tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
    QTemporaryDir tmp;
    for (int i = 1; i <= files; ++i) {
        QFile f(tmp.filePath(QStringLiteral("img%1.tif").arg(i, 6, 10, QLatin1Char('0'))));
        f.open(QIODevice::WriteOnly);
    }

    Input_Tab tab;
    const Value ind = Value::listOf({0, 0, 0, 1, 0});
    tab.gen_TABpar(ind, false, false, -1, ProcessTypes::piv, StepTypes::piv);
    tab.setTABpar_at(ind, true, false);
    tab.resize(560, 800);
    tab.show();
    QApplication::processEvents();

    GlobalImageTree* pairs = tab.imTreeWidget()->pairList();
    double gapMs = 0, resultMs = -1, firstRowsMs = -1;
    QElapsedTimer clock, gap;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gapMs = std::max(gapMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
        if (resultMs < 0 && inputImport::firstListLength(tab.TABpar()["imList"]) > 0)
            resultMs = clock.nsecsElapsed() / 1e6;
        if (firstRowsMs < 0 && pairs->topLevelItemCount() > 0) firstRowsMs = clock.nsecsElapsed() / 1e6;
    });
    clock.start();
    gap.start();
    tick.start();
    tab.inpUi().line_edit_path->setText(tmp.path());
    emit tab.inpUi().line_edit_path->returnPressed();
    gapMs = std::max(gapMs, gap.nsecsElapsed() / 1e6);
    gap.restart();
    while (resultMs < 0 || firstRowsMs < 0 || pairs->itemWorker)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double totalMs = clock.nsecsElapsed() / 1e6;
    std::printf("%d images, %d pairs\n", files, inputImport::firstListLength(tab.TABpar()["imList"]));
    std::printf("scan result in the record   %8.1f ms\n", resultMs);
    std::printf("first rows of the pair list %8.1f ms\n", firstRowsMs);
    std::printf("whole pair list             %8.1f ms\n", totalMs);
    std::printf("largest event-loop gap      %8.1f ms\n", gapMs);
    return 0;
}

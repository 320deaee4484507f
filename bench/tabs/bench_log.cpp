// The Log tab during a long run: the run log grows by one entry of 150
// characters per pair and the tab shows it after every pair. Prints the
// total time and the slowest update; the tab should take under 2 s for
// 20,000 pairs with no update over 20 ms.
//
//   bench_log [--pairs N]

#include "tabs/Log_Tab.h"

#include "ui_Log_Tab.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pairs = 20000;
    for (int k = 1; k < argc; ++k) {
        const QByteArray a(argv[k]);
        if (a == "--pairs" && k + 1 < argc) pairs = std::atoi(argv[++k]);
        else {
            std::fputs("usage: bench_log [--pairs N]\n", a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    Log_Tab tab(nullptr, true);
    tab.resize(500, 680);
    tab.show();
    QApplication::processEvents();

    QString text = tab.LOGpar()["text"].toText();
    const QString entry = QStringLiteral("%1 | it 3/3 | 4096 vectors | 12 replaced (0.29%) | SN 7.41 | "
                                         "time 0.214 s | mean 0.209 s | left 01:02:03 | ok ......................\n");
    qint64 slowest = 0, inTab = 0, inSetLogText = 0;
    for (int k = 0; k < pairs; ++k) {
        text += entry.arg(k, 6, 10, QLatin1Char('0')).left(149) + QLatin1Char('\n');
        QElapsedTimer one;
        one.start();
        tab.LOGpar()["text"] = text;
        tab.setLogText(true);
        inSetLogText += one.nsecsElapsed();
        if (k % 64 == 0) QApplication::processEvents(); // the view lays out and paints as in a run
        slowest = std::max(slowest, one.nsecsElapsed());
        inTab += one.nsecsElapsed();
    }
    const double seconds = inTab * 1e-9;
    std::printf("%d updates of 150 characters: %.2f s in total, %.2f ms per update, slowest %.2f ms\n", pairs,
                seconds, 1e3 * seconds / pairs, slowest * 1e-6);
    std::printf("of which setLogText: %.2f s\n", inSetLogText * 1e-9);
    std::printf("view holds %lld characters\n",
                static_cast<long long>(tab.logUi().log->document()->characterCount() - 1));
    return 0;
}

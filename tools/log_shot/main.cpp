// The Log tab for reviewers.
//
//   log_shot            the tab in a window, halfway through a run
//   log_shot --shot DIR writes DIR/log_{light,dark}.png (the tab during a
//                       run), DIR/log_long_{light,dark}.png (the log of a run
//                       of 20,000 pairs, shown in parts) and
//                       DIR/changes_{light,dark}.png (the Changes window)

#include "core/Fluxa_pypacks.h"
#include "tabs/log/Log_Tab.h"
#include "tools/toolShots.h"
#include "ui_Log_Tab.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// A run of 120 pairs at pair 47.
void showRun(Log_Tab& tab) {
    QString text = logHeader(QStringLiteral("PIV process, step \"PIV\" of project \"Jet\"\n\n"));
    // One arg call fills both places of %2. The last line, k = 47, reads jet_0047a.tif -
    // jet_0047b.tif with 329 % 23 = 7 replaced and 0.2 + 0.001 * 2 = 0.202 s, so the numbers vary
    // but are the same in every picture.
    for (int k = 1; k <= 47; ++k)
        text += QStringLiteral("%1/120  jet_%2a.tif - jet_%2b.tif  3969 vectors, %3 replaced, %4 s\n")
                    .arg(k, 3)
                    .arg(k, 4, 10, QLatin1Char('0'))
                    .arg((k * 7) % 23)
                    .arg(0.2 + 0.001 * (k % 9), 0, 'f', 3);
    tab.LOGpar()["text"] = text;
    // Progress and nimg repeat the 47 and 120 of the text above; change them together, or the
    // record and its log disagree.
    tab.LOGpar()["progress"] = 47;
    tab.LOGpar()["nimg"] = 120;
    tab.setLOGlayout();
    tab.setLogText(true);
}

// The log of a finished run of 20,000 pairs: fourteen parts.
void showLongRun(Log_Tab& tab) {
    QString text = logHeader(QStringLiteral("PIV process, step \"PIV\" of project \"Jet\"\n\n"));
    for (int k = 1; k <= 20000; ++k)
        text += QStringLiteral("jet_%1a.tif-jet_%1b.tif\n"
                               "It    IW      #IW        #Vect/#Tot      %       CC       CC(avg)   DC%\n"
                               "  0  32x32    63x63      3960/3969     99.8  0.8123456  0.7987654   0.0\n\n")
                    .arg(k, 5, 10, QLatin1Char('0'));
    // Only the text is set here, not progress or nimg as in showRun. The record is filled before
    // the two calls that bring the tab up to date.
    tab.LOGpar()["text"] = text;
    tab.setLOGlayout();
    tab.setLogText(true);
}

constexpr const char* kHelp =
    "usage: log_shot [--shot DIR]\n"
    "  (no option)  the tab in a window, halfway through a run\n"
    "  --shot DIR   writes DIR/log_{light,dark}.png (the tab during a run),\n"
    "               DIR/log_long_{light,dark}.png (a long log, in parts) and\n"
    "               DIR/changes_{light,dark}.png (the Changes window)\n"
    "  --help       this text\n";

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv, kHelp);
    if (args.done()) return args.exitCode;
    const bool shot = !args.target.isEmpty();
    // Has to happen before QApplication is constructed, which is when Qt chooses its platform. A
    // value already in the environment wins, and the interactive mode is left alone.
    if (shot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!shot && !canShowWindows("log_shot", "--shot DIR")) return 2;
    useFluxaLookAndFont();

    Log_Tab tab(nullptr, true);
    tab.setLogFont(fontPixelSize - dfontLog);
    tab.resize(520, 680);
    showRun(tab);

    Log_Tab longTab(nullptr, true);
    longTab.setLogFont(fontPixelSize - dfontLog);
    longTab.resize(520, 680);
    showLongRun(longTab);

    // Declared before changes, which is given its address: locals are destroyed in reverse order,
    // so the owner outlives the window.
    QWidget owner;
    Log_Tab changes(&owner, true);
    changes.becomeChangesWindow(QStringLiteral(" Changes"), [] {});
    changes.resize(720, 720);
    changes.showChangesFile(QStringLiteral("/nonexistent/Changes.txt"),
                            QStringLiteral("Fluxa 0.2.6\n - the Log tab shows a run as it goes\n - the Changes "
                                           "window\n\nFluxa 0.2.5\n - calibration targets with two levels\n"));
    changes.setFontPixelSize(QApplication::font(), fontPixelSize);
    ShotHost host({&tab, &longTab}, &changes);
    if (!shot) {
        tab.show();
        longTab.show();
        changes.show();
        return QApplication::exec();
    }

    const QDir dir(args.target);
    // Runs once per palette, with mode as the last part of each file name, such as
    // log_long_dark.png. The same three widgets are used again for each palette, so what is set
    // inside has to hold for a second round too.
    const bool ok = inLightAndDark(host, [&](const QString& mode) {
        tab.show();
        changes.show();
        QApplication::processEvents();
        tab.setLogFont(fontPixelSize - dfontLog);
        // Scrolls to the end so that the picture shows the newest lines, here pair 47, and not the
        // header.
        tab.moveToBottom();
        longTab.show();
        longTab.setLogFont(fontPixelSize - dfontLog);
        longTab.moveToBottom();
        // Lets the pending layout and scroll events run before the widgets are grabbed.
        QApplication::processEvents();
        // If the first picture cannot be written, the long log is not tried.
        const bool written = saveGrab(tab, dir.filePath(QStringLiteral("log_%1.png").arg(mode))) &&
                             saveGrab(longTab, dir.filePath(QStringLiteral("log_long_%1.png").arg(mode)));
        // The grab stands before "&& written" so that the Changes picture is attempted even when a
        // log picture failed; the result is still false then.
        return saveGrab(changes, dir.filePath(QStringLiteral("changes_%1.png").arg(mode))) && written;
    });
    return ok ? 0 : 1;
}

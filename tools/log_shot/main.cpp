// The Log tab for reviewers.
//
//   log_shot            the tab in a window, halfway through a run
//   log_shot --shot DIR writes DIR/log_{light,dark}.png (the tab during a
//                       run) and DIR/changes_{light,dark}.png (the Changes
//                       window)

#include "core/Fluxa_pypacks.h"
#include "gui/gPalette.h"
#include "tabs/Log_Tab.h"
#include "tools/toolWindows.h"
#include "ui_Log_Tab.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <cstdio>

namespace {

class Host : public PaletteWindow {
public:
    Host(QWidget& tab, QWidget& changes) : tab_(tab), changes_(changes) {}
    QWidget* mainWindow() override { return &tab_; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return &changes_; }
    void addPlotToolBar() override {}

private:
    QWidget& tab_;
    QWidget& changes_;
};

// A run of 120 pairs at pair 47.
void showRun(Log_Tab& tab) {
    QString text = logHeader(QStringLiteral("PIV process, step \"PIV\" of project \"Jet\"\n\n"));
    for (int k = 1; k <= 47; ++k)
        text += QStringLiteral("%1/120  jet_%2a.tif - jet_%2b.tif  3969 vectors, %3 replaced, %4 s\n")
                    .arg(k, 3)
                    .arg(k, 4, 10, QLatin1Char('0'))
                    .arg((k * 7) % 23)
                    .arg(0.2 + 0.001 * (k % 9), 0, 'f', 3);
    tab.LOGpar()["text"] = text;
    tab.LOGpar()["progress"] = 47;
    tab.LOGpar()["nimg"] = 120;
    tab.setLOGlayout();
    tab.setLogText(true);
}

constexpr const char* kHelp =
    "usage: log_shot [--shot DIR]\n"
    "  (no option)  the tab in a window, halfway through a run\n"
    "  --shot DIR   writes DIR/log_{light,dark}.png (the tab during a run) and\n"
    "               DIR/changes_{light,dark}.png (the Changes window)\n"
    "  --help       this text\n";

} // namespace

int main(int argc, char** argv) {
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool shot = argc == 3 && first == QLatin1String("--shot");
    if (argc > 1 && !shot) {
        const bool help = first == QLatin1String("--help") || first == QLatin1String("-h");
        std::fputs(kHelp, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (shot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!shot && !canShowWindows("log_shot", "--shot DIR")) return 2;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont appFont(fontName);
    appFont.setPixelSize(fontPixelSize);
    QApplication::setFont(appFont);

    Log_Tab tab(nullptr, true);
    tab.setLogFont(fontPixelSize - dfontLog);
    tab.resize(520, 680);
    showRun(tab);

    QWidget owner;
    Log_Tab changes(&owner, true);
    changes.becomeChangesWindow(QStringLiteral(" Changes"), [] {});
    changes.resize(720, 720);
    changes.showChangesFile(QStringLiteral("/nonexistent/Changes.txt"),
                            QStringLiteral("Fluxa 0.2.6\n - the Log tab shows a run as it goes\n - the Changes "
                                           "window\n\nFluxa 0.2.5\n - calibration targets with two levels\n"));
    changes.setFontPixelSize(appFont, fontPixelSize);
    Host host(tab, changes);
    if (!shot) {
        tab.show();
        changes.show();
        return QApplication::exec();
    }

    const QDir dir(QString::fromLocal8Bit(argv[2]));
    const std::pair<const char*, QPalette> modes[] = {{"light", lightPalette()}, {"dark", darkPalette()}};
    for (const auto& [name, palette] : modes) {
        setAppGuiPalette(host, palette);
        tab.show();
        changes.show();
        QApplication::processEvents();
        tab.setLogFont(fontPixelSize - dfontLog);
        tab.moveToBottom();
        const QString mode = QLatin1String(name);
        const std::pair<QString, QWidget*> shots[] = {{QStringLiteral("log_%1.png").arg(mode), &tab},
                                                      {QStringLiteral("changes_%1.png").arg(mode), &changes}};
        for (const auto& [file, widget] : shots) {
            if (!widget->grab().save(dir.filePath(file))) {
                std::fprintf(stderr, "log_shot: cannot write %s\n", qPrintable(dir.filePath(file)));
                return 1;
            }
            std::printf("%s\n", qPrintable(dir.filePath(file)));
        }
    }
    return 0;
}

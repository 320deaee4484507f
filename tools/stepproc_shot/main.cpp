// The disparity and pre-processing tabs for reviewers.
//
//   stepproc_shot            both tabs in windows
//   stepproc_shot --shot DIR writes DIR/disparity_{light,dark}.png (defaults),
//                           DIR/disparity_small_{light,dark}.png (a 30 x 100 window,
//                           polynomial interpolation, no outlier test) and
//                           DIR/preprocessing_{ntr,single,double}_{light,dark}.png

#include "gui/gPalette.h"
#include "tools/toolWindows.h"
#include "tabs/Process_Tab_Disp.h"
#include "tabs/Process_Tab_Min.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <cstdio>

namespace {

class Host : public PaletteWindow {
public:
    explicit Host(QList<QWidget*> tabs) : tabs_(std::move(tabs)) {}
    QWidget* mainWindow() override { return tabs_.front(); }
    QList<QWidget*> FloatingWindows() const override { return tabs_.mid(1); }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return nullptr; }
    void addPlotToolBar() override {}

private:
    QList<QWidget*> tabs_;
};

template <class Tab> void showRecord(Tab& tab, const TABpar& record) {
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
}

bool save(const QDir& dir, const QString& file, QWidget& w) {
    QApplication::processEvents();
    const QString path = dir.filePath(file);
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (answersHelp(argc, argv,
                    "usage: stepproc_shot [--shot DIR]\n"
                    "  (no option)  the disparity and pre-processing tabs in windows\n"
                    "  --shot DIR   disparity_*.png and preprocessing_*.png, light and dark\n"
                    "  --help       this text\n"))
        return 0;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Process_Tab_Disp disp(nullptr, true);
    Process_Tab_Min minimum(nullptr, true);
    Host host({&disp, &minimum});
    disp.resize(520, 680);
    minimum.resize(520, 680);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--shot")) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        const std::pair<const char*, QPalette> palettes[] = {{"light", lightPalette()}, {"dark", darkPalette()}};
        PROpar_Disp small;
        small["Vect"] = Value::listOf({30, 16, 100, 50});
        small["IntIniz"] = 6;
        small["Nit_OutDet"] = 0;
        PROpar_Min single, twin;
        single["FlagTR"] = true;
        single["LaserType"] = 0;
        twin["FlagTR"] = true;
        twin["LaserType"] = 1;
        bool ok = true;
        for (const auto& [name, palette] : palettes) {
            setAppGuiPalette(host, palette);
            const QString suffix = QStringLiteral("_%1.png").arg(QLatin1String(name));
            disp.show();
            minimum.show();
            showRecord(disp, PROpar_Disp());
            ok &= save(dir, QStringLiteral("disparity") + suffix, disp);
            showRecord(disp, small);
            ok &= save(dir, QStringLiteral("disparity_small") + suffix, disp);
            showRecord(minimum, PROpar_Min());
            ok &= save(dir, QStringLiteral("preprocessing_ntr") + suffix, minimum);
            showRecord(minimum, single);
            ok &= save(dir, QStringLiteral("preprocessing_single") + suffix, minimum);
            showRecord(minimum, twin);
            ok &= save(dir, QStringLiteral("preprocessing_double") + suffix, minimum);
        }
        return ok ? 0 : 1;
    }
    disp.show();
    minimum.show();
    return canShowWindows("stepproc_shot", "--shot DIR") ? app.exec() : 2;
}

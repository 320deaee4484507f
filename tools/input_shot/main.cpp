// The Input tab for reviewers.
//
//   input_shot            a stereo step after a typed folder, in a window
//   input_shot --shot DIR writes DIR/input_stereo_{light,dark}.png (a stereo
//                         folder typed, scanned and imported, one file
//                         missing) and DIR/input_example_{light,dark}.png
//                         (a planar step with the import tool open and its
//                         example list shown)

#include "core/procTools.h"
#include "gui/gPalette.h"
#include "tabs/Input_Tab.h"
#include "tools/toolWindows.h"
#include "ui_Input_Tab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class Host : public PaletteWindow {
public:
    explicit Host(QWidget& w) : w_(w) {}
    QWidget* mainWindow() override { return &w_; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return nullptr; }
    void addPlotToolBar() override {}

private:
    QWidget& w_;
};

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
    if (answersHelp(argc, argv,
                    "usage: input_shot [--shot DIR]\n"
                    "  (no option)  a stereo step after a typed folder, in a window\n"
                    "  --shot DIR   input_stereo_{light,dark}.png and input_example_{light,dark}.png\n"
                    "  --help       this text\n"))
        return 0;
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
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

    Host stereoHost(stereoTab), exampleHost(exampleTab);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--shot")) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        const std::pair<const char*, QPalette> modes[] = {{"light", lightPalette()}, {"dark", darkPalette()}};
        for (const auto& [name, palette] : modes) {
            setAppGuiPalette(stereoHost, palette);
            setAppGuiPalette(exampleHost, palette);
            for (const auto& [kind, tab] :
                 {std::pair<const char*, Input_Tab*>{"stereo", &stereoTab}, {"example", &exampleTab}}) {
                tab->resize(560, 760);
                tab->show();
                settle(*tab);
                const QString file = dir.filePath(QStringLiteral("input_%1_%2.png").arg(kind, name));
                if (!tab->grab().save(file)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                    return 1;
                }
                std::printf("%s\n", qPrintable(file));
            }
        }
        return 0;
    }
    stereoTab.show();
    return canShowWindows("input_shot", "--shot DIR") ? app.exec() : 2;
}

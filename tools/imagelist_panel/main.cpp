// Image-list panel for reviewers: a two-camera list of 1,500 pairs in a
// temporary folder where some files are missing.
//
//   imagelist_panel                 interactive
//   imagelist_panel --shot FILE.png light and dark side by side, normal mode
//                                   in FILE.png, editing mode in
//                                   FILE_editing.png

#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"
#include "tabs/input/Input_Tab_tools.h"
#include "tools/toolShots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

namespace {

// Shows an image-list panel filled with made-up names, or saves pictures of it. The constructor
// builds two parallel nested lists, names and existence flags, ordered by camera, frame and pair,
// and creates the files marked as present in the given folder. save has renderIn set each palette,
// wait in settle and grab the window, then joins the two images into one file. main saves the
// normal mode first and only then switches the panel to editing, because both pictures come from
// the same window.
class PanelWindow : public QMainWindow, public PaletteWindow {
public:
    explicit PanelWindow(const QString& folder) {
        setWindowTitle(QStringLiteral("Image set"));
        panel = new ImageTreeWidget(this);
        setCentralWidget(panel);
        const int n = 1500;
        Value names(Value::List{});
        Value flags(Value::List{});
        for (int c = 0; c < 2; ++c) {
            Value camNames(Value::List{});
            Value camFlags(Value::List{});
            for (int f = 0; f < 2; ++f) {
                Value frame(Value::List{});
                Value exists(Value::List{});
                for (int k = 0; k < n; ++k) {
                    // For c = 1, f = 0 and k = 4 this gives cam2_00004a.tif, one of the two names
                    // whose file is not made.
                    const QString name = QStringLiteral("cam%1_%2%3.tif").arg(c + 1).arg(k, 5, 10, QLatin1Char('0')).arg(
                        f ? QStringLiteral("b") : QStringLiteral("a"));
                    // A few files of camera 2 are missing.
                    const bool present = !(c == 1 && (k == 1 || k == 4) && f == 0);
                    // An empty file is enough here, as only its existence is set up. The folder is
                    // joined directly to the name, so it must end in a slash.
                    if (present) QFile(folder + name).open(QIODevice::WriteOnly);
                    frame.append(name);
                    exists.append(present);
                }
                camNames.append(frame);
                camFlags.append(exists);
            }
            names.append(camNames);
            flags.append(camFlags);
        }
        panel->setLists(folder, names, flags, {2, 1, 1});
    }
    QWidget* mainWindow() override { return this; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return nullptr; }
    void addPlotToolBar() override {}

    void settle() {
        QElapsedTimer waited;
        waited.start();
        // Waits until the tree's itemWorker is gone and the window is active, but at most about 10
        // seconds, so a platform that never activates the window cannot hang the program.
        while ((panel->imTree->itemWorker || !isActiveWindow()) && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // One more pass handles events that were queued as the wait ended, so they are done before
        // a grab.
        QApplication::processEvents();
    }

    ImageTreeWidget* panel;
};

QImage renderIn(PanelWindow& window, const QPalette& palette) {
    // The palette is set before settle so that the changes it causes are processed before the
    // picture is taken.
    setAppGuiPalette(window, palette);
    window.panel->imTree->setFocus();
    window.settle();
    return window.grab().toImage();
}

bool save(PanelWindow& window, const QString& file) {
    const QImage light = renderIn(window, lightPalette());
    const QImage dark = renderIn(window, darkPalette());
    if (sideBySide(light, dark).save(file)) return true;
    std::fprintf(stderr, "imagelist_panel: cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

constexpr const char* kHelp =
    "usage: imagelist_panel [--shot FILE.png]\n"
    "  (no option)     the panel in a window, on 1,500 pairs of two cameras with missing files\n"
    "  --shot FILE.png light and dark side by side: normal mode in FILE.png, editing mode in\n"
    "                  FILE_editing.png\n"
    "  --help          this text\n";

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv, kHelp);
    if (args.done()) return args.exitCode;
    const QString shotFile = args.target;
    // Qt picks its platform when QApplication is constructed, so this must come first. A platform
    // the user has set is kept.
    if (!shotFile.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    if (shotFile.isEmpty() && !canShowWindows("imagelist_panel", "--shot FILE.png")) return 2;
    useFluxaLookAndFont();

    // Declared before the window so that it is destroyed after it: the folder and its files last
    // as long as the panel that lists them.
    QTemporaryDir folder;
    PanelWindow window(folder.path() + QLatin1Char('/'));
    window.resize(620, 420);
    window.show();
    // settle waits for an active window, so without this request it could run to its time limit.
    window.activateWindow();
    window.settle();
    if (shotFile.isEmpty()) return QApplication::exec();

    // The pair list with pair 2 current, then editing camera 2, frame 1.
    if (!save(window, shotFile)) return 1;
    // Camera 2 is the one with missing files, so the editing picture includes them.
    window.panel->spin_cam->setValue(2);
    window.panel->button(QStringLiteral("edit_list"))->click();
    window.settle();
    // out/list.png becomes out/list_editing.png. completeBaseName cuts only the last suffix, so
    // a.b.png becomes a.b_editing.png.
    const QFileInfo file(shotFile);
    return save(window, file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("_editing.") +
                            file.suffix())
               ? 0
               : 1;
}

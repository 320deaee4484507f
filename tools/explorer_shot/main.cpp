// The explorer for reviewers: a workspace of two projects with processes of
// every type, a linked step, a deleted process and steps in every status.
//
//   explorer_shot                interactive
//   explorer_shot --shot FOLDER  writes, light and dark side by side:
//                                explorer.png (list), explorer_bin.png (list
//                                and bin), status.png (one row per status),
//                                pages.png (the three starting pages),
//                                pages_font20.png and explorer_font20.png
//                                (the same at the largest font size)

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/FolderLoop.h"
#include "explorer/StartingPage.h"
#include "explorer/StepItemWidget.h"
#include "gui/gFluxa_Tab.h"
#include "tools/toolShots.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMovie>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Builds an explorer filled with sample data inside a minimal main window, then either leaves it
// open or renders it and some related widgets to image files. ShotWindow supplies the services
// that the explorer asks of its main window, most of them as empty answers. fill edits the process
// records directly and then refreshes the trees. For each picture save switches the palette, lets
// the events run and calls the given grab function, once light and once dark. The window is shared
// by all pictures, so its size, splitter and font settings carry over from one to the next.
class ShotWindow : public QMainWindow, public PaletteWindow, public MainWindowServices {
public:
    // The movies are created before setGui hands this window to the explorer, because gearMovie
    // and runningMovie return these pointers and they have no value until then. The window is the
    // movies' parent and deletes them.
    ShotWindow() {
        gear = new QMovie(icons_path() + "gear.gif", {}, this);
        spinner = new QMovie(icons_path() + "running.gif", {}, this);
        gear->start();
        spinner->start();
        explorer = new Fluxa_Explorer(this);
        explorer->setGui(this);
        explorer->projectTree->setupLevels(12);
        setCentralWidget(explorer);
    }
    QWidget* mainWindow() override { return this; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override { return nullptr; }
    QWidget* logChanges() const override { return nullptr; }
    void addPlotToolBar() override {}
    const TABpar* runningProcdata() const override { return running; }
    QMovie* gearMovie() override { return gear; }
    QMovie* runningMovie() override { return spinner; }
    ExplorerServices* explorer_() { return explorer; }

    Fluxa_Explorer* explorer;
    QMovie* gear;
    QMovie* spinner;
    // Points into the explorer's stored records and owns nothing. It is null until fill marks a
    // step as running.
    const TABpar* running = nullptr;
};

// Handling an event can post further ones, such as a layout request followed by a repaint, so
// several passes are made. It does not wait for timers.
void settle() {
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
}

// Two projects; the first holds a process of every type, with steps in
// several states, a link, and a process in the bin.
void fill(ShotWindow& w) {
    Fluxa_Explorer* e = w.explorer;
    // Clicking the real button creates the projects the way a user would, including whatever is
    // connected to it.
    e->projectActionBar->button("new")->click();
    e->projectActionBar->button("new")->click();
    e->projectTree->setCurrentItem(e->projectTree->topLevelItem(0));
    // The order fixes the row numbers used below: 0 piv, 1 spiv, 2 cal, 3 min, 4 and 5 piv.
    for (int type : {ProcessTypes::piv, ProcessTypes::spiv, ProcessTypes::cal, ProcessTypes::min, ProcessTypes::piv,
                     ProcessTypes::piv})
        e->addProcess(type);
    ProcessView v = e->processTree->view();
    // Item 0 of a row is the process itself and the higher numbers are its steps. The tags and the
    // length of this name show how the list copes with markup and with too little room.
    v.item(0, 0)["name"] = "Jet <b>nozzle</b> 40 mm, 16-bit pairs with a long name";
    // States: running, done, paused, queued, warning, error.
    auto state = [&](int row, int k, int flagRun, const char* label, int progress, int nimg) {
        // Sets flagRun both in the step's item and in its process data, so that the two agree. The
        // label is given separately and is not derived from the flag.
        ITEpar& s = v.item(row, k);
        s["flagRun"] = flagRun;
        s["label"] = label;
        s["progress"] = progress;
        s.procdata()["nimg"] = nimg;
        s.procdata()["flagRun"] = flagRun;
    };
    state(0, 2, -2, "running", 120, 400);
    // This must be the data of the step labelled as running above, since the explorer gets it
    // through runningProcdata. The reference has to stay valid, so row 0 must not be removed
    // later.
    w.running = &v.item(0, 2).procdata();
    state(1, 3, 2, "done", 12, 12);
    state(1, 4, -1, "paused", 300, 1000);
    state(4, 2, -10, "queue", 0, 500);
    v.item(1, 1)["label"] = "done";
    v.item(1, 1)["ncam"] = 2;
    v.item(1, 1)["progress"] = 2;
    v.item(3, 1)["label"] = "warning";
    v.item(5, 2)["label"] = "error";
    // The PIV step of row 5 becomes the linked one and that of row 4 its master.
    setLinks(e->store(), v.item(5, 2)["ind"], v.item(4, 2)["ind"]);
    v.item(0, 1)["active"] = true;
    v.item(0, 1)["label"] = "running_warn";
    // Done after rows 4 and 5 have been filled in, as removing row 3 may renumber the rows behind
    // it. Only row 0 is addressed through the view afterwards.
    e->processTree->deleteProcesses({3});
    // Selecting the current item again would signal no change, so the selection goes to the other
    // project and back.
    e->projectTree->setCurrentItem(e->projectTree->topLevelItem(1));
    e->projectTree->setCurrentItem(e->projectTree->topLevelItem(0));
    (*e->projectTree->storedProject(1))["FlagSaved"] = true;
    e->projectTree->showProjects();
    e->projectTree->setCurrentItem(e->projectTree->topLevelItem(0));
    e->processTree->setCurrentItem(e->processTree->topLevelItem(1)->child(0));
    e->updateSwitchMovies(v.item(0, 2)["ind"], true);
}

// Widgets with style sheets keep the colours they were polished with; the
// main window's palette pass re-applies them for its own windows, this does
// it for the extra windows of the tool.
void repolish(QWidget* top) {
    // findChildren visits the descendants at every depth but not top itself, so a sheet set on top
    // is not applied again.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const QString sheet = w->styleSheet();
        if (sheet.isEmpty()) continue;
        // The sheet is emptied first so that setting the same text again counts as a change.
        w->setStyleSheet(QString());
        w->setStyleSheet(sheet);
    }
}

// Takes grab as a function because the picture must be made anew after each palette change. extra
// names a top-level widget outside the main window that needs the palette too. The window is left
// in the dark palette on return.
template <class Grab> bool save(ShotWindow& w, const QString& file, Grab grab, QWidget* extra = nullptr) {
    QImage images[2];
    const QPalette palettes[2] = {lightPalette(), darkPalette()};
    for (int k = 0; k < 2; ++k) {
        setAppGuiPalette(w, palettes[k]);
        if (extra) {
            extra->setPalette(palettes[k]);
            repolish(extra);
        }
        // The palette change only queues updates, which must be handled before the grab.
        settle();
        images[k] = grab();
    }
    if (sideBySide(images[0], images[1]).save(file)) return true;
    std::fprintf(stderr, "explorer_shot: cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (answersHelp(argc, argv,
                    "usage: explorer_shot [--shot FOLDER]\n"
                    "  (no option)      the explorer in a window\n"
                    "  --shot FOLDER    explorer.png, explorer_bin.png, status.png, pages.png and folderloop.png, light and dark;\n"
                    "                   pages_font20.png and explorer_font20.png at the largest font size\n"
                    "  --help           this text\n"))
        return 0;
    QString folder;
    // A --shot without a folder after it is ignored and the tool runs interactively. If the option
    // is repeated, the last folder counts.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--shot" && i + 1 < argc) folder = QString::fromLocal8Bit(argv[++i]);
    // Qt reads the platform when QApplication is constructed, so this must come first. A platform
    // already chosen in the environment is kept.
    if (!folder.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useFluxaLookAndFont();

    ShotWindow window;
    window.resize(560, 1000);
    window.show();
    settle();
    fill(window);
    settle();
    // Without a folder the filled window stays open until it is closed; status 2 means that no
    // window can be shown here.
    if (folder.isEmpty()) return canShowWindows("explorer_shot", "--shot FOLDER") ? QApplication::exec() : 2;
    QDir().mkpath(folder);
    bool ok = save(window, folder + "/explorer.png", [&] { return window.grab().toImage(); });

    window.resize(1000, 1000);
    // Equal halves open the bin beside the list, so the process deleted in fill becomes visible.
    window.explorer->Explorer_tree_splitter->setSizes({500, 500});
    window.explorer->tree_splitter_action(false);
    // save stands before && ok so that it runs even after an earlier picture failed; the other
    // order would skip the remaining files.
    ok = save(window, folder + "/explorer_bin.png", [&] { return window.grab().toImage(); }) && ok;

    // One step row per status.
    QWidget rows;
    auto* layout = new QVBoxLayout(&rows);
    // Each record is allocated on its own, so the item handed to a row widget keeps its address
    // while the vector grows.
    std::vector<std::unique_ptr<ITEpar>> items;
    // The rows come from the pixmap table's keys, so a status added there appears in the picture
    // without an edit here.
    for (const QString& label : StepItemWidget::pixmaps().keys()) {
        auto item = std::make_unique<ITEpar>(ProcStep{ProcessTypes::piv, StepTypes::piv});
        (*item)["name"] = label;
        (*item)["label"] = label;
        (*item)["progress"] = 40;
        item->procdata()["nimg"] = 100;
        layout->addWidget(new StepItemWidget(*item, &rows));
        items.push_back(std::move(item));
    }
    rows.resize(420, 8 * 30);
    // With this attribute show() still polishes the widget and lays it out, but no window appears
    // on the screen.
    rows.setAttribute(Qt::WA_DontShowOnScreen);
    rows.show();
    ok = save(window, folder + "/status.png", [&] { return rows.grab().toImage(); }, &rows) && ok;

    // The three starting pages.
    QWidget pages;
    auto* row = new QHBoxLayout(&pages);
    auto* project = new StartingPage;
    project->ITEM_HEIGHT = 80;
    project->title->setText("Select a project");
    project->setupPage(projectPageButtons(), window.explorer->projectPageActions);
    auto* process = new StartingPage("Select a process", processData(), window.explorer->processPageActions);
    auto* step = new StartingPage("Set up each step of the process", stepData(), window.explorer->stepPageActions);
    // These are the same three pages that are enlarged near the end, so their pointers must stay
    // valid until then; the layout makes pages their parent.
    for (StartingPage* p : {project, process, step}) {
        p->setFontPixelSize(fontPixelSize);
        row->addWidget(p);
    }
    pages.resize(2100, 760);
    pages.setAttribute(Qt::WA_DontShowOnScreen);
    pages.show();
    ok = save(window, folder + "/pages.png", [&] { return pages.grab().toImage(); }, &pages) && ok;

    // The folder loop's dialog for a stereo process, then collapsed.
    QStringList icons, names;
    QList<bool> offered;
    for (const auto& [key, entry] : stepData()) {
        // Entries that are not maps have no icon or name to read, and are passed over before at()
        // is called.
        if (!entry.isMap()) continue;
        const int type = key.toInt();
        if (type != StepTypes::cal && type != StepTypes::min && type != StepTypes::disp && type != StepTypes::spiv)
            continue;
        icons << icons_path() + entry.map().at(QStringLiteral("icon")).toText();
        names << entry.map().at(QStringLiteral("name")).toText();
        // The three lists run in parallel, one position per step type. The calibration step is
        // listed but marked as not offered.
        offered << (type != StepTypes::cal);
    }
    // The callback does nothing, as the dialog is only drawn and no loop is started from it.
    FolderLoopDialog loop(icons, names, offered, &window, [](int, const QList<int>&) {},
                          {QStringLiteral("/data/run_07"), QStringLiteral("/data/run_08")},
                          QStringLiteral("Stereo PIV process 1"));
    loop.setAttribute(Qt::WA_DontShowOnScreen);
    loop.show();
    settle();
    ok = save(window, folder + "/folderloop.png", [&] { return loop.grab().toImage(); }, &loop) && ok;
    // The largest font size, for the pages and the explorer's switches.
    const int largest = fontPixelSize_lim[1];
    for (StartingPage* p : {project, process, step}) {
        ::setFontPixelSize(p, largest);
        p->setFontPixelSize(largest);
    }
    ok = save(window, folder + "/pages_font20.png", [&] { return pages.grab().toImage(); }, &pages) && ok;
    ::setFontPixelSize(window.explorer, largest);
    window.resize(560, 1000);
    // Gives the whole splitter to the list and closes the bin again, which matches the narrow
    // window of the first picture.
    window.explorer->Explorer_tree_splitter->setSizes({1000, 0});
    window.explorer->tree_splitter_action(false);
    ok = save(window, folder + "/explorer_font20.png", [&] { return window.grab().toImage(); }) && ok;
    // One failed file is enough for status 1, though the others have still been attempted.
    return ok ? 0 : 1;
}

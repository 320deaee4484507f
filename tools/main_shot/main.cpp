// The main window for reviewers.
//
//   main_shot --shot DIR   writes DIR/main_{start,steps}_{light,dark}.png:
//                          the window with an empty workspace (project
//                          page) and with the tabs of a PIV step open;
//                          DIR/main_{output,process}_{light,dark}.png: the
//                          step's Output and Process tabs scrolled into view

#include "app/WindowLook.h"
#include "app/ExplorerSync.h"
#include "app/WorkerPool.h"
#include "app/gFluxa.h"
#include "core/ItemAddress.h"
#include "core/Fluxa_pypacks.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "tools/toolShots.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cstdio>

namespace {

void settle(int ms = 300) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// A project with one PIV process made and selected through the explorer,
// so that the headers and the rows show what a user sees; the address of
// its PIV step, whose row is selected.
Value addPivProcess(gFluxa& w) {
    ExplorerSlot* ex = w.form().Explorer;
    ex->projectActionBar->button(QStringLiteral("new"))->click();
    ex->addProcess(ProcessTypes::piv);
    settle(50);
    Value& store = w.itemList();
    for (int c = 0; const ITEpar* item = itemAt(store, ItemAddress::of(0, 0, 0, c, 0)); ++c)
        if ((*item)["Step"] == Value(StepTypes::piv)) {
            if (QTreeWidgetItem* row = ex->processTree->topLevelItem(0))
                if (QTreeWidgetItem* step = row->child(c)) ex->processTree->setCurrentItem(step);
            return ItemAddress::of(0, 0, 0, c, 0);
        }
    return {};
}

// The tab area as it looks for a PIV step: its records shown, its five tabs open.
void showStepTabs(gFluxa& w, const Value& ind) {
    Ui_gFluxa& f = w.form();
    if (!ind.isNull()) w.bridges().setTABpars_at(ind);
    f.projectPage->hide();
    f.processPage->hide();
    f.stepPage->hide();
    TabAreaWidget* area = f.tabAreaWidget;
    const QStringList piv{"Input", "Output", "Process", "Log", "Vis"};
    Value::List visible;
    for (int k = 0; k < area->tabWidgets.size(); ++k) {
        const bool on = piv.contains(area->tabWidgets[k]->TABname());
        area->buttons[k]->setVisible(on);
        visible.emplace_back(on);
    }
    visible.emplace_back(true); // the filler
    area->splPar()["FlagVisible"] = Value(std::move(visible));
    area->show();
    area->setSPLlayout();
}

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv, "usage: main_shot --shot DIR\n  --shot DIR  the main window in the light and the dark palette\n", true);
    if (args.done()) return args.exitCode;
    const ShotHome home;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    const QDir dir(args.target);
    const QPalette system = captureSystemPalette();
    gFluxa w(false, &app, system);
    w.resize(1500, 860);
    w.show();
    QDeadlineTimer pool(5000);
    while (!w.workerPool().FlagParPoolInit() && !pool.hasExpired())
        settle(20);
    Value pivStep; // made at the first step view: the start view stays empty
    int failures = 0;
    for (const auto& [mode, type] : {std::pair{"light", 0}, std::pair{"dark", 1}}) {
        w.look().setGFluxaPalette(type);
        for (const char* view : {"start", "steps"}) {
            if (QLatin1String(view) == QLatin1String("steps")) {
                if (pivStep.isNull()) pivStep = addPivProcess(w);
                showStepTabs(w, pivStep);
            }
            settle();
            const QString file = dir.filePath(QStringLiteral("main_%1_%2.png").arg(QLatin1String(view), QLatin1String(mode)));
            if (!w.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                ++failures;
            }
        }
        // The real tabs of the step, each brought into view.
        for (gFluxa_Tab* tab : {w.w_Output(), w.w_Process()}) {
            w.form().tabAreaWidget->scrollArea->ensureWidgetVisible(tab, 0, 0);
            settle();
            const QString file =
                dir.filePath(QStringLiteral("main_%1_%2.png").arg(tab->TABname().toLower(), QLatin1String(mode)));
            if (!w.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                ++failures;
            }
        }
        w.sync().adjustProcessSelection();
        w.sync().adjustWorkspaceHeader();
    }
    w.correctClose();
    return failures ? 1 : 0;
}

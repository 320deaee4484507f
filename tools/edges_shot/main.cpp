// The edges of the main window for reviewers.
//
//   edges_shot --shot DIR   writes DIR/{about,about_packages,whatsnew,header,
//                           header_party,stepmenu}_{light,dark}.png
//                           (stepmenu: the context menu of a step row)

#include "app/ReleaseCheck.h"
#include "app/WindowEdges.h"
#include "app/gFluxa.h"
#include "app/infoFluxa.h"
#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessButtons.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "gui/addwidgets_ps.h"
#include "tools/toolShots.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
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

int save(QWidget* w, const QDir& dir, const QString& name) {
    const QString file = dir.filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}
} // namespace

// Two PIV processes, the second with its pre-processing on and its PIV
// step shown: the step commands of the row's menu are offered.
void showSecondPivStep(gFluxa& w) {
    Fluxa_Explorer& e = *w.form().Explorer;
    e.projectActionBar->button("new")->click();
    e.addProcess(ProcessTypes::piv);
    e.addProcess(ProcessTypes::piv);
    settle();
    if (StepButton* min = e.stepButtonBar->buttons.value(StepTypes::min)) min->click();
    ProcessTree* tree = e.processTree;
    tree->setCurrentItem(tree->topLevelItem(1)->child(1));
    e.processTree_item_selection(tree);
    settle();
}

// The context menu of the shown step's row, opened where a right click opens it.
int saveStepMenu(gFluxa& w, const QDir& dir, const QString& name) {
    Fluxa_Explorer& e = *w.form().Explorer;
    ProcessTree* tree = e.processTree;
    const QPoint pos = tree->visualItemRect(tree->currentItem()).center();
    QMenu* menu = e.processActionBar->buildContextMenu(pos);
    if (!menu) return 1;
    menu->popup(tree->viewport()->mapToGlobal(pos));
    settle();
    const int failed = save(menu, dir, name);
    menu->close();
    menu->deleteLater();
    return failed;
}

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv, "usage: edges_shot --shot DIR\n  --shot DIR  the About, What's new and header pictures, light and dark\n", true);
    if (args.done()) return args.exitCode;
    const ShotHome home;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    const QDir dir(args.target);
    gFluxa w(false, &app, captureSystemPalette());
    w.resize(1500, 860);
    w.show();
    WindowEdges& e = *w.edges;
    e.newsRecordFile = home.filePath(QStringLiteral("whatwasnew.txt"));
    int failures = 0;
    showSecondPivStep(w);
    for (const auto& [mode, type] : {std::pair{"light", 0}, std::pair{"dark", 1}}) {
        const QString m = QLatin1String(mode);
        w.setGFluxaPalette(type);
        w.GFLpar["FlagOutDated"] = outDated::failed;
        e.setButtonDownload();
        e.setupLogo(QDate(2026, 6, 21));
        settle();
        failures += save(w.form().w_logo_run, dir, QStringLiteral("header_") + m);
        w.GFLpar["FlagOutDated"] = outDated::newer;
        e.setButtonDownload();
        e.setupLogo(QDate(2026, 12, 25));
        settle();
        failures += save(w.form().w_logo_run, dir, QStringLiteral("header_party_") + m);
        e.about();
        infoFluxa* a = e.aboutDialog();
        a->tabWidget->setCurrentIndex(0);
        settle();
        failures += save(a, dir, QStringLiteral("about_") + m);
        a->tabWidget->setCurrentIndex(3);
        settle();
        failures += save(a, dir, QStringLiteral("about_packages_") + m);
        a->tabWidget->setCurrentIndex(2);
        settle();
        failures += save(a, dir, QStringLiteral("about_references_") + m);
        QFile::remove(e.newsRecordFile);
        e.whatsNew();
        settle();
        if (QMainWindow* n = e.whatsnewWindow()) failures += save(n, dir, QStringLiteral("whatsnew_") + m);
        else ++failures;
        failures += saveStepMenu(w, dir, QStringLiteral("stepmenu_") + m);
    }
    return failures == 0 ? 0 : 1;
}

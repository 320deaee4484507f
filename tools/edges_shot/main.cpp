// The edges of the main window for reviewers.
//
//   edges_shot --shot DIR   writes DIR/{about,about_authors,about_references,
//                           about_packages,changes,whatsnew,header,header_party,
//                           stepmenu,title_stereo_1600,title_stereo_1100}_{light,dark}.png;
//                           stepmenu is the context menu of a step row; the
//                           title pictures are the header over the tabs of a
//                           stereo step, the window 1600 px wide and at its
//                           smallest (1100 x 550)

#include "app/ReleaseCheck.h"
#include "app/HelpAndNews.h"
#include "app/ReleaseAndRelaunch.h"
#include "app/WindowLook.h"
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

// A project with a stereo process, its stereo step selected as a click on
// its row does: the header then names the longest process and step.
void showStereoStep(gFluxa& w) {
    ExplorerSlot* ex = w.form().Explorer;
    ex->projectActionBar->button(QStringLiteral("new"))->click();
    ex->addProcess(ProcessTypes::spiv);
    settle(50);
    if (QTreeWidgetItem* row = ex->processTree->topLevelItem(0))
        if (QTreeWidgetItem* last = row->child(row->childCount() - 1)) {
            ex->processTree->setCurrentItem(last);
            ex->processTree_item_selection(ex->processTree);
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
    HelpAndNews& e = *w.help();
    ReleaseAndRelaunch& r = *w.release();
    e.newsRecordFile = home.filePath(QStringLiteral("whatwasnew.txt"));
    int failures = 0;
    showSecondPivStep(w);
    const std::pair<const char*, int> looks[] = {{"light", 0}, {"dark", 1}};
    for (const auto& [mode, type] : looks) {
        const QString m = QLatin1String(mode);
        w.look().setGFluxaPalette(type);
        w.GFLpar()["FlagOutDated"] = outDated::failed;
        r.setButtonDownload();
        e.setupLogo(QDate(2026, 6, 21));
        settle();
        failures += save(w.form().w_logo_run, dir, QStringLiteral("header_") + m);
        w.GFLpar()["FlagOutDated"] = outDated::newer;
        r.setButtonDownload();
        e.setupLogo(QDate(2026, 12, 25));
        settle();
        failures += save(w.form().w_logo_run, dir, QStringLiteral("header_party_") + m);
        e.about();
        infoFluxa* a = e.aboutDialog();
        for (const auto& [tab, name] : {std::pair{0, "about_"}, std::pair{1, "about_authors_"},
                                        std::pair{2, "about_references_"}, std::pair{3, "about_packages_"}}) {
            a->tabWidget->setCurrentIndex(tab);
            settle();
            failures += save(a, dir, QLatin1String(name) + m);
        }
        e.showChanges();
        settle();
        if (QWidget* c = e.logChanges()) failures += save(c, dir, QStringLiteral("changes_") + m);
        else ++failures;
        QFile::remove(e.newsRecordFile);
        e.whatsNew();
        settle();
        if (QMainWindow* n = e.whatsnewWindow()) failures += save(n, dir, QStringLiteral("whatsnew_") + m);
        else ++failures;
        failures += saveStepMenu(w, dir, QStringLiteral("stepmenu_") + m);
    }
    showStereoStep(w);
    for (const auto& [mode, type] : looks) {
        w.look().setGFluxaPalette(type);
        for (const QSize& size : {QSize(1600, 900), w.minimumSize()}) {
            w.resize(size);
            settle();
            failures += save(w.form().w_header, dir,
                             QStringLiteral("title_stereo_%1_").arg(size.width()) + QLatin1String(mode));
        }
    }
    return failures == 0 ? 0 : 1;
}

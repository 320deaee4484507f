// The edges of the main window for reviewers.
//
//   edges_shot --shot DIR   writes DIR/{about,about_packages,whatsnew,header,
//                           header_party}_{light,dark}.png

#include "app/ReleaseCheck.h"
#include "app/WindowEdges.h"
#include "app/gFluxa.h"
#include "app/infoFluxa.h"
#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"
#include "tools/toolShots.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMainWindow>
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
    }
    return failures == 0 ? 0 : 1;
}

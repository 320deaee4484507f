// Workspace files through the main window, offscreen, for reviewers who
// check that a change leaves the files the program writes as they were.
//
//   workspace_roundtrip --make FILE   saves a workspace with one project and
//                                     a process of every type (each step
//                                     with its tabs' default records)
//   workspace_roundtrip IN OUT        opens IN and saves it as OUT
//
// Run both with an old and a new build and compare the files with
// tools/workspace_roundtrip/compare.py (dates and window state aside).

#include "app/gFluxa.h"
#include "core/procTools.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/Fluxa_Explorer.h"
#include "gui/gPalette.h"
#include "tools/toolShots.h"
#include "tools/toolWindows.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

namespace {

const char* const kUsage = "usage: workspace_roundtrip --make FILE | IN OUT\n"
                           "  --make FILE  saves a workspace with a process of every type\n"
                           "  IN OUT       opens the workspace IN and saves it as OUT\n";

void settle(int ms = 300) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (answersHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const bool make = QByteArray(argv[1]) == "--make";
    const ShotHome home;
    QApplication app(argc, argv);
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    gFluxa w(false, &app, captureSystemPalette());
    w.resize(1500, 860);
    w.show();
    settle();
    bool ok = true;
    if (make) {
        w.form().Explorer->projectActionBar->button("new")->click();
        settle(50);
        for (int type : {ProcessTypes::min, ProcessTypes::piv, ProcessTypes::spiv,
                              ProcessTypes::cal}) {
            w.form().Explorer->addProcess(type);
            settle(100);
        }
        ok = w.files().save_current_workspace(out);
    } else {
        ok = w.files().open_workspace(in);
        settle();
        ok = ok && w.files().save_current_workspace(out);
    }
    w.correctClose();
    if (!ok) std::fprintf(stderr, "workspace_roundtrip: %s failed\n", make ? "saving" : "opening or saving");
    return ok ? 0 : 1;
}

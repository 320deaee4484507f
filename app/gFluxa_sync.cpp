// The window's side of the explorer synchronisation and of the image-list
// lock: the widgets and calls each of them reaches.

#include "app/gFluxa.h"

#include "app/ExplorerSync.h"
#include "app/ImageListLock.h"
#include "ui_gFluxa.h"

// The form's widgets go in as plain pointers read now, so the ui must already be set up when this
// runs. The lambdas capture the window and read its members at each call.
void gFluxa::makeSync() {
    ExplorerSync::Host host;
    host.window = this;
    host.explorer = ui->Explorer;
    host.workspace = &GFLpar_;
    host.workspaceTitle = ui->title_workspace;
    host.workspaceSubtitle = ui->subtitle_workspace;
    host.workspaceIcon = ui->workspace_icon;
    host.actionSave = ui->actionSave;
    host.actionClose = ui->actionClose;
    host.title = ui->title;
    host.subtitle = ui->subtitle;
    host.titleIcon = ui->title_icon;
    host.projectPage = ui->projectPage;
    host.processPage = ui->processPage;
    host.stepPage = ui->stepPage;
    host.tabArea = ui->tabAreaWidget;
    // Asked for at each use, so a w_RCL_ assigned after this point is still seen.
    host.stepCommands = [this] { return w_RCL_; };
    host.setTitle = [this] { setGFluxaTitle(); };
    host.setButtonRunVisible = [this] { setButtonRunVisible(); };
    host.runControl = [this] { return FlagRun(); };
    sync_ = std::make_unique<ExplorerSync>(std::move(host));

    ImageListLock::Host lock;
    lock.managingTabs = ui->w_Managing_Tabs;
    lock.menubar = ui->menubar;
    lock.restoreUndo = ui->button_restore_undo;
    lock.tabArea = ui->tabAreaWidget;
    lock.inputTab = [this] { return w_Input_; };
    // The list is gathered afresh per call, so tabs built later are included. It has one entry per
    // index k, unfiltered: a null from made(k) stays in.
    lock.madeTabs = [this] {
        QList<gFluxa_Tab*> made;
        for (int k = 0; k < tabWidgets_.size(); ++k) made << tabWidgets_.made(k);
        return made;
    };
    imageListLock_ = std::make_unique<ImageListLock>(std::move(lock));
}

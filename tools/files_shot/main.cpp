// The main window with its menus, for reviewers.
//
//   files_shot --shot DIR   writes DIR/files_{file,help,fluxa}_{light,dark}.png:
//                           a saved workspace with one project whose step
//                           was edited (title with the file and the unsaved
//                           mark), with the File, "?" and Fluxa menus drawn
//                           open under their titles; and
//                           DIR/files_font{8,20}_light.png at the font bounds;
//                           DIR/files_mended_{light,dark}.png: the box of a
//                           workspace whose links an earlier version wrote
//                           (a linked step its master lists twice, the two
//                           rows named alike, as a pasted copy keeps it);
//                           DIR/files_refused_light.png: the box of a
//                           workspace the reader refuses (a field given twice);
//                           DIR/files_copy_light.png: the saved workspace
//                           copied to another folder and opened there;
//                           DIR/files_moved_{light,dark}.png: the box of an
//                           experiment folder (images beside its workspace,
//                           results elsewhere) opened from its copy

#include "app/WindowLook.h"
#include "app/ExplorerSync.h"
#include "app/gFluxa.h"
#include "app/Inheritance.h"
#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "core/ItemAddress.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ProcessStore.h"
#include "tools/toolShots.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QPainter>
#include <QRegularExpression>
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

// The window's picture with `menu` painted open under `anchor` (a menu
// bar entry, or an entry of `parentMenu` for a submenu); the window title
// is written above, as a frame would show it.
QImage withMenu(gFluxa& w, QMenu* menu, QMenu* parentMenu = nullptr) {
    const QPixmap window = w.grab();
    const int titleHeight = 26;
    QImage out(window.width(), window.height() + titleHeight, QImage::Format_ARGB32);
    out.fill(w.palette().color(QPalette::Window).darker(115));
    QPainter p(&out);
    p.setPen(w.palette().color(QPalette::WindowText));
    p.drawText(QRect(8, 0, out.width() - 16, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, w.windowTitle());
    p.drawPixmap(0, titleHeight, window);
    if (menu) {
        QMenuBar* bar = w.form().menubar;
        QPoint at;
        if (parentMenu) {
            const QRect top = bar->actionGeometry(parentMenu->menuAction());
            menu->ensurePolished();
            parentMenu->adjustSize();
            const QRect entry = parentMenu->actionGeometry(menu->menuAction());
            at = bar->mapTo(&w, top.bottomLeft()) + QPoint(parentMenu->sizeHint().width(), entry.top());
            const QPixmap parent = parentMenu->grab();
            p.drawPixmap(bar->mapTo(&w, top.bottomLeft()) + QPoint(0, titleHeight), parent);
        } else {
            const QRect top = bar->actionGeometry(menu->menuAction());
            at = bar->mapTo(&w, top.bottomLeft());
        }
        menu->adjustSize();
        p.drawPixmap(at + QPoint(0, titleHeight), menu->grab());
    }
    return out;
}

// A workspace file whose second PIV process, named as the first one, has
// its PIV step linked to the first one's, which lists it twice, at two
// versions, as an earlier version wrote after a copy onto the linked
// process.
QString linkedTwiceWorkspace(gFluxa& w, const QString& file) {
    w.form().Explorer->addProcess(ProcessTypes::piv);
    settle(50);
    const Value slave = ItemAddress::of(0, 0, 1, 1, 0), master = ItemAddress::of(0, 0, 0, 1, 0);
    (*itemAt(w.itemList(), ItemAddress::of(0, 0, 1, -1, 0)))["name"] =
        (*itemAt(w.itemList(), ItemAddress::of(0, 0, 0, -1, 0)))["name"];
    setLinks(w.itemList(), slave, master);
    Value newer = slave;
    newer[ItemAddress::Version] = 1;
    (*itemAt(w.itemList(), master))["dependencies"].append(newer);
    w.files().save_current_workspace(file);
    return file;
}

// The workspace saved as `file`, then a field of its Process records given
// twice in the file, as no version writes it.
QString fieldTwiceWorkspace(gFluxa& w, const QString& file) {
    w.files().save_current_workspace(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return file;
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    text.replace(QRegularExpression(QStringLiteral(R"("Nit": (\d+))")), QStringLiteral(R"("Nit": \1, "Nit": 4)"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
    return file;
}

// The box that opening `file` shows, grabbed as it waits for its answer.
QImage boxOfOpening(gFluxa& w, const QString& file) {
    QImage shot;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        shot = box->grab().toImage();
        box->done(0);
    });
    poll.start(100);
    w.files().open_workspace(file);
    return shot;
}

// The workspace saved in `exp` with the PIV step reading the images of
// exp/img and writing into `results`, the folder copied to `copy` (images
// and workspace); the copy's workspace file.
QString copiedExperiment(gFluxa& w, const QString& exp, const QString& results, const QString& copy) {
    w.form().Explorer->addProcess(ProcessTypes::piv);
    settle(50);
    const Value step = ItemAddress::of(0, 0, 0, 1, 0);
    if (!tabVersions(w.itemList(), QStringLiteral("Input"), step)) return {};
    for (const auto& [tab, path] : {std::pair{"Input", exp + QStringLiteral("/img/")}, std::pair{"Output", results}}) {
        Value& versions = *tabVersions(w.itemList(), QLatin1String(tab), step);
        versions[versions.size() - 1].record()["path"] = path;
    }
    QDir().mkpath(exp + QStringLiteral("/img"));
    QDir().mkpath(copy + QStringLiteral("/img"));
    QDir().mkpath(results);
    w.files().save_current_workspace(exp + QStringLiteral("/Experiment.fluxa_wksp"));
    QFile::copy(exp + QStringLiteral("/Experiment.fluxa_wksp"), copy + QStringLiteral("/Experiment.fluxa_wksp"));
    return copy + QStringLiteral("/Experiment.fluxa_wksp");
}

} // namespace

int main(int argc, char** argv) {
    const ShotArgs args = readShotArgs(argc, argv, "usage: files_shot --shot DIR\n  --shot DIR  the main window with its menus, light and dark\n", true);
    if (args.done()) return args.exitCode;
    const ShotHome home;
    QApplication app(argc, argv);
    useFluxaLookAndFont();
    const QDir dir(args.target);
    gFluxa w(false, &app, captureSystemPalette());
    w.resize(1500, 860);
    w.show();
    settle();
    // A saved workspace, then an edit: the title names the file with "*".
    w.form().Explorer->projectActionBar->button("new")->click();
    settle(50);
    w.files().save_current_workspace(home.filePath(QStringLiteral("PIV campaign.fluxa_wksp")));
    w.form().Explorer->addProcess(ProcessTypes::piv);
    w.files().modifyWorkspace();
    w.sync().adjustWorkspaceHeader();
    int failures = 0;
    auto save = [&failures, &dir](const QImage& image, const QString& name) {
        const QString file = dir.filePath(name);
        if (!image.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    };
    Ui_gFluxa& f = w.form();
    for (const auto& [mode, type] : {std::pair{"light", 0}, std::pair{"dark", 1}}) {
        w.look().setGFluxaPalette(type);
        settle();
        save(withMenu(w, f.menuFile), QStringLiteral("files_file_%1.png").arg(QLatin1String(mode)));
        save(withMenu(w, f.menuHelp), QStringLiteral("files_help_%1.png").arg(QLatin1String(mode)));
        save(withMenu(w, f.menuFluxa, f.menu), QStringLiteral("files_fluxa_%1.png").arg(QLatin1String(mode)));
    }
    const QString linked = linkedTwiceWorkspace(w, home.filePath(QStringLiteral("Linked twice.fluxa_wksp")));
    for (const auto& [mode, type] : {std::pair{"light", 0}, std::pair{"dark", 1}}) {
        w.look().setGFluxaPalette(type);
        settle();
        save(boxOfOpening(w, linked), QStringLiteral("files_mended_%1.png").arg(QLatin1String(mode)));
    }
    w.look().setGFluxaPalette(0);
    settle();
    save(boxOfOpening(w, fieldTwiceWorkspace(w, home.filePath(QStringLiteral("Nit twice.fluxa_wksp")))),
         QStringLiteral("files_refused_light.png"));
    // The title names the copy opened, the file its saves write.
    const QString copy = home.filePath(QStringLiteral("copy/PIV campaign.fluxa_wksp"));
    QDir().mkpath(QFileInfo(copy).path());
    QFile::copy(home.filePath(QStringLiteral("PIV campaign.fluxa_wksp")), copy);
    w.files().open_workspace(copy);
    settle();
    save(withMenu(w, nullptr), QStringLiteral("files_copy_light.png"));
    // Each look copies the experiment to a place of its own.
    for (const auto& [mode, type] : {std::pair{"light", 0}, std::pair{"dark", 1}}) {
        w.look().setGFluxaPalette(type);
        settle();
        const QString to = home.filePath(QStringLiteral("disk_%1/exp").arg(QLatin1String(mode)));
        save(boxOfOpening(w, copiedExperiment(w, home.filePath(QStringLiteral("lab/exp")),
                                              home.filePath(QStringLiteral("results/")), to)),
             QStringLiteral("files_moved_%1.png").arg(QLatin1String(mode)));
    }
    w.look().setGFluxaPalette(0);
    settle();
    for (int size : {fontPixelSize_lim[0], fontPixelSize_lim[1]}) {
        w.GFLpar()["fontPixelSize"] = size;
        w.look().setFontPixelSize();
        settle();
        save(withMenu(w, f.menuFile), QStringLiteral("files_font%1_light.png").arg(size));
    }
    w.correctClose();
    return failures ? 1 : 0;
}

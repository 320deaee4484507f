// The window's title, the header's information buttons and the font keys
// (the look itself is WindowLook's).

#include "app/DebugMode.h"
#include "app/ExplorerSync.h"
#include "app/HelpAndNews.h"
#include "app/WindowLook.h"
#include "app/WorkerPool.h"
#include "app/gFluxa.h"
#include "app/infoFluxa.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "explorer/TreeIcons.h"
#include "gui/gFluxa_Tab_p.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSysInfo>

namespace {

using Gfl = GFLpar::F;
using Ite = ITEpar::F;

// The key under which eventFilter() reads and stores the current size in GFLpar_. The default that
// Ctrl+0 restores is the separate global ::fontPixelSize.
const QString kFontPixelSize = QStringLiteral("fontPixelSize");

// "Dec 15 2026" of the compiler as "2026/12/15".
QString buildDate() {
    // __DATE__ pads a one-digit day with a second space, as in "Dec  5 2026". simplified() reduces
    // it to "Dec 5 2026", which fits the single spaces of the format, and the C locale keeps the
    // English month names readable on any system.
    const QDate d = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString::fromLatin1(__DATE__);
}

} // namespace

// ================================================================ look

void gFluxa::makeLook(const QPalette& standardPalette) {
    // The getters are lambdas, so WindowLook gets the state at the time of each call and not a
    // copy from now. Those that go through help_ return null until it is set.
    WindowLook::Host host;
    host.window = this;
    host.form = ui.get();
    host.paletteWindow = this;
    host.record = [this]() -> ::GFLpar& { return GFLpar_; };
    host.onlyReadLabel = [this] { return onlyReadLabel_; };
    host.builtTabs = [this] { return tabWidgets_.builtTabs(); };
    host.logTab = [this] { return w_Log_; };
    host.calibrationVisTab = [this] { return w_Vis_Mivra_; };
    host.aboutDialog = [this]() -> infoFluxa* { return help_ ? help_->aboutDialog() : nullptr; };
    host.logChanges = [this]() -> QWidget* { return help_ ? help_->logChanges() : nullptr; };
    // The debug menu's font follows once the help is there, as the About window's does.
    host.debugMenu = [this]() -> QMenu* { return help_ && debugMode_ ? debugMode_->debugMenu() : nullptr; };
    host.setNumCores = [this](int n) { workerPool_->setNumCores(n); };
    host.guiInit = [this] { return FlagGuiInit_; };
    look_ = std::make_unique<WindowLook>(std::move(host), standardPalette);
}

// ================================================================ title and header

void gFluxa::setGFluxaTitle() {
    // The suffix collects the workspace file and then a star while FlagSaved is unset, so an
    // unsaved a.x ends the title with ": a.x*".
    QString suffix;
    // Built before the file operations, the record names no file yet.
    const QString file = files_ ? files_->workspaceFile() : QString();
    if (!file.isEmpty()) suffix = QStringLiteral(": ") + file;
    if (!GFLpar_.get(Gfl::FlagSaved)) suffix += QLatin1Char('*');
    const QString version = currentVersion();
    QString title;
    // The debug title writes ".0" after the version, the plain one does not. All six values go
    // into one arg() call, so a percent sign inside a value is not taken for a placeholder.
    if (flagDebug()) {
        title = QStringLiteral("Fluxa (v%1.0 - %2) -- cfg v%3 -- PIV %4 -- %5 -- Qt %6")
                    .arg(version, buildDate(), GFLpar_.get(Gfl::currentVersion), PIVvers_, QSysInfo::prettyProductName(),
                         QString::fromLatin1(qVersion()));
    } else {
        title = QStringLiteral("Fluxa (v%1)").arg(version);
    }
    setWindowTitle(title + suffix);
}

// Needs look_, so makeLook() has to run first.
void gFluxa::defineHeaderActions() {
    for (QPushButton* b : {ui->workspace_icon, ui->title_icon}) {
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::pressed, b, [b] { b->setStyleSheet(QStringLiteral("border: none; background: #dcdcdc;")); });
        connect(b, &QPushButton::released, b, [b] { b->setStyleSheet(QStringLiteral("border: none; background: none;")); });
    }
    connect(ui->workspace_icon, &QPushButton::clicked, this, [this] {
        tabDetail::guardedAction(this, "workspace icon", [&] {
            WarningOptions o;
            o.title = QStringLiteral("Workspace information");
            o.pixmap = TreeIcons::pixmap(QStringLiteral("workspace.png"));
            warningDialog(this, GFLpar_.InfoMessage(), o);
        });
    });
    connect(ui->title_icon, &QPushButton::clicked, this, [this] {
        // The header shows the selected project or item.
        const ::TABpar* r = sync().currITEpar();
        if (!r) return;
        WarningOptions o;
        // A project or an item: both keep their basename and icon alike.
        const Value* base = r->find(Ite::basename);
        o.title = (base && base->isText() ? base->toText() : QStringLiteral("Item")) + QStringLiteral(" information");
        const Value* icon = r->find(Ite::icon);
        if (icon && icon->isText()) o.pixmap = TreeIcons::pixmap(icon->toText());
        QString message;
        // A record of neither type leaves the message empty, and the dialog still opens.
        if (auto* t = dynamic_cast<const ::TREpar*>(r)) message = t->InfoMessage();
        else if (auto* i = dynamic_cast<const ITEpar*>(r)) message = i->InfoMessage();
        warningDialog(this, message, o);
    });
    look_->setFurtherFontPixelSizes(look_->fontPixelSize());
    // Installed on the application, the filter sees the events of all its objects in this thread,
    // so eventFilter() has to sort out those of other windows itself.
    qApp->installEventFilter(this);
}

// ================================================================ font keys

bool gFluxa::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!widget || widget->window() != this || !(key->modifiers() & Qt::ControlModifier))
        return QMainWindow::eventFilter(watched, event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    if (shift && key->key() == Qt::Key_F) {
        look_->setDefaultSizes();
        return true;
    }
    // Shift turns 1, 9 and minus into other keys on most layouts.
    int k = key->key();
    // With Shift held, Ctrl+Shift+1 may arrive as an exclamation mark and is turned back into 1.
    // Equal counts as plus, so Ctrl+= enlarges without Shift.
    if (k == Qt::Key_Exclam) k = Qt::Key_1;
    else if (k == Qt::Key_ParenLeft) k = Qt::Key_9;
    else if (k == Qt::Key_Underscore) k = Qt::Key_Minus;
    else if (k == Qt::Key_Equal) k = Qt::Key_Plus;
    const int current = GFLpar_[kFontPixelSize].toInt();
    const int lo = fontPixelSize_lim[0], hi = fontPixelSize_lim[1];
    int size = current;
    // With limits of 8 and 20, for example, Ctrl+9 takes 12 to 13 and Ctrl+Shift+9 takes it
    // straight to 20.
    if (k == Qt::Key_0) size = ::fontPixelSize;
    else if (k == Qt::Key_1 || k == Qt::Key_Minus) size = shift ? lo : (current > lo ? current - 1 : current);
    else if (k == Qt::Key_9 || k == Qt::Key_Plus) size = shift ? hi : (current < hi ? current + 1 : current);
    // Other Ctrl keys, and steps at a limit, leave the size unchanged and go on to the widget.
    if (size == current) return QMainWindow::eventFilter(watched, event);
    // setFontPixelSize() takes no argument, so the new size is stored in the record before the
    // call.
    GFLpar_[kFontPixelSize] = size;
    // User input stays queued here, so a held key cannot re-enter this filter before the size is
    // applied.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    look_->setFontPixelSize();
    return true;
}

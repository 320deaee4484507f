// The window's look kept in the workspace record (geometry, splitters,
// scroll positions, font size), the default size, the title, the header's
// information buttons and the font keys.

#include "app/DebugMode.h"
#include "app/HelpAndNews.h"
#include "app/WindowPlacement.h"
#include "app/gFluxa.h"
#include "app/infoFluxa.h"
#include "calibration/Vis_Tab_Mivra.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "explorer/TreeIcons.h"
#include "gui/TabAreaWidget.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/log/Log_Tab.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSysInfo>

#include <algorithm>

namespace {

using Gfl = GFLpar::F;
using Ite = ITEpar::F;

const QString kFontPixelSize = QStringLiteral("fontPixelSize");

Value sizesOf(const QList<int>& sizes) {
    Value::List out;
    for (int s : sizes)
        out.emplace_back(s);
    return Value(std::move(out));
}

QList<int> intsOf(const Value* v) {
    QList<int> out;
    if (v && v->isList())
        for (const Value& e : v->list())
            if (e.isNumber()) out << e.toInt();
    return out;
}

QByteArray fromBase64Text(const Value& v) {
    return v.isText() ? QByteArray::fromBase64(v.toText().toLatin1()) : QByteArray();
}

void setLabelPixelSize(QWidget* w, int size) {
    QFont f = w->font();
    f.setFamily(fontName);
    f.setPixelSize(size);
    w->setFont(f);
}

// "Dec 15 2026" of the compiler as "2026/12/15".
QString buildDate() {
    const QDate d = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString::fromLatin1(__DATE__);
}

} // namespace

// ================================================================ store and restore

// The splitters and scroll areas whose state the record keeps, by name.
static QList<QSplitter*> keptSplitters(Ui_gFluxa& ui) {
    QList<QSplitter*> out = ui.Explorer->findChildren<QSplitter*>();
    out << ui.main_splitter << ui.Operating_Tabs_splitter;
    return out;
}

void gFluxa::updateGFLparGeometry() {
    GFLpar_.set(Gfl::Geometry, QString::fromLatin1(saveGeometry().toBase64()));
    GFLpar_.set(Gfl::WindowState, QString::fromLatin1(saveState().toBase64()));
    ValueMap splitters;
    for (QSplitter* s : keptSplitters(*ui))
        if (!s->objectName().isEmpty()) splitters.insert(s->objectName(), sizesOf(s->sizes()));
    GFLpar_.set(Gfl::SplitterSizes, std::move(splitters));
    ValueMap scrolls;
    for (QScrollArea* a : ui->Explorer->findChildren<QScrollArea*>())
        if (!a->objectName().isEmpty())
            scrolls.insert(a->objectName(), Value(Value::List{Value(a->horizontalScrollBar()->value()),
                                                              Value(a->verticalScrollBar()->value())}));
    GFLpar_.set(Gfl::ScrollAreaValues, std::move(scrolls));
}

void gFluxa::setGFLlayout() {
    setFontPixelSize();
    setGFluxaPalette(GFLpar_.get(Gfl::paletteType));
    const QByteArray geometry = fromBase64Text(GFLpar_.get(Gfl::Geometry));
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
        // Saved on another screen, or partly off one: back whole on a screen.
        windowPlacement::keepOnScreen(this, geometry);
    }
    const QByteArray state = fromBase64Text(GFLpar_.get(Gfl::WindowState));
    if (!state.isEmpty()) restoreState(state);
    const Value& splitters = GFLpar_[Gfl::SplitterSizes];
    if (splitters.isMap())
        for (QSplitter* s : keptSplitters(*ui)) {
            const QList<int> sizes = intsOf(splitters.map().find(s->objectName()));
            // A splitter that gained or lost a pane keeps its form sizes.
            if (!sizes.isEmpty() && sizes.size() == s->count()) s->setSizes(sizes);
        }
    const Value& scrolls = GFLpar_[Gfl::ScrollAreaValues];
    if (scrolls.isMap())
        for (QScrollArea* a : ui->Explorer->findChildren<QScrollArea*>()) {
            const QList<int> v = intsOf(scrolls.map().find(a->objectName()));
            if (v.size() != 2) continue;
            a->horizontalScrollBar()->setValue(v[0]);
            a->verticalScrollBar()->setValue(v[1]);
        }
    const int cores = GFLpar_.get(Gfl::NumCores);
    setNumCores(cores > 0 ? std::min(cores, NUMTHREADS_MAX()) : NUMTHREADS_MAX());
}

// ================================================================ fonts

void gFluxa::setFontPixelSize() {
    const int size = std::clamp(GFLpar_[kFontPixelSize].toInt(), fontPixelSize_lim[0], fontPixelSize_lim[1]);
    if (size == fontPixelSize) return;
    QFont f = QApplication::font();
    f.setFamily(fontName);
    f.setPixelSize(size);
    QApplication::setFont(f);
    ::setFontPixelSize(this, size);
    setFurtherFontPixelSizes(size);
    if (help_) {
        if (infoFluxa* about = help_->aboutDialog()) {
            about->fontPixelSize = size;
            about->setFontSizeText();
        }
        // After the window's pass, which reached the Changes window too (it is
        // a child): its view and name take their own sizes again.
        if (auto* changes = dynamic_cast<Log_Tab*>(help_->logChanges())) changes->setFontPixelSize(f, size);
        if (QMenu* debug = debugMode_ ? debugMode_->debugMenu() : nullptr) debug->setFont(ui->menuFile->font());
    }
    fontPixelSize = size;
}

void gFluxa::setFurtherFontPixelSizes(int f) {
    setTabFontPixelSize(f);
    QFont title = ui->title->font();
    title.setFamily(fontName);
    title.setPixelSize(std::min(2 * f, 30));
    ui->title->setFont(title);
    ui->title_workspace->setFont(title);
    // A long project and process name in a narrow window: the titles take a
    // smaller font, down to the subtitles' size, before they are cut.
    ui->title->setSmallestPixelSize(f + 4);
    ui->title_workspace->label->setSmallestPixelSize(f + 4);
    setLabelPixelSize(ui->subtitle, f + 4);
    setLabelPixelSize(ui->subtitle_workspace, f + 4);
    if (onlyReadLabel_) setLabelPixelSize(onlyReadLabel_, f + 1);
    for (StartingPage* page : {static_cast<StartingPage*>(ui->projectPage), static_cast<StartingPage*>(ui->processPage),
                               static_cast<StartingPage*>(ui->stepPage)})
        page->setFontPixelSize(f);
    setLogFonts();
}

void gFluxa::setLogFonts() {
    // Logs keep one size whatever the user chooses.
    const int size = ::fontPixelSize - dfontLog;
    if (auto* log = dynamic_cast<Log_Tab*>(w_Log_)) log->setLogFont(size);
    if (auto* calibration = dynamic_cast<Vis_Tab_Mivra*>(w_Vis_Mivra_)) calibration->setLogFont(size);
}

void gFluxa::setTabFontPixelSize(int f) {
    // The tabs took f with the window; their titles are larger. A tab built
    // later gets them then.
    for (gFluxa_Tab* tab : tabWidgets_.builtTabs())
        setTabTitleFonts(tab, f);
}

void gFluxa::setTabTitleFonts(gFluxa_Tab* tab, int f) {
    for (QWidget* w : tab->findChildren<QWidget*>())
        if (w->objectName().contains(QLatin1String("name_tab"))) setLabelPixelSize(w, std::min(2 * f, 30));
}

// ================================================================ default size

bool gFluxa::falseShow() {
    const bool hidden = isHidden();
    QRect all = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    for (QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    move(all.bottomRight() + QPoint(100, 100));
    updateGeometry();
    show();
    repaint();
    return hidden;
}

void gFluxa::setDefaultSizes() {
    const QMargins m = ui->centralLayout->contentsMargins();
    const int handle = ui->main_splitter->handleWidth();
    QList<int> S{ui->w_Managing_Tabs->baseSize().width(),
                 2 * TabAreaWidget::widgetMinimumWidth + 2 * TabAreaWidget::margin + 2 * TabAreaWidget::handleWidth};
    int width = m.left() + 2 * handle + S[0] + S[1] + m.right();
    const int operatingSpacing = ui->w_Operating_Tabs->layout() ? ui->w_Operating_Tabs->layout()->spacing() : 0;
    int height = m.top() + ui->w_header->minimumHeight() + ui->tabAreaWidget->tabAreaHeight +
                 TabAreaWidget::buttonSize[1] + TabAreaWidget::buttonSpacing + 2 * TabAreaWidget::margin +
                 operatingSpacing + statusBar()->minimumHeight() + m.bottom();
    // On a screen smaller than that the window fits the screen: the work
    // area gives up width first, then the explorer down to its minimum.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : maximumGeometry;
    if (screen.isValid()) {
        // The form's minimum gives way to a screen smaller than it.
        setMinimumSize(std::min(minimumWidth(), screen.width()), std::min(minimumHeight(), screen.height()));
        const int frameW = frameGeometry().width() - geometry().width();
        const int frameH = frameGeometry().height() - geometry().height();
        const int maxW = std::max(minimumSizeHint().width(), screen.width() - std::max(0, frameW));
        const int maxH = std::max(minimumSizeHint().height(), screen.height() - std::max(0, frameH));
        if (width > maxW) {
            int excess = width - maxW;
            const int work = std::min(excess, S[1] - ui->w_Operating_Tabs->minimumWidth());
            S[1] -= std::max(0, work);
            excess -= std::max(0, work);
            S[0] -= std::min(std::max(0, excess), S[0] - ui->w_Managing_Tabs->minimumWidth());
            width = maxW;
        }
        height = std::min(height, maxH);
    }
    resize(width, height);
    ui->main_splitter->setSizes(S);
    updateGeometry();
    const QRect centre = screen.isValid() ? screen : maximumGeometry;
    // Centred on the size the layout allowed; a window larger than the
    // screen keeps its title bar and left edge on it.
    const int x = std::max(centre.x(), centre.x() + int((centre.width() - this->width()) * 0.5));
    const int y = std::max(centre.y(), centre.y() + int((centre.height() - this->height()) * 0.5));
    if (falseShow()) hide();
    move(x, y);
    // Not while the window is being built: the pool's start may answer.
    if (FlagGuiInit_) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    updateGFLparGeometry();
}

// ================================================================ title and header

void gFluxa::setGFluxaTitle() {
    QString suffix;
    // Built before the file operations, the record names no file yet.
    const QString file = files_ ? files_->workspaceFile() : QString();
    if (!file.isEmpty()) suffix = QStringLiteral(": ") + file;
    if (!GFLpar_.get(Gfl::FlagSaved)) suffix += QLatin1Char('*');
    const QString version = currentVersion();
    QString title;
    if (flagDebug()) {
        title = QStringLiteral("Fluxa (v%1.0 - %2) -- cfg v%3 -- PIV %4 -- %5 -- Qt %6")
                    .arg(version, buildDate(), GFLpar_.get(Gfl::currentVersion), PIVvers_, QSysInfo::prettyProductName(),
                         QString::fromLatin1(qVersion()));
    } else {
        title = QStringLiteral("Fluxa (v%1)").arg(version);
    }
    setWindowTitle(title + suffix);
}

const ::TABpar* gFluxa::headerRecord() { return currITEpar.get(); }

void gFluxa::defineHeaderActions() {
    for (QPushButton* b : {ui->workspace_icon, ui->title_icon}) {
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::pressed, b, [b] { b->setStyleSheet(QStringLiteral("border: none; background: #dcdcdc;")); });
        connect(b, &QPushButton::released, b, [b] { b->setStyleSheet(QStringLiteral("border: none; background: none;")); });
    }
    connect(ui->workspace_icon, &QPushButton::clicked, this, [this] {
        WarningOptions o;
        o.title = QStringLiteral("Workspace information");
        o.pixmap = TreeIcons::pixmap(QStringLiteral("workspace.png"));
        warningDialog(this, GFLpar_.InfoMessage(), o);
    });
    connect(ui->title_icon, &QPushButton::clicked, this, [this] {
        const ::TABpar* r = headerRecord();
        if (!r) return;
        WarningOptions o;
        // A project or an item: both keep their basename and icon alike.
        const Value* base = r->find(Ite::basename);
        o.title = (base && base->isText() ? base->toText() : QStringLiteral("Item")) + QStringLiteral(" information");
        const Value* icon = r->find(Ite::icon);
        if (icon && icon->isText()) o.pixmap = TreeIcons::pixmap(icon->toText());
        QString message;
        if (auto* t = dynamic_cast<const ::TREpar*>(r)) message = t->InfoMessage();
        else if (auto* i = dynamic_cast<const ITEpar*>(r)) message = i->InfoMessage();
        warningDialog(this, message, o);
    });
    setFurtherFontPixelSizes(fontPixelSize);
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
        setDefaultSizes();
        return true;
    }
    // Shift turns 1, 9 and minus into other keys on most layouts.
    int k = key->key();
    if (k == Qt::Key_Exclam) k = Qt::Key_1;
    else if (k == Qt::Key_ParenLeft) k = Qt::Key_9;
    else if (k == Qt::Key_Underscore) k = Qt::Key_Minus;
    else if (k == Qt::Key_Equal) k = Qt::Key_Plus;
    const int current = GFLpar_[kFontPixelSize].toInt();
    const int lo = fontPixelSize_lim[0], hi = fontPixelSize_lim[1];
    int size = current;
    if (k == Qt::Key_0) size = ::fontPixelSize;
    else if (k == Qt::Key_1 || k == Qt::Key_Minus) size = shift ? lo : (current > lo ? current - 1 : current);
    else if (k == Qt::Key_9 || k == Qt::Key_Plus) size = shift ? hi : (current < hi ? current + 1 : current);
    if (size == current) return QMainWindow::eventFilter(watched, event);
    GFLpar_[kFontPixelSize] = size;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    setFontPixelSize();
    return true;
}

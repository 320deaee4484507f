// The window's look kept in the workspace record (geometry, splitters,
// scroll positions, font size), the font passes, the colour mode and the
// default size.

#include "app/WindowLook.h"

#include "app/WindowPlacement.h"
#include "app/infoFluxa.h"
#include "calibration/Vis_Tab_Mivra.h"
#include "core/Fluxa_pypacks.h"
#include "gui/TabAreaWidget.h"
#include "gui/gFluxa_Tab.h"
#include "gui/gPalette.h"
#include "tabs/log/Log_Tab.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>

#include <algorithm>

namespace {

using Gfl = GFLpar::F;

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

} // namespace

WindowLook::WindowLook(Host host, const QPalette& standardPalette)
    : host_(std::move(host)), palettes_(guiPalettes(standardPalette)), fontPixelSize_(::fontPixelSize) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) maximumGeometry_ = screen->geometry();
    framedWatch_ = std::make_unique<windowPlacement::FramedWatch>(host_.window, [this] {
        placeDefault();
        updateGFLparGeometry();
    });
}

WindowLook::~WindowLook() = default;

// ================================================================ store and restore

// The splitters and scroll areas whose state the record keeps, by name.
static QList<QSplitter*> keptSplitters(Ui_gFluxa& ui) {
    QList<QSplitter*> out = ui.Explorer->findChildren<QSplitter*>();
    out << ui.main_splitter << ui.Operating_Tabs_splitter;
    return out;
}

void WindowLook::updateGFLparGeometry() {
    host_.record().set(Gfl::Geometry, QString::fromLatin1(host_.window->saveGeometry().toBase64()));
    host_.record().set(Gfl::WindowState, QString::fromLatin1(host_.window->saveState().toBase64()));
    ValueMap splitters;
    for (QSplitter* s : keptSplitters(*host_.form))
        if (!s->objectName().isEmpty()) splitters.insert(s->objectName(), sizesOf(s->sizes()));
    host_.record().set(Gfl::SplitterSizes, std::move(splitters));
    ValueMap scrolls;
    for (QScrollArea* a : host_.form->Explorer->findChildren<QScrollArea*>())
        if (!a->objectName().isEmpty())
            scrolls.insert(a->objectName(), Value(Value::List{Value(a->horizontalScrollBar()->value()),
                                                              Value(a->verticalScrollBar()->value())}));
    host_.record().set(Gfl::ScrollAreaValues, std::move(scrolls));
}

void WindowLook::setGFLlayout() {
    setFontPixelSize();
    setGFluxaPalette(host_.record().get(Gfl::paletteType));
    const QByteArray geometry = fromBase64Text(host_.record().get(Gfl::Geometry));
    if (!geometry.isEmpty()) {
        // The saved place replaces the default one.
        framedWatch_->disarm();
        host_.window->restoreGeometry(geometry);
        // Saved on another screen, or partly off one: back whole on a screen.
        windowPlacement::keepOnScreen(host_.window, geometry);
    }
    const QByteArray state = fromBase64Text(host_.record().get(Gfl::WindowState));
    if (!state.isEmpty()) host_.window->restoreState(state);
    const Value& splitters = host_.record()[Gfl::SplitterSizes];
    if (splitters.isMap())
        for (QSplitter* s : keptSplitters(*host_.form)) {
            const QList<int> sizes = intsOf(splitters.map().find(s->objectName()));
            // A splitter that gained or lost a pane keeps its form sizes.
            if (!sizes.isEmpty() && sizes.size() == s->count()) s->setSizes(sizes);
        }
    const Value& scrolls = host_.record()[Gfl::ScrollAreaValues];
    if (scrolls.isMap())
        for (QScrollArea* a : host_.form->Explorer->findChildren<QScrollArea*>()) {
            const QList<int> v = intsOf(scrolls.map().find(a->objectName()));
            if (v.size() != 2) continue;
            a->horizontalScrollBar()->setValue(v[0]);
            a->verticalScrollBar()->setValue(v[1]);
        }
    const int cores = host_.record().get(Gfl::NumCores);
    host_.setNumCores(cores > 0 ? std::min(cores, NUMTHREADS_MAX()) : NUMTHREADS_MAX());
}

// ================================================================ fonts

void WindowLook::setFontPixelSize() {
    const int size = std::clamp(host_.record()[kFontPixelSize].toInt(), fontPixelSize_lim[0], fontPixelSize_lim[1]);
    if (size == fontPixelSize_) return;
    QFont f = QApplication::font();
    f.setFamily(fontName);
    f.setPixelSize(size);
    QApplication::setFont(f);
    ::setFontPixelSize(host_.window, size);
    setFurtherFontPixelSizes(size);
    if (infoFluxa* about = host_.aboutDialog()) {
        about->fontPixelSize = size;
        about->setFontSizeText();
    }
    // After the window's pass, which reached the Changes window too (it is
    // a child): its view and name take their own sizes again.
    if (auto* changes = dynamic_cast<Log_Tab*>(host_.logChanges())) changes->setFontPixelSize(f, size);
    if (QMenu* debug = host_.debugMenu()) debug->setFont(host_.form->menuFile->font());
    fontPixelSize_ = size;
}

void WindowLook::setFurtherFontPixelSizes(int f) {
    setTabFontPixelSize(f);
    QFont title = host_.form->title->font();
    title.setFamily(fontName);
    title.setPixelSize(std::min(2 * f, 30));
    host_.form->title->setFont(title);
    host_.form->title_workspace->setFont(title);
    // A long project and process name in a narrow window: the titles take a
    // smaller font, down to the subtitles' size, before they are cut.
    host_.form->title->setSmallestPixelSize(f + 4);
    host_.form->title_workspace->label->setSmallestPixelSize(f + 4);
    setLabelPixelSize(host_.form->subtitle, f + 4);
    setLabelPixelSize(host_.form->subtitle_workspace, f + 4);
    if (QLabel* onlyRead = host_.onlyReadLabel()) setLabelPixelSize(onlyRead, f + 1);
    for (StartingPage* page :
         {static_cast<StartingPage*>(host_.form->projectPage), static_cast<StartingPage*>(host_.form->processPage),
          static_cast<StartingPage*>(host_.form->stepPage)})
        page->setFontPixelSize(f);
    setLogFonts();
}

void WindowLook::setLogFonts() {
    // Logs keep one size whatever the user chooses.
    const int size = ::fontPixelSize - dfontLog;
    if (auto* log = dynamic_cast<Log_Tab*>(host_.logTab())) log->setLogFont(size);
    if (auto* calibration = dynamic_cast<Vis_Tab_Mivra*>(host_.calibrationVisTab())) calibration->setLogFont(size);
}

void WindowLook::setTabFontPixelSize(int f) {
    // The tabs took f with the window; their titles are larger. A tab built
    // later gets them then.
    for (gFluxa_Tab* tab : host_.builtTabs())
        setTabTitleFonts(tab, f);
}

void WindowLook::setTabTitleFonts(gFluxa_Tab* tab, int f) {
    for (QWidget* w : tab->findChildren<QWidget*>())
        if (w->objectName().contains(QLatin1String("name_tab"))) setLabelPixelSize(w, std::min(2 * f, 30));
}

// ================================================================ default size

bool WindowLook::falseShow() {
    QMainWindow* w = host_.window;
    const bool hidden = w->isHidden();
    w->updateGeometry();
    if (!hidden) {
        w->repaint();
        return false;
    }
    // Shown without reaching any screen, so that every size is computed
    // while nothing can be seen. A window mapped beyond the screens
    // instead is pulled into their corner by a window manager, which then
    // keeps it there whatever the later moves ask.
    w->setAttribute(Qt::WA_DontShowOnScreen, true);
    w->show();
    w->hide();
    w->setAttribute(Qt::WA_DontShowOnScreen, false);
    return true;
}

void WindowLook::setDefaultSizes() {
    placeDefault();
    // Not while the window is being built: the pool's start may answer.
    if (host_.guiInit()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    updateGFLparGeometry();
}

void WindowLook::placeDefault() {
    QMainWindow* w = host_.window;
    const QMargins m = host_.form->centralLayout->contentsMargins();
    const int handle = host_.form->main_splitter->handleWidth();
    QList<int> S{host_.form->w_Managing_Tabs->baseSize().width(),
                 2 * TabAreaWidget::widgetMinimumWidth + 2 * TabAreaWidget::margin + 2 * TabAreaWidget::handleWidth};
    int width = m.left() + 2 * handle + S[0] + S[1] + m.right();
    QLayout* operating = host_.form->w_Operating_Tabs->layout();
    const int operatingSpacing = operating ? operating->spacing() : 0;
    int height = m.top() + host_.form->w_header->minimumHeight() + host_.form->tabAreaWidget->tabAreaHeight +
                 TabAreaWidget::buttonSize[1] + TabAreaWidget::buttonSpacing + 2 * TabAreaWidget::margin +
                 operatingSpacing + w->statusBar()->minimumHeight() + m.bottom();
    // Panels are no place for the window: it fits, frame included, the
    // screen's available area. On a smaller one the work area gives up
    // width first, then the explorer down to its minimum.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : maximumGeometry_;
    // Guessed until the window manager has framed the window.
    const QMargins frame = windowPlacement::frameMargins(w);
    if (screen.isValid()) {
        const QSize room = screen.size().shrunkBy(frame);
        // The form's minimum gives way to a screen smaller than it.
        w->setMinimumSize(std::min(w->minimumWidth(), room.width()), std::min(w->minimumHeight(), room.height()));
        const int maxW = std::max(w->minimumSizeHint().width(), room.width());
        const int maxH = std::max(w->minimumSizeHint().height(), room.height());
        if (width > maxW) {
            int excess = width - maxW;
            const int work = std::min(excess, S[1] - host_.form->w_Operating_Tabs->minimumWidth());
            S[1] -= std::max(0, work);
            excess -= std::max(0, work);
            S[0] -= std::min(std::max(0, excess), S[0] - host_.form->w_Managing_Tabs->minimumWidth());
            width = maxW;
        }
        height = std::min(height, maxH);
    }
    w->resize(width, height);
    host_.form->main_splitter->setSizes(S);
    w->updateGeometry();
    if (falseShow()) w->hide();
    // Centred on the size the layout allowed.
    const QRect client = windowPlacement::centredIn(screen.isValid() ? screen : maximumGeometry_, w->size(), frame);
    w->move(client.topLeft() - QPoint(frame.left(), frame.top()));
    // A guessed frame is put right as soon as the window manager frames the window.
    if (!windowPlacement::isFramed(w)) framedWatch_->arm();
}

// ================================================================ colour mode

void WindowLook::setGFluxaPalette(int paletteType) {
    if (palettes_.isEmpty()) return;
    const int k = std::clamp(paletteType, 0, int(palettes_.size()) - 1);
    setAppGuiPalette(*host_.paletteWindow, palettes_.at(k));
}

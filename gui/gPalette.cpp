/*
 * Builds the light and dark palettes from one colour table and pushes a chosen palette through the
 * running application. The table rows become one QPalette per mode, and guiPalettes puts these two
 * beside the system palette it is given. A change runs through setAppGuiPalette, which sets the
 * application palette, clears the focus, gathers the windows, runs repaintWidgets on each and then
 * asks the host for a new plot toolbar. The focus step precedes the repaint so that no field is
 * recorded in its editing look, and the toolbar comes last so that it is drawn in the new palette.
 */
#include "gui/gPalette.h"

#include "core/PrintQZ.h"
#include "gui/addwidgets_ps.h"

#include <QApplication>
#include <QDialog>
#include <QStatusBar>
#include <QStyle>

#include <array>

namespace {

struct Rgba {
    // Opaque unless a row gives a fourth number, as the PlaceholderText row does with 128.
    int r, g, b, a = 255;
    QColor color() const { return QColor(r, g, b, a); }
};

// One colour role: light (active, inactive, disabled), dark (active and
// inactive, disabled).
struct RoleColours {
    QPalette::ColorRole role;
    Rgba lightActive, lightInactive, lightDisabled;
    Rgba darkActive, darkDisabled;
};

const std::array<RoleColours, 20>& roleTable() {
    // The row count stands here and in the return type. A count larger than the number of rows
    // would leave zeroed rows, whose role 0 is WindowText, and paletteFromTable would then
    // overwrite that role with opaque black.
    static const std::array<RoleColours, 20> table{{
        {QPalette::Window, {240, 240, 240}, {240, 240, 240}, {240, 240, 240}, {50, 50, 50}, {50, 50, 50}},
        {QPalette::WindowText, {0, 0, 0}, {0, 0, 0}, {120, 120, 120}, {240, 240, 240}, {130, 130, 130}},
        {QPalette::Base, {255, 255, 255}, {255, 255, 255}, {240, 240, 240}, {36, 36, 36}, {50, 50, 50}},
        {QPalette::AlternateBase,
         {233, 231, 227},
         {233, 231, 227},
         {247, 247, 247},
         {43, 43, 43},
         {43, 43, 43}},
        {QPalette::ToolTipBase,
         {255, 255, 220},
         {255, 255, 220},
         {255, 255, 220},
         {255, 255, 220},
         {255, 255, 220}},
        {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {QPalette::Text, {0, 0, 0}, {0, 0, 0}, {120, 120, 120}, {240, 240, 240}, {130, 130, 130}},
        {QPalette::Button, {240, 240, 240}, {240, 240, 240}, {240, 240, 240}, {50, 50, 50}, {50, 50, 50}},
        {QPalette::ButtonText, {0, 0, 0}, {0, 0, 0}, {120, 120, 120}, {240, 240, 240}, {130, 130, 130}},
        {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {75, 75, 75}, {75, 75, 75}},
        {QPalette::Highlight, {0, 120, 215}, {240, 240, 240}, {0, 120, 215}, {48, 140, 198}, {145, 145, 145}},
        {QPalette::HighlightedText,
         {255, 255, 255},
         {0, 0, 0},
         {255, 255, 255},
         {240, 240, 240},
         {240, 240, 240}},
        {QPalette::Dark, {160, 160, 160}, {160, 160, 160}, {160, 160, 160}, {33, 33, 33}, {190, 190, 190}},
        {QPalette::Mid, {160, 160, 160}, {160, 160, 160}, {160, 160, 160}, {38, 38, 38}, {38, 38, 38}},
        {QPalette::Shadow, {105, 105, 105}, {105, 105, 105}, {0, 0, 0}, {25, 25, 25}, {37, 37, 37}},
        {QPalette::Light, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {75, 75, 75}, {75, 75, 75}},
        {QPalette::Midlight, {227, 227, 227}, {227, 227, 227}, {247, 247, 247}, {42, 42, 42}, {42, 42, 42}},
        {QPalette::Link, {0, 0, 255}, {0, 0, 255}, {48, 140, 198}, {48, 140, 198}, {48, 140, 198}},
        {QPalette::LinkVisited, {255, 0, 255}, {255, 0, 255}, {255, 0, 255}, {255, 0, 255}, {255, 0, 255}},
        {QPalette::PlaceholderText,
         {0, 0, 0, 128},
         {0, 0, 0, 128},
         {0, 0, 0, 128},
         {240, 240, 240, 128},
         {240, 240, 240, 128}},
    }};
    return table;
}

// Qt's Normal group is its Active group, so setting Active sets both.
QPalette paletteFromTable(bool dark) {
    QPalette palette;
    for (const RoleColours& row : roleTable()) {
        const Rgba& active = dark ? row.darkActive : row.lightActive;
        // For Highlight, light gives (0, 120, 215) active and (240, 240, 240) inactive, while dark
        // gives (48, 140, 198) for both.
        const Rgba& inactive = dark ? row.darkActive : row.lightInactive;
        const Rgba& disabled = dark ? row.darkDisabled : row.lightDisabled;
        palette.setColor(QPalette::Active, row.role, active.color());
        palette.setColor(QPalette::Inactive, row.role, inactive.color());
        palette.setColor(QPalette::Disabled, row.role, disabled.color());
    }
    return palette;
}

// Plot canvases draw with their own colours; found by class name, in any
// namespace, so this layer needs no plotting code.
bool isPlotCanvas(const QWidget* widget) {
    // Climbing the superclasses also finds classes derived from the canvas, whose own class name
    // differs.
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
        const QByteArray name(meta->className());
        // The colons in the suffix keep a class whose name merely ends in MplCanvas from matching.
        if (name == "MplCanvas" || name.endsWith("::MplCanvas")) return true;
    }
    return false;
}

// The answer holds for this one widget: children of a canvas or status bar are tested on their own
// and can still get the palette in repaintWidgets.
bool keepsOwnPalette(const QWidget* widget) {
    return isPlotCanvas(widget) || qobject_cast<const QStatusBar*>(widget);
}

// The windows to repaint, each once, in order: the main window, floating
// windows, About, Changes, then the dialogs of the main window.
QList<QWidget*> collectWindows(PaletteWindow& host) {
    QList<QWidget*> windows;
    // Drops null, so the About and Changes windows may be absent, and drops duplicates, so a
    // dialog that is also a floating window keeps its first place.
    auto add = [&windows](QWidget* w) {
        if (w && !windows.contains(w)) windows << w;
    };
    QWidget* main = host.mainWindow();
    add(main);
    for (QWidget* w : host.FloatingWindows())
        add(w);
    add(host.aboutDialog());
    add(host.logChanges());
    if (main)
        for (QDialog* dialog : main->findChildren<QDialog*>())
            add(dialog);
    return windows;
}

} // namespace

// Works in stages over the whole tree: palettes and recorded style sheets, then labels, then line
// edits. The window must not be null, and it takes the palette without the keepsOwnPalette test,
// which applies to its descendants only.
void repaintWidgets(QWidget* window, const QPalette& palette) {
    window->setPalette(palette);
    const QList<QWidget*> descendants = window->findChildren<QWidget*>();
    for (QWidget* w : descendants) {
        if (!keepsOwnPalette(w)) w->setPalette(palette);
        // Also done for widgets that keep their own palette. The recorded sheet replaces the
        // current one, so the setup calls below start from the initial look.
        if (MemberLook::recorded(w)) w->setStyleSheet(MemberLook::initialStyle(w));
    }
    // Status labels take the line edits' background of the new palette
    // before the line edits snapshot them again.
    for (ClickableEditLabel* label : window->findChildren<ClickableEditLabel*>())
        label->setup();
    for (MyQLineEdit* lineEdit : window->findChildren<MyQLineEdit*>()) {
        // The flags are cleared before the call so that setup() sets the field up again instead of
        // relying on what was done under the old palette.
        lineEdit->initFlag = false;
        lineEdit->styleFlag = false;
        lineEdit->setup();
    }
    // A second loop, so that setup2() starts only when each line edit has been through setup().
    // Merging the loops would run it while later fields still carry their old state.
    for (MyQLineEdit* lineEdit : window->findChildren<MyQLineEdit*>()) {
        lineEdit->initFlag2 = false;
        lineEdit->setup2();
    }
}

QPalette lightPalette() {
    return paletteFromTable(false);
}

QPalette darkPalette() {
    return paletteFromTable(true);
}

// Asks the style and not the application, so a palette set earlier through
// QApplication::setPalette does not come back as the system one.
QPalette captureSystemPalette() {
    return QApplication::style()->standardPalette();
}

// The order must match paletteNames, since one index serves both: 1 is Dark in each.
QList<QPalette> guiPalettes(const QPalette& systemPalette) {
    return {lightPalette(), darkPalette(), systemPalette};
}

void setAppGuiPalette(PaletteWindow& window, const QPalette& palette) {
    QApplication::setPalette(palette);
    // A failure is not rolled back: the application palette and the windows already done keep the
    // new colours, while the remaining windows and the toolbar are not reached.
    try {
        if (QWidget* main = window.mainWindow()) {
            // focusWidget() also returns the child that would take the focus if the window became
            // active, so a field can turn up here without having the keyboard focus.
            if (QWidget* focused = main->focusWidget()) {
                focused->clearFocus();
                // An inactive window gets no focus-out event: the field
                // still has to drop its editing look before it is recorded
                // again below.
                if (auto* field = dynamic_cast<MyEditField*>(focused)) field->focusOutFun();
            }
        }
        for (QWidget* w : collectWindows(window))
            repaintWidgets(w, palette);
        window.addPlotToolBar();
    } catch (...) {
        pri.Error.red(QStringLiteral("***** Error while setting the application palette! *****"));
    }
}

// Base tab helpers: the common widget set-up, fonts with shrink-to-fit, and
// the spin boxes of the image window.

#include "gui/gFluxa_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxaServices.h"
#include "gui/gFluxa_Tab_p.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolButton>

namespace {

// The keyboard shortcut of a widget, when it has one.
QKeySequence shortcutOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->shortcut();
    return {};
}

void setupOne(QWidget* w) {
    const QString tip = w->toolTip();
    // A widget without a tool tip keeps its status tip as well.
    if (!tip.isEmpty()) {
        QString plain = toPlainText(tip);
        const QString key = shortcutOf(w).toString(QKeySequence::NativeText);
        const QString mark = QStringLiteral("(") + key + QStringLiteral(")");
        // A tip "Save" with the shortcut Ctrl+S becomes "Save (Ctrl+S)". The test for the mark
        // keeps a second set-up from adding it again. A tool tip with formatting is replaced by
        // plain text only when the mark is added; the status tip is plain in both cases.
        if (!key.isEmpty() && !plain.contains(mark)) {
            plain += QLatin1Char(' ') + mark;
            w->setToolTip(plain);
        }
        w->setStatusTip(plain);
    }
    // Only the default arrow is replaced, so a button that was given a cursor of its own keeps it.
    if ((qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) && w->cursor().shape() == Qt::ArrowCursor)
        w->setCursor(Qt::PointingHandCursor);
}

// has tells an empty text from a widget kind that has no single text to measure; adjustFont leaves
// the latter alone.
QString oneLineText(const QWidget* w, bool& has) {
    has = true;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return Qt::mightBeRichText(l->text()) ? toPlainText(l->text()) : l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    has = false;
    return {};
}

// Lowers the pixel size of `font` until `fits` holds, down to the lower
// font bound; a font without pixel size counts as below it.
template <class Fits> void shrinkUntil(QFont& font, Fits fits) {
    const int lowest = fontPixelSize_lim[0];
    for (;;) {
        // The bound is tested before the fit, which guarantees an end: at the lowest size the loop
        // stops even if the text is still too large. Qt reports -1 for a font set in points, so
        // such a font goes straight to the bound.
        if (font.pixelSize() <= lowest) {
            font.setPixelSize(lowest);
            return;
        }
        if (fits(QFontMetrics(font))) return;
        font.setPixelSize(font.pixelSize() - 1);
    }
}

} // namespace

// ================================================================ set-up

void setupWid(QWidget* widget, bool FlagFontSize) {
    if (FlagFontSize) setFontPixelSize(widget, fontPixelSize);
    QList<QWidget*> targets;
    // A tab that has bound widgets gets only these and its collapsible boxes set up, and a widget
    // bound more than once is taken once. For other widgets all descendants are set up.
    if (auto* tab = dynamic_cast<gFluxa_Tab*>(widget); tab && !tab->boundWidgets().isEmpty()) {
        for (const gFluxa_Tab::BoundWidget& b : tab->boundWidgets())
            if (!targets.contains(b.widget)) targets << b.widget;
        for (CollapsibleBox* box : widget->findChildren<CollapsibleBox*>())
            if (!targets.contains(box)) targets << box;
    } else {
        targets = widget->findChildren<QWidget*>();
    }
    for (QWidget* w : targets)
        setupOne(w);
    kitSetupWidgets(targets);
}

// ================================================================ fonts

void setFontPixelSize(QWidget* widget, int size) {
    QFont font = widget->font();
    font.setFamily(fontName);
    font.setPixelSize(size);
    widget->setFont(font);

    ExplorerServices* explorer = dynamic_cast<ExplorerServices*>(widget);
    // The title fonts belong to the explorer, which is either the widget itself or reached through
    // the main window. Without one, the project and process titles are treated as ordinary labels.
    if (!explorer)
        if (auto* main = dynamic_cast<MainWindowServices*>(widget)) explorer = main->explorer();
    TreeTitleFonts* projectFonts = explorer ? explorer->projectTreeFonts() : nullptr;
    TreeTitleFonts* processFonts = explorer ? explorer->processTreeFonts() : nullptr;

    for (QWidget* child : widget->findChildren<QWidget*>()) {
        const QString name = child->objectName();
        auto* label = qobject_cast<QLabel*>(child);
        if (label && projectFonts && name == QLatin1String("title_project")) {
            projectFonts->titleFont(label, size);
        } else if (label && projectFonts && name == QLatin1String("subtitle_project")) {
            projectFonts->subTitleFont(label, size);
        } else if (label && processFonts && name == QLatin1String("title_process")) {
            processFonts->titleFont(label, size);
        } else if (label && processFonts && name == QLatin1String("subtitle_process")) {
            processFonts->subTitleFont(label, size);
        } else if (auto* step = dynamic_cast<StepTitleFonts*>(child->parentWidget());
                   label && step && name == QLatin1String("title_step")) {
            step->stepTitleFont(label, size);
        } else if (label) {
            // For size 14 an ordinary label gets 13, a button 15 and other widgets 14.
            setFontSizeText(label, {size - 1});
        } else {
            QFont f = child->font();
            f.setFamily(fontName);
            const bool isButton = qobject_cast<QPushButton*>(child) || qobject_cast<QToolButton*>(child);
            f.setPixelSize(isButton ? size + 1 : size);
            child->setFont(f);
            adjustFont(child);
        }
    }
    // Comes after the loop above, which would otherwise overwrite the larger size of these labels
    // where they are descendants of widget.
    for (RichTextPushButton* b : widget->findChildren<RichTextPushButton*>())
        if (b->lbl) {
            QFont f = b->lbl->font();
            f.setFamily(fontName);
            f.setPixelSize(size + 3);
            b->lbl->setFont(f);
        }
}

void setFontSizeText(QLabel* label, const QList<int>& sizes) {
    if (sizes.isEmpty()) return;
    static const QRegularExpression points(QStringLiteral("font-size:\\d+pt"));
    static const QRegularExpression pixels(QStringLiteral("font-size:\\d+px"));
    const auto sizeText = [](int s) { return QStringLiteral("font-size:%1px").arg(s); };
    QString text = label->text();
    // Sizes in points are first turned into pixels, so the pass below finds and counts them
    // together with the others.
    text.replace(points, sizeText(sizes.first()));
    // The j-th mention (from 1) takes sizes[j] while j is an index, later
    // ones sizes[0].
    QString out;
    qsizetype from = 0;
    int j = 0;
    for (auto it = pixels.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        ++j;
        // With sizes {13, 11} the first mention gets 11 and the second 13; with a single size all
        // mentions get that one. The result is built in out, so the positions of the matches in
        // text stay valid.
        out += text.mid(from, m.capturedStart() - from) + sizeText(j < sizes.size() ? sizes.at(j) : sizes.first());
        from = m.capturedEnd();
    }
    out += text.mid(from);
    label->setText(out);
    QFont f = label->font();
    // The label's own font covers text that carries no size of its own.
    f.setPixelSize(sizes.first());
    label->setFont(f);
    adjustFont(label);
}

void adjustFont(QWidget* widget) {
    bool hasText = false;
    const QString text = oneLineText(widget, hasText);
    // A widget with an empty geometry has no room to measure against, so its font is left as it
    // is.
    if (!hasText || widget->geometry().isEmpty()) return;

    QFont font = widget->font();
    QRect S = widget->geometry();
    QRect maxRect(S.topLeft(), widget->maximumSize());
    QRect minRect(S.topLeft(), widget->minimumSize());
    QWidget* parent = widget->parentWidget();
    const bool cut = widget->isVisible() && parent;
    // Only the part inside the parent can be seen, so the available room is cut to it. Geometry
    // and parent rectangle share the parent's coordinates.
    if (cut) {
        const QRect p = parent->rect();
        S = S.intersected(p);
        maxRect = maxRect.intersected(QRect(p.topLeft(), parent->maximumSize()));
        minRect = minRect.intersected(QRect(p.topLeft(), parent->minimumSize()));
    }
    const QFontMetrics measured(font);
    // Text that already fits ends the work here; the font is never enlarged to fill the room.
    if (measured.height() <= S.height() && measured.horizontalAdvance(text) <= S.width()) return;

    // Height comes first because the lower font also makes the text narrower, so less widening is
    // needed in the next step.
    shrinkUntil(font, [&](const QFontMetrics& fm) { return fm.height() <= S.height(); });

    // The text width held between the minimum and maximum width: text of 120 with limits 40 and
    // 100 wants 100, text of 20 wants 40.
    const int wanted = std::max(std::min(QFontMetrics(font).horizontalAdvance(text), maxRect.width()), minRect.width());
    if (S.width() < wanted) {
        widget->setGeometry(QRect(S.topLeft(), QSize(wanted, S.height())));
        // Read back because Qt may adjust the requested size to the widget's limits. It is cut to
        // the parent again, and the last shrinking works with the width really gained.
        S = widget->geometry();
        if (cut) S = S.intersected(parent->rect());
    }
    shrinkUntil(font, [&](const QFontMetrics& fm) { return fm.horizontalAdvance(text) <= S.width(); });
    widget->setFont(font);
}

// ================================================================ image window

void gFluxa_Tab::setMinMaxSpinxywh() {
    const ::TABpar& r = *TABpar_;
    if (!r.has(QStringLiteral("W")) || !r.has(QStringLiteral("H"))) return;
    const int W = r[QStringLiteral("W")].toInt();
    const int H = r[QStringLiteral("H")].toInt();
    const struct {
        const char* name;
        // Positions count from 0 and sizes from 1: an image of 640x480 allows x from 0 to 639 and
        // w from 1 to 640.
        int low, high;
    } ranges[] = {{"spin_x", 0, W - 1}, {"spin_y", 0, H - 1}, {"spin_w", 1, W}, {"spin_h", 1, H}};
    for (const auto& range : ranges) {
        auto* spin = qobject_cast<QSpinBox*>(formWidget(QString::fromLatin1(range.name)));
        if (!spin) continue;
        spin->setRange(range.low, range.high);
        // Built from the stored base tip each time, so the image size does not pile up when the
        // image changes.
        const QString tip = spinTips_.value(QString::fromLatin1(range.name)) +
                            QStringLiteral(". Image size: %1x%2").arg(W).arg(H);
        spin->setToolTip(tip);
        spin->setStatusTip(tip);
    }
    check_resize();
}

void gFluxa_Tab::check_resize() {
    QWidget* button = formWidget(QStringLiteral("button_resize"));
    const ::TABpar& r = *TABpar_;
    if (!button || !r.has(QStringLiteral("W"))) return;
    // Only the sizes are compared. A window of full size has no room to be shifted, so x and y
    // need no test.
    button->setVisible(r[QStringLiteral("w")] != r[QStringLiteral("W")] ||
                       r[QStringLiteral("h")] != r[QStringLiteral("H")]);
}

void gFluxa_Tab::button_resize_action() {
    ::TABpar& r = *TABpar_;
    r[QStringLiteral("x")] = 0;
    r[QStringLiteral("y")] = 0;
    r[QStringLiteral("w")] = r[QStringLiteral("W")];
    r[QStringLiteral("h")] = r[QStringLiteral("H")];
    // spinChanging may have lowered the maximum: x = 100 in a width of 640 leaves 540. Without
    // raising it again the spin box could not take the full width.
    if (auto* w = qobject_cast<QSpinBox*>(formWidget(QStringLiteral("spin_w")))) w->setMaximum(r[QStringLiteral("W")].toInt());
    if (auto* h = qobject_cast<QSpinBox*>(formWidget(QStringLiteral("spin_h")))) h->setMaximum(r[QStringLiteral("H")].toInt());
}

// Keeps the window inside the image while a position changes, by limiting the matching size box.
// The record itself is only read. With W = 640 and w = 600, moving x to 100 shows a width of 540,
// and moving it back to 0 shows 600 again.
void gFluxa_Tab::spinChanging(const char* position, const char* size, const char* limit, const char* sizeField) {
    tabDetail::guardedHandler(this, position, [&] {
        auto* pos = qobject_cast<QSpinBox*>(formWidget(QString::fromLatin1(position)));
        auto* extent = qobject_cast<QSpinBox*>(formWidget(QString::fromLatin1(size)));
        const ::TABpar& r = *TABpar_;
        if (!pos || !extent || !r.has(QString::fromLatin1(limit)) || !r.has(QString::fromLatin1(sizeField))) return;
        const int largest = r[QString::fromLatin1(limit)].toInt() - pos->value();
        // The maximum goes first, since a spin box clamps a new value to the maximum it has at
        // that moment; growing back from 540 to 600 would otherwise stop at 540.
        extent->setMaximum(largest);
        extent->setValue(std::min(r[QString::fromLatin1(sizeField)].toInt(), largest));
    });
}

void gFluxa_Tab::spin_x_changing() { spinChanging("spin_x", "spin_w", "W", "w"); }
void gFluxa_Tab::spin_y_changing() { spinChanging("spin_y", "spin_h", "H", "h"); }

// Writes the width that spinChanging may have reduced into the record. From then on that smaller
// width is the one later changes of x start from.
void gFluxa_Tab::spin_x_action() {
    if (auto* w = qobject_cast<QSpinBox*>(formWidget(QStringLiteral("spin_w"))); w && TABpar_->has(QStringLiteral("w")))
        (*TABpar_)[QStringLiteral("w")] = w->value();
}

void gFluxa_Tab::spin_y_action() {
    if (auto* h = qobject_cast<QSpinBox*>(formWidget(QStringLiteral("spin_h"))); h && TABpar_->has(QStringLiteral("h")))
        (*TABpar_)[QStringLiteral("h")] = h->value();
}

#pragma once
// The README as a user reads it: its sections, the numbered steps of a
// walk, the texts it quotes, the menus, tabs and files it names. Tests hold
// these to what the window shows and what the program writes.
// Needs FLUXA_SOURCE_DIR.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace readme {

inline QString text() {
    QFile f(QStringLiteral(FLUXA_SOURCE_DIR "/README.md"));
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

// The text under "## heading", up to the next heading of that level.
inline QString section(const QString& heading) {
    const QString all = text();
    const QString head = QStringLiteral("\n## ") + heading + QLatin1Char('\n');
    const qsizetype start = all.indexOf(head);
    if (start < 0) return {};
    const qsizetype end = all.indexOf(QStringLiteral("\n## "), start + head.size());
    return all.mid(start + head.size(), end < 0 ? -1 : end - start - head.size());
}

// Item n of the numbered list in `text`, its lines joined.
inline QString numberedItem(const QString& text, int n) {
    const QRegularExpression item(
        QStringLiteral("(?:^|\\n)%1\\. ([\\s\\S]*?)(?=\\n%2\\. |\\n\\n|$)").arg(n).arg(n + 1));
    return item.match(text).captured(1).simplified();
}

// The texts in double quotes.
inline QStringList quoted(const QString& text) {
    QStringList out;
    for (const auto& m : QRegularExpression(QStringLiteral("\"([^\"]+)\"")).globalMatch(text)) out << m.captured(1);
    return out;
}

// The menu paths, as in File > "Save workspace as...": (menu, entry).
inline QList<QPair<QString, QString>> menuPaths() {
    QList<QPair<QString, QString>> out;
    for (const auto& m : QRegularExpression(QStringLiteral("(\\S+) > \"([^\"]+)\"")).globalMatch(text().simplified()))
        out.append({m.captured(1), m.captured(2)});
    return out;
}

// The tabs named by their title, as in "the Input tab" or "Log and Vis tabs"
// (not "The tab" at the start of a sentence).
inline QStringList tabTitles() {
    const QStringList articles{QStringLiteral("The"), QStringLiteral("A"), QStringLiteral("Each"),
                               QStringLiteral("Its")};
    QStringList out;
    for (const auto& m :
         QRegularExpression(QStringLiteral("\\b([A-Z][A-Za-z-]*) tabs?\\b")).globalMatch(text().simplified()))
        if (!articles.contains(m.captured(1)) && !out.contains(m.captured(1))) out << m.captured(1);
    return out;
}

// The written files of `names` that "Where files go" does not name: a file
// is named by a name in backticks that matches it, every run of digits
// standing for any number.
inline QStringList filesNotNamed(const QStringList& names) {
    const QRegularExpression digits(QStringLiteral("\\d+"));
    auto pattern = [&](QString name) { return name.replace(digits, QStringLiteral("#")); };
    QStringList named;
    for (const auto& m :
         QRegularExpression(QStringLiteral("`([^`]+)`")).globalMatch(section(QStringLiteral("Where files go"))))
        named << pattern(m.captured(1));
    QStringList out;
    for (const QString& name : names)
        if (!named.contains(pattern(name))) out << name;
    return out;
}

// What a user reads in `root`: the text of every visible label, button,
// field, spin and combo box, and every visible widget's tooltip; and each
// horizontal row of such widgets read left to right.
struct Shown {
    QStringList texts, rows;
};

inline Shown shownIn(QWidget* root) {
    auto textOf = [](QWidget* w) -> QString {
        if (!w->isVisible()) return {};
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        return {};
    };
    Shown out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (const QString t = textOf(w); !t.isEmpty()) out.texts << t;
        if (w->isVisible() && !w->toolTip().isEmpty()) out.texts << w->toolTip();
    }
    for (QBoxLayout* row : root->findChildren<QBoxLayout*>()) {
        if (row->direction() != QBoxLayout::LeftToRight) continue;
        QStringList parts;
        for (int k = 0; k < row->count(); ++k)
            if (QWidget* w = row->itemAt(k)->widget(); w && !textOf(w).isEmpty()) parts << textOf(w);
        out.rows << parts.join(QLatin1Char(' '));
    }
    return out;
}

// The quoted texts of `paragraph` that `root` does not show, whole or as
// words in a row.
inline QStringList quotedNotShown(const QString& paragraph, QWidget* root) {
    const Shown shown = shownIn(root);
    QStringList out;
    for (const QString& q : quoted(paragraph)) {
        const QString words = QLatin1Char(' ') + q + QLatin1Char(' ');
        const bool inRow = std::any_of(shown.rows.begin(), shown.rows.end(), [&](const QString& row) {
            return (QLatin1Char(' ') + row + QLatin1Char(' ')).contains(words);
        });
        if (!shown.texts.contains(q) && !inRow) out << q;
    }
    return out;
}

} // namespace readme

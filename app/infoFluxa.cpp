/*
 * Builds an About window from a designer form and keeps its header label's text as a template. The
 * constructor fills the template's placeholders once, and setFontSizeText then puts the text into
 * the label with sizes derived from fontPixelSize, so the template has to be complete before that
 * call. The packages tab gets an HTML table made from a plain text list, or a short notice when
 * the list cannot be read.
 */
#include "app/infoFluxa.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "app/NewsText.h"

#include "ui_About.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabWidget>

namespace {
// Both parts are escaped, so a quote or ampersand in an address cannot end the attribute or start
// a tag.
QString linkHtml(const QString& href, const QString& text) {
    return QStringLiteral("<a href=\"%1\"><span style=\"font-size:11pt; text-decoration: underline; "
                          "color:#0000ff;\">%2</span></a>")
        .arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}

// Every size written "font-size:Npt|px" (no blank after the colon) takes
// `rest` px; the first one takes `first` px.
QString rewriteSizes(const QString& text, int first, int rest) {
    static const QRegularExpression size(QStringLiteral("font-size:\\d+(pt|px)"));
    QString out;
    qsizetype pos = 0;
    bool firstDone = false;
    // Text between matches is copied unchanged. With first 28 and rest 20, sizes 18pt, 11pt, 11pt
    // become 28px, 20px, 20px.
    for (auto it = size.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        out += QStringLiteral("font-size:%1px").arg(firstDone ? rest : first);
        firstDone = true;
        pos = m.capturedEnd();
    }
    return out + text.mid(pos);
}

} // namespace

QString packagesListFile() {
    // No separator is added here, so the folder string has to end with one.
    return foldFluxa() + QStringLiteral("rqrdpckgs.txt");
}

QString infoFluxa::versionText(const QString& version, const QString& subversion) {
    bool ok = false;
    const int sub = subversion.trimmed().toInt(&ok);
    // Version "1.4" with subversion "3" gives "1.4(.3)"; with "0", an empty string or a non-number
    // it stays "1.4".
    return (ok && sub != 0) ? QStringLiteral("%1(.%2)").arg(version).arg(sub) : version;
}

QString infoFluxa::distPackages(const QString& path) {
    QString t = QStringLiteral("<p align=\"justify\" style=\"font-size: 12pt; font-weight: normal;\">"
                               "These are the packages included in the current executable of Fluxa.</p><p></p>");
    QString text, error;
    if (!readUtf8File(path, &text, &error)) {
        pri.Error.red(QStringLiteral("Packages list %1 cannot be read: %2").arg(path, error));
        return t + QStringLiteral("<p style=\"font-size: 12pt;\">list unavailable</p>");
    }
    const QString cell = QStringLiteral("<td style=\"padding: 10px; font-size: 11pt;\">%1</td>");
    t += QStringLiteral("<table border=\"1\" width=\"100%\" cellpadding=\"10\"><tr>"
                        "<th style=\"padding: 10px; font-size: 11pt; font-weight: bold;\">Package</th>"
                        "<th style=\"padding: 10px; font-size: 11pt; font-weight: bold;\">Version</th></tr>");
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QStringList f = line.split(blanks, Qt::SkipEmptyParts);
        // The first and third fields are shown, so a line "a b c" gives the row a, c, while blank
        // lines and lines of two fields are dropped. Leading blanks are already gone, so an
        // indented # also marks a skipped line.
        if (f.size() < 3 || f[0].startsWith(QLatin1Char('#'))) continue;
        t += QStringLiteral("<tr>") + cell.arg(f[0].toHtmlEscaped()) + cell.arg(f[2].toHtmlEscaped()) +
             QStringLiteral("</tr>");
    }
    return t + QStringLiteral("</table>");
}

// The widget g is only remembered, not made the Qt parent, so destroying it does not destroy this
// window.
infoFluxa::infoFluxa(QWidget* g, int px, const QString& packagesFile)
    : QMainWindow(nullptr), ui(std::make_unique<Ui_InfoFluxa>()), fontPixelSize(px), gui(g) {
    ui->setupUi(this);
    setWindowIcon(QIcon(icons_path() + QStringLiteral("icon_Fluxa.png")));
    tabWidget = ui->tabWidget;
    info = ui->info;
    info_org = ui->info_org;
    list_ref = ui->list_ref;
    req = ui->req;
    authorTexts.append(ui->authors_text);
    ui->logo->setPixmap(QPixmap(icons_path() + QStringLiteral("logo_Fluxa_completo.png")));
    ui->logo_org->setPixmap(
        QPixmap(icons_path() + QStringLiteral("flaticon_Fluxa.png")).scaledToHeight(64, Qt::SmoothTransformation));

    const QString contact = contactAddress();
    const QString site = fluxaSetting(QStringLiteral("WEBurl"), QStringLiteral("https://example.org/fluxa")).toString();
    infoTemplate_ = info->text();
    // The replacements run in sequence, so each also searches the text inserted by those before
    // it.
    infoTemplate_.replace(QStringLiteral("#.#.#"), versionText(currentVersion(), QStringLiteral("0")))
        .replace(QStringLiteral("yyyy"), QString::number(packageYear()))
        .replace(QStringLiteral("dddd/dd/dd"),
                 fluxaSetting(QStringLiteral("releaseDate"), QStringLiteral("2025.09.06")).toString())
        .replace(QStringLiteral("mmmm"), linkHtml(QStringLiteral("mailto:") + contact, contact))
        .replace(QStringLiteral("wwww"), linkHtml(site, site));

    tabWidget->setTabText(tabWidget->indexOf(ui->requirements), QStringLiteral("Packages"));
    req->setText(distPackages(packagesFile.isEmpty() ? packagesListFile() : packagesFile));
    tabWidget->setCurrentIndex(0);

    setFontSizeText();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    for (QLabel* l : findChildren<QLabel*>())
        if (l->openExternalLinks()) openLinksThroughDesktop(l);
    // A key press only acts in the widget that has the focus.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Defined here because the header only forward declares Ui_InfoFluxa, and unique_ptr needs the
// complete type to delete it.
infoFluxa::~infoFluxa() = default;

bool infoFluxa::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Qt passes a key press the focused widget ignores on to its parent. The parent lacks the
        // focus, so returning true ends that climb.
        if (w && !w->hasFocus()) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void infoFluxa::setFontSizeText() {
    const int px = fontPixelSize;
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
    // This base size goes to every label first; the calls below then enlarge some, so they must
    // follow it. With 14 px, labels get 13, info_org 18, and the authors and list_ref 15.
    for (QLabel* l : findChildren<QLabel*>()) {
        QFont lf = l->font();
        lf.setPixelSize(px - 1);
        l->setFont(lf);
    }
    // Sizes written inside the rich text override the label's font, so they are rewritten in the
    // text itself: 28 px and 20 px for a size of 14.
    info->setText(rewriteSizes(infoTemplate_, 2 * px, px + 6));
    const auto sized = [](QLabel* l, int size) {
        QFont lf = l->font();
        lf.setPixelSize(size);
        l->setFont(lf);
    };
    sized(info_org, px + 4);
    for (QLabel* l : authorTexts) sized(l, px + 1);
    sized(list_ref, px + 1);
}

#include "app/infoFluxa.h"

#include "core/Fluxa_pypacks.h"
#include "app/NewsText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const char* scrollStyle =
    "QScrollBar:horizontal{height:15px;margin:3px 0px 3px 0px;background:rgba(200,200,200,50);border-radius:4px;}"
    "QScrollBar:vertical{width:15px;margin:10px 3px 10px 3px;background:rgba(200,200,200,50);border-radius:4px;}"
    "QScrollBar::handle{background:rgba(180,180,180,180);border-radius:4px;min-height:30px;min-width:30px;}"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0px;height:0px;}";

QLabel* richLabel(QWidget* parent, const QString& name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setOpenExternalLinks(true);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return l;
}

QScrollArea* scrolled(QWidget* page, const QString& name, QLabel* content) {
    auto* area = new QScrollArea(page);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QString::fromLatin1(scrollStyle));
    content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    content->setMargin(5);
    area->setWidget(content);
    return area;
}

QWidget* page(QTabWidget* tabs, const QString& name, const QString& title) {
    auto* w = new QWidget(tabs);
    w->setObjectName(name);
    w->setStyleSheet(QStringLiteral("#%1{background: rgba(255, 255, 255, 0);}").arg(name));
    tabs->addTab(w, title);
    return w;
}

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
    for (auto it = size.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        out += QStringLiteral("font-size:%1px").arg(firstDone ? rest : first);
        firstDone = true;
        pos = m.capturedEnd();
    }
    return out + text.mid(pos);
}

const char* authorsText =
    "<p style=\"font-size:14pt;\"><b>The Fluxa team</b></p>"
    "<p>Fluxa is developed by experimental fluid dynamicists for experimental fluid dynamicists: "
    "image processing, cross-correlation engines, calibration and the interface were written and are "
    "maintained by the team.</p><p>Questions, bug reports and contributions are welcome at the contact "
    "address of the first tab.</p>";

const char* referencesText =
    "<p><b>Particle image velocimetry</b></p><ul>"
    "<li>Raffel M., Willert C. E., Scarano F., K&auml;hler C. J., Wereley S. T., Kompenhans J., "
    "<i>Particle Image Velocimetry: A Practical Guide</i>, 3rd ed., Springer, 2018.</li>"
    "<li>Westerweel J., Scarano F., Universal outlier detection for PIV data, "
    "<i>Experiments in Fluids</i> 39, 1096&ndash;1100, 2005.</li>"
    "<li>Scarano F., Iterative image deformation methods in PIV, "
    "<i>Measurement Science and Technology</i> 13, R1&ndash;R19, 2002.</li></ul>"
    "<p><b>Calibration</b></p><ul>"
    "<li>Tsai R. Y., A versatile camera calibration technique for high-accuracy 3D machine vision metrology, "
    "<i>IEEE Journal on Robotics and Automation</i> 3, 323&ndash;344, 1987.</li>"
    "<li>Wieneke B., Stereo-PIV using self-calibration on particle images, "
    "<i>Experiments in Fluids</i> 39, 267&ndash;280, 2005.</li></ul>";
} // namespace

QString packagesListFile() {
    return foldFluxa() + QStringLiteral("rqrdpckgs.txt");
}

QString infoFluxa::versionText(const QString& version, const QString& subversion) {
    bool ok = false;
    const int sub = subversion.trimmed().toInt(&ok);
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
        if (f.size() < 3 || f[0].startsWith(QLatin1Char('#'))) continue;
        t += QStringLiteral("<tr>") + cell.arg(f[0].toHtmlEscaped()) + cell.arg(f[2].toHtmlEscaped()) +
             QStringLiteral("</tr>");
    }
    return t + QStringLiteral("</table>");
}

infoFluxa::infoFluxa(QWidget* g, int px, const QString& packagesFile) : QMainWindow(nullptr), fontPixelSize(px), gui(g) {
    setObjectName(QStringLiteral("InfoFluxa"));
    setWindowTitle(QStringLiteral("About Fluxa"));
    setWindowIcon(QIcon(icons_path() + QStringLiteral("icon_Fluxa.png")));
    resize(700, 650);
    setMinimumSize(550, 600);
    auto* central = new QWidget(this);
    auto* lay = new QHBoxLayout(central);
    tabWidget = new QTabWidget(central);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setDocumentMode(true);
    tabWidget->setTabBarAutoHide(true);
    lay->addWidget(tabWidget);
    setCentralWidget(central);

    // About
    QWidget* about = page(tabWidget, QStringLiteral("about"), QStringLiteral("About Fluxa"));
    auto* grid = new QGridLayout(about);
    grid->setSpacing(10);
    grid->setContentsMargins(9, 15, 9, 9);
    auto* logo = new QLabel(about);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(250, 250);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(icons_path() + QStringLiteral("logo_Fluxa_completo.png")));
    grid->addWidget(logo, 0, 0);
    infoTemplate_ = QStringLiteral(
        "<p><span style=\"font-size:18pt; font-weight:600;\">Fluxa - version: #.#.#</span></p>"
        "<p><span style=\"font-size:16pt;\">Particle image velocimetry for the lab</span></p>"
        "<p><span style=\"font-size:16pt;\">Fluxa-Tesvi, release of yyyy</span></p>"
        "<p>date: dddd/dd/dd</p><p>email: mmmm</p><p>website: wwww</p><p></p>");
    const QString contact = contactAddress();
    const QString site = fluxaSetting(QStringLiteral("WEBurl"), QStringLiteral("https://example.org/fluxa")).toString();
    QString header = infoTemplate_;
    header.replace(QStringLiteral("#.#.#"), versionText(currentVersion(), QStringLiteral("0")))
        .replace(QStringLiteral("yyyy"), QString::number(packageYear()))
        .replace(QStringLiteral("dddd/dd/dd"), fluxaSetting(QStringLiteral("releaseDate"), QStringLiteral("2025.09.06")).toString())
        .replace(QStringLiteral("mmmm"), linkHtml(QStringLiteral("mailto:") + contact, contact))
        .replace(QStringLiteral("wwww"), linkHtml(site, site));
    infoTemplate_ = header;
    info = richLabel(about, QStringLiteral("info"), header);
    info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(info, 0, 1);
    auto* pic = new QLabel(about);
    pic->setMaximumHeight(90);
    pic->setAlignment(Qt::AlignCenter);
    pic->setPixmap(QPixmap(icons_path() + QStringLiteral("flaticon_Fluxa.png")).scaledToHeight(64, Qt::SmoothTransformation));
    grid->addWidget(pic, 1, 0);
    info_org = richLabel(about, QStringLiteral("info_org"),
                         QStringLiteral("Fluxa is free to use for research and teaching. Please cite it when it helps "
                                        "your measurements."));
    grid->addWidget(info_org, 1, 1);
    grid->setRowStretch(2, 1);

    // Authors
    QWidget* authors = page(tabWidget, QStringLiteral("authors"), QStringLiteral("Authors"));
    auto* ag = new QGridLayout(authors);
    ag->setSpacing(20);
    ag->setContentsMargins(9, 15, 9, 9);
    QLabel* at = richLabel(authors, QStringLiteral("authors_text"), QString::fromLatin1(authorsText));
    authorTexts.append(at);
    ag->addWidget(scrolled(authors, QStringLiteral("scrollArea_authors"), at), 0, 0);

    // References
    QWidget* references = page(tabWidget, QStringLiteral("references"), QStringLiteral("References"));
    auto* rl = new QVBoxLayout(references);
    rl->setContentsMargins(9, 15, 9, 9);
    list_ref = richLabel(references, QStringLiteral("list_ref"), QString::fromLatin1(referencesText));
    rl->addWidget(scrolled(references, QStringLiteral("scrollArea_list_ref"), list_ref));

    // Packages
    QWidget* requirements = page(tabWidget, QStringLiteral("requirements"), QStringLiteral("Requirements"));
    auto* ql = new QVBoxLayout(requirements);
    req = richLabel(requirements, QStringLiteral("req"));
    ql->addWidget(scrolled(requirements, QStringLiteral("scrollArea_req"), req));
    tabWidget->setTabText(3, QStringLiteral("Packages"));
    req->setText(distPackages(packagesFile.isEmpty() ? packagesListFile() : packagesFile));
    tabWidget->setCurrentIndex(0);

    setFontSizeText();
    // A key press only acts in the widget that has the focus.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool infoFluxa::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && !w->hasFocus()) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void infoFluxa::setFontSizeText() {
    const int px = fontPixelSize;
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
    for (QLabel* l : findChildren<QLabel*>()) {
        QFont lf = l->font();
        lf.setPixelSize(px - 1);
        l->setFont(lf);
    }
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

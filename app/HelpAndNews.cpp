/*
 * Sets up the header logo of the main window and opens the windows behind the Help menu. The
 * constructor takes the file paths, makes a click on the logo open About, sets the logo of the day
 * and connects the menu. The windows are held in QPointers and built on demand: About is kept and
 * shown again, Changes is rebuilt unless it is still visible, and What's new is rebuilt at each
 * showing. What's new and Changes lead to each other, through a button and a callback.
 */
#include "app/HelpAndNews.h"

#include "app/NewsText.h"
#include "app/ReleaseCheck.h"
#include "app/WindowPlacement.h"
#include "app/gFluxa.h"
#include "app/infoFluxa.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/log/Log_Tab.h"

#include "ui_Whatsnew.h"
#include "ui_gFluxa.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace {
// Runs `f` when the watched label is clicked.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            f_();
            // Any mouse button counts, and returning true stops the press here: the label itself
            // does not receive it.
            return true;
        }
        return false;
    }

private:
    std::function<void()> f_;
};
} // namespace

HelpAndNews::HelpAndNews(gFluxa* gui) : QObject(gui), gui_(gui) {
    // value() gives an empty string when the list is too short, so a missing path ends in the file
    // checks of whatsNew() instead of an index error.
    const QStringList news = fileWhatsNew();
    newsFile = news.value(0);
    newsRecordFile = news.value(1);
    changesFile = fileChanges();
    auto& ui = gui_->form();
    // The filter is a child of this object and captures it, so it must not outlive it; Qt drops an
    // event filter when the filter is destroyed.
    ui.logo->installEventFilter(new ClickFilter(this, [this] { about(); }));
    ui.logo->setCursor(Qt::PointingHandCursor);
    setupLogo();
    connectMenu();
}

HelpAndNews::~HelpAndNews() {
    // A window destroyed earlier reads as null here and its delete does nothing. What's new is
    // built without a parent, so no parent would free it.
    delete about_;
    delete whatsnew_;
    delete changes_;
}

void HelpAndNews::connectMenu() {
    auto& ui = gui_->form();
    ui.actionGuide->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    ui.actionAbout->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    connect(ui.actionGuide, &QAction::triggered, this,
            [this] { tabDetail::guardedAction(gui_, "Help menu", [&] { guide(); }); });
    connect(ui.actionAbout, &QAction::triggered, this,
            [this] { tabDetail::guardedAction(gui_, "Help menu", [&] { about(); }); });
    connect(ui.actionChanges, &QAction::triggered, this,
            [this] { tabDetail::guardedAction(gui_, "Help menu", [&] { showChanges(); }); });
}

// ================================================================ header and help

void HelpAndNews::setupLogo(const QDate& today) {
    auto& ui = gui_->form();
    const QString greeting = greetingOfDay(today);
    gui_->setProperty("FlagHappyLogo", !greeting.isEmpty());
    const QString picture = greeting.isEmpty() ? QStringLiteral("logo_Fluxa_rect.png") : QStringLiteral("logo_Fluxa_party_rect.png");
    ui.logo->setPixmap(QPixmap(icons_path() + picture));
    ui.lab_happy_days->setText(greeting);
    ui.lab_happy_days->setVisible(!greeting.isEmpty());
    // The form's fixed height holds the buttons' row and the spacing but not
    // the greeting as well, which was squeezed: the row grows while it shows.
    if (logoRunHeight_ == 0) logoRunHeight_ = ui.w_logo_run->maximumHeight();
    // Example: buttons 40, spacing 6 and greeting 30 need 76; with a form height of 60 the row
    // becomes 76, and 60 again on a day without a greeting. setFixedHeight() changes the maximum
    // height too, which is why the form's value is stored at the first call and not read again.
    const int withGreeting = ui.w_Buttons_Run->maximumHeight() + ui.w_logo_run->layout()->spacing() +
                             ui.lab_happy_days->maximumHeight();
    ui.w_logo_run->setFixedHeight(greeting.isEmpty() ? logoRunHeight_ : std::max(logoRunHeight_, withGreeting));
}

void HelpAndNews::guide() {
    // An empty address means there is nothing to open.
    const QString address = readmeAddressOrSayWhere(gui_, QStringLiteral("GUIDEurl"));
    if (!address.isEmpty()) openAddress(gui_, address);
}

void HelpAndNews::about() {
    try {
        if (!about_) {
            // packagesFile is read only here: a path set later has no effect while this window
            // exists.
            about_ = new infoFluxa(gui_, gui_->GFLpar().get(GFLpar::F::fontPixelSize), packagesFile);
            windowPlacement::showCentredOver(about_, gui_);
            return;
        }
        // show() does nothing on a window that is already visible, so it is hidden first to come
        // up again.
        about_->hide();
        about_->show();
    } catch (...) {
        pri.Error.red(QStringLiteral("The About window could not be built: ") + exceptionMessage());
    }
}

infoFluxa* HelpAndNews::aboutDialog() const {
    return about_;
}

// ================================================================ news

QMainWindow* HelpAndNews::whatsnewWindow() const {
    return whatsnew_;
}
QWidget* HelpAndNews::logChanges() const {
    return changes_;
}

// Shows the shipped news, or the recorded copy when no shipped file exists. With FlagRequest the
// comparison with the record is skipped.
void HelpAndNews::whatsNew(bool FlagRequest) {
    const bool shipped = QFile::exists(newsFile);
    const QString source = shipped ? newsFile : newsRecordFile;
    if (!QFile::exists(source)) {
        pri.Info.white(QStringLiteral("No information about the updates of the current version is available!\n"));
        return;
    }
    QString text, error;
    if (!readUtf8File(source, &text, &error)) {
        pri.Error.red(QStringLiteral("There was a problem while reading the file %1:\n%2.").arg(source, error));
        return;
    }
    // The shipped file is read only: what was shown is remembered per user,
    // and only the start-up leaves out what was shown already.
    if (shipped && !FlagRequest && !newsNotYetShown(text, newsRecordFile)) return;
    try {
        const int B = gui_->GFLpar().get(GFLpar::F::fontPixelSize);
        // Composed before the old window is deleted, so a failure here leaves that one in place.
        const QString message = whatsNewMessage(text, programVersion(), B, icons_path());
        delete whatsnew_;
        auto* w = new QMainWindow(nullptr);
        Ui_Whatsnew form;
        form.setupUi(w);
        // Closing only hides the window: the Changes button still uses `w` after close(), and the
        // object stays until the next showing or the destructor deletes it.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setWindowTitle(QStringLiteral("Updates of version ") + programVersion());
        form.icon_label->setPixmap(QPixmap(icons_path() + QStringLiteral("news.png")));
        QLabel* info = form.info;
        info->setText(message);
        openLinksThroughDesktop(info);
        QWidget* central = w->centralWidget();
        QPushButton* ok = form.button_Ok;
        QPushButton* more = form.button_changes;
        connect(ok, &QPushButton::clicked, w, &QWidget::close);
        connect(more, &QPushButton::clicked, this, [this, w] {
            tabDetail::guardedAction(w, "Changes button", [&] {
                w->close();
                showChanges();
            });
        });
        // Width from the title line measured at (B + 6) px.
        QFont f = gui_->font();
        f.setPixelSize(B);
        // The fonts must be set before the height is measured below, as heightForWidth() depends
        // on them.
        for (QWidget* c : central->findChildren<QWidget*>()) c->setFont(f);
        QFont tf = f;
        tf.setPixelSize(B + 6);
        const QString title = QStringLiteral("What's new in Fluxa-Tesvi ") + programVersion();
        // A title 300 px wide gives 450 + 94 = 544. The same 94 px are taken off again to get the
        // width left for the text.
        const int W = int(1.5 * QFontMetrics(tf).horizontalAdvance(title)) + 64 + 10 + 10 + 10;
        // Height: what the text needs at that width, plus the buttons and margins.
        const int infoWidth = W - (64 + 10 + 10 + 10) - form.lay_Info->contentsMargins().right();
        // A text 200 px high gives 290 plus the height the menu bar asks for. The size is fixed,
        // so text measured too low would be cut off.
        const int H = info->heightForWidth(infoWidth) + 40 + 10 + 20 + 20 + w->menuBar()->sizeHint().height();
        w->setFixedSize(W, H);
        whatsnew_ = w;
        beforeBoxShown();
        w->show();
        // Without a primary screen the window stays where the window system put it.
        if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->geometry().center() - w->rect().center());
    } catch (...) {
        pri.Error.red(QStringLiteral("There was a problem while launching the What's new dialog box:\n") +
                      exceptionMessage());
    }
    if (shipped) {
        // A requested showing is recorded as well, and so is one whose window failed to build.
        QString werr;
        if (!recordNewsShown(text, newsRecordFile, &werr))
            pri.Error.red(QStringLiteral("There was a problem while renaming the file %1:\n%2").arg(newsFile, werr));
    }
}

void HelpAndNews::showChanges() {
    // A visible window is brought up again with its present content; a closed one is replaced,
    // which reads the changes file anew.
    if (changes_ && changes_->isVisible()) {
        changes_->hide();
        changes_->show();
        return;
    }
    delete changes_;
    auto* w = new Log_Tab(gui_, true);
    // The callback passes true, so the news opens from here even when it was shown before.
    w->becomeChangesWindow(QStringLiteral(" Changes"), [this] { whatsNew(true); });
    w->resize(720, 720);
    w->setFontPixelSize(gui_->font(), gui_->GFLpar().get(GFLpar::F::fontPixelSize));
    const QString fallback = QStringLiteral("No information about Fluxa-Tesvi updates available!\n\nSorry for this, try "
                                            "to reinstall Fluxa-Tesvi or alternatively contact the authors at %1.")
                                 .arg(contactAddress());
    if (!w->showChangesFile(changesFile, fallback))
        pri.Error.red(QStringLiteral("There was a problem while reading the file %1").arg(changesFile));
    changes_ = w;
    windowPlacement::showCentredOver(w, gui_);
}

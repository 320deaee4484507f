#include "tabs/log/Log_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/log/LogPartsBar.h"
#include "ui_Log_Tab.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFile>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

using Log = LOGpar::F;

const QString kText = QStringLiteral("text");

// Text read back from the document as its toPlainText() gives it: block and
// line breaks and frame marks become line feeds, no-break spaces blanks.
QString plainOf(QString text) {
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0x2029: // paragraph separator
        case 0x2028: // line separator
        case 0xfdd0: // beginning of a frame
        case 0xfdd1: // end of a frame
            c = QLatin1Char('\n');
            break;
        case 0x00a0:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

// Whether the document may give the text back other than it was written.
bool changesInTheView(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == 0x2029 || u == 0x2028 || u == 0xfdd0 || u == 0xfdd1 || u == 0x00a0) return true;
    }
    return false;
}

} // namespace

Log_Tab::Log_Tab(QWidget* parent, bool flagInit)
    : gFluxa_Tab(parent, makeTabForm<Ui_LogTab>(), std::make_unique<::LOGpar>()) {
    replaceSignals<Log_Tab_Signals>();
    setTABname(QStringLiteral("Log"));
    setLogFont(fontPixelSize - dfontLog);
    hooks().adjustTABpar = [] {};
    hooks().setTABlayout = [this] { setLOGlayout(); };
    bindForm();
    setFlagDisplayControls(false);

    // A run appends thousands of entries: an undo history of them would
    // only take memory (the view is read-only).
    logUi().log->setUndoRedoEnabled(false);
    logTimer_.setSingleShot(true);
    connect(&logTimer_, &QTimer::timeout, this, [this] { showLogTextSlice(); });
    QTextDocument* document = logUi().log->document();
    connect(document, &QTextDocument::contentsChange, this, [this] {
        if (!writing_) shownStale_ = true;
    });
    logUi().log->installEventFilter(this);

    partsBar_ = new LogPartsBar(logUi().scrollAreaWidgetContents);
    if (auto* column = qobject_cast<QBoxLayout*>(logUi().scrollAreaWidgetContents->layout()))
        column->insertWidget(0, partsBar_);
    connect(partsBar_, &LogPartsBar::partAsked, this,
            [this](int k, bool atEnd) { tabDetail::guardedAction(this, "log part", [&] { showLogPart(k, atEnd); }); });
    connect(partsBar_, &LogPartsBar::endAsked, this,
            [this] { tabDetail::guardedAction(this, "log part", [this] { setLogText(true); }); });
    if (flagInit) initialize();
}

Log_Tab::~Log_Tab() = default;

Ui_LogTab& Log_Tab::logUi() {
    return form<Ui_LogTab>();
}

void Log_Tab::initialize() {
    setTABpar(true, false);
}

void Log_Tab::setLOGlayout() {
    setLogText();
    setProgressProc();
}

void Log_Tab::followRunLog(const Value& ind, std::function<const QString&()> source) {
    runLogInd_ = source ? ind : Value();
    runLog_ = std::move(source);
}

const QString& Log_Tab::logText() {
    if (runLog_ && ItemAddress::sameStep(LOGpar()[QStringLiteral("ind")], runLogInd_)) return runLog_();
    return LOGpar()[kText].toText();
}

void Log_Tab::requestLogText(bool FlagMoveToBottom) {
    pendingMoveToBottom_ = pendingMoveToBottom_ || FlagMoveToBottom;
    if (logTimer_.isActive()) return;
    const qint64 since = sinceLogText_.isValid() ? sinceLogText_.elapsed() : kLogTextInterval;
    if (since >= kLogTextInterval) showLogTextSlice();
    else logTimer_.start(int(kLogTextInterval - since));
}

void Log_Tab::showLogTextSlice() {
    const bool toBottom = pendingMoveToBottom_;
    pendingMoveToBottom_ = false;
    const QString& text = logText();
    const logParts::Window window = shownWindow(text, toBottom);
    // The end moved on by a part, or to another log: written afresh as a long
    // tail is, so that no pass lays out two parts at once.
    bool holds = viewHolds(text, window); // may read the view back, from its start
    if (!holds && window.isEnd && window.to - window.from > kLogTextSlice) {
        beginWindow(text, window);
        holds = true;
    }
    const qsizetype from = viewFrom_ + shownText().size();
    // A short tail, or another text or part: setLogText, which compares once.
    if (window.to - from <= kLogTextSlice || !holds) {
        setLogText(toBottom);
        return;
    }
    // A slice of whole lines; the rest at the next pass of the event loop.
    qsizetype end = from + kLogTextSlice;
    const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), end - 1);
    if (lineEnd >= from) end = lineEnd + 1;
    else if (text.at(end - 1).isHighSurrogate()) --end;
    logWrite(text.mid(from, end - from));
    if (toBottom) moveToBottom();
    sinceLogText_.start();
    pendingMoveToBottom_ = toBottom;
    logTimer_.start(0);
}

void Log_Tab::setLogText(bool FlagMoveToBottom) {
    logTimer_.stop();
    pendingMoveToBottom_ = false;
    sinceLogText_.start();
    const QString& text = logText();
    logParts::Window window = shownWindow(text, FlagMoveToBottom);
    // Another text (another step's log): its end, as any new log is shown.
    if (!window.isEnd && !viewHolds(text, window)) window = logParts::end(text);
    showWindow(text, window);
    if (FlagMoveToBottom) moveToBottom();
}

void Log_Tab::showLogPart(int k, bool atEnd) {
    logTimer_.stop();
    pendingMoveToBottom_ = false;
    const QString& text = logText();
    const logParts::Window window = logParts::part(text, std::max(0, k));
    showWindow(text, window);
    atEnd ? moveToBottom() : moveToTop();
}

logParts::Window Log_Tab::shownWindow(const QString& text, bool toEnd) const {
    return toEnd || followsEnd_ ? logParts::end(text) : logParts::part(text, viewPart_);
}

bool Log_Tab::viewHolds(const QString& text, const logParts::Window& window) {
    const BlockText& shown = shownText();
    return window.from == viewFrom_ && shown.isPrefixOf(QStringView(text).sliced(window.from, window.to - window.from));
}

void Log_Tab::showWindow(const QString& text, const logParts::Window& window) {
    const QStringView part = QStringView(text).sliced(window.from, window.to - window.from);
    if (viewHolds(text, window)) {
        // The end is written to even when nothing is new (the cursor goes
        // to it); an earlier part the user reads is left as it is.
        const QStringView rest = part.sliced(shownText().size());
        if (window.isEnd || !rest.isEmpty()) logWrite(rest.toString());
        showPartsOf(text, window);
    } else {
        beginWindow(text, window);
        logWrite(part.toString());
    }
}

void Log_Tab::beginWindow(const QString& text, const logParts::Window& window) {
    logClear();
    viewFrom_ = window.from;
    showPartsOf(text, window);
}

void Log_Tab::showPartsOf(const QString& text, const logParts::Window& window) {
    viewPart_ = window.first;
    followsEnd_ = window.isEnd;
    partsBar_->showParts(int(window.first), int(window.parts), int(logParts::count(text)));
}

void Log_Tab::setProgressProc() {
    const int progress = LOGpar().get(Log::progress);
    QProgressBar* bar = logUi().progress_Proc;
    bar->setVisible(progress > 0);
    bar->resetFormat();
    bar->setMaximum(LOGpar().get(Log::nimg));
    bar->setValue(progress);
}

void Log_Tab::showFilesConverted(int done, int total) {
    QProgressBar* bar = logUi().progress_Proc;
    bar->setFormat(QStringLiteral("%v of %m"));
    bar->setMaximum(std::max(1, total));
    bar->setValue(done);
    bar->show();
}

void Log_Tab::setLogFont(int fPixSize) {
    QFont f = font();
    f.setFamily(QStringLiteral("Courier New"));
    f.setPixelSize(std::max(1, fPixSize));
    logUi().log->setFont(f);
}

void Log_Tab::logWrite(const QString& text) {
    QTextEdit* log = logUi().log;
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::End);
    const int from = cursor.position();
    {
        const QScopedValueRollback guard(writing_, true);
        cursor.insertText(text);
    }
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
    if (shownStale_) return; // read back whole at the next comparison
    if (!changesInTheView(text)) {
        shown_.append(text);
        return;
    }
    // What the document made of the text (a carriage return, for one, ends
    // a paragraph), read back from the written part only.
    QTextCursor written(log->document());
    written.setPosition(from);
    written.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    shown_.append(plainOf(written.selectedText()));
}

void Log_Tab::logClear() {
    {
        const QScopedValueRollback guard(writing_, true);
        logUi().log->setPlainText(QString());
    }
    shown_.clear();
    shownStale_ = false;
    viewFrom_ = 0;
}

void Log_Tab::moveToTop() {
    QScrollBar* bar = logUi().log->verticalScrollBar();
    bar->setValue(bar->minimum());
}

void Log_Tab::moveToBottom() {
    QScrollBar* bar = logUi().log->verticalScrollBar();
    bar->setValue(bar->maximum());
}

const BlockText& Log_Tab::shownText() {
    if (shownStale_) {
        // Written by another hand: taken as the start of a text.
        shown_.assign(logUi().log->toPlainText());
        shownStale_ = false;
        viewFrom_ = 0;
    }
    return shown_;
}

// ================================================================ Changes window

void Log_Tab::becomeChangesWindow(const QString& title, const std::function<void()>& whatsNew) {
    Ui_LogTab& ui = logUi();
    changesWindow_ = true;
    setWindowFlag(Qt::Window, true);
    ui.progress_Proc->hide();
    ui.button_close_tab->hide();
    ui.icon->setPixmap(QPixmap(icons_path() + QStringLiteral("news.png")));
    if (whatsNew) ui.icon->addfuncclick.insert(QStringLiteral("whatsnew"), whatsNew);
    ui.icon->setCustomCursor();
    if (parentWidget()) setWindowIcon(parentWidget()->window()->windowIcon());
    setWindowTitle(title);
    ui.name_tab->setText(title);
    ui.log->setStyleSheet(QString());
    ui.log->setLineWrapColumnOrWidth(std::max(1, ui.log->width() - 20));
}

void Log_Tab::setFontPixelSize(const QFont& mainFont, int size) {
    Ui_LogTab& ui = logUi();
    QFont view = mainFont;
    view.setFamily(fontName);
    view.setPixelSize(size + 2);
    ui.log->setFont(view);
    QFont name = ui.name_tab->font();
    name.setPixelSize(std::min(2 * size, 30));
    ui.name_tab->setFont(name);
}

bool Log_Tab::showChangesFile(const QString& file, const QString& fallback) {
    QFile f(file);
    QString text;
    bool ok = f.open(QIODevice::ReadOnly);
    if (ok) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(f.readAll());
        ok = f.error() == QFileDevice::NoError && !utf8.hasError();
    }
    logUi().log->setText(ok ? text : fallback); // read back at the next comparison
    return ok;
}

bool Log_Tab::eventFilter(QObject* watched, QEvent* event) {
    if (changesWindow_ && watched == logUi().log && event->type() == QEvent::Resize)
        logUi().log->setLineWrapColumnOrWidth(std::max(1, logUi().log->width() - 20));
    return gFluxa_Tab::eventFilter(watched, event);
}

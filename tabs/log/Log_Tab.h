#pragma once
// The Log tab: the log of the selected step, growing during a run, and the
// progress bar of the run. It edits nothing; the main window writes its
// record and calls it. The same class makes the Changes window, a free
// window that shows the application's change history.

#include "core/LOGpar.h"
#include "gui/gFluxa_Tab.h"
#include "tabs/log/BlockText.h"
#include "tabs/log/LogParts.h"

#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QTimer>

#include <functional>

class LogPartsBar;
class Ui_LogTab;

class Log_Tab_Signals : public Tab_Signals {
    Q_OBJECT
public:
    using Tab_Signals::Tab_Signals;
};

class Log_Tab : public gFluxa_Tab {
    Q_OBJECT
public:
    // With flagInit the tab shows its record at once (initialize()); the
    // main window builds it without.
    explicit Log_Tab(QWidget* parent = nullptr, bool flagInit = false);
    ~Log_Tab() override;

    Ui_LogTab& logUi();
    ::LOGpar& LOGpar() { return par<::LOGpar>(); }
    ::LOGpar& LOGpar_old() { return static_cast<::LOGpar&>(TABpar_old()); }

    // Shows the current record without propagating it.
    void initialize();
    // The layout hook: the text, then the progress bar.
    void setLOGlayout();
    // Shows the record's text: appends only what is new when the view's text
    // begins the record's, else writes the whole text again. A log longer
    // than two parts (logParts) is shown a part at a time, its end first:
    // the view lays out only that, and the parts row above it moves it to
    // the other parts. The end follows the log as it grows; an earlier part
    // stays in view until FlagMoveToBottom brings the end back.
    void setLogText(bool FlagMoveToBottom = false);
    // Part k (from 0) of a long log, its start in view, or its end with
    // `atEnd`; the end of the log from its last two parts on.
    void showLogPart(int k, bool atEnd = false);
    LogPartsBar& partsBar() { return *partsBar_; }
    // setLogText for a run's stream of updates: at most one every
    // kLogTextInterval ms; later requests wait for one timed update, which
    // shows the record's text as it is then, so the last text is always
    // shown. A long new tail is appended kLogTextSlice characters (whole
    // lines) per pass of the event loop, so that no update holds the window
    // up. Any direct setLogText cancels the waiting update.
    static constexpr int kLogTextInterval = 50;
    static constexpr qsizetype kLogTextSlice = 16384;
    void requestLogText(bool FlagMoveToBottom = true);
    bool logTextPending() const { return logTimer_.isActive(); }
    // While a run writes the log of the step on show, the tab reads it from
    // the run's record through `source` rather than from a copy in its own
    // record: a copy would share the growing text, and the run would copy
    // all of it at its next line. It serves while the tab's record is of
    // the step at `ind`; an empty source ends it.
    void followRunLog(const Value& ind, std::function<const QString&()> source);
    // The log the tab shows: the run's while it follows one, else its
    // record's text.
    const QString& logText();
    // The bar shows `progress` of `nimg`, hidden while progress is 0.
    void setProgressProc();
    // The bar counts the files a conversion has done of `total`, in the
    // record's place, until setProgressProc.
    void showFilesConverted(int done, int total);
    // The view, and nothing else, in Courier New at fPixSize pixels.
    void setLogFont(int fPixSize);
    // Appends plain text at the end; the selection is dropped and the end
    // scrolled into view.
    void logWrite(const QString& text);
    void logClear();
    void moveToTop();
    void moveToBottom();

    // ------------------------------------------------------------ Changes window
    // Turns the tab into the Changes window: no progress bar nor close
    // button, the picture "news.png" (a click runs whatsNew), the title in
    // the window and the name label, the palette's colours in the view and
    // a wrap width that follows the view's.
    void becomeChangesWindow(const QString& title, const std::function<void()>& whatsNew);
    // The Changes window's fonts: the view in mainFont's family at size + 2
    // pixels, the name label at min(2 size, 30) pixels.
    void setFontPixelSize(const QFont& mainFont, int size);
    // Shows the change history of `file` (UTF-8; rich text when it looks
    // like it); false, showing `fallback`, when the file cannot be read.
    bool showChangesFile(const QString& file, const QString& fallback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The view's plain text, as the view would give it back, kept up to date
    // by every write of the tab: a run appends thousands of entries and
    // reading the whole document back at each would be quadratic. Any other
    // change of the document marks it stale, and it is read back once.
    const BlockText& shownText();
    // The timed update of requestLogText.
    void showLogTextSlice();
    // The parts of the record's text the view shows: the end, or the part
    // the user moved to.
    logParts::Window shownWindow(const QString& text, bool toEnd) const;
    // Whether the view holds the start of `window` of `text`.
    bool viewHolds(const QString& text, const logParts::Window& window);
    // Shows `window` of `text`: appends what is new when the view already
    // holds its start, else writes it whole.
    void showWindow(const QString& text, const logParts::Window& window);
    // Empties the view to show `window` from its start; the parts row says where.
    void beginWindow(const QString& text, const logParts::Window& window);
    void showPartsOf(const QString& text, const logParts::Window& window);

    LogPartsBar* partsBar_ = nullptr;
    Value runLogInd_;
    std::function<const QString&()> runLog_;
    // The view holds the record's text from viewFrom_ on (0 unless a long
    // log is shown in parts), as shown_ mirrors it; viewPart_ is the first
    // part it shows, at the end of the log when followsEnd_.
    qsizetype viewFrom_ = 0;
    qsizetype viewPart_ = 0;
    bool followsEnd_ = true;
    BlockText shown_;
    bool shownStale_ = true;
    QTimer logTimer_;
    QElapsedTimer sinceLogText_;
    bool pendingMoveToBottom_ = false;
    bool writing_ = false;
    bool changesWindow_ = false;
};

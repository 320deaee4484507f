/*
 * Formats console lines with ANSI colour codes and writes them when their priority reaches a
 * process-wide threshold. A channel call builds a temporary PrintQZ from its colour, face and
 * current priority; that object filters and formats the text, and writeLine sends it to the
 * installed sink or to standard output under one mutex. Threshold, time origin and debug flag are
 * atomics shared by all channels, so one change acts on the whole process. The channel sets map
 * names to their own members, and printPlainLine goes round the threshold.
 */
#include "core/PrintQZ.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace {
std::atomic<PrintQZPriority> gThreshold{PrintQZPriority::medium};
std::atomic<double> gStartTime{PrintQZ::now()};
std::atomic<bool> gFlagDebug{false};

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
PrintQZ::Sink& sink() {
    static PrintQZ::Sink s;
    return s;
}
QString& basefoldStore() {
    static QString b = QStringLiteral("./");
    return b;
}

// A whole line is built first and written once under the lock, so lines of
// different threads never interleave.
void writeLine(const std::string& line) {
    // The lock is held while the sink runs and is not recursive, so a sink must not print through
    // these functions or call setSink.
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
} // namespace

PrintQZ::PrintQZ(QString color_, QString face_, PrintQZPriority flagPriority_, QString prefix_, QString suffix_)
    : color(std::move(color_)), face(std::move(face_)), flagPriority(flagPriority_), prefix(std::move(prefix_)),
      suffix(std::move(suffix_)) {}

PrintQZPriority PrintQZ::threshold() { return gThreshold.load(); }
void PrintQZ::setThreshold(PrintQZPriority p) { gThreshold.store(p); }
double PrintQZ::startTime() { return gStartTime.load(); }
void PrintQZ::setStartTime(double seconds) { gStartTime.store(seconds); }
double PrintQZ::now() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

// An empty sink brings standard output back, since writeLine tests it before each call. The lock
// makes the exchange wait for a line still being written.
void PrintQZ::setSink(Sink s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

void PrintQZ::prStyled(const QStringList& items, const Style& style) const {
    const PrintQZPriority thr = threshold();
    // Without this return a style of priority always (7) would pass the comparison below, as 7 is
    // not less than 7; this threshold therefore silences every styled line.
    if (thr == PrintQZPriority::always) return;
    if (static_cast<int>(style.pri) < static_cast<int>(thr)) return;
    QString line;
    line.reserve(64);
    line += QChar(27);
    // Red with the bold face gives ESC[31;1m: the face brings its own semicolon, so an empty face
    // still leaves a valid code.
    line += QLatin1Char('[') + style.color + style.face + QLatin1Char('m') + prefix;
    line += items.join(QLatin1Char(' '));
    line += QLatin1Char(' ') + suffix + QChar(27) + QStringLiteral("[0m\n");
    writeLine(line.toStdString());
}

void PrintQZ::prTimeStyled(int flagReset, const QStringList& items, const Style& style) const {
    if (threshold() == PrintQZPriority::always) return;
    if (flagReset == 0 || flagReset == 1) {
        // The elapsed time is taken before the reset at the end, so code 1 shows the time since
        // the previous origin.
        QStringList all{QStringLiteral("Deltat=") + Value::realText(now() - startTime()) + QStringLiteral("  -- ")};
        all += items;
        prStyled(all, style);
    } else if (flagReset == 2) {
        prStyled(items, style);
    }
    // The reset does not depend on the line being shown: a veryLow channel under a medium
    // threshold prints nothing, yet code 1 still moves the origin. Only the threshold always,
    // which returns above, leaves it alone.
    if (flagReset > 0) setStartTime(now());
}

// Each rule and the items are separate writes, so lines of other threads may fall between them.
// With numLinee at 0 or below only the items are printed.
void PrintQZ::printEvidenced(const QStringList& items, const QString& sep, int numLinee, int numSep) const {
    const QStringList rule{sep.repeated(numSep)};
    for (int i = 0; i < numLinee; ++i) pr(rule);
    pr(items);
    for (int i = 0; i < numLinee; ++i) pr(rule);
}

// ---------------------------------------------------------------- ColorPrint

ColorPrint::ColorPrint(bool flagTime, PrintQZPriority prio, QString faceStd, bool flagFullDebug)
    : flagTime_(flagTime), prio_(prio), faceStd_(std::move(faceStd)), flagFullDebug_(flagFullDebug) {}

// Written by hand because an atomic cannot be copied; a new field has to be added here and in the
// assignment.
ColorPrint::ColorPrint(const ColorPrint& o)
    : flagTime_(o.flagTime_), prio_(o.prio_.load()), faceStd_(o.faceStd_), flagFullDebug_(o.flagFullDebug_) {}

ColorPrint& ColorPrint::operator=(const ColorPrint& o) {
    flagTime_ = o.flagTime_;
    prio_.store(o.prio_.load());
    faceStd_ = o.faceStd_;
    flagFullDebug_ = o.flagFullDebug_;
    return *this;
}

void ColorPrint::setPrio(PrintQZPriority p) {
    prio_.store(p);
    setPrints();
}

void ColorPrint::print(const char* color, const QStringList& items) const {
    PrintQZ(QString::fromLatin1(color), faceStd_, prio_.load()).pr(items);
}

void ColorPrint::printTimed(const char* color, int flagReset, const QStringList& items) const {
    PrintQZ(QString::fromLatin1(color), faceStd_, prio_.load()).prTime(flagReset, items);
}

// ---------------------------------------------------------------- sets

QStringList ChannelSet::channelNames() const { return names_; }

// The position in names_ is also the position in channels_. An unknown name gives null, and of two
// equal names the first wins.
ColorPrint* ChannelSet::channel(const QString& name) {
    const auto i = names_.indexOf(name);
    return i < 0 ? nullptr : channels_[static_cast<std::size_t>(i)];
}
const ColorPrint* ChannelSet::channel(const QString& name) const {
    return const_cast<ChannelSet*>(this)->channel(name);
}

// The pointer is kept without ownership, so the channel must live as long as the set; here the
// channels are members of the derived sets.
void ChannelSet::addChannel(const QString& name, ColorPrint* c) {
    names_ << name;
    channels_.push_back(c);
}

using P = PrintQZPriority;

// Under the starting threshold medium, the veryLow channels stay silent until it is lowered.
// Coding is at never (1), below even the veryLow (2) that debug mode sets, so it needs setPrio or
// its switch to print.
GFluxaPrint::GFluxaPrint()
    : Info(false, P::medium), Time(true, FlagPrintTime ? P::medium : P::veryLow, PrintQZ::faceUnderline),
      Error(false, P::medium, PrintQZ::faceBold), IOError(false, P::veryLow, PrintQZ::faceBold),
      Process(false, P::veryLow), Callback(false, P::veryLow), TABparDiff(false, P::veryLow),
      PlotTime(true, P::veryLow, PrintQZ::faceUnderline, true),
      Coding(false, FlagPrintCoding ? P::medium : P::never, PrintQZ::faceStd, true) {
    addChannel(QStringLiteral("Info"), &Info);
    addChannel(QStringLiteral("Time"), &Time);
    addChannel(QStringLiteral("Error"), &Error);
    addChannel(QStringLiteral("IOError"), &IOError);
    addChannel(QStringLiteral("Process"), &Process);
    addChannel(QStringLiteral("Callback"), &Callback);
    addChannel(QStringLiteral("TABparDiff"), &TABparDiff);
    addChannel(QStringLiteral("PlotTime"), &PlotTime);
    addChannel(QStringLiteral("Coding"), &Coding);
}

CalibPrint::CalibPrint()
    : General(false, P::medium), Info(false, P::medium), Time(true, P::veryLow, PrintQZ::faceUnderline),
      Error(false, P::medium, PrintQZ::faceBold), Process(false, P::veryLow), Callback(false, P::veryLow),
      Geometry(false, P::veryLow, PrintQZ::faceStd, true) {
    addChannel(QStringLiteral("General"), &General);
    addChannel(QStringLiteral("Info"), &Info);
    addChannel(QStringLiteral("Time"), &Time);
    addChannel(QStringLiteral("Error"), &Error);
    addChannel(QStringLiteral("Process"), &Process);
    addChannel(QStringLiteral("Callback"), &Callback);
    addChannel(QStringLiteral("Geometry"), &Geometry);
}

GFluxaPrint pri;
CalibPrint priCal;

// Compares with medium, not with the current threshold: in debug mode a veryLow channel prints but
// is still reported as off. The names come from the set itself, so the look-up finds a channel for
// each.
ValueMap printTypesOf(const ChannelSet& set) {
    ValueMap out;
    for (const QString& name : set.channelNames())
        out.insert(name, static_cast<int>(set.channel(name)->prio()) >= static_cast<int>(P::medium));
    return out;
}

bool flagDebug() { return gFlagDebug.load(); }

// Turning the flag off sets the threshold to always, which silences the coloured channels, errors
// included, rather than restoring the starting medium. Both directions put the base folder back to
// "./".
void activateFlagDebug(bool Flag) {
    gFlagDebug.store(Flag);
    PrintQZ::setThreshold(Flag ? P::veryLow : P::always);
    setBasefold(QStringLiteral("./"));
}

QString basefold() { return basefoldStore(); }
void setBasefold(const QString& folder) { basefoldStore() = folder; }

void printPlainLine(const QString& text) { writeLine((text + QLatin1Char('\n')).toStdString()); }

#pragma once
// Console print channels: coloured, flushed lines on standard output, each
// channel with its own priority, printed only when that priority reaches the
// process-wide threshold.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>
#include <type_traits>

enum class PrintQZPriority : int { never = 1, veryLow = 2, low = 3, medium = 4, mediumHigh = 5, high = 6, always = 7 };

// Printable text of one item of a print call.
inline QString printable(const QString& s) { return s; }
inline QString printable(const char* s) { return QString::fromUtf8(s); }
inline QString printable(const std::string& s) { return QString::fromStdString(s); }
inline QString printable(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
inline QString printable(double d) { return Value::realText(d); }
inline QString printable(float d) { return Value::realText(d); }
inline QString printable(const Value& v) { return v.str(); }
inline QString printable(const QStringList& l) { return Value(l).str(); }
template <class T>
    requires std::is_integral_v<T>
QString printable(T i) {
    return QString::number(i);
}

class PrintQZ {
public:
    static constexpr const char* red = "31";
    static constexpr const char* green = "32";
    static constexpr const char* yellow = "33";
    static constexpr const char* blue = "34";
    static constexpr const char* magenta = "35";
    static constexpr const char* cyan = "36";
    static constexpr const char* white = "37";
    static constexpr const char* faceStd = "";
    static constexpr const char* faceBold = ";1";
    static constexpr const char* faceItalic = ";3";
    static constexpr const char* faceUnderline = ";4";

    explicit PrintQZ(QString color = white, QString face = faceStd,
                     PrintQZPriority flagPriority = PrintQZPriority::medium, QString prefix = {}, QString suffix = {});

    // Process-wide threshold (class-level `flagPriority`) and time origin.
    static PrintQZPriority threshold();
    static void setThreshold(PrintQZPriority p);
    static double startTime();
    static void setStartTime(double seconds);
    static double now(); // wall clock, seconds

    // Where lines go; standard output by default. Tests install their own.
    using Sink = std::function<void(const std::string&)>;
    static void setSink(Sink sink);

    struct Style {
        QString color;
        QString face;
        PrintQZPriority pri;
    };

    void pr(const QStringList& items) const { prStyled(items, {color, face, flagPriority}); }
    void prStyled(const QStringList& items, const Style& style) const;
    // flagReset: 0 prefix, 1 prefix then reset, 2 no prefix and reset,
    // other values print nothing (above 2 still reset).
    void prTime(int flagReset, const QStringList& items) const { prTimeStyled(flagReset, items, {color, face, flagPriority}); }
    void prTimeStyled(int flagReset, const QStringList& items, const Style& style) const;
    void printEvidenced(const QStringList& items, const QString& sep = QStringLiteral("*"), int numLinee = 4,
                        int numSep = 20) const;

    QString color;
    QString face;
    PrintQZPriority flagPriority;
    QString prefix;
    QString suffix;
};

// One channel with its seven colour operations. On a timed channel a leading
// whole number is the reset code of prTime.
class ColorPrint {
public:
    explicit ColorPrint(bool flagTime = false, PrintQZPriority prio = PrintQZPriority::medium,
                        QString faceStd = PrintQZ::faceStd, bool flagFullDebug = false);
    ColorPrint(const ColorPrint& other);
    ColorPrint& operator=(const ColorPrint& other);

    bool flagTime() const { return flagTime_; }
    PrintQZPriority prio() const { return prio_.load(); }
    const QString& faceStd() const { return faceStd_; }
    bool flagFullDebug() const { return flagFullDebug_; }
    // Changes the priority and rebuilds the printers.
    void setPrio(PrintQZPriority p);
    void setPrints() {} // printers read the priority when they print

    template <class... T> void white(T&&... items) const { dispatch(PrintQZ::white, std::forward<T>(items)...); }
    template <class... T> void red(T&&... items) const { dispatch(PrintQZ::red, std::forward<T>(items)...); }
    template <class... T> void green(T&&... items) const { dispatch(PrintQZ::green, std::forward<T>(items)...); }
    template <class... T> void blue(T&&... items) const { dispatch(PrintQZ::blue, std::forward<T>(items)...); }
    template <class... T> void cyan(T&&... items) const { dispatch(PrintQZ::cyan, std::forward<T>(items)...); }
    template <class... T> void magenta(T&&... items) const { dispatch(PrintQZ::magenta, std::forward<T>(items)...); }
    template <class... T> void yellow(T&&... items) const { dispatch(PrintQZ::yellow, std::forward<T>(items)...); }

    // Untemplated entry points.
    void print(const char* color, const QStringList& items) const;
    void printTimed(const char* color, int flagReset, const QStringList& items) const;

private:
    template <class First, class... Rest> void dispatch(const char* color, First&& first, Rest&&... rest) const {
        using F = std::remove_cvref_t<First>;
        if constexpr (std::is_integral_v<F> && !std::is_same_v<F, bool>) {
            if (flagTime_) {
                printTimed(color, static_cast<int>(first), QStringList{printable(rest)...});
                return;
            }
        }
        QStringList items{printable(first), printable(rest)...};
        if (flagTime_) printTimed(color, 0, items);
        else print(color, items);
    }
    void dispatch(const char* color) const {
        if (flagTime_) printTimed(color, 0, {});
        else print(color, {});
    }

    bool flagTime_;
    std::atomic<PrintQZPriority> prio_;
    QString faceStd_;
    bool flagFullDebug_;
};

// A named set of channels, iterable by name for the print switches.
class ChannelSet {
public:
    virtual ~ChannelSet() = default;
    QStringList channelNames() const;
    ColorPrint* channel(const QString& name);
    const ColorPrint* channel(const QString& name) const;

protected:
    void addChannel(const QString& name, ColorPrint* channel);

private:
    QStringList names_;
    std::vector<ColorPrint*> channels_;
};

// The GUI's channels.
class GFluxaPrint : public ChannelSet {
public:
    GFluxaPrint();
    GFluxaPrint(const GFluxaPrint&) = delete;
    GFluxaPrint& operator=(const GFluxaPrint&) = delete;

    ColorPrint Info;
    ColorPrint Time;
    ColorPrint Error;
    ColorPrint IOError;
    ColorPrint Process;
    ColorPrint Callback;
    ColorPrint TABparDiff;
    ColorPrint PlotTime;
    ColorPrint Coding;
};

// The calibration tool's channels.
class CalibPrint : public ChannelSet {
public:
    CalibPrint();
    CalibPrint(const CalibPrint&) = delete;
    CalibPrint& operator=(const CalibPrint&) = delete;

    ColorPrint General;
    ColorPrint Info;
    ColorPrint Time;
    ColorPrint Error;
    ColorPrint Process;
    ColorPrint Callback;
    ColorPrint Geometry;
};

// Process-wide switches that raise two channels at start (both off).
inline constexpr bool FlagPrintTime = false;
inline constexpr bool FlagPrintCoding = false;

extern GFluxaPrint pri;
extern CalibPrint priCal;

// Channel name -> on (priority medium or above), in channel order.
ValueMap printTypesOf(const ChannelSet& set);

// Process-wide debug flag; activateFlagDebug also sets the threshold and the
// default folder.
bool flagDebug();
void activateFlagDebug(bool Flag = true);
QString basefold();
void setBasefold(const QString& folder);

// A plain console line (no colour), printed whatever the threshold: the
// record-file write errors.
void printPlainLine(const QString& text);

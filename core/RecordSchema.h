#pragma once
// What a record file may give each field of each record class: the one
// owner of the rules that every reader of record files applies (workspace,
// project and process files, custom process types).
//
// A field keeps the kind it is declared with (a real any finite number, a
// whole number one within the int range; a field declared to hold several
// kinds keeps its default's), except where its record's table says more: it
// is null only where it may be empty (a text or null, a type code or null, a
// selected row or null); an address part or a selected row has no fraction; a number that a widget sets keeps to the widget's range
// (core/Process_limits); a list is as long as its record says (one entry per
// camera, `ncam` cameras of two frames of `nimg` images, at most ten recent
// folders, an address of five parts) and each element is of its kind; a name
// is one line. The checks run on the parsed file before anything is built
// from it, so that a hostile list is refused at its first wrong element or
// its first element too many, and again on values read from side files.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

class TABpar;

namespace recordSchema {

// Longest list of a field that no shape bounds: the pairs of the largest
// run the program allows, the patterns of a folder.
inline constexpr std::size_t kMaxListLength = std::size_t(1) << 20;
// Pairs a run may hold: the longest pair list of a camera and frame. Every
// command that makes pair lists stops at it, so that the window never
// writes lists its reader refuses.
inline constexpr int kMaxPairs = int(kMaxListLength);
// Longest list of a run's images: both frames of every camera's pairs one
// after the other (a run record's image list), the longest list of a file.
std::size_t maxImageListLength();
// The texts of a run follow from it. A run keeps of each item's log entry
// at most kMaxItemLogBytes, counted as the entry takes a log in a file:
// its written bytes, three more per line feed (the indent of the error
// report) and the line ends the log adds (dataTreePar::keptItemText). A
// log is its items' entries and a head (header, progress, sections,
// warnings) of at most kMaxLogHeadBytes.
inline constexpr std::size_t kMaxRunItems = kMaxListLength;
inline constexpr std::size_t kMaxItemLogBytes = 2048;
inline constexpr std::size_t kMaxLogHeadBytes = std::size_t(1) << 20;
// Longest text of a field: the log of the largest run (2 GiB and 1 MiB).
inline constexpr std::size_t kMaxTextBytes = kMaxLogHeadBytes + kMaxRunItems * kMaxItemLogBytes;
// A record file holds a run's log texts four times (the items' entries,
// the log, its sections, the Log tab's record) and at most kMaxRestBytes
// of everything else (image lists, records, their histories).
inline constexpr std::size_t kRunLogCopies = 4;
inline constexpr std::size_t kMaxRestBytes = std::size_t(512) << 20;
// Entries of a map field (window splitters, tab names, a record's fields).
inline constexpr std::size_t kMaxMapEntries = 4096;
// A name is one line of a line edit.
inline constexpr std::size_t kMaxNameLength = 32767;
// The name rule, for every editor of a name and for the reader: a name is
// one line of at most kMaxNameLength UTF-16 units. A line break or another
// control character becomes a blank, half of a character (a surrogate
// left without its pair, as a cut leaves it) is dropped, and a longer text
// is cut before the character that would cross the bound.
QString oneLineName(const QString& text);
// The rule of every stored text, names or not: half of a character (a
// surrogate left without its pair) is dropped; `text` itself when it holds
// none.
QString wholeCharacters(const QString& text);
// Whether field `name` of `defaults`' class is a name.
bool holdsName(const TABpar& defaults, const QString& name);
// Texts other than names are bounded by what they hold, in the UTF-8 bytes
// a file holds them in: a path, a root or a folder at most what a file
// system takes; a date, a message or a word (a variable, a colour map) at
// most what the program writes there.
inline constexpr std::size_t kMaxPathBytes = 4096;
// What the program joins of them: a folder, a subfolder and a root, each as
// long as a path holds, with the slashes that close the folders and a file
// name's part and ending ("_data.fluxa_piv", "dispMap_rot_" and the root's
// name again), far below a fourth path.
inline constexpr std::size_t kMaxJoinedPathBytes = 4 * kMaxPathBytes;
inline constexpr std::size_t kMaxDateBytes = 256;
inline constexpr std::size_t kMaxMessageBytes = std::size_t(64) << 10;
inline constexpr std::size_t kMaxWordBytes = 256;
// Why `text` cannot be field `name` of `record`'s class for its length,
// the field named as the reader names it; empty when it can. The editors
// of texts refuse as the reader does.
QString textProblem(const TABpar& record, const QString& name, const QString& text);
// Largest size of a pane in pixels: far above any screen.
inline constexpr int kMaxPaneSize = 1 << 16;
// Parts of an item address: project, tree, process, step, version.
inline constexpr std::size_t kAddressParts = 5;
// Steps a step may list as linked to it whatever the file: a process file
// holds only its own process, while its steps' slaves are in others.
inline constexpr std::size_t kMinDependencies = 4096;

// What a rule may read beyond the field itself.
struct Context {
    // Another field of the same record as the file gives it, when it is a
    // whole number (the counts a list's length follows).
    std::function<std::optional<long long>(const QString& field)> count;
    // Item records in the file: no step depends on more steps than that.
    std::size_t itemRecords = 0;
    // Where a value beyond a bound that an earlier release let the user
    // cross (BoundMend, or a path longer than a path holds) is told as it
    // is mended: one line each, each line once. Without it such a value is
    // refused as any other.
    QStringList* mended = nullptr;
    // The name of the process the record belongs to, at the head of its
    // lines; asked only when a value is mended.
    std::function<QString()> process;
    // Counts every value mended, told or already told: the reader sees
    // which fields a mend changed.
    std::size_t* mends = nullptr;
};

// Tells a mend in context.mended, headed by context.process, once, and
// counts it; nothing without context.mended.
void noteMend(const Context& context, const QString& line);

// Throws std::invalid_argument, naming the field and the record class, when
// `loaded` cannot be field `name` of `defaults` (a record of the class with
// its defaults). A field the class does not have passes (it is dropped).
void checkField(const TABpar& defaults, const QString& name, const Value& loaded, const Context& context);

// As checkField, on a value built from a file (read from a side file, or an
// inline array), then the value the field takes: where the field holds
// lists or numbers, a numeric array becomes the list (nested by its shape)
// or, without dimensions, the number it stands for.
Value checkedValue(const TABpar& defaults, const QString& name, Value loaded, const Context& context);

// A checked value as the field takes it (see checkedValue), where the file
// gave it in place: a whole number written as a real (1.0) becomes the
// whole number, a value beyond a mended bound the bound (context.mended).
Value takenValue(const TABpar& defaults, const QString& name, Value loaded, const Context& context);

// Why the store levels of a workspace or project file hold a record of
// another class than its level's (level 0 the projects, 1 the process rows
// and steps, 2 + k the histories of tab k of the tab registry), the
// history and the process named. Empty when every record is of its level's
// class.
QString storeClassProblem(const Value& levels);

// Why `record`, built elsewhere than from a record file (a configuration
// file's import), could not be read from one: the first field the schema
// refuses, named; empty when every field keeps to it.
QString recordProblem(const TABpar& record);

} // namespace recordSchema

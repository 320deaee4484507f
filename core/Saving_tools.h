#pragma once
// Record files: workspace, project and process files are serialized record
// lists (JSON), with a side file for the values that have no plain JSON form
// and one accumulator file per running sum of a run record.
//
// Saving writes the list file and its side file through QSaveFile and
// commits them together: a failed save leaves the previous files as they
// were. Both carry the identity of the save, which loading checks, and the
// side file is named from the whole list-file name, so no two list files
// share one. An accumulator file is never replaced by an empty accumulator
// or by one whose file could not be read whole. It carries the identity of
// its run (name_proc) and the time its step was stored (storeTime): a run
// record only takes the sums of its own run, from the file at its own output
// root, and of two runs at one root the one stored last keeps its sums there.

#include "core/RecordSchema.h"
#include "core/TabTools.h"
#include "core/Value.h"
#include "core/recordPrint.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Largest list file, and largest side or accumulator file, that loading
// reads. A list file may hold the log texts of the largest run in each of
// their copies besides everything else.
inline constexpr qint64 kMaxListFileBytes =
    qint64(recordSchema::kRunLogCopies * recordSchema::kMaxTextBytes + recordSchema::kMaxRestBytes);
inline constexpr qint64 kMaxDataFileBytes = qint64(2) << 30;

// Bytes a text takes in a list file between its quotes: printable ASCII one
// each, the short escapes (line feed, tab, quote, backslash, ...) two, any
// other control or non-ASCII UTF-16 unit six (\uXXXX), a lone surrogate none
// (the writer drops it).
std::size_t writtenTextBytes(QStringView text);

// Side file of a list file: its whole name followed by ".fluxa_data".
QString sideFileName(const QString& listFile);

// While a save replaces a sums (accumulator) file, the file it replaces is
// kept under this name until the list file naming the new sums is in place.
// A program ended between the two leaves it there: loading a record whose
// own store wrote the kept sums, beside later ones, takes the kept sums.
QString keptSumsFileName(const QString& sumsFile);

// Why a record list could not be saved: `why()` names the file the disk
// refused (the list file, its side file or an accumulator file) and the
// reason.
class SaveListError : public std::runtime_error {
public:
    SaveListError(const QString& filename, const QString& why);
    const QString& why() const { return why_; }

private:
    QString why_;
};

// A sums (accumulator) file that a save could not write: the file, why, and
// the step whose run record holds the sums (its name, empty when unknown).
struct UnwrittenSums {
    QString file;
    QString error;
    QString step;
};

// How a save treats the sums (accumulator) files it meets.
struct SumsFiles {
    // Those it could not write are printed and collected here, and the save
    // holds; without a list the whole save fails (a run's own files: the
    // list never names sums that are not on disk).
    std::vector<UnwrittenSums>* unwritten = nullptr;
    // A file whose run's step was stored after the record's (a copy, an
    // older state of the step, another step at the same root) is left as
    // it is: the run stored last at an output root owns its sums there.
    // Without both store times (a file or a record of an older version) a
    // file that holds the sums of another run is left as it is.
    bool keepOtherRuns = false;
};

// Writes the nested list `l` (lists, empty places and records) to filename,
// with its side file when needed and the accumulator files met on the way.
// Throws SaveListError when the list or its side file cannot be written
// whole (the side file and the list file are then as they were),
// std::invalid_argument for an element that cannot be written; the
// accumulator files as `sums` says.
void saveList(const Value& l, const QString& filename, const SumsFiles& sums = {});
// In a catch block around saveList: the reason to show the user.
QString saveFailureReason();
// The box of a failed save: its warning whole, then the reason.
QString saveFailedText(const QString& warning, const QString& why);

struct LoadedList {
    std::optional<Value> list; // absent when the list file cannot be read or rebuilt
    QString error;             // empty when everything went well; else every failure met, also
                               // those that left only some values out of the list
};
// Reads a list written by saveList. Never throws. `mendedNames`, when
// given, receives the names the reader mended (recordJson::Reader::mendedNames)
// and a line on the half characters it dropped, if any,
// `mendedValues` the values beyond a bound that an earlier release let the
// user cross, set to the bound as they were read: one line each, to tell.
// `progress`, when given, is told how far the load is, from 0 to 1, as the
// file is read, parsed and its records built.
// `moved`, when given, gives each text of the records (and each name of an
// accumulator file) as the list takes it: a file read from another place
// than it was saved at names its folders at the new place (PlaceMove).
using LoadProgress = std::function<void(double done)>;
using MovedText = std::function<QString(const QString&)>;
LoadedList loadList(const QString& filename, QStringList* mendedNames = nullptr, QStringList* mendedValues = nullptr,
                    const LoadProgress& progress = {}, const MovedText& moved = {});

// The list as loadList would read it back once saveList had written it to
// `filename`, written and read in memory (the sums files are neither
// written nor read): what a window that takes a list can be sure to open
// again. The error is the reader's refusal. Never throws.
LoadedList rereadList(const Value& l, const QString& filename);
// Why loadList would refuse what saveList writes of `l` (the reader's
// refusal), where each record of `l` equal to one `read` holds is taken as
// read: what the reader took, written, reads back the same. Only the other
// records are written and read again in memory, each at its place in the
// list, bound by the item records of the whole list; every step's address
// is checked against all the others. Empty when it opens again. Never
// throws.
QString rereadRefusal(const Value& l, const QString& filename, const ReadRecords& read);

// A record on its own (a custom process type): one JSON object with the
// record's fields and "parClass". Only plain values: throws
// std::runtime_error for a value that needs a side file, or when the file
// cannot be written (the previous file is then kept).
void saveRecord(const TABpar& record, const QString& filename);
// The record of such a file. Throws std::runtime_error when it cannot be read
// or holds no single record.
// `mendedValues`, when given, receives the values set to a bound (loadList).
std::unique_ptr<TABpar> loadRecord(const QString& filename, QStringList* mendedValues = nullptr);

#include "core/Saving_tools.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/TabTools.h"
#include "core/atomicWrite.h"
#include "core/plainFile.h"
#include "core/procTools.h"
#include "core/recordClasses.h"
#include "core/recordJson_p.h"
#include "core/recordPrint.h"
#include "core/testSeams.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

namespace {
namespace fs = std::filesystem;
using recordJson::FileWriter;

fs::path nativePath(const QString& p) { return fs::path(p.toStdU16String()); }

// The names the run record gives its accumulator files.
bool isAccumulatorFileName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    for (const QString& ext : {outExt::min, outExt::piv, outExt::spiv})
        if (name.endsWith(QStringLiteral("_data") + ext)) return true;
    return false;
}

// The file a run record names for its accumulator: its output root, "_data"
// and the extension of the accumulator's step.
QString ownAccumulatorFile(const TABpar& owner, const Accumulator& acc) {
    const QString root = owner.find(QStringLiteral("outPathRoot"))->toText();
    QString ext = outExt::min;
    if (acc.className() == QLatin1String("MediaPIV"))
        ext = acc.field(QStringLiteral("stepType")).toCode() == StepTypes::spiv ? outExt::spiv : outExt::piv;
    return root + QStringLiteral("_data") + ext;
}

bool samePath(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

using recordJson::RunStamp;

// The run whose sums the record holds and when its step was last stored
// (an empty identity for records that are no run record; no time before the
// first store and in records of older versions).
RunStamp stampOf(const TABpar& owner) {
    RunStamp stamp;
    if (const Value* id = owner.find(QStringLiteral("name_proc")); id && id->isText()) stamp.runId = id->toText();
    if (const Value* t = owner.find(QStringLiteral("storeTime")); t && t->isNumber() && t->toDouble() > 0)
        stamp.storeTime = t->toDouble();
    return stamp;
}

// Whether the sums in `onDisk`'s file were stored after the step of `own`:
// true or false when both carry a store time, none otherwise. A run's
// identity keeps the date of its first start, so only these times order
// two runs.
std::optional<bool> storedLater(const RunStamp& onDisk, const RunStamp& own) {
    if (!onDisk.storeTime || !own.storeTime) return std::nullopt;
    return *onDisk.storeTime > *own.storeTime;
}

bool sameStore(const RunStamp& a, const RunStamp& b) { return a.runId == b.runId && a.storeTime == b.storeTime; }

// Where a list file keeps the sums that their own file (`sumsFile`, in a
// results folder) refused: beside the list file, named from both.
QString spareSumsFileName(const QString& listFile, const QString& sumsFile) {
    const QByteArray key = QFileInfo(sumsFile).absoluteFilePath().toUtf8();
    return listFile + QStringLiteral(".sums-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

[[noreturn]] void saveFailed(const QString& filename, const QString& error) {
    printPlainLine(QStringLiteral("Error while saving the file %1!\n%2\n").arg(filename, error));
    throw SaveListError(filename, error);
}

// A companion file (side or accumulator file) that could not be written
// fails the whole save: the list would refer to values that are not on disk.
[[noreturn]] void companionFailed(const QString& filename, const QString& what, const QString& path,
                                  const QString& error) {
    printPlainLine(QStringLiteral("Error while saving the file %1!\n%2\n").arg(path, error));
    saveFailed(filename, QStringLiteral("its %1 %2 could not be written: %3").arg(what, path, error));
}

// Keeps the file `from` also as `to` (a hard link, which costs nothing,
// else a copy), whatever stood at `to` replaced. False, with `ec` set, when
// neither could be made.
bool keepAside(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::remove(to, ec);
    ec.clear();
    fs::create_hard_link(from, to, ec);
    if (!ec) return true;
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Commits the side file, then the list file. When the list file cannot be
// committed, the previous side file is put back from a hard link (or copy)
// taken before, so a failed save leaves both files as they were.
bool commitTogether(CheckedSaveFile& list, CheckedSaveFile* side, const QString& sidePath,
                    const QString& saveId, QString& error) {
    if (!side) {
        if (testSeams::saveListBeforeListCommit) testSeams::saveListBeforeListCommit(list.fileName());
        return list.commitChecked(&error);
    }
    std::error_code ec;
    const fs::path sideP = nativePath(sidePath);
    fs::path backup;
    if (fs::exists(sideP, ec)) {
        backup = nativePath(sidePath + QStringLiteral(".") + saveId.left(8) + QStringLiteral(".bak"));
        if (!keepAside(sideP, backup, ec)) {
            error = QStringLiteral("The previous side file could not be kept aside: %1").arg(QString::fromStdString(ec.message()));
            fs::remove(backup, ec);
            return false;
        }
    }
    if (!side->commitChecked(&error)) {
        if (!backup.empty()) fs::remove(backup, ec);
        return false;
    }
    if (testSeams::saveListBeforeListCommit) testSeams::saveListBeforeListCommit(list.fileName());
    if (!list.commitChecked(&error)) {
        if (!backup.empty()) fs::rename(backup, sideP, ec);
        else fs::remove(sideP, ec);
        return false;
    }
    if (!backup.empty()) fs::remove(backup, ec);
    return true;
}

// An accumulator file the disk refused: the whole save fails, unless the
// caller takes such failures (printed, then kept in `unwritten`).
void sumsFailed(const recordJson::FileAccumulator& met, const QString& filename, const QString& path,
                const QString& error, std::vector<UnwrittenSums>* unwritten) {
    if (!unwritten) companionFailed(filename, QStringLiteral("accumulator file"), path, error);
    printPlainLine(QStringLiteral("Error while saving the file %1!\n%2\n").arg(path, error));
    const Value* step = met.owner->find(QStringLiteral("itemname"));
    unwritten->push_back({path, error, step && step->isText() ? step->toText() : QString()});
}

// The sums file at `path`, about to be replaced, kept (keptSumsFileName)
// until the list naming the new sums is in place, and added to `kept`. A
// file that cannot be kept is told and replaced all the same: it only
// guards against an end of the program within the save.
void keepPreviousSums(const QString& path, std::vector<fs::path>& kept) {
    std::error_code ec;
    const fs::path from = nativePath(path);
    if (!fs::is_regular_file(from, ec)) return;
    const fs::path to = nativePath(keptSumsFileName(path));
    if (keepAside(from, to, ec)) {
        kept.push_back(to);
        return;
    }
    pri.IOError.yellow(QStringLiteral("The sums file %1 could not be kept while it is replaced: %2")
                           .arg(path, QString::fromStdString(ec.message())));
}

// The stamp of the accumulator file at `path`, read from the head of the
// file, where the writer puts it before the fields; none when it has no such
// head.
std::optional<RunStamp> stampOnDisk(const QString& path) {
    QFile f(path);
    if (!openPlainFile(f, QIODevice::ReadOnly)) return std::nullopt;
    QString head = QString::fromLatin1(f.read(4096));
    head.truncate(head.indexOf(QStringLiteral("\"__fields__\"")));
    static const QRegularExpression id(QStringLiteral(R"re("name_proc"\s*:\s*("(?:[^"\\]|\\.)*"))re"));
    static const QRegularExpression time(QStringLiteral(R"re("storeTime"\s*:\s*([-+0-9.eE]+))re"));
    const QRegularExpressionMatch m = id.match(head);
    if (!m.hasMatch()) return std::nullopt;
    const QJsonDocument text = QJsonDocument::fromJson("[" + m.captured(1).toLatin1() + "]");
    if (!text.isArray() || !text.array().at(0).isString()) return std::nullopt;
    RunStamp stamp{text.array().at(0).toString(), std::nullopt};
    bool number = false;
    const double t = time.match(head).captured(1).toDouble(&number);
    if (number && t > 0) stamp.storeTime = t;
    return stamp;
}

// Whether a save with SumsFiles::keepOtherRuns may write `own`'s sums over
// the file `onDisk` wrote: when that run's step was stored before this
// record's (whatever the run), or, without both store times (files and
// records of older versions), only over the run's own file.
bool mayReplace(const RunStamp& onDisk, const RunStamp& own) {
    if (const std::optional<bool> later = storedLater(onDisk, own)) return !*later;
    return onDisk.runId == own.runId;
}

// Whether another record of the same save names the same sums file and
// holds sums of a step stored after `met`'s: that one writes the file.
bool storedLaterInTheSave(const recordJson::FileAccumulator& met, const std::vector<recordJson::FileAccumulator>& all) {
    const QString path = met.acc->field(QStringLiteral("outName")).toText();
    const RunStamp own = stampOf(*met.owner);
    return std::any_of(all.begin(), all.end(), [&](const recordJson::FileAccumulator& other) {
        return &other != &met && !other.acc->isEmpty() &&
               samePath(other.acc->field(QStringLiteral("outName")).toText(), path) &&
               storedLater(stampOf(*other.owner), own).value_or(false);
    });
}

// The accumulator file of `met` written whole to its temporary file, not yet
// in place; none when there is nothing to write, when it is left to another
// run (SumsFiles::keepOtherRuns) or when the disk refused it (sumsFailed).
std::unique_ptr<CheckedSaveFile> prepareAccumulatorFile(const recordJson::FileAccumulator& met,
                                                        const QString& filename, const SumsFiles& sums,
                                                        bool& refused, std::vector<fs::path>& kept) {
    const Accumulator& acc = *met.acc;
    const QString path = acc.field(QStringLiteral("outName")).toText();
    if (path.isEmpty()) {
        // Kept as a reference with an empty name, but the sums are lost: say so.
        if (!acc.isEmpty())
            printPlainLine(
                QStringLiteral("Error while saving the \"%1\" field of %2 item!\nThe %3 accumulator holds "
                               "counted items but no file name: its sums are not saved.\n")
                    .arg(met.field, met.owner->parClass(), acc.className()));
        return nullptr;
    }
    if (acc.FlagIncomplete) {
        pri.IOError.yellow(QStringLiteral("The accumulator file %1 could not be read whole: it is left as it is").arg(path));
        return nullptr;
    }
    if (acc.isEmpty() && QFileInfo::exists(path)) return nullptr; // never replace sums by nothing
    const RunStamp stamp = stampOf(*met.owner);
    // The file holds this very store already: a save of an unchanged step
    // leaves it as it is (every store of a run saves the last workspace).
    // Sums kept beside it while an earlier save replaced it are no one's
    // once this list is in place.
    if (const std::optional<RunStamp> onDisk = stamp.storeTime ? stampOnDisk(path) : std::nullopt;
        onDisk && sameStore(*onDisk, stamp)) {
        if (const fs::path previous = nativePath(keptSumsFileName(path)); std::filesystem::exists(previous))
            kept.push_back(previous);
        return nullptr;
    }
    if (sums.keepOtherRuns) {
        if (const std::optional<RunStamp> onDisk = stampOnDisk(path); onDisk && !mayReplace(*onDisk, stamp))
            return nullptr;
    }
    auto file = std::make_unique<CheckedSaveFile>(path);
    QString error;
    if (!file->open(QIODevice::WriteOnly)) {
        error = file->errorString();
    } else {
        try {
            FileWriter fw(*file);
            recordJson::writeAccumulator(fw.writer, acc, &stamp);
            fw.stream.Flush();
            if (!file->flushChecked(&error) && error.isEmpty()) error = file->errorString();
        } catch (...) {
            error = exceptionMessage();
        }
    }
    if (!error.isEmpty()) {
        file->cancelWriting();
        sumsFailed(met, filename, path, error, sums.unwritten);
        refused = true;
        return nullptr;
    }
    return file;
}

// The sums of `met` that their own file refused, kept beside the list file
// (spareSumsFileName) with their stamp, until a save can write them there:
// a quit on a full results disk costs no pair. A spare that cannot be
// written either is only printed (the save holds, as without it).
void keepSpareSums(const recordJson::FileAccumulator& met, const QString& filename,
                   std::vector<UnwrittenSums>& unwritten) {
    const QString path = met.acc->field(QStringLiteral("outName")).toText();
    const QString spare = spareSumsFileName(filename, path);
    CheckedSaveFile file(spare);
    QString error;
    if (file.open(QIODevice::WriteOnly)) {
        try {
            FileWriter fw(file);
            const RunStamp stamp = stampOf(*met.owner);
            recordJson::writeAccumulator(fw.writer, *met.acc, &stamp);
            fw.stream.Flush();
            if (fw.stream.failed() || !file.commitChecked(&error)) error = error.isEmpty() ? file.errorString() : error;
        } catch (...) {
            error = exceptionMessage();
        }
    } else {
        error = file.errorString();
    }
    if (!error.isEmpty()) {
        file.cancelWriting();
        printPlainLine(QStringLiteral("The sums that %1 refused could not be kept in %2 either: %3\n").arg(path, spare, error));
        for (UnwrittenSums& u : unwritten)
            if (u.file == path) u.error += QStringLiteral("; not kept beside the file saved either: ") + error;
    }
}

// The spare sums of the list file that no longer serve: those of every
// other save than the `kept` ones of the save just committed.
void removeSpareSums(const QString& filename, const QStringList& kept) {
    const QFileInfo list(filename);
    const QDir folder = list.absoluteDir();
    for (const QString& name : folder.entryList({list.fileName() + QStringLiteral(".sums-*")}, QDir::Files | QDir::Hidden))
        if (!kept.contains(folder.filePath(name))) QFile::remove(folder.filePath(name));
}

// What the user can do about a sums file of another run, by whether that
// run's step was stored after the reading record's (unknown without both
// store times).
QString otherRunAdvice(const std::optional<bool>& later) {
    if (!later)
        return QStringLiteral("Another run (of this step, or of another step with the same output folder and root) "
                              "wrote the results in that folder. If it ran after this step, open the workspace "
                              "saved after that run; else reset this step and run it again.");
    if (*later)
        return QStringLiteral("A later run (of this step, or of another step with the same output folder and root) "
                              "wrote the results in that folder. Open the workspace saved after that run, or reset "
                              "this step and run it again.");
    return QStringLiteral("That run stored its step earlier than this step was last stored; this step's own sums "
                          "were never written there (the disk may have refused them). Reset this step and run it "
                          "again.");
}

// State of one loadList call.
class ListLoader {
public:
    // `sideInMemory`: the side file's bytes as a save would write them, and
    // no file is read (the sums files are taken unread).
    explicit ListLoader(const QString& filename, std::optional<QByteArray> sideInMemory = std::nullopt)
        : filename_(filename), sidePath_(sideFileName(filename)), sideInMemory_(std::move(sideInMemory)) {
        reader_.sideRef = [this](const recordJson::Reader::SideRef& ref, const QString& cls, const QString& field) {
            return sideValue(ref, cls, field);
        };
        reader_.fileAccumulator = [this](std::unique_ptr<Accumulator> acc, const QString& path,
                                         const TABpar& owner, const QString& field) {
            return fileAccumulator(std::move(acc), path, owner, field);
        };
    }

    const recordJson::Reader& reader() const { return reader_; }
    // The texts of a file read from another place than it was saved at.
    void moveTexts(MovedText moved) { reader_.movedText = std::move(moved); }
    // Told of each record of the list once it is built.
    void onRecordRead(std::function<void(const rapidjson::Value&)> told) { reader_.listRecordRead = std::move(told); }
    // No item of the file depends on more steps than the file has items:
    // those the document holds, or `items` for a document of only some of
    // a list's records.
    void countItems(const rapidjson::Document& doc, std::optional<std::size_t> items = std::nullopt) {
        reader_.itemRecords = items ? *items : recordJson::countRecords(doc, "ITEpar");
    }
    QStringList errors;
    // Half characters dropped from the list file and its side file.
    std::size_t halvesDropped = 0;

private:
    void addError(const QString& printed, const QString& text) {
        // Records that share one sums file (a step and its copies) meet its
        // fault once each: it is told once.
        if (errors.contains(text)) return;
        if (!sideInMemory_) pri.IOError.red(printed);
        errors << text;
    }

    // The side file's values, or why there are none.
    void loadSide() {
        sideTried_ = true;
        if (!sideInMemory_ && !QFileInfo::exists(sidePath_)) {
            sideProblem_ = QStringLiteral("which does not exist");
            return;
        }
        try {
            QByteArray buffer = sideInMemory_ ? *sideInMemory_ : readPlainFile(sidePath_, kMaxDataFileBytes);
            rapidjson::Document doc;
            halvesDropped += recordJson::parse(buffer, doc);
            if (!doc.IsObject()) throw std::invalid_argument("The side file holds no map of values");
            const auto id = doc.FindMember("__save_id__");
            if (id == doc.MemberEnd() || !id->value.IsString())
                throw std::invalid_argument("The side file carries no save identity");
            recordJson::Reader data;
            data.movedText = reader_.movedText;
            QHash<QString, Value> values;
            for (const auto& m : doc.GetObject()) {
                const QString key = recordJson::text(m.name);
                if (key == QLatin1String("__save_id__")) continue;
                // One of two values would be taken unchecked against the other.
                if (values.contains(key))
                    throw std::invalid_argument(
                        QStringLiteral("The side file gives the value \"%1\" twice").arg(key).toStdString());
                values.insert(key, data.value(m.value, {}, key, 1));
            }
            side_ = std::move(values);
            sideId_ = recordJson::text(id->value);
        } catch (...) {
            sideProblem_ = QStringLiteral("which cannot be read: %1").arg(exceptionMessage());
        }
    }

    // A reference the side file does not resolve refuses the file: the
    // field would be left empty, and the next save would write it so.
    Value sideValue(const recordJson::Reader::SideRef& ref, const QString& cls, const QString& field) {
        if (!sideTried_) loadSide();
        QString problem = sideProblem_;
        if (problem.isEmpty() && ref.saveId != sideId_)
            problem = QStringLiteral("which another save of %1 wrote").arg(filename_);
        if (problem.isEmpty()) {
            const auto it = side_->constFind(ref.key);
            if (it != side_->constEnd()) return *it;
            problem = QStringLiteral("which does not hold it");
        }
        throw std::invalid_argument(
            QStringLiteral("The field \"%1\" of a %2 record refers to the value \"%3\" of the side file %4, %5")
                .arg(field, cls, ref.key, sidePath_, problem)
                .toStdString());
    }

    Value fileAccumulator(std::unique_ptr<Accumulator> acc, const QString& path, const TABpar& owner,
                          const QString& field) {
        const QString cls = owner.parClass();
        if (path.isEmpty()) return Value(std::move(acc));
        // A run record's own file lies at its own output root.
        const bool runRecord = owner.find(QStringLiteral("outPathRoot")) != nullptr;
        const QString own = runRecord ? ownAccumulatorFile(owner, *acc) : QString();
        if (runRecord ? !samePath(path, own) : !isAccumulatorFileName(path)) {
            const QString e =
                runRecord
                    ? QStringLiteral(
                          "The accumulator file %1 (\"%2\" field of %3 item) is not the one of the "
                          "record's output root (%4): it is not used")
                          .arg(path, field, cls, own)
                    : QStringLiteral("The accumulator file %1 (\"%2\" field of %3 item) does not have a name "
                                     "the program gives such files: it is not used")
                          .arg(path, field, cls);
            addError(e, e);
            return Value(std::move(acc));
        }
        acc->setField(QStringLiteral("outName"), path); // from the reference, never from the file's content
        if (sideInMemory_) return Value(std::move(acc));
        const QString source = runRecord ? sumsSource(path, owner) : path;
        if (!QFileInfo::exists(source)) return Value(std::move(acc));
        std::unique_ptr<Accumulator> filled = acc->clone();
        try {
            QByteArray buffer = readPlainFile(source, kMaxDataFileBytes);
            rapidjson::Document doc;
            recordJson::parse(buffer, doc);
            // Sums of another run at the same output root are not this run's.
            RunStamp stored = recordJson::storedRunStamp(doc);
            const RunStamp own = stampOf(owner);
            if (stored.runId == own.runId && storedLater(stored, own).value_or(false) &&
                takeKeptSums(path, own, buffer, doc))
                stored = own;
            if (stored.runId != own.runId) {
                const QString e =
                    QStringLiteral("The accumulator file %1 (\"%2\" field of %3 item) holds the sums of "
                                   "another run (%4): they are not used.\n")
                        .arg(path, field, cls, stored.runId.isEmpty() ? QStringLiteral("no run named") : stored.runId) +
                    otherRunAdvice(storedLater(stored, own));
                addError(e, e);
                return Value(std::move(acc));
            }
            recordJson::Reader().fillAccumulator(*filled, doc, {QStringLiteral("outName")}, 0);
            return Value(std::move(filled));
        } catch (...) {
            const QString e = exceptionMessage();
            addError(QStringLiteral("Error while reading the file %1 (setting \"%2\" field of %3 item)\n%4\n%5\n")
                         .arg(source, field, cls, e, printException()),
                     QStringLiteral("Error while reading the file %1: %2").arg(source, e));
            acc->FlagIncomplete = true; // empty, and never written over the file it could not read
            return Value(std::move(acc));
        }
    }

    // The file a run record takes its sums from: the spare beside the list
    // file when it holds the record's own store and the results folder's
    // file does not (the disk refused it at the save); its own file else.
    QString sumsSource(const QString& path, const TABpar& owner) const {
        const QString spare = spareSumsFileName(filename_, path);
        if (!QFileInfo::exists(spare)) return path;
        const RunStamp own = stampOf(owner);
        const std::optional<RunStamp> keptStamp = stampOnDisk(spare);
        if (!keptStamp || !sameStore(*keptStamp, own)) return path;
        if (const std::optional<RunStamp> onDisk = stampOnDisk(path); onDisk && sameStore(*onDisk, own)) return path;
        if (firstMeeting(spare, own.storeTime.value_or(0)))
            printPlainLine(QStringLiteral("The sums file %1 does not hold the last store of its step (its folder "
                                          "refused it): the sums kept in %2 are taken, and the next save or Run "
                                          "writes them there.")
                               .arg(path, spare));
        return spare;
    }

    // Sums stored later than the record, beside kept sums of the record's
    // own store: the later store never put its list in place (the program
    // ended in between), and the record goes on from its own sums. Those
    // replace `buffer` and `doc`, told once; false when there are none.
    bool takeKeptSums(const QString& path, const RunStamp& own, QByteArray& buffer, rapidjson::Document& doc) {
        const QString keptPath = keptSumsFileName(path);
        if (!QFileInfo::exists(keptPath)) return false;
        QByteArray keptBuffer;
        rapidjson::Document kept;
        try {
            keptBuffer = readPlainFile(keptPath, kMaxDataFileBytes);
            recordJson::parse(keptBuffer, kept);
        } catch (...) {
            return false; // the later sums stand, with their own fault
        }
        const RunStamp keptStamp = recordJson::storedRunStamp(kept);
        if (keptStamp.runId != own.runId || keptStamp.storeTime != own.storeTime) return false;
        buffer.swap(keptBuffer);
        doc.Swap(kept);
        if (firstMeeting(keptPath, *own.storeTime))
            printPlainLine(
                QStringLiteral("The sums file %1 holds a store of its step that never reached the step's process "
                               "file (the program ended while writing them): the sums of the step's last store, "
                               "kept in %2, are taken, and Run computes the pairs after them again.")
                    .arg(path, keptPath));
        return true;
    }

    // Every load of the workspace and of the process file meets the kept
    // sums: told at the first, for each store.
    static bool firstMeeting(const QString& keptPath, double storeTime) {
        static std::mutex mutex;
        static QSet<QString> met;
        const std::lock_guard lock(mutex);
        const QString key = keptPath + QLatin1Char('@') + Value::realText(storeTime);
        if (met.contains(key)) return false;
        met.insert(key);
        return true;
    }

    QString filename_;
    QString sidePath_;
    recordJson::Reader reader_;
    std::optional<QByteArray> sideInMemory_;
    bool sideTried_ = false;
    std::optional<QHash<QString, Value>> side_;
    QString sideId_;
    QString sideProblem_;
};
} // namespace

QString sideFileName(const QString& listFile) { return listFile + QStringLiteral(".fluxa_data"); }

QString keptSumsFileName(const QString& sumsFile) { return sumsFile + QStringLiteral(".previous"); }

std::size_t writtenTextBytes(QStringView text) {
    // The writer's ASCII output (recordJson::Writer) and JSON's escapes; a
    // surrogate without its other half is dropped.
    std::size_t n = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            n += 12;
            ++k;
        } else if (c.isSurrogate()) {
            continue;
        } else {
            const bool shortEscape =
                u == '\b' || u == '\t' || u == '\n' || u == '\f' || u == '\r' || u == '"' || u == '\\';
            n += shortEscape ? 2 : (u < 0x20 || u >= 0x80) ? 6 : 1;
        }
    }
    return n;
}

namespace {

// The side file of a list file: its save identity and the values the list
// refers to. False when the device refused the bytes.
bool writeSideValues(QIODevice& device, const recordJson::ListContext& ctx) {
    FileWriter fw(device);
    fw.writer.StartObject();
    fw.writer.Key("__save_id__");
    recordJson::writeText(fw.writer, ctx.saveId);
    for (const auto& [key, value] : ctx.sideValues) {
        const QByteArray k = key.toUtf8();
        fw.writer.Key(k.constData(), static_cast<rapidjson::SizeType>(k.size()));
        recordJson::writeData(fw.writer, *value);
    }
    fw.writer.EndObject();
    fw.stream.Flush();
    return !fw.stream.failed();
}

// A list file's text, parsed: it begins as a list or a record does.
// Returns the number of half characters dropped from its texts.
std::size_t parseListText(QByteArray& buffer, rapidjson::Document& doc,
                          const std::function<void(double)>& passDone = {}) {
    if (buffer.isEmpty()) throw std::runtime_error("The file is empty");
    const char first = buffer.at(0);
    if (first != '[' && first != '{')
        throw std::runtime_error(QStringLiteral("The file is not a record list: it begins with the byte 0x%1")
                                     .arg(static_cast<unsigned char>(first), 2, 16, QLatin1Char('0'))
                                     .toStdString());
    return recordJson::parse(buffer, doc, passDone);
}

// The list of a parsed list file, as the loader's reader builds it.
Value readListDocument(ListLoader& loader, const rapidjson::Document& doc,
                       std::optional<std::size_t> items = std::nullopt) {
    if (!doc.IsArray()) throw std::invalid_argument("The file holds no list of records");
    loader.countItems(doc, items);
    return loader.reader().listElement(doc);
}

} // namespace

void saveList(const Value& l, const QString& filename, const SumsFiles& sums) {
    if (!l.isList()) throw std::invalid_argument("Only a list can be saved as a record list");
    recordJson::ListContext ctx;
    ctx.saveId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    CheckedSaveFile listFile(filename);
    if (!listFile.open(QIODevice::WriteOnly)) saveFailed(filename, listFile.errorString());
    {
        FileWriter fw(listFile);
        recordJson::writeListElement(fw.writer, l, ctx); // a bad element throws: nothing is committed
        fw.stream.Flush();
        if (fw.stream.failed()) saveFailed(filename, listFile.errorString());
    }

    const QString side = sideFileName(filename);
    std::unique_ptr<CheckedSaveFile> sideFile;
    if (!ctx.sideValues.empty()) {
        pri.IOError.yellow(QStringLiteral("The following non-json serializable items were found in %1:\n").arg(filename) +
                           ctx.notes.join(QLatin1Char('\n')));
        sideFile = std::make_unique<CheckedSaveFile>(side);
        QString error;
        if (sideFile->open(QIODevice::WriteOnly)) {
            try {
                if (!writeSideValues(*sideFile, ctx)) error = sideFile->errorString();
            } catch (...) {
                error = exceptionMessage();
            }
        } else {
            error = sideFile->errorString();
        }
        // Without its side file the list would lose those values: nothing is committed.
        if (!error.isEmpty() || !sideFile->flushChecked(&error)) {
            sideFile->cancelWriting();
            companionFailed(filename, QStringLiteral("side file"), side, error);
        }
    }
    {
        QString error;
        if (!listFile.flushChecked(&error)) saveFailed(filename, error);
    }

    // Every byte of every file is on disk before any of them takes its
    // place: a full disk fails the save with the files as they were. The
    // accumulator files go first, so that a list never names sums older
    // than its own.
    std::vector<std::pair<std::unique_ptr<CheckedSaveFile>, const recordJson::FileAccumulator*>> accumulatorFiles;
    std::vector<const recordJson::FileAccumulator*> refused;
    std::vector<fs::path> kept;
    for (const recordJson::FileAccumulator& acc : ctx.accumulators) {
        if (storedLaterInTheSave(acc, ctx.accumulators)) continue;
        bool failed = false;
        if (auto f = prepareAccumulatorFile(acc, filename, sums, failed, kept))
            accumulatorFiles.emplace_back(std::move(f), &acc);
        else if (failed) refused.push_back(&acc);
    }
    for (const auto& [f, acc] : accumulatorFiles) {
        keepPreviousSums(f->fileName(), kept);
        QString error;
        if (!f->commitChecked(&error)) {
            sumsFailed(*acc, filename, f->fileName(), error, sums.unwritten);
            refused.push_back(acc);
        }
    }
    // Only a save that holds without some sums files (sumsFailed) gets here with refused ones.
    QStringList spares;
    for (const recordJson::FileAccumulator* acc : refused) {
        keepSpareSums(*acc, filename, *sums.unwritten);
        spares << spareSumsFileName(filename, acc->acc->field(QStringLiteral("outName")).toText());
    }

    QString error;
    if (!commitTogether(listFile, sideFile.get(), side, ctx.saveId, error)) saveFailed(filename, error);
    // The list names the new sums: the previous ones are no one's now.
    std::error_code ec;
    for (const fs::path& p : kept) fs::remove(p, ec);
    removeSpareSums(filename, spares);
    if (testSeams::recordFileWritten) testSeams::recordFileWritten(filename);
}

SaveListError::SaveListError(const QString& filename, const QString& why)
    : std::runtime_error(QStringLiteral("Error while saving the file %1: %2").arg(filename, why).toStdString()),
      why_(why) {}

QString saveFailureReason() {
    try {
        throw;
    } catch (const SaveListError& e) {
        return e.why();
    } catch (...) {
        return exceptionMessage();
    }
}

QString saveFailedText(const QString& warning, const QString& why) {
    return why.isEmpty() ? warning : warning + QStringLiteral("\n\n") + why;
}

namespace {
// Told with the names mended: a file holds half characters only when
// written by hand or by another program.
QString halvesDroppedLine(std::size_t halves) {
    return halves == 1 ? QStringLiteral("1 half character (a surrogate without its pair) was dropped from the texts.")
                       : QStringLiteral("%1 half characters (surrogates without their pair) were dropped from the texts.")
                             .arg(halves);
}

// The part of a load from `from` to `to` (shares of the whole), told to
// `progress` as its own share done.
std::function<void(double)> loadPart(const LoadProgress& progress, double from, double to) {
    if (!progress) return {};
    return [&progress, from, to](double done) { progress(from + (to - from) * done); };
}

// Shares of a load: the file read, then parsed, then its records built.
constexpr double kReadShare = 0.1, kParsedShare = 0.35;

// How far the records of a parsed text are built, once `record` is: where
// its text ends (the record's class, which the writer puts last, lies in
// the text the document was parsed in).
double builtShare(const rapidjson::Value& record, const QByteArray& text) {
    const auto cls = record.FindMember("parClass");
    if (cls == record.MemberEnd() || !cls->value.IsString() || text.isEmpty()) return 0;
    const qsizetype at = cls->value.GetString() - text.constData();
    return double(std::clamp<qsizetype>(at, 0, text.size())) / double(text.size());
}

} // namespace

LoadedList loadList(const QString& filename, QStringList* mendedNames, QStringList* mendedValues,
                    const LoadProgress& progress, const MovedText& moved) {
    registerRecordClasses();
    LoadedList out;
    QByteArray buffer;
    rapidjson::Document doc;
    std::size_t halves = 0;
    try {
        buffer = readPlainFile(filename, kMaxListFileBytes, loadPart(progress, 0, kReadShare));
        halves = parseListText(buffer, doc, loadPart(progress, kReadShare, kParsedShare));
    } catch (...) {
        out.error = exceptionMessage();
        pri.IOError.red(QStringLiteral("Error while loading the file %1!\n%2\n").arg(filename, out.error));
        return out;
    }

    ListLoader loader(filename);
    loader.halvesDropped = halves;
    if (moved) loader.moveTexts(moved);
    if (const auto built = loadPart(progress, kParsedShare, 1))
        loader.onRecordRead([built, &buffer](const rapidjson::Value& record) { built(builtShare(record, buffer)); });
    try {
        out.list = readListDocument(loader, doc);
        if (mendedNames) {
            *mendedNames = loader.reader().mendedNames();
            if (loader.halvesDropped > 0) *mendedNames << halvesDroppedLine(loader.halvesDropped);
        }
        if (mendedValues) *mendedValues = loader.reader().mendedValues();
        if (progress) progress(1);
    } catch (...) {
        const QString e = exceptionMessage();
        pri.IOError.red(QStringLiteral("Error while loading the file %1!\n%2\n%3\n").arg(filename, e, printException()));
        loader.errors << e;
    }
    out.error = loader.errors.join(QLatin1Char('\n'));
    return out;
}

namespace {

// `l` written as saveList writes it, each record `written` turns down as an
// empty place, and read again in memory as loadList reads it (the sums
// files neither written nor read); `items` as ListLoader::countItems takes
// it. Throws what the writer or the reader throws.
Value writtenAndRead(const Value& l, const QString& filename, const std::function<bool(const TABpar&)>& written = {},
                     std::optional<std::size_t> items = std::nullopt) {
    registerRecordClasses();
    recordJson::ListContext ctx;
    ctx.saveId = QStringLiteral("reread");
    QByteArray buffer;
    {
        QBuffer list(&buffer);
        list.open(QIODevice::WriteOnly);
        FileWriter fw(list);
        recordJson::writeListElement(fw.writer, l, ctx, written);
        fw.stream.Flush();
    }
    std::optional<QByteArray> side;
    if (!ctx.sideValues.empty()) {
        side.emplace();
        QBuffer sideBuffer(&*side);
        sideBuffer.open(QIODevice::WriteOnly);
        writeSideValues(sideBuffer, ctx);
    }
    ListLoader loader(filename, std::move(side));
    rapidjson::Document doc;
    parseListText(buffer, doc);
    return readListDocument(loader, doc, items);
}

} // namespace

LoadedList rereadList(const Value& l, const QString& filename) {
    LoadedList out;
    try {
        if (testSeams::listReread) testSeams::listReread();
        out.list = writtenAndRead(l, filename);
    } catch (...) {
        out.error = exceptionMessage();
    }
    return out;
}

QString rereadRefusal(const Value& l, const QString& filename, const ReadRecords& read) {
    try {
        if (testSeams::listReread) testSeams::listReread();
        const ListPrints now = listPrints(l);
        // Fewer items bound the dependencies of a record read more tightly.
        if (now.items.size() < read.itemRecords()) {
            writtenAndRead(l, filename);
            return {};
        }
        const recordJson::Reader steps;
        for (const TABpar* item : now.items) steps.noteItemAddress(*item);
        std::unordered_set<const TABpar*> changed;
        for (const auto& [record, print] : now.records)
            if (!read.has(print)) changed.insert(record);
        if (changed.empty()) return {};
        writtenAndRead(l, filename, [&changed](const TABpar& r) { return changed.contains(&r); }, now.items.size());
        return {};
    } catch (...) {
        return exceptionMessage();
    }
}

void saveRecord(const TABpar& record, const QString& filename) {
    recordJson::ListContext ctx;
    CheckedSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) saveFailed(filename, file.errorString());
    {
        FileWriter fw(file);
        recordJson::writeListElement(fw.writer, Value(record.clone()), ctx);
        fw.stream.Flush();
        if (fw.stream.failed()) saveFailed(filename, file.errorString());
    }
    // A record file of its own has no side file: every value must be plain.
    if (!ctx.sideValues.empty() || !ctx.accumulators.empty())
        saveFailed(filename, QStringLiteral("the record holds values without a plain form"));
    QString error;
    if (!file.commitChecked(&error)) saveFailed(filename, error);
    if (testSeams::recordFileWritten) testSeams::recordFileWritten(filename);
}

std::unique_ptr<TABpar> loadRecord(const QString& filename, QStringList* mendedValues) {
    registerRecordClasses();
    QByteArray buffer = readPlainFile(filename, kMaxListFileBytes);
    rapidjson::Document doc;
    recordJson::parse(buffer, doc);
    if (!doc.IsObject()) throw std::runtime_error("The file holds no single record");
    const recordJson::Reader reader;
    std::unique_ptr<TABpar> record = reader.record(doc, 0);
    if (!record) throw std::runtime_error("The file holds no readable record");
    if (mendedValues) *mendedValues = reader.mendedValues();
    return record;
}

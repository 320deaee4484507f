#pragma once
// JSON form of record-file values (RapidJSON).
//
// List files hold records, lists and plain values; a field value without a
// plain JSON form (an n-d array, or a list or map that holds an array, a
// record or an accumulator) becomes a reference into the side file, an
// accumulator a reference to its own file. Side and accumulator files hold
// every value in full ("data" form): arrays as
// {"__ndarray__": {"dtype", "shape", "data": base64 of the little-endian
// bytes}}, records as objects with "parClass", accumulators as
// {"varClass", ["stepType"], "__fields__": {...}}.
//
// Reading builds records only from the record registry and accumulators
// only of the known classes; shapes, sizes and nesting depth are checked.

#include "core/Value.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>

// Private to the core library, which builds every file of it with the same
// RapidJSON settings (its CMakeLists.txt).
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TABpar;

namespace recordSchema {
struct Context;
}

namespace recordJson {

inline constexpr int kMaxDepth = 200;

// RapidJSON output stream on a QIODevice, buffered.
class DeviceStream {
public:
    using Ch = char;
    explicit DeviceStream(QIODevice& device) : device_(device), buffer_(new char[kChunk]) {}
    // Called once per character of a file that may hold hundreds of MB:
    // kept small enough to be inlined.
    void Put(char c) {
        if (size_ == kChunk) Flush();
        buffer_[size_++] = c;
    }
    void Flush();
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    QIODevice& device_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
    bool failed_ = false;
};

// Found by argument lookup from RapidJSON's encoders, which call them
// unqualified before their own generic forms are declared.
inline void PutUnsafe(DeviceStream& s, char c) { s.Put(c); }
inline void PutReserve(DeviceStream&, std::size_t) {}

using Writer = rapidjson::PrettyWriter<DeviceStream, rapidjson::UTF8<>, rapidjson::ASCII<>, rapidjson::CrtAllocator>;
// A writer with the files' layout: 2 blanks per level.
struct FileWriter {
    explicit FileWriter(QIODevice& device) : stream(device), writer(stream) { writer.SetIndent(' ', 2); }
    DeviceStream stream;
    Writer writer;
};

// An accumulator met while writing a list file, with the record whose field
// holds it.
struct FileAccumulator {
    const Accumulator* acc;
    const TABpar* owner;
    QString field;
};

// What writing a list file collects on the way.
struct ListContext {
    QString saveId;                                          // stamped on every side-file reference
    std::vector<std::pair<QString, const Value*>> sideValues; // "ref_N" -> value
    QStringList notes;                                       // one line per side value
    std::vector<FileAccumulator> accumulators;               // met in order
};

// A list element of a list file: a list, null or a record. Throws
// std::invalid_argument for anything else. A record `written` returns
// false for is written as an empty place.
void writeListElement(Writer& w, const Value& v, ListContext& ctx,
                      const std::function<bool(const TABpar&)>& written = {});
// A value in full (side and accumulator files).
void writeData(Writer& w, const Value& v);
// Who wrote an accumulator file: the identity of the run whose sums it
// holds ("name_proc") and when that run's step was stored ("storeTime",
// seconds since the epoch; none in files of older versions and for steps
// never stored).
struct RunStamp {
    QString runId;
    std::optional<double> storeTime;
};
// An accumulator in full, its stamp, when given, in its head.
void writeAccumulator(Writer& w, const Accumulator& acc, const RunStamp* stamp = nullptr);
// The stamp stored in an accumulator object (an empty identity when it has none).
RunStamp storedRunStamp(const rapidjson::Value& j);
void writeText(Writer& w, const QString& text);

// Drops from a JSON text the escapes of half characters (a surrogate,
// U+D800 to U+DFFF, without its pair), which no text keeps; how many.
std::size_t dropHalfCharacters(QByteArray& json);
// Parses a whole JSON text in place (buffer must outlive the document),
// its half characters dropped first; returns how many. Throws
// std::runtime_error with the position of a syntax error. `passDone`, when
// given, is told the share of the parse done (0 to 1) after each pass over
// the text.
std::size_t parse(QByteArray& buffer, rapidjson::Document& doc, const std::function<void(double)>& passDone = {});

// Reading. The hooks decide what references mean for the file being read.
class Reader {
public:
    struct SideRef {
        QString key;
        QString saveId;
    };
    // Value of a side-file reference met in field `field` of a record of
    // class `cls`.
    std::function<Value(const SideRef&, const QString& cls, const QString& field)> sideRef;
    // An accumulator stored in its own file, met in field `field` of the
    // record `owner`, once every other field of the owner has been read.
    std::function<Value(std::unique_ptr<Accumulator>, const QString& path, const TABpar& owner,
                        const QString& field)>
        fileAccumulator;
    // Texts of a file read from another place than it was saved at, and the
    // names of its accumulator files, as the new place names them.
    std::function<QString(const QString&)> movedText;
    // Item records of the file: no item depends on more steps than that.
    std::size_t itemRecords = std::numeric_limits<std::size_t>::max();
    // Told of each record of a list once it is built, with its object.
    std::function<void(const rapidjson::Value& record)> listRecordRead;

    // A list element: list, null or record.
    Value listElement(const rapidjson::Value& j, int depth = 0) const;
    // A whole record object ("parClass" names its class).
    std::unique_ptr<TABpar> record(const rapidjson::Value& j, int depth) const;
    // A field value.
    Value value(const rapidjson::Value& j, const QString& cls, const QString& field, int depth) const;
    // The names the reader mended (recordSchema::oneLineName), one line
    // each, as the user would name them; each line once.
    const QStringList& mendedNames() const { return mendedNames_; }
    // The values beyond a bound that an earlier release let the user cross,
    // set to the bound (recordSchema::Context::mended), one line each.
    const QStringList& mendedValues() const { return mendedValues_; }
    // Sets the "__fields__" of an accumulator object on acc, skipping the
    // names in `skip`; the class (and step type) must match.
    void fillAccumulator(Accumulator& acc, const rapidjson::Value& j, const QStringList& skip, int depth) const;
    // Every step of a file has an address of its own: a second step at an
    // address noted is refused.
    void noteItemAddress(const TABpar& r) const;

private:
    // The fields `r`'s object did not give keep their defaults where the
    // schema takes them; else the record is refused, the field named.
    void checkMissingFields(const TABpar& r, const QSet<QString>& given, const recordSchema::Context& context) const;
    // A name of `r` with a line break or another control character, as
    // earlier files may hold: the name as the rule makes it, noted.
    Value mendedName(const TABpar& r, Value name) const;
    mutable QStringList mendedNames_;
    mutable QStringList mendedValues_;
    // Every value mended, told or not (recordSchema::Context::mends).
    mutable std::size_t valueMends_ = 0;
    // An item record just built: a process row's name is kept for the
    // lines of mends in its records; a paused step whose run record a mend
    // changed is set back to not run, and so are the records of its tabs,
    // which the file holds after its steps.
    void settleRun(TABpar& r, bool runMended, const recordSchema::Context& context) const;
    mutable QHash<QString, QString> processNames_; // by project, tree and process
    mutable QSet<QString> resetSteps_;             // by project, tree, process and step
    mutable QSet<QString> itemAddresses_;
    // A long text the file holds more than once (a run's log in its step
    // and in the Log tab's record) is read once and shared.
    QString sharedText(const rapidjson::Value& j) const;
    mutable std::unordered_multimap<std::size_t, std::pair<const rapidjson::Value*, QString>> longTexts_;
    // A new accumulator of the class (and step type) an object names.
    std::unique_ptr<Accumulator> storedAccumulator(const rapidjson::Value& j, const QString& cls,
                                                   const QString& field, int depth) const;
    // A reference to an accumulator file, through the hook.
    Value fileAccumulatorValue(const rapidjson::Value& j, const TABpar& owner, const QString& field,
                               int depth) const;
};

// A new accumulator of a stored class ("MediaPIV" with its step type, or
// "CompMin"); throws std::invalid_argument for any other name or step type,
// saying what the field holds ("holds sums of ...").
std::unique_ptr<Accumulator> createAccumulator(const QString& varClass, const Value& stepType);

QString text(const rapidjson::Value& j); // a JSON string as text

// Objects of the record class `parClass` anywhere in `root`.
std::size_t countRecords(const rapidjson::Value& root, const char* parClass);

} // namespace recordJson

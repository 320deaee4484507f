#include "core/RecordSchema_p.h"

#include "core/CALpar.h"
#include "core/INPpar.h"
#include "core/ProcessRows.h"
#include "core/Process_limits.h"
#include "core/TabTools.h"
#include "core/procTools.h"
#include "core/stepFiles.h"
#include "core/tabRegistry.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace recordSchema {

namespace {

enum class Kind { Any, Bool, Whole, Number, Text, List, Map, Record, Accumulator };

// The bound of one nesting level of a list: at most `max` entries and, with
// `count`, exactly (or at most) as many as that field of the record says.
struct Level {
    std::size_t max = kMaxListLength;
    const char* count = nullptr;
    bool exact = true;
    // At least this many entries.
    std::size_t least = 0;
    // With `count`: one entry more where this field of the record is not 0.
    const char* plusOneIf = nullptr;
    // Entries an earlier release let the user store beyond `max`: taken
    // where such values are mended (Context::mended), then cut (window rows).
    std::size_t earlierMax = 0;
};

// The widgets' range of a number, from the processing tabs' limits.
struct Range {
    const TabLimits* tab = nullptr;
    const ProcessLimit* limit = nullptr;
};

struct FieldRule {
    Kind kind = Kind::Any;
    bool nullable = false;
    bool integral = false;              // a whole number has no fraction (addresses, rows, counts)
    bool address = false;               // a list of item addresses (or of one)
    bool oneLine = false;               // a name
    // A text's bound in UTF-8 bytes, and what the field holds, for the refusal.
    std::size_t maxBytes = kMaxTextBytes;
    const char* holds = nullptr;
    bool closingSlashFree = false;      // a folder: the "/" the tabs close it with is not counted
    bool finite = false;                // a real: no NaN and no infinity
    Range range;                        // numbers, and every number of a list
    std::vector<Range> entryRanges;     // a list of lists: the range of each entry's numbers instead
    std::optional<double> alsoAccepted; // the class's default, where it lies beyond the widgets
    // Lists: the kind of every element that is not a list, and the bound of
    // each nesting level (deeper nesting is refused).
    Kind element = Kind::Any;
    bool elementNullable = false;
    std::vector<Level> levels{Level{}};
    bool itemsBound = false; // the outer level is bounded by the file's item records
    // A map whose entries are fields of this record class (a run record's
    // copies of the tab records).
    const char* entriesOf = nullptr;
    QString recordClass; // the class of a nested record
    // An Input record's camera counts: as its process type makes them.
    bool cameras = false;
};

// ---------------------------------------------------------------- the tables

const ProcessLimit* limitOf(const TabLimits& t, const char* field) {
    for (const ProcessLimit& l : t.limits)
        if (qstrcmp(l.field, field) == 0) return &l;
    return nullptr;
}

std::size_t maxCameras() {
    const ProcessLimit* l = limitOf(inputTabLimits(), "inp_ncam");
    return l ? std::size_t(l->hi) : 1;
}

Kind kindOf(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
        return Kind::Any;
    case Value::Type::Bool:
        return Kind::Bool;
    case Value::Type::Int:
        return Kind::Whole;
    case Value::Type::Real:
        return Kind::Number;
    case Value::Type::Text:
        return Kind::Text;
    case Value::Type::List:
        return Kind::List;
    case Value::Type::Map:
        return Kind::Map;
    case Value::Type::Record:
        return Kind::Record;
    case Value::Type::Accumulator:
        return Kind::Accumulator;
    case Value::Type::Array:
        return Kind::List;
    }
    return Kind::Any;
}

// The kind of every element of a default list that is not itself a list:
// texts stay texts, numbers and switches are numbers; a mixed or empty list
// says nothing.
Kind leafKind(const Value& list) {
    std::optional<Kind> found;
    std::function<bool(const Value&)> walk = [&](const Value& v) {
        for (const Value& e : v.list()) {
            if (e.isList()) {
                if (!walk(e)) return false;
                continue;
            }
            const Kind k = e.isText() ? Kind::Text : e.isNumber() ? Kind::Number : Kind::Any;
            if (k == Kind::Any || (found && *found != k)) return false;
            found = k;
        }
        return true;
    };
    return list.isList() && walk(list) && found ? *found : Kind::Any;
}

// The kind every entry of a default map shares: a text or a number (a
// switch counts as a number); a map of other or mixed entries, or an empty
// one, says nothing.
Kind entryKind(const Value& map) {
    std::optional<Kind> found;
    for (const auto& [key, e] : map.map()) {
        const Kind k = e.isText() ? Kind::Text : e.isNumber() ? Kind::Number : Kind::Any;
        if (k == Kind::Any || (found && *found != k)) return Kind::Any;
        found = k;
    }
    return found.value_or(Kind::Any);
}

// Nesting of a list whose record says nothing more (image lists per camera
// and frame, windows per row).
constexpr std::size_t kMaxDerivedDepth = 4;

// The kind a field's declaration gives; a field declared to hold several
// kinds keeps its default's.
Kind kindOf(FieldKind declared, const Value& own) {
    switch (declared) {
    case FieldKind::Bool:
        return Kind::Bool;
    case FieldKind::Int:
        return Kind::Whole;
    case FieldKind::Double:
        return Kind::Number;
    case FieldKind::Text:
        return Kind::Text;
    case FieldKind::List:
        return Kind::List;
    case FieldKind::Map:
        return Kind::Map;
    case FieldKind::Record:
        return Kind::Record;
    case FieldKind::Any:
        break;
    }
    return kindOf(own);
}

FieldRule derived(const Value& own, FieldKind declared = FieldKind::Any) {
    FieldRule r;
    r.kind = kindOf(declared, own);
    r.finite = declared == FieldKind::Double;
    if (own.isList()) {
        r.element = leafKind(own);
        r.levels.assign(kMaxDerivedDepth, Level{});
    }
    if (own.isMap()) {
        // Entries keep the kind the default's entries share (levels per
        // variable are finite numbers, colour maps texts).
        r.element = entryKind(own);
        r.finite = r.element == Kind::Number;
    }
    if (own.isRecord()) r.recordClass = own.record().parClass();
    return r;
}

FieldRule addressRule(bool outerItems) {
    FieldRule r;
    r.kind = Kind::List;
    r.element = Kind::Whole;
    r.integral = true;
    r.address = true;
    if (outerItems) {
        r.levels = {Level{}, Level{kAddressParts}};
        r.itemsBound = true;
    } else {
        r.levels = {Level{kAddressParts}};
    }
    return r;
}

FieldRule listRule(Kind element, std::vector<Level> levels, bool integral = false) {
    FieldRule r;
    r.kind = Kind::List;
    r.element = element;
    r.levels = std::move(levels);
    r.integral = integral;
    return r;
}

FieldRule orNull(Kind kind, bool integral = false) {
    FieldRule r;
    r.kind = kind;
    r.nullable = true;
    r.integral = integral;
    return r;
}

FieldRule paneSizes() {
    FieldRule r = listRule(Kind::Whole, {Level{}}, true);
    static const TabLimits panes{"", "", {{"sizes", "", 0, double(kMaxPaneSize)}}};
    r.range = {&panes, &panes.limits.front()};
    return r;
}

// Windows in the order heights, vertical spacings, widths and horizontal
// spacings, within the sizes and spacings of `limits`.
std::vector<Range> windowEntryRanges(const TabLimits& limits) {
    const Range sizes{&limits, &limits.limits[0]}, spacings{&limits, &limits.limits[1]};
    return {sizes, spacings, sizes, spacings};
}

// The Process record's windows: one whole number per window row (`Nit`)
// in each of the four lists, within the Process tab's bounds.
FieldRule windowRows() {
    FieldRule r = listRule(
        Kind::Whole,
        {Level{4, nullptr, true, 4}, Level{std::size_t(kMaxWindowRows), "Nit", true, 1, nullptr, kMaxListLength}},
        true);
    r.entryRanges = windowEntryRanges(windowLimits());
    return r;
}

// The disparity record's windows: one height, vertical spacing, width and
// horizontal spacing, within the disparity tab's bounds.
FieldRule dispWindows() {
    FieldRule r = listRule(Kind::Whole, {Level{4, nullptr, true, 4}}, true);
    r.entryRanges = windowEntryRanges(dispWindowLimits());
    return r;
}

// The Process record's per-row lists: one whole number per window row, and
// one more for the adaptive row; the direct-correlation flags are 0 or 1.
FieldRule rowList(const QString& f) {
    FieldRule r = listRule(
        Kind::Whole, {Level{std::size_t(kMaxWindowRows) + 1, "Nit", true, 1, "FlagAdaptative", kMaxListLength}}, true);
    static const TabLimits dc{"PROpar", "Process", {{"vDC", "check_DC_it", 0, 1}}};
    if (f == QLatin1String("vDC")) r.range = {&dc, &dc.limits.front()};
    return r;
}

// The record's own table, where it says more than the default's kind.
std::optional<FieldRule> tableRule(const TABpar& defaults, const QString& f, const Value& own, FieldKind declared) {
    const QString cls = defaults.parClass();
    const auto is = [&f](const char* name) { return f == QLatin1String(name); };
    const auto ofClass = [&cls](const char* name) { return cls == QLatin1String(name); };
    const std::size_t cameras = maxCameras();
    // Every record.
    if (is("ind")) return addressRule(false);
    // The image set keeps under "link" the parts of its file-name patterns.
    if (is("link") && !ofClass("ImageSet")) return addressRule(false);
    if (is("parentTab")) return orNull(Kind::Text);
    // An Input record's camera count and image lists follow its process
    // type: the window stores none without one.
    if (is("Process") && ofClass("INPpar")) {
        FieldRule r = orNull(Kind::Whole, true);
        r.nullable = false;
        return r;
    }
    if (is("Process") || is("Step")) return orNull(Kind::Whole, true);
    if (is("name") || is("basename")) {
        FieldRule r = derived(own, declared);
        r.oneLine = true;
        return r;
    }
    // The explorer's selection: a row or none.
    if (ofClass("TREpar") && (is("project") || is("process") || is("step"))) return orNull(Kind::Whole, true);
    if (ofClass("GFLpar") && (is("Geometry") || is("WindowState"))) return orNull(Kind::Text);
    if ((ofClass("OUTpar") && (is("imageFile") || is("imageFileMin"))) ||
        ((ofClass("CALpar") || ofClass("INPpar_Mivra")) && is("imageFile")))
        return orNull(Kind::Text);
    if (ofClass("ITEpar") && is("dependencies")) return addressRule(true);
    // A process row's mandatory steps: step codes, each type at most once.
    if (ofClass("ITEpar") && is("mandatory")) return listRule(Kind::Whole, {Level{stepData().size()}}, true);
    if (ofClass("PROpar") && is("Vect")) return windowRows();
    if (ofClass("PROpar_Disp") && is("Vect")) return dispWindows();
    if (ofClass("PROpar") &&
        (is("vFlagCalcVel") || is("vFlagWindowing") || is("vSemiDimCalcVel") || is("vMaxDisp") || is("vDC")))
        return rowList(f);
    if (ofClass("SPLpar") && is("sizes")) return paneSizes();
    if (ofClass("GFLpar") && is("SplitterSizes")) {
        FieldRule r = derived(own, declared);
        r.entriesOf = "";
        return r;
    }
    // Input: one frame choice and one calibration file per camera; the pair
    // lists `ncam` cameras of two frames of `nimg` images.
    // The Input tab sets the counts from the process type as it shows the
    // step: another count would change with a click, and its lists with it.
    if (ofClass("INPpar") && (is("ncam") || is("inp_ncam"))) {
        FieldRule r = derived(own, declared);
        r.integral = true;
        r.cameras = true;
        return r;
    }
    if ((ofClass("INPpar") || ofClass("ImportPar")) && (is("frame_1") || is("frame_2")))
        return listRule(Kind::Whole, {Level{cameras}}, true);
    if (ofClass("INPpar")) {
        if (is("imList"))
            return listRule(Kind::Text, {Level{cameras, "ncam"}, Level{2, nullptr}, Level{kMaxPairs, "nimg"}});
        if (is("imEx"))
            return listRule(Kind::Number, {Level{cameras, "ncam"}, Level{2, nullptr}, Level{kMaxPairs, "nimg"}});
        if (is("exImList") || is("exImEx"))
            return listRule(is("exImList") ? Kind::Text : Kind::Number,
                            {Level{cameras}, Level{2}, Level{kMaxListLength, "nExImTree", false}});
        if (is("imListMin")) return listRule(Kind::Text, {Level{cameras}, Level{2}, Level{}});
        if (is("pathCompleter")) return listRule(Kind::Text, {Level{10}});
    }
    if (ofClass("INPpar_Mivra") && is("pathCompleter")) return listRule(Kind::Text, {Level{10}});
    // Target planes: [z] or six parameters each, as the table takes them.
    if (ofClass("INPpar_Mivra") && is("plapar")) {
        FieldRule r = listRule(Kind::Number, {Level{}, Level{6}});
        // An earlier release took any number: a plane holding another is
        // emptied, as the tool shows a plane still to be given.
        static const TabLimits planes{
            "INPpar_Mivra",
            "Input",
            {{"plapar", "", -kMaxPlaneParameter, kMaxPlaneParameter, nullptr, BoundMend::entry}}};
        r.range = {&planes, &planes.limits.front()};
        return r;
    }
    if ((ofClass("INPpar") || ofClass("dataTreePar") || ofClass("VISpar") || ofClass("CALpar")) &&
        (is("calList") || is("calEx")))
        return listRule(is("calList") ? Kind::Text : Kind::Number, {Level{cameras}});
    // The folder's patterns: one entry of each list per pattern.
    const Value* patternLists = ofClass("ImageSet") ? defaults.find(QStringLiteral("lists")) : nullptr;
    if (patternLists && patternLists->isList() && patternLists->toTextList().contains(f)) {
        FieldRule r = derived(own, declared);
        r.levels = {Level{kMaxListLength, "count"}, Level{}, Level{}};
        return r;
    }
    // The run record: one status word and one text per item, its images
    // one after the other (a disparity step's per camera and frame); its
    // copies of the processing records keep to their tabs.
    if (ofClass("dataTreePar")) {
        if (is("list_Image_Files") || is("list_eim")) {
            FieldRule r = derived(own);
            r.levels.front().max = maxImageListLength();
            return r;
        }
        if (is("list_pim") || is("list_print"))
            return listRule(is("list_pim") ? Kind::Whole : Kind::Text, {Level{kMaxListLength, "nsteps"}});
        if (is("OUT_dict") || is("PRO_dict") || is("PRO_Disp_dict")) {
            FieldRule r = derived(own, declared);
            r.entriesOf = is("OUT_dict") ? "OUTpar" : is("PRO_dict") ? "PROpar" : "PROpar_Disp";
            return r;
        }
        for (const auto& [field, copied] :
             {std::pair{"SogliaNoise_Min", "SogliaNoise"}, std::pair{"SogliaStd_Min", "SogliaStd"}})
            if (is(field)) {
                FieldRule r = derived(own, declared);
                r.range = {&processMinTabLimits(), limitOf(processMinTabLimits(), copied)};
                return r;
            }
    }
    return std::nullopt;
}

// The bound of a text field (or of the texts of a list field) by what it
// holds; none for a name (one line of a line edit) or a log.
void boundText(FieldRule& r, const QString& f) {
    static const QHash<QString, std::pair<std::size_t, const char*>> bounds = [] {
        QHash<QString, std::pair<std::size_t, const char*>> b;
        // What the user gives: a folder, a subfolder, a root, a recent folder.
        for (const char* path : {"path", "path_out", "root", "root_out", "inputPath", "subfold", "userSubfold",
                                 "pathCompleter"})
            b.insert(QLatin1String(path), {kMaxPathBytes, "path"});
        // What the program joins of them or is given by a file dialog.
        for (const char* joined :
             {"outPathRoot", "inpPath", "outPath", "outName", "cfgName", "filename_proc", "imageFile", "imageFileMin",
              "image_file", "image_file_Min", "image_file_Disp", "image_file_Current", "result_file",
              "result_file_Mean", "result_file_Current"})
            b.insert(QLatin1String(joined), {kMaxJoinedPathBytes, "path"});
        for (const char* date : {"date", "createdDate", "modifiedDate", "savedDate"})
            b.insert(QLatin1String(date), {kMaxDateBytes, "date"});
        for (const char* message : {"warningMessage", "warnCR", "errorMessage"})
            b.insert(QLatin1String(message), {kMaxMessageBytes, "message"});
        for (const char* word : {"variable", "variableKey"})
            b.insert(QLatin1String(word), {kMaxWordBytes, "variable name"});
        for (const char* word : {"colorMap", "vectorColor"})
            b.insert(QLatin1String(word), {kMaxWordBytes, "colour name"});
        return b;
    }();
    const bool texts = r.kind == Kind::Text || (r.kind == Kind::List && r.element == Kind::Text);
    const auto it = bounds.constFind(f);
    if (!texts || r.oneLine || it == bounds.constEnd()) return;
    r.maxBytes = it->first;
    r.holds = it->second;
    r.closingSlashFree = r.holds == std::string_view("path");
}

// The rule of one field: the table's, else the default's kind; a number a
// processing tab sets keeps to its widgets.
FieldRule ruleFor(const TABpar& defaults, const QString& f, const Value& own, FieldKind declared) {
    FieldRule r = tableRule(defaults, f, own, declared).value_or(derived(own, declared));
    boundText(r, f);
    if (!r.range.limit)
        for (const TabLimits* t :
             {&processTabLimits(), &processMinTabLimits(), &processDispTabLimits(), &inputTabLimits()})
            if (defaults.parClass() == QLatin1String(t->parClass))
                if (const ProcessLimit* l = limitOf(*t, f.toLatin1().constData())) r.range = {t, l};
    if (r.range.limit && own.isNumber() && !own.isBool()) {
        const double d = own.toDouble();
        if (d < r.range.limit->lo || d > r.range.limit->hi) r.alsoAccepted = d;
    }
    return r;
}

// The rules of a class, built once from a record with its defaults and
// the kinds its fields are declared with.
class ClassRules {
public:
    explicit ClassRules(const TABpar& defaults) {
        DeclaredKinds declared;
        const Value* process = defaults.find(QStringLiteral("Process"));
        const Value* step = defaults.find(QStringLiteral("Step"));
        const std::unique_ptr<TABpar> built = defaults.newInstance(process ? *process : Value(), step ? *step : Value());
        for (const QString& f : defaults.fieldNames())
            if (const Value* own = defaults.find(f))
                rules_.insert(f, ruleFor(defaults, f, *own, declared.of(built.get(), f)));
    }
    const FieldRule* find(const QString& f) const {
        const auto it = rules_.constFind(f);
        return it == rules_.constEnd() ? nullptr : &*it;
    }

private:
    QHash<QString, FieldRule> rules_;
};

// What a record given for its class's rules holds.
enum class Holding { defaults, edits };

// The rules of `record`'s class, built once from its defaults: a record
// holding edits has them built the first time its class is asked.
const ClassRules& rulesOf(const TABpar& record, Holding holding = Holding::defaults) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const ClassRules>> cache;
    QMutexLocker lock(&mutex);
    auto& entry = cache[record.parClass()];
    if (entry) return *entry;
    if (holding == Holding::defaults) {
        entry = std::make_shared<const ClassRules>(record);
    } else {
        const std::unique_ptr<TABpar> defaults = record.newInstance(Value(), Value());
        entry = std::make_shared<const ClassRules>(*defaults);
    }
    return *entry;
}

// ---------------------------------------------------------------- mends

// `text` cut to its first characters that take at most `bytes` bytes in
// UTF-8, a character never split.
QString cutToBytes(const QString& text, std::size_t bytes) {
    std::size_t used = 0;
    qsizetype k = 0;
    while (k < text.size()) {
        const char16_t u = text[k].unicode();
        const bool pair = QChar::isHighSurrogate(u) && k + 1 < text.size() && text[k + 1].isLowSurrogate();
        const std::size_t n = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (used + n > bytes) break;
        used += n;
        k += pair ? 2 : 1;
    }
    return text.left(k);
}

// ---------------------------------------------------------------- window rows

// A Process record (or a run record's copy of one, a map) with more window
// rows than the tab takes, which an earlier release let the user store:
// the first rows (the coarsest) and the last (the finest, which sets the
// result's grid) are kept, every per-row list in step and the selected row
// among those kept; told once. `field` finds a field, null when missing.
void mendWindowRows(const std::function<Value*(const QString&)>& field, const Context& context) {
    Value* nit = field(QStringLiteral("Nit"));
    if (!nit || !nit->isInt() || nit->toInt64() <= kMaxWindowRows) return;
    const auto rows = std::size_t(nit->toInt64());
    const std::size_t head = std::size_t(kMaxWindowRows) - 1;
    // Keeps the head and what follows the rows cut (the last row, the
    // adaptive row's entry).
    const auto cut = [&](Value* list) {
        if (!list || !list->isList() || list->size() < rows) return;
        Value::List& l = list->list();
        l.erase(l.begin() + qsizetype(head), l.begin() + qsizetype(rows - 1));
    };
    if (Value* vect = field(QStringLiteral("Vect")); vect && vect->isList())
        for (Value& entry : vect->list()) cut(&entry);
    for (const RowList& l : kRowLists) cut(field(l.list));
    *nit = Value(kMaxWindowRows);
    const QString line = QStringLiteral("The %1 window rows of \"Vect\" are more than the %2 that the Process tab "
                                        "allows: the first %3 and the last (the finest) were kept.")
                             .arg(rows)
                             .arg(kMaxWindowRows)
                             .arg(head);
    noteMend(context, line);
    Value* row = field(QStringLiteral("row"));
    if (!row || !row->isInt() || row->toInt64() <= qint64(head)) return;
    const qint64 was = row->toInt64();
    const qint64 now = was >= qint64(rows) - 1 ? was - qint64(rows - std::size_t(kMaxWindowRows)) : qint64(head);
    *row = Value(static_cast<long long>(now));
    for (const RowList& l : kRowLists) {
        const Value* list = field(l.list);
        Value* selected = field(l.selected);
        if (list && selected && list->isList() && std::size_t(now) < list->size()) *selected = (*list)[std::size_t(now)];
    }
}

// An Output record whose root leaves its step's longest file name (a
// temporary name included) longer than a file name holds, which an earlier
// release admitted: every pair was computed and the store then failed. The
// root is kept and shown as not admitted, told once.
void mendLongRoot(TABpar& record, const Context& context) {
    const Value* root = record.find(QStringLiteral("root"));
    Value* valid = record.find(QStringLiteral("OptionValidRoot"));
    const Value* process = record.find(QStringLiteral("Process"));
    const Value* step = record.find(QStringLiteral("Step"));
    // Without a valid folder the tab judges no root: the folder's problem stands alone.
    const Value* path = record.find(QStringLiteral("OptionValidPath"));
    if (!root || !root->isText() || !valid || !process || !step || (valid->isNumber() && valid->toDouble() == 0) ||
        (path && path->isNumber() && path->toDouble() != 1))
        return;
    const QString why = rootNameProblem(root->toText(), rootNameBytesAllowed(process->toCode(), step->toCode()));
    if (why.isEmpty()) return;
    *valid = Value(0);
    if (Value* done = record.find(QStringLiteral("OptionDone"))) *done = Value(0);
    noteMend(context, why + QStringLiteral(" The root is not admitted, to be given again in the Output tab."));
}

// ---------------------------------------------------------------- the values

// A parsed file's value, as the checks see it.
struct JsonNode {
    const rapidjson::Value& j;
    static bool isMember(const rapidjson::Value& o, const char* name) { return o.FindMember(name) != o.MemberEnd(); }
    bool isNull() const { return j.IsNull(); }
    bool isBool() const { return j.IsBool(); }
    bool isInt() const { return j.IsInt64(); }
    bool isNumber() const { return j.IsNumber() || j.IsBool(); }
    double number() const { return j.IsBool() ? double(j.GetBool()) : j.GetDouble(); }
    bool isText() const { return j.IsString(); }
    std::size_t textBytes() const { return j.GetStringLength(); }
    bool endsWithSlash() const { return j.GetStringLength() > 0 && j.GetString()[j.GetStringLength() - 1] == '/'; }
    // Characters as a line edit counts them (UTF-16 units): one per UTF-8
    // lead byte, two for a character beyond the basic plane.
    std::size_t textUnits() const {
        std::size_t n = 0;
        for (std::size_t k = 0; k < j.GetStringLength(); ++k) {
            const auto b = static_cast<unsigned char>(j.GetString()[k]);
            n += (b & 0xC0) != 0x80;
            n += b >= 0xF0;
        }
        return n;
    }
    bool isList() const { return j.IsArray(); }
    std::size_t size() const { return j.IsArray() ? j.Size() : j.MemberCount(); }
    JsonNode at(std::size_t k) const { return {j[rapidjson::SizeType(k)]}; }
    bool isRecord() const { return j.IsObject() && isMember(j, "parClass"); }
    bool isAccumulator() const { return j.IsObject() && isMember(j, "varClass"); }
    QString recordClass() const {
        const auto it = j.FindMember("parClass");
        return it != j.MemberEnd() && it->value.IsString() ? QString::fromUtf8(it->value.GetString()) : QString();
    }
    // A value kept in the side file (or an array of a data file). A record
    // or sums given those marks too are what their class says, and checked
    // so: the reader builds them as such.
    bool isElsewhere() const {
        return j.IsObject() && !isMember(j, "parClass") && !isMember(j, "varClass") &&
               (isMember(j, "__file_ref__") || isMember(j, "__ndarray__"));
    }
    std::size_t arrayElements() const { return 0; }
    bool isMap() const { return j.IsObject() && !isRecord() && !isAccumulator() && !isElsewhere(); }
    template <class F> void forEachEntry(F&& f) const {
        for (const auto& m : j.GetObject())
            f(QString::fromUtf8(m.name.GetString(), m.name.GetStringLength()), JsonNode{m.value});
    }
    std::optional<long long> entryCount(const QString& key) const {
        const QByteArray k = key.toUtf8();
        const auto it = j.FindMember(k.constData());
        if (it == j.MemberEnd() || !it->value.IsInt64()) return std::nullopt;
        return it->value.GetInt64();
    }
    Value repr() const {
        if (j.IsNumber()) return j.IsInt64() ? Value(static_cast<long long>(j.GetInt64())) : Value(j.GetDouble());
        return Value(kindName());
    }
    QString kindName() const {
        return j.IsNull()     ? QStringLiteral("null")
               : j.IsBool()   ? QStringLiteral("boolean")
               : j.IsNumber() ? QStringLiteral("number")
               : j.IsString() ? QStringLiteral("text")
               : j.IsArray()  ? QStringLiteral("list")
               : isRecord()   ? QStringLiteral("record")
               : isAccumulator() ? QStringLiteral("record of sums")
                              : QStringLiteral("map");
    }
};

// A built value (from a side file, or a record made by the program). A
// numeric array is seen as the nested list of numbers it stands for, one
// level per dimension (without dimensions, one number).
struct ValueNode {
    explicit ValueNode(const Value& value) : v(&value), a(value.isArray() ? &value.array() : nullptr) {}
    const Value* v;
    // An array, and the part of it this node is: the elements from `offset`
    // on, of the dimensions from `dim` on.
    const NdArray* a;
    std::size_t dim = 0, offset = 0;

    bool isElement() const { return a && dim == a->ndim(); }
    bool isNull() const { return !a && v->isNull(); }
    bool isBool() const { return a ? isElement() && a->dtype() == NdArray::DType::Bool : v->isBool(); }
    bool isInt() const {
        if (!a) return v->isInt();
        const NdArray::DType t = a->dtype();
        return isElement() && t != NdArray::DType::Bool && t != NdArray::DType::Float32 && t != NdArray::DType::Float64;
    }
    bool isNumber() const { return a ? isElement() : v->isNumber(); }
    double number() const { return a ? a->at(offset) : v->toDouble(); }
    bool isText() const { return !a && v->isText(); }
    bool endsWithSlash() const { return v->toText().endsWith(QLatin1Char('/')); }
    // Bytes as the file holds the text (UTF-8), without converting it.
    std::size_t textBytes() const {
        std::size_t n = 0;
        for (const QChar c : v->toText()) {
            const char16_t u = c.unicode();
            n += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
        }
        return n;
    }
    std::size_t textUnits() const { return std::size_t(v->toText().size()); }
    bool isList() const { return a ? dim < a->ndim() : v->isList(); }
    std::size_t size() const {
        if (a) return std::size_t(a->shape()[dim]);
        return v->isMap() ? v->map().size() : v->size();
    }
    ValueNode at(std::size_t k) const {
        if (!a) return ValueNode((*v)[k]);
        ValueNode e = *this;
        std::size_t stride = 1;
        for (std::size_t d = dim + 1; d < a->ndim(); ++d) stride *= std::size_t(a->shape()[d]);
        e.dim = dim + 1;
        e.offset = offset + k * stride;
        return e;
    }
    bool isRecord() const { return !a && v->isRecord(); }
    bool isAccumulator() const { return !a && v->isAccumulator(); }
    QString recordClass() const { return isRecord() ? v->record().parClass() : QString(); }
    bool isElsewhere() const { return false; }
    std::size_t arrayElements() const { return a && dim == 0 ? a->size() : 0; }
    bool isMap() const { return !a && v->isMap(); }
    template <class F> void forEachEntry(F&& f) const {
        for (const auto& [key, e] : v->map())
            f(key.isText() ? key.text() : QString::number(key.toInt()), ValueNode(e));
    }
    std::optional<long long> entryCount(const QString& key) const {
        const Value* e = v->map().find(key);
        if (!e || !e->isInt()) return std::nullopt;
        return e->toInt64();
    }
    Value repr() const {
        if (isInt()) return Value(static_cast<long long>(number()));
        if (isNumber()) return a ? Value(number()) : *v;
        return Value(kindName());
    }
    QString kindName() const {
        return isNumber() ? QStringLiteral("number")
               : a        ? QStringLiteral("numeric array")
               : isText() ? QStringLiteral("text")
                          : Value::typeName(v->type());
    }
};

constexpr double kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();

QString kindText(Kind k) {
    switch (k) {
    case Kind::Bool:
        return QStringLiteral("boolean");
    case Kind::Whole:
        return QStringLiteral("whole number");
    case Kind::Number:
        return QStringLiteral("number");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::List:
        return QStringLiteral("list");
    case Kind::Map:
        return QStringLiteral("map");
    case Kind::Record:
        return QStringLiteral("record");
    case Kind::Accumulator:
        return QStringLiteral("accumulator");
    case Kind::Any:
        break;
    }
    return QStringLiteral("value");
}

// A refusal of field `name` of a record of class `cls`.
QString fieldSays(const QString& name, const QString& cls, const QString& what) {
    return QStringLiteral("The field \"%1\" of a %2 record %3").arg(name, cls, what);
}

// One field's checks, with what to name in a refusal.
class FieldCheck {
public:
    FieldCheck(const TABpar& defaults, const QString& name, const FieldRule& rule, const Context& context)
        : defaults_(defaults), name_(name), rule_(rule), context_(context) {}

    template <class N> void field(const N& n) const {
        if (n.isElsewhere()) return;
        if (n.arrayElements() > maxImageListLength())
            refuse(QStringLiteral("holds an array of %1 numbers, more than any list of a file holds")
                       .arg(n.arrayElements()));
        if (n.isNull()) {
            if (!rule_.nullable && rule_.kind != Kind::Any)
                refuse(QStringLiteral("is empty where a %1 is expected").arg(kindText(rule_.kind)));
            return;
        }
        if (rule_.kind == Kind::List) {
            if (!n.isList()) refuse(QStringLiteral("holds a %1 where a list is expected").arg(n.kindName()));
            list(n, 0);
            return;
        }
        if (rule_.kind == Kind::Map || (rule_.kind == Kind::Any && n.isMap())) {
            if (rule_.kind == Kind::Map && !n.isMap())
                refuse(QStringLiteral("holds a %1 where a map is expected").arg(n.kindName()));
            map(n);
            return;
        }
        if (rule_.kind == Kind::Any && n.isList()) {
            list(n, 0);
            return;
        }
        scalar(n, rule_.kind, true);
    }

    // A checked value as the field takes it: where the field holds a list,
    // numbers or lists of numbers, each array becomes what it stands for (a
    // list whose elements may be any value keeps an array among them).
    void take(Value& v) const {
        takeWhole(v);
        mendBounds(v);
        takeKind(v);
        mendRows(v);
    }

    // A run record's copy of a Process record with more window rows than
    // the tab takes: cut as the record is (mendRecord).
    void mendRows(Value& v) const {
        if (context_.mended && rule_.entriesOf && qstrcmp(rule_.entriesOf, "PROpar") == 0 && v.isMap())
            mendWindowRows([&v](const QString& f) { return v.map().find(f); }, context_);
    }

private:
    void takeKind(Value& v) const {
        switch (rule_.kind) {
        case Kind::List:
            if (holdsNumbers(rule_.element)) takeNumbers(v);
            else if (v.isArray()) v = arrayValue(v.array(), 0, 0);
            return;
        case Kind::Bool:
        case Kind::Whole:
        case Kind::Number:
            takeNumbers(v);
            return;
        case Kind::Map:
        case Kind::Any:
            if (v.isMap()) takeEntries(v);
            return;
        default:
            return;
        }
    }

public:
    // A whole number given as a real (1.0) becomes the whole number: an
    // address or a row is compared as the window writes it.
    void takeWhole(Value& v) const {
        const bool whole = rule_.kind == Kind::Whole || (rule_.kind == Kind::List && rule_.element == Kind::Whole);
        if (whole) wholeNumbers(v);
    }
    // Each number beyond a side of the field's range that the range mends
    // becomes the bound, and each path longer than a path holds is cut to
    // it, told (Context::mended); the copies of a run record by their own
    // fields' rules.
    void mendBounds(Value& v) const {
        if (!context_.mended) return;
        if (holdsPaths()) {
            mendPaths(v);
            return;
        }
        if (rule_.entriesOf && *rule_.entriesOf && v.isMap()) {
            const std::unique_ptr<TABpar> fields = TABpar::create(QLatin1String(rule_.entriesOf));
            if (!fields) return;
            const ClassRules& rules = rulesOf(*fields);
            for (auto& [key, e] : v.map().entries())
                if (key.isText())
                    if (const FieldRule* r = rules.find(key.text()))
                        FieldCheck(*fields, key.text(), *r, context_).mendBounds(e);
            return;
        }
        if (!rule_.entryRanges.empty() && v.isList()) {
            auto& entries = v.list();
            for (std::size_t k = 0; k < entries.size() && k < rule_.entryRanges.size(); ++k)
                mendNumbers(entries[k], rule_.entryRanges[k]);
            return;
        }
        mendNumbers(v, rule_.range);
    }
    void mendNumbers(Value& v, const Range& range) const {
        if (!range.limit || range.limit->mend == BoundMend::none) return;
        const ProcessLimit& l = *range.limit;
        // The limit named by this field, for the line that tells the mend.
        const auto tell = [&](const auto& line) {
            ProcessLimit named = l;
            const QByteArray field = name_.toLatin1();
            named.field = field.constData();
            noteMend(context_, line(named));
        };
        if (v.isList()) {
            if (const Value* beyond = l.mend == BoundMend::entry ? numberBeyond(v, l) : nullptr) {
                tell([&](const ProcessLimit& n) { return limitEmptiedText(*range.tab, n, *beyond); });
                v = Value(Value::List{});
                return;
            }
            for (Value& e : v.list()) mendNumbers(e, range);
            return;
        }
        if (!v.isNumber() || v.isBool()) return;
        const std::optional<double> bound = mendedBound(l, v.toDouble());
        if (!bound) return;
        tell([&](const ProcessLimit& n) { return limitMendedText(*range.tab, n, v, *bound); });
        v = v.isInt() ? Value(static_cast<long long>(*bound)) : Value(*bound);
    }
    // The first number of list `v` itself (not of a list inside it) beyond
    // `l`, NaN among them; none when each is within.
    static const Value* numberBeyond(const Value& v, const ProcessLimit& l) {
        for (const Value& e : v.list())
            if (e.isNumber() && !e.isBool() && !(e.toDouble() >= l.lo && e.toDouble() <= l.hi)) return &e;
        return nullptr;
    }

    // A path's text beyond the bound a path holds, which an earlier release
    // let the user type, cut to the bound: what is left names no folder or
    // file the tab finds, so the tab marks it for the user to give again.
    void mendPaths(Value& v) const {
        if (v.isList()) {
            for (Value& e : v.list()) mendPaths(e);
            return;
        }
        if (!v.isText()) return;
        const ValueNode text(v);
        const std::size_t bytes = text.textBytes();
        if (bytes <= rule_.maxBytes + (rule_.closingSlashFree && text.endsWithSlash())) return;
        noteMend(
            context_,
            fieldSays(
                name_, defaults_.parClass(),
                textTooLong(bytes) +
                    QStringLiteral(": it was cut to %1 bytes, to be given again in its tab.").arg(rule_.maxBytes)));
        v = Value(cutToBytes(v.toText(), rule_.maxBytes));
    }
    bool holdsPaths() const { return rule_.holds && std::string_view(rule_.holds) == "path"; }

    static void wholeNumbers(Value& v) {
        if (v.isList()) {
            for (Value& e : v.list()) wholeNumbers(e);
        } else if (v.isReal()) {
            const double x = v.toDouble();
            if (std::trunc(x) == x && x >= kIntMin && x <= kIntMax) v = Value(static_cast<long long>(x));
        }
    }

private:
    static Value arrayValue(const NdArray& a, std::size_t dim, std::size_t offset) {
        if (dim == a.ndim()) {
            const double x = a.at(offset);
            switch (a.dtype()) {
            case NdArray::DType::Bool:
                return Value(x != 0);
            case NdArray::DType::Float32:
            case NdArray::DType::Float64:
                return Value(x);
            default:
                return Value(static_cast<long long>(x));
            }
        }
        std::size_t stride = 1;
        for (std::size_t d = dim + 1; d < a.ndim(); ++d) stride *= std::size_t(a.shape()[d]);
        Value::List out;
        out.reserve(std::size_t(a.shape()[dim]));
        for (std::int64_t k = 0; k < a.shape()[dim]; ++k)
            out.push_back(arrayValue(a, dim + 1, offset + std::size_t(k) * stride));
        return Value(std::move(out));
    }

    static bool holdsNumbers(Kind k) { return k == Kind::Bool || k == Kind::Whole || k == Kind::Number; }

    static void takeNumbers(Value& v) {
        if (v.isArray()) {
            v = arrayValue(v.array(), 0, 0);
        } else if (v.isList()) {
            for (Value& e : v.list()) takeNumbers(e);
        }
    }

    void takeEntries(Value& map) const {
        std::vector<ValueMap::Entry>& entries = map.map().entries();
        if (!rule_.entriesOf) {
            if (holdsNumbers(rule_.element))
                for (auto& [key, e] : entries) takeNumbers(e);
            return;
        }
        if (!*rule_.entriesOf) {
            for (auto& [key, e] : entries) takeNumbers(e);
            return;
        }
        const std::unique_ptr<TABpar> fields = TABpar::create(QLatin1String(rule_.entriesOf));
        if (!fields) return;
        const ClassRules& rules = rulesOf(*fields);
        for (auto& [key, e] : entries) {
            const QString field = key.isText() ? key.text() : QString::number(key.toInt());
            if (const FieldRule* r = rules.find(field)) FieldCheck(*fields, field, *r, context_).take(e);
        }
    }

public:
    QString textTooLong(std::size_t bytes) const {
        if (!rule_.holds)
            return QStringLiteral("holds a text of %1 bytes, more than any file of the program holds").arg(bytes);
        return QStringLiteral("holds a text of %1 bytes, more than a %2 holds (%3)")
            .arg(bytes)
            .arg(QLatin1String(rule_.holds))
            .arg(rule_.maxBytes);
    }

private:
    [[noreturn]] void refuse(const QString& what) const {
        throw std::invalid_argument(fieldSays(name_, defaults_.parClass(), what).toStdString());
    }

    // `field`: the field's own value, not an element of its list.
    template <class N> void scalar(const N& n, Kind kind, bool field = false) const {
        switch (kind) {
        case Kind::Any:
            return;
        case Kind::Bool:
        case Kind::Number:
            if (!n.isNumber()) refuse(QStringLiteral("holds a %1 where a number is expected").arg(n.kindName()));
            // A switch read as NaN would be on.
            if (kind == Kind::Bool && !std::isfinite(n.number()))
                refuse(QStringLiteral("holds %1 where a switch (true or false) is expected").arg(n.repr().repr()));
            // A widget's range, below, names the field's tab.
            if (field && rule_.finite && !rule_.range.limit && !std::isfinite(n.number()))
                refuse(QStringLiteral("holds %1 where a finite number is expected").arg(n.repr().repr()));
            break;
        case Kind::Whole: {
            if (!n.isNumber()) refuse(QStringLiteral("holds a %1 where a whole number is expected").arg(n.kindName()));
            const double x = n.number();
            const bool fraction = rule_.integral && (n.isBool() || std::trunc(x) != x);
            if (!(x >= kIntMin && x <= kIntMax) || fraction)
                refuse(QStringLiteral("holds %1 where a whole number from %2 to %3 is expected")
                           .arg(n.repr().repr())
                           .arg(qlonglong(kIntMin))
                           .arg(qlonglong(kIntMax)));
            break;
        }
        case Kind::Text:
            if (!n.isText()) refuse(QStringLiteral("holds a %1 where a text is expected").arg(n.kindName()));
            // A line break is mended as the value is taken (oneLineName).
            if (rule_.oneLine && n.textUnits() > kMaxNameLength)
                refuse(QStringLiteral("is not a name of at most %1 characters").arg(kMaxNameLength));
            // A longer path an earlier release let the user type is cut as
            // it is taken (mendPaths).
            if (n.textBytes() > rule_.maxBytes + (rule_.closingSlashFree && n.endsWithSlash()) &&
                !(context_.mended && holdsPaths()))
                refuse(textTooLong(n.textBytes()));
            return;
        case Kind::Record:
            if (!n.isRecord() || n.recordClass() != rule_.recordClass)
                refuse(QStringLiteral("holds a %1 where a %2 record is expected")
                           .arg(n.isRecord() ? n.recordClass() + QStringLiteral(" record") : n.kindName(),
                                rule_.recordClass));
            return;
        case Kind::Accumulator:
            if (!n.isAccumulator()) refuse(QStringLiteral("holds a %1 where sums are expected").arg(n.kindName()));
            return;
        case Kind::List:
        case Kind::Map:
            return;
        }
        if (const ProcessLimit* l = rule_.range.limit) {
            const double x = n.number();
            // A value an earlier release let the user store is set to the
            // bound as it is taken (mendBounds).
            const bool mended = context_.mended && (mendedBound(*l, x) || l->mend == BoundMend::entry);
            if (!(x >= l->lo && x <= l->hi) && !(rule_.alsoAccepted && x == *rule_.alsoAccepted) && !mended) {
                ProcessLimit named = *l;
                const QByteArray field = name_.toLatin1();
                named.field = field.constData();
                throw std::invalid_argument(limitText(*rule_.range.tab, named, n.repr()).toStdString());
            }
        }
        if (field && rule_.cameras) camerasOfProcess(n.number());
    }

    // The count `x` of an Input record's cameras (its own, or the one the
    // user asked for) as the Input tab makes it from the process type and
    // the asked count (INPpar::cameras).
    void camerasOfProcess(double x) const {
        if (!context_.count) return;
        const auto process = context_.count(QStringLiteral("Process"));
        if (!process || *process < kIntMin || *process > kIntMax) return;
        const bool asked = name_ == QLatin1String("inp_ncam");
        const std::optional<long long> given =
            asked ? std::optional<long long>(static_cast<long long>(x)) : context_.count(QStringLiteral("inp_ncam"));
        const int askedCount = given ? int(std::clamp<long long>(*given, 0, static_cast<long long>(kIntMax))) : 0;
        const int cameras = INPpar::cameras(TypeCode(int(*process)), askedCount);
        if (x != cameras)
            refuse(QStringLiteral("holds %1 where its process type%2 make%3 it %4")
                       .arg(static_cast<long long>(x))
                       .arg(asked ? QString() : QStringLiteral(" and \"inp_ncam\""),
                            asked ? QStringLiteral("s") : QString())
                       .arg(cameras));
    }

    std::optional<std::size_t> countOf(const char* field) const {
        if (!context_.count) return std::nullopt;
        const auto n = context_.count(QLatin1String(field));
        if (!n || *n < 0) return std::nullopt;
        return std::size_t(*n);
    }

    template <class N> void list(const N& n, std::size_t depth) const {
        if (depth >= rule_.levels.size())
            refuse(QStringLiteral("nests lists deeper than %1 levels").arg(rule_.levels.size()));
        const Level& level = rule_.levels[depth];
        std::size_t max = depth == 0 && rule_.itemsBound ? std::max(context_.itemRecords, kMinDependencies) : level.max;
        const std::size_t size = n.size();
        if (size < level.least) {
            const auto entries = [](std::size_t k) {
                return k == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(k);
            };
            refuse(QStringLiteral("holds a list of %1 where at least %2 %3 expected")
                       .arg(entries(size), entries(level.least),
                            level.least == 1 ? QStringLiteral("is") : QStringLiteral("are")));
        }
        if (level.count) {
            auto count = countOf(level.count);
            if (!count)
                refuse(
                    QStringLiteral("holds a list whose length \"%1\" does not give").arg(QLatin1String(level.count)));
            QString says = QStringLiteral("\"%1\" says").arg(QLatin1String(level.count));
            if (level.plusOneIf && context_.count)
                if (const auto flag = context_.count(QLatin1String(level.plusOneIf)); flag && *flag != 0) {
                    ++*count;
                    says = QStringLiteral("\"%1\" and \"%2\" say")
                               .arg(QLatin1String(level.count), QLatin1String(level.plusOneIf));
                }
            if (level.exact ? size != *count : size > *count)
                refuse(QStringLiteral("holds a list of %1 entries where %2 %3").arg(size).arg(says).arg(*count));
        }
        if (size > max && !(context_.mended && size <= level.earlierMax))
            refuse(QStringLiteral("holds %1 elements, more than such a list can have (%2)").arg(size).arg(max));
        for (std::size_t k = 0; k < size; ++k) {
            const N e = n.at(k);
            // Checked once built, as the value it stands for.
            if (e.isElsewhere()) continue;
            if (depth == 0 && k < rule_.entryRanges.size()) {
                FieldRule entry = rule_;
                entry.range = rule_.entryRanges[k];
                entry.entryRanges.clear();
                FieldCheck(defaults_, name_, entry, context_).element(e, depth);
            } else {
                element(e, depth);
            }
        }
    }

    // Entry `e` of a list at `depth`: a list one level deeper, or a value.
    template <class N> void element(const N& e, std::size_t depth) const {
        if (e.isList()) {
            list(e, depth + 1);
        } else if (e.isNull()) {
            if (!rule_.elementNullable && rule_.element != Kind::Any)
                refuse(QStringLiteral("holds an empty place where a %1 is expected").arg(kindText(rule_.element)));
        } else if (e.isMap() || e.isRecord() || e.isAccumulator()) {
            if (rule_.element != Kind::Any)
                refuse(QStringLiteral("holds a %1 where a %2 is expected").arg(e.kindName(), kindText(rule_.element)));
        } else if (rule_.address) {
            try {
                scalar(e, rule_.element);
            } catch (const std::invalid_argument&) {
                refuse(QStringLiteral("is neither empty nor an address (at most %1 whole numbers)").arg(kAddressParts));
            }
        } else if (rule_.element == Kind::Text && !e.isText()) {
            refuse(QStringLiteral("holds a %1 where a list of names is expected").arg(e.kindName()));
        } else {
            scalar(e, rule_.element);
        }
    }

    template <class N> void map(const N& n) const {
        if (n.size() > kMaxMapEntries)
            refuse(QStringLiteral("holds a map of %1 entries, more than any record has").arg(n.size()));
        if (!rule_.entriesOf) {
            if (rule_.element == Kind::Any) return;
            n.forEachEntry([&](const QString& key, const N& e) {
                if (e.isElsewhere()) return;
                const bool fits = rule_.element == Kind::Text ? e.isText() : e.isNumber();
                if (!fits)
                    refuse(QStringLiteral("holds a %1 under \"%2\" where a %3 is expected")
                               .arg(e.kindName(), key, kindText(rule_.element)));
                scalar(e, rule_.element, true);
            });
            return;
        }
        if (!*rule_.entriesOf) {
            // The window's splitters: pane sizes by name.
            const FieldRule sizes = paneSizes();
            n.forEachEntry([&](const QString&, const N& e) { FieldCheck(defaults_, name_, sizes, context_).field(e); });
            return;
        }
        const std::unique_ptr<TABpar> fields = TABpar::create(QLatin1String(rule_.entriesOf));
        if (!fields) return;
        const ClassRules& rules = rulesOf(*fields);
        Context entries;
        entries.count = [&n](const QString& key) { return n.entryCount(key); };
        entries.mended = context_.mended;
        n.forEachEntry([&](const QString& key, const N& e) {
            if (const FieldRule* r = rules.find(key)) FieldCheck(*fields, key, *r, entries).field(e);
        });
    }

    const TABpar& defaults_;
    const QString& name_;
    const FieldRule& rule_;
    const Context& context_;
};

template <class N> void check(const TABpar& defaults, const QString& name, const N& loaded, const Context& context) {
    const FieldRule* rule = rulesOf(defaults).find(name);
    if (!rule) return;
    FieldCheck(defaults, name, *rule, context).field(loaded);
}

} // namespace

std::size_t maxImageListLength() { return 2 * maxCameras() * kMaxListLength; }

void noteMend(const Context& context, const QString& line) {
    if (!context.mended) return;
    if (context.mends) ++*context.mends;
    const QString process = context.process ? context.process() : QString();
    const QString told = process.isEmpty() ? line : QStringLiteral("Process \"%1\": %2").arg(process, line);
    if (!context.mended->contains(told)) *context.mended << told;
}

QString oneLineName(const QString& text) {
    const qsizetype most = qsizetype(kMaxNameLength);
    QString out;
    out.reserve(std::min(text.size(), most));
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            if (out.size() + 2 > most) break;
            out += c;
            out += text[++k];
            continue;
        }
        if (c.isSurrogate()) continue;
        if (out.size() + 1 > most) break;
        const bool control = c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                             c == QChar::ParagraphSeparator;
        out += control ? QChar(QLatin1Char(' ')) : c;
    }
    return out;
}

QString wholeCharacters(const QString& text) {
    const auto lone = [&text](qsizetype k) {
        const QChar c = text[k];
        if (c.isHighSurrogate()) return !(k + 1 < text.size() && text[k + 1].isLowSurrogate());
        return c.isLowSurrogate() && !(k > 0 && text[k - 1].isHighSurrogate());
    };
    qsizetype first = 0;
    while (first < text.size() && !(text[first].isSurrogate() && lone(first))) ++first;
    if (first == text.size()) return text;
    QString out = text.left(first);
    for (qsizetype k = first; k < text.size(); ++k)
        if (!text[k].isSurrogate() || !lone(k)) out += text[k];
    return out;
}

bool holdsName(const TABpar& defaults, const QString& name) {
    const FieldRule* rule = rulesOf(defaults).find(name);
    return rule && rule->oneLine;
}

bool holdsLayout(const TABpar& defaults, const QString& name) {
    static const QStringList window{QStringLiteral("Geometry"),         QStringLiteral("WindowState"),
                                    QStringLiteral("SplitterSizes"),    QStringLiteral("ScrollAreaValues"),
                                    QStringLiteral("FloatGeometry"),    QStringLiteral("FloatVisible")};
    const QString cls = defaults.parClass();
    return (cls == QLatin1String("GFLpar") && window.contains(name)) ||
           (cls == QLatin1String("SPLpar") && name == QLatin1String("sizes"));
}

QString textProblem(const TABpar& record, const QString& name, const QString& text) {
    const FieldRule* rule = rulesOf(record, Holding::edits).find(name);
    if (!rule || !rule->holds) return {};
    // A UTF-16 unit takes at most 3 UTF-8 bytes: most edits need no count.
    if (std::size_t(text.size()) * 3 <= rule->maxBytes) return {};
    const std::size_t bytes = std::size_t(text.toUtf8().size());
    if (bytes <= rule->maxBytes + (rule->closingSlashFree && text.endsWith(QLatin1Char('/')))) return {};
    return fieldSays(name, record.parClass(), FieldCheck(record, name, *rule, Context{}).textTooLong(bytes));
}

void checkField(const TABpar& defaults, const QString& name, const Value& loaded, const Context& context) {
    check(defaults, name, ValueNode(loaded), context);
}

Value takenValue(const TABpar& defaults, const QString& name, Value loaded, const Context& context) {
    const FieldRule* rule = rulesOf(defaults).find(name);
    if (!rule) return loaded;
    const FieldCheck check(defaults, name, *rule, context);
    check.takeWhole(loaded);
    check.mendBounds(loaded);
    check.mendRows(loaded);
    return loaded;
}

void mendRecord(TABpar& record, const Context& context) {
    if (!context.mended) return;
    if (record.parClass() == QLatin1String("PROpar"))
        mendWindowRows([&record](const QString& f) { return record.find(f); }, context);
    if (record.parClass() == QLatin1String("OUTpar")) mendLongRoot(record, context);
}

Value checkedValue(const TABpar& defaults, const QString& name, Value loaded, const Context& context) {
    const FieldRule* rule = rulesOf(defaults).find(name);
    if (!rule) return loaded;
    const FieldCheck check(defaults, name, *rule, context);
    check.field(ValueNode(loaded));
    check.take(loaded);
    return loaded;
}

void checkField(const TABpar& defaults, const QString& name, const rapidjson::Value& loaded, const Context& context) {
    check(defaults, name, JsonNode{loaded}, context);
}

namespace {

QString withArticle(const QString& cls) {
    const bool vowel = !cls.isEmpty() && QStringLiteral("AEIOU").contains(cls.front().toUpper());
    return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + cls;
}

// The class of the records of each store level.
QString levelClass(std::size_t level) {
    static const QStringList tabs = [] {
        QStringList out;
        for (const TabKind& t : tabRegistry()) out << t.parClass;
        return out;
    }();
    if (level == 0) return QStringLiteral("TREpar");
    if (level == 1) return QStringLiteral("ITEpar");
    return level - 2 < std::size_t(tabs.size()) ? tabs[qsizetype(level - 2)] : QString();
}

// The name of the process whose entries begin with `path` (its project,
// tree and process).
QString processName(const Value& levels, const std::vector<std::size_t>& path) {
    if (path.size() < 3) return {};
    const Value* v = &levels;
    for (std::size_t k : {std::size_t(1), path[0], path[1], path[2], std::size_t(0)}) {
        if (!v->isList() || k >= v->size()) return {};
        v = &(*v)[k];
    }
    const Value* name = v->isRecord() ? v->record().find(QStringLiteral("name")) : nullptr;
    return name && name->isText() ? name->toText() : QString();
}

} // namespace

QString storeClassProblem(const Value& levels) {
    if (!levels.isList()) return {};
    QString problem;
    std::vector<std::size_t> path;
    for (std::size_t level = 0; level < levels.size() && problem.isEmpty(); ++level) {
        const QString expected = levelClass(level);
        if (expected.isEmpty()) continue;
        std::function<void(const Value&)> walk = [&](const Value& v) {
            if (v.isList()) {
                for (std::size_t k = 0; k < v.size() && problem.isEmpty(); ++k) {
                    path.push_back(k);
                    walk(v[k]);
                    path.pop_back();
                }
                return;
            }
            if (!v.isRecord() || v.record().parClass() == expected) return;
            const QString held = withArticle(v.record().parClass());
            const QString process = processName(levels, path);
            const QString of = process.isEmpty() ? QString() : QStringLiteral(" of the process \"%1\"").arg(process);
            if (level == 0)
                problem = QStringLiteral("The projects hold %1 record where TREpar records belong").arg(held);
            else if (level == 1)
                problem = QStringLiteral("The rows and steps%1 hold %2 record where ITEpar records belong").arg(of, held);
            else
                problem = QStringLiteral("The %1 history%2 holds %3 record where %4 records belong")
                              .arg(tabRegistry()[level - 2].name, of, held, expected);
        };
        walk(levels[level]);
    }
    return problem;
}

QString recordProblem(const TABpar& record) {
    const std::unique_ptr<TABpar> defaults = record.newInstance(Value(), Value());
    Context context;
    context.count = [&record](const QString& field) -> std::optional<long long> {
        const Value* v = record.find(field);
        return v && v->isInt() ? std::optional<long long>(v->toInt64()) : std::nullopt;
    };
    // The fields a processing tab sets first, in the order it shows them:
    // the refusal names what the user would see first.
    QStringList order;
    for (const TabLimits* t : {&processTabLimits(), &processMinTabLimits(), &processDispTabLimits()})
        if (record.parClass() == QLatin1String(t->parClass))
            for (const ProcessLimit& l : t->limits) order << QLatin1String(l.field);
    for (const QString& f : record.fieldNames())
        if (!order.contains(f)) order << f;
    try {
        for (const QString& f : order)
            if (const Value* v = record.find(f)) checkField(*defaults, f, *v, context);
    } catch (const std::invalid_argument& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace recordSchema

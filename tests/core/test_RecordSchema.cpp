// What a record file may give a field: its declared kind (never the literal
// its default is written with), names measured as a line edit measures
// them, entries of a map by the kind its default's entries share, an
// Input record's process type; and the other forms a value can take in a
// file (a record of another class, a reference, an array, a name given
// twice).

#include "core/CALpar.h"
#include "core/INPpar.h"
#include "core/ImageSet.h"
#include "core/PROpar.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/recordClasses.h"
#include "core/tabRegistry.h"
#include "core/workspaceRecords.h"

#include "InlineArray.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

struct SchemaCase {
    const char* label;
    std::function<std::unique_ptr<TABpar>()> make;
    const char* field;
    Value value;
    const char* refusal; // empty: taken
};

Value perVariable(Value img) { return Value(ValueMap{{"img", std::move(img)}, {"dispMap", 0.0}}); }

QString repeated(const QString& unit, int n) {
    QString s;
    for (int k = 0; k < n; ++k) s += unit;
    return s;
}

void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.label; }

const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<SchemaCase> schemaCases() {
    auto vis = [] { return std::make_unique<VISpar>(ProcStep{ProcessTypes::piv, StepTypes::piv}); };
    auto visOut = [] { return std::make_unique<VISpar::OUT>(); };
    auto mivra = [] { return std::make_unique<PROpar_Mivra>(); };
    auto run = [] { return std::make_unique<dataTreePar>(); };
    auto project = [] { return std::make_unique<TREpar>(); };
    auto input = [] { return std::make_unique<INPpar>(ProcStep{ProcessTypes::spiv, StepTypes::spiv}); };
    auto targets = [] { return std::make_unique<INPpar_Mivra>(); };
    auto planes = [](std::initializer_list<double> z) {
        Value::List rows;
        for (double v : z) rows.push_back(Value::listOf({v}));
        return Value(std::move(rows));
    };
    const QString e = QStringLiteral("e"), eAcute = QString(QChar(0xE9)), smile = QString::fromUtf8("\U0001F600");
    return {
        // Reals whose default is written as a whole number hold any finite number.
        {"VisLevelBeyondInt", vis, "max", 3e9, ""},
        {"VisLevelNegativeBeyondInt", vis, "min", -3e9, ""},
        {"DotSpacingAtItsSpinsMaximum", mivra, "DotDx", 1e22, ""},
        {"CylinderRadiusAtItsSpinsMaximum", mivra, "CylRad", 1e22, ""},
        {"VisOutputResolution", visOut, "xres", 1e23, ""},
        {"RunTime", run, "procTime", 1.5e10, ""},
        {"VisLevelNaN", vis, "max", nan, "holds nan where a finite number is expected"},
        {"VisLevelInfinity", vis, "range", std::numeric_limits<double>::infinity(), "finite number"},
        // Whole numbers stay whole numbers of the int range.
        {"ContourLevelsBeyondInt", vis, "nclev", 3e9, "whole number from"},
        // A name is as long as a line edit counts it.
        {"NameOfTwoByteCharacters", project, "name", repeated(eAcute, 20000), ""},
        {"NameAtTheLineEditsLength", project, "name", repeated(e, 32767), ""},
        {"NameBeyondTheLineEditsLength", project, "name", repeated(e, 32768), "at most 32767 characters"},
        {"NameOfPairsAtTheLength", project, "name", repeated(smile, 16383) + e, ""},
        {"NameOfPairsBeyondTheLength", project, "name", repeated(smile, 16384), "at most 32767 characters"},
        // A map's entries keep the kind of its default's entries.
        {"LevelsPerVariable", vis, "vmax", perVariable(1e308), ""},
        {"LevelsPerVariableText", vis, "vmax", perVariable(QStringLiteral("text")), "holds a text under \"img\""},
        {"LevelsPerVariableNaN", vis, "vmin", perVariable(nan), "finite number"},
        {"LevelsPerVariableList", vis, "vrange", perVariable(Value::listOf({1})), "holds a list under \"img\""},
        {"ColourMapsPerVariable", vis, "vcolorMap", Value(ValueMap{{"img", 3}}), "where a text is expected"},
        // A target plane's parameters are numbers within the bound its table keeps to.
        {"TargetPlanes", targets, "plapar", planes({-1e6, 0, 1e6}), ""},
        {"TargetPlaneOfSixParameters", targets, "plapar", Value::listOf({Value::listOf({1, 2.5, -3, 4, 5, 6})}), ""},
        {"TargetPlaneOfSevenParameters", targets, "plapar", Value::listOf({Value::listOf({1, 2, 3, 4, 5, 6, 7})}),
         "\"plapar\""},
        // An Input record's cameras and lists follow its process type.
        {"InputWithoutProcessType", input, "Process", Value(), "is empty"},
    };
}

class RecordSchemaTable : public ::testing::TestWithParam<SchemaCase> {
protected:
    void SetUp() override { registerRecordClasses(); }
    QTemporaryDir dir;
};

// Through a file the program writes (the reader's own path), and on the
// value itself (the path of values read from side files).
TEST_P(RecordSchemaTable, FileAndValueTakeOrRefuseAlike) {
    const SchemaCase& c = GetParam();
    std::unique_ptr<TABpar> record = c.make();
    const std::unique_ptr<TABpar> defaults = TABpar::create(record->parClass());
    ASSERT_TRUE(defaults) << record->parClass().toStdString();
    record->setAttr(QString::fromLatin1(c.field), c.value);

    const QString file = dir.filePath(QStringLiteral("f.fluxa_piv"));
    saveList(Value::listOf({Value(std::move(record))}), file);
    const LoadedList loaded = loadList(file);
    QString onValue;
    try {
        recordSchema::checkField(*defaults, QString::fromLatin1(c.field), c.value, {});
    } catch (const std::invalid_argument& e) {
        onValue = QString::fromStdString(e.what());
    }
    if (*c.refusal == '\0') {
        EXPECT_TRUE(loaded.list) << loaded.error.toStdString();
        EXPECT_EQ(onValue, QString());
    } else {
        EXPECT_FALSE(loaded.list);
        EXPECT_TRUE(loaded.error.contains(QLatin1String(c.refusal))) << loaded.error.toStdString();
        EXPECT_TRUE(onValue.contains(QLatin1String(c.refusal))) << onValue.toStdString();
        EXPECT_TRUE(onValue.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.field)))) << onValue.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Schema, RecordSchemaTable, ::testing::ValuesIn(schemaCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The name rule every name editor and the reader apply.
TEST(OneLineName, ControlCharactersBecomeBlanksAndAPairIsNeverSplit) {
    const QString smile = QString::fromUtf8("\U0001F600"), e = QStringLiteral("e");
    const QChar high = smile[0];
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Run 3, camera B"), QStringLiteral("Run 3, camera B")},
        {QStringLiteral("Run 3, camera B\n"), QStringLiteral("Run 3, camera B ")},
        {QStringLiteral("a\r\nb\tc\x01" "d"), QStringLiteral("a  b c d")},
        {QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"), QStringLiteral("a b")},
        {e + high + e, e + e},
        {repeated(smile, 20000), repeated(smile, 16383)},
        {e + repeated(smile, 20000), e + repeated(smile, 16383)},
        {repeated(e, 32766) + high, repeated(e, 32766)},
        {repeated(e, 40000), repeated(e, 32767)},
    };
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString made = recordSchema::oneLineName(text);
        EXPECT_EQ(made.size(), name.size());
        EXPECT_TRUE(made == name);
        EXPECT_TRUE(recordSchema::oneLineName(made) == made) << "a name stays as it is";
    }
}

} // namespace

// ------------------------------------------------------------------------
// The other forms a value can take in a file, each read through the
// reader's door (the list file, its side file and the class of each level
// of a store): a record of another class in a history, a reference the
// side file does not resolve, an inline array, a name given twice.

namespace {

const QString kMark = QStringLiteral("@@form@@");
const Value kPiv(ProcessTypes::piv);

// The levels of a project file: one project, one PIV process of one PIV
// step, and each tab's history of that step holding its default record.
Value projectLevels() {
    TREpar project;
    project["name"] = QStringLiteral("Project 1");
    ITEpar row(ProcStep{kPiv, Value()});
    row["name"] = QStringLiteral("P1");
    row.setInd(Value::listOf({0, 0, 0, -1, 0}));
    ITEpar step(ProcStep{kPiv, Value(StepTypes::piv)});
    step.setInd(Value::listOf({0, 0, 0, 0, 0}));
    // Each level: the project's entry, [process list, bin].
    const auto project1 = [](Value process) {
        return Value::listOf({Value::listOf({Value::listOf({std::move(process)}), Value(Value::List{})})});
    };
    Value::List levels{Value::listOf({Value(project)}), project1(Value::listOf({Value(row), Value(step)}))};
    // A history per step (the versions of the step), then an empty slot.
    for (const TabKind& tab : tabRegistry())
        levels.push_back(
            project1(Value::listOf({Value::listOf({Value(tab.newRecord(kPiv, Value(StepTypes::piv)))}), Value()})));
    return Value(std::move(levels));
}

std::size_t tabIndex(const QString& tab) { return std::size_t(tabRegistryNames().indexOf(tab)); }
Value& newestOf(Value& levels, const QString& tab) { return levels[2 + tabIndex(tab)][0][0][0][0][0]; }
TABpar& newest(Value& levels, const QString& tab) { return newestOf(levels, tab).record(); }
Value& stepOf(Value& levels) { return levels[1][0][0][0][1]; }
ITEpar& step(Value& levels) { return dynamic_cast<ITEpar&>(stepOf(levels).record()); }

template <class T> QByteArray inlineArray(std::vector<std::int64_t> shape, std::vector<T> values) {
    return inlineArray(NdArray::fromVector<T>(std::move(shape), std::span<const T>(values)));
}

// The Process record's windows (three rows of 128, 64, 32 and 64, 16, 8) as
// an array of `rows` rows.
QByteArray windowsArray(std::int64_t rows) {
    std::vector<std::int64_t> v;
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t x : r % 2 ? std::vector<std::int64_t>{64, 16, 8} : std::vector<std::int64_t>{128, 64, 32})
            v.push_back(x);
    return inlineArray<std::int64_t>({rows, 3}, v);
}

// A form that leaves the marked member out.
const QByteArray kLeftOut = "<left out>";

struct FormCase {
    std::string label;
    std::function<void(Value& levels)> edit; // sets a field to kMark where `form` goes
    QByteArray form; // written in place of the mark; "$saveId" stands for the file's save
    QString refusal; // empty: taken
    std::function<void(Value& levels)> taken = {};
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

std::function<void(Value&)> marking(const QString& tab, const char* field) {
    return [tab, field](Value& l) { newest(l, tab)[QLatin1String(field)] = kMark; };
}

std::vector<FormCase> formCases() {
    std::vector<FormCase> cases;
    cases.push_back({"AsWritten", [](Value&) {}, {}, {}});
    // Every history holds records of its tab's class only.
    const QStringList tabs = tabRegistryNames();
    for (qsizetype k = 0; k < tabs.size(); ++k) {
        const QString tab = tabs[k], other = tabs[(k + 1) % tabs.size()];
        const QString otherClass = tabRegistry()[std::size_t((k + 1) % tabs.size())].newRecord(kPiv, Value())->parClass();
        cases.push_back({"ClassSwapIn" + tab.toStdString(),
                         [tab, other](Value& l) { newestOf(l, tab) = Value(newest(l, other).duplicate()); }, {},
                         QStringLiteral("The %1 history of the process \"P1\" holds a").arg(tab) +
                             (QStringLiteral("AEIOU").contains(otherClass[0]) ? "n " : " ") + otherClass + " record"});
    }
    cases.push_back({"ClassSwapInTheTabAreaNested", [](Value& l) { newestOf(l, "TabArea") = Value(ImportPar()); }, {},
                     "The TabArea history of the process \"P1\" holds an ImportPar record where SPLpar records belong"});
    cases.push_back({"ClassSwapOfAStep", [](Value& l) { stepOf(l) = Value(ImageSet()); }, {},
                     "The rows and steps of the process \"P1\" hold an ImageSet record where ITEpar records belong"});
    cases.push_back({"ClassSwapOfAProject", [](Value& l) { l[0][0] = Value(GFLpar()); }, {},
                     "The projects hold a GFLpar record where TREpar records belong"});
    // A reference the side file does not resolve; a resolved one is
    // checked like the value it stands for.
    const QByteArray ref999 = R"({"__file_ref__": "ref_999", "__save_id__": "$saveId"})";
    const auto withSideFile = [](std::function<void(Value&)> edit) {
        return [edit](Value& l) {
            // A list that holds any value keeps an array: written to the side file.
            step(l).procdata()["Imin"] = Value(NdArray(NdArray::DType::UInt16, {2, 5}));
            edit(l);
        };
    };
    cases.push_back({"ReferenceWithoutSideFileInAList", marking("Process", "Vect"), ref999,
                     "The field \"Vect\" of a PROpar record refers to the value \"ref_999\" of the side file"});
    cases.push_back({"ReferenceWithoutSideFileInAStep", [](Value& l) { step(l)["mandatory"] = kMark; }, ref999,
                     "The field \"mandatory\" of a ITEpar record refers to the value \"ref_999\""});
    cases.push_back({"ReferenceWithoutSideFileInANullableText", marking("Output", "imageFile"), ref999,
                     "The field \"imageFile\" of a OUTpar record refers to the value \"ref_999\""});
    cases.push_back({"ReferenceTheSideFileLacks", withSideFile(marking("Process", "Vect")), ref999,
                     "\"Vect\" of a PROpar record refers to the value \"ref_999\" of the side file"});
    cases.push_back({"ReferenceToAnotherSave", withSideFile(marking("Process", "Vect")),
                     R"({"__file_ref__": "ref_0", "__save_id__": "another"})", "which another save of"});
    cases.push_back({"ReferenceResolvedToAValueTheFieldNeverHolds", withSideFile(marking("Process", "Vect")),
                     R"({"__file_ref__": "ref_0", "__save_id__": "$saveId"})",
                     "The field \"Vect\" of a PROpar record holds a list of 2 entries where at least 4"});
    // An inline array where the field holds a list or a number is checked,
    // and taken, as that list or number; elsewhere it is refused.
    cases.push_back({"ArrayOfWindowRows", marking("Process", "Vect"), windowsArray(4), {},
                     [](Value& l) {
                         const Value& v = newest(l, "Process")["Vect"];
                         EXPECT_TRUE(v.isList() && v[0].isList() && v[0][0].isInt()) << v.repr().toStdString();
                         EXPECT_EQ(v, PROpar(ProcStep{kPiv, Value(StepTypes::piv)})["Vect"]);
                     }});
    cases.push_back({"ArrayOfWindowRowsOneShort", marking("Process", "Vect"), windowsArray(3),
                     "The field \"Vect\" of a PROpar record holds a list of 3 entries"});
    cases.push_back({"ArrayOfWindowRowsOfReals", marking("Process", "Vect"),
                     inlineArray<double>({4, 3}, std::vector<double>(12, 16.5)), "\"Vect\""});
    cases.push_back({"ArrayOfPerRowFlagsBeyondTheirBox", marking("Process", "vDC"),
                     inlineArray<std::int64_t>({3}, {0, 2, 0}), "\"vDC\""});
    cases.push_back({"ArrayOfPerRowHalfWidths", marking("Process", "vSemiDimCalcVel"),
                     inlineArray<std::int32_t>({3}, {0, 0, 0}), {},
                     [](Value& l) { EXPECT_EQ(newest(l, "Process")["vSemiDimCalcVel"], Value::listOf({0, 0, 0})); }});
    cases.push_back({"ArrayOfMandatorySteps", [](Value& l) { step(l)["mandatory"] = kMark; },
                     inlineArray<std::int64_t>({1}, {StepTypes::piv}), {},
                     [](Value& l) { EXPECT_EQ(step(l)["mandatory"], Value::listOf({StepTypes::piv})); }});
    cases.push_back({"ArrayOfMandatoryStepsOfReals", [](Value& l) { step(l)["mandatory"] = kMark; },
                     inlineArray<double>({1}, {1.5}), "\"mandatory\""});
    cases.push_back({"ArrayWithoutDimensionsForANumber", marking("Process", "SogliaMed"),
                     inlineArray<double>({}, {2.5}), {},
                     [](Value& l) {
                         const Value& v = newest(l, "Process")["SogliaMed"];
                         EXPECT_TRUE(v.isReal() && v.toDouble() == 2.5) << v.repr().toStdString();
                     }});
    cases.push_back({"ArrayWithoutDimensionsBeyondItsSpin", marking("Process", "SogliaMed"),
                     inlineArray<double>({}, {-1}), "\"SogliaMed\""});
    cases.push_back({"ArrayOfOneForANumber", marking("Process", "SogliaMed"), inlineArray<double>({1}, {2.5}),
                     "The field \"SogliaMed\" of a PROpar record holds a numeric array where a number is expected"});
    cases.push_back({"ArrayForASwitch", marking("Output", "FlagSave"), inlineArray<std::int64_t>({2}, {1, 0}),
                     "The field \"FlagSave\" of a OUTpar record holds a numeric array where a number is expected"});
    cases.push_back({"ArrayForAText", marking("Output", "root"), inlineArray<std::int64_t>({2}, {1, 0}),
                     "The field \"root\" of a OUTpar record holds a numeric array where a text is expected"});
    cases.push_back({"ArrayForANullableText", marking("Output", "imageFile"), inlineArray<double>({}, {1}),
                     "The field \"imageFile\" of a OUTpar record holds a number where a text is expected"});
    cases.push_back({"ArrayForRecentFolders", marking("Input", "pathCompleter"), inlineArray<std::int64_t>({1}, {1}),
                     "\"pathCompleter\" of a INPpar record holds a number where a list of names is expected"});
    cases.push_back({"ArrayForAMap", marking("Vis", "vmax"), inlineArray<double>({1}, {1}),
                     "The field \"vmax\" of a VISpar record holds a numeric array where a map is expected"});
    cases.push_back({"ArrayForARunRecord", [](Value& l) { step(l)["procdata"] = kMark; },
                     inlineArray<double>({1}, {1}),
                     "The field \"procdata\" of a ITEpar record holds a numeric array where a dataTreePar record"});
    cases.push_back({"ArrayInTheRunRecordsCopy", [](Value& l) { step(l).procdata()["PRO_dict"] = kMark; },
                     "{\"Nit\": 3, \"Vect\": " + windowsArray(4) + "}", {},
                     [](Value& l) {
                         const Value& v = step(l).procdata()["PRO_dict"].map().at("Vect");
                         EXPECT_TRUE(v.isList() && v[0].isList()) << v.repr().toStdString();
                     }});
    cases.push_back({"ArrayInTheRunRecordsCopyOneShort", [](Value& l) { step(l).procdata()["PRO_dict"] = kMark; },
                     "{\"Nit\": 3, \"Vect\": " + windowsArray(3) + "}", "\"Vect\""});
    // A record names each field once.
    cases.push_back({"FieldTwice", marking("Process", "Nit"), "3, \"Nit\": 4",
                     "The PROpar record names the field \"Nit\" twice"});
    cases.push_back({"ImageSetCountTwice", [](Value& l) { newest(l, "Input")["imSet"].record()["count"] = kMark; },
                     "0, \"count\": 2", "The ImageSet record names the field \"count\" twice"});
    cases.push_back({"MapEntryTwice", marking("Vis", "vmax"), R"({"img": 1.0, "img": 2.0})",
                     "The field \"vmax\" of a VISpar record holds a map that names \"img\" twice"});
    // A switch read as NaN would be on.
    cases.push_back({"SwitchOfNaN", [](Value& l) { newest(l, "Vis_Mivra")["FlagRunning"] = nan; }, {},
                     "\"FlagRunning\" of a VISpar_Mivra record holds nan where a switch"});
    // Sums that name no file, or of no step type.
    cases.push_back({"SumsNamingNoFile", [](Value& l) { step(l).procdata()["mediaPIV"] = kMark; },
                     R"({"__file_ref__": 5, "varClass": "MediaPIV", "stepType": 3})",
                     "The field \"mediaPIV\" of a dataTreePar record refers to its sums without naming their file"});
    cases.push_back({"SumsOfNoStepType", [](Value& l) { step(l).procdata()["mediaPIV"] = kMark; },
                     R"({"__file_ref__": "", "varClass": "MediaPIV", "stepType": 1.5})",
                     "The field \"mediaPIV\" of a dataTreePar record holds sums of the step type 1.5"});
    // A value is checked by its field's rules whatever marks it carries.
    cases.push_back({"RecordWithASideValuesMarksInAText", marking("Output", "path"),
                     R"({"parClass": "INPpar", "__file_ref__": "ref_0", "__save_id__": "$saveId"})",
                     "The field \"path\" of a OUTpar record holds a record where a text is expected"});
    cases.push_back({"RecordWithAnArraysMarksForWindowRows", marking("Process", "Vect"),
                     R"({"parClass": "INPpar", "__ndarray__": {"dtype": "int64", "shape": [0], "data": ""}})",
                     "The field \"Vect\" of a PROpar record holds a record where a list is expected"});
    cases.push_back({"SumsInAText", marking("Output", "path"), R"({"__file_ref__": "", "varClass": "CompMin"})",
                     "The field \"path\" of a OUTpar record holds a record of sums where a text is expected"});
    // A field left out keeps its default only where the field may hold it.
    cases.push_back({"InputRecordWithoutItsProcessType", marking("Input", "Process"), kLeftOut,
                     "The INPpar record does not give the field \"Process\""});
    cases.push_back({"OutputRecordWithoutItsRoot", marking("Output", "root"), kLeftOut, {},
                     [](Value& l) { EXPECT_TRUE(newest(l, "Output")["root"].isText()); }});
    // An address written with reals is taken as the window writes it.
    cases.push_back({"AddressOfReals",
                     [](Value& l) {
                         for (Value& part : step(l)["ind"].list()) part = part.toDouble();
                     },
                     {}, {},
                     [](Value& l) {
                         for (const Value& part : step(l)["ind"].list()) EXPECT_TRUE(part.isInt()) << part.repr().toStdString();
                     }});
    return cases;
}

class RecordFormTable : public ::testing::TestWithParam<FormCase> {
protected:
    void SetUp() override { registerRecordClasses(); }
    QTemporaryDir dir;
};

// Written by the program, the form put in place of one value, read back as
// a project file is: refused with the field (or the history) named, or
// taken as what it stands for.
TEST_P(RecordFormTable, ReadThroughTheDoor) {
    const FormCase& c = GetParam();
    Value levels = projectLevels();
    c.edit(levels);
    const QString file = dir.filePath(QStringLiteral("f.fluxa_proj"));
    saveList(levels, file);
    if (!c.form.isEmpty()) {
        QByteArray text = readAll(file);
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("\"__save_id__\": \"([^\"]+)\"")).match(QString::fromLatin1(text));
        QByteArray form = c.form;
        form.replace("$saveId", id.captured(1).toLatin1());
        ASSERT_TRUE(text.contains('"' + kMark.toLatin1() + '"')) << c.label;
        if (c.form == kLeftOut) {
            const QRegularExpression member(QStringLiteral("\\s*\"[^\"]+\": \"%1\",").arg(kMark));
            text.replace(member.match(QString::fromLatin1(text)).captured(0).toLatin1(), QByteArray());
        } else {
            text.replace('"' + kMark.toLatin1() + '"', form);
        }
        writeAll(file, text);
    }
    const LoadedList loaded = loadList(file);
    const QString refusal = loaded.list ? recordSchema::storeClassProblem(*loaded.list) : loaded.error;
    if (c.refusal.isEmpty()) {
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(loaded.error, QString());
        if (c.taken && loaded.list) {
            Value back = *loaded.list;
            c.taken(back);
        }
    } else {
        EXPECT_TRUE(refusal.contains(c.refusal)) << refusal.toStdString() << "\n  expected: " << c.refusal.toStdString();
    }
}

// A side file that gives one value twice is refused: one of the two would
// be taken unchecked.
TEST(SideFile, AValueGivenTwiceIsRefused) {
    registerRecordClasses();
    QTemporaryDir dir;
    Value levels = projectLevels();
    step(levels).procdata()["Imin"] = Value(NdArray(NdArray::DType::UInt16, {2, 5}));
    const QString file = dir.filePath(QStringLiteral("f.fluxa_proj"));
    saveList(levels, file);
    const QString side = sideFileName(file);
    QByteArray text = readAll(side);
    ASSERT_TRUE(text.contains("\"ref_0\":"));
    text.replace("\"ref_0\":", "\"ref_0\": 1, \"ref_0\":");
    writeAll(side, text);
    const LoadedList loaded = loadList(file);
    EXPECT_FALSE(loaded.list);
    EXPECT_TRUE(loaded.error.contains(QStringLiteral("gives the value \"ref_0\" twice"))) << loaded.error.toStdString();
}

// `levels` written as a project file and read back; the values mended on
// the way in `mended`.
LoadedList writtenAndRead(const Value& levels, const QTemporaryDir& dir, QStringList& mended) {
    const QString file = dir.filePath(QStringLiteral("f.fluxa_proj"));
    saveList(levels, file);
    return loadList(file, nullptr, &mended);
}

// A window size an earlier version let the user store beyond the Process
// tab's bound is set to the bound, told in one line however many records
// hold it.
TEST(BoundMend, AWindowSizeAboveTheBoundIsSetToItAndToldOnce) {
    registerRecordClasses();
    QTemporaryDir dir;
    Value levels = projectLevels();
    newest(levels, "Process")["Vect"][0][0] = 70000;
    step(levels).procdata()["PRO_dict"] = ValueMap{{QStringLiteral("Nit"), newest(levels, "Process")["Nit"]},
                                                   {QStringLiteral("Vect"), newest(levels, "Process")["Vect"]}};
    QStringList mended;
    LoadedList loaded = writtenAndRead(levels, dir, mended);
    ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
    EXPECT_EQ(loaded.error, QString());
    EXPECT_EQ(newest(*loaded.list, "Process")["Vect"][0][0], Value(65536));
    EXPECT_EQ(step(*loaded.list).procdata()["PRO_dict"].map().at("Vect")[0][0], Value(65536));
    EXPECT_EQ(mended,
              QStringList{QStringLiteral("Process \"P1\": The value 70000 of \"Vect\" is out of the range 4 to 65536 "
                                         "that the Process tab allows: it was set to 65536.")});
    // Below the bound is no value an earlier version stored: refused.
    newest(levels, "Process")["Vect"][0][0] = 0;
    step(levels).procdata()["PRO_dict"] = ValueMap{};
    EXPECT_FALSE(writtenAndRead(levels, dir, mended).list);
}

// Values an earlier release let the user store where no value is nearest:
// a path longer than a path holds (the records, the run record's copy and a
// list of recent folders) is cut to the bound, whole characters kept; a
// target plane holding a value no plane takes (NaN, an infinity, beyond the
// bound) is emptied, as the calibration tool shows a plane still to be
// given. The file opens, each mend told once, headed by its process; a
// value refused by itself (a side file's) stays refused.
TEST(BoundMend, APathOrAPlaneWithNoNearestValueIsCutOrEmptiedAndToldOnce) {
    registerRecordClasses();
    QTemporaryDir dir;
    const double inf = std::numeric_limits<double>::infinity();
    const QString accents = repeated(QString(QChar(0xE9)), 2500);          // 5000 bytes
    const QString pairs = repeated(QString::fromUtf8("\U0001F600"), 1250); // 5000 bytes
    const QString cut = QStringLiteral("it was cut to 4096 bytes, to be given again in its tab.");
    const auto plane = [](std::initializer_list<double> p) { return Value(Value::List(p.begin(), p.end())); };
    const struct {
        const char* what;
        const char* tab;
        const char* field;
        Value value;
        Value mended; // as the record holds it once read
        QString told;
    } cases[] = {
        {"an Output folder of 5000 bytes", "Output", "path", QString(5000, QLatin1Char('p')),
         QString(4096, QLatin1Char('p')),
         QStringLiteral("Process \"P1\": The field \"path\" of a OUTpar record holds a text of 5000 bytes, more than a "
                        "path holds (4096): ") +
             cut},
        {"an Output root of two-byte characters", "Output", "root", accents, accents.left(2048),
         QStringLiteral("\"root\" of a OUTpar record holds a text of 5000 bytes")},
        {"an Input folder of characters beyond the basic plane", "Input", "path", pairs, pairs.left(2048),
         QStringLiteral("\"path\" of a INPpar record holds a text of 5000 bytes")},
        {"a closing slash past the bound", "Output", "subfold", QString(4096, QLatin1Char('s')) + QStringLiteral("/"),
         QString(4096, QLatin1Char('s')) + QStringLiteral("/"), QString()},
        {"recent folders", "Input", "pathCompleter",
         Value::listOf({QStringLiteral("/data/"), QString(4097, QLatin1Char('q'))}),
         Value::listOf({QStringLiteral("/data/"), QString(4096, QLatin1Char('q'))}),
         QStringLiteral("\"pathCompleter\" of a INPpar record holds a text of 4097 bytes")},
        {"target planes of NaN and the infinities", "Input_Mivra", "plapar",
         Value::listOf({plane({nan}), plane({1}), plane({inf}), plane({-inf})}),
         Value::listOf({Value::List{}, plane({1}), Value::List{}, Value::List{}}),
         QStringLiteral("Process \"P1\": The value nan of \"plapar\" is out of the range -1000000 to 1000000 that the "
                        "Input tab allows: the entry holding it was emptied, for the Input tab to ask for it again.")},
        {"a target plane beyond the bound", "Input_Mivra", "plapar", Value::listOf({plane({1e308})}),
         Value::listOf({Value::List{}}), QStringLiteral("The value 1e+308 of \"plapar\"")},
        {"a plane of six parameters, one NaN", "Input_Mivra", "plapar",
         Value::listOf({plane({0, 0, nan, 0, 0, 5}), plane({0, 0, 0, 0, 0, 6})}),
         Value::listOf({Value::List{}, plane({0, 0, 0, 0, 0, 6})}), QStringLiteral("The value nan of \"plapar\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value levels = projectLevels();
        const QString field = QLatin1String(c.field);
        newest(levels, QLatin1String(c.tab))[field] = c.value;
        // The run record's copy of the Output record is mended alike.
        if (QLatin1String(c.tab) == QLatin1String("Output"))
            step(levels).procdata()["OUT_dict"] = ValueMap{{field, c.value}};
        QStringList mended;
        LoadedList loaded = writtenAndRead(levels, dir, mended);
        ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
        EXPECT_EQ(loaded.error, QString());
        Value& read = *loaded.list;
        EXPECT_EQ(newest(read, QLatin1String(c.tab))[field], c.mended);
        if (QLatin1String(c.tab) == QLatin1String("Output"))
            EXPECT_EQ(step(read).procdata()["OUT_dict"].map().at(field), c.mended);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(mended.isEmpty()) << mended.join("\n").toStdString();
        } else {
            ASSERT_EQ(mended.filter(c.told).size(), 1) << mended.join("\n").toStdString();
        }
        // Read by itself, as a side file's value is, it is refused still.
        const std::unique_ptr<TABpar> defaults = TABpar::create(newest(levels, QLatin1String(c.tab)).parClass());
        if (!c.told.isEmpty())
            EXPECT_THROW(recordSchema::checkField(*defaults, field, c.value, {}), std::invalid_argument);
    }
}

// A paused step whose run record holds a value that a mend changes would go
// on from sums of the settings the file held with the mended ones: it is set
// back to not run (a fresh run record, the records of its tabs not run
// either), in a line of its own. A step that ran to its end keeps its run,
// as does a paused step with nothing mended.
TEST(BoundMend, APausedStepWhoseRunRecordIsMendedIsSetBackToNotRun) {
    registerRecordClasses();
    QTemporaryDir dir;
    const QString reset = QStringLiteral(
        "Process \"P1\": The step \"%1\" was paused with settings mended above: it was set back to not run, and Run "
        "computes it again from its first pair with the mended settings.");
    const struct {
        const char* what;
        int state;
        bool mendedRun;
        bool setBack;
    } cases[] = {
        {"paused, its window mended", RunState::stopped, true, true},
        {"done, its window mended", RunState::finalized, true, false},
        {"paused, nothing mended", RunState::stopped, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value levels = projectLevels();
        ITEpar& item = step(levels);
        item["flagRun"] = c.state;
        item["progress"] = 2;
        dataTreePar& run = item.procdata();
        run["flagRun"] = c.state;
        run["name_proc"] = QStringLiteral("the earlier run");
        run["PRO_dict"] = ValueMap{{QStringLiteral("Nit"), newest(levels, "Process")["Nit"]},
                                   {QStringLiteral("Vect"), newest(levels, "Process")["Vect"]}};
        if (c.mendedRun) run["PRO_dict"].map().at("Vect")[0][0] = 70000;
        for (const char* tab : {"Input", "Output", "Process"}) newest(levels, QLatin1String(tab))["flagRun"] = c.state;
        const QString name = item["name"].toText();
        QStringList mended;
        LoadedList loaded = writtenAndRead(levels, dir, mended);
        ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
        Value& read = *loaded.list;
        const ITEpar& kept = step(read);
        const int state = c.setBack ? RunState::notRun : c.state;
        EXPECT_EQ(kept["flagRun"].toInt(), state);
        EXPECT_EQ(kept.procdata()["flagRun"].toInt(), state);
        EXPECT_EQ(kept["progress"].toInt(), c.setBack ? 0 : 2);
        EXPECT_EQ(kept.procdata()["name_proc"] == Value(QStringLiteral("the earlier run")), !c.setBack)
            << "a fresh run record";
        EXPECT_EQ(kept.procdata()["ind"], kept["ind"]);
        for (const char* tab : {"Input", "Output", "Process"})
            EXPECT_EQ(newest(read, QLatin1String(tab))["flagRun"].toInt(), state) << tab;
        EXPECT_EQ(mended.filter(reset.arg(name)).size(), c.setBack ? 1 : 0) << mended.join("\n").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordFormTable, ::testing::ValuesIn(formCases()),
                         [](const auto& info) { return info.param.label; });

} // namespace

#include "FileSizeLimit.h"
#include "PrintCapture.h"
#include "ReadOnlyFolder.h"
#include "TestFiles.h"
#include "WrittenFiles.h"

#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/Saving_tools.h"
#include "core/testSeams.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/plainFile.h"
#include "core/procTools.h"
#include "core/recordClasses.h"
#include "core/workspaceRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

ProcStep ps(const Value& process, const Value& step) { return ProcStep{process, step}; }

NdArray ramp(NdArray::DType dtype, std::vector<std::int64_t> shape) {
    NdArray a(dtype, std::move(shape));
    for (std::size_t i = 0; i < a.size(); ++i) a.set(i, double(i % 251) - 7);
    return a;
}

// Same value and the same kind all the way down (1 and 1.0 are equal values
// but must come back as what they were).
::testing::AssertionResult sameKinds(const Value& a, const Value& b, const QString& where = {}) {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << where.toStdString() << ": " << Value::typeName(a.type()).toStdString()
                                             << " came back as " << Value::typeName(b.type()).toStdString();
    if (a.isList())
        for (std::size_t k = 0; k < a.size(); ++k)
            if (auto r = sameKinds(a[k], b[k], where + QStringLiteral("[%1]").arg(k)); !r) return r;
    if (a.isMap())
        for (const auto& [k, v] : a.map())
            if (auto r = sameKinds(v, b.map().at(k), where + "." + k.repr()); !r) return r;
    if (a.isRecord())
        for (const QString& f : a.record().fieldNames())
            if (auto r = sameKinds(a.record()[f], b.record()[f], where + "." + f); !r) return r;
    if (a.isArray() && a.array().dtype() != b.array().dtype())
        return ::testing::AssertionFailure() << where.toStdString() << ": array type changed";
    return ::testing::AssertionSuccess();
}

// A workspace: [GFLpar, TREpar, store] with one project holding a stereo
// process (item records with run records) and one Input record level.
struct Workspace {
    QString root; // output root of the stereo process
    Value list;

    explicit Workspace(const QString& outRoot) : root(outRoot) {
        ITEpar process(ps(ProcessTypes::spiv, StepTypes::null));
        process.setInd(Value::listOf({0, 0, 0, -1, 0}));
        Value::List items{Value(process)};
        int k = 0;
        for (const auto& [code, active] : process["children"].map()) {
            ITEpar step(ps(ProcessTypes::spiv, Value(code.toInt())));
            step["active"] = active;
            step.setInd(Value::listOf({0, 0, 0, k++, 0}));
            dataTreePar& data = step.procdata();
            data["outPathRoot"] = root;
            if (code.toInt() == StepTypes::spiv) {
                MediaPIV& m = data.mediaPIV();
                m.setOutName(root + "_data.fluxa_spiv");
                std::vector<NdArray> f;
                for (int q = 0; q < 9; ++q) f.push_back(ramp(NdArray::DType::Float32, {3, 4}));
                m.sum(f);
                m.sum(f);
                m.calcMedia();
                data["Imin"] = Value::listOf({Value(ramp(NdArray::DType::UInt16, {2, 5})), "b.png"});
                data["OUT_dict"] = Value(ValueMap{{"xres", 1.0}, {"root", "out"}});
                data["laserConst"] = Value::listOf({std::nan(""), INFINITY, -INFINITY});
                data["warnings"] = Value(QStringList{"caf\u00e9 \u03c9 \U0001F600", ""});
                data["eta"] = 12.0;
            }
            items.push_back(Value(step));
        }
        INPpar in(ps(ProcessTypes::spiv, StepTypes::spiv));
        // The pair lists keep their shape: the two cameras of a stereo
        // process, of two frames of one pair.
        const auto camera = [](const QString& c) {
            return Value::listOf({Value(QStringList{c + "a1.tif"}), Value(QStringList{c + "b1.tif"})});
        };
        in["imList"] = Value::listOf({camera("c1"), camera("c2")});
        in["ncam"] = 2;
        in["nimg"] = 1;
        const Value found = Value::listOf({Value::listOf({true}), Value::listOf({true})});
        in["imEx"] = Value::listOf({found, found});
        TREpar project;
        project["project"] = 0;
        const Value store = Value::listOf({
            Value::listOf({Value(project)}),
            Value::listOf({Value::listOf({Value(std::move(items))}), Value(Value::List{})}),
            Value::listOf({Value::listOf({Value::listOf({Value::listOf({Value(in), Value()})})})}),
        });
        list = Value::listOf({Value(GFLpar()), Value(project), store});
    }
    const TABpar& stereoStep(const Value& l) const { return l[2][1][0][0][4].record(); }
};

struct SavingTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void SetUp() override { registerRecordClasses(); }
};

TEST_F(SavingTest, WorkspaceRoundTrip) {
    const Workspace w(path("out"));
    const QString file = path("work.fluxa_wksp");
    saveList(w.list, file);
    EXPECT_TRUE(QFileInfo::exists(sideFileName(file)));
    EXPECT_TRUE(QFileInfo::exists(path("out_data.fluxa_spiv")));
    const auto [loaded, error] = loadList(file);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, w.list);
    EXPECT_TRUE(sameKinds(w.list, *loaded));

    const auto& step = dynamic_cast<const ITEpar&>(w.stereoStep(*loaded));
    EXPECT_EQ(step.procdata()["ind"], step["ind"]); // the reader keeps the addresses equal
    const MediaPIV& m = step.procdata().mediaPIV();
    EXPECT_EQ(m.cont(), 2);
    EXPECT_TRUE(m.FlagMean());
    EXPECT_EQ(m.stepType(), StepTypes::spiv);
    std::vector<std::int64_t> keys;
    for (const auto& k : (*loaded)[2][1][0][0][0].record()["children"].map().keys()) keys.push_back(k.toInt());
    EXPECT_EQ(keys, (std::vector<std::int64_t>{10, 0, 11, 2}));
}

TEST_F(SavingTest, FileLayout) {
    TABpar r;
    r.setAttr("fields", Value(QStringList{"x", "real", "text", "empty", "map", "uiFields"}));
    r.setAttr("x", 1);
    r.setAttr("real", 1.0);
    r.setAttr("text", "\u00e9");
    r.setAttr("empty", Value(Value::List{}));
    r.setAttr("map", Value(ValueMap{{3, std::nan("")}}));
    const QString file = path("r.fluxa_proj");
    saveList(Value::listOf({Value(r)}), file);
    EXPECT_EQ(QString::fromLatin1(readAll(file)), "[\n"
                                                  "  {\n"
                                                  "    \"x\": 1,\n"
                                                  "    \"real\": 1.0,\n"
                                                  "    \"text\": \"\\u00E9\",\n"
                                                  "    \"empty\": [],\n"
                                                  "    \"map\": {\n"
                                                  "      \"3\": NaN\n"
                                                  "    },\n"
                                                  "    \"uiFields\": [],\n"
                                                  "    \"parClass\": \"TABpar\"\n"
                                                  "  }\n"
                                                  "]");
    EXPECT_FALSE(QFileInfo::exists(sideFileName(file)));
}

// The bytes a text takes in a list file, as the writer writes them: what
// the limits that follow from the largest run count.
TEST_F(SavingTest, WrittenTextBytesAreWhatTheWriterWrites) {
    const QString file = path("t.fluxa_proj");
    const auto fileBytes = [&](const QString& text) {
        TABpar r;
        r["warningMessage"] = text;
        saveList(Value::listOf({Value(r)}), file);
        return QFileInfo(file).size();
    };
    const qint64 none = fileBytes(QString());
    for (const QString& text : {QStringLiteral("plain text, 123."), QStringLiteral("line\nfeed\ttab\rreturn"),
                                QStringLiteral("\"quoted\" and back\\slash / slash"), QString(QChar(0x01)) + "\x7f",
                                QStringLiteral("caf\u00e9 \u03c9 \u20ac"), QStringLiteral("\U0001F4AA\U0001F3FB"),
                                QString(QChar(0xd800)) + "lone"}) {
        EXPECT_EQ(fileBytes(text) - none, qint64(writtenTextBytes(text))) << text.toStdString();
    }
}

// A text holding half a character (a surrogate without its pair) is saved
// without it, never as '?'; a file holding one, as a hand or another program
// writes it ("\ud800"), opens with it dropped and told in one line. The
// escaped backslash, a whole pair and the other escapes stay as they are.
TEST_F(SavingTest, HalfCharactersAreDroppedAsTheyAreSavedAndRead) {
    const QString file = path("halves.fluxa_proj");
    TABpar r;
    r["warningMessage"] = QStringLiteral("r") + QChar(0xd800) + QStringLiteral("t") + QChar(0xdc00);
    saveList(Value::listOf({Value(r)}), file);
    const LoadedList saved = loadList(file);
    ASSERT_TRUE(saved.list) << saved.error.toStdString();
    EXPECT_EQ((*saved.list)[0].record()["warningMessage"].toText(), "rt");

    const struct {
        const char* form; // the JSON text in the file
        QString read;
        int dropped;
    } cases[] = {
        {R"("r\ud800t")", "rt", 1},
        {R"("r\uDC00t\uDBFF")", "rt", 2},
        {R"("\udc00\ud800\ud83d\ude00")", QStringLiteral("\U0001F600"), 2},
        {R"("r\\ud800t")", QStringLiteral("r\\ud800t"), 0},
        {R"("\\\ud800\n\u00e9")", QStringLiteral("\\\n\u00e9"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        r["warningMessage"] = QStringLiteral("@@");
        saveList(Value::listOf({Value(r)}), file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace("\"@@\"", c.form);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        QStringList told;
        const LoadedList loaded = loadList(file, &told);
        ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
        EXPECT_EQ((*loaded.list)[0].record()["warningMessage"].toText(), c.read);
        EXPECT_EQ(told.filter("half character").size(), c.dropped > 0 ? 1 : 0) << told.join("\n").toStdString();
        if (c.dropped > 1) {
            EXPECT_TRUE(told.join("\n").contains(QString::number(c.dropped))) << told.join("\n").toStdString();
        }
    }
}

// A long run's log is longer than the 64 MiB that texts were once held to:
// the reader takes it back whole (the limits follow from the largest run,
// 2^20 pairs).
TEST_F(SavingTest, TheLogOfALongRunComesBackWhole) {
    dataTreePar run(ps(ProcessTypes::piv, StepTypes::piv));
    const QString entry = QStringLiteral("img_0001a.tif-img_0001b.tif\n") + QString(300, QLatin1Char('x')) + "\n\n";
    const qsizetype entries = ((qsizetype(1) << 26) + 1024) / entry.size() + 1;
    run["Log"] = run.createLogHeader() + entry.repeated(entries);
    ASSERT_GT(run["Log"].toText().size(), qsizetype(1) << 26);
    const QString file = path("long.fluxa_piv");
    saveList(Value::listOf({Value(run)}), file);
    PrintCapture capture;
    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_TRUE((*loaded)[0].record()["Log"] == run["Log"]);
}

// The run record of the largest run (2^20 pairs) lists both frames of its
// pairs one after the other: lists twice as long as any pair list, which
// the reader takes back too.
TEST_F(SavingTest, TheImageListsOfTheLargestRunComeBack) {
    dataTreePar run(ps(ProcessTypes::piv, StepTypes::piv));
    const std::size_t images = 2 * recordSchema::kMaxListLength;
    run["list_Image_Files"] = Value(Value::List(images, Value(QStringLiteral("i"))));
    run["list_eim"] = Value(Value::List(images, Value(true)));
    run["ncam"] = 1;
    run["nimg"] = int(recordSchema::kMaxListLength);
    const QString file = path("largest.fluxa_piv");
    saveList(Value::listOf({Value(run)}), file);
    PrintCapture capture;
    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_TRUE((*loaded)[0].record()["list_Image_Files"] == run["list_Image_Files"]);
    EXPECT_TRUE((*loaded)[0].record()["list_eim"] == run["list_eim"]);
}

// Every save and load of a file must give the same reals back, bit for bit.
TEST_F(SavingTest, RealsComeBackExactly) {
    const std::vector<double> reals{0.10157322278472543, -2.9820377243416088e-09, 2.1740825697870582e+21,
                                    5e-324, 1.7976931348623157e308, 2.2250738585072009e-308};
    TABpar r;
    // In a list field that holds any values (a link holds an address).
    r["uiFields"] = Value(Value::List(reals.begin(), reals.end()));
    const QString file = path("r.fluxa_proj");
    saveList(Value::listOf({Value(r)}), file);
    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded) << error.toStdString();
    const Value& back = (*loaded)[0].record()["uiFields"];
    for (std::size_t k = 0; k < reals.size(); ++k) EXPECT_EQ(back[k].toDouble(), reals[k]) << k;
}

// A list taken from a file is checked by the records changed since it was
// read: each is refused as the reader of the whole file written from the
// list would refuse it, its steps' addresses against those of every other
// step, changed or not; a list whose changes the reader takes opens again.
TEST_F(SavingTest, AListTakenFromAFileIsCheckedByTheRecordsChangedSince) {
    const Workspace w(path("out"));
    const QString file = path("taken.fluxa_wksp");
    saveList(w.list, file);
    const auto input = [](Value& l) -> TABpar& { return l[2][2][0][0][0][0].record(); };
    const auto step = [](Value& l, int k) -> ITEpar& { return dynamic_cast<ITEpar&>(l[2][1][0][0][std::size_t(k) + 1].record()); };
    const struct {
        const char* what;
        std::function<void(Value&)> change;
        const char* refusal;
    } cases[] = {
        {"nothing changed", [](Value&) {}, ""},
        {"a folder the reader takes", [&](Value& l) { input(l)["path"] = "/data/run_07/"; }, ""},
        {"a camera count its process type does not make", [&](Value& l) { input(l)["ncam"] = 0; },
         "The field \"ncam\" of a INPpar record holds 0"},
        {"a step moved to the address of a step left as read",
         [&](Value& l) { step(l, 1).setInd(step(l, 0)["ind"]); }, "Two steps of the file hold the same address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedList loaded = loadList(file);
        ASSERT_TRUE(loaded.list) << loaded.error.toStdString();
        const ReadRecords read(*loaded.list);
        Value list = *loaded.list;
        c.change(list);
        const QString refusal = rereadRefusal(list, file, read);
        if (*c.refusal) EXPECT_TRUE(refusal.contains(QLatin1String(c.refusal))) << refusal.toStdString();
        else EXPECT_EQ(refusal, "");
        // The whole list written and read again says the same.
        EXPECT_EQ(rereadList(list, file).error, refusal);
    }
}

TEST_F(SavingTest, SideFileWrittenOnlyWhenNeeded) {
    const QString file = path("p.fluxa_piv");
    OUTpar plain;
    saveList(Value::listOf({Value(plain)}), file);
    EXPECT_FALSE(QFileInfo::exists(sideFileName(file)));
    PrintCapture capture;
    OUTpar withArray;
    withArray["aimop"] = Value(ramp(NdArray::DType::Int32, {2}));
    saveList(Value::listOf({Value(withArray)}), file);
    EXPECT_TRUE(QFileInfo::exists(sideFileName(file)));
    EXPECT_TRUE(capture.contains("Element: OUTpar --> field: aimop --> value type: array"));
    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded);
    // A field of numbers takes the numbers the array holds.
    const Value& back = (*loaded)[0].record()["aimop"];
    EXPECT_TRUE(back.isList() && arrayLikeEqual(back, withArray["aimop"])) << back.repr().toStdString();
}

TEST_F(SavingTest, SideFilesOfTwoListsInOneFolderDoNotCollide) {
    // The minimum and PIV steps of one process both save at the same output root.
    OUTpar a, b;
    a["aimop"] = Value(ramp(NdArray::DType::UInt8, {3}));
    b["aimop"] = Value(ramp(NdArray::DType::Float64, {2, 2}));
    saveList(Value::listOf({Value(a)}), path("out.fluxa_min"));
    saveList(Value::listOf({Value(b)}), path("out.fluxa_piv"));
    EXPECT_TRUE(arrayLikeEqual((*loadList(path("out.fluxa_min")).list)[0].record()["aimop"], a["aimop"]));
    EXPECT_TRUE(arrayLikeEqual((*loadList(path("out.fluxa_piv")).list)[0].record()["aimop"], b["aimop"]));
}

// A reference the side file does not resolve refuses the list, the field
// named: left empty, the field would be saved empty next time.
TEST_F(SavingTest, SideFileOfAnotherSaveIsNotUsed) {
    OUTpar a;
    a["aimop"] = Value(ramp(NdArray::DType::UInt8, {3}));
    saveList(Value::listOf({Value(a)}), path("x.fluxa_piv"));
    const QByteArray oldSide = readAll(sideFileName(path("x.fluxa_piv")));
    a["aimop"] = Value(ramp(NdArray::DType::UInt8, {4}));
    saveList(Value::listOf({Value(a)}), path("x.fluxa_piv"));
    writeAll(sideFileName(path("x.fluxa_piv")), oldSide);
    PrintCapture capture;
    const auto [loaded, error] = loadList(path("x.fluxa_piv"));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error.contains("The field \"aimop\" of a OUTpar record refers to the value \"ref_0\" of the side file"))
        << error.toStdString();
    EXPECT_TRUE(error.contains("which another save of")) << error.toStdString();
}

TEST_F(SavingTest, MissingSideFileRefusesTheList) {
    OUTpar a;
    a["aimop"] = Value(ramp(NdArray::DType::UInt8, {3}));
    saveList(Value::listOf({Value(a)}), path("m.fluxa_piv"));
    QFile::remove(sideFileName(path("m.fluxa_piv")));
    PrintCapture capture;
    const auto [loaded, error] = loadList(path("m.fluxa_piv"));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error.contains("The field \"aimop\" of a OUTpar record refers to the value \"ref_0\""))
        << error.toStdString();
    EXPECT_TRUE(error.contains("which does not exist")) << error.toStdString();
}

TEST_F(SavingTest, DroppedAndNewFields) {
    const QString file = path("f.fluxa_proj");
    saveList(Value::listOf({Value(OUTpar())}), file);
    QByteArray text = readAll(file);
    text.replace("\"root\": \"out\",", "\"root\": \"mine\", \"obsolete\": 5,");
    text.replace("\"FlagSave\": true,", "");
    writeAll(file, text);
    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded) << error.toStdString();
    const TABpar& r = (*loaded)[0].record();
    EXPECT_EQ(r["root"], "mine");
    EXPECT_FALSE(r.has("obsolete"));
    EXPECT_EQ(r["FlagSave"], true); // the class default
}

TEST_F(SavingTest, AFieldOfTheWrongKindIsRefusedWithItsName) {
    const QString file = path("f.fluxa_proj");
    saveList(Value::listOf({Value(OUTpar())}), file);
    const QByteArray text = readAll(file);
    const struct {
        const char* from;
        const char* to;
        const char* error; // empty: loads
    } cases[] = {
        {"\"root\": \"out\"", "\"root\": 5",
         "The field \"root\" of a OUTpar record holds a number where a text is expected"},
        {"\"FlagSave\": true", "\"FlagSave\": \"yes\"", "holds a text where a number is expected"},
        {"\"FlagSave\": true", "\"FlagSave\": [true]", "holds a list where a number is expected"},
        {"\"FlagSave\": true", "\"FlagSave\": 1", ""}, // numbers and switches are one kind
        // A field whose default is not empty is never empty.
        {"\"root\": \"out\"", "\"root\": null",
         "The field \"root\" of a OUTpar record is empty where a text is expected"},
        // A whole-number field takes no value that has no int.
        {"\"outType\": 0", "\"outType\": 1e308",
         "The field \"outType\" of a OUTpar record holds 1e+308 where a whole number from -2147483648 to "
         "2147483647 is expected"},
        {"\"outType\": 0", "\"outType\": 4294967296", "\"outType\" of a OUTpar record holds 4294967296 where"},
        {"\"outType\": 0", "\"outType\": -Infinity", "\"outType\" of a OUTpar record holds -inf where"},
        {"\"outType\": 0", "\"outType\": NaN", "\"outType\" of a OUTpar record holds nan where"},
        {"\"outType\": 0", "\"outType\": 1.0", ""},
        {"\"outType\": 0", "\"outType\": -2147483648", ""},
        // A list field takes a list, a link an address of at most five whole
        // numbers, a list of field names names only.
        {"\"link\": []", "\"link\": {}", "The field \"link\" of a OUTpar record holds a"},
        {"\"link\": []", "\"link\": 5", "The field \"link\" of a OUTpar record holds a number where a"},
        {"\"link\": []", "\"link\": [1, 2, 3, 4, 5, 6]", "The field \"link\" of a OUTpar record holds 6 elements"},
        {"\"link\": []", "\"link\": [\"a\"]", "The field \"link\" of a OUTpar record is neither empty nor an address"},
        {"\"link\": []", "\"link\": [0, 0, 1, 0, 4294967296]", "is neither empty nor an address"},
        {"\"link\": []", "\"link\": [0, 0, 1, 0, 2]", ""},
        {"\"uncopied_fields\": [", "\"uncopied_fields\": [5, ",
         "\"uncopied_fields\" of a OUTpar record holds a number where a list of names"},
    };
    PrintCapture capture;
    for (const auto& c : cases) {
        QByteArray edited = text;
        edited.replace(c.from, c.to);
        ASSERT_NE(edited, text) << c.to;
        writeAll(file, edited);
        const auto [loaded, error] = loadList(file);
        if (*c.error) {
            EXPECT_FALSE(loaded) << c.to;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        } else {
            EXPECT_TRUE(loaded) << c.to << ": " << error.toStdString();
        }
    }
}

TEST_F(SavingTest, AccumulatorReferences) {
    // Empty outName: a reference with an empty name and no file.
    dataTreePar empty(ps(ProcessTypes::spiv, StepTypes::spiv));
    saveList(Value::listOf({Value(empty)}), path("e.fluxa_spiv"));
    EXPECT_TRUE(readAll(path("e.fluxa_spiv")).contains("\"__file_ref__\": \"\",\n      \"varClass\": \"MediaPIV\",\n      \"stepType\": 2"));
    EXPECT_EQ(QDir(dir.path()).entryList({"*_data*"}).size(), 0);

    // A missing accumulator file: an empty accumulator of the stored step type.
    dataTreePar d(ps(ProcessTypes::spiv, StepTypes::spiv));
    d["outPathRoot"] = path("gone");
    d.mediaPIV().setOutName(path("gone_data.fluxa_spiv"));
    saveList(Value::listOf({Value(d)}), path("g.fluxa_spiv"));
    const auto [loaded, error] = loadList(path("g.fluxa_spiv"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(error, "");
    const MediaPIV& m = dynamic_cast<const dataTreePar&>((*loaded)[0].record()).mediaPIV();
    EXPECT_EQ(m.stepType(), StepTypes::spiv);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.outName(), path("gone_data.fluxa_spiv"));

    // An accumulator file is no record list.
    const auto asList = loadList(path("gone_data.fluxa_spiv"));
    EXPECT_FALSE(asList.list);
    EXPECT_NE(asList.error, "");
}

TEST_F(SavingTest, AccumulatorFileIsNeverReplacedByEmptyOrUnreadOne) {
    const Workspace w(path("run"));
    const QString accFile = path("run_data.fluxa_spiv");
    saveList(w.list, path("w.fluxa_wksp"));
    const QByteArray good = readAll(accFile);
    ASSERT_FALSE(good.isEmpty());

    // A run record with an empty accumulator of the same name.
    dataTreePar fresh(ps(ProcessTypes::spiv, StepTypes::spiv));
    fresh.mediaPIV().setOutName(accFile);
    saveList(Value::listOf({Value(fresh)}), path("other.fluxa_spiv"));
    EXPECT_EQ(readAll(accFile), good);

    // An accumulator file that cannot be read: the load says so, the
    // accumulator is empty, and the next save keeps the file as it is.
    const QByteArray damaged = good.left(good.size() / 2);
    writeAll(accFile, damaged);
    PrintCapture capture;
    const auto [loaded, error] = loadList(path("w.fluxa_wksp"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(error.contains(accFile));
    EXPECT_TRUE(capture.contains("(setting \"mediaPIV\" field of dataTreePar item)"));
    const auto& step = dynamic_cast<const ITEpar&>(w.stereoStep(*loaded));
    EXPECT_TRUE(step.procdata().mediaPIV().isEmpty());
    saveList(*loaded, path("w.fluxa_wksp"));
    EXPECT_EQ(readAll(accFile), damaged);
}

TEST_F(SavingTest, AccumulatorFileNameComesFromTheReference) {
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    d["outPathRoot"] = path("a");
    MediaPIV& m = d.mediaPIV();
    m.setOutName(path("a_data.fluxa_piv"));
    std::vector<NdArray> f(7, ramp(NdArray::DType::Float32, {2, 2}));
    m.sum(f);
    saveList(Value::listOf({Value(d)}), path("a.fluxa_piv"));
    // The file claims another place.
    QByteArray acc = readAll(path("a_data.fluxa_piv"));
    acc.replace(path("a_data.fluxa_piv").toUtf8(), "/tmp/elsewhere_data.fluxa_piv");
    writeAll(path("a_data.fluxa_piv"), acc);
    const auto [loaded, error] = loadList(path("a.fluxa_piv"));
    ASSERT_TRUE(loaded);
    const MediaPIV& back = dynamic_cast<const dataTreePar&>((*loaded)[0].record()).mediaPIV();
    EXPECT_EQ(back.outName(), path("a_data.fluxa_piv"));
    EXPECT_EQ(back.cont(), 1);

    // A reference to a file that no run record would name is not used.
    QByteArray list = readAll(path("a.fluxa_piv"));
    list.replace(path("a_data.fluxa_piv").toUtf8(), path("notes.txt").toUtf8());
    writeAll(path("b.fluxa_piv"), list);
    PrintCapture capture;
    const auto other = loadList(path("b.fluxa_piv"));
    ASSERT_TRUE(other.list);
    EXPECT_TRUE(other.error.contains("notes.txt"));
    EXPECT_EQ(dynamic_cast<const dataTreePar&>((*other.list)[0].record()).mediaPIV().outName(), "");
}

// A run record at an output root where an earlier run left its sums.
struct StaleAccumulator : SavingTest {
    std::unique_ptr<dataTreePar> run(const QString& id, const QString& root, int pairs) {
        auto d = std::make_unique<dataTreePar>(ps(ProcessTypes::piv, StepTypes::piv));
        (*d)["outPathRoot"] = path(root);
        (*d)["name_proc"] = id;
        d->mediaPIV().setOutName(path(root) + "_data.fluxa_piv");
        for (int k = 0; k < pairs; ++k)
            d->mediaPIV().sum(std::vector<NdArray>(7, ramp(NdArray::DType::Float32, {2, 2})));
        return d;
    }
    LoadedList saveAndLoad(const dataTreePar& d, const QString& file) {
        saveList(Value::listOf({Value(d)}), path(file));
        return loadList(path(file));
    }
    static const MediaPIV& sums(const LoadedList& l) {
        return dynamic_cast<const dataTreePar&>((*l.list)[0].record()).mediaPIV();
    }
};

TEST_F(StaleAccumulator, OnlyTheRunsOwnSumsComeBack) {
    const auto own = saveAndLoad(*run("Fluxa-v1_old", "run", 3), "old.fluxa_piv");
    ASSERT_TRUE(own.list);
    EXPECT_EQ(own.error, "");
    EXPECT_EQ(sums(own).cont(), 3);

    PrintCapture capture;
    const auto fresh = saveAndLoad(*run("Fluxa-v1_new", "run", 0), "new.fluxa_piv");
    ASSERT_TRUE(fresh.list);
    EXPECT_TRUE(sums(fresh).isEmpty());
    EXPECT_TRUE(fresh.error.contains("another run (Fluxa-v1_old)")) << fresh.error.toStdString();

    // The reference of a record at another output root, to the old run's file.
    auto elsewhere = run("Fluxa-v1_old", "elsewhere", 0);
    saveList(Value::listOf({Value(*elsewhere)}), path("moved.fluxa_piv"));
    QByteArray list = readAll(path("moved.fluxa_piv"));
    list.replace(path("elsewhere_data.fluxa_piv").toUtf8(), path("run_data.fluxa_piv").toUtf8());
    writeAll(path("moved.fluxa_piv"), list);
    const auto moved = loadList(path("moved.fluxa_piv"));
    ASSERT_TRUE(moved.list);
    EXPECT_TRUE(sums(moved).isEmpty());
    EXPECT_TRUE(moved.error.contains("is not the one of the record's output root"))
        << moved.error.toStdString();
}

// Two runs at one output root: a save that keeps other runs' sums files
// (the workspace's) writes a record's sums over the file of another run only
// when that run's step was stored before this record's. A file or a record
// without a store time (written by an older version) keeps the file of
// another run, as before. Of two records of one save naming one file, the
// one stored last writes it. Reading the file, the record is told whether
// the other run came later only where both times say so.
TEST_F(StaleAccumulator, TheRunStoredLastKeepsTheFile) {
    const struct {
        const char* name;
        const char* diskRun;
        double diskStored; // 0: no store time
        const char* ownRun;
        double ownStored;
        int pairsBack;    // the sums the record reads back: its own 3, the other's 2, or none
        const char* told; // what reading the file tells the record, when not its own
    } cases[] = {
        {"another run stored before", "Fluxa-v1_a", 100, "Fluxa-v1_b", 200, 3, ""},
        {"another run stored after", "Fluxa-v1_a", 200, "Fluxa-v1_b", 100, 0, "A later run"},
        {"a file without a store time", "Fluxa-v1_a", 0, "Fluxa-v1_b", 200, 0, "If it ran after this step"},
        {"a record without a store time", "Fluxa-v1_a", 100, "Fluxa-v1_b", 0, 0, "If it ran after this step"},
        {"the same run stored after", "Fluxa-v1_a", 200, "Fluxa-v1_a", 100, 2, ""},
        {"the same run, no time", "Fluxa-v1_a", 0, "Fluxa-v1_a", 0, 3, ""},
    };
    const QString sumsFile = path("run_data.fluxa_piv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(sumsFile);
        auto disk = run(c.diskRun, "run", 2);
        if (c.diskStored > 0) (*disk)["storeTime"] = c.diskStored;
        saveList(Value::listOf({Value(*disk)}), path("disk.fluxa_piv"));
        auto own = run(c.ownRun, "run", 3);
        (*own)["storeTime"] = c.ownStored;
        PrintCapture capture;
        std::vector<UnwrittenSums> unwritten;
        saveList(Value::listOf({Value(*own)}), path("own.fluxa_wksp"), {&unwritten, true});
        const auto loaded = loadList(path("own.fluxa_wksp"));
        ASSERT_TRUE(loaded.list);
        EXPECT_EQ(sums(loaded).cont(), c.pairsBack);
        EXPECT_TRUE(loaded.error.contains(c.told)) << loaded.error.toStdString();
        EXPECT_EQ(loaded.error.contains("A later run"), QString(c.told) == "A later run") << loaded.error.toStdString();
        // The record of the other run reads a file stored later than its step.
        const bool otherReplaced = c.pairsBack == 3 && QString(c.ownRun) != QString(c.diskRun);
        const auto other = loadList(path("disk.fluxa_piv"));
        ASSERT_TRUE(other.list);
        EXPECT_EQ(other.error.contains("A later run"), otherReplaced) << other.error.toStdString();
    }

    // One save, two records naming one file: the one stored last writes it,
    // in either order.
    for (bool laterFirst : {false, true}) {
        SCOPED_TRACE(laterFirst);
        QFile::remove(sumsFile);
        auto before = run("Fluxa-v1_a", "run", 2), after = run("Fluxa-v1_b", "run", 3);
        (*before)["storeTime"] = 100.0;
        (*after)["storeTime"] = 200.0;
        const Value list = laterFirst ? Value::listOf({Value(*after), Value(*before)})
                                      : Value::listOf({Value(*before), Value(*after)});
        std::vector<UnwrittenSums> unwritten;
        saveList(list, path("both.fluxa_wksp"), {&unwritten, true});
        EXPECT_TRUE(readAll(sumsFile).contains("Fluxa-v1_b"));
        EXPECT_FALSE(readAll(sumsFile).contains("Fluxa-v1_a"));
    }
}

TEST_F(StaleAccumulator, SumsWithoutAFileNameAreReported) {
    auto d = run("Fluxa-v1_x", "run", 2);
    d->mediaPIV().setOutName("");
    PrintCapture capture;
    saveList(Value::listOf({Value(*d)}), path("x.fluxa_piv"));
    EXPECT_TRUE(capture.contains("holds counted items but no file name")) << "sums lost silently";
    EXPECT_TRUE(readAll(path("x.fluxa_piv")).contains("\"__file_ref__\": \"\""));

    PrintCapture quiet;
    saveList(Value::listOf({Value(*run("Fluxa-v1_y", "run", 0))}), path("y.fluxa_piv"));
    EXPECT_FALSE(quiet.contains("no file name"));
}

TEST_F(SavingTest, SideFileWithoutAReferencedValueRefusesTheList) {
    OUTpar a;
    a["aimop"] = Value(ramp(NdArray::DType::UInt8, {3}));
    a["bimop"] = Value(ramp(NdArray::DType::UInt8, {4}));
    saveList(Value::listOf({Value(a), Value(OUTpar())}), path("p.fluxa_piv"));
    QByteArray side = readAll(sideFileName(path("p.fluxa_piv")));
    ASSERT_TRUE(side.contains("\"ref_1\""));
    side.replace("\"ref_1\"", "\"ref_9\"");
    writeAll(sideFileName(path("p.fluxa_piv")), side);
    PrintCapture capture;
    const auto [loaded, error] = loadList(path("p.fluxa_piv"));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error.contains("The field \"bimop\" of a OUTpar record refers to the value \"ref_1\""))
        << error.toStdString();
    EXPECT_TRUE(error.contains("which does not hold it")) << error.toStdString();
    EXPECT_TRUE(readAll(sideFileName(path("p.fluxa_piv"))).contains("ref_9")) << "the file stays as it is";
}

TEST_F(SavingTest, RegistryBuildsEveryStoredClass) {
    for (const char* name : {"TABpar", "dataTreePar", "TREpar", "ITEpar", "INPpar", "ImportPar", "ImageSet", "OUTpar",
                             "PROpar", "LOGpar", "VISpar", "NamesPIV", "OUT", "PRO", "PROpar_Min", "PROpar_Disp",
                             "CALpar", "INPpar_Mivra", "PROpar_Mivra", "VISpar_Mivra", "SPLpar", "GFLpar"}) {
        const auto r = TABpar::create(name);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->parClass(), name);
    }
    for (const char* name : {"MediaPIV", "CompMin"}) {
        const QByteArray text = QByteArray("[{\"acc\": {\"varClass\": \"") + name +
                                "\", \"__fields__\": {\"outName\": \"x\"}}, \"parClass\": \"TABpar\"}]";
        writeAll(path("acc.fluxa_proj"), text);
        EXPECT_TRUE(loadList(path("acc.fluxa_proj")).list) << name;
    }
}

// In the test programs of the window every record file the program writes
// is read back as it is written: one its reader refuses fails the running
// test, the file and the refusal named; a hostile file a test writes on
// purpose does not.
TEST_F(SavingTest, AWriteTheReaderRefusesFailsTheRunningTest) {
    writtenFiles::checkEachWrite();
    const auto off = qScopeGuard([] { testSeams::recordFileWritten = nullptr; });
    const PROpar good(ps(ProcessTypes::piv, StepTypes::piv));
    PROpar emptied = good, wide = good;
    emptied["Vect"] = Value();
    wide["vSemiDimCalcVel"][0] = 1000000000;
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        saveList(Value::listOf({Value(good)}), path("good.fluxa_piv"));
        saveRecord(good, path("good.fluxa_pro"));
        saveList(Value::listOf({Value(emptied)}), path("emptied.fluxa_piv"));
        saveRecord(wide, path("wide.fluxa_pro"));
        const writtenFiles::Unchecked hostile;
        saveList(Value::listOf({Value(emptied)}), path("hostile.fluxa_piv"));
    }
    ASSERT_EQ(failures.size(), 2);
    const std::string emptiedFailure = failures.GetTestPartResult(0).message();
    const std::string wideFailure = failures.GetTestPartResult(1).message();
    EXPECT_NE(emptiedFailure.find(path("emptied.fluxa_piv").toStdString() + ", which its reader refuses"),
              std::string::npos)
        << emptiedFailure;
    EXPECT_NE(emptiedFailure.find("The field \"Vect\" of a PROpar record is empty"), std::string::npos)
        << emptiedFailure;
    EXPECT_NE(wideFailure.find(path("wide.fluxa_pro").toStdString()), std::string::npos) << wideFailure;
    EXPECT_NE(wideFailure.find("\"vSemiDimCalcVel\""), std::string::npos) << wideFailure;
}

// ---------------------------------------------------------------- failed saves

struct FailedSave : SavingTest {
    QString file;
    QByteArray oldList, oldSide;
    void SetUp() override {
        SavingTest::SetUp();
        file = path("s.fluxa_piv");
        OUTpar a;
        a["aimop"] = Value(ramp(NdArray::DType::UInt8, {3}));
        saveList(Value::listOf({Value(a)}), file);
        oldList = readAll(file);
        oldSide = readAll(sideFileName(file));
    }
    Value newList() const {
        OUTpar b;
        b["aimop"] = Value(ramp(NdArray::DType::Float64, {5}));
        b["root"] = "new";
        return Value::listOf({Value(b)});
    }
    void expectOldFiles() {
        EXPECT_EQ(readAll(file), oldList);
        EXPECT_EQ(readAll(sideFileName(file)), oldSide);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }
};

TEST_F(FailedSave, BadElementTouchesNothing) {
    EXPECT_THROW(saveList(Value::listOf({Value(OUTpar()), 5}), file), std::invalid_argument);
    expectOldFiles();
}

TEST_F(FailedSave, ListCommitFailureRestoresTheSideFile) {
    const QString moved = path("moved");
    testSeams::saveListBeforeListCommit = [&](const QString&) {
        // The list file's place becomes a folder: its commit fails.
        QFile::rename(file, moved);
        QDir().mkpath(file + "/inside");
    };
    PrintCapture capture;
    EXPECT_THROW(saveList(newList(), file), std::runtime_error);
    testSeams::saveListBeforeListCommit = nullptr;
    EXPECT_TRUE(capture.contains("Error while saving the file " + file.toStdString()));
    QDir(file).removeRecursively();
    QFile::rename(moved, file);
    expectOldFiles();
    const auto [loaded, error] = loadList(file);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)[0].record()["aimop"].size(), 3u);
}

TEST_F(FailedSave, ReadOnlyFolder) {
    ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.locked()) GTEST_SKIP() << "no way to make a folder read-only here";
    PrintCapture capture;
    EXPECT_THROW(saveList(newList(), file), std::runtime_error);
    readOnly.release();
    expectOldFiles();
}

TEST_F(FailedSave, UnwritableSideFileCommitsNothing) {
    QFile::remove(sideFileName(file));
    QDir().mkpath(sideFileName(file) + "/inside"); // the side file's place is taken
    PrintCapture capture;
    EXPECT_THROW(saveList(newList(), file), std::runtime_error);
    EXPECT_EQ(readAll(file), oldList);
}

TEST_F(SavingTest, AnAccumulatorFileTheDiskRefusesFailsTheSaveAndMovesNoFile) {
    // A run record whose sums are far larger than its list.
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    d["outPathRoot"] = path("run");
    d["name_proc"] = "Fluxa-v1_full";
    const QString accFile = path("run_data.fluxa_piv");
    d.mediaPIV().setOutName(accFile);
    const std::vector<NdArray> field(7, ramp(NdArray::DType::Float32, {120, 120}));
    d.mediaPIV().sum(field);
    const QString file = path("run.fluxa_piv");
    saveList(Value::listOf({Value(d)}), file);
    const QByteArray oldList = readAll(file), oldAcc = readAll(accFile);
    ASSERT_LT(4 * oldList.size(), oldAcc.size());

    // One pair more, on a disk with room for the list only.
    d.mediaPIV().sum(field);
    d["numFinalized"] = 2;
    PrintCapture capture;
    {
        FileSizeLimit disk(rlim_t(oldAcc.size() / 2));
        ASSERT_TRUE(disk.active());
        try {
            saveList(Value::listOf({Value(d)}), file);
            ADD_FAILURE() << "the save was reported done without its sums";
        } catch (const SaveListError& e) {
            EXPECT_TRUE(e.why().contains(accFile)) << e.why().toStdString();
        }
    }
    EXPECT_TRUE(capture.contains("Error while saving the file " + accFile.toStdString()));
    // The list does not name sums that are not on disk: every file is as it
    // was, and no temporary file is left.
    EXPECT_EQ(readAll(file), oldList);
    EXPECT_EQ(readAll(accFile), oldAcc);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // With room, both are written and load back together.
    saveList(Value::listOf({Value(d)}), file);
    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(dynamic_cast<const dataTreePar&>((*loaded)[0].record()).mediaPIV().cont(), 2);
}

// A save whose list file is not committed once its sums are in place (as a
// program ended in that instant leaves them): the list on disk still names
// its own store, and its reader takes the sums kept of that store, told;
// the next save that goes through leaves no kept sums.
TEST_F(SavingTest, ASaveStoppedBeforeItsListLeavesTheListsOwnSumsToItsReader) {
    dataTreePar d(ps(ProcessTypes::piv, StepTypes::piv));
    d["outPathRoot"] = path("run");
    d["name_proc"] = "Fluxa-v1_kept";
    d["storeTime"] = 100.0;
    const QString accFile = path("run_data.fluxa_piv");
    d.mediaPIV().setOutName(accFile);
    const std::vector<NdArray> field(7, ramp(NdArray::DType::Float32, {8, 8}));
    d.mediaPIV().sum(field);
    const QString file = path("run.fluxa_piv");
    saveList(Value::listOf({Value(d)}), file);

    // One pair more, stored later; the list's place is taken as it commits.
    d.mediaPIV().sum(field);
    d["storeTime"] = 200.0;
    const QString moved = path("moved");
    testSeams::saveListBeforeListCommit = [&](const QString& list) {
        QFile::rename(list, moved);
        QDir().mkpath(list + "/inside");
    };
    PrintCapture capture;
    EXPECT_THROW(saveList(Value::listOf({Value(d)}), file), SaveListError);
    testSeams::saveListBeforeListCommit = nullptr;
    QDir(file).removeRecursively();
    QFile::rename(moved, file);

    const auto [loaded, error] = loadList(file);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(error, "");
    EXPECT_EQ(dynamic_cast<const dataTreePar&>((*loaded)[0].record()).mediaPIV().cont(), 1);
    EXPECT_TRUE(capture.contains(accFile.toStdString() + " holds a store of its step that never reached"))
        << capture.all();

    saveList(Value::listOf({Value(d)}), file);
    const auto again = loadList(file);
    ASSERT_TRUE(again.list) << again.error.toStdString();
    EXPECT_EQ(dynamic_cast<const dataTreePar&>((*again.list)[0].record()).mediaPIV().cont(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("run.fluxa_piv"), QStringLiteral("run_data.fluxa_piv")}));
}

// ---------------------------------------------------------------- bad input

TEST_F(SavingTest, BadFilesGiveAnErrorText) {
    struct Case {
        const char* label;
        QByteArray content;
    };
    QByteArray deep(20000, '[');
    deep += QByteArray(20000, ']');
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"leading blank", " []"},
        {"syntax error", "[{\"parClass\": \"TABpar\",}]"},
        {"unknown class", "[{\"parClass\": \"Nothing\"}]"},
        {"no class", "[{\"name\": \"x\"}]"},
        {"number at a list place", "[1]"},
        {"top-level record", "{\"parClass\": \"TABpar\"}"},
        {"nested too deep", deep},
        {"bad array", "[{\"x\": {\"__ndarray__\": {\"dtype\": \"float64\", \"shape\": [1000000, 1000000], \"data\": \"AA==\"}},"
                      " \"parClass\": \"TABpar\"}]"},
        {"bad accumulator", "[{\"compMin\": {\"__file_ref__\": \"\", \"varClass\": \"os.system\"}, \"parClass\": \"dataTreePar\"}]"},
    };
    PrintCapture capture;
    for (const Case& c : cases) {
        writeAll(path("bad.fluxa_proj"), c.content);
        const auto [loaded, error] = loadList(path("bad.fluxa_proj"));
        EXPECT_FALSE(loaded) << c.label;
        EXPECT_NE(error, "") << c.label;
    }
    EXPECT_TRUE(capture.contains("Error while loading the file"));

    const auto missing = loadList(path("none.fluxa_proj"));
    EXPECT_FALSE(missing.list);
    EXPECT_NE(missing.error, "");
}

TEST_F(SavingTest, OversizedFileIsNotRead) {
    QFile f(path("huge.fluxa_wksp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[");
    ASSERT_TRUE(f.resize(kMaxListFileBytes + 1)); // sparse: no real disk use
    f.close();
    PrintCapture capture;
    const auto [loaded, error] = loadList(path("huge.fluxa_wksp"));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error.contains("larger than")) << error.toStdString();
}

// Files that are no regular file where a list, its side file, its sums or
// a custom type should be: a FIFO, whose open waits for a writer for ever,
// and a link to a device that reports size 0 and never ends. Each is
// refused with what it is, without being opened.
TEST_F(SavingTest, OnlyRegularFilesAreRead) {
    const Workspace w(path("p"));
    const QString list = path("p.fluxa_wksp"), sums = path("p_data.fluxa_spiv"), type = path("t.fluxa_pro");
    saveList(w.list, list);
    saveRecord(PROpar(), type);
    const QString side = sideFileName(list);
    ASSERT_TRUE(QFileInfo::exists(side));
    const auto fifo = [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); };
    const auto link = [](const QString& target) {
        return [target](const QString& at) { ASSERT_TRUE(QFile::link(target, at)); };
    };
    const QString fifoElsewhere = path("elsewhere.fifo");
    fifo(fifoElsewhere);
    const struct {
        const char* label;
        std::function<void(const QString&)> make;
        const char* said;
    } kinds[] = {
        {"FIFO", fifo, "FIFO"},
        {"link to a FIFO", link(fifoElsewhere), "FIFO"},
        {"link to /dev/zero", link(QStringLiteral("/dev/zero")), "device"},
        {"link to /dev/urandom", link(QStringLiteral("/dev/urandom")), "device"},
    };
    PrintCapture capture;
    for (const QString& file : {list, side, sums, type}) {
        const QByteArray bytes = readAll(file);
        for (const auto& kind : kinds) {
            const std::string where = QFileInfo(file).fileName().toStdString() + " as a " + kind.label;
            ASSERT_TRUE(QFile::remove(file));
            kind.make(file);
            if (file == type) {
                try {
                    loadRecord(file);
                    ADD_FAILURE() << where << ": taken";
                } catch (const std::exception& e) {
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(kind.said)) << where << ": " << e.what();
                }
            } else {
                const auto [loaded, error] = loadList(list);
                // Without its sums the step starts again; the rest refuses the list.
                EXPECT_EQ(bool(loaded), file == sums) << where;
                EXPECT_TRUE(error.contains(kind.said)) << where << ": " << error.toStdString();
            }
            ASSERT_TRUE(QFile::remove(file));
            writeAll(file, bytes);
        }
    }
}

// Regular files that report 0 bytes, as the kernel's own do: one is read to
// its end, and one longer than the bound is refused once more bytes came
// than the bound, whatever size it reported.
TEST(PlainFile, AFileReportingNoBytesIsReadByWhatItHoldsAndBoundedByWhatCame) {
    const QString status = QStringLiteral("/proc/self/status"), mappings = QStringLiteral("/proc/self/smaps");
    for (const QString& path : {status, mappings})
        ASSERT_EQ(QFileInfo(path).size(), 0) << path.toStdString() << " reports its size";
    const QByteArray held = readPlainFile(status, qint64(1) << 20);
    EXPECT_TRUE(held.startsWith("Name:")) << held.left(200).toStdString();
    EXPECT_TRUE(held.contains("\nPid:")) << held.toStdString();
    EXPECT_TRUE(held.endsWith('\n')) << held.right(200).toStdString();
    try {
        const QByteArray longer = readPlainFile(mappings, 4096);
        ADD_FAILURE() << "taken, " << longer.size() << " bytes";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("larger than"))) << e.what();
    }
}

// Every file of a saved workspace, truncated at several places and with
// flipped bytes: an error text or a list, never a crash; a damaged list
// file never loads quietly.
TEST_F(SavingTest, CorruptedFilesTable) {
    const Workspace w(path("c"));
    const QString file = path("c.fluxa_wksp");
    saveList(w.list, file);
    const QByteArray list = readAll(file), side = readAll(sideFileName(file)), acc = readAll(path("c_data.fluxa_spiv"));
    PrintCapture capture;
    for (const double at : {0.0, 0.01, 0.25, 0.5, 0.75, 0.99}) {
        const auto n = static_cast<qsizetype>(at * list.size());
        writeAll(file, list.left(n));
        const auto r = loadList(file);
        EXPECT_FALSE(r.list) << "list truncated at " << n;
        EXPECT_NE(r.error, "") << "list truncated at " << n;
    }
    for (const double at : {0.002, 0.3, 0.6, 0.9}) {
        QByteArray flipped = list;
        const auto n = static_cast<qsizetype>(at * list.size());
        flipped[n] = static_cast<char>(flipped[n] ^ 0x5A);
        writeAll(file, flipped);
        const auto r = loadList(file);
        EXPECT_TRUE(r.list || r.error != "") << "list byte flipped at " << n;
    }
    writeAll(file, list);
    for (const auto& [name, bytes] : {std::pair{sideFileName(file), side}, std::pair{path("c_data.fluxa_spiv"), acc}}) {
        for (const double at : {0.1, 0.5, 0.95}) {
            writeAll(name, bytes.left(static_cast<qsizetype>(at * bytes.size())));
            const auto r = loadList(file);
            // Without its side values the list is refused; without its
            // sums the step starts again.
            EXPECT_EQ(bool(r.list), name != sideFileName(file)) << name.toStdString() << " truncated at " << at;
            EXPECT_NE(r.error, "") << name.toStdString() << " truncated at " << at;
        }
        for (const double at : {0.05, 0.5, 0.97}) {
            QByteArray flipped = bytes;
            const auto n = static_cast<qsizetype>(at * bytes.size());
            flipped[n] = static_cast<char>(flipped[n] ^ 0x5A);
            writeAll(name, flipped);
            const auto r = loadList(file);
            EXPECT_TRUE(r.list || r.error != "") << name.toStdString() << " byte flipped at " << n;
        }
        writeAll(name, bytes);
    }
    const auto r = loadList(file);
    EXPECT_EQ(r.error, "");
    ASSERT_TRUE(r.list);
    EXPECT_EQ(*r.list, w.list);
}

} // namespace

/*
 * Checks the translations between the settings records, the engine's input and the configuration
 * file, in both directions. runRecord wraps a Process and an Output record for data2PIV, which
 * fills the engine input, and for writeCfgProcPiv, which writes the text file. Going back,
 * readCfgProc loads such a file into an engine object and PIV2Pro turns that into a Process
 * record. The presets in kPresets feed both the comparison with reference files and the round
 * trip, so a new preset needs a reference file of the same name. The remaining tests pin the exact
 * text of the number and log formatting and what happens when a write fails.
 */
#include "processing/Fluxa_PIV.h"

#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

namespace {
const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

// A run record holding copies of these Output and Process records.
dataTreePar runRecord(const PROpar& pro, const OUTpar& out = OUTpar(kPiv)) {
    dataTreePar d(kPiv);
    INPpar inp(kPiv);
    d.setProc(&inp, &out, &pro);
    return d;
}

// A file that cannot be opened reads as empty, so a test that depends on the contents has to check
// for that first.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// FLUXA_TEST_DATA must be a string literal, since it is joined to the slash at compile time.
QString goldenPath(const QString& name) {
    return QStringLiteral(FLUXA_TEST_DATA "/") + name;
}

// Each case edits default records, converts them and checks only the engine fields that the edit
// should reach.
TEST(Data2PIV, TablesOfThePlanarSetUp) {
    struct Case {
        const char* what;
        std::function<void(PROpar&, OUTpar&)> edit;
        std::function<void(const Fluxa_lib::PIV_Input&)> check;
    };
    // Several settings change their coding on the way: IntCorr 2 becomes 5, TypeMed 0 and 1 become
    // FlagValid 1 and 2, and FlagValid 0 means that the median test is off.
    const Case cases[] = {
        {"adaptive adds its iterations",
         [](PROpar& p, OUTpar&) { p["FlagAdaptative"] = 1, p["NIterazioni"] = 2, p["NItAdaptative"] = 5; },
         [](const auto& i) {
             // The engine takes the total, 2 + 5 = 7, while flagAdaptive carries the number of
             // adaptive iterations rather than a plain yes or no.
             EXPECT_EQ(i.NIterazioni, 7);
             EXPECT_EQ(i.flagAdaptive, 5);
         }},
        {"not adaptive",
         [](PROpar& p, OUTpar&) { p["FlagAdaptative"] = 0, p["NIterazioni"] = 2, p["NItAdaptative"] = 5; },
         [](const auto& i) {
             // With the flag off, the 5 adaptive iterations still in the record must not be
             // counted.
             EXPECT_EQ(i.NIterazioni, 2);
             EXPECT_EQ(i.flagAdaptive, 0);
         }},
        {"peak fit codes shift by three", [](PROpar& p, OUTpar&) { p["IntCorr"] = 2; },
         [](const auto& i) { EXPECT_EQ(i.IntCorr, 5); }},
        {"classic median", [](PROpar& p, OUTpar&) { p["TypeMed"] = 0; },
         [](const auto& i) { EXPECT_EQ(i.FlagValid, 1); }},
        {"normalised median", [](PROpar& p, OUTpar&) { p["TypeMed"] = 1; },
         [](const auto& i) { EXPECT_EQ(i.FlagValid, 2); }},
        {"median test off", [](PROpar& p, OUTpar&) { p["FlagMedTest"] = 0; },
         [](const auto& i) { EXPECT_EQ(i.FlagValid, 0); }},
        {"S/N and peak tests", [](PROpar& p, OUTpar&) { p["FlagSNTest"] = 1, p["FlagCPTest"] = 1; },
         [](const auto& i) { EXPECT_EQ(i.FlagAttivaValSN, 3); }},
        {"no S/N or peak test", [](PROpar& p, OUTpar&) { p["FlagSNTest"] = 0, p["FlagCPTest"] = 0; },
         [](const auto& i) { EXPECT_EQ(i.FlagAttivaValSN, 0); }},
        {"resolution and time",
         [](PROpar&, OUTpar& o) { o["xres"] = 0.05, o["pixAR"] = 2.0, o["dt"] = 1000.0; },
         [](const auto& i) {
             EXPECT_DOUBLE_EQ(i.RisX, 0.05);
             // The vertical resolution is the horizontal one times the pixel aspect ratio: 0.05 *
             // 2.0 = 0.1.
             EXPECT_DOUBLE_EQ(i.RisY, 0.1);
             // The engine's dt is ten times the record's value: 1000 becomes 10000.
             EXPECT_DOUBLE_EQ(i.dt, 10000);
         }},
        {"processed region after a quarter turn",
         [](PROpar&, OUTpar& o) {
             o["W"] = 1000, o["H"] = 800, o["x"] = 10, o["y"] = 20, o["w"] = 300, o["h"] = 200;
             o["bimop"] = Value::listOf({1});
         },
         [](const auto& i) {
             // The region is 300 wide and 200 high in the record; the quarter turn swaps the
             // sides, so the engine's height is 300. The full image size, 1000 by 800, must not
             // show up here.
             EXPECT_EQ(i.ImgH, 300);
             EXPECT_EQ(i.ImgW, 200);
         }},
        {"processed region without turns",
         [](PROpar&, OUTpar& o) {
             o["W"] = 1000, o["H"] = 800, o["x"] = 10, o["y"] = 20, o["w"] = 300, o["h"] = 200;
         },
         [](const auto& i) {
             EXPECT_EQ(i.ImgH, 200);
             EXPECT_EQ(i.ImgW, 300);
         }},
    };
    for (const auto& c : cases) {
        // Fresh records for each case keep one edit from leaking into the next.
        PROpar pro(kPiv);
        OUTpar out(kPiv);
        c.edit(pro, out);
        SCOPED_TRACE(c.what);
        auto piv = data2PIV(runRecord(pro, out));
        c.check(piv->Inp);
        // These two values must hold whatever the case has edited.
        EXPECT_EQ(piv->Inp.FlagCorrHart, 0);
        EXPECT_EQ(piv->Inp.ItAtt, -1000);
    }
}

TEST(Data2PIV, NumInitItCountsTheAdaptiveRow) {
    PROpar pro(6, {64, 32, 16}, {32, 16, 8}, kPiv); // adaptive preset: one more windowing row
    auto piv = data2PIV(runRecord(pro));
    // Three window sizes plus the added row make 4, and the windowing vectors must have that same
    // length.
    EXPECT_EQ(piv->Inp.numInitIt, 4);
    EXPECT_EQ(piv->GetWindowingVect()[0].size(), 4u);
}

// Every number gets a leading space. "<3d" pads to three characters on the right, so 64 gives " 64
// " and 128 gives " 128", while 1000 is wider and is not cut. ".6g" keeps six significant digits
// and drops trailing zeros, so 1234567 becomes 1.23457e+06. An unknown format throws.
TEST(FoList, Formats) {
    EXPECT_EQ(foList({64, 32}, "<3d"), " 64  32 ");
    EXPECT_EQ(foList({128, 64, 32}, "<3d"), " 128 64  32 ");
    EXPECT_EQ(foList({1000}, "<3d"), " 1000");
    EXPECT_EQ(foList({2.0, 0.1, 0.00001, 0.25, 1234567}, ".6g"), " 2 0.1 1e-05 0.25 1.23457e+06");
    EXPECT_THROW(foList({1}, "x"), std::invalid_argument);
}

TEST(PrintPIVLog, Table) {
    Fluxa_lib::ProcessingData pd;
    // Without iterations the table is just its header line.
    EXPECT_EQ(printPIVLog(pd), "It    IW      #IW        #Vect/#Tot      %       CC       CC(avg)   DC%\n");
    pd.It = {-1, 0};
    pd.WCella = {64, 32};
    pd.HCella = {64, 32};
    pd.W = {10, 20};
    pd.H = {8, 16};
    pd.NVect = {80, 300};
    pd.Fc = {0.5, 0.75};
    pd.FcMedia = {0.45, 0.7};
    pd.ContErorreDc = {0, 32};
    const QStringList lines = printPIVLog(pd).split('\n');
    // The header, two rows and the empty piece after the final line break; the assertion guards
    // the indexing below.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], " -1  64x64    10x8         80/80      100.0  0.5000000  0.4500000   0.0");
    // The total is W * H = 20 * 16 = 320, so 300 vectors give 93.75, printed as 93.8, and 32
    // corrected ones give 10.0 percent.
    EXPECT_EQ(lines[2], "  0  32x32    20x16       300/320      93.8  0.7500000  0.7000000  10.0");
}

// golden names both the reference file and the temporary file; make builds a new record on each
// call, so tests cannot affect each other.
struct PresetCase {
    const char* golden;
    std::function<PROpar()> make;
};

const PresetCase kPresets[] = {
    {"standard.cfg",
     [] {
         return PROpar(3, {128, 64, 32}, {64, 16, 8}, kPiv);
     }},
    {"preview.cfg", [] { return PROpar(1, {64}, {32}, kPiv); }},
    {"advanced.cfg",
     [] {
         return PROpar(4, {128, 64, 32}, {64, 32, 16}, kPiv);
     }},
    {"adaptative.cfg",
     [] {
         return PROpar(6, {64, 32}, {32, 16}, kPiv);
     }},
    {"rectangular.cfg",
     [] {
         PROpar p(5, {96, 48}, {48, 24}, kPiv);
         // Rows 0 and 1 repeat the two lists given to the constructor; rows 2 and 3 differ from
         // them, which makes this the non-square preset together with flag_rect_wind.
         p["Vect"] = Value::listOf({Value::listOf({96, 48}), Value::listOf({48, 24}), Value::listOf({64, 32}),
                                    Value::listOf({32, 16})});
         p["flag_rect_wind"] = true;
         // MaxDisp must equal the first entry of this list, here -3, or the record would not match
         // the one rebuilt by an import.
         p["vMaxDisp"] = Value::listOf({-3, 12});
         p["MaxDisp"] = -3; // row 0
         p["vDC"] = Value::listOf({0, 1});
         p["vFlagWindowing"] = Value::listOf({2, 6});
         p["FlagSNTest"] = 1;
         p["FlagMedTest"] = 0;
         p["IntCorr"] = 1;
         return p;
     }},
};

// Compares the raw bytes, so a change in spacing, number format or line ends fails as well as a
// changed value.
TEST(WriteCfgProcPiv, GoldenFilesByteForByte) {
    QTemporaryDir dir;
    for (const auto& c : kPresets) {
        const QString path = dir.filePath(c.golden);
        writeCfgProcPiv(runRecord(c.make()), path);
        const QByteArray written = readAll(path);
        // FLUXA_UPDATE_GOLDEN=1 rewrites the reference files (review the diff).
        if (qEnvironmentVariableIntValue("FLUXA_UPDATE_GOLDEN") == 1) {
            // QFile::copy refuses to overwrite, so the old reference has to go first.
            QFile::remove(goldenPath(c.golden));
            QFile::copy(path, goldenPath(c.golden));
        }
        const QByteArray golden = readAll(goldenPath(c.golden));
        // readAll gives an empty array for an absent reference, so this tells a file that was not
        // found from one that differs.
        ASSERT_FALSE(golden.isEmpty()) << c.golden;
        EXPECT_EQ(written.toStdString(), golden.toStdString()) << c.golden;
        // The number of lines is the same for every preset, whatever the length of its window
        // lists.
        EXPECT_EQ(written.count('\n'), 36) << c.golden;
    }
}

// Fields of a Process record that the configuration file does not carry
// (the types are the importing tab's; FlagDirectCorr comes back as the last
// entry of vDC): every other field must come back from an import.
const QStringList kNotInTheFile{"Process",         "Step",       "top", "prev_top",
                                "custom_top_name", "FlagCustom", "tip", "FlagDirectCorr"};

// Goes from record to file to engine object and back to a record, then compares field by field, so
// a setting that is written but not read back, or decoded differently, is reported by name.
TEST(WriteCfgProcPiv, ImportGivesTheProcessBack) {
    QTemporaryDir dir;
    for (const auto& c : kPresets) {
        SCOPED_TRACE(c.golden);
        const PROpar pro = c.make();
        const QString path = dir.filePath(c.golden);
        writeCfgProcPiv(runRecord(pro), path);
        Fluxa_lib::PIV piv;
        piv.readCfgProc(path.toStdString());
        const auto back = PIV2Pro(piv);
        EXPECT_TRUE(back->isEqualTo(pro, kNotInTheFile, {}, true, false))
            << back->printDifferences(pro, kNotInTheFile, {}, true).join(", ").toStdString();
    }
}

// Checks the decoding that reverses the codes of the Data2PIV table. FlagValid 0, 1 and 2 mean no
// median test, the classic one and the normalised one. FlagAttivaValSN is a sum of 1 for the S/N
// test and 2 for the peak test, so 3 switches on both.
TEST(PIV2Pro, ValidationCodes) {
    // The first row holds the engine's codes, the second the record fields expected from them.
    struct Case {
        int valid, attiva, nog;
        int med, type, cp, sn, nogOut;
    };
    // When the median test is off, TypeMed still comes back as 1.
    const Case cases[] = {{0, 0, 1, 0, 1, 0, 0, 1},
                          {2, 2, 0, 1, 1, 1, 0, 0},
                          {1, 1, 0, 1, 0, 0, 1, 0},
                          {0, 3, 0, 0, 1, 1, 1, 0}};
    for (const auto& c : cases) {
        Fluxa_lib::PIV piv;
        // Fills every other setting, so that only the codes under test differ from the defaults.
        piv.DefaultValues();
        piv.Inp.FlagValid = c.valid;
        piv.Inp.FlagAttivaValSN = c.attiva;
        piv.Inp.FlagValidNog = c.nog;
        auto r = PIV2Pro(piv);
        EXPECT_EQ((*r)["FlagMedTest"].toInt(), c.med) << c.valid;
        EXPECT_EQ((*r)["TypeMed"].toInt(), c.type) << c.valid;
        EXPECT_EQ((*r)["FlagCPTest"].toInt(), c.cp) << c.valid;
        EXPECT_EQ((*r)["FlagSNTest"].toInt(), c.sn) << c.valid;
        EXPECT_EQ((*r)["FlagNogTest"].toInt(), c.nogOut) << c.valid;
    }
    Fluxa_lib::PIV piv;
    piv.DefaultValues();
    // A negative value marks adaptive processing and its size is the iteration count: -3 gives 3
    // adaptive iterations, leaving 5 - 3 = 2 ordinary ones.
    piv.Inp.SemiDimCalcVel = -3;
    piv.Inp.NIterazioni = 5;
    auto r = PIV2Pro(piv);
    EXPECT_EQ((*r)["NItAdaptative"].toInt(), 3);
    EXPECT_EQ((*r)["NIterazioni"].toInt(), 2);
    EXPECT_EQ((*r)["FlagAdaptative"].toInt(), 1);
}

TEST(PIV2Pro, SettingsARecordCannotHoldAreReadAndReported) {
    // Hart's correction, the additional filter, noise removal and capping switched on:
    // the file is read, the record is the one of the file without them, and the import
    // can say what it leaves out.
    QByteArray text = readAll(goldenPath("standard.cfg"));
    ASSERT_FALSE(text.isEmpty());
    const std::pair<const char*, const char*> edits[] = {
        {"0,                  Hart correction", "4,                  Hart correction"},
        {"[ 0 0 0 0 0],   Additional AD filter", "[ 1 0.5 2 0.25 3],   Additional AD filter"},
        {"[ 0 0.01],          Noise reduction removal", "[ 2 0.02],          Noise reduction removal"},
        {"[0 1.05],           Noise reduction capping", "[1 1.05],           Noise reduction capping"},
    };
    for (const auto& [from, to] : edits) {
        // replace() does nothing when the text is not found, so a changed layout of the reference
        // file would otherwise leave a setting switched off unnoticed.
        ASSERT_TRUE(text.contains(from)) << from;
        text.replace(from, to);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("switched.cfg");
    {
        // The inner block closes the file, which flushes the text before readCfgProc opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    Fluxa_lib::PIV plain, switched;
    plain.readCfgProc(goldenPath("standard.cfg").toStdString());
    ASSERT_NO_THROW(switched.readCfgProc(path.toStdString()));
    EXPECT_EQ(switched.Inp.FlagCorrHart, 4);
    EXPECT_EQ(switched.Inp.FlagFilt, 1);
    EXPECT_EQ(switched.Inp.FlagRemNoise, 2);
    EXPECT_DOUBLE_EQ(switched.Inp.PercCap, 1.05);

    // The untouched file must report nothing, or the import would warn about settings that are
    // off.
    EXPECT_TRUE(cfgSettingsNotCarriedOver(plain).isEmpty());
    const QStringList dropped = cfgSettingsNotCarriedOver(switched);
    // Has to stop here on another count, because the lines below index four entries.
    ASSERT_EQ(dropped.size(), 4) << dropped.join("; ").toStdString();
    EXPECT_TRUE(dropped[0].startsWith("Hart's correction (4)"));
    // The file's row [1 0.5 2 0.25 3] alternates cut-off and rate after the flag; the message
    // regroups it into the cut-offs 0.5 and 0.25 and the rates 2 and 3.
    EXPECT_EQ(dropped[1], "additional filter (1; cut-off 0.5, 0.25; rate 2, 3)");
    EXPECT_EQ(dropped[2], "noise removal (2; 0.02)");
    EXPECT_EQ(dropped[3], "intensity capping (1.05)");

    const auto fromPlain = PIV2Pro(plain), fromSwitched = PIV2Pro(switched);
    // No field is excluded here, since both records come from PIV2Pro and differ at most through
    // the four edits.
    EXPECT_TRUE(fromSwitched->isEqualTo(*fromPlain, {}, {}, true, false))
        << fromSwitched->printDifferences(*fromPlain, {}, {}, true).join(", ").toStdString();
    EXPECT_EQ((*fromSwitched)["FlagCorrHart"].toInt(), 0);
}

// A configuration file that cannot be written in full must raise an error and leave the previous
// contents in place, which rules out truncating the target first.
TEST(WriteCfgProcPiv, FailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.cfg");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\n");
    }
    FileSizeLimit fullDisk(256); // the file is small: all of it would still sit in Qt's buffer
    // Without a working limit the write would succeed and the test would say nothing about
    // failures.
    ASSERT_TRUE(fullDisk.active());
    EXPECT_ANY_THROW(writeCfgProcPiv(runRecord(PROpar(kPiv)), path));
    // Lifted as soon as the write has failed, so that the check below runs under normal
    // conditions.
    fullDisk.release();
    EXPECT_EQ(readAll(path), "old contents\n");
}

// The free function throws on failure, as the test above requires, whereas the record's own member
// has to keep the error to itself: an exception leaving the last call would fail this test.
TEST(WriteCfgProcPiv, RunRecordWrapperReportsAndNeverThrows) {
    installCfgWriter();
    QTemporaryDir dir;
    dataTreePar d = runRecord(PROpar(kPiv));
    const QString path = dir.filePath("run.cfg");
    d.writeCfgProcPiv(path);
    EXPECT_TRUE(QFile::exists(path));
    d.writeCfgProcPiv(dir.filePath("no/such/folder/run.cfg")); // printed, not thrown
}
} // namespace

// Engine set-up from the calibration records, the image cache, the resume
// file and the plane-parameter file.

#include "CalibRunTools.h"

#include "calibration/CalibFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace calrun;

namespace {

// Gives a uniform image. The default of 100 is deliberately not zero, so a listed image can be
// told from the all-zero one that set-up puts in place of a missing file.
Fluxa_lib::ImageU16 blank(int rows, int cols, int value = 100) {
    Fluxa_lib::ImageU16 im(rows, cols);
    im.setConstant(static_cast<std::uint16_t>(value));
    return im;
}

// Records over image names that a fake reader answers; no file is read.
struct FakeSet {
    Calib calib;
    CalibSetup setup{calib};
    INPpar_Mivra INP;
    PROpar_Mivra PRO = processRecord();
    VISpar_Mivra VIS;
    // Keyed by full path. Erasing an entry makes the reader throw for that path, which is how a
    // test simulates an unreadable image.
    std::map<QString, Fluxa_lib::ImageU16> files;
    // Counts calls of the reader, failed ones included, so a test can tell a cached image from one
    // read again.
    int reads = 0;
    QTemporaryDir dir;

    // Takes one name per plane, in which '*' stands for the camera number. Two cameras with one
    // name therefore list two files, one row per camera. Without cameras a single id of -1 is used
    // and names without '*' stay as they are.
    FakeSet(const QStringList& names, std::vector<int> cams = {}) {
        TargetSet t;
        t.names = names;
        t.cams = cams;
        t.size = 64;
        for (qsizetype k = 0; k < names.size(); ++k) t.z.push_back(double(k));
        INP = inputRecord(t);
        INP["path"] = dir.path() + "/";
        INP["path_out"] = dir.path() + "/";
        // Every listed image exists.
        Value::List imList, imEx;
        const std::vector<int> ids = cams.empty() ? std::vector<int>{-1} : cams;
        for (int id : ids) {
            Value::List l, e;
            for (const QString& n : names) {
                QString f = n;
                f.replace('*', QString::number(id));
                l.push_back(dir.path() + "/" + f);
                e.push_back(true);
                // Puts an empty file on disk, so that checks for existence succeed while the
                // pixels still come from the map.
                QFile(dir.path() + "/" + f).open(QIODevice::WriteOnly);
                files[dir.path() + "/" + f] = blank(64, 64);
            }
            imList.push_back(Value(l));
            imEx.push_back(Value(e));
        }
        INP["imList"] = Value(imList);
        INP["imEx"] = Value(imEx);
        // The reader captures this object and looks in its map, so a reader handed to another set
        // keeps serving the images of the set it came from, which must outlive it.
        setup.readImage = [this](const QString& p) {
            ++reads;
            auto it = files.find(p);
            if (it == files.end()) throw std::runtime_error("unreadable");
            return it->second;
        };
    }
    QList<int> init() {
        setup.initDataFromGui(INP, PRO, VIS);
        return setup.setImgFromGui(VIS);
    }
};

} // namespace

TEST(CalibSetup, CameraSuffixAndConfigurationName) {
    FakeSet one({"a_cam*.tif"}, {3});
    one.init();
    // The suffix appears only when exactly one numbered camera is in use. With two cameras, or
    // with cameras off, it is empty and the configuration name carries no camera number.
    EXPECT_EQ(CalibSetup::cameraSuffix(one.INP), "_cam3");
    EXPECT_TRUE(QString::fromStdString(one.calib.cfgName).endsWith("run_cam3.cfg"));
    EXPECT_EQ(one.calib.cams, std::vector<int>{3});
    EXPECT_EQ(one.calib.cal.getImgRoot(0), "a");

    FakeSet two({"a_cam*.tif"}, {0, 1});
    two.init();
    EXPECT_EQ(CalibSetup::cameraSuffix(two.INP), "");
    EXPECT_EQ(two.calib.nCams, 2);
    // One image for each of two cameras counts as two planes: the total runs over all cameras,
    // unlike nPlanesPerCam.
    EXPECT_EQ(two.calib.nPlanes, 2);

    FakeSet off({"a.tif"});
    off.init();
    EXPECT_EQ(CalibSetup::cameraSuffix(off.INP), "");
    EXPECT_EQ(off.calib.cams, std::vector<int>{-1});
    EXPECT_EQ(off.calib.cal.data.FlagCam, 1);
}

TEST(CalibSetup, NoImagesLeavesCountsAtZero) {
    FakeSet s({});
    EXPECT_TRUE(s.init().isEmpty());
    EXPECT_EQ(s.calib.nPlanes, 0);
    EXPECT_EQ(s.VIS["nPlane"].toInt(), 0);
    EXPECT_EQ(s.VIS["nCam"].toInt(), 0);
    EXPECT_FALSE(s.setup.FlagInitData);
    EXPECT_TRUE(s.calib.imgs.empty());
}

TEST(CalibSetup, DoublePlaneTargetGivesTwoLevelsPerImage) {
    FakeSet s({"a.tif", "b.tif"});
    s.PRO["TargetType"] = 1;
    s.PRO["OriginZShift"] = 2.5;
    // Each image shows two levels, the second shifted by 2.5. Base positions 1.0 and 4.0 thus
    // become 1.0, 3.5, 4.0 and 6.5, ordered image by image. The record itself keeps one row per
    // image, which is why its size stays 2.
    s.INP["plapar"] = Value::listOf({Value::listOf({1.0}), Value::listOf({4.0})});
    s.init();
    EXPECT_EQ(s.calib.nPlanesPerCam, 4);
    EXPECT_EQ(s.calib.imgs.size(), 4u);
    EXPECT_EQ(s.calib.cal.vect.z, (std::vector<double>{1.0, 3.5, 4.0, 6.5}));
    EXPECT_EQ(s.INP["plapar"].size(), 2u);
    // Single plane: no second-level shift whatever the record holds.
    s.PRO["TargetType"] = 0;
    s.init();
    EXPECT_EQ(s.calib.cal.data.dz, 0.0);
}

TEST(CalibSetup, ProcedureDecidesPlaneConstants) {
    FakeSet s({"a.tif"});
    // The last of the six constants is the z position, so the default procedure takes 6.0 as the
    // plane's z. Procedure 1 sets z to 0 and passes the row on as plane constants instead,
    // starting with 1.0.
    s.INP["plapar"] = Value::listOf({Value::listOf({1.0, 2.0, 3.0, 4.0, 5.0, 6.0})});
    s.init();
    EXPECT_EQ(s.calib.cal.vect.z[0], 6.0);
    s.PRO["CalibProcType"] = 1;
    s.init();
    EXPECT_EQ(s.calib.cal.vect.z[0], 0.0);
    EXPECT_EQ(s.calib.cal.vect.costPlanes[0][0], 1.0);
    // Procedure 2 needs the constant files: a missing one blocks the run.
    s.PRO["CalibProcType"] = 2;
    s.init();
    // Missing constant files are reported through the record's message, not by an exception, so a
    // caller has to look at errorMessage after set-up.
    EXPECT_TRUE(s.VIS["errorMessage"].toText().contains("The following files do not exist")) << s.VIS["errorMessage"].toText().toStdString();
    EXPECT_TRUE(s.VIS["errorMessage"].toText().contains("run1.cal"));
}

TEST(CalibSetup, WrongSizeImagesAreRejectedAndNothingHandedOver) {
    FakeSet s({"a.tif", "b.tif", "c.tif"});
    s.files[s.dir.path() + "/c.tif"] = blank(48, 64);
    // The result holds the zero-based index of the image whose size differs from the first one
    // read. One rejected image is enough to leave the engine without any.
    EXPECT_EQ(s.init(), QList<int>{2});
    EXPECT_TRUE(s.calib.imgs.empty());
    // The first unreadable: the second sets the size, the first is rejected.
    s.files.erase(s.dir.path() + "/a.tif");
    s.files[s.dir.path() + "/c.tif"] = blank(64, 64);
    // The cache still holds a.tif from the run above. Without a fresh one the erased entry would
    // not be noticed, because the reader would not be called for it.
    s.setup.bufferImg = CalibImageCache();
    EXPECT_EQ(s.init(), QList<int>{0});
}

TEST(CalibSetup, MissingImageIsBlankOfTheCropSize) {
    FakeSet s({"a.tif", "b.tif"});
    s.INP["x"] = 10;
    s.INP["y"] = 6;
    s.INP["w"] = 30;
    s.INP["h"] = 20;
    QFile::remove(s.dir.path() + "/a.tif");
    s.INP["imEx"] = Value::listOf({Value::listOf({false, true})});
    EXPECT_TRUE(s.init().isEmpty());
    ASSERT_EQ(s.calib.imgs.size(), 2u);
    // The placeholder takes the crop's size, with height 20 as rows and width 30 as columns. A
    // missing file is not counted as rejected, so the returned list stays empty.
    EXPECT_EQ(s.calib.imgs[0].rows(), 20);
    EXPECT_EQ(s.calib.imgs[0].cols(), 30);
    EXPECT_EQ(s.calib.imgs[0].maxCoeff(), 0);
    EXPECT_FALSE(s.VIS["imEx"].list()[0].list()[0].toBool());
}

TEST(CalibSetup, CacheReadsEachFileOnce) {
    FakeSet s({"a.tif", "b.tif"});
    s.init();
    s.init();
    EXPECT_EQ(s.reads, 2);
}

TEST(CalibSetup, EvictionSparesCurrentImages) {
    // The limit is in bytes. An image of 64 by 64 16-bit pixels takes 8192, so 3.5 images allow
    // 28672. Four take 32768, and dropping old1, the older of the two not in use, brings the total
    // to 24576.
    CalibImageCache cache(64 * 64 * 2 * 3.5);
    for (const char* n : {"cur1", "old1", "old2", "cur2"})
        cache.put(n, std::make_shared<const Fluxa_lib::ImageU16>(blank(64, 64)));
    cache.evict({"cur1", "cur2"});
    EXPECT_EQ(cache.paths(), (QStringList{"cur1", "old2", "cur2"}));
    // A limit of one byte cannot be met, yet the images in use stay: evict may leave the cache
    // above its limit.
    cache.setLimit(1);
    cache.evict({"cur1", "cur2"});
    EXPECT_EQ(cache.paths(), (QStringList{"cur1", "cur2"}));
}

TEST(CalibSetup, ResumeFileMatchRules) {
    FakeSet s({"a.tif", "b.tif"});
    s.init();
    // Copies the engine's plane lists into the record, since the file is written from the records
    // and not from the engine.
    CalibSetup::storePlaneLists(s.calib, s.VIS);
    s.VIS["plane"] = 2;
    const QString file = mivraFileName(s.dir.path() + "/", "run", "");
    // Quotes, a non-ASCII character and a tab need escaping or encoding in JSON, so this checks
    // that the text survives writing and reading back.
    s.VIS["errorMessage"] = QStringLiteral("a \"quoted\" text, ° and a tab\t");
    writeMivraFile(file, s.INP, s.PRO, s.VIS);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        ASSERT_TRUE(doc.isArray()) << text.left(200).toStdString();
        ASSERT_EQ(doc.array().size(), 4);
        EXPECT_EQ(doc.array()[0].toObject()["parClass"].toString(), "INPpar_Mivra");
        EXPECT_EQ(doc.array()[3].toString(), s.dir.path() + "/");
        EXPECT_TRUE(text.startsWith("[\n  {\n    \"Process\""));
        const MivraContent back = readMivraFile(file);
        ASSERT_TRUE(back.VIS);
        EXPECT_EQ((*back.VIS)["errorMessage"].toText(), s.VIS["errorMessage"].toText());
        EXPECT_TRUE((*back.VIS)["orPosAndShift"] == s.VIS["orPosAndShift"]);
        s.VIS["errorMessage"] = QString();
        writeMivraFile(file, s.INP, s.PRO, s.VIS);
    }

    // Builds a second set that points at the first one's folder and images, applies one change and
    // runs set-up. It returns the resume flag (1 for a usable file, -1 for one that does not fit
    // or cannot be read) and the plane that set-up left in the record.
    auto resumeState = [&](const std::function<void(FakeSet&)>& change) {
        FakeSet t({"a.tif", "b.tif"});
        t.INP["path"] = s.INP["path"];
        t.INP["path_out"] = s.INP["path_out"];
        t.INP["imList"] = s.INP["imList"];
        // The image list copied above names files in the first set's folder, which only that set's
        // reader can answer.
        t.setup.readImage = s.setup.readImage;
        change(t);
        t.VIS["FlagRunning"] = true;
        t.VIS["plane"] = 1;
        t.setup.initDataFromGui(t.INP, t.PRO, t.VIS);
        return std::make_pair(t.setup.FlagResume, t.VIS["plane"].toInt());
    };
    // The plane goes in as 1 and comes out as 2, the value stored in the file, so the saved state
    // was really restored.
    EXPECT_EQ(resumeState([](FakeSet&) {}), std::make_pair(1, 2));
    EXPECT_EQ(resumeState([](FakeSet& t) { t.INP["w"] = 63; }).first, -1);
    EXPECT_EQ(resumeState([](FakeSet& t) { t.PRO["TargetType"] = 1; }).first, -1);
    // Plane constants may differ from the saved ones without spoiling the match, unlike the crop
    // width and the target type.
    EXPECT_EQ(resumeState([](FakeSet& t) { t.INP["plapar"] = Value::listOf({Value::listOf({9.0}), Value::listOf({8.0})}); }).first, 1);

    // Another input folder still matches, with a warning.
    {
        FakeSet t({"a.tif", "b.tif"});
        t.INP["path_out"] = s.INP["path_out"];
        t.INP["path"] = QStringLiteral("/elsewhere/");
        t.VIS["FlagRunning"] = true;
        t.setup.initDataFromGui(t.INP, t.PRO, t.VIS);
        EXPECT_EQ(t.setup.FlagResume, 1);
        EXPECT_FALSE(t.setup.resumeWarning.isEmpty());
    }
    // Not running: the file is not looked at.
    EXPECT_EQ(resumeState([](FakeSet& t) { t.VIS["FlagRunning"] = false; }).first, 1);
    {
        FakeSet t({"a.tif", "b.tif"});
        t.INP["path_out"] = s.INP["path_out"];
        t.setup.initDataFromGui(t.INP, t.PRO, t.VIS);
        EXPECT_EQ(t.setup.FlagResume, 0);
    }
    // Not JSON, or JSON without the records: unusable.
    for (const QByteArray& text : {QByteArray("not json"), QByteArray("[1, 2, 3, 4]")}) {
        // The second text is a valid array of four entries, as long as a real resume file, so
        // length alone must not be accepted as proof of the records.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        EXPECT_EQ(resumeState([](FakeSet&) {}).first, -1);
    }
}

TEST(CalibSetup, ResumeRestoresEveryPlaneAndFindsThemWithoutPicks) {
    TargetSet targets;
    renderTargets(targets, {-10, 0});
    Calib calib;
    CalibSetup setup(calib);
    INPpar_Mivra INP = inputRecord(targets);
    PROpar_Mivra PRO = processRecord();
    VISpar_Mivra VIS;
    setup.initDataFromGui(INP, PRO, VIS);
    setup.setImgFromGui(VIS);
    ScriptedView view(calib, targets);
    ASSERT_TRUE(view.run(CalibTasks::findAllPlanes));
    ASSERT_FALSE(view.error);
    const auto found = calib.cal.vect.X;
    CalibSetup::storePlaneLists(calib, VIS);
    writeMivraFile(mivraFileName(targets.path(), "run", ""), INP, PRO, VIS);

    Calib again;
    CalibSetup setup2(again);
    VISpar_Mivra VIS2;
    // Apart from this flag the view record is fresh, so the plane origins can only come from the
    // file written above.
    VIS2["FlagRunning"] = true;
    setup2.initDataFromGui(INP, PRO, VIS2);
    setup2.setImgFromGui(VIS2);
    ASSERT_EQ(setup2.FlagResume, 1);
    ScriptedView view2(again, targets);
    // The same task ends with an error when no origins are stored. Finishing here without a single
    // pick shows that they were restored for both planes.
    ASSERT_TRUE(view2.run(CalibTasks::findPlanesFromOrigin));
    EXPECT_FALSE(view2.error) << view2.log.join("\n").toStdString();
    EXPECT_EQ(view2.log.filter("pick:").size(), 0);
    for (int s : again.cal.vect.flagPlane) EXPECT_EQ(s, 0);
    // Compares the number of points on the second plane with the first search, so a plane flagged
    // as found but only partly filled would show up.
    EXPECT_EQ(again.cal.vect.X[1].size(), found[1].size());
}

TEST(CalibFiles, PlaneParameterFile) {
    EXPECT_EQ(planeNumber(0.5), "0.5");
    EXPECT_EQ(planeNumber(2), "2.0");
    EXPECT_EQ(planeNumber(0.00001), "1e-05");
    EXPECT_EQ(planeNumber(-3.25), "-3.25");
    EXPECT_EQ(planeNumber(1e16), "1e+16");
    // The z value in the name is rounded to two decimals, -3.456 to -3.46, so planes closer
    // together than that are told apart by the plane number.
    EXPECT_EQ(planeParFileName("/o/", "r", "_cam2", 1, -3.456), "/o/r_cam2_plane1_z-3.46.fluxa_pla");
    EXPECT_EQ(planeParText({0.5, 2, 0, 1, -1, 3}),
              QString("{\n 'beta  (°)': 0.5,\n 'alpha (°)': 2.0,\n 'gamma (°)': 0.0,\n 'x (mm)': 1.0,\n"
                      " 'y (mm)': -1.0,\n 'z (mm)': 3.0\n}")
                  .toUtf8());
    const auto back = parsePlaneParText(QString::fromUtf8(planeParText({0.5, 2, 0, 1, -1, 1e-5})));
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[5].second, 1e-5);
    // The parser also takes double quotes, spaces before the colon and numbers wrapped in
    // np.float64(...), here -2.5e1 read as -25. Entries keep the order of the text.
    const auto wrapped = parsePlaneParText("{\"z (mm)\": 1.0, 'x (mm)' : np.float64(-2.5e1)}");
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[0].first, "z (mm)");
    EXPECT_EQ(wrapped[1].second, -25.0);
    // A value that is not a number raises an error instead of being skipped, and so does a list in
    // place of the braces.
    EXPECT_THROW(parsePlaneParText("{'a': os.system('x')"), std::runtime_error);
    EXPECT_THROW(parsePlaneParText("['a', 1]"), std::runtime_error);
}

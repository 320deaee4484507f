// "Test images" of the README through the real window: its commands run as
// written (tests/readme/testImages.sh, in a home of the test's own), then each
// set on the tabs as they open, with only what the README names typed: the
// stereo set through the disparity step and the stereo step, the target
// images through the calibration tool to a saved .cal file.

#include "ReadmeText.h"
#include "StereoJourney.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

using namespace stereojourney;

namespace {

class ReadmeTestImagesTest : public StereoJourneyTest {
protected:
    // The README's commands, once for all the cases.
    static void SetUpTestSuite() {
        home = new QTemporaryDir;
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {QStringLiteral(FLUXA_SOURCE_DIR "/tests/readme/testImages.sh"),
                                           QStringLiteral(FLUXA_SOURCE_DIR), QStringLiteral(FLUXA_BUILD_DIR),
                                           home->path()});
        made = run.waitForFinished(120000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        madeLog = QString::fromLocal8Bit(run.readAll());
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }
    void SetUp() override {
        StereoJourneyTest::SetUp();
        ASSERT_TRUE(made) << madeLog.toStdString();
    }

    // A fresh copy of one of the README's folders: each case writes its results there.
    QString set(const QString& name) {
        const QString from = home->path() + QStringLiteral("/fluxa-test/") + name + QLatin1Char('/');
        const QString to = folder() + QStringLiteral("fluxa-test/") + name + QLatin1Char('/');
        QDir().mkpath(to);
        for (const QString& f : QDir(from).entryList(QDir::Files)) QFile::copy(from + f, to + f);
        return to;
    }
    // Both steps of the stereo set keep the Output tab's root and subfolder.
    QString resultRoot(const QString&) const override {
        return folder() + QStringLiteral("fluxa-test/stereo/out_Fluxa/out");
    }

    // The true plane of scene.txt; its field is the one the checks use.
    void readScene(const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << file.toStdString();
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (w.value(0) == QLatin1String("plane"))
                for (int k = 0; k < 3; ++k) scene.plane[std::size_t(k)] = w.value(k + 1).toDouble();
            if (w.value(0) == QLatin1String("field")) {
                // U V W GX GY: d = (U + GX y, V + GY x, W)
                const auto d0 = field3(0, 0, 0), dx = field3(1, 0, 0), dy = field3(0, 1, 0);
                const double truth[5] = {d0[0], d0[1], d0[2], dy[0] - d0[0], dx[1] - d0[1]};
                for (int k = 0; k < 5; ++k) EXPECT_NEAR(w.value(k + 1).toDouble(), truth[k], 1e-12) << k;
            }
        }
    }

    QStringList targetImages(const QString& folder) const {
        QStringList files;
        for (const char* z : kTargetNames) files << folder + QStringLiteral("target_z%1.tif").arg(QLatin1String(z));
        return files;
    }
    // The dots of each target image as its _dots.txt gives them: where the
    // user clicks.
    void readDots(const QString& folder) {
        for (const char* z : kTargetNames) {
            QFile f(folder + QStringLiteral("target_z%1_dots.txt").arg(QLatin1String(z)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << f.fileName().toStdString();
            calibtarget::Rendering r;
            QTextStream in(&f);
            while (!in.atEnd()) {
                const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (w.size() != 6) continue;
                r.dots.push_back({w[0].toInt(), w[1].toInt(), w[2].toInt(), w[3].toDouble(), w[4].toDouble(),
                                  w[5].toInt() != 0});
            }
            ASSERT_TRUE(r.dot(0, 0, 0) && r.dot(0, 0, 1) && r.dot(0, 1, 0)) << "origin, x and y dots";
            targets[0].push_back(std::move(r));
        }
    }

    // A calibration process, its tool switched on, the three target images
    // imported and the z of each typed in its plane column.
    void setUpTargets(const QString& folder) {
        readDots(folder);
        ASSERT_FALSE(HasFatalFailure());
        make();
        collectBoxes();
        newProcess(ProcessTypes::cal);
        ASSERT_FALSE(HasFatalFailure());
        showStepRow(0);
        switchCalibrationToolOn();
        ASSERT_FALSE(HasFatalFailure());
        const QStringList files = targetImages(folder);
        mivraInput().askImageFiles = [files](const QString&) { return files; };
        mivraInput().ui().button_import->click();
        QApplication::processEvents();
        for (int k = 0; k < files.size(); ++k)
            mivraInput().table()->item(k, 1)->setText(QLatin1String(kTargetNames[k]));
        const TABpar& INP = mivraInput().TABpar();
        ASSERT_EQ(INP["filenames"].size(), std::size_t(files.size()));
        for (int k = 0; k < files.size(); ++k)
            EXPECT_EQ(INP["plapar"][std::size_t(k)].toDoubleList(), std::vector<double>{kTargetZ[std::size_t(k)]});
        EXPECT_TRUE(INP["errorMessage"].toText().isEmpty()) << INP["errorMessage"].toText().toStdString();
        // The Process tab as it opens: black dots 5 mm apart, a pinhole
        // camera with pixels of 0.0065 mm.
        const PROpar_Mivra defaults;
        const TABpar& PRO = mivraProcess().TABpar();
        for (const char* f : {"DotColor", "DotTypeSearch", "DotDiam", "DotDx", "DotDy", "CalibProcType", "CamMod",
                              "CorrMod", "PixPitch"})
            EXPECT_EQ(PRO[f], defaults[f]) << f;
        EXPECT_EQ(PRO["DotColor"].toInt(), 0);
        EXPECT_DOUBLE_EQ(PRO["PixPitch"].toDouble(), 0.0065);
    }
    // A stereo-PIV process whose calibration step imports cam0.cal and
    // cam1.cal of the stereo set, then its disparity step on show with the
    // set's folder typed in the Input tab (2 cameras, 4 pairs).
    QString openStereoSet() {
        const QString stereo = set(QStringLiteral("stereo"));
        readScene(stereo + "scene.txt");
        make();
        collectBoxes();
        newProcess(ProcessTypes::spiv);
        if (HasFatalFailure()) return stereo;
        importCalibrationFiles({stereo + "cam0.cal", stereo + "cam1.cal"});
        if (HasFatalFailure()) return stereo;
        showStepRow(kDisp);
        typeImageFolder(stereo);
        EXPECT_EQ(input().TABpar()["ncam"].toInt(), 2);
        EXPECT_EQ(inputImport::firstListLength(input().TABpar()["imList"]), kPairs);
        return stereo;
    }
    // With FLUXA_JOURNEY_SHOTS=<folder>, a picture of the window there.
    void shot(const QString& name) {
        const QByteArray dir = qgetenv("FLUXA_JOURNEY_SHOTS");
        if (dir.isEmpty()) return;
        window->resize(2400, 1000); // the whole tool in view
        mivraVis().buttonTab()->click();
        QApplication::processEvents();
        window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/readme_%1.png").arg(name));
    }
    QString calibrationLog() { return mivraVis().ui().log->toPlainText(); }

    static inline QTemporaryDir* home = nullptr;
    static inline bool made = false;
    static inline QString madeLog;
    static constexpr const char* kTargetNames[] = {"-2", "0", "2"};
};

} // namespace

TEST_F(ReadmeTestImagesTest, StereoSetThroughTheDisparityStepOnTheTabsDefaultsThenTheStereoStep) {
    const QString stereo = openStereoSet();
    ASSERT_FALSE(HasFatalFailure());
    // The Output tab (region -50 to 50 mm, laser plane z = 0) and the
    // disparity tab as they open.
    const TABpar& OUT = output().TABpar();
    for (const char* f : {"x_min", "y_min"}) EXPECT_DOUBLE_EQ(OUT[f].toDouble(), -50) << f;
    for (const char* f : {"x_max", "y_max"}) EXPECT_DOUBLE_EQ(OUT[f].toDouble(), 50) << f;
    for (const char* f : {"zconst", "xterm", "yterm"}) EXPECT_DOUBLE_EQ(OUT[f].toDouble(), 0) << f;
    expectDisparityDefaults();
    expectDisparityReady();
    // The stereo step takes the images, the region and the plane from it.
    showStepRow(kStereo);
    EXPECT_EQ(input().TABpar()["path"].toText(), stereo);
    EXPECT_EQ(output().TABpar()["OptionDone"].toInt(), 1) << output().TABpar()["warningMessage"].toText().toStdString();
    EXPECT_NE(item(kStereo)["OptionDone"].toInt(), 0) << item(kStereo)["warningMessage"].toText().toStdString();

    pressRun(300000);
    expectStereoResults(5);
    // Every file the two steps wrote is one that "Where files go" names.
    EXPECT_EQ(readme::filesNotNamed(QDir(stereo + QStringLiteral("out_Fluxa")).entryList(QDir::Files | QDir::Hidden)),
              QStringList());
    grabVis(QStringLiteral("readme_stereo"));
}

TEST_F(ReadmeTestImagesTest, TargetImagesThroughTheCalibrationToolToASavedCalFile) {
    const QString target = set(QStringLiteral("target"));
    const QStringList images = QDir(target).entryList(QDir::Files | QDir::Hidden);
    setUpTargets(target);
    ASSERT_FALSE(HasFatalFailure());
    // Run, the three picks on the first image and the origin on the second,
    // Calibrate, Save.
    runCalibrationTool(1);
    ASSERT_FALSE(HasFatalFailure());
    shot(QStringLiteral("target_saved"));
    EXPECT_EQ(picks, 4);
    EXPECT_EQ(calibration().TABpar()["calList"].toTextList(), QStringList{target + "zeZiz1.cal"});
    for (const char* f : {"zeZiz1.cal", "zeZiz.mivra", "zeZiz.fluxa_cal"})
        EXPECT_TRUE(QFileInfo::exists(target + f)) << f;
    EXPECT_TRUE(QDir(target).entryList({QStringLiteral("*.fluxa_pla")}).isEmpty()) << "no plane files";
    // Every file the tool wrote is one that "Where files go" names.
    QStringList written = QDir(target).entryList(QDir::Files | QDir::Hidden);
    for (const QString& image : images) written.removeOne(image);
    EXPECT_EQ(readme::filesNotNamed(written), QStringList());
    EXPECT_EQ(item(0)["OptionDone"].toInt(), 1) << item(0)["warningMessage"].toText().toStdString();
    // The only boxes were the tool's questions on the dots it found, answered Yes.
    for (const QString& b : boxes) EXPECT_TRUE(b.startsWith("Press Yes to continue No ")) << b.toStdString();
}

// A first click beside the dots and No to "Point not found": every plane is
// left without its dots. Calibrate names the first as the tool numbers it
// and says what to pick; doing so, the next Calibrate names the next plane.
TEST_F(ReadmeTestImagesTest, CalibrateAfterAPlaneNotFoundNamesThePlaneAndThePicks) {
    setUpTargets(set(QStringLiteral("target")));
    ASSERT_FALSE(HasFatalFailure());
    const calibtarget::Dot &o = *targets[0][0].dot(0, 0, 0), &d = *targets[0][0].dot(0, 1, 1);
    missedPicks = {QPointF((o.x + d.x) / 2, (o.y + d.y) / 2)}; // between four dots
    answerNo = {QStringLiteral("Point not found")};
    findPlanesWithTool(1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(boxes.contains("Point not found Yes to repeat No to stop")) << boxes.join("\n").toStdString();
    ASSERT_TRUE(mivraVis().ui().button_calibrate->isEnabled());

    const auto calibrate = [&] {
        boxes.clear();
        mivraVis().ui().button_calibrate->click();
        ASSERT_TRUE(clickPicksUntilIdle(1));
        EXPECT_FALSE(view().calib->FlagCalibration.load());
        EXPECT_TRUE(boxes.contains("An error occurred during calibration!\n\nPlease, restart the procedure manually."))
            << boxes.join("\n").toStdString();
    };
    calibrate();
    EXPECT_TRUE(calibrationLog().contains("Plane 1 has not been found.\nShow plane 1, press \"Find curr.\"\nand pick "
                                          "its origin point, then its right\n(along x) and its upper (along y) point."))
        << calibrationLog().toStdString();
    shot(QStringLiteral("plane_not_found"));

    QSpinBox* plane = mivraVis().ui().spin_plane;
    ASSERT_TRUE(plane->isEnabled());
    plane->setValue(1);
    QApplication::processEvents();
    ASSERT_EQ(view().calib->plane.load(), 0);
    picks = 0;
    mivraVis().ui().button_find->click();
    ASSERT_TRUE(clickPicksUntilIdle(1));
    EXPECT_EQ(picks, 3);
    EXPECT_EQ(view().calib->cal.vect.flagPlane[0], 0) << calibrationLog().toStdString();
    calibrate();
    EXPECT_TRUE(calibrationLog().contains("Plane 2 has not been found.\nShow plane 2, ")) << calibrationLog().toStdString();
}

// The disparity tab's threshold at the low end of its range: the points of
// each window's peak stop at the peak all the same, and the plane is found.
TEST_F(ReadmeTestImagesTest, DisparityStepWithTheThresholdAtZeroFindsThePlane) {
    openStereoSet();
    ASSERT_FALSE(HasFatalFailure());
    typeInto<QDoubleSpinBox>(disparity(), "spin_Threshold", 0.0);
    ASSERT_EQ(disparity().TABpar()["Threshold"].toDouble(), 0.0);
    pressRun(300000);
    const QString log = item(kDisp).procdata()["Log"].toText();
    ASSERT_EQ(item(kDisp)["flagRun"].toInt(), RunState::finalized) << log.toStdString();
    EXPECT_TRUE(log.contains("Outliers %                = 0 \n")) << log.toStdString();
    expectScenePlaneIn(kDisp);
}

// What the program maps while it starts: an empty window needs neither the
// calibration's solver and image library nor the MAT-file reader, which
// come with a score of libraries of their own (a BLAS, HDF5, a TLS stack);
// they load when a calibration or a result file first needs them.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(StartLibrariesTest, AnEmptyWindowStartsWithoutTheCalibrationAndMatFileLibraries) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("FLUXA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("FLUXA_VERSIONCHECK"), QStringLiteral("false"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The loader names every object it maps, at the start and later.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess fluxa;
    fluxa.setProcessEnvironment(env);
    fluxa.start(QStringLiteral(FLUXA_PROGRAM_DIR "/fluxa"), {});
    ASSERT_TRUE(fluxa.waitForFinished(120000));
    ASSERT_EQ(fluxa.exitCode(), 0) << fluxa.readAllStandardError().right(2000).toStdString();
    EXPECT_TRUE(fluxa.readAllStandardOutput().contains("Fluxa closed."));

    QStringList mapped;
    const QRegularExpression file(QStringLiteral("file=(\\S+) \\[0\\];"));
    for (auto it = file.globalMatch(QString::fromLocal8Bit(fluxa.readAllStandardError())); it.hasNext();)
        mapped << it.next().captured(1);
    ASSERT_TRUE(mapped.filter(QStringLiteral("libQt6Widgets")).size() > 0) << "the loader's list was read";
    for (const char* late : {"libfluxa_calfit", "libceres", "libopencv_", "libglog", "libfluxa_matfile", "libmatio",
                             "libhdf5", "libcurl"})
        EXPECT_EQ(mapped.filter(QLatin1String(late)), QStringList{}) << late;
}

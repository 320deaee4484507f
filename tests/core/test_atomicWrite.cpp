// Writers on a disk that fills up: every file is replaced whole or left as
// it was, small files (still in Qt's write buffer at commit) included.

#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "core/PROpar.h"
#include "core/Saving_tools.h"
#include "core/atomicWrite.h"
#include "core/imageIO.h"
#include "core/plt_util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Pixels that PNG cannot squeeze much.
NdArray noise16(std::int64_t rows, std::int64_t cols) {
    NdArray a(NdArray::DType::UInt16, {rows, cols});
    auto* p = a.mutableData<std::uint16_t>();
    // A fixed seed gives the same pixels in each run. It must not be zero, because shifts and
    // exclusive-ors of zero stay zero and the image would be flat.
    std::uint32_t s = 12345;
    for (std::size_t i = 0; i < a.size(); ++i) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        // Keeps the low 16 of the 32 bits. A 40 x 40 image thus has 3200 bytes of pixels before
        // compression, well above kRoom.
        p[i] = static_cast<std::uint16_t>(s);
    }
    return a;
}

// One way of writing a file, run by the tests below under a size limit and without one.
struct Writer {
    const char* what;
    std::function<void(const QString&)> write; // writes well over 1 KiB, most under Qt's 16 KiB buffer
    bool fileWriter = true;                    // throws FileWriteError (record lists have their own error)
};

const Writer kWriters[] = {
    {"bytes", [](const QString& p) { writeFileAtomically(p, QByteArray(3000, 'x')); }},
    {"bytes beyond Qt's buffer", [](const QString& p) { writeFileAtomically(p, QByteArray(100000, 'x')); }},
    {"device writer",
     [](const QString& p) {
         // The results of d.write are ignored on purpose of the case: 100 * 50 = 5000 bytes are
         // handed over, and writeFileAtomically itself has to notice that they did not all reach
         // the disk.
         writeFileAtomically(p, [](QIODevice& d) {
             for (int k = 0; k < 100; ++k)
                 d.write(QByteArray(50, 'y'));
         });
     }},
    {"Tecplot file",
     [](const QString& p) {
         writePlt(p, {NdArray(NdArray::DType::Float64, {20, 20}), NdArray(NdArray::DType::Float64, {20, 20})},
                  "t", {"x", "y"}, "z");
     }},
    {"PNG image", [](const QString& p) { writePngImage(p, noise16(40, 40)); }},
    {"record list", [](const QString& p) { saveList(Value::listOf({Value(PROpar())}), p); }, false},
};

// Smaller than the output of each writer and larger than kOld, so it is the new contents that do
// not fit.
constexpr rlim_t kRoom = 1024;
const QByteArray kOld = "the previous contents, which must survive\n";

TEST(AtomicWrite, ADiskThatFillsUpLeavesThePreviousFile) {
    QTemporaryDir dir;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        const QString path = dir.filePath(QStringLiteral("file"));
        // Each writer starts from the same old file, whatever the one before it did.
        writeAll(path, kOld);
        {
            FileSizeLimit full(kRoom);
            // If the limit could not be set, the write would succeed and the checks below would
            // say nothing about a full disk.
            ASSERT_TRUE(full.active());
            EXPECT_THROW(w.write(path), std::runtime_error);
        }
        EXPECT_EQ(readAll(path), kOld);
        // Hidden files are listed too, so that a temporary file with a leading dot cannot go
        // unnoticed. The folder is shared by all the writers, so a leftover stays visible.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file"})
            << "no leftovers";
    }
}

TEST(AtomicWrite, WritesWholeFilesWhenThereIsRoom) {
    QTemporaryDir dir;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        const QString path = dir.filePath(QStringLiteral("file"));
        writeAll(path, kOld);
        w.write(path);
        // Also backs the test above: a writer whose output fitted into kRoom would never meet the
        // limit there.
        EXPECT_GT(readAll(path).size(), qsizetype(kRoom));
    }
}

TEST(AtomicWrite, AppendReportsARefusedWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log");
    appendToFile(path, "first\n");
    appendToFile(path, "second\n");
    EXPECT_EQ(readAll(path), "first\nsecond\n");
    FileSizeLimit full(kRoom);
    ASSERT_TRUE(full.active());
    // The log holds 13 bytes and 2000 more are to follow, which goes past the limit of 1024.
    EXPECT_THROW(appendToFile(path, QByteArray(2000, 'z')), std::runtime_error);
    EXPECT_THROW(appendToFile(dir.filePath("no/such/folder/log"), "x"), std::runtime_error);
}

// A write the disk has no room for is told as a full disk, naming the file;
// a folder that is not there is no full disk.
TEST(AtomicWrite, ARefusedWriteSaysTheDiskIsFullAndNamesTheFile) {
    QTemporaryDir dir;
    // Runs a write and returns a copy of its FileWriteError, or nothing if it went through.
    // Exceptions of another type are not caught here, so they fail the test.
    auto told = [](const std::function<void()>& write) -> std::optional<FileWriteError> {
        try {
            write();
        } catch (const FileWriteError& e) {
            return e;
        }
        return std::nullopt;
    };
    const QString log = dir.filePath("log");
    appendToFile(log, "first\n");
    struct Case {
        std::string what;
        QString path;
        std::function<void()> write;
        bool full;
    };
    std::vector<Case> cases;
    for (const Writer& w : kWriters)
        if (w.fileWriter) {
            const QString path = dir.filePath(QStringLiteral("file"));
            // The writer and the path are captured by value, because the case runs after the loop
            // that made it has ended.
            cases.push_back({w.what, path, [w, path] { w.write(path); }, true});
        }
    cases.push_back({"append", log, [log] { appendToFile(log, QByteArray(2000, 'z')); }, true});
    const QString nowhere = dir.filePath("no/such/folder/file");
    // One byte fits under the limit, so the missing folder is the only reason for this failure and
    // the next.
    cases.push_back({"no folder", nowhere, [nowhere] { writeFileAtomically(nowhere, "x"); }, false});
    cases.push_back({"append, no folder", nowhere, [nowhere] { appendToFile(nowhere, "x"); }, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileSizeLimit full(kRoom);
        ASSERT_TRUE(full.active());
        const std::optional<FileWriteError> e = told(c.write);
        // The limit is meant for the write alone, so it is lifted before the checks report
        // anything.
        full.release();
        // Has to end the test when no error came, as e is dereferenced from here on.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->path(), c.path);
        EXPECT_EQ(e->noRoom(), c.full);
        const QString text = QString::fromUtf8(e->what());
        EXPECT_TRUE(text.startsWith("The file " + c.path + " cannot be written: ")) << text.toStdString();
        // Checked both ways: a full disk must be named, and a missing folder must not be blamed on
        // one.
        EXPECT_EQ(text.contains("the disk is full"), c.full) << text.toStdString();
    }
}

TEST(AtomicWrite, AFailingFillChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    writeAll(path, kOld);
    // An exception from the fill function comes out with its own type, and the bytes it had
    // already written never reach the file.
    EXPECT_THROW(writeFileAtomically(path,
                                     [](QIODevice& d) {
                                         d.write("partial");
                                         throw std::invalid_argument("stop");
                                     }),
                 std::invalid_argument);
    EXPECT_EQ(readAll(path), kOld);
}

} // namespace

// A save's temporary file left by a kill is removed at the next write of its
// file, also when the name holds wildcard characters; other names stay.
TEST(AtomicWrite, LeftTemporariesOfAFileAreRemovedWhateverItsName) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("r[1]*?.log"));
    // A day back, so that the files look like remains of an earlier run and not like a save still
    // under way.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    const auto make = [&](const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // Opened a second time because writing would set the modification time anew. ReadWrite
        // keeps the byte that is there, whereas WriteOnly alone would empty the file.
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        return f.fileName();
    };
    // The form to be removed: the full name, a dot and six letters or digits.
    const QString left = make(QStringLiteral("r[1]*?.log.Ab3xYz"));
    // Each name misses that form in one way. "r1xx.log" would match only if the target's name were
    // taken as a wildcard pattern; the others have five characters, a hyphen among the six, or no
    // dot after the name.
    const QStringList kept = {make(QStringLiteral("r1xx.log.Ab3xYz")), make(QStringLiteral("r[1]*?.log.Ab3xY")),
                              make(QStringLiteral("r[1]*?.log.Ab-xYz")), make(QStringLiteral("r[1]*?.log_1.mat"))};
    removeLeftTemporaries(target);
    EXPECT_FALSE(QFileInfo::exists(left));
    for (const QString& f : kept) EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
}

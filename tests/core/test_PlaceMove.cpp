// Which texts of a file read from another folder than it was saved in are
// taken at the new folder: the whole experiment or nothing.

#include "core/PlaceMove.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A list naming the folders and the root of a step, as a file holds them.
Value listNaming(const QStringList& texts) {
    Value::List l;
    for (const QString& t : texts) l.push_back(Value(t));
    return Value(std::move(l));
}

void makeFolders(const QString& root, const QStringList& folders) {
    for (const QString& f : folders) ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + f));
}

} // namespace

TEST(PlaceMove, TheNewFolderTakesTheExperimentOnlyWhenItHoldsWhatTheOldOneStillHolds) {
    const struct {
        const char* what;
        QStringList atOld, atNew; // folders under the old and the new place
        bool holds;
    } cases[] = {
        {"a copy with its folders", {"img", "out_Fluxa"}, {"img", "out_Fluxa"}, true},
        {"a move: the old place is gone", {}, {"img", "out_Fluxa"}, true},
        {"a workspace file copied alone", {"img", "out_Fluxa"}, {}, false},
        {"a copy without its results", {"img", "out_Fluxa"}, {"img"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString old = tmp.filePath(QStringLiteral("old")), now = tmp.filePath(QStringLiteral("new"));
        ASSERT_TRUE(QDir().mkpath(now));
        if (!c.atOld.isEmpty()) makeFolders(old, c.atOld);
        makeFolders(now, c.atNew);
        const Value list = listNaming({old + QStringLiteral("/img/"), old + QStringLiteral("/out_Fluxa/out"),
                                       old + QStringLiteral("/w.fluxa_wksp"), QStringLiteral("/elsewhere/cal/"),
                                       QStringLiteral("./")});
        PlaceMove move(old, now);
        EXPECT_EQ(move.decide(list), c.holds);
        const QString img = move.repointed(old + QStringLiteral("/img/"));
        EXPECT_EQ(img, c.holds ? now + QStringLiteral("/img/") : old + QStringLiteral("/img/"));
        EXPECT_EQ(move.repointed(old), c.holds ? now : old);
        EXPECT_EQ(move.repointed(old + QStringLiteral("x/img")), old + QStringLiteral("x/img")) << "a sibling folder";
        EXPECT_EQ(move.repointed(QStringLiteral("./")), QStringLiteral("./"));
        EXPECT_EQ(move.repointed(QStringLiteral("/elsewhere/cal/")), QStringLiteral("/elsewhere/cal/"));
    }
}

// Only the file's own name under the old folder, or nothing there: nothing
// to take (the file's own Save puts it where it was opened).
TEST(PlaceMove, AFileNamingNoFolderOfItsExperimentMovesNothing) {
    QTemporaryDir tmp;
    const QString old = tmp.filePath(QStringLiteral("old")), now = tmp.filePath(QStringLiteral("new"));
    for (const Value& list : {listNaming({old + QStringLiteral("/w.fluxa_wksp"), old + QStringLiteral("/p.fluxa_proj")}),
                              listNaming({QStringLiteral("/data/img/")})}) {
        PlaceMove move(old, now);
        EXPECT_FALSE(move.decide(list));
    }
    PlaceMove same(old, old + QStringLiteral("/"));
    EXPECT_FALSE(same.decide(listNaming({old + QStringLiteral("/img/")}))) << "the place it was saved in";
}

// The box names the two places and the folders left outside the new one.
TEST(PlaceMove, TheBoxNamesBothPlacesAndTheFoldersOutside) {
    QTemporaryDir tmp;
    const QString old = tmp.filePath(QStringLiteral("old")), now = tmp.filePath(QStringLiteral("new"));
    ASSERT_TRUE(QDir().mkpath(now + QStringLiteral("/img")));
    PlaceMove move(old, now);
    ASSERT_TRUE(move.decide(listNaming({old + QStringLiteral("/img/")})));
    const Value repointed = listNaming({now + QStringLiteral("/img/"), QStringLiteral("/data/cal/target.cal"),
                                        QStringLiteral("/data/cal/other.cal"), QStringLiteral("A log line naming /x")});
    const QString text = move.toldText(now + QStringLiteral("/w.fluxa_wksp"), repointed);
    EXPECT_TRUE(text.contains(old) && text.contains(now)) << text.toStdString();
    EXPECT_EQ(move.foldersOutside(repointed), QStringList{QStringLiteral("/data/cal")});
    EXPECT_TRUE(text.contains(QStringLiteral("/data/cal"))) << text.toStdString();
}

// Our pictures: every name the explorer and the catalogue use resolves to a
// picture of the icons folder; the animations play; a missing name is empty.

#include "core/procTools.h"
#include "core/Fluxa_pypacks.h"
#include "explorer/TreeIcons.h"

#include <QImageReader>
#include <QMovie>

#include <gtest/gtest.h>

namespace {

// These tests look names up through TreeIcons' static functions and expect a non-null result where
// a picture must exist and a null one where it must not. The names come from three sources:
// TreeIcons' own file list, the icon entries of the process and step catalogues, and literals
// written here. The two animations skip TreeIcons and are opened by path with QMovie. A failed
// check prints the file name.
TEST(TreeIcons, EveryCachedPictureIsThere) {
    TreeIcons icons;
    EXPECT_TRUE(TreeIcons::FlagInit);
    ASSERT_EQ(TreeIcons::files().size(), 26);
    for (const QString& f : TreeIcons::files()) {
        EXPECT_FALSE(TreeIcons::pixmap(f).isNull()) << f.toStdString();
        EXPECT_FALSE(TreeIcons::icon(f).isNull()) << f.toStdString();
    }
    EXPECT_TRUE(TreeIcons::pixmap(QString()).isNull()) << "an item without icon";
}

TEST(TreeIcons, EveryCatalogueIconHasItsPictureAndStepsTheirOffForm) {
    // The loop keeps the catalogues' addresses, so the comparison with &stepData() below works
    // only while stepData() returns the same object at each call.
    for (const auto* catalogue : {&processData(), &stepData()})
        for (const auto& [type, entry] : *catalogue) {
            const QString icon = entry.map().at("icon").toText();
            EXPECT_FALSE(TreeIcons::pixmap(icon).isNull()) << icon.toStdString();
            if (catalogue == &stepData()) {
                QString off = icon;
                // The last four characters are taken as the extension, so "x.png" becomes
                // "x_off.png"; an icon with a longer extension would be split in the wrong place.
                off.insert(off.size() - 4, QStringLiteral("_off"));
                EXPECT_FALSE(TreeIcons::pixmap(off).isNull()) << off.toStdString();
            }
        }
}

TEST(TreeIcons, OtherPicturesOfTheExplorerAreThere) {
    for (const char* f : {"gear.png", "unedited.png", "undo.png", "redo.png", "bin_on.png", "bin_off.png", "new.png",
                          "open.png", "icon_Fluxa.png"})
        EXPECT_FALSE(TreeIcons::pixmap(QString::fromLatin1(f)).isNull()) << f;
}

TEST(TreeIcons, AMissingPictureIsEmptyAndDoesNotFail) {
    EXPECT_TRUE(TreeIcons::pixmap(QStringLiteral("no_such_picture.png")).isNull());
    EXPECT_TRUE(TreeIcons::icon(QStringLiteral("no_such_picture.png")).isNull());
}

TEST(TreeIcons, TheAnimationsHaveSeveralFrames) {
    for (const char* f : {"gear.gif", "running.gif"}) {
        QMovie movie(icons_path() + QString::fromLatin1(f));
        ASSERT_TRUE(movie.isValid()) << f;
        EXPECT_GT(movie.frameCount(), 1) << f;
        movie.start();
        // start() has already decoded the first frame, so it can be read without an event loop.
        const QImage frame = movie.currentImage();
        ASSERT_FALSE(frame.isNull()) << f;
        // Transparent corners, an opaque middle.
        EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0) << f;
        EXPECT_EQ(qAlpha(frame.pixel(frame.width() / 2 + 6, frame.height() / 2 - 12)), 255) << f;
    }
}

} // namespace

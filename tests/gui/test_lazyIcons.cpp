// Icons made from PNG files decode when first drawn: what they show and
// report must be what an icon decoded at once shows and reports.

#include "gui/LazyIcons.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A wide picture with a mark in one corner, so that scaling and placement show.
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 4, size.height() / 4, Qt::black);
    p.end();
    const QString file = dir.filePath(name);
    image.save(file);
    return file;
}

// The same files as an icon that decodes at once.
QIcon decodedNow(const QStringList& files, const QList<QIcon::State>& states) {
    QIcon icon;
    for (int k = 0; k < files.size(); ++k)
        icon.addPixmap(QPixmap(files[k]), QIcon::Normal, states[k]);
    return icon;
}

} // namespace

TEST(LazyIcons, ShowAndReportWhatADecodedIconDoes) {
    installLazyIcons();
    QTemporaryDir dir;
    const QString wide = writePicture(dir, "wide.png", {128, 64}, Qt::red);
    const QString on = writePicture(dir, "on.png", {128, 128}, Qt::green);

    QIcon lazy(wide);
    lazy.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    const QIcon now = decodedNow({wide, on}, {QIcon::Off, QIcon::On});
    ASSERT_FALSE(lazy.isNull());

    const struct {
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
    } cases[] = {
        {{20, 20}, QIcon::Normal, QIcon::Off}, {{24, 24}, QIcon::Normal, QIcon::On},
        {{500, 500}, QIcon::Normal, QIcon::Off}, {{16, 16}, QIcon::Disabled, QIcon::Off},
        {{30, 10}, QIcon::Active, QIcon::On},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " mode " << c.mode << " state "
                                        << c.state);
        // Asked before anything is drawn, then after.
        QIcon fresh(wide);
        fresh.addFile(on, QSize(), QIcon::Normal, QIcon::On);
        EXPECT_EQ(fresh.actualSize(c.size, c.mode, c.state), now.actualSize(c.size, c.mode, c.state));
        EXPECT_EQ(lazy.pixmap(c.size, c.mode, c.state).toImage(), now.pixmap(c.size, c.mode, c.state).toImage());
        EXPECT_EQ(lazy.actualSize(c.size, c.mode, c.state), now.actualSize(c.size, c.mode, c.state));
    }
    EXPECT_EQ(lazy.availableSizes(QIcon::Normal, QIcon::On), now.availableSizes(QIcon::Normal, QIcon::On));

    // Painted into a button-sized square, as a tool button draws it.
    QImage a(22, 22, QImage::Format_ARGB32), b(22, 22, QImage::Format_ARGB32);
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    QIcon painted(wide);
    {
        QPainter pa(&a), pb(&b);
        painted.paint(&pa, QRect(1, 1, 20, 20));
        now.paint(&pb, QRect(1, 1, 20, 20));
    }
    EXPECT_EQ(a, b);
}

TEST(LazyIcons, AMissingFileIsANullIconAndAPixmapAddedLaterCounts) {
    installLazyIcons();
    QTemporaryDir dir;
    QIcon missing(dir.filePath("none.png"));
    EXPECT_TRUE(missing.isNull());
    EXPECT_TRUE(missing.pixmap(16, 16).isNull());
    EXPECT_EQ(missing.actualSize(QSize(16, 16)), QSize());

    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    missing.addPixmap(blue);
    EXPECT_FALSE(missing.isNull());
    EXPECT_EQ(missing.pixmap(8, 8).toImage(), blue.toImage());

    // A copy made before the first drawing draws the same.
    const QString file = writePicture(dir, "copy.png", {64, 64}, Qt::yellow);
    QIcon original(file);
    const QIcon copy = original;
    original.addPixmap(blue, QIcon::Disabled);
    EXPECT_EQ(copy.pixmap(32, 32).toImage(), decodedNow({file}, {QIcon::Off}).pixmap(32, 32).toImage());
}

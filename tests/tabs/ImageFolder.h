#pragma once
// A throwaway folder of image files for the Input tab tests, and the name
// sequences they are filled with.

#include "core/Value.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ImageFolder {
public:
    // Zero-byte files (the scan reads names only), or small 16-bit PNG images with `images`.
    explicit ImageFolder(const QStringList& names = {}, bool images = false) {
        EXPECT_TRUE(tmp.isValid());
        for (const QString& n : names) add(n, images);
    }
    void add(const QString& name, bool image = false) const {
        if (image) {
            QImage im(8, 6, QImage::Format_Grayscale16);
            im.fill(Qt::gray);
            EXPECT_TRUE(im.save(path() + name));
        } else {
            touch(name);
        }
    }
    void touch(const QString& name) const {
        QFile f(path() + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Every non-empty name of lists [camera][frame][pair].
    void touchAll(const Value& imList) const {
        for (const Value& cam : imList.list())
            for (const Value& frame : cam.list())
                for (const Value& name : frame.list())
                    if (!name.toText().isEmpty()) touch(name.toText());
    }
    void remove(const QString& name) const { QFile::remove(path() + name); }
    QString path() const { return QDir(tmp.path()).canonicalPath() + QLatin1Char('/'); }
    QString sub(const QString& name) const {
        QDir(tmp.path()).mkpath(name);
        return path() + name + QLatin1Char('/');
    }

private:
    QTemporaryDir tmp;
};

inline QStringList sequence(const QString& before, int from, int to, int digits, const QString& after) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << before + QString::number(i).rightJustified(digits, QLatin1Char('0')) + after;
    return out;
}

// Ten pairs of two cameras, two frames each.
inline QStringList stereoNames() {
    QStringList names;
    for (const char* p : {"cam1_a", "cam1_b", "cam2_a", "cam2_b"})
        names << sequence(QString::fromLatin1(p), 1, 10, 4, QStringLiteral(".png"));
    return names;
}

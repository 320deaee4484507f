#pragma once
// A file's whole text, for tests that check what was written or printed.

#include <QFile>
#include <QString>

// Empty when the file cannot be read.
inline QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

#pragma once
// The explorer's icon cache, shared by the whole program: icons and pixmaps
// by icon file name (relative to the icons folder). The first construction
// enters the explorer's pictures; other names enter when first asked for. A
// picture is decoded when its icon is first drawn or its pixmap first asked
// for. A missing picture gives an empty icon and one warning.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class TreeIcons {
public:
    TreeIcons();

    // The pictures loaded at the first construction, in order.
    static const QStringList& files();

    static QIcon icon(const QString& file);
    static QPixmap pixmap(const QString& file);

    static bool FlagInit;

private:
    struct Entry {
        QString path; // empty: no picture
        QIcon icon;
        QPixmap pixmap; // decoded on first ask
    };
    static Entry& entry(const QString& file);
    static QHash<QString, Entry>& cache();
};

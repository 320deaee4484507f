#pragma once
// The explorer's icon cache, shared by the whole program: icons and pixmaps
// by icon file name (relative to the icons folder). The first construction
// loads the explorer's pictures; other names are loaded when first asked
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
        QIcon icon;
        QPixmap pixmap;
    };
    static const Entry& entry(const QString& file);
    static QHash<QString, Entry>& cache();
};

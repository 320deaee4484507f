#include "explorer/TreeIcons.h"

#include "core/Fluxa_pypacks.h"

#include <QImageReader>

bool TreeIcons::FlagInit = false;

const QStringList& TreeIcons::files() {
    static const QStringList list{
        "project.png",       "min_proc.png",     "piv_proc.png",     "cal_proc.png",     "spiv_proc.png",
        "cal_step.png",      "min_step.png",     "piv_step.png",     "disp_step.png",    "cal_step_off.png",
        "min_step_off.png",  "piv_step_off.png", "disp_step_off.png", "redx.png",        "greenv.png",
        "completed.png",     "issue.png",        "running.png",      "warning_circle.png", "running_warn.png",
        "paused.png",        "queue.png",        "warning.png",      "workspace.png",    "uninitialized.png",
        "linked.png"};
    return list;
}

QHash<QString, TreeIcons::Entry>& TreeIcons::cache() {
    static QHash<QString, Entry> entries{{QString(), Entry{}}};
    return entries;
}

TreeIcons::Entry& TreeIcons::entry(const QString& file) {
    QHash<QString, Entry>& entries = cache();
    auto it = entries.find(file);
    if (it != entries.end()) return *it;
    Entry e;
    const QString path = icons_path() + file;
    // The header only: the picture is decoded when first drawn (the icon)
    // or first asked for (the pixmap); most never are at start-up.
    if (!QImageReader(path).canRead()) {
        // Once per name: the empty entry stays in the cache.
        qWarning("Icon file not found: %s", qPrintable(path));
    } else {
        e.path = path;
        e.icon = QIcon(path);
    }
    return *entries.insert(file, e);
}

TreeIcons::TreeIcons() {
    if (FlagInit) return;
    for (const QString& f : files())
        entry(f);
    FlagInit = true;
}

QIcon TreeIcons::icon(const QString& file) { return entry(file).icon; }

QPixmap TreeIcons::pixmap(const QString& file) {
    Entry& e = entry(file);
    // A file that cannot be decoded is tried once.
    if (e.pixmap.isNull() && !e.path.isEmpty() && !e.pixmap.load(e.path)) e.path.clear();
    return e.pixmap;
}

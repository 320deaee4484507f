#include "explorer/TreeIcons.h"

#include "core/Fluxa_pypacks.h"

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

const TreeIcons::Entry& TreeIcons::entry(const QString& file) {
    QHash<QString, Entry>& entries = cache();
    auto it = entries.constFind(file);
    if (it != entries.constEnd()) return *it;
    Entry e;
    if (!e.pixmap.load(icons_path() + file)) {
        // Once per name: the empty entry stays in the cache.
        qWarning("Icon file not found: %s", qPrintable(icons_path() + file));
    } else {
        e.icon = QIcon(e.pixmap);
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
QPixmap TreeIcons::pixmap(const QString& file) { return entry(file).pixmap; }

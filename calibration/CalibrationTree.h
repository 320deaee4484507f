#pragma once
// The list of calibration-constant files of a calibration step: one row per
// file, numbered from 1, with a warning mark on files that do not exist.
// itemList is the pair [paths, existence flags] mirrored at depth 1, so every
// move, cut, copy and paste carries a file's path and its flag together.

#include "gui/FluxaTree.h"

#include <QStringList>

class CalibrationTree : public FluxaTree {
    Q_OBJECT
public:
    explicit CalibrationTree(QWidget* parent = nullptr, int listDim = 2, int listDepth = 1);

    int ncam = 1;

    // The two parallel lists, held in itemList.
    Value& calList() { return itemList[0]; }
    Value& calEx() { return itemList[1]; }
    const Value& calList() const { return itemList[0]; }
    const Value& calEx() const { return itemList[1]; }
    // Replaces both lists (deep copies) without touching the rows.
    void bindLists(const Value& paths, const Value& flags);

    // Appends one row per path, keeping the selection as it was.
    void importLists(const QStringList& filenames);
    // Rebuilds every row from the lists, testing existence again; trailing
    // empty paths are dropped.
    void setLists(const QVariantList& selection = {});

    // "name (folder)"; " ()" for a path without folder.
    static QString rowLabel(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* makeRow(int number, const QString& path, bool exists, bool withTip);
};

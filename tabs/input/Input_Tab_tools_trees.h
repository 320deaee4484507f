#pragma once
// The two kinds of image tree: the pair list (every pair with the two frame
// names of every camera, missing files marked) and the single column (one
// frame of one camera, edited on its own in the panel's editing mode).

#include "tabs/input/Input_Tab_tools_asyn.h"

#include <QPointer>

// Pair list. imList()[camera][frame][pair] names relative to `path`,
// imEx() the matching existence flags.
class GlobalImageTree : public AsynFluxaTree {
    Q_OBJECT
public:
    explicit GlobalImageTree(QWidget* parent = nullptr, int listDim = 4, int listDepth = 3, bool FlagNum = false);

    // Text a name shows: " (!)" after a missing one, "(!)" for none.
    static QString markedName(const QString& name, bool exists);
    // One camera's lists of two frames of n empty names (or false flags).
    static Value emptyCamera(int n, const Value& fill);

    // Puts in place lists [camera][frame][pair] (one camera of two empty
    // frames when they hold no camera).
    void setImListEx(Value imList, Value imEx);
    using AsynFluxaTree::setImListEx;
    void cleanImLists() override;

    // Re-tests every file; with FlagChange the name cells are marked anew.
    void scanLists(bool FlagChange = true);
    void item_double_clicked(QTreeWidgetItem* item, int column);

    QList<QTreeWidgetItem*> createItems(int kin, int kfin) override;
    std::array<int, 3> indexSelection() const override;
    void spinSelection(const QVariantList& selection) override;
    QList<int> missingRows() const override;
    int listLength() const override;

protected:
    void adaptClipboard() override;

private:
    QTreeWidgetItem* makeRow(int k) const;
    void markTopRow(QTreeWidgetItem* row, bool allExist) const;
    void setNameCell(QTreeWidgetItem* row, int column, const QString& name, bool exists) const;
};

// One frame of one camera. In the panel's editing mode its lists are the
// pair list's lists of that camera and frame: every change it makes is
// written back into them.
class SingleImageTree : public AsynFluxaTree {
    Q_OBJECT
public:
    explicit SingleImageTree(QWidget* parent = nullptr, int listDim = 2, int listDepth = 1);

    std::optional<int> c; // camera shown, 0-based
    std::optional<int> f; // frame shown, 0-based
    QPointer<GlobalImageTree> parentImTree;

    // Takes the pair list's lists of camera c and frame f.
    void bindToParent();
    // Writes the lists back into the pair list's (while bound).
    void pushToParent();
    void unbind() { FlagBound = false; }
    bool isBound() const { return FlagBound; }

    // Sorts by name (code points), stable; reverse for descending.
    void sortLists(bool reverse = false);
    // Appends the chosen files by name; existence is tested in `path`.
    void importLists(const QStringList& filenames);

    QList<QTreeWidgetItem*> createItems(int kin, int kfin) override;
    std::array<int, 3> indexSelection() const override;
    void spinSelection(const QVariantList& selection) override;
    QList<int> missingRows() const override;
    int listLength() const override;
    void resetImNumber(std::optional<int> kin = std::nullopt, std::optional<int> kfin = std::nullopt) override;

private:
    QTreeWidgetItem* makeRow(const QString& name, bool exists) const;
    bool FlagBound = false;
};


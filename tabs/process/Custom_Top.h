#pragma once
// The dialog of the custom process types: reorder, rename, delete and restore
// the types of the library, and import new ones from PIV process
// configuration files. Moves, names and deletions take effect on Save;
// imports are written at once.

#include <QDialog>
#include <QList>
#include <QSize>
#include <QStringList>

#include <functional>

class QTreeWidgetItem;
class Ui_Custom_Top;

class Custom_Top : public QDialog {
    Q_OBJECT
public:
    explicit Custom_Top(QWidget* parent = nullptr);
    ~Custom_Top() override;

    Ui_Custom_Top& ui() { return *ui_; }

    QList<QTreeWidgetItem*> queue; // the rows, in list order
    QStringList custom_list;       // their stored names, in the same order
    QList<QTreeWidgetItem*> deleted;
    QSize itemSize{500, 20};
    QString custom_list_file;
    bool FlagAdjusting = false;

    // Asks for the file to import; replaceable (tests). Empty: none chosen.
    std::function<QString(QWidget* parent)> importFileDialog;

    void setButtons();
    void moveupdown(int d);
    void editItem();
    void adjustText(QTreeWidgetItem* item);
    void undo();
    void removeItem();
    void restoreItem();
    void save_and_close();
    void loadPastProc();
    // Imports one configuration file as a new custom type.
    void importFile(const QString& path);

    QTreeWidgetItem* createItemInTree(const QString& name, const QString& stored);
    void deleteItem(int row);
    void renameItem(int row);
    void saveCustomList();

    static QString storedName(const QTreeWidgetItem* item);

private:
    void setStoredName(QTreeWidgetItem* item, const QString& name);
    bool isMarked(const QTreeWidgetItem* item) const { return deleted.contains(const_cast<QTreeWidgetItem*>(item)); }
    QTreeWidgetItem* currentRow() const;

    Ui_Custom_Top* ui_;
};

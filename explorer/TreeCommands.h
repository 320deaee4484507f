#pragma once
// The commands of the process list and of the bin: rename in place,
// information, copy, paste above and below, delete (to the bin from the
// list, for good from the bin), clean, save a process to a file and import
// one. They are installed as the tree's handlers by key, so a button, its
// shortcut and its context-menu entry reach them. Every command that changes
// a tree marks the project modified.

#include "core/Value.h"
#include "explorer/RowNameEditor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CustomLineEdit;
class Fluxa_Explorer;
class ProcessTree;
class QTreeWidgetItem;
class TABpar;

class ProcessTreeCommands : public QObject {
    Q_OBJECT
public:
    // The store entries of the last copied processes (one list per level
    // of a tree's view) and the expansion of their rows; shared by the list
    // and the bin, and across projects.
    struct Clipboard {
        Value entries;
        QList<bool> expanded;
        bool empty() const { return expanded.isEmpty(); }
    };
    static Clipboard& clipboard();

    // File dialogs (title, folder or proposed path, filter) -> chosen file,
    // empty when cancelled. Tests replace them.
    using FileDialog = std::function<QString(QWidget* parent, const QString& title, const QString& start,
                                             const QString& filter)>;
    static FileDialog saveFileDialog;
    static FileDialog openFileDialog;

    ProcessTreeCommands(ProcessTree* tree, Fluxa_Explorer* explorer);

    void button_rename_action();
    void button_info_action();
    void button_copy_action();
    void button_paste_below_action();
    void button_paste_above_action();
    void button_delete_action();
    void button_clean_action();
    void button_saveas_action();
    void button_import_action();

    // Inserts the copied processes above or below (the given row, else the
    // selection); returns the pasted rows.
    QList<int> paste_above_below_action(bool FlagAbove, std::optional<int> row = std::nullopt);
    // Writes the process file of the current process; false when it failed
    // (reported).
    bool save_current_process(const QString& filename);
    // Adds the process of a process file (or of the process file beside an
    // accumulator file) after the last row; the new row, or none (reported).
    std::optional<int> importProcessFile(const QString& filename);

    void editItem(QTreeWidgetItem* item, int column);
    void finishEditing();
    CustomLineEdit* editor() const { return nameEditor_.editor(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What an import changes before it can fail: the rows of the list, the
    // project record and the selection, put back when it fails.
    struct ImportUndo {
        explicit ImportUndo(ProcessTree& tree);
        void putBack(ProcessTree& tree, Fluxa_Explorer* explorer);
        std::unique_ptr<TABpar> selection;
        std::unique_ptr<TABpar> project;
        int items = 0;
        int row = -1;
    };
    void install();
    // The current process's row in the view, or -1.
    int currentRow() const;
    QString projectFolder() const;
    // After an edit of the rows: the project modified, the explorer told.
    void changed();

    ProcessTree* tree_;
    Fluxa_Explorer* explorer_;
    RowNameEditor nameEditor_;
};

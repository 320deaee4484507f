#pragma once
// The in-place editor of a top-level row's title (column 1) in the explorer's
// trees: one at a time; its owner applies the typed text when it closes.

#include "gui/addwidgets_ps.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>

class RowNameEditor {
public:
    // Opens an editor holding `name` over `item`; `finished` runs when
    // editing ends (Enter, focus lost or Escape). Nothing when one is open.
    void open(QTreeWidget* tree, QTreeWidgetItem* item, const QString& name, const QString& objectName,
              int pixelSize, const std::function<void()>& finished);

    struct Closed {
        CustomLineEdit* edit = nullptr;
        QTreeWidgetItem* item = nullptr;
    };
    // The open editor, its signals blocked, and its row; both null when
    // none is open, so a second end of editing does nothing.
    Closed take();

    CustomLineEdit* editor() const { return editor_; }

private:
    QPointer<CustomLineEdit> editor_;
    QTreeWidgetItem* item_ = nullptr;
};

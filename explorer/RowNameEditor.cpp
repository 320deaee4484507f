/*
 * Places a line editor over a row's title and gives it back to its owner once when editing ends.
 */
#include "explorer/RowNameEditor.h"

#include "core/Fluxa_pypacks.h"
#include "gui/oneLineNameEdit.h"

void RowNameEditor::open(QTreeWidget* tree, QTreeWidgetItem* item, const QString& name, const QString& objectName,
                         int pixelSize, const std::function<void()>& finished) {
    if (editor_) return;
    auto* edit = new CustomLineEdit(name);
    keepOneLineName(edit);
    edit->setObjectName(objectName);
    QFont f = edit->font();
    f.setFamily(fontName);
    f.setBold(true);
    f.setPixelSize(pixelSize);
    edit->setFont(f);
    editor_ = edit;
    item_ = item;
    // Enter raises both returnPressed and editingFinished, so `finished` may run twice for one
    // edit and must go through take().
    QObject::connect(edit, &QLineEdit::editingFinished, edit, finished);
    QObject::connect(edit, &QLineEdit::returnPressed, edit, finished);
    QObject::connect(edit, &CustomLineEdit::cancelEditing, edit, finished);
    tree->setItemWidget(item, 1, edit);
    edit->selectAll();
    edit->setFocus();
}

RowNameEditor::Closed RowNameEditor::take() {
    Closed closed{editor_, item_};
    editor_ = nullptr;
    item_ = nullptr;
    // Blocking keeps a focus loss during the editor's removal from calling `finished` again.
    if (closed.edit) closed.edit->blockSignals(true);
    else closed.item = nullptr;
    return closed;
}

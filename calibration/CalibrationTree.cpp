/*
 * Builds the rows of the file list from two parallel lists, paths and existence flags, and keeps
 * rows, lists and nimg in step. Paths reach the rows either by appending to the lists
 * (importLists) or by rebuilding from them (setLists), and both create the row through makeRow.
 * After bindLists the rows are stale until setLists runs. The mouse handlers hold the shared
 * TABpar::FlagSettingPar while a button is down.
 */
#include "calibration/CalibrationTree.h"

#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>

namespace {
const QString kMissing = QStringLiteral("File missing");
constexpr Qt::Alignment kNumberAlign = Qt::AlignRight | Qt::AlignVCenter;
} // namespace

CalibrationTree::CalibrationTree(QWidget* parent, int listDim_, int listDepth_)
    : FluxaTree(parent, listDim_, listDepth_) {
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("#"), QStringLiteral("filename")});
    headerItem()->setTextAlignment(0, kNumberAlign);
    setHeaderHidden(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setStretchLastSection(true);
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1 px; }").arg(default_row_height));
    itemList = Value::listOf({Value(Value::List{}), Value(Value::List{})});
    show();
}

void CalibrationTree::bindLists(const Value& paths, const Value& flags) {
    itemList = Value::listOf({paths.duplicated(), flags.duplicated()});
}

// Cuts at the last separator of either kind: "/data/c1.cal" gives "c1.cal (/data)", "/c1.cal"
// gives "c1.cal (/)" and "c1.cal" gives "c1.cal ()".
QString CalibrationTree::rowLabel(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString folder = cut < 0 ? QString() : path.left(cut);
    const QString name = cut < 0 ? path : path.mid(cut + 1);
    // The root folder keeps its separator.
    if (folder.isEmpty() && cut == 0) folder = path.left(1);
    return name + QStringLiteral(" (") + folder + QLatin1Char(')');
}

QTreeWidgetItem* CalibrationTree::makeRow(int number, const QString& path, bool exists, bool withTip) {
    auto* item = new QTreeWidgetItem({QString::number(number), rowLabel(path)});
    item->setTextAlignment(0, kNumberAlign);
    if (withTip) {
        item->setToolTip(1, item->text(1));
        item->setStatusTip(1, item->text(1));
    }
    if (!exists) {
        item->setIcon(0, icon_warning);
        item->setToolTip(0, kMissing);
        item->setStatusTip(0, kMissing);
    }
    item->setData(0, Qt::UserRole, QVariantList{exists, path, exists});
    return item;
}

void CalibrationTree::importLists(const QStringList& filenames) {
    QList<QTreeWidgetItem*> rows;
    for (const QString& path : filenames) {
        const bool exists = !path.isEmpty() && QFileInfo::exists(path);
        // Counted up before the row is made, so numbering continues from the existing rows and
        // starts at 1.
        ++nimg;
        rows << makeRow(nimg, path, exists, false);
        calList().append(path);
        calEx().append(exists);
    }
    // A non-empty selection argument goes to the selection hook, which does
    // nothing here, so the selection stays as it was.
    insertItems2List(-1, rows, false, QVariantList{-1});
}

void CalibrationTree::setLists(const QVariantList& selection) {
    warns.clear();
    Value::List& paths = calList().list();
    Value::List& flags = calEx().list();
    nimg = int(paths.size());
    // Only trailing empty paths go; an empty path between two others keeps its row and is marked
    // missing. With paths [a, "", b, ""] three rows remain.
    while (nimg > 0 && paths.back().toText().isEmpty()) {
        paths.pop_back();
        if (flags.size() > paths.size()) flags.pop_back();
        --nimg;
    }
    // Brings the flags to the length of the paths, so that flags[k] below is valid even when the
    // bound lists differed in length.
    flags.resize(paths.size(), Value(false));
    FlagReset = true;
    QList<QTreeWidgetItem*> rows;
    for (int k = 0; k < nimg; ++k) {
        const QString path = paths[k].toText();
        const bool exists = !path.isEmpty() && QFileInfo::exists(path);
        flags[k] = exists;
        if (!exists) warns << k;
        rows << makeRow(k + 1, path, exists, true);
    }
    insertItems2List(-1, rows, false, selection);
}

void CalibrationTree::mousePressEvent(QMouseEvent* event) {
    TABpar::FlagSettingPar = true;
    cursor_pos = QCursor::pos();
    FluxaTree::mousePressEvent(event);
}

void CalibrationTree::mouseReleaseEvent(QMouseEvent* event) {
    TABpar::FlagSettingPar = false;
    // Emitted by hand on each release, even if the selection did not change, and only after the
    // flag is cleared, so the slots run with it false.
    emit itemSelectionChanged();
    FluxaTree::mouseReleaseEvent(event);
}

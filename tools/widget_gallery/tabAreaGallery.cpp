/*
 * Builds a window with three panes of sample content inside one TabAreaWidget. The constructor
 * fills a plain widget per pane, makeTab() wraps each in a tab with a header and a scroll area,
 * and the finished tabs go to the area together with their logo names. The area and the image-pair
 * tree are remembered, because prepareShot() later adjusts the visible window: it sets the panes
 * again, widens the window until they fit and selects rows in the tree.
 */
#include "tabAreaGallery.h"

#include "gui/FluxaTree.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"

#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

class GalleryTab : public gFluxa_Tab {
public:
    explicit GalleryTab(const QString& name) { setTABname(name); }
};

// A tab built in code as the forms build theirs: a title, a close button
// and a scroll area around its content.
gFluxa_Tab* makeTab(const QString& name, QWidget* content) {
    auto* tab = new GalleryTab(name);
    auto* layout = new QVBoxLayout(tab);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(name);
    // The title, button, scroll area and content get their object names before the tab is told of
    // its parts and set up below; a new part should keep to that order.
    title->setObjectName(QStringLiteral("name_tab"));
    auto* close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("button_close_tab"));
    close->setFlat(true);
    close->setFixedSize(24, 24);
    close->setToolTip(QStringLiteral("Close tab"));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close);
    layout->addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrollArea"));
    // Lets the content follow the pane's width and height; scroll bars appear only when the pane
    // gets smaller than the content's minimum.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scroll->setWidget(content);
    layout->addWidget(scroll);
    // The casts give the braced list a single element type, without which the loop would not
    // compile. The content is not registered itself; it is reached through the scroll area that
    // owns it.
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(close), static_cast<QWidget*>(scroll)})
        tab->addFormWidget(w);
    tab->setupWid();
    return tab;
}

MyQSpin* spin(int low, int high, int value) {
    auto* s = new MyQSpin;
    // Set before the value, which is clamped to the range in force: with Qt's default upper limit
    // of 99, spin(1, 2048, 2048) would otherwise show 99.
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

// Image pairs, two of them with a missing second frame.
FluxaTree* pairTree() {
    auto* tree = new FluxaTree(nullptr, 2, 1);
    tree->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Frame a"), QStringLiteral("Frame b")});
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // One inner list per frame column, 0 for frame a and 1 for frame b. Both must exist before the
    // loop appends to them by index.
    tree->itemList = Value::listOf({Value(Value::List{}), Value(Value::List{})});
    const QIcon warning(statusPixmap(16, true));
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < 12; ++i) {
        // Pads the number to four digits, so i = 4 gives "jet_0004a.tif".
        const QString a = QStringLiteral("jet_%1a.tif").arg(i, 4, 10, QLatin1Char('0'));
        const bool missing = i == 4 || i == 9;
        const QString b = missing ? QStringLiteral("(missing)") : QStringLiteral("jet_%1b.tif").arg(i, 4, 10, QLatin1Char('0'));
        auto* row = new QTreeWidgetItem({QString(), a, b});
        // Column 0 carries a one-element list with the pair's state: false for i = 4 and i = 9,
        // true for the other ten rows.
        row->setData(0, Qt::UserRole, QVariantList{!missing});
        if (missing) row->setIcon(2, warning);
        tree->itemList[0].append(a);
        // The "(missing)" text is stored too, which keeps both lists equally long and entry i in
        // step with row i.
        tree->itemList[1].append(b);
        rows << row;
    }
    // The count, here 12, is taken from the rows just built, so it follows the loop's limit.
    tree->nimg = int(rows.size());
    tree->insertItems2List(-1, rows);
    tree->resetImNumber();
    tree->show();
    return tree;
}

} // namespace

TabAreaGallery::TabAreaGallery() {
    setWindowTitle(QStringLiteral("Fluxa tab area"));

    auto* input = new QWidget;
    auto* inputLayout = new QVBoxLayout(input);
    auto* inputForm = new QFormLayout;
    inputForm->addRow(QStringLiteral("Input folder"), new MyQLineEdit(QStringLiteral("C:/data/jet/")));
    inputForm->addRow(QStringLiteral("Pairs"), spin(0, 100000, 12));
    inputLayout->addLayout(inputForm);
    tree_ = pairTree();
    // The stretch factor lets the tree take the pane's spare height below the form.
    inputLayout->addWidget(tree_, 1);

    auto* process = new QWidget;
    auto* processLayout = new QVBoxLayout(process);
    auto* windows = new QWidget;
    auto* windowsForm = new QFormLayout(windows);
    windowsForm->addRow(QStringLiteral("Window size"), new MyQLineEditNumber(QStringLiteral("64, 32, 16")));
    windowsForm->addRow(QStringLiteral("Iterations"), spin(1, 20, 3));
    processLayout->addWidget(
        collapsibleBox(QStringLiteral("CollapBox_IntWind"), QStringLiteral("Interrogation windows"), windows, true));
    auto* validation = new QLabel(QStringLiteral("Normalised median test, threshold 2"));
    processLayout->addWidget(
        collapsibleBox(QStringLiteral("CollapBox_Validation"), QStringLiteral("Validation"), validation, false));
    processLayout->addStretch();

    auto* output = new QWidget;
    auto* outputForm = new QFormLayout(output);
    outputForm->addRow(QStringLiteral("Output folder"), new MyQLineEdit(QStringLiteral("C:/data/jet/out/")));
    outputForm->addRow(QStringLiteral("Root"), new MyQLineEdit(QStringLiteral("jet_piv")));
    auto* type = new MyQCombo;
    type->addItems({QStringLiteral("binary (.mat)"), QStringLiteral("tecplot (.plt)")});
    outputForm->addRow(QStringLiteral("Result type"), type);
    outputForm->addRow(QStringLiteral("x"), spin(0, 2047, 0));
    outputForm->addRow(QStringLiteral("w"), spin(1, 2048, 2048));

    const QList<gFluxa_Tab*> tabs{makeTab(QStringLiteral("Input"), input), makeTab(QStringLiteral("Process"), process),
                                  makeTab(QStringLiteral("Output"), output)};
    // One logo name per tab, in the order of the tabs list; a new pane needs an entry in both.
    area_ = new TabAreaWidget(nullptr, tabs, {QStringLiteral("input_logo"), QStringLiteral("process_logo"),
                                              QStringLiteral("output_logo")});
    for (RichTextPushButton* b : area_->buttons)
        b->show(); // the explorer shows the buttons of the step's tabs
    setCentralWidget(area_);
    // Panes as the layout record says (all open at set-up).
    area_->setTABpar(false, false);
}

// Needs a window that is already shown, since it relies on real layout sizes. It runs once per
// palette; if the window is wide enough from the first run, the second leaves the loop on its
// first pass.
void TabAreaGallery::prepareShot() {
    area_->setTABpar(false, false);
    // The window grows until no pane is hidden behind the horizontal scroll.
    for (int k = 0; k < 4; ++k) {
        QApplication::processEvents();
        // The bar's maximum is the width in pixels that does not fit the viewport: with 1500
        // pixels of panes in 1380 it is 120, and the window grows by 120. Events are processed
        // first so the figure reflects the last resize. The wider window may lay its panes out
        // anew, hence the repeated check, limited to four rounds.
        const int hidden = area_->scrollArea->horizontalScrollBar()->maximum();
        if (hidden <= 0) break;
        resize(width() + hidden, height());
    }
    // Counted from 0, these are two neighbouring rows ahead of the first missing pair at 4. The
    // focus follows, so the selection is drawn in its active colours.
    tree_->setSelectedQuickly({tree_->topLevelItem(2), tree_->topLevelItem(3)}, true);
    tree_->setFocus();
}

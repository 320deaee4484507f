/*
 * Runs a panel that shows lists of image pairs in trees, with a row of spins and a bar of buttons
 * that act on the shown tree. setLists feeds names and existence flags to the pair list, the first
 * entry of imTrees, and prepares a single tree per camera and frame behind it. Clicks, keys and
 * menu entries meet in runAction; the trees do the work and report through their signals, upon
 * which the panel refreshes its spins and buttons. Spins and tree selection drive each other, so
 * FlagSetting on the tree and the global FlagSettingPar break the loop.
 */
#include "tabs/input/Input_Tab_tools.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/RecordSchema.h"
#include "core/listLib.h"
#include "gui/addwidgets_ps.h"
#include "gui/buttonMenus.h"
#include "gui/gFluxa_Tab_p.h"
#include "tabs/input/Input_Tab_import.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The hooks the panel installs in its spins, by key.
const QString kFocusTreeHook = QStringLiteral("focusTree");
const QString kNcamHook = QStringLiteral("spin_ncam_action");

// These keys sit in the spin row; buildButtonBar and the tab order skip them, so a key listed here
// must also be added to that row by hand in buildSpinRow.
const QStringList kSpinRowKeys{QStringLiteral("discard_changes"), QStringLiteral("confirm_changes"),
                               QStringLiteral("up"), QStringLiteral("down")};

QLabel* italicLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    return label;
}

bool clipboardHasRows(const AsynFluxaTree* tree) {
    const Value& list = tree->clipboard().cutted_itemList;
    return list.isList() && measure_depth_length(list, tree->listDepth) > 0;
}

} // namespace

// One table sets the order of the bar, of the keyboard focus and of the context menu. A key "-1"
// stands for stretching space and a key starting with "|" for a separator named by the rest;
// neither has a button. An empty icon falls back to the key as file name. Each button's key needs
// an entry in actions_, or its click does nothing.
const QList<ImageTreeWidget::ButtonEntry>& ImageTreeWidget::buttons() {
    static const QList<ButtonEntry> table{
        {"discard_changes", "Discard changes", "Escape", "redx"},
        {"confirm_changes", "Confirm changes", "Ctrl+Return", "greenv"},
        {"up", "Move to the top of the list", "Ctrl+Up", "up"},
        {"down", "Move to the bottom of the list", "Ctrl+Down", "down"},
        {"scan_list", "Re-scan current list to check for missing files", "F5", "scan_list"},
        {"|scan", {}, {}, {}},
        {"warning", "Check missing files", "Ctrl+W", "warning"},
        {"cut_warnings", "Cut all items with missing files", "Alt+X", "cut_warnings"},
        {"|warning", {}, {}, {}},
        {"edit_list", "Edit the list", "F2", "edit_list"},
        {"-1", {}, {}, {}},
        {"read_list", "Read image list file from the current folder", "Ctrl+T", "read_list"},
        {"write_list", "Write current image list to folder", "Ctrl+S", "write_list"},
        {"|read_list", {}, {}, {}},
        {"read", "Read image files from the current folder", "Ctrl+R", "read"},
        {"|read", {}, {}, {}},
        {"sort", "Sort items in alphabetical order", "Ctrl+Q", "sort"},
        {"sort_reversed", "Sort items in alphabetical reversed order", "Ctrl+Alt+Q", "sort_reversed"},
        {"|sort", {}, {}, {}},
        {"wrap_items", "Collapse selected items", "Shift+Space", "wrap_items"},
        {"unwrap_items", "Expand selected items", "Space", "unwrap_items"},
        {"|wrap", {}, {}, {}},
        {"copy", "Copy selected items from the list", "Ctrl+C", "copy"},
        {"cut", "Cut selected items from the list", "Ctrl+X", "cut"},
        {"paste_below", "Paste below the current item", "Ctrl+V", "paste_below"},
        {"paste_above", "Paste above the current item", "Ctrl+Shift+V", "paste_above"},
        {"|copy", {}, {}, {}},
        {"clean", "Clean the whole list", {}, "clean"},
    };
    return table;
}

// The separator keys and "-1" are part of the result, so it is not a list of buttons alone.
QStringList ImageTreeWidget::icons_names() {
    QStringList keys;
    for (const ButtonEntry& e : buttons())
        keys << e.key;
    return keys;
}

const QStringList ImageTreeWidget::excludedFromContextMenu{
    QStringLiteral("scan_list"),   QStringLiteral("warning"),         QStringLiteral("cut_warnings"),
    QStringLiteral("edit_list"),   QStringLiteral("confirm_changes"), QStringLiteral("discard_changes")};

// ================================================================ construction

ImageTreeWidget::ImageTreeWidget(QWidget* parent, bool FlagSpinButtons_)
    : QWidget(parent), FlagSpinButtons(FlagSpinButtons_) {
    setObjectName(QStringLiteral("imTreeWidget"));
    panelSignals = new ImageTreeWidget_signals(this);
    disableTab = [this](bool flag) { disableTab_panel(flag); };

    // Looked up by key in runAction. The edit_list entry reads the checked state when it runs: Qt
    // toggles a checkable button before it emits clicked, so this is the new state.
    actions_ = {
        {"up", [this] { button_up_action(); }},
        {"down", [this] { button_down_action(); }},
        {"scan_list", [this] { button_scan_list_action(); }},
        {"warning", [this] { button_warning_action(); }},
        {"cut_warnings", [this] { button_cut_warnings_action(); }},
        {"edit_list", [this] { button_edit_list_action(button(QStringLiteral("edit_list"))->isChecked(), false); }},
        {"read_list", [this] { button_read_list_action(); }},
        {"write_list", [this] { button_write_list_action(); }},
        {"read", [this] { button_read_action(); }},
        {"sort", [this] { button_sort_action(); }},
        {"sort_reversed", [this] { button_sort_reversed_action(); }},
        {"wrap_items", [this] { button_wrap_items_action(); }},
        {"unwrap_items", [this] { button_unwrap_items_action(); }},
        {"copy", [this] { button_copy_action(); }},
        {"cut", [this] { button_cut_action(); }},
        {"paste_below", [this] { button_paste_below_action(); }},
        {"paste_above", [this] { button_paste_above_action(); }},
        {"clean", [this] { button_clean_action(); }},
        {"confirm_changes", [this] { button_confirm_changes_action(); }},
        {"discard_changes", [this] { button_discard_changes_action(); }},
    };

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, main_layout_spacing, 0, main_layout_spacing);
    main->setSpacing(main_layout_spacing);

    buildSpinRow();
    buildButtonBar();
    main->addWidget(w_spin, 0);
    main->addWidget(w_button, 0);

    auto* treeRow = new QWidget(this);
    treeLayout_ = new QHBoxLayout(treeRow);
    treeLayout_->setContentsMargins(0, 0, 0, 0);
    treeLayout_->setSpacing(0);
    imageNumbTree = new ImageNumberTree(treeRow);
    auto* pair = new GlobalImageTree(treeRow);
    treeLayout_->addWidget(imageNumbTree);
    treeLayout_->addWidget(pair, 1);
    main->addWidget(treeRow, 1);
    main->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Item 3 is the spacer just added; with stretch 0 the free height goes to the tree row, the
    // only item with stretch 1.
    main->setStretch(3, 0);

    // The pair list has to be the first entry: pairList casts it without a check, and the indexes
    // of the single trees start after it.
    imTrees << pair;
    initTree << true;
    imTree = pair;
    w_spin->setVisible(FlagSpinButtons);
    w_button->setVisible(FlagSpinButtons);

    // Keyboard order: spin-row buttons, spins, then the bar in table order.
    QList<QWidget*> order{button(QStringLiteral("discard_changes")), button(QStringLiteral("confirm_changes")),
                          button(QStringLiteral("up")), button(QStringLiteral("down")), spin_img, spin_cam,
                          spin_ncam, spin_frame};
    for (const ButtonEntry& e : buttons())
        if (!kSpinRowKeys.contains(e.key) && buttons_.contains(e.key)) order << buttons_.value(e.key);
    for (int k = 0; k + 1 < order.size(); ++k)
        setTabOrder(order.at(k), order.at(k + 1));

    // These calls need the finished parts: the shortcuts look the buttons up, and setButtonLayout
    // and updateSpins read the shown tree.
    setupShortcuts();
    attachTree(pair);
    pair->show();
    setButtonLayout();
    updateSpins();
}

ImageTreeWidget::~ImageTreeWidget() {
    // The spins outlive this destructor by a moment: a focus leaving them
    // while the panel goes (it hides first) must not reach it.
    for (MyQSpin* spin : {spin_img, spin_frame, spin_cam})
        spin->addfuncreturn.remove(kFocusTreeHook);
    spin_ncam->addfuncreturn.remove(kNcamHook);
    spin_ncam->addfuncout.remove(kNcamHook);
    // Operations end before the panel's hooks go.
    for (AsynFluxaTree* tree : std::as_const(imTrees)) {
        // The hooks become functions that do nothing before stopWorker runs, so whatever it calls
        // on the way out no longer reaches a panel that is half gone.
        tree->disableButtons = [](bool) {};
        tree->disableTab = [](bool) {};
        tree->stopWorker();
    }
}

GlobalImageTree* ImageTreeWidget::pairList() const { return static_cast<GlobalImageTree*>(imTrees.first()); }

// The checked button is the editing state itself, so whoever changes it with setChecked also
// changes what spins_action does.
bool ImageTreeWidget::editing() const { return button(QStringLiteral("edit_list"))->isChecked(); }

// Null while the pair list is shown, which makes reading image files and sorting do nothing there.
SingleImageTree* ImageTreeWidget::shownSingle() const {
    return imTree && imTree->type == FluxaTreeTypes::single ? static_cast<SingleImageTree*>(imTree) : nullptr;
}

// Creates and registers a button but leaves its place to the caller, who gives it to the spin row
// or the bar. The key is captured by value because the lambda outlives the call.
QToolButton* ImageTreeWidget::makeToolButton(const ButtonEntry& entry) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("button_") + entry.key);
    b->setFixedSize(button_size, button_size);
    b->setIconSize(QSize(16, 16));
    b->setIcon(QIcon(icons_path() + (entry.icon.isEmpty() ? entry.key : entry.icon) + QStringLiteral(".png")));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    buttons_.insert(entry.key, b);
    connect(b, &QToolButton::clicked, this, [this, key = entry.key] { runAction(key); });
    return b;
}

void ImageTreeWidget::buildSpinRow() {
    w_spin = new QWidget(this);
    w_spin->setObjectName(QStringLiteral("w_spin"));
    auto* row = new QHBoxLayout(w_spin);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spin_spacing);
    // The buttons become direct children of w_spin, because disableButtons switches that level
    // only.
    for (const ButtonEntry& e : buttons())
        if (kSpinRowKeys.contains(e.key)) makeToolButton(e)->setParent(w_spin);
    row->addWidget(button(QStringLiteral("discard_changes")));
    row->addWidget(button(QStringLiteral("confirm_changes")));

    infoLabel = new QLabel(w_spin);
    infoLabel->setFixedSize(16, 16);
    infoLabel->setScaledContents(true);
    progressBar = new QProgressBar(w_spin);
    progressBar->setFixedSize(72, 16);
    progressBar->setTextVisible(false);
    row->addWidget(infoLabel);
    row->addWidget(progressBar);
    row->addItem(new QSpacerItem(0, spin_height, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(button(QStringLiteral("up")));
    row->addWidget(button(QStringLiteral("down")));

    const auto makeSpin = [this](const QString& objectName) {
        auto* spin = new MyQSpin(w_spin);
        spin->setObjectName(objectName);
        spin->setMinimumSize(spin_min_width, spin_height);
        spin->setMaximumHeight(spin_height);
        return spin;
    };
    spin_img = makeSpin(QStringLiteral("spin_img"));
    // An empty list leaves 0 as the only value; updateSpins widens the range when pairs arrive.
    spin_img->setMinimum(0);
    spin_img->setMaximum(0);
    spin_frame = makeSpin(QStringLiteral("spin_frame"));
    spin_frame->setRange(1, 2);
    spin_cam = makeSpin(QStringLiteral("spin_cam"));
    spin_cam->setRange(1, 1);
    spin_ncam = new MyQSpin(w_spin);
    spin_ncam->setObjectName(QStringLiteral("spin_ncam"));
    spin_ncam->setMinimumSize(spin_height, spin_height);
    spin_ncam->setMaximumHeight(spin_height);
    spin_ncam->setRange(1, 99);
    spin_ncam->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin_ncam->setToolTip(QStringLiteral("Number of cameras"));
    spin_ncam->setStatusTip(QStringLiteral("Number of cameras"));

    label_max_img = italicLabel(QStringLiteral("/0"), w_spin);
    label_max_img->setAlignment(Qt::AlignCenter);
    auto* slash = italicLabel(QStringLiteral("/"), w_spin);
    slash->setAlignment(Qt::AlignCenter);
    row->addWidget(italicLabel(QStringLiteral("#:"), w_spin));
    row->addWidget(spin_img);
    row->addWidget(label_max_img);
    row->addItem(new QSpacerItem(spin_spacer_width, spin_height, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(italicLabel(QStringLiteral("frame:"), w_spin));
    row->addWidget(spin_frame);
    row->addItem(new QSpacerItem(spin_spacer_width, spin_height, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(italicLabel(QStringLiteral("cam:"), w_spin));
    row->addWidget(spin_cam);
    row->addWidget(slash);
    row->addWidget(spin_ncam);
    infoLabel->hide();
    progressBar->hide();

    for (MyQSpin* spin : {spin_img, spin_frame, spin_cam, spin_ncam})
        spin->setup();
    for (MyQSpin* spin : {spin_img, spin_cam, spin_frame}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            tabDetail::guardedHandler(this, "spins", [&] { spins_action(); });
        });
        spin->addfuncreturn.insert(kFocusTreeHook, [this] {
            if (imTree) imTree->setFocus();
        });
    }
    // The number of cameras waits for Return or the loss of focus and is not tied to valueChanged:
    // typing 12 would pass through 1 and cut the lists to one camera on the way.
    const auto ncamHook = [this] { tabDetail::guardedHandler(this, "spin_ncam", [&] { spin_ncam_action(); }); };
    spin_ncam->addfuncreturn.insert(kNcamHook, ncamHook);
    spin_ncam->addfuncout.insert(kNcamHook, ncamHook);
}

void ImageTreeWidget::buildButtonBar() {
    w_button = new QWidget(this);
    w_button->setObjectName(QStringLiteral("w_button"));
    auto* bar = new QHBoxLayout(w_button);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(button_spacing);

    label_updating = new QLabel(w_button);
    label_updating->setFixedSize(button_size, button_size);
    auto* movie = new QMovie(icons_path() + QStringLiteral("updating_import.gif"), QByteArray(), label_updating);
    movie->setScaledSize(QSize(button_size, button_size));
    label_updating->setMovie(movie);
    movie->start();
    label_updating->hide();
    icon_editing = new QLabel(w_button);
    icon_editing->setFixedSize(button_size, button_size);
    icon_editing->setScaledContents(true);
    icon_editing->setPixmap(QPixmap(icons_path() + QStringLiteral("editing.png")));
    icon_editing->hide();
    label = italicLabel(name, w_button);
    label->setMinimumHeight(button_size);
    bar->addWidget(label_updating);
    bar->addWidget(icon_editing);
    bar->addWidget(label);
    bar->addItem(new QSpacerItem(label_spacing, button_size, QSizePolicy::Fixed, QSizePolicy::Minimum));

    // Separators are stored without the bar: "|scan" is found under "scan", so
    // setButtonLayout_List can address a button and the separator of the same name with one key.
    for (const ButtonEntry& e : buttons()) {
        if (kSpinRowKeys.contains(e.key)) continue;
        if (e.key == QLatin1String("-1")) {
            bar->addItem(new QSpacerItem(0, button_size, QSizePolicy::Expanding, QSizePolicy::Minimum));
        } else if (e.key.startsWith(QLatin1Char('|'))) {
            auto* sep = new QFrame(w_button);
            sep->setObjectName(QStringLiteral("sep_") + e.key.mid(1));
            sep->setFrameShape(QFrame::VLine);
            sep->setFrameShadow(QFrame::Sunken);
            sep->setFixedHeight(button_size);
            separators_.insert(e.key.mid(1), sep);
            bar->addWidget(sep);
        } else {
            QToolButton* b = makeToolButton(e);
            b->setParent(w_button);
            bar->addWidget(b);
        }
    }
    QToolButton* edit = button(QStringLiteral("edit_list"));
    edit->setCheckable(true);
    edit->setChecked(false);
}

void ImageTreeWidget::setupShortcuts() {
    for (const ButtonEntry& e : buttons()) {
        QToolButton* b = buttons_.value(e.key);
        if (!b) continue;
        QString tip = e.tip;
        if (!e.shortcut.isEmpty()) {
            const QKeySequence sequence(
                QCoreApplication::translate("Image Tree", e.shortcut.toUtf8().constData()));
            if (!sequence.isEmpty()) {
                // Pressed keys are compared with this first combination, so a shortcut must be a
                // single one; of a sequence of several strokes just the first would count.
                bShortCuts << std::pair{sequence[0], b};
                tip += QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText) + QStringLiteral(")");
            }
        }
        b->setToolTip(tip);
        b->setStatusTip(tip);
    }
}

// ================================================================ trees

void ImageTreeWidget::attachTree(AsynFluxaTree* tree) {
    // The hooks are set again at each call, while the connections below are made once per tree:
    // showTree comes here at each change of tree, and a second connection would run each handler
    // twice.
    tree->disableButtons = [this](bool flag) { disableButtons(flag); };
    tree->progressBar = progressBar;
    tree->infoLabel = infoLabel;
    tree->setNumTree(imageNumbTree);
    if (attached_.contains(tree)) return;
    attached_ << tree;
    const auto guarded = [this](const char* what, auto f) {
        return [this, what, f] { tabDetail::guardedHandler(this, what, f); };
    };
    connect(tree->treeSignals, &ImageTree_signals::copyCutItems, this, guarded("copy", [this] { copyCutCompletion(); }));
    connect(tree->treeSignals, &ImageTree_signals::pastedItems, this, guarded("paste", [this] { pasteCompletion(); }));
    connect(tree, &QTreeWidget::itemSelectionChanged, this,
            guarded("selection", [this] { setButtonLayout(false); }));
    connect(tree->treeSignals, &ImageTree_signals::updateTree, this, guarded("update", [this] {
                updateSpins();
                if (imTree) imTree->resizeHeader();
                setButtonLayout(false);
            }));
    tree->installEventFilter(this);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& pos) {
        if (tree == imTree) tabDetail::guardedHandler(this, "menu", [&] { treeContextMenuEvent(pos); });
    });
}

// An index outside imTrees falls back to the pair list, so a tree is shown in any case.
void ImageTreeWidget::showTree(int index) {
    AsynFluxaTree* previous = imTree;
    indTree = index;
    imTree = imTrees.value(index, pairList());
    attachTree(imTree);
    if (previous != imTree) {
        if (previous) previous->hide();
        imTree->show();
    }
}

void ImageTreeWidget::prepareSingleTrees(int ncam, int npairs) {
    GlobalImageTree* pair = pairList();
    for (int c = 0; c < ncam; ++c) {
        for (int f = 0; f < 2; ++f) {
            // Index 0 is the pair list, so camera 0 has trees 1 and 2 and camera 1 has trees 3 and
            // 4. New trees are appended in this order, which keeps the formula true.
            const int index = 1 + 2 * c + f;
            SingleImageTree* tree = nullptr;
            if (index < imTrees.size()) {
                tree = static_cast<SingleImageTree*>(imTrees.at(index));
                // A tree put aside when there were fewer cameras has left the layout and has to be
                // added again.
                if (treeLayout_->indexOf(tree) < 0) treeLayout_->addWidget(tree, 1);
            } else {
                tree = new SingleImageTree(treeLayout_->parentWidget());
                tree->setObjectName(QStringLiteral("SingleImageTree_%1_%2").arg(c).arg(f));
                imTrees << tree;
                initTree << true;
                treeLayout_->addWidget(tree, 1);
            }
            tree->c = c;
            tree->f = f;
            // path, ncam and nimg are copies, so this method must run again whenever the pair list
            // changes them; setLists and spin_ncam_action do so.
            tree->path = pair->path;
            tree->ncam = ncam;
            tree->nimg = npairs;
            tree->parentImTree = pair;
            tree->disableTab = [tree](bool flag) { tree->setEnabled(!flag); };
        }
    }
    // Trees of cameras beyond the lists' wait out of the tree row.
    for (int index = 1 + 2 * ncam; index < imTrees.size(); ++index) {
        AsynFluxaTree* tree = imTrees.at(index);
        tree->hide();
        // removeWidget takes the tree out of the layout without deleting it; it stays in imTrees
        // and is reused when the cameras come back. Going from 3 cameras to 1 puts trees 3 to 6
        // aside.
        treeLayout_->removeWidget(tree);
    }
}

// The order matters: editing ends and the worker stops before the lists are replaced, and ncam and
// nimg are read back from the stored list before the single trees copy them. With FlagOnlyPrepare
// the data is in place, but the pair list is not asked to set its rows.
void ImageTreeWidget::setLists(const QString& path, const Value& imList, const Value& imEx,
                               const QVariantList& selection, bool FlagOnlyPrepare) {
    imTree->clearSelection();
    const bool wasEditing = editing();
    if (wasEditing) leaveEditing();

    GlobalImageTree* pair = pairList();
    pair->stopWorker();
    pair->path = path;
    pair->setImListEx(imList, imEx);
    pair->ncam = int(pair->imList().size());
    pair->nimg = pair->listLength();
    pair->disableTab = [pair](bool flag) { pair->setEnabled(!flag); };
    prepareSingleTrees(pair->ncam, pair->nimg);

    if (!FlagOnlyPrepare) pair->setLists(selection);
    if (wasEditing) {
        // Holds back the toggled signal that setChecked would emit.
        const QSignalBlocker blocker(button(QStringLiteral("edit_list")));
        button(QStringLiteral("edit_list"))->setChecked(true);
    }
    button_edit_list_action(false, false);
}

// Empties the lists but keeps the number of cameras, at least one, and the folder of the shown
// tree. updateLists goes out once the empty lists are in place.
void ImageTreeWidget::nullList() {
    AsynFluxaTree* shown = imTree;
    const int ncam = std::max(1, pairList()->ncam);
    Value imList(Value::List{});
    Value imEx(Value::List{});
    for (int c = 0; c < ncam; ++c) {
        imList.append(GlobalImageTree::emptyCamera(0, Value(QString())));
        imEx.append(GlobalImageTree::emptyCamera(0, Value(false)));
    }
    setLists(shown->path, imList, imEx);
    emit imTree->treeSignals->updateLists();
}

void ImageTreeWidget::spin_ncam_action() {
    AsynFluxaTree* tree = imTree;
    // Only a user's edit counts: the spin loses the focus also when the
    // busy state disables it, before it has followed the tree.
    if (tree->type != FluxaTreeTypes::glob || !spin_ncam->isEnabled() || tree->FlagSetting || tree->itemWorker ||
        !w_spin->isEnabled())
        return;
    const int n = spin_ncam->value();
    const int m = tree->ncam;
    // Return followed by the loss of focus calls this twice; the second call ends here because the
    // tree already has n cameras.
    if (n == m) return;
    Value& names = tree->imList();
    Value& flags = tree->imEx();
    if (n < m) {
        // Names and flags must keep the same cameras, so both change together. Fewer cameras drop
        // the last ones with their names; going from 2 to 4 with 10 pairs appends two cameras
        // sized for 10 pairs, with empty names and false flags.
        names.list().resize(std::size_t(n));
        flags.list().resize(std::size_t(n));
    } else {
        for (int c = m; c < n; ++c) {
            names.append(GlobalImageTree::emptyCamera(tree->nimg, Value(QString())));
            flags.append(GlobalImageTree::emptyCamera(tree->nimg, Value(false)));
        }
    }
    tree->ncam = n;
    prepareSingleTrees(n, tree->nimg);
    tree->setLists();
}

// ================================================================ control rules

void ImageTreeWidget::setButtonLayout(bool FlagPostponedSignal) {
    // Without the buttons the spins do not follow the tree either, because that step hangs on the
    // second call.
    if (!FlagSpinButtons) return;
    setButtonLayout_List();
    setButtonLayout_Item(FlagPostponedSignal);
}

void ImageTreeWidget::setButtonLayout_List() {
    if (!FlagSpinButtons) return;
    const bool Warn = !imTree->warns.isEmpty();
    const bool Single = imTree->type == FluxaTreeTypes::single;
    const bool Items = imTree->topLevelItemCount() > 0;
    const bool WrapUnWrap = !Single && imTree->ncam > 1;
    const auto show = [this](const QString& key, bool visible) {
        // One key may name a button, a separator or both, so each is looked up and a missing one
        // is skipped: "scan" has only a separator, "sort" has both.
        if (QToolButton* b = button(key)) b->setVisible(visible);
        if (QFrame* s = separator(key)) s->setVisible(visible);
    };
    const auto enable = [this](const QString& key, bool enabled) { button(key)->setEnabled(enabled); };
    show(QStringLiteral("up"), Items);
    show(QStringLiteral("down"), Items);
    show(QStringLiteral("scan_list"), !Single);
    show(QStringLiteral("scan"), !Single);
    show(QStringLiteral("warning"), Warn);
    show(QStringLiteral("cut_warnings"), Warn);
    // Overrides what show set for this separator under the same key, so it must stay after that
    // call; the warning buttons themselves remain visible for a single tree.
    separator(QStringLiteral("warning"))->setVisible(Warn && !Single);
    show(QStringLiteral("confirm_changes"), Single);
    show(QStringLiteral("discard_changes"), Single);
    show(QStringLiteral("edit_list"), !Single);
    show(QStringLiteral("read_list"), !Single);
    show(QStringLiteral("write_list"), !Single);
    enable(QStringLiteral("write_list"), Items);
    show(QStringLiteral("read"), Single);
    show(QStringLiteral("sort"), Single);
    show(QStringLiteral("sort_reversed"), Single);
    enable(QStringLiteral("sort"), Items);
    enable(QStringLiteral("sort_reversed"), Items);
    show(QStringLiteral("wrap_items"), WrapUnWrap);
    show(QStringLiteral("unwrap_items"), WrapUnWrap);
    show(QStringLiteral("wrap"), WrapUnWrap);
    // Touches the separator only: copy, cut and paste remain visible with both kinds of tree.
    separator(QStringLiteral("copy"))->setVisible(!Single);
    show(QStringLiteral("clean"), !Single);
    enable(QStringLiteral("clean"), Items);
}

void ImageTreeWidget::setButtonLayout_Item(bool FlagPostponedSignal) {
    if (!FlagSpinButtons) return;
    const bool Selected = !imTree->selectedItems().isEmpty();
    const bool Clip = clipboardHasRows(imTree);
    for (const char* key : {"wrap_items", "unwrap_items", "copy", "cut"})
        button(QString::fromLatin1(key))->setEnabled(Selected);
    for (const char* key : {"paste_below", "paste_above"})
        button(QString::fromLatin1(key))->setEnabled(Clip);
    spinsFollowTree(FlagPostponedSignal);
}

void ImageTreeWidget::spinsFollowTree(bool FlagPostponedSignal) {
    AsynFluxaTree* tree = imTree;
    // While this is set, spins_action returns at once; otherwise the first setValue would send the
    // tree a selection mixed from the new pair and the old camera and frame.
    tree->FlagSetting = true;
    const auto [pair, camera, frame] = tree->indexSelection();
    const std::array<int, 3> before{spin_img->value(), spin_cam->value(), spin_frame->value()};
    {
        // The guard ends with this block, so it covers the setValue calls but not the signal at
        // the end.
        std::optional<FlagSettingParGuard> guard;
        if (FlagPostponedSignal) guard.emplace();
        spin_img->setValue(pair);
        spin_cam->setValue(camera);
        spin_frame->setValue(frame);
        spin_ncam->setValue(tree->ncam);
    }
    tree->FlagSetting = false;
    // Read back from the spins, not taken from the tree, because setValue clamps to the range. The
    // signal goes out once for all three: moving from pair 3 to pair 5 compares {3, 1, 1} with {5,
    // 1, 1} and gives one emission.
    const std::array<int, 3> after{spin_img->value(), spin_cam->value(), spin_frame->value()};
    if (before != after && !TABpar::FlagSettingPar) emit panelSignals->selection();
}

void ImageTreeWidget::updateSpins() {
    // setRange may clamp the value and so emit valueChanged; the guard marks that change as the
    // program's own.
    const FlagSettingParGuard guard;
    const bool Single = imTree->type == FluxaTreeTypes::single;
    const int n = imTree->nimg;
    const int m = imTree->ncam;

    // Pairs count from 1 here, and button_warning_action subtracts 1 to get a row; 0 then names no
    // row.
    spin_img->setRange(0, n);
    const QString images = formatNumber(spin_img, n);
    const QString imgTip = QStringLiteral("Current image. Number of images: ") + images;
    spin_img->setToolTip(imgTip);
    spin_img->setStatusTip(imgTip);
    label_max_img->setText(n > 0 ? QStringLiteral("/") + images : QString());
    label_max_img->adjustSize();
    // The spin is kept at least as wide as its "/n" label plus 24 pixels, so it grows with the
    // number of digits; a label of 50 pixels asks for 74.
    spin_img->setMinimumWidth(std::max(spin_min_width, label_max_img->width() + 24));
    spin_img->setEnabled(n > 1);

    // std::min(m, 1) gives the range 0 to 0 without cameras and 1 to m otherwise, so the minimum
    // does not exceed the maximum.
    spin_cam->setRange(std::min(m, 1), m);
    const QString camTip = QStringLiteral("Current camera. Number of cameras: ") + formatNumber(spin_cam, m);
    spin_cam->setToolTip(camTip);
    spin_cam->setStatusTip(camTip);
    spin_cam->setEnabled(m > 1 && (n > 1 || Single));

    spin_ncam->setEnabled(!Single && FlagCam && !FlagInGui);

    const QString frameTip = QStringLiteral("Current frame. Number of frames: ") + QString::number(spin_frame->maximum());
    spin_frame->setToolTip(frameTip);
    spin_frame->setStatusTip(frameTip);
    spin_frame->setEnabled(n > 1 || Single);
}

void ImageTreeWidget::spins_action() {
    if (imTree->FlagSetting) return;
    updateSpins();
    // Outside editing the spins select in the shown tree; while editing, editingSpins takes over
    // the new values instead.
    if (!editing()) {
        label->setText(name);
        label->setStyleSheet(QString());
        icon_editing->hide();
        imTree->spinSelection({spin_img->value(), spin_cam->value(), spin_frame->value()});
        return;
    }
    editingSpins();
}

void ImageTreeWidget::disableButtons(bool Flag) {
    progressBar->setVisible(Flag);
    infoLabel->setVisible(Flag);
    infoLabel->clear();
    w_button->setEnabled(!Flag);
    for (QWidget* child : w_spin->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(!Flag);
    // Must follow the loop: with Flag false that enables each child, and these two calls then
    // disable again the spins and buttons that have nothing to act on.
    updateSpins();
    setButtonLayout(true);
    // The progress bar and the info label are children of w_spin too, so the loop gave them the
    // opposite state; this sets them to Flag.
    progressBar->setEnabled(Flag);
    infoLabel->setEnabled(Flag);
}

void ImageTreeWidget::disableTab_panel(bool Flag) {
    if (Flag) {
        // One guard at most: repeated calls with true do not add up, and a single call with false
        // releases it.
        if (!lockGuard_) lockGuard_.emplace();
    } else {
        lockGuard_.reset();
    }
    for (AsynFluxaTree* tree : std::as_const(imTrees))
        tree->FlagSettingPar = Flag;
    label_updating->setVisible(Flag);
}

// ================================================================ actions

void ImageTreeWidget::runAction(const QString& key) {
    // value gives an empty function for an unknown key, which the test below turns into no action.
    const auto action = actions_.value(key);
    if (action) tabDetail::guardedHandler(this, "button", action);
}

void ImageTreeWidget::selectOnly(QTreeWidgetItem* row) {
    // topLevelItem gives null on an empty list, so the callers can pass its result on without a
    // test.
    if (!row) return;
    imTree->clearSelection();
    // NoUpdate moves the current item without touching the selection, which the next call then
    // sets to this row.
    imTree->setCurrentItem(row, 1, QItemSelectionModel::NoUpdate);
    imTree->setSelectedQuickly({row}, true);
}

void ImageTreeWidget::button_up_action() {
    selectOnly(imTree->topLevelItem(0));
    imTree->scrollToTop();
}

void ImageTreeWidget::button_down_action() {
    selectOnly(imTree->topLevelItem(imTree->topLevelItemCount() - 1));
    imTree->scrollToBottom();
}

void ImageTreeWidget::button_scan_list_action() {
    if (auto* pair = qobject_cast<GlobalImageTree*>(imTree)) pair->scanLists(true);
    imTree->resetImNumber();
    emit imTree->treeSignals->updateLists();
}

void ImageTreeWidget::button_warning_action() {
    const QList<int>& warns = imTree->warns;
    if (warns.isEmpty()) return;
    const int p = spin_img->value() - 1;
    const qsizetype at = warns.indexOf(p);
    // warns holds rows from 0 and the spin pairs from 1. With warns {2, 5, 9} and the spin at 6,
    // row 5 is found and row 9 comes next; from row 9 the modulo leads back to row 2. A pair that
    // is not in warns also leads to the first one.
    const int target = at >= 0 ? warns.at((at + 1) % warns.size()) : warns.first();
    QTreeWidgetItem* row = imTree->topLevelItem(target);
    selectOnly(row);
    if (row) imTree->scrollToItem(row);
}

void ImageTreeWidget::button_cut_warnings_action() {
    // Rows and indexes must stay parallel, so an index without a row is left out of both.
    QList<QTreeWidgetItem*> rows;
    QList<int> indexes;
    for (const int k : std::as_const(imTree->warns))
        if (QTreeWidgetItem* row = imTree->topLevelItem(k)) {
            rows << row;
            indexes << k;
        }
    imTree->copyCutItems(rows, indexes, true);
}

void ImageTreeWidget::button_read_list_action() {
    const QString filename = askOpenFile(QStringLiteral("Select image list file"), imTree->path);
    if (filename.isEmpty()) return;
    const auto [imList, imEx] = read_imFile(filename);
    // A file that yields no cameras leaves the present list as it is.
    if (imList.size() == 0) return;
    const FlagSettingParGuard guard;
    // The folder stays the tree's own, wherever the list file was picked.
    setLists(imTree->path, imList, imEx);
}

void ImageTreeWidget::button_write_list_action() {
    QString filename = askSaveFile(QStringLiteral("Select location and name of the image list file to save"),
                                   imTree->path, QStringLiteral("*.txt"));
    if (filename.isEmpty()) return;
    if (!filename.endsWith(QLatin1String(".txt"))) filename += QStringLiteral(".txt");
    write_imFile(myStandardRoot(filename), imTree->imList());
}

void ImageTreeWidget::button_read_action() {
    SingleImageTree* single = shownSingle();
    if (!single) return;
    const QStringList files =
        askOpenFiles(QStringLiteral("Select image files from the current directory"), imTree->path, text_filter());
    if (files.isEmpty() || !roomForPairs(files.size())) return;
    // pasteCompletion reads both flags, so they are set before the import starts; whether the list
    // was empty can no longer be seen once rows have been added.
    FlagResizeHeader = imTree->topLevelItemCount() == 0;
    FlagAbove = false;
    single->importLists(files);
}

void ImageTreeWidget::button_sort_action() {
    if (SingleImageTree* single = shownSingle()) single->sortLists(false);
}

void ImageTreeWidget::button_sort_reversed_action() {
    if (SingleImageTree* single = shownSingle()) single->sortLists(true);
}

void ImageTreeWidget::button_wrap_items_action() {
    const auto [rows, indexes] = imTree->selectedTopLevel();
    imTree->wrapUnWrapItems(rows, indexes, true);
}

void ImageTreeWidget::button_unwrap_items_action() {
    const auto [rows, indexes] = imTree->selectedTopLevel();
    imTree->wrapUnWrapItems(rows, indexes, false);
}

void ImageTreeWidget::button_copy_action() {
    const auto [rows, indexes] = imTree->selectedTopLevel();
    imTree->copyCutItems(rows, indexes, false);
}

void ImageTreeWidget::button_cut_action() {
    const auto [rows, indexes] = imTree->selectedTopLevel();
    imTree->copyCutItems(rows, indexes, true);
}

void ImageTreeWidget::button_paste_below_action() { paste(false); }
void ImageTreeWidget::button_paste_above_action() { paste(true); }

void ImageTreeWidget::paste(bool above) {
    if (!clipboardHasRows(imTree) || imTree->clipboard().cutted_items.isEmpty()) return;
    if (!roomForPairs(imTree->clipboard().cutted_items.size())) return;
    FlagResizeHeader = imTree->topLevelItemCount() == 0;
    FlagAbove = above;
    const QList<int> indexes = imTree->selectedTopLevel().second;
    // With rows 3 and 4 selected in a list of 10, pasting above inserts at 3 and below at 5;
    // without a selection it is 0 or 10. first() and last() count on selectedTopLevel giving the
    // rows in list order.
    const int row = above ? (indexes.isEmpty() ? 0 : indexes.first())
                          : (indexes.isEmpty() ? imTree->topLevelItemCount() : indexes.last() + 1);
    imTree->pasteItems(imTree->clipboard().cutted_items, row, above);
}

bool ImageTreeWidget::roomForPairs(qsizetype added) {
    // A total of exactly kMaxPairs still fits. Callers ask before they change anything, so a
    // refusal leaves the list as it was.
    const qint64 total = qint64(imTree->topLevelItemCount()) + added;
    if (total <= recordSchema::kMaxPairs) return true;
    warningDialog(this, inputImport::pairLimitText(QStringLiteral("The list would hold"), total));
    return false;
}

void ImageTreeWidget::button_clean_action() { clean_action(); }

void ImageTreeWidget::clean_action() {
    // Repainting stays off until the empty lists are in place, so the half-cleared trees do not
    // show.
    setUpdatesEnabled(false);
    for (AsynFluxaTree* tree : std::as_const(imTrees)) {
        // Comes before clear: a running operation could otherwise go on with rows that clear
        // deletes.
        tree->stopWorker();
        tree->clear();
        tree->cleanImLists();
    }
    nullList();
    setUpdatesEnabled(true);
}

void ImageTreeWidget::copyCutCompletion() {
    updateSpins();
    setButtonLayout(true);
    imTree->setFocus();
    // The signal belongs to the tree's own signal object, so blocking the panel's signals would
    // not stop it; hence the explicit test.
    if (!signalsBlocked()) emit imTree->treeSignals->updateLists();
}

void ImageTreeWidget::pasteCompletion() {
    updateSpins();
    setButtonLayout(false);
    const QList<int> rows = imTree->selectedTopLevel().second;
    if (!rows.isEmpty()) {
        const auto [first, last] = std::minmax_element(rows.begin(), rows.end());
        // The end scrolled to last is the one sure to be in view. For rows 5 to 9 pasted below,
        // the list goes to 9 and then to 5, so a block taller than the view shows its start;
        // pasted above, it shows its end.
        const QList<int> order = FlagAbove ? QList<int>{*first, *last} : QList<int>{*last, *first};
        for (const int r : order)
            if (QTreeWidgetItem* row = imTree->topLevelItem(r)) imTree->scrollToItem(row);
        for (const int r : order)
            if (QTreeWidgetItem* number = imageNumbTree->topLevelItem(r)) imageNumbTree->scrollToItem(number);
    }
    if (FlagResizeHeader) imTree->resizeHeader();
    imTree->setFocus();
    emit imTree->treeSignals->updateLists();
}

// ================================================================ keys and menu

bool ImageTreeWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != imTree || !imTree->hasFocus()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut of the window fires while the tree has the focus: the
        // key comes to the tree, and to the table below.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad keys carry an extra modifier; without removing it, Ctrl with Up on the keypad would
    // not equal Ctrl+Up.
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    for (const auto& [combination, b] : std::as_const(bShortCuts)) {
        if (combination != pressed) continue;
        // click() takes the same path as the mouse and also toggles edit_list. The key counts as
        // used even when the button is hidden or disabled, so the tree does not act on it either.
        if (FlagSpinButtons && b->isVisible() && b->isEnabled()) b->click();
        return true;
    }
    // Keys the panel does not use (arrows, pages) move through the tree.
    return false;
}

QMenu* ImageTreeWidget::buildContextMenu() {
    if (!imTree->currentItem() || !FlagSpinButtons) return nullptr;
    auto* menu = new QMenu(this);
    for (const ButtonEntry& e : buttons()) {
        if (e.key == QLatin1String("-1")) continue;
        if (e.key.startsWith(QLatin1Char('|'))) {
            menu->addSeparator();
            continue;
        }
        if (excludedFromContextMenu.contains(e.key)) continue;
        QToolButton* b = button(e.key);
        // isVisible is also false while the panel itself is not shown, so the menu offers what the
        // bar and spin row offer at that moment.
        if (!b || !b->isVisible() || !b->isEnabled()) continue;
        QAction* action = addButtonEntry(*menu, *b);
        // The entry runs the action without clicking the button, so a checked state would not
        // change; edit_list, which depends on its state, is among the excluded keys.
        connect(action, &QAction::triggered, this, [this, key = e.key] { runAction(key); });
    }
    return finishButtonMenu(menu);
}

void ImageTreeWidget::treeContextMenuEvent(const QPoint& pos) {
    QMenu* menu = buildContextMenu();
    if (!menu) return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // For a scroll area Qt gives this position relative to the viewport, not to the whole tree
    // with its header.
    menu->popup(imTree->viewport()->mapToGlobal(pos));
}

// ================================================================ dialogs

QString ImageTreeWidget::askOpenFile(const QString& title, const QString& folder) {
    // A cancelled dialog gives an empty string, which the callers take as the sign to stop.
    return QFileDialog::getOpenFileName(this, title, folder, QString(), nullptr, optionNativeDialog());
}

QString ImageTreeWidget::askSaveFile(const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getSaveFileName(this, title, folder, filter, nullptr, optionNativeDialog());
}

QStringList ImageTreeWidget::askOpenFiles(const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileNames(this, title, folder, filter, nullptr, optionNativeDialog());
}

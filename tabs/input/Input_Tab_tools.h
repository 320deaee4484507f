#pragma once
// The image-list panel of the Input tab: a spin row (current pair, frame
// and camera, number of cameras, progress of a running list operation), a
// bar of tool buttons with their shortcuts and context menu, and the tree
// row (the number column beside the pair list, or beside one single-column
// tree per camera and frame in editing mode).
//
// The panel holds no list of its own: the shown tree holds the lists and
// does every bulk row operation in batches. The panel decides which
// controls are available, keeps the spins in step with the tree, and tells
// its owner of list changes (updateLists of the pair list) and of
// selection changes (its own `selection`).

#include "core/TabTools.h"
#include "tabs/input/Input_Tab_tools_trees.h"

#include <QHash>
#include <QKeyCombination>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class MyQSpin;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

class ImageTreeWidget_signals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void selection();
};

class ImageTreeWidget : public QWidget {
    Q_OBJECT
public:
    // One entry of the button table: a tool button "button_" + key, a
    // separator "sep_" + key without its "|", or the spacer "-1".
    struct ButtonEntry {
        QString key;
        QString tip;
        QString shortcut;
        QString icon;
    };
    static const QList<ButtonEntry>& buttons();
    static QStringList icons_names();
    static const QStringList excludedFromContextMenu;

    static constexpr int main_layout_spacing = 3;
    static constexpr int spin_min_width = 40;
    static constexpr int spin_height = 24;
    static constexpr int spin_spacer_width = 15;
    static constexpr int spin_spacing = 5;
    static constexpr int label_spacing = 5;
    static constexpr int button_spacing = 5;
    static constexpr int button_size = 20;

    explicit ImageTreeWidget(QWidget* parent = nullptr, bool FlagSpinButtons = true);
    ~ImageTreeWidget() override;

    QString name = QStringLiteral("Image set");
    const bool FlagSpinButtons;
    bool FlagCam = true;
    bool FlagInGui = false;

    // Entry 0 the pair list; entry 1 + 2c + f the single column of camera c
    // and frame f.
    QList<AsynFluxaTree*> imTrees;
    AsynFluxaTree* imTree = nullptr;
    int indTree = 0;
    GlobalImageTree* pairList() const;
    ImageNumberTree* imageNumbTree = nullptr;
    QList<std::pair<QKeyCombination, QToolButton*>> bShortCuts;
    bool FlagAbove = false;
    bool FlagResizeHeader = false;
    Value imList_old;
    Value imEx_old;
    QList<bool> initTree;
    ImageTreeWidget_signals* panelSignals = nullptr; // its `selection`

    MyQSpin* spin_img = nullptr;
    MyQSpin* spin_frame = nullptr;
    MyQSpin* spin_cam = nullptr;
    MyQSpin* spin_ncam = nullptr;
    QLabel* label_max_img = nullptr;
    QLabel* label = nullptr;
    QLabel* icon_editing = nullptr;
    QLabel* label_updating = nullptr;
    QLabel* infoLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QWidget* w_spin = nullptr;
    QWidget* w_button = nullptr;
    QToolButton* button(const QString& key) const { return buttons_.value(key); }
    QFrame* separator(const QString& key) const { return separators_.value(key); }

    // The lock hook: the main window installs its own window lock, which
    // ends with disableTab_panel.
    std::function<void(bool)> disableTab;
    void disableTab_panel(bool Flag);
    bool isLocked() const { return lockGuard_.has_value(); }

    // Shows deep copies of new lists [camera][frame][pair] from `path`;
    // `selection` [pair, camera, frame] is made current once it exists.
    void setLists(const QString& path, const Value& imList, const Value& imEx, const QVariantList& selection = {},
                  bool FlagOnlyPrepare = false);
    void nullList();
    void spin_ncam_action();
    void updateSpins();
    void setButtonLayout(bool FlagPostponedSignal = false);
    void setButtonLayout_List();
    void setButtonLayout_Item(bool FlagPostponedSignal = false);
    void spins_action();
    void disableButtons(bool Flag);
    bool editing() const;

    // Tool-button actions (a click, its shortcut and its menu entry).
    void button_up_action();
    void button_down_action();
    void button_scan_list_action();
    void button_warning_action();
    void button_cut_warnings_action();
    void button_read_list_action();
    void button_write_list_action();
    void button_read_action();
    void button_sort_action();
    void button_sort_reversed_action();
    void button_wrap_items_action();
    void button_unwrap_items_action();
    void button_copy_action();
    void button_cut_action();
    void button_paste_below_action();
    void button_paste_above_action();
    void button_clean_action();
    void clean_action();

    // Editing mode.
    void button_edit_list_action(bool FlagScan = false, bool FlagSignal = false);
    void updateImList();
    void button_confirm_changes_action();
    void button_discard_changes_action();

    // List files. The reader gives empty lists when the file gives none,
    // after a warning that says why (none for a file without lines).
    std::pair<Value, Value> read_imFile(const QString& filename);
    bool write_imFile(const QString& filename, const Value& imList);

    // The context menu of the shown tree as it would open now; null when it
    // would not open. The caller owns it.
    QMenu* buildContextMenu();
    void treeContextMenuEvent(const QPoint& pos);
    // Runs the action of a button key.
    void runAction(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // File dialogs (tests replace them).
    virtual QString askOpenFile(const QString& title, const QString& folder);
    virtual QString askSaveFile(const QString& title, const QString& folder, const QString& filter);
    virtual QStringList askOpenFiles(const QString& title, const QString& folder, const QString& filter);

private:
    void buildSpinRow();
    void buildButtonBar();
    void setupShortcuts();
    QToolButton* makeToolButton(const ButtonEntry& entry);
    void attachTree(AsynFluxaTree* tree);
    void prepareSingleTrees(int ncam, int npairs);
    void showTree(int index);
    void spinsFollowTree(bool FlagPostponedSignal);
    void editingSpins();
    void selectOnly(QTreeWidgetItem* row);
    void paste(bool above);
    // Whether `added` rows keep the shown list within a run's pairs; a
    // warning says why not.
    bool roomForPairs(qsizetype added);
    void copyCutCompletion();
    void pasteCompletion();
    void leaveEditing();
    SingleImageTree* shownSingle() const;

    QHash<QString, QToolButton*> buttons_;
    QHash<QString, QFrame*> separators_;
    QHash<QString, std::function<void()>> actions_;
    QHBoxLayout* treeLayout_ = nullptr;
    QList<AsynFluxaTree*> attached_;
    // Held while the panel is locked (editing mode): the process-wide
    // guard goes back to its value at the lock when it is released.
    std::optional<FlagSettingParGuard> lockGuard_;
};

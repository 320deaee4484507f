#pragma once
// "Copy for process loop": the selected process repeated over several image
// folders. The dialog asks, per step, whether each copy copies the step,
// links it to the master's step or copies it with its input pointed at the
// new folder; the loop then appends one process per folder, one folder per
// turn of the event loop.

#include "core/Value.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QTimer;
class Fluxa_Explorer;

namespace folderLoop {
enum Option { none = -1, copy = 0, link = 1, changeFolder = 2 };

// The name of the copy for `folder`: "name (.../own/)" with the folder's
// own name (its last component).
QString copyName(const QString& processName, const QString& folder);

// The step codes a loop starts with: copy for every step but the last,
// change folder for the last when it offers it, else none.
QList<int> initialCodes(const QList<bool>& changeFolderOffered);

// The first step that keeps a changed folder, or -1: a link at step j
// replaces what the codes of steps 0..j did.
int firstChangedStep(const QList<int>& codes);

// The first step of a copy that starts never run, or -1: the first step that
// keeps a changed folder, or a copied pre-processing step before it (its
// minimum images belong to the folder it ran on, not to the copy's images).
// `preProcessing` tells which steps are pre-processing steps.
int firstResetStep(const QList<int>& codes, const QList<bool>& preProcessing);
} // namespace folderLoop

class FolderLoopDialog : public QDialog {
    Q_OBJECT
public:
    using Body = std::function<void(int folder, const QList<int>& codes)>;

    FolderLoopDialog(const QStringList& icons, const QStringList& names, const QList<bool>& changeFolderOffered,
                     QWidget* parent, Body func, QStringList paths, const QString& processName);

    Body func;
    QStringList paths;
    int nfolders = 0;
    int nstep = 0;
    const QStringList options_list{"copy", "link", "change_folder"};
    QList<int> step_options;
    QList<QList<QPushButton*>> buttons_group; // per step: copy, link, change folder (or null)
    QList<QWidget*> widgets;
    QLabel* title_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPushButton* proceed_button = nullptr;
    QPushButton* cancel_button = nullptr;
    int iteration = 0;
    QTimer* timer = nullptr;
    bool loop_running = false;
    QPropertyAnimation* animation = nullptr;

    static constexpr int titleHeight = 48;
    static constexpr int optionIconOn = 42;
    static constexpr int optionIconOff = 24;
    static constexpr int buttonSize = 56;
    static constexpr int spacing = 18;
    static constexpr int margin = 5;
    static constexpr int bottomHeight = 36;
    static constexpr int compactHeight = spacing + 2 * margin + 2 * titleHeight + bottomHeight;
    int fullHeight() const { return nstep * (buttonSize + spacing) + 160; }

    // A click on the button of `option` in the row of `step`.
    void setOption(int step, int option);
    void proceed();
    void cancel();

protected:
    void reject() override;

private:
    void tick();
    void collapsed();
    void setButtonIcon(QPushButton* b, int option, bool on);
};

// The process list's loop: the folders, the dialog, one new process per
// folder. Dialogs are replaceable for tests.
class ProcessLoop {
public:
    explicit ProcessLoop(Fluxa_Explorer* explorer) : explorer_(explorer) {}

    // Folder chooser -> folders, or none when cancelled.
    static inline std::function<QStringList(QWidget* parent)> chooseDirectories;
    // Runs the dialog (by default modally).
    static inline std::function<void(FolderLoopDialog& dialog)> runDialog;

    void button_process_loop_action();
    // One folder: appends the copy of the master process (`ind`, its
    // process item's address) for folder i with the step codes.
    void process_loop(const QStringList& paths, int processType, const Value& ind, const QString& name0, int i,
                      const QList<int>& opts);

private:
    Fluxa_Explorer* explorer_;
};

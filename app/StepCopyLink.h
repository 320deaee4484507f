#pragma once
// Step reset, copy and link of the main window: the four step buttons under
// the process tree, the Vis logo's copy of graphical settings, the link
// bookkeeping and the copy of a master onto its slaves (see StepLinks.h for
// the store side).

#include "core/Value.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class ExplorerPanel;
class ITEpar;
class QProgressBar;
class QPushButton;
class TabAreaWidget;
class gFluxa_Tab;

class StepCopyLink : public QObject {
    Q_OBJECT
public:
    // What the step commands use of the window they work in.
    struct Host {
        // Parent of the boxes and popups.
        QWidget* window = nullptr;
        // The selected item (ITE), the process list and the undo mark.
        ExplorerPanel* explorer = nullptr;
        // The step on show, and its controls after a link change.
        TabAreaWidget* tabArea = nullptr;
        QProgressBar* progress = nullptr;
        QPushButton* buttonLink = nullptr;
        std::function<Value&()> store;
        // The tab of that name, built on first need; the Log and Vis tabs as
        // they are (null while not built).
        std::function<gFluxa_Tab*(const QString&)> tab;
        std::function<gFluxa_Tab*()> logTab;
        std::function<gFluxa_Tab*()> visTab;
        // The tabs show the records stored at `ind` (setTABpars_at).
        std::function<void(const Value& ind, bool FlagAdjustPar, bool FlagBridge, gFluxa_Tab* widget)> showStep;
        // Pushes the step at `ind` into the later steps of its process.
        std::function<void(const Value&)> inheritance;
        // The step's row and the explorer's copy follow its stored item.
        std::function<void(ITEpar*)> refreshStepItem;
        std::function<void()> adjustSwitches;
        // The steps whose Input, Output and Vis records the shown step can
        // take, and that copy.
        std::function<ValueMap()> IOVheritableSteps;
        std::function<void(const Value&, const Value&)> IOVcopy;
        // The folder of the workspace or project file the step at `ind`
        // belongs to; empty when it has none.
        std::function<QString(const Value& ind)> placeOf;
    };

    StepCopyLink(Host host, QObject* parent);

    // The step buttons reach these by name (button_copy_step -> button_copy_step_action).
    Q_INVOKABLE void button_reset_step_action();
    Q_INVOKABLE void button_step_inherit_action();
    Q_INVOKABLE void button_copy_step_action();
    Q_INVOKABLE void button_link_step_action();

    void reset_step(const Value& ind);
    // The sums files a reset of `steps` (from the step at `ind`) keeps: those
    // outside the folder of the step's workspace or project file, which a
    // copy of a workspace still names, unless the user lets them go.
    QStringList sumsKeptAtReset(const Value& ind, const std::vector<Value>& steps);
    void unlink_pars(const Value& ind_slave);
    ValueMap linkableSteps(bool FlagExcludeLinked) const;
    void setLinks(const Value& ind_slave, const Value& ind_master, bool FlagUnlink = false,
                  const Value& ind_slave_new = {}, const Value& ind_master_new = {});
    // Copies the master at `ind` onto every slave it lists and links them again.
    void adjustDependencies(const Value& ind);
    bool checkCamCompatibility(const Value& ind_slave, const Value& ind_master);
    std::optional<Value> copy_pars(const Value& ind_slave, const Value& ind_master, bool FlagNew = false);
    std::optional<Value> copy_pars_proc(const Value& ind_slave, const Value& ind_master, bool FlagNew,
                                        bool FlagSet = true);
    std::optional<Value> link_pars(const Value& ind_slave, const Value& ind_master, bool FlagSet = true);
    Value copy_VIS(const Value& ind_slave, const Value& ind_master);
    std::optional<QString> copy_link_action(const std::function<void(const Value&, const Value&)>& fun,
                                            bool FlagExcludeLinked = false,
                                            const QString& menuTitle = QStringLiteral("Copy step from..."),
                                            const QIcon& icon = {},
                                            const QString& message = QStringLiteral("No process step available!"),
                                            int stepListType = 0);
    // The popup of the candidates (title, icon, candidates) -> chosen key;
    // tests replace it.
    std::function<std::optional<QString>(const QString&, const QIcon&, const ValueMap&)> chooseStep;

private:
    const Value& shownStepInd() const;
    std::optional<Value> copyOrLink(const Value& ind_slave, const Value& ind_master, bool FlagNew, bool FlagSet,
                                    bool link);

    Host host_;
};

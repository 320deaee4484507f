#pragma once
// Steps put in a main window's store as a workspace holds them, without
// going through the explorer's buttons.

#include "app/Inheritance.h"
#include "app/gFluxa.h"
#include "core/procTools.h"
#include "explorer/ProcessStore.h"

// One project whose list holds processes of `types`.
inline void makeProcesses(gFluxa& w, const QList<int>& types) {
    Value& store = w.itemList();
    const Value entries = projectEntries(TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l)
        store.list()[l].append(entries[l]);
    ProcessView view(store, 0, 0, defaultStoreTabs());
    for (int k = 0; k < types.size(); ++k)
        view.createProcess(types[k], k);
    w.TREpar()["project"] = 0;
    w.explorerPanel()->refreshFromStore();
}

// A step as a run leaves it: finished in its item, its run record and the
// newest record of every tab.
inline void markFinished(gFluxa& w, ITEpar& step) {
    step["flagRun"] = RunState::finalized;
    step.procdata()["flagRun"] = RunState::finalized;
    for (const QString& tab : tabWidgetNames())
        if (Value* versions = tabVersions(w.itemList(), tab, step["ind"]); versions && versions->size() > 0)
            if (Value& newest = versions->list().back(); newest.isRecord())
                newest.record()["flagRun"] = RunState::finalized;
}

/*
 * Compares the files that queued steps are going to write with those of each other and of steps
 * that have already run, and words the refusal. One walk over the store sorts the steps into two
 * lists: queued ones, whose file names are worked out before the start, and others that hold a
 * run. The pairs are compared only after the walk, because a queued step can come before or after
 * the one it clashes with.
 */
#include "app/SharedFilesCheck.h"

#include "app/Inheritance.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/dataTreePar.h"
#include "core/stepFiles.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"

#include <optional>
#include <vector>

namespace {

using Ite = ITEpar::F;

struct StepOnDisk {
    Value ind;
    Value owner;   // the master of a linked step, whose run it shows; else its own address
    QString name;  // "process: step"
    QString state; // what the step is in the workspace
    StepFiles files;
};

// The version is left out of the match: a step queued under one version is found whatever version
// its item now carries.
bool isQueued(const QList<Value>& queued, const Value& ind) {
    for (const Value& q : queued)
        if (ItemAddress::samePrefix(q, ind, ItemAddress::Version)) return true;
    return false;
}

// A link too short to name a step counts as none, and the step then owns its run.
Value ownerOf(const ITEpar& item) {
    const Value& link = item[Ite::link];
    return link.isList() && link.size() >= ItemAddress::Version ? link : item[Ite::ind];
}

// The caller has already left out steps not run, so whatever is not positive here reads as paused.
QString stateOf(int flagRun) {
    return flagRun > 0 ? QStringLiteral("done") : QStringLiteral("paused");
}

} // namespace

std::optional<StepOutputs> plannedStepOutputs(Value& store, const ITEpar& item) {
    const dataTreePar& data = item.procdata();
    if (data.intOr(dataTreePar::F::flagRun, 0) != RunState::notRun) return stepOutputsOf(data);
    const Value& ind = item[Ite::ind];
    // A temporary record takes the settings, so asking for the file names leaves the step's own
    // run record as it is.
    dataTreePar fresh(ProcStep{data["Process"], data["Step"]});
    const auto tab = [&](const char* name) { return newestRecord(store, QLatin1String(name), ind); };
    try {
        fresh.setProc(tab("Input"), tab("Output"), tab("Process"), tab("Process_Min"), tab("Process_Disp"));
    } catch (...) {
        // Its start fails and says why: nothing of it is written.
        return std::nullopt;
    }
    return stepOutputsOf(fresh);
}

QString SharedFilesCheck::refusal(Value& store, const QList<Value>& queued) {
    std::vector<StepOnDisk> starting, onDisk;
    forEachProcess(store, [&](Value& items) {
        if (!items.isList() || items.size() == 0 || !items[0].isRecord()) return;
        const QString process = items[0].record().get(Ite::name);
        for (std::size_t s = 1; s < items.size(); ++s) {
            const auto* item = items[s].isRecord() ? dynamic_cast<const ITEpar*>(&items[s].record()) : nullptr;
            if (!item) continue;
            const Value& ind = (*item)[Ite::ind];
            const QString name = process + QStringLiteral(": ") + item->get(Ite::name);
            if (isQueued(queued, ind)) {
                if (const auto outputs = plannedStepOutputs(store, *item); outputs && !outputs->root.isEmpty())
                    starting.push_back({ind, ownerOf(*item), name, QStringLiteral("queued"), stepFiles(*outputs)});
                // A queued step that has run before stays out of onDisk, so it is held once, with
                // its queued state.
                continue;
            }
            // Steps never run, or marked paused without a run of their own,
            // have no output root in their run records.
            const dataTreePar& data = item->procdata();
            const int flagRun = data.intOr(dataTreePar::F::flagRun, 0);
            if (flagRun != RunState::notRun && !data["outPathRoot"].toText().isEmpty())
                onDisk.push_back({ind, ownerOf(*item), name, stateOf(flagRun), stepFiles(stepOutputsOf(data))});
        }
    });
    QStringList clashes;
    const auto compare = [&clashes](const StepOnDisk& a, const StepOnDisk& b) {
        // A linked step shows its master's run and files.
        if (ItemAddress::samePrefix(a.ind, b.ind, ItemAddress::Step) || ItemAddress::sameStep(a.owner, b.owner))
            return;
        const QString file = a.files.sharedWith(b.files);
        if (file.isEmpty()) return;
        clashes << QStringLiteral("\"%1\" and \"%2\" (%3) both write %4").arg(a.name, b.name, b.state, file);
    };
    // Steps on disk are not compared among themselves, since this run starts neither. With 2
    // starting and 3 on disk, i = 0 makes 1 + 3 comparisons and i = 1 makes 0 + 3: 7 in all, each
    // pair once.
    for (std::size_t i = 0; i < starting.size(); ++i) {
        for (std::size_t j = i + 1; j < starting.size(); ++j) compare(starting[i], starting[j]);
        for (const StepOnDisk& other : onDisk) compare(starting[i], other);
    }
    if (clashes.isEmpty()) return {};
    return QStringLiteral("The process queue was not started: some steps write the same files in the same output "
                          "folder, and each would overwrite what the other wrote:\n") +
           boxItems(clashes) +
           QStringLiteral("\nPlease, give each process its own output folder or root in the Output tab.");
}

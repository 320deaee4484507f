/*
 * Carries settings and results of one step of a process into the records of later steps, all
 * edited in place in the workspace store. An address has five parts: three pick the process, the
 * fourth the step, the fifth the version, where -1 means the newest. inheritance() chooses a rule
 * by process and step type and writes to the stored versions of the steps that follow.
 * getInheritance() repeats it over the preceding steps, and IOVinheritance() uses both to repair
 * the records it has just seeded. passDisparityResults() is a path of its own, for values found by
 * a run.
 */
#include "app/Inheritance.h"

#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessStore.h"
#include "processing/resultWriters.h"

namespace {

using In = INPpar::F;
using Out = OUTpar::F;
using Vis = VISpar::F;
using ProMin = PROpar_Min::F;
using Cal = CALpar::F;
using Ite = ITEpar::F;
using Run = dataTreePar::F;

// Another step or version of the same process. Callers that only need the version list pass 0 as
// version, since tabVersions() does not read that part.
Value at(const Value& ind, int step, int version) {
    return Value::listOf({ind[0], ind[1], ind[2], step, version});
}

TABpar* recordAt(Value& store, const QString& tab, const Value& ind) {
    Value* versions = tabVersions(store, tab, ind);
    if (!versions || !versions->isList() || versions->size() == 0) return nullptr;
    int v = ind[4].toInt();
    // Negative versions count from the end: of three versions, -1 is index 2 and -3 is index 0,
    // while -4 stays negative and gives null.
    if (v < 0) v += int(versions->size());
    if (v < 0 || v >= int(versions->size())) return nullptr;
    Value& r = (*versions)[std::size_t(v)];
    return r.isRecord() ? &r.record() : nullptr;
}

// Every stored version of `tab` of the step at position `step`.
template <class F> void eachVersion(Value& store, const QString& tab, const Value& ind, int step, F&& f) {
    // A step without such a tab gives null here and is passed over, so callers need not check that
    // their targets exist.
    Value* versions = tabVersions(store, tab, at(ind, step, 0));
    if (!versions || !versions->isList()) return;
    for (Value& v : versions->list())
        if (v.isRecord()) f(v.record());
}

// The input folder followed by the first name of the first non-empty frame
// list; the folder alone when every list is empty.
QString firstImageOf(const TABpar& INP) {
    // Path and name are joined without a separator, so the path must end with its own: "in/" and
    // "a.png" give "in/a.png".
    const QString path = INP.get(In::path);
    const Value& list = INP.get(In::imList);
    if (list.isList())
        for (const Value& cam : list.list())
            if (cam.isList())
                for (const Value& frame : cam.list())
                    if (frame.isList() && frame.size() > 0) return path + frame[0].toText();
    return path;
}

int processSteps(Value& store, const Value& ind) {
    Value* procs = &store.list().at(storeLevel::processes);
    for (int k = 0; k < 3; ++k) {
        const int i = ind[std::size_t(k)].toInt();
        if (!procs->isList() || i < 0 || i >= int(procs->size())) return 0;
        procs = &(*procs)[std::size_t(i)];
    }
    // The list holds one entry more than there are steps: five entries mean four steps, at
    // positions 0 to 3. An empty list gives -1, which callers can treat like 0 because they only
    // compare positions against it.
    return procs->isList() ? int(procs->size()) - 1 : 0;
}

} // namespace

Value* tabVersions(Value& store, const QString& TABname, const Value& ind) {
    // The position of the name among the tab names selects the store level, so the order of those
    // names and of the levels must agree.
    const int k = int(tabWidgetNames().indexOf(TABname));
    if (k < 0 || !ind.isList() || ind.size() < 4) return nullptr;
    Value* v = &store.list().at(std::size_t(storeLevel::firstTab + k));
    for (int part = 0; part < 4; ++part) {
        // Negative parts are refused here; only the version, which this function ignores, may
        // count from the end.
        const int i = ind[std::size_t(part)].toInt();
        if (!v->isList() || i < 0 || i >= int(v->size())) return nullptr;
        v = &(*v)[std::size_t(i)];
    }
    return v->isList() ? v : nullptr;
}

// Needs only the first four parts of the address, unlike recordAt(), which also reads the version.
TABpar* newestRecord(Value& store, const QString& TABname, const Value& ind) {
    Value* versions = tabVersions(store, TABname, ind);
    if (!versions || !versions->isList() || versions->size() == 0) return nullptr;
    Value& last = (*versions)[versions->size() - 1];
    return last.isRecord() ? &last.record() : nullptr;
}

void forEachProcess(Value& store, const std::function<void(Value& items)>& f) {
    const Value& projects = store[storeLevel::processes];
    for (std::size_t p = 0; projects.isList() && p < projects.size(); ++p) {
        // The reference leads into the store itself, so `f` can change the items in place.
        Value& list = store[storeLevel::processes][p][0];
        for (std::size_t proc = 0; list.isList() && proc < list.size(); ++proc) f(list[proc]);
    }
}

bool inheritance(Value& store, const Value& indpar) {
    const ITEpar* item = itemAt(store, indpar);
    if (!item) return false;
    if (const Value* none = item->find(Ite::FlagNone); none && none->toBool()) return false;
    // From here on the item's own address counts, not the caller's, whose version may be the -1
    // that getInheritance() passes.
    const Value ind = item->get(Ite::ind);
    const std::optional<int> process = item->get(Ite::Process).toCode();
    const std::optional<int> step = item->get(Ite::Step).toCode();
    const int c = ind[3].toInt();
    const int n = processSteps(store, ind);
    const bool active = item->get(Ite::active);
    const int flagRun = item->procdata().get(Run::flagRun);
    // The positions after this step, at most `count` and none past the end: with c = 1, count = 2
    // and n = 3 only position 2 remains.
    auto targets = [&](int count) {
        std::vector<int> out;
        for (int k = c + 1; k <= c + count && k < n; ++k)
            out.push_back(k);
        return out;
    };

    if ((process == ProcessTypes::piv || process == ProcessTypes::spiv) && step == StepTypes::min) {
        // These defaults are written too when the step is inactive, which clears what it had
        // passed on while it was active.
        bool FlagTR = false;
        int LaserType = 0;
        Value names{Value::List{}};
        Value imageFileMin;
        if (active) {
            const TABpar* MIN = recordAt(store, "Process_Min", ind);
            const TABpar* INP = recordAt(store, "Input", ind);
            const TABpar* OUT = recordAt(store, "Output", ind);
            if (MIN) {
                FlagTR = MIN->get(ProMin::FlagTR);
                LaserType = MIN->get(ProMin::LaserType);
            }
            if (INP && OUT) {
                names = minImageFileNames(outputRootOf(*OUT), INP->get(In::ncam));
            }
            if (INP) imageFileMin = firstImageOf(*INP);
        }
        // One later step receives the background in a piv process, up to two in a spiv process.
        for (int t : targets(process == ProcessTypes::piv ? 1 : 2)) {
            eachVersion(store, "Input", ind, t, [&](TABpar& r) {
                r.set(In::FlagMIN, active);
                r.set(In::FlagTR, FlagTR);
                r.set(In::LaserType, LaserType);
                r.set(In::imListMin, names);
            });
            eachVersion(store, "Output", ind, t, [&](TABpar& r) { r.set(Out::imageFileMin, imageFileMin); });
            eachVersion(store, "Vis", ind, t, [&](TABpar& r) {
                // Vis also requires that the step has run, Input only that it is active: active
                // with flagRun 0 gives true in Input and false here.
                r.set(Vis::FlagMIN, active && flagRun > 0);
                r.set(Vis::FlagTR, FlagTR);
                r.set(Vis::LaserType, LaserType);
                r.set(Vis::imListMin, names);
            });
        }
        return true;
    }
    if (process == ProcessTypes::spiv && step == StepTypes::cal) {
        Value calList{Value::List{}}, calEx{Value::List{}};
        // The flag waits for a run, but the lists below are passed as soon as the step is active;
        // an inactive step passes false and empty lists.
        const bool FlagCAL = active && flagRun > 0;
        if (active)
            if (const TABpar* CAL = recordAt(store, "Calibration", ind)) {
                calList = CAL->get(Cal::calList);
                calEx = CAL->get(Cal::calEx);
            }
        // The Input and Vis records name the calibration fields alike.
        const auto passCalibration = [&](const QString& tab, int t, auto fields) {
            using Fields = decltype(fields);
            eachVersion(store, tab, ind, t, [&](TABpar& r) {
                r.set(Fields::FlagCAL, FlagCAL);
                r.set(Fields::calList, calList);
                r.set(Fields::calEx, calEx);
            });
        };
        for (int t : targets(3)) {
            // Only the type of the last argument is used, to pick the field names of the matching
            // record.
            passCalibration(QStringLiteral("Input"), t, In{});
            passCalibration(QStringLiteral("Vis"), t, Vis{});
        }
        return true;
    }
    if (process == ProcessTypes::spiv && step == StepTypes::disp) {
        // Only the next step is told, and the flag follows `active` alone, whether or not the step
        // has run.
        for (int t : targets(1))
            eachVersion(store, "Output", ind, t, [&](TABpar& r) { r.set(Out::FlagDISP, active); });
        return true;
    }
    return false;
}

void getInheritance(Value& store, const Value& ind) {
    // The order matters: where two steps write the same field of a later one, the nearer step
    // comes last and wins. The step at `ind` itself passes nothing here.
    for (int c = 0; c < ind[3].toInt(); ++c)
        inheritance(store, Value::listOf({ind[0], ind[1], ind[2], c, -1}));
}

std::vector<int> IOVinheritance(Value& store, const Value& indpar) {
    std::vector<int> seeded;
    const ITEpar* item = itemAt(store, indpar);
    if (!item) return seeded;
    if (const Value* none = item->find(Ite::FlagNone); none && none->toBool()) return seeded;
    if (item->get(Ite::Step).toCode() == StepTypes::cal || !item->get(Ite::active)) return seeded;
    const Value ind = item->get(Ite::ind);
    // The bookkeeping fields and the types stay the target's own (the
    // Input, Output and Vis records name the types alike).
    const QStringList keep{In::name,      In::surname, In::ind,  In::tip,     In::parentTab,
                           In::FlagNone,  In::flagRun, In::link, In::Process, In::Step};
    const QStringList tabs{"Input", "Output", "Vis"};
    std::vector<std::unique_ptr<TABpar>> sources;
    for (const QString& tab : tabs) {
        const TABpar* r = recordAt(store, tab, ind);
        // Duplicates, because the inheritance calls in the loop below can write into the source
        // step's own records. A missing record keeps its place as null, so that sources and tabs
        // share one index.
        sources.push_back(r ? r->duplicate() : nullptr);
    }
    const int n = processSteps(store, ind);
    // Goes over the whole process, steps before the source included, and over the source itself if
    // it has one version and was never run.
    for (int c = 0; c < n; ++c) {
        Value* inputs = tabVersions(store, "Input", at(ind, c, 0));
        // The Input record alone decides: two versions, or one with a flagRun other than 0, leave
        // all three tabs of the step as they are.
        if (!inputs || inputs->size() != 1 || !(*inputs)[0].isRecord()) continue;
        if ((*inputs)[0].record().get(In::flagRun) != 0) continue;
        for (int k = 0; k < tabs.size(); ++k) {
            Value* versions = tabVersions(store, tabs[k], at(ind, c, 0));
            if (sources[std::size_t(k)] && versions && versions->size() > 0 && (*versions)[0].isRecord())
                (*versions)[0].record().copyfrom(sources[std::size_t(k)].get(), keep);
        }
        seeded.push_back(c);
        // The copy also carried the source's own background and calibration
        // fields: the steps before c give theirs back, then c passes its own.
        getInheritance(store, at(ind, c, -1));
        inheritance(store, at(ind, c, -1));
    }
    return seeded;
}

// True means that the record was a disparity step with a full address, even when it is the last
// step and only its own Output record could be updated.
bool passDisparityResults(Value& store, const dataTreePar& disparity) {
    if (disparity.Step() != StepTypes::disp) return false;
    const Value ind = disparity.get(Run::ind);
    if (!ind.isList() || ind.size() < 5) return false;
    const Value res = disparity[Run::res];
    const Value& out = disparity.get(Run::OUT_dict);
    // The plane of the Output record, under the same names in the run
    // record's copy of it.
    static const QStringList planeKeys{Out::zconst, Out::xterm, Out::yterm};
    // The plane is passed whole or not at all: if one of the three keys is missing, the targets
    // keep their own plane and only the resolution goes over.
    bool hasPlane = out.isMap();
    for (const QString& k : planeKeys)
        hasPlane = hasPlane && out.map().contains(k);
    auto update = [&](TABpar& OUT) {
        OUT.set(Out::res, res);
        // With unit 0 both res and xres take the new value; with any other unit xres keeps its
        // own.
        if (!OUT.get(Out::unit)) OUT.set(Out::xres, res);
        if (hasPlane)
            for (const QString& k : planeKeys) OUT[k] = *out.map().find(k);
    };
    if (TABpar* own = recordAt(store, "Output", ind)) update(*own);
    const Value next = at(ind, ind[3].toInt() + 1, -1);
    // As the last step, for example position 2 of 3, there is no next one to update.
    if (ind[3].toInt() + 1 >= processSteps(store, ind)) return true;
    if (TABpar* OUT = recordAt(store, "Output", next)) update(*OUT);
    // Independent of the Output record above: either can be missing and the other is still
    // updated.
    if (ITEpar* item = itemAt(store, next)) {
        dataTreePar& data = item->procdata();
        data.set(Run::res, res);
        data.set(Run::laserConst, disparity.get(Run::laserConst));
        Value& outDict = data[Run::OUT_dict];
        // The inserts below need a map; a value of another kind is replaced by an empty one, but
        // only when there is a plane to store.
        if (hasPlane && !outDict.isMap()) outDict = Value(ValueMap{});
        if (hasPlane)
            for (const QString& k : planeKeys) outDict.map().insert(k, *out.map().find(k));
    }
    return true;
}

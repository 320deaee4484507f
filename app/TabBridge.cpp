/*
 * Keeps the tab records of one step consistent after one of them changes. bridgeStep takes the
 * name of the changed tab, reads that record as already updated, and writes the dependent fields
 * into the other records in place. Calibration steps branch off to bridgeCalibration; step types
 * outside the handled ones come back with no effects. Tabs are fetched through stepRecord, so a
 * missing tab is a null pointer and its copies are skipped. What a record cannot hold is returned
 * in BridgeEffects. logBridgeText is separate: it turns the readiness of the tabs into text and
 * changes no record.
 */
#include "app/TabBridge.h"

#include "core/CALpar.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "processing/resultWriters.h"

namespace {

using In = INPpar::F;
using Out = OUTpar::F;
using Vis = VISpar::F;
using Pro = PROpar::F;
using ProMin = PROpar_Min::F;
using ProDisp = PROpar_Disp::F;
using Cal = CALpar::F;
using InM = INPpar_Mivra::F;
using ProM = PROpar_Mivra::F;
using VisM = VISpar_Mivra::F;
using Run = dataTreePar::F;

// The Output geometry the Vis record keeps a copy of in its nested Out
// (which has no w and h until the first copy).
const QStringList& geometryFields() {
    using G = OUTpar::F;
    // Built once and shared by the comparison and the copy of the geometry, so both work on the
    // same fields.
    static const QStringList fields{G::x,     G::y,     G::w,    G::h,     G::vecop,  G::x_min, G::x_max,
                                    G::y_min, G::y_max, G::xres, G::pixAR, G::zconst, G::xterm, G::yterm};
    return fields;
}

// A field absent from both records counts as equal; one present on a single side counts as
// different. So a nested Out still without w differs from an Output record that has it, which
// triggers the first copy.
bool differsOn(const TABpar& a, const TABpar& b, const QStringList& fields) {
    for (const QString& f : fields) {
        const Value* va = a.find(f);
        const Value* vb = b.find(f);
        if (!va || !vb) {
            if (va != vb) return true;
            continue;
        }
        if (!(*va == *vb)) return true;
    }
    return false;
}

// A field missing from `from` leaves the value in `to` untouched, so differsOn can still report a
// difference after the copy.
void copyOn(TABpar& to, const TABpar& from, const QStringList& fields) {
    for (const QString& f : fields)
        if (const Value* v = from.find(f)) to.setAttr(f, *v);
}

// The old records are those last shown; null means there is nothing to compare with, and is
// treated as a change.
void bridgeCalibration(const QString& changed, const StepRecords& r, BridgeEffects& fx, const TABpar* calOld,
                       const TABpar* inpMivraOld) {
    TABpar* INP = stepRecord(r, "Input_Mivra");
    TABpar* PRO = stepRecord(r, "Process_Mivra");
    TABpar* VIS = stepRecord(r, "Vis_Mivra");
    // Done whichever tab changed, before the branches. CalibProcType 1 gives FlagReadCalib false,
    // 2 gives true.
    if (INP && PRO) {
        INP->set(InM::FlagReadCalib, PRO->get(ProM::CalibProcType) >= 2);
        INP->set(InM::CalibProcType, (*PRO)[ProM::CalibProcType]);
    }
    // TargetType 0 gives one plane per image, 1 gives two; without a Process_Mivra record one is
    // assumed.
    const int planesPerImage = PRO ? 1 + PRO->get(ProM::TargetType) : 1;
    if (changed == QLatin1String("Calibration")) {
        const TABpar* CAL = stepRecord(r, "Calibration");
        if (!CAL) return;
        const bool mivra = CAL->get(Cal::FlagMivra);
        const Value* link = CAL->find(Cal::link);
        // An empty link list means not linked, the same as no link field.
        const bool linked = link && link->isList() && link->size() > 0;
        fx.mivraShown = mivra && CAL->get(Cal::flagRun) == 0 && !linked;
        // The null test comes first so that calOld is not dereferenced when absent. If neither
        // this nor the FlagInit test below holds, mivraPanes stays without a value, which differs
        // from false.
        const bool changedFlags = !calOld || (*calOld)[Cal::FlagMivra] != (*CAL)[Cal::FlagMivra] ||
                                  (*calOld)[Cal::flagRun] != (*CAL)[Cal::flagRun];
        // A calibration record not laid out yet gets its panes even when the
        // flags match the previous record's.
        if (changedFlags || (INP && !INP->FlagInit)) fx.mivraPanes = mivra;
    } else if (changed == QLatin1String("Input_Mivra")) {
        if (!INP || !VIS) return;
        // Rows count from 0 and planes from 1: row 2 with two planes per image selects plane 5,
        // the first plane of that image.
        VIS->set(VisM::plane, INP->get(InM::row) * planesPerImage + 1);
        // True when there was no earlier record or it had no images. The two lines below
        // dereference inpMivraOld only after this has proved false, so keep this test first in
        // them.
        const bool noFiles =
            !inpMivraOld || !inpMivraOld->find(InM::filenames) || (*inpMivraOld)[InM::filenames].size() == 0;
        VIS->set(VisM::FlagResetLevels, noFiles || (*inpMivraOld)[InM::path] != (*INP)[InM::path]);
        VIS->set(VisM::FlagResetZoom,
                 noFiles || differsOn(*inpMivraOld, *INP, {InM::x, InM::y, InM::w, InM::h, InM::W, InM::H}));
    } else if (changed == QLatin1String("Process_Mivra")) {
        if (!INP || !PRO) return;
        const bool opt = PRO->get(ProM::CalibProcType) > 0;
        INP->set(InM::FlagOptPlane, opt);
        Value& planes = (*INP)[InM::plapar];
        if (!planes.isList()) return;
        // Converts each plane between its one-value and six-value forms: {5} becomes {0, 0, 0, 0,
        // 0, 5} and goes back to {5}. Going back drops the first five values, so switching off and
        // on again leaves zeros there. A plane already in the wanted form is left alone, which
        // makes repeated calls harmless.
        for (Value& plane : planes.list()) {
            if (!plane.isList()) continue;
            if (opt && plane.size() == 1)
                plane = Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, plane.list().front().toDouble()});
            else if (!opt && plane.size() > 1)
                plane = Value::listOf({plane.list().back()});
        }
    } else if (changed == QLatin1String("Vis_Mivra")) {
        if (!INP || !VIS) return;
        const int plane = VIS->get(VisM::plane);
        if (plane - 1 != INP->get(InM::row)) {
            const int row = (plane - 1) / planesPerImage;
            INP->set(InM::row, row);
            INP->set(InM::rows, Value::listOf({row}));
        }
    }
}

} // namespace

// Absent, null and placeholder (FlagNone set) records all come out as null, so callers need a
// single test.
TABpar* stepRecord(const StepRecords& records, const QString& TABname) {
    TABpar* r = records.value(TABname, nullptr);
    if (!r) return nullptr;
    const Value* none = r->find(TABpar::F::FlagNone);
    return none && none->toBool() ? nullptr : r;
}

std::optional<QString> firstExistingImage(const TABpar& INP) {
    if (INP.get(In::nimg) <= 0) return std::nullopt;
    const Value& list = INP.get(In::imList);
    const Value& ex = INP.get(In::imEx);
    if (!list.isList() || !ex.isList()) return std::nullopt;
    // Each level stops at the shorter of the two lists, so a mismatch between names and existence
    // flags cannot index past the end. With flags {false, true} for frame 0 of camera 0, the
    // second pair's name is returned.
    for (std::size_t c = 0; c < list.size() && c < ex.size(); ++c)
        for (std::size_t f = 0; f < list[c].size() && f < ex[c].size(); ++f)
            for (std::size_t k = 0; k < list[c][f].size() && k < ex[c][f].size(); ++k)
                if (ex[c][f][k].toBool()) return list[c][f][k].toText();
    return std::nullopt;
}

// 999 gives 3 and 1000 gives 4. Zero and negative counts are taken as 0 and give 1, so the width
// is at least one digit.
int resultDigits(int nimg) { return int(QString::number(std::max(0, nimg)).size()); }

BridgeEffects bridgeStep(const QString& changed, const StepRecords& r, const ITEpar& item, const TABpar* calOld,
                         const TABpar* inpMivraOld) {
    BridgeEffects fx;
    // An item whose Step has no code gives an empty optional, which equals none of the step types
    // and ends at the early return below.
    const std::optional<int> step = item.get(ITEpar::F::Step).toCode();
    if (step == StepTypes::cal) {
        bridgeCalibration(changed, r, fx, calOld, inpMivraOld);
        return fx;
    }
    if (step != StepTypes::min && step != StepTypes::piv && step != StepTypes::disp && step != StepTypes::spiv) return fx;

    TABpar* INP = stepRecord(r, "Input");
    TABpar* OUT = stepRecord(r, "Output");
    TABpar* VIS = stepRecord(r, "Vis");
    TABpar* PRO = stepRecord(r, "Process");
    TABpar* MIN = stepRecord(r, "Process_Min");
    TABpar* DISP = stepRecord(r, "Process_Disp");
    const dataTreePar& run = item.procdata();

    if (changed == QLatin1String("Input") && INP) {
        if (OUT) {
            OUT->set(Out::inputPath, (*INP)[In::path]);
            const auto image = firstExistingImage(*INP);
            // With no existing image an empty Value is stored, so the name from an earlier input
            // does not linger.
            OUT->set(Out::imageFile, image ? Value(*image) : Value());
        }
        if (VIS) {
            // The selection is ordered image, camera, frame; the Vis branch below writes it back
            // in the same order, so the two must change together.
            const Value& sel = INP->get(In::selection);
            VIS->set(Vis::img, sel[0]);
            VIS->set(Vis::cam, sel[1]);
            VIS->set(Vis::frame, sel[2]);
            VIS->set(Vis::ncam, (*INP)[In::ncam]);
            VIS->set(Vis::path, (*INP)[In::path]);
            VIS->set(Vis::nimg, (*INP)[In::nimg]);
            VIS->set(Vis::imList, (*INP)[In::imList]);
            if (OUT) copyOn(VIS->rec(Vis::Out), *OUT, geometryFields());
        }
    } else if (changed == QLatin1String("Output") && OUT) {
        // Compare before copying: the copy removes the difference that decides whether the view
        // limits are recomputed.
        if (VIS && differsOn(VIS->rec(Vis::Out), *OUT, geometryFields())) {
            copyOn(VIS->rec(Vis::Out), *OUT, geometryFields());
            fx.resetVisSizes = true;
        }
        const QString root = outputRootOf(*OUT);
        if (step == StepTypes::min) {
            const QStringList minFields{ProMin::FlagTR, ProMin::LaserType};
            // Without an Input record the names are built for one camera.
            const int ncam = INP ? INP->get(In::ncam) : 1;
            const Value names = minImageFileNames(root, ncam);
            if (INP) {
                INP->set(In::FlagMIN, true);
                if (MIN) copyOn(*INP, *MIN, minFields);
                INP->set(In::imListMin, names);
            }
            if (VIS) {
                // Input gets FlagMIN true unconditionally, while Vis gets it only once the run
                // state is above 0.
                VIS->set(Vis::FlagMIN, run.get(Run::flagRun) > 0);
                if (MIN) copyOn(*VIS, *MIN, minFields);
                VIS->set(Vis::imListMin, names);
            }
        } else if (VIS) {
            VIS->set(Vis::outPathRoot, root);
            VIS->set(Vis::name_proc, run[Run::name_proc]);
            const QString ext = OUT->get(Out::outType) == 1 ? QStringLiteral(".plt") : QStringLiteral(".mat");
            // A step that saves no results has no result file for the Vis tab to name.
            VIS->set(Vis::fres, OUT->flagOr(Out::FlagSave, true)
                                    ? Value::listOf({root + QStringLiteral("_"), resultDigits(VIS->get(Vis::nimg)), ext})
                                    : Value(Value::List{}));
        }
    } else if (changed == QLatin1String("Process_Min") && MIN) {
        for (TABpar* t : {INP, VIS})
            if (t) copyOn(*t, *MIN, {ProMin::FlagTR, ProMin::LaserType});
    } else if (changed == QLatin1String("Process_Disp") && DISP && VIS) {
        const QStringList windows{ProDisp::Vect};
        if (differsOn(VIS->rec(Vis::Pro), *DISP, windows)) copyOn(VIS->rec(Vis::Pro), *DISP, windows);
        // While Vis is marked as running, Nit follows the run's numFinalized; otherwise it is the
        // value set in Process_Disp.
        VIS->set(Vis::Nit,
                 VIS->get(Vis::flagRun) == RunState::running ? run[Run::numFinalized] : (*DISP)[ProDisp::Nit]);
    } else if (changed == QLatin1String("Process") && PRO && VIS) {
        const QStringList windows{Pro::Vect, Pro::FlagBordo};
        if (differsOn(VIS->rec(Vis::Pro), *PRO, windows)) copyOn(VIS->rec(Vis::Pro), *PRO, windows);
    } else if (changed == QLatin1String("Vis") && VIS && INP) {
        INP->set(In::selection, Value::listOf({(*VIS)[Vis::img], (*VIS)[Vis::cam], (*VIS)[Vis::frame]}));
        fx.inputSelection = true;
    }
    return fx;
}

QString logBridgeText(const StepRecords& r, const QStringList& order, const ITEpar& item) {
    const dataTreePar& run = item.procdata();
    // Any run state other than 0 returns the log stored in the run record; the tabs are not looked
    // at.
    if (run.get(Run::flagRun) != 0) return run.get(Run::Log);
    QStringList warnings, issues;
    for (const QString& name : order) {
        if (name == QLatin1String("TabArea") || name == QLatin1String("Log")) continue;
        const TABpar* t = stepRecord(r, name);
        if (!t) continue;
        // OptionDone 0 is a critical issue, 1 is ready and adds nothing, and other values are
        // warnings.
        const int done = t->get(TABpar::F::OptionDone);
        const QString entry = QStringLiteral("--- %1 ---\n").arg(name) + t->get(TABpar::F::warningMessage);
        if (done == 0) issues << entry;
        else if (done != 1) warnings << entry;
    }
    QString text = Fluxa_Header() + run.get(Run::itemname);
    if (!warnings.isEmpty())
        text += QStringLiteral("\n\n") + dataTreePar::headerSection(QStringLiteral("WARNINGS"), warnings.join("\n\n"), QStringLiteral("!"));
    if (!issues.isEmpty())
        text += QStringLiteral("\n\n") +
                dataTreePar::headerSection(QStringLiteral("CRITICAL ISSUES"), issues.join("\n\n"), QStringLiteral("X"));
    return text;
}

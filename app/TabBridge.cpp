#include "app/TabBridge.h"

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "processing/resultWriters.h"

namespace {

const QStringList geometryFields{"x",     "y",     "w",     "h",      "vecop",  "x_min", "x_max",
                                 "y_min", "y_max", "xres",  "pixAR",  "zconst", "xterm", "yterm"};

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

void copyOn(TABpar& to, const TABpar& from, const QStringList& fields) {
    for (const QString& f : fields)
        if (const Value* v = from.find(f)) to.setAttr(f, *v);
}

void bridgeCalibration(const QString& changed, const StepRecords& r, BridgeEffects& fx, const TABpar* calOld,
                       const TABpar* inpMivraOld) {
    TABpar* INP = stepRecord(r, "Input_Mivra");
    TABpar* PRO = stepRecord(r, "Process_Mivra");
    TABpar* VIS = stepRecord(r, "Vis_Mivra");
    if (INP && PRO) {
        INP->setAttr("FlagReadCalib", (*PRO)["CalibProcType"].toInt() >= 2);
        INP->setAttr("CalibProcType", (*PRO)["CalibProcType"]);
    }
    const int planesPerImage = PRO ? 1 + (*PRO)["TargetType"].toInt() : 1;
    if (changed == QLatin1String("Calibration")) {
        const TABpar* CAL = stepRecord(r, "Calibration");
        if (!CAL) return;
        const bool mivra = (*CAL)["FlagMivra"].toBool();
        const Value* link = CAL->find("link");
        const bool linked = link && link->isList() && link->size() > 0;
        fx.mivraShown = mivra && (*CAL)["flagRun"].toInt() == 0 && !linked;
        const bool changedFlags = !calOld || !((*calOld)["FlagMivra"] == (*CAL)["FlagMivra"]) ||
                                  !((*calOld)["flagRun"] == (*CAL)["flagRun"]);
        // A calibration record not laid out yet gets its panes even when the
        // flags match the previous record's.
        if (changedFlags || (INP && !INP->FlagInit)) fx.mivraPanes = mivra;
    } else if (changed == QLatin1String("Input_Mivra")) {
        if (!INP || !VIS) return;
        VIS->setAttr("plane", (*INP)["row"].toInt() * planesPerImage + 1);
        const bool noFiles = !inpMivraOld || !inpMivraOld->find("filenames") || (*inpMivraOld)["filenames"].size() == 0;
        VIS->setAttr("FlagResetLevels", noFiles || !((*inpMivraOld)["path"] == (*INP)["path"]));
        VIS->setAttr("FlagResetZoom", noFiles || differsOn(*inpMivraOld, *INP, {"x", "y", "w", "h", "W", "H"}));
    } else if (changed == QLatin1String("Process_Mivra")) {
        if (!INP || !PRO) return;
        const bool opt = (*PRO)["CalibProcType"].toInt() > 0;
        INP->setAttr("FlagOptPlane", opt);
        Value& planes = (*INP)["plapar"];
        if (!planes.isList()) return;
        for (Value& plane : planes.list()) {
            if (!plane.isList()) continue;
            if (opt && plane.size() == 1)
                plane = Value::listOf({0.0, 0.0, 0.0, 0.0, 0.0, plane.list().front().toDouble()});
            else if (!opt && plane.size() > 1)
                plane = Value::listOf({plane.list().back()});
        }
    } else if (changed == QLatin1String("Vis_Mivra")) {
        if (!INP || !VIS) return;
        const int plane = (*VIS)["plane"].toInt();
        if (plane - 1 != (*INP)["row"].toInt()) {
            const int row = (plane - 1) / planesPerImage;
            INP->setAttr("row", row);
            INP->setAttr("rows", Value::listOf({row}));
        }
    }
}

} // namespace

TABpar* stepRecord(const StepRecords& records, const QString& TABname) {
    TABpar* r = records.value(TABname, nullptr);
    if (!r) return nullptr;
    const Value* none = r->find("FlagNone");
    return none && none->toBool() ? nullptr : r;
}

std::optional<QString> firstExistingImage(const TABpar& INP) {
    if (INP["nimg"].toInt() <= 0) return std::nullopt;
    const Value& list = INP["imList"];
    const Value& ex = INP["imEx"];
    if (!list.isList() || !ex.isList()) return std::nullopt;
    for (std::size_t c = 0; c < list.size() && c < ex.size(); ++c)
        for (std::size_t f = 0; f < list[c].size() && f < ex[c].size(); ++f)
            for (std::size_t k = 0; k < list[c][f].size() && k < ex[c][f].size(); ++k)
                if (ex[c][f][k].toBool()) return list[c][f][k].toText();
    return std::nullopt;
}

int resultDigits(int nimg) { return int(QString::number(std::max(0, nimg)).size()); }

BridgeEffects bridgeStep(const QString& changed, const StepRecords& r, const ITEpar& item, const TABpar* calOld,
                         const TABpar* inpMivraOld) {
    BridgeEffects fx;
    const std::optional<int> step = item["Step"].toCode();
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
            OUT->setAttr("inputPath", (*INP)["path"]);
            const auto image = firstExistingImage(*INP);
            OUT->setAttr("imageFile", image ? Value(*image) : Value());
        }
        if (VIS) {
            const Value& sel = (*INP)["selection"];
            VIS->setAttr("img", sel[0]);
            VIS->setAttr("cam", sel[1]);
            VIS->setAttr("frame", sel[2]);
            for (const char* f : {"ncam", "path", "nimg", "imList"})
                VIS->setAttr(f, (*INP)[f]);
            if (OUT) copyOn(VIS->rec("Out"), *OUT, geometryFields);
        }
    } else if (changed == QLatin1String("Output") && OUT) {
        if (VIS && differsOn(VIS->rec("Out"), *OUT, geometryFields)) {
            copyOn(VIS->rec("Out"), *OUT, geometryFields);
            fx.resetVisSizes = true;
        }
        const QString root = outputRootOf(*OUT);
        if (step == StepTypes::min) {
            const int ncam = INP ? (*INP)["ncam"].toInt() : 1;
            const Value names = minImageFileNames(root, ncam);
            if (INP) {
                INP->setAttr("FlagMIN", true);
                if (MIN) copyOn(*INP, *MIN, {"FlagTR", "LaserType"});
                INP->setAttr("imListMin", names);
            }
            if (VIS) {
                VIS->setAttr("FlagMIN", run["flagRun"].toInt() > 0);
                if (MIN) copyOn(*VIS, *MIN, {"FlagTR", "LaserType"});
                VIS->setAttr("imListMin", names);
            }
        } else if (VIS) {
            VIS->setAttr("outPathRoot", root);
            VIS->setAttr("name_proc", run["name_proc"]);
            const QString ext = (*OUT)["outType"].toInt() == 1 ? QStringLiteral(".plt") : QStringLiteral(".mat");
            VIS->setAttr("fres", Value::listOf({root + QStringLiteral("_"), resultDigits((*VIS)["nimg"].toInt()), ext}));
        }
    } else if (changed == QLatin1String("Process_Min") && MIN) {
        for (TABpar* t : {INP, VIS})
            if (t) copyOn(*t, *MIN, {"FlagTR", "LaserType"});
    } else if (changed == QLatin1String("Process_Disp") && DISP && VIS) {
        if (differsOn(VIS->rec("Pro"), *DISP, {"Vect"})) copyOn(VIS->rec("Pro"), *DISP, {"Vect"});
        VIS->setAttr("Nit", (*VIS)["flagRun"].toInt() == RunState::running ? run["numFinalized"] : (*DISP)["Nit"]);
    } else if (changed == QLatin1String("Process") && PRO && VIS) {
        if (differsOn(VIS->rec("Pro"), *PRO, {"Vect", "FlagBordo"})) copyOn(VIS->rec("Pro"), *PRO, {"Vect", "FlagBordo"});
    } else if (changed == QLatin1String("Vis") && VIS && INP) {
        INP->setAttr("selection", Value::listOf({(*VIS)["img"], (*VIS)["cam"], (*VIS)["frame"]}));
        fx.inputSelection = true;
    }
    return fx;
}

QString logBridgeText(const StepRecords& r, const QStringList& order, const ITEpar& item) {
    const dataTreePar& run = item.procdata();
    if (run["flagRun"].toInt() != 0) return run["Log"].toText();
    QStringList warnings, issues;
    for (const QString& name : order) {
        if (name == QLatin1String("TabArea") || name == QLatin1String("Log")) continue;
        const TABpar* t = stepRecord(r, name);
        if (!t) continue;
        const int done = (*t)["OptionDone"].toInt();
        const QString entry = QStringLiteral("--- %1 ---\n").arg(name) + (*t)["warningMessage"].toText();
        if (done == 0) issues << entry;
        else if (done != 1) warnings << entry;
    }
    QString text = Fluxa_Header() + run["itemname"].toText();
    if (!warnings.isEmpty())
        text += QStringLiteral("\n\n") + dataTreePar::headerSection(QStringLiteral("WARNINGS"), warnings.join("\n\n"), QStringLiteral("!"));
    if (!issues.isEmpty())
        text += QStringLiteral("\n\n") +
                dataTreePar::headerSection(QStringLiteral("CRITICAL ISSUES"), issues.join("\n\n"), QStringLiteral("X"));
    return text;
}

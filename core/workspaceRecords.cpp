#include "core/workspaceRecords.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"

#include <stdexcept>

namespace {
QString savedMark(const TABpar& r) {
    return r["FlagSaved"].toBool() ? QString()
                                   : QStringLiteral("<span style='color: #7A8B8B;'><sup>&#9679;</sup></span>");
}

QString datesAndAuthor(const TABpar& r, bool withSaved) {
    QString t = QStringLiteral("\n\nCreated : ") + r["createdDate"].toText() + QStringLiteral("\nModified: ") +
                r["modifiedDate"].toText();
    if (withSaved && !r["savedDate"].toText().isEmpty()) t += QStringLiteral("\nSaved   : ") + r["savedDate"].toText();
    return t + QStringLiteral("\n\nUser: ") + r["username"].toText() + QStringLiteral("\nFluxa version: ") +
           r["version"].toText();
}

// Identity, file, dates and saved state of a workspace or project record;
// returns the creation date.
QString addFileIdentity(TABpar& r, const char* idField, const char* kind) {
    const Identifier id = identifierName(QLatin1String(kind));
    const QString now = currentTimeString();
    r.setAttr(QLatin1String(idField), id.id);
    r.setAttr("username", id.user);
    r.setAttr("version", id.version);
    r.setAttr("outName", "");
    r.setAttr("createdDate", now);
    r.setAttr("modifiedDate", now);
    r.setAttr("savedDate", "");
    r.setAttr("FlagSaved", false);
    r.setAttr("FlagQueue", true);
    r.setAttr("FlagRunnable", true);
    return now;
}

// Name, file state, dates and author of a workspace or project record.
QString fileInfoMessage(const TABpar& r) {
    QString t = r["name"].toText();
    if (r["FlagSaved"].toBool()) t += QStringLiteral("\nFile location: ") + r["outName"].toText();
    else if (!r["savedDate"].toText().isEmpty()) t += QStringLiteral(" (unsaved)");
    else t += QStringLiteral(" (never saved)");
    return t + datesAndAuthor(r, true);
}
} // namespace

// ---------------------------------------------------------------- GFLpar

GFLpar::GFLpar() : TABpar(DeferSetup{}) {
    const QString now = addFileIdentity(*this, "name_work", "wksp");
    addField("name", "Workspace");
    addField("date", QStringLiteral("Created: ") + now);
    addField("icon", "workspace.png");
    addField("infoFields", Value(attrNames()));
    const QStringList before = attrNames();
    addField("Geometry", Value());
    addField("WindowState", Value());
    addField("SplitterSizes", ValueMap());
    addField("ScrollAreaValues", ValueMap());
    addField("FloatGeometry", Value(Value::List{}));
    addField("FloatVisible", Value(Value::List{}));
    addField("paletteType", 2);
    addField("fontPixelSize", ::fontPixelSize);
    addField("FlagOutDated", 0);
    addField("currentVersion", currentVersion());
    addField("latestVersion", "");
    addField("printTypes", printTypes());
    addField("NumCores", 0);
    addField("stateFields", Value(QStringList{"infoFields"} + attrNames().mid(before.size())));
    setup("Workspace", "gFluxa");
}

QString GFLpar::saveBullet() const { return savedMark(*this); }
QString GFLpar::InfoMessage() const { return fileInfoMessage(*this); }

// ---------------------------------------------------------------- TREpar

TREpar::TREpar() : TABpar(DeferSetup{}) {
    const QString now = addFileIdentity(*this, "name_proj", "proj");
    addField("project", Value());
    addField("tree", 0);
    addField("process", Value());
    addField("step", Value());
    addField("basename", "Project");
    addField("name", "Project 1");
    addField("date", QStringLiteral("Created: ") + now);
    addField("icon", "project.png");
    setup((*this)["name"].toText(), "Fluxa_Explorer");
}

QString TREpar::saveBullet() const { return savedMark(*this); }
QString TREpar::InfoMessage() const { return fileInfoMessage(*this); }

// ---------------------------------------------------------------- ITEpar

ITEpar::ITEpar(ProcStep ps) : TABpar(DeferSetup{}) {
    const Identifier id = identifierName(QStringLiteral("proc"));
    const QString now = currentTimeString();
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("name_proc", id.id);
    addField("username", id.user);
    addField("version", id.version);
    addField("createdDate", now);
    addField("modifiedDate", now);
    addField("savedDate", "");
    addField("FlagSaved", false);
    addField("FlagQueue", true);
    addField("dependencies", Value(Value::List{}));
    addField("name", "");
    addField("icon", "");
    addField("date", QStringLiteral("Created: ") + now);
    addField("children", ValueMap());
    addField("parents", Value(Value::List{}));
    addField("mandatory", Value(Value::List{}));
    addField("tabs", Value(Value::List{}));
    addField("active", false);
    addField("label", "uninitialized");
    addField("progress", 0);
    addField("ncam", 0);
    const QStringList dataFields = attrNames();
    addField("data_fields", Value(dataFields));

    const TypeCode step = ps.Step.toCode();
    const TypeCode process = ps.Process.toCode();
    const Value* row = nullptr;
    if (!step) row = process ? processData().find(*process) : nullptr;
    else row = stepData().find(*step);
    if (row)
        for (const auto& [key, value] : row->map())
            if (key.isText() && dataFields.contains(key.text())) setAttr(key.text(), value);

    addField("basename", (*this)["name"]);
    addField("procdata", Value(std::make_unique<dataTreePar>(ProcStep{ps.Process, ps.Step})));
    setup((*this)["name"].toText(), "Fluxa_Explorer");
    (*this)["OptionDone"] = 0;
    (*this)["warningMessage"] = "Process step not yet initialized!";
    syncInd();
}

dataTreePar& ITEpar::procdata() {
    Value& v = (*this)["procdata"];
    if (v.isRecord())
        if (auto* d = dynamic_cast<dataTreePar*>(&v.record())) return *d;
    throw std::runtime_error("The item's run record is not a run record");
}

const dataTreePar& ITEpar::procdata() const { return const_cast<ITEpar*>(this)->procdata(); }

void ITEpar::setInd(const Value& ind) {
    (*this)["ind"] = ind;
    syncInd();
}

void ITEpar::syncInd() {
    Value* data = find(QStringLiteral("procdata"));
    const Value* ind = find(QStringLiteral("ind"));
    if (data && ind && data->isRecord()) data->record()["ind"] = *ind;
}

QString ITEpar::InfoMessage() const {
    return (*this)["name"].toText() + datesAndAuthor(*this, false);
}

// ---------------------------------------------------------------- SPLpar

SPLpar::SPLpar(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("sizes", sizes_default);
    addField("FlagVisible", FlagVisible_default);
    addField("horizontalBarValues", horizontalBarValues_default);
    addField("verticalBarValues", verticalBarValues_default);
    addField("FlagCollapsibleBoxes", FlagCollapsibleBoxes_default);
    setup("SPLpar", "TabAreaWidget");
}

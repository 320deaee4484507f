/*
 * Builds the records for the workspace, a project, an explorer row and the tab-area layout: each
 * constructor defers the base setup, adds its fields with their defaults and then calls setup.
 * Workspace and project share their file identity and saved state, which markUnsaved clears and
 * the info messages read. An explorer row takes values from the process or step table and holds a
 * separate run record in procdata. The row's address is kept in both, so code that replaces the
 * address or the run record must call syncInd afterwards.
 */
#include "core/workspaceRecords.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"

#include <stdexcept>
#include <utility>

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
    // The time is read once, so that createdDate, modifiedDate and the caller's date text agree.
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
    // markUnsaved clears FlagSaved but leaves savedDate, which is how a record changed since its
    // last save is told from one never saved.
    if (r["FlagSaved"].toBool()) t += QStringLiteral("\nFile location: ") + r["outName"].toText();
    else if (!r["savedDate"].toText().isEmpty()) t += QStringLiteral(" (unsaved)");
    else t += QStringLiteral(" (never saved)");
    return t + datesAndAuthor(r, true);
}
} // namespace

// ---------------------------------------------------------------- GFLpar

GFLpar::GFLpar() : TABpar(DeferSetup{}) {
    const QString now = addFileIdentity(*this, "name_work", "wksp");
    addField(F::name, "Workspace");
    addField(F::date, QStringLiteral("Created: ") + now);
    addField(F::icon, "workspace.png");
    // Lists the names held so far, up to icon; its own name is missing because attrNames runs
    // before the field is added. A field added above this line therefore joins infoFields.
    addField(F::infoFields, Value(attrNames()));
    // Marks where the state fields begin. It is taken after infoFields, so the mid call below
    // yields Geometry to NumCores, and infoFields has to be put in front by hand.
    const QStringList before = attrNames();
    addField(F::Geometry, Value());
    addField(F::WindowState, Value());
    addField(F::SplitterSizes, ValueMap());
    addField(F::ScrollAreaValues, ValueMap());
    addField(F::FloatGeometry, Value(Value::List{}));
    addField(F::FloatVisible, Value(Value::List{}));
    addField(F::paletteType, 2);
    addField(F::fontPixelSize, ::fontPixelSize);
    addField(F::FlagOutDated, 0);
    addField(F::currentVersion, currentVersion());
    addField(F::latestVersion, "");
    addField(F::printTypes, printTypes());
    addField(F::NumCores, 0);
    addField(F::stateFields, Value(QStringList{"infoFields"} + attrNames().mid(before.size())));
    setup("Workspace", "gFluxa");
}

QString GFLpar::saveBullet() const { return savedMark(*this); }
QString GFLpar::InfoMessage() const { return fileInfoMessage(*this); }

// ---------------------------------------------------------------- TREpar

TREpar::TREpar() : TABpar(DeferSetup{}) {
    const QString now = addFileIdentity(*this, "name_proj", "proj");
    addField(F::project, Value());
    addField(F::tree, 0);
    addField(F::process, Value());
    addField(F::step, Value());
    addField(F::basename, "Project");
    addField(F::name, "Project 1");
    addField(F::date, QStringLiteral("Created: ") + now);
    addField(F::icon, "project.png");
    setup((*this)["name"].toText(), "Fluxa_Explorer");
}

QString TREpar::saveBullet() const { return savedMark(*this); }
QString TREpar::InfoMessage() const { return fileInfoMessage(*this); }

// ---------------------------------------------------------------- ITEpar

ITEpar::ITEpar(ProcStep ps) : TABpar(DeferSetup{}) {
    const Identifier id = identifierName(QStringLiteral("proc"));
    const QString now = currentTimeString();
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::name_proc, id.id);
    addField(F::username, id.user);
    addField(F::version, id.version);
    addField(F::createdDate, now);
    addField(F::modifiedDate, now);
    addField(F::savedDate, "");
    addField(F::FlagSaved, false);
    addField(F::FlagQueue, true);
    addField(F::dependencies, Value(Value::List{}));
    addField(F::name, "");
    addField(F::icon, "");
    addField(F::date, QStringLiteral("Created: ") + now);
    addField(F::children, ValueMap());
    addField(F::parents, Value(Value::List{}));
    addField(F::mandatory, Value(Value::List{}));
    addField(F::tabs, Value(Value::List{}));
    addField(F::active, false);
    addField(F::label, "uninitialized");
    addField(F::progress, 0);
    addField(F::ncam, 0);
    // Only names present at this point may be set from the tables, so a table row cannot replace
    // data_fields, basename or procdata.
    const QStringList dataFields = attrNames();
    addField(F::data_fields, Value(dataFields));

    const TypeCode step = ps.Step.toCode();
    const TypeCode process = ps.Process.toCode();
    const Value* row = nullptr;
    // Without a step code the row is that of the process itself; with neither code, row stays null
    // and defaults such as the label "uninitialized" remain.
    if (!step) row = process ? processData().find(*process) : nullptr;
    else row = stepData().find(*step);
    if (row)
        for (const auto& [key, value] : row->map())
            if (key.isText() && dataFields.contains(key.text())) setAttr(key.text(), value);

    // Must follow the table loop, which may have replaced the empty name.
    addField(F::basename, (*this)["name"]);
    addField(F::procdata, Value(std::make_unique<dataTreePar>(ProcStep{ps.Process, ps.Step})));
    setup((*this)["name"].toText(), "Fluxa_Explorer");
    (*this)["OptionDone"] = 0;
    (*this)["warningMessage"] = "Process step not yet initialized!";
    syncInd();
}

// Throws when the field holds anything but a dataTreePar, so callers can use the reference without
// a check.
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

// Does nothing when ind or procdata is missing or procdata is no record, so it can run on a partly
// filled item. It copies one way, from the item to the run record, and overwrites an address set
// only there.
void ITEpar::syncInd() {
    Value* data = find(QStringLiteral("procdata"));
    const Value* ind = find(QStringLiteral("ind"));
    if (data && ind && data->isRecord()) data->record()["ind"] = *ind;
}

// Replaces the run record, so a reference from an earlier procdata() call must be fetched anew.
// Address, run state and link are written after the replacement, as they would otherwise go to the
// former record.
void ITEpar::resetRun() {
    set(F::procdata, Value(std::make_unique<dataTreePar>(ProcStep{get(F::Process), get(F::Step)})));
    syncInd();
    set(F::progress, 0);
    set(F::flagRun, RunState::notRun);
    procdata().set(dataTreePar::F::flagRun, RunState::notRun);
    // An empty link, or one that is no list, is not passed on, and the fresh record keeps its own
    // default.
    const Value& link = get(F::link);
    if (link.isList() && link.size() > 0) procdata().set(dataTreePar::F::link, link);
}

QString ITEpar::InfoMessage() const {
    return (*this)["name"].toText() + datesAndAuthor(*this, false);
}

// ---------------------------------------------------------------- SPLpar

SPLpar::SPLpar(ProcStep ps) : TABpar(DeferSetup{}) {
    // Takes the shared defaults as they stand at construction, so records made at different times
    // can start with different layouts.
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::sizes, sizes_default);
    addField(F::FlagVisible, FlagVisible_default);
    addField(F::horizontalBarValues, horizontalBarValues_default);
    addField(F::verticalBarValues, verticalBarValues_default);
    addField(F::FlagCollapsibleBoxes, FlagCollapsibleBoxes_default);
    setup("SPLpar", "TabAreaWidget");
}

// The TREpar handles serve a workspace as well because they carry only field names, so renaming
// one of these fields in either class would break this.
void markUnsaved(TABpar& record, const QString& now) {
    record.set(TREpar::F::modifiedDate, now);
    record.set(TREpar::F::date, QStringLiteral("Modified: ") + now);
    record.set(TREpar::F::FlagSaved, false);
}

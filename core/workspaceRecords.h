#pragma once
// Records around the steps: the workspace (GFLpar), a project and the
// explorer's selection (TREpar), a row of a process tree with its run record
// (ITEpar) and the tab-area layout (SPLpar).

#include "core/TabTools.h"
#include "core/dataTreePar.h"

#include <functional>

class GFLpar : public TABpar {
    FLUXA_RECORD(GFLpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<QString> name_work{"name_work"};
        static constexpr RecordField<QString> username{"username"};
        static constexpr RecordField<QString> version{"version"};
        static constexpr RecordField<QString> outName{"outName"};
        static constexpr RecordField<QString> createdDate{"createdDate"};
        static constexpr RecordField<QString> modifiedDate{"modifiedDate"};
        static constexpr RecordField<QString> savedDate{"savedDate"};
        static constexpr RecordField<bool> FlagSaved{"FlagSaved"};
        static constexpr RecordField<bool> FlagQueue{"FlagQueue"};
        static constexpr RecordField<bool> FlagRunnable{"FlagRunnable"};
        static constexpr RecordField<QString> date{"date"};
        static constexpr RecordField<QString> icon{"icon"};
        static constexpr RecordField<Value::List> infoFields{"infoFields"};
        static constexpr RecordField<Value> Geometry{"Geometry"};
        static constexpr RecordField<Value> WindowState{"WindowState"};
        static constexpr RecordField<ValueMap> SplitterSizes{"SplitterSizes"};
        static constexpr RecordField<ValueMap> ScrollAreaValues{"ScrollAreaValues"};
        static constexpr RecordField<Value::List> FloatGeometry{"FloatGeometry"};
        static constexpr RecordField<Value::List> FloatVisible{"FloatVisible"};
        static constexpr RecordField<int> paletteType{"paletteType"};
        static constexpr RecordField<int> fontPixelSize{"fontPixelSize"};
        static constexpr RecordField<int> FlagOutDated{"FlagOutDated"};
        static constexpr RecordField<QString> currentVersion{"currentVersion"};
        static constexpr RecordField<QString> latestVersion{"latestVersion"};
        static constexpr RecordField<ValueMap> printTypes{"printTypes"};
        static constexpr RecordField<int> NumCores{"NumCores"};
        static constexpr RecordField<Value::List> stateFields{"stateFields"};
    };
    GFLpar();
    // "" when saved, else a small grey dot (rich text) shown after the name.
    QString saveBullet() const;
    QString InfoMessage() const;
};

class TREpar : public TABpar {
    FLUXA_RECORD(TREpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<QString> name_proj{"name_proj"};
        static constexpr RecordField<QString> username{"username"};
        static constexpr RecordField<QString> version{"version"};
        static constexpr RecordField<QString> outName{"outName"};
        static constexpr RecordField<QString> createdDate{"createdDate"};
        static constexpr RecordField<QString> modifiedDate{"modifiedDate"};
        static constexpr RecordField<QString> savedDate{"savedDate"};
        static constexpr RecordField<bool> FlagSaved{"FlagSaved"};
        static constexpr RecordField<bool> FlagQueue{"FlagQueue"};
        static constexpr RecordField<bool> FlagRunnable{"FlagRunnable"};
        static constexpr RecordField<Value> project{"project"};
        static constexpr RecordField<int> tree{"tree"};
        static constexpr RecordField<Value> process{"process"};
        static constexpr RecordField<Value> step{"step"};
        static constexpr RecordField<QString> basename{"basename"};
        static constexpr RecordField<QString> date{"date"};
        static constexpr RecordField<QString> icon{"icon"};
    };
    TREpar();
    QString saveBullet() const;
    QString InfoMessage() const;
};

// The item and its run record hold equal but separate address lists: every
// operation that changes the item's `ind` (setInd, the copy operations,
// duplicate, the record-file reader) assigns it to the run record too.
// Code that edits `ind` directly calls syncInd() afterwards.
class ITEpar : public TABpar {
    FLUXA_RECORD(ITEpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<QString> name_proc{"name_proc"};
        static constexpr RecordField<QString> username{"username"};
        static constexpr RecordField<QString> version{"version"};
        static constexpr RecordField<QString> createdDate{"createdDate"};
        static constexpr RecordField<QString> modifiedDate{"modifiedDate"};
        static constexpr RecordField<QString> savedDate{"savedDate"};
        static constexpr RecordField<bool> FlagSaved{"FlagSaved"};
        static constexpr RecordField<bool> FlagQueue{"FlagQueue"};
        static constexpr RecordField<Value::List> dependencies{"dependencies"};
        static constexpr RecordField<QString> icon{"icon"};
        static constexpr RecordField<QString> date{"date"};
        static constexpr RecordField<ValueMap> children{"children"};
        static constexpr RecordField<Value::List> parents{"parents"};
        static constexpr RecordField<Value::List> mandatory{"mandatory"};
        static constexpr RecordField<Value::List> tabs{"tabs"};
        static constexpr RecordField<bool> active{"active"};
        static constexpr RecordField<QString> label{"label"};
        static constexpr RecordField<int> progress{"progress"};
        static constexpr RecordField<int> ncam{"ncam"};
        static constexpr RecordField<Value::List> data_fields{"data_fields"};
        static constexpr RecordField<QString> basename{"basename"};
        static constexpr RecordField<TABpar> procdata{"procdata"};
    };
    explicit ITEpar(ProcStep ps = {});
    QString InfoMessage() const;

    dataTreePar& procdata();
    const dataTreePar& procdata() const;
    void setInd(const Value& ind);
    void syncInd();
    void fieldsUpdated() override { syncInd(); }
    // The step set back to not run, as a reset leaves it: a fresh run
    // record (a linked step's names its master), no progress. The records
    // of its tabs and the sums files of the former run are the caller's.
    void resetRun();
};

// A workspace or project record changed at `now`: "Modified: …" and its
// Save offers to keep the change (both kinds name these fields alike).
void markUnsaved(TABpar& record, const QString& now);

class SPLpar : public TABpar {
    FLUXA_RECORD(SPLpar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<Value::List> sizes{"sizes"};
        static constexpr RecordField<Value::List> FlagVisible{"FlagVisible"};
        static constexpr RecordField<ValueMap> horizontalBarValues{"horizontalBarValues"};
        static constexpr RecordField<ValueMap> verticalBarValues{"verticalBarValues"};
        static constexpr RecordField<ValueMap> FlagCollapsibleBoxes{"FlagCollapsibleBoxes"};
    };
    // Class-level defaults, kept by the tab area: the layout of the tabs
    // built so far. A record never builds tabs to complete them.
    static inline Value sizes_default{Value::List{}};
    static inline Value FlagVisible_default{Value::List{}};
    static inline Value horizontalBarValues_default{ValueMap{}};
    static inline Value verticalBarValues_default{ValueMap{}};
    static inline Value FlagCollapsibleBoxes_default{ValueMap{}};
    explicit SPLpar(ProcStep ps = {});
};

// What the project explorer offers to core.
class ExplorerItems {
public:
    virtual ~ExplorerItems() = default;
    // The item record at a five-part address (step -1: the process item);
    // null when the store has none there.
    virtual const ITEpar* ITEfromInd(const Value& ind) const = 0;
};

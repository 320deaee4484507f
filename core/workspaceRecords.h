#pragma once
// Records around the steps: the workspace (GFLpar), a project and the
// explorer's selection (TREpar), a row of a process tree with its run record
// (ITEpar) and the tab-area layout (SPLpar).

#include "core/TabTools.h"
#include "core/dataTreePar.h"

class GFLpar : public TABpar {
    FLUXA_RECORD(GFLpar)
public:
    GFLpar();
    // "" when saved, else a small grey dot (rich text) shown after the name.
    QString saveBullet() const;
    QString InfoMessage() const;
};

class TREpar : public TABpar {
    FLUXA_RECORD(TREpar)
public:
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
    explicit ITEpar(ProcStep ps = {});
    QString InfoMessage() const;

    dataTreePar& procdata();
    const dataTreePar& procdata() const;
    void setInd(const Value& ind);
    void syncInd();
    void fieldsUpdated() override { syncInd(); }
};

class SPLpar : public TABpar {
    FLUXA_RECORD(SPLpar)
public:
    // Class-level defaults, filled once by the tab area at start-up.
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

#pragma once
// Run record of one step: what a run needs from the step's tab records
// (folders, flattened image lists, copies of the Output and Process
// records), the state of the run (per-item status words and texts,
// counters, time statistics, accumulators) and its log. It also names the
// step's files.

#include "core/Accumulators.h"
#include "core/TabTools.h"
#include "core/runStats.h"

#include <QString>

#include <functional>
#include <optional>

class dataTreePar : public TABpar {
    FLUXA_RECORD(dataTreePar)
public:
    // Field handles, in the order the fields are added.
    struct F : TABpar::F {
        static constexpr RecordField<Value> Process{"Process"};
        static constexpr RecordField<Value> Step{"Step"};
        static constexpr RecordField<TABpar> namesPIV{"namesPIV"};
        static constexpr RecordField<QString> itemname{"itemname"};
        static constexpr RecordField<QString> filename_proc{"filename_proc"};
        static constexpr RecordField<QString> name_proc{"name_proc"};
        static constexpr RecordField<QString> Log{"Log"};
        static constexpr RecordField<Value::List> procLog{"procLog"};
        static constexpr RecordField<bool> FlagErr{"FlagErr"};
        static constexpr RecordField<Value::List> warnings{"warnings"};
        static constexpr RecordField<QString> inpPath{"inpPath"};
        static constexpr RecordField<QString> outPath{"outPath"};
        static constexpr RecordField<QString> outPathRoot{"outPathRoot"};
        static constexpr RecordField<int> ndig{"ndig"};
        static constexpr RecordField<QString> outExt{"outExt"};
        static constexpr RecordField<Value> compMin{"compMin"};
        static constexpr RecordField<Value> mediaPIV{"mediaPIV"};
        static constexpr RecordField<bool> FlagTR{"FlagTR"};
        static constexpr RecordField<int> LaserType{"LaserType"};
        static constexpr RecordField<double> SogliaNoise_Min{"SogliaNoise_Min"};
        static constexpr RecordField<double> SogliaStd_Min{"SogliaStd_Min"};
        static constexpr RecordField<bool> FlagMIN{"FlagMIN"};
        static constexpr RecordField<Value::List> Imin{"Imin"};
        static constexpr RecordField<int> dispFrames{"dispFrames"};
        static constexpr RecordField<int> numUsedProcs{"numUsedProcs"};
        static constexpr RecordField<int> numPivOmpCores{"numPivOmpCores"};
        static constexpr RecordField<ValueMap> OUT_dict{"OUT_dict"};
        static constexpr RecordField<ValueMap> PRO_dict{"PRO_dict"};
        static constexpr RecordField<ValueMap> PRO_Disp_dict{"PRO_Disp_dict"};
        static constexpr RecordField<int> Nit{"Nit"};
        static constexpr RecordField<int> nimg{"nimg"};
        static constexpr RecordField<int> ncam{"ncam"};
        static constexpr RecordField<int> nframe{"nframe"};
        static constexpr RecordField<int> nsteps{"nsteps"};
        static constexpr RecordField<Value::List> list_Image_Files{"list_Image_Files"};
        static constexpr RecordField<Value::List> list_eim{"list_eim"};
        static constexpr RecordField<Value::List> list_pim{"list_pim"};
        static constexpr RecordField<Value::List> list_print{"list_print"};
        static constexpr RecordField<Value::List> calList{"calList"};
        static constexpr RecordField<Value::List> calEx{"calEx"};
        static constexpr RecordField<double> res{"res"};
        static constexpr RecordField<Value::List> laserConst{"laserConst"};
        static constexpr RecordField<int> numCallBackTotOk{"numCallBackTotOk"};
        static constexpr RecordField<int> numFinalized{"numFinalized"};
        static constexpr RecordField<int> numProcOrErrTot{"numProcOrErrTot"};
        static constexpr RecordField<bool> FlagFinished{"FlagFinished"};
        static constexpr RecordField<bool> flagParForCompleted{"flagParForCompleted"};
        static constexpr RecordField<double> initProcTime{"initProcTime"};
        static constexpr RecordField<double> eta{"eta"};
        static constexpr RecordField<double> procTime{"procTime"};
        static constexpr RecordField<int> timePerImage{"timePerImage"};
        static constexpr RecordField<double> storeTime{"storeTime"};
        // The pair files on disk hold the step's result units; false in a
        // record of an earlier version, whose pair files hold pixels.
        static constexpr RecordField<bool> pairsInResultUnits{"pairsInResultUnits"};
    };
    explicit dataTreePar(ProcStep ps = {});

    // Fills the record from the step's tab records; a null record is absent.
    // Without an Input record nothing changes; an absent Output record
    // stands for a default one; absent Process records leave their fields
    // as they are. Callers that mean "defaults" pass default-built records.
    // Throws std::invalid_argument when the Input record's lists are
    // shorter than its counts say, or the result type is unknown.
    void setProc(const TABpar* INP, const TABpar* OUT = nullptr, const TABpar* PRO = nullptr,
                 const TABpar* PRO_Min = nullptr, const TABpar* PRO_Disp = nullptr);

    // New run identity and log-header file name.
    void assignDataName();

    // Result-file name of item i (text, or a whole number zero-padded to
    // ndig digits); with string "dispMap" the disparity-map image. Empty
    // when the record has no digit count or i is neither.
    QString resF(const Value& i, const QString& string = {}) const;
    // Whether the step writes its result files (a pair's, an iteration's
    // with its disparity map, the mean): "Save results" of its Output
    // record. A minimum step's images are the input of the process's next
    // step: it writes them whatever the switch says.
    bool savesResults() const;

    QString procOutName() const; // process file
    QString stepOutName() const; // step file root

    // Marks the step stored now: storeTime becomes the wall-clock time in
    // seconds since the epoch (0 before the first store). It goes with the
    // step's sums into their file, so that of two runs writing at one output
    // root, the one stored last keeps its sums there.
    void markStored();

    // Time statistics, in seconds of clockNow().
    static double clockNow(); // monotonic: elapsed times never jump with the wall clock
    void resetTimeStat();
    void onStartTimeStat();
    void onPauseTimeStat();
    QString calcTimeStat(double actualTime, int numDone);

    // Writes the PIV process configuration file (outPathRoot + ".cfg" when
    // filename is empty) with the installed writer. Never throws: failures
    // are printed and, with FlagWarningDialog, shown through the installed
    // warning hook.
    void writeCfgProcPiv(const QString& filename = {}, bool FlagWarningDialog = false) const;
    // Writer of the configuration file (record, file name, stereo flag);
    // the engine set-up installs it. It throws on failure.
    using CfgWriter = std::function<void(const dataTreePar&, const QString&, bool)>;
    static void setCfgWriter(CfgWriter writer);
    // Message box without parent; the GUI installs it.
    using WarningHook = std::function<void(const QString&)>;
    static void setWarningHook(WarningHook hook);

    // --- step log
    QString createLogHeader() const;
    static QString headerSection(const QString& nameSection, const QString& Log, const QString& c = QStringLiteral("-"),
                                 int n = 36);
    void setCompleteLog();
    // What a run keeps of an item's log text: the text when its share of a
    // log is within recordSchema::kMaxItemLogBytes, else, within that share,
    // its first and its last lines (of a line too long its start and its
    // end), with notes of what is left out, so that the log of the largest
    // run stays within what a record file holds and an entry keeps what
    // went wrong and its final result.
    static QString keptItemText(const QString& text);
    void createLogProc();
    static QString nullLogProc();
    // The header's line of a step that writes no result file.
    static QString resultsNotSavedLine();
    void resetLog();

    // --- typed access
    TypeCode Process() const { return (*this)["Process"].toCode(); }
    TypeCode Step() const { return (*this)["Step"].toCode(); }
    // Throw std::runtime_error when the field holds something else (a
    // hand-edited file may put anything there).
    MediaPIV& mediaPIV();
    const MediaPIV& mediaPIV() const;
    CompMin& compMin();
    const CompMin& compMin() const;
};

// The output root of an Output record: its folder, subfolder and root in
// normal form; every file of the step starts with it.
QString outputRootOf(const TABpar& OUT);

// File names of any record with the fields Process (or Step) and outPathRoot:
// the output root followed by the extension of the type.
QString procOutName(const TABpar& r);
QString stepOutName(const TABpar& r);

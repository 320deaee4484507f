/*
 * Builds and maintains the record of one processing step as named fields, from which the step's
 * file names, time estimates and configuration file are then derived. The constructor gives the
 * fields their starting values; setProc then copies the tab records in, flattens the image lists
 * and sizes the per-item lists. Output naming rests on outPathRoot and ndig, so resF gives nothing
 * useful before setProc has run. Time statistics add up stretches of running, each opened by
 * onStartTimeStat and closed by onPauseTimeStat. The configuration writer and the warning hook are
 * shared by all records and are installed from outside.
 */
#include "core/dataTreePar.h"

#include "core/Fluxa_pypacks.h"
#include "core/NamesPIV.h"
#include "core/OUTpar.h"
#include "core/VISpar.h"
#include "core/procTools.h"
#include "core/stepFiles.h"
#include "core/testSeams.h"

#include <QDateTime>
#include <QDir>

#include <chrono>
#include <stdexcept>

namespace {
// A function-local static is built on first use, so a writer can be installed even from another
// file's static initialisation. It starts empty, which writeCfgProcPiv tests for.
dataTreePar::CfgWriter& cfgWriter() {
    static dataTreePar::CfgWriter w;
    return w;
}
dataTreePar::WarningHook& warningHook() {
    static dataTreePar::WarningHook h;
    return h;
}

// n must not be negative; setProc clamps its count before calling.
Value texts(int n) { return Value(QStringList(n, QString())); }
Value emptyList() { return Value(Value::List{}); }

// Entry [c][f][k] of an Input record's nested pair list.
const Value& pairEntry(const Value& lists, std::size_t c, std::size_t f, std::size_t k, const char* what) {
    // Each level is checked to be a list and long enough before the next is indexed, so a ragged
    // or hand-edited list ends in the exception below and not in a read past the end.
    if (lists.isList() && c < lists.size() && lists[c].isList() && f < lists[c].size() && lists[c][f].isList() &&
        k < lists[c][f].size())
        return lists[c][f][k];
    // Positions are shown counted from one and frames as letters: c = 0, f = 1, k = 4 reads
    // "camera 1, frame b, pair 5".
    throw std::invalid_argument(QStringLiteral("The Input record's %1 has no entry for camera %2, frame %3, pair %4")
                                    .arg(QLatin1String(what))
                                    .arg(c + 1)
                                    .arg(QLatin1String(f == 0 ? "a" : "b"))
                                    .arg(k + 1)
                                    .toStdString());
}

// Every field of a fresh duplicate of `r`, name by name, into `dict`.
void fillDict(Value& dict, const TABpar& r) {
    // The duplicate is held in a local for the whole loop because find returns pointers into it.
    const auto copy = r.duplicate();
    for (const QString& f : copy->fieldNames())
        if (const Value* v = copy->find(f)) dict.map().insert(f, *v);
}

// Empty when the record lacks the type field or outPathRoot, so records of other kinds can be
// asked without an exception.
QString extOf(const TABpar& r, const char* typeField, QString (*ext)(TypeCode)) {
    const Value* code = r.find(QLatin1String(typeField));
    const Value* root = r.find(QStringLiteral("outPathRoot"));
    if (!code || !root) return {};
    return root->toText() + ext(code->toCode());
}

// The pointer form of dynamic_cast gives null for an accumulator of another kind, so both a plain
// value and a wrong accumulator reach the same exception. The returned reference points into v and
// lasts only as long as v keeps that accumulator.
template <class A> A& accumulatorOf(Value& v, const char* field) {
    if (v.isAccumulator())
        if (auto* a = dynamic_cast<A*>(&v.accumulator())) return *a;
    throw std::runtime_error(QStringLiteral("The run record's %1 is not an accumulator of its kind")
                                 .arg(QLatin1String(field))
                                 .toStdString());
}
} // namespace

dataTreePar::dataTreePar(ProcStep ps) : TABpar(DeferSetup{}) {
    const TypeCode step = ps.Step.toCode();
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::namesPIV, Value(std::make_unique<NamesPIV>(ProcStep{ps.Process, ps.Step})));
    addField(F::itemname, "");
    addField(F::filename_proc, "");
    addField(F::name_proc, "");
    addField(F::Log, "");
    addField(F::procLog, texts(3));
    addField(F::FlagErr, false);
    addField(F::warnings, texts(2));
    addField(F::inpPath, "");
    addField(F::outPath, "");
    addField(F::outPathRoot, "");
    // Negative means "no digit count yet"; resF returns an empty name until setProc replaces it.
    addField(F::ndig, -1);
    addField(F::outExt, "");
    addField(F::compMin, Value(std::make_unique<CompMin>(1, 2)));
    addField(F::mediaPIV, Value(std::make_unique<MediaPIV>(step)));
    addField(F::FlagTR, false);
    addField(F::LaserType, 0);
    addField(F::SogliaNoise_Min, 0.0);
    addField(F::SogliaStd_Min, 100.0);
    addField(F::FlagMIN, false);
    addField(F::Imin, emptyList());
    addField(F::dispFrames, 0);
    addField(F::numUsedProcs, 1);
    addField(F::numPivOmpCores, -1);
    addField(F::OUT_dict, ValueMap());
    addField(F::PRO_dict, ValueMap());
    addField(F::PRO_Disp_dict, ValueMap());
    addField(F::Nit, 0);
    addField(F::nimg, 0);
    addField(F::ncam, 0);
    addField(F::nframe, 2);
    addField(F::nsteps, 0);
    addField(F::list_Image_Files, emptyList());
    addField(F::list_eim, emptyList());
    addField(F::list_pim, emptyList());
    addField(F::list_print, emptyList());
    addField(F::calList, emptyList());
    addField(F::calEx, emptyList());
    addField(F::res, 0);
    addField(F::laserConst, Value::listOf({0.0, 0.0, 0.0}));
    addField(F::numCallBackTotOk, 0);
    addField(F::numFinalized, 0);
    addField(F::numProcOrErrTot, 0);
    addField(F::FlagFinished, false);
    addField(F::flagParForCompleted, false);
    addField(F::initProcTime, clockNow());
    addField(F::eta, 0);
    addField(F::procTime, 0);
    addField(F::timePerImage, 0);
    addField(F::storeTime, 0.0);
    addField(F::pairsInResultUnits, false);
    // Needs Step and outPathRoot to exist already, so it follows the addField calls. The root is
    // still empty here, so filename_proc is only the step's extension until assignDataName is
    // called again after setProc.
    assignDataName();
    setup("dataTreePar", "dataTreePar");
    setCompleteLog();
    (*this)["surname"] = "itemTreePar.gFluxa";
    appendUncopied({"ind"});
}

// ---------------------------------------------------------------- typed access

MediaPIV& dataTreePar::mediaPIV() { return accumulatorOf<MediaPIV>((*this)["mediaPIV"], "mediaPIV"); }
// The const_cast only lets both overloads share one template; the result is const again, so
// callers cannot change the accumulator through a const record.
const MediaPIV& dataTreePar::mediaPIV() const {
    return accumulatorOf<MediaPIV>(const_cast<Value&>((*this)["mediaPIV"]), "mediaPIV");
}
CompMin& dataTreePar::compMin() { return accumulatorOf<CompMin>((*this)["compMin"], "compMin"); }
const CompMin& dataTreePar::compMin() const {
    return accumulatorOf<CompMin>(const_cast<Value&>((*this)["compMin"]), "compMin");
}

// ---------------------------------------------------------------- set-up

void dataTreePar::setProc(const TABpar* INP, const TABpar* OUT, const TABpar* PRO, const TABpar* PRO_Min,
                          const TABpar* PRO_Disp) {
    if (!INP) return;
    // Declared at function scope because OUT may point to it until the last line.
    const OUTpar defaultOut;
    if (!OUT) OUT = &defaultOut;
    const TABpar& in = *INP;
    const TABpar& out = *OUT;
    const TypeCode step = Step();
    const bool isMin = step == StepTypes::min;
    const bool isDisp = step == StepTypes::disp;
    const bool isPiv = step == StepTypes::piv;
    const bool isSpiv = step == StepTypes::spiv;

    // Everything that can fail is read before the record changes.
    const QString outRoot = outputRootOf(out);
    const QString resultExt = (isPiv || isDisp || isSpiv) ? outTypeExt(out["outType"]) : QString();
    const Value& imList = in["imList"];
    const Value& imEx = in["imEx"];
    Value files = emptyList(), exist = emptyList();
    // The disparity step keeps the Input lists in the shape they have; only the other steps need
    // them flattened.
    if (isDisp) {
        files = imList;
        exist = imEx;
    } else {
        // Clamped before the cast, since a count of -1 would become a huge unsigned number and the
        // loops would run on it.
        const auto ncamIn = static_cast<std::size_t>(std::max(0, in["ncam"].toInt()));
        const auto nimgIn = static_cast<std::size_t>(std::max(0, in["nimg"].toInt()));
        files.list().reserve(2 * ncamIn * nimgIn);
        exist.list().reserve(2 * ncamIn * nimgIn);
        // The flat order is camera, then pair, then frame, so an entry lies at 2 * (c * nimg + k)
        // + f counted from zero. With 3 pairs per camera, camera 1, pair 2, frame 1 is entry 2 *
        // (3 + 2) + 1 = 11. Both lists are filled together, so one index serves the file and its
        // existence flag.
        for (std::size_t c = 0; c < ncamIn; ++c)
            for (std::size_t k = 0; k < nimgIn; ++k)
                for (std::size_t f = 0; f < 2; ++f) {
                    files.append(pairEntry(imList, c, f, k, "image list"));
                    exist.append(pairEntry(imEx, c, f, k, "existence list"));
                }
    }

    (*this)["inpPath"] = in["path"];
    (*this)["outPath"] = myStandardRoot(out["path"].toText() + out["subfold"].toText());
    (*this)["outPathRoot"] = outRoot;
    (*this)["list_Image_Files"] = std::move(files);
    (*this)["list_eim"] = std::move(exist);
    // Taken from the length of the image list, not from the Input record's own ncam that bounded
    // the loops above.
    const int ncam = static_cast<int>(imList.size());
    (*this)["ncam"] = ncam;
    (*this)["FlagTR"] = in["FlagTR"];
    (*this)["LaserType"] = in["LaserType"];
    (*this)["FlagMIN"] = in["FlagMIN"];
    (*this)["Imin"] = in["imListMin"].duplicated();

    if (isMin) {
        CompMin& cm = compMin();
        cm.setOutName(sumsFileName(outRoot, step));
        cm.setLaserType((*this)["LaserType"].toInt());
        cm.setup(ncam, (*this)["nframe"].toInt());
        const auto L = static_cast<int>((*this)["list_Image_Files"].size());
        // Undoes the flattening: 24 files from 2 cameras are 24 / 4 = 6 pairs. With FlagTR two
        // pairs count as one item, rounded up, so 5 pairs give 3. The test on ncam avoids a
        // division by zero when the image list is empty.
        const int pairs = ncam > 0 ? L / (2 * ncam) : 0;
        (*this)["nimg"] = (*this)["FlagTR"].toBool() ? (pairs + 1) / 2 : pairs;
    } else if (isPiv || isDisp || isSpiv) {
        if (isPiv || isSpiv) mediaPIV().setOutName(sumsFileName(outRoot, step));
        // The digit count comes from the largest item number, so all names of a run have equal
        // width: 250 items give 3 digits. A minimum step does not come here and keeps its earlier
        // ndig.
        const int nimg = in["nimg"].toInt();
        (*this)["nimg"] = nimg;
        (*this)["ndig"] = static_cast<int>(QString::number(nimg).size());
        (*this)["outExt"] = resultExt;
    }
    if (isDisp || isSpiv) {
        (*this)["calList"] = in["calList"];
        (*this)["calEx"] = in["calEx"];
    }
    if (isDisp && PRO_Disp) {
        (*this)["Nit"] = (*PRO_Disp)["Nit"];
        (*this)["dispFrames"] = (*PRO_Disp)["frames"];
    }
    // A disparity step counts iterations, the others images. This must follow the assignments of
    // Nit and nimg above, and it sizes the status and text lists to one entry per item, discarding
    // those of an earlier run.
    const int nsteps = isDisp ? (*this)["Nit"].toInt() : (*this)["nimg"].toInt();
    (*this)["nsteps"] = nsteps;
    (*this)["list_pim"] = Value(Value::List(static_cast<std::size_t>(std::max(0, nsteps)), Value(0)));
    (*this)["list_print"] = texts(std::max(0, nsteps));
    if (PRO_Min) {
        (*this)["SogliaNoise_Min"] = (*PRO_Min)["SogliaNoise"];
        (*this)["SogliaStd_Min"] = (*PRO_Min)["SogliaStd"];
    }
    // savesResults reads its switch from this copy, not from the Output record.
    fillDict((*this)["OUT_dict"], out);
    if ((isPiv || isSpiv) && PRO) fillDict((*this)["PRO_dict"], *PRO);
    if (isDisp && PRO_Disp) fillDict((*this)["PRO_Disp_dict"], *PRO_Disp);
}

void dataTreePar::assignDataName() {
    (*this)["name_proc"] = identifierName(QStringLiteral("proc")).id;
    const TypeCode step = Step();
    // A record without a step gets only a new run name; itemname and filename_proc stay as they
    // were.
    if (!step) return;
    if (const Value* row = stepData().find(*step)) (*this)["itemname"] = row->map().at("name");
    (*this)["filename_proc"] = stepOutName();
}

// ---------------------------------------------------------------- names

QString outputRootOf(const TABpar& OUT) {
    // The three parts are joined as they stand, with no separator added between them.
    return myStandardRoot(OUT["path"].toText() + OUT["subfold"].toText() + OUT["root"].toText());
}

QString procOutName(const TABpar& r) { return extOf(r, "Process", processExt); }
QString stepOutName(const TABpar& r) { return extOf(r, "Step", stepExt); }
// The leading :: is needed: without it the name would find this member and not the free function.
QString dataTreePar::procOutName() const { return ::procOutName(*this); }
QString dataTreePar::stepOutName() const { return ::stepOutName(*this); }

QString dataTreePar::resF(const Value& i, const QString& string) const {
    const int ndig = (*this)["ndig"].toInt();
    // Tested first, so text items and disparity maps also get no name while the digit count is
    // unset.
    if (ndig < 0) return {};
    const QString root = (*this)["outPathRoot"].toText();
    if (string == QLatin1String("dispMap")) return dispMapFileName(root, i.isText() ? i.toText() : i.str());
    const QString ext = (*this)["outExt"].toText();
    if (i.isText()) return resultFileName(root, i.toText(), ext);
    if (i.isInt()) return resultFileName(root, pairKey(i.toInt64(), ndig), ext);
    return {};
}

bool dataTreePar::savesResults() const {
    if (Step() == StepTypes::min) return true;
    const Value& out = (*this)["OUT_dict"];
    const Value* flag = out.isMap() ? out.map().find(QStringLiteral("FlagSave")) : nullptr;
    // A missing switch counts as on, so a record not yet filled by setProc reports that it saves.
    return !flag || flag->toBool();
}

// ---------------------------------------------------------------- times

double dataTreePar::clockNow() {
    if (testSeams::runClock) return testSeams::runClock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Uses the wall clock, unlike clockNow, because the mark is compared between runs.
void dataTreePar::markStored() { (*this)["storeTime"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

void dataTreePar::resetTimeStat() {
    (*this)["procTime"] = 0.0;
    (*this)["eta"] = 0.0;
    (*this)["timePerImage"] = 0.0;
}

void dataTreePar::onStartTimeStat() { (*this)["initProcTime"] = clockNow(); }

// procTime holds the earlier stretches and actualTime, a clockNow reading, closes the current one.
// With 60 s stored, 40 s running and 20 of 50 items done, an item takes 5 s and 150 s remain.
// procTime is not changed, so calling this repeatedly counts nothing twice. With no item done
// there is no rate, and the estimate is zero.
QString dataTreePar::calcTimeStat(double actualTime, int numDone) {
    const double elapsed = (*this)["procTime"].toDouble() + actualTime - (*this)["initProcTime"].toDouble();
    if (numDone == 0) {
        (*this)["eta"] = 0.0;
        (*this)["timePerImage"] = 0.0;
    } else {
        const double perItem = elapsed / numDone;
        (*this)["timePerImage"] = perItem;
        (*this)["eta"] = perItem * ((*this)["nsteps"].toInt() - numDone);
    }
    return deltaTime2String((*this)["eta"].toDouble());
}

void dataTreePar::onPauseTimeStat() {
    // One reading serves both the estimate and the stored time. The estimate comes first: once
    // procTime includes this stretch, calcTimeStat would count it twice. For the same reason
    // onStartTimeStat must run before the next estimate or pause.
    const double now = clockNow();
    calcTimeStat(now, (*this)["numFinalized"].toInt());
    (*this)["procTime"] = (*this)["procTime"].toDouble() + now - (*this)["initProcTime"].toDouble();
}

// ---------------------------------------------------------------- configuration file

void dataTreePar::setCfgWriter(CfgWriter writer) { cfgWriter() = std::move(writer); }
void dataTreePar::setWarningHook(WarningHook hook) { warningHook() = std::move(hook); }

void dataTreePar::writeCfgProcPiv(const QString& filename, bool FlagWarningDialog) const {
    // Declared outside the try so that the error message can name the file.
    QString name = filename;
    try {
        const bool stereo = Step() == StepTypes::spiv;
        if (name.isEmpty()) {
            const QString root = (*this)["outPathRoot"].toText();
            // Keeps the final slash; a root without any slash gives an empty folder, and the
            // directory check is skipped.
            const QString folder = root.left(root.lastIndexOf(QLatin1Char('/')) + 1);
            // mkdir makes one level only, so the parent must exist. A failure is printed but does
            // not stop the function: the writer is still called and reports its own error.
            if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkdir(folder))
                pri.Error.red(QStringLiteral("It was not possible to make the directory %1:\n%2\n\n%3")
                                  .arg(folder, printException(), QStringLiteral("the folder could not be created")));
            name = cfgFileName(root);
        }
        // Thrown inside the try, so a missing writer is reported like any other failed write.
        if (!cfgWriter()) throw std::runtime_error("no writer of configuration files is installed");
        cfgWriter()(*this, name, stereo);
    } catch (...) {
        const QString message = QStringLiteral("Error while writing PIV configuration file to location \"%1\":\n%2")
                                    .arg(name, exceptionMessage());
        // A hook that throws must neither escape from here nor keep the message below from being
        // printed.
        try {
            if (FlagWarningDialog && warningHook()) warningHook()(message);
        } catch (...) {
        }
        pri.Error.red(message + QLatin1Char('\n') + printException() + QLatin1Char('\n'));
    }
}

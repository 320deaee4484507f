#pragma once
// The PIV step of a long run as the window keeps it once the run has
// ended, for the long-run test, bench_longRun and make_bigWorkspace (which
// finishes steps at other addresses, finishLongRun): N pairs of one small
// synthetic pair (hard links, so the folder is real), the run's bookkeeping
// done pair by pair through the runner's own code with the entry a worker
// sends (the pair's names and the engine's table of K iterations), the step
// stored with its log composed and its log file written, and the step
// selected.

#include "WindowStore.h"

#include "core/ItemAddress.h"
#include "core/dataTreePar.h"
#include "engine/Fluxa_lib.h"
#include "processing/Fluxa_PIV.h"
#include "processing/stepRunner.h"
#include "tests/processing/PipelineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace longRun {

// N pairs in `dir` named as pipeline_test::inputRecord names them: one
// written pair, the others hard links to copies of it (a file takes some
// 65,000 links at most).
inline bool linkImages(const QString& dir, int pairs) {
    if (QFileInfo::exists(QDir(dir).filePath(pipeline_test::frameName(pairs - 1, 1)))) return true;
    constexpr int kLinksPerCopy = 60000;
    pipeline_test::writePairs(dir, 1, 128);
    for (int f = 0; f < 2; ++f) {
        const QString written = QDir(dir).filePath(pipeline_test::frameName(0, f));
        QByteArray source;
        for (int k = 0; k < pairs; ++k) {
            const QString name = QDir(dir).filePath(pipeline_test::frameName(k, f));
            if (k % kLinksPerCopy == 0) {
                if (k > 0 && !QFileInfo::exists(name) && !QFile::copy(written, name)) return false;
                source = QFile::encodeName(name);
                continue;
            }
            if (::link(source.constData(), QFile::encodeName(name).constData()) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// What a worker sends for pair i: the pair's names, then the engine's
// table of its iterations.
inline QString pairText(const dataTreePar& data, int i, int iterations) {
    Fluxa_lib::ProcessingData pd;
    for (int j = 0; j < iterations; ++j) {
        const int window = 64 >> std::min(j, 2);
        pd.It.push_back(j + 1 - std::min(iterations, 3));
        pd.WCella.push_back(window);
        pd.HCella.push_back(window);
        pd.W.push_back(2 * 64 / window);
        pd.H.push_back(2 * 64 / window);
        pd.NVect.push_back(pd.W.back() * pd.H.back() - (i + j) % 3);
        pd.Fc.push_back(0.8123456 + 0.001 * (i % 97));
        pd.FcMedia.push_back(0.7987654 + 0.001 * (i % 89));
        pd.ContErorreDc.push_back(0);
    }
    const Value& files = data["list_Image_Files"];
    return files[std::size_t(2 * i)].toText() + QLatin1Char('-') + files[std::size_t(2 * i + 1)].toText() +
           QLatin1Char('\n') + printPIVLog(pd);
}

// The PIV step at `ind` of a PIV process in window `w`'s store, run over
// the first `pairs` pairs of the folder `images` (linkImages) with its
// results in `results`, as the window keeps it once the run has ended. The
// step's item, or null when its log file could not be written.
inline ITEpar* finishLongRun(gFluxa& w, const Value& ind, const QString& images, const QString& results, int pairs,
                             int iterations = 3) {
    using namespace pipeline_test;
    if (!QDir().mkpath(results)) return nullptr;
    Value& store = w.itemList();
    const auto record = [&](const char* tab) {
        return tabRecordAt(store, storeLevel::firstTab + int(tabWidgetNames().indexOf(QLatin1String(tab))), ind);
    };
    const auto put = [&](const char* tab, const TABpar& rec) {
        Value& slot = (*tabVersions(store, QLatin1String(tab), ind))[0];
        const Value keep = slot.record()["ind"];
        slot = Value(rec.duplicate());
        slot.record()["ind"] = keep;
    };
    OUTpar out = outputRecord(kPiv, results, 128);
    out["FlagSame_as_input"] = false;
    put("Input", inputRecord(kPiv, images, pairs));
    put("Output", out);
    put("Process", PROpar(3, {64, 32}, {32, 16}, kPiv));
    using A = ItemAddress;
    (*itemAt(store, A::of(A::part(ind, A::Project), A::part(ind, A::Tree), A::part(ind, A::Process), 0, 0)))["active"] =
        false;
    ITEpar& item = *itemAt(store, ind);
    item["active"] = true;
    w.bridges().checkProcesses(true, ind);

    // The run, as the window and its runner keep its record.
    dataTreePar& data = item.procdata();
    getInheritance(store, ind);
    prepareRunRecord(data, record("Input"), record("Output"), record("Process"));
    data["ind"] = ind;
    QDir().mkpath(QFileInfo(data["outPathRoot"].toText()).absolutePath());
    data["flagRun"] = RunState::running;
    data.onStartTimeStat();
    const int finalised = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
    for (int i = 0; i < pairs; ++i) {
        data["numProcOrErrTot"] = i + 1;
        keepItemResult(data, i, finalised, pairText(data, i, iterations));
        data["numCallBackTotOk"] = i + 1;
    }
    data.onPauseTimeStat();
    data.markStored();
    data["flagRun"] = RunState::finalized;
    data.setCompleteLog();
    // The step's log file ties the results on disk to this run.
    QFile stepLog(data.stepOutName() + QStringLiteral(".log"));
    if (!stepLog.open(QIODevice::WriteOnly) || stepLog.write(data["Log"].toText().toUtf8()) < 0) return nullptr;
    // The window's side of the stored step.
    markFinished(w, item);
    item["progress"] = pairs;
    (*record("Log"))["text"] = data["Log"];
    return &item;
}

// In window `w` with an empty workspace: one project whose PIV process has
// run over `pairs` pairs (images in folder/img, results in folder/out), its
// PIV step selected. The step's item, or null when the images could not be
// made or the step's log file not written.
inline ITEpar* makeLongRunStep(gFluxa& w, const QString& folder, int pairs, int iterations = 3) {
    const QString images = folder + QStringLiteral("/img");
    if (!linkImages(images, pairs)) return nullptr;
    makeProcesses(w, {ProcessTypes::piv});
    ITEpar* item = finishLongRun(w, ItemAddress::of(0, 0, 0, 1, 0), images, folder + QStringLiteral("/out"), pairs,
                                 iterations);
    if (!item) return nullptr;
    w.explorerPanel()->refreshFromStore();
    // The step selected, as the user left it: set in the selection record,
    // since a click would show its log here.
    TREpar& selection = w.TREpar();
    selection["process"] = 0;
    selection["step"] = 2; // after the process row and the minimum step
    return item;
}

} // namespace longRun

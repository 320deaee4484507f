// Reading record files back: the run record of a long run (its image
// lists, status words and log texts) and a long history of Process records
// (many small records). The reader checks every field against the schema
// on the way. Beside each, the door's check of a list taken: written and
// read again in memory (rereadList), to compare with reading the file, and
// as File > Open makes it, only the records changed read again.
#include "core/PROpar.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

const ProcStep kPiv{Value(ProcessTypes::piv), Value(StepTypes::piv)};

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A run record of `pairs` pairs.
dataTreePar runRecord(int pairs) {
    dataTreePar run(kPiv);
    Value::List images, exists, status, texts;
    for (int k = 0; k < pairs; ++k) {
        for (const char* frame : {"a", "b"}) {
            images.emplace_back(
                QStringLiteral("img%1_%2.tif").arg(k, 6, 10, QLatin1Char('0')).arg(QLatin1String(frame)));
            exists.emplace_back(true);
        }
        status.emplace_back(2048 + 8);
        texts.emplace_back(QStringLiteral("img%1_a.tif-img%1_b.tif").arg(k, 6, 10, QLatin1Char('0')));
    }
    run["ncam"] = 1;
    run["nimg"] = pairs;
    run["nsteps"] = pairs;
    run["list_Image_Files"] = Value(std::move(images));
    run["list_eim"] = Value(std::move(exists));
    run["list_pim"] = Value(std::move(status));
    run["list_print"] = Value(std::move(texts));
    return run;
}

// The list file of a run record of `pairs` pairs, written once per size.
QString runFile(int pairs) {
    static std::map<int, QString> files;
    QString& file = files[pairs];
    if (file.isEmpty()) {
        file = folder().filePath(QStringLiteral("run%1.fluxa_piv").arg(pairs));
        saveList(Value::listOf({Value(runRecord(pairs))}), file);
    }
    return file;
}

// The list file of `versions` versions of a Process record.
QString historyFile(int versions) {
    static std::map<int, QString> files;
    QString& file = files[versions];
    if (file.isEmpty()) {
        Value::List history;
        for (int k = 0; k < versions; ++k) history.emplace_back(PROpar(kPiv));
        file = folder().filePath(QStringLiteral("history%1.fluxa_piv").arg(versions));
        saveList(Value::listOf({Value(std::move(history))}), file);
    }
    return file;
}

void read(benchmark::State& state, const QString& file, std::int64_t items) {
    for (auto _ : state) {
        const LoadedList loaded = loadList(file);
        if (!loaded.list) state.SkipWithError(loaded.error.toStdString().c_str());
        benchmark::DoNotOptimize(loaded.list);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void reread(benchmark::State& state, const QString& file, std::int64_t items) {
    const LoadedList loaded = loadList(file);
    if (!loaded.list) {
        state.SkipWithError(loaded.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const LoadedList again = rereadList(*loaded.list, file);
        if (!again.list) state.SkipWithError(again.error.toStdString().c_str());
        benchmark::DoNotOptimize(again.list);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_ReadRunRecord(benchmark::State& state) { read(state, runFile(int(state.range(0))), state.range(0)); }
void BM_RereadRunRecord(benchmark::State& state) { reread(state, runFile(int(state.range(0))), state.range(0)); }
void BM_ReadProcessHistory(benchmark::State& state) {
    read(state, historyFile(int(state.range(0))), state.range(0));
}
void BM_RereadProcessHistory(benchmark::State& state) {
    reread(state, historyFile(int(state.range(0))), state.range(0));
}

// What a large workspace lends the door's check at Open: `processes`
// processes, each with the run record of a run of `pairs` pairs and a
// history of 50 versions of its Process record.
Value workspaceList(int processes, int pairs) {
    Value::List workspace;
    for (int p = 0; p < processes; ++p) {
        Value::List history;
        for (int k = 0; k < 50; ++k) history.emplace_back(PROpar(kPiv));
        workspace.push_back(Value::listOf({Value(runRecord(pairs)), Value(std::move(history))}));
    }
    return Value(std::move(workspace));
}

void BM_RereadWorkspace(benchmark::State& state) {
    const int processes = int(state.range(0)), pairs = int(state.range(1));
    const Value list = workspaceList(processes, pairs);
    for (auto _ : state) {
        const LoadedList again = rereadList(list, QStringLiteral("reread"));
        if (!again.list) state.SkipWithError(again.error.toStdString().c_str());
        benchmark::DoNotOptimize(again.list);
    }
    state.SetItemsProcessed(state.iterations() * processes);
}

// The same workspace as File > Open checks it: read from its file, one
// record changed by the window, only that one read again
// (rereadRefusal), beside the prints of every record taken as it is read.
void BM_RereadWorkspaceChanged(benchmark::State& state) {
    const int processes = int(state.range(0)), pairs = int(state.range(1));
    const QString file = folder().filePath(QStringLiteral("workspace%1_%2.fluxa_wksp").arg(processes).arg(pairs));
    saveList(workspaceList(processes, pairs), file);
    LoadedList loaded = loadList(file);
    if (!loaded.list) {
        state.SkipWithError(loaded.error.toStdString().c_str());
        return;
    }
    Value& list = *loaded.list;
    Value& name = list[0][1][0].record()["name"];
    const Value asRead = name;
    for (auto _ : state) {
        name = asRead;
        const ReadRecords read(list);
        name = QStringLiteral("renamed");
        const QString refusal = rereadRefusal(list, file, read);
        if (!refusal.isEmpty()) state.SkipWithError(refusal.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * processes);
}

BENCHMARK(BM_ReadRunRecord)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RereadRunRecord)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProcessHistory)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RereadProcessHistory)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RereadWorkspace)
    ->ArgNames({"processes", "pairs"})
    ->ArgsProduct({{50}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RereadWorkspaceChanged)
    ->ArgNames({"processes", "pairs"})
    ->ArgsProduct({{50}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond);

} // namespace

// Process tab: a row edit refreshes the tab, whose table recomputes the
// stability verdict of every row and the MTF data of the finest level
// (target < 20 ms). The model is cached by its inputs, so an edit pays only
// for the rows it changed; the cold figure shows the cost without the cache.
// A window size typed and entered costs about the same whatever the size,
// the largest accepted one included; sizes pasted and an edit cost a few
// times as much at the bound of rows as at an ordinary 3.

#include "core/PROpar.h"
#include "core/Process_limits.h"
#include "core/procTools.h"
#include "core/imageIO.h"
#include "tabs/process/Process_Tab.h"
#include "ui_Process_Tab.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};

void show(Process_Tab& tab, const PROpar& record) {
    tab.pro().copyfrom(&record, QStringList{QStringLiteral("tip"), QStringLiteral("ind")});
    tab.setTABpar(true, false);
}

// A row edit: the velocity window of row 1 alternates, as a user choosing
// between two windows.
void BM_RowEdit(benchmark::State& state) {
    Process_Tab tab(nullptr, true);
    PROpar record(6, {128, 64, 32}, {64, 32, 16}, kPiv);
    show(tab, record);
    int k = 0;
    for (auto _ : state) {
        tab.pro()["vFlagCalcVel"][1] = (++k % 2) ? 2 : 23;
        tab.setTABpar(true, false);
    }
}
BENCHMARK(BM_RowEdit)->Unit(benchmark::kMillisecond);

// The same refresh with windows never seen before: every model computed.
void BM_RowEditCold(benchmark::State& state) {
    Process_Tab tab(nullptr, true);
    PROpar record(6, {128, 64, 32}, {64, 32, 16}, kPiv);
    show(tab, record);
    int k = 0;
    for (auto _ : state) {
        // A new iteration count is a new input of every row's model.
        tab.pro()["NIterazioni"] = 20 + (k++ % 5000);
        tab.setTABpar(true, false);
    }
}
BENCHMARK(BM_RowEditCold)->Unit(benchmark::kMillisecond);

// A size typed into the size field and entered, as a user does: each edit
// a size not typed before (the model computed for every row), counting down
// from the argument; 128 is an ordinary size, 65536 the largest accepted.
void BM_TypedSize(benchmark::State& state) {
    Process_Tab tab(nullptr, true);
    PROpar record(6, {128, 64, 32}, {64, 32, 16}, kPiv);
    show(tab, record);
    QLineEdit* field = tab.ui().line_edit_size;
    int k = 0;
    for (auto _ : state) {
        const int size = int(state.range(0)) - (k++ % 64);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::number(size));
        QTest::keyClick(field, Qt::Key_Return);
        if (tab.pro()["Vect"][0][0].toInt() != size) {
            state.SkipWithError("the typed size was not taken");
            break;
        }
    }
}
BENCHMARK(BM_TypedSize)->Arg(128)->Arg(kMaxImageSide)->Unit(benchmark::kMillisecond);

// A record of `rows` window rows: sizes from 128 down, spacings half of them.
PROpar rowsRecord(int rows) {
    std::vector<int> sizes, spacings;
    for (int k = 0; k < rows; ++k) {
        sizes.push_back(128 - 4 * k);
        spacings.push_back((128 - 4 * k) / 2);
    }
    return PROpar(6, sizes, spacings, kPiv);
}

// Sizes pasted and entered, each paste sizes never pasted before
// (every row's model computed): 3 rows, an ordinary process, against 20, the
// most the tab takes.
void BM_PastedSizes(benchmark::State& state) {
    Process_Tab tab(nullptr, true);
    show(tab, rowsRecord(3));
    QLineEdit* field = tab.ui().line_edit_size;
    const int rows = int(state.range(0));
    int k = 0;
    for (auto _ : state) {
        const int first = 60000 - 21 * (k++ % 2500);
        QStringList sizes;
        for (int j = 0; j < rows; ++j) sizes << QString::number(first - j);
        QGuiApplication::clipboard()->setText(sizes.join(QLatin1Char(' ')));
        field->setFocus();
        field->selectAll();
        field->paste(); // the context menu's Paste: a number field swallows Ctrl+V
        QTest::keyClick(field, Qt::Key_Return);
        if (tab.pro()["Vect"][0].size() != std::size_t(rows) || tab.pro()["Vect"][0][0].toInt() != first) {
            state.SkipWithError("the pasted sizes were not taken");
            break;
        }
    }
}
BENCHMARK(BM_PastedSizes)->Arg(3)->Arg(kMaxWindowRows)->Unit(benchmark::kMillisecond);

// An ordinary edit of a record of 3 rows and of one at the bound of rows:
// a row's velocity window alternates, or the count of final iterations
// changes (a new input of the finest row's figure).
void BM_EditAtRows(benchmark::State& state) {
    Process_Tab tab(nullptr, true);
    show(tab, rowsRecord(int(state.range(0))));
    const bool iterations = state.range(1) != 0;
    int k = 0;
    for (auto _ : state) {
        if (iterations)
            tab.pro()["NIterazioni"] = 20 + (k++ % 50);
        else
            tab.pro()["vFlagCalcVel"][1] = (++k % 2) ? 2 : 23;
        tab.setTABpar(true, false);
    }
}
BENCHMARK(BM_EditAtRows)
    ->ArgsProduct({{3, kMaxWindowRows}, {0, 1}})
    ->ArgNames({"rows", "iterations"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// Process tab: a row edit refreshes the tab, whose table recomputes the
// stability verdict of every row and the MTF data of the finest level
// (target < 20 ms). The model is cached by its inputs, so an edit pays only
// for the rows it changed; the cold figure shows the cost without the cache.
// A window size typed and entered costs about the same whatever the size,
// the largest accepted one included.

#include "core/PROpar.h"
#include "core/procTools.h"
#include "core/imageIO.h"
#include "tabs/process/Process_Tab.h"
#include "ui_Process_Tab.h"

#include <QApplication>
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

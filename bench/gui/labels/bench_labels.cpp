// What showing a text costs the labels of the window's titles: a fitting,
// eliding label (a project or process row, the header's title) and the
// header's editable title, given a name of "a" and 32,766 combining accents
// or one of 32,767 letters, and a text of 1,000,000 letters. Each iteration
// sets the text and lets the label lay it out as the window does. The
// figures that matter are the ratios printed at the end: a label's cost
// must not depend on what it cannot show.

#include "gui/addwidgets_ps.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>

#include <cstdio>
#include <map>
#include <string>

namespace {

const qsizetype kNameUnits = 32767;

QString textOf(int kind) {
    switch (kind) {
    case 0:
        return QString(kNameUnits, QLatin1Char('a'));
    case 1:
        return QLatin1Char('a') + QString(kNameUnits - 1, QChar(0x0301));
    default:
        return QString(1000000, QLatin1Char('a'));
    }
}

const char* kindName(int kind) {
    return kind == 0 ? "letters" : kind == 1 ? "marks" : "long";
}

// A row's title: 22 px high in a 300 px row, fitted from 16 down to 10 px.
void FittedTitle(benchmark::State& state) {
    const int kind = int(state.range(0));
    const QString texts[2] = {textOf(kind), textOf(kind) + QLatin1Char('b')};
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* title = new ResizingLabel(&row);
    QFont font = title->font();
    font.setPixelSize(16);
    title->setFont(font);
    title->setSmallestPixelSize(10);
    layout->addWidget(title);
    row.resize(300, 22);
    row.show();
    int k = 0;
    for (auto _ : state) {
        title->setText(texts[++k % 2]);
        benchmark::DoNotOptimize(title->sizeHint());
    }
    state.SetLabel(kindName(kind));
}
BENCHMARK(FittedTitle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The header's editable title, right-aligned, with the unsaved mark.
void EditableTitle(benchmark::State& state) {
    const int kind = int(state.range(0));
    const QString mark = QStringLiteral("<span style=\"color: red\">*</span>");
    const QString texts[2] = {textOf(kind) + mark, textOf(kind) + QLatin1Char('b') + mark};
    QWidget header;
    auto* layout = new QHBoxLayout(&header);
    auto* title = new EditableLabel(&header);
    title->label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(title);
    header.resize(600, 35);
    header.show();
    int k = 0;
    for (auto _ : state) {
        title->setText(texts[++k % 2]);
        benchmark::DoNotOptimize(title->sizeHint());
    }
    state.SetLabel(kindName(kind));
}
BENCHMARK(EditableTitle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The console's report, then each benchmark's marks and long text against
// its letters.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.run_name.function_name][r.report_label] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [bench, byKind] : times_) {
            const auto letters = byKind.find("letters");
            if (letters == byKind.end() || letters->second <= 0) continue;
            for (const char* kind : {"marks", "long"})
                if (const auto it = byKind.find(kind); it != byKind.end())
                    std::printf("%s: %s / letters = %.2f\n", bench.c_str(), kind, it->second / letters->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

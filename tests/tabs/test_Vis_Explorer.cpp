// The Vis tab asks the explorer whether a step's results on disk are its
// own: the step log must name the step's run.

#include "tabs/vis/Vis_Tab.h"

#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "gui/gFluxaServices.h"
#include "processing/resultWriters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A main window whose explorer lists one PIV process: its row, the minimum
// step and the PIV step, each with its own output root.
class ExplorerWindow : public QWidget, public MainWindowServices, public ExplorerServices {
public:
    explicit ExplorerWindow(const QString& folder) {
        const std::pair<TypeCode, int> rows[] = {{std::nullopt, -1}, {StepTypes::min, 0}, {StepTypes::piv, 1}};
        for (const auto& [step, k] : rows) {
            auto item = std::make_unique<ITEpar>(ProcStep{Value(ProcessTypes::piv), Value(step)});
            item->setInd(Value::listOf({0, 0, 0, k, -1}));
            item->procdata()["outPathRoot"] = folder + QStringLiteral("step%1").arg(k);
            items.push_back(std::move(item));
        }
    }
    ExplorerServices* explorer() override { return this; }
    QList<const TABpar*> ITEsfromInd(const Value&) const override {
        QList<const TABpar*> out;
        for (const auto& i : items) out << i.get();
        return out;
    }
    // The log of step k, naming its run.
    bool writeLog(int k) const {
        const dataTreePar& data = items[std::size_t(k + 1)]->procdata();
        QFile f(data.stepOutName() + ".log");
        return f.open(QIODevice::WriteOnly) && f.write(data["Log"].toText().toUtf8()) > 0;
    }
    std::vector<std::unique_ptr<ITEpar>> items;
};

NdArray filled(NdArray::DType type, double value) {
    NdArray a(type, {6, 8});
    for (std::size_t k = 0; k < a.size(); ++k) a.set(k, value);
    return a;
}

} // namespace

TEST(VisExplorer, PresenceOfResultsComesFromTheStepLogs) {
    QTemporaryDir tmp;
    const QString out = tmp.path() + QLatin1Char('/');
    writePngImage(out + "min_a.png", filled(NdArray::DType::UInt16, 77));
    writeMat(out + "res.mat",
             {filled(NdArray::DType::Float64, 1), filled(NdArray::DType::Float64, 2),
              filled(NdArray::DType::Float64, 0.5), filled(NdArray::DType::Float64, 0.25)},
             {"x", "y", "U", "V"});
    ExplorerWindow window(out);
    Vis_Tab tab(&window);
    tab.setParent(nullptr); // owned here; its main window stays the explorer's
    VISpar rec(ProcStep{.Process = ProcessTypes::piv, .Step = StepTypes::piv});
    rec["ind"] = Value::listOf({0, 0, 0, 1, 0});
    rec["fres"] = Value::listOf({out + "res_", 4, ".mat"});
    rec["imListMin"] = Value::listOf({Value::listOf({out + "min_a.png", out + "min_b.png"})});
    rec["imList"] = Value::listOf({Value::listOf({Value::listOf({"p1a.png"}), Value::listOf({"p1b.png"})})});
    rec["FlagMIN"] = true;
    rec["img"] = 0;
    tab.gen_TABpar(rec["ind"]);
    tab.TABpar().copyfrom(&rec);
    tab.initialize();
    // No logs: the files on disk belong to another run.
    EXPECT_TRUE(tab.result.empty());
    EXPECT_FALSE(isPicture(tab.image));

    ASSERT_TRUE(window.writeLog(1));
    tab.vis()["variable"] = QStringLiteral("magnitude");
    tab.setTABpar(true, false);
    ASSERT_FALSE(tab.result.empty());
    EXPECT_DOUBLE_EQ(tab.result.find("U")->at(0), 0.5);
    EXPECT_FALSE(isPicture(tab.image_Min));

    ASSERT_TRUE(window.writeLog(0));
    tab.vis()["variable"] = QStringLiteral("image intesity");
    tab.setTABpar(true, false);
    ASSERT_TRUE(isPicture(tab.image));
    EXPECT_EQ(tab.image.at(0), 77);
    EXPECT_EQ(tab.vis()["OptionDone"].toInt(), 1);
}

// What a record file may give a field: its declared kind (never the literal
// its default is written with), names measured as a line edit measures
// them, entries of a map by the kind its default's entries share, and an
// Input record's process type.

#include "core/CALpar.h"
#include "core/INPpar.h"
#include "core/RecordSchema.h"
#include "core/Saving_tools.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/recordClasses.h"
#include "core/workspaceRecords.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

struct SchemaCase {
    const char* label;
    std::function<std::unique_ptr<TABpar>()> make;
    const char* field;
    Value value;
    const char* refusal; // empty: taken
};

Value perVariable(Value img) { return Value(ValueMap{{"img", std::move(img)}, {"dispMap", 0.0}}); }

QString repeated(const QString& unit, int n) {
    QString s;
    for (int k = 0; k < n; ++k) s += unit;
    return s;
}

void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.label; }

const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<SchemaCase> schemaCases() {
    auto vis = [] { return std::make_unique<VISpar>(ProcStep{ProcessTypes::piv, StepTypes::piv}); };
    auto visOut = [] { return std::make_unique<VISpar::OUT>(); };
    auto mivra = [] { return std::make_unique<PROpar_Mivra>(); };
    auto run = [] { return std::make_unique<dataTreePar>(); };
    auto project = [] { return std::make_unique<TREpar>(); };
    auto input = [] { return std::make_unique<INPpar>(ProcStep{ProcessTypes::spiv, StepTypes::spiv}); };
    const QString e = QStringLiteral("e"), eAcute = QString(QChar(0xE9)), smile = QString::fromUtf8("\U0001F600");
    return {
        // Reals whose default is written as a whole number hold any finite number.
        {"VisLevelBeyondInt", vis, "max", 3e9, ""},
        {"VisLevelNegativeBeyondInt", vis, "min", -3e9, ""},
        {"DotSpacingAtItsSpinsMaximum", mivra, "DotDx", 1e22, ""},
        {"CylinderRadiusAtItsSpinsMaximum", mivra, "CylRad", 1e22, ""},
        {"VisOutputResolution", visOut, "xres", 1e23, ""},
        {"RunTime", run, "procTime", 1.5e10, ""},
        {"VisLevelNaN", vis, "max", nan, "holds nan where a finite number is expected"},
        {"VisLevelInfinity", vis, "range", std::numeric_limits<double>::infinity(), "finite number"},
        // Whole numbers stay whole numbers of the int range.
        {"ContourLevelsBeyondInt", vis, "nclev", 3e9, "whole number from"},
        // A name is as long as a line edit counts it.
        {"NameOfTwoByteCharacters", project, "name", repeated(eAcute, 20000), ""},
        {"NameAtTheLineEditsLength", project, "name", repeated(e, 32767), ""},
        {"NameBeyondTheLineEditsLength", project, "name", repeated(e, 32768), "at most 32767 characters"},
        {"NameOfPairsAtTheLength", project, "name", repeated(smile, 16383) + e, ""},
        {"NameOfPairsBeyondTheLength", project, "name", repeated(smile, 16384), "at most 32767 characters"},
        // A map's entries keep the kind of its default's entries.
        {"LevelsPerVariable", vis, "vmax", perVariable(1e308), ""},
        {"LevelsPerVariableText", vis, "vmax", perVariable(QStringLiteral("text")), "holds a text under \"img\""},
        {"LevelsPerVariableNaN", vis, "vmin", perVariable(nan), "finite number"},
        {"LevelsPerVariableList", vis, "vrange", perVariable(Value::listOf({1})), "holds a list under \"img\""},
        {"ColourMapsPerVariable", vis, "vcolorMap", Value(ValueMap{{"img", 3}}), "where a text is expected"},
        // An Input record's cameras and lists follow its process type.
        {"InputWithoutProcessType", input, "Process", Value(), "is empty"},
    };
}

class RecordSchemaTable : public ::testing::TestWithParam<SchemaCase> {
protected:
    void SetUp() override { registerRecordClasses(); }
    QTemporaryDir dir;
};

// Through a file the program writes (the reader's own path), and on the
// value itself (the path of values read from side files).
TEST_P(RecordSchemaTable, FileAndValueTakeOrRefuseAlike) {
    const SchemaCase& c = GetParam();
    std::unique_ptr<TABpar> record = c.make();
    const std::unique_ptr<TABpar> defaults = TABpar::create(record->parClass());
    ASSERT_TRUE(defaults) << record->parClass().toStdString();
    record->setAttr(QString::fromLatin1(c.field), c.value);

    const QString file = dir.filePath(QStringLiteral("f.fluxa_piv"));
    saveList(Value::listOf({Value(std::move(record))}), file);
    const LoadedList loaded = loadList(file);
    QString onValue;
    try {
        recordSchema::checkField(*defaults, QString::fromLatin1(c.field), c.value, {});
    } catch (const std::invalid_argument& e) {
        onValue = QString::fromStdString(e.what());
    }
    if (*c.refusal == '\0') {
        EXPECT_TRUE(loaded.list) << loaded.error.toStdString();
        EXPECT_EQ(onValue, QString());
    } else {
        EXPECT_FALSE(loaded.list);
        EXPECT_TRUE(loaded.error.contains(QLatin1String(c.refusal))) << loaded.error.toStdString();
        EXPECT_TRUE(onValue.contains(QLatin1String(c.refusal))) << onValue.toStdString();
        EXPECT_TRUE(onValue.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.field)))) << onValue.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Schema, RecordSchemaTable, ::testing::ValuesIn(schemaCases()),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace

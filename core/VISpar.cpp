#include "core/VISpar.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "core/recordHelpers.h"

bool VISpar::FlagVis = true;
bool VISpar::FlagAutoLevels = true;
bool VISpar::FlagAutoSizes = true;

QString dispMapFileName(const QString& outPathRoot, const QString& i) {
    const qsizetype cut = outPathRoot.lastIndexOf(QLatin1Char('/')) + 1;
    const QString folder = outPathRoot.left(cut);
    QString name = outPathRoot.mid(cut);
    // The extension starts at the last dot that does not begin the name.
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.')) ++start;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > start) name.truncate(dot);
    if (!name.endsWith(QLatin1Char('_'))) name += QLatin1Char('_');
    return myStandardRoot(folder + QStringLiteral("dispMap_rot_") + name + i + QStringLiteral(".png"));
}

VISpar::OUT::OUT() : TABpar(DeferSetup{}) {
    addField("x", 0);
    addField("y", 0);
    addField("vecop", Value(Value::List{}));
    addField("x_min", 0.0);
    addField("x_max", 0.0);
    addField("y_min", 0.0);
    addField("y_max", 0.0);
    addField("xres", 1);
    addField("pixAR", 1);
    addField("zconst", 0.0);
    addField("xterm", 0.0);
    addField("yterm", 0.0);
    setup("VISpar.Out", "Vis");
}

VISpar::PRO::PRO() : TABpar(DeferSetup{}) {
    addField("Vect", Value::listOf({Value::listOf({128, 64, 32}), Value::listOf({32, 16, 8}),
                                    Value::listOf({128, 64, 32}), Value::listOf({32, 16, 8})}));
    addField("FlagBordo", false);
    setup("VISpar.Pro", "Vis");
}

namespace {
// A per-variable map holding the two variables every step can show.
Value perVariable(const Value& img, const Value& dispMap) {
    return Value(ValueMap{{"img", img}, {"dispMap", dispMap}});
}
} // namespace

VISpar::VISpar(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("FlagView", false);
    addField("img", -1);
    addField("nimg", 0);
    addField("frame", 1);
    addField("it", 1);
    addField("cam", 0);
    addField("ncam", 0);
    addField("path", "");
    addField("imList", cameraFrameLists(1));
    addField("image_file", "");
    addField("fres", Value(Value::List{}));
    addField("outPathRoot", "");
    addField("name_proc", "");
    addField("result_file", "");
    addField("FlagResult", false);

    const QStringList before = attrNames();
    addField("type", 0);
    addField("FlagMIN", false);
    addField("FlagTR", false);
    addField("LaserType", 0);
    addField("Nit", 1);
    addField("imListMin", cameraFrameLists(1));
    addField("image_file_Min", "");
    addField("image_file_Disp", "");
    addField("result_file_Mean", "");
    addField("image_file_Current", "");
    addField("result_file_Current", "");
    addField("FlagShowIW", false);
    addField("FlagShowCR", false);
    addField("FlagSubMIN", false);
    addField("variable", "");
    addField("variableKey", "");
    addField("field_rep", 0);
    addField("FlagYInvert", Value::listOf({false, false}));
    addField("FlagResetLevels", true);
    addField("FlagResetSizes", true);
    addField("setPage", 0);
    addField("vcolorMap", perVariable("gray", "gray"));
    addField("colorMap", "gray");
    addField("vvectorColor", perVariable("green", "green"));
    addField("vectorColor", "green");
    addField("vLim", perVariable(1, 1));
    addField("vmin_default", perVariable(0, 0));
    addField("vmax_default", perVariable(1, 0));
    addField("vmean_default", perVariable(0.5, 0.5));
    addField("vrange_default", perVariable(1, 1));
    addField("vmin", perVariable(0, 0));
    addField("vmax", perVariable(1, 1));
    addField("vmean", perVariable(0.5, 0.5));
    addField("vrange", perVariable(1, 1));
    addField("min", 0);
    addField("max", 1);
    addField("mean", 0.5);
    addField("range", 1);
    addField("unit", Value::listOf({false, true}));
    const Value size = Value::listOf({0, 1, 0, 1, 1});
    addField("size_default", Value::listOf({size, size}));
    addField("size", Value::listOf({size, size}));
    addField("xmin", 0);
    addField("xmax", 1);
    addField("ymin", 0);
    addField("ymax", 1);
    addField("nclev", 30);
    addField("vecsize", 1);
    addField("vecwid", 1);
    addField("vecspac", 1);
    addField("streamdens", 1);
    addField("FlagContourf", true);
    addField("graphics_fields", Value(attrNames().mid(before.size())));

    addField("Out", Value(std::make_unique<OUT>()));
    addField("Pro", Value(std::make_unique<PRO>()));
    addField("FlagCAL", isIn(ps.Process.toCode(), ProcessTypes::threeCameras));
    addField("calList", Value(Value::List{}));
    addField("calEx", Value(Value::List{}));
    setup("VISpar", "Vis");
    appendUnchecked({"setPage"});
    appendUncopied({"graphics_fields"});
}

QString VISpar::resF(const Value& i, const QString& string) const {
    const Value& fres = (*this)["fres"];
    if (!fres.isList() || fres.size() < 3) return {};
    if (string == QLatin1String("dispMap"))
        return dispMapFileName((*this)["outPathRoot"].toText(), i.isText() ? i.toText() : i.str());
    if (i.isText()) return fres[0].toText() + i.toText() + fres[2].toText();
    if (i.isInt())
        return fres[0].toText() + QStringLiteral("%1").arg(i.toInt64(), fres[1].toInt(), 10, QLatin1Char('0')) +
               fres[2].toText();
    return {};
}

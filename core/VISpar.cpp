/*
 * Builds the display record of a step, with its nested Out and Pro records, and composes the names
 * of the files it can show. The constructors fill the attribute table field by field, then call
 * setup, and VISpar also uses the order of insertion to collect its graphics fields. Later, resF
 * reads fres and outPathRoot back from that table and returns a result-file name, or hands over to
 * dispMapFileName for a disparity map.
 */
#include "core/VISpar.h"

#include "core/Fluxa_pypacks.h"
#include "core/procTools.h"
#include "core/recordHelpers.h"

bool VISpar::FlagVis = true;
bool VISpar::FlagAutoLevels = true;
bool VISpar::FlagAutoSizes = true;

// For "/data/run.v1.dat" and "it2" the folder is "/data/", the name shrinks to "run.v1", gains
// "_", and myStandardRoot receives "/data/dispMap_rot_run.v1_it2.png". Without a slash lastIndexOf
// gives -1, so cut is 0 and the folder is empty.
QString dispMapFileName(const QString& outPathRoot, const QString& i) {
    const qsizetype cut = outPathRoot.lastIndexOf(QLatin1Char('/')) + 1;
    const QString folder = outPathRoot.left(cut);
    QString name = outPathRoot.mid(cut);
    // The extension starts at the last dot that does not begin the name.
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.')) ++start;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For ".cfg" start is 1 and dot is 0, so the name stays whole; a name without dots gives -1
    // and is also kept.
    if (dot > start) name.truncate(dot);
    if (!name.endsWith(QLatin1Char('_'))) name += QLatin1Char('_');
    return myStandardRoot(folder + QStringLiteral("dispMap_rot_") + name + i + QStringLiteral(".png"));
}

// DeferSetup leaves the base without fields, so these come first in the table and setup runs once
// they exist.
VISpar::OUT::OUT() : TABpar(DeferSetup{}) {
    addField(F::x, 0);
    addField(F::y, 0);
    addField(F::vecop, Value(Value::List{}));
    addField(F::x_min, 0.0);
    addField(F::x_max, 0.0);
    addField(F::y_min, 0.0);
    addField(F::y_max, 0.0);
    addField(F::xres, 1);
    addField(F::pixAR, 1);
    addField(F::zconst, 0.0);
    addField(F::xterm, 0.0);
    addField(F::yterm, 0.0);
    setup("VISpar.Out", "Vis");
}

VISpar::PRO::PRO() : TABpar(DeferSetup{}) {
    addField(F::Vect, Value::listOf({Value::listOf({128, 64, 32}), Value::listOf({32, 16, 8}),
                                    Value::listOf({128, 64, 32}), Value::listOf({32, 16, 8})}));
    addField(F::FlagBordo, false);
    setup("VISpar.Pro", "Vis");
}

namespace {
// A per-variable map holding the two variables every step can show.
Value perVariable(const Value& img, const Value& dispMap) {
    return Value(ValueMap{{"img", img}, {"dispMap", dispMap}});
}
} // namespace

VISpar::VISpar(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::FlagView, false);
    addField(F::img, -1);
    addField(F::nimg, 0);
    addField(F::frame, 1);
    addField(F::it, 1);
    addField(F::cam, 0);
    addField(F::ncam, 0);
    addField(F::path, "");
    addField(F::imList, cameraFrameLists(1));
    addField(F::image_file, "");
    addField(F::fres, Value(Value::List{}));
    addField(F::outPathRoot, "");
    addField(F::name_proc, "");
    addField(F::result_file, "");
    addField(F::FlagResult, false);

    // Marks where the graphics fields begin: a field added between here and graphics_fields joins
    // that list, one added outside does not.
    const QStringList before = attrNames();
    addField(F::type, 0);
    addField(F::FlagMIN, false);
    addField(F::FlagTR, false);
    addField(F::LaserType, 0);
    addField(F::Nit, 1);
    addField(F::imListMin, cameraFrameLists(1));
    addField(F::image_file_Min, "");
    addField(F::image_file_Disp, "");
    addField(F::result_file_Mean, "");
    addField(F::image_file_Current, "");
    addField(F::result_file_Current, "");
    addField(F::FlagShowIW, false);
    addField(F::FlagShowCR, false);
    addField(F::FlagSubMIN, false);
    addField(F::variable, "");
    addField(F::variableKey, "");
    addField(F::field_rep, 0);
    addField(F::FlagYInvert, Value::listOf({false, false}));
    addField(F::FlagResetLevels, true);
    addField(F::FlagResetSizes, true);
    addField(F::setPage, 0);
    addField(F::vcolorMap, perVariable("gray", "gray"));
    addField(F::colorMap, "gray");
    addField(F::vvectorColor, perVariable("green", "green"));
    addField(F::vectorColor, "green");
    addField(F::vLim, perVariable(1, 1));
    addField(F::vmin_default, perVariable(0, 0));
    addField(F::vmax_default, perVariable(1, 0));
    addField(F::vmean_default, perVariable(0.5, 0.5));
    addField(F::vrange_default, perVariable(1, 1));
    addField(F::vmin, perVariable(0, 0));
    addField(F::vmax, perVariable(1, 1));
    addField(F::vmean, perVariable(0.5, 0.5));
    addField(F::vrange, perVariable(1, 1));
    // These match the per-variable entries above: 0.5 is the middle of 0 and 1, and 1 is their
    // difference.
    addField(F::min, 0);
    addField(F::max, 1);
    addField(F::mean, 0.5);
    addField(F::range, 1);
    addField(F::unit, Value::listOf({false, true}));
    const Value size = Value::listOf({0, 1, 0, 1, 1});
    addField(F::size_default, Value::listOf({size, size}));
    addField(F::size, Value::listOf({size, size}));
    addField(F::xmin, 0);
    addField(F::xmax, 1);
    addField(F::ymin, 0);
    addField(F::ymax, 1);
    addField(F::nclev, 30);
    addField(F::vecsize, 1);
    addField(F::vecwid, 1);
    addField(F::vecspac, 1);
    addField(F::streamdens, 1);
    addField(F::FlagContourf, true);
    // The names are taken before addField creates graphics_fields, so the list runs from type to
    // FlagContourf and does not contain itself.
    addField(F::graphics_fields, Value(attrNames().mid(before.size())));

    addField(F::Out, Value(std::make_unique<OUT>()));
    addField(F::Pro, Value(std::make_unique<PRO>()));
    // Worked out from the constructor argument; VISpar does not recompute it when Process is set
    // later.
    addField(F::FlagCAL, isIn(ps.Process.toCode(), ProcessTypes::threeCameras));
    addField(F::calList, Value(Value::List{}));
    addField(F::calEx, Value(Value::List{}));
    setup("VISpar", "Vis");
    appendUnchecked({"setPage"});
    appendUncopied({"graphics_fields"});
}

QString VISpar::resF(const Value& i, const QString& string) const {
    const Value& fres = (*this)["fres"];
    // This check also guards the disparity-map branch, which needs no fres itself.
    if (!fres.isList() || fres.size() < 3) return {};
    if (string == QLatin1String("dispMap"))
        return dispMapFileName((*this)["outPathRoot"].toText(), i.isText() ? i.toText() : i.str());
    // With fres {"out_", 4, ".plt"}, "it4" gives "out_it4.plt" and the number 7 gives
    // "out_0007.plt". The width is a minimum, so longer numbers keep all their digits.
    if (i.isText()) return fres[0].toText() + i.toText() + fres[2].toText();
    if (i.isInt())
        return fres[0].toText() + QStringLiteral("%1").arg(i.toInt64(), fres[1].toInt(), 10, QLatin1Char('0')) +
               fres[2].toText();
    return {};
}

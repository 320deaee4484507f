// Every field handle names a field of a fresh record of its class, of the
// kind the handle declares, and every field a class adds has a handle; for
// each process and step type a record class takes.

#include "core/CALpar.h"
#include "core/INPpar.h"
#include "core/ImageSet.h"
#include "core/LOGpar.h"
#include "core/NamesPIV.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/VISpar.h"
#include "core/dataTreePar.h"
#include "core/workspaceRecords.h"
#include "core/procTools.h"
#include "core/recordClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A RecordField with its value type erased, so that handles of different types fit in one vector.
// What is left is the key to look up and a plain function pointer to the test of the stored kind.
struct Handle {
    QString key;
    bool (*holds)(const Value&);
};

// T is deduced from the handle passed in, so the tables below never state a value type. The kind
// that gets checked is therefore the one the handle was declared with, and changing a declaration
// changes the check with it.
template <class T> Handle h(const RecordField<T>& f) { return {f.key(), &RecordField<T>::holds}; }

// The expected fields of one record class. The test walks a list of these, so a class that has no
// entry in the list is not checked at all.
struct HandleTable {
    // Passed to TABpar::create, so it must be spelled as the class is registered. A name that
    // creates no record ends the whole test at its first assertion.
    const char* parClass;
    // Only what the class adds itself. checkHandles puts the handles from baseHandles in front, so
    // they are not repeated here.
    std::vector<Handle> handles;
    // False where the class also adds fields from a data table (the result
    // quantities of NamesPIV), which have no handles of their own.
    bool everyOwnField = true;
};

// The fields shared by the records through TABpar, kept in one place and joined to each table by
// checkHandles.
std::vector<Handle> baseHandles() {
    using B = TABpar::F;
    // A field added to TABpar needs its handle here. Without it the reverse check fails for each
    // table, NamesPIV included, because the exemption given by everyOwnField does not reach base
    // fields.
    return {h(B::uiFields), h(B::name), h(B::surname), h(B::ind), h(B::tip), h(B::parentTab), h(B::FlagNone),
            h(B::flagRun), h(B::link), h(B::parFields), h(B::uncopied_fields), h(B::unchecked_fields),
            h(B::OptionDone), h(B::warningMessage), h(B::fields)};
}

// Each block opens its own scope so that F can stand for another class every time. To add a field
// to a record class, add its handle to the matching list; if it is forgotten, the test names the
// field. The order inside a list does not matter, since fields are looked up by key.
std::vector<HandleTable> handleTables() {
    std::vector<HandleTable> tables;
    {
        using F = INPpar::F;
        tables.push_back({"INPpar", {h(F::Process), h(F::Step), h(F::FlagCam), h(F::path), h(F::OptionValidPath), h(F::imSet), h(F::frame_1), h(F::frame_2), h(F::inp_ncam), h(F::inp_cam), h(F::ind_in), h(F::npairs), h(F::step), h(F::FlagTR_Import), h(F::nExImTree), h(F::exImTreeExp), h(F::exImList), h(F::exImEx), h(F::FlagImport), h(F::importPar), h(F::ncam), h(F::imList), h(F::imEx), h(F::nimg), h(F::selection), h(F::FlagMIN), h(F::FlagTR), h(F::LaserType), h(F::imListMin), h(F::FlagCAL), h(F::calList), h(F::calEx), h(F::pathCompleter)}});
    }
    {
        using F = ImportPar::F;
        // These nine names also occur in the INPpar list, but here they are taken through
        // ImportPar::F and checked against an ImportPar record. Process and Step are not listed,
        // so a record of this class that had them as own fields would fail the reverse check.
        tables.push_back({"ImportPar", {h(F::frame_1), h(F::frame_2), h(F::inp_ncam), h(F::inp_cam), h(F::ind_in), h(F::npairs), h(F::step), h(F::FlagTR_Import), h(F::FlagImport)}});
    }
    {
        using F = ImageSet::F;
        tables.push_back({"ImageSet", {h(F::path), h(F::count), h(F::pattern), h(F::pa), h(F::fname), h(F::fnumb), h(F::ndig), h(F::nimg), h(F::ind_in), h(F::ind_fin), h(F::ext), h(F::lists), h(F::supported_exts)}});
    }
    {
        using F = OUTpar::F;
        // In h(F::h) the helper function h is called with the handle h of the class; the qualified
        // name keeps the two apart.
        tables.push_back({"OUTpar", {h(F::Process), h(F::Step), h(F::FlagProc), h(F::FlagCalib), h(F::FlagSave), h(F::root), h(F::OptionValidRoot), h(F::outType), h(F::FlagSame_as_input), h(F::path), h(F::inputPath), h(F::OptionValidPath), h(F::FlagSubfold), h(F::subfold), h(F::userSubfold), h(F::OptionValidSubFold), h(F::imageFile), h(F::imageFileMin), h(F::OptionValidMin), h(F::x), h(F::y), h(F::w), h(F::h), h(F::W), h(F::H), h(F::aimop), h(F::bimop), h(F::vecop), h(F::xres), h(F::pixAR), h(F::dt), h(F::unit), h(F::res), h(F::def_reg), h(F::x_min), h(F::x_max), h(F::y_min), h(F::y_max), h(F::FlagWarnCR), h(F::warnCR), h(F::zconst), h(F::xterm), h(F::yterm), h(F::FlagDISP)}});
    }
    {
        using F = LOGpar::F;
        tables.push_back({"LOGpar", {h(F::Process), h(F::Step), h(F::text), h(F::progress), h(F::nimg)}});
    }
    {
        using F = PROpar::F;
        tables.push_back({"PROpar", {h(F::Process), h(F::Step), h(F::FlagCustom), h(F::FlagFinIt_reset), h(F::FlagInterp_reset), h(F::FlagValidation_reset), h(F::FlagWindowing_reset), h(F::mode), h(F::top), h(F::prev_top), h(F::custom_top_name), h(F::Nit), h(F::Vect), h(F::VectFlag), h(F::flag_rect_wind), h(F::FlagBordo), h(F::FlagDirectCorr), h(F::NIterazioni), h(F::IntIniz), h(F::IntIniz_ind_list), h(F::IntFin), h(F::IntFin_ind_list), h(F::FlagInt), h(F::IntCorr), h(F::IntVel), h(F::FlagMedTest), h(F::TypeMed), h(F::KernMed), h(F::SogliaMed), h(F::ErroreMed), h(F::JumpMed), h(F::FlagSNTest), h(F::SogliaSN), h(F::FlagCPTest), h(F::SogliaCP), h(F::FlagNogTest), h(F::SogliaMedia), h(F::SogliaNumVet), h(F::SogliaNoise), h(F::SogliaStd), h(F::FlagCorrezioneVel), h(F::FlagSecMax), h(F::FlagCorrHart), h(F::vFlagCalcVel), h(F::vFlagWindowing), h(F::vSemiDimCalcVel), h(F::vMaxDisp), h(F::vDC), h(F::FlagAdaptative), h(F::NItAdaptative), h(F::MinC), h(F::MaxC), h(F::LarMin), h(F::LarMax), h(F::FlagSommaProd), h(F::row), h(F::col), h(F::FlagCalcVel), h(F::FlagWindowing), h(F::SemiDimCalcVel), h(F::MaxDisp), h(F::FlagDC_it), h(F::base_fields), h(F::IW_fields), h(F::FinalIt_fields), h(F::Int_fields), h(F::Validation_fields), h(F::Wind_fields)}});
    }
    {
        using F = PROpar_Min::F;
        tables.push_back({"PROpar_Min", {h(F::Process), h(F::Step), h(F::FlagTR), h(F::LaserType), h(F::SogliaNoise), h(F::SogliaStd)}});
    }
    {
        using F = PROpar_Disp::F;
        tables.push_back({"PROpar_Disp", {h(F::Process), h(F::Step), h(F::Nit), h(F::frames), h(F::IntIniz), h(F::IntIniz_ind_list), h(F::Vect), h(F::SemiWidth_Epipolar), h(F::Filter_SemiWidth), h(F::Threshold), h(F::Nit_OutDet), h(F::Std_Threshold)}});
    }
    {
        using F = CALpar::F;
        tables.push_back({"CALpar", {h(F::Process), h(F::Step), h(F::FlagMivra), h(F::ncam), h(F::FlagCam), h(F::calList), h(F::calEx), h(F::row)}});
    }
    {
        using F = INPpar_Mivra::F;
        tables.push_back({"INPpar_Mivra", {h(F::Process), h(F::Step), h(F::path), h(F::OptionValidPath), h(F::ext), h(F::FlagCam), h(F::cams), h(F::filenames), h(F::FlagImages), h(F::plapar), h(F::imageFile), h(F::x), h(F::y), h(F::w), h(F::h), h(F::W), h(F::H), h(F::row), h(F::col), h(F::rows), h(F::cols), h(F::imList), h(F::imEx), h(F::FlagOptPlane), h(F::CalibProcType), h(F::FlagSame_as_input), h(F::path_out), h(F::OptionValidPathOut), h(F::root_out), h(F::OptionValidRootOut), h(F::errorMessage), h(F::FlagReadCalib), h(F::pathCompleter)}});
    }
    {
        using F = PROpar_Mivra::F;
        tables.push_back({"PROpar_Mivra", {h(F::Process), h(F::Step), h(F::DotColor), h(F::DotTypeSearch), h(F::DotThresh), h(F::DotDiam), h(F::TargetType), h(F::DotDx), h(F::DotDy), h(F::OriginXShift), h(F::OriginYShift), h(F::OriginZShift), h(F::CalibProcType), h(F::FlagPlane), h(F::FlagPinhole), h(F::CamMod), h(F::XDeg), h(F::YDeg), h(F::ZDeg), h(F::PixAR), h(F::PixPitch), h(F::CorrMod), h(F::CylRad), h(F::CylThick), h(F::CylNRatio), h(F::CorrMod_Cyl), h(F::FlagSaveLOS)}});
    }
    {
        using F = VISpar_Mivra::F;
        tables.push_back({"VISpar_Mivra", {h(F::Process), h(F::Step), h(F::cfgName), h(F::FlagRunning), h(F::nPlane), h(F::plane), h(F::nCam), h(F::cam), h(F::defaultScaleFactor), h(F::scaleFactor), h(F::scrollBarValues), h(F::LLim), h(F::LMin), h(F::LMax), h(F::MaskType), h(F::DotDiam), h(F::FlagShowMask), h(F::FlagPlotMask), h(F::orPosAndShift), h(F::angAndMask), h(F::spotDistAndRemoval), h(F::imList), h(F::imEx), h(F::splitterSizes), h(F::FlagResetLevels), h(F::FlagResetZoom), h(F::errorMessage)}});
    }
    {
        using F = VISpar::F;
        tables.push_back({"VISpar", {h(F::Process), h(F::Step), h(F::FlagView), h(F::img), h(F::nimg), h(F::frame), h(F::it), h(F::cam), h(F::ncam), h(F::path), h(F::imList), h(F::image_file), h(F::fres), h(F::outPathRoot), h(F::name_proc), h(F::result_file), h(F::FlagResult), h(F::type), h(F::FlagMIN), h(F::FlagTR), h(F::LaserType), h(F::Nit), h(F::imListMin), h(F::image_file_Min), h(F::image_file_Disp), h(F::result_file_Mean), h(F::image_file_Current), h(F::result_file_Current), h(F::FlagShowIW), h(F::FlagShowCR), h(F::FlagSubMIN), h(F::variable), h(F::variableKey), h(F::field_rep), h(F::FlagYInvert), h(F::FlagResetLevels), h(F::FlagResetSizes), h(F::setPage), h(F::vcolorMap), h(F::colorMap), h(F::vvectorColor), h(F::vectorColor), h(F::vLim), h(F::vmin_default), h(F::vmax_default), h(F::vmean_default), h(F::vrange_default), h(F::vmin), h(F::vmax), h(F::vmean), h(F::vrange), h(F::min), h(F::max), h(F::mean), h(F::range), h(F::unit), h(F::size_default), h(F::size), h(F::xmin), h(F::xmax), h(F::ymin), h(F::ymax), h(F::nclev), h(F::vecsize), h(F::vecwid), h(F::vecspac), h(F::streamdens), h(F::FlagContourf), h(F::graphics_fields), h(F::Out), h(F::Pro), h(F::FlagCAL), h(F::calList), h(F::calEx)}});
    }
    {
        using F = VISpar::OUT::F;
        // A class nested in VISpar is created under its bare name, without the C++ scope in front.
        // The same goes for PRO below.
        tables.push_back({"OUT", {h(F::x), h(F::y), h(F::vecop), h(F::x_min), h(F::x_max), h(F::y_min), h(F::y_max), h(F::xres), h(F::pixAR), h(F::zconst), h(F::xterm), h(F::yterm)}});
    }
    {
        using F = VISpar::PRO::F;
        // A short list is as strict as a long one: as everyOwnField stays true, a third own field
        // in this record would be reported as having no handle.
        tables.push_back({"PRO", {h(F::Vect), h(F::FlagBordo)}});
    }
    {
        using F = NamesPIV::F;
        // The final false relaxes one direction only. The handles listed here must still exist and
        // hold their kind, but further own fields of the record pass without a handle.
        tables.push_back({"NamesPIV", {h(F::Process), h(F::Step), h(F::allFields), h(F::combo_dict), h(F::combo_dict_keys), h(F::titles_dict), h(F::titles_cb_dict), h(F::instVel), h(F::instVelFields), h(F::avgVel), h(F::avgVelFields)}, false});
    }
    {
        using F = dataTreePar::F;
        tables.push_back({"dataTreePar", {h(F::Process), h(F::Step), h(F::namesPIV), h(F::itemname), h(F::filename_proc), h(F::name_proc), h(F::Log), h(F::procLog), h(F::FlagErr), h(F::warnings), h(F::inpPath), h(F::outPath), h(F::outPathRoot), h(F::ndig), h(F::outExt), h(F::compMin), h(F::mediaPIV), h(F::FlagTR), h(F::LaserType), h(F::SogliaNoise_Min), h(F::SogliaStd_Min), h(F::FlagMIN), h(F::Imin), h(F::dispFrames), h(F::numUsedProcs), h(F::numPivOmpCores), h(F::OUT_dict), h(F::PRO_dict), h(F::PRO_Disp_dict), h(F::Nit), h(F::nimg), h(F::ncam), h(F::nframe), h(F::nsteps), h(F::list_Image_Files), h(F::list_eim), h(F::list_pim), h(F::list_print), h(F::calList), h(F::calEx), h(F::res), h(F::laserConst), h(F::numCallBackTotOk), h(F::numFinalized), h(F::numProcOrErrTot), h(F::FlagFinished), h(F::flagParForCompleted), h(F::initProcTime), h(F::eta), h(F::procTime), h(F::timePerImage), h(F::storeTime), h(F::pairsInResultUnits)}});
    }
    {
        using F = GFLpar::F;
        // Process and Step are missing from this list, yet the test still passes every pair of
        // types to newInstance for this class. The same handles must hold whatever the pair is.
        tables.push_back({"GFLpar", {h(F::name_work), h(F::username), h(F::version), h(F::outName), h(F::createdDate), h(F::modifiedDate), h(F::savedDate), h(F::FlagSaved), h(F::FlagQueue), h(F::FlagRunnable), h(F::date), h(F::icon), h(F::infoFields), h(F::Geometry), h(F::WindowState), h(F::SplitterSizes), h(F::ScrollAreaValues), h(F::FloatGeometry), h(F::FloatVisible), h(F::paletteType), h(F::fontPixelSize), h(F::FlagOutDated), h(F::currentVersion), h(F::latestVersion), h(F::printTypes), h(F::NumCores), h(F::stateFields)}});
    }
    {
        using F = TREpar::F;
        tables.push_back({"TREpar", {h(F::name_proj), h(F::username), h(F::version), h(F::outName), h(F::createdDate), h(F::modifiedDate), h(F::savedDate), h(F::FlagSaved), h(F::FlagQueue), h(F::FlagRunnable), h(F::project), h(F::tree), h(F::process), h(F::step), h(F::basename), h(F::date), h(F::icon)}});
    }
    {
        using F = ITEpar::F;
        tables.push_back({"ITEpar", {h(F::Process), h(F::Step), h(F::name_proc), h(F::username), h(F::version), h(F::createdDate), h(F::modifiedDate), h(F::savedDate), h(F::FlagSaved), h(F::FlagQueue), h(F::dependencies), h(F::icon), h(F::date), h(F::children), h(F::parents), h(F::mandatory), h(F::tabs), h(F::active), h(F::label), h(F::progress), h(F::ncam), h(F::data_fields), h(F::basename), h(F::procdata)}});
    }
    {
        using F = SPLpar::F;
        tables.push_back({"SPLpar", {h(F::Process), h(F::Step), h(F::sizes), h(F::FlagVisible), h(F::horizontalBarValues), h(F::verticalBarValues), h(F::FlagCollapsibleBoxes)}});
    }
    return tables;
}

// The own fields of a record: those before the base part's `uiFields`.
QStringList ownFields(const TABpar& r) {
    // Relies on fieldNames giving the class's own fields ahead of the base ones. For a record with
    // the names path, nimg, uiFields, name, the result is path, nimg.
    QStringList own;
    for (const QString& f : r.fieldNames()) {
        // Without this field in the record the loop would count all names as own. checkHandles
        // does not get that far in such a case, because the handle of uiFields is the first one it
        // looks up and its absence ends the check.
        if (f == QLatin1String("uiFields")) break;
        own << f;
    }
    return own;
}

// Compares in both directions: first from handles to record, for presence and kind, then from
// record to handles, for fields nobody listed. It has to return void because ASSERT_NE leaves the
// function with a plain return; the caller then goes on with its next record.
void checkHandles(const TABpar& r, const HandleTable& t, const QString& variant) {
    // Heads the failure messages. It is the class name alone for the plain record, and the class
    // name followed by the process and step names in brackets for the others.
    const std::string where = (QString::fromUtf8(t.parClass) + variant).toStdString();
    std::vector<Handle> all = baseHandles();
    all.insert(all.end(), t.handles.begin(), t.handles.end());
    // Collects the keys seen in the first loop, for the second loop to search.
    QStringList named;
    for (const Handle& handle : all) {
        named << handle.key;
        const Value* v = r.find(handle.key);
        // Has to be an ASSERT, as the next statement dereferences v. A wrong kind is only an
        // EXPECT, so one run can list several wrong kinds of the same record.
        ASSERT_NE(v, nullptr) << where << ": no field " << handle.key.toStdString();
        EXPECT_TRUE(handle.holds(*v)) << where << ": " << handle.key.toStdString() << " holds "
                                      << Value::typeName(v->type()).toStdString();
    }
    // The reverse direction. A new field that has no handle would go unnoticed by the loop above,
    // which only knows the listed keys.
    for (const QString& f : r.fieldNames()) {
        // For a table with everyOwnField the first operand decides and ownFields is not called.
        // For NamesPIV only the names from uiFields onwards get through to the check.
        if (t.everyOwnField || !ownFields(r).contains(f)) {
            EXPECT_TRUE(named.contains(f)) << where << ": field " << f.toStdString() << " has no handle";
        }
    }
}

} // namespace

// For each class, one plain record and then one for each pairing of the types below are checked
// against the same table. The set of fields and their kinds must therefore not depend on the
// process or step.
TEST(FieldHandles, NameFieldsOfTheirKindInFreshRecords) {
    // Comes first because the records below are created from a class name held in a string.
    registerRecordClasses();
    // Six process types times six step types give 36 records per class, 37 with the plain one.
    // Pairs are not filtered for sense: the process min is also combined with the step cal.
    const std::vector<TypeCode> processes{ProcessTypes::null, ProcessTypes::min, ProcessTypes::piv,
                                          ProcessTypes::spiv, ProcessTypes::tpiv, ProcessTypes::cal};
    const std::vector<TypeCode> steps{StepTypes::null, StepTypes::min,  StepTypes::piv,
                                      StepTypes::spiv, StepTypes::cal, StepTypes::disp};
    for (const HandleTable& t : handleTables()) {
        const std::unique_ptr<TABpar> plain = TABpar::create(QString::fromUtf8(t.parClass));
        // Stops the test, since the plain record is dereferenced right below and also serves to
        // make the others.
        ASSERT_TRUE(plain) << t.parClass;
        checkHandles(*plain, t, {});
        for (TypeCode p : processes)
            for (TypeCode s : steps) {
                // Called through the TABpar pointer, so this loop needs no knowledge of the C++
                // class behind the name.
                const std::unique_ptr<TABpar> r = plain->newInstance(Value(p), Value(s));
                checkHandles(*r, t, QStringLiteral(" (%1, %2)").arg(processTypeName(p), stepTypeName(s)));
            }
    }
}

// Covers the other use of a handle: as the typed argument of get and set. The records are built
// directly from their C++ types, not from a class name.
TEST(FieldHandles, TypedAccessReadsAndWritesTheNamedField) {
    INPpar r;
    // A character literal is accepted for a text field and comes back as a QString below.
    r.set(INPpar::F::path, "/data/run1");
    r.set(INPpar::F::nimg, 12);
    r.set(INPpar::F::FlagTR, true);
    EXPECT_EQ(r.get(INPpar::F::path), QStringLiteral("/data/run1"));
    EXPECT_EQ(r.get(INPpar::F::nimg), 12);
    EXPECT_TRUE(r.get(INPpar::F::FlagTR));
    // Access by handle and access by key reach the same stored value, so code using either sees
    // what the other wrote.
    EXPECT_EQ(r[QStringLiteral("nimg")], Value(12));

    // A whole number written to a real field keeps its stored kind, so
    // record files read back as they were written.
    OUTpar o;
    // The int 2 goes into a field whose handle reads as a real number. The stored Value stays an
    // integer, while get converts on the way out and gives 2.0.
    o.set(OUTpar::F::xres, 2);
    EXPECT_TRUE(o[QStringLiteral("xres")].isInt());
    EXPECT_DOUBLE_EQ(o.get(OUTpar::F::xres), 2.0);

    // Containers and nested records read as the stored value.
    EXPECT_TRUE(r.get(INPpar::F::imList).isList());
    // A fresh INPpar already carries a nested record in imSet, and reading it through the handle
    // gives access to that record's own methods.
    EXPECT_EQ(r.get(INPpar::F::imSet).parClass(), QStringLiteral("ImageSet"));
}

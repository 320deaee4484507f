/*
 * Translates between the records of the data tree and the engine's objects, in both directions.
 * data2PIV does the main mapping; data2StereoPIV builds on its result and adds calibration, region
 * and laser plane, while data2Disp fills its object from the disparity record instead. The
 * configuration text is printed from an object that data2PIV has built, so a setting reaches the
 * file only through that mapping. PIV2Pro goes the other way and undoes the same offsets and
 * packed flags, so a change of coding on one side needs its counterpart on the other.
 */
#include "processing/Fluxa_PIV.h"

#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/readcfg.h"
#include "core/transfTools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

using Fluxa_lib::IntVector;

namespace {

// A value that is no list gives an empty vector, just as an empty list does, so callers that need
// entries must check first. Elements are narrowed to 32 bits and have to fit.
IntVector intVector(const Value& list) {
    IntVector out;
    if (!list.isList()) return out;
    out.reserve(list.size());
    for (const Value& v : list.list())
        out.push_back(static_cast<std::int32_t>(v.toInt64()));
    return out;
}

Value valueList(const IntVector& v) {
    Value::List out;
    out.reserve(v.size());
    for (int x : v)
        out.emplace_back(x);
    return Value(std::move(out));
}

// The result is exactly 0 or 1. data2PIV relies on this when it packs two tests into one number,
// where a 2 from the first would read as the second.
int flag(const TABpar& r, const char* name) {
    return r[QLatin1String(name)].toBool() ? 1 : 0;
}
int whole(const TABpar& r, const char* name) {
    return r[QLatin1String(name)].toInt();
}
double real(const TABpar& r, const char* name) {
    return r[QLatin1String(name)].toDouble();
}

// to_chars ignores the locale, so the decimal sign is a point on every system. Six significant
// digits are kept: 0.25 stays "0.25" and 1234567 becomes "1.23457e+06". Such text is far shorter
// than the buffer, which is why the error code isn't looked at.
std::string general6(double x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

} // namespace

PROpar processRecord(const dataTreePar& data) {
    PROpar pro;
    pro.copyfromdiz(data["PRO_dict"].map());
    return pro;
}

OUTpar outputRecord(const dataTreePar& data) {
    OUTpar out(ProcStep{data["Process"], data["Step"]});
    out.copyfromdiz(data["OUT_dict"].map());
    return out;
}

// `flagSpiv` settles the dynamic type of the result: a Stereo object behind the PIV pointer, or a
// plain PIV. The caller owns it. A record without a usable window table ends in an exception, not
// in a half-filled object.
std::unique_ptr<Fluxa_lib::PIV> data2PIV(const dataTreePar& data, bool flagSpiv) {
    const PROpar pro = processRecord(data);
    const OUTpar out = outputRecord(data);
    std::unique_ptr<Fluxa_lib::PIV> piv =
        flagSpiv ? std::unique_ptr<Fluxa_lib::PIV>(std::make_unique<Fluxa_lib::Stereo>()) : std::make_unique<Fluxa_lib::PIV>();
    // The defaults must come before the assignments, which then override them. Fields that are not
    // set below, such as FlagFilt and PercCap, are still printed by cfgText.
    piv->DefaultValues();
    Fluxa_lib::PIV_Input& inp = piv->Inp;
    inp.FlagNumThreads = data["numPivOmpCores"].toInt();

    const Value& vect = pro["Vect"];
    if (!vect.isList() || vect.size() < 4)
        throw std::invalid_argument("The Process record holds no interrogation-window table (Vect).");
    // The order is window height, grid step along y, window width, grid step along x. cfgText and
    // PIV2Pro index the lists by the same positions.
    piv->SetVect(intVector(vect[0]), intVector(vect[1]), intVector(vect[2]), intVector(vect[3]));

    const bool adaptive = pro["FlagAdaptative"].toBool();
    inp.FlagBordo = whole(pro, "FlagBordo");
    // The engine counts the adaptive iterations within the total, while the record keeps them
    // apart: 4 plain and 2 adaptive ones give 6 here, and flagAdaptive further down receives the
    // 2.
    inp.NIterazioni = whole(pro, "NIterazioni") + (adaptive ? whole(pro, "NItAdaptative") : 0);
    inp.IntIniz = whole(pro, "IntIniz");
    inp.FlagInt = whole(pro, "FlagInt");
    inp.IntFin = whole(pro, "IntFin");
    // The record counts the peak schemes from 0 and the engine from 3, so a stored 0 becomes 3,
    // the Gauss fit in the configuration text. PIV2Pro takes the 3 off again.
    inp.IntCorr = whole(pro, "IntCorr") + 3;
    inp.IntVel = whole(pro, "IntVel");
    // The median test can be switched off.
    inp.FlagValid = flag(pro, "FlagMedTest") ? (whole(pro, "TypeMed") == 0 ? 1 : 2) : 0;
    inp.SemiDimValid = whole(pro, "KernMed");
    inp.SogliaMed = real(pro, "SogliaMed");
    inp.ErroreMed = real(pro, "ErroreMed");
    // Two switches share one number: 1 is the signal-to-noise test, 2 the correlation test and 3
    // both. PIV2Pro separates them by bit.
    inp.FlagAttivaValSN = flag(pro, "FlagSNTest") + 2 * flag(pro, "FlagCPTest");
    inp.SogliaSN = real(pro, "SogliaSN");
    inp.SogliaFcl = real(pro, "SogliaCP");
    inp.FlagValidNog = flag(pro, "FlagNogTest");
    inp.SogliaMedia = real(pro, "SogliaMedia");
    inp.SogliaNumVet = real(pro, "SogliaNumVet");
    inp.SogliaNoise = real(pro, "SogliaNoise");
    inp.SogliaStd = real(pro, "SogliaStd");
    // Hart's correction is fixed at off, whatever an imported file asked for;
    // cfgSettingsNotCarriedOver reports such a file.
    inp.FlagCorrHart = 0;
    inp.FlagSecMax = flag(pro, "FlagSecMax");
    inp.FlagCorrezioneVel = whole(pro, "FlagCorrezioneVel");
    // These are the info values written for good and for corrected vectors, item 15 of the
    // configuration text.
    inp.InfoSi = 1;
    inp.InfoNo = 0;
    // Collects the length of the longest list, first over the window table and then over the
    // windowing lists. With tables of 3 rows and windowing lists of 5, numInitIt becomes 5; the
    // shorter lists are not padded here.
    std::size_t rows = 0;
    for (std::size_t k = 0; k < 4; ++k)
        rows = std::max(rows, vect[k].size());
    inp.FlagWindowing = whole(pro, "FlagWindowing");
    inp.FlagDirectCorr = whole(pro, "FlagDirectCorr");

    // The position in this array is the only label each list has. PIV2Pro names them in this
    // order, and cfgText prints index 0, the maximum displacement, after the other four.
    const std::vector<IntVector> windowing{intVector(pro["vMaxDisp"]), intVector(pro["vFlagCalcVel"]),
                                           intVector(pro["vFlagWindowing"]),
                                           intVector(pro["vSemiDimCalcVel"]), intVector(pro["vDC"])};
    for (const auto& w : windowing)
        rows = std::max(rows, w.size());
    inp.numInitIt = static_cast<int>(rows);
    piv->SetWindowingVect(windowing);

    inp.FlagSommaProd = whole(pro, "FlagSommaProd");
    inp.flagAdaptive = adaptive ? whole(pro, "NItAdaptative") : 0;
    inp.MaxC = real(pro, "MaxC");
    inp.MinC = real(pro, "MinC");
    inp.LarMin = whole(pro, "LarMin");
    inp.LarMax = whole(pro, "LarMax");
    inp.ItAtt = -1000;
    inp.RisX = real(out, "xres");
    // The y resolution follows from x and the pixel aspect ratio: an xres of 10 with a pixAR of
    // 1.5 gives 15.
    inp.RisY = real(out, "xres") * real(out, "pixAR");
    // This field takes ten times the record's dt, while data2StereoPIV copies dt unscaled into
    // SPIVIn: a record value of 5 gives 50 here and 5 there.
    inp.dt = real(out, "dt") * 10;

    // The engine receives the processed region after its quarter turns:
    // rows along y, columns along x.
    const auto [imgRows, imgCols] = processedImageSize(out);
    inp.ImgH = static_cast<int>(imgRows);
    inp.ImgW = static_cast<int>(imgCols);
    return piv;
}

// ---------------------------------------------------------------- stereo and disparity

namespace {

// Both cameras' calibration-constant files into the engine object: same model
// and the same number of constants, or no engine object at all.
void setCalibration(const dataTreePar& data, Fluxa_lib::StereoBase& st) {
    const Value& files = data["calList"];
    if (!files.isList() || files.size() < 2)
        throw std::invalid_argument("The stereo set-up needs the calibration-constant files of two cameras (calList).");
    // The list position is the camera number, so the constants reach setCalConst in the order of
    // calList.
    const CalConstants c0 = readCalFile(files[0].toText());
    const CalConstants c1 = readCalFile(files[1].toText());
    st.dataProc.FlagCal = c0.model;
    st.dataProc.NumCostCalib = c0.n;
    // The lengths of the constant lists are compared besides the model and the declared count. The
    // fields above are already set when this throws, but the caller's unique_ptr then destroys the
    // object, so it never gets out.
    if (c1.model != c0.model || c1.n != c0.n || c0.constants.size() != c1.constants.size())
        throw std::invalid_argument("error the two calibration file are not compatible");
    st.setCalConst(c1.model, c1.n, {c0.constants, c1.constants});
}

void setRegion(const OUTpar& out, Fluxa_lib::datiproc& dp) {
    dp.xinfZC = real(out, "x_min");
    dp.yinfZC = real(out, "y_min");
    dp.xsupZC = real(out, "x_max");
    dp.ysupZC = real(out, "y_max");
}

// Reads the stored OUT_dict map directly, not the OUTpar record built from it, and narrows the
// value to the float that the laser plane takes.
float planeConst(const dataTreePar& data, const char* name) {
    return static_cast<float>(data["OUT_dict"].map().at(QString::fromLatin1(name)).toDouble());
}

} // namespace

std::unique_ptr<Fluxa_lib::Stereo> data2StereoPIV(const dataTreePar& data) {
    std::unique_ptr<Fluxa_lib::PIV> base = data2PIV(data, true);
    // The downcast is valid only because data2PIV was called with true and so made a Stereo.
    // Ownership passes from `base` to `st` within this one statement, so the object always has an
    // owner if a later step throws.
    std::unique_ptr<Fluxa_lib::Stereo> st(static_cast<Fluxa_lib::Stereo*>(base.release()));
    const OUTpar out = outputRecord(data);
    Fluxa_lib::SPIVinput& in = st->SPIVIn;
    in.nomecal = in.percorsocal = in.ImgRoot = in.InDir = in.InExt = in.OutRoot = in.OutDir = in.OutExt =
        in.nomecfgPiv = {};
    in.FlagParallel = in.salvarad = in.FirstImg = in.LastImg = in.Digit = in.OutFlag = in.StatFlag = in.FlagRotImg = 0;
    in.WrtFlag = 1;
    in.Sfas = 3;
    in.FlagRis = out["unit"].toBool() ? 1 : 0;
    in.dt = real(out, "dt");
    // rows are y, columns are x
    in.RigaPart = whole(out, "y");
    in.ColPart = whole(out, "x");
    Fluxa_lib::datiproc& dp = st->dataProc;
    // The final interpolation scheme is taken from the part that data2PIV filled, so this has to
    // follow that call.
    dp.FlagInt = st->Inp.IntFin;
    dp.FlagCoordRad = 0;
    dp.FlagZonaCom = 0;
    // Capital H and W are different keys from the h and w that data2Disp reads, and Inp.ImgH and
    // ImgW come from processedImageSize instead. The three are not interchangeable.
    dp.ImgH = whole(out, "H");
    dp.ImgW = whole(out, "W");
    setRegion(out, dp);
    st->Inp.FlagLog = 9;
    setCalibration(data, *st);
    // The constant term comes first, then the x and y terms of the plane.
    st->vect.PianoLaser = {planeConst(data, "zconst"), planeConst(data, "xterm"), planeConst(data, "yterm")};
    return st;
}

std::unique_ptr<Fluxa_lib::StereoDisp> data2Disp(const dataTreePar& data) {
    // This object is not built through data2PIV, so a disparity run needs no interrogation-window
    // table in the process record; its settings come from PRO_Disp_dict.
    auto d = std::make_unique<Fluxa_lib::StereoDisp>();
    const OUTpar out = outputRecord(data);
    PROpar_Disp disp;
    disp.copyfromdiz(data["PRO_Disp_dict"].map());
    Fluxa_lib::SPIVinput& in = d->SPIVIn;
    in.nomecal = in.percorsocal = in.ImgRoot = in.InExt = in.InDir = {};
    in.FirstImg = in.LastImg = in.Digit = 0;
    in.RigaPart = whole(out, "y");
    in.ColPart = whole(out, "x");
    d->dataProc.ImgH = whole(out, "h");
    d->dataProc.ImgW = whole(out, "w");
    in.Sfas = 1;
    in.FlagImgTau = data["dispFrames"].toInt();
    in.OutRoot = out["root"].toText().toStdString();
    // Path and subfolder are joined with nothing between them, so any separator has to be part of
    // the stored texts.
    in.OutDir = (out["path"].toText() + out["subfold"].toText()).toStdString();
    d->dataProc.FlagInt = whole(disp, "IntIniz");
    d->dataProc.FlagZonaCom = 0;
    in.Niter = whole(disp, "Nit");
    const Value& vect = disp["Vect"];
    if (!vect.isList() || vect.size() < 4)
        throw std::invalid_argument("The disparity record holds no window sizes and spacings (Vect).");
    Fluxa_lib::DispAvgCorr& a = d->dispAvCo;
    // Vect has the same order as in the process record but holds single numbers, not lists: 64,
    // 16, 32, 8 means windows 64 high and 32 wide, spaced 16 along y and 8 along x.
    a.HCella = vect[0].toInt();
    a.WCella = vect[2].toInt();
    a.HGrid = vect[1].toInt();
    a.WGrid = vect[3].toInt();
    a.N_NormEpi = whole(disp, "SemiWidth_Epipolar");
    a.RaggioFiltro = whole(disp, "Filter_SemiWidth");
    a.SogliaCor = real(disp, "Threshold");
    a.nIterMaxValid = whole(disp, "Nit_OutDet");
    a.numStd = real(disp, "Std_Threshold");
    setRegion(out, d->dataProc);
    // A negative core count is raised to 0 here, whereas data2PIV passes the number on as it
    // stands.
    d->dataProc.FlagNumThreads = std::max(0, data["numPivOmpCores"].toInt());
    setCalibration(data, *d);
    // The laser plane is fixed at zero height without tilt; the stored plane constants are used
    // only for stereo.
    d->vect.PianoLaser = {0.f, 0.f, 0.f};
    return d;
}

// Starts from a fresh PROpar, so entries that are not assigned below keep that record's initial
// values. The caller owns the result, and the engine object is only read.
std::unique_ptr<PROpar> PIV2Pro(const Fluxa_lib::PIV& piv) {
    auto pro = std::make_unique<PROpar>();
    PROpar& r = *pro;
    const Fluxa_lib::PIV_Input& inp = piv.Inp;
    const std::vector<IntVector> vect = piv.GetVect();
    Value::List rows;
    for (const auto& v : vect)
        rows.push_back(valueList(v));
    r["Vect"] = Value(std::move(rows));
    // Widths or x spacings of their own make the windows rectangular; the
    // four lists come from the engine, so all four are valid.
    r["flag_rect_wind"] = vect.size() == 4 && (vect[0] != vect[2] || vect[1] != vect[3]);
    r["VectFlag"] = Value::listOf({true, true, true, true});
    r["SogliaNoise"] = inp.SogliaNoise;
    r["SogliaStd"] = inp.SogliaStd;
    r["SogliaMed"] = inp.SogliaMed;
    r["ErroreMed"] = inp.ErroreMed;
    // These two thresholds are constants, not the engine's values. cfgSettingsNotCarriedOver
    // compares against the same 0.25 and 0.1, so the numbers must change together.
    r["SogliaMedia"] = 0.25;
    r["SogliaNumVet"] = 0.1;
    r["FlagCorrHart"] = 0;
    // The Nogueira test excludes the others in the record: once it is on, the median, correlation
    // and signal-to-noise tests are switched off even if the engine's flags are set.
    if (inp.FlagValidNog == 1) {
        r["FlagNogTest"] = 1;
        r["FlagMedTest"] = 0;
        r["FlagCPTest"] = 0;
        r["FlagSNTest"] = 0;
    } else {
        if (inp.FlagValid > 0) {
            r["FlagMedTest"] = 1;
            // The engine uses 0 for no median test and counts the kinds from 1, so 1 becomes type
            // 0 and 2 becomes type 1. data2PIV adds the one back.
            r["TypeMed"] = inp.FlagValid - 1;
            r["KernMed"] = inp.SemiDimValid;
            r["FlagSecMax"] = inp.FlagSecMax;
        } else {
            r["FlagMedTest"] = 0;
        }
        // Each bit is tested by itself, so a 3 turns both tests on and a 2 only the correlation
        // test.
        r["FlagSNTest"] = (inp.FlagAttivaValSN & 1) ? 1 : 0;
        r["FlagCPTest"] = (inp.FlagAttivaValSN & 2) ? 1 : 0;
    }
    r["SogliaSN"] = inp.SogliaSN;
    r["SogliaCP"] = inp.SogliaFcl;
    r["IntIniz"] = inp.IntIniz;
    r["IntFin"] = inp.IntFin;
    r["FlagInt"] = inp.FlagInt;
    r["IntVel"] = inp.IntVel;
    r["FlagCorrezioneVel"] = inp.FlagCorrezioneVel;
    r["IntCorr"] = inp.IntCorr - 3;
    r["FlagWindowing"] = inp.FlagWindowing;
    r["MaxC"] = inp.MaxC;
    r["MinC"] = inp.MinC;
    r["LarMin"] = inp.LarMin;
    r["LarMax"] = inp.LarMax;
    r["FlagCalcVel"] = inp.FlagCalcVel;
    r["FlagSommaProd"] = inp.FlagSommaProd;
    r["FlagDirectCorr"] = inp.FlagDirectCorr;
    r["FlagBordo"] = inp.FlagBordo;
    // A negative SemiDimCalcVel carries the number of adaptive iterations. With -2 and a total of
    // 6, the record gets 2 adaptive and 6 - 2 = 4 plain iterations. Zero or above is an ordinary
    // half-width, and the total is kept whole.
    if (inp.SemiDimCalcVel < 0) {
        r["NItAdaptative"] = -inp.SemiDimCalcVel;
        r["NIterazioni"] = inp.NIterazioni + inp.SemiDimCalcVel;
        r["FlagAdaptative"] = 1;
    } else {
        r["SemiDimCalcVel"] = inp.SemiDimCalcVel;
        r["NIterazioni"] = inp.NIterazioni;
        r["FlagAdaptative"] = 0;
    }

    // The per-iteration windowing rows and the row count come back too, so an
    // imported process is the process that was saved.
    const std::vector<IntVector> windowing = piv.GetWindowingVect();
    // The row count is the length of the window-height list alone, or 0 without a table; the
    // longest list plays no part here as it does for numInitIt.
    r["Nit"] = static_cast<int>(vect.empty() ? 0 : vect[0].size());
    const char* const names[] = {"vMaxDisp", "vFlagCalcVel", "vFlagWindowing", "vSemiDimCalcVel", "vDC"};
    const char* const current[] = {"MaxDisp", "FlagCalcVel", "FlagWindowing", "SemiDimCalcVel", "FlagDC_it"};
    // The record also holds single values for its current row. They are refreshed below from the
    // lists, so this part must stay after the assignments of FlagCalcVel, FlagWindowing and
    // SemiDimCalcVel above, which it may replace.
    const int row = r["row"].toInt();
    for (std::size_t k = 0; k < 5 && k < windowing.size(); ++k) {
        r[QLatin1String(names[k])] = valueList(windowing[k]);
        // A row outside the list leaves the single value as it was. The sign is tested first
        // because a negative row would turn into a huge index in the cast.
        if (row >= 0 && static_cast<std::size_t>(row) < windowing[k].size())
            r[QLatin1String(current[k])] = windowing[k][static_cast<std::size_t>(row)];
    }
    return pro;
}

// Lists in words the settings of an engine object that PIV2Pro leaves out of the record, so that
// an import can name what is lost. An empty result means that none of the checks below found
// anything.
QStringList cfgSettingsNotCarriedOver(const Fluxa_lib::PIV& piv) {
    const Fluxa_lib::PIV_Input& inp = piv.Inp;
    auto num = [](double x) { return QString::fromStdString(general6(x)); };
    QStringList out;
    if (inp.FlagCorrHart != 0)
        out << QStringLiteral("Hart's correction (%1)").arg(inp.FlagCorrHart);
    if (inp.FlagFilt != 0)
        out << QStringLiteral("additional filter (%1; cut-off %2, %3; rate %4, %5)")
                   .arg(inp.FlagFilt)
                   .arg(num(inp.CutOffH), num(inp.CutOffW), num(inp.VelCutH), num(inp.VelCutW));
    if (inp.FlagRemNoise != 0)
        out << QStringLiteral("noise removal (%1; %2)").arg(inp.FlagRemNoise).arg(num(inp.PercFc));
    // Capping is off when the value is negative, so 0 already counts as a setting. cfgText makes
    // the same distinction when it prints the switch.
    if (inp.PercCap >= 0)
        out << QStringLiteral("intensity capping (%1)").arg(num(inp.PercCap));
    // PIV2Pro gives the Nogueira test the record's thresholds whatever the file holds
    if (inp.FlagValidNog == 1 && (inp.SogliaMedia != 0.25 || inp.SogliaNumVet != 0.1))
        out << QStringLiteral("Nogueira test thresholds (%1, %2)").arg(num(inp.SogliaMedia), num(inp.SogliaNumVet));
    return out;
}

// The table has one line for each entry of `It`. The other arrays are read at the same index and
// must be at least as long.
QString printPIVLog(const Fluxa_lib::ProcessingData& PD) {
    QString text =
        QStringLiteral("It    IW      #IW        #Vect/#Tot      %       CC       CC(avg)   DC%\n");
    for (std::size_t j = 0; j < PD.It.size(); ++j) {
        // The grid size is the base of both percentages: 40 x 30 gives 1200 points, of which 1140
        // valid vectors are 95.0 %. An empty grid shows 0 instead of dividing by zero.
        const int tot = PD.W[j] * PD.H[j];
        const double perc = tot ? 100.0 * PD.NVect[j] / tot : 0.0;
        const double dc = tot ? 100.0 * PD.ContErorreDc[j] / tot : 0.0;
        text += QString::asprintf("%3d %3dx%-3d %4dx%-4d %7d/%-7d %5.1f  %8.7f  %8.7f  %4.1f\n", PD.It[j],
                                  PD.WCella[j], PD.HCella[j], PD.W[j], PD.H[j], PD.NVect[j], tot, perc,
                                  PD.Fc[j], PD.FcMedia[j], dc);
    }
    return text;
}

// Puts a space before each number, so an empty list gives an empty text. The format is compared
// with two known strings, not interpreted, and an unknown one throws only when there is a number
// to print.
QString foList(const std::vector<double>& li, const QString& formato) {
    QString out;
    for (double x : li) {
        out += QLatin1Char(' ');
        // The number is rounded and padded on the right to three characters: 64 and 8 give " 64  8
        // ". Longer numbers are not cut.
        if (formato == QLatin1String("<3d"))
            out +=
                QString::number(static_cast<long long>(std::llround(x))).leftJustified(3, QLatin1Char(' '));
        else if (formato == QLatin1String(".6g"))
            out += QString::fromStdString(general6(x));
        else
            throw std::invalid_argument("foList: unknown format " + formato.toStdString());
    }
    return out;
}

namespace {
std::vector<double> reals(const IntVector& v) {
    return {v.begin(), v.end()};
}

// Needs four window lists and five windowing lists, as they are indexed without a check; data2PIV
// hands over that many. The numbers in brackets at the line ends count the parameters, and the
// text around the values belongs to the file's layout.
QString cfgText(const Fluxa_lib::PIV& piv) {
    const Fluxa_lib::PIV_Input& I = piv.Inp;
    const std::vector<IntVector> vect = piv.GetVect();
    const std::vector<IntVector> wind = piv.GetWindowingVect();
    const QString d3 = QStringLiteral("<3d"), g6 = QStringLiteral(".6g");
    // Only the opening bracket is added here; the closing one is the start of each tail, so a tail
    // without it would leave the list open.
    auto list = [](const QString& body, const char* tail) {
        return QLatin1Char('[') + body + QLatin1String(tail);
    };
    auto num = [](int v, const char* tail) { return QString::number(v) + QLatin1String(tail); };
    QStringList lines{
        QStringLiteral("%QZ000N5 Do not modify the previous string - It indicates the file version"),
        QStringLiteral(
            "% PIV process configuration file - A % symbol on the first column indicates a comment"),
        QStringLiteral("% Windows dimensions position and iterations *******************************"),
        list(foList(reals(vect[0]), d3),
             "],      Height of the windows - sequence separated by a space            (1)"),
        list(foList(reals(vect[2]), d3),
             "],      Width of the IW if equal to -1 then square IW are used           (1)"),
        list(foList(reals(vect[1]), d3),
             "],      Grid distance along the height direction (y)                     (2)"),
        list(foList(reals(vect[3]), d3),
             "],      Grid distance along x if equal to -1 then a square grid is used  (2)"),
        num(I.FlagBordo,
            ",                   Pos flag: 0 normal 1 1st vector is placed par#2 from the border  (3)"),
        num(I.NIterazioni,
            ",                   Number of final iterations                                       (4)"),
        QStringLiteral("% Process parameters - Interpolation ***********************************"),
        list(foList({double(I.IntIniz), double(I.FlagInt), double(I.IntFin)}, d3),
             "],      Image Interpolation: [intial; #iter; final]                      (5)"),
        num(I.IntCorr,
            ",                   Correlation peak IS (3=gauss; 4=gauss reviewed; 5=Simplex)       (6)"),
        num(I.IntVel,
            ",                  Dense predictor IS (1=bilinear; 2=Simplex...)                    (7)"),
        QStringLiteral("% Process parameters - Validation ******************************************"),
        list(foList({double(I.FlagValid), double(I.SemiDimValid), I.SogliaMed, I.ErroreMed}, g6),
             "],       Median test: [0=no; 1=med; 2=univ; kernel dim=1; thr=2; eps=0.1]  (8)"),
        list(foList({double(I.FlagAttivaValSN), I.SogliaSN, I.SogliaFcl}, g6),
             "],       sn/CC test: [0=no; 1=sn; 2=CC; 3=both;sn thr=1.5; cc thr=0.3]     (9)"),
        list(foList({double(I.FlagValidNog), I.SogliaMedia, I.SogliaNumVet}, g6),
             "],      Nog test:[0 no; 1 active; par1; par2]                             (10)"),
        list(foList({I.SogliaNoise, I.SogliaStd}, g6),
             "],             Minimum threshold: [mean=2; std=3]                                (11)"),
        num(I.FlagCorrHart,
            ",                  Hart correction 4 IW of  W=W-W/Par are used o correct outliers    (12)"),
        num(I.FlagSecMax,
            ",                  Flag second maximum correction; 0 no 1 active                     (13)"),
        num(I.FlagCorrezioneVel,
            ",                  Flag vectors correction: 0=average on correct vectors; 1=weighted "
            "average with the distance; 2=iterative average  (14)"),
        list(foList({double(I.InfoSi), double(I.InfoNo)}, g6),
             "],             Output values (info): [value for good=1; value for corrected=0]   (15)"),
        QStringLiteral("% Windowing parameters ") + QString(27, QLatin1Char('*')),
        list(foList(reals(wind[1]), d3),
             "],             WW for predictor  (0=TopHat; 2=Blackman;...)                     (16)"),
        list(foList(reals(wind[2]), d3),
             "],             WW for the correlation map (0=TopHat;2=Blackman 3=top hat at 50%)(17)"),
        list(foList(reals(wind[3]), d3),
             "],             Half-width of the filtering window (0=window dimension)           (18)"),
        list(foList(reals(wind[4]), d3),
             "],     Flag direct correlation (0=no 1=yes )                             (19)"),
        list(foList(reals(wind[0]), d3),
             "],         Max displacement if <0  fraction of wa i.e. -4-> Wa/4             (20)"),
        num(I.FlagSommaProd,
            ",                  Double CC operation (0 Product 1 sum)                             (21)"),
        list(foList({double(I.flagAdaptive), I.MaxC, I.MinC, double(I.LarMin), double(I.LarMax)}, g6),
             "], Adaptive process [0=no;#of it; par1; par2; par3; par4]            (22)"),
        num(0, ",                  Flag for restarting from a previous process (0 no; prev iter)     (23)"),
        QStringLiteral("% Filter parameters  *******************************************************"),
        list(foList({double(I.FlagFilt), I.CutOffH, I.VelCutH, I.CutOffW, I.VelCutW}, g6),
             "],   Additional AD filter [0 no; 1 Pred; 2 disp; cutoff H;Rate H;W;W]  (24)"),
        list(foList({double(I.FlagRemNoise), I.PercFc}, g6),
             "],          Noise reduction removal of particles [0 no; it=2; perc=0.01]      (25)"),
        QStringLiteral("[%1 %2")
                .arg(I.PercCap < 0 ? 0 : 1)
                .arg(QString::fromStdString(general6(std::fabs(I.PercCap)))) +
            QStringLiteral("],           Noise reduction capping [0 no; val=1.05]    (26)"),
        QString(),
    };
    // The last entry of the list is empty, so the text ends with a blank line after the capping
    // parameters.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
} // namespace

// The text comes from a temporary engine object, so it fails with the same exceptions as data2PIV.
// The stereo switch changes only the type of that object; cfgText reads just its PIV part.
QByteArray cfgProcPivText(const dataTreePar& data, bool flagSpiv) {
    const std::unique_ptr<Fluxa_lib::PIV> piv = data2PIV(data, flagSpiv);
    return cfgText(*piv).toUtf8();
}

// The whole text is built before the writer is called, so a record that can't be converted leaves
// an existing file untouched.
void writeCfgProcPiv(const dataTreePar& data, const QString& nomeFile, bool flagSpiv) {
    writeFileAtomically(nomeFile, cfgProcPivText(data, flagSpiv));
}

// Hands the data tree class a writer it can call without knowing the engine. The lambda captures
// nothing, so it stays valid for as long as it is registered.
void installCfgWriter() {
    dataTreePar::setCfgWriter([](const dataTreePar& data, const QString& name, bool stereo) {
        writeCfgProcPiv(data, name, stereo);
    });
}

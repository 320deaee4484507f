// Reader of the PIV process configuration file: a tag line, comment lines
// starting with '%', and 28 value lines in a fixed order.

#include "engine/Fluxa_lib.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace Fluxa_lib {

namespace {

// Eight characters, the length that readCfgProc compares. A tag of another length needs that count
// changed with it.
constexpr const char* cfgTag = "%QZ000N5";
constexpr int valueLineCount = 28;

struct ValueLine {
    int lineNumber = 0;
    std::vector<double> values;
};

[[noreturn]] void cfgError(const std::string& path, const std::string& why) {
    throw EngineError("readCfgProc", "Cannot read the configuration file \"" + path + "\": " + why);
}

// Accepts two forms. A bare line yields its first number and ignores what follows, so "5 passes"
// gives {5}. A line opening with '[' yields each number up to ']', parted by blanks or semicolons,
// so "[32 16; 8]" gives {32, 16, 8}, while a comma makes the line invalid. "[]" leaves ok true
// with an empty result, which the caller must refuse itself.
std::vector<double> parseValues(const std::string& text, bool& ok) {
    std::vector<double> out;
    ok = true;
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const bool list = pos < text.size() && text[pos] == '[';
    if (list) ++pos;
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || (list && *p == ';'))) ++p;
        if (p >= end) break;
        if (list && *p == ']') return out;
        if (!list && out.size() == 1) break;
        // std::from_chars takes a leading minus but no leading plus, so the plus is stepped over
        // here.
        const char* start = (*p == '+') ? p + 1 : p;
        double v = 0;
        auto [next, ec] = std::from_chars(start, end, v);
        // from_chars also reads "inf" and "nan" as numbers, hence the finiteness test; without it
        // they would reach the settings.
        if (ec != std::errc() || next == start || !std::isfinite(v)) {
            if (!list && !out.empty()) break; // text after a single value
            ok = false;
            return out;
        }
        out.push_back(v);
        p = next;
        if (!list) break;
    }
    if (list) ok = false; // missing ']'
    return out;
}

} // namespace

void PIV::readCfgProc(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) cfgError(path, "the file cannot be opened.");
    std::string line;
    // Only the first eight characters count, so a carriage return or other text after the tag does
    // no harm. A shorter line fails the comparison.
    if (!std::getline(in, line) || line.compare(0, 8, cfgTag) != 0)
        cfgError(path, "the first line does not start with the version tag " + std::string(cfgTag) + ".");
    std::vector<ValueLine> lines;
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        // Binary mode leaves the '\r' of a CRLF line ending in place, so it is dropped here;
        // otherwise a blank line would not look blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '%' marks a comment in the first column only. After leading blanks it goes to
        // parseValues and the file is refused.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '%') continue;
        bool ok = false;
        ValueLine v{number, parseValues(line, ok)};
        if (!ok || v.values.empty()) cfgError(path, "line " + std::to_string(number) + " holds no valid value.");
        lines.push_back(std::move(v));
        // Whatever follows the 28th value line is not read, so it cannot make the file invalid.
        if (static_cast<int>(lines.size()) == valueLineCount) break;
    }
    if (static_cast<int>(lines.size()) < valueLineCount)
        cfgError(path, "it holds " + std::to_string(lines.size()) + " value lines, " +
                           std::to_string(valueLineCount) + " expected.");
    // Here k is the zero-based place among the value lines, not the line number in the file, which
    // the messages take from the stored lineNumber. Surplus values are accepted and ignored.
    auto need = [&](int k, size_t n) -> const std::vector<double>& {
        if (lines[k].values.size() < n)
            cfgError(path, "line " + std::to_string(lines[k].lineNumber) + " holds " +
                               std::to_string(lines[k].values.size()) + " values, " + std::to_string(n) +
                               " expected.");
        return lines[k].values;
    };
    // Integers beyond the int range, or with a fraction, are refused rather
    // than turned into some other valid value.
    auto toInt = [&](int k, double v) {
        // Must come before the cast, since converting a double outside the int range is undefined.
        // The bound is symmetric, so -2147483648 is refused too.
        if (!(std::abs(v) <= std::numeric_limits<int>::max()))
            cfgError(path, "line " + std::to_string(lines[k].lineNumber) + " holds a value out of range.");
        if (v != std::trunc(v))
            cfgError(path, "line " + std::to_string(lines[k].lineNumber) +
                               " holds a fractional value where a whole number is expected.");
        return static_cast<int>(v);
    };
    auto intAt = [&](int k) { return toInt(k, need(k, 1)[0]); };
    auto toInts = [&](int k) {
        IntVector out;
        for (double x : need(k, 1)) out.push_back(toInt(k, x));
        return out;
    };

    // Works on a copy, so settings the file does not hold keep their present values and a refused
    // file leaves Inp alone.
    PIV_Input inp = Inp;
    // The file gives both window sizes before both spacings, whereas SetVect below takes H, dy, W,
    // dx.
    const IntVector H = toInts(0), W = toInts(1), dy = toInts(2), dx = toInts(3);
    inp.FlagBordo = intAt(4);
    inp.NIterazioni = intAt(5);
    const auto& interp = need(6, 3);
    inp.IntIniz = toInt(6, interp[0]);
    inp.FlagInt = toInt(6, interp[1]);
    inp.IntFin = toInt(6, interp[2]);
    inp.IntCorr = intAt(7);
    inp.IntVel = intAt(8);
    const auto& med = need(9, 4);
    inp.FlagValid = toInt(9, med[0]);
    inp.SemiDimValid = toInt(9, med[1]);
    inp.SogliaMed = med[2];
    inp.ErroreMed = med[3];
    const auto& sn = need(10, 3);
    inp.FlagAttivaValSN = toInt(10, sn[0]);
    inp.SogliaSN = sn[1];
    inp.SogliaFcl = sn[2];
    const auto& nog = need(11, 3);
    inp.FlagValidNog = toInt(11, nog[0]);
    inp.SogliaMedia = nog[1];
    inp.SogliaNumVet = nog[2];
    const auto& noise = need(12, 2);
    inp.SogliaNoise = noise[0];
    inp.SogliaStd = noise[1];
    inp.FlagCorrHart = intAt(13);
    inp.FlagSecMax = intAt(14);
    inp.FlagCorrezioneVel = intAt(15);
    const auto& info = need(16, 2);
    inp.InfoSi = toInt(16, info[0]);
    inp.InfoNo = toInt(16, info[1]);
    std::vector<IntVector> wind = {toInts(21), toInts(17), toInts(18), toInts(19), toInts(20)};
    inp.FlagSommaProd = intAt(22);
    const auto& adapt = need(23, 5);
    inp.flagAdaptive = toInt(23, adapt[0]);
    inp.MaxC = adapt[1];
    inp.MinC = adapt[2];
    inp.LarMin = toInt(23, adapt[3]);
    inp.LarMax = toInt(23, adapt[4]);
    const auto& filt = need(25, 5);
    inp.FlagFilt = toInt(25, filt[0]);
    inp.CutOffH = filt[1];
    inp.VelCutH = filt[2];
    inp.CutOffW = filt[3];
    inp.VelCutW = filt[4];
    const auto& rem = need(26, 2);
    inp.FlagRemNoise = toInt(26, rem[0]);
    inp.PercFc = rem[1];
    const auto& cap = need(27, 2);
    // "[0 x]" is capping off whatever x is; off is a negative value, never -0.
    const double offCap = std::abs(cap[1]) > 0 ? -std::abs(cap[1]) : PIV_Input{}.PercCap;
    // "[1 0.3]" and "[1 -0.3]" both store 0.3, and "[0 0.3]" stores -0.3. "[0 0]" has no sign to
    // carry "off", so it takes the default of a fresh PIV_Input.
    inp.PercCap = toInt(27, cap[0]) ? std::abs(cap[1]) : offCap;

    // Windowing vectors of unequal length: the shorter ones repeat their last entry.
    size_t nWind = 0;
    for (const auto& v : wind) nWind = std::max(nWind, v.size());
    // With lengths 3 and 1, {5} becomes {5, 5, 5}. back() is valid because toInts refuses a line
    // without values.
    for (auto& v : wind) v.resize(nWind, v.back());

    // Validate through the setters on a scratch object first, so a bad file changes nothing.
    PIV check;
    try {
        check.SetVect(H, dy, W, dx);
        check.SetWindowingVect(wind);
    } catch (const EngineError& e) {
        // Rethrown with the file's path added, so a setter's refusal reads like the other errors
        // of this reader.
        cfgError(path, e.reason());
    }
    const auto vect = check.GetVect();
    const size_t nRows = vect[0].size();
    // The longer list sets the number of iterations, the shorter one the entry that fills the
    // single-valued flags. With 3 grid rows and 5 windowing entries, numInitIt is 5 and last is 2.
    inp.numInitIt = static_cast<int>(std::max(nRows, nWind));
    const size_t last = std::min(nRows, nWind) - 1;
    inp.FlagCalcVel = wind[1][last];
    inp.FlagWindowing = wind[2][last];
    inp.FlagDirectCorr = wind[4][last];
    // An adaptive process is reported through a negative half-width.
    inp.SemiDimCalcVel = inp.flagAdaptive > 0 ? -inp.flagAdaptive : wind[3][last];

    const int threads = Inp.FlagNumThreads;
    // The object is first changed here, after the last check that can refuse the file.
    Inp = inp;
    Inp.FlagNumThreads = threads;
    m_vect = vect;
    m_windowing = wind;
}

} // namespace Fluxa_lib

// synthpiv: writes a seeded synthetic PIV image pair and its true displacement field.

#include "tools/synthpiv/SynthPiv.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Throws when the file cannot be saved, which main() turns into exit code 1. Images of 12 bits are
// stored as 16-bit grey without scaling.
void writePng(const synthpiv::Image& img, const std::string& path) {
    QImage q(img.width, img.height, img.bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16);
    for (int r = 0; r < img.height; ++r) {
        if (img.bits == 8) {
            // Each row is fetched by itself because QImage pads rows to a multiple of four bytes.
            // A row of 254 grey bytes takes 256, so one running pointer would drift.
            uchar* line = q.scanLine(r);
            for (int c = 0; c < img.width; ++c) line[c] = static_cast<uchar>(img.at(r, c));
        } else {
            auto* line = reinterpret_cast<quint16*>(q.scanLine(r));
            for (int c = 0; c < img.width; ++c) line[c] = img.at(r, c);
        }
    }
    if (!q.save(QString::fromStdString(path), "PNG")) throw std::runtime_error("cannot write " + path);
}

// The defaults in brackets repeat those of Params and of main(), so a changed default has to be
// changed here as well.
constexpr const char* kHelp =
    "usage: synthpiv [options] OUTPREFIX\n"
    "Writes OUTPREFIX_a.tif, OUTPREFIX_b.tif (or .png) and the true displacement OUTPREFIX_true.txt.\n"
    "Options (defaults in brackets):\n"
    "  --size WxH [256x256]  --seed N [1]  --diameter D [2.5]  --density PPP [0.05]\n"
    "  --bits 8|12|16 [8]  --noise F [0]  --background F [0]  --peak F [0.8]\n"
    "  --sheet T [0]  --out-of-plane W [0]  --format tif|png [tif]  --grid S [16]\n"
    "  --field uniform U V | shear RATE | sinusoid AMP WAVELENGTH [x|y] | vortex GAMMA RCORE\n"
    "          [uniform 3.3 -1.7: the particles move by a non-integer displacement]\n"
    "  --help  this text\n";

// Doesn't return, so callers can go on as if their check had passed.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "synthpiv: %s\n%s", why, kHelp);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    synthpiv::Params p;
    synthpiv::Field field = synthpiv::Field::uniform(3.3, -1.7);
    std::string format = "tif", prefix;
    int grid = 16;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Moves the caller's index on to the value and leaves it there, and the loop's own increment
    // then steps to the next argument. The value is read without a look at its first character, so
    // negative numbers such as -1.7 aren't mistaken for options. Trailing text, as in 2.5px, is
    // refused.
    auto num = [&](size_t& i) {
        if (++i >= args.size()) usage("missing value");
        char* end = nullptr;
        const double v = std::strtod(args[i].c_str(), &end);
        if (!end || *end) usage(("not a number: " + args[i]).c_str());
        return v;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--size") {
            // Both numbers must be read: 256x128 sets the width to 256 and the height to 128.
            if (++i >= args.size() || std::sscanf(args[i].c_str(), "%dx%d", &p.width, &p.height) != 2) usage("bad --size");
        } else if (a == "--seed") p.seed = static_cast<std::uint64_t>(num(i));
        else if (a == "--diameter") p.diameter = num(i);
        else if (a == "--density") p.density = num(i);
        else if (a == "--bits") p.bits = static_cast<int>(num(i));
        else if (a == "--noise") p.noise = num(i);
        else if (a == "--background") p.background = num(i);
        else if (a == "--peak") p.peak = num(i);
        else if (a == "--sheet") p.sheetThickness = num(i);
        else if (a == "--out-of-plane") p.outOfPlane = num(i);
        else if (a == "--grid") grid = static_cast<int>(num(i));
        else if (a == "--format") {
            if (++i >= args.size()) usage("missing format");
            format = args[i];
            if (format != "tif" && format != "png") usage("format must be tif or png");
        } else if (a == "--field") {
            if (++i >= args.size()) usage("missing field kind");
            const std::string kind = args[i];
            if (kind == "uniform") {
                // The declarators are evaluated from left to right, so u takes the first value and
                // v the second.
                const double u = num(i), v = num(i);
                field = synthpiv::Field::uniform(u, v);
            } else if (kind == "shear") {
                // The centre comes from the height known at this moment, so --size has to stand
                // before --field. After --size 512x512 the centre is 256. The vortex below follows
                // the same rule for both axes.
                field = synthpiv::Field::shearFlow(num(i), p.height / 2.0);
            } else if (kind == "sinusoid") {
                const double amp = num(i), lam = num(i);
                bool alongX = false;
                // The axis is optional, so the next argument is only looked at and is consumed
                // when it is exactly x or y. Otherwise it stays for the loop, which reads it as an
                // option or as the prefix.
                if (i + 1 < args.size() && (args[i + 1] == "x" || args[i + 1] == "y")) alongX = args[++i] == "x";
                field = synthpiv::Field::sinusoid(amp, lam, alongX);
            } else if (kind == "vortex") {
                const double g = num(i), rc = num(i);
                field = synthpiv::Field::vortex(g, rc, p.width / 2.0, p.height / 2.0);
            } else {
                usage("unknown field kind");
            }
        } else if (!a.empty() && a[0] == '-') {
            usage(("unknown option " + a).c_str());
        } else {
            // If several plain arguments are given, the last one is the prefix.
            prefix = a;
        }
    }
    if (prefix.empty()) usage("missing OUTPREFIX");
    try {
        // Runs before any file is opened, so impossible image settings leave no output behind.
        const synthpiv::Pair pair = synthpiv::generate(p, field);
        if (format == "png") {
            writePng(pair.a, prefix + "_a.png");
            writePng(pair.b, prefix + "_b.png");
        } else {
            synthpiv::writeTiff(pair.a, prefix + "_a.tif");
            synthpiv::writeTiff(pair.b, prefix + "_b.tif");
        }
        synthpiv::writeField(field, p.width, p.height, grid, prefix + "_true.txt");
    } catch (const std::exception& e) {
        // Failures while working end with code 1, unlike usage errors, which end with 2.
        std::fprintf(stderr, "synthpiv: %s\n", e.what());
        return 1;
    }
    return 0;
}

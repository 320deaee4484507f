// calibtarget: writes a seeded synthetic image of a dotted calibration target
// and the true centres of its dots. Its defaults are those the calibration
// tool starts with: black dots 5 mm apart, pixels of 0.0065 mm.

#include "tools/calibtarget/CalibTarget.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// The defaults in brackets are typed by hand; keep them in step with Params, CameraSetup and the
// values main() overrides.
constexpr const char* kHelp =
    "usage: calibtarget [options] OUTPREFIX\n"
    "Writes OUTPREFIX.tif (or .png) and OUTPREFIX_dots.txt, one line per dot:\n"
    "level i j x y inside (0/1), x and y in pixels.\n"
    "Options (defaults in brackets):\n"
    "  --size WxH [512x512]  --seed N [1]  --distance MM [500]  --focal MM [50]\n"
    "  --pixel MM [0.0065]  --tilt-x DEG [0]  --tilt-y DEG [0]  --roll DEG [0]  --k1 K [0]\n"
    "  --spacing MM [5]  --diameter MM [0.8]  --white  --two-levels DX DY DZ  --z MM [0]\n"
    "  --blur PX [0.8]  --noise F [0.01]  --format tif|png [tif]\n"
    "  --help  this text\n";

// Exit code 2 marks a wrong command line, against 1 for a failure while rendering or writing.
// Being noreturn, it lets number() end in its catch block without a return value.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "calibtarget: %s\n%s", why, kHelp);
    std::exit(2);
}

// Takes the argument after the option and leaves k on it, so the loop's own ++k moves to the next
// option. For "--focal 35" with k = 1 it reads argv[2] and leaves k at 2. A leading minus is fine
// here, as in "--roll -5".
double number(int& k, int argc, char** argv) {
    if (k + 1 >= argc) usage("an option lacks its value");
    try {
        return std::stod(argv[++k]);
    } catch (const std::exception&) {
        usage("an option's value is not a number");
    }
}

void writePng(const calibtarget::Image16& img, const std::string& path) {
    QImage q(img.width, img.height, QImage::Format_Grayscale16);
    for (int r = 0; r < img.height; ++r) {
        // Fetched anew for each row because QImage pads rows to multiples of four bytes: at a
        // width of 511 a row takes 1024 bytes, not 1022.
        auto* line = reinterpret_cast<quint16*>(q.scanLine(r));
        for (int c = 0; c < img.width; ++c) line[c] = img.at(r, c);
    }
    if (!q.save(QString::fromStdString(path), "PNG")) throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    calibtarget::Params p;
    calibtarget::CameraSetup cam;
    // Replaces the set-up's own 0.01. At the default 50 mm focal length and 500 mm distance, dots
    // 5 mm apart are imaged about 0.5 mm apart, some 77 pixels of 0.0065 mm.
    cam.pitch = 0.0065;
    p.target.whiteDots = false;
    std::string prefix, format = "tif";
    double z = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--size") {
            // Both numbers must be read, so "640" alone is refused. Their range is left to
            // render(), which throws for sizes it does not accept.
            if (k + 1 >= argc || std::sscanf(argv[++k], "%dx%d", &p.width, &p.height) != 2) usage("--size WxH");
        } else if (a == "--seed") p.seed = static_cast<std::uint64_t>(number(k, argc, argv));
        else if (a == "--distance") cam.distance = number(k, argc, argv);
        else if (a == "--focal") cam.focal = number(k, argc, argv);
        else if (a == "--pixel") cam.pitch = number(k, argc, argv);
        else if (a == "--tilt-x") cam.tiltXDeg = number(k, argc, argv);
        else if (a == "--tilt-y") cam.tiltYDeg = number(k, argc, argv);
        else if (a == "--roll") cam.rollDeg = number(k, argc, argv);
        else if (a == "--k1") cam.k1 = number(k, argc, argv);
        else if (a == "--spacing") p.target.pitchX = p.target.pitchY = number(k, argc, argv);
        else if (a == "--diameter") p.target.dotDiameter = number(k, argc, argv);
        else if (a == "--white") p.target.whiteDots = true;
        else if (a == "--two-levels") {
            // The three values are read in separate statements because each call moves k on; their
            // order must stay DX, DY, DZ.
            p.target.twoLevels = true;
            p.target.dx = number(k, argc, argv);
            p.target.dy = number(k, argc, argv);
            p.target.dz = number(k, argc, argv);
        } else if (a == "--z") z = number(k, argc, argv);
        else if (a == "--blur") p.blur = number(k, argc, argv);
        else if (a == "--noise") p.noise = number(k, argc, argv);
        else if (a == "--format") {
            if (k + 1 >= argc) usage("--format tif|png");
            format = argv[++k];
            if (format != "tif" && format != "png") usage("--format tif|png");
        }
        else if (!a.empty() && a[0] == '-') usage(("unknown option " + a).c_str());
        else prefix = a;
    }
    // Checked after the loop, as the prefix may stand anywhere among the options. A later plain
    // argument replaces an earlier one.
    if (prefix.empty()) usage("OUTPREFIX missing");
    // The camera is built only once all options are read, so their order does not matter. It needs
    // the final image size, which sets its principal point.
    cam.width = p.width;
    cam.height = p.height;
    p.camera = calibtarget::pinholeCamera(cam);
    p.model = calibtarget::pinholeModel(cam);
    // Moves the target along the world z axis without turning it; runs that differ only in --z
    // show the same target at several depths.
    p.pose.T.z() = z;
    try {
        const calibtarget::Rendering r = calibtarget::render(p);
        if (format == "png")
            writePng(r.image, prefix + ".png");
        else
            calibtarget::writeTiff(r.image, prefix + ".tif");
        // Written after the image, so a failure here leaves the image file in place.
        std::ofstream f(prefix + "_dots.txt");
        for (const auto& d : r.dots) f << d.level << ' ' << d.i << ' ' << d.j << ' ' << d.x << ' ' << d.y << ' ' << d.inside << '\n';
        // A stream that failed to open stays in its failed state through the loop, so this one
        // test catches that case as well.
        if (!f) throw std::runtime_error("cannot write " + prefix + "_dots.txt");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calibtarget: %s\n", e.what());
        return 1;
    }
    return 0;
}

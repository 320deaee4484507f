// synthstereo: writes a seeded synthetic stereo PIV scene (two cameras at +/- angle
// about y, a laser sheet on a tilted, offset plane, a known 3-D displacement field).
//   synthstereo [options] OUTDIR
// Writes OUTDIR/run_cam0_NNNNa.tif, ..b.tif, the same for _cam1, cam0.cal, cam1.cal
// and scene.txt (the true plane, the common region and the field).
// Options (defaults in brackets):
//   --size WxH [1024x1024]  --pairs N [1]  --seed N [1]  --angle DEG [30]  --distance MM [1200]
//   --plane C0 C1 C2 [0.5 0.02 -0.01]  --thickness MM [1]  --density PPP [0.03]
//   --diameter PX [2.5]  --noise F [0]  --model 10|12|14 [14]
//   --field U V W GX GY [0.3 -0.2 0.15 0.004 0.003]: d = (U + GX y, V + GY x, W) mm
//   --help

#include "tools/synthstereo/SynthStereo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void help() {
    std::puts("usage: synthstereo [options] OUTDIR\n"
              "  --size WxH [1024x1024]  --pairs N [1]  --seed N [1]  --angle DEG [30]  --distance MM [1200]\n"
              "  --plane C0 C1 C2 [0.5 0.02 -0.01]  --thickness MM [1]  --density PPP [0.03]\n"
              "  --diameter PX [2.5]  --noise F [0]  --model 10|12|14 [14]\n"
              "  --field U V W GX GY [0.3 -0.2 0.15 0.004 0.003]: d = (U + GX y, V + GY x, W) mm\n"
              "Writes run_cam0_NNNNa.tif/b.tif, run_cam1_..., cam0.cal, cam1.cal and scene.txt.");
}

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "synthstereo: %s (try --help)\n", why.c_str());
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    // By default the scene fills the Output tab's default region (-50 to 50 mm
    // each way) with room for the disparity tab's default windows.
    synthstereo::Params p;
    p.width = p.height = 1024;
    p.camera.distance = 1200;
    p.plane = {0.5, 0.02, -0.01};
    double U = 0.3, V = -0.2, W = 0.15, GX = 0.004, GY = 0.003;
    int pairs = 1;
    std::string out;
    std::vector<std::string> args(argv + 1, argv + argc);
    auto num = [&](size_t& i) {
        if (++i >= args.size()) usage("missing value");
        char* end = nullptr;
        const double v = std::strtod(args[i].c_str(), &end);
        if (!end || *end) usage("not a number: " + args[i]);
        return v;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            help();
            return 0;
        } else if (a == "--size") {
            if (++i >= args.size() || std::sscanf(args[i].c_str(), "%dx%d", &p.width, &p.height) != 2)
                usage("bad --size");
        } else if (a == "--pairs") pairs = static_cast<int>(num(i));
        else if (a == "--seed") p.seed = static_cast<std::uint64_t>(num(i));
        else if (a == "--angle") p.camera.angleDeg = num(i);
        else if (a == "--distance") p.camera.distance = num(i);
        else if (a == "--plane") {
            p.plane[0] = num(i);
            p.plane[1] = num(i);
            p.plane[2] = num(i);
        } else if (a == "--thickness") p.sheetThickness = num(i);
        else if (a == "--density") p.density = num(i);
        else if (a == "--diameter") p.diameter = num(i);
        else if (a == "--noise") p.noise = num(i);
        else if (a == "--model") p.camera.model = static_cast<int>(num(i));
        else if (a == "--field") {
            U = num(i);
            V = num(i);
            W = num(i);
            GX = num(i);
            GY = num(i);
        } else if (!a.empty() && a[0] == '-') usage("unknown option " + a);
        else out = a;
    }
    if (out.empty()) usage("no output folder");
    if (pairs < 1 || pairs > 9999) usage("--pairs must be 1 to 9999");
    if (p.camera.model >= 12) p.camera.k1 = -0.02;
    try {
        std::filesystem::create_directories(out);
        const auto field = [=](double x, double y, double) { return std::array<double, 3>{U + GX * y, V + GY * x, W}; };
        for (int k = 0; k < pairs; ++k) {
            const synthstereo::Scene s = synthstereo::generate(p, field, k);
            char name[64];
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < 2; ++f) {
                    std::snprintf(name, sizeof name, "run_cam%d_%04d%c.tif", c, k + 1, f ? 'b' : 'a');
                    synthstereo::writeImage(s.images[c][f], out + "/" + name);
                }
        }
        for (int c = 0; c < 2; ++c) synthstereo::writeCal(p, c, out + "/cam" + std::to_string(c) + ".cal");
        const auto reg = synthstereo::commonRegion(p);
        std::ofstream t(out + "/scene.txt");
        t << "plane " << p.plane[0] << " " << p.plane[1] << " " << p.plane[2] << "\n"
          << "region " << reg[0] << " " << reg[1] << " " << reg[2] << " " << reg[3] << "\n"
          << "field " << U << " " << V << " " << W << " " << GX << " " << GY << "\n";
        if (!t) throw std::runtime_error("cannot write scene.txt");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "synthstereo: %s\n", e.what());
        return 1;
    }
    return 0;
}

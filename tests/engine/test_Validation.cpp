// Replacement of outliers: a replaced vector takes the average of the valid vectors on the
// smallest square ring around it that holds any, and the field does not depend on the
// engine threads.

#include "engine/Validation.h"
#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace Fluxa_lib;

namespace {

// ---------------------------------------------------------------- the rule, grown square by square

// Average over the valid vectors of the smallest full square around i that holds any,
// rows in order, as the rule reads.
void growingSquare(const GridField& f, const std::vector<std::uint8_t>& valid, int i, bool weighted, double& uo,
                   double& vo) {
    // Vectors are stored row by row, so index i splits into row i / nx and column i % nx.
    const int r = i / f.nx, c = i % f.nx;
    // Starting at radius 1 leaves out the vector itself. A radius of max(nx, ny) reaches across
    // the whole field from any position, so the loop ends without a result only if no other vector
    // is valid.
    for (int rad = 1; rad <= std::max(f.nx, f.ny); ++rad) {
        double su = 0, sv = 0, sw = 0;
        // The whole square is scanned again at each radius, yet only its outer ring can
        // contribute, because a valid vector further in would have ended the search earlier. The
        // row order fixes the order of the additions, which matters since results are compared bit
        // by bit.
        for (int dr = -rad; dr <= rad; ++dr)
            for (int dc = -rad; dc <= rad; ++dc) {
                const int rr = r + dr, cc = c + dc;
                if ((!dr && !dc) || rr < 0 || rr >= f.ny || cc < 0 || cc >= f.nx || !valid[rr * f.nx + cc]) continue;
                // The weight is the inverse distance: an offset of 3 rows and 4 columns weighs 1 /
                // 5. The centre was skipped above, so the distance is never zero.
                const double w = weighted ? 1.0 / std::sqrt(double(dr * dr + dc * dc)) : 1.0;
                su += w * f.u[rr * f.nx + cc];
                sv += w * f.v[rr * f.nx + cc];
                sw += w;
            }
        if (sw > 0) {
            uo = su / sw;
            vo = sv / sw;
            return;
        }
    }
    // With nothing to average, the replaced vector becomes zero.
    uo = vo = 0;
}

// The field the rule gives: every invalid vector replaced from the field as it was, then
// (correction 2) twenty passes in row order that set it to the mean of its 8-neighbours.
GridField expectedField(const GridField& in, const std::vector<std::uint8_t>& valid, int correction) {
    GridField out = in;
    // Neighbours are read from in and results go to out, so one replaced vector never feeds
    // another and the order of this loop does not matter. Only correction 1 weights by distance; 0
    // and 2 take the plain mean.
    for (size_t i = 0; i < in.size(); ++i)
        if (!valid[i]) growingSquare(in, valid, static_cast<int>(i), correction == 1, out.u[i], out.v[i]);
    // Without a valid vector the passes are skipped and the zeros from growingSquare stand.
    const bool any = std::find(valid.begin(), valid.end(), 1) != valid.end();
    // The passes update out in place, so a vector sees the new values of neighbours before it and
    // the old values of those after it. The row order is therefore part of the expected result,
    // and splitting the rows freely among threads would change it.
    for (int pass = 0; correction == 2 && any && pass < 20; ++pass)
        for (int i = 0; i < static_cast<int>(in.size()); ++i) {
            // Valid vectors keep their measured values and act as fixed boundary values for the
            // passes.
            if (valid[i]) continue;
            double su = 0, sv = 0;
            int cnt = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = i / in.nx + dr, cc = i % in.nx + dc;
                    // Unlike growingSquare, this takes valid and replaced neighbours alike.
                    // Positions outside the field are dropped, so a corner of a larger field
                    // averages 3 neighbours and an edge 5.
                    if ((!dr && !dc) || rr < 0 || rr >= in.ny || cc < 0 || cc >= in.nx) continue;
                    su += out.u[rr * in.nx + cc];
                    sv += out.v[rr * in.nx + cc];
                    ++cnt;
                }
            if (cnt) {
                out.u[i] = su / cnt;
                out.v[i] = sv / cnt;
            }
        }
    return out;
}

// ---------------------------------------------------------------- fields with holes

enum class Holes { Random, LeftStripe, OneValid, NoneValid, Blocks };

// Rows come before columns here, as in resize. keep is read by Random and LeftStripe only; the
// other kinds ignore it.
struct HoleCase {
    const char* name;
    int ny, nx;
    Holes kind;
    double keep; // Random: share of valid vectors; LeftStripe: columns kept
};

// Random vectors, valid (reliable) as the case says; the tests that would drop any are off.
GridField fieldWithHoles(const HoleCase& h, std::uint32_t seed) {
    GridField f;
    f.resize(h.ny, h.nx);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-5, 5), unit(0, 1);
    for (size_t i = 0; i < f.size(); ++i) {
        const int r = static_cast<int>(i) / h.nx, c = static_cast<int>(i) % h.nx;
        f.u[i] = value(rng);
        f.v[i] = value(rng);
        bool keep = false;
        switch (h.kind) {
        // Only this kind draws a third random number per vector, so the vectors of a Random field
        // differ from those of another kind with the same seed.
        case Holes::Random: keep = unit(rng) < h.keep; break;
        case Holes::LeftStripe: keep = c < h.keep; break;
        // For the 30 by 36 case this is row 10, column 35, so most searches must grow far and run
        // over the field's edge.
        case Holes::OneValid: keep = r == h.ny / 3 && c == h.nx - 1; break;
        case Holes::NoneValid: keep = false; break;
        // Blocks of 7 rows by 5 columns form diagonal bands, one in three kept: the block at row
        // 0, column 0 is kept, the one at row 7, column 5 gives 2 and is not, and the one at row
        // 7, column 10 gives 3 and is.
        case Holes::Blocks: keep = (r / 7 + c / 5) % 3 == 0; break;
        }
        f.reliable[i] = keep;
    }
    return f;
}

// With these four switches at zero the valid mask should equal the reliable mask, which the test
// checks after each run. Only the choice of correction then shapes the field.
PIV_Input replacementOnly(int correction) {
    PIV_Input inp;
    inp.FlagValid = 0;
    inp.FlagAttivaValSN = 0;
    inp.FlagValidNog = 0;
    inp.FlagSecMax = 0;
    inp.FlagCorrezioneVel = correction;
    return inp;
}

// The engine's threads as validateAndReplace takes them.
ParallelRange teamRange(ThreadTeam& team, int chunk) {
    // The team is captured by reference, so it must outlive the returned range; the chunk size is
    // copied.
    return [&team, chunk](int n, const std::function<void(int, int)>& body) {
        team.parallelFor(n, chunk, [&](int i0, int i1, int) { body(i0, i1); }, nullptr);
    };
}

// Compares representations, not values: 0.0 and -0.0 differ here, though == would call them equal.
// It reports the first mismatch and stops, so a wholly wrong field gives one message.
void expectSameBits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) {
            ADD_FAILURE() << what << ": vector " << i << " is " << b[i] << ", expected " << a[i];
            return;
        }
}

} // namespace

TEST(Validation, ReplacedVectorsTakeTheNearestRingsAverageOnAnyThreads) {
    const HoleCase cases[] = {
        {"one vector", 1, 1, Holes::NoneValid, 0},       {"one row", 1, 37, Holes::Random, 0.2},
        {"one column", 41, 1, Holes::Random, 0.2},       {"sparse", 33, 47, Holes::Random, 0.05},
        {"half", 40, 40, Holes::Random, 0.5},            {"mostly valid", 29, 31, Holes::Random, 0.95},
        {"left stripe", 32, 40, Holes::LeftStripe, 4},   {"one valid at the edge", 30, 36, Holes::OneValid, 0},
        {"none valid", 12, 9, Holes::NoneValid, 0},      {"blocks", 45, 38, Holes::Blocks, 0},
    };
    // Declared before the ranges, which hold references to these teams.
    ThreadTeam eight(8), three(3);
    const std::pair<const char*, ParallelRange> ranges[] = {
        {"serial", serialRange}, {"8 threads, chunks of 1", teamRange(eight, 1)}, {"3 threads, chunks of 7", teamRange(three, 7)}};
    for (const HoleCase& h : cases)
        for (int correction : {0, 1, 2}) {
            // The seed depends on the size alone, for example 17 + 40 * 40 = 1617, so the three
            // corrections work on the same field.
            const GridField in = fieldWithHoles(h, 17u + static_cast<std::uint32_t>(h.ny * h.nx));
            const GridField expected = expectedField(in, in.reliable, correction);
            for (const auto& [rangeName, range] : ranges) {
                const std::string what =
                    std::string(h.name) + ", correction " + std::to_string(correction) + ", " + rangeName;
                // validateAndReplace changes its argument, so each range starts from a fresh copy.
                GridField f = in;
                validateAndReplace(f, replacementOnly(correction), range);
                expectSameBits(expected.u, f.u, what + ", u");
                expectSameBits(expected.v, f.v, what + ", v");
                // Replacement must not mark a vector as valid: the mask still tells measured from
                // filled-in vectors.
                EXPECT_EQ(f.valid, in.reliable) << what;
            }
        }
}

TEST(Validation, SecondPeakRescueGivesTheSameFieldOnAnyThreads) {
    // a smooth field with outliers; a second peak near the smooth value rescues half of them
    GridField in;
    in.resize(60, 70);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    int outliers = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const int r = static_cast<int>(i) / in.nx, c = static_cast<int>(i) % in.nx;
        const double u = 2 + std::sin(0.1 * r), v = -1 + std::cos(0.13 * c);
        const bool outlier = unit(rng) < 0.3;
        outliers += outlier;
        // Outliers lie between -10 and 10, while the smooth field stays within 1 to 3 in u and -2
        // to 0 in v. Some outliers may thus fall close to the smooth value.
        in.u[i] = outlier ? 20 * unit(rng) - 10 : u;
        in.v[i] = outlier ? 20 * unit(rng) - 10 : v;
        in.hasSecond[i] = 1;
        // Drawn for every vector, outlier or not, so about half the outliers get a second peak
        // within 0.05 of the smooth value and the rest get one far away.
        const bool near = unit(rng) < 0.5;
        in.u2[i] = near ? u + 0.05 * unit(rng) : 9;
        in.v2[i] = near ? v - 0.05 * unit(rng) : -9;
        in.reliable[i] = 1;
        in.sn[i] = in.fcl[i] = 1;
    }
    ThreadTeam eight(8), three(3);
    for (int correction : {0, 1, 2}) {
        PIV_Input inp;
        inp.FlagCorrezioneVel = correction;
        GridField serial = in, many = in, few = in;
        validateAndReplace(serial, inp, serialRange);
        validateAndReplace(many, inp, teamRange(eight, 1));
        validateAndReplace(few, inp, teamRange(three, 5));
        const long measured = std::count(serial.valid.begin(), serial.valid.end(), 1);
        // If every outlier were rejected and none rescued, the count would be the size minus the
        // outliers. Asking for a quarter of them on top leaves room below the half expected: with
        // 1200 outliers among the 4200 vectors, more than 3300 must be valid.
        EXPECT_GT(measured, static_cast<long>(in.size()) - outliers + outliers / 4) << "second peaks were taken";
        EXPECT_LT(measured, static_cast<long>(in.size())) << "some vectors were replaced";
        for (const GridField* f : {&many, &few}) {
            const std::string what = "correction " + std::to_string(correction) + (f == &many ? ", 8" : ", 3") + " threads";
            expectSameBits(serial.u, f->u, what + ", u");
            expectSameBits(serial.v, f->v, what + ", v");
            EXPECT_EQ(serial.valid, f->valid) << what;
        }
    }
}

TEST(Validation, AnUnseededRegionGivesTheSameFieldOnAnyThreads) {
    // particles only in a stripe at the left edge: most vectors are replaced far from a measured one
    synthpiv::Params p;
    p.width = 320;
    p.height = 256;
    p.seed = 9;
    const synthpiv::Pair pair = synthpiv::generate(p, synthpiv::Field::uniform(2.3, -1.4));
    ImageF a = enginetest::toImage(pair.a), b = enginetest::toImage(pair.b);
    // Blanks 272 of the 320 columns in both frames, leaving particles in the first 48.
    a.rightCols(p.width - 48).setZero();
    b.rightCols(p.width - 48).setZero();
    for (int correction : {0, 1, 2}) {
        auto runWith = [&](int threads) {
            auto piv = std::make_unique<PIV>();
            enginetest::setRows(*piv, {64, 32}, {16, 8}, 0, 0, 0, 1);
            piv->Inp.FlagCorrezioneVel = correction;
            piv->Inp.FlagNumThreads = threads;
            piv->SetImg(a, b);
            EXPECT_EQ(piv->PIV_Run(), 0);
            return piv;
        };
        const auto one = runWith(1), eight = runWith(8);
        const std::string what = "correction " + std::to_string(correction);
        ASSERT_EQ(one->u.size(), eight->u.size()) << what;
        // Guards the premise of the test: with too few vectors marked InfoNo, the comparison below
        // would say little about replacement far from measured data.
        EXPECT_GT((one->Info == one->Inp.InfoNo).count(), one->u.size() / 2) << what << ": most vectors replaced";
        EXPECT_EQ((one->u - eight->u).abs().maxCoeff(), 0.0) << what;
        EXPECT_EQ((one->v - eight->v).abs().maxCoeff(), 0.0) << what;
        EXPECT_TRUE((one->Info == eight->Info).all()) << what;
        // Checked separately because a maximum taken over differences that contain NaN is not a
        // dependable comparison.
        EXPECT_TRUE(one->u.allFinite() && one->v.allFinite()) << what;
    }
}

/*
 * Turns the patterns of an image scan into camera frames and pair counts, and tests finished lists
 * of names against their folder, all without widgets. automaticFrames follows the scan's partner
 * links from one camera to the others and yields the Frames that pairRange takes to work out how
 * many pairs the image numbers allow. existenceFlags gives one flag per name, and anyMissing and
 * warningText reduce such flags to a message. Just existenceFlags keeps state between calls: a
 * small store of recent results behind a mutex.
 */
#include "tabs/input/Input_Tab_import.h"

#include "core/Fluxa_pypacks.h"
#include "core/RecordSchema.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>

namespace inputImport {

namespace {

using Set = ImageSet::F;

int patternCount(const ImageSet& s) { return std::max(0, s.count()); }

// Never returns an empty vector: a pattern without links, or an index outside the link table, is
// its own partner. automaticFrames relies on this when it reads element 0 without a test.
std::vector<int> partners(const ImageSet& s, int k) {
    std::vector<int> out;
    const Value& links = s[Set::link];
    if (!links.isList() || k < 0 || std::size_t(k) >= links.size()) return {k};
    for (const Value& v : links[std::size_t(k)].list()) out.push_back(v.toInt());
    if (out.empty()) out.push_back(k);
    return out;
}

// Does not check k, so callers pass only indexes already held against patternCount, as pairRange
// does when it fills A and B.
qint64 numberAt(const ImageSet& s, const RecordField<Value::List>& field, int k) {
    return s[field][std::size_t(k)].toInt64();
}

} // namespace

Frames automaticFrames(const ImageSet& imSet, const Frames& current, int inp_cam, int inp_ncam) {
    const int count = patternCount(imSet);
    if (count == 0) return current;
    const int m = std::max(1, inp_ncam);
    const int c0 = std::clamp(inp_cam - 1, 0, m - 1);
    int f = std::size_t(c0) < current.frame_1.size() ? current.frame_1[std::size_t(c0)] : -1;
    // A camera without a pattern of this scan starts from the scan's first choice.
    if (f < 0 || f >= count) f = firstFramePattern(imSet);
    const std::vector<int> L = partners(imSet, f);

    std::vector<int> f1(std::size_t(m), -1), f2(std::size_t(m), -1);
    f1[0] = f;
    // frame_2 is shifted by one because 0 stands for "-": partner pattern 3 is stored as 4, and a
    // pattern that is its own partner gives 0.
    f2[0] = L[0] != f ? L[0] + 1 : 0;
    for (int j = 1; j < m; ++j) {
        if (std::size_t(j) + 1 < L.size()) {
            f1[std::size_t(j)] = L[std::size_t(j)];
            f2[std::size_t(j)] = partners(imSet, L[std::size_t(j)])[0] + 1;
        }
    }
    Frames out{std::vector<int>(std::size_t(m)), std::vector<int>(std::size_t(m))};
    for (int j = 0; j < m; ++j) {
        // f1 and f2 are counted from the chosen camera; the modulo turns them back to camera
        // order. With three cameras and c0 = 1, entries 0, 1, 2 go to cameras 1, 2, 0.
        const std::size_t to = std::size_t((j + c0) % m);
        out.frame_1[to] = f1[std::size_t(j)];
        out.frame_2[to] = f2[std::size_t(j)];
    }
    return out;
}

bool runsOverCameras(const ImageSet& imSet, int k) {
    const Value& fname = imSet[Set::fname];
    if (!fname.isList() || k < 0 || std::size_t(k) >= fname.size()) return false;
    return ImageSet::followsCameraWord(fname[std::size_t(k)][0].toText());
}

int firstFramePattern(const ImageSet& imSet) {
    const int count = patternCount(imSet);
    if (count == 0) return -1;
    for (int k = 0; k < count; ++k)
        if (!runsOverCameras(imSet, k)) return k;
    return 0;
}

PairRange pairRange(const ImageSet& imSet, const Frames& frames, bool FlagTR, qint64 ind_in, qint64 step) {
    PairRange r;
    const int count = patternCount(imSet);
    // A holds the frame-1 patterns, B the frame-2 patterns with the shift by one undone. -1 and
    // indexes beyond the scan drop out, so numberAt gets valid ones.
    std::vector<int> A, B;
    for (int k : frames.frame_1)
        if (k >= 0 && k < count) A.push_back(k);
    bool dash = false;
    for (int k : frames.frame_2) {
        if (k == 0) dash = true;
        if (k >= 1 && k - 1 < count) B.push_back(k - 1);
    }
    qint64 first = 0, last = -1;
    if (count > 0 && !(A.empty() && B.empty())) {
        first = std::numeric_limits<qint64>::max();
        for (int k : A) first = std::min(first, numberAt(imSet, Set::ind_in, k));
        for (int k : B) first = std::min(first, numberAt(imSet, Set::ind_in, k));
        auto largest = [&](const std::vector<int>& group) {
            qint64 v = std::numeric_limits<qint64>::min();
            for (int k : group) v = std::max(v, numberAt(imSet, Set::ind_fin, k));
            return v;
        };
        if (A.empty())
            last = largest(B);
        else if (B.empty())
            last = largest(A);
        else
            last = std::min(largest(A), largest(B));
    }

    // Pairs that n numbers (start, start + s, ...) give: with "-" two
    // numbers a pair, otherwise one; time-resolved sequences share images,
    // and never reach past the n-th number.
    auto pairsOf = [&](qint64 n) -> qint64 {
        // For ten numbers: with "-" 5 pairs, or 9 when time-resolved (1-2, 2-3 and so on); with a
        // second pattern 10 pairs, or 19 when time-resolved, as the steps between neighbouring
        // numbers count too.
        if (n <= 0) return 0;
        if (dash) return FlagTR ? n - 1 : n / 2;
        return FlagTR ? 2 * n - 1 : n;
    };
    const qint64 n = last >= first ? last - first + 1 : 0;
    const qint64 pairs = std::clamp<qint64>(pairsOf(n), 0, std::numeric_limits<int>::max());
    // Leaving here also ensures last >= first for the std::clamp below, which is undefined for
    // reversed bounds.
    if (pairs == 0) return r; // first = last = 0

    const qint64 s = std::max<qint64>(1, step);
    const qint64 start = std::clamp(ind_in, first, last);
    // From 3 to 10 with step 2 the numbers are 3, 5, 7 and 9: (10 - 3) / 2 + 1 = 4, which makes 4
    // plain pairs or 2 with "-".
    const qint64 ns = (last - start) / s + 1;
    r.first = first;
    r.last = last;
    r.pairs = int(pairs);
    r.given = int(std::clamp<qint64>(pairsOf(ns), 0, pairs));
    r.maximum = std::min(r.given, recordSchema::kMaxPairs);
    return r;
}

QString pairLimitText(const QString& what, qint64 pairs) {
    return QStringLiteral("%1 %2 pairs; a run holds at most %3 pairs.")
        .arg(what)
        .arg(pairs)
        .arg(recordSchema::kMaxPairs);
}

// The new list is built aside because the loop still reads the old one. `path` counts towards the
// limit and is kept even when that is below 1.
void pushRecent(Value& pathCompleter, const QString& path, int limit) {
    Value::List out;
    out.emplace_back(path);
    if (pathCompleter.isList())
        for (const Value& v : pathCompleter.list())
            if (v.toText() != path && int(out.size()) < limit) out.push_back(v);
    pathCompleter = Value(std::move(out));
}

namespace {
// The last checks: the tab checks a step's images at each adjust, several
// times as Run starts the step (and the other steps of its process in
// turn), against the listing kept while its folder stays unchanged (a list
// copied from a kept one shares its texts: the comparison reads none of
// them). A check that asked the disk for a name below a subfolder is never
// kept. Each kept check holds its list and flags: together they hold at
// most kKeptNames names (about 128 MB), the oldest let go first.
struct KeptExistence {
    FolderListing listing;
    Value imList;
    int nimg;
    Value flags;
    std::size_t names;
};
struct LastExistences {
    std::mutex mutex;
    std::deque<KeptExistence> kept; // the latest first
    std::size_t names = 0;
};
constexpr std::size_t kKeptExistences = 4;
constexpr std::size_t kKeptNames = std::size_t(1) << 21;
LastExistences& lastExistences() {
    static LastExistences last;
    return last;
}
} // namespace

Value existenceFlags(const QString& folder, const Value& imList, int nimg) {
    const FolderListing listing(folder);
    LastExistences& last = lastExistences();
    {
        // The lock covers just the lookup; the flags are worked out without it, so two threads may
        // both miss and store equal entries, of which find_if later returns the first.
        const std::lock_guard lock(last.mutex);
        const auto same = std::find_if(last.kept.begin(), last.kept.end(), [&](const KeptExistence& k) {
            return k.listing.sameRead(listing) && k.nimg == nimg && k.imList.sameData(imList);
        });
        if (same != last.kept.end()) {
            std::rotate(last.kept.begin(), same, same + 1);
            return last.kept.front().flags;
        }
    }
    bool askedTheDisk = false;
    Value::List cams;
    if (imList.isList())
        for (const Value& cam : imList.list()) {
            Value::List frames;
            for (std::size_t f = 0; f < 2; ++f) {
                Value::List flags;
                // A missing camera entry or a list shorter than nimg is tested as an empty name,
                // so each camera gets two frames of nimg flags whatever the shape of imList.
                const Value* names = cam.isList() && f < cam.size() ? &cam[f] : nullptr;
                for (int k = 0; k < nimg; ++k) {
                    const bool has = names && names->isList() && std::size_t(k) < names->size();
                    const QString name = has ? (*names)[std::size_t(k)].toText() : QString();
                    askedTheDisk = askedTheDisk || FolderListing::belowSubfolder(name);
                    flags.emplace_back(listing.contains(name));
                }
                frames.emplace_back(std::move(flags));
            }
            cams.emplace_back(std::move(frames));
        }
    Value flags(std::move(cams));
    const std::size_t names = 2 * flags.size() * std::size_t(std::max(0, nimg));
    if (!askedTheDisk && names <= kKeptNames) {
        const std::lock_guard lock(last.mutex);
        last.kept.push_front({listing, imList, nimg, flags, names});
        last.names += names;
        // The entry just added fits the limit by itself, so the loop stops at the latest when it
        // alone is left, and back() is not called on an empty deque.
        while (last.kept.size() > kKeptExistences || last.names > kKeptNames) {
            last.names -= last.kept.back().names;
            last.kept.pop_back();
        }
    }
    return flags;
}

// An empty or malformed value counts as nothing missing, so warningText has to test for an empty
// set before it asks here.
bool anyMissing(const Value& imEx) {
    if (!imEx.isList()) return false;
    for (const Value& cam : imEx.list())
        if (cam.isList())
            for (const Value& frame : cam.list())
                if (frame.isList())
                    for (const Value& flag : frame.list())
                        if (!flag.toBool()) return true;
    return false;
}

int firstListLength(const Value& imList) {
    if (!imList.isList() || imList.size() == 0) return 0;
    const Value& cam = imList[0];
    if (!cam.isList() || cam.size() == 0 || !cam[0].isList()) return 0;
    return int(cam[0].size());
}

// The first reason that holds wins: with an invalid path and an empty set the text names the path.
QString warningText(int OptionDone, bool validPath, int nimg, const Value& imEx) {
    if (OptionDone == 1) return QStringLiteral("Input image files correctly identified!");
    if (!validPath) return QStringLiteral("Invalid input path!");
    if (nimg == 0) return QStringLiteral("Image set empty!");
    if (anyMissing(imEx)) return QStringLiteral("Some image files missing!");
    return QStringLiteral("Issues with identifying input image files!");
}

} // namespace inputImport

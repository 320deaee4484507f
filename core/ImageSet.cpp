/*
 * Groups file names by their digit runs into patterns and, for chosen patterns, builds lists of
 * frame names with flags for those that exist. A scan collects Run and Pattern entries in local
 * tables joined by hash keys, sorts the patterns and writes them to the record as parallel lists,
 * so an index k means the same pattern in each list. genList, checkMatch and genListsFromFrame
 * read these lists back and so depend on an earlier scan. Larger existence checks go through
 * FolderListing, whose folder reads share a small cache guarded by a mutex.
 */
#include "core/ImageSet.h"

#include "core/testSeams.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <limits>

namespace {

const QString kPath = QStringLiteral("path");
const QString kCount = QStringLiteral("count");
const QString kPattern = QStringLiteral("pattern");
const QString kPa = QStringLiteral("pa");
const QString kFname = QStringLiteral("fname");
const QString kFnumb = QStringLiteral("fnumb");
const QString kNdig = QStringLiteral("ndig");
const QString kNimg = QStringLiteral("nimg");
const QString kIndIn = QStringLiteral("ind_in");
const QString kIndFin = QStringLiteral("ind_fin");
const QString kExt = QStringLiteral("ext");
const QString kLink = QStringLiteral("link");
const QString kExts = QStringLiteral("supported_exts");

// Longer runs do not fit a 64-bit number: they stay plain text.
constexpr int kMaxDigits = 18;

// ASCII digits only: QChar::isDigit also accepts digits of other scripts, for which subtracting
// '0' would give a wrong number.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The runs of cam1_a0001.tif are {3, 1, 1} and {6, 4, 1}. The length is stored because the number
// alone loses the leading zeros.
struct Run {
    qsizetype pos;
    int n;
    qint64 number;
};

// Maximal runs of decimal digits, left to right.
std::vector<Run> digitRuns(const QString& name) {
    std::vector<Run> runs;
    const qsizetype size = name.size();
    for (qsizetype p = 0; p < size;) {
        if (!isDigit(name.at(p))) {
            ++p;
            continue;
        }
        qsizetype e = p;
        qint64 number = 0;
        while (e < size && isDigit(name.at(e))) {
            // The number stops growing after 18 digits, which rules out overflow, while e still
            // moves on to the true end of the run.
            if (e - p < kMaxDigits) number = number * 10 + (name.at(e).unicode() - '0');
            ++e;
        }
        if (e - p <= kMaxDigits) runs.push_back({p, static_cast<int>(e - p), number});
        p = e;
    }
    return runs;
}

// A name fits a pattern exactly when one of its runs has the pattern's
// text before, length and text after (the text before a maximal run never
// ends in a digit and the text after never begins with one, so a fit always
// lines up with a maximal run). Names and patterns are grouped by a hash of
// that triple; a group is checked text by text, so collisions do no harm.
std::size_t partsKey(QStringView before, QStringView after, int n) {
    // Only the hash of the text before is multiplied, so the key depends on which side a text
    // stands. The length, at most 18 for the runs used here, goes into the top byte.
    const std::size_t b = qHash(before, 0x5bd1e995u);
    const std::size_t a = qHash(after, 0x1b873593u);
    return (b * 0x9E3779B97F4A7C15ULL) ^ a ^ (static_cast<std::size_t>(n) << 56);
}
std::size_t runKey(QStringView name, qsizetype pos, int n) {
    return partsKey(name.left(pos), name.mid(pos + n), n);
}

// One name with one run left open. pos repeats the length of before for the fnumb field, so code
// that changes before must set pos again. in and fin are the smallest and largest number counted;
// numbers between them may be absent.
struct Pattern {
    QString before;
    QString after;
    qsizetype pos;
    int n;
    QString ext;
    qint64 nimg;
    qint64 in;
    qint64 fin;

    bool fits(QStringView name, const Run& r) const {
        return r.n == n && r.pos == before.size() && name.left(r.pos) == before &&
               name.mid(r.pos + r.n) == after;
    }
    void count(qint64 number) {
        ++nimg;
        in = std::min(in, number);
        fin = std::max(fin, number);
    }
    // Gives cam1_a*{4}.tif for the parts cam1_a, 4 and .tif. The scan also uses this text to tell
    // whether a pattern is already known.
    QString text() const {
        return before + QStringLiteral("*{") + QString::number(n) + QLatin1Char('}') + after;
    }
    // The fixed parts are escaped so that a dot in a file name matches only a dot. There are no
    // anchors, so a plain search also hits longer names.
    QString regex() const {
        return QRegularExpression::escape(before) + QStringLiteral("\\d{") + QString::number(n) +
               QLatin1Char('}') + QRegularExpression::escape(after);
    }
};

// The count starts at 1 with the run's own number, so the name that opens a pattern must not be
// counted for it again. The extension keeps its dot.
Pattern patternOf(const QString& name, const Run& r) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return {
        name.left(r.pos), name.mid(r.pos + r.n), r.pos, r.n, dot < 0 ? QString() : name.mid(dot), 1, r.number,
        r.number};
}

bool endsWithAny(const QString& file, const QStringList& exts) {
    for (const QString& e : exts)
        if (file.endsWith(e)) return true;
    return false;
}

// Partners of every pattern: same length, one differing character; letter
// partners first, then number partners, both by index, then the pattern.
// Texts are grouped by a hash of the text without one position, so the cost
// grows with the number of patterns times their length, not its square.
std::vector<std::vector<int>> partnerLinks(const QStringList& texts) {
    constexpr quint64 B = 1000003ULL;
    const int P = static_cast<int>(texts.size());
    QHash<quint64, std::vector<std::pair<int, int>>> groups; // hash -> (pattern, position)
    for (int k = 0; k < P; ++k) {
        const QString& t = texts[k];
        const qsizetype L = t.size();
        // prefix[i] hashes the first i characters and power[i] is B to the power i, both wrapping
        // modulo 2^64.
        std::vector<quint64> prefix(static_cast<std::size_t>(L + 1), 0),
            power(static_cast<std::size_t>(L + 1), 1);
        for (qsizetype i = 0; i < L; ++i) {
            prefix[i + 1] = prefix[i] * B + t.at(i).unicode() + 1;
            power[i + 1] = power[i] * B;
        }
        quint64 suffix = 0; // hash of t[i+1 ..]
        for (qsizetype i = L - 1; i >= 0; --i) {
            // The shifted prefix plus the suffix is the hash of the text with character i taken
            // out. Mixing in i and L separates texts that agree only after different positions are
            // removed.
            const quint64 h = (prefix[i] * power[L - 1 - i] + suffix) * 0x9E3779B97F4A7C15ULL ^
                              (static_cast<quint64>(i) << 32 | static_cast<quint64>(L));
            groups[h].emplace_back(k, static_cast<int>(i));
            // Must follow the use of suffix above, which may not yet contain character i.
            suffix += (t.at(i).unicode() + 1) * power[L - 1 - i];
        }
    }
    // The partner's character picks the list: between x1 and xa, the first gets xa as a letter
    // partner and the second gets x1 as a number partner. Any character that is not a letter
    // counts as a number.
    std::vector<std::vector<int>> letters(P), numbers(P);
    for (const auto& group : groups) {
        for (std::size_t a = 0; a < group.size(); ++a) {
            for (std::size_t b = a + 1; b < group.size(); ++b) {
                const auto [k, i] = group[a];
                const auto [m, j] = group[b];
                const QString& s = texts[k];
                const QString& u = texts[m];
                if (i != j || s.size() != u.size() || s.at(i) == u.at(i)) continue;
                if (QStringView(s).left(i) != QStringView(u).left(i) ||
                    QStringView(s).mid(i + 1) != QStringView(u).mid(i + 1))
                    continue; // hash collision
                (u.at(i).isLetter() ? letters : numbers)[k].push_back(m);
                (s.at(i).isLetter() ? letters : numbers)[m].push_back(k);
            }
        }
    }
    std::vector<std::vector<int>> links(P);
    for (int k = 0; k < P; ++k) {
        // QHash yields the groups in no fixed order; sorting makes the links repeatable.
        std::sort(letters[k].begin(), letters[k].end());
        std::sort(numbers[k].begin(), numbers[k].end());
        links[k] = letters[k];
        links[k].insert(links[k].end(), numbers[k].begin(), numbers[k].end());
        links[k].push_back(k);
    }
    return links;
}

// The sign uses up one of the n characters: -5 with n = 4 gives -005. Longer numbers are not cut:
// 12345 with n = 4 stays 12345.
QString paddedNumber(qint64 i, int n) {
    const QString digits = QString::number(i < 0 ? -i : i);
    const QString sign = i < 0 ? QStringLiteral("-") : QString();
    const qsizetype pad = std::max<qsizetype>(0, n - sign.size() - digits.size());
    return sign + QString(pad, QLatin1Char('0')) + digits;
}

// Runs during static initialization. The factory builds an ImageSet with an empty path, so
// creating one this way scans no folder.
const bool registered = [] {
    TABpar::registerClass(QStringLiteral("ImageSet"), [] { return std::make_unique<ImageSet>(); });
    return true;
}();

} // namespace

// The constructor creates these fields and stores their names under "lists", from which clearLists
// takes what to empty. A per-pattern field not named here would not be cleared.
const QStringList& ImageSet::listFields() {
    static const QStringList fields{kPattern, kPa,    kFname,  kFnumb, kNdig,
                                    kNimg,    kIndIn, kIndFin, kExt,   kLink};
    return fields;
}

ImageSet::ImageSet(const QString& path, const QStringList& exts) : TABpar(DeferSetup{}) {
    (void)registered;
    addField(kPath, path);
    addField(kCount, 0);
    for (const QString& f : listFields())
        addField(f, Value(Value::List{}));
    addField(QStringLiteral("lists"), Value(listFields()));
    addField(kExts, Value(exts));
    setup(QStringLiteral("ImageSet"), QStringLiteral("Input"));
    appendUnchecked({QStringLiteral("signals"), kFname, kFnumb});
    // Comes last because the scan writes into the fields added above and reads the extensions from
    // the record.
    if (!path.isEmpty()) scanPath(path);
}

void ImageSet::clearLists() {
    (*this)[kCount] = 0;
    for (const QString& f : (*this)[QStringLiteral("lists")].toTextList())
        if (Value* v = find(f)) *v = Value(Value::List{});
}

// Works in four steps: collect patterns name by name, add siblings for other cameras, sort, write
// the lists. The old lists are cleared before the folder is checked, so an unreadable folder does
// not leave the previous patterns behind.
ImageSet& ImageSet::scanPath(const QString& pathIn) {
    pri.Time.blue(QStringLiteral("ImageSet: start scanning path ") + pathIn);
    clearLists();
    const QString folder = myStandardPath(pathIn);
    (*this)[kPath] = folder;

    const QFileInfo info(folder);
    if (!info.isDir()) {
        pri.Error.red(QStringLiteral("ImageSet: the folder %1 does not exist").arg(folder));
    } else if (!(testSeams::imageSetFolderReadable ? testSeams::imageSetFolderReadable(folder) : info.isReadable())) {
        pri.Error.red(QStringLiteral("ImageSet: the folder %1 cannot be read").arg(folder));
        return *this; // no pattern
    }

    const QStringList exts = (*this)[kExts].toTextList();
    // The wildcard is appended directly, so folder has to end in a separator, as it must where
    // genListsFromFrame appends names.
    const QStringList files = findFiles_sorted(folder + QStringLiteral("*.*"));

    // Every listed name and its runs (flat), and the names and patterns of
    // each run key.
    QStringList names;
    std::vector<Run> runs;
    // The runs of name e lie from firstRun[e] up to, but not including, firstRun[e + 1]; the
    // leading 0 makes this hold for the first name.
    std::vector<std::size_t> firstRun{0};
    std::vector<Pattern> patterns;
    QHash<std::size_t, std::vector<int>> patternsByKey;
    QHash<std::size_t, std::vector<std::pair<int, std::size_t>>> listedByKey; // (name, run)
    names.reserve(files.size());
    listedByKey.reserve(64);
    for (const QString& file : files) {
        const int entry = static_cast<int>(names.size());
        names << file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        const QString& name = names.back();
        for (const Run& r : digitRuns(name))
            runs.push_back(r);
        firstRun.push_back(runs.size());
        const std::size_t r0 = firstRun[entry], r1 = firstRun[entry + 1];
        std::vector<std::size_t> keys;
        for (std::size_t r = r0; r < r1; ++r)
            keys.push_back(runKey(name, runs[r].pos, runs[r].n));

        // The extension limits which names open or join patterns here; listedByKey below takes the
        // runs of every name.
        if (endsWithAny(file, exts)) {
            bool fits = false;
            for (std::size_t r = r0; r < r1; ++r) {
                const auto it = patternsByKey.constFind(keys[r - r0]);
                if (it == patternsByKey.constEnd()) continue;
                // The search goes on after a hit, as each run may complete a different pattern:
                // cam2_a0001 can count for both cam*{1}_a0001 and cam2_a*{4}.
                for (int k : *it) {
                    if (!patterns[k].fits(name, runs[r])) continue;
                    patterns[k].count(runs[r].number);
                    fits = true;
                }
            }
            // Example without extensions: cam1_a0001 opens cam*{1}_a0001 and cam1_a*{4}, and
            // cam2_a0001 joins the first. cam2_a0002 fits neither, so it opens cam*{1}_a0002 and
            // cam2_a*{4}; the latter then picks up the earlier cam2_a0001 and holds two names.
            if (!fits && r1 > r0) {
                for (std::size_t r = r0; r < r1; ++r) {
                    patternsByKey[keys[r - r0]].push_back(static_cast<int>(patterns.size()));
                    patterns.push_back(patternOf(name, runs[r]));
                }
                // Earlier names fitting the last new pattern count for it.
                Pattern& last = patterns.back();
                const auto earlier = listedByKey.constFind(keys.back());
                if (earlier != listedByKey.constEnd())
                    for (const auto& [other, r] : *earlier)
                        if (last.fits(names[other], runs[r])) last.count(runs[r].number);
            }
        }
        // Done after the search for earlier names, so that the current name is not counted twice
        // in its own new pattern.
        for (std::size_t r = r0; r < r1; ++r)
            listedByKey[keys[r - r0]].emplace_back(entry, r);
    }

    // A pattern whose fixed text holds a camera number ("cam1_a*{4}") gets
    // the same pattern for the other camera numbers that have files. With one
    // image per camera ("cam2_a0001") the names fit the camera run's pattern
    // first, so camera 2 would have no sequence of its own.
    std::vector<std::pair<qint64, qint64>> cameraNumbers; // [in, fin] by digits
    for (const Pattern& p : patterns) {
        if (!ImageSet::followsCameraWord(p.before)) continue;
        // {1, 0} marks a digit count with no camera numbers yet: the first range found replaces
        // it, and the loop over c below runs zero times for it.
        if (cameraNumbers.size() <= std::size_t(p.n)) cameraNumbers.resize(std::size_t(p.n) + 1, {1, 0});
        auto& range = cameraNumbers[std::size_t(p.n)];
        range = range.first > range.second ? std::pair{p.in, p.fin}
                                           : std::pair{std::min(range.first, p.in), std::max(range.second, p.fin)};
    }
    if (!cameraNumbers.empty()) {
        QSet<QString> known;
        for (const Pattern& p : patterns)
            known.insert(p.text());
        // Siblings are appended behind this bound, so they do not serve as bases themselves.
        const std::size_t found = patterns.size();
        for (std::size_t k = 0; k < found; ++k) {
            if (ImageSet::followsCameraWord(patterns[k].before)) continue;
            // A copy, because part refers into base and the push_back below may move the vector's
            // storage.
            const Pattern base = patterns[k];
            for (bool inBefore : {true, false}) {
                const QString& part = inBefore ? base.before : base.after;
                for (const Run& token : digitRuns(part)) {
                    if (!ImageSet::followsCameraWord(QStringView(part).left(token.pos))) continue;
                    if (std::size_t(token.n) >= cameraNumbers.size()) continue;
                    const auto [in, fin] = cameraNumbers[std::size_t(token.n)];
                    // Tries at most 100 numbers, which bounds the work for a wide range. With
                    // cam1_a0001 and cam2_a0001 the range is 1 to 2, so cam1_a*{4} gets the
                    // sibling cam2_a*{4} with one name.
                    for (qint64 c = in; c <= fin && c - in < 100; ++c) {
                        if (c == token.number) continue;
                        QString changed = part;
                        changed.replace(token.pos, token.n, paddedNumber(c, token.n));
                        Pattern sibling = base;
                        (inBefore ? sibling.before : sibling.after) = changed;
                        sibling.pos = sibling.before.size();
                        if (known.contains(sibling.text())) continue;
                        // The copied counters belong to the base. With in at the maximum and fin
                        // at the minimum, the first counted number sets both.
                        sibling.nimg = 0;
                        sibling.in = std::numeric_limits<qint64>::max();
                        sibling.fin = std::numeric_limits<qint64>::min();
                        const auto listed = listedByKey.constFind(partsKey(sibling.before, sibling.after, sibling.n));
                        if (listed == listedByKey.constEnd()) continue;
                        for (const auto& [other, r] : *listed)
                            if (sibling.fits(names[other], runs[r])) sibling.count(runs[r].number);
                        if (sibling.nimg == 0) continue;
                        known.insert(sibling.text());
                        patterns.push_back(sibling);
                    }
                }
            }
        }
    }

    // Most names first; equal counts keep their order.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a.nimg > b.nimg; });

    // Filled in sorted order. The links are computed from texts in this same order, so the indices
    // they hold are valid for the stored lists.
    Value::List pattern, pa, fname, fnumb, ndig, nimg, indIn, indFin, ext, link;
    QStringList texts;
    for (const Pattern& p : patterns) {
        texts << p.text();
        pattern.emplace_back(texts.back());
        pa.emplace_back(p.regex());
        fname.emplace_back(Value::listOf({p.before, p.n, p.after}));
        fnumb.emplace_back(Value::listOf({static_cast<qint64>(p.pos), p.n}));
        ndig.emplace_back(p.n);
        nimg.emplace_back(p.nimg);
        indIn.emplace_back(p.in);
        indFin.emplace_back(p.fin);
        ext.emplace_back(p.ext);
    }
    for (const std::vector<int>& l : partnerLinks(texts)) {
        Value::List entry;
        for (int k : l)
            entry.emplace_back(k);
        link.emplace_back(std::move(entry));
    }
    (*this)[kCount] = static_cast<qint64>(patterns.size());
    (*this)[kPattern] = std::move(pattern);
    (*this)[kPa] = std::move(pa);
    (*this)[kFname] = std::move(fname);
    (*this)[kFnumb] = std::move(fnumb);
    (*this)[kNdig] = std::move(ndig);
    (*this)[kNimg] = std::move(nimg);
    (*this)[kIndIn] = std::move(indIn);
    (*this)[kIndFin] = std::move(indFin);
    (*this)[kExt] = std::move(ext);
    (*this)[kLink] = std::move(link);

    pri.Time.blue(QStringLiteral("ImageSet: end scanning path ") + folder);
    return *this;
}

// "Cam_" loses its separator and matches as "cam". "webcam" does not match, because the whole run
// of letters is compared. An empty text gives false.
bool ImageSet::followsCameraWord(QStringView before) {
    while (!before.isEmpty() && QStringLiteral("_-. ").contains(before.back())) before.chop(1);
    qsizetype start = before.size();
    while (start > 0 && before[start - 1].isLetter()) --start;
    const QString word = before.mid(start).toString().toLower();
    return word == QLatin1String("cam") || word == QLatin1String("camera") || word == QLatin1String("c");
}

bool ImageSet::checkMatch(const QString& name, int k) const {
    if (k < 0 || k >= count()) return false;
    const Value& f = (*this)[kFname][static_cast<std::size_t>(k)];
    const QString& before = f[0].toText();
    const int n = f[1].toInt();
    const QString& after = f[2].toText();
    // Once the total length is right, before and after cannot overlap, and exactly n characters
    // remain between them to be tested.
    if (name.size() != before.size() + n + after.size()) return false;
    if (!name.startsWith(before) || !name.endsWith(after)) return false;
    const QStringView run = QStringView(name).mid(before.size(), n);
    return std::all_of(run.begin(), run.end(), isDigit);
}

// With the parts cam1_a, 4 and .tif, 12 gives cam1_a0012.tif. 12345 gives cam1_a12345.tif, which
// checkMatch does not accept for that pattern.
QString ImageSet::nameF(const Value& fname, qint64 i) {
    return fname[0].toText() + paddedNumber(i, fname[1].toInt()) + fname[2].toText();
}

QString ImageSet::nameF(const Value& fname, const QString& i) {
    return fname[0].toText() + i + fname[2].toText();
}

// Reads by position alone, without comparing the text around it: [6, 4] on cam1_a0012.tif gives
// 12. A name that is too short or a non-digit in that place gives no value; the limit of 18 digits
// prevents overflow.
std::optional<qint64> ImageSet::numbF(const Value& fnumb, const QString& name) {
    const qsizetype pos = fnumb[0].toInt64();
    const int n = fnumb[1].toInt();
    if (pos < 0 || n <= 0 || n > kMaxDigits || pos + n > name.size()) return std::nullopt;
    qint64 number = 0;
    for (const QChar c : QStringView(name).mid(pos, n)) {
        if (!isDigit(c)) return std::nullopt;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

// The numbers for i = 1, npairs = 3 and step = 2 are 1, 3 and 5. They are not checked against in
// and fin, nor the names against the disk.
QStringList ImageSet::genList(int k, qint64 i, int npairs, qint64 step) const {
    if (k >= count()) {
        pri.Error.red(QStringLiteral("Trying to access a non-existing index position (%1) in the image set "
                                     "structure (%2 sets identified)")
                          .arg(k)
                          .arg(count()));
        return {};
    }
    if (step == 0 || npairs <= 0) return {};
    QStringList out;
    out.reserve(npairs);
    if (k < 0) {
        for (int m = 0; m < npairs; ++m)
            out << QString();
        return out;
    }
    const Value& f = (*this)[kFname][static_cast<std::size_t>(k)];
    for (int m = 0; m < npairs; ++m)
        out << nameF(f, i + m * step);
    return out;
}

ImageSet::PairLists ImageSet::genListsFromFrame(const std::vector<int>& frame_1,
                                                const std::vector<int>& frame_2, qint64 i, int npairs,
                                                qint64 step, bool FlagTR) const {
    const std::size_t C = frame_1.size();
    const int n = std::max(npairs, 0);
    // Filled with empty names first, so a negative i still gives two frames of n entries for each
    // camera.
    std::vector<std::array<QStringList, 2>> names(C);
    for (auto& cam : names)
        for (auto& frame : cam)
            for (int m = 0; m < n; ++m)
                frame << QString();

    if (i >= 0) {
        for (std::size_t c = 0; c < C; ++c) {
            qint64 s = step;
            const int f1 = frame_1[c];
            // Turns the caller's code into an index: k + 1 becomes k, 0 becomes -1 and is handled
            // next, and -1 becomes -2, for which genList gives empty names. A camera beyond the
            // end of frame_2 is treated like -1.
            int f2 = c < frame_2.size() ? frame_2[c] - 1 : -2;
            qint64 i2 = i;
            // With i = 1, step = 1 and 3 pairs, the first frames are 1, 3, 5 and the second 2, 4,
            // 6; the doubled step keeps the pairs from sharing images.
            if (f2 == -1) { // "-": the images between the first frames
                f2 = f1;
                i2 = i + s;
                s *= 2;
            }
            if (!FlagTR) {
                names[c][0] = genList(f1, i, npairs, s);
                names[c][1] = genList(f2, i2, npairs, s);
                continue;
            }
            // Time-resolved: consecutive pairs share an image.
            const int h = npairs / 2 + 1;
            // Both lists together hold 2h images, at least the npairs + 1 needed. For 3 pairs h is
            // 2: 1, 3 and 2, 4 interleave to 1, 2, 3, 4, so the first frames are 1, 2, 3 and the
            // second 2, 3, 4.
            const QStringList a = genList(f1, i, h, s);
            const QStringList b = genList(f2, i2, h, s);
            QStringList sequence;
            for (qsizetype m = 0; m < std::min(a.size(), b.size()); ++m)
                sequence << a[m] << b[m];
            names[c][0] = sequence.mid(0, n);
            names[c][1] = sequence.mid(1, n);
        }
    }

    const QString folder = (*this)[kPath].toText();
    // A few names (an example list) are asked for one by one; more are
    // looked up in one listing of the folder.
    const std::size_t nameCount = C * 2 * std::size_t(n);
    std::optional<FolderListing> listing;
    if (nameCount > 32) listing.emplace(folder);
    Value::List imList, imEx;
    for (const auto& cam : names) {
        Value::List camNames, camEx;
        for (const QStringList& frame : cam) {
            Value::List flags;
            for (const QString& name : frame)
                flags.emplace_back(listing ? listing->contains(name) : !name.isEmpty() && QFileInfo::exists(folder + name));
            camNames.emplace_back(Value(frame));
            camEx.emplace_back(std::move(flags));
        }
        imList.emplace_back(std::move(camNames));
        imEx.emplace_back(std::move(camEx));
    }
    return {Value(std::move(imList)), Value(std::move(imEx))};
}

namespace {
// Applied both when a listing is stored and when a name is looked up; if the two differed,
// existing files would seem absent.
QString foldedName(const QString& name) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return name.toCaseFolded();
#else
    return name;
#endif
}

// The last listings, kept while their folder's time stamp stays. A change
// within the stamp's resolution of a listing could go unseen, so a folder
// changed shortly before it was listed is not kept. A few are kept, as a
// step shown often lists its own folder and a default one in turn.
struct KeptListing {
    QString folder;
    QDateTime modified;
    // Shared, so a FolderListing keeps its names after the cache drops the entry, and sameRead can
    // compare pointers.
    std::shared_ptr<const QSet<QString>> names;
};

struct ListingCache {
    QMutex mutex;
    std::deque<KeptListing> kept; // the latest first
};

ListingCache& listingCache() {
    static ListingCache cache;
    return cache;
}

constexpr qint64 kStampResolutionMs = 2000;
constexpr std::size_t kKeptListings = 4;

// The caller must hold the mutex, and the iterator is good only until kept changes.
std::deque<KeptListing>::iterator keptListingOf(ListingCache& cache, const QString& folder) {
    return std::find_if(cache.kept.begin(), cache.kept.end(),
                        [&folder](const KeptListing& k) { return k.folder == folder; });
}

// Does not descend into subfolders, which is why contains asks for names below them separately.
std::shared_ptr<const QSet<QString>> listNames(const QString& folder) {
    if (testSeams::folderRead) testSeams::folderRead(folder);
    auto names = std::make_shared<QSet<QString>>();
    // Names only: every kind of entry, unsorted, so that no entry is asked
    // for its type or size.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        names->insert(foldedName(it.fileName()));
    }
    return names;
}

} // namespace

FolderListing::FolderListing(const QString& folder) : folder_(folder) {
    // Taken before the folder is read: if it changes during the reading, the kept stamp is the
    // older one and a later request lists the folder again.
    const QDateTime modified = QFileInfo(folder).lastModified();
    ListingCache& cache = listingCache();
    {
        const QMutexLocker lock(&cache.mutex);
        const auto same = keptListingOf(cache, folder);
        if (same != cache.kept.end()) {
            if (modified.isValid() && same->modified == modified) {
                // Copied before the rotation, which moves this entry to the front and can leave
                // same pointing at another one.
                names_ = same->names;
                std::rotate(cache.kept.begin(), same, same + 1);
                return;
            }
            cache.kept.erase(same);
        }
    }
    const QDateTime listedAt = QDateTime::currentDateTimeUtc();
    names_ = listNames(folder);
    // A folder changed 1500 ms before the listing is used but not kept. A time stamp in the future
    // gives a negative distance and is not kept either.
    if (!modified.isValid() || modified.msecsTo(listedAt) <= kStampResolutionMs) return;
    const QMutexLocker lock(&cache.mutex);
    // Searched again because the lock was free during the reading, so another thread may have
    // stored the same folder.
    const auto same = keptListingOf(cache, folder);
    if (same != cache.kept.end()) cache.kept.erase(same);
    cache.kept.push_front({folder, modified, names_});
    // Hits move to the front, so the back is the entry that has gone unused longest.
    if (cache.kept.size() > kKeptListings) cache.kept.pop_back();
}

bool FolderListing::belowSubfolder(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

bool FolderListing::contains(const QString& name) const {
    if (name.isEmpty()) return false;
    // Joined without a separator, so folder_ has to end in one.
    if (belowSubfolder(name)) return QFileInfo::exists(folder_ + name);
    return names_->contains(foldedName(name));
}

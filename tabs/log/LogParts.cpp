/*
 * Works out from the text alone where its parts begin and which of them a view shows; nothing is
 * stored between calls.
 */
#include "tabs/log/LogParts.h"

#include <algorithm>

namespace logParts {

qsizetype count(QStringView text) { return std::max<qsizetype>(1, (text.size() + kPartChars - 1) / kPartChars); }

qsizetype start(QStringView text, qsizetype k) {
    if (k <= 0) return 0;
    // Past this test k * kPartChars lies inside the text, so the indexing below is in range.
    if (k >= count(text)) return text.size();
    const qsizetype at = k * kPartChars;
    if (text[at - 1] == QLatin1Char('\n')) return at;
    const qsizetype partEnd = std::min(at + kPartChars, text.size());
    const qsizetype lf = text.first(partEnd).indexOf(QLatin1Char('\n'), at);
    // A line starting exactly at partEnd belongs to the next part. With parts of 262144
    // characters, a first line break at 262150 makes part 1 start at 262151.
    if (lf >= 0 && lf + 1 < partEnd) return lf + 1;
    return text[at].isLowSurrogate() && text[at - 1].isHighSurrogate() ? at + 1 : at;
}

Window end(QStringView text) {
    const qsizetype n = count(text);
    Window w;
    w.first = std::max<qsizetype>(0, n - 2);
    w.parts = n - w.first;
    w.from = start(text, w.first);
    w.to = text.size();
    w.isEnd = true;
    return w;
}

Window part(QStringView text, qsizetype k) {
    // With five parts, k = 3 or 4 gives the window of parts 3 and 4 together, and k = 2 gives part
    // 2 alone.
    if (k >= count(text) - 2) return end(text);
    Window w;
    w.first = std::max<qsizetype>(0, k);
    w.parts = 1;
    w.from = start(text, w.first);
    w.to = start(text, w.first + 1);
    w.isEnd = false;
    return w;
}

} // namespace logParts

/*
 * Formats durations and divides a run's processors between worker processes and threads. The clock
 * helper takes whole seconds only, so its caller settles range and rounding first. The split is
 * found by trying each thread count in turn and keeping the fastest.
 */
#include "core/runStats.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {
QString clockText(long long totalSeconds) {
    const long long days = totalSeconds / 86400;
    const long long rest = totalSeconds % 86400;
    QString t = QStringLiteral("%1:%2:%3")
                    .arg(rest / 3600)
                    .arg((rest % 3600) / 60, 2, 10, QLatin1Char('0'))
                    .arg(rest % 60, 2, 10, QLatin1Char('0'));
    if (days > 0) t = QStringLiteral("%1 %2, ").arg(days).arg(days == 1 ? "day" : "days") + t;
    return t;
}
} // namespace

QString deltaTime2String(double dt, bool FlagMilliseconds) {
    // NaN and infinity become zero here, so an infinite time is not shown as the longest one.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    // The longest time shown: 999999999 days, 23:59:59 (beyond it the
    // conversions to whole seconds would overflow).
    constexpr double kLongest = 999999999.0 * 86400 + 86399;
    dt = std::min(dt, kLongest);
    if (!FlagMilliseconds) return clockText(static_cast<long long>(std::nearbyint(dt))); // default mode: to even
    // Whole seconds and milliseconds apart: dt * 1000 loses the milliseconds of long times.
    long long seconds = static_cast<long long>(dt);
    long long ms = std::llround((dt - static_cast<double>(seconds)) * 1000.0);
    // Rounding can fill up the second: 1.9997 gives 1 and 1000, which carries to 2 and 0.
    if (ms == 1000) ++seconds, ms = 0;
    return clockText(seconds) + QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
}

std::pair<int, int> optimalPivCores(int totCore, int nImgs, double penCore) {
    totCore = std::max(1, totCore);
    if (nImgs <= 0) return {1, 1};
    double power = 1, step = 1, best = 0;
    int chosen = 1;
    for (int t = 1; t <= totCore; ++t) {
        const int p = totCore / t;
        const double cycles = std::ceil(double(nImgs) / p);
        const double rate = power / cycles;
        // Strictly greater, so a tie keeps fewer threads: 8 processors, 4 pairs and penCore 1 give
        // rate 2 at t = 2, 4 and 8, and {2, 4} is returned.
        if (rate > best) {
            best = rate;
            chosen = t;
        }
        step *= penCore;
        power += step;
    }
    return {chosen, totCore / chosen};
}

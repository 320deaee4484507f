#pragma once
// Clocks of the benchmark's own process (Linux): its age, its CPU time and
// its peak memory, as a user's `time` and `top` would tell them.

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace benchClock {

// Seconds since the process started, loader included.
inline double processAge() {
    std::ifstream stat("/proc/self/stat");
    std::string s;
    std::getline(stat, s);
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string field;
    for (int k = 3; k < 22; ++k) rest >> field;
    unsigned long long startTicks = 0;
    rest >> startTicks;
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    return uptime - double(startTicks) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds, user and system, of RUSAGE_SELF (every thread) or
// RUSAGE_THREAD (the calling one).
inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

inline long peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

} // namespace benchClock

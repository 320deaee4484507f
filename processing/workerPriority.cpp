/*
 * Raises the calling thread's nice value on Linux or sets it below normal on Windows, and returns
 * at once when the increment is zero or less.
 */
#include "processing/workerPriority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#elif defined(_WIN32)
#include <windows.h>
#endif

void lowerWorkerThreadPriority() {
    if constexpr (workerNiceIncrement <= 0) return;
#if defined(__linux__)
    // On Linux the nice value belongs to the thread (its kernel task id).
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // A nice value of -1 is a valid result of getpriority, so only errno, cleared beforehand,
    // tells a failure.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    setpriority(PRIO_PROCESS, tid, now + workerNiceIncrement > 19 ? 19 : now + workerNiceIncrement);
#elif defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

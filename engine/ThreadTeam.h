#pragma once
// A small fork-join team of worker threads owned by one engine object.
// The caller's thread never computes while the team works: it waits and polls
// the stop request, so a stop is noticed within a few milliseconds.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <atomic>

namespace Fluxa_lib {

// Runs body(begin, end) over [0, n), possibly on several threads; callers give the
// same result whatever the split.
using ParallelRange = std::function<void(int n, const std::function<void(int, int)>& body)>;
inline const ParallelRange serialRange = [](int n, const std::function<void(int, int)>& body) {
    if (n > 0) body(0, n);
};

class ThreadTeam {
public:
    // body(begin, end, threadIndex) handles items [begin, end).
    using Body = std::function<void(int, int, int)>;
    // Asked on the caller's thread; true stops the loop (remaining chunks are skipped).
    using StopPoll = std::function<bool()>;

    // Throws EngineError when the system refuses the threads.
    explicit ThreadTeam(int nThreads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    int size() const { return m_size; }

    // Runs body over [0, n) in chunks of at most `chunk` items. Returns false
    // when stopped. An exception thrown by body is rethrown here.
    bool parallelFor(int n, int chunk, const Body& body, const StopPoll& stop);

private:
    void stopThreads();
    void workerLoop(int index);
    void runChunks(int index);

    int m_size = 1;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    long m_generation = 0;
    int m_running = 0;
    bool m_quit = false;

    // current job
    const Body* m_body = nullptr;
    int m_n = 0, m_chunk = 1;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_cancel{false};
    std::exception_ptr m_error;
};

} // namespace Fluxa_lib

/*
 * Runs a body over the range 0 to n on worker threads that are started once and reused.
 * parallelFor publishes the job under the mutex and raises the generation; the workers wake, claim
 * chunks from a shared counter and report back, while the caller only waits and polls for a stop.
 * A team of one has no threads and works in the caller. The members hold a single job, so calls on
 * one team must not overlap or nest.
 */
#include "engine/ThreadTeam.h"

#include "engine/Fluxa_lib.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace Fluxa_lib {

namespace {
constexpr auto pollInterval = std::chrono::milliseconds(10);
}

ThreadTeam::ThreadTeam(int nThreads) : m_size(std::max(1, nThreads)) {
    if (m_size <= 1) return;
    try {
        m_threads.reserve(m_size);
        for (int i = 0; i < m_size; ++i) m_threads.emplace_back([this, i] { workerLoop(i); });
    } catch (const std::exception& e) {
        // Threads already started must be joined before the object goes, or
        // their destruction ends the program.
        stopThreads();
        throw EngineError("PIV_Run", "Cannot start " + std::to_string(m_size) + " engine threads: " + e.what() +
                                         ". Use fewer threads.");
    }
}

ThreadTeam::~ThreadTeam() { stopThreads(); }

void ThreadTeam::stopThreads() {
    {
        // Setting the flag under the mutex keeps a worker from missing it between its test and its
        // sleep.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
    m_threads.clear();
}

void ThreadTeam::runChunks(int index) {
    while (!m_cancel.load(std::memory_order_relaxed)) {
        // With n = 10 and chunks of 4 the claims start at 0, 4 and 8, the last one cut to 8..10; a
        // claim of 12 ends the loop.
        const int begin = m_next.fetch_add(m_chunk);
        if (begin >= m_n) break;
        try {
            (*m_body)(begin, std::min(m_n, begin + m_chunk), index);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            // Only the first exception is kept; chunks already running still finish.
            if (!m_error) m_error = std::current_exception();
            m_cancel = true;
        }
    }
}

void ThreadTeam::workerLoop(int index) {
    long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // Comparing generations stops a worker from repeating a finished job, and lets a late
            // one still find a new job.
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit) return;
            seen = m_generation;
        }
        runChunks(index);
        {
            std::lock_guard lock(m_mutex);
            if (--m_running == 0) m_done.notify_all();
        }
    }
}

bool ThreadTeam::parallelFor(int n, int chunk, const Body& body, const StopPoll& stop) {
    if (n <= 0) return !(stop && stop());
    chunk = std::max(1, chunk);
    if (m_size == 1) {
        auto last = std::chrono::steady_clock::now();
        for (int begin = 0; begin < n; begin += chunk) {
            body(begin, std::min(n, begin + chunk), 0);
            const auto now = std::chrono::steady_clock::now();
            if (stop && now - last >= pollInterval) {
                last = now;
                if (stop()) return false;
            }
        }
        return true;
    }
    {
        std::lock_guard lock(m_mutex);
        m_body = &body;
        m_n = n;
        m_chunk = chunk;
        m_next = 0;
        m_cancel = false;
        m_error = nullptr;
        // Every worker reports, even one that got no chunk.
        m_running = m_size;
        ++m_generation;
    }
    m_wake.notify_all();
    bool stopped = false;
    std::exception_ptr pollError; // the workers use the caller's body: they finish before it leaves
    std::unique_lock lock(m_mutex);
    while (m_running > 0) {
        if (m_done.wait_for(lock, pollInterval, [&] { return m_running == 0; })) break;
        if (!stopped && !pollError && stop) {
            // Workers need the mutex to report, so it is not held during the callback.
            lock.unlock();
            try {
                stopped = stop();
            } catch (...) {
                pollError = std::current_exception();
            }
            lock.lock();
            if (stopped || pollError) m_cancel = true;
        }
    }
    m_body = nullptr;
    auto e = pollError ? pollError : m_error;
    m_error = nullptr;
    if (e) std::rethrow_exception(e);
    return !stopped;
}

} // namespace Fluxa_lib

/*
 * Runs the items of a step on a fixed set of threads, or in the calling thread, through three
 * queues. A run queues its items followed by one end marker per task; each task pulls items until
 * it meets a marker, puts each result in qProcessed and, after its wrap-up, an end notice in qOut.
 * The calling thread meanwhile polls: it stores the results, runs the callback on them and counts
 * notices and failures until each launched task is accounted for. The run record lives on the
 * caller's stack and the tasks refer to it, so polling must not end before the last task has.
 */
#include "processing/parForMulti.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "processing/workerPriority.h"

#include <chrono>
#include <cmath>

// ---------------------------------------------------------------- pool

ParForPool::ParForPool() : numCoresParPool_(std::max(1, NUMTHREADS_MAX() / 2)) {}

int ParForPool::numCoresParPool() const {
    std::lock_guard lock(mutex_);
    return numCoresParPool_;
}

ParForPool::~ParForPool() {
    closeParPool();
}

// Does nothing when the threads already run or the pool was closed, since closing_ is never reset.
// New threads block on the mutex in workerLoop until this call releases it.
void ParForPool::startParPool(int n) {
    std::lock_guard lock(mutex_);
    if (!threads_.empty() || closing_) return;
    n = std::max(1, n);
    threads_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this] { workerLoop(); });
    numCoresParPool_ = n;
}

bool ParForPool::started() const {
    std::lock_guard lock(mutex_);
    return !threads_.empty() && !closing_;
}

// The threads are moved out under the lock but joined without it, because workers need the mutex
// to take the remaining jobs and to leave. Jobs accepted before the close still run, so this can
// wait for long. It must not be called from a job: a thread cannot join itself.
void ParForPool::closeParPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        if (threads_.empty()) return;
        closing_ = true;
        threads.swap(threads_);
    }
    cv_.notify_all();
    for (auto& t : threads)
        t.join();
}

bool ParForPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (threads_.empty() || closing_) return false;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

void ParForPool::workerLoop() {
    lowerWorkerThreadPriority();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Closing alone does not end a worker: with two jobs still queued, both are taken
            // first, so an accepted job is not dropped.
            if (jobs_.empty()) return; // closing and idle
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so that other workers can take jobs meanwhile. The job must catch
        // its own exceptions, as one leaving a thread ends the program.
        job();
    }
}

// ---------------------------------------------------------------- run

struct ParForMul::Run {
    const ParForHooks& hooks;
    const std::vector<Value>& names;
    Value& callerArgs;
    ParForRunResult result;
    int nMarkers = 0;
    std::mutex wrapMutex;       // wrap-ups and failures one at a time
    std::atomic<int> failed{0}; // tasks that ended with a failure
};

ParForMul::ParForMul()
    : numUsedCores_(std::max(1, NUMTHREADS_MAX() / 2)), numCoresParPool_(std::max(1, NUMTHREADS_MAX() / 2)) {}

// Must come before any task starts. The queue is first in, first out, so the markers come after
// the items: 5 items and 3 tasks give indices 0 to 4, then -1 three times, one for each task.
void ParForMul::startRun(Run& run, int nMarkers) {
    parForCom_.eventExit.clear();
    p_ = Value(); // null unless a wrap-up of this run merges
    flagError_.store(false);
    const std::size_t n = run.names.size();
    run.result.flags.assign(n, nonProcessed);
    run.result.outputs.assign(n, Value());
    run.nMarkers = nMarkers;
    for (std::size_t i = 0; i < n; ++i)
        parForCom_.q.put({static_cast<int>(i), run.names[i]});
    for (int k = 0; k < nMarkers; ++k)
        parForCom_.q.put({-1, Value(-1)});
}

// The first item goes to initTask, which returns its result along with the state; only later items
// reach hooks.task. A task whose first pull is a marker builds no state and ends with a null
// value. The exit event is not tested here: after a stop the remaining items are still passed to
// the hooks.
std::tuple<int, bool, Value> ParForMul::launchTask(int procId, const ParForHooks& hooks, Value& args) {
    bool flagHasWorked = false;
    Value final;
    ParForWorkItem item = parForCom_.q.get();
    if (item.index >= 0) {
        flagHasWorked = true;
        auto [flag, var, P] = hooks.initTask(parForCom_.eventExit, item.name, procId, args);
        parForCom_.qProcessed.put({procId, flag, item.index, std::move(var)});
        for (;;) {
            item = parForCom_.q.get();
            if (item.index < 0) break;
            auto [f, v] = hooks.task(item.name, procId, P, args);
            parForCom_.qProcessed.put({procId, f, item.index, std::move(v)});
        }
        final = hooks.finalTask(procId, P, args);
    }
    if (final.isNull()) flagHasWorked = false;
    return {procId, flagHasWorked, std::move(final)};
}

void ParForMul::completionHandler(Run& run, int procId, bool flagHasWorked, const Value& final) {
    {
        std::lock_guard lock(run.wrapMutex);
        try {
            // Wrap-ups run in the order the tasks end, and each replaces p_. One that throws
            // leaves the value of the wrap-up before it.
            if (run.hooks.wrapUp) p_ = run.hooks.wrapUp(procId, flagHasWorked, final, run.callerArgs);
        } catch (...) {
            exception_ = std::current_exception();
            exceptionText_ = printException(QStringLiteral("Error in the wrap-up of task %1").arg(procId),
                                           true, exception_);
            flagError_.store(true);
            parForCom_.eventExit.set();
        }
    }
    // A failed wrap-up ends the run with an error but still gives its notice,
    // so the caller never waits for it. The notice is the last touch of the
    // run, which the caller may end as soon as it sees it.
    parForCom_.qOut.put({procId, flagHasWorked});
}

void ParForMul::errorHandler(Run& run, std::exception_ptr error) {
    {
        std::lock_guard lock(run.wrapMutex);
        exception_ = error;
        exceptionText_ = printException(QString(), true, error);
        flagError_.store(true);
        parForCom_.eventExit.set();
    }
    // Comes after the lock is released, as the last touch of the run: once poll counts this
    // failure the caller may end the run, and its mutex with it. A failed task puts no notice, so
    // it is counted once.
    run.failed.fetch_add(1);
}

void ParForMul::readQOutProcess(Run& run) {
    const double nElements = static_cast<double>(run.names.size());
    while (auto r = parForCom_.qProcessed.tryGet()) {
        // The queue size includes the markers. With 10 items, 4 tasks and 7 entries left, all
        // markers among them, 3 items wait and the fraction is 0.7: items taken, not items
        // finished.
        const double waiting = static_cast<double>(parForCom_.q.size()) - run.nMarkers;
        const double perc = nElements > 0 ? 1.0 - waiting / nElements : 1.0;
        const auto i = static_cast<std::size_t>(r->index);
        run.result.outputs[i] = std::move(r->var);
        run.result.flags[i] = r->flag;
        if (run.hooks.callBack &&
            run.hooks.callBack(true, perc, r->procId, r->flag, run.names[i], run.result.outputs[i]))
            parForCom_.eventExit.set();
    }
}

void ParForMul::poll(Run& run, int launched) {
    const auto pause = std::chrono::duration<double>(sleepTime_);
    int seen = 0;
    try {
        while (seen + run.failed.load() < launched) {
            if (parForCom_.qOut.tryGet()) {
                ++seen;
                continue;
            }
            if (parForCom_.qProcessed.empty()) {
                Value none;
                // With no result waiting, the callback still gets a call without data, so it can
                // ask for a stop while long items run.
                if (run.hooks.callBack &&
                    run.hooks.callBack(false, std::nan(""), -1, nonProcessed, Value(), none))
                    parForCom_.eventExit.set();
            } else {
                readQOutProcess(run);
            }
            // An end notice cuts the pause short: the last task's end is seen at once.
            parForCom_.qOut.waitNotEmpty(pause);
        }
        // A task puts its last results before its notice, so some may still be queued when the
        // count is reached.
        readQOutProcess(run);
    } catch (...) {
        // A failing callback ends the run, once every task has ended: the
        // tasks use the run and the queues until then.
        parForCom_.eventExit.set();
        while (seen + run.failed.load() < launched)
            if (parForCom_.qOut.waitNotEmpty(pause) && parForCom_.qOut.tryGet()) ++seen;
        parForCom_.clearAll();
        throw;
    }
    // Left-over markers, such as those of failed tasks, go only now: a task still pulling would
    // lose its marker and wait in get() without end.
    parForCom_.clearAll();
}

ParForRunResult ParForMul::parForExtPool(ParForPool& parPool, const std::vector<Value>& names, Value args,
                                         const ParForHooks& hooks) {
    Run run{hooks, names, args, {}, 0, {}, {}};
    // May exceed the number of pool threads: the extra tasks wait as jobs, then pull whatever is
    // left or just their marker.
    const int launched = std::max(1, numUsedCores_);
    startRun(run, launched);
    // Each task works on its own copy of the arguments, all made before the
    // first task starts: a finished task's wrap-up writes the caller's.
    std::vector<Value> copies(static_cast<std::size_t>(launched), args);
    for (int procId = 0; procId < launched; ++procId) {
        auto job = [this, &run, procId,
                    taskArgs = std::move(copies[static_cast<std::size_t>(procId)])]() mutable {
            try {
                auto [pid, worked, final] = launchTask(procId, run.hooks, taskArgs);
                completionHandler(run, pid, worked, final);
            } catch (...) {
                errorHandler(run, std::current_exception());
            }
        };
        // A refused job is recorded as a failed task, thrown and caught to obtain an exception
        // pointer; otherwise poll would wait for an end that never comes.
        if (!parPool.submit(std::move(job))) {
            try {
                throw std::runtime_error("The worker pool is not running");
            } catch (...) {
                errorHandler(run, std::current_exception());
            }
        }
    }
    poll(run, launched);
    run.result.p = p_;
    run.result.flagError = flagError_.load();
    return std::move(run.result);
}

// All items and the wrap-up are done before poll hands out the results, so a stop asked for by the
// callback comes too late to spare an item. The notice is put by hand because poll waits for one.
ParForRunResult ParForMul::simpleFor(const std::vector<Value>& names, Value args, const ParForHooks& hooks) {
    Run run{hooks, names, args, {}, 0, {}, {}};
    startRun(run, 1);
    try {
        Value taskArgs = args;
        auto [pid, worked, final] = launchTask(0, hooks, taskArgs);
        if (hooks.wrapUp) p_ = hooks.wrapUp(pid, worked, final, args);
        parForCom_.qOut.put({pid, worked});
    } catch (...) {
        // startRun does not empty the queues, so items and markers left here would enter the next
        // run.
        parForCom_.clearAll();
        throw;
    }
    poll(run, 1);
    run.result.p = p_;
    run.result.flagError = flagError_.load();
    return std::move(run.result);
}

std::pair<std::unique_ptr<ParForPool>, std::unique_ptr<ParForMul>> initParForAsync(int n) {
    auto pool = std::make_unique<ParForPool>();
    auto mul = std::make_unique<ParForMul>();
    mul->numUsedCores_ = n;
    mul->numCoresParPool_ = n;
    pool->startParPool(n);
    return {std::move(pool), std::move(mul)};
}

void prLock(const QString& text) {
    try {
        PrintQZ(PrintQZ::blue, PrintQZ::faceStd, PrintQZPriority::medium).pr({text});
    } catch (...) {
        PrintQZ().pr({printExceptionMasterParFor(QString(), true)});
    }
}

QString printExceptionMasterParFor(const QString& stringa, bool flagMessage) {
    if (!flagMessage) return {};
    QString text = printException(stringa, true);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

#pragma once
// Parallel for over the worker pool: the items of a step are pulled from a
// shared work queue by one long-lived task per worker; each task builds its
// state (an engine object, an accumulator) with its first item, handles the
// rest with it and ends with a final value that the caller merges.
//
// Workers are threads. Everything that crosses between the caller and a
// task is a Value copy: names, per-item results, final values, and the
// task's own copy of the run's arguments, so a process backend can replace
// the thread pool without changing the hooks.

#include "core/Value.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

// Thread-safe FIFO queue.
template <class T> class ParForQueue {
public:
    void put(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        // Notified under the lock: once a taker has the item, the putter no
        // longer touches the queue, which may then go (the end notice of a
        // run's last task). Getters and waitNotEmpty share the condition.
        cv_.notify_all();
    }
    T get() { // waits as long as needed
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    // Waits until an item is there or the time is up; true when one is.
    template <class Rep, class Period> bool waitNotEmpty(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [this] { return !items_.empty(); });
    }
    std::optional<T> tryGet() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<T> items_;
};

// Shared stop event; the task-side hooks test it between items.
class ParForEvent {
public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            flag_.store(true);
        }
        cv_.notify_all();
    }
    void clear() { flag_.store(false); }
    bool is_set() const { return flag_.load(); }
    // Waits until the event is set or the time is up; true when it is set.
    template <class Rep, class Period> bool wait(std::chrono::duration<Rep, Period> timeout) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [this] { return flag_.load(); });
    }

private:
    std::atomic<bool> flag_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
};

struct ParForWorkItem {
    int index;
    Value name;
};
struct ParForResult {
    int procId;
    int flag;
    int index;
    Value var;
};
struct ParForNotice {
    int procId;
    bool flagHasWorked;
};

// The objects shared by the caller and every task.
struct ParForCom {
    ParForQueue<ParForWorkItem> q;
    ParForQueue<ParForResult> qProcessed;
    ParForQueue<ParForNotice> qOut;
    ParForEvent eventExit;
    void clearAll() {
        q.clear();
        qOut.clear();
        qProcessed.clear();
    }
};

// Per-task state built by initTask (an engine object, an accumulator, ...).
using ParForState = std::shared_ptr<void>;

// The five functions of a run. `args` is the task's own copy of the run's
// arguments (in wrapUp: the caller's). A null final value means the task did
// no work.
struct ParForHooks {
    std::function<std::tuple<int, Value, ParForState>(ParForEvent& eventExit, const Value& name, int procId,
                                                      Value& args)>
        initTask;
    std::function<std::pair<int, Value>(const Value& name, int procId, ParForState& P, Value& args)> task;
    std::function<Value(int procId, ParForState& P, Value& args)> finalTask;
    std::function<Value(int procId, bool flagHasWorked, const Value& final, Value& args)> wrapUp;
    // New-data flag, fraction done, procId, flag, name, var (stored result;
    // changes to it change the stored output). True asks for a stop.
    std::function<bool(bool newData, double perc, int procId, int flag, const Value& name, Value& var)>
        callBack;
};

struct ParForRunResult {
    Value p;                    // value of the latest wrap-up
    std::vector<int> flags;     // per item: its result flag, or nonProcessed
    std::vector<Value> outputs; // per item: its var, or null
    bool flagError = false;
};

// The worker pool: long-lived threads that run launched tasks.
class ParForPool {
public:
    ParForPool();
    ~ParForPool();
    ParForPool(const ParForPool&) = delete;
    ParForPool& operator=(const ParForPool&) = delete;

    void startParPool(int n); // once per holder
    void startParPoolAsync(int n) { startParPool(n); }
    void closeParPool(); // accepts no further task; joins idle workers
    bool started() const;
    int numCoresParPool() const;

    // Runs job on a pool thread; false when the pool is closed or not started.
    bool submit(std::function<void()> job);

private:
    void workerLoop();
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool closing_ = false;
    int numCoresParPool_ = 0;
};

class ParForMul {
public:
    ParForMul();

    // One run on the pool: numUsedCores tasks pull the items.
    ParForRunResult parForExtPool(ParForPool& parPool, const std::vector<Value>& names, Value args,
                                  const ParForHooks& hooks);
    // The same run in the calling thread (one task, callbacks after the
    // last item); a hook failure reaches the caller.
    ParForRunResult simpleFor(const std::vector<Value>& names, Value args, const ParForHooks& hooks);

    static constexpr int nonProcessed = 0;
    // Tasks of the next run.
    int numUsedCores() const { return numUsedCores_; }
    void setNumUsedCores(int n) { numUsedCores_ = n; }
    int numCoresParPool() const { return numCoresParPool_; }
    // Longest pause of the caller between two looks at the queues, in
    // seconds; a task's end cuts it short.
    void setSleepTime(double seconds) { sleepTime_ = seconds; }
    // The queues and the exit event of the latest run (empty after it).
    const ParForCom& parForCom() const { return parForCom_; }
    // Failure of the latest failed task, with its report text.
    std::exception_ptr exception() const { return exception_; }
    const QString& exceptionText() const { return exceptionText_; }

private:
    struct Run;
    std::tuple<int, bool, Value> launchTask(int procId, const ParForHooks& hooks, Value& args);
    void completionHandler(Run& run, int procId, bool flagHasWorked, const Value& final);
    void errorHandler(Run& run, std::exception_ptr error);
    void readQOutProcess(Run& run);
    void startRun(Run& run, int nMarkers);
    void poll(Run& run, int launched);

    ParForCom parForCom_;
    double sleepTime_ = 1.0;
    int numUsedCores_;
    int numCoresParPool_;
    Value p_; // the latest wrap-up's value
    std::atomic<bool> flagError_{false};
    std::exception_ptr exception_;
    QString exceptionText_;

    friend std::pair<std::unique_ptr<ParForPool>, std::unique_ptr<ParForMul>> initParForAsync(int n);
};

// The pool holder and the one parallel-for object, both started.
std::pair<std::unique_ptr<ParForPool>, std::unique_ptr<ParForMul>> initParForAsync(int n);

// Console print from a task; never fails.
void prLock(const QString& text);
// Report of the failure being handled (empty unless flagMessage).
QString printExceptionMasterParFor(const QString& stringa = {}, bool flagMessage = false);

/*
 * Runs the parallel-for over small made-up workloads and checks its results, its clean-up and its
 * behaviour when something stops or fails. Most tests build their hooks with makeHooks, which
 * count calls in a shared Counters object and take their switches from the argument map and from a
 * Case. A run goes through a started pool or, in the sequential form, through simpleFor, and then
 * the flags, outputs, merged value and counters are compared. Other tests cover argument copies,
 * lifetime of the run object, a failing callback and, on Linux, thread priority.
 */
#include "processing/parForMulti.h"
#include "processing/workerPriority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// A task family that squares numbers and sums what it handled; the run's
// arguments carry the failure switches.
struct Counters {
    // Atomic because the hooks run on several pool threads at once, while the test reads the
    // totals after the run.
    std::atomic<int> initCalls{0}, taskCalls{0}, finalCalls{0}, wrapCalls{0}, hookCallsAfterStop{0};
};

struct Case {
    const char* what;
    int items;
    int workers;
    bool sequential;
    // Matched against the item's value, which starts at 1, not its index: 7 fails the seventh
    // item. makeHooks does not read this field; a test has to pass the number on as "failItem" in
    // the arguments.
    int failInitOfItem; // -1: never
    bool failWrapUp;
    int stopAfter; // callback asks to stop after this many results; -1 never
    bool expectError;
};

// The hooks keep a reference to c, so the counters must outlive every run that uses them; the case
// is copied. The argument map must hold "failItem", "workUs" and "total", while "holdAfter" is
// optional.
ParForHooks makeHooks(Counters& c, const Case& k) {
    ParForHooks h;
    // What one task carries from item to item. Each task has its own, so the sum needs no lock.
    struct State {
        ParForEvent* ev;
        long long sum = 0;
        // Advances only when the arguments carry "holdAfter". With 2, the first item makes it 1
        // and returns at once, and the second makes it 2 and waits for the stop, for 5 seconds at
        // most.
        int handled = 0;
    };
    // The shared body of initTask and task. It returns flag 0 for an item skipped after the stop
    // and flag 1 with the square for a finished one; a failing item throws before it is added to
    // the sum.
    auto handle = [&c](State& st, const Value& name, Value& args) -> std::pair<int, Value> {
        if (st.ev->is_set()) {
            ++c.hookCallsAfterStop;
            return {0, Value()}; // skipped: no work once stopped
        }
        const int n = name.toInt();
        if (n == args.map().at("failItem").toInt()) throw std::runtime_error("item failed on purpose");
        std::this_thread::sleep_for(std::chrono::microseconds(args.map().at("workUs").toInt()));
        st.sum += n;
        // With "holdAfter", a task that has done that many items waits for
        // the stop, so a stop always finds work left to spare.
        if (const Value* hold = args.map().find("holdAfter"); hold && ++st.handled >= hold->toInt())
            st.ev->wait(std::chrono::seconds(5));
        return {1, Value(n * n)};
    };
    // Builds the task's state and also handles its first item, so task sees only the items after
    // that. The state leaves as a ParForState, and the casts in task and finalTask rely on it
    // being a State: these three hooks belong together.
    h.initTask = [&c, handle](ParForEvent& ev, const Value& name, int, Value& args) {
        ++c.initCalls;
        auto st = std::make_shared<State>(State{&ev});
        auto [flag, var] = handle(*st, name, args);
        return std::tuple<int, Value, ParForState>{flag, var, st};
    };
    h.task = [&c, handle](const Value& name, int, ParForState& P, Value& args) {
        ++c.taskCalls;
        return handle(*static_cast<State*>(P.get()), name, args);
    };
    h.finalTask = [&c](int, ParForState& P, Value&) {
        ++c.finalCalls;
        return Value(static_cast<std::int64_t>(static_cast<State*>(P.get())->sum));
    };
    // Adds one task's sum to the running total in args and returns it. A task that took no item
    // comes with worked false and leaves the total alone. The read and write of the total have no
    // lock, so wrap-ups must not overlap.
    h.wrapUp = [&c, k](int, bool worked, const Value& final, Value& args) {
        ++c.wrapCalls;
        if (k.failWrapUp) throw std::runtime_error("wrap-up failed on purpose");
        Value& total = args.map().at("total");
        if (worked) total = Value(total.toInt64() + final.toInt64());
        return total;
    };
    // Held by pointer so that copies of the callback go on counting together.
    auto results = std::make_shared<std::atomic<int>>(0);
    h.callBack = [k, results](bool newData, double, int, int, const Value&, Value&) {
        if (!newData) return false;
        // Without a limit the short circuit leaves the counter alone. With stopAfter 5, the fifth
        // new result is the first to return true.
        return k.stopAfter >= 0 && ++*results >= k.stopAfter;
    };
    return h;
}

class ParFor : public ::testing::TestWithParam<Case> {};

TEST_P(ParFor, Runs) {
    const Case& k = GetParam();
    ParForPool pool;
    pool.startParPool(4);
    ParForMul mul;
    mul.setSleepTime(0.005);
    mul.setNumUsedCores(k.workers);
    Counters c;
    std::vector<Value> names;
    for (int i = 0; i < k.items; ++i)
        names.emplace_back(i + 1);
    // "total" has to start at 0, because the wrap-ups add to whatever it holds.
    Value args(ValueMap{{"failItem", k.failInitOfItem}, {"total", 0}, {"workUs", 200}});
    const ParForHooks hooks = makeHooks(c, k);

    ParForRunResult r;
    if (k.sequential)
        r = mul.simpleFor(names, args, hooks);
    else
        r = mul.parForExtPool(pool, names, args, hooks);

    EXPECT_EQ(r.flagError, k.expectError) << k.what;
    // There is one slot per item even after a failure or a stop. These are ASSERTs because the
    // loop below indexes both lists.
    ASSERT_EQ(r.flags.size(), names.size());
    ASSERT_EQ(r.outputs.size(), names.size());
    EXPECT_TRUE(mul.parForCom().q.empty() && mul.parForCom().qProcessed.empty() && mul.parForCom().qOut.empty())
        << "every run leaves the queues empty";
    // After an error or a stop it depends on timing which items were done, so exact results are
    // compared only for undisturbed runs.
    if (!k.expectError && k.stopAfter < 0) {
        long long expected = 0;
        for (int i = 0; i < k.items; ++i) {
            EXPECT_EQ(r.flags[i], 1) << k.what << " item " << i;
            EXPECT_EQ(r.outputs[i], Value((i + 1) * (i + 1)));
            expected += i + 1;
        }
        // For the 40 items of the normal run the tasks' sums must add up to 820, however the items
        // were shared out.
        EXPECT_EQ(r.p.toInt64(), expected) << k.what << ": wrap-ups merged every task's final value";
    }
    if (!k.sequential) {
        // Which task takes how many items is up to the threads; no task
        // builds its state twice, and a task without items builds none.
        EXPECT_LE(c.initCalls.load(), std::min(k.workers, k.items)) << k.what;
        EXPECT_EQ(c.initCalls.load() > 0, k.items > 0) << k.what;
        // Every worker gets a wrap-up, even one without items: with 4 workers and 2 items the
        // count is still 4. The hook counts before it throws, so a failing wrap-up must not keep
        // the others from being called. After a failing item the count is not checked.
        if (!k.expectError || k.failWrapUp) {
            EXPECT_EQ(c.wrapCalls.load(), k.workers) << k.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParFor,
                         ::testing::Values(Case{"normal run", 40, 3, false, -1, false, -1, false},
                                           Case{"more workers than items", 2, 4, false, -1, false, -1, false},
                                           Case{"no items", 0, 3, false, -1, false, -1, false},
                                           Case{"sequential form", 10, 1, true, -1, false, -1, false},
                                           Case{"failure in a task", 30, 3, false, 7, false, -1, true},
                                           Case{"failure in a wrap-up", 10, 2, false, -1, true, -1, true},
                                           Case{"stop asked by the callback", 60, 3, false, -1, false, 5,
                                                false}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "no items" becomes "no_items". The names must also stay distinct.
                             std::string s = info.param.what;
                             for (auto& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

// A pool of n workers and a parallel-for object that polls every 2 ms.
struct PooledRun {
    explicit PooledRun(int n) {
        pool.startParPool(n);
        mul.setSleepTime(0.002);
        mul.setNumUsedCores(n);
    }
    // Declared before mul so that it is destroyed after it. The tests unpack this struct by
    // position as [pool, mul], so the order of the two members matters there as well.
    ParForPool pool;
    ParForMul mul;
};

// The items 1 ... n.
std::vector<Value> numbered(int n) {
    std::vector<Value> names;
    for (int i = 0; i < n; ++i)
        names.emplace_back(i + 1);
    return names;
}

// Each of the three tasks finishes one item and holds its second until the stop, which the third
// result triggers. Unless a hold times out, at most 6 of the 400 items get flag 1, and the rest
// are skipped with 0.
TEST(ParForStop, RemainingItemsAreSkippedButFinalValuesStillMerge) {
    PooledRun run(3);
    auto& [pool, mul] = run;
    Counters c;
    Case k{"stop", 400, 3, false, -1, false, 3, false};
    const std::vector<Value> names = numbered(k.items);
    auto r = mul.parForExtPool(
        pool, names, Value(ValueMap{{"failItem", -1}, {"total", 0}, {"workUs", 0}, {"holdAfter", 2}}),
        makeHooks(c, k));
    EXPECT_FALSE(r.flagError);
    EXPECT_TRUE(mul.parForCom().eventExit.is_set());
    EXPECT_EQ(c.finalCalls.load(), 3);
    EXPECT_EQ(c.wrapCalls.load(), 3);
    int done = 0;
    for (int f : r.flags)
        done += f == 1;
    EXPECT_LT(done, k.items) << "a stop spares work";
    EXPECT_GE(done, 3);
}

TEST(ParForFailure, NextRunStartsClean) {
    PooledRun run(2);
    auto& [pool, mul] = run;
    Counters c1, c2;
    Case bad{"bad", 20, 2, false, 1, false, -1, true};
    const std::vector<Value> names = numbered(20);
    // Item 1 fails, and the same object is then used again: the error, the exit event and the
    // queues of this run must not leak into the next.
    auto r1 = mul.parForExtPool(pool, names, Value(ValueMap{{"failItem", 1}, {"total", 0}, {"workUs", 0}}),
                                makeHooks(c1, bad));
    EXPECT_TRUE(r1.flagError);
    EXPECT_TRUE(mul.exception() != nullptr);
    EXPECT_TRUE(mul.exceptionText().contains("item failed on purpose")) << mul.exceptionText().toStdString();
    Case good{"good", 20, 2, false, -1, false, -1, false};
    auto r2 = mul.parForExtPool(pool, names, Value(ValueMap{{"failItem", -1}, {"total", 0}, {"workUs", 0}}),
                                makeHooks(c2, good));
    EXPECT_FALSE(r2.flagError);
    EXPECT_FALSE(mul.parForCom().eventExit.is_set());
    // 210 is 1 + 2 + ... + 20, so no item was lost or left over from the failed run.
    EXPECT_EQ(r2.p.toInt64(), 210);
}

// In the sequential form an exception from a hook passes straight to the caller, whereas a pooled
// run reports it through flagError and exception().
TEST(ParForSequential, HookFailureReachesTheCallerAndQueuesEmpty) {
    ParForMul mul;
    Counters c;
    Case k{"seq fail", 5, 1, true, 3, false, -1, true};
    std::vector<Value> names;
    for (int i = 0; i < 5; ++i)
        names.emplace_back(i + 1);
    EXPECT_THROW(
        mul.simpleFor(names, Value(ValueMap{{"failItem", 3}, {"total", 0}, {"workUs", 0}}), makeHooks(c, k)),
        std::runtime_error);
    EXPECT_TRUE(mul.parForCom().q.empty() && mul.parForCom().qProcessed.empty());
}

// Each task writes its own id into the arguments and checks it again at every item; flag 2 would
// mean that it read another task's id. No wrapUp or callBack is set, so a caller need not provide
// them.
TEST(ParForTasks, EachTaskWorksOnItsOwnCopyOfTheArguments) {
    ParForPool pool;
    pool.startParPool(4);
    ParForMul mul;
    mul.setSleepTime(0.002);
    mul.setNumUsedCores(4);
    ParForHooks h;
    h.initTask = [](ParForEvent&, const Value&, int procId, Value& args) {
        args.map().at("owner") = procId; // writes only its own copy
        // Gives the other tasks time to write their ids before this one reads its own back, so
        // that a shared map would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::tuple<int, Value, ParForState>{args.map().at("owner").toInt() == procId ? 1 : 2, Value(),
                                                   nullptr};
    };
    h.task = [](const Value&, int procId, ParForState&, Value& args) {
        return std::pair<int, Value>{args.map().at("owner").toInt() == procId ? 1 : 2, Value()};
    };
    h.finalTask = [](int, ParForState&, Value&) { return Value(1); };
    std::vector<Value> names(40, Value(0));
    Value args(ValueMap{{"owner", -1}});
    auto r = mul.parForExtPool(pool, names, args, h);
    for (int f : r.flags)
        EXPECT_EQ(f, 1);
    EXPECT_EQ(args.map().at("owner").toInt(), -1) << "the caller's arguments are untouched";
}
} // namespace

namespace {
// The parallel-for object may go the moment a run returns (a pool outlives
// it): no task may still be touching its queues then. Shows under the
// thread-sanitizer build.
TEST(ParForLifetime, ObjectCanGoAsSoonAsTheRunReturns) {
    ParForPool pool;
    pool.startParPool(4);
    ParForHooks h;
    h.initTask = [](ParForEvent&, const Value&, int, Value&) {
        return std::tuple<int, Value, ParForState>{1, Value(), nullptr};
    };
    h.task = [](const Value&, int, ParForState&, Value&) { return std::pair<int, Value>{1, Value()}; };
    h.finalTask = [](int, ParForState&, Value&) { return Value(1); };
    h.wrapUp = [](int, bool, const Value& final, Value&) { return final; };
    // Three items for four workers: at least one task finds nothing to do and may end at a
    // different moment from the rest.
    const std::vector<Value> names(3, Value(0));
    for (int k = 0; k < 200; ++k) {
        // Destroyed at the end of each round, right after the run returns, while the pool lives
        // on. The 200 rounds give a late task many chances to be caught.
        auto mul = std::make_unique<ParForMul>();
        mul->setSleepTime(0.001);
        mul->setNumUsedCores(4);
        EXPECT_FALSE(mul->parForExtPool(pool, names, Value(), h).flagError);
    }
}
} // namespace

namespace {
// A callback that fails ends the run with its failure, but only once every
// task has ended: the tasks use the run until then. Each task hands in its
// first result, then holds its second item until the stop.
TEST(ParForCallback, FailureEndsTheRunAfterEveryTask) {
    PooledRun run(3);
    auto& [pool, mul] = run;
    Counters c;
    Case k{"callback fails", 30, 3, false, -1, false, -1, false};
    const std::vector<Value> names = numbered(k.items);
    ParForHooks h = makeHooks(c, k);
    // It fails once every task has begun: a task that meets the stop before
    // its first item has nothing to finish.
    h.callBack = [&c](bool newData, double, int, int, const Value&, Value&) -> bool {
        if (newData && c.initCalls.load() >= 3) throw std::runtime_error("callback failed on purpose");
        return false;
    };
    const Value args(ValueMap{{"failItem", -1}, {"total", 0}, {"workUs", 0}, {"holdAfter", 2}});
    // A failing callback is thrown to the caller, unlike a failing item, which only sets
    // flagError.
    EXPECT_THROW(mul.parForExtPool(pool, names, args, h), std::runtime_error);
    EXPECT_EQ(c.finalCalls.load(), 3);
    EXPECT_EQ(c.wrapCalls.load(), 3);
    EXPECT_TRUE(mul.parForCom().q.empty() && mul.parForCom().qProcessed.empty() && mul.parForCom().qOut.empty());

    Counters c2;
    auto r = mul.parForExtPool(pool, names, Value(ValueMap{{"failItem", -1}, {"total", 0}, {"workUs", 0}}),
                               makeHooks(c2, k));
    EXPECT_FALSE(r.flagError);
    // 465 is 1 + 2 + ... + 30: the object is fully usable after the exception, and without
    // "holdAfter" no task waits.
    EXPECT_EQ(r.p.toInt64(), 465);
}
} // namespace

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>

namespace {
// Linux keeps a nice value per thread, so asking with the thread id gives that of the calling
// thread only.
int threadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Pool threads and the threads they start (an engine's team) run at the
// workers' priority: the caller's (the window's) plus the increment.
TEST(ParForPriority, WorkersAndTheirThreadsRunAtTheWorkersPriority) {
    const int caller = threadNice();
    // 19 is the highest nice value, so from there no increase could be seen.
    if (caller >= 19) GTEST_SKIP() << "the test runs at the lowest priority already";
    ParForPool pool;
    pool.startParPool(2);
    std::promise<std::pair<int, int>> seen;
    ASSERT_TRUE(pool.submit([&] {
        int started = 0;
        // A new thread inherits its creator's nice value. It is joined before started is read.
        std::thread([&] { started = threadNice(); }).join();
        seen.set_value({threadNice(), started});
    }));
    const auto [worker, started] = seen.get_future().get();
    EXPECT_EQ(worker, std::min(19, caller + workerNiceIncrement));
    EXPECT_EQ(started, worker);
    // Starting the pool must not lower the priority of the thread that started it.
    EXPECT_EQ(threadNice(), caller);
}
} // namespace
#endif

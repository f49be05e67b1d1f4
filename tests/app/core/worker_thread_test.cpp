#include "core/base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core_support.h"

using coretest::EventuallyTrue;
using coretest::ManualClock;

namespace {

// A task whose Run the test can hold, counting calls and what it saw.
class ProbeTask : public WorkerTask {
public:
    ~ProbeTask() override { Terminate(); }
    int Run() override {
        stop_seen_at_entry.push_back(StopRequested(thread));
        calls++;
        inside = true;
        while (hold.load() && !StopRequested(thread)) std::this_thread::yield();
        inside = false;
        returned++;
        return again.load();
    }
    std::atomic<int> calls{0}, returned{0}, again{0};
    std::atomic<bool> hold{false}, inside{false};
    std::vector<int> stop_seen_at_entry;
};

int RunningUnderLock(WorkerTask& task) {
    task.thread->Lock();
    int r = task.running;
    task.thread->Unlock();
    return r;
}

TEST(WorkerThread, StartWhileLoopingOnlyStoresTheInterval) {
    ProbeTask task;
    task.hold = true;
    task.again = 1;
    task.Start(-1);
    ASSERT_TRUE(EventuallyTrue([&] { return task.inside.load(); }));
    const DWORD first = task.thread->thread_id;
    task.Start(7);
    // The held run goes on, on the same thread: nothing was stopped or started.
    EXPECT_EQ(task.thread->thread_id, first);
    EXPECT_EQ(task.returned.load(), 0);
    EXPECT_EQ(task.calls.load(), 1);
    EXPECT_EQ(task.thread->interval, 7);
    EXPECT_EQ(task.Terminate(), 1);
    EXPECT_EQ(task.thread->handle, nullptr);
    EXPECT_EQ(task.thread->thread_id, 0u);
    EXPECT_EQ(RunningUnderLock(task), 0);
}

TEST(WorkerThread, SetIntervalRestartsOnlyWhenTheSignChanges) {
    ProbeTask task;
    task.hold = true;
    task.again = 1;
    task.Start(-1);
    ASSERT_TRUE(EventuallyTrue([&] { return task.inside.load(); }));
    const DWORD first = task.thread->thread_id;
    // From looping without pause to waiting: the held run is stopped and a new thread runs again.
    task.thread->SetInterval(5);
    EXPECT_EQ(task.thread->interval, 5);
    EXPECT_EQ(task.returned.load(), 1);
    ASSERT_NE(task.thread->handle, nullptr);
    EXPECT_NE(task.thread->thread_id, first);
    ASSERT_TRUE(EventuallyTrue([&] { return task.calls.load() == 2 && task.inside.load(); }));
    EXPECT_EQ(task.stop_seen_at_entry.back(), 0);
    // Same sign: only the interval changes, the held run goes on.
    const DWORD second = task.thread->thread_id;
    task.thread->SetInterval(10);
    EXPECT_EQ(task.thread->interval, 10);
    EXPECT_EQ(task.thread->thread_id, second);
    EXPECT_EQ(task.returned.load(), 1);
    EXPECT_EQ(task.calls.load(), 2);
    task.Terminate();
}

TEST(WorkerThread, RunReturningZeroEndsTheThreadAndStartRunsAgain) {
    ProbeTask task;
    task.Start(0);
    ASSERT_TRUE(EventuallyTrue([&] { return !task.thread->IsLooping() && RunningUnderLock(task) == 0; }));
    EXPECT_EQ(task.calls.load(), 1);
    task.Start(0);
    ASSERT_TRUE(EventuallyTrue([&] { return task.calls.load() == 2; }));
    task.Terminate();
}

// Once a run has ended (the task's `running` is back to 0), a start made at
// once, while the old thread may still be finishing, must not be lost.
TEST(WorkerThread, StartJustAfterARunEndedIsNotLost) {
    ProbeTask task;
    for (int i = 1; i <= 200; ++i) {
        task.Start(0);
        ASSERT_TRUE(EventuallyTrue([&] { return task.returned.load() == i && RunningUnderLock(task) == 0; }))
            << "start " << i << " was lost";
    }
    task.Terminate();
    EXPECT_EQ(task.calls.load(), 200);
}

// After a stop, the next start must run normally: the stop request is cleared.
TEST(WorkerThread, StopRequestIsClearedByTheNextStart) {
    ProbeTask task;
    for (int round = 0; round < 3; ++round) {
        task.hold = true;
        task.Start(0);
        ASSERT_TRUE(EventuallyTrue([&] { return task.inside.load(); }));
        task.Terminate();   // the held Run sees the stop and returns
    }
    ASSERT_EQ(task.stop_seen_at_entry.size(), 3u);
    for (int seen : task.stop_seen_at_entry) EXPECT_EQ(seen, 0);
    EXPECT_EQ(StopRequested(task.thread), 1);
}

// A stop ends a long wait at once: with a clock that never moves, only the
// stop can end it.
TEST(WorkerThread, TerminateEndsAWaitAtOnce) {
    ManualClock clock;
    struct WaitingTask : WorkerTask {
        int Run() override {
            result = thread->WaitMs(3000);
            return 0;
        }
        std::atomic<int> result{-1};
    } task;
    task.thread = NewWorkerThread();
    task.thread->task = &task;
    task.thread->SetClock(&clock);
    task.Start(0);
    ASSERT_TRUE(EventuallyTrue([&] { return clock.Waiters() == 1; }));
    task.Terminate();
    EXPECT_EQ(task.result.load(), 0);
    EXPECT_EQ(clock.Waiters(), 0);
}

TEST(WorkerThread, WaitEndsWhenTheClockPassesTheDelay) {
    ManualClock clock;
    WorkerThread thread;
    thread.SetClock(&clock);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = thread.WaitMs(3000); });
    clock.AwaitWaiters(1);
    clock.Advance(2999);
    EXPECT_EQ(result.load(), -1);
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), 1);
}

TEST(WorkerThread, SuspendAndResumeReturnThePreviousCount) {
    WorkerThread thread;
    EXPECT_EQ(thread.Suspend(), 0);
    EXPECT_EQ(thread.Suspend(), 1);
    EXPECT_EQ(thread.Resume(), 2);
    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_EQ(thread.Resume(), 0);
}

TEST(WorkerThread, CallbackRunsAfterTheLoopAndTerminateOfAnIdleThreadOnlyClears) {
    ProbeTask task;
    ASSERT_EQ(task.Terminate(), 0);   // no thread yet
    static std::atomic<int> code{0};
    task.Start(0);
    task.Terminate();
    task.thread->callback = [](int c, WorkerThread*, void* user) {
        code = c;
        *static_cast<int*>(user) = 42;
    };
    int user = 0;
    task.thread->user = &user;
    task.Start(0);
    ASSERT_TRUE(EventuallyTrue([&] { return !task.thread->IsLooping(); }));
    task.Terminate();
    EXPECT_EQ(code.load(), 1);
    EXPECT_EQ(user, 42);
    EXPECT_EQ(task.thread->Terminate(), 1);
    EXPECT_EQ(task.thread->handle, nullptr);
}

}  // namespace

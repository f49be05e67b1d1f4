// Background work: a WorkerTask whose Run a WorkerThread calls in a loop on
// its own thread, plus the lock that task and user-interface thread share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "qlwin.h"

// The time source of the threads' waits. Tests put a hand-driven clock in
// its place so that the 3-second delays run without real waiting.
class WorkerClock {
public:
    virtual ~WorkerClock() = default;
    virtual int64_t NowMs() = 0;
    // Longest real pause between two looks at the clock during a wait that
    // has `remaining_ms` of this clock left.
    virtual int64_t RealSliceMs(int64_t remaining_ms) { return remaining_ms; }
    // Told when a thread starts and ends an interruptible wait.
    virtual void WaitBegins() {}
    virtual void WaitEnds() {}
};

// The steady clock of the machine; the default of every thread.
WorkerClock* SystemWorkerClock();

class WorkerTask;

class WorkerThreadBase {
public:
    virtual ~WorkerThreadBase() = default;
    virtual int Start(int interval) = 0;
    virtual int Suspend() = 0;
    virtual int Resume() = 0;
    virtual int Terminate() = 0;
    virtual int SetInterval(int interval) = 0;
    virtual int Lock() { return 0; }
    virtual int Reserved() { return 0; }
    virtual int Unlock() { return 0; }
    virtual void Sleep(int milliseconds) { (void)milliseconds; }
};

typedef void (*WorkerCallback)(int code, class WorkerThread* thread, void* user);

class WorkerThread : public WorkerThreadBase {
public:
    WorkerThread();
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Stores the interval; starts a new thread unless one is still looping.
    // A thread whose loop has ended is joined first, and the stop request is
    // cleared, so the new run is never lost nor stopped at once.
    int Start(int interval) override;
    // Cooperative pause before the next Run; results are the previous count.
    int Suspend() override;
    int Resume() override;
    // Asks the thread to stop, ends any wait at once, joins it. Never call
    // with the lock held or from the thread itself.
    int Terminate() override;
    int SetInterval(int interval) override;
    int Lock() override;
    int Unlock() override;
    // Interruptible sleep on the thread's clock.
    void Sleep(int milliseconds) override;

    // Waits `milliseconds` of the clock; 0 when a stop was asked (at once),
    // 1 when the time ran out.
    int WaitMs(int64_t milliseconds);
    bool IsStopRequested() const { return stop_requested_.load(); }
    // True while a thread exists whose loop has not ended.
    bool IsLooping();
    void SetClock(WorkerClock* clock) { clock_ = clock ? clock : SystemWorkerClock(); }
    WorkerClock* Clock() const { return clock_; }

    WorkerTask* task = nullptr;
    int interval = -1;
    WorkerCallback callback = nullptr;
    void* user = nullptr;
    std::thread* handle = nullptr;
    DWORD thread_id = 0;

private:
    static void ThreadProc(WorkerThread* self);
    void JoinEnded();

    std::atomic<bool> stop_requested_{false};
    std::recursive_mutex lock_;
    std::mutex control_;     // serialises Start, Terminate and SetInterval
    std::mutex wait_mutex_;  // guards the waits and the stop wake-up
    std::condition_variable wake_;
    bool loop_ended_ = true;  // under lock_: the thread will call Run no more
    int suspend_count_ = 0;   // under wait_mutex_
    WorkerClock* clock_;
};

WorkerThread* NewWorkerThread();
int StopRequested(WorkerThread* thread);

class WorkerTask {
public:
    WorkerTask() = default;
    virtual ~WorkerTask();
    WorkerTask(const WorkerTask&) = delete;
    WorkerTask& operator=(const WorkerTask&) = delete;

    // Non-zero: call again; 0: the thread ends.
    virtual int Run() = 0;
    virtual int Start(int interval);
    virtual int Suspend();
    virtual int Resume();
    virtual int Terminate();

    uint32_t reserved = 0;
    HANDLE reserved_handle = nullptr;
    WorkerThread* thread = nullptr;  // owned
    int running = 0;                 // under the thread's lock
};

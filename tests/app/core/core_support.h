// Helpers of the core tests: a hand-driven clock and a bounded wait for
// another thread's progress (the in-memory stream is tests/support's).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/worker_thread.h"
#include "core/io/file_stream.h"

namespace coretest {

// Time moves only when the test says so; waits poll it.
class ManualClock : public WorkerClock {
public:
    int64_t NowMs() override { return now_.load(); }
    int64_t RealSliceMs(int64_t) override { return 1; }
    void WaitBegins() override {
        std::lock_guard<std::mutex> g(m_);
        ++waiters_;
        cv_.notify_all();
    }
    void WaitEnds() override {
        std::lock_guard<std::mutex> g(m_);
        --waiters_;
        cv_.notify_all();
    }
    void Advance(int64_t ms) { now_ += ms; }
    // Blocks until `n` threads are inside a wait (their deadline is set).
    void AwaitWaiters(int n) {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return waiters_ >= n; });
    }
    int Waiters() {
        std::lock_guard<std::mutex> g(m_);
        return waiters_;
    }

private:
    std::atomic<int64_t> now_{1000000};
    std::mutex m_;
    std::condition_variable cv_;
    int waiters_ = 0;
};

// Waits for another thread's progress; the bound only turns a deadlock into
// a failure, it measures nothing.
inline bool EventuallyTrue(const std::function<bool()>& pred) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace coretest

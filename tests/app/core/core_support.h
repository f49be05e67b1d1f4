// Helpers of the core tests: a hand-driven clock, an in-memory stream and a
// bounded wait for another thread's progress.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/file_stream.h"
#include "core/worker_thread.h"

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

// A stream over a byte vector; writes stop at `capacity` bytes.
class MemoryStream : public RawStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> data) : bytes(std::move(data)) { size = uint32_t(bytes.size()); }
    int Open(const char*, int) override { return 1; }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        const size_t left = bytes.size() > position ? bytes.size() - position : 0;
        const uint32_t n = count < left ? count : uint32_t(left);
        if (n) std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        return Read(&b, 1) ? b : 0;
    }
    uint32_t Write(const void* buffer, uint32_t count) override {
        const size_t room = capacity > bytes.size() ? capacity - bytes.size() : 0;
        const uint32_t n = count < room ? count : uint32_t(room);
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        position += n;
        return n;
    }
    uint32_t WriteByte(uint8_t byte) override { return Write(&byte, 1); }
    int Seek(int32_t offset, int origin) override {
        int64_t base = origin == STREAM_SEEK_BEGIN ? 0 : origin == STREAM_SEEK_END ? int64_t(bytes.size()) : position;
        if (base + offset < 0) return 0;
        position = uint32_t(base + offset);
        return 1;
    }

    std::vector<uint8_t> bytes;
    size_t capacity = size_t(-1);
};

}  // namespace coretest

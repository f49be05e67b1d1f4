#include "core/worker_thread.h"

#include <chrono>
#include <new>
#include <system_error>

namespace {

class SteadyWorkerClock : public WorkerClock {
public:
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

std::atomic<DWORD> next_thread_id{1};

}  // namespace

WorkerClock* SystemWorkerClock() {
    static SteadyWorkerClock clock;
    return &clock;
}

WorkerThread::WorkerThread() : clock_(SystemWorkerClock()) {}

WorkerThread::~WorkerThread() { Terminate(); }

WorkerThread* NewWorkerThread() { return new (std::nothrow) WorkerThread(); }

int StopRequested(WorkerThread* thread) { return thread && thread->IsStopRequested() ? 1 : 0; }

void WorkerThread::ThreadProc(WorkerThread* self) {
    WorkerTask* task = self->task;
    self->Lock();
    if (task) task->running = 1;
    self->Unlock();
    for (;;) {
        self->Lock();
        int wait = self->interval;
        self->Unlock();
        if (wait <= 0)
            std::this_thread::yield();
        else
            self->WaitMs(wait);
        {
            std::unique_lock<std::mutex> lk(self->wait_mutex_);
            while (self->suspend_count_ > 0 && !self->stop_requested_.load()) self->wake_.wait(lk);
        }
        int again = 0;
        if (task && !self->stop_requested_.load()) again = task->Run();
        self->Lock();
        if (again == 0 || self->stop_requested_.load()) {
            // From here on a Start must make a new thread instead of trusting this one.
            self->loop_ended_ = true;
            self->Unlock();
            break;
        }
        self->Unlock();
    }
    if (self->callback) self->callback(1, self, self->user);
    self->Lock();
    if (task) task->running = 0;
    self->Unlock();
}

void WorkerThread::JoinEnded() {
    if (!handle) return;
    if (handle->joinable()) handle->join();
    delete handle;
    handle = nullptr;
    thread_id = 0;
}

bool WorkerThread::IsLooping() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return handle && !loop_ended_;
}

int WorkerThread::Start(int new_interval) {
    std::lock_guard<std::mutex> control(control_);
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        interval = new_interval;
        if (handle && !loop_ended_) return 0;
    }
    // The previous thread (if any) has left its loop: join it before the new start.
    JoinEnded();
    {
        std::lock_guard<std::mutex> w(wait_mutex_);
        stop_requested_ = false;
    }
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        loop_ended_ = false;
    }
    std::thread* t = nullptr;
    try {
        t = new (std::nothrow) std::thread(&WorkerThread::ThreadProc, this);
    } catch (const std::system_error&) {
        t = nullptr;
    } catch (const std::bad_alloc&) {
        t = nullptr;
    }
    if (!t) {
        std::lock_guard<std::recursive_mutex> g(lock_);
        loop_ended_ = true;
        return 0;
    }
    handle = t;
    thread_id = next_thread_id.fetch_add(1);
    return 0;
}

int WorkerThread::Terminate() {
    if (handle && handle->get_id() == std::this_thread::get_id()) {
        // Called from the thread itself: only ask; the owner joins later.
        std::lock_guard<std::mutex> w(wait_mutex_);
        stop_requested_ = true;
        return 1;
    }
    std::lock_guard<std::mutex> control(control_);
    {
        std::lock_guard<std::mutex> w(wait_mutex_);
        stop_requested_ = true;
    }
    wake_.notify_all();
    JoinEnded();
    return 1;
}

int WorkerThread::SetInterval(int new_interval) {
    int old;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        old = interval;
    }
    if ((old < 0 && new_interval > 0) || (old > 0 && new_interval < 0)) {
        Terminate();
        Start(new_interval);
    } else {
        std::lock_guard<std::recursive_mutex> g(lock_);
        interval = new_interval;
    }
    return 1;
}

int WorkerThread::Suspend() {
    std::lock_guard<std::mutex> w(wait_mutex_);
    return suspend_count_++;
}

int WorkerThread::Resume() {
    int previous;
    {
        std::lock_guard<std::mutex> w(wait_mutex_);
        previous = suspend_count_;
        if (suspend_count_ > 0) --suspend_count_;
    }
    wake_.notify_all();
    return previous;
}

int WorkerThread::Lock() {
    lock_.lock();
    return 1;
}

int WorkerThread::Unlock() {
    lock_.unlock();
    return 1;
}

void WorkerThread::Sleep(int milliseconds) { WaitMs(milliseconds); }

int WorkerThread::WaitMs(int64_t milliseconds) {
    WorkerClock* clock = clock_;
    const int64_t deadline = clock->NowMs() + milliseconds;
    clock->WaitBegins();
    int result = 1;
    {
        std::unique_lock<std::mutex> lk(wait_mutex_);
        for (;;) {
            if (stop_requested_.load()) {
                result = 0;
                break;
            }
            const int64_t now = clock->NowMs();
            if (now >= deadline) break;
            int64_t slice = clock->RealSliceMs(deadline - now);
            if (slice < 1) slice = 1;
            wake_.wait_for(lk, std::chrono::milliseconds(slice));
        }
    }
    clock->WaitEnds();
    return result;
}

WorkerTask::~WorkerTask() {
    delete thread;   // stops and joins a running thread
    thread = nullptr;
}

int WorkerTask::Start(int interval) {
    if (!thread) {
        thread = NewWorkerThread();
        if (!thread) return 0;
        thread->task = this;
    }
    return thread->Start(interval);
}

int WorkerTask::Suspend() { return thread ? thread->Suspend() : 0; }
int WorkerTask::Resume() { return thread ? thread->Resume() : 0; }
int WorkerTask::Terminate() { return thread ? thread->Terminate() : 0; }

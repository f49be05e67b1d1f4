// Messages: direct sends, posting, the per-thread queue with WM_PAINT and
// WM_TIMER made when it is empty, timers and registered messages.
#include "window_internal.h"
#include "qlwin/time.h"

#include <algorithm>
#include <strings.h>

namespace ql {

namespace {

// Both bounds are inclusive, and the pair 0, 0 turns filtering off. With first and last both
// WM_PAINT, only WM_PAINT passes.
bool in_range(UINT message, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

// Looks windows up in the shared table, so call it with the window lock held. A null filter passes
// everything and -1 passes only messages without a window. Any other filter passes that window and
// its descendants, found by climbing the parent links; a window no longer in the table ends the
// climb with no match.
bool matches_window(HWND filter, HWND window) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return window == nullptr;
    if (window == filter) return true;
    Window* w = find_window(window);
    while (w && w->parent) {
        if (w->parent == filter) return true;
        w = find_window(w->parent);
    }
    return false;
}

// Source of ids for timers set without a window. All threads share it, so it changes only under
// the window lock.
UINT_PTR g_next_timer_id = 0x7000;

// A name's index is its message id minus 0xC000: the first name gets 0xC000, the second 0xC001.
// Names are only ever appended, since removing or reordering one would change ids already handed
// out.
struct Registered {
    std::vector<std::string> names;
};
// Created on first use and never freed, so it stays usable while static objects are destroyed at
// exit.
Registered& registered() {
    static Registered* r = new Registered;
    return *r;
}

// Cut to 32 bits, so the value wraps to 0 after about 49.7 days; compare times by unsigned
// difference.
DWORD message_time() { return static_cast<DWORD>(now_ms()); }

}  // namespace

// A thread may be asleep in either of two places: on its queue's condition variable or inside the
// backend's wait. Both are woken, because the caller cannot tell which one applies.
void wake_queue(ThreadQueue& queue) {
    queue.wake.notify_all();
    if (const WindowBackend* b = window_backend()) {
        if (b->wake) b->wake();
    }
}

// Finds the queue through the window's own thread, so it works when another thread calls it, but
// only while the window can still be looked up. It takes no lock itself.
void destroy_thread_timers_of(HWND window) {
    Window* w = find_window(window);
    if (!w) return;
    if (ThreadQueue* q = existing_queue(w->thread)) {
        for (Timer& t : q->timers)
            if (t.window == window) t.alive = false;
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [](const Timer& t) { return !t.alive; }),
                        q->timers.end());
    }
}

// Runs messages other threads sent to this thread's windows.
void process_incoming_sent(ThreadQueue* queue) {
    if (!queue) return;
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        WNDPROC proc = nullptr;
        {
            // The lock covers only taking the message and reading the procedure. The procedure
            // runs without it, because it may call functions here that take this same
            // non-recursive mutex.
            std::lock_guard<std::mutex> g(window_lock());
            if (queue->incoming.empty()) return;
            sm = queue->incoming.front();
            queue->incoming.pop_front();
            // If the window has gone since the send, proc stays null. The message is still marked
            // done with result 0, so its sender does not go on waiting.
            if (Window* w = find_window(sm->window)) proc = w->proc;
        }
        LRESULT r = 0;
        if (sm->call) {
            r = sm->call();
        } else if (proc) {
            // The old value is put back rather than false: a procedure that sends to another
            // thread can re-enter this function, and InSendMessage must still answer TRUE once the
            // inner message is finished.
            bool was = queue->in_incoming;
            queue->in_incoming = true;
            r = proc(sm->window, sm->message, sm->wparam, sm->lparam);
            queue->in_incoming = was;
        }
        // The sender reads result and done under this lock, so both are written under it.
        std::lock_guard<std::mutex> g(window_lock());
        sm->result = r;
        sm->done = true;
        // Senders wait on their own queues; wake them all (few threads).
        wake_all_queues();
    }
}

// A window of the calling thread gets a plain procedure call, ahead of anything queued. For
// another thread's window the message goes into that thread's incoming list and the caller blocks
// until it has run there.
LRESULT send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc = nullptr;
    DWORD self = GetCurrentThreadId();
    std::shared_ptr<SentMessage> sm;
    ThreadQueue* own = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) {
            SetLastError(1400);
            return 0;
        }
        if (w->thread == self) {
            proc = w->proc;
        } else {
            // Shared between this call and the target's queue. If the wait below ends early
            // because the window is gone, the other thread can still write its result into it.
            sm = std::make_shared<SentMessage>();
            sm->window = window;
            sm->message = message;
            sm->wparam = wparam;
            sm->lparam = lparam;
            ThreadQueue& target = queue_for(w->thread);
            target.incoming.push_back(sm);
            wake_queue(target);
            own = &queue_for(self);
        }
    }
    if (proc) return proc(window, message, wparam, lparam);
    // Another thread's window: wait for its thread to run the message, and
    // meanwhile serve messages sent to ours so that the two cannot lock.
    for (;;) {
        process_incoming_sent(own);
        std::unique_lock<std::mutex> lock(window_lock());
        if (sm->done) return sm->result;
        // The window was destroyed while we waited, so give up with 0.
        if (!find_window(window)) return 0;
        // A message may have arrived between serving the list and taking the lock. Sleeping now
        // would leave its sender waiting.
        if (!own->incoming.empty()) continue;
        // The lock is released during the sleep. The 100 ms limit makes the loop look again at
        // whether the window still exists, even if nobody wakes this queue.
        own->wake.wait_for(lock, std::chrono::milliseconds(100));
        if (sm->done) return sm->result;
    }
}

void wake_all_queues() {
    // A SentMessage does not say who sent it, so each queue is notified and the waiting senders
    // check their own done flag.
    for (ThreadQueue* q : all_queues()) q->wake.notify_all();
    if (const WindowBackend* b = window_backend())
        if (b->wake) b->wake();
}

// Input keeps its own list and its own screen point, whereas posted messages take the point of the
// last message fetched. Input for an unknown window is dropped.
void post_input(HWND window, UINT message, WPARAM wparam, LPARAM lparam, POINT screen_point) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return;
    ThreadQueue& q = queue_for(w->thread);
    MSG m{window, message, wparam, lparam, message_time(), screen_point};
    q.input.push_back(m);
    wake_queue(q);
}

}  // namespace ql

using namespace ql;

namespace {

// Takes the next message for this thread; `wait` blocks until one comes.
// Returns false when there is none (PeekMessage).
bool fetch_message(MSG* out, HWND filter, UINT first, UINT last, UINT remove, bool wait) {
    DWORD self = GetCurrentThreadId();
    ThreadQueue* q;
    {
        std::lock_guard<std::mutex> g(window_lock());
        q = &queue_for(self);
    }
    bool polled = false;
    for (;;) {
        // Sent messages run first on each pass and are never returned to the caller. The lock must
        // be free here, as the function takes it itself.
        process_incoming_sent(q);
        int timeout = -1;
        {
            std::unique_lock<std::mutex> lock(window_lock());
            if (!q->incoming.empty()) continue;
            // Posted messages come before input. With keys A and B waiting, the WM_CHAR that
            // TranslateMessage posts for A is therefore read before the key-down of B.
            for (std::deque<MSG>* list : {&q->posted, &q->input}) {
                for (auto it = list->begin(); it != list->end(); ++it) {
                    if (!in_range(it->message, first, last) || !matches_window(filter, it->hwnd)) continue;
                    *out = *it;
                    if (remove & PM_REMOVE) {
                        list->erase(it);
                        // The typed text is held per virtual key, in order, and each key-down
                        // removed takes one entry. last_chars is cleared first, so a key without
                        // text does not inherit the previous key's characters. Peeking without
                        // PM_REMOVE leaves all this alone.
                        if (out->message == WM_KEYDOWN || out->message == WM_SYSKEYDOWN) {
                            auto& pending = q->key_text[static_cast<int>(out->wParam)];
                            q->last_chars.clear();
                            if (!pending.empty()) {
                                q->last_chars = pending.front();
                                pending.pop_front();
                            }
                            q->last_key = *out;
                        }
                        // apply_key_message is called without the lock. The list may change
                        // meanwhile, so the iterator is not used again after this point.
                        lock.unlock();
                        apply_key_message(*out);
                        lock.lock();
                    }
                    // Read back by GetMessageTime and GetMessagePos, and also updated by a peek
                    // that removes nothing.
                    q->last_time = out->time;
                    q->last_pos = out->pt;
                    return true;
                }
            }
            // Quit is a flag, reported only when no queued message passes the filter, so messages
            // posted before it are still delivered. The window filter is not applied to it.
            if (q->quit && in_range(WM_QUIT, first, last)) {
                *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0, message_time(), q->last_pos};
                if (remove & PM_REMOVE) q->quit = false;
                return true;
            }
            // WM_PAINT is made up on the spot and PM_REMOVE clears nothing here. It comes back on
            // each fetch for as long as window_needing_paint names the window.
            if (in_range(WM_PAINT, first, last)) {
                HWND h = window_needing_paint(self);
                if (h && matches_window(filter, h)) {
                    *out = MSG{h, WM_PAINT, 0, 0, message_time(), q->last_pos};
                    return true;
                }
            }
            uint64_t now = now_ms();
            uint64_t next_due = UINT64_MAX;
            if (in_range(WM_TIMER, first, last)) {
                for (Timer& t : q->timers) {
                    if (!t.alive || !matches_window(filter, t.window)) continue;
                    if (t.due <= now) {
                        *out = MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now),
                                   q->last_pos};
                        // The next due time counts from now, not from the missed one, so late
                        // periods merge. A 100 ms timer due at 1000 but fetched at 1350 gives one
                        // message and is next due at 1450.
                        if (remove & PM_REMOVE) t.due = now + t.interval;
                        return true;
                    }
                    next_due = std::min(next_due, t.due);
                }
            }
            // A peek gives up only on its second pass, after the backend has had a chance to
            // deliver what it holds.
            if (!wait && polled) {
                lock.unlock();
                present_pending();
                return false;
            }
            // Timers already due have returned above, so the difference is positive: due at 1500
            // with now at 1200 waits 300 ms. The cap keeps it within an int, and without a timer
            // the timeout stays -1, meaning no limit.
            if (next_due != UINT64_MAX) timeout = static_cast<int>(std::min<uint64_t>(next_due - now, 1u << 30));
        }
        // Show finished drawing before the thread may go to sleep.
        present_pending();
        const WindowBackend* b;
        {
            std::lock_guard<std::mutex> g(window_lock());
            b = window_backend();
        }
        if (!wait) {
            // PeekMessage takes in what the display has without waiting.
            polled = true;
            if (b && b->serves_thread && b->serves_thread() && b->wait) b->wait(0);
            continue;
        }
        // A thread the backend serves sleeps inside the backend, so display events can end the
        // wait. If that wait returns false, or the backend does not serve this thread, the
        // condition variable below is used.
        if (b && b->serves_thread && b->serves_thread() && b->wait && b->wait(timeout)) continue;
        std::unique_lock<std::mutex> lock(window_lock());
        // The lock was free since the lists were scanned, and a notification sent before the wait
        // begins is lost. Everything that could have arrived is checked again before sleeping.
        if (!q->posted.empty() || !q->input.empty() || !q->incoming.empty() || q->quit) continue;
        if (window_needing_paint(self)) continue;
        if (timeout < 0) q->wake.wait(lock);
        else q->wake.wait_for(lock, std::chrono::milliseconds(timeout));
    }
}

}  // namespace

extern "C" {

// The handles for a broadcast are copied under the lock and sent to without it, since send_message
// locks for itself. A window that closes meanwhile is passed over, and the result is 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window == HWND_BROADCAST) {
        for (HWND h : [] {
                 std::lock_guard<std::mutex> g(window_lock());
                 return all_top_levels();
             }())
            send_message(h, message, wparam, lparam);
        return 0;
    }
    return send_message(window, message, wparam, lparam);
}

// For another thread's window the message is posted, so the caller neither waits nor learns the
// result. For its own window the procedure runs before this returns.
BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        if (w->thread != GetCurrentThreadId()) {
            ThreadQueue& q = queue_for(w->thread);
            q.posted.push_back(MSG{window, message, wparam, lparam, message_time(), q.last_pos});
            wake_queue(q);
            return TRUE;
        }
    }
    send_message(window, message, wparam, lparam);
    return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Handled before locking, because PostThreadMessageA takes the same mutex.
    if (!window) return PostThreadMessageA(GetCurrentThreadId(), message, wparam, lparam);
    std::lock_guard<std::mutex> g(window_lock());
    if (window == HWND_BROADCAST) {
        for (HWND h : all_top_levels()) {
            Window* w = find_window(h);
            if (!w) continue;
            ThreadQueue& q = queue_for(w->thread);
            q.posted.push_back(MSG{h, message, wparam, lparam, message_time(), q.last_pos});
            wake_queue(q);
        }
        return TRUE;
    }
    Window* w = find_window(window);
    if (!w) {
        SetLastError(1400);
        return FALSE;
    }
    ThreadQueue& q = queue_for(w->thread);
    q.posted.push_back(MSG{window, message, wparam, lparam, message_time(), q.last_pos});
    wake_queue(q);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard<std::mutex> g(window_lock());
    // The calling thread can always post to itself, but another thread must already have a queue.
    ThreadQueue* q = thread_id == GetCurrentThreadId() ? &queue_for(thread_id) : existing_queue(thread_id);
    if (!q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->posted.push_back(MSG{nullptr, message, wparam, lparam, message_time(), q->last_pos});
    wake_queue(*q);
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    if (!msg) return -1;
    if (window && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(window)) {
        SetLastError(1400);
        return -1;
    }
    // A waiting fetch returns only once it has a message, so its result needs no check. Note that
    // the error value -1 counts as true in a plain while loop.
    fetch_message(msg, window, first, last, PM_REMOVE, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    // Fetching into a local leaves the caller's MSG untouched when nothing is found, and allows a
    // null msg; with PM_REMOVE the message is still taken.
    MSG local{};
    if (!fetch_message(&local, window, first, last, remove, false)) return FALSE;
    if (msg) *msg = local;
    return TRUE;
}

BOOL WaitMessage(void) {
    MSG m;
    // The message stays queued for the next fetch, but messages sent from other threads are run
    // during the wait.
    fetch_message(&m, nullptr, 0, 0, PM_NOREMOVE, true);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = queue_for(GetCurrentThreadId());
    DWORD status = 0;
    for (const MSG& m : q.input) {
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) status |= QS_KEY;
        else if (m.message == WM_MOUSEMOVE) status |= QS_MOUSEMOVE;
        else status |= QS_MOUSEBUTTON;
    }
    for (const MSG& m : q.posted) {
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) status |= QS_KEY;
        else if (m.message == WM_MOUSEMOVE) status |= QS_MOUSEMOVE;
        else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) status |= QS_MOUSEBUTTON;
        else status |= QS_POSTMESSAGE;
    }
    if (!q.incoming.empty()) status |= QS_SENDMESSAGE;
    if (window_needing_paint(GetCurrentThreadId())) status |= QS_PAINT;
    uint64_t now = now_ms();
    for (const Timer& t : q.timers)
        if (t.alive && t.due <= now) status |= QS_TIMER;
    status &= flags;
    // The same bits go in both halves: QS_PAINT alone, 0x0020, gives 0x00200020.
    return status << 16 | status;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    std::string chars;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = queue_for(GetCurrentThreadId());
        // The stored text belongs only to the key-down last removed from this queue. Comparing all
        // four fields keeps it from being used for a different key message.
        if (q.last_key.hwnd == msg->hwnd && q.last_key.wParam == msg->wParam && q.last_key.lParam == msg->lParam &&
            q.last_key.time == msg->time) {
            chars = q.last_chars;
        } else {
            // A key message made by the program itself: the plain ASCII meaning.
            int vk = static_cast<int>(msg->wParam);
            bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            // Letters are lower case unless Shift is down: 'A' is 65, and 65 + 32 is 97, 'a'.
            // Digits with Shift, and keys not listed here, give no character.
            if (vk >= 'A' && vk <= 'Z') chars = std::string(1, static_cast<char>(shift ? vk : vk + 32));
            else if (vk >= '0' && vk <= '9' && !shift) chars = std::string(1, static_cast<char>(vk));
            else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
                chars = std::string(1, static_cast<char>(vk));
            else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) chars = std::string(1, static_cast<char>('0' + vk - VK_NUMPAD0));
        }
    }
    // One character message per code point of what the key typed.
    UINT char_message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    bool posted = false;
    uint32_t cp;
    // The post stands before `|| posted` so that it runs for each code point; the other way round,
    // the first success would skip the rest.
    for (size_t at = 0; next_code_point(chars, at, cp);)
        posted = PostMessageA(msg->hwnd, char_message, static_cast<WPARAM>(cp), msg->lParam) || posted;
    return posted ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // This comes before the null window check because a timer set without a window still has a
    // procedure to call.
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a timer that still exists calls its procedure.
        TIMERPROC proc = nullptr;
        {
            // The procedure is found under the lock but called after its release, so it can set or
            // kill timers itself. A timer killed after its message was fetched matches nothing and
            // is ignored.
            std::lock_guard<std::mutex> g(window_lock());
            ThreadQueue& q = queue_for(GetCurrentThreadId());
            for (Timer& t : q.timers)
                if (t.alive && t.window == msg->hwnd && t.id == msg->wParam &&
                    reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                    proc = t.proc;
        }
        if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    return send_message(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exit_code) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = queue_for(GetCurrentThreadId());
    // Nothing is queued, so a second call before the flag is fetched just replaces the exit code.
    q.quit = true;
    q.quit_code = exit_code;
    wake_queue(q);
}

DWORD GetMessagePos(void) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = queue_for(GetCurrentThreadId());
    // Each coordinate keeps its low 16 bits: x = 300, y = 20 gives 0x0014012C. Callers must
    // sign-extend the halves to get negative positions back.
    return static_cast<DWORD>(MAKELONG(q.last_pos.x, q.last_pos.y));
}

LONG GetMessageTime(void) {
    std::lock_guard<std::mutex> g(window_lock());
    return static_cast<LONG>(queue_for(GetCurrentThreadId()).last_time);
}

BOOL InSendMessage(void) {
    std::lock_guard<std::mutex> g(window_lock());
    // True only while a window procedure runs a message sent from another thread; a direct send
    // within one thread does not set it.
    return queue_for(GetCurrentThreadId()).in_incoming;
}

}  // extern "C"

namespace ql {

// Only looks a name up, ignoring case, and returns 0 if it was never registered.
UINT registered_message_id(const char* name) {
    std::lock_guard<std::mutex> g(window_lock());
    auto& names = registered().names;
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
    return 0;
}

}  // namespace ql

extern "C" {

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) return 0;
    std::lock_guard<std::mutex> g(window_lock());
    auto& names = registered().names;
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
    // At most 0x3FFF names are kept, so the highest id is 0xC000 + 0x3FFE = 0xFFFE.
    if (names.size() >= 0x3FFF) return 0;
    names.emplace_back(name);
    return static_cast<UINT>(0xC000 + names.size() - 1);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!proc) return 0;
    return proc(window, message, wparam, lparam);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::lock_guard<std::mutex> g(window_lock());
    DWORD thread = GetCurrentThreadId();
    if (window) {
        Window* w = find_window(window);
        // A timer lives in the queue of the calling thread, so the window must belong to that
        // thread.
        if (!w || w->thread != thread) {
            SetLastError(1400);
            return 0;
        }
    }
    if (elapse < 10) elapse = 10;
    if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
    ThreadQueue& q = queue_for(thread);
    // Without a window the id passed in is ignored and a new one is returned, which the caller
    // needs for KillTimer.
    if (!window) id = g_next_timer_id++;
    // Setting a live timer again with the same window and id restarts it with the new interval and
    // procedure instead of adding a second.
    for (Timer& t : q.timers) {
        if (t.alive && t.window == window && t.id == id) {
            t.interval = elapse;
            t.due = now_ms() + elapse;
            t.proc = proc;
            return window ? 1 : id;
        }
    }
    q.timers.push_back(Timer{window, id, elapse, now_ms() + elapse, proc, true});
    wake_queue(q);
    // With a window the result only signals success, so id 0 is reported as 1; KillTimer still
    // expects the original 0.
    return window ? (id ? id : 1) : id;
}

// Searches only the calling thread's timers. WM_TIMER is made at fetch time and never stored, so
// no leftover message has to be removed from the queue.
BOOL KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = queue_for(GetCurrentThreadId());
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& t) { return t.alive && t.window == window && t.id == id; });
    if (it == q.timers.end()) return FALSE;
    q.timers.erase(it);
    return TRUE;
}

}  // extern "C"

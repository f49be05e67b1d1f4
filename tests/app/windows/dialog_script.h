// Drives a modal dialog from inside its own message loop: a posted message
// to a hidden window runs the next step once the dialog (found by caption)
// is up. A step returns true when done, false to be tried again on the next
// turn of the loop (waiting on a condition, never on time). A script that
// has not finished after a generous while cancels the dialog and fails.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qlwin.h"

namespace dlgtest {

using Step = std::function<bool(HWND dialog)>;

class DialogScript {
public:
    DialogScript(std::string caption, std::vector<Step> steps)
        : caption_(std::move(caption)), steps_(std::move(steps)) {
        WNDCLASSA wc{};
        if (!GetClassInfoA(nullptr, "DialogScriptDriver", &wc)) {
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = "DialogScriptDriver";
            RegisterClassA(&wc);
        }
        driver_ =
            CreateWindowExA(0, "DialogScriptDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetPropA(driver_, "script", this);
        start_ = std::chrono::steady_clock::now();
        PostMessageA(driver_, kTurn, 0, 0);
    }
    ~DialogScript() { DestroyWindow(driver_); }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    bool finished() const { return next_ >= steps_.size(); }
    // The windows' enabled states seen by the steps, for the tests to read.
    std::vector<bool> seen;

private:
    static constexpr UINT kTurn = WM_APP + 77;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m != kTurn) return DefWindowProcA(w, m, wp, lp);
        auto* self = static_cast<DialogScript*>(GetPropA(w, "script"));
        if (self) self->Turn();
        return 0;
    }
    void Turn() {
        if (finished()) return;
        HWND dialog = FindWindowA(QL_DIALOG_CLASS, caption_.c_str());
        if (std::chrono::steady_clock::now() - start_ > std::chrono::seconds(60)) {
            ADD_FAILURE() << "dialog script stuck at step " << next_;
            next_ = steps_.size();
            if (dialog) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        if (dialog && steps_[next_](dialog)) ++next_;
        if (!finished()) {
            std::this_thread::yield();
            PostMessageA(driver_, kTurn, 0, 0);
        }
    }
    std::string caption_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    HWND driver_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

inline bool Click(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    return true;
}
inline bool Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return true;
}

}  // namespace dlgtest

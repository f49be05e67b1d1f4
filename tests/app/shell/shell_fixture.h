// A frame made offscreen with the program's classes, whose image and tool
// windows record the private messages they get, and file services that
// stand in for the file commands: "bmp", "png" and "qlx" names open (any
// name holding "unreadable" fails to read), saving succeeds or fails as the
// test says.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "shell/frame.h"
#include "state/globals.h"
#include "shell/window_classes.h"
#include "shell/plugin_host.h"
#include "state/settings.h"

namespace shelltest {

// One recorded message: who got it, which, its wParam, and `extra`: the
// current tool when it arrived (tool messages) or its lParam (notices).
struct Event {
    std::string who;
    UINT message;
    WPARAM wparam;
    LPARAM extra;
    bool operator==(const Event& o) const {
        return who == o.who && message == o.message && wparam == o.wparam && extra == o.extra;
    }
};
// GoogleTest finds this by its name and argument type when an expectation fails. The subtraction
// stays in range because Record keeps only messages above WM_USER.
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.who << ", WM_USER+" << (e.message - WM_USER) << ", " << e.wparam << ", " << e.extra << "}";
}

// Keeps both the lParam and the tool, as it is settled only on reading which of them becomes
// Event::extra. The window is named on reading too, so an image window destroyed by then has lost
// its property and reads "other".
struct Raw {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int tool_then;
};
// A static inside an inline function gives one list shared by all the sources that include this
// header.
inline std::vector<Raw>& events() {
    static std::vector<Raw> list;
    return list;
}
// Filled at WM_CREATE, so in order of creation. Destroyed windows stay listed until ResetState or
// CloseFrame, and readers have to check the handles.
inline std::vector<HWND>& image_windows() {
    static std::vector<HWND> list;
    return list;
}

inline std::string Who(HWND w) {
    if (!w) return "?";
    if (GetPropA(w, "QL DIB prop")) return "image";
    // Built anew on each call, since the tests make and destroy these windows. Handles that are
    // null cannot match, as w is not null here.
    const std::pair<HWND, const char*> named[] = {
        {tool_window, "tool"},       {palette_window, "palette"},     {zoom_window, "zoom"},
        {layer_window, "layer"},     {album_window, "album"},         {animation_window, "animation"},
        {mini_zoom_window, "mini"},  {pen_window, "pen"},
    };
    for (const auto& [h, name] : named)
        if (h == w) return name;
    return "other";
}

inline bool IsToolMessage(UINT m) { return m == UM_TOOL_LEAVE || m == UM_TOOL_ENTER; }

inline std::vector<Event> ToolEvents() {
    std::vector<Event> out;
    // The extra value is the tool at arrival, so a test can tell whether the tool changed before
    // or after the message was sent.
    for (const Raw& r : events())
        if (IsToolMessage(r.message)) out.push_back({Who(r.window), r.message, r.wparam, r.tool_then});
    return out;
}
inline std::vector<Event> NoticeEvents() {
    std::vector<Event> out;
    for (const Raw& r : events())
        if (r.message == UM_DOCUMENT_CHANGED) out.push_back({Who(r.window), r.message, r.wparam, r.lparam});
    return out;
}

inline void Record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Keeps WM_USER + 1 to WM_USER + 40. Ordinary window messages, and WM_USER itself, are left
    // out.
    if (m > WM_USER && m <= WM_USER + 40) events().push_back({w, m, wp, lp, current_tool});
}

// The window owns its document: it takes the pointer at WM_CREATE and deletes the document at
// WM_DESTROY. Both messages still go on to DefMDIChildProcA, which an MDI child needs.
inline LRESULT CALLBACK RecordingImageProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    Record(w, m, wp, lp);
    switch (m) {
    case WM_CREATE: {
        // For an MDI child the create parameter is the MDICREATESTRUCTA given to the client, and
        // that structure's lParam carries the document.
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lp);
        auto* mdi = static_cast<MDICREATESTRUCTA*>(create->lpCreateParams);
        SetPropA(w, "QL DIB prop", reinterpret_cast<HANDLE>(mdi->lParam));
        image_windows().push_back(w);
        break;
    }
    case WM_DESTROY:
        // Removing the property hands back the pointer and clears it in one step, so the document
        // is deleted once.
        if (auto* d = static_cast<ImageDocument*>(RemovePropA(w, "QL DIB prop"))) DocumentDelete(d, 1);
        break;
    }
    return DefMDIChildProcA(w, m, wp, lp);
}

inline LRESULT CALLBACK RecordingToolProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Recorded before the message is passed to the frame, so the tool noted is the one current
    // before the frame reacts.
    Record(w, m, wp, lp);
    // The stand-in takes no keyboard focus when activated: with the offscreen
    // display, two top-level windows that both take it hand the activation
    // back and forth for ever while a test pumps messages.
    if (m == WM_ACTIVATE) return 0;
    // As the tool window does: the frame then checks the tool's menu item.
    if (m == UM_TOOL_ENTER && frame_window) SendMessageA(frame_window, m, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
}

inline LRESULT CALLBACK RecorderProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    Record(w, m, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
}

// ---- Stand-in services ----
inline bool save_result = true;
// FakeSave fills saved, FakeOpen fills opened, and the default add_recent_file fills recent.
// filter_names is input: the test sets it, and ResetState does not empty it.
inline std::vector<std::string> saved, recent, opened, filter_names;
inline std::vector<int> filters_run;

inline int FakeFindFormat(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a folder: "/a.b/c" has its last dot at 2 and its last
    // slash at 4, so it has no extension.
    if (!dot || (slash && dot < slash)) return -1;
    // The comparison ignores case, so "X.QLX" gives 0 as well.
    if (!strcasecmp(dot, ".qlx")) return 0;
    if (!strcasecmp(dot, ".bmp")) return 1;
    if (!strcasecmp(dot, ".png")) return 2;
    return -1;
}
// The caller owns the result. Null means that creating or initialising failed, and a half-made
// document is deleted before returning.
inline ImageDocument* MakeDocument(const char* name, uint32_t flags) {
    ImageDocument* d = DocumentCreate();
    if (!d) return nullptr;
    if (!DocumentInitBlank(d, 4, 4)) {
        DocumentDelete(d, 1);
        return nullptr;
    }
    // A name longer than the field is cut to fit and still terminated.
    std::snprintf(d->file_name, sizeof d->file_name, "%s", name);
    d->flags |= flags;
    return d;
}
inline ImageDocument* FakeOpen(const char* path, int) {
    // Refused before it is recorded, so opened does not list the paths that failed to read.
    if (std::strstr(path, "unreadable")) return nullptr;
    opened.push_back(path);
    return MakeDocument(path, DOC_HAS_FILE);
}
inline int FakeSave(ImageDocument* d, int) {
    // Recorded whatever the outcome, so a test can count attempts to save that fail.
    saved.push_back(d->file_name);
    return save_result ? 1 : 0;
}

// Answers message boxes from a script (then IDNO) and records them.
class ScriptedBoxes {
public:
    struct Box {
        std::string text, caption;
        UINT type;
    };
    // The handler is given this object's address, so the object has to live as long as boxes may
    // appear. The destructor takes the handler away.
    explicit ScriptedBoxes(std::vector<int> answers) : answers_(answers.begin(), answers.end()) {
        QlSetMessageBoxHandler(&Answer, this);
    }
    ~ScriptedBoxes() { QlSetMessageBoxHandler(nullptr, nullptr); }
    std::vector<Box> asked;

private:
    static int Answer(HWND, const char* text, const char* caption, UINT type, void* self) {
        auto* s = static_cast<ScriptedBoxes*>(self);
        s->asked.push_back({text ? text : "", caption ? caption : "", type});
        // With the answers used up, a further box gets IDNO instead of waiting for a user, and it
        // still shows in asked.
        if (s->answers_.empty()) return IDNO;
        int a = s->answers_.front();
        s->answers_.pop_front();
        return a;
    }
    std::deque<int> answers_;
};

// ---- Geometry ----
inline int ClientHeight(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    // The client rectangle starts at 0, 0, so its bottom is the height.
    return r.bottom;
}
inline RECT RectInParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // A null source window means screen coordinates. The RECT is passed as its two corner points,
    // hence the count of 2.
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Takes the queued messages numbered first to last and dispatches them (the
// rest of the queue stays: activation traffic with the display never ends).
inline void Pump(UINT first, UINT last) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, first, last, PM_REMOVE)) {
        // WM_QUIT belongs to no window, so it is taken off the queue and dropped.
        if (msg.message == WM_QUIT) continue;
        DispatchMessageA(&msg);
    }
}

inline std::vector<std::string> ImageTitles() {
    std::vector<std::string> titles;
    for (HWND w : image_windows()) {
        // Windows closed during the test are still in the list and have no title to read.
        if (!IsWindow(w)) continue;
        char text[1100] = {};
        GetWindowTextA(w, text, sizeof text);
        titles.emplace_back(text);
    }
    return titles;
}

// ---- Little packed DIBs ----
inline void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Lowest byte first: 1064, or 0x428, is stored as 28 04 00 00. A negative height passed as
    // uint32_t(-2) becomes FE FF FF FF.
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}
inline void SetLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Header, 256 grey colours, then the rows as given (bottom row first, padded).
inline std::vector<uint8_t> PackedDib8(int w, int h, std::vector<uint8_t> rows) {
    // A 40-byte header and 256 colours of 4 bytes. The bytes not set below stay zero, among them
    // the compression field, which means uncompressed.
    std::vector<uint8_t> b(40 + 1024);
    SetLe32(b, 0, 40);
    SetLe32(b, 4, uint32_t(w));
    SetLe32(b, 8, uint32_t(h));
    SetLe16(b, 12, 1);
    SetLe16(b, 14, 8);
    // Equal blue, green and red make index i the grey i; the fourth byte of each colour is
    // reserved and stays 0.
    for (int i = 0; i < 256; ++i) b[40 + i * 4] = b[41 + i * 4] = b[42 + i * 4] = uint8_t(i);
    // Copied as they come, so the caller pads each row to a multiple of 4: a 2 x 1 picture passes
    // {5, 6, 0, 0}.
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}
// Unlike PackedDib8, takes the pixels without padding and adds it here. The first row given is the
// bottom one, as h is stored positive.
inline std::vector<uint8_t> PackedDib24(int w, int h, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> b(40);
    SetLe32(b, 0, 40);
    SetLe32(b, 4, uint32_t(w));
    SetLe32(b, 8, uint32_t(h));
    SetLe16(b, 12, 1);
    SetLe16(b, 14, 24);
    // Rounds the row up to a multiple of 4 bytes: width 2 needs 6 and gets 8, width 4 needs 12 and
    // stays at 12.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row(stride, 0);
        // Row y starts at y * w * 3, so row 1 of width 2 starts at byte 6. Where pixels runs out,
        // the rest of the row stays zero.
        for (size_t k = 0; k < size_t(w) * 3 && y * size_t(w) * 3 + k < pixels.size(); ++k)
            row[k] = pixels[y * size_t(w) * 3 + k];
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// The image windows in the order EnumChildWindows of the client gives them.
inline std::vector<HWND> ImageWindowsInVisitOrder() {
    std::vector<HWND> list;
    EnumChildWindows(
        mdi_client,
        [](HWND w, LPARAM l) -> BOOL {
            // The enumeration also reaches windows nested deeper, so the property picks out the
            // image windows. The list travels through the LPARAM because a lambda used as a
            // callback cannot capture.
            if (GetPropA(w, "QL DIB prop")) reinterpret_cast<std::vector<HWND>*>(l)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

// Points the tool name table at a test's array for the life of the object.
class ToolNamesFor {
public:
    // Taking the array by reference fixes the row length at kToolTextSize. The array is not
    // copied, so it has to outlive this object.
    template <size_t N>
    explicit ToolNamesFor(char (&names)[N][kToolTextSize]) : old_(tool_names) {
        tool_names = names;
    }
    ~ToolNamesFor() { tool_names = old_; }

private:
    char (*old_)[kToolTextSize];
};

inline bool AppReady() {
    // Runs once per process and keeps the result, so a failed start is reported to each test that
    // asks.
    static bool ready = [] {
        // The arguments are static so that they stay valid after the lambda returns.
        static int argc = 1;
        static char name[] = "test_app_shell";
        static char* argv[] = {name, nullptr};
        return QlInitApplication(&argc, argv) != 0;
    }();
    return ready;
}

// Registers the program's classes once, with recording image and tool windows.
inline void RegisterClassesOnce() {
    static bool done = [] {
        program_instance = GetModuleHandleA(nullptr);
        ProgramClass classes[kProgramClassCount];
        GetProgramClasses(classes);
        for (ProgramClass& c : classes) {
            // The procedures are swapped before registration, so windows of these two classes
            // record from their first message on. The other classes keep the program's own
            // procedures.
            if (!std::strcmp(c.name, "Quillet DIB window")) c.procedure = RecordingImageProc;
            if (!std::strcmp(c.name, "Quillet tool window")) c.procedure = RecordingToolProc;
        }
        InitCommonControls();
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecorderProc;
        wc.lpszClassName = "Shell test recorder";
        RegisterClassA(&wc);
        return RegisterProgramClassList(program_instance, classes, kProgramClassCount) != 0;
    }();
    // The result is kept, so a failed registration fails each test that comes here instead of only
    // the first.
    ASSERT_TRUE(done);
}

// Call after MakeFrame, as the windows are owned by frame_window. Storing them in the program's
// globals is what lets messages sent to those tool windows be recorded and lets Who name them.
inline void MakeRecordingToolWindows() {
    auto make = [] {
        return CreateWindowExA(0, "Shell test recorder", "", WS_POPUP, 0, 0, 10, 10, frame_window, nullptr, nullptr,
                               nullptr);
    };
    palette_window = make();
    zoom_window = make();
    layer_window = make();
    album_window = make();
    animation_window = make();
    mini_zoom_window = make();
}
inline void DestroyRecordingToolWindows() {
    for (HWND* w : {&palette_window, &zoom_window, &layer_window, &album_window, &animation_window,
                    &mini_zoom_window}) {
        if (*w) DestroyWindow(*w);
        *w = nullptr;
    }
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AppReady());
        RegisterClassesOnce();
        ResetState();
    }
    void TearDown() override {
        // Harmless after a test has closed the frame itself, since CloseFrame skips null handles.
        // It comes before the services are emptied, so they are still there while the windows go.
        CloseFrame();
        frame_services = FrameServices{};
    }
    void ResetState() {
        current_tool = 0;
        tool_count = 15;
        first_image_done = 0;
        untitled_counter = 1;
        PaletteOn = PenOn = LayerOn = ScrapOn = MiniOn = 0;
        mainWnd_zoomed = 0;
        new_LayerMan = 1;
        tool_left = tool_top = 0;
        save_result = true;
        saved.clear();
        recent.clear();
        opened.clear();
        filters_run.clear();
        // Emptied first, so a service that is not replaced below does not carry over from the test
        // before.
        frame_services = FrameServices{};
        frame_services.find_open_format = FakeFindFormat;
        frame_services.open_document = FakeOpen;
        frame_services.save_document = FakeSave;
        frame_services.add_recent_file = [](const char* path) { recent.push_back(path); };
        frame_services.filter_count = [] { return static_cast<int>(filter_names.size()); };
        // Points into filter_names, so the text is good only while that list is unchanged.
        frame_services.filter_name = [](int i) { return filter_names[size_t(i)].c_str(); };
        frame_services.run_filter = [](HWND, int i) { filters_run.push_back(i); };
        events().clear();
        image_windows().clear();
    }
    void MakeFrame() {
        // The assertions below leave only MakeFrame on failure; the test itself goes on.
        HWND frame = CreateFrameAndClient(program_instance, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame, frame_window);
        ShowWindow(frame, SW_SHOWNORMAL);
    }
    void CloseFrame() {
        // Before the frame, because destroying an owner also destroys the windows it owns and
        // would leave these globals with dead handles.
        DestroyRecordingToolWindows();
        // IsWindow covers a test that has already had the frame destroyed.
        if (frame_window && IsWindow(frame_window)) DestroyWindow(frame_window);
        // Takes away a quit message left by closing, which would otherwise wait in the queue for
        // the next test.
        Pump(WM_QUIT, WM_QUIT);
        frame_window = nullptr;
        mdi_client = nullptr;
        // Only forgotten, not destroyed here.
        for (HWND* w : {&tool_window, &pen_window}) *w = nullptr;
        main_toolbar = dialog_bar = main_toolbar_dialog = status_bar = nullptr;
        // Done last, to drop what the windows recorded while they were being destroyed.
        events().clear();
        image_windows().clear();
    }
    // An image window over a new 4 x 4 document.
    HWND OpenImage(const char* name, uint32_t flags) {
        ImageDocument* d = MakeDocument(name, flags);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The document then belongs to the window, which deletes it when destroyed.
        EXPECT_NE(d, nullptr);
        HWND w = CreateImageWindow(d);
        EXPECT_NE(w, nullptr);
        return w;
    }
};

}  // namespace shelltest

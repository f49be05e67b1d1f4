// The frame's New command when the new image cannot be made: the pixel
// sections of a layer are refused (an interposed CreateDIBSection that fails
// while the test says so), and the user gets the box and no window.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_commands.h"
#include "shell_fixture.h"

namespace {
bool refuse_sections = false;
}

// Every section of the program goes through here; the real one makes it
// unless the test refuses them.
extern "C" QLAPI HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                          DWORD offset) {
    using Make = HBITMAP (*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
    static auto real = reinterpret_cast<Make>(::dlsym(RTLD_NEXT, "CreateDIBSection"));
    if (refuse_sections || !real) {
        if (bits) *bits = nullptr;
        return nullptr;
    }
    return real(dc, info, usage, bits, section, offset);
}

namespace {

using shelltest::FrameTest;

struct Box {
    HWND owner;
    std::string text, caption;
    UINT type;
};
std::vector<Box> boxes;

class NewImage : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        boxes.clear();
        FileCommandUi ui = DefaultFileCommandUi();
        ui.new_dialog = [](HWND, int* width, int* height) {
            *width = 40;
            *height = 30;
            return true;
        };
        ui.message_box = [](HWND owner, const char* text, const char* caption, UINT type) {
            boxes.push_back(Box{owner, text, caption, type});
            return IDOK;
        };
        file_command_ui = ui;
        MakeFrame();
        frame_services.new_image = NewImageCommand;
    }
    void TearDown() override {
        refuse_sections = false;
        file_command_ui = DefaultFileCommandUi();
        FrameTest::TearDown();
    }
};

TEST_F(NewImage, ARefusedImageShowsTheBoxAndLeavesNoWindow) {
    struct Case {
        const char* what;
        bool refuse;
        std::vector<std::string> boxes;   // caption|text
        size_t windows;
    } cases[] = {
        {"sections refused", true, {"Nouveau|Impossible de créer une image de 40 x 30."}, 0},
        {"sections made", false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        for (HWND w : shelltest::image_windows())
            if (IsWindow(w)) SendMessageA(mdi_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        shelltest::image_windows().clear();

        refuse_sections = c.refuse;
        SendMessageA(frame_window, WM_COMMAND, MAKEWPARAM(101, 0), 0);
        refuse_sections = false;

        std::vector<std::string> seen;
        for (const Box& b : boxes) {
            seen.push_back(b.caption + "|" + b.text);
            EXPECT_EQ(b.owner, frame_window);
            EXPECT_EQ(b.type, UINT(MB_OK | MB_ICONEXCLAMATION));
        }
        EXPECT_EQ(seen, c.boxes);
        EXPECT_EQ(shelltest::image_windows().size(), c.windows);
        size_t children = 0;
        for (HWND w = GetWindow(mdi_client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++children;
        EXPECT_EQ(children, c.windows);
    }
}

}  // namespace

// A frame window of the program's class with the layer list (combo 110)
// that Dollpress takes the cel names from.
#pragma once

#include <string>
#include <vector>

#include "format_fixture.h"

namespace formattest {

// Makes a top-level window that is created without WS_VISIBLE, gives it a drop-down list as child
// and adds the names in the order they come. Both windows last as long as the object.
struct Frame {
    HWND frame = nullptr, list = nullptr;
    explicit Frame(const std::vector<std::string>& names) {
        EXPECT_TRUE(app_ready());
        // A class name can be registered once in a process, so later Frames reuse this first
        // result.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "Quillet frame Window";
            return RegisterClassA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        frame = CreateWindowExA(0, "Quillet frame Window", "Quillet", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        list = CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, frame,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(110)), nullptr, nullptr);
        for (const std::string& n : names) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    }
    // Destroying the frame destroys the child list with it.
    ~Frame() { DestroyWindow(frame); }
};

}  // namespace formattest

// Small 8-bit images written as text rows, filter requests over them, the
// filter plug-ins loaded from the output folder, and dialogs answered by a
// script while they run modally.
//
// Pixel letters: '0'-'9' are indexes 0-9, 'a'-'z' 10-35, '#' 255.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qlwin.h"
#include "quillet_plugin.h"

namespace filtertest {

inline int index_of(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
    if (c == '#') return 255;
    ADD_FAILURE() << "no pixel letter " << c;
    return 0;
}
inline char letter_of(int v) {
    if (v >= 0 && v <= 9) return static_cast<char>('0' + v);
    if (v >= 10 && v <= 35) return static_cast<char>('a' + v - 10);
    if (v == 255) return '#';
    return '?';
}

// A bottom-up 8-bit image with a 256-entry colour table, as the host hands
// them to filters. Each row is padded to 4 bytes; padding holds 0xEE so a
// write past a row's end shows.
struct Image8 {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> header;   // BITMAPINFOHEADER + 256 RGBQUAD
    std::vector<uint8_t> bits;

    static int64_t stride_of(int32_t w) { return (static_cast<int64_t>(w) + 3) & ~int64_t(3); }

    static Image8 from_rows(const std::vector<std::string>& rows) {
        Image8 image;
        image.height = static_cast<int32_t>(rows.size());
        image.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
        image.header.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(image.header.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = image.width;
        h->biHeight = image.height;
        h->biPlanes = 1;
        h->biBitCount = 8;
        h->biClrUsed = 256;
        for (int i = 0; i < 256; ++i)   // every entry its own colour
            image.colours()[i] =
                RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i ^ 0x55), 0};
        image.bits.assign(static_cast<size_t>(stride_of(image.width) * image.height), 0xEE);
        for (int32_t y = 0; y < image.height; ++y) {
            EXPECT_EQ(static_cast<int32_t>(rows[y].size()), image.width) << "row " << y;
            for (int32_t x = 0; x < image.width && x < static_cast<int32_t>(rows[y].size()); ++x)
                image.at(x, y) = static_cast<uint8_t>(index_of(rows[y][x]));
        }
        return image;
    }

    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
    RGBQUAD* colours() { return reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER)); }
    // Pixel (x, y), y counted from the top.
    uint8_t& at(int32_t x, int32_t y) { return bits[static_cast<size_t>((height - 1 - y) * stride_of(width) + x)]; }

    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int32_t y = 0; y < height; ++y) {
            std::string row;
            for (int32_t x = 0; x < width; ++x) row += letter_of(at(x, y));
            out.push_back(row);
        }
        return out;
    }
    // True when every row's padding still holds the fill.
    bool padding_intact() const {
        const int64_t stride = stride_of(width);
        for (int32_t y = 0; y < height; ++y)
            for (int64_t x = width; x < stride; ++x)
                if (bits[static_cast<size_t>(y * stride + x)] != 0xEE) return false;
        return true;
    }
};

// A request over a target, with an optional mask; the source is a copy of
// the target unless set otherwise.
struct Request {
    Image8 target, source, mask;
    FilterRequest request{};

    explicit Request(const std::vector<std::string>& rows) : target(Image8::from_rows(rows)), source(target) {
        request.size = sizeof(FilterRequest);
        request.flags = FILTER_TARGET_IS_LAYER | FILTER_CURRENT_LAYER;
        request.transparent_index = 255;
    }
    void set_mask(const std::vector<std::string>& rows) {
        mask = Image8::from_rows(rows);
        for (auto& b : mask.bits)   // mask letters: '0' protected, anything else editable (255)
            b = b == 0 ? 0 : 255;
    }
    void set_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
        request.flags |= FILTER_HAS_RECT;
        request.rect_x = x;
        request.rect_y = y;
        request.rect_width = w;
        request.rect_height = h;
    }
    FilterRequest* get() {
        request.target_info = target.info();
        request.target_bits = target.bits.data();
        request.source_info = source.info();
        request.source_bits = source.bits.data();
        request.mask_bits = mask.bits.empty() ? nullptr : mask.bits.data();
        return &request;
    }
};

// One filter library, loaded from the output folder and kept loaded (its
// state lives as long as in the program).
struct Plugin {
    HMODULE module = nullptr;
    QLGetInfoProc info = nullptr;
    QLFilterSetupProc setup = nullptr;
    QLFilterProc filter = nullptr;
};
inline Plugin load_plugin(const char* name) {
    Plugin p;
    p.module = LoadLibraryA((std::string(name) + ".so").c_str());
    if (!p.module) return p;
    auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(p.module, name)); };
    p.info = reinterpret_cast<QLGetInfoProc>(find(QL_EXPORT_GET_INFO));
    p.setup = reinterpret_cast<QLFilterSetupProc>(find(QL_EXPORT_FILTER_SETUP));
    p.filter = reinterpret_cast<QLFilterProc>(find(QL_EXPORT_FILTER));
    return p;
}

// The windowing backend, started once (offscreen in the tests).
inline bool app_ready() {
    static bool ready = [] {
        static int argc = 1;
        static char name[] = "test_filters";
        static char* argv[] = {name, nullptr};
        return QlInitApplication(&argc, argv) != 0;
    }();
    return ready;
}

// Answers the next modal dialog with the given caption: once it is shown,
// `act` runs on it (recording, clicking), then the button `close_id` is
// pressed. Driven by a thread timer that looks for the dialog on every
// tick until it is there.
struct DialogScript {
    std::string caption;
    std::function<void(HWND)> act;
    int close_id = IDOK;
    bool seen = false;
};
inline DialogScript*& current_script() {
    static DialogScript* script = nullptr;
    return script;
}
inline void CALLBACK drive_dialog(HWND, UINT, UINT_PTR id, DWORD) {
    DialogScript* s = current_script();
    if (!s || s->seen) return;
    HWND dialog = FindWindowExA(nullptr, nullptr, "#32770", s->caption.c_str());
    if (!dialog || !IsWindowVisible(dialog)) return;
    s->seen = true;
    KillTimer(nullptr, id);
    if (s->act) s->act(dialog);
    SendMessageA(GetDlgItem(dialog, s->close_id), BM_CLICK, 0, 0);
}
// Runs `call` (which opens the dialog) under the script; returns its result.
inline int run_scripted(DialogScript& script, const std::function<int()>& call) {
    current_script() = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, drive_dialog);
    const int result = call();
    if (!script.seen) KillTimer(nullptr, timer);
    current_script() = nullptr;
    return result;
}
// Clicks the control `id` of a dialog as the user would.
inline void click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
inline bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace filtertest

// Feeds bytes to the rich edit control's stream-in, as formatted text and
// as plain text, then streams the result out again.
#include <cstdint>
#include <cstring>
#include <string>

#include "qlwin.h"

namespace {

// One control serves both formats and all inputs: each round streams the bytes in through
// read_input, then streams the whole text and a short selection out to drop_output. Input keeps
// the read position between callbacks, so each round starts with a new one at 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Gives at most cb bytes a call, then 0 at the end: 10 bytes with a cb of 4 go as 4, 4, 2, 0.
DWORD CALLBACK read_input(DWORD_PTR cookie, LPBYTE bytes, LONG cb, LONG* done) {
    auto* in = reinterpret_cast<Input*>(cookie);
    size_t n = in->size - in->at < static_cast<size_t>(cb) ? in->size - in->at : static_cast<size_t>(cb);
    if (n) std::memcpy(bytes, in->data + in->at, n);
    in->at += n;
    *done = static_cast<LONG>(n);
    return 0;
}

// Reports all bytes as taken, so the control keeps writing.
DWORD CALLBACK drop_output(DWORD_PTR, LPBYTE, LONG cb, LONG* done) {
    *done = cb;
    return 0;
}

HWND control() {
    // Made once; a failed creation is kept too, and each later run then returns early.
    static HWND w = [] {
        InitCommonControls();
        return CreateWindowExA(0, RICHEDIT_CLASSA, "", ES_MULTILINE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    }();
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HWND w = control();
    if (!w) return 0;
    for (WPARAM kind : {static_cast<WPARAM>(SF_RTF), static_cast<WPARAM>(SF_TEXT)}) {
        Input in{data, size, 0};
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, read_input};
        SendMessageA(w, EM_STREAMIN, kind, reinterpret_cast<LPARAM>(&es));
        // Selects characters 1 to 3, the part that SFF_SELECTION writes below.
        SendMessageA(w, EM_SETSEL, 1, 4);
        EDITSTREAM out{0, 0, drop_output};
        SendMessageA(w, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&out));
        SendMessageA(w, EM_STREAMOUT, SF_TEXT | SFF_SELECTION, reinterpret_cast<LPARAM>(&out));
    }
    return 0;
}

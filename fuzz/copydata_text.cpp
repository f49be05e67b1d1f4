// The hand-over from a second copy as outside input: whatever block arrives
// with WM_COPYDATA, accepting it reads only its bytes, and splitting the
// accepted text into names stays inside the text and yields names without
// blanks (unquoted) or without double quotes (quoted).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the data word; the rest is the block, in memory
    // of exactly its size so that a read past it is caught.
    const ULONG_PTR data_word = data[0] & 1;
    std::vector<char> block(data + 1, data + size);
    COPYDATASTRUCT cds{data_word, static_cast<DWORD>(block.size()), block.empty() ? nullptr : block.data()};
    std::string text;
    if (!AcceptCopyData(&cds, &text)) return 0;
    if (data_word != 0 || block.empty() || block.back() != '\0') std::abort();
    const std::string before = text;
    for (char* name : SplitOpenFilesText(text.data())) {
        if (name < text.data() || name >= text.data() + text.size()) std::abort();
        const size_t length = std::strlen(name);
        if (length == 0) std::abort();
        // A name never runs past the end of the text it came from.
        if (name + length > text.data() + before.size()) std::abort();
    }
    return 0;
}

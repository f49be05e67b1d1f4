// The hand-over from a second copy as outside input: whatever block arrives
// with WM_COPYDATA, accepting it reads only its bytes; a text is split into
// names without blanks (unquoted) or without double quotes (quoted), a list
// gives back exactly its non-empty zero-ended names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the data word (0 text, 1 list, 2 anything else);
    // the rest is the block, in memory of exactly its size so that a read
    // past it is caught.
    const ULONG_PTR data_word = data[0] % 3;
    std::vector<char> block(data + 1, data + size);
    COPYDATASTRUCT cds{data_word, static_cast<DWORD>(block.size()), block.empty() ? nullptr : block.data()};
    std::vector<std::string> names;
    if (!AcceptCopyData(&cds, &names)) return 0;
    if (data_word > kHandOverNameList || block.empty() || block.back() != '\0') std::abort();
    size_t bytes = 0;
    for (const std::string& name : names) {
        if (name.empty() || name.find('\0') != std::string::npos) std::abort();
        if (data_word == 0 && (name.find('"') != std::string::npos && name.find(' ') != std::string::npos))
            std::abort();
        bytes += name.size() + 1;
    }
    // A list gives back every byte but the zeros between names.
    if (data_word == kHandOverNameList) {
        size_t held = 0;
        for (char c : block) held += c != '\0';
        if (bytes - names.size() != held) std::abort();
    }
    return 0;
}

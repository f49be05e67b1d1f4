// Feeds any bytes to the TIM saver's reader of an existing file's proposal:
// whatever the file holds, the mode is one of the three.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../plugins/formats/Vramprint/vramprint.cpp"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("vramprint");
    if (!file.fill(data, size)) return 0;
    const Proposal proposal = read_proposal(file.path.c_str());
    if (proposal.mode < 0 || proposal.mode > 2) std::abort();
    return 0;
}

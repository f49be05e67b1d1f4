// Replays every file of a corpus folder through a fuzz target, then a fixed
// number of byte-flipped variants of each, so the test build exercises the
// readers under the sanitizers without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> inputs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    inputs.push_back({});
    std::mt19937 rng(12345);
    size_t runs = 0;
    for (const auto& input : inputs) {
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
        for (int variant = 0; variant < 200 && !input.empty(); ++variant) {
            std::vector<uint8_t> copy = input;
            int flips = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < flips; ++i) copy[rng() % copy.size()] = static_cast<uint8_t>(rng());
            if (rng() % 4 == 0) copy.resize(rng() % copy.size());
            LLVMFuzzerTestOneInput(copy.data(), copy.size());
            ++runs;
        }
    }
    std::printf("%zu inputs replayed\n", runs);
    return 0;
}

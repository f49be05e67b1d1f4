#include "files/side_files.h"

#include <cstring>
#include <vector>

#include "qlrules/le_bytes.h"
#include "qlrules/replacement_file.h"

namespace {

constexpr char kPaletteText[] = "PF\nQuillet palette";
constexpr char kPenText[] = "PN\nQuillet pen shapes";

void make_header(BYTE* header, const char* text, size_t text_bytes, uint32_t count) {
    std::memset(header, 0, kSideFileHeaderBytes);
    std::memcpy(header, text, text_bytes);
    qlrules::PutLE32(header + 128, 256);
    qlrules::PutLE32(header + 136, count);
}

bool put(HANDLE file, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

int warn(const char* text) {
    MessageBoxA(nullptr, text, "Read Error", MB_ICONWARNING);
    return 0;
}

// Opens a side file and checks its header; the count of entries, or -1
// after the message box (or silently when the file cannot be opened).
HANDLE open_side_file(const char* path, const char* magic, const char* short_text, const char* wrong_text,
                      uint32_t* count) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BYTE header[kSideFileHeaderBytes];
    DWORD got = 0;
    if (!ReadFile(file, header, sizeof(header), &got, nullptr) || got < sizeof(header)) {
        CloseHandle(file);
        warn(short_text);
        return INVALID_HANDLE_VALUE;
    }
    if (header[0] != static_cast<BYTE>(magic[0]) || header[1] != static_cast<BYTE>(magic[1])) {
        CloseHandle(file);
        warn(wrong_text);
        return INVALID_HANDLE_VALUE;
    }
    *count = qlrules::GetLE32(header + 136);
    return file;
}

}  // namespace

int WritePaletteFile(const char* path, const RGBQUAD* table) {
    return qlrules::WriteReplacing(path, [&](HANDLE file) {
        BYTE header[kSideFileHeaderBytes];
        make_header(header, kPaletteText, sizeof(kPaletteText), 256);
        return put(file, header, sizeof(header)) && put(file, table, 1024);
    });
}

int ReadPaletteFile(const char* path, RGBQUAD* table) {
    uint32_t count = 0;
    HANDLE file = open_side_file(path, "PF", "Failed to open palette", "This file is not Quillet palette file", &count);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // Entries past the file's count keep their colours; a file shorter than
    // its own count is refused, with the table as it was: its missing
    // entries are not made up.
    const uint32_t entries = count < 256 ? count : 256;
    RGBQUAD read[256];
    DWORD got = 0;
    const bool whole = ReadFile(file, read, entries * 4, &got, nullptr) && got == entries * 4;
    CloseHandle(file);
    if (!whole) return warn("Failed to open palette");
    std::memcpy(table, read, size_t(entries) * 4);
    return 1;
}

int WritePenFile(const char* path, DibSurface* const* shapes, int count) {
    if (count < 0) return 0;
    for (int i = 0; i < count; ++i) {
        if (!shapes[i] || SurfaceWidth(shapes[i]) != 32 || SurfaceHeight(shapes[i]) != 32) return 0;
    }
    return qlrules::WriteReplacing(path, [&](HANDLE file) {
        BYTE header[kSideFileHeaderBytes];
        make_header(header, kPenText, sizeof(kPenText), static_cast<uint32_t>(count));
        bool ok = put(file, header, sizeof(header));
        for (int i = 0; i < count && ok; ++i) ok = put(file, shapes[i]->bits, kPenShapeBytes);
        return ok;
    });
}

int ReadPenFile(const char* path, DibSurface* const* shapes, int slots) {
    uint32_t count = 0;
    HANDLE file = open_side_file(path, "PN", "Failed to open Pen-File", "This file is not Quillet Pen-File", &count);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const uint32_t take = slots < 0 ? 0 : (count < uint32_t(slots) ? count : uint32_t(slots));
    // Every shape is read aside first: the live shapes are brushes of open
    // documents, and a short or broken file must leave them all as they were.
    std::vector<BYTE> read(size_t(take) * kPenShapeBytes);
    bool ok = true;
    for (uint32_t i = 0; i < take && ok; ++i) {
        if (!shapes[i] || SurfaceWidth(shapes[i]) != 32 || SurfaceHeight(shapes[i]) != 32 || !shapes[i]->bits) {
            ok = false;
            break;
        }
        DWORD got = 0;
        ok = ReadFile(file, read.data() + size_t(i) * kPenShapeBytes, kPenShapeBytes, &got, nullptr) &&
             got == kPenShapeBytes;
    }
    CloseHandle(file);
    if (!ok) return 0;
    // A shape holds only inside (0) and outside (255).
    for (BYTE& v : read)
        if (v) v = 255;
    for (uint32_t i = 0; i < take; ++i)
        std::memcpy(shapes[i]->bits, read.data() + size_t(i) * kPenShapeBytes, kPenShapeBytes);
    return 1;
}

// The platform core: memory, files, replacement files, modules, resources,
// message boxes and the in-process clipboard.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "qlwin.h"
#include "testutil.h"

namespace {

// The table rows below share these five bytes and declare lengths of 5, 3, 1 or 4, so
// SizeofResource tells which row was found while the data address is the same for each bitmap and
// dialog row.
const BYTE kTestBitmap[] = {1, 2, 3, 4, 5};
}  // namespace
// Both declarations stand outside the unnamed namespace, because inside it they would name
// separate objects local to this file and the link would fail.
extern const BYTE kRedIcon[];   // ctl_static_icon_test.cpp
extern const DWORD kRedIconSize;
namespace {
// "picture" appears under two types with lengths 5 and 1, so a lookup that ignored the type would
// give the wrong length.
QL_RESOURCE_TABLE{
    {RT_BITMAP, "picture", kTestBitmap, sizeof(kTestBitmap)},
    {RT_BITMAP, MAKEINTRESOURCEA(7), kTestBitmap, 3},
    {RT_DIALOG, "picture", kTestBitmap, 1},
    {RT_GROUP_ICON, MAKEINTRESOURCEA(131), kRedIcon, kRedIconSize},
    {RT_CURSOR, "first", kTestBitmap, sizeof(kTestBitmap)},
    {RT_CURSOR, "second", kTestBitmap, 4},
    {},
};

TEST(GlobalMemory, FixedAndMoveableBlocks) {
    // GPTR and GHND are the fixed and moveable flags with GMEM_ZEROINIT added, so only the 1000
    // and 4096 byte cases run the zero check. The last case asks for no bytes at all and must
    // still give a handle that can be locked, with size 0.
    struct Case {
        UINT flags;
        SIZE_T size;
    } cases[] = {{GMEM_FIXED, 10}, {GPTR, 1000}, {GMEM_MOVEABLE, 7}, {GHND, 4096}, {GMEM_MOVEABLE | GMEM_DDESHARE, 0}};
    for (const auto& c : cases) {
        HGLOBAL block = GlobalAlloc(c.flags, c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), c.size);
        auto* bytes = static_cast<BYTE*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        if (c.flags & GMEM_ZEROINIT) {
            for (SIZE_T i = 0; i < c.size; ++i) ASSERT_EQ(bytes[i], 0);
        }
        // Writing every byte asked for, before the handle is used again, gives a block that is too
        // short a chance to show up in the calls below.
        std::memset(bytes, 0xab, c.size);
        // A fixed block is its own handle; a moveable one is not its address.
        if (c.flags & GMEM_MOVEABLE) {
            EXPECT_NE(static_cast<void*>(bytes), block);
        } else {
            EXPECT_EQ(static_cast<void*>(bytes), block);
        }
        // The address is mapped back while the lock is held, since the address of a moveable block
        // is only good until the unlock.
        EXPECT_EQ(GlobalHandle(bytes), block);
        GlobalUnlock(block);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

TEST(GlobalMemory, ReallocKeepsContentAndZeroesGrowth) {
    HGLOBAL block = GlobalAlloc(GHND, 4);
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(bytes, "abcd", 4);
    GlobalUnlock(block);
    // GMEM_ZEROINIT covers the added bytes only: offsets 0 to 3 keep "abcd", and offsets 4 to 3999
    // must read as zero.
    HGLOBAL grown = GlobalReAlloc(block, 4000, GMEM_ZEROINIT);
    ASSERT_EQ(grown, block);   // a moveable handle survives growth
    // Growth may move the bytes even though the handle stays the same, so the old pointer is
    // replaced by a new lock.
    bytes = static_cast<BYTE*>(GlobalLock(grown));
    EXPECT_EQ(std::memcmp(bytes, "abcd", 4), 0);
    EXPECT_EQ(bytes[3999], 0);
    EXPECT_EQ(GlobalSize(grown), 4000u);
    GlobalUnlock(grown);
    EXPECT_EQ(GlobalFree(grown), nullptr);
}

TEST(GlobalMemory, StaleOrForeignHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFree(block), block);   // failure returns the handle
    // Null comes back for a null handle too, so this result looks the same as a successful free.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    // 2^62 bytes is more than a process can address; the request must end in a null handle, not in
    // a crash or an exception.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(1) << 62), nullptr);
}

TEST(Files, WriteSeekReadAndShortRead) {
    qltest::ScratchDir dir;
    std::string path = dir.file("data.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));   // a closed handle is stale

    file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    // Three back from the end of ten bytes is offset 7. The return value is the new position from
    // the start of the file, not the distance moved.
    EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
    char buffer[8] = {};
    // The count starts at 99 so that the 3 checked below can only have been stored by ReadFile.
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));
    EXPECT_EQ(read, 3u);   // end of file: a short count, not an error
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    ASSERT_TRUE(ReadFile(file, buffer, 2, &read, nullptr));
    EXPECT_EQ(std::string(buffer, 2), "23");
    CloseHandle(file);

    EXPECT_EQ(CreateFileA(dir.file("missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The error code is read straight after the failed open, before another call can replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // CREATE_NEW works only while the name is unused, so the second attempt fails although the
    // first handle is already closed.
    HANDLE fresh = CreateFileA(dir.file("new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    CloseHandle(fresh);
    EXPECT_EQ(CreateFileA(dir.file("new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(Files, FindMatchesCaseInsensitively) {
    qltest::ScratchDir dir;
    // The pattern is in lower case and this name in upper case; b.txt is there to show that the
    // extension still filters. The name must come back as it is spelled on disk.
    qltest::write_file(dir.file("A.QLX"), {1});
    qltest::write_file(dir.file("b.txt"), {1});
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir.path() + "/*.qlx").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "A.QLX");
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_TRUE(FindClose(find));
}

TEST(ReplacementFile, CommitReplacesAndDiscardKeepsOld) {
    qltest::ScratchDir dir;
    std::string path = dir.file("image.bmp");
    qltest::write_file(path, {'o', 'l', 'd'});

    HANDLE file = CreateReplacementFileA(path.c_str());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteFile(file, "new!", 4, nullptr, nullptr);
    EXPECT_EQ(qltest::read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));   // untouched until commit
    // Discarding returns FALSE as well, so TRUE from this call means that the new content is in
    // place, not merely that the request was carried out.
    ASSERT_FALSE(CommitReplacementFile(file, FALSE));
    EXPECT_EQ(qltest::read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));

    file = CreateReplacementFileA(path.c_str());
    WriteFile(file, "new!", 4, nullptr, nullptr);
    ASSERT_TRUE(CommitReplacementFile(file, TRUE));
    EXPECT_EQ(qltest::read_file(path), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));

    // No temporary file is left behind either way.
    int entries = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir.path() + "/*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        // The pattern also matches the "." and ".." entries, which do not count; image.bmp alone
        // makes 1.
        if (data.cFileName[0] != '.') ++entries;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(entries, 1);
}

TEST(ReplacementFile, FailedWriteKeepsTheOldFile) {
    qltest::ScratchDir dir;
    std::string path = dir.file("image.bmp");
    qltest::write_file(path, {'o', 'l', 'd'});
    // A file-size limit makes the write fail as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ ends the process, so it is ignored above and the write returns an error
    // instead. The limit holds for the whole process, hence the saved copy.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered. With the hard limit unchanged, the old value can be put back
    // without special rights.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    HANDLE file = CreateReplacementFileA(path.c_str());
    // The system may accept the first 64 of these 1000 bytes before it refuses the rest, and
    // WriteFile must report such a partial write as a failure.
    std::vector<char> big(1000, 'x');
    BOOL wrote = WriteFile(file, big.data(), static_cast<DWORD>(big.size()), nullptr, nullptr);
    // The limit is lifted before the checks, so neither the commit nor the test's own output is
    // held to 64 bytes.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_FALSE(wrote);
    // The commit asks for TRUE, yet the handle must remember the failed write; otherwise a cut-off
    // image would replace "old".
    EXPECT_FALSE(CommitReplacementFile(file, TRUE));
    EXPECT_EQ(qltest::read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST(Modules, EngineLoadsUnderEveryName) {
    const char* names[] = {"lumo32ql", "LUMO32QL.DLL", "lumo32", "liblumo32ql.so"};
    for (const char* name : names) {
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_NE(GetProcAddress(module, "_LumoCreateDIB"), nullptr) << name;
        EXPECT_EQ(GetProcAddress(module, "_LumoNoSuchFunction"), nullptr);
        // Every successful load is paired with a free, because loads of one module are counted.
        FreeLibrary(module);
    }
    EXPECT_EQ(LoadLibraryA("no_such_library_here"), nullptr);
}

TEST(Modules, ModuleHandleAndFileName) {
    HMODULE module = LoadLibraryA("lumo32ql");
    ASSERT_NE(module, nullptr);
    // The name differs in case and suffix from the one loaded above. GetModuleHandleA adds no
    // reference, so the single FreeLibrary at the end is enough.
    EXPECT_EQ(GetModuleHandleA("Lumo32QL.dll"), module);
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(module, path, sizeof(path)), 0u);
    EXPECT_NE(std::strstr(path, "liblumo32ql.so"), nullptr);
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof(path)), 0u);
    // A null module means the running program, so this check depends on the test executable
    // keeping "test_platform" in its path.
    EXPECT_NE(std::strstr(path, "test_platform"), nullptr);
    FreeLibrary(module);
}

TEST(Resources, FoundByNameIdAndTypeInTheOwnModuleOnly) {
    HMODULE self = GetModuleHandleA(nullptr);
    struct Case {
        const char* name;
        const char* type;
        DWORD size;   // 0: not found
    } cases[] = {
        {"picture", RT_BITMAP, 5}, {"PICTURE", RT_BITMAP, 5}, {MAKEINTRESOURCEA(7), RT_BITMAP, 3},
        {"#7", RT_BITMAP, 3},      {"picture", RT_DIALOG, 1}, {"other", RT_BITMAP, 0}, {"picture", RT_MENU, 0},
    };
    // "#7" is the text form of the integer id 7 and must find the same row as MAKEINTRESOURCEA(7).
    // The rows with size 0 fail once on the name and once on the type.
    for (const auto& c : cases) {
        HRSRC found = FindResourceA(self, c.name, c.type);
        if (c.size == 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(self, found), c.size);
        // Comparing addresses, not contents, shows that the resource data is handed out in place
        // and not copied.
        EXPECT_EQ(LockResource(LoadResource(self, found)), static_cast<const void*>(kTestBitmap));
    }
    // The engine carries no table of ours: the program's table is not its.
    HMODULE engine = LoadLibraryA("lumo32ql");
    EXPECT_EQ(FindResourceA(engine, "picture", RT_BITMAP), nullptr);
    FreeLibrary(engine);
}

// A resource cursor is shared as on Windows: loading it again gives the
// same handle, so a caller can tell which cursor is in use.
TEST(Resources, ACursorLoadedTwiceIsOneHandle) {
    HMODULE self = GetModuleHandleA(nullptr);
    HCURSOR first = LoadCursorA(self, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadCursorA(self, "FIRST"), first);
    HCURSOR second = LoadCursorA(self, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(LoadCursorA(self, "second"), second);
    EXPECT_EQ(LoadCursorA(self, "none such"), nullptr);
}

TEST(MessageBox, HandlerRecordsAndDefaultAnswers) {
    {
        qltest::MessageBoxRecorder recorder(IDNO);
        // The type has only an OK button, so an answer of IDNO can come only from the recorder and
        // not from the default-button rule tested below.
        EXPECT_EQ(MessageBoxA(nullptr, "ＤＩＢの作成に失敗しました。", "Allocate Error", MB_ICONWARNING), IDNO);
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].text, "ＤＩＢの作成に失敗しました。");
        EXPECT_EQ(recorder.boxes()[0].caption, "Allocate Error");
    }
    struct Case {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                 {MB_YESNOCANCEL, IDYES},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO}};
    // The default button is counted from the left: the third of Yes, No, Cancel is Cancel, and the
    // second of Yes, No is No. Icon bits in the same value must not disturb the count.
    for (const auto& c : cases) EXPECT_EQ(QlMessageBoxDefaultAnswer(c.type), c.answer);
}

TEST(Clipboard, InProcessOwnershipAndAccess) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));   // already open
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(block), "dib", 3);
    GlobalUnlock(block);
    // A successful call hands the block to the clipboard, so the test does not free it afterwards.
    EXPECT_EQ(SetClipboardData(CF_DIB, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);   // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    // This handle still belongs to the clipboard: it may be locked and unlocked, but not freed,
    // and it is stale after the EmptyClipboard below.
    HGLOBAL got = GetClipboardData(CF_DIB);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::memcmp(GlobalLock(got), "dib", 3), 0);
    GlobalUnlock(got);
    EXPECT_TRUE(EmptyClipboard());   // frees what the clipboard owned
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
}

}  // namespace

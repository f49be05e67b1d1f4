// The registry store: round trips through the file, case-insensitive names,
// Win32 error codes, atomic replacement and damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qlwin.h"
#include "registry_scratch.h"

namespace {

constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\2.00";

// Owns a registry handle for one scope. A failed open shows as a null h rather than a test
// failure, so tests that expect a missing key can use it too; the others must check h. With create
// false, a missing key stays missing and the handle is opened for reading.
struct Key {
    HKEY h = nullptr;
    explicit Key(const char* path = kKey, bool create = true) {
        LONG e = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_ALL_ACCESS, nullptr, &h, nullptr)
                        : RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &h);
        if (e != ERROR_SUCCESS) h = nullptr;
    }
    ~Key() {
        if (h) RegCloseKey(h);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// Stores exactly the bytes given, whatever the type: no terminator is added and no length checked.
// That lets the tests store unterminated strings and two-byte DWORDs.
LONG set(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& bytes) {
    return RegSetValueExA(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The terminating zero is part of the stored data, so "abcdef" becomes seven bytes.
std::vector<BYTE> sz(const std::string& s) {
    std::vector<BYTE> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// Copies the value in the machine's own byte order, as a program passing the address of a DWORD
// would.
std::vector<BYTE> dword(DWORD d) {
    std::vector<BYTE> v(4);
    std::memcpy(v.data(), &d, 4);
    return v;
}

// Reads a value whole: type and bytes, or the error.
LONG get(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& bytes) {
    // The first call passes no buffer and just learns the size; the second fetches the data. On an
    // error in the first call, bytes is left as it was.
    DWORD size = 0;
    LONG e = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (e != ERROR_SUCCESS) return e;
    // The filler makes bytes that the second call fails to write differ from the expected ones,
    // unless 0xCC itself is expected.
    bytes.assign(size, 0xCC);
    return RegQueryValueExA(key, name, nullptr, &type, bytes.data(), &size);
}

// One value as it is written, or as it is expected back.
struct Stored {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
};

// Every value comes back byte for byte from the file, whatever its type,
// size or name.
TEST(Registry, ValuesRoundTripThroughTheFile) {
    qltest::ScratchRegistry reg;
    // Besides ordinary values, the table has data that does not fit its type: a string without a
    // terminator, a string with a zero inside, a DWORD of two bytes, a value of no bytes. The
    // names include quotes, a backslash and line breaks, which the text file has to escape, and
    // the empty name.
    const std::vector<Stored> values = {
        {"main_left", REG_DWORD, dword(0x80000000u)},
        {"input_fontName", REG_SZ, sz("MS UI Gothic")},
        {"french", REG_SZ, sz("Préférences")},
        {"empty", REG_SZ, sz("")},
        {"binColorSepColors", REG_BINARY, std::vector<BYTE>(32, 1)},
        {"no bytes", REG_BINARY, {}},
        {"unterminated", REG_SZ, {'a', 'b', 'c'}},
        {"inner zero", REG_SZ, {'a', 0, 'b', 0}},
        {"short dword", REG_DWORD, {1, 2}},
        {"multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
        {"escapes \"q\" \\ \n\t end", REG_SZ, sz("line\nbreak \"quoted\" back\\slash \x01\x7f")},
        {"", REG_DWORD, dword(7)},
    };
    {
        // The inner scope closes the handle before the store is pointed at another file.
        Key key;
        ASSERT_NE(key.h, nullptr);
        for (const auto& v : values) ASSERT_EQ(set(key.h, v.name, v.type, v.bytes), ERROR_SUCCESS) << v.name;
    }
    // Another file shows nothing: values are read from the file, not kept.
    qltest::ScratchDir other;
    qltest::ScratchRegistry::point_at(other.file("registry"));
    // Opened without creating, so a null handle proves that the key is unknown in the other file.
    // Creating it here would hide values kept in memory.
    EXPECT_EQ(Key(kKey, false).h, nullptr);
    qltest::ScratchRegistry::point_at(reg.path());

    // Again without creating: the key has to come from the first file.
    Key key(kKey, false);
    ASSERT_NE(key.h, nullptr);
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        DWORD type = 0;
        std::vector<BYTE> bytes;
        ASSERT_EQ(get(key.h, v.name, type, bytes), ERROR_SUCCESS);
        EXPECT_EQ(type, v.type);
        EXPECT_EQ(bytes, v.bytes);
    }
    // The text form is readable where it can be.
    std::string text = reg.text();
    EXPECT_NE(text.find("[Software\\Halvorn!\\Quillet\\2.00]\n"), std::string::npos);
    EXPECT_NE(text.find("\"main_left\"=dword:80000000\n"), std::string::npos);
    EXPECT_NE(text.find("\"french\"=\"Préférences\"\n"), std::string::npos);
}

TEST(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    qltest::ScratchRegistry reg;
    {
        Key key;
        ASSERT_EQ(set(key.h, "DecTo8", REG_DWORD, dword(1)), ERROR_SUCCESS);
        // Differs from the first name in case alone, so it replaces the data and must not add a
        // second value.
        ASSERT_EQ(set(key.h, "DECTO8", REG_DWORD, dword(2)), ERROR_SUCCESS);  // the same value
    }
    Key key("SOFTWARE\\halvorn!\\quillet\\2.00", false);
    ASSERT_NE(key.h, nullptr);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_EQ(get(key.h, "decTo8", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, dword(2));
    char name[32];
    // The size is the buffer's capacity on the way in and the name's length without the terminator
    // on the way out, here 6. It therefore has to be set again before the next call.
    DWORD name_size = sizeof name;
    ASSERT_EQ(RegEnumValueA(key.h, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "DecTo8");
    EXPECT_EQ(name_size, 6u);
    name_size = sizeof name;
    // Index 1 is already past the end, which shows that the two writes made one value.
    EXPECT_EQ(RegEnumValueA(key.h, 1, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_NE(reg.text().find("[Software\\Halvorn!\\Quillet\\2.00]"), std::string::npos);
}

TEST(Registry, ReportsWin32ErrorCodes) {
    qltest::ScratchRegistry reg;
    Key key;
    ASSERT_NE(key.h, nullptr);
    ASSERT_EQ(set(key.h, "text", REG_SZ, sz("abcdef")), ERROR_SUCCESS);
    ASSERT_EQ(set(key.h, "second", REG_DWORD, dword(5)), ERROR_SUCCESS);
    // This subkey serves three checks below: its parent cannot be deleted while it exists, it is
    // the one entry in the enumeration, and its handle outlives its deletion.
    Key child("Software\\Halvorn!\\Quillet\\2.00\\child");
    ASSERT_NE(child.h, nullptr);

    // Four bytes are too few for the seven of "abcdef" with its terminator. The x's show whether a
    // part was copied.
    char small[4] = {'x', 'x', 'x', 'x'};
    DWORD size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key.h, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);  // the size needed
    EXPECT_EQ(std::string(small, 4), "xxxx");  // and the buffer untouched

    size = 0;
    EXPECT_EQ(RegQueryValueExA(key.h, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Three characters cannot hold "text" and its terminator. Index 2 further down gives the other
    // error with the same small buffer, because there is no third value to copy.
    char name[3];
    DWORD name_size = sizeof name;
    EXPECT_EQ(RegEnumValueA(key.h, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    name_size = sizeof name;
    EXPECT_EQ(RegEnumValueA(key.h, 2, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // An empty part in a path, from a doubled or a leading backslash, makes the path malformed,
    // which is reported differently from a key that does not exist.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\\\Halvorn!", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
    // Refused because the key still has a subkey; its values would not prevent the deletion.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Halvorn!\\Quillet\\2.00"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(key.h, "missing"), ERROR_FILE_NOT_FOUND);

    char sub[16];
    DWORD sub_size = sizeof sub;
    EXPECT_EQ(RegEnumKeyExA(key.h, 0, sub, &sub_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(sub, "child");
    sub_size = sizeof sub;
    EXPECT_EQ(RegEnumKeyExA(key.h, 1, sub, &sub_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A deleted key's handle and a closed handle are refused.
    ASSERT_EQ(RegDeleteKeyA(key.h, "CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(set(child.h, "x", REG_DWORD, dword(1)), ERROR_KEY_DELETED);
    // A null subkey name opens a second handle to the same key. Closing that one makes it invalid
    // for a further close or a query, while key.h stays open for its own destructor.
    ASSERT_EQ(RegOpenKeyExA(key.h, nullptr, 0, KEY_READ, &h), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(h, "text", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

// A write goes to a new file renamed over the old one: a reader holding the
// old file keeps it whole, and a write that fails leaves the old file.
TEST(Registry, WritesReplaceTheFileWhole) {
    qltest::ScratchRegistry reg;
    {
        Key key;
        ASSERT_EQ(set(key.h, "first", REG_DWORD, dword(1)), ERROR_SUCCESS);
    }
    const std::string before = reg.text();
    const std::string kept = reg.dir().file("kept");
    // The hard link keeps the old file's contents reachable under a second name. Writing in place
    // would change what both names show; a rename over the path leaves "kept" with the old bytes.
    ASSERT_EQ(::link(reg.path().c_str(), kept.c_str()), 0);
    {
        Key key;
        ASSERT_EQ(set(key.h, "second", REG_DWORD, dword(2)), ERROR_SUCCESS);
    }
    auto old_bytes = qltest::read_file(kept);
    EXPECT_EQ(std::string(old_bytes.begin(), old_bytes.end()), before);
    EXPECT_NE(reg.text().find("\"second\""), std::string::npos);

    const std::string whole = reg.text();
    // The limit leaves 16 bytes beyond the present file, far too few for a value of 4096 bytes.
    // Setting the value still succeeds, since it changes the store in memory; the flush is what
    // reports that the file could not be written.
    bool limited = qltest::with_file_size_limit(whole.size() + 16, [&] {
        Key key;
        ASSERT_EQ(set(key.h, "big", REG_BINARY, std::vector<BYTE>(4096, 7)), ERROR_SUCCESS);
        EXPECT_EQ(RegFlushKey(key.h), ERROR_CANTWRITE);
    });
    if (!limited) GTEST_SKIP() << "no file size limit";
    // Compared in full, so a truncated or partly written file would fail as well as a changed one.
    EXPECT_EQ(reg.text(), whole);
    // The change stays pending and is written once writing works again.
    {
        Key key;
        DWORD size = 0;
        // The value never reached the file, so finding it shows that the failed write did not drop
        // the change. It is deleted next, and the file written afterwards must not contain it.
        EXPECT_EQ(RegQueryValueExA(key.h, "big", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(key.h, "big"), ERROR_SUCCESS);
    }
    EXPECT_EQ(reg.text().find("\"big\""), std::string::npos);
}

TEST(Registry, MakesItsFolderUnderTheConfigHome) {
    qltest::ScratchRegistry reg;
    // The registry file's own variable is removed below, so the path is derived from
    // XDG_CONFIG_HOME. The test does not create the "config" folder it names there, nor the folder
    // below it; both have to be made by the store.
    qltest::ScratchDir home;
    ::unsetenv("QL_REGISTRY_FILE");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    {
        Key key;
        ASSERT_NE(key.h, nullptr);
        EXPECT_EQ(set(key.h, "startup_disp", REG_DWORD, dword(0)), ERROR_SUCCESS);
    }
    // A variable that was unset before is unset again rather than left as an empty string, so
    // later tests see the same environment.
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    auto bytes = qltest::read_file(home.path() + "/config/quillet/registry");
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\"startup_disp\"=dword:00000000"), std::string::npos);
}

// A damaged file opens; each line that parses is kept, the rest skipped.
TEST(Registry, DamagedFilesKeepWhatParses) {
    // A damaged file with the values that must survive, compared by type and bytes, and the names
    // that must not be found at all.
    struct Case {
        const char* name;
        std::string text;
        std::vector<Stored> present;
        std::vector<const char*> absent;
    };
    const std::string head = "Quillet registry 1\n[Software\\Halvorn!\\Quillet\\2.00]\n";
    // Most cases put broken lines before a good one, so the reader must recover at the next line.
    // A DWORD needs eight hex digits: "1" is dropped, while 0000001a gives 26. After a bad header,
    // values belong to no key until the next good header, so "a", "b" and "c" vanish and "d"
    // stays. A missing first line and CR LF endings are accepted. In strings, \x41 is read as "A",
    // and an escape that is unknown or too short drops the line.
    const std::vector<Case> cases = {
        {"no first line", "[Software\\Halvorn!\\Quillet\\2.00]\r\n\"a\"=dword:00000001\r\n", {{"a", REG_DWORD, dword(1)}}, {}},
        {"bad dword", head + "\"a\"=dword:1\n\"b\"=dword:0000000g\n\"c\"=dword:00000002\n",
         {{"c", REG_DWORD, dword(2)}}, {"a", "b"}},
        {"bad hex", head + "\"a\"=hex:0\n\"b\"=hex:01,0\n\"c\"=hex:01;02\n\"d\"=hex(zz):00\n\"e\"=hex:ff,00\n",
         {{"e", REG_BINARY, {0xff, 0}}}, {"a", "b", "c", "d"}},
        {"bad strings", head + "\"a\"=\"open\n\"b\"=\"x\\q\"\n\"c\"=\"x\"tail\n\"d\"=\"x\\x4\"\n\"e\"=\"ok\\x41\"\n",
         {{"e", REG_SZ, sz("okA")}}, {"a", "b", "c", "d"}},
        {"bad names", head + "\"a=dword:00000001\nb=dword:00000001\n\"c\\x00\"=dword:00000001\n\"d\"dword:00000001\n",
         {}, {"a", "b", "c", "d"}},
        {"bad headers", "[Software\\Halvorn!\\Quillet\\2.00\n\"a\"=dword:00000001\n[]\n\"b\"=dword:00000001\n"
                        "[Software\\\\x]\n\"c\"=dword:00000001\n" + head + "\"d\"=dword:00000004\n",
         {{"d", REG_DWORD, dword(4)}}, {"a", "b", "c"}},
        {"values before any key", "\"a\"=dword:00000001\n" + head, {}, {"a"}},
        {"binary junk", head + std::string("\0\xff\x80[\"\\\n", 7) + "\"z\"=dword:0000001a\n",
         {{"z", REG_DWORD, dword(26)}}, {}},
        {"duplicates: last wins", head + "\"a\"=dword:00000001\n\"A\"=dword:00000002\n", {{"a", REG_DWORD, dword(2)}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so no value from the previous text can pass for a parsed one.
        qltest::ScratchRegistry reg;
        ASSERT_TRUE(reg.write(c.text));
        HKEY key = nullptr;
        LONG e = RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        ASSERT_EQ(e, ERROR_SUCCESS);
        for (const auto& v : c.present) {
            SCOPED_TRACE(v.name);
            DWORD type = 0;
            std::vector<BYTE> bytes;
            ASSERT_EQ(get(key, v.name, type, bytes), ERROR_SUCCESS);
            EXPECT_EQ(type, v.type);
            EXPECT_EQ(bytes, v.bytes);
        }
        for (const char* name : c.absent) {
            DWORD size = 0;
            // The exact code matters: a broken line must leave no value behind, not an empty or
            // partial one.
            EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND) << name;
        }
        RegCloseKey(key);
    }
}

}  // namespace

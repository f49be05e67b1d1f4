// Recent files over a scratch registry and a frame made offscreen: the
// stored list and the "Fichier" menu's items after each addition, long and
// '&' paths, a maximised image window, and the recent-file commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "registry_scratch.h"
#include "shell/recent_files.h"
#include "shell_fixture.h"

namespace {

using shelltest::FrameTest;

// Store pairs entries[n] with kNames[n], so a list passed to it may hold at most five entries.
const char* const kNames[] = {"latest_0", "latest_1", "latest_2", "latest_3", "latest_4"};

// Writes entries by position. An empty string deletes its value, which lets a test leave a gap in
// the list; positions past the end of the vector keep what they had. A failed open ends only this
// helper, not the calling test.
void Store(const std::vector<std::string>& entries) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (size_t n = 0; n < entries.size(); ++n) {
        if (entries[n].empty()) {
            RegDeleteValueA(key, kNames[n]);
            continue;
        }
        // A REG_SZ size counts the terminating NUL, hence the + 1.
        RegSetValueExA(key, kNames[n], 0, REG_SZ, reinterpret_cast<const BYTE*>(entries[n].c_str()),
                       static_cast<DWORD>(entries[n].size() + 1));
    }
    RegCloseKey(key);
}

// The stored list as GetRecentFile reads it, up to the last present entry.
std::vector<std::string> Stored() {
    std::vector<std::string> out;
    for (int n = 0; n < kRecentFileCount; ++n) {
        char text[kRecentFileBufferSize];
        // The filler makes an entry that GetRecentFile left unwritten show up as text instead of
        // passing for an empty one. A gap inside the list stays in the result as "".
        std::memset(text, 'x', sizeof text);
        GetRecentFile(text, n);
        out.emplace_back(text);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The items of a menu after its "Quitter" item: "-" for a separator, else
// "<id> <text>".
std::vector<std::string> RecentItems(HMENU menu) {
    std::vector<std::string> out;
    bool after_quit = false;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (!after_quit) {
            // The "Quitter" item itself is skipped too, and a menu without id 106 gives an empty
            // list.
            after_quit = id == 106;
            continue;
        }
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
            out.emplace_back("-");
            continue;
        }
        // Room for the longest label used here: "&4 " before a path of 1,023 bytes, 1,026 in all.
        char text[1200] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        out.push_back(std::to_string(id) + " " + text);
    }
    return out;
}

class RecentFilesTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frame_services.add_recent_file = AddRecentFile;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the frame opens and
    // closes while the scratch registry is in place.
    qltest::ScratchRegistry registry;
};

TEST_F(RecentFilesTest, AdditionsMoveTheStoreAndTheMenu) {
    // Position n of the list appears as id 200 + n with the label number n + 1: the third path is
    // "202 &3 ...".
    struct Case {
        const char* name;
        std::vector<std::string> before;
        const char* added;
        std::vector<std::string> after;
        std::vector<std::string> items;
    };
    // In the cases, {five, five + 5} is an iterator pair and copies all five paths, since a
    // pointer to a string does not convert to a string.
    const std::string five[] = {"/i/a.bmp", "/i/b.bmp", "/i/c.bmp", "/i/d.bmp", "/i/e.bmp"};
    const Case cases[] = {
        {"first entry brings the separator", {}, "/i/one.bmp", {"/i/one.bmp"}, {"-", "200 &1 /i/one.bmp"}},
        {"new path on a short list",
         {"/i/a.bmp", "/i/b.bmp"},
         "/i/n.png",
         {"/i/n.png", "/i/a.bmp", "/i/b.bmp"},
         {"-", "200 &1 /i/n.png", "201 &2 /i/a.bmp", "202 &3 /i/b.bmp"}},
        {"re-added path moves up, others keep their order",
         {"/i/a.bmp", "/i/b.bmp", "/i/c.bmp"},
         "/i/b.bmp",
         {"/i/b.bmp", "/i/a.bmp", "/i/c.bmp"},
         {"-", "200 &1 /i/b.bmp", "201 &2 /i/a.bmp", "202 &3 /i/c.bmp"}},
        {"newest re-added changes nothing",
         {"/i/a.bmp", "/i/b.bmp"},
         "/i/a.bmp",
         {"/i/a.bmp", "/i/b.bmp"},
         {"-", "200 &1 /i/a.bmp", "201 &2 /i/b.bmp"}},
        {"a sixth drops the oldest",
         {five, five + 5},
         "/i/f.bmp",
         {"/i/f.bmp", "/i/a.bmp", "/i/b.bmp", "/i/c.bmp", "/i/d.bmp"},
         {"-", "200 &1 /i/f.bmp", "201 &2 /i/a.bmp", "202 &3 /i/b.bmp", "203 &4 /i/c.bmp", "204 &5 /i/d.bmp"}},
        {"oldest re-added on a full list",
         {five, five + 5},
         "/i/e.bmp",
         {"/i/e.bmp", "/i/a.bmp", "/i/b.bmp", "/i/c.bmp", "/i/d.bmp"},
         {"-", "200 &1 /i/e.bmp", "201 &2 /i/a.bmp", "202 &3 /i/b.bmp", "203 &4 /i/c.bmp", "204 &5 /i/d.bmp"}},
        {"paths differing in case are two entries",
         {"/i/Pic.bmp"},
         "/i/pic.bmp",
         {"/i/pic.bmp", "/i/Pic.bmp"},
         {"-", "200 &1 /i/pic.bmp", "201 &2 /i/Pic.bmp"}},
        {"'&' doubled in the label only",
         {},
         "/i/R&D.bmp",
         {"/i/R&D.bmp"},
         {"-", "200 &1 /i/R&&D.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store touches just the positions it is given, so the values left by the case before are
        // deleted first.
        Store({"", "", "", "", ""});
        Store(c.before);
        // The frame lists the stored entries when it is made, so the store has to be filled by
        // now.
        MakeFrame();
        HMENU file = GetSubMenu(GetMenu(frame_window), 0);
        ASSERT_NE(file, nullptr);
        AddRecentFile(c.added);
        EXPECT_EQ(Stored(), c.after);
        EXPECT_EQ(RecentItems(file), c.items);
        // The next case needs a fresh menu built from its own entries.
        CloseFrame();
    }
}

TEST_F(RecentFilesTest, StartUpListsThePresentEntriesAndSkipsThoseThatDoNotFit) {
    // 1 + 1,024 + 4 = 1,029 bytes, more than the buffer holds.
    const std::string too_long = "/" + std::string(kRecentFileBufferSize, 'l') + ".bmp";
    // 1 + 1,018 + 4 bytes, which leaves exactly one for the NUL.
    const std::string just_fits = "/" + std::string(kRecentFileBufferSize - 6, 'f') + ".bmp";  // 1,023 bytes
    ASSERT_EQ(just_fits.size(), size_t(kRecentFileBufferSize - 1));
    // Position 1 does not fit and position 2 is absent, so positions 0 and 3 are left to list.
    Store({"/i/a&b.bmp", too_long, "", just_fits});
    MakeFrame();
    // Entries keep the id and number of their stored position: the fourth is 203 and "&4" although
    // it comes second in the menu.
    EXPECT_EQ(RecentItems(GetSubMenu(GetMenu(frame_window), 0)),
              (std::vector<std::string>{"-", "200 &1 /i/a&&b.bmp", "203 &4 " + just_fits}));
    char text[kRecentFileBufferSize];
    GetRecentFile(text, 1);
    EXPECT_STREQ(text, "");
    GetRecentFile(text, 3);
    EXPECT_EQ(text, just_fits);
    // A path that could not be read back is not added.
    AddRecentFile(too_long.c_str());
    GetRecentFile(text, 0);
    EXPECT_STREQ(text, "/i/a&b.bmp");
    EXPECT_EQ(RecentFileLabel(4, just_fits.c_str()), "&5 " + just_fits);
}

TEST_F(RecentFilesTest, NoEntryLeavesTheMenuAlone) {
    MakeFrame();
    EXPECT_TRUE(RecentItems(GetSubMenu(GetMenu(frame_window), 0)).empty());
    char text[kRecentFileBufferSize] = "stale";
    GetRecentFile(text, 0);
    EXPECT_STREQ(text, "");
    // Positions run from 0 to 4; one outside them also gives an empty text.
    GetRecentFile(text, 7);
    EXPECT_STREQ(text, "");
}

TEST_F(RecentFilesTest, WithAMaximisedImageTheEntriesGoToTheFileMenuNotTheSystemMenu) {
    Store({"/i/a.bmp"});
    MakeFrame();
    HMENU bar = GetMenu(frame_window);
    // Taken before the image is maximised, while the file menu is still first on the bar.
    HMENU file = GetSubMenu(bar, 0);
    HWND image = OpenImage("/i/x.bmp", DOC_HAS_FILE);
    // Maximising an MDI child puts its system menu at position 0 of the bar and moves the file
    // menu to position 1.
    SendMessageA(mdi_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(image), 0);
    ASSERT_EQ(GetSubMenu(bar, 1), file);
    HMENU system = GetSubMenu(bar, 0);
    const int system_items = GetMenuItemCount(system);
    EXPECT_EQ(RecentFileMenu(frame_window), file);
    AddRecentFile("/i/b.bmp");
    EXPECT_EQ(GetMenuItemCount(system), system_items);
    EXPECT_EQ(RecentItems(file), (std::vector<std::string>{"-", "200 &1 /i/b.bmp", "201 &2 /i/a.bmp"}));
    SendMessageA(mdi_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(image), 0);
    EXPECT_EQ(RecentFileMenu(frame_window), file);
}

TEST_F(RecentFilesTest, RecentCommandsOpenKnownFilesAndMoveThemUp) {
    Store({"/i/a.bmp", "/i/notes.txt", "/i/unreadable.bmp", "/i/d.png"});
    MakeFrame();
    // 201 names a .txt file that FakeFindFormat does not know, 202 a path that FakeOpen refuses,
    // and 204 the empty fifth position. None may open a window or reorder the list.
    for (int id : {201, 202, 204}) SendMessageA(frame_window, WM_COMMAND, id, 0);
    EXPECT_TRUE(shelltest::opened.empty());
    EXPECT_EQ(Stored(), (std::vector<std::string>{"/i/a.bmp", "/i/notes.txt", "/i/unreadable.bmp", "/i/d.png"}));
    // 203 is position 3, "/i/d.png": it opens and moves to the front, and the other three shift
    // down by one.
    SendMessageA(frame_window, WM_COMMAND, 203, 0);
    EXPECT_EQ(shelltest::opened, (std::vector<std::string>{"/i/d.png"}));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"/i/d.png", "/i/a.bmp", "/i/notes.txt", "/i/unreadable.bmp"}));
    EXPECT_EQ(shelltest::ImageTitles().size(), 1u);
}

}  // namespace

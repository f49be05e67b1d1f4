// The plug-in scan over fixture libraries in a scratch folder: which
// libraries are taken, the rows and slots they get, the order, a folder
// that changes between the two passes, and the tables' life cycle.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/canvas_hooks.h"
#include "quillet_plugin.h"
#include "registry_scratch.h"
#include "shell/plugin_host.h"
#include "state/settings.h"
#include "testutil.h"
#include "windows/pen_shapes.h"

namespace {

namespace fs = std::filesystem;

// The folder comes from the build as a macro, so the tests find the built libraries whatever the
// current directory is.
std::string fixture(const std::string& name) { return std::string(QL_SHELL_FIXTURE_DIR) + "/" + name + ".so"; }

// A scratch folder of plug-ins, each a copy of a fixture under a chosen name.
struct PluginFolder {
    // Belongs to the struct, so each test or case that makes a PluginFolder works in a folder of
    // its own.
    qltest::ScratchDir dir;
    // A copy over an existing name writes into the same file. That suits filling a folder before a
    // scan; a library that may already have been opened is swapped with replace() instead.
    void put(const std::string& fixture_name, const std::string& as) const {
        fs::copy_file(fixture(fixture_name), dir.file(as), fs::copy_options::overwrite_existing);
    }
    // Replaces a file by a new one (a new inode, as an installer would).
    void replace(const std::string& fixture_name, const std::string& as) const {
        // The copy is finished under another name and then renamed over the old one, so a mapping
        // of the old file keeps its contents. The loader also tells libraries apart by inode, so
        // the new file is not mistaken for the one it opened earlier.
        put(fixture_name, as + ".new");
        fs::rename(dir.file(as + ".new"), dir.file(as));
    }
    // Seven bytes without the ELF mark: the name looks like a plug-in, but dlopen cannot load it.
    void junk(const std::string& as) const { qltest::write_file(dir.file(as), {'n', 'o', 't', ' ', 'E', 'L', 'F'}); }
    bool loaded(const std::string& name) const {
        // RTLD_NOLOAD gives a handle only when the library is already in the process, so asking
        // never loads it. A handle that is returned counts as one more reference and has to be
        // closed again, or the question itself would keep the library loaded and spoil later
        // checks.
        void* h = ::dlopen(dir.file(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) ::dlclose(h);
        return h != nullptr;
    }
};

// Gives an empty string when getcwd fails.
std::string cwd() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Frees the tables on every way out of a scope, including the early return of a failed ASSERT, so
// one test's rows and libraries do not reach the next. Tests may also call FreeTables themselves;
// the guard's call then comes second.
struct TablesGuard {
    ~TablesGuard() { FreeTables(); }
};

// The call helpers identify a row by what its function returns: each fixture answers with its own
// number, so a wrong order shows as a wrong number. The row must be a plug-in's, since the
// built-in format rows hold a null function.
int call_format(const FormatTable& table, int row) { return table.functions[row]("x", nullptr); }

// The request is cleared and given its size before the call, so the filter gets a well-defined
// structure with nothing in it but the size.
int call_filter(int row) {
    FilterRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = sizeof request;
    return filter_table.filters[row](&request);
}

// PenProcOf turns the stored slot into a procedure that can be called with arguments. The enter
// message is sent without a window, and the result is narrowed to int to compare with the
// fixture's number.
int call_pen(int slot) { return static_cast<int>(PenProcOf(slot)(nullptr, UM_TOOL_ENTER, 0, 0, nullptr)); }

// The limit is 0x2000 in the low 16 bits, with the lowest bits left out: 0x32008 passes because
// its low half 0x2008 differs from 0x2000 only in bit 3, while 0x2010 and 0x2100 are above the
// limit.
TEST(PluginHost, AcceptsEveryVersionUpToTheCurrentOne) {
    struct Case {
        uint32_t flags;
        int accepted;
    } cases[] = {
        {0x2000, 1}, {0, 1}, {0x2010, 0}, {0x32008, 1}, {0x2018, 0}, {0x2100, 0},
        {0xFFFF2008u, 1},  // bits above 15 never count
        {0x1FF4, 1},
    };
    for (const auto& c : cases) {
        PluginInfo info{};
        info.flags = c.flags;
        EXPECT_EQ(AcceptPlugin(&info), c.accepted) << std::hex << c.flags;
    }
}

// One folder with every kind, refused libraries and look-alikes.
TEST(PluginHost, ScanFillsRowsAndSlotsInNameOrder) {
    TablesGuard guard;
    PluginFolder folder;
    // Pens: byte order puts "P..." before "p...".
    folder.put("pen_noname", "p1.so");
    folder.put("pen_plain", "p2.so");
    folder.put("pen_noname", "p3.so");
    folder.put("pen_bits", "p4.so");
    folder.put("pen_shape", "p5.so");
    folder.put("pen_resources", "P0.so");
    // Formats and filters.
    folder.put("saver_tim", "tim_save.so");
    folder.put("loader_tim", "tim_load.so");
    folder.put("loader_old", "Mag_load.so");
    folder.put("loader_bare", "bare_load.so");
    folder.put("loader_long", "long_load.so");
    folder.put("filter_setup", "f_sort.so");
    folder.put("filter_plain", "f_swap.so");
    folder.put("filter_bare", "F_bare.so");
    // Never taken: wrong kind or version, a missing export, not a library.
    for (const char* refused :
         {"kind0_v200", "kind0_v0", "kind0_v201", "pen_v201", "kind3", "filter_no_filter", "pen_no_get_info"})
        folder.put(refused, std::string("x_") + refused + ".so");
    folder.junk("broken.so");
    // A real pen under a name that does not end in .so, so only the name can keep it out.
    folder.put("pen_plain", "readme.txt");
    fs::create_directory(folder.dir.file("folder.so"));
    // The engine's names are skipped by name, case-sensitively.
    folder.put("filter_plain", "liblumo32ql.so");
    folder.put("pen_plain", "liblumo32.so");
    // Taken although its ending is in capitals: the ending is matched without regard to case, the
    // engine's names are not.
    folder.put("filter_setup", "LIBLUMO32QL.SO");

    // The scan must leave the current directory as it found it, so it is read before and compared
    // after.
    const std::string before = cwd();
    const int kept = ScanPluginsIn(folder.dir.path().c_str());
    EXPECT_EQ(cwd(), before);

    // Tools: 15 built-in slots, then the pens in name order.
    struct Slot {
        const char* name;
        const char* help;
        int id;
        uint32_t flags;
        int pen_shape;
        bool own_button;
    };
    // Byte order gives P0, p1, p2, p3, p4, p5. A pen without a name is numbered by its place among
    // the pens, counted from 0: p1.so is at place 1 and becomes "PenAdd-In(1)", p3.so at place 3
    // becomes "PenAdd-In(3)". Gradient and Forme differ in flags: 0x32000 leaves the pen shape
    // unused, 0x1002000 turns it on.
    const Slot pens[] = {
        {"Plume à bouton", "Une plume avec son bouton et son curseur", 13, 0x2000, 0, true},
        {"PenAdd-In(1)", "Pen Add-In", 10, 0x2000, 0, false},
        {"Plume", "Aide plume", 9, 0x2000, 0, false},
        {"PenAdd-In(3)", "Pen Add-In", 10, 0x2000, 0, false},
        {"Gradient", "Pen Add-In", 11, 0x32000, 0, false},
        {"Forme", "Pen Add-In", 12, 0x1002000, 1, false},
    };
    // An ASSERT, because the loop below indexes the tool arrays up to this count.
    ASSERT_EQ(tool_count, kBuiltinToolCount + 6);
    for (int i = 0; i < 6; ++i) {
        const int s = kBuiltinToolCount + i;
        SCOPED_TRACE(pens[i].name);
        EXPECT_STREQ(tool_names[s], pens[i].name);
        EXPECT_STREQ(tool_help_texts[s], pens[i].help);
        EXPECT_EQ(call_pen(s), pens[i].id);
        EXPECT_EQ(tool_flags[s], pens[i].flags);
        EXPECT_EQ(tool_uses_pen_shape[s], pens[i].pen_shape);
        if (pens[i].own_button) {
            EXPECT_NE(tool_buttons[s], nullptr);
            EXPECT_NE(tool_buttons[s], tool_default_button);
            EXPECT_NE(tool_cursors[s], nullptr);
        } else {
            EXPECT_EQ(tool_buttons[s], tool_default_button);
            EXPECT_EQ(tool_cursors[s], nullptr);  // the arrow
        }
    }

    // Formats: the six built-in rows, then plug-in rows in name order.
    struct Row {
        const char* extension;
        const char* description;
        int id;
    };
    // Capitals sort first, so Mag_load.so precedes bare_load.so, then long_load.so and
    // tim_load.so. The bare loader keeps its row with empty texts. The long one shows 7 and 63
    // characters, which with the terminator make 8 and 64 bytes.
    const std::vector<Row> open_rows = {
        {"mag", "MAG(*.mag)", 3},
        {"", "", 4},
        {"abcdefg", "012345678901234567890123456789012345678901234567890123456789012", 8},
        {"tim", "TIM File(*.tim)", 2},
    };
    const std::vector<Row> save_rows = {{"tim", "TIM File(*.tim)", 1}};
    // Both tables go through the same checks. The tuples hold pointers, so the live tables are
    // read and not copies.
    for (const auto& [table, rows, name] : {std::tuple{&open_formats, &open_rows, "open"},
                                            std::tuple{&save_formats, &save_rows, "save"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(table->count, kBuiltinFormatCount + static_cast<int>(rows->size()));
        // Built-in rows carry no plug-in function; a null here is what tells them from the rows
        // that follow.
        for (int r = 0; r < kBuiltinFormatCount; ++r) EXPECT_EQ(table->functions[r], nullptr) << r;
        for (size_t i = 0; i < rows->size(); ++i) {
            const int r = kBuiltinFormatCount + static_cast<int>(i);
            EXPECT_STREQ(table->extensions[r], (*rows)[i].extension) << r;
            EXPECT_STREQ(table->descriptions[r], (*rows)[i].description) << r;
            EXPECT_EQ(call_format(*table, r), (*rows)[i].id) << r;
        }
    }
    // Row 3 is where the built-in rows of the two tables differ: qgr can be opened, while the save
    // table has a second pac row there.
    EXPECT_STREQ(open_formats.extensions[3], "qgr");
    EXPECT_STREQ(save_formats.descriptions[3], "PostPet Room Data(*.PAC)");

    // Filters: "LIBLUMO32QL.SO" is not the engine's name, so it is taken.
    struct FilterRow {
        const char* name;
        int id;
        bool setup;
    };
    // In byte order: F_bare.so, LIBLUMO32QL.SO, f_sort.so, f_swap.so. The two middle rows are
    // copies of one fixture, so they agree in name and number yet count as separate libraries.
    const FilterRow filters[] = {{"", 7, false}, {"Tri de palette", 5, true}, {"Tri de palette", 5, true},
                                 {"Echange", 6, false}};
    ASSERT_EQ(filter_table.count, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(filter_table.names[i], filters[i].name);
        EXPECT_EQ(call_filter(i), filters[i].id);
        // The setup function is optional: its entry stays null when the library does not export
        // one, and has to be tested before it is called.
        EXPECT_EQ(filter_table.setups[i] != nullptr, filters[i].setup);
        if (filter_table.setups[i]) {
            EXPECT_EQ(filter_table.setups[i](nullptr), filters[i].id);
        }
    }

    // One kept library per row, in the order found; nothing else stays loaded.
    EXPECT_EQ(kept, 6 + 4 + 1 + 4);
    ASSERT_EQ(plugin_libraries.count, kept);
    for (int i = 0; i < kept; ++i) EXPECT_NE(plugin_libraries.handles[i], nullptr);
    EXPECT_TRUE(folder.loaded("P0.so"));
    EXPECT_TRUE(folder.loaded("LIBLUMO32QL.SO"));
    // Looked at and turned down is not enough: a refused library must also have been closed again.
    for (const char* name : {"liblumo32ql.so", "liblumo32.so", "x_kind0_v200.so", "x_kind3.so", "x_pen_v201.so",
                             "x_filter_no_filter.so", "x_pen_no_get_info.so"})
        EXPECT_FALSE(folder.loaded(name)) << name;

    // Called here, ahead of the guard, so that the unloading and the zeroed counts can be checked
    // while the folder still exists.
    FreeTables();
    EXPECT_FALSE(folder.loaded("P0.so"));
    EXPECT_FALSE(folder.loaded("f_sort.so"));
    EXPECT_EQ(tool_count, 0);
    EXPECT_EQ(plugin_libraries.count, 0);
}

TEST(PluginHost, BuiltInRowsWithoutPlugins) {
    TablesGuard guard;
    PluginFolder empty;
    EXPECT_EQ(ScanPluginsIn(empty.dir.path().c_str()), 0);
    ASSERT_EQ(tool_count, kBuiltinToolCount);
    for (int s = 0; s < kBuiltinToolCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(tool_procs[s], builtin_tools[s].procedure);
        EXPECT_STREQ(tool_help_texts[s], builtin_tools[s].help_text);
        EXPECT_STREQ(tool_names[s], "");
        // These six slots are the built-in tools that use the pen shape, and they carry flag
        // 0x10000. For the plug-in pens above that flag does not turn the shape on: Gradient has
        // it and its entry is 0.
        const bool stamps = s == 4 || s == 6 || s == 7 || s == 9 || s == 10 || s == 11;
        EXPECT_EQ(tool_flags[s], stamps ? 0x10000u : 0u);
        EXPECT_EQ(tool_uses_pen_shape[s], stamps ? 1 : 0);
    }
    const char* open_ext[] = {"qlx", "bmp", "png", "qgr", "pac", "gif"};
    const char* save_ext[] = {"qlx", "bmp", "png", "pac", "pac", "gif"};
    // With no plug-ins the counts are exactly the built-in rows, and the loop below relies on both
    // being 6.
    ASSERT_EQ(open_formats.count, 6);
    ASSERT_EQ(save_formats.count, 6);
    for (int r = 0; r < 6; ++r) {
        EXPECT_STREQ(open_formats.extensions[r], open_ext[r]);
        EXPECT_STREQ(save_formats.extensions[r], save_ext[r]);
    }
    EXPECT_EQ(filter_table.count, 0);
    EXPECT_EQ(plugin_libraries.count, 0);
}

// The folder changes between the counting and the loading pass: counts are
// the rows filled, never more of a kind than counted, and whatever is not
// kept is unloaded.
TEST(PluginHost, FolderChangedBetweenPasses) {
    // Describes the folder as the counting pass sees it, the changes made before the loading pass,
    // and the counts that must result. The unloaded names are the files that must not remain in
    // the process.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> first;  // fixture, file
        std::vector<std::pair<const char*, const char*>> then;   // replaced or added; fixture "" is junk
        int tools, loaders, savers, filters, libraries;
        std::vector<const char*> unloaded;
    };
    // In the first case one pen, one filter and one saver are counted. Then a.so no longer loads,
    // and c.so is a loader for which no row was counted, so only b.so is kept. In the third case
    // one pen slot was counted for a.so; that file turns to junk and b.so, now a pen, takes the
    // slot, giving 15 + 1 tools and no filter.
    const std::vector<Case> cases = {
        {"a pen becomes junk, a saver a loader",
         {{"pen_plain", "a.so"}, {"filter_setup", "b.so"}, {"saver_tim", "c.so"}},
         {{"", "a.so"}, {"loader_tim", "c.so"}},
         15, 0, 0, 1, 1, {"a.so", "c.so"}},
        {"one more filter than counted",
         {{"filter_setup", "b.so"}},
         {{"filter_plain", "c.so"}},
         15, 0, 0, 1, 1, {"c.so"}},
        {"a filter becomes a pen in a slot that was counted",
         {{"pen_plain", "a.so"}, {"filter_plain", "b.so"}},
         {{"pen_noname", "b.so"}, {"", "a.so"}},
         16, 0, 0, 0, 1, {"a.so"}},
        {"everything gone",
         {{"pen_plain", "a.so"}, {"saver_tim", "b.so"}},
         {{"", "a.so"}, {"", "b.so"}},
         15, 0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so each case starts with the previous one's tables freed.
        TablesGuard guard;
        PluginFolder folder;
        for (const auto& [fix, file] : c.first) folder.put(fix, file);
        // The scan calls this between its two passes. It captures nothing, so it can be passed as
        // a plain function pointer, and gets the case and the folder through the context pointer.
        auto change = [](void* context) {
            auto* pair = static_cast<std::pair<const Case*, const PluginFolder*>*>(context);
            for (const auto& [fix, file] : pair->first->then) {
                if (*fix) pair->second->replace(fix, file);
                else pair->second->junk(file);
            }
        };
        // Lives on the stack until the scan has returned, which is as long as the callback needs
        // it.
        std::pair<const Case*, const PluginFolder*> context{&c, &folder};
        const int kept = ScanPluginsIn(folder.dir.path().c_str(), change, &context);
        EXPECT_EQ(kept, c.libraries);
        EXPECT_EQ(plugin_libraries.count, c.libraries);
        for (int i = 0; i < plugin_libraries.count; ++i) EXPECT_NE(plugin_libraries.handles[i], nullptr);
        EXPECT_EQ(tool_count, c.tools);
        // A slot that was counted but not filled must not be left inside the count, where its
        // procedure would be null.
        for (int s = 0; s < tool_count; ++s) EXPECT_NE(tool_procs[s], nullptr) << s;
        // 10 is the number of pen_noname, which only the third case leaves in a slot; pen_plain
        // would answer 9.
        for (int s = kBuiltinToolCount; s < tool_count; ++s) EXPECT_EQ(call_pen(s), 10);
        EXPECT_EQ(open_formats.count, kBuiltinFormatCount + c.loaders);
        EXPECT_EQ(save_formats.count, kBuiltinFormatCount + c.savers);
        EXPECT_EQ(filter_table.count, c.filters);
        // 5 is the number of filter_setup. In the second case this shows that b.so kept the one
        // counted row and the added c.so, which would answer 6, was dropped.
        for (int i = 0; i < filter_table.count; ++i) EXPECT_EQ(call_filter(i), 5);
        for (const char* name : c.unloaded) EXPECT_FALSE(folder.loaded(name)) << name;
    }
}

// The scan reads only the folder it is given or the program's own; the
// current directory is neither scanned nor changed.
TEST(PluginHost, NeverScansTheCurrentDirectory) {
    TablesGuard guard;
    PluginFolder folder;
    folder.put("pen_plain", "pen.so");
    folder.put("filter_plain", "filter.so");
    const std::string before = cwd();
    ASSERT_EQ(::chdir(folder.dir.path().c_str()), 0);
    // An empty or null folder finds nothing and leaves the built-in rows; neither is read as the
    // current directory, which holds two valid plug-ins at this point.
    EXPECT_EQ(ScanPluginsIn(""), 0);
    EXPECT_EQ(tool_count, kBuiltinToolCount);
    EXPECT_EQ(ScanPluginsIn(nullptr), 0);
    EXPECT_EQ(filter_table.count, 0);
    // The result is not checked, since it depends on what lies in the program's own folder.
    ScanPlugins();
    EXPECT_TRUE(fs::equivalent(cwd(), folder.dir.path()));
    EXPECT_FALSE(folder.loaded("pen.so"));
    EXPECT_FALSE(folder.loaded("filter.so"));
    // The checks since the first chdir are EXPECTs, so a failed one still reaches this line and
    // later tests start in the old directory.
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST(PluginHost, FindFormatByExtension) {
    TablesGuard guard;
    PluginFolder folder;
    // Takes row 6, ahead of tim.so in row 7, so a search for "tim" has to pass over a row with an
    // empty extension.
    folder.put("loader_bare", "bare.so");  // an empty extension
    folder.put("loader_tim", "tim.so");
    ASSERT_EQ(ScanPluginsIn(folder.dir.path().c_str()), 2);
    ASSERT_EQ(open_formats.count, 8);
    struct Case {
        const char* path;
        int table;
        // The dot is the index of the last dot in the whole path, or the length when there is
        // none: "tim" gives 3. It is not limited to the file name, so "a.b/noext" gives 1.
        int found, row, dot;
    } cases[] = {
        {"/images/chat.QLX", 0, 1, 0, 12},
        {"/images/chat.bmp", 1, 1, 1, 12},
        {"a.b/c.Pac", 0, 1, 4, 5},
        {"a.b/c.pac", 1, 1, 3, 5},      // the first of two save rows
        {"x.tim", 0, 1, 7, 1},          // the plug-in row after the empty one
        {"x.tim", 1, 0, -1, 1},
        {".tim", 0, 0, -1, 0},          // no name before the dot
        {"tim", 0, 0, -1, 3},
        {"image.", 0, 0, -1, 5},        // an empty extension never matches
        {"image", 0, 0, -1, 5},
        {"a.b/noext", 0, 0, -1, 1},
        {"", 0, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Values no case expects, so the test fails if the search leaves either one unwritten,
        // also when it finds nothing.
        int row = 99, dot = 99;
        EXPECT_EQ(FindFormatByExtension(c.path, &row, &dot, c.table), c.found);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(dot, c.dot);
    }
}

TEST(PluginHost, StartupAndShutdown) {
    qltest::ScratchRegistry reg;
    ASSERT_TRUE(reg.write("[Software\\Halvorn!\\Quillet\\2.00]\n\"DecTo8\"=dword:00000001\n"));
    // Both are set away from their starting values, so the checks after StartupTables show that it
    // resets them.
    current_tool = 7;
    draw_mode = 115;
    ASSERT_EQ(StartupTables(), 1);
    EXPECT_EQ(DecTo8, 1);
    EXPECT_NE(pen_shapes[0], nullptr);
    EXPECT_EQ(current_tool, 0);
    EXPECT_EQ(draw_mode, 110);
    // At least, not exactly: startup may also pick up plug-ins from the program's own folder.
    EXPECT_GE(tool_count, kBuiltinToolCount);
    EXPECT_GE(open_formats.count, kBuiltinFormatCount);
    // An empty list is a ring in which the head points to itself both ways, not to null.
    EXPECT_EQ(album_entries.next, &album_entries);
    EXPECT_EQ(album_entries.previous, &album_entries);
    EXPECT_EQ(album_selected, nullptr);
    EXPECT_EQ(album_counter, 0);

    // Changed from the 1 that was read, so the 0 found in the registry text can only have been
    // written by the shutdown.
    DecTo8 = 0;
    ASSERT_EQ(ShutdownTables(), 1);
    EXPECT_NE(reg.text().find("\"DecTo8\"=dword:00000000"), std::string::npos);
    EXPECT_EQ(pen_shapes[0], nullptr);
    EXPECT_EQ(tool_procs, nullptr);
    EXPECT_EQ(tool_count, 0);
    EXPECT_EQ(open_formats.count, 0);
    EXPECT_EQ(ShutdownTables(), 1);  // a second time finds nothing to free
}

// Plug-ins built with the helper show only the interface's exports.
TEST(PluginHost, FixturesExportOnlyTheInterface) {
    struct Case {
        const char* fixture;
        std::set<std::string> exports;
    };
    const std::vector<Case> cases = {
        {"saver_tim", {"_QLGetInfo", "_QLEncode"}},
        {"loader_tim", {"_QLGetInfo", "_QLDecode"}},
        {"filter_setup", {"_QLGetInfo", "_QLFilter", "_QLFilterSetup"}},
        {"filter_plain", {"_QLGetInfo", "_QLFilter"}},
        {"pen_plain", {"_QLGetInfo", "_QLPen"}},
        {"pen_resources", {"_QLGetInfo", "_QLPen", QL_RESOURCE_TABLE_SYMBOL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string out;
        // Limited to defined symbols, each line has an address, a type and a name, which is what
        // lets the loop below read words in threes.
        ASSERT_EQ(qltest::run_command("nm -D --defined-only '" + fixture(c.fixture) + "'", &out), 0);
        std::set<std::string> found;
        std::istringstream lines(out);
        std::string address, type, name;
        while (lines >> address >> type >> name)
            if (name.rfind("__odr_asan", 0) != 0) found.insert(name);  // the address checker's own marks
        // Compared as whole sets, so an extra export fails as well as a missing one.
        EXPECT_EQ(found, c.exports);
    }
}

}  // namespace

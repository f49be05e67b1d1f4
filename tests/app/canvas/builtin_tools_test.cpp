// The built-in tool table as the shell copies it into its tool tables.
#include "canvas/builtin_tools.h"
#include "qlwin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Walks the built-in tool table by slot and pins what depends on position: menu commands,
// pen-shape flags, menu texts and picture resources. A slot's command minus kToolMenuFirst gives
// back its index, so reordering rows breaks these tests.
TEST(BuiltinTools, SlotsMatchTheirMenuCommands)
{
    for (int slot = 0; slot < kBuiltinToolCount; ++slot) {
        SCOPED_TRACE(slot);
        const BuiltinTool& tool = builtin_tools[slot];
        EXPECT_EQ(tool.menu_command, kToolMenuFirst + slot);
        ASSERT_NE(tool.procedure, nullptr);
        ASSERT_NE(tool.button, nullptr);
        // The shell copies help texts into 64-byte rows with their terminating zero.
        EXPECT_LT(std::strlen(tool.help_text), 64u);
        // Pen-shape tools are exactly the ones whose strokes the canvas stamps.
        EXPECT_EQ(tool.uses_pen_shape != 0, (tool.flags & kBuiltinHostShapes) != 0);
    }
}

TEST(BuiltinTools, PenShapeSlots)
{
    const int shaped[] = {4, 6, 7, 9, 10, 11};
    int next = 0;
    for (int slot = 0; slot < kBuiltinToolCount; ++slot) {
        SCOPED_TRACE(slot);
        // The list must stay ascending, since next moves on only at a match: slot 4 matches
        // shaped[0], then slot 5 is compared with 6 and counts as unshaped. After slot 11 next is
        // 6, and the bound stops a read past the end.
        bool expected = next < 6 && shaped[next] == slot;
        if (expected)
            ++next;
        EXPECT_EQ(builtin_tools[slot].uses_pen_shape, expected ? 1 : 0);
        EXPECT_EQ(builtin_tools[slot].flags, expected ? 0x10000u : 0u);
    }
}

TEST(BuiltinTools, MenuTextsKeepTheirAccelerators)
{
    EXPECT_EQ(std::string(builtin_tools[3].menu_text), "Crayon  1 pixel\tCtrl+2");
    EXPECT_EQ(std::string(builtin_tools[2].menu_text), "Réctangle de sélection\tCtrl+1");
    // A null cursor is allowed; the resource test skips it.
    EXPECT_EQ(builtin_tools[2].cursor, nullptr);
}

TEST(BuiltinTools, ButtonsAndCursorsAreInTheProgramResources)
{
    // Null names the running executable, so the test binary itself must carry the tools' bitmaps
    // and cursors.
    HMODULE program = GetModuleHandleA(nullptr);
    for (int slot = 0; slot < kBuiltinToolCount; ++slot) {
        SCOPED_TRACE(slot);
        const BuiltinTool& tool = builtin_tools[slot];
        HBITMAP button = LoadBitmapA(program, tool.button);
        ASSERT_NE(button, nullptr) << tool.button;
        BITMAP info{};
        ASSERT_NE(GetObjectA(button, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 24);
        EXPECT_EQ(info.bmHeight, 24);
        DeleteObject(button);
        if (tool.cursor) {
            // LoadCursorA returns a shared cursor, so unlike the bitmap it is not destroyed.
            EXPECT_NE(LoadCursorA(program, tool.cursor), nullptr) << tool.cursor;
        }
    }
}

// The ink pen and its stroke engine on small documents: kernels, stamps,
// composed pixels, masks, all-layers mode, pressure, the settings dialog and
// the settings, and the built library as the program's scan finds it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../app/core/doc_fixture.h"
#include "nib_engine.h"
#include "qlwin/wintab.h"
#include "registry_scratch.h"
#include "shell/plugin_host.h"

namespace {

// A grey ramp: entry i is (i, i, i), so a mix shows as its grey level.
void grey_palette(ImageDocument* d)
{
    // The layer list is a ring whose head, d->layers, holds no layer of its own here: the walk
    // starts at its next node and ends on coming back to the head.
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) {
        RGBQUAD* c = SurfaceColours(n->layer->image);
        for (int i = 0; i < 256; ++i) c[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        SurfaceSyncPalette(n->layer->image);
    }
    // Every layer has just been given the same ramp, so the first one's colours stand for all.
    // Build runs here directly, so lookups have a finished table before the first press.
    d->colour_task.SetPalette(SurfaceColours(d->layers->next->layer->image));
    d->colour_task.table.Build();
}

// Gives each test an engine of its own, loaded under a test key and unloaded afterwards. The
// fixtures below extend SetUp and must call this one first.
class Engine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(nib::EngineLoad(&e, "Software\\Halvorn!\\Quillet\\Add-In\\WetnibTest")); }
    void TearDown() override { nib::EngineUnload(&e); }
    nib::Engine e;
};

// ---- Kernels ----

struct KernelCase {
    const char* name;
    int aliasing, width, level;
    // The centre of the nib is row 7, column 7. Cell values are coverage turned round: 255 leaves
    // the paper alone and 0 is full ink.
    int row, column;   // cell of the distance table
    int value;
};

TEST_F(Engine, KernelsFollowLevelWidthAndFlow)
{
    // The cases are best read in pairs that differ in one setting. At level 128, two cells from
    // the centre, width 0 gives 153 (some ink) where width 255 gives 255 (none).
    const KernelCase cases[] = {
        {"level 0: the centre takes some ink", 128, 255, 0, 7, 7, 102},
        {"level 0: its neighbour none", 128, 255, 0, 7, 8, 255},
        {"a wider flow spreads the edge", 256, 255, 0, 7, 7, 51},
        {"a wider flow reaches the neighbour", 256, 255, 0, 7, 8, 153},
        {"and the diagonal", 256, 255, 0, 8, 8, 196},
        {"no flow: a hard edge", 0, 255, 0, 7, 7, 255},
        {"full level: the centre is full ink", 128, 255, 255, 7, 7, 0},
        {"full level: the rim is light", 128, 255, 255, 7, 10, 13},
        {"width 0 grows the radius sooner", 128, 0, 128, 7, 9, 153},
        {"width 255 keeps it small at half pressure", 128, 255, 128, 7, 9, 255},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The order is aliasing, width, offset. The offset stays at 80 throughout because it plays
        // no part in the kernels; it only shifts pressure.
        e.settings = {c.aliasing, c.width, 80};
        // Kernels are tables worked out ahead for every level, so a changed setting has no effect
        // on Kernel until they are built again.
        nib::BuildNibKernels(&e);
        EXPECT_EQ(nib::Kernel(&e, c.level)[c.row * nib::kNib + c.column], c.value);
    }
}

TEST_F(Engine, StoredSettingsAreClampedSoKernelsNeverWrap)
{
    // Each value is outside its range on one side: -40 becomes 0, 900 becomes 255 and -2 becomes
    // 0.
    e.settings = nib::ClampSettings({-40, 900, -2});
    EXPECT_EQ(e.settings.aliasing, 0);
    EXPECT_EQ(e.settings.width, 255);
    EXPECT_EQ(e.settings.offset, 0);
    nib::BuildNibKernels(&e);
    for (int level : {0, 100, 255})
        for (int cell = 0; cell < nib::kNibBytes; ++cell) {
            const int v = nib::Kernel(&e, level)[cell];
            // With aliasing 0 the edge is hard, so a cell is either full ink or none. A value in
            // between would mean that the arithmetic had run past its range.
            ASSERT_TRUE(v == 0 || v == 255) << level << " " << cell;
        }
}

struct PressureCase {
    int pressure, offset, level;
};

TEST_F(Engine, PressureLevel)
{
    // The level is the pressure less the offset, held to 0..255: 81 - 80 gives 1, 380 - 80 = 300
    // gives 255, and 10 - 256 is negative and gives 0.
    const PressureCase cases[] = {{0, 80, 0}, {80, 80, 0}, {81, 80, 1}, {380, 80, 255}, {5000, 80, 255},
                                  {300, 0, 255}, {10, 256, 0}};
    for (const PressureCase& c : cases) {
        SCOPED_TRACE(c.pressure);
        e.pressure = c.pressure;
        e.settings.offset = c.offset;
        EXPECT_EQ(nib::PressureLevel(&e), c.level);
    }
}

// ---- Strokes ----

struct Stroke : Engine {
    // Leaves a white, fully unmasked layer with black ink. The palette comes before compose_all so
    // that the composite is made with the grey ramp, and image and backup start out equal.
    void SetUp() override
    {
        Engine::SetUp();
        nib::BuildNibKernels(&e);
        grey_palette(doc.d);
        d = doc.d;
        layer = DocumentCurrentLayerReady(d);
        doctest::fill(layer->image, 255);
        doctest::fill(layer->backup, 255);
        doctest::fill(layer->mask, 255);
        doc.compose_all();
        d->primary = 0;
    }
    // Plays the host's part in a press: sets the point, calls the pen, then records the point as
    // the previous one, from which the next drag starts.
    void press(int x, int y, bool m_held = false)
    {
        d->point_x = x;
        d->point_y = y;
        nib::PenPress(&e, d, m_held);
        d->prev_x = x;
        d->prev_y = y;
    }
    void drag(int x, int y, bool m_held = false)
    {
        d->point_x = x;
        d->point_y = y;
        nib::PenDrag(&e, d, m_held);
        // This must follow PenDrag. Moved earlier, it would make the start and the end of the
        // segment the same, and such a move draws nothing.
        d->prev_x = x;
        d->prev_y = y;
    }
    // Lists the pixels that are no longer white as (x, y), row by row. The bounds match the 24 by
    // 24 document below, and ink of index 255 would not show up.
    std::vector<std::pair<int, int>> changed() const
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (SurfaceRow(layer->image, y)[x] != 255) out.emplace_back(x, y);
        return out;
    }
    doctest::Doc doc{24, 24, 1};
    // Both pointers are borrowed from a document and own nothing; a test may point them at another
    // document, and press, drag and changed then follow.
    ImageDocument* d = nullptr;
    LayerRecord* layer = nullptr;
};

TEST_F(Stroke, PressAtLevelZeroInksOnePixelBelowThePoint)
{
    e.pressure = 0;
    press(10, 10);
    // 102 is the centre cell of the level 0 kernel at the default settings, as in the first kernel
    // case. The stamp's centre lies one row below the point, hence row 11.
    EXPECT_EQ(SurfaceRow(d->work, 11)[10], 102);
    EXPECT_EQ(changed(), (std::vector<std::pair<int, int>>{{10, 11}}));
    // Ink 0 at coverage 102 over white: grey 101, within the dither's reach.
    const int v = SurfaceRow(layer->image, 11)[10];
    EXPECT_NEAR(v, 101, 8);
    EXPECT_EQ(d->anchor_x, 10);
    // The box reaches 7 back and 8 forward from the point on both axes: 10 - 7 = 3 and 10 + 8 =
    // 18.
    EXPECT_EQ((std::vector<int>{d->dirty.left, d->dirty.top, d->dirty.right, d->dirty.bottom}),
              (std::vector<int>{3, 3, 18, 18}));
    EXPECT_EQ(d->flags & (REQ_REPAINT | REQ_NOTIFY_ZOOM), REQ_REPAINT | REQ_NOTIFY_ZOOM);
    EXPECT_EQ(SurfaceRow(d->composite, 11)[10], v);   // composed
}

TEST_F(Stroke, FullInkIsTheInkIndexItself)
{
    d->primary = 77;   // grey 77, which the palette also holds at 77
    // The 80 cancels the default offset, and the remaining 300 is held to level 255, where the
    // centre is full ink.
    e.pressure = 80 + 300;
    press(10, 10);
    // Full ink stores the index itself with no mixing or dither, so this can ask for exactly 77
    // where the lighter press above needs a tolerance.
    EXPECT_EQ(SurfaceRow(layer->image, 11)[10], 77);
    EXPECT_EQ(SurfaceRow(d->work, 11)[10], 0);
    // Nothing outside the press's box.
    for (const auto& p : changed()) {
        // Columns run from 10 - 7 = 3 to 10 + 7 = 17. The lower limit of the rows is one further
        // down, because the stamp is centred on row 11 and 11 + 7 = 18.
        EXPECT_GE(p.first, 3);
        EXPECT_LT(p.first, 18);
        EXPECT_GE(p.second, 3);
        EXPECT_LT(p.second, 19);
    }
}

// Going back over a stroke must not add ink to its soft edges. The comparison is exact, so the
// dither must also give a pixel the same result on each pass.
TEST_F(Stroke, CrossingTwiceIsNeverDarker)
{
    e.pressure = 80 + 200;
    press(4, 10);
    drag(18, 10);
    const auto once = doctest::rows_of(layer->image);
    drag(8, 10);
    drag(18, 10);
    EXPECT_EQ(doctest::rows_of(layer->image), once);
}

TEST_F(Stroke, AllLayersReadsTheCompositeAsItWasAtThePress)
{
    // A mid-grey lower layer seen through the white upper one's transparent colour.
    doctest::Doc two(24, 24, 2);
    grey_palette(two.d);
    d = two.d;
    doctest::fill(two.layer(1)->image, 128);
    // White in the upper layer now lets the lower grey through, so the composite is 128 where the
    // layer being drawn on holds 255. That difference tells the two sources apart.
    two.layer(2)->transparent = 255;
    for (int i : {1, 2}) {
        doctest::fill(two.layer(i)->mask, 255);
        SurfaceCopy(two.layer(i)->backup, two.layer(i)->image);
    }
    DocumentSelectLayer(d, 2);
    layer = two.layer(2);
    d->flags |= DOC_ALL_LAYERS;
    two.compose_all();
    e.pressure = 80 + 200;
    press(4, 10);
    drag(18, 10);
    const auto once = doctest::rows_of(layer->image);
    // Fringe pixels mix the ink with the lower layer's grey (about 48 here), not with white (96).
    EXPECT_EQ(SurfaceRow(d->work, 10)[10], 97);
    // Coverage 97 with ink 0 over grey 128 gives 128 * 97 / 255, about 48.
    EXPECT_NEAR(SurfaceRow(layer->image, 10)[10], 48, 8);
    // By now the composite contains the first pass. Mixing with its present pixels instead of
    // those at the press would darken the fringe on the way back.
    drag(6, 10);
    drag(18, 10);
    EXPECT_EQ(doctest::rows_of(layer->image), once);
    // The local document goes away with the test body, so d returns to the fixture's own.
    d = doc.d;
}

TEST_F(Stroke, MaskAndMProtectPixels)
{
    e.pressure = 80 + 300;
    // The mask can be switched on in two ways, by the document flag or by the held key. Each round
    // uses just one, to show that either is enough.
    for (bool m_held : {false, true}) {
        SCOPED_TRACE(m_held);
        // Without a fresh white layer, the ink of the first round would satisfy the second round's
        // check of column 11.
        doctest::fill(layer->image, 255);
        doctest::fill(layer->mask, 255);
        SurfaceRow(layer->mask, 11)[10] = 0;
        d->flags = m_held ? 0 : DOC_MASK_ON;
        press(10, 10, m_held);
        EXPECT_EQ(SurfaceRow(layer->image, 11)[10], 255);
        EXPECT_EQ(SurfaceRow(layer->image, 11)[11], 0);   // full ink inside the mask
    }
    // The zero in the mask is still there, but with neither the flag nor the key it no longer
    // protects the pixel.
    d->flags = 0;
    doctest::fill(layer->image, 255);
    press(10, 10);
    EXPECT_EQ(SurfaceRow(layer->image, 11)[10], 0);
}

TEST_F(Stroke, MaskViewDrawsNothingButMovesTheAnchor)
{
    e.pressure = 80 + 300;
    d->flags |= DOC_MASK_VIEW;
    press(9, 12);
    drag(14, 12);
    EXPECT_TRUE(changed().empty());
    // The anchor stays at the press point (9, 12); the drag to 14 does not move it.
    EXPECT_EQ(d->anchor_x, 9);
    EXPECT_EQ(d->anchor_y, 12);
    EXPECT_EQ(d->flags & 0xFF000000u, 0u);
}

TEST_F(Stroke, MoveToTheSamePlaceChangesNothing)
{
    e.pressure = 80 + 300;
    press(10, 10);
    // Clears the top byte after the press, so that any bit found there at the end can only come
    // from the drag.
    d->flags &= 0x00FFFFFF;
    const auto before = doctest::rows_of(layer->image);
    drag(10, 10);
    EXPECT_EQ(doctest::rows_of(layer->image), before);
    EXPECT_EQ(d->flags & 0xFF000000u, 0u);
}

TEST_F(Stroke, StrokeOffTheImageIsClipped)
{
    e.pressure = 80 + 300;
    press(-3, 0);
    drag(30, 26);
    // Each step, about two thousand million, still fits in 32 bits, but the two added together or
    // multiplied would not.
    drag(-2000000000, 2000000000);
    EXPECT_FALSE(changed().empty());
}

// ---- Dialog and settings ----

class Dialog : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        // The library is loaded for its dialog template. The dialog procedure and the engine are
        // the test's own copies, which lets the tests look into e directly.
        library = LoadLibraryA(QL_WETNIB_PATH);
        ASSERT_TRUE(library);
    }
    void TearDown() override
    {
        // The dialog works on e and comes from the library's resources, so it must go before
        // either of them is released.
        if (e.dialog && IsWindow(e.dialog)) DestroyWindow(e.dialog);
        FreeLibrary(library);
        Engine::TearDown();
    }
    HWND open()
    {
        return CreateDialogParamA(library, "PEN_DIALOG", nullptr, nib::PenDlgProc, reinterpret_cast<LPARAM>(&e));
    }
    // As a member it exists before SetUp and outlasts TearDown, so the place the dialog stores on
    // closing also lands in the scratch file.
    qltest::ScratchRegistry registry;
    HMODULE library = nullptr;
};

struct BarCase {
    int id;
    int position;
    bool rebuilds;
};

TEST_F(Dialog, TrackbarsSetTheSettingsAndRebuildTheKernels)
{
    HWND dialog = open();
    ASSERT_TRUE(dialog);
    // Moving the pressure bar must leave the kernels alone, since the offset is applied when a
    // level is picked. The other two bars set aliasing and width, which shape the cells.
    const BarCase cases[] = {{nib::kPressureTrackbar, 200, false}, {nib::kFlowTrackbar, 256, true},
                             {nib::kTiltTrackbar, 10, true}};
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.id);
        // The kernels of all levels lie one after another from level 0. They are copied because a
        // rebuild writes over them.
        const std::vector<uint8_t> before(nib::Kernel(&e, 0), nib::Kernel(&e, 0) + nib::kLevels * nib::kNibBytes);
        HWND bar = GetDlgItem(dialog, c.id);
        ASSERT_TRUE(bar);
        SendMessageA(bar, TBM_SETPOS, TRUE, c.position);
        // TBM_SETPOS does not tell the parent window, so the scroll message that a user's drag
        // would cause is sent by hand.
        SendMessageA(dialog, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(bar));
        const std::vector<uint8_t> after(nib::Kernel(&e, 0), nib::Kernel(&e, 0) + nib::kLevels * nib::kNibBytes);
        EXPECT_EQ(before != after, c.rebuilds);
    }
    EXPECT_EQ(e.settings.offset, 200);
    EXPECT_EQ(e.settings.aliasing, 256);
    EXPECT_EQ(e.settings.width, 10);
    // No tablet device: the pressure bar is off.
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, nib::kPressureTrackbar)) != 0, nib::TabletPresent(&e));
}

TEST_F(Dialog, SettingsRoundTripAndStayInRange)
{
    e.settings = {30, 40, 50};
    e.wnd_left = 12;
    e.wnd_top = 34;
    nib::WritePenSettings(&e);
    nib::Engine other;
    // Only the key is set: reading and writing settings needs no EngineLoad, so this engine needs
    // no unloading either.
    other.registry_key = e.registry_key;
    nib::ReadPenSettings(&other);
    EXPECT_TRUE(other.position_valid);
    EXPECT_EQ((std::vector<int>{other.settings.aliasing, other.settings.width, other.settings.offset,
                                other.wnd_left, other.wnd_top}),
              (std::vector<int>{30, 40, 50, 12, 34}));

    // A key without values leaves everything as it is.
    nib::Engine fresh;
    fresh.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Empty";
    nib::ReadPenSettings(&fresh);
    EXPECT_FALSE(fresh.position_valid);
    EXPECT_EQ(fresh.settings.aliasing, 128);

    // Stored values out of range are clamped; a far position keeps the dialog on screen.
    e.settings = {-5, 4000, 999};
    e.wnd_left = 60000;
    e.wnd_top = -7000;
    nib::WritePenSettings(&e);
    // Back to defaults first, so that the values checked next can only have come from the
    // registry.
    e.settings = {};
    nib::ReadPenSettings(&e);
    EXPECT_EQ((std::vector<int>{e.settings.aliasing, e.settings.width, e.settings.offset}),
              (std::vector<int>{0, 255, 256}));
    HWND dialog = open();
    ASSERT_TRUE(dialog);
    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(Dialog, EnteringTwiceKeepsOneDialogAndContextAndLeavingTwiceIsHarmless)
{
    ASSERT_TRUE(e.wintab);
    // The tablet must be present before the pen is entered, or no context would be opened. The
    // setting belongs to no object, so it is switched off again at the end.
    QlTabletSetPresent(TRUE);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WetnibTestView";
    RegisterClassA(&wc);
    HWND view = CreateWindowExA(0, "WetnibTestView", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    nib::PenEnter(&e, view, library, "PEN_DIALOG");
    HWND first = e.dialog;
    HCTX context = e.context;
    ASSERT_TRUE(first && IsWindow(first));
    ASSERT_TRUE(context);
    // A second enter must keep both handles. Replacing them would leave the first dialog and
    // context open with nothing left to close them.
    nib::PenEnter(&e, view, library, "PEN_DIALOG");
    EXPECT_EQ(e.dialog, first);
    EXPECT_EQ(e.context, context);
    nib::PenLeave(&e, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(e.dialog, nullptr);
    EXPECT_EQ(e.context, nullptr);
    EXPECT_FALSE(WTClose(context));   // already closed, and only once
    nib::PenLeave(&e, nullptr);
    QlTabletSetPresent(FALSE);
    DestroyWindow(view);
    // The dialog stored its place when it went.
    nib::Engine other;
    other.registry_key = e.registry_key;
    nib::ReadPenSettings(&other);
    EXPECT_TRUE(other.position_valid);
}

// ---- The library ----

using GetInfo = int (*)(PluginInfo*);
using Pen = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, PenBlock*);

// Goes through a plain void function pointer because compilers may warn about casting directly
// between unlike function types. A name that is not found stays null.
template <typename T>
T proc(HMODULE library, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

TEST(Wetnib, DescribesItselfAndIsFoundByTheScan)
{
    HMODULE library = LoadLibraryA(QL_WETNIB_PATH);
    ASSERT_TRUE(library);
    PluginInfo info{};
    ASSERT_EQ(proc<GetInfo>(library, "_QLGetInfo")(&info), 1);
    EXPECT_EQ(info.flags, 0x2008u);
    EXPECT_STREQ(info.name, "Ftn Pen ");
    EXPECT_STREQ(info.file_type, "圧力で太さが変化");
    EXPECT_STREQ(info.description, "付けペン(筆圧対応)");
    EXPECT_STREQ(info.version, "1.02");
    FreeLibrary(library);

    // The folder holds this one copy and nothing else, so the scan must count exactly 1 and the
    // pen takes the first slot after the built-in tools.
    qltest::ScratchDir dir;
    std::filesystem::copy_file(QL_WETNIB_PATH, dir.file("Wetnib.so"));
    ASSERT_EQ(ScanPluginsIn(dir.path().c_str()), 1);
    ASSERT_EQ(tool_count, kBuiltinToolCount + 1);
    EXPECT_STREQ(tool_names[kBuiltinToolCount], "Ftn Pen ");
    EXPECT_NE(tool_buttons[kBuiltinToolCount], tool_default_button);
    EXPECT_TRUE(tool_cursors[kBuiltinToolCount]);
    EXPECT_EQ(tool_flags[kBuiltinToolCount] & (TOOL_HOST_SHAPES | TOOL_OWN_FREEHAND), 0u);
    FreeTables();
}

TEST(Wetnib, PressThroughTheExportDrawsIntoTheDocument)
{
    HMODULE library = LoadLibraryA(QL_WETNIB_PATH);
    ASSERT_TRUE(library);
    Pen pen = proc<Pen>(library, "_QLPen");
    ASSERT_TRUE(pen);
    doctest::Doc doc(24, 24, 1);
    grey_palette(doc.d);
    LayerRecord* layer = DocumentCurrentLayerReady(doc.d);
    doctest::fill(layer->mask, 255);
    doctest::fill(layer->backup, 255);
    doc.d->point_x = 10;
    doc.d->point_y = 10;
    PenBlock block{};
    block.document = doc.d;
    // Made before the tool is entered and destroyed after the last leave, so the registry access
    // in between goes to the scratch file.
    qltest::ScratchRegistry registry;
    // The kernels are built when the tool is entered (its dialog opens).
    pen(nullptr, UM_TOOL_ENTER, 0, 0, &block);
    EXPECT_EQ(pen(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0, &block), 0);
    // No tablet: level 0, the centre pixel below the point takes some ink.
    EXPECT_EQ(SurfaceRow(doc.d->work, 11)[10], 102);
    EXPECT_NE(SurfaceRow(layer->image, 11)[10], 255);
    // Without the button a move draws nothing.
    doc.d->flags &= 0x00FFFFFF;
    // From 10 to 15 is a real move, so only the missing button in the message's WPARAM can keep it
    // from drawing.
    doc.d->prev_x = 10;
    doc.d->point_x = 15;
    pen(nullptr, WM_MOUSEMOVE, 0, 0, &block);
    EXPECT_EQ(doc.d->flags & 0xFF000000u, 0u);
    // Leaving twice, with or without a dialog, is harmless.
    pen(nullptr, UM_TOOL_LEAVE, 0, 0, &block);
    pen(nullptr, UM_TOOL_LEAVE, 0, 0, nullptr);
    FreeLibrary(library);
}

}  // namespace

namespace {

// The host's lookup waits while its builder runs; the pens' copy reads the
// last whole table instead, so a build in progress never holds up a stroke.
TEST(PenLookup, ReadsTheLastWholeTableWithoutWaitingForABuild)
{
    doctest::Doc doc(4, 4, 1);
    grey_palette(doc.d);
    ColourTableTask& task = doc.d->colour_task;
    task.SetClock(nullptr);   // gives the task its builder thread, idle
    ASSERT_TRUE(task.thread);
    const uint8_t before = nib::NearestIndex(doc.d, 200, 200, 200, 1, 1);
    task.busy = 1;            // as while a build runs
    // No build is really running, so nothing would ever clear busy: a lookup that waited for it
    // would hang here instead of failing.
    EXPECT_EQ(nib::NearestIndex(doc.d, 200, 200, 200, 1, 1), before);
    task.busy = 0;
}

}  // namespace

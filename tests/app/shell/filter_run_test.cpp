// The filter run over a three-layer document, with the recording test
// filter: what each request holds, what the run leaves in the layers, their
// undo copies and colour tables, and which windows hear of it.
#include "filter_run_fixture.h"

#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "shell/plugin_host.h"

using doctest::rows_of;
using doctest::set_rows;
using filterrun::Host;

namespace {

bool app_ready() {
    static bool ready = [] {
        static int argc = 1;
        static char name[] = "test_app_shell";
        static char* argv[] = {name, nullptr};
        return QlInitApplication(&argc, argv) != 0;
    }();
    return ready;
}

constexpr int kW = 6, kH = 5;

// Three layers with their own pixels, masks and indexes; the middle one is
// current; every backup equals its image, as the image window keeps them.
struct Scene {
    doctest::Doc doc{kW, kH, 3};
    ImageDocument* d = doc.d;

    Scene() {
        const std::vector<std::string> images[3] = {
            {"111111", "122221", "123321", "122221", "111111"},
            {"......", ".3333.", "......", "..55..", "......"},
            {"uuuuu6", "uuuuuu", "7uuuuu", "uuuuuu", "uu88uu"},
        };
        const std::vector<std::string> masks[3] = {
            {"......", "......", "......", "......", "......"},
            {"......", "..00..", "......", "0....0", "......"},
            {"000...", "......", "......", "......", "...000"},
        };
        const int transparent[3] = {20, 255, 30}, background[3] = {12, 13, 14};
        for (int n = 1; n <= 3; ++n) {
            LayerRecord* l = layer(n);
            set_rows(l->image, images[n - 1]);
            set_rows(l->mask, masks[n - 1]);
            doctest::distinct_palette(l->image);
            l->transparent = transparent[n - 1];
            l->background = background[n - 1];
        }
        DocumentSelectLayer(d, 2);
        d->primary = 3;
        d->secondary = 4;
        d->pattern = 9;
        d->flags = DOC_TRANSPARENCY;
        for (int n = 1; n <= 3; ++n) LayerSnapshot(layer(n));
        DocumentPaletteChanged(d, 0);
        doc.compose_all();
    }
    LayerRecord* layer(int n) const { return doc.layer(n); }
};

// Everything about the layers a run may change.
struct LayerState {
    std::vector<std::string> image, mask, backup;
    std::vector<RGBQUAD> table;
};
std::vector<LayerState> state_of(const Scene& s) {
    std::vector<LayerState> out;
    for (int n = 1; n <= 3; ++n) {
        LayerRecord* l = s.layer(n);
        out.push_back({rows_of(l->image), rows_of(l->mask), rows_of(l->backup), filterrun::table_of(l->image)});
    }
    return out;
}
bool same_table(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
}

std::vector<std::string> painted(std::vector<std::string> rows, const int rect[4], char value) {
    const int x0 = rect[2] ? rect[0] : 0, y0 = rect[2] ? rect[1] : 0;
    const int w = rect[2] ? rect[2] : kW, h = rect[2] ? rect[3] : kH;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) rows[y][x] = value;
    return rows;
}

enum Selection { kNone, kInside, kPartly, kOutside };

struct RequestCase {
    const char* name;
    uint32_t doc_flags;
    Selection selection;
    unsigned reverse_calls;     // calls that rewrite the colour table
    bool palette_window_open;
    std::vector<int> layers;    // layers called, in order (1 = bottom)
    int rect[4];                // expected x, y, width, height (zeros without a rectangle)
};

TEST(FilterRun, Requests) {
    if (!app_ready()) GTEST_SKIP() << "no windowing backend";
    const RequestCase cases[] = {
        {"current layer", 0, kNone, 0, false, {2}, {0, 0, 0, 0}},
        {"current layer, selection inside", 0, kInside, 0, false, {2}, {1, 1, 3, 2}},
        {"current layer, selection partly outside: clipped", 0, kPartly, 0, false, {2}, {4, 0, 2, 2}},
        {"current layer, selection wholly outside: no call", 0, kOutside, 0, false, {}, {0, 0, 0, 0}},
        {"all layers from the bottom", DOC_ALL_LAYERS, kNone, 0, false, {1, 2, 3}, {0, 0, 0, 0}},
        {"all layers, mask on, selection inside", DOC_ALL_LAYERS | DOC_MASK_ON, kInside, 0, false, {1, 2, 3},
         {1, 1, 3, 2}},
        {"all layers, selection wholly outside", DOC_ALL_LAYERS, kOutside, 0, false, {}, {0, 0, 0, 0}},
        {"mask view", DOC_MASK_VIEW, kNone, 0, false, {2}, {0, 0, 0, 0}},
        {"mask view, all layers, selection partly outside", DOC_MASK_VIEW | DOC_ALL_LAYERS, kPartly, 0, false,
         {1, 2, 3}, {4, 0, 2, 2}},
        {"current layer, palette change, palette window closed", DOC_MASK_ON, kNone, 1u, false, {2}, {0, 0, 0, 0}},
        {"current layer, palette change, palette window open", 0, kInside, 1u, true, {2}, {1, 1, 3, 2}},
        {"all layers, every call changes the palette", DOC_ALL_LAYERS, kNone, 7u, true, {1, 2, 3}, {0, 0, 0, 0}},
        {"all layers, only the first call changes it", DOC_ALL_LAYERS, kNone, 1u, true, {1, 2, 3}, {0, 0, 0, 0}},
        {"mask view, palette change", DOC_MASK_VIEW, kNone, 1u, false, {2}, {0, 0, 0, 0}},
    };
    const SelectionRect selections[] = {{0, 0, 0, 0}, {1, 1, 3, 2}, {4, -2, 8, 1}, {7, 0, 9, 3}};
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(host.ready());
        Scene s;
        ImageDocument* d = s.d;
        d->flags |= c.doc_flags;
        if (c.selection != kNone) DocumentSetSelection(d, &selections[c.selection]);
        HWND image = host.open(d);
        if (c.palette_window_open) host.open_palette_window();
        const bool mask_view = c.doc_flags & DOC_MASK_VIEW, palette = c.reverse_calls != 0;
        host.recorder->paint = palette ? -1 : 9;
        host.recorder->reverse_palette_calls = c.reverse_calls;
        const std::vector<std::string> composite_before = rows_of(d->composite);
        for (int n = 1; n <= 3; ++n) ASSERT_NE(rows_of(s.layer(n)->image), composite_before) << "a weak fixture";
        const std::vector<LayerState> before = state_of(s);

        RunFilterWith(host.filter, host.setup);

        EXPECT_EQ(host.recorder->setup_calls, 1);
        EXPECT_EQ(host.recorder->setup_frame, frame_window);
        ASSERT_EQ(host.recorder->calls, static_cast<int>(c.layers.size()));
        for (size_t k = 0; k < c.layers.size(); ++k) {
            SCOPED_TRACE("call " + std::to_string(k));
            const int n = c.layers[k];
            LayerRecord* l = s.layer(n);
            const RecordedCall& call = host.recorder->call[k];
            const FilterRequest& r = call.request;
            ASSERT_NE(call.bytes, 0);
            uint32_t flags = (n == 2 ? FILTER_CURRENT_LAYER : 0) |
                             (mask_view ? FILTER_TARGET_IS_MASK : FILTER_TARGET_IS_LAYER) | FILTER_TRANSPARENCY_ON;
            if (c.doc_flags & DOC_MASK_ON) flags |= FILTER_MASK_ON;
            if (c.rect[2]) flags |= FILTER_HAS_RECT;
            EXPECT_EQ(r.size, sizeof(FilterRequest));
            EXPECT_EQ(r.flags, flags);
            EXPECT_EQ(r.rect_x, c.rect[0]);
            EXPECT_EQ(r.rect_y, c.rect[1]);
            EXPECT_EQ(r.rect_width, c.rect[2]);
            EXPECT_EQ(r.rect_height, c.rect[3]);
            EXPECT_EQ(r.view, Host::view_of(image));
            EXPECT_EQ(r.primary_colour, 3);
            EXPECT_EQ(r.secondary_colour, 4);
            EXPECT_EQ(r.pattern_index, 9);
            EXPECT_EQ(r.transparent_index, l->transparent);
            EXPECT_EQ(r.background_index, l->background);
            const DibSurface* target = mask_view ? l->mask : l->image;
            EXPECT_EQ(r.target_info, reinterpret_cast<BITMAPINFO*>(target->header));
            EXPECT_EQ(r.target_bits, target->bits);
            EXPECT_EQ(filterrun::recorded_rows(call.target, kW, kH),
                      mask_view ? before[n - 1].mask : before[n - 1].image);
            EXPECT_EQ(r.mask_bits, mask_view ? nullptr : l->mask->bits);
            EXPECT_NE(r.source_bits, r.target_bits);
            // The source: a copy of the mask, the composite as before the
            // run, or the layer as before its call.
            const std::vector<std::string>& source = mask_view                          ? before[n - 1].mask
                                                     : (c.doc_flags & DOC_ALL_LAYERS) ? composite_before
                                                                                      : before[n - 1].image;
            EXPECT_EQ(filterrun::recorded_rows(call.source, kW, kH), source);
        }

        const bool called = !c.layers.empty();
        EXPECT_EQ((d->flags & DOC_MODIFIED) != 0, called);
        const std::vector<LayerState> after = state_of(s);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE("layer " + std::to_string(n));
            const bool filtered = std::find(c.layers.begin(), c.layers.end(), n) != c.layers.end();
            const LayerState& was = before[n - 1];
            const LayerState& now = after[n - 1];
            // The undo copy of each layer filtered (and of each layer moved
            // to a new table) holds the layer as it was.
            EXPECT_EQ(now.backup, was.image);
            if (!palette) {
                const std::vector<std::string> image =
                    filtered && !mask_view ? painted(was.image, c.rect, '9') : was.image;
                const std::vector<std::string> mask = filtered && mask_view ? painted(was.mask, c.rect, '9') : was.mask;
                EXPECT_EQ(now.image, image);
                EXPECT_EQ(now.mask, mask);
                EXPECT_TRUE(same_table(now.table, was.table));
            }
        }

        if (palette && !mask_view) {
            // Each layer whose call rewrote its table has its palette copies
            // level with it. When the last call did, every layer ends on the
            // current layer's table and shows what it showed before, and the
            // document's surfaces follow.
            LayerRecord* current = s.layer(2);
            const bool last = c.reverse_calls & (1u << (c.layers.size() - 1));
            for (int n = 1; n <= 3; ++n) {
                SCOPED_TRACE("layer " + std::to_string(n));
                const DibSurface* image = s.layer(n)->image;
                for (int i = 0; i < 256; ++i) {
                    const PALETTEENTRY& e = image->logpal->palPalEntry[i];
                    const RGBQUAD& q = SurfaceColours(image)[i];
                    ASSERT_TRUE(e.peRed == q.rgbRed && e.peGreen == q.rgbGreen && e.peBlue == q.rgbBlue) << i;
                }
                if (last) {
                    EXPECT_TRUE(filterrun::same_tables(image, current->image));
                    EXPECT_EQ(doctest::rendering(image), doctest::rendering(s.layer(n)->backup));
                }
            }
            EXPECT_TRUE(filterrun::same_tables(d->composite, current->image));
        }

        // Notices: the palette change (of the last call only) to the palette
        // window, or to the tool window without one; pixels to the zoom window.
        const bool last_changed = called && (c.reverse_calls & (1u << (c.layers.size() - 1)));
        const auto to_palette = filterrun::seen_by(palette_window, UM_PALETTE_CHANGED);
        const auto to_tools = filterrun::seen_by(tool_window, UM_PALETTE_CHANGED);
        if (last_changed && c.palette_window_open) {
            ASSERT_EQ(to_palette.size(), 1u);
            EXPECT_EQ(to_palette[0].wparam, 0u);
            EXPECT_EQ(to_palette[0].lparam, reinterpret_cast<LPARAM>(d));
            EXPECT_TRUE(to_tools.empty());
        } else if (last_changed) {
            ASSERT_EQ(to_tools.size(), 1u);
            EXPECT_EQ(to_tools[0].wparam, 0u);
            EXPECT_EQ(to_tools[0].lparam, 0);
        } else {
            EXPECT_EQ(filterrun::count_of(UM_PALETTE_CHANGED), 0u);
        }
        EXPECT_EQ(filterrun::seen_by(zoom_window, UM_PIXELS_CHANGED).size(), 1u);

        // One undo brings back every layer the run changed.
        DocumentUndo(d);
        const std::vector<LayerState> undone = state_of(s);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE("undo, layer " + std::to_string(n));
            EXPECT_EQ(undone[n - 1].image, before[n - 1].image);
            EXPECT_TRUE(same_table(undone[n - 1].table, before[n - 1].table));
        }
    }
}

// Cancel in the setup: nothing changes, nothing is marked, no undo copy is
// taken and no window hears of it.
TEST(FilterRun, SetupReturningZeroLeavesTheImage) {
    if (!app_ready()) GTEST_SKIP() << "no windowing backend";
    Host host;
    ASSERT_TRUE(host.ready());
    Scene s;
    for (int n = 1; n <= 3; ++n) doctest::fill(s.layer(n)->backup, 9);   // stale backups show any copy
    host.open(s.d);
    const std::vector<LayerState> before = state_of(s);
    host.recorder->setup_result = 0;
    host.recorder->paint = 9;
    RunFilterWith(host.filter, host.setup);
    EXPECT_EQ(host.recorder->setup_calls, 1);
    EXPECT_EQ(host.recorder->calls, 0);
    EXPECT_EQ(s.d->flags & DOC_MODIFIED, 0u);
    const std::vector<LayerState> after = state_of(s);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(after[n].image, before[n].image);
        EXPECT_EQ(after[n].backup, before[n].backup);
    }
    EXPECT_TRUE(filterrun::seen().empty());
}

// A filter without setup runs at once; without an active image nothing
// happens, not even the setup.
TEST(FilterRun, SetupAndActiveImage) {
    if (!app_ready()) GTEST_SKIP() << "no windowing backend";
    {
        Host host;
        ASSERT_TRUE(host.ready());
        Scene s;
        host.open(s.d);
        RunFilterWith(host.filter, nullptr);
        EXPECT_EQ(host.recorder->setup_calls, 0);
        EXPECT_EQ(host.recorder->calls, 1);
    }
    {
        Host host;
        ASSERT_TRUE(host.ready());
        RunFilterWith(host.filter, host.setup);
        EXPECT_EQ(host.recorder->setup_calls, 0);
        EXPECT_EQ(host.recorder->calls, 0);
        EXPECT_TRUE(filterrun::seen().empty());
    }
}

// The setup's dialog may let the user close the image or activate another:
// the run works on the image active when the setup returns.
TEST(FilterRun, TakesTheActiveImageAfterTheSetup) {
    if (!app_ready()) GTEST_SKIP() << "no windowing backend";
    struct Case {
        const char* name;
        bool switch_to_second;   // else the image is closed
    } cases[] = {{"another image activated", true}, {"the image closed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(host.ready());
        Scene first, second;
        HWND second_window = host.open(second.d);
        HWND first_window = host.open(first.d);
        struct Switch {
            HWND to;
        } sw{c.switch_to_second ? second_window : nullptr};
        host.recorder->context = &sw;
        host.recorder->during_setup = [](void* context) {
            filterrun::active_image() = static_cast<Switch*>(context)->to;
        };
        host.recorder->paint = 9;
        const auto first_before = rows_of(first.layer(2)->image);
        const auto second_before = rows_of(second.layer(2)->image);
        RunFilterWith(host.filter, host.setup);
        EXPECT_EQ(rows_of(first.layer(2)->image), first_before);
        EXPECT_EQ(first.d->flags & DOC_MODIFIED, 0u);
        if (c.switch_to_second) {
            ASSERT_EQ(host.recorder->calls, 1);
            EXPECT_EQ(host.recorder->call[0].request.target_bits, second.layer(2)->image->bits);
            EXPECT_EQ(host.recorder->call[0].request.view, Host::view_of(second_window));
            EXPECT_NE(rows_of(second.layer(2)->image), second_before);
        } else {
            EXPECT_EQ(host.recorder->calls, 0);
            EXPECT_TRUE(filterrun::seen().empty());
        }
        (void)first_window;
    }
}

// With a selection the floating selection is refreshed from the filtered
// pixels only when it was lifted from the layer and still lies where it was
// lifted; a pasted or moved one keeps its own pixels.
TEST(FilterRun, FloatingSelectionRefresh) {
    if (!app_ready()) GTEST_SKIP() << "no windowing backend";
    struct Case {
        const char* name;
        uint32_t doc_flags;
        bool floating;
        bool pasted;
        bool moved;
        bool refreshed;   // else it keeps its pixels
    } cases[] = {
        {"lifted", 0, true, false, false, true},
        {"lifted, mask view: from the mask", DOC_MASK_VIEW, true, false, false, true},
        {"pasted", 0, true, true, false, false},
        {"lifted then moved", 0, true, false, true, false},
        {"a selection without a floating one", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(host.ready());
        Scene s;
        ImageDocument* d = s.d;
        d->flags |= c.doc_flags;
        const SelectionRect selection{1, 1, 3, 2};
        DocumentSetSelection(d, &selection);
        d->anchor_x = c.moved ? 0 : 1;
        d->anchor_y = 1;
        if (c.floating) {
            DibSurface* floating = SurfaceNewSized(3, 2);
            ASSERT_NE(floating, nullptr);
            set_rows(floating, {"abc", "def"});
            DocumentSetFloating(d, floating);
        }
        if (c.pasted) d->flags |= DOC_FLOAT_PASTED;
        const std::vector<std::string> kept = c.floating ? rows_of(d->floating) : std::vector<std::string>{};
        host.open(d);
        host.recorder->paint = 9;
        RunFilterWith(host.filter, host.setup);
        EXPECT_EQ(host.recorder->calls, 1);
        if (c.floating) {
            const std::vector<std::string> filtered = {"999", "999"};
            ASSERT_NE(kept, filtered);
            EXPECT_EQ(rows_of(d->floating), c.refreshed ? filtered : kept);
        } else {
            EXPECT_EQ(d->floating, nullptr);
        }
    }
}

// Menu rows: RunFilter(i) runs row i of the filter table; rows that do not
// exist do nothing.
TEST(FilterRun, RowsOfTheFilterTable) {
    if (!app_ready()) GTEST_SKIP() << "no windowing backend";
    Host host;
    ASSERT_TRUE(host.ready());
    Scene s;
    host.open(s.d);
    const FilterTable saved = filter_table;
    char names[1][kFilterNameSize] = {"Recorder"};
    QLFilterProc filters[1] = {host.filter};
    QLFilterSetupProc setups[1] = {host.setup};
    filter_table = FilterTable{1, names, filters, setups};
    for (int index : {-1, 1, 1000}) RunFilter(index);
    EXPECT_EQ(host.recorder->setup_calls, 0);
    EXPECT_EQ(host.recorder->calls, 0);
    RunFilter(0);
    EXPECT_EQ(host.recorder->setup_calls, 1);
    EXPECT_EQ(host.recorder->calls, 1);
    filter_table = saved;
}

}  // namespace

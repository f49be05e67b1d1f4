// The pixel mixer, the soften, darken and lighten tools and BOKASI_DIALOG.
#include "canvas/mix_tools.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "canvas/tool_support.h"
#include "core/doc/document.h"
#include "core/render/compositor.h"
#include "quillet_plugin.h"
#include "state/globals.h"
#include "state/settings.h"
#include "qlrules/window_place.h"

// Softens, darkens or lightens the pixels a stroke covers, and runs the dialog that sets the
// amounts. The three Tool functions pass their mode to mix_tool, which opens and closes the dialog
// and sends drags and releases to apply. That gathers surfaces and settings and calls MixStroke or
// MixStrokeMasked, both of which end in mix_box, where each pixel is summed, shaded, divided and
// looked up as a palette index. Dialog and tools meet in the global intensity values: the dialog
// stores accepted edits there, and apply reads them afresh on each pass.
HWND blur_dialog = nullptr, darken_dialog = nullptr, lighten_dialog = nullptr;

namespace {

const RGBQUAD* colours_of(const BITMAPINFOHEADER* target)
{
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(target) + target->biSize);
}

// Widened before the sign change, so that even the smallest 32-bit height can be negated without
// overflow.
int64_t height_of(const BITMAPINFOHEADER* h) { return h->biHeight < 0 ? -int64_t(h->biHeight) : h->biHeight; }

// The sums of the pixel and its counted neighbours, weight 100 for the
// pixel itself; `total` is the sum of the weights. Neighbours outside the
// image or masked off do not count.
struct Sums {
    // Kept undivided until the end. Four neighbours at weight 100 give a total of 500 and at most
    // 127500 per channel; shade can then push a sum below 0 or above 255 times the total.
    int64_t r, g, b, total;
};

// `source` and `mask` must already point at pixel (x, y), and its own mask byte is not tested
// here. Example: red 200 with neighbours 100 and 40 at weight 50 gives 20000 + 5000 + 2000 = 27000
// over a total of 200, so 135.
inline Sums mix_sums(const RGBQUAD* table, int64_t width, int64_t height, int64_t stride, int64_t x, int64_t y,
                     const BYTE* source, const BYTE* mask, int weight)
{
    const RGBQUAD& p = table[*source];
    Sums s{100 * int64_t(p.rgbRed), 100 * int64_t(p.rgbGreen), 100 * int64_t(p.rgbBlue), 100};
    auto add = [&](int64_t offset) {
        if (mask && mask[offset] == 0) return;
        const RGBQUAD& c = table[source[offset]];
        s.r += weight * int64_t(c.rgbRed);
        s.g += weight * int64_t(c.rgbGreen);
        s.b += weight * int64_t(c.rgbBlue);
        s.total += weight;
    };
    // Left, right, above, below; rows are bottom-up, so the row above is one stride on.
    if (x > 0) add(-1);
    // The edge tests come before add, which reads at once; without them the last column would take
    // stride padding or the next row as a neighbour.
    if (x + 1 < width) add(1);
    if (y > 0) add(stride);
    if (y + 1 < height) add(-stride);
    return s;
}

inline void shade(Sums& s, int mode, int strength)
{
    if (mode == MIX_DARKEN) {
        // The same amount leaves all three channels, measured on the strongest. Sums 20000, 15000,
        // 5000 at strength 50 lose 10000 each and become 10000, 5000, -5000; the division step
        // turns the negative one into 0.
        const int64_t d = std::max({s.r, s.g, s.b}) * strength / 100;
        s.r -= d, s.g -= d, s.b -= d;
    } else if (mode == MIX_LIGHTEN) {
        // Measured on the weakest channel's distance from white. With total 100, sums 20000,
        // 10000, 5000 at strength 20 gain (25500 - 5000) * 20 / 100 = 4100 each, so 200, 100, 50
        // become 241, 141, 91.
        const int64_t d = (255 * s.total - std::min({s.r, s.g, s.b})) * strength / 100;
        s.r += d, s.g += d, s.b += d;
    }
}

inline int channel(int64_t sum, int64_t total) { return static_cast<int>(std::clamp<int64_t>(sum / total, 0, 255)); }

// Division by one of the few totals a stroke can have, as a multiply: exact
// for the sums that occur (below 2^20) since the error stays under 1/total.
struct Divider {
    // The quotient is rounded down and 1 added, so exact multiples do not fall one short: for
    // total 100 the factor is 10995116278, and a sum of 25500 gives 255, not 254.
    explicit Divider(int64_t total) : magic(((uint64_t(1) << 40) / uint64_t(total)) + 1) {}
    int operator()(int64_t sum) const
    {
        // Must be caught before the cast to unsigned, where a negative sum from darkening would
        // become huge and end up as 255.
        if (sum <= 0) return 0;
        const int64_t q = static_cast<int64_t>((uint64_t(sum) * magic) >> 40);
        return q > 255 ? 255 : static_cast<int>(q);
    }
    uint64_t magic;
};

// Holds the lookup table for a whole stroke: waits while a rebuild runs, as
// a single lookup would, then keeps the builder from publishing meanwhile.
class LookupHold {
public:
    explicit LookupHold(ColourTableTask* task) : task_(task)
    {
        WorkerThread* t = task_->thread;
        if (!t) return;
        for (;;) {
            t->Lock();
            // Tested under the lock, so no rebuild can slip in between the test and the hold.
            // While busy, the lock is given back before sleeping to let the worker go on.
            if (task_->busy.load() == 0) break;
            t->Unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held_ = t;
    }
    // Unlocks only what the constructor locked; without a worker thread nothing was held.
    ~LookupHold()
    {
        if (held_) held_->Unlock();
    }
    LookupHold(const LookupHold&) = delete;
    LookupHold& operator=(const LookupHold&) = delete;
    uint8_t operator()(int r, int g, int b, int x, int y) const { return task_->table.LookupDithered(r, g, b, x, y); }

private:
    ColourTableTask* task_;
    WorkerThread* held_ = nullptr;
};

// `bits`, `source`, `work` and `mask` share one layout and are indexed alike. Neighbours come from
// `source` and results go to `bits`, so with separate buffers the order of the pixels does not
// matter.
int mix_box(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height, const BYTE* source,
            const BYTE* work, const BYTE* mask, const MixParams& params)
{
    if (!target || !bits || !source || !work || !params.colours || width <= 0 || height <= 0) return 0;
    const int64_t w = target->biWidth, h = height_of(target);
    const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
    // Added in 64 bits, so a box reaching far past the image is clipped instead of wrapping.
    const int64_t x1 = std::min<int64_t>(int64_t(left) + width, w), y1 = std::min<int64_t>(int64_t(top) + height, h);
    if (x0 >= x1 || y0 >= y1) return 0;
    // DIB rows are padded to four bytes: a width of 5 gives a stride of 8.
    const int64_t stride = (w + 3) & ~int64_t(3);
    const RGBQUAD* table = colours_of(target);
    const int weight = std::clamp(params.weight, 0, 100);
    const int strength = std::clamp(params.strength, 0, 100);
    // Totals are 100 plus 0 to 4 neighbour weights.
    const Divider divide[5] = {Divider(100), Divider(100 + weight), Divider(100 + 2 * int64_t(weight)),
                               Divider(100 + 3 * int64_t(weight)), Divider(100 + 4 * int64_t(weight))};
    LookupHold lookup(params.colours);
    for (int64_t y = y0; y < y1; ++y) {
        // Counts y from the top while the rows are stored bottom-up: y = 0 is the last row in
        // memory.
        const int64_t row = (h - 1 - y) * stride;
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t at = row + x;
            if (work[at] != 0 || (mask && mask[at] == 0)) continue;
            Sums s = mix_sums(table, w, h, stride, x, y, source + at, mask ? mask + at : nullptr, weight);
            shade(s, params.mode, strength);
            // Recovers the number of counted neighbours: weight 30 and total 190 give (190 - 100)
            // / 30 = 3. Weight 0 would divide by zero, and its total is 100 whatever the
            // neighbours.
            const Divider& d = weight ? divide[(s.total - 100) / weight] : divide[0];
            bits[at] = lookup(d(s.r), d(s.g), d(s.b), static_cast<int>(x), static_cast<int>(y));
        }
    }
    return static_cast<int>(y1 - y0);
}

}  // namespace

// Does one pixel with its own table lookup. The caller must keep x and y inside the image, and the
// mask limits only the neighbours, not the pixel itself.
void MixPixel(const BITMAPINFOHEADER* target, BYTE* out, int64_t stride, int x, int y, const BYTE* source,
              const BYTE* mask, const MixParams& params)
{
    if (!target || !out || !source || !params.colours) return;
    const int weight = std::clamp(params.weight, 0, 100);
    Sums s = mix_sums(colours_of(target), target->biWidth, height_of(target), stride, x, y, source, mask, weight);
    shade(s, params.mode, std::clamp(params.strength, 0, 100));
    *out = params.colours->NearestIndexDithered(channel(s.r, s.total), channel(s.g, s.total), channel(s.b, s.total),
                                                x, y);
}

int MixStroke(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height, const BYTE* source,
              const BYTE* work, const MixParams& params)
{
    return mix_box(target, bits, left, top, width, height, source, work, nullptr, params);
}

int MixStrokeMasked(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                    const BYTE* source, const BYTE* work, const BYTE* mask, const MixParams& params)
{
    // A missing mask means nothing is done, rather than an unmasked stroke.
    if (!mask) return 0;
    return mix_box(target, bits, left, top, width, height, source, work, mask, params);
}

// ---- The tools ----

namespace {

// Returns a reference, so mix_tool can store and clear the window handle through it.
HWND& dialog_of(int mode) { return mode == MIX_SOFTEN ? blur_dialog : mode == MIX_DARKEN ? darken_dialog : lighten_dialog; }

// The value edit 101 shows: the tool's strength (the soften weight for soften).
int& strength_of(int mode)
{
    return mode == MIX_SOFTEN ? soften_intensity : mode == MIX_DARKEN ? darken_intensity : lighten_intensity;
}

// Runs one pass over the selection box. It needs a current layer, which mix_tool gets by calling
// ready_document first.
void apply(ImageDocument* d, HWND view, UINT message, int mode)
{
    LayerRecord* layer = d->current->layer;
    const DibSurface* source = (d->flags & DOC_ALL_LAYERS) ? d->composite : layer->backup;
    // mix_box uses one offset for all surfaces, so differing sizes would read outside a buffer.
    // Leaving here also comes before the wait cursor and status text are set.
    if (!SurfaceReady(d->work) || !SurfaceSameSize(source, layer->image) || !SurfaceSameSize(d->work, layer->image))
        return;
    const SelectionRect& s = d->selection;
    const BoxRect box{s.left, s.top, s.right, s.bottom};
    // The neighbour weight is soften_intensity for soften and env_intensity for the other two.
    // Soften also receives a strength, but shade ignores it in that mode.
    const MixParams params{std::clamp(mode == MIX_SOFTEN ? soften_intensity : env_intensity, 0, 100), mode,
                           std::clamp(mode == MIX_LIGHTEN ? lighten_intensity : darken_intensity, 0, 100),
                           &d->colour_task};
    const bool release = message == WM_LBUTTONUP;
    HCURSOR old_cursor = nullptr;
    if (release) {
        tools::status(view, 2, "Traitement...");
        old_cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    }
    DibSurface* image = layer->image;
    if (tools::mask_active(d) && SurfaceReady(layer->mask))
        MixStrokeMasked(image->header, image->bits, box.x, box.y, box.width, box.height, source->bits, d->work->bits,
                        layer->mask->bits, params);
    else
        MixStroke(image->header, image->bits, box.x, box.y, box.width, box.height, source->bits, d->work->bits,
                  params);
    // Must be set before ComposeDirtyRect. The whole box counts as changed, even where work or
    // mask bytes kept pixels out.
    d->dirty = {box.x, box.y, static_cast<int32_t>(int64_t(box.x) + box.width),
                static_cast<int32_t>(int64_t(box.y) + box.height)};
    ComposeDirtyRect(d);
    d->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
    if (release) {
        SetCursor(old_cursor);
        tools::status(view, 2, " ");
    }
}

int mix_tool(int mode, HWND view, UINT message, WPARAM wparam, void* context)
{
    HWND& dialog = dialog_of(mode);
    switch (message) {
    case UM_TOOL_ENTER:
        // Entering again while the window exists keeps it. This needs no document, so the dialog
        // opens without an image too.
        if (!dialog || !IsWindow(dialog))
            dialog = CreateDialogParamA(program_instance, "BOKASI_DIALOG", frame_window, BokasiDlgProc, mode);
        return 0;
    case UM_TOOL_LEAVE:
        // Comes before the document check, so the dialog closes even without an image. The case
        // then breaks to reach the second switch, which removes the pen preview.
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        dialog = nullptr;
        break;
    default:
        break;
    }
    ImageDocument* d = tools::ready_document(context);
    if (!d) return 0;
    switch (message) {
    case UM_TOOL_LEAVE:
    case WM_KILLFOCUS:
        tools::remove_pen_preview(d);
        return 0;
    case WM_KEYDOWN: {
        int step = 0;
        if (wparam == 0x2B || wparam == 0x3D || wparam == VK_ADD) step = 1;
        if (wparam == VK_INSERT || wparam == VK_SUBTRACT) step = -1;
        // Moves only the up-down control: it writes edit 101, whose EN_CHANGE makes store_field
        // update the strength. Without the dialog the keys change nothing.
        if (step && dialog && IsWindow(dialog))
            SendDlgItemMessageA(dialog, 1101, UDM_SETPOS, 0, std::clamp(strength_of(mode) + step, 0, 100));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!(wparam & MK_LBUTTON)) return 0;
        // A move that went nowhere adds nothing; a release always applies,
        // so single clicks of the drawing modes take effect.
        if (d->point_x == d->prev_x && d->point_y == d->prev_y) return 0;
        [[fallthrough]];
    case WM_LBUTTONUP:
        // apply writes to the layer's image, so nothing is mixed while the mask is being shown.
        if (!(d->flags & DOC_MASK_VIEW)) apply(d, view, message, mode);
        return 0;
    default:
        return 0;
    }
}

}  // namespace

int ToolBlur(HWND view, UINT message, WPARAM wparam, LPARAM, void* context)
{
    return mix_tool(MIX_SOFTEN, view, message, wparam, context);
}

int ToolDarken(HWND view, UINT message, WPARAM wparam, LPARAM, void* context)
{
    return mix_tool(MIX_DARKEN, view, message, wparam, context);
}

int ToolLighten(HWND view, UINT message, WPARAM wparam, LPARAM, void* context)
{
    return mix_tool(MIX_LIGHTEN, view, message, wparam, context);
}

// ---- BOKASI_DIALOG ----

namespace {

// UDS_SETBUDDYINT makes the control write its position into the edit, on which the key steps in
// mix_tool depend.
constexpr DWORD kUpDownStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS;

// Falls back to soften while the stored value is still 0, before WM_INITDIALOG has set it.
int mode_of(HWND dialog)
{
    const int mode = static_cast<int>(GetWindowLongPtrA(dialog, DWLP_USER));
    return mode >= MIX_SOFTEN && mode <= MIX_LIGHTEN ? mode : MIX_SOFTEN;
}

void store_field(HWND dialog, int id)
{
    char text[65] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Empty, non-numeric or out-of-range text leaves the old value in force, so half-typed input
    // does no harm: clearing the edit keeps 40 at 40.
    if (end == text || v < 0 || v > 100) return;
    (id == 101 ? strength_of(mode_of(dialog)) : env_intensity) = static_cast<int>(v);
}

}  // namespace

INT_PTR CALLBACK BokasiDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const int mode = lparam >= MIX_SOFTEN && lparam <= MIX_LIGHTEN ? static_cast<int>(lparam) : MIX_SOFTEN;
        // Must precede the up-down controls: filling their edits can raise EN_CHANGE, and
        // store_field needs the mode to pick the right variable.
        SetWindowLongPtrA(dialog, DWLP_USER, mode);
        qlrules::MoveToOpeningPlace(dialog, intensity_left, intensity_top, qlrules::PlaceBeside::ToolWindow);
        CreateUpDownControl(kUpDownStyle, 0, 0, 0, 0, dialog, 1101, program_instance, GetDlgItem(dialog, 101), 100, 0,
                            std::clamp(strength_of(mode), 0, 100));
        // Soften has no second value. For darken and lighten edit 102 holds env_intensity, which
        // both tools share.
        if (mode == MIX_SOFTEN)
            EnableWindow(GetDlgItem(dialog, 102), FALSE);
        else
            CreateUpDownControl(kUpDownStyle, 0, 0, 0, 0, dialog, 1102, program_instance, GetDlgItem(dialog, 102), 100,
                                0, std::clamp(env_intensity, 0, 100));
        return TRUE;
    }
    case WM_COMMAND:
        if (HIWORD(wparam) == EN_CHANGE && (LOWORD(wparam) == 101 || LOWORD(wparam) == 102))
            store_field(dialog, LOWORD(wparam));
        return TRUE;
    case WM_DESTROY: {
        // The window still exists during WM_DESTROY, so its place can be read. The three dialogs
        // share one remembered position.
        RECT r{};
        GetWindowRect(dialog, &r);
        intensity_left = r.left;
        intensity_top = r.top;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The gradient tool's exports, fill and settings.
#include "rampfill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lumo32.h"
#include "pen_values.h"
#include "qlrules/dib_rows.h"
#include "ramp_rows.h"

// Paints a linear or round gradient into an 8-bit bitmap when the mouse button is released, and
// keeps its settings in the registry. Entering the tool loads the settings into the shared state
// and opens the dialog; the release then runs Fill, which turns the settings and the drag into a
// Geometry, builds a Ramp from its length and lets RowColours produce one row at a time. Only
// pixels that the work bitmap marks with 0 are written. Leaving the tool closes the dialog.
extern const unsigned char kRampfillButton[];
extern const unsigned kRampfillButtonSize;
extern const QlDialogTemplate kRampDialog;

namespace ramp {

State state;

namespace {

constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Rampfill";
constexpr uint32_t kMaskOn = 0x10;
constexpr uint32_t kMaskView = 0x20;
constexpr uint32_t kTransparency = 0x1000;

// A 1/256 share of a length, truncated toward zero.
int64_t share(int64_t length, int32_t setting)
{
    // A length of 200 at setting 64 gives 12800 / 256 = 50. A negative length works too: -3 at 128
    // gives -1, not -2.
    return length * setting / 256;
}

// Creates the key when it does not exist yet, so a first read finds it empty rather than failing.
// The caller closes the handle; null means it could not be opened.
HKEY open_key()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    char key_class[] = "Software";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, key_class, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

}  // namespace

Geometry MakeGeometry(const Settings& s, int64_t left, int64_t top, int64_t right, int64_t bottom, bool whole_box)
{
    Geometry g;
    const int64_t w = right - left, h = bottom - top;
    if (s.is_line) {
        g.x0 = double(left + share(w, s.l_left));
        g.y0 = double(top + share(h, s.l_top));
        g.x1 = double(left + share(w, s.l_right));
        g.y1 = double(top + share(h, s.l_bottom));
        g.length = std::sqrt((g.x1 - g.x0) * (g.x1 - g.x0) + (g.y1 - g.y0) * (g.y1 - g.y0));
        // A line whose ends coincide gets 0 here instead of a division by zero, and Fill then
        // skips it by its length.
        g.per_length = g.length > 0 ? 1 / g.length : 0;
        return g;
    }
    // The round form leaves per_length alone: RowColours uses the geometry's value for lines only
    // and takes distances from the centre otherwise.
    g.linear = false;
    const int64_t cx = left + share(w, s.c_left), cy = top + share(h, s.c_top);
    g.x0 = double(cx);
    g.y0 = double(cy);
    int64_t box_w = w, box_h = h;
    if (!whole_box) {
        // The box made symmetric about the centre, reaching to the farther side.
        box_w = cx - left > right - cx ? 2 * cx - 2 * left : 2 * right - 2 * cx;
        box_h = cy - top > bottom - cy ? 2 * cy - 2 * top : 2 * bottom - 2 * cy;
    }
    const double rx = double(share(box_w, s.c_right)), ry = double(share(box_h, s.c_bottom));
    // The two shares combine as a diagonal into one radius: 30 and 40 give 50. The gradient is
    // therefore a circle even in an oblong box.
    g.length = std::sqrt(rx * rx + ry * ry);
    return g;
}

void Fill(PenBlock* b)
{
    const BITMAPINFO* info = b->target_info;
    if ((b->flags & kMaskView) || !info || !b->target_bits || !b->work_bits) return;
    const Settings& s = state.settings;
    const int64_t width = info->bmiHeader.biWidth, height = info->bmiHeader.biHeight;
    if (info->bmiHeader.biBitCount != 8 || width <= 0 || height <= 0) return;
    // -1 equals no byte value, so without the transparency flag no ramp colour is held back.
    const int key = (b->flags & kTransparency) ? b->transparent_index : -1;
    // The box of the shape the view drew, as left, top, width, height.
    const int64_t box_left = b->sel_left, box_top = b->sel_top;
    const int64_t box_right = box_left + int64_t(b->sel_right), box_bottom = box_top + int64_t(b->sel_bottom);
    // Clipping keeps the reads of the work bitmap and the writes to the target inside both
    // buffers; the unclipped box is still needed for the dirty rectangle.
    const int64_t left = std::max<int64_t>(box_left, 0), top = std::max<int64_t>(box_top, 0);
    const int64_t right = std::min(box_right, width), bottom = std::min(box_bottom, height);
    if (left >= right || top >= bottom) return;
    auto* header = const_cast<BITMAPINFOHEADER*>(&info->bmiHeader);
    const bool m_held = (GetKeyState('M') & 0x8000) != 0;
    // Holding M applies the mask just as the flag does. This alters work_bits in place and must
    // come before the row loop, which reads them to find the shape.
    if (((b->flags & kMaskOn) || m_held) && b->mask_bits) {
        // Protected pixels fall outside the shape.
        _LumoTransparentDIBBitsExColor(header, b->work_bits, int32_t(left), int32_t(top), int32_t(right - left),
                                       int32_t(bottom - top), header, b->mask_bits, int32_t(left), int32_t(top), 255,
                                       255, 16);
    }
    // Built from the drag and not from the clipped box, so a shape hanging over the bitmap's edge
    // keeps its colours in place.
    const Geometry g = MakeGeometry(s, b->drag_left, b->drag_top, b->drag_right, b->drag_bottom, false);
    // A zero length or an empty ramp paints nothing, yet the dirty box and the request flags below
    // are still set.
    if (g.length > 0 && s.colours > 0) {
        const int64_t stride = qlrules::RowStride8(width);
        const Ramp ramp(s, g.length);
        // Holds references to g and ramp, so both must outlive it. It covers the clipped columns
        // only, which is why line[0] belongs to column left.
        RowColours colours(g, ramp, left, right);
        std::vector<uint8_t> line(static_cast<size_t>(right - left));
        for (int64_t y = top; y < bottom; ++y) {
            const int64_t row = qlrules::BottomUpRowOffset(height, y, stride);
            const BYTE* work = b->work_bits + row + left;
            BYTE* target = b->target_bits + row + left;
            colours.Row(y, line.data());
            for (int64_t k = 0; k < right - left; ++k)
                if (work[k] == 0 && line[k] != key) target[k] = line[k];
        }
    }
    // The far edges are 64-bit sums and may not fit the block's 32-bit fields; they are clamped
    // rather than wrapped.
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    b->dirty_left = fit(box_left);
    b->dirty_top = fit(box_top);
    b->dirty_right = fit(box_right);
    b->dirty_bottom = fit(box_bottom);
    b->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
}

// If the key cannot be opened, the settings stay as they were.
void ReadSettings(Settings* s)
{
    HKEY key = open_key();
    if (!key) return;
    const struct {
        const char* name;
        int32_t* value;
        int32_t high;
    } values[] = {{"wnd_left", &s->wnd_left, INT32_MAX}, {"wnd_top", &s->wnd_top, INT32_MAX},
                  {"L_left", &s->l_left, 256},           {"L_top", &s->l_top, 256},
                  {"L_right", &s->l_right, 256},         {"L_bottom", &s->l_bottom, 256},
                  {"C_left", &s->c_left, 256},           {"C_top", &s->c_top, 256},
                  {"C_right", &s->c_right, 256},         {"C_bottom", &s->c_bottom, 256},
                  {"IsLine", &s->is_line, 1}};
    for (const auto& v : values) {
        nib::ReadDword(key, v.name, v.value);
        // INT32_MAX marks the window positions, which pass through unchecked and may be negative.
        // The others are forced into range: a stored 300 becomes 256, and -5 becomes 0.
        if (v.high != INT32_MAX) *v.value = std::clamp(*v.value, 0, v.high);
    }
    // The ramp holds what both the count and the stored bytes vouch for.
    int32_t count = s->colours;
    const bool counted = nib::ReadDword(key, "Colors", &count) == ERROR_SUCCESS;
    DWORD type = 0, size = 0;
    // The first query asks for the size alone, so the 1 MiB limit is applied before anything is
    // allocated.
    if (RegQueryValueExA(key, "Data", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size <= (1u << 20)) {
        std::vector<uint8_t> data(size);
        if (RegQueryValueExA(key, "Data", nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            // The smallest of the count, the bytes read and kMaxColours wins: a count of 200 with
            // 64 stored bytes gives 64, a negative count gives 0.
            const int64_t n = std::clamp<int64_t>(std::min<int64_t>(count, std::min<DWORD>(size, data.size())), 0,
                                                  kMaxColours);
            std::copy(data.begin(), data.begin() + n, s->data);
            s->colours = static_cast<int32_t>(n);
        }
    } else if (counted) {
        // A count without usable data empties the ramp, so Fill paints nothing; with neither value
        // present the current ramp stays.
        s->colours = 0;
    }
    RegCloseKey(key);
}

void WriteSettings(const Settings& s)
{
    HKEY key = open_key();
    if (!key) return;
    const struct {
        const char* name;
        int32_t value;
    } values[] = {{"wnd_left", s.wnd_left}, {"wnd_top", s.wnd_top},   {"L_left", s.l_left},
                  {"L_top", s.l_top},       {"L_right", s.l_right},   {"L_bottom", s.l_bottom},
                  {"C_left", s.c_left},     {"C_top", s.c_top},       {"C_right", s.c_right},
                  {"C_bottom", s.c_bottom}, {"IsLine", s.is_line},    {"Colors", s.colours}};
    for (const auto& v : values) {
        const DWORD data = static_cast<DWORD>(v.value);
        RegSetValueExA(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    }
    // The clamp matters because a negative count would turn into a huge byte length once cast to
    // DWORD.
    RegSetValueExA(key, "Data", 0, REG_BINARY, s.data, static_cast<DWORD>(std::clamp(s.colours, 0, kMaxColours)));
    RegCloseKey(key);
}

}  // namespace ramp

QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kRampfillButton, kRampfillButtonSize},
    {RT_DIALOG, "RAMPFILL_DIALOG", &kRampDialog, sizeof(QlDialogTemplate)},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    info->flags = 0x32008;
    info->name = "グラデーション";
    info->file_type = "領域をグラデーション";
    info->description = "グラデーションツール";
    info->version = "1.01";
    info->credit_line = "Quillet";
    return 1;
}

LRESULT _QLPen(HWND view, UINT message, WPARAM, LPARAM lparam, PenBlock* block)
{
    using ramp::state;
    switch (message) {
    case WM_LBUTTONUP:
        state.view = view;
        if (block) ramp::Fill(block);
        break;
    case UM_TOOL_ENTER:
        // Read before OpenDialog, so the stored values are already in the state when the dialog is
        // created.
        ramp::ReadSettings(&state.settings);
        state.view = view;
        ramp::OpenDialog(view);
        break;
    case UM_TOOL_LEAVE: ramp::CloseDialog(); break;
    case UM_DOCUMENT_CHANGED:
        // Acts only when the message names this view's parent window and the view differs from the
        // recorded one, so a repeat for the same view sends nothing to the dialog.
        if (reinterpret_cast<HWND>(lparam) == GetParent(view) && view != state.view) {
            state.view = view;
            // The handle may outlast its window, hence IsWindow. SendMessageA returns after the
            // dialog has handled the message, so block is passed during this call only.
            if (state.dialog && IsWindow(state.dialog))
                SendMessageA(state.dialog, UM_DOCUMENT_CHANGED, 0, reinterpret_cast<LPARAM>(block));
        }
        break;
    default: break;
    }
    return 0;
}

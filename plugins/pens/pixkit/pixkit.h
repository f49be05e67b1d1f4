// What the pixel pens (tile, mixing, anti-jaggy, edge, average-colour, smudge
// and index-shift pens) share: the target image and pen shape read from the
// pen record at every call, top-down pixel addressing, the request bits, the
// option dialog and its place, and the small pictures of their tool buttons
// and cursors. Header only: each pen library compiles its own
// copy, so no library depends on another.
//
// Rule for callers: read the geometry from the record at every call (a pen
// may be called for a document of another size at any time), and never keep
// a pointer into the record past the call.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "plugin_kit.h"
#include "qlrules/bresenham.h"
#include "qlrules/image_limits.h"
#include "qlwin.h"
#include "quillet_plugin.h"

namespace pixkit {

// ---- Images of the record ----

// An 8-bit image as the record hands it over: bottom-up rows of `stride`
// bytes. Pixel (x, y) counts y from the top.
struct Image {
    int width = 0, height = 0, stride = 0;
    BYTE* bits = nullptr;

    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    BYTE* row(int y) const { return bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride); }
    BYTE& at(int x, int y) const { return row(y)[x]; }
    size_t bytes() const { return static_cast<size_t>(height) * static_cast<size_t>(stride); }
};

// The image a header describes over `bits`; false (and an empty image) for
// anything but an 8-bit image of sides 1 to the largest side with pixels.
inline bool ImageOf(const BITMAPINFO* info, BYTE* bits, Image* out)
{
    *out = Image{};
    if (!info || !bits) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (h.biBitCount != 8 || !qlrules::ImageSideOk(h.biWidth) || !qlrules::ImageSideOk(height)) return false;
    out->width = h.biWidth;
    out->height = static_cast<int>(height);
    out->stride = (h.biWidth + 3) & ~3;
    out->bits = bits;
    return true;
}

// The target (the layer image, or its mask in mask view).
inline bool TargetOf(const PenBlock* b, Image* out)
{
    return b && ImageOf(b->target_info, b->target_bits, out);
}

// Another surface of the document, laid out as the target.
inline Image SameAs(const Image& target, BYTE* bits)
{
    Image i = target;
    i.bits = bits;
    if (!bits) i = Image{};
    return i;
}

// The pen shape: 0 inside, 255 outside. Row r counts from the top.
inline bool PenShapeOf(const PenBlock* b, Image* out)
{
    return b && ImageOf(b->pen_info, b->pen_bits, out);
}

inline RGBQUAD* ColoursOf(const PenBlock* b)
{
    return b && b->target_info ? b->target_info->bmiColors : nullptr;
}

// ---- Flags and results ----

constexpr uint32_t kMaskOn = 0x10;        // DOC_MASK_ON: protect pixels whose mask is 0
constexpr uint32_t kMaskView = 0x20;      // DOC_MASK_VIEW: the target is the layer mask
constexpr uint32_t kTransparency = 0x1000; // DOC_TRANSPARENCY: the layer's transparent index is see-through
constexpr uint32_t kSelection = 0x10000;   // DOC_SELECTION: sel_* hold the inclusive selection

inline bool KeyDown(int virtual_key)
{
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

inline void SetDirty(PenBlock* b, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    auto cut = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    b->dirty_left = cut(left);
    b->dirty_top = cut(top);
    b->dirty_right = cut(right);
    b->dirty_bottom = cut(bottom);
}

inline void RaisePixels(PenBlock* b)
{
    b->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
}

// Sends a view service with a rectangle (right and bottom excluded).
inline void SendRect(HWND view, UINT message, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    auto cut = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    RECT r{cut(left), cut(top), cut(right), cut(bottom)};
    SendMessageA(view, message, 0, reinterpret_cast<LPARAM>(&r));
}

// A straight walk from one point to the other, both ends included.
template <typename Plot>
void Walk(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Plot plot)
{
    qlrules::WalkBresenham(x1, y1, x2, y2, [&](int64_t x, int64_t y) { plot(x, y); });
}

// ---- The pen-shape box of the brush-like pens ----

// The pen shape placed on a point: top-left (x - w / 2, y - h / 2), the
// shape's size (halves truncated toward zero).
struct Box {
    int64_t left = 0, top = 0;
    int width = 0, height = 0;
    int64_t right() const { return left + width; }
    int64_t bottom() const { return top + height; }
};

inline Box BoxAt(const Image& shape, int64_t x, int64_t y)
{
    return {x - shape.width / 2, y - shape.height / 2, shape.width, shape.height};
}

// Grows `into` to take in `box` (an empty `into` becomes `box`).
inline void Widen(Box* into, const Box& box)
{
    if (into->width <= 0 || into->height <= 0) {
        *into = box;
        return;
    }
    const int64_t l = std::min(into->left, box.left), t = std::min(into->top, box.top);
    const int64_t r = std::max(into->right(), box.right()), bm = std::max(into->bottom(), box.bottom());
    *into = {l, t, static_cast<int>(std::min<int64_t>(r - l, INT32_MAX)),
             static_cast<int>(std::min<int64_t>(bm - t, INT32_MAX))};
}

inline void SetDirty(PenBlock* b, const Box& box)
{
    SetDirty(b, box.left, box.top, box.right(), box.bottom());
}

// Calls f(x, y, column, row) for every pixel of the box that lies inside
// `image` and inside the pen shape.
template <typename F>
void ForShapePixels(const Image& image, const Image& shape, const Box& box, F f)
{
    const int64_t x0 = std::max<int64_t>(box.left, 0), y0 = std::max<int64_t>(box.top, 0);
    const int64_t x1 = std::min<int64_t>(box.right(), image.width), y1 = std::min<int64_t>(box.bottom(), image.height);
    for (int64_t y = y0; y < y1; ++y) {
        const int r = static_cast<int>(y - box.top);
        const BYTE* pen = shape.row(r);
        for (int64_t x = x0; x < x1; ++x) {
            const int c = static_cast<int>(x - box.left);
            if (pen[c] == 0) f(static_cast<int>(x), static_cast<int>(y), c, r);
        }
    }
}

// The preview of the brush-like pens: the pen shape in the primary colour
// drawn into the composite at the point's box and repainted; no request bit.
inline void DrawShapePreview(HWND view, PenBlock* b, int64_t x, int64_t y)
{
    Image target, shape;
    if (!TargetOf(b, &target) || !PenShapeOf(b, &shape) || !b->composite_bits) return;
    const Image composite = SameAs(target, b->composite_bits);
    const Box box = BoxAt(shape, x, y);
    const BYTE colour = static_cast<BYTE>(b->primary_colour);
    ForShapePixels(composite, shape, box, [&](int px, int py, int, int) { composite.at(px, py) = colour; });
    SetDirty(b, box);
    SendRect(view, UM_REPAINT_RECT, box.left, box.top, box.right(), box.bottom());
}

// Takes the preview away: the point's box composed and repainted again.
inline void RemoveShapePreview(HWND view, const PenBlock* b, int64_t x, int64_t y)
{
    Image shape;
    if (!PenShapeOf(b, &shape)) shape.width = shape.height = 32;
    const Box box = BoxAt(shape, x, y);
    SendRect(view, UM_COMPOSE_RECT, box.left, box.top, box.right(), box.bottom());
    SendRect(view, UM_REPAINT_RECT, box.left, box.top, box.right(), box.bottom());
}

// Where the last press or move left the pointer.
struct Pointer {
    int32_t x = 0, y = 0;
};

// The pointer messages of a brush-like pen with the shape preview: a press
// calls paint(block, true), a drag takes the preview away and calls
// paint(block, false) (`last` still holds the drag's start), a hover moves
// the preview, and losing the focus takes it away. False for any other
// message.
template <typename Paint>
bool BrushMessage(HWND view, UINT message, WPARAM wparam, PenBlock* block, Pointer& last, Paint paint) {
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!block) return true;
        paint(block, true);
        break;
    case WM_MOUSEMOVE:
        if (!block) return true;
        RemoveShapePreview(view, block, last.x, last.y);
        if (wparam & MK_LBUTTON)
            paint(block, false);
        else
            DrawShapePreview(view, block, block->x, block->y);
        break;
    case WM_KILLFOCUS:
        if (block) RemoveShapePreview(view, block, last.x, last.y);
        return true;
    default: return false;
    }
    last = {block->x, block->y};
    return true;
}

// ---- The option dialog ----

// A pen's modeless option dialog and where it stands: made from the
// library's own template on "enter" (once), destroyed on "leave" (any number
// of times), shown at its stored place and the place taken when it goes,
// then the pen's settings stored (store()). The place is stored as
// "wnd_left" and a top value whose name the pen gives ("wnd_top" or
// "wnd_Top").
class OptionDialog {
public:
    OptionDialog(const char* module, const char* dialog_template, DLGPROC proc, const char* top_name, void (*store)())
        : module_(module), template_(dialog_template), proc_(proc), top_name_(top_name), store_(store) {}

    void open(HWND view)
    {
        if (!window_ || !IsWindow(window_))
            window_ = CreateDialogParamA(GetModuleHandleA(module_), template_, plugkit::FrameOf(view), proc_, 0);
    }
    void close()
    {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        window_ = nullptr;
    }

    // The place, from the pen's key or to it.
    void read_place(const plugkit::SettingsKey& key) {
        left = key.read("wnd_left", 0);
        top = key.read(top_name_, 0);
    }
    void write_place(const plugkit::SettingsKey& key) const {
        key.write("wnd_left", left);
        key.write(top_name_, top);
    }

    // WM_INITDIALOG: the dialog at its place (on the screen), shown without activation.
    void show(HWND window) const
    {
        plugkit::PlaceOptionWindow(window, true, left, top);
        ShowWindow(window, SW_SHOWNA);
    }
    // WM_DESTROY: the place taken from the window, which is no longer the
    // pen's, and the settings stored.
    void destroyed(HWND window)
    {
        const POINT place = plugkit::PlaceOf(window);
        left = place.x;
        top = place.y;
        if (window_ == window) window_ = nullptr;
        store_();
    }

    int32_t left = 0, top = 0;

private:
    const char* module_;
    const char* template_;
    DLGPROC proc_;
    const char* top_name_;
    void (*store_)();
    HWND window_ = nullptr;
};

// ---- Pictures of buttons and cursors ----

// The rows of a pen's button and cursor (a Button and a Cursor below) in its
// resource table.
#define PIXKIT_ROW(type, name, picture) PLUGKIT_ROW(type, name, (picture).bytes.data(), (picture).bytes.size())
#define PIXKIT_PEN_PICTURES(button, cursor) \
    PIXKIT_ROW(RT_BITMAP, PEN_BUTTON, button) PIXKIT_ROW(RT_CURSOR, PEN_CURSOR, cursor)

// The 16 colours of the tool buttons. Letters of the drawings: '.' the
// button face, k black, w white, l light grey, d dark grey, r red, o orange,
// y yellow, g green, c cyan, b blue, p purple, n brown, s skin, m pink, v olive.
inline constexpr std::array<RGBQUAD, 16> kButtonColours = {{
    {192, 192, 192, 0}, {0, 0, 0, 0},     {255, 255, 255, 0}, {224, 224, 224, 0},
    {96, 96, 96, 0},    {40, 40, 220, 0}, {30, 140, 250, 0},  {40, 220, 240, 0},
    {50, 170, 40, 0},   {220, 200, 40, 0}, {210, 80, 30, 0},  {170, 50, 150, 0},
    {40, 80, 130, 0},   {150, 190, 240, 0}, {190, 140, 250, 0}, {40, 130, 130, 0},
}};
inline constexpr char kButtonLetters[] = ".kwldroygcbpnsmv";

inline int ButtonColourOf(char letter)
{
    for (int i = 0; i < 16; ++i)
        if (kButtonLetters[i] == letter) return i;
    return 0;
}

constexpr uint32_t Bmp4Size(int width, int height)
{
    return 14 + 40 + 64 + static_cast<uint32_t>(((width * 4 + 31) / 32) * 4 * height);
}

// Writes a 16-colour BMP file of width x height into `out` (Bmp4Size bytes);
// colour(x, y) gives the palette index of each pixel, y from the top.
template <typename Colour>
void MakeBmp4(BYTE* out, int width, int height, Colour colour)
{
    const uint32_t stride = static_cast<uint32_t>(((width * 4 + 31) / 32) * 4);
    const uint32_t size = Bmp4Size(width, height);
    std::memset(out, 0, size);
    auto put16 = [&](size_t at, uint16_t v) { out[at] = BYTE(v); out[at + 1] = BYTE(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = BYTE(v >> (8 * i)); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 14 + 40 + 64);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 4);
    put32(34, stride * static_cast<uint32_t>(height));
    put32(46, 16);
    for (int i = 0; i < 16; ++i) std::memcpy(out + 54 + 4 * i, &kButtonColours[i], 4);
    BYTE* pixels = out + 118;
    for (int y = 0; y < height; ++y) {
        BYTE* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int c = colour(x, y) & 15;
            row[x / 2] |= static_cast<BYTE>((x & 1) ? c : c << 4);
        }
    }
}

// A 20 x 20 button drawn as 20 rows of 20 letters (kButtonLetters).
struct Button {
    std::array<BYTE, Bmp4Size(20, 20)> bytes{};
    explicit Button(const char* const (&art)[20])
    {
        MakeBmp4(bytes.data(), 20, 20, [&](int x, int y) { return ButtonColourOf(art[y][x]); });
    }
};

constexpr uint32_t kCursorBytes = 6 + 16 + 40 + 32 * 32 * 4 + 32 * 4;

// A 32 x 32 cursor file; pixel(x, y) gives ' ' clear, 'k' black or 'w'
// white (y from the top); the hot spot as given.
struct Cursor {
    std::array<BYTE, kCursorBytes> bytes{};
    template <typename Pixel>
    Cursor(Pixel pixel, int hot_x, int hot_y)
    {
        BYTE* o = bytes.data();
        auto put16 = [&](size_t at, uint16_t v) { o[at] = BYTE(v); o[at + 1] = BYTE(v >> 8); };
        auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) o[at + i] = BYTE(v >> (8 * i)); };
        put16(2, 2);   // a cursor file
        put16(4, 1);   // one image
        o[6] = 32;
        o[7] = 32;
        put16(10, static_cast<uint16_t>(hot_x));
        put16(12, static_cast<uint16_t>(hot_y));
        put32(14, 40 + 32 * 32 * 4 + 32 * 4);
        put32(18, 22);
        put32(22, 40);
        put32(26, 32);
        put32(30, 64);   // the colour and the AND mask
        put16(34, 1);
        put16(36, 32);
        put32(42, 32 * 32 * 4 + 32 * 4);
        BYTE* pixels = o + 62;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                BYTE* p = pixels + (static_cast<size_t>(31 - y) * 32 + x) * 4;
                const char c = pixel(x, y);
                if (c == 'k' || c == 'w') {
                    const BYTE v = c == 'w' ? 255 : 0;
                    p[0] = p[1] = p[2] = v;
                    p[3] = 255;
                }
            }
    }
};

// The cursor of the brush-like pens: a cross at (15, 15) with a mark of the
// pen's own (mark(x, y) true) in the lower right quarter.
template <typename Mark>
Cursor CrossCursor(Mark mark)
{
    return Cursor(
        [&](int x, int y) {
            const bool cross = (x == 15 && y >= 9 && y <= 21 && y != 15) || (y == 15 && x >= 9 && x <= 21 && x != 15);
            if (cross) return 'k';
            if (x >= 20 && y >= 20 && x < 31 && y < 31) return mark(x - 20, y - 20) ? 'k' : ' ';
            return ' ';
        },
        15, 15);
}

}  // namespace pixkit

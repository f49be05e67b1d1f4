// Mosaicnib, the tile pen: paints with a tile captured from the layer by a
// right-button drag, repeated over the image in a fixed phase, so strokes
// painted apart join seamlessly. Three modes cycled with A, P, Q or Z: free
// hand (with line, rectangle and ellipse rubber bands), paint (flood fill)
// and polygon fill; a polygon in the transparent colour goes to the
// clipboard instead.
//
// The image's size is read from the record at every call: a later image may
// be smaller than the one the tool was chosen on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../pixkit/pixkit.h"
#include "mosaic_tile.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {PLUGIN_KIND_PEN, "Tile pen  ", "右ドラッグで取得したタイルで描画", "タイルで描画",
                                    "0.091"};

namespace {

using mosaic::Image;

// Indexed by state.snap in step with kSnapSizes, so an entry added to one table needs its partner
// in the other and a new modulus in _QLPen.
constexpr const char* kSnapNames[4] = {"free", "2x2", "4x4", "8x8"};
constexpr int kSnapSizes[4] = {1, 2, 4, 8};
constexpr const char* kModeNames[3] = {"(free hand)", "(paint)", "(PolygonFill)"};
// These values index kModeNames, and cycle_mode steps through them modulo 3, so they must stay
// consecutive from 0.
constexpr int kFreeHand = 0, kPaint = 1, kPolygon = 2;

// capture belongs to the right button; line, rect and ellipse belong to the left button in free
// hand mode. Only one band can exist at a time, because they share the start and end points in
// State.
enum class Band { none, capture, line, rect, ellipse };

// One set of values serves every call of _QLPen, whatever view or block it comes with. All points
// are kept in image coordinates and converted to view coordinates only while drawing on the
// screen.
struct State {
    mosaic::Tile tile;
    int mode = kFreeHand;
    int snap = 0;
    // Where the previous mouse event left the pointer; left_move paints its next segment from
    // here.
    int32_t last_x = 0, last_y = 0;
    Band band = Band::none;
    // True while an odd number of draws has left the inverted outline on the screen. erase_band
    // relies on it, since one draw too many would put the band back instead of removing it.
    bool band_drawn = false;
    int32_t start_x = 0, start_y = 0, end_x = 0, end_y = 0;
    mosaic::Polygon polygon;
    // Set by a left press in polygon mode. While it is false, polygon_edge and close_polygon do
    // nothing.
    bool polygon_open = false;
};

State state;

// ---- The button: 640 x 480, of which the tool window shows the middle 20 x 20 ----

const char* const kButtonArt[20] = {
    "....................",
    ".kkkkkkkkkkkkkkkkkk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".kyyyyggggyyyyggggk.",
    ".kyyyyggggyyyyggggk.",
    ".kyyyyggggyyyyggggk.",
    ".kyyyyggggyyyyggggk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".krrrrbbbbrrrrbbbbk.",
    ".kyyyyggggyyyyggggk.",
    ".kyyyyggggyyyyggggk.",
    ".kyyyyggggyyyyggggk.",
    ".kyyyyggggyyyyggggk.",
    ".kkkkkkkkkkkkkkkkkk.",
    "....................",
};

constexpr int kButtonWidth = 640, kButtonHeight = 480;
// Must stay above button_painter: the constructor fills this buffer during static initialisation.
BYTE button_bytes[pixkit::Bmp4Size(kButtonWidth, kButtonHeight)];

// Drawn when the library loads: a mosaic of 20 x 20 squares around the button itself.
struct ButtonPainter {
    ButtonPainter()
    {
        // Gives left 310 and top 230, so the art covers x 310 to 329 and y 230 to 249.
        constexpr int left = (kButtonWidth - 20) / 2, top = (kButtonHeight - 20) / 2;
        pixkit::MakeBmp4(button_bytes, kButtonWidth, kButtonHeight, [](int x, int y) {
            if (x >= left && x < left + 20 && y >= top && y < top + 20)
                return pixkit::ButtonColourOf(kButtonArt[y - top][x - left]);
            static constexpr char kSquares[4] = {'l', 'n', 'c', 'm'};
            // Each row of squares starts three places further on in the cycle: the first row runs
            // l n c m, the second m l n c, so equal colours form diagonals.
            return pixkit::ButtonColourOf(kSquares[((x / 20) + 3 * (y / 20)) % 4]);
        });
    }
} const button_painter;

// ---- Status and bands ----

void show_status(HWND view)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %s", kSnapNames[state.snap], kModeNames[state.mode]);
    // SendMessageA returns only after the message is handled, so the text may live on the stack.
    SendMessageA(view, UM_SET_STATUS, 2, reinterpret_cast<LPARAM>(text));
}

// Draws the band (or takes it away: drawing inverts the screen, so twice is nothing).
void draw_band(HWND view, const PenBlock* b)
{
    // Leaving early also leaves band_drawn alone, so a band that never reached the screen is not
    // "erased" later.
    if (state.band == Band::none || !b->view_dc) return;
    int x0 = state.start_x, y0 = state.start_y, x1 = state.end_x, y1 = state.end_y;
    // The view rewrites the two coordinates through the pointers, so local copies are passed and
    // the image coordinates in state stay as they were.
    SendMessageA(view, UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x0), reinterpret_cast<LPARAM>(&y0));
    SendMessageA(view, UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x1), reinterpret_cast<LPARAM>(&y1));
    HDC dc = b->view_dc;
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    // This mode yields pen OR NOT screen. With a black pen, which is 0, that is plain inversion: a
    // byte 0x30 becomes 0xCF, and the second draw turns it back to 0x30. Another pen colour would
    // break the erasing.
    const int old_mode = SetROP2(dc, R2_MERGEPENNOT);
    switch (state.band) {
    case Band::line:
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
        break;
    case Band::ellipse: {
        const int lx = std::min(x0, x1), ly = std::min(y0, y1), hx = std::max(x0, x1), hy = std::max(y0, y1);
        // The smaller corner is the centre and the larger one the edge of the bounding box, as in
        // left_release. A drag between (100,50) and (130,70) gives a box from (70,30) to (130,70).
        Ellipse(dc, 2 * lx - hx, 2 * ly - hy, hx, hy);
        break;
    }
    // Serves both the rect and the capture band.
    default: Rectangle(dc, x0, y0, x1, y1); break;
    }
    SetROP2(dc, old_mode);
    // The pen has to be out of the device context before DeleteObject can delete it; the stock
    // brush needs no deletion.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    state.band_drawn = !state.band_drawn;
}

void erase_band(HWND view, const PenBlock* b)
{
    if (state.band_drawn) draw_band(view, b);
}

// The old band goes first, while state still holds its kind and points; after the assignments
// below it could no longer be drawn over exactly.
void start_band(HWND view, const PenBlock* b, Band kind)
{
    erase_band(view, b);
    state.band = kind;
    state.band_drawn = false;
    state.start_x = state.end_x = b->x;
    state.start_y = state.end_y = b->y;
    draw_band(view, b);
}

// The end of a capture or rectangle band: whole multiples of the snap size from the start.
void snap_end(int32_t x, int32_t y)
{
    // Division truncates towards zero, so the end never passes the pointer in either direction.
    // With start 100 and snap 4, x = 110 gives 108 and x = 91 gives 92. The 64-bit type keeps the
    // subtraction from overflowing.
    const int64_t s = kSnapSizes[state.snap];
    state.end_x = static_cast<int32_t>(state.start_x + (int64_t(x) - state.start_x) / s * s);
    state.end_y = static_cast<int32_t>(state.start_y + (int64_t(y) - state.start_y) / s * s);
}

// Erasing must come before the end point changes, because draw_band repeats the outline from
// state. Line and ellipse bands follow the pointer without snapping.
void move_band(HWND view, const PenBlock* b)
{
    erase_band(view, b);
    if (state.band == Band::capture || state.band == Band::rect) {
        snap_end(b->x, b->y);
    } else {
        state.end_x = b->x;
        state.end_y = b->y;
    }
    draw_band(view, b);
}

void out_of_memory(UINT icon)
{
    MessageBoxA(nullptr, "Out of memory.", "Mosaicnib", MB_OK | icon);
}

// The polygon buffers, made when first needed and whenever the image's size changed.
bool polygon_ready(const Image& target)
{
    if (state.polygon.fits(target)) return true;
    if (state.polygon.make(target)) return true;
    out_of_memory(MB_ICONWARNING);
    // Falling back to free hand keeps the pen usable without the buffers, and a polygon in
    // progress is dropped with them. Callers must therefore read state.mode again after a false
    // result.
    state.mode = kFreeHand;
    state.polygon_open = false;
    return false;
}

// ---- Mouse ----

void reset_tile(HWND view, PenBlock* b)
{
    state.tile.reset(static_cast<BYTE>(b->primary_colour));
    show_status(view);
    Image target;
    if (state.mode == kPolygon && pixkit::TargetOf(b, &target)) polygon_ready(target);
}

// Takes the rectangle from the band's start and end points, which remain in state after the band
// is set to none. The drag may run in any direction, hence the sorting.
void capture(PenBlock* b)
{
    Image target;
    if (!pixkit::TargetOf(b, &target)) return;
    const int32_t left = std::min(state.start_x, state.end_x), right = std::max(state.start_x, state.end_x);
    const int32_t top = std::min(state.start_y, state.end_y), bottom = std::max(state.start_y, state.end_y);
    state.tile.capture(target, left, top, right, bottom);
}

// Marks the box around two points with a margin of 16, and 17 at the bottom. Points (10,20) and
// (40,25) give -6, 4, 56, 42. The 64-bit parameters keep the margins from overflowing at extreme
// coordinates.
void dirty_around(PenBlock* b, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    pixkit::SetDirty(b, std::min(x0, x1) - 16, std::min(y0, y1) - 16, std::max(x0, x1) + 16, std::max(y0, y1) + 17);
    pixkit::RaisePixels(b);
}

// Polled at the moment of use, so pressing or letting go of T in the middle of a drag takes effect
// with the next mouse event.
bool t_held()
{
    return pixkit::KeyDown('T');
}

// In free hand mode C wins over Shift and Shift over Control, and a band paints nothing until the
// release. In the other two modes T turns the press into an ordinary stamp instead of a fill or a
// polygon start.
void left_press(HWND view, WPARAM keys, PenBlock* b)
{
    Image target;
    if (!pixkit::TargetOf(b, &target)) return;
    const mosaic::Painter paint(b, target, state.tile, t_held());
    if (state.mode == kFreeHand) {
        if (pixkit::KeyDown('C')) {
            start_band(view, b, Band::ellipse);
        } else if (keys & MK_SHIFT) {
            start_band(view, b, Band::line);
        } else if (keys & MK_CONTROL) {
            start_band(view, b, Band::rect);
        } else {
            // Stamping at once lets a click without any movement leave a mark.
            paint.stamp(b->x, b->y);
            dirty_around(b, b->x, b->y, b->x, b->y);
        }
    } else if (t_held()) {
        paint.stamp(b->x, b->y);
        dirty_around(b, b->x, b->y, b->x, b->y);
    } else if (state.mode == kPaint) {
        HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        paint.flood_fill(b->x, b->y);
        // The extent of the fill is not known here, so the whole image is marked.
        pixkit::SetDirty(b, 0, 0, target.width, target.height);
        pixkit::RaisePixels(b);
        // SetCursor returns null when there was no cursor before; the arrow is shown in that case.
        SetCursor(old ? old : LoadCursorA(nullptr, IDC_ARROW));
    } else if (polygon_ready(target)) {
        state.polygon.start(target, b->x, b->y);
        state.polygon_open = true;
    }
    state.last_x = b->x;
    state.last_y = b->y;
}

void polygon_edge(HWND view, PenBlock* b, const Image& target)
{
    if (!state.polygon_open || !state.polygon.fits(target)) return;
    // Read before edge_to, because the polygon's last point is the start of the new edge; after
    // the call the same fields give its end.
    int32_t x0 = state.polygon.last_x, y0 = state.polygon.last_y;
    if (!state.polygon.edge_to(target, b->x, b->y)) {
        out_of_memory(MB_ICONWARNING);
        // The polygon is abandoned, so the remaining moves and the release are ignored until a new
        // press starts another.
        state.polygon_open = false;
        return;
    }
    // The edge on the screen.
    if (b->view_dc) {
        int32_t x1 = state.polygon.last_x, y1 = state.polygon.last_y;
        SendMessageA(view, UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x0), reinterpret_cast<LPARAM>(&y0));
        SendMessageA(view, UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x1), reinterpret_cast<LPARAM>(&y1));
        HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
        HGDIOBJ old_pen = SelectObject(b->view_dc, pen);
        const int old_mode = SetROP2(b->view_dc, R2_MERGEPENNOT);
        MoveToEx(b->view_dc, x0, y0, nullptr);
        LineTo(b->view_dc, x1, y1);
        SetROP2(b->view_dc, old_mode);
        SelectObject(b->view_dc, old_pen);
        DeleteObject(pen);
    }
    pixkit::RaisePixels(b);
}

// A running band takes precedence over painting. In paint mode without T a drag paints nothing,
// yet the last point is still updated, so pressing T midway starts the line from the latest
// position.
void left_move(HWND view, PenBlock* b)
{
    Image target;
    if (!pixkit::TargetOf(b, &target)) return;
    if (state.band == Band::line || state.band == Band::rect || state.band == Band::ellipse) {
        move_band(view, b);
    } else if (state.mode == kFreeHand || t_held()) {
        const mosaic::Painter paint(b, target, state.tile, t_held());
        paint.line(state.last_x, state.last_y, b->x, b->y);
        dirty_around(b, state.last_x, state.last_y, b->x, b->y);
    } else if (state.mode == kPolygon) {
        polygon_edge(view, b, target);
    }
    state.last_x = b->x;
    state.last_y = b->y;
}

void copy_polygon_to_clipboard(const PenBlock* b, const Image& target)
{
    const size_t pixels = target.bytes();
    // 1064 is the 40-byte header plus 256 palette entries of 4 bytes. GHND asks for movable
    // memory, which the clipboard requires, and zeroes it.
    HGLOBAL block = GlobalAlloc(GHND, 1064 + pixels);
    if (!block) {
        out_of_memory(MB_ICONWARNING);
        return;
    }
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return;
    }
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = target.width;
    header.biHeight = target.height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(pixels);
    header.biClrUsed = 256;
    std::memcpy(bytes, &header, 40);
    std::memcpy(bytes + 40, b->target_info->bmiColors, 1024);
    // The transparent index everywhere, the composite inside the polygon.
    const Image copy = pixkit::SameAs(target, bytes + 1064);
    std::memset(copy.bits, b->transparent_index & 0xFF, pixels);
    const Image composite = pixkit::SameAs(target, b->composite_bits);
    const bool ok = state.polygon.for_each_span([&](int y, int left, int right) {
        // Pixels come from the composite rather than the layer being painted. right is exclusive:
        // a span from 5 to 9 copies 4 bytes.
        if (composite.bits) std::memcpy(copy.row(y) + left, composite.row(y) + left, static_cast<size_t>(right - left));
    });
    GlobalUnlock(block);
    if (!ok) {
        GlobalFree(block);
        out_of_memory(MB_ICONWARNING);
        return;
    }
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // Once SetClipboardData succeeds the system owns the block, so it is freed here only after a
    // refusal.
    if (!SetClipboardData(CF_DIB, block)) GlobalFree(block);
    CloseClipboard();
}

void close_polygon(PenBlock* b, const Image& target)
{
    if (!state.polygon_open || !state.polygon.fits(target)) return;
    // Cleared before anything can fail, so that the polygon is finished whatever happens next.
    state.polygon_open = false;
    // The outline must return to its first point before its spans are taken, since the pointer is
    // rarely released exactly there.
    if (!state.polygon.edge_to(target, state.polygon.first_x, state.polygon.first_y)) {
        out_of_memory(MB_ICONWARNING);
        return;
    }
    const mosaic::Rect box = state.polygon.widened(target);
    // Both conditions are needed: without the transparency flag that colour index is painted like
    // any other.
    if (b->primary_colour == b->transparent_index && (b->flags & pixkit::kTransparency)) {
        copy_polygon_to_clipboard(b, target);
    } else {
        const mosaic::Painter paint(b, target, state.tile, false);
        if (!state.polygon.for_each_span([&](int y, int left, int right) { paint.polygon_span(y, left, right); }))
            out_of_memory(MB_ICONWARNING);
    }
    pixkit::SetDirty(b, box.left, box.top, box.right, box.bottom);
    pixkit::RaisePixels(b);
}

void left_release(HWND view, WPARAM keys, PenBlock* b)
{
    Image target;
    if (!pixkit::TargetOf(b, &target)) return;
    const mosaic::Painter paint(b, target, state.tile, t_held());
    if (state.band == Band::line || state.band == Band::rect || state.band == Band::ellipse) {
        // Brings the end point up to the release position, snapped for a rectangle, before the
        // outline is removed and the points are used for painting.
        move_band(view, b);
        erase_band(view, b);
        const int32_t x0 = state.start_x, y0 = state.start_y, x1 = state.end_x, y1 = state.end_y;
        if (state.band == Band::line) {
            paint.line(x0, y0, x1, y1);
            dirty_around(b, x0, y0, x1, y1);
        } else if (state.band == Band::rect) {
            // Control at the press chose the rectangle; Control still held at the release also
            // fills it. The corners are inclusive and the span's ends exclusive, hence the + 1:
            // corners 10 and 18 give 10 to 19.
            if (keys & MK_CONTROL)
                paint.span(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
            paint.line(x0, y0, x0, y1);
            paint.line(x0, y1, x1, y1);
            paint.line(x1, y1, x1, y0);
            paint.line(x1, y0, x0, y0);
            dirty_around(b, x0, y0, x1, y1);
        } else {
            // The same centre and radii as the band: x values 100 and 130 give centre 100 and
            // radius 30, so the box reaches from 70 to 130 before the margin.
            const int64_t cx = std::min(x0, x1), cy = std::min(y0, y1);
            const int64_t rx = std::abs(int64_t(x1) - x0), ry = std::abs(int64_t(y1) - y0);
            pixkit::SetDirty(b, cx - rx - 16, cy - ry - 16, cx + rx + 16, cy + ry + 17);
            pixkit::RaisePixels(b);
            paint.ellipse(cx, cy, rx, ry, pixkit::KeyDown('C'));
        }
        state.band = Band::none;
    } else if (state.mode == kPolygon && !t_held()) {
        close_polygon(b, target);
    }
    state.last_x = b->x;
    state.last_y = b->y;
}

void cycle_mode(HWND view, PenBlock* b)
{
    if (state.mode == kFreeHand && (state.band == Band::line || state.band == Band::rect)) {
        erase_band(view, b);
        state.band = Band::none;
    }
    state.mode = (state.mode + 1) % 3;
    // Changing the mode discards an unfinished polygon, so a later release cannot close it.
    state.polygon_open = false;
    Image target;
    if (state.mode == kPolygon && pixkit::TargetOf(b, &target)) polygon_ready(target);
    // Comes last because polygon_ready may have put the mode back to free hand.
    show_status(view);
}

void repaint_around_last(HWND view)
{
    // Composing comes before repainting, so that the view shows the fresh pixels.
    pixkit::SendRect(view, UM_COMPOSE_RECT, int64_t(state.last_x) - 16, int64_t(state.last_y) - 16,
                     int64_t(state.last_x) + 16, int64_t(state.last_y) + 16);
    pixkit::SendRect(view, UM_REPAINT_RECT, int64_t(state.last_x) - 16, int64_t(state.last_y) - 16,
                     int64_t(state.last_x) + 16, int64_t(state.last_y) + 16);
    // The screen is composed again: a band is no longer on it.
    state.band_drawn = false;
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, PLUGKIT_ROW(RT_BITMAP, PEN_BUTTON, button_bytes, sizeof button_bytes))

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM, PenBlock* block)
{
    if (!block) return 0;
    switch (message) {
    case WM_KEYDOWN:
        switch (wparam) {
        case VK_SPACE:
            state.snap = (state.snap + 1) % 4;
            show_status(view);
            return 0;
        case 'A': case 'P': case 'Q': case 'Z': cycle_mode(view, block); return 1;
        case 'T': return 1;   // held for single pixels: not the canvas's
        default: return 0;
        }
    case WM_LBUTTONDOWN: left_press(view, wparam, block); break;
    case WM_MOUSEMOVE:
        if (wparam & MK_LBUTTON) {
            left_move(view, block);
        } else if ((wparam & MK_RBUTTON) && state.band == Band::capture) {
            move_band(view, block);
        }
        break;
    case WM_LBUTTONUP: left_release(view, wparam, block); break;
    case WM_RBUTTONDOWN: start_band(view, block, Band::capture); break;
    case WM_RBUTTONUP:
        if (state.band != Band::capture) break;
        move_band(view, block);
        erase_band(view, block);
        // The band is off the screen before the tile is captured.
        state.band = Band::none;
        capture(block);
        break;
    case UM_TOOL_ENTER:
    case UM_COLOURS_CHANGED: reset_tile(view, block); break;
    case UM_TOOL_LEAVE:
        // The buffers are given up while another tool is in use; polygon_ready makes them again
        // when needed.
        state.polygon.release();
        state.polygon_open = false;
        SendMessageA(view, UM_SET_STATUS, 2, reinterpret_cast<LPARAM>(""));
        repaint_around_last(view);
        break;
    case WM_KILLFOCUS: repaint_around_last(view); break;
    default: break;
    }
    return 0;
}

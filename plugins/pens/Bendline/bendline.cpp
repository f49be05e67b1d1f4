// Bendline, the curve pen: while the button is down each Shift press marks
// the pointer as a control point; once four are known the piece between the
// middle two is drawn by cubic interpolation through all four, so the curve
// passes through every marked point. Shift held at the release closes the
// curve to the first marked point. Works on the pen record alone: a
// one-pixel curve in the primary colour and a dirty rectangle.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qlrules/bresenham.h"
#include "qlrules/dib_rows.h"
#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kBendlineButton[];
extern const unsigned kBendlineButtonSize;
extern const unsigned char kBendlineCursor[];
extern const unsigned kBendlineCursorSize;

namespace {

constexpr uint32_t kMaskOn = 0x10;     // the document's mask option
constexpr uint32_t kMaskView = 0x20;   // the target is the layer mask

struct Point {
    int32_t x, y;
};

// P0-P3 slide over the last four control points; P4 and P5 keep the first
// two Shift points for closing. n is 0 when no curve is under way.
struct Curve {
    int n = 0;
    Point p[6]{};
};

Curve curve;

// Plots into one call's record and widens its dirty rectangle.
class Plotter {
public:
    explicit Plotter(PenBlock* b) : b_(b) {}

    void plot(int64_t x, int64_t y)
    {
        const BITMAPINFO* info = b_->target_info;
        if (!info || !b_->target_bits || (b_->flags & kMaskView)) return;
        const int64_t width = info->bmiHeader.biWidth, height = info->bmiHeader.biHeight;
        const int64_t rows = height < 0 ? -height : height;
        if (info->bmiHeader.biBitCount != 8 || x < 0 || y < 0 || x >= width || y >= rows) return;
        const int64_t at = qlrules::RowOffset(height, y, qlrules::RowStride8(width)) + x;
        if ((b_->flags & kMaskOn) && b_->mask_bits && b_->mask_bits[at] == 0) return;
        b_->target_bits[at] = static_cast<BYTE>(b_->primary_colour);
        const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
        if (!plotted_) {
            plotted_ = true;
            b_->dirty_left = px - 1;
            b_->dirty_top = py - 1;
            b_->dirty_right = px + 1;
            b_->dirty_bottom = py + 1;
            b_->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
            return;
        }
        if (b_->dirty_left >= px) b_->dirty_left = px - 1;
        if (px >= b_->dirty_right) b_->dirty_right = px + 1;
        if (b_->dirty_top >= py) b_->dirty_top = py - 1;
        if (py >= b_->dirty_bottom) b_->dirty_bottom = py + 1;
    }

    // A to B: A and every following point of the walk, but not B, which the
    // next line or the piece's end plots.
    void line(Point a, Point c)
    {
        qlrules::WalkBresenham(a.x, a.y, c.x, c.y, [&](int64_t x, int64_t y) {
            if (x != c.x || y != c.y) plot(x, y);
        });
    }

private:
    PenBlock* b_;
    bool plotted_ = false;
};

// Truncation, plus one when the dropped fraction is at least a half.
int32_t to_pixel(float v)
{
    const float whole = std::trunc(v);
    const float kept = std::clamp(whole, -1e9f, 1e9f);
    return static_cast<int32_t>(kept) + (v - whole >= 0.5f ? 1 : 0);
}

// The piece from P1 to P2 through the cubic of P0 to P3 at nodes -1, 0, 1, 2.
void draw_piece(Plotter& out, const Point (&p)[6])
{
    const int64_t span = std::max(std::llabs(int64_t(p[1].x) - p[2].x), std::llabs(int64_t(p[1].y) - p[2].y)) / 2;
    Point previous = p[1];
    if (span > 0) {
        const float step = 1.0f / static_cast<float>(span);
        for (float t = step; t < 1.0f; t += step) {
            const float w0 = -t * (t - 1) * (t - 2) / 6, w1 = (t + 1) * (t - 1) * (t - 2) / 2;
            const float w2 = -(t + 1) * t * (t - 2) / 2, w3 = (t + 1) * t * (t - 1) / 6;
            const Point at{to_pixel(w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x),
                           to_pixel(w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y)};
            out.line(previous, at);
            previous = at;
        }
    }
    out.line(previous, p[2]);
}

// With fewer than three points gathered only counts; else draws and slides.
void advance(Plotter& out)
{
    if (curve.n < 3) {
        ++curve.n;
        return;
    }
    draw_piece(out, curve.p);
    curve.p[0] = curve.p[1];
    curve.p[1] = curve.p[2];
    curve.p[2] = curve.p[3];
}

void add_point(Plotter& out, Point at)
{
    curve.p[curve.n] = at;
    if (curve.n > 0 && curve.n < 3) curve.p[curve.n + 3] = at;
    advance(out);
    out.plot(at.x, at.y);
}

void finish(Plotter& out, Point at, bool shift)
{
    if (curve.n == 0) return;
    if (shift) {
        curve.p[curve.n] = curve.p[4];
        advance(out);
        curve.p[curve.n] = curve.p[5];
        advance(out);
    } else {
        curve.p[curve.n] = at;
        advance(out);
    }
    curve.n = 0;
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kBendlineButton, kBendlineButtonSize},
    {RT_CURSOR, PEN_CURSOR, kBendlineCursor, kBendlineCursorSize},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    info->flags = 0x2008;
    info->name = "カーブペン";
    info->file_type = "ドラッグしながら Shift キーで点";
    info->description = "点と点を曲線でつなぐ";
    info->version = "0.4";
    info->credit_line = "Quillet";
    return 1;
}

LRESULT _QLPen(HWND, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    if (!block) {
        if (message == WM_KILLFOCUS || message == UM_TOOL_LEAVE) curve.n = 0;
        return 0;
    }
    Plotter out(block);
    const Point at{block->x, block->y};
    switch (message) {
    case WM_LBUTTONDOWN:
        curve.p[0] = at;
        curve.n = 1;
        break;
    case WM_KEYDOWN:
        // Auto-repeat (bit 30) adds nothing: one point per press of Shift.
        if (wparam == VK_SHIFT && !(lparam & (LPARAM(1) << 30)) && curve.n != 0) add_point(out, at);
        break;
    case WM_LBUTTONUP: finish(out, at, (wparam & MK_SHIFT) != 0); break;
    case WM_KILLFOCUS:
    case UM_TOOL_LEAVE: curve.n = 0; break;
    default: break;
    }
    return 0;
}

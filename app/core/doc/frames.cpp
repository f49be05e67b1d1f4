// Comic-panel frames: panels and corners, picks, drawing over the view and
// the "FRAM" chunk body.
#include <algorithm>
#include <new>
#include <vector>

#include "core/doc/document.h"
#include "qlrules/le_bytes.h"

namespace {

// Keeps a document's comic panels as a ring of panels, each holding a ring of corners, and picks,
// draws and stores them. Walks start after the list head and stop on reaching it again; the
// unchecked casts rely on corner lists holding only FramePoint nodes and panel lists only
// FramePanel nodes. Drawing maps corners to 64-bit view coordinates, clips the outline and only
// then narrows it for GDI. FrameChunkSize, FrameWriteChunk and FrameReadChunk share one byte
// layout and have to change together.
FramePoint* corner_of(ListNode* n) { return static_cast<FramePoint*>(n); }
const FramePoint* corner_of(const ListNode* n) { return static_cast<const FramePoint*>(n); }
const FramePanel* panel_of(const ListNode* n) { return static_cast<const FramePanel*>(n); }

// The panel count and the 16 zero bytes after it.
constexpr uint32_t kChunkHeaderBytes = 20;
// Five 32-bit values: the corner count and the four box edges.
constexpr uint32_t kPanelHeaderBytes = 20;

// 64 bits wide because zoom can push a corner past 32 bits: 2,000,000,000 at zoom 200 becomes
// 4,000,000,000.
struct ViewPoint {
    int64_t x, y;
};

// Sutherland-Hodgman against one edge of the clip box.
template <typename Inside, typename Cross>
std::vector<ViewPoint> clip_edge(const std::vector<ViewPoint>& in, Inside inside, Cross cross)
{
    std::vector<ViewPoint> out;
    for (size_t i = 0; i < in.size(); ++i) {
        // Each edge runs from the previous corner to this one; for the first corner the index
        // wraps to the last, which closes the polygon. Empty input never gets here, so the modulo
        // is not by zero.
        const ViewPoint& a = in[(i + in.size() - 1) % in.size()];
        const ViewPoint& b = in[i];
        const bool ia = inside(a), ib = inside(b);
        // An edge coming in adds the crossing and then its end, one going out adds just the
        // crossing, and one wholly outside adds nothing. The crossing goes before the end point to
        // keep the drawing order.
        if (ib) {
            if (!ia) out.push_back(cross(a, b));
            out.push_back(b);
        } else if (ia) {
            out.push_back(cross(a, b));
        }
    }
    return out;
}

// The point of a -> b at coordinate `at` of one axis (x when vertical edge).
ViewPoint at_x(const ViewPoint& a, const ViewPoint& b, int64_t x)
{
    // Avoids a division by zero. clip_edge asks for a crossing only when the two ends lie on
    // different sides, so their x then differs.
    if (b.x == a.x) return {x, a.y};
    // From (0, 0) to (10, 20) at x 5 this gives y = 0 + 20 * 5 / 10 = 10. The product is taken in
    // long double because two large 64-bit differences could overflow an integer.
    return {x, a.y + static_cast<int64_t>(static_cast<long double>(b.y - a.y) * (x - a.x) / (b.x - a.x))};
}
ViewPoint at_y(const ViewPoint& a, const ViewPoint& b, int64_t y)
{
    if (b.y == a.y) return {a.x, y};
    return {a.x + static_cast<int64_t>(static_cast<long double>(b.x - a.x) * (y - a.y) / (b.y - a.y)), y};
}

}  // namespace

namespace {

// Each pass cuts what the one before left, so an outline wholly outside one side ends up empty.
std::vector<POINT> clip_polygon(std::vector<ViewPoint> p, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    p = clip_edge(p, [&](const ViewPoint& v) { return v.x >= left; },
                  [&](const ViewPoint& a, const ViewPoint& b) { return at_x(a, b, left); });
    p = clip_edge(p, [&](const ViewPoint& v) { return v.x <= right; },
                  [&](const ViewPoint& a, const ViewPoint& b) { return at_x(a, b, right); });
    p = clip_edge(p, [&](const ViewPoint& v) { return v.y >= top; },
                  [&](const ViewPoint& a, const ViewPoint& b) { return at_y(a, b, top); });
    p = clip_edge(p, [&](const ViewPoint& v) { return v.y <= bottom; },
                  [&](const ViewPoint& a, const ViewPoint& b) { return at_y(a, b, bottom); });
    std::vector<POINT> out;
    out.reserve(p.size());
    // Every point now lies within the clip box, so narrowing to LONG keeps its value as long as
    // the box itself fits.
    for (const ViewPoint& v : p) out.push_back({static_cast<LONG>(v.x), static_cast<LONG>(v.y)});
    return out;
}

}  // namespace

// The list head is a member of the panel, so the corners linked to it have to go before it does.
FramePanel::~FramePanel() { ListDeleteAll(&points); }

// Leaves the panel's own links alone, so a panel can be reset while it stays in a list.
void FramePanelInit(FramePanel* panel)
{
    ListDeleteAll(&panel->points);
    panel->picked_point = nullptr;
    panel->left = panel->top = panel->right = panel->bottom = 0;
}

// The panel's memory is not freed here; that stays with its holder.
void FramePanelDestroy(FramePanel* panel)
{
    ListDeleteAll(&panel->points);
    panel->picked_point = nullptr;
    ListUnlink(panel);
}

// Expects a constructed list, since ListDeleteAll works on the links already there. FrameList
// gives picked no initial value, so it is set here.
void FrameListInit(FrameList* frames)
{
    ListDeleteAll(&frames->panels);
    FramePanelInit(&frames->panels);
    frames->picked = nullptr;
}

void FrameListDestroy(FrameList* frames)
{
    FrameListClear(frames);
    FramePanelDestroy(&frames->panels);
}

void FrameListClear(FrameList* frames)
{
    ListDeleteAll(&frames->panels);
    // The picked panel was one of those just deleted, so the pointer must not stay.
    frames->picked = nullptr;
}

size_t FramePanelCornerCount(const FramePanel* panel) { return ListCount(&panel->points); }

// In a ring, inserting before the head puts the corner last. The box is not updated: call
// FramePanelUpdateBounds afterwards, or FrameListPick tests against the old box.
FramePoint* FramePanelAddPoint(FramePoint* corners, int32_t x, int32_t y)
{
    FramePoint* p = new (std::nothrow) FramePoint(x, y);
    if (p) ListInsertBefore(corners, p);
    return p;
}

void FramePanelUpdateBounds(FramePanel* panel)
{
    const ListNode* head = &panel->points;
    // Without this return an empty panel would get the extreme start values below as its box.
    if (head->next == head) return;
    int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (const ListNode* n = head->next; n != head; n = n->next) {
        const FramePoint* p = corner_of(n);
        l = std::min(l, p->x), r = std::max(r, p->x), t = std::min(t, p->y), b = std::max(b, p->y);
    }
    panel->left = l, panel->top = t, panel->right = r, panel->bottom = b;
}

int FramePanelPickPoint(FramePanel* panel, int32_t x, int32_t y, int32_t tx, int32_t ty)
{
    panel->picked_point = nullptr;
    for (ListNode* n = panel->points.next; n != &panel->points; n = n->next) {
        FramePoint* p = corner_of(n);
        // Both ends count: x 100 with tolerance 4 accepts corners from 96 to 104. The sums use 64
        // bits so that positions near the 32-bit limits do not wrap.
        if (int64_t(x) - tx <= p->x && p->x <= int64_t(x) + tx && int64_t(y) - ty <= p->y && p->y <= int64_t(y) + ty) {
            panel->picked_point = p;
            return 1;
        }
    }
    return 0;
}

int FrameListPick(FrameList* frames, int32_t x, int32_t y, int32_t tx, int32_t ty)
{
    frames->picked = nullptr;
    for (ListNode* n = frames->panels.next; n != &frames->panels; n = n->next) {
        FramePanel* panel = static_cast<FramePanel*>(n);
        // The box test spares a walk over the corners of distant panels. A panel it rejects keeps
        // its earlier picked_point, so read that field through frames->picked.
        if (int64_t(panel->left) - tx <= x && x <= int64_t(panel->right) + tx && int64_t(panel->top) - ty <= y &&
            y <= int64_t(panel->bottom) + ty && FramePanelPickPoint(panel, x, y, tx, ty)) {
            frames->picked = panel;
            return 1;
        }
    }
    return 0;
}

void FramePanelDraw(const FramePanel* panel, ImageDocument* d, int a, int b)
{
    HDC dc = d ? d->view_dc : nullptr;
    if (!dc || panel->points.next == &panel->points) return;
    std::vector<ViewPoint> corners;
    for (const ListNode* n = panel->points.next; n != &panel->points; n = n->next) {
        const FramePoint* p = corner_of(n);
        // The same mapping as DocumentImageToView, but kept in 64 bits until after clipping.
        corners.push_back({(int64_t(p->x) - d->origin_x) * d->zoom / 100, (int64_t(p->y) - d->origin_y) * d->zoom / 100});
    }
    RECT box{};
    // When the clip box cannot be read, the stored client rectangle stands in for it.
    if (GetClipBox(dc, &box) == ERROR) box = d->client_rect;
    // A margin beyond the visible box keeps clipped edges and handles off-screen.
    const int64_t margin = 32 + std::max(a, b);
    const int64_t left = int64_t(box.left) - margin, top = int64_t(box.top) - margin;
    const int64_t right = int64_t(box.right) + margin, bottom = int64_t(box.bottom) + margin;

    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = hatch ? SelectObject(dc, hatch) : nullptr;
    // Lets the image show through between the hatch lines instead of filling the gaps with the
    // background colour.
    SetBkMode(dc, TRANSPARENT);
    const std::vector<POINT> shown = clip_polygon(corners, left, top, right, bottom);
    // Polygon needs at least two points. A panel with a single corner therefore shows only its
    // handle.
    if (shown.size() >= 2) Polygon(dc, shown.data(), static_cast<int>(shown.size()));
    SetBkMode(dc, OPAQUE);
    if (red) SelectObject(dc, red);
    // Handles come from the real corners, not from the clipped outline, so points made by clipping
    // get none.
    for (const ViewPoint& c : corners) {
        // The margin is larger than the half sizes, so a handle centred beyond it would not be
        // visible. The skip also keeps the casts to int in range.
        if (c.x < left || c.x > right || c.y < top || c.y > bottom) continue;
        Rectangle(dc, static_cast<int>(c.x - a), static_cast<int>(c.y - b), static_cast<int>(c.x + a),
                  static_cast<int>(c.y + b));
    }
    // The old brush and pen go back before the deletes, because GDI does not delete a brush that
    // is still selected.
    if (old_brush) SelectObject(dc, old_brush);
    if (old_pen) SelectObject(dc, old_pen);
    if (hatch) DeleteObject(hatch);
    if (red) DeleteObject(red);
}

void FrameListDraw(FrameList* frames, ImageDocument* document, int a, int b)
{
    for (const ListNode* n = frames->panels.next; n != &frames->panels; n = n->next)
        FramePanelDraw(panel_of(n), document, a, b);
}

// One panel with four corners takes 20 + 20 + 4 * 8 = 72 bytes. The sum runs in 64 bits and is
// capped, so it cannot wrap round to a small number.
uint32_t FrameChunkSize(const FrameList* frames)
{
    uint64_t size = kChunkHeaderBytes;
    for (const ListNode* n = frames->panels.next; n != &frames->panels; n = n->next)
        size += kPanelHeaderBytes + 8 * uint64_t(FramePanelCornerCount(panel_of(n)));
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

// Nothing here checks the room in the buffer, so the list must not change between FrameChunkSize
// and this call.
void FrameWriteChunk(const FrameList* frames, uint8_t* out)
{
    std::fill(out, out + kChunkHeaderBytes, uint8_t(0));
    qlrules::PutLE32(out, static_cast<uint32_t>(ListCount(&frames->panels)));
    out += kChunkHeaderBytes;
    for (const ListNode* n = frames->panels.next; n != &frames->panels; n = n->next) {
        const FramePanel* panel = panel_of(n);
        qlrules::PutLE32(out, static_cast<uint32_t>(FramePanelCornerCount(panel)));
        // Negative values keep their bit pattern: -5 is stored as 0xFFFFFFFB, and FrameReadChunk
        // gets -5 back through the signed read.
        qlrules::PutLE32(out + 4, static_cast<uint32_t>(panel->left));
        qlrules::PutLE32(out + 8, static_cast<uint32_t>(panel->top));
        qlrules::PutLE32(out + 12, static_cast<uint32_t>(panel->right));
        qlrules::PutLE32(out + 16, static_cast<uint32_t>(panel->bottom));
        out += kPanelHeaderBytes;
        for (const ListNode* c = panel->points.next; c != &panel->points; c = c->next, out += 8) {
            qlrules::PutLE32(out, static_cast<uint32_t>(corner_of(c)->x));
            qlrules::PutLE32(out + 4, static_cast<uint32_t>(corner_of(c)->y));
        }
    }
}

int FrameReadChunk(FrameList* frames, const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < kChunkHeaderBytes) return 0;
    const uint8_t* at = bytes + kChunkHeaderBytes;
    const uint8_t* end = bytes + length;
    const uint32_t panel_count = qlrules::GetLE32(bytes);
    // The stored count is only an upper limit; reading stops once a full panel header no longer
    // fits.
    for (uint32_t i = 0; i < panel_count && end - at >= int64_t(kPanelHeaderBytes); ++i) {
        FramePanel* panel = new (std::nothrow) FramePanel;
        // Out of memory still returns 1, and the panels read so far stay in the list.
        if (!panel) return 1;
        const uint32_t corners = qlrules::GetLE32(at);
        panel->left = qlrules::GetLE32Signed(at + 4);
        panel->top = qlrules::GetLE32Signed(at + 8);
        panel->right = qlrules::GetLE32Signed(at + 12);
        panel->bottom = qlrules::GetLE32Signed(at + 16);
        at += kPanelHeaderBytes;
        // In a 72-byte body with one panel, 32 bytes remain here, room for 4 corners; a stored
        // count of 1,000,000 is cut to 4.
        const uint64_t there = static_cast<uint64_t>(end - at) / 8;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(corners, there));
        for (uint32_t k = 0; k < n; ++k, at += 8)
            FramePanelAddPoint(&panel->points, qlrules::GetLE32Signed(at), qlrules::GetLE32Signed(at + 4));
        // Linked only after its corners are in. The box stays as stored and is not recomputed from
        // the corners.
        ListInsertBefore(&frames->panels, panel);
    }
    return 1;
}

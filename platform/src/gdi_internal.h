// Internals of the GDI: the object table, the objects themselves, regions,
// device contexts and the pixel targets the raster code writes into.
#pragma once
#include <cstdint>
#include <atomic>
#include <mutex>
#include <vector>

#include "gdi_surface.h"
#include "qlrules/dib_rows.h"
#include "qlwin/gdi.h"

namespace ql::gdi {

enum class Kind : uint8_t { None = 0, Pen, Brush, Font, Palette, Bitmap, Region, DC };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
    bool pending_delete = false;  // DeleteObject came while it was selected
    int select_count = 0;         // DCs (and saved DC states) holding it
    uintptr_t handle = 0;
};

// ---------------------------------------------------------------- regions
struct Span {
    int x0, x1;  // [x0, x1)
    bool operator==(const Span&) const = default;
};
struct Band {
    int top, bottom;  // [top, bottom)
    std::vector<Span> spans;
};

// A set of pixels kept as horizontal bands of sorted, disjoint spans.
class RegionData {
public:
    std::vector<Band> bands;

    static RegionData rect(int l, int t, int r, int b);
    // Rows from `top` down, one list of sorted disjoint spans each.
    static RegionData from_rows(int top, const std::vector<std::vector<Span>>& rows);
    bool empty() const { return bands.empty(); }
    RECT box() const;
    int complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
    bool contains(int x, int y) const;
    void offset(int dx, int dy);
    static RegionData combine(const RegionData& a, const RegionData& b, int mode);
    std::vector<RECT> rects() const;
    bool operator==(const RegionData& o) const;
};

// Pixel sets of the shapes; only rows [y0, y1) are made (drawing passes the
// rows it can show).
constexpr int kAllRows0 = -(1 << 30), kAllRows1 = 1 << 30;
RegionData ellipse_region(int l, int t, int r, int b, int y0 = kAllRows0, int y1 = kAllRows1);
RegionData round_rect_region(int l, int t, int r, int b, int ew, int eh, int y0 = kAllRows0, int y1 = kAllRows1);
RegionData polygon_region(const std::vector<std::vector<POINT>>& figures, int mode, int y0 = kAllRows0,
                          int y1 = kAllRows1);
// Four-neighbour erosion: what stays when every pixel with an outside neighbour
// (dx columns away or dy rows away) is taken off.
RegionData erode(const RegionData& r, int dx, int dy);

// ---------------------------------------------------------------- objects
struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID;  // whole style word
    int width = 1;
    COLORREF colour = 0;
    bool extended = false;
    bool dc_colour = false;  // the DC_PEN stock pen: draws in the DC's pen colour
    std::vector<DWORD> user_style;
    int base_style() const { return (int)(style & PS_STYLE_MASK); }
};

struct Bitmap;
struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    bool dc_colour = false;  // the DC_BRUSH stock brush: fills with the DC's brush colour
    // BS_PATTERN: a copy of the pattern's pixels as 0x00RRGGBB.
    int pattern_w = 0, pattern_h = 0;
    std::vector<uint32_t> pattern_rgb;
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA log{};
};

struct Palette : Object {
    Palette() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    int width = 0, height = 0;  // height positive
    int bpp = 0;
    bool top_down = false;
    bool dib_section = false;
    uint32_t stride = 0;  // bytes per row
    uint8_t* bits = nullptr;
    std::vector<RGBQUAD> table;  // indexed depths
    DWORD masks[3] = {0, 0, 0};  // 16 and 32 bits
    BITMAPINFOHEADER header{};   // as made (for GetObject of a section)
    void* owner_dc = nullptr;  // the DC it is selected into
    uint8_t* row(int y) const { return bits + qlrules::RowOffset(top_down ? -height : height, y, stride); }
};

struct RegionObject : Object {
    RegionObject() : Object(Kind::Region) {}
    RegionData data;
};

// ---------------------------------------------------------------- paths
struct PathData {
    std::vector<POINT> points;
    std::vector<BYTE> types;
    bool open = false;    // between BeginPath and EndPath
    bool closed = false;  // ended, ready to use
    bool pending_move = false;
    void clear() { points.clear(); types.clear(); open = closed = pending_move = false; }
};

// ---------------------------------------------------------------- device contexts
struct DCState {
    Bitmap* bitmap = nullptr;
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    Palette* palette = nullptr;
    int rop2 = R2_COPYPEN;
    int bk_mode = OPAQUE;
    COLORREF bk_colour = RGB(255, 255, 255);
    COLORREF text_colour = 0;
    UINT text_align = TA_LEFT | TA_TOP;
    int char_extra = 0;
    int stretch_mode = BLACKONWHITE;
    int poly_fill = ALTERNATE;
    POINT pos{0, 0};
    POINT brush_org{0, 0};
    POINT viewport_org{0, 0};
    POINT window_org{0, 0};
    COLORREF dc_brush_colour = RGB(255, 255, 255);
    COLORREF dc_pen_colour = 0;
    bool has_clip = false;
    RegionData clip;  // device coordinates
};

struct DC : Object {
    DC() : Object(Kind::DC) {}
    bool surface_dc = false;
    PixelSurface32 surface{};
    int origin_x = 0, origin_y = 0;
    HWND window = nullptr;
    bool has_surface_clip = false;
    RECT surface_clip{};  // device (window) coordinates
    DCState s;
    std::vector<DCState> saved;
    PathData path;
    int style_pos = 0;  // position in a styled pen's pattern
    std::recursive_mutex lock;  // serialises use of one DC by several threads
    // What a surface DC wrote since the window code last asked, in surface
    // pixels: only that part of the window is composed and presented again.
    RECT damage{0, 0, 0, 0};
};

// ---------------------------------------------------------------- table
std::mutex& table_mutex();
uintptr_t register_object(Object* o);            // takes ownership
Object* lookup(const void* handle, Kind kind);    // null when stale or of another kind
Object* lookup_any(const void* handle);
void release_object(Object* o);                   // one select count less; frees a pending delete
void retain_object(Object* o);
// Brush handles 1 to 31 name system colours.
Brush* brush_from_handle(HBRUSH h, Brush& scratch);
DC* dc_from(HDC h);
Palette* default_palette();

// ---------------------------------------------------------------- targets
// Where a DC's pixels are: a bitmap or a window surface, with the clip in
// target pixels.
struct Target {
    uint8_t* base = nullptr;  // top row
    ptrdiff_t pitch = 0;      // bytes from one row to the next one down
    int width = 0, height = 0;
    int bpp = 32;
    bool rgb565 = false;  // 16 bits as 5-6-5 rather than 5-5-5
    const RGBQUAD* table = nullptr;
    int table_size = 0;
    int dev_to_pix_x = 0, dev_to_pix_y = 0;  // pixel = device + offset
    int log_to_dev_x = 0, log_to_dev_y = 0;  // device = logical + offset
    RegionData clip;                         // target pixels
    RECT* damage = nullptr;                  // grows with what is written (window surfaces)
    bool valid() const { return base != nullptr && width > 0 && height > 0; }
    uint32_t get(int x, int y) const;
    void set(int x, int y, uint32_t v);
    uint32_t value_mask() const {
        return bpp >= 24 ? 0xFFFFFFu : bpp == 16 ? (rgb565 ? 0xFFFFu : 0x7FFFu) : ((1u << bpp) - 1);
    }
    // Records that pixels [x0, x1) x [y0, y1) were written.
    void mark(int x0, int y0, int x1, int y1) const {
        if (!damage || x0 >= x1 || y0 >= y1) return;
        if (damage->right <= damage->left || damage->bottom <= damage->top) {
            *damage = RECT{x0, y0, x1, y1};
            return;
        }
        if (x0 < damage->left) damage->left = x0;
        if (y0 < damage->top) damage->top = y0;
        if (x1 > damage->right) damage->right = x1;
        if (y1 > damage->bottom) damage->bottom = y1;
    }
    uint32_t to_rgb(uint32_t v) const;   // device value -> 0x00RRGGBB
    uint32_t from_rgb(uint32_t rgb) const;  // 0x00RRGGBB -> device value
};

// Sets up `t` for DC `d`; false when there is nothing to draw into.
bool make_target(DC* d, Target& t);
Target bitmap_target(Bitmap* b);
// COLORREF -> device value of the target, through the DC's palette for
// PALETTEINDEX.
uint32_t map_colour(const Target& t, const DCState& s, COLORREF c);
uint32_t colorref_rgb(const DCState& s, COLORREF c);  // 0x00RRGGBB of a COLORREF
int nearest_index(const RGBQUAD* table, int count, uint32_t rgb);
uint32_t rop2_apply(int rop2, uint32_t pen, uint32_t dst);
uint32_t rop3_apply(uint8_t rop, uint32_t pat, uint32_t src, uint32_t dst);

// What a fill writes: a pen colour or a brush pattern, combined with ROP2.
struct Paint {
    enum Mode { Solid, Hatch, Pattern, None } mode = None;
    uint32_t colour = 0;     // device value
    uint32_t bk = 0;         // device value of the background for hatches
    bool opaque_bk = false;
    int hatch = 0;
    int org_x = 0, org_y = 0;  // brush origin in target pixels
    const Brush* brush = nullptr;
    std::vector<uint32_t> pattern;  // device values
    int rop2 = R2_COPYPEN;
    bool at(int x, int y, uint32_t& v) const;
};
Paint pen_paint(const Target& t, const DCState& s, COLORREF colour);
Paint brush_paint(const Target& t, const DCState& s, const Brush* b);

// Paints a region given in device coordinates, clipped.
void paint_region(Target& t, const RegionData& r, const Paint& p);
void paint_span(Target& t, int y, int x0, int x1, const Paint& p);  // target pixels
void paint_pixel(Target& t, int x, int y, const Paint& p);          // target pixels

// ---------------------------------------------------------------- text hook
// Coverage of a text: 1 where a glyph pixel is drawn.
struct TextMask {
    std::vector<uint8_t> bits;
    int width = 0, height = 0;
    int origin_x = 0, origin_y = 0;  // mask position of the reference point
};
struct TextBackend {
    bool (*metrics)(const LOGFONTA& font, TEXTMETRICA* out);
    // Advance width and cell height of the text, with `extra` after each character.
    bool (*measure)(const LOGFONTA& font, const char* text, int length, int extra, SIZE* out);
    // The text with its cell's top-left corner at (cell_dx, cell_dy) from the
    // reference point before the escapement turns it around that point.
    bool (*render)(const LOGFONTA& font, const char* text, int length, int extra, int cell_dx, int cell_dy,
                   TextMask* out);
    void (*families)(void (*emit)(const char* family, void* ctx), void* ctx);
    // The family the font is drawn with (a face the system lacks is
    // replaced); false to keep the logical face name.
    bool (*face_in_use)(const LOGFONTA& font, char* out, int size);
};
// Set once by the Qt backend's static initialiser; null without Qt.
void set_text_backend(const TextBackend* backend);

}  // namespace ql::gdi

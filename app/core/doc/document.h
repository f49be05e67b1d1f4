// ImageDocument: one open image with its layer stack, the image-sized work
// buffers, the drawing colours, the view geometry and the members other
// parts keep per image. The fields the old pens read keep their order; the
// layout is the native 64-bit one, pinned by the static_asserts below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/doc/doc_extras.h"
#include "core/image/palette.h"
#include "core/image/surface.h"
#include "qlwin.h"
#include "quillet_plugin.h"

// Dirty rectangle: right and bottom excluded.
struct DirtyRect {
    int32_t left, top, right, bottom;
};
// Selection rectangle: all four edges included.
struct SelectionRect {
    int32_t left, top, right, bottom;
};
// Stroke boxes and regions: left, top, width, height.
struct BoxRect {
    int32_t x, y, width, height;
};

// Document flags (low 24 bits).
constexpr uint32_t DOC_MODIFIED = 0x2;
constexpr uint32_t DOC_HAS_FILE = 0x4;
constexpr uint32_t DOC_PALETTE_SCREEN = 0x8;
constexpr uint32_t DOC_MASK_ON = 0x10;
constexpr uint32_t DOC_MASK_VIEW = 0x20;
constexpr uint32_t DOC_MASK_OVER_IMAGE = 0x40;
constexpr uint32_t DOC_MASK_MERGE = 0x80;
constexpr uint32_t DOC_ALL_LAYERS = 0x100;
constexpr uint32_t DOC_GRID = 0x400;
constexpr uint32_t DOC_SNAP = 0x800;
constexpr uint32_t DOC_TRANSPARENCY = 0x1000;
constexpr uint32_t DOC_CURRENT_ONLY = 0x4000;
constexpr uint32_t DOC_WITH_BELOW = 0x8000;
constexpr uint32_t DOC_SELECTION = 0x10000;
constexpr uint32_t DOC_FLOAT_PASTED = 0x40000;
constexpr uint32_t DOC_FRAMES = 0x100000;
constexpr uint32_t DOC_SHAPES = 0x200000;
// Request bits (top byte, REQ_*): the pen interface defines them.

// Layer flags.
constexpr uint32_t LAYER_DELETABLE = 0x1;
constexpr uint32_t LAYER_OPACITY = 0x4;
constexpr uint32_t LAYER_OWN_MASK = 0x10;
constexpr uint32_t LAYER_ALWAYS = 0x100;
constexpr uint32_t LAYER_FRAME_TRANSPARENT = 0x1000;
constexpr uint32_t LAYER_WAIT_INPUT = 0x2000;
constexpr uint32_t LAYER_VISIBLE = 0x10000000;
constexpr uint32_t LAYER_RESERVED_NEW = 0x20000000;
constexpr uint32_t LAYER_FIRST_FLAGS = 0x30000000;
constexpr uint32_t LAYER_ADDED_FLAGS = 0x30000003;

struct LayerRecord {
    uint32_t reserved0;
    DibSurface* image;   // pixels and this layer's copy of the colour table
    DibSurface* backup;  // undo copy of image
    DibSurface* mask;    // 255 editable, 0 protected
    uint32_t flags;
    int32_t transparent;
    int32_t background;
    int32_t opacity;  // tone-pattern level 0..16 with LAYER_OPACITY
    int32_t delay_ms;
    int32_t disposal;
    BoxRect frame_rect;
    char name[64];
    uint8_t mask_colours[256];
    uint32_t reserved376;
};

struct LayerNode {
    LayerNode* prev;
    LayerNode* next;
    int32_t reserved;    // always 0
    LayerRecord* layer;  // null in the head
};

// The application's settings that the core reads: the grid steps and the
// magnifier zoom when a document gets its first layer, the space around
// the image when the view is laid out. Clamped where read.
struct CoreSettings {
    int32_t grid_x = 16;
    int32_t grid_y = 16;
    int32_t use_space = 1;
    int32_t zoom_def_zoom = 10;
};
inline constexpr CoreSettings kDefaultCoreSettings{};

struct ImageDocument {
    LayerNode* layers;  // sentinel head; next is the bottom layer
    LayerNode* current;
    DibSurface* composite;
    DibSurface* swatch;
    DibSurface* brush;  // borrowed from pen_shapes, never freed here
    void* reserved_surface;
    DibSurface* floating;  // owned; null when none
    DibSurface* work;
    uint32_t flags;
    HDC view_dc;
    HPALETTE view_palette;
    HPALETTE saved_palette;
    int32_t origin_x, origin_y;
    int32_t visible_width, visible_height;
    int32_t canvas_x, canvas_y;
    int32_t canvas_width, canvas_height;
    int32_t prev_x, prev_y;
    int32_t point_x, point_y;
    int32_t anchor_x, anchor_y;
    int32_t grid_step_x, grid_step_y;
    int32_t zoom;
    int32_t pattern;
    int32_t primary;
    int32_t secondary;
    int32_t brush_index;
    int32_t layer_count;
    int32_t next_layer_number;
    int32_t magnification;
    BoxRect zoom_region;
    DirtyRect dirty;
    SelectionRect selection;
    uint32_t white_index;
    uint32_t black_index;
    int32_t save_format;
    int32_t gif_bits;
    int32_t gif_loops;
    uint32_t gif_flags;
    char file_name[1024];
    char gif_comment[256];
    DibSurface* strip;  // 256 x 256 scaling surface of the renderer
    StrokeState stroke_state;
    DocumentGrid grid;
    int32_t grid_style;
    FrameList frames;
    ShapeLayer shapes;
    ColourTableTask colour_task;
    RECT client_rect;
    char snack_name[256];
    char snack_creator[256];
    char snack_comment[256];
    int32_t snack_number;
    uint16_t snack_taste;
    uint16_t snack_count;
    uint16_t snack_freshness;
    uint16_t snack_calories;
    uint16_t snack_sound;
    // Fields the old pens never read, so they sit after the pinned layout.
    // The settings in force (the defaults when null); whoever makes the
    // document for a window points it at the application's settings.
    const CoreSettings* settings;
    // Non-zero while the user holds the mask key: plots and lines then
    // protect by the mask as with DOC_MASK_ON. Set by the canvas from its
    // key state, so painting never reads the keyboard itself.
    int32_t mask_key_held;
};

// The positions the old pens read, in the native 64-bit layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(LayerNode, prev) == 0);
static_assert(offsetof(LayerNode, next) == 8);
static_assert(offsetof(LayerNode, layer) == 24);
static_assert(offsetof(LayerRecord, image) == 8);
static_assert(offsetof(LayerRecord, backup) == 16);
static_assert(offsetof(LayerRecord, mask) == 24);
static_assert(offsetof(LayerRecord, flags) == 32);
static_assert(offsetof(LayerRecord, transparent) == 36);
static_assert(offsetof(LayerRecord, background) == 40);
static_assert(offsetof(LayerRecord, opacity) == 44);
static_assert(offsetof(LayerRecord, name) == 72);
static_assert(offsetof(LayerRecord, mask_colours) == 136);
static_assert(sizeof(LayerRecord) == 400);
static_assert(offsetof(ImageDocument, layers) == 0);
static_assert(offsetof(ImageDocument, current) == 8);
static_assert(offsetof(ImageDocument, composite) == 16);
static_assert(offsetof(ImageDocument, brush) == 32);
static_assert(offsetof(ImageDocument, floating) == 48);
static_assert(offsetof(ImageDocument, work) == 56);
static_assert(offsetof(ImageDocument, flags) == 64);
static_assert(offsetof(ImageDocument, view_dc) == 72);
static_assert(offsetof(ImageDocument, origin_x) == 96);
static_assert(offsetof(ImageDocument, origin_y) == 100);
static_assert(offsetof(ImageDocument, prev_x) == 128);
static_assert(offsetof(ImageDocument, point_x) == 136);
static_assert(offsetof(ImageDocument, anchor_x) == 144);
static_assert(offsetof(ImageDocument, zoom) == 160);
static_assert(offsetof(ImageDocument, primary) == 168);
static_assert(offsetof(ImageDocument, dirty) == 208);
static_assert(offsetof(ImageDocument, selection) == 224);
static_assert(offsetof(ImageDocument, white_index) == 240);
static_assert(offsetof(ImageDocument, black_index) == 244);
static_assert(offsetof(ImageDocument, strip) == 1544);
static_assert(offsetof(ImageDocument, grid) == 1616);
static_assert(offsetof(ImageDocument, grid) + offsetof(DocumentGrid, y_lines) == 1648);
static_assert(offsetof(ImageDocument, grid_style) == 1696);
// These follow from the sizes of the frame list and shape layer types.
static_assert(offsetof(ImageDocument, frames) == 1704);
static_assert(offsetof(ImageDocument, shapes) + offsetof(ShapeLayer, overlay) == 1960);
static_assert(offsetof(ImageDocument, shapes) + offsetof(ShapeLayer, key) == 1984);
static_assert(offsetof(ImageDocument, colour_task) == 2016);
#pragma GCC diagnostic pop

// Creation and destruction. A new document uses the default settings.
ImageDocument* DocumentCreate();
void DocumentDestroy(ImageDocument* document);
void DocumentDelete(ImageDocument* document, int flags);
// The settings in force for the document.
const CoreSettings& DocumentSettings(const ImageDocument* document);

// Reading the record.
int32_t DocumentWidth(const ImageDocument* document);
int32_t DocumentHeight(const ImageDocument* document);
int32_t LayerCount(const ImageDocument* document);
LayerRecord* DocumentGetCurrentLayer(const ImageDocument* document);
DibSurface* DocumentGetComposite(const ImageDocument* document);
DibSurface* DocumentGetWork(const ImageDocument* document);
DibSurface* DocumentGetBrush(const ImageDocument* document);
int32_t DocumentGetBrushIndex(const ImageDocument* document);
DibSurface* DocumentGetFloating(const ImageDocument* document);
HDC DocumentGetViewDC(const ImageDocument* document);
uint32_t DocumentGetFlags(const ImageDocument* document);
int32_t DocumentGetPattern(const ImageDocument* document);
int32_t DocumentGetPrimary(const ImageDocument* document);
int32_t DocumentGetSecondary(const ImageDocument* document);
int32_t DocumentGetPrevX(const ImageDocument* document);
int32_t DocumentGetPrevY(const ImageDocument* document);
int32_t DocumentGetPointX(const ImageDocument* document);
int32_t DocumentGetPointY(const ImageDocument* document);
int32_t DocumentGetAnchorX(const ImageDocument* document);
int32_t DocumentGetAnchorY(const ImageDocument* document);
void DocumentGetDirtyRect(const ImageDocument* document, DirtyRect* out);
void DocumentGetSelection(const ImageDocument* document, SelectionRect* out);
char* LayerGetName(LayerRecord* layer);
int32_t LayerGetTransparent(const LayerRecord* layer);

// Writing the record.
void DocumentSetFlags(ImageDocument* document, uint32_t flags);
void DocumentSetModified(ImageDocument* document);
void DocumentSetPrevPoint(ImageDocument* document, int32_t x, int32_t y);
void DocumentSetPoint(ImageDocument* document, int32_t x, int32_t y);
void DocumentSetAnchor(ImageDocument* document, int32_t x, int32_t y);
// Null: the whole image.
void DocumentSetDirtyRect(ImageDocument* document, const DirtyRect* rect);
// Null: the whole image; sets DOC_SELECTION.
void DocumentSetSelection(ImageDocument* document, const SelectionRect* rect);
// Clamps the region into the image and writes the clamped values back.
void DocumentSetZoomRegion(ImageDocument* document, BoxRect* region);
void DocumentSetBrush(ImageDocument* document, DibSurface** table, int32_t index);
void DocumentSetPrimary(ImageDocument* document, int32_t index);
void DocumentSetSecondary(ImageDocument* document, int32_t index);
void DocumentSetPattern(ImageDocument* document, int32_t level);
void DocumentUpdateSwatch(ImageDocument* document);
// Takes ownership of surface (null drops the floating selection).
void DocumentSetFloating(ImageDocument* document, DibSurface* surface);
int32_t DocumentPixelAt(const ImageDocument* document, int32_t x, int32_t y);
void DocumentViewToImage(const ImageDocument* document, int32_t vx, int32_t vy, int32_t* ix, int32_t* iy);
void DocumentImageToView(const ImageDocument* document, int32_t ix, int32_t iy, int32_t* vx, int32_t* vy);

// Helpers shared by the core.
// The bottom layer's record, or null without layers.
LayerRecord* DocumentBottomLayer(const ImageDocument* document);
// The current layer when the document has one whose image is made.
LayerRecord* DocumentCurrentLayerReady(const ImageDocument* document);

// File commands and the dispatch over the open and save format rows.
#include "files/file_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/render/compositor.h"
#include "core/image/dib_image.h"
#include "core/io/file_stream.h"
#include "core/doc/layers.h"
#include "core/image/raster_image.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "files/format_dialogs.h"
#include "files/png.h"
#include "files/qlx_file.h"
#include "files/side_files.h"
#include "lumo32.h"
#include "qlwin/search_path.h"
#include "state/globals.h"
#include "state/tables.h"
#include "state/settings.h"
#include "windows/pen_shapes.h"

// Opens, creates and saves image documents by turning a format row or preset into the matching
// reader or writer. Opening runs from a dialog through OpenRowOfChoice to OpenDocumentByType,
// whose reader fills a fresh document before FinishOpen composes it and settles its name and
// flags. Saving runs from SaveDocument, which settles name, preset and options, to
// WriteDocumentByPreset. Dialogs and message boxes are reached through file_command_ui, some
// formats through file_format_hooks or the functions in the format tables. Open rows count from 0
// and save presets from 1, so preset p is save row p - 1.
int gif_transparent_colour = 0;
// A null hook switches its format off: grid and pac files then fail to open, and room and snack
// saves return 0.
FileFormatHooks file_format_hooks;

namespace {

// The wait cursor while a file is read or written; the previous one after.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, so one call shows the wait cursor and also yields
    // what the destructor must put back.
    WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    // A copy would put the old cursor back a second time, when the copy dies.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

// Lets DocumentPtr delete a half-built document on each early return. A finished one leaves
// through release(), and from then on the caller owns it.
struct DocumentDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using DocumentPtr = std::unique_ptr<ImageDocument, DocumentDeleter>;

// Truncates to size - 1 characters and terminates the result; a null source gives an empty name.
// The name goes through "%s" so that a percent sign in it is not read as a format. Source and
// destination must not overlap.
void CopyName(char* destination, size_t size, const char* source) {
    std::snprintf(destination, size, "%s", source ? source : "");
}

// True for anything stat can reach under that name, a folder included.
bool FileExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

void ComposeWhole(ImageDocument* document) {
    // ComposeDirtyRect takes no area of its own, so the dirty rectangle has to be set first.
    DocumentSetDirtyRect(document, nullptr);
    ComposeDirtyRect(document);
}

// The composite as a flat picture: the palette spread and every layer
// composed with the mask view off; the view's composite comes back after.
class FlatComposite {
public:
    // The flags are saved before the mask bit is cleared, because the destructor decides from the
    // saved copy. The palette call comes before composing so that the composite is built after the
    // colours are brought up to date.
    explicit FlatComposite(ImageDocument* document) : document_(document), flags_(document->flags) {
        document_->flags &= ~DOC_MASK_VIEW;
        DocumentPaletteChanged(document_, 0);
        ComposeWhole(document_);
    }
    ~FlatComposite() {
        // Composes again only when the mask view was on at construction; otherwise the flat
        // composite simply stays as the document's current one.
        if (flags_ & DOC_MASK_VIEW) {
            document_->flags |= DOC_MASK_VIEW;
            ComposeWhole(document_);
        }
    }
    FlatComposite(const FlatComposite&) = delete;
    FlatComposite& operator=(const FlatComposite&) = delete;
    // Use the surface only while this object lives, since the destructor may compose the mask view
    // into the document again.
    DibSurface* surface() const { return DocumentGetComposite(document_); }

private:
    ImageDocument* document_;
    uint32_t flags_;
};

// Colours must hold a full table of kSurfaceTableBytes. The sync follows the copy because writing
// the table in place does not by itself tell the surface that it changed.
void SetLayerColours(LayerRecord* layer, const RGBQUAD* colours) {
    std::memcpy(SurfaceColours(layer->image), colours, kSurfaceTableBytes);
    SurfaceSyncPalette(layer->image);
}

// Copies an 8-bit image (x from the left, y from the top) into the surface
// at (x, y), clipped on both sides.
void CopyIntoSurface(DibSurface* target, int32_t x, int32_t y, const BITMAPINFOHEADER* info, const BYTE* bits) {
    const int32_t width = info->biWidth;
    // A negative biHeight marks an image stored top row first; the sign picks the row order below
    // and the magnitude is the height.
    const int32_t height = info->biHeight < 0 ? -info->biHeight : info->biHeight;
    const int32_t tw = SurfaceWidth(target), th = SurfaceHeight(target);
    const int64_t source_stride = SurfaceStride(width), target_stride = SurfaceStride(tw);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= th) continue;
        // Source_row turns a row counted from the top into its place in memory. In a bottom-up
        // image 4 rows high, top row 0 is stored row 3. The target is taken as bottom-up, so with
        // th = 10 and ty = 0 the row is written at stored row 9.
        const int32_t source_row = info->biHeight < 0 ? row : height - 1 - row;
        const BYTE* from = bits + source_row * source_stride;
        BYTE* to = target->bits + (th - 1 - ty) * target_stride;
        // Start and end are source columns. With x = -3, a width of 10 and a target 5 wide, start
        // is 3 and end is min(10, 8) = 8, so 5 bytes land at target column 0. The subtraction is
        // done in 64 bits because a large negative x would overflow 32.
        const int32_t start = std::max<int32_t>(0, -x);
        const int32_t end = std::min<int64_t>(width, static_cast<int64_t>(tw) - x);
        if (end > start) std::memcpy(to + x + start, from + start, static_cast<size_t>(end - start));
    }
}

// Finishes a successful open: the name, the composite, the brush, the flags.
void FinishOpen(ImageDocument* document, const char* path, int preset, bool has_file, bool gif) {
    // A null path keeps the name the reader stored, which is how a grid file opened with its
    // bitmap ends up under the bitmap's name.
    if (path) CopyName(document->file_name, sizeof document->file_name, path);
    ComposeWhole(document);
    if (pen_shapes[0]) DocumentSetBrush(document, pen_shapes, 0);
    // Cleared after composing and setting the brush, so that nothing those steps do leaves a
    // freshly opened picture marked as modified.
    document->flags &= ~DOC_MODIFIED;
    if (has_file) document->flags |= DOC_HAS_FILE;
    document->save_format = preset;
    // ReadGif takes gif_bits from the file, so its value must survive; the other formats start
    // with the full 8 bits.
    if (!gif) document->gif_bits = 8;
}

// "default.qlf" from the program's or the current folder into the layer.
void LoadDefaultPalette(ImageDocument* document) {
    char path[kFileNameBytes];
    DWORD n = SearchPathA(nullptr, "default.qlf", nullptr, sizeof path, path, nullptr);
    // SearchPathA returns 0 when the file is not found and the needed size when the buffer is too
    // small. In both cases path holds no usable name and the layer keeps its colours.
    if (n == 0 || n >= sizeof path) return;
    LayerRecord* layer = DocumentCurrentLayerReady(document);
    RGBQUAD table[256];
    // The file is read into a copy of the layer's table, so a failed read leaves the layer as it
    // was, and entries the reader does not set keep their present colours.
    std::memcpy(table, SurfaceColours(layer->image), sizeof table);
    if (!ReadPaletteFile(path, table)) return;
    SetLayerColours(layer, table);
    DocumentPaletteChanged(document, 0);
}

// ---- Readers by row ----

int ReadPng(ImageDocument* document, const char* path) {
    PngCodec codec;
    std::unique_ptr<RasterImage> image(PngLoad(codec, path, nullptr));
    if (!image || !image->HasPixels()) return 0;
    // The cast relies on the loaded image keeping its pixels in a DibPixelStorage.
    auto* storage = static_cast<DibPixelStorage*>(image->storage);
    if (!storage || !storage->dib) return 0;
    DibImage eight(8);
    // Brings the picture to 8 bits whatever its depth in the file, because a layer holds one
    // palette index per pixel.
    if (!eight.CopyFrom(*storage->dib)) return 0;
    if (!DocumentInitBlank(document, eight.Width(), eight.Height())) return 0;
    LayerRecord* layer = DocumentCurrentLayerReady(document);
    SetLayerColours(layer, eight.colours);
    // The whole block is copied at once, which needs the layer and the converted image to agree in
    // stride and row order as well as in width and height.
    std::memcpy(layer->image->bits, eight.pixels, static_cast<size_t>(eight.Stride()) * eight.Height());
    // A negative key means the file named none, and the layer then keeps its own default.
    if (codec.transparent_key >= 0) layer->transparent = codec.transparent_key;
    if (codec.background_key >= 0) layer->background = codec.background_key;
    SurfaceSyncPalette(layer->image);
    // The backup is taken once pixels and colours are both in place, so it matches the picture as
    // opened.
    SurfaceCopy(layer->backup, layer->image);
    return 1;
}

int ReadGrid(ImageDocument* document, const char* path, bool* with_bmp) {
    *with_bmp = false;
    if (!file_format_hooks.read_grid_file) return 0;
    std::string bmp(path);
    // Looks for a bitmap beside the grid file by swapping the last three characters, so "room.abc"
    // leads to "room.bmp". The test against path below keeps a file that already ends in "bmp"
    // from being loaded as its own picture.
    if (bmp.size() >= 3) bmp.replace(bmp.size() - 3, 3, "bmp");
    if (bmp != path && DocumentInitFromBmp(document, bmp.c_str())) {
        *with_bmp = true;
        // The document takes the bitmap's name, and with_bmp tells OpenDocumentByType to leave
        // that name alone.
        CopyName(document->file_name, sizeof document->file_name, bmp.c_str());
    }
    FileStream stream;
    if (!stream.Open(path, STREAM_READ)) return 0;
    const int read = file_format_hooks.read_grid_file(stream, document);
    stream.Close();
    // The reader must leave at least one layer, since the steps below work on the current one.
    if (!read || document->layer_count <= 0) return 0;
    // With a bitmap the colours came from that file, and the default palette would replace them.
    if (!*with_bmp) LoadDefaultPalette(document);
    document->flags |= DOC_GRID;
    LayerSnapshot(DocumentCurrentLayerReady(document));
    return 1;
}

// Colour distance for remapping a frame's own colours onto the global ones.
int NearestEntry(const RGBQUAD* table, const RGBQUAD& colour, int skip) {
    // Returns the entry with the smallest squared RGB distance, leaving out index skip; -1 leaves
    // out none. The strict comparison gives ties to the lowest index. Even with skip = 0 the
    // starting value 0 is replaced, since any real distance is below INT64_MAX.
    int best = 0;
    int64_t best_distance = INT64_MAX;
    for (int i = 0; i < 256; ++i) {
        if (i == skip) continue;
        const int dr = table[i].rgbRed - colour.rgbRed, dg = table[i].rgbGreen - colour.rgbGreen,
                  db = table[i].rgbBlue - colour.rgbBlue;
        const int64_t distance = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

// A frame with colours of its own gets its pixels renumbered onto the global
// table. A colour the global table lacks takes a free entry past the table's
// own size while there is one (never the frame's transparent index), else
// the nearest global colour; the transparent index keeps its number.
void RemapFrameOntoGlobal(GifFrame* frame, RGBQUAD* global, int* used) {
    // The colour table follows the 40-byte header directly, so the frame's image must be 8 bits
    // with 256 entries.
    const RGBQUAD* local = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(frame->dib) + 40);
    const int transparent = frame->transparent_index;
    auto same_colour = [](const RGBQUAD& a, const RGBQUAD& b) {
        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
    };
    // Only the indexes the frame uses matter.
    bool present[256] = {};
    // Unused local colours are left out so that they do not take up free entries that later frames
    // may need.
    const int32_t width = frame->dib->biWidth;
    const int32_t height = frame->dib->biHeight < 0 ? -frame->dib->biHeight : frame->dib->biHeight;
    const int64_t stride = SurfaceStride(width);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) present[frame->bits[y * stride + x]] = true;
    uint8_t map[256];
    bool identity = true;
    for (int i = 0; i < 256; ++i) {
        map[i] = static_cast<uint8_t>(i);
        // An index stays as it is when no pixel uses it, when it is the transparent one, or when
        // the global table already has the same colour there. The test against *used matters
        // because entries past it are still free and hold no agreed colour.
        if (!present[i] || i == transparent || (i < *used && same_colour(local[i], global[i]))) continue;
        int found = -1;
        for (int g = 0; g < *used && found < 0; ++g)
            if (g != transparent && same_colour(local[i], global[g])) found = g;
        if (found < 0) {
            while (*used < 256 && *used == transparent) ++*used;
            // With 4 entries in use and a colour the table lacks, the colour goes to entry 4 and
            // *used becomes 5. If 4 is the frame's transparent index, the loop above steps over
            // it, so the colour goes to 5 and *used becomes 6.
            if (*used < 256) {
                found = (*used)++;
                global[found] = local[i];
                global[found].rgbReserved = 0;
            } else {
                // The transparent index is left out here too, or an opaque pixel would turn
                // transparent.
                found = NearestEntry(global, local[i], transparent);
            }
        }
        map[i] = static_cast<uint8_t>(found);
        identity = identity && found == i;
    }
    if (identity) return;
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = frame->bits + y * stride;
        // Each pixel is looked up once in the finished map. Recolouring index by index instead
        // could renumber a pixel twice when one index maps onto another that is itself remapped.
        for (int32_t x = 0; x < width; ++x) row[x] = map[row[x]];
    }
}

// Copes with a partly filled animation: a missing frame array, null frames and frames without an
// image are skipped. The two pointers are cleared so that a second call finds nothing to free.
void FreeAnimation(GifAnimation& animation) {
    for (uint32_t k = 0; animation.frames && k < animation.frame_count; ++k) {
        GifFrame* frame = animation.frames[k];
        if (!frame) continue;
        if (frame->dib) _LumoDestroyDIB(frame->dib);
        GlobalFree(frame);
    }
    if (animation.frames) GlobalFree(animation.frames);
    if (animation.palette) GlobalFree(animation.palette);
    animation.frames = nullptr;
    animation.palette = nullptr;
}

int ReadGif(ImageDocument* document, const char* path) {
    GifAnimation animation{};
    if (!_LumoOpenGIFEx(path, &animation)) {
        // A failed open may have allocated part of the animation, and the Release guard does not
        // exist yet at this point.
        FreeAnimation(animation);
        return 0;
    }
    // From here on the guard frees the animation on every return. The layers copy pixels and
    // colours out of it, so nothing in the document points into the freed blocks.
    struct Release {
        GifAnimation& a;
        ~Release() { FreeAnimation(a); }
    } release{animation};
    if (animation.frame_count == 0 || !animation.frames || !animation.palette) return 0;
    // The blank document brings the first layer, so the loop below adds one less than the number
    // of frames.
    if (!DocumentInitBlank(document, static_cast<int32_t>(animation.width), static_cast<int32_t>(animation.height)))
        return 0;
    for (uint32_t k = 1; k < animation.frame_count; ++k)
        if (!DocumentAddLayer(document)) return 0;
    // Every frame's colours onto the global table first: all layers share it.
    int used = 1 << std::clamp<uint32_t>(animation.bits_per_pixel, 1, 8);
    // A separate pass before any layer is filled, because a later frame may still add colours to
    // the table that the earlier layers receive too. It also checks each frame's pointers, so the
    // second pass can use them directly.
    for (uint32_t k = 0; k < animation.frame_count; ++k) {
        GifFrame* frame = animation.frames[k];
        if (!frame || !frame->dib || !frame->bits) return 0;
        RemapFrameOntoGlobal(frame, animation.palette, &used);
    }
    // The layers form a ring: the walk starts after the head node and ends on coming back to it.
    LayerNode* node = document->layers->next;
    for (uint32_t k = 0; k < animation.frame_count && node != document->layers; ++k, node = node->next) {
        GifFrame* frame = animation.frames[k];
        LayerRecord* layer = node->layer;
        // A frame may cover only part of the picture, so the layer is filled with the background
        // index first and the frame is drawn over it.
        _LumoFillDIB(layer->image->header, layer->image->bits, static_cast<int32_t>(animation.background_index & 0xFF));
        CopyIntoSurface(layer->image, static_cast<int32_t>(frame->left), static_cast<int32_t>(frame->top), frame->dib,
                        frame->bits);
        SetLayerColours(layer, animation.palette);
        SurfaceCopy(layer->backup, layer->image);
        BoxRect rect{static_cast<int32_t>(frame->left), static_cast<int32_t>(frame->top), frame->dib->biWidth,
                     frame->dib->biHeight < 0 ? -frame->dib->biHeight : frame->dib->biHeight};
        // The frame's place is kept with the layer so that WriteAnimatedGif can cut the same part
        // out again when saving.
        LayerSetFrameRect(layer, &rect);
        // GIF delays are in hundredths of a second and the layer's in milliseconds, so 5 becomes
        // 50. A value that is negative as a signed number leaves the layer's own delay in place.
        if (static_cast<int32_t>(frame->delay) >= 0) layer->delay_ms = static_cast<int32_t>(frame->delay) * 10;
        layer->disposal = static_cast<int32_t>(frame->disposal);
        if (frame->transparent_index >= 0) {
            layer->transparent = frame->transparent_index;
            layer->flags |= LAYER_FRAME_TRANSPARENT;
            document->gif_flags |= GIF_TRANSPARENT;
        }
        if (frame->user_input) layer->flags |= LAYER_WAIT_INPUT;
    }
    if (animation.interlace) document->gif_flags |= GIF_INTERLACED;
    // A single frame is a still picture and gets neither flag.
    if (animation.frame_count >= 2) {
        document->gif_flags |= GIF_ANIMATED;
        document->flags |= DOC_CURRENT_ONLY;
    }
    document->gif_bits = static_cast<int32_t>(std::clamp<uint32_t>(animation.bits_per_pixel, 1, 8));
    document->gif_loops = animation.loop_count;
    CopyName(document->gif_comment, sizeof document->gif_comment, animation.comment);
    return 1;
}

// Bytes of an image's colour table and rows, from its header.
bool ImageSizes(const BITMAPINFOHEADER* info, int64_t* table_bytes, int64_t* row_bytes) {
    // Requires the 40-byte BITMAPINFOHEADER or a longer one, so that the fields read below are
    // there. The older 12-byte core header is refused.
    if (!info || info->biSize < 40) return false;
    const int64_t width = info->biWidth;
    // Widened before the sign is changed, since the lowest 32-bit value has no positive
    // counterpart.
    const int64_t height = info->biHeight < 0 ? -int64_t(info->biHeight) : int64_t(info->biHeight);
    const int depth = info->biBitCount;
    if (width < 1 || width > kSurfaceMaxSide || height < 1 || height > kSurfaceMaxSide) return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return false;
    if (info->biCompression != BI_RGB) return false;
    // Depths up to 8 have a full table, so 8 bits gives 256 entries or 1024 bytes; 24 and 32 bits
    // have none. Rows are rounded up to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes.
    const int64_t entries = depth <= 8 ? (int64_t(1) << depth) : 0;
    *table_bytes = entries * 4;
    *row_bytes = ((width * depth + 31) / 32) * 4 * height;
    // Keeps the pixel size within a signed 32-bit count. Both outputs are already set by now, so
    // the return value decides whether they may be used.
    return *row_bytes < (int64_t(1) << 31);
}

// When the plug-in keeps its blocks, they are not freed here, and they are not measured with
// GlobalSize, as they need not be global blocks.
bool LoaderOwned(const PluginImageSet* set) { return (set->flags & IMAGESET_PLUGIN_OWNS) != 0; }

// Image i of a checked set, read as 8 bits through the DIB image class
// (every image, whatever its depth).
bool ConvertImage(const PluginImageSet* set, uint32_t index, DibImage* out) {
    BITMAPINFOHEADER* header = set->headers[index];
    // Only image 0 can be alpha-keyed, and only at 32 bits. It is quantised straight from the
    // set's header and bits, while the rest goes through an attached DibImage.
    if (index == 0 && (set->flags & IMAGESET_ALPHA_KEYED) && header->biBitCount == 32) {
        const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        return out->Create(header->biWidth, height) && out->QuantizeKeyedTo8Bit(header, set->bits[index]);
    }
    DibImage source(header->biBitCount);
    source.Attach(header, set->bits[index]);
    const int converted = out->CopyFrom(source);
    source.Attach(nullptr, nullptr);   // the set keeps its blocks
    return converted != 0;
}

// An image whose colours differ from the table gets each pixel renumbered
// to the table's nearest colour.
void RemapOntoTable(DibImage* image, const RGBQUAD* table) {
    uint8_t map[256];
    bool same = true;
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = image->colours[i];
        const bool equal =
            c.rgbRed == table[i].rgbRed && c.rgbGreen == table[i].rgbGreen && c.rgbBlue == table[i].rgbBlue;
        // A colour already at its own index keeps it even if an equal one stands earlier in the
        // table. Passing -1 leaves every entry open to the search.
        map[i] = static_cast<uint8_t>(equal ? i : NearestEntry(table, c, -1));
        same = same && map[i] == i;
    }
    // Nothing to renumber when each index maps to itself, which also covers colours that differ a
    // little but are still nearest to their own entry.
    if (same) return;
    const uint32_t stride = image->Stride();
    for (int y = 0; y < image->Height(); ++y) {
        uint8_t* row = image->pixels + size_t(y) * stride;
        for (int x = 0; x < image->Width(); ++x) row[x] = map[row[x]];
    }
}

// ---- Writers by preset ----

int WritePng(ImageDocument* document, const char* path) {
    FlatComposite flat(document);
    DibSurface* composite = flat.surface();
    LayerRecord* current = DocumentCurrentLayerReady(document);
    LayerRecord* bottom = DocumentBottomLayer(document);
    if (!SurfaceReady(composite) || !current || !bottom) return 0;
    // The saved size comes from the bottom layer, not from the composite; the copy below is
    // limited to the smaller of the two in each direction.
    const int32_t width = SurfaceWidth(bottom->image), height = SurfaceHeight(bottom->image);
    std::unique_ptr<RasterImage> image(NewRasterImage(8, 0));
    if (!image || !image->Create(width, height, -1)) return 0;
    Palette palette;
    std::memcpy(palette.entries, SurfaceColours(composite), sizeof palette.entries);
    image->SetPalette(palette);
    const int64_t stride = SurfaceStride(SurfaceWidth(composite));
    const int32_t cw = std::min(width, SurfaceWidth(composite)), ch = std::min(height, SurfaceHeight(composite));
    for (int32_t y = 0; y < ch; ++y) {
        // The composite is stored bottom row first and the raster image is addressed from the top,
        // so row 0 is fetched from the last stored row.
        const BYTE* row = composite->bits + (SurfaceHeight(composite) - 1 - y) * stride;
        std::memcpy(image->PixelAddress(0, y), row, static_cast<size_t>(cw));
    }
    PngCodec codec;
    codec.wanted_interlace = pngInterlace ? 1 : 0;
    // A key of -1 means that no such colour is written, the same convention ReadPng follows when
    // it tests for >= 0.
    codec.transparent_key = pngTransparent ? current->transparent : -1;
    codec.background_key = pngBackground ? current->background : -1;
    return PngSave(codec, path, image.get());
}

int WriteSingleGif(ImageDocument* document, const char* path) {
    FlatComposite flat(document);
    DibSurface* composite = flat.surface();
    if (!SurfaceReady(composite)) return 0;
    // The colour comes from the global that SaveDocument sets from the current layer before the
    // GIF dialog runs; -1 means no transparency.
    const int transparent = (document->gif_flags & GIF_TRANSPARENT) ? gif_transparent_colour : -1;
    return _LumoSaveGIF(path, composite->header, composite->bits, std::clamp(document->gif_bits, 1, 8),
                        (document->gif_flags & GIF_INTERLACED) ? 1 : 0, transparent, document->gif_comment);
}

int WriteForSaver(ImageDocument* document, const char* path, int row) {
    // Rows below kBuiltinFormatCount are written by this program itself and have no saver to call.
    if (row < kBuiltinFormatCount || row >= save_formats.count || !save_formats.functions[row]) return 0;
    LayerRecord* current = DocumentCurrentLayerReady(document);
    if (!current) return 0;
    // Set entry 0 points straight into the composite, so this object has to outlive the saver's
    // call.
    FlatComposite flat(document);
    DibSurface* composite = flat.surface();
    if (!SurfaceReady(composite)) return 0;
    PluginImageSet set{};
    set.size = sizeof set;
    set.flags = IMAGESET_SEPARATE_BITS | IMAGESET_HAS_BACKGROUND;
    if (document->flags & DOC_TRANSPARENCY) set.flags |= IMAGESET_HAS_TRANSPARENT;
    set.transparent_index = current->transparent;
    set.background_index = current->background;
    // Image 0 is the composite and the layers follow in list order, so a document of three layers
    // passes four images. DocumentFromImageSet instead makes a layer of image 0 too.
    set.count = static_cast<uint32_t>(document->layer_count) + 1;
    set.headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GPTR, sizeof(BITMAPINFOHEADER*) * set.count));
    set.bits = static_cast<BYTE**>(GlobalAlloc(GPTR, sizeof(BYTE*) * set.count));
    int result = 0;
    if (set.headers && set.bits) {
        set.headers[0] = composite->header;
        set.bits[0] = composite->bits;
        uint32_t i = 1;
        // The bound on i keeps the walk inside the two arrays even if the list were longer than
        // layer_count says.
        for (LayerNode* node = document->layers->next; node != document->layers && i < set.count;
             node = node->next, ++i) {
            set.headers[i] = node->layer->image->header;
            set.bits[i] = node->layer->image->bits;
        }
        result = save_formats.functions[row](path, &set);
    }
    // Only the two pointer arrays were allocated here; the headers and bits still belong to the
    // document.
    GlobalFree(set.headers);
    GlobalFree(set.bits);
    return result;
}

std::string ChosenExtension(int table, int row) {
    const FormatTable& formats = table == 0 ? open_formats : save_formats;
    // Gives an empty string for a row outside the table, which AppendSaveExtension treats as
    // nothing to add.
    if (row < 0 || row >= formats.count) return std::string();
    // The length is bounded by the field size, so an extension that fills its field without a
    // terminator is still read correctly.
    return std::string(formats.extensions[row], strnlen(formats.extensions[row], kFormatExtensionSize));
}

// The save dialog's name with the row's extension; asks before replacing a
// file whose name the dialog did not show. False: do not save.
bool FinalSaveName(HWND owner, FileDialogRequest& request, const std::string& extension) {
    char chosen[kFileNameBytes];
    CopyName(chosen, sizeof chosen, request.name);
    if (!AppendSaveExtension(request.name, sizeof request.name, extension.c_str())) return false;
    // The save dialog asks about replacing the name the user saw. If "cat" has become "cat.png",
    // nobody has been asked about that file yet, so the question is put here.
    if (std::strcmp(chosen, request.name) != 0 && FileExists(request.name)) {
        char text[kFileNameBytes + 64];
        std::snprintf(text, sizeof text, "%s existe déjà.\nVoulez-vous le remplacer ?", request.name);
        const char* caption = request.title ? request.title : "";
        if (file_command_ui.message_box(owner, text, caption, MB_YESNO | MB_ICONWARNING) != IDYES) return false;
    }
    return true;
}

// Why a file could not be written, as far as its folder tells: empty when
// nothing there explains it.
std::string SaveFailureReason(const char* path) {
    std::string folder = path;
    const size_t slash = folder.rfind('/');
    // A name without a slash lies in the current folder, and one whose last slash comes first lies
    // in the root, where cutting at the slash would leave an empty name.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "The folder does not exist.";
    // Creating a file in a folder needs both write and search permission on it, hence the two
    // bits.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "The folder cannot be written to.";
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return "A folder has that name.";
    return std::string();
}

// A save that failed says so, naming the file and the reason. Writers with
// dialogs of their own (pet-mail files, saver plug-ins) return 0 when the
// user cancels them too, and report their own errors: for those the box
// shows only when the folder explains the failure. The old file is left as
// it was (every writer saves through a replacement file).
void ReportFailedSave(HWND owner, const char* path, bool writer_has_dialog, DWORD last_error) {
    // The folder's state comes before last_error because it is more exact, and because it is the
    // only evidence that counts for writers with a dialog of their own.
    std::string reason = SaveFailureReason(path);
    if (reason.empty()) {
        if (writer_has_dialog) return;
        reason = last_error == ERROR_DISK_FULL       ? "The disk is full."
                 : last_error == ERROR_ACCESS_DENIED ? "Access is denied."
                                                     : "The file could not be written.";
    }
    const std::string text = "Cannot save " + std::string(path) + "\n" + reason;
    file_command_ui.message_box(owner, text.c_str(), "Save Error", MB_OK | MB_ICONERROR);
}

// ---- The real dialogs (the option dialogs live with their resources) ----

bool RealChooseFile(FileDialogRequest* request) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request->owner;
    ofn.lpstrFilter = request->filter;
    ofn.nFilterIndex = static_cast<DWORD>(request->filter_index);
    ofn.lpstrFile = request->name;
    // The name buffer serves both ways: it offers the starting name and receives the chosen one.
    // Its size is taken with sizeof, so the field must remain an array.
    ofn.nMaxFile = sizeof request->name;
    ofn.lpstrTitle = request->title;
    ofn.lpstrDefExt = request->default_extension;
    ofn.Flags = request->save ? (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST)
                              : (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    const BOOL chosen = request->save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) return false;
    // Written back only after a choice, because callers derive the format from this 1-based
    // number.
    request->filter_index = static_cast<int>(ofn.nFilterIndex);
    return true;
}

int RealMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

// Chooses an open row: entry 1 by the extension, entry k by row k - 2.
int OpenRowOfChoice(const FileDialogRequest& request) {
    // Entry 1 of the open list stands for all formats together, so the extension has to decide; -1
    // means that no format claims it.
    if (request.filter_index <= 1) {
        int row = -1;
        return FindFormatByExtension(request.name, &row, nullptr, 0) ? row : -1;
    }
    // Entry 2 is the first single format, which is row 0. This holds only for lists built with an
    // "all" entry and first_row 0.
    const int row = request.filter_index - 2;
    return row < open_formats.count ? row : -1;
}

}  // namespace

// The order of the functions must match the order of the fields in FileCommandUi.
FileCommandUi DefaultFileCommandUi() {
    return FileCommandUi{RealChooseFile, RealMessageBox, NewDialog, BmpDialog, PngDialog, GifDialog};
}
// Commands in this file reach their dialogs and questions through this table, so replacing an
// entry redirects all of them at once.
FileCommandUi file_command_ui = DefaultFileCommandUi();

// Builds pairs of description and pattern, each ended by a zero, with one more zero to end the
// list. The zeros are part of the string, so callers pass c_str() and must keep the string alive
// while the dialog runs. Without the "all" entry, entry k stands for row first_row + k - 1.
std::string FormatFilterList(int table, int first_row, const char* all) {
    const FormatTable& formats = table == 0 ? open_formats : save_formats;
    std::string list;
    if (all) {
        list += all;
        list += '\0';
        for (int r = first_row; r < formats.count; ++r) {
            if (r > first_row) list += ';';
            list += "*." + ChosenExtension(table, r);
        }
        list += '\0';
    }
    for (int r = first_row; r < formats.count; ++r) {
        list.append(formats.descriptions[r], strnlen(formats.descriptions[r], kFormatDescriptionSize));
        list += '\0';
        list += "*." + ChosenExtension(table, r);
        list += '\0';
    }
    list += '\0';
    return list;
}

bool AppendSaveExtension(char* name, size_t size, const char* extension) {
    const size_t length = strnlen(name, size);
    const size_t l = std::strlen(extension);
    // No terminator within size means the buffer holds no proper name, which is a failure. An
    // empty extension leaves a proper name as it is and succeeds.
    if (length == size || l == 0) return length < size;
    // A dot exactly l places before the end counts as an extension already present. For "cat.png"
    // and "png" the length is 7, and name[3] is the dot.
    if (length > l && name[length - l - 1] == '.') return true;
    // Counts the dot and the terminator: "cat" with "png" needs 3 + 1 + 3 + 1 = 8 bytes. The name
    // is untouched when that does not fit.
    if (length + 1 + l + 1 > size) return false;
    name[length] = '.';
    std::memcpy(name + length + 1, extension, l + 1);
    return true;
}

ImageDocument* NewBlankDocument(int width, int height) {
    // Sizes out of range are pulled to the nearest allowed one instead of being refused, and the
    // message below shows the corrected size.
    width = std::clamp(width, 1, kSurfaceMaxSide);
    height = std::clamp(height, 1, kSurfaceMaxSide);
    DocumentPtr document(DocumentCreateForWindow());
    if (!document || !DocumentInitBlank(document.get(), width, height)) {
        char text[128];
        std::snprintf(text, sizeof text, "Impossible de créer une image de %d x %d.", width, height);
        file_command_ui.message_box(frame_window, text, "Nouveau", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    // Remembered only after the document could be made, so a size that failed is not offered again
    // by NewImageCommand.
    defaultbmp_width = width;
    defaultbmp_height = height;
    LayerRecord* layer = DocumentCurrentLayerReady(document.get());
    _LumoFillDIB(layer->image->header, layer->image->bits, 255);
    LoadDefaultPalette(document.get());
    // Taken after the fill and the palette, so that the snapshot holds the finished blank picture.
    LayerSnapshot(layer);
    CopyName(document->file_name, sizeof document->file_name, "無題.qlx");
    ComposeWhole(document.get());
    if (pen_shapes[0]) DocumentSetBrush(document.get(), pen_shapes, 0);
    // Without DOC_HAS_FILE a quick save goes to the file dialog instead of writing to the
    // placeholder name.
    document->flags &= ~(DOC_MODIFIED | DOC_HAS_FILE);
    return document.release();
}

ImageDocument* NewImageCommand(HWND owner) {
    int width = defaultbmp_width, height = defaultbmp_height;
    if (!file_command_ui.new_dialog(owner, &width, &height)) return nullptr;
    return NewBlankDocument(width, height);
}

bool ImageSetImageUsable(const PluginImageSet* set, uint32_t index) {
    if (!set || !set->headers || !set->bits || index >= set->count) return false;
    const BITMAPINFOHEADER* header = set->headers[index];
    const BYTE* bits = set->bits[index];
    if (!header || !bits) return false;
    // Blocks the host frees are global blocks: they must hold the header
    // before it is read, then what the header says.
    const int64_t header_block =
        LoaderOwned(set) ? 0 : static_cast<int64_t>(GlobalSize(const_cast<BITMAPINFOHEADER*>(header)));
    // Checked before ImageSizes reads the header; a smaller block would be read past its end.
    if (!LoaderOwned(set) && header_block < 40) return false;
    int64_t table_bytes = 0, row_bytes = 0;
    if (!ImageSizes(header, &table_bytes, &row_bytes)) return false;
    // Blocks the plug-in keeps cannot be measured, so for them the header's own limits are the
    // whole check.
    if (LoaderOwned(set)) return true;
    const int64_t needed = int64_t(header->biSize) + table_bytes;
    if (set->flags & IMAGESET_SEPARATE_BITS) {
        // With separate blocks each must be big enough by itself: header plus colour table in one,
        // all rows in the other.
        const int64_t bits_block = static_cast<int64_t>(GlobalSize(const_cast<BYTE*>(bits)));
        return header_block >= needed && bits_block >= row_bytes;
    }
    const auto* start = reinterpret_cast<const uint8_t*>(header);
    // In a single block the pixels must begin after the header and table and not past the block's
    // end. An 8-bit image with a 40-byte header needs bits at offset 1064 or later.
    if (bits < start + needed || bits > start + header_block) return false;
    // Compares the bytes left after bits with the rows' size, which avoids forming a pointer past
    // the block.
    return (start + header_block) - bits >= row_bytes;
}

int DocumentFromImageSet(ImageDocument* document, const PluginImageSet* set) {
    if (!set || set->count < 1 || !set->headers || !set->bits) return 0;
    // All images are checked before the document is touched, so a bad later image is found while
    // nothing has been built yet.
    for (uint32_t i = 0; i < set->count; ++i)
        if (!ImageSetImageUsable(set, i)) return 0;
    DibImage first(8);
    if (!ConvertImage(set, 0, &first)) return 0;
    if (!DocumentInitBlank(document, first.Width(), first.Height())) return 0;
    LayerRecord* bottom = DocumentCurrentLayerReady(document);
    // The first image's colours become the table for every layer, and later images are renumbered
    // onto them.
    SetLayerColours(bottom, first.colours);
    std::memcpy(bottom->image->bits, first.pixels, static_cast<size_t>(first.Stride()) * first.Height());
    SurfaceCopy(bottom->backup, bottom->image);
    for (uint32_t i = 1; i < set->count; ++i) {
        // The next line takes the current layer as the new one, so it relies on DocumentAddLayer
        // making that layer current.
        if (!DocumentAddLayer(document)) return 0;
        LayerRecord* layer = DocumentCurrentLayerReady(document);
        DibImage image(8);
        if (!ConvertImage(set, i, &image)) return 0;
        RemapOntoTable(&image, first.colours);
        // Copied at the top left and clipped, so a later image may differ in size from the first,
        // which sets the document's size.
        CopyIntoSurface(layer->image, 0, 0, image.info, image.pixels);
        SetLayerColours(layer, first.colours);
        SurfaceCopy(layer->backup, layer->image);
    }
    // Runs after all layers exist, because the set names a single transparent and a single
    // background index for the whole picture.
    for (LayerNode* node = document->layers->next; node != document->layers; node = node->next) {
        LayerRecord* layer = node->layer;
        if (set->flags & IMAGESET_HAS_TRANSPARENT) layer->transparent = set->transparent_index & 0xFF;
        if (set->flags & IMAGESET_HAS_BACKGROUND) layer->background = set->background_index & 0xFF;
    }
    DocumentSelectLayer(document, 1);
    return 1;
}

void FreeImageSet(PluginImageSet* set) {
    // A set whose blocks the plug-in keeps is left entirely alone, its pointer arrays included.
    if (!set || LoaderOwned(set)) return;
    for (uint32_t i = 0; set->headers && i < set->count; ++i) {
        // Without separate bits the pixels lie inside the header's block, and freeing them as a
        // block of their own would be an error.
        if ((set->flags & IMAGESET_SEPARATE_BITS) && set->bits && set->bits[i]) GlobalFree(set->bits[i]);
        if (set->headers[i]) GlobalFree(set->headers[i]);
    }
    if (set->headers) GlobalFree(set->headers);
    if (set->bits) GlobalFree(set->bits);
    // Clearing the pointers and the count makes a second call do nothing.
    set->headers = nullptr;
    set->bits = nullptr;
    set->count = 0;
}

ImageDocument* OpenDocumentByType(const char* path, int row) {
    // The larger of the two limits keeps the built-in rows usable even when the table lists fewer;
    // the default case checks again against the table itself.
    if (!path || row < 0 || row >= std::max(open_formats.count, kBuiltinFormatCount)) return nullptr;
    WaitCursor wait;
    DocumentPtr document(DocumentCreateForWindow());
    if (!document) return nullptr;
    // Cleared before the reader runs, since readers such as ReadGif and ReadGrid add their own
    // flags.
    document->flags = 0;
    int preset = 0;
    bool has_file = true;
    const char* name = path;
    switch (row) {
    case kOpenRowQlx:
        if (!LoadQlxFile(path, document.get())) return nullptr;
        preset = kPresetQlx;
        break;
    case kOpenRowBmp:
        if (!DocumentInitFromBmp(document.get(), path)) return nullptr;
        preset = kPresetBmp;
        break;
    case kOpenRowPng:
        if (!ReadPng(document.get(), path)) return nullptr;
        preset = kPresetPng;
        break;
    case kOpenRowGrid: {
        bool with_bmp = false;
        if (!ReadGrid(document.get(), path, &with_bmp)) return nullptr;
        // A grid file alone has no picture file to save back to, so it gets preset 0 and no
        // DOC_HAS_FILE, and keeps its own path as the name. With a bitmap, the document stands for
        // that bitmap.
        has_file = with_bmp;
        preset = with_bmp ? kPresetBmp : 0;
        name = with_bmp ? nullptr : path;
        break;
    }
    case kOpenRowPac:
        if (!file_format_hooks.pac_import || !file_format_hooks.pac_import(document.get(), path) ||
            document->layer_count <= 0)
            return nullptr;
        LayerSnapshot(DocumentCurrentLayerReady(document.get()));
        // The importer leaves its kind in save_format. It has to be read here, because FinishOpen
        // overwrites the field with preset.
        preset = document->save_format == kPresetSnack ? kPresetSnack : kPresetRoom;
        break;
    case kOpenRowGif:
        if (!ReadGif(document.get(), path)) return nullptr;
        preset = kPresetGif;
        break;
    default: {
        if (row >= open_formats.count || !open_formats.functions[row]) return nullptr;
        PluginImageSet set{};
        set.size = sizeof set;
        if (!open_formats.functions[row](path, &set)) return nullptr;
        const int made = DocumentFromImageSet(document.get(), &set);
        // The document holds copies by now, so the set is freed before the result is tested and
        // the failure path frees it too.
        FreeImageSet(&set);
        if (!made) return nullptr;
        preset = row + 2;
        break;
    }
    }
    FinishOpen(document.get(), name, preset, has_file, row == kOpenRowGif);
    return document.release();
}

ImageDocument* OpenDocumentDialog(HWND owner) {
    const std::string filter = FormatFilterList(0, 0, "Tous fichiers");
    FileDialogRequest request;
    request.owner = owner;
    request.title = "Ouvrir    ";
    request.filter = filter.c_str();
    if (!file_command_ui.choose_file(&request)) return nullptr;
    const int row = OpenRowOfChoice(request);
    return row < 0 ? nullptr : OpenDocumentByType(request.name, row);
}

ImageDocument* NewFromTemplate(HWND owner) {
    static const char kFilter[] = "Quillet Template(*.QLT)\0*.qlt\0";
    FileDialogRequest request;
    request.owner = owner;
    request.title = "New image using template";
    request.filter = kFilter;
    if (!file_command_ui.choose_file(&request)) return nullptr;
    DocumentPtr document(DocumentCreateForWindow());
    if (!document) return nullptr;
    {
        WaitCursor wait;
        if (!LoadQlxFile(request.name, document.get())) return nullptr;
    }
    FinishOpen(document.get(), "untitled.qlx", 0, false, false);
    // FinishOpen can set this flag but does not clear it, and a new picture must not count as
    // stored in the template's file.
    document->flags &= ~DOC_HAS_FILE;
    return document.release();
}

int SaveTemplate(HWND owner, ImageDocument* document) {
    static const char kFilter[] = "Quillet template(*.QLT)\0*.qlt\0";
    if (!document) return 0;
    FileDialogRequest request;
    request.owner = owner;
    request.save = true;
    request.title = "Save template";
    request.filter = kFilter;
    request.default_extension = "qlt";
    if (!file_command_ui.choose_file(&request)) return 0;
    // The extension is settled after the dialog, so the name that is written and reported is the
    // full one.
    if (!FinalSaveName(owner, request, "qlt")) return 0;
    WaitCursor wait;
    // Cleared first so that an error left by some earlier call is not given as the reason for this
    // failure.
    SetLastError(0);
    if (SaveQlxFile(request.name, document) == 1) return 1;
    ReportFailedSave(owner, request.name, false, GetLastError());
    return 0;
}

int WriteAnimatedGif(ImageDocument* document, const char* path) {
    LayerRecord* current = DocumentCurrentLayerReady(document);
    LayerRecord* bottom = DocumentBottomLayer(document);
    if (!current || !bottom || document->layer_count <= 0) return 0;
    const int32_t width = SurfaceWidth(bottom->image), height = SurfaceHeight(bottom->image);
    GifAnimation animation{};
    animation.frame_count = static_cast<uint32_t>(document->layer_count);
    animation.width = static_cast<uint32_t>(width);
    animation.height = static_cast<uint32_t>(height);
    animation.background_index = static_cast<uint32_t>(current->background & 0xFF);
    // The document's settings are limited to what the animation can hold: 1 to 8 bits here, and a
    // 16-bit loop count below.
    animation.bits_per_pixel = static_cast<uint32_t>(std::clamp(document->gif_bits, 1, 8));
    animation.interlace = (document->gif_flags & GIF_INTERLACED) ? 1 : 0;
    animation.loop_count = static_cast<uint16_t>(std::clamp(document->gif_loops, 0, 65535));
    CopyName(animation.comment, sizeof animation.comment, document->gif_comment);
    animation.palette = static_cast<RGBQUAD*>(GlobalAlloc(GPTR, 1024));
    animation.frames = static_cast<GifFrame**>(GlobalAlloc(GPTR, sizeof(GifFrame*) * animation.frame_count));
    // Marks the frames whose image was made here, since the others borrow the layer's image, which
    // must not be destroyed in the cleanup.
    std::vector<bool> own_image(animation.frame_count, false);
    bool ready = animation.palette && animation.frames;
    // All frames share the current layer's colours, so the layers need to carry the same palette
    // by the time this runs.
    if (ready) std::memcpy(animation.palette, SurfaceColours(current->image), 1024);
    uint32_t k = 0;
    for (LayerNode* node = document->layers->next; ready && node != document->layers && k < animation.frame_count;
         node = node->next, ++k) {
        LayerRecord* layer = node->layer;
        auto* frame = static_cast<GifFrame*>(GlobalAlloc(GPTR, sizeof(GifFrame)));
        animation.frames[k] = frame;
        if (!frame) {
            ready = false;
            break;
        }
        const int32_t lw = SurfaceWidth(layer->image), lh = SurfaceHeight(layer->image);
        // The rectangle inside the image, at least one pixel each way.
        BoxRect r = layer->frame_rect;
        // The position is limited first because the allowed size depends on it. In a layer 100
        // wide, x = 120 with width 50 becomes x = 99 and width 1.
        r.x = std::clamp(r.x, 0, lw - 1);
        r.y = std::clamp(r.y, 0, lh - 1);
        r.width = static_cast<int32_t>(std::clamp<int64_t>(r.width, 1, int64_t(lw) - r.x));
        r.height = static_cast<int32_t>(std::clamp<int64_t>(r.height, 1, int64_t(lh) - r.y));
        // A rectangle at least as large as the layer uses the layer's own image without a copy,
        // and left and top keep the zeros from GPTR.
        if (layer->frame_rect.width >= lw && layer->frame_rect.height >= lh) {
            frame->dib = layer->image->header;
            frame->bits = layer->image->bits;
        } else {
            LumoInfo part = _LumoCreateDIB(r.width, r.height);
            if (!part) {
                ready = false;
                break;
            }
            // Set as soon as the image exists, so the cleanup destroys it even when a later frame
            // fails.
            own_image[k] = true;
            frame->dib = part;
            frame->bits = reinterpret_cast<BYTE*>(part) + kSurfaceHeaderBytes;
            std::memcpy(reinterpret_cast<uint8_t*>(part) + 40, SurfaceColours(layer->image), 1024);
            _LumoCopyDIBBits(part, frame->bits, 0, 0, r.width, r.height, layer->image->header, layer->image->bits,
                             r.x, r.y);
            frame->left = static_cast<uint32_t>(r.x);
            frame->top = static_cast<uint32_t>(r.y);
        }
        frame->transparent_index = (layer->flags & LAYER_FRAME_TRANSPARENT) ? layer->transparent : -1;
        // Back from milliseconds to hundredths, rounding down: 55 becomes 5 and reads back as 50.
        // Negative delays are written as 0.
        frame->delay = static_cast<uint32_t>(std::max(layer->delay_ms, 0) / 10);
        frame->disposal = static_cast<uint32_t>(layer->disposal);
        frame->user_input = (layer->flags & LAYER_WAIT_INPUT) ? 1 : 0;
    }
    // Failures above leave ready false and fall through to here, so one cleanup serves both
    // outcomes.
    const int result = ready ? _LumoSaveGIFEx(path, &animation) : 0;
    for (uint32_t i = 0; animation.frames && i < animation.frame_count; ++i) {
        if (!animation.frames[i]) continue;
        if (own_image[i]) _LumoDestroyDIB(animation.frames[i]->dib);
        GlobalFree(animation.frames[i]);
    }
    GlobalFree(animation.frames);
    GlobalFree(animation.palette);
    return result;
}

int WriteDocumentByPreset(ImageDocument* document, const char* path, int preset, int bmp_depth) {
    if (!document || !path || document->layer_count <= 0) return 0;
    WaitCursor wait;
    switch (preset) {
    case kPresetQlx:
        return SaveQlxFile(path, document);
    case kPresetBmp: {
        FlatComposite flat(document);
        DibSurface* composite = flat.surface();
        if (!SurfaceReady(composite)) return 0;
        // Only 4 picks the 4-bit writer; any other depth is saved by the ordinary one. The
        // composite has to remain flat until the writer returns.
        return bmp_depth == 4 ? _LumoSaveDIB4bit(path, composite->header, composite->bits)
                              : _LumoSaveDIB(path, composite->header, composite->bits);
    }
    case kPresetPng:
        return WritePng(document, path);
    case kPresetRoom:
        return file_format_hooks.pac_export_room ? file_format_hooks.pac_export_room(document, path) : 0;
    case kPresetSnack:
        return file_format_hooks.pac_export_snack ? file_format_hooks.pac_export_snack(document, path) : 0;
    case kPresetGif:
        // A document marked as animated but left with a single layer is written as a still
        // picture.
        if ((document->gif_flags & GIF_ANIMATED) && document->layer_count >= 2) {
            // WriteAnimatedGif does not read the composite. What it needs is the palette call in
            // this constructor, made before it takes its colours from the current layer.
            FlatComposite flat(document);
            return WriteAnimatedGif(document, path);
        }
        return WriteSingleGif(document, path);
    default:
        // Presets count from 1 and save rows from 0, hence the subtraction.
        return preset >= kFirstPluginPreset ? WriteForSaver(document, path, preset - 1) : 0;
    }
}

int SaveDocument(ImageDocument* document, int quick) {
    if (!document || document->layer_count <= 0) return 0;
    HWND owner = frame_window;
    FileDialogRequest request;
    request.owner = owner;
    int preset = 0;
    int row = -1;
    // The dialog is skipped only when a quick save is asked for, the document stands for a file,
    // and the name's extension belongs to a save format. If one of these fails, the save dialog
    // opens.
    if (quick == 1 && (document->flags & DOC_HAS_FILE) &&
        FindFormatByExtension(document->file_name, &row, nullptr, 1)) {
        if (askSave) {
            char text[kFileNameBytes + 64];
            std::snprintf(text, sizeof text, "Réécrire sur %s\nEtes-vous OK?", document->file_name);
            if (file_command_ui.message_box(owner, text, "Réécrire ", MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO) !=
                IDYES)
                return 0;
        }
        preset = row + 1;
        CopyName(request.name, sizeof request.name, document->file_name);
    } else {
        const std::string filter = FormatFilterList(1, 0, nullptr);
        request.save = true;
        request.title = "Save image";
        request.filter = filter.c_str();
        // Offers the format used last, kept within the list: a document with preset 0 starts at
        // entry 1.
        request.filter_index = std::clamp(document->save_format, 1, std::max(save_formats.count, 1));
        CopyName(request.name, sizeof request.name, document->file_name);
        int dot = 0;
        // The known extension is cut off so that the one of the format chosen in the dialog can be
        // added later; "cat.bmp" saved as PNG becomes "cat.png" and not "cat.bmp.png".
        if (FindFormatByExtension(request.name, &row, &dot, 1)) request.name[dot] = '\0';
        if (!file_command_ui.choose_file(&request)) return 0;
        preset = request.filter_index;
        if (preset < 1 || preset > save_formats.count) return 0;
        if (!FinalSaveName(owner, request, ChosenExtension(1, preset - 1))) return 0;
    }
    int bmp_depth = 8;
    switch (preset) {
    case kPresetBmp:
        // The dialog returns the depth, with 0 for cancel; nothing has been written or changed in
        // the document at that point.
        bmp_depth = file_command_ui.bmp_dialog(owner);
        if (bmp_depth == 0) return 0;
        break;
    case kPresetPng:
        if (!file_command_ui.png_dialog(owner)) return 0;
        break;
    case kPresetGif:
        // Set before the dialog so that it opens with the current layer's colour. WriteSingleGif
        // reads the same global afterwards.
        if (LayerRecord* current = DocumentCurrentLayerReady(document))
            gif_transparent_colour = current->transparent & 0xFF;
        if (!file_command_ui.gif_dialog(owner, document)) return 0;
        break;
    default:
        break;
    }
    SetLastError(0);
    // Writers report success as exactly 1, so any other value counts as a failure.
    if (WriteDocumentByPreset(document, request.name, preset, bmp_depth) != 1) {
        const bool own_dialog = preset == kPresetRoom || preset == kPresetSnack || preset >= kFirstPluginPreset;
        ReportFailedSave(owner, request.name, own_dialog, GetLastError());
        return 0;
    }
    // The document takes the new name, preset and flags only after the write succeeded; a failed
    // or cancelled save leaves it tied to its old file and still marked as modified.
    CopyName(document->file_name, sizeof document->file_name, request.name);
    document->save_format = preset;
    document->flags |= DOC_HAS_FILE;
    document->flags &= ~DOC_MODIFIED;
    return 1;
}

DibSurface* ReadImageAsBitmap(const char* path, int row) {
    if (!path || row < 0 || row >= std::max(open_formats.count, kBuiltinFormatCount)) return nullptr;
    WaitCursor wait;
    // Deletes the surface on each failing return; a successful one hands it to the caller through
    // release().
    std::unique_ptr<DibSurface, void (*)(DibSurface*)> surface(SurfaceNew(),
                                                               [](DibSurface* s) { SurfaceDelete(s, 1); });
    if (!surface) return nullptr;
    switch (row) {
    case kOpenRowQlx: {
        DocumentPtr document(DocumentCreateForWindow());
        if (!document || !LoadQlxFile(path, document.get())) return nullptr;
        // LoadQlxFile is used directly here without FinishOpen, so the palette step and the
        // composing have to be done before the composite is read.
        DocumentPaletteChanged(document.get(), 0);
        ComposeWhole(document.get());
        LayerRecord* bottom = DocumentBottomLayer(document.get());
        DibSurface* composite = DocumentGetComposite(document.get());
        if (!bottom || !SurfaceReady(composite)) return nullptr;
        if (!SurfaceCreate8(surface.get(), SurfaceWidth(bottom->image), SurfaceHeight(bottom->image))) return nullptr;
        // The copy is needed because the document, and its composite with it, is deleted when this
        // block ends.
        if (!SurfaceCopy(surface.get(), composite)) return nullptr;
        return surface.release();
    }
    case kOpenRowBmp:
        return SurfaceLoadBmp(surface.get(), path) ? surface.release() : nullptr;
    case kOpenRowPng: {
        DocumentPtr document(DocumentCreateForWindow());
        if (!document || !ReadPng(document.get(), path)) return nullptr;
        LayerRecord* layer = DocumentCurrentLayerReady(document.get());
        if (!SurfaceCreate8(surface.get(), SurfaceWidth(layer->image), SurfaceHeight(layer->image))) return nullptr;
        return SurfaceCopy(surface.get(), layer->image) ? surface.release() : nullptr;
    }
    case kOpenRowGif: {
        LumoInfo image = _LumoOpenGIF(path);
        if (!image) return nullptr;
        const int32_t width = image->biWidth, height = image->biHeight < 0 ? -image->biHeight : image->biHeight;
        DibSurface* made = SurfaceCreate8(surface.get(), width, height) ? surface.get() : nullptr;
        // The palette is copied before the sync and the pixels follow. The loaded image is
        // destroyed below whether or not the surface could be made.
        if (made) {
            _LumoCopyPalette(made->header, image);
            SurfaceSyncPalette(made);
            CopyIntoSurface(made, 0, 0, image, reinterpret_cast<BYTE*>(image) + kSurfaceHeaderBytes);
        }
        _LumoDestroyDIB(image);
        return made ? surface.release() : nullptr;
    }
    case kOpenRowGrid:
    // These two formats have no plain bitmap form here, so asking for one fails.
    case kOpenRowPac:
        return nullptr;
    default: {
        if (row >= open_formats.count || !open_formats.functions[row]) return nullptr;
        PluginImageSet set{};
        set.size = sizeof set;
        if (!open_formats.functions[row](path, &set)) return nullptr;
        bool usable = set.count >= 1 && set.headers && set.bits;
        // The loop stops at the first unusable image and the flow still reaches FreeImageSet,
        // which an early return would skip.
        for (uint32_t i = 0; usable && i < set.count; ++i) usable = ImageSetImageUsable(&set, i);
        DibImage first(8);
        usable = usable && ConvertImage(&set, 0, &first) &&
                 SurfaceCreate8(surface.get(), first.Width(), first.Height()) != nullptr;
        if (usable) {
            // The surface takes the first image's colours. Later images are drawn over it in
            // order, so the last one lies on top.
            std::memcpy(SurfaceColours(surface.get()), first.colours, kSurfaceTableBytes);
            CopyIntoSurface(surface.get(), 0, 0, first.info, first.pixels);
            for (uint32_t i = 1; i < set.count && usable; ++i) {
                DibImage image(8);
                usable = ConvertImage(&set, i, &image);
                // Keyed only when the loader named a transparent index.
                if (usable && (set.flags & IMAGESET_HAS_TRANSPARENT))
                    _LumoTransparentDIBBits(surface->header, surface->bits, 0, 0, image.Width(), image.Height(),
                                            image.info, image.pixels, 0, 0, set.transparent_index & 0xFF);
                else if (usable)
                    _LumoCopyDIBBits(surface->header, surface->bits, 0, 0, image.Width(), image.Height(), image.info,
                                     image.pixels, 0, 0);
            }
            SurfaceSyncPalette(surface.get());
        }
        // Runs for good and bad sets alike, after the last pixel has been copied out.
        FreeImageSet(&set);
        return usable ? surface.release() : nullptr;
    }
    }
}

DibSurface* OpenImageAsBitmap(HWND owner) {
    const std::string filter = FormatFilterList(0, 0, "All Supported");
    FileDialogRequest request;
    request.owner = owner;
    request.title = "Open image";
    request.filter = filter.c_str();
    if (!file_command_ui.choose_file(&request)) return nullptr;
    const int row = OpenRowOfChoice(request);
    return row < 0 ? nullptr : ReadImageAsBitmap(request.name, row);
}

int PasteToFile(DibSurface* selection) {
    // Works on the given surface alone; a document is consulted only for the GIF options.
    if (!SurfaceReady(selection)) return 0;
    HWND owner = frame_window;
    // The list starts at save row 1, so row 0 cannot be chosen, and entry k is row k here where
    // SaveDocument has entry k for row k - 1.
    const std::string filter = FormatFilterList(1, 1, nullptr);
    FileDialogRequest request;
    request.owner = owner;
    request.save = true;
    request.title = "Paste to file";
    request.filter = filter.c_str();
    if (!file_command_ui.choose_file(&request)) return 0;
    const int row = request.filter_index;   // entry k lists save row k
    if (row < 1 || row >= save_formats.count) return 0;
    if (!FinalSaveName(owner, request, ChosenExtension(1, row))) return 0;
    const int preset = row + 1;
    if (preset == kPresetBmp) {
        const int depth = file_command_ui.bmp_dialog(owner);
        if (depth == 0) return 0;
        // Created after the option dialog has closed, so the wait cursor shows only during the
        // write.
        WaitCursor wait;
        return (depth == 4 ? _LumoSaveDIB4bit(request.name, selection->header, selection->bits)
                           : _LumoSaveDIB(request.name, selection->header, selection->bits)) == 1;
    }
    if (preset == kPresetGif) {
        HWND child = nullptr;
        if (mdi_client) child = reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDIGETACTIVE, 0, 0));
        ImageDocument* document = child ? GetImageDocument(child) : nullptr;
        // The GIF dialog works on a document's settings, so the active one lends its bits,
        // interlace and comment. With no active document the GIF save fails.
        if (!document || !file_command_ui.gif_dialog(owner, document)) return 0;
        WaitCursor wait;
        return _LumoSaveGIF(request.name, selection->header, selection->bits, std::clamp(document->gif_bits, 1, 8),
                            (document->gif_flags & GIF_INTERLACED) ? 1 : 0, gif_transparent_colour,
                            document->gif_comment) == 1;
    }
    if (preset >= kFirstPluginPreset && save_formats.functions[row]) {
        PluginImageSet set{};
        set.size = sizeof set;
        // The set holds a single image with header and bits apart; no transparent or background
        // index is announced, as a bare selection has none.
        set.flags = IMAGESET_SEPARATE_BITS;
        set.count = 1;
        set.headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GPTR, sizeof(BITMAPINFOHEADER*)));
        set.bits = static_cast<BYTE**>(GlobalAlloc(GPTR, sizeof(BYTE*)));
        int result = 0;
        if (set.headers && set.bits) {
            set.headers[0] = selection->header;
            set.bits[0] = selection->bits;
            WaitCursor wait;
            result = save_formats.functions[row](request.name, &set);
        }
        // The arrays are freed here while the selection's header and bits remain the caller's.
        GlobalFree(set.headers);
        GlobalFree(set.bits);
        return result == 1;
    }
    return 0;
}

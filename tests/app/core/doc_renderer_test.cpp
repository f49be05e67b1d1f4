// The view renderer against expected pixels of the view, ScaleBlit8 and the layout.
#include "core/render/renderer.h"

#include "doc_fixture.h"

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

namespace {

// A 32-bit memory view standing in for the canvas window's DC.
class View {
public:
    // The positive biHeight makes the section bottom-up: the last row of the view comes first in
    // memory. At 32 bits a pixel the rows need no padding, so width_ is also the row length in
    // pixels.
    View(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        section_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        // The DC's first bitmap is kept because the destructor has to select it back: GDI does not
        // delete a bitmap that is still selected into a DC.
        old_ = SelectObject(dc_, section_);
    }
    ~View() {
        SelectObject(dc_, old_);
        DeleteObject(section_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    bool ok() const { return dc_ && section_ && bits_; }
    // Takes y from the top and turns it into a bottom-up row. In a view 400 high, y = 0 is row 399
    // in memory.
    uint32_t at(int x, int y) const { return bits_[static_cast<size_t>(height_ - 1 - y) * width_ + x]; }
    void clear(uint32_t v) {
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = v;
    }
    std::vector<uint32_t> pixels() const { return std::vector<uint32_t>(bits_, bits_ + width_ * height_); }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP section_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

uint32_t colour_of(int i) {
    // distinct_palette: red i, green 255 - i, blue 7 i.
    return (static_cast<uint32_t>(i) << 16) | (static_cast<uint32_t>(255 - i) << 8) | ((i * 7) & 0xFF);
}

// A 12 x 8 image whose pixel (x, y) is x + 12 y, shown through a view.
struct Scene {
    Doc doc{12, 8};
    View view{600, 400};
    // Brings the document to the state in which it can be drawn. The layer's table and pixels come
    // first, then the palette change, the layout at this zoom and the composite, which is what the
    // tests compare the view with.
    Scene(int zoom) {
        ImageDocument* d = doc.d;
        doctest::distinct_palette(doc.layer(1)->image);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) SurfaceRow(doc.layer(1)->image, y)[x] = static_cast<BYTE>(x + 12 * y);
        DocumentPaletteChanged(d, 0);
        d->view_dc = view.dc();
        d->zoom = zoom;
        RECT r{0, 0, 600, 400};
        CoreSettings no_space;
        no_space.use_space = 0;
        // The settings are a local object, so the document may hold their address only while
        // LayoutView runs.
        d->settings = &no_space;
        LayoutView(d, &r, 1);
        d->settings = nullptr;
        doc.compose_all();
        // A marker for pixels that were not drawn: colour_of leaves the top byte zero and can't
        // return this value.
        view.clear(0xFFFFFFFFu);
    }
    // Runs before the members are destroyed. The view goes before the document, which would
    // otherwise still hold the deleted DC.
    ~Scene() { doc.d->view_dc = nullptr; }
};

// Canvas pixel (X, Y) shows image pixel (X x 100 / zoom, Y x 100 / zoom).
void expect_image(const Scene& s, int zoom) {
    // Both sizes round down. Zoom 33 gives 396 / 100 = 3 by 264 / 100 = 2 canvas pixels, and
    // canvas column 2 then shows image column 200 / 33 = 6.
    const int cw = 12 * zoom / 100, ch = 8 * zoom / 100;
    ASSERT_EQ(s.doc.d->canvas_width, cw);
    for (int Y = 0; Y < ch; ++Y)
        for (int X = 0; X < cw; ++X) {
            const int v = SurfaceRow(s.doc.d->composite, Y * 100 / zoom)[X * 100 / zoom];
            ASSERT_EQ(s.view.at(X, Y), colour_of(v)) << "zoom " << zoom << " at " << X << "," << Y;
        }
    // The first column to the right of the canvas must still hold the marker. The test on cw keeps
    // the lookup inside the view's row.
    if (cw < 600) {
        EXPECT_EQ(s.view.at(cw, 0), 0xFFFFFFFFu) << "zoom " << zoom;
    }
}

TEST(DocRender, WholeViewAtEveryKindOfZoom) {
    for (int zoom : {25, 33, 50, 66, 75, 100, 200, 300, 400, 1200, 4000}) {
        Scene s(zoom);
        ASSERT_TRUE(s.view.ok());
        RenderView(s.doc.d);
        expect_image(s, zoom);
    }
}

TEST(DocRender, PaletteScreenAt100TakesTheTilePath) {
    Scene s(100);
    // The flag is set after the scene is built and before drawing, and the expected pixels are the
    // same as without it.
    s.doc.d->flags |= DOC_PALETTE_SCREEN;
    RenderView(s.doc.d);
    expect_image(s, 100);
}

TEST(DocRender, SelectionOutlineRunsInsideTheSelectedSquares) {
    Scene s(400);
    // Right and bottom belong to the selection. At zoom 400 column 5 ends at 6 x 4 - 1 = 23 and
    // row 7 at 8 x 4 - 1 = 31.
    SelectionRect sel{2, 3, 5, 7};
    DocumentSetSelection(s.doc.d, &sel);
    RenderView(s.doc.d);
    // True where the view holds the complement of the image colour. The mask clears the top byte,
    // which the complement would otherwise set to 0xFF.
    auto inverted = [&](int X, int Y) {
        const int v = SurfaceRow(s.doc.d->composite, Y / 4)[X / 4];
        return s.view.at(X, Y) == (~colour_of(v) & 0xFFFFFFu);
    };
    // Screen squares of pixels 2..5 and 3..7: x 8..23, y 12..31, a 4-pixel band.
    for (int X = 8; X < 24; ++X) {
        EXPECT_TRUE(inverted(X, 12)) << X;
        EXPECT_TRUE(inverted(X, 15)) << X;
        EXPECT_TRUE(inverted(X, 31)) << X;
        EXPECT_FALSE(inverted(X, 11)) << X;
    }
    // Rows 16 to 27 lie between the top band (12 to 15) and the bottom band (28 to 31), so only
    // the side bands, columns 8 to 11 and 20 to 23, may be inverted here.
    for (int Y = 16; Y < 28; ++Y) {
        EXPECT_TRUE(inverted(8, Y) && inverted(11, Y) && inverted(20, Y) && inverted(23, Y)) << Y;
        EXPECT_FALSE(inverted(12, Y) || inverted(19, Y) || inverted(7, Y) || inverted(24, Y)) << Y;
    }
}

// A partial repaint leaves the view exactly as a whole repaint does: the
// image, the outline and the grid all drawn clipped to the same area.
TEST(DocRender, PartialRepaintMatchesTheWholeView) {
    // Image coordinates with right and bottom exclusive: a single pixel at a corner and one
    // inside, larger areas, and two rectangles that hang over the edge of the 12 x 8 image.
    const DirtyRect rects[] = {{0, 0, 1, 1}, {3, 3, 4, 4}, {1, 2, 9, 5}, {5, 7, 12, 8}, {-3, -3, 2, 2}, {11, 0, 15, 3}};
    for (int zoom : {25, 33, 50, 66, 75, 100, 200, 300, 400, 4000}) {
        for (int style = 0; style < 3; ++style) {
            Scene s(zoom);
            ImageDocument* d = s.doc.d;
            SelectionRect sel{2, 1, 6, 5};
            DocumentSetSelection(d, &sel);
            d->flags |= DOC_GRID;
            d->grid_style = style;
            GridMakeRegularX(&d->grid, 3, 12);
            GridMakeRegularY(&d->grid, 2, 8);
            RenderView(d);
            const std::vector<uint32_t> whole = s.view.pixels();
            // The view is not cleared between rectangles, so each repaint starts from the result
            // of the one before. As the outline inverts the image colours, inverting it again
            // without redrawing the image below would show up as a difference.
            for (const DirtyRect& r : rects) {
                d->dirty = r;
                RenderViewDirtyRect(d);
                ASSERT_EQ(s.view.pixels(), whole) << "zoom " << zoom << " style " << style << " rect " << r.left
                                                  << "," << r.top << "," << r.right << "," << r.bottom;
            }
        }
    }
}

TEST(DocRender, OnePixelChangeShowsBelow100) {
    for (int zoom : {25, 33, 50}) {
        Scene s(zoom);
        RenderView(s.doc.d);
        // The image pixel that canvas pixel (1, 1) shows.
        const int ix = 100 / zoom, iy = 100 / zoom;
        // At zoom 25 this is image pixel (4, 4), at 33 it is (3, 3) and at 50 it is (2, 2). The
        // scene's own values end at 11 + 12 x 7 = 95, so 200 can't be there already.
        SurfaceRow(s.doc.d->composite, iy)[ix] = 200;
        // One image pixel covers less than one canvas pixel at these zooms. Its scaled rectangle
        // must not shrink to nothing, or the change would stay invisible.
        s.doc.d->dirty = {ix, iy, ix + 1, iy + 1};
        RenderViewDirtyRect(s.doc.d);
        EXPECT_EQ(s.view.at(1, 1), colour_of(200)) << zoom;
    }
}

TEST(DocRender, NothingIsDrawnForARectangleOutsideTheImage) {
    Scene s(200);
    RenderView(s.doc.d);
    const auto whole = s.view.pixels();
    // Makes the composite differ from what the view shows, so drawing the image's corner again
    // would change the view and fail the comparison.
    SurfaceRow(s.doc.d->composite, 0)[0] = 99;
    s.doc.d->dirty = {20, 20, 30, 30};
    RenderViewDirtyRect(s.doc.d);
    EXPECT_EQ(s.view.pixels(), whole);
}

TEST(DocRender, DocumentWithoutLayersOrViewDrawsNothing) {
    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    View view(8, 8);
    d->view_dc = view.dc();
    // With no layer there is no image to draw from, and both calls still have to return normally.
    // The DC is taken back before the document and the view go away.
    RenderView(d);
    RenderViewDirtyRect(d);
    d->view_dc = nullptr;
    DocumentDelete(d, 1);
}

TEST(DocRender, ScaleBlit8EnlargesReducesAndClips) {
    DibSurface* src = SurfaceNewSized(9, 1);
    DibSurface* dst = SurfaceNewSized(9, 1);
    ASSERT_TRUE(src && dst);
    set_rows(src, {"012345678"});
    doctest::fill(dst, 255);
    // Three source columns spread over nine, so each one appears three times.
    ScaleBlit8(dst, 0, 0, 9, 1, src, 0, 0, 3, 1);
    EXPECT_EQ(rows_of(dst), std::vector<std::string>{"000111222"});
    doctest::fill(dst, 255);
    ScaleBlit8(dst, 0, 0, 3, 1, src, 0, 0, 9, 1);
    // When reducing 9 to 3, each target column takes the last source column of its group of three:
    // 2, 5 and 8. The dots are the 255 fill to the right of the target area.
    EXPECT_EQ(rows_of(dst), std::vector<std::string>{"258......"});
    // Hanging over both images: only the inside is written, nothing is read outside.
    doctest::fill(dst, 255);
    ScaleBlit8(dst, -2, 0, 20, 4, src, 6, 0, 10, 2);
    // The scale is 20 to 10, so target column x shows source column 6 + (x + 2) / 2. Columns 0 and
    // 1 give 7, columns 2 and 3 give 8, and from column 4 on the source has ended and the fill
    // stays.
    EXPECT_EQ(rows_of(dst), std::vector<std::string>{"7788....."});   // source columns 9 on do not exist
    SurfaceDelete(src, 1);
    SurfaceDelete(dst, 1);
}

TEST(DocRender, LayoutCentresWithSpaceAroundTheImage) {
    Doc doc(100, 50);
    ASSERT_NE(doc.d, nullptr);
    CoreSettings settings;
    settings.use_space = 1;
    doc.d->settings = &settings;
    doc.d->canvas_x = 500;
    doc.d->canvas_y = -10;
    RECT r{0, 0, 800, 600};
    // The rectangle goes in as the available area and comes back changed: left and top are the
    // image's position, right and bottom its size on the canvas.
    LayoutView(doc.d, &r, 0);
    // The requested x of 500 is limited to 400, half of 800, where the image's left edge reaches
    // the middle.
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.top, 300 - 50);   // 50 x 100 - 1000 < 600 x 50: the image edge stops at the middle
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
    settings.use_space = 0;  // read at each layout, so a changed setting takes effect
    // The first layout overwrote the rectangle, so it is filled again. Its origin of 30, 40 must
    // not turn up in the result, which starts at 0, 0 when no space is used.
    r = RECT{30, 40, 800, 600};
    LayoutView(doc.d, &r, 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

}  // namespace

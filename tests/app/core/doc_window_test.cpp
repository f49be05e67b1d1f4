// A document's first layer from a BMP file, and the active document of the
// image windows.
#include "core/ui/active_document.h"
#include "doc_fixture.h"
#include "testutil.h"

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

namespace {

// Writes the low byte first, as BMP files need. 0x4D42 therefore comes out as the letters B and M.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A 24-bit BMP of 3 x 2 pixels: top row red, green, blue; bottom row white.
std::vector<uint8_t> bmp24() {
    std::vector<uint8_t> b;
    // Three pixels take 9 bytes, and BMP rows are padded to a multiple of four, so a row has 12.
    // The headers take 14 + 40 = 54 bytes, and the file is 78 bytes long.
    const uint32_t stride = 12, size = 54 + stride * 2;
    put16(b, 0x4D42);
    put32(b, size);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, 3);
    put32(b, 2);
    put16(b, 1);
    put16(b, 24);
    // The last 24 bytes of the 40-byte info header. Zero compression means plain, uncompressed
    // rows.
    for (int i = 0; i < 6; ++i) put32(b, 0);
    // The height is positive, so the bottom row is stored first. Each pixel is blue, green, red,
    // and the last three bytes are padding.
    const uint8_t bottom[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0};
    const uint8_t top[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    b.insert(b.end(), bottom, bottom + 12);
    b.insert(b.end(), top, top + 12);
    return b;
}

TEST(DocFiles, FirstLayerFromAn8BitBmp) {
    qltest::ScratchDir dir;
    DibSurface* source = SurfaceNewSized(4, 2);
    ASSERT_NE(source, nullptr);
    set_rows(source, {"1234", "5678"});
    // Blue is 10 and red is 30. Uneven values show whether the two were exchanged on the way
    // through the file.
    SurfaceColours(source)[3] = RGBQUAD{10, 20, 30, 0};
    const std::string path = dir.file("layer.bmp");
    ASSERT_EQ(_LumoSaveDIB(path.c_str(), source->header, source->bits), 1);
    SurfaceDelete(source, 1);

    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DocumentInitFromBmp(d, path.c_str()), 1);
    LayerRecord* layer = d->current->layer;
    // The number in the name is the one used up, 00, and the space at the end belongs to the name.
    // The next layer will get number 1.
    EXPECT_STREQ(layer->name, "Calque00 ");
    EXPECT_EQ(d->next_layer_number, 1);
    EXPECT_EQ(DocumentWidth(d), 4);
    EXPECT_EQ(rows_of(layer->image), (std::vector<std::string>{"1234", "5678"}));
    // The backup starts as a copy of the image, so an undo before the first edit changes no pixel.
    EXPECT_EQ(rows_of(layer->backup), rows_of(layer->image));
    EXPECT_EQ(SurfaceColours(layer->image)[3].rgbRed, 30);
    EXPECT_EQ(layer->image->logpal->palPalEntry[3].peRed, 30);
    EXPECT_EQ(SurfaceWidth(d->composite), 4);
    EXPECT_EQ(SurfaceColours(d->composite)[3].rgbRed, 30);
    EXPECT_EQ(DocumentInitFromBmp(d, path.c_str()), 0);   // only once
    DocumentDelete(d, 1);
}

TEST(DocFiles, TwentyFourBitBmpBecomesEightBits) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("colour.bmp");
    ASSERT_TRUE(qltest::write_file(path, bmp24()));
    DibSurface* s = SurfaceNew();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(SurfaceLoadBmp(s, path.c_str()), nullptr);
    EXPECT_EQ(SurfaceWidth(s), 3);
    EXPECT_EQ(SurfaceHeight(s), 2);
    const RGBQUAD* c = SurfaceColours(s);
    // The rows and the table are the quantizer's.
    const RGBQUAD green = c[SurfaceRow(s, 0)[1]], white = c[SurfaceRow(s, 1)[2]];
    EXPECT_GT(green.rgbGreen, 200);
    EXPECT_LT(green.rgbRed, 60);
    EXPECT_GT(white.rgbRed + white.rgbGreen + white.rgbBlue, 700);
    // A file that cannot be read leaves the surface as it was.
    const std::string bad = dir.file("bad.bmp");
    // Five bytes don't even fill the 14-byte file header.
    ASSERT_TRUE(qltest::write_file(bad, {'B', 'M', 1, 2, 3}));
    EXPECT_EQ(SurfaceLoadBmp(s, bad.c_str()), nullptr);
    EXPECT_EQ(SurfaceWidth(s), 3);
    SurfaceDelete(s, 1);
}

// The frame is created before its client window, so frame_proc passes null to DefFrameProcA until
// the client exists.
HWND g_client = nullptr;

LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(w, g_client, m, wp, lp); }

TEST(DocWindows, ActiveDocumentComesFromTheActiveImageWindow) {
    EXPECT_EQ(GetImageDocument(nullptr), nullptr);   // no image window open

    WNDCLASSA wc{};
    // A window class stays registered for the life of the process, so a repeated run of this test
    // must not register the two again.
    if (!GetClassInfoA(nullptr, "DocTestFrame", &wc)) {
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = "DocTestFrame";
        RegisterClassA(&wc);
        WNDCLASSA child{};
        child.lpfnWndProc = DefMDIChildProcA;
        child.lpszClassName = "DocTestImage";
        RegisterClassA(&child);
    }
    HWND frame = CreateWindowExA(0, "DocTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(frame);
    // No window menu, and 50000 as the identifier of the first child window.
    CLIENTCREATESTRUCT ccs{nullptr, 50000};
    g_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, frame, nullptr, nullptr,
                               &ccs);
    ASSERT_TRUE(g_client);
    mdi_client = g_client;
    EXPECT_EQ(GetImageDocument(nullptr), nullptr);   // a client without children

    Doc doc(2, 2);
    ASSERT_NE(doc.d, nullptr);
    MDICREATESTRUCTA mcs{"DocTestImage", "image", nullptr, 0, 0, 200, 150, 0, 0};
    // Child windows are created by sending this message to the MDI client, which also makes the
    // new one active. That is how the lookup with a null window finds it.
    HWND image = reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_TRUE(image);
    EXPECT_EQ(GetImageDocument(nullptr), nullptr);   // no property yet
    // The property holds just the pointer: the document still belongs to doc and outlives the
    // window.
    SetPropA(image, "QL DIB prop", doc.d);
    EXPECT_EQ(GetImageDocument(nullptr), doc.d);
    EXPECT_EQ(GetImageDocument(image), doc.d);
    EXPECT_EQ(GetCurrentLayer(nullptr), doc.layer(1));
    RemovePropA(image, "QL DIB prop");
    // Cleared before the windows are destroyed, so later lookups don't use a dead handle.
    // Destroying the frame also destroys the client and the image window.
    mdi_client = nullptr;
    DestroyWindow(frame);
    EXPECT_EQ(GetImageDocument(nullptr), nullptr);
}

}  // namespace

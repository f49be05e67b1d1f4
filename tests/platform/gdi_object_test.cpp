// GDI objects: handles and their lifetime, selection, saved DC states,
// palettes and colour tables, and use from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "gdi_test_util.h"

using gditest::Dib;

// The window area provides it; tests of this area alone run without it.
#pragma weak GetSysColor

namespace {

// Every call given a stale handle has to report failure through its own return value: zero, FALSE
// or null.
TEST(GdiObject, DeletedHandlesAreStale) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    ASSERT_NE(nullptr, pen);
    EXPECT_EQ((DWORD)OBJ_PEN, GetObjectType(pen));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(0u, GetObjectType(pen));
    EXPECT_FALSE(DeleteObject(pen));
    LOGPEN lp;
    EXPECT_EQ(0, GetObjectA(pen, sizeof lp, &lp));
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectObject(dc, pen));
    // A new object does not answer to the old handle.
    HPEN other = CreatePen(PS_SOLID, 1, 0);
    // Even if the storage is used again, the handle value must differ, or the stale handle would
    // suddenly refer to the new pen.
    EXPECT_NE(pen, other);
    EXPECT_EQ(0u, GetObjectType(pen));
    DeleteObject(other);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(0, GetDeviceCaps(dc, BITSPIXEL));
    EXPECT_EQ(0u, GetObjectType(nullptr));
    // An arbitrary number that was never handed out is answered with 0, so a handle has to be
    // checked before anything is read through it.
    EXPECT_EQ(0u, GetObjectType(reinterpret_cast<HGDIOBJ>(0x1234567)));
}

// An object deleted while selected stays usable by that DC and goes away
// when the DC lets it go.
TEST(GdiObject, DeletingASelectedObjectWaitsForTheDC) {
    Dib d(4, 4);
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(d.dc, b);
    EXPECT_TRUE(DeleteObject(b));
    // The handle is dead to callers at once, although the DC still paints with the brush in the
    // next step.
    EXPECT_EQ(0u, GetObjectType(b));
    PatBlt(d.dc, 0, 0, 4, 4, PATCOPY);
    EXPECT_EQ(3u, d.at(2, 2));
    // Selecting the old brush ends the DC's hold on b, which is the moment the deleted brush can
    // go.
    SelectObject(d.dc, old);
    // A section deleted while selected: drawing goes on, the DC frees it.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 3;
    bi.bmiHeader.biHeight = 3;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, section);
    HDC dc = CreateCompatibleDC(nullptr);
    // The previous bitmap is not kept, because this DC is deleted with the section still selected
    // and never switches back.
    SelectObject(dc, section);
    EXPECT_TRUE(DeleteObject(section));
    EXPECT_EQ(0u, GetObjectType(section));
    SetPixel(dc, 1, 1, RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), GetPixel(dc, 1, 1));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObject, ABitmapLivesInOneDCAtATime) {
    Dib d(2, 2);
    HDC other = CreateCompatibleDC(nullptr);
    // The Dib's own DC already holds the bitmap, so a second DC is refused with null.
    EXPECT_EQ(nullptr, SelectObject(other, d.bitmap));
    DeleteDC(other);
}

TEST(GdiObject, StockObjectsSurviveDeletion) {
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    // Deleting a stock object reports success but has no effect, so the handle still describes a
    // solid black brush afterwards.
    EXPECT_TRUE(DeleteObject(black));
    EXPECT_EQ((DWORD)OBJ_BRUSH, GetObjectType(black));
    LOGBRUSH lb{};
    EXPECT_EQ((int)sizeof lb, GetObjectA(black, sizeof lb, &lb));
    EXPECT_EQ((UINT)BS_SOLID, lb.lbStyle);
    EXPECT_EQ(RGB(0, 0, 0), lb.lbColor);
    EXPECT_EQ(nullptr, GetStockObject(99));
}

TEST(GdiObject, NewMemoryDCHoldsAOnePixelMonochromeBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    ASSERT_EQ((int)sizeof bm, GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm));
    EXPECT_EQ(1, bm.bmWidth);
    EXPECT_EQ(1, bm.bmBitsPixel);
    // A compatible bitmap takes its depth from the bitmap selected in the DC: 1 bit for a fresh
    // memory DC, 8 bits for the Dib's DC further down.
    HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);
    ASSERT_EQ((int)sizeof bm, GetObjectA(mono, sizeof bm, &bm));
    EXPECT_EQ(1, bm.bmBitsPixel);
    DeleteObject(mono);
    DeleteDC(dc);
    Dib d(4, 4);
    HBITMAP same = CreateCompatibleBitmap(d.dc, 3, 3);
    ASSERT_EQ((int)sizeof bm, GetObjectA(same, sizeof bm, &bm));
    EXPECT_EQ(8, bm.bmBitsPixel);
    DeleteObject(same);
}

TEST(GdiObject, DibSectionDescribesItself) {
    Dib d(5, 3);
    DIBSECTION ds{};
    ASSERT_EQ((int)sizeof ds, GetObjectA(d.bitmap, sizeof ds, &ds));
    EXPECT_EQ(d.bits, ds.dsBm.bmBits);
    // Five 8-bit pixels are padded to a row of 8 bytes.
    EXPECT_EQ(8, ds.dsBm.bmWidthBytes);
    EXPECT_EQ(5, ds.dsBmih.biWidth);
    EXPECT_EQ(3, ds.dsBmih.biHeight);
    EXPECT_EQ(8, ds.dsBmih.biBitCount);
    EXPECT_EQ(256u, ds.dsBmih.biClrUsed);
    BITMAP bm{};
    // The buffer size decides what is returned: room for a BITMAP gets only that part, and a null
    // buffer asks for the full size, which for a section is a DIBSECTION.
    EXPECT_EQ((int)sizeof bm, GetObjectA(d.bitmap, sizeof bm, &bm));
    EXPECT_EQ((int)sizeof ds, GetObjectA(d.bitmap, 0, nullptr));
    EXPECT_EQ((DWORD)OBJ_BITMAP, GetObjectType(d.bitmap));
    EXPECT_EQ((DWORD)OBJ_MEMDC, GetObjectType(d.dc));
}

TEST(GdiObject, SaveAndRestoreDC) {
    Dib d(4, 4);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // SaveDC returns the level it created, counted from 1, and that number can later be passed to
    // RestoreDC.
    int first = SaveDC(d.dc);
    EXPECT_EQ(1, first);
    SelectObject(d.dc, red);
    SetROP2(d.dc, R2_XORPEN);
    SetBkMode(d.dc, TRANSPARENT);
    IntersectClipRect(d.dc, 0, 0, 1, 1);
    EXPECT_EQ(2, SaveDC(d.dc));
    // Changed after the second save, so restoring that level has to bring back R2_XORPEN and not
    // the default.
    SetROP2(d.dc, R2_NOT);
    // A negative number counts back from the latest save: -1 undoes level 2 only and leaves level
    // 1 in place.
    EXPECT_TRUE(RestoreDC(d.dc, -1));
    EXPECT_EQ(R2_XORPEN, GetROP2(d.dc));
    EXPECT_EQ(red, GetCurrentObject(d.dc, OBJ_PEN));
    DeleteObject(red);  // still selected: stays until restored away
    // Going back to level 1 restores the pen, raster operation, background mode and clip together.
    // It also uses the level up, so restoring level 1 again fails below.
    EXPECT_TRUE(RestoreDC(d.dc, first));
    EXPECT_EQ(R2_COPYPEN, GetROP2(d.dc));
    EXPECT_EQ(OPAQUE, GetBkMode(d.dc));
    EXPECT_EQ(GetStockObject(BLACK_PEN), GetCurrentObject(d.dc, OBJ_PEN));
    RECT box;
    EXPECT_EQ(SIMPLEREGION, GetClipBox(d.dc, &box));
    EXPECT_EQ(4, box.right);
    EXPECT_FALSE(RestoreDC(d.dc, 1));
    EXPECT_EQ(0u, GetObjectType(red));
}

TEST(GdiObject, PalettesAndTheirCalls) {
    std::vector<uint8_t> lp(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* pal = reinterpret_cast<LOGPALETTE*>(lp.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = 3;
    pal->palPalEntry[0] = PALETTEENTRY{100, 0, 0, 0};
    pal->palPalEntry[1] = PALETTEENTRY{10, 0, 0, 0};
    pal->palPalEntry[2] = PALETTEENTRY{30, 0, 0, 0};
    HPALETTE p = CreatePalette(pal);
    ASSERT_NE(nullptr, p);
    PALETTEENTRY e[3];
    EXPECT_EQ(3u, GetPaletteEntries(p, 0, 3, e));
    EXPECT_EQ(30, e[2].peRed);
    // A null buffer asks for the number of entries in the palette.
    EXPECT_EQ(3u, GetPaletteEntries(p, 0, 0, nullptr));
    // Red 20 is ten away from both entry 1 (red 10) and entry 2 (red 30), and the lower index
    // wins.
    EXPECT_EQ(1u, GetNearestPaletteIndex(p, RGB(20, 0, 0)));  // tie: the lower
    WORD count = 0;
    EXPECT_EQ((int)sizeof count, GetObjectA(p, sizeof count, &count));
    EXPECT_EQ(3, count);
    PALETTEENTRY blue{0, 0, 255, 0};
    // Five entries are requested from index 2, but only one slot is left. The count is cut to 1,
    // so the single blue entry is all that is read.
    EXPECT_EQ(1u, SetPaletteEntries(p, 2, 5, &blue));
    Dib d(2, 1, 32);
    HPALETTE old = SelectPalette(d.dc, p, FALSE);
    EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), (HGDIOBJ)old);
    EXPECT_EQ(3u, RealizePalette(d.dc));
    // PALETTEINDEX picks entry 2 of the selected palette, which the call above turned from dark
    // red into blue.
    SetPixel(d.dc, 0, 0, PALETTEINDEX(2));
    EXPECT_EQ(0x0000FFu, d.at(0, 0));
    // system palette calls succeed and change nothing
    EXPECT_EQ((UINT)SYSPAL_STATIC, SetSystemPaletteUse(d.dc, SYSPAL_NOSTATIC));
    EXPECT_EQ((UINT)SYSPAL_STATIC, GetSystemPaletteUse(d.dc));
    PALETTEENTRY sys[256];
    EXPECT_EQ(256u, GetSystemPaletteEntries(d.dc, 0, 256, sys));
    EXPECT_EQ(0, sys[0].peRed);
    EXPECT_EQ(255, sys[255].peBlue);
    // The device is true colour, so it reports no palette size or palette capability, even though
    // logical palettes work.
    EXPECT_EQ(0, GetDeviceCaps(d.dc, SIZEPALETTE));
    EXPECT_EQ(0, GetDeviceCaps(d.dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(32, GetDeviceCaps(d.dc, BITSPIXEL));
    SelectPalette(d.dc, old, FALSE);
    EXPECT_TRUE(DeleteObject(p));
    // pal still points into the living lp buffer, so changing the version alone shows that
    // anything but 0x300 is tested as a reason to refuse.
    pal->palVersion = 0x200;
    EXPECT_EQ(nullptr, CreatePalette(pal));
}

// A changed colour table is what later drawing maps to and blits read.
TEST(GdiObject, DibColourTableRoundTrip) {
    Dib d(2, 1);
    // RGBQUAD lists blue first, so {1, 2, 3, 0} is the colour RGB(3, 2, 1).
    RGBQUAD q[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    EXPECT_EQ(2u, SetDIBColorTable(d.dc, 254, 2, q));
    // Only entry 255 is left from that start, so nine are cut to one. It replaces the colour
    // written there a line earlier, which is why back[1] has blue 1 and not 4.
    EXPECT_EQ(1u, SetDIBColorTable(d.dc, 255, 9, q));
    RGBQUAD back[2];
    EXPECT_EQ(2u, GetDIBColorTable(d.dc, 254, 2, back));
    EXPECT_EQ(1, back[0].rgbBlue);
    EXPECT_EQ(1, back[1].rgbBlue);
    EXPECT_EQ(0u, GetDIBColorTable(d.dc, 256, 1, back));
    SetPixel(d.dc, 0, 0, RGB(3, 2, 1));
    // Entries 254 and 255 now hold the same colour, and the lower index is chosen.
    EXPECT_EQ(254u, d.at(0, 0));
    HDC plain = CreateCompatibleDC(nullptr);
    // A fresh memory DC holds its default monochrome bitmap, which has no DIB colour table to set.
    EXPECT_EQ(0u, SetDIBColorTable(plain, 0, 1, q));
    DeleteDC(plain);
}

TEST(GdiObject, PenBrushAndFontDescriptions) {
    HPEN p = CreatePen(PS_DASH, 3, RGB(9, 8, 7));
    LOGPEN lp{};
    ASSERT_EQ((int)sizeof lp, GetObjectA(p, sizeof lp, &lp));
    EXPECT_EQ((UINT)PS_SOLID, lp.lopnStyle);  // styles are one pixel wide only
    EXPECT_EQ(3, lp.lopnWidth.x);
    DeleteObject(p);
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    HPEN ext = ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &lb, 0, nullptr);
    EXPECT_EQ((DWORD)OBJ_EXTPEN, GetObjectType(ext));
    DeleteObject(ext);
    // A cosmetic pen is one pixel wide by definition, so a width of 3 is refused.
    EXPECT_EQ(nullptr, ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr));
    HBRUSH h = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    ASSERT_EQ((int)sizeof lb, GetObjectA(h, sizeof lb, &lb));
    EXPECT_EQ((UINT)BS_HATCHED, lb.lbStyle);
    EXPECT_EQ((ULONG_PTR)HS_BDIAGONAL, lb.lbHatch);
    DeleteObject(h);
    // 17 is not one of the hatch styles, so no brush is made.
    EXPECT_EQ(nullptr, CreateHatchBrush(17, 0));
    // Height and escapement must come back as given: the negative height asks for a character
    // height of 16, and 900 is in tenths of a degree, a quarter turn.
    HFONT f = CreateFontA(-16, 0, 900, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    LOGFONTA lf{};
    ASSERT_EQ((int)sizeof lf, GetObjectA(f, sizeof lf, &lf));
    EXPECT_EQ(-16, lf.lfHeight);
    EXPECT_EQ(900, lf.lfEscapement);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_STREQ("Sans", lf.lfFaceName);
    DeleteObject(f);
}

// The DC_PEN and DC_BRUSH stock objects draw in the colours set on the DC.
TEST(GdiObject, DcPenAndBrushTakeTheDCColours) {
    Dib d(6, 4);
    SelectObject(d.dc, GetStockObject(DC_PEN));
    SelectObject(d.dc, GetStockObject(DC_BRUSH));
    SetDCPenColor(d.dc, RGB(255, 0, 0));
    SetDCBrushColor(d.dc, RGB(0, 0, 255));
    // The right edge is exclusive, so the rectangle covers columns 0 to 4 and leaves column 5 for
    // the second brush colour.
    Rectangle(d.dc, 0, 0, 5, 4);
    EXPECT_EQ(1u, d.at(0, 0));
    EXPECT_EQ(3u, d.at(2, 2));
    // The brush is not selected again: the DC's colour has to be looked up when drawing, not when
    // the brush was selected.
    SetDCBrushColor(d.dc, RGB(0, 255, 0));
    PatBlt(d.dc, 5, 0, 1, 4, PATCOPY);
    EXPECT_EQ(2u, d.at(5, 3));
}

// Brush handles 1 to 31 are system colours, as class backgrounds use them.
TEST(GdiObject, SystemColourBrushHandles) {
    Dib d(2, 1, 32);
    RECT r{0, 0, 2, 1};
    // Adding 1 to the colour index keeps index 0 from turning into a null handle.
    EXPECT_TRUE(FillRect(d.dc, &r, reinterpret_cast<HBRUSH>((uintptr_t)(COLOR_WINDOW + 1))));
    // GetSysColor is declared weak, so its address is null when nothing defines it. In that case
    // the fill is expected to use the grey given here.
    COLORREF c = GetSysColor ? GetSysColor(COLOR_WINDOW) : RGB(192, 192, 192);
    EXPECT_EQ((uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c), d.at(1, 0));
}

// Objects are made, used and deleted from several threads at once.
TEST(GdiObject, ThreadsDrawIntoTheirOwnSections) {
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, with each thread writing only its own
    // element, so the counters need no lock.
    std::vector<int> bad(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([k, &bad] {
            for (int round = 0; round < 50; ++round) {
                Dib d(16, 16);
                HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
                HPEN p = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
                HGDIOBJ ob = SelectObject(d.dc, b);
                HGDIOBJ op = SelectObject(d.dc, p);
                Ellipse(d.dc, 0, 0, 16, 16);
                HRGN r = CreateRectRgn(0, 0, 4, 4);
                // Uses one region as destination and as both sources, so the result must not
                // overwrite an input that is still being read.
                CombineRgn(r, r, r, RGN_OR);
                DeleteObject(r);
                // The centre of the ellipse lies well inside the two-pixel outline, so it must
                // show the blue brush, index 3. Failures are counted here and checked on the main
                // thread.
                if (d.at(8, 8) != 3u) ++bad[k];
                SelectObject(d.dc, ob);
                SelectObject(d.dc, op);
                DeleteObject(b);
                DeleteObject(p);
            }
        });
    // All threads must have finished before their counters are read.
    for (auto& t : threads) t.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(0, bad[k]);
}

}  // namespace

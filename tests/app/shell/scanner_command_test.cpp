// The frame's scanner commands over the stand-in source manager and the test
// scanner: the manager opened with the frame, an imported picture opened as
// an untitled image with its colours and undo copy, several images from one
// import, selection, a run without sources, and the session stepped down
// when the frame goes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/ui/active_document.h"
#include "files/scanner_import.h"
#include "shell/frame.h"
#include "shell_fixture.h"
#include "test_source.h"
#include "testutil.h"

namespace {

using shelltest::FrameTest;

class SourcesFolder {
public:
    explicit SourcesFolder(const std::string& folder) { setenv("QL_TWAIN_SOURCES", folder.c_str(), 1); }
    ~SourcesFolder() { unsetenv("QL_TWAIN_SOURCES"); }
};

// Offers the queued scanner events to the session as the main loop does.
void RunScannerEvents() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0x8001, 0xFFFF, PM_REMOVE))
        if (!twain_session.ProcessEvent(&msg)) DispatchMessageA(&msg);
}

TEST_F(FrameTest, ImportedPictureOpensAsAnUntitledImageWithItsColoursAndUndoCopy) {
    SourcesFolder sources(QL_TWAIN_TEST_SOURCES);
    MakeFrame();
    EXPECT_EQ(twain_session.GetState(), 3);
    EXPECT_EQ(scanner_manager_open, 1);
    untitled_counter = 7;
    SendMessageA(frame_window, WM_COMMAND, 167, 0);
    EXPECT_EQ(twain_session.GetState(), 5);
    RunScannerEvents();
    EXPECT_EQ(twain_session.GetState(), 3);
    ASSERT_EQ(shelltest::ImageTitles(), std::vector<std::string>{"Sans-nom7.qlx"});
    EXPECT_EQ(untitled_counter, 8);
    ImageDocument* document = GetImageDocument(GetActiveChild());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(DocumentWidth(document), 6);
    ASSERT_EQ(DocumentHeight(document), 4);
    EXPECT_EQ(document->brush_index, 0);
    // The test scanner's picture: pixel (x + y) % 4 of red, green, blue, white.
    const DibSurface* image = document->current->layer->image;
    const DibSurface* backup = document->current->layer->backup;
    ASSERT_NE(backup, nullptr);
    ASSERT_NE(backup->bits, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const size_t at = size_t(3 - y) * 8 + size_t(x);  // rows bottom-up, 8 bytes each
            EXPECT_EQ(image->bits[at], (x + y) % 4) << x << "," << y;
            EXPECT_EQ(backup->bits[at], (x + y) % 4) << x << "," << y;
        }
    const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(image->header) + 40);
    const uint8_t expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colours[i].rgbRed, expected[i][0]) << i;
        EXPECT_EQ(colours[i].rgbGreen, expected[i][1]) << i;
        EXPECT_EQ(colours[i].rgbBlue, expected[i][2]) << i;
    }
    // Selection confirms the test scanner and leaves the manager open.
    SendMessageA(frame_window, WM_COMMAND, 168, 0);
    EXPECT_EQ(twain_session.GetState(), 3);
    EXPECT_STREQ(TwainSession::SourceIdentity().ProductName, "Quillet test scanner");
    CloseFrame();
    EXPECT_EQ(twain_session.GetState(), 1);
    EXPECT_EQ(scanner_manager_open, 0);
}

TEST_F(FrameTest, EachImageOfOneImportOpensAsItsOwnUntitledImage) {
    // The manager's load of the same file gets this very library and its script.
    void* scanner = dlopen(QL_TWAIN_TEST_SOURCES "/qltestsource.ds", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(scanner, nullptr);
    auto script = reinterpret_cast<QlTestSourceScriptProc>(dlsym(scanner, "QlTestSourceScript"));
    ASSERT_NE(script, nullptr);
    // 2 x 1, 1 x 2 (top-down) and 3 x 1 pictures of grey indexes; a malformed one between them.
    std::vector<uint8_t> a = shelltest::PackedDib8(2, 1, {5, 6, 0, 0});
    std::vector<uint8_t> b = shelltest::PackedDib8(1, 2, {7, 0, 0, 0, 8, 0, 0, 0});
    shelltest::SetLe32(b, 8, uint32_t(-2));
    std::vector<uint8_t> bad = shelltest::PackedDib8(3, 1, {1, 2, 3, 0});
    shelltest::SetLe32(bad, 16, 1);  // run-length: refused
    std::vector<uint8_t> c = shelltest::PackedDib8(3, 1, {9, 10, 11, 0});
    const QlTestTransfer transfers[] = {{TWRC_XFERDONE, a.data(), a.size()},
                                        {TWRC_XFERDONE, b.data(), b.size()},
                                        {TWRC_XFERDONE, bad.data(), bad.size()},
                                        {TWRC_XFERDONE, c.data(), c.size()}};
    script(transfers, 4, 0);
    SourcesFolder sources(QL_TWAIN_TEST_SOURCES);
    MakeFrame();
    SendMessageA(frame_window, WM_COMMAND, 167, 0);
    RunScannerEvents();
    EXPECT_EQ(twain_session.GetState(), 3);
    EXPECT_EQ(shelltest::ImageTitles(), (std::vector<std::string>{"Sans-nom1.qlx", "Sans-nom2.qlx", "Sans-nom3.qlx"}));
    struct Want {
        int width, height;
        std::vector<uint8_t> bottom_up;  // the first pixels of each row, bottom row first
    };
    const Want wants[] = {{2, 1, {5, 6}}, {1, 2, {8, 7}}, {3, 1, {9, 10, 11}}};
    size_t k = 0;
    for (HWND w : shelltest::image_windows()) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, std::size(wants));
        ImageDocument* d = GetImageDocument(w);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(DocumentWidth(d), wants[k].width);
        ASSERT_EQ(DocumentHeight(d), wants[k].height);
        const DibSurface* image = d->current->layer->image;
        std::vector<uint8_t> got;
        for (int y = 0; y < wants[k].height; ++y)
            for (int x = 0; x < wants[k].width; ++x) got.push_back(image->bits[size_t(y) * 4 + size_t(x)]);
        EXPECT_EQ(got, wants[k].bottom_up);
        ++k;
    }
    CloseFrame();
    script(nullptr, -1, 0);  // the default picture for the other tests
    dlclose(scanner);
}

TEST_F(FrameTest, WithoutSourcesTheScannerCommandsEndQuietlyWithTheManagerOpen) {
    qltest::ScratchDir empty;
    SourcesFolder sources(empty.path());
    MakeFrame();
    for (int command : {167, 168}) {
        SCOPED_TRACE(command);
        SendMessageA(frame_window, WM_COMMAND, command, 0);
        RunScannerEvents();
        EXPECT_EQ(twain_session.GetState(), 3);
        EXPECT_TRUE(shelltest::ImageTitles().empty());
    }
    CloseFrame();
    EXPECT_EQ(twain_session.GetState(), 1);
}

TEST_F(FrameTest, ShuttingDownInTheMiddleOfAnImportClosesTheSourceAndTheManager) {
    SourcesFolder sources(QL_TWAIN_TEST_SOURCES);
    MakeFrame();
    SendMessageA(frame_window, WM_COMMAND, 167, 0);
    ASSERT_EQ(twain_session.GetState(), 5);
    CloseFrame();  // the source's event is still queued
    EXPECT_EQ(twain_session.GetState(), 1);
    RunScannerEvents();  // offered to a closed session: nothing happens
    EXPECT_TRUE(shelltest::ImageTitles().empty());
}

}  // namespace

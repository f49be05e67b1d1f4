// The frame's scanner commands over the stand-in source manager and the test
// scanner: the manager opened with the frame, an imported picture opened as
// an untitled image with its colours and undo copy, selection, a run without
// sources, and the session stepped down when the frame goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/ui/active_document.h"
#include "files/scanner_import.h"
#include "shell/frame.h"
#include "shell_fixture.h"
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

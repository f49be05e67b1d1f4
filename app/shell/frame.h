// The frame window: the MDI frame with its menu bar, main toolbar, dialog
// bar, status bar and tool window; it dispatches the menu commands, opens
// images as image windows, switches tools and asks to save on quitting.
#pragma once

#include <string>
#include <vector>

#include "core/doc/document.h"
#include "qlwin.h"
#include "state/frame_links.h"

// ---- Globals of the frame only (its handles and services: state/frame_links.h) ----
extern int toolbar_height;
extern int first_image_done;
extern int scanner_manager_open;
extern int untitled_counter;

// The main menu's submenus the frame finds by position.
constexpr int kImageMenuIndex = 2;
constexpr int kToolsMenuIndex = 3;
constexpr int kWindowMenuIndex = 7;
// The status bar's part edges, in pixels.
constexpr int kStatusPartEdges[4] = {180, 360, 540, 720};
// Pixels a status part keeps beside its text (its border and margins).
constexpr int kStatusTextRoom = 10;

// Fills the table with the services built so far (preferences, filters).
void WireFrameServices();

// ---- Frame services ----
LRESULT CALLBACK MainFrameWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK DialogBarWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK MainToolbarDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
HWND CreateMainToolbar(HWND frame);
// Opens a document as a new image window, which takes it over.
HWND CreateImageWindow(ImageDocument* document);
// After New, Open, a recent file, dropped files or a scanned image: reopens the tool windows
// open at the last exit, once per run, when no image was active before.
void ReopenToolWindows(BOOL image_was_active);
BOOL CALLBACK QueryCloseImage(HWND child, LPARAM result);
void SaveOpenWindowFlags();

// ---- Pieces with their own rules, exposed for their tests ----
// Splits a command line in place as UM_OPEN_FILES does: blanks separate
// names, a double quote starts a name that ends at the next double quote or
// at the end. Returns the names in order (pointers into `text`).
std::vector<char*> SplitOpenFilesText(char* text);
// The dwData of a hand-over that carries the names as a list: each name
// followed by a zero byte, so that any name Linux allows (blanks, double
// quotes, tabs) arrives whole. dwData 0 carries one text split as
// UM_OPEN_FILES splits it.
constexpr ULONG_PTR kHandOverNameList = 1;
// The names a WM_COPYDATA hand-over carries: accepted only with dwData 0 or
// kHandOverNameList, at least one byte and a zero byte at its end. A text
// (dwData 0) is taken up to its first zero byte and split; a list gives its
// names in order, empty ones skipped. False for anything else.
bool AcceptCopyData(const COPYDATASTRUCT* data, std::vector<std::string>* names);
// Opens each named image as UM_OPEN_FILES does (unknown extensions and
// unreadable files skipped without a message of the frame's own).
void OpenFileNames(const std::vector<std::string>& names);
// A document made from a packed DIB (the clipboard's CF_DIB) of `size`
// bytes, read with the checked BMP reader; null when the block is not a
// readable image. The document's file name is left empty.
ImageDocument* DocumentFromPackedDib(const void* dib, size_t size);
// A one-layer document of an 8-bit image (pixels and colour table); null
// when the image is not 8-bit or memory runs out.
class DibImage;
ImageDocument* DocumentFromImage(const DibImage& image);
// Where the frame goes, from the stored window rectangle: a missing or
// off-screen position lets the system place it (CW_USEDEFAULT for x and y);
// a size that is not 1 to 32767 pixels each way is 640 x 480.
struct FramePlacement {
    int x, y, width, height;
};
FramePlacement ComputeFramePlacement(int left, int top, int right, int bottom, int screen_width, int screen_height);
// Makes the frame and its MDI client; null when either cannot be made (the
// frame is then destroyed).
HWND CreateFrameAndClient(HINSTANCE instance, int left, int top, int right, int bottom);

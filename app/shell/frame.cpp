// The frame window: bars, layout, command dispatch, opening images, the tool
// switch, the hand-over from a second copy, paste as a new image and quit.
#include "shell/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "canvas/builtin_tools.h"
#include "canvas/image_window.h"
#include "core/image/dib_image.h"
#include "core/io/file_stream.h"
#include "core/doc/layers.h"
#include "core/image/surface.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "files/layer_export.h"
#include "files/print_image.h"
#include "files/scanner_import.h"
#include "quillet_plugin.h"
#include "qlrules/image_limits.h"
#include "resources/shell_resources.h"
#include "state/globals.h"
#include "state/tables.h"
#include "shell/about.h"
#include "shell/recent_files.h"
#include "state/settings.h"
#include "windows/album.h"
#include "windows/layer_windows.h"
#include "windows/pen_shapes.h"
#include "qlrules/window_place.h"

// Set by OnSize from the toolbar's real height. It keeps its last value while the toolbar is
// hidden, because the dialog bar takes its height from it as well.
int toolbar_height = 0;
// Becomes 1 when ReopenToolWindows has run once, so the stored tool windows are reopened for the
// first image only.
int first_image_done = 0;
int scanner_manager_open = 0;
int untitled_counter = 1;

namespace {

constexpr int kCommandQuit = 106;
constexpr int kDialogBarGap = 2;

void ImageAcquiredCallback(TwainCallbackSession* scanner);

// ---- Small helpers ----

ImageDocument* ActiveDocument() {
    HWND child = GetActiveChild();
    return child ? GetImageDocument(child) : nullptr;
}

// Does nothing while there is no frame, so it may be called at any point of start-up or shutdown.
void CheckFrameItem(UINT id, bool on) {
    if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void CheckToolbarButton(UINT id, bool on) {
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, id, MAKELPARAM(on ? TRUE : FALSE, 0));
}

int ToolCount() { return tool_count < 0 ? 0 : tool_count; }

// Opens one named file as a new image window; false when its extension is
// unknown or it cannot be read (no message: the reader shows its own).
bool OpenNamedFile(const char* path) {
    if (!path || !*path || !frame_services.find_open_format || !frame_services.open_document) return false;
    // The row found here names the reader and is handed straight back to open_document. A negative
    // row means that no reader takes this file name.
    int row = frame_services.find_open_format(path);
    if (row < 0) return false;
    ImageDocument* document = frame_services.open_document(path, row);
    if (!document) return false;
    CreateImageWindow(document);
    if (frame_services.add_recent_file) frame_services.add_recent_file(document->file_name);
    return true;
}

void GiveUntitledName(ImageDocument* document) {
    // The first image is "Sans-nom1.qlx". The number goes up with each call, so a name is not
    // handed out twice in one run.
    std::snprintf(document->file_name, sizeof document->file_name, "Sans-nom%d.qlx", untitled_counter);
    ++untitled_counter;
}

// ---- Bars ----

void MakeDialogBar(HWND frame) {
    // Created with no size; OnSize gives the bar its place. The dialog is made only when the bar
    // exists, since the bar is its parent.
    dialog_bar = CreateWindowExA(WS_EX_WINDOWEDGE, "Quillet DialogBar", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                 frame, nullptr, program_instance, nullptr);
    main_toolbar_dialog = dialog_bar ? CreateDialogParamA(program_instance, "MAIN_TOOLBAR_DIALOG", dialog_bar,
                                                          MainToolbarDlgProc, 0)
                                     : nullptr;
}

// The four parts at their edges; part 0 shows the tools' help texts and
// grows (moving the others along) when the widest of them, in the bar's
// font, does not fit its 180 pixels.
void SetStatusParts(HWND status) {
    int edges[4];
    // The edges are widened in a copy, so a status bar that is switched off and on again starts
    // from the same constants.
    std::memcpy(edges, kStatusPartEdges, sizeof edges);
    LONG widest = 0;
    if (HDC dc = GetDC(status)) {
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(status, WM_GETFONT, 0, 0)));
        // At least the built-in slots are measured, also when tool_count is smaller.
        for (int slot = 0; slot < std::max(tool_count, kBuiltinToolCount); ++slot) {
            const char* text = ToolHelpText(slot);
            SIZE size{};
            // strnlen stops at kToolTextSize, so a text that fills its field without a terminator
            // is not read past its end.
            if (GetTextExtentPoint32A(dc, text, static_cast<int>(strnlen(text, kToolTextSize)), &size))
                widest = std::max(widest, size.cx);
        }
        SelectObject(dc, old);
        ReleaseDC(status, dc);
    }
    // With a first edge of 180 and text plus room of 210, grow is 30 and all four edges move by
    // 30, so the parts after the first keep their widths. When the text fits, grow is 0.
    const int grow = std::max(0, static_cast<int>(widest) + kStatusTextRoom - edges[0]);
    for (int& e : edges) e += grow;
    SendMessageA(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
}

void MakeStatusBar(HWND frame) {
    status_bar = CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, nullptr,
                                 program_instance, nullptr);
    if (status_bar) SetStatusParts(status_bar);
}

void RelayoutFrame(HWND frame) {
    RECT client{};
    GetClientRect(frame, &client);
    // Runs OnSize again with the present client size. SIZE_RESTORED is sent because OnSize lays
    // out nothing for types other than restored and maximized.
    SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

// The tool windows a toggle command opens and closes.
struct ToolWindowCommand {
    int command;
    // Points to the global handle itself, so a window that closes on its own and clears its global
    // is seen as closed here too.
    HWND* handle;
};
// The numbers are at once the menu commands, the toolbar button ids and the keys of
// CreateToolWindowFor. A new tool window needs a row here and a case there.
const ToolWindowCommand kToolWindows[] = {
    {132, &palette_window}, {133, &pen_window},   {136, &zoom_window},      {145, &layer_window},
    {152, &album_window},   {165, &mini_zoom_window}, {162, &animation_window},
};

HWND CreateToolWindowFor(int command, HWND frame) {
    // The windows are popups with the frame as owner: they float above it and are destroyed
    // together with it.
    auto popup = [&](DWORD ex, const char* cls, const char* title, DWORD style, int x, int y, int w, int h) {
        return CreateWindowExA(ex, cls, title, style, x, y, w, h, frame, nullptr, program_instance, nullptr);
    };
    const DWORD kTool = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    switch (command) {
    case 132:
        return popup(WS_EX_WINDOWEDGE, "Quillet palette window", "Palette", kTool | WS_THICKFRAME, pal_left, pal_top,
                     256, 500);
    case 133:
        return popup(0, "Quillet pen window", "Formes   ", kTool, pen_left, pen_top, 256, 500);
    case 136:
        return popup(0, "Quillet zoom window", "Vue Tuile  ", kTool | WS_THICKFRAME, zoom_left, zoom_top, 256, 500);
    case 145:
        return CreateLayerWindow(frame, new_LayerMan);
    case 152:
        return CreateAlbumWindow(frame);
    case 165:
        return popup(0, "Quillet Mini Zoom", "Vue globale", kTool, mini_left, mini_top, 256, 256);
    case 162:
        return popup(0, "Quillet GIF Animation", "Animation", kTool, gifanime_left, gifanime_top, 256, 256);
    }
    return nullptr;
}

// Where a tool window made by its command stands: its stored place, or
// beside the tool window without one. The layer window and the album place
// themselves when their dialogs start.
void PlaceToolWindow(int command, HWND window) {
    struct Stored {
        int command;
        const int* left;
        const int* top;
    };
    // The rows hold addresses, not values, so the places are read at each call and not only when
    // the static table is first built.
    static const Stored kStored[] = {{132, &pal_left, &pal_top},
                                     {133, &pen_left, &pen_top},
                                     {136, &zoom_left, &zoom_top},
                                     {165, &mini_left, &mini_top},
                                     {162, &gifanime_left, &gifanime_top}};
    if (!window) return;
    // Commands 145 and 152 have no row, so the loop passes over them.
    for (const Stored& s : kStored)
        if (s.command == command)
            qlrules::MoveToOpeningPlace(window, *s.left, *s.top, qlrules::PlaceBeside::ToolWindow);
}

void ToggleToolWindow(HWND frame, const ToolWindowCommand& t) {
    // IsWindow catches a handle whose window is already gone; such a handle is treated as closed
    // and the window is made anew.
    if (*t.handle && IsWindow(*t.handle)) {
        // The window clears its handle, its check marks and stores its place itself.
        DestroyWindow(*t.handle);
        *t.handle = nullptr;
        return;
    }
    *t.handle = nullptr;
    // A tool window opens only while an image is active, but it can be closed without one.
    if (!GetActiveChild()) return;
    CheckFrameItem(t.command, true);
    CheckToolbarButton(t.command, true);
    *t.handle = CreateToolWindowFor(t.command, frame);
    PlaceToolWindow(t.command, *t.handle);
}

void ToggleToolbar(HWND frame) {
    if (main_toolbar) {
        DestroyWindow(main_toolbar);
        main_toolbar = nullptr;
        CheckFrameItem(40001, false);
    } else {
        main_toolbar = CreateMainToolbar(frame);
        CheckFrameItem(40001, true);
        // A new toolbar starts with all its buttons up, so the ones of the open tool windows are
        // pressed again.
        for (const ToolWindowCommand& t : kToolWindows)
            if (*t.handle && IsWindow(*t.handle)) CheckToolbarButton(t.command, true);
    }
    RelayoutFrame(frame);
}

void ToggleDialogBar(HWND frame) {
    if (dialog_bar) {
        // The dialog goes before the bar that contains it. Both globals are then cleared, because
        // OnSize and OnCommand take a non-null handle for a live window.
        if (main_toolbar_dialog) DestroyWindow(main_toolbar_dialog);
        DestroyWindow(dialog_bar);
        main_toolbar_dialog = nullptr;
        dialog_bar = nullptr;
        CheckFrameItem(40002, false);
    } else {
        MakeDialogBar(frame);
        if (dialog_bar) SetWindowPos(dialog_bar, nullptr, 0, 0, 640, 20, SWP_NOZORDER | SWP_NOMOVE);
        CheckFrameItem(40002, true);
        // The controls of a new dialog show no document yet, so the active one is sent to it at
        // once.
        if (ImageDocument* document = ActiveDocument())
            if (main_toolbar_dialog)
                SendMessageA(main_toolbar_dialog, UM_DOCUMENT_CHANGED, 0, reinterpret_cast<LPARAM>(document));
    }
    RelayoutFrame(frame);
}

void ToggleStatusBar(HWND frame) {
    if (status_bar) {
        DestroyWindow(status_bar);
        status_bar = nullptr;
    } else {
        MakeStatusBar(frame);
    }
    // Read after the switch, so the tick tells whether a status bar really exists, also when
    // creating it failed.
    CheckFrameItem(40003, status_bar != nullptr);
    RelayoutFrame(frame);
}

// ---- Creation, layout, activation ----

void AddFilterMenu(HWND frame) {
    int count = frame_services.filter_count ? frame_services.filter_count() : 0;
    if (count <= 0) return;
    HMENU image = GetSubMenu(GetMenu(frame), kImageMenuIndex);
    if (!image) return;
    AppendMenuA(image, MF_SEPARATOR, 0, nullptr);
    HMENU filters = CreatePopupMenu();
    // The position counts from zero, so the submenu is inserted as the eighth entry.
    InsertMenuA(image, 7, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(filters), "Filtre    ");
    for (int i = 0; i < count; ++i) {
        const char* name = frame_services.filter_name ? frame_services.filter_name(i) : nullptr;
        // Filter i gets command 1000 + i, and OnCommand subtracts 1000 again. An unnamed filter
        // still gets its item, so the numbers stay in step with the table.
        AppendMenuA(filters, MF_STRING, 1000 + i, name ? name : "");
    }
    DrawMenuBar(frame);
}

void AddPenMenuItems(HWND frame) {
    int count = ToolCount();
    if (count <= 15 || !tool_names) return;
    HMENU tools = GetSubMenu(GetMenu(frame), kToolsMenuIndex);
    if (!tools) return;
    // Only slots from 15 up get an item here. Slot 15 becomes command 515, which OnCommand turns
    // back into SwitchTool(15).
    for (int slot = 15; slot < count; ++slot) AppendMenuA(tools, MF_STRING, 500 + slot, tool_names[slot]);
    DrawMenuBar(frame);
}

LRESULT OnCreate(HWND frame) {
    // Set first, because this runs inside CreateWindowExA, before CreateFrameAndClient has the
    // handle, and helpers such as CheckFrameItem work through the global. mdi_client is still null
    // at this point.
    frame_window = frame;
    DragAcceptFiles(frame, TRUE);
    main_toolbar = CreateMainToolbar(frame);
    MakeDialogBar(frame);
    MakeStatusBar(frame);
    palette_window = nullptr;
    tool_window = CreateWindowExA(WS_EX_TOOLWINDOW, "Quillet tool window", "Outils", WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                  tool_left, tool_top, 40, 200, frame, nullptr, program_instance, nullptr);
    LoadRecentMenu(frame);
    AddFilterMenu(frame);
    AddPenMenuItems(frame);
    // The flag is set only when the manager really opened, and it keeps the manager from being
    // opened twice. The frame is set as parent beforehand, and OnDestroy undoes both.
    if (twain_session.IsAvailable() && !scanner_manager_open) {
        twain_session.SetParentWindow(frame);
        if (twain_session.OpenManager(nullptr)) scanner_manager_open = 1;
    }
    twain_session.on_image = ImageAcquiredCallback;
    return 0;
}

void OnSize(HWND, WPARAM type, int width, int height) {
    main_size_mode = static_cast<int>(type);
    // Minimizing leaves the bars as they are; only the mode is recorded.
    if (type != SIZE_RESTORED && type != SIZE_MAXIMIZED) return;
    int top = 0;
    if (main_toolbar) {
        // A toolbar works out its own place and size whenever it gets WM_SIZE, so the zeros only
        // trigger that. The real height is read back afterwards. The status bar below works the
        // same way.
        MoveWindow(main_toolbar, 0, 0, 0, 0, TRUE);
        RECT r{};
        GetClientRect(main_toolbar, &r);
        toolbar_height = r.bottom;
        top = toolbar_height;
    }
    int status = 0;
    if (status_bar) {
        MoveWindow(status_bar, 0, 0, 0, 0, TRUE);
        RECT r{};
        GetClientRect(status_bar, &r);
        status = r.bottom;
    }
    int bar = 0;
    if (dialog_bar) {
        // With a toolbar 28 high the dialog bar stands at y = 30 and is 28 high, so bar is 30 and
        // the MDI client starts at 28 + 30 = 58. Without a toolbar it stands at 0 with the last
        // known height, and the client starts at 28.
        int y = main_toolbar ? top + kDialogBarGap : 0;
        MoveWindow(dialog_bar, 0, y, width, toolbar_height, TRUE);
        bar = main_toolbar ? toolbar_height + kDialogBarGap : toolbar_height;
    }
    // The client gets what the bars leave over. The test is needed because the frame's first
    // WM_SIZE can come before the client exists.
    if (mdi_client) MoveWindow(mdi_client, 0, top + bar, width, height - status - bar - top, TRUE);
}

void OnActivate(WPARAM wparam, LPARAM lparam) {
    // A non-zero high word means that the frame is minimized, when there is nothing to refresh.
    if (LOWORD(wparam) == WA_INACTIVE || HIWORD(wparam) != 0) return;
    HWND from = reinterpret_cast<HWND>(lparam);
    // Coming back from one of the program's own tool windows needs no refresh, which would
    // otherwise run at every click between them and the frame.
    if (from && (from == palette_window || from == tool_window || from == zoom_window || from == layer_window ||
                 from == animation_window || from == pen_window || from == mini_zoom_window))
        return;
    ImageDocument* document = GetImageDocument(nullptr);
    if (!document) return;
    if (document->flags & DOC_PALETTE_SCREEN) DocumentPaletteChanged(document, 0);
    const LPARAM doc = reinterpret_cast<LPARAM>(document);
    // These four get the document in lparam, the two in the next loop get 0.
    for (HWND w : {palette_window, tool_window, zoom_window, layer_window})
        if (w) SendMessageA(w, UM_DOCUMENT_CHANGED, 0, doc);
    for (HWND w : {animation_window, mini_zoom_window})
        if (w) SendMessageA(w, UM_DOCUMENT_CHANGED, 0, 0);
}

void OnToolEnter() {
    HMENU menu = frame_window ? GetMenu(frame_window) : nullptr;
    if (!menu) return;
    // Every tool item is set, not just the new one, so the old tick goes without anyone
    // remembering it. current_tool must already hold the new tool when the message arrives.
    for (int j = 0; j < ToolCount(); ++j)
        CheckMenuItem(menu, 500 + j, MF_BYCOMMAND | (j == current_tool ? MF_CHECKED : MF_UNCHECKED));
}

void OpenFilesText(char* text) {
    if (!text) return;
    // The names point into the text, which is cut up in place: it must be writable and must live
    // until the last file is open.
    for (char* name : SplitOpenFilesText(text)) OpenNamedFile(name);
}

void OnDropFiles(HDROP drop) {
    // Taken before the files open, since the first opened image makes a child active and
    // ReopenToolWindows has to know the state before that.
    BOOL was_active = GetActiveChild() != nullptr;
    UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Without a buffer the call returns the length without the terminator, hence the + 1
        // below.
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(length + 1, '\0');
        DragQueryFileA(drop, i, name.data(), length + 1);
        // Drops the terminator and anything after it, so the string's length is that of the name.
        name.resize(std::strlen(name.c_str()));
        OpenNamedFile(name.c_str());
    }
    DragFinish(drop);
    ReopenToolWindows(was_active);
}

// ---- Commands ----

void PasteAsNewImage(HWND frame) {
    if (!OpenClipboard(frame)) return;
    // The block belongs to the clipboard and is not freed here. It may be used only while the
    // clipboard is open, so the whole conversion happens before CloseClipboard.
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_DIB));
    ImageDocument* document = nullptr;
    if (block) {
        SIZE_T size = GlobalSize(block);
        if (const void* dib = GlobalLock(block)) {
            // The pixels are copied into the document, so it does not depend on the block after
            // the unlock. The block's size bounds the reading.
            document = DocumentFromPackedDib(dib, size);
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    if (!document) return;
    // Named before the window is made, because CreateImageWindow takes the title from file_name.
    GiveUntitledName(document);
    CreateImageWindow(document);
}

// An image the scanner delivered becomes a new untitled image, its undo copy
// the image itself.
void ImageAcquiredCallback(TwainCallbackSession* scanner) {
    DibImage image(8);
    if (!scanner || !scanner->CopyReceivedImage(image)) return;
    ImageDocument* document = DocumentFromImage(image);
    if (!document) return;
    if (document->current && document->current->layer) LayerSnapshot(document->current->layer);
    const BOOL was_active = GetActiveChild() != nullptr;
    GiveUntitledName(document);
    CreateImageWindow(document);
    ReopenToolWindows(was_active);
}

void Reload() {
    HWND child = GetActiveChild();
    ImageDocument* document = child ? GetImageDocument(child) : nullptr;
    // An untitled image has no file to read back.
    if (!document || !(document->flags & DOC_HAS_FILE)) return;
    if (MessageBoxA(nullptr, "Replace this image with original image in file\nAre you sure?", "Reload",
                    MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    // A copy, so that nothing has to be read from the old document once its window is closed.
    std::string path = document->file_name;
    if (!frame_services.find_open_format || !frame_services.open_document) return;
    int row = frame_services.find_open_format(path.c_str());
    if (row < 0) return;
    // The file is read before the old window is closed: when the read fails, the function returns
    // and the image on screen stays open with its changes.
    ImageDocument* fresh = frame_services.open_document(path.c_str(), row);
    if (!fresh) return;
    if (animation_window && IsWindow(animation_window)) DestroyWindow(animation_window);
    SendMessageA(mdi_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    CreateImageWindow(fresh);
    if (frame_services.add_recent_file) frame_services.add_recent_file(fresh->file_name);
}

void Save(int quick) {
    HWND child = GetActiveChild();
    ImageDocument* document = child ? GetImageDocument(child) : nullptr;
    if (!document || !frame_services.save_document) return;
    // A save that fails or is cancelled leaves the title and the recent list alone. After a
    // successful one both are taken from the document, whose name the save may have set. Command
    // 103 passes quick as 1, command 104 passes 0.
    if (!frame_services.save_document(document, quick)) return;
    UpdateImageTitle(child);
    if (frame_services.add_recent_file) frame_services.add_recent_file(document->file_name);
}

void SwitchTool(int next) {
    if (next == current_tool) return;
    // The leave message goes out while current_tool still holds the old tool, and a zero answer
    // stops the switch. Only then is the variable changed, so the receivers of the enter message
    // already find the new tool in it.
    if (!SendToActiveChild(UM_TOOL_LEAVE, next, 0)) return;
    current_tool = next;
    if (tool_window) SendMessageA(tool_window, UM_TOOL_ENTER, next, 0);
    SendToActiveChild(UM_TOOL_ENTER, next, 0);
}

void Quit(HWND frame) {
    // Stays 0 unless QueryCloseImage writes IDCANCEL, which is how a stopped close is told apart
    // from a finished one.
    LRESULT result = 0;
    // Image windows only, listed first: closing one changes the window list.
    std::vector<HWND> images;
    EnumChildWindows(
        mdi_client,
        [](HWND child, LPARAM list) -> BOOL {
            // EnumChildWindows also visits the children of the image windows, so the parent is
            // compared. The property marks the windows that hold a document.
            if (GetParent(child) == mdi_client && GetPropA(child, "QL DIB prop"))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&images));
    // Stops at the first image whose close is refused. Images closed before it stay closed, and
    // the frame stays open.
    for (HWND child : images)
        if (IsWindow(child) && !QueryCloseImage(child, reinterpret_cast<LPARAM>(&result))) break;
    if (result == IDCANCEL) return;
    // Restored from the icon first, since a minimized window does not count as zoomed even if it
    // comes back maximized. The second restore gives OnDestroy the normal rectangle to store,
    // while the maximized state is kept in mainWnd_zoomed.
    if (IsIconic(frame)) {
        ShowWindow(frame, SW_RESTORE);
    }
    if (IsZoomed(frame)) {
        ShowWindow(frame, SW_RESTORE);
        mainWnd_zoomed = 1;
    } else {
        mainWnd_zoomed = 0;
    }
    // Must come before DestroyWindow: the tool windows are owned by the frame and disappear with
    // it, after which all flags would read as off.
    SaveOpenWindowFlags();
    DestroyWindow(frame);
}

void AboutBox(HWND frame) {
    RECT r{};
    GetWindowRect(frame, &r);
    // Centred on the frame: with a left edge of 100 and a width of 800, x is 100 + (800 - 320) / 2
    // = 340.
    int x = r.left + ((r.right - r.left) - 320) / 2;
    int y = r.top + ((r.bottom - r.top) - 240) / 2;
    CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_TOPMOST, "Quillet Version Info", nullptr,
                    WS_POPUP | WS_VISIBLE | WS_DLGFRAME, x, y, 320, 240, frame, nullptr, program_instance, nullptr);
}

bool IsForwardedToToolbarDialog(int id) {
    switch (id) {
    case 114: case 115: case 116: case 150: case 151: case 190: case 191:
        return true;
    }
    // One command for each entry of the zoom combo: 1413 is entry 0 and 1433 is entry 20.
    return id >= 1413 && id <= 1433;
}

bool IsImageWindowCommand(int id) {
    switch (id) {
    case 105: case 107: case 108: case 109: case 110: case 111: case 112: case 113: case 128:
    case 137: case 138: case 139: case 140: case 141: case 142: case 143: case 144: case 149:
    case 153: case 154: case 156: case 157: case 158: case 159: case 160: case 161: case 163:
    case 164: case 192: case 193: case 194: case 40007: case 40012: case 40018: case 40024: case 40025:
        return true;
    }
    return false;
}

LRESULT OnCommand(HWND frame, WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    // Remembered before a command can open an image, for the ReopenToolWindows calls below.
    BOOL was_active = GetActiveChild() != nullptr;
    if (IsForwardedToToolbarDialog(id)) {
        // The dialog follows the command and the image window carries it out, so both get it. The
        // caller's lparam is passed on, and its 0 is what tells the dialog that this came from a
        // menu or an accelerator.
        if (main_toolbar_dialog) SendMessageA(main_toolbar_dialog, WM_COMMAND, wparam, lparam);
        SendToActiveChild(WM_COMMAND, wparam, lparam);
        return 0;
    }
    if (IsImageWindowCommand(id)) {
        SendToActiveChild(WM_COMMAND, wparam, lparam);
        return 0;
    }
    for (const ToolWindowCommand& t : kToolWindows) {
        if (t.command == id) {
            ToggleToolWindow(frame, t);
            return 0;
        }
    }
    // The fixed ids are tested before the ranges, and the ranges end below 5000, where the ids of
    // the MDI children begin. A new command must not fall into a range taken here.
    if (id >= 500 && id <= 999) {
        SwitchTool(id - 500);
        return 0;
    }
    if (id >= 1000 && id <= 4999) {
        if (frame_services.run_filter) frame_services.run_filter(frame, id - 1000);
        return 0;
    }
    switch (id) {
    case 101:
        if (ImageDocument* d = frame_services.new_image ? frame_services.new_image(frame) : nullptr) {
            GiveUntitledName(d);
            CreateImageWindow(d);
            ReopenToolWindows(was_active);
        }
        return 0;
    case 102:
        if (ImageDocument* d = frame_services.open_dialog ? frame_services.open_dialog(frame) : nullptr) {
            CreateImageWindow(d);
            if (frame_services.add_recent_file) frame_services.add_recent_file(d->file_name);
            ReopenToolWindows(was_active);
        }
        return 0;
    case 40019:
        if (ImageDocument* d = frame_services.new_from_template ? frame_services.new_from_template(frame) : nullptr)
            CreateImageWindow(d);
        return 0;
    case 40020:
        if (ImageDocument* d = ActiveDocument())
            if (frame_services.save_template) frame_services.save_template(frame, d);
        return 0;
    case 118: Reload(); return 0;
    case 103: Save(1); return 0;
    case 104: Save(0); return 0;
    case 40016:
        if (frame_services.show_preferences) frame_services.show_preferences(frame);
        return 0;
    case kCommandQuit: Quit(frame); return 0;
    case 155: PasteAsNewImage(frame); return 0;
    case 129: SendMessageA(mdi_client, WM_MDITILE, 0, 0); return 0;
    case 130: SendMessageA(mdi_client, WM_MDICASCADE, 0, 0); return 0;
    case 131: SendMessageA(mdi_client, WM_MDIICONARRANGE, 0, 0); return 0;
    case 40001: ToggleToolbar(frame); return 0;
    case 40002: ToggleDialogBar(frame); return 0;
    case 40003: ToggleStatusBar(frame); return 0;
    case 135: AboutBox(frame); return 0;
    case 167: twain_session.Acquire(nullptr); return 0;
    case 168: twain_session.SelectSource(nullptr); return 0;
    case 40021:
        if (ImageDocument* d = ActiveDocument()) PrintImage(d);
        return 0;
    case 40022:
        if (ImageDocument* d = ActiveDocument()) ExportAllLayers(d);
        return 0;
    case 40023:
        if (ImageDocument* d = ActiveDocument()) CreateCatalogue(d);
        return 0;
    case 170: DialogBoxParamA(program_instance, "ADDIN_ABOUT_DIALOG", frame, AddinAboutDlgProc, 0); return 0;
    }
    // Id 200 is the first recent file, 204 the fifth. GetRecentFile fills the buffer, and
    // OpenNamedFile turns down an empty path.
    if (id >= 200 && id <= 204) {
        char path[kRecentFileBufferSize];
        GetRecentFile(path, id - 200);
        if (OpenNamedFile(path)) ReopenToolWindows(was_active);
        return 0;
    }
    // What is left must reach DefFrameProcA, which handles the window list entries from 5000 up,
    // and not DefWindowProcA.
    return DefFrameProcA(frame, mdi_client, WM_COMMAND, wparam, lparam);
}

LRESULT OnCopyData(LPARAM lparam) {
    std::vector<std::string> names;
    // The block is checked as a whole and its names are copied before the first file is opened.
    // FALSE tells the sender that it was not accepted.
    if (!AcceptCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam), &names)) return FALSE;
    OpenFileNames(names);
    return TRUE;
}

void OnDestroy(HWND frame) {
    RECT r{};
    // Measured while the window still exists. Quit has already restored a maximized frame, so
    // these are its normal edges, which ComputeFramePlacement takes in again.
    GetWindowRect(frame, &r);
    main_left = r.left;
    main_top = r.top;
    main_right = r.right;
    main_bottom = r.bottom;
    DragAcceptFiles(frame, FALSE);
    // The source and the manager are closed while their parent still exists.
    twain_session.StepDownTo(1, frame);
    twain_session.SetParentWindow(nullptr);
    scanner_manager_open = 0;
    // The child windows are destroyed only after this handler, so the globals are cleared now and
    // late messages find no half-closed bar to work with.
    main_toolbar = nullptr;
    dialog_bar = nullptr;
    main_toolbar_dialog = nullptr;
    status_bar = nullptr;
    tool_window = nullptr;
    frame_window = nullptr;
    PostQuitMessage(0);
}

// ---- The dialog bar's dialog ----

bool toolbar_dialog_busy = false;

// Ties a check box of the dialog to the command it sends and the document flag it shows.
// FollowFrameCommand, ShowDocumentInDialog and the click handler all read this table.
struct CheckBinding {
    int control;
    int command;
    uint32_t flag;
};
const CheckBinding kChecks[] = {
    {103, 114, DOC_MASK_ON}, {108, 150, DOC_TRANSPARENCY}, {109, 151, DOC_ALL_LAYERS},
    {104, 191, DOC_GRID},    {107, 190, DOC_SNAP},
};

void FillLayerCombo(HWND dialog, ImageDocument* document) {
    HWND combo = GetDlgItem(dialog, 110);
    if (!combo || !document || !document->layers) return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    int index = 0, current = -1;
    // Top layer first: walk from the head backwards.
    for (LayerNode* node = document->layers->prev; node && node != document->layers; node = node->prev, ++index) {
        if (!node->layer) continue;
        // One byte longer than the field and zeroed, so a name that fills its field completely
        // still ends in a terminator.
        char name[sizeof node->layer->name + 1] = {};
        std::memcpy(name, node->layer->name, sizeof node->layer->name);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (node == document->current) current = index;
    }
    SendMessageA(combo, CB_SETCURSEL, current, 0);
}

// Only moves the selection and leaves the entries alone, for when the current layer changed but
// the list did not. If the current layer is not in the list, index ends past the last entry and
// CB_SETCURSEL clears the selection.
void SelectCurrentLayerEntry(HWND dialog, ImageDocument* document) {
    if (!document || !document->layers) return;
    int index = 0;
    for (LayerNode* node = document->layers->prev; node && node != document->layers; node = node->prev, ++index)
        if (node == document->current) break;
    SendDlgItemMessageA(dialog, 110, CB_SETCURSEL, index, 0);
}

void ShowDocumentInDialog(HWND dialog, ImageDocument* document) {
    SendDlgItemMessageA(dialog, 101, CB_SETCURSEL, (document->flags & DOC_MASK_VIEW) ? 1 : 0, 0);
    // A zoom that is not one of the levels leaves the combo's selection as it was.
    for (int k = 0; k < kZoomLevelTotal; ++k)
        if (zoom_levels[k] == document->zoom) SendDlgItemMessageA(dialog, 102, CB_SETCURSEL, k, 0);
    for (const CheckBinding& c : kChecks)
        CheckDlgButton(dialog, c.control, (document->flags & c.flag) ? BST_CHECKED : BST_UNCHECKED);
    FillLayerCombo(dialog, document);
}

void OnLayerComboChange(HWND dialog) {
    ImageDocument* document = ActiveDocument();
    if (!document) return;
    LRESULT count = SendDlgItemMessageA(dialog, 110, CB_GETCOUNT, 0, 0);
    LRESULT index = SendDlgItemMessageA(dialog, 110, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR && index >= 0 && index < count) {
        // Sent while the old layer is still current, so the image window can finish its work on
        // that layer before the pointer moves.
        SendToActiveChild(UM_LAYER_CHANGING, 0, 0);
        // The combo lists the top layer first, while the list counts from the bottom. With three
        // layers entry 0 asks for position 3, the top, and entry 2 for position 1.
        LayerNode* node = LayerListAt(document->layers, static_cast<int32_t>(count - index));
        if (node && node != document->layers) document->current = node;
    }
    SendToActiveChild(UM_LAYER_SELECTED, 1, 0);
}

// A command the frame forwards: the controls follow it, without echo.
void FollowFrameCommand(HWND dialog, int id) {
    // The command does not say which state it leads to, so the box is simply flipped. The box and
    // the document's flag therefore have to agree beforehand, which ShowDocumentInDialog sees to.
    for (const CheckBinding& c : kChecks)
        if (c.command == id)
            CheckDlgButton(dialog, c.control, IsDlgButtonChecked(dialog, c.control) ? BST_UNCHECKED : BST_CHECKED);
    // Command 115 selects entry 0, "img", and 116 entry 1, "masque". The combo's filling order in
    // WM_INITDIALOG must match.
    if (id == 115 || id == 116) SendDlgItemMessageA(dialog, 101, CB_SETCURSEL, id - 115, 0);
    if (id >= 1413 && id <= 1433) SendDlgItemMessageA(dialog, 102, CB_SETCURSEL, id - 1413, 0);
}

INT_PTR OnToolbarDialogCommand(HWND dialog, WPARAM wparam, LPARAM lparam) {
    // Set while the program changes the controls itself, so that the notifications this causes are
    // not taken for choices of the user and sent back as commands.
    if (toolbar_dialog_busy) return TRUE;
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    // A control passes its own window handle in lparam; menus and accelerators pass 0.
    if (lparam == 0) {
        // Forwarded by the frame (a menu or an accelerator).
        toolbar_dialog_busy = true;
        FollowFrameCommand(dialog, id);
        toolbar_dialog_busy = false;
        return TRUE;
    }
    HWND child = GetActiveChild();
    // Goes straight to the image window and not through the frame, which would forward the command
    // back here and flip the control the user has just set.
    auto send = [&](int command) {
        if (child) SendMessageA(child, WM_COMMAND, command, 0);
    };
    if (id == 101 && code == CBN_SELCHANGE) {
        send(SendDlgItemMessageA(dialog, 101, CB_GETCURSEL, 0, 0) == 1 ? 116 : 115);
    } else if (id == 102 && code == CBN_SELCHANGE) {
        LRESULT k = SendDlgItemMessageA(dialog, 102, CB_GETCURSEL, 0, 0);
        if (k >= 0 && k < kZoomLevelTotal) send(1413 + static_cast<int>(k));
    } else if (id == 110 && code == CBN_SELCHANGE) {
        OnLayerComboChange(dialog);
    } else if (code == BN_CLICKED) {
        // A click on a button that is not in the table sends nothing.
        for (const CheckBinding& c : kChecks)
            if (c.control == id) send(c.command);
    }
    return TRUE;
}

}  // namespace

// ---- Public pieces ----

std::vector<char*> SplitOpenFilesText(char* text) {
    std::vector<char*> names;
    if (!text) return names;
    // The length is taken before any cutting, because the zeros written below would end a later
    // strlen too early.
    const size_t length = std::strlen(text);
    size_t i = 0;
    while (i < length) {
        while (i < length && text[i] == ' ') ++i;
        if (i >= length) break;
        size_t start, end;
        // Quotes keep the spaces inside a name: "my pic.bmp" in quotes followed by b.bmp gives two
        // names, my pic.bmp and b.bmp. A quote that is never closed runs to the end of the text.
        if (text[i] == '"') {
            start = i + 1;
            end = start;
            while (end < length && text[end] != '"') ++end;
        } else {
            start = i;
            end = start;
            while (end < length && text[end] != ' ') ++end;
        }
        // Overwrites the closing quote or the space. At the end of the text it only rewrites the
        // terminator that is there, so nothing is written beyond the buffer.
        text[end] = '\0';
        // An empty pair of quotes yields no name.
        if (end > start) names.push_back(text + start);
        i = end + 1;
    }
    return names;
}

bool AcceptCopyData(const COPYDATASTRUCT* data, std::vector<std::string>* names) {
    // dwData 0 announces one text to be split like a command line, kHandOverNameList a row of
    // names that each end in a zero. Anything else is refused, and so is an empty block.
    if (!data || (data->dwData != 0 && data->dwData != kHandOverNameList) || data->cbData == 0 || !data->lpData)
        return false;
    const char* bytes = static_cast<const char*>(data->lpData);
    // With a zero as the last byte, every strlen below stops inside the block.
    if (bytes[data->cbData - 1] != '\0') return false;
    if (!names) return true;
    names->clear();
    if (data->dwData == 0) {
        // Split in a copy, because SplitOpenFilesText writes into its text and the received block
        // is only for reading.
        std::string text(bytes, std::strlen(bytes));
        for (char* name : SplitOpenFilesText(text.data())) names->emplace_back(name);
        return true;
    }
    for (const char* at = bytes; at < bytes + data->cbData;) {
        const size_t length = std::strlen(at);
        if (length) names->emplace_back(at, length);
        // The five bytes a, 0, b, c, 0 give "a" at 0 and "bc" at 2; the next start is 5, the end
        // of the block. Empty names are skipped.
        at += length + 1;
    }
    return true;
}

void OpenFileNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) OpenNamedFile(name.c_str());
}

namespace {

// The clipboard block as a stream the BMP reader takes: a file header made
// here, then the block's bytes, never read past `size`.
class PackedDibStream : public RawStream {
public:
    // Keeps only a pointer to the block, which must stay locked as long as the stream is read. The
    // total is worked out in 64 bits and capped, so adding the 14 header bytes cannot wrap.
    PackedDibStream(const uint8_t* dib, size_t size) : dib_(dib), dib_size_(size) {
        uint64_t total = 14 + uint64_t(size);
        RawStream::size = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
        header_[0] = 'B';
        header_[1] = 'M';
        put32(2, RawStream::size);
        // Bytes 10 to 13 of a BMP file header hold the distance from the file's start to the
        // pixels, so the 14 header bytes are added to the offset in the block.
        put32(10, uint32_t(14 + OffsetOfRows()));
    }
    int Open(const char*, int) override { return 1; }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        uint32_t done = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        // At the end of the stream fewer bytes than asked for are returned, down to 0. Positions
        // below 14 come from the header made here, the others from the block.
        while (done < count && position_ < uint64_t(RawStream::size)) {
            out[done++] = position_ < 14 ? header_[position_] : dib_[position_ - 14];
            ++position_;
        }
        return done;
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t WriteByte(uint8_t) override { return 0; }
    int Seek(int32_t offset, int origin) override {
        // Origin 0 counts from the start, 1 from the present position, and other values from the
        // end. A target outside the stream is refused and the position stays; the end itself is
        // allowed.
        int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(RawStream::size);
        int64_t to = base + offset;
        if (to < 0 || to > int64_t(RawStream::size)) return 0;
        position_ = uint64_t(to);
        return 1;
    }

private:
    void put32(int at, uint32_t v) {
        // Lowest byte first, as the BMP format wants it: 1078, or 0x436, is stored as 36 04 00 00.
        for (int k = 0; k < 4; ++k) header_[at + k] = uint8_t(v >> (8 * k));
    }
    // Where the rows start in the block: after the header and the colours
    // the header announces (bounded by the block; the reader checks the rest).
    uint64_t OffsetOfRows() const {
        // Too short for the header fields read below, so nothing beyond the block is touched.
        if (dib_size_ < 40) return dib_size_;
        auto le32 = [&](size_t at) {
            return uint32_t(dib_[at]) | uint32_t(dib_[at + 1]) << 8 | uint32_t(dib_[at + 2]) << 16 |
                   uint32_t(dib_[at + 3]) << 24;
        };
        uint64_t header = le32(0);
        unsigned bits = unsigned(dib_[14]) | unsigned(dib_[15]) << 8;
        uint64_t colours = le32(32);
        if (bits <= 8) {
            uint64_t limit = 1ull << bits;
            // A count of 0 means a full table. An 8-bit block that announces 0 colours gets 256,
            // so its rows start at 40 + 1024 = 1064 in the block and at 1078 in the stream. A
            // count above the limit is cut to it.
            if (colours == 0 || colours > limit) colours = limit;
        } else {
            colours = 0;
        }
        // Calculated in 64 bits, so a huge header size cannot wrap round to a small offset before
        // it is compared with the block.
        uint64_t offset = header + colours * 4;
        return offset > dib_size_ ? dib_size_ : offset;
    }

    const uint8_t* dib_;
    size_t dib_size_;
    uint8_t header_[14] = {};
    uint64_t position_ = 0;
};

}  // namespace

ImageDocument* DocumentFromPackedDib(const void* dib, size_t size) {
    // At least the 40 header bytes must be there. The upper bound leaves room for the 14 added
    // bytes: 0x7FFFFFF0 + 14 still fits in a signed 32-bit number, the type Seek takes.
    if (!dib || size < 40 || size > 0x7FFFFFF0u) return nullptr;
    StreamFilter stream;
    if (!stream.Attach(new PackedDibStream(static_cast<const uint8_t*>(dib), size))) return nullptr;
    DibImage image(8);
    // An image that does not end up with 8 bits per pixel is turned down, since documents are
    // filled from 8-bit pixels only.
    if (!image.ReadBmp(stream) || image.Depth() != 8) return nullptr;
    return DocumentFromImage(image);
}

ImageDocument* DocumentFromImage(const DibImage& image) {
    if (!image.info || !image.pixels || !image.colours || image.Depth() != 8) return nullptr;
    ImageDocument* document = DocumentCreateForWindow();
    if (!document) return nullptr;
    if (screen_bits_per_pixel == 8) document->flags |= DOC_PALETTE_SCREEN;
    // From here on the document exists, so each failure has to delete it before returning.
    if (!DocumentInitBlank(document, image.Width(), image.Height())) {
        DocumentDelete(document, 1);
        return nullptr;
    }
    DibSurface* target = document->current && document->current->layer ? document->current->layer->image : nullptr;
    if (!target || !target->header || !target->bits) {
        DocumentDelete(document, 1);
        return nullptr;
    }
    const uint32_t stride = DibImage::StrideOf(8, image.Width());
    // Copies all rows in one piece, which relies on the target having the same width, height and
    // row length; DocumentInitBlank was given the image's size for that.
    std::memcpy(target->bits, image.pixels, size_t(stride) * size_t(image.Height()));
    // The 256 colours, 1024 bytes, lie directly behind the header. SurfaceSyncPalette must follow,
    // because the surface keeps further copies of its palette.
    std::memcpy(reinterpret_cast<uint8_t*>(target->header) + sizeof(BITMAPINFOHEADER), image.colours, 1024);
    SurfaceSyncPalette(target);
    document->brush_index = 0;
    document->brush = pen_shapes[0];
    // Left without a name, so the caller has to give one before a window shows the title.
    document->file_name[0] = '\0';
    return document;
}

FramePlacement ComputeFramePlacement(int left, int top, int right, int bottom, int screen_width, int screen_height) {
    FramePlacement p{CW_USEDEFAULT, CW_USEDEFAULT, 640, 480};
    // 64-bit differences: stored edges far apart must not wrap.
    const int64_t width = int64_t(right) - int64_t(left);
    const int64_t height = int64_t(bottom) - int64_t(top);
    // Size and place are judged separately: edges that make no valid size fall back to 640 x 480,
    // while the corner may still be used.
    if (qlrules::ImageSideOk(width) && qlrules::ImageSideOk(height)) {
        p.width = int(width);
        p.height = int(height);
    }
    // Placed only with both corners known and some of the frame on the
    // screen: not past its right or bottom edge less 32 pixels (the bound
    // the settings apply), not wholly left of it or above it.
    const bool placed = left != CW_USEDEFAULT && top != CW_USEDEFAULT;
    // On a screen 1024 wide a left edge of 992 is the last one accepted. At 1000 the frame keeps
    // its stored size but goes where the system puts it.
    if (placed && left <= screen_width - 32 && top <= screen_height - 32 && int64_t(left) + p.width > 0 &&
        int64_t(top) + p.height > 0) {
        // Both coordinates are set together or not at all, since CW_USEDEFAULT in x makes the
        // system ignore y.
        p.x = left;
        p.y = top;
    }
    return p;
}

HWND CreateFrameAndClient(HINSTANCE instance, int left, int top, int right, int bottom) {
    FramePlacement p = ComputeFramePlacement(left, top, right, bottom, GetSystemMetrics(SM_CXSCREEN),
                                             GetSystemMetrics(SM_CYSCREEN));
    // OnCreate runs inside this call, so the bars and the tool window exist when it returns, but
    // the MDI client does not.
    HWND frame = CreateWindowExA(0, "Quillet frame window", "Quillet", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, p.x,
                                 p.y, p.width, p.height, nullptr, nullptr, instance, nullptr);
    if (!frame) return nullptr;
    CLIENTCREATESTRUCT ccs{};
    // The MDI client adds its list of open images to this menu.
    ccs.hWindowMenu = GetSubMenu(GetMenu(frame), kWindowMenuIndex);
    // First id of that list. It lies above the filter commands, which end at 4999, so picking a
    // window cannot start a filter.
    ccs.idFirstChild = 5000;
    mdi_client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0, frame,
                                 nullptr, instance, &ccs);
    if (!mdi_client) {
        DestroyWindow(frame);
        return nullptr;
    }
    // The client was created with no size, and the frame's own first layout ran without it, so the
    // layout is repeated now.
    RelayoutFrame(frame);
    // The frame laid out: without a stored place the tool window stands
    // beside it, level with the MDI client.
    if (tool_window) qlrules::MoveToOpeningPlace(tool_window, tool_left, tool_top, qlrules::PlaceBeside::Frame);
    return frame;
}

HWND CreateMainToolbar(HWND frame) {
    // Each row starts with the picture's index in the bitmap and the command. The TBSTYLE_CHECK
    // buttons stay pressed while their window is open and carry the ids of kToolWindows, through
    // which CheckToolbarButton finds them.
    static const TBBUTTON kButtons[16] = {
        {0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},   {1, 102, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {2, 103, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},   {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
        {3, 107, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},   {4, 108, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {5, 110, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},   {6, 109, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},        {7, 132, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
        {8, 133, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},    {9, 136, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
        {10, 145, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},   {11, 152, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
        {12, 165, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},   {13, 162, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
    };
    return CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 16, program_instance,
                           kToolbarBitmapId, kButtons, 16, 0, 0, 20, 20, sizeof(TBBUTTON));
}

HWND CreateImageWindow(ImageDocument* document) {
    if (!document || !mdi_client) return nullptr;
    if (screen_bits_per_pixel == 8) document->flags |= DOC_PALETTE_SCREEN;
    MDICREATESTRUCTA mcs{};
    mcs.szClass = "Quillet DIB window";
    mcs.szTitle = document->file_name;
    mcs.hOwner = program_instance;
    mcs.x = CW_USEDEFAULT;
    mcs.y = CW_USEDEFAULT;
    // The image's size plus 100 pixels for the window's borders, caption and scroll bars.
    mcs.cx = DocumentWidth(document) + 100;
    mcs.cy = DocumentHeight(document) + 100;
    mcs.style = WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
    // The document travels to the new window in the MDI create structure, where its WM_CREATE can
    // pick it up.
    mcs.lParam = reinterpret_cast<LPARAM>(document);
    return reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

void ReopenToolWindows(BOOL image_was_active) {
    // Runs at most once, and only when no image was active before the command. The windows are
    // opened through their toggle commands, so a later call would close them again.
    if (image_was_active || first_image_done || !frame_window) return;
    if (PaletteOn) SendMessageA(frame_window, WM_COMMAND, 132, 0);
    if (PenOn) SendMessageA(frame_window, WM_COMMAND, 133, 0);
    if (LayerOn) SendMessageA(frame_window, WM_COMMAND, 145, 0);
    if (ScrapOn) SendMessageA(frame_window, WM_COMMAND, 152, 0);
    if (MiniOn) SendMessageA(frame_window, WM_COMMAND, 165, 0);
    first_image_done = 1;
}

BOOL CALLBACK QueryCloseImage(HWND child, LPARAM result_address) {
    auto* result = reinterpret_cast<LRESULT*>(result_address);
    auto* document = static_cast<ImageDocument*>(GetPropA(child, "QL DIB prop"));
    // A window without a document has nothing to save, and the caller carries on with the next
    // one.
    if (!document) return TRUE;
    // Answering no falls through to the close below without saving; only cancel or a failed save
    // returns FALSE.
    if (document->flags & DOC_MODIFIED) {
        int answer = MessageBoxA(nullptr, "L'image a été modifiée.   Enregistrer avant de quitter?  \n", "Fermer",
                                 MB_TASKMODAL | MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            *result = IDCANCEL;
            return FALSE;
        }
        if (answer == IDYES) {
            // A failed save keeps the image open and stops the quit.
            if (!frame_services.save_document || !frame_services.save_document(document, 1)) {
                *result = IDCANCEL;
                return FALSE;
            }
        }
        if ((document->flags & DOC_HAS_FILE) && frame_services.add_recent_file)
            frame_services.add_recent_file(document->file_name);
    }
    if (animation_window && IsWindow(animation_window)) DestroyWindow(animation_window);
    SendMessageA(mdi_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    return TRUE;
}

void SaveOpenWindowFlags() {
    // Stores what ReopenToolWindows reads at the next first image. IsWindow keeps a stale handle
    // from counting as open.
    PaletteOn = palette_window != nullptr && IsWindow(palette_window);
    PenOn = pen_window != nullptr && IsWindow(pen_window);
    LayerOn = layer_window != nullptr && IsWindow(layer_window);
    ScrapOn = album_window != nullptr && IsWindow(album_window);
    MiniOn = mini_zoom_window != nullptr && IsWindow(mini_zoom_window);
}

LRESULT CALLBACK MainFrameWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_SIZE:
        OnSize(hwnd, wparam, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_ACTIVATE:
        // Not answered here: the message goes on to DefFrameProcA, which also takes part in
        // activating the MDI child.
        OnActivate(wparam, lparam);
        break;
    case WM_MENUSELECT:
        MenuHelp(WM_MENUSELECT, wparam, lparam, GetMenu(hwnd), program_instance, status_bar, menu_help_ids);
        return 0;
    case WM_NOTIFY: {
        auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(lparam);
        if (tip && tip->hdr.code == TTN_NEEDTEXTA) {
            tip->hinst = program_instance;
            // The button's command is also the id of its string, so the tooltip loads its text
            // from the string table of program_instance.
            tip->lpszText = MAKEINTRESOURCEA(tip->hdr.idFrom);
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        return OnCommand(hwnd, wparam, lparam);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wparam itself, so they are masked off before the
        // comparison.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(hwnd, WM_COMMAND, kCommandQuit, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Any close request asks to save, as the menu's quit does.
        SendMessageA(hwnd, WM_COMMAND, kCommandQuit, 0);
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wparam));
        return 0;
    case WM_COPYDATA:
        return OnCopyData(lparam);
    case UM_OPEN_FILES:
        OpenFilesText(reinterpret_cast<char*>(lparam));
        return 0;
    case UM_TOOL_ENTER:
        OnToolEnter();
        return 0;
    case WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    }
    // An MDI frame must end in DefFrameProcA with the client's handle; DefWindowProcA would leave
    // the child windows' menu and keyboard handling undone.
    return DefFrameProcA(hwnd, mdi_client, message, wparam, lparam);
}

LRESULT CALLBACK DialogBarWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE && main_toolbar && frame_window) {
        RECT r{};
        GetWindowRect(main_toolbar, &r);
        // Puts the toolbar back at the frame's upper left corner with its size unchanged whenever
        // the dialog bar is resized.
        MoveWindow(main_toolbar, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

INT_PTR CALLBACK MainToolbarDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        toolbar_dialog_busy = true;
        // Filled in table order, so entry k stands for zoom_levels[k] and for command 1413 + k.
        for (int level : zoom_levels) {
            char text[16];
            std::snprintf(text, sizeof text, "%d%%", level);
            SendDlgItemMessageA(dialog, 102, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendDlgItemMessageA(dialog, 101, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("img"));
        SendDlgItemMessageA(dialog, 101, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("masque"));
        toolbar_dialog_busy = false;
        return TRUE;
    }
    case WM_COMMAND:
        return OnToolbarDialogCommand(dialog, wparam, lparam);
    case UM_DOCUMENT_CHANGED:
        // Without a document the controls keep showing the last one.
        if (lparam) {
            toolbar_dialog_busy = true;
            ShowDocumentInDialog(dialog, reinterpret_cast<ImageDocument*>(lparam));
            toolbar_dialog_busy = false;
        }
        return TRUE;
    case UM_LAYER_SELECTED:
        // The flag is raised around each change the program makes, and lowered before returning,
        // or the user's own choices would be ignored from then on.
        toolbar_dialog_busy = true;
        SelectCurrentLayerEntry(dialog, ActiveDocument());
        toolbar_dialog_busy = false;
        return TRUE;
    case UM_LAYERS_CHANGED:
        toolbar_dialog_busy = true;
        FillLayerCombo(dialog, ActiveDocument());
        toolbar_dialog_busy = false;
        return TRUE;
    }
    return FALSE;
}

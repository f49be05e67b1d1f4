// The colour chooser.
#include "windows/colour_chooser.h"

#include <algorithm>

#include "core/ui/active_document.h"
#include "files/format_dialogs.h"
#include "state/frame_links.h"
#include "state/globals.h"

namespace {

constexpr int kEdit = 101, kPipette = 102, kSpin = 1101;

// One chooser at a time (it is modal).
struct ChooserState {
    int value = 0;
    // While this is set, left and right clicks that reach the dialog belong to the eyedropper.
    bool picking = false;
    HCURSOR previous_cursor = nullptr;
};
ChooserState chooser;

// Read as signed, so that -5 is a number and clamps to 0; 300 clamps to 255, and an empty or
// unreadable field counts as 0.
int typed_value(HWND dialog)
{
    BOOL ok = FALSE;
    const int v = static_cast<int>(GetDlgItemInt(dialog, kEdit, &ok, TRUE));
    return std::clamp(ok ? v : 0, 0, 255);
}

HWND active_view(const ImageDocument* d)
{
    return d && d->view_dc ? WindowFromDC(d->view_dc) : nullptr;
}

// Picking ends here after a picked pixel, a right click, OK or Cancel. It does nothing when no
// pick is running, so OK and Cancel may call it regardless.
void end_pick(HWND dialog)
{
    if (!chooser.picking) return;
    chooser.picking = false;
    if (GetCapture() == dialog) ReleaseCapture();
    SetCursor(chooser.previous_cursor);
}

void draw_swatch(const DRAWITEMSTRUCT* item)
{
    const ImageDocument* d = GetImageDocument(nullptr);
    const LayerRecord* layer = d ? DocumentGetCurrentLayer(d) : nullptr;
    if (!layer || !SurfaceReady(layer->image)) return;
    const RGBQUAD& c = SurfaceColours(layer->image)[chooser.value];
    HBRUSH brush = CreateSolidBrush(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
}

void repaint_swatch(HWND dialog)
{
    // The swatch is found by its lack of an id: such controls report -1 or 0xFFFF, so each child
    // that does is repainted.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == -1 || GetDlgCtrlID(c) == 0xFFFF) InvalidateRect(c, nullptr, FALSE);
}

void on_init(HWND dialog, int start)
{
    chooser = ChooserState{};
    chooser.value = std::clamp(start, 0, 255);
    // The edit field is the spin control's buddy, so a step writes the number there and comes back
    // as EN_CHANGE.
    CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 0, 0, dialog,
                        kSpin, program_instance, GetDlgItem(dialog, kEdit), 255, 0, chooser.value);
    SetDlgItemInt(dialog, kEdit, static_cast<UINT>(chooser.value), TRUE);
}

// A left click while picking: the pixel under the pointer when it lies on
// the image; elsewhere the eyedropper stays.
void on_pick(HWND dialog)
{
    POINT screen{};
    // The screen position is asked for because a captured click may fall outside the dialog, over
    // the image.
    GetCursorPos(&screen);
    const ImageDocument* d = GetImageDocument(nullptr);
    const int colour = EyedropperColour(d, active_view(d), screen);
    if (colour < 0) return;
    end_pick(dialog);
    chooser.value = colour;
    SendDlgItemMessageA(dialog, kSpin, UDM_SETPOS32, 0, colour);
    // Setting the text raises EN_CHANGE, which also repaints the swatch.
    SetDlgItemInt(dialog, kEdit, static_cast<UINT>(colour), TRUE);
}

}  // namespace

INT_PTR CALLBACK SelectColourDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: on_init(dialog, static_cast<int>(lparam)); return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item && item->CtlType == ODT_STATIC) draw_swatch(item);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        // Unless a pick is running, the click is left to the default handling.
        if (!chooser.picking) break;
        on_pick(dialog);
        return TRUE;
    case WM_RBUTTONDOWN:
        if (!chooser.picking) break;
        end_pick(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case kEdit:
            if (HIWORD(wparam) == EN_CHANGE) {
                chooser.value = typed_value(dialog);
                repaint_swatch(dialog);
            }
            return TRUE;
        case kPipette: {
            HCURSOR spoit = LoadCursorA(program_instance, "SPOIT_CURSOR");
            chooser.previous_cursor = SetCursor(spoit ? spoit : LoadCursorA(nullptr, IDC_CROSS));
            chooser.picking = true;
            // The capture brings clicks made over the program's other windows to this dialog.
            SetCapture(dialog);
            return TRUE;
        }
        case IDOK: {
            // The field is read afresh and clamped, so an accepted value cannot be mistaken for
            // the -1 of Cancel.
            const int value = typed_value(dialog);
            end_pick(dialog);
            EndDialog(dialog, value);
            return TRUE;
        }
        case IDCANCEL:
            end_pick(dialog);
            EndDialog(dialog, -1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int SelectColourDialog(int start)
{
    const INT_PTR result =
        DialogBoxParamA(program_instance, "SELECTCOLOR_DIALOG", frame_window, SelectColourDlgProc, start);
    // Both Cancel and a dialog that could not be created end as -1; 0 is a real index.
    return result >= 0 && result <= 255 ? static_cast<int>(result) : -1;
}

// Trackbar settings dialogs of the pens.
#include "pen_values.h"

#include <algorithm>

#include "qlrules/window_place.h"

namespace nib {

namespace {

constexpr const char* kOwnerProp = "QL pen values";

HKEY open_key(const char* name)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    char key_class[] = "Software";
    if (!name || RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, key_class, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void on_init(HWND dialog, ValueDialog* v)
{
    SetPropA(dialog, kOwnerProp, reinterpret_cast<HANDLE>(v));
    v->dialog = dialog;
    PlaceOptionDialog(dialog, v->position_valid, v->wnd_left, v->wnd_top);
    for (int i = 0; i < v->count; ++i) {
        const PenValue& p = v->values[i];
        SendDlgItemMessageA(dialog, p.control, TBM_SETRANGE, TRUE, MAKELPARAM(p.low, p.high));
        SendDlgItemMessageA(dialog, p.control, TBM_SETPOS, TRUE, *p.setting);
        if (p.tablet_only && !v->tablet) EnableWindow(GetDlgItem(dialog, p.control), FALSE);
    }
}

void on_scroll(ValueDialog* v, HWND bar)
{
    if (!bar) return;
    const int id = GetDlgCtrlID(bar);
    for (int i = 0; i < v->count; ++i) {
        const PenValue& p = v->values[i];
        if (p.control != id) continue;
        *p.setting = std::clamp(static_cast<int32_t>(SendMessageA(bar, TBM_GETPOS, 0, 0)), p.low, p.high);
        if (v->changed) v->changed(v, id);
        return;
    }
}

}  // namespace

LONG ReadDword(HKEY key, const char* name, int32_t* value)
{
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    if (status == ERROR_SUCCESS && size == sizeof data) *value = static_cast<int32_t>(data);
    return status;
}

void PlaceOptionDialog(HWND dialog, bool known, int32_t left, int32_t top) {
    qlrules::MoveToOpeningPlace(dialog, known ? left : 0, known ? top : 0, qlrules::PlaceBeside::ToolWindow);
}

void ReadValues(ValueDialog* v)
{
    HKEY key = open_key(v->registry_key);
    if (!key) return;
    char name[64];
    DWORD name_size = sizeof name;
    if (RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS) {
        RegCloseKey(key);
        return;
    }
    v->position_valid = true;
    ReadDword(key, "wnd_left", &v->wnd_left);
    ReadDword(key, "wnd_top", &v->wnd_top);
    for (int i = 0; i < v->count; ++i) {
        const PenValue& p = v->values[i];
        if (!p.name) continue;
        int32_t value = *p.setting;
        ReadDword(key, p.name, &value);
        *p.setting = std::clamp(value, p.low, p.high);
    }
    RegCloseKey(key);
}

void WriteValues(const ValueDialog* v)
{
    HKEY key = open_key(v->registry_key);
    if (!key) return;
    auto put = [key](const char* name, int32_t value) {
        const DWORD data = static_cast<DWORD>(value);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    };
    put("wnd_left", v->wnd_left);
    put("wnd_top", v->wnd_top);
    for (int i = 0; i < v->count; ++i)
        if (v->values[i].name) put(v->values[i].name, *v->values[i].setting);
    RegCloseKey(key);
}

void OpenValueDialog(ValueDialog* v, HWND view, HMODULE module, const char* name)
{
    if (v->dialog && IsWindow(v->dialog)) return;
    v->dialog = nullptr;
    HWND frame = GetParent(GetParent(GetParent(view)));
    CreateDialogParamA(module, name, frame, ValueDlgProc, reinterpret_cast<LPARAM>(v));
}

void CloseValueDialog(ValueDialog* v)
{
    if (v->dialog && IsWindow(v->dialog)) DestroyWindow(v->dialog);
    v->dialog = nullptr;
}

INT_PTR CALLBACK ValueDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lparam)
{
    auto* v = static_cast<ValueDialog*>(GetPropA(dialog, kOwnerProp));
    switch (message) {
    case WM_INITDIALOG:
        if (!lparam) return FALSE;
        on_init(dialog, reinterpret_cast<ValueDialog*>(lparam));
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (v) on_scroll(v, reinterpret_cast<HWND>(lparam));
        return TRUE;
    case WM_DESTROY:
        if (v) {
            RECT r{};
            GetWindowRect(dialog, &r);
            v->wnd_left = r.left;
            v->wnd_top = r.top;
            v->position_valid = true;
            if (v->stores) WriteValues(v);
            if (v->dialog == dialog) v->dialog = nullptr;
        }
        RemovePropA(dialog, kOwnerProp);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace nib

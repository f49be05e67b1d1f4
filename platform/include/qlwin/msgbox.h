// Message boxes. With a display (the Qt backend) a real box is shown; without
// one the caption and text go to standard error and the default button is
// the answer. Tests install a handler that records and answers.
#pragma once
#include "qlwin/types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// A handler answers every message box of the process while it is set.
typedef int (*QlMessageBoxHandler)(HWND owner, const char* text, const char* caption, UINT type, void* context);
// A backend (the Qt layer) shows boxes when a display is there; returns -1 to decline.
typedef int (*QlMessageBoxBackend)(HWND owner, const char* text, const char* caption, UINT type);

extern "C" {
QLAPI int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
QLAPI void QlSetMessageBoxHandler(QlMessageBoxHandler handler, void* context);
QLAPI void QlSetMessageBoxBackend(QlMessageBoxBackend backend);
// The answer a box of this type gives without a user: its default button.
QLAPI int QlMessageBoxDefaultAnswer(UINT type);
}

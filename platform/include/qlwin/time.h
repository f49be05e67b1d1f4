// Time and simple process services.
#pragma once
#include "qlwin/types.h"

extern "C" {
QLAPI DWORD GetTickCount(void);
QLAPI DWORD timeGetTime(void);
QLAPI void Sleep(DWORD milliseconds);
QLAPI DWORD GetCurrentThreadId(void);
}

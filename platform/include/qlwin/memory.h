// Global and local memory: one heap shared by the program, the engine and
// every plug-in, so a block may be freed by a library other than its maker.
#pragma once
#include "qlwin/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GMEM_SHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

extern "C" {
// A fixed block is its own handle; a moveable block gets a handle that
// GlobalLock turns into its address. GlobalFree returns null on success.
QLAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
QLAPI HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
QLAPI LPVOID GlobalLock(HGLOBAL mem);
QLAPI BOOL GlobalUnlock(HGLOBAL mem);
QLAPI SIZE_T GlobalSize(HGLOBAL mem);
QLAPI HGLOBAL GlobalFree(HGLOBAL mem);
QLAPI HGLOBAL GlobalHandle(LPCVOID address);
QLAPI UINT GlobalFlags(HGLOBAL mem);

QLAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
QLAPI HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
QLAPI LPVOID LocalLock(HLOCAL mem);
QLAPI BOOL LocalUnlock(HLOCAL mem);
QLAPI SIZE_T LocalSize(HLOCAL mem);
QLAPI HLOCAL LocalFree(HLOCAL mem);
}

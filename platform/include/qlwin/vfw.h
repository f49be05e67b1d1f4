// The AVI file functions the AVI saver calls, served by the layer's own
// RIFF AVI writer: one video stream of uncompressed frames ("00db" chunks)
// with its index. Files are only written, never read.
//
// The file is made through a replacement file: nothing appears at the path
// until the last AVIFileRelease, which writes the index and the headers and
// renames it over the path. A failed call (a write, a frame that would take
// the file past 4 GB) spoils the whole file: the release then removes it, the
// old file at the path stays, and the release returns non-zero.
#pragma once

#include "qlwin/types.h"

typedef int32_t HRESULT;

QL_DECLARE_HANDLE(PAVIFILE);
QL_DECLARE_HANDLE(PAVISTREAM);

// Results: 0 is success, the rest are failures.
#define AVIERR_OK 0
#define QL_AVIERR(code) static_cast<HRESULT>(0x80044000u + (code))
#define AVIERR_UNSUPPORTED QL_AVIERR(101)
#define AVIERR_BADFORMAT QL_AVIERR(102)
#define AVIERR_MEMORY QL_AVIERR(103)
#define AVIERR_BADPARAM QL_AVIERR(106)
#define AVIERR_BADSIZE QL_AVIERR(107)
#define AVIERR_BADHANDLE QL_AVIERR(108)
#define AVIERR_FILEWRITE QL_AVIERR(110)
#define AVIERR_FILEOPEN QL_AVIERR(111)

// AVIFileOpenA modes: the writer needs OF_CREATE | OF_WRITE.
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_DENY_NONE 0x0040
#define OF_CREATE 0x1000

// Frame flags of AVIStreamWrite and of the index.
#define AVIIF_KEYFRAME 0x00000010

#define mmioFOURCC(a, b, c, d)                                                                  \
    (static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 | \
     static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24)
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')

// The description of a stream (140 bytes).
struct AVISTREAMINFOA {
    DWORD fccType;     // streamtypeVIDEO: the only type written
    DWORD fccHandler;  // e.g. 'DIB ' for uncompressed frames
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;  // frames per second = dwRate / dwScale
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;  // the writer stores the frames written
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;  // the writer stores the largest frame
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];  // bytes up to the first zero, stored as they are
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA is 140 bytes");
typedef AVISTREAMINFOA* LPAVISTREAMINFOA;

extern "C" {
// Nothing to prepare: kept for the callers' order of calls.
QLAPI void AVIFileInit(void);
QLAPI void AVIFileExit(void);
// Starts a new file at `path` (mode OF_CREATE | OF_WRITE); `handler` must be
// null.
QLAPI HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const void* handler);
// The file's one video stream.
QLAPI HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOA* info);
// The frames' format, a BITMAPINFOHEADER and its colour table, set at
// position 0 before the first frame.
QLAPI HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG size);
// Appends one frame at position `start` (the number of frames written so
// far); `samples` is 1.
QLAPI HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG size, DWORD flags,
                             LONG* samples_written, LONG* bytes_written);
// Returns the references left (0: released).
QLAPI ULONG AVIStreamRelease(PAVISTREAM stream);
// The last release finishes the file: 0 when it was written and took the
// path, non-zero when it was spoilt or could not be finished (nothing at the
// path changed).
QLAPI ULONG AVIFileRelease(PAVIFILE file);
}

#define AVIFileOpen AVIFileOpenA
#define AVIFileCreateStream AVIFileCreateStreamA
#define AVISTREAMINFO AVISTREAMINFOA

// File handles over POSIX descriptors, plus the replacement-file helper that
// every writer uses so that a failed save never destroys the previous file.
#pragma once
#include "qlwin/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_HIDDEN 0x2
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define MOVEFILE_REPLACE_EXISTING 0x1

struct SECURITY_ATTRIBUTES { DWORD nLength; LPVOID lpSecurityDescriptor; BOOL bInheritHandle; };
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

extern "C" {
QLAPI HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templ);
QLAPI BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped);
QLAPI BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED overlapped);
QLAPI DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distance_high, DWORD method);
QLAPI DWORD GetFileSize(HANDLE file, LPDWORD size_high);
QLAPI BOOL SetEndOfFile(HANDLE file);
QLAPI BOOL FlushFileBuffers(HANDLE file);
QLAPI BOOL CloseHandle(HANDLE object);
QLAPI BOOL DeleteFileA(LPCSTR path);
QLAPI BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
QLAPI DWORD GetFileAttributesA(LPCSTR path);
QLAPI HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
QLAPI BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
QLAPI BOOL FindClose(HANDLE find);
QLAPI DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
QLAPI DWORD GetTempPathA(DWORD size, LPSTR buffer);

// Opens a new temporary file beside `path` for writing (mode 0644 or the
// mode of the file it will replace). Write to it with WriteFile; then
// CommitReplacementFile(handle, TRUE) flushes, closes and renames it over
// `path`, returning FALSE (and leaving `path` untouched) if anything failed,
// including any earlier write through the handle. With keep FALSE the
// temporary file is removed. Either way the handle is closed.
QLAPI HANDLE CreateReplacementFileA(LPCSTR path);
QLAPI BOOL CommitReplacementFile(HANDLE file, BOOL keep);
}

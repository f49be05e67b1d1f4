// Finding a file by name along a search path, and the system folder.
#pragma once
#include "qlwin/types.h"

extern "C" {
// Looks for `file` (with `extension`, e.g. ".qlf", appended when the name
// has no dot) in the folders of `path` (';'-separated), or, when path is
// null, in the program's folder and then the current folder. A name with a
// '/' is taken as it stands. On success writes the full path and returns
// its length; when `size` is too small returns the size needed (with the
// terminating zero) and writes nothing; 0 when not found. `file_part`, when
// given, points at the name within the buffer.
QLAPI DWORD SearchPathA(LPCSTR path, LPCSTR file, LPCSTR extension, DWORD size, LPSTR buffer, LPSTR* file_part);
// The folder of the system's own libraries (the scanner source manager):
// $QL_WINDOWS_DIR when set, else the program's folder. Writes it without a
// trailing '/' (unless it is "/") and returns its length; when `size` is too
// small returns the size needed (with the terminating zero); 0 on failure.
QLAPI UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
}

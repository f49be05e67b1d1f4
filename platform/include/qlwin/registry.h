// The registry: HKEY_CURRENT_USER keys holding REG_DWORD, REG_SZ and
// REG_BINARY values (any other type is kept as bytes), with key and value
// names matched case-insensitively (ASCII), kept in one text file:
// $QL_REGISTRY_FILE when set (tests point it at a scratch file), else
// $XDG_CONFIG_HOME/quillet/registry, else ~/.config/quillet/registry.
//
// The file is read when a key of HKEY_CURRENT_USER is opened while no other
// key handle is open, and written (temporary file, then rename) when the
// last handle closes after a change, or by RegFlushKey. A damaged file never
// fails an open: unreadable lines are skipped. Functions return Win32 error
// codes (ERROR_SUCCESS on success) and never set GetLastError.
#pragma once
#include "qlwin/types.h"
#include "qlwin/file.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Access rights and options: accepted, not enforced.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_OPTION_VOLATILE 1
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// Errors the registry reports besides those of types.h.
#define ERROR_BAD_PATHNAME 161
#define ERROR_MORE_DATA 234
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_BADKEY 1010
#define ERROR_CANTWRITE 1013
#define ERROR_KEY_DELETED 1018

typedef DWORD REGSAM;
typedef HKEY* PHKEY;

extern "C" {
QLAPI LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options, REGSAM sam,
                           LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
QLAPI LONG RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
QLAPI LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
QLAPI LONG RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
QLAPI LONG RegCloseKey(HKEY key);
QLAPI LONG RegFlushKey(HKEY key);
// Without data, *size receives the value's size. With data, a buffer
// smaller than the value gives ERROR_MORE_DATA, *size the size needed, and
// the buffer unchanged.
QLAPI LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
QLAPI LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Values in the order they were first set. *name_size is in characters,
// without the terminating zero on success, with it in the buffer.
QLAPI LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved, LPDWORD type,
                         LPBYTE data, LPDWORD data_size);
// Direct sub-keys in name order (case-insensitive).
QLAPI LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved, LPSTR key_class,
                         LPDWORD class_size, FILETIME* last_write);
QLAPI LONG RegDeleteValueA(HKEY key, LPCSTR name);
// The key to delete must have no sub-keys (ERROR_ACCESS_DENIED otherwise).
QLAPI LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key);
}

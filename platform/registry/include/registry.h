// A read-only stand-in for the Win32 registry functions streamio reads content types and file associations
// with, over one file in the ".reg" text format ("Windows Registry Editor Version 5.00"). Keys are
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE and what the file puts below them; key and
// value names compare ignoring ASCII case. Strings are UTF-16 (WCHAR), as the Win32 calls take them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "win32_types.h"

typedef DWORD REGSAM;
struct RegistryKey;
typedef RegistryKey *HKEY;
typedef HKEY *PHKEY;
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// The predefined roots (never closed).
HKEY registry_root(int index);
#define HKEY_CLASSES_ROOT registry_root(0)
#define HKEY_CURRENT_USER registry_root(1)
#define HKEY_LOCAL_MACHINE registry_root(2)

#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
// A value of the key (name null or empty: its default value). Sizes are in bytes; a string's data includes
// its terminating zero.
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// The name of the index-th subkey; name_length is in WCHARs, without the terminating zero on return.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD reserved, LPWSTR class_name,
                   LPDWORD class_length, FILETIME *last_write_time);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_length, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);
LONG RegCloseKey(HKEY key);
// Replaces each %NAME% of an environment variable that is set by its value (UTF-16 in and out); the result
// is the length needed, terminating zero included, or 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

// Which file the registry is: read again whenever the path, the file's size or its modification time
// changes. A null path, or a file that cannot be read or is not in the format, gives empty roots.
void registry_set_file(const char *path);
// Parses text as a ".reg" file into a registry of its own for the caller (tests, the fuzz target): the roots
// of the returned registry are registry_roots_of(registry, index). Free it with registry_free.
struct Registry;
Registry *registry_parse(const char *text, size_t length);
HKEY registry_roots_of(Registry *registry, int index);
void registry_free(Registry *registry);

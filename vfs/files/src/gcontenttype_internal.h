// What content types and applications share: reading the registry stand-in in UTF-8.
#pragma once

#include "registry.h"

#include "giomodule_internal.h"

// Points the registry at its file (STREAMIO_REGISTRY_FILE or the installed one); every reader calls it first.
void _g_registry_prepare(void);
// The key at path below root, or null; close it with RegCloseKey.
HKEY _g_registry_open(HKEY root, const char *path);
// A string value (value_name null: the default value) as UTF-8, expandable strings expanded, or null.
char *_g_registry_read_string(HKEY key, const char *value_name);
char *_g_registry_get_string(HKEY root, const char *path, const char *value_name);
WCHAR *_g_utf8_to_wide(const char *text);
// units -1: up to the terminating zero.
char *_g_wide_to_utf8(const WCHAR *text, glong units);

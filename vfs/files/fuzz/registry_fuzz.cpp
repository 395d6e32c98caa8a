// Fuzzes the ".reg" reader: any text gives a registry whose keys and values can be walked with the Win32
// calls, every subkey opening under the name it enumerates as.
#include <cstdlib>

#include "registry.h"

static void walk(HKEY key, int depth) {
  WCHAR name[256];
  BYTE data[512];
  for (DWORD index = 0;; index++) {
    DWORD length = 256, size = sizeof data, type = 0;
    LONG status = RegEnumValueW(key, index, name, &length, nullptr, &type, data, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS && size > sizeof data) abort();
  }
  if (depth > 8) return;
  for (DWORD index = 0;; index++) {
    DWORD length = 256;
    LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) abort();
    walk(child, depth + 1);
    RegCloseKey(child);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Registry *registry = registry_parse(reinterpret_cast<const char *>(data), size);
  for (int root = 0; root < 3; root++) walk(registry_roots_of(registry, root), 0);
  registry_free(registry);
  return 0;
}

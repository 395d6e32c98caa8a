// Fuzzes the mount-table reader: any text gives entries with absolute mount points, and the look-ups over
// them run without fault.
#include <cstdlib>

#include "fuzz_input.h"
#include "gmounttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GPtrArray *table = _g_mount_table_parse(reinterpret_cast<const char *>(data), size);
  for (guint i = 0; i < table->len; i++) {
    auto *entry = static_cast<GMountEntry *>(g_ptr_array_index(table, i));
    if (entry->mount_point[0] != '/' || entry->fs_type == nullptr || entry->source == nullptr) abort();
    _g_mount_entry_is_user_visible(entry);
    if (_g_mount_table_find_mount_point(table, entry->mount_point) == nullptr) abort();
    if (_g_mount_table_find_enclosing(table, entry->device, entry->mount_point) == nullptr) abort();
  }
  g_ptr_array_unref(table);
  return 0;
}

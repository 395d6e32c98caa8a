// Fuzzes the URI-only file: any text becomes a file whose names, parent, child and relative paths can be
// taken without fault, and with an authority ("//") the parent and the child keep the prefix relation. (A URI
// without one is written back with "//", so its relatives name a host.)
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  // A scheme nobody handles keeps the text away from the local file system.
  std::string uri = "fuzz+x:" + text;
  GFile *file = g_file_new_for_uri(uri.c_str());
  g_free(g_file_get_uri(file));
  g_free(g_file_get_parse_name(file));
  g_free(g_file_get_basename(file));
  bool has_authority = text.compare(0, 2, "//") == 0;
  GFile *parent = g_file_get_parent(file);
  if (parent != nullptr) {
    if (has_authority && !g_file_has_prefix(file, parent)) abort();
    char *relative = g_file_get_relative_path(parent, file);
    g_free(relative);
    g_object_unref(parent);
  }
  GFile *child = g_file_get_child(file, "c%d e");
  if (has_authority && !g_file_has_prefix(child, file)) abort();
  g_object_unref(child);
  g_object_unref(file);
  return 0;
}

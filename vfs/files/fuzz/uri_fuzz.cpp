// Fuzzes the URI-only file: any text becomes a file whose names, parent, child and relative paths can be
// taken without fault, and with an authority ("//") the parent and the child keep the prefix relation. (A URI
// without one is written back with "//", so its relatives name a host.) The same text as an http URL always
// gives a file too, split or not, whose names and relatives are taken without touching the network.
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

  GFile *http = g_file_new_for_uri(("http:" + text).c_str());
  if (http == nullptr) abort();
  g_free(g_file_get_uri(http));
  g_free(g_file_get_parse_name(http));
  g_free(g_file_get_basename(http));
  if (GFile *up = g_file_get_parent(http)) g_object_unref(up);
  if (GFile *down = g_file_get_child(http, "c%d e")) g_object_unref(down);
  g_object_unref(http);
  return 0;
}

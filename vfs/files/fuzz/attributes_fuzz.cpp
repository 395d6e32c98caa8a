// Fuzzes attribute lists: any list builds a matcher that can be asked about attributes and walked by
// namespace, and a record masked by it admits only what it matches.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  GFileAttributeMatcher *matcher = g_file_attribute_matcher_new(text.c_str());
  static const char *const names[] = {
      "standard::name", "standard::size", "time::modified", "unix::mode", "owner::user", "custom::x", "::", "a::b::c"};
  GFileInfo *info = g_file_info_new();
  g_file_info_set_attribute_mask(info, matcher);
  for (const char *name : names) {
    gboolean matches = g_file_attribute_matcher_matches(matcher, name);
    g_file_info_set_attribute_string(info, name, "v");
    if (g_file_info_has_attribute(info, name) != matches) abort();
    g_file_attribute_matcher_matches_only(matcher, name);
  }
  for (const char *space : {"standard", "time", "custom", "a"}) {
    g_file_attribute_matcher_enumerate_namespace(matcher, space);
    for (int i = 0; i < 64 && g_file_attribute_matcher_enumerate_next(matcher) != nullptr; i++) {
    }
  }
  g_object_unref(info);
  g_file_attribute_matcher_unref(matcher);
  return 0;
}

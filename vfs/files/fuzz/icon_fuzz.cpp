// Fuzzes reading icon strings: bad text is an error and nothing else, and an icon that was read writes a
// string that reads back as an equal icon.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  GError *error = nullptr;
  GIcon *icon = g_icon_new_for_string(text.c_str(), &error);
  if (icon == nullptr) {
    if (error == nullptr) abort();
    g_error_free(error);
    return 0;
  }
  char *written = g_icon_to_string(icon);
  if (written != nullptr) {
    GIcon *again = g_icon_new_for_string(written, &error);
    if (again == nullptr || !g_icon_equal(icon, again)) abort();
    g_object_unref(again);
    g_free(written);
  }
  g_object_unref(icon);
  return 0;
}

// Glyph names from a font: one per line. Each is looked up, then all build a Unicode table, whose order and
// walk are checked.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "psnames.h"
#include "test_memory.h"

namespace {
const char *name_at(void *data, uint32_t index) {
  auto *names = static_cast<std::vector<char *> *>(data);
  return (*names)[index];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\n');
  std::vector<char *> names;
  char *start = text.data();
  for (char &c : text)
    if (c == '\n') {
      c = 0;
      names.push_back(start);
      start = &c + 1;
    }
  for (char *name : names) {
    uint32_t value = ps_unicode_value(name);
    if (!std::strchr(name, '.') && (value & 0x80000000u)) std::abort();
  }
  TestMemory memory;
  GY_PsUnicodes table{};
  if (ps_unicodes_init(memory.get(), &table, static_cast<uint32_t>(names.size()), name_at, nullptr, &names) == 0) {
    for (uint32_t i = 1; i < table.num_maps; ++i)
      if ((table.maps[i - 1].unicode & 0x7FFFFFFFu) > (table.maps[i].unicode & 0x7FFFFFFFu)) std::abort();
    // The walk visits rising codes, each one the table knows, and ends.
    uint32_t code = 0, steps = 0;
    for (uint32_t glyph = ps_unicodes_char_next(&table, &code), last = 0; code;
         last = code, glyph = ps_unicodes_char_next(&table, &code)) {
      if (code <= last || glyph >= names.size() || ++steps > table.num_maps) std::abort();
      if (ps_unicodes_char_index(&table, code) >= names.size()) std::abort();
    }
    gy_mem_free(memory.get(), table.maps);
  }
  if (!memory.live.empty()) std::abort();
  return 0;
}

// psnames: glyph names to Unicode (the Adobe Glyph List and the uniXXXX/uXXXX[XX] forms), the sorted
// Unicode-to-glyph tables PostScript character maps are built on, and the standard name tables. No state.
#include <algorithm>
#include <cstring>

#include "gy_base.h"
#include "psnames.h"
#include "psnames_tables.h"

namespace {

namespace tables = psnames_tables;

constexpr uint32_t kVariantBit = 0x80000000u;
constexpr uint32_t kMacNameCount = sizeof tables::kMacNameOffsets / sizeof tables::kMacNameOffsets[0];
constexpr uint32_t kStandardStringCount = sizeof tables::kStandardStringOffsets /
                                          sizeof tables::kStandardStringOffsets[0];
static_assert(kMacNameCount == 258 && kStandardStringCount == 391);

// Names whose glyph also stands for a second character, unless the font has a glyph of its own for it.
struct ExtraMapping {
  const char *name;
  uint32_t unicode;
};
constexpr ExtraMapping kExtras[] = {
    {"Delta", 0x0394},        {"Omega", 0x03A9},        {"fraction", 0x2215},       {"hyphen", 0x00AD},
    {"macron", 0x02C9},       {"mu", 0x03BC},           {"periodcentered", 0x2219}, {"space", 0x00A0},
    {"Tcommaaccent", 0x021A}, {"tcommaaccent", 0x021B},
};
constexpr int kExtraCount = sizeof kExtras / sizeof kExtras[0];

uint32_t peek16(const unsigned char *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

int upper_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to max_digits upper-case hex digits at p; returns the digit count, 0 when none.
int read_hex(const char *p, int max_digits, uint32_t *value) {
  int n = 0;
  uint32_t v = 0;
  for (; n < max_digits; ++n) {
    int d = upper_hex_digit(p[n]);
    if (d < 0) break;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *value = v;
  return n;
}

uint32_t compare_key(const GY_PsUniMap &m) { return m.unicode & ~kVariantBit; }

// Base value, then full value (the plain entry before its variant); the glyph index last, so that equal
// names give one order whatever the sort does with ties.
bool compare_uni_maps(const GY_PsUniMap &a, const GY_PsUniMap &b) {
  uint32_t ka = compare_key(a), kb = compare_key(b);
  if (ka != kb) return ka < kb;
  return a.unicode != b.unicode ? a.unicode < b.unicode : a.glyph_index < b.glyph_index;
}

// Binary search by base value: the exact entry, else a variant of the code; *position is where the search
// ended (the first entry with a greater base value when nothing matched).
const GY_PsUniMap *find_code(const GY_PsUnicodes *table, uint32_t code, uint32_t *position) {
  uint32_t lo = 0, hi = table->num_maps, code_base = code & ~kVariantBit;
  const GY_PsUniMap *variant = nullptr;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    const GY_PsUniMap *map = table->maps + mid;
    if (map->unicode == code) {
      *position = mid;
      return map;
    }
    uint32_t base = compare_key(*map);
    if (base == code_base) variant = map;
    if (base < code_base || (base == code_base && map->unicode < code)) lo = mid + 1;
    else hi = mid;
  }
  *position = lo;
  return variant;
}

}  // namespace

extern "C" {

uint32_t gy_get_adobe_glyph_index(const char *name, const char *limit) {
  if (!name || name >= limit) return 0;
  const unsigned char *trie = tables::kGlyphListTrie;
  const unsigned char *end = trie + sizeof tables::kGlyphListTrie;
  unsigned char first = static_cast<unsigned char>(*name);
  uint32_t lo = 0, hi = trie[1], node = 0;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    uint32_t at = peek16(trie + 2 + 2 * mid);
    unsigned char letter = trie[at] & 0x7F;
    if (letter == first) {
      node = at;
      break;
    }
    if (letter < first) lo = mid + 1;
    else hi = mid;
  }
  if (!node) return 0;
  const char *p = name + 1;
  for (;;) {
    const unsigned char *q = trie + node;
    bool chain = q[0] & 0x80;
    if (p >= limit || !*p) {
      if (chain || !(q[1] & 0x80)) return 0;
      return peek16(q + 2);
    }
    unsigned char next = static_cast<unsigned char>(*p++);
    if (chain) {
      node += 1;
      if ((trie[node] & 0x7F) != next) return 0;
      continue;
    }
    uint32_t count = q[1] & 0x7F;
    const unsigned char *children = q + 2 + ((q[1] & 0x80) ? 2 : 0);
    uint32_t found = 0;
    for (uint32_t k = 0; k < count && children + 2 * k + 1 < end; ++k) {
      uint32_t at = peek16(children + 2 * k);
      if ((trie[at] & 0x7F) == next) {
        found = at;
        break;
      }
    }
    if (!found) return 0;
    node = found;
  }
}

uint32_t ps_unicode_value(const char *name) {
  if (!name) return 0;
  uint32_t value;
  if (name[0] == 'u' && name[1] == 'n' && name[2] == 'i') {
    if (read_hex(name + 3, 4, &value) == 4) {
      if (name[7] == 0) return value;
      if (name[7] == '.') return value | kVariantBit;
    }
  }
  if (name[0] == 'u') {
    int digits = read_hex(name + 1, 6, &value);
    if (digits >= 4) {
      if (name[1 + digits] == 0) return value;
      if (name[1 + digits] == '.') return value | kVariantBit;
    }
  }
  // A leading dot belongs to the name (.notdef); a later one starts a suffix.
  const char *dot = name[0] ? std::strchr(name + 1, '.') : nullptr;
  if (!dot) return gy_get_adobe_glyph_index(name, name + std::strlen(name));
  return gy_get_adobe_glyph_index(name, dot) | kVariantBit;
}

GY_Error ps_unicodes_init(GY_Memory *memory, GY_PsUnicodes *table, uint32_t num_glyphs,
                          GY_PS_GetGlyphNameFunc get_glyph_name, GY_PS_FreeGlyphNameFunc free_glyph_name,
                          void *glyph_data) {
  GY_Error error = GY_Err_Ok;
  gy_mem_free(memory, table->maps);
  table->maps = nullptr;
  table->num_maps = 0;
  long capacity = static_cast<long>(num_glyphs) + kExtraCount;
  auto *maps = gy_new_array<GY_PsUniMap>(memory, capacity, &error);
  if (error) return error;

  // Per extra mapping: the glyph that bears its name (first seen), and whether the font covers it itself.
  uint32_t candidate[kExtraCount];
  bool seen[kExtraCount] = {}, disabled[kExtraCount] = {};
  uint32_t count = 0;
  for (uint32_t n = 0; n < num_glyphs; ++n) {
    const char *name = get_glyph_name(glyph_data, n);
    if (!name) continue;
    for (int e = 0; e < kExtraCount; ++e)
      if (!seen[e] && std::strcmp(name, kExtras[e].name) == 0) {
        seen[e] = true;
        candidate[e] = n;
      }
    uint32_t value = ps_unicode_value(name);
    if (value & ~kVariantBit) {
      maps[count++] = GY_PsUniMap{value, n};
      for (int e = 0; e < kExtraCount; ++e)
        if (value == kExtras[e].unicode) disabled[e] = true;
    }
    if (free_glyph_name) free_glyph_name(glyph_data, name);
  }
  for (int e = 0; e < kExtraCount; ++e)
    if (seen[e] && !disabled[e]) maps[count++] = GY_PsUniMap{kExtras[e].unicode, candidate[e]};

  if (count == 0) {
    gy_mem_free(memory, maps);
    return GY_Err_Invalid_Argument;
  }
  if (count < num_glyphs / 2) {
    GY_Error shrink_error = GY_Err_Ok;
    auto *smaller = gy_renew_array(memory, maps, capacity, count, &shrink_error);
    if (!shrink_error) maps = smaller;
  }
  std::sort(maps, maps + count, compare_uni_maps);
  // Glyphs that share a name share a value: the lowest glyph keeps it, so that lookups and walks agree.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (kept == 0 || maps[i].unicode != maps[kept - 1].unicode) maps[kept++] = maps[i];
  count = kept;
  table->maps = maps;
  table->num_maps = count;
  return GY_Err_Ok;
}

uint32_t ps_unicodes_char_index(GY_PsUnicodes *table, uint32_t unicode) {
  uint32_t position;
  const GY_PsUniMap *map = find_code(table, unicode, &position);
  return map ? map->glyph_index : 0;
}

uint32_t ps_unicodes_char_next(GY_PsUnicodes *table, uint32_t *unicode) {
  uint32_t code = *unicode + 1, position;
  if (const GY_PsUniMap *map = find_code(table, code, &position)) {
    *unicode = code;
    return map->glyph_index;
  }
  if (position < table->num_maps) {
    const GY_PsUniMap &next = table->maps[position];
    *unicode = compare_key(next);
    return next.glyph_index;
  }
  *unicode = 0;
  return 0;
}

const char *ps_get_macintosh_name(uint32_t name_index) {
  if (name_index >= kMacNameCount) name_index = 0;
  return tables::kNamePool + tables::kMacNameOffsets[name_index];
}

const char *ps_get_standard_strings(uint32_t string_id) {
  if (string_id >= kStandardStringCount) return nullptr;
  return tables::kNamePool + tables::kStandardStringOffsets[string_id];
}

}  // extern "C"

namespace {

const GY_Service_PsCMaps pscmaps_interface = {
    ps_unicode_value,      ps_unicodes_init,        ps_unicodes_char_index,    ps_unicodes_char_next,
    ps_get_macintosh_name, ps_get_standard_strings, tables::kStandardEncoding, tables::kExpertEncoding,
};

const GY_ServiceDesc pscmaps_services[] = {
    {GY_SERVICE_ID_POSTSCRIPT_CMAPS, &pscmaps_interface},
    {nullptr, nullptr},
};

const void *psnames_get_service(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(pscmaps_services, service_id);
}

}  // namespace

extern "C" const GY_Module_Class gy_psnames_module_class = {
    0, sizeof(GY_Module), "psnames", 0x10000, 0x20000, &pscmaps_interface, nullptr, nullptr, psnames_get_service,
};

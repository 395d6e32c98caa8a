// TrueType character maps: formats 0, 2, 4, 6, 8, 10, 12 and 13. Every subtable is checked against the
// cmap table when the face opens, and every lookup stays inside the subtable, so a map whose ranges point
// past its table gives glyph 0 rather than a read outside it.
#include "sfnt.h"

namespace {

// Finds the glyph for a character code, and the next mapped code after a given one, straight from
// the bytes of a cmap subtable. tt_face_load_cmap walks the encoding records, validate checks each
// subtable and fills a CMapInit, and GY_CMap_New makes a TT_CMap that cmap_init sets up from it.
// Later calls come in through tt_cmap_class to cmap_char_index and cmap_char_next, which choose by
// format. Nothing is decoded ahead, so the lookups rely on validate for the fixed parts and
// arrays, and on in and peek16_or0 for glyph positions computed from font data.
struct TT_CMap {
  // Must stay first: the class functions get a GY_CharMap pointer and cast it to TT_CMap.
  GY_CharMap root;
  const uint8_t *data;  // the subtable
  // Set to the end of the whole cmap table; the subtable's own length field is not read.
  const uint8_t *limit;  // its end, within the cmap table
  uint32_t format;
  uint32_t language;
};

// Carries validate's findings through GY_CMap_New's untyped init pointer. It lives on the loader's
// stack, so cmap_init copies each field out.
struct CMapInit {
  const uint8_t *data, *limit;
  uint32_t format, language;
};

// Compares the bytes left with n instead of forming p + n, which could run past the address range.
// The test of p against limit comes first, so the difference cannot be negative.
inline bool in(const TT_CMap *c, const uint8_t *p, unsigned long n) {
  return p >= c->data && p <= c->limit && static_cast<unsigned long>(c->limit - p) >= n;
}

// Outside the table the answer is 0, the missing glyph, so callers need no error path.
inline uint32_t peek16_or0(const TT_CMap *c, const uint8_t *p) { return in(c, p, 2) ? gy_peek_u16(p) : 0; }

// format 0: 256 glyph bytes
uint32_t f0_index(const TT_CMap *c, uint32_t code) { return code < 256 ? c->data[6 + code] : 0; }

// format 2: high-byte sub-headers
struct SubHeader {
  uint32_t first, count;
  int32_t delta;
  const uint8_t *glyphs;  // where the sub-header's idRangeOffset points
};

// The sub-headers follow a 6-byte header and 256 two-byte keys, 6 + 512 = 518, and take 8 bytes
// each: number 1 starts at 526. Only the sub-header itself is checked here; glyphs may point
// anywhere until f2_lookup reads through peek16_or0.
bool f2_subheader(const TT_CMap *c, uint32_t key_index, SubHeader *sh) {
  const uint8_t *p = c->data + 518 + 8ul * key_index;
  if (!in(c, p, 8)) return false;
  sh->first = gy_peek_u16(p);
  sh->count = gy_peek_u16(p + 2);
  sh->delta = gy_peek_s16(p + 4);
  // The offset counts from the position of the offset field itself, hence p + 6 twice over.
  sh->glyphs = p + 6 + gy_peek_u16(p + 6);
  return true;
}

uint32_t f2_lookup(const TT_CMap *c, const SubHeader &sh, uint32_t lo) {
  if (lo < sh.first || lo - sh.first >= sh.count) return 0;
  uint32_t g = peek16_or0(c, sh.glyphs + 2 * (lo - sh.first));
  // The delta applies modulo 65536 and only to a stored glyph other than 0: 10 with a delta of -3
  // gives 7, while 0 stays 0.
  return g ? (g + static_cast<uint32_t>(sh.delta)) & 0xFFFF : 0;
}

uint32_t f2_index(const TT_CMap *c, uint32_t code) {
  if (code > 0xFFFF) return 0;
  uint32_t hi = code >> 8, lo = code & 0xFF;
  // The keys need no check here, as validate has made sure of the first 526 bytes.
  const uint8_t *keys = c->data + 6;
  SubHeader sh;
  if (hi == 0) {
    if (gy_peek_u16(keys + 2 * lo) != 0 || !f2_subheader(c, 0, &sh)) return 0;  // a lead byte alone maps nothing
    return f2_lookup(c, sh, lo);
  }
  // A key holds eight times its sub-header's number. Number 0 is kept for single bytes, so a high
  // byte with key 0 leads no two-byte code.
  uint32_t k = gy_peek_u16(keys + 2 * hi) / 8;
  if (k == 0 || !f2_subheader(c, k, &sh)) return 0;
  return f2_lookup(c, sh, lo);
}

uint32_t f2_next(const TT_CMap *c, uint32_t *pcode) {
  for (uint32_t code = *pcode + 1; code <= 0xFFFF;) {
    uint32_t hi = code >> 8;
    const uint8_t *keys = c->data + 6;
    uint32_t k = hi == 0 ? 0 : gy_peek_u16(keys + 2 * hi) / 8;
    SubHeader sh;
    if ((hi != 0 && k == 0) || !f2_subheader(c, k, &sh)) {
      // Nothing under this high byte: go to the start of the next one, as from 0x8123 to 0x8200.
      code = (hi + 1) << 8;
      continue;
    }
    uint32_t lo = code & 0xFF;
    if (lo < sh.first) lo = sh.first;
    for (; lo < 256 && lo - sh.first < sh.count; ++lo) {
      uint32_t full = hi << 8 | lo;
      // In the single-byte row, a byte with its own sub-header is a lead byte and not a character,
      // as in f2_index.
      if (hi == 0 && gy_peek_u16(keys + 2 * lo) != 0) continue;
      if (uint32_t g = f2_lookup(c, sh, lo)) {
        *pcode = full;
        return g;
      }
    }
    code = (hi + 1) << 8;
  }
  return 0;
}

// format 4: segments
struct Segments {
  uint32_t count;
  const uint8_t *ends, *starts, *deltas, *offsets;
};

// The field at byte 6 is twice the segment count. The four arrays lie end to end, with two
// reserved bytes after the ends: three segments put ends at 14, starts at 22, deltas at 28 and
// offsets at 34.
Segments f4_segments(const TT_CMap *c) {
  uint32_t n = gy_peek_u16(c->data + 6) / 2;
  const uint8_t *ends = c->data + 14;
  return Segments{n, ends, ends + 2 * n + 2, ends + 4 * n + 2, ends + 6 * n + 2};
}

// Code must not be below the segment's start, as the difference is unsigned; both callers see to
// that.
uint32_t f4_glyph(const TT_CMap *c, const Segments &s, uint32_t i, uint32_t code) {
  uint32_t start = gy_peek_u16(s.starts + 2 * i), delta = gy_peek_u16(s.deltas + 2 * i);
  uint32_t range = gy_peek_u16(s.offsets + 2 * i);
  // Without a range offset the delta alone gives the glyph, modulo 65536. Code 65 with delta
  // 0xFFE3 makes 65572, which wraps to 36.
  if (range == 0) return (code + delta) & 0xFFFF;
  if (range == 0xFFFF) return 0;
  // The range offset counts from its own place in the offsets array, not from the start of the
  // subtable.
  uint32_t g = peek16_or0(c, s.offsets + 2 * i + range + 2 * (code - start));
  return g ? (g + delta) & 0xFFFF : 0;
}

// The first segment ending at or after code (the count when none does).
uint32_t f4_segment_of(const Segments &s, uint32_t code) {
  // Each step shrinks lo to hi, so the search ends and stays within count even when the ends are
  // out of order; it may then settle on another segment.
  uint32_t lo = 0, hi = s.count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (gy_peek_u16(s.ends + 2 * mid) < code) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

uint32_t f4_index(const TT_CMap *c, uint32_t code) {
  if (code > 0xFFFF) return 0;
  Segments s = f4_segments(c);
  uint32_t lo = f4_segment_of(s, code);
  // The segment found only ends late enough; a code in the gap before it starts has no glyph.
  if (lo >= s.count || gy_peek_u16(s.starts + 2 * lo) > code) return 0;
  return f4_glyph(c, s, lo, code);
}

uint32_t f4_next(const TT_CMap *c, uint32_t *pcode) {
  uint32_t code = *pcode + 1;
  if (code > 0xFFFF) return 0;
  Segments s = f4_segments(c);
  for (uint32_t i = f4_segment_of(s, code); i < s.count; ++i) {
    uint32_t start = gy_peek_u16(s.starts + 2 * i), end = gy_peek_u16(s.ends + 2 * i);
    if (start > end) continue;
    uint32_t range = gy_peek_u16(s.offsets + 2 * i);
    // k is wider than 16 bits, so the loop can step past an end of 0xFFFF instead of wrapping to
    // 0.
    for (uint32_t k = code > start ? code : start; k <= end; ++k) {
      // past the table every later code of the segment is too
      if (range != 0 && !in(c, s.offsets + 2 * i + range + 2 * (k - start), 2)) break;
      // a code belongs to the first segment ending at or after it, which with overlapping or unsorted
      // segments need not be this one: the walk reports what the lookup answers
      if (f4_glyph(c, s, i, k) == 0) continue;
      if (uint32_t g = f4_index(c, k)) {
        *pcode = k;
        return g;
      }
    }
  }
  return 0;
}

// formats 6 and 10: a trimmed array
uint32_t trimmed_index(const TT_CMap *c, uint32_t code) {
  // Format 10 has 32-bit first and count at bytes 12 and 16, with glyphs from 20; format 6 has
  // 16-bit ones at 6 and 8, with glyphs from 10.
  bool wide = c->format == 10;
  uint32_t first = wide ? gy_peek_u32(c->data + 12) : gy_peek_u16(c->data + 6);
  uint32_t count = wide ? gy_peek_u32(c->data + 16) : gy_peek_u16(c->data + 8);
  const uint8_t *glyphs = c->data + (wide ? 20 : 10);
  // The first test guards the second, where code - first would wrap round for a smaller code.
  if (code < first || code - first >= count) return 0;
  return peek16_or0(c, glyphs + 2ul * (code - first));
}

uint32_t trimmed_next(const TT_CMap *c, uint32_t *pcode) {
  bool wide = c->format == 10;
  uint32_t first = wide ? gy_peek_u32(c->data + 12) : gy_peek_u16(c->data + 6);
  uint32_t count = wide ? gy_peek_u32(c->data + 16) : gy_peek_u16(c->data + 8);
  // Held in 64 bits because the code after 0xFFFFFFFF, or first + count, may not fit in 32.
  uint64_t code = uint64_t(*pcode) + 1;
  if (code < first) code = first;
  for (; code < uint64_t(first) + count; ++code)
    if (uint32_t g = trimmed_index(c, static_cast<uint32_t>(code))) {
      *pcode = static_cast<uint32_t>(code);
      return g;
    }
  return 0;
}

// formats 8, 12 and 13: groups of (first, last, glyph)
struct Groups {
  uint32_t count;
  const uint8_t *first;
};

Groups groups_of(const TT_CMap *c) {
  // Format 8 puts an 8192-byte array between its 12-byte header and the count: 12 + 8192 = 8204,
  // with the groups four bytes later.
  if (c->format == 8) return Groups{gy_peek_u32(c->data + 8204), c->data + 8208};
  return Groups{gy_peek_u32(c->data + 12), c->data + 16};
}

uint32_t group_glyph(const TT_CMap *c, const uint8_t *g, uint32_t code) {
  uint32_t start = gy_peek_u32(g), glyph = gy_peek_u32(g + 8);
  // In format 13 all codes of a group share one glyph; in the others the glyph rises with the
  // code. A group from 0x41 with glyph 36 gives 38 for 0x43. The 64-bit sum shows an overflow,
  // which becomes glyph 0.
  uint64_t v = c->format == 13 ? glyph : uint64_t(glyph) + (code - start);
  return v > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(v);
}

// Finds the first group ending at or after code. This relies on validate having refused groups
// that overlap or are out of order.
uint32_t groups_index(const TT_CMap *c, uint32_t code) {
  Groups gs = groups_of(c);
  uint32_t lo = 0, hi = gs.count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    const uint8_t *g = gs.first + 12ul * mid;
    if (gy_peek_u32(g + 4) < code) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= gs.count) return 0;
  const uint8_t *g = gs.first + 12ul * lo;
  if (gy_peek_u32(g) > code) return 0;
  return group_glyph(c, g, code);
}

// The walk skips glyphs the face does not have a group at a time: a group may claim 2^32 codes.
uint32_t groups_next(const TT_CMap *c, uint32_t *pcode) {
  // No code follows this one, and adding 1 would wrap to 0 and start the walk again.
  if (*pcode == 0xFFFFFFFFu) return 0;
  uint32_t code = *pcode + 1;
  uint64_t glyphs = static_cast<uint64_t>(c->root.face->num_glyphs);
  Groups gs = groups_of(c);
  uint32_t lo = 0, hi = gs.count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (gy_peek_u32(gs.first + 12ul * mid + 4) < code) lo = mid + 1;
    else hi = mid;
  }
  for (uint32_t i = lo; i < gs.count; ++i) {
    const uint8_t *g = gs.first + 12ul * i;
    uint64_t start = gy_peek_u32(g), end = gy_peek_u32(g + 4), glyph = gy_peek_u32(g + 8);
    uint64_t k = code > start ? code : start;
    if (k > end || glyph >= glyphs) continue;
    if (c->format != 13) {
      // glyph + (k - start) must be a glyph other than 0
      if (glyph == 0 && k == start) ++k;
      // With 100 glyphs and a group starting at glyph 90, only its first ten codes name real
      // glyphs, so an offset of 10 or more moves on to the next group. The subtraction cannot
      // wrap, as glyph >= glyphs was ruled out above.
      if (k > end || k - start >= glyphs - glyph) continue;
      glyph += k - start;
    } else if (glyph == 0) {
      continue;
    }
    *pcode = static_cast<uint32_t>(k);
    return static_cast<uint32_t>(glyph);
  }
  return 0;
}

uint32_t cmap_char_index(GY_CharMap *cmap, uint32_t code) {
  auto *c = reinterpret_cast<TT_CMap *>(cmap);
  switch (c->format) {
    case 0: return f0_index(c, code);
    case 2: return f2_index(c, code);
    case 4: return f4_index(c, code);
    case 6:
    case 10: return trimmed_index(c, code);
    // Only formats 8, 12 and 13 get here, since validate admits no others.
    default: return groups_index(c, code);
  }
}

// Moves *pcode to the next code that has a glyph and returns that glyph. At the end both are 0, so
// a walk must stop on the glyph and not on the code, which may itself be 0.
uint32_t cmap_char_next(GY_CharMap *cmap, uint32_t *pcode) {
  auto *c = reinterpret_cast<TT_CMap *>(cmap);
  uint32_t code = *pcode, glyph = 0;
  switch (c->format) {
    case 0:
      // The test of code stops a start at 0xFFFFFFFF, whose successor wraps to 0, from beginning
      // the map again.
      for (uint32_t k = code + 1; k < 256 && code < 256; ++k)
        if ((glyph = f0_index(c, k))) {
          code = k;
          break;
        }
      break;
    case 2: glyph = f2_next(c, &code); break;
    case 4: glyph = f4_next(c, &code); break;
    case 6:
    case 10: glyph = trimmed_next(c, &code); break;
    default: glyph = groups_next(c, &code); break;
  }
  *pcode = glyph ? code : 0;
  return glyph;
}

GY_Error cmap_init(GY_CharMap *cmap, void *init_data) {
  auto *c = reinterpret_cast<TT_CMap *>(cmap);
  auto *init = static_cast<const CMapInit *>(init_data);
  c->data = init->data;
  c->limit = init->limit;
  c->format = init->format;
  c->language = init->language;
  return GY_Err_Ok;
}

// Its address also marks a map as one of these: gy_tt_cmap_info compares it before casting. The
// size is that of the whole TT_CMap, so there is room for the fields after root.
const GY_CMap_Class tt_cmap_class = {
    sizeof(TT_CMap), cmap_init, nullptr, cmap_char_index, cmap_char_next, nullptr, nullptr, nullptr, nullptr,
};

// Checks a subtable's fixed parts and arrays against the room it has; fills init on success.
bool validate(const uint8_t *data, const uint8_t *cmap_end, CMapInit *init) {
  // Data must not lie beyond cmap_end, or the difference would turn into a huge room; the loader's
  // offset check ensures this.
  unsigned long room = static_cast<unsigned long>(cmap_end - data);
  if (room < 4) return false;
  uint32_t format = gy_peek_u16(data);
  init->data = data;
  init->format = format;
  init->limit = cmap_end;
  switch (format) {
    case 0:
      if (room < 6 + 256) return false;
      init->language = gy_peek_u16(data + 4);
      return true;
    case 2:
      // Requires the keys and the first sub-header; further ones are checked as they are used.
      if (room < 518 + 8) return false;
      init->language = gy_peek_u16(data + 4);
      return true;
    case 4: {
      if (room < 16) return false;
      uint32_t seg2 = gy_peek_u16(data + 6);
      // seg2 is the byte length of each of the four arrays, so it must be even and not zero. Three
      // segments give 6 and need 16 + 24 = 40 bytes. The glyph array behind them is left to the
      // check at lookup.
      if (seg2 == 0 || (seg2 & 1) || 16ul + 4ul * seg2 > room) return false;
      init->language = gy_peek_u16(data + 4);
      // the last segment must end at 0xFFFF for the binary search to be bounded; a font without it keeps it
      return true;
    }
    case 6: {
      if (room < 10) return false;
      uint32_t count = gy_peek_u16(data + 8);
      if (10ul + 2ul * count > room) return false;
      init->language = gy_peek_u16(data + 4);
      return true;
    }
    case 8:
    case 10:
    case 12:
    case 13: {
      if (room < 16 || gy_peek_u16(data + 2) != 0) return false;
      init->language = gy_peek_u32(data + 8);
      if (format == 10) {
        if (room < 20) return false;
        // 64 bits keep 2 * count from wrapping: a count of 0x80000000 would otherwise double to 0
        // and pass.
        uint64_t count = gy_peek_u32(data + 16);
        return 20 + 2 * count <= room;
      }
      unsigned long head = format == 8 ? 8208 : 16;
      if (room < head) return false;
      uint64_t groups = gy_peek_u32(data + head - 4);
      if (head + 12 * groups > room) return false;
      // groups must be sorted and not overlap for the binary search
      uint32_t last_end = 0;
      for (uint64_t i = 0; i < groups; ++i) {
        const uint8_t *g = data + head + 12 * i;
        uint32_t start = gy_peek_u32(g), end = gy_peek_u32(g + 4);
        // The first group is exempt from the order test, as it may start at 0, the initial value
        // of last_end.
        if (start > end || (i > 0 && start <= last_end)) return false;
        last_end = end;
      }
      return true;
    }
    default: return false;
  }
}

uint32_t encoding_of(uint16_t platform, uint16_t encoding) {
  switch (platform) {
    case 0: return GY_ENCODING_UNICODE;
    case 1: return encoding == 0 ? GY_ENCODING_APPLE_ROMAN : GY_ENCODING_NONE;
    case 3:
      switch (encoding) {
        case 0: return GY_ENCODING_MS_SYMBOL;
        case 1:
        case 10: return GY_ENCODING_UNICODE;
        case 2: return GY_ENCODING_SJIS;
        case 3: return GY_ENCODING_PRC;
        case 4: return GY_ENCODING_BIG5;
        case 5: return GY_ENCODING_WANSUNG;
        case 6: return GY_ENCODING_JOHAB;
        default: return GY_ENCODING_NONE;
      }
    default: return GY_ENCODING_NONE;
  }
}

}  // namespace

GY_Error gy_tt_cmap_info(GY_CharMap *charmap, GY_CMapInfo *info) {
  // The class is compared before the cast, since a map of another class is not a TT_CMap.
  if (!charmap || !info || charmap->clazz != &tt_cmap_class) return GY_Err_Invalid_CharMap_Handle;
  auto *c = reinterpret_cast<TT_CMap *>(charmap);
  info->language = c->language;
  info->format = static_cast<int32_t>(c->format);
  return GY_Err_Ok;
}

extern "C" GY_Error tt_face_load_cmap(TT_Face *face, GY_Stream *stream) {
  unsigned long length;
  GY_Error error = tt_face_goto_table(face, TTAG_cmap, stream, &length);
  if (error) return error;
  if ((error = GY_Stream_ExtractFrame(stream, length, &face->cmap.data))) return error;
  // The bytes and size are stored in the face before anything is checked, so they are there even
  // when the table is then refused.
  face->cmap.size = length;
  const uint8_t *base = face->cmap.data, *end = base + length;
  if (length < 4) return GY_Err_Invalid_Table;
  uint16_t count = gy_peek_u16(base + 2);
  // A count larger than the table can hold is cut to the records that fit: 30 bytes claiming 5
  // records leave (30 - 4) / 8 = 3.
  if (4ul + 8ul * count > length) count = static_cast<uint16_t>((length - 4) / 8);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t *rec = base + 4 + 8 * i;
    uint16_t platform = gy_peek_u16(rec), encoding = gy_peek_u16(rec + 2);
    uint32_t offset = gy_peek_u32(rec + 4);
    if (offset >= length) continue;  // beyond the table
    CMapInit init;
    // A bad subtable costs only its own map. The loader can therefore succeed with no maps at all.
    if (!validate(base + offset, end, &init)) continue;
    GY_CharMap description{&face->root, encoding_of(platform, encoding), platform, encoding, nullptr};
    error = GY_CMap_New(&tt_cmap_class, &init, &description, nullptr);
    // Only running out of memory stops the load; after another error the map is left out and the
    // next record is tried.
    if (error == GY_Err_Out_Of_Memory) return error;
  }
  return GY_Err_Ok;
}

// SFNT faces: the table directory (and collection header), the global tables (head, hhea, maxp, OS/2, post,
// vhea), the metrics tables, names, kerning, raw table access, and the "sfnt" module with its services.
#include <initializer_list>

#include "module_classes.h"
#include "sfnt.h"

namespace {

// Since each directory entry takes 16 bytes, this cap also bounds the frame that read_directory
// extracts to 64 KB.
constexpr uint32_t kMaxTables = 0x1000;  // more is a broken directory
constexpr uint32_t kMaxCollection = 0x10000;
constexpr uint16_t kNameFamily = 1, kNameStyle = 2, kNamePostscript = 6;
constexpr uint16_t kLanguageEnglishUS = 0x409;

// The collection tag is left out on purpose: tt_face_init unwraps a collection first, so
// read_directory must be given the offset of a member font and not that of the collection header.
bool is_sfnt_tag(uint32_t tag) {
  return tag == 0x00010000 || tag == TTAG_true || tag == TTAG_OTTO || tag == GY_MAKE_TAG('t', 'y', 'p', '1') ||
         tag == 0x00020000;
}

// Reads the directory at offset into the face; 2 when it is no SFNT directory.
GY_Error read_directory(TT_Face *face, GY_Stream *stream, unsigned long offset) {
  uint8_t head[12];
  if (GY_Stream_ReadAt(stream, offset, head, 12)) return GY_Err_Unknown_File_Format;
  uint32_t tag = gy_peek_u32(head);
  if (!is_sfnt_tag(tag)) return GY_Err_Unknown_File_Format;
  uint16_t num_tables = gy_peek_u16(head + 4);
  if (num_tables == 0 || num_tables > kMaxTables) return GY_Err_Unknown_File_Format;
  const uint8_t *entries;
  // The entries follow the 12 byte header directly, so the frame starts where the previous read
  // ended. It has to be released on each path below, including a failed allocation.
  GY_Error error = GY_Stream_ExtractFrame(stream, 16ul * num_tables, &entries);
  if (error) return error == GY_Err_Out_Of_Memory ? error : GY_Err_Unknown_File_Format;
  GY_Memory *memory = face->root.memory;
  face->dir_tables = gy_new_array<TT_Table>(memory, num_tables, &error);
  if (!error) {
    // Entries beyond the file are dropped: the face then lacks those tables.
    uint16_t kept = 0;
    for (uint16_t i = 0; i < num_tables; ++i) {
      const uint8_t *e = entries + 16 * i;
      TT_Table t{gy_peek_u32(e), gy_peek_u32(e + 4), gy_peek_u32(e + 8), gy_peek_u32(e + 12)};
      // The length is compared with what remains after the offset, not added to it, so the sum
      // cannot wrap. In a file of 1000 bytes, an entry at 900 with length 200 is dropped because
      // 200 exceeds the remaining 100.
      if (t.offset > stream->size || t.length > stream->size - t.offset) continue;
      face->dir_tables[kept++] = t;
    }
    // Counts only the entries that were kept; the array may have unused slots behind them that
    // lookups must not reach.
    face->num_tables = kept;
    face->format_tag = tag;
  }
  GY_Stream_ReleaseFrame(stream, &entries);
  return error;
}

// Seeks to the table and maps it whole. On success the bytes belong to the face until
// release_table gives the frame back, so pointers into them (kerning pairs, name records) live
// just as long. The size is written only on success; a missing table leaves out untouched.
GY_Error extract_table(TT_Face *face, GY_Stream *stream, uint32_t tag, TT_Bytes *out) {
  unsigned long length = 0;
  GY_Error error = tt_face_goto_table(face, tag, stream, &length);
  if (error) return error;
  error = GY_Stream_ExtractFrame(stream, length, &out->data);
  if (!error) out->size = length;
  return error;
}

// May be called for a table that was never extracted: a null data pointer skips the frame release
// and just clears the size.
void release_table(TT_Face *face, TT_Bytes *bytes) {
  if (bytes->data) GY_Stream_ReleaseFrame(face->root.stream, &bytes->data);
  bytes->size = 0;
}

// Reads from the current stream position, so the caller must have gone to the table first. This
// lets tt_face_load use it for either 'head' or 'bhed'. The field list follows file order and adds
// up to the 54 bytes given in the start entry; the skipped 16 bytes are the two 8 byte timestamps.
GY_Error load_head(TT_Face *face, GY_Stream *stream) {
  static const GY_Frame_Field fields[] = {
      {GY_FRAME_OP_START, 0, 0, 54},
      {GY_FRAME_OP_LONG, 4, offsetof(TT_Header, version), 0},
      {GY_FRAME_OP_LONG, 4, offsetof(TT_Header, font_revision), 0},
      {GY_FRAME_OP_ULONG, 4, offsetof(TT_Header, checksum_adjust), 0},
      {GY_FRAME_OP_ULONG, 4, offsetof(TT_Header, magic), 0},
      {GY_FRAME_OP_USHORT, 2, offsetof(TT_Header, flags), 0},
      {GY_FRAME_OP_USHORT, 2, offsetof(TT_Header, units_per_em), 0},
      {GY_FRAME_OP_SKIP, 0, 0, 16},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, x_min), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, y_min), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, x_max), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, y_max), 0},
      {GY_FRAME_OP_USHORT, 2, offsetof(TT_Header, mac_style), 0},
      {GY_FRAME_OP_USHORT, 2, offsetof(TT_Header, lowest_rec_ppem), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, font_direction), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, index_to_loc_format), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_Header, glyph_data_format), 0},
      {GY_FRAME_OP_END, 0, 0, 0},
  };
  return GY_Stream_ReadFields(stream, fields, &face->header);
}

// Serves both hhea and vhea, which share one 36 byte layout; the tag picks the table and h
// receives it. For vhea the ascender, advance and bearing fields therefore hold the vertical
// counterparts. The skipped 8 bytes are reserved words.
GY_Error load_metrics_header(TT_Face *face, GY_Stream *stream, uint32_t tag, TT_MetricsHeader *h) {
  unsigned long length;
  GY_Error error = tt_face_goto_table(face, tag, stream, &length);
  if (error) return error;
  static const GY_Frame_Field fields[] = {
      {GY_FRAME_OP_START, 0, 0, 36},
      {GY_FRAME_OP_LONG, 4, offsetof(TT_MetricsHeader, version), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, ascender), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, descender), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, line_gap), 0},
      {GY_FRAME_OP_USHORT, 2, offsetof(TT_MetricsHeader, advance_max), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, min_side_bearing_1), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, min_side_bearing_2), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, max_extent), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, caret_slope_rise), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, caret_slope_run), 0},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, caret_offset), 0},
      {GY_FRAME_OP_SKIP, 0, 0, 8},
      {GY_FRAME_OP_SHORT, 2, offsetof(TT_MetricsHeader, metric_data_format), 0},
      {GY_FRAME_OP_USHORT, 2, offsetof(TT_MetricsHeader, number_of_long_metrics), 0},
      {GY_FRAME_OP_END, 0, 0, 0},
  };
  return GY_Stream_ReadFields(stream, fields, h);
}

GY_Error load_maxp(TT_Face *face, GY_Stream *stream) {
  unsigned long length;
  GY_Error error = tt_face_goto_table(face, TTAG_maxp, stream, &length);
  if (error) return error;
  uint8_t b[32] = {};
  // Reads no more than the buffer holds, and no more than the table has, so a short table does not
  // pull in bytes of its neighbour.
  unsigned long n = length < 32 ? length : 32;
  if (n < 6 || GY_Stream_Read(stream, b, n)) return GY_Err_Invalid_Table;
  TT_MaxProfile &m = face->max_profile;
  m.version = gy_peek_s32(b);
  m.num_glyphs = gy_peek_u16(b + 4);
  if (m.version >= 0x10000 && n >= 32) {
    m.max_points = gy_peek_u16(b + 6);
    m.max_contours = gy_peek_u16(b + 8);
    m.max_composite_points = gy_peek_u16(b + 10);
    m.max_composite_contours = gy_peek_u16(b + 12);
    m.max_component_elements = gy_peek_u16(b + 28);
    m.max_component_depth = gy_peek_u16(b + 30);
  }
  return GY_Err_Ok;
}

void load_os2(TT_Face *face, GY_Stream *stream) {
  TT_OS2 &os2 = face->os2;
  // 0xFFFF marks the table as absent. It is set before anything can fail, and tt_face_load tests
  // for it before it trusts the selection bits or the fallback line metrics.
  os2.version = 0xFFFF;
  unsigned long length;
  // The fields used end at byte 77, so 78 bytes suffice for every table version. A shorter table
  // counts as absent, with no error to the caller.
  if (tt_face_goto_table(face, TTAG_OS2, stream, &length) || length < 78) return;
  uint8_t b[78];
  if (GY_Stream_Read(stream, b, 78)) return;
  os2.version = gy_peek_u16(b);
  os2.weight_class = gy_peek_u16(b + 4);
  os2.width_class = gy_peek_u16(b + 6);
  os2.fs_type = gy_peek_u16(b + 8);
  os2.fs_selection = gy_peek_u16(b + 62);
  os2.typo_ascender = gy_peek_s16(b + 68);
  os2.typo_descender = gy_peek_s16(b + 70);
  os2.typo_line_gap = gy_peek_s16(b + 72);
  os2.win_ascent = gy_peek_u16(b + 74);
  os2.win_descent = gy_peek_u16(b + 76);
}

// The table stays mapped after the header is parsed, because tt_get_glyph_name later reads the
// glyph name indices and strings from it. With fewer than 32 bytes there is no full header, so the
// table is released and post.data serves as the sign that it is usable.
void load_post(TT_Face *face, GY_Stream *stream) {
  if (extract_table(face, stream, TTAG_post, &face->post) || face->post.size < 32) {
    release_table(face, &face->post);
    return;
  }
  const uint8_t *b = face->post.data;
  face->postscript.format = gy_peek_s32(b);
  face->postscript.italic_angle = gy_peek_s32(b + 4);
  face->postscript.underline_position = gy_peek_s16(b + 8);
  face->postscript.underline_thickness = gy_peek_s16(b + 10);
  face->postscript.is_fixed_pitch = gy_peek_u32(b + 12);
}

// Appends one code point as 1 to 4 bytes and advances n; the caller guarantees the room. For
// example 0x20AC takes the three byte branch and gives E2 82 AC. Surrogates must be resolved
// beforehand, as nothing here rejects them.
void append_utf8(char *out, long *n, uint32_t c) {
  if (c < 0x80) {
    out[(*n)++] = static_cast<char>(c);
  } else if (c < 0x800) {
    out[(*n)++] = static_cast<char>(0xC0 | c >> 6);
    out[(*n)++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out[(*n)++] = static_cast<char>(0xE0 | c >> 12);
    out[(*n)++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[(*n)++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out[(*n)++] = static_cast<char>(0xF0 | c >> 18);
    out[(*n)++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[(*n)++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[(*n)++] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A name record's text in UTF-8: UTF-16BE for the Unicode and Windows platforms, bytes elsewhere
// (those above 0x7F become '?').
char *decode_name(GY_Memory *memory, uint16_t platform, const uint8_t *text, uint16_t length, GY_Error *error) {
  bool utf16 = platform == 0 || platform == 3;
  // A 16 bit unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for its two units,
  // which is below the 6 reserved. The extra byte is for the terminator.
  long cap = utf16 ? (length / 2) * 3 + 1 : length + 1;
  char *out = static_cast<char *>(gy_mem_alloc(memory, cap, error));
  if (*error) return nullptr;
  long n = 0;
  if (utf16) {
    for (uint16_t i = 0; i + 1 < length; i += 2) {
      uint32_t c = gy_peek_u16(text + i);
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
        uint32_t lo = gy_peek_u16(text + i + 2);
        if (lo >= 0xDC00 && lo < 0xE000) {
          // Joins the pair and skips its second unit. D83D DE00 gives 0x10000 + (0x3D << 10) +
          // 0x200 = 0x1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        } else {
          // Only the high surrogate is replaced; i is not moved on, so the unit after it is still
          // decoded by itself in the next round.
          c = 0xFFFD;
        }
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      if (c == 0) break;
      append_utf8(out, &n, c);
    }
  } else {
    for (uint16_t i = 0; i < length && text[i]; ++i) out[n++] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  }
  out[n] = 0;
  return out;
}

// The best record of a name id: Windows English (US) first, then any Windows English, any Windows, Apple
// Unicode, then Macintosh Roman English.
char *find_name(TT_Face *face, uint16_t name_id, GY_Error *error) {
  *error = GY_Err_Ok;
  const TT_Bytes &t = face->name;
  // A null result with no error means the face has no such name, whether the table is missing or
  // no record fits. Callers have to look at error to tell this from a failed allocation.
  if (t.size < 6) return nullptr;
  uint16_t count = gy_peek_u16(t.data + 2), storage = gy_peek_u16(t.data + 4);
  // Cuts an overstated count down to the records that fit. A table of 30 bytes that claims 5
  // records would need 66, so count becomes (30 - 6) / 12 = 2.
  if (6ul + 12ul * count > t.size) count = static_cast<uint16_t>((t.size - 6) / 12);
  int best_rank = 100;
  const uint8_t *best = nullptr;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t *r = t.data + 6 + 12 * i;
    uint16_t platform = gy_peek_u16(r), encoding = gy_peek_u16(r + 2), language = gy_peek_u16(r + 4);
    if (gy_peek_u16(r + 6) != name_id) continue;
    // Both parts of the offset are 16 bit values added in 32 bits, so the sum cannot wrap before
    // it is checked against the table size.
    uint32_t offset = storage + uint32_t(gy_peek_u16(r + 10)), length = gy_peek_u16(r + 8);
    if (length == 0 || offset > t.size || length > t.size - offset) continue;  // beyond the table
    int rank = 100;
    if (platform == 3 && (encoding == 1 || encoding == 10 || encoding == 0)) {
      // The low ten bits of a Windows language id are the primary language, and 0x009 is English.
      // So 0x409 ranks 0, 0x809 (British) has 0x809 & 0x3FF = 0x009 and ranks 1, and 0x407
      // (German) ranks 2.
      rank = language == kLanguageEnglishUS ? 0 : (language & 0x3FF) == 0x009 ? 1 : 2;
    } else if (platform == 0) {
      rank = 3;
    } else if (platform == 1 && encoding == 0) {
      rank = language == 0 ? 4 : 5;
    }
    // Strictly lower, so the first of several equally ranked records wins, and a record of an
    // unsupported platform or encoding, still at 100, is never chosen.
    if (rank < best_rank) {
      best_rank = rank;
      best = r;
    }
  }
  if (!best) return nullptr;
  uint32_t offset = storage + uint32_t(gy_peek_u16(best + 10));
  // The chosen record passed the bounds check in the loop, so its text can be decoded without
  // checking again.
  return decode_name(face->root.memory, gy_peek_u16(best), t.data + offset, gy_peek_u16(best + 8), error);
}

// Looks for the first usable pair list and ignores the subtables after it. Kerning is optional: on
// any mismatch num_kern_pairs is not set and the caller gets no error.
void load_kern(TT_Face *face, GY_Stream *stream) {
  if (extract_table(face, stream, TTAG_kern, &face->kern)) return;
  const uint8_t *p = face->kern.data, *end = p + face->kern.size;
  // Only the table header with a 16 bit version of 0 and a 16 bit subtable count is understood.
  if (end - p < 4 || gy_peek_u16(p) != 0) return;
  uint16_t n_tables = gy_peek_u16(p + 2);
  p += 4;
  for (uint16_t i = 0; i < n_tables && end - p >= 6; ++i) {
    uint16_t length = gy_peek_u16(p + 2), coverage = gy_peek_u16(p + 4);
    // format 0 (high byte), horizontal (bit 0), not minimum values or cross-stream (bits 1 and 2)
    if ((coverage >> 8) == 0 && (coverage & 0x7) == 0x1 && end - p >= 14) {
      uint32_t pairs = gy_peek_u16(p + 6);
      // The pair list starts after the 6 byte subtable header and 8 bytes of count and search
      // fields, with 6 bytes a pair. The room is measured to the end of the whole table, not by
      // the subtable's own length, a 16 bit field that cannot express a long list.
      unsigned long room = static_cast<unsigned long>(end - (p + 14)) / 6;
      // Points into the kern frame and owns nothing, so it is valid only while face->kern is
      // mapped.
      face->kern_pairs = p + 14;
      face->num_kern_pairs = pairs < room ? pairs : static_cast<uint32_t>(room);
      return;
    }
    // A length shorter than the subtable header cannot lead to a next subtable, so the walk ends
    // here.
    if (length < 6) return;
    // A length that runs past the table makes end - p negative, and the loop condition then stops
    // before anything is read.
    p += length;
  }
}

}  // namespace

extern "C" {

// An entry of zero length counts as missing, so callers never get an empty table. If a tag occurs
// twice, the first entry with content wins. The pointer goes into dir_tables and is valid until
// tt_face_done.
const TT_Table *tt_face_find_table(TT_Face *face, uint32_t tag) {
  for (uint16_t i = 0; i < face->num_tables; ++i)
    if (face->dir_tables[i].tag == tag && face->dir_tables[i].length > 0) return &face->dir_tables[i];
  return nullptr;
}

// Leaves the stream at the first byte of the table, which the loaders rely on for their next read.
// The length may be null if the caller does not need it.
GY_Error tt_face_goto_table(TT_Face *face, uint32_t tag, GY_Stream *stream, unsigned long *length) {
  const TT_Table *t = tt_face_find_table(face, tag);
  if (!t) return GY_Err_Invalid_Table;
  if (length) *length = t->length;
  return GY_Stream_Seek(stream, t->offset);
}

// First stage of opening: recognises the file and loads the directory of the chosen member. It
// must succeed before tt_face_load, which uses ttc_count and the directory set here.
GY_Error tt_face_init(GY_Stream *stream, TT_Face *face, int32_t face_index, int32_t, GY_Parameter *) {
  face->sfnt = &gy_sfnt_interface;
  face->goto_table = tt_face_goto_table;
  uint8_t head[12];
  if (GY_Stream_ReadAt(stream, 0, head, 12)) return GY_Err_Unknown_File_Format;
  unsigned long offset = 0;
  face->ttc_count = 1;
  if (gy_peek_u32(head) == TTAG_ttcf) {
    uint32_t count = gy_peek_u32(head + 8);
    if (count == 0 || count > kMaxCollection) return GY_Err_Unknown_File_Format;
    face->ttc_count = count;
    // A negative index is treated as 0 here and in tt_face_load.
    int32_t index = face_index < 0 ? 0 : face_index;
    if (static_cast<uint32_t>(index) >= count) return GY_Err_Invalid_Argument;
    uint8_t b[4];
    // The member offsets are 32 bit values right after the 12 byte collection header, so index 2
    // is read at 12 + 8 = 20. The value read is the file offset of that member's directory.
    if (GY_Stream_ReadAt(stream, 12 + 4ul * static_cast<uint32_t>(index), b, 4)) return GY_Err_Unknown_File_Format;
    offset = gy_peek_u32(b);
  } else if (face_index > 0) {
    // checked after the directory proves the file is ours
    GY_Error error = read_directory(face, stream, 0);
    // A file that is not SFNT thus reports an unknown format even with a bad index, and only a
    // recognised single font reports the index as invalid.
    return error ? error : GY_Err_Invalid_Argument;
  }
  face->offset = offset;
  return read_directory(face, stream, offset);
}

// Second stage: loads the global tables, then derives the public face fields from them. head (or
// bhed) and maxp are required; the others may be missing. On an error, what was loaded so far
// stays attached to the face for tt_face_done to free.
GY_Error tt_face_load(GY_Stream *stream, TT_Face *face, int32_t face_index, int32_t, GY_Parameter *) {
  GY_Face &root = face->root;
  GY_Memory *memory = root.memory;
  GY_Error error;
  root.num_faces = static_cast<int32_t>(face->ttc_count);
  root.face_index = face_index < 0 ? 0 : face_index;
  bool has_head = tt_face_find_table(face, TTAG_head) != nullptr;
  // Fonts with only bitmaps may carry 'bhed' in place of 'head'; the layout is the same, so
  // load_head reads both.
  uint32_t head_tag = has_head ? TTAG_head : TTAG_bhed;
  unsigned long length;
  if ((error = tt_face_goto_table(face, head_tag, stream, &length)) || (error = load_head(face, stream)))
    return error == GY_Err_Invalid_Table ? GY_Err_Unknown_File_Format : error;
  // The format allows 16 to 16384 units per em. Rejecting the rest also keeps zero away from code
  // that scales by this value.
  if (face->header.units_per_em < 16 || face->header.units_per_em > 16384) return GY_Err_Invalid_Table;
  if ((error = load_maxp(face, stream))) return error;
  bool has_hhea = load_metrics_header(face, stream, TTAG_hhea, &face->horizontal) == GY_Err_Ok;
  if (has_hhea) {
    if (extract_table(face, stream, TTAG_hmtx, &face->hmtx)) face->hmtx = TT_Bytes{};
  }
  // Vertical metrics count only if both the header and the metrics table load; the flag, the
  // public vertical flag and max_advance_height all depend on this.
  if (load_metrics_header(face, stream, TTAG_vhea, &face->vertical) == GY_Err_Ok &&
      extract_table(face, stream, TTAG_vmtx, &face->vmtx) == GY_Err_Ok)
    face->vertical_info = true;
  load_os2(face, stream);
  load_post(face, stream);
  if (extract_table(face, stream, TTAG_name, &face->name)) face->name = TT_Bytes{};
  load_kern(face, stream);
  // A missing or broken cmap or bitmap table does not stop the face from loading; only lack of
  // memory does.
  if ((error = tt_face_load_cmap(face, stream)) && error == GY_Err_Out_Of_Memory) return error;
  if ((error = tt_face_load_eblc(face, stream)) && error == GY_Err_Out_Of_Memory) return error;
  // The service may be absent, so tt_get_glyph_name checks the pointer before it uses it.
  face->psnames = gy_module_get_service(&root.driver->root, GY_SERVICE_ID_POSTSCRIPT_CMAPS);

  // Face fields.
  root.num_glyphs = face->max_profile.num_glyphs;
  root.face_flags |= GY_FACE_FLAG_SFNT | GY_FACE_FLAG_HORIZONTAL;
  if (face->postscript.is_fixed_pitch) root.face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
  if (face->vertical_info) root.face_flags |= GY_FACE_FLAG_VERTICAL;
  if (face->num_kern_pairs) root.face_flags |= GY_FACE_FLAG_KERNING;
  if (face->post.data && (face->postscript.format == 0x10000 || face->postscript.format == 0x20000))
    root.face_flags |= GY_FACE_FLAG_GLYPH_NAMES;
  // The two sources number the styles differently: in the OS/2 selection bit 0 is italic and bit 5
  // bold, in mac_style bit 0 is bold and bit 1 italic. Either source alone is enough to set a
  // style.
  uint16_t mac_style = face->header.mac_style, selection = face->os2.version != 0xFFFF ? face->os2.fs_selection : 0;
  if ((selection & 0x1) || (mac_style & 0x2)) root.style_flags |= GY_STYLE_FLAG_ITALIC;
  if ((selection & 0x20) || (mac_style & 0x1)) root.style_flags |= GY_STYLE_FLAG_BOLD;
  root.family_name = find_name(face, kNameFamily, &error);
  if (error) return error;
  root.style_name = find_name(face, kNameStyle, &error);
  if (error) return error;
  root.bbox = GY_BBox{face->header.x_min, face->header.y_min, face->header.x_max, face->header.y_max};
  root.units_per_EM = face->header.units_per_em;
  root.ascender = face->horizontal.ascender;
  root.descender = face->horizontal.descender;
  int line_gap = face->horizontal.line_gap;
  // Line metrics come from hhea first, then the OS/2 typographic values, then the Windows ones.
  // Each step is taken only if ascender and descender are both zero, and the line gap is replaced
  // together with them so that sources are not mixed.
  if (root.ascender == 0 && root.descender == 0 && face->os2.version != 0xFFFF) {
    root.ascender = face->os2.typo_ascender;
    root.descender = face->os2.typo_descender;
    line_gap = face->os2.typo_line_gap;
    if (root.ascender == 0 && root.descender == 0) {
      root.ascender = static_cast<int16_t>(face->os2.win_ascent);
      // The Windows descent is stored as a positive distance below the baseline, while the face's
      // descender is negative there, hence the sign change.
      root.descender = static_cast<int16_t>(-int(face->os2.win_descent));
      line_gap = 0;
    }
  }
  // The descender is normally negative, so subtracting it adds: 1900 - (-500) + 100 gives 2500.
  root.height = static_cast<int16_t>(root.ascender - root.descender + line_gap);
  root.max_advance_width = static_cast<int16_t>(face->horizontal.advance_max);
  root.max_advance_height = face->vertical_info ? static_cast<int16_t>(face->vertical.advance_max) : root.height;
  // The post table gives the top edge of the underline; half the thickness is taken off to get its
  // centre. A position of -100 with thickness 50 becomes -125.
  root.underline_position = static_cast<int16_t>(face->postscript.underline_position -
                                                 face->postscript.underline_thickness / 2);
  root.underline_thickness = face->postscript.underline_thickness;
  if (face->num_strikes) {
    root.available_sizes = gy_new_array<GY_Bitmap_Size>(memory, face->num_strikes, &error);
    if (error) return error;
    for (uint32_t i = 0; i < face->num_strikes; ++i) {
      const TT_SBit_Strike &s = face->strikes[i];
      GY_Bitmap_Size &bs = root.available_sizes[i];
      bs.height = static_cast<int16_t>(s.hori.ascender - s.hori.descender);
      bs.width = s.hori.width_max;
      // Sizes are in 26.6 fixed point, so 12 pixels per em is stored as 12 << 6 = 768.
      bs.size = s.y_ppem << 6;
      bs.x_ppem = s.x_ppem << 6;
      bs.y_ppem = s.y_ppem << 6;
    }
    root.num_fixed_sizes = static_cast<int32_t>(face->num_strikes);
    root.face_flags |= GY_FACE_FLAG_FIXED_SIZES;
  }
  return GY_Err_Ok;
}

// Also cleans up after a load that stopped halfway, as the members may be null or unset tables.
// Frames go back to the stream here, so the stream must still be open. Freed pointers are cleared
// so that they are not used or freed again.
void tt_face_done(TT_Face *face) {
  GY_Face &root = face->root;
  GY_Memory *memory = root.memory;
  if (!memory) return;
  tt_face_free_eblc(face);
  for (TT_Bytes *t : {&face->hmtx, &face->vmtx, &face->cmap, &face->kern, &face->loca, &face->name, &face->post})
    release_table(face, t);
  gy_mem_free(memory, face->dir_tables);
  face->dir_tables = nullptr;
  face->num_tables = 0;
  gy_mem_free(memory, root.family_name);
  gy_mem_free(memory, root.style_name);
  root.family_name = root.style_name = nullptr;
  gy_mem_free(memory, root.available_sizes);
  root.available_sizes = nullptr;
  root.num_fixed_sizes = 0;
  gy_mem_free(memory, face->postscript_name);
  face->postscript_name = nullptr;
}

// The first entries are 4 byte pairs of advance and bearing; glyphs after them share the last
// advance and have just a 2 byte bearing each. With 3 long entries, glyph 5 takes its advance from
// byte 8 and its bearing from byte 12 + 2 * 2 = 16.
void tt_face_get_metrics(TT_Face *face, bool vertical, uint32_t glyph_index, int16_t *bearing, uint16_t *advance) {
  const TT_Bytes &t = vertical ? face->vmtx : face->hmtx;
  uint32_t longs = vertical ? face->vertical.number_of_long_metrics : face->horizontal.number_of_long_metrics;
  *bearing = 0;
  *advance = 0;
  // A short table gives what it has: the last long metric's advance, no bearing.
  uint32_t long_room = static_cast<uint32_t>(t.size / 4);
  if (longs > long_room) longs = long_room;
  // Covers a missing table too, and protects the longs - 1 below from wrapping.
  if (longs == 0) return;
  if (glyph_index < longs) {
    *advance = gy_peek_u16(t.data + 4ul * glyph_index);
    *bearing = gy_peek_s16(t.data + 4ul * glyph_index + 2);
    return;
  }
  *advance = gy_peek_u16(t.data + 4ul * (longs - 1));
  unsigned long at = 4ul * longs + 2ul * (glyph_index - longs);
  if (at + 2 <= t.size) *bearing = gy_peek_s16(t.data + at);
}

// Binary search over the 6 byte pairs, so they must be sorted by left and then right glyph.
// Reading both ids as one big-endian 32 bit number gives that order: left 5, right 7 is the key
// 0x00050007. Returns 0 for an unlisted pair, in font units otherwise.
int32_t tt_face_get_kerning(TT_Face *face, uint32_t left, uint32_t right) {
  uint32_t key = left << 16 | (right & 0xFFFF);
  // Larger ids do not fit the 16 bit halves of the key and could match a different pair.
  if (left > 0xFFFF || right > 0xFFFF) return 0;
  uint32_t lo = 0, hi = face->num_kern_pairs;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    const uint8_t *p = face->kern_pairs + 6ul * mid;
    uint32_t k = gy_peek_u32(p);
    if (k == key) return gy_peek_s16(p + 4);
    if (k < key) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}

// A tag of 0 addresses the whole file. With a null buffer only the size is returned, so a caller
// can ask first, allocate, then read. A length of 0 with a buffer asks for the full table size.
GY_Error tt_face_load_any(TT_Face *face, uint32_t tag, long offset, uint8_t *buffer, unsigned long *length) {
  if (!length) return GY_Err_Invalid_Argument;
  GY_Stream *stream = face->root.stream;
  unsigned long table_offset, table_size;
  if (tag == 0) {
    table_offset = 0;
    table_size = stream->size;
  } else {
    const TT_Table *t = tt_face_find_table(face, tag);
    if (!t) return GY_Err_Invalid_Table;
    table_offset = t->offset;
    table_size = t->length;
  }
  if (!buffer) {
    *length = table_size;
    return GY_Err_Ok;
  }
  // An offset or length beyond the table reads nothing outside it.
  unsigned long want = *length ? *length : table_size;
  // The offset is checked first, so the subtraction cannot wrap. A request that does not fit is
  // refused, not shortened: 80 bytes from offset 40 of a 100 byte table fails since only 60
  // remain.
  if (offset < 0 || static_cast<unsigned long>(offset) > table_size ||
      want > table_size - static_cast<unsigned long>(offset))
    return GY_Err_Invalid_Stream_Operation;
  return GY_Stream_ReadAt(stream, table_offset + static_cast<unsigned long>(offset), buffer, want);
}

const char *tt_face_postscript_name(TT_Face *face) {
  if (!face->postscript_name_done) {
    // Set before the search, so a face without this name, or a failed search, is not searched
    // again; later calls return the cached null. The string belongs to the face and tt_face_done
    // frees it.
    face->postscript_name_done = true;
    GY_Error error;
    char *name = find_name(face, kNamePostscript, &error);
    if (name) {
      // PostScript names are printable ASCII without spaces
      char *out = name;
      // Filters in place: the write position never passes the read position, so no second buffer
      // is needed.
      for (char *p = name; *p; ++p)
        if (*p > 32 && *p < 127 && *p != '[' && *p != ']' && *p != '(' && *p != ')' && *p != '{' && *p != '}' &&
            *p != '<' && *p != '>' && *p != '/' && *p != '%')
          *out++ = *p;
      *out = 0;
    }
    face->postscript_name = name;
  }
  return face->postscript_name;
}

// Format 1 uses the glyph index itself as an index into the 258 standard Macintosh names. Format 2
// maps the glyph to a name index first: below 258 means a standard name, and from 258 on a string
// stored in the table.
GY_Error tt_get_glyph_name(GY_Face *root, uint32_t glyph_index, char *buffer, uint32_t buffer_max) {
  // The cast relies on root being the first member of TT_Face.
  auto *face = reinterpret_cast<TT_Face *>(root);
  const TT_Bytes &post = face->post;
  auto *psnames = static_cast<const GY_Service_PsCMaps *>(face->psnames);
  uint32_t name_index = glyph_index;
  if (face->postscript.format == 0x20000) {
    if (post.size < 34) return GY_Err_Invalid_Table;
    uint16_t count = gy_peek_u16(post.data + 32);
    // Confirms that the whole index array, after the 32 byte header and 2 byte count, lies inside
    // the table before it is indexed.
    if (glyph_index >= count || 34ul + 2ul * count > post.size) return GY_Err_Invalid_Argument;
    name_index = gy_peek_u16(post.data + 34 + 2 * glyph_index);
    if (name_index >= 258) {
      // the Pascal strings behind the index array
      const uint8_t *p = post.data + 34 + 2ul * count, *end = post.data + post.size;
      // The strings have no offset table, so each one before the wanted one is stepped over by its
      // length byte. Name index 260 skips two strings.
      for (uint32_t k = 258; k < name_index && p < end; ++k) p += 1 + *p;
      // The last step may land beyond the end, so p is tested before its length byte is read, then
      // the text itself is tested.
      if (p >= end || p + 1 + *p > end) return GY_Err_Invalid_Table;
      // A name too long for the buffer is cut, leaving one byte for the terminator.
      uint32_t n = *p < buffer_max - 1 ? *p : buffer_max - 1;
      std::memcpy(buffer, p + 1, n);
      buffer[n] = 0;
      return GY_Err_Ok;
    }
  } else if (face->postscript.format != 0x10000 || glyph_index >= 258) {
    return GY_Err_Invalid_Argument;
  }
  if (!psnames || !psnames->macintosh_name) return GY_Err_Invalid_Argument;
  gy_mem_strcpyn(buffer, psnames->macintosh_name(name_index), buffer_max);
  return GY_Err_Ok;
}

// Tries each glyph in turn, and format 2 walks the strings anew for each, so this is slow on large
// fonts. The first match wins. An unknown name gives 0, the same value as a match on glyph 0.
uint32_t tt_get_name_index(GY_Face *root, const char *name) {
  char buffer[256];
  for (uint32_t g = 0; g < static_cast<uint32_t>(root->num_glyphs); ++g)
    if (tt_get_glyph_name(root, g, buffer, sizeof buffer) == GY_Err_Ok && std::strcmp(buffer, name) == 0) return g;
  return 0;
}

}  // extern "C"

namespace {

GY_Error sfnt_load_table(GY_Face *face, uint32_t tag, long offset, uint8_t *buffer, unsigned long *length) {
  return tt_face_load_any(reinterpret_cast<TT_Face *>(face), tag, offset, buffer, length);
}
const char *sfnt_ps_name(GY_Face *face) { return tt_face_postscript_name(reinterpret_cast<TT_Face *>(face)); }

const GY_Service_SfntTable sfnt_table_service = {sfnt_load_table};
const GY_Service_PsFontName sfnt_ps_name_service = {sfnt_ps_name};
const GY_Service_GlyphDict sfnt_glyph_dict_service = {tt_get_glyph_name, tt_get_name_index};

// Declared ahead because the service table below needs its address before gy_tt_cmap_info is
// declared.
GY_Error sfnt_cmap_info(GY_CharMap *charmap, GY_CMapInfo *info);
const GY_Service_TTCMaps sfnt_cmaps_service = {sfnt_cmap_info};

// The null entry ends the list and has to stay last, as the table is passed to the lookup without
// a count.
const GY_ServiceDesc sfnt_services[] = {
    {GY_SERVICE_ID_SFNT_TABLE, &sfnt_table_service},
    {GY_SERVICE_ID_POSTSCRIPT_FONT_NAME, &sfnt_ps_name_service},
    {GY_SERVICE_ID_GLYPH_DICT, &sfnt_glyph_dict_service},
    {GY_SERVICE_ID_TT_CMAP, &sfnt_cmaps_service},
    {nullptr, nullptr},
};

}  // namespace

// Defined beside the character maps.
GY_Error gy_tt_cmap_info(GY_CharMap *charmap, GY_CMapInfo *info);
namespace {
GY_Error sfnt_cmap_info(GY_CharMap *charmap, GY_CMapInfo *info) { return gy_tt_cmap_info(charmap, info); }
}  // namespace

extern "C" {

// Used both as the module's interface lookup and in gy_sfnt_interface, so services are found the
// same way through either.
const void *sfnt_get_interface(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(sfnt_services, service_id);
}

// Initialised by position, so the order must match the members of SFNT_Interface. tt_face_init
// stores its address in each face, which gives users of the face access to these functions.
const SFNT_Interface gy_sfnt_interface = {
    tt_face_goto_table,
    tt_face_init,
    tt_face_load,
    tt_face_done,
    sfnt_get_interface,
    tt_face_load_any,
    tt_face_load_cmap,
    tt_face_get_kerning,
    tt_face_get_metrics,
    tt_face_set_sbit_strike,
    tt_face_load_strike_metrics,
    tt_face_load_eblc,
    tt_face_free_eblc,
    tt_face_load_sbit_image,
};

const GY_Module_Class gy_sfnt_module_class = {
    0, sizeof(GY_Module), "sfnt", 0x10000, 0x20000, &gy_sfnt_interface, nullptr, nullptr, sfnt_get_interface,
};

}  // extern "C"

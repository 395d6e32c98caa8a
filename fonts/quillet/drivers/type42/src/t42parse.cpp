// Reading a Type 42 wrapper: the PostScript dictionary walked through the keyword table, /CharStrings
// (glyph names with the TrueType glyph number of each), the encoding and matrix as Type 1 reads them, and
// the /sfnts strings joined into the TrueType data: offset table, then table directory, then the tables,
// whose total is bounded by the text left before it is allocated.
#include <cstddef>

#include "type42.h"

namespace {

constexpr char kHeader[] = "%!PS-TrueTypeFont";
// Counts the characters of kHeader without its final zero, as the file has no zero there.
constexpr size_t kHeaderLength = 17;
// Longer names are not looked up at all. The longest in t42_keywords, UnderlineThickness, has 18
// characters, so a longer keyword may need this raised.
constexpr int32_t kMaxKeywordLength = 21;
// The sizes in bytes of the sfnt header and of one table record. The header holds the table count
// at byte 4, and a record holds its table's length at byte 12.
constexpr unsigned long kOffsetTable = 12, kDirectoryEntry = 16;

// The phases only move forward, and each one ends when enough bytes are in to tell how large the
// next must be.
enum class SfntsPhase { offset_table, directory, tables };

// State that lives only during one parse. It starts zeroed, so a table's init tells whether it was
// ever made. The names and charstrings outlive it, as take_table moves them into the font.
struct T42_Loader {
  PS_Parser root;  // first: the keyword readers get the parser
  T42_Face *face;
  int32_t num_chars;
  PS_Table encoding_table;
  int32_t num_glyphs;
  PS_Table glyph_names;
  PS_Table charstrings;
  // Scratch space for t1_swap_glyphs while two entries change places.
  PS_Table swap_table;
};

// Holds only for the parser inside a T42_Loader, where it is the first member.
T42_Loader *loader_of(PS_Parser *parser) { return reinterpret_cast<T42_Loader *>(parser); }

// The callbacks get the face as `arg', since load_keyword passes it on, and reach the loader
// through the parser.
void t42_parse_font_matrix(void *arg, PS_Parser *parser) {
  t1_read_font_matrix(&static_cast<T42_Face *>(arg)->t1, parser, false);
}

// The character names wait in encoding_table, because the encoding can precede /CharStrings.
// T42_Open_Face resolves them once the glyph names are known.
void t42_parse_encoding(void *arg, PS_Parser *parser) {
  T42_Loader *loader = loader_of(parser);
  t1_read_encoding(parser, &static_cast<T42_Face *>(arg)->t1.type1, &loader->encoding_table, &loader->num_chars, true);
}

// Appends one /sfnts string to the TrueType data; `available' is what the text can still give.
GY_Error add_sfnts_bytes(T42_Face *face, SfntsPhase *phase, unsigned long *count, const uint8_t *bytes,
                         unsigned long size, unsigned long available) {
  GY_Memory *memory = face->t1.root.memory;
  GY_Error error = GY_Err_Ok;
  // String ends need not match the ends of phases, so one string may pass through several. With
  // two tables, a first string of 100 bytes gives 12 to the offset table, 32 to the directory and
  // 56 to the tables.
  while (size > 0) {
    // The count at which the phase is complete. In the later phases ttf_size holds it: first the
    // end of the directory, then the end of all tables.
    unsigned long want = *phase == SfntsPhase::offset_table ? kOffsetTable : face->ttf_size;
    unsigned long n = want - *count < size ? want - *count : size;
    // Bytes beyond the total that the directory announced are refused before anything is copied,
    // so the copy stays inside the block.
    if (*phase == SfntsPhase::tables && size > want - *count) return GY_Err_Invalid_File_Format;
    std::memcpy(face->ttf_data + *count, bytes, n);
    *count += n;
    bytes += n;
    size -= n;
    if (*count < want) continue;
    // An upper bound on the bytes still to come: the rest of this string and all text after it.
    // Hex digits need two characters a byte, so the bound is generous there but not too small.
    // Sizes claimed by the font are held against it before memory is taken.
    unsigned long remaining = size + available;
    if (*phase == SfntsPhase::offset_table) {
      // The count has 16 bits, so the directory ends at 12 + 16 * 65535 = 1048572 at most and
      // cannot overflow.
      unsigned long tables = gy_peek_u16(face->ttf_data + 4);
      unsigned long directory = kOffsetTable + kDirectoryEntry * tables;
      if (directory - kOffsetTable > remaining) return GY_Err_Invalid_File_Format;
      uint8_t *grown = gy_renew_array(memory, face->ttf_data, long(kOffsetTable), long(directory), &error);
      if (error) return error;
      face->ttf_data = grown;
      face->ttf_size = directory;
      *phase = SfntsPhase::directory;
    } else if (*phase == SfntsPhase::directory) {
      // Summed in 64 bits, because up to 65535 lengths of 32 bits each would overflow a narrower
      // total. Each length is rounded up to a multiple of four, as tables are padded: 10 counts as
      // 12, and 12 stays 12.
      uint64_t total = face->ttf_size;
      for (unsigned long at = kOffsetTable; at < face->ttf_size; at += kDirectoryEntry)
        total += (uint64_t(gy_peek_u32(face->ttf_data + at + 12)) + 3) & ~uint64_t(3);
      // The directory is already in, so only the tables' share is compared with what remains.
      if (total - face->ttf_size > remaining) return GY_Err_Invalid_File_Format;
      uint8_t *grown = gy_renew_array(memory, face->ttf_data, long(face->ttf_size), long(total + 1), &error);
      if (error) return error;
      face->ttf_data = grown;
      face->ttf_size = static_cast<unsigned long>(total);
      *phase = SfntsPhase::tables;
    } else if (size > 0) {
      return GY_Err_Invalid_File_Format;
    }
  }
  return GY_Err_Ok;
}

// Reads an array whose strings are hex, `<...>', or binary, a length and a token followed by that
// many bytes. Phase and count carry over from string to string while add_sfnts_bytes joins them.
// Every failure inside the loop leaves by `break', so the buffer is freed in one place.
void t42_parse_sfnts(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T42_Face *>(arg);
  GY_Memory *memory = parser->memory;
  const uint8_t *limit = parser->limit;
  ps_parser_skip_spaces(parser);
  if (parser->cursor >= limit || *parser->cursor != '[') {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  ++parser->cursor;
  // One buffer serves all hex strings and grows only when a longer one comes. Binary strings are
  // used where they lie in the text.
  uint8_t *buffer = nullptr;
  unsigned long buffer_size = 0, count = 0;
  SfntsPhase phase = SfntsPhase::offset_table;
  bool hex_seen = false;
  GY_Error error = GY_Err_Ok;
  for (;;) {
    ps_parser_skip_spaces(parser);
    if (parser->cursor >= limit) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    uint8_t c = *parser->cursor;
    if (c == ']') {
      ++parser->cursor;
      break;
    }
    const uint8_t *string;
    unsigned long size;
    if (c == '<') {
      const uint8_t *start = parser->cursor;
      ps_parser_skip_PS_token(parser);
      if (parser->error) {
        error = parser->error;
        break;
      }
      // The token is skipped once to learn its length, then read again from its start. For
      // `<48656C>', 8 characters long, this gives (8 - 1) / 2 = 3 bytes. An odd digit count rounds
      // up: `<486>' gives 2.
      unsigned long estimate = static_cast<unsigned long>(parser->cursor - start - 1) / 2;
      if (estimate > buffer_size) {
        uint8_t *grown = gy_renew_array(memory, buffer, long(buffer_size), long(estimate), &error);
        if (error) break;
        buffer = grown;
        buffer_size = estimate;
      }
      parser->cursor = start;
      if ((error = ps_parser_to_bytes(parser, buffer, buffer_size, &size, true))) break;
      string = buffer;
      hex_seen = true;
    } else if (c >= '0' && c <= '9') {
      // Once a hex string has been seen, a binary one is refused.
      if (hex_seen) {
        error = GY_Err_Invalid_File_Format;
        break;
      }
      int32_t n = ps_parser_to_int(parser);
      ps_parser_skip_PS_token(parser);  // RD
      // One separating byte follows the token: in `4 RD abcd' the data starts at `a', after the
      // space.
      const uint8_t *data = parser->cursor + 1;
      // The pointer is compared with the limit before the difference is used. A string must also
      // leave at least one byte of text after it, since the array still has to be closed.
      if (parser->error || n < 0 || data > limit || n >= limit - data) {
        error = GY_Err_Invalid_File_Format;
        break;
      }
      string = data;
      size = static_cast<unsigned long>(n);
      parser->cursor = data + n;
    } else {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    // A string padded to odd length with a final zero loses the pad.
    if (size > 0 && (size & 1) && string[size - 1] == 0) --size;
    // Empty strings are refused, including one that held nothing but the pad.
    if (size == 0) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    unsigned long available = static_cast<unsigned long>(limit - parser->cursor);
    if ((error = add_sfnts_bytes(face, &phase, &count, string, size, available))) break;
  }
  // An array closed before the directory was complete gives no usable size for the font.
  if (!error && phase != SfntsPhase::tables) error = GY_Err_Invalid_File_Format;
  gy_mem_free(memory, buffer);
  parser->error = error;
}

// Stores each glyph's name and the text of its number at the same position in two tables, and that
// position becomes the glyph index. The number is converted only when the glyph is loaded.
void t42_parse_charstrings(void *, PS_Parser *parser) {
  T42_Loader *loader = loader_of(parser);
  GY_Memory *memory = parser->memory;
  const uint8_t *limit = parser->limit;
  ps_parser_skip_spaces(parser);
  if (parser->cursor >= limit) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  int32_t count = 0;
  const uint8_t *c = parser->cursor;
  if (*c >= '0' && *c <= '9') {
    // The declared size serves only as an upper limit; the entries really found set num_glyphs.
    count = ps_parser_to_int(parser);
  } else if (limit - c >= 2 && c[0] == '<' && c[1] == '<') {
    // A literal dictionary: its names counted up to the first `>'.
    parser->cursor += 2;
    while (parser->cursor < limit) {
      ps_parser_skip_spaces(parser);
      if (parser->cursor >= limit || *parser->cursor == '>') break;
      if (*parser->cursor == '/') ++count;
      ps_parser_skip_PS_token(parser);
      if (parser->error) return;
    }
    // Back to the first entry, so that the loop below reads what was just counted.
    parser->cursor = c + 2;
  } else {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  // An entry needs at least T1_MIN_ENTRY_BYTES of text, so a count the rest of the file cannot
  // hold is refused before tables are made for it. The 1 makes up for the division rounding down.
  if (count < 0 || count > (limit - parser->cursor) / T1_MIN_ENTRY_BYTES + 1) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  if (loader->charstrings.init == PS_TABLE_LIVE) return;  // a second one stores nothing
  GY_Error error;
  // If a later table fails, the earlier ones stay in the loader, and T42_Open_Face releases them.
  if ((error = ps_table_new(&loader->glyph_names, count, memory)) ||
      (error = ps_table_new(&loader->charstrings, count, memory)) ||
      (error = ps_table_new(&loader->swap_table, 4, memory))) {
    parser->error = error;
    return;
  }
  int32_t n = 0, notdef_index = -1;
  while (n < count) {
    ps_parser_skip_spaces(parser);
    const uint8_t *cur = parser->cursor;
    // A dictionary may end before the declared count, at `>' or at the word `end' with a space
    // after it.
    if (cur >= limit || *cur == '>' || (t1_at_keyword(cur, limit, "end") && limit - cur > 3 && ps_is_space(cur[3])))
      break;
    ps_parser_skip_PS_token(parser);
    if (parser->error) return;
    // Words between entries, such as `dict dup begin' and `def', are passed over.
    if (*cur != '/') continue;
    const uint8_t *name = cur + 1, *name_end = parser->cursor;
    if (name_end >= limit) {
      parser->error = GY_Err_Invalid_File_Format;
      return;
    }
    if ((error = t1_add_name(&loader->glyph_names, n, name, name_end))) {
      parser->error = error;
      return;
    }
    // The first .notdef counts; a later one stays an ordinary entry.
    if (notdef_index < 0 && std::strcmp(reinterpret_cast<char *>(loader->glyph_names.elements[n]), T1_NOTDEF) == 0)
      notdef_index = n;
    ps_parser_skip_spaces(parser);
    const uint8_t *number = parser->cursor;
    // The value is dropped here: the call moves the cursor past the number, and the text in
    // between is stored. A cursor that has not moved means there was no number.
    ps_parser_to_int(parser);
    if (parser->cursor == number || parser->cursor >= limit) {
      parser->error = GY_Err_Invalid_File_Format;
      return;
    }
    if ((error = t1_add_name(&loader->charstrings, n, number, parser->cursor))) {
      parser->error = error;
      return;
    }
    ++n;
  }
  loader->num_glyphs = n;
  // A font without .notdef is refused, since index 0 has to stand for the missing glyph.
  if (notdef_index < 0) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  // Name and number change places together. With .notdef at position 3, entries 0 and 3 are
  // exchanged and all others keep their indices.
  if (notdef_index > 0 &&
      (error = t1_swap_glyphs(&loader->glyph_names, &loader->charstrings, &loader->swap_table, 0, notdef_index)))
    parser->error = error;
}

// Each field is described by its offset in a record. The record must be the one load_keyword picks
// for the location, or the value lands in the wrong struct.
#define T42_FIELD(name, loc, type, record, member, size) \
  { name, loc, type, nullptr, offsetof(record, member), size, 0, 0, 0 }
#define T42_CALLBACK(name, reader) \
  { name, PS_LOC_FONT_DICT, PS_FIELD_CALLBACK, reader, 0, 0, 0, 0, 0 }

// The null name ends the table. A callback entry carries no offset, because its reader finds its
// own target through the face.
const PS_Field t42_keywords[] = {
    T42_FIELD("version", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, version, 0),
    T42_FIELD("Notice", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, notice, 0),
    T42_FIELD("FullName", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, full_name, 0),
    T42_FIELD("FamilyName", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, family_name, 0),
    T42_FIELD("Weight", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, weight, 0),
    T42_FIELD("ItalicAngle", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, italic_angle, 4),
    T42_FIELD("isFixedPitch", PS_LOC_FONT_INFO, PS_FIELD_BOOL, PsFontInfo, is_fixed_pitch, 1),
    T42_FIELD("UnderlinePosition", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, underline_position, 2),
    T42_FIELD("UnderlineThickness", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, underline_thickness, 2),
    T42_FIELD("FSType", PS_LOC_FONT_EXTRA, PS_FIELD_INTEGER, PsFontExtra, fs_type, 2),
    T42_FIELD("FontName", PS_LOC_FONT_DICT, PS_FIELD_KEY, T1_Font, font_name, 0),
    T42_FIELD("PaintType", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, T1_Font, paint_type, 1),
    T42_FIELD("FontType", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, T1_Font, font_type, 1),
    T42_FIELD("StrokeWidth", PS_LOC_FONT_DICT, PS_FIELD_FIXED, T1_Font, stroke_width, 4),
    T42_FIELD("FontBBox", PS_LOC_BBOX, PS_FIELD_BBOX, GY_BBox, xMin, 0),
    T42_CALLBACK("FontMatrix", t42_parse_font_matrix),
    T42_CALLBACK("Encoding", t42_parse_encoding),
    T42_CALLBACK("CharStrings", t42_parse_charstrings),
    T42_CALLBACK("sfnts", t42_parse_sfnts),
    {nullptr, PS_LOC_FONT_DICT, PS_FIELD_NONE, nullptr, 0, 0, 0, 0, 0},
};

// Turns a field's location into the start of the record its offset counts from. /FontBBox has a
// case of its own since its offset is taken within GY_BBox, not T1_Font.
GY_Error load_keyword(T42_Loader *loader, const PS_Field *field) {
  T1_Font &font = loader->face->t1.type1;
  void *object;
  switch (field->location) {
    case PS_LOC_FONT_INFO: object = &font.font_info; break;
    case PS_LOC_FONT_EXTRA: object = &font.font_extra; break;
    case PS_LOC_BBOX: object = &font.font_bbox; break;
    default: object = &font; break;
  }
  void *objects[1] = {object};
  return ps_run_keyword(&loader->root, field, loader->face, objects, 0);
}

// The conditional part of a `FontDirectory ... known' check is passed over as ordinary text.
void skip_font_directory(PS_Parser *parser) {
  const uint8_t *limit = parser->limit;
  ps_parser_skip_PS_token(parser);
  ps_parser_skip_spaces(parser);
  // If no `known' with an array after it is found, reading goes on from here, just behind the
  // first token, and nothing in between is lost.
  const uint8_t *resume = parser->cursor;
  while (parser->cursor < limit) {
    const uint8_t *cur = parser->cursor;
    if (*cur == 'k' && limit - cur > 5 && std::memcmp(cur, "known", 5) == 0) {
      ps_parser_skip_PS_token(parser);
      PS_Token token;
      ps_parser_to_token(parser, &token);
      // Resuming behind the array keeps names inside it from being taken for the font's own
      // definitions.
      if (token.type == PS_TOKEN_ARRAY) resume = parser->cursor;
      break;
    }
    ps_parser_skip_PS_token(parser);
    if (parser->error) return;
    ps_parser_skip_spaces(parser);
  }
  parser->cursor = resume;
}

// Walks the text token by token and acts on names found in t42_keywords, whichever dictionary they
// stand in. Other names and values are skipped as single tokens. Each reader leaves the cursor
// where the walk goes on.
GY_Error parse_dict(T42_Loader *loader) {
  PS_Parser *parser = &loader->root;
  const uint8_t *limit = parser->limit;
  ps_parser_skip_spaces(parser);
  while (parser->cursor < limit) {
    const uint8_t *cur = parser->cursor;
    if (*cur == 'F' && limit - cur > 25 && std::memcmp(cur, "FontDirectory", 13) == 0) {
      skip_font_directory(parser);
    } else if (*cur == '/' && limit - cur > 2) {
      ps_parser_skip_PS_token(parser);
      if (parser->error) return parser->error;
      const uint8_t *name = cur + 1;
      long length = parser->cursor - name;
      // A lone slash gives length 0 and is passed over, as is a name with no text after it for a
      // value.
      if (length > 0 && length <= kMaxKeywordLength && parser->cursor < limit) {
        if (const PS_Field *field = ps_find_field(t42_keywords, name, length))
          if (GY_Error error = load_keyword(loader, field)) return error;
      }
    } else {
      ps_parser_skip_PS_token(parser);
    }
    if (parser->error) return parser->error;
    ps_parser_skip_spaces(parser);
  }
  return GY_Err_Ok;
}

// Hands a table's text block and its pointer array to the font. The lengths are freed because the
// entries are read as zero-terminated text. The cleared members keep the later ps_table_release
// from freeing what the font now owns.
void take_table(PS_Table *table, uint8_t **block, uint8_t ***elements) {
  ps_table_done(table);
  *block = table->block;
  *elements = table->elements;
  gy_mem_free(table->memory, table->lengths);
  table->block = nullptr;
  table->elements = nullptr;
  table->lengths = nullptr;
  table->init = 0;
}

}  // namespace

extern "C" {

// Fills the face from its stream. On failure, parts already stored in the face stay there for
// T42_Done_Font, while the loader's tables are released here.
GY_Error T42_Open_Face(T42_Face *face) {
  GY_Face *root = &face->t1.root;
  GY_Stream *stream = root->stream;
  GY_Memory *memory = root->memory;
  GY_Error error;
  // Made before parsing, so that add_sfnts_bytes has room for the offset table from the first byte
  // on.
  face->ttf_data = static_cast<uint8_t *>(gy_mem_alloc(memory, long(kOffsetTable), &error));
  if (error) return error;
  face->ttf_size = kOffsetTable;

  uint8_t header[kHeaderLength];
  if ((error = GY_Stream_Seek(stream, 0))) return error;
  // A file shorter than the header counts as another format too, not as a read error.
  if (GY_Stream_Read(stream, header, kHeaderLength) || std::memcmp(header, kHeader, kHeaderLength) != 0)
    return GY_Err_Unknown_File_Format;
  const uint8_t *text;
  if ((error = GY_Stream_Seek(stream, 0)) || (error = GY_Stream_ExtractFrame(stream, stream->size, &text)))
    return error;

  T42_Loader loader;
  std::memset(&loader, 0, sizeof loader);
  loader.face = face;
  ps_parser_init(&loader.root, text, text + stream->size, memory);
  error = parse_dict(&loader);
  T1_Font &font = face->t1.type1;
  // Checked after the whole walk, as /FontType may stand anywhere. A parse error found earlier
  // takes precedence.
  if (!error && font.font_type != 42) error = GY_Err_Unknown_File_Format;
  if (!error && loader.charstrings.init != PS_TABLE_LIVE) error = GY_Err_Invalid_File_Format;
  if (!error) {
    font.num_glyphs = loader.num_glyphs;
    take_table(&loader.charstrings, &font.charstrings_block, &font.charstrings);
    uint8_t **names;
    take_table(&loader.glyph_names, &font.glyph_names_block, &names);
    font.glyph_names = reinterpret_cast<char **>(names);
    // Comes last, because matching the encoding's names needs the glyph names and their count in
    // the font.
    t1_resolve_encoding(&font, &loader.encoding_table, loader.num_chars);
  }
  // Runs on success and failure alike, and the two tables that were taken are empty by now.
  ps_table_release(&loader.encoding_table);
  ps_table_release(&loader.charstrings);
  ps_table_release(&loader.glyph_names);
  ps_table_release(&loader.swap_table);
  GY_Stream_ReleaseFrame(stream, &text);
  return error;
}

// Each glyph table was moved as two allocations, the text and the pointers into it, so both are
// freed. The inner face must be closed before this. Everything is reset afterwards, so no freed
// pointer stays in the face.
void T42_Done_Font(T42_Face *face) {
  GY_Memory *memory = face->t1.root.memory;
  T1_Font &font = face->t1.type1;
  PsFontInfo &info = font.font_info;
  for (char *text : {info.version, info.notice, info.full_name, info.family_name, info.weight})
    gy_mem_free(memory, text);
  gy_mem_free(memory, font.font_name);
  gy_mem_free(memory, font.encoding.char_index);
  gy_mem_free(memory, font.encoding.char_name);
  gy_mem_free(memory, font.charstrings_block);
  gy_mem_free(memory, font.charstrings);
  gy_mem_free(memory, font.glyph_names_block);
  gy_mem_free(memory, font.glyph_names);
  font = T1_Font{};
  gy_mem_free(memory, face->ttf_data);
  face->ttf_data = nullptr;
  face->ttf_size = 0;
}

}  // extern "C"

// Reading a Type 1 font program: PFA or PFB recognition, the clear-text font dictionary, the eexec section
// decrypted (binary or hexadecimal), and both dictionaries walked with psaux's parser into the face through
// the keyword table, with readers of their own for the matrix, encoding, subroutines and charstrings.
#include <cstddef>

#include "type1.h"

namespace {

// Opens a Type 1 font from a stream and leaves its glyphs, subroutines, names and hint values in
// the face. T1_Open_Face drives the steps: test the header, get the clear text and parse it, get
// the private section, decrypt and parse it, then finish_font. One T1_Loader carries the parser
// and the tables through them, and parse_dict looks up the keywords it meets and has their values
// stored. finish_font moves the tables to the font, and release_loader frees what remains, after
// success or failure.
constexpr uint16_t kPfbText = 0x8001, kPfbBinary = 0x8002;
constexpr uint16_t kEexecSeed = 55665, kCharstringSeed = 4330;
// Bits of keywords_encountered: the first makes parse_dict look up private keywords instead of
// font ones, the second leaves it just CharStrings.
constexpr uint32_t kPrivateSeen = 1, kFontDirAfterPrivate = 2;
constexpr int32_t kMaxKeywordLength = 21;

// root must stay the first member, since loader_of turns the parser's address into the loader's.
// The record starts zeroed, so a table is not live until its reader makes it; the readers for
// subroutines and charstrings test that to see whether the keyword came before.
struct T1_Loader {
  PS_Parser root;
  GY_Stream *stream;
  uint8_t *base_dict;
  unsigned long base_len;
  uint8_t *private_dict;
  unsigned long private_len;
  // in_memory: base_dict lies inside the stream's own memory and is neither written nor freed.
  // single_block: private_dict is the same allocation as base_dict, so it is freed once.
  bool in_pfb, in_memory, single_block;
  int32_t num_chars;
  PS_Table encoding_table;
  int32_t num_glyphs;
  PS_Table glyph_names;
  PS_Table charstrings;
  PS_Table swap_table;
  int32_t num_subrs;
  PS_Table subrs;
  uint32_t keywords_encountered;
};

// The keyword readers get the loader's parser, its first member.
T1_Loader *loader_of(PS_Parser *parser) { return reinterpret_cast<T1_Loader *>(parser); }

// A PFB segment starts with a two-byte tag and a four-byte length, low byte first. With other tags
// size stays 0, and a caller that wants the text has to seek back, as the two bytes read belong to
// it.
uint16_t read_tag(GY_Stream *stream, unsigned long *size, GY_Error *error) {
  *size = 0;
  uint16_t tag = GY_Stream_ReadShort(stream, error);
  if (*error) return 0;
  if (tag == kPfbText || tag == kPfbBinary) *size = GY_Stream_ReadLongLE(stream, error);
  return tag;
}

// length must be at most 16, the size of bytes. A stream too short for the tag or the header
// counts as an unknown format, not as a read error, so T1_Open_Face goes on to the second header.
GY_Error check_type1_format(GY_Stream *stream, const char *header, size_t length) {
  GY_Error error;
  if ((error = GY_Stream_Seek(stream, 0))) return error;
  unsigned long size;
  uint16_t tag = read_tag(stream, &size, &error);
  if (error) return GY_Err_Unknown_File_Format;
  // A PFA has no tag: the two bytes just read were the `%!' of the header.
  if (tag != kPfbText && (error = GY_Stream_Seek(stream, 0))) return error;
  uint8_t bytes[16];
  if (GY_Stream_Read(stream, bytes, length)) return GY_Err_Unknown_File_Format;
  return std::memcmp(bytes, header, length) == 0 ? GY_Err_Ok : GY_Err_Unknown_File_Format;
}

// The font dictionary text: a PFB's first segment, or the whole stream.
GY_Error read_font_dict(T1_Loader *loader, GY_Memory *memory) {
  GY_Stream *stream = loader->stream;
  GY_Error error;
  if ((error = GY_Stream_Seek(stream, 0))) return error;
  unsigned long size;
  uint16_t tag = read_tag(stream, &size, &error);
  if (error) return error;
  if (tag == kPfbText) {
    loader->in_pfb = true;
  } else {
    if ((error = GY_Stream_Seek(stream, 0))) return error;
    size = stream->size;
  }
  if (size > stream->size - GY_Stream_Pos(stream)) return GY_Err_Invalid_File_Format;
  loader->base_len = size;
  if (!stream->read) {
    loader->base_dict = const_cast<uint8_t *>(stream->base + stream->pos);
    loader->in_memory = true;
    return GY_Stream_Skip(stream, static_cast<long>(size));
  }
  loader->base_dict = static_cast<uint8_t *>(gy_mem_qalloc(memory, static_cast<long>(size), &error));
  if (error) return error;
  return GY_Stream_Read(stream, loader->base_dict, size);
}

bool hex_digit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The eexec section of a PFB: every binary segment from here on, joined.
GY_Error read_pfb_private(T1_Loader *loader, GY_Memory *memory) {
  GY_Stream *stream = loader->stream;
  unsigned long start = GY_Stream_Pos(stream), total = 0, size;
  GY_Error error;
  // The first pass adds up the segment sizes and the second reads into a block of that total:
  // segments of 4096 and 1000 bytes give 5096, with the second one stored at offset 4096.
  for (;;) {
    uint16_t tag = read_tag(stream, &size, &error);
    // A segment with another tag ends the run, and so does a failed read: a file that stops
    // without an end marker is accepted if it had binary data.
    if (error || tag != kPfbBinary) break;
    if (size > stream->size - GY_Stream_Pos(stream)) return GY_Err_Invalid_File_Format;
    total += size;
    if ((error = GY_Stream_Skip(stream, static_cast<long>(size)))) return error;
  }
  if (total == 0) return GY_Err_Invalid_File_Format;
  if ((error = GY_Stream_Seek(stream, start))) return error;
  loader->private_dict = static_cast<uint8_t *>(gy_mem_qalloc(memory, static_cast<long>(total), &error));
  if (error) return error;
  loader->private_len = 0;
  for (;;) {
    uint16_t tag = read_tag(stream, &size, &error);
    if (error || tag != kPfbBinary) break;
    if ((error = GY_Stream_Read(stream, loader->private_dict + loader->private_len, size))) return error;
    loader->private_len += size;
  }
  return GY_Err_Ok;
}

// The eexec section of a PFA: after the real `eexec' token (not one in a string or comment).
GY_Error read_pfa_private(T1_Loader *loader, GY_Memory *memory) {
  uint8_t *text = loader->base_dict;
  uint8_t *const limit = text + loader->base_len;
  const uint8_t *found = nullptr;
  // Each `eexec' met in the bytes is tested by walking the tokens from the start of the text; it
  // counts if a token begins exactly there. One inside a string is jumped over, which leaves the
  // cursor beyond cur and ends that walk.
  for (uint8_t *cur = text; limit - cur >= 10 && !found; ++cur) {
    if (cur[0] != 'e' || std::memcmp(cur + 1, "exec", 4) != 0) continue;
    PS_Parser walk;
    ps_parser_init(&walk, text, cur + 9 < limit ? cur + 9 : limit, memory);
    while (walk.cursor < walk.limit) {
      ps_parser_skip_spaces(&walk);
      if (walk.cursor >= walk.limit) break;
      if (walk.cursor == cur) {
        found = cur;
        break;
      }
      ps_parser_skip_PS_token(&walk);
      if (walk.error || walk.cursor > cur) break;
    }
  }
  if (!found) return GY_Err_Invalid_File_Format;
  // Steps over the five letters. One line end follows and is dropped, be it CR, LF or both; no
  // more is skipped, since the encrypted bytes after it may have any value.
  const uint8_t *cur = found + 5;
  if (cur < limit && *cur == '\r') {
    ++cur;
    if (cur < limit && *cur == '\n') ++cur;
  } else if (cur < limit && *cur == '\n') {
    ++cur;
  } else {
    return GY_Err_Invalid_File_Format;
  }
  unsigned long size = static_cast<unsigned long>(limit - cur);
  GY_Error error;
  // Decryption writes in place, so text in the stream's memory is copied first. The extra byte
  // leaves room for the zero written after hexadecimal conversion.
  if (loader->in_memory) {
    loader->private_dict = static_cast<uint8_t *>(gy_mem_qalloc(memory, static_cast<long>(size + 1), &error));
    if (error) return error;
  } else {
    // The private section moves to the front of the block, over the font dictionary. This is why
    // T1_Open_Face parses that dictionary before it calls here.
    loader->single_block = true;
    loader->private_dict = loader->base_dict;
    loader->base_len = static_cast<unsigned long>(found - text);
  }
  // Source and destination may overlap when the block is shared, so memcpy would not do.
  std::memmove(loader->private_dict, cur, size);
  loader->private_len = size;
  // Binary sections are written so that their first four bytes are not all hexadecimal digits,
  // which makes four digits the mark of the text form.
  if (size >= 4 && hex_digit(loader->private_dict[0]) && hex_digit(loader->private_dict[1]) &&
      hex_digit(loader->private_dict[2]) && hex_digit(loader->private_dict[3])) {
    PS_Parser hex;
    ps_parser_init(&hex, loader->private_dict, loader->private_dict + size, memory);
    unsigned long converted = 0;
    // Converting in place works because two digits make one byte, so the output stays behind the
    // input: 2000 digits become 1000 bytes.
    ps_parser_to_bytes(&hex, loader->private_dict, size, &converted, false);
    loader->private_len = converted;
    loader->private_dict[converted] = 0;  // the block always has room after the converted bytes
  }
  return GY_Err_Ok;
}

// ---- Keyword readers ----

// The binary string after `n RD' (or `-|'); null with an error when there is none.
const uint8_t *read_binary_data(PS_Parser *parser, long *size) {
  // In `23 RD ' the cursor ends after RD, one separating byte is stepped over, and the next 23
  // bytes are the data, whatever they hold.
  ps_parser_skip_spaces(parser);
  *size = 0;
  if (parser->cursor >= parser->limit || *parser->cursor < '0' || *parser->cursor > '9') {
    parser->error = GY_Err_Invalid_File_Format;
    return nullptr;
  }
  int32_t n = ps_parser_to_int(parser);
  ps_parser_skip_PS_token(parser);  // RD or -|
  parser->error = GY_Err_Ok;
  const uint8_t *data = parser->cursor + 1;
  // Compared as a remaining length, so a huge n cannot overflow a pointer sum. A zero n is
  // accepted and gives an empty string.
  if (n < 0 || data > parser->limit || n > parser->limit - data) {
    parser->error = GY_Err_Invalid_File_Format;
    return nullptr;
  }
  parser->cursor = data + n;
  *size = n;
  return data;
}

void parse_font_matrix(void *arg, PS_Parser *parser) { t1_read_font_matrix(static_cast<T1_Face *>(arg), parser, true); }

void parse_encoding(void *arg, PS_Parser *parser) {
  T1_Loader *loader = loader_of(parser);
  t1_read_encoding(parser, &static_cast<T1_Face *>(arg)->type1, &loader->encoding_table, &loader->num_chars, false);
}

// A string decrypted and stripped of its lenIV leading bytes into a table slot.
GY_Error store_charstring(PS_Table *table, int32_t index, const uint8_t *data, long size, int32_t lenIV,
                          GY_Memory *memory, bool strictly_longer) {
  // A negative lenIV marks strings that are not encrypted; they are stored as they stand.
  if (lenIV < 0) return ps_table_add(table, index, data, size);
  // With lenIV 4, a 4-byte string is an empty subroutine and allowed, but a glyph must have at
  // least one byte left.
  if (size < lenIV || (strictly_longer && size == lenIV)) return GY_Err_Invalid_File_Format;
  GY_Error error;
  auto *temp = static_cast<uint8_t *>(gy_mem_qalloc(memory, size ? size : 1, &error));
  if (error) return error;
  std::memcpy(temp, data, static_cast<size_t>(size));
  // The leading bytes that are dropped must be decrypted too, as each encrypted byte changes the
  // key for the next.
  t1_decrypt(temp, static_cast<unsigned long>(size), kCharstringSeed);
  error = ps_table_add(table, index, temp + lenIV, size - lenIV);
  gy_mem_free(memory, temp);
  return error;
}

// Reads `N array' and then entries like `dup 5 23 RD ... NP', until a token other than dup.
// Entries may come in any order and leave gaps, as each brings its own index.
void parse_subrs(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  T1_Loader *loader = loader_of(parser);
  GY_Memory *memory = parser->memory;
  ps_parser_skip_spaces(parser);
  if (parser->cursor < parser->limit && *parser->cursor == '[') {
    ++parser->cursor;
    ps_parser_skip_spaces(parser);
    if (parser->cursor >= parser->limit || *parser->cursor != ']') parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  int32_t count = ps_parser_to_int(parser);
  // The count is held against the text that is left, so a few bytes of font cannot ask for a giant
  // table.
  if (count < 0 || count > (parser->limit - parser->cursor) / T1_MIN_ENTRY_BYTES + 1) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  ps_parser_skip_PS_token(parser);  // `array'
  if (parser->error) return;
  ps_parser_skip_spaces(parser);
  // The first array wins. A later one is still walked to its end, so its binary data is not taken
  // for keywords, but nothing is stored.
  bool store = loader->subrs.init != PS_TABLE_LIVE;
  GY_Error error;
  if (store) {
    if ((error = ps_table_new(&loader->subrs, count, memory))) {
      parser->error = error;
      return;
    }
    loader->num_subrs = count;
  }
  // Used as it stands now, so lenIV has to come before Subrs in the text; without one it is the 4
  // set in T1_Open_Face.
  int32_t lenIV = face->type1.private_dict.lenIV;
  for (;;) {
    const uint8_t *cur = parser->cursor;
    if (parser->limit - cur < 3 || std::memcmp(cur, "dup", 3) != 0) break;
    ps_parser_skip_PS_token(parser);  // dup
    int32_t idx = ps_parser_to_int(parser);
    long size;
    const uint8_t *data = read_binary_data(parser, &size);
    if (!data) return;
    ps_parser_skip_PS_token(parser);  // NP, | or noaccess
    if (parser->error) return;
    ps_parser_skip_spaces(parser);
    // `noaccess put' is two tokens where NP or | is one, so a put left over is taken as well.
    if (parser->limit - parser->cursor >= 3 && std::memcmp(parser->cursor, "put", 3) == 0) {
      ps_parser_skip_PS_token(parser);
      ps_parser_skip_spaces(parser);
    }
    if (!store) continue;
    if (idx < 0 || idx >= loader->num_subrs) {
      parser->error = GY_Err_Invalid_Argument;
      return;
    }
    if ((error = store_charstring(&loader->subrs, idx, data, size, lenIV, memory, false))) {
      parser->error = error;
      return;
    }
  }
}

// Reads `/name n RD ...' entries into two tables under the same index, then makes glyph 0 .notdef.
// Once the tables are live, a further CharStrings is walked past without being stored.
void parse_charstrings(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  T1_Loader *loader = loader_of(parser);
  GY_Memory *memory = parser->memory;
  int32_t count = ps_parser_to_int(parser);
  // A count of zero or less is not an error here: the tables stay unmade, and finish_font rejects
  // the font if no later CharStrings makes them.
  if (count <= 0 || parser->error) return;
  if (count > (parser->limit - parser->cursor) / T1_MIN_ENTRY_BYTES + 1) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  bool store = loader->charstrings.init != PS_TABLE_LIVE;
  GY_Error error;
  if (store) {
    // The six spare slots take some entries beyond the count, and the glyph moved to the end when
    // .notdef is missing. A count of 100 gives 106.
    if ((error = ps_table_new(&loader->glyph_names, count + 6, memory)) ||
        (error = ps_table_new(&loader->charstrings, count + 6, memory)) ||
        (error = ps_table_new(&loader->swap_table, 4, memory))) {
      parser->error = error;
      return;
    }
  }
  int32_t lenIV = face->type1.private_dict.lenIV;
  int32_t n = 0, notdef_index = -1;
  for (;;) {
    ps_parser_skip_spaces(parser);
    const uint8_t *cur = parser->cursor, *limit = parser->limit;
    if (cur >= limit) break;
    // A def before the first glyph is passed over as a plain token; after one it ends the list, as
    // end does.
    if (t1_at_keyword(cur, limit, "end") || (n > 0 && t1_at_keyword(cur, limit, "def"))) break;
    ps_parser_skip_PS_token(parser);
    if (parser->error) return;
    if (*cur != '/') continue;
    if (cur + 2 >= limit) {
      parser->error = GY_Err_Invalid_File_Format;
      return;
    }
    const uint8_t *name = cur + 1, *name_end = parser->cursor;
    long size;
    const uint8_t *data = read_binary_data(parser, &size);
    if (!data) return;
    if (!store) {
      ++n;
      continue;
    }
    if (n >= loader->glyph_names.max_elems) {
      parser->error = GY_Err_Invalid_Argument;
      return;
    }
    if ((error = t1_add_name(&loader->glyph_names, n, name, name_end))) {
      parser->error = error;
      return;
    }
    if (notdef_index < 0 && std::strcmp(reinterpret_cast<char *>(loader->glyph_names.elements[n]), T1_NOTDEF) == 0)
      notdef_index = n;
    if ((error = store_charstring(&loader->charstrings, n, data, size, lenIV, memory, true))) {
      parser->error = error;
      return;
    }
    ++n;
  }
  if (!store) return;
  loader->num_glyphs = n;
  PS_Table *names = &loader->glyph_names, *strings = &loader->charstrings, *swap = &loader->swap_table;
  auto add = [&](PS_Table *table, int32_t index, const PS_Table *from, int32_t from_index) {
    return ps_table_add(table, index, from->elements[from_index], from->lengths[from_index]);
  };
  if (notdef_index > 0) {
    // Glyph 0 must be .notdef: exchange it with the glyph that is.
    if ((error = t1_swap_glyphs(names, strings, swap, 0, notdef_index))) parser->error = error;
  } else if (notdef_index < 0 && n > 0) {
    // No .notdef at all: glyph 0 moves to a new last slot and becomes one (0 333 hsbw endchar).
    static const uint8_t notdef_glyph[] = {139, 247, 225, 13, 14};
    // Glyph 0 is saved in swap before its slots are overwritten, then written to slot n. With 100
    // glyphs it moves to index 100 and the count becomes 101, but not if one of the steps failed.
    if ((error = add(swap, 0, names, 0)) || (error = add(swap, 1, strings, 0)) ||
        (error = ps_table_add(names, 0, T1_NOTDEF, sizeof T1_NOTDEF)) ||
        (error = ps_table_add(strings, 0, notdef_glyph, sizeof notdef_glyph)) || (error = add(names, n, swap, 0)) ||
        (error = add(strings, n, swap, 1)))
      parser->error = error;
    else loader->num_glyphs = n + 1;
  }
}

// The flag is not cleared again during the open, so from this keyword on a font dictionary keyword
// such as FontName is ignored.
void parse_private(void *, PS_Parser *parser) { loader_of(parser)->keywords_encountered |= kPrivateSeen; }

// With no room for values the call just counts them. finish_font makes the array, and does so only
// for a usable blend.
void parse_buildchar(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  int32_t count = ps_parser_to_fixed_array(parser, 0, nullptr, 0);
  face->len_buildchar = count > 0 ? static_cast<uint32_t>(count) : 0;
}

// ---- The keyword table ----

constexpr uint32_t F = PS_DICT_FONT, P = PS_DICT_PRIVATE, FP = PS_DICT_FONT | PS_DICT_PRIVATE;

#define T1_FIELD(name, loc, type, record, member, size, dict) \
  { name, loc, type, nullptr, offsetof(record, member), size, 0, 0, dict }
#define T1_ARRAY(name, loc, type, record, member, max, counter, dict) \
  { name, loc, type, nullptr, offsetof(record, member), sizeof(((record *)0)->member[0]), max, counter, dict }
#define T1_CALLBACK(name, reader, dict) \
  { name, PS_LOC_FONT_DICT, PS_FIELD_CALLBACK, reader, 0, 0, 0, 0, dict }

// The last value tells in which dictionary a keyword counts: BlueValues before Private is ignored,
// while UniqueID is taken in both. The null name ends the table.
const PS_Field t1_keywords[] = {
    T1_FIELD("version", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, version, 0, F),
    T1_FIELD("Notice", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, notice, 0, F),
    T1_FIELD("FullName", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, full_name, 0, F),
    T1_FIELD("FamilyName", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, family_name, 0, F),
    T1_FIELD("Weight", PS_LOC_FONT_INFO, PS_FIELD_STRING, PsFontInfo, weight, 0, F),
    T1_FIELD("ItalicAngle", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, italic_angle, 4, F),
    T1_FIELD("isFixedPitch", PS_LOC_FONT_INFO, PS_FIELD_BOOL, PsFontInfo, is_fixed_pitch, 1, F),
    T1_FIELD("UnderlinePosition", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, underline_position, 2, F),
    T1_FIELD("UnderlineThickness", PS_LOC_FONT_INFO, PS_FIELD_INTEGER, PsFontInfo, underline_thickness, 2, F),
    T1_FIELD("FSType", PS_LOC_FONT_EXTRA, PS_FIELD_INTEGER, PsFontExtra, fs_type, 2, F),
    T1_FIELD("UniqueID", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, unique_id, 4, FP),
    T1_FIELD("lenIV", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, lenIV, 4, P),
    T1_FIELD("LanguageGroup", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, language_group, 4, P),
    T1_FIELD("password", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, password, 4, P),
    T1_FIELD("BlueScale", PS_LOC_PRIVATE, PS_FIELD_FIXED_1000, PsPrivate, blue_scale, 4, P),
    T1_FIELD("BlueShift", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, blue_shift, 4, P),
    T1_FIELD("BlueFuzz", PS_LOC_PRIVATE, PS_FIELD_INTEGER, PsPrivate, blue_fuzz, 4, P),
    T1_ARRAY("BlueValues", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, blue_values, 14,
             offsetof(PsPrivate, num_blue_values), P),
    T1_ARRAY("OtherBlues", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, other_blues, 10,
             offsetof(PsPrivate, num_other_blues), P),
    T1_ARRAY("FamilyBlues", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, family_blues, 14,
             offsetof(PsPrivate, num_family_blues), P),
    T1_ARRAY("FamilyOtherBlues", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, family_other_blues, 10,
             offsetof(PsPrivate, num_family_other_blues), P),
    T1_ARRAY("StdHW", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, standard_width, 1, 0, P),
    T1_ARRAY("StdVW", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, standard_height, 1, 0, P),
    T1_ARRAY("MinFeature", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, min_feature, 2, 0, P),
    T1_ARRAY("StemSnapH", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, snap_widths, 12,
             offsetof(PsPrivate, num_snap_widths), P),
    T1_ARRAY("StemSnapV", PS_LOC_PRIVATE, PS_FIELD_INTEGER_ARRAY, PsPrivate, snap_heights, 12,
             offsetof(PsPrivate, num_snap_heights), P),
    T1_FIELD("ExpansionFactor", PS_LOC_PRIVATE, PS_FIELD_FIXED, PsPrivate, expansion_factor, 4, P),
    T1_FIELD("ForceBold", PS_LOC_PRIVATE, PS_FIELD_BOOL, PsPrivate, force_bold, 1, P),
    T1_FIELD("FontName", PS_LOC_FONT_DICT, PS_FIELD_KEY, T1_Font, font_name, 0, F),
    T1_FIELD("PaintType", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, T1_Font, paint_type, 1, F),
    T1_FIELD("FontType", PS_LOC_FONT_DICT, PS_FIELD_INTEGER, T1_Font, font_type, 1, F),
    T1_FIELD("StrokeWidth", PS_LOC_FONT_DICT, PS_FIELD_FIXED, T1_Font, stroke_width, 4, F),
    T1_FIELD("FontBBox", PS_LOC_BBOX, PS_FIELD_BBOX, GY_BBox, xMin, 0, F),
    T1_FIELD("NDV", PS_LOC_FACE, PS_FIELD_INTEGER, T1_Face, ndv_idx, 4, P),
    T1_FIELD("CDV", PS_LOC_FACE, PS_FIELD_INTEGER, T1_Face, cdv_idx, 4, P),
    T1_ARRAY("DesignVector", PS_LOC_BLEND, PS_FIELD_INTEGER_ARRAY, PS_Blend, default_design_vector, T1_MAX_MM_DESIGNS,
             offsetof(PS_Blend, num_default_design_vector), F),
    T1_CALLBACK("FontMatrix", parse_font_matrix, F),
    T1_CALLBACK("Encoding", parse_encoding, F),
    T1_CALLBACK("Subrs", parse_subrs, P),
    T1_CALLBACK("CharStrings", parse_charstrings, P),
    T1_CALLBACK("Private", parse_private, F),
    T1_CALLBACK("BlendDesignPositions", parse_blend_design_positions, F),
    T1_CALLBACK("BlendDesignMap", parse_blend_design_map, F),
    T1_CALLBACK("BlendAxisTypes", parse_blend_axis_types, F),
    T1_CALLBACK("WeightVector", parse_weight_vector, F),
    T1_CALLBACK("BuildCharArray", parse_buildchar, P),
    {nullptr, PS_LOC_FONT_DICT, PS_FIELD_NONE, nullptr, 0, 0, 0, 0, 0},
};

// Finds the record a keyword's value goes into. A single record is passed as an array of one
// through dummy_object, with max_objects 0; with a blend the per-design records take its place for
// font information, private values and boxes.
GY_Error load_keyword(T1_Face *face, T1_Loader *loader, const PS_Field *field) {
  // Per-design records once the blend knows its designs.
  PS_Blend *blend = face->blend && face->blend->num_designs ? face->blend : nullptr;
  void *dummy_object;
  void **objects;
  uint32_t max_objects = 0;
  switch (field->location) {
    case PS_LOC_FONT_INFO:
      dummy_object = &face->type1.font_info;
      objects = &dummy_object;
      if (blend) {
        objects = reinterpret_cast<void **>(blend->font_infos);
        max_objects = blend->num_designs;
      }
      break;
    case PS_LOC_PRIVATE:
      dummy_object = &face->type1.private_dict;
      objects = &dummy_object;
      if (blend) {
        objects = reinterpret_cast<void **>(blend->privates);
        max_objects = blend->num_designs;
      }
      break;
    case PS_LOC_BBOX:
      dummy_object = &face->type1.font_bbox;
      objects = &dummy_object;
      if (blend) {
        objects = reinterpret_cast<void **>(blend->bboxes);
        max_objects = blend->num_designs;
      }
      break;
    case PS_LOC_FONT_EXTRA:
      dummy_object = &face->type1.font_extra;
      objects = &dummy_object;
      break;
    case PS_LOC_FACE:
      dummy_object = face;
      objects = &dummy_object;
      break;
    case PS_LOC_BLEND:
      if (!face->blend) return GY_Err_Ok;
      dummy_object = face->blend;
      objects = &dummy_object;
      break;
    default:
      dummy_object = &face->type1;
      objects = &dummy_object;
      break;
  }
  return ps_run_keyword(&loader->root, field, face, objects, max_objects);
}

// A flat walk over the tokens: nested dictionaries are not tracked, so `/FontInfo 9 dict dup begin
// /version ...' reaches version as just another name. It ends at eexec, at closefile or at the end
// of the text.
GY_Error parse_dict(T1_Face *face, T1_Loader *loader, uint8_t *base, unsigned long size) {
  PS_Parser *parser = &loader->root;
  parser->cursor = parser->base = base;
  parser->limit = base + size;
  parser->error = GY_Err_Ok;
  const uint8_t *limit = parser->limit;
  const uint8_t *start_binary = nullptr;
  bool have_integer = false;
  ps_parser_skip_spaces(parser);
  while (parser->cursor < limit) {
    const uint8_t *cur = parser->cursor;
    if (t1_at_keyword(cur, limit, "eexec") || t1_at_keyword(cur, limit, "closefile")) break;
    if (t1_at_keyword(cur, limit, "FontDirectory")) {
      // Once it follows Private, keywords other than CharStrings are ignored, so values already
      // read are not replaced. Before Private it has no effect.
      if (loader->keywords_encountered & kPrivateSeen) loader->keywords_encountered |= kFontDirAfterPrivate;
      ps_parser_skip_PS_token(parser);
      have_integer = false;
    } else if (*cur >= '0' && *cur <= '9') {
      // Remembered because a number before RD is the length of binary data, and that shows one
      // token later.
      start_binary = cur;
      ps_parser_skip_PS_token(parser);
      have_integer = true;
    } else if (have_integer && limit - cur >= 6 &&
               ((cur[0] == 'R' && cur[1] == 'D') || (cur[0] == '-' && cur[1] == '|'))) {
      // Goes back to the number so that read_binary_data can read the length and jump over the
      // bytes; walked as tokens they could look like keywords or break the parse.
      parser->cursor = start_binary;
      long ignored;
      if (!read_binary_data(parser, &ignored)) return GY_Err_Invalid_File_Format;
      have_integer = false;
    } else if (*cur == '/' && limit - cur >= 3) {
      ++parser->cursor;
      const uint8_t *name = parser->cursor;
      ps_parser_skip_PS_token(parser);
      if (parser->error) return parser->error;
      long length = parser->cursor - name;
      ps_parser_skip_spaces(parser);
      have_integer = false;
      if (length > 0 && length <= kMaxKeywordLength && parser->cursor < limit) {
        uint32_t dict = (loader->keywords_encountered & kPrivateSeen) ? PS_DICT_PRIVATE : PS_DICT_FONT;
        const PS_Field *field = ps_find_field(t1_keywords, name, length);
        bool wanted = field && (field->dict & dict) &&
                      (!(loader->keywords_encountered & kFontDirAfterPrivate) ||
                       std::strcmp(field->ident, "CharStrings") == 0);
        if (wanted) {
          GY_Error error = load_keyword(face, loader, field);
          if (error != GY_Err_Ignore && error) return error;
        }
      }
      continue;
    } else {
      ps_parser_skip_PS_token(parser);
      if (parser->error) return parser->error;
      have_integer = false;
    }
    if (parser->error) return parser->error;
    ps_parser_skip_spaces(parser);
  }
  return GY_Err_Ok;
}

// Fits any stage of the open: pointers not yet set are null from the start, and tables given to
// the font were cleared by take_table, so nothing is freed twice.
void release_loader(T1_Loader *loader, GY_Memory *memory) {
  ps_table_release(&loader->encoding_table);
  ps_table_release(&loader->charstrings);
  ps_table_release(&loader->glyph_names);
  ps_table_release(&loader->swap_table);
  ps_table_release(&loader->subrs);
  if (!loader->in_memory) gy_mem_free(memory, loader->base_dict);
  if (!loader->single_block) gy_mem_free(memory, loader->private_dict);
}

// Hands a finished table's block and arrays over to the font.
void take_table(PS_Table *table, uint8_t **block, uint8_t ***elements, long **lengths) {
  ps_table_done(table);
  *block = table->block;
  *elements = table->elements;
  // A caller that passes null does not keep the lengths, as with the glyph names, which are read
  // as zero-ended strings; the array is then freed here, as nothing else will hold it.
  if (lengths) *lengths = table->lengths;
  else gy_mem_free(table->memory, table->lengths);
  table->block = nullptr;
  table->elements = nullptr;
  table->lengths = nullptr;
  table->init = 0;
}

// The blend is settled first, because it decides whether there is a buildchar array. Then the
// tables change hands, and last the encoding is resolved, which searches font.glyph_names and so
// needs the names in place.
GY_Error finish_font(T1_Face *face, T1_Loader *loader) {
  T1_Font &font = face->type1;
  GY_Memory *memory = face->root.memory;
  // Blue values come in pairs; an odd last one is dropped, so 7 becomes 6.
  font.private_dict.num_blue_values &= ~1u;

  if (PS_Blend *blend = face->blend) {
    if (blend->num_default_design_vector != 0 && blend->num_default_design_vector != blend->num_axis)
      blend->num_default_design_vector = 0;
    // Needs designs, axes and at least one map point on each axis; otherwise the blend is released
    // and the face goes on as a plain font.
    bool usable = blend->num_designs && blend->num_axis;
    for (uint32_t n = 0; usable && n < blend->num_axis; ++n)
      if (blend->design_map[n].num_points == 0) usable = false;
    if (!usable) {
      T1_Done_Blend(face);
    } else if (face->len_buildchar > 0) {
      GY_Error error;
      face->buildchar = gy_new_array<GY_Fixed>(memory, face->len_buildchar, &error);
      if (error) {
        face->len_buildchar = 0;
        return error;
      }
    }
  }
  if (!face->blend) face->len_buildchar = 0;

  if (loader->charstrings.init != PS_TABLE_LIVE) return GY_Err_Invalid_File_Format;
  font.num_glyphs = loader->num_glyphs;
  if (loader->subrs.init == PS_TABLE_LIVE) {
    font.num_subrs = loader->num_subrs;
    take_table(&loader->subrs, &font.subrs_block, &font.subrs, &font.subrs_len);
  }
  take_table(&loader->charstrings, &font.charstrings_block, &font.charstrings, &font.charstrings_len);
  uint8_t **names;
  take_table(&loader->glyph_names, &font.glyph_names_block, &names, nullptr);
  font.glyph_names = reinterpret_cast<char **>(names);

  t1_resolve_encoding(&font, &loader->encoding_table, loader->num_chars);
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

GY_Error T1_Open_Face(T1_Face *face) {
  GY_Memory *memory = face->root.memory;
  T1_Loader loader;
  std::memset(&loader, 0, sizeof loader);
  loader.stream = face->root.stream;
  ps_parser_init(&loader.root, nullptr, nullptr, memory);

  T1_Font &font = face->type1;
  face->ndv_idx = face->cdv_idx = -1;
  face->len_buildchar = 0;
  // Values for keywords a font may leave out; they are set before parsing, so the text can
  // override them.
  font.private_dict.blue_shift = 7;
  font.private_dict.blue_fuzz = 1;
  font.private_dict.lenIV = 4;
  font.private_dict.expansion_factor = 3932;  // 0.06
  font.private_dict.blue_scale = 0x27A000;  // 0.039625, times 1000

  GY_Error error = check_type1_format(loader.stream, "%!PS-AdobeFont", 14);
  if (error == GY_Err_Unknown_File_Format) error = check_type1_format(loader.stream, "%!FontType", 10);
  if (!error) error = read_font_dict(&loader, memory);
  if (!error) error = parse_dict(face, &loader, loader.base_dict, loader.base_len);
  if (!error) error = loader.in_pfb ? read_pfb_private(&loader, memory) : read_pfa_private(&loader, memory);
  if (!error) {
    t1_decrypt(loader.private_dict, loader.private_len, kEexecSeed);
    // The four leading bytes are filler from the encryption. Blanking them keeps the parser from
    // reading them as tokens without moving the start of the block.
    for (unsigned long i = 0; i < 4 && i < loader.private_len; ++i) loader.private_dict[i] = ' ';
    error = parse_dict(face, &loader, loader.private_dict, loader.private_len);
  }
  if (!error) error = finish_font(face, &loader);
  release_loader(&loader, memory);
  return error;
}

void T1_Done_Font(T1_Face *face) {
  GY_Memory *memory = face->root.memory;
  T1_Font &font = face->type1;
  PsFontInfo &info = font.font_info;
  for (char *text : {info.version, info.notice, info.full_name, info.family_name, info.weight})
    gy_mem_free(memory, text);
  info.version = info.notice = info.full_name = info.family_name = info.weight = nullptr;
  gy_mem_free(memory, font.font_name);
  gy_mem_free(memory, font.encoding.char_index);
  // Frees the array alone: the names in it belong to glyph_names_block or are the .notdef
  // constant.
  gy_mem_free(memory, font.encoding.char_name);
  for (void *block : {static_cast<void *>(font.subrs_block), static_cast<void *>(font.charstrings_block),
                      static_cast<void *>(font.glyph_names_block), static_cast<void *>(font.subrs),
                      static_cast<void *>(font.subrs_len), static_cast<void *>(font.charstrings),
                      static_cast<void *>(font.charstrings_len), static_cast<void *>(font.glyph_names)})
    gy_mem_free(memory, block);
  // Leaves no pointer to the memory just freed.
  font = T1_Font{};
  gy_mem_free(memory, face->buildchar);
  face->buildchar = nullptr;
  face->len_buildchar = 0;
  T1_Done_Blend(face);
}

}  // extern "C"

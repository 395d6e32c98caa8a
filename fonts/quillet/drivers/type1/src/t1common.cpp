// What the Type 1 and Type 42 readers share: the font matrix, the encoding (a named one or an array of
// names) and the array's codes resolved to glyph indices once the glyph names are known.
#include "type1.h"

extern "C" {

// Turns the font matrix and encoding entries into fields of the face, and later joins the encoded
// names to glyphs. The encoding takes two steps because its names are read before the glyph list
// is known: t1_read_encoding puts them in a PS_Table and allocates char_index and char_name, and
// t1_resolve_encoding fills those arrays once font.glyph_names is in place. Failures while reading
// are left in parser->error. The matrix is scaled so that its vertical term becomes 1 or -1, and
// the scale lives on as units_per_EM.
GY_Error t1_read_font_matrix(T1_Face *face, PS_Parser *parser, bool checked) {
  GY_Fixed temp[6] = {};
  if (ps_parser_to_fixed_array(parser, 6, temp, 3) < 6 && checked) {
    parser->error = GY_Err_Invalid_File_Format;
    return parser->error;
  }
  // The scale's magnitude in a wider type: the most negative 16.16 value has none in 32 bits.
  const long scale = static_cast<long>(gy_magnitude(temp[3]));
  if (scale == 0) {
    if (checked) parser->error = GY_Err_Invalid_File_Format;
    return parser->error;
  }
  // The numbers were read times 1000, so the usual 0.001 gives a scale of 1.0 and 1000 units;
  // 0.0005 gives 0.5 and 1000 / 0.5 = 2000 units.
  face->root.units_per_EM = static_cast<uint16_t>(GY_DivFix(1000 * 0x10000, scale) >> 16);
  if (scale != 0x10000) {
    for (int i : {0, 1, 2, 4, 5}) temp[i] = static_cast<GY_Fixed>(GY_DivFix(temp[i], scale));
    temp[3] = temp[3] < 0 ? -0x10000 : 0x10000;
  }
  T1_Font &font = face->type1;
  // PostScript computes x as temp[0] * x + temp[2] * y, so the second and third values change
  // places here to form rows.
  font.font_matrix = GY_Matrix{temp[0], temp[2], temp[1], temp[3]};
  font.font_offset = GY_Vector{temp[4] >> 16, temp[5] >> 16};
  return GY_Err_Ok;
}

void t1_read_encoding(PS_Parser *parser, T1_Font *t1, PS_Table *encoding_table, int32_t *num_chars,
                      bool unknown_is_error) {
  T1_Font &font = *t1;
  GY_Memory *memory = parser->memory;
  ps_parser_skip_spaces(parser);
  const uint8_t *cur = parser->cursor, *limit = parser->limit;
  if (cur >= limit) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  // Two array forms: `256 array dup 65 /A put ...', where a name comes with its code, and `[/a /b
  // ...]', where the position is the code.
  if ((*cur >= '0' && *cur <= '9') || *cur == '[') {
    bool only_names = *cur == '[';
    int32_t count;
    if (only_names) {
      count = 256;
      ++parser->cursor;
    } else {
      count = ps_parser_to_int(parser);
    }
    ps_parser_skip_spaces(parser);
    if (parser->cursor >= limit) return;
    // Each code takes at least a few bytes of text.
    if (count < 0 || count > 256 * 256 || (count > 256 && count > (limit - parser->cursor) / T1_MIN_ENTRY_BYTES)) {
      parser->error = GY_Err_Invalid_File_Format;
      return;
    }
    if (font.encoding.char_index) return;  // a second encoding stores nothing
    GY_Error error;
    font.encoding.char_index = gy_new_array<uint16_t>(memory, count, &error);
    if (!error) font.encoding.char_name = gy_new_array<const char *>(memory, count, &error);
    if (!error) error = ps_table_new(encoding_table, count, memory);
    if (error) {
      parser->error = error;
      return;
    }
    *num_chars = font.encoding.num_chars = count;
    // Codes the text does not name keep .notdef; the 8 bytes are its seven characters and the
    // closing zero.
    for (int32_t n = 0; n < count && !error; ++n) error = ps_table_add(encoding_table, n, T1_NOTDEF, 8);
    if (error) {
      parser->error = error;
      return;
    }
    int32_t n = 0;
    while (parser->cursor < limit) {
      cur = parser->cursor;
      if (t1_at_keyword(cur, limit, "def") && limit - cur > 3) {
        parser->cursor += 3;
        break;
      }
      if (*cur == ']') {
        ++parser->cursor;
        break;
      }
      int32_t code;
      if (!only_names) {
        if (*cur < '0' || *cur > '9') {
          ps_parser_skip_PS_token(parser);
          if (parser->error) return;
          ps_parser_skip_spaces(parser);
          continue;
        }
        code = ps_parser_to_int(parser);
        if (code < 0 || code >= count) {
          parser->error = GY_Err_Invalid_Argument;
          return;
        }
        ps_parser_skip_spaces(parser);
        cur = parser->cursor;
        // A number without a name after it is no entry: in `0 1 255 {...} for' the 0 is read as a
        // code and the 1 is skipped.
        if (cur < limit && *cur == '/' && n < count) {
          ++parser->cursor;
          const uint8_t *start = parser->cursor;
          ps_parser_skip_PS_token(parser);
          if (parser->error) return;
          if (parser->cursor >= limit) {
            parser->error = GY_Err_Invalid_File_Format;
            return;
          }
          if ((error = t1_add_name(encoding_table, code, start, parser->cursor))) {
            parser->error = error;
            return;
          }
          ++n;
        } else {
          ps_parser_skip_PS_token(parser);
          if (parser->error) return;
        }
      } else {
        if (*cur != '/' || n >= count) {
          parser->error = GY_Err_Unknown_File_Format;
          return;
        }
        ++parser->cursor;
        const uint8_t *start = parser->cursor;
        ps_parser_skip_PS_token(parser);
        if (parser->error) return;
        if (parser->cursor >= limit) {
          parser->error = GY_Err_Invalid_File_Format;
          return;
        }
        if ((error = t1_add_name(encoding_table, n, start, parser->cursor))) {
          parser->error = error;
          return;
        }
        ++n;
      }
      ps_parser_skip_spaces(parser);
    }
    font.encoding_type = T1_ENCODING_TYPE_ARRAY;
    return;
  }
  struct Named {
    const char *name;
    T1_EncodingType type;
  };
  for (const Named &e :
       {Named{"StandardEncoding", T1_ENCODING_TYPE_STANDARD}, Named{"ExpertEncoding", T1_ENCODING_TYPE_EXPERT},
        Named{"ISOLatin1Encoding", T1_ENCODING_TYPE_ISOLATIN1}}) {
    size_t n = std::strlen(e.name);
    if (static_cast<size_t>(limit - cur) > n && std::memcmp(cur, e.name, n) == 0) {
      font.encoding_type = e.type;
      return;
    }
  }
  // parse_dict passes over GY_Err_Ignore, so with an encoding name not listed here the type stays
  // as it was and the parse goes on.
  parser->error = unknown_is_error ? GY_Err_Invalid_File_Format : GY_Err_Ignore;
}

// For each code the glyph names are searched from the start and the first match wins. Codes with
// no name or no matching glyph keep glyph 0 and .notdef.
void t1_resolve_encoding(T1_Font *t1, PS_Table *encoding_table, int32_t num_chars) {
  T1_Font &font = *t1;
  if (font.encoding_type == T1_ENCODING_TYPE_ARRAY && font.encoding.char_index) {
    T1_Encoding &encoding = font.encoding;
    encoding.code_first = 0;
    encoding.code_last = 0;
    for (int32_t code = 0; code < num_chars; ++code) {
      encoding.char_index[code] = 0;
      encoding.char_name[code] = T1_NOTDEF;
      const char *name = reinterpret_cast<const char *>(encoding_table->elements[code]);
      if (!name) continue;
      for (int32_t g = 0; g < font.num_glyphs; ++g) {
        const char *glyph_name = font.glyph_names[g];
        if (glyph_name && name[0] == glyph_name[0] && std::strcmp(name, glyph_name) == 0) {
          encoding.char_index[code] = static_cast<uint16_t>(g);
          // Points at the font's own name, not at the table's entry, since the loader releases the
          // table when the open ends.
          encoding.char_name[code] = glyph_name;
          // One past the last code with a real glyph: if 65 is the highest such code, code_last is
          // 66.
          if (std::strcmp(T1_NOTDEF, glyph_name) != 0) encoding.code_last = code + 1;
          break;
        }
      }
    }
  }
}

// Entries a and b change places in both tables, so a name and its charstring keep the same index.
// swap needs four slots: with a = 0 and b = 5 they hold name 0, charstring 0, name 5 and
// charstring 5 before either table is written. A failure on the way returns with the exchange
// partly done.
GY_Error t1_swap_glyphs(PS_Table *names, PS_Table *charstrings, PS_Table *swap, int32_t a, int32_t b) {
  auto add = [](PS_Table *table, int32_t index, const PS_Table *from, int32_t from_index) {
    return ps_table_add(table, index, from->elements[from_index], from->lengths[from_index]);
  };
  GY_Error error;
  if ((error = add(swap, 0, names, a)) || (error = add(swap, 1, charstrings, a)) || (error = add(swap, 2, names, b)) ||
      (error = add(swap, 3, charstrings, b)) || (error = add(names, b, swap, 0)) ||
      (error = add(charstrings, b, swap, 1)) || (error = add(names, a, swap, 2)))
    return error;
  return add(charstrings, a, swap, 3);
}

}  // extern "C"

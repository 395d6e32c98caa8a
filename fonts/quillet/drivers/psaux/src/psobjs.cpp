// The PostScript parser over a byte range in memory (skips, tokens, numbers, arrays, hex strings) and the
// object tables that keep a font's variable-length strings in one growing block. Nothing here reads
// outside [cursor, limit).
#include <cstring>

#include "psaux.h"

namespace {

// These bytes end a name or number without belonging to it: "abc/def" is two tokens although no
// space parts them.
bool is_delimiter(uint8_t c) {
  return ps_is_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// The digit's value, 0 to 15, or -1 for any other byte.
int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Comments count as white space. Of a CR LF pair the first byte ends the comment and the second is
// passed as a space on the next turn.
void skip_spaces(const uint8_t **acur, const uint8_t *limit) {
  const uint8_t *p = *acur;
  while (p < limit) {
    if (*p == '%') {
      while (p < limit && *p != '\r' && *p != '\n') ++p;
      if (p < limit) ++p;
    } else if (ps_is_space(*p)) {
      ++p;
    } else {
      break;
    }
  }
  *acur = p;
}

// Must start on the opening parenthesis. Nested pairs are counted, so "(a(b)c)" ends at the last
// byte, and the error is cleared only there: a string cut short by the limit stays an error.
void skip_literal_string(const uint8_t **acur, const uint8_t *limit, GY_Error *error) {
  const uint8_t *p = *acur;
  int depth = 0;
  *error = GY_Err_Invalid_File_Format;
  while (p < limit) {
    uint8_t c = *p++;
    // An escaped parenthesis is consumed here so that it does not change the depth.
    if (c == '\\') {
      if (p == limit) break;
      switch (*p) {
        case '(':
        case ')':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': ++p; break;
        default:
          // Up to three octal digits belong to the escape. For any other byte nothing is consumed,
          // and the main loop reads it as ordinary text.
          for (int k = 0; k < 3 && p < limit && *p >= '0' && *p <= '7'; ++k) ++p;
          if (p == limit) goto done;
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      *error = GY_Err_Ok;
      break;
    }
  }
done:
  *acur = p;
}

// A hex string < >: digits and white space up to '>'; the limit without '>' is no error.
void skip_string(const uint8_t **acur, const uint8_t *limit, GY_Error *error) {
  const uint8_t *p = *acur + 1;
  *error = GY_Err_Ok;
  while (p < limit) {
    // This passes comments as well as blanks between the digits.
    skip_spaces(&p, limit);
    if (p >= limit) break;
    if (*p == '>') {
      ++p;
      break;
    }
    if (hex_value(*p) < 0) {
      *error = GY_Err_Invalid_File_Format;
      break;
    }
    ++p;
  }
  *acur = p;
}

// Must start on the opening brace; the end is the brace that brings the depth back to 0. Strings
// are skipped whole, so the inner brace in "{(})}" is not counted. Reaching the limit first is an
// error.
void skip_procedure(const uint8_t **acur, const uint8_t *limit, GY_Error *error) {
  const uint8_t *p = *acur;
  int depth = 0;
  *error = GY_Err_Ok;
  while (p < limit) {
    switch (*p) {
      case '{':
        ++depth;
        ++p;
        break;
      case '}':
        ++p;
        if (--depth == 0) {
          *acur = p;
          return;
        }
        break;
      case '(': skip_literal_string(&p, limit, error); break;
      case '<': skip_string(&p, limit, error); break;
      case '%': skip_spaces(&p, limit); break;
      default: ++p;
    }
    if (*error) {
      *acur = p;
      return;
    }
  }
  *error = GY_Err_Invalid_File_Format;
  *acur = p;
}

// Fixed numbers from one value or a bracketed array, each handed to store while fewer than max_values
// are stored (when there is an output); -1 when a conversion consumes nothing.
template <class Store> int32_t ps_tofixedarray(const uint8_t **acur, const uint8_t *limit, int32_t max_values,
                                               int32_t power_ten, bool has_output, Store store) {
  const uint8_t *p = *acur;
  skip_spaces(&p, limit);
  if (p >= limit) {
    *acur = p;
    return 0;
  }
  // Zero marks a single value without brackets, which ends the loop after one conversion.
  uint8_t closing = *p == '[' ? ']' : *p == '{' ? '}' : 0;
  if (closing) ++p;
  int32_t count = 0;
  for (;;) {
    skip_spaces(&p, limit);
    if (p >= limit) break;
    if (closing && *p == closing) {
      ++p;
      break;
    }
    // The closing bracket is tested before this, so an array of exactly max_values is consumed
    // whole, while a longer one leaves the cursor on the first value not stored. Without an output
    // nothing is cut off and the full count is returned.
    if (has_output && count >= max_values) break;
    const uint8_t *start = p;
    GY_Fixed value = PS_Conv_ToFixed(&p, limit, power_ten);
    // An unmoved cursor is the only sign that no number was there; going on would repeat the same
    // position forever.
    if (p == start) {
      count = -1;
      break;
    }
    if (has_output) store(count, value);
    ++count;
    if (!closing) break;
  }
  *acur = p;
  return count;
}

}  // namespace

extern "C" {

// The parser allocates nothing and only points into the text, which must stay valid while the
// parser or its tokens are in use. The function record is copied, so calls can go through
// parser->funcs.
void ps_parser_init(PS_Parser *parser, const uint8_t *base, const uint8_t *limit, GY_Memory *memory) {
  parser->cursor = parser->base = base;
  parser->limit = limit;
  parser->error = GY_Err_Ok;
  parser->memory = memory;
  parser->funcs = ps_parser_funcs;
}

void ps_parser_done(PS_Parser *) {}

void ps_parser_skip_spaces(PS_Parser *parser) { skip_spaces(&parser->cursor, parser->limit); }

// Passes one token. A square bracket is a token by itself, so an array is walked element by
// element, whereas a procedure or string is passed whole. The result is in parser->error, which
// each call overwrites.
void ps_parser_skip_PS_token(PS_Parser *parser) {
  const uint8_t *start = parser->cursor, *limit = parser->limit;
  GY_Error error = GY_Err_Ok;
  skip_spaces(&parser->cursor, limit);
  const uint8_t *p = parser->cursor;
  if (p < limit) {
    uint8_t c = *p;
    if (c == '[' || c == ']') {
      ++p;
    } else if (c == '{') {
      skip_procedure(&p, limit, &error);
    } else if (c == '(') {
      skip_literal_string(&p, limit, &error);
    } else if (c == '<') {
      if (p + 1 < limit && p[1] == '<') p += 2;
      else skip_string(&p, limit, &error);
    } else if (c == '>') {
      if (p + 1 < limit && p[1] == '>') p += 2;
      else error = GY_Err_Invalid_File_Format;
    } else {
      // The slash belongs to the name after it, and a slash alone is still a token.
      if (c == '/') ++p;
      while (p < limit && !is_delimiter(*p)) ++p;
    }
  }
  // No progress is an error, as at the limit or on a stray closing parenthesis. A loop that skips
  // until an error therefore always ends.
  if (p == start) error = GY_Err_Invalid_File_Format;
  parser->cursor = p;
  parser->error = error;
}

// Returns 0 both for the number 0 and for text that is no number; a caller that must tell them
// apart has to see whether the cursor moved past the white space.
int32_t ps_parser_to_int(PS_Parser *parser) {
  skip_spaces(&parser->cursor, parser->limit);
  return PS_Conv_ToInt(&parser->cursor, parser->limit);
}

// The value is multiplied by ten to the given power while it is read: "0.001" with power 3 gives
// 0x10000, which is 1.0.
GY_Fixed ps_parser_to_fixed(PS_Parser *parser, int32_t power_ten) {
  skip_spaces(&parser->cursor, parser->limit);
  return PS_Conv_ToFixed(&parser->cursor, parser->limit, power_ten);
}

// Failure shows only as type PS_TOKEN_NONE with null pointers; test the type, since parser->error
// is not set for every kind of token. The token's range includes its delimiters.
void ps_parser_to_token(PS_Parser *parser, PS_Token *token) {
  token->start = token->limit = nullptr;
  token->type = PS_TOKEN_NONE;
  skip_spaces(&parser->cursor, parser->limit);
  const uint8_t *p = parser->cursor, *limit = parser->limit;
  if (p >= limit) return;
  const uint8_t *start = p;
  GY_Error error = GY_Err_Ok;
  PS_Token_Type type;
  switch (*p) {
    case '[': {
      type = PS_TOKEN_ARRAY;
      parser->cursor = p + 1;
      // Square brackets are counted here and everything else is skipped as a token, so in "[1 [2]
      // (])]" the bracket inside the string does not count.
      int depth = 1;
      bool closed = false;
      // The loop runs only while parser->error is clear, so the parser must come in without an
      // error for an array to be recognised.
      while (parser->cursor < limit && parser->error == GY_Err_Ok) {
        skip_spaces(&parser->cursor, limit);
        if (parser->cursor >= limit) break;
        uint8_t c = *parser->cursor;
        if (c == '[') {
          ++depth;
          ++parser->cursor;
        } else if (c == ']') {
          ++parser->cursor;
          if (--depth == 0) {
            closed = true;
            break;
          }
        } else {
          ps_parser_skip_PS_token(parser);
        }
      }
      p = parser->cursor;
      if (!closed) error = GY_Err_Invalid_File_Format;
      break;
    }
    case '{':
      // A procedure is reported as an array, which lets "{1 2}" stand wherever "[1 2]" can.
      type = PS_TOKEN_ARRAY;
      skip_procedure(&p, limit, &error);
      break;
    case '(':
      type = PS_TOKEN_STRING;
      skip_literal_string(&p, limit, &error);
      break;
    default:
      type = *p == '/' ? PS_TOKEN_KEY : PS_TOKEN_ANY;
      ps_parser_skip_PS_token(parser);
      p = parser->cursor;
      error = parser->error;
  }
  // The cursor moves on even when the token is rejected.
  parser->cursor = p;
  if (error) return;
  token->start = start;
  token->limit = p;
  token->type = type;
}

// Splits an array into its top-level tokens; a count of -1 means the next token was not an array.
// The cursor ends after the array either way it is closed.
void ps_parser_to_token_array(PS_Parser *parser, PS_Token *tokens, uint32_t max_tokens, int32_t *pnum_tokens) {
  PS_Token master;
  *pnum_tokens = -1;
  ps_parser_to_token(parser, &master);
  if (master.type != PS_TOKEN_ARRAY) return;
  const uint8_t *old_cursor = parser->cursor, *old_limit = parser->limit;
  // The parser is narrowed to the text between the brackets, then put back below, so the element
  // loop cannot run into what follows.
  parser->cursor = master.start + 1;
  parser->limit = master.limit - 1;
  int32_t count = 0;
  while (parser->cursor < parser->limit) {
    PS_Token token;
    ps_parser_to_token(parser, &token);
    if (!token.type) break;
    // Counting goes on past max_tokens: "[1 2 3]" with room for two stores two and reports 3, so
    // callers must clamp before indexing. A null tokens pointer just counts.
    if (tokens && static_cast<uint32_t>(count) < max_tokens) tokens[count] = token;
    ++count;
  }
  *pnum_tokens = count;
  parser->cursor = old_cursor;
  parser->limit = old_limit;
}

GY_Error ps_parser_to_bytes(PS_Parser *parser, uint8_t *bytes, unsigned long max_bytes, unsigned long *pnum_bytes,
                            bool delimiters) {
  skip_spaces(&parser->cursor, parser->limit);
  const uint8_t *p = parser->cursor, *limit = parser->limit;
  // With no text left, *pnum_bytes is not written, so callers should set it beforehand.
  if (p >= limit) return GY_Err_Ok;
  if (delimiters) {
    if (*p != '<') return GY_Err_Invalid_File_Format;
    ++p;
  }
  // At most twice max_bytes text bytes, white space included.
  const uint8_t *scan_limit = limit;
  // Two digits make a byte, so this bound keeps the output within max_bytes. Halving the length in
  // the test avoids doubling a max_bytes so large that it would overflow.
  if (static_cast<unsigned long>(limit - p) / 2 > max_bytes) scan_limit = p + 2 * max_bytes;
  unsigned long count = 0;
  int high = -1;
  for (; p < scan_limit; ++p) {
    uint8_t c = *p;
    if (ps_is_space(c)) continue;
    int v = c < 0x80 ? hex_value(c) : -1;
    if (v < 0) break;
    // The first digit waits in high until its partner arrives; white space between the two is
    // allowed.
    if (high < 0) {
      high = v;
    } else {
      bytes[count++] = static_cast<uint8_t>(high << 4 | v);
      high = -1;
    }
  }
  // An odd last digit is the high half of a byte: "<ABC>" gives AB C0.
  if (high >= 0 && count < max_bytes) bytes[count++] = static_cast<uint8_t>(high << 4);
  GY_Error error = GY_Err_Ok;
  // The scan must have stopped on the closing bracket. Even when it did not, the cursor and the
  // count below are still updated.
  if (delimiters) {
    if (p < limit && *p == '>') ++p;
    else error = GY_Err_Invalid_File_Format;
  }
  parser->cursor = p;
  *pnum_bytes = count;
  return error;
}

// With a null values pointer the numbers are only counted.
int32_t ps_parser_to_fixed_array(PS_Parser *parser, int32_t max_values, GY_Fixed *values, int32_t power_ten) {
  return ps_tofixedarray(&parser->cursor, parser->limit, max_values, power_ten, values != nullptr,
                         [values](int32_t i, GY_Fixed v) { values[i] = v; });
}

// The shift rounds down, so -1.5 is stored as -2.
int32_t ps_parser_to_coord_array(PS_Parser *parser, int32_t max_coords, int16_t *coords) {
  // Coordinates keep the integer part as a signed 16-bit value.
  return ps_tofixedarray(&parser->cursor, parser->limit, max_coords, 0, coords != nullptr,
                         [coords](int32_t i, GY_Fixed v) { coords[i] = static_cast<int16_t>(v >> 16); });
}

}  // extern "C"

namespace {

// The bytes are copied because the address comes from a byte offset and its type is not known
// here. Smaller sizes keep the low bits: 70000 in two bytes becomes 4464.
void store_number(uint8_t *at, uint8_t size, int32_t value) {
  if (size == 1) {
    *at = static_cast<uint8_t>(value);
  } else if (size == 2) {
    auto v = static_cast<int16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

// The remaining length is tested first so that the comparison stays inside the text.
bool starts_with(const PS_Parser *parser, const char *word, size_t length) {
  return static_cast<size_t>(parser->limit - parser->cursor) >= length &&
         std::memcmp(parser->cursor, word, length) == 0;
}

// One value at the parser's cursor into the field's place in object; with no value left (present false)
// numbers become 0 and strings stay.
GY_Error load_value(PS_Parser *parser, const PS_Field *field, uint8_t *object, bool present) {
  uint8_t *at = object + field->offset;
  skip_spaces(&parser->cursor, parser->limit);
  switch (field->type) {
    case PS_FIELD_BOOL: {
      // Anything other than the two keywords stores 0 and leaves the cursor in place.
      int32_t value = 0;
      // The keyword and the byte after it, as far as the text goes.
      auto pass = [parser](long n) {
        parser->cursor += n < parser->limit - parser->cursor ? n : parser->limit - parser->cursor;
      };
      if (present && starts_with(parser, "true", 4)) {
        value = 1;
        pass(5);
      } else if (present && starts_with(parser, "false", 5)) {
        pass(6);
      }
      store_number(at, field->size, value);
      return GY_Err_Ok;
    }
    case PS_FIELD_INTEGER:
      store_number(at, field->size, present ? PS_Conv_ToInt(&parser->cursor, parser->limit) : 0);
      return GY_Err_Ok;
    case PS_FIELD_FIXED:
    case PS_FIELD_FIXED_1000: {
      // Power 3 stores the value times 1000, so "0.5" becomes 500.0.
      int32_t power = field->type == PS_FIELD_FIXED ? 0 : 3;
      store_number(at, field->size, present ? PS_Conv_ToFixed(&parser->cursor, parser->limit, power) : 0);
      return GY_Err_Ok;
    }
    case PS_FIELD_STRING:
    case PS_FIELD_KEY: {
      if (!present) return GY_Err_Ok;
      PS_Token token;
      ps_parser_to_token(parser, &token);
      const uint8_t *start, *end;
      // A key loses its slash and a string its parentheses. The bytes between are copied raw, with
      // escapes left undecoded.
      if (token.type == PS_TOKEN_KEY) {
        start = token.start + 1;
        end = token.limit;
      } else if (token.type == PS_TOKEN_STRING) {
        start = token.start + 1;
        end = token.limit - 1;
      } else {
        return GY_Err_Invalid_File_Format;
      }
      // An empty name or string leaves the earlier value in place.
      if (end <= start) return GY_Err_Ok;
      char *old;
      std::memcpy(&old, at, sizeof old);
      // The field owns its string, so a repeated keyword frees the former one. It must therefore
      // hold null or a block from this same memory before the first load.
      gy_mem_free(parser->memory, old);
      GY_Error error = GY_Err_Ok;
      auto *copy = gy_new_array<char>(parser->memory, end - start + 1, &error);
      if (error) {
        // The old string is already freed, so null must replace the pointer or a later cleanup
        // would free it again.
        old = nullptr;
        std::memcpy(at, &old, sizeof old);
        return error;
      }
      std::memcpy(copy, start, static_cast<size_t>(end - start));
      copy[end - start] = 0;
      std::memcpy(at, &copy, sizeof copy);
      return GY_Err_Ok;
    }
    case PS_FIELD_BBOX: {
      // Missing values are 0: a box is always defined.
      GY_Fixed box[4] = {};
      // Only a value that is not a number is an error: "[0 -200 1000]" leaves the fourth value at
      // 0.
      if (present && ps_tofixedarray(&parser->cursor, parser->limit, 4, 0, true,
                                     [&box](int32_t i, GY_Fixed v) { box[i] = v; }) < 0)
        return GY_Err_Invalid_File_Format;
      for (GY_Fixed &v : box) v = GY_RoundFix(v);  // halves away from zero
      std::memcpy(at, box, sizeof box);
      return GY_Err_Ok;
    }
    default: return GY_Err_Invalid_File_Format;
  }
}

}  // namespace

extern "C" {

// Reads one token, then converts inside its range. A single value goes to objects[0], an array
// gives one value to each of objects[1] onwards. The cursor ends after the token whatever the
// conversion consumed.
GY_Error ps_parser_load_field(PS_Parser *parser, const PS_Field *field, void **objects, uint32_t max_objects,
                              unsigned long *) {
  PS_Token token;
  ps_parser_to_token(parser, &token);
  if (!token.type) return GY_Err_Invalid_File_Format;
  bool is_array = token.type == PS_TOKEN_ARRAY;
  if (field->type == PS_FIELD_BBOX) {
    // One box per master design when the first inner token is itself an array.
    PS_Parser inner = *parser;
    // The look inside uses a copy of the parser, so the real cursor stays after the whole token. A
    // plain box is an array too, and only its first element tells it from a list of boxes.
    inner.cursor = token.start + 1;
    inner.limit = token.limit;
    PS_Token first;
    ps_parser_to_token(&inner, &first);
    is_array = token.type == PS_TOKEN_ARRAY && first.type == PS_TOKEN_ARRAY;
  }
  const uint8_t *old_cursor = parser->cursor, *old_limit = parser->limit;
  GY_Error error = GY_Err_Ok;
  if (!is_array) {
    parser->cursor = token.start;
    parser->limit = token.limit;
    error = load_value(parser, field, static_cast<uint8_t *>(objects[0]), true);
  } else if (max_objects == 0) {
    // Without design records there is nowhere to put an array's elements.
    error = GY_Err_Invalid_File_Format;
  } else {
    parser->cursor = token.start + 1;
    parser->limit = token.limit - 1;
    // Each record gets a value: "[1 2]" with three designs stores 1, 2 and 0 in a number field.
    // Elements beyond max_objects are ignored.
    for (uint32_t n = 1; n <= max_objects && !error; ++n) {
      skip_spaces(&parser->cursor, parser->limit);
      error = load_value(parser, field, static_cast<uint8_t *>(objects[n]), parser->cursor < parser->limit);
    }
  }
  parser->cursor = old_cursor;
  parser->limit = old_limit;
  return error;
}

GY_Error ps_parser_load_field_table(PS_Parser *parser, const PS_Field *field, void **objects, uint32_t max_objects,
                                    unsigned long *pflags) {
  constexpr uint32_t kMaxElements = 32;
  PS_Token elements[kMaxElements];
  int32_t count;
  ps_parser_to_token_array(parser, elements, kMaxElements, &count);
  // A keyword not followed by an array gets an error code of its own, so a caller can tell it from
  // a bad file.
  if (count < 0) return GY_Err_Ignore;
  // The count may exceed what was stored, so it is cut to the 32 tokens held and then to the room
  // in the field.
  uint32_t n = static_cast<uint32_t>(count) < kMaxElements ? static_cast<uint32_t>(count) : kMaxElements;
  if (n > field->array_max) n = field->array_max;
  if (field->type != PS_FIELD_BBOX && field->count_offset)
    *(static_cast<uint8_t *>(objects[0]) + field->count_offset) = static_cast<uint8_t>(n);
  // The table entry is constant, so a copy carries the element type and the moving offset: with
  // size 2 and offset 40 the third element lands at 44.
  PS_Field element = *field;
  element.type = field->type == PS_FIELD_INTEGER_ARRAY ? PS_FIELD_INTEGER : PS_FIELD_FIXED;
  const uint8_t *old_cursor = parser->cursor, *old_limit = parser->limit;
  for (uint32_t i = 0; i < n; ++i) {
    parser->cursor = elements[i].start;
    parser->limit = elements[i].limit;
    // An element that is itself an array spreads over the design records at the same offset. The
    // result is not looked at, so one bad element does not stop the others.
    ps_parser_load_field(parser, &element, objects, max_objects, pflags);
    element.offset += field->size;
  }
  parser->cursor = old_cursor;
  parser->limit = old_limit;
  return GY_Err_Ok;
}

// Prepares count empty slots; the block itself is allocated by the first add that needs room.
GY_Error ps_table_new(PS_Table *table, int32_t count, GY_Memory *memory) {
  GY_Error error = GY_Err_Ok;
  // Zeroed before anything can fail, so releasing a table whose setup failed does nothing.
  std::memset(table, 0, sizeof *table);
  table->memory = memory;
  if (count < 0) return GY_Err_Invalid_Argument;
  table->elements = gy_new_array<uint8_t *>(memory, count, &error);
  if (error) return error;
  table->lengths = gy_new_array<long>(memory, count, &error);
  if (error) {
    gy_mem_free(memory, table->elements);
    table->elements = nullptr;
    return error;
  }
  table->max_elems = count;
  // Marked live only once both arrays exist, since ps_table_release frees on the strength of this
  // mark.
  table->init = PS_TABLE_LIVE;
  table->funcs = ps_table_funcs;
  return GY_Err_Ok;
}

namespace {

// Moves the bytes in use to a new block, whose capacity must be at least table->cursor. If the
// allocation fails, the table is unchanged.
GY_Error move_block(PS_Table *table, long new_capacity) {
  GY_Error error = GY_Err_Ok;
  auto *block = static_cast<uint8_t *>(gy_mem_qalloc(table->memory, new_capacity, &error));
  if (error) return error;
  uint8_t *old = table->block;
  if (old) {
    std::memcpy(block, old, static_cast<size_t>(table->cursor));
    // Element pointers lead into the old block, so each is shifted to the same distance from the
    // new start before the old block is freed.
    for (int32_t i = 0; i < table->max_elems; ++i)
      if (table->elements[i]) table->elements[i] = block + (table->elements[i] - old);
    gy_mem_free(table->memory, old);
  }
  table->block = block;
  table->capacity = new_capacity;
  return GY_Err_Ok;
}

}  // namespace

// Appends the bytes and points the slot at them. Setting a slot again does not reuse its former
// bytes, which stay in the block. Growth may move the block, so pointers read from elements
// earlier are stale after an add.
GY_Error ps_table_add(PS_Table *table, int32_t index, const void *object, long length) {
  if (index < 0 || index >= table->max_elems || length < 0) return GY_Err_Invalid_Argument;
  // Written as a subtraction so that the sum cannot overflow before it is checked.
  if (length > 0x7FFFFFFFL - table->cursor) return GY_Err_Array_Too_Large;
  if (table->cursor + length > table->capacity) {
    long capacity = table->capacity;
    while (capacity < table->cursor + length) {
      // Grows by a quarter and rounds up to 1024, so few adds need a move: 0 becomes 1024, then
      // 2048. The added 1 gets it off zero.
      capacity += capacity / 4 + 1;
      capacity = (capacity + 1023) & ~1023L;
    }
    // Bytes taken from the table itself move with the block.
    const auto *src = static_cast<const uint8_t *>(object);
    uint8_t *old = table->block;
    // The object may be an element of this same table, whose address dies with the old block. Its
    // offset is kept and applied to the new one.
    bool inside = old && src >= old && src < old + table->capacity;
    long src_offset = inside ? src - old : 0;
    if (GY_Error error = move_block(table, capacity)) return error;
    if (inside) object = table->block + src_offset;
  }
  table->elements[index] = table->block + table->cursor;
  table->lengths[index] = length;
  // A zero length copies nothing, so object may then be null.
  if (length) std::memcpy(table->block + table->cursor, object, static_cast<size_t>(length));
  table->cursor += length;
  return GY_Err_Ok;
}

// Trims the block to the bytes in use. The table stays usable, but its elements may have moved.
void ps_table_done(PS_Table *table) {
  if (!table->block) return;
  if (table->cursor == table->capacity) return;
  if (table->cursor == 0) return;  // an empty block stays as it is: a zero-size allocation gains nothing
  move_block(table, table->cursor);  // a failure leaves the larger block, still valid
}

void ps_table_release(PS_Table *table) {
  // The mark is cleared at the end, so releasing twice is harmless.
  if (table->init != PS_TABLE_LIVE) return;
  gy_mem_free(table->memory, table->block);
  gy_mem_free(table->memory, table->elements);
  gy_mem_free(table->memory, table->lengths);
  table->block = nullptr;
  table->elements = nullptr;
  table->lengths = nullptr;
  table->init = 0;
}

// The entries are matched by position, so their order must follow the members of PS_Parser_Funcs.
const PS_Parser_Funcs ps_parser_funcs = {
    ps_parser_init,
    ps_parser_done,
    ps_parser_skip_spaces,
    ps_parser_skip_PS_token,
    ps_parser_to_int,
    ps_parser_to_fixed,
    ps_parser_to_bytes,
    ps_parser_to_coord_array,
    ps_parser_to_fixed_array,
    ps_parser_to_token,
    ps_parser_to_token_array,
    ps_parser_load_field,
    ps_parser_load_field_table,
};

// Here too the order is that of the record's members; ps_table_new fills the init place.
const PS_Table_Funcs ps_table_funcs = {ps_table_new, ps_table_done, ps_table_add, ps_table_release};

}  // extern "C"

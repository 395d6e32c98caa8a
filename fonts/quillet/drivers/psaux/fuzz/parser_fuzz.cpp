// PostScript text through every parser operation in turn, from every token start, with the parser's own
// bounds checked after each.
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "psaux.h"
#include "test_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> text(data, data + size);  // exactly sized, so any overrun is caught
  const uint8_t *base = text.data(), *limit = base + text.size();
  PS_Parser parser;
  ps_parser_init(&parser, base, limit, nullptr);
  // The cursor may stand on limit, one past the last byte, but never beyond it.
  auto in_bounds = [&] {
    if (parser.cursor < base || parser.cursor > limit) std::abort();
  };
  // Each step restarts several operations at one position, and the array readers may scan far
  // ahead from there, so the step count is capped to bound the work on long input.
  for (int steps = 0; parser.cursor < limit && steps < 4096; ++steps) {
    const uint8_t *at = parser.cursor;
    PS_Token tokens[4];
    int32_t count;
    ps_parser_to_token_array(&parser, tokens, 4, &count);
    in_bounds();
    // Rewinding gives the next operation the same start, whatever the one before consumed.
    parser.cursor = at;
    GY_Fixed values[4];
    int16_t coords[4];
    ps_parser_to_fixed_array(&parser, 4, values, 3);
    parser.cursor = at;
    ps_parser_to_coord_array(&parser, 4, coords);
    parser.cursor = at;
    uint8_t bytes[8];
    unsigned long n;
    ps_parser_to_bytes(&parser, bytes, sizeof bytes, &n, true);
    in_bounds();
    parser.cursor = at;
    ps_parser_to_int(&parser);
    parser.cursor = at;
    ps_parser_to_fixed(&parser, 0);
    parser.cursor = at;
    PS_Token token;
    ps_parser_to_token(&parser, &token);
    // A null start means no token was found; otherwise the token must lie inside the text, and an
    // empty one is allowed.
    if (token.start && (token.start < base || token.limit > limit || token.start > token.limit)) std::abort();
    in_bounds();
    parser.cursor = at;
    // The one move that is kept: where the skip stops is where the next step starts.
    ps_parser_skip_PS_token(&parser);
    in_bounds();
    // A skip that made no progress is forced on by one byte, so the loop cannot stay on the same
    // character.
    if (parser.cursor == at) ++parser.cursor;
  }
  // Every kind of keyword value, for the face and for two master designs.
  struct Record {
    char *name;
    GY_Fixed values[34];
    uint8_t count;
  } records[3] = {};
  void *objects[] = {&records[0], &records[1], &records[2]};
  TestMemory memory;
  for (int type = PS_FIELD_NONE; type <= PS_FIELD_CALLBACK; ++type) {
    // String and key fields store an allocated pointer, so they are aimed at name; the other types
    // write into values.
    uint32_t offset = type == PS_FIELD_STRING || type == PS_FIELD_KEY ? offsetof(Record, name)
                                                                      : offsetof(Record, values);
    PS_Field field{"x",
                   PS_LOC_PRIVATE,
                   static_cast<PS_Field_Type>(type),
                   nullptr,
                   offset,
                   4,
                   8,
                   offsetof(Record, count),
                   PS_DICT_PRIVATE};
    // Starting over for each type puts the cursor back at base, and this time passes an allocator,
    // which string values need.
    ps_parser_init(&parser, base, limit, memory.get());
    if (type == PS_FIELD_INTEGER_ARRAY || type == PS_FIELD_FIXED_ARRAY)
      ps_parser_load_field_table(&parser, &field, objects, 2, nullptr);
    else ps_parser_load_field(&parser, &field, objects, 2, nullptr);
    in_bounds();
  }
  // Loaded names belong to the records, so they must go before the check for live blocks.
  for (Record &r : records) gy_mem_free(memory.get(), r.name);
  if (!memory.live.empty()) std::abort();
  // Decryption works in place, so it gets a copy and text stays as it was.
  std::vector<uint8_t> copy = text;
  t1_decrypt(copy.data(), copy.size(), 55665);
  return 0;
}

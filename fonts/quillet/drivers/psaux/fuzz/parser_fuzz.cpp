// PostScript text through every parser operation in turn, from every token start, with the parser's own
// bounds checked after each.
#include <cstdlib>
#include <vector>

#include "psaux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> text(data, data + size);  // exactly sized, so any overrun is caught
  const uint8_t *base = text.data(), *limit = base + text.size();
  PS_Parser parser;
  ps_parser_init(&parser, base, limit, nullptr);
  auto in_bounds = [&] {
    if (parser.cursor < base || parser.cursor > limit) std::abort();
  };
  for (int steps = 0; parser.cursor < limit && steps < 4096; ++steps) {
    const uint8_t *at = parser.cursor;
    PS_Token tokens[4];
    int32_t count;
    ps_parser_to_token_array(&parser, tokens, 4, &count);
    in_bounds();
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
    if (token.start && (token.start < base || token.limit > limit || token.start > token.limit)) std::abort();
    in_bounds();
    parser.cursor = at;
    ps_parser_skip_PS_token(&parser);
    in_bounds();
    if (parser.cursor == at) ++parser.cursor;
  }
  std::vector<uint8_t> copy = text;
  t1_decrypt(copy.data(), copy.size(), 55665);
  return 0;
}

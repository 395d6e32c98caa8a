/*
 * Compares a block-wise decryption with a plain one over pseudo-random bytes, and checks how font
 * names are tested and rewritten as PostScript names. The decryption hands its running state back
 * through the key argument, so a second call can carry on from the first. Each rewritten name goes
 * back into the name check, so the two name functions are held to the same rule.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "t1_reader.h"
#include "type1_program.h"

namespace {

// The four-at-a-time decryption against the test-side one, for every length around the block size and
// keys of both ciphers, in place and not.
TEST(Type1Program, DecryptionMatchesTheCipherByteByByte) {
  // 67 is sixteen groups of four plus three, so the lengths 0 to 67 leave every possible
  // remainder. The fixed seed makes a failure repeatable.
  std::vector<uint8_t> cipher(67);
  uint32_t seed = 12345;
  for (uint8_t &c : cipher) c = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  for (uint16_t start : {uint16_t(55665), uint16_t(4330), uint16_t(0), uint16_t(0xffff)}) {
    for (size_t n = 0; n <= cipher.size(); ++n) {
      // in_place must be copied from want here, while want still holds cipher text; the next line
      // decrypts want.
      std::vector<uint8_t> want(cipher.begin(), cipher.begin() + long(n)), got(n), in_place = want;
      t1_test::decrypt(want.data(), n, start);
      uint16_t key = start, key2 = start;
      _canvas_type1_decrypt(cipher.data(), got.data(), n, &key);
      _canvas_type1_decrypt(in_place.data(), in_place.data(), n, &key2);
      EXPECT_EQ(got, want) << start << " " << n;
      EXPECT_EQ(in_place, want) << start << " " << n;
      // The key runs on: decrypting the rest continues where the test-side cipher would be.
      if (n + 4 <= cipher.size()) {
        std::vector<uint8_t> whole(cipher.begin(), cipher.begin() + long(n) + 4), tail(4);
        t1_test::decrypt(whole.data(), whole.size(), start);
        _canvas_type1_decrypt(cipher.data() + n, tail.data(), 4, &key);
        EXPECT_EQ(tail, std::vector<uint8_t>(whole.end() - 4, whole.end())) << start << " " << n;
      }
    }
  }
}

TEST(Type1Program, NamesKeepOnlyRegularCharacters) {
  struct row {
    const char *name;
    bool regular;
    const char *escaped;
  } rows[] = {
      {"CanvasFont-0-1", true, "CanvasFont-0-1"},  {"A.sc", true, "A.sc"},
      {"two words", false, "two_words"},           {"(x)[y]{z}<w>/v%u", false, "_x__y__z__w__v_u"},
      {"line\nfeed\ttab", false, "line_feed_tab"}, {"\x7f\x80\xff", false, "___"},
  };
  canvas_scaled_font_subset_t subset = {};
  subset.font_id = 3;
  subset.subset_id = 9;
  for (const row &r : rows) {
    EXPECT_EQ(_canvas_postscript_name_is_regular(r.name), r.regular) << r.name;
    // Each irregular byte becomes one underscore, so the length is kept: three bytes give "___".
    // The caller frees the result.
    char *escaped = _canvas_postscript_name_create(r.name, &subset);
    EXPECT_STREQ(escaped, r.escaped);
    EXPECT_TRUE(_canvas_postscript_name_is_regular(escaped));
    std::free(escaped);
  }
  EXPECT_FALSE(_canvas_postscript_name_is_regular(""));
  EXPECT_TRUE(_canvas_postscript_name_is_regular(std::string(127, 'a').c_str()));
  EXPECT_FALSE(_canvas_postscript_name_is_regular(std::string(128, 'a').c_str()));
  // With no usable name the result is built from font_id 3 and subset_id 9.
  for (const char *absent : {static_cast<const char *>(nullptr), ""}) {
    char *fallback = _canvas_postscript_name_create(absent, &subset);
    EXPECT_STREQ(fallback, "CanvasFont-3-9");
    std::free(fallback);
  }
}

}  // namespace

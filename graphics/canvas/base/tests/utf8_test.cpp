// UTF-8 conversions against the strict decoding rules of RFC 3629 and Unicode's non-characters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "utf8.h"

namespace {

// One input and what both converters must make of it. The bytes sit in a std::string so that a row
// can hold an embedded zero; for refused rows the two expected vectors stay empty and are not
// compared.
struct row {
  std::string bytes;
  int len;  // -1: up to the zero byte
  canvas_status_t status;
  std::vector<uint32_t> ucs4;
  std::vector<uint16_t> utf16;
};

// U+1F600 shows the surrogate split: less 0x10000 it is 0xf600, whose top ten bits give 0xd83d and
// low ten 0xde00. In the "A\0B" row the length is 3, yet the result is one character, so a zero
// byte ends the input even when a length is given.
const row rows[] = {
    {"\xe2\x82\xac", -1, CANVAS_STATUS_SUCCESS, {0x20ac}, {0x20ac}},
    {"\xf0\x9f\x98\x80", -1, CANVAS_STATUS_SUCCESS, {0x1f600}, {0xd83d, 0xde00}},
    {"A\xc3\xa9z", -1, CANVAS_STATUS_SUCCESS, {0x41, 0xe9, 0x7a}, {0x41, 0xe9, 0x7a}},
    {"\xf4\x8f\xbf\xbd", -1, CANVAS_STATUS_SUCCESS, {0x10fffd}, {0xdbff, 0xdffd}},
    {std::string("A\0B", 3), 3, CANVAS_STATUS_SUCCESS, {0x41}, {0x41}},
    {"", -1, CANVAS_STATUS_SUCCESS, {}, {}},
    {"\xc0\x80", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // overlong zero
    {"\xe0\x80\xaf", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // overlong slash
    {"\xed\xa0\x80", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // surrogate
    {"\xef\xbf\xbf", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // U+FFFF
    {"\xef\xbf\xbe", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // U+FFFE
    {"\xef\xb7\x90", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // U+FDD0
    {"\xf0\x9f\xbf\xbf", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // U+1FFFF
    {"\xf4\x90\x80\x80", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // above U+10FFFF
    {"\xf8\x88\x80\x80\x80", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},
    {"AB\xe2", 3, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // cut short by the length
    {"AB\xe2", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},  // cut short by the zero byte
    {"\xe2\x82", 2, CANVAS_STATUS_INVALID_UTF8, {}, {}},
    {"\x80", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},
    {"\xfe", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},
    {"\xe2(\xac", -1, CANVAS_STATUS_INVALID_UTF8, {}, {}},
};

TEST(Utf8, ConvertsOrRejectsWithoutWritingOutputs) {
  for (const row &r : rows) {
    uint32_t *ucs4 = nullptr;
    // -7 can't be a real count, so finding it afterwards proves the converter left the output
    // alone.
    int n = -7;
    EXPECT_EQ(_canvas_utf8_to_ucs4(r.bytes.c_str(), r.len, &ucs4, &n), r.status) << r.bytes;
    uint16_t *utf16 = nullptr;
    int n16 = -7;
    EXPECT_EQ(_canvas_utf8_to_utf16(r.bytes.c_str(), r.len, &utf16, &n16), r.status) << r.bytes;
    if (r.status != CANVAS_STATUS_SUCCESS) {
      EXPECT_EQ(ucs4, nullptr);
      EXPECT_EQ(n, -7);
      EXPECT_EQ(utf16, nullptr);
      EXPECT_EQ(n16, -7);
      continue;
    }
    // Checked with ASSERT because the vector below is built from n and would read outside the
    // buffer if n were wrong.
    ASSERT_EQ(n, static_cast<int>(r.ucs4.size()));
    EXPECT_EQ(std::vector<uint32_t>(ucs4, ucs4 + n), r.ucs4);
    // A zero item follows the converted ones and is not included in the count.
    EXPECT_EQ(ucs4[n], 0u);
    ASSERT_EQ(n16, static_cast<int>(r.utf16.size()));
    EXPECT_EQ(std::vector<uint16_t>(utf16, utf16 + n16), r.utf16);
    EXPECT_EQ(utf16[n16], 0u);
    // The converted buffers belong to the caller and are released with free.
    std::free(ucs4);
    std::free(utf16);
    int count = -1;
    // With no output pointer the call only validates and counts.
    EXPECT_EQ(_canvas_utf8_to_ucs4(r.bytes.c_str(), r.len, nullptr, &count), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(count, n);
  }
}

TEST(Utf8, EveryScalarValueRoundTripsThroughTheEncoder) {
  // Starts at 1 because a zero byte would end the input. Every value below 0x1000 is tried, which
  // covers all one- and two-byte forms; from there on, every 97th.
  for (uint32_t c = 1; c <= 0x10ffff; c += (c < 0x1000 ? 1 : 97)) {
    char buf[8] = {};
    int len = _canvas_ucs4_to_utf8(c, buf);
    // A null buffer asks for the length alone.
    ASSERT_EQ(len, _canvas_ucs4_to_utf8(c, nullptr));
    uint32_t back;
    // This decoder takes no length, so it relies on the zeroed buf for a terminator. It must
    // return surrogates unchanged, while the converter below refuses them.
    ASSERT_EQ(_canvas_utf8_get_char_validated(buf, &back), len);
    ASSERT_EQ(back, c);
    // The mask catches the last two values of each plane, such as 0x1fffe and 0x1ffff.
    bool valid = !(c >= 0xd800 && c <= 0xdfff) && !(c >= 0xfdd0 && c <= 0xfdef) && (c & 0xfffe) != 0xfffe;
    int n = -1;
    ASSERT_EQ(_canvas_utf8_to_ucs4(buf, len, nullptr, &n), valid ? CANVAS_STATUS_SUCCESS : CANVAS_STATUS_INVALID_UTF8)
        << std::hex << c;
  }
  char buf[4];
  EXPECT_EQ(_canvas_ucs4_to_utf8(0x10ffff, buf), 4);
  EXPECT_EQ(std::string(buf, 4), "\xf4\x8f\xbf\xbf");
  // Four bytes carry 21 bits, and 0x200000 needs 22, so nothing is encoded and the length is 0.
  EXPECT_EQ(_canvas_ucs4_to_utf8(0x200000, buf), 0);
}

TEST(Utf8, ValidatedDecodingMarksBadSequences) {
  uint32_t c;
  EXPECT_EQ(_canvas_utf8_get_char_validated("\x80", &c), 1);
  EXPECT_EQ(c, 0xffffffffu);
  // The return is the length the lead byte announces, not the bytes present. Stepping 3 here would
  // pass the terminator, so callers must test for 0xffffffff before advancing.
  EXPECT_EQ(_canvas_utf8_get_char_validated("\xe2(", &c), 3);
  EXPECT_EQ(c, 0xffffffffu);
}

TEST(Utf8, AllocationFailureIsNoMemory) {
  uint32_t *ucs4 = nullptr;
  // The input is valid, so the refused first allocation is the only cause of failure; the count
  // pointer may be null.
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_utf8_to_ucs4("abc", -1, &ucs4, nullptr); }),
            CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(ucs4, nullptr);
  uint16_t *utf16 = nullptr;
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_utf8_to_utf16("abc", -1, &utf16, nullptr); }),
            CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(utf16, nullptr);
}

}  // namespace

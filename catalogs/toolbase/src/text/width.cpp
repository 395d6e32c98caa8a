// Display width in terminal columns: non-spacing characters take none, East Asian wide ranges two, and
// ambiguous characters two only under a CJK encoding.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "textwidth.h"
#include "toolbase.h"
#include "vernac.h"

namespace {

// Measures text in terminal columns, for one character or a whole multibyte string. The string
// functions decode with the C library and add up rpl_wcwidth, which goes through uc_width to
// uc_width_in when the locale's charset is UTF-8 and asks the C library otherwise. uc_width_in
// looks a character up first in a bitmap of non-spacing characters, then in the wide ranges, and
// last lets the encoding decide the ambiguous rest. A width of -1 marks a character without a
// printable form, and callers must test for it before adding.
struct range {
  ucs4_t lo, hi;
};

// The non-spacing characters (controls included), below U+1E000.
constexpr range kNonspacing[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x0300, 0x036F},   {0x0483, 0x0486},   {0x0488, 0x0489},
    {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},
    {0x0600, 0x0603},   {0x0610, 0x0615},   {0x064B, 0x065E},   {0x0670, 0x0670},   {0x06D6, 0x06E4},
    {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x070F, 0x070F},   {0x0711, 0x0711},   {0x0730, 0x074A},
    {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0901, 0x0902},   {0x093C, 0x093C},   {0x0941, 0x0948},
    {0x094D, 0x094D},   {0x0951, 0x0954},   {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},
    {0x09C1, 0x09C4},   {0x09CD, 0x09CD},   {0x09E2, 0x09E3},   {0x0A01, 0x0A02},   {0x0A3C, 0x0A3C},
    {0x0A41, 0x0A42},   {0x0A47, 0x0A48},   {0x0A4B, 0x0A4D},   {0x0A70, 0x0A71},   {0x0A81, 0x0A82},
    {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC5},   {0x0AC7, 0x0AC8},   {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},
    {0x0B01, 0x0B01},   {0x0B3C, 0x0B3C},   {0x0B3F, 0x0B3F},   {0x0B41, 0x0B43},   {0x0B4D, 0x0B4D},
    {0x0B56, 0x0B56},   {0x0B82, 0x0B82},   {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},   {0x0C3E, 0x0C40},
    {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},   {0x0C55, 0x0C56},   {0x0CBC, 0x0CBC},   {0x0CCC, 0x0CCD},
    {0x0CE2, 0x0CE3},   {0x0D41, 0x0D43},   {0x0D4D, 0x0D4D},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD4},
    {0x0DD6, 0x0DD6},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9},   {0x0EBB, 0x0EBC},   {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},
    {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},   {0x0F86, 0x0F87},
    {0x0F90, 0x0F97},   {0x0F99, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102D, 0x1030},   {0x1032, 0x1032},
    {0x1036, 0x1037},   {0x1039, 0x1039},   {0x1058, 0x1059},   {0x135F, 0x135F},   {0x1712, 0x1714},
    {0x1732, 0x1734},   {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17B5},   {0x17B7, 0x17BD},
    {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},   {0x18A9, 0x18A9},
    {0x1920, 0x1922},   {0x1927, 0x192B},   {0x1932, 0x1932},   {0x1939, 0x193B},   {0x1A17, 0x1A18},
    {0x1B00, 0x1B03},   {0x1B34, 0x1B34},   {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},   {0x1B42, 0x1B42},
    {0x1B6B, 0x1B73},   {0x1DC0, 0x1DCA},   {0x1DFE, 0x1DFF},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2063},   {0x206A, 0x206F},   {0x20D0, 0x20EF},   {0x302A, 0x302F},   {0x3099, 0x309A},
    {0xA802, 0xA802},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},   {0xFB1E, 0xFB1E},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE23},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x10A01, 0x10A03},
    {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x1D167, 0x1D169},
    {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}};

// Each range in kNonspacing has to end below this limit. The constructor does not check it, but a
// write past the array cannot be evaluated at compile time, so a range that is too high stops the
// build.
constexpr ucs4_t kBitmapLimit = 0x1E000;

// One bit for each code point replaces a search through the ranges with a single lookup, at the
// cost of 15360 bytes. U+0301, for example, is bit 1 of byte 0x60.
struct nonspacing_bitmap {
  uint8_t bits[kBitmapLimit / 8] = {};
  constexpr nonspacing_bitmap() {
    for (const range &r : kNonspacing)
      for (ucs4_t c = r.lo; c <= r.hi; c++) bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  }
  // The limit is tested first, so that a larger code point never indexes the array.
  constexpr bool has(ucs4_t c) const { return c < kBitmapLimit && (bits[c / 8] >> (c % 8)) & 1; }
};

constexpr nonspacing_bitmap kNonspacingBitmap;

// The lowest range must stay first, because uc_width_in skips the whole table for characters below
// its start.
constexpr range kWide[] = {{0x1100, 0x115F}, {0x2329, 0x232A},   {0x2E80, 0x303E},  {0x3040, 0x4DBF}, {0x4E00, 0xA4CF},
                           {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE1F},  {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
                           {0xFFE0, 0xFFE6}, {0x20000, 0x2A6D6}, {0x2F800, 0x2FA1D}};

}  // namespace

// The order of the tests matters: the non-spacing marks U+302A to U+302F lie inside a wide range
// and would take two columns if the wide ranges were asked first.
int uc_width_in(ucs4_t uc, bool cjk) {
  if (uc < 0x80) return ascii_width(static_cast<unsigned char>(uc));
  // ASCII has already returned, so the characters up to U+009F that get here are the controls
  // U+0080 to U+009F.
  if (kNonspacingBitmap.has(uc)) return uc <= 0x9F ? -1 : 0;
  // These zero-width characters lie above the bitmap's limit and so need their own test.
  if (uc == 0xE0001 || (uc >= 0xE0020 && uc <= 0xE007F) || (uc >= 0xE0100 && uc <= 0xE01EF)) return 0;
  // The wide ranges all start at U+1100.
  if (uc >= kWide[0].lo)
    for (const range &r : kWide)
      if (uc >= r.lo && uc <= r.hi) return 2;
  // These stay narrow even under a CJK encoding: U+00A0, the won sign U+20A9, and what follows
  // U+FF60 outside the wide ranges, such as the halfwidth katakana from U+FF61.
  if (uc < 0xA1 || uc > 0xFF60 || uc == 0x20A9) return 1;
  return cjk ? 2 : 1;
}

bool is_cjk_encoding(const char *encoding) {
  // Asked for every wide-range character a reader or writer measures: most names fail on their first letter.
  switch (encoding[0]) {
    case 'E':
    case 'G':
    case 'B':
    case 'C':
    case 'J': break;
    default: return false;
  }
  // The comparison is exact, case included. A name with a new first letter also needs a case in
  // the switch above, or it is never compared.
  static const char *const kCjk[] = {"EUC-JP", "GB2312", "GBK", "EUC-TW", "BIG5", "EUC-KR", "CP949", "JOHAB"};
  for (const char *e : kCjk)
    if (strcmp(encoding, e) == 0) return true;
  return false;
}

extern "C" {

TOOLBASE_EXPORT int uc_width(ucs4_t uc, const char *encoding) {
  // Below U+00A1 the encoding cannot change the result, so it is not looked at.
  if (uc < 0xA1) return uc < 0x80 ? ascii_width(static_cast<unsigned char>(uc)) : uc_width_in(uc, false);
  return uc_width_in(uc, is_cjk_encoding(encoding));
}

TOOLBASE_EXPORT int rpl_wcwidth(wchar_t wc) {
  // Passing UTF-8 as the encoding makes ambiguous characters one column wide here.
  if (strcmp(locale_charset(), "UTF-8") == 0) return uc_width(static_cast<ucs4_t>(wc), "UTF-8");
  if (wc == 0) return 0;
  return iswprint(static_cast<wint_t>(wc)) ? 1 : -1;
}

TOOLBASE_EXPORT int mbsnwidth(const char *string, size_t nbytes, int flags) {
  const char *p = string;
  const char *end = string + nbytes;
  int width = 0;
  // In a single-byte locale each byte is a character, and control characters add no columns unless
  // the flag rejects them.
  if (MB_CUR_MAX <= 1) {
    for (; p < end; p++) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (isprint(c)) width++;
      else if (flags & MBSW_REJECT_UNPRINTABLE) return -1;
      else if (!iscntrl(c)) width++;
    }
    return width;
  }
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Printable ASCII skips the decoder. The three excluded characters are outside C's basic
    // character set, so they are left to mbrtowc.
    if (c >= 0x20 && c <= 0x7E && c != '$' && c != '@' && c != '`') {
      p++;
      width++;
      continue;
    }
    mbstate_t state;
    memset(&state, 0, sizeof state);
    // The loop goes on until the shift state is initial again, because the next outer round starts
    // with a cleared state and may take the ASCII shortcut.
    do {
      wchar_t wc;
      size_t bytes = mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
      // An invalid byte counts as one column and decoding resumes at the next byte with a fresh
      // state.
      if (bytes == static_cast<size_t>(-1)) {
        if (flags & MBSW_REJECT_INVALID) return -1;
        p++;
        width++;
        break;
      }
      // The input ends inside a character: all the remaining bytes together count as one column.
      if (bytes == static_cast<size_t>(-2)) {
        if (flags & MBSW_REJECT_INVALID) return -1;
        p = end;
        width++;
        break;
      }
      // mbrtowc returns 0 for a null character, which can occur since the length is given; without
      // this step the loop would not advance.
      if (bytes == 0) bytes = 1;
      int w = rpl_wcwidth(wc);
      if (w >= 0) width += w;
      else if (flags & MBSW_REJECT_UNPRINTABLE) return -1;
      else if (!iswcntrl(static_cast<wint_t>(wc))) width++;
      p += bytes;
    } while (!mbsinit(&state));
  }
  return width;
}

TOOLBASE_EXPORT int tarn_mbswidth(const char *string, int flags) { return mbsnwidth(string, strlen(string), flags); }

}  // extern "C"

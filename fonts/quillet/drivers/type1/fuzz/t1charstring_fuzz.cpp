// The Type 1 charstring interpreter on raw programs: the input is glyph 1's charstring (and, after a 0xFF
// 0xFF 0xFF separator, subroutine 0's) in a small font of two masters, loaded unscaled, scaled and as
// subglyphs.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quillet_driver.h"

namespace {

// Bytes before `from` stay plain, and the key chain starts afresh at `from`.
void encrypt(std::vector<uint8_t> &bytes, size_t from, uint16_t key) {
  uint32_t r = key;
  for (size_t i = from; i < bytes.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i] ^ (r >> 8));
    bytes[i] = c;
    r = ((c + r) * 52845u + 22719u) & 0xFFFF;
  }
}

void append(std::vector<uint8_t> &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

// The length comes first and one space follows RD, so the raw bytes may hold any value, even text
// that looks like PostScript.
void binary(std::vector<uint8_t> &out, const std::string &prefix, const uint8_t *data, size_t size) {
  append(out, prefix + std::to_string(size) + " RD ");
  out.insert(out.end(), data, data + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const uint8_t separator[] = {0xFF, 0xFF, 0xFF};
  // Without a separator the whole input is the glyph and subroutine 0 is empty. Otherwise the
  // first separator splits it: 14, FF FF FF, 11 gives glyph_size 1 and subr_at 4.
  size_t glyph_size = size, subr_at = size;
  for (size_t i = 0; i + 3 <= size; ++i)
    if (std::memcmp(data + i, separator, 3) == 0) {
      glyph_size = i;
      subr_at = i + 3;
      break;
    }
  static const uint8_t notdef[] = {139, 248, 136, 13, 14};  // 0 500 hsbw endchar
  std::vector<uint8_t> font;
  append(font,
         "%!PS-AdobeFont-1.0: Fuzz\n/FontName /Fuzz def\n/FontMatrix [0.001 0 0 0.001 0 0] def\n"
         "/FontBBox {0 0 1000 1000} def\n/Encoding StandardEncoding def\n"
         "/BlendAxisTypes [/Weight] def\n/BlendDesignPositions [[0] [1]] def\n"
         "/BlendDesignMap [[[100 0] [900 1]]] def\n/WeightVector [0.5 0.5] def\ncurrentfile eexec\n");
  size_t secret = font.size();
  // The four spaces fill the place of the lead bytes that eexec decryption discards. The first
  // encrypts to 0x20 ^ 0xD9 = 0xF9, which is no hexadecimal digit, so the section reads as binary.
  // With lenIV -1 the fuzzer's bytes reach the interpreter unencrypted.
  append(font, "    /Private 8 dict dup begin\n/lenIV -1 def\n/BuildCharArray [0 0 0 0] def\n/Subrs 2 array\n");
  binary(font, "dup 0 ", data + (subr_at < size ? subr_at : size), size - (subr_at < size ? subr_at : size));
  append(font, " NP\n");
  static const uint8_t ret[] = {11};
  binary(font, "dup 1 ", ret, 1);
  append(font, " NP\n/CharStrings 3 dict dup begin\n");
  binary(font, "/.notdef ", notdef, sizeof notdef);
  binary(font, " ND\n/A ", data, glyph_size);
  binary(font, " ND\n/Aacute ", data, glyph_size);
  append(font, " ND\nend\nend\nmark currentfile closefile\n");
  // Encryption waits until the private part is complete, as it runs as one chain from `secret` to
  // the end.
  encrypt(font, secret, 55665);
  quillet_test::fuzz_each_face(font.data(), font.size(), 1, [](GY_Face *face) {
    GY_Set_Pixel_Sizes(face, 0, 20);
    for (int32_t flags : {GY_LOAD_NO_SCALE, GY_LOAD_NO_HINTING, GY_LOAD_NO_RECURSE}) GY_Load_Glyph(face, 1, flags);
    const long design[1] = {600};
    // 600 lies between the design map's ends 100 and 900, at (600 - 100) / 800 = 0.625, so the
    // next load blends away from the even weights.
    GY_Set_MM_Design_Coordinates(face, 1, design);
    GY_Load_Glyph(face, 2, GY_LOAD_NO_SCALE);
  });
  return 0;
}

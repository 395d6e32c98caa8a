// The test-side CID font writer.
#include "cid_writer.h"

namespace cid_test {

namespace {

// Encrypts in place. Each key comes from the cipher byte just written, so the bytes must be
// handled in order from the first. Two zero bytes show the chain: 4330 >> 8 is 16, so the first
// becomes 16; the key is then 48945, whose high byte 191 becomes the second.
void encrypt(Bytes &bytes) {
  uint32_t r = 4330;
  for (uint8_t &b : bytes) {
    uint8_t c = static_cast<uint8_t>(b ^ (r >> 8));
    b = c;
    r = ((c + r) * 52845u + 22719u) & 0xFFFF;
  }
}

// Big-endian, keeping just the low `bytes` bytes: 300 in two bytes is 1, 44. A value too large for
// the width loses its high part, so a Spec must choose widths that hold its largest offset.
void put_number(Bytes &out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

void append(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes line_subr() { return Bytes{251, 92, 139, 5, 11}; }  // -200 0 rlineto return

// A byte from 32 to 246 stands for itself less 139, so 239 is 100. A lead byte from 247 to 250
// adds a second byte: 248, 136 is (248 - 247) * 256 + 136 + 108 = 500.
Bytes square_with_subr() {
  return Bytes{139, 248, 136, 13,  // 0 500 hsbw
               239, 239, 21,  // 100 100 rmoveto
               247, 92,  139, 5,  // 200 0 rlineto
               139, 247, 92,  5,  // 0 200 rlineto
               139, 10,  // 0 callsubr: -200 0 rlineto
               9,   14};  // closepath endchar
}

Bytes make_cid_font(const Spec &spec) {
  // A negative lenIV means the charstring is stored as it is. Otherwise lenIV filler bytes go in
  // before encryption, since a reader decrypts the whole string and then drops that many.
  auto plain = [&spec](Bytes code) {
    if (spec.lenIV < 0) return code;
    code.insert(code.begin(), size_t(spec.lenIV), 0);
    encrypt(code);
    return code;
  };
  // The data section: CIDMap, subroutine maps, subroutines, charstrings.
  size_t entry = size_t(spec.fd_bytes + spec.gd_bytes);
  // One entry more than there are glyphs, because a charstring's length is the distance to the
  // next entry's offset. Three glyphs with 1 + 2 byte entries take 12 bytes.
  size_t map_size = (spec.glyphs.size() + 1) * entry;
  std::vector<size_t> subrmap_offsets;
  size_t at = map_size;
  // Offsets count from the start of the data section. With a 12 byte CIDMap and two dictionaries
  // of one subroutine each at sd_bytes 2, the maps lie at 12 and 16, and `at` ends at 20, where
  // the subroutine code begins.
  for (const Dict &d : spec.dicts) {
    subrmap_offsets.push_back(at);
    at += (d.subrs.size() + 1) * size_t(spec.sd_bytes);
  }
  Bytes maps, code;
  for (size_t n = 0; n < spec.dicts.size(); ++n) {
    std::vector<uint32_t> offsets;
    for (const Bytes &s : spec.dicts[n].subrs) {
      offsets.push_back(uint32_t(at + code.size()));
      Bytes e = plain(s);
      code.insert(code.end(), e.begin(), e.end());
    }
    // The closing offset gives the last subroutine its end.
    offsets.push_back(uint32_t(at + code.size()));
    if (spec.reversed_subr_maps) offsets = std::vector<uint32_t>(offsets.rbegin(), offsets.rend());
    for (uint32_t o : offsets) put_number(maps, o, spec.sd_bytes);
  }
  Bytes cidmap;
  size_t glyph_base = at + code.size();
  Bytes glyph_code;
  for (const Glyph &g : spec.glyphs) {
    put_number(cidmap, g.dict, spec.fd_bytes);
    // An empty glyph adds no code, so its offset equals the next entry's and its length comes out
    // as zero.
    put_number(cidmap, uint32_t(glyph_base + glyph_code.size()), spec.gd_bytes);
    if (!g.charstring.empty()) {
      Bytes e = plain(g.charstring);
      glyph_code.insert(glyph_code.end(), e.begin(), e.end());
    }
  }
  put_number(cidmap, 0, spec.fd_bytes);
  put_number(cidmap, uint32_t(glyph_base + glyph_code.size()), spec.gd_bytes);
  // The order of these pieces must match the offsets worked out above: CIDMap, maps, subroutines,
  // charstrings.
  Bytes data = cidmap;
  data.insert(data.end(), maps.begin(), maps.end());
  data.insert(data.end(), code.begin(), code.end());
  data.insert(data.end(), glyph_code.begin(), glyph_code.end());

  Bytes out;
  append(out,
         "%!PS-Adobe-3.0 Resource-CIDFont\n%%DocumentNeededResources: ProcSet (CIDInit)\n"
         "/CIDInit /ProcSet findresource begin\n20 dict begin\n/CIDFontName /Test-CID def\n/CIDFontType 0 def\n"
         "/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Identity) def\n/Supplement 7 def\n"
         "end def\n/FontBBox [0 -200 1000 800] def\n/FontInfo 2 dict dup begin\n/FamilyName (TestCID) def\n"
         "/FullName (TestCID Bold) def\nend def\n/CIDMapOffset 0 def\n");
  append(out, "/FDBytes " + std::to_string(spec.fd_bytes) + " def\n/GDBytes " + std::to_string(spec.gd_bytes) +
                  " def\n/CIDCount " + std::to_string(spec.glyphs.size()) + " def\n");
  append(out, spec.before_fdarray);
  append(out, "/FDArray " + std::to_string(spec.dicts.size()) + " array\n");
  for (size_t n = 0; n < spec.dicts.size(); ++n) {
    append(out, "dup " + std::to_string(n) + "\n%ADOBeginFontDict\n14 dict begin\n/FontMatrix " + spec.dicts[n].matrix +
                    " def\n/Private 12 dict begin\n/lenIV " + std::to_string(spec.lenIV) +
                    " def\n/BlueValues [-15 0 700 715] def\n/SubrMapOffset " + std::to_string(subrmap_offsets[n]) +
                    " def\n/SDBytes " + std::to_string(spec.sd_bytes) + " def\n/SubrCount " +
                    std::to_string(spec.dicts[n].subrs.size()) +
                    " def\ncurrentdict end\n/Private exch def\ncurrentdict end\n%ADOEndFontDict\nput\n");
  }
  append(out, "def\n");
  if (spec.hex) {
    // The length announced is that of the decoded bytes, not of the digits, and the line breaks
    // are not counted either.
    append(out, "(Hex) " + std::to_string(data.size()) + " StartData\n");
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < data.size(); ++i) {
      out.push_back(uint8_t(digits[data[i] >> 4]));
      out.push_back(uint8_t(digits[data[i] & 15]));
      if (i % 32 == 31) out.push_back('\n');
    }
    append(out, ">\n");
  } else {
    // The single space ends the keyword; the byte after it is offset 0 of the data.
    append(out, "(Binary) " + std::to_string(data.size()) + " StartData ");
    out.insert(out.end(), data.begin(), data.end());
  }
  append(out, "\n%%EndData\n%%EndResource\n");
  return out;
}

}  // namespace cid_test

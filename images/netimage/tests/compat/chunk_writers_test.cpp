// A file put together with netimagecompat's chunk writers one chunk at a time, as a writer of its own would:
// each chunk's bytes against its layout in the PNG specification, then the file read back through the chunk
// handlers and every field compared.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "netimagecompat.h"
#include "support/png_test_support.h"

namespace {

using namespace nitest;
using bytes = std::vector<uint8_t>;

// Emits the low width bytes of each value, most significant first, as PNG integers are stored.
// With width 4, 45455 (0xB18F) becomes 00 00 B1 8F; bits above the width are dropped.
void append(bytes &b, std::initializer_list<uint32_t> values, int width) {
  for (uint32_t v : values)
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void append_text(bytes &b, const std::string &text) { b.insert(b.end(), text.begin(), text.end()); }

// The I/O pointer is the vector given to png_set_write_fn, so that vector must stay in place until
// the writer is destroyed.
void write_to(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is held back by write_to, so a flush has no work to do.
void flush_nothing(png_structp) {}

// A zlib stream (RFC 1950) holding the data in one stored block (RFC 1951), Adler-32 at its end.
bytes stored_zlib(const bytes &data) {
  // 0x78 0x01 is the zlib header, and read as one number, 30721, it is a multiple of 31 as the
  // format demands. The last 0x01 marks a final block of the stored type.
  bytes z = {0x78, 0x01, 0x01};
  const auto n = static_cast<uint32_t>(data.size());
  // The block length goes out low byte first, followed by its ones' complement. Three bytes of
  // data give 03 00 FC FF. The field has 16 bits, so the data may hold at most 65535 bytes.
  z.push_back(static_cast<uint8_t>(n));
  z.push_back(static_cast<uint8_t>(n >> 8));
  z.push_back(static_cast<uint8_t>(~n));
  z.push_back(static_cast<uint8_t>(~n >> 8));
  z.insert(z.end(), data.begin(), data.end());
  // For kRow {0, 1, 2}, a runs 1, 2, 4 and b runs 1, 3, 7, so the checksum is 0x00070004. Unlike
  // the block length, it is stored most significant byte first.
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  append(z, {b << 16 | a}, 4);
  return z;
}

// pCAL equation type 0: the linear mapping from X0..X1 onto p0..p0 + p1.
constexpr int kLinearEquation = 0;

// Two palette pixels, 8 bits each, one row with filter 0.
const bytes kRow = {0, 1, 2};

png_color kPalette[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
// One count for each palette entry, including both ends of the 16-bit range.
png_uint_16 kHist[3] = {5, 0, 65535};
// Red, green, blue, alpha, then frequency. The two entries differ in every field, so swapped
// fields or entries show up in the comparison.
png_sPLT_entry kSuggested[2] = {{10, 20, 30, 255, 100}, {40, 50, 60, 0, 7}};
// An ICC profile opens with its own length, big-endian; 32 bytes here.
char kProfile[32] = {0, 0, 0, 32, 'a', ' ', 'c', 'o', 'l', 'o', 'u', 'r', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'};

// An error raised while writing leaves its mark in error, and data then holds whatever was written
// up to that point.
struct ChunkFile {
  bytes data;
  std::string error;
};

// sRGB and iCCP exclude each other, so the file carries one of them.
ChunkFile written_file(bool with_profile) {
  ChunkFile file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return file;
  png_set_write_fn(png, &file.data, write_to, flush_nothing);
  // No error callback was given, so a libpng error jumps back here with a nonzero value and takes
  // the else branch.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_write_sig(png);
    png_write_IHDR(png, 2, 1, 8, PNG_COLOR_TYPE_PALETTE, 0, 0, 0);
    // The calls follow PNG's ordering rules: gAMA, cHRM and sRGB or iCCP come before PLTE, hIST
    // comes after it, and all of them precede IDAT.
    png_write_gAMA_fixed(png, 45455);
    // White point, red, green and blue as x, y pairs. The chunk stores each times 100000, so
    // 0.3127 becomes 31270.
    png_write_cHRM(png, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    if (with_profile) png_write_iCCP(png, const_cast<png_charp>("Test profile"), 0, kProfile, sizeof kProfile);
    else png_write_sRGB(png, 1);
    // Sample depth 8 gives one byte to each colour and alpha sample, while the frequency takes two
    // bytes at any depth.
    png_sPLT_t suggested = {const_cast<png_charp>("two picks"), 8, kSuggested, 2};
    png_write_sPLT(png, &suggested);
    png_write_PLTE(png, kPalette, 3);
    png_write_hIST(png, kHist, 3);
    // A negative offset and one too large for 16 bits exercise the full signed 32-bit fields.
    png_write_oFFs(png, -300, 70000, PNG_OFFSET_MICROMETER);
    // pCAL carries its parameters as ASCII numbers, so they are passed as strings. The linear
    // equation takes two.
    png_charp params[2] = {const_cast<png_charp>("1.5"), const_cast<png_charp>("-2e3")};
    png_write_pCAL(png, const_cast<png_charp>("depth"), -10, 1000, kLinearEquation, 2, const_cast<png_charp>("m"),
                   params);
    // Second 60 is legal in tIME, which allows for leap seconds.
    png_time when = {2026, 12, 29, 17, 5, 60};
    png_write_tIME(png, &when);
    // png_write_IDAT expects data that is already compressed, so the filter byte and pixels are
    // wrapped in a zlib stream first.
    bytes idat = stored_zlib(kRow);
    png_write_IDAT(png, idat.data(), idat.size());
    png_write_IEND(png);
  } else {
    file.error = "the writer stopped";
  }
  // Both the normal and the error path arrive here, so the writer is freed either way.
  png_destroy_write_struct(&png, nullptr);
  return file;
}

// Returns the first chunk of the type. A missing chunk and an empty one both give an empty result,
// so this can prove absence only for types that always carry data, such as sRGB.
bytes data_of(const std::vector<Chunk> &chunks, const std::string &type) {
  for (const Chunk &c : chunks)
    if (c.type == type) return c.data;
  return {};
}

TEST(ChunkWriters, EachChunkHasItsSpecifiedLayoutAndOrder) {
  const ChunkFile file = written_file(false);
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(bytes(file.data.begin(), file.data.begin() + 8), signature());
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file.data, &chunks)) << "lengths and CRCs";
  std::vector<std::string> types;
  for (const Chunk &c : chunks) types.push_back(c.type);
  // Comparing the whole list also catches an extra, missing or repeated chunk.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "gAMA", "cHRM", "sRGB", "sPLT", "PLTE", "hIST", "oFFs", "pCAL",
                                             "tIME", "IDAT", "IEND"}));
  bytes want;
  append(want, {45455}, 4);
  EXPECT_EQ(data_of(chunks, "gAMA"), want);
  want.clear();
  append(want, {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}, 4);
  EXPECT_EQ(data_of(chunks, "cHRM"), want);
  EXPECT_EQ(data_of(chunks, "sRGB"), bytes{1});
  want.clear();
  // Adding the '\0' character puts a real zero byte into the string; one inside the literal would
  // end it during conversion.
  append_text(want, std::string("two picks") + '\0');
  append(want, {8, 10, 20, 30, 255}, 1);
  append(want, {100}, 2);
  append(want, {40, 50, 60, 0}, 1);
  append(want, {7}, 2);
  EXPECT_EQ(data_of(chunks, "sPLT"), want);
  want.clear();
  append(want, {5, 0, 65535}, 2);
  EXPECT_EQ(data_of(chunks, "hIST"), want);
  want.clear();
  // The cast wraps modulo 2^32, which gives the two's complement form PNG stores: -300 becomes FF
  // FF FE D4.
  append(want, {static_cast<uint32_t>(-300), 70000}, 4);
  want.push_back(PNG_OFFSET_MICROMETER);
  EXPECT_EQ(data_of(chunks, "oFFs"), want);
  want.clear();
  append_text(want, std::string("depth") + '\0');
  append(want, {static_cast<uint32_t>(-10), 1000}, 4);
  append(want, {kLinearEquation, 2}, 1);
  // Zero bytes separate the unit and the parameters, but the last parameter has none after it
  // because the chunk's length ends it.
  append_text(want, std::string("m") + '\0' + "1.5" + '\0' + "-2e3");
  EXPECT_EQ(data_of(chunks, "pCAL"), want);
  want.clear();
  // The year takes two bytes, 2026 being 07 EA; the other five fields take one each.
  append(want, {2026}, 2);
  append(want, {12, 29, 17, 5, 60}, 1);
  EXPECT_EQ(data_of(chunks, "tIME"), want);
}

TEST(ChunkWriters, TheProfileChunkNamesItAndCompressesWithMethodZero) {
  const ChunkFile file = written_file(true);
  ASSERT_EQ(file.error, "");
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file.data, &chunks));
  const bytes iccp = data_of(chunks, "iCCP");
  // The first zero byte ends the name and the second is compression method 0.
  const std::string head = std::string("Test profile") + '\0' + '\0';
  // Guarantees that the two header bytes indexed below exist.
  ASSERT_GT(iccp.size(), head.size() + 2);
  EXPECT_EQ(std::string(iccp.begin(), iccp.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ((iccp[head.size()] << 8 | iccp[head.size() + 1]) % 31, 0) << "a zlib header follows";
  EXPECT_TRUE(data_of(chunks, "sRGB").empty());
}

// What the chunk handlers stored, read after png_read_info.
struct ReadBack {
  png_uint_32 valid = 0;
  png_fixed_point gamma = 0, chrm[8] = {};
  // Starts at -1 because 0 is a valid intent, so a getter that stored nothing is noticed. The
  // offset unit and equation start the same way.
  int intent = -1;
  std::string profile_name, profile;
  std::vector<png_uint_16> hist;
  png_int_32 offset_x = 0, offset_y = 0;
  int offset_unit = -1;
  std::string purpose, units;
  png_int_32 x0 = 0, x1 = 0;
  int equation = -1;
  std::vector<std::string> params;
  png_time time = {};
  std::string suggested_name;
  std::vector<png_sPLT_entry> suggested;
};

// The getters hand out pointers into storage owned by the info struct, so the callback copies
// everything into r while that struct is alive.
ReadBack read_back(const bytes &file, Decoded *decoded) {
  ReadBack r;
  *decoded = decode(file, [&r](png_structp png, png_infop info) {
    r.valid = png_get_valid(png, info, 0xffffffffu);
    png_get_gAMA_fixed(png, info, &r.gamma);
    png_get_cHRM_fixed(png, info, &r.chrm[0], &r.chrm[1], &r.chrm[2], &r.chrm[3], &r.chrm[4], &r.chrm[5], &r.chrm[6],
                       &r.chrm[7]);
    png_get_sRGB(png, info, &r.intent);
    png_charp name = nullptr, profile = nullptr;
    int method = -1;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &method, &profile, &length)) {
      r.profile_name = name;
      // The length is needed because the profile begins with zero bytes; read as a C string it
      // would be empty.
      r.profile.assign(profile, length);
    }
    png_uint_16p hist = nullptr;
    // The getter reports no count. A histogram has as many entries as the palette, here three.
    if (png_get_hIST(png, info, &hist)) r.hist.assign(hist, hist + 3);
    png_get_oFFs(png, info, &r.offset_x, &r.offset_y, &r.offset_unit);
    png_charp purpose = nullptr, units = nullptr;
    png_charpp params = nullptr;
    int nparams = 0;
    if (png_get_pCAL(png, info, &purpose, &r.x0, &r.x1, &r.equation, &nparams, &units, &params)) {
      r.purpose = purpose;
      r.units = units;
      for (int i = 0; i < nparams; ++i) r.params.emplace_back(params[i]);
    }
    png_timep when = nullptr;
    if (png_get_tIME(png, info, &when)) r.time = *when;
    png_sPLT_tp suggested = nullptr;
    // The return value is the number of suggested palettes. Anything but one leaves the name
    // empty, and the caller's comparison fails.
    if (png_get_sPLT(png, info, &suggested) == 1) {
      r.suggested_name = suggested->name;
      r.suggested.assign(suggested->entries, suggested->entries + suggested->nentries);
    }
  });
  return r;
}

TEST(ChunkWriters, TheHandlersReadBackEveryField) {
  Decoded decoded;
  const ReadBack r = read_back(written_file(false).data, &decoded);
  ASSERT_TRUE(decoded.outcome.ok) << decoded.outcome.error;
  // The streamed message is evaluated only when the check fails, so warnings[0] is not read from
  // an empty list.
  EXPECT_TRUE(decoded.outcome.warnings.empty()) << decoded.outcome.warnings[0];
  // These are kRow's bytes without the leading filter byte.
  EXPECT_EQ(decoded.pixels, (bytes{1, 2}));
  const png_uint_32 expected = PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_sRGB | PNG_INFO_PLTE | PNG_INFO_hIST |
                               PNG_INFO_oFFs | PNG_INFO_pCAL | PNG_INFO_tIME | PNG_INFO_sPLT;
  // Masking ignores flags outside the expected set.
  EXPECT_EQ(r.valid & expected, expected);
  EXPECT_EQ(r.gamma, 45455);
  const png_fixed_point chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.chrm[i], chrm[i]) << i;
  EXPECT_EQ(r.intent, 1);
  EXPECT_EQ(r.hist, (std::vector<png_uint_16>{5, 0, 65535}));
  EXPECT_EQ(r.offset_x, -300);
  EXPECT_EQ(r.offset_y, 70000);
  EXPECT_EQ(r.offset_unit, PNG_OFFSET_MICROMETER);
  EXPECT_EQ(r.purpose, "depth");
  EXPECT_EQ(r.x0, -10);
  EXPECT_EQ(r.x1, 1000);
  EXPECT_EQ(r.equation, kLinearEquation);
  EXPECT_EQ(r.units, "m");
  EXPECT_EQ(r.params, (std::vector<std::string>{"1.5", "-2e3"}));
  EXPECT_EQ(r.time.year, 2026);
  EXPECT_EQ(r.time.month, 12);
  EXPECT_EQ(r.time.day, 29);
  EXPECT_EQ(r.time.hour, 17);
  EXPECT_EQ(r.time.minute, 5);
  EXPECT_EQ(r.time.second, 60);
  EXPECT_EQ(r.suggested_name, "two picks");
  ASSERT_EQ(r.suggested.size(), 2u);
  EXPECT_EQ(r.suggested[0].red, 10);
  EXPECT_EQ(r.suggested[0].alpha, 255);
  EXPECT_EQ(r.suggested[0].frequency, 100);
  EXPECT_EQ(r.suggested[1].blue, 60);
  EXPECT_EQ(r.suggested[1].frequency, 7);

  Decoded with_profile;
  const ReadBack p = read_back(written_file(true).data, &with_profile);
  ASSERT_TRUE(with_profile.outcome.ok) << with_profile.outcome.error;
  EXPECT_NE(p.valid & PNG_INFO_iCCP, 0u);
  EXPECT_EQ(p.valid & PNG_INFO_sRGB, 0u);
  EXPECT_EQ(p.profile_name, "Test profile");
  // The explicit size keeps the zero bytes at both ends of the profile in the comparison.
  EXPECT_EQ(p.profile, std::string(kProfile, sizeof kProfile));
}

}  // namespace

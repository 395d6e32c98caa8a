// Ancillary and unknown chunks written by a program, checked byte by byte against the PNG format's layouts
// by the test's own chunk parser and read back field by field; the writer's status and user-transform
// callbacks; and the compression settings as the zlib header of the image data shows them.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "support/png_test_support.h"

using namespace nitest;
using bytes = std::vector<uint8_t>;

namespace {

// read_png reads exactly this many rows whatever the file declares, so a file written with another
// height has to be decoded some other way, as the compression cases do.
constexpr uint32_t width = 5, height = 3;

// Write callback. The io pointer is write_png's output vector, and appending each piece in call
// order builds up the whole file in memory.
void append_to(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void no_flush(png_structp) {}

// A read position in a file held in memory. The vector is borrowed and must outlive the read; `at`
// is the offset of the next unread byte and stays at or below the file's size.
struct reader_state {
  const bytes *file;
  size_t at = 0;
};
void read_from(png_structp png, png_bytep data, png_size_t length) {
  auto *st = static_cast<reader_state *>(png_get_io_ptr(png));
  // png_error does not return: control jumps to the setjmp in read_png, so a request past the end
  // copies nothing and leaves `at` as it was.
  if (st->at + length > st->file->size()) png_error(png, "read past the end");
  std::memcpy(data, st->file->data() + st->at, length);
  st->at += length;
}

// Four entries, matching the pixel values 0 to 3 that write_png produces, so every pixel is a
// valid index. The hIST case depends on the same count.
const png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Hooks that a case runs on the write record before the header is written, and after the image data.
using hook = std::function<void(png_structp, png_infop)>;

// Writes a palette image (or 8-bit grey when `grey`), 5x3 unless told otherwise, with pixel (x, y) of value
// (x + y) % 4.
bytes write_png(const hook &before_info, Log *log, bool grey = false, uint32_t w = width, uint32_t h = height) {
  bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  // Any png_error in the calls below lands here. The partial output is dropped and an empty vector
  // returned, which is how callers recognise a failed write.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append_to, no_flush);
  png_set_IHDR(png, info, w, h, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE, 0, 0, 0);
  if (!grey) png_set_PLTE(png, info, const_cast<png_colorp>(palette), 4);
  // The hook runs once IHDR and PLTE are in the info record but before any of it is written, so it
  // can set chunks that refer to the palette, and may itself start writing the header.
  if (before_info) before_info(png, info);
  png_write_info(png, info);
  std::vector<png_byte> row(w);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) row[x] = static_cast<png_byte>((x + y) % 4);
    png_write_row(png, row.data());
  }
  // Passing info here lets chunks placed after the image data, such as prVc in the unknown-chunk
  // test, be written before IEND.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Reads a whole file and hands the filled info record to `check`.
void read_png(const bytes &file, const hook &before, const hook &check, Log *log) {
  reader_state st{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, log, log_error, log_warning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    // A failed read is recorded as a test failure here and `check` is skipped. The calling test
    // carries on, since this function returns nothing.
    ADD_FAILURE() << "read failed: " << log->error;
    return;
  }
  png_set_read_fn(png, &st, read_from);
  // Runs before the first chunk is read, so that keep settings and chunk callbacks are in force
  // when the chunks arrive.
  if (before) before(png, info);
  png_read_info(png, info);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  for (uint32_t y = 0; y < height; y++) png_read_row(png, row.data(), nullptr);
  // Reads the chunks after the image data into the same info record, so `check` must come after
  // it. The pointers that `check` obtains from the record are good only until the destroy call
  // below.
  png_read_end(png, info);
  check(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
}

// Lists the chunk types in file order and checks each CRC on the way. A run of IDAT chunks counts
// as one name, because how the data is split is of no interest here; any other repeated chunk
// stays visible as a repeat.
std::vector<std::string> chunk_order(const bytes &file) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  std::vector<std::string> names;
  for (const Chunk &c : chunks) {
    // A PNG CRC covers the type and the data but not the length field. Hence the start 4 bytes in,
    // past the length, and the 4 extra bytes for the type: a chunk with 3 data bytes is summed
    // over 7.
    EXPECT_EQ(crc32_of(file.data() + c.offset + 4, c.data.size() + 4), c.crc) << c.type;
    // The name is left out only when both it and the one before are IDAT: IDAT, IDAT, IEND gives
    // IDAT, IEND.
    if (names.empty() || names.back() != c.type || c.type != "IDAT") names.push_back(c.type);
  }
  return names;
}

// Returns the data of the first chunk of this type. When IDAT is split, that is just the first
// piece, which is enough for the zlib header. A missing chunk fails the test and gives an empty
// vector.
bytes chunk_data(const bytes &file, const std::string &type) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  for (const Chunk &c : chunks)
    if (c.type == type) return c.data;
  ADD_FAILURE() << "no " << type;
  return {};
}

// Four bytes, most significant first. Going through uint32_t gives negative values their two's
// complement form: -300 becomes FF FF FE D4.
bytes be32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}
// Joins the parts in order. A braced part is a list of byte values, not a size: {8} is one byte of
// value 8, and {0, 2} is two bytes.
bytes cat(std::initializer_list<bytes> parts) {
  bytes all;
  for (const bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The text with its closing zero, which the format uses as a separator. The last pCAL parameter
// goes without it, as the end of the chunk ends the text.
bytes text_bytes(const char *s, bool with_zero = true) {
  bytes b(s, s + std::strlen(s));
  if (with_zero) b.push_back(0);
  return b;
}

// One chunk to write and read back. `set` runs as write_png's hook and `check` as read_png's;
// `type` finds the chunk in the file, while `name` just labels a failure.
struct chunk_case {
  const char *name;
  const char *type;
  hook set;
  bytes want;  // the chunk's data as the format lays it out
  png_uint_32 valid;  // the info bit reading sets
  hook check;  // the read-back fields
};

// Writable arrays, because the pCAL setter takes non-const character pointers.
char purpose[] = "temperature", units[] = "K", p0[] = "0", p1[] = "1.5e2";
png_charp pcal_params[] = {p0, p1};

// Each `set` is run on an image of its own and again together with all the others on one palette
// image. A new entry therefore also changes the order expected by
// StandardOrderBeforeAndAfterThePalette.
const chunk_case chunk_cases[] = {
    {"sRGB",
     "sRGB",
     [](png_structp png, png_infop info) { png_set_sRGB(png, info, 2); },
     {2},
     PNG_INFO_sRGB,
     [](png_structp png, png_infop info) {
       // Starts at a value that is no valid intent, so a getter that leaves it untouched fails the
       // comparison below.
       int intent = -1;
       EXPECT_EQ(PNG_INFO_sRGB, png_get_sRGB(png, info, &intent));
       EXPECT_EQ(2, intent);
     }},
    {"tIME",
     "tIME",
     [](png_structp png, png_infop info) {
       png_time t = {2026, 12, 29, 23, 59, 60};  // a leap second is a valid tIME
       png_set_tIME(png, info, &t);
     },
     {0x07, 0xEA, 12, 29, 23, 59, 60},
     PNG_INFO_tIME,
     [](png_structp png, png_infop info) {
       png_timep t = nullptr;
       ASSERT_EQ(PNG_INFO_tIME, png_get_tIME(png, info, &t));
       EXPECT_EQ(2026, t->year);
       EXPECT_EQ(12, t->month);
       EXPECT_EQ(29, t->day);
       EXPECT_EQ(23, t->hour);
       EXPECT_EQ(59, t->minute);
       EXPECT_EQ(60, t->second);
     }},
    {"hIST",
     "hIST",
     [](png_structp png, png_infop info) {
       // The setter is given no count, so the array must have one entry for each of the 4 palette
       // colours. 0x1234 has two different bytes and so shows a wrong byte order.
       png_uint_16 hist[4] = {4, 4, 0x1234, 3};
       png_set_hIST(png, info, hist);
     },
     {0, 4, 0, 4, 0x12, 0x34, 0, 3},
     PNG_INFO_hIST,
     [](png_structp png, png_infop info) {
       png_uint_16p hist = nullptr;
       ASSERT_EQ(PNG_INFO_hIST, png_get_hIST(png, info, &hist));
       const png_uint_16 want[4] = {4, 4, 0x1234, 3};
       for (int i = 0; i < 4; i++) EXPECT_EQ(want[i], hist[i]) << i;
     }},
    {"oFFs", "oFFs", [](png_structp png, png_infop info) { png_set_oFFs(png, info, -300, 70000, 1); },
     cat({be32(-300), be32(70000), {1}}), PNG_INFO_oFFs,
     [](png_structp png, png_infop info) {
       // The values written are one negative number and one too large for 16 bits, so a lost sign
       // or a cut to 16 bits shows up here.
       png_int_32 x = 0, y = 0;
       int unit = -1;
       ASSERT_EQ(PNG_INFO_oFFs, png_get_oFFs(png, info, &x, &y, &unit));
       EXPECT_EQ(-300, x);
       EXPECT_EQ(70000, y);
       EXPECT_EQ(1, unit);
     }},
    {"pCAL", "pCAL",
     [](png_structp png, png_infop info) { png_set_pCAL(png, info, purpose, -10, 1000, 0, 2, units, pcal_params); },
     cat({text_bytes("temperature"),
          be32(-10),
          be32(1000),
          {0, 2},
          text_bytes("K"),
          text_bytes("0"),
          text_bytes("1.5e2", false)}),
     PNG_INFO_pCAL,
     [](png_structp png, png_infop info) {
       png_charp got_purpose = nullptr, got_units = nullptr;
       png_charpp params = nullptr;
       png_int_32 x0 = 0, x1 = 0;
       int type = -1, count = -1;
       ASSERT_EQ(PNG_INFO_pCAL, png_get_pCAL(png, info, &got_purpose, &x0, &x1, &type, &count, &got_units, &params));
       EXPECT_STREQ("temperature", got_purpose);
       EXPECT_EQ(-10, x0);
       EXPECT_EQ(1000, x1);
       EXPECT_EQ(0, type);
       // The count is asserted before params[0] and params[1] are touched. The parameters are
       // compared as text, since pCAL stores its numbers as strings.
       ASSERT_EQ(2, count);
       EXPECT_STREQ("K", got_units);
       EXPECT_STREQ("0", params[0]);
       EXPECT_STREQ("1.5e2", params[1]);
     }},
    {"bKGD of a palette image",
     "bKGD",
     [](png_structp png, png_infop info) {
       // The first field is the palette index, the one that counts for a palette image; the chunk
       // then holds that single byte.
       png_color_16 bg = {3, 0, 0, 0, 0};
       png_set_bKGD(png, info, &bg);
     },
     {3},
     PNG_INFO_bKGD,
     [](png_structp png, png_infop info) {
       png_color_16p bg = nullptr;
       ASSERT_EQ(PNG_INFO_bKGD, png_get_bKGD(png, info, &bg));
       EXPECT_EQ(3, bg->index);
     }},
    {"sPLT", "sPLT",
     [](png_structp png, png_infop info) {
       // At depth 8 each colour and alpha sample takes one byte, while the frequency takes two at
       // either depth, so an entry is 6 bytes and 0x0102 ends as 1, 2.
       png_sPLT_entry entries[2] = {{10, 20, 30, 255, 7}, {200, 100, 50, 0, 0x0102}};
       char name[] = "suggested";
       png_sPLT_t splt = {name, 8, entries, 2};
       png_set_sPLT(png, info, &splt, 1);
     },
     cat({text_bytes("suggested"), {8}, {10, 20, 30, 255, 0, 7}, {200, 100, 50, 0, 1, 2}}), PNG_INFO_sPLT,
     [](png_structp png, png_infop info) {
       png_sPLT_tp splt = nullptr;
       // This getter returns the number of suggested palettes rather than an info bit, hence the
       // 1.
       ASSERT_EQ(1u, png_get_sPLT(png, info, &splt));
       EXPECT_STREQ("suggested", splt->name);
       EXPECT_EQ(8, splt->depth);
       ASSERT_EQ(2, splt->nentries);
       EXPECT_EQ(10, splt->entries[0].red);
       EXPECT_EQ(255, splt->entries[0].alpha);
       EXPECT_EQ(7, splt->entries[0].frequency);
       EXPECT_EQ(100, splt->entries[1].green);
       EXPECT_EQ(0x0102, splt->entries[1].frequency);
     }},
};

}  // namespace

TEST(AncillaryChunks, EachIsWrittenInTheFormatsLayoutAndReadBack) {
  for (const chunk_case &c : chunk_cases) {
    SCOPED_TRACE(c.name);
    Log wlog, rlog;
    const bytes file = write_png(c.set, &wlog);
    ASSERT_FALSE(file.empty()) << wlog.error;
    EXPECT_EQ(c.want, chunk_data(file, c.type));
    chunk_order(file);  // every CRC checked
    read_png(
        file, nullptr,
        [&](png_structp png, png_infop info) {
          // png_get_valid returns the flag masked by its argument, so a chunk that was read gives
          // the very bit asked for and a missing one gives 0.
          EXPECT_EQ(c.valid, png_get_valid(png, info, c.valid));
          c.check(png, info);
        },
        &rlog);
    // The message is evaluated only when the expectation fails, so warnings[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(rlog.warnings.empty()) << rlog.warnings[0];
  }
}

TEST(AncillaryChunks, BackgroundOfAGreyImageIsItsGreyLevel) {
  Log log;
  const bytes file = write_png(
      [](png_structp png, png_infop info) {
        // The grey level is the last field. The chunk stores it in two bytes even for an 8-bit
        // image, so 200 is written as 00 C8.
        png_color_16 bg = {0, 0, 0, 0, 0x00C8};
        png_set_bKGD(png, info, &bg);
      },
      &log, true);
  EXPECT_EQ((bytes{0x00, 0xC8}), chunk_data(file, "bKGD"));
  read_png(
      file, nullptr,
      [](png_structp png, png_infop info) {
        png_color_16p bg = nullptr;
        ASSERT_EQ(PNG_INFO_bKGD, png_get_bKGD(png, info, &bg));
        EXPECT_EQ(0xC8, bg->gray);
      },
      &log);
}

TEST(AncillaryChunks, ProfileIsCompressedAndComesBackWhole) {
  // An ICC profile opens with its own size, big-endian.
  bytes profile(600);
  // The values repeat every 13 bytes (2, 9, 3, 10 and so on from index 4), so the profile is sure
  // to compress; the size comparison further down relies on that.
  for (size_t i = 4; i < profile.size(); i++) profile[i] = static_cast<uint8_t>(i * 7 % 13);
  // 600 is 0x258, so the profile opens with 00 00 02 58.
  const bytes size = be32(static_cast<int32_t>(profile.size()));
  std::copy(size.begin(), size.end(), profile.begin());
  Log log;
  const bytes file = write_png(
      [&](png_structp png, png_infop info) {
        char name[] = "test profile";
        png_set_iCCP(png, info, name, 0, reinterpret_cast<png_charp>(profile.data()),
                     static_cast<png_uint_32>(profile.size()));
      },
      &log, true);
  const bytes data = chunk_data(file, "iCCP");
  // Name, its zero, compression method 0, then a zlib stream (RFC 1950: method 8, header a multiple of 31).
  const bytes head = cat({text_bytes("test profile"), {0}});
  // `head` is 14 bytes: 12 of name, the zero and the method. More than two bytes must follow
  // before the comparison and the two header bytes below can be read.
  ASSERT_GT(data.size(), head.size() + 2);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
  EXPECT_EQ(8, data[head.size()] & 0x0F);
  EXPECT_EQ(0, (data[head.size()] * 256 + data[head.size() + 1]) % 31);
  EXPECT_LT(data.size(), profile.size());
  // iCCP comes before PLTE and the image data.
  const auto order = chunk_order(file);
  // The image is grey, so there is no PLTE, and the profile comes straight after IHDR.
  EXPECT_EQ((std::vector<std::string>{"IHDR", "iCCP", "IDAT", "IEND"}), order);
  read_png(
      file, nullptr,
      [&](png_structp png, png_infop info) {
        png_charp name = nullptr, got = nullptr;
        png_uint_32 length = 0;
        int compression = -1;
        ASSERT_EQ(PNG_INFO_iCCP, png_get_iCCP(png, info, &name, &compression, &got, &length));
        EXPECT_STREQ("test profile", name);
        EXPECT_EQ(0, compression);
        // Asserted, not just expected, so that memcmp does not run past the shorter of the two
        // buffers.
        ASSERT_EQ(profile.size(), length);
        EXPECT_EQ(0, std::memcmp(profile.data(), got, length));
      },
      &log);
}

TEST(AncillaryChunks, AProfileLongerThanItsDataIsNotWritten) {
  bytes profile = cat({be32(1000), bytes(96, 7)});  // claims 1000 bytes, holds 100
  Log log;
  const bytes file = write_png(
      [&](png_structp png, png_infop info) {
        char name[] = "short";
        png_set_iCCP(png, info, name, 0, reinterpret_cast<png_charp>(profile.data()),
                     static_cast<png_uint_32>(profile.size()));
      },
      &log, true);
  ASSERT_FALSE(file.empty()) << log.error;
  // The bad profile costs a warning and its own chunk, not the file: writing goes on and the image
  // is complete without iCCP.
  EXPECT_EQ((std::vector<std::string>{"Embedded profile length too large in iCCP chunk"}), log.warnings);
  EXPECT_EQ((std::vector<std::string>{"IHDR", "IDAT", "IEND"}), chunk_order(file));
}

TEST(AncillaryChunks, StandardOrderBeforeAndAfterThePalette) {
  Log log;
  const bytes file = write_png(
      [](png_structp png, png_infop info) {
        // The chunks are set in table order, with tIME second, yet the list below differs: the
        // position in the file comes from the writer, not from the order of the calls. bKGD and
        // hIST refer to palette entries and so must follow PLTE.
        for (const chunk_case &c : chunk_cases) c.set(png, info);
      },
      &log);
  EXPECT_EQ((std::vector<std::string>{"IHDR", "sRGB", "PLTE", "bKGD", "hIST", "oFFs", "pCAL", "tIME", "sPLT", "IDAT",
                                      "IEND"}),
            chunk_order(file));
}

TEST(UnknownChunks, WrittenWhereTheirLocationSaysAndKeptOnReading) {
  // Static, so that the hook below can use them without capturing anything.
  static png_byte a_data[] = {1, 2, 3}, b_data[] = {'b'}, c_data[] = {9, 8, 7, 6, 5};
  Log log;
  const bytes file = write_png(
      [](png_structp png, png_infop info) {
        png_unknown_chunk chunks[3] = {
            {"prVa", a_data, sizeof a_data, 0}, {"prVb", b_data, sizeof b_data, 0}, {"prVc", c_data, sizeof c_data, 0}};
        png_set_unknown_chunks(png, info, chunks, 3);
        // Locations are given by index after the chunks are added: 0 goes between IHDR and PLTE, 1
        // between PLTE and the image data, 2 after the image data.
        png_set_unknown_chunk_location(png, info, 0, PNG_HAVE_IHDR);
        png_set_unknown_chunk_location(png, info, 1, PNG_HAVE_PLTE);
        png_set_unknown_chunk_location(png, info, 2, PNG_AFTER_IDAT);
        png_set_unknown_chunk_location(png, info, 3, PNG_AFTER_IDAT);  // no such chunk: ignored
      },
      &log);
  EXPECT_EQ((std::vector<std::string>{"IHDR", "prVa", "PLTE", "prVb", "IDAT", "prVc", "IEND"}), chunk_order(file));
  EXPECT_EQ((bytes{1, 2, 3}), chunk_data(file, "prVa"));
  EXPECT_EQ((bytes{9, 8, 7, 6, 5}), chunk_data(file, "prVc"));

  read_png(
      file,
      [](png_structp png, png_infop) {
        // Unknown chunks are kept at all only with a default mode that keeps them.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        // The list is packed as 5 bytes a name, four letters and a zero. The literal's own
        // terminator closes the third name, making 15 bytes for the count of 3.
        png_byte names[] = "prVa\0prVb\0prVc";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, names, 3);
      },
      [](png_structp png, png_infop info) {
        png_unknown_chunkp got = nullptr;
        ASSERT_EQ(3u, png_get_unknown_chunks(png, info, &got));
        // A `where` of 0 skips the location test in the loop; prVc's location is checked on its
        // own after it.
        const struct {
          const char *name;
          bytes data;
          int where;
        } want[] = {{"prVa", {1, 2, 3}, PNG_HAVE_IHDR}, {"prVb", {'b'}, PNG_HAVE_PLTE}, {"prVc", {9, 8, 7, 6, 5}, 0}};
        for (int i = 0; i < 3; i++) {
          EXPECT_STREQ(want[i].name, reinterpret_cast<const char *>(got[i].name));
          EXPECT_EQ(want[i].data, bytes(got[i].data, got[i].data + got[i].size));
          if (want[i].where != 0) {
            // The location is a set of bits, so it is tested with a mask and not for equality.
            EXPECT_TRUE(got[i].location & want[i].where) << i;
          }
        }
        EXPECT_TRUE(got[2].location & PNG_AFTER_IDAT);
        EXPECT_FALSE(got[0].location & PNG_HAVE_PLTE);
      },
      &log);
}

TEST(UnknownChunks, AReadCallbackThatTakesAChunkKeepsItOutOfTheRecord) {
  static png_byte data[] = {42};
  Log log;
  const bytes file = write_png(
      [](png_structp png, png_infop info) {
        png_unknown_chunk chunk = {"prVa", data, sizeof data, 0};
        png_set_unknown_chunks(png, info, &chunk, 1);
        png_set_unknown_chunk_location(png, info, 0, PNG_HAVE_IHDR);
      },
      &log);
  int seen = 0;
  read_png(
      file,
      [&](png_structp png, png_infop) {
        // The callback is a plain function pointer and cannot capture, so the counter travels as
        // the user pointer and is fetched back inside.
        png_set_read_user_chunk_fn(png, &seen, [](png_structp p, png_unknown_chunkp chunk) {
          ++*static_cast<int *>(png_get_user_chunk_ptr(p));
          // Five bytes, so the zero that ends the name is compared too.
          EXPECT_EQ(0, std::memcmp(chunk->name, "prVa", 5));
          EXPECT_EQ(1u, chunk->size);
          EXPECT_EQ(42, chunk->data[0]);
          // A positive result tells the reader that the chunk has been dealt with, so it is not
          // stored; the check below then finds no unknown chunks.
          return 1;
        });
      },
      [](png_structp png, png_infop info) {
        png_unknown_chunkp got = nullptr;
        EXPECT_EQ(0u, png_get_unknown_chunks(png, info, &got));
      },
      &log);
  EXPECT_EQ(1, seen);
}

namespace {

struct row_log {
  std::vector<std::pair<png_uint_32, int>> status;
  int transformed = 0;
};
// The status and transform callbacks are captureless and use this pointer to reach the test's log.
// It must point to a live row_log while write_png runs.
row_log *current_rows;

}  // namespace

TEST(WriterCallbacks, StatusAfterEveryRowAndTheUserTransformOnEach) {
  row_log rows;
  current_rows = &rows;
  Log log;
  const bytes file = write_png(
      [](png_structp png, png_infop) {
        png_set_write_status_fn(
            png, [](png_structp, png_uint_32 row, int pass) { current_rows->status.emplace_back(row, pass); });
        // Inverts every grey level of the rows handed in.
        png_set_write_user_transform_fn(png, [](png_structp, png_row_infop info, png_bytep data) {
          current_rows->transformed++;
          EXPECT_EQ(width, info->width);
          EXPECT_EQ(8, info->bit_depth);
          EXPECT_EQ(1, info->channels);
          for (png_uint_32 i = 0; i < info->rowbytes; i++) data[i] = static_cast<png_byte>(255 - data[i]);
        });
      },
      &log, true);
  ASSERT_FALSE(file.empty()) << log.error;
  EXPECT_EQ(static_cast<int>(height), rows.transformed);
  ASSERT_EQ(height, rows.status.size());
  for (uint32_t y = 0; y < height; y++) {
    // The callback gets the row number after the row is done, counting from 1: the first call
    // reports 1 and the last 3. The pass stays 0 as the image is not interlaced.
    EXPECT_EQ(y + 1, rows.status[y].first);
    EXPECT_EQ(0, rows.status[y].second);
  }
  Image decoded;
  std::string why;
  ASSERT_TRUE(reference_decode(file, &decoded, &why)) << why;
  // The file must hold the inverted levels. Pixel (4, 1) was handed in as 5 % 4 = 1, so 254 is
  // expected at index 9.
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) EXPECT_EQ(255 - (x + y) % 4, decoded.pixels[y * width + x]);
  current_rows = nullptr;
}

TEST(WriterCallbacks, InfoBeforeThePaletteThenTheRest) {
  Log log;
  const bytes file = write_png(
      [](png_structp png, png_infop info) {
        png_set_sRGB(png, info, 0);
        png_color_16 bg = {1, 0, 0, 0, 0};
        png_set_bKGD(png, info, &bg);
        // Writes the part ahead of the palette, here IHDR and sRGB. write_png's own png_write_info
        // then adds PLTE and bKGD without repeating them.
        png_write_info_before_PLTE(png, info);
        png_write_info_before_PLTE(png, info);  // a second call writes nothing
      },
      &log);
  EXPECT_EQ((std::vector<std::string>{"IHDR", "sRGB", "PLTE", "bKGD", "IDAT", "IEND"}), chunk_order(file));
}

TEST(Compression, SettingsShowInTheImageDataHeader) {
  struct compression_case {
    const char *name;
    hook set;
    uint32_t w, h;
    // The low four bits are the method; the high four are the base-2 logarithm of the window size
    // less 8. So 0x78 is a 32 KiB window, 0x18 is 512 bytes and 0x08 is 256.
    uint8_t cmf;  // RFC 1950: method 8 and the window size
    // The compression level class, from 0 for fastest to 3 for strongest, held in the top two bits
    // of the second header byte.
    int flevel;  // -1: not checked
    std::vector<std::string> warnings;
  };
  // 200x100 grey holds 20100 bytes with the filter bytes: more than a 16 KiB window, so the window
  // field of the header stays as set. 5x3 holds 18 bytes, and the writer shrinks the field to 256 bytes.
  const compression_case cases[] = {
      {"defaults", nullptr, 200, 100, 0x78, 2, {}},
      {"level 0", [](png_structp png, png_infop) { png_set_compression_level(png, 0); }, 200, 100, 0x78, 0, {}},
      {"level 9", [](png_structp png, png_infop) { png_set_compression_level(png, 9); }, 200, 100, 0x78, 3, {}},
      {"window 9", [](png_structp png, png_infop) { png_set_compression_window_bits(png, 9); }, 200, 100, 0x18, -1, {}},
      {"window 8 becomes 9",
       [](png_structp png, png_infop) { png_set_compression_window_bits(png, 8); },
       200,
       100,
       0x18,
       -1,
       {"Compression window is being reset to 512"}},
      {"small memory, Huffman only",
       [](png_structp png, png_infop) {
         // Method 8 is the one value accepted, so this case expects no warning. The header stays
         // 0x78 because neither memory level nor strategy is recorded in it.
         png_set_compression_mem_level(png, 1);
         png_set_compression_strategy(png, 2);
         png_set_compression_method(png, 8);
       },
       200,
       100,
       0x78,
       -1,
       {}},
      {"a small image's window shrinks", nullptr, 5, 3, 0x08, -1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    const bytes file = write_png(c.set, &log, true, c.w, c.h);
    ASSERT_FALSE(file.empty()) << log.error;
    EXPECT_EQ(c.warnings, log.warnings);
    const bytes idat = chunk_data(file, "IDAT");
    ASSERT_GE(idat.size(), 2u);
    EXPECT_EQ(c.cmf, idat[0]);
    // The two bytes read as one big-endian number must divide by 31, so a change to the window
    // field has to come with new check bits. For example, 78 9C is 30876, which is 31 * 996.
    EXPECT_EQ(0, (idat[0] * 256 + idat[1]) % 31);
    if (c.flevel >= 0) {
      EXPECT_EQ(c.flevel, idat[1] >> 6);
    }
    // The reference decoder wants the window to cover the image, which a window set smaller does not.
    std::vector<uint8_t> pixels;
    Image reference;
    std::string why;
    if (c.cmf == 0x18) {
      const Decoded d = decode(file);
      ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
      pixels = d.pixels;
    } else {
      ASSERT_TRUE(reference_decode(file, &reference, &why)) << why;
      pixels = reference.pixels;
    }
    ASSERT_EQ(size_t{c.w} * c.h, pixels.size());
    // i % w is the column and i / w the row. At width 200, i = 401 is pixel (1, 2), whose value is
    // 3.
    for (uint32_t i = 0; i < c.w * c.h; i++) ASSERT_EQ((i % c.w + i / c.w) % 4, pixels[i]) << i;
  }
}

TEST(Compression, OnlyMethod8IsAccepted) {
  Log log;
  // No setjmp is needed for the setters below, as each bad value is expected to give a warning and
  // return. The log keeps the warnings in call order, which the indexes further down rely on.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning);
  png_set_compression_method(png, 7);
  EXPECT_EQ((std::vector<std::string>{"Only compression method 8 is supported by PNG"}), log.warnings);
  png_set_compression_window_bits(png, 16);
  png_set_compression_window_bits(png, 7);
  ASSERT_EQ(3u, log.warnings.size());
  EXPECT_EQ("Only compression windows <= 32k supported by PNG", log.warnings[1]);
  EXPECT_EQ("Only compression windows >= 256 supported by PNG", log.warnings[2]);
  // No info record was created, so a null pointer is passed for it.
  png_destroy_write_struct(&png, nullptr);
}

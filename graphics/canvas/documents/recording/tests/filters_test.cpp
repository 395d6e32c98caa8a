/*
 * Runs data through the ASCII85, LZW and deflate encoders and checks what comes out: against exact
 * bytes, by decoding it back, and by the status reported when something underneath breaks. ASCII85
 * and deflate are streams stacked on another stream, so filter() writes through one into a memory
 * stream and reads the result after the filter is destroyed, when its held-back tail has come out.
 * LZW is a single call on a whole buffer, wrapped by lzw(). The decoding side is
 * support/filter_decoders.h and inflate_all(). Inputs come from a seeded generator, so a failure
 * repeats on the next run.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters.h"
#include "squeeze.h"
#include "support/filter_decoders.h"

namespace {

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed, int alphabet = 256) {
  std::vector<uint8_t> v(n);
  for (auto &b : v) {
    // The byte is taken from the top of the state, since the low bits of a generator of this kind
    // repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((seed >> 24) % alphabet);
  }
  return v;
}

// Runs `data` through a filter stream over a memory stream, in pieces of `piece` bytes.
std::string filter(canvas_output_stream_t *(*create)(canvas_output_stream_t *), const std::vector<uint8_t> &data,
                   size_t piece = 1 << 20) {
  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_output_stream_t *stream = create(memory);
  for (size_t i = 0; i < data.size(); i += piece)
    _canvas_output_stream_write(stream, data.data() + i, static_cast<unsigned>(std::min(piece, data.size() - i)));
  // The filter goes first, as destroying it writes its tail into `memory`. The memory stream must
  // still be open when its bytes are copied below, because closing it empties it.
  EXPECT_EQ(_canvas_output_stream_destroy(stream), CANVAS_STATUS_SUCCESS);
  const unsigned char *bytes = _canvas_memory_stream_data(memory);
  std::string out(bytes ? reinterpret_cast<const char *>(bytes) : "", _canvas_memory_stream_length(memory));
  _canvas_output_stream_destroy(memory);
  return out;
}

TEST(Filters, Ascii85Cases) {
  struct row {
    std::vector<uint8_t> in;
    const char *out;
  } rows[] = {
      {{}, "~>"},
      {{0, 0, 0, 0}, "z~>"},
      {{0, 0, 0}, "!!!!~>"},
      {{0xff, 0xff, 0xff, 0xff}, "s8W-!~>"},
      {{0, 0, 0, 0, 0xff}, "zrr~>"},
      {{'M', 'a', 'n', ' '}, "9jqo^~>"},
  };
  // In the fifth row the lone 0xff is padded to 0xff000000; its first two base-85 digits are 81
  // and 81, both written as 'r' ('!' + 81). Three zero bytes give "!!!!" because 'z' stands for a
  // full group of four.
  for (const auto &r : rows) EXPECT_EQ(filter(_canvas_base85_stream_create, r.in), r.out);
}

TEST(Filters, Ascii85RoundTripsWhateverThePieces) {
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 1000u, 4099u}) {
    // Even sizes draw from 0 and 1 alone, so groups of four zeros, the 'z' case, can turn up in
    // them; odd sizes use the full byte range.
    std::vector<uint8_t> data = random_bytes(n, static_cast<uint32_t>(n), n % 2 ? 256 : 2);
    std::string whole = filter(_canvas_base85_stream_create, data);
    // Pieces of 1, 3 and 7 bytes cut through the four-byte groups, so a partial group has to be
    // carried from one write to the next.
    for (size_t piece : {1u, 3u, 7u}) EXPECT_EQ(filter(_canvas_base85_stream_create, data, piece), whole);
    std::vector<uint8_t> back;
    ASSERT_TRUE(canvas_test::ascii85_decode(whole, back)) << n;
    EXPECT_EQ(back, data) << n;
  }
}

std::vector<uint8_t> lzw(const std::vector<uint8_t> &data) {
  // `length` goes in as the input size and comes back as the output size; the returned buffer is
  // the caller's to free.
  unsigned long length = data.size();
  unsigned char *out = _canvas_lzw_compress(data.data(), &length);
  std::vector<uint8_t> v(out, out + length);
  std::free(out);
  return v;
}

TEST(Filters, LzwSingleByteIsThreeNineBitCodes) {
  std::vector<uint8_t> out = lzw({'A'});
  // 256, 65, 257 in 9 bits each: 100000000 001000001 100000001 + 5 zero bits.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x10, 0x60, 0x20}));
  unsigned long length = 0;
  EXPECT_EQ(_canvas_lzw_compress(nullptr, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(Filters, LzwRoundTripsAndChangesWidthEarly) {
  struct row {
    std::vector<uint8_t> data;
    bool expect_clear;
  } rows[] = {
      {random_bytes(300000, 1), true},
      {random_bytes(20000, 2, 4), true},
      {std::vector<uint8_t>(100000, 0), false},
      {random_bytes(700, 3), false},
  };
  for (const auto &r : rows) {
    std::vector<uint8_t> out = lzw(r.data), back;
    std::vector<int> codes, widths;
    ASSERT_TRUE(canvas_test::lzw_decode(out, back, &codes, &widths));
    EXPECT_EQ(back, r.data);
    // A clear after the first code comes in 12 bits exactly when code 4095 was assigned.
    size_t clears = 0;
    // Starts at 1 to pass over the clear code that opens the data. Reading widths[i + 1] stays in
    // range because a successful decode ends on code 257, so a clear is never the last code.
    for (size_t i = 1; i < codes.size(); ++i)
      if (codes[i] == 256) {
        ++clears;
        EXPECT_EQ(widths[i], 12);
        EXPECT_EQ(widths[i + 1], 9);
      }
    EXPECT_EQ(clears != 0, r.expect_clear);
  }
}

// The decoder adds a table entry for the last data code too, so the end-of-data code comes in the width that
// entry brings: inputs ending at every distance from a width change must decode.
TEST(Filters, LzwEndCodeTakesTheWidthOfTheDecodersLastEntry) {
  int failures = 0;
  // The seed is fixed, so each input is the previous one plus a byte. The decoder goes from 9 to
  // 10 bits after its 254th data code, when its table holds 511 entries. Five failures end the
  // loop to keep the log short.
  for (size_t n = 1; n <= 1000 && failures < 5; ++n) {
    std::vector<uint8_t> data = random_bytes(n, 7);
    std::vector<uint8_t> out = lzw(data), back;
    if (!canvas_test::lzw_decode(out, back) || back != data) {
      ADD_FAILURE() << "input of " << n << " bytes";
      ++failures;
    }
  }
}

std::vector<uint8_t> inflate_all(const std::string &in) {
  z_stream_rec z = {};
  EXPECT_EQ(inflateInit_(&z, SQ_VERSION_TEXT, sizeof z), STATUS_OK);
  std::vector<uint8_t> out(1 << 16);
  std::vector<uint8_t> result;
  z.in_ptr = reinterpret_cast<const uint8_t *>(in.data());
  z.in_left = static_cast<uint32_t>(in.size());
  int status;
  do {
    z.out_ptr = out.data();
    z.out_left = static_cast<uint32_t>(out.size());
    status = inflate(&z, FLUSH_NONE);
    // The decoder has moved out_ptr past what it produced, so this range is this round's output;
    // the same buffer serves the next round.
    result.insert(result.end(), out.data(), z.out_ptr);
  } while (status == STATUS_OK);
  EXPECT_EQ(status, STATUS_STREAM_END);
  inflateEnd(&z);
  return result;
}

TEST(Filters, DeflateInflatesBack) {
  for (size_t n : {0u, 1u, 16384u, 16385u, 100000u}) {
    std::vector<uint8_t> data = random_bytes(n, 9, 16);
    std::string out = filter(_canvas_deflate_stream_create, data);
    // Equal output for 1000-byte pieces and for one write shows that the boundaries between writes
    // leave no trace in the compressed data.
    EXPECT_EQ(filter(_canvas_deflate_stream_create, data, 1000), out);
    EXPECT_EQ(inflate_all(out), data) << n;
  }
}

canvas_status_t fail_write(void *, const unsigned char *, unsigned int) { return CANVAS_STATUS_WRITE_ERROR; }

TEST(Filters, FailedOutputIsReportedAndEnds) {
  for (auto create : {_canvas_base85_stream_create, _canvas_deflate_stream_create}) {
    canvas_output_stream_t *output = _canvas_output_stream_create(fail_write, nullptr, nullptr);
    canvas_output_stream_t *stream = create(output);
    std::vector<uint8_t> data = random_bytes(70000, 4);
    _canvas_output_stream_write(stream, data.data(), static_cast<unsigned>(data.size()));
    // Destroy returns the error whether it arose in the write or while closing. The filter does
    // not own `output`, which stays usable for the second filter and is destroyed on its own.
    EXPECT_EQ(_canvas_output_stream_destroy(stream), CANVAS_STATUS_WRITE_ERROR);
    // Over a stream that has failed already, the filter is born in that error.
    canvas_output_stream_t *late = create(output);
    EXPECT_EQ(_canvas_output_stream_get_status(late), CANVAS_STATUS_WRITE_ERROR);
    _canvas_output_stream_destroy(late);
    _canvas_output_stream_destroy(output);
  }
}

TEST(Filters, DeflateStopsOnACompressorError) {
  // A compressor that has lost its state answers a stream error: close must end and report no memory.
  canvas_output_stream_t *memory = _canvas_memory_stream_create();
  canvas_output_stream_t *stream = _canvas_deflate_stream_create(memory);
  auto *record = reinterpret_cast<canvas_deflate_stream_t *>(stream);
  // Kept so that the compressor's state can be put back for deflateEnd to free.
  void *engine = record->zlib.engine;
  std::vector<uint8_t> data = random_bytes(20000, 5);
  _canvas_output_stream_write(stream, data.data(), 100);
  record->zlib.engine = nullptr;
  _canvas_output_stream_write(stream, data.data(), static_cast<unsigned>(data.size()));
  EXPECT_EQ(_canvas_output_stream_get_status(stream), CANVAS_STATUS_NO_MEMORY);
  record->zlib.engine = engine;
  record->failed = false;
  record->zlib.engine = nullptr;
  canvas_status_t status = _canvas_output_stream_close(stream);
  record->zlib.engine = engine;
  deflateEnd(&record->zlib);
  EXPECT_EQ(status, CANVAS_STATUS_NO_MEMORY);
  // The stream is closed already, so this frees the record without running its close function on
  // the ended compressor.
  _canvas_output_stream_destroy(stream);
  _canvas_output_stream_destroy(memory);
}

}  // namespace

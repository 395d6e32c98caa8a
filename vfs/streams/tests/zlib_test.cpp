// The zlib compressor and decompressor: round trips in the three wrappings at every level through the
// converter streams with random read and write sizes, Debian's own .gz files, squeeze's one-shot and
// gzip-file readers as the judge of what the compressor writes, the gzip header, truncated and
// mis-wrapped input, flushing, and areas beyond the engine's 32-bit counters.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <random>

#include "squeeze.h"
#include "support/checksums.h"
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// The switch in expect_squeeze_reads has no default, so a wrapping added here needs a case there
// too, or squeeze does not check its output.
const GZlibCompressorFormat FORMATS[] = {G_ZLIB_COMPRESSOR_FORMAT_ZLIB, G_ZLIB_COMPRESSOR_FORMAT_GZIP,
                                         G_ZLIB_COMPRESSOR_FORMAT_RAW};
// -1 asks for the default level and 0 stores without compressing. With three wrappings these five
// levels give 15 combinations per input.
const int LEVELS[] = {-1, 0, 1, 6, 9};

// Sizes from 1 byte to 1 MiB, mostly small, each scale as likely as the next.
std::vector<size_t> random_sizes(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<size_t> sizes;
  for (size_t i = 0; i < count; i++) {
    int scale = std::uniform_int_distribution<int>(0, 20)(rng);
    // The size comes from the upper half of a power of two: scale 4 gives 8 to 16, scale 20 gives
    // 524288 to 1048576. At scale 0 the half is 0, and the lower bound of 1 keeps out a zero size,
    // which convert_by_writes would report as a failed write and read_all_with_sizes would take
    // for the end of the stream.
    size_t top = size_t(1) << scale;
    sizes.push_back(std::uniform_int_distribution<size_t>(std::max<size_t>(1, top / 2), top)(rng));
  }
  return sizes;
}

// convert_by_writes closes the converter stream, so the result includes the final block and any
// trailer. It cycles through write_sizes, so that list must not be empty unless data is.
std::vector<uint8_t> compress_through_stream(const std::vector<uint8_t> &data, GZlibCompressorFormat format, int level,
                                             const std::vector<size_t> &write_sizes) {
  Ref<GZlibCompressor> compressor(g_zlib_compressor_new(format, level));
  return convert_by_writes(G_CONVERTER(compressor.get()), data, write_sizes);
}

// The stream keeps its own copy of the bytes.
Ref<GInputStream> decompressing(const std::vector<uint8_t> &compressed, GZlibCompressorFormat format) {
  // The extra byte keeps the pointer non-null for empty input, since g_malloc(0) returns NULL. The
  // truncation test gets here with no bytes when it cuts at 0.
  auto *copy = static_cast<uint8_t *>(g_malloc(compressed.size() + 1));
  std::copy(compressed.begin(), compressed.end(), copy);
  Ref<GInputStream> base(g_memory_input_stream_new_from_data(copy, static_cast<gssize>(compressed.size()), g_free));
  Ref<GZlibDecompressor> decompressor(g_zlib_decompressor_new(format));
  return Ref<GInputStream>(g_converter_input_stream_new(base, G_CONVERTER(decompressor.get())));
}

// RFC 1950 around raw deflate data: a header for a 32 KiB window and the Adler-32 of the contents.
std::vector<uint8_t> zlib_wrap(const std::vector<uint8_t> &raw, const std::vector<uint8_t> &original) {
  // Read as one big-endian number, the two header bytes must be a multiple of 31: 0x7801 is 30721,
  // or 31 times 991.
  std::vector<uint8_t> out = {0x78, 0x01};
  out.insert(out.end(), raw.begin(), raw.end());
  uint32_t adler = reference_adler32(original.data(), original.size());
  // The checksum goes out highest byte first. For the single byte "x" both halves of the sum are
  // 121, so 0x00790079 becomes 00 79 00 79.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

std::vector<uint8_t> squeeze_uncompress(const std::vector<uint8_t> &zlib_data, size_t expected_size) {
  // The spare byte leaves room for output that is one byte too long, which then shows as a wrong
  // length in the comparison.
  std::vector<uint8_t> out(expected_size + 1);
  uint32_t length = static_cast<uint32_t>(out.size());
  int status = uncompress(out.data(), &length, zlib_data.data(), static_cast<uint32_t>(zlib_data.size()));
  EXPECT_EQ(status, STATUS_OK);
  // A failure yields an empty vector, so leftover buffer contents do not reach the caller's
  // comparison.
  out.resize(status == STATUS_OK ? length : 0);
  return out;
}

std::vector<uint8_t> squeeze_gzread(const std::vector<uint8_t> &gzip_data) {
  char *path = nullptr;
  int fd = g_file_open_tmp("streamio-gz-XXXXXX", &path, nullptr);
  // The checks here are EXPECTs because the ASSERT macros return without a value, which a function
  // returning a vector cannot do.
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, gzip_data.data(), gzip_data.size()), static_cast<ssize_t>(gzip_data.size()));
  close(fd);
  std::vector<uint8_t> out;
  gzhandle *gz = gzopen(path, "rb");
  EXPECT_NE(gz, nullptr);
  uint8_t buffer[65536];
  // The loop ends at the end of the data, 0, and at a read error, a negative count. After an error
  // the caller gets just what was read before it.
  int n;
  while (gz != nullptr && (n = gzread(gz, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  if (gz != nullptr) gzclose(gz);
  unlink(path);
  g_free(path);
  return out;
}

// What squeeze itself makes of the compressor's output, per wrapping, with the trailer checked against the
// RFCs' own checksum definitions.
void expect_squeeze_reads(const std::vector<uint8_t> &compressed, GZlibCompressorFormat format,
                          const std::vector<uint8_t> &original) {
  switch (format) {
    case G_ZLIB_COMPRESSOR_FORMAT_ZLIB:
      // Two header bytes and a four-byte checksum. The check also keeps the trailer read below
      // inside the vector.
      ASSERT_GE(compressed.size(), 6u);
      EXPECT_EQ(load_be32(compressed.data() + compressed.size() - 4),
                reference_adler32(original.data(), original.size()));
      EXPECT_TRUE(same_bytes(squeeze_uncompress(compressed, original.size()), original));
      break;
    case G_ZLIB_COMPRESSOR_FORMAT_GZIP:
      // Ten header bytes and eight trailer bytes. The trailer is little-endian, unlike zlib's: the
      // CRC-32 starts 8 bytes from the end and the length, modulo 2 to the 32nd, 4 bytes from it.
      ASSERT_GE(compressed.size(), 18u);
      EXPECT_EQ(load_le32(compressed.data() + compressed.size() - 8),
                reference_crc32(original.data(), original.size()));
      EXPECT_EQ(load_le32(compressed.data() + compressed.size() - 4), static_cast<uint32_t>(original.size()));
      EXPECT_TRUE(same_bytes(squeeze_gzread(compressed), original));
      break;
    case G_ZLIB_COMPRESSOR_FORMAT_RAW:
      // Raw output has neither header nor checksum, while uncompress takes the zlib form, so the
      // wrapper is put around it first.
      EXPECT_TRUE(same_bytes(squeeze_uncompress(zlib_wrap(compressed, original), original.size()), original));
      break;
  }
}

TEST(Zlib, RoundTripsInEveryWrappingAndLevel) {
  const std::vector<uint8_t> inputs[] = {licence_text(400000), system_binary(300000)};
  // Each call of random_sizes takes a new seed, two per combination and 30 per input, so writes
  // and reads are split at different places.
  uint32_t seed = 1;
  for (const auto &data : inputs) {
    // The data helpers return fewer bytes, or none, when their files are missing, and an empty
    // input would prove little.
    ASSERT_GT(data.size(), 100000u);
    for (GZlibCompressorFormat format : FORMATS)
      for (int level : LEVELS) {
        SCOPED_TRACE(testing::Message() << "format " << format << " level " << level);
        std::vector<uint8_t> compressed = compress_through_stream(data, format, level, random_sizes(seed++, 200));
        // Squeeze judges the output before the decompressor sees it, so a mistake shared by
        // compressor and decompressor cannot cancel out.
        expect_squeeze_reads(compressed, format, data);
        Ref<GInputStream> s = decompressing(compressed, format);
        EXPECT_TRUE(same_bytes(read_all_with_sizes(s, random_sizes(seed++, 200)), data));
      }
  }
}

TEST(Zlib, DebiansGzipFilesReadThroughTheGzipWrapping) {
  std::vector<std::string> paths;
  // With an error code, the iterator's constructor does not throw for a missing directory but
  // gives an empty range, which leads to the skip below.
  std::error_code ec;
  for (const auto &entry : std::filesystem::recursive_directory_iterator("/usr/share/doc", ec))
    if (entry.is_regular_file() && entry.path().extension() == ".gz") paths.push_back(entry.path());
  // Directory order is unspecified; sorting makes the sample the same on each run over the same
  // files.
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) GTEST_SKIP() << "no .gz files under /usr/share/doc";
  int checked = 0;
  // The step spreads the sample over the sorted list: 250 paths give a step of 4. Below 60 paths
  // the quotient is 0, and the lower bound of 1 keeps the loop moving.
  for (size_t i = 0; i < paths.size() && checked < 60; i += std::max<size_t>(1, paths.size() / 60)) {
    std::vector<uint8_t> file = read_file(paths[i]);
    if (file.size() < 18) continue;
    SCOPED_TRACE(paths[i]);
    Ref<GInputStream> s = decompressing(file, G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    std::vector<uint8_t> out = read_all_with_sizes(s, {4096, 17, 100000});
    // One member per file: its trailer holds the CRC-32 and length of what came out.
    EXPECT_EQ(load_le32(file.data() + file.size() - 8), reference_crc32(out.data(), out.size()));
    EXPECT_EQ(load_le32(file.data() + file.size() - 4), static_cast<uint32_t>(out.size()));
    checked++;
  }
  EXPECT_GT(checked, 10);
}

TEST(Zlib, TheEmptyGzipMemberAndTheHeader) {
  // With no data there is no write, so closing the stream has to produce the whole member: ten
  // header bytes, two of deflate data and an eight-byte trailer that is zero because the CRC-32
  // and length of nothing are 0.
  EXPECT_EQ(compress_through_stream({}, G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1, {1}),
            (std::vector<uint8_t>{0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x0b, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Level 9 sets the extra-flags byte to 2, levels 0 and 1 set it to 4, and the others listed, the
  // default included, leave it 0.
  const struct {
    int level;
    uint8_t extra_flags;
  } cases[] = {{9, 2}, {0, 4}, {1, 4}, {6, 0}, {-1, 0}, {5, 0}};
  for (const auto &c : cases) {
    std::vector<uint8_t> out = compress_through_stream(bytes_of("header"), G_ZLIB_COMPRESSOR_FORMAT_GZIP, c.level,
                                                       {100});
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[8], c.extra_flags) << "level " << c.level;
    EXPECT_EQ(out[9], 11) << "the operating-system byte";
  }
}

TEST(Zlib, TruncationAtEveryByteNeedsMoreInput) {
  std::vector<uint8_t> data = licence_text(3000);
  for (GZlibCompressorFormat format : FORMATS) {
    std::vector<uint8_t> compressed = compress_through_stream(data, format, 6, {1000});
    // Cut 0 is an empty input. The full length is left out because it decodes normally. The last
    // cuts of zlib and gzip lose trailer bytes alone, and even then the stream must not count as
    // complete.
    for (size_t cut = 0; cut < compressed.size(); cut++) {
      SCOPED_TRACE(testing::Message() << "format " << format << " cut at " << cut);
      std::vector<uint8_t> truncated(compressed.begin(), compressed.begin() + cut);
      Ref<GInputStream> s = decompressing(truncated, format);
      std::vector<uint8_t> buffer(1024);
      Error error;
      gssize n;
      int reads = 0;
      // Reads may first hand out what the prefix holds, and the error follows. The limit stops the
      // test if data kept coming without end.
      while ((n = g_input_stream_read(s, buffer.data(), buffer.size(), nullptr, error.out())) > 0)
        ASSERT_LT(++reads, 100);
      // The result must be -1 and not 0, or a cut stream would look like one that ended normally.
      ASSERT_EQ(n, -1);
      expect_io_error(error, G_IO_ERROR_PARTIAL_INPUT, "Need more input");
    }
  }
}

TEST(Zlib, TheWrongWrapperIsInvalidData) {
  std::vector<uint8_t> data = licence_text(5000);
  const struct {
    GZlibCompressorFormat written, read;
  } cases[] = {{G_ZLIB_COMPRESSOR_FORMAT_ZLIB, G_ZLIB_COMPRESSOR_FORMAT_GZIP},
               {G_ZLIB_COMPRESSOR_FORMAT_GZIP, G_ZLIB_COMPRESSOR_FORMAT_ZLIB}};
  for (const auto &c : cases) {
    Ref<GInputStream> s = decompressing(compress_through_stream(data, c.written, 6, {5000}), c.read);
    std::vector<uint8_t> buffer(100);
    Error error;
    // The wrapper is at the front of the data, so the very first read has to fail, before any
    // output.
    EXPECT_EQ(g_input_stream_read(s, buffer.data(), buffer.size(), nullptr, error.out()), -1);
    expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Invalid compressed data");
  }
}

// A flush makes everything written so far decodable without the rest of the stream.
TEST(Zlib, FlushingMakesTheDataSoFarDecodable) {
  std::vector<uint8_t> data = licence_text(20000);
  Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  // Raw data has no trailer, so the bytes a flush adds are the last ones in the output.
  Ref<GZlibCompressor> compressor(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW, 6));
  Ref<GOutputStream> s(g_converter_output_stream_new(base, G_CONVERTER(compressor.get())));
  Error error;
  ASSERT_TRUE(g_output_stream_write_all(s, data.data(), data.size(), nullptr, nullptr, error.out()));
  ASSERT_TRUE(g_output_stream_flush(s, nullptr, error.out()));
  // Taken while s is still open: closing would add the final block, and the test would no longer
  // show what the flush alone achieves.
  std::vector<uint8_t> flushed = memory_output_bytes(base);
  ASSERT_GE(flushed.size(), 4u);
  // The flush ends in an empty stored block: its length 0 as 00 00, then the complement of that
  // length, FF FF.
  EXPECT_EQ(std::vector<uint8_t>(flushed.end() - 4, flushed.end()), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));

  Ref<GZlibDecompressor> decompressor(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW));
  // The spare room keeps the output from filling up, so it is the end of the input that ends the
  // call.
  std::vector<uint8_t> out(data.size() + 100);
  gsize read = 0, written = 0;
  GConverterResult res = g_converter_convert(G_CONVERTER(decompressor.get()), flushed.data(), flushed.size(),
                                             out.data(), out.size(), G_CONVERTER_NO_FLAGS, &read, &written,
                                             error.out());
  // The result is CONVERTED and not FINISHED because a flush does not write a final block.
  EXPECT_EQ(res, G_CONVERTER_CONVERTED);
  EXPECT_EQ(read, flushed.size());
  out.resize(written);
  EXPECT_TRUE(same_bytes(out, data));
  // Once everything is out, the decompressor's flush is complete.
  res = g_converter_convert(G_CONVERTER(decompressor.get()), nullptr, 0, out.data(), 1, G_CONVERTER_FLUSH, &read,
                            &written, error.out());
  EXPECT_EQ(res, G_CONVERTER_FLUSHED);
}

TEST(Zlib, ConverterResultsAndReset) {
  Ref<GZlibCompressor> compressor(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 6));
  GConverter *c = G_CONVERTER(compressor.get());
  std::vector<uint8_t> out(1000);
  gsize read = 0, written = 0;
  Error error;
  // The first call writes the zlib header; then, without input or flush, the engine cannot progress.
  EXPECT_EQ(
      g_converter_convert(c, nullptr, 0, out.data(), out.size(), G_CONVERTER_NO_FLAGS, &read, &written, error.out()),
      G_CONVERTER_CONVERTED);
  EXPECT_EQ(written, 2u);
  // Output continues 2 bytes in, behind the header that the first call wrote.
  EXPECT_EQ(g_converter_convert(c, nullptr, 0, out.data() + 2, out.size() - 2, G_CONVERTER_NO_FLAGS, &read, &written,
                                error.out()),
            G_CONVERTER_ERROR);
  expect_io_error(error, G_IO_ERROR_PARTIAL_INPUT, "Need more input");
  // A flush takes two calls: output, then nothing left.
  EXPECT_EQ(
      g_converter_convert(c, "abc", 3, out.data() + 2, out.size() - 2, G_CONVERTER_FLUSH, &read, &written, error.out()),
      G_CONVERTER_CONVERTED);
  EXPECT_EQ(read, 3u);
  EXPECT_GT(written, 0u);
  EXPECT_EQ(g_converter_convert(c, nullptr, 0, out.data(), out.size(), G_CONVERTER_FLUSH, &read, &written, error.out()),
            G_CONVERTER_FLUSHED);
  // Ending the input completes the stream even though no bytes are offered. The output lands at
  // the start of out again, over the earlier bytes, as this first stream is not decoded.
  EXPECT_EQ(g_converter_convert(c, nullptr, 0, out.data(), out.size(), G_CONVERTER_INPUT_AT_END, &read, &written,
                                error.out()),
            G_CONVERTER_FINISHED);
  // A finished converter needs a reset before it can start another stream. The next call then
  // writes a fresh header, which is why its output alone decodes below.
  g_converter_reset(c);
  EXPECT_EQ(
      g_converter_convert(c, "x", 1, out.data(), out.size(), G_CONVERTER_INPUT_AT_END, &read, &written, error.out()),
      G_CONVERTER_FINISHED);
  std::vector<uint8_t> stream(out.begin(), out.begin() + written);
  EXPECT_EQ(squeeze_uncompress(stream, 1), bytes_of("x"));

  GZlibCompressorFormat format;
  int level;
  // Format and level must still be those given at construction, in spite of the reset.
  g_object_get(compressor.get(), "format", &format, "level", &level, nullptr);
  EXPECT_EQ(format, G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
  EXPECT_EQ(level, 6);
}

// The asynchronous close of a compressing stream writes the trailer, as the synchronous close does.
TEST(Zlib, AsynchronousCloseWritesTheTrailer) {
  std::vector<uint8_t> data = licence_text(50000);
  Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Ref<GZlibCompressor> compressor(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 6));
  Ref<GOutputStream> s(g_converter_output_stream_new(base, G_CONVERTER(compressor.get())));
  AsyncCapture write;
  g_output_stream_write_async(s, data.data(), data.size(), 0, nullptr, AsyncCapture::callback, &write);
  write.wait();
  ASSERT_EQ(g_output_stream_write_finish(s, write.result, nullptr), static_cast<gssize>(data.size()));
  AsyncCapture close;
  g_output_stream_close_async(s, 0, nullptr, AsyncCapture::callback, &close);
  // The close has to complete before the memory stream is read, because the last compressed bytes
  // and the trailer reach it during the close.
  close.wait();
  Error error;
  ASSERT_TRUE(g_output_stream_close_finish(s, close.result, error.out())) << error.message();
  expect_squeeze_reads(memory_output_bytes(base), G_ZLIB_COMPRESSOR_FORMAT_GZIP, data);
}

// Trailing bytes after a gzip member written into a decompressing output stream fail the write instead of
// looping for ever.
TEST(Zlib, BytesAfterTheEndOfADecompressedStream) {
  std::vector<uint8_t> data = licence_text(10000);
  std::vector<uint8_t> compressed = compress_through_stream(data, G_ZLIB_COMPRESSOR_FORMAT_GZIP, 6, {100000});
  compressed.insert(compressed.end(), {'j', 'u', 'n', 'k'});
  Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Ref<GZlibDecompressor> decompressor(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  Ref<GOutputStream> s(g_converter_output_stream_new(base, G_CONVERTER(decompressor.get())));
  gsize written = 0;
  Error error;
  EXPECT_FALSE(g_output_stream_write_all(s, compressed.data(), compressed.size(), &written, nullptr, error.out()));
  // written counts what was taken before the failure: the whole member, without the four extra
  // bytes.
  EXPECT_EQ(written, compressed.size() - 4);
  expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Data after the end of the converted stream");
  EXPECT_EQ(g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(base.get())), data.size());
}

// Address space beyond 4 GiB that costs nothing until touched.
struct Mapping {
  explicit Mapping(size_t size) : size(size) {
    // Fresh anonymous pages read as zeros, which the test relies on for its all-zero input. A
    // failed mmap gives MAP_FAILED and not null, so users compare data with that.
    data = static_cast<uint8_t *>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  }
  ~Mapping() {
    if (data != MAP_FAILED) munmap(data, size);
  }
  uint8_t *data;
  size_t size;
};

// The cast comes first because shifting a plain int by 32 is undefined; size_t itself must be 64
// bits wide.
const size_t FOUR_GIB = size_t(1) << 32;

// Each engine call gets at most 4 GiB - 1 of each area, and the counts reported are the true ones: a size cut
// to its low 32 bits would offer 5 input bytes and 1 output byte here.
TEST(Zlib, AreasBeyondTheEngineCounters) {
  std::vector<uint8_t> data = licence_text(100000);
  // compressBound gives the worst-case size, so compress cannot run out of room.
  std::vector<uint8_t> compressed(compressBound(static_cast<uint32_t>(data.size())));
  uint32_t compressed_size = static_cast<uint32_t>(compressed.size());
  ASSERT_EQ(compress(compressed.data(), &compressed_size, data.data(), static_cast<uint32_t>(data.size())), STATUS_OK);

  Mapping in(FOUR_GIB + 5);
  Mapping out(FOUR_GIB + 1);
  ASSERT_NE(in.data, MAP_FAILED);
  ASSERT_NE(out.data, MAP_FAILED);
  // The zeros behind the stream are offered as input too. That read equals compressed_size below
  // shows the decompressor stops at the stream's own end.
  memcpy(in.data, compressed.data(), compressed_size);
  Ref<GZlibDecompressor> decompressor(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB));
  gsize read = 0, written = 0;
  Error error;
  EXPECT_EQ(g_converter_convert(G_CONVERTER(decompressor.get()), in.data, in.size, out.data, out.size,
                                G_CONVERTER_NO_FLAGS, &read, &written, error.out()),
            G_CONVERTER_FINISHED);
  EXPECT_EQ(read, compressed_size);
  ASSERT_EQ(written, data.size());
  EXPECT_EQ(memcmp(out.data, data.data(), data.size()), 0);

  // Compressing into an output area beyond the counters finishes in one call.
  Ref<GZlibCompressor> compressor(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 6));
  EXPECT_EQ(g_converter_convert(G_CONVERTER(compressor.get()), data.data(), data.size(), out.data, out.size,
                                G_CONVERTER_INPUT_AT_END, &read, &written, error.out()),
            G_CONVERTER_FINISHED);
  EXPECT_EQ(read, data.size());
  EXPECT_TRUE(same_bytes(squeeze_uncompress(std::vector<uint8_t>(out.data, out.data + written), data.size()), data));

  // And from an input area beyond them: the stored level consumes about what fits the output, and the
  // bytes it says it consumed are the ones that come back.
  Ref<GZlibCompressor> stored(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 0));
  Mapping zeros(FOUR_GIB + 10);
  ASSERT_NE(zeros.data, MAP_FAILED);
  std::vector<uint8_t> result(100000);
  ASSERT_EQ(g_converter_convert(G_CONVERTER(stored.get()), zeros.data, zeros.size, result.data(), 1000,
                                G_CONVERTER_NO_FLAGS, &read, &written, error.out()),
            G_CONVERTER_CONVERTED);
  // The low 32 bits of the input size are 10, so a size cut to them could not lead to more than 10
  // bytes consumed.
  EXPECT_GT(read, 10u);
  EXPECT_LE(written, 1000u);
  // The calls below overwrite read and written, so the counts of the first call are kept here.
  gsize consumed = read;
  gsize total_out = written;
  GConverterResult res;
  // Offers no further input and drains what the compressor still holds, each time behind the bytes
  // already in result. The loop ends at FINISHED, or through the ASSERT on an error.
  do {
    res = g_converter_convert(G_CONVERTER(stored.get()), nullptr, 0, result.data() + total_out,
                              result.size() - total_out, G_CONVERTER_INPUT_AT_END, &read, &written, error.out());
    ASSERT_NE(res, G_CONVERTER_ERROR) << error.message();
    total_out += written;
  } while (res != G_CONVERTER_FINISHED);
  result.resize(total_out);
  EXPECT_TRUE(same_bytes(squeeze_uncompress(result, consumed), std::vector<uint8_t>(consumed, 0)));
}

}  // namespace

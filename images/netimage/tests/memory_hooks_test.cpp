// The memory, message and CRC services a program reaches directly: its own allocator set after creation,
// allocation failures as errors or as null, replaced message handlers, the running chunk CRC, and who frees
// the rows of an info record.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "support/png_test_support.h"

using namespace nitest;

namespace {

png_structp plain_reader(Log *log) {
  return png_create_read_struct(PNG_LIBPNG_VER_STRING, log, log_error, log_warning);
}

}  // namespace

TEST(MemoryHooks, SetMemFnRoutesLaterBlocksThroughTheCallersAllocator) {
  Log log;
  png_structp png = plain_reader(&log);
  AllocStats stats;
  png_set_mem_fn(png, &stats, counting_malloc, counting_free);
  EXPECT_EQ(&stats, png_get_mem_ptr(png));

  png_voidp block = png_malloc(png, 100);
  ASSERT_NE(nullptr, block);
  std::memset(block, 0xA5, 100);
  EXPECT_EQ(1, stats.calls);
  EXPECT_EQ(100, stats.bytes);
  EXPECT_EQ(1, stats.live);
  png_free(png, block);
  EXPECT_EQ(0, stats.live);

  // Size 0 and a null record allocate nothing; freeing null does nothing.
  EXPECT_EQ(nullptr, png_malloc(png, 0));
  EXPECT_EQ(nullptr, png_malloc(nullptr, 10));
  png_free(png, nullptr);
  EXPECT_EQ(1, stats.calls);

  // The default routines bypass the caller's allocator.
  block = png_malloc_default(png, 64);
  ASSERT_NE(nullptr, block);
  png_free_default(png, block);
  EXPECT_EQ(nullptr, png_malloc_default(png, 0));
  EXPECT_EQ(nullptr, png_malloc_default(nullptr, 8));
  png_free_default(nullptr, nullptr);
  EXPECT_EQ(1, stats.calls);

  // Back to the C runtime, so that the record made by it is released by it.
  png_set_mem_fn(png, nullptr, nullptr, nullptr);
  block = png_malloc(png, 10);
  png_free(png, block);
  EXPECT_EQ(1, stats.calls);
  png_destroy_read_struct(&png, nullptr, nullptr);
  EXPECT_TRUE(log.error.empty());
}

TEST(MemoryHooks, AFailedAllocationIsAnErrorUnlessAWarningWasAskedFor) {
  Log log;
  png_structp png = plain_reader(&log);
  AllocStats stats;
  png_set_mem_fn(png, &stats, counting_malloc, counting_free);

  stats.fail_at = stats.calls + 1;
  EXPECT_EQ(nullptr, png_malloc_warn(png, 32));
  EXPECT_TRUE(log.error.empty());

  // png_malloc_warn's leniency ends with the call: the next failure raises.
  stats.fail_at = stats.calls + 1;
  bool raised = false;
  if (setjmp(png_jmpbuf(png)) == 0) png_malloc(png, 32);
  else raised = true;
  EXPECT_TRUE(raised);
  EXPECT_EQ("Out of Memory!", log.error);

  stats.fail_at = 0;
  png_voidp block = png_malloc_warn(png, 32);
  EXPECT_NE(nullptr, block);
  png_free(png, block);
  EXPECT_EQ(0, stats.live);
  png_set_mem_fn(png, nullptr, nullptr, nullptr);
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(MessageHooks, SetErrorFnReplacesThePointerAndBothHandlers) {
  Log first, second;
  png_structp png = plain_reader(&first);
  png_set_error_fn(png, &second, log_error, log_warning);
  EXPECT_EQ(&second, png_get_error_ptr(png));
  png_warning(png, "to the second log");
  if (setjmp(png_jmpbuf(png)) == 0) png_error(png, "stopped");
  EXPECT_TRUE(first.warnings.empty());
  EXPECT_TRUE(first.error.empty());
  EXPECT_EQ((std::vector<std::string>{"to the second log"}), second.warnings);
  EXPECT_EQ("stopped", second.error);

  // Null handlers give the default ones, which print.
  png_set_error_fn(png, nullptr, nullptr, nullptr);
  EXPECT_EQ(nullptr, png_get_error_ptr(png));
  testing::internal::CaptureStderr();
  png_warning(png, "printed");
  EXPECT_EQ("netimage warning: printed\n", testing::internal::GetCapturedStderr());
  png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST(ChunkCrc, RunningCrcMatchesTheFormatsCrc32) {
  Log log;
  png_structp png = plain_reader(&log);
  struct crc_case {
    const char *chunk;
    std::vector<uint8_t> data;
    uint32_t want;
  };
  // The CRC of a chunk covers its type and data; IEND's is the well-known AE 42 60 82.
  const crc_case cases[] = {
      {"IEND", {'I', 'E', 'N', 'D'}, 0xAE426082u},
      {"IHDR", {'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}, 0},
      {"tEXt", {'t', 'E', 'X', 't', 'k', 0, 'v'}, 0},
  };
  for (const crc_case &c : cases) {
    SCOPED_TRACE(c.chunk);
    const uint32_t want = c.want != 0 ? c.want : crc32_of(c.data.data(), c.data.size());
    std::memcpy(png->chunk_name, c.chunk, 4);
    png_reset_crc(png);
    EXPECT_EQ(0u, png->crc);
    std::vector<uint8_t> copy = c.data;
    png_calculate_crc(png, copy.data(), 3);  // in two pieces: the same as at once
    png_calculate_crc(png, copy.data() + 3, copy.size() - 3);
    EXPECT_EQ(want, png->crc);
  }

  // Ancillary chunks read quietly whatever their CRC skip the computation; critical ones still compute.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
  std::vector<uint8_t> text = {'t', 'E', 'X', 't', 'k', 0, 'v'};
  std::memcpy(png->chunk_name, "tEXt", 4);
  png_reset_crc(png);
  png_calculate_crc(png, text.data(), text.size());
  EXPECT_EQ(0u, png->crc);
  std::vector<uint8_t> iend = {'I', 'E', 'N', 'D'};
  std::memcpy(png->chunk_name, "IEND", 4);
  png_reset_crc(png);
  png_calculate_crc(png, iend.data(), iend.size());
  EXPECT_EQ(0xAE426082u, png->crc);
  png_destroy_read_struct(&png, nullptr, nullptr);
}

namespace {

// Rows made through the record's allocator, so that the counting hooks see who frees them.
png_bytepp make_rows(png_structp png, uint32_t count, uint32_t bytes) {
  auto rows = static_cast<png_bytepp>(png_malloc(png, count * sizeof(png_bytep)));
  for (uint32_t y = 0; y < count; y++) {
    rows[y] = static_cast<png_bytep>(png_malloc(png, bytes));
    std::memset(rows[y], static_cast<int>(y * 40), bytes);
  }
  return rows;
}

}  // namespace

TEST(RowOwnership, RowsHandedToTheLibraryAreFreedWithTheRecord) {
  AllocStats stats;
  Log log;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning, &stats,
                                              counting_malloc, counting_free);
  png_infop info = png_create_info_struct(png);
  png_set_IHDR(png, info, 4, 3, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
  const long before = stats.live;
  png_bytepp rows = make_rows(png, 3, 4);
  png_set_rows(png, info, rows);
  EXPECT_EQ(rows, png_get_rows(png, info));
  EXPECT_TRUE(png_get_valid(png, info, PNG_INFO_IDAT));
  png_data_freer(png, info, 1, PNG_FREE_ROWS);
  EXPECT_EQ(before + 4, stats.live);
  png_destroy_write_struct(&png, &info);
  EXPECT_EQ(0, stats.live);
  EXPECT_TRUE(log.warnings.empty());
}

TEST(RowOwnership, RowsTheCallerKeepsOutliveTheRecord) {
  AllocStats stats;
  Log log;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &log, log_error, log_warning, &stats,
                                              counting_malloc, counting_free);
  png_infop info = png_create_info_struct(png);
  png_set_IHDR(png, info, 4, 3, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
  png_bytepp rows = make_rows(png, 3, 4);
  png_set_rows(png, info, rows);
  png_data_freer(png, info, 1, PNG_FREE_ROWS);
  png_data_freer(png, info, 2, PNG_FREE_ROWS);  // taken back: the caller frees them
  png_data_freer(png, info, 3, PNG_FREE_ROWS);
  EXPECT_EQ((std::vector<std::string>{"Unknown freer parameter in png_data_freer."}), log.warnings);

  // Writing the rows through png_write_png leaves them as they were.
  std::vector<uint8_t> file;
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + length);
      },
      [](png_structp) {});
  if (setjmp(png_jmpbuf(png)) == 0) png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  ASSERT_TRUE(log.error.empty()) << log.error;
  png_destroy_write_struct(&png, &info);
  EXPECT_EQ(4, stats.live);
  for (uint32_t y = 0; y < 3; y++) EXPECT_EQ(y * 40, rows[y][3]);

  Image decoded;
  std::string why;
  ASSERT_TRUE(reference_decode(file, &decoded, &why)) << why;
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(y * 40, decoded.pixels[y * 4 + x]);

  // The library's hooks, not the record, free the caller's rows now.
  png_structp freer = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &stats,
                                               counting_malloc, counting_free);
  for (uint32_t y = 0; y < 3; y++) png_free(freer, rows[y]);
  png_free(freer, rows);
  png_destroy_read_struct(&freer, nullptr, nullptr);
  EXPECT_EQ(0, stats.live);
}

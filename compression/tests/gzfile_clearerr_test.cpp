// Clearing a gzip file's error state, as a reader that reports a damaged member and then carries on
// (or rewinds) would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "squeeze.h"
#include "support/deflate_driver.h"

using bytes = std::vector<uint8_t>;

namespace {

std::string temp_path(const char *tag) {
  return std::string(TEST_BINARY_DIR) + "/gzclear_" + tag + "_" + std::to_string(getpid());
}

// A gzip file of the text whose trailer CRC has one bit flipped: the data inflate, the check fails.
std::string damaged_file(const bytes &text) {
  const std::string path = temp_path("crc");
  gzhandle *w = gzopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, w);
  EXPECT_EQ(static_cast<int>(text.size()), gzwrite(w, text.data(), static_cast<uint32_t>(text.size())));
  EXPECT_EQ(STATUS_OK, gzclose(w));
  FILE *f = std::fopen(path.c_str(), "r+b");
  std::fseek(f, -8, SEEK_END);  // RFC 1952: CRC-32, then the length
  const int c = std::fgetc(f);
  std::fseek(f, -8, SEEK_END);
  std::fputc(c ^ 0x01, f);
  std::fclose(f);
  return path;
}

}  // namespace

TEST(GzClearErr, AnErrorLatchesUntilCleared) {
  const bytes text = testing_support::text_like(5000, 61);
  const std::string path = damaged_file(text);
  gzhandle *r = gzopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, r);
  bytes got(text.size() + 100);
  int total = 0, n;
  while ((n = gzread(r, got.data() + total, 1000)) > 0) total += n;
  EXPECT_EQ(-1, n);
  EXPECT_EQ(static_cast<int>(text.size()), total);  // every byte came out before the check failed
  int errnum = 0;
  gzerror(r, &errnum);
  EXPECT_EQ(STATUS_DATA_ERROR, errnum);
  EXPECT_EQ(-1, gzread(r, got.data(), 10));  // refused while the error stands

  gzclearerr(r);
  gzerror(r, &errnum);
  EXPECT_EQ(STATUS_OK, errnum);

  // Rewound, the same bytes come out again.
  ASSERT_EQ(0, gzrewind(r));
  ASSERT_EQ(100, gzread(r, got.data(), 100));
  EXPECT_EQ(bytes(text.begin(), text.begin() + 100), bytes(got.begin(), got.begin() + 100));
  gzclose(r);
  gzclearerr(nullptr);
  std::remove(path.c_str());
}

TEST(GzClearErr, TheEndOfAWholeFileStaysTheEnd) {
  const std::string path = temp_path("whole");
  const bytes text = testing_support::text_like(300, 62);
  gzhandle *w = gzopen(path.c_str(), "wb");
  gzwrite(w, text.data(), static_cast<uint32_t>(text.size()));
  gzclose(w);
  gzhandle *r = gzopen(path.c_str(), "rb");
  bytes got(1000);
  EXPECT_EQ(static_cast<int>(text.size()), gzread(r, got.data(), 1000));
  EXPECT_EQ(0, gzread(r, got.data(), 1000));
  EXPECT_EQ(1, gzeof(r));
  gzclearerr(r);  // the end of the stream is no error to clear
  int errnum = -99;
  gzerror(r, &errnum);
  EXPECT_EQ(STATUS_STREAM_END, errnum);
  EXPECT_EQ(1, gzeof(r));
  EXPECT_EQ(0, gzread(r, got.data(), 1000));
  gzclose(r);
  std::remove(path.c_str());
}

// Real gzip files: the compressed documentation Debian packages ship, read through gzread and through
// inflate fed in random pieces, then compressed again at several levels and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "real_files.h"
#include "squeeze.h"
#include "support/deflate_driver.h"

using namespace testing_support;
using bytes = std::vector<uint8_t>;

namespace {

constexpr const char *kDocRoot = "/usr/share/doc";
constexpr size_t kSampleSize = 200;
// Keeps the whole set within seconds under the sanitizers.
constexpr uintmax_t kOrdinaryFile = 256 * 1024;
// The largest few files are added as well, up to this size, for streams far longer than the window.
constexpr size_t kLargeFiles = 2;
constexpr uintmax_t kLargestFile = 2 * 1024 * 1024;
constexpr int kShards = 4;

// Every .gz file under the documentation tree, in path order, thinned evenly to the sample size, then
// the largest ones.
const std::vector<std::string> &sample() {
  static const std::vector<std::string> chosen = [] {
    std::vector<std::pair<uintmax_t, std::string>> all;
    std::error_code ec;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(kDocRoot, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      const fs::directory_entry &e = *it;
      std::error_code size_ec;
      if (!e.is_regular_file(size_ec) || e.path().extension() != ".gz") continue;
      const uintmax_t size = e.file_size(size_ec);
      if (!size_ec && size <= kLargestFile) all.emplace_back(size, e.path().string());
    }
    std::vector<std::string> ordinary;
    for (const auto &[size, path] : all)
      if (size <= kOrdinaryFile) ordinary.push_back(path);
    std::sort(ordinary.begin(), ordinary.end());
    std::vector<std::string> picked;
    const size_t n = std::min(kSampleSize, ordinary.size());
    for (size_t i = 0; i < n; ++i) picked.push_back(ordinary[i * ordinary.size() / n]);
    std::sort(all.begin(), all.end(), std::greater<>());
    for (size_t i = 0; i < kLargeFiles && i < all.size() && all[i].first > kOrdinaryFile; ++i)
      picked.push_back(all[i].second);
    return picked;
  }();
  return chosen;
}

// The whole file through gzread, with read sizes that vary so that reads end anywhere in the stream.
bool gz_read_all(const std::string &path, uint64_t seed, bytes &out) {
  gzhandle *h = gzopen(path.c_str(), "rb");
  if (h == nullptr) return false;
  lcg rng(seed);
  uint8_t buf[20000];
  int n;
  do {
    const uint32_t want = 1 + rng.below(sizeof buf);
    n = gzread(h, buf, want);
    if (n > 0) out.insert(out.end(), buf, buf + n);
  } while (n > 0);
  const bool at_end = n == 0 && gzeof(h);
  return gzclose(h) == STATUS_OK && at_end;
}

// Every gzip member of the file through inflate (window bits 31), input and output cut into random pieces.
int inflate_pieces(const bytes &packed, uint64_t seed, bytes &out) {
  lcg rng(seed);
  z_stream_rec s{};
  if (inflateInit2_(&s, 31, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) return STATUS_STREAM_ERROR;
  size_t pos = 0;
  int status = STATUS_OK;
  uint8_t buf[5000];
  while (status == STATUS_OK) {
    const uint32_t in_piece = std::min<uint32_t>(1 + rng.below(3000), uint32_t(packed.size() - pos));
    s.in_ptr = packed.data() + pos;
    s.in_left = in_piece;
    s.out_ptr = buf;
    s.out_left = 1 + rng.below(sizeof buf);
    status = inflate(&s, FLUSH_NONE);
    pos += in_piece - s.in_left;
    out.insert(out.end(), buf, s.out_ptr);
    if (status == STATUS_BUFFER_ERROR && pos < packed.size())
      status = STATUS_OK;  // no progress possible with this piece; the next one brings more
    if (status == STATUS_STREAM_END && pos < packed.size()) status = inflateReset(&s);
  }
  inflateEnd(&s);
  return status;
}

class RealGzip : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (sample().empty()) GTEST_SKIP() << "no gzip files under " << kDocRoot;
  }
  template <typename Fn> void each(Fn fn) {
    for (size_t i = GetParam(); i < sample().size(); i += kShards) {
      SCOPED_TRACE(sample()[i]);
      fn(sample()[i], i);
    }
  }
};

TEST_P(RealGzip, GzreadAndPiecewiseInflateAgree) {
  each([](const std::string &path, size_t i) {
    const bytes packed = testfiles::read_file(path);
    ASSERT_FALSE(packed.empty());
    bytes via_gz, via_inflate;
    ASSERT_TRUE(gz_read_all(path, i + 1, via_gz));
    ASSERT_EQ(inflate_pieces(packed, i + 7, via_inflate), STATUS_STREAM_END);
    EXPECT_TRUE(via_gz == via_inflate) << via_gz.size() << " vs " << via_inflate.size();
  });
}

TEST_P(RealGzip, RecompressedAtEachLevelReadsBackUnchanged) {
  struct setting {
    int level;
    int strategy;
    int window_bits;
  };
  static const setting settings[] = {
      {1, STRATEGY_DEFAULT, 31},
      {6, STRATEGY_DEFAULT, 15},
      {9, STRATEGY_DEFAULT, -15},
      {6, STRATEGY_FILTERED, 31},
  };
  each([](const std::string &path, size_t i) {
    bytes plain;
    ASSERT_TRUE(gz_read_all(path, i + 3, plain));
    for (const setting &st : settings) {
      SCOPED_TRACE(testing::Message() << "level " << st.level << " strategy " << st.strategy);
      deflate_params p;
      p.level = st.level;
      p.strategy = st.strategy;
      p.window_bits = st.window_bits;
      const bytes packed = deflate_pieces(p, plain, random_pieces(i + 11, 70000), random_pieces(i + 13, 9000));
      bytes back;
      ASSERT_TRUE(library_inflate(packed, st.window_bits, back));
      EXPECT_TRUE(back == plain);
    }
  });
}

TEST_P(RealGzip, LinesAndSeeksReadTheSameBytes) {
  each([](const std::string &path, size_t i) {
    bytes plain;
    ASSERT_TRUE(gz_read_all(path, i + 5, plain));
    if (std::find(plain.begin(), plain.end(), 0) != plain.end()) return;  // lines are C strings
    // Lines come back whole or cut at the buffer, and together make up the file.
    gzhandle *h = gzopen(path.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    bytes lines;
    char line[100];
    while (gzgets(h, line, sizeof line) != nullptr) {
      const size_t len = std::strlen(line);
      ASSERT_GT(len, 0u);
      EXPECT_TRUE(len == sizeof line - 1 || line[len - 1] == '\n' || lines.size() + len == plain.size());
      lines.insert(lines.end(), line, line + len);
    }
    EXPECT_TRUE(lines == plain);
    // Forward and backward seeks, each followed by a read of what lies there.
    lcg rng(i + 17);
    for (int k = 0; k < 6; ++k) {
      const uint32_t at = rng.below(uint32_t(plain.size()));
      SCOPED_TRACE(at);
      ASSERT_EQ(gzseek(h, int32_t(at), SEEK_SET), int32_t(at));
      EXPECT_EQ(gztell(h), int32_t(at));
      uint8_t buf[777];
      const int n = gzread(h, buf, sizeof buf);
      ASSERT_EQ(n, int(std::min<size_t>(sizeof buf, plain.size() - at)));
      EXPECT_TRUE(std::equal(buf, buf + n, plain.begin() + at));
    }
    EXPECT_EQ(gzclose(h), STATUS_OK);
  });
}

INSTANTIATE_TEST_SUITE_P(Shard, RealGzip, ::testing::Range(0, kShards));

}  // namespace

// Input and output handed to inflate in pieces of every size up to past the fast loop's margins give what one
// whole-buffer call gives: the same bytes, status, message, totals and check, on real gzip files and on
// damaged copies of them, and every call that returns OK has moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "real_files.h"
#include "squeeze.h"
#include "stream_builder.h"

using bytes = std::vector<uint8_t>;
using sqtest::blank_stream;

namespace {

struct outcome {
  int status = 0;
  bytes out;
  std::string message;
  uint32_t in_total = 0;
  uint32_t out_total = 0;
  uint32_t check = 0;
  bool stalled = false;  // a call returned OK without taking input or giving output
};

outcome inflate_in_pieces(const bytes &packed, size_t in_step, size_t out_step) {
  outcome r;
  z_stream_rec s = blank_stream();
  if (inflateInit2_(&s, 31, SQ_VERSION_TEXT, sizeof s) != STATUS_OK) {
    r.status = -100;
    return r;
  }
  bytes room(std::min<size_t>(out_step, 1 << 22));
  size_t fed = 0;
  for (;;) {
    const size_t n = std::min(in_step, packed.size() - fed);
    s.in_ptr = packed.data() + fed;
    s.in_left = static_cast<uint32_t>(n);
    s.out_ptr = room.data();
    s.out_left = static_cast<uint32_t>(room.size());
    r.status = inflate(&s, FLUSH_NONE);
    const size_t took = n - s.in_left;
    const size_t gave = static_cast<size_t>(s.out_ptr - room.data());
    fed += took;
    r.out.insert(r.out.end(), room.data(), s.out_ptr);
    if (r.status == STATUS_OK && took == 0 && gave == 0) r.stalled = true;
    if (r.status != STATUS_OK) break;
  }
  if (s.message != nullptr) r.message = s.message;
  r.in_total = s.in_total;
  r.out_total = s.out_total;
  r.check = s.check_value;
  inflateEnd(&s);
  return r;
}

// Two or three documentation files a few tens of KiB long: several dynamic blocks, streams longer than the
// window, and decoded many times over here.
std::vector<bytes> real_streams() {
  std::vector<bytes> chosen;
  for (const std::string &path : testfiles::files_under("/usr/share/doc", ".gz", true)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size < 12000 || size > 24000) continue;
    chosen.push_back(testfiles::read_file(path));
    if (chosen.size() == 3) break;
  }
  return chosen;
}

void expect_same(const outcome &whole, const outcome &piecewise, const std::string &what) {
  EXPECT_EQ(piecewise.status, whole.status) << what;
  EXPECT_EQ(piecewise.message, whole.message) << what;
  EXPECT_EQ(piecewise.in_total, whole.in_total) << what;
  EXPECT_EQ(piecewise.out_total, whole.out_total) << what;
  EXPECT_EQ(piecewise.check, whole.check) << what;
  EXPECT_FALSE(piecewise.stalled) << what;
  EXPECT_TRUE(piecewise.out == whole.out) << what;
}

// Every piece size 1..`every` for input and output together, then each side alone in pieces of a few sizes
// around the fast loop's margins while the other is whole.
void check_every_piece_size(const bytes &packed, const std::string &name, size_t every) {
  const outcome whole = inflate_in_pieces(packed, SIZE_MAX, SIZE_MAX);
  for (size_t k = 1; k <= every; ++k)
    expect_same(whole, inflate_in_pieces(packed, k, k), name + " both " + std::to_string(k));
  for (const size_t k : {1u, 2u, 5u, 6u, 7u, 15u, 16u, 17u, 257u, 258u, 259u, 289u, 290u, 291u, 16384u}) {
    expect_same(whole, inflate_in_pieces(packed, k, SIZE_MAX), name + " input " + std::to_string(k));
    expect_same(whole, inflate_in_pieces(packed, SIZE_MAX, k), name + " output " + std::to_string(k));
  }
}

TEST(InflatePieces, RealFilesAtEveryPieceSize) {
  const std::vector<bytes> streams = real_streams();
  ASSERT_FALSE(streams.empty());
  for (size_t i = 0; i < streams.size(); ++i) {
    const outcome whole = inflate_in_pieces(streams[i], SIZE_MAX, SIZE_MAX);
    ASSERT_EQ(whole.status, STATUS_STREAM_END) << i;
    check_every_piece_size(streams[i], "file " + std::to_string(i), 300);
  }
}

TEST(InflatePieces, DamagedFilesAtEveryPieceSize) {
  const std::vector<bytes> streams = real_streams();
  ASSERT_FALSE(streams.empty());
  const bytes &packed = streams[0];
  // Cut short inside the data, and single bytes changed across it: each fails, or decodes to other bytes, in
  // the same way whatever the pieces.
  constexpr size_t every = 24;
  check_every_piece_size(bytes(packed.begin(), packed.begin() + packed.size() * 2 / 3), "cut", every);
  for (const size_t at : {size_t{40}, packed.size() / 5, packed.size() / 2, packed.size() - 30}) {
    for (const uint8_t flip : {0x01, 0x10, 0xFF}) {
      bytes damaged = packed;
      damaged[at] ^= flip;
      check_every_piece_size(damaged, "flip " + std::to_string(at) + "/" + std::to_string(flip), every);
    }
  }
}

}  // namespace

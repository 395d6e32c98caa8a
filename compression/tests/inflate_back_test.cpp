// The callback-driven inflate, and agreement of the three ways to decode: inflate fed whole, inflate fed one
// byte at a time, and inflateBack, over hand-built streams and over the library's own compressor output.
#include <gtest/gtest.h>

#include <cstring>

#include "stream_builder.h"

using namespace sqtest;

namespace {

struct source {
  const bytes *data;
  size_t at = 0;
  size_t step = SIZE_MAX;
};

uint32_t pull(void *desc, const uint8_t **input) {
  auto *s = static_cast<source *>(desc);
  const size_t n = std::min(s->step, s->data->size() - s->at);
  *input = s->data->data() + s->at;
  s->at += n;
  return static_cast<uint32_t>(n);
}

struct sink {
  bytes out;
  std::vector<size_t> pieces;
  size_t refuse_after = SIZE_MAX;
};

int push(void *desc, uint8_t *bytes_out, uint32_t length) {
  auto *s = static_cast<sink *>(desc);
  if (s->pieces.size() >= s->refuse_after) return 1;
  s->out.insert(s->out.end(), bytes_out, bytes_out + length);
  s->pieces.push_back(length);
  return 0;
}

struct back_result {
  int status;
  bytes out;
  std::vector<size_t> pieces;
  std::string message;
  const uint8_t *in_ptr;
};

back_result run_back(const bytes &stream, int window_bits = 15, size_t step = SIZE_MAX, size_t refuse = SIZE_MAX) {
  z_stream_rec s = blank_stream();
  bytes window(size_t{1} << window_bits);
  EXPECT_EQ(inflateBackInit_(&s, window_bits, window.data(), SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  source src{&stream, 0, step};
  sink snk;
  snk.refuse_after = refuse;
  back_result r;
  r.status = inflateBack(&s, pull, &src, push, &snk);
  r.out = snk.out;
  r.pieces = snk.pieces;
  r.message = s.message ? s.message : "";
  r.in_ptr = s.in_ptr;
  EXPECT_EQ(inflateBackEnd(&s), STATUS_OK);
  return r;
}

bytes run_inflate(const bytes &stream, int window_bits, size_t step, int *status) {
  z_stream_rec s = blank_stream();
  EXPECT_EQ(inflateInit2_(&s, window_bits, SQ_VERSION_TEXT, sizeof s), STATUS_OK);
  bytes out;
  uint8_t room[4096];
  size_t at = 0;
  int st = STATUS_OK;
  do {
    const size_t n = std::min(step, stream.size() - at);
    s.in_ptr = stream.data() + at;
    s.in_left = static_cast<uint32_t>(n);
    do {
      s.out_ptr = room;
      s.out_left = step == 1 ? 1 : sizeof room;
      st = inflate(&s, FLUSH_NONE);
      out.insert(out.end(), room, s.out_ptr);
    } while (st == STATUS_OK && (s.in_left > 0 || s.out_left == 0));
    at += n - s.in_left;
  } while ((st == STATUS_OK || st == STATUS_BUFFER_ERROR) && at < stream.size());
  *status = st;
  inflateEnd(&s);
  return out;
}

// The library's compressor over the whole text in a single finishing call.
void compress_once(const bytes &text, int level, int window_bits, bytes &out) {
  z_stream_rec d = blank_stream();
  ASSERT_EQ(deflateInit2_(&d, level, METHOD_DEFLATE, window_bits, 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof d),
            STATUS_OK);
  out.assign(deflateBound(&d, static_cast<uint32_t>(text.size())) + 64, 0);
  d.in_ptr = text.data();
  d.in_left = static_cast<uint32_t>(text.size());
  d.out_ptr = out.data();
  d.out_left = static_cast<uint32_t>(out.size());
  ASSERT_EQ(deflate(&d, FLUSH_FINISH), STATUS_STREAM_END);
  out.resize(out.size() - d.out_left);
  deflateEnd(&d);
}

}  // namespace

TEST(InflateBack, SetupChecks) {
  z_stream_rec s = blank_stream();
  bytes window(1 << 16);
  EXPECT_EQ(inflateBackInit_(&s, 7, window.data(), SQ_VERSION_TEXT, sizeof s), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateBackInit_(&s, 16, window.data(), SQ_VERSION_TEXT, sizeof s), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateBackInit_(&s, 15, nullptr, SQ_VERSION_TEXT, sizeof s), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateBackInit_(&s, 15, window.data(), "2.1", sizeof s), STATUS_VERSION_ERROR);
  EXPECT_EQ(inflateBackInit_(nullptr, 15, window.data(), SQ_VERSION_TEXT, sizeof s), STATUS_STREAM_ERROR);
  EXPECT_EQ(s.engine, nullptr);
  EXPECT_EQ(inflateBack(&s, pull, nullptr, push, nullptr), STATUS_STREAM_ERROR);
  EXPECT_EQ(inflateBackEnd(&s), STATUS_STREAM_ERROR);
}

TEST(InflateBack, EdgeCases) {
  const back_result empty = run_back({0x03, 0x00});
  EXPECT_EQ(empty.status, STATUS_STREAM_END);
  EXPECT_TRUE(empty.pieces.empty());

  // Exactly one window of output: one call at the end; one byte more: a full window, then one byte.
  bit_writer exact;
  fixed_block(exact, {{'q', 0}, {255, 1}}, true);
  const back_result one = run_back(exact.finish(), 8);
  EXPECT_EQ(one.status, STATUS_STREAM_END);
  EXPECT_EQ(one.pieces, (std::vector<size_t>{256}));
  bit_writer over;
  fixed_block(over, {{'q', 0}, {256, 1}}, true);
  const back_result two = run_back(over.finish(), 8);
  EXPECT_EQ(two.pieces, (std::vector<size_t>{256, 1}));
  EXPECT_EQ(two.out, bytes(257, 'q'));

  bit_writer far;
  fixed_block(far, {{3, 1}}, true);
  EXPECT_EQ(run_back(far.finish()).message, "invalid distance too far back");

  const bytes zlib{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  const back_result z = run_back(zlib);
  EXPECT_EQ(z.status, STATUS_DATA_ERROR);
  EXPECT_EQ(z.message, "invalid stored block lengths");
}

TEST(InflateBack, CallbackFailuresAreToldApart) {
  const bytes text = sample_text(100000, 2);
  const bytes stream = raw_fixed(text);
  const back_result cut = run_back(bytes(stream.begin(), stream.end() - 10));
  EXPECT_EQ(cut.status, STATUS_BUFFER_ERROR);
  EXPECT_EQ(cut.in_ptr, nullptr);
  const back_result refused = run_back(stream, 15, SIZE_MAX, 1);
  EXPECT_EQ(refused.status, STATUS_BUFFER_ERROR);
  EXPECT_NE(refused.in_ptr, nullptr);
  EXPECT_EQ(refused.out, bytes(text.begin(), text.begin() + 32768));
}

TEST(InflateBack, FastLoopKeepsToWrittenHistory) {
  // A long first stretch of literals enters the fast loop before any distance; a distance beyond the output
  // written so far must fail even though the window memory past it exists.
  bit_writer w;
  std::vector<token> tokens;
  for (int i = 0; i < 600; ++i) tokens.push_back({static_cast<unsigned>('a' + i % 26), 0});
  tokens.push_back({10, 601});
  for (int i = 0; i < 600; ++i) tokens.push_back({'z', 0});
  fixed_block(w, tokens, true);
  const back_result r = run_back(w.finish(), 15);
  EXPECT_EQ(r.status, STATUS_DATA_ERROR);
  EXPECT_EQ(r.message, "invalid distance too far back");

  // A small window that has filled: distances up to its size decode, one beyond fails in the fast loop.
  bit_writer ok;
  std::vector<token> long_run;
  for (int i = 0; i < 2000; ++i) long_run.push_back({static_cast<unsigned>('a' + i % 23), 0});
  long_run.push_back({20, 512});
  for (int i = 0; i < 600; ++i) long_run.push_back({'z', 0});
  fixed_block(ok, long_run, true);
  const bytes ok_stream = ok.finish();
  int status = 0;
  const bytes expected = run_inflate(ok_stream, -9, SIZE_MAX, &status);
  ASSERT_EQ(status, STATUS_STREAM_END);
  EXPECT_EQ(run_back(ok_stream, 9).out, expected);
  // A source close to the window's size runs from ahead of the output into it.
  long_run[2000] = {40, 500};
  bit_writer overlap;
  fixed_block(overlap, long_run, true);
  const bytes overlap_stream = overlap.finish();
  const bytes overlap_expected = run_inflate(overlap_stream, -9, SIZE_MAX, &status);
  ASSERT_EQ(status, STATUS_STREAM_END);
  EXPECT_EQ(run_back(overlap_stream, 9).out, overlap_expected);
  long_run[2000] = {20, 513};
  bit_writer bad;
  fixed_block(bad, long_run, true);
  EXPECT_EQ(run_back(bad.finish(), 9).message, "invalid distance too far back");
}

TEST(InflateBack, FastLoopCopiesKeepTheHistoryAheadOfTheOutput) {
  // Once the window has wrapped, the bytes ahead of the output are the oldest history. A short match copied in
  // whole pieces must not overwrite them before a match with a distance near the window's size reads them.
  std::vector<token> tokens;
  // 100 bytes into the fourth fill of a 512-byte window, with room for the fast loop's wide gear.
  for (int i = 0; i < 3 * 512 + 100; ++i) tokens.push_back({static_cast<unsigned>('a' + i % 23), 0});
  for (const unsigned dist : {20u, 500u, 20u, 505u, 30u, 490u, 16u, 512u, 40u, 511u}) tokens.push_back({3, dist});
  for (int i = 0; i < 600; ++i) tokens.push_back({static_cast<unsigned>('A' + i % 17), 0});
  bit_writer w;
  fixed_block(w, tokens, true);
  const bytes stream = w.finish();
  int status = 0;
  const bytes expected = run_inflate(stream, -9, 1, &status);
  ASSERT_EQ(status, STATUS_STREAM_END);
  const back_result r = run_back(stream, 9);
  EXPECT_EQ(r.status, STATUS_STREAM_END);
  EXPECT_EQ(r.out, expected);
}

TEST(InflateBack, ThreeDecodersAgree) {
  std::vector<std::pair<std::string, bytes>> cases;
  const bytes text = sample_text(150000, 12);
  cases.push_back({"greedy fixed", raw_fixed(text)});
  bytes noise(60000);
  uint32_t x = 5;
  for (auto &b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  bit_writer st;
  stored_block(st, noise, false);
  stored_block(st, bytes(noise.begin(), noise.begin() + 100), true);
  cases.push_back({"stored", st.finish()});
  // The library's own compressor, raw, at every level.
  for (int level = 0; level <= 9; ++level) {
    bytes out;
    ASSERT_NO_FATAL_FAILURE(compress_once(text, level, -15, out));
    cases.push_back({"deflate level " + std::to_string(level), out});
  }
  for (const auto &[name, stream] : cases) {
    int whole_status = 0, byte_status = 0;
    const bytes whole = run_inflate(stream, -15, SIZE_MAX, &whole_status);
    const bytes by_byte = run_inflate(stream, -15, 1, &byte_status);
    const back_result back = run_back(stream, 15, 1000);
    EXPECT_EQ(whole_status, STATUS_STREAM_END) << name;
    EXPECT_EQ(byte_status, STATUS_STREAM_END) << name;
    EXPECT_EQ(back.status, STATUS_STREAM_END) << name;
    EXPECT_EQ(whole, by_byte) << name;
    EXPECT_EQ(whole, back.out) << name;
    if (name.rfind("deflate", 0) == 0 || name == "greedy fixed") {
      EXPECT_EQ(whole, text) << name;
    }
  }
}

TEST(InflateRoundTrip, ZlibAndGzipFromTheCompressor) {
  const bytes text = sample_text(80000, 21);
  for (int bits : {15, 31, 9, 25}) {
    bytes out;
    ASSERT_NO_FATAL_FAILURE(compress_once(text, 6, bits, out));
    int status = 0;
    EXPECT_EQ(run_inflate(out, bits, SIZE_MAX, &status), text) << bits;
    EXPECT_EQ(status, STATUS_STREAM_END) << bits;
    EXPECT_EQ(run_inflate(out, 47, 333, &status), text) << bits;
    EXPECT_EQ(status, STATUS_STREAM_END) << bits;
  }
  bytes packed(compressBound(static_cast<uint32_t>(text.size())));
  uint32_t packed_len = static_cast<uint32_t>(packed.size());
  ASSERT_EQ(compress2(packed.data(), &packed_len, text.data(), static_cast<uint32_t>(text.size()), 9), STATUS_OK);
  bytes back(text.size());
  uint32_t back_len = static_cast<uint32_t>(back.size());
  ASSERT_EQ(uncompress(back.data(), &back_len, packed.data(), packed_len), STATUS_OK);
  EXPECT_EQ(back, text);
}

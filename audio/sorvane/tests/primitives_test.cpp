// The bit-level services: CRCs, bit arithmetic, aligned arrays, the bit reader, MD5 and the predictors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "alloc_hook.h"
#include "decoder_private.h"
#include "flac_writer.h"
#include "sorvane.h"
#include "suite/cpu.h"

namespace {

// No terminator in either array, so the lengths 3 and 9 cover exactly the characters.
const FLAC__byte kAbc[] = {'a', 'b', 'c'};
const FLAC__byte kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Crc, CheckValues) {
  EXPECT_EQ(FLAC__crc8(kDigits, 9), 0xF4);
  EXPECT_EQ(FLAC__crc16(kDigits, 9), 0xFEE8u);
  EXPECT_EQ(FLAC__crc8(kAbc, 3), 0x5F);
  EXPECT_EQ(FLAC__crc16(kAbc, 3), 0xCADBu);
  // With no input the CRC stays at its starting value of 0.
  EXPECT_EQ(FLAC__crc8(kAbc, 0), 0);
  EXPECT_EQ(FLAC__crc16(kAbc, 0), 0u);
  FLAC__uint8 crc = 0;
  // The block update continues from the value passed in, so starting at 0 must give the one-shot
  // result.
  FLAC__crc8_update_block(kAbc, 3, &crc);
  EXPECT_EQ(crc, 0x5F);
}

TEST(Bitmath, Logarithms) {
  // The logarithm is rounded down, and 0 gives 0 by convention.
  const std::pair<FLAC__uint32, unsigned> ilog[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0xFFFFFFFF, 31}};
  for (auto [v, want] : ilog) EXPECT_EQ(FLAC__bitmath_ilog2(v), want) << v;
  EXPECT_EQ(FLAC__bitmath_ilog2_wide(~FLAC__uint64{0}), 63u);
  // The number of bits that hold the value in two's complement, sign included: 1 needs 01, 2 needs
  // 010, -2 needs only 10 and -3 needs 101. The exceptions are 0, which gives 0, and -1, which
  // gives 2 although one bit would do.
  const std::pair<FLAC__int32, unsigned> silog[] = {{0, 0},  {1, 2},  {2, 3},          {-1, 2},
                                                    {-2, 2}, {-3, 3}, {INT32_MAX, 32}, {INT32_MIN, 32}};
  for (auto [v, want] : silog) EXPECT_EQ(FLAC__bitmath_silog2(v), want) << v;
}

TEST(Memory, CpuInfoAndAlignedArrays) {
  FLAC__CPUInfo info;
  // Pins the size of the structure, so a change to its layout stops the build.
  static_assert(sizeof(FLAC__CPUInfo) == 40);
  // Preset to 1 to show what the call writes: it resets use_asm and the type but leaves the
  // feature flags as they were.
  for (auto &f : info.feature) f = 1;
  info.use_asm = 1;
  FLAC__cpu_info(&info);
  EXPECT_EQ(info.use_asm, 0);
  EXPECT_EQ(info.type, FLAC__CPUINFO_TYPE_UNKNOWN);
  EXPECT_EQ(info.feature[3], 1);

  FLAC__int32 *raw = nullptr, *aligned = nullptr;
  // The raw pointer is the one to free; the aligned one points into the same block.
  ASSERT_TRUE(FLAC__memory_alloc_aligned_int32_array(100, &raw, &aligned));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 32, 0u);
  FLAC__int32 *old_raw = raw, *old_aligned = aligned;
  alloc_hook::fail_after(1);
  EXPECT_FALSE(FLAC__memory_alloc_aligned_int32_array(200, &raw, &aligned));
  // After a failure both pointers still describe the old block, which the caller goes on owning.
  EXPECT_EQ(raw, old_raw);
  EXPECT_EQ(aligned, old_aligned);
  // A count of zero is a valid request. The call also releases the previous block, so only the new
  // raw pointer is freed here.
  ASSERT_TRUE(FLAC__memory_alloc_aligned_int32_array(0, &raw, &aligned));
  free(raw);
  // Starts as a non-null value, so the null seen afterwards must have been written by the call.
  void *a = &raw;
  // Adding room for the alignment would overflow: with 31 spare bytes the size wraps to 20, and a
  // tiny block would be returned for a huge request.
  EXPECT_EQ(FLAC__memory_alloc_aligned(SIZE_MAX - 10, &a), nullptr);
  EXPECT_EQ(a, nullptr);
}

// A bit reader over bytes, delivering at most `chunk` bytes per callback (0: all that fit).
struct Reader {
  std::vector<FLAC__byte> data;
  size_t pos = 0, chunk = 0;
  FLAC__BitReader *br = FLAC__bitreader_new();
  explicit Reader(std::vector<FLAC__byte> d, size_t c = 0) : data(std::move(d)), chunk(c) {
    FLAC__CPUInfo cpu{};
    // The reader keeps the address of this object for its callbacks, so a Reader must not be
    // copied or moved after construction.
    FLAC__bitreader_init(br, cpu, feed, this);
    // Starts the running CRC at 0, which is what lets it be compared with FLAC__crc16 over the
    // same bytes.
    FLAC__bitreader_reset_read_crc16(br, 0);
  }
  ~Reader() { FLAC__bitreader_delete(br); }
  // On entry *bytes is the room in the buffer, on return the number of bytes delivered.
  static FLAC__bool feed(FLAC__byte buffer[], size_t *bytes, void *client) {
    auto *r = static_cast<Reader *>(client);
    // Reports failure once the data is used up, so a read that needs more bits fails and does not
    // wait.
    if (r->pos == r->data.size()) return false;
    size_t n = std::min(*bytes, r->data.size() - r->pos);
    if (r->chunk) n = std::min(n, r->chunk);
    memcpy(buffer, r->data.data() + r->pos, n);
    r->pos += n;
    *bytes = n;
    return true;
  }
};

// A fixed mix of every read kind; the transcript of values, then the CRC-16 at the end.
std::vector<FLAC__uint64> read_mix(Reader &r) {
  // Widths and parameters vary with the round, so reads start at many different bit positions. The
  // first read that fails ends the loop, and the values read so far are kept.
  std::vector<FLAC__uint64> out;
  FLAC__uint32 u;
  FLAC__int32 s;
  FLAC__uint64 w;
  unsigned un;
  int rice[37];
  for (int round = 0; round < 40; ++round) {
    if (!FLAC__bitreader_read_raw_uint32(r.br, &u, 3 + round % 29)) break;
    out.push_back(u);
    if (!FLAC__bitreader_read_raw_int32(r.br, &s, 1 + round % 32)) break;
    // Goes through 32 bits first: -1 is recorded as 0xFFFFFFFF and is not sign-extended to 64
    // bits.
    out.push_back(static_cast<FLAC__uint32>(s));
    if (!FLAC__bitreader_read_raw_uint64(r.br, &w, 33 + round % 31)) break;
    out.push_back(w);
    if (!FLAC__bitreader_read_unary_unsigned(r.br, &un)) break;
    out.push_back(un);
    if (!FLAC__bitreader_read_rice_signed_block(r.br, rice, 37, round % 20)) break;
    for (int v : rice) out.push_back(static_cast<FLAC__uint32>(v));
    if (!FLAC__bitreader_read_rice_signed(r.br, &s, round % 7)) break;
    out.push_back(static_cast<FLAC__uint32>(s));
  }
  // The CRC can be taken only at a byte boundary, so the rest of the current byte is read and
  // dropped.
  if (!FLAC__bitreader_is_consumed_byte_aligned(r.br))
    FLAC__bitreader_read_raw_uint32(r.br, &u, FLAC__bitreader_bits_left_for_byte_alignment(r.br));
  out.push_back(FLAC__bitreader_get_read_crc16(r.br));
  return out;
}

TEST(BitReader, OneByteCallbacksGiveTheSameReads) {
  std::mt19937 rng(5);
  std::vector<FLAC__byte> data(20000);
  // Sparse ones so that unary runs cross word and refill boundaries.
  for (auto &b : data) b = (rng() % 4 == 0) ? static_cast<FLAC__byte>(rng()) : 0;
  // The same bytes arrive in full buffers, one at a time and in sevens. Refills then fall at
  // different places, which must not show in the values.
  Reader whole(data), single(data, 1), odd(data, 7);
  const auto a = read_mix(whole), b = read_mix(single), c = read_mix(odd);
  // Guards against a vacuous pass: a full round records 42 values, so more than 23 rounds must
  // have been read.
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

// Rice codes packed by hand: each parameter with small values and, now and then, a long unary run that
// outgrows the reader's window and crosses refills. The block read gives back every value, and the running
// CRC-16 equals the CRC of the bytes read, whatever the callback's piece size and whichever kernel reads.
TEST(BitReader, RiceBlocksGiveBackWhatWasPacked) {
  std::vector<sorvane::RiceBlockReader> kernels = {FLAC__bitreader_read_rice_signed_block};
#if SUITE_X86_SIMD
  // The second kernel joins only if the processor reports both instruction sets; running it
  // elsewhere would fault.
  if (suite::cpu::has(suite::cpu::feature::bmi2) && suite::cpu::has(suite::cpu::feature::lzcnt))
    kernels.push_back(sorvane::read_rice_block_bmi2);
#endif
  std::mt19937 rng(11);
  for (unsigned parameter : {0u, 1u, 4u, 8u, 14u, 20u, 30u}) {
    std::vector<int> values(3000);
    for (size_t i = 0; i < values.size(); ++i) {
      // Usually three steps of 2^parameter, ninety for every 97th value. The cap keeps the folded
      // value within 32 bits: with parameter 30, 3 << 30 is 3221225472 and is cut to 1073741823,
      // which is why the shift is done in 64 bits.
      const int64_t spread = std::min<int64_t>(int64_t{i % 97 == 0 ? 90 : 3} << parameter, INT32_MAX / 2);
      // Uniform over -spread to +spread: the remainder lies in 0 to 2 * spread before the shift
      // down.
      values[i] = static_cast<int>(static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * spread + 1)) - spread);
    }
    std::vector<FLAC__byte> bytes;
    unsigned fill = 0;
    // Fills each byte from its top bit, the order in which the reader takes bits.
    auto put_bit = [&](unsigned bit) {
      if (fill % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<FLAC__byte>(bit << (7 - fill % 8));
      fill++;
    };
    for (int v : values) {
      // Folds the sign into the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3.
      const FLAC__uint32 u = v >= 0 ? 2u * static_cast<FLAC__uint32>(v) : 2u * static_cast<FLAC__uint32>(-v) - 1;
      // The quotient is written as that many zeros and a closing 1, followed by the low bits,
      // highest first. For parameter 1, -2 folds to 3: one zero, the 1, then the low bit 1, so
      // 011.
      for (FLAC__uint32 q = u >> parameter; q > 0; --q) put_bit(0);
      put_bit(1);
      for (unsigned b = parameter; b-- > 0;) put_bit((u >> b) & 1);
    }
    // One counter covers both choices: k / 4 picks the kernel and k % 4 the piece size.
    for (size_t k = 0; k < kernels.size() * 4; ++k) {
      const size_t chunk = std::array<size_t, 4>{0, 1, 7, 4096}[k % 4];
      Reader r(bytes, chunk);
      std::vector<int> got(values.size());
      // Six calls of 500 values, so each call must leave the reader exactly at the first bit of
      // the next block.
      for (size_t at = 0; at < got.size(); at += 500) {
        ASSERT_TRUE(kernels[k / 4](r.br, got.data() + at, 500, parameter));
      }
      EXPECT_EQ(got, values) << parameter << " " << chunk << " kernel " << k / 4;
      FLAC__uint32 pad;
      // At a boundary the reader reports 8 bits left, not 0; the remainder turns that into a read
      // of nothing. The CRC is taken after this because it needs whole bytes.
      ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(r.br, &pad, FLAC__bitreader_bits_left_for_byte_alignment(r.br) % 8));
      EXPECT_EQ(FLAC__bitreader_get_read_crc16(r.br), FLAC__crc16(bytes.data(), static_cast<unsigned>(bytes.size())))
          << parameter << " " << chunk << " kernel " << k / 4;
    }
  }
}

TEST(BitReader, SmallCases) {
  Reader abc({'a', 'b', 'c'});
  FLAC__uint32 v;
  EXPECT_EQ(FLAC__bitreader_get_read_crc16(abc.br), 0);
  // A read of zero bits succeeds, gives 0 and moves nothing, as the next check confirms.
  ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(abc.br, &v, 0));
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(FLAC__bitreader_bits_left_for_byte_alignment(abc.br), 8u);
  ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(abc.br, &v, 24));
  EXPECT_EQ(FLAC__bitreader_get_read_crc16(abc.br), 0xCADB);

  Reader le({1, 2, 3, 4});
  ASSERT_TRUE(FLAC__bitreader_read_uint32_little_endian(le.br, &v));
  EXPECT_EQ(v, 0x04030201u);

  Reader rice({0b10100100, 0b01000000});  // 1, 01, 001, 0001
  int r;
  // The unary counts 0, 1, 2, 3 unfold to 0, -1, 1, -2.
  for (int want : {0, -1, 1, -2}) {
    ASSERT_TRUE(FLAC__bitreader_read_rice_signed(rice.br, &r, 0));
    EXPECT_EQ(r, want);
  }
  // Ten of the 16 bits were used; clearing throws the other six away.
  FLAC__bitreader_clear(rice.br);
  EXPECT_EQ(FLAC__bitreader_get_input_bits_unconsumed(rice.br), 0u);
}

TEST(BitReader, Utf8Numbers) {
  // raw32 is the number of bytes the 32-bit read takes, including those of a malformed number.
  struct Case {
    std::vector<FLAC__byte> bytes;
    FLAC__uint64 want32, want64;
    unsigned raw32;
  };
  const FLAC__uint64 bad32 = 0xFFFFFFFF, bad64 = ~FLAC__uint64{0};
  // Malformed numbers still return true, with all bits of the value set. C2 41 has taken two bytes
  // by the time the second proves wrong. C0 80 is accepted as 0, unlike in the text checks. FE
  // starts a seven-byte number of 36 bits: the 64-bit read accepts it, the 32-bit one gives up
  // after the first byte.
  const Case cases[] = {
      {{0x7F}, 127, 127, 1},
      {{0xC2, 0x80}, 128, 128, 2},
      {{0x80}, bad32, bad64, 1},
      {{0xFF}, bad32, bad64, 1},
      {{0xC2, 0x41}, bad32, bad64, 2},
      {{0xC0, 0x80}, 0, 0, 2},
      {{0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, bad32, (FLAC__uint64{1} << 36) - 1, 1},
  };
  for (const Case &c : cases) {
    // Two readers over the same bytes, since the first read uses up its input.
    Reader a(c.bytes), b(c.bytes);
    FLAC__uint32 v32;
    FLAC__uint64 v64;
    FLAC__byte raw[8];
    // Must start at 0: the reader appends to the raw bytes from this position and advances it.
    unsigned rawlen = 0;
    ASSERT_TRUE(FLAC__bitreader_read_utf8_uint32(a.br, &v32, raw, &rawlen));
    EXPECT_EQ(v32, c.want32);
    EXPECT_EQ(rawlen, c.raw32);
    EXPECT_EQ(memcmp(raw, c.bytes.data(), rawlen), 0);
    ASSERT_TRUE(FLAC__bitreader_read_utf8_uint64(b.br, &v64, nullptr, nullptr));
    EXPECT_EQ(v64, c.want64);
  }
}

std::string hex(const FLAC__byte d[16]) {
  std::string s;
  // Two digits and the terminator that snprintf writes.
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    snprintf(buf, sizeof buf, "%02x", d[i]);
    s += buf;
  }
  return s;
}

std::string md5_of(const std::string &text) {
  FLAC__MD5State st;
  FLAC__MD5Init(&st);
  // Each character becomes one sample, and one byte per sample packs it back into the original
  // text.
  std::vector<FLAC__int32> samples(text.begin(), text.end());
  const FLAC__int32 *ch[1] = {samples.data()};
  EXPECT_TRUE(FLAC__MD5Accumulate(&st, ch, 1, static_cast<unsigned>(samples.size()), 1));
  FLAC__byte d[16];
  FLAC__MD5Final(d, &st);
  return hex(d);
}

TEST(Md5, Rfc1321Suite) {
  EXPECT_EQ(md5_of(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_of("a"), "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(md5_of("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5_of("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(md5_of("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  // With 62 bytes there is no room in the 64-byte block for the padding mark and the 8-byte
  // length, so a second block is needed. The 80-byte text below crosses a block in the data
  // itself.
  EXPECT_EQ(md5_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            "d174ab98d277d9f5a5611c2c9f419d9f");
  EXPECT_EQ(md5_of("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Md5, SamplePackingAndSplitFeeds) {
  // Two channels of two bytes: 01 00 FE FF; three bytes keep the low 24 bits.
  const FLAC__int32 l = 1, r = -2, wide = 0x01234567;
  const FLAC__int32 *stereo[2] = {&l, &r};
  FLAC__MD5State a, b;
  FLAC__MD5Init(&a);
  FLAC__MD5Init(&b);
  ASSERT_TRUE(FLAC__MD5Accumulate(&a, stereo, 2, 1, 2));
  // The bytes that the stereo pair should pack to, fed as four one-byte mono samples. Equal
  // digests prove both the interleaving and the low-byte-first order.
  const FLAC__int32 bytes[4] = {0x01, 0x00, 0xFE, 0xFF};
  const FLAC__int32 *mono[1] = {bytes};
  ASSERT_TRUE(FLAC__MD5Accumulate(&b, mono, 1, 4, 1));
  FLAC__byte da[16], db[16];
  FLAC__MD5Final(da, &a);
  FLAC__MD5Final(db, &b);
  EXPECT_EQ(hex(da), hex(db));
  // The low 24 bits of 0x01234567, lowest byte first, are 67 45 23, the characters "gE#".
  EXPECT_EQ(md5_of("gE#"), [&] {
    FLAC__MD5State s;
    FLAC__MD5Init(&s);
    const FLAC__int32 *ch[1] = {&wide};
    FLAC__MD5Accumulate(&s, ch, 1, 1, 3);
    FLAC__byte d[16];
    FLAC__MD5Final(d, &s);
    return hex(d);
  }());

  std::vector<FLAC__int32> x(100), y(100);
  // The first channel reaches -50000, which needs more than 16 bits and so uses the third byte.
  for (int i = 0; i < 100; ++i) x[i] = i * 1000 - 50000, y[i] = -i * 77;
  FLAC__MD5State once, split;
  FLAC__MD5Init(&once);
  FLAC__MD5Init(&split);
  const FLAC__int32 *all[2] = {x.data(), y.data()};
  ASSERT_TRUE(FLAC__MD5Accumulate(&once, all, 2, 100, 3));
  size_t at = 0;
  // A frame takes 6 bytes. The second call therefore starts 6 bytes into a block, and the third
  // starts after 384 bytes, exactly on a boundary.
  for (unsigned n : {1u, 63u, 36u}) {
    const FLAC__int32 *part[2] = {x.data() + at, y.data() + at};
    ASSERT_TRUE(FLAC__MD5Accumulate(&split, part, 2, n, 3));
    at += n;
  }
  FLAC__MD5Final(da, &once);
  FLAC__MD5Final(db, &split);
  EXPECT_EQ(hex(da), hex(db));
  // A staging buffer that cannot grow in place is allocated afresh; the digest is unchanged.
  FLAC__MD5State fallback;
  FLAC__MD5Init(&fallback);
  // Only the first allocation fails; the call has to recover by itself and still return true.
  alloc_hook::fail_after(1);
  ASSERT_TRUE(FLAC__MD5Accumulate(&fallback, all, 2, 100, 3));
  FLAC__MD5Final(db, &fallback);
  EXPECT_EQ(hex(da), hex(db));
}

// 16-bit mono and stereo are read from the channel arrays in place: whatever the feed sizes (blocks begun
// by an earlier call, a 3-byte call before, high bits set in the samples), the digest is the test-side
// MD5 of the packed bytes.
TEST(Md5, SixteenBitInPlaceMatchesThePackedBytes) {
  std::mt19937 rng(9);
  // Every list adds up to 1000 samples. The small feeds leave blocks partly filled for the next
  // call to complete.
  const std::vector<std::vector<unsigned>> feeds = {{1000}, {1, 15, 17, 33, 100, 834}, {31, 1, 968}, {999, 1}};
  for (unsigned channels : {1u, 2u}) {
    std::vector<std::vector<int32_t>> pcm(channels, std::vector<int32_t>(1000));
    for (auto &c : pcm)
      for (auto &v : c) v = static_cast<int32_t>(rng());
    // Packed as EF CD AB, these three bytes put every later 16-bit sample at an odd position,
    // where samples straddle block boundaries.
    const FLAC__int32 lead = 0x00ABCDEF;
    for (bool odd_start : {false, true}) {
      std::vector<uint8_t> bytes;
      if (odd_start) bytes = {0xEF, 0xCD, 0xAB};
      // Builds the expected stream one sample at a time across the channels, low byte first,
      // dropping the upper 16 bits.
      for (size_t i = 0; i < 1000; ++i)
        for (const auto &c : pcm)
          bytes.push_back(static_cast<uint8_t>(c[i])), bytes.push_back(static_cast<uint8_t>(c[i] >> 8));
      uint8_t want[16];
      // A separate MD5 implementation gives the expected digest, so an error in the tested one
      // cannot cancel out.
      testsupport::flac::md5(bytes.data(), bytes.size(), want);
      for (const auto &feed : feeds) {
        FLAC__MD5State st;
        FLAC__MD5Init(&st);
        if (odd_start) {
          const FLAC__int32 *one[1] = {&lead};
          ASSERT_TRUE(FLAC__MD5Accumulate(&st, one, 1, 1, 3));
        }
        size_t at = 0;
        for (unsigned n : feed) {
          // In mono both entries point to the same channel, and only the first is used.
          const FLAC__int32 *part[2] = {pcm[0].data() + at, pcm[channels - 1].data() + at};
          ASSERT_TRUE(FLAC__MD5Accumulate(&st, part, channels, n, 2));
          at += n;
        }
        FLAC__byte got[16];
        FLAC__MD5Final(got, &st);
        EXPECT_EQ(hex(got), hex(want)) << channels << " channels, " << feed.size() << " feeds"
                                       << (odd_start ? ", odd start" : "");
      }
    }
  }
}

TEST(Fixed, OrderChoiceAndRoundTrips) {
  // Four samples of history and 100 to be predicted, hence the + 4 in the calls: order 4 looks
  // back four samples.
  std::vector<FLAC__int32> zeros(104, 0), ramp(104), alt(104);
  for (int i = 0; i < 104; ++i) ramp[i] = i, alt[i] = (i % 2 == 0) ? 1 : -1;
  float bits[5];
  // Every order has zero error here, and a tie goes to the highest order.
  EXPECT_EQ(FLAC__fixed_compute_best_predictor(zeros.data() + 4, 100, bits), 4u);
  for (float b : bits) EXPECT_EQ(b, 0.0f);
  // A ramp has constant first differences, so orders 2 to 4 are all exact and tie; order 4 wins
  // again.
  EXPECT_EQ(FLAC__fixed_compute_best_predictor(ramp.data() + 4, 100, bits), 4u);
  EXPECT_NE(bits[1], 0.0f);  // t1 > 0
  EXPECT_EQ(bits[2], 0.0f);
  // Each differencing of +1, -1 doubles the size: 1, 2, 4, 8, 16. Order 0 is therefore best.
  EXPECT_EQ(FLAC__fixed_compute_best_predictor_wide(alt.data() + 4, 100, bits), 0u);
  EXPECT_EQ(FLAC__fixed_compute_best_predictor(zeros.data() + 4, 0, bits), 4u);

  std::mt19937 rng(1);
  std::vector<FLAC__int32> x(1004), r(1000), y(1004);
  for (auto &v : x) v = static_cast<FLAC__int32>(rng() | 0x7FFF0000u);  // near the ends of the range
  // Differences can leave the 32-bit range: 2147418112 - (-65536) is 2^31. The round trip still
  // works if both directions wrap in the same way.
  for (unsigned order = 0; order <= 4; ++order) {
    FLAC__fixed_compute_residual(x.data() + 4, 1000, order, r.data());
    // The restore needs the first four samples as history; it writes only what follows them.
    std::copy(x.begin(), x.begin() + 4, y.begin());
    FLAC__fixed_restore_signal(r.data(), 1000, order, y.data() + 4);
    EXPECT_TRUE(x == y) << order;
  }
  // Orders above 4 do not exist, and the restore then leaves its output alone.
  std::vector<FLAC__int32> untouched(1000, 42);
  FLAC__fixed_restore_signal(r.data(), 1000, 5, untouched.data());
  EXPECT_EQ(untouched[0], 42);
}

TEST(Lpc, RoundTripsInBothFormsAtEveryOrder) {
  std::mt19937 rng(2);
  std::vector<FLAC__int32> x(2032), r(2000), y(2032);
  // Signed 24-bit samples, with 32 of them in front as history for the highest order.
  for (auto &v : x) v = static_cast<FLAC__int32>(rng() % (1u << 24)) - (1 << 23);
  for (unsigned order = 1; order <= 32; ++order) {
    FLAC__int32 q[32];
    // Signed 15-bit coefficients. A single product with a 24-bit sample can reach 2^37, so the
    // narrow form wraps; it still round-trips because both directions compute the same wrapped
    // prediction.
    for (unsigned j = 0; j < order; ++j) q[j] = static_cast<FLAC__int32>(rng() % 32768) - 16384;
    for (int wide = 0; wide < 2; ++wide) {
      (wide ? FLAC__lpc_compute_residual_from_qlp_coefficients_wide : FLAC__lpc_compute_residual_from_qlp_coefficients)(
          x.data() + 32, 2000, q, order, 13, r.data());
      std::copy(x.begin(), x.begin() + 32, y.begin());
      (wide ? FLAC__lpc_restore_signal_wide : FLAC__lpc_restore_signal)(r.data(), 2000, q, order, 13, y.data() + 32);
      EXPECT_TRUE(x == y) << order << (wide ? " wide" : "");
    }
  }
  // The prediction shifts arithmetically: coefficient 1, shift 1, previous sample -3 predicts -2.
  const FLAC__int32 hist[2] = {-3, 0};
  FLAC__int32 res;
  const FLAC__int32 one = 1;
  FLAC__lpc_compute_residual_from_qlp_coefficients(hist + 1, 1, &one, 1, 1, &res);
  // 0 - (-2) = 2. Rounding toward zero would predict -1 and give 1.
  EXPECT_EQ(res, 2);
}

TEST(Lpc, AnalysisEdgeCases) {
  FLAC__int32 q[32];
  int shift = 99;
  const FLAC__real zero[2] = {0, 0};
  // Coefficients that are all zero have no scale to quantise by, which is reported as 2.
  EXPECT_EQ(FLAC__lpc_quantize_coefficients(zero, 2, 15, q, &shift), 2);
  const FLAC__real c17 = 1.7f;
  ASSERT_EQ(FLAC__lpc_quantize_coefficients(&c17, 1, 15, q, &shift), 0);
  // Fifteen bits leave 14 for the magnitude, and 1.7 needs one of them for its whole part, so 13
  // are left. 1.7 * 8192 = 13926.4 rounds to 13926.
  EXPECT_EQ(shift, 13);
  EXPECT_EQ(q[0], 13926);
  const FLAC__real big = 1048576.0f;
  EXPECT_EQ(FLAC__lpc_quantize_coefficients(&big, 1, 5, q, &shift), 1);
  // The same rule gives 4 - 21 = -17 for 2^20 at five bits. A shift this far below zero is an
  // error, but it is still stored.
  EXPECT_EQ(shift, -17);
  const FLAC__real tiny = 0.0001f;
  ASSERT_EQ(FLAC__lpc_quantize_coefficients(&tiny, 1, 15, q, &shift), 0);
  // The value would allow a shift of 27; 15 is the largest one used.
  EXPECT_EQ(shift, 15);

  const double errors[3] = {0, 0, 0};
  // When errors tie the lowest order wins, and an empty list also gives 1, never 0.
  EXPECT_EQ(FLAC__lpc_compute_best_order(errors, 3, 100, 20), 1u);
  EXPECT_EQ(FLAC__lpc_compute_best_order(errors, 0, 100, 20), 1u);
  EXPECT_EQ(FLAC__lpc_compute_expected_bits_per_residual_sample(0.0, 10), 0.0);
  // The formula would give less than zero bits here, so the result is held at 0. A negative error
  // gets 1e32 below, which keeps that order from being chosen.
  EXPECT_EQ(FLAC__lpc_compute_expected_bits_per_residual_sample(1e-9, 10), 0.0);
  EXPECT_EQ(FLAC__lpc_compute_expected_bits_per_residual_sample(-1.0, 10), 1e32);

  // A pure first-order signal: the error vanishes at order 1 and the recursion stops there.
  FLAC__real autoc[4] = {2, -2, 2, -2};
  unsigned max_order = 3;
  FLAC__real lp[32][32];
  double err[32];
  // max_order is both input and output: the first step gives a reflection of 1, the error becomes
  // 2 * (1 - 1) = 0, and the order drops from 3 to 1. The coefficient -1 predicts each sample as
  // the negated previous one.
  FLAC__lpc_compute_lp_coefficients(autoc, &max_order, lp, err);
  EXPECT_EQ(max_order, 1u);
  EXPECT_EQ(lp[0][0], -1.0f);

  const FLAC__real data[3] = {1, 2, 3};
  FLAC__real ac[3];
  FLAC__lpc_compute_autocorrelation(data, 3, 3, ac);
  // The sums for lags 0, 1 and 2 are 1 + 4 + 9, 1*2 + 2*3 and 1*3.
  EXPECT_EQ(ac[0], 14.0f);
  EXPECT_EQ(ac[1], 8.0f);
  EXPECT_EQ(ac[2], 3.0f);
}

TEST(Crc, ByteByByteUpdateMatchesTheBlock) {
  FLAC__uint8 crc = 0;
  for (FLAC__byte b : kDigits) FLAC__crc8_update(b, &crc);
  EXPECT_EQ(crc, 0xF4) << "the CRC-8 check value of \"123456789\"";
}

// Rice partition orders: the block size's trailing zero bits (at most 15), lowered while the first partition
// would hold no more samples than the predictor's warm-up.
TEST(Format, MaxRicePartitionOrder) {
  // 4608 starts at order 9. With predictor order 32, partitions of 9 and 18 samples are too small
  // and 36 is enough, so the result is 7. 192 starts at 6 and stops at 4, where a partition has 12
  // samples, more than 8. 65536 has 16 trailing zeros and is held at 15.
  struct Case {
    FLAC__uint32 blocksize, predictor, want;
  } cases[] = {{4096, 0, 12}, {4608, 0, 9}, {4608, 32, 7}, {4097, 0, 0}, {192, 8, 4}, {16, 15, 0}, {65536, 0, 15}};
  for (const Case &c : cases)
    EXPECT_EQ(FLAC__format_get_max_rice_partition_order(c.blocksize, c.predictor), c.want)
        << c.blocksize << " " << c.predictor;
}

TEST(Memory, AlignedUnsignedArrays) {
  unsigned *raw = nullptr, *aligned = nullptr;
  ASSERT_TRUE(FLAC__memory_alloc_aligned_unsigned_array(50, &raw, &aligned));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 32, 0u);
  for (unsigned i = 0; i < 50; ++i) aligned[i] = i;  // the whole array is usable
  free(raw);
  FLAC__uint32 *raw32 = nullptr, *aligned32 = nullptr;
  ASSERT_TRUE(FLAC__memory_alloc_aligned_uint32_array(70, &raw32, &aligned32));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned32) % 32, 0u);
  for (FLAC__uint32 i = 0; i < 70; ++i) aligned32[i] = i;
  FLAC__uint32 *old = raw32;
  alloc_hook::fail_after(1);
  EXPECT_FALSE(FLAC__memory_alloc_aligned_uint32_array(90, &raw32, &aligned32));
  EXPECT_EQ(raw32, old) << "a failed allocation keeps the old array";
  // The failed call left the old block with the caller, so it is still the one to free.
  free(raw32);
}

TEST(BitReader, SkipsWithoutCountingTheCrcAndDumps) {
  Reader r({0xAB, 'a', 'b', 'c', 0x0F});
  FLAC__uint32 v;
  ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(r.br, &v, 4));
  EXPECT_EQ(v, 0xAu);
  // Uses up the other half of 0xAB, because the CRC can be restarted only at a byte boundary.
  ASSERT_TRUE(FLAC__bitreader_skip_bits_no_crc(r.br, 4));
  FLAC__bitreader_reset_read_crc16(r.br, 0);
  ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(r.br, &v, 24));
  EXPECT_EQ(FLAC__bitreader_get_read_crc16(r.br), 0xCADB) << "the CRC of \"abc\" alone";
  // Skips the upper half of 0x0F, so the next read must see the lower half.
  ASSERT_TRUE(FLAC__bitreader_skip_bits_no_crc(r.br, 4));
  ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(r.br, &v, 4));
  EXPECT_EQ(v, 0xFu);
  // An unnamed temporary file that disappears when closed.
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  FLAC__bitreader_dump(r.br, f);
  EXPECT_GT(ftell(f), 0) << "the dump writes the reader's state";
  fclose(f);
}

TEST(BitWriter, ByteAlignment) {
  FLAC__BitWriter *bw = FLAC__bitwriter_new();
  ASSERT_TRUE(FLAC__bitwriter_init(bw));
  EXPECT_TRUE(FLAC__bitwriter_is_byte_aligned(bw));
  // Writes one bit at a time over two bytes, so the answer must be true at 8 and again at 16, not
  // just at the start.
  for (unsigned bits = 1; bits <= 16; ++bits) {
    ASSERT_TRUE(FLAC__bitwriter_write_raw_uint32(bw, 1, 1));
    EXPECT_EQ(FLAC__bitwriter_is_byte_aligned(bw) != 0, bits % 8 == 0) << bits;
  }
  FLAC__bitwriter_delete(bw);
}

}  // namespace

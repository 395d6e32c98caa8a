// Sample data into the driver's format: widths, signs, byte orders, deltas, averaging, and Impulse Tracker
// compressed blocks against the test-side compressor.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "module_writer/it_pack.h"
#include "tambour.h"

namespace {

// Reads `count` values of `bytes` stored as `in` into `out` format, in pieces of `piece` values.
std::vector<int16_t> convert(const std::vector<uint8_t> &bytes, uint16_t in, uint16_t out, uint32_t count,
                             int scale = 0, uint32_t piece = 0) {
  Tambour_Sample s{};
  s.length = count;
  s.flags = in;
  Tambour_Reader *r = _tb_new_mem_reader(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The loader is built by hand instead of being registered, so neither the fitting nor the cut to
  // the stream's length takes part: only the conversion is tested, without a driver.
  Tambour_SampleLoader l{};
  l.length = count;
  l.in_format = in;
  l.out_format = out;
  l.scale_factor = scale;
  l.sample = &s;
  l.reader = r;
  EXPECT_EQ(SL_Init(&l), 1);
  // An incomplete last group still gives a value, so the division rounds up: 5 values at scale 2
  // give 3.
  uint32_t produced = scale > 0 ? (count + static_cast<uint32_t>(scale) - 1) / static_cast<uint32_t>(scale) : count;
  std::vector<int16_t> values(produced + 1);
  std::vector<int8_t> narrow(produced + 1);
  void *at = (out & SAMPLE_16BIT) ? static_cast<void *>(values.data()) : static_cast<void *>(narrow.data());
  // A piece of 0 asks for everything in one call.
  if (piece == 0) piece = produced;
  for (uint32_t done = 0; done < produced;) {
    uint32_t n = produced - done < piece ? produced - done : piece;
    void *dest = (out & SAMPLE_16BIT) ? static_cast<void *>(values.data() + done)
                                      : static_cast<void *>(narrow.data() + done);
    // The count is in output values, and the same loader goes through every call, so it has to
    // carry the position and any running sum from one piece to the next.
    EXPECT_EQ(SL_Load(dest, &l, n), 0);
    done += n;
  }
  (void)at;
  SL_Exit(&l);
  _tb_delete_mem_reader(r);
  values.resize(produced);
  // 8-bit results are widened as unsigned bytes, so a signed -3 comes back as 253 and expected
  // values for narrow output have to be written that way.
  if (!(out & SAMPLE_16BIT))
    for (uint32_t i = 0; i < produced; ++i) values[i] = static_cast<uint8_t>(narrow[i]);
  return values;
}

TEST(Convert, WidthsSignsOrdersAndDeltas) {
  const uint16_t s16 = SAMPLE_16BIT | SAMPLE_SIGNED;
  // Unsigned input is flipped at the sign bit, so 0x80 becomes 0 and 0xFF becomes 0x7F00. The
  // delta bytes 1, 1, 1, -3 add up to 1, 2, 3, 0, which is 256, 512, 768, 0 in 16 bits.
  struct {
    std::vector<uint8_t> bytes;
    uint16_t in, out;
    uint32_t count;
    // At scale 2 neighbours are averaged: 10 and 20 give 15, while 30 and -5 give 25 / 2, cut to
    // 12.
    int scale;
    std::vector<int16_t> want;
  } cases[] = {
      {{0x80, 0xFF, 0x00}, 0, s16, 3, 0, {0, 0x7F00, static_cast<int16_t>(0x8000)}},
      {{0x80, 0xFF, 0x00}, 0, 0, 3, 0, {0x80, 0xFF, 0x00}},
      {{1, 1, 1, 0xFD}, SAMPLE_SIGNED | SAMPLE_DELTA, s16, 4, 0, {256, 512, 768, 0}},
      {{1, 1, 1, 0xFD}, SAMPLE_SIGNED | SAMPLE_DELTA, SAMPLE_SIGNED, 4, 0, {1, 2, 3, 0}},
      {{10, 0, 20, 0, 30, 0, 0xFB, 0xFF}, s16, s16, 4, 2, {15, 12}},
      {{0x12, 0x34, 0xFF, 0xFE}, s16 | SAMPLE_BIG_ENDIAN, s16, 2, 0, {0x1234, -2}},
      {{0x34, 0x12}, s16, SAMPLE_16BIT, 1, 0, {static_cast<int16_t>(0x9234)}},
      {{0x34, 0x12}, s16, SAMPLE_SIGNED, 1, 0, {0x12}},
  };
  for (auto &c : cases) EXPECT_EQ(convert(c.bytes, c.in, c.out, c.count, c.scale), c.want);
}

TEST(Convert, PieceSizesDoNotChangeTheValues) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(3);
  std::vector<uint8_t> bytes(10000);
  for (auto &b : bytes) b = static_cast<uint8_t>(random());
  // Two of the formats are deltas, where a sum lost between two calls would shift every later
  // value.
  const uint16_t formats[] = {0, SAMPLE_SIGNED | SAMPLE_DELTA, SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_DELTA};
  for (uint16_t in : formats) {
    // The 10000 bytes hold only half as many 16-bit values.
    uint32_t count = (in & SAMPLE_16BIT) ? 5000 : 10000;
    auto whole = convert(bytes, in, SAMPLE_16BIT | SAMPLE_SIGNED, count);
    // All sizes but 1 leave a shorter last call: 10000 values in pieces of 4097 end with one of
    // 1806.
    for (uint32_t piece : {1u, 7u, 2048u, 4097u})
      EXPECT_EQ(convert(bytes, in, SAMPLE_16BIT | SAMPLE_SIGNED, count, 0, piece), whole) << in << " " << piece;
  }
}

// One compressor setup and the number of values to pack with it.
struct pack_case {
  bool wide, double_delta, fixed;
  unsigned padding;
  size_t length;
};

TEST(Convert, CompressedBlocksUnpackToTheirSamples) {
  std::mt19937 random(215);
  // A compressed block covers 32768 bytes of plain data, which is 32768 narrow or 16384 wide
  // values. So 32768 narrow values fill one block exactly, 16385 wide ones spill a single value
  // into a second, and 70000 narrow ones need three.
  pack_case cases[] = {
      {false, false, false, 0, 1000},  {false, true, false, 0, 1000}, {true, false, false, 0, 1000},
      {true, true, false, 0, 1000},    {false, false, true, 0, 300},  {true, false, true, 0, 300},
      {false, false, false, 3, 70000}, {true, true, false, 5, 40000}, {false, true, false, 0, 32768},
      {true, false, false, 0, 16385},
  };
  for (const pack_case &c : cases) {
    std::vector<int16_t> samples(c.length);
    int32_t walk = 0;
    for (size_t i = 0; i < c.length; ++i) {
      // Smooth stretches and jumps, so that the widths move both ways.
      walk += (i / 500) % 3 == 0 ? static_cast<int32_t>(random() % 7) - 3
                                 : static_cast<int32_t>(random() % 4001) - 2000;
      // The walk runs past the 8-bit range, so narrow samples keep only its low byte: 200 becomes
      // -56.
      samples[i] = c.wide ? static_cast<int16_t>(walk) : static_cast<int16_t>(static_cast<int8_t>(walk));
    }
    // The packer takes the padding before the fixed flag, the other way round from pack_case, so
    // the fields are passed one by one.
    auto packed = it_pack::pack(samples, {c.wide, c.double_delta, c.padding, c.fixed});
    // On packed input the delta flag selects the double-delta variant, the one the failure message
    // calls 2.15.
    uint16_t in = SAMPLE_IT_PACKED | SAMPLE_SIGNED | (c.wide ? SAMPLE_16BIT : 0) | (c.double_delta ? SAMPLE_DELTA : 0);
    // One call for everything, then pieces of 1000 that stop in the middle of a block.
    for (uint32_t piece : {0u, 1000u}) {
      auto got = convert(packed, in, SAMPLE_16BIT | SAMPLE_SIGNED, static_cast<uint32_t>(c.length), 0, piece);
      ASSERT_EQ(got.size(), c.length);
      for (size_t i = 0; i < c.length; ++i) {
        // Narrow samples come out in the high byte, hence the factor 256.
        int16_t want = c.wide ? samples[i] : static_cast<int16_t>(samples[i] * 256);
        ASSERT_EQ(got[i], want) << "wide " << c.wide << " 2.15 " << c.double_delta << " at " << i;
      }
    }
  }
}

TEST(Convert, AnImpossibleWidthIsInvalidData) {
  // 9-bit code 300 switches to width 45: the next value cannot be read.
  std::vector<uint8_t> block = {4, 0, 300 & 0xFF, 300 >> 8, 0, 0};
  // Cleared so that the 14 checked below can only come from this load.
  Tambour_errno = 0;
  Tambour_Sample s{};
  s.length = 4;
  Tambour_Reader *r = _tb_new_mem_reader(block.data(), static_cast<int32_t>(block.size()));
  Tambour_SampleLoader l{};
  l.length = 4;
  l.in_format = SAMPLE_IT_PACKED | SAMPLE_SIGNED;
  l.out_format = SAMPLE_16BIT | SAMPLE_SIGNED;
  l.sample = &s;
  l.reader = r;
  // The bad width lies in the data, so setting up still succeeds and the error first shows in
  // SL_Load.
  ASSERT_EQ(SL_Init(&l), 1);
  int16_t out[4];
  EXPECT_EQ(SL_Load(out, &l, 4), 1);
  EXPECT_EQ(Tambour_errno, 14);
  SL_Exit(&l);
  _tb_delete_mem_reader(r);
}

// Truncated compressed data reads as zero bits: the values run on as the last one, never past the buffer.
TEST(Convert, TruncatedCompressedDataEndsQuietly) {
  std::vector<int16_t> samples(5000);
  // Multiples of 7 wrapped to 8 bits: value 19 is 133, stored as -123.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(static_cast<int8_t>(i * 7));
  auto packed = it_pack::pack(samples, {});
  // The cuts fall inside the two-byte block length, right behind it, early in the packed bits and
  // halfway through the data.
  for (size_t cut : {size_t{1}, size_t{2}, size_t{10}, packed.size() / 2}) {
    std::vector<uint8_t> part(packed.begin(), packed.begin() + static_cast<long>(cut));
    // The checks inside convert matter here as well: setting up and every SL_Load have to report
    // success in spite of the missing data.
    auto got = convert(part, SAMPLE_IT_PACKED | SAMPLE_SIGNED, SAMPLE_16BIT | SAMPLE_SIGNED, 5000);
    EXPECT_EQ(got.size(), 5000u);
  }
}

// A driver asking for 8-bit unsigned data from 16-bit signed input: the format requests narrow the output
// and clear the sign, also in the sample's flags; each value is flipped at the sign bit and keeps its high byte.
TEST(Convert, FormatRequestsForNarrowUnsignedOutput) {
  const int16_t in[] = {0, -32768, 32767, 256, -1, 0x1234};
  // Worked through for two inputs: 256 is 0x0100, flipped to 0x8100, high byte 0x81; -1 is 0xFFFF,
  // flipped to 0x7FFF, high byte 0x7F.
  const uint8_t want[] = {0x80, 0x00, 0xFF, 0x81, 0x7F, 0x92};
  Tambour_Sample s{};
  s.length = 6;
  s.flags = SAMPLE_16BIT | SAMPLE_SIGNED | SAMPLE_LOOP;
  // The reader sees the array's bytes in the machine's own order. As SAMPLE_BIG_ENDIAN is not set,
  // the expected values hold on a little-endian machine.
  Tambour_Reader *r = _tb_new_mem_reader(in, static_cast<int32_t>(sizeof in));
  Tambour_SampleLoader l{};
  l.length = 6;
  l.in_format = l.out_format = SAMPLE_16BIT | SAMPLE_SIGNED;
  l.sample = &s;
  l.reader = r;
  // Both requests go through set_format, which changes out_format and the sample's format bits
  // together.
  SL_Sample16to8(&l);
  SL_SampleUnsigned(&l);
  EXPECT_EQ(l.out_format, 0);
  EXPECT_EQ(l.in_format, SAMPLE_16BIT | SAMPLE_SIGNED) << "the input stays as stored";
  EXPECT_EQ(s.flags, SAMPLE_LOOP) << "the sample's format bits follow, its other flags stay";
  ASSERT_EQ(SL_Init(&l), 1);
  uint8_t out[6] = {};
  ASSERT_EQ(SL_Load(out, &l, 6), 0);
  SL_Exit(&l);
  _tb_delete_mem_reader(r);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

}  // namespace

// Bit packer: the worked examples, round trips in both bit orders, end-of-data and lost buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "alloc_hook.h"
#include "corvel.h"

namespace {

// Runs one set of tests over both bit orders by calling the packer through a table of function
// pointers, one table per order. BothOrders receives a table as its parameter, while the plain
// Packer tests name their tables or functions directly. Expected values come from a simple model,
// from worked bytes or from reading back what was written. The allocation hook is armed just
// before the call that should fail and disarmed before the results are checked.
struct Family {
  const char *name;
  void (*writeinit)(oggpack *);
  void (*write)(oggpack *, uint32_t, int);
  void (*writealign)(oggpack *);
  void (*writecopy)(oggpack *, void *, int32_t);
  void (*writetrunc)(oggpack *, int32_t);
  void (*readinit)(oggpack *, unsigned char *, int32_t);
  int32_t (*read)(oggpack *, int);
  int32_t (*look)(oggpack *, int);
  int32_t (*read1)(oggpack *);
  int32_t (*bytes)(oggpack *);
  unsigned char *(*get_buffer)(oggpack *);
  void (*writeclear)(oggpack *);
};

const Family lsb = {"lsb",
                    oggpack_writeinit,
                    oggpack_write,
                    oggpack_writealign,
                    oggpack_writecopy,
                    oggpack_writetrunc,
                    oggpack_readinit,
                    oggpack_read,
                    oggpack_look,
                    oggpack_read1,
                    oggpack_bytes,
                    oggpack_get_buffer,
                    oggpack_writeclear};
// The initialisers are positional, so both tables must follow the member order of Family.
const Family msb = {"msb",
                    oggpackB_writeinit,
                    oggpackB_write,
                    oggpackB_writealign,
                    oggpackB_writecopy,
                    oggpackB_writetrunc,
                    oggpackB_readinit,
                    oggpackB_read,
                    oggpackB_look,
                    oggpackB_read1,
                    oggpackB_bytes,
                    oggpackB_get_buffer,
                    oggpackB_writeclear};

// Shifting a 32-bit value by 32 is undefined, so the full width is handled apart.
uint32_t low_bits(uint32_t v, int bits) { return bits == 32 ? v : v & ((1u << bits) - 1); }

class BothOrders : public testing::TestWithParam<const Family *> {};

TEST_P(BothOrders, RandomFieldsRoundTrip) {
  const Family &f = *GetParam();
  std::mt19937 rng(7);
  oggpack w;
  f.writeinit(&w);
  std::vector<std::pair<uint32_t, int>> fields;
  for (int i = 0; i < 5000; ++i) {
    const int bits = static_cast<int>(rng() % 33);
    const uint32_t v = rng();
    fields.push_back({low_bits(v, bits), bits});
    // Gets the unmasked value on purpose: bits above the field width must not leak into the
    // stream.
    f.write(&w, v, bits);
  }
  ASSERT_EQ(oggpack_writecheck(&w), 0);
  oggpack r;
  f.readinit(&r, f.get_buffer(&w), f.bytes(&w));
  for (auto [value, bits] : fields) {
    // Looking first and then reading the same value shows that look does not advance. The cast
    // matters for 32-bit fields, whose top bit makes the returned int32_t negative.
    ASSERT_EQ(static_cast<uint32_t>(f.look(&r, bits)), value);
    ASSERT_EQ(static_cast<uint32_t>(f.read(&r, bits)), value);
  }
  // At most 7 padding bits remain in the last byte, so 8 more bits always run past the end.
  EXPECT_EQ(f.read(&r, 8), -1);
  f.writeclear(&w);
}

// Bit at a time, straight from the definition of each order, with truncations between the fields: the
// packer's bytes must match whatever its buffer size and however it stores them.
TEST_P(BothOrders, BytesMatchABitAtATimePacker) {
  const Family &f = *GetParam();
  const bool msb_first = &f == &msb;
  std::mt19937 rng(11);
  oggpack w;
  f.writeinit(&w);
  std::vector<uint8_t> want;
  size_t nbits = 0;
  auto put_bit = [&](unsigned bit) {
    if (nbits % 8 == 0) want.push_back(0);
    // For the fourth bit of a byte (nbits % 8 == 3) this sets 0x10 in MSb order and 0x08 in LSb
    // order.
    if (bit) want.back() |= static_cast<uint8_t>(msb_first ? 0x80 >> (nbits % 8) : 1 << (nbits % 8));
    nbits++;
  };
  for (int i = 0; i < 20000; ++i) {
    if (rng() % 50 == 0 && nbits > 0) {
      // Removes at most one bit fewer than there are, so at least one stays and want.back()
      // remains valid.
      nbits -= rng() % std::min<size_t>(nbits, 40);
      want.resize((nbits + 7) / 8);
      // Clears the dropped bits of the last byte: with 3 bits kept the mask is 0xe0 in MSb order
      // and 0x07 in LSb order.
      if (nbits % 8) want.back() &= static_cast<uint8_t>(msb_first ? 0xff00 >> (nbits % 8) : (1 << (nbits % 8)) - 1);
      f.writetrunc(&w, static_cast<int32_t>(nbits));
      continue;
    }
    const int bits = static_cast<int>(rng() % 33);
    const uint32_t v = rng();
    // MSb order sends the field's highest bit first, LSb order its lowest.
    for (int k = 0; k < bits; k++) put_bit(msb_first ? (v >> (bits - 1 - k)) & 1 : (v >> k) & 1);
    f.write(&w, v, bits);
  }
  ASSERT_EQ(oggpack_writecheck(&w), 0);
  ASSERT_EQ(static_cast<size_t>(f.bytes(&w)), want.size());
  EXPECT_EQ(std::vector<uint8_t>(f.get_buffer(&w), f.get_buffer(&w) + want.size()), want);
  f.writeclear(&w);
}

TEST_P(BothOrders, EndOfDataIsSticky) {
  const Family &f = *GetParam();
  unsigned char one = 0xff;
  oggpack r;
  f.readinit(&r, &one, 1);
  EXPECT_EQ(f.read(&r, 1), 1);
  EXPECT_EQ(f.read(&r, 8), -1);
  // The failed read still moves the position: 1 + 8 = 9 bits, which is byte 1, bit 1. That is why
  // the single bit asked for next fails as well, although 7 bits were unread before.
  EXPECT_EQ(r.endbyte, 1);
  EXPECT_EQ(r.endbit, 1);
  EXPECT_EQ(f.read1(&r), -1);
  EXPECT_EQ(f.read(&r, 0), 0);
}

TEST_P(BothOrders, WritecopyFromAnyAlignment) {
  const Family &f = *GetParam();
  unsigned char src[64];
  for (int i = 0; i < 64; ++i) src[i] = static_cast<unsigned char>(i * 37 + 11);
  // Lead 0 keeps the copy byte-aligned; lead 3 makes every source byte straddle two destination
  // bytes.
  for (int lead : {0, 3}) {
    // Covers an empty copy, less than a byte, two bytes and 4 bits, whole bytes only, and 63 bytes
    // and 7 bits.
    for (int32_t bits : {0, 5, 20, 64, 511}) {
      oggpack w;
      f.writeinit(&w);
      f.write(&w, 5, lead);
      f.writecopy(&w, src, bits);
      // A marker after the copy shows that it ended on exactly the right bit.
      f.write(&w, 0x2a, 7);
      oggpack r;
      f.readinit(&r, f.get_buffer(&w), f.bytes(&w));
      EXPECT_EQ(f.read(&r, lead), lead ? 5 : 0);
      for (int32_t i = 0; i < bits / 8; ++i) ASSERT_EQ(f.read(&r, 8), src[i]) << lead << " " << bits;
      const int rest = bits & 7;
      if (rest) {
        // The leftover bits of the last source byte are its low ones in LSb order and its high
        // ones in MSb order.
        const uint32_t want = &f == &lsb ? src[bits / 8] & ((1u << rest) - 1) : src[bits / 8] >> (8 - rest);
        EXPECT_EQ(static_cast<uint32_t>(f.read(&r, rest)), want);
      }
      EXPECT_EQ(f.read(&r, 7), 0x2a);
      f.writeclear(&w);
    }
  }
}

TEST_P(BothOrders, LostBufferFailsEveryLaterCall) {
  const Family &f = *GetParam();
  oggpack w;
  f.writeinit(&w);
  // Fills 252 of the initial 256 bytes, so the 32 bytes written next must grow the buffer and hit
  // the failing allocation.
  for (int i = 0; i < 63; ++i) f.write(&w, 0xdeadbeef, 32);
  alloc_hook::fail_after(1);
  for (int i = 0; i < 8; ++i) f.write(&w, 0xdeadbeef, 32);
  alloc_hook::fail_after(0);
  EXPECT_EQ(oggpack_writecheck(&w), -1);
  EXPECT_EQ(f.get_buffer(&w), nullptr);
  EXPECT_EQ(f.bytes(&w), 0);
  f.write(&w, 1, 1);
  unsigned char src[300] = {};
  f.writecopy(&w, src, sizeof(src) * 8);
  // A reset must not bring a lost buffer back to life.
  oggpack_reset(&w);
  EXPECT_EQ(oggpack_writecheck(&w), -1);
  EXPECT_EQ(f.bytes(&w), 0);
  f.writeclear(&w);

  f.writeinit(&w);
  alloc_hook::fail_after(1);
  // The same loss through the copy path: 300 bytes do not fit the initial 256.
  f.writecopy(&w, src, sizeof(src) * 8);
  alloc_hook::fail_after(0);
  EXPECT_EQ(oggpack_writecheck(&w), -1);
  f.writeclear(&w);
}

// Names the instances lsb and msb, so a failure shows the bit order.
INSTANTIATE_TEST_SUITE_P(Packer, BothOrders, testing::Values(&lsb, &msb),
                         [](const auto &info) { return std::string(info.param->name); });

TEST(Packer, FirstByteOfTwoFields) {
  const struct {
    const Family *f;
    unsigned char want;
  } cases[] = {{&lsb, 0x1d}, {&msb, 0xb8}};
  // In LSb order the second field lands above the first, 3 << 3 | 5 = 0x1d; in MSb order the bits
  // read 101 11 000 = 0xb8.
  for (const auto &c : cases) {
    oggpack w;
    c.f->writeinit(&w);
    c.f->write(&w, 0b101, 3);
    c.f->write(&w, 0b11, 2);
    EXPECT_EQ(c.f->get_buffer(&w)[0], c.want) << c.f->name;
    c.f->writeclear(&w);
  }
}

TEST(Packer, GrowthSteps) {
  oggpack w;
  oggpack_writeinit(&w);
  EXPECT_EQ(w.storage, 256);
  oggpack_write(&w, 1, 1);
  oggpack r;
  oggpack_readinit(&r, oggpack_get_buffer(&w), oggpack_bytes(&w));
  EXPECT_EQ(oggpack_bytes(&w), 1);
  EXPECT_EQ(oggpack_read1(&r), 1);
  oggpack_reset(&w);
  for (int i = 0; i < 255; ++i) oggpack_write(&w, 0xffffffff, 32);  // 1020 bytes
  EXPECT_EQ(w.storage, 1024);
  // One byte would fit in the four that are left, yet the buffer grows by another 256, so the
  // packer wants more than four spare bytes before any write.
  oggpack_write(&w, 0, 8);
  EXPECT_EQ(w.storage, 1280);
  oggpack_writeclear(&w);
}

TEST(Packer, ThirtyTwoBitsAlignedZeroesTheFifthByte) {
  oggpack w;
  oggpack_writeinit(&w);
  // Plants a nonzero value after the field, so the zero checked below can only come from the
  // write.
  w.buffer[4] = 0x55;
  oggpack_write(&w, 0xffffffff, 32);
  EXPECT_EQ(w.endbyte, 4);
  EXPECT_EQ(w.buffer[4], 0);
  oggpack_writeclear(&w);
}

TEST(Packer, AlignAndTruncate) {
  for (const Family *f : {&lsb, &msb}) {
    oggpack w;
    f->writeinit(&w);
    // Aligning at a byte boundary, here the very start, adds nothing.
    f->writealign(&w);
    EXPECT_EQ(oggpack_bits(&w), 0);
    f->write(&w, 7, 3);
    f->writealign(&w);
    EXPECT_EQ(oggpack_bits(&w), 8);
    f->write(&w, 0xffff, 16);
    f->writetrunc(&w, 10);
    EXPECT_EQ(oggpack_bits(&w), 10);
    // Ten bits leave two in the second byte: the low pair in LSb order, the high pair in MSb
    // order.
    EXPECT_EQ(w.buffer[1], f == &lsb ? 0x03 : 0xc0) << f->name;
    f->writetrunc(&w, 1000);  // beyond what was written: ignored
    EXPECT_EQ(oggpack_bits(&w), 10);
    f->writeclear(&w);
  }
}

TEST(Packer, ZeroBitReadsAtTheEnd) {
  unsigned char byte = 0xa5;
  oggpack r;
  oggpackB_readinit(&r, &byte, 1);
  EXPECT_EQ(oggpackB_read(&r, 8), 0xa5);
  // Asking for no bits succeeds with 0 even with no data left, where one bit gives -1.
  EXPECT_EQ(oggpackB_read(&r, 0), 0);
  EXPECT_EQ(oggpackB_look1(&r), -1);
}

}  // namespace

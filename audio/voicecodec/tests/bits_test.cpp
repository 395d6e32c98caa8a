// The speex_bits stream: bit order, terminator, overflow latch, signed values, caller and owned buffers
// and their growth, with the messages they print.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "voicecodec_bits.h"

namespace {

TEST(Bits, PacksMostSignificantFirstAndTerminates) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, 5, 3);
  speex_bits_pack(&bits, 1, 1);
  EXPECT_EQ(static_cast<unsigned char>(bits.bytes[0]), 0xB0);
  EXPECT_EQ(bits.bit_count, 4);
  char out[4] = {};
  ASSERT_EQ(speex_bits_write(&bits, out, 4), 1);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xB7);
  // The cursor and count are restored: packing goes on where it was.
  EXPECT_EQ(bits.bit_count, 4);
  EXPECT_EQ(bits.bit_pos, 4);
  speex_bits_destroy(&bits);
}

TEST(Bits, NoTerminatorOnAByteBoundary) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, 0xA5, 8);
  char out[4] = {};
  ASSERT_EQ(speex_bits_write(&bits, out, 4), 1);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xA5);
  EXPECT_EQ(bits.bit_count, 8);
  speex_bits_destroy(&bits);
}

TEST(Bits, OverflowLatchesUntilRewind) {
  speex_bits bits;
  char data[1] = {static_cast<char>(0xC0)};
  speex_bits_set_bit_buffer(&bits, data, 1);
  bits.bit_count = 2;
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 3), 0u);
  EXPECT_EQ(bits.overflow, 1);
  EXPECT_EQ(speex_bits_remaining(&bits), -1);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 1), 0u);
  EXPECT_EQ(speex_bits_peek(&bits), 0);
  speex_bits_advance(&bits, 1);
  EXPECT_EQ(speex_bits_remaining(&bits), -1);
  speex_bits_rewind(&bits);
  EXPECT_EQ(speex_bits_remaining(&bits), 2);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 2), 3u);
}

TEST(Bits, SignedUnpack) {
  struct Case {
    unsigned value;
    int expected;
  };
  for (const Case c : {Case{0x1E, -2}, Case{0x0E, 14}, Case{0x10, -16}, Case{0x1F, -1}, Case{0, 0}}) {
    speex_bits bits;
    speex_bits_init(&bits);
    speex_bits_pack(&bits, static_cast<int>(c.value), 5);
    speex_bits_rewind(&bits);
    EXPECT_EQ(speex_bits_unpack_signed(&bits, 5), c.expected) << c.value;
    speex_bits_destroy(&bits);
  }
}

TEST(Bits, PeekDoesNotMove) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, 0x2D, 6);
  speex_bits_rewind(&bits);
  EXPECT_EQ(speex_bits_peek_unsigned(&bits, 3), 5u);
  EXPECT_EQ(speex_bits_peek(&bits), 1);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 6), 0x2Du);
  EXPECT_EQ(speex_bits_remaining(&bits), 0);
  speex_bits_destroy(&bits);
}

TEST(Bits, CallerBufferOfOneByteRefusesToGrow) {
  speex_bits bits;
  char one[1] = {0x55};
  speex_bits_init_buffer(&bits, one, 1);
  EXPECT_EQ(one[0], 0);
  testing::internal::CaptureStderr();
  speex_bits_pack(&bits, 0xFF, 8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "notification: Buffer too small to pack bits\nwarning: Do not own input buffer: not packing\n");
  EXPECT_EQ(bits.bit_count, 0);
  EXPECT_EQ(one[0], 0);
  // Seven bits still fit.
  speex_bits_pack(&bits, 0x7F, 7);
  EXPECT_EQ(static_cast<unsigned char>(one[0]), 0xFE);
}

TEST(Bits, FullOwnedBufferGrowsByHalf) {
  speex_bits bits;
  speex_bits_init(&bits);
  ASSERT_EQ(bits.capacity, 2000);
  for (int i = 0; i < 1999; ++i) speex_bits_pack(&bits, i & 0xFF, 8);
  testing::internal::CaptureStderr();
  speex_bits_pack(&bits, 0x3C, 8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "notification: Buffer too small to pack bits\n");
  EXPECT_EQ(bits.capacity, 3007);
  EXPECT_EQ(bits.bit_count, 2000 * 8);
  std::vector<char> out(2000);
  ASSERT_EQ(speex_bits_write(&bits, out.data(), 2000), 2000);
  for (int i = 0; i < 1999; ++i) ASSERT_EQ(static_cast<unsigned char>(out[static_cast<size_t>(i)]), i & 0xFF);
  EXPECT_EQ(out[1999], 0x3C);
  speex_bits_destroy(&bits);
}

TEST(Bits, ReadFromGrowsOwnedAndTruncatesForeign) {
  std::vector<char> packet(3000);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<char>(i * 7);
  speex_bits bits;
  speex_bits_init(&bits);
  testing::internal::CaptureStderr();
  speex_bits_read_from(&bits, packet.data(), 3000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "notification: Packet is larger than allocated buffer\n");
  EXPECT_EQ(bits.capacity, 3000);
  EXPECT_EQ(speex_bits_remaining(&bits), 3000 * 8);
  EXPECT_EQ(std::memcmp(bits.bytes, packet.data(), 3000), 0);
  speex_bits_destroy(&bits);

  char small[10];
  speex_bits_init_buffer(&bits, small, 10);
  testing::internal::CaptureStderr();
  speex_bits_read_from(&bits, packet.data(), 3000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "notification: Packet is larger than allocated buffer\n"
            "warning: Do not own input buffer: truncating oversize input\n");
  EXPECT_EQ(speex_bits_remaining(&bits), 80);
}

TEST(Bits, StreamingReadDropsConsumedBytes) {
  speex_bits bits;
  speex_bits_init(&bits);
  const char first[3] = {0x12, 0x34, 0x56};
  speex_bits_read_whole_bytes(&bits, first, 3);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 12), 0x123u);
  const char second[2] = {0x78, static_cast<char>(0x9A)};
  speex_bits_read_whole_bytes(&bits, second, 2);
  EXPECT_EQ(bits.byte_pos, 0);
  EXPECT_EQ(speex_bits_remaining(&bits), 28);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 28), 0x456789Au);
  speex_bits_destroy(&bits);
}

TEST(Bits, WriteWholeBytesKeepsThePartialByte) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, 0xABC, 12);
  char out[4] = {};
  ASSERT_EQ(speex_bits_write_whole_bytes(&bits, out, 4), 1);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xAB);
  EXPECT_EQ(bits.bit_count, 4);
  speex_bits_pack(&bits, 0xD, 4);
  ASSERT_EQ(speex_bits_write_whole_bytes(&bits, out, 4), 1);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xCD);
  speex_bits_destroy(&bits);
}

TEST(Bits, NbytesRoundsUp) {
  speex_bits bits;
  speex_bits_init(&bits);
  EXPECT_EQ(speex_bits_nbytes(&bits), 0);
  speex_bits_pack(&bits, 1, 9);
  EXPECT_EQ(speex_bits_nbytes(&bits), 2);
  speex_bits_destroy(&bits);
}

}  // namespace

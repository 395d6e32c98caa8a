// The speex_bits stream: bit order, terminator, overflow latch, signed values, caller and owned buffers
// and their growth, with the messages they print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "voicecodec.h"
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

// A field is 1 to 32 bits wide, as wide as the int it comes from. Wider ones pack nothing, and reads of
// any width past the end only latch the overflow.
TEST(Bits, FieldWidthsOutsideAnIntAreDefined) {
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, static_cast<int>(0x80000001u), 32);
  ASSERT_EQ(bits.bit_count, 32);
  for (int n : {33, 64, 1000, INT32_MAX}) {
    SCOPED_TRACE(n);
    speex_bits_pack(&bits, -1, n);
    EXPECT_EQ(bits.bit_count, 32);
  }
  speex_bits_rewind(&bits);
  EXPECT_EQ(speex_bits_unpack_unsigned(&bits, 32), 0x80000001u);
  speex_bits_rewind(&bits);
  EXPECT_EQ(speex_bits_peek_unsigned(&bits, INT32_MAX), 0u);
  EXPECT_EQ(bits.overflow, 1);
  speex_bits_rewind(&bits);
  speex_bits_advance(&bits, INT32_MAX);
  EXPECT_EQ(speex_bits_remaining(&bits), -1);
  speex_bits_rewind(&bits);
  EXPECT_EQ(speex_bits_unpack_signed(&bits, INT32_MAX), 0);
  EXPECT_EQ(bits.overflow, 1);
  speex_bits_destroy(&bits);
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

// A caller buffer that fills up in the middle of the terminator: the write still returns, with the bytes
// that fit.
TEST(Bits, TerminatorStopsAtAFullCallerBuffer) {
  speex_bits bits;
  char two[2];
  speex_bits_init_buffer(&bits, two, 2);
  speex_bits_pack(&bits, 0x7F, 7);
  speex_bits_pack(&bits, 0x5, 3);  // the stream is at byte 1, bit 2; byte 1's last bit cannot be packed
  testing::internal::CaptureStderr();
  char out[4] = {};
  EXPECT_EQ(speex_bits_write(&bits, out, 4), 2);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messages, "notification: Buffer too small to pack bits\nwarning: Do not own input buffer: not packing\n");
  // 1111111 101, then the terminator's 0 and four 1s; the fifth would be byte 1's last bit.
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x5E);
  EXPECT_EQ(bits.bit_count, 10);  // the write keeps the stream as it was
}

// One encoded frame into caller buffers too small for it (a narrowband frame at quality 8 needs 300 bits,
// 38 bytes): encoding and writing end, the write gives the bytes that fit, and those begin as the frame
// does in a buffer large enough.
TEST(Bits, FrameIntoAFullCallerBuffer) {
  struct Case {
    const speex_mode *mode;
    int quality;
    int size;
  };
  for (const Case c : {Case{&speex_nb_mode, 8, 1}, Case{&speex_nb_mode, 8, 2}, Case{&speex_nb_mode, 8, 20},
                       Case{&speex_nb_mode, 8, 37}, Case{&speex_nb_mode, 8, 38}, Case{&speex_nb_mode, 8, 39},
                       Case{&speex_wb_mode, 10, 20}, Case{&speex_uwb_mode, 10, 30}}) {
    SCOPED_TRACE(testing::Message() << c.mode->name << " quality " << c.quality << " buffer " << c.size);
    std::vector<char> whole;
    std::vector<char> cut;
    for (const bool full : {false, true}) {
      void *enc = speex_encoder_init(c.mode);
      int quality = c.quality;
      speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &quality);
      int n = 0;
      speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &n);
      std::vector<float> frame(static_cast<size_t>(n));
      uint32_t seed = 7;
      for (float &x : frame) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int>(seed >> 16) - 32768) / 4;
      }
      speex_bits bits;
      std::vector<char> buffer(full ? static_cast<size_t>(c.size) : 4000);
      speex_bits_init_buffer(&bits, buffer.data(), static_cast<int>(buffer.size()));
      testing::internal::CaptureStderr();
      EXPECT_EQ(speex_encode(enc, frame.data(), &bits), 1);
      std::vector<char> out(4000);
      out.resize(static_cast<size_t>(speex_bits_write(&bits, out.data(), static_cast<int>(out.size()))));
      testing::internal::GetCapturedStderr();
      (full ? cut : whole) = out;
      speex_encoder_destroy(enc);
    }
    // A byte is only ever completed with room for the next, so a buffer of n bytes holds at most 8n - 1 bits.
    EXPECT_EQ(cut.size(), std::min(whole.size(), static_cast<size_t>(c.size)));
    // The codec's fields are at most 16 bits, so nothing is refused before the last three bytes.
    const size_t same = c.size > 3 ? static_cast<size_t>(c.size) - 3 : 0;
    ASSERT_GE(cut.size(), same);
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + static_cast<long>(same), whole.begin()));
    if (static_cast<size_t>(c.size) > whole.size()) {
      EXPECT_EQ(cut, whole);
    }
  }
}

}  // namespace

// The raw decoders against the test-side packers, their documented corner cases, and cut inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cadrel_song.h"
#include "support/shared_writer.h"
#include "unpack.h"

using namespace cadreltest;

namespace {

// The tests pack known data with the test-side packers, unpack it with the library and compare the
// bytes. Some call the raw decoders, others go through ReadSample or MMCMP_Unpack, which allocate
// the result, so the caller must release it with FreeSample. Hand-written bit streams cover the
// cases a packer would not produce. The cut and damaged inputs mostly check no output: they need
// the decoder to return and stay inside its buffers, which a memory checker can confirm. This
// function and its 16-bit partner mix a sine with a small scrambled term, so that the differences
// between samples vary.
std::vector<int8_t> Wave8(size_t n) {
  std::vector<int8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int8_t>(100 * std::sin(i / 9.0) + (i * 7919 % 23) - 11);
  return v;
}

// The peak is 30000 + 350, which leaves room below 32767, so no value wraps.
std::vector<int16_t> Wave16(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(30000 * std::sin(i / 31.0) + (i * 7919 % 701) - 350);
  return v;
}

TEST(ItUnpack, RoundTripsBothVariantsAcrossBlocks) {
  for (bool it215 : {false, true}) {
    SCOPED_TRACE(it215);
    // A block holds 0x8000 samples at 8 bits and 0x4000 at 16 bits, so both lengths spill into a
    // second block, where the decoder must start its state again.
    const auto w8 = Wave8(0x8000 + 1000);  // two blocks
    const bytes p8 = it_pack8(w8, it215);
    // The 16 extra elements are a guard: the first one must keep its fill value after decoding.
    std::vector<int8_t> out8(w8.size() + 16, 0x55);
    cadrel::ITUnpack8Bit(out8.data(), static_cast<uint32_t>(w8.size()), p8.data(), static_cast<uint32_t>(p8.size()),
                         it215);
    EXPECT_TRUE(std::equal(w8.begin(), w8.end(), out8.begin()));
    EXPECT_EQ(out8[w8.size()], 0x55);

    const auto w16 = Wave16(0x4000 + 777);
    const bytes p16 = it_pack16(w16, it215);
    std::vector<int16_t> out16(w16.size() + 16, 0x5555);
    cadrel::ITUnpack16Bit(out16.data(), static_cast<uint32_t>(w16.size()), p16.data(),
                          static_cast<uint32_t>(p16.size()), it215);
    EXPECT_TRUE(std::equal(w16.begin(), w16.end(), out16.begin()));
    EXPECT_EQ(out16[w16.size()], 0x5555);
  }
}

TEST(ItUnpack, WidthChangesAndSecondIntegration) {
  // 9-bit 0x106 changes to width 7; then 7-bit values 1, 2.
  BitWriter w;
  // Each block opens with a 16-bit packed size. Decoding works here although it is 0.
  w.put(0, 16);
  // Samples start at width 9, where a set top bit means a width change to the low byte plus one: 6
  // + 1 = 7.
  w.put(0x106, 9);
  w.put(1, 7);
  w.put(2, 7);
  int8_t out[2] = {};
  cadrel::ITUnpack8Bit(out, 2, w.out.data(), static_cast<uint32_t>(w.out.size()), false);
  EXPECT_EQ(out[0], 1);
  // Stored values are differences, so the second sample is 1 + 2.
  EXPECT_EQ(out[1], 3);

  // Width 3: the value 4 and the 3-bit 1 give width 2; the value 4, then 3, give width 5.
  for (auto [code, width] : {std::pair{1u, 2}, std::pair{3u, 5}}) {
    BitWriter b;
    b.put(0, 16);
    b.put(0x100 + 2, 9);  // to width 3
    // At width 3 the value 4 announces a new width. The code that follows skips the current width:
    // 1 gives 1 + 1 = 2, but 3 gives 4, which is not below 3 and so becomes 5.
    b.put(4, 3);
    b.put(code, 3);
    b.put(1, width);
    int8_t one[1] = {};
    cadrel::ITUnpack8Bit(one, 1, b.out.data(), static_cast<uint32_t>(b.out.size()), false);
    EXPECT_EQ(one[0], 1) << width;
  }

  BitWriter ones;
  ones.put(0, 16);
  for (int i = 0; i < 3; ++i) ones.put(1, 9);
  int8_t integrated[3] = {};
  cadrel::ITUnpack8Bit(integrated, 3, ones.out.data(), static_cast<uint32_t>(ones.out.size()), true);
  // The newer variant sums twice: the differences 1, 1, 1 become 1, 2, 3 and then 1, 3, 6.
  EXPECT_EQ(integrated[0], 1);
  EXPECT_EQ(integrated[1], 3);
  EXPECT_EQ(integrated[2], 6);
}

TEST(ItUnpack, CutStreamsDecodeWhatIsThere) {
  const auto w8 = Wave8(3000);
  const bytes p8 = it_pack8(w8, false);
  for (size_t cut = 0; cut < p8.size(); cut += 37) {
    std::vector<uint8_t> part(p8.begin(), p8.begin() + cut);  // exactly sized: ASan sees any overrun
    std::vector<int8_t> out(w8.size(), 0);
    cadrel::ITUnpack8Bit(out.data(), static_cast<uint32_t>(out.size()), part.data(), static_cast<uint32_t>(cut), false);
  }
  const auto w16 = Wave16(3000);
  const bytes p16 = it_pack16(w16, true);
  for (size_t cut = 0; cut < p16.size(); cut += 41) {
    std::vector<uint8_t> part(p16.begin(), p16.begin() + cut);
    std::vector<int16_t> out(w16.size(), 0);
    cadrel::ITUnpack16Bit(out.data(), static_cast<uint32_t>(out.size()), part.data(), static_cast<uint32_t>(cut), true);
  }
}

TEST(ItUnpack, ThroughReadSample) {
  CSoundFile song;
  const auto w16 = Wave16(5000);
  const bytes p = it_pack16(w16, true);
  _MODINSTRUMENT s{};
  // The length is in frames, so the 16-bit result takes 10000 bytes, while the return value counts
  // packed bytes consumed.
  s.length = 5000;
  EXPECT_EQ(song.ReadSample(&s, SampIt215_16, p.data(), static_cast<uint32_t>(p.size())), p.size());
  EXPECT_EQ(memcmp(s.data, w16.data(), 10000), 0);
  CSoundFile::FreeSample(s.data);
}

TEST(AmsUnpack, RoundTripAndRuns) {
  bytes raw(3000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i < 1000 ? 0 : 60 * std::sin(i / 17.0));
  const bytes packed = ams_pack(raw, 0xA5);
  CSoundFile song;
  _MODINSTRUMENT s{};
  s.length = 3000;
  EXPECT_EQ(song.ReadSample(&s, SampAms8, packed.data(), static_cast<uint32_t>(packed.size())), packed.size());
  EXPECT_EQ(memcmp(s.data, raw.data(), raw.size()), 0);
  CSoundFile::FreeSample(s.data);

  // The pack byte followed by 0 is the pack byte itself: bit 7 of output byte 0, ... after the planes.
  const uint8_t escaped[] = {0x80, 0};
  uint8_t out[8] = {};
  cadrel::AMSUnpack(escaped, 2, out, 8, static_cast<int8_t>(0x80));
  EXPECT_EQ(out[0], 128);  // 0x80 stands for -128, subtracted from 0
  // The unpacked byte here is 0, so the running value of 128 simply carries on.
  EXPECT_EQ(out[1], 128);
  uint8_t zeros[16] = {};
  // A run is the pack byte, a count and a value: here 16 zeros.
  const uint8_t allZero[] = {0xA5, 16, 0};
  cadrel::AMSUnpack(allZero, 3, zeros, 16, static_cast<int8_t>(0xA5));
  for (uint8_t z : zeros) EXPECT_EQ(z, 0);

  // Fewer than 10 bytes: 9 is a silent sample, 8 drops it.
  const bytes nine(9, 0);
  _MODINSTRUMENT t{};
  t.length = 100;
  EXPECT_EQ(song.ReadSample(&t, SampAms16, nine.data(), 9), 9u);
  CSoundFile::FreeSample(t.data);
  // The descriptor still holds the pointer just freed, so it is cleared before the null check
  // below can mean anything.
  t = {};
  t.length = 100;
  EXPECT_EQ(song.ReadSample(&t, SampAms16, nine.data(), 8), 0u);
  EXPECT_EQ(t.data, nullptr);
}

TEST(DmfUnpack, RoundTripConstantTreeAndFirstByte) {
  bytes raw(2000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(90 * std::sin(i / 11.0));
  const bytes packed = dmf_pack(raw);
  bytes out(raw.size());
  EXPECT_EQ(cadrel::DMFUnpack(out.data(), packed.data(), packed.data() + packed.size(), 2000), packed.size());
  // The decoder stores 0 for the first byte whatever the stream says, so the comparison starts at
  // index 1.
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(std::equal(raw.begin() + 1, raw.end(), out.begin() + 1));

  // One node, value 5, no children; every byte after the first grows by 5.
  BitWriter one;
  // A tree node is a 7-bit value followed by two flags, one for each child.
  one.put(5, 7);
  one.put(0, 2);
  bytes grow(6);
  cadrel::DMFUnpack(grow.data(), one.out.data(), one.out.data() + one.out.size(), 6);
  // The walk stops at once (the root has no child): the delta stays 0 and the stream is all signs.
  for (uint8_t b : grow) EXPECT_EQ(b, 0);

  // A root whose left child is a leaf of value 5: each byte reads sign 0 and bit 0.
  BitWriter leaf;
  leaf.put(0, 7);
  leaf.put(1, 1);
  leaf.put(0, 1);
  leaf.put(5, 7);
  leaf.put(0, 2);
  bytes steps(6);
  cadrel::DMFUnpack(steps.data(), leaf.out.data(), leaf.out.data() + leaf.out.size(), 6);
  // The first delta is added to the running value although byte 0 is stored as 0, so index 1 is
  // already 5 + 5 = 10.
  for (int i = 1; i < 6; ++i) EXPECT_EQ(steps[i], 5 * (i + 1));
  EXPECT_EQ(steps[0], 0);
}

// The MDL layout: per frame (16-bit: 8 bits of low byte first) a sign bit, then 1 + 3 bits for magnitudes
// below 8, else 0, a zero per 16 above 8, 1, and 4 bits.
bytes MdlPack(const std::vector<uint8_t> &deltas, bool sixteen, const std::vector<uint8_t> &low = {}) {
  BitWriter w;
  for (size_t i = 0; i < deltas.size(); ++i) {
    if (sixteen) w.put(low[i], 8);
    uint32_t m = deltas[i];
    bool sign = false;
    if (m >= 128) {
      sign = true;
      // Inverting maps negative deltas to 0..127: -1 (0xFF) becomes 0 with the sign set.
      m = static_cast<uint8_t>(~m);
    }
    w.put(sign, 1);
    if (m < 8) {
      w.put(1, 1);
      w.put(m, 3);
    } else {
      w.put(0, 1);
      // For a magnitude of 30, (30 - 8) / 16 gives one zero bit; after the closing 1, the
      // remainder 6 goes into four bits.
      for (uint32_t k = 0; k < (m - 8) / 16; ++k) w.put(0, 1);
      w.put(1, 1);
      w.put((m - 8) % 16, 4);
    }
  }
  w.put(0, 32);
  return w.out;
}

TEST(MdlUnpack, RoundTrip) {
  std::vector<uint8_t> frames(500), deltas(500), low(500);
  uint8_t previous = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i] = static_cast<uint8_t>(100 * std::sin(i / 7.0));
    // The difference wraps modulo 256, and the decoder's 8-bit addition wraps back.
    deltas[i] = static_cast<uint8_t>(frames[i] - previous);
    previous = frames[i];
    low[i] = static_cast<uint8_t>(i * 31);
  }
  CSoundFile song;
  for (bool sixteen : {false, true}) {
    const bytes p = MdlPack(deltas, sixteen, low);
    _MODINSTRUMENT s{};
    s.length = 500;
    ASSERT_EQ(song.ReadSample(&s, sixteen ? SampMdl16 : SampMdl8, p.data(), static_cast<uint32_t>(p.size())), p.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      if (sixteen) {
        // Only the high byte is delta coded. The low byte is stored as it is, so it is filled with
        // an unrelated pattern and checked by itself.
        ASSERT_EQ(static_cast<uint8_t>(s.data[2 * i]), low[i]);
        ASSERT_EQ(static_cast<uint8_t>(s.data[2 * i + 1]), frames[i]);
      } else {
        ASSERT_EQ(static_cast<uint8_t>(s.data[i]), frames[i]);
      }
    }
    CSoundFile::FreeSample(s.data);
  }
  // All zero bits would read a magnitude for ever: decoding stops.
  const bytes zeros(8, 0);
  int8_t out[100] = {};
  cadrel::MDLUnpack(out, 100, zeros.data(), 8, false);
}

// The data suits the packers because it has runs of three equal bytes in 20 of every 64 positions,
// and the whole pattern repeats every 768 bytes, which gives long matches to find.
bytes Varied(size_t n) {
  bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 3) * 13 ^ (i % 64 < 20 ? 0 : i * 7));
  return b;
}

// The image unpacks (through MMCMP_Unpack, which tries PP20 first) to exactly data.
void ExpectUnpacksTo(const bytes &image, const bytes &data) {
  // Both variables are input and output: on success they describe a newly allocated buffer instead
  // of the image.
  const uint8_t *p = image.data();
  uint32_t length = static_cast<uint32_t>(image.size());
  ASSERT_TRUE(cadrel::MMCMP_Unpack(&p, &length));
  ASSERT_EQ(length, data.size());
  EXPECT_EQ(memcmp(p, data.data(), data.size()), 0);
  CSoundFile::FreeSample(const_cast<uint8_t *>(p));
}

TEST(Mmcmp, EveryBlockKindRoundTrips) {
  const bytes data = Varied(40000);
  for (MmcmpBlock kind : {MmcmpBlock::stored, MmcmpBlock::bits8, MmcmpBlock::bits8_delta, MmcmpBlock::bits16,
                          MmcmpBlock::bits16_delta, MmcmpBlock::bits16_signed}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Blocks of 10000 bytes split the data into four, so the state carried between blocks is
    // tested too.
    ExpectUnpacksTo(mmcmp_pack(data, kind, 10000), data);
  }
}

TEST(Mmcmp, HeaderLimits) {
  auto header = [](uint32_t unpacked) {
    bytes b = mmcmp_pack(bytes(64, 1), MmcmpBlock::stored);
    // The unpacked size is a little-endian 32-bit field at byte 14, overwritten here without
    // touching the block data.
    for (int i = 0; i < 4; ++i) b[14 + i] = static_cast<uint8_t>(unpacked >> (8 * i));
    // An image under 256 bytes is refused whatever its size field says, so padding keeps that rule
    // out of these cases.
    b.resize(300, 0);
    return b;
  };
  struct Case {
    uint32_t unpacked;
    bool accepted;
  };
  // Both limits are inclusive. The largest accepted case really allocates 128 MB, although the
  // image holds only 64 bytes of data.
  for (Case c : {Case{15, false}, Case{16, true}, Case{0x8000000, true}, Case{0x8000001, false}}) {
    bytes b = header(c.unpacked);
    const uint8_t *p = b.data();
    uint32_t length = static_cast<uint32_t>(b.size());
    EXPECT_EQ(cadrel::MMCMP_Unpack(&p, &length), c.accepted) << c.unpacked;
    if (c.accepted) {
      EXPECT_EQ(length, c.unpacked);
      CSoundFile::FreeSample(const_cast<uint8_t *>(p));
    } else {
      // On refusal the caller's pointer must still be the input, since there is no new buffer to
      // free.
      EXPECT_EQ(p, b.data());
    }
  }
  // A size of 64 lies within the limits, so the missing byte is the only reason for refusal.
  bytes small = header(64);
  small.resize(255);
  const uint8_t *p = small.data();
  uint32_t length = 255;
  EXPECT_FALSE(cadrel::MMCMP_Unpack(&p, &length));
}

TEST(Mmcmp, WalkStopsAtABlockNearTheEnd) {
  const bytes data = Varied(3000);
  bytes image = mmcmp_pack(data, MmcmpBlock::stored, 1000);
  // Point the third block's entry 10 bytes before the end: the first two blocks are still unpacked.
  const uint32_t at = static_cast<uint32_t>(image.size() - 10);
  // The table of 4-byte block offsets starts at byte 24, which puts the third entry 8 bytes
  // further on.
  for (int i = 0; i < 4; ++i) image[24 + 8 + i] = static_cast<uint8_t>(at >> (8 * i));
  const uint8_t *p = image.data();
  uint32_t length = static_cast<uint32_t>(image.size());
  ASSERT_TRUE(cadrel::MMCMP_Unpack(&p, &length));
  EXPECT_EQ(memcmp(p, data.data(), 2000), 0);
  // The unpacked buffer starts out zeroed, so a block that was never reached reads as silence and
  // the call still succeeds.
  for (uint32_t i = 2000; i < 3000; ++i) ASSERT_EQ(p[i], 0);
  CSoundFile::FreeSample(const_cast<uint8_t *>(p));
}

TEST(Mmcmp, EscapesOfBothWidths) {
  // 8-bit: width 7 escape with d = 7 and a 0 bit outputs table entry 255.
  bytes data(64, 0);
  bytes image = mmcmp_pack(data, MmcmpBlock::bits8, 64);
  // 16-bit, no delta, unsigned: the value -32768 comes out as 0x0000.
  bytes words(64, 0);
  bytes image16 = mmcmp_pack(words, MmcmpBlock::bits16, 64);
  for (const bytes *img : {&image, &image16}) {
    const uint8_t *p = img->data();
    uint32_t length = static_cast<uint32_t>(img->size());
    bytes copy = *img;
    // 64 bytes of data may pack to less than the 256-byte minimum, so the copy is padded.
    copy.resize(std::max<size_t>(copy.size(), 300), 0);
    p = copy.data();
    length = static_cast<uint32_t>(copy.size());
    ASSERT_TRUE(cadrel::MMCMP_Unpack(&p, &length));
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
    CSoundFile::FreeSample(const_cast<uint8_t *>(p));
  }
}

TEST(Mmcmp, CutAndDamagedImagesStayInside) {
  const bytes data = Varied(5000);
  for (MmcmpBlock kind : {MmcmpBlock::stored, MmcmpBlock::bits8_delta, MmcmpBlock::bits16}) {
    const bytes image = mmcmp_pack(data, kind, 1500);
    // Cuts start at 256 because anything shorter is turned away before a block is read.
    for (size_t cut = 256; cut < image.size(); cut += 97) {
      bytes part(image.begin(), image.begin() + cut);
      const uint8_t *p = part.data();
      uint32_t length = static_cast<uint32_t>(cut);
      // Either result is accepted for a cut image, but a success hands over a buffer that must be
      // freed.
      if (cadrel::MMCMP_Unpack(&p, &length)) CSoundFile::FreeSample(const_cast<uint8_t *>(p));
    }
  }
  // A sub-block whose destination leaves the unpacked size ends its block; one whose stored bytes leave the
  // image too.
  bytes image = mmcmp_pack(data, MmcmpBlock::stored, 5000);
  // With one block, the sub-block follows the 24-byte header, one 4-byte table entry and a 20-byte
  // block header.
  const size_t sub = 24 + 4 + 20;
  // The value is 16 short of 2^32, so a bounds check that adds 16 or more to it in 32 bits would
  // wrap to a small number and pass.
  for (int i = 0; i < 4; ++i) image[sub + 4 + i] = static_cast<uint8_t>(0xFFFFFFF0u >> (8 * i));
  const uint8_t *p = image.data();
  uint32_t length = static_cast<uint32_t>(image.size());
  ASSERT_TRUE(cadrel::MMCMP_Unpack(&p, &length));
  CSoundFile::FreeSample(const_cast<uint8_t *>(p));
}

TEST(Pp20, RoundTripsIncludingALiteralRunReachingTheStart) {
  // Incompressible data of 3k + 1 bytes: one literal run with length groups 3, 3, ..., 0 covers everything.
  bytes noise(1000);
  uint32_t x = 12345;
  for (uint8_t &b : noise) {
    x = x * 1103515245u + 12345u;
    // The top byte is used because the low bits of such a generator repeat after a short cycle,
    // which could give the packer matches.
    b = static_cast<uint8_t>(x >> 24);
  }
  for (const bytes &data : {noise, Varied(5000)}) {
    // The skip is the number of padding bits the decoder drops before the first code, kept in the
    // file's last byte.
    for (uint8_t skip : {0, 5}) {
      ExpectUnpacksTo(pp20_pack(data, skip), data);
    }
  }
}

TEST(Pp20, SizeChecks) {
  auto withSize = [](uint32_t unpacked, size_t length) {
    bytes b(length, 0);
    memcpy(b.data(), "PP20", 4);
    // The unpacked size is a 24-bit big-endian number just before the final skip byte.
    b[length - 4] = static_cast<uint8_t>(unpacked >> 16);
    b[length - 3] = static_cast<uint8_t>(unpacked >> 8);
    b[length - 2] = static_cast<uint8_t>(unpacked);
    return b;
  };
  struct Case {
    uint32_t unpacked;
    size_t length;
    bool accepted;
  };
  // Sizes from 512 up to 16 times the packed length pass, so 300 bytes allow 4800 but not 4801. In
  // the 255-byte case 512 would fit that ratio, so the length alone fails it.
  for (Case c : {Case{511, 300, false}, Case{512, 300, true}, Case{300 * 16, 300, true}, Case{300 * 16 + 1, 300, false},
                 Case{512, 255, false}}) {
    bytes b = withSize(c.unpacked, c.length);
    const uint8_t *p = b.data();
    uint32_t length = static_cast<uint32_t>(b.size());
    EXPECT_EQ(cadrel::MMCMP_Unpack(&p, &length), c.accepted) << c.unpacked << " " << c.length;
    if (c.accepted) CSoundFile::FreeSample(const_cast<uint8_t *>(p));
  }
}

TEST(Pp20, MatchBeyondTheOutputCopiesZeros) {
  // Read order: flag 1 (match), class 0 (2 bytes), a 9-bit offset of 500 from the output end.
  std::vector<bool> bits;
  auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(v >> i & 1);
  };
  // The fill of 0xEE shows that the zeros checked below were written by the decoder.
  bytes out(600, 0xEE);
  put(1, 1);
  put(0, 2);
  put(500, 9);
  bytes stream((bits.size() + 7) / 8 + 2, 0xFF);  // then all ones: more matches of 4+ bytes
  for (size_t i = 0; i < bits.size(); ++i) {
    // The decoder reads backwards, from the last byte and from bit 0 up, so bit i is placed that
    // far from the end.
    size_t byte = stream.size() - 1 - i / 8;
    stream[byte] = static_cast<uint8_t>(stream[byte] & ~(1 << (i % 8)));
    if (bits[i]) stream[byte] |= static_cast<uint8_t>(1 << (i % 8));
  }
  // These four bytes give the offset width for each match class, which is why the offset above has
  // 9 bits.
  bytes packed = {9, 9, 9, 9};
  packed.insert(packed.end(), stream.begin(), stream.end());
  packed.insert(packed.end(), {0, 2, 0x58, 0});  // 600 bytes, no skip
  cadrel::PP20_DoUnpack(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), 600);
  // Output is also filled from the end, so the 2-byte match lands in the last two positions.
  // Nothing has been written yet, and an offset of 500 points past the buffer.
  EXPECT_EQ(out[599], 0);
  EXPECT_EQ(out[598], 0);
}

}  // namespace

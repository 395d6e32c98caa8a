// The readers of WAV (with the IMA ADPCM block decoder), UMX, STM, MTM, 669 and PTM over builder output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cadrel_song.h"
#include "support/shared_writer.h"
#include "unpack.h"

using namespace cadreltest;

namespace {

Song EightBit() {
  Song song;
  Sample s;
  s.name = "tone";
  s.fileName = "tone.smp";
  for (int i = 0; i < 400; ++i) s.frames.push_back(static_cast<int16_t>(80 * std::sin(i / 25.0)));
  song.samples = {s, s};
  song.samples[1].name = "loop";
  song.samples[1].loop = true;
  song.samples[1].loopStart = 50;
  song.samples[1].loopEnd = 350;
  song.cells = {{0, 0, 61, 1, 0, 0, 32, true}, {1, 1, 49, 2, 0, 0, 0, false}};
  return song;
}

TEST(Wav, ChannelsSpeedAndOrders) {
  std::vector<int16_t> stereo;
  for (int i = 0; i < 8000; ++i) {
    stereo.push_back(static_cast<int16_t>(i * 3));
    stereo.push_back(static_cast<int16_t>(-i));
  }
  auto song = load_song(build_wav(2, 16, 4000, stereo));  // 2 seconds: t = 100, speed 2 raised to 4
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeWav);
  EXPECT_EQ(song->sampleCount, 2u);
  EXPECT_EQ(song->channelCount, 4u);
  EXPECT_EQ(song->defaultSpeed, 4u);
  EXPECT_EQ(song->samples[1].length, 8000u);
  EXPECT_EQ(reinterpret_cast<int16_t *>(song->samples[1].data)[7999], 7999 * 3);
  EXPECT_EQ(reinterpret_cast<int16_t *>(song->samples[2].data)[5], -5);
  EXPECT_EQ(song->samples[1].pan, 0);
  EXPECT_EQ(song->samples[2].pan, 256);
  EXPECT_EQ(song->patterns[0][0].command, CmdSpeed);
  EXPECT_EQ(song->patterns[0][1].instrument, 2);

  // 60 seconds of mono 8-bit: t = 3000, speed 24 over two orders.
  std::vector<int16_t> minute(60 * 1000, 0x1200);
  auto longer = load_song(build_wav(1, 8, 1000, minute));
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer->defaultSpeed, 24u);
  EXPECT_EQ(longer->orders[1], 1);
  EXPECT_EQ(longer->orders[2], OrderEnd);
  EXPECT_EQ(longer->samples[1].pan, 128);
  EXPECT_EQ(longer->samples[1].data[0], 0x12);
  // 24 bits keep their upper 16.
  auto deep = load_song(build_wav(1, 24, 8000, std::vector<int16_t>(100, -1234)));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(reinterpret_cast<int16_t *>(deep->samples[1].data)[50], -1234);
  // Floating point, a moved fmt chunk and an empty data chunk.
  EXPECT_EQ(load_song(build_wav(1, 16, 8000, std::vector<int16_t>(100), 3)), nullptr);
  bytes moved = build_wav(1, 16, 8000, std::vector<int16_t>(100));
  memcpy(moved.data() + 12, "junk", 4);
  EXPECT_EQ(load_song(moved), nullptr);
  bytes silent = build_wav(1, 16, 8000, {});
  silent.push_back(0);  // a chunk header needs a byte after it
  auto empty = load_song(silent);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->samples[1].data, nullptr);
  // A data chunk longer than the file reads what is there.
  bytes cut = build_wav(1, 16, 8000, std::vector<int16_t>(100, 7));
  cut.resize(cut.size() - 50);
  EXPECT_EQ(load_song(cut)->samples[1].length, 75u);
}

TEST(Ima, BlocksAndIndexClamp) {
  // One block: predictor 1000, index 0, then codes 0x7 (up) and 0xF (down).
  const uint8_t block[] = {0xE8, 0x03, 0, 0, 0xF7, 0x77, 0x00, 0x00};
  int16_t out[16] = {};
  EXPECT_FALSE(IMAADPCMUnpack16(out, 3, block, 8, 8));
  EXPECT_FALSE(IMAADPCMUnpack16(out, 9, block, 8, 4));
  EXPECT_FALSE(IMAADPCMUnpack16(out, 9, block, 7, 8));
  ASSERT_TRUE(IMAADPCMUnpack16(out, 9, block, 8, 8));
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], 1000 + (7 >> 3) + (7 >> 2) + (7 >> 1) + 7);  // step 7: 11
  EXPECT_EQ(out[2], 1011 - (16 >> 3) - (16 >> 2) - (16 >> 1) - 16);  // index 0 + 8 = 8: step 16
  // A header index past the table counts as 88.
  const uint8_t wild[] = {0, 0, 200, 0, 0x01, 0, 0, 0};
  ASSERT_TRUE(IMAADPCMUnpack16(out, 4, wild, 8, 8));
  EXPECT_EQ(out[1], (32767 >> 3) + (32767 >> 2));
}

// The IMA ADPCM coder of the standard: the step sizes, the index changes of the codes, and per sample the
// code that steps the predictor towards the input with the value a decoder then holds.
constexpr int kImaStep[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                              25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                              88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                              307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                              1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                              3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                              12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexChange[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaCoder {
  int predictor = 0, index = 0;
  // The code for sample; predictor becomes the decoded value.
  uint8_t Code(int sample) {
    int step = kImaStep[index], diff = sample - predictor;
    uint8_t code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int delta = step >> 3;
    for (uint8_t bit = 4; bit != 0; bit >>= 1, step >>= 1) {
      if (diff >= step) {
        code |= bit;
        diff -= step;
        delta += step;
      }
    }
    predictor += code & 8 ? -delta : delta;
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    index += kImaIndexChange[code];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    return code;
  }
};

// Mono blocks of blockSize bytes coding the input: each a header (the first sample, the step index, a 0) and
// two codes a byte, low one first; decoded receives what a decoder gives for every block, in order.
bytes ImaBlocks(const std::vector<int> &input, uint32_t blockSize, std::vector<int16_t> *decoded) {
  bytes out;
  ImaCoder coder;
  const size_t perBlock = 1 + (blockSize - 4) * 2;
  for (size_t at = 0; at + perBlock <= input.size(); at += perBlock) {
    coder.predictor = std::clamp(input[at], -32768, 32767);
    out.push_back(static_cast<uint8_t>(coder.predictor & 0xFF));
    out.push_back(static_cast<uint8_t>((coder.predictor >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(coder.index));
    out.push_back(0);
    decoded->push_back(static_cast<int16_t>(coder.predictor));
    for (size_t i = 1; i < perBlock; i += 2) {
      const uint8_t low = coder.Code(input[at + i]);
      decoded->push_back(static_cast<int16_t>(coder.predictor));
      const uint8_t high = coder.Code(input[at + i + 1]);
      decoded->push_back(static_cast<int16_t>(coder.predictor));
      out.push_back(static_cast<uint8_t>(low | high << 4));
    }
  }
  return out;
}

TEST(Ima, BlocksDecodeAsTheStandardCoderMadeThem) {
  // A sine swelling to beyond full scale (the predictor clamps), then a full-scale square wave (the step
  // index runs up the table) and silence (it falls back).
  std::vector<int> input;
  for (int i = 0; i < 8000; ++i) input.push_back(static_cast<int>(i * 5 * std::sin(i / 7.0)));
  for (int i = 0; i < 600; ++i) input.push_back(i % 40 < 20 ? 32767 : -32768);
  input.resize(input.size() + 600, 0);
  for (uint32_t blockSize : {5u, 36u, 256u, 1024u}) {
    SCOPED_TRACE(blockSize);
    std::vector<int16_t> decoded;
    const bytes blocks = ImaBlocks(input, blockSize, &decoded);
    const uint32_t perBlock = 1 + (blockSize - 4) * 2, blockCount = static_cast<uint32_t>(blocks.size() / blockSize);
    ASSERT_GE(blockCount, 4u);
    const struct {
      uint32_t count, srcLen, decodedCount;
    } cases[] = {
        {static_cast<uint32_t>(decoded.size()), static_cast<uint32_t>(blocks.size()),
         static_cast<uint32_t>(decoded.size())},
        {perBlock * 2 + 1, static_cast<uint32_t>(blocks.size()), perBlock * 2 + 1},  // stops at the count
        {static_cast<uint32_t>(decoded.size()) + 50, static_cast<uint32_t>(blocks.size()),
         static_cast<uint32_t>(decoded.size())},  // stops at the source's end
        // A last block cut to its header and one byte, then one cut inside its header.
        {static_cast<uint32_t>(decoded.size()), blockSize * 3 + 5, perBlock * 3 + 3},
        {static_cast<uint32_t>(decoded.size()), blockSize * 3 + 4, perBlock * 3},
    };
    for (const auto &c : cases) {
      std::vector<int16_t> out(c.count + 8, 0x5A5A);
      ASSERT_TRUE(IMAADPCMUnpack16(out.data(), c.count, blocks.data(), c.srcLen, blockSize))
          << c.count << " " << c.srcLen;
      EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + c.decodedCount),
                std::vector<int16_t>(decoded.begin(), decoded.begin() + c.decodedCount))
          << c.count << " " << c.srcLen;
      for (size_t i = c.decodedCount; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A) << i;
    }
  }
  // The blocks reached both ends of the sample range, with steps from the top part of the table.
  std::vector<int16_t> decoded;
  const bytes blocks = ImaBlocks(input, 36, &decoded);
  EXPECT_EQ(*std::max_element(decoded.begin(), decoded.end()), 32767);
  EXPECT_EQ(*std::min_element(decoded.begin(), decoded.end()), -32768);
  uint8_t topIndex = 0;
  for (size_t at = 2; at < blocks.size(); at += 36) topIndex = std::max(topIndex, blocks[at]);
  EXPECT_GE(topIndex, 80);
}

TEST(Umx, SignatureWindow) {
  const bytes s3m = build_s3m(EightBit());
  // SCRM 44 bytes into the module at offset 20: the signature sits at 64.
  auto song = load_song(build_umx(s3m, 20));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeS3m);
  const bytes it = build_it(EightBit());
  EXPECT_EQ(load_song(build_umx(it, 1279))->type, TypeIt);
  const bytes outside = build_umx(it, 1280);  // past the window
  CSoundFile umx;
  EXPECT_FALSE(umx.ReadUMX(outside.data(), static_cast<uint32_t>(outside.size())));
}

TEST(Stm, CellsSamplesAndOrders) {
  Song spec = EightBit();
  spec.cells.push_back({2, 2, 0, 0, 3, 0x12, 0, false});
  spec.cells.push_back({3, 3, 254, 0, 0, 0, 0, false});
  spec.orders = {0, 0, 120};
  bytes image = build_stm(spec);
  // Cell (row 1, channel 1): byte 1 = 0x0A and byte 2 = 0x3B give instrument 1, volume 26, effect 11.
  const size_t cell = 1168 + (1 * 4 + 1) * 4;
  image[cell + 1] = 0x0A;
  image[cell + 2] = 0x3B;
  auto song = load_song(image);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeStm);
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[0].volume, 32);
  EXPECT_EQ(p[5].instrument, 1);
  EXPECT_EQ(p[5].volume, 26);
  EXPECT_EQ(p[5].command, CmdVibratoVolume);
  EXPECT_EQ(p[2 * 4 + 2].command, CmdPatternBreak);
  EXPECT_EQ(p[2 * 4 + 2].param, 12);
  EXPECT_EQ(p[3 * 4 + 3].note, NoteValueCut);
  EXPECT_EQ(song->orders[2], OrderEnd);
  EXPECT_EQ(song->samples[1].length, 400u);
  EXPECT_EQ(song->samples[1].data[100], spec.samples[0].frames[100]);
  EXPECT_TRUE(song->samples[2].flags & ChnLoop);
  EXPECT_STREQ(song->names[2], "loop");
}

TEST(Mtm, TracksCommentAndSamples) {
  Song spec = EightBit();
  spec.cells.push_back({2, 2, 50, 1, 0xA, 0x35, 0, false});
  spec.cells.push_back({3, 2, 50, 1, 0xA, 0x05, 0, false});
  spec.message = std::string("forty characters of comment text here..", 39) + std::string(1, '\0') + "next";
  spec.samples.push_back(spec.samples[0]);
  spec.samples.back().frames.resize(4);
  auto song = load_song(build_mtm(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypeMtm);
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[0].instrument, 1);
  EXPECT_EQ(p[4 + 1].note, 49);
  EXPECT_EQ(p[2 * 4 + 2].param, 0x30);
  EXPECT_EQ(p[3 * 4 + 2].param, 0x05);
  EXPECT_EQ(song->songMessage[39], '\r');
  EXPECT_EQ(song->samples[1].data[10], spec.samples[0].frames[10]);
  EXPECT_TRUE(song->samples[2].flags & ChnLoop);
  EXPECT_EQ(song->samples[3].data, nullptr);  // four frames: empty
  bytes zero = build_mtm(spec);
  zero[26] = 0;
  CSoundFile mtm;
  EXPECT_FALSE(mtm.ReadMTM(zero.data(), static_cast<uint32_t>(zero.size())));
}

TEST(Six69, PatternsTempoAndSamples) {
  Song spec = EightBit();
  spec.speed = 4;
  spec.samples[1].loopEnd = 500;  // past the end with loop start 50: loops to the end
  spec.cells.push_back({2, 5, 70, 1, 5, 0, 0, false});
  auto song = load_song(build_669(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, Type669);
  EXPECT_EQ(song->channelCount, 8u);
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[0].instrument, 1);
  EXPECT_EQ(p[0].volume, (32 & 15) * 4 + 2);
  EXPECT_EQ(p[0].command, CmdSpeed);  // the first cell of row 0 without a command gets tempo + 2
  EXPECT_EQ(p[0].param, 6);
  EXPECT_EQ(p[2 * 8 + 5].command, CmdNone);  // effect 5 with value 0 sets nothing
  EXPECT_EQ(song->samples[2].loopEnd, 400u);
  EXPECT_EQ(song->samples[1].data[123], spec.samples[0].frames[123]);
  bytes jn = build_669(spec);
  memcpy(jn.data(), "JN", 2);
  EXPECT_NE(load_song(jn), nullptr);
}

TEST(Ptm, PansEffectsAndSamples) {
  Song spec = EightBit();
  spec.samples[0].sixteen = true;
  for (auto &f : spec.samples[0].frames) f = static_cast<int16_t>(f * 300);
  spec.cells.push_back({2, 1, 0, 0, 14, 0x8C, 0, false});
  spec.cells.push_back({3, 1, 0, 0, 14, 0x91, 0, false});
  spec.cells.push_back({4, 1, 0, 0, 17, 0x03, 0, false});
  auto song = load_song(build_ptm(spec));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->type, TypePtm);
  EXPECT_EQ(song->channelSettings[0].pan, 4u);
  EXPECT_EQ(song->channelSettings[1].pan, 244u);
  const _MODCOMMAND *p = song->patterns[0];
  EXPECT_EQ(p[0].note, 61);
  EXPECT_EQ(p[2 * 4 + 1].command, CmdS3mExtended);
  EXPECT_EQ(p[3 * 4 + 1].command, CmdModExtended);
  EXPECT_EQ(p[4 * 4 + 1].command, CmdRetrigger);
  EXPECT_EQ(song->samples[1].length, 400u);
  EXPECT_EQ(reinterpret_cast<int16_t *>(song->samples[1].data)[77], spec.samples[0].frames[77]);
  EXPECT_EQ(song->samples[2].data[77], spec.samples[1].frames[77]);
}

}  // namespace

// The OGG decoder and the main road: Ogg Vorbis files through the hub, compared with lossyfile alone.
#include <unistd.h>

#include <cstdio>

#include "lossyfile.h"
#include "support/hub_fixture.h"
#include "vorbis_writer.h"

namespace {

using namespace hubtest;

// Makes Vorbis files with testsupport::write_vorbis_file, decodes them through the hub or straight
// through its OGG decoder record, and checks the PCM, flags and error texts. MainRoad gets its
// expected bytes by a second road: lossyfile_decode reads the same file without the hub, and
// convert_whole then brings the result to the sample's desired format. The other tests mostly
// compare sizes worked out from the frame count, at 4 bytes per frame of 16-bit stereo.
class Ogg : public Hub {};

testsupport::vorbis_stream_params stereo_params(int64_t frames = 10000) {
  testsupport::vorbis_stream_params p;
  p.channels = 2;
  p.rate = 44100;
  p.frames = frames;
  return p;
}

std::string write_temp(const bytes &data) {
  // mkstemps overwrites the six X's in place, so the path has to be a writable array; the 4 passed
  // to it is the length of ".ogg". The file stays on disk until the caller unlinks it.
  char path[] = "/tmp/decoderhub_ogg_XXXXXX.ogg";
  const int fd = mkstemps(path, 4);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fd);
  return path;
}

// What lossyfile alone decodes, in one format.
bytes lossyfile_decode(const std::string &path, uint16_t format) {
  ov_file vf;
  EXPECT_EQ(ov_fopen(path.c_str(), &vf), 0);
  bytes out;
  char chunk[4096];
  for (;;) {
    int bitstream;
    // The arguments come from the bits of the SDL format word: 0x1000 is big-endian, the low byte
    // is the sample size in bits, 0x8000 is signed. AUDIO_S16MSB (0x9010) gives 1, 2, 1 and
    // AUDIO_U8 (0x0008) gives 0, 1, 0.
    const int32_t n = ov_read(&vf, chunk, sizeof(chunk), (format & 0x1000) ? 1 : 0, (format & 0xFF) / 8,
                              (format & 0x8000) ? 1 : 0, &bitstream);
    // Negative results end the loop just as the end of the stream does, so a hole would cut the
    // output short; use this only on unbroken files.
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ov_clear(&vf);
  return out;
}

bytes convert_whole(bytes data, uint16_t format, uint8_t channels, uint32_t rate, const Tone_AudioInfo &to) {
  Tone_AudioCVT cvt;
  const int planned = Tone_BuildAudioCVT(&cvt, format, channels, rate, to.format, to.channels, to.rate, 0);
  EXPECT_GE(planned, 0);
  // A plan of 0 means source and target already agree, so the data is its own expected result.
  if (planned == 0) return data;
  const size_t n = data.size();
  // The conversion works in place, so the buffer first grows to the largest size a step may need;
  // output_length gives the real size afterwards.
  data.resize(n * static_cast<size_t>(cvt.length_multiplier));
  cvt.data = data.data();
  cvt.input_length = static_cast<int>(n);
  EXPECT_EQ(Tone_ConvertAudio(&cvt), 0);
  data.resize(static_cast<size_t>(cvt.output_length));
  return data;
}

struct RoadCase {
  const char *name;
  Tone_AudioInfo desired;
  uint16_t written;  // the format lossyfile is asked for
};

// CTest names show the case name, not a byte dump.
void PrintTo(const RoadCase &c, std::ostream *os) { *os << c.name; }

class MainRoad : public Ogg, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(MainRoad, DecodeAllIsLossyfileThenConversion) {
  const RoadCase &c = GetParam();
  const std::string path = write_temp(testsupport::write_vorbis_file(stereo_params()));
  Tone_AudioInfo desired = c.desired;
  Tone_Sample *s = Tone_NewSampleFromFile(path.c_str(), &desired, 4096);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(decoder_name(s), "Ogg Vorbis audio through lossyfile");
  EXPECT_EQ(s->actual.format, c.written);
  const bytes got = decode_all(s);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_ERROR);
  // The target is s->desired rather than c.desired, whose fields are zero in the own_format case.
  // It is read before Tone_FreeSample.
  const bytes expected = convert_whole(lossyfile_decode(path, c.written), c.written, 2, 44100, s->desired);
  EXPECT_EQ(got, expected);
  Tone_FreeSample(s);
  unlink(path.c_str());
}

// Only the sample format is asked of lossyfile; channels and rate are left to the conversion. For
// u8_mono_22050 it writes 8-bit stereo at 44100 Hz, which is then converted to mono at 22050 Hz.
INSTANTIATE_TEST_SUITE_P(Formats, MainRoad,
                         ::testing::Values(RoadCase{"own_format", {0, 0, 0}, AUDIO_S16LSB},
                                           RoadCase{"u8_mono_22050", {AUDIO_U8, 1, 22050}, AUDIO_U8},
                                           RoadCase{"s16msb_stereo", {AUDIO_S16MSB, 2, 44100}, AUDIO_S16MSB},
                                           RoadCase{"s16_4ch_88200", {AUDIO_S16LSB, 4, 88200}, AUDIO_S16LSB}),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

TEST_F(Ogg, OpensWithDefaultFormatAndSeeks) {
  Tone_Sample *s = open_bytes(testsupport::write_vorbis_file(stereo_params(44100)), nullptr);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
  EXPECT_EQ(s->actual.channels, 2);
  EXPECT_EQ(s->actual.rate, 44100u);
  EXPECT_EQ(s->desired.format, s->actual.format);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
  const bytes whole = decode_stepwise(s);
  EXPECT_EQ(whole.size(), 44100u * 4);
  // 500 ms at 44100 Hz is 22050 frames, or 88200 of the 176400 bytes, so the tail must equal the
  // second half exactly.
  ASSERT_EQ(Tone_Seek(s, 500), 1);
  const bytes tail = decode_stepwise(s);
  EXPECT_EQ(tail.size(), whole.size() - 22050u * 4);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size())));
  ASSERT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_stepwise(s), whole);
  Tone_FreeSample(s);
}

TEST_F(Ogg, LastShortReadThenEof) {
  Tone_Sample *s = open_bytes(testsupport::write_vorbis_file(stereo_params(1000)), "ogg", nullptr, 1024);
  ASSERT_NE(s, nullptr);
  // 1000 frames are 4000 bytes: three full reads of 1024 make 3072, and the fourth returns 928 and
  // ends the loop with EAGAIN set. EOF is expected only from the next, empty read.
  uint32_t total = 0, n;
  while ((n = Tone_Decode(s)) == 1024) total += n;
  total += n;
  EXPECT_EQ(total, 4000u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EAGAIN);
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  Tone_FreeSample(s);
}

// A desired 16-bit request of another byte order or sign is written by lossyfile directly.
TEST_F(Ogg, DesiredFormatIsWrittenAndLabelledAsSuch) {
  Tone_AudioInfo want{AUDIO_U16MSB, 0, 0};
  Tone_Sample *s = open_bytes(testsupport::write_vorbis_file(stereo_params(500)), nullptr, &want);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->actual.format, AUDIO_U16MSB);
  EXPECT_FALSE(s->internal->conversion.needed);
  EXPECT_EQ(decode_all(s).size(), 500u * 4);
  Tone_FreeSample(s);
}

// A page lost from the middle of the stream is one hole: reported, and decoding goes on to the end.
TEST_F(Ogg, HoleIsReportedOnceAndDecodingContinues) {
  auto p = stereo_params(44100);
  bytes file = testsupport::write_vorbis_file(p);
  // Find the page boundaries and cut out one page from the middle.
  std::vector<size_t> pages;
  for (size_t i = 0; i + 4 <= file.size(); ++i) {
    if (file[i] == 'O' && file[i + 1] == 'g' && file[i + 2] == 'g' && file[i + 3] == 'S') pages.push_back(i);
  }
  ASSERT_GE(pages.size(), 6u);
  // With six pages cut is 3, so page 3 goes while 0 to 2 and 4 to 5 stay: the gap lies inside the
  // stream and pages[cut + 1] exists.
  const size_t cut = pages.size() / 2;
  file.erase(file.begin() + static_cast<long>(pages[cut]), file.begin() + static_cast<long>(pages[cut + 1]));

  Tone_Sample *s = open_bytes(file, nullptr, nullptr, 8192);
  ASSERT_NE(s, nullptr) << error_text();
  // Drops any message left from opening, which the loop would otherwise count as a hole.
  Tone_ClearError();
  int holes = 0;
  bytes out;
  while (!(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
    const uint32_t n = Tone_Decode(s);
    out.insert(out.end(), static_cast<uint8_t *>(s->buffer), static_cast<uint8_t *>(s->buffer) + n);
    // Expecting exactly one relies on a message being handed out once; one that stayed set would
    // be counted again on every later pass.
    if (Tone_GetError() != nullptr) ++holes;
  }
  EXPECT_EQ(holes, 1);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_ERROR);
  EXPECT_GT(out.size(), 44100u * 4 / 2);
  Tone_FreeSample(s);
}

// Straight to the decoder, past the hub's own check: a size lossyfile cannot write becomes 16-bit data
// labelled as 16-bit, never a zero word size.
TEST_F(Ogg, UnwritableDesiredSizeFallsBackToSixteenBits) {
  const bytes file = testsupport::write_vorbis_file(stereo_params(300));
  SDL_RWops *rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
  Tone_Sample s{};
  Tone_SampleInternal in{};
  s.internal = &in;
  in.stream = rw;
  // The low byte asks for 4 bits, and 4 / 8 in whole numbers is the zero word size.
  s.desired = {0x0004, 0, 0};
  ASSERT_EQ(__Tone_DecoderFunctions_OGG.open(&s, nullptr), 1);
  EXPECT_EQ(s.actual.format, AUDIO_S16LSB);
  // 300 stereo frames of 16 bits are 1200 bytes, so a single read must fill the buffer.
  uint8_t buffer[1200];
  in.buffer = buffer;
  in.buffer_size = sizeof(buffer);
  EXPECT_EQ(__Tone_DecoderFunctions_OGG.read(&s), sizeof(buffer));
  __Tone_DecoderFunctions_OGG.close(&s);
  SDL_RWclose(rw);
}

TEST_F(Ogg, NotVorbisIsRefused) {
  bytes junk(200, 'x');
  // Only the first letter of the "OggS" page mark matches. The text expected below is the hub's
  // general refusal, even though the hint names this decoder.
  junk[0] = 'O';
  EXPECT_EQ(open_bytes(junk, "ogg"), nullptr);
  EXPECT_EQ(error_text(), "Sound format unsupported");
}

}  // namespace

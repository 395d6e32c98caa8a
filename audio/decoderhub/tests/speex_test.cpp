// The SPEEX decoder: Ogg Speex files written by the tests decode through the hub to exactly what
// speex_decode gives, converted by the hub's rule; frames per packet, the end of the stream, a file cut
// short, every refusal text, and the conversion's edges.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hub_internal.h"
#include "scratch_dir.h"
#include "support/hub_fixture.h"
#include "support/speex_writer.h"
#include "voicecodec.h"

namespace {

using namespace hubtest;

// Inherits the init and quit around each test; the empty class only gives the suite its own name.
class Speex : public Hub {};

// Takes the bytes in the host's order, so comparing them with int16_t values holds where that is
// little-endian, as AUDIO_S16LSB is. Copying avoids reading a byte buffer through an int16_t
// pointer. An odd last byte is dropped: 5 bytes give 2 samples.
std::vector<int16_t> samples_of(const bytes &b) {
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// Uses the hub's own speex_sample, so a comparison with this result checks decoding and delivery
// but cannot show a wrong rounding rule. ConversionEdges and the comparisons with clipped() are
// there for that.
std::vector<int16_t> converted(const std::vector<float> &decoded) {
  std::vector<int16_t> out;
  for (float x : decoded) out.push_back(tone::speex_sample(x));
  return out;
}

// voicecodec's own integer samples, within the hub's clip of -32000..32000.
std::vector<int16_t> clipped(const std::vector<int16_t> &decoded) {
  std::vector<int16_t> out;
  // clamp needs the explicit int, since an int16_t value and int bounds would not deduce one type.
  // A full-scale 32767 becomes 32000, and the result fits int16_t again.
  for (int16_t x : decoded) out.push_back(static_cast<int16_t>(std::clamp<int>(x, -32000, 32000)));
  return out;
}

// The negative halves tell this rule from rounding away from zero: -0.5 must give 0 and -1.5 must
// give -1, where the other rule gives -1 and -2. The last row rounds onto the clip bound itself.
TEST_F(Speex, ConversionEdges) {
  // Round to nearest, halves upwards, inside the clip.
  const struct {
    float in;
    int16_t out;
  } cases[] = {{40000.0f, 32000}, {-40000.0f, -32000}, {-32000.0f, -32000}, {32000.0f, 32000},
               {1.6f, 2},         {-1.6f, -2},         {-1.4f, -1},         {-0.5f, 0},
               {-1.5f, -1},       {2.5f, 3},           {0.0f, 0},           {-31999.7f, -32000}};
  for (const auto &c : cases) EXPECT_EQ(tone::speex_sample(c.in), c.out) << c.in;
}

// The reference is the integer decode rather than floats run through speex_sample, so an error in
// the hub's float conversion shows here.
TEST_F(Speex, SamplesAreVoicecodecsIntegerSamplesInEveryMode) {
  for (int mode : {0, 1, 2}) {
    speexwriter::Options o;
    o.mode = mode;
    o.packets = 10;
    const speexwriter::File f = speexwriter::write(o);
    Tone_Sample *s = open_bytes(f.ogg, "spx");
    ASSERT_NE(s, nullptr) << error_text();
    const std::vector<int16_t> got = samples_of(decode_all(s));
    EXPECT_EQ(got, clipped(f.decoded_int)) << "mode " << mode;
    // Rounding mistakes often touch one sign only, so the sound must really hold negative samples,
    // more than a tenth of them. An empty decode fails here too, as 0 is not greater than 0.
    size_t negative = 0;
    for (int16_t x : got) negative += x < 0;
    EXPECT_GT(negative, got.size() / 10) << "mode " << mode;
    Tone_FreeSample(s);
  }
}

// Streams as encoders write them: every packet on a page of its own, bits ended by the terminator code, a
// last packet of fewer frames than the header says. The last packet's end is the stream's end.
TEST_F(Speex, WellFormedStreamsEndAtTheirLastPacket) {
  const struct {
    int mode, frames_per_packet, packets;
    bool page_per_packet, terminator;
    int last_packet_frames;
  } cases[] = {{0, 1, 123, true, false, 0}, {0, 1, 123, true, true, 0}, {0, 3, 20, true, true, 0},
               {0, 3, 20, true, true, 1},   {0, 3, 20, false, true, 2}, {0, 1, 20, false, true, 0},
               {1, 1, 30, true, false, 0},  {1, 2, 15, true, true, 1},  {1, 4, 10, false, true, 0},
               {2, 1, 30, true, true, 0},   {2, 3, 10, true, false, 0}, {2, 3, 10, true, true, 2}};
  for (const auto &c : cases) {
    speexwriter::Options o;
    o.mode = c.mode;
    o.frames_per_packet = c.frames_per_packet;
    o.packets = c.packets;
    o.page_per_packet = c.page_per_packet;
    o.terminator = c.terminator;
    o.last_packet_frames = c.last_packet_frames;
    const speexwriter::File f = speexwriter::write(o);
    // Several rows differ in a single flag, so a failure message spells out the whole row.
    const std::string what = "mode " + std::to_string(c.mode) + ", " + std::to_string(c.frames_per_packet) +
                             " frames per packet, " + std::to_string(c.packets) + " packets" +
                             (c.page_per_packet ? ", a page each" : "") + (c.terminator ? ", terminated" : "") +
                             ", last packet " + std::to_string(c.last_packet_frames);
    // Neither size holds a whole number of 160-sample narrowband frames: 4096 bytes are 2048
    // samples, or 12.8 frames, and 322 bytes are 161 samples, one more than a frame. Frames
    // therefore straddle buffers, and what is left of one must carry over to the next call.
    for (uint32_t buffer : {4096u, 322u}) {
      Tone_Sample *s = open_bytes(f.ogg, "spx", nullptr, buffer);
      ASSERT_NE(s, nullptr) << error_text();
      const bytes got = decode_stepwise(s);
      // decode_stepwise returns on either flag, so both are checked to tell a proper end from a
      // failure.
      EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << what;
      EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_ERROR) << what << ": " << error_text();
      EXPECT_EQ(got.size() / 2, f.decoded_int.size()) << what;
      EXPECT_EQ(samples_of(got), clipped(f.decoded_int)) << what;
      Tone_FreeSample(s);
    }
  }
}

TEST_F(Speex, DecodesWhatSpeexDecodeGives) {
  // 0 is the edge value: the file must still open and give what the writer's reference decode
  // holds.
  for (int frames_per_packet : {0, 1, 2}) {
    speexwriter::Options o;
    o.frames_per_packet = frames_per_packet;
    const speexwriter::File f = speexwriter::write(o);
    // A buffer of 2 bytes takes one sample per call, the smallest step for 16-bit mono.
    for (uint32_t buffer : {4096u, 322u, 2u}) {
      Tone_Sample *s = open_bytes(f.ogg, "spx", nullptr, buffer);
      ASSERT_NE(s, nullptr) << error_text();
      EXPECT_EQ(decoder_name(s), "SPEEX speech compression format");
      EXPECT_EQ(s->actual.format, AUDIO_S16LSB);
      EXPECT_EQ(s->actual.channels, 1);
      EXPECT_EQ(s->actual.rate, 8000u);
      EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
      const bytes got = decode_stepwise(s);
      EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF) << error_text();
      EXPECT_FALSE(s->flags & TONE_SAMPLEFLAG_ERROR);
      EXPECT_EQ(samples_of(got), converted(f.decoded)) << "frames per packet " << frames_per_packet;
      Tone_FreeSample(s);
    }
  }
}

TEST_F(Speex, OpensAFileByItsName) {
  speexwriter::Options o;
  o.frames_per_packet = 2;
  const speexwriter::File f = speexwriter::write(o);
  testsupport::scratch_dir dir("decoderhub-speex");
  const std::string path = dir.path() + "/speech.spx";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the hub opens it. Binary mode keeps newline bytes in the Ogg data unchanged.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(f.ogg.data()), static_cast<std::streamsize>(f.ogg.size()));
  Tone_Sample *s = Tone_NewSampleFromFile(path.c_str(), nullptr, 4096);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(decoder_name(s), "SPEEX speech compression format");
  EXPECT_EQ(samples_of(decode_all(s)), converted(f.decoded));
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  Tone_FreeSample(s);
}

TEST_F(Speex, WidebandAndUltraWidebandFiles) {
  for (int mode : {1, 2}) {
    speexwriter::Options o;
    o.mode = mode;
    o.packets = 8;
    const speexwriter::File f = speexwriter::write(o);
    Tone_Sample *s = open_bytes(f.ogg, "spx");
    ASSERT_NE(s, nullptr) << error_text();
    // The rate doubles with each mode: 16000 Hz for mode 1 and 32000 Hz for mode 2.
    EXPECT_EQ(s->actual.rate, 8000u << mode);
    EXPECT_EQ(s->actual.channels, 1);
    EXPECT_EQ(samples_of(decode_stepwise(s)), converted(f.decoded)) << mode;
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    Tone_FreeSample(s);
  }
}

TEST_F(Speex, TwoFramesPerPacketGive320Samples) {
  speexwriter::Options o;
  o.frames_per_packet = 2;
  o.packets = 1;
  // A one-packet stream: its only audio packet also ends it.
  const speexwriter::File f = speexwriter::write(o);
  Tone_Sample *s = open_bytes(f.ogg, "spx");
  ASSERT_NE(s, nullptr) << error_text();
  // 2 frames of 160 samples at 2 bytes each make 640 bytes.
  EXPECT_EQ(decode_all(s).size(), 320u * 2);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  Tone_FreeSample(s);
}

TEST_F(Speex, StereoFileOpensAsMono) {
  speexwriter::Options o;
  // Two channels are accepted in the header, unlike the three in HeaderRefusals, but the sample
  // reports one.
  o.channels = 2;
  const speexwriter::File f = speexwriter::write(o);
  Tone_Sample *s = open_bytes(f.ogg, "spx");
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(s->actual.channels, 1);
  Tone_FreeSample(s);
}

TEST_F(Speex, FileWithoutItsEndIsAnError) {
  speexwriter::Options o;
  o.end_of_stream = false;
  const speexwriter::File f = speexwriter::write(o);
  Tone_Sample *s = open_bytes(f.ogg, "spx");
  ASSERT_NE(s, nullptr) << error_text();
  const bytes got = decode_stepwise(s);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR);
  EXPECT_EQ(error_text(), "SPEEX: Decoding error");
  // The error comes only after all the sound is delivered: a missing end mark must not cost any
  // decoded samples.
  EXPECT_EQ(samples_of(got), converted(f.decoded));
  Tone_FreeSample(s);
}

TEST_F(Speex, NoRewindNoSeek) {
  const speexwriter::File f = speexwriter::write({});
  Tone_Sample *s = open_bytes(f.ogg, "spx");
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(Tone_Seek(s, 10), 0);
  // The seek's text is read before the rewind, which may set a text of its own.
  EXPECT_EQ(error_text(), "Sample is not seekable");
  EXPECT_EQ(Tone_Rewind(s), 0);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR);
  Tone_FreeSample(s);
}

// One damaged header field and the text it must lead to. The patch is a plain function pointer, so
// the lambdas in the table cannot capture anything.
struct Refusal {
  const char *what;
  void (*patch)(void *header);
  const char *text;
};

speex_header &as_header(void *h) { return *static_cast<speex_header *>(h); }

// Each row breaks one field of an otherwise valid header, so the text can be put down to that
// field. Five of them share the general text; only the two version fields have their own.
TEST_F(Speex, HeaderRefusals) {
  const Refusal cases[] = {
      {"magic", [](void *h) { as_header(h).magic[0] = 'X'; }, "SPEEX: Cannot read header"},
      {"rate", [](void *h) { as_header(h).sample_rate = 0; }, "SPEEX: Cannot read header"},
      {"frames", [](void *h) { as_header(h).frames_per_packet = 11; }, "SPEEX: Cannot read header"},
      {"channels", [](void *h) { as_header(h).channel_count = 3; }, "SPEEX: Cannot read header"},
      {"mode", [](void *h) { as_header(h).mode_id = 7; }, "SPEEX: Cannot read header"},
      {"version", [](void *h) { as_header(h).version_id = 2; }, "SPEEX: Unknown version"},
      {"bitstream", [](void *h) { as_header(h).mode_bitstream_version = 3; }, "SPEEX: Unsupported bitstream version"},
  };
  for (const Refusal &r : cases) {
    const speexwriter::File f = speexwriter::write({}, r.patch);
    EXPECT_EQ(refusal(__Tone_DecoderFunctions_SPEEX, f.ogg, "spx"), r.text) << r.what;
  }
}

TEST_F(Speex, StreamRefusals) {
  const speexwriter::File f = speexwriter::write({});
  // Spoiling the first byte breaks the "OggS" mark that starts a page; the 3-byte file below is
  // too short to hold that mark at all.
  bytes not_ogg = f.ogg;
  not_ogg[0] = 'X';
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_SPEEX, not_ogg, "spx"), "SPEEX: Not a complete ogg stream");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_SPEEX, bytes(f.ogg.begin(), f.ogg.begin() + 3), "spx"),
            "SPEEX: Not a complete ogg stream");
  // Cut inside the headers: the stream ends before any audio packet.
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_SPEEX, bytes(f.ogg.begin(), f.ogg.begin() + 100), "spx"),
            "SPEEX: decoding error");
}

// Each allocation of the decoder's open failing in turn: the open fails with its text and leaks nothing,
// or opens and decodes what it always decodes.
TEST_F(Speex, EveryAllocationFailureIsReported) {
  const speexwriter::File f = speexwriter::write({});
  bool opened = false;
  // Failing allocation 1, then 2 and so on walks through the open until it succeeds despite the
  // armed failure, which ends the loop.
  for (uint64_t n = 1; n < 60 && !opened; ++n) {
    SDL_RWops *rw = SDL_RWFromConstMem(f.ogg.data(), static_cast<int>(f.ogg.size()));
    ASSERT_NE(rw, nullptr);
    // The sample and its internals are zeroed locals instead of coming from Tone_NewSample, so the
    // hub's own allocations do not shift the count.
    Tone_Sample s{};
    Tone_SampleInternal in{};
    s.internal = &in;
    in.stream = rw;
    // Only the open is armed; the stream above and the strings below are allocated normally.
    const int ok = alloc_hook::failing_at(n, [&] { return __Tone_DecoderFunctions_SPEEX.open(&s, "spx"); });
    if (ok) {
      opened = true;
      // Close is called only after a successful open. A failed open has to release what it took by
      // itself, or the memory is leaked.
      __Tone_DecoderFunctions_SPEEX.close(&s);
    } else {
      const std::string text = error_text();
      // The header parser's own record failing reads as a header that cannot be read.
      EXPECT_TRUE(text == "Out of memory" || text == "SPEEX: decoding error" ||
                  text == "SPEEX: Decoder initialization error" || text == "SPEEX: Cannot read header")
          << n << ": " << text;
    }
    // The stream stays the test's own on both paths, because the decoder was called without the
    // hub.
    SDL_RWclose(rw);
  }
  // Without this, a loop that reached 59 with nothing but failures would pass unnoticed.
  EXPECT_TRUE(opened);
}

// Every cut of a file either refuses to open or decodes to a prefix of the whole, ending in EOF or ERROR.
TEST_F(Speex, EveryCutEndsCleanly) {
  speexwriter::Options o;
  // Few packets keep the file short, as it is opened and decoded again for each cut length.
  o.packets = 6;
  const speexwriter::File f = speexwriter::write(o);
  const std::vector<int16_t> whole = converted(f.decoded);
  // Cut lengths go 0, 7, 14 and so on, so they fall at varying places within pages and packets.
  for (size_t cut = 0; cut < f.ogg.size(); cut += 7) {
    Tone_Sample *s = open_bytes(bytes(f.ogg.begin(), f.ogg.begin() + static_cast<long>(cut)), "spx");
    // Refusing a cut file is a valid outcome, and no sample is left to free.
    if (s == nullptr) continue;
    const std::vector<int16_t> got = samples_of(decode_stepwise(s));
    // This has to stop the test rather than only record a failure: std::equal below reads as many
    // samples from whole as got holds, and would run past its end.
    ASSERT_LE(got.size(), whole.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << cut;
    Tone_FreeSample(s);
  }
}

}  // namespace

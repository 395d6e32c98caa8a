// layerdec, the hub's own MPEG audio decoder: Layers I and II from the test-side encoder, split feeding,
// header edge cases, resynchronisation past junk, ID3 tags, threads, and the LAYERDEC decoder record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "layerdec.h"
#include "layerdec/layerdec_internal.h"
#include "mpeg_audio_tables.h"
#include "mpeg_layer3.h"
#include "mpeg_writer.h"
#include "support/hub_fixture.h"

namespace {

using namespace hubtest;
using mpegtest::AudioParams;

struct Decoded {
  std::vector<int16_t> pcm;
  std::vector<int> frame_bytes;  // bytes per call that returned 0
  int errors = 0;
};

// Feeds `data` in pieces of the given sizes (cycled; empty: whole), draining after each piece.
Decoded decode(const bytes &data, const std::vector<size_t> &pieces = {}) {
  MP3State st;
  InitMP3(&st);
  Decoded d;
  std::vector<unsigned char> out(8192);
  size_t at = 0, k = 0;
  while (at < data.size()) {
    const size_t n = pieces.empty() ? data.size() : std::min(pieces[k++ % pieces.size()], data.size() - at);
    const unsigned char *in = data.data() + at;
    int in_size = int(n);
    at += n;
    for (;;) {
      int done = -7;
      const int r = decodeMP3(&st, in, in_size, out.data(), int(out.size()), &done);
      in = nullptr;
      in_size = 0;
      if (r == 1) break;
      if (r == -1) {
        ++d.errors;
        continue;
      }
      d.frame_bytes.push_back(done);
      const auto *p = reinterpret_cast<const int16_t *>(out.data());
      d.pcm.insert(d.pcm.end(), p, p + done / 2);
    }
  }
  ExitMP3(&st);
  return d;
}

AudioParams params(int version, int layer, int kbps, int rate, int mode, int ext = 0, bool crc = false) {
  AudioParams p;
  p.version = version, p.layer = layer, p.kbps = kbps, p.rate = rate, p.mode = mode, p.mode_extension = ext;
  p.crc = crc;
  return p;
}

struct Signal {
  std::vector<float> source;
  bytes file;
  std::vector<double> hz;
};

Signal make(const AudioParams &p, int frames) {
  Signal s;
  s.hz = {p.rate / 64.0 * 1.37, p.rate / 64.0 * 2.71};
  const size_t samples = size_t(frames) * size_t(mpegtest::samples_per_frame(p));
  s.source = mpegtest::tone(p.rate, mpegtest::channels_of(p), samples, s.hz, 0.5);
  s.file = mpegtest::encode_audio(p, s.source, frames);
  return s;
}

// SNR in dB of channel `ch` of the PCM against the source delayed by the filterbanks' 481 samples.
double snr_db(const std::vector<float> &source, const std::vector<int16_t> &pcm, int channels, int ch) {
  constexpr size_t kDelay = 481;
  double signal = 0, noise = 0;
  const size_t n = pcm.size() / size_t(channels);
  for (size_t i = kDelay + 1152; i < n; ++i) {
    const double want = source[(i - kDelay) * size_t(channels) + size_t(ch)] * 32767.0;
    const double e = pcm[i * size_t(channels) + size_t(ch)] - want;
    signal += want * want;
    noise += e * e;
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// Energy of one frequency in a channel (Goertzel).
double energy_at(const std::vector<int16_t> &pcm, int channels, int ch, double hz, int rate) {
  const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = size_t(ch); i < pcm.size(); i += size_t(channels)) {
    const double s0 = pcm[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

int peak(const std::vector<int16_t> &pcm) {
  int m = 0;
  for (int16_t v : pcm) m = std::max(m, std::abs(int(v)));
  return m;
}

class Layerdec : public Hub {};

struct Case {
  const char *name;
  AudioParams params;
  double min_snr;
};

class Layers : public testing::TestWithParam<Case> {};

TEST_P(Layers, DecodesTheSourceSignal) {
  const Case &c = GetParam();
  const int channels = mpegtest::channels_of(c.params);
  const int frames = 16;
  const Signal s = make(c.params, frames);
  const Decoded d = decode(s.file);
  EXPECT_EQ(d.errors, 0) << Tone_GetError();
  ASSERT_EQ(d.frame_bytes.size(), size_t(frames));
  for (int b : d.frame_bytes) EXPECT_EQ(b, mpegtest::samples_per_frame(c.params) * channels * 2);
  for (int ch = 0; ch < channels; ++ch) {
    EXPECT_GT(snr_db(s.source, d.pcm, channels, ch), c.min_snr) << "channel " << ch;
    // Each channel's own tone, not the other's.
    const double own = energy_at(d.pcm, channels, ch, s.hz[size_t(ch)], c.params.rate);
    if (channels == 2) {
      EXPECT_GT(own, 100 * energy_at(d.pcm, channels, ch, s.hz[size_t(1 - ch)], c.params.rate));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Layers,
                         testing::Values(Case{"II_stereo_44100", params(0, 2, 192, 44100, 0), 30},
                                         Case{"II_mono_48000_crc", params(0, 2, 96, 48000, 3, 0, true), 25},
                                         Case{"II_dual_32000", params(0, 2, 192, 32000, 2), 25},
                                         Case{"II_joint_bound_8", params(0, 2, 192, 44100, 1, 1), 25},
                                         Case{"II_joint_bound_16_crc", params(0, 2, 256, 48000, 1, 3, true), 25},
                                         Case{"II_low_rate_table", params(0, 2, 64, 32000, 0), 12},
                                         Case{"II_lsf_22050", params(1, 2, 96, 22050, 0), 25},
                                         Case{"II_lsf_16000_mono", params(1, 2, 48, 16000, 3), 25},
                                         Case{"II_lsf_24000_joint", params(1, 2, 96, 24000, 1, 2), 25},
                                         Case{"I_stereo_44100", params(0, 1, 384, 44100, 0), 30},
                                         Case{"I_mono_32000_crc", params(0, 1, 192, 32000, 3, 0, true), 25},
                                         Case{"I_joint_bound_8", params(0, 1, 384, 48000, 1, 1), 25},
                                         Case{"I_lsf_24000", params(1, 1, 192, 24000, 0), 25}),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST_F(Layerdec, SplitFeedingGivesTheSameBytes) {
  const Signal s = make(params(0, 2, 192, 44100, 0), 6);
  const Decoded whole = decode(s.file);
  ASSERT_EQ(whole.frame_bytes.size(), 6u);
  EXPECT_EQ(decode(s.file, {1}).pcm, whole.pcm);
  std::mt19937 rng(7);
  std::vector<size_t> random;
  for (int i = 0; i < 64; ++i) random.push_back(1 + rng() % 900);
  EXPECT_EQ(decode(s.file, random).pcm, whole.pcm);
}

TEST_F(Layerdec, CallEdgeCases) {
  const Signal s = make(params(0, 2, 192, 44100, 0), 2);
  const int frame = mpegtest::frame_bytes(params(0, 2, 192, 44100, 0));
  MP3State st;
  InitMP3(&st);
  std::vector<unsigned char> out(4608);
  int done = -7;
  EXPECT_EQ(decodeMP3(&st, s.file.data(), int(s.file.size()), out.data(), 4607, &done), -1);
  EXPECT_STREQ(Tone_GetError(), "LAYERDEC: Output buffer too small");
  EXPECT_EQ(st.buffered, 0) << "the input is not kept";
  EXPECT_EQ(decodeMP3(&st, s.file.data(), 3, out.data(), 4608, &done), 1);
  EXPECT_EQ(decodeMP3(&st, s.file.data() + 3, 1, out.data(), 4608, &done), 1);
  EXPECT_NE(st.pending_frame_size, 0) << "the header is decoded";
  EXPECT_EQ(done, -7);
  // The rest of both frames at once: two frames drain, then more input is needed.
  EXPECT_EQ(decodeMP3(&st, s.file.data() + 4, int(s.file.size()) - 4, out.data(), 4608, &done), 0);
  EXPECT_EQ(done, 4608);
  EXPECT_EQ(decodeMP3(&st, nullptr, 0, out.data(), 4608, &done), 0);
  EXPECT_EQ(decodeMP3(&st, nullptr, 0, out.data(), 4608, &done), 1);
  EXPECT_EQ(st.previous_frame_size, frame - 4);
  ExitMP3(&st);
}

TEST_F(Layerdec, RefusedFirstHeaders) {
  struct Bad {
    uint32_t header;
    const char *text;
  } cases[] = {
      {0xFFFD0C00u | 0x9000, "LAYERDEC: Corrupted header"},  // sampling code 3
      {0xFFFD0000u, "LAYERDEC: Free format not supported."},  // bit-rate index 0
      {0xFFFDF000u, "LAYERDEC: Corrupted header"},  // index 15
      {0xFFF90000u | 0x5000, "LAYERDEC: Unknown layer type."},  // reserved layer
      {0x7FFD9000u, "LAYERDEC: Corrupted header"},  // no sync
      {0xFFE5E000u | 0x0800, "LAYERDEC: Corrupted header"},  // MPEG 2.5 Layer II 144 kbit/s at 8000 Hz
  };
  const Signal s = make(params(0, 2, 192, 44100, 0), 1);
  for (const Bad &b : cases) {
    bytes data = {uint8_t(b.header >> 24), uint8_t(b.header >> 16), uint8_t(b.header >> 8), uint8_t(b.header)};
    data.insert(data.end(), s.file.begin(), s.file.end());
    MP3State st;
    InitMP3(&st);
    std::vector<unsigned char> out(4608);
    int done = 0;
    EXPECT_EQ(decodeMP3(&st, data.data(), int(data.size()), out.data(), 4608, &done), -1) << std::hex << b.header;
    EXPECT_STREQ(Tone_GetError(), b.text) << std::hex << b.header;
    // The next call looks at the following four bytes: the real frame.
    EXPECT_EQ(decodeMP3(&st, nullptr, 0, out.data(), 4608, &done), 0);
    EXPECT_EQ(done, 4608);
    ExitMP3(&st);
  }
}

TEST_F(Layerdec, JunkAndForgedHeadersBetweenFrames) {
  const AudioParams p = params(0, 2, 192, 44100, 0);
  const int frame = mpegtest::frame_bytes(p);
  const Signal s = make(p, 12);
  const Decoded clean = decode(s.file);
  std::mt19937 rng(3);
  for (int variant = 0; variant < 3; ++variant) {
    bytes damaged;
    for (int f = 0; f < 12; ++f) {
      damaged.insert(damaged.end(), s.file.begin() + f * frame, s.file.begin() + (f + 1) * frame);
      if (f == 3 || f == 7) {
        bytes junk(200 + rng() % 300);
        for (auto &b : junk) b = uint8_t(rng());
        // A forged header inside the junk (one right where the next frame is due would be taken on its
        // header, as the frame before junk is), and sync-like bytes.
        if (variant >= 1) junk[5] = 0xFF, junk[6] = 0xFD, junk[7] = 0xA0, junk[8] = 0x04;
        if (variant == 2) junk[0] = junk[1] = 0xFF;
        damaged.insert(damaged.end(), junk.begin(), junk.end());
      }
    }
    const Decoded d = decode(damaged);
    EXPECT_EQ(d.errors, 0);
    EXPECT_GE(d.frame_bytes.size(), 10u) << "variant " << variant;
    // Where frames were dropped the splice rings a little in the filterbank, but no junk plays as noise.
    EXPECT_LE(peak(d.pcm), peak(clean.pcm) * 1.3) << "variant " << variant;
  }
}

bytes id3v2(size_t body, bool footer) {
  bytes t = {'I',
             'D',
             '3',
             4,
             0,
             uint8_t(footer ? 0x10 : 0),
             uint8_t(body >> 21 & 127),
             uint8_t(body >> 14 & 127),
             uint8_t(body >> 7 & 127),
             uint8_t(body & 127)};
  for (size_t i = 0; i < body; ++i) t.push_back(i % 7 == 0 ? 0xFF : uint8_t(0xF0 + i % 16));  // sync-like bytes
  if (footer) t.insert(t.end(), {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 0});
  return t;
}

TEST_F(Layerdec, LeadingTagIsSkipped) {
  const Signal s = make(params(0, 2, 192, 44100, 0), 4);
  const Decoded clean = decode(s.file);
  for (bool footer : {false, true}) {
    bytes tagged = id3v2(3000, footer);
    tagged.insert(tagged.end(), s.file.begin(), s.file.end());
    EXPECT_EQ(decode(tagged).pcm, clean.pcm);
    EXPECT_EQ(decode(tagged, {5, 1, 333}).pcm, clean.pcm);
  }
}

TEST_F(Layerdec, FourThreadsMatchOneAfterAnother) {
  std::vector<Signal> signals;
  for (int i = 0; i < 4; ++i) signals.push_back(make(params(0, 2, 128 + 32 * i, 44100, i % 2 ? 3 : 0), 20));
  std::vector<Decoded> sequential, parallel(4);
  for (const Signal &s : signals) sequential.push_back(decode(s.file));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { parallel[size_t(i)] = decode(signals[size_t(i)].file, {97}); });
  for (auto &t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(parallel[size_t(i)].pcm, sequential[size_t(i)].pcm) << i;
}

TEST_F(Layerdec, BadInputEndsCleanly) {
  const Signal s = make(params(0, 2, 192, 44100, 1, 2, true), 6);
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    bytes data = s.file;
    if (round % 3 == 0) data.resize(rng() % data.size());
    for (int flips = 0; flips < 1 + round % 20; ++flips)
      if (!data.empty()) data[rng() % data.size()] ^= uint8_t(1 << rng() % 8);
    if (round % 7 == 0)
      for (auto &b : data) b = uint8_t(rng());
    const Decoded d = decode(data, {1 + rng() % 2000});
    for (int b : d.frame_bytes) EXPECT_TRUE(b == 4608 || b == 2304);
  }
}

// The hub's LAYERDEC decoder opened by itself over a memory stream, read to its end.
class LayerdecDecoder : public Hub {
 protected:
  struct Run {
    std::string error;
    Tone_AudioInfo actual{};
    bytes pcm;
    uint32_t flags = 0;
  };
  static Run run(const bytes &file, const char *hint, bool rewind_halfway = false) {
    Run r;
    SDL_RWops *rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    Tone_Sample s{};
    Tone_SampleInternal in{};
    std::vector<uint8_t> buffer(3000);
    s.internal = &in;
    in.stream = rw;
    in.buffer = buffer.data();
    in.buffer_size = uint32_t(buffer.size());
    const Tone_DecoderFunctions &d = __Tone_DecoderFunctions_LAYERDEC;
    if (!d.open(&s, hint)) {
      r.error = error_text();
      SDL_RWclose(rw);
      return r;
    }
    r.actual = s.actual;
    bool rewound = !rewind_halfway;
    while (!(s.flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
      const uint32_t n = d.read(&s);
      r.pcm.insert(r.pcm.end(), buffer.begin(), buffer.begin() + n);
      if (!rewound && r.pcm.size() > 20000) {
        EXPECT_EQ(d.rewind(&s), 1);
        r.pcm.clear();
        rewound = true;
      }
    }
    r.flags = s.flags;
    EXPECT_EQ(d.seek(&s, 10), 0);
    EXPECT_EQ(error_text(), "LAYERDEC: Seeking not implemented");
    d.close(&s);
    SDL_RWclose(rw);
    return r;
  }
};

TEST_F(LayerdecDecoder, DecodesTaggedAndPlainFiles) {
  const AudioParams p = params(0, 2, 192, 48000, 3);
  const Signal s = make(p, 30);
  const Decoded direct = decode(s.file);
  const bytes want(reinterpret_cast<const uint8_t *>(direct.pcm.data()),
                   reinterpret_cast<const uint8_t *>(direct.pcm.data() + direct.pcm.size()));
  bytes tail(128, 0x20);
  std::memcpy(tail.data(), "TAG", 3);
  bytes tagged = id3v2(20000, false);
  tagged.insert(tagged.end(), s.file.begin(), s.file.end());
  tagged.insert(tagged.end(), tail.begin(), tail.end());
  for (const bytes *file : {&s.file, static_cast<const bytes *>(&tagged)}) {
    const Run r = run(*file, "mp3");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.actual.format, AUDIO_S16LSB);
    EXPECT_EQ(r.actual.channels, 1);
    EXPECT_EQ(r.actual.rate, 48000u);
    EXPECT_EQ(r.pcm, want);
    EXPECT_EQ(r.flags, uint32_t(TONE_SAMPLEFLAG_EOF));
  }
  EXPECT_EQ(run(s.file, nullptr, true).pcm, want) << "rewinding starts afresh";
}

// An MPEG-2 Layer II stream at 22050 Hz and 64 kbit/s, relabelled MPEG 2.5 at 11025 Hz and 32 kbit/s: the
// same frame sizes and bits, so the same samples at half the rate. movieplay refuses it; LAYERDEC takes it.
bytes as_mpeg25(const bytes &mpeg2, const AudioParams &p) {
  bytes out = mpeg2;
  for (size_t at = 0; at + 4 <= out.size(); at += size_t(mpegtest::frame_bytes(p))) {
    out[at + 1] &= 0xEF;  // version 00: MPEG 2.5
    out[at + 2] = uint8_t((out[at + 2] & 0x0F) | 0x40);  // index 4: 32 kbit/s
  }
  return out;
}

bytes pcm_bytes(const std::vector<int16_t> &pcm) {
  return bytes(reinterpret_cast<const uint8_t *>(pcm.data()),
               reinterpret_cast<const uint8_t *>(pcm.data() + pcm.size()));
}

// A Layer III stream whose last frame ends 2 bytes short of what its header announces, as encoders write
// their last frame: the frame still plays, its missing bytes zero-filled, and an ID3v1 tag after it is never
// taken for them, so cut, cut and tagged, and whole files give the same samples.
TEST_F(LayerdecDecoder, AFinalFrameCutShortStillPlays) {
  const mpegtest::L3Stream stream = mpegtest::layer3_stream(0, 128, 44100, 0);
  std::vector<mpegtest::L3Frame> frames(6);
  for (size_t k = 0; k < frames.size(); ++k)
    for (auto &granule : frames[k].gr)
      for (auto &g : granule) {
        g.table = 15;
        for (int i = 0; i < 160; ++i) g.ix[size_t(i)] = int((i * 7 + int(k) * 3) % 9) - 4;
      }
  const bytes whole = mpegtest::encode_layer3(stream, frames);
  ASSERT_EQ(whole.size() % 417 < 6, true) << "frames of 417 or 418 bytes";
  // The last two bytes lie past the main data, so zeros in their place give the same frame.
  ASSERT_EQ(whole[whole.size() - 1], 0);
  ASSERT_EQ(whole[whole.size() - 2], 0);
  const Run full = run(whole, "mp3");
  ASSERT_EQ(full.error, "");
  ASSERT_EQ(full.pcm.size(), size_t(6) * 1152 * 2 * 2);
  EXPECT_GT(std::count_if(full.pcm.begin(), full.pcm.end(), [](uint8_t b) { return b != 0; }), 1000);
  const bytes cut(whole.begin(), whole.end() - 2);
  const bytes tagged = mpegtest::with_id3v1_tag(cut);
  for (const bytes *file : {&cut, static_cast<const bytes *>(&tagged)}) {
    const Run r = run(*file, "mp3");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.pcm.size(), full.pcm.size()) << (file == &cut ? "cut" : "cut and tagged");
    EXPECT_EQ(r.pcm, full.pcm) << (file == &cut ? "cut" : "cut and tagged");
    EXPECT_EQ(r.flags, uint32_t(TONE_SAMPLEFLAG_EOF));
  }
  // Cut before its last byte of main data, the frame plays with zeros for what is missing, tagged or not.
  const auto last_set = std::find_if(whole.rbegin(), whole.rend(), [](uint8_t b) { return b != 0; }).base() - 1;
  const bytes deep(whole.begin(), last_set);
  const bytes deep_tagged = mpegtest::with_id3v1_tag(deep);
  const bytes zero_filled = run(deep, "mp3").pcm;
  EXPECT_EQ(zero_filled.size(), full.pcm.size());
  EXPECT_NE(zero_filled, full.pcm);
  EXPECT_EQ(run(deep_tagged, "mp3").pcm, zero_filled);
}

TEST_F(LayerdecDecoder, TheHubHandsMpeg25ToLayerdec) {
  const AudioParams p = params(1, 2, 64, 22050, 0);
  const Signal s = make(p, 12);
  Tone_AudioInfo desired{AUDIO_S16LSB, 2, 11025};
  Tone_Sample *sample = open_bytes(as_mpeg25(s.file, p), "MP3", &desired);
  ASSERT_NE(sample, nullptr) << error_text();
  EXPECT_EQ(decoder_name(sample), "MP3 decoding via internal layerdec");
  EXPECT_EQ(sample->actual.rate, 11025u);
  EXPECT_EQ(decode_all(sample), pcm_bytes(decode(s.file).pcm));
  Tone_FreeSample(sample);
}

TEST_F(LayerdecDecoder, TwoHubSamplesOnTwoThreads) {
  const AudioParams p = params(1, 2, 64, 22050, 0);
  const Signal a = make(p, 40);
  const AudioParams q = params(1, 2, 64, 24000, 0);
  const Signal b = make(q, 40);
  const bytes files[2] = {as_mpeg25(a.file, p), as_mpeg25(b.file, q)};
  const bytes want[2] = {pcm_bytes(decode(a.file).pcm), pcm_bytes(decode(b.file).pcm)};
  bytes got[2];
  Tone_Sample *samples[2];
  for (int i = 0; i < 2; ++i) {
    samples[i] = open_bytes(files[i], "MP3", nullptr, 1000);
    ASSERT_NE(samples[i], nullptr) << error_text();
    EXPECT_EQ(decoder_name(samples[i]), "MP3 decoding via internal layerdec");
  }
  std::thread t0([&] { got[0] = decode_stepwise(samples[0]); });
  std::thread t1([&] { got[1] = decode_stepwise(samples[1]); });
  t0.join();
  t1.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(got[i] == want[i]) << i;
    Tone_FreeSample(samples[i]);
  }
}

TEST_F(LayerdecDecoder, OpenTexts) {
  const Signal s = make(params(0, 2, 192, 44100, 0), 1);
  EXPECT_EQ(run({0xFF}, nullptr).error, "LAYERDEC: Could not read MP3 magic.");
  EXPECT_EQ(run({0xFF, 0xE0, 1, 2}, nullptr).error, "LAYERDEC: Not an MP3 stream.");
  EXPECT_EQ(run({}, "MP3").error, "LAYERDEC: Failed to read any data at all");
  EXPECT_EQ(run({1, 2, 3, 4, 5}, "MP3").error, "LAYERDEC: Not an MP3 stream?");
  EXPECT_EQ(run(id3v2(100, false), "MP3").error, "LAYERDEC: Not an MP3 stream?");
  EXPECT_EQ(run(s.file, "WAV").error, "") << "a frame sync needs no hint";
}

}  // namespace

namespace {

// The synthesis against the standard's formulas in double precision: V shifted by 64, V[i] = sum of
// N[i][k] S[k] with N[i][k] = cos((16 + i)(2k + 1) pi / 64), U from V, W = U x D, sums of 16 W.
struct ReferenceSynthesis {
  std::vector<double> v = std::vector<double>(1024, 0.0);
  std::vector<int16_t> run(const float *s) {
    for (int i = 1023; i >= 64; --i) v[size_t(i)] = v[size_t(i - 64)];
    for (int i = 0; i < 64; ++i) {
      double sum = 0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * s[k];
      v[size_t(i)] = sum;
    }
    std::vector<int16_t> out(32);
    for (int j = 0; j < 32; ++j) {
      double sum = 0;
      for (int i = 0; i < 8; ++i) {
        sum += v[size_t(128 * i + j)] * mpegtab::kSynthesisWindow[64 * i + j];
        sum += v[size_t(128 * i + 96 + j)] * mpegtab::kSynthesisWindow[64 * i + 32 + j];
      }
      sum *= 32767.0;
      out[size_t(j)] = sum > 32767 ? 32767 : sum < -32768 ? -32768 : int16_t(sum);
    }
    return out;
  }
};

TEST_F(Layerdec, SynthesisMatchesTheStandardsFormulas) {
  MP3State st;
  InitMP3(&st);
  ReferenceSynthesis ref[2];
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  int worst = 0;
  for (int block = 0; block < 60; ++block) {
    float s[2][32];
    for (auto &ch : s)
      for (float &x : ch) x = u(rng) * (block % 7 == 3 ? 6.0f : 1.0f);  // some blocks clip
    unsigned char out[128];
    int copy = 0, position = 0;
    layerdec::synth_1to1(s[0], 0, out, &copy, &st);
    layerdec::synth_1to1(s[1], 1, out, &position, &st);
    EXPECT_EQ(position, 128);
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<int16_t> want = ref[ch].run(s[ch]);
      for (int j = 0; j < 32; ++j) {
        int16_t got;
        std::memcpy(&got, out + 4 * j + 2 * ch, 2);
        worst = std::max(worst, std::abs(got - want[size_t(j)]));
      }
    }
  }
  EXPECT_LE(worst, 1);
  // Mono writes 32 consecutive samples; silence from a fresh history stays silence.
  InitMP3(&st);
  const float zero[32] = {};
  unsigned char out[64];
  std::memset(out, 0x55, sizeof(out));
  int position = 0;
  EXPECT_EQ(layerdec::synth_1to1_mono(zero, out, &position, &st), 0);
  EXPECT_EQ(position, 64);
  for (unsigned char b : out) EXPECT_EQ(b, 0);
}

TEST_F(Layerdec, SynthesisClipsAndCounts) {
  MP3State st;
  InitMP3(&st);
  float loud[32] = {};
  unsigned char out[64];
  int clipped = 0;
  bool high = false, low = false;
  for (int block = 0; block < 32; ++block) {
    loud[0] = block / 8 % 2 ? -40.0f : 40.0f;
    int position = 0;
    clipped += layerdec::synth_1to1_mono(loud, out, &position, &st);
    for (int j = 0; j < 32; ++j) {
      int16_t v;
      std::memcpy(&v, out + 2 * j, 2);
      high = high || v == 32767;
      low = low || v == -32768;
    }
  }
  EXPECT_GT(clipped, 0);
  EXPECT_TRUE(high);
  EXPECT_TRUE(low);
}

}  // namespace

namespace {

class LayerdecTables : public hubtest::Hub {};

// The exported tables hold what the decoder reads: the window runs with the standard's signs, the
// transform factors, the allocation blocks, and the table each kind of Layer II frame selects.
TEST_F(LayerdecTables, ExportedTablesHaveTheirLayout) {
  MP3State st;
  InitMP3(&st);
  EXPECT_EQ(window_base[0], 0);
  EXPECT_EQ(window_base[11], -3);
  EXPECT_EQ(window_base[256], 75038);
  EXPECT_FLOAT_EQ(pnts[0][0], float(1 / (2 * std::cos(M_PI / 64))));
  EXPECT_FLOAT_EQ(pnts[4][0], float(M_SQRT1_2));
  EXPECT_EQ(decwin[0], 0.0f);
  for (int k = 0; k < 544; ++k) {
    if (k % 32 < 16) {
      ASSERT_EQ(decwin[k], decwin[k + 16]) << k;
    }
  }
  const MP3AllocPair first[] = {{4, 0}, {5, 3}, {3, -3}, {4, -7}, {5, -15}, {6, -31}, {7, -63}, {8, -127}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(alloc_0[i].bits, first[i].bits);
    EXPECT_EQ(alloc_0[i].d, first[i].d);
  }
  for (int k = 0; k < 27; ++k) EXPECT_EQ(muls[k][63], 0.0f);
  EXPECT_FLOAT_EQ(muls[3][0], float(2.0 / 7 * 2.0));
  EXPECT_EQ(triples9[728][2], group_rows[2][8]);
  EXPECT_EQ(param[0] + param[1] + param[2] + param[3], 2);

  // Layer III bands: 11025 and 12000 Hz share the 16000 Hz bands, 8000 Hz has its own; the limits count
  // the subbands a spectrum ending before a band start reaches, alias spill included for long bands.
  for (int r = 0; r < 9; ++r) {
    EXPECT_EQ(bandInfo[r].long_starts[22], 576);
    EXPECT_EQ(bandInfo[r].short_starts[13], 576);
    EXPECT_EQ(longLimit[r][0], 1);
    EXPECT_EQ(longLimit[r][22], 32);
    EXPECT_EQ(shortLimit[r][13], 32);
  }
  EXPECT_EQ(std::memcmp(&bandInfo[6], &bandInfo[5], sizeof(MP3BandInfo)), 0);
  EXPECT_EQ(bandInfo[8].long_starts[17], 566);
  EXPECT_EQ(bandInfo[8].short_starts[9], 480);
  EXPECT_EQ(bandInfo[0].long_widths[21], 158);
  EXPECT_EQ(bandInfo[0].short_widths[12], 56);
  // A line at position 10..17 of its subband spills into the next one through the alias butterflies.
  EXPECT_EQ(longLimit[0][7], 3) << "line 29, position 11 of subband 1";
  EXPECT_EQ(longLimit[0][6], 2) << "line 23, position 5 of subband 1";
  EXPECT_EQ(longLimit[0][3], 2) << "line 11, position 11 of subband 0";
  EXPECT_EQ(longLimit[0][2], 1) << "line 7, position 7 of subband 0";
  // The lower rates' scale-factor codes: entry 80i + 16j + 4k + l of the plain table has widths i, j, k, l
  // in row 0, 500 + 3i + j has i, j with preflag in row 2; the intensity table's 180 + 16i + 4j + k has
  // i, j, k in row 4.
  EXPECT_EQ(lsf_slen_codes[0][80 * 4 + 16 * 3 + 4 * 2 + 1], 4 | 3 << 3 | 2 << 6 | 1 << 9);
  EXPECT_EQ(lsf_slen_codes[0][500 + 3 * 3 + 2], 3 | 2 << 3 | 2 << 12 | 1 << 15);
  EXPECT_EQ(lsf_slen_codes[1][180 + 16 * 3 + 4 * 1 + 2], 3 | 1 << 3 | 2 << 6 | 4 << 12);
  EXPECT_EQ(lsf_slen_codes[1][244 + 3 * 3 + 2], 3 | 2 << 3 | 5 << 12);
  EXPECT_EQ(sfb_counts[2][5][1], 18);
  EXPECT_EQ(preemphasis[15], 2);
  EXPECT_FLOAT_EQ(gain_powers[46], 1.0f);
  EXPECT_FLOAT_EQ(gain_powers[50], 0.5f);

  struct Choice {
    AudioParams p;
    const MP3AllocPair *table;
    int limit;
  } choices[] = {{params(0, 2, 80, 44100, 0), alloc_2, 8},
                 {params(0, 2, 256, 44100, 0), alloc_1, 30},
                 {params(0, 2, 192, 48000, 0), alloc_0, 27},
                 {params(0, 2, 48, 32000, 3), alloc_3, 12},
                 {params(1, 2, 96, 22050, 0), alloc_4, 30}};
  for (const Choice &c : choices) {
    const bytes file = make(c.p, 1).file;
    InitMP3(&st);
    std::vector<unsigned char> out(4608);
    int done = 0;
    ASSERT_EQ(decodeMP3(&st, file.data(), int(file.size()), out.data(), int(out.size()), &done), 0);
    EXPECT_EQ(st.frame.alloc_table, c.table) << c.p.kbps;
    EXPECT_EQ(st.frame.subband_limit, c.limit) << c.p.kbps;
    ExitMP3(&st);
  }
}

}  // namespace

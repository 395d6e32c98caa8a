// The readers' properties over a table of made MPEG audio files, through movieplay, layerdec and both of the
// hub's MPEG decoders: every frame in gives its frame out, tags and junk between frames change no sample,
// the output does not depend on the piece sizes, and a rewind plays the same samples again.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "layerdec.h"
#include "movieplay.h"
#include "mpeg_layer3.h"
#include "mpeg_writer.h"
#include "support/hub_fixture.h"

namespace {

using namespace hubtest;

struct Fixture {
  bytes file;
  int frames;
  int channels;
  int samples_per_frame;
  int frame_length;  // bytes; no frame is padded
  bool movieplay_reads;  // movieplay refuses MPEG 2.5
};

// Layer III frames with a spectrum that changes from frame to frame, so lost or repeated frames show.
std::vector<mpegtest::L3Frame> layer3_frames(int count, int lines) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> u(-15, 15);
  std::vector<mpegtest::L3Frame> frames{size_t(count)};
  for (mpegtest::L3Frame &f : frames)
    for (auto &gr : f.gr)
      for (auto &g : gr) {
        g.table = 13;
        g.global_gain = 150;
        for (int i = 0; i < lines; ++i) g.ix[size_t(i)] = u(rng) / (1 + i / 30);
      }
  return frames;
}

// MPEG-2 frames at 64 kbit/s relabelled MPEG 2.5 at 32 kbit/s and half the sampling frequency: the same
// frame lengths and bits.
bytes as_mpeg25(bytes file, int frame_bytes) {
  for (size_t at = 0; at + 4 <= file.size(); at += size_t(frame_bytes)) {
    file[at + 1] &= 0xEF;
    file[at + 2] = uint8_t((file[at + 2] & 0x0F) | 0x40);
  }
  return file;
}

struct Case {
  const char *name;
  std::function<Fixture()> make;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

Fixture layer12(int layer, int version, int rate, int mode, int frames) {
  mpegtest::AudioParams p;
  p.layer = layer, p.version = version, p.rate = rate, p.mode = mode, p.kbps = layer == 1 ? 256 : 128;
  if (mode == 1) p.mode_extension = 2;
  const int ch = mpegtest::channels_of(p);
  const size_t n = size_t(frames) * size_t(mpegtest::samples_per_frame(p));
  return {mpegtest::encode_audio(p, mpegtest::tone(rate, ch, n, {rate / 97.0, rate / 41.0}, 0.4), frames),
          frames,
          ch,
          mpegtest::samples_per_frame(p),
          mpegtest::frame_bytes(p),
          true};
}

Fixture layer3(int version, int kbps, int rate, int mode, int ext, int back, int frames, int cut = 0, int lines = 90) {
  const mpegtest::L3Stream s = mpegtest::layer3_stream(version, kbps, rate, mode, ext, back);
  bytes file = mpegtest::encode_layer3(s, layer3_frames(frames + cut, lines));
  const int length = 144000 * kbps / (rate << version);
  file.erase(file.begin(), file.begin() + long(cut) * length);
  return {file, frames, mode == 3 ? 1 : 2, version == 0 ? 1152 : 576, length, true};
}

const Case kCases[] = {
    {"layer1_joint", [] { return layer12(1, 0, 44100, 1, 40); }},
    {"layer2_stereo", [] { return layer12(2, 0, 44100, 0, 115); }},
    {"layer2_lsf_mono", [] { return layer12(2, 1, 22050, 3, 60); }},
    {"layer3_stereo_44100", [] { return layer3(0, 128, 44100, 0, 0, 300, 115); }},
    {"layer3_joint_44100", [] { return layer3(0, 128, 44100, 1, 2, 300, 115); }},
    {"layer3_lsf_22050", [] { return layer3(1, 64, 22050, 0, 0, 200, 115); }},
    {"layer3_cut_from_the_middle", [] { return layer3(0, 128, 44100, 0, 0, 300, 114, 1); }},
    {"layer3_cut_deep_reservoir", [] { return layer3(0, 128, 44100, 0, 0, 511, 100, 3, 12); }},
    {"layer3_mpeg25_11025",
     [] {
       Fixture f = layer3(1, 64, 22050, 3, 0, 100, 115);
       f.file = as_mpeg25(f.file, 144000 * 64 / 44100);
       f.movieplay_reads = false;
       return f;
     }},
};

// Each reader's PCM of a file, as bytes; `piece` is the input or output piece size where the reader has one.
bytes through_layerdec(const bytes &file, size_t piece) {
  MP3State st;
  InitMP3(&st);
  bytes pcm;
  std::vector<unsigned char> out(8192);
  for (size_t at = 0; at < file.size();) {
    const size_t n = std::min(piece, file.size() - at);
    const unsigned char *in = file.data() + at;
    int in_size = int(n);
    at += n;
    for (;;) {
      int done = 0;
      const int r = decodeMP3(&st, in, in_size, out.data(), int(out.size()), &done);
      in = nullptr;
      in_size = 0;
      if (r == 1) break;
      if (r == 0) pcm.insert(pcm.end(), out.begin(), out.begin() + done);
    }
  }
  ExitMP3(&st);
  return pcm;
}

bytes through_movieplay(const bytes &file, size_t piece) {
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(file.data()), int(file.size()), &info, 0);
  bytes pcm;
  if (MOVIEPLAY_error(h) == nullptr && info.audio_found) {
    SDL_AudioSpec spec;
    MOVIEPLAY_enablevideo(h, 0);
    MOVIEPLAY_wantedSpec(h, &spec);
    MOVIEPLAY_actualSpec(h, &spec);
    MOVIEPLAY_play(h);
    bytes buffer(piece);
    for (;;) {
      std::fill(buffer.begin(), buffer.end(), 0);
      const int n = MOVIEPLAY_playAudio(h, buffer.data(), int(piece));
      pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n);
      if (n < int(piece)) break;
    }
  }
  MOVIEPLAY_delete(h);
  return pcm;
}

// Through the hub's MOVIEPLAY decoder (the first to be offered MPEG audio), rewound once after `rewind_after`
// bytes when that is not 0.
bytes through_hub(const bytes &file, uint32_t buffer_size, size_t rewind_after = 0) {
  Tone_Sample *s = open_bytes(file, "MP3", nullptr, buffer_size);
  if (s == nullptr) return {};
  EXPECT_EQ(decoder_name(s), "MPEG audio Layers I to III through MOVIEPLAY");
  bytes pcm = decode_stepwise(s);
  if (rewind_after != 0) {
    EXPECT_EQ(Tone_Rewind(s), 1);
    s->flags = 0;
    pcm = decode_stepwise(s);
  }
  Tone_FreeSample(s);
  return pcm;
}

// Through the hub's LAYERDEC decoder record alone, with the same rewind.
bytes through_layerdec_decoder(const bytes &file, uint32_t buffer_size, size_t rewind_after = 0) {
  SDL_RWops *rw = SDL_RWFromConstMem(file.data(), int(file.size()));
  Tone_Sample s{};
  Tone_SampleInternal in{};
  bytes buffer(buffer_size);
  s.internal = &in;
  in.stream = rw;
  in.buffer = buffer.data();
  in.buffer_size = buffer_size;
  const Tone_DecoderFunctions &d = __Tone_DecoderFunctions_LAYERDEC;
  bytes pcm;
  if (d.open(&s, "MP3")) {
    bool rewound = rewind_after == 0;
    while (!(s.flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
      const uint32_t n = d.read(&s);
      pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n);
      if (!rewound && pcm.size() >= rewind_after) {
        EXPECT_EQ(d.rewind(&s), 1);
        s.flags = 0;  // as Tone_Rewind does
        pcm.clear();
        rewound = true;
      }
    }
    d.close(&s);
  }
  SDL_RWclose(rw);
  return pcm;
}

testing::AssertionResult same_pcm(const bytes &got, const bytes &want) {
  if (got == want) return testing::AssertionSuccess();
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return testing::AssertionFailure() << got.size() << " bytes against " << want.size() << ", first difference at "
                                     << (diff.first - got.begin());
}

class MpegProperties : public Hub, public testing::WithParamInterface<Case> {};

TEST_P(MpegProperties, EveryFrameInGivesItsFrameOut) {
  const Fixture f = GetParam().make();
  const size_t want = size_t(f.frames) * size_t(f.samples_per_frame) * size_t(f.channels) * 2;
  EXPECT_EQ(through_layerdec(f.file, f.file.size()).size(), want) << "layerdec";
  EXPECT_EQ(through_layerdec_decoder(f.file, 4096).size(), want) << "the hub's LAYERDEC";
  if (!f.movieplay_reads) return;
  EXPECT_EQ(through_movieplay(f.file, 4096).size(), want) << "movieplay";
  EXPECT_EQ(through_hub(f.file, 4096).size(), want) << "the hub's MOVIEPLAY";
}

// An ID3v2 tag whose body holds frame syncs, in front; an ID3v1 tag at the end.
bytes tagged(const bytes &file) {
  bytes out = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x0C, 0x00};  // 1536 bytes of body
  for (int i = 0; i < 1536; ++i) out.push_back(i % 3 == 0 ? 0xFF : uint8_t(0xF0 + i % 16));
  out.insert(out.end(), file.begin(), file.end());
  bytes v1(128, 0xFF);
  std::memcpy(v1.data(), "TAG", 3);
  out.insert(out.end(), v1.begin(), v1.end());
  return out;
}

// Junk after every seventh frame but the last ones (a frame found again after junk is taken when the header
// after it confirms it): stray syncs, and a header of the stream's own kind whose frame is followed by none;
// the junk ends in 0xFF, right before the next real header.
bytes with_junk(const Fixture &f) {
  bytes out;
  for (int k = 0; k < f.frames; ++k) {
    const auto at = f.file.begin() + long(k) * f.frame_length;
    out.insert(out.end(), at, at + f.frame_length);
    if (k % 7 != 3 || k + 2 >= f.frames) continue;
    const bytes junk = {0xFF, 0xFF, 0xF0, 0x00, 0x12, 0xFF, 0xE3};
    out.insert(out.end(), junk.begin(), junk.end());
    out.insert(out.end(), at, at + 4);
    for (int i = 0; i < f.frame_length / 2; ++i) out.push_back(uint8_t(i * 37 + k));
    out.push_back(0xFF);
  }
  return out;
}

TEST_P(MpegProperties, TagsAndJunkChangeNoSample) {
  const Fixture f = GetParam().make();
  const bytes t = tagged(f.file), j = with_junk(f);
  const bytes plain = through_layerdec(f.file, f.file.size());
  EXPECT_TRUE(same_pcm(through_layerdec(t, t.size()), plain)) << "layerdec, tagged";
  EXPECT_TRUE(same_pcm(through_layerdec(j, j.size()), plain)) << "layerdec, junk";
  EXPECT_TRUE(same_pcm(through_layerdec_decoder(t, 4096), plain)) << "the hub's LAYERDEC, tagged";
  EXPECT_TRUE(same_pcm(through_layerdec_decoder(j, 4096), plain)) << "the hub's LAYERDEC, junk";
  if (!f.movieplay_reads) return;
  const bytes played = through_movieplay(f.file, 4096);
  EXPECT_TRUE(same_pcm(through_movieplay(t, 4096), played)) << "movieplay, tagged";
  EXPECT_TRUE(same_pcm(through_movieplay(j, 4096), played)) << "movieplay, junk";
  EXPECT_TRUE(same_pcm(through_hub(t, 4096), played)) << "the hub's MOVIEPLAY, tagged";
  EXPECT_TRUE(same_pcm(through_hub(j, 4096), played)) << "the hub's MOVIEPLAY, junk";
  // Inside a system stream the junk reaches the decoder itself.
  const bytes muxed = mpegtest::mux_system(mpegtest::packetize(0xC0, f.file, 2000));
  const bytes muxed_junk = mpegtest::mux_system(mpegtest::packetize(0xC0, j, 2000));
  EXPECT_TRUE(same_pcm(through_movieplay(muxed_junk, 4096), through_movieplay(muxed, 4096)))
      << "movieplay, junk in a system stream";
}

TEST_P(MpegProperties, PieceSizesAndRewindChangeNoSample) {
  const Fixture f = GetParam().make();
  const bytes plain = through_layerdec(f.file, f.file.size());
  for (size_t piece : {size_t(1), size_t(7), size_t(4096)})
    EXPECT_TRUE(same_pcm(through_layerdec(f.file, piece), plain)) << "layerdec, pieces of " << piece;
  for (uint32_t size : {6u, 3000u, 65536u}) {
    EXPECT_TRUE(same_pcm(through_layerdec_decoder(f.file, size), plain)) << "the hub's LAYERDEC, buffer " << size;
    EXPECT_TRUE(same_pcm(through_layerdec_decoder(f.file, size, plain.size() / 3), plain))
        << "the hub's LAYERDEC, rewound";
  }
  if (!f.movieplay_reads) return;
  const bytes played = through_movieplay(f.file, 4096);
  for (size_t piece : {size_t(2), size_t(7), size_t(65536)})
    EXPECT_TRUE(same_pcm(through_movieplay(f.file, piece), played)) << "movieplay, pieces of " << piece;
  for (uint32_t size : {4u, 3000u, 65536u}) {
    EXPECT_TRUE(same_pcm(through_hub(f.file, size), played)) << "the hub's MOVIEPLAY, buffer " << size;
    EXPECT_TRUE(same_pcm(through_hub(f.file, size, played.size() / 3), played)) << "the hub's MOVIEPLAY, rewound";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MpegProperties, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace

// layerdec's speed: decodeMP3 on Layer II (44.1 kHz stereo 192 kbit/s) and Layer I, the synthesis alone,
// the cost of the decoder's lock, and the LAYERDEC decoder record reading a whole file, beside memcpy.
#include <cstring>
#include <vector>

#include "decoderhub.h"
#include "layerdec.h"
#include "layerdec/layerdec_internal.h"
#include "mpeg_layer3.h"
#include "mpeg_writer.h"
#include "suite/mutex.h"
#include "suite_bench.h"

namespace {

std::vector<uint8_t> encode(int layer, int kbps, int frames) {
  mpegtest::AudioParams p;
  p.layer = layer;
  p.kbps = kbps;
  const size_t samples = size_t(frames) * size_t(mpegtest::samples_per_frame(p));
  return mpegtest::encode_audio(p, mpegtest::tone(44100, 2, samples, {440.0, 3000.0}, 0.5), frames);
}

double decode_seconds(const std::vector<uint8_t> &file) {
  static MP3State st;
  static unsigned char out[8192];
  return suite_bench::seconds_per_call(
      [&] {
        InitMP3(&st);
        int done = 0;
        int r = decodeMP3(&st, file.data(), int(file.size()), out, int(sizeof(out)), &done);
        while (r == 0) r = decodeMP3(&st, nullptr, 0, out, int(sizeof(out)), &done);
        ExitMP3(&st);
      },
      0.3, 3);
}

// Layer III frames, middle/side stereo, filled about as full as music fills them: MPEG-1 at 44100 Hz and
// 128 kbit/s, or 22050 Hz and 64 kbit/s.
std::vector<uint8_t> layer3(int frames, int version = 0) {
  mpegtest::L3Stream s;
  s.version = version;
  s.kbps = version == 0 ? 128 : 64;
  s.rate = version == 0 ? 44100 : 22050;
  s.mode = 1;
  s.mode_extension = 2;
  s.back_reference = 200;
  std::vector<mpegtest::L3Frame> f(static_cast<size_t>(frames));
  int k = 0;
  for (auto &frame : f)
    for (auto &gr : frame.gr)
      for (auto &g : gr) {
        g.table = 7;
        g.global_gain = 170;
        for (int i = 0; i < 150; ++i) g.ix[size_t(i)] = (i * 7 + k) % 5 - 2;
        for (int i = 150; i < 230; ++i) g.ix[size_t(i)] = (i % 4 == 0) ? (i + k) % 3 - 1 : 0;
        ++k;
      }
  return mpegtest::encode_layer3(s, f);
}

}  // namespace

int main() {
  std::vector<uint8_t> a(1 << 24, 1), b(1 << 24);
  suite_bench::report_throughput("layerdec_memcpy_reference", double(a.size()), [&] {
    std::memcpy(b.data(), a.data(), a.size());
    suite_bench::keep(b[5]);
  });

  const int frames = 400;
  const double seconds = frames * 1152 / 44100.0;
  const std::vector<uint8_t> layer2 = encode(2, 192, frames);
  const double l2 = decode_seconds(layer2);
  suite_bench::report("layerdec_layer2_192k_stereo", seconds / l2, "x real time");
  const std::vector<uint8_t> layer1 = encode(1, 384, frames * 3);
  suite_bench::report("layerdec_layer1_384k_stereo", seconds / decode_seconds(layer1), "x real time");

  suite_bench::report("layerdec_layer3_128k_stereo", seconds / decode_seconds(layer3(frames)), "x real time");

  // Through the hub: movieplay refuses the MPEG 2.5 rates, so a Layer III stream at 22050 Hz and
  // 64 kbit/s relabelled as MPEG 2.5 at 11025 Hz and 32 kbit/s (the same frame sizes) goes to LAYERDEC;
  // Tone_DecodeAll into S16 against decodeMP3 alone on the same file.
  {
    std::vector<uint8_t> file = layer3(800, 1);
    const int frame_size = 64 * 144000 / 44100;
    for (size_t at = 0; at + 4 <= file.size(); at += size_t(frame_size)) {
      file[at + 1] &= 0xEF;
      file[at + 2] = uint8_t((file[at + 2] & 0x0F) | 0x40);
    }
    Tone_Init();
    const double direct = decode_seconds(file);
    const double hub = suite_bench::seconds_per_call(
        [&] {
          Tone_AudioInfo want{AUDIO_S16LSB, 0, 0};
          Tone_Sample *sample = Tone_NewSample(SDL_RWFromConstMem(file.data(), int(file.size())), "MP3", &want, 65536);
          suite_bench::keep(Tone_DecodeAll(sample));
          Tone_FreeSample(sample);
        },
        0.3, 3);
    suite_bench::report("layerdec_hub_over_direct", 100.0 * direct / hub, "% of direct speed");
    // The same without the opening, where MOVIEPLAY, first in the table, reads the stream before it
    // refuses the MPEG 2.5 rates: one sample rewound and decoded whole again.
    Tone_AudioInfo want{AUDIO_S16LSB, 0, 0};
    Tone_Sample *sample = Tone_NewSample(SDL_RWFromConstMem(file.data(), int(file.size())), "MP3", &want, 65536);
    const double decoding = suite_bench::seconds_per_call(
        [&] {
          Tone_Rewind(sample);
          suite_bench::keep(Tone_DecodeAll(sample));
        },
        0.3, 3);
    Tone_FreeSample(sample);
    suite_bench::report("layerdec_hub_decoding_over_direct", 100.0 * direct / decoding, "% of direct speed");
    Tone_Quit();
  }

  static MP3State st;
  InitMP3(&st);
  float samples[32];
  for (int i = 0; i < 32; ++i) samples[i] = 0.01f * float(i % 5);
  static unsigned char out[128];
  const double synth = suite_bench::seconds_per_call(
      [&] {
        for (int i = 0; i < 1000; ++i) {
          int position = 0;
          layerdec::synth_1to1_mono(samples, out, &position, &st);
        }
        suite_bench::keep(out[7]);
      },
      0.3, 3);
  suite_bench::report("layerdec_synth_1to1", 32000.0 / synth / 1e6, "M samples/s");

  suite::static_mutex m;
  const double lock = suite_bench::seconds_per_call(
                          [&] {
                            for (int i = 0; i < 1000; ++i) suite::scoped_lock hold(m);
                          },
                          0.2, 3) /
                      1000.0;
  suite_bench::report("layerdec_lock_share_layer2", 100.0 * lock * frames / l2, "% of decode time");
  return 0;
}

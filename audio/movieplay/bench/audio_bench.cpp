// movieplay's sound path: Layer III and Layer II decoding through the pull path (decoding thread, ring and
// MOVIEPLAY_playAudio) as multiples of real time, the synthesis alone, and the demultiplexer on packet data.
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "movieplay.h"
#include "mpeg_audio.h"
#include "mpeg_layer3.h"
#include "mpeg_system.h"
#include "mpeg_writer.h"
#include "suite_bench.h"

namespace {

std::vector<uint8_t> layer3_file(int frames) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  mpegtest::L3Stream s;  // 128 kbit/s, 44100 Hz, stereo
  s.back_reference = 300;
  std::vector<mpegtest::L3Frame> f(static_cast<size_t>(frames));
  for (auto &frame : f)
    for (auto &gr : frame.gr)
      for (auto &g : gr) {
        g.table = 13;
        g.global_gain = 150;
        for (int i = 0; i < 160; ++i) g.ix[static_cast<size_t>(i)] = int(std::lround(u(rng) * 7 * std::exp(-i / 50.0)));
      }
  return mpegtest::encode_layer3(s, f);
}

double pull_seconds(const std::vector<uint8_t> &file) {
  return suite_bench::seconds_per_call(
      [&] {
        MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(file.data()), int(file.size()), nullptr, 0);
        MOVIEPLAY_play(h);
        std::vector<Uint8> buffer(16384);
        while (MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())) == int(buffer.size())) {
        }
        MOVIEPLAY_delete(h);
      },
      0.3, 3);
}

}  // namespace

int main() {
  const int frames = 400;
  const std::vector<uint8_t> l3 = layer3_file(frames);
  suite_bench::report("movieplay layer3 128k 44.1k stereo pull", frames * 1152 / 44100.0 / pull_seconds(l3),
                      "x real time");

  mpegtest::AudioParams p;  // Layer II, 192 kbit/s, 44100 Hz, stereo
  const std::vector<uint8_t> l2 = mpegtest::encode_audio(
      p, mpegtest::tone(44100, 2, size_t(frames) * 1152, {440.0, 660.0}, 0.5), frames);
  suite_bench::report("movieplay layer2 192k 44.1k stereo pull", frames * 1152 / 44100.0 / pull_seconds(l2),
                      "x real time");

  // The synthesis alone: one step makes 64 samples (two channels).
  {
    SDL_RWops *rw = SDL_RWFromConstMem(l2.data(), int(l2.size()));
    MPEGsystem system(rw);
    MPEGstream *stream = system.get_stream(0xC0);
    stream->next_packet();
    MPEGaudio audio(stream, false);
    std::vector<int16_t> out(kMaxFrameSamples);
    float left[32], right[32];
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.1f, 0.1f);
    for (int i = 0; i < 32; ++i) left[i] = u(rng), right[i] = u(rng);
    const double step = suite_bench::seconds_per_call([&] {
      audio.set_output(out.data());
      for (int s = 0; s < 36; ++s) audio.subbandsynthesis(left, right);
      suite_bench::keep(out[0]);
    });
    suite_bench::report("movieplay synthesis", 36 * 64 / step / 1e6, "M samples/s");
    SDL_RWclose(rw);
  }

  // The demultiplexer: a system stream of 2 KB packets read back through the stream queue.
  {
    std::vector<uint8_t> payload(8 << 20);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> muxed = mpegtest::mux_system(mpegtest::packetize(0xC0, payload, 2048));
    std::vector<uint8_t> sink(payload.size());
    const double t = suite_bench::seconds_per_call(
        [&] {
          SDL_RWops *rw = SDL_RWFromConstMem(muxed.data(), int(muxed.size()));
          {
            MPEGsystem system(rw);
            MPEGstream *s = system.get_stream(0xC0);
            s->copy_data(sink.data(), int(sink.size()));
          }
          SDL_RWclose(rw);
        },
        0.3, 3);
    suite_bench::report("movieplay demultiplex 2 KB packets", double(payload.size()) / t / 1e6, "MB/s");
  }
  // Stopping and pausing: the time MOVIEPLAY_stop and MOVIEPLAY_delete take while playing, and the process's
  // CPU time over a pause of 200 ms once the decoding thread has filled its ring.
  {
    using clock = std::chrono::steady_clock;
    MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(l2.data()), int(l2.size()), nullptr, 0);
    MOVIEPLAY_play(h);
    std::vector<Uint8> buffer(4608);
    MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
    auto start = clock::now();
    MOVIEPLAY_stop(h);
    suite_bench::report("movieplay stop while playing",
                        std::chrono::duration<double>(clock::now() - start).count() * 1e3, "ms");
    MOVIEPLAY_play(h);
    MOVIEPLAY_pause(h);
    SDL_Delay(50);
    const std::clock_t cpu = std::clock();
    SDL_Delay(200);
    suite_bench::report("movieplay CPU while paused 200 ms", double(std::clock() - cpu) / CLOCKS_PER_SEC * 1e3, "ms");
    MOVIEPLAY_pause(h);
    start = clock::now();
    MOVIEPLAY_delete(h);
    suite_bench::report("movieplay delete while playing",
                        std::chrono::duration<double>(clock::now() - start).count() * 1e3, "ms");
  }
  return 0;
}

// Resampler throughput per quality and at a 96000:1 ratio, the jitter buffer's put + get + tick, the 512-point FFT,
// FFTs of lengths up to 100003, the decorrelator, the echo canceller and the preprocessor (scripts/bench prints the
// machine's memcpy bandwidth first).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "suite_bench.h"
#include "voiceproc.h"

namespace {

// Sums sines of 0.05 and 0.31 radians per sample, so the pitch is fixed in samples and doesn't
// depend on a caller's rate. The peak stays below 13000, which lets the callers convert the result
// to 16-bit samples without overflow.
std::vector<float> tone(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = 10000.0f * std::sin(0.05f * i) + 3000.0f * std::sin(0.31f * i);
  return x;
}

// Each timed call resamples one second of audio through one resampler state, so filter history
// carries over from call to call. The output buffer has room for 48000 samples where about 44100
// are due, so the input is what ends a call.
void bench_float_mono(int quality) {
  int err;
  SpeexResamplerState *st = speex_resampler_init(1, 48000, 44100, quality, &err);
  const std::vector<float> in = tone(48000);
  std::vector<float> out(48000);
  const double s = suite_bench::seconds_per_call([&] {
    // Both lengths are in-out: the resampler overwrites them with what it consumed and produced.
    // They must be set again in each call, or later calls would run on the previous counts.
    uint32_t ilen = 48000, olen = 48000;
    speex_resampler_process_float(st, 0, in.data(), &ilen, out.data(), &olen);
    suite_bench::keep(out[0]);
  });
  const std::string name = "voiceproc resample 48k->44.1k float mono q" + std::to_string(quality);
  suite_bench::report(name.c_str(), 44100 / s / 1e6, "M out samples/s");
  speex_resampler_destroy(st);
}

void bench_int_stereo(int quality) {
  int err;
  SpeexResamplerState *st = speex_resampler_init(2, 44100, 16000, quality, &err);
  const std::vector<float> f = tone(2 * 44100);
  // Samples are interleaved but lengths count frames per channel: the 16032 frames offered as
  // `olen` need 32064 values, which is 2 * 16000 + 64.
  std::vector<spx_int16_t> in(f.begin(), f.end()), out(2 * 16000 + 64);
  const double s = suite_bench::seconds_per_call([&] {
    uint32_t ilen = 44100, olen = 16000 + 32;
    speex_resampler_process_interleaved_int(st, in.data(), &ilen, out.data(), &olen);
    suite_bench::keep(out[0]);
  });
  const std::string name = "voiceproc resample 44.1k->16k int16 stereo q" + std::to_string(quality);
  suite_bench::report(name.c_str(), 16000 / s / 1e6, "M out frames/s");
  speex_resampler_destroy(st);
}

// A very uneven ratio: the filter spans a great many input samples per output.
void bench_extreme_ratio(uint32_t ratio, int quality) {
  // The input holds two output periods, 192000 samples at 96000:1, so a call yields only about two
  // samples and 8 slots are ample. With so few outputs, throughput is reported over input samples
  // instead.
  int err;
  SpeexResamplerState *st = speex_resampler_init(1, ratio, 1, quality, &err);
  const std::vector<float> in = tone(2 * static_cast<size_t>(ratio));
  std::vector<float> out(8);
  const double s = suite_bench::seconds_per_call(
      [&] {
        uint32_t ilen = static_cast<uint32_t>(in.size()), olen = static_cast<uint32_t>(out.size());
        speex_resampler_process_float(st, 0, in.data(), &ilen, out.data(), &olen);
        suite_bench::keep(out[0]);
      },
      0.05, 3);
  const std::string name = "voiceproc resample " + std::to_string(ratio) + ":1 float mono q" + std::to_string(quality);
  suite_bench::report(name.c_str(), static_cast<double>(in.size()) / s / 1e6, "M in frames/s");
  speex_resampler_destroy(st);
}

void bench_jitter() {
  JitterBuffer *jb = jitter_buffer_init(20);
  // Every packet points at the same static byte, so the destroy callback has nothing to free. The
  // unary plus turns the captureless lambda into a plain function pointer, which the cast needs.
  jitter_buffer_ctl(jb, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(+[](void *) {}));
  static char data[1];
  uint32_t ts = 0;
  // Queues 50 packets, timestamps 0 to 980, before timing starts. `ts` is then 1000 and is never
  // reset, so the timed puts continue the sequence across calls, each paired with one get.
  for (; ts < 50 * 20; ts += 20) {
    JitterBufferPacket p{data, 1, ts, 20, 0, 0};
    jitter_buffer_put(jb, &p);
  }
  constexpr int kPackets = 10000;
  const double s = suite_bench::seconds_per_call([&] {
    for (int i = 0; i < kPackets; ++i, ts += 20) {
      JitterBufferPacket p{data, 1, ts, 20, 0, 0};
      jitter_buffer_put(jb, &p);
      JitterBufferPacket out{};
      jitter_buffer_get(jb, &out, 20, nullptr);
      jitter_buffer_tick(jb);
    }
  });
  suite_bench::report("voiceproc jitter put+get+tick (50 buffered)", s / kPackets * 1e9, "ns/packet");
  jitter_buffer_destroy(jb);
}

// The lengths the echo canceller and the preprocessor transform (two frames at 8 and 16 kHz), and a power
// of two between them.
void bench_fft() {
  for (const int n : {320, 512, 640}) {
    spx_fft_table *t = spx_fft_init(n);
    std::vector<float> x = tone(static_cast<size_t>(n)), X(x.size()), y(x.size());
    const double s = suite_bench::seconds_per_call([&] {
      // The inverse writes to its own buffer, so its result is never fed into the next call and no
      // scaling or rounding builds up.
      spx_fft(t, x.data(), X.data());
      spx_ifft(t, X.data(), y.data());
      suite_bench::keep(y[0]);
    });
    const std::string name = "voiceproc fft " + std::to_string(n) + " forward+inverse";
    suite_bench::report(name.c_str(), s * 1e6, "us");
    spx_fft_destroy(t);
  }
}

// Forward + inverse over lengths with and without large prime factors: the time per n log2 n shows that
// every length costs O(n log n).
void bench_fft_lengths() {
  // 4096 and 65536 are powers of two and 100000 is 2^5 * 5^5, while 10007, 30011 and 100003 are
  // prime and 20014 is twice a prime.
  for (const int n : {4096, 10007, 20014, 30011, 65536, 100000, 100003}) {
    spx_fft_table *t = spx_fft_init(n);
    std::vector<float> x = tone(static_cast<size_t>(n)), X(x.size()), y(x.size());
    const double s = suite_bench::seconds_per_call(
        [&] {
          spx_fft(t, x.data(), X.data());
          spx_ifft(t, X.data(), y.data());
          suite_bench::keep(y[0]);
        },
        0.05, 3);
    const std::string name = "voiceproc fft " + std::to_string(n) + " forward+inverse";
    suite_bench::report(name.c_str(), s * 1e3, "ms");
    const std::string per = "voiceproc fft " + std::to_string(n) + " forward+inverse per n log2 n";
    // For n = 65536 the divisor is 65536 * 16 = 1048576, so a pair taking 1 ms reports about 0.95
    // ns.
    suite_bench::report(per.c_str(), s * 1e9 / (n * std::log2(n)), "ns");
    spx_fft_destroy(t);
  }
}

// `filter` is the echo tail in samples: 1024 at 8 kHz is 128 ms, 4096 at 16 kHz is 256 ms.
void bench_echo(int rate, int frame, int filter) {
  SpeexEchoState *st = speex_echo_state_init(frame, filter);
  spx_int32_t r = rate;
  speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &r);
  const std::vector<float> f = tone(static_cast<size_t>(frame) * 64);
  std::vector<spx_int16_t> far(f.begin(), f.end()), mic(far.size()), out(frame);
  // The microphone hears the far end at 0.3 of its level, 40 samples late, well within either
  // filter length. The first samples take f[0], which is zero.
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<spx_int16_t>(0.3f * f[i > 40 ? i - 40 : 0]);
  size_t at = 0;
  const double s = suite_bench::seconds_per_call([&] {
    speex_echo_cancellation(st, &mic[at], &far[at], out.data());
    // The signal is exactly 64 frames long, so `at` stays on a frame boundary and wraps to 0
    // without reading past the end.
    at = (at + frame) % far.size();
    suite_bench::keep(out[0]);
  });
  const std::string name = "voiceproc echo " + std::to_string(rate / 1000) + " kHz " + std::to_string(frame) +
                           "-sample frames, " + std::to_string(filter * 1000 / rate) + " ms filter";
  suite_bench::report(name.c_str(), s * 1e6, "us/frame");
  speex_echo_state_destroy(st);
}

void bench_preprocess() {
  const int frame = 320;
  SpeexPreprocessState *st = speex_preprocess_state_init(frame, 16000);
  spx_int32_t on = 1;
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &on);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
  const std::vector<float> f = tone(static_cast<size_t>(frame) * 64);
  const std::vector<spx_int16_t> in(f.begin(), f.end());
  std::vector<spx_int16_t> x(frame);
  size_t at = 0;
  const double s = suite_bench::seconds_per_call([&] {
    // The preprocessor works in place, so each call needs a fresh copy; otherwise it would process
    // its own output again. The copy is part of the measured time.
    std::memcpy(x.data(), &in[at], sizeof(spx_int16_t) * frame);
    suite_bench::keep(speex_preprocess_run(st, x.data()));
    at = (at + frame) % in.size();
  });
  suite_bench::report("voiceproc preprocess 16 kHz 20 ms (denoise, AGC, VAD)", s * 1e6, "us/frame");
  speex_preprocess_state_destroy(st);
}

void bench_decorrelate() {
  SpeexDecorrState *st = speex_decorrelate_new(16000, 2, 320);
  // 640 values are 320 stereo frames, 20 ms at 16 kHz.
  std::vector<spx_int16_t> in(640, 1000), out(640);
  const double s = suite_bench::seconds_per_call([&] {
    speex_decorrelate(st, in.data(), out.data(), 100);
    suite_bench::keep(out[0]);
  });
  suite_bench::report("voiceproc decorrelate 16k stereo 20 ms", s * 1e6, "us/frame");
  speex_decorrelate_destroy(st);
}

}  // namespace

int main() {
  for (int q = 0; q <= 10; ++q) bench_float_mono(q);
  for (int q = 0; q <= 10; ++q) bench_int_stereo(q);
  bench_extreme_ratio(96000, 10);
  bench_jitter();
  bench_fft();
  bench_fft_lengths();
  bench_decorrelate();
  bench_echo(8000, 160, 1024);
  bench_echo(16000, 320, 4096);
  bench_preprocess();
  return 0;
}

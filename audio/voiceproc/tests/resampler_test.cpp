// The resampler: its documented settings, sine tones measured against the ideal band-limited result computed
// here (the tone itself at the output instants), aliasing rejection per quality, and the same output however
// the stream is cut or laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "alloc_hook.h"
#include "kaiser_tables.h"
#include "voiceproc_resampler.h"

namespace {

struct resampler {
  SpeexResamplerState *st;
  explicit resampler(uint32_t channels, uint32_t in, uint32_t out, int quality) {
    int err = -1;
    st = speex_resampler_init(channels, in, out, quality, &err);
    EXPECT_EQ(err, RESAMPLER_ERR_SUCCESS);
  }
  ~resampler() { speex_resampler_destroy(st); }
};

// Resamples all of `in` (one channel) in pieces of `piece` input samples; the tail is flushed with zeros.
std::vector<float> run(SpeexResamplerState *st, const std::vector<float> &in, size_t piece, size_t flush = 0) {
  std::vector<float> out;
  std::vector<float> buf(piece * 8 + 64);
  size_t at = 0;
  while (at < in.size()) {
    uint32_t ilen = static_cast<uint32_t>(std::min(piece, in.size() - at));
    uint32_t olen = static_cast<uint32_t>(buf.size());
    speex_resampler_process_float(st, 0, in.data() + at, &ilen, buf.data(), &olen);
    at += ilen;
    out.insert(out.end(), buf.begin(), buf.begin() + olen);
  }
  for (size_t left = flush; left > 0;) {
    uint32_t ilen = static_cast<uint32_t>(std::min<size_t>(left, 160));
    uint32_t olen = static_cast<uint32_t>(buf.size());
    speex_resampler_process_float(st, 0, nullptr, &ilen, buf.data(), &olen);
    left -= ilen;
    out.insert(out.end(), buf.begin(), buf.begin() + olen);
  }
  return out;
}

std::vector<float> tone(double freq, double rate, size_t n, double amplitude = 0.5) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * freq * i / rate));
  return x;
}

// Power of the error against the tone at the output instants k in/out, skipping the edges, relative to the
// tone's power, in dB.
double error_db(const std::vector<float> &out, double freq, double out_rate, double amplitude) {
  double err = 0, sig = 0;
  for (size_t k = out.size() / 4; k < out.size() * 3 / 4; ++k) {
    const double want = amplitude * std::sin(2 * M_PI * freq * (k / out_rate));
    err += (out[k] - want) * (out[k] - want);
    sig += want * want;
  }
  return 10 * std::log10(err / sig + 1e-30);
}

double power(const std::vector<float> &x) {
  double p = 0;
  for (size_t k = x.size() / 4; k < x.size() * 3 / 4; ++k) p += double(x[k]) * x[k];
  return p / (x.size() / 2);
}

// The build-time Kaiser tables against the C++ library's own modified Bessel function.
TEST(Resampler, KaiserTablesFollowTheBesselFunction) {
  namespace k = voiceproc::kaiser;
  struct table {
    const double *values;
    int oversample;
    double beta, last0;
  };
  for (table t : {table{k::kaiser6.data(), 32, 6, 0.00752}, table{k::kaiser8.data(), 32, 8, 0.0005},
                  table{k::kaiser10.data(), 32, 10, 0.0}, table{k::kaiser12.data(), 64, 12, 0.00001}}) {
    for (int i = 0; i <= t.oversample + 1; ++i) {
      const double x = static_cast<double>(i - 1) / t.oversample;
      const double want = std::cyl_bessel_i(0.0, t.beta * std::sqrt(1 - x * x)) / std::cyl_bessel_i(0.0, t.beta);
      EXPECT_NEAR(t.values[i], want, 0.5e-8 + 1e-12) << "beta " << t.beta << " entry " << i;
    }
    EXPECT_EQ(t.values[t.oversample + 2], t.last0);
    EXPECT_EQ(t.values[t.oversample + 3], 0.0);
  }
}

TEST(Resampler, DocumentedFilterChoices) {
  resampler up(1, 44100, 48000, 3);
  uint32_t num, den;
  speex_resampler_get_ratio(up.st, &num, &den);
  EXPECT_EQ(num, 147u);
  EXPECT_EQ(den, 160u);
  EXPECT_EQ(speex_resampler_get_input_latency(up.st), 24);

  resampler down(1, 48000, 8000, 10);
  speex_resampler_get_ratio(down.st, &num, &den);
  EXPECT_EQ(num, 6u);
  EXPECT_EQ(den, 1u);
  EXPECT_EQ(speex_resampler_get_input_latency(down.st), 768);
  EXPECT_EQ(speex_resampler_get_output_latency(down.st), 128);

  resampler same(1, 8000, 8000, 0);
  EXPECT_EQ(speex_resampler_get_input_latency(same.st), 4);
}

TEST(Resampler, ErrorCodesAndTexts) {
  EXPECT_STREQ(speex_resampler_strerror(0), "Success.");
  EXPECT_STREQ(speex_resampler_strerror(1), "Memory allocation failed.");
  EXPECT_STREQ(speex_resampler_strerror(4), "Input and output buffers overlap.");
  EXPECT_STREQ(speex_resampler_strerror(5), "Unknown error. Bad error code or strange version mismatch.");
  resampler r(1, 16000, 8000, 4);
  EXPECT_EQ(speex_resampler_set_quality(r.st, 11), RESAMPLER_ERR_INVALID_ARG);
  int q = -1;
  speex_resampler_get_quality(r.st, &q);
  EXPECT_EQ(q, 4);
}

TEST(Resampler, RefusesZeroAndOversizedArguments) {
  struct bad {
    uint32_t channels, num, den, in, out;
    int quality;
  };
  const bad cases[] = {
      {1, 1, 1, 8000, 8000, 11}, {1, 1, 1, 8000, 8000, -1},
      {0, 1, 1, 8000, 8000, 4},  {1, 0, 1, 8000, 8000, 4},
      {1, 1, 0, 8000, 8000, 4},  {1, 1, 1, 0, 8000, 4},
      {1, 1, 1, 8000, 0, 4},     {1, 4000000000u, 1, 4000000000u, 1, 10},
  };
  for (const bad &c : cases) {
    int err = 0;
    EXPECT_EQ(speex_resampler_init_frac(c.channels, c.num, c.den, c.in, c.out, c.quality, &err), nullptr);
    EXPECT_EQ(err, RESAMPLER_ERR_INVALID_ARG);
  }
  resampler r(1, 16000, 8000, 4);
  EXPECT_EQ(speex_resampler_set_rate(r.st, 0, 8000), RESAMPLER_ERR_INVALID_ARG);
  EXPECT_EQ(speex_resampler_set_rate_frac(r.st, 4000000000u, 1, 4000000000u, 1), RESAMPLER_ERR_INVALID_ARG);
  uint32_t in, out;
  speex_resampler_get_rate(r.st, &in, &out);
  EXPECT_EQ(in, 16000u);
  EXPECT_EQ(out, 8000u);
}

// The 16-bit path is the float path with each output rounded to nearest (halves up) and saturated.
TEST(Resampler, IntPathRoundsAndSaturatesTheFloatResult) {
  for (int q : {0, 4, 10}) {
    resampler fr(1, 44100, 48000, q), ir(1, 44100, 48000, q);
    std::vector<spx_int16_t> in(4000);
    std::vector<float> fin(4000);
    for (size_t i = 0; i < in.size(); ++i) {
      in[i] = (i / 7) % 2 ? 32767 : -32768;  // a full-scale square wave overshoots when filtered
      if (i > 2000) in[i] = static_cast<spx_int16_t>((i * 37) % 2001 - 1000);
      fin[i] = in[i];
    }
    std::vector<spx_int16_t> out(8000);
    std::vector<float> fout(8000);
    uint32_t ilen = 4000, olen = 8000, filen = 4000, folen = 8000;
    speex_resampler_process_int(ir.st, 0, in.data(), &ilen, out.data(), &olen);
    speex_resampler_process_float(fr.st, 0, fin.data(), &filen, fout.data(), &folen);
    ASSERT_EQ(ilen, filen);
    ASSERT_EQ(olen, folen);
    int clipped = 0;
    for (uint32_t i = 0; i < olen; ++i) {
      const float x = fout[i];
      const int want = x > 32766.5f ? 32767 : x < -32767.5f ? -32768 : static_cast<int>(std::floor(0.5f + x));
      ASSERT_EQ(out[i], want) << i << " from " << x;
      clipped += std::fabs(x) > 32767.5f;
    }
    EXPECT_GT(clipped, 0) << "quality " << q;
  }
}

// Non-finite input goes through the float path without harm; the 16-bit writer turns NaN into 0.
TEST(Resampler, NonFiniteSamples) {
  resampler r(1, 48000, 16000, 4);
  std::vector<float> in(960, 0.0f), out(400);
  in[100] = NAN;
  in[200] = INFINITY;
  uint32_t ilen = 960, olen = 400;
  speex_resampler_process_float(r.st, 0, in.data(), &ilen, out.data(), &olen);
  EXPECT_EQ(ilen, 960u);
  EXPECT_EQ(olen, 320u);
  resampler ri(1, 48000, 16000, 4);
  std::vector<spx_int16_t> iout(400);
  ilen = 960, olen = 400;
  speex_resampler_process_float(ri.st, 0, in.data(), &ilen, out.data(), &olen);
  ilen = 960, olen = 400;
  speex_resampler_process_int(ri.st, 0, nullptr, &ilen, iout.data(), &olen);  // the NaN tail, written out
  EXPECT_EQ(olen, 320u);
}

struct ratio_case {
  uint32_t in, out;
};

class ResamplerQuality : public ::testing::TestWithParam<int> {};

// The passband: a tone well inside it comes out as the ideal band-limited tone, aligned by skip_zeros.
TEST_P(ResamplerQuality, PassbandToneMatchesTheIdealResult) {
  const int q = GetParam();
  for (ratio_case rc : {ratio_case{48000, 44100}, ratio_case{44100, 16000}, ratio_case{8000, 11025}}) {
    resampler r(1, rc.in, rc.out, q);
    speex_resampler_skip_zeros(r.st);
    const double freq = 0.25 * std::min(rc.in, rc.out);  // half the lower Nyquist frequency
    const std::vector<float> out = run(r.st, tone(freq, rc.in, 20000), 4096);
    // Quality 0 keeps 8 taps: its passband ripple alone is a few percent.
    const double limit = q == 0 ? -20 : q < 4 ? -35 : -50;
    EXPECT_LT(error_db(out, freq, rc.out, 0.5), limit) << rc.in << " -> " << rc.out << " quality " << q;
  }
}

// Aliasing: tones between the output and the input Nyquist frequencies are rejected, 48 to 44.1 kHz.
TEST_P(ResamplerQuality, AliasingRejection) {
  const int q = GetParam();
  // Measured floors with a few dB of margin; quality 0's 8-tap filter cannot reach 30 dB this close to the
  // input Nyquist frequency.
  constexpr double kFloor[11] = {15, 30, 60, 80, 80, 95, 95, 95, 95, 110, 110};
  const double want = kFloor[q];
  double worst = 1e9;
  for (double freq = 23200; freq <= 23900; freq += 100) {
    resampler r(1, 48000, 44100, q);
    const std::vector<float> in = tone(freq, 48000, 24000);
    const std::vector<float> out = run(r.st, in, 4096);
    const double rejection = 10 * std::log10(power(in) / (power(out) + 1e-30));
    worst = std::min(worst, rejection);
  }
  RecordProperty("rejection_db", std::to_string(worst));
  EXPECT_GE(worst, want) << "quality " << q;
}

// The reported output latency is where the filter's centre tap lands: an impulse's peak.
TEST_P(ResamplerQuality, ImpulsePeakSitsAtTheOutputLatency) {
  const int q = GetParam();
  for (ratio_case rc : {ratio_case{8000, 16000}, ratio_case{16000, 8000}, ratio_case{8000, 8000}}) {
    resampler r(1, rc.in, rc.out, q);
    std::vector<float> in(4000, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = run(r.st, in, 160);
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
      if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
    EXPECT_NEAR(static_cast<double>(peak), speex_resampler_get_output_latency(r.st), 1.0)
        << rc.in << " -> " << rc.out << " quality " << q;
  }
}

// skip_zeros removes exactly the input latency: the first output is the first input at equal rates.
TEST_P(ResamplerQuality, SkipZerosRemovesTheInputLatency) {
  const int q = GetParam();
  resampler plain(1, 8000, 8000, q), skipping(1, 8000, 8000, q);
  speex_resampler_skip_zeros(skipping.st);
  const std::vector<float> in = tone(440, 8000, 3000);
  const std::vector<float> a = run(plain.st, in, 160), b = run(skipping.st, in, 160);
  const size_t latency = static_cast<size_t>(speex_resampler_get_input_latency(plain.st));
  ASSERT_EQ(a.size(), b.size() + latency);
  for (size_t i = 0; i < b.size(); ++i) ASSERT_FLOAT_EQ(b[i], a[i + latency]) << i;
}

// The same output whatever the piece size, and interleaved calls equal per-channel ones.
TEST_P(ResamplerQuality, OutputIndependentOfPiecesAndLayout) {
  const int q = GetParam();
  for (ratio_case rc : {ratio_case{48000, 44100}, ratio_case{44100, 16000}, ratio_case{16000, 48000}}) {
    std::vector<float> in = tone(997, rc.in, 9000);
    for (size_t i = 0; i < in.size(); ++i) in[i] += 0.1f * std::sin(0.37f * i * i);
    std::vector<float> whole;
    for (size_t piece : {size_t{4096}, size_t{1}, size_t{7}, size_t{160}}) {
      resampler r(1, rc.in, rc.out, q);
      const std::vector<float> out = run(r.st, in, piece, 400);
      if (whole.empty()) {
        whole = out;
      } else {
        ASSERT_EQ(out, whole) << "piece " << piece << " quality " << q;
      }
    }
    // Two channels interleaved: the second is the first negated.
    resampler two(2, rc.in, rc.out, q);
    std::vector<float> inter(in.size() * 2), out(in.size() * 8);
    for (size_t i = 0; i < in.size(); ++i) inter[2 * i] = in[i], inter[2 * i + 1] = -in[i];
    uint32_t ilen = static_cast<uint32_t>(in.size()), olen = static_cast<uint32_t>(out.size() / 2);
    speex_resampler_process_interleaved_float(two.st, inter.data(), &ilen, out.data(), &olen);
    ASSERT_EQ(ilen, in.size());
    ASSERT_LE(olen, whole.size());
    for (uint32_t i = 0; i < olen; ++i) {
      ASSERT_EQ(out[2 * i], whole[i]) << i;
      ASSERT_EQ(out[2 * i + 1], -whole[i]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Qualities, ResamplerQuality, ::testing::Range(0, 11));

// Interleaved input and output of several channels cut into any pieces, as audio hosts asking for a fixed
// number of frames per callback cut them: every channel gives the samples of one call over the whole
// input, and every call with input and room takes or makes something.
template <class Sample> struct interleaved_run {
  std::vector<Sample> out;
  size_t idle_calls = 0;
};

template <class Sample>
int process_interleaved(SpeexResamplerState *st, const Sample *in, uint32_t *ilen, Sample *out, uint32_t *olen) {
  if constexpr (std::is_same_v<Sample, float>)
    return speex_resampler_process_interleaved_float(st, in, ilen, out, olen);
  else return speex_resampler_process_interleaved_int(st, in, ilen, out, olen);
}

template <class Sample> interleaved_run<Sample> run_interleaved(SpeexResamplerState *st, uint32_t channels,
                                                                const std::vector<Sample> &in, size_t offer,
                                                                size_t room) {
  interleaved_run<Sample> r;
  std::vector<Sample> buf(room * channels);
  const size_t frames = in.size() / channels;
  for (size_t at = 0; at < frames && r.idle_calls < 100;) {
    uint32_t ilen = static_cast<uint32_t>(std::min(offer, frames - at)), olen = static_cast<uint32_t>(room);
    EXPECT_EQ(process_interleaved(st, in.data() + at * channels, &ilen, buf.data(), &olen), RESAMPLER_ERR_SUCCESS);
    if (ilen == 0 && olen == 0) r.idle_calls++;
    at += ilen;
    r.out.insert(r.out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(olen) * channels);
  }
  return r;
}

template <class Sample> void check_interleaved_pieces() {
  struct Case {
    uint32_t channels, in_rate, out_rate;
    size_t frames, offer, room;
  };
  for (const Case c :
       {Case{2, 8000, 48000, 8000, 4096, 5}, Case{2, 8000, 16000, 8000, 4096, 3}, Case{6, 16000, 48000, 2000, 4096, 1},
        Case{3, 44100, 8000, 4000, 1, 7}, Case{2, 44100, 48000, 3000, 7, 4096}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels " << c.in_rate << " -> " << c.out_rate << ", "
                                    << c.offer << " frames offered, room for " << c.room);
    std::vector<Sample> in(c.frames * c.channels);
    for (size_t i = 0; i < c.frames; ++i)
      for (uint32_t ch = 0; ch < c.channels; ++ch)
        in[i * c.channels + ch] = static_cast<Sample>(8000 * std::sin(0.01 * (ch + 1) * i + 0.3 * ch));
    const size_t whole_room = c.frames * c.out_rate / c.in_rate + 64;
    resampler once(c.channels, c.in_rate, c.out_rate, 5);
    const interleaved_run<Sample> whole = run_interleaved(once.st, c.channels, in, c.frames, whole_room);
    resampler pieces(c.channels, c.in_rate, c.out_rate, 5);
    const interleaved_run<Sample> cut = run_interleaved(pieces.st, c.channels, in, c.offer, c.room);
    EXPECT_EQ(cut.idle_calls, 0u);
    // The pieces stop when the input is taken; what the last room could not hold is still owed.
    EXPECT_GE(cut.out.size() + (c.room + c.out_rate / c.in_rate + 1) * c.channels, whole.out.size());
    const size_t common = std::min(cut.out.size(), whole.out.size());
    size_t differ = 0;
    for (size_t k = 0; k < common; ++k) differ += cut.out[k] != whole.out[k];
    EXPECT_EQ(differ, 0u) << "of " << common;
  }
}

TEST(Resampler, InterleavedChannelsWhateverThePieces) {
  check_interleaved_pieces<float>();
  check_interleaved_pieces<spx_int16_t>();
}

// A rate or quality change mid-stream carries the history over: the tone goes on without a click.
TEST(Resampler, ChangesMidStreamDoNotClick) {
  struct change {
    int quality_after;
    uint32_t in_after, out_after;
  };
  for (change c :
       {change{10, 32000, 16000}, change{0, 32000, 16000}, change{4, 32000, 17000}, change{9, 32000, 8000}}) {
    resampler r(1, 32000, 16000, 4);
    const double freq = 1000;
    std::vector<float> in = tone(freq, 32000, 64000);
    std::vector<float> out;
    std::vector<float> buf(4096);
    for (size_t at = 0; at < in.size(); at += 320) {
      if (at == 32000) {
        speex_resampler_set_quality(r.st, c.quality_after);
        speex_resampler_set_rate(r.st, c.in_after, c.out_after);
      }
      uint32_t ilen = 320, olen = static_cast<uint32_t>(buf.size());
      speex_resampler_process_float(r.st, 0, in.data() + at, &ilen, buf.data(), &olen);
      ASSERT_EQ(ilen, 320u);
      out.insert(out.end(), buf.begin(), buf.begin() + olen);
    }
    // No sample-to-sample step larger than a tone at the highest output rate could make, plus a margin.
    const double max_step = 2 * M_PI * freq / std::min(16000u, c.out_after) * 0.5 * 1.3;
    for (size_t i = 2000; i + 1 < out.size(); ++i)
      ASSERT_LT(std::fabs(out[i + 1] - out[i]), max_step) << "at " << i << " after quality " << c.quality_after;
  }
}

TEST(Resampler, NullInputFlushesTheFilterTail) {
  resampler r(1, 8000, 8000, 4);
  std::vector<float> in(100, 0.0f);
  in[99] = 1.0f;
  std::vector<float> out(400);
  uint32_t ilen = 100, olen = 400;
  speex_resampler_process_float(r.st, 0, in.data(), &ilen, out.data(), &olen);
  EXPECT_EQ(olen, 100u);
  uint32_t zlen = 100, zolen = 400;
  speex_resampler_process_float(r.st, 0, nullptr, &zlen, out.data(), &zolen);
  EXPECT_EQ(zolen, 100u);
  // The impulse's centre tap (the cut-off, 0.94 at quality 4) arrives one input latency later.
  const int latency = speex_resampler_get_input_latency(r.st);
  EXPECT_NEAR(out[99 + latency - 100], 0.94f, 1e-3);
}

TEST(Resampler, ZeroLengthCallsAndBadChannelsDoNothing) {
  resampler r(2, 44100, 16000, 4);
  float dummy[4] = {};
  uint32_t ilen = 0, olen = 4;
  speex_resampler_process_float(r.st, 0, dummy, &ilen, dummy, &olen);
  EXPECT_EQ(ilen, 0u);
  EXPECT_EQ(olen, 0u);
  ilen = 4, olen = 0;
  speex_resampler_process_float(r.st, 1, dummy, &ilen, dummy, &olen);
  EXPECT_EQ(ilen, 0u);
  ilen = 4, olen = 4;
  EXPECT_EQ(speex_resampler_process_float(r.st, 2, dummy, &ilen, dummy, &olen), RESAMPLER_ERR_INVALID_ARG);
  EXPECT_EQ(ilen, 0u);
  EXPECT_EQ(olen, 0u);
}

TEST(Resampler, NoAllocationWhileProcessing) {
  resampler r(2, 44100, 16000, 4);
  std::vector<spx_int16_t> in(2 * 4410, 1000), out(2 * 2000);
  std::vector<float> fin(2 * 4410, 0.25f), fout(2 * 2000);
  const uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 10; ++i) {
    uint32_t ilen = 4410, olen = 2000;
    speex_resampler_process_interleaved_int(r.st, in.data(), &ilen, out.data(), &olen);
    ilen = 4410, olen = 2000;
    speex_resampler_process_interleaved_float(r.st, fin.data(), &ilen, fout.data(), &olen);
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
}

TEST(Resampler, AllocationFailureAtInitIsReported) {
  for (uint64_t n = 1; n <= 6; ++n) {
    int err = 0;
    SpeexResamplerState *st = alloc_hook::failing_at(n, [&] { return speex_resampler_init(2, 44100, 48000, 5, &err); });
    if (st) {
      speex_resampler_destroy(st);
      break;
    }
    EXPECT_EQ(err, RESAMPLER_ERR_ALLOC_FAILED) << n;
  }
}

// The reduced ratio may be up to 2^17 either way; beyond, even quality 0's eight taps per output period would
// pass the filter's limit of 2^20 taps, and the output latency the int it is reported in.
TEST(Resampler, RatiosBeyondTheRangeAreRefused) {
  struct Case {
    uint32_t in, out;
    int error;
  };
  for (const Case c : {Case{131072, 1, RESAMPLER_ERR_SUCCESS}, Case{131073, 1, RESAMPLER_ERR_INVALID_ARG},
                       Case{1048576, 1, RESAMPLER_ERR_INVALID_ARG}, Case{4294967295u, 1, RESAMPLER_ERR_INVALID_ARG},
                       Case{1, 131072, RESAMPLER_ERR_SUCCESS}, Case{1, 131073, RESAMPLER_ERR_INVALID_ARG},
                       Case{1, 4294967295u, RESAMPLER_ERR_INVALID_ARG},
                       // Rates far apart whose ratio reduces into the range.
                       Case{4294967295u, 4294967295u / 5, RESAMPLER_ERR_SUCCESS}}) {
    for (const int quality : {0, 10}) {
      SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " quality " << quality);
      int err = -1;
      SpeexResamplerState *st = speex_resampler_init(1, c.in, c.out, quality, &err);
      EXPECT_EQ(err, c.error);
      EXPECT_EQ(st == nullptr, c.error != RESAMPLER_ERR_SUCCESS);
      speex_resampler_destroy(st);
      // The same ratio asked of a running resampler is refused and changes nothing.
      resampler r(1, 48000, 44100, quality);
      EXPECT_EQ(speex_resampler_set_rate(r.st, c.in, c.out), c.error);
      uint32_t in = 0, out = 0;
      speex_resampler_get_rate(r.st, &in, &out);
      EXPECT_EQ(in, c.error == RESAMPLER_ERR_SUCCESS ? c.in : 48000u);
      EXPECT_EQ(out, c.error == RESAMPLER_ERR_SUCCESS ? c.out : 44100u);
    }
  }
}

// Down-sampling lengthens the filter with the ratio (the quality's length times num / den, down to a
// multiple of 4) up to 2^20 taps; the latencies follow from the length, worked out here in 64 bits.
// One state holds at most 64 MiB, its filter table and every channel's history together: the longest filter
// serves twelve channels, and what would pass the bound is refused at init or at the change, which then
// leaves the state as it was.
TEST(Resampler, StateMemoryIsBoundedAsAWhole) {
  const struct {
    uint32_t channels, in, out;
    int quality;
    bool accepted;
  } cases[] = {{1, 131072, 1, 10, true},     {12, 131072, 1, 10, true},     {13, 131072, 1, 10, false},
               {1024, 131072, 1, 10, false}, {1024, 48000, 8000, 10, true}, {200000, 8000, 48000, 5, false}};
  std::vector<float> in(4096 * 12, 0.25f), out(4096 * 12);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels " << c.in << " -> " << c.out);
    const uint64_t before = alloc_hook::bytes_requested();
    int err = -1;
    SpeexResamplerState *st = speex_resampler_init(c.channels, c.in, c.out, c.quality, &err);
    EXPECT_EQ(st != nullptr, c.accepted);
    EXPECT_EQ(err, c.accepted ? RESAMPLER_ERR_SUCCESS : RESAMPLER_ERR_INVALID_ARG);
    if (st && c.channels <= 12) {
      for (int call = 0; call < 50; ++call) {
        uint32_t ilen = 4096, olen = 4096;
        speex_resampler_process_interleaved_float(st, in.data(), &ilen, out.data(), &olen);
      }
    }
    speex_resampler_destroy(st);
    EXPECT_LT(alloc_hook::bytes_requested() - before, (uint64_t{64} << 20) + 65536);
  }
  // A change that would pass the bound is refused and the state keeps its rate and filter.
  resampler r(64, 48000, 44100, 10);
  ASSERT_NE(r.st, nullptr);
  EXPECT_EQ(speex_resampler_set_rate(r.st, 131072, 1), RESAMPLER_ERR_INVALID_ARG);
  uint32_t in_rate = 0, out_rate = 0;
  speex_resampler_get_rate(r.st, &in_rate, &out_rate);
  EXPECT_EQ(in_rate, 48000u);
  EXPECT_EQ(out_rate, 44100u);
  EXPECT_EQ(speex_resampler_set_quality(r.st, 3), RESAMPLER_ERR_SUCCESS);
  std::vector<float> little(160 * 64, 0.25f), room(400 * 64);
  uint32_t ilen = 160, olen = 400;
  EXPECT_EQ(speex_resampler_process_interleaved_float(r.st, little.data(), &ilen, room.data(), &olen),
            RESAMPLER_ERR_SUCCESS);
  EXPECT_EQ(ilen, 160u);
}

TEST(Resampler, FilterLengthIsHeldAtItsLimit) {
  struct Case {
    uint32_t in, out;
    int quality;
    uint64_t taps;
  };
  for (const Case c : {Case{48000, 8000, 10, 1536}, Case{4096, 1, 10, 1 << 20}, Case{4097, 1, 10, 1 << 20},
                       Case{96000, 1, 10, 1 << 20}, Case{96000, 1, 0, 768000}, Case{131072, 1, 0, 1 << 20},
                       Case{131072, 1, 5, 1 << 20}, Case{3, 131072, 10, 256}, Case{1, 131072, 10, 256}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " quality " << c.quality);
    resampler r(1, c.in, c.out, c.quality);
    ASSERT_NE(r.st, nullptr);
    EXPECT_EQ(speex_resampler_get_input_latency(r.st), static_cast<int>(c.taps / 2));
    uint32_t num = 0, den = 0;
    speex_resampler_get_ratio(r.st, &num, &den);
    const uint64_t latency = (c.taps / 2 * den + num / 2) / num;
    EXPECT_EQ(speex_resampler_get_output_latency(r.st), static_cast<int>(latency));
  }
}

// At a ratio whose filter is held at its limit, constant input still comes out as the same constant (the
// filter's gain at 0 Hz is 1, to its window's accuracy), and the output does not depend on the pieces.
TEST(Resampler, HeldFilterPassesDcWhateverThePieces) {
  struct Case {
    uint32_t ratio;
    int quality;
  };
  for (const Case c : {Case{96000, 10}, Case{2000, 0}}) {
    SCOPED_TRACE(c.ratio);
    const std::vector<float> in(static_cast<size_t>(c.ratio) * 24, 0.5f);
    std::vector<float> whole;
    for (const size_t piece : {in.size(), size_t{10007}, size_t{c.ratio} + 7}) {
      resampler r(1, c.ratio, 1, c.quality);
      const std::vector<float> out = run(r.st, in, piece);
      ASSERT_EQ(out.size(), 24u);
      const size_t settled = static_cast<size_t>(speex_resampler_get_output_latency(r.st)) * 2 + 1;
      for (size_t k = settled; k < out.size(); ++k) EXPECT_NEAR(out[k], 0.5f, 5e-3) << k;
      if (whole.empty()) whole = out;
      EXPECT_EQ(out, whole) << piece;
    }
  }
}

}  // namespace

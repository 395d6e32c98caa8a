// Audio format conversion: plans a chain of in-place filters from one format, channel count and rate to
// another, and runs it over a buffer. Growing filters walk backwards and shrinking ones forwards, so one
// buffer of input_length x length_multiplier bytes serves every step. The rate filters move whole frames:
// a plan holds the ones made for its channel count, so the record needs no field for it.
#include <array>
#include <cstring>
#include <utility>

#include "hub_internal.h"

namespace {

using namespace tone;

constexpr int kMaxFilters = TONE_CVT_FILTER_SLOTS - 1;
constexpr uint32_t kRateUnit = 100;  // rates are compared in hundreds of Hz

int sample_bytes(uint16_t format) { return format_bits(format) == 16 ? 2 : 1; }

int read16(const uint8_t *p, bool big) { return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); }
void write16(uint8_t *p, int v, bool big) {
  const auto u = static_cast<uint16_t>(v);
  p[big ? 0 : 1] = static_cast<uint8_t>(u >> 8);
  p[big ? 1 : 0] = static_cast<uint8_t>(u);
}

int clip(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Tone_FilterSwapBytes(Tone_AudioCVT *cvt, uint16_t *format) {
  uint8_t *d = cvt->data;
  for (int i = 0; i + 1 < cvt->output_length; i += 2) {
    const uint8_t t = d[i];
    d[i] = d[i + 1];
    d[i + 1] = t;
  }
  *format ^= kBigEndianBit;
}

void Tone_FilterFlipSign(Tone_AudioCVT *cvt, uint16_t *format) {
  uint8_t *d = cvt->data;
  if (format_bits(*format) == 16) {
    const int msb = (*format & kBigEndianBit) ? 0 : 1;
    for (int i = msb; i < cvt->output_length; i += 2) d[i] = static_cast<uint8_t>(d[i] + 0x80);
  } else {
    for (int i = 0; i < cvt->output_length; ++i) d[i] = static_cast<uint8_t>(d[i] + 0x80);
  }
  *format ^= kSignedBit;
}

void Tone_FilterTo8Bit(Tone_AudioCVT *cvt, uint16_t *format) {
  uint8_t *d = cvt->data;
  const int msb = (*format & kBigEndianBit) ? 0 : 1;
  const int n = cvt->output_length / 2;
  for (int i = 0; i < n; ++i) d[i] = d[2 * i + msb];
  cvt->output_length = n;
  *format = static_cast<uint16_t>((*format & ~(kBigEndianBit | kSizeMask)) | 8);
}

void widen(Tone_AudioCVT *cvt, int high_at) {
  uint8_t *d = cvt->data;
  for (int i = cvt->output_length - 1; i >= 0; --i) {
    const uint8_t b = d[i];
    d[2 * i + high_at] = b;
    d[2 * i + (1 - high_at)] = 0;
  }
  cvt->output_length *= 2;
}

void Tone_FilterTo16BitLE(Tone_AudioCVT *cvt, uint16_t *format) {
  widen(cvt, 1);
  *format = static_cast<uint16_t>((*format & ~kSizeMask) | 16);
}

void Tone_FilterTo16BitBE(Tone_AudioCVT *cvt, uint16_t *format) {
  widen(cvt, 0);
  *format = static_cast<uint16_t>((*format & ~kSizeMask) | 16 | kBigEndianBit);
}

// Writes each unit of `unit` bytes twice in a row, walking backwards.
void double_units(Tone_AudioCVT *cvt, int unit) {
  uint8_t *d = cvt->data;
  for (int i = cvt->output_length / unit - 1; i >= 0; --i) {
    memmove(d + (2 * i + 1) * unit, d + i * unit, unit);
    memmove(d + 2 * i * unit, d + i * unit, unit);
  }
  cvt->output_length = cvt->output_length / unit * unit * 2;
}

void Tone_FilterDupChannels(Tone_AudioCVT *cvt, uint16_t *format) { double_units(cvt, sample_bytes(*format)); }

void Tone_FilterMixPairs(Tone_AudioCVT *cvt, uint16_t *format) {
  uint8_t *d = cvt->data;
  const bool big = *format & kBigEndianBit;
  switch (*format) {
    case AUDIO_S8:
    case AUDIO_U8: {
      const int mid = *format == AUDIO_U8 ? 128 : 0;
      for (int i = 0; i < cvt->output_length / 2; ++i) {
        int a = d[2 * i], b = d[2 * i + 1];
        if (mid == 0) {
          a = static_cast<int8_t>(a);
          b = static_cast<int8_t>(b);
        }
        d[i] = static_cast<uint8_t>(clip(a - mid + b - mid, -128, 127) + mid);
      }
      break;
    }
    case AUDIO_S16LSB:
    case AUDIO_S16MSB:
    case AUDIO_U16LSB:
    case AUDIO_U16MSB: {
      const bool is_signed = *format & kSignedBit;
      const int mid = is_signed ? 0 : 32768;
      for (int i = 0; i < cvt->output_length / 4; ++i) {
        int a = read16(d + 4 * i, big), b = read16(d + 4 * i + 2, big);
        if (is_signed) {
          a = static_cast<int16_t>(a);
          b = static_cast<int16_t>(b);
        }
        write16(d + 2 * i, clip(a - mid + b - mid, -32768, 32767) + mid, big);
      }
      break;
    }
    default: break;
  }
  cvt->output_length /= 2;
}

// The rate filters' work, on frames of `channels` samples. `start` is the index, in the stream of frames the
// filter reads, of this run's first frame: 0 for a run on its own, and for a stream converted in pieces the
// frames the pieces before gave this filter, so that the pieces join as one run over the whole.
// Out of line: each is called from a filter per channel count.
[[gnu::noinline]] void rate_double(Tone_AudioCVT *cvt, uint16_t format, int channels) {
  double_units(cvt, sample_bytes(format) * channels);
}

// Keeps the frames of even index in the stream.
[[gnu::noinline]] void rate_halve(Tone_AudioCVT *cvt, uint16_t format, int channels, uint64_t start) {
  uint8_t *d = cvt->data;
  const int unit = sample_bytes(format) * channels;
  const int frames = cvt->output_length / unit;
  const int skip = static_cast<int>(start & 1);
  const int kept = (frames - skip + 1) / 2;
  for (int i = 0; i < kept; ++i) memmove(d + i * unit, d + (2 * i + skip) * unit, unit);
  cvt->output_length = kept * unit;
}

// Output frame m of the stream takes input frame floor(m x step). The first output frame whose input lies
// at `input` or later; every run counts by this one rule, so the runs of a stream join without a gap.
uint64_t first_output_at(double step, uint64_t input) {
  auto source = [step](uint64_t m) { return static_cast<uint64_t>(static_cast<double>(m) * step); };
  auto m = static_cast<uint64_t>(static_cast<double>(input) / step);
  while (m > 0 && source(m - 1) >= input) --m;
  while (source(m) < input) ++m;
  return m;
}

[[gnu::noinline]] void rate_step(Tone_AudioCVT *cvt, uint16_t format, int channels, uint64_t start) {
  uint8_t *d = cvt->data;
  const double step = cvt->rate_step;
  if (!(step > 0.0)) return;  // no plan makes such a step
  const int unit = sample_bytes(format) * channels;
  const int in_frames = cvt->output_length / unit;
  const uint64_t first = first_output_at(step, start);
  const int out_frames = static_cast<int>(first_output_at(step, start + static_cast<uint64_t>(in_frames)) - first);
  // Output frame k of the run reads frame src(k) of its input; clamped so that the walk never reads a frame
  // it has already overwritten (src(k) >= k going forwards, <= k going backwards).
  auto src = [&](int k) {
    const auto m = static_cast<double>(first + static_cast<uint64_t>(k));
    const uint64_t s = static_cast<uint64_t>(m * step) - start;
    return s < static_cast<uint64_t>(in_frames) ? static_cast<int>(s) : in_frames - 1;
  };
  if (step > 1.0) {
    for (int k = 0; k < out_frames; ++k) {
      const int from = src(k);
      memmove(d + k * unit, d + (from > k ? from : k) * unit, unit);
    }
  } else {
    for (int k = out_frames - 1; k >= 0; --k) {
      const int from = src(k);
      memmove(d + k * unit, d + (from < k ? from : k) * unit, unit);
    }
  }
  cvt->output_length = out_frames * unit;
}

// The filters a plan holds: each a run on its own over frames of Channels samples.
template <int Channels> void Tone_FilterRateDouble(Tone_AudioCVT *cvt, uint16_t *format) {
  rate_double(cvt, *format, Channels);
}
template <int Channels> void Tone_FilterRateHalve(Tone_AudioCVT *cvt, uint16_t *format) {
  rate_halve(cvt, *format, Channels, 0);
}
template <int Channels> void Tone_FilterRateStep(Tone_AudioCVT *cvt, uint16_t *format) {
  rate_step(cvt, *format, Channels, 0);
}

struct RateFilters {
  Tone_AudioFilter halve, doubling, step;
};

template <size_t... I> constexpr std::array<RateFilters, sizeof...(I)> make_rate_filters(std::index_sequence<I...>) {
  return {{{Tone_FilterRateHalve<I + 1>, Tone_FilterRateDouble<I + 1>, Tone_FilterRateStep<I + 1>}...}};
}

// Indexed by the channel count less one.
constexpr auto kRateFilters = make_rate_filters(std::make_index_sequence<255>());

const RateFilters &rate_filters(int channels) { return kRateFilters[static_cast<size_t>(channels - 1)]; }

bool add_filter(Tone_AudioCVT *cvt, Tone_AudioFilter f) {
  if (cvt->filter_index >= kMaxFilters) return false;
  cvt->filters[cvt->filter_index++] = f;
  return true;
}

int refuse(Tone_AudioCVT *cvt, const char *why) {
  cvt->filter_index = 0;
  cvt->filters[0] = nullptr;
  SDL_SetError("%s", why);
  return -1;
}

// Runs the chain. With `taken` (the frames the rate filters took from a stream's pieces before this one, of
// `channels` samples each) the rate filters go on from there and `taken` grows by this piece's; without it
// every filter runs on its own.
int run_plan(Tone_AudioCVT *cvt, int channels, uint64_t *taken) {
  if (cvt->data == nullptr) {
    __Tone_SetError("No buffer allocated for conversion");
    return -1;
  }
  cvt->output_length = cvt->input_length;
  if (cvt->filters[0] == nullptr) return 0;
  const RateFilters *rate = taken != nullptr ? &rate_filters(channels) : nullptr;
  uint64_t start = taken != nullptr ? *taken : 0;  // the next rate filter's first frame in its stream
  uint64_t took = 0;
  bool counted = false;
  uint16_t format = cvt->source_format;
  for (cvt->filter_index = 0; cvt->filters[cvt->filter_index] != nullptr; ++cvt->filter_index) {
    const Tone_AudioFilter f = cvt->filters[cvt->filter_index];
    if (rate == nullptr || (f != rate->halve && f != rate->doubling && f != rate->step)) {
      f(cvt, &format);
      continue;
    }
    if (!counted) {
      took = static_cast<uint64_t>(cvt->output_length / (sample_bytes(format) * channels));
      counted = true;
    }
    // A halving keeps the frames of even index, so ceil(n / 2) of n frames came out of it before.
    if (f == rate->halve) {
      rate_halve(cvt, format, channels, start);
      start = (start + 1) / 2;
    } else if (f == rate->doubling) {
      rate_double(cvt, format, channels);
      start *= 2;
    } else {
      rate_step(cvt, format, channels, start);
    }
  }
  if (taken != nullptr) *taken += took;
  return 0;
}

}  // namespace

extern "C" {

int Tone_BuildAudioCVT(Tone_AudioCVT *cvt, uint16_t src_format, uint8_t src_channels, uint32_t src_rate,
                       uint16_t dst_format, uint8_t dst_channels, uint32_t dst_rate, uint32_t /*dst_size*/) {
  cvt->needed = 0;
  cvt->filter_index = 0;
  cvt->filters[0] = nullptr;
  cvt->length_multiplier = 1;
  cvt->length_ratio = 1.0;
  cvt->rate_step = 0.0;

  // Anything else would run a chain that ends in a format other than the one asked for.
  if (!format_known(src_format) || !format_known(dst_format)) return refuse(cvt, "Unsupported audio format conversion");
  if (src_channels == 0 || dst_channels == 0) return refuse(cvt, "Unsupported audio channel count");

  bool ok = true;
  if (((src_format ^ dst_format) & kBigEndianBit) && format_bits(src_format) != 8) {
    ok = ok && add_filter(cvt, Tone_FilterSwapBytes);
  }
  if ((src_format ^ dst_format) & kSignedBit) ok = ok && add_filter(cvt, Tone_FilterFlipSign);
  if (format_bits(src_format) != format_bits(dst_format)) {
    switch (dst_format & (kBigEndianBit | kSizeMask)) {
      case 0x0010:
        ok = ok && add_filter(cvt, Tone_FilterTo16BitLE);
        cvt->length_multiplier *= 2;
        cvt->length_ratio *= 2;
        break;
      case 0x1010:
        ok = ok && add_filter(cvt, Tone_FilterTo16BitBE);
        cvt->length_multiplier *= 2;
        cvt->length_ratio *= 2;
        break;
      case 0x0008:
        ok = ok && add_filter(cvt, Tone_FilterTo8Bit);
        cvt->length_ratio *= 0.5;
        break;
      default: break;
    }
  }

  int channels = src_channels;
  while (channels * 2 <= dst_channels) {
    ok = ok && add_filter(cvt, Tone_FilterDupChannels);
    channels *= 2;
    cvt->length_multiplier *= 2;
    cvt->length_ratio *= 2;
  }
  while (channels % 2 == 0 && channels / 2 >= dst_channels) {
    ok = ok && add_filter(cvt, Tone_FilterMixPairs);
    channels /= 2;
    cvt->length_ratio *= 0.5;
  }
  if (channels != dst_channels) return refuse(cvt, "Unsupported audio channel conversion");
  const RateFilters &rate = rate_filters(channels);

  if (src_rate / kRateUnit != dst_rate / kRateUnit) {
    const bool source_higher = src_rate > dst_rate;
    const uint64_t high = source_higher ? src_rate : dst_rate;
    uint64_t low = source_higher ? dst_rate : src_rate;
    const Tone_AudioFilter step = source_higher ? rate.halve : rate.doubling;
    const int mult_factor = source_higher ? 1 : 2;
    const double ratio_factor = source_higher ? 0.5 : 2.0;
    while (ok && (2 * low) / kRateUnit <= high / kRateUnit) {
      ok = add_filter(cvt, step);
      cvt->length_multiplier *= mult_factor;
      low *= 2;
      cvt->length_ratio *= ratio_factor;
    }
    if (ok && low / kRateUnit != high / kRateUnit) {
      if (!source_higher) {
        cvt->rate_step = static_cast<double>(low) / static_cast<double>(high);
        cvt->length_multiplier *= 2;
      } else {
        cvt->rate_step = static_cast<double>(high) / static_cast<double>(low);
      }
      cvt->length_ratio /= cvt->rate_step;
      ok = add_filter(cvt, rate.step);
    }
  }
  if (!ok) return refuse(cvt, "Audio conversion needs too many filters");

  if (cvt->filter_index == 0) return 0;
  cvt->needed = 1;
  cvt->source_format = src_format;
  cvt->target_format = dst_format;
  cvt->input_length = 0;
  cvt->data = nullptr;
  cvt->filters[cvt->filter_index] = nullptr;
  return 1;
}

int Tone_ConvertAudio(Tone_AudioCVT *cvt) { return run_plan(cvt, 0, nullptr); }

}  // extern "C"

namespace tone {

int convert_piece(Tone_AudioCVT *cvt, int channels, uint64_t *frames_taken) {
  return run_plan(cvt, channels, frames_taken);
}

}  // namespace tone

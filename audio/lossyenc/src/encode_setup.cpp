// The first set-up stage and the control requests: choosing a template and a continuous setting from a
// quality or a bitrate, and reading or adjusting the settings before vorbis_encode_setup_init freezes them.
#include <cmath>
#include <cstring>
#include <limits>

#include "encode_setup.h"
#include "lossyenc.h"

using namespace lossycodec;

namespace lossyenc {
namespace {

constexpr int kMaxChannels = 255;  // the identification header holds the count in 8 bits
constexpr float kQualityNudge = 1e-7f;  // lifts a quality on a map entry into the cell above it
constexpr float kTopQuality = .9999f;
constexpr double kManagedDamping = 1.5;
constexpr double kManagedBias = .1;
constexpr int kMinReservoir = 128;
constexpr double kMinLowpass = 2;
constexpr double kMaxLowpass = 99;
constexpr double kMinNoiseTune = -15;

// Walks the templates in order; the base setting is the map cell holding `req` plus its fraction.
const encode_setup_template *get_setup_template(int channels, int32_t rate, double req, bool bitrate,
                                                double *base_setting) {
  // Rate maps hold bits per second per channel, so 128000 for stereo is looked up as 64000.
  if (bitrate) req /= channels;
  for (int i = 0; setup_list[i]; i++) {
    const encode_setup_template *t = setup_list[i];
    // A restriction of -1 accepts any channel count.
    if (t->coupling_restriction != -1 && t->coupling_restriction != channels) continue;
    if (rate < t->samplerate_min_restriction || rate > t->samplerate_max_restriction) continue;
    const double *map = bitrate ? t->rate_mapping : t->quality_mapping;
    const int n = t->mappings;
    // The map has n + 1 entries bounding n cells. A request outside it moves on to the next
    // template, so the request is refused only when no template covers it.
    if (req < map[0] || req > map[n]) continue;
    // Cells include their lower bound and exclude the upper one. A request of 68000 in a cell from
    // 64000 to 80000 with index 3 gives 3.25. Two equal neighbouring entries form a cell nothing
    // can fall into, so the division below cannot be by zero.
    int j = 0;
    while (j < n && !(req >= map[j] && req < map[j + 1])) j++;
    // A request equal to the last entry lies in no half-open cell; the setting is placed just
    // under n, so it still belongs to the last cell.
    if (j == n) {
      *base_setting = n - .001;
    } else {
      const float fraction = static_cast<float>(req - map[j]) / static_cast<float>(map[j + 1] - map[j]);
      *base_setting = j + fraction;
    }
    return t;
  }
  return nullptr;
}

// Called only once a template has been found, so a refused request leaves the info untouched. Its
// memset also turns rate management off, which is what a quality set-up relies on and why the
// managed one fills in its rates afterwards.
void apply_setting(vorbis_info *vi, codec_setup_info *ci, const encode_setup_template *t, int channels, int32_t rate,
                   double s) {
  encode_settings &hi = ci->hi;
  // A fresh record each time, so that a bitrate request made before a quality one leaves nothing behind.
  std::memset(&hi, 0, sizeof(hi));
  vi->version = 0;
  vi->channels = channels;
  vi->rate = rate;
  hi.setup = t;
  hi.impulse_block_p = 1;
  hi.noise_normalize_p = 1;
  hi.base_setting = hi.long_setting = hi.short_setting = s;
  hi.stereo_point_setting = hi.trigger_setting = s;
  for (encode_block_settings &b : hi.block)
    b.tone_mask_setting = b.tone_peaklimit_setting = b.noise_bias_setting = b.noise_compand_setting = s;
  // These values are read from the template's tables at the fractional setting, so they move
  // smoothly between neighbouring qualities.
  hi.lowpass_kHz = interpolate(t->psy_lowpass, s);
  hi.ath_floating_dB = interpolate(t->psy_ath_float, s);
  hi.ath_absolute_dB = interpolate(t->psy_ath_abs, s);
  hi.amplitude_track_dBpersec = -6;
}

// What every set-up call refuses: an info without a set-up record or already frozen, and a stream shape
// the header cannot carry or the model cannot divide by.
codec_setup_info *open_setup(vorbis_info *vi, int32_t channels, int32_t rate) {
  if (!vi) return nullptr;
  codec_setup_info *ci = setup_of(vi);
  if (!ci || ci->hi.set_in_stone) return nullptr;
  if (channels < 1 || channels > kMaxChannels || rate < 1) return nullptr;
  return ci;
}

// The bit rate a reservoir is measured against: the window's limits when both are set, else the average.
double window_rate(const encode_settings &hi) {
  // The sum is formed in double because two large int32 rates could overflow. Limits of 128000 and
  // 192000 give 160000; a single limit without an average gives 0, which callers must treat as no
  // rate.
  if (hi.bitrate_min > 0 && hi.bitrate_max > 0) return (static_cast<double>(hi.bitrate_min) + hi.bitrate_max) / 2;
  return hi.bitrate_av > 0 ? hi.bitrate_av : 0;
}

int32_t clamp_to_int32(double v) {
  // The negated test catches NaN along with negative values. Both bounds are needed because
  // converting an out-of-range double to an integer is undefined.
  if (!(v >= 0)) return 0;
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool kbps_fits(int32_t kbps) {
  // The product is formed in 64 bits so the check itself cannot overflow: 2147483 kbit/s still
  // fits, 2147484 does not.
  const int64_t bits = static_cast<int64_t>(kbps) * 1000;
  return bits >= std::numeric_limits<int32_t>::min() && bits <= std::numeric_limits<int32_t>::max();
}

void set_average(encode_settings &hi, const ovectl_ratemanage_arg *a) {
  // Only one average is stored, the midpoint of the two bounds: 96000 and 160000 give 128000. A
  // null record switches the average off.
  hi.bitrate_av = a ? static_cast<int32_t>((static_cast<double>(a->bitrate_av_lo) + a->bitrate_av_hi) / 2) : 0;
}

void set_hard(encode_settings &hi, const ovectl_ratemanage_arg *a) {
  if (a) {
    hi.bitrate_min = a->bitrate_hard_min;
    hi.bitrate_max = a->bitrate_hard_max;
    // The window in seconds becomes bits at the mean of the two limits: 128000 for both and a 2 s
    // window give 256000 bits.
    hi.bitrate_reservoir = clamp_to_int32((static_cast<double>(a->bitrate_hard_min) + a->bitrate_hard_max) *
                                          a->bitrate_hard_window / 2);
  } else {
    // Dropping the limits keeps the reservoir size as it was, apart from the minimum enforced
    // below.
    hi.bitrate_min = hi.bitrate_max = 0;
  }
  if (hi.bitrate_reservoir < kMinReservoir) hi.bitrate_reservoir = kMinReservoir;
}

// Of the limits given (above 0), the minimum is not above the average and the average not above the maximum.
bool limits_in_order(int32_t lo, int32_t av, int32_t hi) {
  // The outer pair is compared directly as well, because without an average the first two tests
  // say nothing about it: a minimum of 192000 with a maximum of 128000 is caught only by the
  // third.
  return !(lo > 0 && av > 0 && lo > av) && !(av > 0 && hi > 0 && av > hi) && !(lo > 0 && hi > 0 && lo > hi);
}

// All checks come before the first assignment, so a refused record leaves the settings unchanged.
// A null record only turns management off and keeps the rates.
int set_rates2(encode_settings &hi, const ovectl_ratemanage2_arg *a) {
  if (!a) {
    hi.managed = 0;
    return 0;
  }
  const int32_t lo = a->bitrate_limit_min_kbps, av = a->bitrate_average_kbps, hi_rate = a->bitrate_limit_max_kbps;
  if (!limits_in_order(lo, av, hi_rate)) return OV_BAD_ARGUMENT;
  // The comparison is negated so that a NaN damping is refused too; infinity passes here and is
  // caught by the isfinite test further down.
  if (!(a->bitrate_average_damping > 0) || a->bitrate_limit_reservoir_bits < 0) return OV_BAD_ARGUMENT;
  if (!(a->bitrate_limit_reservoir_bias >= 0 && a->bitrate_limit_reservoir_bias <= 1)) return OV_BAD_ARGUMENT;
  if (!kbps_fits(lo) || !kbps_fits(av) || !kbps_fits(hi_rate) || !std::isfinite(a->bitrate_average_damping))
    return OV_BAD_ARGUMENT;
  hi.managed = a->management_active;
  // These products cannot overflow because kbps_fits has accepted all three rates above.
  hi.bitrate_min = lo * 1000;
  hi.bitrate_max = hi_rate * 1000;
  hi.bitrate_av = av * 1000;
  hi.bitrate_av_damp = a->bitrate_average_damping;
  hi.bitrate_reservoir = a->bitrate_limit_reservoir_bits;
  hi.bitrate_reservoir_bias = a->bitrate_limit_reservoir_bias;
  return 0;
}

}  // namespace
}  // namespace lossyenc

using namespace lossyenc;

int vorbis_encode_setup_vbr(vorbis_info *vi, int32_t channels, int32_t rate, float quality) {
  codec_setup_info *ci = open_setup(vi, channels, rate);
  if (!ci || !std::isfinite(quality)) return OV_BAD_ARGUMENT;
  quality += kQualityNudge;
  // Qualities of 1 and above are held just under 1 and not refused, so a request of 3 is treated
  // like the top quality.
  if (quality >= 1) quality = kTopQuality;
  double s = 0;
  const encode_setup_template *t = get_setup_template(channels, rate, quality, false, &s);
  if (!t) return OV_NOT_IMPLEMENTED;
  apply_setting(vi, ci, t, channels, rate, s);
  return 0;
}

int vorbis_encode_setup_managed(vorbis_info *vi, int32_t channels, int32_t rate, int32_t max_bitrate,
                                int32_t nominal_bitrate, int32_t min_bitrate) {
  codec_setup_info *ci = open_setup(vi, channels, rate);
  if (!ci || !limits_in_order(min_bitrate, nominal_bitrate, max_bitrate)) return OV_BAD_ARGUMENT;
  double request = nominal_bitrate;
  // Without a nominal rate the request is derived from the limits: their midpoint, or 7/8 of a
  // lone maximum (128000 gives 112000), or a lone minimum as it is. With none of the three there
  // is nothing to choose a template by.
  if (nominal_bitrate <= 0) {
    if (max_bitrate > 0 && min_bitrate > 0) request = (static_cast<double>(max_bitrate) + min_bitrate) / 2;
    else if (max_bitrate > 0) request = max_bitrate * .875;
    else if (min_bitrate > 0) request = min_bitrate;
    else return OV_BAD_ARGUMENT;
  }
  double s = 0;
  const encode_setup_template *t = get_setup_template(channels, rate, request, true, &s);
  if (!t) return OV_NOT_IMPLEMENTED;
  apply_setting(vi, ci, t, channels, rate, s);
  // These fields have to be set after apply_setting, which zeroes the whole record.
  encode_settings &hi = ci->hi;
  hi.managed = 1;
  hi.bitrate_min = min_bitrate;
  hi.bitrate_max = max_bitrate;
  // The average is stored as the caller gave it, even when it is 0 or -1; the derived request only
  // picks the template and sizes the reservoir.
  hi.bitrate_av = nominal_bitrate;
  hi.bitrate_av_damp = kManagedDamping;
  // The reservoir holds two seconds at the requested rate, 256000 bits for 128000, and is capped
  // at the int32 maximum.
  hi.bitrate_reservoir = clamp_to_int32(request * 2);
  hi.bitrate_reservoir_bias = kManagedBias;
  return 0;
}

int vorbis_encode_init(vorbis_info *vi, int32_t channels, int32_t rate, int32_t max_bitrate, int32_t nominal_bitrate,
                       int32_t min_bitrate) {
  int ret = vorbis_encode_setup_managed(vi, channels, rate, max_bitrate, nominal_bitrate, min_bitrate);
  if (ret == 0) ret = vorbis_encode_setup_init(vi);
  // Any failure clears the info, including a refusal by the first stage, so the caller has to
  // initialise it again before another attempt.
  if (ret && vi) vorbis_info_clear(vi);
  return ret;
}

int vorbis_encode_init_vbr(vorbis_info *vi, int32_t channels, int32_t rate, float base_quality) {
  int ret = vorbis_encode_setup_vbr(vi, channels, rate, base_quality);
  if (ret == 0) ret = vorbis_encode_setup_init(vi);
  if (ret && vi) vorbis_info_clear(vi);
  return ret;
}

int vorbis_encode_ctl(vorbis_info *vi, int number, void *arg) {
  if (!vi) return OV_BAD_ARGUMENT;
  codec_setup_info *ci = setup_of(vi);
  if (!ci) return OV_BAD_ARGUMENT;
  encode_settings &hi = ci->hi;
  // Once the settings are frozen, numbers with any of the low four bits set are refused before the
  // switch. That includes OV_ECTL_RATEMANAGE2_GET (0x14) and unknown numbers, which otherwise
  // return OV_NOT_IMPLEMENTED.
  if (hi.set_in_stone && (number & 0xf)) return OV_BAD_ARGUMENT;
  switch (number) {
    case OV_ECTL_RATEMANAGE_GET: {
      auto *a = static_cast<ovectl_ratemanage_arg *>(arg);
      if (!a) return OV_BAD_ARGUMENT;
      const double rate = window_rate(hi);
      // This is the inverse of set_hard: 256000 bits at 128000 bits per second read back as 2 s.
      // Without a usable rate the window is reported as 0.
      const double window = rate > 0 ? hi.bitrate_reservoir / rate : 0;
      a->management_active = hi.managed;
      a->bitrate_hard_min = hi.bitrate_min;
      a->bitrate_hard_max = hi.bitrate_max;
      a->bitrate_hard_window = window;
      // A single average is kept, so both bounds read back as the same value even if they were set
      // apart.
      a->bitrate_av_lo = a->bitrate_av_hi = hi.bitrate_av;
      a->bitrate_av_window = window;
      a->bitrate_av_window_center = 1.;
      return 0;
    }
    case OV_ECTL_RATEMANAGE_SET: {
      auto *a = static_cast<ovectl_ratemanage_arg *>(arg);
      // Null turns management off and leaves the stored rates in place.
      if (!a) {
        hi.managed = 0;
        return 0;
      }
      hi.managed = a->management_active;
      set_average(hi, a);
      set_hard(hi, a);
      return 0;
    }
    // This request and the next change the rates alone; whether management is active stays as it
    // was.
    case OV_ECTL_RATEMANAGE_AVG: set_average(hi, static_cast<ovectl_ratemanage_arg *>(arg)); return 0;
    case OV_ECTL_RATEMANAGE_HARD: set_hard(hi, static_cast<ovectl_ratemanage_arg *>(arg)); return 0;
    case OV_ECTL_RATEMANAGE2_GET: {
      auto *a = static_cast<ovectl_ratemanage2_arg *>(arg);
      if (!a) return OV_BAD_ARGUMENT;
      a->management_active = hi.managed;
      // Integer division drops what is below 1 kbit/s, so 45500 reads back as 45 and writing the
      // record back would store 45000. A limit of -1 reads as 0.
      a->bitrate_limit_min_kbps = hi.bitrate_min / 1000;
      a->bitrate_limit_max_kbps = hi.bitrate_max / 1000;
      a->bitrate_limit_reservoir_bits = hi.bitrate_reservoir;
      a->bitrate_limit_reservoir_bias = hi.bitrate_reservoir_bias;
      a->bitrate_average_kbps = hi.bitrate_av / 1000;
      a->bitrate_average_damping = hi.bitrate_av_damp;
      return 0;
    }
    case OV_ECTL_RATEMANAGE2_SET: return set_rates2(hi, static_cast<ovectl_ratemanage2_arg *>(arg));
    case OV_ECTL_LOWPASS_GET:
      if (!arg) return OV_BAD_ARGUMENT;
      *static_cast<double *>(arg) = hi.lowpass_kHz;
      return 0;
    case OV_ECTL_LOWPASS_SET: {
      // NaN has to be refused before the clamp, since both of its comparisons would be false and
      // the value would pass straight through.
      if (!arg || !std::isfinite(*static_cast<double *>(arg))) return OV_BAD_ARGUMENT;
      const double v = *static_cast<double *>(arg);
      // Out-of-range values are moved to the nearest bound and accepted: 1 becomes 2 and 120
      // becomes 99.
      hi.lowpass_kHz = v < kMinLowpass ? kMinLowpass : v > kMaxLowpass ? kMaxLowpass : v;
      return 0;
    }
    case OV_ECTL_IBLOCK_GET:
      if (!arg) return OV_BAD_ARGUMENT;
      *static_cast<double *>(arg) = hi.impulse_noisetune;
      return 0;
    case OV_ECTL_IBLOCK_SET: {
      if (!arg || !std::isfinite(*static_cast<double *>(arg))) return OV_BAD_ARGUMENT;
      const double v = *static_cast<double *>(arg);
      // The tuning is held between -15 and 0, so a positive value is stored as 0 and the call
      // still succeeds.
      hi.impulse_noisetune = v < kMinNoiseTune ? kMinNoiseTune : v > 0 ? 0 : v;
      return 0;
    }
    default: return OV_NOT_IMPLEMENTED;
  }
}

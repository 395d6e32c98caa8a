// Intensity stereo: the encoder mixes a frame to mono and sends balance and energy ratio in-band (id 9);
// the decoder spreads the mono frame back to two channels with smoothed gains.
#include <cmath>
#include <cstdlib>

#include "filters.h"
#include "voicecodec.h"

// Carries stereo as a mono signal plus 17 bits of side information. The encode calls mix the
// interleaved frame to mono in place, so they come before the mono encoder and put their bits
// ahead of its frame. On the other side the request handler stores balance and energy ratio in the
// state, and the decode calls use them to widen the decoded mono frame in place, in a buffer with
// room for 2 * frame_size samples.
static_assert(sizeof(speex_stereo_state) == 24, "callers allocate the stereo state");

namespace {

constexpr float kERatioQuant[4] = {0.25f, 0.315f, 0.397f, 0.5f};
// Midpoints between neighbouring kERatioQuant values, such as (0.25 + 0.315) / 2 = 0.2825; change
// both tables together. Equal channels give a ratio near 0.5, one silent channel about 0.25.
constexpr float kERatioQuantBounds[3] = {0.2825f, 0.356f, 0.4485f};
constexpr int kMaxBalance = 31;

void pack_header(speex_bits *bits) {
  speex_bits_pack(bits, 14, 5);
  speex_bits_pack(bits, SPEEX_INBAND_STEREO, 4);
}

void pack_stereo(speex_bits *bits, float e_left, float e_right, float e_tot) {
  // The added ones keep silence finite and give it balance 0. With left energy four times the
  // right, 4 * ln 4 = 5.5 is sent as 6, and the handler restores exp(6 / 4), about 4.5.
  const float balance = 4 * std::log((e_left + 1) / (e_right + 1));
  speex_bits_pack(bits, balance > 0 ? 0 : 1, 1);
  float magnitude = std::floor(0.5f + std::fabs(balance));
  // Larger values would not fit the 5-bit field.
  if (magnitude > 30) magnitude = kMaxBalance;
  speex_bits_pack(bits, static_cast<int>(magnitude), 5);
  speex_bits_pack(bits, voicecodec::scal_quant(e_tot / (1 + e_left + e_right), kERatioQuantBounds, 4), 2);
}

template <typename Sample> void spread(Sample *data, int frame_size, speex_stereo_state *stereo) {
  // Balance is left energy over right energy. The squared gains add up to 1 / e_ratio, which
  // restores the total energy of both channels, and the reset values 1 and 0.5 give gains of
  // exactly 1.
  const float right = 1 / std::sqrt(stereo->e_ratio * (1 + stereo->balance));
  const float left = std::sqrt(stereo->balance) * right;
  // Runs backwards because the mono samples sit in the first half of the same buffer; going
  // forwards, the first step would overwrite sample 1 before it was read.
  for (int i = frame_size - 1; i >= 0; --i) {
    const float m = static_cast<float>(data[i]);
    stereo->smooth_left = 0.98f * stereo->smooth_left + 0.02f * left;
    stereo->smooth_right = 0.98f * stereo->smooth_right + 0.02f * right;
    if constexpr (sizeof(Sample) == sizeof(float)) {
      data[2 * i] = stereo->smooth_left * m;
      data[2 * i + 1] = stereo->smooth_right * m;
    } else {
      // Truncation toward zero as the 16-bit form has it, saturating where the gains carry it out of range.
      auto to_sample = [](float x) -> int16_t {
        // The negated test also catches NaN. Both limits come before the cast, which is undefined
        // for values outside the 16-bit range.
        if (!(x > -32768.0f)) return std::isnan(x) ? 0 : -32768;
        if (x > 32767.0f) return 32767;
        return static_cast<int16_t>(x);
      };
      data[2 * i] = to_sample(stereo->smooth_left * m);
      data[2 * i + 1] = to_sample(stereo->smooth_right * m);
    }
  }
}

}  // namespace

extern "C" {

speex_stereo_state *speex_stereo_state_init(void) {
  auto *stereo = static_cast<speex_stereo_state *>(std::calloc(1, sizeof(speex_stereo_state)));
  // Zeroed memory alone is not a usable state: an e_ratio of 0 would make spread divide by zero.
  if (stereo != nullptr) speex_stereo_state_reset(stereo);
  return stereo;
}

void speex_stereo_state_reset(speex_stereo_state *stereo) {
  stereo->balance = 1.0f;
  stereo->e_ratio = 0.5f;
  stereo->smooth_left = 1.0f;
  stereo->smooth_right = 1.0f;
  stereo->reserved1 = 0;
  stereo->reserved2 = 0;
}

void speex_stereo_state_destroy(speex_stereo_state *stereo) { std::free(stereo); }

void speex_encode_stereo(float *data, int frame_size, speex_bits *bits) {
  float e_left = 0;
  float e_right = 0;
  float e_tot = 0;
  for (int i = 0; i < frame_size; ++i) {
    const float l = data[2 * i];
    const float r = data[2 * i + 1];
    e_left += l * l;
    e_right += r * r;
    // Writing in place works because index i never passes 2 * i, and both inputs are already read.
    data[i] = 0.5f * (l + r);
    e_tot += data[i] * data[i];
  }
  pack_header(bits);
  pack_stereo(bits, e_left, e_right, e_tot);
}

void speex_encode_stereo_int(int16_t *data, int frame_size, speex_bits *bits) {
  pack_header(bits);
  float e_left = 0;
  float e_right = 0;
  float e_tot = 0;
  for (int i = 0; i < frame_size; ++i) {
    const float l = data[2 * i];
    const float r = data[2 * i + 1];
    e_left += l * l;
    e_right += r * r;
    // Added as int so that two loud samples do not overflow; the halving drops the fraction toward
    // zero.
    data[i] = static_cast<int16_t>((static_cast<int>(data[2 * i]) + data[2 * i + 1]) / 2);
    e_tot += static_cast<float>(data[i]) * static_cast<float>(data[i]);
  }
  pack_stereo(bits, e_left, e_right, e_tot);
}

void speex_decode_stereo(float *data, int frame_size, speex_stereo_state *stereo) { spread(data, frame_size, stereo); }

void speex_decode_stereo_int(int16_t *data, int frame_size, speex_stereo_state *stereo) {
  spread(data, frame_size, stereo);
}

int speex_std_stereo_request_handler(speex_bits *bits, void *, void *data) {
  auto *stereo = static_cast<speex_stereo_state *>(data);
  const int sign = static_cast<int>(speex_bits_unpack_unsigned(bits, 1));
  const int d = static_cast<int>(speex_bits_unpack_unsigned(bits, 5));
  const int k = static_cast<int>(speex_bits_unpack_unsigned(bits, 2));
  // Checked only after all 8 bits are read, so the stream moves past the message even without a
  // state.
  if (stereo == nullptr) return 0;
  stereo->balance = std::exp((sign ? -0.25f : 0.25f) * static_cast<float>(d));
  stereo->e_ratio = kERatioQuant[k];
  return 0;
}

}  // extern "C"

// In-band messages met between frames: the dispatcher by id, the skip sizes of unhandled ones and the
// standard handlers that turn a peer's request into a local control request.
#include <cstddef>
#include <cstdio>

#include "voicecodec.h"

#if defined(__x86_64__)
static_assert(sizeof(speex_callback) == 40 && offsetof(speex_callback, func) == 8 &&
                  offsetof(speex_callback, data) == 16 && offsetof(speex_callback, reserved2) == 32,
              "speex_callback layout");
#endif

namespace {

constexpr int kInbandIdBits = 4;
constexpr int kUserSizeBits = 4;

// Payload bits by in-band id, so that unhandled messages can be skipped.
constexpr int kInbandPayloadBits[SPEEX_MAX_CALLBACKS] = {1, 1, 4, 4, 4, 4, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64};

int encoder_request(void *encoder, int request, speex_bits *bits, int n) {
  int value = static_cast<int>(speex_bits_unpack_unsigned(bits, n));
  if (encoder != nullptr) speex_encoder_ctl(encoder, request, &value);
  return 0;
}

}  // namespace

extern "C" {

int speex_inband_handler(speex_bits *bits, speex_callback *callback_list, void *state) {
  const int id = static_cast<int>(speex_bits_unpack_unsigned(bits, kInbandIdBits));
  const speex_callback &callback = callback_list[id];
  if (callback.func != nullptr) return callback.func(bits, state, callback.data);
  speex_bits_advance(bits, kInbandPayloadBits[id]);
  return 0;
}

int speex_default_user_handler(speex_bits *bits, void *, void *) {
  const int size = static_cast<int>(speex_bits_unpack_unsigned(bits, kUserSizeBits));
  speex_bits_advance(bits, 5 + 8 * size);
  return 0;
}

int speex_std_mode_request_handler(speex_bits *bits, void *, void *data) {
  return encoder_request(data, SPEEX_REQ_SET_MODE, bits, 4);
}

int speex_std_low_mode_request_handler(speex_bits *bits, void *, void *data) {
  return encoder_request(data, SPEEX_REQ_SET_LOW_MODE, bits, 4);
}

// The peer's value (0-15) may name no high-band sub-mode; the request refuses those.
int speex_std_high_mode_request_handler(speex_bits *bits, void *, void *data) {
  return encoder_request(data, SPEEX_REQ_SET_HIGH_MODE, bits, 4);
}

int speex_std_vbr_request_handler(speex_bits *bits, void *, void *data) {
  return encoder_request(data, SPEEX_REQ_SET_VBR, bits, 1);
}

int speex_std_vbr_quality_request_handler(speex_bits *bits, void *, void *data) {
  float quality = static_cast<float>(speex_bits_unpack_unsigned(bits, 4));
  if (data != nullptr) speex_encoder_ctl(data, SPEEX_REQ_SET_VBR_QUALITY, &quality);
  return 0;
}

int speex_std_enh_request_handler(speex_bits *bits, void *, void *data) {
  int enh = static_cast<int>(speex_bits_unpack_unsigned(bits, 1));
  if (data != nullptr) speex_decoder_ctl(data, SPEEX_REQ_SET_ENH, &enh);
  return 0;
}

int speex_std_char_handler(speex_bits *bits, void *, void *data) {
  const int ch = static_cast<int>(speex_bits_unpack_unsigned(bits, 8));
  if (data != nullptr) std::fputc(ch, static_cast<FILE *>(data));
  return 0;
}

}  // extern "C"

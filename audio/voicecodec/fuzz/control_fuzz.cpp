// Fuzzes the control requests: the input picks a mode, then gives records of a request (one byte, an index
// into the requests that take an int or a float) and its 4-byte value for the encoder or the decoder; after
// each record a frame of a fixed tone is encoded and decoded. Results may only be 0 or -1 (requests), 0 or 1
// (encoding) and 0, -1 or -2 (decoding), and decoded samples must stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "voicecodec.h"

namespace {

constexpr int kRequests[] = {SPEEX_REQ_SET_ENH,
                             SPEEX_REQ_SET_QUALITY,
                             SPEEX_REQ_SET_MODE,
                             SPEEX_REQ_SET_LOW_MODE,
                             SPEEX_REQ_SET_HIGH_MODE,
                             SPEEX_REQ_SET_VBR,
                             SPEEX_REQ_SET_VBR_QUALITY,
                             SPEEX_REQ_SET_COMPLEXITY,
                             SPEEX_REQ_SET_BITRATE,
                             SPEEX_REQ_SET_SAMPLING_RATE,
                             SPEEX_REQ_RESET_STATE,
                             SPEEX_REQ_SET_VAD,
                             SPEEX_REQ_SET_ABR,
                             SPEEX_REQ_SET_DTX,
                             SPEEX_REQ_SET_SUBMODE_ENCODING,
                             SPEEX_REQ_SET_PLC_TUNING,
                             SPEEX_REQ_SET_VBR_MAX_BITRATE,
                             SPEEX_REQ_SET_HIGHPASS,
                             SPEEX_REQ_SET_WIDEBAND,
                             SPEEX_REQ_GET_BITRATE,
                             SPEEX_REQ_GET_VBR_QUALITY,
                             SPEEX_REQ_GET_RELATIVE_QUALITY};
constexpr size_t kRequestCount = sizeof kRequests / sizeof kRequests[0];
constexpr int kMaxRecords = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const speex_mode *mode = speex_lib_get_mode(data[0] % SPEEX_NB_MODES);
  void *enc = speex_encoder_init(mode);
  void *dec = speex_decoder_init(mode);
  int n = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &n);
  speex_bits bits;
  speex_bits_init(&bits);
  float frame[640];
  char packet[2000];
  long t = 0;
  for (size_t at = 1, records = 0; at + 5 <= size && records < kMaxRecords; at += 5, ++records) {
    const int request = kRequests[(data[at] & 0x7f) % kRequestCount];
    const bool to_decoder = (data[at] & 0x80) != 0;
    // The value as an int and as a float; the float requests read the same four bytes.
    union {
      int i;
      float f;
    } value;
    std::memcpy(&value, data + at + 1, sizeof value);
    const int r = to_decoder ? speex_decoder_ctl(dec, request, &value) : speex_encoder_ctl(enc, request, &value);
    if (r != 0 && r != -1) abort();

    for (int i = 0; i < n; ++i, ++t) frame[i] = static_cast<float>(6000 * std::sin(0.05 * static_cast<double>(t)));
    speex_bits_reset(&bits);
    const int coded = speex_encode(enc, frame, &bits);
    if (coded != 0 && coded != 1) abort();
    const int bytes = speex_bits_write(&bits, packet, static_cast<int>(sizeof packet));
    speex_bits_read_from(&bits, packet, bytes);
    const int decoded = speex_decode(dec, &bits, frame);
    if (decoded != 0 && decoded != -1 && decoded != -2) abort();
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(frame[i])) abort();
    }
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  return 0;
}

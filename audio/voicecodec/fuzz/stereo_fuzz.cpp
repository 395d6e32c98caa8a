// Fuzzes in-band messages with the standard handlers registered (stereo on id 9, mode requests reaching an
// encoder, the enhancer request, characters to a null stream) and the stereo spreading of each frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "voicecodec.h"

// Each input gets its own decoder, encoder and stereo state, so a failing input can be replayed
// alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  void *dec = speex_decoder_init(&speex_nb_mode);
  void *enc = speex_encoder_init(&speex_nb_mode);
  speex_stereo_state *stereo = speex_stereo_state_init();
  struct Handler {
    int id;
    speex_callback_func func;
    void *data;
  };
  // The decoder reads the messages, but the third field decides what a handler acts on: requests
  // met in the decoded stream change the encoder through enc.
  const Handler handlers[] = {{SPEEX_INBAND_STEREO, speex_std_stereo_request_handler, stereo},
                              {0, speex_std_enh_request_handler, dec},
                              {1, speex_std_vbr_request_handler, enc},
                              {2, speex_std_mode_request_handler, enc},
                              {3, speex_std_low_mode_request_handler, enc},
                              {4, speex_std_high_mode_request_handler, enc},
                              {5, speex_std_vbr_quality_request_handler, enc},
                              {8, speex_std_char_handler, nullptr}};
  for (const Handler &h : handlers) {
    speex_callback cb = {h.id, h.func, h.data, nullptr, 0};
    speex_decoder_ctl(dec, SPEEX_REQ_SET_HANDLER, &cb);
  }
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_read_from(&bits, reinterpret_cast<const char *>(data), static_cast<int>(size));
  // A narrowband frame is 160 samples. The buffers hold twice that because the stereo calls spread
  // it in place to two channels.
  float frame[320];
  int16_t pcm[320];
  for (int k = 0; k < 64; ++k) {
    const int r = speex_decode(dec, &bits, frame);
    if (r != 0 && r != -1 && r != -2) abort();
    if (r != 0) break;
    // The clamp comes before the cast, since converting an out-of-range float to int16_t is
    // undefined. The copy is taken while frame is still mono, as the next call overwrites it.
    for (int i = 0; i < 160; ++i)
      pcm[i] = static_cast<int16_t>(frame[i] > 32767 ? 32767 : frame[i] < -32768 ? -32768 : frame[i]);
    speex_decode_stereo(frame, 160, stereo);
    speex_decode_stereo_int(pcm, 160, stereo);
  }
  // The decoder's handler table refers to stereo and enc, so nothing may be decoded from here on.
  speex_bits_destroy(&bits);
  speex_stereo_state_destroy(stereo);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  return 0;
}

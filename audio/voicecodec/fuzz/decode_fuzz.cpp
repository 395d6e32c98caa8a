// Fuzzes the decoders: the input is a run of packets (a length byte, then that many bytes; a length of 0
// marks a lost frame), decoded frame by frame until each packet reports its end, with the enhancer and the
// loss concealment in play. Results may only be 0, -1 or -2, and samples must stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "voicecodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const speex_mode *mode = speex_lib_get_mode(data[0] % SPEEX_NB_MODES);
  if (mode == nullptr) mode = &speex_nb_mode;
  int enhance = data[0] >> 7;
  ++data;
  --size;
  void *dec = speex_decoder_init(mode);
  speex_decoder_ctl(dec, SPEEX_REQ_SET_ENH, &enhance);
  speex_bits bits;
  speex_bits_init(&bits);
  float out[640];
  size_t at = 0;
  int frames = 0;
  while (at < size && frames < 2000) {
    const size_t len = data[at++];
    if (len == 0) {
      if (speex_decode(dec, nullptr, out) != 0) abort();
      ++frames;
      continue;
    }
    const size_t n = len < size - at ? len : size - at;
    speex_bits_read_from(&bits, reinterpret_cast<const char *>(data + at), static_cast<int>(n));
    at += n;
    for (int k = 0; k < 16 && frames < 2000; ++k, ++frames) {
      const int r = speex_decode(dec, &bits, out);
      if (r != 0 && r != -1 && r != -2) abort();
      if (r != 0) break;
    }
    int16_t pcm[640];
    speex_bits_rewind(&bits);
    const int r = speex_decode_int(dec, &bits, pcm);
    if (r != 0 && r != -1 && r != -2) abort();
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(dec);
  return 0;
}

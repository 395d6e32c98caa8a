// Fuzzes the echo canceller and the preprocessor behind it on fuzzer-chosen frames: frame size, filter length,
// channel counts, rate, the preprocessor's settings, then microphone and far-end samples, directly or through
// the queued form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "voiceproc_echo.h"
#include "voiceproc_preprocess.h"

// Decodes an 8-byte header into a configuration, then runs frame after frame through an echo
// canceller and a preprocessor that share one frame size. The canceller writes `out`, and the
// preprocessor works on that same buffer. Depending on the flags, the preprocessor also holds a
// pointer to the canceller, so the canceller has to outlive it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  const int frame = 16 + data[0] % 128;
  // Low byte first: bytes 0x34, 0x12 give 4660, and 4660 % 2048 + 1 makes a filter of 565 samples.
  const int filter = 1 + (data[1] | data[2] << 8) % 2048;
  const int mics = 1 + data[3] % 2, speakers = 1 + data[4] % 2;
  const int rate = data[5] & 1 ? 16000 : 8000;
  const uint8_t flags = data[6];
  const bool queued = data[7] & 1;
  data += 8;
  size -= 8;
  SpeexEchoState *echo = speex_echo_state_init_mc(frame, filter, mics, speakers);
  SpeexPreprocessState *pp = speex_preprocess_state_init(frame, rate);
  // Either constructor can fail alone, so both states are handed back here, one of them possibly
  // null.
  if (!echo || !pp) {
    speex_echo_state_destroy(echo);
    speex_preprocess_state_destroy(pp);
    return 0;
  }
  spx_int32_t v = rate;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &v);
  v = flags & 1;
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DENOISE, &v);
  v = (flags >> 1) & 1;
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &v);
  v = (flags >> 3) & 1;
  speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DEREVERB, &v);
  // This request takes the state pointer itself, not the address of a value as the settings above
  // do.
  if (flags & 4) speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  std::vector<spx_int16_t> mic(size_t(frame) * mics), far(size_t(frame) * speakers), out(size_t(frame) * mics);
  // Two bytes per sample; at least 64 with the smallest frame and one channel each, so the loop
  // always advances. A trailing partial frame is dropped.
  const size_t need = (mic.size() + far.size()) * 2;
  for (; size >= need; data += need, size -= need) {
    std::memcpy(mic.data(), data, mic.size() * 2);
    std::memcpy(far.data(), data + mic.size() * 2, far.size() * 2);
    if (queued) {
      // The far-end frame is queued before the capture that consumes it.
      speex_echo_playback(echo, far.data());
      speex_echo_capture(echo, mic.data(), out.data());
    } else {
      speex_echo_cancellation(echo, mic.data(), far.data(), out.data());
    }
    // The preprocessor was created for `frame` samples, so with two microphones it covers the
    // first half of the interleaved `out`.
    if (flags & 16) {
      speex_preprocess_estimate_update(pp, out.data());
    } else {
      speex_preprocess_run(pp, out.data());
    }
  }
  // Leaves room for a filter rounded up to whole frames: 100 samples in frames of 16 become 112,
  // within 116.
  std::vector<spx_int32_t> response(size_t(filter) + frame);
  speex_echo_ctl(echo, SPEEX_ECHO_GET_IMPULSE_RESPONSE, response.data());
  speex_preprocess_state_destroy(pp);
  speex_echo_state_destroy(echo);
  return 0;
}

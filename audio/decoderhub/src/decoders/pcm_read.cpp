// The read shared by the decoders whose data is plain PCM of a known length (WAV PCM, AIFF).
#include "hub_internal.h"

namespace tone {

uint32_t read_pcm_span(Tone_Sample *sample, uint32_t *bytes_left) {
  Tone_SampleInternal *in = sample->internal;
  const uint32_t want = in->buffer_size < *bytes_left ? in->buffer_size : *bytes_left;
  const int got = want == 0 ? 0 : SDL_RWread(in->stream, in->buffer, 1, static_cast<int>(want));
  if (got < 0) {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return 0;
  }
  const auto count = static_cast<uint32_t>(got);
  *bytes_left -= count;
  if (count == 0 || *bytes_left == 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
  } else if (count < in->buffer_size) {
    sample->flags |= TONE_SAMPLEFLAG_EAGAIN;
  }
  return count;
}

}  // namespace tone

// The RAW decoder: headerless samples in the format the caller names, accepted only on the hint "RAW".
#include "hub_internal.h"

namespace {

using namespace tone;

// Passes the stream's bytes through unchanged, so the format the caller asked for becomes the
// actual format as it stands. Nothing is allocated and no private state is set: the position in
// the stream is all that moves between calls, and rewind and seek just set it.
int raw_open(Tone_Sample *sample, const char *ext) {
  if (__Tone_strcasecmp(ext, "RAW") != 0) {
    __Tone_SetError("RAW: extension isn't explicitly \"RAW\".");
    return 0;
  }
  const Tone_AudioInfo &want = sample->desired;
  // With no header to consult, a request that leaves out the rate or format cannot be completed
  // from the data.
  if ((want.channels != 1 && want.channels != 2) || want.rate == 0 || want.format == 0) {
    __Tone_SetError("RAW: invalid desired format.");
    return 0;
  }
  sample->actual = want;
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  return 1;
}

void raw_close(Tone_Sample *) {}

uint32_t raw_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  const int got = SDL_RWread(in->stream, in->buffer, 1, static_cast<int>(in->buffer_size));
  if (got < 0) {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return 0;
  }
  // Nothing read is the end; a short count is flagged as a pause, and a later read finds the end.
  if (got == 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
  } else if (static_cast<uint32_t>(got) < in->buffer_size) {
    sample->flags |= TONE_SAMPLEFLAG_EAGAIN;
  }
  return static_cast<uint32_t>(got);
}

int raw_rewind(Tone_Sample *sample) {
  if (SDL_RWseek(sample->internal->stream, 0, RW_SEEK_SET) != 0) {
    __Tone_SetError(kIoError);
    return 0;
  }
  return 1;
}

int raw_seek(Tone_Sample *sample, uint32_t ms) {
  // The offset needs no header length added, since the samples begin at byte 0.
  if (!stream_seek_to(sample->internal->stream, __Tone_convertMsToBytePos(&sample->actual, ms))) {
    __Tone_SetError(kIoError);
    return 0;
  }
  return 1;
}

int raw_init() { return 1; }
void raw_quit() {}

const char *raw_extensions[] = {"RAW", nullptr};

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_RAW = {
    {raw_extensions, "Raw audio", kAuthor, kWebAddress},
    raw_init,
    raw_quit,
    raw_open,
    raw_close,
    raw_read,
    raw_rewind,
    raw_seek};

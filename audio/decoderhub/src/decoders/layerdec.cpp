// The LAYERDEC decoder: MPEG audio through the hub's own decoder, fed the stream in 16384-byte pieces.
// The last 128 bytes read are held back until the stream ends, so that a trailing ID3v1 tag is dropped
// only at the real end, never from the middle of the audio.
#include <cstdlib>
#include <cstring>

#include "hub_internal.h"
#include "layerdec.h"

namespace {

using namespace tone;

constexpr int kInputSize = 16384;
constexpr int kOutputSize = 8192;
constexpr int kTagSize = 128;

struct Tone_LayerdecStream {
  MP3State state;
  unsigned char input[kInputSize];
  unsigned char output[kOutputSize];
  int output_left;
  int output_position;
  int held;  // bytes at the start of `input` kept back from the last read
  bool at_end;  // the stream has ended and the held bytes went in
};

const char *layerdec_extensions[] = {"MP3", nullptr};

Tone_LayerdecStream *stream_of(Tone_Sample *sample) {
  return static_cast<Tone_LayerdecStream *>(sample->internal->private_state);
}

// Hands the first `total` bytes of `input` to the decoder but for the last 128, which stay at the start of
// `input`; at the end of the stream (`total` 0) the held bytes go in instead, unless they are an ID3v1 tag.
// Returns what decodeMP3 returned, 1 when nothing went in.
int hand_over(Tone_LayerdecStream *d, int total, int *done) {
  int n, keep;
  if (total == 0) {
    d->at_end = true;
    n = d->held;
    if (n == kTagSize && std::memcmp(d->input, "TAG", 3) == 0) n = 0;
    keep = 0;
  } else {
    keep = total < kTagSize ? total : kTagSize;
    n = total - keep;
  }
  const int r = n > 0 ? decodeMP3(&d->state, d->input, n, d->output, kOutputSize, done) : 1;
  std::memmove(d->input, d->input + n, size_t(keep));
  d->held = keep;
  return r;
}

enum Next { kFrame = 1, kEnd = 0, kFailed = -1, kRefused = -2 };

// decodeMP3 refused bytes it was handed: for want of memory, or for their first header.
Next failure_of_input() { return std::strcmp(Tone_GetError(), kOutOfMemory) == 0 ? kFailed : kRefused; }

// Decodes until a frame's PCM is in `output`, reading pieces as needed. kFailed: a read error or no memory;
// kRefused: a first header was refused (later headers never are; their junk is skipped).
Next next_frame(Tone_LayerdecStream *d, SDL_RWops *rw) {
  for (;;) {
    int done = 0;
    int r = decodeMP3(&d->state, nullptr, 0, d->output, kOutputSize, &done);
    if (r == -1) return kRefused;
    if (r == 1 && d->at_end) {
      // A last frame cut short (encoders leave its padding out): the bytes its header still announces are
      // zero-filled, so that it plays.
      const int missing = d->state.pending_frame_size > 0 ? 4 + d->state.pending_frame_size - d->state.buffered : 0;
      if (missing <= 0) return kEnd;
      static const unsigned char kZeros[LAYERDEC_FRAME_BUFFER] = {};
      r = decodeMP3(&d->state, kZeros, missing < int(sizeof kZeros) ? missing : int(sizeof kZeros), d->output,
                    kOutputSize, &done);
      if (r == -1) return failure_of_input();
    } else if (r == 1) {
      const int got = int(SDL_RWread(rw, d->input + d->held, 1, size_t(kInputSize - d->held)));
      if (got < 0) return kFailed;
      r = hand_over(d, got == 0 ? 0 : d->held + got, &done);
      if (r == -1) return failure_of_input();
    }
    if (r == 0 && done > 0) {
      d->output_left = done;
      d->output_position = 0;
      return kFrame;
    }
  }
}

void release(Tone_LayerdecStream *d) {
  ExitMP3(&d->state);
  std::free(d);
}

int layerdec_init() { return 1; }
void layerdec_quit() {}

int layerdec_open(Tone_Sample *sample, const char *ext) {
  Tone_SampleInternal *in = sample->internal;
  if (!mpeg_audio_sync(in->stream, ext, "LAYERDEC: Could not read MP3 magic.", "LAYERDEC: Not an MP3 stream."))
    return 0;
  auto *d = static_cast<Tone_LayerdecStream *>(std::calloc(1, sizeof(Tone_LayerdecStream)));
  if (d == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  InitMP3(&d->state);
  const int got = int(SDL_RWread(in->stream, d->input, 1, kInputSize));
  if (got <= 0) {
    release(d);
    __Tone_SetError("LAYERDEC: Failed to read any data at all");
    return 0;
  }
  // The first frame must decode; a leading tag may take further pieces before it does.
  int done = 0;
  const int r = hand_over(d, got, &done);
  Next first = kFrame;
  if (r == 0 && done > 0) d->output_left = done;
  else if (r == -1) first = failure_of_input();
  else first = next_frame(d, in->stream);
  if (first != kFrame) {
    if (first != kFailed || std::strcmp(Tone_GetError(), kOutOfMemory) != 0)
      __Tone_SetError("LAYERDEC: Not an MP3 stream?");
    release(d);
    return 0;
  }
  sample->actual.format = AUDIO_S16LSB;
  sample->actual.channels = uint8_t(d->state.frame.channels);
  sample->actual.rate = uint32_t(layerdec_freqs[d->state.frame.sampling_frequency]);
  sample->flags = 0;
  in->private_state = d;
  return 1;
}

void layerdec_close(Tone_Sample *sample) { release(stream_of(sample)); }

uint32_t layerdec_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  Tone_LayerdecStream *d = stream_of(sample);
  auto *buffer = static_cast<unsigned char *>(in->buffer);
  uint32_t total = 0;
  while (total < in->buffer_size) {
    if (d->output_left > 0) {
      uint32_t n = in->buffer_size - total;
      if (n > uint32_t(d->output_left)) n = uint32_t(d->output_left);
      std::memcpy(buffer + total, d->output + d->output_position, n);
      total += n;
      d->output_position += int(n);
      d->output_left -= int(n);
      continue;
    }
    const Next r = next_frame(d, in->stream);
    if (r == kEnd) {
      sample->flags |= TONE_SAMPLEFLAG_EOF;
      break;
    }
    // A refusal after rewinding is the end as well: the stream decoded before.
    if (r == kRefused) {
      sample->flags |= TONE_SAMPLEFLAG_EOF;
      break;
    }
    if (r == kFailed) {
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
      break;
    }
  }
  return total;
}

int layerdec_rewind(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  if (SDL_RWseek(in->stream, 0, RW_SEEK_SET) != 0) {
    __Tone_SetError(kIoError);
    return 0;
  }
  Tone_LayerdecStream *d = stream_of(sample);
  ExitMP3(&d->state);
  InitMP3(&d->state);
  d->output_left = d->output_position = d->held = 0;
  d->at_end = false;
  return 1;
}

int layerdec_seek(Tone_Sample *, uint32_t) {
  __Tone_SetError("LAYERDEC: Seeking not implemented");
  return 0;
}

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_LAYERDEC = {
    {layerdec_extensions, "MP3 decoding via internal layerdec", kAuthor, kWebAddress},
    layerdec_init,
    layerdec_quit,
    layerdec_open,
    layerdec_close,
    layerdec_read,
    layerdec_rewind,
    layerdec_seek};

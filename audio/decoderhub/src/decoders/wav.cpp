// The WAV decoder: RIFF WAVE files with PCM (passed through) or Microsoft ADPCM (decoded to signed 16-bit).
#include <cstdlib>
#include <cstring>

#include "hub_internal.h"

namespace {

using namespace tone;

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagAdpcm = 2;
// The six fields wav_open reads from the chunk take 2 + 2 + 4 + 4 + 2 + 2 bytes.
constexpr uint32_t kMinFmtSize = 16;
// Step-size factors in 256ths, indexed by the raw 4-bit code: 230 shrinks the step to about 0.9,
// 768 triples it. Large codes of either sign enlarge the step, small ones shrink it.
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// A step of 0 would stay 0 whatever factor followed, so the step is held at this floor.
constexpr int kMinDelta = 16;

// One channel's running decoder state. start_block loads it from the block's head, then
// decode_frame updates it with each sample.
struct AdpcmBlockHeader {
  uint8_t predictor;
  uint16_t delta;
  int16_t sample1;  // the newer
  int16_t sample2;  // the older
};

// Owned by the sample through private_state. Calloc leaves the two pointers null, so free_state
// works at whatever point wav_open gives up.
struct WavState {
  uint16_t format_tag;
  uint16_t channels;
  uint32_t rate;
  uint16_t block_align;
  uint16_t bits;
  // Bytes of one decoded frame, not of the stored one: 4-bit stereo ADPCM has 4 here, since it
  // comes out as 16-bit.
  uint32_t frame_size;
  int64_t data_start;
  uint32_t total_bytes;
  // Encoded bytes not yet taken. ADPCM takes off a whole block when it starts one, so during a
  // block this already excludes the bytes still to be decoded.
  uint32_t bytes_left;
  // ADPCM only.
  uint16_t samples_per_block;
  uint16_t coefficient_count;
  int16_t (*coefficients)[2];
  AdpcmBlockHeader *headers;
  // Frames of the current block not yet put out. Zero makes the next ADPCM read start a new block.
  uint32_t frames_left;
  int nibble_pending;  // the stored byte's low nibble is still to be used
  uint8_t stored;
};

void free_state(WavState *w) {
  if (w == nullptr) return;
  free(w->coefficients);
  free(w->headers);
  free(w);
}

WavState *state_of(Tone_Sample *sample) { return static_cast<WavState *>(sample->internal->private_state); }

// Chunks are padded to even sizes; the pad byte is not counted in the size.
bool find_chunk(SDL_RWops *rw, uint32_t id) {
  int64_t pos = stream_tell(rw);
  for (;;) {
    uint32_t got, size;
    if (!read_le32(rw, &got)) return false;
    if (got == id) return true;
    if (!read_le32(rw, &size)) return false;
    // A chunk at 12 with size 5 is followed by one at 12 + 8 + 5 + 1 = 26. The sum is 64-bit
    // because a size near the 32-bit limit would wrap. On success the stream stands just after the
    // id, at the size field.
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
    if (!stream_seek_to(rw, pos)) return false;
  }
}

// Frees the state, so the caller must return at once. A null text keeps the error that was set
// deeper down, because __Tone_SetError ignores null.
bool fail(WavState *w, const char *text) {
  free_state(w);
  __Tone_SetError(text);
  return false;
}

bool read_adpcm_fields(SDL_RWops *rw, WavState *w) {
  uint16_t extra;
  // The first field, the size of the format extension, is read only to get past it.
  if (!read_le16(rw, &extra) || !read_le16(rw, &w->samples_per_block) || !read_le16(rw, &w->coefficient_count)) {
    __Tone_SetError(kIoError);
    return false;
  }
  // A count of 0 still allocates one pair, so a null result can only mean lack of memory. On
  // failure the arrays stay with `w` and the caller's fail() frees them.
  w->coefficients = static_cast<int16_t(*)[2]>(
      calloc(w->coefficient_count ? w->coefficient_count : 1, sizeof(*w->coefficients)));
  w->headers = static_cast<AdpcmBlockHeader *>(calloc(w->channels, sizeof(AdpcmBlockHeader)));
  if (w->coefficients == nullptr || w->headers == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return false;
  }
  for (uint32_t i = 0; i < w->coefficient_count; ++i) {
    uint16_t c1, c2;
    if (!read_le16(rw, &c1) || !read_le16(rw, &c2)) {
      __Tone_SetError(kIoError);
      return false;
    }
    w->coefficients[i][0] = static_cast<int16_t>(c1);
    w->coefficients[i][1] = static_cast<int16_t>(c2);
  }
  return true;
}

int wav_open(Tone_Sample *sample, const char *) {
  SDL_RWops *rw = sample->internal->stream;
  auto *w = static_cast<WavState *>(calloc(1, sizeof(WavState)));
  if (w == nullptr) return fail(nullptr, kOutOfMemory);
  uint32_t word;
  if (!read_le32(rw, &word) || word != fourcc("RIFF")) return fail(w, "WAV: Not a RIFF file.");
  // The first read passes over the RIFF size, which is not used; the second overwrites it with the
  // form type.
  if (!read_le32(rw, &word) || !read_le32(rw, &word) || word != fourcc("WAVE")) {
    return fail(w, "WAV: Not a WAVE file.");
  }
  if (!find_chunk(rw, fourcc("fmt "))) return fail(w, "WAV: No format chunk.");
  uint32_t size, avg;
  if (!read_le32(rw, &size) || size < kMinFmtSize) return fail(w, "WAV: Can't read format chunk.");
  // Taken before the fields are read, so that extra format bytes, and the pad byte of an odd size,
  // are passed over whatever the fields used up.
  const int64_t next_chunk = stream_tell(rw) + size + (size & 1);
  if (!read_le16(rw, &w->format_tag) || !read_le16(rw, &w->channels) || !read_le32(rw, &w->rate) ||
      !read_le32(rw, &avg) || !read_le16(rw, &w->block_align) || !read_le16(rw, &w->bits)) {
    return fail(w, "WAV: Can't read format chunk.");
  }
  if (w->bits != 4 && w->bits != 8 && w->bits != 16) return fail(w, "WAV: Unsupported sample size.");
  if (w->format_tag != kTagPcm && w->format_tag != kTagAdpcm) return fail(w, "WAV: Unsupported format");
  // The size must fit the tag: ADPCM decodes 4-bit codes only, PCM passes 8 or 16 bits.
  if ((w->format_tag == kTagAdpcm) != (w->bits == 4)) return fail(w, "WAV: Unsupported sample size.");
  // The sample's channel field is 8 bits wide, so a larger count would be cut. A count of 0 would
  // make the frame size 0, by which pcm_seek divides.
  if (w->channels == 0 || w->channels > UINT8_MAX) return fail(w, "WAV: Unsupported channel count.");
  sample->actual.format = w->bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  sample->actual.channels = static_cast<uint8_t>(w->channels);
  sample->actual.rate = w->rate;
  if (w->format_tag == kTagAdpcm) {
    if (!read_adpcm_fields(rw, w)) return fail(w, nullptr);
    // Zero frames per block would make adpcm_seek divide by zero and let frames_left wrap below 0
    // after the first frame.
    if (w->samples_per_block == 0) return fail(w, "WAV: Unsupported format");
  }
  if (!stream_seek_to(rw, next_chunk) || !find_chunk(rw, fourcc("data"))) return fail(w, "WAV: No data chunk.");
  if (!read_le32(rw, &w->total_bytes)) return fail(w, "WAV: Can't read data chunk.");
  w->bytes_left = w->total_bytes;
  w->data_start = stream_tell(rw);
  w->frame_size = static_cast<uint32_t>(format_bits(sample->actual.format) / 8) * w->channels;
  sample->internal->private_state = w;
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  return 1;
}

void wav_close(Tone_Sample *sample) { free_state(state_of(sample)); }

// Loads the next ADPCM block's head and leaves the stream at its first code byte. On false the EOF
// flag tells the two cases apart: set at the end of the data, otherwise a failure with its text
// set.
bool start_block(Tone_Sample *sample, WavState *w) {
  SDL_RWops *rw = sample->internal->stream;
  // A tail shorter than one block is not decoded; it counts as the end.
  if (w->bytes_left < w->block_align || w->block_align == 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
    return false;
  }
  w->bytes_left -= w->block_align;
  bool ok = true;
  // The head is grouped by field, not by channel: the predictors of the channels, then their
  // deltas, then the newer samples, then the older ones. Hence the separate loops.
  for (int c = 0; c < w->channels && ok; ++c) ok = read_exact(rw, &w->headers[c].predictor, 1);
  for (int c = 0; c < w->channels && ok; ++c) ok = read_le16(rw, &w->headers[c].delta);
  uint16_t v = 0;  // stored even after a failed read, so never indeterminate
  for (int c = 0; c < w->channels && ok; ++c) {
    ok = read_le16(rw, &v);
    w->headers[c].sample1 = static_cast<int16_t>(v);
  }
  for (int c = 0; c < w->channels && ok; ++c) {
    ok = read_le16(rw, &v);
    w->headers[c].sample2 = static_cast<int16_t>(v);
  }
  if (!ok) {
    __Tone_SetError(kIoError);
    return false;
  }
  for (int c = 0; c < w->channels; ++c) {
    // The predictor byte comes from the file and decode_frame uses it as an index without
    // checking, so it must be tested here.
    if (w->headers[c].predictor >= w->coefficient_count) {
      __Tone_SetError("WAV: Corrupt ADPCM block.");
      return false;
    }
  }
  w->frames_left = w->samples_per_block;
  // Blocks start on a fresh byte; a low nibble left from the previous block must not be used.
  w->nibble_pending = 0;
  return true;
}

// Decodes one sample per channel into sample1 and moves the former one to sample2. Nothing is put
// out here; put_samples does that from the same headers.
bool decode_frame(SDL_RWops *rw, WavState *w) {
  for (int c = 0; c < w->channels; ++c) {
    AdpcmBlockHeader &h = w->headers[c];
    const int16_t *coef = w->coefficients[h.predictor];
    // Coefficients are in 256ths. With samples 1000 and 900 and the pair 512, -256 this gives
    // (512000 - 230400) / 256 = 1100.
    const int predicted = (h.sample1 * coef[0] + h.sample2 * coef[1]) / 256;
    int nibble;
    // The high nibble is used first and the low one next, across channels: in stereo a byte holds
    // one frame, in mono two successive ones.
    if (w->nibble_pending) {
      nibble = w->stored & 0x0F;
      w->nibble_pending = 0;
    } else {
      if (!read_exact(rw, &w->stored, 1)) return false;
      nibble = w->stored >> 4;
      w->nibble_pending = 1;
    }
    const int signed_nibble = nibble >= 8 ? nibble - 16 : nibble;
    // Going on from a prediction of 1100: code 14 means -2, so with a delta of 100 the sample is
    // 900. The new delta is 100 * 230 / 256 = 89.
    int sample = predicted + signed_nibble * h.delta;
    sample = sample < -32768 ? -32768 : (sample > 32767 ? 32767 : sample);
    int delta = h.delta * kAdaptation[nibble] / 256;
    if (delta < kMinDelta) delta = kMinDelta;
    h.delta = static_cast<uint16_t>(delta);
    h.sample2 = h.sample1;
    h.sample1 = static_cast<int16_t>(sample);
  }
  return true;
}

void put_samples(uint8_t *out, const WavState *w, bool older) {
  for (int c = 0; c < w->channels; ++c) {
    const auto v = static_cast<uint16_t>(older ? w->headers[c].sample2 : w->headers[c].sample1);
    // The bytes are written low first by hand, so the output matches AUDIO_S16LSB on hosts of
    // either byte order.
    out[2 * c] = static_cast<uint8_t>(v);
    out[2 * c + 1] = static_cast<uint8_t>(v >> 8);
  }
}

// Decodes one frame ahead. A block of 4 frames gives the older header sample, the newer one, then
// two decoded frames, so its last frame is put out without another decode.
uint32_t adpcm_read(Tone_Sample *sample, WavState *w) {
  Tone_SampleInternal *in = sample->internal;
  auto *out = static_cast<uint8_t *>(in->buffer);
  if (in->buffer_size < w->frame_size) {
    __Tone_SetError("WAV: Buffer smaller than one frame.");
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return 0;
  }
  uint32_t total = 0;
  while (total + w->frame_size <= in->buffer_size) {
    if (w->frames_left == 0) {
      if (!start_block(sample, w)) {
        if (!(sample->flags & TONE_SAMPLEFLAG_EOF)) sample->flags |= TONE_SAMPLEFLAG_ERROR;
        return total;
      }
      put_samples(out + total, w, true);
      --w->frames_left;
    } else if (w->frames_left == 1) {
      put_samples(out + total, w, false);
      --w->frames_left;
    } else {
      put_samples(out + total, w, false);
      --w->frames_left;
      if (!decode_frame(in->stream, w)) {
        sample->flags |= TONE_SAMPLEFLAG_ERROR;
        // The current frame was already in the buffer when decoding the one after it failed, so it
        // is counted.
        return total + w->frame_size;
      }
    }
    total += w->frame_size;
  }
  return total;
}

uint32_t wav_read(Tone_Sample *sample) {
  WavState *w = state_of(sample);
  if (w->format_tag == kTagAdpcm) return adpcm_read(sample, w);
  return read_pcm_span(sample, &w->bytes_left);
}

int wav_rewind(Tone_Sample *sample) {
  WavState *w = state_of(sample);
  if (!stream_seek_to(sample->internal->stream, w->data_start)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  w->bytes_left = w->total_bytes;
  // Makes the next ADPCM read load a block head, which also resets the samples, deltas and nibble
  // state.
  w->frames_left = 0;
  return 1;
}

int pcm_seek(Tone_Sample *sample, WavState *w, uint32_t ms) {
  uint32_t offset = __Tone_convertMsToBytePos(&sample->actual, ms);
  // Past the end: at the end, so the next read reports EOF.
  if (offset > w->total_bytes) offset = w->total_bytes / w->frame_size * w->frame_size;
  if (!stream_seek_to(sample->internal->stream, w->data_start + offset)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  w->bytes_left = w->total_bytes - offset;
  return 1;
}

// Blocks decode independently, so the seek jumps to the block that holds the target and decodes
// forward within it.
int adpcm_seek(Tone_Sample *sample, WavState *w, uint32_t ms) {
  SDL_RWops *rw = sample->internal->stream;
  const uint32_t saved_frames = w->frames_left;
  const uint32_t saved_left = w->bytes_left;
  const int64_t saved_pos = stream_tell(rw);
  const uint32_t offset = __Tone_convertMsToBytePos(&sample->actual, ms);
  const uint64_t per_block = static_cast<uint64_t>(w->samples_per_block) * w->frame_size;
  const uint64_t blocks = offset / per_block;
  // With 500 frames of 2 bytes per block, offset 2300 lies in block 2, and at a block_align of 256
  // that block starts 512 bytes into the data. The product may pass 32 bits, so it is compared
  // before being narrowed.
  const uint64_t encoded = blocks * w->block_align;
  if (encoded + w->block_align > w->total_bytes) {
    // Past the last whole block: at the end.
    if (!stream_seek_to(rw, w->data_start + w->total_bytes)) {
      __Tone_SetError(kIoError);
      return 0;
    }
    // With no bytes and no frames left, the next read goes to start_block, which reports EOF.
    w->bytes_left = 0;
    w->frames_left = 0;
    return 1;
  }
  if (!stream_seek_to(rw, w->data_start + static_cast<int64_t>(encoded))) {
    __Tone_SetError(kIoError);
    return 0;
  }
  w->bytes_left = w->total_bytes - static_cast<uint32_t>(encoded);
  auto restore = [&] {
    stream_seek_to(rw, saved_pos);
    w->frames_left = saved_frames;
    w->bytes_left = saved_left;
    return 0;
  };
  // start_block may raise EOF, which must not remain on the sample after a refused seek.
  const uint32_t flags = sample->flags;
  if (!start_block(sample, w)) {
    sample->flags = flags;
    return restore();
  }
  --w->frames_left;
  // For a remainder of 300 bytes and 2-byte frames, r runs from 298 down to 2: 149 decodes, after
  // which the next read puts out frame 150 of the block, counted from 0. Signed, because r can
  // start below 0.
  for (int64_t r = static_cast<int64_t>(offset % per_block) - w->frame_size; r > 0; r -= w->frame_size) {
    if (w->frames_left <= 1 || !decode_frame(rw, w)) return restore();
    --w->frames_left;
  }
  return 1;
}

int wav_seek(Tone_Sample *sample, uint32_t ms) {
  WavState *w = state_of(sample);
  return w->format_tag == kTagAdpcm ? adpcm_seek(sample, w, ms) : pcm_seek(sample, w, ms);
}

int wav_init() { return 1; }
void wav_quit() {}

const char *wav_extensions[] = {"WAV", nullptr};

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_WAV = {
    {wav_extensions, "Microsoft WAVE audio format", kAuthor, kWebAddress},
    wav_init,
    wav_quit,
    wav_open,
    wav_close,
    wav_read,
    wav_rewind,
    wav_seek};

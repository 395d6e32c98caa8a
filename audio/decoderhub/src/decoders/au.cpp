// The AU decoder: Sun/NeXT .au files (mu-law expanded to 16 bits, 8- and 16-bit linear passed through)
// and, on the hint "au", headerless mu-law data.
#include <cstdlib>

#include "hub_internal.h"

namespace {

using namespace tone;

constexpr uint32_t kMagic = 0x2E736E64;  // ".snd" read big-endian
constexpr uint32_t kHeaderWords = 6;
constexpr uint32_t kHeaderSize = kHeaderWords * 4;
constexpr uint32_t kEncodingMulaw = 1;
constexpr uint32_t kEncodingLinear8 = 2;
constexpr uint32_t kEncodingLinear16 = 3;
// Headerless data has no stated length, so the count starts at the maximum and the end is found
// when the stream returns no more bytes.
constexpr uint32_t kUnlimited = 0xFFFFFFFF;
constexpr uint32_t kHeaderlessRate = 8000;
constexpr int kMulawBias = 0x84;

// Both sizes count bytes as stored in the stream, not bytes handed out: one mu-law byte becomes
// two output bytes.
struct AuState {
  uint32_t size_at_open;
  uint32_t bytes_left;
  int64_t data_start;
  uint32_t encoding;
};

AuState *state_of(Tone_Sample *sample) { return static_cast<AuState *>(sample->internal->private_state); }

int16_t expand_mulaw(uint8_t byte) {
  // Mu-law bytes are stored inverted. The mask drops the high bits that ~ sets after promotion to
  // int.
  const int u = ~byte & 0xFF;
  const int exponent = (u >> 4) & 7;
  // The bias is added before the shift and taken off after it. Byte 0xFF gives u = 0 and a result
  // of 0; byte 0x00 gives exponent 7 and (120 + 132) * 128 - 132 = 32124, negated to -32124, which
  // fits 16 bits.
  const int magnitude = ((((u & 0x0F) << 3) + kMulawBias) << exponent) - kMulawBias;
  return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

int fail(AuState *a, const char *text) {
  free(a);
  __Tone_SetError(text);
  return 0;
}

int au_open(Tone_Sample *sample, const char *ext) {
  SDL_RWops *rw = sample->internal->stream;
  uint32_t h[kHeaderWords];
  // All 24 bytes are read before the magic is tested, so headerless data must be at least that
  // long too.
  for (uint32_t &word : h) {
    if (!read_be32(rw, &word)) return fail(nullptr, "AU: bad header");
  }
  auto *a = static_cast<AuState *>(calloc(1, sizeof(AuState)));
  if (a == nullptr) return fail(nullptr, kOutOfMemory);
  if (h[0] == kMagic) {
    a->encoding = h[3];
    switch (a->encoding) {
      case kEncodingMulaw: sample->actual.format = AUDIO_S16LSB; break;
      case kEncodingLinear8: sample->actual.format = AUDIO_S8; break;
      case kEncodingLinear16: sample->actual.format = AUDIO_S16MSB; break;
      default: return fail(a, "AU: Unsupported .au encoding");
    }
    sample->actual.rate = h[4];
    // A count above 255 becomes 0 instead of being cut to its low byte, which would turn 257 into
    // 1.
    sample->actual.channels = static_cast<uint8_t>(h[5] > UINT8_MAX ? 0 : h[5]);
    a->bytes_left = h[2];
    // h[1] is where the data starts. An offset of 32 skips 8 bytes after the 24-byte header; one
    // of 24 or less skips none. Reading the bytes avoids the need for a seek here.
    for (uint32_t skip = h[1] > kHeaderSize ? h[1] - kHeaderSize : 0; skip > 0; --skip) {
      uint8_t byte;
      if (!read_exact(rw, &byte, 1)) return fail(a, kIoError);
    }
  } else if (__Tone_strcasecmp(ext, "au") == 0) {
    // With no header present, the 24 bytes already read are sound data and must be played, so the
    // stream goes back over them.
    if (SDL_RWseek(rw, -static_cast<int>(kHeaderSize), RW_SEEK_CUR) < 0) return fail(a, kIoError);
    a->encoding = kEncodingMulaw;
    a->bytes_left = kUnlimited;
    sample->actual.format = AUDIO_S16LSB;
    sample->actual.rate = kHeaderlessRate;
    sample->actual.channels = 1;
  } else {
    return fail(a, "AU: Not an .AU stream.");
  }
  a->size_at_open = a->bytes_left;
  a->data_start = stream_tell(rw);
  sample->internal->private_state = a;
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  return 1;
}

void au_close(Tone_Sample *sample) { free(state_of(sample)); }

uint32_t au_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  AuState *a = state_of(sample);
  auto *buffer = static_cast<uint8_t *>(in->buffer);
  const bool mulaw = a->encoding == kEncodingMulaw;
  // Mu-law doubles in size, so only half a buffer may be read.
  uint32_t request = mulaw ? in->buffer_size / 2 : in->buffer_size;
  if (request > a->bytes_left) request = a->bytes_left;
  // Mu-law bytes go to the upper half, each read before its 16-bit expansion overwrites it.
  uint8_t *dst = mulaw ? buffer + (in->buffer_size - request) : buffer;
  // A used-up count skips the read and is treated like the end of the stream.
  const int got = request == 0 ? 0 : SDL_RWread(in->stream, dst, 1, static_cast<int>(request));
  if (got == 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
    return 0;
  }
  if (got < 0) {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return 0;
  }
  const auto count = static_cast<uint32_t>(got);
  // Counts stream bytes, before the expansion below doubles them.
  a->bytes_left -= count;
  if (count < request) sample->flags |= TONE_SAMPLEFLAG_EAGAIN;
  if (!mulaw) return count;
  // With an 8-byte buffer and 4 bytes read, dst starts at byte 4. The last step reads byte 7, then
  // writes bytes 6 and 7, so going upwards never destroys an unread byte.
  for (uint32_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint16_t>(expand_mulaw(dst[i]));
    // Low byte first, to match AUDIO_S16LSB on any host.
    buffer[2 * i] = static_cast<uint8_t>(v);
    buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return 2 * count;
}

int au_rewind(Tone_Sample *sample) {
  AuState *a = state_of(sample);
  if (!stream_seek_to(sample->internal->stream, a->data_start)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  a->bytes_left = a->size_at_open;
  return 1;
}

int au_seek(Tone_Sample *sample, uint32_t ms) {
  AuState *a = state_of(sample);
  uint32_t offset = __Tone_convertMsToBytePos(&sample->actual, ms);
  // The position is in 16-bit output bytes, while the stream holds one byte per sample: output
  // byte 16000 is stream byte 8000.
  if (a->encoding == kEncodingMulaw) offset /= 2;
  // Keeps the remaining count from wrapping below zero.
  if (offset > a->size_at_open) offset = a->size_at_open;
  if (!stream_seek_to(sample->internal->stream, a->data_start + offset)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  a->bytes_left = a->size_at_open - offset;
  return 1;
}

int au_init() { return 1; }
void au_quit() {}

const char *au_extensions[] = {"AU", nullptr};

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_AU = {
    {au_extensions, "Sun/NeXT audio file format", kAuthor, kWebAddress},
    au_init,
    au_quit,
    au_open,
    au_close,
    au_read,
    au_rewind,
    au_seek};

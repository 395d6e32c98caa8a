// What the hub core and its decoders share behind the C interface: format facts, stream helpers and the
// texts more than one file reports.
#pragma once

#include <cstdint>

#include "decoderhub.h"
#include "suite/regular_file.h"

namespace tone {

inline constexpr const char *kOutOfMemory = "Out of memory";
inline constexpr const char *kIoError = "I/O error";
inline constexpr const char *kAuthor = "decoderhub developers";
inline constexpr const char *kWebAddress = "https://example.invalid/decoderhub";

inline constexpr uint16_t kBigEndianBit = 0x1000;
inline constexpr uint16_t kSignedBit = 0x8000;
inline constexpr uint16_t kSizeMask = 0x00FF;

inline int format_bits(uint16_t format) { return format & kSizeMask; }

// The six codes the decoders write and the conversion understands.
inline bool format_known(uint16_t format) {
  switch (format) {
    case AUDIO_U8:
    case AUDIO_S8:
    case AUDIO_U16LSB:
    case AUDIO_S16LSB:
    case AUDIO_U16MSB:
    case AUDIO_S16MSB: return true;
    default: return false;
  }
}

// The MP3 decoders' first test, skipped for the hint "MP3": the stream begins with an MPEG audio frame sync
// (0xFF, then a byte whose top four bits are set); the stream is left where it was.
bool mpeg_audio_sync(SDL_RWops *rw, const char *ext, const char *unreadable, const char *not_mpeg);

// SDL_RWFromFile of `name` for reading, but that a name which exists and is not a regular file (a pipe
// would block the open for ever, a device might never end) fails as a file SDL cannot open.
inline SDL_RWops *open_regular_rw(const char *name) {
  if (!suite::names_special_file(name)) return SDL_RWFromFile(name, "rb");
  SDL_SetError("Couldn't open %s", name);
  return nullptr;
}

inline int64_t stream_tell(SDL_RWops *rw) { return SDL_RWseek(rw, 0, RW_SEEK_CUR); }

// Seeks from the start and tells whether the stream landed there.
inline bool stream_seek_to(SDL_RWops *rw, int64_t pos) {
  return pos >= 0 && pos <= INT32_MAX && SDL_RWseek(rw, static_cast<int>(pos), RW_SEEK_SET) == pos;
}

inline bool read_exact(SDL_RWops *rw, void *dst, int n) { return n == 0 || SDL_RWread(rw, dst, n, 1) == 1; }

inline bool read_le16(SDL_RWops *rw, uint16_t *v) {
  uint8_t b[2];
  if (!read_exact(rw, b, 2)) return false;
  *v = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}
inline bool read_le32(SDL_RWops *rw, uint32_t *v) {
  uint8_t b[4];
  if (!read_exact(rw, b, 4)) return false;
  *v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}
inline bool read_be16(SDL_RWops *rw, uint16_t *v) {
  uint8_t b[2];
  if (!read_exact(rw, b, 2)) return false;
  *v = static_cast<uint16_t>(b[0] << 8 | b[1]);
  return true;
}
inline bool read_be32(SDL_RWops *rw, uint32_t *v) {
  uint8_t b[4];
  if (!read_exact(rw, b, 4)) return false;
  *v = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  return true;
}

// Four letters as the little-endian word a read_le32 of them yields.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8 | static_cast<uint8_t>(s[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// A decoder's refusal of a stream it has recognised as its format (past its magic number): when no decoder
// accepts the stream, the first such text is what the caller is told, rather than that no decoder knows it.
void refuse_recognised(const char *text);

// Runs a plan over one piece of a stream of frames of `channels` samples (the plan's target count):
// *frames_taken counts the frames its rate filters took from the pieces before, and grows by this piece's, so
// that pieces of any size convert to the frames of the whole. 0 at the stream's start.
int convert_piece(Tone_AudioCVT *cvt, int channels, uint64_t *frames_taken);

// The SPEEX decoder's float to sample conversion.
int16_t speex_sample(float x);

// Reads into the decoder's buffer with the bytes-left bookkeeping PCM-like decoders share.
uint32_t read_pcm_span(Tone_Sample *sample, uint32_t *bytes_left);

}  // namespace tone

// The AIFF decoder: uncompressed AIFF and AIFF-C, signed big-endian samples handed over unchanged.
#include <cstdlib>

#include "hub_internal.h"

namespace {

using namespace tone;

// The fields that each COMM chunk holds: channels (2 bytes), frame count (4), sample size (2) and
// rate (10). A chunk larger than this has a compression tag next.
constexpr uint32_t kCommBaseSize = 18;
constexpr int kMaxExponentLow = 28;

// The state behind one open sample. total_bytes and data_start stay fixed after aiff_open, while
// bytes_left falls as data is read; rewind and seek must set it together with the stream position.
struct AiffState {
  uint32_t compression;
  uint32_t total_bytes;
  int64_t data_start;
  uint32_t bytes_left;
};

AiffState *state_of(Tone_Sample *sample) { return static_cast<AiffState *>(sample->internal->private_state); }

// IFF chunks are padded to even sizes; the pad byte is not counted in the size.
bool find_chunk(SDL_RWops *rw, uint32_t id) {
  // Tags are read little-endian to compare with fourcc(), sizes big-endian as IFF stores them. On
  // success the stream stands at the chunk's size field, which the caller still has to read.
  // Running out of stream ends the search with false.
  for (;;) {
    uint32_t got, size;
    if (!read_le32(rw, &got)) return false;
    if (got == id) return true;
    if (!read_be32(rw, &size)) return false;
    // A chunk of 5 bytes is stepped over as 6. The sum is 64-bit, so a size near 4 GB doesn't
    // wrap.
    const int64_t next = stream_tell(rw) + size + (size & 1);
    if (!stream_seek_to(rw, next)) return false;
  }
}

// The top 31 bits of the 80-bit extended mantissa, scaled by the exponent; whole rates below 2^30 Hz.
uint32_t decode_rate(const uint8_t b[10]) {
  // Bytes 0x40 and b[1] stand for the exponent b[1] + 1. Anything outside the range yields 0,
  // which aiff_open rejects.
  if (b[0] != 0x40 || b[1] > kMaxExponentLow) return 0;
  // For 44100 Hz the bytes are 40 0E AC 44 and zeros: the mantissa is 0xAC44 << 15, and the shift
  // by 29 - 14 = 15 brings back 0xAC44, or 44100.
  const uint32_t mantissa = static_cast<uint32_t>(b[2]) << 23 | b[3] << 15 | b[4] << 7 | b[5] >> 1;
  return mantissa >> (29 - b[1]);
}

int fail(AiffState *a, const char *text) {
  free(a);
  __Tone_SetError(text);
  return 0;
}

int aiff_open(Tone_Sample *sample, const char *) {
  SDL_RWops *rw = sample->internal->stream;
  uint32_t word;
  if (!read_le32(rw, &word) || word != fourcc("FORM")) return fail(nullptr, "AIFF: Not a FORM file.");
  // The FORM size is read only to get past it; the next read overwrites it.
  if (!read_be32(rw, &word) || !read_le32(rw, &word) || (word != fourcc("AIFF") && word != fourcc("AIFC"))) {
    return fail(nullptr, "AIFF: Not an AIFF or AIFC file.");
  }
  // Both chunk searches start here, so COMM and SSND may come in either order.
  const int64_t first_chunk = stream_tell(rw);
  if (!find_chunk(rw, fourcc("COMM"))) return fail(nullptr, "AIFF: No common chunk.");
  uint32_t size, frames;
  uint16_t channels, bits;
  uint8_t rate_bytes[10];
  if (!read_be32(rw, &size) || !read_be16(rw, &channels) || !read_be32(rw, &frames) || !read_be16(rw, &bits) ||
      !read_exact(rw, rate_bytes, sizeof(rate_bytes))) {
    return fail(nullptr, "AIFF: Can't read common chunk.");
  }
  uint32_t compression = fourcc("NONE");
  if (size > kCommBaseSize && !read_le32(rw, &compression)) return fail(nullptr, "AIFF: Can't read common chunk.");
  if (channels == 0 || channels > UINT8_MAX) return fail(nullptr, "AIFF: Unsupported channel count.");
  sample->actual.channels = static_cast<uint8_t>(channels);
  sample->actual.rate = decode_rate(rate_bytes);
  uint32_t bytes_per_frame;
  if (bits <= 8) {
    sample->actual.format = AUDIO_S8;
    bytes_per_frame = channels;
  } else if (bits <= 16) {
    // Sizes from 9 to 16 bits take two bytes per sample, so a 12-bit stereo frame is 4 bytes.
    sample->actual.format = AUDIO_S16MSB;
    bytes_per_frame = 2u * channels;
  } else {
    return fail(nullptr, "AIFF: Unsupported sample size.");
  }
  if (sample->actual.rate == 0) return fail(nullptr, "AIFF: Unsupported sample rate.");
  auto *a = static_cast<AiffState *>(calloc(1, sizeof(AiffState)));
  if (a == nullptr) return fail(nullptr, kOutOfMemory);
  if (compression != fourcc("NONE")) return fail(a, "AIFF: Unsupported format");
  a->compression = compression;
  if (!stream_seek_to(rw, first_chunk) || !find_chunk(rw, fourcc("SSND"))) {
    return fail(a, "AIFF: No sound data chunk.");
  }
  uint32_t offset, block_size;
  if (!read_be32(rw, &size) || !read_be32(rw, &offset) || !read_be32(rw, &block_size) ||
      !stream_seek_to(rw, stream_tell(rw) + offset)) {
    return fail(a, "AIFF: Can't read sound data chunk.");
  }
  // The length comes from COMM: 1000 frames of 16-bit stereo make 4000 bytes. The product needs 64
  // bits before it is capped to fit the 32-bit counters.
  const uint64_t total = static_cast<uint64_t>(bytes_per_frame) * frames;
  a->total_bytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  a->bytes_left = a->total_bytes;
  // Taken after the SSND offset has been skipped, so rewind and seek land on the first sample.
  a->data_start = stream_tell(rw);
  sample->internal->private_state = a;
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  return 1;
}

void aiff_close(Tone_Sample *sample) { free(state_of(sample)); }

uint32_t aiff_read(Tone_Sample *sample) { return read_pcm_span(sample, &state_of(sample)->bytes_left); }

int aiff_rewind(Tone_Sample *sample) {
  AiffState *a = state_of(sample);
  if (!stream_seek_to(sample->internal->stream, a->data_start)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  a->bytes_left = a->total_bytes;
  return 1;
}

int aiff_seek(Tone_Sample *sample, uint32_t ms) {
  AiffState *a = state_of(sample);
  uint32_t offset = __Tone_convertMsToBytePos(&sample->actual, ms);
  // Without the cap the subtraction below would wrap. A seek past the end leaves bytes_left at 0.
  if (offset > a->total_bytes) offset = a->total_bytes;
  if (!stream_seek_to(sample->internal->stream, a->data_start + offset)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  // Changed only once the stream has moved, so a failed seek keeps the old count.
  a->bytes_left = a->total_bytes - offset;
  return 1;
}

int aiff_init() { return 1; }
void aiff_quit() {}

const char *aiff_extensions[] = {"AIFF", nullptr};

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_AIFF = {
    {aiff_extensions, "Audio Interchange File Format", kAuthor, kWebAddress},
    aiff_init,
    aiff_quit,
    aiff_open,
    aiff_close,
    aiff_read,
    aiff_rewind,
    aiff_seek};

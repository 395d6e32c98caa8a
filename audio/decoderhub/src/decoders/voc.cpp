// The VOC decoder: Creative Voice files, a signature and a chain of typed blocks of PCM, silence, markers
// and loop marks; the PCM is handed over unchanged.
#include <cstdlib>
#include <cstring>

#include "hub_internal.h"

namespace {

using namespace tone;

// The text is 19 characters plus the 0x1A byte, which makes the 20 bytes voc_open compares; the
// literal's closing NUL is not part of kSignatureSize.
constexpr char kSignature[] = "Creative Voice File\x1A";
constexpr int kSignatureSize = 20;
// Means that no block has set a rate yet. A time-constant byte ends at 255 and an extended code at
// 65535, so neither can be mistaken for it.
constexpr uint32_t kRateUnset = 0xFFFFFFFF;
// Unsigned 8-bit samples rest at the middle of their range, so filling with zero bytes would give
// the lowest level instead of silence.
constexpr uint8_t kSilence8 = 0x80;

// The values are the type bytes as stored in the file. A type without a name here reaches the
// default branch of voc_next_block.
enum BlockType : uint8_t {
  kTerminator = 0,
  kSoundData = 1,
  kContinuation = 2,
  kSilenceBlock = 3,
  kMarker = 4,
  kExtended = 8,
  kNewSoundData = 9,
};

// Body bytes a block type reads before its samples.
constexpr uint32_t kSoundDataHead = 2;
constexpr uint32_t kSilenceHead = 3;
constexpr uint32_t kMarkerHead = 2;
constexpr uint32_t kExtendedHead = 4;
// Made up of 4 rate bytes, 1 byte of sample bits, 1 byte of channels and the 6 bytes that are
// skipped.
constexpr uint32_t kNewSoundHead = 12;
constexpr int kNewSoundSkipped = 6;

// voc_next_block fills this from the block heads and voc_transfer uses up the bytes. The format
// fields survive a rewind or seek, so blocks met again are checked against the same rate.
struct VocState {
  // Bytes the current block still has to give. In a silence block they are made up, not read from
  // the stream. Zero sends voc_next_block on to the next head.
  uint32_t remaining;
  // The raw code, not a rate in Hz: a time-constant byte, a 16-bit extended code or, from a
  // new-format block, the Hz value itself.
  uint32_t rate_value;
  int in_silence;
  // Stays 0 until a sound data block has been read, which voc_open uses to detect a chain that
  // gave no format.
  uint32_t sample_bytes;
  uint8_t channels;
  // Set by an extended block: the sound data block after it must not replace the rate and channels
  // that the extended block gave.
  int await_data;
  // Write position in the buffer during voc_read. A seek advances it too, but writes nothing.
  uint32_t fill;
  int64_t first_block;
  int io_failed;
};

VocState *state_of(Tone_Sample *sample) { return static_cast<VocState *>(sample->internal->private_state); }

// For reads inside a block body, where missing bytes are a fault. The flag lets voc_read report
// ERROR and not EOF.
bool voc_read_exact(SDL_RWops *rw, VocState *v, void *dst, int n) {
  if (!read_exact(rw, dst, n)) {
    v->io_failed = 1;
    __Tone_SetError("VOC: i/o error");
    return false;
  }
  return true;
}

// Reads the bytes instead of seeking over them, so a file that stops inside the skipped part is
// noticed here.
bool skip_bytes(SDL_RWops *rw, VocState *v, uint32_t n) {
  uint8_t byte;
  for (; n > 0; --n) {
    if (!voc_read_exact(rw, v, &byte, 1)) return false;
  }
  return true;
}

bool block_too_short() {
  __Tone_SetError("VOC: Block too short.");
  return false;
}

// The silence period in bytes at the stream's rate. A stored value from a time-constant byte scales by
// time constants; one from an extended or new-format block is not a time constant, so go through Hz.
uint32_t silence_length(const Tone_Sample *sample, const VocState *v, uint8_t tc, uint16_t period) {
  if (v->rate_value == kRateUnset || v->rate_value == tc) return period;
  uint32_t scaled;
  if (v->rate_value < 256) {
    // A time constant tc means 256 - tc microseconds per sample. A period of 1000 at tc 156 (100
    // us) in a stream with code 206 (50 us) gives 100 * 1000 / 50 = 2000.
    scaled = (256u - tc) * period / (256u - v->rate_value);
  } else {
    // The same duration taken through Hz: a period of 1000 at tc 156 in a 22050 Hz stream gives
    // 1000 * 22050 * 100 / 1000000 = 2205. The product can exceed 32 bits, hence the wide type.
    scaled = static_cast<uint32_t>(static_cast<uint64_t>(period) * sample->actual.rate * (256u - tc) / 1000000u);
  }
  return scaled & 0xFFFF;
}

bool rate_conflict(const VocState *v, uint32_t value) { return v->rate_value != kRateUnset && v->rate_value != value; }

// 1: a block yields bytes or the chain ended; 0: an error, text set.
bool voc_next_block(Tone_Sample *sample, VocState *v) {
  SDL_RWops *rw = sample->internal->stream;
  // With bytes left in the current block the loop is not entered, so callers may call this after
  // each transfer without losing their place.
  while (v->remaining == 0) {
    // Only a new block ends the silence; a long silence spans several reads.
    v->in_silence = 0;
    uint8_t type;
    uint8_t len_bytes[3];
    // A stream that ends where a head should start counts as the end of the chain. Plain
    // read_exact is used so that io_failed stays clear.
    if (!read_exact(rw, &type, 1) || type == kTerminator) return true;
    if (!read_exact(rw, len_bytes, 3)) return true;
    // The length is 24-bit little-endian and counts the body without the type and length bytes: 02
    // 01 00 is 258.
    const uint32_t length = len_bytes[0] | len_bytes[1] << 8 | static_cast<uint32_t>(len_bytes[2]) << 16;
    uint8_t b[4];
    switch (type) {
      case kSoundData: {
        if (length < kSoundDataHead) return block_too_short();
        if (!voc_read_exact(rw, v, b, 1)) return false;
        const uint8_t tc = b[0];
        // After an extended block the time constant is read past but not used.
        if (!v->await_data) {
          if (tc == 0) {
            __Tone_SetError("VOC: Sample rate is zero?");
            return false;
          }
          if (rate_conflict(v, tc)) {
            __Tone_SetError("VOC sample rate codes differ");
            return false;
          }
          v->rate_value = tc;
          v->channels = 1;
          sample->actual.channels = 1;
          // The divisor is at least 1, because tc is a byte. A tc of 156 gives 1000000 / 100 =
          // 10000 Hz.
          sample->actual.rate = static_cast<uint32_t>(1000000.0 / (256 - tc));
        }
        if (!voc_read_exact(rw, v, b, 1)) return false;
        if (b[0] != 0) {
          __Tone_SetError("VOC: only supports 8-bit data");
          return false;
        }
        v->await_data = 0;
        v->sample_bytes = 1;
        v->remaining = length - kSoundDataHead;
        return true;
      }
      // A continuation has no head of its own: the whole body is samples in the format already
      // set.
      case kContinuation: v->remaining = length; return true;
      case kSilenceBlock: {
        if (length < kSilenceHead) return block_too_short();
        if (!voc_read_exact(rw, v, b, 3)) return false;
        const uint16_t period = static_cast<uint16_t>(b[0] | b[1] << 8);
        const uint8_t tc = b[2];
        if (tc == 0) {
          __Tone_SetError("VOC: silence sample rate is zero");
          return false;
        }
        const uint32_t n = silence_length(sample, v, tc, period);
        if (v->rate_value == kRateUnset) v->rate_value = tc;
        v->in_silence = 1;
        v->remaining = n;
        return true;
      }
      case kMarker:
        if (!voc_read_exact(rw, v, b, kMarkerHead)) return false;
        if (!skip_bytes(rw, v, length > kMarkerHead ? length - kMarkerHead : 0)) return false;
        break;
      case kExtended: {
        if (length < kExtendedHead) return block_too_short();
        v->await_data = 1;
        if (!voc_read_exact(rw, v, b, 4)) return false;
        const uint32_t tc16 = b[0] | b[1] << 8;
        if (tc16 == 0) {
          __Tone_SetError("VOC: sample rate is zero");
          return false;
        }
        if (rate_conflict(v, tc16)) {
          __Tone_SetError("VOC: sample rate codes differ");
          return false;
        }
        v->rate_value = tc16;
        if (b[2] != 0) {
          __Tone_SetError("VOC: only supports 8-bit data");
          return false;
        }
        v->channels = b[3] != 0 ? 2 : 1;
        sample->actual.channels = v->channels;
        // The code covers the channels together, so their number divides the result: 55536 with
        // two channels gives 256000000 / 10000 / 2 = 12800 Hz. The channels must therefore be
        // known first.
        sample->actual.rate = 256000000u / (65536u - tc16) / v->channels;
        break;
      }
      case kNewSoundData: {
        if (length < kNewSoundHead) return block_too_short();
        uint32_t rate;
        if (!voc_read_exact(rw, v, b, 4)) return false;
        // The top byte is widened to unsigned before the shift, since 24 places could move a bit
        // into the sign of an int.
        rate = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        if (rate == 0) {
          __Tone_SetError("VOC: Sample rate is zero?");
          return false;
        }
        if (rate_conflict(v, rate)) {
          __Tone_SetError("VOC: sample rate codes differ");
          return false;
        }
        v->rate_value = rate;
        sample->actual.rate = rate;
        if (!voc_read_exact(rw, v, b, 2)) return false;
        if (b[0] == 8) {
          v->sample_bytes = 1;
        } else if (b[0] == 16) {
          v->sample_bytes = 2;
        } else {
          __Tone_SetError("VOC: unknown data size");
          return false;
        }
        v->channels = b[1];
        if (!skip_bytes(rw, v, kNewSoundSkipped)) return false;
        v->remaining = length - kNewSoundHead;
        return true;
      }
      default:
        // Stepping over the body by its length keeps the chain in step, so unnamed block types do
        // not stop the sound.
        if (!skip_bytes(rw, v, length)) return false;
        break;
    }
  }
  return true;
}

// Moves at most `max` bytes within one block, into the buffer when filling, else by skipping for
// voc_seek. Returns the bytes moved; 0 means the end or a failure. Callers loop to cross block
// borders.
uint32_t voc_transfer(Tone_Sample *sample, VocState *v, bool filling, uint32_t max) {
  SDL_RWops *rw = sample->internal->stream;
  if (v->remaining == 0 && (!voc_next_block(sample, v) || v->remaining == 0)) return 0;
  const uint32_t n = v->remaining < max ? v->remaining : max;
  auto *buffer = static_cast<uint8_t *>(sample->internal->buffer);
  // Silence has no bytes in the stream, so the stream position must stay where it is, at the next
  // block's head.
  if (v->in_silence) {
    if (filling) memset(buffer + v->fill, v->sample_bytes == 2 ? 0x00 : kSilence8, n);
    v->remaining -= n;
    v->fill += n;
    return n;
  }
  uint32_t count;
  if (filling) {
    const int got = SDL_RWread(rw, buffer + v->fill, 1, static_cast<int>(n));
    count = got > 0 ? static_cast<uint32_t>(got) : 0;
    if (count < n) {
      v->io_failed = 1;
      __Tone_SetError("VOC: i/o error");
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
    }
  } else {
    const int64_t pos = stream_tell(rw);
    if (pos < 0) return 0;
    const int64_t moved = SDL_RWseek(rw, static_cast<int>(n), RW_SEEK_CUR);
    if (moved < 0) {
      __Tone_SetError("VOC: seek error");
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
      count = 0;
    } else {
      // Counts what the stream really moved, which is why the position was taken before the seek.
      count = static_cast<uint32_t>(moved - pos);
    }
  }
  v->remaining -= count;
  v->fill += count;
  return count;
}

int voc_open(Tone_Sample *sample, const char *) {
  SDL_RWops *rw = sample->internal->stream;
  char signature[kSignatureSize];
  if (!read_exact(rw, signature, kSignatureSize)) {
    __Tone_SetError("VOC: i/o error");
    return 0;
  }
  if (memcmp(signature, kSignature, kSignatureSize) != 0) {
    __Tone_SetError("VOC: Wrong signature; not a VOC file.");
    return 0;
  }
  uint16_t offset;
  // The 16-bit offset is counted from the start of the file, so header fields between it and the
  // first block need no reading.
  if (!read_le16(rw, &offset) || !stream_seek_to(rw, offset)) {
    __Tone_SetError("VOC: Failed to seek to data block.");
    return 0;
  }
  auto *v = static_cast<VocState *>(calloc(1, sizeof(VocState)));
  if (v == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  v->first_block = stream_tell(rw);
  v->rate_value = kRateUnset;
  // Opening the first block here yields the format. The hub calls close only after a successful
  // open, so from here on a refusal must free the state itself.
  if (!voc_next_block(sample, v)) {
    free(v);
    return 0;
  }
  // A chain that begins with silence gives no format; it is refused like one without sound.
  if (v->rate_value == kRateUnset || v->sample_bytes == 0 || sample->actual.rate == 0) {
    __Tone_SetError("VOC: data had no sound!");
    free(v);
    return 0;
  }
  sample->actual.format = v->sample_bytes == 2 ? AUDIO_S16LSB : AUDIO_U8;
  sample->actual.channels = v->channels;
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  sample->internal->private_state = v;
  return 1;
}

void voc_close(Tone_Sample *sample) { free(state_of(sample)); }

uint32_t voc_read(Tone_Sample *sample) {
  VocState *v = state_of(sample);
  const uint32_t size = sample->internal->buffer_size;
  v->fill = 0;
  while (v->fill < size) {
    // The next head is read as soon as a block runs out, so one call can fill the buffer from
    // several short blocks.
    if (voc_transfer(sample, v, true, size - v->fill) == 0 || !voc_next_block(sample, v)) {
      sample->flags |= v->io_failed ? TONE_SAMPLEFLAG_ERROR : TONE_SAMPLEFLAG_EOF;
      break;
    }
  }
  return v->fill;
}

int voc_rewind(Tone_Sample *sample) {
  VocState *v = state_of(sample);
  if (!stream_seek_to(sample->internal->stream, v->first_block)) {
    __Tone_SetError(kIoError);
    return 0;
  }
  // Dropping the rest of the old block makes the next transfer read a head at first_block;
  // voc_next_block then clears in_silence as well.
  v->remaining = 0;
  return 1;
}

// Blocks have no index, so the target is reached by walking from the first one. At 10000 Hz, 8-bit
// mono, 500 ms is 5000 bytes: a first block of 3000 is passed whole, then 2000 of the next.
int voc_seek(Tone_Sample *sample, uint32_t ms) {
  VocState *v = state_of(sample);
  SDL_RWops *rw = sample->internal->stream;
  uint32_t offset = __Tone_convertMsToBytePos(&sample->actual, ms);
  const int64_t saved_pos = stream_tell(rw);
  const uint32_t saved_remaining = v->remaining;
  const int saved_silence = v->in_silence;
  const uint32_t saved_flags = sample->flags;
  if (!voc_rewind(sample)) return 0;
  v->fill = 0;
  while (offset > 0) {
    const uint32_t moved = voc_transfer(sample, v, false, offset);
    if (moved == 0 || !voc_next_block(sample, v)) {
      stream_seek_to(rw, saved_pos);
      v->remaining = saved_remaining;
      v->in_silence = saved_silence;
      // voc_transfer may have raised ERROR during the walk, and a refused seek must not leave the
      // sample unable to decode.
      sample->flags = saved_flags;
      // When voc_next_block failed after a move, its own more exact text is kept.
      if (moved == 0) __Tone_SetError("VOC: Seek past the end of the data.");
      return 0;
    }
    offset -= moved;
  }
  return 1;
}

int voc_init() { return 1; }
void voc_quit() {}

const char *voc_extensions[] = {"VOC", nullptr};

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_VOC = {
    {voc_extensions, "Creative Labs Voice format", kAuthor, kWebAddress},
    voc_init,
    voc_quit,
    voc_open,
    voc_close,
    voc_read,
    voc_rewind,
    voc_seek};

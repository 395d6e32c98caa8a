// The OGG decoder: Ogg Vorbis through lossyfile, which reads the sample's stream by four callbacks and
// writes PCM in the sample's own format.
#include <climits>
#include <cstdlib>

#include "hub_internal.h"
#include "lossyfile.h"

namespace {

using namespace tone;

// Decodes through an ov_file that is allocated in open, kept as the sample's private state and
// released in close. The library reaches the stream through the callbacks below, while ogg_read
// gathers as many decoded pieces as the buffer holds and turns the last result into the sample's
// flags. The output format is settled once in open, and each read derives its word size, sign and
// byte order from it.
constexpr uint16_t kDefaultFormat = AUDIO_S16LSB;
// A stream that yields nothing but holes is broken, not holed.
constexpr int kMaxHolesInARow = 64;

size_t cb_read(void *ptr, size_t size, size_t nmemb, void *source) {
  // Both counts are passed on as int, so larger ones are answered as no data.
  if (size > INT_MAX || nmemb > INT_MAX) return 0;
  const int n = SDL_RWread(static_cast<SDL_RWops *>(source), ptr, static_cast<int>(size), static_cast<int>(nmemb));
  // A failed read is no data, never a huge count.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

int cb_seek(void *source, int64_t offset, int whence) {
  // The offset is narrowed to int below; refusing a wider one keeps the seek from landing
  // somewhere else.
  if (offset > INT_MAX || offset < INT_MIN) return -1;
  return SDL_RWseek(static_cast<SDL_RWops *>(source), static_cast<int>(offset), whence);
}

// Leaves the stream open: it belongs to the sample, not to the ov_file.
int cb_close(void *) { return 0; }

int64_t cb_tell(void *source) { return SDL_RWseek(static_cast<SDL_RWops *>(source), 0, RW_SEEK_CUR); }

int ogg_init() { return 1; }
void ogg_quit() {}

int ogg_open(Tone_Sample *sample, const char *) {
  auto *vf = static_cast<ov_file *>(calloc(1, sizeof(ov_file)));
  if (vf == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  const ov_io_callbacks callbacks = {cb_read, cb_seek, cb_close, cb_tell};
  if (ov_open_callbacks(sample->internal->stream, vf, nullptr, 0, callbacks) != 0) {
    free(vf);
    __Tone_SetError("OGG: Not valid Ogg Vorbis data.");
    return 0;
  }
  const vorbis_info *info = ov_info(vf, -1);
  // From here on the ov_file is open, so ov_clear has to come before free; after a failed open
  // above the memory alone is released.
  if (info == nullptr) {
    ov_clear(vf);
    free(vf);
    __Tone_SetError("OGG: failed to retrieve bitstream info");
    return 0;
  }
  sample->actual.rate = static_cast<uint32_t>(info->rate);
  sample->actual.channels = static_cast<uint8_t>(info->channels);
  // lossyfile writes 8- and 16-bit words only; any other request gets 16-bit data labelled as such.
  const uint16_t wanted = sample->desired.format;
  sample->actual.format = format_known(wanted) ? wanted : kDefaultFormat;
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  sample->internal->private_state = vf;
  return 1;
}

void ogg_close(Tone_Sample *sample) {
  auto *vf = static_cast<ov_file *>(sample->internal->private_state);
  if (vf == nullptr) return;
  ov_clear(vf);
  free(vf);
}

uint32_t ogg_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  auto *vf = static_cast<ov_file *>(in->private_state);
  const uint16_t format = sample->actual.format;
  const int big = (format & kBigEndianBit) ? 1 : 0;
  const int word = format_bits(format) / 8;
  const int is_signed = (format & kSignedBit) ? 1 : 0;
  char *buffer = static_cast<char *>(in->buffer);
  const uint32_t size = in->buffer_size;

  uint32_t gathered = 0;
  int holes = 0;
  // Starts positive, so that a loop that never runs is not taken for an error.
  int32_t last = 1;
  while (gathered < size) {
    int bitstream = 0;
    const uint32_t room = size - gathered;
    last = ov_read(vf, buffer + gathered, room > INT_MAX ? INT_MAX : static_cast<int>(room), big, word, is_signed,
                   &bitstream);
    // The count is of holes in a row, as decoded data sets it back to 0. The 65th falls through to
    // the break with a negative result and ends the read as an error.
    if (last == OV_GAP && ++holes <= kMaxHolesInARow) {
      // A recoverable hole: say so and decode on.
      __Tone_SetError("OGG: Hole in the data; decoding continues.");
      continue;
    }
    if (last <= 0) break;
    holes = 0;
    gathered += static_cast<uint32_t>(last);
  }
  // Bytes gathered before a failure are still returned, along with the error flag.
  if (last < 0) {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
  } else if (gathered == 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
  } else if (gathered < size) {
    sample->flags |= TONE_SAMPLEFLAG_EAGAIN;
  }
  return gathered;
}

int ogg_rewind(Tone_Sample *sample) {
  if (ov_raw_seek(static_cast<ov_file *>(sample->internal->private_state), 0) < 0) {
    __Tone_SetError(kIoError);
    return 0;
  }
  return 1;
}

int ogg_seek(Tone_Sample *sample, uint32_t ms) {
  // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s, not 1.
  if (ov_time_seek(static_cast<ov_file *>(sample->internal->private_state), ms / 1000.0) < 0) {
    __Tone_SetError(kIoError);
    return 0;
  }
  return 1;
}

const char *ogg_extensions[] = {"OGG", nullptr};

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_OGG = {
    {ogg_extensions, "Ogg Vorbis audio through lossyfile", kAuthor, kWebAddress},
    ogg_init,
    ogg_quit,
    ogg_open,
    ogg_close,
    ogg_read,
    ogg_rewind,
    ogg_seek};

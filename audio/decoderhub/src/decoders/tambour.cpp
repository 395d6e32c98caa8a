// The TAMBOUR decoder: tambour loads the module through a reader over the sample's stream, and its software
// mixer renders the PCM into the hub's buffer. tambour plays one current module at a time, so every read
// makes its sample's module current; TAMBOUR samples must not be decoded on two threads at once. The mixing
// rate is fixed by the first open after init, and a song cannot seek (tambour keeps no time index).
#include <algorithm>
#include <cstdlib>

#include "hub_internal.h"
#include "tambour.h"

namespace {

using namespace tone;

const char *tambour_extensions[] = {"669", "AMF", "DSM", "FAR", "GDM", "IMF", "IT",  "M15", "MED",  "MOD",
                                    "MTM", "OKT", "S3M", "STM", "STX", "ULT", "UNI", "XM",  nullptr};
constexpr const char *kNotModule = "TAMBOUR: Not a module file.";
constexpr const char *kNoSeek = "TAMBOUR: Seeking not implemented";
constexpr uint16_t kModeBits = 0x0009;  // 16-bit output, music mixed in software
constexpr uint32_t kDefaultRate = 44100;
constexpr uint32_t kLeastRate = 4000;  // tambour mixes any slower rate at this one
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo
constexpr uint32_t kPiecesPerSecond = 100;

// A sample's state: its module, and the frames mixed since the song's start, which place the pieces the
// song is mixed in (a piece is a hundredth of a second).
struct TambourState {
  Tambour_Module *module;
  uint64_t mixed;
};

// tambour's reader record, then the hub's fields.
struct Tone_TambourReader {
  Tambour_Reader core;
  Tone_Sample *sample;
  int end;
};

SDL_RWops *stream_of(Tambour_Reader *r) { return reinterpret_cast<Tone_TambourReader *>(r)->sample->internal->stream; }
TambourState *state_of(Tone_Sample *sample) { return static_cast<TambourState *>(sample->internal->private_state); }

int32_t reader_seek(Tambour_Reader *r, int32_t offset, int32_t whence) {
  return SDL_RWseek(stream_of(r), offset, whence);
}
int32_t reader_tell(Tambour_Reader *r) { return SDL_RWtell(stream_of(r)); }
int reader_read(Tambour_Reader *r, void *buffer, size_t size) {
  if (size > INT32_MAX) return 0;
  return SDL_RWread(stream_of(r), buffer, static_cast<int>(size), 1) == 1 ? 1 : 0;
}
int32_t reader_get(Tambour_Reader *r) {
  uint8_t byte = 0;
  return SDL_RWread(stream_of(r), &byte, 1, 1) == 1 ? byte : -1;
}
int reader_eof(Tambour_Reader *r) {
  return SDL_RWtell(stream_of(r)) == reinterpret_cast<Tone_TambourReader *>(r)->end ? 1 : 0;
}

int tambour_init() {
  Tambour_RegisterDriver(&drv_nos);
  if (char *loaders = Tambour_InfoLoader()) {
    Tambour_free(loaders);
  } else {
    Tambour_RegisterAllLoaders();
  }
  md_mode |= kModeBits;
  md_mixfreq = 0;
  md_reverb = 1;
  if (Tambour_Init("") == 0) return 1;
  __Tone_SetError(Tambour_strerror(Tambour_errno));
  return 0;
}

void tambour_quit() {
  Tambour_Exit();
  md_mixfreq = 0;
}

int tambour_open(Tone_Sample *sample, const char *) {
  auto *reader = static_cast<Tone_TambourReader *>(std::calloc(1, sizeof(Tone_TambourReader)));
  if (reader == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  reader->core = {reader_seek, reader_tell, reader_read, reader_get, reader_eof, 0, 0};
  reader->sample = sample;
  SDL_RWops *rw = sample->internal->stream;
  const int start = SDL_RWseek(rw, 0, RW_SEEK_CUR);
  const int end = start < 0 ? -1 : SDL_RWseek(rw, 0, RW_SEEK_END);
  if (start < 0 || end < 0 || SDL_RWseek(rw, start, RW_SEEK_SET) < 0) {
    std::free(reader);
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  reader->end = end;
  Tambour_Module *module = Player_LoadGeneric(&reader->core, 64, 0);
  std::free(reader);
  if (module == nullptr) {
    __Tone_SetError(kNotModule);
    return 0;
  }
  auto *state = static_cast<TambourState *>(std::calloc(1, sizeof(TambourState)));
  if (state == nullptr) {
    Player_Free(module);
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  state->module = module;
  module->extended_speed = 1;
  module->panning_enabled = 1;
  module->wrap_at_end = 0;
  module->allow_backward_jumps = 0;
  if (md_mixfreq == 0) {
    // A rate tambour's 16-bit setting cannot hold is rendered at 44100 Hz, one below tambour's least at
    // that least; the hub converts.
    const uint32_t want = sample->desired.rate;
    md_mixfreq = static_cast<uint16_t>(want == 0 || want > 65535 ? kDefaultRate
                                       : want < kLeastRate       ? kLeastRate
                                                                 : want);
  }
  sample->actual = {AUDIO_S16LSB, 2, md_mixfreq};
  sample->internal->private_state = state;
  Player_Start(module);
  Player_SetPosition(0);
  sample->flags = 0;
  return 1;
}

void tambour_close(Tone_Sample *sample) {
  TambourState *state = state_of(sample);
  Player_Free(state->module);
  std::free(state);
}

uint32_t tambour_read(Tone_Sample *sample) {
  TambourState *state = state_of(sample);
  Player_Start(state->module);
  // The song ends at a tick inside a mix: it is mixed in pieces counted from its start and stops after the
  // piece in which it ended, so its last frame is one frame whatever the buffer sizes and the rate, and what
  // follows the end stays under a piece.
  const uint64_t piece = std::max<uint32_t>(md_mixfreq / kPiecesPerSecond, 1);
  auto ended = [&] { return !Player_Active() && state->mixed % piece == 0; };
  if (ended()) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
    return 0;
  }
  Tone_SampleInternal *in = sample->internal;
  auto *out = static_cast<uint8_t *>(in->buffer);
  const uint32_t room = in->buffer_size / kFrameBytes;
  uint32_t done = 0;
  while (done < room && !ended()) {
    const auto frames = static_cast<uint32_t>(std::min<uint64_t>(piece - state->mixed % piece, room - done));
    const uint32_t n = VC_WriteBytes(out + done * kFrameBytes, frames * kFrameBytes) / kFrameBytes;
    if (n == 0) break;
    done += n;
    state->mixed += n;
  }
  return done * kFrameBytes;
}

int tambour_rewind(Tone_Sample *sample) {
  TambourState *state = state_of(sample);
  Player_Start(state->module);
  Player_SetPosition(0);
  state->mixed = 0;
  return 1;
}

int tambour_seek(Tone_Sample *, uint32_t) {
  __Tone_SetError(kNoSeek);
  return 0;
}

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_TAMBOUR = {
    {tambour_extensions, "Play modules through Tambour", kAuthor, kWebAddress},
    tambour_init,
    tambour_quit,
    tambour_open,
    tambour_close,
    tambour_read,
    tambour_rewind,
    tambour_seek};

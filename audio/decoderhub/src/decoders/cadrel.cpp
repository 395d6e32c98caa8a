// The CADREL decoder: tracker modules loaded whole into cadrel and rendered by it. cadrel's settings are
// process-wide, so every open CADREL sample shares one output format: the first open fixes it until the
// last one closes. Opens and closes take the lock; reads of different samples run without it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cadrel.h"
#include "hub_internal.h"

namespace {

using namespace tone;

const char *cadrel_extensions[] = {"669", "AMF", "AMS", "DBM", "DMF", "DSM", "FAR", "IT",  "MDL", "MED", "MOD",
                                   "MT2", "MTM", "OKT", "PTM", "PSM", "S3M", "STM", "ULT", "UMX", "XM",  nullptr};
constexpr const char *kNotModule = "CADREL: Not a module file.";
constexpr uint32_t kReadStep = 65536;
constexpr uint32_t kDefaultRate = 44100;
// cadrel mixes at these rates and no others (it moves a rate outside them to the nearer end); the hub
// converts to the rest.
constexpr uint32_t kLeastRate = 4000;
constexpr uint32_t kMostRate = 192000;

Cadrel_Settings settings;
Tone_AudioInfo current;
int loaded;
SDL_mutex *lock;

Cadrel_File *module_of(Tone_Sample *sample) { return static_cast<Cadrel_File *>(sample->internal->private_state); }

bool is_own_extension(const char *ext) {
  if (ext == nullptr) return false;
  for (const char **e = cadrel_extensions; *e != nullptr; ++e) {
    if (__Tone_strcasecmp(ext, *e) == 0) return true;
  }
  return false;
}

// The whole stream in one block grown 64 KB at a time; null when memory runs out.
uint8_t *read_all(SDL_RWops *rw, uint32_t *length) {
  uint32_t size = kReadStep, used = 0;
  uint8_t *block = static_cast<uint8_t *>(std::malloc(size));
  if (block == nullptr) return nullptr;
  for (;;) {
    if (used == size) {
      if (size > UINT32_MAX - kReadStep) {
        std::free(block);
        return nullptr;
      }
      uint8_t *grown = static_cast<uint8_t *>(std::realloc(block, size + kReadStep));
      if (grown == nullptr) {
        std::free(block);
        return nullptr;
      }
      block = grown;
      size += kReadStep;
    }
    const int got = SDL_RWread(rw, block + used, 1, static_cast<int>(size - used));
    if (got <= 0) break;
    used += static_cast<uint32_t>(got);
  }
  *length = used;
  return block;
}

int cadrel_init() {
  settings = {31, 2, 16, static_cast<int32_t>(kDefaultRate), 3, 30, 100, 40, 30, 20, 20, 0};
  current = {AUDIO_S16LSB, 2, kDefaultRate};
  loaded = 0;
  lock = SDL_CreateMutex();
  Cadrel_SetSettings(&settings);
  return 1;
}

void cadrel_quit() {
  SDL_DestroyMutex(lock);
  lock = nullptr;
}

int cadrel_open(Tone_Sample *sample, const char *ext) {
  if (!is_own_extension(ext)) {
    __Tone_SetError(kNotModule);
    return 0;
  }
  uint32_t length = 0;
  uint8_t *image = read_all(sample->internal->stream, &length);
  if (image == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  SDL_mutexP(lock);
  if (loaded == 0) {
    Tone_AudioInfo want = sample->desired;
    if (want.rate == 0) want.rate = kDefaultRate;
    want.rate = std::clamp(want.rate, kLeastRate, kMostRate);
    // cadrel renders one, two or four channels; the hub converts the rest from two.
    if (want.channels != 1 && want.channels != 2 && want.channels != 4) want.channels = 2;
    if (want.format == 0) want.format = AUDIO_S16LSB;
    const int bits = format_bits(want.format) == 8 ? 8 : 16;
    settings.bits = bits;
    settings.channels = want.channels;
    settings.frequency = static_cast<int32_t>(want.rate);
    Cadrel_SetSettings(&settings);
    current = {static_cast<uint16_t>(bits == 8 ? AUDIO_U8 : AUDIO_S16LSB), want.channels, want.rate};
  }
  sample->actual = current;
  Cadrel_File *module = Cadrel_Load(image, static_cast<int32_t>(length));
  std::free(image);
  if (module == nullptr) {
    SDL_mutexV(lock);
    __Tone_SetError(kNotModule);
    return 0;
  }
  ++loaded;
  SDL_mutexV(lock);
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  sample->internal->private_state = module;
  return 1;
}

void cadrel_close(Tone_Sample *sample) {
  if (lock != nullptr) SDL_mutexP(lock);
  --loaded;
  if (lock != nullptr) SDL_mutexV(lock);
  Cadrel_Unload(module_of(sample));
}

uint32_t cadrel_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  const int32_t got = Cadrel_Read(module_of(sample), in->buffer, static_cast<int32_t>(in->buffer_size));
  if (got <= 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
    return 0;
  }
  return static_cast<uint32_t>(got);
}

int cadrel_rewind(Tone_Sample *sample) {
  Cadrel_Seek(module_of(sample), 0);
  return 1;
}

int cadrel_seek(Tone_Sample *sample, uint32_t ms) {
  Cadrel_Seek(module_of(sample), ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms));
  return 1;
}

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_CADREL = {
    {cadrel_extensions, "Play modules through Cadrel", kAuthor, kWebAddress},
    cadrel_init,
    cadrel_quit,
    cadrel_open,
    cadrel_close,
    cadrel_read,
    cadrel_rewind,
    cadrel_seek};

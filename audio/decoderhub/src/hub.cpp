// The hub core: initialisation, the decoder table and its try order, sample life, decoding calls and the
// per-thread error texts.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "decoder_table.h"
#include "hub_internal.h"

static_assert(sizeof(Tone_AudioInfo) == 8 && offsetof(Tone_AudioInfo, rate) == 4);
static_assert(sizeof(Tone_DecoderInfo) == 32);
static_assert(offsetof(Tone_Sample, desired) == 16 && offsetof(Tone_Sample, actual) == 24 &&
              offsetof(Tone_Sample, buffer) == 32 && offsetof(Tone_Sample, flags) == 44 && sizeof(Tone_Sample) == 48);
static_assert(offsetof(Tone_DecoderFunctions, init) == 32 && sizeof(Tone_DecoderFunctions) == 88);
static_assert(offsetof(Tone_AudioCVT, rate_step) == 8 && offsetof(Tone_AudioCVT, filters) == 48 &&
              offsetof(Tone_AudioCVT, filter_index) == 208 && sizeof(Tone_AudioCVT) == 216);
static_assert(offsetof(Tone_SampleInternal, buffer) == 248 && sizeof(Tone_SampleInternal) == 272);

namespace {

using namespace tone;

constexpr uint32_t kErrorTextSize = 128;
constexpr uint32_t kHighFlags = TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR | TONE_SAMPLEFLAG_EAGAIN;
constexpr uint32_t kInitAudio = 0x10;

constexpr const char *kNotInitialized = "Not initialized";
constexpr const char *kInvalidArgument = "Invalid argument";
constexpr const char *kAlreadyError = "Previous decoding already caused an error";
constexpr const char *kAlreadyEof = "Previous decoding already triggered EOF";

struct DecoderEntry {
  int available;
  const Tone_DecoderFunctions *functions;
};

// The hub's state of a sample: the private half the decoders share, then what only the hub keeps. The half
// comes first, so the sample's internal pointer leads here.
struct SampleState {
  Tone_SampleInternal internal;
  uint64_t rate_frames;  // frames the rate filters took since the open, rewind or seek
};

SampleState *state_of(Tone_Sample *sample) { return reinterpret_cast<SampleState *>(sample->internal); }

struct ErrorEntry {
  uint32_t thread_id;
  int pending;
  int recognised;  // the text is a decoder's refusal of a stream it recognised
  char text[kErrorTextSize];
  ErrorEntry *next;
};

int initialised;
DecoderEntry decoders[kDecoderCount + 1] = {{0, &__Tone_DecoderFunctions_MOVIEPLAY},
                                            {0, &__Tone_DecoderFunctions_LAYERDEC},
                                            {0, &__Tone_DecoderFunctions_CADREL},
                                            {0, &__Tone_DecoderFunctions_TAMBOUR},
                                            {0, &__Tone_DecoderFunctions_WAV},
                                            {0, &__Tone_DecoderFunctions_AIFF},
                                            {0, &__Tone_DecoderFunctions_AU},
                                            {0, &__Tone_DecoderFunctions_OGG},
                                            {0, &__Tone_DecoderFunctions_VOC},
                                            {0, &__Tone_DecoderFunctions_RAW},
                                            {0, &__Tone_DecoderFunctions_SHN},
                                            {0, &__Tone_DecoderFunctions_FLAC},
                                            {0, &__Tone_DecoderFunctions_MIDI},
                                            {0, &__Tone_DecoderFunctions_SPEEX},
                                            {0, nullptr}};
const Tone_DecoderInfo **available_list;
Tone_Sample *sample_list;
SDL_mutex *sample_lock;
ErrorEntry *error_list;
SDL_mutex *error_lock;

// The whole walk, the look at the list's head included, is under the lock: another thread may be
// pushing its first entry meanwhile.
ErrorEntry *find_error_entry() {
  const uint32_t me = SDL_ThreadID();
  ErrorEntry *found = nullptr;
  SDL_mutexP(error_lock);
  for (ErrorEntry *e = error_list; e != nullptr; e = e->next) {
    if (e->thread_id == me) {
      found = e;
      break;
    }
  }
  SDL_mutexV(error_lock);
  return found;
}

bool has_extension(const Tone_DecoderFunctions *f, const char *ext) {
  for (const char **e = f->info.extensions; *e != nullptr; ++e) {
    if (__Tone_strcasecmp(*e, ext) == 0) return true;
  }
  return false;
}

uint32_t frame_bytes(const Tone_AudioInfo &info) {
  return static_cast<uint32_t>(format_bits(info.format) / 8) * info.channels;
}

// Sizes the buffer for `size` converted bytes per decode. The decoder gets whole frames of its own format
// (at least one), so that every filter of the plan sees whole samples and frames.
bool size_buffers(Tone_Sample *sample, uint32_t size) {
  Tone_SampleInternal *in = sample->internal;
  const uint64_t mult = static_cast<uint64_t>(in->conversion.length_multiplier);
  uint64_t frame = frame_bytes(sample->actual);
  if (frame == 0) frame = 1;
  uint64_t decoder_size = size / mult / frame * frame;
  if (decoder_size == 0) decoder_size = frame;
  uint64_t alloc = static_cast<uint64_t>(size) * mult;
  if (alloc < decoder_size * mult) alloc = decoder_size * mult;
  if (alloc == 0) alloc = 1;
  // Conversion lengths are ints.
  if (alloc > INT32_MAX) {
    __Tone_SetError(kOutOfMemory);
    return false;
  }
  void *block = realloc(sample->buffer, alloc);
  if (block == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return false;
  }
  sample->buffer = block;
  sample->buffer_size = size;
  in->buffer = block;
  in->buffer_size = static_cast<uint32_t>(decoder_size);
  in->conversion.data = static_cast<uint8_t *>(block);
  in->conversion.input_length = static_cast<int>(decoder_size);
  return true;
}

void close_decoder(Tone_Sample *sample) {
  sample->internal->functions->close(sample);
  sample->internal->private_state = nullptr;
}

bool try_decoder(Tone_Sample *sample, const Tone_DecoderFunctions *f, const char *ext, uint32_t size) {
  Tone_SampleInternal *in = sample->internal;
  const int64_t pos = stream_tell(in->stream);
  const Tone_AudioInfo request = sample->desired;
  sample->decoder = &f->info;
  in->functions = f;
  sample->flags = 0;
  if (!f->open(sample, ext)) {
    SDL_RWseek(in->stream, static_cast<int>(pos), RW_SEEK_SET);
    return false;
  }
  Tone_AudioInfo target = request;
  if (target.format == 0) target.format = sample->actual.format;
  if (target.channels == 0) target.channels = sample->actual.channels;
  if (target.rate == 0) target.rate = sample->actual.rate;

  bool ok = Tone_BuildAudioCVT(&in->conversion, sample->actual.format, sample->actual.channels, sample->actual.rate,
                               target.format, target.channels, target.rate, size) != -1;
  if (!ok) __Tone_SetError(SDL_GetError());
  if (ok) {
    sample->desired = target;
    ok = size_buffers(sample, size);
  }
  if (!ok) {
    close_decoder(sample);
    sample->desired = request;
    in->conversion.needed = 0;
    in->conversion.length_multiplier = 1;
    SDL_RWseek(in->stream, static_cast<int>(pos), RW_SEEK_SET);
    return false;
  }
  SDL_mutexP(sample_lock);
  in->next = sample_list;
  if (sample_list != nullptr) sample_list->internal->prev = sample;
  sample_list = sample;
  SDL_mutexV(sample_lock);
  return true;
}

void free_records(Tone_Sample *sample) {
  if (sample == nullptr) return;
  if (sample->internal != nullptr) {
    if (sample->internal->buffer != nullptr && sample->internal->buffer != sample->buffer) {
      free(sample->internal->buffer);
    }
    free(state_of(sample));
  }
  free(sample->buffer);
  free(sample);
}

// *stream_closed tells the caller whether the stream is gone (only when no decoder accepted it).
Tone_Sample *new_sample(SDL_RWops *rw, const char *ext, const Tone_AudioInfo *desired, uint32_t size,
                        bool *stream_closed) {
  *stream_closed = false;
  if (!initialised) {
    __Tone_SetError(kNotInitialized);
    return nullptr;
  }
  if (rw == nullptr) {
    __Tone_SetError(kInvalidArgument);
    return nullptr;
  }
  if (desired != nullptr && desired->format != 0 && !format_known(desired->format)) {
    __Tone_SetError("Desired audio format unsupported");
    return nullptr;
  }
  auto *sample = static_cast<Tone_Sample *>(calloc(1, sizeof(Tone_Sample)));
  auto *state = static_cast<SampleState *>(calloc(1, sizeof(SampleState)));
  void *buffer = malloc(size == 0 ? 1 : size);
  if (sample == nullptr || state == nullptr || buffer == nullptr) {
    __Tone_SetError(kOutOfMemory);
    free(sample);
    free(state);
    free(buffer);
    return nullptr;
  }
  Tone_SampleInternal *in = &state->internal;
  memset(buffer, 0, size == 0 ? 1 : size);
  sample->internal = in;
  sample->buffer = buffer;
  sample->buffer_size = size;
  if (desired != nullptr) sample->desired = *desired;
  in->stream = rw;
  in->conversion.length_multiplier = 1;

  // The first refusal of a decoder that recognised the stream as its format tells the caller why.
  char refusal[kErrorTextSize] = "";
  auto accepted = [&](const Tone_DecoderFunctions *f) {
    ErrorEntry *e = find_error_entry();
    if (e != nullptr) e->recognised = 0;
    if (try_decoder(sample, f, ext, size)) return true;
    if (e == nullptr) e = find_error_entry();
    if (e != nullptr && e->recognised && refusal[0] == '\0') memcpy(refusal, e->text, kErrorTextSize);
    return false;
  };
  if (ext != nullptr) {
    for (const DecoderEntry *d = decoders; d->functions != nullptr; ++d) {
      if (d->available && has_extension(d->functions, ext) && accepted(d->functions)) return sample;
    }
  }
  for (const DecoderEntry *d = decoders; d->functions != nullptr; ++d) {
    if (d->available && (ext == nullptr || !has_extension(d->functions, ext)) && accepted(d->functions)) {
      return sample;
    }
  }
  // A decoder that failed may have left its counted wrapper as the stream: closing that closes rw too.
  SDL_RWops *stream = in->stream;
  free_records(sample);
  SDL_RWclose(stream);
  *stream_closed = true;
  __Tone_SetError(refusal[0] != '\0' ? refusal : "Sound format unsupported");
  return nullptr;
}

// After a rewind or seek the rate filters start over, as on the first decode after the open, so that a
// replay converts to the same frames.
void restart_conversion(Tone_Sample *sample) { state_of(sample)->rate_frames = 0; }

bool check_sample(const Tone_Sample *sample) {
  if (!initialised) {
    __Tone_SetError(kNotInitialized);
    return false;
  }
  if (sample == nullptr) {
    __Tone_SetError(kInvalidArgument);
    return false;
  }
  return true;
}

// Grows the whole-sound block to hold `needed` bytes. The room doubles, so a sound decoded in many small
// reads is copied a bounded number of times; when doubling cannot be had the exact size is tried.
bool make_room(uint8_t **block, uint32_t *room, uint64_t needed) {
  if (needed <= *room) return true;
  if (needed > INT32_MAX) return false;
  const uint64_t doubled = std::min<uint64_t>(std::max<uint64_t>(2ull * *room, needed), INT32_MAX);
  auto *grown = static_cast<uint8_t *>(realloc(*block, static_cast<size_t>(doubled)));
  uint64_t got = doubled;
  if (grown == nullptr && doubled > needed) {
    grown = static_cast<uint8_t *>(realloc(*block, static_cast<size_t>(needed)));
    got = needed;
  }
  if (grown == nullptr) return false;
  *block = grown;
  *room = static_cast<uint32_t>(got);
  return true;
}

}  // namespace

extern "C" {

void Tone_GetLinkedVersion(Tone_Version *ver) {
  if (ver == nullptr) return;
  ver->major = 1;
  ver->minor = 0;
  ver->patch = 3;
}

int Tone_Init(void) {
  if (initialised) {
    __Tone_SetError("Already initialized");
    return 0;
  }
  sample_list = nullptr;
  error_list = nullptr;
  available_list = static_cast<const Tone_DecoderInfo **>(calloc(kDecoderCount + 1, sizeof(*available_list)));
  if (available_list == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  SDL_InitSubSystem(kInitAudio);
  error_lock = SDL_CreateMutex();
  sample_lock = SDL_CreateMutex();
  if (error_lock == nullptr || sample_lock == nullptr) {
    if (error_lock != nullptr) SDL_DestroyMutex(error_lock);
    if (sample_lock != nullptr) SDL_DestroyMutex(sample_lock);
    error_lock = sample_lock = nullptr;
    free(available_list);
    available_list = nullptr;
    return 0;
  }
  int n = 0;
  for (DecoderEntry *d = decoders; d->functions != nullptr; ++d) {
    d->available = d->functions->init();
    if (d->available) available_list[n++] = &d->functions->info;
  }
  available_list[n] = nullptr;
  initialised = 1;
  return 1;
}

int Tone_Quit(void) {
  if (!initialised) {
    __Tone_SetError(kNotInitialized);
    return 0;
  }
  while (sample_list != nullptr) Tone_FreeSample(sample_list);
  initialised = 0;
  SDL_DestroyMutex(sample_lock);
  sample_lock = nullptr;
  sample_list = nullptr;
  for (DecoderEntry *d = decoders; d->functions != nullptr; ++d) {
    if (d->available) {
      d->functions->quit();
      d->available = 0;
    }
  }
  free(available_list);
  available_list = nullptr;
  SDL_mutexP(error_lock);
  while (error_list != nullptr) {
    ErrorEntry *next = error_list->next;
    free(error_list);
    error_list = next;
  }
  SDL_mutexV(error_lock);
  SDL_DestroyMutex(error_lock);
  error_lock = nullptr;
  return 1;
}

const Tone_DecoderInfo **Tone_AvailableDecoders(void) { return available_list; }

const char *Tone_GetError(void) {
  if (!initialised) return kNotInitialized;
  ErrorEntry *e = find_error_entry();
  if (e == nullptr || !e->pending) return nullptr;
  e->pending = 0;
  return e->text;
}

void Tone_ClearError(void) {
  if (!initialised) return;
  if (ErrorEntry *e = find_error_entry()) e->pending = 0;
}

void __Tone_SetError(const char *text) {
  if (text == nullptr || !initialised) return;
  ErrorEntry *e = find_error_entry();
  if (e == nullptr) {
    e = static_cast<ErrorEntry *>(calloc(1, sizeof(ErrorEntry)));
    if (e == nullptr) return;
    e->thread_id = SDL_ThreadID();
    SDL_mutexP(error_lock);
    e->next = error_list;
    error_list = e;
    SDL_mutexV(error_lock);
  }
  e->pending = 1;
  e->recognised = 0;
  const size_t n = strnlen(text, kErrorTextSize - 1);
  memcpy(e->text, text, n);
  e->text[n] = '\0';
}

}  // extern "C"

void tone::refuse_recognised(const char *text) {
  __Tone_SetError(text);
  if (ErrorEntry *e = find_error_entry()) e->recognised = 1;
}

extern "C" {

uint32_t __Tone_convertMsToBytePos(Tone_AudioInfo *info, uint32_t ms) {
  const float frames_f = static_cast<float>(info->rate) / 1000.0f * static_cast<float>(ms);
  // Out-of-range floats would make the conversion undefined; such offsets lie past any real sound anyway.
  const uint32_t frames = frames_f >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(frames_f);
  const uint32_t bytes_per_frame = static_cast<uint32_t>(format_bits(info->format) / 8) * info->channels;
  return frames * bytes_per_frame;
}

int __Tone_strcasecmp(const char *x, const char *y) {
  if (x == y) return 0;
  if (x == nullptr) return -1;
  if (y == nullptr) return 1;
  // ASCII folding on unsigned bytes: toupper of a negative char is undefined.
  auto upper = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b;
  };
  for (;; ++x, ++y) {
    const int a = upper(*x), b = upper(*y);
    if (a != b) return a > b ? 1 : -1;
    if (a == 0) return 0;
  }
}

Tone_Sample *Tone_NewSample(SDL_RWops *rw, const char *ext, Tone_AudioInfo *desired, uint32_t buffer_size) {
  bool closed;
  return new_sample(rw, ext, desired, buffer_size, &closed);
}

Tone_Sample *Tone_NewSampleFromFile(const char *filename, Tone_AudioInfo *desired, uint32_t buffer_size) {
  if (!initialised) {
    __Tone_SetError(kNotInitialized);
    return nullptr;
  }
  if (filename == nullptr) {
    __Tone_SetError(kInvalidArgument);
    return nullptr;
  }
  SDL_RWops *rw = open_regular_rw(filename);
  if (rw == nullptr) {
    __Tone_SetError(SDL_GetError());
    return nullptr;
  }
  const char *dot = strrchr(filename, '.');
  bool closed;
  Tone_Sample *sample = new_sample(rw, dot != nullptr ? dot + 1 : nullptr, desired, buffer_size, &closed);
  // The stream was opened here, so it is ours to close on every failure.
  if (sample == nullptr && !closed) SDL_RWclose(rw);
  return sample;
}

void Tone_FreeSample(Tone_Sample *sample) {
  if (!check_sample(sample)) return;
  Tone_SampleInternal *in = sample->internal;
  SDL_mutexP(sample_lock);
  if (in->prev != nullptr) {
    in->prev->internal->next = in->next;
  } else {
    sample_list = in->next;
  }
  if (in->next != nullptr) in->next->internal->prev = in->prev;
  SDL_mutexV(sample_lock);
  close_decoder(sample);
  if (in->stream != nullptr) SDL_RWclose(in->stream);
  free_records(sample);
}

int Tone_SetBufferSize(Tone_Sample *sample, uint32_t new_size) {
  if (!check_sample(sample)) return 0;
  return size_buffers(sample, new_size) ? 1 : 0;
}

uint32_t Tone_Decode(Tone_Sample *sample) {
  if (!check_sample(sample)) return 0;
  if (sample->flags & TONE_SAMPLEFLAG_ERROR) {
    __Tone_SetError(kAlreadyError);
    return 0;
  }
  if (sample->flags & TONE_SAMPLEFLAG_EOF) {
    __Tone_SetError(kAlreadyEof);
    return 0;
  }
  Tone_SampleInternal *in = sample->internal;
  for (;;) {
    sample->flags &= ~TONE_SAMPLEFLAG_EAGAIN;
    const uint32_t count = in->functions->read(sample);
    if (count == 0 || !in->conversion.needed) return count;
    in->conversion.input_length = static_cast<int>(count);
    convert_piece(&in->conversion, sample->desired.channels, &state_of(sample)->rate_frames);
    // A rate far below the decoder's may make no frame of a short piece: the next piece goes on from it.
    if (in->conversion.output_length > 0 || (sample->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR)))
      return static_cast<uint32_t>(in->conversion.output_length);
  }
}

uint32_t Tone_DecodeAll(Tone_Sample *sample) {
  if (!check_sample(sample)) return 0;
  if (sample->flags & TONE_SAMPLEFLAG_EOF) {
    __Tone_SetError(kAlreadyEof);
    return 0;
  }
  if (sample->flags & TONE_SAMPLEFLAG_ERROR) {
    __Tone_SetError(kAlreadyError);
    return 0;
  }
  uint8_t *block = nullptr;
  uint32_t total = 0;
  uint32_t room = 0;
  while (!(sample->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
    const uint32_t n = Tone_Decode(sample);
    if (n == 0) {
      // A read of nothing must come with EOF or ERROR; anything else would loop for ever.
      if (!(sample->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
        sample->flags |= TONE_SAMPLEFLAG_ERROR;
        __Tone_SetError("Decoder returned no data");
      }
      continue;
    }
    if (!make_room(&block, &room, total + static_cast<uint64_t>(n))) {
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
      __Tone_SetError(kOutOfMemory);
      continue;
    }
    memcpy(block + total, sample->buffer, n);
    total += n;
  }
  // Nothing decoded is a failure of this call: the old buffer's bytes are not the sound.
  if (block == nullptr) {
    if (!(sample->flags & TONE_SAMPLEFLAG_ERROR)) {
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
      __Tone_SetError("No sound data decoded");
    }
    return 0;
  }
  if (room > total) {
    // The sound is the buffer from now on: give back the room it did not take.
    if (auto *fitted = static_cast<uint8_t *>(realloc(block, total))) block = fitted;
  }
  Tone_SampleInternal *in = sample->internal;
  // Later decodes after a rewind still get whole frames, within the block.
  const uint32_t mult = static_cast<uint32_t>(in->conversion.length_multiplier);
  uint32_t frame = frame_bytes(sample->actual);
  if (frame == 0) frame = 1;
  uint32_t decoder_size = total / mult / frame * frame;
  if (decoder_size == 0) {
    auto *grown = static_cast<uint8_t *>(realloc(block, static_cast<size_t>(frame) * mult));
    if (grown == nullptr) {
      free(block);
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
      __Tone_SetError(kOutOfMemory);
      return 0;
    }
    block = grown;
    decoder_size = frame;
  }
  if (in->buffer != sample->buffer) free(in->buffer);
  free(sample->buffer);
  sample->buffer = block;
  in->buffer = block;
  in->conversion.data = block;
  sample->buffer_size = total;
  in->buffer_size = decoder_size;
  in->conversion.input_length = static_cast<int>(decoder_size);
  return total;
}

int Tone_Rewind(Tone_Sample *sample) {
  if (!check_sample(sample)) return 0;
  if (!sample->internal->functions->rewind(sample)) {
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return 0;
  }
  sample->flags &= ~kHighFlags;
  restart_conversion(sample);
  return 1;
}

int Tone_Seek(Tone_Sample *sample, uint32_t ms) {
  if (!check_sample(sample)) return 0;
  if (!(sample->flags & TONE_SAMPLEFLAG_CANSEEK)) {
    __Tone_SetError("Sample is not seekable");
    return 0;
  }
  if (!sample->internal->functions->seek(sample, ms)) return 0;
  sample->flags &= ~kHighFlags;
  restart_conversion(sample);
  return 1;
}

}  // extern "C"

// The MIDI decoder: Standard MIDI Files rendered by patchsynth, always as 44100 Hz stereo signed 16-bit.
// patchsynth's banks and reader are process-wide, so loading and freeing songs take the decoder's lock;
// rendering different songs needs none.
#include "hub_internal.h"
#include "patchsynth.h"

namespace {

using namespace tone;

// Wraps one patchsynth song per sample: open loads the song from the sample's stream, starts it
// and stores it as the private state that read, rewind, seek and close work on. midi_init has to
// succeed before the first open, since open and close take the mutex it creates.
const char *midi_extensions[] = {"MIDI", "MID", nullptr};
constexpr const char *kNotMidi = "MIDI: Not a MIDI file.";
constexpr const char *kNoInit = "MIDI: Could not initialise";
constexpr int kRate = 44100;
constexpr uint16_t kBlockFrames = 4096;

SDL_mutex *lock;

SynthSong *song_of(Tone_Sample *sample) { return static_cast<SynthSong *>(sample->internal->private_state); }

int midi_init() {
  lock = SDL_CreateMutex();
  // Both failures share one way out, so the mutex is destroyed there just when it was created.
  if (lock == nullptr || Patchsynth_Init() < 0) {
    Patchsynth_Exit();
    if (lock != nullptr) SDL_DestroyMutex(lock);
    lock = nullptr;
    __Tone_SetError(kNoInit);
    return 0;
  }
  return 1;
}

void midi_quit() {
  Patchsynth_Exit();
  SDL_DestroyMutex(lock);
  lock = nullptr;
}

int midi_open(Tone_Sample *sample, const char *) {
  SDL_AudioSpec spec{};
  spec.freq = kRate;
  spec.format = AUDIO_S16LSB;
  spec.channels = 2;
  spec.samples = kBlockFrames;
  SDL_mutexP(lock);
  SynthSong *song = Patchsynth_LoadSong(sample->internal->stream, &spec);
  SDL_mutexV(lock);
  if (song == nullptr) {
    __Tone_SetError(kNotMidi);
    return 0;
  }
  Patchsynth_SetVolume(song, 100);
  Patchsynth_Start(song);
  sample->internal->private_state = song;
  // The format is fixed, so the caller's desired format plays no part here.
  sample->actual = {AUDIO_S16LSB, 2, kRate};
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  return 1;
}

void midi_close(Tone_Sample *sample) {
  SDL_mutexP(lock);
  Patchsynth_FreeSong(song_of(sample));
  SDL_mutexV(lock);
}

uint32_t midi_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  // The size goes to patchsynth as a signed 32-bit number; a larger buffer is filled in part, as
  // its cast would turn negative.
  const uint32_t size = in->buffer_size > INT32_MAX ? INT32_MAX : in->buffer_size;
  const int32_t n = Patchsynth_PlaySome(song_of(sample), in->buffer, static_cast<int32_t>(size));
  if (n <= 0) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
    return 0;
  }
  // A short but positive count is not the end yet; the end is flagged by the read that yields
  // nothing.
  if (static_cast<uint32_t>(n) < in->buffer_size) sample->flags |= TONE_SAMPLEFLAG_EAGAIN;
  return static_cast<uint32_t>(n);
}

int midi_rewind(Tone_Sample *sample) {
  // The same call that began playback in midi_open.
  Patchsynth_Start(song_of(sample));
  return 1;
}

int midi_seek(Tone_Sample *sample, uint32_t ms) {
  Patchsynth_Seek(song_of(sample), ms);
  return 1;
}

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_MIDI = {
    {midi_extensions, "MIDI decoder, using a subset of Patchsynth", kAuthor, kWebAddress},
    midi_init,
    midi_quit,
    midi_open,
    midi_close,
    midi_read,
    midi_rewind,
    midi_seek};

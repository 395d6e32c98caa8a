// The MOVIEPLAY decoder: MPEG audio through movieplay's player, with video off and without an SDL audio
// device; each read pulls the player's PCM into the sample's buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hub_internal.h"
#include "movieplay.h"

namespace tone {

bool mpeg_audio_sync(SDL_RWops *rw, const char *ext, const char *unreadable, const char *not_mpeg) {
  if (ext != nullptr && __Tone_strcasecmp(ext, "MP3") == 0) return true;
  uint8_t magic[2];
  if (SDL_RWread(rw, magic, 2, 1) != 1) {
    __Tone_SetError(unreadable);
    return false;
  }
  if (magic[0] != 0xFF || (magic[1] & 0xF0) != 0xF0) {
    __Tone_SetError(not_mpeg);
    return false;
  }
  SDL_RWseek(rw, -2, RW_SEEK_CUR);
  return true;
}

}  // namespace tone

namespace {

using namespace tone;

const char *movieplay_extensions[] = {"MP3", "MPEG", "MPG", nullptr};
constexpr uint8_t kPackStartCode[4] = {0x00, 0x00, 0x01, 0xBA};

// A system stream begins with a pack start code; the stream is left where it was.
bool system_stream_start(SDL_RWops *rw) {
  const int64_t at = stream_tell(rw);
  uint8_t code[4];
  const bool found = read_exact(rw, code, 4) && std::memcmp(code, kPackStartCode, 4) == 0;
  return stream_seek_to(rw, at) && found;
}

// The decoder's state: the player, and whether it reads a system stream.
struct MovieplayState {
  MOVIEPLAY_Handle *player;
  bool system_stream;
};

MovieplayState *state_of(Tone_Sample *sample) { return static_cast<MovieplayState *>(sample->internal->private_state); }
MOVIEPLAY_Handle *handle_of(Tone_Sample *sample) { return state_of(sample)->player; }

int movieplay_init() { return 1; }
void movieplay_quit() {}

int movieplay_open(Tone_Sample *sample, const char *ext) {
  Tone_SampleInternal *in = sample->internal;
  // The player reads MPEG audio and the system streams that carry it.
  const bool system_stream = system_stream_start(in->stream);
  if (!system_stream &&
      !mpeg_audio_sync(in->stream, ext, "MOVIEPLAY: Could not read MP3 magic.", "MOVIEPLAY: Not an MP3 stream."))
    return 0;
  auto *state = static_cast<MovieplayState *>(std::calloc(1, sizeof(MovieplayState)));
  if (state == nullptr) {
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  SDL_RWops *counted = RWops_RWRefCounter_new(in->stream);
  if (counted == nullptr) {
    std::free(state);
    return 0;
  }
  // The player closes its reference when it is deleted, the hub the other one.
  in->stream = counted;
  RWops_RWRefCounter_addRef(counted);
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *h = MOVIEPLAY_new_rwops(counted, &info, 0);
  if (h == nullptr) {
    SDL_RWclose(counted);
    std::free(state);
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  const char *failure = MOVIEPLAY_error(h);
  if (failure == nullptr && !info.audio_found) failure = "MOVIEPLAY: No audio stream found in data.";
  if (failure != nullptr) {
    __Tone_SetError(failure);
    MOVIEPLAY_delete(h);
    std::free(state);
    return 0;
  }
  MOVIEPLAY_enablevideo(h, 0);
  MOVIEPLAY_enableaudio(h, 1);
  MOVIEPLAY_loop(h, 0);
  SDL_AudioSpec spec;
  std::memset(&spec, 0, sizeof spec);
  MOVIEPLAY_wantedSpec(h, &spec);
  MOVIEPLAY_actualSpec(h, &spec);
  sample->actual.format = spec.format;
  sample->actual.channels = spec.channels;
  sample->actual.rate = uint32_t(spec.freq);
  sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  *state = {h, system_stream};
  in->private_state = state;
  MOVIEPLAY_play(h);
  return 1;
}

void movieplay_close(Tone_Sample *sample) {
  MOVIEPLAY_delete(handle_of(sample));
  std::free(state_of(sample));
}

uint32_t movieplay_read(Tone_Sample *sample) {
  Tone_SampleInternal *in = sample->internal;
  MOVIEPLAY_Handle *h = handle_of(sample);
  std::memset(in->buffer, 0, in->buffer_size);
  const int got = MOVIEPLAY_playAudio(h, static_cast<Uint8 *>(in->buffer), int(in->buffer_size));
  if (uint32_t(got) < in->buffer_size) {
    if (const char *error = MOVIEPLAY_error(h)) {
      __Tone_SetError(error);
      sample->flags |= TONE_SAMPLEFLAG_ERROR;
    } else {
      sample->flags |= TONE_SAMPLEFLAG_EOF;
    }
  }
  return got > 0 ? uint32_t(got) : 0;
}

int movieplay_rewind(Tone_Sample *sample) {
  MOVIEPLAY_Handle *h = handle_of(sample);
  MOVIEPLAY_rewind(h);
  MOVIEPLAY_play(h);
  return 1;
}

// Plays and drops the first `frames` frames, in the decoder's buffer; stops early where the sound ends.
void drop_frames(Tone_Sample *sample, uint64_t frames) {
  Tone_SampleInternal *in = sample->internal;
  const uint64_t frame = static_cast<uint64_t>(format_bits(sample->actual.format) / 8) * sample->actual.channels;
  for (uint64_t left = frames * frame; left > 0;) {
    const auto n = static_cast<int>(std::min<uint64_t>(left, in->buffer_size / frame * frame));
    std::memset(in->buffer, 0, static_cast<size_t>(n));
    const int got = MOVIEPLAY_playAudio(handle_of(sample), static_cast<Uint8 *>(in->buffer), n);
    if (n == 0 || got < n) return;
    left -= static_cast<uint64_t>(n);
  }
}

// A seek is a rewind that moves on, and the player plays from there also when it had stopped at the end.
// In a bare stream the player skips whole frames by their headers. In a system stream it would skip by the
// packs' clock, which runs ahead of or behind the sound by what the multiplexer chose and by how far the
// player's reading thread has got; there the sound before the time is decoded and dropped instead.
int movieplay_seek(Tone_Sample *sample, uint32_t ms) {
  MOVIEPLAY_Handle *h = handle_of(sample);
  MOVIEPLAY_rewind(h);
  if (!state_of(sample)->system_stream) MOVIEPLAY_skip(h, float(ms) / 1000.0f);
  MOVIEPLAY_play(h);
  if (state_of(sample)->system_stream) drop_frames(sample, uint64_t{ms} * sample->actual.rate / 1000);
  return 1;
}

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_MOVIEPLAY = {
    {movieplay_extensions, "MPEG audio Layers I to III through MOVIEPLAY", kAuthor, kWebAddress},
    movieplay_init,
    movieplay_quit,
    movieplay_open,
    movieplay_close,
    movieplay_read,
    movieplay_rewind,
    movieplay_seek};

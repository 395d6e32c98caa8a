// The player object.
#include "mpeg.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mp_memory.h"
#include "mpeg_audio.h"
#include "mpeg_system.h"
#include "mpeg_video.h"
#include "suite/regular_file.h"

namespace {

// Opens a data source, gives it to a demultiplexer and attaches one audio and one video decoder to
// the streams found there. The constructors differ in how they obtain an SDL stream; Init then
// does the common setup, and a failure leaves an error text. Later calls reach the decoders
// through audio_action and video_action, guarded by the enabled flags, which after setup are true
// only if the decoder exists. A seek involves all parts: both decoders stop and drop their state,
// the demultiplexer moves, and both clocks restart from the new place.
constexpr uint8_t kAudioId = 0xC0, kVideoId = 0xE0, kSystemId = 0xBB;

// The demultiplexer's lock is taken again by the thread that holds it, so SDL's mutexes must be recursive.
// Checked once: a helper thread locks one twice; if it has not come back within a second, they are not.
std::atomic<bool> relocked{false};
// Written only inside pthread_once, which orders the write before the read in Init, so it needs no
// atomic. relocked is polled while the helper thread may be setting it, so it does.
bool recursive = false;
pthread_once_t recursive_once = PTHREAD_ONCE_INIT;

// On a mutex that is not recursive the second lock blocks for good and relocked stays false.
int lock_twice(void *mutex) {
  SDL_mutex *m = static_cast<SDL_mutex *>(mutex);
  SDL_mutexP(m);
  SDL_mutexP(m);
  SDL_mutexV(m);
  SDL_mutexV(m);
  relocked = true;
  return 0;
}

// If the mutex or the thread cannot be made, the answer stays false for the rest of the process,
// and each later Init fails with the same error.
void check_recursive() {
  SDL_mutex *m = SDL_CreateMutex();
  if (m == nullptr) return;
  SDL_Thread *t = SDL_CreateThread(lock_twice, m);
  if (t == nullptr) {
    SDL_DestroyMutex(m);
    return;
  }
  for (int waited = 0; waited < 1000 && !relocked; waited += 1) SDL_Delay(1);
  // The verdict is taken once; a helper that finishes after the wait no longer changes it.
  recursive = relocked;
  // A thread stuck on a mutex that is not recursive is left where it is.
  if (recursive) {
    // Joined first, so that the mutex is not destroyed under a thread still running.
    SDL_WaitThread(t, nullptr);
    SDL_DestroyMutex(m);
  }
}

}  // namespace

MPEG::MPEG(const char *path, bool want_audio) noexcept {
  // A name that exists and is not a regular file (a pipe would block the open) fails as one SDL cannot open.
  SDL_RWops *src = nullptr;
  if (suite::names_special_file(path)) SDL_SetError("Couldn't open %s", path);
  else src = SDL_RWFromFile(path, "rb");
  if (src == nullptr) {
    // Clears the error text, so it must come before SetError. The null system it leaves makes
    // Rewind, Seek and Skip do nothing.
    InitErrorState();
    SetError(SDL_GetError());
    return;
  }
  Init(src, want_audio);
}

// dup shares the file offset, so reading and seeking here also move the position of the caller's
// descriptor.
MPEG::MPEG(int descriptor, bool want_audio) noexcept {
  // A copy of the descriptor: the caller's stays open when the player closes its stream.
  const int copy = dup(descriptor);
  file = copy < 0 ? nullptr : fdopen(copy, "rb");
  if (file == nullptr) {
    // Saved at once, because close may change errno.
    const int error = errno;
    if (copy >= 0) close(copy);
    InitErrorState();
    SetError(std::strerror(error));
    return;
  }
  // The 0 tells SDL not to close the FILE; the destructor does that, even when this call fails.
  SDL_RWops *src = SDL_RWFromFP(file, 0);
  if (src == nullptr) {
    InitErrorState();
    SetError(SDL_GetError());
    return;
  }
  Init(src, want_audio);
}

MPEG::MPEG(void *data, int size, bool want_audio) noexcept {
  // At least one byte is requested, so a null result can only mean that memory ran out. The copy
  // must outlive the SDL stream that reads from it.
  data_copy = static_cast<uint8_t *>(std::malloc(size > 0 ? size_t(size) : 1));
  if (data_copy != nullptr && size > 0) std::memcpy(data_copy, data, size_t(size));
  SDL_RWops *src = data_copy == nullptr || size < 0 ? nullptr : SDL_RWFromMem(data_copy, size);
  if (src == nullptr) {
    InitErrorState();
    SetError(data_copy == nullptr ? "Out of memory" : SDL_GetError());
    return;
  }
  Init(src, want_audio);
}

MPEG::MPEG(SDL_RWops *src, bool want_audio) noexcept { Init(src, want_audio); }

void MPEG::InitErrorState() noexcept {
  system = nullptr;
  ClearError();
  source = nullptr;
  audio_stream = video_stream = nullptr;
  audio_action = nullptr;
  video_action = nullptr;
  audio = nullptr;
  video = nullptr;
  audio_enabled = video_enabled = looping = paused = false;
}

void MPEG::Init(SDL_RWops *src, bool want_audio) noexcept {
  sdl_audio = want_audio;
  // Stored before anything can fail, so the destructor closes the stream after an early return
  // too.
  source = src;
  pthread_once(&recursive_once, check_recursive);
  if (!recursive) {
    SetError("SDL mutexes are not recursive");
    return;
  }
  system = mp_new<MPEGsystem>(source);
  ClearError();
  if (system == nullptr) {
    SetError("Out of memory");
    return;
  }
  audio_stream = video_stream = nullptr;
  audio_action = nullptr;
  video_action = nullptr;
  audio = nullptr;
  video = nullptr;
  audio_enabled = video_enabled = looping = paused = false;
  parse_stream_list();
  // Runs after both decoders are built, because it also hands the audio decoder to the video
  // decoder as its time source.
  EnableAudio(audio_enabled);
  EnableVideo(video_enabled);
  // Each SetError replaces the text before it: a video error hides an audio error, which hides one
  // from the demultiplexer. A text may thus be set although the other stream can play.
  if (audio_stream == nullptr && video_stream == nullptr) SetError("No audio/video stream found in MPEG");
  if (system->ErrorText() != nullptr) SetError(system->ErrorText());
  if (audio != nullptr && audio->ErrorText() != nullptr) SetError(audio->ErrorText());
  if (video != nullptr && video->ErrorText() != nullptr) SetError(video->ErrorText());
}

// Takes the first stream with the audio id and the first with the video id; further ones are
// ignored.
void MPEG::parse_stream_list() noexcept {
  // Taking a stream's first packet runs fill steps, which may add streams and move the list.
  for (size_t i = 0; system->GetStreamList()[i] != nullptr; ++i) {
    // s points into the list and may dangle once next_packet has run, so the stream itself is
    // copied out before that call and s is not used after it.
    MPEGstream **s = system->GetStreamList() + i;
    if ((*s)->stream_id == kAudioId && audio_stream == nullptr) {
      audio_stream = *s;
      audio_enabled = true;
      // The audio decoder's constructor reads a frame header at once, so the first packet must be
      // in place.
      audio_stream->next_packet();
      audio = mp_new<MPEGaudio>(audio_stream, sdl_audio);
      if (audio == nullptr) {
        SetError("Out of memory");
        audio_enabled = false;
      }
      audio_action = audio;
    } else if ((*s)->stream_id == kVideoId && video_stream == nullptr) {
      video_stream = *s;
      video_enabled = true;
      video_stream->next_packet();
      video = mp_new<MPEGvideo>(video_stream);
      if (video == nullptr) {
        SetError("Out of memory");
        video_enabled = false;
      }
      video_action = video;
    }
  }
}

// Teardown runs from user to used: the decoders still touch their streams while ending, the
// demultiplexer reads the source, and the source reads the FILE or the memory copy.
MPEG::~MPEG() {
  Stop();
  mp_delete(video);
  mp_delete(audio);
  mp_delete(system);
  if (source != nullptr) SDL_RWclose(source);
  if (file != nullptr) std::fclose(file);
  std::free(data_copy);
}

void MPEG::Play() {
  if (audio_enabled) audio_action->Play();
  if (video_enabled) video_action->Play();
}

void MPEG::Stop() {
  if (video_enabled) video_action->Stop();
  if (audio_enabled) audio_action->Stop();
}

// A second call resumes. The decoders flip flags of their own; the one here tells Seek and
// GetStatus that the silence is intended.
void MPEG::Pause() {
  paused = !paused;
  if (video_enabled) video_action->Pause();
  if (audio_enabled) audio_action->Pause();
}

// Moves to a byte position and leaves everything stopped; the caller decides whether to play on.
// On false the decoders have already been rewound.
bool MPEG::seekIntoStream(int position) {
  Stop();
  // The decoding threads end before the queues they read are emptied.
  if (audio_action != nullptr) audio_action->Rewind();
  if (video_action != nullptr) video_action->Rewind();
  if (!system->Seek(position)) return false;
  // A time of -1.0 marks a packet without a time stamp. Packets are passed over until one has a
  // time, and running out of them fails the seek.
  if (audio_stream != nullptr && audio_enabled)
    while (audio_stream->time() == -1.0)
      if (!audio_stream->next_packet()) return false;
  if (video_stream != nullptr && video_enabled)
    while (video_stream->time() == -1.0)
      if (!video_stream->next_packet()) return false;
  if (audio_action != nullptr) {
    // With video present the audio clock takes the stream's own time stamp, as the video clock
    // does, so the two agree. Sound alone takes the time the demultiplexer gives for the byte
    // position.
    audio_action->ResetSynchro(video_action != nullptr ? audio_stream->time() : system->TimeElapsedAudio(position));
  }
  if (video_action != nullptr) {
    video_action->ResetSynchro(video_stream->time());
  }
  return true;
}

bool MPEG::Rewind() { return system != nullptr && seekIntoStream(0); }

void MPEG::Seek(int position) {
  // The cast also rejects negative positions: -1 becomes 4294967295, larger than the size of an
  // ordinary stream.
  if (system == nullptr || uint32_t(position) > system->TotalSize()) return;
  // Asked before seekIntoStream, which stops both decoders.
  const bool was_playing = GetStatus() == 1;
  if (!seekIntoStream(position)) return;
  if (was_playing) Play();
  else if (video_enabled) video_action->RenderFrame(0);
  // Stopping cleared the audio decoder's own paused flag. Pause sets it again, so that the next
  // MPEG::Pause resumes instead of pausing twice.
  if (paused) {
    if (video_enabled) video_action->Pause();
    if (audio_enabled) audio_action->Pause();
  }
}

void MPEG::Skip(float seconds) {
  if (system == nullptr) return;
  // With a system stream the demultiplexer skips for both decoders at once; otherwise the enabled
  // decoders skip in their own streams.
  if (system->get_stream(kSystemId) != nullptr) {
    system->Skip(seconds);
    return;
  }
  if (video_enabled) video_action->Skip(seconds);
  if (audio_enabled) audio_action->Skip(seconds);
}

// Playing means that at least one enabled decoder reports 1; the audio decoder's -1 counts as not
// playing. Looping happens here: a finished stream starts again only when someone asks for the
// status. A paused player also reports 0, hence the test that keeps it from restarting.
int MPEG::GetStatus() {
  auto status = [this] {
    return (video_enabled && video_action->GetStatus() == 1) || (audio_enabled && audio_action->GetStatus() == 1) ? 1
                                                                                                                  : 0;
  };
  int s = status();
  if (s == 0 && looping && !paused && system != nullptr) {
    Rewind();
    Play();
    s = status();
  }
  return s;
}

void MPEG::EnableAudio(bool enable) {
  // Enabling without a decoder leaves the flag false, which lets other methods use audio_action
  // after testing the flag alone.
  audio_enabled = enable && audio_action != nullptr;
  if (audio_action != nullptr && !audio_enabled) audio_action->Stop();
  // With audio off the video decoder gets a null time source, so it does not follow a clock that
  // has stopped.
  if (video_action != nullptr) video_action->SetTimeSource(audio_enabled ? audio_action : nullptr);
  if (audio_stream != nullptr) audio_stream->enable(audio_enabled);
}

void MPEG::EnableVideo(bool enable) {
  video_enabled = enable && video_action != nullptr;
  if (video_action != nullptr && !video_enabled) video_action->Stop();
  if (video_stream != nullptr) video_stream->enable(video_enabled);
}

void MPEG::Volume(int volume) {
  // While audio is off the value is dropped, not kept for later.
  if (audio_enabled) audio_action->Volume(volume);
}

bool MPEG::GetAudioInfo(MPEG_AudioInfo *info) { return audio_enabled && audio_action->GetAudioInfo(info); }

bool MPEG::GetVideoInfo(MPEG_VideoInfo *info) { return video_enabled && video_action->GetVideoInfo(info); }

// Needs a demultiplexer, so callers test HasSystem first. When both decoders exist, the audio
// clock replaces the video clock.
void MPEG::GetSystemInfo(MPEG_SystemInfo *info) {
  info->source_size = system->TotalSize();
  info->bytes_consumed = system->Tell();
  info->duration = system->TotalTime();
  info->elapsed_time = 0.0;
  if (video_action != nullptr) info->elapsed_time = video_action->Time();
  if (audio_action != nullptr) info->elapsed_time = audio_action->Time();
}

bool MPEG::WantedSpec(SDL_AudioSpec *wanted) { return audio != nullptr && audio->WantedSpec(wanted); }

void MPEG::ActualSpec(const SDL_AudioSpec *actual) {
  if (audio != nullptr) audio->ActualSpec(actual);
}

bool MPEG::SetDisplay(SDL_Surface *dst, SDL_mutex *lock, MOVIEPLAY_UpdateCallback callback) {
  return video_enabled && video_action->SetDisplay(dst, lock, callback);
}

void MPEG::MoveDisplay(int x, int y) {
  if (video_enabled) video_action->MoveDisplay(x, y);
}

void MPEG::ScaleDisplayXY(int w, int h) {
  if (video_enabled) video_action->ScaleDisplayXY(w, h);
}

void MPEG::SetDisplayRegion(int x, int y, int w, int h) {
  if (video_enabled) video_action->SetDisplayRegion(x, y, w, h);
}

void MPEG::RenderFrame(int frame) {
  if (video_enabled) video_action->RenderFrame(frame);
}

void MPEG::RenderFinal(SDL_Surface *dst, int x, int y) {
  Stop();
  if (video_enabled) video_action->RenderFinal(dst, x, y);
  // Goes back to the start, so a later Play begins there.
  Rewind();
}

MOVIEPLAY_Filter *MPEG::Filter(MOVIEPLAY_Filter *filter) {
  if (video_enabled) return video_action->Filter(filter);
  // Refused while video is off: the caller gets null back and no longer owns the filter, so it goes here.
  if (filter != nullptr && filter->on_destroy != nullptr) filter->on_destroy(filter);
  return nullptr;
}

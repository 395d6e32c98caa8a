// The C interface: a handle around the player object, the playback information record and the status.
#include "movieplay.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mp_memory.h"
#include "mpeg.h"
#include "mpeg_audio.h"

// Puts a plain C interface over the player object. A creating call allocates a handle, builds an
// MPEG object in it from a path, a descriptor, a block of memory or an SDL stream, and fills the
// caller's information record. The control calls then pass straight to that object and read the
// handle unchecked, so ask MOVIEPLAY_error after creation and before using them. MOVIEPLAY_delete
// ends both lifetimes. The assertions pin the record's layout, since callers allocate it
// themselves.
static_assert(sizeof(MOVIEPLAY_PlaybackInfo) == 144, "callers allocate the record");
// Five 32-bit fields end at byte 20; the double needs a multiple of 8, so four bytes of padding
// put it at 24.
static_assert(offsetof(MOVIEPLAY_PlaybackInfo, measured_fps) == 24);
static_assert(offsetof(MOVIEPLAY_PlaybackInfo, audio_text) == 32);
static_assert(offsetof(MOVIEPLAY_PlaybackInfo, audio_frame) == 112);
// Three 32-bit fields from 112 end at 124, and padding carries the next double to 128.
static_assert(offsetof(MOVIEPLAY_PlaybackInfo, elapsed_time) == 128);
static_assert(offsetof(MOVIEPLAY_PlaybackInfo, duration) == 136);

namespace {

// The types of args pick the MPEG constructor: an int and a bool mean a descriptor, a pointer with
// an int and a bool mean memory. A stream that fails to open still gives a handle, whose player
// holds the error text.
template <class... Args> MOVIEPLAY_Handle *make_handle(MOVIEPLAY_PlaybackInfo *info, Args... args) {
  MOVIEPLAY_Handle *h = mp_new<MOVIEPLAY_Handle>();
  if (h == nullptr) return nullptr;
  h->mpeg = mp_new<MPEG>(args...);
  MOVIEPLAY_getinfo(h, info);
  return h;
}

}  // namespace

extern "C" {

MOVIEPLAY_Handle *MOVIEPLAY_new(const char *path, MOVIEPLAY_PlaybackInfo *info, int sdl_audio) {
  return make_handle(info, path, sdl_audio != 0);
}

MOVIEPLAY_Handle *MOVIEPLAY_new_descr(int descriptor, MOVIEPLAY_PlaybackInfo *info, int sdl_audio) {
  return make_handle(info, descriptor, sdl_audio != 0);
}

MOVIEPLAY_Handle *MOVIEPLAY_new_data(void *data, int size, MOVIEPLAY_PlaybackInfo *info, int sdl_audio) {
  return make_handle(info, data, size, sdl_audio != 0);
}

MOVIEPLAY_Handle *MOVIEPLAY_new_rwops(SDL_RWops *source, MOVIEPLAY_PlaybackInfo *info, int sdl_audio) {
  return make_handle(info, source, sdl_audio != 0);
}

void MOVIEPLAY_play(MOVIEPLAY_Handle *h) { h->mpeg->Play(); }
void MOVIEPLAY_pause(MOVIEPLAY_Handle *h) { h->mpeg->Pause(); }
void MOVIEPLAY_stop(MOVIEPLAY_Handle *h) { h->mpeg->Stop(); }

void MOVIEPLAY_rewind(MOVIEPLAY_Handle *h) { h->mpeg->Rewind(); }
void MOVIEPLAY_seek(MOVIEPLAY_Handle *h, int position) { h->mpeg->Seek(position); }
void MOVIEPLAY_skip(MOVIEPLAY_Handle *h, float seconds) { h->mpeg->Skip(seconds); }
void MOVIEPLAY_loop(MOVIEPLAY_Handle *h, int on) { h->mpeg->Loop(on != 0); }

// Playing wins over an error text, so -1 appears only once nothing plays. GetStatus may restart a
// looping stream, so this is more than a query.
int MOVIEPLAY_status(MOVIEPLAY_Handle *h) {
  if (h->mpeg->GetStatus() == 1) return 1;
  return h->mpeg->ErrorText() != nullptr ? -1 : 0;
}

void MOVIEPLAY_enableaudio(MOVIEPLAY_Handle *h, int enable) { h->mpeg->EnableAudio(enable != 0); }
void MOVIEPLAY_enablevideo(MOVIEPLAY_Handle *h, int enable) { h->mpeg->EnableVideo(enable != 0); }
void MOVIEPLAY_setvolume(MOVIEPLAY_Handle *h, int volume) { h->mpeg->Volume(volume); }

// The text lies in the player's own buffer: a later error overwrites it and MOVIEPLAY_delete frees
// it, so copy it to keep it.
const char *MOVIEPLAY_error(MOVIEPLAY_Handle *h) {
  if (h == nullptr || h->mpeg == nullptr) return "NULL mpeg (unknown error)";
  return h->mpeg->ErrorText();
}

// The record is cleared first, so whatever cannot be filled reads as zero. A stream that was found
// but is switched off still sets its found flag, while its details stay zero because GetAudioInfo
// and GetVideoInfo then fail.
void MOVIEPLAY_getinfo(MOVIEPLAY_Handle *h, MOVIEPLAY_PlaybackInfo *info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  if (h == nullptr || h->mpeg == nullptr) return;
  MPEG *m = h->mpeg;
  info->audio_found = m->HasAudio();
  MPEG_AudioInfo a;
  if (m->HasAudio() && m->GetAudioInfo(&a)) {
    info->audio_frame = a.current_frame;
    // Version counts from 0, so version 1, layer 2, 64, 22050 and mode 3 give "MPEG-2 Layer 2
    // 64kbit/s 22050Hz mono".
    std::snprintf(info->audio_text, sizeof info->audio_text, "MPEG-%d Layer %d %dkbit/s %dHz %s", a.version + 1,
                  a.layer, a.bitrate, a.frequency, a.mode == 3 ? "mono" : "stereo");
  }
  info->video_found = m->HasVideo();
  MPEG_VideoInfo v;
  if (m->HasVideo() && m->GetVideoInfo(&v)) {
    info->width = v.width;
    info->height = v.height;
    info->shown_frame = v.shown_frame;
    info->measured_fps = v.measured_fps;
  }
  // GetSystemInfo reads the demultiplexer unchecked, and there is none when the source did not
  // open.
  if (m->HasSystem()) {
    MPEG_SystemInfo s;
    m->GetSystemInfo(&s);
    info->source_size = s.source_size;
    info->bytes_consumed = s.bytes_consumed;
    info->duration = s.duration;
    info->elapsed_time = s.elapsed_time;
  }
}

int MOVIEPLAY_wantedSpec(MOVIEPLAY_Handle *h, SDL_AudioSpec *wanted) { return h->mpeg->WantedSpec(wanted) ? 1 : 0; }
// A caller that pulls the sound itself must call this before MOVIEPLAY_playAudio: it sets the byte
// rate by which the playing clock is divided from the third pull on.
void MOVIEPLAY_actualSpec(MOVIEPLAY_Handle *h, const SDL_AudioSpec *actual) { h->mpeg->ActualSpec(actual); }

int MOVIEPLAY_playAudio(MOVIEPLAY_Handle *h, Uint8 *stream, int len) {
  MPEGaudio *audio = h->mpeg->GetAudio();
  return audio == nullptr ? 0 : Play_MPEGaudio(audio, stream, len);
}

// h must be the handle. The userdata that MOVIEPLAY_wantedSpec fills in is the audio decoder and
// does not fit here.
int MOVIEPLAY_playAudioSDL(void *h, Uint8 *stream, int len) {
  return MOVIEPLAY_playAudio(static_cast<MOVIEPLAY_Handle *>(h), stream, len);
}

void MOVIEPLAY_setdisplay(MOVIEPLAY_Handle *h, SDL_Surface *dst, SDL_mutex *lock, MOVIEPLAY_UpdateCallback callback) {
  h->mpeg->SetDisplay(dst, lock, callback);
}
void MOVIEPLAY_move(MOVIEPLAY_Handle *h, int x, int y) { h->mpeg->MoveDisplay(x, y); }
void MOVIEPLAY_scaleXY(MOVIEPLAY_Handle *h, int width, int height) { h->mpeg->ScaleDisplayXY(width, height); }

void MOVIEPLAY_scale(MOVIEPLAY_Handle *h, int scale) {
  MPEG_VideoInfo v;
  if (!h->mpeg->HasVideo() || !h->mpeg->GetVideoInfo(&v)) return;
  // The product of any factor is held whole; the display then takes the largest size it can.
  const auto scaled = [scale](int32_t side) {
    // A side of 1920 times 2000000 is 3840000000, beyond an int, and becomes INT_MAX.
    return int(std::clamp<int64_t>(int64_t(side) * scale, INT_MIN, INT_MAX));
  };
  h->mpeg->ScaleDisplayXY(scaled(v.width), scaled(v.height));
}

void MOVIEPLAY_setdisplayregion(MOVIEPLAY_Handle *h, int x, int y, int width, int height) {
  h->mpeg->SetDisplayRegion(x, y, width, height);
}
void MOVIEPLAY_renderFrame(MOVIEPLAY_Handle *h, int frame) { h->mpeg->RenderFrame(frame); }
void MOVIEPLAY_renderFinal(MOVIEPLAY_Handle *h, SDL_Surface *dst, int x, int y) { h->mpeg->RenderFinal(dst, x, y); }
MOVIEPLAY_Filter *MOVIEPLAY_filter(MOVIEPLAY_Handle *h, MOVIEPLAY_Filter *filter) { return h->mpeg->Filter(filter); }

void MOVIEPLAY_delete(MOVIEPLAY_Handle *h) {
  if (h == nullptr) return;
  // The player goes first because its pointer is read from the handle.
  mp_delete(h->mpeg);
  mp_delete(h);
}

}  // extern "C"

// The player object: opens the data source, builds the demultiplexer, picks one audio and one video stream
// and drives their decoders through the action interfaces.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include <cstdio>

#include "mpeg_action.h"
#include "mpeg_error.h"

// Holds everything one opened stream needs: the source, the demultiplexer over it and up to two
// decoders. The object owns these and frees them in its destructor, while the two MPEGstream
// pointers belong to the demultiplexer. Each decoder is kept twice, as its concrete class for
// creation and deletion and as an action interface for control. After a failed construction the
// object still exists, so check ErrorText before use.
class MPEGsystem;
class MPEGstream;
class MPEGaudio;
class MPEGvideo;

class MPEG : public MPEGerror {
 public:
  MPEG(const char *path, bool sdl_audio) noexcept;
  MPEG(int descriptor, bool sdl_audio) noexcept;
  MPEG(void *data, int size, bool sdl_audio) noexcept;
  MPEG(SDL_RWops *source, bool sdl_audio) noexcept;
  virtual ~MPEG();

  virtual void Play();
  virtual void Pause();
  virtual void Seek(int position);
  void Stop();
  bool Rewind();
  bool seekIntoStream(int position);
  void Skip(float seconds);
  // Just sets the flag; GetStatus acts on it, so a looping stream restarts only while the status
  // is polled.
  void Loop(bool on) { looping = on; }
  int GetStatus();
  void EnableAudio(bool enable);
  void EnableVideo(bool enable);
  bool AudioEnabled() const { return audio_enabled; }
  bool VideoEnabled() const { return video_enabled; }
  // True once a stream was found, even if audio is switched off or its decoder could not be made.
  bool HasAudio() const { return audio_stream != nullptr; }
  bool HasVideo() const { return video_stream != nullptr; }
  bool HasSystem() const { return system != nullptr; }
  void Volume(int volume);
  bool GetAudioInfo(MPEG_AudioInfo *info);
  bool GetVideoInfo(MPEG_VideoInfo *info);
  void GetSystemInfo(MPEG_SystemInfo *info);
  // Null when there is no audio decoder.
  MPEGaudio *GetAudio() { return audio; }
  bool WantedSpec(SDL_AudioSpec *wanted);
  void ActualSpec(const SDL_AudioSpec *actual);

  bool SetDisplay(SDL_Surface *dst, SDL_mutex *lock, MOVIEPLAY_UpdateCallback callback);
  void MoveDisplay(int x, int y);
  void ScaleDisplayXY(int w, int h);
  void SetDisplayRegion(int x, int y, int w, int h);
  void RenderFrame(int frame);
  void RenderFinal(SDL_Surface *dst, int x, int y);
  MOVIEPLAY_Filter *Filter(MOVIEPLAY_Filter *filter);

 private:
  void Init(SDL_RWops *source, bool sdl_audio) noexcept;
  void InitErrorState() noexcept;
  void parse_stream_list() noexcept;

  MPEGstream *audio_stream = nullptr;
  MPEGstream *video_stream = nullptr;
  MPEGsystem *system = nullptr;
  // Backs source when playing from memory; null otherwise.
  uint8_t *data_copy = nullptr;
  FILE *file = nullptr;  // the stream over a descriptor's copy
  SDL_RWops *source = nullptr;
  MPEGaudioaction *audio_action = nullptr;
  MPEGvideoaction *video_action = nullptr;
  MPEGaudio *audio = nullptr;
  MPEGvideo *video = nullptr;
  bool audio_enabled = false;
  bool video_enabled = false;
  bool sdl_audio = false;
  bool looping = false;
  bool paused = false;
};

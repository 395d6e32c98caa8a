// The interfaces through which the player drives its audio and video decoders, and the records they fill.
#pragma once

#include <stdint.h>

#include <atomic>

#include "movieplay.h"

// Defines how the player controls a decoder without knowing its class: shared play state, a common
// set of controls, and separate extensions for sound and picture. The video side may be given the
// audio side as its clock. The records carry results back to the caller.
struct MPEG_AudioInfo {
  int32_t version;  // 0 MPEG-1, 1 MPEG-2
  int32_t mode;  // 3 is a single channel
  int32_t frequency;
  int32_t layer;
  int32_t bitrate;  // kbit/s
  int32_t current_frame;
};

struct MPEG_VideoInfo {
  int32_t width;
  int32_t height;
  int32_t shown_frame;
  double measured_fps;
};

struct MPEG_SystemInfo {
  uint32_t source_size;
  uint32_t bytes_consumed;
  double duration;
  double elapsed_time;
};

class MPEGaction {
 public:
  virtual void Loop(bool on) { looping = on; }
  virtual double Time() { return play_time; }
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Rewind() = 0;
  virtual void ResetSynchro(double time) = 0;
  virtual void Skip(float seconds) = 0;
  virtual void Pause() {
    if (paused) {
      paused = false;
      Play();
    } else {
      // Stop comes before the flag is set because the audio decoder's Stop clears paused; in the
      // other order the next call would pause again instead of resuming.
      Stop();
      paused = true;
    }
  }
  virtual int GetStatus() = 0;

 protected:
  // Protected and not virtual, so deleting through the interface does not compile; the owner
  // deletes the concrete decoder.
  ~MPEGaction() = default;

  std::atomic<bool> playing{false};
  bool paused = false;
  bool looping = false;
  double play_time = 0.0;
  // Atomic because the controlling thread sets it while the audio decoding thread polls it.
  std::atomic<bool> stop_request{false};
};

class MPEGaudioaction : public MPEGaction {
 public:
  virtual bool GetAudioInfo(MPEG_AudioInfo *) { return true; }
  virtual void Volume(int volume) = 0;

 protected:
  ~MPEGaudioaction() = default;
};

class MPEGvideoaction : public MPEGaction {
 public:
  // The source is borrowed, and null means there is no audio clock to follow.
  virtual void SetTimeSource(MPEGaudioaction *source) { time_source = source; }
  virtual bool GetVideoInfo(MPEG_VideoInfo *) { return false; }
  virtual bool SetDisplay(SDL_Surface *dst, SDL_mutex *lock, MOVIEPLAY_UpdateCallback callback) = 0;
  virtual void MoveDisplay(int x, int y) = 0;
  virtual void ScaleDisplayXY(int w, int h) = 0;
  virtual void SetDisplayRegion(int x, int y, int w, int h) = 0;
  virtual void RenderFrame(int frame) = 0;
  virtual void RenderFinal(SDL_Surface *dst, int x, int y) = 0;
  virtual MOVIEPLAY_Filter *Filter(MOVIEPLAY_Filter *filter) = 0;

 protected:
  ~MPEGvideoaction() = default;

  MPEGaudioaction *time_source = nullptr;
};

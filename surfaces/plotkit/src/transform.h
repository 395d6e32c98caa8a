// What the surface transformations share: the work source (32-bit and 8-bit sources as they are, others
// converted to RGBA), the result surfaces and the size limit.
#pragma once

#include <SDL.h>

namespace plotkit {

// SDL 1.2 keeps the pitch in 16 bits: 16383 pixels of 4 bytes is the widest row it can describe.
constexpr int kMaxSide = 16383;

// The source a transformation reads: the caller's surface, or a 32-bit RGBA copy made for the duration.
class WorkSource {
 public:
  // With `keyed_copy`, a colour-keyed source is copied with its key switched off (key pixels copied like others).
  WorkSource(SDL_Surface *src, bool keyed_copy);
  WorkSource(const WorkSource &) = delete;
  WorkSource &operator=(const WorkSource &) = delete;
  ~WorkSource();
  SDL_Surface *get() const { return surface_; }
  bool is_8bit() const { return surface_ != nullptr && surface_->format->BitsPerPixel == 8; }

 private:
  SDL_Surface *surface_ = nullptr;
  bool owned_ = false;
};

// Holds the lock of a surface that needs one while pixels are read or written.
class ReadLock {
 public:
  explicit ReadLock(SDL_Surface *s)
      : surface_(s != nullptr && SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0 ? s : nullptr) {}
  ReadLock(const ReadLock &) = delete;
  ReadLock &operator=(const ReadLock &) = delete;
  ~ReadLock() {
    if (surface_ != nullptr) SDL_UnlockSurface(surface_);
  }

 private:
  SDL_Surface *surface_;
};

// A result of the work source's kind and the given size, or null with an SDL error when it is too large or
// cannot be made. 8-bit results carry the work source's palette.
SDL_Surface *make_result(SDL_Surface *work, int w, int h);
// The settings every result gets: per-surface alpha for 32-bit ones, the source's colour key for 8-bit ones.
void finish_result(SDL_Surface *work, SDL_Surface *result);

}  // namespace plotkit

// The counted stream: an SDL_RWops that forwards to a wrapped one and closes it with its last holder.
#include <cstdlib>

#include "hub_internal.h"

namespace {

// Lets several holders share one stream: each calls close once, and the wrapped stream is closed
// only when the count, kept in the wrapper's hidden.unknown.data1, reaches 0. Seek, read and write
// pass straight through, so the holders also share one position.
struct Tone_RWRefCount {
  SDL_RWops *wrapped;
  int count;
};

Tone_RWRefCount *counter(SDL_RWops *rw) { return static_cast<Tone_RWRefCount *>(rw->hidden.unknown.data1); }

int counted_seek(SDL_RWops *rw, int offset, int whence) {
  SDL_RWops *w = counter(rw)->wrapped;
  return w->seek(w, offset, whence);
}

int counted_read(SDL_RWops *rw, void *ptr, int size, int maxnum) {
  SDL_RWops *w = counter(rw)->wrapped;
  return w->read(w, ptr, size, maxnum);
}

int counted_write(SDL_RWops *rw, const void *ptr, int size, int num) {
  SDL_RWops *w = counter(rw)->wrapped;
  return w->write(w, ptr, size, num);
}

int counted_close(SDL_RWops *rw) {
  Tone_RWRefCount *c = counter(rw);
  // Earlier closes report 0; only the last one returns the wrapped stream's own result, after
  // which the wrapper is gone.
  if (--c->count > 0) return 0;
  SDL_RWops *w = c->wrapped;
  const int result = w->close(w);
  free(c);
  SDL_FreeRW(rw);
  return result;
}

}  // namespace

extern "C" {

// The count starts at 1 for the caller. On failure the given stream is left open and still belongs
// to the caller.
SDL_RWops *RWops_RWRefCounter_new(SDL_RWops *rw) {
  if (rw == nullptr) {
    SDL_SetError("NULL argument to RWops_RWRefCounter_new().");
    return nullptr;
  }
  SDL_RWops *wrapper = SDL_AllocRW();
  if (wrapper == nullptr) return nullptr;
  auto *c = static_cast<Tone_RWRefCount *>(malloc(sizeof(Tone_RWRefCount)));
  if (c == nullptr) {
    SDL_SetError("Out of memory.");
    SDL_FreeRW(wrapper);
    return nullptr;
  }
  c->wrapped = rw;
  c->count = 1;
  wrapper->hidden.unknown.data1 = c;
  wrapper->seek = counted_seek;
  wrapper->read = counted_read;
  wrapper->write = counted_write;
  wrapper->close = counted_close;
  return wrapper;
}

void RWops_RWRefCounter_addRef(SDL_RWops *rw) { ++counter(rw)->count; }

}  // extern "C"

// The application's calls while connected: input events queued for the client thread to send, and blits of
// the framebuffer's changes and of the cursor. Each takes the connection's mutex.
#include <algorithm>

#include "session.h"

namespace remoteview {
namespace {

constexpr int kKeyEventBytes = 8, kPointerEventBytes = 6;
// An event is refused once the queue holds more than this: the thresholds keep every queued event whole.
constexpr int kKeyQueueLimit = 1015, kPointerQueueLimit = 1017;
static_assert(kKeyQueueLimit + kKeyEventBytes <= kClientBufferBytes &&
              kPointerQueueLimit + kPointerEventBytes <= kClientBufferBytes);

bool locked(vncConnection *c) { return c != nullptr && c->mutex != nullptr && SDL_mutexP(c->mutex) == 0; }

int queue(vncConnection *c, const uint8_t *message, int length, int limit) {
  if (c == nullptr || c->client_buffer == nullptr || !locked(c)) return 0;
  const bool room = c->client_buffer_fill <= limit;
  if (room) {
    std::copy_n(message, length, c->client_buffer + c->client_buffer_fill);
    c->client_buffer_fill += length;
  }
  SDL_mutexV(c->mutex);
  return room ? 1 : 0;
}

}  // namespace
}  // namespace remoteview

using namespace remoteview;

extern "C" int vncClientKeyevent(vncConnection *c, int down, uint32_t key) {
  uint8_t message[kKeyEventBytes] = {4, uint8_t(down ? 1 : 0), 0, 0};
  put_be32(message + 4, key);
  return queue(c, message, kKeyEventBytes, kKeyQueueLimit);
}

extern "C" int vncClientPointerevent(vncConnection *c, int button_mask, int x, int y) {
  uint8_t message[kPointerEventBytes] = {5, uint8_t(button_mask)};
  put_be16(message + 2, unsigned(std::clamp(x, 0, 65535)));
  put_be16(message + 4, unsigned(std::clamp(y, 0, 65535)));
  return queue(c, message, kPointerEventBytes, kPointerQueueLimit);
}

extern "C" int vncBlitFramebuffer(vncConnection *c, SDL_Surface *target, SDL_Rect *rect) {
  if (target == nullptr || !locked(c)) return 0;
  int drawn = 0;
  if (c->framebuffer != nullptr && c->update_pending) {
    // SDL writes the clipped destination back into the region.
    SDL_UpperBlit(c->framebuffer, &c->update_region, target, &c->update_region);
    if (rect != nullptr) *rect = c->update_region;
    c->update_pending = 0;
    drawn = 1;
  }
  SDL_mutexV(c->mutex);
  return drawn;
}

extern "C" int vncBlitCursor(vncConnection *c, SDL_Surface *target, SDL_Rect *dest) {
  if (target == nullptr || !locked(c)) return 0;
  const int drawn = c->cursor != nullptr && c->cursor_valid;
  if (drawn) SDL_UpperBlit(c->cursor, nullptr, target, dest);
  SDL_mutexV(c->mutex);
  return drawn;
}

extern "C" SDL_Rect vncCursorHotspot(vncConnection *c) {
  SDL_Rect hotspot = {0, 0, 0, 0};
  if (!locked(c)) return hotspot;
  if (c->framebuffer != nullptr) hotspot = c->cursor_hotspot;
  SDL_mutexV(c->mutex);
  return hotspot;
}

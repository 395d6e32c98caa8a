// What the client thread needs beside the caller's record: the buffered socket. vncConnect makes a session,
// the handshake reads through it and the client thread owns it from its start.
#pragma once

#include <stdint.h>

#include "remoteview.h"
#include "wire.h"

namespace remoteview {

// The queue of input events the application fills and the client thread sends.
constexpr int kClientBufferBytes = 1024;

// The largest framebuffer side: SDL 1.2 keeps a surface's pitch in 16 bits, at 4 bytes per pixel. The area
// is bounded besides, since a server names it in a few bytes: 8192 x 8192 pixels, 256 MiB.
constexpr int kMaxSide = 16383;
constexpr int64_t kMaxPixels = int64_t(8192) * 8192;
inline bool framebuffer_size_allowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && int64_t(width) * height <= kMaxPixels;
}

struct Session {
  Session(vncConnection *c, int fd) : connection(c), wire(fd) {}
  vncConnection *connection;
  Wire wire;
};

// The client thread's body; it deletes the session when it ends.
int client_thread(void *session);
// Reads and applies one server message; false when the connection ends.
bool handle_server_message(Session &s);
// Grows the pending region by r (the caller holds the mutex).
void grow_update_region(vncConnection *c, const SDL_Rect &r);

// The client's pixels: 32 bits, 0x00BBGGRR; the cursor adds alpha in the top byte.
constexpr uint32_t kRedMask = 0x000000FF, kGreenMask = 0x0000FF00, kBlueMask = 0x00FF0000, kAlphaMask = 0xFF000000;
SDL_Surface *create_pixels(int width, int height, bool alpha);

// ">>> Error" and the formatted text on standard output, each on its own line.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The atomic view of the running flag, shared by the client thread and vncDisconnect.
int is_running(vncConnection *c);
void set_running(vncConnection *c, int value);

inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | p[2] << 8 | p[3]; }
inline void put_be16(uint8_t *p, unsigned v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void put_be32(uint8_t *p, uint32_t v) {
  put_be16(p, v >> 16);
  put_be16(p + 2, v & 0xFFFF);
}

}  // namespace remoteview

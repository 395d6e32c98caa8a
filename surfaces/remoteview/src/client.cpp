// The client thread: reads the server's messages, applies framebuffer updates to the framebuffer, sends the
// queued input once a frame period and, in quiet moments, the next update request. Every rectangle is read to
// its true size whatever part of it the framebuffer can show, so the stream never loses step; only the drawing
// is clipped.
// A rectangle's area costs no memory of its own: raw rows and hextile rows of tiles pass through a scratch
// strip, the rest is drawn in place, since a few bytes can name a rectangle as large as the framebuffer.
#include <limits.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "session.h"
#include "suite/heap.h"

namespace remoteview {
namespace {

enum ServerMessage : uint8_t { kFramebufferUpdate = 0, kSetColourMapEntries = 1, kBell = 2, kServerCutText = 3 };
enum Encoding : int32_t {
  kRaw = 0,
  kCopyRect = 1,
  kRre = 2,
  kCoRre = 4,
  kHextile = 5,
  kZrle = 16,
  kCursor = -239,
  kDesktopSize = -223
};
enum HextileFlags : uint8_t {
  kTileRaw = 1,
  kTileBackground = 2,
  kTileForeground = 4,
  kTileSubrects = 8,
  kTileColoured = 16
};

constexpr int kTile = 16, kCursorSide = 32, kDiscardPiece = 1024;

class Lock {
 public:
  explicit Lock(SDL_mutex *m) : m_(m) { SDL_mutexP(m_); }
  ~Lock() { SDL_mutexV(m_); }
  Lock(const Lock &) = delete;
  Lock &operator=(const Lock &) = delete;

 private:
  SDL_mutex *m_;
};

uint32_t *row(SDL_Surface *s, int y) {
  return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch);
}

uint32_t pixel_at(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Fills the part of (x, y, w, h) that lies inside width x height of s.
void fill(SDL_Surface *s, int width, int height, int x, int y, int w, int h, uint32_t pixel) {
  const int right = std::min(x + w, width), bottom = std::min(y + h, height);
  if (x >= right) return;
  for (int j = y; j < bottom; ++j) std::fill(row(s, j) + x, row(s, j) + right, pixel);
}

// One rectangle of a FramebufferUpdate: where it lies and the part of it the framebuffer shows.
struct Rect {
  int x, y, w, h;
  int visible_w, visible_h;  // clipped at the framebuffer's right and bottom edges; 0 when outside
};

class Decoder {
 public:
  explicit Decoder(Session &s) : c_(s.connection), wire_(s.wire) {}

  bool framebuffer_update();
  bool colour_map();
  bool cut_text();

 private:
  bool rectangle(bool &full_request);
  bool scratch_for(int width, int rows);
  bool raw(const Rect &r);
  int raw_rows(const Rect &r);
  bool copy_rect(const Rect &r);
  bool rre(const Rect &r, int subrect_bytes, const char *header_error, const char *data_error);
  bool hextile(const Rect &r);
  bool hextile_tile(const Rect &r, int tx, int ty, int tw, int th, uint32_t &background, uint32_t &foreground);
  bool cursor(const Rect &r);
  bool desktop_size(const Rect &r);
  void changed(const Rect &r);

  vncConnection *c_;
  Wire &wire_;
};

// The scratch grows to the widest strip asked for and stays, so rectangles of repeating sizes allocate nothing.
bool Decoder::scratch_for(int width, int rows) {
  SDL_Surface *s = c_->scratch;
  if (s != nullptr && s->w >= width && s->h >= rows) return true;
  const int w = std::max(width, s != nullptr ? s->w : 0), h = std::max(rows, s != nullptr ? s->h : 0);
  SDL_FreeSurface(s);
  c_->scratch = create_pixels(w, h, false);
  if (c_->scratch != nullptr) return true;
  report("Error creating scratchbuffer.");
  return false;
}

bool Decoder::raw(const Rect &r) {
  if (r.visible_w > 0 && !scratch_for(r.visible_w, 1)) return false;
  const int total = r.w * r.h * 4, got = raw_rows(r);
  if (got == total) return true;
  report("Error on pixel data. Got %i of %i bytes.\n", got, total);
  return false;
}

// Rows whose bytes are already waiting are received straight into the framebuffer under the lock (no wait
// ever holds it); a row still arriving comes through the scratch. The bytes got.
int Decoder::raw_rows(const Rect &r) {
  SDL_Surface *fb = c_->framebuffer;
  const int row_bytes = r.w * 4, keep = r.visible_w * 4;
  int got = 0;
  // Receives one row's visible part into to and drops the rest; false when the stream ended first.
  auto take_row = [&](uint32_t *to) {
    const int n = wire_.recv(to, keep);
    got += std::max(n, 0);
    if (n != keep) return false;
    const int64_t dropped = wire_.skip(row_bytes - keep);
    got += int(std::max<int64_t>(dropped, 0));
    return dropped == row_bytes - keep;
  };
  int j = 0;
  while (j < r.visible_h) {
    const int ready = std::min(r.visible_h - j, wire_.available() / row_bytes);
    if (ready > 0) {
      Lock lock(c_->mutex);
      for (const int end = j + ready; j < end; ++j)
        if (!take_row(row(fb, r.y + j) + r.x)) return got;
      continue;
    }
    if (!take_row(row(c_->scratch, 0))) return got;
    Lock lock(c_->mutex);
    std::copy_n(row(c_->scratch, 0), r.visible_w, row(fb, r.y + j++) + r.x);
  }
  // Rows below the framebuffer are read and dropped.
  const int64_t rest = int64_t(r.h - j) * row_bytes, dropped = wire_.skip(rest);
  got += int(std::max<int64_t>(dropped, 0));
  if (dropped != rest) return got;
  if (r.visible_h > 0) changed(r);
  return got;
}

bool Decoder::copy_rect(const Rect &r) {
  uint8_t source[4];
  const int got = wire_.recv(source, 4);
  if (got != 4) {
    report("Error on copyrect data. Got %i of %i bytes.\n", got, 4);
    return false;
  }
  if (r.visible_w == 0 || r.visible_h == 0) return true;
  const int sx = be16(source), sy = be16(source + 2);
  SDL_Surface *fb = c_->framebuffer;
  Lock lock(c_->mutex);
  // Copied in place, rows in the order that reads each source row before it is overwritten; pixels whose
  // source lies outside the framebuffer come out black.
  const int inside = std::clamp(fb->w - sx, 0, r.visible_w);
  const bool upwards = r.y > sy;
  for (int k = 0; k < r.visible_h; ++k) {
    const int j = upwards ? r.visible_h - 1 - k : k;
    uint32_t *to = row(fb, r.y + j) + r.x;
    const int copied = sy + j < fb->h ? inside : 0;
    if (copied > 0) memmove(to, row(fb, sy + j) + sx, size_t(copied) * 4);
    std::fill(to + copied, to + r.visible_w, 0u);
  }
  grow_update_region(c_, SDL_Rect{Sint16(r.x), Sint16(r.y), Uint16(r.visible_w), Uint16(r.visible_h)});
  return true;
}

bool Decoder::rre(const Rect &r, int subrect_bytes, const char *header_error, const char *data_error) {
  uint8_t head[8];
  int got = wire_.recv(head, 8);
  if (got != 8) {
    report(header_error, got, 8);
    return false;
  }
  const uint32_t count = be32(head);
  if (count > uint32_t(INT_MAX / subrect_bytes)) {
    report("Rectangle with %u subrectangles refused.", count);
    return false;
  }
  // Drawn in place: the background, then the subrectangles in batches that fit the work buffer, each batch
  // received before the lock is taken.
  SDL_Surface *fb = c_->framebuffer;
  const int right = r.x + r.visible_w, bottom = r.y + r.visible_h;
  const bool visible = r.visible_w > 0 && r.visible_h > 0;
  if (visible) {
    Lock lock(c_->mutex);
    fill(fb, right, bottom, r.x, r.y, r.visible_w, r.visible_h, pixel_at(head + 4));
  }
  const uint32_t batch = uint32_t(kDiscardPiece / subrect_bytes);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(batch, count - done);
    const uint8_t *p = c_->work_buffer;
    got = wire_.recv(c_->work_buffer, int(n) * subrect_bytes);
    if (got != int(n) * subrect_bytes) {
      report(data_error, got < 0 ? got : got % subrect_bytes, subrect_bytes);
      return false;
    }
    Lock lock(c_->mutex);
    for (uint32_t i = 0; visible && i < n; ++i, p += subrect_bytes) {
      int x, y, w, h;
      if (subrect_bytes == 12) {
        x = be16(p + 4), y = be16(p + 6), w = be16(p + 8), h = be16(p + 10);
      } else {
        x = p[4], y = p[5], w = p[6], h = p[7];
      }
      // Cut to the rectangle first, then to what of it the framebuffer shows.
      if (x >= r.w || y >= r.h) continue;
      fill(fb, right, bottom, r.x + x, r.y + y, std::min(w, r.w - x), std::min(h, r.h - y), pixel_at(p));
    }
    done += n;
  }
  if (visible) changed(r);
  return true;
}

bool Decoder::hextile_tile(const Rect &r, int tx, int ty, int tw, int th, uint32_t &background, uint32_t &foreground) {
  SDL_Surface *tile = c_->tile;
  uint8_t byte, value[4];
  int got = wire_.recv(&byte, 1);
  if (got != 1) {
    report("Error on Hextile header. Got %i of %i bytes.\n", got, 1);
    return false;
  }
  const uint8_t flags = byte;
  if (flags & kTileRaw) {
    const int total = tw * th * 4;
    if (tw == kTile && th == kTile) {
      got = wire_.recv(tile->pixels, total);
    } else {
      got = 0;
      for (int j = 0; j < th && got == j * tw * 4; ++j) {
        const int n = wire_.recv(row(tile, j), tw * 4);
        if (n < 0) break;
        got += n;
      }
    }
    if (got != total) {
      report("Error on pixel data. Got %i of %i bytes.\n", got, total);
      return false;
    }
  } else {
    if (flags & kTileBackground) {
      if ((got = wire_.recv(value, 4)) != 4) {
        report("Error on Hextile background. Got %i of %i bytes.\n", got, 4);
        return false;
      }
      background = pixel_at(value);
    }
    fill(tile, tw, th, 0, 0, tw, th, background);
    if (flags & kTileForeground) {
      if ((got = wire_.recv(value, 4)) != 4) {
        report("Error on Hextile foreground. Got %i of %i bytes.\n", got, 4);
        return false;
      }
      foreground = pixel_at(value);
    }
    if (flags & kTileSubrects) {
      if ((got = wire_.recv(&byte, 1)) != 1) {
        report("Error on Hextile subrects. Got %i of %i bytes.\n", got, 1);
        return false;
      }
      const bool coloured = flags & kTileColoured;
      const int size = coloured ? 6 : 2, total = byte * size;
      uint8_t subrects[255 * 6];
      if ((got = wire_.recv(subrects, total)) != total) {
        report(coloured ? "Error on Hextile color subrect data. Got %i of %i bytes.\n"
                        : "Error on Hextile subrect data. Got %i of %i bytes.\n",
               got < 0 ? got : got % size, size);
        return false;
      }
      for (const uint8_t *p = subrects; p < subrects + total; p += size) {
        const uint8_t *geometry = coloured ? p + 4 : p;
        fill(tile, tw, th, geometry[0] >> 4, geometry[0] & 15, (geometry[1] >> 4) + 1, (geometry[1] & 15) + 1,
             coloured ? pixel_at(p) : foreground);
      }
    }
  }
  // Into the scratch strip of this row of tiles.
  const int w = std::min(tw, r.visible_w - tx), h = std::min(th, r.visible_h - ty);
  if (w <= 0) return true;
  for (int j = 0; j < h; ++j) std::copy_n(row(tile, j), w, row(c_->scratch, j) + tx);
  return true;
}

bool Decoder::hextile(const Rect &r) {
  if (c_->tile == nullptr && (c_->tile = create_pixels(kTile, kTile, false)) == nullptr) {
    report("Error creating tilebuffer.");
    return false;
  }
  if (r.visible_w > 0 && !scratch_for(r.visible_w, kTile)) return false;
  // Both colours carry from tile to tile within the rectangle. Each row of tiles is decoded into the scratch
  // strip, then copied into the framebuffer.
  uint32_t background = 0, foreground = 0;
  SDL_Surface *fb = c_->framebuffer;
  for (int ty = 0; ty < r.h; ty += kTile) {
    for (int tx = 0; tx < r.w; tx += kTile) {
      if (!hextile_tile(r, tx, ty, std::min(kTile, r.w - tx), std::min(kTile, r.h - ty), background, foreground))
        return false;
    }
    const int rows = std::min(kTile, r.visible_h - ty);
    if (rows <= 0) continue;
    Lock lock(c_->mutex);
    for (int j = 0; j < rows; ++j) std::copy_n(row(c_->scratch, j), r.visible_w, row(fb, r.y + ty + j) + r.x);
  }
  if (r.visible_w > 0 && r.visible_h > 0) changed(r);
  return true;
}

bool Decoder::cursor(const Rect &r) {
  // An empty shape carries no bytes and leaves the old cursor in place.
  if (r.w == 0 || r.h == 0) return true;
  const int keep_w = std::min(r.w, kCursorSide), keep_h = std::min(r.h, kCursorSide);
  const int total = r.w * r.h * 4, mask_row = (r.w + 7) / 8, mask_total = mask_row * r.h;
  uint32_t shape[kCursorSide * kCursorSide];
  uint8_t mask[kCursorSide * kCursorSide / 8];
  int64_t got = 0;
  for (int j = 0; j < r.h && got == int64_t(j) * r.w * 4; ++j) {
    int n = j < keep_h ? wire_.recv(shape + j * kCursorSide, keep_w * 4) : 0;
    if (n == (j < keep_h ? keep_w * 4 : 0)) {
      const int64_t dropped = wire_.skip((r.w - (j < keep_h ? keep_w : 0)) * 4);
      n = dropped < 0 ? -1 : n + int(dropped);
    }
    if (n < 0) break;
    got += n;
  }
  if (got != total) {
    report("Error on cursor data. Got %i of %i bytes.\n", int(got), total);
    return false;
  }
  const int keep_mask = std::min(mask_row, kCursorSide / 8);
  got = 0;
  for (int j = 0; j < r.h && got == int64_t(j) * mask_row; ++j) {
    int n = j < keep_h ? wire_.recv(mask + j * (kCursorSide / 8), keep_mask) : 0;
    if (n == (j < keep_h ? keep_mask : 0)) {
      const int64_t dropped = wire_.skip(mask_row - (j < keep_h ? keep_mask : 0));
      n = dropped < 0 ? -1 : n + int(dropped);
    }
    if (n < 0) break;
    got += n;
  }
  if (got != mask_total) {
    report("Error on cursor mask. Got %i of %i bytes.\n", int(got), mask_total);
    return false;
  }
  Lock lock(c_->mutex);
  SDL_FillRect(c_->cursor, nullptr, 0);
  for (int j = 0; j < keep_h; ++j) {
    uint32_t *to = row(c_->cursor, j);
    for (int k = 0; k < keep_w; ++k) {
      const bool opaque = mask[j * (kCursorSide / 8) + k / 8] & (0x80 >> (k % 8));
      to[k] = (shape[j * kCursorSide + k] & ~kAlphaMask) | (opaque ? kAlphaMask : 0);
    }
  }
  c_->cursor_valid = 1;
  c_->cursor_hotspot.x = Sint16(r.x);
  c_->cursor_hotspot.y = Sint16(r.y);
  return true;
}

bool Decoder::desktop_size(const Rect &r) {
  if (!framebuffer_size_allowed(r.w, r.h)) {
    report("Desktop size %ix%i refused.", r.w, r.h);
    return false;
  }
  SDL_Surface *resized = create_pixels(r.w, r.h, false);
  if (resized == nullptr) {
    report("Error creating framebuffer.");
    return false;
  }
  SDL_FillRect(resized, nullptr, 0);
  Lock lock(c_->mutex);
  SDL_FreeSurface(c_->framebuffer);
  c_->framebuffer = resized;
  c_->server_init.framebuffer_width = uint16_t(r.w);
  c_->server_init.framebuffer_height = uint16_t(r.h);
  put_be16(c_->update_request + 6, unsigned(r.w));
  put_be16(c_->update_request + 8, unsigned(r.h));
  c_->update_region = SDL_Rect{0, 0, Uint16(r.w), Uint16(r.h)};
  c_->update_pending = 1;
  return true;
}

// Records the rectangle's visible part as changed, once all of it is drawn.
void Decoder::changed(const Rect &r) {
  Lock lock(c_->mutex);
  grow_update_region(c_, SDL_Rect{Sint16(r.x), Sint16(r.y), Uint16(r.visible_w), Uint16(r.visible_h)});
}

bool Decoder::rectangle(bool &full_request) {
  uint8_t head[12];
  const int got = wire_.recv(head, 12);
  if (got != 12) {
    report("Read error on server rectangle. Got %i instead of %i.result,\n", got, 12);
    return false;
  }
  Rect r;
  r.x = be16(head), r.y = be16(head + 2), r.w = be16(head + 4), r.h = be16(head + 6);
  const int32_t encoding = int32_t(be32(head + 8));
  const SDL_Surface *fb = c_->framebuffer;
  r.visible_w = r.x < fb->w ? std::min(r.w, fb->w - r.x) : 0;
  r.visible_h = r.y < fb->h ? std::min(r.h, fb->h - r.y) : 0;
  if (r.visible_w == 0) r.visible_h = 0;
  if (r.visible_h == 0) r.visible_w = 0;
  if ((encoding == kRaw || encoding == kCursor) && int64_t(r.w) * r.h * 4 > INT_MAX) {
    report("Rectangle of %ix%i pixels refused.", r.w, r.h);
    return false;
  }
  switch (encoding) {
    case kRaw: return raw(r);
    case kCopyRect: return copy_rect(r);
    case kRre:
      return rre(r, 12, "Error on RRE header. Got %i of %i bytes.\n", "Error on RRE data. Got %i of %i bytes.\n");
    case kCoRre:
      return rre(r, 8, "Error on CoRRE header. Got %i of %i bytes.\n", "Error on CoRRE data. Got %i of %i bytes.\n");
    case kHextile: return hextile(r);
    case kZrle: report("ZRLE encoding - ignored."); return false;
    case kCursor: return cursor(r);
    case kDesktopSize: full_request = true; return desktop_size(r);
    default: return true;  // carries nothing the client could read
  }
}

bool Decoder::framebuffer_update() {
  uint8_t head[3];
  const int got = wire_.recv(head, 3);
  if (got != 3) {
    report("Read error on server update. Got %i instead of %i.\n", got, 3);
    return false;
  }
  bool full_request = false;
  for (int n = be16(head + 1); n > 0; --n) {
    if (!rectangle(full_request)) return false;
  }
  if (!full_request) return true;
  // A new desktop size wants the whole new area at once.
  uint8_t request[10];
  memcpy(request, c_->update_request, 10);
  request[1] = 0;
  if (wire_.send(request, 10) == 10) return true;
  report("Write error on  update request.");
  return false;
}

bool Decoder::colour_map() {
  uint8_t head[5];
  int got = wire_.recv(head, 5);
  if (got != 5) {
    report("Read error on server colormap. Got %i instead of %i.\n", got, 5);
    return false;
  }
  const int64_t total = int64_t(be16(head + 3)) * 6;
  const int64_t dropped = wire_.skip(total);
  if (dropped == total) return true;
  report("Read error on server colormap color. Got %i instead of %i.\n", dropped < 0 ? -1 : int(dropped % 6), 6);
  return false;
}

bool Decoder::cut_text() {
  uint8_t head[7];
  const int got = wire_.recv(head, 7);
  if (got != 7) {
    report("Read error on server text. Got %i instead of %i.\n", got, 7);
    return false;
  }
  // A short text ends the connection at the next read.
  wire_.skip(be32(head + 3));
  return true;
}

}  // namespace

void grow_update_region(vncConnection *c, const SDL_Rect &r) {
  SDL_Rect &region = c->update_region;
  if (!c->update_pending) {
    region = r;
    c->update_pending = 1;
    return;
  }
  const int left = std::min(region.x, r.x), top = std::min(region.y, r.y);
  const int right = std::max(region.x + region.w, r.x + r.w), bottom = std::max(region.y + region.h, r.y + r.h);
  region = SDL_Rect{Sint16(left), Sint16(top), Uint16(right - left), Uint16(bottom - top)};
}

bool handle_server_message(Session &s) {
  uint8_t type;
  if (s.wire.recv(&type, 1) != 1) return false;
  Decoder d(s);
  switch (type) {
    case kFramebufferUpdate: return d.framebuffer_update();
    case kSetColourMapEntries: return d.colour_map();
    case kBell: return true;
    case kServerCutText: return d.cut_text();
    default: report("Unknown message error: message=%u\n", unsigned(type)); return false;
  }
}

namespace {

// Sends the queued input and, when asked, the update request after it, in one send; false when the thread
// must end. The input is copied out under the lock and sent without it, so a server that stops reading
// stalls this thread alone; the application's calls go on and find the queue full.
bool flush(Session &s, bool with_request) {
  vncConnection *c = s.connection;
  uint8_t out[kClientBufferBytes + sizeof c->update_request];
  int input;
  {
    Lock lock(c->mutex);
    input = c->client_buffer_fill;
    std::copy_n(c->client_buffer, input, out);
    c->client_buffer_fill = 0;
  }
  int length = input;
  if (with_request) {
    std::copy_n(c->update_request, sizeof c->update_request, out + input);
    length += int(sizeof c->update_request);
  }
  if (length == 0) return true;
  const int sent = s.wire.send(out, length);
  if (sent < input) {
    report("Write error on client-to-server data.");
    return false;
  }
  if (sent < length) {
    report("Write error on  update request.");
    return false;
  }
  return true;
}

}  // namespace

int client_thread(void *arg) {
  Session *s = static_cast<Session *>(arg);
  vncConnection *c = s->connection;
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / c->frame_rate);
  // The input goes out at least once a frame period however busy the server is; the update request waits
  // for a quiet period, so that a busy server is drained before it is asked for more.
  auto input_due = Clock::now() + period;
  while (is_running(c)) {
    const bool quiet = s->wire.wait(int(period.count())) <= 0;
    if (!quiet) {
      if (!handle_server_message(*s)) break;
      if (Clock::now() < input_due) continue;
    }
    if (!flush(*s, quiet)) break;
    input_due = Clock::now() + period;
  }
  set_running(c, 0);
  // The server sees the end at once; the descriptor stays open until vncDisconnect.
  shutdown(c->socket, SHUT_RDWR);
  suite::destroy(s);
  return 0;
}

}  // namespace remoteview

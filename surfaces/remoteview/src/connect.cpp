// vncConnect and vncDisconnect: the RFB 3.3 handshake up to the start of the client thread, and the release
// of everything a connection made, however far it got.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>

#include "des.h"
#include "session.h"
#include "suite/heap.h"

namespace remoteview {
namespace {

constexpr int kBufferBytes = 1024;
constexpr int kMaxEncodings = 255;
constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};

enum Security : uint32_t { kSecurityFailed = 0, kSecurityNone = 1, kSecurityVnc = 2 };

// ZRLE is absent: the client does not decode it, so it never asks for it.
struct EncodingName {
  std::string_view name;
  int32_t number;
};
constexpr EncodingName kEncodings[] = {{"raw", 0},     {"copyrect", 1},  {"rre", 2},       {"corre", 4},
                                       {"hextile", 5}, {"cursor", -239}, {"desktop", -223}};

constexpr uint8_t kPixelFormat[16] = {32, 32, 0, 1, 0, 255, 0, 255, 0, 255, 0, 8, 16, 0, 0, 0};

// Builds the SetEncodings message into out (room for 4 + 4 * 255 bytes); its length.
int set_encodings_message(const char *list, uint8_t *out) {
  int count = 0;
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty() && count < kMaxEncodings) {
    // Cut by length: substr checks its position and would bring in a throwing call.
    const size_t comma = std::min(rest.find(','), rest.size());
    std::string_view entry(rest.data(), comma);
    rest.remove_prefix(comma == rest.size() ? comma : comma + 1);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    for (const EncodingName &e : kEncodings) {
      if (entry.size() >= e.name.size() && strncasecmp(entry.data(), e.name.data(), e.name.size()) == 0) {
        put_be32(out + 4 + 4 * count++, uint32_t(e.number));
        break;
      }
    }
  }
  out[0] = 2;
  out[1] = 0;
  put_be16(out + 2, unsigned(count));
  return 4 + 4 * count;
}

// The handshake's time limit: REMOTEVIEW_CONNECT_TIMEOUT in milliseconds when it holds a positive whole
// number, else the default.
std::chrono::milliseconds connect_timeout() {
  const char *text = getenv("REMOTEVIEW_CONNECT_TIMEOUT");
  if (text == nullptr) return kDefaultConnectTimeout;
  char *end = nullptr;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value <= 0 || value > INT_MAX) return kDefaultConnectTimeout;
  return std::chrono::milliseconds(value);
}

// A TCP socket connected to host:port before the deadline, or -1. Descriptor 0 is never kept: the record uses
// 0 for none.
int open_socket(const char *host, int port, Wire::Deadline deadline) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  if (host == nullptr || port < 0 || port > 65535 || inet_pton(AF_INET, host, &address.sin_addr) != 1) return -1;
  // Connecting without blocking lets the deadline bound the wait; the socket blocks again once connected.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == 0) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    fd = moved;
  }
  if (fd < 0) return -1;
  bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
    int error = 0;
    socklen_t length = sizeof error;
    connected = wait_ready(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                error == 0;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (!connected || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// "RFB xxx.yyy\n" of version 3.3 or later; the digits' values in major and minor.
bool parse_greeting(const uint8_t g[12], int &major, int &minor) {
  if (memcmp(g, "RFB ", 4) != 0 || g[7] != '.' || g[11] != '\n') return false;
  major = minor = 0;
  for (int i = 4; i < 7; ++i) {
    if (g[i] < '0' || g[i] > '9' || g[i + 4] < '0' || g[i + 4] > '9') return false;
    major = major * 10 + (g[i] - '0');
    minor = minor * 10 + (g[i + 4] - '0');
  }
  return major > 3 || (major == 3 && minor >= 3);
}

bool authenticate(vncConnection *c, Wire &wire, const char *password) {
  uint8_t word[4];
  if (wire.recv(word, 4) != 4) return false;
  c->security_type = int(be32(word));
  switch (be32(word)) {
    case kSecurityNone: return true;
    case kSecurityVnc: {
      if (password == nullptr) return false;
      uint8_t challenge[16], response[16];
      if (wire.recv(challenge, 16) != 16) return false;
      vnc_encrypt_challenge(password, challenge, response);
      const bool sent = wire.send(response, 16) == 16;
      explicit_bzero(response, sizeof response);
      return sent && wire.recv(word, 4) == 4 && be32(word) == 0;
    }
    case kSecurityFailed:
      // The reason text follows; it is read so the server sees an orderly close, and dropped.
      if (wire.recv(word, 4) == 4) wire.skip(be32(word));
      return false;
    default: return false;
  }
}

bool read_server_init(vncConnection *c, Wire &wire) {
  uint8_t head[24];
  if (wire.recv(head, 24) != 24) return false;
  vncServerInit &init = c->server_init;
  init.framebuffer_width = be16(head);
  init.framebuffer_height = be16(head + 2);
  memcpy(&init.pixel_format, head + 4, 16);
  init.pixel_format.red_max = be16(head + 8);
  init.pixel_format.green_max = be16(head + 10);
  init.pixel_format.blue_max = be16(head + 12);
  init.name_length = be32(head + 20);
  if (!framebuffer_size_allowed(init.framebuffer_width, init.framebuffer_height)) {
    report("Framebuffer size %ix%i refused.", init.framebuffer_width, init.framebuffer_height);
    return false;
  }
  if (init.name_length >= sizeof init.name) return false;
  if (wire.recv(init.name, int(init.name_length)) != int(init.name_length)) return false;
  init.name[init.name_length] = '\0';
  return true;
}

bool handshake(vncConnection *c, Wire &wire, const char *encodings, const char *password) {
  uint8_t greeting[12];
  int major, minor;
  if (wire.recv(greeting, 12) != 12) return false;
  c->version_minor = greeting[10] - '0';
  // Every server of 3.3 or later speaks 3.3 when the client answers with it.
  if (!parse_greeting(greeting, major, minor) || wire.send("RFB 003.003\n", 12) != 12) return false;
  if (!authenticate(c, wire, password)) return false;
  const uint8_t shared = 1;
  if (wire.send(&shared, 1) != 1 || !read_server_init(c, wire)) return false;

  uint8_t *out = c->work_buffer;
  memset(out, 0, 4);
  memcpy(out + 4, kPixelFormat, sizeof kPixelFormat);
  if (wire.send(out, 20) != 20) return false;
  const int length = set_encodings_message(encodings, out);
  return wire.send(out, length) == length;
}

}  // namespace

SDL_Surface *create_pixels(int width, int height, bool alpha) {
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, kRedMask, kGreenMask, kBlueMask,
                                        alpha ? kAlphaMask : 0);
  if (s != nullptr) SDL_SetAlpha(s, alpha ? SDL_SRCALPHA : 0, SDL_ALPHA_OPAQUE);
  return s;
}

void report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  flockfile(stdout);
  fputs(">>> Error\n", stdout);
  vfprintf(stdout, format, args);
  if (format[0] == '\0' || format[strlen(format) - 1] != '\n') fputc('\n', stdout);
  fflush(stdout);
  funlockfile(stdout);
  va_end(args);
}

int is_running(vncConnection *c) { return std::atomic_ref<int>(c->running).load(std::memory_order_acquire); }
void set_running(vncConnection *c, int value) {
  std::atomic_ref<int>(c->running).store(value, std::memory_order_release);
}

}  // namespace remoteview

using namespace remoteview;

extern "C" int vncConnect(vncConnection *c, const char *host, int port, const char *encodings, const char *password,
                          int frame_rate) {
  if (c == nullptr) return 0;
  memset(c, 0, sizeof *c);
  c->work_buffer = static_cast<uint8_t *>(malloc(kBufferBytes));
  if (c->work_buffer == nullptr) {
    report("Out of memory allocating workbuffer.");
    return 0;
  }
  c->client_buffer = static_cast<uint8_t *>(malloc(kClientBufferBytes));
  if (c->client_buffer == nullptr) {
    report("Out of memory allocating clientbuffer.");
    return 0;
  }
  c->mutex = SDL_CreateMutex();
  c->frame_rate = frame_rate < 1 ? 1 : frame_rate > 100 ? 100 : frame_rate;
  c->channel_masks[0] = kRedMask;
  c->channel_masks[1] = kGreenMask;
  c->channel_masks[2] = kBlueMask;
  c->channel_masks[3] = kAlphaMask;
  if (c->mutex == nullptr) return 0;

  const Wire::Deadline deadline = std::chrono::steady_clock::now() + connect_timeout();
  const int fd = open_socket(host, port, deadline);
  if (fd < 0) return 0;
  c->socket = fd;
  Session *session = suite::create<Session>(c, fd);
  if (session == nullptr) return 0;
  session->wire.set_deadline(deadline);
  bool ok = handshake(c, session->wire, encodings, password);
  if (ok) {
    const int w = c->server_init.framebuffer_width, h = c->server_init.framebuffer_height;
    c->framebuffer = create_pixels(w, h, false);
    c->cursor = create_pixels(32, 32, true);
    ok = c->framebuffer != nullptr && c->cursor != nullptr;
    if (ok) {
      SDL_FillRect(c->cursor, nullptr, 0);
      c->update_region = SDL_Rect{0, 0, Uint16(w), Uint16(h)};
      uint8_t *request = c->update_request;
      request[0] = 3;
      request[1] = 0;
      put_be16(request + 2, 0);
      put_be16(request + 4, 0);
      put_be16(request + 6, unsigned(w));
      put_be16(request + 8, unsigned(h));
      ok = session->wire.send(request, 10) == 10;
      request[1] = 1;
    }
  }
  if (ok) {
    session->wire.set_deadline(std::nullopt);
    set_running(c, 1);
    c->thread = SDL_CreateThread(client_thread, session);
    ok = c->thread != nullptr;
    if (!ok) set_running(c, 0);
  }
  if (!ok) suite::destroy(session);
  return ok ? 1 : 0;
}

extern "C" void vncDisconnect(vncConnection *c) {
  if (c == nullptr) return;
  if (c->thread != nullptr) {
    set_running(c, 0);
    // Wakes a receive the thread waits in; closing first would let the descriptor be reused under it.
    shutdown(c->socket, SHUT_RDWR);
    SDL_WaitThread(c->thread, nullptr);
    c->thread = nullptr;
  }
  if (c->socket > 0) close(c->socket);
  c->socket = 0;
  if (c->mutex != nullptr) SDL_DestroyMutex(c->mutex);
  c->mutex = nullptr;
  free(c->work_buffer);
  free(c->client_buffer);
  c->work_buffer = c->client_buffer = nullptr;
  for (SDL_Surface **s : {&c->framebuffer, &c->scratch, &c->tile, &c->cursor}) {
    SDL_FreeSurface(*s);
    *s = nullptr;
  }
}

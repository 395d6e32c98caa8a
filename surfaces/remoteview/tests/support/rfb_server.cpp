// The tests' RFB server and encoders.
#include "rfb_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace rfbtest {

void put8(Bytes &b, unsigned v) { b.push_back(uint8_t(v)); }
void put16(Bytes &b, unsigned v) {
  put8(b, v >> 8);
  put8(b, v);
}
void put32(Bytes &b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
void put_pixel(Bytes &b, uint32_t p) {
  for (int i = 0; i < 4; ++i) put8(b, (p >> (8 * i)) & 0xFF);
}
void append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

void Peer::send(const Bytes &b) {
  size_t done = 0;
  while (done < b.size()) {
    const ssize_t n = ::send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

Bytes Peer::recv(size_t n) {
  Bytes b(n);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::recv(fd_, b.data() + done, n - done, 0);
    if (got <= 0) break;
    done += size_t(got);
  }
  b.resize(done);
  return b;
}

bool Peer::next_request(Bytes *request, Bytes *events) {
  for (;;) {
    const Bytes type = recv(1);
    if (type.empty()) return false;
    const size_t length = type[0] == 3 ? 10 : type[0] == 4 ? 8 : type[0] == 5 ? 6 : 0;
    if (length == 0) return false;
    Bytes message = type;
    append(message, recv(length - 1));
    if (message.size() != length) return false;
    if (type[0] == 3) {
      if (request != nullptr) *request = message;
      return true;
    }
    if (events != nullptr) append(*events, message);
  }
}

void Peer::drain() {
  while (!recv(4096).empty()) {
  }
}

void Peer::hold(const std::atomic<bool> &release) {
  pollfd p = {fd_, POLLRDHUP, 0};
  while (!release.load()) {
    const int ready = poll(&p, 1, 10);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

void Peer::close() { shutdown(fd_, SHUT_WR); }

Server::Server(std::function<void(Peer &)> script, int receive_buffer) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before listening, so that the window offered at the start is already small.
  if (receive_buffer > 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
  listen(listener_, 1);
  getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this, script] {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    Peer peer(fd);
    script(peer);
    ::close(fd);
  });
}

Server::~Server() {
  // Wakes an accept that no client answered.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

bool serve_handshake(Peer &p, const ServerSetup &s, Answers *answers) {
  Answers local;
  Answers &a = answers != nullptr ? *answers : local;
  p.send(Bytes(s.greeting.begin(), s.greeting.end()));
  a.version = p.recv(12);
  if (a.version.size() != 12) return false;
  Bytes security;
  put32(security, s.security);
  append(security, s.security_tail);
  p.send(security);
  if (s.security == 2) {
    a.response = p.recv(16);
    if (a.response.size() != 16) return false;
    Bytes result;
    put32(result, s.auth_result);
    p.send(result);
    if (s.auth_result != 0) return false;
  } else if (s.security != 1) {
    return false;
  }
  a.shared = p.recv(1);
  if (a.shared.size() != 1) return false;
  Bytes init;
  put16(init, unsigned(s.width));
  put16(init, unsigned(s.height));
  for (uint8_t b : {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}) put8(init, b);
  put32(init, uint32_t(s.name.size()));
  init.insert(init.end(), s.name.begin(), s.name.end());
  p.send(init);
  a.pixel_format = p.recv(20);
  const Bytes head = p.recv(4);
  if (a.pixel_format.size() != 20 || head.size() != 4 || head[0] != 2) return false;
  const Bytes list = p.recv(size_t(head[2] << 8 | head[3]) * 4);
  for (size_t i = 0; i + 4 <= list.size(); i += 4)
    a.encodings.push_back(int32_t(uint32_t(list[i]) << 24 | list[i + 1] << 16 | list[i + 2] << 8 | list[i + 3]));
  return p.next_request(&a.first_request);
}

Bytes update(const std::vector<Bytes> &rects) {
  Bytes b = {0, 0};
  put16(b, unsigned(rects.size()));
  for (const Bytes &r : rects) append(b, r);
  return b;
}

Bytes rect_header(unsigned x, unsigned y, unsigned w, unsigned h, int32_t encoding) {
  Bytes b;
  put16(b, x);
  put16(b, y);
  put16(b, w);
  put16(b, h);
  put32(b, uint32_t(encoding));
  return b;
}

void Picture::fill(int x, int y, int w, int h, uint32_t p) {
  for (int j = y; j < y + h && j < height; ++j)
    for (int i = x; i < x + w && i < width; ++i) at(i, j) = p;
}

Bytes encode_raw(Picture &pic, int x, int y, int w, int h) {
  Bytes b = rect_header(unsigned(x), unsigned(y), unsigned(w), unsigned(h), 0);
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) put_pixel(b, pic.at(i, j));
  return b;
}

Bytes encode_hextile(Picture &pic, int x, int y, int w, int h) {
  Bytes b = rect_header(unsigned(x), unsigned(y), unsigned(w), unsigned(h), 5);
  int tile = 0;
  for (int ty = y; ty < y + h; ty += 16) {
    for (int tx = x; tx < x + w; tx += 16, ++tile) {
      const int tw = std::min(16, x + w - tx), th = std::min(16, y + h - ty);
      if (tile % 2 == 0) {
        put8(b, 1);
        for (int j = ty; j < ty + th; ++j)
          for (int i = tx; i < tx + tw; ++i) put_pixel(b, pic.at(i, j));
        continue;
      }
      const uint32_t background = pic.at(tx, ty);
      Bytes subrects;
      int count = 0;
      for (int j = ty; j < ty + th; ++j) {
        for (int i = tx; i < tx + tw; ++i) {
          if (pic.at(i, j) == background || count == 255) continue;
          put_pixel(subrects, pic.at(i, j));
          put8(subrects, unsigned((i - tx) << 4 | (j - ty)));
          put8(subrects, 0);
          ++count;
        }
      }
      if (count == 255) {  // too busy for subrectangles
        put8(b, 1);
        for (int j = ty; j < ty + th; ++j)
          for (int i = tx; i < tx + tw; ++i) put_pixel(b, pic.at(i, j));
        continue;
      }
      put8(b, 2 | 8 | 16);
      put_pixel(b, background);
      put8(b, unsigned(count));
      append(b, subrects);
    }
  }
  return b;
}

uint32_t framebuffer_pixel(vncConnection &c, int x, int y) {
  SDL_mutexP(c.mutex);
  const auto *row = static_cast<const uint8_t *>(c.framebuffer->pixels) + y * c.framebuffer->pitch;
  uint32_t p;
  memcpy(&p, row + 4 * x, 4);
  SDL_mutexV(c.mutex);
  return p;
}

bool wait_stopped(vncConnection &c) {
  for (int i = 0; i < 1000; ++i) {
    if (std::atomic_ref<int>(c.running).load() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace rfbtest

namespace rfbtest {

Scripted::Scripted(std::vector<Bytes> messages, const ServerSetup &setup, bool close_after, const char *encodings)
    : messages_(std::move(messages)), setup_(setup), close_after_(close_after), server([this](Peer &p) {
        bool open = serve_handshake(p, setup_);
        for (const Bytes &m : messages_) {
          if (!open) break;
          p.send(m);
          if (close_after_ && &m == &messages_.back()) break;
          Bytes request;
          open = p.next_request(&request, &events);
          if (open) requests.push_back(request);
        }
        client_closed = !open;
        finished_.set_value();
        if (close_after_) p.close();
        p.drain();
      }) {
  connected = client.connect(server.port(), encodings);
}

bool Scripted::done() { return finished_.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }

}  // namespace rfbtest

// A scripted RFB server of the tests (RFC 6143), listening on 127.0.0.1: one client, one script run on a
// thread of its own. Message builders and a model picture that the server draws and encodes, so that the
// client's framebuffer can be compared with what the server meant.
#pragma once

#include <stdint.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "remoteview.h"

namespace rfbtest {

using Bytes = std::vector<uint8_t>;

void put8(Bytes &b, unsigned v);
void put16(Bytes &b, unsigned v);  // big-endian, as RFB numbers are
void put32(Bytes &b, uint32_t v);
void put_pixel(Bytes &b, uint32_t pixel);  // little-endian 0x00BBGGRR, the format the client asks for
void append(Bytes &b, const Bytes &more);

class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  void send(const Bytes &b);
  // Exactly n bytes, or what came before the client closed.
  Bytes recv(size_t n);
  // Reads client messages up to the next FramebufferUpdateRequest (its 10 bytes in *request), keeping the
  // bytes of input events in *events; false when the client closed first.
  bool next_request(Bytes *request = nullptr, Bytes *events = nullptr);
  // Reads until the client closes.
  void drain();
  // Waits, reading nothing, until the client closes or release is set: a server that stopped reading (whose
  // client may never get its close through the full window).
  void hold(const std::atomic<bool> &release);
  // Ends what the server sends (the client sees the connection closed).
  void close();

 private:
  int fd_;
};

class Server {
 public:
  // A receive_buffer above 0 makes the server's socket buffer that small, so a client fills it soon.
  explicit Server(std::function<void(Peer &)> script, int receive_buffer = 0);
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1, port_ = 0;
  std::thread thread_;
};

// What the handshake offers, and what the client answered.
struct ServerSetup {
  std::string greeting = "RFB 003.008\n";
  uint32_t security = 1;
  Bytes security_tail;  // bytes after the type: the challenge, or a refusal's reason
  uint32_t auth_result = 0;
  int width = 64, height = 48;
  std::string name = "test desktop";
};
struct Answers {
  Bytes version, response, shared, pixel_format;
  std::vector<int32_t> encodings;
  Bytes first_request;
};
// Plays the server's half of the handshake through the first update request; false where the client stopped.
bool serve_handshake(Peer &p, const ServerSetup &setup, Answers *answers = nullptr);

// FramebufferUpdate with the rectangles given, each a header and its data.
Bytes update(const std::vector<Bytes> &rects);
Bytes rect_header(unsigned x, unsigned y, unsigned w, unsigned h, int32_t encoding);

// The picture the server draws: 0x00BBGGRR pixels.
struct Picture {
  Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  uint32_t &at(int x, int y) { return pixels[size_t(y) * width + x]; }
  void fill(int x, int y, int w, int h, uint32_t p);
  int width, height;
  std::vector<uint32_t> pixels;
};

// Encoders of a picture's area, written from RFC 6143.
Bytes encode_raw(Picture &pic, int x, int y, int w, int h);
// Hextile with every tile raw, or every tile as background plus one-pixel coloured subrectangles where
// pixels differ from the tile's first pixel, alternating by tile.
Bytes encode_hextile(Picture &pic, int x, int y, int w, int h);

// The client's framebuffer pixel at (x, y), read under the connection's mutex.
uint32_t framebuffer_pixel(vncConnection &c, int x, int y);
// Waits until the client thread has ended; false after ten seconds.
bool wait_stopped(vncConnection &c);

// Ends the connection when the test ends, before the server it talks to.
struct Client {
  vncConnection c;
  Client() { memset(&c, 0, sizeof c); }
  ~Client() { vncDisconnect(&c); }
  int connect(int port, const char *encodings = "hextile,copyrect,rre,corre,raw,cursor,desktop",
              const char *password = nullptr, int rate = 100) {
    return vncConnect(&c, "127.0.0.1", port, encodings, password, rate);
  }
};

}  // namespace rfbtest

namespace rfbtest {

// A connected client and a server that, after the handshake, sends each message and waits for the client's
// next update request (the client asks only once it has applied everything), then holds the connection
// until the client ends it. Told to close, it closes its side right after sending the last message.
class Scripted {
 public:
  Scripted(std::vector<Bytes> messages, const ServerSetup &setup = ServerSetup{}, bool close_after = false,
           const char *encodings = "hextile,copyrect,rre,corre,raw,cursor,desktop");
  // True once every message was answered or the client closed; false after ten seconds.
  bool done();

  int connected = 0;
  // Written by the server thread; read after done().
  std::vector<Bytes> requests;
  Bytes events;
  bool client_closed = false;

 private:
  std::vector<Bytes> messages_;
  std::promise<void> finished_;
  ServerSetup setup_;
  bool close_after_;

 public:
  Server server;
  Client client;
};

}  // namespace rfbtest

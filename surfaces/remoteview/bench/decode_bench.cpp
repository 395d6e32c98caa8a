// Decoding speed of the client from a socket pair fed by a writer thread (raw, mixed hextile, RRE with 1,000
// subrectangles, all over 1920 x 1080), and the blit of a whole framebuffer update.
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "session.h"
#include "suite_bench.h"
#include "support/rfb_server.h"

namespace {

using rfbtest::Bytes;
constexpr int kWidth = 1920, kHeight = 1080;

Bytes raw_update() {
  rfbtest::Picture pic(kWidth, kHeight);
  for (size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  return rfbtest::update({rfbtest::encode_raw(pic, 0, 0, kWidth, kHeight)});
}

// Half the tiles raw, half a background with a few coloured subrectangles, as a desktop's text areas give.
Bytes hextile_update() {
  rfbtest::Picture pic(kWidth, kHeight);
  std::mt19937 random(1);
  for (int ty = 0; ty < kHeight; ty += 16)
    for (int tx = 0; tx < kWidth; tx += 16) {
      pic.fill(tx, ty, 16, 16, random() & 0xFFFFFF);
      for (int k = 0; k < 6; ++k) pic.at(tx + int(random() % 16), ty + int(random() % 8)) = random() & 0xFFFFFF;
    }
  return rfbtest::update({rfbtest::encode_hextile(pic, 0, 0, kWidth, kHeight)});
}

Bytes rre_update() {
  std::mt19937 random(2);
  Bytes b = rfbtest::rect_header(0, 0, kWidth, kHeight, 2);
  rfbtest::put32(b, 1000);
  rfbtest::put_pixel(b, 0x203040);
  for (int i = 0; i < 1000; ++i) {
    const unsigned x = random() % kWidth, y = random() % kHeight;
    rfbtest::put_pixel(b, random() & 0xFFFFFF);
    rfbtest::put16(b, x), rfbtest::put16(b, y), rfbtest::put16(b, 1 + random() % (kWidth - x) / 8),
        rfbtest::put16(b, 1 + random() % (kHeight - y) / 8);
  }
  return rfbtest::update({b});
}

// A connection record with what the client thread uses, reading from one end of a socket pair.
struct Bench {
  vncConnection c;
  int fds[2];
  Bench() {
    memset(&c, 0, sizeof c);
    c.mutex = SDL_CreateMutex();
    c.work_buffer = static_cast<uint8_t *>(malloc(1024));
    c.client_buffer = static_cast<uint8_t *>(malloc(1024));
    c.framebuffer = remoteview::create_pixels(kWidth, kHeight, false);
    c.cursor = remoteview::create_pixels(32, 32, true);
  }
  ~Bench() { vncDisconnect(&c); }

  void open_pair() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    const int size = 4 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }

  // Mpixel/s of decoding message, written again and again by a thread of its own; without decode, of only
  // receiving it, the bound the socket pair sets.
  double decode(const Bytes &message, bool decode = true) {
    open_pair();
    std::atomic<bool> stop = false;
    std::thread writer([&] {
      while (!stop) {
        size_t done = 0;
        while (done < message.size()) {
          const ssize_t n = send(fds[1], message.data() + done, message.size() - done, MSG_NOSIGNAL);
          if (n <= 0) return;
          done += size_t(n);
        }
      }
    });
    remoteview::Session session(&c, fds[0]);
    std::vector<uint8_t> sink(message.size());
    const double seconds = suite_bench::seconds_per_call([&] {
      if (decode ? !remoteview::handle_server_message(session)
                 : session.wire.recv(sink.data(), int(sink.size())) != int(sink.size()))
        abort();
    });
    stop = true;
    // Drain what the writer still sends until it sees the stop.
    shutdown(fds[0], SHUT_RD);
    writer.join();
    close(fds[0]);
    close(fds[1]);
    return kWidth * double(kHeight) / seconds / 1e6;
  }
};

}  // namespace

int main() {
  {
    Bench b;
    const Bytes raw = raw_update();
    suite_bench::report("remoteview socket pair receive alone (raw's bytes)", b.decode(raw, false) * 4, "MB/s");
    suite_bench::report("remoteview raw 1920x1080 from a socket pair", b.decode(raw) * 4, "MB/s");
    suite_bench::report("remoteview hextile mixed tiles 1920x1080", b.decode(hextile_update()), "Mpixel/s");
    suite_bench::report("remoteview RRE 1000 subrectangles 1920x1080", b.decode(rre_update()), "Mpixel/s");
  }
  Bench b;
  SDL_Surface *target = remoteview::create_pixels(kWidth, kHeight, false);
  const double seconds = suite_bench::seconds_per_call([&] {
    SDL_mutexP(b.c.mutex);
    remoteview::grow_update_region(&b.c, SDL_Rect{0, 0, kWidth, kHeight});
    SDL_mutexV(b.c.mutex);
    vncBlitFramebuffer(&b.c, target, nullptr);
  });
  suite_bench::report("remoteview vncBlitFramebuffer 1920x1080", kWidth * 4.0 * kHeight / seconds / 1e6, "MB/s");
  SDL_FreeSurface(target);
  return 0;
}

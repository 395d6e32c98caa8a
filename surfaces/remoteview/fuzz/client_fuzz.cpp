// Fuzz target: the client against a server that sends the input's bytes (handshake and messages) over the
// loopback interface, then closes its side. The client must end with a refused connection or a closed one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "remoteview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    __builtin_trap();
  std::thread server([&] {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    for (size_t done = 0; done < size;) {
      const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += size_t(n);
    }
    shutdown(fd, SHUT_WR);
    char sink[4096];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
  });
  vncConnection c;
  if (vncConnect(&c, "127.0.0.1", ntohs(address.sin_port), "hextile,copyrect,rre,corre,raw,cursor,desktop", "password",
                 100)) {
    // The data runs out, so the client thread ends by itself.
    while (std::atomic_ref<int>(c.running).load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    SDL_Rect r;
    vncBlitFramebuffer(&c, target, &r);
    vncBlitCursor(&c, target, &r);
    SDL_FreeSurface(target);
  }
  vncDisconnect(&c);
  shutdown(listener, SHUT_RDWR);
  server.join();
  close(listener);
  return 0;
}

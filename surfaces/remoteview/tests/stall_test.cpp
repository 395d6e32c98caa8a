// Servers that stall: one that stops reading while the application goes on calling, and ones that accept a
// connection and then say nothing or too little.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/rfb_server.h"

namespace rfbtest {
namespace {

// True when a thread of this process sleeps in a send on fd, as the kernel's record of each thread's
// current system call shows.
bool thread_blocked_in_send(int fd) {
  DIR *tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool found = false;
  while (dirent *entry = readdir(tasks)) {
    if (entry->d_name[0] == '.' || found) continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/syscall";
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr) continue;
    long number = -1;
    unsigned long first = 0;
    found = fscanf(f, "%ld %lx", &number, &first) == 2 && number == SYS_sendto && first == unsigned(fd);
    fclose(f);
  }
  closedir(tasks);
  return found;
}

// Releases a holding server when the test ends, after the client (declared later) has disconnected.
struct Release {
  std::atomic<bool> &flag;
  ~Release() { flag = true; }
};

// The application's frame loop: input, then every drawing call, counting the rounds done and the events the
// full queue refused.
struct Application {
  explicit Application(vncConnection &c) : c(c) {
    thread = std::thread([this] {
      SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, 0xFF, 0xFF00, 0xFF0000, 0);
      for (int i = 0; !stop.load(); ++i) {
        SDL_Rect at = {0, 0, 0, 0};
        const int queued = vncClientKeyevent(&this->c, i & 1, 'a') + vncClientPointerevent(&this->c, 0, i & 63, 7);
        vncBlitFramebuffer(&this->c, target, nullptr);
        vncBlitCursor(&this->c, target, &at);
        vncCursorHotspot(&this->c);
        if (queued < 2) refused.fetch_add(1);
        rounds.fetch_add(1);
      }
      SDL_FreeSurface(target);
    });
  }
  ~Application() { finish(); }
  void finish() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  vncConnection &c;
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0}, refused{0};
  std::thread thread;
};

// Waits for a condition that a stalled client can never bring about; false after twenty seconds.
template <typename F> bool eventually(F condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Stall, ServerThatStopsReadingNeverBlocksTheApplication) {
  std::atomic<bool> release{false};
  Server server(
      [&release](Peer &p) {
        if (serve_handshake(p, ServerSetup{})) p.hold(release);
      },
      4096);
  Release released{release};
  Client client;
  ASSERT_EQ(1, client.connect(server.port()));
  vncConnection &c = client.c;
  // A small send buffer fills after a few kilobytes of input.
  const int small = 16384;
  ASSERT_EQ(0, setsockopt(c.socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small));
  Application app(c);
  // Seen in the send at five samples in a row, the thread waits for a window that no longer opens, not for an
  // acknowledgement on its way.
  int seen = 0;
  ASSERT_TRUE(eventually([&] { return (seen = thread_blocked_in_send(c.socket) ? seen + 1 : 0) == 5; }));
  // While the client thread is stuck, a bounded number of rounds of every call completes; the queue fills and
  // refuses events instead of waiting.
  const long start = app.rounds.load(), refused = app.refused.load();
  const bool returned = eventually([&] { return app.rounds.load() >= start + 10000; });
  EXPECT_TRUE(returned);
  // Failing, the send is ended here so that the caller it holds up can be joined.
  if (!returned) shutdown(c.socket, SHUT_RDWR);
  EXPECT_GT(app.refused.load(), refused);
  app.finish();
  EXPECT_TRUE(thread_blocked_in_send(c.socket));
  EXPECT_EQ(1, std::atomic_ref<int>(c.running).load());
  // Disconnecting wakes the send and ends the thread.
  vncDisconnect(&c);
  EXPECT_EQ(nullptr, c.thread);
  EXPECT_EQ(nullptr, c.mutex);
  EXPECT_FALSE(thread_blocked_in_send(c.socket));
}

}  // namespace
}  // namespace rfbtest

// Servers that stall: one that stops reading while the application goes on calling, ones that accept a
// connection and then say nothing or too little, and ones that never pause.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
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

// A server that never pauses: after the handshake it sends its burst again and again, gap apart, while a
// reader of its own counts the pointer events that arrive and whether their x runs 0, 1, 2, ...
class Flooding {
 public:
  Flooding(Bytes burst, std::chrono::microseconds gap)
      : server([this, burst, gap](Peer &p) {
          if (!serve_handshake(p, ServerSetup{})) return;
          std::thread reader([this, &p] { read_events(p); });
          while (!stop.load()) {
            p.send(burst);
            bursts.fetch_add(1);
            if (gap.count() > 0) std::this_thread::sleep_for(gap);
          }
          reader.join();
        }) {
    connected = client.connect(server.port());
  }
  // Stops the flood before the client's end, which in turn ends the reader.
  ~Flooding() { stop = true; }

  int connected = 0;
  std::atomic<bool> stop{false}, in_order{true};
  std::atomic<long> bursts{0};
  std::atomic<int> pointer_events{0};

 private:
  void read_events(Peer &p) {
    for (;;) {
      const Bytes type = p.recv(1);
      if (type.empty()) return;
      const size_t length = type[0] == 3 ? 10 : type[0] == 4 ? 8 : type[0] == 5 ? 6 : 0;
      if (length == 0) return;
      const Bytes rest = p.recv(length - 1);
      if (rest.size() != length - 1) return;
      if (type[0] != 5) continue;
      if ((rest[1] << 8 | rest[2]) != pointer_events.load()) in_order = false;
      pointer_events.fetch_add(1);
    }
  }

 public:
  Server server;
  Client client;
};

TEST(Stall, InputReachesAServerThatNeverPauses) {
  Bytes resize = rect_header(0, 0, 64, 48, -223), square = rect_header(8, 8, 4, 4, 0);
  for (int i = 0; i < 16; ++i) put_pixel(square, 0x00336699);
  const struct {
    const char *name;
    Bytes burst;
    std::chrono::microseconds gap;
  } floods[] = {
      {"bells without end", Bytes(4096, 2), std::chrono::microseconds(0)},
      {"desktop resizes with a rectangle", update({resize, square}), std::chrono::microseconds(200)},
  };
  constexpr int kBatch = 100, kBatches = 3;  // a batch fits the queue, two do not
  for (const auto &f : floods) {
    Flooding s(f.burst, f.gap);
    ASSERT_EQ(1, s.connected) << f.name;
    for (int batch = 0; batch < kBatches; ++batch) {
      // Each batch is queued while the flood goes on, and only fits once the one before was sent.
      const long under_way = s.bursts.load() + 10;
      ASSERT_TRUE(eventually([&] { return s.bursts.load() >= under_way; })) << f.name;
      for (int i = 0; i < kBatch; ++i)
        ASSERT_EQ(1, vncClientPointerevent(&s.client.c, 0, batch * kBatch + i, 7)) << f.name << " batch " << batch;
      ASSERT_TRUE(eventually([&] { return s.pointer_events.load() == (batch + 1) * kBatch; }))
          << f.name << ": " << s.pointer_events.load() << " events arrived";
    }
    EXPECT_TRUE(s.in_order.load()) << f.name;
    EXPECT_EQ(1, std::atomic_ref<int>(s.client.c.running).load()) << f.name;
  }
}

// The handshake's time limit, shortened for the tests that wait for it.
struct ShortTimeout {
  ShortTimeout() { setenv("REMOTEVIEW_CONNECT_TIMEOUT", "200", 1); }
  ~ShortTimeout() { unsetenv("REMOTEVIEW_CONNECT_TIMEOUT"); }
};

// vncConnect on a thread of its own against a server, so that one that never returns fails the test instead
// of holding it: the server is then released and its close ends the call.
int connect_within_limit(std::atomic<bool> &release, int port) {
  vncConnection c;
  auto result = std::async(std::launch::async, [&] { return vncConnect(&c, "127.0.0.1", port, "raw", "secret", 100); });
  const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "vncConnect waits past its time limit";
  release = true;
  const int connected = result.get();
  vncDisconnect(&c);
  return connected;
}

TEST(Stall, HandshakeEndsAtItsTimeLimit) {
  // The server's half of the handshake up to where it falls silent.
  const Bytes greeting = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '3', '\n'};
  Bytes init;
  put16(init, 64), put16(init, 48);
  for (uint8_t b : {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}) put8(init, b);
  put32(init, 4);
  const struct {
    const char *name;
    std::function<void(Peer &)> speak;
  } cases[] = {
      {"says nothing", [](Peer &) {}},
      {"greets only", [&](Peer &p) { p.send(greeting); }},
      {"sends half a greeting", [&](Peer &p) { p.send(Bytes(greeting.begin(), greeting.begin() + 6)); }},
      {"stops after the security type",
       [&](Peer &p) {
         p.send(greeting);
         p.recv(12);
         p.send({0, 0, 0, 1});
       }},
      {"sends no authentication result",
       [&](Peer &p) {
         p.send(greeting);
         p.recv(12);
         Bytes challenge = {0, 0, 0, 2};
         challenge.resize(4 + 16, 7);
         p.send(challenge);
       }},
      {"sends ServerInit without the name",
       [&](Peer &p) {
         p.send(greeting);
         p.recv(12);
         p.send({0, 0, 0, 1});
         p.recv(1);
         p.send(init);
       }},
  };
  ShortTimeout timeout;
  for (const auto &k : cases) {
    std::atomic<bool> release{false};
    Server server([&](Peer &p) {
      k.speak(p);
      p.hold(release);
    });
    EXPECT_EQ(0, connect_within_limit(release, server.port())) << k.name;
  }
}

TEST(Stall, ConnectEndsAtItsTimeLimitWhenNothingAccepts) {
  // A listener whose queue of connections to accept is full drops further connection requests unanswered.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address));
  ASSERT_EQ(0, listen(listener, 0));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length));
  int fillers[2];
  for (int &f : fillers) {
    f = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr *>(&address), sizeof address);
  }
  ShortTimeout timeout;
  std::atomic<bool> release{false};
  // Released, the listener closes, which refuses the waiting connection.
  std::thread closer([&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(listener);
  });
  EXPECT_EQ(0, connect_within_limit(release, ntohs(address.sin_port)));
  closer.join();
  for (int f : fillers) close(f);
}

TEST(Stall, TimeLimitLeavesAPromptServerAlone) {
  ShortTimeout timeout;
  Scripted s({update({})});
  EXPECT_EQ(1, s.connected);
  EXPECT_TRUE(s.done());
}

}  // namespace
}  // namespace rfbtest

// streamio's networking against the system calls underneath, over loopback in the same run: bulk writes
// through a TCP connection against raw send(), accepts of a socket service, connects of the socket client
// against raw connect(), and asynchronous echo round trips in a main loop.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "streamio.h"
#include "suite_bench.h"

namespace {

using suite_bench::report;
using Clock = std::chrono::steady_clock;

// TOTAL is 268,435,456 bytes and PIECE 65,536, so a round is exactly 4096 pieces. The send loops
// step by PIECE and rely on this: a TOTAL that is not a multiple would send more than the rates
// are computed from.
constexpr size_t TOTAL = 256u << 20;
constexpr size_t PIECE = 64u << 10;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A raw listening socket on a kernel-chosen loopback port.
int raw_listener(guint16 *port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  listen(fd, 64);
  socklen_t length = sizeof address;
  // Has to follow bind(): the port was left at 0, and the number that the kernel picked can be
  // read back only now. It arrives in network byte order, hence the ntohs().
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

int raw_connect(guint16 port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  return fd;
}

// Accepts one connection and reads it to the end.
std::thread sink(int listen_fd) {
  return std::thread([listen_fd] {
    int fd = accept(listen_fd, nullptr, nullptr);
    // Static, so that 256 KiB do not go on the thread's stack. It is shared between sink threads,
    // which works because a round joins its sink before the next round starts one.
    static char buffer[1 << 18];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  });
}

// The clock starts after the connection is made and stops once the sink has read to the end, so
// the time covers delivery and not just copying into the socket buffer.
double raw_round(int listen_fd, guint16 port, const std::vector<char> &piece) {
  std::thread raw_sink = sink(listen_fd);
  int fd = raw_connect(port);
  auto start = Clock::now();
  // send() may take fewer bytes than offered. If it takes 40,000 of 65,536, off becomes 40,000 and
  // the next call offers the remaining 25,536.
  for (size_t sent = 0; sent < TOTAL; sent += PIECE)
    for (size_t off = 0; off < PIECE;) off += send(fd, piece.data() + off, PIECE - off, MSG_NOSIGNAL);
  // Ends the stream so that the sink's read() returns 0. Without it the join below would wait
  // forever, as fd is closed only afterwards.
  shutdown(fd, SHUT_WR);
  raw_sink.join();
  double t = seconds_since(start);
  close(fd);
  return t;
}

// Follows the steps of raw_round with the same sink and the same timed span, so the difference
// between the two is the cost of the stream layer.
double stream_round(int listen_fd, guint16 port, const std::vector<char> &piece) {
  std::thread stream_sink = sink(listen_fd);
  GSocket *socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress *loop = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress *address = g_inet_socket_address_new(loop, port);
  g_socket_connect(socket, address, nullptr, nullptr);
  GSocketConnection *connection = g_socket_connection_factory_create_connection(socket);
  GOutputStream *output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  auto start = Clock::now();
  for (size_t sent = 0; sent < TOTAL; sent += PIECE)
    g_output_stream_write_all(output, piece.data(), PIECE, nullptr, nullptr, nullptr);
  // FALSE leaves the reading side open and TRUE shuts the writing side, the counterpart of SHUT_WR
  // in raw_round.
  g_socket_shutdown(socket, FALSE, TRUE, nullptr);
  stream_sink.join();
  double t = seconds_since(start);
  // The output stream belongs to the connection and is not released separately.
  g_object_unref(connection);
  g_object_unref(address);
  g_object_unref(loop);
  g_object_unref(socket);
  return t;
}

// The best of three alternating rounds of each, so that a busy machine hurts both alike.
void bulk_writes() {
  std::vector<char> piece(PIECE, 'x');
  guint16 port;
  int listen_fd = raw_listener(&port);
  // Start values far above a real round, so the first measurement replaces them.
  double t_raw = 1e9, t_stream = 1e9;
  for (int round = 0; round < 3; round++) {
    t_raw = std::min(t_raw, raw_round(listen_fd, port, piece));
    t_stream = std::min(t_stream, stream_round(listen_fd, port, piece));
  }
  close(listen_fd);
  double mb = TOTAL / 1e6;
  report("raw send() of 64 KiB pieces over loopback", mb / t_raw, "MB/s");
  report("GTcpConnection write_all of 64 KiB pieces", mb / t_stream, "MB/s");
  // Times are inverse to speeds, so raw time over stream time is stream speed over raw speed: 0.10
  // s against 0.125 s gives 0.8, meaning the stream reaches 80% of raw send().
  report("GTcpConnection / raw send()", t_raw / t_stream, "ratio");
}

// Takes no reference to the connection, so the service drops it after the handler and the waiting
// client sees the end of the stream. The handler runs in the main context that service_accepts
// iterates, on the same thread, so a plain int suffices as counter.
gboolean count_incoming(GSocketService *, GSocketConnection *, GObject *, gpointer counter) {
  ++*static_cast<int *>(counter);
  return TRUE;
}

void service_accepts() {
  constexpr int CONNECTIONS = 5000;
  // A new service is active from the start, so no start call is needed.
  GSocketService *service = g_socket_service_new();
  int incoming = 0;
  g_signal_connect(service, "incoming", G_CALLBACK(count_incoming), &incoming);
  guint16 port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service), nullptr, nullptr);
  // Each client waits for the service to drop its connection, so the listen queue never overflows into
  // SYN retransmissions and the figure is the service's own.
  std::thread clients([port] {
    for (int i = 0; i < CONNECTIONS; i++) {
      int fd = raw_connect(port);
      char byte;
      while (read(fd, &byte, 1) > 0) {
      }
      close(fd);
    }
  });
  auto start = Clock::now();
  while (incoming < CONNECTIONS) g_main_context_iteration(nullptr, TRUE);
  double t = seconds_since(start);
  clients.join();
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  // Runs what stopping and closing left ready in the main context before the service is released;
  // FALSE keeps it from blocking when nothing is left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(service);
  report("GSocketService accepts", CONNECTIONS / t, "accepts/s");
}

// Connections to a raw listener that accepts and closes them: raw connect(), then the socket client with a
// literal address and with "localhost" (a name look-up through the resolver per connect). Each connect waits
// for the listener's close, so the listen queue never overflows into SYN retransmissions.
void client_connects() {
  constexpr int CONNECTIONS = 2000;
  guint16 port;
  int listen_fd = raw_listener(&port);
  std::atomic<bool> done{false};
  std::thread acceptor([listen_fd, &done] {
    while (!done) {
      int fd = accept(listen_fd, nullptr, nullptr);
      if (fd >= 0) close(fd);
    }
  });
  char byte;
  auto start = Clock::now();
  for (int i = 0; i < CONNECTIONS; i++) {
    int fd = raw_connect(port);
    while (read(fd, &byte, 1) > 0) {
    }
    close(fd);
  }
  double t_raw = seconds_since(start);

  GSocketClient *client = g_socket_client_new();
  double rates[2];
  const char *hosts[2] = {"127.0.0.1", "localhost"};
  for (int h = 0; h < 2; h++) {
    start = Clock::now();
    for (int i = 0; i < CONNECTIONS; i++) {
      GSocketConnection *connection = g_socket_client_connect_to_host(client, hosts[h], port, nullptr, nullptr);
      if (connection == nullptr) continue;
      // Borrowed from the connection, so only the connection is released below.
      GSocket *socket = g_socket_connection_get_socket(connection);
      while (g_socket_receive(socket, &byte, 1, nullptr, nullptr) > 0) {
      }
      g_object_unref(connection);
    }
    rates[h] = CONNECTIONS / seconds_since(start);
  }
  g_object_unref(client);
  // The acceptor is probably blocked in accept() and cannot see the flag there. The extra
  // connection wakes it, and since done was set first, it then leaves its loop. In the other order
  // it could go back into accept() and the join would hang.
  done = true;
  close(raw_connect(port));
  acceptor.join();
  close(listen_fd);
  report("raw connect() over loopback", CONNECTIONS / t_raw, "connects/s");
  report("g_socket_client_connect_to_host 127.0.0.1", rates[0], "connects/s");
  report("g_socket_client_connect_to_host localhost", rates[1], "connects/s");
}

// State passed from callback to callback as user_data. It lives on the stack of echo_round_trips,
// which stays in g_main_loop_run() until the last callback has quit the loop. One operation is
// under way at a time, so nothing here needs a lock.
struct Echo {
  GInputStream *input;
  GOutputStream *output;
  GMainLoop *loop;
  char buffer[64];
  int rounds_left;
};

void echo_write(Echo *echo);

// Closes one round trip. With rounds_left at 1 the count drops to 0 and the loop quits; otherwise
// the next write starts, which leads through echo_write_done back here.
void echo_read_done(GObject *, GAsyncResult *result, gpointer data) {
  auto *echo = static_cast<Echo *>(data);
  g_input_stream_read_finish(echo->input, result, nullptr);
  if (--echo->rounds_left == 0) g_main_loop_quit(echo->loop);
  else echo_write(echo);
}

void echo_write_done(GObject *, GAsyncResult *result, gpointer data) {
  auto *echo = static_cast<Echo *>(data);
  g_output_stream_write_finish(echo->output, result, nullptr);
  g_input_stream_read_async(echo->input, echo->buffer, sizeof echo->buffer, G_PRIORITY_DEFAULT, nullptr, echo_read_done,
                            echo);
}

void echo_write(Echo *echo) {
  // The stream does not copy the data, so it has to stay valid until the write is done; a string
  // literal does.
  g_output_stream_write_async(echo->output, "ping", 4, G_PRIORITY_DEFAULT, nullptr, echo_write_done, echo);
}

void echo_round_trips() {
  constexpr int ROUNDS = 20000;
  guint16 port;
  int listen_fd = raw_listener(&port);
  std::thread peer([listen_fd] {
    int fd = accept(listen_fd, nullptr, nullptr);
    int one = 1;
    // Without this, small segments can be held back until earlier data is acknowledged, and the
    // figure would measure that wait. The client's end sets the same option below.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[64];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) send(fd, buffer, got, MSG_NOSIGNAL);
    close(fd);
  });
  GSocket *socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress *loop_address = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress *address = g_inet_socket_address_new(loop_address, port);
  g_socket_connect(socket, address, nullptr, nullptr);
  int one = 1;
  setsockopt(g_socket_get_fd(socket), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  GSocketConnection *connection = g_socket_connection_factory_create_connection(socket);
  Echo echo = {g_io_stream_get_input_stream(G_IO_STREAM(connection)),
               g_io_stream_get_output_stream(G_IO_STREAM(connection)),
               g_main_loop_new(nullptr, FALSE),
               {},
               ROUNDS};
  auto start = Clock::now();
  // Only starts the first write; its callback and the rest of the chain run inside
  // g_main_loop_run().
  echo_write(&echo);
  g_main_loop_run(echo.loop);
  double t = seconds_since(start);
  g_socket_shutdown(socket, FALSE, TRUE, nullptr);
  peer.join();
  g_main_loop_unref(echo.loop);
  g_object_unref(connection);
  g_object_unref(address);
  g_object_unref(loop_address);
  g_object_unref(socket);
  close(listen_fd);
  report("asynchronous 4-byte echo round trips in a main loop", ROUNDS / t, "round trips/s");
}

}  // namespace

int main() {
  // The benchmarks run one after another, and each joins its helper threads before returning, so
  // they do not compete for the processor.
  bulk_writes();
  service_accepts();
  client_connects();
  echo_round_trips();
  return 0;
}

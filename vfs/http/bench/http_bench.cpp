// HTTP files against the socket underneath: a GET of a 64 MiB body from a local server of the tests' own,
// read through g_file_read, against a raw socket that sends the same request and reads the same response.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "streamio.h"
#include "suite_bench.h"
#include "support/http_server.h"

namespace {

using suite_bench::report;
using Clock = std::chrono::steady_clock;

constexpr size_t BODY = 64u << 20;
constexpr size_t PIECE = 256u << 10;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads the response up to its known end, as the HTTP file stops at its Content-Length.
double raw_round(uint16_t port, size_t response_size, std::vector<char> &buffer) {
  auto start = Clock::now();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) abort();
  const char request[] = "GET /body HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request - 1)) abort();
  size_t total = 0;
  for (ssize_t n; total < response_size && (n = read(fd, buffer.data(), buffer.size())) > 0;)
    total += static_cast<size_t>(n);
  close(fd);
  if (total != response_size) abort();
  return seconds_since(start);
}

double file_round(GFile *file, std::vector<char> &buffer) {
  auto start = Clock::now();
  GFileInputStream *stream = g_file_read(file, nullptr, nullptr);
  size_t total = 0;
  for (gssize n; (n = g_input_stream_read(G_INPUT_STREAM(stream), buffer.data(), buffer.size(), nullptr, nullptr)) > 0;)
    total += static_cast<size_t>(n);
  g_object_unref(stream);
  if (total != BODY) abort();
  return seconds_since(start);
}

}  // namespace

int main() {
  const std::string response = streamio_test::HttpServer::response(200, "OK", "", std::string(BODY, 'x'));
  streamio_test::HttpServer server(
      [&response](const streamio_test::HttpRequest &) { return streamio_test::HttpReply{response}; });
  GFile *file = g_file_new_for_uri(server.url("/body").c_str());
  std::vector<char> buffer(PIECE);
  // The best of five alternating rounds of each, so that a busy machine hurts both alike.
  double t_raw = 1e9, t_file = 1e9;
  for (int round = 0; round < 5; round++) {
    t_raw = std::min(t_raw, raw_round(server.port(), response.size(), buffer));
    t_file = std::min(t_file, file_round(file, buffer));
  }
  g_object_unref(file);
  double mb = BODY / 1e6;
  report("raw socket read of a 64 MiB HTTP response", mb / t_raw, "MB/s");
  report("HTTP file GET of 64 MiB through g_file_read", mb / t_file, "MB/s");
  report("HTTP file GET / raw socket read", t_raw / t_file, "ratio");
  return 0;
}

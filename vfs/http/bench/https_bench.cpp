// https files against plain http in the same run, from the tests' own loopback server (which encrypts in the
// same process): a 256 MiB GET through g_file_read, and the heap each open request holds (its stream read
// once, the rest of its small body waiting), beyond the one-time TLS set-up a first request makes.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "streamio.h"
#include "suite_bench.h"
#include "support/http_server.h"
#include "support/tls_authority.h"

namespace {

using suite_bench::report;
using Clock = std::chrono::steady_clock;
using streamio_test::HttpReply;
using streamio_test::HttpRequest;
using streamio_test::HttpServer;

constexpr size_t BODY = 256u << 20;
constexpr size_t SMALL = 4096;
constexpr size_t PIECE = 256u << 10;
constexpr int OPEN = 64;

double download(const std::string &uri, std::vector<char> &buffer) {
  auto start = Clock::now();
  GFile *file = g_file_new_for_uri(uri.c_str());
  GFileInputStream *stream = g_file_read(file, nullptr, nullptr);
  size_t total = 0;
  for (gssize n; (n = g_input_stream_read(G_INPUT_STREAM(stream), buffer.data(), buffer.size(), nullptr, nullptr)) > 0;)
    total += static_cast<size_t>(n);
  g_object_unref(stream);
  g_object_unref(file);
  if (total != BODY) abort();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Heap bytes per request while OPEN requests are open, each having read one byte of its body.
double heap_per_open_request(const std::string &uri) {
  std::vector<GFile *> files;
  std::vector<GFileInputStream *> streams;
  char byte;
  size_t before = heap_in_use();
  for (int i = 0; i < OPEN; i++) {
    files.push_back(g_file_new_for_uri(uri.c_str()));
    streams.push_back(g_file_read(files.back(), nullptr, nullptr));
    if (g_input_stream_read(G_INPUT_STREAM(streams.back()), &byte, 1, nullptr, nullptr) != 1) abort();
  }
  size_t after = heap_in_use();
  for (int i = 0; i < OPEN; i++) {
    g_object_unref(streams[i]);
    g_object_unref(files[i]);
  }
  return static_cast<double>(after - before) / OPEN;
}

}  // namespace

int main() {
  const auto &authority = streamio_test::trusted_authority();
  auto body = std::make_shared<const std::string>(BODY, 'x');
  auto handler = [&body](const HttpRequest &request) {
    if (request.target == "/small") return HttpReply{HttpServer::response(200, "OK", "", std::string(SMALL, 's'))};
    return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(BODY) + "\r\n\r\n", HttpReply::After::close,
                     body};
  };
  HttpServer plain(handler);
  HttpServer secure(handler, streamio_test::TlsSetup{authority.issue({})});
  std::vector<char> buffer(PIECE);

  // The first https request reads the trust store and sets TLS up; both kinds then run alike.
  heap_per_open_request(secure.url("/small"));
  heap_per_open_request(plain.url("/small"));
  double plain_heap = heap_per_open_request(plain.url("/small"));
  double secure_heap = heap_per_open_request(secure.url("/small"));

  // The best of three alternating rounds of each, so that a busy machine hurts both alike.
  double t_plain = 1e9, t_secure = 1e9;
  for (int round = 0; round < 3; round++) {
    t_plain = std::min(t_plain, download(plain.url("/large"), buffer));
    t_secure = std::min(t_secure, download(secure.url("/large"), buffer));
  }
  double mb = BODY / 1e6;
  report("HTTP file GET of 256 MiB over plain http", mb / t_plain, "MB/s");
  report("HTTP file GET of 256 MiB over https", mb / t_secure, "MB/s");
  report("https GET / plain http GET", t_plain / t_secure, "ratio");
  report("heap per open plain http request", plain_heap / 1024, "KiB");
  report("heap per open https request", secure_heap / 1024, "KiB");
  return 0;
}

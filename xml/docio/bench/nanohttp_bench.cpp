// HTTP client throughput: a 100 MB body from a server on 127.0.0.1, read through xmlNanoHTTPRead, plain
// and gzip-encoded. Memory must stay bounded: the growth of the peak resident size during each read is
// reported beside the speed.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "../tests/net_peer.h"
#include "quorle/nanohttp.h"
#include "squeeze.h"
#include "suite_bench.h"

namespace {

constexpr size_t kBody = 100u << 20;
constexpr size_t kBlock = 1u << 20;

// Peak resident set of the process in KiB.
long peak_rss_kib() {
  FILE *f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f) != nullptr) {
    if (strncmp(line, "VmHWM:", 6) == 0) kib = atol(line + 6);
  }
  fclose(f);
  return kib;
}

// Starts a new peak: the kernel sets the peak resident size back to the current one.
void reset_peak_rss() {
  FILE *f = fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return;
  fputs("5", f);
  fclose(f);
}

// One 1 MiB block of XML-like records, sent 100 times for the plain body.
std::string record_block() {
  std::string block;
  for (int i = 0; block.size() < kBlock; i++) {
    block += "<record id=\"" + std::to_string(i) + "\"><title>Entry " + std::to_string(i * 7919 % 100003) +
             "</title><note>Some ordinary text in a paragraph.</note></record>\n";
  }
  block.resize(kBlock);
  return block;
}

// The 100 MB body as one gzip member, compressed once before timing.
std::string gzip_body(const std::string &block) {
  z_stream_rec s{};
  deflateInit2_(&s, 6, METHOD_DEFLATE, 31, 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof s);
  std::string out;
  std::string chunk(1u << 20, '\0');
  for (size_t i = 0; i < kBody / kBlock; i++) {
    s.in_ptr = reinterpret_cast<const uint8_t *>(block.data());
    s.in_left = static_cast<uint32_t>(block.size());
    int flush = i + 1 == kBody / kBlock ? FLUSH_FINISH : FLUSH_NONE;
    do {
      s.out_ptr = reinterpret_cast<uint8_t *>(chunk.data());
      s.out_left = static_cast<uint32_t>(chunk.size());
      deflate(&s, flush);
      out.append(chunk.data(), chunk.size() - s.out_left);
    } while (s.out_left == 0 || s.in_left > 0);
  }
  deflateEnd(&s);
  return out;
}

void measure(const char *name, const std::string &head, const std::string &block, size_t repeat,
             const std::string &whole) {
  net_peer::Server server([&](int c, int) {
    net_peer::read_until(c, "\r\n\r\n");
    net_peer::send_text(c, head);
    if (!whole.empty()) net_peer::send_text(c, whole);
    for (size_t i = 0; i < repeat; i++) net_peer::send_text(c, block);
  });
  reset_peak_rss();
  long before = peak_rss_kib();
  auto start = std::chrono::steady_clock::now();
  void *c = xmlNanoHTTPOpen(server.url("/big.xml").c_str(), nullptr);
  size_t total = 0;
  static char buffer[64 * 1024];
  int n;
  while (c != nullptr && (n = xmlNanoHTTPRead(c, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
  xmlNanoHTTPClose(c);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (total != kBody) fprintf(stderr, "%s: read %zu bytes of %zu\n", name, total, kBody);
  std::string label = std::string("http 100 MB body ") + name;
  suite_bench::report(label.c_str(), static_cast<double>(total) / seconds / 1e6, "MB/s");
  label += " peak RSS growth";
  suite_bench::report(label.c_str(), static_cast<double>(peak_rss_kib() - before), "KiB");
}

}  // namespace

int main() {
  std::string block = record_block();
  std::string packed = gzip_body(block);
  measure("plain", "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n", block, kBody / kBlock,
          "");
  measure("gzip", "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n", block, 0, packed);
  return 0;
}

// The WinHTTP stand-in's reader of HTTP/1.1 responses (RFC 9112): the status line and header block, then the
// body as its framing says (none, a Content-Length, chunked, or up to the connection's end). Everything is
// bounded: the head of a response, interim ones included, at most 64 KiB and 100 header lines, a chunk-size
// line at most 4 KiB. Memory grows with the bytes received, never with a length the peer announces.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "suite/heap.h"
#include "win32_types.h"

namespace winhttp {

constexpr size_t max_head_bytes = 64 * 1024;
constexpr size_t max_headers = 100;
constexpr size_t max_chunk_line = 4096;
constexpr size_t reader_buffer_size = 64 * 1024;

// Where response bytes come from: fill reads at most size bytes into buffer, sets *got (0 at the end of the
// stream) and answers ERROR_SUCCESS or a WinHTTP error code.
struct ByteSource {
  DWORD (*fill)(void *context, char *buffer, size_t size, size_t *got);
  void *context;
};

struct Header {
  uint32_t name, name_length;  // offsets into the response's head text
  uint32_t value, value_length;
};

enum class Framing { none, length, chunked, until_close };

class Response {
 public:
  explicit Response(ByteSource source) noexcept : source_(source) {}
  Response(const Response &) = delete;
  Response &operator=(const Response &) = delete;
  ~Response() { std::free(buffer_); }

  // Reads the head of the final response, skipping interim (1xx) ones. A response to HEAD, and a 204 or 304,
  // has no body.
  [[nodiscard]] DWORD read_head(bool request_was_head) noexcept;
  // Up to size bytes of the body; *got is 0 at its end. A body cut short is ERROR_WINHTTP_CONNECTION_ERROR.
  [[nodiscard]] DWORD read_body(void *buffer, size_t size, size_t *got) noexcept;
  // The body bytes that can be read now, waiting for some when none has arrived yet; 0 at the end.
  [[nodiscard]] DWORD available(size_t *count) noexcept;

  int status() const noexcept { return status_; }
  // The status code's three digits and the reason phrase, as received.
  const char *status_text(size_t *length) const noexcept;
  const char *reason(size_t *length) const noexcept;
  // The value of the first header of that name (ASCII case ignored), or null.
  const char *header(const char *name, size_t *length) const noexcept;
  Framing framing() const noexcept { return framing_; }

 private:
  DWORD fill() noexcept;
  DWORD read_line(size_t limit, DWORD overflow, size_t *start, size_t *length) noexcept;
  DWORD read_one_head() noexcept;
  DWORD choose_framing(bool request_was_head) noexcept;
  DWORD next_chunk() noexcept;
  DWORD read_trailers() noexcept;
  DWORD ready() noexcept;

  ByteSource source_;
  char *buffer_ = nullptr;  // reader_buffer_size bytes, made at the first fill
  size_t start_ = 0, end_ = 0;
  bool source_ended_ = false;
  suite::growable<char> head_;  // the lines of the head, each ending in a zero instead of its CR LF
  suite::growable<Header> headers_;
  size_t head_budget_ = max_head_bytes;
  int status_ = 0;
  uint32_t reason_ = 0, reason_length_ = 0, status_line_ = 0;
  Framing framing_ = Framing::none;
  uint64_t remaining_ = 0;  // of the Content-Length, or of the current chunk
  bool chunk_open_ = false;  // inside a chunk's data (its CR LF still to come after remaining_ bytes)
  bool body_done_ = false;
};

// Parses a whole response held in memory as the stand-in would read it from a connection: the head, then the
// body to its end. For tests and the fuzz target.
DWORD parse_response(const void *data, size_t size, bool request_was_head, int *status, uint64_t *body_bytes) noexcept;

}  // namespace winhttp

// Reading HTTP/1.1 responses for the WinHTTP stand-in: the head line by line into one growing text, then the
// body through its framing. Limits are checked as bytes arrive, so a peer that never ends a line or sends
// huge headers is refused after a bounded number of bytes.
#include "winhttp_response.h"

#include <cstring>

#include "winhttp.h"

namespace winhttp {

namespace {

bool is_token_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || strchr("!#$%&'*+-.^_`|~", c);
}

// Field values and reason phrases: visible characters, spaces, tabs and bytes above 127.
bool is_text_char(unsigned char c) { return c == '\t' || c >= ' ' ? c != 0x7F : false; }

bool same_ascii(const char *a, size_t length, const char *b) {
  if (strlen(b) != length) return false;
  for (size_t i = 0; i < length; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Content-Length and chunk sizes stay below 2^60: far beyond any real body, and sums cannot overflow.
constexpr uint64_t max_body_length = uint64_t{1} << 60;

}  // namespace

DWORD Response::fill() noexcept {
  if (buffer_ == nullptr) {
    buffer_ = static_cast<char *>(std::malloc(reader_buffer_size));
    if (buffer_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  }
  start_ = end_ = 0;
  size_t got = 0;
  DWORD status = source_.fill(source_.context, buffer_, reader_buffer_size, &got);
  if (status != ERROR_SUCCESS) return status;
  if (got == 0) source_ended_ = true;
  end_ = got;
  return ERROR_SUCCESS;
}

// Appends the next line to head_ with a zero in place of its LF (and the CR before it), counting its bytes
// against the limit; *start is the line's offset in head_.
DWORD Response::read_line(size_t limit, DWORD overflow, size_t *start, size_t *length) noexcept {
  *start = head_.size();
  size_t used = 0;
  for (;;) {
    if (start_ == end_) {
      if (source_ended_) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      DWORD status = fill();
      if (status != ERROR_SUCCESS) return status;
      if (source_ended_) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    }
    const char *from = buffer_ + start_;
    size_t available = end_ - start_;
    const char *lf = static_cast<const char *>(memchr(from, '\n', available));
    size_t take = lf != nullptr ? static_cast<size_t>(lf - from) + 1 : available;
    if (take > limit - used) return overflow;
    used += take;
    size_t old = head_.size();
    if (!head_.resize(old + take)) return ERROR_NOT_ENOUGH_MEMORY;
    memcpy(head_.data() + old, from, take);
    start_ += take;
    if (lf != nullptr) break;
  }
  size_t end = head_.size() - 1;  // the LF
  if (end > *start && head_[end - 1] == '\r') end--;
  *length = end - *start;
  if (!head_.resize(end + 1)) return ERROR_NOT_ENOUGH_MEMORY;
  head_.data()[end] = '\0';
  if (memchr(head_.data() + *start, '\0', *length) != nullptr || memchr(head_.data() + *start, '\r', *length))
    return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  return ERROR_SUCCESS;
}

DWORD Response::read_one_head() noexcept {
  head_.clear();
  headers_.clear();
  size_t start, length;
  DWORD status = read_line(head_budget_, ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, &start, &length);
  if (status != ERROR_SUCCESS) return status;
  head_budget_ -= length + 1;
  // "HTTP/1.x" SP three digits [SP reason]
  const char *line = head_.data() + start;
  if (length < 12 || memcmp(line, "HTTP/1.", 7) != 0 || line[7] < '0' || line[7] > '9' || line[8] != ' ')
    return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  const char *code = line + 9;
  for (int i = 0; i < 3; i++)
    if (code[i] < '0' || code[i] > '9') return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  if (status_ < 100 || status_ > 599) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  status_line_ = static_cast<uint32_t>(start + 9);
  if (length > 12 && line[12] != ' ') return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  reason_ = static_cast<uint32_t>(start + (length > 12 ? 13 : 12));
  reason_length_ = static_cast<uint32_t>(length > 12 ? length - 13 : 0);
  for (uint32_t i = 0; i < reason_length_; i++)
    if (!is_text_char(static_cast<unsigned char>(head_[reason_ + i]))) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;

  for (;;) {
    status = read_line(head_budget_, ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, &start, &length);
    if (status != ERROR_SUCCESS) return status;
    head_budget_ -= length + 1;
    if (length == 0) return ERROR_SUCCESS;
    if (headers_.size() == max_headers) return ERROR_WINHTTP_HEADER_COUNT_EXCEEDED;
    const char *text = head_.data() + start;
    // A folded line (leading white space) is refused rather than guessed at.
    size_t name_length = 0;
    while (name_length < length && is_token_char(static_cast<unsigned char>(text[name_length]))) name_length++;
    if (name_length == 0 || name_length == length || text[name_length] != ':')
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    size_t value = name_length + 1, value_end = length;
    while (value < value_end && (text[value] == ' ' || text[value] == '\t')) value++;
    while (value_end > value && (text[value_end - 1] == ' ' || text[value_end - 1] == '\t')) value_end--;
    for (size_t i = value; i < value_end; i++)
      if (!is_text_char(static_cast<unsigned char>(text[i]))) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    Header header{static_cast<uint32_t>(start), static_cast<uint32_t>(name_length),
                  static_cast<uint32_t>(start + value), static_cast<uint32_t>(value_end - value)};
    if (!headers_.push_back(header)) return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD Response::choose_framing(bool request_was_head) noexcept {
  framing_ = Framing::none;
  body_done_ = true;
  if (request_was_head || status_ == 204 || status_ == 304) return ERROR_SUCCESS;
  bool chunked = false, has_length = false;
  uint64_t length = 0;
  for (const Header &h : headers_) {
    const char *name = head_.data() + h.name;
    const char *value = head_.data() + h.value;
    if (same_ascii(name, h.name_length, "transfer-encoding")) {
      // Only chunked is decoded; any other coding would hand the caller bytes it cannot read.
      if (!same_ascii(value, h.value_length, "chunked")) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      chunked = true;
    } else if (same_ascii(name, h.name_length, "content-length")) {
      if (h.value_length == 0) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      uint64_t n = 0;
      for (uint32_t i = 0; i < h.value_length; i++) {
        if (value[i] < '0' || value[i] > '9') return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        n = n * 10 + static_cast<uint64_t>(value[i] - '0');
        if (n > max_body_length) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      }
      // Differing lengths leave the body's end unknown.
      if (has_length && n != length) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
      has_length = true;
      length = n;
    }
  }
  body_done_ = false;
  if (chunked) {
    framing_ = Framing::chunked;
  } else if (has_length) {
    framing_ = Framing::length;
    remaining_ = length;
    body_done_ = length == 0;
  } else {
    framing_ = Framing::until_close;
  }
  return ERROR_SUCCESS;
}

DWORD Response::read_head(bool request_was_head) noexcept {
  for (;;) {
    DWORD status = read_one_head();
    if (status != ERROR_SUCCESS) return status;
    if (status_ >= 200) return choose_framing(request_was_head);
  }
}

const char *Response::status_text(size_t *length) const noexcept {
  *length = 3;
  return head_.data() + status_line_;
}

const char *Response::reason(size_t *length) const noexcept {
  *length = reason_length_;
  return head_.data() + reason_;
}

const char *Response::header(const char *name, size_t *length) const noexcept {
  for (const Header &h : headers_) {
    if (same_ascii(head_.data() + h.name, h.name_length, name)) {
      *length = h.value_length;
      return head_.data() + h.value;
    }
  }
  return nullptr;
}

// Chunk lines and trailers pass through head_ beyond the response's own head and are dropped again.
DWORD Response::next_chunk() noexcept {
  size_t keep = head_.size(), start, length;
  DWORD status = read_line(max_chunk_line, ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW, &start, &length);
  if (status == ERROR_WINHTTP_INVALID_SERVER_RESPONSE && source_ended_) status = ERROR_WINHTTP_CONNECTION_ERROR;
  if (status != ERROR_SUCCESS) return status;
  const char *line = head_.data() + start;
  uint64_t size = 0;
  size_t i = 0;
  for (; i < length && hex_digit(line[i]) >= 0; i++) {
    size = size * 16 + static_cast<uint64_t>(hex_digit(line[i]));
    if (size > max_body_length) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  }
  if (i == 0) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  while (i < length && (line[i] == ' ' || line[i] == '\t')) i++;
  if (i < length && line[i] != ';') return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
  if (!head_.resize(keep)) return ERROR_NOT_ENOUGH_MEMORY;
  if (size == 0) return read_trailers();
  remaining_ = size;
  chunk_open_ = true;
  return ERROR_SUCCESS;
}

DWORD Response::read_trailers() noexcept {
  size_t keep = head_.size(), budget = max_head_bytes, start, length;
  for (;;) {
    DWORD status = read_line(budget, ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, &start, &length);
    if (status == ERROR_WINHTTP_INVALID_SERVER_RESPONSE && source_ended_) status = ERROR_WINHTTP_CONNECTION_ERROR;
    if (status != ERROR_SUCCESS) return status;
    budget -= length + 1;
    if (!head_.resize(keep)) return ERROR_NOT_ENOUGH_MEMORY;
    if (length == 0) break;
  }
  body_done_ = true;
  return ERROR_SUCCESS;
}

// Brings the body to a point where bytes of it are buffered, or to its end.
DWORD Response::ready() noexcept {
  for (;;) {
    if (body_done_) return ERROR_SUCCESS;
    if (framing_ == Framing::chunked && !chunk_open_) {
      DWORD status = next_chunk();
      if (status != ERROR_SUCCESS) return status;
      continue;
    }
    if (start_ < end_) return ERROR_SUCCESS;
    if (source_ended_) {
      if (framing_ != Framing::until_close) return ERROR_WINHTTP_CONNECTION_ERROR;
      body_done_ = true;
      return ERROR_SUCCESS;
    }
    DWORD status = fill();
    if (status != ERROR_SUCCESS) return status;
  }
}

DWORD Response::read_body(void *buffer, size_t size, size_t *got) noexcept {
  *got = 0;
  if (size == 0) return ERROR_SUCCESS;
  bool counted = framing_ == Framing::length || framing_ == Framing::chunked;
  // Large reads of a plain body go straight into the caller's buffer.
  if (!body_done_ && start_ == end_ && !source_ended_ && size >= reader_buffer_size / 4 &&
      (framing_ == Framing::length || framing_ == Framing::until_close)) {
    size_t want = framing_ == Framing::length && remaining_ < size ? static_cast<size_t>(remaining_) : size;
    DWORD status = source_.fill(source_.context, static_cast<char *>(buffer), want, got);
    if (status != ERROR_SUCCESS) return status;
    if (*got == 0) {
      source_ended_ = true;
      if (framing_ == Framing::length) return ERROR_WINHTTP_CONNECTION_ERROR;
      body_done_ = true;
      return ERROR_SUCCESS;
    }
    if (framing_ == Framing::length && (remaining_ -= *got) == 0) body_done_ = true;
    return ERROR_SUCCESS;
  }
  DWORD status = ready();
  if (status != ERROR_SUCCESS || body_done_) return status;
  size_t n = end_ - start_;
  if (n > size) n = size;
  if (counted && n > remaining_) n = static_cast<size_t>(remaining_);
  memcpy(buffer, buffer_ + start_, n);
  start_ += n;
  *got = n;
  if (counted && (remaining_ -= n) == 0) {
    if (framing_ == Framing::length) {
      body_done_ = true;
    } else {
      // The chunk's data ends in CR LF.
      chunk_open_ = false;
      size_t start, length;
      size_t keep = head_.size();
      status = read_line(3, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, &start, &length);
      if (status == ERROR_WINHTTP_INVALID_SERVER_RESPONSE && source_ended_) status = ERROR_WINHTTP_CONNECTION_ERROR;
      if (status != ERROR_SUCCESS) return status;
      if (!head_.resize(keep)) return ERROR_NOT_ENOUGH_MEMORY;
      if (length != 0) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    }
  }
  return ERROR_SUCCESS;
}

DWORD Response::available(size_t *count) noexcept {
  *count = 0;
  DWORD status = ready();
  if (status != ERROR_SUCCESS || body_done_) return status;
  size_t n = end_ - start_;
  if ((framing_ == Framing::length || framing_ == Framing::chunked) && n > remaining_)
    n = static_cast<size_t>(remaining_);
  *count = n;
  return ERROR_SUCCESS;
}

namespace {

// Hands the bytes out in small pieces, so lines and chunks meet piece boundaries as they do on a socket.
struct MemorySource {
  const char *data;
  size_t size;
  static DWORD fill(void *context, char *buffer, size_t size, size_t *got) {
    auto *source = static_cast<MemorySource *>(context);
    size_t n = source->size < size ? source->size : size;
    if (n > 4093) n = 4093;
    memcpy(buffer, source->data, n);
    source->data += n;
    source->size -= n;
    *got = n;
    return ERROR_SUCCESS;
  }
};

}  // namespace

DWORD parse_response(const void *data, size_t size, bool request_was_head, int *status, uint64_t *body_bytes) noexcept {
  MemorySource memory{static_cast<const char *>(data), size};
  Response response(ByteSource{MemorySource::fill, &memory});
  *status = 0;
  *body_bytes = 0;
  DWORD result = response.read_head(request_was_head);
  if (result != ERROR_SUCCESS) return result;
  *status = response.status();
  char piece[1000];
  for (;;) {
    size_t got;
    result = response.read_body(piece, sizeof piece, &got);
    if (result != ERROR_SUCCESS) return result;
    if (got == 0) return ERROR_SUCCESS;
    *body_bytes += got;
  }
}

}  // namespace winhttp

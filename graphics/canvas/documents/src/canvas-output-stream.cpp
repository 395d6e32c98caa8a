/*
 * Passes bytes on to a callback, a FILE, a growing memory buffer or nowhere. Each kind of stream
 * is a record beginning with the common base, which carries the write and close functions chosen
 * at creation, and callers hold just the base pointer. The first error sticks in the base's status
 * and turns later writes into no-ops, so a caller can write a whole document and check once, at
 * close or destroy. The printf functions format into a stack buffer and hand it to the same write
 * function. When memory runs out, creation returns a shared static stream already in error instead
 * of null.
 */
#include "canvas-output-stream.h"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

// Static, so that reporting a lack of memory needs none. Their null write functions are never
// reached, because a write returns early on an error status.
canvas_output_stream_t _canvas_output_stream_nil = {nullptr, nullptr, 0, CANVAS_STATUS_NO_MEMORY, false};
canvas_output_stream_t _canvas_output_stream_nil_write_error = {nullptr, nullptr, 0, CANVAS_STATUS_WRITE_ERROR, false};

namespace {

// The shared error streams must be neither marked closed nor freed; close and destroy ask here
// first.
bool is_nil(const canvas_output_stream_t *stream) {
  return stream == &_canvas_output_stream_nil || stream == &_canvas_output_stream_nil_write_error;
}

// Stream records are plain structs beginning with the base record, freed with free().
template <class T> T *allocate_stream() { return static_cast<T *>(std::calloc(1, sizeof(T))); }

canvas_output_stream_t *no_memory() {
  _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return &_canvas_output_stream_nil;
}

struct closure_stream {
  // Has to stay the first member: closure_write and closure_close cast the base's address to the
  // whole record's.
  canvas_output_stream_t base;
  canvas_write_func_t write_func;
  canvas_close_func_t close_func;
  void *closure;
};

canvas_status_t closure_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<closure_stream *>(base);
  // Without a write function the data is dropped and counted as written, so the position still
  // advances.
  return stream->write_func ? stream->write_func(stream->closure, data, length) : CANVAS_STATUS_SUCCESS;
}

canvas_status_t closure_close(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<closure_stream *>(base);
  return stream->close_func ? stream->close_func(stream->closure) : CANVAS_STATUS_SUCCESS;
}

struct stdio_stream {
  canvas_output_stream_t base;
  FILE *file;
};

canvas_status_t stdio_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<stdio_stream *>(base);
  return std::fwrite(data, 1, length, stream->file) == length ? CANVAS_STATUS_SUCCESS
                                                              : _canvas_error(CANVAS_STATUS_WRITE_ERROR);
}

// Also the close function for a FILE the caller passed in, which therefore stays open. The test of
// ferror catches errors left by earlier writes as well as by this flush, since fwrite may just
// fill the library's buffer.
canvas_status_t stdio_flush(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<stdio_stream *>(base);
  std::fflush(stream->file);
  return std::ferror(stream->file) ? _canvas_error(CANVAS_STATUS_WRITE_ERROR) : CANVAS_STATUS_SUCCESS;
}

// For files opened here by name. Flushing before fclose brings buffered data out while the
// stream's error flag can still be read.
canvas_status_t stdio_close(canvas_output_stream_t *base) {
  canvas_status_t status = stdio_flush(base);
  std::fclose(reinterpret_cast<stdio_stream *>(base)->file);
  return status;
}

struct memory_stream {
  canvas_output_stream_t base;
  canvas_array_t array;
};

canvas_status_t memory_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<memory_stream *>(base);
  // The array counts in int, so a longer piece would turn negative in the cast below.
  if (length > INT_MAX) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return _canvas_array_append_multiple(&stream->array, data, static_cast<int>(length));
}

canvas_status_t memory_close(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<memory_stream *>(base);
  // Frees the bytes, so they must be read or copied before the close. The fresh array lets the
  // length and data functions go on answering 0 and null.
  _canvas_array_fini(&stream->array);
  _canvas_array_init(&stream->array, 1);  // a closed memory stream holds nothing
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t null_write(canvas_output_stream_t *, const unsigned char *, unsigned int) {
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// `close_func` may be null, but `write_func` may be null just when the status is set to an error
// before any write, as _canvas_output_stream_create_in_error does.
void _canvas_output_stream_init(canvas_output_stream_t *stream, canvas_output_stream_write_func_t write_func,
                                canvas_output_stream_close_func_t close_func) {
  stream->write_func = write_func;
  stream->close_func = close_func;
  stream->position = 0;
  stream->status = CANVAS_STATUS_SUCCESS;
  stream->closed = false;
}

// Closes without freeing, for a base record whose storage the caller manages;
// _canvas_output_stream_destroy is for records from the heap.
canvas_status_t _canvas_output_stream_fini(canvas_output_stream_t *stream) {
  return _canvas_output_stream_close(stream);
}

canvas_output_stream_t *_canvas_output_stream_create(canvas_write_func_t write_func, canvas_close_func_t close_func,
                                                     void *closure) {
  auto *stream = allocate_stream<closure_stream>();
  if (stream == nullptr) return no_memory();
  _canvas_output_stream_init(&stream->base, closure_write, closure_close);
  stream->write_func = write_func;
  stream->close_func = close_func;
  stream->closure = closure;
  return &stream->base;
}

canvas_output_stream_t *_canvas_output_stream_create_for_file(FILE *file) {
  if (file == nullptr) {
    _canvas_error(CANVAS_STATUS_WRITE_ERROR);
    return &_canvas_output_stream_nil_write_error;
  }
  auto *stream = allocate_stream<stdio_stream>();
  if (stream == nullptr) return no_memory();
  _canvas_output_stream_init(&stream->base, stdio_write, stdio_flush);
  stream->file = file;
  return &stream->base;
}

canvas_output_stream_t *_canvas_output_stream_create_for_filename(const char *filename) {
  // No name means the output is wanted nowhere: writes succeed and the position still counts them.
  if (filename == nullptr) return _canvas_null_stream_create();
  // Binary mode keeps line ends untranslated, so the stream's position agrees with the offset in
  // the file.
  FILE *file = std::fopen(filename, "wb");
  if (file == nullptr) {
    if (errno == ENOMEM) return no_memory();
    _canvas_error(CANVAS_STATUS_WRITE_ERROR);
    return &_canvas_output_stream_nil_write_error;
  }
  auto *stream = allocate_stream<stdio_stream>();
  if (stream == nullptr) {
    // No record exists to own the file yet, so it is closed here.
    std::fclose(file);
    return no_memory();
  }
  _canvas_output_stream_init(&stream->base, stdio_write, stdio_close);
  stream->file = file;
  return &stream->base;
}

// `status` must be an error, because the record made below has no write function. The two common
// errors share the static streams; another status needs a record of its own, which destroy frees.
canvas_output_stream_t *_canvas_output_stream_create_in_error(canvas_status_t status) {
  if (status == CANVAS_STATUS_NO_MEMORY) return &_canvas_output_stream_nil;
  if (status == CANVAS_STATUS_WRITE_ERROR) return &_canvas_output_stream_nil_write_error;
  auto *stream = allocate_stream<canvas_output_stream_t>();
  if (stream == nullptr) return no_memory();
  _canvas_output_stream_init(stream, nullptr, nullptr);
  stream->status = status;
  return stream;
}

canvas_output_stream_t *_canvas_null_stream_create() {
  auto *stream = allocate_stream<canvas_output_stream_t>();
  if (stream == nullptr) return no_memory();
  _canvas_output_stream_init(stream, null_write, nullptr);
  return stream;
}

canvas_output_stream_t *_canvas_memory_stream_create() {
  auto *stream = allocate_stream<memory_stream>();
  if (stream == nullptr) return no_memory();
  _canvas_output_stream_init(&stream->base, memory_write, memory_close);
  _canvas_array_init(&stream->array, 1);
  return &stream->base;
}

canvas_status_t _canvas_output_stream_close(canvas_output_stream_t *stream) {
  // A second close returns the same status without running the close function again, so destroy
  // may follow an explicit close.
  if (stream->closed || is_nil(stream)) return stream->status;
  if (stream->close_func) {
    canvas_status_t status = stream->close_func(stream);
    // The close function runs even after a failed write, so that it can release what it holds, but
    // the earlier error is the one kept.
    if (stream->status == CANVAS_STATUS_SUCCESS) stream->status = status;
  }
  stream->closed = true;
  return stream->status;
}

// The returned status is the last chance to learn of an error, since the record is gone
// afterwards.
canvas_status_t _canvas_output_stream_destroy(canvas_output_stream_t *stream) {
  assert(stream != nullptr);
  if (is_nil(stream)) return stream->status;
  canvas_status_t status = _canvas_output_stream_close(stream);
  std::free(stream);
  return status;
}

void _canvas_output_stream_write(canvas_output_stream_t *stream, const void *data, unsigned int length) {
  // A zero length returns before `data` is looked at, so an empty memory stream's null data may be
  // passed.
  if (length == 0 || stream->status != CANVAS_STATUS_SUCCESS) return;
  stream->status = stream->write_func(stream, static_cast<const unsigned char *>(data), length);
  stream->position += length;
}

void _canvas_output_stream_write_hex_string(canvas_output_stream_t *stream, const char *data, unsigned int length) {
  static const char digits[] = "0123456789abcdef";
  if (stream->status != CANVAS_STATUS_SUCCESS) return;
  for (unsigned int i = 0; i < length; ++i) {
    // Breaks the line before bytes 38, 76 and so on, giving 76 digits a line and no newline at the
    // end: 39 bytes become 76 digits, a newline and 2 digits.
    if (i != 0 && i % 38 == 0) _canvas_output_stream_write(stream, "\n", 1);
    // char may be signed, and a byte from 0x80 up would then give a negative index into `digits`.
    auto byte = static_cast<unsigned char>(data[i]);
    char pair[2] = {digits[byte >> 4], digits[byte & 0xf]};
    _canvas_output_stream_write(stream, pair, 2);
  }
}

// Writes `d` in plain decimal without an exponent and returns the length without the terminator.
// std::to_chars ignores the locale, so the decimal mark is a point everywhere. The 512 bytes asked
// for hold the largest double, which has 309 digits before the point.
int _canvas_format_double(char *buffer, size_t size, double d, bool limited_precision) {
  assert(size >= 512);
  if (d == 0.0) d = 0.0;  // negative zero prints as zero
  // One byte is held back for the terminator stored at the end.
  char *end = buffer + size - 1;
  auto print = [&](int decimals) {
    return static_cast<int>(std::to_chars(buffer, end, d, std::chars_format::fixed, decimals).ptr - buffer);
  };
  int length;
  if (limited_precision) {
    length = print(3);
  } else if (d >= 0.1 || d <= -0.1) {
    length = print(6);
  } else {
    // Below 0.1 a fixed six decimals would lose digits, so a first print counts the zeros after
    // the point and a second keeps six digits behind them: 0.00123456789 has two zeros, is printed
    // again with 8 decimals and becomes 0.00123457.
    length = print(18);
    int i = (buffer[0] == '-' || buffer[0] == '+') ? 1 : 0;
    while (i < length && buffer[i] >= '0' && buffer[i] <= '9') ++i;
    int num_zeros = 0;
    if (i < length && buffer[i] == '.')
      for (++i; i < length && buffer[i] == '0'; ++i) ++num_zeros;
    // From twelve zeros on, the 18-decimal print stands. 1e-20 shows nothing but zeros there and
    // is trimmed to 0.
    if (num_zeros + 6 < 18) length = print(num_zeros + 6);
  }
  // Trim trailing zeros of the fraction, and its point when nothing is left behind it.
  int i = (buffer[0] == '-' || buffer[0] == '+') ? 1 : 0;
  while (i < length && buffer[i] >= '0' && buffer[i] <= '9') ++i;
  if (i < length && buffer[i] == '.') {
    while (length > i + 1 && buffer[length - 1] == '0') --length;
    // For 3.000000 the loop stops at "3.", where `length` is 2 and `i` is 1, so the point goes
    // too; 2.500000 stops at 2.5.
    if (length == i + 1) --length;
  }
  buffer[length] = '\0';
  return length;
}

namespace {

// Also the smallest buffer _canvas_format_double accepts, so it cannot be lowered on its own.
constexpr int kBufferSize = 512;
constexpr int kSingleFormatSize = 32;

}  // namespace

void _canvas_output_stream_printf(canvas_output_stream_t *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  _canvas_output_stream_vprintf(stream, fmt, ap);
  va_end(ap);
}

// Understands a subset of printf: an optional 0, a width in digits or as *, one l, then d, u, o,
// x, X, s, c, f, g or %. There is no precision. The letters f and g differ from the C library's:
// both go through _canvas_format_double, g with at most three decimals.
void _canvas_output_stream_vprintf(canvas_output_stream_t *stream, const char *fmt, va_list ap) {
  if (stream->status != CANVAS_STATUS_SUCCESS) return;
  char buffer[kBufferSize];
  int used = 0;
  const char *f = fmt;
  while (*f != '\0') {
    if (used == kBufferSize) {
      _canvas_output_stream_write(stream, buffer, kBufferSize);
      used = 0;
    }
    if (*f != '%') {
      buffer[used++] = *f++;
      continue;
    }
    const char *start = f++;
    if (*f == '0') ++f;
    bool has_width_argument = *f == '*';
    if (has_width_argument) ++f;
    while (*f >= '0' && *f <= '9') ++f;
    bool is_long = *f == 'l';
    if (is_long) ++f;
    char single_fmt[kSingleFormatSize];
    size_t single_fmt_length = static_cast<size_t>(f - start) + 1;
    assert(single_fmt_length + 1 <= kSingleFormatSize);
    if (single_fmt_length + 1 > kSingleFormatSize || *f == '\0') break;  // internal formats never do this
    // Cuts out the one conversion so that snprintf sees it alone: for "%010ld" `f` stands on the
    // d, five characters past `start`, and six are copied.
    std::memcpy(single_fmt, start, single_fmt_length);
    single_fmt[single_fmt_length] = '\0';

    // The pending text has to leave first, because the argument is formatted into the start of the
    // same buffer.
    _canvas_output_stream_write(stream, buffer, static_cast<unsigned int>(used));
    // A * width comes before its value in the argument list, so it must be taken first.
    int width = has_width_argument ? va_arg(ap, int) : 0;
    int length = 0;
    switch (*f) {
      case 'd':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (is_long) {
          long value = va_arg(ap, long);
          length = has_width_argument ? std::snprintf(buffer, kBufferSize, single_fmt, width, value)
                                      : std::snprintf(buffer, kBufferSize, single_fmt, value);
        } else {
          int value = va_arg(ap, int);
          length = has_width_argument ? std::snprintf(buffer, kBufferSize, single_fmt, width, value)
                                      : std::snprintf(buffer, kBufferSize, single_fmt, value);
        }
        break;
      // At most 511 characters of the string get through; longer text belongs in
      // _canvas_output_stream_write.
      case 's': {
        const char *value = va_arg(ap, const char *);
        length = has_width_argument ? std::snprintf(buffer, kBufferSize, single_fmt, width, value)
                                    : std::snprintf(buffer, kBufferSize, single_fmt, value);
        break;
      }
      case '%':
        buffer[0] = '%';
        length = 1;
        break;
      case 'c':
        buffer[0] = static_cast<char>(va_arg(ap, int));
        length = 1;
        break;
      case 'f':
      // A width is parsed for these two but has no effect.
      case 'g': length = _canvas_format_double(buffer, kBufferSize, va_arg(ap, double), *f == 'g'); break;
      default: assert(!"NOT_REACHED"); break;
    }
    // snprintf reports the untruncated length; what it kept is at most the buffer less its terminator.
    used = length < 0 ? 0 : (length < kBufferSize ? length : kBufferSize - 1);
    ++f;
  }
  // Formatted text waits in the buffer with the literal characters that follow it, so the last
  // stretch goes out here.
  _canvas_output_stream_write(stream, buffer, static_cast<unsigned int>(used));
}

long _canvas_output_stream_get_position(canvas_output_stream_t *stream) { return stream->position; }

canvas_status_t _canvas_output_stream_get_status(canvas_output_stream_t *stream) { return stream->status; }

unsigned int _canvas_memory_stream_length(canvas_output_stream_t *base) {
  return static_cast<unsigned int>(_canvas_array_num_elements(&reinterpret_cast<memory_stream *>(base)->array));
}

// The pointer leads into the array's own storage: a later write may move it and closing frees it.
const unsigned char *_canvas_memory_stream_data(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<memory_stream *>(base);
  if (_canvas_array_num_elements(&stream->array) == 0) return nullptr;
  return static_cast<const unsigned char *>(_canvas_array_index(&stream->array, 0));
}

void _canvas_memory_stream_copy(canvas_output_stream_t *base, canvas_output_stream_t *dest) {
  if (dest->status != CANVAS_STATUS_SUCCESS) return;
  // An error in the source passes to `dest`, so a document built from partial content fails as a
  // whole. The source is left as it was and can be copied again.
  if (base->status != CANVAS_STATUS_SUCCESS) {
    dest->status = base->status;
    return;
  }
  _canvas_output_stream_write(dest, _canvas_memory_stream_data(base), _canvas_memory_stream_length(base));
}

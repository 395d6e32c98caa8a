/*
 * Sends bytes to caller callbacks, a stdio FILE, a growing array or nowhere, behind one base
 * record that each stream kind places first. A creator allocates the record, installs the kind's
 * write and close functions and returns the base; failures come back as a shared static record or
 * a heap record in error. Raw, hex and formatted output all end in write_bytes, which leaves the
 * sink alone once the status is an error. Close runs the kind's close function once and keeps the
 * first error; destroy closes, then frees. Floating-point text is built without the C library, so
 * the locale cannot change it.
 */
#include "output_stream.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Shared by all failed creations, so nothing may modify or free these two. Their status is an
// error from the start, which keeps the write path from ever calling the null write_func.
canvas_output_stream_t _canvas_output_stream_nil = {nullptr, nullptr, 0, CANVAS_STATUS_NO_MEMORY, false};
canvas_output_stream_t _canvas_output_stream_nil_write_error = {nullptr, nullptr, 0, CANVAS_STATUS_WRITE_ERROR, false};

namespace {

// Compares addresses, not statuses: a heap stream whose write failed carries the same status as a
// shared record but must still be closed and freed.
bool is_nil(const canvas_output_stream_t *stream) {
  return stream == &_canvas_output_stream_nil || stream == &_canvas_output_stream_nil_write_error;
}

// Stream records are plain structs beginning with the base record, freed with free().
template <class T> T *allocate_stream() { return static_cast<T *>(std::calloc(1, sizeof(T))); }

// Needs no allocation of its own, so it can report the failure even when memory has run out.
canvas_output_stream_t *no_memory() {
  _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return &_canvas_output_stream_nil;
}

// The base must stay the first member: callers hold a pointer to it, and the functions below cast
// that pointer back to the whole record.
struct closure_stream {
  canvas_output_stream_t base;
  canvas_write_func_t write_func;
  canvas_close_func_t close_func;
  void *closure;
};

// Without a write callback the bytes are dropped and the write counts as a success, so the
// position still advances.
canvas_status_t closure_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<closure_stream *>(base);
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

// A short count is the failure sign. Because stdio buffers, a full device may show up only at the
// flush, not here.
canvas_status_t stdio_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<stdio_stream *>(base);
  return std::fwrite(data, 1, length, stream->file) == length ? CANVAS_STATUS_SUCCESS
                                                              : _canvas_error(CANVAS_STATUS_WRITE_ERROR);
}

// The error indicator of a FILE stays set, so this also reports a failure from an earlier write,
// not just from this flush.
canvas_status_t stdio_flush(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<stdio_stream *>(base);
  std::fflush(stream->file);
  return std::ferror(stream->file) ? _canvas_error(CANVAS_STATUS_WRITE_ERROR) : CANVAS_STATUS_SUCCESS;
}

// The status has to be taken before fclose, since the FILE may not be touched afterwards. The file
// is closed even if the flush failed.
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
  // The array counts in int; a larger length would turn negative in the cast below.
  if (length > INT_MAX) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return _canvas_array_append_multiple(&stream->array, data, static_cast<int>(length));
}

// Initialising the array again after releasing it lets a length or data call between close and
// destroy find an empty array instead of released storage.
canvas_status_t memory_close(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<memory_stream *>(base);
  _canvas_array_fini(&stream->array);
  _canvas_array_init(&stream->array, 1);  // a closed memory stream holds nothing
  return CANVAS_STATUS_SUCCESS;
}

// The position is kept by write_bytes, not by the sink, so a null stream still measures how long
// the output would be.
canvas_status_t null_write(canvas_output_stream_t *, const unsigned char *, unsigned int) {
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Sets the base fields only; each creator fills in its own members afterwards. A null close_func
// is allowed and makes close do nothing but mark the stream.
void _canvas_output_stream_init(canvas_output_stream_t *stream, canvas_output_stream_write_func_t write_func,
                                canvas_output_stream_close_func_t close_func) {
  stream->write_func = write_func;
  stream->close_func = close_func;
  stream->position = 0;
  stream->status = CANVAS_STATUS_SUCCESS;
  stream->closed = false;
}

// Closes but leaves the storage alone, unlike destroy, which passes the record to free().
canvas_status_t _canvas_output_stream_fini(canvas_output_stream_t *stream) {
  return _canvas_output_stream_close(stream);
}

// The closure is only stored and handed back to both callbacks, so it must stay valid until the
// stream is closed.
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

// The FILE remains the caller's: the close function installed here is stdio_flush, so closing the
// stream pushes the data out and leaves the file open.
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
  // No filename means the output is discarded, which is not an error.
  if (filename == nullptr) return _canvas_null_stream_create();
  FILE *file = std::fopen(filename, "wb");
  if (file == nullptr) {
    // errno must be read before any other call can overwrite it.
    if (errno == ENOMEM) return no_memory();
    _canvas_error(CANVAS_STATUS_WRITE_ERROR);
    return &_canvas_output_stream_nil_write_error;
  }
  auto *stream = allocate_stream<stdio_stream>();
  if (stream == nullptr) {
    // No stream exists yet to own the file, so it would leak if it were not closed here.
    std::fclose(file);
    return no_memory();
  }
  _canvas_output_stream_init(&stream->base, stdio_write, stdio_close);
  stream->file = file;
  return &stream->base;
}

// The two statuses with a shared record need no allocation. For others the write_func stays null,
// so the status passed must be an error: it is what stops a write before the call.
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

// The close function runs even when the stream has already failed, because a file or closure still
// needs releasing. The closed flag makes a second call return the stored status without running it
// again.
canvas_status_t _canvas_output_stream_close(canvas_output_stream_t *stream) {
  if (stream->closed || is_nil(stream)) return stream->status;
  if (stream->close_func) {
    canvas_status_t status = stream->close_func(stream);
    // The first error wins: a write error is not replaced by the result of the close, whatever
    // that is.
    if (stream->status == CANVAS_STATUS_SUCCESS) stream->status = status;
  }
  stream->closed = true;
  return stream->status;
}

canvas_status_t _canvas_output_stream_destroy(canvas_output_stream_t *stream) {
  assert(stream != nullptr);
  // The shared records are static, so they must not reach free().
  if (is_nil(stream)) return stream->status;
  // The status is copied out because the record is gone after the free.
  canvas_status_t status = _canvas_output_stream_close(stream);
  std::free(stream);
  return status;
}

namespace {

// The one write path; inline here so that formatted printing does not go through the exported symbol.
inline void write_bytes(canvas_output_stream_t *stream, const void *data, unsigned int length) {
  // An empty write never reaches the sink, so null data with length 0 is fine here, as when an
  // empty memory stream is copied.
  if (length == 0 || stream->status != CANVAS_STATUS_SUCCESS) return;
  stream->status = stream->write_func(stream, static_cast<const unsigned char *>(data), length);
  // Counts the bytes of a failing write too: 3 bytes written and then 4 refused leave the position
  // at 7. Later writes return above and no longer move it.
  stream->position += length;
}

}  // namespace

void _canvas_output_stream_write(canvas_output_stream_t *stream, const void *data, unsigned int length) {
  write_bytes(stream, data, length);
}

// Breaks the line after every 38 bytes, which is 76 digits. The newline goes out before the next
// byte, so data of exactly 38 bytes ends without one.
void _canvas_output_stream_write_hex_string(canvas_output_stream_t *stream, const char *data, unsigned int length) {
  static const char digits[] = "0123456789abcdef";
  if (stream->status != CANVAS_STATUS_SUCCESS) return;
  for (unsigned int i = 0; i < length; ++i) {
    if (i != 0 && i % 38 == 0) _canvas_output_stream_write(stream, "\n", 1);
    // Where char is signed, a byte such as 0xa0 would be negative and index outside the digit
    // table.
    auto byte = static_cast<unsigned char>(data[i]);
    char pair[2] = {digits[byte >> 4], digits[byte & 0xf]};
    _canvas_output_stream_write(stream, pair, 2);
  }
}

namespace {

// An unsigned 128-bit product holds a 53-bit significand times 10^18 exactly.
__extension__ typedef unsigned __int128 uint128;

// Indexed by the number of decimals, so 18 is the most a caller may ask for.
constexpr uint64_t kPowersOfTen[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull};
constexpr int kFullDecimals = 6;
constexpr int kLimitedDecimals = 3;
constexpr int kSmallDecimals = 18;
// Below this magnitude every fixed-point result fits 64 bits; beyond it (and for inf and nan) to_chars decides.
constexpr double kExactLimit = 4294967296.0;

// A finite magnitude as significand * 2^-shift, so that rounding it to decimals is integer arithmetic.
struct binary_magnitude {
  // The value is significand * 2^-shift: 0.5 has significand 2^52 and shift 53.
  uint64_t significand;
  int shift;
};

// Takes a magnitude without a sign bit, since that bit would end up in the exponent. The bias 1023
// plus the 52 fraction bits give 1075; normal numbers also get back their implicit leading bit.
binary_magnitude decompose(double a) {
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  int exponent = static_cast<int>(bits >> 52);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0) return {fraction, 1074};  // subnormal
  return {fraction | (uint64_t{1} << 52), 1075 - exponent};
}

// a * 10^decimals rounded to the nearest integer, ties to even: the digits printf's "%.*f" gives.
uint64_t scaled_round(binary_magnitude a, int decimals) {
  assert(a.shift > 0);  // magnitudes below kExactLimit have a fraction part
  // This must come before the shifts: a subnormal has shift 1074, and shifting a 128-bit value by
  // 128 or more is undefined.
  if (a.shift >= 115) return 0;  // the product below stays under 2^113: the result is under a quarter
  uint128 product = uint128{a.significand} * kPowersOfTen[decimals];
  uint128 whole = product >> a.shift;
  uint128 rest = product - (whole << a.shift);
  uint128 half = uint128{1} << (a.shift - 1);
  // With three decimals 0.0625 becomes 62.5, a tie on the even 62, and stays 62; 0.1875 becomes
  // 187.5 and goes up to 188.
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  return static_cast<uint64_t>(whole);
}

// The text of +-(scaled / 10^decimals), trailing fraction zeros and a bare point dropped. Inlined so that the
// usual constant decimals turn the divisions into multiplications.
[[gnu::always_inline]] inline int write_fixed(char *buffer, bool negative, uint64_t scaled, int decimals) {
  char *p = buffer;
  if (negative) *p++ = '-';
  // The whole part is written even when it is 0, which gives the digit before the point.
  p = std::to_chars(p, p + 24, scaled / kPowersOfTen[decimals]).ptr;
  uint64_t fraction = scaled % kPowersOfTen[decimals];
  // At least one fraction digit is nonzero, so the trimming loop stops before it reaches the
  // point. 10.25 at six decimals leaves 250000, which is trimmed to 25.
  if (fraction != 0) {
    *p = '.';
    // Two digits a step from the end; an odd count leaves one for the last.
    int i = decimals;
    // Fills all places up to the point, so leading zeros appear by themselves: 500000 at seven
    // decimals gives 0500000, trimmed to 05.
    for (; i > 1; i -= 2) {
      uint64_t pair = fraction % 100;
      fraction /= 100;
      p[i] = static_cast<char>('0' + pair % 10);
      p[i - 1] = static_cast<char>('0' + pair / 10);
    }
    if (i == 1) p[1] = static_cast<char>('0' + fraction);
    p += decimals;
    while (*p == '0') --p;
    ++p;
  }
  *p = '\0';
  return static_cast<int>(p - buffer);
}

// Zero counts as no digits, so a value that rounds to 0 at 18 decimals is seen as 18 zeros after
// the point.
int digit_count(uint64_t value) {
  int count = 0;
  for (; value != 0; value /= 10) ++count;
  return count;
}

// Huge magnitudes, infinities and nan: rare enough for to_chars, which already gives six (or three) decimals.
int format_large(char *buffer, size_t size, double d, bool limited_precision) {
  // Keeps one byte back for the terminator, which to_chars does not write.
  char *end = buffer + size - 1;
  int length = static_cast<int>(
      std::to_chars(buffer, end, d, std::chars_format::fixed, limited_precision ? kLimitedDecimals : kFullDecimals)
          .ptr -
      buffer);
  int i = buffer[0] == '-' ? 1 : 0;
  while (i < length && buffer[i] >= '0' && buffer[i] <= '9') ++i;
  // Only zeros behind a point may go; those of 100000000000000000000 are part of the number.
  // Infinities and nan have no point and pass through unchanged.
  if (i < length && buffer[i] == '.') {
    while (length > i + 1 && buffer[length - 1] == '0') --length;
    if (length == i + 1) --length;
  }
  buffer[length] = '\0';
  return length;
}

}  // namespace

int _canvas_format_double(char *buffer, size_t size, double d, bool limited_precision) {
  // The longest fixed text, the largest double with its sign and six decimals, takes 317
  // characters, so to_chars cannot run out of room.
  assert(size >= 512);
  if (d == 0.0) return write_fixed(buffer, false, 0, 0);  // negative zero prints as zero
  double a = std::fabs(d);
  // Written as a negated comparison so that nan, for which every ordering is false, also goes this
  // way.
  if (!(a < kExactLimit)) return format_large(buffer, size, d, limited_precision);
  // The sign is taken from the value before rounding, so -4e-19 prints as "-0" although -0.0
  // prints as "0".
  bool negative = d < 0;
  binary_magnitude m = decompose(a);
  if (limited_precision) return write_fixed(buffer, negative, scaled_round(m, kLimitedDecimals), kLimitedDecimals);
  if (a >= 0.1) return write_fixed(buffer, negative, scaled_round(m, kFullDecimals), kFullDecimals);
  // Below 0.1 six significant digits stay: as many more decimals as "%.18f" shows zeros after the point.
  uint64_t small = scaled_round(m, kSmallDecimals);
  // For 0.0123456789 the 18-decimal integer has 17 digits, so there is one zero and seven decimals
  // are used: 0.0123457.
  int zeros = kSmallDecimals - digit_count(small);
  // From 12 zeros on, six more digits would reach or pass the 18-decimal end of the power table,
  // so the value already rounded is used.
  if (zeros + kFullDecimals >= kSmallDecimals) return write_fixed(buffer, negative, small, kSmallDecimals);
  // Rounds the original magnitude again, not the 18-decimal integer, so that no value is rounded
  // twice.
  return write_fixed(buffer, negative, scaled_round(m, zeros + kFullDecimals), zeros + kFullDecimals);
}

double _canvas_output_length(double length, double if_nan) {
  constexpr double reach = 8388608.0;
  // Must come first: std::clamp would hand a nan straight back.
  if (length != length) return if_nan;
  return std::clamp(length, -reach, reach);
}

// A nan fails the comparison and so takes the same branch as limits below 1.
double _canvas_output_miter_limit(double limit) { return limit >= 1 ? _canvas_output_length(limit, 1) : 1; }

namespace {

// Matches the least size _canvas_format_double accepts.
constexpr int kBufferSize = 512;
constexpr int kSingleFormatSize = 32;

}  // namespace

void _canvas_output_stream_printf(canvas_output_stream_t *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  _canvas_output_stream_vprintf(stream, fmt, ap);
  va_end(ap);
}

namespace {

// A conversion with no flag, width or "*": the common case, formatted without the C library.
template <class T> int format_plain_integer(char *buffer, T value, char conversion) {
  int base = conversion == 'o' ? 8 : conversion == 'd' || conversion == 'u' ? 10 : 16;
  using unsigned_t = std::make_unsigned_t<T>;
  // Other conversions than 'd' show the bit pattern of the argument's own width, so an int of -1
  // prints as ffffffff with 'x'. No terminator is written; the length is enough for the caller.
  char *end = conversion == 'd' ? std::to_chars(buffer, buffer + kBufferSize, value, base).ptr
                                : std::to_chars(buffer, buffer + kBufferSize, static_cast<unsigned_t>(value), base).ptr;
  if (conversion == 'X')
    for (char *p = buffer; p < end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
  return static_cast<int>(end - buffer);
}

// The result of a conversion given its own text ("%05ld"), through the C library, which truncates at the buffer.
template <class T>
int format_with_c_library(char *buffer, const char *start, const char *f, bool width_argument, int width, T value) {
  char single_fmt[kSingleFormatSize];
  // f points at the conversion letter, and the extra one includes it: for "%05ld" that is 5
  // characters.
  size_t single_fmt_length = static_cast<size_t>(f - start) + 1;
  std::memcpy(single_fmt, start, single_fmt_length);
  single_fmt[single_fmt_length] = '\0';
  return width_argument ? std::snprintf(buffer, kBufferSize, single_fmt, width, value)
                        : std::snprintf(buffer, kBufferSize, single_fmt, value);
}

}  // namespace

// Literal text gathers in the buffer until it is full or a conversion begins. The result of a
// conversion then stays there and the text after it is appended, so one write can carry both.
void _canvas_output_stream_vprintf(canvas_output_stream_t *stream, const char *fmt, va_list ap) {
  if (stream->status != CANVAS_STATUS_SUCCESS) return;
  char buffer[kBufferSize];
  int used = 0;
  const char *f = fmt;
  while (*f != '\0') {
    if (used == kBufferSize) {
      write_bytes(stream, buffer, kBufferSize);
      used = 0;
    }
    if (*f != '%') {
      buffer[used++] = *f++;
      continue;
    }
    const char *start = f++;
    if (*f == '0') ++f;
    bool width_argument = *f == '*';
    if (width_argument) ++f;
    while (*f >= '0' && *f <= '9') ++f;
    // Has to be decided before the 'l' is skipped, so that "%ld" still counts as plain.
    bool plain = f == start + 1;  // neither "0", "*" nor digits
    bool is_long = *f == 'l';
    if (is_long) ++f;
    // The 2 stands for the conversion letter and the terminator added to the copy.
    assert(static_cast<size_t>(f - start) + 2 <= kSingleFormatSize);
    if (static_cast<size_t>(f - start) + 2 > kSingleFormatSize || *f == '\0') break;  // internal formats never do this

    // Conversions write from the start of the buffer, so the text collected so far must go out
    // first.
    write_bytes(stream, buffer, static_cast<unsigned int>(used));
    // C passes the "*" width ahead of the value, so it has to be fetched first.
    int width = width_argument ? va_arg(ap, int) : 0;
    int length = 0;
    switch (*f) {
      case 'f':
      case 'g':
        // The clamp to 2^31 - 1 keeps these values on the integer path of the formatter. 'f' gives
        // six decimals, 'g' three; a width is accepted but has no effect.
        length = _canvas_format_double(buffer, kBufferSize, _canvas_output_number(va_arg(ap, double)), *f == 'g');
        break;
      case 'd':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        // The type fetched must match the one passed, or this argument and those after it are
        // misread.
        if (is_long) {
          long value = va_arg(ap, long);
          length = plain ? format_plain_integer(buffer, value, *f)
                         : format_with_c_library(buffer, start, f, width_argument, width, value);
        } else {
          int value = va_arg(ap, int);
          length = plain ? format_plain_integer(buffer, value, *f)
                         : format_with_c_library(buffer, start, f, width_argument, width, value);
        }
        break;
      case 's': {
        const char *value = va_arg(ap, const char *);
        // A string longer than 511 bytes is cut to that length.
        length = format_with_c_library(buffer, start, f, width_argument, width, value);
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
      default: assert(!"NOT_REACHED"); break;
    }
    // snprintf reports the untruncated length; what it kept is at most the buffer less its terminator.
    used = length < 0 ? 0 : (length < kBufferSize ? length : kBufferSize - 1);
    ++f;
  }
  write_bytes(stream, buffer, static_cast<unsigned int>(used));
}

long _canvas_output_stream_get_position(canvas_output_stream_t *stream) { return stream->position; }

canvas_status_t _canvas_output_stream_get_status(canvas_output_stream_t *stream) { return stream->status; }

unsigned int _canvas_memory_stream_length(canvas_output_stream_t *base) {
  return static_cast<unsigned int>(_canvas_array_num_elements(&reinterpret_cast<memory_stream *>(base)->array));
}

// Null goes with a length of 0, which the write path ignores.
const unsigned char *_canvas_memory_stream_data(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<memory_stream *>(base);
  if (_canvas_array_num_elements(&stream->array) == 0) return nullptr;
  return static_cast<const unsigned char *>(_canvas_array_index(&stream->array, 0));
}

void _canvas_memory_stream_copy(canvas_output_stream_t *base, canvas_output_stream_t *dest) {
  // An error already in dest is kept, and the shared records are never written to.
  if (dest->status != CANVAS_STATUS_SUCCESS) return;
  // Checked before the array is looked at, so a base that is only an error record without an array
  // can be passed.
  if (base->status != CANVAS_STATUS_SUCCESS) {
    dest->status = base->status;
    return;
  }
  _canvas_output_stream_write(dest, _canvas_memory_stream_data(base), _canvas_memory_stream_length(base));
}

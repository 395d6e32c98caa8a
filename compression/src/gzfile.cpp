// gzip files over C runtime streams: one member written with a fixed header, members read back one after
// the other with their CRC-32 checked, and plain files passed through unchanged.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "squeeze_internal.h"

using namespace squeeze;

namespace {

// Reads and writes gzip files by putting the gzip framing around a raw deflate stream, so the
// header, CRC-32 and length trailer are handled here and not by the coder. Every handle comes from
// gz_make_handle and ends in gz_release, and its mode, read or write, decides which calls it
// accepts. Writes go through deflate into output_buf, which goes to the file when full or when
// gz_drain empties it; gzclose then adds the trailer. Reads fill input_buf, which the header and
// trailer parsers share with inflate through the stream's in_ptr and in_left. The handle's
// err_code carries the outcome from one call to the next, and seeking is built on ordinary reads,
// writes and rewinds.
constexpr uint8_t gzip_magic[2] = {0x1F, 0x8B};
// A zero flag byte announces no optional fields, so the compressed data starts right after these
// 10 bytes.
constexpr uint8_t write_header[10] = {0x1F, 0x8B, METHOD_DEFLATE, 0, 0, 0, 0, 0, 0, 0x0B};
constexpr int GZ_FHCRC = 0x02;
constexpr int GZ_FEXTRA = 0x04;
constexpr int GZ_FNAME = 0x08;
constexpr int GZ_FCOMMENT = 0x10;
// A header with one of these flag bits set is rejected, since it may hold fields the parser would
// not know how to skip.
constexpr int GZ_RESERVED = 0xE0;
constexpr size_t MODE_TEXT_MAX = 79;
constexpr size_t PRINTF_BUFFER = 4096;
constexpr int GZ_DEFAULT_MEM_LEVEL = 8;

// Counts are 32-bit signed; past 2 GiB they stay at the largest value rather than wrap.
void add_count(int32_t &count, uint32_t n) {
  // The sum is taken in 64 bits so it can be compared before narrowing: 2147483000 + 1000 gives
  // 2147484000, which is stored as 2147483647.
  int64_t sum = static_cast<int64_t>(count) + n;
  count = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

bool reading(const gzhandle *h) { return h != nullptr && h->open_mode == 'r'; }

bool writing(const gzhandle *h) { return h != nullptr && h->open_mode == 'w'; }

// Frees a handle in whatever state it has reached. gz_make_handle zeroes the record first, so
// members not yet set up are null and are skipped or passed to free harmlessly. The result is the
// most telling failure: a negative err_code overrides a close error, which overrides the stream's
// own end status.
int gz_release(gzhandle *h) {
  if (h == nullptr) return STATUS_STREAM_ERROR;
  std::free(h->error_text);
  int result = STATUS_OK;
  if (h->stream.engine != nullptr) result = h->open_mode == 'w' ? deflateEnd(&h->stream) : inflateEnd(&h->stream);
  // A close that fails with ESPIPE is not counted as an error, as that code only says the file
  // cannot seek.
  if (h->file != nullptr && std::fclose(h->file) != 0 && errno != ESPIPE) result = STATUS_FILE_ERROR;
  if (h->err_code < 0) result = h->err_code;
  std::free(h->input_buf);
  std::free(h->output_buf);
  std::free(h->path_text);
  std::free(h);
  return result;
}

// Takes one byte from the buffer inflate also reads from, refilling it when empty. End of file or
// a read error gives -1 and sets input_ended, after which further calls return -1 without touching
// the file.
int gz_next_byte(gzhandle *h) {
  if (h->input_ended) return -1;
  if (h->stream.in_left == 0) {
    errno = 0;
    size_t n = std::fread(h->input_buf, 1, GZ_BUFFER_SIZE, h->file);
    if (n == 0) {
      h->input_ended = 1;
      if (std::ferror(h->file)) h->err_code = STATUS_FILE_ERROR;
      return -1;
    }
    h->stream.in_ptr = h->input_buf;
    h->stream.in_left = static_cast<uint32_t>(n);
  }
  h->stream.in_left--;
  return *h->stream.in_ptr++;
}

// Reads a little-endian word: the bytes 78 56 34 12 (hex) give 0x12345678.
uint32_t gz_read_u32(gzhandle *h) {
  uint32_t x = 0;
  int c = 0;
  for (int i = 0; i < 4; i++) {
    c = gz_next_byte(h);
    x |= static_cast<uint32_t>(c & 0xFF) << (8 * i);
  }
  // Looking at the last byte alone is enough, because once gz_next_byte has returned -1 it keeps
  // doing so.
  if (c == -1) h->err_code = STATUS_DATA_ERROR;
  return x;
}

// At open, a file without the gzip magic is read as it stands (also an empty one). Between members,
// bytes that are no gzip header end the data and are ignored.
void gz_skip_header(gzhandle *h, bool at_open) {
  // The two magic bytes must lie side by side in the buffer to be compared. With 0 or 1 bytes
  // left, the leftover moves to the front and the read continues behind it.
  uint32_t held = h->stream.in_left;
  if (held < 2) {
    if (held != 0) h->input_buf[0] = h->stream.in_ptr[0];
    errno = 0;
    // The shift keeps the read inside the buffer: with nothing held it asks for the full size,
    // with one byte held for half of it.
    size_t n = std::fread(h->input_buf + held, 1, GZ_BUFFER_SIZE >> held, h->file);
    if (n == 0 && std::ferror(h->file)) h->err_code = STATUS_FILE_ERROR;
    h->stream.in_left += static_cast<uint32_t>(n);
    h->stream.in_ptr = h->input_buf;
    if (h->stream.in_left < 2) {
      if (at_open) h->pass_through = 1;
      return;
    }
  }
  if (h->stream.in_ptr[0] != gzip_magic[0] || h->stream.in_ptr[1] != gzip_magic[1]) {
    if (at_open) h->pass_through = 1;
    // Between members err_code is left as it was, so the STATUS_STREAM_END set by inflate stands
    // and gzread stops there.
    return;
  }
  h->stream.in_ptr += 2;
  h->stream.in_left -= 2;

  int method = gz_next_byte(h);
  int flags = gz_next_byte(h);
  if (method != METHOD_DEFLATE || flags == -1 || (flags & GZ_RESERVED) != 0) {
    h->err_code = STATUS_DATA_ERROR;
    return;
  }
  // The time stamp, extra flags and system byte are passed over. An end of file here needs no
  // check, as input_ended records it for the last line.
  for (int i = 0; i < 6; i++) gz_next_byte(h);
  if (flags & GZ_FEXTRA) {
    int lo = gz_next_byte(h);
    int hi = gz_next_byte(h);
    unsigned len = static_cast<unsigned>(lo & 0xFF) | static_cast<unsigned>(hi & 0xFF) << 8;
    // The -1 test ends the loop early when the file is shorter than the declared length.
    while (len-- != 0 && gz_next_byte(h) != -1) {
    }
  }
  // The order matters: the name precedes the comment in the file, each ended by a zero byte.
  for (int field : {GZ_FNAME, GZ_FCOMMENT}) {
    if (flags & field) {
      int c;
      while ((c = gz_next_byte(h)) != 0 && c != -1) {
      }
    }
  }
  if (flags & GZ_FHCRC) {
    gz_next_byte(h);
    gz_next_byte(h);
  }
  // input_ended is set only by an attempt to read past the end, so a header whose last byte is
  // also the last one buffered still passes.
  h->err_code = h->input_ended ? STATUS_DATA_ERROR : STATUS_OK;
}

// Builds a handle for either direction; a negative fd means the path is opened, otherwise the
// descriptor is wrapped and path serves only as a label. Each failure after the allocation goes
// through gz_release, so a null result leaves nothing allocated.
gzhandle *gz_make_handle(const char *path, int fd, const char *mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  auto *h = static_cast<gzhandle *>(std::malloc(sizeof(gzhandle)));
  if (h == nullptr) return nullptr;
  std::memset(h, 0, sizeof *h);
  // -1 marks the push-back slot as empty, since 0 is a valid byte.
  h->pushed_back = -1;
  h->running_crc = crc32(0, nullptr, 0);
  h->path_text = static_cast<char *>(std::malloc(std::strlen(path) + 1));
  if (h->path_text == nullptr) {
    gz_release(h);
    return nullptr;
  }
  std::strcpy(h->path_text, path);

  int level = -1;
  int strategy = STRATEGY_DEFAULT;
  char fmode[MODE_TEXT_MAX + 1];
  size_t m = 0;
  // Splits the mode into what the C runtime gets and what the coder gets. "wb9f" opens the file
  // with "wb" and compresses at level 9 with the filtered strategy. If several of r, w and a
  // occur, the last decides the direction.
  for (const char *p = mode; *p != '\0'; p++) {
    const char c = *p;
    if (c == 'r') h->open_mode = 'r';
    if (c == 'w' || c == 'a') h->open_mode = 'w';
    if (c >= '0' && c <= '9') level = c - '0';
    else if (c == 'f') strategy = STRATEGY_FILTERED;
    else if (c == 'h') strategy = STRATEGY_HUFFMAN_ONLY;
    else if (c == 'R') strategy = STRATEGY_RUN_LENGTH;
    else if (m < MODE_TEXT_MAX) fmode[m++] = c;
  }
  fmode[m] = '\0';
  if (h->open_mode == 0) {
    gz_release(h);
    return nullptr;
  }

  int status;
  if (h->open_mode == 'w') {
    // The negative window bits ask for a raw deflate stream without the zlib wrapper; the read
    // side does the same.
    status = deflateInit2_(&h->stream, level, METHOD_DEFLATE, -SQ_MAX_WINDOW_BITS, GZ_DEFAULT_MEM_LEVEL, strategy,
                           SQ_VERSION_TEXT, stream_record_size);
    h->output_buf = static_cast<uint8_t *>(std::malloc(GZ_BUFFER_SIZE));
    h->stream.out_ptr = h->output_buf;
    if (status != STATUS_OK || h->output_buf == nullptr) {
      gz_release(h);
      return nullptr;
    }
  } else {
    h->input_buf = static_cast<uint8_t *>(std::malloc(GZ_BUFFER_SIZE));
    h->stream.in_ptr = h->input_buf;
    status = inflateInit2_(&h->stream, -SQ_MAX_WINDOW_BITS, SQ_VERSION_TEXT, stream_record_size);
    if (status != STATUS_OK || h->input_buf == nullptr) {
      gz_release(h);
      return nullptr;
    }
  }
  h->stream.out_left = GZ_BUFFER_SIZE;

  errno = 0;
  h->file = fd < 0 ? std::fopen(path, fmode) : fdopen(fd, fmode);
  if (h->file == nullptr) {
    // errno is saved because the frees and closes in gz_release may change it, and the caller
    // needs the reason for the failed open.
    int saved = errno;
    gz_release(h);
    errno = saved;
    return nullptr;
  }
  if (h->open_mode == 'w') {
    if (std::fwrite(write_header, 1, sizeof write_header, h->file) != sizeof write_header) {
      int saved = errno;
      gz_release(h);
      errno = saved;
      return nullptr;
    }
    h->data_start = sizeof write_header;
  } else {
    gz_skip_header(h, true);
    long at = std::ftell(h->file);
    // The file position is ahead of the parser by what is still buffered. For a 100-byte file with
    // a 10-byte header, ftell gives 100 and 90 bytes are left, so the data starts at 10. gzrewind
    // returns to this offset.
    h->data_start = static_cast<int32_t>(at - static_cast<long>(h->stream.in_left));
  }
  return h;
}

// Hands out the compressed output and runs deflate with the flush until it has nothing more to give.
int gz_drain(gzhandle *h, int flush) {
  if (!writing(h)) return STATUS_STREAM_ERROR;
  h->stream.in_left = 0;
  bool done = false;
  for (;;) {
    // The used part of the buffer is written before deflate runs, so deflate gets the whole buffer
    // as room.
    uint32_t n = GZ_BUFFER_SIZE - h->stream.out_left;
    if (n != 0) {
      if (std::fwrite(h->output_buf, 1, n, h->file) != n) {
        h->err_code = STATUS_FILE_ERROR;
        return STATUS_FILE_ERROR;
      }
      h->stream.out_ptr = h->output_buf;
      h->stream.out_left = GZ_BUFFER_SIZE;
    }
    if (done) break;
    uint32_t before = h->stream.out_left;
    h->err_code = deflate(&h->stream, flush);
    add_count(h->out_count, before - h->stream.out_left);
    // A second flush in a row has nothing to add.
    if (n == 0 && h->err_code == STATUS_BUFFER_ERROR) h->err_code = STATUS_OK;
    // Room left over means deflate had nothing more to give. The loop still goes round once to
    // write what this last call produced, and leaves at the test of done.
    done = h->stream.out_left != 0 || h->err_code == STATUS_STREAM_END;
    if (h->err_code != STATUS_OK && h->err_code != STATUS_STREAM_END) break;
  }
  return h->err_code == STATUS_STREAM_END ? STATUS_OK : h->err_code;
}

// Compresses the caller's bytes straight from their buffer and returns how many were taken. That
// is fewer than len when a write or deflate fails, with the reason in err_code.
int gz_write_bytes(gzhandle *h, const void *buf, uint32_t len) {
  h->stream.in_ptr = static_cast<const uint8_t *>(buf);
  h->stream.in_left = len;
  while (h->stream.in_left != 0) {
    if (h->stream.out_left == 0) {
      if (std::fwrite(h->output_buf, 1, GZ_BUFFER_SIZE, h->file) != GZ_BUFFER_SIZE) {
        h->err_code = STATUS_FILE_ERROR;
        break;
      }
      h->stream.out_ptr = h->output_buf;
      h->stream.out_left = GZ_BUFFER_SIZE;
    }
    uint32_t in_before = h->stream.in_left;
    uint32_t out_before = h->stream.out_left;
    h->err_code = deflate(&h->stream, FLUSH_NONE);
    add_count(h->in_count, in_before - h->stream.in_left);
    add_count(h->out_count, out_before - h->stream.out_left);
    if (h->err_code != STATUS_OK) break;
  }
  const uint32_t accepted = len - h->stream.in_left;
  // The stream must not keep counting bytes in a buffer that belongs to the caller, as later
  // flushes run deflate on the same record.
  h->stream.in_left = 0;
  // The CRC covers accepted bytes only, so it matches the length total that gzclose writes.
  h->running_crc = crc32(h->running_crc, static_cast<const uint8_t *>(buf), accepted);
  return static_cast<int>(accepted);
}

// Moves a seek forward by `distance` bytes, a buffer's worth at a time, through `step(size)` (a gzread or
// gzwrite of that many bytes); false when a step fails.
template <class Step> bool skip_forward(int64_t distance, Step step) {
  while (distance > 0) {
    uint32_t size = distance < GZ_BUFFER_SIZE ? static_cast<uint32_t>(distance) : GZ_BUFFER_SIZE;
    int n = step(size);
    // A step of 0 also counts as failure; otherwise a seek past the end of the data would loop
    // forever.
    if (n <= 0) return false;
    distance -= n;
  }
  return true;
}

}  // namespace

extern "C" {

SQUEEZE_EXPORT gzhandle *gzopen(const char *path, const char *mode) { return gz_make_handle(path, -1, mode); }

SQUEEZE_EXPORT gzhandle *gzdopen(int fd, const char *mode) {
  if (fd < 0) return nullptr;
  char name[32];
  // The name is used as the prefix of gzerror messages, for example "<fd:5>".
  std::snprintf(name, sizeof name, "<fd:%d>", fd);
  return gz_make_handle(name, fd, mode);
}

// Delivers up to len uncompressed bytes, crossing from one gzip member to the next within a single
// call. It returns 0 at the end of the data, and -1 only when an error left nothing to deliver.
SQUEEZE_EXPORT int gzread(gzhandle *h, void *buf, uint32_t len) {
  if (!reading(h)) return STATUS_STREAM_ERROR;
  if (h->err_code == STATUS_DATA_ERROR || h->err_code == STATUS_FILE_ERROR) return -1;
  if (h->err_code == STATUS_STREAM_END) return 0;
  if (len > INT_MAX) len = INT_MAX;  // the count delivered must fit the result

  auto *start = static_cast<uint8_t *>(buf);
  z_stream_rec &s = h->stream;
  s.out_ptr = start;
  s.out_left = len;
  if (s.out_left != 0 && h->pushed_back != -1) {
    *s.out_ptr++ = static_cast<uint8_t>(h->pushed_back);
    s.out_left--;
    // start marks where the bytes not yet in the CRC begin. The pushed-back byte is stepped over,
    // because the stream's bytes were counted when first delivered.
    start++;
    h->pushed_back = -1;
    add_count(h->out_count, 1);
    // gzungetc had hidden the end of the stream so this byte could be read; the end state now
    // comes back.
    if (h->pushed_at_end) {
      h->err_code = STATUS_STREAM_END;
      return 1;
    }
  }

  while (s.out_left != 0) {
    if (h->pass_through) {
      // Bytes buffered while looking for the magic go out first, then the rest is read directly
      // into the caller's buffer.
      uint32_t n = s.in_left < s.out_left ? s.in_left : s.out_left;
      if (n != 0) {
        std::memcpy(s.out_ptr, s.in_ptr, n);
        s.out_ptr += n;
        s.in_ptr += n;
        s.out_left -= n;
        s.in_left -= n;
      }
      if (s.out_left != 0) {
        errno = 0;
        size_t got = std::fread(s.out_ptr, 1, s.out_left, h->file);
        if (got == 0 && std::ferror(h->file)) h->err_code = STATUS_FILE_ERROR;
        s.out_ptr += got;
        s.out_left -= static_cast<uint32_t>(got);
      }
      const uint32_t delivered = static_cast<uint32_t>(s.out_ptr - start);
      // The pushed-back byte was already added to out_count above, so only the bytes after it are
      // counted here.
      add_count(h->in_count, delivered);
      add_count(h->out_count, delivered);
      uint32_t total = len - s.out_left;
      if (total == 0) {
        h->input_ended = 1;
        if (h->err_code == STATUS_FILE_ERROR) return -1;
      }
      return static_cast<int>(total);
    }
    if (s.in_left == 0 && !h->input_ended) {
      errno = 0;
      size_t n = std::fread(h->input_buf, 1, GZ_BUFFER_SIZE, h->file);
      if (n == 0) {
        // Even with no input left, inflate runs once more below, as it may still hold output from
        // earlier input.
        h->input_ended = 1;
        if (std::ferror(h->file)) {
          h->err_code = STATUS_FILE_ERROR;
          break;
        }
      }
      s.in_ptr = h->input_buf;
      s.in_left = static_cast<uint32_t>(n);
    }
    const uint32_t in_before = s.in_left;
    const uint32_t out_before = s.out_left;
    h->err_code = inflate(&s, FLUSH_NONE);
    add_count(h->in_count, in_before - s.in_left);
    add_count(h->out_count, out_before - s.out_left);

    if (h->err_code == STATUS_STREAM_END) {
      h->running_crc = crc32(h->running_crc, start, static_cast<uint32_t>(s.out_ptr - start));
      // The finished member's bytes are in its CRC now. Moving start keeps the sum after the loop
      // from taking them in again, and leaves only the next member's bytes for it.
      start = s.out_ptr;
      if (gz_read_u32(h) != h->running_crc) {
        h->err_code = STATUS_DATA_ERROR;
      } else {
        // Consumes the length word so that the next member's header, if there is one, starts at
        // in_ptr.
        gz_read_u32(h);
        gz_skip_header(h, false);
        // STATUS_OK here means another header was parsed, so decoder and CRC start afresh. Any
        // other value ends the loop.
        if (h->err_code == STATUS_OK) {
          inflateReset(&s);
          h->running_crc = crc32(0, nullptr, 0);
        }
      }
    } else if ((h->err_code == STATUS_OK || h->err_code == STATUS_BUFFER_ERROR) && s.in_left == 0 && s.out_left != 0) {
      // The decoder wants more than the file holds: the member was cut short.
      h->err_code = h->input_ended ? STATUS_DATA_ERROR : STATUS_OK;
    }
    if (h->err_code != STATUS_OK || h->input_ended) break;
  }
  h->running_crc = crc32(h->running_crc, start, static_cast<uint32_t>(s.out_ptr - start));
  const uint32_t total = len - s.out_left;
  // Bytes delivered before an error are returned first; the next call then reports it through the
  // check at the top.
  if (total == 0 && (h->err_code == STATUS_DATA_ERROR || h->err_code == STATUS_FILE_ERROR)) return -1;
  return static_cast<int>(total);
}

SQUEEZE_EXPORT int gzwrite(gzhandle *h, const void *buf, uint32_t len) {
  if (!writing(h)) return STATUS_STREAM_ERROR;
  if (len > INT_MAX) len = INT_MAX;  // the count accepted must fit the result; the caller writes the rest next
  return gz_write_bytes(h, buf, len);
}

SQUEEZE_EXPORT int gzgetc(gzhandle *h) {
  uint8_t c;
  return gzread(h, &c, 1) == 1 ? c : -1;
}

// Holds a single byte, so a second push-back before a read fails. out_count steps back by one and
// gzread adds it again on delivery.
SQUEEZE_EXPORT int gzungetc(int c, gzhandle *h) {
  if (!reading(h) || c == -1 || h->pushed_back != -1) return -1;
  h->pushed_back = c & 0xFF;
  h->out_count--;
  h->pushed_at_end = h->err_code == STATUS_STREAM_END;
  // gzread returns 0 at once on STATUS_STREAM_END, so the state is cleared here and kept in
  // pushed_at_end.
  if (h->pushed_at_end) h->err_code = STATUS_OK;
  h->input_ended = 0;
  return c;
}

SQUEEZE_EXPORT char *gzgets(gzhandle *h, char *buf, int size) {
  if (buf == nullptr || size <= 0) return nullptr;
  char *b = buf;
  // The size is reduced before each read to keep one place for the terminator: a size of 10 reads
  // at most 9 bytes. A newline ends the line and is stored.
  while (--size > 0 && gzread(h, buf, 1) == 1 && *buf++ != '\n') {
  }
  *buf = '\0';
  // Null means the first read brought nothing. With a size of 1 no read is tried, size is 0 here,
  // and the empty string is returned.
  return b == buf && size > 0 ? nullptr : b;
}

SQUEEZE_EXPORT int gzputc(gzhandle *h, int c) {
  uint8_t byte = static_cast<uint8_t>(c);
  return gzwrite(h, &byte, 1) == 1 ? byte : -1;
}

SQUEEZE_EXPORT int gzputs(gzhandle *h, const char *text) {
  if (text == nullptr) return STATUS_STREAM_ERROR;
  return gzwrite(h, text, static_cast<uint32_t>(std::strlen(text)));
}

SQUEEZE_EXPORT int gzprintf(gzhandle *h, const char *format, ...) {
  char buf[PRINTF_BUFFER];
  buf[PRINTF_BUFFER - 1] = '\0';
  va_list args;
  va_start(args, format);
  int len = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // Text that does not fit is dropped whole: 4095 characters are written, 4096 give 0.
  if (len <= 0 || len >= static_cast<int>(PRINTF_BUFFER) || buf[PRINTF_BUFFER - 1] != '\0') return 0;
  return gzwrite(h, buf, static_cast<uint32_t>(len));
}

SQUEEZE_EXPORT int gzflush(gzhandle *h, int flush) {
  int err = gz_drain(h, flush);
  if (err != STATUS_OK) return err;
  if (std::fflush(h->file) != 0) {
    h->err_code = STATUS_FILE_ERROR;
    return STATUS_FILE_ERROR;
  }
  return h->err_code == STATUS_STREAM_END ? STATUS_OK : h->err_code;
}

SQUEEZE_EXPORT int gzsetparams(gzhandle *h, int level, int strategy) {
  if (!writing(h)) return STATUS_STREAM_ERROR;
  for (;;) {
    if (h->stream.out_left == 0) {
      if (std::fwrite(h->output_buf, 1, GZ_BUFFER_SIZE, h->file) != GZ_BUFFER_SIZE) h->err_code = STATUS_FILE_ERROR;
      h->stream.out_ptr = h->output_buf;
      h->stream.out_left = GZ_BUFFER_SIZE;
    }
    uint32_t before = h->stream.out_left;
    int status = deflateParams(&h->stream, level, strategy);
    add_count(h->out_count, before - h->stream.out_left);
    // The change waits until the held input is coded; that may take more than one buffer of output.
    if (status != STATUS_BUFFER_ERROR || h->stream.out_left != 0) return status;
  }
}

// Restarts reading at the first byte after the opening header, which is not parsed again. The
// buffered input must be dropped with it, or inflate would be fed bytes from the old position.
SQUEEZE_EXPORT int gzrewind(gzhandle *h) {
  if (!reading(h)) return -1;
  h->err_code = STATUS_OK;
  h->input_ended = 0;
  h->pushed_back = -1;
  h->stream.in_left = 0;
  h->stream.in_ptr = h->input_buf;
  h->running_crc = crc32(0, nullptr, 0);
  if (!h->pass_through) inflateReset(&h->stream);
  h->in_count = 0;
  h->out_count = 0;
  return std::fseek(h->file, h->data_start, SEEK_SET);
}

// Positions count uncompressed bytes. A writer can only move forward, by writing zeros. A reader
// moves by decoding and discarding, starting again from the beginning when the target lies behind
// it.
SQUEEZE_EXPORT int32_t gzseek(gzhandle *h, int32_t offset, int origin) {
  if (h == nullptr || origin == SEEK_END || (origin != SEEK_SET && origin != SEEK_CUR) ||
      h->err_code == STATUS_FILE_ERROR || h->err_code == STATUS_DATA_ERROR)
    return -1;
  int64_t target = offset;
  if (h->open_mode == 'w') {
    if (origin == SEEK_SET) target -= h->in_count;
    if (target < 0) return -1;
    if (h->input_buf == nullptr) {
      // A writer has no input buffer, so this member serves as the block of zeros and is kept for
      // later seeks.
      h->input_buf = static_cast<uint8_t *>(std::calloc(GZ_BUFFER_SIZE, 1));
      if (h->input_buf == nullptr) return -1;
    }
    if (!skip_forward(target, [h](uint32_t size) { return gzwrite(h, h->input_buf, size); })) return -1;
    return h->in_count;
  }
  if (origin == SEEK_CUR) target += h->out_count;
  if (target < 0 || target > INT32_MAX) return -1;
  if (h->pass_through) {
    h->pushed_back = -1;
    h->stream.in_left = 0;
    h->stream.in_ptr = h->input_buf;
    if (std::fseek(h->file, static_cast<long>(target), SEEK_SET) < 0) return -1;
    h->in_count = h->out_count = static_cast<int32_t>(target);
    return static_cast<int32_t>(target);
  }
  // From here target is a distance. At position 1000, a seek to 1500 skips 500 bytes, while a seek
  // to 200 rewinds and skips 200.
  if (target >= h->out_count) target -= h->out_count;
  else if (gzrewind(h) < 0) return -1;
  if (target != 0 && h->output_buf == nullptr) {
    h->output_buf = static_cast<uint8_t *>(std::malloc(GZ_BUFFER_SIZE));
    if (h->output_buf == nullptr) return -1;
  }
  // The pushed-back byte is the next one in line, so dropping it already covers one byte of the
  // distance.
  if (target != 0 && h->pushed_back != -1) {
    h->pushed_back = -1;
    add_count(h->out_count, 1);
    target--;
    if (h->pushed_at_end) h->err_code = STATUS_STREAM_END;
  }
  if (!skip_forward(target, [h](uint32_t size) { return gzread(h, h->output_buf, size); })) return -1;
  return h->out_count;
}

SQUEEZE_EXPORT int32_t gztell(gzhandle *h) { return gzseek(h, 0, SEEK_CUR); }

SQUEEZE_EXPORT int gzeof(gzhandle *h) {
  if (!reading(h)) return 0;
  return h->input_ended || h->err_code == STATUS_STREAM_END ? 1 : 0;
}

SQUEEZE_EXPORT int gzdirect(gzhandle *h) { return reading(h) ? h->pass_through : 0; }

SQUEEZE_EXPORT void gzclearerr(gzhandle *h) {
  if (h == nullptr) return;
  // The end of the stream is a position and not an error, so it is kept.
  if (h->err_code != STATUS_STREAM_END) h->err_code = STATUS_OK;
  h->input_ended = 0;
  if (h->file != nullptr) std::clearerr(h->file);
}

// The text belongs to the handle: the next call that builds a message, or closing the handle,
// frees it.
SQUEEZE_EXPORT const char *gzerror(gzhandle *h, int *errnum) {
  if (h == nullptr) {
    if (errnum != nullptr) *errnum = STATUS_STREAM_ERROR;
    return status_text(STATUS_STREAM_ERROR);
  }
  if (errnum != nullptr) *errnum = h->err_code;
  if (h->err_code == STATUS_OK) return status_text(STATUS_OK);
  const char *message = h->err_code == STATUS_FILE_ERROR ? std::strerror(errno) : h->stream.message;
  if (message == nullptr || *message == '\0')
    message = h->err_code >= STATUS_VERSION_ERROR && h->err_code <= STATUS_NEED_DICTIONARY ? status_text(h->err_code)
                                                                                           : "";
  std::free(h->error_text);
  // The 3 extra bytes are the colon, the space and the terminator.
  const size_t size = std::strlen(h->path_text) + std::strlen(message) + 3;
  h->error_text = static_cast<char *>(std::malloc(size));
  if (h->error_text == nullptr) return status_text(STATUS_MEMORY_ERROR);
  std::snprintf(h->error_text, size, "%s: %s", h->path_text, message);
  return h->error_text;
}

// The trailer length is the stream's own total, modulo 2^32 as the format wants, whatever the handle's
// 32-bit signed counts say.
SQUEEZE_EXPORT int gzclose(gzhandle *h) {
  if (h == nullptr) return STATUS_STREAM_ERROR;
  if (h->open_mode == 'w') {
    // When the final flush fails, no trailer is written, and the error stored in the handle
    // becomes the result.
    if (gz_drain(h, FLUSH_FINISH) != STATUS_OK) return gz_release(h);
    // The CRC goes first, then the length, each with its lowest byte first, the order in which
    // gz_read_u32 takes them back.
    for (uint32_t value : {h->running_crc, h->stream.in_total})
      for (int i = 0; i < 4; i++)
        if (std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), h->file) == EOF) h->err_code = STATUS_FILE_ERROR;
  }
  return gz_release(h);
}

}  // extern "C"

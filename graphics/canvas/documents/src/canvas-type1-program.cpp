// The pieces both Type 1 program writers use: eexec encryption onto a stream, the trailer of zeros, a
// stream into a byte array, and PostScript names.
#include "canvas-type1-program.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Counted in cipher bytes, not characters: a full line is 78 hex digits and a newline.
constexpr int kHexLineBytes = 39;

// The write callback of the eexec stream. The column is kept in the closure, so a hex line begun
// in one call is finished by a later one.
canvas_status_t write_encrypted(void *closure, const unsigned char *data, unsigned int length) {
  static const char digits[] = "0123456789abcdef";
  auto *eexec = static_cast<canvas_type1_eexec_t *>(closure);
  // Encrypted a chunk at a time, so that the output stream is not called per byte.
  unsigned char chunk[256];
  unsigned int used = 0;
  for (unsigned int i = 0; i < length; ++i) {
    uint8_t cipher = _canvas_type1_encrypt_byte(data[i], eexec->key);
    if (eexec->hex_encode) {
      chunk[used++] = static_cast<unsigned char>(digits[cipher >> 4]);
      chunk[used++] = static_cast<unsigned char>(digits[cipher & 0xf]);
      if (++eexec->hex_column == kHexLineBytes) {
        chunk[used++] = '\n';
        eexec->hex_column = 0;
      }
    } else {
      chunk[used++] = cipher;
    }
    // One input byte adds at most three characters, two digits and a newline. With 253 used the
    // next byte still fits exactly in 256; from 254 on the chunk must go out first.
    if (used > sizeof chunk - 3) {
      _canvas_output_stream_write(eexec->output, chunk, used);
      used = 0;
    }
  }
  _canvas_output_stream_write(eexec->output, chunk, used);
  return _canvas_output_stream_get_status(eexec->output);
}

bool is_regular(unsigned char c) { return c > ' ' && c < 0x7f && std::strchr("()<>[]{}/%", c) == nullptr; }

}  // namespace

canvas_status_t _canvas_type1_eexec_init(canvas_type1_eexec_t *eexec, canvas_output_stream_t *output, bool hex_encode) {
  *eexec = {output, kType1EexecKey, hex_encode, 0, nullptr};
  // The stream keeps the address of eexec as its closure, so the struct must stay where it is
  // until _canvas_type1_eexec_fini.
  canvas_output_stream_t *stream = _canvas_output_stream_create(write_encrypted, nullptr, eexec);
  canvas_status_t status = _canvas_output_stream_get_status(stream);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(stream);
    return status;
  }
  eexec->stream = stream;
  return CANVAS_STATUS_SUCCESS;
}

// Destroys the encrypting stream but not the output, which the caller goes on using for the
// trailer. The stream's own error wins over the output's, and with the pointer cleared a second
// call only reports the output's status.
canvas_status_t _canvas_type1_eexec_fini(canvas_type1_eexec_t *eexec) {
  canvas_status_t status = eexec->stream != nullptr ? _canvas_output_stream_destroy(eexec->stream)
                                                    : CANVAS_STATUS_SUCCESS;
  eexec->stream = nullptr;
  return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(eexec->output);
}

// Eight lines of 64 zeros: the 512 that end a Type 1 encrypted part.
void _canvas_type1_write_zeros(canvas_output_stream_t *output) {
  static const char zeros[] = "0000000000000000000000000000000000000000000000000000000000000000\n";
  for (int i = 0; i < 8; ++i) _canvas_output_stream_write(output, zeros, sizeof zeros - 1);
}

canvas_status_t _canvas_type1_buffer_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *buffer = static_cast<canvas_type1_buffer_t *>(closure);
  // Subtracting cannot wrap, as length never exceeds capacity, whereas adding the two lengths
  // could.
  if (length > buffer->capacity - buffer->length) {
    size_t capacity = buffer->capacity != 0 ? buffer->capacity : 4096;
    // Doubles until the data fits: 10000 bytes into an empty buffer take 4096 to 8192 to 16384.
    while (capacity - buffer->length < length) {
      if (capacity > SIZE_MAX / 2) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
      capacity *= 2;
    }
    auto *grown = static_cast<char *>(std::realloc(buffer->data, capacity));
    // A failed realloc leaves the old block allocated, so data and capacity stay unchanged and the
    // buffer's owner still frees it.
    if (grown == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    buffer->data = grown;
    buffer->capacity = capacity;
  }
  std::memcpy(buffer->data + buffer->length, data, length);
  buffer->length += length;
  return CANVAS_STATUS_SUCCESS;
}

bool _canvas_postscript_name_is_regular(const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  size_t length = 0;
  for (const char *p = name; *p != '\0'; ++p, ++length)
    if (length == kPostscriptNameMax || !is_regular(static_cast<unsigned char>(*p))) return false;
  return true;
}

char *_canvas_postscript_name_create(const char *name, const canvas_scaled_font_subset_t *subset) {
  char *copy;
  if (name == nullptr || name[0] == '\0') {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "CanvasFont-%u-%u", subset->font_id, subset->subset_id);
    copy = strdup(fallback);
  } else {
    copy = strdup(name);
  }
  // Covers both strdup calls above, so the error is recorded whichever name was copied.
  if (copy == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  for (char *p = copy; *p != '\0'; ++p)
    if (!is_regular(static_cast<unsigned char>(*p))) *p = '_';
  return copy;
}

// The pieces both Type 1 program writers use: eexec encryption onto a stream, the trailer of zeros, a
// stream into a byte array, and PostScript names.
#include "type1_program.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHexLineBytes = 39;

// eexec encryption of `length` bytes into the output; with a charstring key, each byte is first encrypted
// with that key too, in the same pass, so that the two serial key chains overlap.
template <bool kCharstring>
void encrypt_to_output(canvas_type1_eexec_t *eexec, const unsigned char *data, size_t length, uint16_t charstring_key) {
  static const char digits[] = "0123456789abcdef";
  // Encrypted a chunk at a time, so that the output stream is not called per byte.
  unsigned char chunk[256];
  unsigned int used = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t plain = kCharstring ? _canvas_type1_encrypt_byte(data[i], charstring_key) : data[i];
    uint8_t cipher = _canvas_type1_encrypt_byte(plain, eexec->key);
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
    if (used > sizeof chunk - 3) {
      _canvas_output_stream_write(eexec->output, chunk, used);
      used = 0;
    }
  }
  _canvas_output_stream_write(eexec->output, chunk, used);
}

canvas_status_t write_encrypted(void *closure, const unsigned char *data, unsigned int length) {
  auto *eexec = static_cast<canvas_type1_eexec_t *>(closure);
  encrypt_to_output<false>(eexec, data, length, 0);
  return _canvas_output_stream_get_status(eexec->output);
}

bool is_regular(unsigned char c) { return c > ' ' && c < 0x7f && std::strchr("()<>[]{}/%", c) == nullptr; }

}  // namespace

void _canvas_type1_decrypt(const uint8_t *in, uint8_t *out, size_t n, uint16_t *key) {
  // k' = M k + (M c + A): four steps from k are M^4 k plus terms of the cipher bytes alone, so the chain
  // through k is one multiply and one add per four bytes. Arithmetic wraps modulo 2^32, which keeps the
  // low 16 bits exact.
  constexpr uint32_t M = 52845u, A = 22719u, M2 = M * M, M3 = M2 * M, M4 = M3 * M;
  uint32_t k = *key;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t t0 = M * in[i] + A, t1 = M * in[i + 1] + A, t2 = M * in[i + 2] + A, t3 = M * in[i + 3] + A;
    uint32_t k1 = M * k + t0, k2 = M2 * k + M * t0 + t1, k3 = M3 * k + M2 * t0 + M * t1 + t2;
    uint32_t k4 = M4 * k + M3 * t0 + M2 * t1 + M * t2 + t3;
    uint8_t c0 = in[i], c1 = in[i + 1], c2 = in[i + 2], c3 = in[i + 3];
    out[i] = static_cast<uint8_t>(c0 ^ ((k & 0xffff) >> 8));
    out[i + 1] = static_cast<uint8_t>(c1 ^ ((k1 & 0xffff) >> 8));
    out[i + 2] = static_cast<uint8_t>(c2 ^ ((k2 & 0xffff) >> 8));
    out[i + 3] = static_cast<uint8_t>(c3 ^ ((k3 & 0xffff) >> 8));
    k = k4 & 0xffff;
  }
  uint16_t rest = static_cast<uint16_t>(k);
  for (; i < n; ++i) out[i] = _canvas_type1_decrypt_byte(in[i], rest);
  *key = rest;
}

canvas_status_t _canvas_type1_eexec_init(canvas_type1_eexec_t *eexec, canvas_output_stream_t *output, bool hex_encode) {
  *eexec = {output, kType1EexecKey, hex_encode, 0, nullptr};
  canvas_output_stream_t *stream = _canvas_output_stream_create(write_encrypted, nullptr, eexec);
  canvas_status_t status = _canvas_output_stream_get_status(stream);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(stream);
    return status;
  }
  eexec->stream = stream;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_type1_eexec_fini(canvas_type1_eexec_t *eexec) {
  canvas_status_t status = eexec->stream != nullptr ? _canvas_output_stream_destroy(eexec->stream)
                                                    : CANVAS_STATUS_SUCCESS;
  eexec->stream = nullptr;
  return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(eexec->output);
}

void _canvas_type1_eexec_write_charstring(canvas_type1_eexec_t *eexec, const uint8_t *plain, size_t length) {
  encrypt_to_output<true>(eexec, plain, length, kType1CharstringKey);
}

void _canvas_type1_write_encoding_entry(canvas_output_stream_t *output, unsigned int code, const char *name) {
  // Written without the formatter: a subset has up to 256 of these.
  char text[24];
  std::memcpy(text, "dup ", 4);
  char *end = std::to_chars(text + 4, text + sizeof text - 2, code).ptr;
  std::memcpy(end, " /", 2);
  _canvas_output_stream_write(output, text, static_cast<unsigned int>(end + 2 - text));
  _canvas_output_stream_write(output, name, static_cast<unsigned int>(std::strlen(name)));
  _canvas_output_stream_write(output, " put\n", 5);
}

void _canvas_type1_write_zeros(canvas_output_stream_t *output) {
  static const char zeros[] = "0000000000000000000000000000000000000000000000000000000000000000\n";
  for (int i = 0; i < 8; ++i) _canvas_output_stream_write(output, zeros, sizeof zeros - 1);
}

canvas_status_t _canvas_type1_buffer_write(void *closure, const unsigned char *data, unsigned int length) {
  auto *buffer = static_cast<canvas_type1_buffer_t *>(closure);
  if (length > buffer->capacity - buffer->length) {
    // Half as much again each time: the block is handed over as it is, so its slack stays with the result.
    size_t capacity = buffer->capacity != 0 ? buffer->capacity : 4096;
    while (capacity - buffer->length < length) {
      if (capacity > SIZE_MAX / 3) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
      capacity += capacity / 2;
    }
    auto *grown = static_cast<char *>(std::realloc(buffer->data, capacity));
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
  if (copy == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  for (char *p = copy; *p != '\0'; ++p)
    if (!is_regular(static_cast<unsigned char>(*p))) *p = '_';
  return copy;
}

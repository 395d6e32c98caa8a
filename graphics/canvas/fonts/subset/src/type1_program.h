// What the two writers of Type 1 font programs share (the fallback drawn from outlines and the subsetter
// that rewrites a font's own program): the ciphers, eexec encryption onto a stream in binary or as lines of
// hexadecimal digits, the trailer of zeros, a stream that appends to a byte array, and names cut down to the
// regular characters of the PostScript syntax, so that a name from outside cannot end its token and run as
// code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output_stream.h"
#include "scaled_font_subsets.h"

constexpr uint16_t kType1EexecKey = 55665;
constexpr uint16_t kType1CharstringKey = 4330;

// One step of the cipher that eexec and charstring encryption share; `key` runs on.
inline uint8_t _canvas_type1_encrypt_byte(uint8_t plain, uint16_t &key) {
  auto cipher = static_cast<uint8_t>(plain ^ (key >> 8));
  key = static_cast<uint16_t>((cipher + key) * 52845u + 22719u);
  return cipher;
}
inline uint8_t _canvas_type1_decrypt_byte(uint8_t cipher, uint16_t &key) {
  auto plain = static_cast<uint8_t>(cipher ^ (key >> 8));
  key = static_cast<uint16_t>((cipher + key) * 52845u + 22719u);
  return plain;
}

// Decrypts n bytes from `in` to `out` (which may be the same) with the running key. The key depends only on
// the cipher bytes and is affine in them, so four steps are taken at once.
void _canvas_type1_decrypt(const uint8_t *in, uint8_t *out, size_t n, uint16_t *key);

// eexec encryption of what is written to `stream` into `output`, from the eexec key; hexadecimal output is
// lines of 78 lower-case digits.
struct canvas_type1_eexec_t {
  canvas_output_stream_t *output;
  uint16_t key;
  bool hex_encode;
  int hex_column;  // cipher bytes on the current line
  canvas_output_stream_t *stream;  // null when it could not be made
};
canvas_status_t _canvas_type1_eexec_init(canvas_type1_eexec_t *eexec, canvas_output_stream_t *output, bool hex_encode);
// Destroys the encrypting stream; returns its status, else the output's.
canvas_status_t _canvas_type1_eexec_fini(canvas_type1_eexec_t *eexec);
// Writes a plain charstring (its lenIV bytes included) encrypted with the charstring key, then eexec
// encrypted like the stream's writes, in one pass.
void _canvas_type1_eexec_write_charstring(canvas_type1_eexec_t *eexec, const uint8_t *plain, size_t length);

// "dup <code> /<name> put\n": one entry of an Encoding array.
void _canvas_type1_write_encoding_entry(canvas_output_stream_t *output, unsigned int code, const char *name);

// Eight lines of 64 zeros: what a PostScript interpreter reads past the end of the encrypted part.
void _canvas_type1_write_zeros(canvas_output_stream_t *output);

// The program as it is written: a malloc'd block that grows by half each time and is handed over whole as
// the result's data, so that a finished program is never copied.
struct canvas_type1_buffer_t {
  char *data;
  size_t length, capacity;
};
// A closure stream's write function appending to the canvas_type1_buffer_t given as closure.
canvas_status_t _canvas_type1_buffer_write(void *buffer, const unsigned char *data, unsigned int length);

// The longest name a PostScript interpreter must accept.
constexpr size_t kPostscriptNameMax = 127;

// Whether `name` is non-empty, at most kPostscriptNameMax bytes, and made of regular characters only
// (printable ASCII other than white space and the delimiters ()<>[]{}/%).
bool _canvas_postscript_name_is_regular(const char *name);

// A copy of `name` (malloc'd; null on no memory) in which every byte that is not a regular character is
// replaced by '_'; an absent or empty name becomes the subset's CanvasFont-<font id>-<subset id>.
char *_canvas_postscript_name_create(const char *name, const canvas_scaled_font_subset_t *subset);

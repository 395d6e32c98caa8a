// What the encoding code shares inside the core: its error numbers, its reporters and the built-in
// converters the registry installs.
#pragma once

#include "quorle/encoding.h"

namespace quorle::enc {

// Error numbers of the encoding domain.
enum : int {
  kErrInternal = 1,
  kErrNoName = 6000,
  kErrNoHandler = 6001,
  kErrExcessHandler = 6002,
  kErrConvFailed = 6003,
  kErrNoOutput = 6004,
};

// Converter results beyond the byte count.
enum : int {
  kConvMissingArgument = -1,
  kConvInvalid = -2,
  kConvPartial = -3,  // incomplete sequence at the end, or output full (libiconv)
};

// Fatal report in the encoding domain with `extra` as str1 and as the one format argument.
void err(int code, const char *msg, const char *extra);
void err_memory(const char *extra);

// Converters of the built-in handlers that are not exported.
int utf8_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int ascii_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int utf8_to_ascii(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int utf16le_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int utf16be_to_utf8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int utf8_to_utf16le(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int utf8_to_utf16be(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
int utf8_to_utf16(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);

// One UTF-8 character of an output converter's input.
enum class Utf8Step { Char, Incomplete, Invalid };
struct Utf8Char {
  Utf8Step step;
  unsigned int value;
  int length;
};
// Decodes the character at in, bounded by end. A continuation byte that is not 10xxxxxx, a stray
// continuation byte, a lead byte above F7 and an encoded surrogate are invalid; the bad byte is never
// taken as part of the character before it.
Utf8Char decode_utf8(const unsigned char *in, const unsigned char *end);

// The libiconv conversion step: 0 when all input was converted, else -1 (output full), -2 (invalid) or
// -3 (incomplete at the end); the lengths report bytes written and consumed.
int iconv_step(iconv_t cd, unsigned char *out, int *outlen, const unsigned char *in, int *inlen);

}  // namespace quorle::enc

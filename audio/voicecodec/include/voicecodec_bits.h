/* voicecodec: the bit stream that Speex frames are packed into and read from. */
#ifndef VOICECODEC_BITS_H
#define VOICECODEC_BITS_H

#include <stdint.h>

#include "voicecodec_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callers allocate this record; one cursor serves packing and unpacking. */
typedef struct speex_bits {
  char *bytes; /* the buffer */
  int32_t bit_count; /* valid bits (write side: bits packed so far) */
  int32_t byte_pos; /* cursor: byte index */
  int32_t bit_pos; /* cursor: bit in that byte, 0 = most significant */
  int32_t owner; /* 1 when the buffer may be grown and freed here */
  int32_t overflow; /* latched by a read past bit_count */
  int32_t capacity; /* buffer size in bytes */
  int32_t reserved1;
  void *reserved2;
} speex_bits;

VOICECODEC_EXPORT void speex_bits_init(speex_bits *bits);
VOICECODEC_EXPORT void speex_bits_init_buffer(speex_bits *bits, void *buf, int size);
VOICECODEC_EXPORT void speex_bits_set_bit_buffer(speex_bits *bits, void *buf, int size);
VOICECODEC_EXPORT void speex_bits_destroy(speex_bits *bits);
VOICECODEC_EXPORT void speex_bits_reset(speex_bits *bits);
VOICECODEC_EXPORT void speex_bits_rewind(speex_bits *bits);
VOICECODEC_EXPORT void speex_bits_read_from(speex_bits *bits, const char *bytes, int len);
VOICECODEC_EXPORT void speex_bits_read_whole_bytes(speex_bits *bits, const char *bytes, int len);
VOICECODEC_EXPORT int speex_bits_write(speex_bits *bits, char *out, int max);
VOICECODEC_EXPORT int speex_bits_write_whole_bytes(speex_bits *bits, char *out, int max);
VOICECODEC_EXPORT void speex_bits_pack(speex_bits *bits, int value, int n);
VOICECODEC_EXPORT int speex_bits_unpack_signed(speex_bits *bits, int n);
VOICECODEC_EXPORT unsigned int speex_bits_unpack_unsigned(speex_bits *bits, int n);
VOICECODEC_EXPORT int speex_bits_nbytes(speex_bits *bits);
VOICECODEC_EXPORT unsigned int speex_bits_peek_unsigned(speex_bits *bits, int n);
VOICECODEC_EXPORT int speex_bits_peek(speex_bits *bits);
VOICECODEC_EXPORT void speex_bits_advance(speex_bits *bits, int n);
VOICECODEC_EXPORT int speex_bits_remaining(speex_bits *bits);
VOICECODEC_EXPORT void speex_bits_insert_terminator(speex_bits *bits);

#ifdef __cplusplus
}
#endif

#endif

/* voicecodec: the 80-byte stream header that opens a Speex stream in Ogg. */
#ifndef VOICECODEC_HEADER_H
#define VOICECODEC_HEADER_H

#include <stdint.h>

#include "voicecodec_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct speex_mode;

#define SPEEX_HEADER_STRING_LENGTH 8
#define SPEEX_HEADER_VERSION_LENGTH 20

/* The record and its packet share one layout: 80 bytes, 32-bit little-endian integers. */
typedef struct speex_header {
  char magic[SPEEX_HEADER_STRING_LENGTH];
  char version_text[SPEEX_HEADER_VERSION_LENGTH];
  int32_t version_id;
  int32_t header_size;
  int32_t sample_rate;
  int32_t mode_id;
  int32_t mode_bitstream_version;
  int32_t channel_count;
  int32_t bitrate;
  int32_t frame_size;
  int32_t vbr;
  int32_t frames_per_packet;
  int32_t extra_headers;
  int32_t reserved1;
  int32_t reserved2;
} speex_header;

VOICECODEC_EXPORT void speex_init_header(speex_header *header, int rate, int channels, const struct speex_mode *mode);
/* The packet comes from malloc; release it with speex_header_free. */
VOICECODEC_EXPORT char *speex_header_to_packet(speex_header *header, int *size);
/* Null when the packet is not a valid header; the record comes from malloc. */
VOICECODEC_EXPORT speex_header *speex_packet_to_header(const char *packet, int size);
VOICECODEC_EXPORT void speex_header_free(void *ptr);

#ifdef __cplusplus
}
#endif

#endif

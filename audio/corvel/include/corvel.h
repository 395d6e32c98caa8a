/* corvel: bit packing in both bit orders and Ogg framing (pages, logical streams, the synchroniser). */
#ifndef CORVEL_H
#define CORVEL_H

#include <stddef.h>
#include <stdint.h>

#include "corvel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bit packer state, shared by the LSb-first (oggpack_) and MSb-first (oggpackB_) families. */
typedef struct oggpack {
  /* Index of the byte that holds the next bit; the position in bits is endbyte * 8 + endbit. */
  int32_t endbyte;
  /* Bits already used in the current byte, 0 to 7, counted from its low end by oggpack_ and from
     its high end by oggpackB_. */
  int32_t endbit;
  /* Owned by a writer, which allocates and frees it, but borrowed by a reader, so writeclear is
     for writers only. */
  unsigned char *buffer;
  unsigned char *ptr; /* buffer + endbyte while usable; null marks a writer that lost its buffer */
  /* Allocated bytes for a writer, readable bytes for a reader. */
  int32_t storage;
} oggpack;

/* One page: views of its header and body bytes, never owning them. */
typedef struct ogg_page {
  unsigned char *header;
  int32_t header_len;
  unsigned char *body;
  int32_t body_len;
} ogg_page;

typedef struct ogg_packet {
  unsigned char *packet;
  int32_t bytes;
  int32_t b_o_s;
  int32_t e_o_s;
  int64_t granulepos;
  int64_t packetno;
} ogg_packet;

/* One piece of a packet; ogg_stream_iovecin takes an array of `count` pieces with a single end
   flag and granule position. */
typedef struct ogg_iovec {
  void *iov_base;
  size_t iov_len;
} ogg_iovec;

/* One logical stream, used either to packetise (packets in, pages out) or to depacketise. */
typedef struct ogg_stream {
  unsigned char *body_data;
  int32_t body_storage;
  int32_t body_fill;
  int32_t body_returned;
  int32_t *lacing_vals;
  int64_t *granule_vals;
  int32_t lacing_storage;
  int32_t lacing_fill;
  int32_t lacing_packet;
  int32_t lacing_returned;
  /* Room for the largest Ogg page header: 27 fixed bytes plus up to 255 lacing values make 282. */
  unsigned char header[282];
  int32_t header_fill;
  int32_t e_o_s;
  int32_t b_o_s;
  int32_t serialno;
  int32_t pageno;
  int64_t packetno;
  int64_t granulepos;
} ogg_stream;

/* Page synchroniser over a byte stream fed in arbitrary pieces. */
typedef struct ogg_sync {
  unsigned char *data;
  int32_t storage;
  int32_t fill;
  int32_t returned;
  int32_t unsynced;
  int32_t headerbytes;
  int32_t bodybytes;
} ogg_sync;

/* LSb-first bit packer. */
CORVEL_EXPORT void oggpack_writeinit(oggpack *b);
/* Returns 0 while the writer is usable and -1 after a failed allocation. The write calls return
   nothing, so check here before using the buffer. */
CORVEL_EXPORT int oggpack_writecheck(oggpack *b);
/* `bits` is the absolute length to keep from the start of the buffer, not the number of bits to
   remove. */
CORVEL_EXPORT void oggpack_writetrunc(oggpack *b, int32_t bits);
CORVEL_EXPORT void oggpack_writealign(oggpack *b);
/* Copies `bits` bits from the start of `source`. Leftover bits come from the low end of the last
   source byte here, and from its high end in oggpackB_writecopy. */
CORVEL_EXPORT void oggpack_writecopy(oggpack *b, void *source, int32_t bits);
CORVEL_EXPORT void oggpack_reset(oggpack *b);
CORVEL_EXPORT void oggpack_writeclear(oggpack *b);
/* Takes no copy: `buf` must stay valid for as long as the reader is used. */
CORVEL_EXPORT void oggpack_readinit(oggpack *b, unsigned char *buf, int32_t bytes);
/* Accepts 0 to 32 bits and ignores the call otherwise; bits of `value` above the field are masked
   off. */
CORVEL_EXPORT void oggpack_write(oggpack *b, uint32_t value, int bits);
/* Returns -1 for a bad count or a field past the end, and does not move. A 32-bit field of all
   ones gives -1 too, so the result alone cannot tell them apart. */
CORVEL_EXPORT int32_t oggpack_look(oggpack *b, int bits);
CORVEL_EXPORT int32_t oggpack_look1(oggpack *b);
CORVEL_EXPORT void oggpack_adv(oggpack *b, int bits);
CORVEL_EXPORT void oggpack_adv1(oggpack *b);
CORVEL_EXPORT int32_t oggpack_read(oggpack *b, int bits);
CORVEL_EXPORT int32_t oggpack_read1(oggpack *b);
/* Counts a partly used byte as a whole one: 13 bits give 2. */
CORVEL_EXPORT int32_t oggpack_bytes(oggpack *b);
CORVEL_EXPORT int32_t oggpack_bits(oggpack *b);
/* A later write may reallocate the buffer, so fetch the pointer again after writing. */
CORVEL_EXPORT unsigned char *oggpack_get_buffer(oggpack *b);

/* MSb-first bit packer. */
CORVEL_EXPORT void oggpackB_writeinit(oggpack *b);
CORVEL_EXPORT int oggpackB_writecheck(oggpack *b);
CORVEL_EXPORT void oggpackB_writetrunc(oggpack *b, int32_t bits);
CORVEL_EXPORT void oggpackB_writealign(oggpack *b);
CORVEL_EXPORT void oggpackB_writecopy(oggpack *b, void *source, int32_t bits);
CORVEL_EXPORT void oggpackB_reset(oggpack *b);
CORVEL_EXPORT void oggpackB_writeclear(oggpack *b);
CORVEL_EXPORT void oggpackB_readinit(oggpack *b, unsigned char *buf, int32_t bytes);
/* The field's first bit goes to the highest free bit: 5 in 3 bits makes an empty byte 0xa0, where
   oggpack_write makes it 0x05. */
CORVEL_EXPORT void oggpackB_write(oggpack *b, uint32_t value, int bits);
CORVEL_EXPORT int32_t oggpackB_look(oggpack *b, int bits);
CORVEL_EXPORT int32_t oggpackB_look1(oggpack *b);
CORVEL_EXPORT void oggpackB_adv(oggpack *b, int bits);
CORVEL_EXPORT void oggpackB_adv1(oggpack *b);
CORVEL_EXPORT int32_t oggpackB_read(oggpack *b, int bits);
CORVEL_EXPORT int32_t oggpackB_read1(oggpack *b);
CORVEL_EXPORT int32_t oggpackB_bytes(oggpack *b);
CORVEL_EXPORT int32_t oggpackB_bits(oggpack *b);
CORVEL_EXPORT unsigned char *oggpackB_get_buffer(oggpack *b);

/* Synchroniser. */
CORVEL_EXPORT int ogg_sync_init(ogg_sync *oy);
CORVEL_EXPORT int ogg_sync_clear(ogg_sync *oy);
CORVEL_EXPORT int ogg_sync_reset(ogg_sync *oy);
CORVEL_EXPORT int ogg_sync_destroy(ogg_sync *oy);
CORVEL_EXPORT int ogg_sync_check(ogg_sync *oy);
/* Ask for room for `size` bytes, fill it, then report the count filled with ogg_sync_wrote before
   taking pages. */
CORVEL_EXPORT char *ogg_sync_buffer(ogg_sync *oy, int32_t size);
CORVEL_EXPORT int ogg_sync_wrote(ogg_sync *oy, int32_t bytes);
CORVEL_EXPORT int32_t ogg_sync_pageseek(ogg_sync *oy, ogg_page *og);
/* Gives 1 with a page in `og` and 0 when more data is needed; after a negative result, call again
   without feeding. */
CORVEL_EXPORT int ogg_sync_pageout(ogg_sync *oy, ogg_page *og);

/* Logical streams. */
CORVEL_EXPORT int ogg_stream_init(ogg_stream *os, int serialno);
CORVEL_EXPORT int ogg_stream_check(ogg_stream *os);
CORVEL_EXPORT int ogg_stream_clear(ogg_stream *os);
CORVEL_EXPORT int ogg_stream_destroy(ogg_stream *os);
CORVEL_EXPORT int ogg_stream_reset(ogg_stream *os);
CORVEL_EXPORT int ogg_stream_reset_serialno(ogg_stream *os, int serialno);
CORVEL_EXPORT int ogg_stream_eos(ogg_stream *os);
CORVEL_EXPORT int ogg_stream_packetin(ogg_stream *os, ogg_packet *op);
CORVEL_EXPORT int ogg_stream_iovecin(ogg_stream *os, ogg_iovec *iov, int count, int32_t e_o_s, int64_t granulepos);
/* One packet can complete more than one page, so call this until it returns 0. */
CORVEL_EXPORT int ogg_stream_pageout(ogg_stream *os, ogg_page *og);
CORVEL_EXPORT int ogg_stream_flush(ogg_stream *os, ogg_page *og);
CORVEL_EXPORT int ogg_stream_pagein(ogg_stream *os, ogg_page *og);
/* Call until it returns 0 after each accepted page; `op` is filled only when the result is
   positive. */
CORVEL_EXPORT int ogg_stream_packetout(ogg_stream *os, ogg_packet *op);
CORVEL_EXPORT int ogg_stream_packetpeek(ogg_stream *os, ogg_packet *op);

/* Pages and packets. */
CORVEL_EXPORT int ogg_page_version(const ogg_page *og);
CORVEL_EXPORT int ogg_page_continued(const ogg_page *og);
CORVEL_EXPORT int ogg_page_bos(const ogg_page *og);
CORVEL_EXPORT int ogg_page_eos(const ogg_page *og);
CORVEL_EXPORT int64_t ogg_page_granulepos(const ogg_page *og);
CORVEL_EXPORT int ogg_page_serialno(const ogg_page *og);
CORVEL_EXPORT int32_t ogg_page_pageno(const ogg_page *og);
CORVEL_EXPORT int ogg_page_packets(const ogg_page *og);
CORVEL_EXPORT void ogg_page_checksum_set(ogg_page *og);
CORVEL_EXPORT void ogg_packet_clear(ogg_packet *op);

#ifdef __cplusplus
}
#endif

#endif

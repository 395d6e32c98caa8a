/* squeeze: deflate and inflate streams in the raw, zlib and gzip formats, Adler-32 and CRC-32 checksums
 * and gzip files. The records below are shared with other libraries and laid out exactly as declared. */
#ifndef SQUEEZE_H
#define SQUEEZE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "squeeze_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SQ_VERSION_TEXT "1.2.3"

/* Status codes; z_errmsg[2 - code] is the text of each. */
#define STATUS_NEED_DICTIONARY 2
#define STATUS_STREAM_END 1
#define STATUS_OK 0
#define STATUS_FILE_ERROR (-1)
#define STATUS_STREAM_ERROR (-2)
#define STATUS_DATA_ERROR (-3)
#define STATUS_MEMORY_ERROR (-4)
#define STATUS_BUFFER_ERROR (-5)
#define STATUS_VERSION_ERROR (-6)

/* Flush modes; FLUSH_BLOCK_END is understood by inflate only. */
#define FLUSH_NONE 0
#define FLUSH_PARTIAL 1
#define FLUSH_SYNC 2
#define FLUSH_FULL 3
#define FLUSH_FINISH 4
#define FLUSH_BLOCK_END 5

#define STRATEGY_DEFAULT 0
#define STRATEGY_FILTERED 1
#define STRATEGY_HUFFMAN_ONLY 2
#define STRATEGY_RUN_LENGTH 3
#define STRATEGY_FIXED_CODES 4

#define DATA_BINARY 0
#define DATA_TEXT 1
#define DATA_UNKNOWN 2

#define METHOD_DEFLATE 8

/* The largest window: 2^15 bytes. */
#define SQ_MAX_WINDOW_BITS 15

typedef void *(*z_alloc_hook)(void *hook_user, uint32_t count, uint32_t size);
typedef void (*z_free_hook)(void *hook_user, void *block);

/* The caller-owned stream record passed to every deflate and inflate call. */
typedef struct z_stream_rec {
  const uint8_t *in_ptr; /* next input byte */
  uint32_t in_left; /* input bytes available at in_ptr */
  uint32_t in_total; /* input bytes consumed since the last reset */
  uint8_t *out_ptr; /* where the next output byte goes */
  uint32_t out_left; /* free bytes at out_ptr */
  uint32_t out_total; /* output bytes produced since the last reset */
  const char *message; /* static text of the last error, or null */
  void *engine; /* the engine's private state; null when none is attached */
  z_alloc_hook alloc_hook;
  z_free_hook free_hook;
  void *hook_user; /* first argument of both hooks */
  int data_kind;
  uint32_t check_value; /* Adler-32 or CRC-32 of the uncompressed data */
  uint32_t spare;
} z_stream_rec;

/* The caller's record of a gzip member header: filled by inflate, read by deflate. */
typedef struct gzip_header_rec {
  int is_text;
  uint32_t mtime;
  int xfl;
  int os_code;
  uint8_t *extra_buf;
  uint32_t extra_length;
  uint32_t extra_capacity;
  uint8_t *name_buf;
  uint32_t name_capacity;
  uint8_t *comment_buf;
  uint32_t comment_capacity;
  int has_header_crc;
  int completion; /* 0 registered, 1 header read, -1 the stream was zlib */
} gzip_header_rec;

/* One entry of a Huffman decoding table. */
typedef struct huff_entry {
  uint8_t action; /* 0 literal, 16+n base with n extra bits, 1..15 link, 96 end of block, 64 invalid */
  uint8_t width; /* bits the entry accounts for */
  uint16_t value; /* symbol, base, or sub-table position */
} huff_entry;

#define TABLE_CODE_LENGTH 0
#define TABLE_LITERAL_LENGTH 1
#define TABLE_DISTANCE 2

#define GZ_BUFFER_SIZE 16384

/* A gzip file. The stream record comes first: other libraries look at its input fields. */
typedef struct gzhandle {
  z_stream_rec stream;
  int err_code;
  int input_ended;
  FILE *file;
  uint8_t *input_buf;
  uint8_t *output_buf;
  uint32_t running_crc;
  char *error_text;
  char *path_text;
  int pass_through;
  char open_mode;
  int32_t data_start;
  int32_t in_count;
  int32_t out_count;
  int pushed_back;
  int pushed_at_end;
} gzhandle;

/* The compressor's private state, seen by the exported block coder only as a pointer. */
typedef struct compressor_state compressor_state;

/* The Windows shell's version record; its layout lives with the platform stand-ins. */
struct DLLVERSIONINFO2;

/* Library information */
SQUEEZE_EXPORT const char *squeezeVersion(void);
SQUEEZE_EXPORT uint32_t squeezeCompileFlags(void);
SQUEEZE_EXPORT const char *zError(int code);
SQUEEZE_EXPORT void *zcalloc(void *hook_user, uint32_t count, uint32_t size);
SQUEEZE_EXPORT void zcfree(void *hook_user, void *block);
SQUEEZE_EXPORT int32_t DllGetVersion(struct DLLVERSIONINFO2 *info);
SQUEEZE_EXPORT extern const char *const z_errmsg[10];

/* Checksums */
SQUEEZE_EXPORT uint32_t adler32(uint32_t adler, const uint8_t *buf, uint32_t len);
SQUEEZE_EXPORT uint32_t adler32_combine(uint32_t adler1, uint32_t adler2, int32_t len2);
SQUEEZE_EXPORT uint32_t crc32(uint32_t crc, const uint8_t *buf, uint32_t len);
SQUEEZE_EXPORT uint32_t crc32_combine(uint32_t crc1, uint32_t crc2, int32_t len2);
SQUEEZE_EXPORT const uint32_t *get_crc_table(void);

/* Inflate */
SQUEEZE_EXPORT int inflateInit_(z_stream_rec *strm, const char *version, int record_size);
SQUEEZE_EXPORT int inflateInit2_(z_stream_rec *strm, int window_bits, const char *version, int record_size);
SQUEEZE_EXPORT int inflate(z_stream_rec *strm, int flush);
SQUEEZE_EXPORT int inflateEnd(z_stream_rec *strm);
SQUEEZE_EXPORT int inflateReset(z_stream_rec *strm);
SQUEEZE_EXPORT int inflateSetDictionary(z_stream_rec *strm, const uint8_t *dictionary, uint32_t length);
SQUEEZE_EXPORT int inflateSync(z_stream_rec *strm);
SQUEEZE_EXPORT int inflateSyncPoint(z_stream_rec *strm);
SQUEEZE_EXPORT int inflateCopy(z_stream_rec *dest, z_stream_rec *source);
SQUEEZE_EXPORT int inflatePrime(z_stream_rec *strm, int bits, int value);
SQUEEZE_EXPORT int inflateGetHeader(z_stream_rec *strm, gzip_header_rec *head);
SQUEEZE_EXPORT int inflate_table(int kind, const uint16_t *lengths, unsigned count, huff_entry **next,
                                 unsigned *root_bits, uint16_t *work);

/* Callback-driven inflate */
typedef uint32_t (*inflate_input_callback)(void *descriptor, const uint8_t **input);
typedef int (*inflate_output_callback)(void *descriptor, uint8_t *bytes, uint32_t length);
SQUEEZE_EXPORT int inflateBackInit_(z_stream_rec *strm, int window_bits, uint8_t *window, const char *version,
                                    int record_size);
SQUEEZE_EXPORT int inflateBack(z_stream_rec *strm, inflate_input_callback in, void *in_desc,
                               inflate_output_callback out, void *out_desc);
SQUEEZE_EXPORT int inflateBackEnd(z_stream_rec *strm);

/* Deflate */
SQUEEZE_EXPORT int deflateInit_(z_stream_rec *strm, int level, const char *version, int record_size);
SQUEEZE_EXPORT int deflateInit2_(z_stream_rec *strm, int level, int method, int window_bits, int mem_level,
                                 int strategy, const char *version, int record_size);
SQUEEZE_EXPORT int deflate(z_stream_rec *strm, int flush);
SQUEEZE_EXPORT int deflateEnd(z_stream_rec *strm);
SQUEEZE_EXPORT int deflateReset(z_stream_rec *strm);
SQUEEZE_EXPORT int deflateSetHeader(z_stream_rec *strm, gzip_header_rec *head);
SQUEEZE_EXPORT int deflateSetDictionary(z_stream_rec *strm, const uint8_t *dictionary, uint32_t length);
SQUEEZE_EXPORT int deflateParams(z_stream_rec *strm, int level, int strategy);
SQUEEZE_EXPORT int deflateTune(z_stream_rec *strm, uint32_t good_length, uint32_t max_lazy, uint32_t nice_length,
                               uint32_t max_chain);
SQUEEZE_EXPORT uint32_t deflateBound(z_stream_rec *strm, uint32_t source_length);
SQUEEZE_EXPORT int deflatePrime(z_stream_rec *strm, int bits, int value);
SQUEEZE_EXPORT int deflateCopy(z_stream_rec *dest, z_stream_rec *source);

/* Block coder */
SQUEEZE_EXPORT void _tr_init(compressor_state *s);
SQUEEZE_EXPORT int _tr_tally(compressor_state *s, uint32_t distance, uint32_t length_or_literal);
SQUEEZE_EXPORT void _tr_flush_block(compressor_state *s, const uint8_t *data, uint32_t stored_length, int last);
SQUEEZE_EXPORT void _tr_stored_block(compressor_state *s, const uint8_t *data, uint32_t stored_length, int last);
SQUEEZE_EXPORT void _tr_align(compressor_state *s);
SQUEEZE_EXPORT extern const uint8_t _length_code[256];
SQUEEZE_EXPORT extern const uint8_t _dist_code[512];

/* One-shot calls */
SQUEEZE_EXPORT uint32_t compressBound(uint32_t source_length);
SQUEEZE_EXPORT int compress(uint8_t *dest, uint32_t *dest_length, const uint8_t *source, uint32_t source_length);
SQUEEZE_EXPORT int compress2(uint8_t *dest, uint32_t *dest_length, const uint8_t *source, uint32_t source_length,
                             int level);
SQUEEZE_EXPORT int uncompress(uint8_t *dest, uint32_t *dest_length, const uint8_t *source, uint32_t source_length);

/* gzip files */
SQUEEZE_EXPORT gzhandle *gzopen(const char *path, const char *mode);
SQUEEZE_EXPORT gzhandle *gzdopen(int fd, const char *mode);
SQUEEZE_EXPORT int gzread(gzhandle *file, void *buf, uint32_t len);
SQUEEZE_EXPORT int gzwrite(gzhandle *file, const void *buf, uint32_t len);
SQUEEZE_EXPORT int gzgetc(gzhandle *file);
SQUEEZE_EXPORT int gzungetc(int c, gzhandle *file);
SQUEEZE_EXPORT char *gzgets(gzhandle *file, char *buf, int size);
SQUEEZE_EXPORT int gzputc(gzhandle *file, int c);
SQUEEZE_EXPORT int gzputs(gzhandle *file, const char *text);
SQUEEZE_EXPORT int gzprintf(gzhandle *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
SQUEEZE_EXPORT int gzflush(gzhandle *file, int flush);
SQUEEZE_EXPORT int32_t gzseek(gzhandle *file, int32_t offset, int origin);
SQUEEZE_EXPORT int32_t gztell(gzhandle *file);
SQUEEZE_EXPORT int gzrewind(gzhandle *file);
SQUEEZE_EXPORT int gzeof(gzhandle *file);
SQUEEZE_EXPORT int gzdirect(gzhandle *file);
SQUEEZE_EXPORT void gzclearerr(gzhandle *file);
SQUEEZE_EXPORT const char *gzerror(gzhandle *file, int *errnum);
SQUEEZE_EXPORT int gzsetparams(gzhandle *file, int level, int strategy);
SQUEEZE_EXPORT int gzclose(gzhandle *file);

#ifdef __cplusplus
}
#endif

/* Layout is part of the interface with the libraries that fill these records (x86-64). */
#ifdef __cplusplus
static_assert(sizeof(z_stream_rec) == 88, "z_stream_rec is 88 bytes");
static_assert(offsetof(z_stream_rec, in_left) == 8 && offsetof(z_stream_rec, in_total) == 12, "input fields");
static_assert(offsetof(z_stream_rec, out_ptr) == 16 && offsetof(z_stream_rec, out_left) == 24 &&
                  offsetof(z_stream_rec, out_total) == 28,
              "output fields");
static_assert(offsetof(z_stream_rec, message) == 32 && offsetof(z_stream_rec, engine) == 40, "message, engine");
static_assert(offsetof(z_stream_rec, alloc_hook) == 48 && offsetof(z_stream_rec, free_hook) == 56 &&
                  offsetof(z_stream_rec, hook_user) == 64,
              "hooks");
static_assert(offsetof(z_stream_rec, data_kind) == 72 && offsetof(z_stream_rec, check_value) == 76 &&
                  offsetof(z_stream_rec, spare) == 80,
              "tail fields");
static_assert(sizeof(gzip_header_rec) == 72 && offsetof(gzip_header_rec, extra_buf) == 16 &&
                  offsetof(gzip_header_rec, name_buf) == 32 && offsetof(gzip_header_rec, comment_buf) == 48 &&
                  offsetof(gzip_header_rec, completion) == 64,
              "gzip_header_rec layout");
static_assert(sizeof(huff_entry) == 4 && offsetof(huff_entry, value) == 2, "huff_entry layout");
static_assert(offsetof(gzhandle, stream) == 0 && offsetof(gzhandle, err_code) == 88 && offsetof(gzhandle, file) == 96 &&
                  offsetof(gzhandle, running_crc) == 120 && offsetof(gzhandle, path_text) == 136 &&
                  offsetof(gzhandle, data_start) == 152 && sizeof(gzhandle) == 176,
              "gzhandle layout");
#else
_Static_assert(sizeof(z_stream_rec) == 88, "z_stream_rec is 88 bytes");
_Static_assert(offsetof(gzhandle, stream) == 0, "the stream record comes first");
#endif

#endif

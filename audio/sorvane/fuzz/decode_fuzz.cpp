// Fuzz target: the stream decoder over bytes in memory, native or Ogg. The first byte picks the container,
// MD5 checking, the read size and whether the length callback overstates the stream 2^24 times (far past
// 4 GiB; seeks past the end then succeed, as on a file); the next two a seek target (as a share of the
// stream's total), tried after decoding to the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sorvane.h"

namespace {

struct Source {
  const uint8_t *data;
  size_t size, pos, chunk;
  FLAC__uint64 length;  // what the length callback answers
};

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *c) {
  auto *s = static_cast<Source *>(c);
  const size_t n = std::min({*bytes, s->size - std::min(s->pos, s->size), s->chunk});
  if (n > 0) memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  *bytes = n;
  return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderSeekStatus on_seek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *c) {
  auto *s = static_cast<Source *>(c);
  if (offset > s->length) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  s->pos = static_cast<size_t>(std::min<FLAC__uint64>(offset, SIZE_MAX));
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *c) {
  *offset = static_cast<Source *>(c)->pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus on_length(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *c) {
  *length = static_cast<Source *>(c)->length;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool on_eof(const FLAC__StreamDecoder *, void *c) {
  auto *s = static_cast<Source *>(c);
  return s->pos >= s->size;
}
FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                        const FLAC__int32 *const buffer[], void *) {
  // Touch every sample handed out, so that reads past the arrays show.
  volatile FLAC__int32 sink = 0;
  for (unsigned c = 0; c < frame->header.channels; ++c)
    for (unsigned i = 0; i < frame->header.blocksize; ++i) sink = sink + buffer[c][i];
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void on_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *m, void *) {
  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(m);
  if (copy != nullptr) {
    if (!FLAC__metadata_object_is_equal(copy, m)) __builtin_trap();
    FLAC__metadata_object_delete(copy);
  }
}
void on_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const unsigned share = data[1] | data[2] << 8;
  const FLAC__uint64 stated = (mode & 0x80) ? FLAC__uint64{size - 3} << 24 : size - 3;
  Source src{data + 3, size - 3, 0, (mode & 4) ? 1u + ((mode >> 3) & 15) : SIZE_MAX, stated};
  FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
  if (d == nullptr) return 0;
  FLAC__stream_decoder_set_md5_checking(d, (mode & 2) != 0);
  FLAC__stream_decoder_set_metadata_respond_all(d);
  auto init = (mode & 1) ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
  if (init(d, on_read, on_seek, on_tell, on_length, on_eof, on_write, on_metadata, on_error, &src) ==
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_process_until_end_of_stream(d);
    const FLAC__uint64 total = FLAC__stream_decoder_get_total_samples(d);
    FLAC__stream_decoder_seek_absolute(d, total * share / 65536);
    FLAC__stream_decoder_process_single(d);
    FLAC__stream_decoder_seek_absolute(d, share);
    FLAC__stream_decoder_finish(d);
  }
  FLAC__stream_decoder_delete(d);
  return 0;
}

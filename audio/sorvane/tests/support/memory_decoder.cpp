// Test-side harness over sorvane's stream decoder; see memory_decoder.h.
#include "memory_decoder.h"

#include <algorithm>
#include <cstring>

namespace sorvane_test {
namespace {

// Feeds the stream decoder from a byte vector and records what its callbacks deliver. Each init
// function hands the harness itself to the decoder as client data, and the callbacks get it back
// through self, reading input from src and appending results to out. An init function must succeed
// before run, which drives the decoder until the stream ends or a callback aborts. The stdio
// variants register only the write, metadata and error callbacks.
harness *self(void *client) { return static_cast<harness *>(client); }

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client) {
  source &s = self(client)->src;
  // The inner min stops the subtraction from wrapping when a seek has left pos past the end: with
  // 10 bytes and pos 15 the remainder is 10 - 10 = 0, which is then reported as end of stream.
  size_t n = std::min(*bytes, s.bytes.size() - std::min(s.pos, s.bytes.size()));
  if (s.chunk > 0) n = std::min(n, s.chunk);
  if (n > 0) memcpy(buffer, s.bytes.data() + s.pos, n);
  s.pos += n;
  *bytes = n;
  return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus on_seek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client) {
  source &s = self(client)->src;
  ++s.seeks;
  if (offset > s.bytes.size() && !s.seeks_past_the_end) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  s.pos = static_cast<size_t>(std::min<FLAC__uint64>(offset, SIZE_MAX));
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client) {
  *offset = self(client)->src.pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus on_length(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *client) {
  const source &s = self(client)->src;
  *length = s.reported_length > 0 ? s.reported_length : s.bytes.size();
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool on_eof(const FLAC__StreamDecoder *, void *client) {
  return self(client)->src.pos >= self(client)->src.bytes.size();
}

FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                        const FLAC__int32 *const buffer[], void *client) {
  decoded &d = self(client)->out;
  // The channel lists only grow. A mono frame after a stereo one extends the first list and leaves
  // the second as it was.
  if (d.pcm.size() < frame->header.channels) d.pcm.resize(frame->header.channels);
  for (unsigned c = 0; c < frame->header.channels; ++c)
    d.pcm[c].insert(d.pcm[c].end(), buffer[c], buffer[c] + frame->header.blocksize);
  // Reads the sample_number side of a union, so it relies on the decoder handing out frames
  // numbered by sample.
  d.frame_samples.push_back(frame->header.number.sample_number);
  d.frame_bits.push_back(frame->header.bits_per_sample);
  // The frame is already recorded here, so a limit of 2 keeps two frames and aborts from the
  // second one's callback.
  if (d.abort_after_frames > 0 && d.frame_samples.size() >= d.abort_after_frames)
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void on_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *m, void *client) {
  decoded &d = self(client)->out;
  d.metadata.push_back(m->type);
  d.metadata_lengths.push_back(m->length);
  if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
    d.have_streaminfo = true;
    d.streaminfo = m->data.stream_info;
  }
  if (m->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    const auto &vc = m->data.vorbis_comment;
    // Built from pointer and length, so a comment with an embedded zero byte is kept whole.
    for (uint32_t i = 0; i < vc.num_comments; ++i)
      d.comments.emplace_back(reinterpret_cast<const char *>(vc.comments[i].entry), vc.comments[i].length);
  }
}

void on_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *client) {
  self(client)->out.errors.push_back(status);
}

}  // namespace

harness::harness(std::vector<uint8_t> bytes, size_t chunk) : decoder(FLAC__stream_decoder_new()) {
  src.bytes = std::move(bytes);
  src.chunk = chunk;
}

harness::~harness() { FLAC__stream_decoder_delete(decoder); }

FLAC__StreamDecoderInitStatus harness::init(bool ogg, bool md5, bool respond_all) {
  FLAC__stream_decoder_set_md5_checking(decoder, md5);
  if (respond_all) FLAC__stream_decoder_set_metadata_respond_all(decoder);
  auto init_fn = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
  // Read once, at init: a test must change src.seekable between construction and init for it to
  // count. When it is false, all four positioning callbacks are null and the decoder can only read
  // forward.
  const bool seekable = src.seekable;
  return init_fn(decoder, on_read, seekable ? on_seek : nullptr, seekable ? on_tell : nullptr,
                 seekable ? on_length : nullptr, seekable ? on_eof : nullptr, on_write, on_metadata, on_error, this);
}

FLAC__StreamDecoderInitStatus harness::init_FILE(FILE *file, bool ogg) {
  auto init_fn = ogg ? FLAC__stream_decoder_init_ogg_FILE : FLAC__stream_decoder_init_FILE;
  return init_fn(decoder, file, on_write, on_metadata, on_error, this);
}

FLAC__StreamDecoderInitStatus harness::init_file(const char *path, bool ogg) {
  auto init_fn = ogg ? FLAC__stream_decoder_init_ogg_file : FLAC__stream_decoder_init_file;
  return init_fn(decoder, path, on_write, on_metadata, on_error, this);
}

bool harness::run() { return FLAC__stream_decoder_process_until_end_of_stream(decoder) != 0; }

std::vector<int32_t> harness::interleaved() const { return interleave(out.pcm); }

std::vector<int32_t> interleave(const std::vector<std::vector<int32_t>> &pcm, size_t from, size_t count) {
  std::vector<int32_t> v;
  if (pcm.empty()) return v;
  // The SIZE_MAX default is tested first because from + count would wrap: 10 + SIZE_MAX is 9. With
  // from 4 and count 3 the end is 7, or less if the first channel is shorter. That channel sets
  // the bound, so the others must be at least as long.
  const size_t end = std::min(pcm[0].size(), count == SIZE_MAX ? SIZE_MAX : from + count);
  for (size_t i = from; i < end; ++i)
    for (const auto &ch : pcm) v.push_back(ch[i]);
  return v;
}

}  // namespace sorvane_test

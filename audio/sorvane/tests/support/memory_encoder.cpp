// Test-side harness over sorvane's stream encoder; see memory_encoder.h.
#include "memory_encoder.h"

#include <algorithm>
#include <cstring>

namespace sorvane_test {
namespace {

// Runs the stream encoder into a byte vector and returns the bytes together with the outcome of
// each stage. encode applies the settings, initialises over the callbacks here, feeds the samples
// in pieces, finishes and deletes the encoder. The callbacks share one encode_client through the
// client pointer, and its pos is the single cursor for writes, reads and seeks. Finishing can
// still call back, so the client must outlive that call.
encode_client *self(void *client) { return static_cast<encode_client *>(client); }

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                        unsigned samples, unsigned, void *client) {
  encode_client &c = *self(client);
  // The counter advances on a failing write too, so one given index fails once. Zero fails the
  // first write, and -1 never matches because counting starts at 0.
  if (c.writes++ == c.fail_write_at) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  c.write_samples.push_back(samples);
  // Grows only when the write runs past the end, so a write after seeking back replaces bytes in
  // place: 34 bytes at pos 8 of a 1000-byte buffer leave its size at 1000.
  if (c.pos + bytes > c.bytes.size()) c.bytes.resize(c.pos + bytes);
  memcpy(c.bytes.data() + c.pos, buffer, bytes);
  c.pos += bytes;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder *, FLAC__uint64 offset, void *client) {
  encode_client &c = *self(client);
  if (c.seek_unsupported) return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
  // Keeps pos within the buffer, which the subtraction in on_read depends on.
  if (offset > c.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  c.pos = static_cast<size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder *, FLAC__uint64 *offset, void *client) {
  *offset = self(client)->pos;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

FLAC__StreamEncoderReadStatus on_read(const FLAC__StreamEncoder *, FLAC__byte buffer[], size_t *bytes, void *client) {
  encode_client &c = *self(client);
  if (c.read_stalls) {
    *bytes = 0;
    return FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
  }
  const size_t n = std::min(*bytes, c.bytes.size() - c.pos);
  memcpy(buffer, c.bytes.data() + c.pos, n);
  c.pos += n;
  *bytes = n;
  return n == 0 ? FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
}

void on_metadata(const FLAC__StreamEncoder *, const FLAC__StreamMetadata *m, void *client) {
  self(client)->have_streaminfo = true;
  self(client)->streaminfo = m->data.stream_info;
}

}  // namespace

void apply(FLAC__StreamEncoder *e, const encode_settings &s) {
  // The level goes first because it sets several parameters at once, the apodization among them,
  // and would override choices made before it.
  if (s.level >= 0) FLAC__stream_encoder_set_compression_level(e, static_cast<unsigned>(s.level));
  FLAC__stream_encoder_set_channels(e, s.channels);
  FLAC__stream_encoder_set_bits_per_sample(e, s.bps);
  FLAC__stream_encoder_set_sample_rate(e, s.rate);
  FLAC__stream_encoder_set_blocksize(e, s.blocksize);
  FLAC__stream_encoder_set_verify(e, s.verify);
  FLAC__stream_encoder_set_streamable_subset(e, s.subset);
  if (s.apodization != nullptr) FLAC__stream_encoder_set_apodization(e, s.apodization);
  if (!s.metadata.empty())
    FLAC__stream_encoder_set_metadata(e, const_cast<FLAC__StreamMetadata **>(s.metadata.data()),
                                      static_cast<unsigned>(s.metadata.size()));
  if (s.tweak) s.tweak(e);
}

FLAC__StreamEncoderInitStatus init_memory(FLAC__StreamEncoder *e, const encode_settings &s, encode_client *c) {
  // The Ogg form takes a read callback as well, since changing a page already written means
  // reading it back.
  if (s.ogg)
    return FLAC__stream_encoder_init_ogg_stream(e, c->readable ? on_read : nullptr, on_write,
                                                c->seekable ? on_seek : nullptr, c->seekable ? on_tell : nullptr,
                                                on_metadata, c);
  return FLAC__stream_encoder_init_stream(e, on_write, c->seekable ? on_seek : nullptr, c->seekable ? on_tell : nullptr,
                                          on_metadata, c);
}

encoded encode(const encode_settings &s, const std::vector<std::vector<int32_t>> &pcm, feed how, size_t chunk,
               encode_client client) {
  encoded out;
  // Moved into the result before init, because the encoder is given the address of out.client and
  // must write to the object that is returned.
  out.client = std::move(client);
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  apply(e, s);
  out.init = init_memory(e, s, &out.client);
  if (out.init == FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    const size_t total = pcm.empty() ? 0 : pcm[0].size();
    // The max with 1 keeps the step from being zero on empty input. A chunked feed with chunk 0
    // goes in whole; 10 samples with chunk 4 go in as 4, 4 and 2.
    const size_t step = how == feed::whole || chunk == 0 ? std::max<size_t>(total, 1) : chunk;
    bool ok = true;
    for (size_t at = 0; at < total && ok; at += step) {
      const size_t n = std::min(step, total - at);
      if (how == feed::interleaved_chunks) {
        // Sample i of channel c lands at i * channels + c, so in stereo the second sample of the
        // first channel is at index 2.
        std::vector<int32_t> inter(n * pcm.size());
        for (size_t i = 0; i < n; ++i)
          for (size_t c = 0; c < pcm.size(); ++c) inter[i * pcm.size() + c] = pcm[c][at + i];
        ok = FLAC__stream_encoder_process_interleaved(e, inter.data(), static_cast<unsigned>(n));
      } else {
        std::vector<const FLAC__int32 *> planes;
        for (const auto &ch : pcm) planes.push_back(ch.data() + at);
        ok = FLAC__stream_encoder_process(e, planes.data(), static_cast<unsigned>(n));
      }
    }
    // Stays false when init failed, and is true for empty input, where the loop makes no call.
    out.processed = ok;
  }
  // Taken before finish, which returns the encoder to its uninitialised state and would hide the
  // state an error left.
  out.state_before_finish = FLAC__stream_encoder_get_state(e);
  out.finished = FLAC__stream_encoder_finish(e);
  FLAC__stream_encoder_delete(e);
  return out;
}

}  // namespace sorvane_test

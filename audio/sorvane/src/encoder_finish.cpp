// Finishing a stream: the last block, the MD5, going back over the output to fill in what was unknown at the
// start (STREAMINFO's MD5, total samples and frame sizes, the seek points), natively by seeking and
// overwriting bytes or in Ogg by reading back, patching and rewriting whole pages; then the release.
#include <cstdlib>
#include <cstring>

#include "encoder_private.h"

namespace {

// Field positions from the STREAMINFO block header of a native stream.
constexpr FLAC__uint64 kFrameSizesAt = 4 + 2 + 2;
// This comes to offset 17: the 3 bytes after the frame sizes hold the sample rate, the channel
// count and the top bit of bps - 1. The MD5 then starts at 22.
constexpr FLAC__uint64 kTotalSamplesAt = kFrameSizesAt + 3 + 3 + 3;  // the byte holding bps - 1 and the top 4 bits
constexpr FLAC__uint64 kMd5At = kTotalSamplesAt + 5;
// The same fields in the first Ogg page's body lie behind the mapping header and the marker.
constexpr size_t kOggStreamInfoShift = 1 + 4 + 1 + 1 + 2 + 4;  // mapping header and marker
constexpr size_t kOggFrameSizesAt = kOggStreamInfoShift + kFrameSizesAt;
constexpr size_t kOggTotalSamplesAt = kOggStreamInfoShift + kTotalSamplesAt;
// This comes to 13 + 22 = 35, so a first packet needs at least 51 bytes to hold the whole MD5.
constexpr size_t kOggMd5At = kOggStreamInfoShift + kMd5At;
constexpr size_t kSeekPointBytes = 18;
constexpr size_t kSeekTableHeaderBytes = 4;

// Writes the low bytes of value, highest first: 0x012345 in 3 bytes gives 01 23 45. Bits above the
// requested width are dropped.
void put_be(FLAC__byte *out, FLAC__uint64 value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<FLAC__byte>(value >> (8 * (bytes - 1 - i)));
}

void frame_sizes_bytes(const FLAC__StreamMetadata_StreamInfo &si, FLAC__byte out[6]) {
  put_be(out, si.min_framesize, 3);
  put_be(out + 3, si.max_framesize, 3);
}

void seek_point_bytes(const FLAC__StreamMetadata_SeekPoint &point, FLAC__byte out[kSeekPointBytes]) {
  put_be(out, point.sample_number, 8);
  put_be(out + 8, point.stream_offset, 8);
  put_be(out + 16, point.frame_samples, 2);
}

// The seek table the encoder fills, sorted for writing; null when there is nothing to rewrite.
FLAC__StreamMetadata_SeekTable *seek_table_to_write(FLAC__StreamEncoder *encoder) {
  FLAC__StreamMetadata *table = encoder->private_->seek_table;
  if (table == nullptr || table->data.seek_table.num_points == 0 || encoder->protected_->seektable_offset == 0)
    return nullptr;
  // Sorting turns duplicate points into placeholders at the end and leaves num_points alone, so
  // the table still fills exactly the space reserved for it.
  FLAC__format_seektable_sort(&table->data.seek_table);
  return &table->data.seek_table;
}

class NativeRewrite {
 public:
  explicit NativeRewrite(FLAC__StreamEncoder *encoder) : e_(encoder), p_(encoder->private_) {}

  // Overwrites fields in place, each at a fixed distance from the STREAMINFO block header, and
  // stops at the first seek or write that does not succeed. It returns nothing: finish_stream
  // reads the outcome from the encoder's state.
  void run() {
    const FLAC__uint64 at = e_->protected_->streaminfo_offset;
    const FLAC__StreamMetadata_StreamInfo &si = p_->streaminfo.data.stream_info;
    FLAC__byte b[6];
    if (!seek(at + kMd5At) || !write(si.md5sum, 16)) return;
    // Only the low 4 bits of bps - 1 fit here. For 24 bits, 23 << 4 is 0x170 and the cast keeps
    // 0x70; the fifth bit sits in the byte before, which is not rewritten.
    b[0] = static_cast<FLAC__byte>(((si.bits_per_sample - 1) << 4) | ((si.total_samples >> 32) & 0x0F));
    put_be(b + 1, si.total_samples & 0xFFFFFFFFu, 4);
    if (!seek(at + kTotalSamplesAt) || !write(b, 5)) return;
    frame_sizes_bytes(si, b);
    if (!seek(at + kFrameSizesAt) || !write(b, 6)) return;
    FLAC__StreamMetadata_SeekTable *table = seek_table_to_write(e_);
    // One seek past the table's block header is enough, because the points are then written back
    // to back.
    if (table == nullptr || !seek(e_->protected_->seektable_offset + kSeekTableHeaderBytes)) return;
    for (FLAC__uint32 i = 0; i < table->num_points; ++i) {
      FLAC__byte point[kSeekPointBytes];
      seek_point_bytes(table->points[i], point);
      if (!write(point, sizeof point)) return;
    }
  }

 private:
  bool seek(FLAC__uint64 position) {
    const FLAC__StreamEncoderSeekStatus status = p_->seek_callback(e_, position, p_->client_data);
    // An unsupported seek also ends the rewrite, but leaves the state alone, so finishing still
    // counts as a success with the header as first written.
    if (status == FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR) e_->protected_->state = FLAC__STREAM_ENCODER_CLIENT_ERROR;
    return status == FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  bool write(const FLAC__byte *bytes, size_t count) {
    // The zero sample count marks these bytes as metadata and not audio for the client's callback.
    if (p_->write_callback(e_, bytes, count, 0, 0, p_->client_data) == FLAC__STREAM_ENCODER_WRITE_STATUS_OK)
      return true;
    e_->protected_->state = FLAC__STREAM_ENCODER_CLIENT_ERROR;
    return false;
  }

  FLAC__StreamEncoder *e_;
  FLAC__StreamEncoderPrivate *p_;
};

// The pages one metadata packet spans, read back in order from where the packet begins.
class PacketPages {
 public:
  PacketPages() = default;
  // The object owns its pages and the array holding them, so a copy would release both twice.
  PacketPages(const PacketPages &) = delete;
  PacketPages &operator=(const PacketPages &) = delete;
  ~PacketPages() {
    for (size_t i = 0; i < count_; ++i) sorvane::simple_ogg_page__clear(&pages_[i].page);
    free(pages_);
  }

  // Reads page after page until one is reported to end the packet. On failure the pages read so
  // far stay owned by the object, and the destructor releases them.
  bool read(FLAC__StreamEncoder *encoder, FLAC__uint64 position) {
    FLAC__StreamEncoderPrivate *p = encoder->private_;
    for (FLAC__bool ends = false; !ends;) {
      if (count_ == capacity_ && !grow(encoder)) return false;
      Entry &entry = pages_[count_];
      sorvane::simple_ogg_page__init(&entry.page);
      entry.position = position;
      // The entry is counted before the read, so a page that fails halfway is still cleared by the
      // destructor. It also makes count_ > 1 false for the packet's first page and true for those
      // after it.
      ++count_;
      if (!sorvane::simple_ogg_page__get_at(encoder, position, &entry.page, p->seek_callback, p->read_callback,
                                            p->client_data, count_ > 1, &ends))
        return false;
      // The next page starts right behind this one's header and body, while only the bodies count
      // towards the packet's size.
      position += static_cast<FLAC__uint64>(entry.page.header_len) + static_cast<FLAC__uint64>(entry.page.body_len);
      bytes_ += static_cast<size_t>(entry.page.body_len);
    }
    return true;
  }

  size_t bytes() const { return bytes_; }

  // The packet's byte at offset, which lies within bytes().
  FLAC__byte at(size_t offset) const {
    // With bodies of 100 and 50 bytes, offset 120 skips the first page and reads byte 20 of the
    // second. There is no bounds check here, so an offset past the packet would run off the page
    // array.
    size_t page = 0;
    while (offset >= static_cast<size_t>(pages_[page].page.body_len)) offset -= pages_[page++].page.body_len;
    return pages_[page].page.body[offset];
  }

  // Copies into the packet at offset, across page boundaries.
  void patch(size_t offset, const FLAC__byte *data, size_t count) {
    // The caller must keep offset + count within bytes(). With a first body of 100 bytes, 18 bytes
    // at offset 95 are split into 5 on that page and 13 at the start of the next.
    size_t page = 0;
    while (offset >= static_cast<size_t>(pages_[page].page.body_len)) offset -= pages_[page++].page.body_len;
    while (count > 0) {
      const size_t room = static_cast<size_t>(pages_[page].page.body_len) - offset;
      const size_t n = count < room ? count : room;
      memcpy(pages_[page].page.body + offset, data, n);
      data += n;
      count -= n;
      offset = 0;
      ++page;
    }
  }

  // Patching changes no lengths, so each page goes back to the position it was read from and
  // covers exactly its old bytes.
  bool write(FLAC__StreamEncoder *encoder) {
    FLAC__StreamEncoderPrivate *p = encoder->private_;
    for (size_t i = 0; i < count_; ++i)
      if (!sorvane::simple_ogg_page__set_at(encoder, pages_[i].position, &pages_[i].page, p->seek_callback,
                                            p->write_callback, p->client_data))
        return false;
    return true;
  }

 private:
  struct Entry {
    ogg_page page;
    FLAC__uint64 position;
  };

  bool grow(FLAC__StreamEncoder *encoder) {
    const size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    // The result goes into a separate pointer because a failed realloc leaves the old array
    // allocated, and pages_ must still reach the destructor. Capacity goes 4, 8, 16 and so on.
    auto *grown = static_cast<Entry *>(realloc(pages_, capacity * sizeof(Entry)));
    if (grown == nullptr) {
      encoder->protected_->state = FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
      return false;
    }
    pages_ = grown;
    capacity_ = capacity;
    return true;
  }

  Entry *pages_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
  size_t bytes_ = 0;
};

// Patches the STREAMINFO packet first and then, if there is a table to write, the seek table
// packet. Each is read whole, changed in memory and written back, so a size that does not fit is
// noticed before that packet's bytes in the output are touched.
void ogg_rewrite(FLAC__StreamEncoder *encoder) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  // Without a read callback no page can be read back: the stream keeps what init wrote.
  if (p->read_callback == nullptr) return;
  // This tries whether the output can seek at all; if it cannot, the state stays OK and the stream
  // remains as written.
  if (p->seek_callback(encoder, 0, p->client_data) == FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED) return;
  const FLAC__StreamMetadata_StreamInfo &si = p->streaminfo.data.stream_info;
  {
    PacketPages first;
    if (!first.read(encoder, s->streaminfo_offset)) return;
    if (first.bytes() < kOggMd5At + 16) {
      s->state = FLAC__STREAM_ENCODER_OGG_ERROR;
      return;
    }
    FLAC__byte b[6];
    first.patch(kOggMd5At, si.md5sum, 16);
    // The byte holding the top of the total keeps its high half, the end of bits per sample.
    b[0] = static_cast<FLAC__byte>((first.at(kOggTotalSamplesAt) & 0xF0) | ((si.total_samples >> 32) & 0x0F));
    put_be(b + 1, si.total_samples & 0xFFFFFFFFu, 4);
    first.patch(kOggTotalSamplesAt, b, 5);
    frame_sizes_bytes(si, b);
    first.patch(kOggFrameSizesAt, b, 6);
    if (!first.write(encoder)) return;
  }
  FLAC__StreamMetadata_SeekTable *table = seek_table_to_write(encoder);
  if (table == nullptr) return;
  PacketPages pages;
  if (!pages.read(encoder, s->seektable_offset)) return;
  // The patches below rely on this exact match. Ten points need 4 + 180 = 184 bytes, and any other
  // size means the packet is not the table that was reserved.
  if (pages.bytes() != kSeekTableHeaderBytes + kSeekPointBytes * static_cast<size_t>(table->num_points)) {
    s->state = FLAC__STREAM_ENCODER_OGG_ERROR;
    return;
  }
  for (FLAC__uint32 i = 0; i < table->num_points; ++i) {
    FLAC__byte point[kSeekPointBytes];
    seek_point_bytes(table->points[i], point);
    pages.patch(kSeekTableHeaderBytes + kSeekPointBytes * i, point, sizeof point);
  }
  pages.write(encoder);
}

// Only the block pointers are freed. The working pointers beside them are not allocations to
// release, but are cleared too so that they do not dangle.
void free_coder(sorvane::ChannelCoder *coder) {
  for (unsigned i = 0; i < 2; ++i) {
    free(coder->residual_block[i]);
    coder->residual_block[i] = coder->residual[i] = nullptr;
  }
}

void free_buffers(FLAC__StreamEncoderPrivate *p) {
  for (unsigned c = 0; c < FLAC__MAX_CHANNELS; ++c) {
    free(p->integer_signal_block[c]);
    p->integer_signal_block[c] = p->integer_signal[c] = nullptr;
    free_coder(&p->channel[c]);
    free(p->verify.input.data[c]);
    p->verify.input.data[c] = nullptr;
  }
  for (unsigned c = 0; c < 2; ++c) {
    free(p->integer_signal_mid_side_block[c]);
    p->integer_signal_mid_side_block[c] = p->integer_signal_mid_side[c] = nullptr;
    free_coder(&p->mid_side[c]);
  }
  for (unsigned a = 0; a < FLAC__MAX_APODIZATION_FUNCTIONS; ++a) {
    free(p->window_block[a]);
    p->window_block[a] = p->window[a] = nullptr;
  }
  free(p->windowed_signal_block);
  p->windowed_signal_block = p->windowed_signal = nullptr;
  free(p->abs_residual_partition_sums_block);
  p->abs_residual_partition_sums_block = p->abs_residual_partition_sums = nullptr;
  // With the buffers gone, the recorded capacity and verify positions must go to zero as well, or
  // they would describe memory that no longer exists.
  p->input_capacity = 0;
  p->verify.input.size = p->verify.input.tail = 0;
}

}  // namespace

namespace sorvane {

// Writes out what is pending, completes the header, then closes and releases everything. The
// output steps depend on the state, but the release runs on every path, so the encoder's resources
// are freed even after an error. When the encoder is being deleted, no last block, header rewrite
// or metadata callback takes place.
FLAC__bool finish_stream(FLAC__StreamEncoder *encoder) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  bool error = false;
  if (s->state == FLAC__STREAM_ENCODER_OK && !p->is_being_deleted) {
    if (p->current_sample_number != 0) {
      // The comparison has to come before blocksize is overwritten. With a blocksize of 4096 and
      // 1000 samples waiting, fractional is true and the last frame is encoded with a blocksize of
      // 1000.
      const bool fractional = p->current_sample_number != s->blocksize;
      s->blocksize = p->current_sample_number;
      if (!process_frame(encoder, fractional, true)) error = true;
    } else if (p->is_ogg &&
               ogg_encoder_aspect_end_empty_stream(&s->ogg_encoder_aspect, p->write_callback, encoder,
                                                   p->client_data) != FLAC__STREAM_ENCODER_WRITE_STATUS_OK) {
      s->state = FLAC__STREAM_ENCODER_CLIENT_ERROR;
      error = true;
    }
  }
  FLAC__StreamMetadata_StreamInfo &si = p->streaminfo.data.stream_info;
  // The sum is closed after the last block has been processed and before the rewrite and the
  // metadata callback read si.md5sum.
  if (s->do_md5) FLAC__MD5Final(si.md5sum, &p->md5context);
  if (!p->is_being_deleted) {
    if (s->state == FLAC__STREAM_ENCODER_OK && !error) {
      // No frame went out: both frame sizes are unknown.
      if (si.max_framesize == 0) si.min_framesize = 0;
      if (p->seek_callback != nullptr) {
        if (p->is_ogg) {
          ogg_rewrite(encoder);
        } else {
          NativeRewrite(encoder).run();
        }
        if (s->state != FLAC__STREAM_ENCODER_OK) error = true;
      }
      // The client receives the final STREAMINFO here even when the output could not be sought and
      // its header still holds the initial values.
      if (p->metadata_callback != nullptr) p->metadata_callback(encoder, &p->streaminfo, p->client_data);
    }
    // The verify decoder's finish returns false when its MD5 check fails. An earlier error keeps
    // its own state, since that is the first cause.
    if (s->verify && p->verify.decoder != nullptr && !FLAC__stream_decoder_finish(p->verify.decoder)) {
      if (!error) s->state = FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA;
      error = true;
    }
  }
  if (p->file != nullptr) {
    // Bytes still buffered in the stream can fail to reach the file here.
    if (p->file != stdout ? fclose(p->file) != 0 : fflush(p->file) != 0) {
      if (!error) s->state = FLAC__STREAM_ENCODER_IO_ERROR;
      error = true;
    }
    p->file = nullptr;
  }
  if (p->is_ogg) FLAC__ogg_encoder_aspect_finish(&s->ogg_encoder_aspect);
  free_buffers(p);
  FLAC__bitwriter_free(p->frame);
  free(s->metadata);
  set_defaults(encoder);
  // The state is reset here only on success, while false tells the caller that some step failed.
  if (!error) s->state = FLAC__STREAM_ENCODER_UNINITIALIZED;
  return !error;
}

}  // namespace sorvane

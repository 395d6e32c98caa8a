// What one process step does in each reading state: find the "fLaC" marker (past an ID3v2 tag), read one
// metadata block, find a frame sync, decode one frame. Damaged data is reported and never fatal; a body or
// frame whose fields do not fit is dropped, and reading goes on at the next block or sync.
#include <cstdlib>
#include <cstring>

#include "crc.h"
#include "decoder_private.h"

namespace {

using sorvane::send_error_to_client;

constexpr FLAC__byte kFrameSyncFirst = 0xFF;
constexpr FLAC__byte kFrameSyncSecondMask = 0xFC;  // 111110xx after 0xFF
constexpr FLAC__byte kFrameSyncSecond = 0xF8;
constexpr FLAC__byte kId3[3] = {'I', 'D', '3'};
// The fields before the MD5 sum take 16 + 16 + 24 + 24 + 20 + 3 + 5 + 36 = 144 bits, or 18 bytes,
// and the sum adds 16. read_metadata turns shorter blocks away, which keeps `length -
// kStreamInfoLength` from wrapping.
constexpr FLAC__uint32 kStreamInfoLength = 34;
constexpr FLAC__uint32 kSeekPointLength = 18;
constexpr FLAC__uint32 kApplicationIdLength = 4;
// 128 + 8 + 1 + 258 + 1 bytes, as read_cuesheet takes them. A track is likewise 8 + 1 + 12 + 1 +
// 13 + 1 and an index 8 + 1 + 3.
constexpr FLAC__uint32 kCueSheetFixedLength = 396;
constexpr FLAC__uint32 kCueTrackLength = 36;
constexpr FLAC__uint32 kCueIndexLength = 12;
constexpr unsigned kMinRicePartitionCapacity = 6;
constexpr unsigned kMaxSubframeWidth = 32;
constexpr FLAC__uint32 kSampleRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                           22050, 24000, 32000,  44100,  48000, 96000};
// A 0 means the code names no size: code 0 falls back on STREAMINFO, codes 3 and 7 make the header
// unparseable.
constexpr FLAC__uint32 kSampleSizes[8] = {0, 8, 12, 0, 16, 20, 24, 0};

inline FLAC__StreamDecoderPrivate *priv(FLAC__StreamDecoder *d) { return d->private_; }
inline void set_state(FLAC__StreamDecoder *d, FLAC__StreamDecoderState s) { d->protected_->state = s; }

// Ends a frame or sync attempt: report, look for the next sync, carry on (true).
bool resync(FLAC__StreamDecoder *decoder, FLAC__StreamDecoderErrorStatus status) {
  send_error_to_client(decoder, status);
  set_state(decoder, FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
  return true;
}

// A bad frame header whose last byte read may begin the next frame: the sync search starts at that byte.
bool drop_header_from(FLAC__StreamDecoder *decoder, FLAC__byte last) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  // In FF F8 C9 FF F8 the second FF cannot belong to the header. Kept here, it is the first byte
  // the sync search sees, and the F8 after it completes a new sync; dropping it would lose that
  // frame.
  p->lookahead = last;
  p->cached = true;
  return resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER);
}

bool read_byte(FLAC__StreamDecoder *decoder, FLAC__uint32 *x) {
  return FLAC__bitreader_read_raw_uint32(priv(decoder)->input, x, 8);
}

// The byte a sync search looks at next: one kept back by the last look, else the next input byte.
bool next_byte(FLAC__StreamDecoder *decoder, FLAC__uint32 *x) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  // The bit reader has already moved past a kept byte, so it must be used before more input is
  // read, and the flag cleared so that it is not seen twice.
  if (!p->cached) return read_byte(decoder, x);
  *x = p->lookahead;
  p->cached = false;
  return true;
}

// A metadata body read within the length its header gives. `bad` marks fields that would pass that length.
struct Body {
  FLAC__BitReader *br;
  FLAC__uint32 left;
  bool bad = false;

  bool room(FLAC__uint64 bytes) {
    // `bad` sticks, and `left` is lowered only on success. An 8-byte field with 5 bytes left fails
    // and leaves `left` at 5, which is exactly what read_other_block must still skip.
    if (bad || bytes > left) {
      bad = true;
      return false;
    }
    left -= static_cast<FLAC__uint32>(bytes);
    return true;
  }
};

enum class Got { ok, bad, failed };  // failed: input ended (the reader said no)

Got body_uint(Body &b, FLAC__uint32 *v, unsigned bits) {
  // `bits` must be a multiple of 8, since whole bytes are charged to the body; the callers use 8
  // and 32.
  if (!b.room(bits / 8)) return Got::bad;
  return FLAC__bitreader_read_raw_uint32(b.br, v, bits) ? Got::ok : Got::failed;
}

Got body_uint64(Body &b, FLAC__uint64 *v) {
  if (!b.room(8)) return Got::bad;
  return FLAC__bitreader_read_raw_uint64(b.br, v, 64) ? Got::ok : Got::failed;
}

// For the lengths and the count in a Vorbis comment, which are little-endian, unlike the other
// numbers of a FLAC stream.
Got body_le32(Body &b, FLAC__uint32 *v) {
  if (!b.room(4)) return Got::bad;
  return FLAC__bitreader_read_uint32_little_endian(b.br, v) ? Got::ok : Got::failed;
}

Got body_bytes(Body &b, FLAC__byte *dst, FLAC__uint32 n) {
  if (!b.room(n)) return Got::bad;
  return FLAC__bitreader_read_byte_block_aligned_no_crc(b.br, dst, n) ? Got::ok : Got::failed;
}

Got body_skip(Body &b, FLAC__uint32 n) {
  if (!b.room(n)) return Got::bad;
  return FLAC__bitreader_skip_byte_block_aligned_no_crc(b.br, n) ? Got::ok : Got::failed;
}

// Allocation sizes come from fields already bounded by the block's length (at most 16 MiB).
void *zalloc(size_t count, size_t size) { return calloc(count == 0 ? 1 : count, size); }

// Leaves the enclosing function at the first result that is not ok. Nothing is freed on that way
// out: buffers already hang off the block, and read_other_block deletes them at its end.
#define SORVANE_TRY(expr)             \
  do {                                \
    const Got got_ = (expr);          \
    if (got_ != Got::ok) return got_; \
  } while (0)

// A zero-terminated copy of n body bytes.
Got body_text(Body &b, FLAC__uint32 n, FLAC__byte **out, bool *oom) {
  // Tested before the allocation, so a damaged length of some billions in a 100-byte block costs
  // no memory.
  if (n > b.left) {
    b.bad = true;
    return Got::bad;
  }
  auto *p = static_cast<FLAC__byte *>(malloc(static_cast<size_t>(n) + 1));
  if (p == nullptr) {
    *oom = true;
    // Running out of memory also comes back as Got::bad; read_other_block tells the two apart by
    // looking at oom first.
    return Got::bad;
  }
  *out = p;
  // *out already points here, so the block owns the buffer even if the read below fails. With n ==
  // 0 the result is an empty string, not null.
  p[n] = 0;
  return body_bytes(b, p, n);
}

// Zeroed room for count records of which each takes at least min_length body bytes, so that a count the
// block cannot hold fails before anything is allocated. No records leave *out as it was.
template <class T> Got body_records(Body &b, FLAC__uint32 count, FLAC__uint32 min_length, T **out, bool *oom) {
  // Dividing cannot overflow as count * min_length could. With 100 bytes left and 36 per track,
  // 100 / 36 = 2, so a count of 3 is refused.
  if (count > b.left / min_length) {
    b.bad = true;
    return Got::bad;
  }
  if (count == 0) return Got::ok;
  *out = static_cast<T *>(zalloc(count, sizeof(T)));
  if (*out == nullptr) {
    *oom = true;
    return Got::bad;
  }
  return Got::ok;
}

Got read_vorbis_comment(Body &b, FLAC__StreamMetadata_VorbisComment *vc, bool *oom) {
  FLAC__uint32 n;
  SORVANE_TRY(body_le32(b, &n));
  vc->vendor_string.length = n;
  // No buffer is made for an empty string: entry stays null from the memset in read_other_block,
  // and the length of 0 says so. The comments below follow the same rule.
  if (n > 0) SORVANE_TRY(body_text(b, n, &vc->vendor_string.entry, oom));
  FLAC__uint32 count;
  SORVANE_TRY(body_le32(b, &count));
  // Every comment takes at least its 4-byte length.
  SORVANE_TRY(body_records(b, count, 4, &vc->comments, oom));
  // Stored once the zeroed array exists, so that cleanup after a failure partway walks real
  // records whose unread entries are still null.
  vc->num_comments = count;
  for (FLAC__uint32 i = 0; i < count; ++i) {
    SORVANE_TRY(body_le32(b, &n));
    vc->comments[i].length = n;
    if (n > 0) SORVANE_TRY(body_text(b, n, &vc->comments[i].entry, oom));
  }
  return Got::ok;
}

Got read_cuesheet(Body &b, FLAC__StreamMetadata_CueSheet *cs, bool *oom) {
  if (b.left < kCueSheetFixedLength) {
    b.bad = true;
    return Got::bad;
  }
  FLAC__uint32 x;
  SORVANE_TRY(body_bytes(b, reinterpret_cast<FLAC__byte *>(cs->media_catalog_number), 128));
  SORVANE_TRY(body_uint64(b, &cs->lead_in));
  SORVANE_TRY(body_uint(b, &x, 8));
  // The top bit is the flag; the other seven bits are reserved and run on into the 258 bytes
  // skipped next.
  cs->is_cd = (x & 0x80) ? 1 : 0;
  SORVANE_TRY(body_skip(b, 258));
  SORVANE_TRY(body_uint(b, &x, 8));
  SORVANE_TRY(body_records(b, x, kCueTrackLength, &cs->tracks, oom));
  // x is reused inside the loop, so the count has to be kept before it starts.
  cs->num_tracks = x;
  for (FLAC__uint32 i = 0; i < cs->num_tracks; ++i) {
    FLAC__StreamMetadata_CueSheet_Track *t = &cs->tracks[i];
    SORVANE_TRY(body_uint64(b, &t->offset));
    SORVANE_TRY(body_uint(b, &x, 8));
    t->number = static_cast<FLAC__byte>(x);
    SORVANE_TRY(body_bytes(b, reinterpret_cast<FLAC__byte *>(t->isrc), 12));
    SORVANE_TRY(body_uint(b, &x, 8));
    // 0x40, for example, gives type 0 and pre_emphasis 1. The low six bits and the 13 bytes after
    // them are reserved and dropped.
    t->type = (x >> 7) & 1;
    t->pre_emphasis = (x >> 6) & 1;
    SORVANE_TRY(body_skip(b, 13));
    SORVANE_TRY(body_uint(b, &x, 8));
    // A count of 0, as a lead-out track has, leaves indices null and the loop below empty.
    SORVANE_TRY(body_records(b, x, kCueIndexLength, &t->indices, oom));
    t->num_indices = static_cast<FLAC__byte>(x);
    for (unsigned j = 0; j < t->num_indices; ++j) {
      SORVANE_TRY(body_uint64(b, &t->indices[j].offset));
      SORVANE_TRY(body_uint(b, &x, 8));
      t->indices[j].number = static_cast<FLAC__byte>(x);
      SORVANE_TRY(body_skip(b, 3));
    }
  }
  return Got::ok;
}

Got read_picture(Body &b, FLAC__StreamMetadata_Picture *pic, bool *oom) {
  FLAC__uint32 x;
  SORVANE_TRY(body_uint(b, &x, 32));
  pic->type = static_cast<FLAC__StreamMetadata_Picture_Type>(static_cast<FLAC__int32>(x));
  SORVANE_TRY(body_uint(b, &x, 32));
  FLAC__byte *mime = nullptr;
  // Written out instead of using SORVANE_TRY because mime_type is a char pointer: it must be
  // stored before an early return, or a failed read would leak the buffer.
  const Got got_mime = body_text(b, x, &mime, oom);
  pic->mime_type = reinterpret_cast<char *>(mime);
  if (got_mime != Got::ok) return got_mime;
  SORVANE_TRY(body_uint(b, &x, 32));
  SORVANE_TRY(body_text(b, x, &pic->description, oom));
  SORVANE_TRY(body_uint(b, &pic->width, 32));
  SORVANE_TRY(body_uint(b, &pic->height, 32));
  SORVANE_TRY(body_uint(b, &pic->depth, 32));
  SORVANE_TRY(body_uint(b, &pic->colors, 32));
  SORVANE_TRY(body_uint(b, &pic->data_length, 32));
  if (pic->data_length > b.left) {
    b.bad = true;
    return Got::bad;
  }
  // zalloc gives one byte for a length of 0, so null here can only mean that memory ran out.
  pic->data = static_cast<FLAC__byte *>(zalloc(pic->data_length, 1));
  if (pic->data == nullptr) {
    *oom = true;
    return Got::bad;
  }
  return body_bytes(b, pic->data, pic->data_length);
}

#undef SORVANE_TRY

// Fills p->stream_info, which outlives the block: frame headers fall back on its sample rate,
// sample size and block sizes, and frame_sync on its total. Expects a length of at least
// kStreamInfoLength.
bool read_streaminfo(FLAC__StreamDecoder *decoder, FLAC__bool is_last, FLAC__uint32 length) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__BitReader *br = p->input;
  FLAC__StreamMetadata_StreamInfo &si = p->stream_info.data.stream_info;
  FLAC__uint32 x;
  FLAC__uint64 total;
  p->stream_info.type = FLAC__METADATA_TYPE_STREAMINFO;
  p->stream_info.is_last = is_last;
  p->stream_info.length = length;
  if (!FLAC__bitreader_read_raw_uint32(br, &si.min_blocksize, 16) ||
      !FLAC__bitreader_read_raw_uint32(br, &si.max_blocksize, 16) ||
      !FLAC__bitreader_read_raw_uint32(br, &si.min_framesize, 24) ||
      !FLAC__bitreader_read_raw_uint32(br, &si.max_framesize, 24) ||
      !FLAC__bitreader_read_raw_uint32(br, &si.sample_rate, 20) || !FLAC__bitreader_read_raw_uint32(br, &x, 3))
    return false;
  // Stored less one in 3 bits, so 1 means 2 channels. The 5-bit sample size below works the same
  // way: 15 means 16 bits.
  si.channels = x + 1;
  if (!FLAC__bitreader_read_raw_uint32(br, &x, 5)) return false;
  si.bits_per_sample = x + 1;
  if (!FLAC__bitreader_read_raw_uint64(br, &total, 36) ||
      !FLAC__bitreader_read_byte_block_aligned_no_crc(br, si.md5sum, sizeof si.md5sum))
    return false;
  si.total_samples = total;
  // A longer block is accepted; passing over its extra bytes puts the reader on the next block
  // header.
  if (!FLAC__bitreader_skip_byte_block_aligned_no_crc(br, length - kStreamInfoLength)) return false;
  // Set after the whole body has been read, because read_frame_header and frame_sync use the
  // fields as soon as this is true.
  p->has_stream_info = true;
  static const FLAC__byte kNoSum[16] = {};
  // Without a stored sum there is nothing to compare the decoded audio with.
  if (memcmp(si.md5sum, kNoSum, sizeof kNoSum) == 0) p->do_md5_checking = false;
  // During a seek the block is still stored, but the client is not called.
  if (!p->is_seeking && p->metadata_filter[FLAC__METADATA_TYPE_STREAMINFO] && p->metadata_callback != nullptr)
    p->metadata_callback(decoder, &p->stream_info, p->client_data);
  return true;
}

bool read_seektable(FLAC__StreamDecoder *decoder, FLAC__bool is_last, FLAC__uint32 length) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__StreamMetadata_SeekTable &st = p->seek_table.data.seek_table;
  p->seek_table.type = FLAC__METADATA_TYPE_SEEKTABLE;
  p->seek_table.is_last = is_last;
  p->seek_table.length = length;
  // A 40-byte body holds 40 / 18 = 2 points; the 4 bytes left over are skipped after the loop.
  const FLAC__uint32 n = length / kSeekPointLength;
  if (n == 0) {
    // A table too short for a point (perhaps after a longer one) holds no array.
    free(st.points);
    st.points = nullptr;
  } else {
    // The result goes to a separate pointer because a failed realloc leaves the old array alive,
    // still owned by st.points. A later table in the stream reuses the array.
    auto *points = static_cast<FLAC__StreamMetadata_SeekPoint *>(realloc(st.points, n * sizeof(*st.points)));
    if (points == nullptr) {
      set_state(decoder, FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR);
      return false;
    }
    st.points = points;
  }
  st.num_points = n;
  for (FLAC__uint32 i = 0; i < n; ++i) {
    FLAC__uint32 frame_samples;
    if (!FLAC__bitreader_read_raw_uint64(p->input, &st.points[i].sample_number, 64) ||
        !FLAC__bitreader_read_raw_uint64(p->input, &st.points[i].stream_offset, 64) ||
        !FLAC__bitreader_read_raw_uint32(p->input, &frame_samples, 16))
      return false;
    st.points[i].frame_samples = frame_samples;
  }
  if (!FLAC__bitreader_skip_byte_block_aligned_no_crc(p->input, length - n * kSeekPointLength)) return false;
  // Set last, so a table cut short by the end of input is not marked as present by this call.
  p->has_seek_table = true;
  if (!p->is_seeking && p->metadata_filter[FLAC__METADATA_TYPE_SEEKTABLE] && p->metadata_callback != nullptr)
    p->metadata_callback(decoder, &p->seek_table, p->client_data);
  return true;
}

bool application_id_listed(const FLAC__StreamDecoderPrivate *p, const FLAC__byte id[4]) {
  for (FLAC__uint32 i = 0; i < p->metadata_filter_ids_count; ++i)
    if (memcmp(p->metadata_filter_ids[i], id, 4) == 0) return true;
  return false;
}

// Every other block type: read (or skip) the body within its length; deliver it when its fields fit.
bool read_other_block(FLAC__StreamDecoder *decoder, FLAC__bool is_last, FLAC__MetadataType type, FLAC__uint32 length) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__StreamMetadata block;
  // With its pointers null, the block can be handed to FLAC__metadata_object_delete_data however
  // far its body was read.
  memset(&block, 0, sizeof block);
  block.type = type;
  block.is_last = is_last;
  block.length = length;
  Body body{p->input, length};
  bool skip = !p->metadata_filter[static_cast<unsigned>(type)];  // a 7-bit field: 0 to 127
  if (type == FLAC__METADATA_TYPE_APPLICATION) {
    if (length < kApplicationIdLength) {
      send_error_to_client(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
      // There is no id to match against the filter, so the whole body is passed over; the result
      // now depends only on whether the input lasts.
      return FLAC__bitreader_skip_byte_block_aligned_no_crc(p->input, length);
    }
    if (body_bytes(body, block.data.application.id, kApplicationIdLength) != Got::ok) return false;
    // A listed id reverses the setting of the type: if APPLICATION blocks are delivered, the
    // listed ones are skipped; if they are skipped, the listed ones are delivered.
    if (p->metadata_filter_ids_count > 0 && application_id_listed(p, block.data.application.id)) skip = !skip;
  }
  // body.left and not length, because the four id bytes of an APPLICATION block have already been
  // read.
  if (skip) return FLAC__bitreader_skip_byte_block_aligned_no_crc(p->input, body.left);
  bool oom = false;
  Got got = Got::ok;
  switch (type) {
    case FLAC__METADATA_TYPE_PADDING: break;  // handed over with its length; the zeros are passed over below
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: got = read_vorbis_comment(body, &block.data.vorbis_comment, &oom); break;
    case FLAC__METADATA_TYPE_CUESHEET: got = read_cuesheet(body, &block.data.cue_sheet, &oom); break;
    case FLAC__METADATA_TYPE_PICTURE: got = read_picture(body, &block.data.picture, &oom); break;
    default: {
      // APPLICATION data and unknown types: the rest of the body as it is.
      FLAC__byte *data = nullptr;
      // With nothing left, data stays null. malloc(0) may return null, which would be taken for a
      // lack of memory.
      if (body.left > 0) {
        data = static_cast<FLAC__byte *>(malloc(body.left));
        if (data == nullptr) {
          oom = true;
          got = Got::bad;
        } else {
          got = body_bytes(body, data, body.left);
        }
      }
      if (type == FLAC__METADATA_TYPE_APPLICATION) {
        block.data.application.data = data;
      } else {
        block.data.unknown.data = data;
      }
      break;
    }
  }
  bool ok = got != Got::failed;
  // Tested before `got`, since a failed allocation is returned as Got::bad and would otherwise be
  // reported as a damaged block.
  if (oom) {
    set_state(decoder, FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR);
    ok = false;
  } else if (got == Got::ok) {
    // The block is local and its buffers are deleted below, so a client must copy what it wants to
    // keep past the callback.
    if (!p->is_seeking && p->metadata_callback != nullptr) p->metadata_callback(decoder, &block, p->client_data);
  } else if (got == Got::bad) {
    send_error_to_client(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
  }
  // Whatever the fields left of the block (all of it after a bad field) is passed over.
  if (ok && body.left > 0) ok = FLAC__bitreader_skip_byte_block_aligned_no_crc(p->input, body.left);
  FLAC__metadata_object_delete_data(&block);
  return ok;
}

enum class Sync { found, not_found, failed };

// After a first sync byte: found when the next byte completes a frame's sync code (the decoder then reads
// the frame); a second first byte is kept for the next look.
Sync complete_frame_sync(FLAC__StreamDecoder *decoder) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  // These two bytes have left the reader by the time the frame is read; read_frame seeds the
  // CRC-16 with them and read_frame_header the CRC-8.
  p->header_warmup[0] = kFrameSyncFirst;
  FLAC__uint32 x;
  if (!read_byte(decoder, &x)) return Sync::failed;
  // With FF FF F8, the first call keeps the second FF and answers not_found; next_byte hands it
  // back to the caller's loop, and the second call reads F8 and finds the sync.
  if (x == kFrameSyncFirst) {
    p->lookahead = static_cast<FLAC__byte>(x);
    p->cached = true;
  } else if ((x & kFrameSyncSecondMask) == kFrameSyncSecond) {
    // F8 to FB pass the mask. The two low bits are kept for read_frame_header: 0x02 is reserved,
    // and 0x01 says that the header carries a sample number.
    p->header_warmup[1] = static_cast<FLAC__byte>(x);
    set_state(decoder, FLAC__STREAM_DECODER_READ_FRAME);
    return Sync::found;
  }
  return Sync::not_found;
}

}  // namespace

namespace sorvane {

FLAC__bool find_metadata(FLAC__StreamDecoder *decoder) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  // i counts the matched bytes of the marker, id those of "ID3". Progress in one clears the other,
  // and a byte that fits neither clears both.
  unsigned i = 0, id = 0;
  // Holds LOST_SYNC to one report for a run of unmatched bytes; a match with the marker arms it
  // again.
  bool first = true;
  while (i < 4) {
    FLAC__uint32 x;
    if (!next_byte(decoder, &x)) return false;
    if (x == FLAC__STREAM_SYNC_STRING[i]) {
      first = true;
      i++;
      id = 0;
      continue;
    }
    if (x == kId3[id]) {
      id++;
      i = 0;
      if (id == 3) {
        FLAC__uint32 skip = 0, b;
        // The tag's version and flags, which do not affect how far to skip.
        for (unsigned k = 0; k < 3; ++k)
          if (!read_byte(decoder, &b)) return false;
        for (unsigned k = 0; k < 4; ++k) {
          if (!read_byte(decoder, &b)) return false;
          // The size has 7 bits to a byte: 00 00 02 01 gives 2 * 128 + 1 = 257 bytes to skip. The
          // search goes on right behind the tag, so another tag may follow.
          skip = (skip << 7) | (b & 0x7F);
        }
        if (!FLAC__bitreader_skip_byte_block_aligned_no_crc(p->input, skip)) return false;
        id = 0;
      }
      continue;
    }
    id = 0;
    // A stream may also start directly with a frame. complete_frame_sync has then set the state to
    // READ_FRAME, and the metadata state is bypassed.
    if (x == kFrameSyncFirst) {
      const Sync sync = complete_frame_sync(decoder);
      if (sync == Sync::failed) return false;
      if (sync == Sync::found) return true;
    }
    i = 0;
    if (first) {
      send_error_to_client(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
      first = false;
    }
  }
  set_state(decoder, FLAC__STREAM_DECODER_READ_METADATA);
  return true;
}

FLAC__bool read_metadata(FLAC__StreamDecoder *decoder) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__uint32 is_last, type, length;
  // 1 + 7 + 24 bits make a 4-byte header, so the body starts on a byte boundary, as the byte-block
  // reads need.
  if (!FLAC__bitreader_read_raw_uint32(p->input, &is_last, 1) || !FLAC__bitreader_read_raw_uint32(p->input, &type, 7) ||
      !FLAC__bitreader_read_raw_uint32(p->input, &length, 24))
    return false;
  bool ok;
  if (type == FLAC__METADATA_TYPE_STREAMINFO && length < kStreamInfoLength) {
    // Too short to hold its fields: not taken; frames then describe themselves.
    send_error_to_client(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
    ok = FLAC__bitreader_skip_byte_block_aligned_no_crc(p->input, length);
  } else if (type == FLAC__METADATA_TYPE_STREAMINFO) {
    ok = read_streaminfo(decoder, is_last, length);
  } else if (type == FLAC__METADATA_TYPE_SEEKTABLE) {
    ok = read_seektable(decoder, is_last, length);
  } else {
    ok = read_other_block(decoder, is_last, static_cast<FLAC__MetadataType>(type), length);
  }
  if (!ok) return false;
  if (is_last) {
    FLAC__uint64 pos;
    // Taken before the sync search consumes a byte, so it is the position right behind the last
    // block; 0 stands in when the position cannot be had.
    p->first_frame_offset = FLAC__stream_decoder_get_decode_position(decoder, &pos) ? pos : 0;
    set_state(decoder, FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
  }
  return true;
}

FLAC__bool frame_sync(FLAC__StreamDecoder *decoder) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  // A total of 0 means the length is unknown, and only the end of input ends the stream. With a
  // known total, bytes behind the last sample, such as an appended tag, are not searched for
  // frames.
  if (p->has_stream_info && p->stream_info.data.stream_info.total_samples != 0 &&
      p->samples_decoded >= p->stream_info.data.stream_info.total_samples) {
    set_state(decoder, FLAC__STREAM_DECODER_END_OF_STREAM);
    return true;
  }
  // A frame given up partway can leave the reader inside a byte, while sync codes start on byte
  // boundaries.
  if (!FLAC__bitreader_is_consumed_byte_aligned(p->input)) {
    FLAC__uint32 junk;
    if (!FLAC__bitreader_read_raw_uint32(p->input, &junk, FLAC__bitreader_bits_left_for_byte_alignment(p->input)))
      return false;
  }
  bool first = true;
  for (;;) {
    FLAC__uint32 x;
    if (!next_byte(decoder, &x)) return false;
    if (x == kFrameSyncFirst) {
      const Sync sync = complete_frame_sync(decoder);
      if (sync == Sync::failed) return false;
      if (sync == Sync::found) return true;
    }
    if (first) {
      send_error_to_client(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
      first = false;
    }
  }
}

}  // namespace sorvane

namespace {

// The frame header after the two sync bytes. false: input ended; true with the state changed: dropped.
bool read_frame_header(FLAC__StreamDecoder *decoder) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__FrameHeader &h = p->frame.header;
  // Collects the header for the CRC-8, sync bytes included. The longest is 15 bytes: 2 of sync, 2
  // of codes, 7 for the number, 2 for the block size and 2 for the sample rate.
  FLAC__byte raw[16];
  unsigned rawlen = 2;
  raw[0] = p->header_warmup[0];
  raw[1] = p->header_warmup[1];
  // Collected here and acted on after the CRC-8, so that a header with a bad CRC is reported as
  // BAD_HEADER and an intact one with reserved values as UNPARSEABLE_STREAM.
  bool unparseable = (raw[1] & 0x02) != 0;
  for (unsigned i = 0; i < 2; ++i) {
    FLAC__uint32 x;
    if (!read_byte(decoder, &x)) return false;
    // FF would mean sample rate code 15 in the first of these bytes and channel code 15 in the
    // second. Neither is valid, so the byte is taken as a possible new sync.
    if (x == kFrameSyncFirst) return drop_header_from(decoder, static_cast<FLAC__byte>(x));
    raw[rawlen++] = static_cast<FLAC__byte>(x);
  }
  const FLAC__StreamMetadata_StreamInfo &si = p->stream_info.data.stream_info;
  const unsigned bs_code = raw[2] >> 4;
  const unsigned sr_code = raw[2] & 0x0F;
  h.blocksize = 0;
  switch (bs_code) {
    case 0: unparseable = true; break;
    case 1: h.blocksize = 192; break;
    case 2:
    case 3:
    case 4:
    // Codes 2 to 5 give 576, 1152, 2304 and 4608 samples; codes 8 to 15 below give the powers of
    // two from 256 to 32768.
    case 5: h.blocksize = 576u << (bs_code - 2); break;
    case 6:
    // The size itself comes after the frame or sample number and is read there.
    case 7: break;
    default: h.blocksize = 256u << (bs_code - 8); break;
  }
  h.sample_rate = 0;
  if (sr_code == 0) {
    if (p->has_stream_info) {
      h.sample_rate = si.sample_rate;
    } else {
      unparseable = true;
    }
  } else if (sr_code <= 11) {
    h.sample_rate = kSampleRates[sr_code];
  } else if (sr_code == 15) {
    return resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER);
  }
  const unsigned ch = raw[3] >> 4;
  if (ch < 8) {
    h.channels = ch + 1;
    h.channel_assignment = FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT;
  } else if (ch <= 10) {
    h.channels = 2;
    // Codes 8, 9 and 10 become the enum values 1, 2 and 3: left/side, right/side and mid/side.
    // This relies on the numbering of the enum.
    h.channel_assignment = static_cast<FLAC__ChannelAssignment>(ch - 7);
  } else {
    h.channels = 2;
    h.channel_assignment = FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT;
    unparseable = true;
  }
  const unsigned ss_code = (raw[3] >> 1) & 7;
  h.bits_per_sample = kSampleSizes[ss_code];
  if (ss_code == 0) {
    if (p->has_stream_info) {
      h.bits_per_sample = si.bits_per_sample;
    } else {
      unparseable = true;
    }
  } else if (h.bits_per_sample == 0) {
    unparseable = true;
  }
  if (raw[3] & 1) unparseable = true;

  // Block sizes that differ in STREAMINFO also make this a sample number, even with the bit in the
  // sync byte clear: a frame number gives no position when blocks vary in length.
  if ((raw[1] & 0x01) || (p->has_stream_info && si.min_blocksize != si.max_blocksize)) {
    FLAC__uint64 n;
    if (!FLAC__bitreader_read_utf8_uint64(p->input, &n, raw, &rawlen)) return false;
    // The reader returns true with all ones for a malformed number. It has appended the bytes it
    // took to raw, so the last of them is the one that may start a new sync.
    if (n == 0xFFFFFFFFFFFFFFFFull) return drop_header_from(decoder, raw[rawlen - 1]);
    h.number_type = FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
    h.number.sample_number = n;
  } else {
    FLAC__uint32 n;
    if (!FLAC__bitreader_read_utf8_uint32(p->input, &n, raw, &rawlen)) return false;
    if (n == 0xFFFFFFFFu) return drop_header_from(decoder, raw[rawlen - 1]);
    h.number_type = FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER;
    h.number.frame_number = n;
  }
  // The optional block size comes before the optional sample rate, and their bytes join raw in
  // stream order, as the CRC-8 needs.
  if (bs_code == 6 || bs_code == 7) {
    FLAC__uint32 x;
    if (!FLAC__bitreader_read_raw_uint32(p->input, &x, bs_code == 6 ? 8 : 16)) return false;
    if (bs_code == 6) {
      raw[rawlen++] = static_cast<FLAC__byte>(x);
    } else {
      raw[rawlen++] = static_cast<FLAC__byte>(x >> 8);
      raw[rawlen++] = static_cast<FLAC__byte>(x);
    }
    // Stored less one: 191 means 192 samples.
    h.blocksize = x + 1;
  }
  if (sr_code >= 12 && sr_code <= 14) {
    FLAC__uint32 x;
    if (!FLAC__bitreader_read_raw_uint32(p->input, &x, sr_code == 12 ? 8 : 16)) return false;
    if (sr_code == 12) {
      raw[rawlen++] = static_cast<FLAC__byte>(x);
      // Code 12 counts in kHz, 13 in Hz and 14 in tens of Hz: 44 gives 44000, and 4410 under code
      // 14 gives 44100.
      h.sample_rate = x * 1000;
    } else {
      raw[rawlen++] = static_cast<FLAC__byte>(x >> 8);
      raw[rawlen++] = static_cast<FLAC__byte>(x);
      h.sample_rate = sr_code == 13 ? x : x * 10;
    }
  }
  FLAC__uint32 crc8;
  if (!FLAC__bitreader_read_raw_uint32(p->input, &crc8, 8)) return false;
  h.crc = static_cast<FLAC__uint8>(crc8);
  if (FLAC__crc8(raw, rawlen) != crc8) return resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER);

  // Cleared for each header, so that a size learned from a frame that was then dropped does not
  // carry over to the next one.
  p->next_fixed_block_size = 0;
  if (h.number_type == FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER) {
    const FLAC__uint64 frame_number = h.number.frame_number;
    h.number_type = FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
    if (p->fixed_block_size != 0) {
      // The stream's block size is used and not the frame's own, since the last frame may be
      // shorter: frame 10 in a stream of 4096-sample blocks starts at 40960 even if it holds only
      // 1000 samples.
      h.number.sample_number = p->fixed_block_size * frame_number;
    } else if (p->has_stream_info) {
      if (si.min_blocksize == si.max_blocksize) {
        h.number.sample_number = si.min_blocksize * frame_number;
        // Only proposed here; read_frame takes it over as fixed_block_size once the frame has been
        // read to its end.
        p->next_fixed_block_size = si.max_blocksize;
      } else {
        unparseable = true;
      }
    } else if (frame_number == 0) {
      h.number.sample_number = 0;
      // Without STREAMINFO, frame 0 sets the block size by which later frame numbers are
      // multiplied.
      p->next_fixed_block_size = h.blocksize;
    } else {
      h.number.sample_number = static_cast<FLAC__uint64>(h.blocksize) * frame_number;
    }
  }
  if (unparseable) return resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
  return true;
}

bool allocate_output(FLAC__StreamDecoder *decoder, FLAC__uint32 size, FLAC__uint32 channels) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  // Both limits must hold. If there is room for 2 channels of 4096 and a frame brings 6 channels
  // of 1152, the arrays are rebuilt as 6 of 4096.
  if (size <= p->output_capacity && channels <= p->output_channels) return true;
  // Grown to the largest block and channel count met so far, so later frames allocate nothing.
  if (size < p->output_capacity) size = p->output_capacity;
  if (channels < p->output_channels) channels = p->output_channels;
  for (unsigned i = 0; i < FLAC__MAX_CHANNELS; ++i) {
    free(p->output_block[i]);
    free(p->residual_block[i]);
    p->output_block[i] = p->residual_block[i] = nullptr;
    p->output[i] = p->residual[i] = nullptr;
  }
  // Zero until the new arrays are complete: after a failed allocation the next call then allocates
  // again instead of using null arrays.
  p->output_capacity = p->output_channels = 0;
  for (unsigned i = 0; i < channels; ++i) {
    FLAC__int32 *aligned;
    if (!FLAC__memory_alloc_aligned_int32_array(size + sorvane::kOutputGuardWords, &p->output_block[i], &aligned) ||
        !FLAC__memory_alloc_aligned_int32_array(size, &p->residual_block[i], &p->residual[i])) {
      set_state(decoder, FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR);
      return false;
    }
    memset(aligned, 0, sizeof(FLAC__int32) * sorvane::kOutputGuardWords);
    // The samples start behind the guard words, so a block of 4096 takes 4100 words and
    // output[i][-1] to output[i][-4] read as 0. Freeing goes through output_block, not through
    // this pointer.
    p->output[i] = aligned + sorvane::kOutputGuardWords;
  }
  p->output_capacity = size;
  p->output_channels = channels;
  return true;
}

// The partitioned residual of one subframe into the channel's residual array.
bool read_residual(FLAC__StreamDecoder *decoder, unsigned channel, unsigned predictor_order,
                   FLAC__EntropyCodingMethod *method, bool *dropped) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__uint32 x;
  if (!FLAC__bitreader_read_raw_uint32(p->input, &x, 2)) return false;
  if (x > FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2) {
    *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
    return true;
  }
  method->type = static_cast<FLAC__EntropyCodingMethodType>(x);
  FLAC__uint32 order;
  if (!FLAC__bitreader_read_raw_uint32(p->input, &order, 4)) return false;
  const FLAC__uint32 blocksize = p->frame.header.blocksize;
  // Partitions must tile the block exactly, or values from an earlier frame would be restored.
  if (blocksize % (1u << order) != 0) {
    *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
    return true;
  }
  // 4096 samples in order 4 make 16 partitions of 256. With predictor order 8 the first holds 248
  // values, since the warm-up samples have no residual, which gives 4088 in all.
  const FLAC__uint32 partition_samples = order > 0 ? blocksize >> order : blocksize - predictor_order;
  if ((order > 0 && partition_samples < predictor_order) || (order == 0 && blocksize < predictor_order)) {
    *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
    return true;
  }
  FLAC__EntropyCodingMethod_PartitionedRiceContents *contents = &p->partitioned_rice_contents[channel];
  // Must come before the loop, which writes one parameter and one raw_bits entry per partition,
  // 2^order of them.
  if (!FLAC__format_entropy_coding_method_partitioned_rice_contents_ensure_size(
          contents, order > kMinRicePartitionCapacity ? order : kMinRicePartitionCapacity)) {
    set_state(decoder, FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR);
    return false;
  }
  method->data.partitioned_rice.order = order;
  method->data.partitioned_rice.contents = contents;
  const bool rice2 = method->type == FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2;
  const unsigned parameter_bits = rice2 ? 5 : 4;
  // A parameter with all its bits set is no Rice parameter: it says that the partition holds plain
  // signed values of a width given in the next 5 bits.
  const FLAC__uint32 escape = rice2 ? 31 : 15;
  FLAC__int32 *residual = p->residual[channel];
  FLAC__uint32 sample = 0;
  const FLAC__uint32 partitions = 1u << order;
  for (FLAC__uint32 part = 0; part < partitions; ++part) {
    FLAC__uint32 parameter;
    if (!FLAC__bitreader_read_raw_uint32(p->input, &parameter, parameter_bits)) return false;
    contents->parameters[part] = parameter;
    const FLAC__uint32 n = (order == 0 || part > 0) ? partition_samples : partition_samples - predictor_order;
    if (parameter < escape) {
      contents->raw_bits[part] = 0;
      // Also run when the frame is not fully decoded: the codes vary in length, so the next
      // partition can be found only by reading this one.
      if (!p->read_rice_block(p->input, residual + sample, n, parameter)) return false;
    } else {
      FLAC__uint32 width;
      if (!FLAC__bitreader_read_raw_uint32(p->input, &width, 5)) return false;
      contents->raw_bits[part] = width;
      for (FLAC__uint32 i = 0; i < n; ++i) {
        if (!FLAC__bitreader_read_raw_int32(p->input, &residual[sample + i], width)) return false;
      }
    }
    sample += n;
  }
  return true;
}

// One subframe. Returns false when input ended or memory ran out; *dropped when the frame was given up.
bool read_subframe(FLAC__StreamDecoder *decoder, unsigned channel, unsigned width, bool do_full_decode, bool *dropped) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  FLAC__Subframe *sub = &p->frame.subframes[channel];
  const FLAC__uint32 blocksize = p->frame.header.blocksize;
  FLAC__uint32 x;
  if (!FLAC__bitreader_read_raw_uint32(p->input, &x, 8)) return false;
  const bool wasted_flag = (x & 1) != 0;
  // With the flag cleared the type stays shifted left by one, so the tests below compare with
  // twice the type: x == 2 is type 1.
  x &= 0xFE;
  sub->wasted_bits = 0;
  if (wasted_flag) {
    unsigned u;
    if (!FLAC__bitreader_read_unary_unsigned(p->input, &u)) return false;
    // Every bit of the sample wasted leaves no field to read: a damaged stream.
    if (u + 1 >= width || u >= kMaxSubframeWidth) {
      *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
      return true;
    }
    // The unary count is stored less one: u = 2 means 3 wasted bits, and a 16-bit subframe is then
    // read with 13. The shift at the end of this function puts the zeros back.
    sub->wasted_bits = u + 1;
    width -= sub->wasted_bits;
  }
  FLAC__int32 *out = p->output[channel];
  if (x & 0x80) {
    *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
    return true;
  }
  if (x == 0) {
    sub->type = FLAC__SUBFRAME_TYPE_CONSTANT;
    FLAC__int32 v;
    if (!FLAC__bitreader_read_raw_int32(p->input, &v, width)) return false;
    sub->data.constant.value = v;
    if (do_full_decode)
      for (FLAC__uint32 i = 0; i < blocksize; ++i) out[i] = v;
  } else if (x == 2) {
    sub->type = FLAC__SUBFRAME_TYPE_VERBATIM;
    // Read into the residual array and copied, so that verbatim.data keeps the values as stored
    // while the output is later shifted and decorrelated.
    FLAC__int32 *r = p->residual[channel];
    for (FLAC__uint32 i = 0; i < blocksize; ++i) {
      if (!FLAC__bitreader_read_raw_int32(p->input, &r[i], width)) return false;
    }
    sub->data.verbatim.data = r;
    if (do_full_decode) memcpy(out, r, sizeof(FLAC__int32) * blocksize);
  } else if (x >= 0x10 && x <= 0x18) {
    sub->type = FLAC__SUBFRAME_TYPE_FIXED;
    FLAC__Subframe_Fixed &f = sub->data.fixed;
    // x from 0x10 to 0x18 gives order 0 to 4.
    f.order = (x >> 1) & 7;
    for (unsigned i = 0; i < f.order; ++i) {
      if (!FLAC__bitreader_read_raw_int32(p->input, &f.warmup[i], width)) return false;
    }
    if (!read_residual(decoder, channel, f.order, &f.entropy_coding_method, dropped)) return false;
    // The frame was already reported and the state set by resync; going on would read subframe
    // data from the wrong place.
    if (*dropped) return true;
    f.residual = p->residual[channel];
    if (do_full_decode) {
      // The warm-up samples go in first because the restore step predicts from the samples in
      // front of the address it is given.
      memcpy(out, f.warmup, sizeof(FLAC__int32) * f.order);
      p->restore_fixed(f.residual, blocksize - f.order, f.order, out + f.order);
    }
  } else if (x >= 0x40) {
    sub->type = FLAC__SUBFRAME_TYPE_LPC;
    FLAC__Subframe_LPC &l = sub->data.lpc;
    // x from 0x40 to 0x7E gives order 1 to 32.
    l.order = ((x >> 1) & 31) + 1;
    for (unsigned i = 0; i < l.order; ++i) {
      if (!FLAC__bitreader_read_raw_int32(p->input, &l.warmup[i], width)) return false;
    }
    FLAC__uint32 precision;
    if (!FLAC__bitreader_read_raw_uint32(p->input, &precision, 4)) return false;
    if (precision == 15) {
      *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
      return true;
    }
    l.qlp_coeff_precision = precision + 1;
    FLAC__int32 shift;
    if (!FLAC__bitreader_read_raw_int32(p->input, &shift, 5)) return false;
    for (unsigned i = 0; i < l.order; ++i) {
      if (!FLAC__bitreader_read_raw_int32(p->input, &l.qlp_coeff[i], l.qlp_coeff_precision)) return false;
    }
    // A negative shift has no meaning in the format.
    if (shift < 0) {
      *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
      return true;
    }
    l.quantization_level = shift;
    if (!read_residual(decoder, channel, l.order, &l.entropy_coding_method, dropped)) return false;
    if (*dropped) return true;
    l.residual = p->residual[channel];
    if (do_full_decode) {
      memcpy(out, l.warmup, sizeof(FLAC__int32) * l.order);
      sorvane::LpcRestore restore;
      // An upper estimate of the bits a prediction sum needs. Width 16, precision 12 and order 8
      // give 16 + 12 + 3 = 31, so 32-bit sums do; a 17-bit side channel with precision 14 gives 34
      // and needs the wide routine.
      if (width + l.qlp_coeff_precision + FLAC__bitmath_ilog2(l.order) > 32) {
        restore = p->restore_signal_wide;
      } else if (width > 16 || l.qlp_coeff_precision > 16) {
        restore = p->restore_signal;
      } else {
        restore = l.order <= 8 ? p->restore_signal_16bit_order8 : p->restore_signal_16bit;
      }
      restore(l.residual, blocksize - l.order, l.qlp_coeff, l.order, l.quantization_level, out + l.order);
    }
  } else {
    *dropped = resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
    return true;
  }
  // Must come after the restore step, which works on the narrowed samples, and before
  // undo_decorrelation, which combines the channels at full scale.
  if (do_full_decode && sub->wasted_bits > 0) {
    for (FLAC__uint32 i = 0; i < blocksize; ++i)
      out[i] = static_cast<FLAC__int32>(static_cast<FLAC__uint32>(out[i]) << sub->wasted_bits);
  }
  return true;
}

void undo_decorrelation(FLAC__StreamDecoderPrivate *p) {
  const FLAC__FrameHeader &h = p->frame.header;
  FLAC__int32 *a = p->output[0], *b = p->output[1];
  const FLAC__uint32 n = h.blocksize;
  switch (h.channel_assignment) {
    case FLAC__CHANNEL_ASSIGNMENT_LEFT_SIDE:
      // The side channel is left minus right: left 10 and side 3 give right 7. It sits in b here
      // and is overwritten by the right channel.
      for (FLAC__uint32 i = 0; i < n; ++i)
        b[i] = static_cast<FLAC__int32>(static_cast<FLAC__uint32>(a[i]) - static_cast<FLAC__uint32>(b[i]));
      break;
    case FLAC__CHANNEL_ASSIGNMENT_RIGHT_SIDE:
      // Here the side channel comes first, in a: side 3 and right 7 give left 10.
      for (FLAC__uint32 i = 0; i < n; ++i)
        a[i] = static_cast<FLAC__int32>(static_cast<FLAC__uint32>(a[i]) + static_cast<FLAC__uint32>(b[i]));
      break;
    case FLAC__CHANNEL_ASSIGNMENT_MID_SIDE:
      // With mid = 2a + (side & 1): (mid + side) / 2 = a + (side >> 1) + (side & 1) and
      // (mid - side) / 2 = a - (side >> 1) exactly, so 32-bit wrapping sums give the low bits of the wide ones.
      for (FLAC__uint32 i = 0; i < n; ++i) {
        const FLAC__uint32 mid = static_cast<FLAC__uint32>(a[i]);
        const FLAC__int32 side = b[i];
        const FLAC__uint32 half = static_cast<FLAC__uint32>(side >> 1);
        // Left 10 and right 7 are stored as mid 8 and side 3. half is 1, so a = 8 + 1 + 1 = 10 and
        // b = 8 - 1 = 7; the added low bit restores what halving the sum had lost.
        a[i] = static_cast<FLAC__int32>(mid + half + (static_cast<FLAC__uint32>(side) & 1));
        b[i] = static_cast<FLAC__int32>(mid - half);
      }
      break;
    default: break;
  }
}

}  // namespace

namespace sorvane {

FLAC__bool read_frame(FLAC__StreamDecoder *decoder, FLAC__bool *got_a_frame, FLAC__bool do_full_decode) {
  FLAC__StreamDecoderPrivate *p = priv(decoder);
  *got_a_frame = false;
  // The frame's CRC-16 covers the sync bytes, which were read before this step. The reset must
  // come before the header is read, as the reader adds what it reads from here on.
  const unsigned seed = sorvane::crc16_from_sync(p->header_warmup);
  FLAC__bitreader_reset_read_crc16(p->input, static_cast<FLAC__uint16>(seed));
  if (!read_frame_header(decoder)) return false;
  // read_frame_header also returns true for a header it dropped; only the state tells that from a
  // good one.
  if (decoder->protected_->state == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC) return true;
  FLAC__FrameHeader &h = p->frame.header;
  if (!allocate_output(decoder, h.blocksize, h.channels)) return false;
  for (unsigned ch = 0; ch < h.channels; ++ch) {
    unsigned width = h.bits_per_sample;
    const bool side = (ch == 1 && (h.channel_assignment == FLAC__CHANNEL_ASSIGNMENT_LEFT_SIDE ||
                                   h.channel_assignment == FLAC__CHANNEL_ASSIGNMENT_MID_SIDE)) ||
                      (ch == 0 && h.channel_assignment == FLAC__CHANNEL_ASSIGNMENT_RIGHT_SIDE);
    // The difference of two 16-bit samples can reach 32767 - (-32768) = 65535, which needs 17 bits
    // with its sign.
    if (side) width++;
    // A 33-bit side channel of 32-bit audio does not fit the reader's fields.
    if (width > kMaxSubframeWidth) return resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM);
    bool dropped = false;
    if (!read_subframe(decoder, ch, width, do_full_decode, &dropped)) return false;
    if (dropped) return true;
  }
  if (!FLAC__bitreader_is_consumed_byte_aligned(p->input)) {
    FLAC__uint32 pad;
    if (!FLAC__bitreader_read_raw_uint32(p->input, &pad, FLAC__bitreader_bits_left_for_byte_alignment(p->input)))
      return false;
    // The padding must be zero; anything else means that the subframes were not read where they
    // really lie.
    if (pad != 0) return resync(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC);
  }
  // Taken after the padding, which the CRC covers, and before the footer, which would otherwise be
  // added to it.
  const FLAC__uint16 computed = FLAC__bitreader_get_read_crc16(p->input);
  FLAC__uint32 footer;
  if (!FLAC__bitreader_read_raw_uint32(p->input, &footer, 16)) return false;
  p->frame.footer.crc = static_cast<FLAC__uint16>(footer);
  if (computed == footer) {
    if (do_full_decode) undo_decorrelation(p);
  } else {
    send_error_to_client(decoder, FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH);
    if (do_full_decode) {
      // A frame with a wrong CRC is still delivered, as silence of the same length, so that the
      // audio behind it keeps its place in time.
      for (unsigned ch = 0; ch < h.channels; ++ch) memset(p->output[ch], 0, sizeof(FLAC__int32) * h.blocksize);
    }
  }
  *got_a_frame = true;
  // Reached only by frames read to the end; one dropped on the way does not set the stream's block
  // size.
  if (p->next_fixed_block_size != 0) p->fixed_block_size = p->next_fixed_block_size;
  FLAC__StreamDecoderProtected *pub = decoder->protected_;
  pub->channels = h.channels;
  pub->channel_assignment = h.channel_assignment;
  pub->bits_per_sample = h.bits_per_sample;
  pub->sample_rate = h.sample_rate;
  pub->blocksize = h.blocksize;
  // A position in the stream and not a running count, so it stays right after a seek or a dropped
  // frame. frame_sync compares it with the total.
  p->samples_decoded = h.number.sample_number + h.blocksize;
  if (do_full_decode) {
    const FLAC__int32 *const *buffer = p->output;
    // Any status but CONTINUE ends the step with false, before the state is set to search for the
    // next frame.
    if (write_audio_frame(decoder, &p->frame, buffer) != FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE) return false;
  }
  set_state(decoder, FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
  return true;
}

}  // namespace sorvane

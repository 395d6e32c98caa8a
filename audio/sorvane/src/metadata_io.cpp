// Metadata blocks in files, for the simple iterator and the chains: finding the first block behind an
// ID3v2 tag, block headers and bodies read within their header length and written back, copying ranges,
// and the temporary file that is flushed and renamed over the edited file in one step.
#include "metadata_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sorvane::meta {
namespace {

constexpr size_t kCopyBufferBytes = 65536;  // on the stack; large enough that a copy costs few system calls
constexpr size_t kPaddingChunkBytes = 1024;
constexpr unsigned kStreamInfoBytes = 34;
constexpr unsigned kSeekPointBytes = 18;
constexpr unsigned kApplicationIdBytes = 4;
constexpr unsigned kCatalogBytes = 128;
constexpr unsigned kCueSheetFlagsBytes = 259;  // the CD flag in the top bit of the first, then reserved
constexpr unsigned kTrackIsrcBytes = 12;
constexpr unsigned kTrackFlagsBytes = 14;  // type and pre-emphasis in the first, then reserved
// 8 + 1 + 12 + 14 + 1 = 36 bytes: offset, number, ISRC, flags and index count. It doubles as the
// smallest size a track can have, so a claimed track count can be checked before anything is
// allocated.
constexpr unsigned kTrackMinBytes = 8 + 1 + kTrackIsrcBytes + kTrackFlagsBytes + 1;
// Offset, number and three reserved bytes, 12 in all.
constexpr unsigned kIndexBytes = 8 + 1 + 3;
constexpr unsigned kPictureFixedBytes = 8 * 4;  // the eight 32-bit fields
constexpr char kTempSuffix[] = ".metadata_edit";
constexpr char kRandomSuffix[] = ".XXXXXX";

size_t stdio_read(void *ptr, size_t size, size_t nmemb, FLAC__IOHandle handle) {
  return fread(ptr, size, nmemb, static_cast<FILE *>(handle));
}
size_t stdio_write(const void *ptr, size_t size, size_t nmemb, FLAC__IOHandle handle) {
  return fwrite(ptr, size, nmemb, static_cast<FILE *>(handle));
}
int stdio_seek(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
  // The bounds are checked before the cast, so an offset outside them is refused with -1 instead
  // of being narrowed to off_t.
  if (offset > kMaxOffset || offset < -kMaxOffset - 1) return -1;
  return fseeko(static_cast<FILE *>(handle), static_cast<off_t>(offset), whence);
}
FLAC__int64 stdio_tell(FLAC__IOHandle handle) { return ftello(static_cast<FILE *>(handle)); }
int stdio_eof(FLAC__IOHandle handle) { return feof(static_cast<FILE *>(handle)); }

// Big-endian, for at most four bytes; with more, the first ones would be shifted out of the 32-bit
// result. The bytes 01 2C give 300.
FLAC__uint32 be(const FLAC__byte *p, unsigned bytes) {
  FLAC__uint32 v = 0;
  for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}
// The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
FLAC__uint64 be64(const FLAC__byte *p) { return (FLAC__uint64{be(p, 4)} << 32) | be(p + 4, 4); }
FLAC__uint32 le32(const FLAC__byte *p) {
  // Each byte is made unsigned 32-bit first. Left as a byte it would be promoted to int, and a top
  // byte of 0x80 or more shifted by 24 would not fit one.
  return FLAC__uint32{p[0]} | FLAC__uint32{p[1]} << 8 | FLAC__uint32{p[2]} << 16 | FLAC__uint32{p[3]} << 24;
}
// Writes the low bytes of v, highest first, and drops silently what does not fit: 0x12345 in two
// bytes becomes 23 45. Callers must keep values within their field width.
void put_be(FLAC__byte *out, FLAC__uint64 v, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<FLAC__byte>(v >> (8 * (bytes - 1 - i)));
}
void put_le32(FLAC__byte *out, FLAC__uint32 v) {
  for (unsigned i = 0; i < 4; ++i) out[i] = static_cast<FLAC__byte>(v >> (8 * i));
}

// Reads the fields of one body, never past the length its header gives.
class BodyReader {
 public:
  BodyReader(FLAC__IOHandle handle, FLAC__IOCallback_Read read, FLAC__uint32 length)
      : handle_(handle), read_(read), left_(length) {}

  // Every read of a body passes through here, which is what keeps left_ exact. Asking for more
  // than is left is bad metadata and reads nothing; a short read from the callback is a read
  // error. Neither changes left_.
  bool bytes(void *out, FLAC__uint32 n) {
    if (n > left_) return fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA);
    if (n > 0 && read_(out, 1, n, handle_) != n) return fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
    left_ -= n;
    return true;
  }
  bool u32_be(FLAC__uint32 *v) {
    FLAC__byte b[4];
    if (!bytes(b, 4)) return false;
    *v = be(b, 4);
    return true;
  }
  bool u32_le(FLAC__uint32 *v) {
    FLAC__byte b[4];
    if (!bytes(b, 4)) return false;
    *v = le32(b);
    return true;
  }
  // A buffer of n bytes read, with one zero byte after them; null for 0 when empty_is_null.
  bool buffer(FLAC__byte **out, FLAC__uint32 n, bool empty_is_null) {
    // Checked before malloc, so a length field larger than the rest of the body never leads to an
    // allocation of that size.
    if (n > left_) return fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA);
    if (n == 0 && empty_is_null) {
      *out = nullptr;
      return true;
    }
    *out = static_cast<FLAC__byte *>(malloc(static_cast<size_t>(n) + 1));
    if (*out == nullptr) return fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
    (*out)[n] = 0;
    if (bytes(*out, n)) return true;
    free(*out);
    *out = nullptr;
    return false;
  }
  // Room for count records of at least min_bytes each.
  bool room_for(FLAC__uint32 count, FLAC__uint32 min_bytes) {
    // Multiplied in 64 bits, as a 32-bit product could wrap: 0x40000000 records of 4 bytes would
    // come out as 0 and pass.
    return static_cast<FLAC__uint64>(count) * min_bytes <= left_ ||
           fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA);
  }
  // Always returns false, so a reader can record the reason and leave in one statement. Readers
  // stop at the first failure, which keeps that status the one reported.
  bool fail(Status status) {
    status_ = status;
    return false;
  }
  FLAC__uint32 left() const { return left_; }
  Status status() const { return status_; }

 private:
  FLAC__IOHandle handle_;
  FLAC__IOCallback_Read read_;
  FLAC__uint32 left_;
  Status status_ = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
};

bool read_streaminfo(BodyReader &r, FLAC__StreamMetadata_StreamInfo *si) {
  FLAC__byte b[kStreamInfoBytes];
  if (!r.bytes(b, sizeof b)) return false;
  si->min_blocksize = be(b, 2);
  si->max_blocksize = be(b + 2, 2);
  si->min_framesize = be(b + 4, 3);
  si->max_framesize = be(b + 7, 3);
  // Four fields share 64 bits: 20 for the sample rate, 3 for channels minus one, 5 for bits per
  // sample minus one and 36 for total samples. 44100 Hz, 2 channels and 16 bits begin with the
  // bytes 0A C4 42 F0.
  const FLAC__uint64 packed = be64(b + 10);
  si->sample_rate = static_cast<FLAC__uint32>(packed >> 44);
  si->channels = static_cast<FLAC__uint32>((packed >> 41) & 0x7) + 1;
  si->bits_per_sample = static_cast<FLAC__uint32>((packed >> 36) & 0x1F) + 1;
  si->total_samples = packed & 0xFFFFFFFFFull;
  memcpy(si->md5sum, b + 18, 16);
  return true;
}

bool read_seektable(BodyReader &r, FLAC__StreamMetadata_SeekTable *st) {
  // The count comes from the length alone, so the points always fit the body. A length of 40 gives
  // 2 points and leaves 4 bytes, which read_metadata_block_data_cb_ skips.
  st->num_points = r.left() / kSeekPointBytes;
  // The old pointer is overwritten, not freed, so the block must come in without points of its
  // own.
  st->points = nullptr;
  if (st->num_points == 0) return true;
  st->points = static_cast<FLAC__StreamMetadata_SeekPoint *>(malloc(sizeof(*st->points) * st->num_points));
  if (st->points == nullptr) {
    st->num_points = 0;
    return r.fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
  }
  for (FLAC__uint32 i = 0; i < st->num_points; ++i) {
    FLAC__byte b[kSeekPointBytes];
    if (!r.bytes(b, sizeof b)) return false;
    st->points[i].sample_number = be64(b);
    st->points[i].stream_offset = be64(b + 8);
    st->points[i].frame_samples = be(b + 16, 2);
  }
  return true;
}

bool read_entry(BodyReader &r, FLAC__StreamMetadata_VorbisComment_Entry *entry) {
  // The entry is emptied before anything is read, and its length is set only after its buffer is
  // filled. After a failure it is therefore null with length 0, never a length without data.
  free(entry->entry);
  entry->entry = nullptr;
  entry->length = 0;
  FLAC__uint32 length;
  // Vorbis comment lengths are little-endian, unlike the other integers in FLAC metadata.
  if (!r.u32_le(&length) || !r.buffer(&entry->entry, length, true)) return false;
  entry->length = length;
  return true;
}

bool read_vorbis_comment(BodyReader &r, FLAC__StreamMetadata_VorbisComment *vc) {
  if (!read_entry(r, &vc->vendor_string)) return false;
  FLAC__uint32 count;
  // Each comment takes at least the 4 bytes of its own length, so with 100 bytes left a count
  // above 25 is rejected before the array is allocated.
  if (!r.u32_le(&count) || !r.room_for(count, 4)) return false;
  if (count == 0) return true;
  // Zeroed memory is needed here: read_entry frees the old pointer of each entry, and after a
  // failure halfway the entries not yet reached must be null, since num_comments already covers
  // them.
  vc->comments = static_cast<FLAC__StreamMetadata_VorbisComment_Entry *>(calloc(count, sizeof *vc->comments));
  if (vc->comments == nullptr) return r.fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
  vc->num_comments = count;
  for (FLAC__uint32 i = 0; i < count; ++i)
    if (!read_entry(r, &vc->comments[i])) return false;
  return true;
}

bool read_track(BodyReader &r, FLAC__StreamMetadata_CueSheet_Track *t) {
  FLAC__byte b[kTrackMinBytes];
  if (!r.bytes(b, sizeof b)) return false;
  t->offset = be64(b);
  t->number = b[8];
  memcpy(t->isrc, b + 9, kTrackIsrcBytes);
  // The 12 characters have no terminator in the file, so one is added after them.
  t->isrc[kTrackIsrcBytes] = '\0';
  // Type is the top bit and pre-emphasis the one below: 0x40 means type 0 with pre-emphasis. The
  // other bits are not kept and are written back as zero.
  const FLAC__byte flags = b[9 + kTrackIsrcBytes];
  t->type = (flags >> 7) & 1;
  t->pre_emphasis = (flags >> 6) & 1;
  const FLAC__uint32 indices = b[kTrackMinBytes - 1];
  if (indices == 0) return true;
  if (!r.room_for(indices, kIndexBytes)) return false;
  t->indices = static_cast<FLAC__StreamMetadata_CueSheet_Index *>(calloc(indices, sizeof *t->indices));
  if (t->indices == nullptr) return r.fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
  // Set only once the array exists, so the count never claims indices behind a null pointer.
  t->num_indices = static_cast<FLAC__byte>(indices);
  for (FLAC__uint32 i = 0; i < indices; ++i) {
    FLAC__byte x[kIndexBytes];
    if (!r.bytes(x, sizeof x)) return false;
    t->indices[i].offset = be64(x);
    t->indices[i].number = x[8];
  }
  return true;
}

bool read_cuesheet(BodyReader &r, FLAC__StreamMetadata_CueSheet *cs) {
  // 128 + 8 + 259 + 1 = 396 bytes, read in one piece; the last one is the track count, so there
  // are at most 255 tracks.
  FLAC__byte head[kCatalogBytes + 8 + kCueSheetFlagsBytes + 1];
  if (!r.bytes(head, sizeof head)) return false;
  memcpy(cs->media_catalog_number, head, kCatalogBytes);
  cs->media_catalog_number[kCatalogBytes] = '\0';
  cs->lead_in = be64(head + kCatalogBytes);
  cs->is_cd = (head[kCatalogBytes + 8] & 0x80) != 0;
  const FLAC__uint32 tracks = head[sizeof head - 1];
  if (tracks == 0) return true;
  if (!r.room_for(tracks, kTrackMinBytes)) return false;
  // Zeroed, so that tracks not yet read when a later one fails have no indices and a null pointer.
  cs->tracks = static_cast<FLAC__StreamMetadata_CueSheet_Track *>(calloc(tracks, sizeof *cs->tracks));
  if (cs->tracks == nullptr) return r.fail(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
  cs->num_tracks = tracks;
  for (FLAC__uint32 i = 0; i < tracks; ++i)
    if (!read_track(r, &cs->tracks[i])) return false;
  return true;
}

bool read_picture(BodyReader &r, FLAC__StreamMetadata_Picture *p) {
  FLAC__uint32 type, length;
  if (!r.u32_be(&type)) return false;
  p->type = static_cast<FLAC__StreamMetadata_Picture_Type>(static_cast<FLAC__int32>(type));
  // Each old buffer is freed and its pointer cleared before the next read that can fail, so an
  // early return leaves no dangling pointer in the picture.
  free(p->mime_type);
  p->mime_type = nullptr;
  FLAC__byte *mime = nullptr;
  // An empty text becomes a one-byte empty string rather than null, because picture_length and the
  // writer call strlen on it.
  if (!r.u32_be(&length) || !r.buffer(&mime, length, false)) return false;
  p->mime_type = reinterpret_cast<char *>(mime);
  free(p->description);
  p->description = nullptr;
  if (!r.u32_be(&length) || !r.buffer(&p->description, length, false)) return false;
  if (!r.u32_be(&p->width) || !r.u32_be(&p->height) || !r.u32_be(&p->depth) || !r.u32_be(&p->colors)) return false;
  free(p->data);
  p->data = nullptr;
  if (!r.u32_be(&length) || !r.buffer(&p->data, length, false)) return false;
  // Stored only after the data is read, so a failed read does not put the new length next to a
  // null pointer.
  p->data_length = length;
  return true;
}

// The size a PICTURE is written back as: its texts end at their first zero byte.
FLAC__uint32 picture_length(const FLAC__StreamMetadata_Picture &p) {
  // A MIME field of 10 bytes holding "image/png" and a zero byte counts as 9. The writer measures
  // the texts with the same strlen, so header and body agree.
  return kPictureFixedBytes + static_cast<FLAC__uint32>(strlen(p.mime_type)) +
         static_cast<FLAC__uint32>(strlen(reinterpret_cast<const char *>(p.description))) + p.data_length;
}

bool write_all(FLAC__IOHandle handle, FLAC__IOCallback_Write write, const void *data, size_t n) {
  // With n of 0 the callback is not called at all; empty entries hold a null pointer, and a
  // callback returning 0 could not be told from a failure.
  return n == 0 || write(data, 1, n, handle) == n;
}

bool write_entry(FLAC__IOHandle h, FLAC__IOCallback_Write w, const FLAC__StreamMetadata_VorbisComment_Entry &e) {
  FLAC__byte b[4];
  put_le32(b, e.length);
  return write_all(h, w, b, 4) && write_all(h, w, e.entry, e.length);
}

}  // namespace

FLAC__IOCallbacks stdio_callbacks() {
  // The close callback is null: these callbacks never close the FILE, which stays with whoever
  // opened it.
  return FLAC__IOCallbacks{stdio_read, stdio_write, stdio_seek, stdio_tell, stdio_eof, nullptr};
}

FirstBlock seek_to_first_metadata_block_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Read read,
                                            FLAC__IOCallback_Seek seek) {
  FLAC__byte b[4];
  // A short count alone does not tell a failed read from a file that is too short. Clearing errno
  // first makes any nonzero value afterwards belong to this read.
  errno = 0;
  size_t n = read(b, 1, 4, handle);
  if (errno != 0) return FirstBlock::read_error;
  if (n < 4) return FirstBlock::not_flac;
  if (memcmp(b, "ID3", 3) == 0) {
    // The four bytes read were "ID3" and the major version. Skipping the revision and the flags
    // leads to the tag size.
    if (seek(handle, 2, SEEK_CUR) < 0) return FirstBlock::seek_error;
    FLAC__uint32 size = 0;
    for (unsigned i = 0; i < 4; ++i) {
      FLAC__byte x;
      if (read(&x, 1, 1, handle) != 1 || (x & 0x80) != 0) return FirstBlock::read_error;
      // The size holds 7 bits in each byte, with the top bit clear; a byte with it set ends the
      // search with read_error. 00 00 02 01 gives 2 * 128 + 1 = 257, counted from the end of the
      // 10-byte tag header.
      size = (size << 7) | x;
    }
    if (seek(handle, size, SEEK_CUR) < 0) return FirstBlock::seek_error;
    errno = 0;
    n = read(b, 1, 4, handle);
    if (errno != 0) return FirstBlock::read_error;
    if (n < 4) return FirstBlock::not_flac;
  }
  // On found, the handle stands just behind the stream marker, at the first block header, where
  // read_metadata_block_header_cb_ can go on.
  return memcmp(b, FLAC__STREAM_SYNC_STRING, 4) == 0 ? FirstBlock::found : FirstBlock::not_flac;
}

FLAC__bool read_metadata_block_header_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Read read, BlockHeader *header) {
  // The first byte holds the last-block flag in its top bit and the type in the other seven; a
  // 24-bit length follows, so a body is at most 16777215 bytes.
  FLAC__byte b[kHeaderBytes];
  if (read(b, 1, kHeaderBytes, handle) != kHeaderBytes) return false;
  header->is_last = (b[0] & 0x80) != 0;
  header->type = b[0] & 0x7F;
  header->length = be(b + 1, 3);
  return true;
}

void pack_metadata_block_header(FLAC__bool is_last, unsigned type, FLAC__uint32 length, FLAC__byte out[4]) {
  // The inverse of the header reader. Type 4, not last, with length 300 gives 04 00 01 2C. Type
  // and length are cut to their 7 and 24 bits, so a longer length would be written wrapped.
  out[0] = static_cast<FLAC__byte>((is_last ? 0x80 : 0) | (type & 0x7F));
  put_be(out + 1, length & 0xFFFFFF, 3);
}

Status read_metadata_block_data_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Read read, FLAC__IOCallback_Seek seek,
                                    FLAC__StreamMetadata *block, FLAC__uint32 header_length) {
  // block->type must be set before the call, as it selects the union member to fill. On success
  // the handle ends exactly header_length bytes further on, at the next header; after a failure
  // its position is wherever reading stopped.
  BodyReader r(handle, read, header_length);
  bool ok = true;
  switch (block->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: ok = read_streaminfo(r, &block->data.stream_info); break;
    case FLAC__METADATA_TYPE_PADDING: break;
    case FLAC__METADATA_TYPE_APPLICATION: {
      FLAC__StreamMetadata_Application &a = block->data.application;
      // r.left() is evaluated after the id has been taken, so it is the length of the data alone.
      // A body shorter than 4 bytes fails as bad metadata.
      ok = r.bytes(a.id, kApplicationIdBytes) && r.buffer(&a.data, r.left(), true);
      break;
    }
    case FLAC__METADATA_TYPE_SEEKTABLE: ok = read_seektable(r, &block->data.seek_table); break;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: ok = read_vorbis_comment(r, &block->data.vorbis_comment); break;
    case FLAC__METADATA_TYPE_CUESHEET: ok = read_cuesheet(r, &block->data.cue_sheet); break;
    case FLAC__METADATA_TYPE_PICTURE: ok = read_picture(r, &block->data.picture); break;
    default: ok = r.buffer(&block->data.unknown.data, r.left(), true); break;
  }
  if (!ok) return r.status();
  // What the fields leave of the body (all of a PADDING block) is passed over.
  if (r.left() > 0 && seek(handle, r.left(), SEEK_CUR) != 0) return FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR;
  // The length is what the block takes when written back, which can be less than header_length: a
  // seek table of 40 bytes becomes 36. The seek above does not change r.left(), so the skipped
  // bytes are still subtracted. Callers that need the size in the file must keep header_length.
  block->length = block->type == FLAC__METADATA_TYPE_PADDING   ? header_length
                  : block->type == FLAC__METADATA_TYPE_PICTURE ? picture_length(block->data.picture)
                                                               : header_length - r.left();
  return FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
}

FLAC__bool write_metadata_block_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Write write,
                                    const FLAC__StreamMetadata *block) {
  FLAC__byte header[kHeaderBytes];
  // The header states block->length while most bodies are written from their fields, so the length
  // must match the fields before this call or the next block would not be found where the header
  // says.
  pack_metadata_block_header(block->is_last, block->type, block->length, header);
  return write_all(handle, write, header, sizeof header) && write_metadata_block_data_cb_(handle, write, block);
}

FLAC__bool write_metadata_block_data_cb_(FLAC__IOHandle h, FLAC__IOCallback_Write w,
                                         const FLAC__StreamMetadata *block) {
  // PADDING, APPLICATION and unknown types take their size from block->length; the others ignore
  // it and write what their counts and strings hold.
  switch (block->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
      const FLAC__StreamMetadata_StreamInfo &si = block->data.stream_info;
      FLAC__byte b[kStreamInfoBytes];
      put_be(b, si.min_blocksize, 2);
      put_be(b + 2, si.max_blocksize, 2);
      put_be(b + 4, si.min_framesize, 3);
      put_be(b + 7, si.max_framesize, 3);
      // Only total_samples is masked. Channels must be 1 to 8 and bits per sample 1 to 32, or the
      // bits would spill into the neighbouring fields.
      const FLAC__uint64 packed = (FLAC__uint64{si.sample_rate} << 44) | (FLAC__uint64{si.channels - 1} << 41) |
                                  (FLAC__uint64{si.bits_per_sample - 1} << 36) | (si.total_samples & 0xFFFFFFFFFull);
      put_be(b + 10, packed, 8);
      memcpy(b + 18, si.md5sum, 16);
      return write_all(h, w, b, sizeof b);
    }
    case FLAC__METADATA_TYPE_PADDING: {
      static const FLAC__byte zeroes[kPaddingChunkBytes] = {};
      // 2500 bytes go out as 1024, 1024 and 452; a length of 0 writes nothing and succeeds.
      for (FLAC__uint32 left = block->length; left > 0;) {
        const size_t n = left < kPaddingChunkBytes ? left : kPaddingChunkBytes;
        if (!write_all(h, w, zeroes, n)) return false;
        left -= static_cast<FLAC__uint32>(n);
      }
      return true;
    }
    case FLAC__METADATA_TYPE_APPLICATION:
      return write_all(h, w, block->data.application.id, kApplicationIdBytes) &&
             (block->length <= kApplicationIdBytes ||
              write_all(h, w, block->data.application.data, block->length - kApplicationIdBytes));
    case FLAC__METADATA_TYPE_SEEKTABLE:
      for (FLAC__uint32 i = 0; i < block->data.seek_table.num_points; ++i) {
        const FLAC__StreamMetadata_SeekPoint &p = block->data.seek_table.points[i];
        FLAC__byte b[kSeekPointBytes];
        put_be(b, p.sample_number, 8);
        put_be(b + 8, p.stream_offset, 8);
        put_be(b + 16, p.frame_samples, 2);
        if (!write_all(h, w, b, sizeof b)) return false;
      }
      return true;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
      const FLAC__StreamMetadata_VorbisComment &vc = block->data.vorbis_comment;
      FLAC__byte b[4];
      put_le32(b, vc.num_comments);
      // Order matters: the vendor string comes before the comment count.
      if (!write_entry(h, w, vc.vendor_string) || !write_all(h, w, b, 4)) return false;
      for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
        if (!write_entry(h, w, vc.comments[i])) return false;
      return true;
    }
    case FLAC__METADATA_TYPE_CUESHEET: {
      const FLAC__StreamMetadata_CueSheet &cs = block->data.cue_sheet;
      // Zeroed, so the reserved bytes that are not set below go out as zero; the track and index
      // buffers rely on the same.
      FLAC__byte head[kCatalogBytes + 8 + kCueSheetFlagsBytes + 1] = {};
      memcpy(head, cs.media_catalog_number, kCatalogBytes);
      put_be(head + kCatalogBytes, cs.lead_in, 8);
      head[kCatalogBytes + 8] = cs.is_cd ? 0x80 : 0;
      head[sizeof head - 1] = static_cast<FLAC__byte>(cs.num_tracks);
      if (!write_all(h, w, head, sizeof head)) return false;
      for (FLAC__uint32 i = 0; i < cs.num_tracks; ++i) {
        const FLAC__StreamMetadata_CueSheet_Track &t = cs.tracks[i];
        FLAC__byte b[kTrackMinBytes] = {};
        put_be(b, t.offset, 8);
        b[8] = t.number;
        memcpy(b + 9, t.isrc, kTrackIsrcBytes);
        b[9 + kTrackIsrcBytes] = static_cast<FLAC__byte>((t.type << 7) | (t.pre_emphasis << 6));
        b[kTrackMinBytes - 1] = t.num_indices;
        if (!write_all(h, w, b, sizeof b)) return false;
        for (unsigned j = 0; j < t.num_indices; ++j) {
          FLAC__byte x[kIndexBytes] = {};
          put_be(x, t.indices[j].offset, 8);
          x[8] = t.indices[j].number;
          if (!write_all(h, w, x, sizeof x)) return false;
        }
      }
      return true;
    }
    case FLAC__METADATA_TYPE_PICTURE: {
      const FLAC__StreamMetadata_Picture &p = block->data.picture;
      const auto mime = static_cast<FLAC__uint32>(strlen(p.mime_type));
      const auto description = static_cast<FLAC__uint32>(strlen(reinterpret_cast<const char *>(p.description)));
      // Reused for each group of numbers; 16 bytes hold the largest, the four 32-bit fields from
      // width to colors.
      FLAC__byte b[16];
      put_be(b, static_cast<FLAC__uint32>(p.type), 4);
      put_be(b + 4, mime, 4);
      if (!write_all(h, w, b, 8) || !write_all(h, w, p.mime_type, mime)) return false;
      put_be(b, description, 4);
      if (!write_all(h, w, b, 4) || !write_all(h, w, p.description, description)) return false;
      put_be(b, p.width, 4);
      put_be(b + 4, p.height, 4);
      put_be(b + 8, p.depth, 4);
      put_be(b + 12, p.colors, 4);
      if (!write_all(h, w, b, 16)) return false;
      put_be(b, p.data_length, 4);
      return write_all(h, w, b, 4) && write_all(h, w, p.data, p.data_length);
    }
    default: return write_all(h, w, block->data.unknown.data, block->length);
  }
}

FLAC__bool copy_n_bytes_from_file_cb_(FLAC__IOHandle source, FLAC__IOCallback_Read read, FLAC__IOHandle destination,
                                      FLAC__IOCallback_Write write, FLAC__int64 bytes, Status *status) {
  FLAC__byte buffer[kCopyBufferBytes];
  while (bytes > 0) {
    // 150000 bytes are copied as 65536, 65536 and 18928. The size is compared in 64 bits before
    // the cast, and a count of 0 or less copies nothing and succeeds.
    const size_t n = bytes < static_cast<FLAC__int64>(sizeof buffer) ? static_cast<size_t>(bytes) : sizeof buffer;
    // The caller promised this many bytes, so reaching the end early is an error here, unlike in
    // copy_remaining_bytes_from_file_cb_.
    if (read(buffer, 1, n, source) != n) {
      *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR;
      return false;
    }
    if (write(buffer, 1, n, destination) != n) {
      *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR;
      return false;
    }
    bytes -= static_cast<FLAC__int64>(n);
  }
  return true;
}

FLAC__bool copy_remaining_bytes_from_file_cb_(FLAC__IOHandle source, FLAC__IOCallback_Read read,
                                              FLAC__IOCallback_Eof eof, FLAC__IOHandle destination,
                                              FLAC__IOCallback_Write write, Status *status) {
  FLAC__byte buffer[kCopyBufferBytes];
  while (!eof(source)) {
    const size_t n = read(buffer, 1, sizeof buffer, source);
    // A short last block is normal and is written below. When the rest is an exact multiple of the
    // buffer, one more read returns 0 and sets the end flag, which ends the loop; only 0 bytes
    // without that flag is a failure.
    if (n == 0 && !eof(source)) {
      *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR;
      return false;
    }
    if (n > 0 && write(buffer, 1, n, destination) != n) {
      *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR;
      return false;
    }
  }
  return true;
}

// Must be called before any other operation on the stream, as setvbuf requires. The null buffer
// leaves the allocation to the library.
void buffer_for_copying(FILE *file) { setvbuf(file, nullptr, _IOFBF, kCopyBufferBytes); }

FLAC__bool open_tempfile_(const char *path, FILE **tempfile, char **tempfile_path, Status *status) {
  const size_t length = strlen(path);
  // The zero byte is counted once, through kRandomSuffix: "a.flac" needs 6 + 14 + 8 = 28 bytes.
  const size_t room = length + sizeof kTempSuffix - 1 + sizeof kRandomSuffix;
  char *name = static_cast<char *>(malloc(room));
  if (name == nullptr) {
    *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  // The name extends the full path, so the temporary file lies in the directory of the edited one.
  // rename cannot cross file systems, and within one it replaces the target atomically.
  memcpy(name, path, length);
  memcpy(name + length, kTempSuffix, sizeof kTempSuffix - 1);
  memcpy(name + length + sizeof kTempSuffix - 1, kRandomSuffix, sizeof kRandomSuffix);
  // mkstemp creates the file with O_CREAT | O_EXCL and mode 0600: nothing planted at the name is followed.
  const int fd = mkstemp(name);
  if (fd < 0) {
    free(name);
    *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE;
    return false;
  }
  *tempfile = fdopen(fd, "w+b");
  if (*tempfile == nullptr) {
    // No stream has taken over the descriptor yet, so it is closed directly.
    close(fd);
    unlink(name);
    free(name);
    *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE;
    return false;
  }
  // The stream is new and unused at this point, as buffer_for_copying needs. From here the caller
  // holds both stream and name and gives them up through transport_tempfile_ or cleanup_tempfile_.
  buffer_for_copying(*tempfile);
  *tempfile_path = name;
  return true;
}

void cleanup_tempfile_(FILE **tempfile, char **tempfile_path) {
  // Both pointers are tested and then cleared, so this may be called again, or with only one of
  // them set.
  if (*tempfile != nullptr) {
    fclose(*tempfile);
    *tempfile = nullptr;
  }
  if (*tempfile_path != nullptr) {
    unlink(*tempfile_path);
    free(*tempfile_path);
    *tempfile_path = nullptr;
  }
}

FLAC__bool transport_tempfile_(const char *path, FILE **tempfile, char **tempfile_path, Status *status) {
  FILE *f = *tempfile;
  struct stat original;
  // mkstemp made the file with mode 0600, so it takes the original's permissions before the
  // rename; otherwise the edited file would become private to its owner. 07777 drops the file type
  // bits.
  if (stat(path, &original) == 0) fchmod(fileno(f), original.st_mode & 07777);
  // fflush hands the buffered bytes to the kernel and fsync puts them on disk. Both come before
  // the rename, so a crash cannot leave the path naming a file whose content was never stored.
  const bool flushed = fflush(f) == 0 && fsync(fileno(f)) == 0;
  *tempfile = nullptr;
  // fclose releases the stream even when it fails, which is why the caller's pointer is cleared
  // first: the cleanup then only unlinks and frees the name and does not close twice.
  if (fclose(f) != 0 || !flushed) {
    cleanup_tempfile_(tempfile, tempfile_path);
    *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR;
    return false;
  }
  if (rename(*tempfile_path, path) != 0) {
    free(*tempfile_path);
    *tempfile_path = nullptr;
    *status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_RENAME_ERROR;
    return false;
  }
  free(*tempfile_path);
  *tempfile_path = nullptr;
  // The rename is durable once the directory holding it is.
  const char *slash = strrchr(path, '/');
  // "music/a.flac" gives "music", "/a.flac" gives "/" by keeping one character, and a name without
  // a slash is in the current directory.
  char *directory = slash == nullptr ? nullptr : strndup(path, slash == path ? 1 : static_cast<size_t>(slash - path));
  const int dir = open(directory != nullptr ? directory : ".", O_RDONLY | O_DIRECTORY);
  free(directory);
  // The new file is already in place here, so a directory that cannot be opened or synced does not
  // turn the result into a failure.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

FLAC__int64 file_size_(FILE *file) {
  struct stat stats;
  // Asks the descriptor, so bytes still in the stream's buffer are not counted; flush first after
  // writing.
  return fstat(fileno(file), &stats) == 0 ? static_cast<FLAC__int64>(stats.st_size) : -1;
}

char *resolve_path_(const char *path, Status *status) {
  // realpath allocates the result, which the caller must free. It follows symbolic links, which
  // matters because rename on a link's own path would replace the link and not the file behind it.
  char *resolved = realpath(path, nullptr);
  if (resolved == nullptr)
    *status = errno == ENOMEM ? FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR
                              : FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE;
  return resolved;
}

// Results are not checked or reported, so a mode or time that cannot be set is left as it is.
void set_file_stats_(const char *path, const struct stat *stats) {
  chmod(path, stats->st_mode & 07777);
  // utimensat expects the access time first, then the modification time.
  const struct timespec times[2] = {stats->st_atim, stats->st_mtim};
  utimensat(AT_FDCWD, path, times, 0);
}

FLAC__Metadata_ChainStatus chain_status_of(Status status) {
  // The two libFLAC enums have the same values from OK up to MEMORY_ALLOCATION_ERROR, so a cast is
  // enough up to there; anything above becomes INTERNAL_ERROR.
  return status <= FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR
             ? static_cast<FLAC__Metadata_ChainStatus>(status)
             : FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR;
}

}  // namespace sorvane::meta

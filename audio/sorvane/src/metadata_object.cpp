// Metadata block objects: creation with defaults, deep copies, deletion, comparison and the body editors,
// each of which keeps the length equal to the size the body takes in a stream. An editor that fails leaves
// the object as it was.
#include <cstdlib>
#include <cstring>

#include "sorvane.h"

namespace {

using Entry = FLAC__StreamMetadata_VorbisComment_Entry;
using Track = FLAC__StreamMetadata_CueSheet_Track;
using Index = FLAC__StreamMetadata_CueSheet_Index;
using SeekPoint = FLAC__StreamMetadata_SeekPoint;

// The block lengths below are sizes in a FLAC stream, not sizes of the C structs. Block headers
// are not counted, and struct padding never enters these sums, so they must not be replaced by
// sizeof.
constexpr FLAC__uint32 kStreamInfoLength = 34;
constexpr FLAC__uint32 kApplicationIdBytes = 4;
// Eight bytes of sample number, eight of stream offset and two of frame samples make the 18.
constexpr FLAC__uint32 kSeekPointBytes = 18;
constexpr FLAC__uint32 kCueSheetBytes = 396;
constexpr FLAC__uint32 kTrackBytes = 36;
constexpr FLAC__uint32 kIndexBytes = 12;
// This covers the eight 32-bit fields: type, the two text lengths, width, height, depth, colors
// and data length. The text and the image bytes are added by the setters.
constexpr FLAC__uint32 kPictureBytes = 32;
constexpr FLAC__uint32 kCommentCountBytes = 8;  // vendor length and comment count
// Each comment is preceded by its own 32-bit length. The vendor string's length field is already
// part of kCommentCountBytes.
constexpr FLAC__uint32 kEntryLengthBytes = 4;
constexpr FLAC__uint32 kMaxCueCount = 255;  // track and index counts travel in 8 bits
// Samples per second, used to turn sample offsets into whole seconds for the disc id.
constexpr unsigned kCddbRate = 44100;

// A copy of n bytes in a block of at least one byte.
FLAC__byte *dup_bytes(const void *src, size_t n) {
  // malloc(0) may return null, so one byte is requested instead. Callers can then read a null
  // result as a failed allocation, even when they copy an empty block.
  auto *p = static_cast<FLAC__byte *>(malloc(n == 0 ? 1 : n));
  if (p != nullptr && n > 0) memcpy(p, src, n);
  return p;
}

// The terminator is part of the copy, so an empty string still gives an owned, non-null block of
// one byte.
char *dup_text(const char *s) { return reinterpret_cast<char *>(dup_bytes(s, strlen(s) + 1)); }

// Entries keep a zero byte after their bytes.
bool copy_entry(Entry *dst, const Entry &src) {
  // A null source gives a null entry of length 0, and that counts as success. Whatever dst held
  // before is overwritten without being freed, so a caller that replaces an entry has to keep the
  // old pointer itself.
  if (src.entry == nullptr) {
    *dst = {0, nullptr};
    return true;
  }
  // The length is widened before the one is added, so that with a 64-bit size_t a length of
  // 0xFFFFFFFF does not wrap round to a request for zero bytes.
  auto *p = static_cast<FLAC__byte *>(malloc(static_cast<size_t>(src.length) + 1));
  if (p == nullptr) return false;
  memcpy(p, src.entry, src.length);
  p[src.length] = 0;
  *dst = {src.length, p};
  return true;
}

// Changes the element count of a plain array. It knows nothing of blocks that the elements own, so
// a caller that drops elements with pointers in them has to free those first. The count field
// beside the array is left for the caller to update.
template <typename T> bool resize_array(T **array, FLAC__uint32 old_count, FLAC__uint32 new_count) {
  // Zero elements are represented by a null array, and this case avoids realloc with size 0, whose
  // result varies between libraries.
  if (new_count == 0) {
    free(*array);
    *array = nullptr;
    return true;
  }
  // The result goes into a local first: if realloc fails, *array still points to the old block
  // with its contents intact.
  auto *p = static_cast<T *>(realloc(*array, static_cast<size_t>(new_count) * sizeof(T)));
  if (p == nullptr) return false;
  // New elements start as zero bytes, so the pointers in them are null and can be passed to free
  // or replaced like those of a filled element.
  if (new_count > old_count) memset(p + old_count, 0, static_cast<size_t>(new_count - old_count) * sizeof(T));
  *array = p;
  return true;
}

// Recounts from scratch, so it must run after each change to the vendor string, a comment or the
// count. A 10-byte vendor string with comments of 7 and 9 bytes gives 8 + 10 + (4 + 7) + (4 + 9) =
// 42.
void vorbiscomment_calculate_length(FLAC__StreamMetadata *object) {
  const FLAC__StreamMetadata_VorbisComment &vc = object->data.vorbis_comment;
  FLAC__uint32 length = kCommentCountBytes + vc.vendor_string.length;
  for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) length += kEntryLengthBytes + vc.comments[i].length;
  object->length = length;
}

// Recounts the whole sheet from num_tracks and each track's num_indices. Two tracks, one with two
// indices and one with none, give 396 + 2 * 36 + 2 * 12 = 492.
void cuesheet_calculate_length(FLAC__StreamMetadata *object) {
  const FLAC__StreamMetadata_CueSheet &cs = object->data.cue_sheet;
  FLAC__uint32 length = kCueSheetBytes + kTrackBytes * cs.num_tracks;
  for (FLAC__uint32 i = 0; i < cs.num_tracks; ++i) length += kIndexBytes * cs.tracks[i].num_indices;
  object->length = length;
}

// Frees the bytes of entries from up to but not including to. The pointers are left dangling, so
// the caller must drop these entries, by freeing the array or lowering the count, before anything
// reads them again.
void free_entries(Entry *entries, FLAC__uint32 from, FLAC__uint32 to) {
  for (FLAC__uint32 i = from; i < to; ++i) free(entries[i].entry);
}

// Works on the half-open range from..to like free_entries, and likewise leaves the pointers for
// the caller to discard.
void free_track_indices(Track *tracks, FLAC__uint32 from, FLAC__uint32 to) {
  for (FLAC__uint32 i = from; i < to; ++i) free(tracks[i].indices);
}

bool clone_track_into(Track *dst, const Track &src) {
  *dst = src;
  // The struct assignment has just copied the source's pointer. Clearing it at once means that a
  // failed allocation leaves dst owning nothing, and that freeing dst can never free the source's
  // indices.
  dst->indices = nullptr;
  if (src.indices != nullptr && src.num_indices > 0) {
    dst->indices = reinterpret_cast<Index *>(dup_bytes(src.indices, src.num_indices * sizeof(Index)));
    if (dst->indices == nullptr) return false;
  }
  return true;
}

// Stores src in *dst (copying it or taking the caller's block over), then frees what *dst held.
bool set_entry(FLAC__StreamMetadata *object, Entry *dst, const Entry &src, bool copy) {
  // The old bytes are kept until the new entry is in place. A failure therefore leaves *dst as it
  // was, and when copying, src may even be the entry that dst holds now.
  FLAC__byte *old = dst->entry;
  // A copied entry without bytes is stored as null instead of as an empty block. With copy unset,
  // a non-null block of length 0 is still taken over.
  if (src.entry == nullptr || (copy && src.length == 0)) {
    *dst = {0, nullptr};
  } else if (copy) {
    if (!copy_entry(dst, src)) return false;
  } else {
    // The caller's block may have no room for the closing zero byte, so it is grown by one. After
    // success the block may have moved and belongs to the object, so the caller must not use or
    // free its pointer. After failure it still belongs to the caller.
    auto *p = static_cast<FLAC__byte *>(realloc(src.entry, static_cast<size_t>(src.length) + 1));
    if (p == nullptr) return false;
    p[src.length] = 0;
    *dst = {src.length, p};
  }
  free(old);
  vorbiscomment_calculate_length(object);
  return true;
}

// Compares exactly n bytes and looks for no terminator, so both sides must have at least n.
bool ascii_equal_nocase(const FLAC__byte *a, const char *b, FLAC__uint32 n) {
  for (FLAC__uint32 i = 0; i < n; ++i) {
    // Only the ASCII letters a to z are folded, independent of the locale: 't' (116) becomes 'T'
    // (84). Other bytes, such as those of UTF-8 sequences, must match exactly.
    auto fold = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
    // b is read through unsigned char because a plain char may be signed; a byte of 0x80 or more
    // would then become a huge unsigned value and never match the same byte in a.
    if (fold(a[i]) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool bytes_equal(const void *a, const void *b, size_t n) {
  // Null equals only null. A null pointer and a non-null block of zero bytes count as different,
  // and memcmp is never handed a null pointer.
  if (a == nullptr || b == nullptr) return a == b;
  return memcmp(a, b, n) == 0;
}

bool entries_equal(const Entry &a, const Entry &b) {
  if (a.length != b.length) return false;
  return bytes_equal(a.entry, b.entry, a.length);
}

bool texts_equal(const void *a, const void *b) {
  // The same pointer, or null on both sides, is equal without reading any text. After this test a
  // single null means the texts differ.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

bool cuesheets_equal(const FLAC__StreamMetadata_CueSheet &a, const FLAC__StreamMetadata_CueSheet &b) {
  // The catalog number is compared as text up to its terminator, whereas the ISRC further down is
  // compared over its whole array. The track counts have to match before the loop, which uses one
  // index for both arrays.
  if (strcmp(a.media_catalog_number, b.media_catalog_number) != 0 || a.lead_in != b.lead_in || a.is_cd != b.is_cd ||
      a.num_tracks != b.num_tracks)
    return false;
  if (a.tracks == nullptr || b.tracks == nullptr) return a.tracks == b.tracks;
  for (FLAC__uint32 i = 0; i < a.num_tracks; ++i) {
    const Track &x = a.tracks[i], &y = b.tracks[i];
    // Fields are compared one by one, because the structs hold pointers and may hold padding bytes
    // that differ between equal tracks.
    if (x.offset != y.offset || x.number != y.number || memcmp(x.isrc, y.isrc, sizeof x.isrc) != 0 ||
        x.type != y.type || x.pre_emphasis != y.pre_emphasis || x.num_indices != y.num_indices)
      return false;
    if (x.indices == nullptr || y.indices == nullptr) {
      // Two tracks that both lack an index array are equal here and the loop moves on; if just one
      // lacks it, the sheets differ.
      if (x.indices != y.indices) return false;
      continue;
    }
    for (unsigned j = 0; j < x.num_indices; ++j) {
      if (x.indices[j].offset != y.indices[j].offset || x.indices[j].number != y.indices[j].number) return false;
    }
  }
  return true;
}

// Gives the start of a track in whole seconds, taken from the index numbered 1. That index is
// looked for in the first two places, since an index 0 may come before it. Without one the result
// is 0.
FLAC__uint32 index01_offset(const FLAC__StreamMetadata_CueSheet &cs, const Track &t) {
  if (t.num_indices == 0) return 0;
  FLAC__uint64 offset = 0;
  if (t.indices[0].number == 1) {
    // Index offsets count from the start of the track and track offsets from the end of the
    // lead-in, so all three are added to get the position on the disc.
    offset = t.indices[0].offset + t.offset + cs.lead_in;
  } else if (t.num_indices > 1 && t.indices[1].number == 1) {
    offset = t.indices[1].offset + t.offset + cs.lead_in;
  }
  // The division comes after the sum, so the fraction is dropped once: 88200 + 44099 samples give
  // 132299 / 44100 = 2 seconds.
  return static_cast<FLAC__uint32>(offset / kCddbRate);
}

// Adds up the decimal digits: 302 gives 3 + 0 + 2 = 5, and 0 gives 0.
FLAC__uint32 digit_sum(FLAC__uint32 v) {
  FLAC__uint32 sum = 0;
  for (; v > 0; v /= 10) sum += v % 10;
  return sum;
}

}  // namespace

extern "C" {

FLAC__StreamMetadata *FLAC__metadata_object_new(FLAC__MetadataType type) {
  // The cast to unsigned makes a negative value large, so this one comparison turns away both ends
  // of the range.
  if (static_cast<unsigned>(type) > FLAC__MAX_METADATA_TYPE_CODE) return nullptr;
  // Zeroed memory is the default state: null pointers, zero counts and is_last unset. Types
  // without a case of their own in the switch, such as padding and the seek table, start with
  // length 0.
  auto *object = static_cast<FLAC__StreamMetadata *>(calloc(1, sizeof(FLAC__StreamMetadata)));
  if (object == nullptr) return nullptr;
  object->type = type;
  switch (type) {
    case FLAC__METADATA_TYPE_STREAMINFO: object->length = kStreamInfoLength; break;
    case FLAC__METADATA_TYPE_APPLICATION: object->length = kApplicationIdBytes; break;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
      // copy_entry only reads from its source, so casting away const here does not lead to a write
      // into the string literal.
      const Entry vendor = {static_cast<FLAC__uint32>(strlen(FLAC__VENDOR_STRING)),
                            reinterpret_cast<FLAC__byte *>(const_cast<char *>(FLAC__VENDOR_STRING))};
      if (!copy_entry(&object->data.vorbis_comment.vendor_string, vendor)) {
        free(object);
        return nullptr;
      }
      vorbiscomment_calculate_length(object);
      break;
    }
    case FLAC__METADATA_TYPE_CUESHEET: object->length = kCueSheetBytes; break;
    case FLAC__METADATA_TYPE_PICTURE: {
      FLAC__StreamMetadata_Picture &p = object->data.picture;
      p.type = FLAC__STREAM_METADATA_PICTURE_TYPE_OTHER;
      // Both texts start as owned empty strings instead of null, which adds nothing to the length
      // but lets readers use them as C strings straight away.
      p.mime_type = dup_text("");
      p.description = reinterpret_cast<FLAC__byte *>(dup_text(""));
      if (p.mime_type == nullptr || p.description == nullptr) {
        // Either of the two may have been allocated, and free accepts null, so one path serves
        // both failures.
        free(p.mime_type);
        free(p.description);
        free(object);
        return nullptr;
      }
      object->length = kPictureBytes;
      break;
    }
    default: break;
  }
  return object;
}

FLAC__StreamMetadata *FLAC__metadata_object_clone(const FLAC__StreamMetadata *object) {
  // The copy starts zeroed so that at every later point it can be given to
  // FLAC__metadata_object_delete, however far the filling got. Each case below must keep it in
  // that state before it sets ok to false.
  auto *to = static_cast<FLAC__StreamMetadata *>(calloc(1, sizeof(FLAC__StreamMetadata)));
  if (to == nullptr) return nullptr;
  to->type = object->type;
  to->is_last = object->is_last;
  to->length = object->length;
  bool ok = true;
  switch (object->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: to->data.stream_info = object->data.stream_info; break;
    case FLAC__METADATA_TYPE_PADDING: break;
    case FLAC__METADATA_TYPE_APPLICATION: {
      // The data size is the length minus the four id bytes, which would wrap round for a smaller
      // length. Nothing but the object itself is allocated yet, so a plain free is enough.
      if (object->length < kApplicationIdBytes) {
        free(to);
        return nullptr;
      }
      const FLAC__StreamMetadata_Application &a = object->data.application;
      memcpy(to->data.application.id, a.id, sizeof a.id);
      if (a.data != nullptr && object->length > kApplicationIdBytes) {
        to->data.application.data = dup_bytes(a.data, object->length - kApplicationIdBytes);
        ok = to->data.application.data != nullptr;
      }
      break;
    }
    case FLAC__METADATA_TYPE_SEEKTABLE: {
      const FLAC__StreamMetadata_SeekTable &s = object->data.seek_table;
      to->data.seek_table.num_points = s.num_points;
      if (s.points != nullptr && s.num_points > 0) {
        to->data.seek_table.points = reinterpret_cast<SeekPoint *>(
            dup_bytes(s.points, static_cast<size_t>(s.num_points) * sizeof(SeekPoint)));
        ok = to->data.seek_table.points != nullptr;
      }
      break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
      const FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
      FLAC__StreamMetadata_VorbisComment &w = to->data.vorbis_comment;
      ok = copy_entry(&w.vendor_string, v.vendor_string);
      if (ok && v.comments != nullptr && v.num_comments > 0) {
        // calloc matters here: if a later entry cannot be copied, the remaining ones are null and
        // the cleanup can free all of them.
        w.comments = static_cast<Entry *>(calloc(v.num_comments, sizeof(Entry)));
        ok = w.comments != nullptr;
        // The count is set before the entries are copied, because the cleanup walks num_comments
        // entries and would otherwise leak those already made.
        if (ok) w.num_comments = v.num_comments;
        for (FLAC__uint32 i = 0; ok && i < v.num_comments; ++i) ok = copy_entry(&w.comments[i], v.comments[i]);
      }
      break;
    }
    case FLAC__METADATA_TYPE_CUESHEET: {
      const FLAC__StreamMetadata_CueSheet &c = object->data.cue_sheet;
      FLAC__StreamMetadata_CueSheet &d = to->data.cue_sheet;
      d = c;
      // The assignment copied the pointer to the source's tracks. It has to be cleared before
      // anything can fail, or the cleanup would free the tracks of the original.
      d.tracks = nullptr;
      d.num_tracks = 0;
      if (c.tracks != nullptr && c.num_tracks > 0) {
        d.tracks = static_cast<Track *>(calloc(c.num_tracks, sizeof(Track)));
        ok = d.tracks != nullptr;
        if (ok) d.num_tracks = c.num_tracks;
        for (FLAC__uint32 i = 0; ok && i < c.num_tracks; ++i) ok = clone_track_into(&d.tracks[i], c.tracks[i]);
      } else {
        d.num_tracks = c.num_tracks;
      }
      break;
    }
    case FLAC__METADATA_TYPE_PICTURE: {
      const FLAC__StreamMetadata_Picture &p = object->data.picture;
      FLAC__StreamMetadata_Picture &q = to->data.picture;
      q = p;
      // As with the tracks, the three pointers copied from the source are cleared before the first
      // allocation, so a failure cannot free the source's blocks.
      q.mime_type = nullptr;
      q.description = nullptr;
      q.data = nullptr;
      if (p.mime_type != nullptr) ok = (q.mime_type = dup_text(p.mime_type)) != nullptr;
      if (ok && p.description != nullptr) {
        q.description = reinterpret_cast<FLAC__byte *>(dup_text(reinterpret_cast<const char *>(p.description)));
        ok = q.description != nullptr;
      }
      // A non-null block with data_length 0 is copied as well and stays non-null, so the clone
      // still compares equal to its source.
      if (ok && p.data != nullptr) ok = (q.data = dup_bytes(p.data, p.data_length)) != nullptr;
      break;
    }
    default:
      if (object->data.unknown.data != nullptr) {
        to->data.unknown.data = dup_bytes(object->data.unknown.data, object->length);
        ok = to->data.unknown.data != nullptr;
      }
      break;
  }
  if (!ok) {
    // The type was set at the start, so the deletion takes the matching case and frees the parts
    // that were made.
    FLAC__metadata_object_delete(to);
    return nullptr;
  }
  return to;
}

// Frees what the body owns but not the object itself. Pointers are set to null afterwards, so a
// second call does no harm. The object's length is not changed.
void FLAC__metadata_object_delete_data(FLAC__StreamMetadata *object) {
  switch (object->type) {
    case FLAC__METADATA_TYPE_STREAMINFO:
    case FLAC__METADATA_TYPE_PADDING: break;
    case FLAC__METADATA_TYPE_APPLICATION:
      free(object->data.application.data);
      object->data.application.data = nullptr;
      break;
    case FLAC__METADATA_TYPE_SEEKTABLE:
      free(object->data.seek_table.points);
      object->data.seek_table.points = nullptr;
      break;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
      FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
      free(v.vendor_string.entry);
      v.vendor_string.entry = nullptr;
      // The entries' bytes go first, while the array that holds their pointers still exists.
      if (v.comments != nullptr) free_entries(v.comments, 0, v.num_comments);
      free(v.comments);
      v.comments = nullptr;
      v.num_comments = 0;
      break;
    }
    case FLAC__METADATA_TYPE_CUESHEET: {
      FLAC__StreamMetadata_CueSheet &c = object->data.cue_sheet;
      if (c.tracks != nullptr) free_track_indices(c.tracks, 0, c.num_tracks);
      free(c.tracks);
      c.tracks = nullptr;
      c.num_tracks = 0;
      break;
    }
    case FLAC__METADATA_TYPE_PICTURE: {
      FLAC__StreamMetadata_Picture &p = object->data.picture;
      free(p.mime_type);
      free(p.description);
      free(p.data);
      p.mime_type = nullptr;
      p.description = nullptr;
      p.data = nullptr;
      break;
    }
    default:
      free(object->data.unknown.data);
      object->data.unknown.data = nullptr;
      break;
  }
}

void FLAC__metadata_object_delete(FLAC__StreamMetadata *object) {
  if (object == nullptr) return;
  FLAC__metadata_object_delete_data(object);
  free(object);
}

// Compares contents, not addresses. The is_last flag and the length take part too, so two blocks
// with the same body differ if just one of them is marked as last.
FLAC__bool FLAC__metadata_object_is_equal(const FLAC__StreamMetadata *block1, const FLAC__StreamMetadata *block2) {
  if (block1->type != block2->type || block1->is_last != block2->is_last || block1->length != block2->length)
    return false;
  switch (block1->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
      const FLAC__StreamMetadata_StreamInfo &a = block1->data.stream_info, &b = block2->data.stream_info;
      return a.min_blocksize == b.min_blocksize && a.max_blocksize == b.max_blocksize &&
             a.min_framesize == b.min_framesize && a.max_framesize == b.max_framesize &&
             a.sample_rate == b.sample_rate && a.channels == b.channels && a.bits_per_sample == b.bits_per_sample &&
             a.total_samples == b.total_samples && memcmp(a.md5sum, b.md5sum, sizeof a.md5sum) == 0;
    }
    // Padding has no contents to compare; the type, flag and length checked above decide it.
    case FLAC__METADATA_TYPE_PADDING: return true;
    case FLAC__METADATA_TYPE_APPLICATION: {
      const FLAC__StreamMetadata_Application &a = block1->data.application, &b = block2->data.application;
      if (memcmp(a.id, b.id, sizeof a.id) != 0) return false;
      // The data size comes from the block length, which was found equal for both blocks. A length
      // of four or less compares zero bytes instead of wrapping round.
      return bytes_equal(a.data, b.data,
                         block1->length > kApplicationIdBytes ? block1->length - kApplicationIdBytes : 0);
    }
    case FLAC__METADATA_TYPE_SEEKTABLE: {
      const FLAC__StreamMetadata_SeekTable &a = block1->data.seek_table, &b = block2->data.seek_table;
      if (a.num_points != b.num_points) return false;
      if (a.points == nullptr || b.points == nullptr) return a.points == b.points;
      for (FLAC__uint32 i = 0; i < a.num_points; ++i) {
        if (a.points[i].sample_number != b.points[i].sample_number ||
            a.points[i].stream_offset != b.points[i].stream_offset ||
            a.points[i].frame_samples != b.points[i].frame_samples)
          return false;
      }
      return true;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
      const FLAC__StreamMetadata_VorbisComment &a = block1->data.vorbis_comment, &b = block2->data.vorbis_comment;
      if (!entries_equal(a.vendor_string, b.vendor_string) || a.num_comments != b.num_comments) return false;
      if (a.comments == nullptr || b.comments == nullptr) return a.comments == b.comments;
      for (FLAC__uint32 i = 0; i < a.num_comments; ++i)
        if (!entries_equal(a.comments[i], b.comments[i])) return false;
      return true;
    }
    case FLAC__METADATA_TYPE_CUESHEET: return cuesheets_equal(block1->data.cue_sheet, block2->data.cue_sheet);
    case FLAC__METADATA_TYPE_PICTURE: {
      const FLAC__StreamMetadata_Picture &a = block1->data.picture, &b = block2->data.picture;
      return a.type == b.type && texts_equal(a.mime_type, b.mime_type) && texts_equal(a.description, b.description) &&
             a.width == b.width && a.height == b.height && a.depth == b.depth && a.colors == b.colors &&
             a.data_length == b.data_length && (a.data == b.data || bytes_equal(a.data, b.data, a.data_length));
    }
    default: return bytes_equal(block1->data.unknown.data, block2->data.unknown.data, block1->length);
  }
}

FLAC__bool FLAC__metadata_object_application_set_data(FLAC__StreamMetadata *object, FLAC__byte *data,
                                                      FLAC__uint32 length, FLAC__bool copy) {
  FLAC__byte *stored = data;
  if (copy) {
    // The copy is made before the old data is freed, so a failed allocation changes nothing, and
    // data may point into the block now stored. With copy unset, the object takes the caller's
    // block and later frees it.
    stored = (data == nullptr || length == 0) ? nullptr : dup_bytes(data, length);
    if (data != nullptr && length > 0 && stored == nullptr) return false;
  }
  free(object->data.application.data);
  object->data.application.data = stored;
  object->length = length + kApplicationIdBytes;
  return true;
}

FLAC__bool FLAC__metadata_object_seektable_resize_points(FLAC__StreamMetadata *object, FLAC__uint32 new_num_points) {
  FLAC__StreamMetadata_SeekTable &s = object->data.seek_table;
  // Keeps the byte length within 32 bits: at most 238609294 points, which take 4294967292 bytes.
  if (new_num_points > 0xFFFFFFFFu / kSeekPointBytes) return false;
  if (!resize_array(&s.points, s.points == nullptr ? 0 : s.num_points, new_num_points)) return false;
  // The zero bytes from resize_array would read as real points at sample 0, so the added ones are
  // turned into placeholders.
  for (FLAC__uint32 i = s.points == nullptr ? 0 : s.num_points; i < new_num_points; ++i) {
    s.points[i] = {FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER, 0, 0};
  }
  s.num_points = new_num_points;
  object->length = kSeekPointBytes * new_num_points;
  return true;
}

void FLAC__metadata_object_seektable_set_point(FLAC__StreamMetadata *object, FLAC__uint32 point_num,
                                               FLAC__StreamMetadata_SeekPoint point) {
  // point_num must be below num_points; it is not checked here. The length stays the same because
  // one point replaces another.
  object->data.seek_table.points[point_num] = point;
}

FLAC__bool FLAC__metadata_object_seektable_insert_point(FLAC__StreamMetadata *object, FLAC__uint32 point_num,
                                                        FLAC__StreamMetadata_SeekPoint point) {
  FLAC__StreamMetadata_SeekTable &s = object->data.seek_table;
  // The resize raises num_points and may move the array, so the points are looked up again through
  // s afterwards. point_num may equal the old count, which appends.
  if (!FLAC__metadata_object_seektable_resize_points(object, s.num_points + 1)) return false;
  // num_points already includes the new slot, hence the minus one. With 4 points and an insertion
  // at 1, it is now 5, and 5 - 1 - 1 = 3 points move up.
  memmove(&s.points[point_num + 1], &s.points[point_num], (s.num_points - 1 - point_num) * sizeof(SeekPoint));
  s.points[point_num] = point;
  return true;
}

FLAC__bool FLAC__metadata_object_seektable_delete_point(FLAC__StreamMetadata *object, FLAC__uint32 point_num) {
  FLAC__StreamMetadata_SeekTable &s = object->data.seek_table;
  // Closes the gap first, so that the slot cut off by the resize is the last one. Removing point 1
  // of 4 moves 4 - 1 - 1 = 2 points down.
  memmove(&s.points[point_num], &s.points[point_num + 1], (s.num_points - 1 - point_num) * sizeof(SeekPoint));
  return FLAC__metadata_object_seektable_resize_points(object, s.num_points - 1);
}

FLAC__bool FLAC__metadata_object_seektable_is_legal(const FLAC__StreamMetadata *object) {
  return FLAC__format_seektable_is_legal(&object->data.seek_table);
}

FLAC__bool FLAC__metadata_object_seektable_template_append_placeholders(FLAC__StreamMetadata *object,
                                                                        FLAC__uint32 num) {
  if (num == 0) return true;
  // Added in 64 bits so that a sum beyond the 32-bit range is seen and refused instead of wrapping
  // to a small count, which would shrink the table.
  const FLAC__uint64 total = static_cast<FLAC__uint64>(object->data.seek_table.num_points) + num;
  if (total > 0xFFFFFFFFu) return false;
  return FLAC__metadata_object_seektable_resize_points(object, static_cast<FLAC__uint32>(total));
}

FLAC__bool FLAC__metadata_object_seektable_template_append_point(FLAC__StreamMetadata *object,
                                                                 FLAC__uint64 sample_number) {
  return FLAC__metadata_object_seektable_template_append_points(object, &sample_number, 1);
}

FLAC__bool FLAC__metadata_object_seektable_template_append_points(FLAC__StreamMetadata *object,
                                                                  FLAC__uint64 sample_numbers[], FLAC__uint32 num) {
  if (num == 0) return true;
  // The old count must be read before the placeholders are appended, since it marks where the new
  // points begin.
  const FLAC__uint32 old = object->data.seek_table.num_points;
  if (!FLAC__metadata_object_seektable_template_append_placeholders(object, num)) return false;
  // Only the sample numbers are known for a template; stream offset and frame samples stay 0.
  // Points are appended in the order given, so the table may need sorting afterwards.
  for (FLAC__uint32 i = 0; i < num; ++i) object->data.seek_table.points[old + i] = {sample_numbers[i], 0, 0};
  return true;
}

FLAC__bool FLAC__metadata_object_seektable_template_append_spaced_points(FLAC__StreamMetadata *object, FLAC__uint32 num,
                                                                         FLAC__uint64 total_samples) {
  if (num == 0 || total_samples == 0) return true;
  const FLAC__uint32 old = object->data.seek_table.num_points;
  if (!FLAC__metadata_object_seektable_template_append_placeholders(object, num)) return false;
  for (FLAC__uint32 j = 0; j < num; ++j) {
    // Multiplying before dividing spreads the rounding: 10 samples over 4 points give 0, 2, 5, 7,
    // where a fixed step of 2 would end at 6. The 128-bit product cannot overflow for 64-bit
    // totals. The result stays below total_samples because j is below num.
    const auto sample = static_cast<FLAC__uint64>(static_cast<unsigned __int128>(total_samples) * j / num);
    object->data.seek_table.points[old + j] = {sample, 0, 0};
  }
  return true;
}

FLAC__bool FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(FLAC__StreamMetadata *object,
                                                                                    FLAC__uint32 samples,
                                                                                    FLAC__uint64 total_samples) {
  if (samples == 0 || total_samples == 0) return true;
  // Rounds up, so that a shorter last stretch gets a point too. With 100000 samples and a spacing
  // of 44100 this is 144099 / 44100 = 3, giving points at 0, 44100 and 88200.
  const FLAC__uint64 num = (total_samples + samples - 1) / samples;
  if (num > 0xFFFFFFFFu) return false;
  const FLAC__uint32 old = object->data.seek_table.num_points;
  if (!FLAC__metadata_object_seektable_template_append_placeholders(object, static_cast<FLAC__uint32>(num)))
    return false;
  for (FLAC__uint32 j = 0; j < num; ++j) {
    // The spacing is widened before the multiplication, as the product soon exceeds 32 bits.
    object->data.seek_table.points[old + j] = {static_cast<FLAC__uint64>(samples) * j, 0, 0};
  }
  return true;
}

FLAC__bool FLAC__metadata_object_seektable_template_sort(FLAC__StreamMetadata *object, FLAC__bool compact) {
  // The sort returns the number of unique points. Compacting cuts the table to that many;
  // otherwise its size and length stay as they were.
  const FLAC__uint32 unique = FLAC__format_seektable_sort(&object->data.seek_table);
  return compact ? FLAC__metadata_object_seektable_resize_points(object, unique) : true;
}

FLAC__bool FLAC__metadata_object_vorbiscomment_set_vendor_string(FLAC__StreamMetadata *object, Entry entry,
                                                                 FLAC__bool copy) {
  // A null entry skips the check and clears the vendor string. The check runs before set_entry, so
  // a refused entry has not been taken over and still belongs to the caller.
  if (entry.entry != nullptr && !FLAC__format_vorbiscomment_entry_value_is_legal(entry.entry, entry.length))
    return false;
  return set_entry(object, &object->data.vorbis_comment.vendor_string, entry, copy);
}

FLAC__bool FLAC__metadata_object_vorbiscomment_resize_comments(FLAC__StreamMetadata *object,
                                                               FLAC__uint32 new_num_comments) {
  FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
  // There is no array and none is wanted, so nothing changes and the length needs no recount.
  if (v.comments == nullptr && new_num_comments == 0) return true;
  const FLAC__uint32 old = v.comments == nullptr ? 0 : v.num_comments;
  if (new_num_comments < old) {
    // Shrinking cannot fail: a smaller block that cannot be had leaves the larger one in place.
    free_entries(v.comments, new_num_comments, old);
    if (new_num_comments == 0) {
      free(v.comments);
      v.comments = nullptr;
    } else if (auto *p = static_cast<Entry *>(realloc(v.comments, new_num_comments * sizeof(Entry)))) {
      v.comments = p;
    }
  } else if (!resize_array(&v.comments, old, new_num_comments)) {
    return false;
  }
  v.num_comments = new_num_comments;
  vorbiscomment_calculate_length(object);
  return true;
}

FLAC__bool FLAC__metadata_object_vorbiscomment_set_comment(FLAC__StreamMetadata *object, FLAC__uint32 comment_num,
                                                           Entry entry, FLAC__bool copy) {
  // Legality is settled before anything is stored. With copy unset, a false result means the block
  // is still the caller's to free. comment_num must be below num_comments.
  if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length)) return false;
  return set_entry(object, &object->data.vorbis_comment.comments[comment_num], entry, copy);
}

FLAC__bool FLAC__metadata_object_vorbiscomment_insert_comment(FLAC__StreamMetadata *object, FLAC__uint32 comment_num,
                                                              Entry entry, FLAC__bool copy) {
  if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length)) return false;
  FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
  const FLAC__uint32 old = v.num_comments;
  if (!FLAC__metadata_object_vorbiscomment_resize_comments(object, old + 1)) return false;
  // Opens a slot by moving the tail up one place. comment_num may equal the old count, in which
  // case nothing moves and the comment is appended.
  memmove(&v.comments[comment_num + 1], &v.comments[comment_num], (old - comment_num) * sizeof(Entry));
  // After the move the slot still holds the pointer of the entry that went up. Without this reset,
  // set_entry would free those bytes as the old value while the next slot still uses them.
  v.comments[comment_num] = {0, nullptr};
  if (!set_entry(object, &v.comments[comment_num], entry, copy)) {
    // Undoes the insertion: the tail moves back, the last slot is cleared because its pointer now
    // also stands one place lower, and the resize drops it. Without the clearing, the resize would
    // free the last comment's bytes.
    memmove(&v.comments[comment_num], &v.comments[comment_num + 1], (old - comment_num) * sizeof(Entry));
    v.comments[old] = {0, nullptr};
    FLAC__metadata_object_vorbiscomment_resize_comments(object, old);
    return false;
  }
  return true;
}

FLAC__bool FLAC__metadata_object_vorbiscomment_append_comment(FLAC__StreamMetadata *object, Entry entry,
                                                              FLAC__bool copy) {
  return FLAC__metadata_object_vorbiscomment_insert_comment(object, object->data.vorbis_comment.num_comments, entry,
                                                            copy);
}

// Puts the entry where the first comment of the same name stands, or appends it when there is
// none. With all set, later comments of that name are removed. "TITLE=New" replaces "title=Old" in
// place, since names match without regard to case.
FLAC__bool FLAC__metadata_object_vorbiscomment_replace_comment(FLAC__StreamMetadata *object, Entry entry,
                                                               FLAC__bool all, FLAC__bool copy) {
  if (entry.entry == nullptr || !FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length)) return false;
  const auto *eq = static_cast<const FLAC__byte *>(memchr(entry.entry, '=', entry.length));
  if (eq == nullptr) return false;
  // The name is the part before the first '=', so "TITLE=New" has a name length of 5.
  const auto name_length = static_cast<FLAC__uint32>(eq - entry.entry);
  FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
  FLAC__uint32 i = 0;
  while (i < v.num_comments && !FLAC__metadata_object_vorbiscomment_entry_matches(
                                   v.comments[i], reinterpret_cast<const char *>(entry.entry), name_length))
    ++i;
  if (i == v.num_comments) return FLAC__metadata_object_vorbiscomment_append_comment(object, entry, copy);
  if (!FLAC__metadata_object_vorbiscomment_set_comment(object, i, entry, copy)) return false;
  if (!all) return true;
  // The name is read again from the stored comment, because with copy unset the caller's block may
  // have been moved by realloc. The stored bytes stay put while later entries are deleted, as
  // those deletions move entry structs, not the bytes they point to.
  const char *name = reinterpret_cast<const char *>(v.comments[i].entry);
  // j advances only when nothing was deleted, since a deletion brings the next comment into
  // position j.
  for (FLAC__uint32 j = i + 1; j < v.num_comments;) {
    if (FLAC__metadata_object_vorbiscomment_entry_matches(v.comments[j], name, name_length)) {
      if (!FLAC__metadata_object_vorbiscomment_delete_comment(object, j)) return false;
    } else {
      ++j;
    }
  }
  return true;
}

FLAC__bool FLAC__metadata_object_vorbiscomment_delete_comment(FLAC__StreamMetadata *object, FLAC__uint32 comment_num) {
  FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
  free(v.comments[comment_num].entry);
  memmove(&v.comments[comment_num], &v.comments[comment_num + 1], (v.num_comments - 1 - comment_num) * sizeof(Entry));
  // The move left the last entry's pointer in two slots. Clearing the last one keeps the resize
  // from freeing bytes that the slot before it still owns. When the last comment itself is
  // deleted, this clears the pointer just freed.
  v.comments[v.num_comments - 1] = {0, nullptr};
  return FLAC__metadata_object_vorbiscomment_resize_comments(object, v.num_comments - 1);
}

FLAC__bool FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(Entry *entry, const char *field_name,
                                                                          const char *field_value) {
  if (!FLAC__format_vorbiscomment_entry_name_is_legal(field_name)) return false;
  // The value is a C string here; the length 0xFFFFFFFF tells the check to read up to the
  // terminator.
  if (!FLAC__format_vorbiscomment_entry_value_is_legal(reinterpret_cast<const FLAC__byte *>(field_value), 0xFFFFFFFFu))
    return false;
  const size_t nn = strlen(field_name), nv = strlen(field_value);
  // Keeps the length below 0xFFFFFFFF, the value that the check above uses as a marker, and within
  // the 32-bit field.
  if (nn + 1 + nv > 0xFFFFFFFEu) return false;
  // Room for the name, '=', the value and a closing zero. "ARTIST" with "X" gives a length of 6 +
  // 1 + 1 = 8 in a block of 9 bytes. The caller owns the block, and whatever entry pointed to
  // before is not freed.
  auto *p = static_cast<FLAC__byte *>(malloc(nn + 1 + nv + 1));
  if (p == nullptr) return false;
  memcpy(p, field_name, nn);
  p[nn] = '=';
  // One byte more than the value is copied, which brings the terminator along; the entry's length
  // does not count it.
  memcpy(p + nn + 1, field_value, nv + 1);
  entry->length = static_cast<FLAC__uint32>(nn + 1 + nv);
  entry->entry = p;
  return true;
}

FLAC__bool FLAC__metadata_object_vorbiscomment_entry_to_name_value_pair(const Entry entry, char **field_name,
                                                                        char **field_value) {
  if (entry.entry == nullptr || !FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length)) return false;
  // The split is at the first '=', so a value may contain more of them: "A=B=C" gives the name "A"
  // and the value "B=C".
  const auto *eq = static_cast<const FLAC__byte *>(memchr(entry.entry, '=', entry.length));
  if (eq == nullptr) return false;
  const size_t nn = static_cast<size_t>(eq - entry.entry);
  // What is left after the name and the '='. For "A=B=C" that is 5 - 1 - 1 = 3.
  const size_t nv = entry.length - nn - 1;
  char *name = static_cast<char *>(malloc(nn + 1));
  char *value = static_cast<char *>(malloc(nv + 1));
  // Both blocks are tested together and the outputs are written only at the end, so on failure the
  // caller's pointers are untouched and nothing is left to free. On success the caller owns both
  // strings.
  if (name == nullptr || value == nullptr) {
    free(name);
    free(value);
    return false;
  }
  memcpy(name, entry.entry, nn);
  name[nn] = 0;
  memcpy(value, eq + 1, nv);
  value[nv] = 0;
  *field_name = name;
  *field_value = value;
  return true;
}

FLAC__bool FLAC__metadata_object_vorbiscomment_entry_matches(const Entry entry, const char *field_name,
                                                             FLAC__uint32 field_name_length) {
  if (entry.entry == nullptr) return false;
  const auto *eq = static_cast<const FLAC__byte *>(memchr(entry.entry, '=', entry.length));
  // The length test comes first: it stops "ART" from matching "ARTIST" and keeps the comparison
  // inside the entry's bytes. An entry without '=' matches no name.
  return eq != nullptr && static_cast<FLAC__uint32>(eq - entry.entry) == field_name_length &&
         ascii_equal_nocase(entry.entry, field_name, field_name_length);
}

int FLAC__metadata_object_vorbiscomment_find_entry_from(const FLAC__StreamMetadata *object, FLAC__uint32 offset,
                                                        const char *field_name) {
  const auto n = static_cast<FLAC__uint32>(strlen(field_name));
  const FLAC__StreamMetadata_VorbisComment &v = object->data.vorbis_comment;
  // An offset at or beyond the count skips the loop and gives -1. To find the next match, call
  // again with the last result plus one.
  for (FLAC__uint32 i = offset; i < v.num_comments; ++i) {
    if (FLAC__metadata_object_vorbiscomment_entry_matches(v.comments[i], field_name, n)) return static_cast<int>(i);
  }
  return -1;
}

int FLAC__metadata_object_vorbiscomment_remove_entry_matching(FLAC__StreamMetadata *object, const char *field_name) {
  const int i = FLAC__metadata_object_vorbiscomment_find_entry_from(object, 0, field_name);
  if (i < 0) return 0;
  // Removes just the first match. The result is the number removed, 0 or 1, or -1 if the deletion
  // fails.
  return FLAC__metadata_object_vorbiscomment_delete_comment(object, static_cast<FLAC__uint32>(i)) ? 1 : -1;
}

int FLAC__metadata_object_vorbiscomment_remove_entries_matching(FLAC__StreamMetadata *object, const char *field_name) {
  const auto n = static_cast<FLAC__uint32>(strlen(field_name));
  int removed = 0;
  // Runs from the end, so a deletion shifts only comments that were already looked at. Testing i
  // before lowering it lets the unsigned counter stop at 0 and handles an empty list. The array is
  // fetched anew in each round because a deletion may move or free it.
  for (FLAC__uint32 i = object->data.vorbis_comment.num_comments; i-- > 0;) {
    if (FLAC__metadata_object_vorbiscomment_entry_matches(object->data.vorbis_comment.comments[i], field_name, n)) {
      if (!FLAC__metadata_object_vorbiscomment_delete_comment(object, i)) return -1;
      removed++;
    }
  }
  return removed;
}

FLAC__StreamMetadata_CueSheet_Track *FLAC__metadata_object_cuesheet_track_new(void) {
  // All fields are zero and indices is null, so the track can be filled in or deleted right away.
  return static_cast<Track *>(calloc(1, sizeof(Track)));
}

FLAC__StreamMetadata_CueSheet_Track *FLAC__metadata_object_cuesheet_track_clone(const Track *object) {
  auto *to = static_cast<Track *>(malloc(sizeof(Track)));
  if (to == nullptr) return nullptr;
  if (!clone_track_into(to, *object)) {
    // clone_track_into leaves no index array behind when it fails, so the struct is all there is
    // to free.
    free(to);
    return nullptr;
  }
  return to;
}

void FLAC__metadata_object_cuesheet_track_delete_data(Track *object) {
  // Leaves num_indices as it was, which is why the resize below takes the old count from the
  // pointer as well.
  free(object->indices);
  object->indices = nullptr;
}

void FLAC__metadata_object_cuesheet_track_delete(Track *object) {
  if (object == nullptr) return;
  FLAC__metadata_object_cuesheet_track_delete_data(object);
  free(object);
}

FLAC__bool FLAC__metadata_object_cuesheet_track_resize_indices(FLAC__StreamMetadata *object, FLAC__uint32 track_num,
                                                               FLAC__uint32 new_num_indices) {
  // The limit is tested before the count is narrowed to a byte further down; 256 would otherwise
  // be stored as 0.
  if (new_num_indices > kMaxCueCount) return false;
  Track &t = object->data.cue_sheet.tracks[track_num];
  // A null array counts as empty whatever num_indices says, so that all of a fresh block is
  // zeroed.
  if (!resize_array(&t.indices, t.indices == nullptr ? 0 : t.num_indices, new_num_indices)) return false;
  t.num_indices = static_cast<FLAC__byte>(new_num_indices);
  cuesheet_calculate_length(object);
  return true;
}

FLAC__bool FLAC__metadata_object_cuesheet_track_insert_index(FLAC__StreamMetadata *object, FLAC__uint32 track_num,
                                                             FLAC__uint32 index_num, Index index) {
  Track &t = object->data.cue_sheet.tracks[track_num];
  // Read before the resize, which raises num_indices. A track that already has 255 indices asks
  // for 256 and is refused with nothing moved.
  const FLAC__uint32 old = t.num_indices;
  if (!FLAC__metadata_object_cuesheet_track_resize_indices(object, track_num, old + 1)) return false;
  // index_num may be anything from 0 to the old count. Inserting at 1 among 3 moves 3 - 1 = 2
  // indices up.
  memmove(&t.indices[index_num + 1], &t.indices[index_num], (old - index_num) * sizeof(Index));
  t.indices[index_num] = index;
  return true;
}

FLAC__bool FLAC__metadata_object_cuesheet_track_insert_blank_index(FLAC__StreamMetadata *object, FLAC__uint32 track_num,
                                                                   FLAC__uint32 index_num) {
  return FLAC__metadata_object_cuesheet_track_insert_index(object, track_num, index_num, Index{0, 0});
}

FLAC__bool FLAC__metadata_object_cuesheet_track_delete_index(FLAC__StreamMetadata *object, FLAC__uint32 track_num,
                                                             FLAC__uint32 index_num) {
  Track &t = object->data.cue_sheet.tracks[track_num];
  memmove(&t.indices[index_num], &t.indices[index_num + 1], (t.num_indices - 1 - index_num) * sizeof(Index));
  // Giving back one entry cannot fail: resize_array only shrinks here or frees.
  FLAC__metadata_object_cuesheet_track_resize_indices(object, track_num, t.num_indices - 1u);
  return true;
}

FLAC__bool FLAC__metadata_object_cuesheet_resize_tracks(FLAC__StreamMetadata *object, FLAC__uint32 new_num_tracks) {
  if (new_num_tracks > kMaxCueCount) return false;
  FLAC__StreamMetadata_CueSheet &c = object->data.cue_sheet;
  const FLAC__uint32 old = c.tracks == nullptr ? 0 : c.num_tracks;
  if (new_num_tracks < old) {
    // Dropped tracks own index arrays, so those are freed before the track array shrinks and their
    // pointers are lost.
    free_track_indices(c.tracks, new_num_tracks, old);
    if (new_num_tracks == 0) {
      free(c.tracks);
      c.tracks = nullptr;
    } else if (auto *p = static_cast<Track *>(realloc(c.tracks, new_num_tracks * sizeof(Track)))) {
      c.tracks = p;
    }
  } else if (!resize_array(&c.tracks, old, new_num_tracks)) {
    return false;
  }
  c.num_tracks = new_num_tracks;
  cuesheet_calculate_length(object);
  return true;
}

FLAC__bool FLAC__metadata_object_cuesheet_set_track(FLAC__StreamMetadata *object, FLAC__uint32 track_num, Track *track,
                                                    FLAC__bool copy) {
  // The new track is completed in a local first, so a failed copy leaves the sheet untouched. With
  // copy unset, the index array passes to the sheet, while the caller's struct is read but neither
  // kept nor freed.
  Track incoming = *track;
  if (copy && !clone_track_into(&incoming, *track)) return false;
  Track &slot = object->data.cue_sheet.tracks[track_num];
  Index *old = slot.indices;
  slot = incoming;
  // A track written back with the index array it already has must not lose that array; only one
  // that was really replaced is freed.
  if (old != slot.indices) free(old);
  cuesheet_calculate_length(object);
  return true;
}

FLAC__bool FLAC__metadata_object_cuesheet_insert_track(FLAC__StreamMetadata *object, FLAC__uint32 track_num,
                                                       Track *track, FLAC__bool copy) {
  FLAC__StreamMetadata_CueSheet &c = object->data.cue_sheet;
  const FLAC__uint32 old = c.num_tracks;
  if (!FLAC__metadata_object_cuesheet_resize_tracks(object, old + 1)) return false;
  memmove(&c.tracks[track_num + 1], &c.tracks[track_num], (old - track_num) * sizeof(Track));
  // The slot still carries the index pointer of the track that moved up, and set_track would free
  // it. The remaining fields need no clearing because set_track overwrites the whole slot.
  c.tracks[track_num].num_indices = 0;
  c.tracks[track_num].indices = nullptr;
  if (!FLAC__metadata_object_cuesheet_set_track(object, track_num, track, copy)) {
    // Takes the insertion back in the same way as for comments: close the gap, clear the duplicate
    // pointer in the last slot, then resize so that no live index array is freed.
    memmove(&c.tracks[track_num], &c.tracks[track_num + 1], (old - track_num) * sizeof(Track));
    c.tracks[old].num_indices = 0;
    c.tracks[old].indices = nullptr;
    FLAC__metadata_object_cuesheet_resize_tracks(object, old);
    return false;
  }
  return true;
}

FLAC__bool FLAC__metadata_object_cuesheet_insert_blank_track(FLAC__StreamMetadata *object, FLAC__uint32 track_num) {
  Track blank;
  memset(&blank, 0, sizeof blank);
  // Passing a local with copy unset works because its fields are copied into the slot and it has
  // no index array to hand over.
  return FLAC__metadata_object_cuesheet_insert_track(object, track_num, &blank, false);
}

FLAC__bool FLAC__metadata_object_cuesheet_delete_track(FLAC__StreamMetadata *object, FLAC__uint32 track_num) {
  FLAC__StreamMetadata_CueSheet &c = object->data.cue_sheet;
  free(c.tracks[track_num].indices);
  memmove(&c.tracks[track_num], &c.tracks[track_num + 1], (c.num_tracks - 1 - track_num) * sizeof(Track));
  // After the move, the last slot shares its index array with the one before it, or holds the
  // pointer just freed. Clearing it stops the resize from freeing that array again.
  c.tracks[c.num_tracks - 1].num_indices = 0;
  c.tracks[c.num_tracks - 1].indices = nullptr;
  return FLAC__metadata_object_cuesheet_resize_tracks(object, c.num_tracks - 1);
}

FLAC__bool FLAC__metadata_object_cuesheet_is_legal(const FLAC__StreamMetadata *object, FLAC__bool check_cd_da_subset,
                                                   const char **violation) {
  return FLAC__format_cuesheet_is_legal(&object->data.cue_sheet, check_cd_da_subset, violation);
}

// Builds the 32-bit CDDB disc id from the digit sums of the track starts, the playing time in
// seconds and the number of tracks. The last track is taken as the lead-out and is not counted, so
// fewer than two tracks give 0.
FLAC__uint32 FLAC__metadata_object_cuesheet_calculate_cddb_id(const FLAC__StreamMetadata *object) {
  const FLAC__StreamMetadata_CueSheet &cs = object->data.cue_sheet;
  if (cs.num_tracks < 2) return 0;
  FLAC__uint32 sum = 0;
  for (FLAC__uint32 i = 0; i + 1 < cs.num_tracks; ++i) sum += digit_sum(index01_offset(cs, cs.tracks[i]));
  const Track &lead_out = cs.tracks[cs.num_tracks - 1];
  // The lead-out's own offset is used, since index01_offset would return 0 for a track without
  // indices. Both times are cut to whole seconds before they are subtracted.
  const FLAC__uint32 length = static_cast<FLAC__uint32>((lead_out.offset + cs.lead_in) / kCddbRate) -
                              index01_offset(cs, cs.tracks[0]);
  // One track starting at 2 seconds with the lead-out at 302 gives a digit sum of 2, a length of
  // 300 and a count of 1: 2 << 24 | 300 << 8 | 1 = 0x02012C01.
  return (sum % 255) << 24 | length << 8 | (cs.num_tracks - 1);
}

FLAC__bool FLAC__metadata_object_picture_set_mime_type(FLAC__StreamMetadata *object, char *mime_type, FLAC__bool copy) {
  FLAC__StreamMetadata_Picture &p = object->data.picture;
  char *stored = mime_type;
  if (copy && (stored = dup_text(mime_type)) == nullptr) return false;
  // The old text has to be measured before it is freed, because the block length is adjusted by
  // the difference instead of being recounted.
  const size_t old_length = p.mime_type == nullptr ? 0 : strlen(p.mime_type);
  // Guards against freeing the string when the caller hands back, without copying, the very
  // pointer the object holds.
  if (p.mime_type != stored) free(p.mime_type);
  p.mime_type = stored;
  // Setting "image/png" on a new picture gives 32 - 0 + 9 = 41. The terminator is not counted, as
  // the stream stores a length instead.
  object->length = static_cast<FLAC__uint32>(object->length - old_length + strlen(stored));
  return true;
}

FLAC__bool FLAC__metadata_object_picture_set_description(FLAC__StreamMetadata *object, FLAC__byte *description,
                                                         FLAC__bool copy) {
  FLAC__StreamMetadata_Picture &p = object->data.picture;
  FLAC__byte *stored = description;
  if (copy) {
    // The copy is made before the old description is freed, so it may be made from the current
    // one, and a failure changes nothing.
    stored = reinterpret_cast<FLAC__byte *>(dup_text(reinterpret_cast<const char *>(description)));
    if (stored == nullptr) return false;
  }
  const size_t old_length = p.description == nullptr ? 0 : strlen(reinterpret_cast<const char *>(p.description));
  if (p.description != stored) free(p.description);
  p.description = stored;
  // The length in the stream counts bytes, which for UTF-8 text can be more than the number of
  // characters.
  object->length = static_cast<FLAC__uint32>(object->length - old_length +
                                             strlen(reinterpret_cast<const char *>(stored)));
  return true;
}

FLAC__bool FLAC__metadata_object_picture_set_data(FLAC__StreamMetadata *object, FLAC__byte *data, FLAC__uint32 length,
                                                  FLAC__bool copy) {
  FLAC__StreamMetadata_Picture &p = object->data.picture;
  FLAC__byte *stored = data;
  if (copy) {
    stored = (data == nullptr || length == 0) ? nullptr : dup_bytes(data, length);
    if (data != nullptr && length > 0 && stored == nullptr) return false;
  }
  if (p.data != stored) free(p.data);
  p.data = stored;
  // The old data_length is subtracted here, so this must come before the field is overwritten.
  // Replacing 100 bytes by 250 in a block of length 141 gives 141 - 100 + 250 = 291.
  object->length = object->length - p.data_length + length;
  p.data_length = length;
  return true;
}

FLAC__bool FLAC__metadata_object_picture_is_legal(const FLAC__StreamMetadata *object, const char **violation) {
  return FLAC__format_picture_is_legal(&object->data.picture, violation);
}

}  // extern "C"

// Fuzz target: random editing sequences on metadata objects. After every step each object's length must be
// what its body serialises to, and a clone must equal it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sorvane.h"

namespace {

// Drives three metadata objects through edits chosen by the input and tests them after each step.
// The entry point takes three bytes per step plus up to fifteen of text, and skips an edit that
// has no comment or track to act on. The two length functions rebuild the body size from the
// counts and strings, and the result is compared with the length the object keeps for itself.
FLAC__uint32 vc_length(const FLAC__StreamMetadata *o) {
  const auto &v = o->data.vorbis_comment;
  FLAC__uint32 n = 8 + v.vendor_string.length;
  for (FLAC__uint32 i = 0; i < v.num_comments; ++i) n += 4 + v.comments[i].length;
  return n;
}

FLAC__uint32 cs_length(const FLAC__StreamMetadata *o) {
  const auto &c = o->data.cue_sheet;
  // 396 fixed bytes, 36 per track and 12 per index: two tracks with one index each make 396 + 72 +
  // 24 = 492.
  FLAC__uint32 n = 396 + 36 * c.num_tracks;
  for (FLAC__uint32 i = 0; i < c.num_tracks; ++i) n += 12 * c.tracks[i].num_indices;
  return n;
}

void check(const FLAC__StreamMetadata *o, FLAC__uint32 want) {
  if (o->length != want) __builtin_trap();
  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(o);
  if (copy == nullptr || !FLAC__metadata_object_is_equal(o, copy)) __builtin_trap();
  FLAC__metadata_object_delete(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  FLAC__StreamMetadata *cs = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  FLAC__StreamMetadata *st = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t op = data[at], a = data[at + 1], b = data[at + 2];
    at += 3;
    // A text of up to b % 16 bytes from the input.
    const size_t n = std::min<size_t>(b % 16, size - at);
    // n is at most 15, so a zero byte follows the text, which remove_entries_matching needs for
    // its C string name.
    FLAC__byte text[17] = {};
    memcpy(text, data + at, n);
    at += n;
    FLAC__StreamMetadata_VorbisComment_Entry e{static_cast<FLAC__uint32>(n), text};
    const FLAC__uint32 comments = vc->data.vorbis_comment.num_comments;
    const FLAC__uint32 tracks = cs->data.cue_sheet.num_tracks;
    switch (op % 14) {
      // The entry points at a stack array, so the object has to copy it; the last argument asks
      // for that.
      case 0: FLAC__metadata_object_vorbiscomment_append_comment(vc, e, true); break;
      case 1:
        if (comments) FLAC__metadata_object_vorbiscomment_insert_comment(vc, a % (comments + 1), e, true);
        break;
      case 2:
        if (comments) FLAC__metadata_object_vorbiscomment_delete_comment(vc, a % comments);
        break;
      case 3: FLAC__metadata_object_vorbiscomment_replace_comment(vc, e, a & 1, true); break;
      case 4: FLAC__metadata_object_vorbiscomment_resize_comments(vc, a % 8); break;
      case 5: FLAC__metadata_object_vorbiscomment_set_vendor_string(vc, e, true); break;
      case 6: FLAC__metadata_object_vorbiscomment_remove_entries_matching(vc, reinterpret_cast<char *>(text)); break;
      // One past the last track is allowed, which appends. A refused edit must leave the length
      // right as well, so results go unread.
      case 7: FLAC__metadata_object_cuesheet_insert_blank_track(cs, a % (tracks + 1)); break;
      case 8:
        if (tracks) FLAC__metadata_object_cuesheet_delete_track(cs, a % tracks);
        break;
      case 9:
        if (tracks) FLAC__metadata_object_cuesheet_track_insert_blank_index(cs, a % tracks, 0);
        break;
      case 10: FLAC__metadata_object_cuesheet_resize_tracks(cs, a); break;
      case 11: FLAC__metadata_object_seektable_template_append_point(st, a * 1000u + b); break;
      case 12: FLAC__metadata_object_seektable_template_sort(st, a & 1); break;
      default: FLAC__metadata_object_seektable_resize_points(st, a % 20); break;
    }
    check(vc, vc_length(vc));
    check(cs, cs_length(cs));
    // Two 64-bit numbers and a 16-bit count make 18 bytes per point.
    check(st, 18 * st->data.seek_table.num_points);
  }
  FLAC__metadata_object_delete(vc);
  FLAC__metadata_object_delete(cs);
  FLAC__metadata_object_delete(st);
  return 0;
}

// The stream format's exported constants and texts, and the pure legality checks on values and bodies.
#include <cstdlib>
#include <cstring>

#include "sorvane.h"

extern "C" {

// A const at namespace scope is visible to other source files only if an earlier declaration made
// it extern; the surrounding linkage block alone does not do that.
const char *const FLAC__VERSION_STRING = "1.2.1";
const char *const FLAC__VENDOR_STRING = "reference sorvane 1.2.1 20070917";
const FLAC__byte FLAC__STREAM_SYNC_STRING[4] = {'f', 'L', 'a', 'C'};
const int FLAC_API_SUPPORTS_OGG_FLAC = 1;

// The same four bytes as FLAC__STREAM_SYNC_STRING, read as one big-endian number; the two must
// agree.
const unsigned FLAC__STREAM_SYNC = 0x664C6143;
// The constants ending in _LEN count bits, not bytes.
const unsigned FLAC__STREAM_SYNC_LEN = 32;
// The three block header fields add up to 1 + 7 + 24 = 32 bits.
const unsigned FLAC__STREAM_METADATA_IS_LAST_LEN = 1;
const unsigned FLAC__STREAM_METADATA_TYPE_LEN = 7;
const unsigned FLAC__STREAM_METADATA_LENGTH_LEN = 24;
// The STREAMINFO fields add up to 272 bits, a body of 34 bytes.
const unsigned FLAC__STREAM_METADATA_STREAMINFO_MIN_BLOCK_SIZE_LEN = 16;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_MAX_BLOCK_SIZE_LEN = 16;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_MIN_FRAME_SIZE_LEN = 24;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_MAX_FRAME_SIZE_LEN = 24;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_SAMPLE_RATE_LEN = 20;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_CHANNELS_LEN = 3;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_BITS_PER_SAMPLE_LEN = 5;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_TOTAL_SAMPLES_LEN = 36;
const unsigned FLAC__STREAM_METADATA_STREAMINFO_MD5SUM_LEN = 128;
const unsigned FLAC__STREAM_METADATA_APPLICATION_ID_LEN = 32;
// One seek point takes 64 + 64 + 16 = 144 bits, or 18 bytes.
const unsigned FLAC__STREAM_METADATA_SEEKPOINT_SAMPLE_NUMBER_LEN = 64;
const unsigned FLAC__STREAM_METADATA_SEEKPOINT_STREAM_OFFSET_LEN = 64;
const unsigned FLAC__STREAM_METADATA_SEEKPOINT_FRAME_SAMPLES_LEN = 16;
// This is the largest 64-bit value, so placeholders sort behind every real point; the seek table
// check and sort below depend on that.
const FLAC__uint64 FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER = 0xFFFFFFFFFFFFFFFFull;
const unsigned FLAC__STREAM_METADATA_VORBIS_COMMENT_ENTRY_LENGTH_LEN = 32;
const unsigned FLAC__STREAM_METADATA_VORBIS_COMMENT_NUM_COMMENTS_LEN = 32;
const unsigned FLAC__STREAM_METADATA_CUESHEET_MEDIA_CATALOG_NUMBER_LEN = 128 * 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_LEAD_IN_LEN = 64;
const unsigned FLAC__STREAM_METADATA_CUESHEET_IS_CD_LEN = 1;
// The 7 bits complete the byte begun by the one-bit CD flag, so the track count that follows is
// byte aligned.
const unsigned FLAC__STREAM_METADATA_CUESHEET_RESERVED_LEN = 7 + 258 * 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_NUM_TRACKS_LEN = 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_OFFSET_LEN = 64;
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_NUMBER_LEN = 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_ISRC_LEN = 12 * 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_TYPE_LEN = 1;
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_PRE_EMPHASIS_LEN = 1;
// The 6 bits fill up the byte that holds the track type and pre-emphasis flags; a track without
// its indices is then 288 bits, or 36 bytes.
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_RESERVED_LEN = 6 + 13 * 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_NUM_INDICES_LEN = 8;
const unsigned FLAC__STREAM_METADATA_CUESHEET_INDEX_OFFSET_LEN = 64;
const unsigned FLAC__STREAM_METADATA_CUESHEET_INDEX_NUMBER_LEN = 8;
// The padding brings an index point to 64 + 8 + 24 = 96 bits, or 12 bytes.
const unsigned FLAC__STREAM_METADATA_CUESHEET_INDEX_RESERVED_LEN = 3 * 8;
const unsigned FLAC__STREAM_METADATA_PICTURE_TYPE_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_MIME_TYPE_LENGTH_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_DESCRIPTION_LENGTH_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_WIDTH_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_HEIGHT_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_DEPTH_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_COLORS_LEN = 32;
const unsigned FLAC__STREAM_METADATA_PICTURE_DATA_LENGTH_LEN = 32;
// The pattern is thirteen ones and a zero; with the reserved bit and the blocking strategy bit it
// fills the first two bytes of a frame.
const unsigned FLAC__FRAME_HEADER_SYNC = 0x3FFE;
const unsigned FLAC__FRAME_HEADER_SYNC_LEN = 14;
const unsigned FLAC__FRAME_HEADER_RESERVED_LEN = 1;
const unsigned FLAC__FRAME_HEADER_BLOCKING_STRATEGY_LEN = 1;
const unsigned FLAC__FRAME_HEADER_BLOCK_SIZE_LEN = 4;
const unsigned FLAC__FRAME_HEADER_SAMPLE_RATE_LEN = 4;
const unsigned FLAC__FRAME_HEADER_CHANNEL_ASSIGNMENT_LEN = 4;
const unsigned FLAC__FRAME_HEADER_BITS_PER_SAMPLE_LEN = 3;
const unsigned FLAC__FRAME_HEADER_ZERO_PAD_LEN = 1;
const unsigned FLAC__FRAME_HEADER_CRC_LEN = 8;
const unsigned FLAC__FRAME_FOOTER_CRC_LEN = 16;
const unsigned FLAC__ENTROPY_CODING_METHOD_TYPE_LEN = 2;
const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ORDER_LEN = 4;
const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_PARAMETER_LEN = 4;
const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2_PARAMETER_LEN = 5;
const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_RAW_LEN = 5;
// The escape values are the all-ones patterns of the 4-bit and 5-bit parameter fields, so ordinary
// Rice parameters end at 14 and 30.
const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ESCAPE_PARAMETER = 15;
const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2_ESCAPE_PARAMETER = 31;
const unsigned FLAC__SUBFRAME_ZERO_PAD_LEN = 1;
const unsigned FLAC__SUBFRAME_TYPE_LEN = 6;
const unsigned FLAC__SUBFRAME_WASTED_BITS_FLAG_LEN = 1;
const unsigned FLAC__SUBFRAME_LPC_QLP_COEFF_PRECISION_LEN = 4;
const unsigned FLAC__SUBFRAME_LPC_QLP_SHIFT_LEN = 5;
// These masks are subframe type codes shifted left by one, as they sit in the whole header byte:
// pad bit, six type bits, wasted-bits flag. Fixed is type 8, hence 0x10, and LPC is type 32, hence
// 0x40. Bit 0 stays free for the flag.
const unsigned FLAC__SUBFRAME_TYPE_CONSTANT_BYTE_ALIGNED_MASK = 0x00;
const unsigned FLAC__SUBFRAME_TYPE_VERBATIM_BYTE_ALIGNED_MASK = 0x02;
const unsigned FLAC__SUBFRAME_TYPE_FIXED_BYTE_ALIGNED_MASK = 0x10;
const unsigned FLAC__SUBFRAME_TYPE_LPC_BYTE_ALIGNED_MASK = 0x40;
const unsigned FLAC__OGG_MAPPING_PACKET_TYPE_LEN = 8;
const FLAC__byte FLAC__OGG_MAPPING_FIRST_HEADER_PACKET_TYPE = 0x7F;
// Upper case throughout, unlike the native stream marker. The array has no terminating zero and is
// exported through a pointer, so users must take four bytes and not rely on strlen or sizeof.
static const FLAC__byte kOggMagic[4] = {'F', 'L', 'A', 'C'};
const FLAC__byte *const FLAC__OGG_MAPPING_MAGIC = kOggMagic;
const unsigned FLAC__OGG_MAPPING_VERSION_MAJOR_LEN = 8;
const unsigned FLAC__OGG_MAPPING_VERSION_MINOR_LEN = 8;
const unsigned FLAC__OGG_MAPPING_NUM_HEADERS_LEN = 16;

// In this and the following tables the position of a text is the numeric value it describes, so
// entries must keep their order and new ones go at the end.
const char *const FLAC__MetadataTypeString[] = {"STREAMINFO",     "PADDING",  "APPLICATION", "SEEKTABLE",
                                                "VORBIS_COMMENT", "CUESHEET", "PICTURE"};
const char *const FLAC__SubframeTypeString[] = {"CONSTANT", "VERBATIM", "FIXED", "LPC"};
const char *const FLAC__ChannelAssignmentString[] = {"INDEPENDENT", "LEFT_SIDE", "RIGHT_SIDE", "MID_SIDE"};
const char *const FLAC__FrameNumberTypeString[] = {"FRAME_NUMBER_TYPE_FRAME_NUMBER", "FRAME_NUMBER_TYPE_SAMPLE_NUMBER"};
const char *const FLAC__EntropyCodingMethodTypeString[] = {"PARTITIONED_RICE", "PARTITIONED_RICE2"};
const char *const FLAC__StreamMetadata_Picture_TypeString[] = {"Other",
                                                               "32x32 pixels 'file icon' (PNG only)",
                                                               "Other file icon",
                                                               "Cover (front)",
                                                               "Cover (back)",
                                                               "Leaflet page",
                                                               "Media (e.g. label side of CD)",
                                                               "Lead artist/lead performer/soloist",
                                                               "Artist/performer",
                                                               "Conductor",
                                                               "Band/Orchestra",
                                                               "Composer",
                                                               "Lyricist/text writer",
                                                               "Recording Location",
                                                               "During recording",
                                                               "During performance",
                                                               "Movie/video screen capture",
                                                               "A bright coloured fish",
                                                               "Illustration",
                                                               "Band/artist logotype",
                                                               "Publisher/Studio logotype"};

}  // extern "C"

namespace {

// This is 65535 * 10, the largest rate that a 16-bit count of tens of hertz can express.
constexpr FLAC__uint32 kMaxSampleRate = 655350;
// A length with this value is not a count: it tells the value check to read up to a zero byte.
constexpr FLAC__uint32 kZeroTerminated = 0xFFFFFFFFu;
// One CD sector at 44100 Hz and 75 sectors per second: 44100 / 75 = 588 samples.
constexpr FLAC__uint64 kCdSectorSamples = 588;
// Two seconds at 44100 Hz, which is 150 whole sectors.
constexpr FLAC__uint64 kCdLeadInMinimum = 88200;
constexpr unsigned kLeadOutTrack = 170;

inline bool continuation(FLAC__byte b) { return (b & 0xC0) == 0x80; }

// Bytes of the well-formed character at s (with `avail` bytes there), or 0 when it is not one.
unsigned utf8_char(const FLAC__byte *s, FLAC__uint64 avail) {
  const FLAC__byte c = s[0];
  // Tests that n continuation bytes follow the lead byte. The length is checked before any of them
  // is read, and the loop stops at the first mismatch, so nothing behind a terminating zero is
  // touched.
  auto conts = [&](unsigned n) {
    if (avail < n + 1) return false;
    for (unsigned i = 1; i <= n; ++i)
      if (!continuation(s[i])) return false;
    return true;
  };
  // A zero byte counts as a one-byte character here, so a value with a given length may contain
  // zeros.
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 could only encode values below 0x80, which already have a one-byte form,
  // so they are refused as overlong.
  if ((c & 0xE0) == 0xC0 && conts(1)) return (c == 0xC0 || c == 0xC1) ? 0 : 2;
  if ((c & 0xF0) == 0xE0 && conts(2)) {
    // Three bytes are overlong for anything below U+0800, which is where E0 followed by a byte
    // under A0 ends up.
    if (c == 0xE0 && s[1] < 0xA0) return 0;
    // ED followed by A0 or more would encode the surrogates U+D800 to U+DFFF, which are not
    // characters.
    if (c == 0xED && s[1] >= 0xA0) return 0;
    // EF BF BE and EF BF BF are the noncharacters U+FFFE and U+FFFF.
    if (c == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return 0;
    return 3;
  }
  // F0 followed by a byte under 90 is an overlong form of a value below U+10000. The next two
  // lines apply the same test to the older five- and six-byte forms, which are accepted too.
  if ((c & 0xF8) == 0xF0 && conts(3)) return (c == 0xF0 && s[1] < 0x90) ? 0 : 4;
  if ((c & 0xFC) == 0xF8 && conts(4)) return (c == 0xF8 && s[1] < 0x88) ? 0 : 5;
  if ((c & 0xFE) == 0xFC && conts(5)) return (c == 0xFC && s[1] < 0x84) ? 0 : 6;
  // Reached by a stray continuation byte, by FE or FF, and by a sequence that is cut short.
  return 0;
}

bool utf8_counted(const FLAC__byte *s, FLAC__uint32 length) {
  FLAC__uint32 i = 0;
  while (i < length) {
    // Passing the bytes that remain keeps a sequence from running past the end, so i stops exactly
    // at length.
    const unsigned n = utf8_char(s + i, length - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The walk ends at the first zero byte; a zero inside a sequence stops it as a non-continuation byte.
bool utf8_terminated(const FLAC__byte *s) {
  while (*s != 0) {
    // No sequence is longer than six bytes, so a limit of 7 never rejects one; the terminating
    // zero is what bounds the read.
    const unsigned n = utf8_char(s, 7);
    if (n == 0) return false;
    s += n;
  }
  return true;
}

int compare_points(const void *a, const void *b) {
  // The values are compared rather than subtracted, because a 64-bit difference does not fit the
  // int that qsort expects.
  const FLAC__uint64 x = static_cast<const FLAC__StreamMetadata_SeekPoint *>(a)->sample_number;
  const FLAC__uint64 y = static_cast<const FLAC__StreamMetadata_SeekPoint *>(b)->sample_number;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Gives the checks a one-line failure exit. Callers may pass a null violation if they want no
// reason; the texts are string literals and must not be freed.
bool fail(const char **violation, const char *text) {
  if (violation != nullptr) *violation = text;
  return false;
}

}  // namespace

extern "C" {

FLAC__bool FLAC__format_sample_rate_is_valid(FLAC__uint32 sample_rate) {
  return sample_rate >= 1 && sample_rate <= kMaxSampleRate;
}

FLAC__bool FLAC__format_sample_rate_is_subset(FLAC__uint32 sample_rate) {
  if (!FLAC__format_sample_rate_is_valid(sample_rate)) return false;
  // Rates below 65536 fit a 16-bit field in hertz, and larger ones must be expressible in coarser
  // units: 88200 passes as a multiple of 10, 65537 fails.
  return sample_rate < 65536 || sample_rate % 1000 == 0 || sample_rate % 10 == 0;
}

FLAC__bool FLAC__format_vorbiscomment_entry_name_is_legal(const char *name) {
  for (const char *p = name; *p != 0; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Names are limited to 0x20 to 0x7D, so a tilde is refused, and '=' is barred because it
    // separates name from value. An empty name passes.
    if (c < 0x20 || c > 0x7D || c == '=') return false;
  }
  return true;
}

FLAC__bool FLAC__format_vorbiscomment_entry_value_is_legal(const FLAC__byte *value, FLAC__uint32 length) {
  if (length == kZeroTerminated) return utf8_terminated(value);
  return utf8_counted(value, length);
}

FLAC__bool FLAC__format_vorbiscomment_entry_is_legal(const FLAC__byte *entry, FLAC__uint32 length) {
  FLAC__uint32 i = 0;
  // The name ends at the first '='; any later one belongs to the value. The bound is tested before
  // the byte is read, as the entry need not end in zero.
  for (; i < length && entry[i] != '='; ++i) {
    if (entry[i] < 0x20 || entry[i] > 0x7D) return false;
  }
  // No separator was found, which includes an empty entry.
  if (i == length) return false;
  // For "A=b" with length 3, i is 1 and the value is the single byte at index 2. A value of length
  // 0 is legal.
  return utf8_counted(entry + i + 1, length - i - 1);
}

FLAC__bool FLAC__format_seektable_is_legal(const FLAC__StreamMetadata_SeekTable *seek_table) {
  for (FLAC__uint32 i = 1; i < seek_table->num_points; ++i) {
    const FLAC__uint64 here = seek_table->points[i].sample_number;
    // Real points must strictly increase. A placeholder passes anywhere, but since it is the
    // largest value, a real point after it fails, so placeholders can only stand at the end.
    // Tables with no point or one point are legal.
    if (here != FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER && here <= seek_table->points[i - 1].sample_number)
      return false;
  }
  return true;
}

FLAC__uint32 FLAC__format_seektable_sort(FLAC__StreamMetadata_SeekTable *seek_table) {
  // Leaves early so that points is not touched for an empty table and kept may start at 1.
  if (seek_table->num_points == 0) return 0;
  FLAC__StreamMetadata_SeekPoint *p = seek_table->points;
  qsort(p, seek_table->num_points, sizeof(*p), compare_points);
  FLAC__uint32 kept = 1;
  for (FLAC__uint32 i = 1; i < seek_table->num_points; ++i) {
    const bool placeholder = p[i].sample_number == FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER;
    // Sorting has made equal sample numbers neighbours, so comparing with the last kept point
    // finds every duplicate. Placeholders are exempt and all stay. Which of two equal points
    // survives is not fixed, as qsort is not stable.
    if (!placeholder && p[i].sample_number == p[kept - 1].sample_number) continue;
    p[kept++] = p[i];
  }
  // The slots freed by duplicates become placeholders and num_points stays the same. Points 0,
  // 4096, 4096 and a placeholder end as 0, 4096 and two placeholders, and the result is 3, since
  // it counts the placeholder that was kept.
  for (FLAC__uint32 i = kept; i < seek_table->num_points; ++i) {
    p[i].sample_number = FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER;
    p[i].stream_offset = 0;
    p[i].frame_samples = 0;
  }
  return kept;
}

// Stops at the first broken rule and reports only that one; on success violation is left as it
// was. The CD-DA rules apply only when check_cd_da_subset is set.
FLAC__bool FLAC__format_cuesheet_is_legal(const FLAC__StreamMetadata_CueSheet *cue_sheet, FLAC__bool check_cd_da_subset,
                                          const char **violation) {
  if (check_cd_da_subset) {
    if (cue_sheet->lead_in < kCdLeadInMinimum)
      return fail(violation, "CD-DA cue sheet must have a lead-in length of at least 2 seconds");
    if (cue_sheet->lead_in % kCdSectorSamples != 0)
      return fail(violation, "CD-DA cue sheet lead-in length must be evenly divisible by 588 samples");
  }
  // Must come before the next test, which indexes num_tracks - 1 and would wrap around for an
  // empty sheet.
  if (cue_sheet->num_tracks == 0) return fail(violation, "cue sheet must have at least one track (the lead-out)");
  if (check_cd_da_subset && cue_sheet->tracks[cue_sheet->num_tracks - 1].number != kLeadOutTrack)
    return fail(violation, "CD-DA cue sheet must have a lead-out track number 170 (0xAA)");
  for (FLAC__uint32 i = 0; i < cue_sheet->num_tracks; ++i) {
    const FLAC__StreamMetadata_CueSheet_Track &t = cue_sheet->tracks[i];
    // The last track is the lead-out, which is why it may have no index points.
    const bool last = i + 1 == cue_sheet->num_tracks;
    if (t.number == 0) return fail(violation, "cue sheet may not have a track number 0");
    if (check_cd_da_subset && !((t.number >= 1 && t.number <= 99) || t.number == kLeadOutTrack))
      return fail(violation, "CD-DA cue sheet track number must be 1-99 or 170");
    if (check_cd_da_subset && t.offset % kCdSectorSamples != 0)
      return fail(violation, last ? "CD-DA cue sheet lead-out offset must be evenly divisible by 588 samples"
                                  : "CD-DA cue sheet track offset must be evenly divisible by 588 samples");
    if (!last) {
      // The count is checked first because the next line reads indices[0].
      if (t.num_indices == 0) return fail(violation, "cue sheet track must have at least one index point");
      if (t.indices[0].number > 1) return fail(violation, "cue sheet track's first index number must be 0 or 1");
    }
    for (unsigned j = 0; j < t.num_indices; ++j) {
      if (check_cd_da_subset && t.indices[j].offset % kCdSectorSamples != 0)
        return fail(violation, "CD-DA cue sheet track index offset must be evenly divisible by 588 samples");
      // The j > 0 test guards the look at the previous entry. Index numbers must run without gaps
      // from the first one, so 0, 1, 2 and 1, 2, 3 pass while 1, 3 fails.
      if (j > 0 && t.indices[j].number != t.indices[j - 1].number + 1)
        return fail(violation, "cue sheet track index numbers must increase by 1");
    }
  }
  return true;
}

FLAC__bool FLAC__format_picture_is_legal(const FLAC__StreamMetadata_Picture *picture, const char **violation) {
  // An empty MIME type passes. The upper limit is 0x7E here, so unlike in comment names a tilde is
  // allowed.
  for (const char *p = picture->mime_type; *p != 0; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c > 0x7E)
      return fail(violation, "MIME type string must contain only printable ASCII characters (0x20-0x7e)");
  }
  // Only the two strings are examined; the picture's type, dimensions and data play no part in the
  // result.
  if (!utf8_terminated(picture->description)) return fail(violation, "description string must be valid UTF-8");
  return true;
}

FLAC__uint32 FLAC__format_get_max_rice_partition_order_from_blocksize(FLAC__uint32 blocksize) {
  FLAC__uint32 order = 0;
  // Counts how often the block can be halved into whole partitions, up to the format's maximum:
  // 1152 is 2^7 * 9 and gives 7, an odd size gives 0. Zero is even at every step, so without the
  // last test it would run up to the maximum.
  while (!(blocksize & 1) && order < FLAC__MAX_RICE_PARTITION_ORDER && blocksize != 0) {
    order++;
    blocksize >>= 1;
  }
  return order;
}

FLAC__uint32 FLAC__format_get_max_rice_partition_order_from_blocksize_limited_max_and_predictor_order(
    FLAC__uint32 limit, FLAC__uint32 blocksize, FLAC__uint32 predictor_order) {
  // The first partition also holds the predictor's warm-up samples, so each partition must be
  // longer than predictor_order. With limit 6, 192 samples and predictor order 4, 192 >> 6 is 3
  // and too short, while 192 >> 5 is 6, so the result is 5. Order 0 is returned even if the block
  // itself is too short.
  FLAC__uint32 order = limit;
  while (order > 0 && (blocksize >> order) <= predictor_order) order--;
  return order;
}

FLAC__uint32 FLAC__format_get_max_rice_partition_order(FLAC__uint32 blocksize, FLAC__uint32 predictor_order) {
  // Divisibility sets the limit and the predictor then lowers it: 4608 samples allow order 9 with
  // 9 samples per partition, but predictor order 12 brings it down to 8 with 18 samples.
  return FLAC__format_get_max_rice_partition_order_from_blocksize_limited_max_and_predictor_order(
      FLAC__format_get_max_rice_partition_order_from_blocksize(blocksize), blocksize, predictor_order);
}

// Must run on a new record before it is grown or cleared, since both hand its pointers to realloc
// or free. It frees nothing, so on a record in use it would leak the arrays.
void FLAC__format_entropy_coding_method_partitioned_rice_contents_init(
    FLAC__EntropyCodingMethod_PartitionedRiceContents *object) {
  object->parameters = nullptr;
  object->raw_bits = nullptr;
  object->capacity_by_order = 0;
}

void FLAC__format_entropy_coding_method_partitioned_rice_contents_clear(
    FLAC__EntropyCodingMethod_PartitionedRiceContents *object) {
  free(object->parameters);
  free(object->raw_bits);
  // Resetting the pointers after the release lets the record be cleared again or grown anew.
  FLAC__format_entropy_coding_method_partitioned_rice_contents_init(object);
}

FLAC__bool FLAC__format_entropy_coding_method_partitioned_rice_contents_ensure_size(
    FLAC__EntropyCodingMethod_PartitionedRiceContents *object, FLAC__uint32 max_partition_order) {
  if (max_partition_order > FLAC__MAX_RICE_PARTITION_ORDER) return false;
  // The pointer test is needed because capacity 0 is also a real size, one partition, and would
  // make a freshly initialised record look big enough. Records only grow; a smaller request keeps
  // the arrays and their contents.
  if (object->parameters != nullptr && object->capacity_by_order >= max_partition_order) return true;
  // An order stands for 2^order partitions with one entry each, so order 3 needs 8.
  const size_t n = size_t{1} << max_partition_order;
  // Each array is replaced only once its new block exists, so the record never holds a stale capacity.
  auto *parameters = static_cast<FLAC__uint32 *>(realloc(object->parameters, n * sizeof(FLAC__uint32)));
  // A failed realloc leaves the old block valid, and the record still owns it.
  if (parameters == nullptr) return false;
  object->parameters = parameters;
  auto *raw_bits = static_cast<FLAC__uint32 *>(realloc(object->raw_bits, n * sizeof(FLAC__uint32)));
  if (raw_bits == nullptr) return false;
  object->raw_bits = raw_bits;
  // All of raw_bits is cleared after growing, old entries included, but new entries in parameters
  // are not set and must be written before they are read. The early return above clears nothing.
  memset(object->raw_bits, 0, n * sizeof(FLAC__uint32));
  object->capacity_by_order = max_partition_order;
  return true;
}

}  // extern "C"

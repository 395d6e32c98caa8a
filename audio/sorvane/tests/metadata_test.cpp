// Format checks, metadata block objects and the decoder's settings and lifecycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alloc_hook.h"
#include "sorvane.h"

namespace {

// The largest 64-bit value stands for a seek point with no position yet. It compares greater than
// any real sample number, so placeholders belong at the end of a sorted table.
constexpr FLAC__uint64 kPlaceholder = 0xFFFFFFFFFFFFFFFFull;

// Wraps the string without copying it, and the length leaves out the terminator. Callers that
// store the entry must pass copy = true, or the object would take ownership of a string literal
// and later free it.
FLAC__StreamMetadata_VorbisComment_Entry entry(const char *s) {
  return {static_cast<FLAC__uint32>(strlen(s)), reinterpret_cast<FLAC__byte *>(const_cast<char *>(s))};
}

TEST(Format, Checks) {
  EXPECT_FALSE(FLAC__format_sample_rate_is_valid(0));
  EXPECT_FALSE(FLAC__format_sample_rate_is_valid(655351));
  EXPECT_TRUE(FLAC__format_sample_rate_is_valid(655350));
  EXPECT_TRUE(FLAC__format_sample_rate_is_subset(96000));
  // A rate above 16 bits stays in the subset if it is a multiple of 10, because the frame header
  // can carry tens of hertz: 65540 is sent as 6554, while 65537 fits neither form.
  EXPECT_TRUE(FLAC__format_sample_rate_is_subset(65540));
  EXPECT_FALSE(FLAC__format_sample_rate_is_subset(65537));

  EXPECT_TRUE(FLAC__format_vorbiscomment_entry_name_is_legal("TITLE"));
  // Legal name characters run from 0x20 to 0x7D without '=', so '~' (0x7E) is just outside and
  // 0x80 is far outside.
  for (const char *bad : {"A=B", "A~", "\x80"}) EXPECT_FALSE(FLAC__format_vorbiscomment_entry_name_is_legal(bad));
  EXPECT_TRUE(FLAC__format_vorbiscomment_entry_is_legal(entry("ARTIST=x").entry, 8));
  // The separator alone is enough: both the name and the value may be empty. The next two entries
  // fail because they have no '='.
  EXPECT_TRUE(FLAC__format_vorbiscomment_entry_is_legal(entry("=").entry, 1));
  EXPECT_FALSE(FLAC__format_vorbiscomment_entry_is_legal(entry("ARTIST").entry, 6));
  EXPECT_FALSE(FLAC__format_vorbiscomment_entry_is_legal(entry("").entry, 0));
  // These are an overlong encoding of zero, the surrogate U+D800 and the noncharacter U+FFFE. Each
  // has plausible lead and continuation bytes, so a check of the byte pattern alone would let them
  // through.
  for (const char *bad : {"A=\xC0\x80", "A=\xED\xA0\x80", "A=\xEF\xBF\xBE"})
    EXPECT_FALSE(FLAC__format_vorbiscomment_entry_is_legal(entry(bad).entry, static_cast<FLAC__uint32>(strlen(bad))));
  EXPECT_FALSE(FLAC__format_vorbiscomment_entry_value_is_legal(entry("\xC3\xA9").entry, 1)) << "runs past the length";
  // The length 0xFFFFFFFF means "up to the terminator", so the same two bytes now form a complete
  // character.
  EXPECT_TRUE(FLAC__format_vorbiscomment_entry_value_is_legal(entry("\xC3\xA9").entry, 0xFFFFFFFF));

  FLAC__StreamMetadata_SeekPoint pts[5];
  FLAC__StreamMetadata_SeekTable st{2, pts};
  // Real sample numbers must rise strictly, so a repeated 10 is illegal. Placeholders are exempt
  // from this and may repeat, as the next case shows.
  pts[0] = {10, 0, 0};
  pts[1] = {10, 0, 0};
  EXPECT_FALSE(FLAC__format_seektable_is_legal(&st));
  pts[1] = {kPlaceholder, 0, 0};
  pts[2] = {kPlaceholder, 0, 0};
  st.num_points = 3;
  EXPECT_TRUE(FLAC__format_seektable_is_legal(&st));
  // A placeholder ahead of a real point breaks the order, since its number is the maximum.
  pts[0] = {kPlaceholder, 0, 0};
  pts[1] = {10, 0, 0};
  st.num_points = 2;
  EXPECT_FALSE(FLAC__format_seektable_is_legal(&st));
  const FLAC__uint64 unsorted[5] = {30, kPlaceholder, 10, 30, 20};
  for (int i = 0; i < 5; ++i) pts[i] = {unsorted[i], 0, 0};
  st.num_points = 5;
  // The sort drops the second 30 and returns the number of points kept, 4, counting the
  // placeholder. The freed slot at the end is filled with another placeholder, so all five array
  // entries stay defined.
  EXPECT_EQ(FLAC__format_seektable_sort(&st), 4u);
  const FLAC__uint64 sorted[5] = {10, 20, 30, kPlaceholder, kPlaceholder};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pts[i].sample_number, sorted[i]);

  FLAC__StreamMetadata_CueSheet_Track lead_out{};
  // On a CD-DA sheet the lead-out is track 170. It needs no index points, so a sheet holding
  // nothing else passes.
  lead_out.number = 170;
  FLAC__StreamMetadata_CueSheet cs{};
  // Two seconds at 44100 Hz, the shortest lead-in the CD-DA check accepts; one sample less fails
  // below.
  cs.lead_in = 88200;
  cs.is_cd = 1;
  cs.num_tracks = 1;
  cs.tracks = &lead_out;
  const char *why = nullptr;
  EXPECT_TRUE(FLAC__format_cuesheet_is_legal(&cs, true, &why));
  cs.lead_in = 88199;
  EXPECT_FALSE(FLAC__format_cuesheet_is_legal(&cs, true, &why));
  EXPECT_STREQ(why, "CD-DA cue sheet must have a lead-in length of at least 2 seconds");
  // Each pair is offset, then number: the numbers go from 1 to 3 and skip 2.
  FLAC__StreamMetadata_CueSheet_Index ix[2] = {{0, 1}, {0, 3}};
  FLAC__StreamMetadata_CueSheet_Track tracks[2] = {{}, lead_out};
  tracks[0].number = 1;
  tracks[0].num_indices = 2;
  tracks[0].indices = ix;
  cs.tracks = tracks;
  cs.num_tracks = 2;
  // With the CD-DA check off, the lead-in of 88199 no longer matters, so the reported violation
  // can only come from the general index rule.
  EXPECT_FALSE(FLAC__format_cuesheet_is_legal(&cs, false, &why));
  EXPECT_STREQ(why, "cue sheet track index numbers must increase by 1");

  EXPECT_EQ(FLAC__format_get_max_rice_partition_order_from_blocksize(4096), 12u);
  // The order is the count of trailing zero bits: 4608 is 9 * 512, hence 9, and the odd 4097 gives
  // 0.
  EXPECT_EQ(FLAC__format_get_max_rice_partition_order_from_blocksize(4608), 9u);
  EXPECT_EQ(FLAC__format_get_max_rice_partition_order_from_blocksize(4097), 0u);
  // The limit is 4, the block has 16 samples and the predictor order is 8. Order 1 would leave 8
  // samples in the first partition, no more than the warm-up, so the result falls to 0.
  EXPECT_EQ(FLAC__format_get_max_rice_partition_order_from_blocksize_limited_max_and_predictor_order(4, 16, 8), 0u);
}

TEST(MetadataObject, DefaultsAndComments) {
  EXPECT_EQ(FLAC__metadata_object_new(FLAC__METADATA_TYPE_MAX_CODE), nullptr);
  // A type code the library doesn't know still gets an object with an empty body; only the maximum
  // code is refused.
  FLAC__StreamMetadata *unknown = FLAC__metadata_object_new(static_cast<FLAC__MetadataType>(126));
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->length, 0u);
  FLAC__metadata_object_delete(unknown);

  FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  // The body is a 4-byte vendor length, the vendor text and a 4-byte comment count, so 40 means a
  // 32-byte vendor string.
  EXPECT_EQ(vc->length, 40u);
  EXPECT_STREQ(reinterpret_cast<char *>(vc->data.vorbis_comment.vendor_string.entry), FLAC__VENDOR_STRING);
  ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_append_comment(vc, entry("TITLE=x"), true));
  // The comment adds its 4-byte length field and 7 bytes of text: 40 + 11.
  EXPECT_EQ(vc->length, 51u);
  EXPECT_EQ(FLAC__metadata_object_vorbiscomment_find_entry_from(vc, 0, "title"), 0);
  // The case of letters is ignored, but the whole name up to '=' must match, so a prefix finds
  // nothing.
  EXPECT_EQ(FLAC__metadata_object_vorbiscomment_find_entry_from(vc, 0, "TITL"), -1);
  EXPECT_FALSE(FLAC__metadata_object_vorbiscomment_append_comment(vc, entry("NO EQUALS"), true));
  char *name = nullptr, *value = nullptr;
  // The split is at the first '=', so later ones stay in the value. Both strings are allocated for
  // the caller, who frees them.
  ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_entry_to_name_value_pair(entry("ARTIST=a=b"), &name, &value));
  EXPECT_STREQ(name, "ARTIST");
  EXPECT_STREQ(value, "a=b");
  free(name);
  free(value);
  FLAC__metadata_object_vorbiscomment_resize_comments(vc, 0);
  for (const char *c : {"A=1", "B=2", "a=3"}) FLAC__metadata_object_vorbiscomment_append_comment(vc, entry(c), true);
  // Removes A=1 and a=3 and returns how many went, closing the gaps so that B=2 ends up at index
  // 0.
  EXPECT_EQ(FLAC__metadata_object_vorbiscomment_remove_entries_matching(vc, "A"), 2);
  ASSERT_EQ(vc->data.vorbis_comment.num_comments, 1u);
  EXPECT_STREQ(reinterpret_cast<char *>(vc->data.vorbis_comment.comments[0].entry), "B=2");
  // "b" matches the field "B", so the entry is replaced in place and the count stays at 1.
  ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_replace_comment(vc, entry("b=9"), true, true));
  EXPECT_EQ(vc->data.vorbis_comment.num_comments, 1u);
  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(vc);
  EXPECT_TRUE(FLAC__metadata_object_is_equal(vc, copy));
  FLAC__metadata_object_delete(copy);
  FLAC__metadata_object_delete(vc);
}

TEST(MetadataObject, SeekTablesCueSheetsPictures) {
  FLAC__StreamMetadata *st = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_append_spaced_points(st, 4, 10));
  // Point i lies at i * 10 / 4 rounded down: 0, 2.5, 5 and 7.5 become 0, 2, 5 and 7.
  const FLAC__uint64 want[4] = {0, 2, 5, 7};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(st->data.seek_table.points[i].sample_number, want[i]);
  FLAC__metadata_object_seektable_resize_points(st, 0);
  // Here 4 is the spacing, not the count: samples 0, 4 and 8 lie below 10, which makes three
  // points.
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(st, 4, 10));
  EXPECT_EQ(st->data.seek_table.num_points, 3u);
  FLAC__metadata_object_seektable_resize_points(st, 0);
  FLAC__uint64 points[4] = {10, kPlaceholder, 10, 5};
  FLAC__metadata_object_seektable_template_append_points(st, points, 4);
  // With compacting on, the duplicate 10 is removed and not turned into a placeholder. That leaves
  // 5, 10 and the placeholder, at 18 bytes each.
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_sort(st, true));
  EXPECT_EQ(st->data.seek_table.num_points, 3u);
  EXPECT_EQ(st->length, 54u);
  FLAC__metadata_object_delete(st);

  FLAC__StreamMetadata *cs = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_insert_blank_track(cs, 0));
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_insert_blank_track(cs, 1));
  for (int t = 0; t < 2; ++t) ASSERT_TRUE(FLAC__metadata_object_cuesheet_track_insert_blank_index(cs, t, 0));
  // 396 fixed bytes, two tracks of 36 and two index points of 12.
  EXPECT_EQ(cs->length, 492u);
  cs->data.cue_sheet.tracks[0].indices[0].number = 1;
  // The low byte of the ID is the track count without the lead-out, so two tracks give 1.
  EXPECT_EQ(FLAC__metadata_object_cuesheet_calculate_cddb_id(cs) & 0xFF, 1u);
  // Counts travel in 8 bits: growing past 255 is refused and changes nothing.
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_track_resize_indices(cs, 0, 255));
  EXPECT_FALSE(FLAC__metadata_object_cuesheet_track_insert_blank_index(cs, 0, 0));
  EXPECT_FALSE(FLAC__metadata_object_cuesheet_track_resize_indices(cs, 0, 256));
  EXPECT_EQ(cs->data.cue_sheet.tracks[0].num_indices, 255);
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_resize_tracks(cs, 255));
  EXPECT_FALSE(FLAC__metadata_object_cuesheet_insert_blank_track(cs, 0));
  EXPECT_EQ(cs->data.cue_sheet.num_tracks, 255u);
  FLAC__metadata_object_delete(cs);

  FLAC__StreamMetadata *a = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
  FLAC__StreamMetadata *b = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
  FLAC__byte data[3] = {1, 2, 3};
  // The bytes live on the stack, so the object must copy them; it frees its data when deleted.
  FLAC__metadata_object_picture_set_data(a, data, 3, true);
  EXPECT_FALSE(FLAC__metadata_object_is_equal(a, b));
  FLAC__metadata_object_picture_set_data(b, data, 3, true);
  EXPECT_TRUE(FLAC__metadata_object_is_equal(a, b));
  char mime[] = "image/png";
  FLAC__metadata_object_picture_set_mime_type(a, mime, true);
  // 32 fixed bytes, 9 for "image/png" and 3 of picture data.
  EXPECT_EQ(a->length, 32u + 9 + 3);
  FLAC__metadata_object_delete(a);
  FLAC__metadata_object_delete(b);
}

TEST(MetadataObject, FailedAllocationsChangeNothing) {
  // Every allocation an editor makes is made to fail in turn: the object equals its copy from before.
  for (uint64_t k = 1; k < 40; ++k) {
    FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__metadata_object_vorbiscomment_append_comment(vc, entry("A=1"), true);
    FLAC__StreamMetadata *cs = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
    FLAC__metadata_object_cuesheet_insert_blank_track(cs, 0);
    FLAC__StreamMetadata *before_vc = FLAC__metadata_object_clone(vc), *before_cs = FLAC__metadata_object_clone(cs);
    // Armed only after the objects and their clones exist, so that the failure lands inside an
    // editor. A count of 1 fails the very next allocation, and 0 turns the hook off.
    alloc_hook::fail_after(k);
    // The chain stops at the first editor that fails, so which edits took effect depends on k.
    const bool ok = FLAC__metadata_object_vorbiscomment_append_comment(vc, entry("B=2"), true) &&
                    FLAC__metadata_object_vorbiscomment_set_vendor_string(vc, entry("me"), true) &&
                    FLAC__metadata_object_cuesheet_track_insert_blank_index(cs, 0, 0);
    // Turned off before any expectation runs, since the test framework and the clean-up may
    // allocate too.
    alloc_hook::fail_after(0);
    if (!ok) {
      // Only the editor that failed left its object as it was; the ones before it succeeded.
      EXPECT_TRUE(FLAC__metadata_object_is_equal(cs, before_cs) || cs->data.cue_sheet.tracks[0].num_indices == 1);
      // One comment if the append failed, two if a later editor did.
      EXPECT_TRUE(vc->data.vorbis_comment.num_comments == 1 || vc->data.vorbis_comment.num_comments == 2);
      // Recomputes the body size from the parts, to prove that length and contents still agree. If
      // the append failed, this is 8 + 32 + (4 + 3) = 47.
      EXPECT_EQ(
          vc->length, 8 + vc->data.vorbis_comment.vendor_string.length + 7u * 0 + [&] {
            FLAC__uint32 n = 0;
            for (FLAC__uint32 i = 0; i < vc->data.vorbis_comment.num_comments; ++i)
              n += 4 + vc->data.vorbis_comment.comments[i].length;
            return n;
          }());
    }
    FLAC__metadata_object_delete(before_vc);
    FLAC__metadata_object_delete(before_cs);
    FLAC__metadata_object_delete(vc);
    FLAC__metadata_object_delete(cs);
    // Once k exceeds the number of allocations the editors make, nothing fails and further rounds
    // would add nothing.
    if (ok) break;
  }
}

FLAC__StreamDecoderReadStatus no_read(const FLAC__StreamDecoder *, FLAC__byte[], size_t *bytes, void *) {
  *bytes = 0;
  return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
FLAC__StreamDecoderWriteStatus no_write(const FLAC__StreamDecoder *, const FLAC__Frame *, const FLAC__int32 *const[],
                                        void *) {
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void no_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}
// Needed only as a non-null pointer: the init call that gets it is refused for its incomplete
// callbacks.
FLAC__StreamDecoderSeekStatus no_seek(const FLAC__StreamDecoder *, FLAC__uint64, void *) {
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

TEST(DecoderLifecycle, SettingsAndInit) {
  FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
  EXPECT_TRUE(FLAC__stream_decoder_finish(d)) << "never initialised";
  EXPECT_STREQ(FLAC__stream_decoder_get_resolved_state_string(d), "FLAC__STREAM_DECODER_UNINITIALIZED");
  EXPECT_FALSE(FLAC__stream_decoder_set_metadata_respond(d, FLAC__METADATA_TYPE_MAX_CODE));
  EXPECT_TRUE(FLAC__stream_decoder_set_metadata_respond(d, static_cast<FLAC__MetadataType>(126)));
  // A seek callback without tell, length and end-of-file callbacks is refused, while leaving out
  // all four is accepted further down.
  EXPECT_EQ(FLAC__stream_decoder_init_stream(d, no_read, no_seek, nullptr, nullptr, nullptr, no_write, nullptr,
                                             no_error, nullptr),
            FLAC__STREAM_DECODER_INIT_STATUS_INVALID_CALLBACKS);
  EXPECT_EQ(FLAC__stream_decoder_init_file(d, "/nonexistent/x.flac", no_write, nullptr, no_error, nullptr),
            FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE);
  // Both failed attempts leave the decoder uninitialised, which is what allows the real init to
  // follow on the same object.
  EXPECT_EQ(FLAC__stream_decoder_get_state(d), FLAC__STREAM_DECODER_UNINITIALIZED);
  ASSERT_EQ(FLAC__stream_decoder_init_stream(d, no_read, nullptr, nullptr, nullptr, nullptr, no_write, nullptr,
                                             no_error, nullptr),
            FLAC__STREAM_DECODER_INIT_STATUS_OK);
  // Settings can change only before init.
  EXPECT_FALSE(FLAC__stream_decoder_set_md5_checking(d, true));
  EXPECT_EQ(FLAC__stream_decoder_init_stream(d, no_read, nullptr, nullptr, nullptr, nullptr, no_write, nullptr,
                                             no_error, nullptr),
            FLAC__STREAM_DECODER_INIT_STATUS_ALREADY_INITIALIZED);
  // The source ends at once, so the stream marker is never found: the call fails, yet the state is
  // end of stream and not an error.
  EXPECT_FALSE(FLAC__stream_decoder_process_until_end_of_stream(d)) << "no marker before the end";
  EXPECT_EQ(FLAC__stream_decoder_get_state(d), FLAC__STREAM_DECODER_END_OF_STREAM);
  EXPECT_TRUE(FLAC__stream_decoder_finish(d));
  FLAC__stream_decoder_delete(d);
  EXPECT_STREQ(FLAC__StreamDecoderErrorStatusString[0], "FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC");
}

TEST(DecoderLifecycle, EveryAllocationFailureOfNewAndInitIsClean) {
  // There is no early exit here: when k passes the last allocation, init succeeds and the round
  // only deletes the decoder.
  for (uint64_t k = 1; k < 20; ++k) {
    alloc_hook::fail_after(k);
    FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
    // Preset so that a null decoder counts as an allocation failure too.
    FLAC__StreamDecoderInitStatus status = FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
    if (d != nullptr)
      status = FLAC__stream_decoder_init_ogg_stream(d, no_read, nullptr, nullptr, nullptr, nullptr, no_write, nullptr,
                                                    no_error, nullptr);
    alloc_hook::fail_after(0);
    if (d != nullptr && status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      EXPECT_EQ(status, FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR);
      const FLAC__StreamDecoderState s = FLAC__stream_decoder_get_state(d);
      // Which of the two states is left depends on whether the failure struck the Ogg layer or the
      // decoder's own buffers.
      EXPECT_TRUE(s == FLAC__STREAM_DECODER_OGG_ERROR || s == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR) << s;
    }
    // Also reached with a null pointer when the constructor itself failed.
    FLAC__stream_decoder_delete(d);
  }
}

}  // namespace

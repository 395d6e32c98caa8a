// The point-by-point editors of seek tables, stand-alone cue-sheet tracks, picture descriptions and the legality
// checks of objects, each checked against the body size the format gives (18 bytes a seek point, 36 a track,
// 12 an index point, 32 plus the texts and data for a picture).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sorvane.h"

namespace {

constexpr FLAC__uint64 kPlaceholder = 0xFFFFFFFFFFFFFFFFull;

// Collects the sample numbers in table order, so that one comparison checks the count, the values
// and the order together.
std::vector<FLAC__uint64> samples_of(const FLAC__StreamMetadata *st) {
  std::vector<FLAC__uint64> v;
  for (FLAC__uint32 i = 0; i < st->data.seek_table.num_points; ++i)
    v.push_back(st->data.seek_table.points[i].sample_number);
  return v;
}

TEST(SeekTablePoints, SetInsertAndDeleteKeepTheLength) {
  FLAC__StreamMetadata *st = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  ASSERT_NE(st, nullptr);
  // Growing the empty table fills the new slots with placeholders, which keeps it legal before any
  // point is set.
  ASSERT_TRUE(FLAC__metadata_object_seektable_resize_points(st, 2));
  EXPECT_EQ(samples_of(st), (std::vector<FLAC__uint64>{kPlaceholder, kPlaceholder}));
  EXPECT_TRUE(FLAC__metadata_object_seektable_is_legal(st)) << "placeholders alone";

  FLAC__metadata_object_seektable_set_point(st, 0, {4096, 1000, 4096});
  FLAC__metadata_object_seektable_set_point(st, 1, {12288, 9000, 4096});
  // Setting overwrites a slot in place, so the size is still 2 * 18.
  EXPECT_EQ(st->length, 36u);
  // Positions refer to the table at the time of each call. Inserting 8192 at 1 gives 4096, 8192,
  // 12288; inserting 0 in front then moves them all up by one, which makes 4 the end of the table.
  ASSERT_TRUE(FLAC__metadata_object_seektable_insert_point(st, 1, {8192, 5000, 4096}));
  ASSERT_TRUE(FLAC__metadata_object_seektable_insert_point(st, 0, {0, 0, 4096}));
  ASSERT_TRUE(FLAC__metadata_object_seektable_insert_point(st, 4, {kPlaceholder, 0, 0})) << "at the old count";
  EXPECT_EQ(samples_of(st), (std::vector<FLAC__uint64>{0, 4096, 8192, 12288, kPlaceholder}));
  EXPECT_EQ(st->length, 5u * 18);
  // The whole record moves with an insertion: the point put in at position 1 is now at 2 with its
  // offset and frame size intact.
  EXPECT_EQ(st->data.seek_table.points[2].stream_offset, 5000u);
  EXPECT_EQ(st->data.seek_table.points[2].frame_samples, 4096u);
  EXPECT_TRUE(FLAC__metadata_object_seektable_is_legal(st));

  // Removes 4096 and moves the later points down, so 8192 takes position 1.
  ASSERT_TRUE(FLAC__metadata_object_seektable_delete_point(st, 1));
  EXPECT_EQ(samples_of(st), (std::vector<FLAC__uint64>{0, 8192, 12288, kPlaceholder}));
  EXPECT_EQ(st->length, 4u * 18);
  // Deleting the last point has nothing to move; only the count and the length shrink.
  ASSERT_TRUE(FLAC__metadata_object_seektable_delete_point(st, 3));
  EXPECT_EQ(samples_of(st), (std::vector<FLAC__uint64>{0, 8192, 12288}));

  // A request for zero placeholders succeeds and leaves the table alone.
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_append_placeholders(st, 0));
  EXPECT_EQ(st->data.seek_table.num_points, 3u) << "no placeholders asked for";
  ASSERT_TRUE(FLAC__metadata_object_seektable_template_append_placeholders(st, 2));
  EXPECT_EQ(samples_of(st), (std::vector<FLAC__uint64>{0, 8192, 12288, kPlaceholder, kPlaceholder}));
  EXPECT_EQ(st->length, 5u * 18);
  FLAC__metadata_object_delete(st);
}

// The samples are given in table order, and the verdict is for the table exactly as listed,
// without sorting.
struct LegalCase {
  const char *name;
  std::vector<FLAC__uint64> samples;
  bool legal;
};

class SeekTableLegality : public ::testing::TestWithParam<LegalCase> {};

TEST_P(SeekTableLegality, AsTheFormatSays) {
  FLAC__StreamMetadata *st = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  // Inserting at the current count appends, so the order of the case is kept even where it is
  // illegal; insertion itself does not judge the order. For a placeholder, s * 2 wraps around in
  // unsigned arithmetic, and the expected verdicts depend on the sample numbers alone.
  for (FLAC__uint64 s : GetParam().samples)
    ASSERT_TRUE(FLAC__metadata_object_seektable_insert_point(st, st->data.seek_table.num_points, {s, s * 2, 1}));
  EXPECT_EQ(FLAC__metadata_object_seektable_is_legal(st) != 0, GetParam().legal);
  FLAC__metadata_object_delete(st);
}

// Real numbers must rise strictly, so a second 10 is refused while a second placeholder is fine.
// The empty table is legal too. The last argument turns each case's name into part of the test
// name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, SeekTableLegality,
                         ::testing::Values(LegalCase{"empty", {}, true}, LegalCase{"ascending", {0, 10, 20}, true},
                                           LegalCase{"placeholders_last", {0, 10, kPlaceholder, kPlaceholder}, true},
                                           LegalCase{"repeated", {0, 10, 10}, false},
                                           LegalCase{"descending", {20, 10}, false},
                                           LegalCase{"placeholder_first", {kPlaceholder, 10}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The track borrows the vector's storage. The vector must outlive it and must not grow meanwhile,
// and the track must never go to a function that frees its indices. The count is narrowed to 8
// bits, so more than 255 entries would be cut.
FLAC__StreamMetadata_CueSheet_Track track_with_indices(FLAC__uint64 offset, FLAC__byte number,
                                                       std::vector<FLAC__StreamMetadata_CueSheet_Index> &ix) {
  FLAC__StreamMetadata_CueSheet_Track t{};
  t.offset = offset;
  t.number = number;
  t.num_indices = static_cast<FLAC__byte>(ix.size());
  t.indices = ix.data();
  return t;
}

TEST(CueSheetTracks, NewCloneAndDeleteStandAlone) {
  FLAC__StreamMetadata_CueSheet_Track *blank = FLAC__metadata_object_cuesheet_track_new();
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->offset, 0u);
  EXPECT_EQ(blank->number, 0);
  EXPECT_EQ(blank->num_indices, 0);
  EXPECT_EQ(blank->indices, nullptr);
  EXPECT_EQ(blank->isrc[0], '\0');

  // Offsets are multiples of 588 samples, one CD sector at 44100 Hz (44100 / 75).
  std::vector<FLAC__StreamMetadata_CueSheet_Index> ix = {{0, 0}, {588, 1}, {1176, 2}};
  FLAC__StreamMetadata_CueSheet_Track original = track_with_indices(88200, 3, ix);
  // Twelve characters and the terminator, which the string comparison below relies on.
  memcpy(original.isrc, "GBAYE0000001", 13);
  original.pre_emphasis = 1;
  FLAC__StreamMetadata_CueSheet_Track *copy = FLAC__metadata_object_cuesheet_track_clone(&original);
  ASSERT_NE(copy, nullptr);
  // Stops the test if the array is shared, because the later change to the original would then
  // prove nothing.
  ASSERT_NE(copy->indices, ix.data()) << "a deep copy has its own index array";
  EXPECT_EQ(copy->offset, 88200u);
  EXPECT_EQ(copy->number, 3);
  EXPECT_STREQ(copy->isrc, "GBAYE0000001");
  EXPECT_EQ(copy->pre_emphasis, 1u);
  ASSERT_EQ(copy->num_indices, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->indices[i].offset, ix[i].offset);
    EXPECT_EQ(copy->indices[i].number, ix[i].number);
  }
  ix[1].offset = 1;  // the copy does not see later changes of the original
  EXPECT_EQ(copy->indices[1].offset, 588u);

  // The clone goes into a cue sheet by copy; the sheet's length counts its indices.
  FLAC__StreamMetadata *cs = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  // Inserted with copy = true, so the sheet makes its own index array and the clone remains the
  // test's to delete.
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_insert_track(cs, 0, copy, true));
  // 396 fixed bytes, 36 for the track and 3 * 12 for its index points: 468.
  EXPECT_EQ(cs->length, 396u + 36 + 3 * 12);
  EXPECT_EQ(cs->data.cue_sheet.tracks[0].indices[2].offset, 1176u);

  FLAC__metadata_object_cuesheet_track_delete_data(copy);  // frees the indices only: the record is still usable
  // The pointer and the count are cleared by hand, or deleting the record below would free the
  // same array a second time.
  copy->indices = nullptr;
  copy->num_indices = 0;
  EXPECT_EQ(copy->number, 3);
  FLAC__metadata_object_cuesheet_track_delete(copy);
  FLAC__metadata_object_cuesheet_track_delete(blank);
  FLAC__metadata_object_delete(cs);
}

// A CD-DA sheet of one audio track and the lead-out: legal as it stands, and each change names its violation.
struct CueCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table must not capture anything. It gets the
  // finished sheet and may change any part of it.
  void (*spoil)(FLAC__StreamMetadata *);
  // Switches on the CD-DA rules; the general rules apply either way.
  bool check_cd;
  const char *violation;  // null: still legal
};

class CueSheetLegality : public ::testing::TestWithParam<CueCase> {};

TEST_P(CueSheetLegality, NamesTheViolation) {
  FLAC__StreamMetadata *cs = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  cs->data.cue_sheet.is_cd = true;
  // Exactly two seconds at 44100 Hz, so that lowering it by one sample is enough to break the
  // rule.
  cs->data.cue_sheet.lead_in = 88200;
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_insert_blank_track(cs, 0));
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_insert_blank_track(cs, 1));
  cs->data.cue_sheet.tracks[0].number = 1;
  // An audio track needs at least one index point, here number 1 at offset 0. The lead-out below
  // gets none.
  ASSERT_TRUE(FLAC__metadata_object_cuesheet_track_insert_index(cs, 0, 0, {0, 1}));
  cs->data.cue_sheet.tracks[1].number = 170;
  // One hundred whole CD sectors, since CD-DA offsets must be multiples of 588.
  cs->data.cue_sheet.tracks[1].offset = 588 * 100;
  // Runs last, so each case differs from a legal sheet by its one change and the violation found
  // is the one intended.
  GetParam().spoil(cs);
  const char *why = nullptr;
  const bool legal = FLAC__metadata_object_cuesheet_is_legal(cs, GetParam().check_cd, &why);
  if (GetParam().violation == nullptr) {
    EXPECT_TRUE(legal) << why;
  } else {
    EXPECT_FALSE(legal);
    // The exact wording is compared, so rewording a message in the library breaks this test.
    EXPECT_STREQ(why, GetParam().violation);
  }
  FLAC__metadata_object_delete(cs);
}

// The lead-in rule belongs to CD-DA: a lead-in of 0 passes when that check is off. The gap in
// index numbers is refused even then, because it breaks a general rule.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CueSheetLegality,
    ::testing::Values(CueCase{"as_built", [](FLAC__StreamMetadata *) {}, true, nullptr},
                      CueCase{"short_lead_in", [](FLAC__StreamMetadata *cs) { cs->data.cue_sheet.lead_in = 88199; },
                              true, "CD-DA cue sheet must have a lead-in length of at least 2 seconds"},
                      CueCase{"short_lead_in_not_checked",
                              [](FLAC__StreamMetadata *cs) { cs->data.cue_sheet.lead_in = 0; }, false, nullptr},
                      CueCase{"index_numbers_skip",
                              [](FLAC__StreamMetadata *cs) {
                                // Goes in after index 1, so the numbers run 1, 3. The offset is a
                                // whole sector and lies after the first point, which leaves the
                                // number as the only fault.
                                FLAC__metadata_object_cuesheet_track_insert_index(cs, 0, 1, {588, 3});
                              },
                              false, "cue sheet track index numbers must increase by 1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PictureDescription, SetsTheTextAndTheLength) {
  FLAC__StreamMetadata *p = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
  ASSERT_NE(p, nullptr);
  // Eight 4-byte fields with no text and no data.
  EXPECT_EQ(p->length, 32u);
  char first[] = "Front cover";
  // The text is a local array, so it must be copied: the object frees its description later. The
  // terminator is stored but not counted, hence 11 bytes below.
  ASSERT_TRUE(FLAC__metadata_object_picture_set_description(p, reinterpret_cast<FLAC__byte *>(first), true));
  EXPECT_STREQ(reinterpret_cast<const char *>(p->data.picture.description), "Front cover");
  EXPECT_NE(reinterpret_cast<char *>(p->data.picture.description), first) << "copied";
  EXPECT_EQ(p->length, 32u + 11);
  // Taken over without copy: the object frees it.
  char *owned = strdup("\xC3\xA9t\xC3\xA9");  // "été" in UTF-8, 5 bytes
  // Replaces the earlier text, so the length is worked out anew: 43 drops to 37. The buffer comes
  // from strdup because the object releases it with free; the test must not free it too.
  ASSERT_TRUE(FLAC__metadata_object_picture_set_description(p, reinterpret_cast<FLAC__byte *>(owned), false));
  EXPECT_EQ(reinterpret_cast<char *>(p->data.picture.description), owned);
  EXPECT_EQ(p->length, 32u + 5);
  const char *why = "unchanged";
  // No MIME type was set, and an empty one is legal.
  EXPECT_TRUE(FLAC__metadata_object_picture_is_legal(p, &why));

  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(p);
  // The clone has its own text, so the two objects can be deleted independently.
  EXPECT_TRUE(FLAC__metadata_object_is_equal(p, copy));
  FLAC__metadata_object_delete(copy);
  FLAC__metadata_object_delete(p);
}

struct PictureCase {
  const char *name;
  const char *mime;
  const char *description;
  bool legal;
};

class PictureLegality : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureLegality, PrintableMimeAndUtf8Description) {
  FLAC__StreamMetadata *p = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
  // The const_cast is acceptable only because copy = true: the object keeps its own buffer and
  // does not touch the literal.
  ASSERT_TRUE(FLAC__metadata_object_picture_set_mime_type(p, const_cast<char *>(GetParam().mime), true));
  ASSERT_TRUE(FLAC__metadata_object_picture_set_description(
      p, reinterpret_cast<FLAC__byte *>(const_cast<char *>(GetParam().description)), true));
  const char *why = nullptr;
  const bool legal = FLAC__metadata_object_picture_is_legal(p, &why);
  EXPECT_EQ(legal, GetParam().legal);
  // The message is looked at only after a failure; a legal picture gives no reason.
  if (!legal) {
    EXPECT_NE(why, nullptr) << "a failed check names its violation";
  }
  // The body-level check agrees with the object-level one.
  EXPECT_EQ(FLAC__format_picture_is_legal(&p->data.picture, nullptr) != 0, GetParam().legal);
  FLAC__metadata_object_delete(p);
}

// A MIME type may hold bytes 0x20 to 0x7E, so space and tilde sit on the two edges, 0x01 is below
// and 0xC3 is above. A description may be any valid UTF-8, which rules out the overlong C0 80 and
// a continuation byte without its lead byte.
INSTANTIATE_TEST_SUITE_P(Pictures, PictureLegality,
                         ::testing::Values(PictureCase{"plain", "image/png", "cover", true},
                                           PictureCase{"empty", "", "", true},
                                           PictureCase{"mime_with_space_and_tilde", "image/x ~", "", true},
                                           PictureCase{"mime_control_byte", "image/\x01png", "", false},
                                           PictureCase{"mime_high_byte", "image/\xC3\xA9", "", false},
                                           PictureCase{"description_utf8", "image/jpeg", "caf\xC3\xA9", true},
                                           PictureCase{"description_overlong", "image/jpeg", "\xC0\x80", false},
                                           PictureCase{"description_lone_continuation", "image/jpeg", "a\x80", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Points at the caller's string without copying it, so it is for comparing or for calls with copy
// = true.
FLAC__StreamMetadata_VorbisComment_Entry entry(const char *s) {
  return {static_cast<FLAC__uint32>(strlen(s)), reinterpret_cast<FLAC__byte *>(const_cast<char *>(s))};
}

TEST(VorbisCommentMatching, FieldNamesWithoutRegardToCase) {
  // The name's length is passed separately and must equal the position of the first '=' in the
  // entry. TITLEX has it at 6, not 5; TITLE has none; in A=B=C the name is just "A", so "A=B" with
  // length 3 fails. ARTISX has the right length but differs in its last letter.
  struct Case {
    const char *entry, *name;
    unsigned length;
    bool matches;
  } cases[] = {{"TITLE=x", "title", 5, true}, {"Title=", "TITLE", 5, true},    {"TITLEX=x", "TITLE", 5, false},
               {"TITL=x", "TITLE", 5, false}, {"TITLE", "TITLE", 5, false},    {"A=B=C", "A=B", 3, false},
               {"=x", "", 0, true},           {"ARTIST=t", "ARTISX", 6, false}};
  for (const Case &c : cases)
    EXPECT_EQ(FLAC__metadata_object_vorbiscomment_entry_matches(entry(c.entry), c.name, c.length) != 0, c.matches)
        << c.entry << " / " << c.name;

  FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  for (const char *c : {"ARTIST=a", "TITLE=one", "title=two", "DATE=2026"})
    ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_append_comment(vc, entry(c), true));
  const FLAC__uint32 before = vc->length;
  // Removes "TITLE=one", the earlier of two matches that differ in case, and returns 1.
  // "title=two" then moves from index 2 to 1.
  EXPECT_EQ(FLAC__metadata_object_vorbiscomment_remove_entry_matching(vc, "Title"), 1) << "the first match only";
  ASSERT_EQ(vc->data.vorbis_comment.num_comments, 3u);
  EXPECT_STREQ(reinterpret_cast<char *>(vc->data.vorbis_comment.comments[1].entry), "title=two");
  // The removed entry took a 4-byte length field and 9 bytes of text.
  EXPECT_EQ(vc->length, before - (4 + 9));
  // Without a match the result is 0 and the list is unchanged.
  EXPECT_EQ(FLAC__metadata_object_vorbiscomment_remove_entry_matching(vc, "ALBUM"), 0);
  EXPECT_EQ(vc->data.vorbis_comment.num_comments, 3u);

  // The body goes, the record stays and takes a new body.
  FLAC__metadata_object_delete_data(vc);
  // Clears the pointers and counts left from the freed body; otherwise the editors below would
  // read or free memory that is already gone.
  vc->data.vorbis_comment = {};
  ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_set_vendor_string(vc, entry("me"), true));
  ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_append_comment(vc, entry("A=1"), true));
  // 8 for the vendor length and the count, 2 for "me", 4 + 3 for "A=1": 17. The old length has no
  // part in it, since each edit recomputes it from the body.
  EXPECT_EQ(vc->length, 8u + 2 + 4 + 3);
  FLAC__metadata_object_delete(vc);
}

}  // namespace

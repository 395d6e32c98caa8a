// The block classes against the sorvane records they hold: every accessor reads and writes the field it
// names, copies are independent, and the ownership rules hold (ASan reports any double free or leak).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>

#include "alloc_hook.h"
#include "sorvanewrap.h"

namespace {

using namespace FLAC::Metadata;

// Reaches the held record through the block's conversion operator, so tests can check the stored
// fields without the accessors. The reference is good only while the block lives and keeps that
// record; tests that plant odd values must cast the const away.
const ::FLAC__StreamMetadata &record(const Prototype &block) {
  return *static_cast<const ::FLAC__StreamMetadata *>(block);
}

TEST(Blocks, DefaultConstructorsMakeTheirType) {
  struct Case {
    // Held by base pointer so that one loop can check all classes through Prototype's interface.
    std::unique_ptr<Prototype> block;
    ::FLAC__MetadataType type;
    unsigned length;
  };
  // The application length of 4 is its id alone. A default Unknown also holds an application
  // record, hence the same type and length. The cue sheet's length is read from a fresh object
  // instead of being written out here.
  Case cases[] = {
      {std::make_unique<StreamInfo>(), FLAC__METADATA_TYPE_STREAMINFO, 34},
      {std::make_unique<Padding>(), FLAC__METADATA_TYPE_PADDING, 0},
      {std::make_unique<Application>(), FLAC__METADATA_TYPE_APPLICATION, 4},
      {std::make_unique<SeekTable>(), FLAC__METADATA_TYPE_SEEKTABLE, 0},
      {std::make_unique<CueSheet>(), FLAC__METADATA_TYPE_CUESHEET, record(CueSheet()).length},
      {std::make_unique<Unknown>(), FLAC__METADATA_TYPE_APPLICATION, 4},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.block->is_valid());
    EXPECT_EQ(c.block->get_type(), c.type);
    EXPECT_EQ(c.block->get_length(), c.length);
    EXPECT_FALSE(c.block->get_is_last());
  }
  VorbisComment tags;
  EXPECT_EQ(tags.get_type(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
  // Tested apart from the table because the length depends on the vendor string: 4 bytes for its
  // length, the string itself, and 4 for the comment count.
  EXPECT_EQ(tags.get_length(), 8u + strlen(reinterpret_cast<const char *>(tags.get_vendor_string())));
  // Picture has a get_type() of its own that returns the kind of picture and hides the base one,
  // so the block type needs the qualified call.
  EXPECT_EQ(Picture().Prototype::get_type(), FLAC__METADATA_TYPE_PICTURE);
}

TEST(Blocks, IsLastReadsAnyNonZeroAsTrue) {
  Padding p;
  // Plants a value that the setter would not write; the getter has to turn it into a plain true,
  // while the setter stores just 0 or 1.
  const_cast<::FLAC__StreamMetadata &>(record(p)).is_last = 7;
  EXPECT_TRUE(p.get_is_last());
  p.set_is_last(false);
  EXPECT_EQ(record(p).is_last, 0);
  p.set_is_last(true);
  EXPECT_EQ(record(p).is_last, 1);
}

TEST(Blocks, StreamInfoAccessorsReachTheirFields) {
  StreamInfo s;
  s.set_min_blocksize(16);
  s.set_max_blocksize(4608);
  s.set_min_framesize(11);
  s.set_max_framesize(12345);
  s.set_sample_rate(44100);
  s.set_channels(2);
  s.set_bits_per_sample(24);
  // Needs 33 bits, so a setter or getter that passes through a 32-bit type would lose the top one.
  s.set_total_samples(0x123456789ull);
  const FLAC__byte md5[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  s.set_md5sum(md5);
  // The record is checked before the getters: a setter and a getter that both used the same wrong
  // field would agree with each other but not with the record.
  const ::FLAC__StreamMetadata_StreamInfo &r = record(s).data.stream_info;
  EXPECT_EQ(r.min_blocksize, 16u);
  EXPECT_EQ(r.max_blocksize, 4608u);
  EXPECT_EQ(r.min_framesize, 11u);
  EXPECT_EQ(r.max_framesize, 12345u);
  EXPECT_EQ(r.sample_rate, 44100u);
  EXPECT_EQ(r.channels, 2u);
  EXPECT_EQ(r.bits_per_sample, 24u);
  EXPECT_EQ(r.total_samples, 0x123456789ull);
  EXPECT_EQ(memcmp(r.md5sum, md5, 16), 0);
  EXPECT_EQ(s.get_min_blocksize(), 16u);
  EXPECT_EQ(s.get_max_blocksize(), 4608u);
  EXPECT_EQ(s.get_min_framesize(), 11u);
  EXPECT_EQ(s.get_max_framesize(), 12345u);
  EXPECT_EQ(s.get_sample_rate(), 44100u);
  EXPECT_EQ(s.get_channels(), 2u);
  EXPECT_EQ(s.get_bits_per_sample(), 24u);
  EXPECT_EQ(s.get_total_samples(), 0x123456789ull);
  // The getter returns a pointer into the record, not a copy, so it lives no longer than the
  // block's record.
  EXPECT_EQ(s.get_md5sum(), r.md5sum);
  EXPECT_EQ(s.get_length(), 34u);
}

TEST(Blocks, PaddingAndApplication) {
  Padding p;
  p.set_length(1000);
  EXPECT_EQ(p.get_length(), 1000u);

  Application a;
  const FLAC__byte id[4] = {'t', 'e', 's', 't'};
  a.set_id(id);
  EXPECT_EQ(memcmp(record(a).data.application.id, id, 4), 0);
  EXPECT_EQ(a.get_id(), record(a).data.application.id);
  const FLAC__byte data[5] = {9, 8, 7, 6, 5};
  ASSERT_TRUE(a.set_data(data, 5));
  EXPECT_NE(a.get_data(), data);  // copied
  EXPECT_EQ(memcmp(a.get_data(), data, 5), 0);
  // 4 bytes of id and 5 of data.
  EXPECT_EQ(a.get_length(), 9u);
  // This must come from malloc, because the block takes the buffer over and the C library releases
  // it with free; an array from new or on the stack would not do.
  auto *owned = static_cast<FLAC__byte *>(malloc(3));
  memcpy(owned, "abc", 3);
  // With false the block takes the pointer itself. The caller must not free it after success, and
  // the earlier five-byte copy is replaced, giving 4 + 3 = 7.
  ASSERT_TRUE(a.set_data(owned, 3, false));
  EXPECT_EQ(a.get_data(), owned);  // taken over, freed with the block
  EXPECT_EQ(a.get_length(), 7u);
}

TEST(Blocks, SeekTablePoints) {
  SeekTable t;
  const ::FLAC__StreamMetadata_SeekPoint p1 = {4096, 100, 4096}, p0 = {0, 0, 4096};
  ASSERT_TRUE(t.insert_point(0, p1));
  // Inserting at 0 pushes the first point up to position 1, which leaves the table in ascending
  // sample order.
  ASSERT_TRUE(t.insert_point(0, p0));
  EXPECT_EQ(t.get_num_points(), 2u);
  // Each seek point takes 18 bytes in the file, so two make 36.
  EXPECT_EQ(t.get_length(), 36u);
  EXPECT_EQ(t.get_point(1).sample_number, 4096u);
  EXPECT_EQ(t.get_point(1).stream_offset, 100u);
  EXPECT_TRUE(t.is_legal());
  t.set_point(0, p1);  // two equal sample numbers are not a legal table
  EXPECT_FALSE(t.is_legal());
  // Both points are now p1, so the one left has sample number 4096 whichever of them goes.
  ASSERT_TRUE(t.delete_point(0));
  EXPECT_EQ(t.get_num_points(), 1u);
  EXPECT_EQ(record(t).data.seek_table.points[0].sample_number, 4096u);
}

TEST(Blocks, VorbisCommentEntries) {
  VorbisComment v;
  ASSERT_TRUE(v.set_vendor_string(reinterpret_cast<const FLAC__byte *>("our vendor")));
  EXPECT_STREQ(reinterpret_cast<const char *>(v.get_vendor_string()), "our vendor");
  // A refused vendor string leaves the earlier one in place, as the next check shows.
  EXPECT_FALSE(v.set_vendor_string(reinterpret_cast<const FLAC__byte *>("\xff\xfe")));  // not UTF-8
  EXPECT_STREQ(reinterpret_cast<const char *>(v.get_vendor_string()), "our vendor");

  ASSERT_TRUE(v.append_comment(VorbisComment::Entry("TITLE", "Song")));
  ASSERT_TRUE(v.insert_comment(0, VorbisComment::Entry("ARTIST=Someone")));
  EXPECT_EQ(v.get_num_comments(), 2u);
  // The vendor length and string (4 + 10), the comment count (4), then a length and text for each
  // comment: 4 + 14 for ARTIST=Someone and 4 + 10 for TITLE=Song, 50 in all.
  EXPECT_EQ(v.get_length(), 4u + 10 + 4 + 4 + 14 + 4 + 10);
  VorbisComment::Entry first = v.get_comment(0);
  EXPECT_STREQ(first.get_field(), "ARTIST=Someone");
  // The returned entry has a buffer of its own; changing it does not change the block, and a
  // change has to go back through set_comment().
  EXPECT_NE(reinterpret_cast<const FLAC__byte *>(first.get_field()), record(v).data.vorbis_comment.comments[0].entry);
  ASSERT_TRUE(v.set_comment(1, VorbisComment::Entry("TITLE", "Other")));
  EXPECT_STREQ(v.get_comment(1).get_field_value(), "Other");
  EXPECT_STREQ(first.get_field(), "ARTIST=Someone");  // the entry owns its copy

  // An invalid entry, even one still holding an older legal field, never reaches the block.
  VorbisComment::Entry bad("TITLE", "x");
  // The entry still holds TITLE=x after this failure, so append_comment() has to go by validity
  // and not by whether a field is present.
  EXPECT_FALSE(bad.set_field_name("A=B"));
  EXPECT_FALSE(v.append_comment(bad));
  // A default entry counts as valid but has a null field, so validity alone is not enough to be
  // let in.
  EXPECT_FALSE(v.append_comment(VorbisComment::Entry()));
  EXPECT_FALSE(v.append_comment(VorbisComment::Entry("no equals sign")));
  EXPECT_EQ(v.get_num_comments(), 2u);

  ASSERT_TRUE(v.delete_comment(0));
  EXPECT_EQ(v.get_num_comments(), 1u);
  EXPECT_STREQ(v.get_comment(0).get_field(), "TITLE=Other");
}

TEST(Blocks, StoredIllegalCommentGivesAnInvalidEntry) {
  VorbisComment v;
  ASSERT_TRUE(v.append_comment(VorbisComment::Entry("A=b")));
  ::FLAC__StreamMetadata_VorbisComment_Entry &stored =
      const_cast<::FLAC__StreamMetadata &>(record(v)).data.vorbis_comment.comments[0];
  // Overwrites the three bytes of A=b in place, leaving length and terminator as they were.
  // get_comment() must therefore check stored text again, since a record read from elsewhere need
  // not hold a legal field.
  memcpy(stored.entry, "Abc", 3);  // the equals sign is gone
  VorbisComment::Entry e = v.get_comment(0);
  EXPECT_FALSE(e.is_valid());
  EXPECT_EQ(e.get_field_name(), nullptr);
  EXPECT_EQ(e.get_field_value(), nullptr);
}

TEST(Blocks, CueSheetFieldsTracksAndIndices) {
  CueSheet c;
  c.set_lead_in(88200);
  c.set_is_cd(true);
  EXPECT_EQ(c.get_lead_in(), 88200u);
  EXPECT_EQ(record(c).data.cue_sheet.is_cd, 1);
  // Any non-zero value stored in the record must read as true, as with the last-block flag.
  const_cast<::FLAC__StreamMetadata &>(record(c)).data.cue_sheet.is_cd = 5;
  EXPECT_TRUE(c.get_is_cd());
  c.set_is_cd(false);
  EXPECT_FALSE(c.get_is_cd());

  CueSheet::Track track;
  track.set_number(1);
  track.set_offset(0);
  track.set_isrc("ABCDE1234567");
  ASSERT_TRUE(c.insert_track(0, track));
  CueSheet::Track lead_out;
  // In a CD cue sheet 170 is the number reserved for the lead-out, which must be the last track.
  lead_out.set_number(170);
  lead_out.set_offset(588000);
  ASSERT_TRUE(c.insert_track(1, lead_out));
  EXPECT_EQ(c.get_num_tracks(), 2u);
  // Index points are written as offset, then number.
  const ::FLAC__StreamMetadata_CueSheet_Index i1 = {0, 1}, i0 = {0, 0};
  ASSERT_TRUE(c.insert_index(0, 0, i1));
  EXPECT_EQ(record(c).data.cue_sheet.tracks[0].num_indices, 1);
  const unsigned length = c.get_length();
  c.set_index(0, 0, {588, 1});
  // Replacing a point leaves the length alone; only inserting or deleting one changes it.
  EXPECT_EQ(c.get_length(), length);
  EXPECT_EQ(record(c).data.cue_sheet.tracks[0].indices[0].offset, 588u);
  c.set_index(0, 0, i1);
  EXPECT_TRUE(c.is_legal(false, nullptr));
  // Filled in when the sheet breaks a rule. It is streamed only if the expectation fails, so the
  // null is not printed on success.
  const char *why = nullptr;
  // The first argument asks for the stricter CD rules on top of the general ones, which is why the
  // lead-in, offsets and lead-out number above were chosen to fit a CD.
  EXPECT_TRUE(c.is_legal(true, &why)) << why;

  CueSheet::Track copy = c.get_track(0);
  EXPECT_STREQ(copy.get_isrc(), "ABCDE1234567");
  // get_track() hands out a separate record, so the new number set below reaches the sheet only
  // through set_track().
  EXPECT_NE(copy.get_track(), record(c).data.cue_sheet.tracks);
  EXPECT_EQ(copy.get_num_indices(), 1);
  copy.set_number(2);
  ASSERT_TRUE(c.set_track(0, copy));
  EXPECT_EQ(record(c).data.cue_sheet.tracks[0].number, 2);

  // Put in front of the existing point and removed again, so the count returns to one.
  ASSERT_TRUE(c.insert_index(0, 0, i0));
  ASSERT_TRUE(c.delete_index(0, 0));
  EXPECT_EQ(record(c).data.cue_sheet.tracks[0].num_indices, 1);
  // Compared with the C function on the same record, so the wrapper only has to pass the result
  // through.
  EXPECT_EQ(c.calculate_cddb_id(), ::FLAC__metadata_object_cuesheet_calculate_cddb_id(&record(c)));
  ASSERT_TRUE(c.delete_track(0));
  EXPECT_EQ(c.get_num_tracks(), 1u);
}

// A shorter catalog number is read only up to its NUL (ASan would report a read past this allocation).
TEST(Blocks, MediaCatalogNumberStopsAtItsEnd) {
  CueSheet c;
  // Exactly the four digits and their NUL, so that reading even one byte more leaves the
  // allocation.
  auto shortnumber = std::make_unique<char[]>(5);
  memcpy(shortnumber.get(), "1234", 5);
  // Fills the whole field first; without this, leftovers of a longer number could not be told from
  // bytes that were zero all along.
  c.set_media_catalog_number(std::string(128, 'x').c_str());
  c.set_media_catalog_number(shortnumber.get());
  EXPECT_STREQ(c.get_media_catalog_number(), "1234");
  // The field has 129 bytes, 128 for the number and one for the terminator; all after the four
  // digits must be cleared.
  for (int i = 4; i < 129; ++i) EXPECT_EQ(record(c).data.cue_sheet.media_catalog_number[i], 0) << i;

  // Has no terminator on purpose: the setter must stop after 128 characters, and the field's last
  // byte must still end the string.
  char full[128];
  memset(full, '7', sizeof full);
  c.set_media_catalog_number(full);
  EXPECT_EQ(strlen(c.get_media_catalog_number()), 128u);
}

TEST(Blocks, PictureFields) {
  Picture p;
  p.set_type(FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
  // This is the picture kind, not the metadata block type.
  EXPECT_EQ(p.get_type(), FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
  ASSERT_TRUE(p.set_mime_type("image/png"));
  ASSERT_TRUE(p.set_description(reinterpret_cast<const FLAC__byte *>("cover")));
  p.set_width(640);
  p.set_height(480);
  p.set_depth(24);
  p.set_colors(0);
  const FLAC__byte data[] = {0x89, 'P', 'N', 'G'};
  ASSERT_TRUE(p.set_data(data, 4));
  // Taken after the setters and used to compare pointers too: the MIME type and description
  // getters return the record's own strings.
  const ::FLAC__StreamMetadata_Picture &r = record(p).data.picture;
  EXPECT_STREQ(r.mime_type, "image/png");
  EXPECT_STREQ(reinterpret_cast<const char *>(r.description), "cover");
  EXPECT_EQ(p.get_mime_type(), r.mime_type);
  EXPECT_EQ(p.get_description(), r.description);
  EXPECT_EQ(r.width, 640u);
  EXPECT_EQ(r.height, 480u);
  EXPECT_EQ(r.depth, 24u);
  EXPECT_EQ(p.get_width(), 640u);
  EXPECT_EQ(p.get_height(), 480u);
  EXPECT_EQ(p.get_depth(), 24u);
  EXPECT_EQ(p.get_colors(), 0u);
  EXPECT_EQ(p.get_data_length(), 4u);
  EXPECT_EQ(memcmp(p.get_data(), data, 4), 0);
  // Eight 32-bit fields make 32 bytes; the MIME type adds 9, the description 5 and the data 4, so
  // 50.
  EXPECT_EQ(p.get_length(), 32u + 9 + 5 + 4);
}

TEST(Blocks, CopiesAreIndependent) {
  StreamInfo a;
  a.set_sample_rate(8000);
  StreamInfo b(a);
  b.set_sample_rate(48000);
  EXPECT_EQ(a.get_sample_rate(), 8000u);
  StreamInfo c;
  c = b;
  // Changed after the assignment, so c would show 1 if it shared b's record.
  b.set_sample_rate(1);
  EXPECT_EQ(c.get_sample_rate(), 48000u);
  // Releasing the old record before copying would leave nothing to copy from here.
  c = c;  // unchanged
  EXPECT_EQ(c.get_sample_rate(), 48000u);
  { StreamInfo gone(c); }
  EXPECT_EQ(c.get_sample_rate(), 48000u);

  VorbisComment v;
  ASSERT_TRUE(v.append_comment(VorbisComment::Entry("A=1")));
  auto w = std::make_unique<VorbisComment>(v);
  ASSERT_TRUE(w->append_comment(VorbisComment::Entry("B=2")));
  EXPECT_EQ(v.get_num_comments(), 1u);
  // Destroying the copy must not take the original's comment array with it, which the next line
  // reads.
  w.reset();
  EXPECT_STREQ(v.get_comment(0).get_field(), "A=1");
}

TEST(Blocks, AdoptedRecordIsFreedWithTheObject) {
  ::FLAC__StreamMetadata *r = ::FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  {
    // With false the object adopts the record and deletes it at the end of this scope, so the test
    // must not delete r itself.
    Padding p(r, false);
    EXPECT_EQ(static_cast<const ::FLAC__StreamMetadata *>(p), r);
  }  // LeakSanitizer reports r unless the object freed it
  ::FLAC__StreamMetadata *s = ::FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  // With true the object duplicates the record and the caller still owns s. Deleting s before
  // looking at the copy shows that the two are separate.
  Padding copied(s, true);
  EXPECT_NE(static_cast<const ::FLAC__StreamMetadata *>(copied), s);
  ::FLAC__metadata_object_delete(s);
  EXPECT_TRUE(copied.is_valid());
}

TEST(Blocks, RunningOutOfMemoryLeavesAnEmptyObject) {
  std::optional<StreamInfo> made;
  // The constructor does not throw when its record can't be allocated; callers have to ask
  // is_valid() before using the object.
  alloc_hook::failing_at(1, [&] { made.emplace(); });
  EXPECT_FALSE(made->is_valid());
  StreamInfo s;
  std::optional<StreamInfo> copy;
  alloc_hook::failing_at(1, [&] { copy.emplace(s); });
  EXPECT_FALSE(copy->is_valid());
  Application a;
  const FLAC__byte data[3] = {1, 2, 3};
  // A failed copy leaves the block as it was: the length still counts just the 4-byte id and the
  // data pointer stays null.
  EXPECT_FALSE(alloc_hook::failing_at(1, [&] { return a.set_data(data, 3); }));
  EXPECT_EQ(a.get_length(), 4u);
  EXPECT_EQ(a.get_data(), nullptr);
}

TEST(Blocks, CloneKeepsTheClass) {
  std::unique_ptr<Prototype> blocks[] = {
      std::make_unique<StreamInfo>(), std::make_unique<Padding>(),       std::make_unique<Application>(),
      std::make_unique<SeekTable>(),  std::make_unique<VorbisComment>(), std::make_unique<CueSheet>(),
      std::make_unique<Picture>(),    std::make_unique<Unknown>(),
  };
  for (const auto &block : blocks) {
    std::unique_ptr<Prototype> copy(clone(block.get()));
    ASSERT_NE(copy, nullptr);
    // The class must come from the object and not from the record's type: a default Unknown holds
    // an application record, so a choice by type would return an Application.
    EXPECT_EQ(typeid(*copy), typeid(*block));
    EXPECT_NE(static_cast<const ::FLAC__StreamMetadata *>(*copy), static_cast<const ::FLAC__StreamMetadata *>(*block));
    EXPECT_TRUE(::FLAC__metadata_object_is_equal(*copy, *block));
  }
  // Null in gives null out, so a caller can pass on a missing block without a check.
  EXPECT_EQ(clone(nullptr), nullptr);
}

TEST(Blocks, ConstructBlockPicksTheClassByType) {
  struct Case {
    ::FLAC__MetadataType type;
    // A reference, because type_info can't be copied; the objects that typeid yields last until
    // the program ends.
    const std::type_info &cls;
  };
  const Case cases[] = {
      {FLAC__METADATA_TYPE_STREAMINFO, typeid(StreamInfo)},
      {FLAC__METADATA_TYPE_PADDING, typeid(Padding)},
      {FLAC__METADATA_TYPE_APPLICATION, typeid(Application)},
      {FLAC__METADATA_TYPE_SEEKTABLE, typeid(SeekTable)},
      {FLAC__METADATA_TYPE_VORBIS_COMMENT, typeid(VorbisComment)},
      {FLAC__METADATA_TYPE_CUESHEET, typeid(CueSheet)},
      {FLAC__METADATA_TYPE_PICTURE, typeid(Picture)},
      {static_cast<::FLAC__MetadataType>(100), typeid(Unknown)},
  };
  for (const Case &c : cases) {
    ::FLAC__StreamMetadata *r = ::FLAC__metadata_object_new(c.type);
    // Type 100 has no layout of its own, but the library still makes a record for it, which must
    // end up in Unknown.
    ASSERT_NE(r, nullptr);
    // The new block owns the record from here on, so r needs no delete of its own.
    std::unique_ptr<Prototype> block(local::construct_block(r));
    EXPECT_EQ(typeid(*block), c.cls);
    EXPECT_EQ(static_cast<const ::FLAC__StreamMetadata *>(*block), r);  // adopted, freed with the block
  }
  EXPECT_EQ(local::construct_block(nullptr), nullptr);
}

// Data of a block of an unknown type lies at the start of its body, and its length counts no id.
TEST(Blocks, UnknownDataOfBothKinds) {
  std::unique_ptr<Prototype> block(
      local::construct_block(::FLAC__metadata_object_new(static_cast<::FLAC__MetadataType>(100))));
  // The reference form throws if the block has any other class, which fails the test at once.
  auto &u = dynamic_cast<Unknown &>(*block);
  const FLAC__byte data[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(u.set_data(data, 6));
  EXPECT_EQ(u.get_length(), 6u);
  EXPECT_EQ(u.get_data(), record(u).data.unknown.data);
  EXPECT_EQ(memcmp(u.get_data(), data, 6), 0);
  std::unique_ptr<Prototype> copy(clone(&u));
  EXPECT_TRUE(::FLAC__metadata_object_is_equal(*copy, u));
  // Null with length 0 is the way to empty the body; it succeeds and leaves a null data pointer.
  ASSERT_TRUE(u.set_data(nullptr, 0));
  EXPECT_EQ(u.get_length(), 0u);
  EXPECT_EQ(u.get_data(), nullptr);

  Unknown fresh;
  ASSERT_TRUE(fresh.set_data(data, 6));
  // This record is of the application type, so the 4-byte id counts: 4 + 6 = 10. The same call on
  // type 100 gave 6, and set_data() and get_data() must pick the union member by the record's
  // type.
  EXPECT_EQ(fresh.get_length(), 10u);
  EXPECT_EQ(fresh.get_data(), record(fresh).data.application.data);
}

TEST(Blocks, ClearTwiceAndAssignObject) {
  Padding p;
  p.set_length(3);
  // The using declarations make both members public here, so the test can call them directly.
  struct Opened : Padding {
    using Padding::assign_object;
    using Padding::clear;
  };
  Opened o;
  o.clear();
  EXPECT_FALSE(o.is_valid());
  // Clearing an object that holds no record must do nothing, not free the old one a second time.
  o.clear();
  EXPECT_FALSE(o.is_valid());
  ::FLAC__StreamMetadata *r = ::FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  o.assign_object(r, false);
  EXPECT_EQ(static_cast<const ::FLAC__StreamMetadata *>(o), r);
  // Freeing the held record before taking the new one would leave the object with a dangling
  // pointer, since they are the same.
  o.assign_object(r, false);  // the same record again: still held, not freed
  EXPECT_EQ(static_cast<const ::FLAC__StreamMetadata *>(o), r);
  // With true the object copies p's record, and p keeps its own. The adopted r is released in the
  // exchange, and the length of 3 shows that the contents came across.
  o.assign_object(const_cast<::FLAC__StreamMetadata *>(&record(p)), true);
  EXPECT_EQ(o.get_length(), 3u);
}

}  // namespace

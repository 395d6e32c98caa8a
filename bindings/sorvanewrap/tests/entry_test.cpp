// Vorbis comment entries keep the whole field, its name and its value in step; cue sheet tracks are
// independent copies of sorvane's track records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "alloc_hook.h"
#include "sorvanewrap.h"

namespace {

using Entry = FLAC::Metadata::VorbisComment::Entry;
using Track = FLAC::Metadata::CueSheet::Track;

// Compares through explicit lengths, so a NUL inside a value counts as content, and then checks
// that the byte just past each length is a terminator. A failed ASSERT leaves only this helper;
// the calling test goes on.
void expect_entry(const Entry &e, const std::string &field, const std::string &name, const std::string &value) {
  ASSERT_TRUE(e.is_valid());
  ASSERT_NE(e.get_field(), nullptr);
  EXPECT_EQ(std::string(e.get_field(), e.get_field_length()), field);
  EXPECT_EQ(e.get_field()[e.get_field_length()], '\0');
  EXPECT_EQ(std::string(e.get_field_name(), e.get_field_name_length()), name);
  EXPECT_EQ(e.get_field_name()[e.get_field_name_length()], '\0');
  EXPECT_EQ(std::string(e.get_field_value(), e.get_field_value_length()), value);
  EXPECT_EQ(e.get_field_value()[e.get_field_value_length()], '\0');
  // The raw record must describe the very buffer that get_field() returns: the pointers are
  // compared, not just the bytes.
  EXPECT_EQ(e.get_entry().length, e.get_field_length());
  EXPECT_EQ(reinterpret_cast<const char *>(e.get_entry().entry), e.get_field());
}

TEST(Entry, ConstructorsBuildTheThreeForms) {
  expect_entry(Entry("TITLE", "Song"), "TITLE=Song", "TITLE", "Song");
  expect_entry(Entry("TITLE=Song"), "TITLE=Song", "TITLE", "Song");
  // The length cuts the text short: 5 for the name, 1 for the equals sign and 4 for the value make
  // 10, so " and more" is dropped.
  expect_entry(Entry("TITLE=Song and more", 10), "TITLE=Song", "TITLE", "Song");
  expect_entry(Entry("TITLE="), "TITLE=", "TITLE", "");
  // The field splits at its first equals sign; later ones belong to the value.
  expect_entry(Entry("A", "b=c"), "A=b=c", "A", "b=c");
  // A value may hold a NUL byte: only the lengths count.
  expect_entry(Entry("K", "x\0y", 3), std::string("K=x\0y", 5), "K", std::string("x\0y", 3));
  expect_entry(Entry("K=x\0y", 5), std::string("K=x\0y", 5), "K", std::string("x\0y", 3));
}

TEST(Entry, IllegalInputGivesAnInvalidEntry) {
  EXPECT_FALSE(Entry("no equals").is_valid());
  // This passes whether an empty name is refused or accepted; it fails only if a valid entry
  // reports a name that is not empty.
  EXPECT_FALSE(Entry("=value").is_valid() && Entry("=value").get_field_name_length() != 0);
  // An equals sign inside the name would move the split, and the field would read back as name NA
  // with value ME=v.
  EXPECT_FALSE(Entry("NA=ME", "v").is_valid());
  // Vorbis comment names are limited to the bytes 0x20 to 0x7D without the equals sign, so 0x7F
  // falls outside.
  EXPECT_FALSE(Entry("N\x7F", "v").is_valid());
  EXPECT_FALSE(Entry("NAME", "\xC0\x80").is_valid());  // overlong NUL
  EXPECT_FALSE(Entry("NAME", "\xED\xA0\x80").is_valid());  // a surrogate
  // The byte 0xFF occurs nowhere in UTF-8. The value is checked in the whole-field form too, not
  // only when name and value come apart.
  EXPECT_FALSE(Entry("NAME=\xff").is_valid());
}

TEST(Entry, DefaultIsEmptyAndValidButItsCopyIsNot) {
  Entry e;
  EXPECT_TRUE(e.is_valid());
  EXPECT_EQ(e.get_field(), nullptr);
  EXPECT_EQ(e.get_field_name(), nullptr);
  EXPECT_EQ(e.get_field_value(), nullptr);
  EXPECT_EQ(e.get_field_length() + e.get_field_name_length() + e.get_field_value_length(), 0u);
  // An empty entry has no field to copy, so validity does not carry over to the copy.
  EXPECT_FALSE(Entry(e).is_valid());
  Entry f("A=1");
  // Assigning an empty entry drops the old A=1, unlike a failed setter, which keeps the content it
  // had.
  f = e;
  EXPECT_FALSE(f.is_valid());
  EXPECT_EQ(f.get_field(), nullptr);
}

TEST(Entry, FailedSetterKeepsTheOldContent) {
  Entry e("TITLE", "Song");
  EXPECT_FALSE(e.set_field_name("BAD=NAME"));
  // is_valid() reports the failed call, while the getters still show the last good field. Callers
  // therefore can't take a non-null field as proof of validity.
  EXPECT_FALSE(e.is_valid());
  EXPECT_STREQ(e.get_field_name(), "TITLE");
  EXPECT_STREQ(e.get_field(), "TITLE=Song");
  EXPECT_FALSE(e.set_field_value("\xff"));
  EXPECT_STREQ(e.get_field_value(), "Song");
  EXPECT_FALSE(e.set_field("nothing"));
  EXPECT_STREQ(e.get_field(), "TITLE=Song");
  // One successful setter makes the entry valid again. It composes the new value with the name
  // kept through the three failures, hence TITLE=Other.
  ASSERT_TRUE(e.set_field_value("Other"));
  expect_entry(e, "TITLE=Other", "TITLE", "Other");
  ASSERT_TRUE(e.set_field_name("NAME"));
  expect_entry(e, "NAME=Other", "NAME", "Other");
  ASSERT_TRUE(e.set_field("X=y"));
  expect_entry(e, "X=y", "X", "y");
}

TEST(Entry, NameAloneReadsNameEquals) {
  Entry e;
  ASSERT_TRUE(e.set_field_name("ARTIST"));
  EXPECT_STREQ(e.get_field(), "ARTIST=");
  // Six letters and the equals sign.
  EXPECT_EQ(e.get_field_length(), 7u);
}

TEST(Entry, CopiesAreIndependent) {
  auto source = std::make_unique<Entry>("ALBUM", "Disc");
  Entry copy(*source);
  Entry assigned;
  assigned = *source;
  EXPECT_NE(copy.get_field(), source->get_field());
  // The source goes before its copies are read, so a buffer shared with it would show up as freed
  // memory.
  source.reset();
  expect_entry(copy, "ALBUM=Disc", "ALBUM", "Disc");
  expect_entry(assigned, "ALBUM=Disc", "ALBUM", "Disc");
  // Self-assignment must not release the field before copying from it.
  assigned = assigned;
  expect_entry(assigned, "ALBUM=Disc", "ALBUM", "Disc");
}

TEST(Entry, RunningOutOfMemoryInvalidates) {
  // Each allocation in turn fails: the entry is invalid, holding at most the field NAME= composed before
  // the value was set; once no allocation fails it is whole.
  for (uint64_t n = 1;; ++n) {
    // The optional lets the constructor run inside the hook, and afterwards still gives access to
    // the entry whose allocation failed.
    std::optional<Entry> e;
    const uint64_t before = alloc_hook::allocations();
    alloc_hook::failing_at(n, [&] { e.emplace("TITLE", "Song"); });
    // Fewer than n allocations means that the n-th was never asked for, so nothing failed and the
    // sweep is complete. If construction takes three, n = 1 to 3 each break one and n = 4 ends the
    // loop.
    if (alloc_hook::allocations() - before < n) {
      expect_entry(*e, "TITLE=Song", "TITLE", "Song");
      break;
    }
    EXPECT_FALSE(e->is_valid()) << n;
    if (e->get_field() != nullptr) {
      EXPECT_STREQ(e->get_field(), "TITLE=") << n;
    }
  }
  Entry e;
  // The hook hands back the lambda's result. After the failure the entry is as empty as before,
  // and the same call then succeeds once memory is available.
  EXPECT_FALSE(alloc_hook::failing_at(1, [&] { return e.set_field("A=b"); }));
  EXPECT_EQ(e.get_field(), nullptr);
  EXPECT_TRUE(e.set_field("A=b"));
}

TEST(Track, DefaultIsAZeroedRecord) {
  Track t;
  ASSERT_TRUE(t.is_valid());
  EXPECT_EQ(t.get_offset(), 0u);
  EXPECT_EQ(t.get_number(), 0);
  EXPECT_EQ(t.get_num_indices(), 0);
  EXPECT_EQ(t.get_track()->indices, nullptr);
  std::optional<Track> failed;
  alloc_hook::failing_at(1, [&] { failed.emplace(); });
  // Construction does not throw when memory runs out; the track exists without a record, and
  // is_valid() is the only sign of it here.
  EXPECT_FALSE(failed->is_valid());
}

TEST(Track, TypeTakesTheLowestBit) {
  Track t;
  // Set before the type, so that a type write spilling into the neighbouring flag would be
  // noticed.
  t.set_pre_emphasis(true);
  // 3 is binary 11 and stores 1; 2 below is binary 10 and stores 0.
  t.set_type(3);
  EXPECT_EQ(t.get_type(), 1u);
  EXPECT_TRUE(t.get_pre_emphasis());
  t.set_type(2);
  EXPECT_EQ(t.get_type(), 0u);
  EXPECT_TRUE(t.get_pre_emphasis());
}

TEST(Track, IsrcTakesTwelveCharacters) {
  Track t;
  // Fifteen characters go in; the first twelve are kept and terminated, and ZZZ is ignored.
  t.set_isrc("ABCDE1234567ZZZ");
  EXPECT_STREQ(t.get_isrc(), "ABCDE1234567");
}

TEST(Track, CopiesAndIndexPoints) {
  FLAC::Metadata::CueSheet sheet;
  ASSERT_TRUE(sheet.insert_track(0, Track()));
  // The arguments are the track position, the index position within it, and the point as offset
  // and number.
  ASSERT_TRUE(sheet.insert_index(0, 0, {0, 1}));
  ASSERT_TRUE(sheet.insert_index(0, 1, {588, 2}));
  Track t = sheet.get_track(0);
  EXPECT_EQ(t.get_num_indices(), 2);
  EXPECT_EQ(t.get_index(1).offset, 588u);
  t.set_index(1, {1176, 2});
  EXPECT_EQ(sheet.get_track(0).get_index(1).offset, 588u);  // the block keeps its own
  // Copies the changed track, so 1176 rather than 588 must survive both the assignment and the
  // destruction of this source.
  auto source = std::make_unique<Track>(t);
  Track assigned;
  assigned = *source;
  source.reset();
  EXPECT_EQ(assigned.get_index(1).offset, 1176u);
  assigned = assigned;
  EXPECT_EQ(assigned.get_index(1).number, 2);
}

}  // namespace

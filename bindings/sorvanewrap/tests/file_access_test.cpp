// The three levels of file access on real FLAC files (drum samples Debian's hydrogen-data ships), to which
// the test adds a block of every type through a chain before reading them back at every level.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "real_files.h"
#include "scratch_dir.h"
#include "sorvanewrap.h"

namespace {

using namespace FLAC::Metadata;

const std::string kKit = std::string(TEST_DATA_DIR) +
                         "/hydrogen-data/usr/share/hydrogen/data/drumkits/TR808EmulationKit";

const ::FLAC__StreamMetadata *record(const Prototype &block) { return block; }

class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = testfiles::files_under(kKit, ".flac");
    if (files_.empty()) GTEST_SKIP() << "no FLAC files under " << kKit << " (hydrogen-data)";
    path_ = dir_.path() + "/copy.flac";
    std::filesystem::copy_file(files_[0], path_);
  }

  // Adds an application block, a seek table, a cue sheet with a track and index points, and a picture
  // after the STREAMINFO, in that order, then writes the chain back.
  void add_every_block_type() {
    Chain chain;
    ASSERT_TRUE(chain.read(path_.c_str()));
    Iterator it;
    it.init(chain);
    ASSERT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_STREAMINFO);

    auto *app = new Application;
    const FLAC__byte id[4] = {'t', 'e', 's', 't'}, data[3] = {1, 2, 3};
    app->set_id(id);
    ASSERT_TRUE(app->set_data(data, 3));
    ASSERT_TRUE(it.insert_block_after(app));  // the chain has it now

    auto *table = new SeekTable;
    ASSERT_TRUE(table->insert_point(0, {0, 0, 4096}));
    ASSERT_TRUE(it.insert_block_after(table));

    auto *sheet = new CueSheet;
    sheet->set_media_catalog_number("1234567890123");
    CueSheet::Track one;
    one.set_number(1);
    one.set_isrc("ABCDE1234567");
    ASSERT_TRUE(sheet->insert_track(0, one));
    ASSERT_TRUE(sheet->insert_index(0, 0, {0, 1}));
    CueSheet::Track lead_out;
    lead_out.set_number(170);
    ASSERT_TRUE(sheet->insert_track(1, lead_out));
    ASSERT_TRUE(it.insert_block_after(sheet));

    auto *picture = new Picture;
    picture->set_type(FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
    ASSERT_TRUE(picture->set_mime_type("image/png"));
    ASSERT_TRUE(picture->set_description(reinterpret_cast<const FLAC__byte *>("cover")));
    picture->set_width(2);
    picture->set_height(2);
    picture->set_depth(24);
    ASSERT_TRUE(picture->set_data(data, 3));
    ASSERT_TRUE(it.insert_block_after(picture));

    ASSERT_TRUE(chain.write(true, false));
  }

  testsupport::scratch_dir dir_{"sorvanewrap-test"};
  std::vector<std::string> files_;
  std::string path_;
};

TEST_F(FileAccess, LevelZeroFindsEachBlock) {
  add_every_block_type();
  StreamInfo info;
  ASSERT_TRUE(get_streaminfo(path_.c_str(), info));
  EXPECT_EQ(info.get_sample_rate(), 44100u);
  EXPECT_GT(info.get_total_samples(), 0u);

  VorbisComment *tags = reinterpret_cast<VorbisComment *>(1);
  ASSERT_TRUE(get_tags(path_.c_str(), tags));
  ASSERT_NE(tags, nullptr);
  EXPECT_NE(tags->get_vendor_string(), nullptr);
  delete tags;
  VorbisComment tags_here;
  ASSERT_TRUE(get_tags(path_.c_str(), tags_here));

  CueSheet *sheet = nullptr;
  ASSERT_TRUE(get_cuesheet(path_.c_str(), sheet));
  std::unique_ptr<CueSheet> owned(sheet);
  EXPECT_STREQ(sheet->get_media_catalog_number(), "1234567890123");
  ASSERT_EQ(sheet->get_num_tracks(), 2u);
  EXPECT_STREQ(sheet->get_track(0).get_isrc(), "ABCDE1234567");
  EXPECT_EQ(sheet->get_track(0).get_num_indices(), 1);

  Picture picture;
  ASSERT_TRUE(get_picture(path_.c_str(), picture, FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER, nullptr, nullptr, ~0u,
                          ~0u, ~0u, ~0u));
  EXPECT_STREQ(picture.get_mime_type(), "image/png");
  EXPECT_EQ(picture.get_data_length(), 3u);
  Picture *none = reinterpret_cast<Picture *>(1);
  EXPECT_FALSE(get_picture(path_.c_str(), none, FLAC__STREAM_METADATA_PICTURE_TYPE_BACK_COVER, nullptr, nullptr, ~0u,
                           ~0u, ~0u, ~0u));
  EXPECT_EQ(none, nullptr);
}

TEST_F(FileAccess, PointerFormsLeaveNullWhenAbsent) {
  CueSheet *sheet = reinterpret_cast<CueSheet *>(1);
  EXPECT_FALSE(get_cuesheet(path_.c_str(), sheet));  // the file as shipped has none
  EXPECT_EQ(sheet, nullptr);
  CueSheet kept;
  kept.set_lead_in(7);
  EXPECT_FALSE(get_cuesheet(path_.c_str(), kept));
  EXPECT_EQ(kept.get_lead_in(), 7u);
  VorbisComment *tags = reinterpret_cast<VorbisComment *>(1);
  EXPECT_FALSE(get_tags((dir_.path() + "/missing.flac").c_str(), tags));
  EXPECT_EQ(tags, nullptr);
}

TEST_F(FileAccess, SimpleIteratorWalksEveryType) {
  add_every_block_type();
  SimpleIterator it;
  ASSERT_TRUE(it.init(path_.c_str(), true, false));
  // Each insertion moved the chain's iterator onto the new block, so they follow in the order added.
  const std::type_info *expected[] = {&typeid(StreamInfo), &typeid(Application), &typeid(SeekTable),
                                      &typeid(CueSheet),   &typeid(Picture),     &typeid(VorbisComment),
                                      &typeid(Padding)};
  size_t n = 0;
  do {
    std::unique_ptr<Prototype> block(it.get_block());
    ASSERT_NE(block, nullptr);
    ASSERT_LT(n, std::size(expected));
    EXPECT_EQ(typeid(*block), *expected[n]) << n;
    EXPECT_EQ(block->get_type(), it.get_block_type());
    EXPECT_EQ(block->get_length(), it.get_block_length());
    if (it.get_block_type() == FLAC__METADATA_TYPE_APPLICATION) {
      FLAC__byte id[4];
      ASSERT_TRUE(it.get_application_id(id));
      EXPECT_EQ(memcmp(id, "test", 4), 0);
    }
    ++n;
  } while (it.next());
  EXPECT_EQ(n, std::size(expected));
  EXPECT_TRUE(it.is_last());
  EXPECT_FALSE(it.is_writable());
}

TEST_F(FileAccess, SimpleIteratorBlocksStayTheCallers) {
  SimpleIterator it;
  ASSERT_TRUE(it.init(path_.c_str(), false, false));
  ASSERT_TRUE(it.next());
  ASSERT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
  VorbisComment tags;
  ASSERT_TRUE(tags.append_comment(VorbisComment::Entry("TITLE", "Snare")));
  ASSERT_TRUE(it.set_block(&tags, true));
  EXPECT_EQ(tags.get_num_comments(), 1u);  // still ours, unchanged
  Padding pad;
  pad.set_length(10);
  ASSERT_TRUE(it.insert_block_after(&pad, true));
  EXPECT_EQ(pad.get_length(), 10u);
  VorbisComment *read = nullptr;
  ASSERT_TRUE(get_tags(path_.c_str(), read));
  std::unique_ptr<VorbisComment> owned(read);
  EXPECT_STREQ(read->get_comment(0).get_field(), "TITLE=Snare");
}

TEST_F(FileAccess, FailedInitReportsOnce) {
  SimpleIterator it;
  EXPECT_FALSE(it.init((dir_.path() + "/missing.flac").c_str(), true, false));
  EXPECT_EQ(it.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE);
  EXPECT_EQ(it.status(), FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK);
  Chain chain;
  EXPECT_FALSE(chain.read((dir_.path() + "/missing.flac").c_str()));
  EXPECT_EQ(chain.status(), FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
  EXPECT_EQ(chain.status(), FLAC__METADATA_CHAIN_STATUS_OK);
}

// A block from the iterator borrows the chain's record: deleting it leaves the chain's block.
TEST_F(FileAccess, IteratorBlocksBorrowTheChainsRecords) {
  Chain chain;
  ASSERT_TRUE(chain.read(path_.c_str()));
  Iterator it;
  it.init(chain);
  std::unique_ptr<Prototype> first(it.get_block());
  ASSERT_EQ(typeid(*first), typeid(StreamInfo));
  const unsigned rate = static_cast<StreamInfo &>(*first).get_sample_rate();
  const ::FLAC__StreamMetadata *held = record(*first);
  first.reset();
  std::unique_ptr<Prototype> again(it.get_block());
  EXPECT_EQ(record(*again), held);
  EXPECT_EQ(static_cast<StreamInfo &>(*again).get_sample_rate(), rate);

  // A block handed to the chain is the chain's after a successful call; the written file still holds it.
  ASSERT_TRUE(it.next());
  auto *tags = new VorbisComment;
  ASSERT_TRUE(tags->append_comment(VorbisComment::Entry("ARTIST=Drums")));
  ASSERT_TRUE(it.set_block(tags));
  std::unique_ptr<Prototype> now(it.get_block());
  EXPECT_EQ(static_cast<VorbisComment &>(*now).get_num_comments(), 1u);
  ASSERT_TRUE(chain.write(true, false));
  EXPECT_EQ(static_cast<VorbisComment &>(*now).get_num_comments(), 1u);  // the chain still holds it
  VorbisComment read;
  ASSERT_TRUE(get_tags(path_.c_str(), read));
  EXPECT_STREQ(read.get_comment(0).get_field(), "ARTIST=Drums");

  // STREAMINFO can only stand first: inserting before it fails and the block stays ours.
  ASSERT_TRUE(it.prev());
  auto pad = std::make_unique<Padding>();
  EXPECT_FALSE(it.insert_block_before(pad.get()));
  EXPECT_TRUE(pad->is_valid());
  EXPECT_TRUE(it.delete_block(false) == false || it.get_block_type() != FLAC__METADATA_TYPE_STREAMINFO);
}

TEST_F(FileAccess, ChainPaddingMembers) {
  add_every_block_type();
  Chain chain;
  ASSERT_TRUE(chain.read(path_.c_str()));
  Iterator it;
  it.init(chain);
  ASSERT_TRUE(it.next());
  auto *pad = new Padding;
  pad->set_length(100);
  ASSERT_TRUE(it.insert_block_after(pad));
  chain.sort_padding();
  chain.merge_padding();
  unsigned paddings = 0, blocks = 0;
  it.init(chain);
  do {
    ++blocks;
    if (it.get_block_type() == FLAC__METADATA_TYPE_PADDING) ++paddings;
  } while (it.next());
  EXPECT_EQ(paddings, 1u);
  EXPECT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_PADDING);
  EXPECT_EQ(blocks, 7u);
  EXPECT_FALSE(chain.check_if_tempfile_needed(true));
  ASSERT_TRUE(chain.write(true, false));
}

}  // namespace

namespace {

// Walking back and forth: each block's offset is where its header starts (after the 4-byte marker for the
// first, then each block's 4-byte header and body after the one before); a block deleted in place leaves
// padding of its size, so the blocks after it keep their offsets, and the iterator stands on the block before.
TEST_F(FileAccess, SimpleIteratorOffsetsBackwardsAndDeletion) {
  add_every_block_type();
  SimpleIterator it;
  ASSERT_TRUE(it.init(path_.c_str(), false, false));
  std::vector<FLAC__int32> offsets;
  std::vector<unsigned> lengths;
  std::vector<FLAC__MetadataType> types;
  do {
    offsets.push_back(it.get_block_offset());
    lengths.push_back(it.get_block_length());
    types.push_back(it.get_block_type());
  } while (it.next());
  ASSERT_GE(offsets.size(), 3u);
  EXPECT_EQ(offsets[0], 4) << "after \"fLaC\"";
  for (size_t i = 1; i < offsets.size(); ++i)
    EXPECT_EQ(offsets[i], offsets[i - 1] + 4 + static_cast<FLAC__int32>(lengths[i - 1])) << i;
  for (size_t i = offsets.size() - 1; i > 0; --i) {
    ASSERT_TRUE(it.prev()) << i;
    EXPECT_EQ(it.get_block_offset(), offsets[i - 1]);
    EXPECT_EQ(it.get_block_type(), types[i - 1]);
  }
  EXPECT_FALSE(it.prev()) << "nothing before STREAMINFO";

  ASSERT_TRUE(it.next());
  ASSERT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_APPLICATION);
  ASSERT_TRUE(it.delete_block(true));
  EXPECT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_STREAMINFO) << "the iterator goes back to the block before";
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_PADDING) << "padding in its place";
  EXPECT_EQ(it.get_block_offset(), offsets[1]);
  EXPECT_EQ(it.get_block_length(), lengths[1]);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.get_block_offset(), offsets[2]) << "the later blocks did not move";
  EXPECT_EQ(it.get_block_type(), types[2]);
}

}  // namespace

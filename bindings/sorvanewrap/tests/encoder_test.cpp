// The encoder classes against sorvane's C interface on the same signal (the same bytes), decoded back
// through the decoder classes (the same samples), native and Ogg; the metadata they write, progress
// reports, destruction without finish, and the slot order of the virtual members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "real_files.h"
#include "scratch_dir.h"
#include "sorvanewrap.h"

namespace {

// kFrames counts samples per channel. Being equal to kRate, it makes the signal last one second.
constexpr unsigned kRate = 44100, kFrames = 44100;

// One second of a stereo 16-bit tone, interleaved.
std::vector<int32_t> tone() {
  // Two entries per frame, left at even indices and right at odd ones, 88200 in all.
  std::vector<int32_t> s(2 * kFrames);
  for (unsigned i = 0; i < kFrames; ++i) {
    // The peaks of 12000 and 9000 stay within the 16-bit limit of 32767. Different pitch and level
    // per channel make swapped channels show up in a comparison.
    s[2 * i] = static_cast<int32_t>(12000 * std::sin(2 * M_PI * 440 * i / kRate));
    s[2 * i + 1] = static_cast<int32_t>(9000 * std::sin(2 * M_PI * 660 * i / kRate));
  }
  return s;
}

// Takes the base class, so it serves both the memory and the file encoder. A failed ASSERT returns
// only from this helper; the calling test carries on.
void configure(FLAC::Encoder::Stream &e) {
  // These settings have to match those in encode_directly, or the byte comparisons would compare
  // two different encodings.
  ASSERT_TRUE(e.set_channels(2));
  ASSERT_TRUE(e.set_bits_per_sample(16));
  ASSERT_TRUE(e.set_sample_rate(kRate));
  ASSERT_TRUE(e.set_compression_level(5));
  ASSERT_TRUE(e.set_total_samples_estimate(kFrames));
}

// Produces the reference bytes by making the same settings and feeding the same samples through
// the C interface.
std::vector<uint8_t> encode_directly(const std::vector<int32_t> &samples) {
  std::vector<uint8_t> out;
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, 2);
  FLAC__stream_encoder_set_bits_per_sample(e, 16);
  FLAC__stream_encoder_set_sample_rate(e, kRate);
  FLAC__stream_encoder_set_compression_level(e, 5);
  FLAC__stream_encoder_set_total_samples_estimate(e, kFrames);
  // Without captures the lambda converts to the C callback type, so the output vector is reached
  // through client.
  auto write = [](const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes, unsigned, unsigned,
                  void *client) {
    auto *o = static_cast<std::vector<uint8_t> *>(client);
    o->insert(o->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  };
  // The null arguments are the seek, tell and metadata callbacks. Without seeking, the encoder
  // cannot go back to rewrite the header, so the output is purely appended.
  EXPECT_EQ(FLAC__stream_encoder_init_stream(e, write, nullptr, nullptr, nullptr, &out),
            FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  // The count is samples per channel, 44100, not the 88200 entries of the vector.
  EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(e, samples.data(), kFrames));
  // finish encodes the samples still waiting for a full block, so out is complete only after it.
  EXPECT_TRUE(FLAC__stream_encoder_finish(e));
  FLAC__stream_encoder_delete(e);
  return out;
}

// Gathers the output in memory. It overrides neither seek nor tell, matching the null callbacks in
// encode_directly, so that both outputs are append-only and can be compared.
class MemoryEncoder : public FLAC::Encoder::Stream {
 public:
  std::vector<uint8_t> bytes;
  int streaminfo_reports = 0;
  bool armed = false;
  int writes_after = 0;

 protected:
  FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], unsigned long long n, unsigned,
                                                unsigned) override {
    // Counts only writes made once a test has set armed, which separates them from those of normal
    // encoding.
    if (armed) ++writes_after;
    bytes.insert(bytes.end(), buffer, buffer + n);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  void metadata_callback(const FLAC__StreamMetadata *m) override {
    // Counts the reports of the final STREAMINFO, which the encoder hands over when it finishes.
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO) ++streaminfo_reports;
  }
};

// Reads an encoded file back, keeping the interleaved samples and the order of the metadata
// blocks. Any decoding error fails the running test at once.
class Collector : public FLAC::Decoder::File {
 public:
  std::vector<int32_t> samples;
  std::vector<FLAC__MetadataType> blocks;

 protected:
  FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) override {
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void metadata_callback(const FLAC__StreamMetadata *m) override { blocks.push_back(m->type); }
  void error_callback(FLAC__StreamDecoderErrorStatus) override { ADD_FAILURE() << "decoder error"; }
};

class FileEncoder : public FLAC::Encoder::File {
 public:
  struct Report {
    // Running totals since the start of the stream, not amounts for a single report.
    unsigned long long bytes, samples;
    unsigned frames;
  };
  std::vector<Report> reports;

 protected:
  // The last argument, the estimated number of frames, is not recorded.
  void progress_callback(unsigned long long bytes, unsigned long long samples, unsigned frames, unsigned) override {
    reports.push_back({bytes, samples, frames});
  }
};

TEST(Encoder, StreamWritesSorvanesBytes) {
  const std::vector<int32_t> samples = tone();
  MemoryEncoder e;
  ASSERT_TRUE(e.is_valid());
  configure(e);
  ASSERT_EQ(e.init(), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  // The refused call must also leave the old value in place, which the next line checks.
  EXPECT_FALSE(e.set_sample_rate(8000));  // settings only before init
  EXPECT_EQ(e.get_sample_rate(), kRate);
  ASSERT_TRUE(e.process_interleaved(samples.data(), kFrames));
  ASSERT_TRUE(e.finish());
  EXPECT_EQ(e.bytes, encode_directly(samples));
  // The base class ignores this report; the override shows that it reaches the virtual member
  // exactly once.
  EXPECT_EQ(e.streaminfo_reports, 1);
}

TEST(Encoder, PlanarProcessMatchesInterleaved) {
  const std::vector<int32_t> samples = tone();
  std::vector<int32_t> left(kFrames), right(kFrames);
  for (unsigned i = 0; i < kFrames; ++i) {
    // Splits the interleaved tone into one vector per channel, so both entry points receive the
    // same signal.
    left[i] = samples[2 * i];
    right[i] = samples[2 * i + 1];
  }
  // Holds pointers into left and right, which must stay alive and keep their size until process
  // returns.
  const FLAC__int32 *const planes[2] = {left.data(), right.data()};
  MemoryEncoder e;
  configure(e);
  ASSERT_EQ(e.init(), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  ASSERT_TRUE(e.process(planes, kFrames));
  ASSERT_TRUE(e.finish());
  EXPECT_EQ(e.bytes, encode_directly(samples));
}

TEST(Encoder, FileRoundTripsNativeAndOgg) {
  const std::vector<int32_t> samples = tone();
  testsupport::scratch_dir dir("sorvanewrap-test");
  // Each round writes its own file with its own metadata objects, so the native and the Ogg run
  // share only the samples.
  for (bool ogg : {false, true}) {
    const std::string path = dir.path() + (ogg ? "/tone.oga" : "/tone.flac");
    // Declared before the encoder and therefore destroyed after it, so the blocks handed over by
    // pointer outlive their user.
    FLAC::Metadata::VorbisComment tags;
    ASSERT_TRUE(tags.append_comment(FLAC::Metadata::VorbisComment::Entry("TITLE", "Tone")));
    FLAC::Metadata::Padding padding;
    padding.set_length(64);
    // The order is the order in the file, after STREAMINFO. Ogg FLAC wants the comment block
    // directly behind STREAMINFO, so the tags come first.
    FLAC::Metadata::Prototype *blocks[] = {&tags, &padding};
    FileEncoder e;
    configure(e);
    ASSERT_TRUE(e.set_metadata(blocks, 2));
    ASSERT_EQ(ogg ? e.init_ogg(path) : e.init(path), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    // Read after init, once the encoder has settled on the block size it will use.
    const unsigned block = e.get_blocksize();
    ASSERT_GT(block, 0u);
    ASSERT_TRUE(e.process_interleaved(samples.data(), kFrames));
    ASSERT_TRUE(e.finish());
    EXPECT_EQ(tags.get_num_comments(), 1u);  // the objects kept their records
    EXPECT_EQ(padding.get_length(), 64u);

    ASSERT_FALSE(e.reports.empty());
    // The last report has to cover the final, shorter block as well.
    EXPECT_EQ(e.reports.back().samples, kFrames);
    // Rounding up counts a partial last block: with a block size of 4096, (44100 + 4095) / 4096
    // gives 11 reports.
    if (!ogg) {
      // One report per frame written, none for the header blocks, with bytes and samples growing.
      EXPECT_EQ(e.reports.size(), (kFrames + block - 1) / block);
      // Starts at 1 because each report is compared with the one before. With blocks of 4096,
      // report 10 would reach 11 * 4096 = 45056, so the expected value is capped at 44100.
      for (size_t i = 1; i < e.reports.size(); ++i) {
        EXPECT_GT(e.reports[i].bytes, e.reports[i - 1].bytes);
        EXPECT_EQ(e.reports[i].samples, std::min<unsigned long long>(kFrames, (i + 1) * block));
      }
      // Equality with the size on disk shows that the byte total includes the header blocks,
      // although they cause no report.
      EXPECT_EQ(e.reports.back().bytes, testfiles::read_file(path).size());
    }

    Collector d;
    // Without this the decoder reports only STREAMINFO. Like the other settings it has to come
    // before init.
    ASSERT_TRUE(d.set_metadata_respond_all());
    ASSERT_EQ(ogg ? d.init_ogg(path) : d.init(path), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(d.process_until_end_of_stream());
    EXPECT_EQ(d.samples, samples) << ogg;
    const std::vector<FLAC__MetadataType> order = {FLAC__METADATA_TYPE_STREAMINFO, FLAC__METADATA_TYPE_VORBIS_COMMENT,
                                                   FLAC__METADATA_TYPE_PADDING};
    EXPECT_EQ(d.blocks, order);
    // The chain reads the file as Ogg FLAC only with the Ogg flag, as native FLAC only without it.
    FLAC::Metadata::Chain chain;
    ASSERT_TRUE(chain.read(path.c_str(), ogg));
    FLAC::Metadata::Iterator walk;
    walk.init(chain);
    // The iterator starts on STREAMINFO; one step leads to the comment block.
    ASSERT_TRUE(walk.next());
    // get_block hands a newly made object to the caller, and the unique_ptr deletes it.
    std::unique_ptr<FLAC::Metadata::Prototype> read(walk.get_block());
    // Compares the type of the object itself, which makes the static_cast in the next check valid.
    ASSERT_EQ(typeid(*read), typeid(FLAC::Metadata::VorbisComment));
    EXPECT_STREQ(static_cast<FLAC::Metadata::VorbisComment &>(*read).get_comment(0).get_field(), "TITLE=Tone");
    FLAC::Metadata::Chain wrong;
    // Uses a fresh chain, so that the failure does not depend on anything the successful read left
    // behind.
    EXPECT_FALSE(wrong.read(path.c_str(), !ogg));
    if (!ogg) {
      FLAC::Metadata::SimpleIterator it;
      // Opens read-only and without preserving the file's attributes, since the blocks are only
      // inspected.
      ASSERT_TRUE(it.init(path.c_str(), true, false));
      ASSERT_TRUE(it.next());
      EXPECT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
      ASSERT_TRUE(it.next());
      EXPECT_EQ(it.get_block_type(), FLAC__METADATA_TYPE_PADDING);
      EXPECT_EQ(it.get_block_length(), 64u);
    }
  }
}

// init reports only a general encoder error; the state is what tells that the cause was opening
// the file.
TEST(Encoder, UnopenableFileIsAnIoError) {
  FileEncoder e;
  configure(e);
  EXPECT_EQ(e.init(std::string("/nonexistent/dir/out.flac")), FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR);
  EXPECT_EQ(e.get_state(), FLAC__STREAM_ENCODER_IO_ERROR);
}

TEST(Encoder, VerifyModeFindsNoMismatch) {
  const std::vector<int32_t> samples = tone();
  MemoryEncoder e;
  configure(e);
  ASSERT_TRUE(e.set_verify(true));
  EXPECT_TRUE(e.get_verify());
  ASSERT_EQ(e.init(), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  ASSERT_TRUE(e.process_interleaved(samples.data(), kFrames));
  // Checked before finish, while the verifying decoder is still active. Waiting for the next frame
  // is its normal state between frames; a mismatch would leave it in another one.
  EXPECT_EQ(e.get_verify_decoder_state(), FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC);
  ASSERT_TRUE(e.finish());
}

// Destroying an initialised encoder releases it without calling any member: finishing there would write
// through callbacks whose class is already gone.
TEST(Encoder, DestroyWithoutFinish) {
  const std::vector<int32_t> samples = tone();
  auto *e = new MemoryEncoder;
  configure(*e);
  ASSERT_EQ(e->init(), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  ASSERT_TRUE(e->process_interleaved(samples.data(), 1000));  // a partial block stays buffered
  e->armed = true;
  delete e;  // ASan checks the release; a pure virtual call would abort
}

// Copies out the two words of the pointer to member and turns the first into an index. With 8-byte
// pointers a stored 25 gives 24 / 8 = slot 3.
template <class M> size_t slot(M member) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  static_assert(sizeof raw == sizeof member);
  memcpy(&raw, &member, sizeof raw);
  EXPECT_EQ(raw.ptr & 1, 1u) << "not virtual";
  return (raw.ptr - 1) / sizeof(void *);
}

// Itanium: 1 + byte offset in the table; the destructor takes the first two entries, so a member's index
// is its slot number.
struct Slots : FLAC::Encoder::File {
  // Deriving from File makes the protected callbacks nameable through Slots. The function is
  // static because the class is never instantiated.
  static void check() {
    using S = FLAC::Encoder::Stream;
    using F = FLAC::Encoder::File;
    using SetRecords = bool (S::*)(FLAC__StreamMetadata **, unsigned);
    using SetBlocks = bool (S::*)(FLAC::Metadata::Prototype **, unsigned);
    using InitStream = FLAC__StreamEncoderInitStatus (S::*)();
    using InitFile = FLAC__StreamEncoderInitStatus (F::*)(FILE *);
    using InitName = FLAC__StreamEncoderInitStatus (F::*)(const char *);
    using InitString = FLAC__StreamEncoderInitStatus (F::*)(const std::string &);
    // Listed in the order the table must have, so an entry's position here decides the slot
    // expected of it. The casts pick one form of each overloaded name, and File's own members
    // follow all of Stream's.
    const size_t slots[] = {
        slot(&S::is_valid),
        slot(&S::set_ogg_serial_number),
        slot(&S::set_verify),
        slot(&S::set_streamable_subset),
        slot(&S::set_channels),
        slot(&S::set_bits_per_sample),
        slot(&S::set_sample_rate),
        slot(&S::set_compression_level),
        slot(&S::set_blocksize),
        slot(&S::set_do_mid_side_stereo),
        slot(&S::set_loose_mid_side_stereo),
        slot(&S::set_apodization),
        slot(&S::set_max_lpc_order),
        slot(&S::set_qlp_coeff_precision),
        slot(&S::set_do_qlp_coeff_prec_search),
        slot(&S::set_do_escape_coding),
        slot(&S::set_do_exhaustive_model_search),
        slot(&S::set_min_residual_partition_order),
        slot(&S::set_max_residual_partition_order),
        slot(&S::set_rice_parameter_search_dist),
        slot(&S::set_total_samples_estimate),
        slot(static_cast<SetRecords>(&S::set_metadata)),
        slot(static_cast<SetBlocks>(&S::set_metadata)),
        slot(&S::get_verify_decoder_state),
        slot(&S::get_verify_decoder_error_stats),
        slot(&S::get_verify),
        slot(&S::get_streamable_subset),
        slot(&S::get_do_mid_side_stereo),
        slot(&S::get_loose_mid_side_stereo),
        slot(&S::get_channels),
        slot(&S::get_bits_per_sample),
        slot(&S::get_sample_rate),
        slot(&S::get_blocksize),
        slot(&S::get_max_lpc_order),
        slot(&S::get_qlp_coeff_precision),
        slot(&S::get_do_qlp_coeff_prec_search),
        slot(&S::get_do_escape_coding),
        slot(&S::get_do_exhaustive_model_search),
        slot(&S::get_min_residual_partition_order),
        slot(&S::get_max_residual_partition_order),
        slot(&S::get_rice_parameter_search_dist),
        slot(&S::get_total_samples_estimate),
        slot(static_cast<InitStream>(&S::init)),
        slot(static_cast<InitStream>(&S::init_ogg)),
        slot(&S::finish),
        slot(&S::process),
        slot(&S::process_interleaved),
        slot(&Slots::read_callback),
        slot(&Slots::write_callback),
        slot(&Slots::seek_callback),
        slot(&Slots::tell_callback),
        slot(&Slots::metadata_callback),
        slot(static_cast<InitFile>(&F::init)),
        slot(static_cast<InitName>(&F::init)),
        slot(static_cast<InitString>(&F::init)),
        slot(static_cast<InitFile>(&F::init_ogg)),
        slot(static_cast<InitName>(&F::init_ogg)),
        slot(static_cast<InitString>(&F::init_ogg)),
        slot(&Slots::progress_callback),
    };
    // The destructor occupies slots 0 and 1, so entry 0 belongs in slot 2 and the last, entry 58,
    // in slot 60.
    for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i + 2) << "member " << i;
    // An entry dropped in the middle shifts those after it and fails above; one dropped at the end
    // is noticed only by this count.
    EXPECT_EQ(std::size(slots), 59u);
  }
};

TEST(Encoder, VirtualMembersInTheirSlots) { Slots::check(); }

}  // namespace

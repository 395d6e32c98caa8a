// The classes' settings and controls a program uses beside the plain encode and decode: every encoder
// setting read back as sorvane's own encoder reads it, Ogg written through the read-back callback and read
// with a chosen serial number, the decoder's filters, flush, reset and frame skipping, stdio streams for both,
// the verify statistics, and the records let go through their base.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sorvanewrap.h"

namespace {

// Samples per channel, so tone() returns twice this many values. At the 2304 block size of the
// first test it gives three full frames and a short one of 1280 (8192 - 6912); at 1024 it gives
// exactly eight.
constexpr unsigned kFrames = 8192;

// Interleaved stereo, left at even indexes and right at odd ones. The two channels differ in pitch
// and loudness, so swapped or mixed channels would fail a comparison, and both peaks stay inside
// the 16-bit range the encoders are set to.
std::vector<int32_t> tone() {
  std::vector<int32_t> s(2 * kFrames);
  for (unsigned i = 0; i < kFrames; ++i) {
    s[2 * i] = static_cast<int32_t>(10000 * std::sin(0.031 * i));
    s[2 * i + 1] = static_cast<int32_t>(7000 * std::sin(0.047 * i));
  }
  return s;
}

// An encoder into memory that can read back what it wrote (Ogg needs that at finish) and seek in it.
class MemoryEncoder : public FLAC::Encoder::Stream {
 public:
  std::vector<uint8_t> bytes;
  // The one position that write, seek, tell and read share, like a file's offset.
  size_t at = 0;
  int reads = 0;
  std::vector<FLAC__MetadataType> reported;

 protected:
  FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], unsigned long long n, unsigned,
                                                unsigned) override {
    // Grows only when the write passes the end. After a seek back the bytes are overwritten in
    // place: with 100 bytes held and at = 10, writing 4 leaves the size at 100 and at = 14.
    if (bytes.size() < at + n) bytes.resize(at + n);
    memcpy(bytes.data() + at, buffer, n);
    at += n;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  FLAC__StreamEncoderSeekStatus seek_callback(unsigned long long offset) override {
    at = static_cast<size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  FLAC__StreamEncoderTellStatus tell_callback(unsigned long long *offset) override {
    *offset = at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }
  // On entry *n is the room in buffer, on return the count delivered. A short read still says
  // continue; the end is reported by the next call, which finds nothing left.
  FLAC__StreamEncoderReadStatus read_callback(FLAC__byte buffer[], unsigned long long *n) override {
    ++reads;
    // The subtraction is unsigned, so at must not exceed bytes.size().
    const size_t k = std::min<size_t>(*n, bytes.size() - at);
    memcpy(buffer, bytes.data() + at, k);
    at += k;
    *n = k;
    return k == 0 ? FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
  }
  void metadata_callback(const FLAC__StreamMetadata *m) override { reported.push_back(m->type); }
};

class MemoryDecoder : public FLAC::Decoder::Stream {
 public:
  explicit MemoryDecoder(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  std::vector<uint8_t> bytes;
  size_t at = 0;
  std::vector<int32_t> samples;
  std::vector<unsigned> lengths;  // of the metadata blocks handed out
  int errors = 0;

 protected:
  FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], unsigned long long *n) override {
    const size_t k = std::min<size_t>(*n, bytes.size() - at);
    memcpy(buffer, bytes.data() + at, k);
    at += k;
    *n = k;
    return k == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  // The test's reset depends on this to get back to the first byte, since the test never moves at
  // itself.
  FLAC__StreamDecoderSeekStatus seek_callback(unsigned long long offset) override {
    at = static_cast<size_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }
  // The library hands over one array per channel; walking frames outside and channels inside
  // restores the interleaved order of tone(), so whole vectors can be compared.
  FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) override {
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  // The length is that of the block's body, without its 4-byte header.
  void metadata_callback(const FLAC__StreamMetadata *m) override { lengths.push_back(m->length); }
  void error_callback(FLAC__StreamDecoderErrorStatus) override { ++errors; }
};

// Settings go in before init, are read back, and then drive a real Ogg encode whose output is
// decoded again, so the values are shown to work together as well as to be stored.
TEST(EncoderSettings, EveryOneReadsBackAsSorvanesEncoderHasIt) {
  MemoryEncoder e;
  ASSERT_TRUE(e.set_channels(2));
  ASSERT_TRUE(e.set_bits_per_sample(16));
  ASSERT_TRUE(e.set_sample_rate(44100));
  ASSERT_TRUE(e.set_blocksize(2304));
  ASSERT_TRUE(e.set_apodization("tukey(0.25);hann"));
  ASSERT_TRUE(e.set_max_lpc_order(10));
  ASSERT_TRUE(e.set_qlp_coeff_precision(13));
  ASSERT_TRUE(e.set_do_qlp_coeff_prec_search(true));
  ASSERT_TRUE(e.set_do_exhaustive_model_search(true));
  ASSERT_TRUE(e.set_do_mid_side_stereo(true));
  ASSERT_TRUE(e.set_loose_mid_side_stereo(true));
  ASSERT_TRUE(e.set_min_residual_partition_order(1));
  ASSERT_TRUE(e.set_max_residual_partition_order(4));
  // The streamable subset limits what init accepts. At 44100 Hz the block size of 2304 is within
  // 4608 and the LPC order of 10 within 12; raising either past its limit would make init_ogg
  // fail.
  ASSERT_TRUE(e.set_streamable_subset(true));
  // This setter and the next return true although their getters below still give false and 0, so a
  // true result alone does not show that a value was kept.
  ASSERT_TRUE(e.set_do_escape_coding(true));
  ASSERT_TRUE(e.set_rice_parameter_search_dist(3));
  // Counted per channel, hence kFrames and not twice that.
  ASSERT_TRUE(e.set_total_samples_estimate(kFrames));
  ASSERT_TRUE(e.set_ogg_serial_number(4321));
  FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  padding->length = 20;
  FLAC__StreamMetadata *blocks[] = {padding};
  ASSERT_TRUE(e.set_metadata(blocks, 1));

  EXPECT_EQ(e.get_channels(), 2u);
  EXPECT_EQ(e.get_bits_per_sample(), 16u);
  EXPECT_EQ(e.get_blocksize(), 2304u);
  EXPECT_EQ(e.get_max_lpc_order(), 10u);
  EXPECT_EQ(e.get_qlp_coeff_precision(), 13u);
  EXPECT_TRUE(e.get_do_qlp_coeff_prec_search());
  EXPECT_TRUE(e.get_do_exhaustive_model_search());
  EXPECT_TRUE(e.get_do_mid_side_stereo());
  EXPECT_TRUE(e.get_loose_mid_side_stereo());
  EXPECT_EQ(e.get_min_residual_partition_order(), 1u);
  EXPECT_EQ(e.get_max_residual_partition_order(), 4u);
  EXPECT_TRUE(e.get_streamable_subset());
  EXPECT_FALSE(e.get_do_escape_coding()) << "stores nothing, as sorvane's encoder";
  EXPECT_EQ(e.get_rice_parameter_search_dist(), 0u) << "stores nothing, as sorvane's encoder";
  EXPECT_EQ(e.get_total_samples_estimate(), kFrames);

  // Ogg: written, read back at finish through the read callback, under the serial number set.
  ASSERT_EQ(e.init_ogg(), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  const std::vector<int32_t> samples = tone();
  ASSERT_TRUE(e.process_interleaved(samples.data(), kFrames));
  // Finish encodes the short last block, then goes back to complete the STREAMINFO at the front,
  // whose totals are not known until the samples have all been seen. In Ogg that means reading a
  // page back before rewriting it.
  ASSERT_TRUE(e.finish());
  EXPECT_GT(e.reads, 0);
  // Guards the reads up to index 17 below; an ASSERT stops the test where an EXPECT would go on.
  ASSERT_GE(e.bytes.size(), 18u);
  EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.begin() + 4), "OggS");
  // The serial number sits at offset 14 of an Ogg page header, lowest byte first: 4321 is 225 + 16
  // * 256, so the bytes are 225, 16, 0, 0.
  EXPECT_EQ(e.bytes[14] | e.bytes[15] << 8 | e.bytes[16] << 16 | e.bytes[17] << 24, 4321);
  // The block stays the caller's, and has to live until finish is done with it.
  FLAC__metadata_object_delete(padding);

  MemoryDecoder d(e.bytes);
  ASSERT_TRUE(d.set_ogg_serial_number(4321));
  // Order matters: ignoring all clears the filter, then padding is let back in. The other way
  // round would drop the padding too.
  ASSERT_TRUE(d.set_metadata_ignore_all());
  ASSERT_TRUE(d.set_metadata_respond(FLAC__METADATA_TYPE_PADDING));
  ASSERT_EQ(d.init_ogg(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(d.process_until_end_of_stream());
  EXPECT_EQ(d.samples, samples);
  EXPECT_EQ(d.lengths, (std::vector<unsigned>{20})) << "only the padding block";
  EXPECT_TRUE(d.finish());
}

// A stream with two APPLICATION blocks told apart by their lengths.
std::vector<uint8_t> with_applications(const std::vector<int32_t> &samples) {
  MemoryEncoder e;
  e.set_channels(2);
  e.set_bits_per_sample(16);
  e.set_sample_rate(44100);
  e.set_blocksize(1024);
  FLAC__StreamMetadata *a = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
  FLAC__StreamMetadata *b = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
  memcpy(a->data.application.id, "AAAA", 4);
  memcpy(b->data.application.id, "BBBB", 4);
  FLAC__byte data[5] = {1, 2, 3, 4, 5};
  // The last argument asks for a copy, so both blocks can draw on the same stack array and be
  // deleted on their own. The 4-byte id counts in the length, which makes the blocks 6 and 9 bytes
  // long.
  FLAC__metadata_object_application_set_data(a, data, 2, true);
  FLAC__metadata_object_application_set_data(b, data, 5, true);
  FLAC__StreamMetadata *blocks[] = {a, b};
  e.set_metadata(blocks, 2);
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
  // one.
  EXPECT_EQ(e.init(), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  e.process_interleaved(samples.data(), kFrames);
  e.finish();
  FLAC__metadata_object_delete(a);
  FLAC__metadata_object_delete(b);
  return e.bytes;
}

TEST(DecoderControls, FiltersFlushResetAndSkipping) {
  const std::vector<int32_t> samples = tone();
  const std::vector<uint8_t> bytes = with_applications(samples);
  const FLAC__byte kA[4] = {'A', 'A', 'A', 'A'}, kB[4] = {'B', 'B', 'B', 'B'};
  {
    MemoryDecoder d(bytes);
    // A decoder reports STREAMINFO by default, so it is turned off here to leave the BBBB block
    // alone.
    ASSERT_TRUE(d.set_metadata_ignore(FLAC__METADATA_TYPE_STREAMINFO));
    ASSERT_TRUE(d.set_metadata_respond_application(kB));
    ASSERT_TRUE(d.set_md5_checking(true));
    EXPECT_TRUE(d.get_md5_checking());
    ASSERT_EQ(d.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(d.process_until_end_of_metadata());
    EXPECT_EQ(d.lengths, (std::vector<unsigned>{4 + 5})) << "only the BBBB block";
    // A skipped frame is passed over without reaching write_callback, so samples is still empty
    // when the second frame arrives.
    ASSERT_TRUE(d.skip_single_frame());
    ASSERT_TRUE(d.process_single());
    EXPECT_EQ(d.get_blocksize(), 1024u);
    // The encoder may choose any stereo assignment for a frame; the check is just that the value
    // lies within the enum, whose last member is mid-side.
    EXPECT_LE(static_cast<int>(d.get_channel_assignment()), static_cast<int>(FLAC__CHANNEL_ASSIGNMENT_MID_SIDE));
    ASSERT_EQ(d.samples.size(), 2u * 1024);
    // Frame two covers samples 1024 to 2047 of each channel, which is 2048 up to 4096 in the
    // interleaved vector.
    EXPECT_EQ(std::vector<int32_t>(samples.begin() + 2048, samples.begin() + 4096), d.samples)
        << "the second frame, after the skipped first";
    // Flush forgets the position; the next frame found is decoded from its header.
    ASSERT_TRUE(d.flush());
    ASSERT_TRUE(d.process_single());
    // Reset starts over from the stream's beginning.
    d.samples.clear();
    d.lengths.clear();
    ASSERT_TRUE(d.reset());
    ASSERT_TRUE(d.process_until_end_of_stream());
    EXPECT_EQ(d.samples, samples);
    // The filters set before init still hold after the reset.
    EXPECT_EQ(d.lengths, (std::vector<unsigned>{4 + 5}));
    d.finish();
  }
  {
    MemoryDecoder d(bytes);
    ASSERT_TRUE(d.set_metadata_respond_all());
    ASSERT_TRUE(d.set_metadata_ignore_application(kA));
    ASSERT_EQ(d.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    // In the lengths expected below, the 8 is the comment block's two 4-byte fields, the vendor
    // string's length and the comment count, which is zero here.
    ASSERT_TRUE(d.process_until_end_of_metadata());
    // STREAMINFO, the comment block the encoder always writes (its vendor string alone) and BBBB.
    EXPECT_EQ(d.lengths, (std::vector<unsigned>{34, 8 + static_cast<unsigned>(strlen(FLAC__VENDOR_STRING)), 4 + 5}));
  }
}

class FileEncoder : public FLAC::Encoder::File {};

// The base class does the reading from the FILE, leaving just the output and error callbacks to
// supply.
class FileDecoder : public FLAC::Decoder::File {
 public:
  std::vector<int32_t> samples;

 protected:
  FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) override {
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void error_callback(FLAC__StreamDecoderErrorStatus) override { ADD_FAILURE() << "decoder error"; }
};

TEST(StdioStreams, NativeAndOggBothWays) {
  const std::vector<int32_t> samples = tone();
  for (bool ogg : {false, true}) {
    // The file has no name to reopen it by, so the descriptor duplicated below is what keeps it
    // alive once the encoder has closed f.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    const int fd = dup(fileno(f));  // the encoder closes its stream at finish
    {
      FileEncoder e;
      e.set_channels(2);
      e.set_bits_per_sample(16);
      e.set_sample_rate(44100);
      e.set_verify(true);
      ASSERT_EQ(ogg ? e.init_ogg(f) : e.init(f), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
      ASSERT_TRUE(e.process_interleaved(samples.data(), kFrames));
      // Starting from 1 shows that the call really stores its zeros, rather than leaving the
      // variables alone.
      unsigned long long absolute = 1;
      unsigned frame = 1, channel = 1, sample = 1;
      FLAC__int32 expected = 1, got = 1;
      e.get_verify_decoder_error_stats(&absolute, &frame, &channel, &sample, &expected, &got);
      EXPECT_EQ(absolute + frame + channel + sample, 0u) << "no mismatch";
      EXPECT_EQ(expected, 0);
      EXPECT_EQ(got, 0);
      ASSERT_TRUE(e.finish());
    }
    FILE *back = fdopen(fd, "rb");
    ASSERT_NE(back, nullptr);
    // A duplicated descriptor shares its file offset with the original, so reading would otherwise
    // start where the encoder stopped.
    rewind(back);
    FileDecoder d;
    ASSERT_EQ(ogg ? d.init_ogg(back) : d.init(back), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    ASSERT_TRUE(d.process_until_end_of_stream());
    EXPECT_EQ(d.samples, samples) << ogg;
    EXPECT_TRUE(d.finish());  // closes back
  }
}

// The protected constructors a program's own record class builds on, and records let go through the base.
class Borrowed : public FLAC::Metadata::Prototype {
 public:
  explicit Borrowed(const FLAC__StreamMetadata *m) : Prototype(m) {}
  explicit Borrowed(const FLAC__StreamMetadata &m) : Prototype(m) {}
};

TEST(Records, CopiedFromConstRecordsAndDeletedThroughTheBase) {
  FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  Borrowed by_pointer(vc), by_reference(*vc);
  ASSERT_TRUE(by_pointer.is_valid());
  ASSERT_TRUE(by_reference.is_valid());
  EXPECT_EQ(by_pointer.get_type(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
  EXPECT_EQ(by_reference.get_length(), vc->length);
  // The conversion exposes the record held inside, so differing addresses prove that the
  // constructor copied it.
  EXPECT_NE(static_cast<const FLAC__StreamMetadata *>(by_pointer), vc) << "a copy of its own";
  FLAC__metadata_object_delete(vc);
  EXPECT_EQ(by_pointer.get_type(), FLAC__METADATA_TYPE_VORBIS_COMMENT) << "the copy outlives the original";

  // Deleting these through Prototype pointers needs a virtual destructor in the base.
  std::vector<FLAC::Metadata::Prototype *> all = {new FLAC::Metadata::StreamInfo(),    new FLAC::Metadata::Padding(),
                                                  new FLAC::Metadata::Application(),   new FLAC::Metadata::SeekTable(),
                                                  new FLAC::Metadata::VorbisComment(), new FLAC::Metadata::CueSheet(),
                                                  new FLAC::Metadata::Picture(),       new FLAC::Metadata::Unknown()};
  for (FLAC::Metadata::Prototype *p : all) {
    EXPECT_TRUE(p->is_valid());
    delete p;  // the sanitizer's leak check sees any record left behind
  }
  // The helper classes from here on are not in the list above, so each is created and deleted
  // through its own type.
  auto *entry = new FLAC::Metadata::VorbisComment::Entry("TITLE", "x");
  EXPECT_TRUE(entry->is_valid());
  delete entry;
  auto *track = new FLAC::Metadata::CueSheet::Track();
  delete track;
  auto *iterator = new FLAC::Metadata::Iterator();
  delete iterator;
  auto *chain = new FLAC::Metadata::Chain();
  delete chain;
  auto *simple = new FLAC::Metadata::SimpleIterator();
  delete simple;
}

}  // namespace

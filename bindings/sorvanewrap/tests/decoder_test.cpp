// The decoder classes against sorvane's C interface on real FLAC files (drum samples Debian's hydrogen-data
// ships): the same samples either way, the callbacks routed to the virtual members, the slot order of
// those members, and damaged input ending in the error callback or a failed call, never a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "real_files.h"
#include "scratch_dir.h"
#include "sorvanewrap.h"

namespace {

// The directory comes from the TEST_DATA_DIR macro set by the build. If the samples are absent
// there, the tests that need them skip instead of failing.
const std::string kKit = std::string(TEST_DATA_DIR) +
                         "/hydrogen-data/usr/share/hydrogen/data/drumkits/TR808EmulationKit";

std::vector<std::string> flac_files() { return testfiles::files_under(kKit, ".flac"); }

// Interleaved samples through sorvane's C interface directly.
std::vector<int32_t> decode_directly(const std::string &path) {
  // Filled by the write callback below and used as the expected result for the decoder classes.
  std::vector<int32_t> out;
  FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
  // A lambda without captures converts to the plain function pointer the C interface takes, so the
  // output vector has to travel through the client pointer.
  auto write = [](const FLAC__StreamDecoder *, const FLAC__Frame *frame, const FLAC__int32 *const buffer[],
                  void *client) {
    auto *samples = static_cast<std::vector<int32_t> *>(client);
    // The decoder delivers one array per channel. Walking samples outside and channels inside
    // interleaves them: two stereo samples come out as buffer[0][0], buffer[1][0], buffer[0][1],
    // buffer[1][1].
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) samples->push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto error = [](const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {};
  // The null argument is the optional metadata callback. The last argument, &out, is what the
  // write callback receives as client.
  EXPECT_EQ(FLAC__stream_decoder_init_file(d, path.c_str(), write, nullptr, error, &out),
            FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(d));
  FLAC__stream_decoder_finish(d);
  FLAC__stream_decoder_delete(d);
  return out;
}

// Uses the same interleaving as decode_directly, so that the vectors can be compared element by
// element.
void append(std::vector<int32_t> &out, const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) {
  for (unsigned i = 0; i < frame->header.blocksize; ++i)
    for (unsigned c = 0; c < frame->header.channels; ++c) out.push_back(buffer[c][i]);
}

// Reads from bytes in memory, overriding only the three callbacks it must.
class MemoryDecoder : public FLAC::Decoder::Stream {
 public:
  // Takes the bytes by value and moves them in, so the decoder owns its input and does not depend
  // on the caller's buffer.
  explicit MemoryDecoder(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<int32_t> samples;
  int errors = 0;

 protected:
  // On entry *bytes is the room in the buffer; on return it is the number of bytes supplied.
  FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], unsigned long long *bytes) override {
    // at_ never passes the size, so the subtraction cannot wrap. With 10 bytes of input and room
    // for 8, successive calls deliver 8, 2 and then 0.
    const size_t n = std::min<size_t>(*bytes, bytes_.size() - at_);
    memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *bytes = n;
    // The end is reported only by a call that copies nothing. A short last read still answers
    // CONTINUE, so its bytes are decoded.
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) override {
    append(samples, frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void error_callback(FLAC__StreamDecoderErrorStatus) override { ++errors; }

 private:
  std::vector<uint8_t> bytes_;
  // Offset of the next unread byte. It only moves forward, so one object serves one pass over its
  // input.
  size_t at_ = 0;
};

// Collects what the file decoder passes to its callbacks, and counts calls of the C-string init to
// show which overloads lead to it.
class FileDecoder : public FLAC::Decoder::File {
 public:
  std::vector<int32_t> samples;
  std::vector<FLAC__MetadataType> blocks;
  int errors = 0;
  int c_string_inits = 0;
  using FLAC::Decoder::File::init;
  // Overriding one overload hides the others of that name, which is why the using declaration
  // above brings the FILE and string forms back.
  FLAC__StreamDecoderInitStatus init(const char *filename) override {
    ++c_string_inits;
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    return File::init(filename);
  }

 protected:
  FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame, const FLAC__int32 *const buffer[]) override {
    append(samples, frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  // Keeps only the type, so nothing depends on how long the block pointer stays valid.
  void metadata_callback(const FLAC__StreamMetadata *block) override { blocks.push_back(block->type); }
  void error_callback(FLAC__StreamDecoderErrorStatus) override { ++errors; }
};

// Decodes each sample file three ways, through the C interface, from memory and by file name, and
// demands identical samples.
TEST(Decoder, StreamAndFileGiveSorvanesSamples) {
  const auto files = flac_files();
  if (files.empty()) GTEST_SKIP() << "no FLAC files under " << kKit << " (hydrogen-data)";
  for (const std::string &path : files) {
    const std::vector<int32_t> expected = decode_directly(path);
    ASSERT_FALSE(expected.empty()) << path;

    MemoryDecoder stream(testfiles::read_file(path));
    ASSERT_TRUE(stream.is_valid());
    ASSERT_TRUE(stream.set_md5_checking(true));
    ASSERT_EQ(stream.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_FALSE(stream.set_md5_checking(false));  // settings only before init
    ASSERT_TRUE(stream.process_until_end_of_stream()) << path;
    EXPECT_EQ(stream.samples, expected) << path;
    EXPECT_EQ(stream.errors, 0);
    // The total counts samples per channel, while the vector holds one entry per channel and
    // sample: 1000 stereo samples make 2000 entries.
    EXPECT_EQ(stream.get_channels() * stream.get_total_samples(), expected.size());
    // MemoryDecoder overrides none of the seeking callbacks, so the base class's answers apply and
    // the seek must fail.
    EXPECT_FALSE(stream.seek_absolute(0));  // seek, tell and length answer unsupported
    stream.finish();

    FileDecoder file;
    ASSERT_EQ(file.init(path), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    // init was called with a std::string, yet the counter in the const char * override has to show
    // exactly one call.
    EXPECT_EQ(file.c_string_inits, 1);  // the string form goes through the C-string override
    ASSERT_TRUE(file.process_until_end_of_stream());
    EXPECT_EQ(file.samples, expected);
    ASSERT_FALSE(file.blocks.empty());
    // The FLAC format requires STREAMINFO to be the first metadata block.
    EXPECT_EQ(file.blocks[0], FLAC__METADATA_TYPE_STREAMINFO);
    EXPECT_TRUE(file.finish());  // the MD5 signature holds
  }
}

TEST(Decoder, FileSeeksAndReportsPosition) {
  const auto files = flac_files();
  if (files.empty()) GTEST_SKIP() << "no FLAC files under " << kKit << " (hydrogen-data)";
  const std::vector<int32_t> expected = decode_directly(files[0]);
  FileDecoder file;
  ASSERT_EQ(file.init(files[0].c_str()), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  ASSERT_TRUE(file.process_until_end_of_metadata());
  // Decoding one frame after the metadata puts the decoder inside the audio, so the position and
  // the stream's properties can be queried.
  ASSERT_TRUE(file.process_single());
  unsigned long long position = 0;
  EXPECT_TRUE(file.get_decode_position(&position));
  EXPECT_GT(position, 0u);
  EXPECT_EQ(file.get_sample_rate(), 44100u);
  EXPECT_EQ(file.get_bits_per_sample(), 16u);
  // Drops the first frame's samples, so that the vector holds only what arrives from the seek
  // onwards.
  file.samples.clear();
  // A seek target counts samples per channel, not entries of the interleaved vector.
  const unsigned long long target = file.get_total_samples() / 2;
  ASSERT_TRUE(file.seek_absolute(target));
  ASSERT_TRUE(file.process_until_end_of_stream());
  // The target is scaled by the channel count to index the interleaved vector. For 1000 stereo
  // samples the target is 500 and the tail starts at entry 1000 of 2000.
  const std::vector<int32_t> tail(expected.begin() + static_cast<long>(target * file.get_channels()), expected.end());
  // Equality requires the first delivery after the seek to begin exactly at the target, even where
  // that falls in the middle of a frame.
  EXPECT_EQ(file.samples, tail);
}

// A failed open must leave the object reusable: it still accepts a setting, and a second init, now
// the Ogg form, can be tried on it.
TEST(Decoder, MissingFileDoesNotOpen) {
  FileDecoder file;
  EXPECT_EQ(file.init("/nonexistent/none.flac"), FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE);
  EXPECT_EQ(file.get_state(), FLAC__STREAM_DECODER_UNINITIALIZED);
  EXPECT_TRUE(file.set_md5_checking(true));  // still uninitialised
  EXPECT_EQ(file.init_ogg(std::string("/nonexistent/none.oga")), FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE);
}

// A truncated and a bit-flipped file end in the error callback or a failed call, and nothing worse.
TEST(Decoder, DamagedFilesAreReportedNotFatal) {
  const auto files = flac_files();
  if (files.empty()) GTEST_SKIP() << "no FLAC files under " << kKit << " (hydrogen-data)";
  const std::vector<uint8_t> bytes = testfiles::read_file(files[0]);
  const std::vector<int32_t> expected = decode_directly(files[0]);
  testsupport::scratch_dir dir("sorvanewrap-test");
  // Keeps the first two thirds: of 900 bytes, bytes 0 to 599 remain.
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 2 / 3));
  std::vector<uint8_t> flipped = bytes;
  // Inverts a single bit about two thirds in, at offset 600 of 900, leaving the length and all
  // other bytes as they were.
  flipped[bytes.size() - bytes.size() / 3] ^= 0x10;
  for (const auto &damaged : {truncated, flipped}) {
    const std::string path = dir.path() + "/damaged.flac";
    // Both rounds use the same path; opening with "wb" discards the previous round's content.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(damaged.data(), 1, damaged.size(), f);
    // Must come before init, since buffered bytes might otherwise not be in the file when the
    // decoder opens it.
    fclose(f);
    FileDecoder file;
    ASSERT_EQ(file.init(path), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    const bool ended = file.process_until_end_of_stream();
    // Damage may show in any of three ways: a failed call, a reported error or different samples.
    // Only a full, silent match with the intact decode fails the test.
    EXPECT_TRUE(!ended || file.errors > 0 || file.samples != expected);
    // Damage may lose samples but must not add more than the intact file holds.
    EXPECT_LE(file.samples.size(), expected.size());

    MemoryDecoder stream(damaged);
    ASSERT_EQ(stream.init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    // The result is ignored because success and failure are both acceptable here; the comparison
    // below is what counts.
    stream.process_until_end_of_stream();
    EXPECT_NE(stream.samples, expected);
  }
}

// Destroying an initialised decoder without finish calls none of its members (ASan checks the release).
TEST(Decoder, DestroyWithoutFinish) {
  const auto files = flac_files();
  if (files.empty()) GTEST_SKIP() << "no FLAC files under " << kKit << " (hydrogen-data)";
  int calls_after = 0;
  {
    // The count goes through a pointer to a variable outside the object, because it is read after
    // the object has been destroyed.
    struct Counting : MemoryDecoder {
      using MemoryDecoder::MemoryDecoder;
      int *after = nullptr;
      bool armed = false;
      FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame *frame,
                                                    const FLAC__int32 *const buffer[]) override {
        // Calls made while decoding normally are not counted; armed is set just before the delete.
        if (armed) ++*after;
        return MemoryDecoder::write_callback(frame, buffer);
      }
    };
    auto *d = new Counting(testfiles::read_file(files[0]));
    d->after = &calls_after;
    ASSERT_EQ(d->init(), FLAC__STREAM_DECODER_INIT_STATUS_OK);
    // One step leaves the decoder initialised and its stream unfinished, which is the state whose
    // destruction is tested.
    ASSERT_TRUE(d->process_single());
    d->armed = true;
    delete d;
  }
  EXPECT_EQ(calls_after, 0);
}

// The Itanium ABI stores a pointer to a virtual member as 1 + its byte offset in the table of virtual
// members; the destructor takes the first two entries.
template <class M> size_t slot(M member) {
  // Mirrors the two words of a pointer to member in this ABI: the function address or table
  // offset, and the adjustment of this.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  // Stops the build if the compiler's representation has another size, as the copy below would
  // then be meaningless.
  static_assert(sizeof raw == sizeof member);
  // Copying the bytes reads the representation without a cast between unrelated types.
  memcpy(&raw, &member, sizeof raw);
  // The low bit marks a virtual member. A non-virtual one stores its function's address, which is
  // even where functions are aligned.
  EXPECT_EQ(raw.ptr & 1, 1u) << "not virtual";
  // Removing the mark leaves the byte offset. With 8-byte pointers a stored 17 gives 16 / 8 = slot
  // 2, the first after the destructor's two.
  return (raw.ptr - 1) / sizeof(void *);
}

// Deriving from File gives access to the protected callbacks, which may be named only through the
// derived class, as &Slots::read_callback. No object of this type is created.
struct Slots : FLAC::Decoder::File {
  static void check() {
    using S = FLAC::Decoder::Stream;
    using F = FLAC::Decoder::File;
    using InitFile = FLAC__StreamDecoderInitStatus (F::*)(FILE *);
    using InitName = FLAC__StreamDecoderInitStatus (F::*)(const char *);
    using InitString = FLAC__StreamDecoderInitStatus (F::*)(const std::string &);
    using InitStream = FLAC__StreamDecoderInitStatus (S::*)();
    // The numbers fix the binary layout: a program compiled against the class calls by slot, so
    // inserting or reordering a virtual member would send its calls to the wrong function.
    EXPECT_EQ(slot(&S::is_valid), 2u);
    EXPECT_EQ(slot(&S::set_ogg_serial_number), 3u);
    EXPECT_EQ(slot(&S::set_md5_checking), 4u);
    EXPECT_EQ(slot(&S::set_metadata_respond), 5u);
    EXPECT_EQ(slot(&S::set_metadata_respond_application), 6u);
    EXPECT_EQ(slot(&S::set_metadata_respond_all), 7u);
    EXPECT_EQ(slot(&S::set_metadata_ignore), 8u);
    EXPECT_EQ(slot(&S::set_metadata_ignore_application), 9u);
    EXPECT_EQ(slot(&S::set_metadata_ignore_all), 10u);
    EXPECT_EQ(slot(&S::get_md5_checking), 11u);
    EXPECT_EQ(slot(&S::get_total_samples), 12u);
    EXPECT_EQ(slot(&S::get_channels), 13u);
    EXPECT_EQ(slot(&S::get_channel_assignment), 14u);
    EXPECT_EQ(slot(&S::get_bits_per_sample), 15u);
    EXPECT_EQ(slot(&S::get_sample_rate), 16u);
    EXPECT_EQ(slot(&S::get_blocksize), 17u);
    EXPECT_EQ(slot(&S::get_decode_position), 18u);
    EXPECT_EQ(slot(static_cast<InitStream>(&S::init)), 19u);
    EXPECT_EQ(slot(static_cast<InitStream>(&S::init_ogg)), 20u);
    EXPECT_EQ(slot(&S::finish), 21u);
    EXPECT_EQ(slot(&S::flush), 22u);
    EXPECT_EQ(slot(&S::reset), 23u);
    EXPECT_EQ(slot(&S::process_single), 24u);
    EXPECT_EQ(slot(&S::process_until_end_of_metadata), 25u);
    EXPECT_EQ(slot(&S::process_until_end_of_stream), 26u);
    EXPECT_EQ(slot(&S::skip_single_frame), 27u);
    EXPECT_EQ(slot(&S::seek_absolute), 28u);
    // From here the callbacks are named through Slots because they are protected. One that File
    // overrides keeps the slot Stream gave it.
    EXPECT_EQ(slot(&Slots::read_callback), 29u);
    EXPECT_EQ(slot(&Slots::seek_callback), 30u);
    EXPECT_EQ(slot(&Slots::tell_callback), 31u);
    EXPECT_EQ(slot(&Slots::length_callback), 32u);
    EXPECT_EQ(slot(&Slots::eof_callback), 33u);
    EXPECT_EQ(slot(&Slots::write_callback), 34u);
    EXPECT_EQ(slot(&Slots::metadata_callback), 35u);
    EXPECT_EQ(slot(&Slots::error_callback), 36u);
    // Members that File introduces come after all of Stream's. The name is overloaded, so each
    // cast selects the one form to be measured.
    EXPECT_EQ(slot(static_cast<InitFile>(&F::init)), 37u);
    EXPECT_EQ(slot(static_cast<InitName>(&F::init)), 38u);
    EXPECT_EQ(slot(static_cast<InitString>(&F::init)), 39u);
    EXPECT_EQ(slot(static_cast<InitFile>(&F::init_ogg)), 40u);
    EXPECT_EQ(slot(static_cast<InitName>(&F::init_ogg)), 41u);
    EXPECT_EQ(slot(static_cast<InitString>(&F::init_ogg)), 42u);
  }
};

TEST(Decoder, VirtualMembersInTheirSlots) { Slots::check(); }

}  // namespace

// What the classes do where a program leaves a callback to them, and a chain edited through a program's own
// I/O callbacks: in place when the blocks still fit, through a second file when they grow.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "real_files.h"
#include "scratch_dir.h"
#include "sorvanewrap.h"

namespace {

// The base class's answers for the callbacks a stream program does not override.
struct QuietDecoder : FLAC::Decoder::Stream {
  ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte[], unsigned long long *) override {
    // Ends the stream at once and leaves the buffer and the count untouched. The test never
    // initialises this decoder, so the override only serves to make the class one that can be
    // created.
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame *, const FLAC__int32 *const[]) override {
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void error_callback(::FLAC__StreamDecoderErrorStatus) override {}
  ::FLAC__StreamDecoderSeekStatus base_seek(unsigned long long at) { return Stream::seek_callback(at); }
};

// The base_ method names File:: explicitly, which switches off virtual dispatch and reaches the
// base class's own answer through a public method.
struct FileDecoder : FLAC::Decoder::File {
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame *, const FLAC__int32 *const[]) override {
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void error_callback(::FLAC__StreamDecoderErrorStatus) override {}
  ::FLAC__StreamDecoderReadStatus base_read(FLAC__byte *buffer, unsigned long long *bytes) {
    return File::read_callback(buffer, bytes);
  }
};

struct QuietEncoder : FLAC::Encoder::Stream {
  ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte[], unsigned long long, unsigned, unsigned) override {
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  ::FLAC__StreamEncoderReadStatus base_read(FLAC__byte *buffer, unsigned long long *bytes) {
    return Stream::read_callback(buffer, bytes);
  }
  void base_metadata(const ::FLAC__StreamMetadata *m) { Stream::metadata_callback(m); }
};

struct FileEncoder : FLAC::Encoder::File {
  ::FLAC__StreamEncoderWriteStatus base_write(const FLAC__byte *buffer, unsigned long long bytes) {
    // The two zeros fill the sample and frame arguments, which this test does not vary.
    return File::write_callback(buffer, bytes, 0, 0);
  }
};

// None of the four objects is initialised. Each base callback is called directly and must answer
// by itself, without a stream behind it.
TEST(Callbacks, WhatTheClassesAnswerForCallbacksLeftToThem) {
  QuietDecoder decoder;
  EXPECT_EQ(decoder.base_seek(0), FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED);
  FileDecoder file_decoder;
  FLAC__byte byte = 0;
  // On entry the count is the room in the buffer, here the single variable byte.
  unsigned long long bytes = 1;
  EXPECT_EQ(file_decoder.base_read(&byte, &bytes), FLAC__STREAM_DECODER_READ_STATUS_ABORT)
      << "a file decoder reads its file itself";
  QuietEncoder encoder;
  // Set again because the previous call received a pointer to it and may have changed it.
  bytes = 1;
  EXPECT_EQ(encoder.base_read(&byte, &bytes), FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED);
  encoder.base_metadata(nullptr);  // nothing to do with the final STREAMINFO
  FileEncoder file_encoder;
  EXPECT_EQ(file_encoder.base_write(&byte, 1), FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR)
      << "a file encoder writes its file itself";
}

// The handle is an untyped pointer, so each of these adapters casts it back to the FILE that the
// test passed in. Counts and results go through unchanged.
size_t io_read(void *p, size_t size, size_t n, FLAC__IOHandle h) { return std::fread(p, size, n, (FILE *)h); }
size_t io_write(const void *p, size_t size, size_t n, FLAC__IOHandle h) { return std::fwrite(p, size, n, (FILE *)h); }
int io_seek(FLAC__IOHandle h, FLAC__int64 offset, int whence) { return fseeko((FILE *)h, offset, whence); }
FLAC__int64 io_tell(FLAC__IOHandle h) { return ftello((FILE *)h); }
// feof turns true only after a read has run into the end, not when the position merely reaches it.
int io_eof(FLAC__IOHandle h) { return std::feof((FILE *)h); }
// The order follows the struct's members: read, write, seek, tell, eof, close. Close is null
// because the test owns both files and closes them itself.
const FLAC__IOCallbacks kStdio = {io_read, io_write, io_seek, io_tell, io_eof, nullptr};

// Reopens the file by name, apart from any chain being edited, so the count reflects what is on
// disk.
unsigned application_blocks(const std::string &path) {
  FLAC::Metadata::Chain chain;
  EXPECT_TRUE(chain.read(path.c_str()));
  FLAC::Metadata::Iterator it;
  it.init(chain);
  unsigned count = 0;
  // The iterator starts on the first block, so it is examined before next() is called. Each
  // comparison adds 0 or 1: STREAMINFO, APPLICATION, PADDING gives 0 + 1 + 0 = 1.
  do count += it.get_block_type() == FLAC__METADATA_TYPE_APPLICATION;
  while (it.next());
  return count;
}

TEST(Callbacks, AChainWrittenThroughAProgramsOwnFiles) {
  const std::vector<std::string> files = testfiles::files_under(
      std::string(TEST_DATA_DIR) + "/hydrogen-data/usr/share/hydrogen/data/drumkits/TR808EmulationKit", ".flac");
  if (files.empty()) GTEST_SKIP() << "no FLAC files (hydrogen-data)";
  testsupport::scratch_dir dir("callbacks");
  const std::string path = dir.path() + "/edited.flac", grown = dir.path() + "/grown.flac";
  // Only the copy is edited; files[0] stays as the reference for the counts at the end.
  std::filesystem::copy_file(files[0], path);

  // Opens for reading and writing without truncating, as the in-place write needs both the old
  // content and write access.
  FILE *file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  FLAC::Metadata::Chain chain;
  ASSERT_TRUE(chain.read(file, kStdio));
  // Unchanged blocks fit where they are: written in place.
  ASSERT_FALSE(chain.check_if_tempfile_needed(false));
  EXPECT_TRUE(chain.write(false, file, kStdio));

  // A new block makes the metadata longer than the room it had: the whole file goes to a second one.
  FLAC::Metadata::Iterator it;
  // The iterator stands on STREAMINFO, which must stay first in a FLAC file, so the new block goes
  // in after it.
  it.init(chain);
  auto *app = new FLAC::Metadata::Application;
  // The block adds 72 bytes: a 4-byte block header, the 4-byte id and 64 bytes of data.
  const FLAC__byte id[4] = {'t', 'e', 's', 't'}, data[64] = {};
  app->set_id(id);
  ASSERT_TRUE(app->set_data(data, sizeof data));
  ASSERT_TRUE(it.insert_block_after(app));
  // The argument keeps padding from being used to absorb the growth, so the answer depends on the
  // block lengths alone.
  ASSERT_TRUE(chain.check_if_tempfile_needed(false));
  EXPECT_FALSE(chain.write(false, file, kStdio)) << "in place is refused when the file must grow";
  FILE *temp = std::fopen(grown.c_str(), "w+b");
  ASSERT_NE(temp, nullptr);
  // The earlier calls moved the position of this same handle, so it is put back to the start
  // before the file is copied.
  ASSERT_TRUE(std::fseek(file, 0, SEEK_SET) == 0);
  EXPECT_TRUE(chain.write(false, file, kStdio, temp, kStdio)) << chain.status();
  // Closing flushes the buffered output, which has to happen before application_blocks opens the
  // files by name.
  std::fclose(temp);
  std::fclose(file);
  // The refused write and the copy to the second file must both have left the first file's blocks
  // as they were.
  EXPECT_EQ(application_blocks(path), application_blocks(files[0]));
  EXPECT_EQ(application_blocks(grown), application_blocks(files[0]) + 1);
}

}  // namespace

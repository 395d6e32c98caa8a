// FLAC files named by a path that is not a regular file (a pipe nobody writes to, an endless device, a
// socket, a directory): the file decoder, the metadata chain, the simple iterator (read-only and for
// writing) and the one-call readers fail at once with their error for a file they cannot open. Each case
// runs in a child the watchdog kills if it blocks.
#include <gtest/gtest.h>

#include <functional>

#include "sorvane.h"
#include "special_files.h"

namespace {

FLAC__StreamDecoderWriteStatus ignore_write(const FLAC__StreamDecoder *, const FLAC__Frame *,
                                            const FLAC__int32 *const[], void *) {
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void ignore_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

TEST(SpecialFiles, FilesThatAreNotRegularAreNotOpened) {
  const struct {
    const char *call;
    std::function<bool(const char *)> refuses;
  } calls[] = {
      {"FLAC__stream_decoder_init_file",
       [](const char *path) {
         FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
         const FLAC__StreamDecoderInitStatus status = FLAC__stream_decoder_init_file(decoder, path, ignore_write,
                                                                                     nullptr, ignore_error, nullptr);
         FLAC__stream_decoder_delete(decoder);
         return status == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE;
       }},
      {"FLAC__metadata_chain_read",
       [](const char *path) {
         FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
         const bool read = FLAC__metadata_chain_read(chain, path);
         const FLAC__Metadata_ChainStatus status = FLAC__metadata_chain_status(chain);
         FLAC__metadata_chain_delete(chain);
         return !read && status == FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE;
       }},
      {"FLAC__metadata_simple_iterator_init",
       [](const char *path) {
         for (const FLAC__bool read_only : {true, false}) {
           FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
           const bool opened = FLAC__metadata_simple_iterator_init(it, path, read_only, false);
           const FLAC__Metadata_SimpleIteratorStatus status = FLAC__metadata_simple_iterator_status(it);
           FLAC__metadata_simple_iterator_delete(it);
           if (opened || status != FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE) return false;
         }
         return true;
       }},
      {"FLAC__metadata_get_tags",
       [](const char *path) {
         FLAC__StreamMetadata *tags = nullptr;
         return !FLAC__metadata_get_tags(path, &tags) && tags == nullptr;
       }},
  };
  testsupport::special_files files;
  for (const auto &name : files.names())
    for (const auto &c : calls)
      EXPECT_EQ(testsupport::watched([&] { return c.refuses(name.path.c_str()); }),
                testsupport::watched_result::answered_true)
          << c.call << " " << name.kind;
}

}  // namespace

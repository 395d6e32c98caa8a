// Fuzz target: the simple iterator and the level-0 getters over a hostile file (in /dev/shm where there is
// one, so that it costs no disk). The iterator walks forward and back over its first blocks reading each (a
// block it hands out must survive a clone), then walks again writing every block it reads back over itself,
// in place or by rewriting the file. Walking back rescans from the first block, so the walks stay short.
// Last, a chain read by the path grows by a padding block and is written back through a new file, which must
// read again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sorvane.h"

namespace {

void check_block(FLAC__StreamMetadata *block) {
  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(block);
  if (copy != nullptr && !FLAC__metadata_object_is_equal(block, copy)) __builtin_trap();
  FLAC__metadata_object_delete(copy);
  FLAC__metadata_object_delete(block);
}

constexpr unsigned kLargestRewrittenBlock = 1 << 16;

void walk(const char *path, bool read_only) {
  FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
  if (FLAC__metadata_simple_iterator_init(it, path, read_only, true)) {
    unsigned steps = 0;
    do {
      FLAC__byte id[4];
      FLAC__metadata_simple_iterator_get_application_id(it, id);
      const unsigned header_length = FLAC__metadata_simple_iterator_get_block_length(it);
      FLAC__StreamMetadata *block = FLAC__metadata_simple_iterator_get_block(it);
      if (block == nullptr) continue;
      // A header may claim up to 16 MiB past the end of the file, which a write back fills (with padding):
      // the file would grow into megabytes of zeros that every step back then rescans as 4-byte blocks.
      if (!read_only && header_length < kLargestRewrittenBlock)
        FLAC__metadata_simple_iterator_set_block(it, block, true);
      check_block(block);
    } while (++steps < 16 && FLAC__metadata_simple_iterator_next(it));
    while (steps-- > 0 && FLAC__metadata_simple_iterator_prev(it)) FLAC__metadata_simple_iterator_get_block_type(it);
  }
  FLAC__metadata_simple_iterator_delete(it);
}

void rewrite_as_chain(const char *path) {
  FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
  if (FLAC__metadata_chain_read(chain, path)) {
    FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(it, chain);
    FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    padding->length = 1000;
    if (!FLAC__metadata_iterator_insert_block_after(it, padding)) FLAC__metadata_object_delete(padding);
    FLAC__metadata_iterator_delete(it);
    if (FLAC__metadata_chain_write(chain, false, true)) {
      FLAC__Metadata_Chain *again = FLAC__metadata_chain_new();
      if (!FLAC__metadata_chain_read(again, path)) __builtin_trap();
      FLAC__metadata_chain_delete(again);
    }
  }
  FLAC__metadata_chain_delete(chain);
}

std::string &folder() {
  static std::string dir;
  return dir;
}

void remove_folder() { rmdir(folder().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A real file in a folder of its own, so that rewrites can create their temporary file beside it.
  const std::string &dir = folder();
  if (dir.empty()) {
    folder() = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/sorvane_iterator_fuzz_") +
               std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    atexit(remove_folder);
  }
  const std::string file = dir + "/input.flac";
  const char *path = file.c_str();
  FILE *f = fopen(path, "wb");
  if (f == nullptr) return 0;
  const bool complete = size == 0 || fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !complete) return 0;
  walk(path, true);
  walk(path, false);

  FLAC__StreamMetadata streaminfo;
  FLAC__metadata_get_streaminfo(path, &streaminfo);
  FLAC__StreamMetadata *block = nullptr;
  if (FLAC__metadata_get_tags(path, &block)) check_block(block);
  if (FLAC__metadata_get_cuesheet(path, &block)) check_block(block);
  if (FLAC__metadata_get_picture(path, &block, static_cast<FLAC__StreamMetadata_Picture_Type>(-1), nullptr, nullptr,
                                 static_cast<unsigned>(-1), static_cast<unsigned>(-1), static_cast<unsigned>(-1),
                                 static_cast<unsigned>(-1)))
    check_block(block);
  rewrite_as_chain(path);
  unlink(path);
  return 0;
}

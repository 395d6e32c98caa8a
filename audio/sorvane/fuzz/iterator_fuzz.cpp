// Fuzz target: the simple iterator and the level-0 getters over a hostile file. The file lives in memory
// (memfd) and is opened by its /proc path, as a caller's path would be. The iterator walks forward and
// back over its first blocks reading each (a block it hands out must survive a clone), then walks again
// writing every block it reads back over itself. Walking back rescans from the first block, so the walks
// stay short.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sorvane.h"

namespace {

void check_block(FLAC__StreamMetadata *block) {
  FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(block);
  if (copy != nullptr && !FLAC__metadata_object_is_equal(block, copy)) __builtin_trap();
  FLAC__metadata_object_delete(copy);
  FLAC__metadata_object_delete(block);
}

void walk(const char *path, bool read_only) {
  FLAC__Metadata_SimpleIterator *it = FLAC__metadata_simple_iterator_new();
  if (FLAC__metadata_simple_iterator_init(it, path, read_only, true)) {
    unsigned steps = 0;
    do {
      FLAC__byte id[4];
      FLAC__metadata_simple_iterator_get_application_id(it, id);
      FLAC__metadata_simple_iterator_get_block_length(it);
      FLAC__StreamMetadata *block = FLAC__metadata_simple_iterator_get_block(it);
      if (block == nullptr) continue;
      if (!read_only) FLAC__metadata_simple_iterator_set_block(it, block, true);
      check_block(block);
    } while (++steps < 16 && FLAC__metadata_simple_iterator_next(it));
    while (steps-- > 0 && FLAC__metadata_simple_iterator_prev(it)) FLAC__metadata_simple_iterator_get_block_type(it);
  }
  FLAC__metadata_simple_iterator_delete(it);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int fd = memfd_create("sorvane_iterator_fuzz", 0);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  walk(path, true);
  walk(path, false);

  FLAC__StreamMetadata streaminfo;
  FLAC__metadata_get_streaminfo(path, &streaminfo);
  FLAC__StreamMetadata *block = nullptr;
  if (FLAC__metadata_get_tags(path, &block)) check_block(block);
  if (FLAC__metadata_get_cuesheet(path, &block)) check_block(block);
  if (FLAC__metadata_get_picture(path, &block, static_cast<FLAC__StreamMetadata_Picture_Type>(-1), nullptr,
                                 nullptr, static_cast<unsigned>(-1), static_cast<unsigned>(-1),
                                 static_cast<unsigned>(-1), static_cast<unsigned>(-1)))
    check_block(block);
  close(fd);
  return 0;
}

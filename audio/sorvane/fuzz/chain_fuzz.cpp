// Fuzz target: the chain reader over a hostile file in memory (native or Ogg by the first byte). A native
// chain that reads is edited and written back through the callbacks, in place or through a temporary
// file; what comes out must read again as a chain of the same blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sorvane.h"

namespace {

struct memory_file {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

size_t mem_read(void *ptr, size_t size, size_t nmemb, FLAC__IOHandle h) {
  auto *f = static_cast<memory_file *>(h);
  if (size == 0 || f->pos >= f->bytes.size()) return 0;
  const size_t items = std::min(nmemb, (f->bytes.size() - f->pos) / size);
  memcpy(ptr, f->bytes.data() + f->pos, items * size);
  f->pos += items * size;
  return items;
}
size_t mem_write(const void *ptr, size_t size, size_t nmemb, FLAC__IOHandle h) {
  auto *f = static_cast<memory_file *>(h);
  const size_t n = size * nmemb;
  if (f->pos + n > f->bytes.size()) f->bytes.resize(f->pos + n);
  memcpy(f->bytes.data() + f->pos, ptr, n);
  f->pos += n;
  return nmemb;
}
int mem_seek(FLAC__IOHandle h, FLAC__int64 offset, int whence) {
  auto *f = static_cast<memory_file *>(h);
  const FLAC__int64 base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<FLAC__int64>(f->pos)
                                                : static_cast<FLAC__int64>(f->bytes.size());
  if (offset > INT64_MAX - base || base + offset < 0) return -1;
  f->pos = static_cast<size_t>(base + offset);
  return 0;
}
FLAC__int64 mem_tell(FLAC__IOHandle h) { return static_cast<FLAC__int64>(static_cast<memory_file *>(h)->pos); }
int mem_eof(FLAC__IOHandle h) {
  auto *f = static_cast<memory_file *>(h);
  return f->pos >= f->bytes.size();
}

constexpr FLAC__IOCallbacks kCallbacks = {mem_read, mem_write, mem_seek, mem_tell, mem_eof, nullptr};

std::vector<FLAC__MetadataType> block_types(FLAC__Metadata_Chain *chain) {
  std::vector<FLAC__MetadataType> types;
  FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
  FLAC__metadata_iterator_init(it, chain);
  do {
    const FLAC__StreamMetadata *block = FLAC__metadata_iterator_get_block(it);
    FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(block);
    if (copy != nullptr && !FLAC__metadata_object_is_equal(block, copy)) __builtin_trap();
    FLAC__metadata_object_delete(copy);
    types.push_back(FLAC__metadata_iterator_get_block_type(it));
  } while (FLAC__metadata_iterator_next(it));
  FLAC__metadata_iterator_delete(it);
  return types;
}

// One edit picked by the flags: a comment added, a padding block grown, or the padding merged and sorted.
void edit(FLAC__Metadata_Chain *chain, uint8_t flags) {
  if (flags & 4) {
    FLAC__metadata_chain_merge_padding(chain);
    FLAC__metadata_chain_sort_padding(chain);
  }
  if (!(flags & 8)) return;
  FLAC__Metadata_Iterator *it = FLAC__metadata_iterator_new();
  FLAC__metadata_iterator_init(it, chain);
  FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  if (padding != nullptr) {
    padding->length = 100u * (flags >> 4);
    if (!FLAC__metadata_iterator_insert_block_after(it, padding)) FLAC__metadata_object_delete(padding);
  }
  FLAC__metadata_iterator_delete(it);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  memory_file file{std::vector<uint8_t>(data + 1, data + size)};
  FLAC__Metadata_Chain *chain = FLAC__metadata_chain_new();
  const bool ogg = flags & 1;
  const bool read = ogg ? FLAC__metadata_chain_read_ogg_with_callbacks(chain, &file, kCallbacks)
                        : FLAC__metadata_chain_read_with_callbacks(chain, &file, kCallbacks);
  if (!read || ogg) {
    if (read) block_types(chain);
    FLAC__metadata_chain_delete(chain);
    return 0;
  }
  block_types(chain);
  edit(chain, flags);
  const std::vector<FLAC__MetadataType> types = block_types(chain);
  const bool padding = flags & 2;
  memory_file temp;
  memory_file *result = &file;
  file.pos = 0;
  bool written;
  if (FLAC__metadata_chain_check_if_tempfile_needed(chain, padding)) {
    written = FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain, padding, &file, kCallbacks, &temp,
                                                                     kCallbacks);
    result = &temp;
  } else {
    written = FLAC__metadata_chain_write_with_callbacks(chain, padding, &file, kCallbacks);
  }
  FLAC__metadata_chain_delete(chain);
  if (!written) return 0;

  // What was written is a well-formed chain: it reads back with the blocks the edited chain held, give or
  // take the padding the write may add or absorb.
  result->pos = 0;
  FLAC__Metadata_Chain *again = FLAC__metadata_chain_new();
  if (!FLAC__metadata_chain_read_with_callbacks(again, result, kCallbacks)) __builtin_trap();
  std::vector<FLAC__MetadataType> back = block_types(again), want = types;
  std::erase(back, FLAC__METADATA_TYPE_PADDING);
  std::erase(want, FLAC__METADATA_TYPE_PADDING);
  if (back != want) __builtin_trap();
  FLAC__metadata_chain_delete(again);
  return 0;
}

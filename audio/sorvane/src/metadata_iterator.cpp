// The level-0 getters and the simple iterator: blocks of a FLAC file read and edited in the file, in place
// when the sizes allow (using a neighbouring PADDING block when asked), else by rewriting the whole file.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "metadata_io.h"
#include "suite/regular_file.h"

extern "C" {

// Indexed by the numeric status value, so the entries must stay in the order of the status enum.
const char *const FLAC__Metadata_SimpleIteratorStatusString[] = {
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_A_FLAC_FILE",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_RENAME_ERROR",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_UNLINK_ERROR",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR",
    "FLAC__METADATA_SIMPLE_ITERATOR_STATUS_INTERNAL_ERROR"};

}  // extern "C"

namespace {

namespace meta = sorvane::meta;
using meta::Status;

// Number of offset slots. push() does no bounds check, so depth must be below 4 when it is called;
// the editing calls here go one level deep at most.
constexpr unsigned kMaxDepth = 5;

}  // namespace

// After a successful init, move or edit, the file position is at the first body byte of the
// current block, just past its 4-byte header, and is_last, type and length describe that header.
// next() depends on this, so whatever reads from the body has to seek back.
struct FLAC__Metadata_SimpleIterator {
  // Null before init and after a rewrite that could not put its result in place; usable() then
  // turns further calls away.
  FILE *file;
  char *filename;
  struct stat stats;
  // Set when stats was filled at init; the mode and times are then put back after each rewrite and
  // when the file is closed.
  FLAC__bool has_stats;
  FLAC__bool is_writable;
  Status status;
  FLAC__int32 offset[kMaxDepth];  // block headers; the current one at depth
  // Header of the first block, just behind the "fLaC" marker. prev() refuses to go before it and
  // starts its walk from it.
  FLAC__int32 first_offset;
  FLAC__int64 size;  // of the file when it was opened
  unsigned depth;
  FLAC__bool is_last;
  FLAC__MetadataType type;
  unsigned length;  // as the header gives it
};

namespace {

using Iterator = FLAC__Metadata_SimpleIterator;

// Records the status and returns false, so that callers can report a failure in one return
// expression.
bool fail(Iterator *it, Status status) {
  it->status = status;
  return false;
}

bool seek(Iterator *it, FLAC__int64 offset, int whence) {
  return meta::stdio_callbacks().seek(it->file, offset, whence) == 0 ||
         fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR);
}

// Offsets are stored in 32 signed bits, so a position past 0x7FFFFFFF is reported as a seek error
// instead of being truncated by the cast.
bool tell(Iterator *it, FLAC__int32 *offset) {
  const FLAC__int64 at = meta::stdio_callbacks().tell(it->file);
  if (at < 0 || at > meta::kMaxOffset) return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR);
  *offset = static_cast<FLAC__int32>(at);
  return true;
}

// Expects the position at a header and leaves it at the body behind it. The cached fields change
// only once the whole header has been read.
bool read_header(Iterator *it) {
  meta::BlockHeader h;
  if (!meta::read_metadata_block_header_cb_(it->file, meta::stdio_callbacks().read, &h))
    return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
  it->is_last = h.is_last;
  it->type = static_cast<FLAC__MetadataType>(h.type);
  it->length = h.length;
  return true;
}

// Opens the resolved filename and stands on the first metadata block. It serves both init and the
// reopening after a rewrite, so it resets depth, first_offset and size as well. When a step after
// the open fails, the handle stays in it->file for close_file() to close.
bool prime_input(Iterator *it, bool read_only) {
  it->file = nullptr;
  // A pipe would block the open for ever (or, opened for writing too, the first read), a device might never
  // end: only a regular file is opened, either way.
  if (!suite::names_regular_file(it->filename))
    return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE);
  if (!read_only) {
    // "r+b" opens for update without creating or truncating the file.
    it->file = fopen(it->filename, "r+b");
    it->is_writable = it->file != nullptr;
    // A file that may not be written, or lies on a read-only file system, is still read.
    if (it->file == nullptr && errno != EACCES && errno != EROFS)
      return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE);
  }
  // Reached for a read-only request and for the fallback from a refused write open; in both cases
  // the editing calls will answer NOT_WRITABLE.
  if (it->file == nullptr) {
    it->is_writable = false;
    it->file = fopen(it->filename, "rb");
    if (it->file == nullptr) return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE);
  }
  it->size = meta::file_size_(it->file);
  if (it->size < 0) return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE);
  const FLAC__IOCallbacks io = meta::stdio_callbacks();
  switch (meta::seek_to_first_metadata_block_cb_(it->file, io.read, io.seek)) {
    case meta::FirstBlock::found: break;
    case meta::FirstBlock::read_error: return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
    case meta::FirstBlock::seek_error: return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR);
    default: return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_A_FLAC_FILE);
  }
  it->depth = 0;
  if (!tell(it, &it->offset[0])) return false;
  it->first_offset = it->offset[0];
  return read_header(it);
}

// Needs filename still allocated, so it has to run before the name is freed or replaced. The stats
// go back after fclose because flushing buffered writes at close would change the modification
// time again.
void close_file(Iterator *it) {
  if (it->file != nullptr) {
    fclose(it->file);
    it->file = nullptr;
    if (it->has_stats) meta::set_file_stats_(it->filename, &it->stats);
  }
}

// Opens a scratch level that starts at the current block. next() and prev() then change only the
// new slot, so a neighbour can be looked at while the old offset stays below for pop().
void push(Iterator *it) {
  it->offset[it->depth + 1] = it->offset[it->depth];
  it->depth++;
}

// Only offsets are stacked, so the header is read again to bring is_last, type and length back to
// the block returned to.
bool pop(Iterator *it) {
  it->depth--;
  return seek(it, it->offset[it->depth], SEEK_SET) && read_header(it);
}

bool write_block(Iterator *it, FILE *f, const FLAC__StreamMetadata *block) {
  return meta::write_metadata_block_cb_(f, meta::stdio_callbacks().write, block) ||
         fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR);
}

// Overwrites the block at the current offset. The new block must take up exactly the bytes it
// replaces, or the next header would be overwritten or left at the wrong place. The seek before
// read_header() also serves the C rule that a stream open for update needs repositioning between a
// write and a read.
bool write_metadata_block_stationary_(Iterator *it, const FLAC__StreamMetadata *block) {
  if (!seek(it, it->offset[it->depth], SEEK_SET) || !write_block(it, it->file, block)) return false;
  it->status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  return seek(it, it->offset[it->depth], SEEK_SET) && read_header(it);
}

// Writes the block and a PADDING block behind it over the space at the current offset. The two
// headers and bodies must fill that space exactly: replacing a 100-byte body by 60 bytes needs
// padding_length 36, since 4 + 60 + 4 + 36 = 4 + 100. The iterator stays on the block, not on the
// padding.
bool write_metadata_block_stationary_with_padding_(Iterator *it, FLAC__StreamMetadata *block, unsigned padding_length,
                                                   FLAC__bool padding_is_last) {
  if (!seek(it, it->offset[it->depth], SEEK_SET)) return false;
  // Padding follows, so the block cannot be the last one; this changes the caller's object. The
  // flag that ended the chain, if any, travels to the padding through padding_is_last.
  block->is_last = false;
  if (!write_block(it, it->file, block)) return false;
  FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  if (padding == nullptr) return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
  padding->is_last = padding_is_last;
  padding->length = padding_length;
  const bool written = write_block(it, it->file, padding);
  FLAC__metadata_object_delete(padding);
  return written && seek(it, it->offset[it->depth], SEEK_SET) && read_header(it);
}

// Builds the new file in a temporary one and renames it over the old. With append the block goes
// behind the current one; without it the block takes the current one's place, or, when null, the
// current block is dropped. Until the rename the original is only read, so a failure up to there
// leaves its contents as they were. On success the iterator stands on the written block, or after
// a deletion on the one before it.
bool rewrite_whole_file_(Iterator *it, const FLAC__StreamMetadata *block, bool append) {
  const FLAC__int32 current = it->offset[it->depth];
  // Computed in 64 bits, since an offset near 0x7FFFFFFF plus a body length would overflow 32
  // signed bits.
  const FLAC__int64 end_of_current = static_cast<FLAC__int64>(current) + meta::kHeaderBytes + it->length;
  // The is-last flag that moves: off the current block when one is appended after the last, onto the block
  // before the last when the last is deleted.
  FLAC__int64 fixup_offset = -1;
  bool fixup_set = false;
  if (it->is_last) {
    if (append) {
      fixup_offset = current;
    } else if (block == nullptr) {
      // Headers hold no link backwards, so prev() finds the preceding block on a scratch level
      // while the current offset stays saved. Its offset has to be taken before pop() drops that
      // level.
      push(it);
      if (!FLAC__metadata_simple_iterator_prev(it)) {
        pop(it);
        return false;
      }
      fixup_offset = it->offset[it->depth];
      fixup_set = true;
      if (!pop(it)) return false;
    }
  }
  // With the current block at offset 42 and 100 bytes long, end_of_current is 146. Appending
  // copies 146 bytes before the new block, replacing or deleting copies 42; in each case the rest
  // is copied from 146 on.
  const FLAC__int64 prefix = append ? end_of_current : current;
  // The tail is copied as a byte count taken from the size at opening, so the file must still have
  // that size. The check is repeated after the copy to notice a change made while it ran.
  if (meta::file_size_(it->file) != it->size) return fail(it, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
  if (!seek(it, 0, SEEK_SET)) return false;
  FILE *temp = nullptr;
  char *temp_path = nullptr;
  if (!meta::open_tempfile_(it->filename, &temp, &temp_path, &it->status)) return false;
  const FLAC__IOCallbacks io = meta::stdio_callbacks();
  // Gives up the rewrite: the temporary file is removed and the original stays in place and open.
  auto abandon = [&](Status status) {
    it->status = status;
    meta::cleanup_tempfile_(&temp, &temp_path);
    return false;
  };
  if (!meta::copy_n_bytes_from_file_cb_(it->file, io.read, temp, io.write, prefix, &it->status))
    return abandon(it->status);
  if (block != nullptr) {
    if (!write_block(it, temp, block)) return abandon(it->status);
    it->status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  }
  if (!seek(it, end_of_current, SEEK_SET) ||
      !meta::copy_n_bytes_from_file_cb_(it->file, io.read, temp, io.write, it->size - end_of_current, &it->status))
    return abandon(it->status);
  if (meta::file_size_(it->file) != it->size) return abandon(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
  // The header to change lies inside the copied prefix, so it has the same offset in the temporary
  // file as in the original.
  if (fixup_offset >= 0) {
    FLAC__byte x;
    if (io.seek(temp, fixup_offset, SEEK_SET) != 0) return abandon(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR);
    if (fread(&x, 1, 1, temp) != 1) return abandon(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
    // The top bit of a header's first byte is the is-last flag and the low seven bits are the
    // type: clearing turns 0x84 into 0x04, setting turns 0x01 into 0x81.
    x = fixup_set ? static_cast<FLAC__byte>(x | 0x80) : static_cast<FLAC__byte>(x & 0x7F);
    // The read moved the position one byte on, and an update stream needs a seek between reading
    // and writing in any case.
    if (io.seek(temp, fixup_offset, SEEK_SET) != 0) return abandon(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR);
    if (fwrite(&x, 1, 1, temp) != 1) return abandon(FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR);
  }
  // This handle belongs to the file about to be replaced, so it is closed here and prime_input()
  // opens the new one under the same name.
  fclose(it->file);
  it->file = nullptr;
  if (!meta::transport_tempfile_(it->filename, &temp, &temp_path, &it->status)) return false;
  if (it->has_stats) meta::set_file_stats_(it->filename, &it->stats);
  // Also takes the new size, against which the next rewrite compares, and returns to depth 0 on
  // the first block.
  if (!prime_input(it, !it->is_writable)) return false;
  if (block != nullptr) {
    // The bytes before current kept their length, so the header there is the replacement block, or
    // when appending the old current block, from which the last line steps on to the new one.
    it->offset[0] = current;
    if (!seek(it, current, SEEK_SET) || !read_header(it)) return false;
  } else {
    // After a deletion, walks to the block that ends where the deleted one began. If the first
    // block is at 4 with 34 body bytes, it ends at 42; for a deleted block at 42 the loop stops at
    // once.
    while (static_cast<FLAC__int64>(it->offset[0]) + meta::kHeaderBytes + it->length < current)
      if (!FLAC__metadata_simple_iterator_next(it)) return false;
  }
  return !append || FLAC__metadata_simple_iterator_next(it);
}

// Calls need an iterator whose init succeeded and that still has its file.
bool usable(const Iterator *it) { return it != nullptr && it->file != nullptr; }

// Shared by the decoder callbacks below; block is a clone owned by whoever reads it out after
// decoding.
struct Level0Client {
  bool error;
  FLAC__StreamMetadata *block;
};

// The decoder requires a write callback even though decoding stops at the end of the metadata;
// samples are ignored.
FLAC__StreamDecoderWriteStatus level0_write(const FLAC__StreamDecoder *, const FLAC__Frame *,
                                            const FLAC__int32 *const[], void *) {
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Keeps the first matching block only. It is cloned because the decoder's object is valid just for
// the duration of the callback.
void level0_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client_data) {
  auto *client = static_cast<Level0Client *>(client_data);
  if (client->error || client->block != nullptr) return;
  client->block = FLAC__metadata_object_clone(metadata);
  if (client->block == nullptr) client->error = true;
}

// Lost sync is tolerated; any other decoder error makes the whole lookup fail.
void level0_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *client_data) {
  if (status != FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC) static_cast<Level0Client *>(client_data)->error = true;
}

// Runs a decoder up to the end of the metadata and returns the first block of the type, owned by
// the caller. Null stands both for a failure and for a file without such a block.
FLAC__StreamMetadata *get_one_metadata_block_(const char *filename, FLAC__MetadataType type) {
  FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) return nullptr;
  FLAC__stream_decoder_set_md5_checking(decoder, false);
  // The order matters: everything is switched off first, then the wanted type on. The other way
  // round the second call would undo the first.
  FLAC__stream_decoder_set_metadata_ignore_all(decoder);
  FLAC__stream_decoder_set_metadata_respond(decoder, type);
  Level0Client client{false, nullptr};
  const bool ok = FLAC__stream_decoder_init_file(decoder, filename, level0_write, level0_metadata, level0_error,
                                                 &client) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
                  !client.error && FLAC__stream_decoder_process_until_end_of_metadata(decoder) && !client.error;
  FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  // An error may come after a block was cloned, so the clone is released here.
  if (!ok) {
    FLAC__metadata_object_delete(client.block);
    return nullptr;
  }
  return client.block;
}

// A type of 0xFFFFFFFF, a null MIME type and a null description each match anything. The strings
// are compared whole and with case, and the four maxima are inclusive.
bool picture_matches(const FLAC__StreamMetadata_Picture &p, FLAC__StreamMetadata_Picture_Type type,
                     const char *mime_type, const FLAC__byte *description, unsigned max_width, unsigned max_height,
                     unsigned max_depth, unsigned max_colors) {
  return (static_cast<unsigned>(type) == 0xFFFFFFFFu || p.type == type) &&
         (mime_type == nullptr || strcmp(mime_type, p.mime_type) == 0) &&
         (description == nullptr ||
          strcmp(reinterpret_cast<const char *>(description), reinterpret_cast<const char *>(p.description)) == 0) &&
         p.width <= max_width && p.height <= max_height && p.depth <= max_depth && p.colors <= max_colors;
}

}  // namespace

extern "C" {

FLAC__bool FLAC__metadata_get_streaminfo(const char *filename, FLAC__StreamMetadata *streaminfo) {
  FLAC__StreamMetadata *block = get_one_metadata_block_(filename, FLAC__METADATA_TYPE_STREAMINFO);
  if (block == nullptr) return false;
  *streaminfo = *block;  // a STREAMINFO body owns nothing
  FLAC__metadata_object_delete(block);
  return true;
}

// On success the caller owns the block and releases it with FLAC__metadata_object_delete.
FLAC__bool FLAC__metadata_get_tags(const char *filename, FLAC__StreamMetadata **tags) {
  *tags = get_one_metadata_block_(filename, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  return *tags != nullptr;
}

FLAC__bool FLAC__metadata_get_cuesheet(const char *filename, FLAC__StreamMetadata **cuesheet) {
  *cuesheet = get_one_metadata_block_(filename, FLAC__METADATA_TYPE_CUESHEET);
  return *cuesheet != nullptr;
}

// Goes through all blocks with a read-only iterator and keeps the matching picture with the
// largest area, then the greatest depth; on a full tie the earlier one stays. The caller owns the
// result.
FLAC__bool FLAC__metadata_get_picture(const char *filename, FLAC__StreamMetadata **picture,
                                      FLAC__StreamMetadata_Picture_Type type, const char *mime_type,
                                      const FLAC__byte *description, unsigned max_width, unsigned max_height,
                                      unsigned max_depth, unsigned max_colors) {
  *picture = nullptr;
  Iterator *it = FLAC__metadata_simple_iterator_new();
  if (it == nullptr) return false;
  if (!FLAC__metadata_simple_iterator_init(it, filename, true, false)) {
    FLAC__metadata_simple_iterator_delete(it);
    return false;
  }
  FLAC__uint64 best_area = 0;
  unsigned best_depth = 0;
  // A continue in this loop goes to the condition at its end, so skipped blocks still advance the
  // iterator.
  do {
    if (FLAC__metadata_simple_iterator_get_block_type(it) != FLAC__METADATA_TYPE_PICTURE) continue;
    // A PICTURE block that cannot be read is passed over.
    FLAC__StreamMetadata *candidate = FLAC__metadata_simple_iterator_get_block(it);
    if (candidate == nullptr) continue;
    const FLAC__StreamMetadata_Picture &p = candidate->data.picture;
    // Widened before multiplying: 65536 by 65536 would come out as 0 in 32 bits.
    const FLAC__uint64 area = static_cast<FLAC__uint64>(p.width) * p.height;
    if (picture_matches(p, type, mime_type, description, max_width, max_height, max_depth, max_colors) &&
        (area > best_area || (area == best_area && p.depth > best_depth))) {
      FLAC__metadata_object_delete(*picture);
      *picture = candidate;
      best_area = area;
      best_depth = p.depth;
    } else {
      FLAC__metadata_object_delete(candidate);
    }
  } while (FLAC__metadata_simple_iterator_next(it));
  FLAC__metadata_simple_iterator_delete(it);
  return *picture != nullptr;
}

// The zeroed memory gives a null file and filename and has_stats false, so init and delete can
// both run close_file() and free the name on an iterator that was never opened.
FLAC__Metadata_SimpleIterator *FLAC__metadata_simple_iterator_new(void) {
  auto *it = static_cast<Iterator *>(calloc(1, sizeof(Iterator)));
  if (it == nullptr) return nullptr;
  it->status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  it->offset[0] = -1;
  it->first_offset = -1;
  return it;
}

void FLAC__metadata_simple_iterator_delete(FLAC__Metadata_SimpleIterator *iterator) {
  if (iterator == nullptr) return;
  close_file(iterator);
  free(iterator->filename);
  free(iterator);
}

// Reading the status also resets it to OK, so a second call no longer shows the same error.
FLAC__Metadata_SimpleIteratorStatus FLAC__metadata_simple_iterator_status(FLAC__Metadata_SimpleIterator *iterator) {
  const Status status = iterator->status;
  iterator->status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  return status;
}

// May be called again on a used iterator: the old file is closed first, while its own name and
// stats are still in place. The stats are taken before anything is opened, and are not wanted for
// read-only use.
FLAC__bool FLAC__metadata_simple_iterator_init(FLAC__Metadata_SimpleIterator *iterator, const char *filename,
                                               FLAC__bool read_only, FLAC__bool preserve_file_stats) {
  close_file(iterator);
  free(iterator->filename);
  iterator->filename = nullptr;
  iterator->has_stats = !read_only && preserve_file_stats && stat(filename, &iterator->stats) == 0;
  Status status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  iterator->filename = meta::resolve_path_(filename, &status);
  if (iterator->filename == nullptr) {
    iterator->has_stats = false;
    return fail(iterator, status);
  }
  return prime_input(iterator, read_only);
}

// Can be false even when init was asked for write access, because a file that may not be written
// is opened for reading instead.
FLAC__bool FLAC__metadata_simple_iterator_is_writable(const FLAC__Metadata_SimpleIterator *iterator) {
  return iterator->is_writable;
}

// False means either that the current block is the last or that an error occurred; the status
// tells them apart.
FLAC__bool FLAC__metadata_simple_iterator_next(FLAC__Metadata_SimpleIterator *iterator) {
  if (!usable(iterator) || iterator->is_last) return false;
  // Skipping length bytes from the start of the body reaches the next header, whose offset is
  // stored before it is read.
  if (!seek(iterator, iterator->length, SEEK_CUR) || !tell(iterator, &iterator->offset[iterator->depth])) return false;
  return read_header(iterator);
}

// Walks forward from the first block until it finds the one that ends where the current one
// starts, so the cost grows with the number of blocks before it. On the first block it returns
// false without setting an error.
FLAC__bool FLAC__metadata_simple_iterator_prev(FLAC__Metadata_SimpleIterator *iterator) {
  if (!usable(iterator) || iterator->offset[iterator->depth] == iterator->first_offset) return false;
  const FLAC__int32 start = iterator->offset[iterator->depth];
  if (!seek(iterator, iterator->first_offset, SEEK_SET) || !read_header(iterator)) return false;
  FLAC__int32 at = iterator->first_offset;
  // Starting at 4 with length 34, the end is 42; for a current block at 146 that is too early, so
  // the walk goes on to the block at 42, whose 100 bytes end at 146.
  while (static_cast<FLAC__int64>(at) + meta::kHeaderBytes + iterator->length < start) {
    if (!seek(iterator, iterator->length, SEEK_CUR) || !tell(iterator, &at) || !read_header(iterator)) return false;
  }
  iterator->offset[iterator->depth] = at;
  return true;
}

FLAC__bool FLAC__metadata_simple_iterator_is_last(const FLAC__Metadata_SimpleIterator *iterator) {
  return iterator->is_last;
}

FLAC__int32 FLAC__metadata_simple_iterator_get_block_offset(const FLAC__Metadata_SimpleIterator *iterator) {
  return iterator->offset[iterator->depth];
}

FLAC__MetadataType FLAC__metadata_simple_iterator_get_block_type(const FLAC__Metadata_SimpleIterator *iterator) {
  return iterator->type;
}

unsigned FLAC__metadata_simple_iterator_get_block_length(const FLAC__Metadata_SimpleIterator *iterator) {
  return iterator->length;
}

// The ID is the first four bytes of an APPLICATION body, and id must have room for them. Seeking
// back by 4 returns to the body start that the other calls expect.
FLAC__bool FLAC__metadata_simple_iterator_get_application_id(FLAC__Metadata_SimpleIterator *iterator, FLAC__byte *id) {
  if (!usable(iterator)) return false;
  if (iterator->type != FLAC__METADATA_TYPE_APPLICATION)
    return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  if (fread(id, 1, 4, iterator->file) != 4) return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR);
  return seek(iterator, -4, SEEK_CUR);
}

// Returns a new block that the caller must delete, or null with the reason in the status. After a
// successful read the position goes back to the body start, so the iterator can move on or read
// the block again.
FLAC__StreamMetadata *FLAC__metadata_simple_iterator_get_block(FLAC__Metadata_SimpleIterator *iterator) {
  if (!usable(iterator)) return nullptr;
  FLAC__StreamMetadata *block = FLAC__metadata_object_new(iterator->type);
  if (block == nullptr) {
    fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
    return nullptr;
  }
  block->is_last = iterator->is_last;
  block->length = iterator->length;
  const FLAC__IOCallbacks io = meta::stdio_callbacks();
  iterator->status = meta::read_metadata_block_data_cb_(iterator->file, io.read, io.seek, block, iterator->length);
  if (iterator->status != FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK ||
      !seek(iterator, static_cast<FLAC__int64>(iterator->offset[iterator->depth]) + meta::kHeaderBytes, SEEK_SET)) {
    FLAC__metadata_object_delete(block);
    return nullptr;
  }
  return block;
}

// Replaces the current block by the cheapest way that fits: in place when the lengths agree, with
// new padding behind a shorter block, into a following PADDING block for a longer one, and
// otherwise by a rewrite. STREAMINFO can be replaced only by STREAMINFO, and no other block can
// become one. The caller keeps the block, but its is_last is overwritten.
FLAC__bool FLAC__metadata_simple_iterator_set_block(FLAC__Metadata_SimpleIterator *iterator,
                                                    FLAC__StreamMetadata *block, FLAC__bool use_padding) {
  if (!usable(iterator)) return false;
  if (!iterator->is_writable) return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE);
  if ((iterator->type == FLAC__METADATA_TYPE_STREAMINFO || block->type == FLAC__METADATA_TYPE_STREAMINFO) &&
      iterator->type != block->type)
    return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  if (block->length > meta::kMaxBlockLength) return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  block->is_last = iterator->is_last;
  const unsigned current = iterator->length;
  if (block->length == current) return write_metadata_block_stationary_(iterator, block);
  if (block->length < current) {
    // The freed bytes must hold at least a padding header. Going from 100 to 96 leaves an empty
    // PADDING block; going to 97 leaves 3 bytes, which cannot form a block, so the file is
    // rewritten.
    if (use_padding && current >= block->length + meta::kHeaderBytes)
      return write_metadata_block_stationary_with_padding_(
          iterator, block, current - block->length - meta::kHeaderBytes, iterator->is_last);
    return rewrite_whole_file_(iterator, block, false);
  }
  if (use_padding && !iterator->is_last) {
    // Looks at the next block on a scratch level; the current one stays the target.
    push(iterator);
    if (!FLAC__metadata_simple_iterator_next(iterator)) {
      pop(iterator);
      return false;
    }
    const unsigned extra = block->length - current;
    int padding_use = 0;  // 0 none, 1 used up, 2 a shorter padding left behind
    unsigned leftover = 0;
    FLAC__bool padding_is_last = false;
    if (iterator->type == FLAC__METADATA_TYPE_PADDING) {
      // The padding vanishes whole, header included: growing from 100 to 150 needs 50 bytes, which
      // a 46-byte padding gives with its 4-byte header. The block then inherits the padding's
      // is-last flag.
      if (iterator->length + meta::kHeaderBytes == extra) {
        padding_use = 1;
        block->is_last = iterator->is_last;
      } else if (iterator->length >= extra) {
        // The padding keeps a header and shrinks by extra. Growing from 100 to 150 over 80 bytes
        // of padding leaves 30: 4 + 100 + 4 + 80 = 4 + 150 + 4 + 30. With 47 to 49 bytes neither
        // case holds, as the rest would be too small for a header.
        padding_use = 2;
        leftover = iterator->length - extra;
        padding_is_last = iterator->is_last;
        block->is_last = false;
      }
    }
    // Back to the block being replaced, because the writers work at the offset of the current
    // level.
    if (!pop(iterator)) return false;
    if (padding_use == 1) return write_metadata_block_stationary_(iterator, block);
    if (padding_use == 2)
      return write_metadata_block_stationary_with_padding_(iterator, block, leftover, padding_is_last);
  }
  return rewrite_whole_file_(iterator, block, false);
}

// Puts the block behind the current one, over a following PADDING block when that fits and
// otherwise by a rewrite, and ends on the new block. STREAMINFO is refused, since it belongs at
// the front.
FLAC__bool FLAC__metadata_simple_iterator_insert_block_after(FLAC__Metadata_SimpleIterator *iterator,
                                                             FLAC__StreamMetadata *block, FLAC__bool use_padding) {
  if (!usable(iterator)) return false;
  if (!iterator->is_writable) return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE);
  if (block->type == FLAC__METADATA_TYPE_STREAMINFO || block->length > meta::kMaxBlockLength)
    return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  // Behind the last block the new one becomes the last; the rewrite then clears the flag on the
  // old one.
  block->is_last = iterator->is_last;
  bool padding_fits = false;
  unsigned leftover = 0;
  FLAC__bool padding_is_last = false;
  if (use_padding && !iterator->is_last) {
    push(iterator);
    if (!FLAC__metadata_simple_iterator_next(iterator)) {
      pop(iterator);
      return false;
    }
    if (iterator->type == FLAC__METADATA_TYPE_PADDING) {
      // Equal lengths mean the new block covers the padding exactly, header over header, and takes
      // over its is-last flag.
      if (iterator->length == block->length) {
        padding_fits = true;
        block->is_last = iterator->is_last;
      } else if (iterator->length >= block->length + meta::kHeaderBytes) {
        padding_fits = true;
        // Still includes the 4 bytes for the header of the remaining padding, so it is at least 4
        // here and 0 marks the exact fit. A 60-byte block in 100 bytes of padding gives 40, and
        // the padding written is 36 long.
        leftover = iterator->length - block->length;
        padding_is_last = iterator->is_last;
        block->is_last = false;
      }
    }
    if (!pop(iterator)) return false;
  }
  if (!padding_fits) return rewrite_whole_file_(iterator, block, true);
  // Steps onto the padding, which the writers then overwrite from its header on.
  if (!FLAC__metadata_simple_iterator_next(iterator)) return false;
  if (leftover == 0) return write_metadata_block_stationary_(iterator, block);
  return write_metadata_block_stationary_with_padding_(iterator, block, leftover - meta::kHeaderBytes, padding_is_last);
}

// With use_padding the block is turned into PADDING of the same length and the file keeps its
// size; without it the bytes are removed by a rewrite. Both ways end on the preceding block.
// STREAMINFO cannot be deleted.
FLAC__bool FLAC__metadata_simple_iterator_delete_block(FLAC__Metadata_SimpleIterator *iterator,
                                                       FLAC__bool use_padding) {
  if (!usable(iterator)) return false;
  if (!iterator->is_writable) return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE);
  if (iterator->type == FLAC__METADATA_TYPE_STREAMINFO)
    return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT);
  if (!use_padding) return rewrite_whole_file_(iterator, nullptr, false);
  FLAC__StreamMetadata *padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  if (padding == nullptr) return fail(iterator, FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR);
  padding->length = iterator->length;
  // The lengths are equal, so set_block() writes in place and its own use_padding argument makes
  // no difference.
  const bool written = FLAC__metadata_simple_iterator_set_block(iterator, padding, false);
  FLAC__metadata_object_delete(padding);
  return written && FLAC__metadata_simple_iterator_prev(iterator);
}

}  // extern "C"

// Metadata chains: every block of a file in a list, edited through chain iterators and written back in one
// call, in place when the new metadata fits the room the old took (adjusting a trailing PADDING block when
// asked), else through a temporary file or the caller's temporary output.
#include <cstdlib>
#include <cstring>

#include "metadata_io.h"
#include "suite/regular_file.h"

extern "C" {

// Reads the metadata of a native or Ogg FLAC stream into a doubly linked list, lets callers change
// that list, and writes it back for native streams. A read records where the metadata lay and how
// many bytes it took. A write compares the list's present size with that, adjusts padding if
// allowed, and then either overwrites the old blocks or builds a whole new file. Read and write
// failures are left in the chain's status for the caller to fetch. The chain owns its nodes and
// their blocks; iterators only point into it and must not be used after it is deleted.
const char *const FLAC__Metadata_ChainStatusString[] = {"FLAC__METADATA_CHAIN_STATUS_OK",
                                                        "FLAC__METADATA_CHAIN_STATUS_ILLEGAL_INPUT",
                                                        "FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE",
                                                        "FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE",
                                                        "FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE",
                                                        "FLAC__METADATA_CHAIN_STATUS_BAD_METADATA",
                                                        "FLAC__METADATA_CHAIN_STATUS_READ_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_RENAME_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_UNLINK_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR",
                                                        "FLAC__METADATA_CHAIN_STATUS_INVALID_CALLBACKS",
                                                        "FLAC__METADATA_CHAIN_STATUS_READ_WRITE_MISMATCH",
                                                        "FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL"};

}  // extern "C"

namespace {

namespace meta = sorvane::meta;

using meta::kMaxBlockLength;

// A node owns its block: node_delete_ frees both.
struct Node {
  FLAC__StreamMetadata *data;
  Node *prev;
  Node *next;
};

}  // namespace

// Holds the list being edited next to the facts about the stream it came from. The list may change
// freely, but first_offset, last_offset and initial_length must go on describing the stream, or a
// write would land in the wrong place. A non-null filename marks a chain that was read by path.
struct FLAC__Metadata_Chain {
  char *filename;  // links resolved
  FLAC__int64 file_size;  // when read by path: a rewrite copies from a file of this size only
  FLAC__bool is_ogg;
  Node *head;
  Node *tail;
  // Kept in step by the functions that link or unlink a node: sort_padding bounds its walk with
  // it, and zero stops a write.
  unsigned nodes;
  FLAC__Metadata_ChainStatus status;
  FLAC__int32 first_offset;  // of the first block header
  FLAC__int32 last_offset;  // just after the last block: where the audio begins
  FLAC__int64 initial_length;  // bytes the metadata takes in the file
  FLAC__IOHandle handle;  // kept during an Ogg read for the decoder's read callback
  FLAC__IOCallback_Read read_cb;
};

// A cursor into a chain it does not own. current is null until init, and after it when the chain
// is empty.
struct FLAC__Metadata_Iterator {
  FLAC__Metadata_Chain *chain;
  Node *current;
};

namespace {

using Chain = FLAC__Metadata_Chain;

// Returns false so that a caller can record the status and leave in one statement.
bool fail(Chain *chain, FLAC__Metadata_ChainStatus status) {
  chain->status = status;
  return false;
}

void node_delete_(Node *node) {
  FLAC__metadata_object_delete(node->data);
  free(node);
}

// Takes over the node as the new last block. is_last moves along with the tail, because a reader
// of the written stream finds the end of the metadata by that flag.
void chain_append_node_(Chain *chain, Node *node) {
  node->data->is_last = true;
  node->next = nullptr;
  node->prev = chain->tail;
  if (chain->tail != nullptr) {
    chain->tail->data->is_last = false;
    chain->tail->next = node;
  } else {
    chain->head = node;
  }
  chain->tail = node;
  chain->nodes++;
}

// Unlinks without freeing. The node keeps its old prev and next, so the caller must append it
// again or delete it. The new tail, if one is left, gets is_last.
void chain_remove_node_(Chain *chain, Node *node) {
  if (node == chain->head) chain->head = node->next;
  else node->prev->next = node->next;
  if (node == chain->tail) chain->tail = node->prev;
  else node->next->prev = node->prev;
  if (chain->tail != nullptr) chain->tail->data->is_last = true;
  chain->nodes--;
}

void chain_delete_node_(Chain *chain, Node *node) {
  chain_remove_node_(chain, node);
  node_delete_(node);
}

// Bytes the list would take when written, headers included: blocks of 34 and 100 bytes give 38 +
// 104 = 142. Compared with initial_length, this decides which way a write goes.
FLAC__int64 chain_length(const Chain *chain) {
  FLAC__int64 length = 0;
  for (const Node *n = chain->head; n != nullptr; n = n->next) length += meta::kHeaderBytes + n->data->length;
  return length;
}

// Empties the chain for reuse and frees all it owns, but not the chain itself. The two offsets are
// left as they are, since a successful read sets both.
void chain_clear_(Chain *chain) {
  for (Node *n = chain->head; n != nullptr;) {
    Node *next = n->next;
    node_delete_(n);
    n = next;
  }
  free(chain->filename);
  chain->filename = nullptr;
  chain->is_ogg = false;
  chain->head = chain->tail = nullptr;
  chain->nodes = 0;
  chain->status = FLAC__METADATA_CHAIN_STATUS_OK;
  chain->initial_length = 0;
  chain->read_cb = nullptr;
}

// Offsets are kept in 32 bits, so a position past kMaxOffset is refused before the cast. A
// negative position is tell's own report of failure.
bool tell_offset(Chain *chain, FLAC__IOHandle handle, FLAC__IOCallback_Tell tell, FLAC__int32 *offset) {
  const FLAC__int64 at = tell(handle);
  if (at < 0 || at > meta::kMaxOffset) return fail(chain, FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
  *offset = static_cast<FLAC__int32>(at);
  return true;
}

// Goes from the first block header on until a block is flagged last, so a successful read yields
// at least one node. Nodes appended before a failure stay in the chain until the next read or the
// delete clears them.
bool chain_read_cb_(Chain *chain, FLAC__IOHandle handle, FLAC__IOCallback_Read read, FLAC__IOCallback_Seek seek,
                    FLAC__IOCallback_Tell tell) {
  switch (meta::seek_to_first_metadata_block_cb_(handle, read, seek)) {
    case meta::FirstBlock::found: break;
    case meta::FirstBlock::read_error: return fail(chain, FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
    case meta::FirstBlock::seek_error: return fail(chain, FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR);
    default: return fail(chain, FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE);
  }
  if (!tell_offset(chain, handle, tell, &chain->first_offset)) return false;
  FLAC__int64 length = 0;
  for (FLAC__bool last = false; !last;) {
    auto *node = static_cast<Node *>(calloc(1, sizeof(Node)));
    if (node == nullptr) return fail(chain, FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR);
    meta::BlockHeader h;
    if (!meta::read_metadata_block_header_cb_(handle, read, &h)) {
      free(node);
      return fail(chain, FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
    }
    node->data = FLAC__metadata_object_new(static_cast<FLAC__MetadataType>(h.type));
    if (node->data == nullptr) {
      free(node);
      return fail(chain, FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR);
    }
    node->data->is_last = h.is_last;
    node->data->length = h.length;
    const meta::Status status = meta::read_metadata_block_data_cb_(handle, read, seek, node->data, h.length);
    // Until it is appended, the node cannot be reached from the chain, so each failure inside the
    // loop has to free it itself.
    if (status != FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK) {
      node_delete_(node);
      return fail(chain, meta::chain_status_of(status));
    }
    chain_append_node_(chain, node);
    length += meta::kHeaderBytes + h.length;
    last = h.is_last;
  }
  if (!tell_offset(chain, handle, tell, &chain->last_offset)) return false;
  chain->initial_length = length;
  return true;
}

// Feeds the decoder from the caller's read callback. The metadata and error callbacks return
// nothing and so cannot stop the decoder; they set the status, and the test here turns that into
// an abort. Zero bytes read is passed on as the end of the stream.
FLAC__StreamDecoderReadStatus chain_read_ogg_read_cb_(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                                      void *client_data) {
  auto *chain = static_cast<Chain *>(client_data);
  if (*bytes == 0 || chain->status != FLAC__METADATA_CHAIN_STATUS_OK) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  *bytes = chain->read_cb(buffer, 1, *bytes, chain->handle);
  return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Only metadata is wanted, so an audio frame that gets this far stops the decoder.
FLAC__StreamDecoderWriteStatus chain_read_ogg_write_cb_(const FLAC__StreamDecoder *, const FLAC__Frame *,
                                                        const FLAC__int32 *const[], void *) {
  return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

// Clones the block because the decoder keeps ownership of the one it passes in. The blocks arrive
// in stream order, so appending keeps that order.
void chain_read_ogg_metadata_cb_(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client_data) {
  auto *chain = static_cast<Chain *>(client_data);
  auto *node = static_cast<Node *>(calloc(1, sizeof(Node)));
  if (node == nullptr || (node->data = FLAC__metadata_object_clone(metadata)) == nullptr) {
    free(node);
    chain->status = FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR;
    return;
  }
  chain_append_node_(chain, node);
}

void chain_read_ogg_error_cb_(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client_data) {
  static_cast<Chain *>(client_data)->status = FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR;
}

// Lets a stream decoder take the Ogg pages apart and collects the blocks through the callbacks
// above. They receive the chain as client data, so handle and read_cb must be set before decoding
// starts.
bool chain_read_ogg_cb_(Chain *chain, FLAC__IOHandle handle, FLAC__IOCallback_Read read) {
  chain->handle = handle;
  chain->read_cb = read;
  FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) return fail(chain, FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR);
  // A decoder reports only STREAMINFO unless told otherwise, and this has to be set before init.
  FLAC__stream_decoder_set_metadata_respond_all(decoder);
  if (FLAC__stream_decoder_init_ogg_stream(decoder, chain_read_ogg_read_cb_, nullptr, nullptr, nullptr, nullptr,
                                           chain_read_ogg_write_cb_, chain_read_ogg_metadata_cb_,
                                           chain_read_ogg_error_cb_, chain) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_delete(decoder);
    return fail(chain, FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR);
  }
  // Ogg chains are refused by every write, so their offsets are not needed and stay zero.
  chain->first_offset = 0;
  // A status already set by a callback says more than the decoder's plain failure, so it is kept.
  if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) && chain->status == FLAC__METADATA_CHAIN_STATUS_OK)
    chain->status = FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR;
  FLAC__stream_decoder_delete(decoder);
  // Checked apart from the decoder's result, as a callback may have recorded a failure even though
  // the call returned true.
  if (chain->status != FLAC__METADATA_CHAIN_STATUS_OK) return false;
  // A stream that ends before any FLAC metadata reads "successfully" to the decoder; a chain has at least
  // its STREAMINFO.
  if (chain->head == nullptr) return fail(chain, FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE);
  chain->last_offset = 0;
  chain->initial_length = chain_length(chain);
  return true;
}

// Resolves links first, so that a later rewrite replaces the file a link leads to and not the link
// itself. The size is taken from the opened file and compared again before a write, because the
// recorded offsets hold only for the file as it was read.
bool chain_read_path(Chain *chain, const char *filename, bool is_ogg) {
  chain_clear_(chain);
  meta::Status status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  chain->filename = meta::resolve_path_(filename, &status);
  if (chain->filename == nullptr) return fail(chain, meta::chain_status_of(status));
  chain->is_ogg = is_ogg;
  FILE *file = suite::fopen_regular_file(chain->filename, "rb");
  if (file == nullptr) return fail(chain, FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
  chain->file_size = meta::file_size_(file);
  if (chain->file_size < 0) {
    fclose(file);
    return fail(chain, FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
  }
  const FLAC__IOCallbacks io = meta::stdio_callbacks();
  const bool ok = is_ogg ? chain_read_ogg_cb_(chain, file, io.read)
                         : chain_read_cb_(chain, file, io.read, io.seek, io.tell);
  fclose(file);
  return ok;
}

// Asks only for the callbacks a read uses; the writes test for their own. filename stays null,
// which later tells the write calls that this chain came through callbacks.
bool chain_read_callbacks(Chain *chain, FLAC__IOHandle handle, const FLAC__IOCallbacks &io, bool is_ogg) {
  chain_clear_(chain);
  if (io.read == nullptr || io.seek == nullptr || io.tell == nullptr)
    return fail(chain, FLAC__METADATA_CHAIN_STATUS_INVALID_CALLBACKS);
  chain->is_ogg = is_ogg;
  // The handle may come in at any position; reading starts from its beginning.
  if (io.seek(handle, 0, SEEK_SET) != 0) return fail(chain, FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR);
  return is_ogg ? chain_read_ogg_cb_(chain, handle, io.read) : chain_read_cb_(chain, handle, io.read, io.seek, io.tell);
}

bool is_padding(const Node *node) { return node != nullptr && node->data->type == FLAC__METADATA_TYPE_PADDING; }

// How the chain fits the room the old metadata took; the rows are tried in order.
enum class Fit { tail_padding_grows, new_padding, tail_padding_removed, tail_padding_shrinks, none };

// Finds how padding could make the list take exactly the bytes the old metadata took. It changes
// nothing, so tempfile_needed and chain_prepare_for_write_ can both ask and get the same answer.
// The result none covers a size that already matches as well as one that padding cannot mend.
Fit fit_of(const Chain *chain, FLAC__int64 current, bool use_padding) {
  if (!use_padding) return Fit::none;
  const FLAC__int64 initial = chain->initial_length;
  const Node *tail = chain->tail;
  // The header holds 24 bits: padding that would outgrow it cannot take the difference.
  if (current < initial && is_padding(tail) && tail->data->length + (initial - current) <= kMaxBlockLength)
    return Fit::tail_padding_grows;
  // A new PADDING block costs its own 4-byte header. If 100 bytes became 96, a block of length 0
  // fills the gap; if they became 97, the 3 bytes left cannot hold a header and no block fits.
  if (current + meta::kHeaderBytes <= initial && initial - current - meta::kHeaderBytes <= kMaxBlockLength)
    return Fit::new_padding;
  if (current > initial && is_padding(tail)) {
    const FLAC__int64 delta = current - initial;
    // Say the list is 10 bytes too long. A tail of length 6 plus its 4-byte header is exactly 10,
    // so the block goes. A tail of 10 or more shrinks by 10, to 0 at the least. A tail of 7 would
    // leave one byte over, too few for a header, so the result is none and the file has to be
    // rewritten.
    if (tail->data->length + meta::kHeaderBytes == delta) return Fit::tail_padding_removed;
    if (tail->data->length >= delta) return Fit::tail_padding_shrinks;
  }
  return Fit::none;
}

// Adjusts padding as the fit says; the resulting length, 0 on failure.
FLAC__int64 chain_prepare_for_write_(Chain *chain, bool use_padding) {
  // Zero can stand for failure because a list with even one block is at least a header long.
  if (chain->nodes == 0) {
    fail(chain, FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR);
    return 0;
  }
  // A block its header cannot describe would be written with its length cut short: nothing is written.
  for (const Node *n = chain->head; n != nullptr; n = n->next) {
    if (n->data->length > kMaxBlockLength) {
      fail(chain, FLAC__METADATA_CHAIN_STATUS_ILLEGAL_INPUT);
      return 0;
    }
  }
  const FLAC__int64 current = chain_length(chain);
  const FLAC__int64 initial = chain->initial_length;
  // Each padding case leaves chain_length equal to initial, which is what allows the old blocks to
  // be overwritten. The adjusted padding stays in the caller's chain.
  switch (fit_of(chain, current, use_padding)) {
    case Fit::tail_padding_grows:
      // With 80 bytes now and 100 before, the tail gains 20. fit_of has already checked that the
      // sum fits the header.
      chain->tail->data->length += static_cast<FLAC__uint32>(initial - current);
      return initial;
    case Fit::new_padding: {
      auto *node = static_cast<Node *>(calloc(1, sizeof(Node)));
      if (node == nullptr || (node->data = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING)) == nullptr) {
        free(node);
        fail(chain, FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR);
        return 0;
      }
      node->data->length = static_cast<FLAC__uint32>(initial - current - meta::kHeaderBytes);
      chain_append_node_(chain, node);
      return initial;
    }
    case Fit::tail_padding_removed: chain_delete_node_(chain, chain->tail); return initial;
    case Fit::tail_padding_shrinks:
      chain->tail->data->length -= static_cast<FLAC__uint32>(current - initial);
      return initial;
    default: return current;
  }
}

// Writes from where the handle stands, so the caller has to place it first. The is_last flags go
// out as the list functions left them.
bool write_blocks(Chain *chain, FLAC__IOHandle handle, FLAC__IOCallback_Write write) {
  for (const Node *n = chain->head; n != nullptr; n = n->next)
    if (!meta::write_metadata_block_cb_(handle, write, n->data))
      return fail(chain, FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR);
  return true;
}

// Meant only for a list of exactly initial_length bytes: a longer one would run into the audio at
// last_offset, a shorter one would leave old bytes in front of it.
bool chain_rewrite_metadata_in_place_cb_(Chain *chain, FLAC__IOHandle handle, FLAC__IOCallback_Write write,
                                         FLAC__IOCallback_Seek seek) {
  if (seek(handle, chain->first_offset, SEEK_SET) != 0) return fail(chain, FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR);
  if (!write_blocks(chain, handle, write)) return false;
  chain->status = FLAC__METADATA_CHAIN_STATUS_OK;
  return true;
}

// From the source into a new whole file: what lies before the metadata, the chain, then the audio.
bool chain_rewrite_file_cb_(Chain *chain, FLAC__IOHandle source, const FLAC__IOCallbacks &io, FLAC__IOHandle dest,
                            FLAC__IOCallback_Write write) {
  meta::Status status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  if (io.seek(source, 0, SEEK_SET) != 0) return fail(chain, FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR);
  if (!meta::copy_n_bytes_from_file_cb_(source, io.read, dest, write, chain->first_offset, &status))
    return fail(chain, meta::chain_status_of(status));
  if (!write_blocks(chain, dest, write)) return false;
  // Skips the old metadata, whose place the chain's blocks have just taken in dest.
  if (io.seek(source, chain->last_offset, SEEK_SET) != 0) return fail(chain, FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR);
  // For a chain read by path the audio's length is known: a 1000-byte file with last_offset 200
  // has 800 bytes to copy. Through callbacks no size was recorded, so the copy runs until the end
  // of the source.
  const bool copied = chain->filename != nullptr
                          ? meta::copy_n_bytes_from_file_cb_(source, io.read, dest, write,
                                                             chain->file_size - chain->last_offset, &status)
                          : meta::copy_remaining_bytes_from_file_cb_(source, io.read, io.eof, dest, write, &status);
  if (!copied) return fail(chain, meta::chain_status_of(status));
  return true;
}

// Makes the chain describe the new stream, so that it can be written again without another read.
// With first_offset 4, last_offset 104 and a new length of 200, the file grows by 100 and the
// audio begins at 204. file_size has to be updated first, while last_offset still holds the old
// value.
void chain_written_anew(Chain *chain, FLAC__int64 length) {
  chain->file_size += chain->first_offset + length - chain->last_offset;
  chain->initial_length = length;
  chain->last_offset = static_cast<FLAC__int32>(chain->first_offset + length);
}

bool same_size_as_read(Chain *chain, FILE *file) {
  return meta::file_size_(file) == chain->file_size || fail(chain, FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
}

// The file read, opened for update: what the user may not write is refused (a file that cannot be opened,
// as the chain reports every open it cannot make), though a rewrite could rename a new file over it; one
// that changed size since is not trusted.
FILE *open_for_update(Chain *chain) {
  // This mode keeps the contents and does not create a missing file, which both the in-place write
  // and the copy rely on.
  FILE *f = fopen(chain->filename, "r+b");
  if (f == nullptr) {
    fail(chain, FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    return nullptr;
  }
  if (!same_size_as_read(chain, f)) {
    fclose(f);
    return nullptr;
  }
  return f;
}

// Builds the complete new file under a temporary name and moves it to filename only after every
// copying step has succeeded, so a failed copy leaves the original as it was.
bool chain_rewrite_file_(Chain *chain) {
  FILE *source = open_for_update(chain);
  if (source == nullptr) return false;
  meta::buffer_for_copying(source);
  FILE *temp = nullptr;
  char *temp_path = nullptr;
  meta::Status status = FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK;
  if (!meta::open_tempfile_(chain->filename, &temp, &temp_path, &status)) {
    fclose(source);
    return fail(chain, meta::chain_status_of(status));
  }
  const FLAC__IOCallbacks io = meta::stdio_callbacks();
  // A file that shrank or grew while it was copied is not what was read either.
  const bool copied = chain_rewrite_file_cb_(chain, source, io, temp, io.write) && same_size_as_read(chain, source);
  // Closed before the new file takes its place, as some systems will not replace a file that is
  // open.
  fclose(source);
  if (!copied) {
    meta::cleanup_tempfile_(&temp, &temp_path);
    return false;
  }
  if (!meta::transport_tempfile_(chain->filename, &temp, &temp_path, &status))
    return fail(chain, meta::chain_status_of(status));
  return true;
}

// The first three refusals of every write.
bool writable_through(Chain *chain, bool by_path) {
  // The blocks of an Ogg stream are wrapped in pages, so plain blocks written over them would
  // break the stream.
  if (chain->is_ogg) return fail(chain, FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR);
  // A chain read by path must be written by path, and one read through callbacks through
  // callbacks. A chain that was never read has no filename and is refused here when written by
  // path.
  if ((chain->filename != nullptr) != by_path) return fail(chain, FLAC__METADATA_CHAIN_STATUS_READ_WRITE_MISMATCH);
  return true;
}

// True when the size has changed and padding cannot make up for it. It leaves the chain untouched,
// so it can be asked before chain_prepare_for_write_ alters any padding.
bool tempfile_needed(const Chain *chain, bool use_padding) {
  const FLAC__int64 current = chain_length(chain);
  return fit_of(chain, current, use_padding) == Fit::none && current != chain->initial_length;
}

}  // namespace

extern "C" {

FLAC__Metadata_Chain *FLAC__metadata_chain_new(void) {
  auto *chain = static_cast<Chain *>(calloc(1, sizeof(Chain)));
  if (chain != nullptr) chain->status = FLAC__METADATA_CHAIN_STATUS_OK;
  return chain;
}

void FLAC__metadata_chain_delete(FLAC__Metadata_Chain *chain) {
  if (chain == nullptr) return;
  chain_clear_(chain);
  free(chain);
}

// Fetching the status resets it to OK, so a caller that needs it twice must keep the value.
FLAC__Metadata_ChainStatus FLAC__metadata_chain_status(FLAC__Metadata_Chain *chain) {
  const FLAC__Metadata_ChainStatus status = chain->status;
  chain->status = FLAC__METADATA_CHAIN_STATUS_OK;
  return status;
}

FLAC__bool FLAC__metadata_chain_read(FLAC__Metadata_Chain *chain, const char *filename) {
  return chain_read_path(chain, filename, false);
}

FLAC__bool FLAC__metadata_chain_read_ogg(FLAC__Metadata_Chain *chain, const char *filename) {
  return chain_read_path(chain, filename, true);
}

FLAC__bool FLAC__metadata_chain_read_with_callbacks(FLAC__Metadata_Chain *chain, FLAC__IOHandle handle,
                                                    FLAC__IOCallbacks callbacks) {
  return chain_read_callbacks(chain, handle, callbacks, false);
}

FLAC__bool FLAC__metadata_chain_read_ogg_with_callbacks(FLAC__Metadata_Chain *chain, FLAC__IOHandle handle,
                                                        FLAC__IOCallbacks callbacks) {
  return chain_read_callbacks(chain, handle, callbacks, true);
}

FLAC__bool FLAC__metadata_chain_check_if_tempfile_needed(FLAC__Metadata_Chain *chain, FLAC__bool use_padding) {
  return tempfile_needed(chain, use_padding);
}

FLAC__bool FLAC__metadata_chain_write(FLAC__Metadata_Chain *chain, FLAC__bool use_padding,
                                      FLAC__bool preserve_file_stats) {
  if (!writable_through(chain, true)) return false;
  const FLAC__int64 length = chain_prepare_for_write_(chain, use_padding);
  if (length == 0) return false;
  struct stat stats;
  // Taken before the write, since a rewrite puts a new file at this path. If stat fails, the write
  // goes on and nothing is restored afterwards.
  const bool have_stats = preserve_file_stats && stat(chain->filename, &stats) == 0;
  // Holds after a padding adjustment and also when the list's size never changed; in both cases
  // the audio can stay where it is.
  if (length == chain->initial_length) {
    FILE *f = open_for_update(chain);
    if (f == nullptr) return false;
    const FLAC__IOCallbacks io = meta::stdio_callbacks();
    const bool written = chain_rewrite_metadata_in_place_cb_(chain, f, io.write, io.seek);
    // stdio may hold data back until the file is closed, so a failed fclose counts as a failed
    // write. If writing the blocks had already failed, that status is kept.
    if (fclose(f) != 0 && written) return fail(chain, FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR);
    if (!written) return false;
  } else {
    if (!chain_rewrite_file_(chain)) return false;
    chain_written_anew(chain, length);
  }
  if (have_stats) meta::set_file_stats_(chain->filename, &stats);
  return true;
}

FLAC__bool FLAC__metadata_chain_write_with_callbacks(FLAC__Metadata_Chain *chain, FLAC__bool use_padding,
                                                     FLAC__IOHandle handle, FLAC__IOCallbacks callbacks) {
  if (!writable_through(chain, false)) return false;
  if (callbacks.write == nullptr || callbacks.seek == nullptr)
    return fail(chain, FLAC__METADATA_CHAIN_STATUS_INVALID_CALLBACKS);
  // Asked before the padding is adjusted, so a refused call leaves the blocks as they were and the
  // caller can turn to the variant with a temporary output.
  if (tempfile_needed(chain, use_padding)) return fail(chain, FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL);
  if (chain_prepare_for_write_(chain, use_padding) == 0) return false;
  return chain_rewrite_metadata_in_place_cb_(chain, handle, callbacks.write, callbacks.seek);
}

// Takes the cases the in-place call refuses, and refuses those it takes. handle is only read and
// repositioned; the whole new stream goes to temp_handle, starting where that handle stands.
FLAC__bool FLAC__metadata_chain_write_with_callbacks_and_tempfile(FLAC__Metadata_Chain *chain, FLAC__bool use_padding,
                                                                  FLAC__IOHandle handle, FLAC__IOCallbacks callbacks,
                                                                  FLAC__IOHandle temp_handle,
                                                                  FLAC__IOCallbacks temp_callbacks) {
  if (!writable_through(chain, false)) return false;
  if (callbacks.read == nullptr || callbacks.seek == nullptr || callbacks.eof == nullptr ||
      temp_callbacks.write == nullptr)
    return fail(chain, FLAC__METADATA_CHAIN_STATUS_INVALID_CALLBACKS);
  if (!tempfile_needed(chain, use_padding)) return fail(chain, FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL);
  const FLAC__int64 length = chain_prepare_for_write_(chain, use_padding);
  if (length == 0) return false;
  if (!chain_rewrite_file_cb_(chain, handle, callbacks, temp_handle, temp_callbacks.write)) return false;
  // From here on the chain describes the stream written to temp_handle, so a later write has to be
  // given that stream and not the old one.
  chain_written_anew(chain, length);
  return true;
}

// Neighbours merge only while the sum still fits a block header's length field.
void FLAC__metadata_chain_merge_padding(FLAC__Metadata_Chain *chain) {
  for (Node *n = chain->head; n != nullptr; n = n->next) {
    // A loop, so that a whole run folds into its first block. Lengths 100 and 50 become 154: the
    // absorbed 4-byte header turns into padding and the list's total size stays the same. The sum
    // is formed in 64 bits so that it cannot wrap before the comparison.
    while (is_padding(n) && is_padding(n->next) &&
           static_cast<FLAC__uint64>(n->data->length) + meta::kHeaderBytes + n->next->data->length <= kMaxBlockLength) {
      n->data->length += meta::kHeaderBytes + n->next->data->length;
      // Frees the absorbed node, so an iterator standing on it must be initialised again before
      // use.
      chain_delete_node_(chain, n->next);
    }
  }
}

// Moves the PADDING blocks behind the others, keeping the order within each group, and then merges
// them. With blocks S, P1, V, P2, moving P1 gives S, V, P2, P1 and moving P2 gives S, V, P1, P2.
void FLAC__metadata_chain_sort_padding(FLAC__Metadata_Chain *chain) {
  Node *n = chain->head;
  // The count is fixed at the start because moved blocks turn up again at the end; without it the
  // walk would keep meeting them and never finish.
  for (unsigned i = 0, count = chain->nodes; i < count && n != nullptr; ++i) {
    // Saved first, as appending the node clears its next pointer.
    Node *next = n->next;
    if (is_padding(n)) {
      chain_remove_node_(chain, n);
      chain_append_node_(chain, n);
    }
    n = next;
  }
  FLAC__metadata_chain_merge_padding(chain);
}

FLAC__Metadata_Iterator *FLAC__metadata_iterator_new(void) {
  return static_cast<FLAC__Metadata_Iterator *>(calloc(1, sizeof(FLAC__Metadata_Iterator)));
}

// Frees only the cursor; the chain and its blocks stay with their owner.
void FLAC__metadata_iterator_delete(FLAC__Metadata_Iterator *iterator) { free(iterator); }

// Starts at the first block. It may be called again to return there, or to move the iterator to
// another chain.
void FLAC__metadata_iterator_init(FLAC__Metadata_Iterator *iterator, FLAC__Metadata_Chain *chain) {
  iterator->chain = chain;
  iterator->current = chain->head;
}

// When it returns false the iterator stays on the last block, so a walk should handle the current
// block before asking for the next.
FLAC__bool FLAC__metadata_iterator_next(FLAC__Metadata_Iterator *iterator) {
  if (iterator->current == nullptr || iterator->current->next == nullptr) return false;
  iterator->current = iterator->current->next;
  return true;
}

FLAC__bool FLAC__metadata_iterator_prev(FLAC__Metadata_Iterator *iterator) {
  if (iterator->current == nullptr || iterator->current->prev == nullptr) return false;
  iterator->current = iterator->current->prev;
  return true;
}

// Needs a current block, so it must not be called for an empty chain, where get_block would return
// null.
FLAC__MetadataType FLAC__metadata_iterator_get_block_type(const FLAC__Metadata_Iterator *iterator) {
  return iterator->current->data->type;
}

// The block still belongs to the chain. Changes made through this pointer go into the next write,
// but the length field must be kept right, as the sizes are worked out from it.
FLAC__StreamMetadata *FLAC__metadata_iterator_get_block(FLAC__Metadata_Iterator *iterator) {
  return iterator->current == nullptr ? nullptr : iterator->current->data;
}

// Deleting steps back to the previous block, so inserting after that one lands in the old
// position. The first block cannot be replaced, because deletion refuses it.
FLAC__bool FLAC__metadata_iterator_set_block(FLAC__Metadata_Iterator *iterator, FLAC__StreamMetadata *block) {
  return FLAC__metadata_iterator_delete_block(iterator, false) &&
         FLAC__metadata_iterator_insert_block_after(iterator, block);
}

// Refuses the first block, where FLAC requires STREAMINFO, so an iterator can never empty the
// chain. On success the iterator stands on the block before, also when the deleted one became
// padding.
FLAC__bool FLAC__metadata_iterator_delete_block(FLAC__Metadata_Iterator *iterator, FLAC__bool replace_with_padding) {
  Node *node = iterator->current;
  if (node == nullptr || node->prev == nullptr) return false;
  if (replace_with_padding) {
    // The same bytes are written later as zeros: length and is-last stay.
    FLAC__metadata_object_delete_data(node->data);
    // The data has just been freed; clearing the union keeps its old pointers from lingering in a
    // block now marked as PADDING.
    memset(&node->data->data, 0, sizeof node->data->data);
    node->data->type = FLAC__METADATA_TYPE_PADDING;
    iterator->current = node->prev;
    return true;
  }
  // Moved off the node before it is freed, or the iterator would point at released memory.
  iterator->current = node->prev;
  chain_delete_node_(iterator->chain, node);
  return true;
}

// The chain takes over the block only when this returns true; after false it still belongs to the
// caller. Nothing may go before the first block, so head never changes here, and the new node has
// a successor, so tail and its is_last flag stay as they are.
FLAC__bool FLAC__metadata_iterator_insert_block_before(FLAC__Metadata_Iterator *iterator, FLAC__StreamMetadata *block) {
  Node *current = iterator->current;
  if (block->type == FLAC__METADATA_TYPE_STREAMINFO || current == nullptr || current->prev == nullptr) return false;
  auto *node = static_cast<Node *>(calloc(1, sizeof(Node)));
  if (node == nullptr) return false;
  node->data = block;
  block->is_last = false;
  node->prev = current->prev;
  node->next = current;
  current->prev->next = node;
  current->prev = node;
  iterator->chain->nodes++;
  iterator->current = node;
  return true;
}

// Ownership passes as with insert_block_before, but the first block is allowed as the current one,
// since the new block goes behind it.
FLAC__bool FLAC__metadata_iterator_insert_block_after(FLAC__Metadata_Iterator *iterator, FLAC__StreamMetadata *block) {
  Node *current = iterator->current;
  if (block->type == FLAC__METADATA_TYPE_STREAMINFO || current == nullptr) return false;
  auto *node = static_cast<Node *>(calloc(1, sizeof(Node)));
  if (node == nullptr) return false;
  Chain *chain = iterator->chain;
  node->data = block;
  current->data->is_last = false;
  block->is_last = false;
  node->prev = current;
  node->next = current->next;
  if (current->next != nullptr) current->next->prev = node;
  else chain->tail = node;
  current->next = node;
  // Both neighbours were cleared above, so setting the flag on the tail is right in either case:
  // the new block gets it when added at the end, and otherwise the old tail keeps it.
  chain->tail->data->is_last = true;
  chain->nodes++;
  iterator->current = node;
  return true;
}

}  // extern "C"

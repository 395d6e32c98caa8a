// The three levels of metadata file access: each class owns one sorvane handle and forwards to it; what
// they add is the passage of blocks between sorvane's records and the block classes.
#include "sorvanewrap_metadata.h"

namespace FLAC {
namespace Metadata {

// ---- Level 0 ----

bool get_streaminfo(const char *filename, StreamInfo &streaminfo) {
  ::FLAC__StreamMetadata record;
  // The record lives on the stack and is only filled by sorvane. On failure streaminfo keeps what
  // it had.
  if (!::FLAC__metadata_get_streaminfo(filename, &record)) return false;
  // The base operator clones the record, so the object does not point at this local one after the
  // return. The qualified name reaches the base's overload for a plain record.
  streaminfo.Prototype::operator=(record);
  return true;
}

namespace {

// The pointer forms: a new object adopting sorvane's record, or null.
template <class Block> bool adopt(bool found, ::FLAC__StreamMetadata *record, Block *&block) {
  // Passing false makes the new object the owner of the record, and the caller the owner of the
  // object. When nothing was found, record is not used.
  block = found ? new Block(record, false) : nullptr;
  return found;
}

// The reference forms: the object gives up its record for sorvane's.
template <class Block> bool adopt(bool found, ::FLAC__StreamMetadata *record, Block &block) {
  // assign_object frees the record held before; when nothing was found, the caller's object is
  // left untouched.
  if (found) block.assign_object(record, false);
  return found;
}

}  // namespace

bool get_tags(const char *filename, VorbisComment *&tags) {
  // The caller's pointer is null from the start, so it never keeps an old value when the lookup
  // fails.
  tags = nullptr;
  ::FLAC__StreamMetadata *record = nullptr;
  // C++ does not fix the order in which arguments are evaluated. Called inside adopt's argument
  // list, the lookup could run after record had been read as null.
  const bool found = ::FLAC__metadata_get_tags(filename, &record) != 0;  // before record is read
  return adopt(found, record, tags);
}

bool get_tags(const char *filename, VorbisComment &tags) {
  ::FLAC__StreamMetadata *record = nullptr;
  const bool found = ::FLAC__metadata_get_tags(filename, &record) != 0;  // before record is read
  // The reference form of adopt is chosen here by the type of tags, so no new object is made.
  return adopt(found, record, tags);
}

bool get_cuesheet(const char *filename, CueSheet *&cuesheet) {
  cuesheet = nullptr;
  ::FLAC__StreamMetadata *record = nullptr;
  const bool found = ::FLAC__metadata_get_cuesheet(filename, &record) != 0;  // before record is read
  // On success the caller must delete the CueSheet, which in turn deletes the record.
  return adopt(found, record, cuesheet);
}

bool get_cuesheet(const char *filename, CueSheet &cuesheet) {
  ::FLAC__StreamMetadata *record = nullptr;
  const bool found = ::FLAC__metadata_get_cuesheet(filename, &record) != 0;  // before record is read
  return adopt(found, record, cuesheet);
}

bool get_picture(const char *filename, Picture *&picture, ::FLAC__StreamMetadata_Picture_Type type,
                 const char *mime_type, const FLAC__byte *description, unsigned max_width, unsigned max_height,
                 unsigned max_depth, unsigned max_colors) {
  picture = nullptr;
  ::FLAC__StreamMetadata *record = nullptr;
  // The search limits go to sorvane unchanged; which picture matches is decided there, and this
  // function only adds the ownership.
  const bool found = ::FLAC__metadata_get_picture(filename, &record, type, mime_type, description, max_width,
                                                  max_height, max_depth, max_colors) != 0;
  return adopt(found, record, picture);
}

bool get_picture(const char *filename, Picture &picture, ::FLAC__StreamMetadata_Picture_Type type,
                 const char *mime_type, const FLAC__byte *description, unsigned max_width, unsigned max_height,
                 unsigned max_depth, unsigned max_colors) {
  ::FLAC__StreamMetadata *record = nullptr;
  const bool found = ::FLAC__metadata_get_picture(filename, &record, type, mime_type, description, max_width,
                                                  max_height, max_depth, max_colors) != 0;
  // On success the picture's former record is released and replaced; on failure it stays.
  return adopt(found, record, picture);
}

// The block classes hold a record for sorvane to read; sorvane's calls take it without const.
static ::FLAC__StreamMetadata *record_of(Prototype *block) {
  // The block's conversion operator gives a const pointer to the record it holds, not a copy, so
  // the cast leads to the block's own record. block is dereferenced and must not be null.
  return const_cast<::FLAC__StreamMetadata *>(static_cast<const ::FLAC__StreamMetadata *>(*block));
}

// ---- Level 1 ----

SimpleIterator::SimpleIterator() : iterator_(::FLAC__metadata_simple_iterator_new()) {}
SimpleIterator::~SimpleIterator() { clear(); }

// Nulling the handle lets the destructor run after an explicit clear without deleting twice. init
// does not make a new handle, so a cleared iterator cannot be started again.
void SimpleIterator::clear() {
  if (iterator_ != nullptr) ::FLAC__metadata_simple_iterator_delete(iterator_);
  iterator_ = nullptr;
}

// The constructor only makes the handle; this call ties it to a file and has to succeed before the
// object is used to move or to read blocks.
bool SimpleIterator::init(const char *filename, bool read_only, bool preserve_file_stats) {
  return ::FLAC__metadata_simple_iterator_init(iterator_, filename, read_only, preserve_file_stats) != 0;
}

::FLAC__Metadata_SimpleIteratorStatus SimpleIterator::status() {
  return ::FLAC__metadata_simple_iterator_status(iterator_);
}

bool SimpleIterator::is_writable() const { return ::FLAC__metadata_simple_iterator_is_writable(iterator_) != 0; }
bool SimpleIterator::next() { return ::FLAC__metadata_simple_iterator_next(iterator_) != 0; }
bool SimpleIterator::prev() { return ::FLAC__metadata_simple_iterator_prev(iterator_) != 0; }
bool SimpleIterator::is_last() const { return ::FLAC__metadata_simple_iterator_is_last(iterator_) != 0; }

FLAC__int32 SimpleIterator::get_block_offset() const {
  return ::FLAC__metadata_simple_iterator_get_block_offset(iterator_);
}

::FLAC__MetadataType SimpleIterator::get_block_type() const {
  return ::FLAC__metadata_simple_iterator_get_block_type(iterator_);
}

unsigned SimpleIterator::get_block_length() const {
  return ::FLAC__metadata_simple_iterator_get_block_length(iterator_);
}

bool SimpleIterator::get_application_id(FLAC__byte *id) {
  // The id is written into the caller's buffer, which must have room for four bytes.
  return ::FLAC__metadata_simple_iterator_get_application_id(iterator_, id) != 0;
}

Prototype *SimpleIterator::get_block() {
  // The block is built as the owner of its record, unlike the one from Iterator::get_block, so the
  // caller deletes it, and changes to it reach the file only through set_block.
  return local::construct_block(::FLAC__metadata_simple_iterator_get_block(iterator_));
}

bool SimpleIterator::set_block(Prototype *block, bool use_padding) {
  // The block is only read here and stays the caller's on success and on failure; there is no
  // hand_over as in Iterator.
  return ::FLAC__metadata_simple_iterator_set_block(iterator_, record_of(block), use_padding) != 0;
}

bool SimpleIterator::insert_block_after(Prototype *block, bool use_padding) {
  return ::FLAC__metadata_simple_iterator_insert_block_after(iterator_, record_of(block), use_padding) != 0;
}

bool SimpleIterator::delete_block(bool use_padding) {
  return ::FLAC__metadata_simple_iterator_delete_block(iterator_, use_padding) != 0;
}

// ---- Level 2: the chain ----

Chain::Chain() : chain_(::FLAC__metadata_chain_new()) {}
// The qualified name calls this class's clear directly, without virtual dispatch.
Chain::~Chain() { Chain::clear(); }

void Chain::clear() {
  // The chain owns the blocks read into it, so their records go too, and a block got from an
  // Iterator must not be used afterwards.
  if (chain_ != nullptr) ::FLAC__metadata_chain_delete(chain_);
  chain_ = nullptr;
}

::FLAC__Metadata_ChainStatus Chain::status() { return ::FLAC__metadata_chain_status(chain_); }

bool Chain::read(const char *filename, bool is_ogg) {
  // The container is not detected here: is_ogg picks the reader, and the caller has to know which
  // kind of file it is.
  return (is_ogg ? ::FLAC__metadata_chain_read_ogg(chain_, filename) : ::FLAC__metadata_chain_read(chain_, filename)) !=
         0;
}

bool Chain::read(::FLAC__IOHandle handle, ::FLAC__IOCallbacks callbacks, bool is_ogg) {
  return (is_ogg ? ::FLAC__metadata_chain_read_ogg_with_callbacks(chain_, handle, callbacks)
                 : ::FLAC__metadata_chain_read_with_callbacks(chain_, handle, callbacks)) != 0;
}

// Ask with the same use_padding as the coming write; the answer tells which of the two callback
// forms of write to use.
bool Chain::check_if_tempfile_needed(bool use_padding) {
  return ::FLAC__metadata_chain_check_if_tempfile_needed(chain_, use_padding) != 0;
}

bool Chain::write(bool use_padding, bool preserve_file_stats) {
  // Edits made through an Iterator change the chain in memory; the file changes only when a write
  // is called.
  return ::FLAC__metadata_chain_write(chain_, use_padding, preserve_file_stats) != 0;
}

bool Chain::write(bool use_padding, ::FLAC__IOHandle handle, ::FLAC__IOCallbacks callbacks) {
  return ::FLAC__metadata_chain_write_with_callbacks(chain_, use_padding, handle, callbacks) != 0;
}

bool Chain::write(bool use_padding, ::FLAC__IOHandle handle, ::FLAC__IOCallbacks callbacks,
                  ::FLAC__IOHandle temp_handle, ::FLAC__IOCallbacks temp_callbacks) {
  // This form takes a second handle with its own callbacks, for when the metadata no longer fits
  // in place and the file has to be rewritten through a temporary one.
  return ::FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain_, use_padding, handle, callbacks, temp_handle,
                                                                  temp_callbacks) != 0;
}

void Chain::merge_padding() { ::FLAC__metadata_chain_merge_padding(chain_); }
void Chain::sort_padding() { ::FLAC__metadata_chain_sort_padding(chain_); }

// ---- Level 2: the iterator ----

Iterator::Iterator() : iterator_(::FLAC__metadata_iterator_new()) {}
Iterator::~Iterator() { Iterator::clear(); }

// Deletes only the iterator's own handle; the chain and its blocks stay.
void Iterator::clear() {
  if (iterator_ != nullptr) ::FLAC__metadata_iterator_delete(iterator_);
  iterator_ = nullptr;
}

// The iterator works on the chain's handle without owning it, so the chain must outlive the
// iterator's use and must not be cleared meanwhile.
void Iterator::init(Chain &chain) { ::FLAC__metadata_iterator_init(iterator_, chain.chain_); }
bool Iterator::next() { return ::FLAC__metadata_iterator_next(iterator_) != 0; }
bool Iterator::prev() { return ::FLAC__metadata_iterator_prev(iterator_) != 0; }

::FLAC__MetadataType Iterator::get_block_type() const { return ::FLAC__metadata_iterator_get_block_type(iterator_); }

Prototype *Iterator::get_block() {
  Prototype *block = local::construct_block(::FLAC__metadata_iterator_get_block(iterator_));
  // The record still belongs to the chain. Marked as a reference, the wrapper can be deleted by
  // the caller without freeing it; unmarked, wrapper and chain would both free it. Setters on the
  // wrapper change the chain's record directly.
  if (block != nullptr) block->set_reference(true);
  return block;
}

// Completes a transfer to the chain. On success the chain owns the record, so the wrapper is
// marked as a reference before it is deleted, which keeps its destructor from freeing that record.
// On failure nothing changes and the block stays the caller's.
bool Iterator::hand_over(bool taken, Prototype *block) {
  if (taken) {
    block->set_reference(true);
    delete block;
  }
  return taken;
}

bool Iterator::set_block(Prototype *block) {
  // The block must come from new, since success deletes it; the caller's pointer is then dead, and
  // get_block gives a fresh wrapper.
  return hand_over(::FLAC__metadata_iterator_set_block(iterator_, record_of(block)) != 0, block);
}

bool Iterator::insert_block_before(Prototype *block) {
  // Ownership passes as in set_block: on true the caller must drop the pointer, on false it still
  // has to delete the block.
  return hand_over(::FLAC__metadata_iterator_insert_block_before(iterator_, record_of(block)) != 0, block);
}

bool Iterator::insert_block_after(Prototype *block) {
  return hand_over(::FLAC__metadata_iterator_insert_block_after(iterator_, record_of(block)) != 0, block);
}

bool Iterator::delete_block(bool replace_with_padding) {
  // With replace_with_padding the block's place is taken by padding; otherwise the block is taken
  // out of the chain.
  return ::FLAC__metadata_iterator_delete_block(iterator_, replace_with_padding) != 0;
}

}  // namespace Metadata
}  // namespace FLAC

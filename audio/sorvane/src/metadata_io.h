// What the metadata editors share: block headers and bodies over FLAC__IOCallbacks, the stdio adapters,
// copying byte ranges, and the temporary file through which a file is rewritten.
#pragma once

#include <sys/stat.h>

#include "sorvane.h"

namespace sorvane::meta {

using Status = FLAC__Metadata_SimpleIteratorStatus;

constexpr unsigned kHeaderBytes = 4;
constexpr FLAC__uint32 kMaxBlockLength = 0xFFFFFF;  // what a block header's 24-bit length can say
constexpr FLAC__int64 kMaxOffset = 0x7FFFFFFF;  // the editors keep offsets in 32 signed bits

// fread, fwrite, a 64-bit seek refusing offsets past 32 signed bits, ftello and feof on a FILE handle.
FLAC__IOCallbacks stdio_callbacks();

enum class FirstBlock { found = 0, read_error = 1, seek_error = 2, not_flac = 3 };
// Skips an ID3v2 tag and the "fLaC" marker: on success the position is at the first block header.
FirstBlock seek_to_first_metadata_block_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Read read,
                                            FLAC__IOCallback_Seek seek);

struct BlockHeader {
  FLAC__bool is_last;
  unsigned type;
  FLAC__uint32 length;
};
FLAC__bool read_metadata_block_header_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Read read, BlockHeader *header);
void pack_metadata_block_header(FLAC__bool is_last, unsigned type, FLAC__uint32 length, FLAC__byte out[4]);

// Fills the body of a block whose type is set, from a body of header_length bytes: every field stays within
// it (BAD_METADATA when the fields need more), what the fields leave is skipped, and the block's length
// becomes the size its fields are written back as. On failure what was filled stays for the caller to delete.
Status read_metadata_block_data_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Read read, FLAC__IOCallback_Seek seek,
                                    FLAC__StreamMetadata *block, FLAC__uint32 header_length);
// The header (from the block's is-last flag, type and length) and the body.
FLAC__bool write_metadata_block_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Write write,
                                    const FLAC__StreamMetadata *block);
FLAC__bool write_metadata_block_data_cb_(FLAC__IOHandle handle, FLAC__IOCallback_Write write,
                                         const FLAC__StreamMetadata *block);

FLAC__bool copy_n_bytes_from_file_cb_(FLAC__IOHandle source, FLAC__IOCallback_Read read, FLAC__IOHandle destination,
                                      FLAC__IOCallback_Write write, FLAC__int64 bytes, Status *status);
FLAC__bool copy_remaining_bytes_from_file_cb_(FLAC__IOHandle source, FLAC__IOCallback_Read read,
                                              FLAC__IOCallback_Eof eof, FLAC__IOHandle destination,
                                              FLAC__IOCallback_Write write, Status *status);

// Gives a file read or written whole by a rewrite a stdio buffer as large as the copy's, so that the copy
// moves in large system calls instead of the default 4 KiB ones.
void buffer_for_copying(FILE *file);
// A new file beside path, created exclusively (mode 0600) under path + ".metadata_edit" and a random suffix,
// buffered for copying.
FLAC__bool open_tempfile_(const char *path, FILE **tempfile, char **tempfile_path, Status *status);
// Closes and removes it.
void cleanup_tempfile_(FILE **tempfile, char **tempfile_path);
// Flushes it to the disk, gives it the mode of the file at path, renames it over that file in one step and
// flushes the directory. A failed rename keeps the temporary file (the only complete copy) under its name.
FLAC__bool transport_tempfile_(const char *path, FILE **tempfile, char **tempfile_path, Status *status);
// The size of an open file; -1 when it cannot be had. A rewrite copies from a file of the size it was
// read at only: one that another program cut short or grew since is not what the editor saw.
FLAC__int64 file_size_(FILE *file);
// The path with every symbolic link resolved (malloc'd), so that a rewrite replaces the link's target,
// in the target's folder, and leaves the link a link. Null with ERROR_OPENING_FILE or MEMORY_ALLOCATION_ERROR.
char *resolve_path_(const char *path, Status *status);
// Puts the saved permission mode and access and modification times back on path.
void set_file_stats_(const char *path, const struct stat *stats);

// An editor's status carried to the chain's enumeration by number.
FLAC__Metadata_ChainStatus chain_status_of(Status status);

}  // namespace sorvane::meta

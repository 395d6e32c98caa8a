// The two plain streams: over a stdio FILE, and over a descriptor with an optional 4096-byte buffer whose
// large writes go straight through in whole buffer-sized pieces.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "ostream_classes.h"
#include "vernac.h"

namespace {

// The class's own record comes first and the base's second from the end, where
// ostream_superclasses has it too. The null counts towards the length 3 given in the operation
// table.
const typeinfo_t *const file_ostream_superclasses[3] = {&file_ostream_typeinfo, &ostream_typeinfo, nullptr};
const typeinfo_t *const fd_ostream_superclasses[3] = {&fd_ostream_typeinfo, &ostream_typeinfo, nullptr};

void file_ostream__write_mem(ostream_t stream, const void *data, size_t len) {
  if (len > 0) fwrite(data, 1, len, reinterpret_cast<file_ostream_t>(stream)->fp);
}
// Bytes may still sit in stdio's own buffer after this; only flushing or closing the FILE pushes
// them out.
void file_ostream__flush(ostream_t) {}
// The FILE is neither flushed nor closed here, so that stays with whoever passed it in.
void file_ostream__free(ostream_t stream) { free(stream); }

// A short count means failure, reported with status 1, which ends the process, so callers get no
// result to check.
void write_all(fd_ostream_t stream, const void *data, size_t len) {
  if (full_write(stream->fd, data, len) < len)
    toolbase_error(1, errno, vernac_gettext("error writing to %s"), stream->filename);
}

void fd_ostream__write_mem(ostream_t s, const void *data, size_t len) {
  auto stream = reinterpret_cast<fd_ostream_t>(s);
  if (len == 0) return;
  if (stream->buffer == nullptr) {
    write_all(stream, data, len);
    return;
  }
  auto *bytes = static_cast<const char *>(data);
  // Strictly less: a write that exactly fills the buffer goes out at once, so avail stays between
  // 1 and 4096 between calls.
  if (len < stream->avail) {
    memcpy(stream->buffer + kStreamBufferSize - stream->avail, bytes, len);
    stream->avail -= len;
    return;
  }
  // With avail 96 and len 5000, 96 bytes complete the buffer and it is written, 4096 go directly,
  // and the last 808 are buffered, leaving avail at 3288.
  size_t fill = stream->avail;
  memcpy(stream->buffer + kStreamBufferSize - fill, bytes, fill);
  write_all(stream, stream->buffer, kStreamBufferSize);
  bytes += fill;
  len -= fill;
  for (; len >= kStreamBufferSize; bytes += kStreamBufferSize, len -= kStreamBufferSize)
    write_all(stream, bytes, kStreamBufferSize);
  memcpy(stream->buffer, bytes, len);
  stream->avail = kStreamBufferSize - len;
}

void fd_ostream__flush(ostream_t s) {
  auto stream = reinterpret_cast<fd_ostream_t>(s);
  if (stream->buffer != nullptr && stream->avail < kStreamBufferSize) {
    write_all(stream, stream->buffer, kStreamBufferSize - stream->avail);
    stream->avail = kStreamBufferSize;
  }
}

// Flushing must come first, since the buffer is freed with the stream. The descriptor stays open.
void fd_ostream__free(ostream_t s) {
  ostream_flush(s);
  free(reinterpret_cast<fd_ostream_t>(s)->filename);
  free(s);
}

}  // namespace

// Declared with their export attribute in toolbase.h.
extern "C" {

const typeinfo_t file_ostream_typeinfo = {"file_ostream"};
const typeinfo_t fd_ostream_typeinfo = {"fd_ostream"};

const ostream_implementation file_ostream_vtable = {
    file_ostream_superclasses, 3, sizeof(file_ostream_representation), file_ostream__write_mem, file_ostream__flush,
    file_ostream__free};

const ostream_implementation fd_ostream_vtable = {
    fd_ostream_superclasses, 3, sizeof(fd_ostream_representation), fd_ostream__write_mem, fd_ostream__flush,
    fd_ostream__free};

TOOLBASE_EXPORT file_ostream_t file_ostream_create(FILE *fp) {
  auto stream = static_cast<file_ostream_t>(xmalloc(sizeof(file_ostream_representation)));
  stream->vtable = &file_ostream_vtable;
  stream->fp = fp;
  return stream;
}

TOOLBASE_EXPORT fd_ostream_t fd_ostream_create(int fd, const char *filename, bool buffered) {
  // The buffer lies right behind the record in one block, so a single free releases both.
  size_t size = sizeof(fd_ostream_representation) + (buffered ? kStreamBufferSize : 0);
  auto stream = static_cast<fd_ostream_t>(xmalloc(size));
  stream->vtable = &fd_ostream_vtable;
  stream->fd = fd;
  stream->filename = xstrdup(filename);
  stream->buffer = buffered ? reinterpret_cast<char *>(stream + 1) : nullptr;
  stream->avail = kStreamBufferSize;
  return stream;
}

}  // extern "C"

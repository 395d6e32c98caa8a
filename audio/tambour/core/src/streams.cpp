// The built-in readers (an open file, a memory block) and the file writer, the base offset that lets a module
// start inside a stream, and the file functions.
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "core.h"
#include "suite/regular_file.h"

namespace {

// Puts open files and memory blocks behind one table of function pointers, so loaders can read
// either without knowing which it is. Each reader record begins with the public Tambour_Reader,
// and the callbacks cast that pointer back to reach their own fields. The constructors fill in the
// pointers, and the delete functions free only the record: the FILE or buffer still belongs to the
// caller. For files, the base offset is added in Seek and taken off in Tell.
struct file_reader {
  Tambour_Reader core;
  FILE *file;
};

// The buffer is borrowed and must outlive the reader. The position runs from 0 to length + 1, the
// last value meaning that a read past the end was tried.
struct mem_reader {
  Tambour_Reader core;
  const uint8_t *buffer;
  int32_t length;
  int32_t position;
};

// These casts hold only while core stays the first member of both records.
file_reader *as_file(Tambour_Reader *r) { return reinterpret_cast<file_reader *>(r); }
mem_reader *as_mem(Tambour_Reader *r) { return reinterpret_cast<mem_reader *>(r); }

int32_t file_seek(Tambour_Reader *r, int32_t offset, int32_t origin) {
  // Only absolute seeks need the base. With a base of 100, seeking to 20 lands on byte 120, and
  // Tell then gives 20 again.
  long target = origin == SEEK_SET ? long{offset} + r->iobase : long{offset};
  return std::fseek(as_file(r)->file, target, origin);
}
int32_t file_tell(Tambour_Reader *r) { return static_cast<int32_t>(std::ftell(as_file(r)->file) - r->iobase); }
int file_read(Tambour_Reader *r, void *buffer, size_t size) {
  // The whole size is asked for as one item, so a short read counts as a failure.
  return std::fread(buffer, size, 1, as_file(r)->file) == 1 ? 1 : 0;
}
int32_t file_get(Tambour_Reader *r) { return std::fgetc(as_file(r)->file); }
int file_eof(Tambour_Reader *r) { return std::feof(as_file(r)->file) ? 1 : 0; }

int mem_eof(Tambour_Reader *r) {
  if (r == nullptr) return 1;
  mem_reader *m = as_mem(r);
  // Standing exactly at the end is not yet Eof, just as feof stays false until a read has failed.
  return m->position > m->length ? 1 : 0;
}

// Seeking from the end lands on length - 1 - offset: the loaders that measure a stream rely on that.
int32_t mem_seek(Tambour_Reader *r, int32_t offset, int32_t origin) {
  if (r == nullptr) return -1;
  mem_reader *m = as_mem(r);
  int64_t position = m->position;
  switch (origin) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position += offset; break;
    // A positive offset moves back from the last byte: in 100 bytes, 0 lands on 99 and 9 on 90.
    case SEEK_END: position = int64_t{m->length} - 1 - offset; break;
    default: break;
  }
  // Out-of-range targets are clamped and still succeed. This also takes back the one-past-the-end
  // position, so a seek ends the Eof state.
  if (position < 0) position = 0;
  if (position > m->length) position = m->length;
  m->position = static_cast<int32_t>(position);
  return 0;
}
int32_t mem_tell(Tambour_Reader *r) { return r != nullptr ? as_mem(r)->position : 0; }
int mem_read(Tambour_Reader *r, void *buffer, size_t size) {
  if (r == nullptr || mem_eof(r)) return 0;
  mem_reader *m = as_mem(r);
  size_t left = static_cast<size_t>(m->length - m->position);
  if (size > left) {
    // A read that does not fit copies nothing but uses up the rest, leaving the position at the
    // end.
    m->position = m->length;
    return 0;
  }
  if (size != 0) std::memcpy(buffer, m->buffer + m->position, size);
  m->position += static_cast<int32_t>(size);
  return 1;
}
int32_t mem_get(Tambour_Reader *r) {
  if (mem_eof(r)) return 0;
  mem_reader *m = as_mem(r);
  if (m->position == m->length) {
    ++m->position;  // one past the end, so that Eof holds from now on
    return 0;
  }
  return m->buffer[m->position++];
}

int32_t writer_seek(Tambour_Writer *w, int32_t offset, int32_t origin) { return std::fseek(w->file, offset, origin); }
int32_t writer_tell(Tambour_Writer *w) { return static_cast<int32_t>(std::ftell(w->file)); }
int writer_write(Tambour_Writer *w, const void *buffer, size_t size) {
  // fwrite returns 0 for an empty item, which would otherwise look like a failure.
  if (size == 0) return 1;
  return std::fwrite(buffer, size, 1, w->file) == 1 ? 1 : 0;
}
int32_t writer_put(Tambour_Writer *w, int32_t byte) { return std::fputc(byte, w->file); }

}  // namespace

extern "C" {

Tambour_Reader *_tb_new_file_reader(FILE *file) {
  // The block comes zero-filled, so both base offsets start at 0.
  auto *r = static_cast<file_reader *>(Tambour_malloc(sizeof(file_reader)));
  if (r == nullptr) return nullptr;
  r->core.Seek = file_seek;
  r->core.Tell = file_tell;
  r->core.Read = file_read;
  r->core.Get = file_get;
  r->core.Eof = file_eof;
  r->file = file;
  return &r->core;
}

void _tb_delete_file_reader(Tambour_Reader *reader) { Tambour_free(reader); }

Tambour_Reader *_tb_new_mem_reader(const void *buffer, int32_t length) {
  auto *r = static_cast<mem_reader *>(Tambour_malloc(sizeof(mem_reader)));
  if (r == nullptr) return nullptr;
  r->core.Seek = mem_seek;
  r->core.Tell = mem_tell;
  r->core.Read = mem_read;
  r->core.Get = mem_get;
  r->core.Eof = mem_eof;
  r->buffer = static_cast<const uint8_t *>(buffer);
  // A negative length is treated as an empty block.
  r->length = length < 0 ? 0 : length;
  return &r->core;
}

void _tb_delete_mem_reader(Tambour_Reader *reader) { Tambour_free(reader); }

Tambour_Writer *_tb_new_file_writer(FILE *file) {
  auto *w = static_cast<Tambour_Writer *>(Tambour_malloc(sizeof(Tambour_Writer)));
  if (w == nullptr) return nullptr;
  w->Seek = writer_seek;
  w->Tell = writer_tell;
  w->Write = writer_write;
  w->Put = writer_put;
  w->file = file;
  return w;
}

void _tb_delete_file_writer(Tambour_Writer *writer) { Tambour_free(writer); }

void _tb_iobase_setcur(Tambour_Reader *reader) {
  reader->prev_iobase = reader->iobase;
  reader->iobase = reader->Tell(reader);
}

// Only one earlier base is kept, so this undoes the latest setcur and no more.
void _tb_iobase_revert(Tambour_Reader *reader) { reader->iobase = reader->prev_iobase; }

int _tb_read_string(char *buffer, int32_t count, Tambour_Reader *reader) {
  return reader->Read(reader, buffer, count > 0 ? static_cast<size_t>(count) : 0);
}

int _tb_write_string(const char *text, Tambour_Writer *writer) {
  if (text == nullptr) return 0;
  // The terminating zero is not written; a reader must know the length.
  return writer->Write(writer, text, std::strlen(text));
}

// A file opened for reading alone must be a regular one: a pipe would block the open for ever, a device
// might never end.
FILE *_tb_fopen(const char *path, const char *mode) {
  // "rb" takes the regular-file route, while "r+b" and the writing modes go to plain fopen. A null
  // path or mode leaves this null and is recorded as an open error.
  FILE *file = nullptr;
  if (path != nullptr && mode != nullptr)
    file = mode[0] == 'r' && std::strchr(mode, '+') == nullptr ? suite::fopen_regular_file(path, mode)
                                                               : std::fopen(path, mode);
  if (file == nullptr) tambour::record_error(TAMBOUR_ERR_OPENING_FILE);
  return file;
}

int _tb_fclose(FILE *file) { return std::fclose(file); }

// Asked without opening, which a pipe would block for ever.
int _tb_FileExists(const char *path) { return path != nullptr && access(path, R_OK) == 0 ? 1 : 0; }

}  // extern "C"

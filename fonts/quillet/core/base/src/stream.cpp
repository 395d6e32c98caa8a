// Streams: reads, frames and field tables over a memory block, a file (mapped read-only, or read with
// pread when it cannot be mapped), or a stream with its own read operation (the decompressing streams).
// Every read is bounded by the stream's size; a short read is error 85 and leaves no frame open.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gy_base.h"
#include "suite/regular_file.h"

namespace {

// Mapped files count as memory too, since their read hook stays null. What base means hangs on
// this test: the whole block for a memory stream, but only the current frame's copy for one with a
// read hook.
inline bool is_memory(const GY_Stream *stream) { return stream->read == nullptr; }

// munmap needs the very address and length that mmap was given, so base and size must stay
// untouched while the file is open. Zeroing both afterwards makes later reads come back short
// instead of touching unmapped pages.
void mapped_close(GY_Stream *stream) {
  munmap(const_cast<uint8_t *>(stream->base), stream->size);
  stream->base = nullptr;
  stream->size = 0;
}

unsigned long pread_io(GY_Stream *stream, unsigned long offset, uint8_t *buffer, unsigned long count) {
  if (offset > stream->size) return 0;
  // Clamps by subtraction so that offset + count cannot overflow: with size 100, offset 90 and
  // count 20, only 10 bytes are asked for.
  if (count > stream->size - offset) count = stream->size - offset;
  unsigned long done = 0;
  while (done < count) {
    ssize_t got = pread(static_cast<int>(stream->descriptor.value), buffer + done, count - done,
                        static_cast<off_t>(offset + done));
    // pread may return less than asked, hence the loop. An error or an early end of file stops it,
    // and the caller sees a count below what it wanted.
    if (got <= 0) break;
    done += static_cast<unsigned long>(got);
  }
  return done;
}

void pread_close(GY_Stream *stream) {
  close(static_cast<int>(stream->descriptor.value));
  stream->descriptor.value = -1;
}

// Bytes read at pos without moving; memory streams copy straight from the block. A read of nothing asks
// nothing of the stream: its buffer may be none.
unsigned long read_at(GY_Stream *stream, unsigned long pos, uint8_t *buffer, unsigned long count) {
  // Ruling out pos > size first keeps the unsigned size - pos below from wrapping round.
  if (pos > stream->size || count == 0) return 0;
  if (is_memory(stream)) {
    unsigned long n = count < stream->size - pos ? count : stream->size - pos;
    if (n) std::memcpy(buffer, stream->base + pos, n);
    return n;
  }
  return stream->read(stream, pos, buffer, count);
}

// Reads N bytes at pos and assembles them from the least significant up. Bytes 01 02 give 0x0102
// when big-endian and 0x0201 when Little. On failure it returns 0 and leaves pos where it was, so
// the error, not the value, tells a failed read from a stored zero.
template <int N, bool Little> uint32_t read_number(GY_Stream *stream, GY_Error *error) {
  uint8_t bytes[4];
  if (stream->pos > stream->size || stream->size - stream->pos < N || read_at(stream, stream->pos, bytes, N) != N) {
    *error = GY_Err_Invalid_Stream_Operation;
    return 0;
  }
  stream->pos += N;
  *error = GY_Err_Ok;
  uint32_t v = 0;
  for (int i = 0; i < N; ++i) v |= uint32_t(bytes[Little ? i : N - 1 - i]) << (8 * i);
  return v;
}

// The frame counterpart of read_number: it takes bytes from the cursor and leaves pos alone. With
// no frame open, or fewer than N bytes left, it returns 0 without moving the cursor and reports no
// error, so callers must enter a frame large enough for what they get.
template <int N, bool Little> uint32_t get_number(GY_Stream *stream) {
  if (!stream->cursor || stream->limit - stream->cursor < N) return 0;
  const uint8_t *p = stream->cursor;
  stream->cursor += N;
  uint32_t v = 0;
  for (int i = 0; i < N; ++i) v |= uint32_t(p[Little ? i : N - 1 - i]) << (8 * i);
  return v;
}

}  // namespace

extern "C" {

// The zeroed read hook is what marks this as a memory stream. The block is borrowed: no close hook
// is set, so it must outlive the stream. A null base gets size 0, whatever size was passed.
void GY_Stream_OpenMemory(GY_Stream *stream, const uint8_t *base, unsigned long size) {
  std::memset(stream, 0, sizeof(*stream));
  stream->base = base;
  stream->size = base ? size : 0;
}

GY_Error GY_Stream_Open(GY_Stream *stream, const char *pathname) {
  if (!stream || !pathname) return GY_Err_Invalid_Argument;
  // The memory manager has to survive the memset, because frames on an unmapped file allocate
  // their copies from it.
  GY_Memory *memory = stream->memory;
  std::memset(stream, 0, sizeof(*stream));
  stream->memory = memory;
  // Only a regular file is opened: a pipe would block the open, a device might never end.
  int fd = suite::open_regular_file(pathname, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return GY_Err_Cannot_Open_Resource;
  struct stat st;
  // Empty files are refused, as are those above 0x7FFFFFFF bytes. The sign is tested before the
  // cast, so a negative size cannot pass as a huge one.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<unsigned long long>(st.st_size) > 0x7FFFFFFFull) {
    close(fd);
    return GY_Err_Cannot_Open_Resource;
  }
  stream->size = static_cast<unsigned long>(st.st_size);
  void *map = mmap(nullptr, stream->size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map != MAP_FAILED) {
    // A mapping stays valid after its descriptor is closed, so only the pread fallback below keeps
    // fd open.
    close(fd);
    stream->base = static_cast<const uint8_t *>(map);
    stream->close = mapped_close;
    return GY_Err_Ok;
  }
  stream->descriptor.value = fd;
  stream->read = pread_io;
  stream->close = pread_close;
  return GY_Err_Ok;
}

void GY_Stream_Close(GY_Stream *stream) {
  if (stream && stream->close) {
    stream->close(stream);
    // Clearing the hook makes a second close do nothing. The stream structure itself is not freed
    // here.
    stream->close = nullptr;
  }
}

// A position equal to size is allowed: it is the end of the stream, where reads find nothing.
GY_Error GY_Stream_Seek(GY_Stream *stream, unsigned long pos) {
  if (pos > stream->size) return GY_Err_Invalid_Stream_Operation;
  stream->pos = pos;
  return GY_Err_Ok;
}

// Moves forwards only; a negative distance is an error. Needs pos at or below size for the
// subtraction to hold.
GY_Error GY_Stream_Skip(GY_Stream *stream, long distance) {
  if (distance < 0 || static_cast<unsigned long>(distance) > stream->size - stream->pos)
    return GY_Err_Invalid_Stream_Operation;
  stream->pos += static_cast<unsigned long>(distance);
  return GY_Err_Ok;
}

unsigned long GY_Stream_Pos(GY_Stream *stream) { return stream->pos; }

GY_Error GY_Stream_ReadAt(GY_Stream *stream, unsigned long pos, uint8_t *buffer, unsigned long count) {
  if (pos > stream->size) return GY_Err_Invalid_Stream_Operation;
  unsigned long got = read_at(stream, pos, buffer, count);
  // The position moves past whatever was read, even when the read falls short: in a memory stream
  // of 10 bytes, asking for 4 at 8 copies 2, leaves pos at 10 and returns the error.
  stream->pos = pos + got;
  return got < count ? GY_Err_Invalid_Stream_Operation : GY_Err_Ok;
}

GY_Error GY_Stream_Read(GY_Stream *stream, uint8_t *buffer, unsigned long count) {
  return GY_Stream_ReadAt(stream, stream->pos, buffer, count);
}

// Unlike GY_Stream_Read, a short read is not an error here; the count returned says how much
// arrived.
unsigned long GY_Stream_TryRead(GY_Stream *stream, uint8_t *buffer, unsigned long count) {
  if (stream->pos >= stream->size) return 0;
  unsigned long got = read_at(stream, stream->pos, buffer, count);
  stream->pos += got;
  return got;
}

uint8_t GY_Stream_ReadChar(GY_Stream *stream, GY_Error *error) {
  return static_cast<uint8_t>(read_number<1, false>(stream, error));
}
uint16_t GY_Stream_ReadShort(GY_Stream *stream, GY_Error *error) {
  return static_cast<uint16_t>(read_number<2, false>(stream, error));
}
// Three bytes, most significant first: 01 00 02 gives 65538.
uint32_t GY_Stream_ReadOffset(GY_Stream *stream, GY_Error *error) { return read_number<3, false>(stream, error); }
uint32_t GY_Stream_ReadLong(GY_Stream *stream, GY_Error *error) { return read_number<4, false>(stream, error); }
uint16_t GY_Stream_ReadShortLE(GY_Stream *stream, GY_Error *error) {
  return static_cast<uint16_t>(read_number<2, true>(stream, error));
}
uint32_t GY_Stream_ReadLongLE(GY_Stream *stream, GY_Error *error) { return read_number<4, true>(stream, error); }

// One frame at a time: on a read stream a second enter would overwrite base, the only pointer to
// the first copy, so exit or extract the open frame first.
GY_Error GY_Stream_EnterFrame(GY_Stream *stream, unsigned long count) {
  if (stream->pos > stream->size || count > stream->size - stream->pos) return GY_Err_Invalid_Stream_Operation;
  if (is_memory(stream)) {
    stream->cursor = stream->base + stream->pos;
  } else {
    // A read stream keeps the frame's copy in base until the frame ends; a frame of nothing has none.
    GY_Error error;
    auto *copy = static_cast<uint8_t *>(gy_mem_qalloc(stream->memory, static_cast<long>(count), &error));
    if (error) return error;
    if (read_at(stream, stream->pos, copy, count) != count) {
      gy_mem_free(stream->memory, copy);
      return GY_Err_Invalid_Stream_Operation;
    }
    stream->base = copy;
    stream->cursor = copy;
  }
  stream->limit = stream->cursor + count;
  // pos jumps past the whole frame at once, so leaving the frame needs no seek and bytes left
  // unread in it are skipped: entering 6 bytes at 10 puts pos at 16.
  stream->pos += count;
  return GY_Err_Ok;
}

// Frees base only for a read stream; for a memory stream base is the block itself and must stay.
// Calling it again with no frame open is harmless.
void GY_Stream_ExitFrame(GY_Stream *stream) {
  if (!is_memory(stream) && stream->base) {
    gy_mem_free(stream->memory, stream->base);
    stream->base = nullptr;
  }
  stream->cursor = nullptr;
  stream->limit = nullptr;
}

// Hands over the frame's bytes and leaves no frame open. For a memory stream the pointer leads
// into the block and lives only as long as that does; for a read stream it is a copy to give back
// through GY_Stream_ReleaseFrame on the same stream.
GY_Error GY_Stream_ExtractFrame(GY_Stream *stream, unsigned long count, const uint8_t **pbytes) {
  *pbytes = nullptr;
  GY_Error error = GY_Stream_EnterFrame(stream, count);
  if (error) return error;
  *pbytes = stream->cursor;
  if (!is_memory(stream)) stream->base = nullptr;  // the caller owns the copy now
  stream->cursor = nullptr;
  stream->limit = nullptr;
  return GY_Err_Ok;
}

void GY_Stream_ReleaseFrame(GY_Stream *stream, const uint8_t **pbytes) {
  if (!is_memory(stream)) gy_mem_free(stream->memory, *pbytes);
  *pbytes = nullptr;
}

uint8_t GY_Stream_GetChar(GY_Stream *stream) { return static_cast<uint8_t>(get_number<1, false>(stream)); }
uint16_t GY_Stream_GetShort(GY_Stream *stream) { return static_cast<uint16_t>(get_number<2, false>(stream)); }
uint16_t GY_Stream_GetShortLE(GY_Stream *stream) { return static_cast<uint16_t>(get_number<2, true>(stream)); }
uint32_t GY_Stream_GetLong(GY_Stream *stream) { return get_number<4, false>(stream); }
uint32_t GY_Stream_GetLongLE(GY_Stream *stream) { return get_number<4, true>(stream); }

// Walks a field table up to its END entry, decoding values from the frame into record at each
// entry's offset. The table must open its own frame with START before any field, as one entered by
// the caller does not count. On an error, fields decoded earlier stay written in record.
GY_Error GY_Stream_ReadFields(GY_Stream *stream, const GY_Frame_Field *fields, void *record) {
  bool framed = false;
  GY_Error error = GY_Err_Ok;
  auto *out = static_cast<uint8_t *>(record);
  for (; fields->value != GY_FRAME_OP_END; ++fields) {
    uint32_t value = 0;
    bool is_signed = false;
    switch (fields->value) {
      case GY_FRAME_OP_START:
        // A table may hold several STARTs; each closes the previous frame, so a failed enter just
        // below can return directly with nothing left open.
        if (framed) GY_Stream_ExitFrame(stream);
        error = GY_Stream_EnterFrame(stream, fields->count);
        if (error) return error;
        framed = true;
        continue;
      case GY_FRAME_OP_BYTES:
      case GY_FRAME_OP_SKIP:
        if (!framed || static_cast<unsigned long>(stream->limit - stream->cursor) < fields->count) {
          error = GY_Err_Invalid_Stream_Operation;
          goto done;
        }
        if (fields->value == GY_FRAME_OP_BYTES) std::memcpy(out + fields->offset, stream->cursor, fields->count);
        stream->cursor += fields->count;
        continue;
      default: break;
    }
    {
      int width = 0;
      // Signed operations set the flag and fall through to their unsigned twin for the width. An
      // operation not named here is read as four unsigned bytes.
      switch (fields->value) {
        case GY_FRAME_OP_SCHAR: is_signed = true; [[fallthrough]];
        case GY_FRAME_OP_BYTE: width = 1; break;
        case GY_FRAME_OP_SHORT:
        case GY_FRAME_OP_SHORT_LE: is_signed = true; [[fallthrough]];
        case GY_FRAME_OP_USHORT:
        case GY_FRAME_OP_USHORT_LE: width = 2; break;
        case GY_FRAME_OP_OFF3: is_signed = true; [[fallthrough]];
        case GY_FRAME_OP_UOFF3: width = 3; break;
        case GY_FRAME_OP_LONG:
        case GY_FRAME_OP_LONG_LE: is_signed = true; [[fallthrough]];
        default: width = 4; break;
      }
      if (!framed || stream->limit - stream->cursor < width) {
        error = GY_Err_Invalid_Stream_Operation;
        goto done;
      }
      // Relies on the little-endian operations being numbered together, from USHORT_LE to LONG_LE.
      bool little = fields->value >= GY_FRAME_OP_USHORT_LE && fields->value <= GY_FRAME_OP_LONG_LE;
      for (int i = 0; i < width; ++i) value |= uint32_t(stream->cursor[little ? i : width - 1 - i]) << (8 * i);
      stream->cursor += width;
      // Extends the sign to 32 bits: the short 0xFFFE has bit 15 set and becomes 0xFFFFFFFE, or
      // -2. Width 4 is left out because it needs no extension and a shift by 32 is undefined.
      if (is_signed && width < 4 && (value >> (8 * width - 1)) & 1) value |= ~0u << (8 * width);
    }
    // size is the width of the record's member, not of the stored value, so a two-byte field may
    // fill a four-byte member. memcpy writes in native byte order and asks no alignment of the
    // offset.
    switch (fields->size) {
      case 1: out[fields->offset] = static_cast<uint8_t>(value); break;
      case 2: {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(out + fields->offset, &v, 2);
        break;
      }
      default: std::memcpy(out + fields->offset, &value, 4); break;
    }
  }
done:
  if (framed) GY_Stream_ExitFrame(stream);
  return error;
}

}  // extern "C"

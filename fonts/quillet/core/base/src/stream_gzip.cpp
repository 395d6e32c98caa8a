// gzip-wrapped fonts: an inflating stream over a source stream through squeeze, and the stream the face opener
// gives the drivers when no driver recognises the data but it starts with the gzip magic, which inflates only
// as far as they read (a file no driver takes costs its first few kilobytes, not its whole inflated size).
#include <initializer_list>

#include "decoded_stream.h"
#include "squeeze.h"

namespace {

constexpr unsigned kInputSize = 4096;
constexpr uint8_t kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10;
constexpr uint8_t kReservedFlags = 0xE0;

void *z_alloc(void *user, uint32_t count, uint32_t size) {
  auto *memory = static_cast<GY_Memory *>(user);
  unsigned long long bytes = static_cast<unsigned long long>(count) * size;
  if (bytes == 0 || bytes > 0x7FFFFFFFull) return nullptr;
  return memory->alloc(memory, static_cast<long>(bytes));
}
void z_free(void *user, void *block) {
  auto *memory = static_cast<GY_Memory *>(user);
  if (block) memory->free(memory, block);
}

// Offset of the deflate data behind a gzip member header at the source's start, or an error.
GY_Error read_gzip_header(GY_Stream *source, unsigned long *data_start) {
  uint8_t head[10];
  if (GY_Stream_ReadAt(source, 0, head, sizeof head)) return GY_Err_Invalid_Stream_Operation;
  if (head[0] != 0x1F || head[1] != 0x8B || head[2] != 8 || (head[3] & kReservedFlags))
    return GY_Err_Invalid_File_Format;
  uint8_t flags = head[3];
  GY_Error error = GY_Err_Ok;
  if (flags & kFlagExtra) {
    uint16_t len = GY_Stream_ReadShortLE(source, &error);
    if (error || GY_Stream_Skip(source, len)) return GY_Err_Invalid_Stream_Operation;
  }
  for (uint8_t flag : {kFlagName, kFlagComment}) {
    if (!(flags & flag)) continue;
    uint8_t c;
    do {
      c = GY_Stream_ReadChar(source, &error);
      if (error) return error;
    } while (c);
  }
  if ((flags & kFlagHeaderCrc) && GY_Stream_Skip(source, 2)) return GY_Err_Invalid_Stream_Operation;
  *data_start = GY_Stream_Pos(source);
  return GY_Err_Ok;
}

struct GzipDecoder {
  GY_Stream *source;
  GY_Memory *memory;
  unsigned long data_start;
  unsigned long input_pos;  // next source byte to hand to inflate
  bool ended;
  bool out_of_memory;  // inflating, or reading the source, once lacked memory
  z_stream_rec z;
  uint8_t input[kInputSize];

  GY_Error restart() {
    if (inflateReset(&z) != STATUS_OK) return GY_Err_Invalid_Stream_Operation;
    input_pos = data_start;
    z.in_left = 0;
    ended = false;
    return GY_Err_Ok;
  }

  unsigned long produce(uint8_t *out, unsigned long max) {
    if (ended) return 0;
    z.out_ptr = out;
    z.out_left = static_cast<uint32_t>(max);
    while (z.out_left > 0) {
      if (z.in_left == 0) {
        unsigned long got = 0;
        if (input_pos < source->size) {
          got = source->size - input_pos < kInputSize ? source->size - input_pos : kInputSize;
          if (GY_Stream_ReadAt(source, input_pos, input, got)) got = 0;
        }
        if (got == 0) {
          out_of_memory |= gy_stream_out_of_memory(source);
          break;
        }
        input_pos += got;
        z.in_ptr = input;
        z.in_left = static_cast<uint32_t>(got);
      }
      int status = inflate(&z, FLUSH_NONE);
      if (status == STATUS_MEMORY_ERROR) out_of_memory = true;
      if (status != STATUS_OK) {
        ended = true;  // the end of the member, or bad data: what was inflated stays readable
        break;
      }
    }
    return max - z.out_left;
  }

  void finish() { inflateEnd(&z); }
};

using GzipStream = gy::DecodedStream<GzipDecoder>;

// A gzip-wrapped font: the bytes inflated so far are kept, and a read past them inflates on up to its end.
struct GzipFont {
  GY_Stream inflated;  // the decoding view of the source, read forwards only
  GY_Stream *source;
  bool owns_source;
  uint8_t *data;
  unsigned long held, capacity, limit;
  bool out_of_memory;  // growing the held bytes, or inflating them, once lacked memory

  // Holds the first `want` bytes if the member has them (and the limit allows): false when it cannot.
  bool hold(unsigned long want) {
    GY_Memory *memory = inflated.memory;
    while (held < want) {
      if (held == capacity) {
        if (capacity >= limit) return false;
        unsigned long grown = capacity ? capacity * 2 : 65536;
        if (grown > limit) grown = limit;
        GY_Error error = GY_Err_Ok;
        data = static_cast<uint8_t *>(
            gy_mem_qrealloc(memory, 1, static_cast<long>(capacity), static_cast<long>(grown), data, &error));
        if (error) {
          out_of_memory = true;
          return false;
        }
        capacity = grown;
      }
      unsigned long got = inflated.read(&inflated, held, data + held, capacity - held);
      if (got == 0) {
        out_of_memory |= gy_stream_out_of_memory(&inflated);
        return false;
      }
      held += got;
    }
    return true;
  }

  static unsigned long io(GY_Stream *stream, unsigned long offset, uint8_t *buffer, unsigned long count) {
    auto *self = static_cast<GzipFont *>(stream->descriptor.pointer);
    if (offset > stream->size) return 0;
    if (count > stream->size - offset) count = stream->size - offset;
    self->hold(offset + count);
    if (offset >= self->held) return 0;
    unsigned long n = self->held - offset < count ? self->held - offset : count;
    std::memcpy(buffer, self->data + offset, n);
    return n;
  }

  static void close(GY_Stream *stream) {
    auto *self = static_cast<GzipFont *>(stream->descriptor.pointer);
    GY_Memory *memory = stream->memory;
    GY_Stream_Close(&self->inflated);
    gy_mem_free(memory, self->data);
    if (self->owns_source) {
      GY_Stream_Close(self->source);
      gy_mem_free(memory, self->source);
    }
    gy_mem_free(memory, self);
    stream->descriptor.pointer = nullptr;
  }
};

}  // namespace

extern "C" {

GY_Error GY_Stream_OpenGzip(GY_Stream *stream, GY_Stream *source) {
  if (!stream || !source) return GY_Err_Invalid_Argument;
  unsigned long data_start = 0;
  GY_Error error = read_gzip_header(source, &data_start);
  if (error) return error;
  GY_Memory *memory = source->memory ? source->memory : stream->memory;
  if (!memory) return GY_Err_Invalid_Argument;
  auto *state = static_cast<GzipStream *>(gy_mem_alloc(memory, sizeof(GzipStream), &error));
  if (error) return error;
  GzipDecoder &d = state->decoder;
  d.source = source;
  d.memory = memory;
  d.data_start = data_start;
  d.input_pos = data_start;
  d.out_of_memory = false;
  d.z.alloc_hook = z_alloc;
  d.z.free_hook = z_free;
  d.z.hook_user = memory;
  int status = inflateInit2_(&d.z, -SQ_MAX_WINDOW_BITS, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec)));
  if (status != STATUS_OK) {
    gy_mem_free(memory, state);
    return status == STATUS_MEMORY_ERROR ? GY_Err_Out_Of_Memory : GY_Err_Invalid_File_Format;
  }
  // The trailer's length (modulo 2^32) sizes the stream; a wrong one only makes reads past the data short.
  unsigned long size = 0x7FFFFFFF;
  uint8_t trailer[4];
  if (source->size >= data_start + 8 && !GY_Stream_ReadAt(source, source->size - 4, trailer, 4)) {
    unsigned long isize = trailer[0] | trailer[1] << 8 | trailer[2] << 16 |
                          static_cast<unsigned long>(trailer[3]) << 24;
    if (isize > 0 && isize <= 0x7FFFFFFF) size = isize;
  }
  gy::open_decoded(stream, state, memory, size);
  return GY_Err_Ok;
}

GY_Error gy_gzip_open_font(GY_Stream *stream, GY_Stream *source, bool owns_source, GY_Memory *memory,
                           unsigned long limit) {
  GY_Error error = GY_Err_Ok;
  auto *font = static_cast<GzipFont *>(gy_mem_alloc(memory, sizeof(GzipFont), &error));
  if (error) return error;
  std::memset(&font->inflated, 0, sizeof font->inflated);
  font->inflated.memory = memory;
  GY_Memory *saved = source->memory;
  if (!source->memory) source->memory = memory;
  error = GY_Stream_OpenGzip(&font->inflated, source);
  source->memory = saved;
  if (error) {
    gy_mem_free(memory, font);
    return error;
  }
  font->source = source;
  font->owns_source = owns_source;
  font->data = nullptr;
  font->held = font->capacity = 0;
  font->out_of_memory = false;
  font->limit = limit;
  std::memset(stream, 0, sizeof(*stream));
  stream->memory = memory;
  stream->size = font->inflated.size < limit ? font->inflated.size : limit;
  stream->descriptor.pointer = font;
  stream->read = GzipFont::io;
  stream->close = GzipFont::close;
  return GY_Err_Ok;
}

bool gy_stream_out_of_memory(const GY_Stream *stream) {
  if (stream->read == GzipStream::io)
    return static_cast<const GzipStream *>(stream->descriptor.pointer)->decoder.out_of_memory;
  if (stream->read == GzipFont::io) return static_cast<const GzipFont *>(stream->descriptor.pointer)->out_of_memory;
  return false;
}

}  // extern "C"

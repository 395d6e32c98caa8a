/*
 * Encodes document bytes as ASCII85, deflate or LZW. The first two are output streams placed in
 * front of a caller's stream: the write callback encodes what it can and holds back the rest, and
 * the close callback flushes that remainder and ends the encoded data. Both hand on the status of
 * the stream they write into, so a failed output shows in the result of the next write or close.
 * LZW has no stream: it takes the whole input at once and packs its codes into a growing bit
 * buffer, finding known strings through a hash table.
 */
#include "filters.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "suite/checked.h"

namespace {

// ---- ASCII85 ----

struct base85_stream {
  // Must stay the first member: the callbacks receive a pointer to it and cast that back to the
  // whole record.
  canvas_output_stream_t base;
  canvas_output_stream_t *output;
  // Bytes of an unfinished group, carried from one write to the next; between writes pending is 0
  // to 3.
  unsigned char four_tuple[4];
  int pending;
};

constexpr uint32_t kBase85Squared = 85 * 85;
// Bounds the stack buffer in base85_write: 512 groups are 2048 bytes in and at most 2560
// characters out.
constexpr int kGroupsPerWrite = 512;

// The five digits of a big-endian group, as two short division chains (by 85 squared first, then the
// quotient and the remainder split apart) rather than five divisions in a row.
void expand_four_tuple_to_five(uint32_t value, char five_tuple[5]) {
  // For the bytes "Man " the value is 1298230816: high is 179685 and low 6691, top is 24 and
  // middle 6285, so the digits are 24, 73, 80, 78 and 61, written as "9jqo^".
  uint32_t high = value / kBase85Squared;  // below 594,449: three digits
  uint32_t low = value - high * kBase85Squared;
  uint32_t top = high / kBase85Squared;
  uint32_t middle = high - top * kBase85Squared;
  five_tuple[0] = static_cast<char>(top + '!');
  five_tuple[1] = static_cast<char>(middle / 85 + '!');
  five_tuple[2] = static_cast<char>(middle % 85 + '!');
  five_tuple[3] = static_cast<char>(low / 85 + '!');
  five_tuple[4] = static_cast<char>(low % 85 + '!');
}

uint32_t load_group(const unsigned char *bytes) {
  // Shifting byte by byte gives the same value on any host byte order, and widening to unsigned
  // first keeps a top byte of 128 or more out of the sign bit.
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Encodes whole groups into `out`; an all-zero group is the single "z". Returns the characters written.
size_t encode_groups(const unsigned char *bytes, size_t groups, char *out) {
  // The caller provides five characters of room for each group, the most a group can take.
  char *p = out;
  for (size_t i = 0; i < groups; ++i) {
    uint32_t value = load_group(bytes + 4 * i);
    if (value == 0) {
      *p++ = 'z';
    } else {
      expand_four_tuple_to_five(value, p);
      p += 5;
    }
  }
  return static_cast<size_t>(p - out);
}

canvas_status_t base85_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<base85_stream *>(base);
  char out[kGroupsPerWrite * 5];
  // Completes the group left by the previous write. The loop ends with either no pending bytes or
  // no input left, and the copy at the end of the function relies on that.
  while (stream->pending != 0 && length != 0) {
    stream->four_tuple[stream->pending++] = *data++;
    --length;
    if (stream->pending == 4) {
      _canvas_output_stream_write(stream->output, out,
                                  static_cast<unsigned int>(encode_groups(stream->four_tuple, 1, out)));
      stream->pending = 0;
    }
  }
  // Whole groups are encoded straight from the caller's data. With 3 bytes pending and 10 written,
  // one byte completes the old group, eight form two groups here and one is kept.
  size_t groups = length / 4;
  while (groups != 0) {
    size_t step = groups < kGroupsPerWrite ? groups : kGroupsPerWrite;
    _canvas_output_stream_write(stream->output, out, static_cast<unsigned int>(encode_groups(data, step, out)));
    data += 4 * step;
    length -= static_cast<unsigned int>(4 * step);
    groups -= step;
  }
  // Either pending is 0 and fewer than four bytes remain, or nothing remains, so the copy stays
  // inside four_tuple.
  std::memcpy(stream->four_tuple + stream->pending, data, length);
  stream->pending += static_cast<int>(length);
  return stream->output->status;
}

canvas_status_t base85_close(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<base85_stream *>(base);
  // A final group of n bytes is padded with zeros and written as its first n + 1 characters. It
  // bypasses encode_groups because the "z" form stands for four whole bytes: a single zero byte
  // must come out as "!!".
  if (stream->pending != 0) {
    std::memset(stream->four_tuple + stream->pending, 0, 4 - stream->pending);
    char five_tuple[5];
    expand_four_tuple_to_five(load_group(stream->four_tuple), five_tuple);
    _canvas_output_stream_write(stream->output, five_tuple, stream->pending + 1);
  }
  _canvas_output_stream_write(stream->output, "~>", 2);
  return stream->output->status;
}

// ---- deflate ----

constexpr unsigned int kDeflateBufferSize = sizeof(canvas_deflate_stream_t::input);
using deflate_stream = canvas_deflate_stream_t;

bool compressor_ok(deflate_stream *stream, int result) {
  if (result == STATUS_OK || result == STATUS_STREAM_END) return true;
  // The flag is never cleared, so after one compressor error the deflate loops do no more work and
  // later calls report the failure.
  stream->failed = true;
  return false;
}

void write_output(deflate_stream *stream, unsigned int length) {
  _canvas_output_stream_write(stream->output, stream->output_buffer, length);
  // The compressor needs the full buffer again after each hand-over, or it would have no room to
  // go on.
  stream->zlib.out_ptr = stream->output_buffer;
  stream->zlib.out_left = kDeflateBufferSize;
}

// Each loop also stops on a compressor error or a failed output, where it could otherwise spin for ever.
void deflate_buffer(deflate_stream *stream, bool finish) {
  if (!finish) {
    // Output is passed on only when the buffer is full; a partly filled buffer waits for the next
    // call or for the close.
    while (stream->zlib.in_left != 0 && !stream->failed && stream->output->status == CANVAS_STATUS_SUCCESS) {
      if (!compressor_ok(stream, deflate(&stream->zlib, FLUSH_NONE))) break;
      if (stream->zlib.out_left == 0) write_output(stream, kDeflateBufferSize);
    }
  } else {
    while (!stream->failed && stream->output->status == CANVAS_STATUS_SUCCESS) {
      int result = deflate(&stream->zlib, FLUSH_FINISH);
      if (!compressor_ok(stream, result)) break;
      // While finishing, each round hands over whatever was produced: with out_left at 16000 that
      // is 384 bytes.
      write_output(stream, kDeflateBufferSize - stream->zlib.out_left);
      if (result == STATUS_STREAM_END && stream->zlib.in_left == 0) break;
    }
  }
  // The pointer has moved past the consumed bytes, or into the caller's data after a large write.
  // Buffered writes collect from the start of input, so it has to point there again.
  stream->zlib.in_ptr = stream->input;
}

canvas_status_t deflate_result(deflate_stream *stream) {
  if (stream->failed) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return stream->output->status;
}

canvas_status_t deflate_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *stream = reinterpret_cast<deflate_stream *>(base);
  if (stream->zlib.in_left == 0 && length >= kDeflateBufferSize) {
    // Nothing collected: the compressor reads a large write in place (its output does not depend on how the
    // input is cut), saving the copy.
    stream->zlib.in_ptr = data;
    stream->zlib.in_left = length;
    deflate_buffer(stream, false);
    stream->zlib.in_left = 0;  // only short of zero when the output or the compressor failed
    return deflate_result(stream);
  }
  // A failed output leaves the buffer undrained: stop then, or the copy below would make no progress.
  while (length != 0 && !stream->failed && stream->output->status == CANVAS_STATUS_SUCCESS) {
    // Between calls in_left doubles as the fill level of input. With 10000 bytes held and 10000
    // written, 6384 fill the buffer and are compressed, and the other 3616 start it afresh.
    unsigned int count = kDeflateBufferSize - stream->zlib.in_left;
    if (count > length) count = length;
    std::memcpy(stream->input + stream->zlib.in_left, data, count);
    data += count;
    length -= count;
    stream->zlib.in_left += count;
    if (stream->zlib.in_left == kDeflateBufferSize) deflate_buffer(stream, false);
  }
  return deflate_result(stream);
}

canvas_status_t deflate_close(canvas_output_stream_t *base) {
  auto *stream = reinterpret_cast<deflate_stream *>(base);
  deflate_buffer(stream, true);
  // Runs after a failure too, so that the compressor's own memory is released.
  deflateEnd(&stream->zlib);
  return deflate_result(stream);
}

// ---- LZW ----

constexpr int kLzwClear = 256;
constexpr int kLzwEod = 257;
// Codes below 256 stand for single bytes and 256 and 257 are control codes, so strings are
// numbered from here.
constexpr int kLzwFirst = 258;
constexpr int kLzwBitsMin = 9;
constexpr int kLzwBitsMax = 12;
// Twice the 4096 codes and a power of two: slots are found by a multiplicative hash and a mask.
constexpr uint32_t kLzwTableBits = 13;
constexpr uint32_t kLzwTableSize = 1u << kLzwTableBits;

// Packs codes of varying width into bytes, highest bit first. An error status is final: data has
// been freed and is null, and further codes are ignored.
struct lzw_buf {
  canvas_status_t status;
  unsigned char *data;
  size_t capacity;
  size_t used;
  // The low pending_bits bits are still to be written; bits above them have gone out already and
  // are ignored. At most 7 wait between successful calls, so adding a 12-bit code needs 19.
  uint32_t pending;
  int pending_bits;
};

void lzw_buf_grow(lzw_buf *buf) {
  size_t capacity = 0;
  void *grown = suite::checked_mul(buf->capacity, size_t{2}, capacity) ? std::realloc(buf->data, capacity) : nullptr;
  // A failed realloc leaves the old block allocated, so it is freed here and the caller has
  // nothing to clean up.
  if (grown == nullptr) {
    std::free(buf->data);
    buf->data = nullptr;
    buf->status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return;
  }
  buf->data = static_cast<unsigned char *>(grown);
  buf->capacity = capacity;
}

inline void lzw_buf_store_bits(lzw_buf *buf, int value, int num_bits) {
  assert(value <= (1 << num_bits) - 1);
  if (buf->status != CANVAS_STATUS_SUCCESS) return;
  // Storing 256 in 9 bits writes 0x80 and keeps one zero bit; storing 65 in 9 bits then writes
  // 0x10 and keeps the two bits 01.
  buf->pending = (buf->pending << num_bits) | static_cast<uint32_t>(value);
  buf->pending_bits += num_bits;
  while (buf->pending_bits >= 8) {
    if (buf->used == buf->capacity) {
      lzw_buf_grow(buf);
      if (buf->status != CANVAS_STATUS_SUCCESS) return;
    }
    buf->data[buf->used++] = static_cast<unsigned char>(buf->pending >> (buf->pending_bits - 8));
    buf->pending_bits -= 8;
  }
}

void lzw_buf_store_pending(lzw_buf *buf) {
  assert(buf->pending_bits < 8);
  if (buf->pending_bits == 0) return;
  // Zero bits fill up the last byte, which makes the store above write it out.
  lzw_buf_store_bits(buf, 0, 8 - buf->pending_bits);
}

// The slot holding `key`, or the free slot where it would go (the table is never more than half full).
inline uint32_t *lzw_lookup(uint32_t *table, uint32_t key, bool *found) {
  // A slot holds a string's code in its top 12 bits and the key in the low 20. Byte 65 followed by
  // 66 has key 0x4142, and under code 258 its slot is 0x10204142. Codes start at 258, so a used
  // slot is never 0 and 0 can mean free.
  uint32_t index = (key * 2654435761u) >> (32 - kLzwTableBits);
  while (true) {
    const uint32_t slot = table[index];
    if (slot == 0) break;
    if ((slot & 0xfffff) == key) {
      *found = true;
      return &table[index];
    }
    // Linear probing, wrapping at the end of the table; it ends because free slots always remain.
    index = (index + 1) & (kLzwTableSize - 1);
  }
  *found = false;
  return &table[index];
}

}  // namespace

canvas_output_stream_t *_canvas_base85_stream_create(canvas_output_stream_t *output) {
  if (output->status != CANVAS_STATUS_SUCCESS) return _canvas_output_stream_create_in_error(output->status);
  auto *stream = static_cast<base85_stream *>(std::calloc(1, sizeof(base85_stream)));
  if (stream == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_output_stream_nil;
  }
  _canvas_output_stream_init(&stream->base, base85_write, base85_close);
  // The output is borrowed: it must outlive this stream, whose close still writes to it.
  stream->output = output;
  return &stream->base;
}

canvas_output_stream_t *_canvas_deflate_stream_create(canvas_output_stream_t *output) {
  if (output->status != CANVAS_STATUS_SUCCESS) return _canvas_output_stream_create_in_error(output->status);
  auto *stream = static_cast<deflate_stream *>(std::calloc(1, sizeof(deflate_stream)));
  if (stream == nullptr ||
      deflateInit_(&stream->zlib, -1, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec))) != STATUS_OK) {
    std::free(stream);
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_output_stream_nil;
  }
  _canvas_output_stream_init(&stream->base, deflate_write, deflate_close);
  stream->output = output;
  stream->zlib.in_ptr = stream->input;
  stream->zlib.in_left = 0;
  stream->zlib.out_ptr = stream->output_buffer;
  stream->zlib.out_left = kDeflateBufferSize;
  return &stream->base;
}

unsigned char *_canvas_lzw_compress(const unsigned char *data, unsigned long *length) {
  if (*length == 0) return nullptr;
  // The input's size is just the first guess for the output; lzw_buf_store_bits doubles it when
  // needed.
  lzw_buf buf = {CANVAS_STATUS_SUCCESS, static_cast<unsigned char *>(std::malloc(*length)), *length, 0, 0, 0};
  if (buf.data == nullptr) {
    *length = 0;
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  uint32_t table[kLzwTableSize] = {};
  int code_next = kLzwFirst;
  int code_bits = kLzwBitsMin;
  const unsigned char *in = data;
  const unsigned char *end = data + *length;
  lzw_buf_store_bits(&buf, kLzwClear, code_bits);
  // Each round writes the code of the longest known string and records that string plus the next
  // byte as a new one. "AAAA" gives 256, 65, 258, 65, 257: five 9-bit codes, padded to 6 bytes.
  while (true) {
    // A byte is left in every round: the input is not empty, and a round that does not end the
    // loop has put one back.
    int prev = *in++;
    int next = 0;
    uint32_t *slot = nullptr;
    while (in < end) {
      next = *in++;
      uint32_t key = (static_cast<uint32_t>(prev) << 8 | static_cast<uint32_t>(next)) & 0xfffff;
      bool found = false;
      slot = lzw_lookup(table, key, &found);
      if (!found) {
        --in;  // next begins the following string
        break;
      }
      // The string so far plus this byte is known, so its code becomes the prefix to extend.
      prev = static_cast<int>(*slot >> 20);
      slot = nullptr;
    }
    lzw_buf_store_bits(&buf, prev, code_bits);
    if (slot == nullptr) break;  // the input ended inside a known string
    *slot = static_cast<uint32_t>(code_next) << 20 | static_cast<uint32_t>(prev) << 8 | static_cast<uint32_t>(next);
    // Assigning code 511 makes code_next 512, so the next code has 10 bits. After code 4095 the
    // width would pass 12 bits, so a clear code is sent and the numbering starts over.
    ++code_next;
    if (code_next > (1 << code_bits) - 1) {
      if (++code_bits > kLzwBitsMax) {
        std::memset(table, 0, sizeof table);
        lzw_buf_store_bits(&buf, kLzwClear, kLzwBitsMax);
        code_bits = kLzwBitsMin;
        code_next = kLzwFirst;
      }
    }
  }
  // The decoder adds an entry for the last data code too (unless it was the first since a clear), and that
  // entry may widen the code the end of data comes in.
  if (code_next != kLzwFirst && code_next + 1 >= (1 << code_bits) && code_bits < kLzwBitsMax) ++code_bits;
  // With code_next at 511 this code goes out in 10 bits, not 9.
  lzw_buf_store_bits(&buf, kLzwEod, code_bits);
  lzw_buf_store_pending(&buf);
  if (buf.status != CANVAS_STATUS_SUCCESS) {
    *length = 0;
    return nullptr;
  }
  *length = buf.used;
  return buf.data;
}

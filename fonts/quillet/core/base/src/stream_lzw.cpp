// Unix compress (.Z) streams: an LZW decoder of codes 9 to 16 bits wide, read least significant bit first
// in groups of eight codes; a change of width or a clear code drops the rest of the current group, as the
// format's writer does. A code beyond the table ends the data.
#include "decoded_stream.h"

namespace {

constexpr unsigned kFirstFree = 257;  // in block mode 256 is the clear code
constexpr unsigned kClear = 256;
constexpr unsigned kInitBits = 9;
constexpr unsigned kMaxBitsLimit = 16;
constexpr uint8_t kBlockMode = 0x80, kBitsMask = 0x1F;
constexpr unsigned kTableSize = 1u << kMaxBitsLimit;

struct LzwDecoder {
  GY_Stream *source;
  unsigned long input_pos;
  unsigned max_bits;
  bool block_mode;
  // code reader
  uint8_t group[kMaxBitsLimit];  // one group: eight codes of n_bits bits
  unsigned group_bits;  // bits usable in group
  unsigned group_offset;  // next bit in group
  unsigned n_bits;
  unsigned max_code;
  bool clear_pending;
  // dictionary
  unsigned free_ent;
  int old_code;  // -1 before the first code
  uint8_t fin_char;
  bool ended;
  unsigned stack_top;  // the string being emitted is stack[emit_from .. stack_top)
  unsigned emit_from;
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t stack[kTableSize];

  GY_Error restart() {
    input_pos = 3;
    n_bits = kInitBits;
    max_code = code_limit();
    free_ent = block_mode ? kFirstFree : 256;
    group_bits = group_offset = 0;
    clear_pending = false;
    old_code = -1;
    ended = false;
    stack_top = emit_from = 0;
    for (unsigned c = 0; c < 256; ++c) suffix[c] = static_cast<uint8_t>(c);
    return GY_Err_Ok;
  }

  // The largest code of the current width; at the widest, the table's end never widens it further.
  unsigned code_limit() const { return n_bits >= max_bits ? (1u << max_bits) : (1u << n_bits) - 1; }

  // The next code, or -1 at the end of the input.
  int next_code() {
    if (clear_pending || group_offset >= group_bits || free_ent > max_code) {
      if (free_ent > max_code) {
        ++n_bits;
        max_code = code_limit();
      }
      if (clear_pending) {
        n_bits = kInitBits;
        max_code = code_limit();
        clear_pending = false;
      }
      unsigned long want = n_bits;
      unsigned long have = input_pos < source->size ? source->size - input_pos : 0;
      if (have < want) want = have;
      if (want == 0 || GY_Stream_ReadAt(source, input_pos, group, want)) return -1;
      input_pos += want;
      group_offset = 0;
      // only whole codes count
      if (want * 8 < n_bits) return -1;
      group_bits = static_cast<unsigned>(want * 8) - (n_bits - 1);
    }
    unsigned code = 0;
    for (unsigned i = 0; i < n_bits; ++i) {
      unsigned bit = group_offset + i;
      code |= ((group[bit >> 3] >> (bit & 7)) & 1u) << i;
    }
    group_offset += n_bits;
    return static_cast<int>(code);
  }

  // Decodes one code into the stack; false at the end or on bad data.
  bool decode_one() {
    int code = next_code();
    if (code < 0) return false;
    if (old_code < 0) {
      if (code >= 256) return false;
      old_code = code;
      fin_char = static_cast<uint8_t>(code);
      stack[stack_top++] = fin_char;
      return true;
    }
    if (block_mode && code == static_cast<int>(kClear)) {
      clear_pending = true;
      free_ent = kFirstFree - 1;
      code = next_code();
      if (code < 0) return false;
    }
    unsigned in_code = static_cast<unsigned>(code);
    unsigned c = in_code;
    if (c > free_ent || (c == free_ent && old_code < 0)) return false;  // beyond the table
    unsigned start = stack_top;
    if (c == free_ent) {  // the KwKwK case: the previous string and its first byte
      stack[stack_top++] = fin_char;
      c = static_cast<unsigned>(old_code);
    }
    while (c >= 256) {
      if (stack_top >= kTableSize) return false;
      stack[stack_top++] = suffix[c];
      c = prefix[c];
    }
    if (stack_top >= kTableSize) return false;
    fin_char = suffix[c];
    stack[stack_top++] = fin_char;
    // the string came out last byte first: turn it round so the stack's top is its first byte
    for (unsigned i = start, j = stack_top - 1; i < j; ++i, --j) {
      uint8_t t = stack[i];
      stack[i] = stack[j];
      stack[j] = t;
    }
    if (free_ent < (1u << max_bits)) {
      prefix[free_ent] = static_cast<uint16_t>(old_code);
      suffix[free_ent] = fin_char;
      ++free_ent;
    }
    old_code = static_cast<int>(in_code);
    return true;
  }

  unsigned long produce(uint8_t *out, unsigned long max) {
    unsigned long n = 0;
    while (n < max) {
      if (stack_top == 0) {
        if (ended) break;
        if (!decode_one()) {
          ended = true;
          break;
        }
      }
      unsigned long take = stack_top - emit_from;
      if (take > max - n) take = max - n;
      std::memcpy(out + n, stack + emit_from, take);
      n += take;
      emit_from += static_cast<unsigned>(take);
      if (emit_from == stack_top) stack_top = emit_from = 0;
    }
    return n;
  }

  void finish() {}
};

using LzwStream = gy::DecodedStream<LzwDecoder>;

}  // namespace

extern "C" GY_Error GY_Stream_OpenLZW(GY_Stream *stream, GY_Stream *source) {
  if (!stream || !source) return GY_Err_Invalid_Argument;
  uint8_t head[3];
  if (GY_Stream_ReadAt(source, 0, head, 3)) return GY_Err_Invalid_Stream_Operation;
  if (head[0] != 0x1F || head[1] != 0x9D) return GY_Err_Invalid_File_Format;
  unsigned max_bits = head[2] & kBitsMask;
  if (max_bits < kInitBits || max_bits > kMaxBitsLimit) return GY_Err_Invalid_File_Format;
  GY_Memory *memory = source->memory ? source->memory : stream->memory;
  if (!memory) return GY_Err_Invalid_Argument;
  GY_Error error;
  auto *state = static_cast<LzwStream *>(gy_mem_alloc(memory, sizeof(LzwStream), &error));
  if (error) return error;
  state->decoder.source = source;
  state->decoder.max_bits = max_bits;
  state->decoder.block_mode = (head[2] & kBlockMode) != 0;
  state->decoder.restart();
  gy::open_decoded(stream, state, memory, 0x7FFFFFFF);
  return GY_Err_Ok;
}

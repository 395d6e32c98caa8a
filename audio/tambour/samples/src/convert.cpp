// Reading one sample's data into the driver's format: 8- or 16-bit, either byte order, signed or unsigned,
// delta-coded or Impulse Tracker compressed, optionally averaged down by the scale factor.
#include <cstring>

#include "core.h"

namespace tambour {
namespace {

constexpr uint32_t chunk_values = 2048;
// Either way a full block unpacks to 32768 bytes.
constexpr uint32_t it_block_values_8 = 32768;
constexpr uint32_t it_block_values_16 = 16384;

// Decoder position inside a compressed block. It outlives a single SL_Load call, since a block can
// span several chunks and calls.
struct it_block {
  uint32_t values_left = 0;  // 0: the next value starts a new block
  uint32_t bytes_left = 0;
  uint32_t bits = 0;  // unread bits, least significant first
  uint32_t bit_count = 0;
  uint32_t width = 0;
  int32_t accumulator = 0;
};

// There is one state for the whole loader, so samples are read one at a time: SL_Init, any number
// of SL_Load calls, then SL_Exit.
struct sample_state {
  int16_t *scratch = nullptr;  // chunk_values values
  int32_t unread = 0;
  int16_t delta = 0;
  it_block block;
} state;

// Once the block's bytes are used up, zero bits are supplied instead of reading on into the next
// block. Widths reach 17 at most, so no more than 16 + 8 = 24 bits are held and the 32-bit store
// does not overflow.
uint32_t take_bits(Tambour_Reader *r, uint32_t n) {
  while (state.block.bit_count < n) {
    uint32_t byte = 0;
    if (state.block.bytes_left > 0) {
      byte = static_cast<uint32_t>(r->Get(r)) & 0xFF;
      --state.block.bytes_left;
    }
    state.block.bits |= byte << state.block.bit_count;
    state.block.bit_count += 8;
  }
  uint32_t v = state.block.bits & ((1u << n) - 1);
  state.block.bits >>= n;
  state.block.bit_count -= n;
  return v;
}

// Moves the value's sign bit to the top and shifts back with sign: 5 in 3 bits becomes -3. The
// width must be 1 to 32.
int32_t sign_extend(uint32_t v, uint32_t bits) {
  uint32_t shift = 32 - bits;
  return static_cast<int32_t>(v << shift) >> shift;
}

void start_block(Tambour_Reader *r, bool wide) {
  // Whatever the last block left unread belongs to no value: skip it so the next length is read in place.
  if (state.block.bytes_left > 0) r->Seek(r, static_cast<int32_t>(state.block.bytes_left), SEEK_CUR);
  state.block = it_block{};
  state.block.bytes_left = _tb_read_I_UWORD(r);
  state.block.values_left = wide ? it_block_values_16 : it_block_values_8;
  state.block.width = wide ? 17 : 9;
  // For delta-coded data inside the compression, SL_Load's running sum restarts with each block
  // too.
  state.delta = 0;
}

// Decodes n values of the current block into the scratch buffer; false on an impossible bit width.
bool unpack(Tambour_Reader *r, uint32_t n, bool wide) {
  const uint32_t top = wide ? 17 : 9;
  const uint32_t escape_bits = wide ? 4 : 3;
  const uint32_t value_bits = wide ? 16 : 8;
  for (uint32_t produced = 0; produced < n;) {
    uint32_t w = state.block.width;
    // A change at full width can ask for far more than the top: v = 511 in 8-bit data gives 511 -
    // 255 = 256. It is caught here, before any bits are taken.
    if (w > top) {
      record_error(TAMBOUR_ERR_ITPACK_INVALID_DATA);
      return false;
    }
    uint32_t v = take_bits(r, w);
    int32_t value;
    if (w <= 6) {
      // In narrow widths the lowest negative number is the mark for a change, for example 8 at
      // width 4; the new width follows in its own bits.
      if (v == 1u << (w - 1)) {
        uint32_t next = take_bits(r, escape_bits) + 1;
        // The current width is never a useful target, so codes from it upward mean one more: at
        // width 6, a 6 selects 7.
        state.block.width = next >= w ? next + 1 : next;
        continue;
      }
      value = sign_extend(v, w);
    } else if (w < top) {
      // In middle widths a band of values around the sign change marks a new width. For 8-bit data
      // at width 8 the border is 127 - 4 = 123, so 124 to 131 stand for 1 to 8, and 8 then becomes
      // 9.
      uint32_t border = ((wide ? 0xFFFFu : 0xFFu) >> (top - w)) - (wide ? 8 : 4);
      if (v > border && v <= border + (wide ? 16 : 8)) {
        uint32_t next = v - border;
        state.block.width = next >= w ? next + 1 : next;
        continue;
      }
      value = sign_extend(v, w);
    } else {
      // At full width the extra top bit marks a change: 0x105 in 8-bit data is 261 - 255, width 6.
      if (v >= 1u << value_bits) {
        state.block.width = v - ((1u << value_bits) - 1);
        continue;
      }
      value = sign_extend(v, value_bits);
    }
    // Values are differences, and the sum wraps at the sample's own width. 8-bit results are
    // scaled to 16 bits, so the later steps treat both alike.
    if (wide) {
      state.block.accumulator = static_cast<int16_t>(state.block.accumulator + value);
      state.scratch[produced++] = static_cast<int16_t>(state.block.accumulator);
    } else {
      state.block.accumulator = static_cast<int8_t>(state.block.accumulator + value);
      state.scratch[produced++] = static_cast<int16_t>(state.block.accumulator * 256);
    }
  }
  return true;
}

bool read_raw(Tambour_Reader *r, uint16_t format, uint32_t n) {
  if (format & SAMPLE_16BIT) {
    if (format & SAMPLE_BIG_ENDIAN) {
      _tb_read_M_SWORDS(state.scratch, static_cast<int32_t>(n), r);
    } else {
      _tb_read_I_SWORDS(state.scratch, static_cast<int32_t>(n), r);
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) state.scratch[i] = static_cast<int16_t>(static_cast<int8_t>(r->Get(r)) * 256);
  }
  state.unread -= static_cast<int32_t>(n);
  return true;
}

}  // namespace
}  // namespace tambour

using namespace tambour;

extern "C" {

// Returns 1 on success, whereas SL_Load returns 0 on success. A scratch buffer that is still there
// is used again.
int SL_Init(Tambour_SampleLoader *l) {
  if (state.scratch == nullptr) {
    state.scratch = static_cast<int16_t *>(Tambour_malloc(chunk_values * sizeof(int16_t)));
    if (state.scratch == nullptr) return 0;
  }
  state.unread = static_cast<int32_t>((l->in_format & SAMPLE_16BIT) ? l->length >> 1 : l->length);
  state.delta = 0;
  state.block = it_block{};
  return 1;
}

void SL_Exit(Tambour_SampleLoader *l) {
  if (state.unread > 0) l->reader->Seek(l->reader, state.unread, SEEK_CUR);
  Tambour_free(state.scratch);
  state.scratch = nullptr;
}

// Fills count output values, not bytes, each made from scale_factor input values. Returns 1
// without a prior SL_Init or on bad packed data, and the output may then be partly written.
int SL_Load(void *destination, Tambour_SampleLoader *l, uint32_t count) {
  if (state.scratch == nullptr || l == nullptr || destination == nullptr) return 1;
  const uint16_t in = l->in_format;
  const bool packed = (in & SAMPLE_IT_PACKED) != 0;
  const bool wide_in = (in & SAMPLE_16BIT) != 0;
  const bool wide_out = (l->out_format & SAMPLE_16BIT) != 0;
  const uint32_t run = l->scale_factor > 0 ? static_cast<uint32_t>(l->scale_factor) : 1;
  auto *out8 = static_cast<int8_t *>(destination);
  auto *out16 = static_cast<int16_t *>(destination);
  uint32_t produced = 0;
  while (produced < count) {
    // The product is taken in 64 bits, as a large count times the factor could overflow 32.
    uint64_t wanted = uint64_t{count - produced} * run;
    uint32_t n = wanted < chunk_values ? static_cast<uint32_t>(wanted) : chunk_values;
    if (packed) {
      // Packed data is tracked by the block's byte count, so SL_Exit must not skip ahead by the
      // unpacked length.
      state.unread = 0;
      if (state.block.values_left == 0) start_block(l->reader, wide_in);
      // A pass stops at the block's end, so the next one begins with a fresh block header.
      if (n > state.block.values_left) n = state.block.values_left;
      if (!unpack(l->reader, n, wide_in)) return 1;
      state.block.values_left -= n;
    } else {
      read_raw(l->reader, in, n);
    }
    int16_t *v = state.scratch;
    // The sum has to run over every input value before averaging drops any, and it carries over to
    // the next chunk.
    if (in & SAMPLE_DELTA) {
      for (uint32_t i = 0; i < n; ++i) v[i] = state.delta = static_cast<int16_t>(state.delta + v[i]);
    }
    // Flipping the top bit moves the zero point: an unsigned 8-bit 0x80, held as 0x8000, becomes
    // 0.
    if ((in ^ l->out_format) & SAMPLE_SIGNED) {
      for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(v[i] ^ 0x8000);
    }
    for (uint32_t i = 0; i < n && produced < count; i += run) {
      int32_t value = v[i];
      if (run > 1) {
        // The last group of a pass can be short and is divided by its own length: with a factor of
        // 3, 2048 values make 682 full groups and one of 2.
        uint32_t len = n - i < run ? n - i : run;
        int32_t sum = 0;
        for (uint32_t k = 0; k < len; ++k) sum += v[i + k];
        value = sum / static_cast<int32_t>(len);
      }
      if (wide_out) {
        out16[produced++] = static_cast<int16_t>(value);
      } else {
        out8[produced++] = static_cast<int8_t>(value >> 8);
      }
    }
  }
  return 0;
}

}  // extern "C"

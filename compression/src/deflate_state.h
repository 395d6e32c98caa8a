// The compressor's state record and the constants and helpers that the stream driver (deflate.cpp), the
// match finder (match.cpp) and the block coder (trees.cpp) share.
#ifndef SQUEEZE_DEFLATE_STATE_H
#define SQUEEZE_DEFLATE_STATE_H

#include <cstdint>
#include <cstring>

#include "deflate_codes.h"
#include "squeeze_internal.h"

namespace squeeze {

inline constexpr int STAGE_HEADER = 42;
inline constexpr int STAGE_EXTRA = 69;
inline constexpr int STAGE_NAME = 73;
inline constexpr int STAGE_COMMENT = 91;
inline constexpr int STAGE_HEADER_CRC = 103;
inline constexpr int STAGE_DATA = 113;
inline constexpr int STAGE_FINISHED = 666;

inline constexpr unsigned MIN_MATCH = 3;
inline constexpr unsigned MAX_MATCH = 258;
inline constexpr unsigned MIN_LOOKAHEAD = MAX_MATCH + MIN_MATCH + 1;
inline constexpr unsigned TOO_FAR = 4096;

inline constexpr int LITERALS = 256;
inline constexpr int END_BLOCK = 256;
inline constexpr int LENGTH_CODES = LENGTH_CODE_COUNT;
inline constexpr int LITLEN_CODES = LITERALS + 1 + LENGTH_CODES;
inline constexpr int DIST_CODES = DISTANCE_CODE_COUNT;
inline constexpr int BITLEN_CODES = CODE_LENGTH_CODE_COUNT;
inline constexpr int HEAP_SIZE = 2 * LITLEN_CODES + 1;
inline constexpr int MAX_BITS = 15;
inline constexpr int MAX_BITLEN_BITS = 7;

// Bytes one symbol takes in the shared output buffer: distance (2, little-endian) then length or literal.
inline constexpr unsigned SYMBOL_BYTES = 3;

enum block_result : int { BLOCK_NEEDS_INPUT = 0, BLOCK_FLUSHED = 1, FINISH_PENDING = 2, FINISH_COMPLETE = 3 };

// During construction: (frequency, parent); afterwards (code, length), the code bit-reversed for output.
struct tree_node {
  uint16_t fc;
  uint16_t dl;
};

struct static_tree_desc {
  const tree_node *fixed_tree;  // null for the code-length tree
  const uint8_t *extra_bits;
  int extra_base;
  int elems;
  int max_length;
};

struct tree_desc {
  tree_node *tree;
  int max_code;
  const static_tree_desc *stat;
};

}  // namespace squeeze

struct compressor_state {
  z_stream_rec *owner_stream;
  int stage;
  uint8_t *out_buf;
  uint32_t out_buf_size;
  uint8_t *pending_next;
  uint32_t pending_count;
  int wrapper;
  gzip_header_rec *gzip_header;
  uint32_t header_index;
  int previous_flush;
  // The flush whose marker was last written with no input taken since (FLUSH_NONE when none): a flush of
  // the same or a lower rank has nothing to add and is not written again.
  int completed_flush;

  uint32_t window_span;
  uint32_t window_bits;
  uint32_t window_mask;
  uint8_t *window_buf;
  uint32_t window_total;
  uint16_t *chain_links;
  uint16_t *hash_heads;
  uint32_t hash_value;
  uint32_t hash_slots;
  uint32_t hash_width;
  uint32_t hash_slot_mask;
  uint32_t hash_step;

  int32_t block_origin;
  uint32_t match_len;
  uint32_t prev_match_pos;
  int literal_held;
  uint32_t cur_pos;
  uint32_t match_pos;
  uint32_t ahead;
  uint32_t prev_match_len;
  uint32_t chain_limit;
  uint32_t lazy_limit;
  int comp_level;
  int comp_strategy;
  uint32_t good_enough;
  int stop_len;

  squeeze::tree_node lit_tree[squeeze::HEAP_SIZE];
  squeeze::tree_node dist_tree[2 * squeeze::DIST_CODES + 1];
  squeeze::tree_node bitlen_tree[2 * squeeze::BITLEN_CODES + 1];
  squeeze::tree_desc lit_desc;
  squeeze::tree_desc dist_desc;
  squeeze::tree_desc bitlen_desc;
  uint16_t len_counts[squeeze::MAX_BITS + 1];
  int heap_nodes[squeeze::HEAP_SIZE];
  int heap_count;
  int heap_low;
  uint8_t node_depth[squeeze::HEAP_SIZE];

  // Symbols of the block being collected, SYMBOL_BYTES each, from byte offset sym_capacity of out_buf.
  // Output is written from the start of out_buf while the coder reads symbols front to back; a symbol
  // costs at most 31 bits with the fixed codes, less than the 3 bytes it frees, so the output never
  // reaches a symbol that has not been read.
  uint8_t *sym_buf;
  uint32_t sym_capacity;
  uint32_t sym_count;
  uint32_t dyn_bits;
  uint32_t fixed_bits;
  int last_eob_bits;
  // Bits not yet in the pending output, from bit 0 up; at most 31 between calls of the bit writer.
  uint64_t bit_acc;
  int bit_count;
};

namespace squeeze {

inline unsigned dist_code_of(unsigned dist_minus_one) {
  return dist_minus_one < 256 ? _dist_code[dist_minus_one] : _dist_code[256 + (dist_minus_one >> 7)];
}

// Pending bytes run from pending_next; new ones are appended behind them.
inline uint8_t *pending_end(compressor_state *s) { return s->pending_next + s->pending_count; }

inline void put_byte(compressor_state *s, uint8_t b) { s->pending_next[s->pending_count++] = b; }

// The largest output of n input bytes in a zlib stream at window bits 15 and memory level 8, for every
// strategy that falls back on stored blocks (all but fixed codes). Bounds are summed in 64 bits: near
// 4 GiB they pass what the 32-bit interface returns, which then answers its largest value.
inline uint64_t tight_bound(uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 11; }

// The same for every other setting: the fixed codes spend at most 9 bits on a byte.
inline uint64_t general_bound(uint64_t n) { return n + ((n + 7) >> 3) + ((n + 63) >> 6) + 11; }

inline uint32_t saturated_bound(uint64_t bound) {
  return bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
}

// Records one symbol and counts it; true when the block's symbol buffer is full.
inline bool tally_literal(compressor_state *s, uint8_t c) {
  uint8_t *p = s->sym_buf + s->sym_count * SYMBOL_BYTES;
  p[0] = 0;
  p[1] = 0;
  p[2] = c;
  s->sym_count++;
  s->lit_tree[c].fc++;
  return s->sym_count == s->sym_capacity - 1;
}

inline bool tally_match(compressor_state *s, unsigned dist, unsigned len_minus_3) {
  uint8_t *p = s->sym_buf + s->sym_count * SYMBOL_BYTES;
  p[0] = static_cast<uint8_t>(dist);
  p[1] = static_cast<uint8_t>(dist >> 8);
  p[2] = static_cast<uint8_t>(len_minus_3);
  s->sym_count++;
  s->lit_tree[_length_code[len_minus_3] + LITERALS + 1].fc++;
  s->dist_tree[dist_code_of(dist - 1)].fc++;
  return s->sym_count == s->sym_capacity - 1;
}

// deflate.cpp
void drain_pending(z_stream_rec *strm);
void clear_hash(compressor_state *s);
void load_level_limits(compressor_state *s);

// trees.cpp
void put_bits(compressor_state *s, unsigned value, int count);

// match.cpp
int run_block_function(compressor_state *s, int flush);
void insert_dictionary(compressor_state *s, uint32_t length);

// The level's block function: stored for 0, fast for 1 to 3, lazy above.
inline int block_function_kind(int level) { return level == 0 ? 0 : level <= 3 ? 1 : 2; }

}  // namespace squeeze

#endif

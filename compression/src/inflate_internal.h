// The decompressor's state record, its numbered modes and the helpers that the stream decoder, its framing,
// its services, the fast loop and the callback-driven decoder share.
#ifndef SQUEEZE_INFLATE_INTERNAL_H
#define SQUEEZE_INFLATE_INTERNAL_H

#include <array>
#include <cstdint>
#include <cstring>

#include "deflate_codes.h"
#include "squeeze_internal.h"

namespace squeeze {

// The decompressor's modes, in stream order: the wrapper's header, the blocks, the trailer, then the ends and the
// search for a sync point. The helpers after the enum are the only comparisons that rely on that order.
enum inflate_mode : int {
  MODE_WRAPPER_START = 0,
  MODE_GZIP_METHOD_FLAGS,
  MODE_GZIP_MTIME,
  MODE_GZIP_XFL_OS,
  MODE_GZIP_EXTRA_LENGTH,
  MODE_GZIP_EXTRA_DATA,
  MODE_GZIP_FILE_NAME,
  MODE_GZIP_COMMENT,
  MODE_GZIP_HEADER_CRC,
  MODE_DICTIONARY_ID,
  MODE_DICTIONARY_WAIT,
  MODE_BLOCK_BOUNDARY,
  MODE_BLOCK_TYPE,
  MODE_STORED_LENGTHS,
  MODE_STORED_COPY,
  MODE_DYNAMIC_COUNTS,
  MODE_CODE_LENGTH_CODES,
  MODE_CODE_LENGTHS,
  MODE_LITLEN_DECODE,
  MODE_LENGTH_EXTRA,
  MODE_DISTANCE_DECODE,
  MODE_DISTANCE_EXTRA,
  MODE_MATCH_COPY,
  MODE_LITERAL_OUT,
  MODE_TRAILER_CHECK,
  MODE_TRAILER_LENGTH,
  MODE_FINISHED,
  MODE_DATA_ERROR,
  MODE_MEMORY_ERROR,
  MODE_SYNC_SEARCH,
};

// The modes the framing code runs: the wrapper's header and trailer, around the blocks.
constexpr bool is_framing_mode(inflate_mode mode) {
  return mode <= MODE_DICTIONARY_WAIT || mode == MODE_TRAILER_CHECK || mode == MODE_TRAILER_LENGTH;
}

// Output made in these modes is data, which the window keeps; from the trailer on it no longer grows.
constexpr bool before_trailer(inflate_mode mode) { return mode < MODE_TRAILER_CHECK; }

// The modes inflate can go on from; a search for a sync point first has to find one.
constexpr bool inflate_can_resume(inflate_mode mode) { return mode >= MODE_WRAPPER_START && mode < MODE_SYNC_SEARCH; }

// Bits of wrapper_kind.
inline constexpr int WRAPPER_ZLIB = 1;
inline constexpr int WRAPPER_GZIP = 2;

// Bits of gzip_flags: the FLG byte of a gzip member shifted up by 8, the method byte below it.
inline constexpr int GZIP_FTEXT = 0x100;
inline constexpr int GZIP_FHCRC = 0x200;
inline constexpr int GZIP_FEXTRA = 0x400;
inline constexpr int GZIP_FNAME = 0x800;
inline constexpr int GZIP_FCOMMENT = 0x1000;
inline constexpr int GZIP_RESERVED = 0xE000;

// Action bits of a huff_entry.
inline constexpr uint8_t ACTION_BASE = 16;
inline constexpr uint8_t ACTION_END_OF_BLOCK = 32;
inline constexpr uint8_t ACTION_INVALID = 64;
inline constexpr uint8_t ACTION_LINK_MASK = 0xF0;
inline constexpr uint8_t ACTION_EXTRA_MASK = 15;

inline constexpr unsigned CODE_LENGTH_SYMBOLS = CODE_LENGTH_CODE_COUNT;
inline constexpr unsigned MAX_LITLEN_SYMBOLS = 286;
inline constexpr unsigned MAX_DISTANCE_SYMBOLS = 30;
inline constexpr unsigned CODE_LENGTH_ROOT = 7;
inline constexpr unsigned LITLEN_ROOT = 9;
inline constexpr unsigned DISTANCE_ROOT = 6;
inline constexpr unsigned FIXED_LITLEN_ROOT = 9;
inline constexpr unsigned FIXED_DISTANCE_ROOT = 5;
inline constexpr unsigned TABLE_SPACE_ENTRIES = 2048;
inline constexpr unsigned LITLEN_TABLE_LIMIT = 1456;
inline constexpr unsigned MIN_WINDOW_BITS = 8;

// The fast loop needs the input for one whole symbol; with room for the longest match too it needs no test of
// the room before a copy.
inline constexpr uint32_t FAST_MIN_INPUT = 6;
inline constexpr uint32_t FAST_MIN_OUTPUT = 258;

// The fast loop's form of a table entry, derived from a huff_entry: the bits it accounts for in bits 0-7
// (for a base, its code and its extra bits together, so that one shift takes both), the root width of the
// table the next lookup reads in bits 8-15, the action in bits 16-23, for a base its code's width and its
// extra-bit count in bits 24-31 and 32-39, and the value from bit 40. Bits 0-15 are thus the start and width
// of the next lookup's index, and bits 24-39 those of a base's extra bits, which one bit-field extract each
// takes from the accumulator. A table of them sits at the same positions as the table it is derived from.
using fast_entry = uint64_t;

inline constexpr uint32_t FAST_DROP_MASK = 0xFF;
inline constexpr uint32_t FAST_NEXT_ROOT_SHIFT = 8;
inline constexpr uint32_t FAST_ACTION_SHIFT = 16;
inline constexpr uint32_t FAST_EXTRA_SHIFT = 24;
inline constexpr uint32_t FAST_VALUE_SHIFT = 40;

// The fast loop reads a distance table's form at any literal/length root index too, before it knows whether
// the entry it follows is a literal: the entries a table's form must have set. A dynamic block's distance
// table starts below LITLEN_TABLE_LIMIT in the table space, so the space holds that many after it.
inline constexpr uint32_t FAST_DISTANCE_READABLE = 1u << LITLEN_ROOT;
static_assert(FIXED_LITLEN_ROOT <= LITLEN_ROOT && LITLEN_TABLE_LIMIT + FAST_DISTANCE_READABLE <= TABLE_SPACE_ENTRIES);

// A base's successor is looked up in the table of root `base_next` (the distance table's after a length, the
// literal/length table's after a distance), a literal's in its own, of root `own_root`.
constexpr fast_entry to_fast_entry(huff_entry e, uint32_t own_root, uint32_t base_next) {
  const bool base = (e.action & ACTION_BASE) != 0;
  const uint64_t extra = base ? (e.action & ACTION_EXTRA_MASK) : 0;
  const uint64_t next_root = base ? base_next : own_root;
  const uint64_t extra_field = base ? e.width | extra << 8 : 0;
  return (e.width + extra) | next_root << FAST_NEXT_ROOT_SHIFT | uint64_t{e.action} << FAST_ACTION_SHIFT |
         extra_field << FAST_EXTRA_SHIFT | static_cast<uint64_t>(e.value) << FAST_VALUE_SHIFT;
}

struct inflate_state_rec {
  inflate_mode decode_mode;
  int final_block;
  int wrapper_kind;
  int dictionary_given;
  int gzip_flags;
  uint32_t running_check;
  uint32_t output_count;
  gzip_header_rec *header_record;
  uint32_t window_bits;
  uint32_t window_size;
  uint32_t window_fill;
  uint32_t window_next;
  uint8_t *window_buffer;
  uint32_t bit_buffer;
  uint32_t bit_count;
  uint32_t pending_length;
  uint32_t pending_distance;
  uint32_t extra_bits;
  const huff_entry *litlen_table;
  const huff_entry *distance_table;
  uint32_t litlen_root;
  uint32_t distance_root;
  uint32_t code_length_count;
  uint32_t litlen_count;
  uint32_t distance_count;
  uint32_t lengths_done;
  huff_entry *table_free;
  int fast_form_ready;
  uint16_t code_lengths[MAX_LITLEN_SYMBOLS + MAX_DISTANCE_SYMBOLS + 4];
  uint16_t sort_area[288];
  huff_entry table_space[TABLE_SPACE_ENTRIES];
  // table_space's literal/length and distance tables in the fast loop's form, once fast_form_ready is set.
  fast_entry fast_space[TABLE_SPACE_ENTRIES];
};

extern const std::array<huff_entry, 1u << FIXED_LITLEN_ROOT> fixed_litlen_table;
extern const std::array<huff_entry, 1u << FIXED_DISTANCE_ROOT> fixed_distance_table;
extern const std::array<fast_entry, 1u << FIXED_LITLEN_ROOT> fixed_litlen_fast;
extern const std::array<fast_entry, FAST_DISTANCE_READABLE> fixed_distance_fast;

// The state behind a stream, or null when the record cannot be used.
inline inflate_state_rec *inflate_state_of(z_stream_rec *strm) {
  if (strm == nullptr || strm->engine == nullptr) return nullptr;
  return static_cast<inflate_state_rec *>(strm->engine);
}

// Decodes the body of a Huffman block while the input holds a whole symbol and the output has room. `start` is
// the out_left at which the addressable output history begins; no distance beyond `distance_limit` is taken,
// which is never below `start`. True when it stopped before a match longer than the room left, which it did
// not take: the step-by-step decoder goes on from there. `output_is_window` for the callback-driven decoder,
// whose output buffer is the window.
bool inflate_fast(z_stream_rec *strm, uint32_t start, uint32_t distance_limit = UINT32_MAX,
                  bool output_is_window = false);

// Brings the window up to date with the output written since out_left was `start`; nonzero when the window
// could not be allocated.
int window_save(z_stream_rec *strm, uint32_t start);

inline void data_error(z_stream_rec *strm, inflate_state_rec *state, const char *text) {
  set_message(strm, text);
  state->decode_mode = MODE_DATA_ERROR;
}

// Sets the state up for a block of the given two-bit type; false for the reserved type.
bool begin_block(inflate_state_rec *state, uint32_t type);

// Takes a stored block's length from its LEN and NLEN fields; false when they do not match.
bool take_stored_length(inflate_state_rec *state, uint32_t fields);

inline constexpr uint32_t DYNAMIC_COUNT_BITS = 14;

// Takes a dynamic block's three counts from its first header bits; false when they are out of range.
bool take_dynamic_counts(inflate_state_rec *state, uint32_t fields);

// Build a dynamic block's tables from state->code_lengths; each gives the error text, or null.
const char *build_code_length_table(inflate_state_rec *state);
const char *build_block_tables(inflate_state_rec *state);

// Reads the code-length code's own lengths, resuming at state->lengths_done; false when the input ran out.
// `Bits` is either decoder's bit reader.
template <class Bits> bool read_code_length_lengths(inflate_state_rec *state, Bits &bits) {
  while (state->lengths_done < state->code_length_count) {
    if (!bits.need(3)) return false;
    state->code_lengths[code_length_order[state->lengths_done++]] = static_cast<uint16_t>(bits.peek(3));
    bits.drop(3);
  }
  for (uint32_t i = state->lengths_done; i < CODE_LENGTH_SYMBOLS; ++i) state->code_lengths[code_length_order[i]] = 0;
  return true;
}

// Working copies of a call's buffer positions and bit accumulator. The accumulator is wider than the
// state's so that a primed 32 bits plus one byte never shift out of range.
struct inflate_cursor {
  const uint8_t *next;
  uint32_t have;
  uint8_t *put;
  uint32_t left;
  uint64_t hold;
  uint32_t bits;

  // Adds whole input bytes until n bits are held; false when the input ran out first.
  bool need(uint32_t n) {
    while (bits < n) {
      if (have == 0) return false;
      pull_byte();
    }
    return true;
  }
  void pull_byte() {
    hold += static_cast<uint64_t>(*next++) << bits;
    bits += 8;
    --have;
  }
  uint32_t peek(uint32_t n) const { return static_cast<uint32_t>(hold & ((uint64_t{1} << n) - 1)); }
  void drop(uint32_t n) {
    hold >>= n;
    bits -= n;
  }
  void align() { drop(bits & 7); }
  void clear() {
    hold = 0;
    bits = 0;
  }
  // Copies up to `wanted` stored bytes, as many as input and output allow; the count copied.
  uint32_t copy_bytes(uint32_t wanted) {
    uint32_t n = wanted;
    if (n > have) n = have;
    if (n > left) n = left;
    std::memcpy(put, next, n);
    have -= n;
    next += n;
    left -= n;
    put += n;
    return n;
  }
};

// Adds a length's or distance's `extra` bits to `value` once they are all held; false when the input ran
// out first (nothing is taken then, so the step can be resumed). `Bits` is either decoder's bit reader.
template <class Bits> bool add_extra_bits(Bits &bits, uint32_t extra, uint32_t &value) {
  if (extra > 0) {
    if (!bits.need(extra)) return false;
    value += bits.peek(extra);
    bits.drop(extra);
  }
  return true;
}

constexpr uint32_t REPEAT_PREVIOUS = 16, REPEAT_ZEROS_SHORT = 17;  // 18 repeats zeros 11..138 times

enum class lengths_step { done, ran_out, bad_repeat };

// Decodes literal/length and distance code lengths with the code-length table, resuming at
// state->lengths_done. A symbol is dropped only once its extra bits are held too, so a call that runs out
// of input can be resumed. `Bits` is either decoder's bit reader.
template <class Bits> lengths_step read_code_length_run(inflate_state_rec *state, Bits &bits) {
  const uint32_t total = state->litlen_count + state->distance_count;
  while (state->lengths_done < total) {
    // The code-length table has no sub-tables: its root covers the longest code.
    huff_entry entry;
    for (;;) {
      entry = state->litlen_table[bits.peek(state->litlen_root)];
      if (entry.width <= bits.bits) break;
      if (!bits.need(bits.bits + 8)) return lengths_step::ran_out;
    }
    const uint32_t symbol = entry.value;
    if (symbol < REPEAT_PREVIOUS) {
      bits.drop(entry.width);
      state->code_lengths[state->lengths_done++] = static_cast<uint16_t>(symbol);
      continue;
    }
    uint16_t value = 0;
    uint32_t repeat = 0;
    if (symbol == REPEAT_PREVIOUS) {
      if (!bits.need(entry.width + 2u)) return lengths_step::ran_out;
      bits.drop(entry.width);
      if (state->lengths_done == 0) return lengths_step::bad_repeat;
      value = state->code_lengths[state->lengths_done - 1];
      repeat = 3 + bits.peek(2);
      bits.drop(2);
    } else if (symbol == REPEAT_ZEROS_SHORT) {
      if (!bits.need(entry.width + 3u)) return lengths_step::ran_out;
      bits.drop(entry.width);
      repeat = 3 + bits.peek(3);
      bits.drop(3);
    } else {
      if (!bits.need(entry.width + 7u)) return lengths_step::ran_out;
      bits.drop(entry.width);
      repeat = 11 + bits.peek(7);
      bits.drop(7);
    }
    if (state->lengths_done + repeat > total) return lengths_step::bad_repeat;
    while (repeat-- > 0) state->code_lengths[state->lengths_done++] = value;
  }
  return lengths_step::done;
}

// One call of inflate: its cursor, what it had at entry and what it will return.
struct inflate_call {
  z_stream_rec *strm;
  inflate_state_rec *state;
  inflate_cursor cur;
  uint32_t in_at_entry;
  uint32_t out_at_entry;
  int flush;
  int result;
};

// The checks both inflate set-ups open with: STATUS_OK, or the status to return. A record refused for
// its version is left without an engine too, so that a stale one can never be freed twice.
inline int begin_inflate_setup(z_stream_rec *strm, const char *version, int record_size) {
  if (!version_matches(version, record_size)) {
    if (strm != nullptr) strm->engine = nullptr;
    return STATUS_VERSION_ERROR;
  }
  if (strm == nullptr) return STATUS_STREAM_ERROR;
  strm->engine = nullptr;
  return STATUS_OK;
}

// The cursor taken from, and put back into, the stream record and the state.
inline void load_cursor(inflate_cursor &cur, const z_stream_rec *strm, const inflate_state_rec *state) {
  cur = inflate_cursor{strm->in_ptr, strm->in_left, strm->out_ptr, strm->out_left, state->bit_buffer, state->bit_count};
}

inline void store_cursor(const inflate_cursor &cur, z_stream_rec *strm, inflate_state_rec *state) {
  strm->in_ptr = cur.next;
  strm->in_left = cur.have;
  strm->out_ptr = cur.put;
  strm->out_left = cur.left;
  state->bit_buffer = static_cast<uint32_t>(cur.hold);
  state->bit_count = cur.bits;
}

inline void load_cursor(inflate_call &call) { load_cursor(call.cur, call.strm, call.state); }
inline void store_cursor(inflate_call &call) { store_cursor(call.cur, call.strm, call.state); }

enum class step_result { next_mode, leave, return_now };

// The modes that read the zlib and gzip framing: 0..10, 24 and 25.
step_result framing_step(inflate_call &call);

// Accounts the output this call wrote so far into the totals and the running check.
void account_output(inflate_call &call);

}  // namespace squeeze

#endif

// Huffman decoding tables: the builder that turns code lengths into directly indexed tables, the rows of the
// format's length and distance codes, and the fixed-code tables, built by the same code at compile time
// together with their form for the fast loop.
#include <array>

#include "deflate_codes.h"
#include "inflate_internal.h"

namespace squeeze {
namespace {

constexpr unsigned MAX_CODE_BITS = 15;
// Also the number of entries the caller's `work` array must be able to hold, as in the state's
// sort_area.
constexpr unsigned MAX_TABLE_SYMBOLS = 288;

// The extra-bit count sits in the low four bits, under ACTION_EXTRA_MASK: one extra bit gives
// action 17.
constexpr uint8_t base_action(unsigned extra) { return static_cast<uint8_t>(ACTION_BASE + extra); }

// Rows for length symbols 257..287 and distance codes 0..31; the two past each format's last code decode as
// invalid.
constexpr uint16_t length_base(unsigned row) { return row < LENGTH_CODE_COUNT ? length_code_base[row] : 0; }
constexpr uint8_t length_action(unsigned row) {
  return row < LENGTH_CODE_COUNT ? base_action(length_code_extra[row]) : ACTION_INVALID;
}
constexpr uint16_t distance_base(unsigned row) { return row < DISTANCE_CODE_COUNT ? distance_code_base[row] : 0; }
constexpr uint8_t distance_action(unsigned row) {
  return row < DISTANCE_CODE_COUNT ? base_action(distance_code_extra[row]) : ACTION_INVALID;
}

// Literals and code-length symbols keep action 0 and carry the symbol as their value. `width` is
// the number of bits this entry's own table consumes.
constexpr huff_entry make_entry(int kind, unsigned symbol, unsigned width) {
  huff_entry e{0, static_cast<uint8_t>(width), static_cast<uint16_t>(symbol)};
  if (kind == TABLE_LITERAL_LENGTH && symbol >= 256) {
    if (symbol == 256) {
      // Both bits are set, so a decoder has to test for the end of the block before it treats
      // ACTION_INVALID as an error.
      e.action = ACTION_END_OF_BLOCK | ACTION_INVALID;
      e.value = 0;
    } else {
      e.action = length_action(symbol - 257);
      e.value = length_base(symbol - 257);
    }
  } else if (kind == TABLE_DISTANCE) {
    e.action = distance_action(symbol);
    e.value = distance_base(symbol);
  }
  return e;
}

// The next code of `len` bits in bit-reversed order (0 after the last one).
constexpr unsigned next_code(unsigned code, unsigned len) {
  // Adds one at the code's top bit and carries downwards, because the stream delivers a code's
  // first bit lowest. For three bits the order is 0, 4, 2, 6, 1, 5, 3, 7, then 0.
  unsigned incr = 1u << (len - 1);
  while (code & incr) incr >>= 1;
  if (incr == 0) return 0;
  return (code & (incr - 1)) + incr;
}

// Sorts the symbols by code length, then walks the codes in bit-reversed order, filling a root
// table and, for codes longer than the root, linked sub-tables behind it. Returns 0 on success, -1
// for unusable lengths and 1 when a literal/length table would reach its size limit. The table
// pointer and root width are updated on success alone; the width may differ from the one
// requested, so callers must read it back.
constexpr int build_table(int kind, const uint16_t *lengths, unsigned count, huff_entry **next_table,
                          unsigned *root_bits, uint16_t *work) {
  if (kind < TABLE_CODE_LENGTH || kind > TABLE_DISTANCE || count > MAX_TABLE_SYMBOLS) return -1;
  unsigned count_of[MAX_CODE_BITS + 1] = {};
  for (unsigned sym = 0; sym < count; ++sym) {
    if (lengths[sym] > MAX_CODE_BITS) return -1;
    ++count_of[lengths[sym]];
  }

  unsigned max = MAX_CODE_BITS;
  while (max >= 1 && count_of[max] == 0) --max;
  // A root wider than the longest code would just repeat entries, and one narrower than the
  // shortest code could resolve no symbol directly.
  unsigned root = *root_bits < max ? *root_bits : max;
  huff_entry *const start = *next_table;
  if (max == 0) {
    // No symbol has a code: every input decodes as invalid, reported only if a decoder gets there.
    start[0] = start[1] = huff_entry{ACTION_INVALID, 1, 0};
    *next_table = start + 2;
    *root_bits = 1;
    return 0;
  }
  unsigned min = 1;
  while (min < max && count_of[min] == 0) ++min;
  if (root < min) root = min;

  // `left` counts the codes still free at each length. Lengths 1, 2, 2 leave 1 and then 0, a
  // complete code; three one-bit codes give 2 - 3 = -1, which is refused.
  int left = 1;
  for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
    left = 2 * left - static_cast<int>(count_of[len]);
    if (left < 0) return -1;
  }
  // Only a single one-bit literal/length or distance code may leave codes unused.
  if (left > 0 && (kind == TABLE_CODE_LENGTH || max != 1)) return -1;

  unsigned offset[MAX_CODE_BITS + 1] = {};
  // A counting sort: offset[len] is where symbols of that length start in `work`. Equal lengths
  // stay in symbol order, as canonical codes require.
  for (unsigned len = 1; len < MAX_CODE_BITS; ++len) offset[len + 1] = offset[len] + count_of[len];
  for (unsigned sym = 0; sym < count; ++sym)
    if (lengths[sym] != 0) work[offset[lengths[sym]]++] = static_cast<uint16_t>(sym);

  unsigned code = 0, sorted = 0, len = min, table_bits = root, drop = 0;
  // No masked code equals this value, so the first long code opens a sub-table.
  unsigned root_index = ~0u;
  unsigned used = 1u << root;
  const unsigned mask = used - 1;
  huff_entry *table = start;
  if (kind == TABLE_LITERAL_LENGTH && used >= LITLEN_TABLE_LIMIT) return 1;

  for (;;) {
    const huff_entry entry = make_entry(kind, work[sorted], len - drop);
    const unsigned step = 1u << (len - drop);
    // The bits above a short code belong to whatever follows, so its entry is repeated for each of
    // their values: a 3-bit code in a 9-bit root fills 64 slots, 8 apart.
    for (unsigned index = code >> drop; index < (1u << table_bits); index += step) table[index] = entry;
    code = next_code(code, len);
    ++sorted;
    if (--count_of[len] == 0) {
      if (len == max) break;
      // Taking the length from the next sorted symbol skips lengths that have no codes.
      len = lengths[work[sorted]];
    }
    if (len > root && (code & mask) != root_index) {
      if (drop == 0) drop = root;
      // Steps over the table just filled, the root the first time and a sub-table afterwards, so
      // table_bits must still hold the old width here.
      table += 1u << table_bits;
      table_bits = len - drop;
      int room = 1 << table_bits;
      while (table_bits + drop < max) {
        // Widens the sub-table until the remaining codes fill it. With a 9-bit root, one 10-bit
        // code left and a maximum of 11, room goes from 2 to 1 and doubles to 2, giving 2 index
        // bits and 4 entries.
        room -= static_cast<int>(count_of[table_bits + drop]);
        if (room <= 0) break;
        ++table_bits;
        room <<= 1;
      }
      used += 1u << table_bits;
      // Tested before anything is written to the new sub-table, so the limit also bounds the
      // writes.
      if (kind == TABLE_LITERAL_LENGTH && used >= LITLEN_TABLE_LIMIT) return 1;
      root_index = code & mask;
      // A link's action is the sub-table's index width, at least 1 and with no flag bit set, which
      // tells it from a literal's 0. Its value is the offset from the root table's start.
      start[root_index] = huff_entry{static_cast<uint8_t>(table_bits), static_cast<uint8_t>(root),
                                     static_cast<uint16_t>(table - start)};
    }
  }

  // An accepted incomplete code: the indices no code reached decode as invalid.
  huff_entry invalid{ACTION_INVALID, static_cast<uint8_t>(len - drop), 0};
  // A complete code has wrapped to 0 and skips this. A single one-bit code leaves 1 here, so
  // table[1] becomes invalid and the next code is 0.
  while (code != 0) {
    if (drop != 0 && (code & mask) != root_index) {
      drop = 0;
      len = root;
      table = start;
      invalid.width = static_cast<uint8_t>(len);
    }
    table[code >> drop] = invalid;
    code = next_code(code, len);
  }
  *next_table = start + used;
  *root_bits = root;
  return 0;
}

// Not constexpr: a constant evaluation that reaches it fails, so fixed codes that do not build stop the compile.
void fixed_codes_must_build() {}

template <std::size_t Size>
constexpr std::array<huff_entry, Size> fixed_table(int kind, unsigned count, unsigned root) {
  std::array<uint16_t, MAX_TABLE_SYMBOLS> lengths{};
  for (unsigned sym = 0; sym < count; ++sym) {
    if (kind == TABLE_DISTANCE) lengths[sym] = 5;
    else lengths[sym] = sym < 144 ? 8 : sym < 256 ? 9 : sym < 280 ? 7 : 8;
  }
  std::array<uint16_t, MAX_TABLE_SYMBOLS> work{};
  std::array<huff_entry, Size> table{};
  huff_entry *next = table.data();
  unsigned bits = root;
  // Decoders use the root constants directly, so a build that changed the width has to fail as
  // well.
  if (build_table(kind, lengths.data(), count, &next, &bits, work.data()) != 0 || bits != root)
    fixed_codes_must_build();
  return table;
}

}  // namespace

// All 288 symbols take part although a block may not use the last two; without them the code would
// be incomplete and be refused.
constexpr std::array<huff_entry, 1u << FIXED_LITLEN_ROOT> fixed_litlen_table = fixed_table<1u << FIXED_LITLEN_ROOT>(
    TABLE_LITERAL_LENGTH, 288, FIXED_LITLEN_ROOT);
constexpr std::array<huff_entry, 1u << FIXED_DISTANCE_ROOT> fixed_distance_table =
    fixed_table<1u << FIXED_DISTANCE_ROOT>(TABLE_DISTANCE, 32, FIXED_DISTANCE_ROOT);

template <std::size_t Size, std::size_t From>
constexpr std::array<fast_entry, Size> fast_form(const std::array<huff_entry, From> &table, uint32_t own_root,
                                                 uint32_t base_next) {
  // Entries past `From` stay zero but are set, which lets the fast loop read the 32-entry distance
  // form at a 9-bit index.
  std::array<fast_entry, Size> out{};
  for (std::size_t i = 0; i < From; ++i) out[i] = to_fast_entry(table[i], own_root, base_next);
  return out;
}

// The roots cross over: a length is followed by a distance lookup, and a distance by a
// literal/length one.
constexpr std::array<fast_entry, 1u << FIXED_LITLEN_ROOT> fixed_litlen_fast = fast_form<1u << FIXED_LITLEN_ROOT>(
    fixed_litlen_table, FIXED_LITLEN_ROOT, FIXED_DISTANCE_ROOT);
constexpr std::array<fast_entry, FAST_DISTANCE_READABLE> fixed_distance_fast = fast_form<FAST_DISTANCE_READABLE>(
    fixed_distance_table, FIXED_DISTANCE_ROOT, FIXED_LITLEN_ROOT);

// A fixed block can decode at once from the shared constant tables, while a dynamic one must first
// read its counts and lengths. The reserved type leaves the state unchanged.
bool begin_block(inflate_state_rec *state, uint32_t type) {
  if (type == 0) {
    state->decode_mode = MODE_STORED_LENGTHS;
  } else if (type == 1) {
    state->litlen_table = fixed_litlen_table.data();
    state->litlen_root = FIXED_LITLEN_ROOT;
    state->distance_table = fixed_distance_table.data();
    state->distance_root = FIXED_DISTANCE_ROOT;
    state->decode_mode = MODE_LITLEN_DECODE;
  } else if (type == 2) {
    state->decode_mode = MODE_DYNAMIC_COUNTS;
  } else {
    return false;
  }
  return true;
}

bool take_stored_length(inflate_state_rec *state, uint32_t fields) {
  // NLEN is the complement of LEN: fields 0xFFFA0005 hold 5 and 0xFFFA, which match. An empty
  // block, 0xFFFF0000, is accepted too.
  if ((fields & 0xFFFF) != ((fields >> 16) ^ 0xFFFF)) return false;
  state->pending_length = fields & 0xFFFF;
  return true;
}

bool take_dynamic_counts(inflate_state_rec *state, uint32_t fields) {
  // The 5, 5 and 4 bit fields give ranges 257..288, 1..32 and 4..19, so the first two can exceed
  // the format's limits and are checked below.
  state->litlen_count = (fields & 0x1F) + 257;
  state->distance_count = ((fields >> 5) & 0x1F) + 1;
  state->code_length_count = ((fields >> 10) & 0xF) + 4;
  state->lengths_done = 0;
  return state->litlen_count <= MAX_LITLEN_SYMBOLS && state->distance_count <= MAX_DISTANCE_SYMBOLS;
}

const char *build_code_length_table(inflate_state_rec *state) {
  // The table space is about to be overwritten, so a fast form derived from its old contents no
  // longer applies.
  state->fast_form_ready = 0;
  state->table_free = state->table_space;
  state->litlen_table = state->table_space;
  state->litlen_root = CODE_LENGTH_ROOT;
  unsigned root = CODE_LENGTH_ROOT;
  if (build_table(TABLE_CODE_LENGTH, state->code_lengths, CODE_LENGTH_SYMBOLS, &state->table_free, &root,
                  state->sort_area) != 0)
    return "invalid code lengths set";
  // The builder may have narrowed the root to the longest code, and lookups must index with the
  // actual width.
  state->litlen_root = root;
  // The same counter now restarts for the literal/length and distance lengths, which overwrite
  // code_lengths once this table no longer needs it.
  state->lengths_done = 0;
  return nullptr;
}

const char *build_block_tables(inflate_state_rec *state) {
  state->fast_form_ready = 0;
  // This reuses the space of the code-length table, so all lengths must have been decoded before
  // the call.
  state->table_free = state->table_space;
  state->litlen_table = state->table_space;
  unsigned root = LITLEN_ROOT;
  if (build_table(TABLE_LITERAL_LENGTH, state->code_lengths, state->litlen_count, &state->table_free, &root,
                  state->sort_area) != 0)
    return "invalid literal/lengths set";
  state->litlen_root = root;
  // The distance table starts right behind the literal/length one, which stays below
  // LITLEN_TABLE_LIMIT and so leaves over 592 entries.
  state->distance_table = state->table_free;
  root = DISTANCE_ROOT;
  // Distance lengths directly follow the litlen_count literal/length ones, since both were decoded
  // as one run.
  if (build_table(TABLE_DISTANCE, state->code_lengths + state->litlen_count, state->distance_count, &state->table_free,
                  &root, state->sort_area) != 0)
    return "invalid distances set";
  state->distance_root = root;
  state->decode_mode = MODE_LITLEN_DECODE;
  return nullptr;
}

}  // namespace squeeze

extern "C" SQUEEZE_EXPORT int inflate_table(int kind, const uint16_t *lengths, unsigned count, huff_entry **next,
                                            unsigned *root_bits, uint16_t *work) {
  // The builder dereferences its pointers without a test, so null ones are turned into its -1
  // here.
  if (lengths == nullptr || next == nullptr || *next == nullptr || root_bits == nullptr || work == nullptr) return -1;
  return squeeze::build_table(kind, lengths, count, next, root_bits, work);
}

// The fast decoding loop: literal/length and distance codes and match copies of a Huffman block, for as
// long as the input holds a whole symbol and the output has room, so that no test for running out of input
// is needed mid-symbol.
//
// It runs in two gears. While at least 8 input bytes and 290 output bytes remain, the accumulator is refilled
// with one 8-byte load per symbol, codes are looked up in the tables' fast form (which drops a base's code and
// extra bits in one shift), each entry's successor both as a literal's and as a length's before the entry's
// kind is known, and matches are copied in 16-byte pieces, at least two, that may write scratch
// bytes past the match's end, still inside the caller's output; a source in the window takes the same copy
// where the window holds whole pieces of it. Near the ends of the buffers it falls back to two-byte refills,
// the tables themselves and exact byte copies, down to the last byte of room: a match that does not fit is
// left to the step-by-step decoder. Both gears decode the same symbols.
#include <algorithm>
#include <bit>
#include <cstring>

#include "inflate_internal.h"
#include "suite/cpu.h"

namespace squeeze {
namespace {

constexpr uint32_t WIDE_LOAD = 8;
constexpr uint32_t COPY_PIECE = 16;
// The longest match and the scratch of its copy: two pieces even for a match that ends within the first.
constexpr uint32_t WIDE_MIN_OUTPUT = FAST_MIN_OUTPUT + 2 * COPY_PIECE;
constexpr uint32_t LONGEST_CODE = 15;

struct fast_context {
  const uint8_t *in;
  const uint8_t *in_begin;
  const uint8_t *in_end;
  uint8_t *out;
  uint8_t *out_end;
  uint8_t *history;  // first byte of this call's output, the oldest a distance may reach without the window
  uint64_t hold;  // bits above `bits` may hold a copy of the next input bits, never anything else
  uint32_t bits;
  const huff_entry *lcode;
  const huff_entry *dcode;
  const fast_entry *lfast;  // the same two tables in the fast loop's form
  const fast_entry *dfast;
  uint64_t lmask;
  uint64_t dmask;
  const uint8_t *window;
  uint32_t wsize;
  uint32_t whave;
  uint32_t wnext;
  uint32_t wmask;  // the window's size less one: a power of two
  // Set for the window piece copy only, which needs a window holding at least WIDE_MIN_OUTPUT bytes: the
  // fill less the longest match, and the last offset from which a longest match and its scratch read history.
  uint32_t wfar;
  uint32_t wlast;
  uint32_t distance_limit;
};

// A table entry held in one register, read with one load: action in bits 0-7, width in 8-15, value above.
using entry_word = uint32_t;

[[gnu::always_inline]] inline entry_word entry_at(const huff_entry *table, uint64_t index) {
  const huff_entry &e = table[index];
  if constexpr (std::endian::native == std::endian::little) {
    entry_word w;
    std::memcpy(&w, &e, sizeof w);
    return w;
  }
  return e.action | static_cast<uint32_t>(e.width) << 8 | static_cast<uint32_t>(e.value) << 16;
}

[[gnu::always_inline]] inline uint32_t action_of(entry_word e) { return e & 0xFF; }
[[gnu::always_inline]] inline uint32_t width_of(entry_word e) { return (e >> 8) & 0xFF; }
[[gnu::always_inline]] inline uint32_t value_of(entry_word e) { return e >> 16; }

[[gnu::always_inline]] inline uint64_t low_bits(uint64_t hold, uint32_t n) { return hold & ((uint64_t{1} << n) - 1); }

[[gnu::always_inline]] inline void drop(fast_context &c, uint32_t n) {
  c.hold >>= n;
  c.bits -= n;
}

[[gnu::always_inline]] inline void wide_refill(fast_context &c) {
  uint64_t word;
  std::memcpy(&word, c.in, sizeof word);
  c.hold |= word << c.bits;
  // The whole bytes that fit below 64 bits: 63 - bits, which for bits below 64 an exclusive or gives in one step.
  c.in += (c.bits ^ 63) >> 3;
  c.bits |= 56;
}

[[gnu::always_inline]] inline void add_byte(fast_context &c) {
  c.hold |= static_cast<uint64_t>(*c.in++) << c.bits;
  c.bits += 8;
}

[[gnu::always_inline]] inline void narrow_refill(fast_context &c) {
  if (c.bits < LONGEST_CODE) {
    add_byte(c);
    add_byte(c);
  }
}

// Copies a match in whole pieces from a source that holds at least len + 2 * COPY_PIECE readable bytes and lies
// at least a piece behind the destination, or in the window.
[[gnu::always_inline]] inline void copy_pieces(fast_context &c, uintptr_t from_address, uint32_t len) {
  const auto *from = reinterpret_cast<const uint8_t *>(from_address);
  uint8_t *out = c.out;
  uint8_t *const end = out + len;
  std::memcpy(out, from, COPY_PIECE);
  std::memcpy(out + COPY_PIECE, from + COPY_PIECE, COPY_PIECE);
  if (len > 2 * COPY_PIECE) {
    out += 2 * COPY_PIECE;
    from += 2 * COPY_PIECE;
    do {
      std::memcpy(out, from, COPY_PIECE);
      out += COPY_PIECE;
      from += COPY_PIECE;
    } while (out < end);
  }
  c.out = end;
}

// Copies len bytes from dist back in the output; the source may overlap the destination.
template <bool Wide> [[gnu::always_inline]] inline void copy_back(fast_context &c, uint32_t dist, uint32_t len) {
  uint8_t *out = c.out;
  const uint8_t *from = out - dist;
  uint8_t *const end = out + len;
  if constexpr (Wide) {
    if (dist >= COPY_PIECE) {
      // Each piece's source lies wholly before it, so it reads bytes already final.
      copy_pieces(c, reinterpret_cast<uintptr_t>(from), len);
      return;
    }
    if (dist == 1) {
      std::memset(out, out[-1], len);
      c.out = end;
      return;
    }
    if (dist >= 8) {
      do {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
      } while (out < end);
      c.out = end;
      return;
    }
  }
  while (out < end) *out++ = *from++;
  c.out = end;
}

// For the callback-driven decoder the window is the output buffer itself and the source may overlap the
// destination, always from ahead of it, where a move copies as front to back does.
[[gnu::always_inline]] inline void copy_window(fast_context &c, const uint8_t *from, uint32_t n) {
  std::memmove(c.out, from, n);
  c.out += n;
}

// Copies a match whose source begins `back` bytes into the window, which holds at least that many.
template <bool Wide>
[[gnu::always_inline]] inline void copy_from_window(fast_context &c, uint32_t back, uint32_t dist, uint32_t len) {
  const uint8_t *from;
  if (c.wnext == 0) {
    from = c.window + c.wsize - back;
    if (back < len) {
      copy_window(c, from, back);
      copy_back<Wide>(c, dist, len - back);
      return;
    }
  } else if (c.wnext < back) {
    from = c.window + c.wsize + c.wnext - back;
    back -= c.wnext;
    if (back < len) {
      copy_window(c, from, back);
      len -= back;
      if (c.wnext < len) {
        copy_window(c, c.window, c.wnext);
        copy_back<Wide>(c, dist, len - c.wnext);
        return;
      }
      from = c.window;
    }
  } else {
    from = c.window + c.wnext - back;
    if (back < len) {
      copy_window(c, from, back);
      copy_back<Wide>(c, dist, len - back);
      return;
    }
  }
  copy_window(c, from, len);
}

// no_room: the next symbol is a match longer than the output room left; it was not taken.
enum class turn_end { more, block_end, bad_literal, bad_distance, too_far, no_room };

// Hides a value from the optimiser, so that what is computed from it stays free of branches.
[[gnu::always_inline]] inline uintptr_t opaque(uintptr_t v) {
  asm("" : "+r"(v));
  return v;
}

// With output handed over in small pieces, whether a match's source lies in the window or in this call's
// output is close to a coin toss, so the source is picked with a mask and both kinds take the same piece copy.
// False, having copied nothing, for the rarer matches that need the careful copy: a source in the output less
// than a piece back, or one in the window that is too far, lies less than a longest match back, or too near
// the window's end to read as whole pieces of history. Only the stream decoder comes here, whose distances
// have no limit but the history.
[[gnu::always_inline]] inline bool copy_simple_match(fast_context &c, uint32_t written, uint32_t dist, uint32_t len) {
  const uint32_t back = dist - written;  // meaningful only for a source in the window
  const uint32_t at = (c.wnext - back) & c.wmask;
  const uintptr_t window_mask = opaque(uintptr_t{0} - (dist > written));
  // A back of at least the longest match keeps the source out of this call's output, and an offset at most
  // wlast keeps it and its scratch in one stretch of history.
  const uintptr_t whole_in_window = static_cast<uintptr_t>(back - FAST_MIN_OUTPUT <= c.wfar) & (at <= c.wlast);
  const uintptr_t far_enough = dist >= COPY_PIECE;
  if (((~window_mask & far_enough) | (window_mask & whole_in_window)) == 0) return false;
  const uintptr_t in_output = reinterpret_cast<uintptr_t>(c.out) - dist;
  const uintptr_t in_window_at = reinterpret_cast<uintptr_t>(c.window) + at;
  copy_pieces(c, (in_output & ~window_mask) | (in_window_at & window_mask), len);
  return true;
}

// Finishes a match once its length and distance are taken: the copy, from this call's output or the window.
// Outside the wide gear a match longer than the room left is not copied: the caller's step-by-step decoder
// takes it, so that the output stops where it always did.
// WindowPieces: the window holds history, so that the piece copy is worth trying for every match.
template <bool Wide, bool WindowPieces = false>
[[gnu::always_inline]] inline turn_end copy_match(fast_context &c, uint32_t dist, uint32_t len) {
  const uint32_t written = static_cast<uint32_t>(c.out - c.history);
  if constexpr (WindowPieces) {
    if (copy_simple_match(c, written, dist, len)) return turn_end::more;
  } else if constexpr (Wide) {
    // The commonest match, a piece or more back in this call's output, goes first: the other copies' set-up
    // would otherwise be worked out for it too.
    if (dist >= COPY_PIECE && dist <= written) {
      copy_pieces(c, reinterpret_cast<uintptr_t>(c.out - dist), len);
      return turn_end::more;
    }
  }
  if (dist <= written) {
    if (!Wide && len > static_cast<uint32_t>(c.out_end - c.out)) return turn_end::no_room;
    copy_back<Wide>(c, dist, len);
    return turn_end::more;
  }
  // Only here can a distance pass the limit: no caller's limit is below the history it gives.
  if (dist > c.distance_limit || dist - written > c.whave) return turn_end::too_far;
  if (!Wide && len > static_cast<uint32_t>(c.out_end - c.out)) return turn_end::no_room;
  copy_from_window<Wide>(c, dist - written, dist, len);
  return turn_end::more;
}

[[gnu::always_inline]] inline fast_entry fast_at(const fast_entry *table, uint64_t index) { return table[index]; }
[[gnu::always_inline]] inline uint32_t fast_drop(fast_entry e) { return e & FAST_DROP_MASK; }
[[gnu::always_inline]] inline uint32_t fast_action(fast_entry e) { return (e >> FAST_ACTION_SHIFT) & 0xFF; }
[[gnu::always_inline]] inline bool fast_is_literal(fast_entry e) {
  return (e & uint64_t{0xFF} << FAST_ACTION_SHIFT) == 0;
}
[[gnu::always_inline]] inline uint32_t fast_value(fast_entry e) { return static_cast<uint32_t>(e >> FAST_VALUE_SHIFT); }

[[gnu::always_inline]] inline void drop_entry(fast_context &c, fast_entry e) {
  // The drop count is below 64, so the shift needs no masking.
  c.hold >>= e & 63;
  c.bits -= fast_drop(e);
}

// The bit field of the accumulator that `control` gives: its start in bits 0-7, its width in bits 8-15, as a
// table entry gives the next lookup's index or a base gives its extra bits. BMI1 extracts it in one step, on
// the path from one table load to the next where a shift and a mask take two; `mask` is the width's mask.
template <bool Extract>
[[gnu::always_inline]] inline uint64_t bit_field(uint64_t hold, uint64_t control, uint64_t mask) {
#if SUITE_X86_SIMD
  if constexpr (Extract) {
    uint64_t field;
    asm("bextr %2, %1, %0" : "=r"(field) : "r"(hold), "r"(control));
    return field;
  }
#endif
  return (hold >> (control & 63)) & mask;
}

// Takes a base entry's code and extra bits in one shift; its value plus the extra bits.
template <bool Extract> [[gnu::always_inline]] inline uint32_t take_base(fast_context &c, fast_entry e) {
  // Only the control's low 16 bits count, so a rotation does: one instruction that leaves `e` in place.
  const uint64_t control = std::rotr(e, FAST_EXTRA_SHIFT);
  const uint64_t mask = (uint64_t{1} << ((control >> 8) & 0xFF)) - 1;
  const auto extra = static_cast<uint32_t>(bit_field<Extract>(c.hold, control, mask));
  drop_entry(c, e);
  return fast_value(e) + extra;
}

// The fewest bits held at the top of a wide turn: a length code with its extra bits (20) and the distance
// root (at most 6), or a literal (15) and the literal/length root (at most 9) with a few to spare.
constexpr uint32_t WIDE_TURN_BITS = 26;
// What a turn takes after its refill to 56 bits (two literals of 15 bits, or a distance code with its extra
// bits, 28) leaves the next turn at least that many.
static_assert(56 - 2 * 15 >= WIDE_TURN_BITS && 56 - 28 >= WIDE_TURN_BITS);

// How the wide gear copies matches: in pieces, which write scratch bytes past a match's end; in pieces from the
// window too, where it holds history; or exactly, where the bytes ahead of the output are history.
enum class copying { pieces, pieces_and_window, exact };

// An entry with both of its possible successors, looked up before the entry's kind is known: the one that
// follows it as a literal and the one that follows it as a length, whose index the entry's own fields give either
// way. The literal-or-match branch is hard to predict on text; when it misses, the loads it leads to are
// already done.
struct lookahead {
  fast_entry here;
  fast_entry after_literal;
  fast_entry after_length;
};

// Needs the bits of `e` and of a root index held. The distance table's form can be read at any literal/length
// root index (the wasted look-up of a literal), which the tables' layout provides.
template <bool Extract> [[gnu::always_inline]] inline lookahead look_ahead(const fast_context &c, fast_entry e) {
  lookahead a{e, 0, 0};
  if constexpr (Extract) {
    const uint64_t index = bit_field<true>(c.hold, e, c.lmask);
    a.after_literal = fast_at(c.lfast, index);
    a.after_length = fast_at(c.dfast, index);
  } else {
    const uint64_t field = c.hold >> (e & 63);
    a.after_literal = fast_at(c.lfast, field & c.lmask);
    a.after_length = fast_at(c.dfast, field & c.dmask);
  }
  // Keeps both loads ahead of the branch that picks one.
  asm volatile("" : "+r"(a.after_literal), "+r"(a.after_length));
  return a;
}

// Takes a literal and moves on to its successor.
template <bool Extract> [[gnu::always_inline]] inline void take_literal(fast_context &c, lookahead &a) {
  *c.out++ = static_cast<uint8_t>(fast_value(a.here));
  drop_entry(c, a.here);
  a = look_ahead<Extract>(c, a.after_literal);
}

// One symbol in the wide gear, entered with at least WIDE_TURN_BITS held and `a` the literal/length entry
// for them with its successors, and left the same way. Each turn makes one refill, to 56 bits or more, early
// enough that the table lookups never wait for it: they index with bits already held, which a refill leaves in
// place. After the refill a turn takes at most two literals, or a distance code with its extra bits (28).
// Extract: the BMI1 form of bit_field.
template <copying Copy, bool Extract> [[gnu::always_inline]] inline turn_end wide_turn(fast_context &c, lookahead &a) {
  if (fast_is_literal(a.here)) {
    wide_refill(c);
    take_literal<Extract>(c, a);
    if (fast_is_literal(a.here)) take_literal<Extract>(c, a);
    return turn_end::more;
  }
  uint32_t op = fast_action(a.here);
  if ((op & ACTION_BASE) == 0) {
    drop_entry(c, a.here);
    if ((op & ACTION_LINK_MASK) != 0) return (op & ACTION_END_OF_BLOCK) ? turn_end::block_end : turn_end::bad_literal;
    // A sub-table holds no links.
    a = look_ahead<Extract>(c, fast_at(c.lfast, fast_value(a.here) + low_bits(c.hold, op)));
    op = fast_action(a.here);
    if (op == 0) {
      wide_refill(c);
      take_literal<Extract>(c, a);
      return turn_end::more;
    }
    if ((op & ACTION_BASE) == 0) {
      drop_entry(c, a.here);
      return (op & ACTION_END_OF_BLOCK) ? turn_end::block_end : turn_end::bad_literal;
    }
  }
  const uint32_t len = take_base<Extract>(c, a.here);
  fast_entry d = a.after_length;
  wide_refill(c);
  if ((fast_action(d) & ACTION_BASE) == 0) {
    drop_entry(c, d);
    if (fast_action(d) & ACTION_INVALID) return turn_end::bad_distance;
    d = fast_at(c.dfast, fast_value(d) + low_bits(c.hold, fast_action(d)));
    if ((fast_action(d) & ACTION_BASE) == 0) {
      drop_entry(c, d);
      return turn_end::bad_distance;
    }
  }
  const uint64_t next = bit_field<Extract>(c.hold, d, c.lmask);
  const uint32_t dist = take_base<Extract>(c, d);
  a = look_ahead<Extract>(c, fast_at(c.lfast, next));
  if constexpr (Copy == copying::exact) return copy_match<false>(c, dist, len);
  return copy_match<true, Copy == copying::pieces_and_window>(c, dist, len);
}

// One symbol in the narrow gear: a literal, or a length and distance and the match copy, refilling two
// bytes at a time. `here` is the literal/length entry for the bits held.
[[gnu::always_inline]] inline turn_end narrow_turn(fast_context &c, entry_word here) {
  for (;;) {
    drop(c, width_of(here));
    const uint32_t op = action_of(here);
    if (op == 0) {
      *c.out++ = static_cast<uint8_t>(value_of(here));
      return turn_end::more;
    }
    if (op & ACTION_BASE) break;
    if ((op & ACTION_LINK_MASK) == 0) {
      here = entry_at(c.lcode, value_of(here) + low_bits(c.hold, op));
      continue;
    }
    return (op & ACTION_END_OF_BLOCK) ? turn_end::block_end : turn_end::bad_literal;
  }
  uint32_t len = value_of(here);
  uint32_t extra = action_of(here) & ACTION_EXTRA_MASK;
  if (extra != 0) {
    if (c.bits < extra) add_byte(c);
    len += static_cast<uint32_t>(low_bits(c.hold, extra));
    drop(c, extra);
  }
  narrow_refill(c);
  here = entry_at(c.dcode, c.hold & c.dmask);
  for (;;) {
    drop(c, width_of(here));
    if (action_of(here) & ACTION_BASE) break;
    if (action_of(here) & ACTION_INVALID) return turn_end::bad_distance;
    here = entry_at(c.dcode, value_of(here) + low_bits(c.hold, action_of(here)));
  }
  uint32_t dist = value_of(here);
  extra = action_of(here) & ACTION_EXTRA_MASK;
  if (c.bits < extra) {
    add_byte(c);
    if (c.bits < extra) add_byte(c);
  }
  dist += static_cast<uint32_t>(low_bits(c.hold, extra));
  drop(c, extra);
  return copy_match<false>(c, dist, len);
}

// The narrow gear runs down to the last byte of room, so that a caller's small output pieces are not left
// to the step-by-step decoder for their last 258 bytes.
[[gnu::always_inline]] inline bool narrow_room(const fast_context &c) {
  return c.in_end - c.in >= static_cast<std::ptrdiff_t>(FAST_MIN_INPUT) && c.out < c.out_end;
}

// Whether a call starts in the wide gear, the only one that reads the tables' fast form. Entering it costs a
// refill before the first turn, so it needs room for two: otherwise the refill could use up the margin, no
// turn would run, and the hand-back would undo the refill.
[[gnu::always_inline]] inline bool wide_gear_fits(const fast_context &c) {
  return c.in_end - c.in >= static_cast<std::ptrdiff_t>(2 * WIDE_LOAD) &&
         c.out_end - c.out >= static_cast<std::ptrdiff_t>(WIDE_MIN_OUTPUT);
}

// Works on a private copy of the context: output stores through byte pointers could otherwise alias it and
// force every field through memory.
template <copying Copy, bool Extract> [[gnu::always_inline]] inline turn_end run_body(fast_context &io) {
  fast_context c = io;
  turn_end end = turn_end::more;
  if (wide_gear_fits(c)) {
    // The last positions from which a turn can run: an 8-byte refill, and a whole match with its
    // scratch bytes.
    const uint8_t *const in_last = c.in_end - WIDE_LOAD;
    uint8_t *const out_last = c.out_end - WIDE_MIN_OUTPUT;
    wide_refill(c);
    lookahead a = look_ahead<Extract>(c, fast_at(c.lfast, c.hold & c.lmask));
    // Each turn makes one 8-byte refill, so the margin is tested before every turn, the first included.
    while (end == turn_end::more && c.in <= in_last && c.out <= out_last) end = wide_turn<Copy, Extract>(c, a);
  }
  while (end == turn_end::more && narrow_room(c)) {
    // A match that does not fit is given back whole: the input as it was before its symbol.
    const uint8_t *const in = c.in;
    const uint64_t hold = c.hold;
    const uint32_t bits = c.bits;
    narrow_refill(c);
    end = narrow_turn(c, entry_at(c.lcode, c.hold & c.lmask));
    if (end == turn_end::no_room) {
      c.in = in;
      c.hold = hold;
      c.bits = bits;
    }
  }
  io = c;
  return end;
}

template <bool Extract> [[gnu::always_inline]] inline turn_end run_chosen(fast_context &io, copying copy) {
  switch (copy) {
    case copying::pieces: return run_body<copying::pieces, Extract>(io);
    case copying::pieces_and_window: return run_body<copying::pieces_and_window, Extract>(io);
    case copying::exact: break;
  }
  return run_body<copying::exact, Extract>(io);
}

turn_end run_portable(fast_context &io, copying copy) { return run_chosen<false>(io, copy); }

#if SUITE_X86_SIMD
// Variable shifts and masks are the loop's commonest steps; BMI2 and BMI1 make each a single instruction, and
// BMI1 takes a bit field in one.
__attribute__((target("bmi,bmi2"))) turn_end run_bmi2(fast_context &io, copying copy) {
  return run_chosen<true>(io, copy);
}
#endif

turn_end run(fast_context &io, copying copy) {
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::bmi2)) return run_bmi2(io, copy);
#endif
  return run_portable(io, copy);
}

// A dynamic block's tables get their fast form when the wide gear first runs on them, so that a block decoded
// only step by step or in the narrow gear, as in a small stream, never pays for it.
void prepare_fast_form(inflate_state_rec *state) {
  if (state->litlen_table == fixed_litlen_table.data() || state->fast_form_ready) return;
  const auto litlen_end = static_cast<std::size_t>(state->distance_table - state->table_space);
  const auto used = static_cast<std::size_t>(state->table_free - state->table_space);
  const uint32_t lroot = state->litlen_root, droot = state->distance_root;
  for (std::size_t i = 0; i < litlen_end; ++i)
    state->fast_space[i] = to_fast_entry(state->table_space[i], lroot, droot);
  for (std::size_t i = litlen_end; i < used; ++i)
    state->fast_space[i] = to_fast_entry(state->table_space[i], droot, lroot);
  // The loop reads the distance table's form past the table's own entries too: those reads are of zeros.
  const std::size_t readable = litlen_end + FAST_DISTANCE_READABLE;
  if (used < readable) std::fill(state->fast_space + used, state->fast_space + readable, fast_entry{0});
  state->fast_form_ready = 1;
}

const fast_entry *fast_table_of(inflate_state_rec *state, const huff_entry *table) {
  if (table == fixed_litlen_table.data()) return fixed_litlen_fast.data();
  if (table == fixed_distance_table.data()) return fixed_distance_fast.data();
  return state->fast_space + (table - state->table_space);
}

}  // namespace

bool inflate_fast(z_stream_rec *strm, uint32_t start, uint32_t distance_limit, bool output_is_window) {
  auto *state = static_cast<inflate_state_rec *>(strm->engine);
  fast_context c;
  c.in = strm->in_ptr;
  c.in_begin = c.in;
  c.in_end = c.in + strm->in_left;
  c.out = strm->out_ptr;
  c.out_end = c.out + strm->out_left;
  c.history = c.out - (start - strm->out_left);
  c.hold = state->bit_buffer;
  c.bits = state->bit_count;
  c.lcode = state->litlen_table;
  c.dcode = state->distance_table;
  c.lfast = nullptr;
  c.dfast = nullptr;
  if (wide_gear_fits(c)) {
    prepare_fast_form(state);
    c.lfast = fast_table_of(state, c.lcode);
    c.dfast = fast_table_of(state, c.dcode);
  }
  c.lmask = (uint64_t{1} << state->litlen_root) - 1;
  c.dmask = (uint64_t{1} << state->distance_root) - 1;
  c.window = state->window_buffer;
  c.wsize = state->window_size;
  c.whave = state->window_fill;
  c.wnext = state->window_next;
  c.wmask = c.wsize - 1;
  // The history's bytes: the whole window once it has filled, else those before wnext.
  const uint32_t filled = c.whave == c.wsize ? c.wsize : c.wnext;
  c.wfar = c.whave - FAST_MIN_OUTPUT;
  c.wlast = filled - WIDE_MIN_OUTPUT;
  c.distance_limit = distance_limit;

  // Once a window that is also the output has filled, the bytes ahead of the output are its oldest history.
  copying copy = copying::pieces;
  if (output_is_window) copy = c.whave < c.wsize ? copying::pieces : copying::exact;
  else if (c.whave >= WIDE_MIN_OUTPUT && filled >= WIDE_MIN_OUTPUT) copy = copying::pieces_and_window;
  const turn_end end = run(c, copy);
  switch (end) {
    case turn_end::more:
    case turn_end::no_room: break;
    case turn_end::block_end: state->decode_mode = MODE_BLOCK_BOUNDARY; break;
    case turn_end::bad_literal: data_error(strm, state, "invalid literal/length code"); break;
    case turn_end::bad_distance: data_error(strm, state, "invalid distance code"); break;
    case turn_end::too_far: data_error(strm, state, "invalid distance too far back"); break;
  }

  // Whole bytes still held go back to the input, but never more than this call took from it: bits
  // primed before the call stay in the accumulator.
  uint32_t give_back = c.bits >> 3;
  const auto taken = static_cast<uint32_t>(c.in - c.in_begin);
  if (give_back > taken) give_back = taken;
  c.in -= give_back;
  c.bits -= give_back << 3;
  c.hold = low_bits(c.hold, c.bits);

  strm->in_ptr = c.in;
  strm->in_left = static_cast<uint32_t>(c.in_end - c.in);
  strm->out_ptr = c.out;
  strm->out_left = static_cast<uint32_t>(c.out_end - c.out);
  state->bit_buffer = static_cast<uint32_t>(c.hold);
  state->bit_count = c.bits;
  return end == turn_end::no_room;
}

}  // namespace squeeze

// The inflate stream: set-up, reset and end, the decoding state machine that resumes at any byte of input
// or output, and the sliding window that carries history from one call to the next.
#include <cstring>

#include "inflate_internal.h"

namespace squeeze {
namespace {

constexpr int DEFAULT_WINDOW_BITS = SQ_MAX_WINDOW_BITS;
// Values up to this limit carry the wrapper kind above their low four bits. Larger ones are left
// unmasked, so the range check in inflateInit2_ sees them whole.
constexpr int ZLIB_OR_GZIP_LIMIT = 47;
// These are added to the count of unused bits in data_kind: three bits left at the boundary after
// a final block read as 3 + 64 + 128 = 195.
constexpr int DATA_KIND_FINAL = 64, DATA_KIND_BOUNDARY = 128;

// Looks up one code in `table`, following a link into its sub-table; false when the input ran out.
// On success the code's bits are dropped and `entry` is the final entry.
bool decode_symbol(inflate_cursor &cur, const huff_entry *table, uint32_t root, huff_entry &entry) {
  for (;;) {
    // The index may include bits that have not arrived yet. The entry counts once its own width is
    // covered: with 4 bits held and a 7-bit code, the first look-up is discarded, a byte is pulled
    // and the look-up is repeated with 12 bits.
    entry = table[cur.peek(root)];
    if (entry.width <= cur.bits) break;
    // Nothing has been dropped at this point, so the bits pulled so far stay in the cursor and a
    // later call can repeat the look-up from the start.
    if (cur.have == 0) return false;
    cur.pull_byte();
  }
  // A non-zero action with no link-mask bit set marks a link: the action is then the number of
  // index bits for the sub-table and the value is where that sub-table starts.
  if (entry.action != 0 && (entry.action & ACTION_LINK_MASK) == 0) {
    const huff_entry link = entry;
    for (;;) {
      // For a link of width 9 and action 3, peek(12) >> 9 leaves the three bits after the root as
      // the offset. The link's own bits stay in place until the second entry is complete, because
      // running out here must leave the whole code to be read again.
      entry = table[link.value + (cur.peek(link.width + link.action) >> link.width)];
      if (static_cast<uint32_t>(link.width) + entry.width <= cur.bits) break;
      if (cur.have == 0) return false;
      cur.pull_byte();
    }
    cur.drop(link.width);
  }
  cur.drop(entry.width);
  return true;
}

// Decodes literal/length and distance code lengths, then builds their tables; false when the input ran out.
bool read_code_lengths(inflate_call &call) {
  inflate_state_rec *state = call.state;
  switch (read_code_length_run(state, call.cur)) {
    case lengths_step::ran_out: return false;
    // True is returned after an error as well: false is kept for a lack of input, and the error's
    // result is set when the loop next meets MODE_DATA_ERROR.
    case lengths_step::bad_repeat: data_error(call.strm, state, "invalid bit length repeat"); return true;
    case lengths_step::done: break;
  }
  if (const char *error = build_block_tables(state)) data_error(call.strm, state, error);
  return true;
}

// Where a match's source starts and how much of it can be copied in one piece.
void copy_match(inflate_call &call) {
  inflate_state_rec *state = call.state;
  inflate_cursor &cur = call.cur;
  // This call's output so far. It is not in the window yet, as inflate() saves it on the way out,
  // so a source has to be sought in two places.
  const uint32_t written = call.out_at_entry - cur.left;
  const uint8_t *from;
  uint32_t n;
  if (state->pending_distance > written) {
    // The distance counted back from the newest byte in the window: with 10 bytes written and a
    // distance of 50, the source starts 40 bytes before the window's end of history.
    uint32_t back = state->pending_distance - written;
    // A match resumed in a later call sees only the window: a distance that was within the previous
    // call's output can now lie beyond a window smaller than that output.
    if (back > state->window_fill) {
      data_error(call.strm, state, "invalid distance too far back");
      return;
    }
    // The source lies in the older part, which runs from window_next to the buffer's end. With a
    // size of 32768, window_next 100 and back 300, back becomes 200 and the copy starts at offset
    // 32568.
    if (back > state->window_next) {
      back -= state->window_next;
      from = state->window_buffer + (state->window_size - back);
    } else {
      from = state->window_buffer + (state->window_next - back);
    }
    // One piece stops where its stretch of history stops. The next turn works out the source again
    // from the larger written count, so a match can go from the window's end to its start and then
    // on into this call's output.
    n = back < state->pending_length ? back : state->pending_length;
  } else {
    from = cur.put - state->pending_distance;
    n = state->pending_length;
  }
  // The room left caps the piece too. What remains stays in pending_length, and the mode stays
  // MODE_MATCH_COPY for the next call.
  if (n > cur.left) n = cur.left;
  cur.left -= n;
  state->pending_length -= n;
  // Front to back, so that an overlapping source repeats its pattern.
  while (n-- > 0) *cur.put++ = *from++;
  if (state->pending_length == 0) state->decode_mode = MODE_LITLEN_DECODE;
}

// The block-level modes; false means the call must leave.
bool block_step(inflate_call &call) {
  z_stream_rec *strm = call.strm;
  inflate_state_rec *state = call.state;
  inflate_cursor &cur = call.cur;
  switch (state->decode_mode) {
    case MODE_BLOCK_BOUNDARY:
      // The mode is left at the boundary, so that inflate() can report it in data_kind. The next
      // call moves past it on entry.
      if (call.flush == FLUSH_BLOCK_END) return false;
      state->decode_mode = MODE_BLOCK_TYPE;
      return true;
    case MODE_BLOCK_TYPE: {
      if (state->final_block) {
        // The deflate data ends inside a byte as a rule, while what follows it starts on a whole
        // one, so the spare bits are dropped first.
        cur.align();
        state->decode_mode = MODE_TRAILER_CHECK;
        return true;
      }
      if (!cur.need(3)) return false;
      state->final_block = static_cast<int>(cur.peek(1));
      // The lowest bit is the final-block flag and the two above it are the type: the bits 101
      // give a final block of type 2.
      const uint32_t type = cur.peek(3) >> 1;
      cur.drop(3);
      if (!begin_block(state, type)) data_error(strm, state, "invalid block type");
      return true;
    }
    case MODE_STORED_LENGTHS: {
      // This may run again after need(32) has run out of input. By then whole bytes alone have
      // been added to an aligned accumulator, so the second alignment drops nothing.
      cur.align();
      if (!cur.need(32)) return false;
      if (!take_stored_length(state, static_cast<uint32_t>(cur.hold))) {
        data_error(strm, state, "invalid stored block lengths");
        return true;
      }
      // The four length bytes are used up, and the accumulator has to be empty because the block's
      // contents are next copied straight from the input.
      cur.clear();
      state->decode_mode = MODE_STORED_COPY;
      return true;
    }
    case MODE_STORED_COPY: {
      // Both an empty stored block, which is valid, and a fully copied one leave through here.
      if (state->pending_length == 0) {
        state->decode_mode = MODE_BLOCK_BOUNDARY;
        return true;
      }
      const uint32_t n = cur.copy_bytes(state->pending_length);
      // Zero means that either the input or the output room is exhausted. The mode and the
      // remaining length are kept, so the copy goes on in the next call.
      if (n == 0) return false;
      state->pending_length -= n;
      return true;
    }
    case MODE_DYNAMIC_COUNTS:
      if (!cur.need(DYNAMIC_COUNT_BITS)) return false;
      {
        const bool counts_valid = take_dynamic_counts(state, cur.peek(DYNAMIC_COUNT_BITS));
        cur.drop(DYNAMIC_COUNT_BITS);
        if (!counts_valid) {
          data_error(strm, state, "too many length or distance symbols");
          return true;
        }
      }
      state->decode_mode = MODE_CODE_LENGTH_CODES;
      return true;
    case MODE_CODE_LENGTH_CODES:
      if (!read_code_length_lengths(state, cur)) return false;
      if (const char *error = build_code_length_table(state)) data_error(strm, state, error);
      else state->decode_mode = MODE_CODE_LENGTHS;
      return true;
    case MODE_CODE_LENGTHS: return read_code_lengths(call);
    case MODE_LITLEN_DECODE: {
      if (cur.have >= FAST_MIN_INPUT && cur.left > 0) {
        // inflate_fast works on the stream's pointers and the state's bit buffer, not on this
        // cursor, so the cursor is written back before it and read again after it.
        store_cursor(call);
        // When a match was left over, going round the loop would offer the same match to the fast
        // decoder again without progress. The code below takes that one symbol instead.
        const bool match_left = inflate_fast(strm, call.out_at_entry);
        load_cursor(call);
        // A match longer than the room left is taken here, step by step.
        if (!match_left) return true;
      }
      huff_entry entry;
      if (!decode_symbol(cur, state->litlen_table, state->litlen_root, entry)) return false;
      // The field also holds a literal's value while it waits for room: MODE_LITERAL_OUT writes it
      // from here.
      state->pending_length = entry.value;
      if (entry.action == 0) {
        // With room the literal goes out at once, as MODE_LITERAL_OUT would write it.
        if (cur.left == 0) {
          // The code's bits are already dropped, so the symbol must survive in the state until
          // there is room.
          state->decode_mode = MODE_LITERAL_OUT;
          return true;
        }
        *cur.put++ = static_cast<uint8_t>(entry.value);
        --cur.left;
        return true;
      }
      if (entry.action & ACTION_END_OF_BLOCK) {
        state->decode_mode = MODE_BLOCK_BOUNDARY;
        return true;
      }
      if (entry.action & ACTION_INVALID) {
        data_error(strm, state, "invalid literal/length code");
        return true;
      }
      // The count of extra bits is kept in the state because the input may end between the code
      // and those bits.
      state->extra_bits = entry.action & ACTION_EXTRA_MASK;
      state->decode_mode = MODE_LENGTH_EXTRA;
      // A match's steps follow one another directly, as the call's loop would take them.
    }
      [[fallthrough]];
    case MODE_LENGTH_EXTRA:
      if (!add_extra_bits(cur, state->extra_bits, state->pending_length)) return false;
      // Each step records the next mode before falling into it. If that step then runs out of
      // input, the next call resumes there and does not decode the length again.
      state->decode_mode = MODE_DISTANCE_DECODE;
      [[fallthrough]];
    case MODE_DISTANCE_DECODE: {
      huff_entry entry;
      if (!decode_symbol(cur, state->distance_table, state->distance_root, entry)) return false;
      if (entry.action & ACTION_INVALID) {
        data_error(strm, state, "invalid distance code");
        return true;
      }
      state->pending_distance = entry.value;
      state->extra_bits = entry.action & ACTION_EXTRA_MASK;
      state->decode_mode = MODE_DISTANCE_EXTRA;
    }
      [[fallthrough]];
    case MODE_DISTANCE_EXTRA:
      if (!add_extra_bits(cur, state->extra_bits, state->pending_distance)) return false;
      // The reach of a distance is the window's history plus this call's output. On a first call
      // with 100 bytes written and no window, a distance of 101 is refused.
      if (state->pending_distance > state->window_fill + (call.out_at_entry - cur.left)) {
        data_error(strm, state, "invalid distance too far back");
        return true;
      }
      state->decode_mode = MODE_MATCH_COPY;
      [[fallthrough]];
    case MODE_MATCH_COPY:
      // Without this test a full output buffer would make copy_match move zero bytes and the loop
      // would turn forever.
      if (cur.left == 0) return false;
      copy_match(call);
      return true;
    case MODE_LITERAL_OUT:
      if (cur.left == 0) return false;
      *cur.put++ = static_cast<uint8_t>(state->pending_length);
      --cur.left;
      state->decode_mode = MODE_LITLEN_DECODE;
      return true;
    // Leaving with false skips none of the closing work: inflate() still stores the cursor, saves
    // the window and updates the totals.
    case MODE_FINISHED: call.result = STATUS_STREAM_END; return false;
    case MODE_DATA_ERROR: call.result = STATUS_DATA_ERROR; return false;
    default: call.result = STATUS_STREAM_ERROR; return false;
  }
}

// Copies into the window in 32-byte pieces. At these sizes the C library's memcpy takes its string-move path,
// which measured several times slower on this project's machines (AMD Zen 3) than plain vector moves.
// Two pieces a turn halve the loop's own cost.
void copy_into_window(uint8_t *to, const uint8_t *from, uint32_t n) {
  constexpr uint32_t piece = 32;
  uint32_t done = 0;
  // For 100 bytes, one turn moves 64, the next loop moves 32 and the last memcpy moves the
  // remaining 4.
  for (; done + 2 * piece <= n; done += 2 * piece) {
    std::memcpy(to + done, from + done, piece);
    std::memcpy(to + done + piece, from + done + piece, piece);
  }
  for (; done + piece <= n; done += piece) std::memcpy(to + done, from + done, piece);
  std::memcpy(to + done, from + done, n - done);
}

}  // namespace

void account_output(inflate_call &call) {
  z_stream_rec *strm = call.strm;
  inflate_state_rec *state = call.state;
  // The cursor, not the stream record, gives the count, and its put pointer is the end of the
  // bytes to be checked.
  const uint32_t produced = call.out_at_entry - call.cur.left;
  strm->out_total += produced;
  state->output_count += produced;
  // A raw stream has no check value to keep. Otherwise the running value is extended over the new
  // bytes alone, so each output byte must be accounted for exactly once and in order.
  if (state->wrapper_kind != 0 && produced > 0) {
    const uint8_t *start = call.cur.put - produced;
    state->running_check = state->gzip_flags != 0 ? crc32(state->running_check, start, produced)
                                                  : adler32(state->running_check, start, produced);
    strm->check_value = state->running_check;
  }
}

int window_save(z_stream_rec *strm, uint32_t start) {
  inflate_state_rec *state = static_cast<inflate_state_rec *>(strm->engine);
  const uint32_t full = 1u << state->window_bits;
  // The buffer is allocated at the first save, and a reset keeps it, so a reused stream does not
  // allocate again.
  if (state->window_buffer == nullptr) {
    state->window_buffer = static_cast<uint8_t *>(engine_alloc(strm, full, 1));
    if (state->window_buffer == nullptr) return 1;
  }
  // A size of zero, as inflateReset leaves it, means that the buffer holds no history, whatever
  // bytes it still contains.
  if (state->window_size == 0) {
    state->window_size = full;
    state->window_next = 0;
    state->window_fill = 0;
  }
  // `start` is the output room before the bytes to be saved, so the difference is their count.
  // They end at out_ptr, which must therefore have been stored back first.
  const uint32_t produced = start - strm->out_left;
  if (produced == 0) return 0;
  const uint8_t *end = strm->out_ptr;
  // Older bytes are out of reach of any distance when the output covers the whole window. The last
  // window_size bytes are laid down from offset 0, which leaves window_next at 0 with the oldest
  // byte there.
  if (produced >= state->window_size) {
    copy_into_window(state->window_buffer, end - state->window_size, state->window_size);
    state->window_next = 0;
    state->window_fill = state->window_size;
    return 0;
  }
  // The save is split at the buffer's end: with a size of 32768, window_next 32000 and 1000 new
  // bytes, 768 go to the end and 232 to the start, and window_next becomes 232.
  uint32_t first = state->window_size - state->window_next;
  if (first > produced) first = produced;
  copy_into_window(state->window_buffer + state->window_next, end - produced, first);
  const uint32_t rest = produced - first;
  if (rest > 0) {
    copy_into_window(state->window_buffer, end - rest, rest);
    state->window_next = rest;
    state->window_fill = state->window_size;
  } else {
    state->window_next += first;
    // Reaching the end exactly wraps to 0, so window_next stays below the size and remains a valid
    // write offset.
    if (state->window_next == state->window_size) state->window_next = 0;
    // A dictionary at the window's end can put the fill ahead of window_next.
    state->window_fill += first;
    if (state->window_fill > state->window_size) state->window_fill = state->window_size;
  }
  return 0;
}

}  // namespace squeeze

using namespace squeeze;

extern "C" {

SQUEEZE_EXPORT int inflateReset(z_stream_rec *strm) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr) return STATUS_STREAM_ERROR;
  strm->in_total = 0;
  strm->out_total = 0;
  state->output_count = 0;
  strm->message = nullptr;
  // One is the starting value of an Adler-32 checksum.
  strm->check_value = 1;
  state->decode_mode = MODE_WRAPPER_START;
  state->final_block = 0;
  state->dictionary_given = 0;
  state->header_record = nullptr;
  // This discards the history without freeing the buffer. The wrapper kind and window bits are
  // kept as well, so the stream decodes the same format again.
  state->window_size = 0;
  state->window_fill = 0;
  state->window_next = 0;
  state->bit_buffer = 0;
  state->bit_count = 0;
  state->litlen_table = state->table_space;
  state->distance_table = state->table_space;
  state->table_free = state->table_space;
  // The fast form on hand was made from earlier tables; left marked as ready, it would be used for
  // tables it does not match.
  state->fast_form_ready = 0;
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflateInit2_(z_stream_rec *strm, int window_bits, const char *version, int record_size) {
  if (const int status = begin_inflate_setup(strm, version, record_size); status != STATUS_OK) return status;
  // The hooks must be in place before engine_new, which allocates through the stream.
  install_default_hooks(strm);

  int wrapper_kind;
  // A negative size asks for raw deflate: -15 gives wrapper kind 0 and 15 window bits.
  if (window_bits < 0) {
    wrapper_kind = 0;
    window_bits = -window_bits;
  } else {
    // The kind comes from the bits above the low four: 15 gives 1, 31 gives 2 and 47 gives 3, each
    // with 15 window bits.
    wrapper_kind = (window_bits >> 4) + 1;
    if (window_bits <= ZLIB_OR_GZIP_LIMIT) window_bits &= 15;
  }
  auto *state = engine_new<inflate_state_rec>(strm);
  if (state == nullptr) return STATUS_MEMORY_ERROR;
  // The state is already allocated here but not yet attached to the stream, so a refused size has
  // to free it on the spot.
  if (window_bits < static_cast<int>(MIN_WINDOW_BITS) || window_bits > SQ_MAX_WINDOW_BITS) {
    engine_free(strm, state);
    return STATUS_STREAM_ERROR;
  }
  state->wrapper_kind = wrapper_kind;
  state->window_bits = static_cast<uint32_t>(window_bits);
  state->window_buffer = nullptr;
  state->gzip_flags = 0;
  state->running_check = 0;
  state->lengths_done = 0;
  // The state is attached before the reset, because inflateReset finds it through the stream.
  strm->engine = state;
  return inflateReset(strm);
}

SQUEEZE_EXPORT int inflateInit_(z_stream_rec *strm, const char *version, int record_size) {
  return inflateInit2_(strm, DEFAULT_WINDOW_BITS, version, record_size);
}

SQUEEZE_EXPORT int inflateEnd(z_stream_rec *strm) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr || strm->free_hook == nullptr) return STATUS_STREAM_ERROR;
  // The window goes first, as the pointer to it lives in the state. It is null if no call ever had
  // to save output.
  if (state->window_buffer != nullptr) engine_free(strm, state->window_buffer);
  engine_free(strm, state);
  strm->engine = nullptr;
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflate(z_stream_rec *strm, int flush) {
  inflate_state_rec *state = inflate_state_of(strm);
  // A null input pointer is accepted with a count of zero, so that a caller can ask for pending
  // output alone.
  if (state == nullptr || strm->out_ptr == nullptr || (strm->in_ptr == nullptr && strm->in_left != 0))
    return STATUS_STREAM_ERROR;
  if (state->decode_mode == MODE_MEMORY_ERROR) return STATUS_MEMORY_ERROR;
  if (!inflate_can_resume(state->decode_mode)) return STATUS_STREAM_ERROR;
  // The previous call stopped at this boundary; without the step forward, a caller passing
  // FLUSH_BLOCK_END would stop here again and never get on.
  if (state->decode_mode == MODE_BLOCK_BOUNDARY) state->decode_mode = MODE_BLOCK_TYPE;

  inflate_call call{strm, state, {}, strm->in_left, strm->out_left, flush, STATUS_OK};
  load_cursor(call);
  for (;;) {
    if (is_framing_mode(state->decode_mode)) {
      const step_result step = framing_step(call);
      // This way out skips the cursor store, the window save and the totals below, unlike `leave`.
      if (step == step_result::return_now) return call.result;
      if (step == step_result::leave) break;
    } else if (!block_step(call)) {
      break;
    }
  }

  store_cursor(call);
  // The first save waits until there is output that later data may refer to. A stream that reaches
  // its trailer within one call thus needs no window, while a window already in use is kept up to
  // date.
  if (state->window_size != 0 || (before_trailer(state->decode_mode) && call.out_at_entry != strm->out_left)) {
    if (window_save(strm, call.out_at_entry) != 0) {
      state->decode_mode = MODE_MEMORY_ERROR;
      return STATUS_MEMORY_ERROR;
    }
  }
  const uint32_t consumed = call.in_at_entry - strm->in_left;
  const uint32_t produced = call.out_at_entry - strm->out_left;
  strm->in_total += consumed;
  account_output(call);
  // The low part is the number of bits taken from the input but not yet used.
  strm->data_kind = static_cast<int>(state->bit_count) + (state->final_block ? DATA_KIND_FINAL : 0) +
                    (state->decode_mode == MODE_BLOCK_BOUNDARY ? DATA_KIND_BOUNDARY : 0);
  // No progress, or FLUSH_FINISH without reaching the end, turns an otherwise good result into a
  // buffer error. The decoding mode is untouched, so the caller can supply more input or room and
  // go on.
  if (call.result == STATUS_OK && ((consumed == 0 && produced == 0) || flush == FLUSH_FINISH))
    call.result = STATUS_BUFFER_ERROR;
  return call.result;
}

}  // extern "C"

// The callback-driven inflate: decodes a whole raw deflate stream in one call, pulling input through one
// callback and handing the caller's window to another each time it fills, so output is never copied twice.
#include "inflate_internal.h"

namespace squeeze {
namespace {

// The cursor over the callbacks' pieces: its need() asks the input callback for more instead of failing.
struct back_call : inflate_cursor {
  z_stream_rec *strm;
  inflate_state_rec *state;
  inflate_input_callback in;
  void *in_desc;
  inflate_output_callback out;
  void *out_desc;

  // False when the input callback has nothing more; the input position is then null.
  bool fetch() {
    if (have == 0) {
      // The callback returns the size of the piece and sets `next` to its start. A size of zero
      // means the end of input.
      have = in(in_desc, &next);
      if (have == 0) {
        // inflateBack passes this null on as in_ptr. The caller can thereby tell exhausted input
        // from refused output, which both end in STATUS_BUFFER_ERROR.
        next = nullptr;
        return false;
      }
    }
    return true;
  }
  bool need(uint32_t n) {
    while (bits < n) {
      if (!fetch()) return false;
      pull_byte();
    }
    return true;
  }
  // False when the output callback refused the full window.
  bool room() {
    // The window is handed over when another byte needs room, not at the moment it fills. A stream
    // that ends on a full window thus leaves it for MODE_FINISHED to deliver.
    if (left == 0) {
      put = state->window_buffer;
      left = state->window_size;
      // From now on the whole window is history: the bytes ahead of `put` are the oldest ones, and
      // distances may reach them until they are overwritten.
      state->window_fill = state->window_size;
      if (out(out_desc, put, left) != 0) return false;
    }
    return true;
  }
  bool decode(const huff_entry *table, uint32_t root, huff_entry &entry) {
    for (;;) {
      entry = table[peek(root)];
      if (entry.width <= bits) break;
      // One byte is requested at a time, so the callback is not asked for input beyond what the
      // code itself needs. With 4 bits held, need(12) pulls a single byte.
      if (!need(bits + 8)) return false;
    }
    if (entry.action != 0 && (entry.action & ACTION_LINK_MASK) == 0) {
      const huff_entry link = entry;
      for (;;) {
        entry = table[link.value + (peek(link.width + link.action) >> link.width)];
        if (static_cast<uint32_t>(link.width) + entry.width <= bits) break;
        if (!need(bits + 8)) return false;
      }
      // The link's bits go only once the second entry is complete, since the sub-table index is
      // computed from above them.
      drop(link.width);
    }
    drop(entry.width);
    return true;
  }
};

enum class back_step { go_on, done };

int fail_data(back_call &c, const char *text) {
  data_error(c.strm, c.state, text);
  return STATUS_DATA_ERROR;
}

// Reads the dynamic block header and builds its tables; STATUS_OK or the call's result.
int read_dynamic_header(back_call &c) {
  inflate_state_rec *state = c.state;
  // There is no mode to resume in here: need() has already asked the callback, so a shortage ends
  // the whole call.
  if (!c.need(DYNAMIC_COUNT_BITS)) return STATUS_BUFFER_ERROR;
  const bool counts_valid = take_dynamic_counts(state, c.peek(DYNAMIC_COUNT_BITS));
  c.drop(DYNAMIC_COUNT_BITS);
  if (!counts_valid) return fail_data(c, "too many length or distance symbols");
  if (!read_code_length_lengths(state, c)) return STATUS_BUFFER_ERROR;
  if (const char *error = build_code_length_table(state)) return fail_data(c, error);

  switch (read_code_length_run(state, c)) {
    case lengths_step::ran_out: return STATUS_BUFFER_ERROR;
    case lengths_step::bad_repeat: return fail_data(c, "invalid bit length repeat");
    case lengths_step::done: break;
  }
  if (const char *error = build_block_tables(state)) return fail_data(c, error);
  return STATUS_OK;
}

int copy_stored(back_call &c) {
  inflate_state_rec *state = c.state;
  // The lengths start on a byte boundary, and after clear() below the accumulator is empty, so the
  // contents can be copied straight from the callback's pieces.
  c.align();
  if (!c.need(32)) return STATUS_BUFFER_ERROR;
  if (!take_stored_length(state, static_cast<uint32_t>(c.hold))) return fail_data(c, "invalid stored block lengths");
  c.clear();
  while (state->pending_length > 0) {
    // Both input and room are secured before the copy, so each turn moves at least one byte and
    // the loop ends. A block longer than a piece or than the window is copied over several turns.
    if (!c.fetch()) return STATUS_BUFFER_ERROR;
    if (!c.room()) return STATUS_BUFFER_ERROR;
    state->pending_length -= c.copy_bytes(state->pending_length);
  }
  state->decode_mode = MODE_BLOCK_BOUNDARY;
  return STATUS_OK;
}

void run_fast(back_call &c) {
  // Passing window_size as the starting room makes inflate_fast count its output from the window's
  // first byte. Its result is not needed: a match it leaves does not fit in the room, which is
  // then below FAST_MIN_OUTPUT, so run() sends that symbol to decode_one.
  store_cursor(c, c.strm, c.state);
  // The caller's window is both output and history: until it has filled once nothing past the output
  // position was ever written, and no distance may reach beyond the window's own size.
  inflate_fast(c.strm, c.state->window_size, c.state->window_size, true);
  load_cursor(c, c.strm, c.state);
}

// One literal/length symbol and, for a length, its match; STATUS_OK or the call's result.
int decode_one(back_call &c) {
  inflate_state_rec *state = c.state;
  huff_entry entry;
  if (!c.decode(state->litlen_table, state->litlen_root, entry)) return STATUS_BUFFER_ERROR;
  if (entry.action == 0) {
    // Room is made after decoding, so an end-of-block code on a full window does not trigger the
    // output callback.
    if (!c.room()) return STATUS_BUFFER_ERROR;
    *c.put++ = static_cast<uint8_t>(entry.value);
    --c.left;
    return STATUS_OK;
  }
  if (entry.action & ACTION_END_OF_BLOCK) {
    state->decode_mode = MODE_BLOCK_BOUNDARY;
    return STATUS_OK;
  }
  if (entry.action & ACTION_INVALID) return fail_data(c, "invalid literal/length code");
  state->pending_length = entry.value;
  state->extra_bits = entry.action & ACTION_EXTRA_MASK;
  if (!add_extra_bits(c, state->extra_bits, state->pending_length)) return STATUS_BUFFER_ERROR;
  if (!c.decode(state->distance_table, state->distance_root, entry)) return STATUS_BUFFER_ERROR;
  if (entry.action & ACTION_INVALID) return fail_data(c, "invalid distance code");
  state->pending_distance = entry.value;
  state->extra_bits = entry.action & ACTION_EXTRA_MASK;
  if (!add_extra_bits(c, state->extra_bits, state->pending_distance)) return STATUS_BUFFER_ERROR;
  // Until the window has filled once, the bytes from `put` onwards hold no history. With a size of
  // 32768 and 32668 bytes left, 100 are written and a distance of 101 is refused. Later the limit
  // is the window's size.
  const uint32_t unwritten = state->window_fill < state->window_size ? c.left : 0;
  if (state->pending_distance > state->window_size - unwritten) return fail_data(c, "invalid distance too far back");
  while (state->pending_length > 0) {
    // This comes before the source is worked out, because it may move `put` back to the window's
    // start. It is inside the loop since a match can cross the window's end.
    if (!c.room()) return STATUS_BUFFER_ERROR;
    const uint32_t wrap = state->window_size - state->pending_distance;
    const uint8_t *from;
    uint32_t n;
    // The source wraps when it would start before the window. With a size of 32768, `put` at
    // offset 100 and a distance of 32000, wrap is 768 and the source starts at offset 868, with
    // 31900 bytes up to the window's end. The next turn takes up any remainder.
    if (wrap < c.left) {
      from = c.put + wrap;
      n = c.left - wrap;
    } else {
      from = c.put - state->pending_distance;
      n = c.left;
    }
    if (n > state->pending_length) n = state->pending_length;
    c.left -= n;
    state->pending_length -= n;
    while (n-- > 0) *c.put++ = *from++;
  }
  return STATUS_OK;
}

int run(back_call &c) {
  inflate_state_rec *state = c.state;
  // Each turn handles one block header, one stored block, one run of the fast loop or one symbol.
  // The helpers set the next mode themselves, and any status but STATUS_OK ends the call.
  for (;;) {
    int status = STATUS_OK;
    switch (state->decode_mode) {
      case MODE_BLOCK_BOUNDARY: {
        if (state->final_block) {
          c.align();
          // The end is a mode of its own, so the output still in the window is delivered on the
          // next turn.
          state->decode_mode = MODE_FINISHED;
          break;
        }
        if (!c.need(3)) return STATUS_BUFFER_ERROR;
        state->final_block = static_cast<int>(c.peek(1));
        const uint32_t type = c.peek(3) >> 1;
        c.drop(3);
        if (!begin_block(state, type)) return fail_data(c, "invalid block type");
        break;
      }
      case MODE_STORED_LENGTHS: status = copy_stored(c); break;
      case MODE_DYNAMIC_COUNTS: status = read_dynamic_header(c); break;
      case MODE_LITLEN_DECODE:
        // Near the end of an input piece or of the window, symbols are taken singly by decode_one,
        // which can call the callbacks in the middle of a symbol. Fast decoding resumes when both
        // margins are back.
        if (c.have >= FAST_MIN_INPUT && c.left >= FAST_MIN_OUTPUT) {
          run_fast(c);
          break;
        }
        status = decode_one(c);
        break;
      case MODE_FINISHED:
        // The part written since the last hand-over is size minus room. An empty stream has
        // written nothing, so the output callback is not called for it.
        if (c.left < state->window_size && c.out(c.out_desc, state->window_buffer, state->window_size - c.left) != 0)
          return STATUS_BUFFER_ERROR;
        return STATUS_STREAM_END;
      case MODE_DATA_ERROR: return STATUS_DATA_ERROR;
      default: return STATUS_STREAM_ERROR;
    }
    if (status != STATUS_OK) return status;
  }
}

}  // namespace
}  // namespace squeeze

using namespace squeeze;

extern "C" {

SQUEEZE_EXPORT int inflateBackInit_(z_stream_rec *strm, int window_bits, uint8_t *window, const char *version,
                                    int record_size) {
  if (const int status = begin_inflate_setup(strm, version, record_size); status != STATUS_OK) return status;
  // These checks come before the allocation, so a refusal has nothing to free.
  if (window == nullptr || window_bits < static_cast<int>(MIN_WINDOW_BITS) || window_bits > SQ_MAX_WINDOW_BITS)
    return STATUS_STREAM_ERROR;
  install_default_hooks(strm);
  auto *state = engine_new<inflate_state_rec>(strm);
  if (state == nullptr) return STATUS_MEMORY_ERROR;
  state->window_bits = static_cast<uint32_t>(window_bits);
  state->window_size = 1u << window_bits;
  // The window stays the caller's property: it must hold 1 << window_bits bytes and outlive the
  // decoding, and inflateBackEnd does not free it.
  state->window_buffer = window;
  // This stays 0 throughout, because the write position is kept in the cursor's `put` and `left`.
  state->window_next = 0;
  state->window_fill = 0;
  state->decode_mode = MODE_BLOCK_BOUNDARY;
  strm->engine = state;
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflateBack(z_stream_rec *strm, inflate_input_callback in, void *in_desc,
                               inflate_output_callback out, void *out_desc) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr || in == nullptr || out == nullptr) return STATUS_STREAM_ERROR;
  strm->message = nullptr;
  // Each call starts a new stream at a block header with no history, so one initialised state can
  // serve several streams in turn.
  state->decode_mode = MODE_BLOCK_BOUNDARY;
  state->final_block = 0;
  state->window_fill = 0;
  // The cursor starts with whatever input the stream record offers, none if its pointer is null,
  // then the whole window as room and an empty accumulator. The input callback is first asked when
  // that input is used up.
  back_call c{
      {strm->in_ptr, strm->in_ptr != nullptr ? strm->in_left : 0u, state->window_buffer, state->window_size, 0, 0},
      strm,
      state,
      in,
      in_desc,
      out,
      out_desc};
  const int result = run(c);
  // Input that was not used goes back to the caller on success and failure alike, so data
  // following the stream can be read from here.
  strm->in_ptr = c.next;
  strm->in_left = c.have;
  return result;
}

SQUEEZE_EXPORT int inflateBackEnd(z_stream_rec *strm) {
  if (strm == nullptr || strm->engine == nullptr || strm->free_hook == nullptr) return STATUS_STREAM_ERROR;
  // Only the state is released, since the window was supplied by the caller.
  engine_free(strm, strm->engine);
  strm->engine = nullptr;
  return STATUS_OK;
}

}  // extern "C"

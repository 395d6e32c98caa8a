// The inflate modes that read the framing around deflate data: telling zlib from gzip, the zlib header and
// its dictionary identifier, the gzip member header unpacked into the caller's record, and the trailers.
#include "inflate_internal.h"

namespace squeeze {
namespace {

constexpr uint32_t GZIP_MAGIC = 0x8B1F;  // 1F 8B read least significant byte first
constexpr uint32_t ZLIB_CHECK_DIVISOR = 31;
constexpr uint32_t ZLIB_FDICT = 0x20;
// Adler-32 over no bytes is 1 and CRC-32 over no bytes is 0, so the two formats need different
// starting values.
constexpr uint32_t ADLER_START = 1;
constexpr uint32_t CRC_START = 0;

// Zlib stores its checksum and dictionary identifier most significant byte first, while the bit
// accumulator puts the first byte read lowest. Bytes 11 22 33 44 accumulate as 0x44332211 and swap
// to 0x11223344.
uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }

// Feeds the low `count` bytes of `value` into the header CRC when the member carries one.
void header_crc(inflate_state_rec *state, uint32_t value, uint32_t count) {
  if ((state->gzip_flags & GZIP_FHCRC) == 0) return;
  uint8_t bytes[4];
  // Splitting from the low end restores arrival order, so 0x1234 with a count of 2 is checksummed
  // as 34 then 12. The array limits count to 4.
  for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  state->running_check = crc32(state->running_check, bytes, count);
}

// The zero-terminated name or comment: stored as far as the caller's buffer allows, always checksummed.
step_result read_text(inflate_call &call, int flag, uint8_t *gzip_header_rec::*buffer,
                      uint32_t gzip_header_rec::*capacity, inflate_mode next_mode) {
  inflate_state_rec *state = call.state;
  inflate_cursor &cur = call.cur;
  gzip_header_rec *head = state->header_record;
  if (state->gzip_flags & flag) {
    // The loop below reads a byte before testing anything, so empty input has to leave first.
    if (cur.have == 0) return step_result::leave;
    uint32_t taken = 0;
    uint8_t last;
    do {
      last = cur.next[taken++];
      // pending_length counts bytes stored so far and survives between calls, so a text split over
      // several inputs continues where it stopped. A text that does not fit is cut without a
      // terminator: capacity 4 keeps "note" of "notes".
      if (head != nullptr && head->*buffer != nullptr && state->pending_length < head->*capacity)
        (head->*buffer)[state->pending_length++] = last;
    } while (last != 0 && taken < cur.have);
    // The checksum covers the terminating zero as well, and must run before cur.next moves past
    // these bytes.
    if (state->gzip_flags & GZIP_FHCRC) state->running_check = crc32(state->running_check, cur.next, taken);
    cur.have -= taken;
    cur.next += taken;
    // Input ended inside the text. The mode and pending_length stay as they are, so the next call
    // resumes here.
    if (last != 0) return step_result::leave;
  } else if (head != nullptr) {
    // A null pointer tells the caller that the member has no such field.
    head->*buffer = nullptr;
  }
  // The comment is read by this same function after the name, so its count must start from zero.
  state->pending_length = 0;
  state->decode_mode = next_mode;
  return step_result::next_mode;
}

step_result wrapper_start(inflate_call &call) {
  z_stream_rec *strm = call.strm;
  inflate_state_rec *state = call.state;
  inflate_cursor &cur = call.cur;
  // With no wrapper there is no header to parse, and decoding starts directly at a block type.
  if (state->wrapper_kind == 0) {
    state->decode_mode = MODE_BLOCK_TYPE;
    return step_result::next_mode;
  }
  if (!cur.need(16)) return step_result::leave;
  const uint32_t two = cur.peek(16);
  if ((state->wrapper_kind & WRAPPER_GZIP) && two == GZIP_MAGIC) {
    const uint8_t magic[2] = {static_cast<uint8_t>(two), static_cast<uint8_t>(two >> 8)};
    // The header CRC covers the magic bytes too, but the flag that announces it has not been read
    // yet. They are therefore checksummed unconditionally, and the value is reset once the header
    // ends.
    state->running_check = crc32(CRC_START, magic, 2);
    cur.clear();
    state->decode_mode = MODE_GZIP_METHOD_FLAGS;
    return step_result::next_mode;
  }
  // Zero marks the stream as zlib for the trailer modes. An accepted gzip member cannot have zero
  // here, because its method byte is part of the value.
  state->gzip_flags = 0;
  if (state->header_record != nullptr) state->header_record->completion = -1;
  const uint32_t cmf = two & 0xFF, flg = two >> 8;
  // The two bytes, read as a big-endian number, must be a multiple of 31. For 78 9C that is 30876
  // = 31 * 996.
  if (!(state->wrapper_kind & WRAPPER_ZLIB) || (cmf * 256 + flg) % ZLIB_CHECK_DIVISOR != 0) {
    data_error(strm, state, "incorrect header check");
    return step_result::next_mode;
  }
  if ((cmf & 15) != METHOD_DEFLATE) {
    data_error(strm, state, "unknown compression method");
    return step_result::next_mode;
  }
  // A header announcing a larger window than the stream was set up for is refused, never obeyed.
  if ((cmf >> 4) + 8 > state->window_bits) {
    // A first byte of 0x78 asks for 7 + 8 = 15 bits, so it ends here when window_bits is 14.
    data_error(strm, state, "invalid window size");
    return step_result::next_mode;
  }
  state->running_check = ADLER_START;
  strm->check_value = ADLER_START;
  state->decode_mode = (flg & ZLIB_FDICT) ? MODE_DICTIONARY_ID : MODE_BLOCK_BOUNDARY;
  cur.clear();
  return step_result::next_mode;
}

// Compares the checksum stored after the last block with the one kept over the output. Raw streams
// skip the comparison but still pass through the length mode on their way to the finished state.
step_result trailer_check(inflate_call &call) {
  inflate_state_rec *state = call.state;
  inflate_cursor &cur = call.cur;
  if (state->wrapper_kind != 0) {
    if (!cur.need(32)) return step_result::leave;
    account_output(call);
    // Output measured from out_at_entry now starts at this point, after the accounting above.
    call.out_at_entry = cur.left;
    const uint32_t stored = static_cast<uint32_t>(cur.hold);
    // The gzip CRC is stored least significant byte first and already matches the accumulator; the
    // zlib Adler-32 has to be swapped.
    const uint32_t expected = state->gzip_flags != 0 ? stored : byte_swap(stored);
    if (expected != state->running_check) {
      data_error(call.strm, state, "incorrect data check");
      return step_result::next_mode;
    }
    cur.clear();
  }
  state->decode_mode = MODE_TRAILER_LENGTH;
  return step_result::next_mode;
}

}  // namespace

// Handles one framing mode per call. Handlers change decode_mode only once their field is
// complete, so leaving for lack of input resumes at the same field. Optional gzip fields still
// pass through their modes when absent, which lets those modes null the caller's pointers.
step_result framing_step(inflate_call &call) {
  z_stream_rec *strm = call.strm;
  inflate_state_rec *state = call.state;
  inflate_cursor &cur = call.cur;
  gzip_header_rec *head = state->header_record;
  switch (state->decode_mode) {
    case MODE_WRAPPER_START: return wrapper_start(call);
    case MODE_GZIP_METHOD_FLAGS: {
      if (!cur.need(16)) return step_result::leave;
      // The method sits in the low byte and the flags in the high byte, so bytes 08 08 give
      // 0x0808. Both are kept, and this must be stored before header_crc tests it.
      state->gzip_flags = static_cast<int>(cur.peek(16));
      if ((state->gzip_flags & 0xFF) != METHOD_DEFLATE) {
        data_error(strm, state, "unknown compression method");
        return step_result::next_mode;
      }
      if (state->gzip_flags & GZIP_RESERVED) {
        data_error(strm, state, "unknown header flags set");
        return step_result::next_mode;
      }
      if (head != nullptr) head->is_text = (state->gzip_flags & GZIP_FTEXT) ? 1 : 0;
      header_crc(state, cur.peek(16), 2);
      cur.clear();
      state->decode_mode = MODE_GZIP_MTIME;
      return step_result::next_mode;
    }
    case MODE_GZIP_MTIME:
      if (!cur.need(32)) return step_result::leave;
      if (head != nullptr) head->mtime = static_cast<uint32_t>(cur.hold);
      header_crc(state, static_cast<uint32_t>(cur.hold), 4);
      cur.clear();
      state->decode_mode = MODE_GZIP_XFL_OS;
      return step_result::next_mode;
    case MODE_GZIP_XFL_OS:
      if (!cur.need(16)) return step_result::leave;
      if (head != nullptr) {
        head->xfl = static_cast<int>(cur.peek(8));
        head->os_code = static_cast<int>(cur.peek(16) >> 8);
      }
      header_crc(state, cur.peek(16), 2);
      cur.clear();
      state->decode_mode = MODE_GZIP_EXTRA_LENGTH;
      return step_result::next_mode;
    case MODE_GZIP_EXTRA_LENGTH:
      if (state->gzip_flags & GZIP_FEXTRA) {
        if (!cur.need(16)) return step_result::leave;
        // pending_length counts down the bytes still to come, while extra_length keeps the total
        // for working out the offset later.
        state->pending_length = cur.peek(16);
        if (head != nullptr) head->extra_length = state->pending_length;
        header_crc(state, cur.peek(16), 2);
        cur.clear();
      } else if (head != nullptr) {
        head->extra_buf = nullptr;
      }
      state->decode_mode = MODE_GZIP_EXTRA_DATA;
      return step_result::next_mode;
    case MODE_GZIP_EXTRA_DATA:
      if (state->gzip_flags & GZIP_FEXTRA) {
        uint32_t n = state->pending_length < cur.have ? state->pending_length : cur.have;
        if (n > 0) {
          if (head != nullptr && head->extra_buf != nullptr) {
            // With extra_length 10 and 4 bytes pending, 6 have already gone by, so copying resumes
            // at offset 6. If the capacity is 8, only 2 more are kept; the rest are still consumed
            // and checksummed.
            const uint32_t offset = head->extra_length - state->pending_length;
            if (offset < head->extra_capacity) {
              const uint32_t room = head->extra_capacity - offset;
              const uint32_t keep = n < room ? n : room;
              for (uint32_t i = 0; i < keep; ++i) head->extra_buf[offset + i] = cur.next[i];
            }
          }
          if (state->gzip_flags & GZIP_FHCRC) state->running_check = crc32(state->running_check, cur.next, n);
          cur.have -= n;
          cur.next += n;
          state->pending_length -= n;
        }
        if (state->pending_length > 0) return step_result::leave;
      }
      // The name reader uses this counter as its store index and expects it to start at zero.
      state->pending_length = 0;
      state->decode_mode = MODE_GZIP_FILE_NAME;
      return step_result::next_mode;
    case MODE_GZIP_FILE_NAME:
      return read_text(call, GZIP_FNAME, &gzip_header_rec::name_buf, &gzip_header_rec::name_capacity,
                       MODE_GZIP_COMMENT);
    case MODE_GZIP_COMMENT:
      return read_text(call, GZIP_FCOMMENT, &gzip_header_rec::comment_buf, &gzip_header_rec::comment_capacity,
                       MODE_GZIP_HEADER_CRC);
    case MODE_GZIP_HEADER_CRC:
      if (state->gzip_flags & GZIP_FHCRC) {
        if (!cur.need(16)) return step_result::leave;
        // Only the low half of the CRC-32 is stored. These two bytes are not fed into
        // running_check, since the sum covers just what precedes them.
        if (cur.peek(16) != (state->running_check & 0xFFFF)) {
          data_error(strm, state, "header crc mismatch");
          return step_result::next_mode;
        }
        cur.clear();
      }
      if (head != nullptr) {
        head->has_header_crc = (state->gzip_flags & GZIP_FHCRC) ? 1 : 0;
        head->completion = 1;
      }
      // The same field now starts over for the decompressed data, dropping the header's sum.
      state->running_check = CRC_START;
      strm->check_value = CRC_START;
      state->decode_mode = MODE_BLOCK_BOUNDARY;
      return step_result::next_mode;
    case MODE_DICTIONARY_ID:
      if (!cur.need(32)) return step_result::leave;
      state->running_check = byte_swap(static_cast<uint32_t>(cur.hold));
      // Publishing the identifier lets the caller see which dictionary the stream wants.
      strm->check_value = state->running_check;
      cur.clear();
      state->decode_mode = MODE_DICTIONARY_WAIT;
      return step_result::next_mode;
    case MODE_DICTIONARY_WAIT:
      // The mode does not change here, so further calls keep reporting the need until
      // dictionary_given is set.
      if (state->dictionary_given == 0) {
        store_cursor(call);
        call.result = STATUS_NEED_DICTIONARY;
        return step_result::return_now;
      }
      // running_check still holds the dictionary identifier and must restart before any output is
      // summed.
      state->running_check = ADLER_START;
      strm->check_value = ADLER_START;
      state->decode_mode = MODE_BLOCK_BOUNDARY;
      return step_result::next_mode;
    case MODE_TRAILER_CHECK: return trailer_check(call);
    case MODE_TRAILER_LENGTH:
      // Only gzip has a length field; zlib and raw streams go straight to finished.
      if (state->wrapper_kind != 0 && state->gzip_flags != 0) {
        if (!cur.need(32)) return step_result::leave;
        if (static_cast<uint32_t>(cur.hold) != state->output_count) {
          data_error(strm, state, "incorrect length check");
          return step_result::next_mode;
        }
        cur.clear();
      }
      state->decode_mode = MODE_FINISHED;
      return step_result::next_mode;
    default: call.result = STATUS_STREAM_ERROR; return step_result::leave;
  }
}

}  // namespace squeeze

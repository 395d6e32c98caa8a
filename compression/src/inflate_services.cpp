// Calls around the inflate state machine: resynchronising at a full-flush point, preset dictionaries,
// copying a decompressor, priming bits, and registering the caller's gzip header record.
#include <cstring>

#include "inflate_internal.h"

namespace squeeze {
namespace {

constexpr uint32_t MARKER_LENGTH = 4;  // 00 00 FF FF, the LEN and NLEN of an empty stored block
constexpr uint32_t MAX_PRIME_BITS = 16;
constexpr uint32_t ACCUMULATOR_BITS = 32;

// Advances *found over the marker bytes seen so far; returns how many bytes it examined.
uint32_t marker_scan(uint32_t *found, const uint8_t *buf, uint32_t len) {
  uint32_t got = *found, next = 0;
  while (next < len && got < MARKER_LENGTH) {
    // Two zeros come first, then two 0xFF bytes, so `got` is both the count of matched bytes and
    // the position in the marker. Traced over 00 00 00 FF FF it runs 1, 2, 2, 3, 4: the third zero
    // takes the last branch, 4 - 2, because the latest two zeros still match.
    const uint8_t expected = got < 2 ? 0x00 : 0xFF;
    if (buf[next] == expected) ++got;
    else if (buf[next] != 0) got = 0;
    else got = MARKER_LENGTH - got;  // after 00 00 FF a zero may begin a new marker
    ++next;
  }
  *found = got;
  // Scanning stops right behind the marker's last byte, so a caller that advances by this count
  // stands on the first byte after it.
  return next;
}

bool points_into(const huff_entry *p, const inflate_state_rec *state) {
  // The end pointer counts as inside, since a table may fill the space up to its last entry.
  return p >= state->table_space && p <= state->table_space + TABLE_SPACE_ENTRIES;
}

const huff_entry *rebase(const huff_entry *p, const inflate_state_rec *from, inflate_state_rec *to) {
  // Pointers to the shared fixed tables are kept as they are; those into the state's own table
  // space move to the same offset in the copy.
  return points_into(p, from) ? to->table_space + (p - from->table_space) : p;
}

}  // namespace
}  // namespace squeeze

using namespace squeeze;

extern "C" {

SQUEEZE_EXPORT int inflateSync(z_stream_rec *strm) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr || (strm->in_ptr == nullptr && strm->in_left != 0)) return STATUS_STREAM_ERROR;
  // At least one whole byte is needed, from the accumulator or from the input, for the search to
  // advance.
  if (strm->in_left == 0 && state->bit_count < 8) return STATUS_BUFFER_ERROR;

  // Entered on the first call of a search; later calls go on with the match count kept in
  // lengths_done.
  if (state->decode_mode != MODE_SYNC_SEARCH) {
    state->decode_mode = MODE_SYNC_SEARCH;
    // The marker is byte-aligned, so the odd low bits are dropped first. With 19 bits held, 3 go
    // and 2 whole bytes remain, the earlier one lowest.
    uint32_t hold = state->bit_buffer >> (state->bit_count & 7);
    uint32_t bits = state->bit_count - (state->bit_count & 7);
    uint8_t held[ACCUMULATOR_BITS / 8];
    uint32_t count = 0;
    while (bits >= 8) {
      held[count++] = static_cast<uint8_t>(hold);
      hold >>= 8;
      bits -= 8;
    }
    state->bit_buffer = 0;
    state->bit_count = 0;
    state->lengths_done = 0;
    // At most four bytes were held, so a marker found here ends on the last of them and no held
    // byte is lost; the next scan then examines nothing.
    marker_scan(&state->lengths_done, held, count);
  }

  const uint32_t examined = marker_scan(&state->lengths_done, strm->in_ptr, strm->in_left);
  strm->in_left -= examined;
  strm->in_ptr += examined;
  strm->in_total += examined;
  // The partial count stays in the state, so a marker split between two input buffers is still
  // found.
  if (state->lengths_done != MARKER_LENGTH) return STATUS_DATA_ERROR;

  // The totals are carried across the reset so that they keep counting the whole stream.
  const uint32_t in_total = strm->in_total, out_total = strm->out_total;
  inflateReset(strm);
  strm->in_total = in_total;
  strm->out_total = out_total;
  state->decode_mode = MODE_BLOCK_BOUNDARY;
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflateSyncPoint(z_stream_rec *strm) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr) return STATUS_STREAM_ERROR;
  return state->decode_mode == MODE_STORED_LENGTHS && state->bit_count == 0;
}

SQUEEZE_EXPORT int inflateSetDictionary(z_stream_rec *strm, const uint8_t *dictionary, uint32_t length) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr || (dictionary == nullptr && length != 0)) return STATUS_STREAM_ERROR;
  if (state->wrapper_kind != 0 && state->decode_mode != MODE_DICTIONARY_WAIT) return STATUS_STREAM_ERROR;
  // Once a raw stream has produced output its window holds history; a dictionary there would corrupt it.
  if (state->wrapper_kind == 0 && state->output_count != 0) return STATUS_STREAM_ERROR;
  // The stream's header named the Adler-32 of the dictionary it needs; a mismatch leaves the mode
  // alone, so the right one can still be supplied.
  if (state->decode_mode == MODE_DICTIONARY_WAIT && adler32(1, dictionary, length) != state->running_check)
    return STATUS_DATA_ERROR;

  // Passing the current out_left reports no new output; the call is here to have the window
  // allocated before the copies below.
  if (window_save(strm, strm->out_left) != 0) {
    state->decode_mode = MODE_MEMORY_ERROR;
    return STATUS_MEMORY_ERROR;
  }
  if (length == 0) {
    state->window_fill = 0;
  } else if (length > state->window_size) {
    std::memcpy(state->window_buffer, dictionary + (length - state->window_size), state->window_size);
    state->window_fill = state->window_size;
  } else {
    // A short dictionary is placed against the window's end: 100 bytes in a 32768-byte window go
    // to 32668..32767.
    std::memcpy(state->window_buffer + (state->window_size - length), dictionary, length);
    state->window_fill = length;
  }
  state->dictionary_given = 1;
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflateCopy(z_stream_rec *dest, z_stream_rec *source) {
  if (dest == nullptr) return STATUS_STREAM_ERROR;
  // On every failure the destination is left without an engine, so that ending it frees nothing.
  auto fail = [&](int status) {
    // When both arguments are the same record, its engine is kept, or a failed copy would lose the
    // live state.
    if (dest != source) dest->engine = nullptr;
    return status;
  };
  inflate_state_rec *state = inflate_state_of(source);
  if (state == nullptr || source->alloc_hook == nullptr || source->free_hook == nullptr)
    return fail(STATUS_STREAM_ERROR);

  auto *copy = engine_new<inflate_state_rec>(source);
  if (copy == nullptr) return fail(STATUS_MEMORY_ERROR);
  uint8_t *window = nullptr;
  const uint32_t window_bytes = 1u << state->window_bits;
  if (state->window_buffer != nullptr) {
    window = static_cast<uint8_t *>(engine_alloc(source, window_bytes, 1));
    if (window == nullptr) {
      engine_free(source, copy);
      return fail(STATUS_MEMORY_ERROR);
    }
  }

  *dest = *source;
  std::memcpy(copy, state, sizeof *copy);
  // The block copy left these pointers aimed at the source's table space, which may be rebuilt or
  // freed independently of the copy.
  copy->litlen_table = rebase(state->litlen_table, state, copy);
  copy->distance_table = rebase(state->distance_table, state, copy);
  copy->table_free = copy->table_space + (state->table_free - state->table_space);
  if (window != nullptr) std::memcpy(window, state->window_buffer, window_bytes);
  copy->window_buffer = window;
  dest->engine = copy;
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflatePrime(z_stream_rec *strm, int bits, int value) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr || bits < 0 || static_cast<uint32_t>(bits) > MAX_PRIME_BITS ||
      state->bit_count + static_cast<uint32_t>(bits) > ACCUMULATOR_BITS)
    return STATUS_STREAM_ERROR;
  // Bits of `value` above the requested count are masked off. Three bits of 0xFD give 5, and with
  // 4 bits already held they add 5 << 4 = 80, behind the bits to be read first.
  const uint64_t kept = static_cast<uint32_t>(value) & ((uint64_t{1} << bits) - 1);
  state->bit_buffer = static_cast<uint32_t>(state->bit_buffer + (kept << state->bit_count));
  state->bit_count += static_cast<uint32_t>(bits);
  return STATUS_OK;
}

SQUEEZE_EXPORT int inflateGetHeader(z_stream_rec *strm, gzip_header_rec *head) {
  inflate_state_rec *state = inflate_state_of(strm);
  if (state == nullptr || head == nullptr || (state->wrapper_kind & WRAPPER_GZIP) == 0) return STATUS_STREAM_ERROR;
  // The pointer itself is stored, so the record has to stay valid while the header is being
  // decoded.
  state->header_record = head;
  head->completion = 0;
  return STATUS_OK;
}

}  // extern "C"

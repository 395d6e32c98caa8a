// The compressor's stream interface: creation, reset, copy and release of the state, the parameter calls,
// and deflate itself with the zlib and gzip framing, the flush modes and the status rules.
#include "deflate_state.h"

using namespace squeeze;

namespace {

// One row of match-search limits. load_level_limits copies a row into the state, and deflateTune
// can then overwrite the same four values for a single stream.
struct level_limits {
  uint16_t good_enough;
  uint16_t lazy_limit;
  uint16_t stop_len;
  uint16_t chain_limit;
};

// Indexed directly by compression level, so a level must be within 0 to 9 before it gets here.
// Level 6, the default, gives 8, 16, 128 and 128; no stop_len exceeds 258, the longest match
// deflate can express.
constexpr level_limits level_table[10] = {
    {0, 0, 0, 0},    {4, 4, 8, 4},      {4, 5, 16, 8},     {4, 6, 32, 32},       {4, 4, 16, 16},
    {8, 16, 32, 32}, {8, 16, 128, 128}, {8, 32, 128, 256}, {32, 128, 258, 1024}, {32, 258, 258, 4096},
};

constexpr int DEFAULT_LEVEL = 6;
constexpr int MIN_WINDOW_BITS = 8;
constexpr int GZIP_WINDOW_OFFSET = 16;
constexpr int MAX_MEM_LEVEL = 9;
constexpr uint8_t GZIP_ID1 = 0x1F;
constexpr uint8_t GZIP_ID2 = 0x8B;
constexpr uint8_t OS_CODE = 0x0B;
constexpr unsigned ZLIB_FDICT = 0x20;
constexpr int PRIME_MAX_BITS = 16;

// A null stream and a stream without an engine both come back as null, so callers need just one
// test before they use the state.
inline compressor_state *state_of(z_stream_rec *strm) {
  return strm == nullptr ? nullptr : static_cast<compressor_state *>(strm->engine);
}

// deflateEnd asks this before it frees anything, so that a record whose engine holds no
// recognisable stage is refused instead of being released.
bool valid_stage(int stage) {
  switch (stage) {
    case STAGE_HEADER:
    case STAGE_EXTRA:
    case STAGE_NAME:
    case STAGE_COMMENT:
    case STAGE_HEADER_CRC:
    case STAGE_DATA:
    case STAGE_FINISHED: return true;
    default: return false;
  }
}

// Leaves the status text in the stream's message as well as returning the code, so it needs a
// non-null stream.
inline int fail(z_stream_rec *strm, int status) {
  set_message(strm, status_text(status));
  return status;
}

void put_u16_msb(compressor_state *s, unsigned v) {
  put_byte(s, static_cast<uint8_t>(v >> 8));
  put_byte(s, static_cast<uint8_t>(v));
}

void put_u32_lsb(compressor_state *s, uint32_t v) {
  for (int i = 0; i < 4; i++) put_byte(s, static_cast<uint8_t>(v >> (8 * i)));
}

// Measures against the whole buffer, including the part from sym_buf onwards. Header fields may
// spill into that part because no symbols are recorded until the header stages are over and the
// pending bytes have been drained.
inline bool pending_full(compressor_state *s) { return pending_end(s) == s->out_buf + s->out_buf_size; }

// The extra-flags byte of a gzip header: 2 marks the strongest compression, 4 the fastest. Level 9
// is tested first, so it yields 2 even with a Huffman-only strategy.
uint8_t gzip_xfl(const compressor_state *s) {
  if (s->comp_level == 9) return 2;
  if (s->comp_strategy >= STRATEGY_HUFFMAN_ONLY || s->comp_level < 2) return 4;
  return 0;
}

// Builds the two header bytes as one big-endian number. With a 15-bit window and level 6, 0x7800
// gains flags 2 << 6 and becomes 0x7880; the remainder modulo 31 is 3, so 28 is added and 0x789C
// is written.
void write_zlib_header(z_stream_rec *strm, compressor_state *s) {
  unsigned h = (METHOD_DEFLATE + ((s->window_bits - 8) << 4)) << 8;
  unsigned flags;
  if (s->comp_strategy >= STRATEGY_HUFFMAN_ONLY || s->comp_level < 2) flags = 0;
  else if (s->comp_level < 6) flags = 1;
  else if (s->comp_level == 6) flags = 2;
  else flags = 3;
  h |= flags << 6;
  // At this stage only deflateSetDictionary can have moved cur_pos off zero, so a non-zero
  // position means that a dictionary was loaded and has to be announced.
  if (s->cur_pos != 0) h |= ZLIB_FDICT;
  // Makes the number a multiple of 31, as the zlib format demands. The low five bits are still
  // clear here, so adding at most 31 cannot disturb the fields above them.
  h += 31 - (h % 31);
  put_u16_msb(s, h);
  // check_value still holds the dictionary's Adler-32 here. It must be written before the line
  // below restarts the checksum at 1 for the data itself.
  if (s->cur_pos != 0) {
    put_u16_msb(s, strm->check_value >> 16);
    put_u16_msb(s, strm->check_value & 0xFFFF);
  }
  strm->check_value = adler32(0, nullptr, 0);
  s->stage = STAGE_DATA;
}

// Writes the ten fixed bytes, plus the length of the extra field if there is one. Without a
// caller's record the header is complete and data may follow; with one, write_gzip_fields carries
// on from STAGE_EXTRA.
void write_gzip_header(z_stream_rec *strm, compressor_state *s) {
  strm->check_value = crc32(0, nullptr, 0);
  put_byte(s, GZIP_ID1);
  put_byte(s, GZIP_ID2);
  put_byte(s, METHOD_DEFLATE);
  const gzip_header_rec *head = s->gzip_header;
  if (head == nullptr) {
    // The flag byte and the four bytes of the modification time, all zero.
    for (int i = 0; i < 5; i++) put_byte(s, 0);
    put_byte(s, gzip_xfl(s));
    put_byte(s, OS_CODE);
    s->stage = STAGE_DATA;
    return;
  }
  put_byte(s, static_cast<uint8_t>((head->is_text ? 1 : 0) + (head->has_header_crc ? 2 : 0) +
                                   (head->extra_buf != nullptr ? 4 : 0) + (head->name_buf != nullptr ? 8 : 0) +
                                   (head->comment_buf != nullptr ? 16 : 0)));
  put_u32_lsb(s, head->mtime);
  put_byte(s, gzip_xfl(s));
  put_byte(s, static_cast<uint8_t>(head->os_code));
  if (head->extra_buf != nullptr) {
    put_byte(s, static_cast<uint8_t>(head->extra_length));
    put_byte(s, static_cast<uint8_t>(head->extra_length >> 8));
  }
  // The header CRC covers everything from the first identification byte, so the bytes queued so
  // far are folded in now, while they are still in the buffer.
  if (head->has_header_crc) strm->check_value = crc32(strm->check_value, s->pending_next, s->pending_count);
  s->header_index = 0;
  s->stage = STAGE_EXTRA;
}

// Header bytes written since `begin` enter the header CRC when one is asked for.
void fold_header_crc(z_stream_rec *strm, compressor_state *s, uint8_t *begin) {
  // The range is read from the buffer itself, so this has to run before drain_pending, which may
  // rewind the buffer for new bytes to overwrite.
  uint8_t *end = pending_end(s);
  if (s->gzip_header->has_header_crc && end > begin)
    strm->check_value = crc32(strm->check_value, begin, static_cast<uint32_t>(end - begin));
}

// Copies bytes of a header field into the pending output; false when the output filled up first.
// `length` is null for a zero-terminated field, whose terminator is copied too.
bool copy_header_field(z_stream_rec *strm, compressor_state *s, const uint8_t *field, const uint32_t *length) {
  // Marks the start of the bytes not yet in the header CRC. It is taken afresh after each drain,
  // so every byte is counted once even if the field needs several deflate calls.
  uint8_t *begin = pending_end(s);
  for (;;) {
    if (length != nullptr && s->header_index >= *length) break;
    if (pending_full(s)) {
      fold_header_crc(strm, s, begin);
      drain_pending(strm);
      begin = pending_end(s);
      // Bytes only ever go behind pending ones that start the buffer; wait for a full drain.
      if (s->pending_count != 0) {
        return false;
      }
    }
    uint8_t c = field[s->header_index++];
    put_byte(s, c);
    if (length == nullptr && c == 0) break;
  }
  fold_header_crc(strm, s, begin);
  // The next field starts from its own first byte.
  s->header_index = 0;
  return true;
}

// Runs the gzip header stages that follow the fixed part; false when they must wait for output room.
bool write_gzip_fields(z_stream_rec *strm, compressor_state *s) {
  // Each stage falls through to the next, and a field without a buffer is simply passed over. The
  // stage advances only after its field is complete, so a call that returned false re-enters at
  // the field it was working on.
  const gzip_header_rec *head = s->gzip_header;
  if (s->stage == STAGE_EXTRA) {
    if (head->extra_buf != nullptr) {
      // Only 16 bits of the length were written to the header, so the copy is limited to the same
      // 16 bits. A length of 0x10005 is announced as 5 and copies 5 bytes.
      const uint32_t length = head->extra_length & 0xFFFF;
      if (!copy_header_field(strm, s, head->extra_buf, &length)) return false;
    }
    s->stage = STAGE_NAME;
  }
  if (s->stage == STAGE_NAME) {
    if (head->name_buf != nullptr && !copy_header_field(strm, s, head->name_buf, nullptr)) return false;
    s->stage = STAGE_COMMENT;
  }
  if (s->stage == STAGE_COMMENT) {
    if (head->comment_buf != nullptr && !copy_header_field(strm, s, head->comment_buf, nullptr)) return false;
    s->stage = STAGE_HEADER_CRC;
  }
  if (s->stage == STAGE_HEADER_CRC) {
    if (head->has_header_crc) {
      // Both CRC bytes are written together or not at all, so the stage cannot be left with half
      // of them queued.
      if (pending_end(s) + 2 > s->out_buf + s->out_buf_size) drain_pending(strm);
      if (s->pending_count != 0 && pending_end(s) + 2 > s->out_buf + s->out_buf_size) return false;
      put_byte(s, static_cast<uint8_t>(strm->check_value));
      put_byte(s, static_cast<uint8_t>(strm->check_value >> 8));
      // check_value served the header until now and starts again for the uncompressed data.
      // Without a header CRC it was never touched and still has its starting value.
      strm->check_value = crc32(0, nullptr, 0);
    }
    s->stage = STAGE_DATA;
  }
  return true;
}

// gzip ends with the CRC-32 and the input length, low byte first; in_total is 32 bits wide, which
// gives the length modulo 2^32 that the format asks for. zlib ends with the Adler-32, high byte
// first.
void write_trailer(z_stream_rec *strm, compressor_state *s) {
  if (s->wrapper == 2) {
    put_u32_lsb(s, strm->check_value);
    put_u32_lsb(s, strm->in_total);
  } else {
    put_u16_msb(s, strm->check_value >> 16);
    put_u16_msb(s, strm->check_value & 0xFFFF);
  }
}

// Bytes the framing adds beyond the 6 of a zlib stream without dictionary.
uint32_t framing_extra(const compressor_state *s) {
  // The wrapper is negated once the trailer is written, so its magnitude still tells the format.
  const int wrapper = s->wrapper < 0 ? -s->wrapper : s->wrapper;
  // The four bytes are the dictionary's Adler-32. After the header stage cur_pos also moves with
  // ordinary data and no longer says anything about a dictionary.
  if (wrapper == 1) return s->stage == STAGE_HEADER && s->cur_pos != 0 ? 4 : 0;
  if (wrapper != 2) return 0;
  // A plain gzip stream has 10 header and 8 trailer bytes, 12 more than the 6 already counted.
  uint32_t extra = 18 - 6;
  if (const gzip_header_rec *head = s->gzip_header; head != nullptr) {
    if (head->extra_buf != nullptr) extra += 2 + (head->extra_length & 0xFFFF);
    if (head->name_buf != nullptr)
      extra += static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(head->name_buf))) + 1;
    if (head->comment_buf != nullptr)
      extra += static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(head->comment_buf))) + 1;
    if (head->has_header_crc) extra += 2;
  }
  return extra;
}

// True when everything the window took in has been coded and written out, as before the first deflate call
// or after a completed flush; only then may a raw stream's window be replaced by a dictionary.
bool window_all_coded(const compressor_state *s) {
  return s->stage != STAGE_FINISHED && s->ahead == 0 && !s->literal_held && s->sym_count == 0 &&
         s->pending_count == 0 && s->block_origin == static_cast<int32_t>(s->cur_pos);
}

// Takes the window, hash chains, hash heads and symbol buffer a state of its sizes needs; false when one
// could not be had (those obtained stay for deflateEnd, the others are null).
bool alloc_buffers(z_stream_rec *strm, compressor_state *s) {
  // deflateCopy calls this on a state copied byte for byte, whose pointers still name the source's
  // buffers. Clearing them first keeps a failed allocation from leaving deflateEnd to free memory
  // that belongs to the other stream.
  s->chain_links = nullptr;
  s->hash_heads = nullptr;
  s->out_buf = nullptr;
  s->window_buf = static_cast<uint8_t *>(engine_alloc(strm, s->window_span, 2));
  if (s->window_buf != nullptr)
    s->chain_links = static_cast<uint16_t *>(engine_alloc(strm, s->window_span, sizeof(uint16_t)));
  if (s->chain_links != nullptr)
    s->hash_heads = static_cast<uint16_t *>(engine_alloc(strm, s->hash_slots, sizeof(uint16_t)));
  // Each buffer is requested only if the one before it was obtained, so a non-null out_buf proves
  // that all four are there.
  if (s->hash_heads != nullptr) s->out_buf = static_cast<uint8_t *>(engine_alloc(strm, s->sym_capacity, 4));
  return s->out_buf != nullptr;
}

// No match found or held: the matcher starts afresh at the current position.
void forget_matches(compressor_state *s) {
  // One less than the shortest usable match stands for no match, so any real match compares as
  // longer.
  s->match_len = MIN_MATCH - 1;
  s->prev_match_len = MIN_MATCH - 1;
  s->match_pos = 0;
  s->prev_match_pos = 0;
}

}  // namespace

namespace squeeze {

// Moves as much pending output to the caller as fits. With 10 bytes pending and room for 4, it
// copies 4 and keeps 6 for the next call. Callers tell from pending_count or out_left whether
// everything went out.
void drain_pending(z_stream_rec *strm) {
  compressor_state *s = state_of(strm);
  uint32_t n = s->pending_count < strm->out_left ? s->pending_count : strm->out_left;
  if (n == 0) return;
  std::memcpy(strm->out_ptr, s->pending_next, n);
  strm->out_ptr += n;
  s->pending_next += n;
  strm->out_total += n;
  strm->out_left -= n;
  s->pending_count -= n;
  // An empty buffer is rewound so that its full size is available again; copy_header_field depends
  // on this to make room.
  if (s->pending_count == 0) s->pending_next = s->out_buf;
}

// Only the heads are zeroed; the old contents of chain_links stay in place.
void clear_hash(compressor_state *s) { std::memset(s->hash_heads, 0, s->hash_slots * sizeof(uint16_t)); }

// Overwrites whatever deflateTune set, so both a reset and a change of level discard tuned values.
void load_level_limits(compressor_state *s) {
  const level_limits &row = level_table[s->comp_level];
  s->good_enough = row.good_enough;
  s->lazy_limit = row.lazy_limit;
  s->stop_len = row.stop_len;
  s->chain_limit = row.chain_limit;
}

}  // namespace squeeze

extern "C" {

SQUEEZE_EXPORT int deflateInit2_(z_stream_rec *strm, int level, int method, int window_bits, int mem_level,
                                 int strategy, const char *version, int record_size) {
  if (!version_matches(version, record_size)) return STATUS_VERSION_ERROR;
  if (strm == nullptr) return STATUS_STREAM_ERROR;
  install_default_hooks(strm);
  // Cleared before the parameters are checked, so a refused call leaves no stale engine pointer
  // for deflateEnd to follow.
  strm->engine = nullptr;

  if (level == -1) level = DEFAULT_LEVEL;
  int wrapper = 1;
  // The sign and size of window_bits select the framing: -15 gives raw deflate, 15 zlib and 31
  // gzip, each with a 15-bit window. The range check below sees the plain window size.
  if (window_bits < 0) {
    wrapper = 0;
    window_bits = -window_bits;
  } else if (window_bits >= GZIP_WINDOW_OFFSET) {
    wrapper = 2;
    window_bits -= GZIP_WINDOW_OFFSET;
  }
  if (mem_level < 1 || mem_level > MAX_MEM_LEVEL || method != METHOD_DEFLATE || window_bits < MIN_WINDOW_BITS ||
      window_bits > SQ_MAX_WINDOW_BITS || level < 0 || level > 9 || strategy < STRATEGY_DEFAULT ||
      strategy > STRATEGY_FIXED_CODES)
    return STATUS_STREAM_ERROR;
  // A request for 8 bits is accepted but runs with a 9-bit window, and a zlib header then
  // announces 9.
  if (window_bits == MIN_WINDOW_BITS) window_bits = MIN_WINDOW_BITS + 1;

  compressor_state *s = engine_new<compressor_state>(strm);
  if (s == nullptr) return fail(strm, STATUS_MEMORY_ERROR);
  strm->engine = s;
  s->owner_stream = strm;
  s->stage = STAGE_HEADER;
  s->gzip_header = nullptr;
  s->wrapper = wrapper;

  s->window_bits = static_cast<uint32_t>(window_bits);
  s->window_span = 1u << window_bits;
  s->window_mask = s->window_span - 1;
  s->hash_width = static_cast<uint32_t>(mem_level) + 7;
  s->hash_slots = 1u << s->hash_width;
  s->hash_slot_mask = s->hash_slots - 1;
  // Chosen so that MIN_MATCH shifts by this amount cover the full hash width, which lets a byte
  // leave the rolling hash once it is MIN_MATCH bytes old.
  s->hash_step = (s->hash_width + MIN_MATCH - 1) / MIN_MATCH;
  // At memory level 8 this is 16384, which makes out_buf 65536 bytes.
  s->sym_capacity = 1u << (mem_level + 6);
  s->out_buf_size = s->sym_capacity * 4;

  // deflateEnd accepts the state because its stage is valid, frees the buffers that were obtained
  // and detaches the engine.
  if (!alloc_buffers(strm, s)) {
    s->stage = STAGE_FINISHED;
    deflateEnd(strm);
    return fail(strm, STATUS_MEMORY_ERROR);
  }
  // Pending output and recorded symbols share one allocation: the symbols begin a quarter of the
  // way in, and pending bytes grow towards them from the start.
  s->sym_buf = s->out_buf + s->sym_capacity;
  s->comp_level = level;
  s->comp_strategy = strategy;
  int status = deflateReset(strm);
  if (status != STATUS_OK) deflateEnd(strm);
  return status;
}

SQUEEZE_EXPORT int deflateInit_(z_stream_rec *strm, int level, const char *version, int record_size) {
  // A 15-bit window with memory level 8 is also the combination for which deflateBound can use its
  // tighter estimate.
  return deflateInit2_(strm, level, METHOD_DEFLATE, SQ_MAX_WINDOW_BITS, 8, STRATEGY_DEFAULT, version, record_size);
}

// Returns an existing state to the start of a new stream without reallocating. Level, strategy and
// a registered gzip header survive.
SQUEEZE_EXPORT int deflateReset(z_stream_rec *strm) {
  compressor_state *s = state_of(strm);
  if (s == nullptr || strm->alloc_hook == nullptr || strm->free_hook == nullptr) return STATUS_STREAM_ERROR;
  strm->in_total = 0;
  strm->out_total = 0;
  strm->message = nullptr;
  strm->data_kind = DATA_UNKNOWN;
  s->pending_count = 0;
  s->pending_next = s->out_buf;
  // Undoes the negation that deflate applies after the trailer, so the new stream gets its own
  // framing.
  if (s->wrapper < 0) s->wrapper = -s->wrapper;
  // A raw stream has no header and starts directly in the data stage.
  s->stage = s->wrapper != 0 ? STAGE_HEADER : STAGE_DATA;
  strm->check_value = s->wrapper == 2 ? crc32(0, nullptr, 0) : adler32(0, nullptr, 0);
  s->previous_flush = FLUSH_NONE;
  s->completed_flush = FLUSH_NONE;
  _tr_init(s);

  s->window_total = 2 * s->window_span;
  clear_hash(s);
  load_level_limits(s);
  s->cur_pos = 0;
  s->block_origin = 0;
  s->ahead = 0;
  forget_matches(s);
  s->literal_held = 0;
  s->hash_value = 0;
  s->header_index = 0;
  return STATUS_OK;
}

SQUEEZE_EXPORT int deflateSetHeader(z_stream_rec *strm, gzip_header_rec *head) {
  compressor_state *s = state_of(strm);
  if (s == nullptr || s->wrapper != 2) return STATUS_STREAM_ERROR;
  // Only the pointer is kept. The record and its buffers must stay valid until the header is
  // written, which may take several deflate calls; null selects the default header.
  s->gzip_header = head;
  return STATUS_OK;
}

SQUEEZE_EXPORT int deflateSetDictionary(z_stream_rec *strm, const uint8_t *dictionary, uint32_t length) {
  compressor_state *s = state_of(strm);
  if (s == nullptr || dictionary == nullptr || s->wrapper == 2 || (s->wrapper == 1 && s->stage != STAGE_HEADER))
    return STATUS_STREAM_ERROR;
  if (!window_all_coded(s)) return STATUS_STREAM_ERROR;
  // The checksum covers the whole dictionary, even when only its tail is kept below, because it
  // identifies the dictionary to the decoder.
  if (s->wrapper != 0) strm->check_value = adler32(strm->check_value, dictionary, length);
  // Too short to supply a single match, so it is not loaded; cur_pos stays put and a zlib header
  // will not announce it.
  if (length < MIN_MATCH) return STATUS_OK;
  const uint32_t usable = s->window_span - MIN_LOOKAHEAD;
  // Keeps the end of a long dictionary: those bytes lie closest to the coming data and stay within
  // reach of matches longest.
  if (length > usable) {
    dictionary += length - usable;
    length = usable;
  }
  // The dictionary replaces the whole history: no chain may still lead to a position of the old window.
  clear_hash(s);
  std::memcpy(s->window_buf, dictionary, length);
  // The dictionary counts as history already passed. Moving block_origin along with the position
  // keeps its bytes out of the first block.
  s->cur_pos = length;
  s->block_origin = static_cast<int32_t>(length);
  forget_matches(s);
  insert_dictionary(s, length);
  return STATUS_OK;
}

// A new level that takes another block function is only installed once everything offered so far has
// been coded under the old one; otherwise a literal the lazy matcher still holds would be dropped.
SQUEEZE_EXPORT int deflateParams(z_stream_rec *strm, int level, int strategy) {
  compressor_state *s = state_of(strm);
  if (s == nullptr) return STATUS_STREAM_ERROR;
  if (level == -1) level = DEFAULT_LEVEL;
  if (level < 0 || level > 9 || strategy < STRATEGY_DEFAULT || strategy > STRATEGY_FIXED_CODES)
    return STATUS_STREAM_ERROR;

  int status = STATUS_OK;
  const bool new_function = block_function_kind(level) != block_function_kind(s->comp_level);
  if (new_function && strm->in_total != 0) {
    // Codes the remaining input with the old function. If input or output is left over, the call
    // returns a buffer error with level and strategy unchanged, so the caller can provide more
    // room and repeat it.
    status = deflate(strm, FLUSH_PARTIAL);
    if (status == STATUS_STREAM_ERROR) return status;
    if (strm->in_left != 0 || s->ahead != 0 || s->literal_held || s->pending_count != 0) return STATUS_BUFFER_ERROR;
    // With nothing left to do, deflate reports a buffer error; here that just means the switch can
    // go ahead.
    if (status == STATUS_BUFFER_ERROR) status = STATUS_OK;
  }
  if (level != s->comp_level) {
    s->comp_level = level;
    load_level_limits(s);
    if (new_function) {
      s->match_len = MIN_MATCH - 1;
      s->prev_match_len = MIN_MATCH - 1;
    }
  }
  s->comp_strategy = strategy;
  return status;
}

// Values are stored unchecked and take effect at once, until load_level_limits next runs.
SQUEEZE_EXPORT int deflateTune(z_stream_rec *strm, uint32_t good_length, uint32_t max_lazy, uint32_t nice_length,
                               uint32_t max_chain) {
  compressor_state *s = state_of(strm);
  if (s == nullptr) return STATUS_STREAM_ERROR;
  s->good_enough = good_length;
  s->lazy_limit = max_lazy;
  s->stop_len = static_cast<int>(nice_length);
  s->chain_limit = max_chain;
  return STATUS_OK;
}

SQUEEZE_EXPORT uint32_t deflateBound(z_stream_rec *strm, uint32_t source_length) {
  compressor_state *s = state_of(strm);
  // Without a state the parameters are unknown, so the general estimate is used, with no allowance
  // for extra framing.
  if (s == nullptr) return saturated_bound(general_bound(source_length));
  // A hash width of 15 corresponds to memory level 8.
  const bool tight = s->window_bits == SQ_MAX_WINDOW_BITS && s->hash_width == 15 &&
                     s->comp_strategy != STRATEGY_FIXED_CODES;
  return saturated_bound((tight ? tight_bound(source_length) : general_bound(source_length)) + framing_extra(s));
}

// The new bits follow those already held. They must leave room in the pending output.
SQUEEZE_EXPORT int deflatePrime(z_stream_rec *strm, int bits, int value) {
  compressor_state *s = state_of(strm);
  if (s == nullptr || bits < 0 || bits > PRIME_MAX_BITS) return STATUS_STREAM_ERROR;
  // Primed bits must not run into the symbol area, which begins at sym_buf.
  if (pending_end(s) + 4 > s->sym_buf) return STATUS_BUFFER_ERROR;
  if (bits == 0) return STATUS_OK;
  const unsigned mask = (1u << bits) - 1;
  put_bits(s, static_cast<unsigned>(value) & mask, bits);
  return STATUS_OK;
}

SQUEEZE_EXPORT int deflateCopy(z_stream_rec *dest, z_stream_rec *source) {
  compressor_state *ss = state_of(source);
  if (dest == nullptr || ss == nullptr) return STATUS_STREAM_ERROR;
  *dest = *source;
  // Detached first, so that if the allocation fails the copy does not share the source's engine.
  dest->engine = nullptr;

  compressor_state *ds = engine_new<compressor_state>(dest);
  if (ds == nullptr) return STATUS_MEMORY_ERROR;
  std::memcpy(ds, ss, sizeof *ds);
  ds->owner_stream = dest;
  dest->engine = ds;

  if (!alloc_buffers(dest, ds)) {
    deflateEnd(dest);
    return STATUS_MEMORY_ERROR;
  }
  std::memcpy(ds->window_buf, ss->window_buf, 2 * ds->window_span);
  std::memcpy(ds->chain_links, ss->chain_links, ds->window_span * sizeof(uint16_t));
  std::memcpy(ds->hash_heads, ss->hash_heads, ds->hash_slots * sizeof(uint16_t));
  std::memcpy(ds->out_buf, ss->out_buf, ds->out_buf_size);

  // These pointers lead into the state or its buffers, so the byte copy left them aimed at the
  // source. Each is rebuilt against the new memory; pending_next keeps its offset, because part of
  // the output may already have been drained.
  ds->pending_next = ds->out_buf + (ss->pending_next - ss->out_buf);
  ds->sym_buf = ds->out_buf + ds->sym_capacity;
  ds->lit_desc.tree = ds->lit_tree;
  ds->dist_desc.tree = ds->dist_tree;
  ds->bitlen_desc.tree = ds->bitlen_tree;
  return STATUS_OK;
}

SQUEEZE_EXPORT int deflateEnd(z_stream_rec *strm) {
  compressor_state *s = state_of(strm);
  if (s == nullptr || !valid_stage(s->stage)) return STATUS_STREAM_ERROR;
  // Read before the state is freed, as the return value depends on it.
  const int stage = s->stage;
  if (s->out_buf != nullptr) engine_free(strm, s->out_buf);
  if (s->hash_heads != nullptr) engine_free(strm, s->hash_heads);
  if (s->chain_links != nullptr) engine_free(strm, s->chain_links);
  if (s->window_buf != nullptr) engine_free(strm, s->window_buf);
  engine_free(strm, s);
  strm->engine = nullptr;
  // Ending in the data stage means the stream was cut short. A raw stream is in that stage from
  // its reset, so it reports this even if deflate was never called.
  return stage == STAGE_DATA ? STATUS_DATA_ERROR : STATUS_OK;
}

SQUEEZE_EXPORT int deflate(z_stream_rec *strm, int flush) {
  compressor_state *s = state_of(strm);
  if (s == nullptr || flush < FLUSH_NONE || flush > FLUSH_FINISH) return STATUS_STREAM_ERROR;
  if (strm->out_ptr == nullptr || (strm->in_ptr == nullptr && strm->in_left != 0) ||
      (s->stage == STAGE_FINISHED && flush != FLUSH_FINISH))
    return fail(strm, STATUS_STREAM_ERROR);
  if (strm->out_left == 0) return fail(strm, STATUS_BUFFER_ERROR);

  s->owner_stream = strm;
  const int old_flush = s->previous_flush;
  // Remembered so that the next call can recognise a request that brings nothing new.
  s->previous_flush = flush;

  if (s->stage == STAGE_HEADER) {
    if (s->wrapper == 2) write_gzip_header(strm, s);
    else write_zlib_header(strm, s);
  }
  if (s->stage == STAGE_EXTRA || s->stage == STAGE_NAME || s->stage == STAGE_COMMENT || s->stage == STAGE_HEADER_CRC) {
    if (!write_gzip_fields(strm, s)) {
      drain_pending(strm);
      // With -1 stored, the next call's flush always ranks higher, so calling again with more room
      // and no new input is not rejected as a repeat.
      if (strm->out_left == 0) s->previous_flush = -1;
      return STATUS_OK;
    }
  }

  // Older output leaves first. If room remains afterwards, the pending buffer is empty, so block
  // coding starts with all of it available.
  if (s->pending_count != 0) {
    drain_pending(strm);
    if (strm->out_left == 0) {
      s->previous_flush = -1;
      return STATUS_OK;
    }
  } else if (strm->in_left == 0 && flush <= old_flush && flush != FLUSH_FINISH) {
    return fail(strm, STATUS_BUFFER_ERROR);
  }

  if (s->stage == STAGE_FINISHED && strm->in_left != 0) return fail(strm, STATUS_BUFFER_ERROR);

  // New data makes the last completed flush obsolete. Without new data, a flush runs only if it is
  // stronger than the completed one: after FLUSH_SYNC, a partial flush adds no second empty block,
  // but a full flush still runs.
  if (strm->in_left != 0 || s->ahead != 0) s->completed_flush = FLUSH_NONE;
  if (strm->in_left != 0 || s->ahead != 0 ||
      (flush != FLUSH_NONE && flush > s->completed_flush && s->stage != STAGE_FINISHED)) {
    const int result = run_block_function(s, flush);
    // The stage changes even if the last block is still waiting for room; later calls must then
    // pass FLUSH_FINISH and no further input.
    if (result == FINISH_PENDING || result == FINISH_COMPLETE) s->stage = STAGE_FINISHED;
    if (result == BLOCK_NEEDS_INPUT || result == FINISH_PENDING) {
      if (strm->out_left == 0) s->previous_flush = -1;
      return STATUS_OK;
    }
    if (result == BLOCK_FLUSHED) {
      if (flush == FLUSH_PARTIAL) {
        _tr_align(s);
      } else {
        // An empty stored block brings the output to a byte boundary. A full flush also clears the
        // hash heads, so later data finds no matches before this point and decoding can restart
        // here.
        _tr_stored_block(s, nullptr, 0, 0);
        if (flush == FLUSH_FULL) clear_hash(s);
      }
      s->completed_flush = flush;
      drain_pending(strm);
      if (strm->out_left == 0) {
        s->previous_flush = -1;
        return STATUS_OK;
      }
    }
  }
  if (flush != FLUSH_FINISH) return STATUS_OK;
  // Zero is a raw stream, which has no trailer; a negative value means the trailer has already
  // been queued.
  if (s->wrapper <= 0) return STATUS_STREAM_END;

  write_trailer(strm, s);
  drain_pending(strm);
  // Keeps a repeated finishing call from writing a second trailer. If some of it is still pending,
  // the caller gets STATUS_OK and calls again, and the stream end is reported once the rest has
  // been drained.
  s->wrapper = -s->wrapper;
  return s->pending_count != 0 ? STATUS_OK : STATUS_STREAM_END;
}

}  // extern "C"

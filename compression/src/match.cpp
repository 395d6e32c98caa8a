// The compressor's front end: the sliding window and its hash chains, the longest-match search, and the
// three block functions (stored, fast greedy, lazy) that turn input into literals and matches.
#include <bit>

#include "deflate_state.h"

using namespace squeeze;

namespace {

// The lazy levels drop matches up to this length under the filtered strategy.
constexpr unsigned FILTERED_DROPS = 5;

inline uint32_t max_distance(const compressor_state *s) { return s->window_span - MIN_LOOKAHEAD; }

inline void update_hash(compressor_state *s, uint8_t c) {
  s->hash_value = ((s->hash_value << s->hash_step) ^ c) & s->hash_slot_mask;
}

// Indexes the string at pos and returns the previous head of its chain.
inline uint32_t insert_string(compressor_state *s, uint32_t pos) {
  update_hash(s, s->window_buf[pos + (MIN_MATCH - 1)]);
  uint32_t head = s->hash_heads[s->hash_value];
  s->chain_links[pos & s->window_mask] = static_cast<uint16_t>(head);
  s->hash_heads[s->hash_value] = static_cast<uint16_t>(pos);
  return head;
}

// Indexes the strings at the `count` positions from `first` on, and returns the previous head of the last
// one's chain. The hash is kept in a local: stores to the tables would otherwise force it through memory.
inline uint32_t insert_strings(compressor_state *s, uint32_t first, uint32_t count) {
  const uint8_t *const bytes = s->window_buf + (MIN_MATCH - 1);
  uint16_t *const heads = s->hash_heads;
  uint16_t *const links = s->chain_links;
  const uint32_t window_mask = s->window_mask;
  const uint32_t slot_mask = s->hash_slot_mask;
  const uint32_t step = s->hash_step;
  uint32_t hash = s->hash_value;
  uint32_t head = 0;
  for (uint32_t pos = first; pos != first + count; pos++) {
    hash = ((hash << step) ^ bytes[pos]) & slot_mask;
    head = heads[hash];
    links[pos & window_mask] = static_cast<uint16_t>(head);
    heads[hash] = static_cast<uint16_t>(pos);
  }
  s->hash_value = hash;
  return head;
}

// Asks for the window bytes of the following string's first candidate while this string is searched and
// coded, so that they are near when its own search begins. A hint only: it changes no decision.
inline void prefetch_next_candidate(const compressor_state *s) {
  if (s->ahead <= MIN_MATCH) return;
  const uint32_t hash = ((s->hash_value << s->hash_step) ^ s->window_buf[s->cur_pos + MIN_MATCH]) & s->hash_slot_mask;
  __builtin_prefetch(s->window_buf + s->hash_heads[hash]);
}

inline void seed_hash(compressor_state *s) {
  s->hash_value = s->window_buf[s->cur_pos];
  update_hash(s, s->window_buf[s->cur_pos + 1]);
}

inline uint64_t load64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t load32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Equal bytes at a and b up to MAX_MATCH. Both ranges lie inside the window: cur_pos never passes
// window_total - MIN_LOOKAHEAD.
inline unsigned common_length(const uint8_t *a, const uint8_t *b) {
  unsigned len = 0;
  while (len + 8 <= MAX_MATCH) {
    const uint64_t diff = load64(a + len) ^ load64(b + len);
    if (diff != 0) {
      // The first differing byte holds the lowest set bit when loaded little-endian, the highest otherwise.
      const int first_bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                       : std::countl_zero(diff);
      return len + static_cast<unsigned>(first_bit >> 3);
    }
    len += 8;
  }
  while (len < MAX_MATCH && a[len] == b[len]) len++;
  return len;
}

// Positions below span fall to 0, no position. Kept in 16 bits so that the loop becomes a saturating
// vector subtraction.
void slide_table(uint16_t *table, uint32_t count, uint16_t span) {
  for (uint32_t i = 0; i < count; i++) table[i] = table[i] > span ? static_cast<uint16_t>(table[i] - span) : 0;
}

uint32_t pull_input(z_stream_rec *strm, compressor_state *s, uint8_t *dest, uint32_t size) {
  uint32_t n = strm->in_left < size ? strm->in_left : size;
  if (n == 0) return 0;
  strm->in_left -= n;
  if (s->wrapper == 1) strm->check_value = adler32(strm->check_value, strm->in_ptr, n);
  else if (s->wrapper == 2) strm->check_value = crc32(strm->check_value, strm->in_ptr, n);
  std::memcpy(dest, strm->in_ptr, n);
  strm->in_ptr += n;
  strm->in_total += n;
  return n;
}

// The window slides only when it is full, or once the input has run out under a flush. Sliding earlier
// would make the output depend on how the caller cut its input. The stored path takes one pass only: it
// must look at what came in before the window may slide under its block.
void refill_window(compressor_state *s, int flush, bool one_pass = false) {
  z_stream_rec *strm = s->owner_stream;
  const uint32_t span = s->window_span;
  do {
    uint32_t free_bytes = s->window_total - s->ahead - s->cur_pos;
    bool input_over = strm->in_left == 0 && flush != FLUSH_NONE;
    if (s->cur_pos >= span + max_distance(s) && (free_bytes == 0 || input_over)) {
      std::memcpy(s->window_buf, s->window_buf + span, span);
      s->match_pos -= span;
      s->cur_pos -= span;
      s->block_origin -= static_cast<int32_t>(span);
      slide_table(s->hash_heads, s->hash_slots, static_cast<uint16_t>(span));
      slide_table(s->chain_links, span, static_cast<uint16_t>(span));
      free_bytes += span;
    }
    if (strm->in_left == 0 || free_bytes == 0) return;
    s->ahead += pull_input(strm, s, s->window_buf + s->cur_pos + s->ahead, free_bytes);
    if (s->ahead >= MIN_MATCH) seed_hash(s);
  } while (!one_pass && s->ahead < MIN_LOOKAHEAD && strm->in_left != 0);
}

// Positions on the hash chain of the string after the one being searched, gathered while that search walks
// its own chain. Each walk is a chain of dependent loads; run side by side, the two overlap, which pays where
// every position is searched (filtered image rows). The next search reads the positions back in the order
// the chain gives them.
struct chain_prefix {
  static constexpr unsigned CAPACITY = 4096;
  bool valid;
  uint32_t owner;  // position of the string whose chain this is
  uint32_t limit;  // the chain ends at the first position not above this
  bool complete;  // the chain ended right after the positions held
  unsigned count;
  uint16_t at[CAPACITY];
};

// The lowest position a match for the string at pos may start beyond.
inline uint32_t reach_limit(const compressor_state *s, uint32_t pos) {
  return pos > max_distance(s) ? pos - max_distance(s) : 0;
}

// Starts gathering the chain of the string after cur_pos, when the next search, if there is one, will run on
// the tables as they stand: its string is inserted next and no refill can slide the window before then.
bool start_prefix(const compressor_state *s, chain_prefix *next) {
  if (s->ahead <= MIN_LOOKAHEAD) return false;
  const uint32_t pos = s->cur_pos + 1;
  const uint32_t hash = ((s->hash_value << s->hash_step) ^ s->window_buf[pos + (MIN_MATCH - 1)]) & s->hash_slot_mask;
  const uint32_t head = s->hash_heads[hash];
  if (head == 0 || pos - head > max_distance(s)) return false;
  next->owner = pos;
  next->limit = reach_limit(s, pos);
  next->complete = false;
  next->at[0] = static_cast<uint16_t>(head);
  next->count = 1;
  return true;
}

// The search for the longest match of the string at cur_pos among the candidates of its chain.
struct match_search {
  const uint8_t *window;
  const uint8_t *scan;
  unsigned best;
  unsigned stop;
  uint32_t best_pos;
  // The quick test: a candidate longer than best has the string's bytes up to offset best. It compares the
  // four bytes from offset tail_at, the last ones up to best, under tail_mask, which keeps those up to best
  // only. A candidate's four bytes lie at tail_base plus its position, one register fewer in the walk.
  const uint8_t *tail_base;
  uint32_t tail_mask;
  uint32_t tail;

  void set_tail() {
    constexpr unsigned width = sizeof tail_mask;
    const uint32_t all = ~uint32_t{0};
    unsigned tail_at = 0;
    if (best >= width - 1) [[likely]] {
      tail_at = best - (width - 1);
      tail_mask = all;
    } else if constexpr (std::endian::native == std::endian::little) {
      tail_mask = all >> (8 * (width - 1 - best));
    } else {
      tail_mask = all << (8 * (width - 1 - best));
    }
    tail_base = window + tail_at;
    tail = load32(scan + tail_at) & tail_mask;
  }

  // Takes the candidate when it is longer than the best so far; true once no longer match is wanted.
  [[gnu::always_inline]] bool consider(uint32_t candidate) {
    if ((load32(tail_base + candidate) & tail_mask) != tail) return false;
    const unsigned len = common_length(scan, window + candidate);
    if (len <= best) return false;
    best_pos = candidate;
    best = len;
    if (len >= stop) return true;
    set_tail();
    return false;
  }
};

// Walks the chain on from cur_match, the candidate not yet considered, with `chain` candidates left.
[[gnu::always_inline]] inline void walk_chain(match_search &m, uint32_t cur_match, unsigned chain,
                                              const uint16_t *links, uint32_t mask, uint32_t limit) {
  do {
    if (m.consider(cur_match)) return;
  } while ((cur_match = links[cur_match & mask]) > limit && --chain != 0);
}

// The search's starting point: the best so far is the previous string's match (or the floor), and the chain
// is cut short when that is already good enough.
[[gnu::always_inline]] inline match_search start_search(const compressor_state *s, unsigned floor, unsigned &chain) {
  chain = s->chain_limit;
  if (s->prev_match_len >= s->good_enough) chain >>= 2;
  match_search m{s->window_buf,
                 s->window_buf + s->cur_pos,
                 s->prev_match_len,
                 static_cast<unsigned>(s->stop_len),
                 s->match_pos,
                 nullptr,
                 0,
                 0};
  if (m.stop > s->ahead) m.stop = s->ahead;
  if (m.best < floor && floor < m.stop) m.best = floor;
  m.set_tail();
  return m;
}

inline unsigned finish_search(compressor_state *s, const match_search &m) {
  s->match_pos = m.best_pos;
  return m.best <= s->ahead ? m.best : s->ahead;
}

// The candidates are the chain's first position and those that follow it while they stay above the limit,
// at most `chain` of them (a chain count of zero does not stop the walk). The fast levels' chains are
// short: their search is the walk alone, small enough to inline.
inline unsigned find_longest_match(compressor_state *s, uint32_t cur_match) {
  unsigned chain;
  match_search m = start_search(s, 0, chain);
  walk_chain(m, cur_match, chain, s->chain_links, s->window_mask, reach_limit(s, s->cur_pos));
  return finish_search(s, m);
}

// The lazy levels' search, over the same candidates. The chain of the following string is gathered alongside
// into `next`; when that already holds this string's chain, it is read back. Matches no longer than `floor`
// are not wanted: the search looks only for longer ones when it may stop above the floor, and the caller
// drops what it returns up to the floor.
[[gnu::noinline]] unsigned find_longest_match(compressor_state *s, uint32_t cur_match, chain_prefix *next,
                                              unsigned floor) {
  unsigned chain;
  match_search m = start_search(s, floor, chain);
  const uint32_t limit = reach_limit(s, s->cur_pos);
  const uint16_t *links = s->chain_links;
  const uint32_t mask = s->window_mask;

  // Each phase below is a loop of its own, so that the plain walk keeps everything in registers.
  if (next->valid && next->owner == s->cur_pos) {
    // The gathered positions first, then the chain on from the last of them unless it ended there.
    next->valid = false;
    const unsigned count = next->count;
    const uint16_t *const at = next->at;
    for (unsigned i = 1;; i++) {
      if (m.consider(cur_match)) goto found;
      if (i == count) break;
      cur_match = at[i];
      if (--chain == 0) goto found;
    }
    if (!next->complete && (cur_match = links[cur_match & mask]) > limit && --chain != 0)
      walk_chain(m, cur_match, chain, links, mask, limit);
  } else if (!start_prefix(s, next)) {
    next->valid = false;
    walk_chain(m, cur_match, chain, links, mask, limit);
  } else {
    // Both chains step together while the following string's is gathered.
    next->valid = true;
    const uint32_t next_limit = next->limit;
    uint16_t *const at = next->at;
    uint32_t gathered = at[0];
    unsigned count = 1;
    for (;;) {
      gathered = links[gathered & mask];
      const bool ended = gathered <= next_limit;
      if (ended) next->complete = true;
      else at[count++] = static_cast<uint16_t>(gathered);
      const bool stop = m.consider(cur_match);
      if (stop || (cur_match = links[cur_match & mask]) <= limit || --chain == 0) {
        next->count = count;
        goto found;
      }
      if (ended || count == chain_prefix::CAPACITY) break;
    }
    next->count = count;
    walk_chain(m, cur_match, chain, links, mask, limit);
  }

found:
  return finish_search(s, m);
}

unsigned find_run_match(compressor_state *s, uint32_t cur_match) {
  const uint8_t *scan = s->window_buf + s->cur_pos;
  const uint8_t *match = s->window_buf + cur_match;
  unsigned len = common_length(scan, match);
  if (len < MIN_MATCH) return MIN_MATCH - 1;
  s->match_pos = cur_match;
  return len <= s->ahead ? len : s->ahead;
}

unsigned search(compressor_state *s, uint32_t head, chain_prefix *next = nullptr, unsigned floor = 0) {
  switch (s->comp_strategy) {
    case STRATEGY_HUFFMAN_ONLY: return s->match_len;
    case STRATEGY_RUN_LENGTH: return s->cur_pos - head == 1 ? find_run_match(s, head) : s->match_len;
    default: return next == nullptr ? find_longest_match(s, head) : find_longest_match(s, head, next, floor);
  }
}

// Codes the block collected so far; false when the caller's output is full and the block function must
// return at once.
bool flush_block(compressor_state *s, bool last) {
  const uint8_t *data = s->block_origin >= 0 ? s->window_buf + s->block_origin : nullptr;
  _tr_flush_block(s, data, static_cast<uint32_t>(static_cast<int32_t>(s->cur_pos) - s->block_origin), last ? 1 : 0);
  s->block_origin = static_cast<int32_t>(s->cur_pos);
  drain_pending(s->owner_stream);
  return s->owner_stream->out_left != 0;
}

// Flushes the block the input ended in and says how the call ends.
int close_block(compressor_state *s, int flush) {
  const bool last = flush == FLUSH_FINISH;
  if (!flush_block(s, last)) return last ? FINISH_PENDING : BLOCK_NEEDS_INPUT;
  return last ? FINISH_COMPLETE : BLOCK_FLUSHED;
}

int compress_stored(compressor_state *s, int flush) {
  uint32_t max_block = 0xFFFF;
  if (max_block > s->out_buf_size - 5) max_block = s->out_buf_size - 5;

  for (;;) {
    if (s->ahead <= 1) {
      refill_window(s, flush, true);
      if (s->ahead == 0 && flush == FLUSH_NONE) return BLOCK_NEEDS_INPUT;
      if (s->ahead == 0) break;
    }
    s->cur_pos += s->ahead;
    s->ahead = 0;

    int64_t max_start = static_cast<int64_t>(s->block_origin) + max_block;
    if (s->cur_pos >= max_start) {
      s->ahead = static_cast<uint32_t>(s->cur_pos - max_start);
      s->cur_pos = static_cast<uint32_t>(max_start);
      if (!flush_block(s, false)) return BLOCK_NEEDS_INPUT;
    }
    // A block that has grown past the farthest distance is cut before the window slides under it;
    // the cut waits until the window is full or the input is over, so it falls on the same byte
    // however the input arrived.
    bool window_full = s->cur_pos == s->window_total;
    bool input_over = s->owner_stream->in_left == 0 && flush != FLUSH_NONE;
    if (static_cast<int32_t>(s->cur_pos) - s->block_origin >= static_cast<int32_t>(max_distance(s)) &&
        (window_full || input_over)) {
      if (!flush_block(s, false)) return BLOCK_NEEDS_INPUT;
    }
  }
  return close_block(s, flush);
}

int compress_fast(compressor_state *s, int flush) {
  uint32_t head = 0;
  for (;;) {
    if (s->ahead < MIN_LOOKAHEAD) {
      refill_window(s, flush);
      if (s->ahead < MIN_LOOKAHEAD && flush == FLUSH_NONE) return BLOCK_NEEDS_INPUT;
      if (s->ahead == 0) break;
    }
    if (s->ahead >= MIN_MATCH) head = insert_string(s, s->cur_pos);
    prefetch_next_candidate(s);
    if (head != 0 && s->cur_pos - head <= max_distance(s)) s->match_len = search(s, head);

    bool full;
    if (s->match_len >= MIN_MATCH) {
      full = tally_match(s, s->cur_pos - s->match_pos, s->match_len - MIN_MATCH);
      s->ahead -= s->match_len;
      if (s->match_len <= s->lazy_limit && s->ahead >= MIN_MATCH) {
        head = insert_strings(s, s->cur_pos + 1, s->match_len - 1);
        s->cur_pos += s->match_len;
        s->match_len = 0;
      } else {
        s->cur_pos += s->match_len;
        s->match_len = 0;
        seed_hash(s);
      }
    } else {
      full = tally_literal(s, s->window_buf[s->cur_pos]);
      s->ahead--;
      s->cur_pos++;
    }
    if (full && !flush_block(s, false)) return BLOCK_NEEDS_INPUT;
  }
  return close_block(s, flush);
}

int compress_lazy(compressor_state *s, int flush) {
  uint32_t head = 0;
  chain_prefix next;
  next.valid = false;
  for (;;) {
    if (s->ahead < MIN_LOOKAHEAD) {
      next.valid = false;
      refill_window(s, flush);
      if (s->ahead < MIN_LOOKAHEAD && flush == FLUSH_NONE) return BLOCK_NEEDS_INPUT;
      if (s->ahead == 0) break;
    }
    if (s->ahead >= MIN_MATCH) head = insert_string(s, s->cur_pos);

    s->prev_match_len = s->match_len;
    s->prev_match_pos = s->match_pos;
    s->match_len = MIN_MATCH - 1;

    if (head != 0 && s->prev_match_len < s->lazy_limit && s->cur_pos - head <= max_distance(s)) {
      const unsigned floor = s->comp_strategy == STRATEGY_FILTERED ? FILTERED_DROPS : 0;
      s->match_len = search(s, head, &next, floor);
      if (s->match_len <= FILTERED_DROPS &&
          (s->comp_strategy == STRATEGY_FILTERED || (s->match_len == MIN_MATCH && s->cur_pos - s->match_pos > TOO_FAR)))
        s->match_len = MIN_MATCH - 1;
    }

    if (s->prev_match_len >= MIN_MATCH && s->match_len <= s->prev_match_len) {
      // The match covers cur_pos - 1 on; the strings it covers from cur_pos + 1 are indexed, as far as
      // whole strings of the lookahead reach.
      const uint32_t max_insert = s->cur_pos + s->ahead - MIN_MATCH;
      const bool full = tally_match(s, s->cur_pos - 1 - s->prev_match_pos, s->prev_match_len - MIN_MATCH);
      const uint32_t skipped = s->prev_match_len - 2;
      const uint32_t first = s->cur_pos + 1;
      const uint32_t last = s->cur_pos + skipped < max_insert ? s->cur_pos + skipped : max_insert;
      if (last >= first) head = insert_strings(s, first, last - first + 1);
      s->ahead -= s->prev_match_len - 1;
      s->prev_match_len = 0;
      s->cur_pos += skipped + 1;
      s->literal_held = 0;
      s->match_len = MIN_MATCH - 1;
      if (full && !flush_block(s, false)) return BLOCK_NEEDS_INPUT;
    } else if (s->literal_held) {
      if (tally_literal(s, s->window_buf[s->cur_pos - 1])) flush_block(s, false);
      s->cur_pos++;
      s->ahead--;
      if (s->owner_stream->out_left == 0) return BLOCK_NEEDS_INPUT;
    } else {
      s->literal_held = 1;
      s->cur_pos++;
      s->ahead--;
    }
  }
  if (s->literal_held) {
    tally_literal(s, s->window_buf[s->cur_pos - 1]);
    s->literal_held = 0;
  }
  return close_block(s, flush);
}

}  // namespace

namespace squeeze {

int run_block_function(compressor_state *s, int flush) {
  switch (block_function_kind(s->comp_level)) {
    case 0: return compress_stored(s, flush);
    case 1: return compress_fast(s, flush);
    default: return compress_lazy(s, flush);
  }
}

// The dictionary already sits at the start of the window, cur_pos bytes long.
void insert_dictionary(compressor_state *s, uint32_t length) {
  s->hash_value = s->window_buf[0];
  update_hash(s, s->window_buf[1]);
  for (uint32_t n = 0; n + MIN_MATCH <= length; n++) insert_string(s, n);
}

}  // namespace squeeze

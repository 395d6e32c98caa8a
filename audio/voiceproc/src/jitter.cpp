// The jitter buffer: packets wait in 200 slots until playback reaches them; the lateness of arriving and played
// packets feeds three rotating histograms, from which the playback delay that best trades latency against the
// rate of late packets is chosen. Timestamps are 32-bit and compared through their signed difference, so they
// may wrap.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "voiceproc_jitter.h"

namespace {

constexpr int kSlots = 200;
// Also the number of candidates compute_opt_delay looks at, so the search sees at most this many
// of the smallest timings.
constexpr int kTimings = 40;
constexpr int kSubWindows = 3;
// More consecutive empty gets than this make the next put resynchronise the buffer.
constexpr int kLostBeforeReset = 20;
// Keeps timings within the int16_t that add() takes. It is also the search's starting maximum, so
// a timing equal to it is never picked.
constexpr int32_t kTimingLimit = 32767;
constexpr int32_t kInitialAutoTradeoff = 32000;
constexpr int32_t kDefaultMaxLateRate = 4;
// The delay at which packets start counting as late in the optimal-delay search costs this many more.
constexpr int kOnTimePenalty = 4;

// a - b as a signed 32-bit difference.
inline int32_t diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// Holds across the wrap while the two are less than 2^31 apart: 0xFFFFFFF0 is before 0x10, as
// their difference is -32.
inline bool before(uint32_t a, uint32_t b) { return diff(a, b) < 0; }
inline bool at_or_before(uint32_t a, uint32_t b) { return diff(a, b) <= 0; }

// Spans and offsets are any 32-bit values: their sums saturate instead of overflowing.
inline int32_t saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// x rounded down to a multiple of step, towards minus infinity; a step below 1 means no grain.
inline int64_t round_down(int64_t x, int64_t step) {
  if (step < 1) return x;
  // Integer division truncates towards zero, so negative values are moved down first: with step
  // 20, 25 gives 20, and -25 becomes -44 / 20 = -2, hence -40.
  return (x < 0 ? x - step + 1 : x) / step * step;
}

// One histogram sub-window: the kTimings smallest timings offered, ascending.
struct timing_window {
  int filled;
  // Counts every timing offered, including those too large to be kept, so it can exceed filled.
  // The late rate is measured against this number.
  int curr_count;
  int32_t timing[kTimings];
  int16_t counts[kTimings];
};

// Old array entries stay behind but are out of reach once filled is 0.
void clear(timing_window *tb) {
  tb->filled = 0;
  tb->curr_count = 0;
}

// Smaller timings mean later packets, so a full window keeps the latest arrivals and lets its
// largest entry go.
void add(timing_window *tb, int16_t value) {
  if (tb->filled >= kTimings && value >= tb->timing[tb->filled - 1]) {
    tb->curr_count++;
    return;
  }
  int pos = 0;
  while (pos < tb->filled && value >= tb->timing[pos]) pos++;
  // In a full window this is the last index, so the shift overwrites the largest timing. Going
  // from the end down keeps entries from being overwritten before they are moved.
  const int kept = std::min(tb->filled, kTimings - 1);
  for (int i = kept; i > pos; --i) {
    tb->timing[i] = tb->timing[i - 1];
    tb->counts[i] = tb->counts[i - 1];
  }
  tb->timing[pos] = value;
  tb->counts[pos] = static_cast<int16_t>(tb->curr_count);
  tb->curr_count++;
  if (tb->filled < kTimings) tb->filled++;
}

}  // namespace

struct jitter_buffer {
  // Where playback continues: get looks for a packet here and moves it on by the span it hands
  // out.
  uint32_t pointer_timestamp;
  // Lets jitter_buffer_get_another find further packets with the timestamp last played.
  uint32_t last_returned_timestamp;
  // The reference for lateness: a packet put with an earlier timestamp is late. Set from the
  // pointer less the span the caller still holds unplayed.
  uint32_t next_stop;
  // Span handed out by the last get beyond what was asked for; the tick uses it up and zeroes it.
  int32_t buffered;
  JitterBufferPacket packets[kSlots];
  // The value of next_stop when the packet was put, or 0 if get must not record a timing for it.
  uint32_t arrival[kSlots];
  // Every stored packet sits below this slot, so the scans stop there (slots fill from the lowest free one).
  int slots_end;
  // Copies keep their slot's storage from packet to packet, so a slot allocates only when a packet larger than
  // any it held arrives; owned tells such a copy from a caller's pointer taken over in callback mode.
  char *storage[kSlots];
  uint32_t capacity[kSlots];
  bool owned[kSlots];
  jitter_buffer_destroy_callback destroy;
  int32_t delay_step;
  int32_t concealment_size;
  // True until a get finds a packet to start from. Until then the timestamps above mean nothing,
  // so put skips its lateness and expiry checks.
  bool reset_state;
  int32_t buffer_margin;
  // Span of an insertion owed to the caller after the delay grew; the next get that gets past the
  // reset state reports it instead of a packet.
  int32_t interp_requested;
  bool auto_adjust;
  timing_window windows[kSubWindows];
  timing_window *current[kSubWindows];  // newest first
  int window_size;
  int subwindow_size;
  int max_late_rate;
  int latency_tradeoff;
  int auto_tradeoff;
  int lost_count;
};

namespace {

// The callback sees only pointers taken over from a caller; a copy's storage stays with the slot
// for reuse. The null pointer marks the slot free, which may let slots_end drop.
void discard(JitterBuffer *jb, int slot) {
  if (!jb->owned[slot] && jb->destroy) jb->destroy(jb->packets[slot].data);
  jb->packets[slot].data = nullptr;
  while (jb->slots_end > 0 && !jb->packets[jb->slots_end - 1].data) jb->slots_end--;
}

// Negative lateness means the packet came too late, positive that it had time to spare. The clamp
// makes the narrowing to 16 bits lossless.
void update_timings(JitterBuffer *jb, int64_t lateness) {
  const int32_t timing = static_cast<int32_t>(std::clamp<int64_t>(lateness, -kTimingLimit, kTimingLimit));
  // A full newest window makes the oldest one start afresh in its place, so old history fades out
  // by thirds. With 333 timings per window, the total then moves between 667 and 999.
  if (jb->current[0]->curr_count >= jb->subwindow_size) {
    timing_window *oldest = jb->current[kSubWindows - 1];
    for (int i = kSubWindows - 1; i > 0; --i) jb->current[i] = jb->current[i - 1];
    jb->current[0] = oldest;
    clear(oldest);
  }
  add(jb->current[0], static_cast<int16_t>(timing));
}

// Moving the playback point changes how late each past packet would have been, so the recorded
// timings must move by the opposite amount. Adding one amount to all keeps them sorted.
void shift_timings(JitterBuffer *jb, int32_t amount) {
  for (timing_window &tb : jb->windows)
    for (int j = 0; j < tb.filled; ++j) tb.timing[j] += amount;
}

// Merges the three sorted windows from the latest packet up and prices each timing as a new
// playback point: the delay it costs plus late_factor for each packet it would make late. A
// negative result asks for more delay, a positive one for less, and 0 for no change. With step 20
// and timings -40, -20 and 10, a factor of 30 gives costs 40, 50 and 60, so -40 wins; a factor of
// 5 gives 40, 25 and 10, so 0 wins.
int16_t compute_opt_delay(JitterBuffer *jb) {
  int total = 0;
  for (timing_window *tb : jb->current) total += tb->curr_count;
  if (total == 0) return 0;
  // A trade-off of 0 selects the automatic one, which scales with the spread measured by the
  // previous call. Dividing by total makes a late packet weigh more while there are few timings.
  const float late_factor = jb->latency_tradeoff != 0
                                ? jb->latency_tradeoff * 100.0f / total
                                : static_cast<float>(static_cast<int64_t>(jb->auto_tradeoff) * jb->window_size / total);
  int pos[kSubWindows] = {};
  int late = 0;
  int best_cost = INT_MAX;
  int32_t opt = 0, worst = 0, best = 0;
  bool penalty_taken = false;
  for (int i = 0; i < kTimings; ++i) {
    int next = -1;
    int32_t latest = kTimingLimit;
    for (int j = 0; j < kSubWindows; ++j) {
      const timing_window *tb = jb->current[j];
      if (pos[j] < tb->filled && tb->timing[pos[j]] < latest) {
        next = j;
        latest = tb->timing[pos[j]];
      }
    }
    if (next == -1) break;
    if (i == 0) worst = latest;
    best = latest;
    // Rounding down keeps the change a multiple of delay_step and never puts the playback point
    // beyond the timing itself.
    latest = static_cast<int32_t>(round_down(latest, jb->delay_step));
    pos[next]++;
    // Truncated like the int it is; a huge caller-set trade-off saturates instead of overflowing.
    const double raw_cost = -static_cast<double>(latest) + static_cast<double>(late_factor) * late;
    const int cost = static_cast<int>(std::clamp<double>(raw_cost, INT_MIN, INT_MAX));
    // The strict comparison resolves ties in favour of the earlier candidate, which has the longer
    // delay.
    if (cost < best_cost) {
      best_cost = cost;
      opt = latest;
    }
    late++;
    // Charged once, after the first candidate at or above 0 has been priced, so only the
    // candidates after it pay.
    if (latest >= 0 && !penalty_taken) {
      penalty_taken = true;
      late += kOnTimePenalty;
    }
  }
  // best is now the last timing visited and worst the first, so this is their spread: 400 gives
  // 11. It takes effect on the next call.
  jb->auto_tradeoff = 1 + (best - worst) / kTimings;
  // Fewer than kTimings timings are too little evidence for cutting the delay, though they may
  // still lengthen it.
  if (total < kTimings && opt > 0) return 0;
  // Timings shifted by earlier adjustments can leave the 16-bit range the delay change is given in.
  return static_cast<int16_t>(std::clamp(opt, -kTimingLimit, kTimingLimit));
}

// Applies the chosen change. For -40 the pointer goes back by 40 and an insertion of 40 is booked,
// which brings the pointer forward again when get reports it. For a positive value the pointer
// skips ahead and that much is never asked for.
int update_delay(JitterBuffer *jb) {
  const int16_t opt = compute_opt_delay(jb);
  if (opt < 0) {
    shift_timings(jb, -opt);
    jb->pointer_timestamp += opt;
    jb->interp_requested = -opt;
  } else if (opt > 0) {
    shift_timings(jb, -opt);
    jb->pointer_timestamp += opt;
  }
  return opt;
}

// Hands the stored packet of `slot` to the caller (by pointer, or copied within the caller's capacity) and
// frees the slot.
void hand_over(JitterBuffer *jb, int slot, JitterBufferPacket *packet) {
  JitterBufferPacket &stored = jb->packets[slot];
  // The caller gets its own pointer back and owns it again, so the destroy callback is not run.
  if (!jb->owned[slot]) {
    packet->data = stored.data;
    packet->len = stored.len;
  } else {
    // On entry packet->len is the room in the caller's buffer. If the packet is larger, len stays
    // as it was and the copy is cut to it.
    if (stored.len > packet->len) {
      voiceproc::warning("jitter_buffer_get(): packet too large to fit. Size is", static_cast<int>(stored.len));
    } else {
      packet->len = stored.len;
    }
    if (packet->len) std::memcpy(packet->data, stored.data, packet->len);
  }
  // Done here and not through discard(), which would pass data the caller now holds to the destroy
  // callback.
  stored.data = nullptr;
  while (jb->slots_end > 0 && !jb->packets[jb->slots_end - 1].data) jb->slots_end--;
  packet->timestamp = stored.timestamp;
  packet->span = stored.span;
  packet->sequence = stored.sequence;
  packet->user_data = stored.user_data;
}

// The slot get plays from, or -1: first match in slot order over four passes of looser fit.
int choose_slot(const JitterBuffer *jb, uint32_t desired) {
  const uint32_t pointer = jb->pointer_timestamp;
  // Best fit: starts exactly at the pointer and covers the whole span asked for.
  for (int i = 0; i < jb->slots_end; ++i) {
    const JitterBufferPacket &p = jb->packets[i];
    if (p.data && p.timestamp == pointer && !before(p.timestamp + p.span, pointer + desired)) return i;
  }
  // Next: starts earlier but still covers the whole span.
  for (int i = 0; i < jb->slots_end; ++i) {
    const JitterBufferPacket &p = jb->packets[i];
    if (p.data && at_or_before(p.timestamp, pointer) && !before(p.timestamp + p.span, pointer + desired)) return i;
  }
  // Next: covers the pointer itself, but may end before the span does.
  for (int i = 0; i < jb->slots_end; ++i) {
    const JitterBufferPacket &p = jb->packets[i];
    if (p.data && at_or_before(p.timestamp, pointer) && before(pointer, p.timestamp + p.span)) return i;
  }
  // Last: starts inside the span, which leaves a gap before it. The earliest start wins, and among
  // equal starts the longest packet.
  int found = -1;
  for (int i = 0; i < jb->slots_end; ++i) {
    const JitterBufferPacket &p = jb->packets[i];
    if (!p.data || before(p.timestamp, pointer) || !before(p.timestamp, pointer + desired)) continue;
    if (found < 0 || before(p.timestamp, jb->packets[found].timestamp) ||
        (p.timestamp == jb->packets[found].timestamp && p.span > jb->packets[found].span))
      found = i;
  }
  return found;
}

}  // namespace

extern "C" {

JitterBuffer *jitter_buffer_init(int step_size) {
  auto *jb = static_cast<JitterBuffer *>(std::calloc(1, sizeof(JitterBuffer)));
  if (!jb) return nullptr;
  jb->delay_step = step_size;
  jb->concealment_size = step_size;
  jb->auto_adjust = true;
  int32_t rate = kDefaultMaxLateRate;
  // Also derives the window sizes, which the timing code relies on.
  jitter_buffer_ctl(jb, JITTER_BUFFER_SET_MAX_LATE_RATE, &rate);
  jitter_buffer_reset(jb);
  return jb;
}

// Gives up all packets and timings but keeps the settings and the slots' storage.
void jitter_buffer_reset(JitterBuffer *jb) {
  // Counts down because discard() may lower slots_end on the way.
  for (int i = jb->slots_end; i-- > 0;)
    if (jb->packets[i].data) discard(jb, i);
  jb->pointer_timestamp = 0;
  jb->next_stop = 0;
  jb->reset_state = true;
  jb->lost_count = 0;
  jb->buffered = 0;
  jb->auto_tradeoff = kInitialAutoTradeoff;
  for (int i = 0; i < kSubWindows; ++i) {
    clear(&jb->windows[i]);
    jb->current[i] = &jb->windows[i];
  }
}

void jitter_buffer_destroy(JitterBuffer *jb) {
  if (!jb) return;
  // Comes first so that packets still waiting reach the destroy callback before the buffer goes.
  jitter_buffer_reset(jb);
  for (char *block : jb->storage) std::free(block);
  std::free(jb);
}

void jitter_buffer_put(JitterBuffer *jb, const JitterBufferPacket *packet) {
  // Packets that end at or before the pointer can no longer be played, so their slots are freed
  // first.
  if (!jb->reset_state) {
    for (int i = 0; i < jb->slots_end; ++i) {
      const JitterBufferPacket &p = jb->packets[i];
      if (p.data && at_or_before(p.timestamp + p.span, jb->pointer_timestamp)) discard(jb, i);
    }
  }
  bool late = false;
  if (!jb->reset_state && before(packet->timestamp, jb->next_stop)) {
    // With timestamp 100, next_stop 160 and margin 20, the timing is -80. It is recorded even if
    // the packet is dropped below.
    update_timings(jb, int64_t{diff(packet->timestamp, jb->next_stop)} - jb->buffer_margin);
    late = true;
  }
  // After so many misses the pointer no longer matches the stream; the reset lets this packet take
  // part in choosing a new start.
  if (jb->lost_count > kLostBeforeReset) jitter_buffer_reset(jb);
  // A packet that ended no more than delay_step before the pointer is kept, since a longer delay
  // can move the pointer back to it.
  if (!jb->reset_state && before(packet->timestamp + packet->span + jb->delay_step, jb->pointer_timestamp)) return;

  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i)
    if (!jb->packets[i].data) slot = i;
  // All slots are taken, so the packet with the oldest timestamp makes room.
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < kSlots; ++i)
      if (before(jb->packets[i].timestamp, jb->packets[slot].timestamp)) slot = i;
    discard(jb, slot);
  }
  JitterBufferPacket &stored = jb->packets[slot];
  if (jb->destroy) {
    if (!packet->data) return;  // a null data pointer would read as a free slot
    stored.data = packet->data;
    jb->owned[slot] = false;
  } else {
    // At least one byte, since a null data pointer marks a free slot.
    const uint32_t need = std::max<uint32_t>(packet->len, 1);
    if (jb->capacity[slot] < need) {
      // The old block is freed only once the new one exists, so a failed allocation loses this
      // packet but leaves the slot usable.
      char *grown = static_cast<char *>(std::malloc(need));
      if (!grown) return;
      std::free(jb->storage[slot]);
      jb->storage[slot] = grown;
      jb->capacity[slot] = need;
    }
    if (packet->len) std::memcpy(jb->storage[slot], packet->data, packet->len);
    stored.data = jb->storage[slot];
    jb->owned[slot] = true;
  }
  stored.timestamp = packet->timestamp;
  stored.span = packet->span;
  stored.len = packet->len;
  stored.sequence = packet->sequence;
  stored.user_data = packet->user_data;
  // A late packet has had its timing recorded above, so 0 keeps get from counting it twice.
  jb->arrival[slot] = jb->reset_state || late ? 0 : jb->next_stop;
  jb->slots_end = std::max(jb->slots_end, slot + 1);
}

int jitter_buffer_get(JitterBuffer *jb, JitterBufferPacket *packet, spx_int32_t desired_span,
                      spx_int32_t *start_offset) {
  if (start_offset) *start_offset = 0;
  // Playback starts, or starts again, at the oldest packet waiting; with none, the buffer stays in
  // this state.
  if (jb->reset_state) {
    int oldest = -1;
    for (int i = 0; i < jb->slots_end; ++i)
      if (jb->packets[i].data && (oldest < 0 || before(jb->packets[i].timestamp, jb->packets[oldest].timestamp)))
        oldest = i;
    if (oldest < 0) {
      packet->timestamp = 0;
      packet->span = static_cast<uint32_t>(jb->interp_requested);
      return JITTER_BUFFER_MISSING;
    }
    jb->reset_state = false;
    jb->pointer_timestamp = jb->packets[oldest].timestamp;
    jb->next_stop = jb->pointer_timestamp;
  }
  jb->last_returned_timestamp = jb->pointer_timestamp;

  // Settles the insertion booked by update_delay: no packet is consumed, and the pointer returns
  // to where it stood before the delay grew.
  if (jb->interp_requested != 0) {
    packet->timestamp = jb->pointer_timestamp;
    packet->span = static_cast<uint32_t>(jb->interp_requested);
    packet->len = 0;
    jb->pointer_timestamp += static_cast<uint32_t>(jb->interp_requested);
    jb->interp_requested = 0;
    jb->buffered = saturate32(int64_t{static_cast<int32_t>(packet->span)} - desired_span);
    return JITTER_BUFFER_INSERTION;
  }

  const int slot = choose_slot(jb, static_cast<uint32_t>(desired_span));
  if (slot >= 0) {
    jb->lost_count = 0;
    // A packet with timestamp 480 that arrived when next_stop was 320 was 160 early, less the
    // margin.
    if (jb->arrival[slot] != 0)
      update_timings(jb, int64_t{diff(jb->packets[slot].timestamp, jb->arrival[slot])} - jb->buffer_margin);
    hand_over(jb, slot, packet);
    // Positive if the packet starts after the pointer, negative if it started before it.
    const int32_t offset = diff(packet->timestamp, jb->pointer_timestamp);
    if (start_offset) {
      *start_offset = offset;
    } else if (offset != 0) {
      voiceproc::warning("jitter_buffer_get() discarding non-zero start_offset", offset);
    }
    jb->last_returned_timestamp = packet->timestamp;
    jb->pointer_timestamp = packet->timestamp + packet->span;
    // A packet of span 320 played for a request of 160 leaves 160 buffered, which the tick then
    // takes off next_stop.
    jb->buffered = saturate32(int64_t{static_cast<int32_t>(packet->span)} - desired_span +
                              (start_offset ? *start_offset : 0));
    return JITTER_BUFFER_OK;
  }

  // Counts misses in a row, since any packet found sets it back to 0; put resets the buffer when
  // it grows too high.
  jb->lost_count++;
  const int16_t opt = compute_opt_delay(jb);
  if (opt < 0) {
    // Unlike in update_delay, the pointer stays where it is: the caller fills this span while
    // playback waits, and that alone makes the delay longer.
    shift_timings(jb, -opt);
    packet->timestamp = jb->pointer_timestamp;
    packet->span = static_cast<uint32_t>(-opt);
    packet->len = 0;
    jb->buffered = saturate32(int64_t{static_cast<int32_t>(packet->span)} - desired_span);
    return JITTER_BUFFER_INSERTION;
  }
  packet->timestamp = jb->pointer_timestamp;
  // Concealment comes in whole units: a request of 250 with a size of 160 reports 160, and the
  // pointer moves on by just that.
  packet->span = static_cast<uint32_t>(round_down(desired_span, jb->concealment_size));
  packet->len = 0;
  jb->pointer_timestamp += packet->span;
  jb->buffered = 0;
  return JITTER_BUFFER_MISSING;
}

// Meant to follow a jitter_buffer_get that returned a packet; each call takes one more with the
// same timestamp until none is left.
int jitter_buffer_get_another(JitterBuffer *jb, JitterBufferPacket *packet) {
  for (int i = 0; i < jb->slots_end; ++i) {
    if (jb->packets[i].data && jb->packets[i].timestamp == jb->last_returned_timestamp) {
      hand_over(jb, i, packet);
      return JITTER_BUFFER_OK;
    }
  }
  packet->data = nullptr;
  packet->len = 0;
  packet->span = 0;
  return JITTER_BUFFER_MISSING;
}

int jitter_buffer_get_pointer_timestamp(JitterBuffer *jb) { return static_cast<int>(jb->pointer_timestamp); }

// Closes a playback step. The delay is adjusted first because that moves the pointer from which
// next_stop is worked out: pointer 480 with 160 buffered gives 320.
void jitter_buffer_tick(JitterBuffer *jb) {
  if (jb->auto_adjust) update_delay(jb);
  if (jb->buffered >= 0) {
    jb->next_stop = jb->pointer_timestamp - static_cast<uint32_t>(jb->buffered);
  } else {
    jb->next_stop = jb->pointer_timestamp;
    voiceproc::warning("jitter buffer sees negative buffering, your code might be broken. Value is ", jb->buffered);
  }
  jb->buffered = 0;
}

// Does the tick's work for a caller that knows how much it has left to play; rem takes the place
// of the buffered count.
void jitter_buffer_remaining_span(JitterBuffer *jb, spx_uint32_t rem) {
  if (jb->auto_adjust) update_delay(jb);
  if (jb->buffered < 0)
    voiceproc::warning("jitter buffer sees negative buffering, your code might be broken. Value is ", jb->buffered);
  jb->next_stop = jb->pointer_timestamp - rem;
}

// Turns off the adjustment in the tick for good, so from here on the delay changes only when the
// caller asks. Returns the change applied.
int jitter_buffer_update_delay(JitterBuffer *jb) {
  jb->auto_adjust = false;
  return update_delay(jb);
}

// What ptr points to depends on the request: an spx_int32_t for most, the callback itself when
// setting it, and a place to store it when reading it.
int jitter_buffer_ctl(JitterBuffer *jb, int request, void *ptr) {
  auto *value = static_cast<spx_int32_t *>(ptr);
  switch (request) {
    case JITTER_BUFFER_SET_MARGIN: jb->buffer_margin = *value; return 0;
    case JITTER_BUFFER_GET_MARGIN: *value = jb->buffer_margin; return 0;
    // Counts only packets that start at or after the pointer, not one that is partly played.
    case JITTER_BUFFER_GET_AVAILABLE_COUNT: {
      int count = 0;
      for (int i = 0; i < jb->slots_end; ++i)
        if (jb->packets[i].data && at_or_before(jb->pointer_timestamp, jb->packets[i].timestamp)) count++;
      *value = count;
      return 0;
    }
    case JITTER_BUFFER_SET_DESTROY_CALLBACK:
      // With a callback set, put takes over the caller's pointers; without one it copies the data.
      jb->destroy = reinterpret_cast<jitter_buffer_destroy_callback>(ptr);
      return 0;
    case JITTER_BUFFER_GET_DESTROY_CALLBACK:
      *static_cast<jitter_buffer_destroy_callback *>(ptr) = jb->destroy;
      return 0;
    case JITTER_BUFFER_SET_DELAY_STEP: jb->delay_step = *value; return 0;
    case JITTER_BUFFER_GET_DELAY_STEP: *value = jb->delay_step; return 0;
    case JITTER_BUFFER_SET_CONCEALMENT_SIZE: jb->concealment_size = *value; return 0;
    case JITTER_BUFFER_GET_CONCEALMENT_SIZE: *value = jb->concealment_size; return 0;
    case JITTER_BUFFER_SET_MAX_LATE_RATE:
      // The window is 4000 / rate timings: a rate below 1 has none.
      if (*value < 1) return -1;
      jb->max_late_rate = *value;
      jb->window_size = 4000 / jb->max_late_rate;
      // Rate 4 gives a window of 1000 and sub-windows of 333. Above 1333 this is 0, and every
      // timing starts a new sub-window.
      jb->subwindow_size = jb->window_size / kSubWindows;
      return 0;
    case JITTER_BUFFER_GET_MAX_LATE_RATE: *value = jb->max_late_rate; return 0;
    case JITTER_BUFFER_SET_LATE_COST: jb->latency_tradeoff = *value; return 0;
    case JITTER_BUFFER_GET_LATE_COST: *value = jb->latency_tradeoff; return 0;
    default: voiceproc::warning("Unknown jitter_buffer_ctl request: ", request); return -1;
  }
}

}  // extern "C"

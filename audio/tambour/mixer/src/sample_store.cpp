// The mixers' sample table and reverb lines.
#include "sample_store.h"

#include <cstring>

#include "core.h"

namespace tambour {
namespace {

constexpr uint32_t guard_values = 16;
constexpr uint32_t spare_values = 20;  // the guard values and the one past them an interpolation may read
constexpr uint32_t reverb_factors[8] = {5000, 5078, 5313, 5703, 6250, 6953, 7813, 8828};

}  // namespace

// An existing table is kept, so a second call loses no loaded samples. The calloc leaves data null
// in the slots, which is how load recognises a free one.
bool sample_store::open() {
  if (slots_ == nullptr) slots_ = static_cast<sample_slot *>(Tambour_calloc(slots, sizeof(sample_slot)));
  return slots_ != nullptr;
}

void sample_store::close() {
  if (slots_ != nullptr)
    for (int h = 0; h < slots; ++h) Tambour_free(slots_[h].data);
  Tambour_free(slots_);
  slots_ = nullptr;
}

// Takes the first slot whose data is null and fills it only at the end, so a failed allocation or
// load leaves the slot free for the next call.
int16_t sample_store::load(Tambour_SampleLoader *l, int kind) {
  if (kind == TAMBOUR_MEMORY_DEVICE || l == nullptr || slots_ == nullptr) return -1;
  int16_t handle = 0;
  while (handle < slots && slots_[handle].data != nullptr) ++handle;
  if (handle == slots) {
    Tambour_errno = TAMBOUR_ERR_OUT_OF_HANDLES;
    return -1;
  }
  Tambour_Sample *s = l->sample;
  uint32_t length = s->length, loop_start = s->loop_start;
  if (s->loop_end > length) s->loop_end = length;
  // After the clamp above, a loop from 100 to 100 is empty and loses its flag, so the sample gets
  // zero guards below.
  if (loop_start >= s->loop_end) s->flags &= static_cast<uint16_t>(~SAMPLE_LOOP);
  SL_SampleSigned(l);
  SL_Sample8to16(l);
  auto *data = static_cast<int16_t *>(Tambour_calloc(size_t{length} + spare_values, sizeof(int16_t)));
  if (data == nullptr) {
    Tambour_errno = TAMBOUR_ERR_SAMPLE_TOO_BIG;
    return -1;
  }
  if (SL_Load(data, l, length) != 0) {
    Tambour_free(data);
    return -1;
  }
  // Guard values past the loop end (or the end) let an interpolation read one value ahead unchecked.
  uint32_t loop_end = s->loop_end;
  // With a ping-pong loop from 10 to 14, slots 14 to 17 take the values of 13, 12, 11 and 10, and
  // the later guards repeat value 10. When the loop ends before the sample does, the guards
  // replace sample values there.
  for (uint32_t j = 0; j < guard_values; ++j) {
    if ((s->flags & SAMPLE_LOOP) && (s->flags & SAMPLE_BIDI)) {
      // Short loops mirror no further back than their start.
      int64_t from = int64_t{loop_end} - 1 - j;
      if (from < int64_t{loop_start}) from = loop_start;
      data[loop_end + j] = data[from];
    } else if (s->flags & SAMPLE_LOOP) {
      // Copying upwards lets a loop shorter than the guards repeat itself: with a loop from 10 to
      // 14, slot 18 reads slot 14, already a copy of 10.
      data[loop_end + j] = data[loop_start + j];
    } else {
      data[length + j] = 0;
    }
  }
  slots_[handle] = sample_slot{data, length};
  return handle;
}

void sample_store::unload(int16_t handle) {
  if (handle < 0 || handle >= slots || slots_ == nullptr) return;
  Tambour_free(slots_[handle].data);
  slots_[handle] = sample_slot{nullptr, 0};
}

const sample_slot *sample_store::find(int16_t handle) const {
  if (handle < 0 || handle >= slots || slots_ == nullptr || slots_[handle].data == nullptr) return nullptr;
  return &slots_[handle];
}

uint32_t sample_store::held(int16_t handle) const {
  const sample_slot *s = find(handle);
  return s != nullptr ? s->length : 0;
}

// In a sample of 100 values, frame 10 gives the window 0 to 63 and frame 99 gives 36 to 99. Short
// samples use their length rounded down to even, so a length of 0 or 1 gives 0. Both extremes
// start from 0, so a window of positive values alone measures from silence.
uint32_t sample_store::real_volume(int16_t handle, int64_t frame) const {
  const sample_slot *slot = find(handle);
  if (slot == nullptr) return 0;
  uint32_t window = slot->length < 64 ? slot->length & ~1u : 64;
  int64_t first = frame - window + 1;
  if (first < 0) first = 0;
  if (first + window > slot->length) first = slot->length - window;
  int32_t high = 0, low = 0;
  for (uint32_t k = 0; k < window; ++k) {
    int32_t s = slot->data[first + k];
    if (s > high) high = s;
    if (s < low) low = s;
  }
  return static_cast<uint32_t>(high - low);
}

// At 44100 the first line gets 44100 x 5000 / 110000 = 2004 slots, the product taken in 64 bits.
// Old lines are freed first, and a failed allocation frees those already made, so is_open can't
// report a half-built set.
bool reverb_lines::open(uint32_t rate) {
  close();
  for (int n = 0; n < count; ++n) {
    length_[n] = static_cast<uint32_t>(uint64_t{rate} * reverb_factors[n] / 110000);
    at_[n] = 0;
    for (auto &side : lines_) {
      side[n] = static_cast<int32_t *>(Tambour_calloc(length_[n] + 1, sizeof(int32_t)));
      if (side[n] == nullptr) {
        close();
        return false;
      }
    }
  }
  return true;
}

void reverb_lines::close() {
  for (auto &side : lines_)
    for (int32_t *&line : side) {
      Tambour_free(line);
      line = nullptr;
    }
}

void reverb_lines::clear() {
  for (int n = 0; n < count; ++n) {
    at_[n] = 0;
    for (auto &side : lines_)
      if (side[n] != nullptr) std::memset(side[n], 0, (length_[n] + 1) * sizeof(int32_t));
  }
}

void reverb_lines::run(int32_t *mix, uint32_t frames, int channels, int32_t feedback) {
  while (frames > 0) {
    // A stretch in which no line wraps: each frame reads the slot after the one it writes, which the next
    // frame writes, so a line's reads and writes run as two plain passes.
    uint32_t stretch = frames < block ? frames : block;
    // A line of 2004 slots standing at 1900 allows 103 frames, up to slot 2003; there the stretch
    // is 0 and run_frame takes the wrap to slot 0.
    for (int n = 0; n < count; ++n)
      if (length_[n] - 1 - at_[n] < stretch) stretch = length_[n] - 1 - at_[n];
    if (stretch == 0) {
      run_frame(mix, channels, feedback);
      mix += channels;
      --frames;
      continue;
    }
    for (int c = 0; c < channels; ++c) {
      int32_t input[block], sum[block] = {};
      for (uint32_t f = 0; f < stretch; ++f) input[f] = mix[f * channels + c] >> 3;
      for (int n = 0; n < count; ++n) {
        int32_t *line = lines_[c][n] + at_[n];
        const int32_t sign = n % 2 == 0 ? 1 : -1;
        // These reads must come before the writes: frame f needs slot f + 1 as the previous trip
        // round the line left it, and the next pass overwrites those slots.
        for (uint32_t f = 0; f < stretch; ++f) sum[f] += sign * line[f + 1];
        for (uint32_t f = 0; f < stretch; ++f) line[f] = input[f] + ((line[f] * feedback) >> 7);
      }
      for (uint32_t f = 0; f < stretch; ++f) mix[f * channels + c] += sum[f];
    }
    for (int n = 0; n < count; ++n) at_[n] += stretch;
    mix += stretch * static_cast<uint32_t>(channels);
    frames -= stretch;
  }
}

// Handles the frame in which some line goes from its last slot to 0. at_ changes last, so the
// channels write and read the same slots.
void reverb_lines::run_frame(int32_t *mix, int channels, int32_t feedback) {
  uint32_t next[count];
  for (int n = 0; n < count; ++n) next[n] = at_[n] + 1 == length_[n] ? 0 : at_[n] + 1;
  for (int c = 0; c < channels; ++c) {
    int32_t &v = mix[c];
    int32_t a = v >> 3;
    int32_t **lines = lines_[c];
    for (int n = 0; n < count; ++n) {
      int32_t &slot = lines[n][at_[n]];
      slot = a + ((slot * feedback) >> 7);
    }
    v += lines[0][next[0]] - lines[1][next[1]] + lines[2][next[2]] - lines[3][next[3]] + lines[4][next[4]] -
         lines[5][next[5]] + lines[6][next[6]] - lines[7][next[7]];
  }
  for (int n = 0; n < count; ++n) at_[n] = next[n];
}

}  // namespace tambour

// The hint recorder: stems, hint masks and counter masks as a charstring declares them, and the
// "pshinter" module record with its function records.
#include "pshinter.h"

namespace {

// Records one glyph at a time: its stems go into a list per dimension, and bit masks say which
// stems apply up to which point. An open call empties both dimensions; stem calls then add hints
// and set their bits in the current hint mask, mask and reset calls end that mask and start
// another, and close ends the last one and unites overlapping counter masks. The first recording
// failure stays in hints->error and turns later recording calls into no-ops until the next open.
// Storage outlives the glyph and goes back in ps_hints_done. Other modules reach all this through
// function records that the module fills at init.
constexpr uint32_t kGrowStep = 8;

// The next multiple of 8 strictly above count, so a full table gains room: 0 gives 8, 8 gives 16.
uint32_t grown(uint32_t count) { return (count + kGrowStep) & ~(kGrowStep - 1); }

// ---- Masks ----

GY_Error ps_mask_ensure(PS_Mask_Rec *mask, uint32_t count, GY_Memory *memory) {
  uint32_t have = mask->max_bits >> 3, need = (count + 7) >> 3;
  if (need <= have) return GY_Err_Ok;
  // Whole groups of 8 bytes keep max_bits a multiple of 64: 65 bits need 9 bytes and get 16.
  // num_bits is left to the caller, and bits are later ORed in, so the added bytes have to start
  // out zero.
  need = (need + 7) & ~7u;
  GY_Error error;
  auto *bytes = static_cast<uint8_t *>(gy_mem_realloc(memory, 1, have, need, mask->bytes, &error));
  if (error) return error;
  mask->bytes = bytes;
  mask->max_bits = need << 3;
  return GY_Err_Ok;
}

bool ps_mask_test_bit(const PS_Mask_Rec *mask, int32_t bit) {
  // A bit past num_bits counts as clear, so masks of different lengths can be asked about any hint
  // index.
  if (bit < 0 || uint32_t(bit) >= mask->num_bits) return false;
  return mask->bytes[bit >> 3] & (0x80 >> (bit & 7));
}

// Setting a bit past the end lengthens the mask to bit + 1, and the bits skipped over read as
// clear because ps_mask_table_alloc zeroes reused bytes. Bit 10 is 0x20 in byte 1. A negative
// index is ignored and still succeeds.
GY_Error ps_mask_set_bit(PS_Mask_Rec *mask, int32_t bit, GY_Memory *memory) {
  if (bit < 0) return GY_Err_Ok;
  if (uint32_t(bit) >= mask->num_bits) {
    GY_Error error = ps_mask_ensure(mask, uint32_t(bit) + 1, memory);
    if (error) return error;
    mask->num_bits = uint32_t(bit) + 1;
  }
  mask->bytes[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
  return GY_Err_Ok;
}

// Hands out the record just behind the count, which may be one removed or reset earlier that still
// owns bytes. The returned pointer holds only until the table next grows.
GY_Error ps_mask_table_alloc(PS_Mask_Table *table, GY_Memory *memory, PS_Mask_Rec **amask) {
  if (table->num_masks >= table->max_masks) {
    uint32_t count = grown(table->num_masks);
    GY_Error error;
    auto *masks = static_cast<PS_Mask_Rec *>(
        gy_mem_realloc(memory, sizeof(PS_Mask_Rec), table->max_masks, count, table->masks, &error));
    if (error) return error;
    table->masks = masks;
    table->max_masks = count;
  }
  PS_Mask_Rec *mask = table->masks + table->num_masks++;
  // Reused bytes carry an earlier mask's bits; without the clearing they would reappear as soon as
  // num_bits grew over them.
  if (mask->bytes) std::memset(mask->bytes, 0, mask->max_bits >> 3);
  mask->num_bits = 0;
  mask->end_point = 0;
  *amask = mask;
  return GY_Err_Ok;
}

PS_Mask_Rec *ps_mask_table_last(PS_Mask_Table *table) {
  return table->num_masks ? table->masks + table->num_masks - 1 : nullptr;
}

void ps_mask_table_done(PS_Mask_Table *table, GY_Memory *memory) {
  // Runs to max_masks, not num_masks, because records behind the count still own their bytes.
  for (uint32_t i = 0; i < table->max_masks; ++i) gy_mem_free(memory, table->masks[i].bytes);
  gy_mem_free(memory, table->masks);
  *table = PS_Mask_Table{};
}

bool ps_mask_intersects(const PS_Mask_Rec *a, const PS_Mask_Rec *b) {
  // Whole bytes are compared, up to the end of the shorter mask. With 3 and 20 bits that is one
  // byte; the longer mask's bits 3 to 7 do no harm, since the shorter mask keeps the bits past its
  // num_bits zero.
  uint32_t bytes = ((a->num_bits < b->num_bits ? a->num_bits : b->num_bits) + 7) >> 3;
  for (uint32_t i = 0; i < bytes; ++i)
    if (a->bytes[i] & b->bytes[i]) return true;
  return false;
}

// Unites mask `from` into mask `into` and removes `from`, keeping its record (and bytes) behind the count.
GY_Error ps_mask_table_merge(PS_Mask_Table *table, uint32_t into, uint32_t from, GY_Memory *memory) {
  // Both pointers stay valid below, since ps_mask_ensure reallocates a mask's bytes and not the
  // table.
  PS_Mask_Rec *a = table->masks + into, *b = table->masks + from;
  if (b->num_bits > a->num_bits) {
    GY_Error error = ps_mask_ensure(a, b->num_bits, memory);
    if (error) return error;
    a->num_bits = b->num_bits;
  }
  for (uint32_t i = 0; i < (b->num_bits + 7) >> 3; ++i) a->bytes[i] |= b->bytes[i];
  // The removed record is saved before the shift overwrites it, then put in the last slot, so its
  // bytes keep exactly one owner. Removing 1 from 0 1 2 3 leaves 0 2 3 in use and 1 behind them.
  PS_Mask_Rec removed = *b;
  for (uint32_t i = from; i + 1 < table->num_masks; ++i) table->masks[i] = table->masks[i + 1];
  table->masks[table->num_masks - 1] = removed;
  --table->num_masks;
  return GY_Err_Ok;
}

// From the last mask down, a mask sharing a bit with an earlier one (the nearest first) joins it.
GY_Error ps_mask_table_merge_all(PS_Mask_Table *table, GY_Memory *memory) {
  for (uint32_t i = table->num_masks; i-- > 1;) {
    for (uint32_t j = i; j-- > 0;) {
      if (ps_mask_intersects(table->masks + i, table->masks + j)) {
        GY_Error error = ps_mask_table_merge(table, j, i, memory);
        if (error) return error;
        // Mask i is gone, and the masks that moved down into its place were already handled. Its
        // bits now sit in an earlier mask that is still to be visited, so chains collapse: with
        // {0,1}, {2,3}, {1,2} the third joins the second, giving {1,2,3}, which then joins the
        // first. The masks left at the end share no bits.
        break;
      }
    }
  }
  return GY_Err_Ok;
}

// ---- Dimensions ----

void ps_dimension_reset(PS_Dimension_Rec *dim) {
  // Only the counts drop; arrays and mask bytes stay for the next glyph.
  dim->hints.num_hints = 0;
  dim->masks.num_masks = 0;
  dim->counters.num_masks = 0;
}

void ps_dimension_done(PS_Dimension_Rec *dim, GY_Memory *memory) {
  ps_mask_table_done(&dim->counters, memory);
  ps_mask_table_done(&dim->masks, memory);
  gy_mem_free(memory, dim->hints.hints);
  dim->hints = PS_Hint_Table{};
}

void ps_dimension_end_mask(PS_Dimension_Rec *dim, uint32_t end_point) {
  if (PS_Mask_Rec *last = ps_mask_table_last(&dim->masks)) last->end_point = end_point;
}

// Adds a stem, or finds an equal one, and sets its bit in the current hint mask, creating the
// first mask if there is none. aindex may be null; otherwise it receives the hint's index, or -1
// on failure.
GY_Error ps_dimension_add_t1stem(PS_Dimension_Rec *dim, int32_t pos, int32_t len, GY_Memory *memory, int32_t *aindex) {
  if (aindex) *aindex = -1;
  uint32_t flags = 0;
  // A negative length marks a ghost, stored with length 0. At -21 the position moves to the other
  // edge: 100 with -21 is kept as 79 with the bottom flag. Other negative lengths leave the
  // position alone.
  if (len < 0) {
    flags = PS_HINT_FLAG_GHOST;
    if (len == -21) {
      flags |= PS_HINT_FLAG_BOTTOM;
      pos -= 21;
    }
    len = 0;
  }
  PS_Hint_Table *table = &dim->hints;
  uint32_t index = 0;
  while (index < table->num_hints && (table->hints[index].pos != pos || table->hints[index].len != len)) ++index;
  GY_Error error;
  // Equality covers position and length but not flags, so a repeated stem keeps the flags of its
  // first appearance. A new stem goes at the end, which leaves index valid for it and keeps the
  // bits of older masks meaningful.
  if (index == table->num_hints) {
    if (table->num_hints >= table->max_hints) {
      uint32_t count = grown(table->num_hints);
      auto *hints = static_cast<PS_Hint_Rec *>(
          gy_mem_realloc(memory, sizeof(PS_Hint_Rec), table->max_hints, count, table->hints, &error));
      if (error) return error;
      table->hints = hints;
      table->max_hints = count;
    }
    table->hints[table->num_hints++] = PS_Hint_Rec{pos, len, flags};
  }
  PS_Mask_Rec *mask = ps_mask_table_last(&dim->masks);
  if (!mask && (error = ps_mask_table_alloc(&dim->masks, memory, &mask))) return error;
  if ((error = ps_mask_set_bit(mask, int32_t(index), memory))) return error;
  if (aindex) *aindex = int32_t(index);
  return GY_Err_Ok;
}

// Closes the current hint mask at end_point and starts one holding count bits of source from first_bit.
GY_Error ps_dimension_set_mask_bits(PS_Dimension_Rec *dim, const uint8_t *source, uint32_t first_bit, uint32_t count,
                                    uint32_t end_point, GY_Memory *memory) {
  ps_dimension_end_mask(dim, end_point);
  PS_Mask_Rec *mask;
  GY_Error error = ps_mask_table_alloc(&dim->masks, memory, &mask);
  // Room is made before num_bits is set, so a mask never claims bits it has no bytes for.
  if (error || (error = ps_mask_ensure(mask, count, memory))) return error;
  mask->num_bits = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t bit = first_bit + i;
    // Bits are copied singly because first_bit need not fall on a byte boundary; the mask's own
    // bits start again at 0.
    if (source[bit >> 3] & (0x80 >> (bit & 7))) mask->bytes[i >> 3] |= uint8_t(0x80 >> (i & 7));
  }
  return GY_Err_Ok;
}

PS_Dimension_Rec *dimension_of(PS_Hints hints, uint32_t dimension) { return &hints->dimension[dimension ? 1 : 0]; }

int32_t round_units(GY_Fixed value) { return GY_RoundFix(value) >> 16; }

// ---- Recording calls ----

void ps_hints_open(PS_Hints hints, int32_t hint_type) {
  // Clears the previous glyph's error, which would otherwise block all recording. The type set
  // here decides which recording calls are accepted.
  hints->error = GY_Err_Ok;
  hints->hint_type = hint_type;
  ps_dimension_reset(&hints->dimension[0]);
  ps_dimension_reset(&hints->dimension[1]);
}

void t1_hints_open(PS_Hints hints) { ps_hints_open(hints, 1); }
void t2_hints_open(PS_Hints hints) { ps_hints_open(hints, 2); }

void t1_hints_stem(PS_Hints hints, uint32_t dimension, const GY_Fixed *coordinates) {
  int32_t pos_len[2] = {round_units(coordinates[0]), round_units(coordinates[1])};
  ps_hints_stem(hints, dimension, 1, pos_len);
}

// Type 2 stems are relative edges; the running sum carries over from group to group.
void t2_hints_stems(PS_Hints hints, uint32_t dimension, int32_t count, const GY_Fixed *coordinates) {
  constexpr int32_t kGroup = 16;
  // The sum is 64 bits wide, so adding up many 16.16 deltas does not overflow.
  int64_t sum = 0;
  int32_t pos_len[2 * kGroup];
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < kGroup ? count - done : kGroup;
    for (int32_t i = 0; i < n; ++i) {
      sum += coordinates[2 * (done + i)];
      // Edges are rounded rather than widths, so errors do not build up. Deltas 10.4 and 20.4 put
      // the edges at 10.4 and 30.8, recorded as position 10 and length 21. A whole-number width
      // survives any fraction in the sum, so a ghost's -21 arrives intact.
      int64_t low = (sum + 0x8000) >> 16;
      sum += coordinates[2 * (done + i) + 1];
      int64_t high = (sum + 0x8000) >> 16;
      pos_len[2 * i] = int32_t(low);
      pos_len[2 * i + 1] = int32_t(high - low);
    }
    ps_hints_stem(hints, dimension, n, pos_len);
    done += n;
  }
}

}  // namespace

extern "C" {

void ps_hints_stem(PS_Hints hints, uint32_t dimension, int32_t count, const int32_t *pos_len) {
  // A recorder that was never opened has type 0 and drops stems silently.
  if (hints->error || (hints->hint_type != 1 && hints->hint_type != 2)) return;
  PS_Dimension_Rec *dim = dimension_of(hints, dimension);
  for (int32_t i = 0; i < count; ++i) {
    GY_Error error = ps_dimension_add_t1stem(dim, pos_len[2 * i], pos_len[2 * i + 1], hints->memory, nullptr);
    if (error) {
      hints->error = error;
      return;
    }
  }
}

// Records three stems as usual and also ties them together in a counter mask. The triple joins the
// first counter mask that holds any of its stems, or starts a new one: 0, 1, 2 followed by 2, 3, 4
// gives one mask of five bits. A triple that links two existing masks extends only the first;
// ps_hints_close unites them.
void ps_hints_t1stem3(PS_Hints hints, uint32_t dimension, const GY_Fixed *coordinates) {
  if (hints->error) return;
  if (hints->hint_type != 1) {
    hints->error = GY_Err_Invalid_Argument;
    return;
  }
  PS_Dimension_Rec *dim = dimension_of(hints, dimension);
  int32_t index[3];
  GY_Error error = GY_Err_Ok;
  // Every later step also tests error, so index is read only when all three entries were set.
  for (int i = 0; i < 3 && !error; ++i)
    error = ps_dimension_add_t1stem(dim, round_units(coordinates[2 * i]), round_units(coordinates[2 * i + 1]),
                                    hints->memory, &index[i]);
  PS_Mask_Rec *counter = nullptr;
  for (uint32_t m = 0; !error && m < dim->counters.num_masks && !counter; ++m) {
    PS_Mask_Rec *mask = dim->counters.masks + m;
    if (ps_mask_test_bit(mask, index[0]) || ps_mask_test_bit(mask, index[1]) || ps_mask_test_bit(mask, index[2]))
      counter = mask;
  }
  if (!error && !counter) error = ps_mask_table_alloc(&dim->counters, hints->memory, &counter);
  for (int i = 0; i < 3 && !error; ++i) error = ps_mask_set_bit(counter, index[i], hints->memory);
  hints->error = error;
}

// Ends the current hint mask in both dimensions and starts an empty one, so that stems recorded
// from here on belong to the following points. The hint list stays, and a stem declared again gets
// its old index.
void ps_hints_t1reset(PS_Hints hints, uint32_t end_point) {
  if (hints->error) return;
  if (hints->hint_type != 1) {
    hints->error = GY_Err_Invalid_Argument;
    return;
  }
  for (PS_Dimension_Rec &dim : hints->dimension) {
    ps_dimension_end_mask(&dim, end_point);
    PS_Mask_Rec *mask;
    if (GY_Error error = ps_mask_table_alloc(&dim.masks, hints->memory, &mask)) {
      hints->error = error;
      return;
    }
  }
}

void ps_hints_t2mask(PS_Hints hints, uint32_t end_point, uint32_t bit_count, const uint8_t *bytes) {
  if (hints->error) return;
  uint32_t a = hints->dimension[0].hints.num_hints, b = hints->dimension[1].hints.num_hints;
  // A mask whose length differs from the number of recorded stems is ignored without an error,
  // leaving the current mask in force.
  if (bit_count != a + b) return;
  // The horizontal stems' bits come first in the mask. With 3 horizontal and 2 vertical stems,
  // bits 0 to 2 go to dimension 1 and bits 3 and 4 to dimension 0.
  GY_Error error = ps_dimension_set_mask_bits(&hints->dimension[1], bytes, 0, b, end_point, hints->memory);
  if (!error) error = ps_dimension_set_mask_bits(&hints->dimension[0], bytes, b, a, end_point, hints->memory);
  hints->error = error;
}

void ps_hints_t2counter(PS_Hints hints, uint32_t bit_count, const uint8_t *bytes) {
  if (hints->error) return;
  uint32_t a = hints->dimension[0].hints.num_hints, b = hints->dimension[1].hints.num_hints;
  if (bit_count != a + b) return;
  GY_Error error = ps_dimension_set_mask_bits(&hints->dimension[0], bytes, 0, a, 0, hints->memory);
  if (!error) error = ps_dimension_set_mask_bits(&hints->dimension[1], bytes, a, b, 0, hints->memory);
  hints->error = error;
}

// Returns the error kept from recording, if any, so callers can skip checking after each stem or
// mask. Otherwise it gives the last hint masks their end point and merges the counter masks.
GY_Error ps_hints_close(PS_Hints hints, uint32_t end_point) {
  if (hints->error) return hints->error;
  for (PS_Dimension_Rec &dim : hints->dimension) {
    ps_dimension_end_mask(&dim, end_point);
    if (GY_Error error = ps_mask_table_merge_all(&dim.counters, hints->memory)) return error;
  }
  return GY_Err_Ok;
}

// Overwrites the recorder without freeing anything, so one that already holds storage has to go
// through ps_hints_done first.
void ps_hints_init(PS_Hints hints, GY_Memory *memory) {
  *hints = PS_Hints_{};
  hints->memory = memory;
}

void ps_hints_done(PS_Hints hints) {
  GY_Memory *memory = hints->memory;
  // A null memory means the recorder was never set up or is already done, which makes a second
  // call harmless.
  if (!memory) return;
  ps_dimension_done(&hints->dimension[0], memory);
  ps_dimension_done(&hints->dimension[1], memory);
  PSH_Scratch &s = hints->scratch;
  gy_mem_free(memory, s.points);
  gy_mem_free(memory, s.contours);
  for (int d = 0; d < 2; ++d) {
    gy_mem_free(memory, s.hints[d]);
    gy_mem_free(memory, s.sorted[d]);
    gy_mem_free(memory, s.recorded[d]);
  }
  gy_mem_free(memory, s.strong);
  *hints = PS_Hints_{};
}

}  // extern "C"

// ---- The module ----

namespace {

struct PS_Hinter_Module {
  // Has to stay the first member: hinter_of casts the module pointer straight to this struct.
  GY_Module root;
  PS_Hints_ hints;  // the module's own recorder, behind the records below
  // The getters return the addresses of these records, so what callers hold is valid only as long
  // as the module.
  PSH_Globals_Funcs globals_funcs;
  PSH_T1_Hints_Funcs t1_funcs;
  PSH_T2_Hints_Funcs t2_funcs;
};

PS_Hinter_Module *hinter_of(GY_Module *module) { return reinterpret_cast<PS_Hinter_Module *>(module); }

// Close, stem3 and reset go in directly; open and stem need wrappers, to set the type and to round
// the coordinates.
void fill_t1_funcs(PSH_T1_Hints_Funcs *funcs, PS_Hints hints) {
  *funcs = PSH_T1_Hints_Funcs{
      hints, t1_hints_open, ps_hints_close, t1_hints_stem, ps_hints_t1stem3, ps_hints_t1reset, ps_hints_apply};
}

void fill_t2_funcs(PSH_T2_Hints_Funcs *funcs, PS_Hints hints) {
  *funcs = PSH_T2_Hints_Funcs{hints,           t2_hints_open,      ps_hints_close, t2_hints_stems,
                              ps_hints_t2mask, ps_hints_t2counter, ps_hints_apply};
}

GY_Error ps_hinter_init(GY_Module *module) {
  PS_Hinter_Module *self = hinter_of(module);
  ps_hints_init(&self->hints, module->memory);
  self->globals_funcs = PSH_Globals_Funcs{psh_globals_new, psh_globals_set_scale, psh_globals_destroy};
  fill_t1_funcs(&self->t1_funcs, &self->hints);
  fill_t2_funcs(&self->t2_funcs, &self->hints);
  return GY_Err_Ok;
}

void ps_hinter_done(GY_Module *module) {
  PS_Hinter_Module *self = hinter_of(module);
  // The records stop pointing at the recorder before its storage is freed.
  self->t1_funcs.hints = self->t2_funcs.hints = nullptr;
  ps_hints_done(&self->hints);
}

const PSH_Globals_Funcs *pshinter_get_globals_funcs(GY_Module *module) { return &hinter_of(module)->globals_funcs; }
// The untyped pointer leads to a PSH_T1_Hints_Funcs, which the caller has to cast back to.
const void *pshinter_get_t1_funcs(GY_Module *module) { return &hinter_of(module)->t1_funcs; }
const PSH_T2_Hints_Funcs *pshinter_get_t2_funcs(GY_Module *module) { return &hinter_of(module)->t2_funcs; }

// A recorder of its own for each glyph slot: slots of one library may then load glyphs at once (each under
// its own face's lock) without sharing the module's recorder.
GY_Error pshinter_new_hints(GY_Module *module, PS_Hints *ahints) {
  GY_Error error;
  auto *hints = static_cast<PS_Hints>(gy_mem_alloc(module->memory, sizeof(PS_Hints_), &error));
  if (error) return error;
  ps_hints_init(hints, module->memory);
  *ahints = hints;
  return GY_Err_Ok;
}

void pshinter_done_hints(PS_Hints hints) {
  if (!hints) return;
  // Read first, because ps_hints_done zeroes the whole recorder, memory included.
  GY_Memory *memory = hints->memory;
  ps_hints_done(hints);
  gy_mem_free(memory, hints);
}

const PSHinter_Interface pshinter_interface = {pshinter_get_globals_funcs, pshinter_get_t1_funcs, pshinter_get_t2_funcs,
                                               pshinter_new_hints, pshinter_done_hints};

}  // namespace

// The size is that of the whole PS_Hinter_Module, since ps_hinter_init writes the recorder and the
// function records behind the root.
extern "C" const GY_Module_Class pshinter_module_class = {
    0,      sizeof(PS_Hinter_Module), "pshinter", 0x10000, 0x20000, &pshinter_interface, ps_hinter_init, ps_hinter_done,
    nullptr};

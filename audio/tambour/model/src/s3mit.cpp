// The Scream Tracker 3 and Impulse Tracker command conversion, the order list with skip and end markers, and
// the note and fine-tune search for linear-frequency modules.
#include "core.h"
#include "player.h"

extern "C" {

// Helpers for loaders of the two formats: one compacts the order list, one turns commands into UNI
// opcodes, and one finds the note and fine-tune for a sample rate. They share the globals below. A
// loader supplies origpositions, poslookupcnt and a 256-entry poslookup, then builds the orders
// before converting commands, since jumps are translated through poslookup. AllocLinear must come
// before the note search if the notes are to be kept.
uint8_t *poslookup = nullptr;
uint8_t poslookupcnt = 0;
uint16_t *origpositions = nullptr;
int filters = 0;
uint8_t filtermacros[16] = {};
Tambour_FilterSetting filtersettings[256] = {};
uint8_t activemacro = 0;
int32_t *noteindex = nullptr;

}  // extern "C"

namespace {

constexpr uint16_t skip_marker = 254;
constexpr uint16_t end_marker = 255;
uint16_t noteindex_capacity = 0;

// The linear period with a signed fine-tune, as getlinearperiod computes it for non-negative ones.
uint32_t frequency_of(uint16_t note2, int32_t fine) {
  // note2 is twice the note, so one note is worth 64 period units and a fine-tune of 128 equals
  // one note. The clamp keeps a negative period from wrapping to a huge unsigned one.
  int32_t period = (290 - int32_t{note2}) * 32 - fine / 2;
  return getfrequency(of.flags, static_cast<uint32_t>(period < 0 ? 0 : period));
}

}  // namespace

extern "C" {

void S3MIT_CreateOrders(int curious) {
  of.position_count = 0;
  if (of.positions != nullptr)
    for (int i = 0; i < poslookupcnt; ++i) of.positions[i] = 0;
  if (poslookup != nullptr)
    for (int i = 0; i < 256; ++i) poslookup[i] = 0xFF;
  if (of.positions == nullptr || origpositions == nullptr || poslookup == nullptr) return;
  for (int i = 0; i < poslookupcnt; ++i) {
    uint16_t order = origpositions[i];
    // Markers are written but not counted, so the next order overwrites them. Orders 0, 254, 1,
    // 255, 2 with curious 0 give positions 0, 1 and a count of 2; the last order keeps lookup
    // 0xFF. With curious 1 the first end marker is passed and order 2 becomes position 2.
    of.positions[of.position_count] = order == end_marker ? 0xFFFF : order;
    poslookup[i] = static_cast<uint8_t>(of.position_count);
    if (order < skip_marker) {
      ++of.position_count;
    } else if (order == end_marker) {
      if (curious <= 0) break;
      --curious;
    }
  }
}

void S3MIT_ProcessCmd(uint8_t command, uint8_t data, unsigned int flags) {
  const uint8_t lo = data & 0x0F, hi = data >> 4;
  const bool old = (flags & S3MIT_OLD_STYLE) != 0;
  switch (command) {
    case 1: UniEffect(OP_S3M_A, data); break;
    case 2:
      if (data < poslookupcnt && poslookup != nullptr) {
        // As a signed byte the unmapped value 0xFF reads as -1.
        int8_t p = static_cast<int8_t>(poslookup[data]);
        if (p < 0 && origpositions != nullptr && origpositions[data] != end_marker) {
          // The target lies behind an end marker, so the list is rebuilt to run past the first
          // one. This also changes of.position_count.
          S3MIT_CreateOrders(1);
          p = static_cast<int8_t>(poslookup[data]);
        }
        if (p >= 0) UniPTEffect(0xB, static_cast<uint8_t>(p));
      }
      break;
    case 3:
      // The old style stores the row in decimal digits: 0x32 means row 32, not 50.
      if ((flags & 3) == S3MIT_OLD_STYLE) data = static_cast<uint8_t>(hi * 10 + lo);
      UniPTEffect(0xD, data);
      break;
    case 4: UniEffect(OP_S3M_D, data); break;
    case 5: UniEffect(OP_S3M_E, data); break;
    case 6: UniEffect(OP_S3M_F, data); break;
    case 7: old ? UniPTEffect(0x3, data) : UniEffect(OP_IT_G, data); break;
    case 8: old ? UniPTEffect(0x4, data) : UniEffect(OP_IT_H, data); break;
    case 9: UniEffect(old ? OP_S3M_I : OP_IT_I, data); break;
    case 10: UniPTEffect(0x0, data); break;
    case 11:
      // One command becomes two opcodes. UniPTEffect drops a zero operand only for effect 0, so
      // this one is written.
      old ? UniPTEffect(0x4, 0) : UniEffect(OP_IT_H, 0);
      UniEffect(OP_S3M_D, data);
      break;
    case 12:
      old ? UniPTEffect(0x3, 0) : UniEffect(OP_IT_G, 0);
      UniEffect(OP_S3M_D, data);
      break;
    case 13: UniEffect(OP_IT_M, data); break;
    case 14: UniEffect(OP_IT_N, data); break;
    case 15: UniPTEffect(0x9, data); break;
    case 16: UniEffect(OP_IT_P, data); break;
    case 17:
      UniWriteByte(OP_S3M_Q);
      // Newer-style data with only a high digit is replaced as a whole: 0x30 becomes 1, while 0x31
      // and 0 pass unchanged.
      UniWriteByte(lo == 0 && hi != 0 && !old ? 1 : data);
      break;
    case 18: UniEffect(OP_S3M_R, data); break;
    case 19:
      if (data > 0xEF) {
        // Selecting a macro writes nothing to the track; it redirects the first 128 filter
        // settings, so it affects later commands in conversion order.
        if (filters && lo != activemacro) {
          activemacro = lo;
          for (int i = 0; i < 0x80; ++i) filtersettings[i].filter = filtermacros[lo];
        }
      } else if (!((flags & S3MIT_IGNORE_SA) && hi == 0xA)) {
        UniEffect(OP_IT_S0, data);
      }
      break;
    case 20:
      if (data > 0x1F) {
        UniEffect(OP_S3M_T, data);
      } else if (!old) {
        UniEffect(OP_IT_T, data);
      }
      break;
    case 21: UniEffect(old ? OP_S3M_U : OP_IT_U, data); break;
    case 22: UniEffect(OP_XM_G, data); break;
    case 23: UniEffect(OP_IT_W, data); break;
    case 24:
      if (!old) {
        UniPTEffect(0x8, data);
      } else if (data > 0x80) {
        UniEffect(OP_IT_S0, 0x91);
      } else if (data == 0x80) {
        // Doubling 0x80 would overflow the byte to 0, so it maps to 0xFF; 0x40 below becomes 0x80.
        UniPTEffect(0x8, 0xFF);
      } else {
        UniPTEffect(0x8, static_cast<uint8_t>(data * 2));
      }
      break;
    case 25: UniEffect(OP_IT_Y, data); break;
    case 26:
      if (filtersettings[data].filter != 0) {
        // This opcode has two operand bytes in unioperands, and both must be written or the reader
        // loses its place.
        UniWriteByte(OP_IT_Z);
        UniWriteByte(filtersettings[data].filter);
        UniWriteByte(filtersettings[data].value);
      }
      break;
    default: break;
  }
}

int32_t *AllocLinear(void) {
  // The table only grows. With no samples and no earlier table the result is null without an
  // allocation having failed.
  if (noteindex_capacity < of.sample_count) {
    auto *grown = static_cast<int32_t *>(Tambour_realloc(noteindex, size_t{of.sample_count} * sizeof(int32_t)));
    if (grown == nullptr) {
      Tambour_free(noteindex);
      noteindex = nullptr;
      noteindex_capacity = 0;
      return nullptr;
    }
    noteindex = grown;
    noteindex_capacity = of.sample_count;
  }
  return noteindex;
}

void FreeLinear(void) {
  Tambour_free(noteindex);
  noteindex = nullptr;
  noteindex_capacity = 0;
}

int speed_to_finetune(uint32_t rate, int sample) {
  const uint32_t target = rate / 2;
  constexpr int last_note = 120;
  uint32_t below = 0, at = 0;
  int n = 1;
  // Notes stop at 120: a rate above every note's frequency takes the top note.
  for (; n <= last_note; ++n) {
    at = frequency_of(static_cast<uint16_t>(n * 2), 0);
    if (at >= target) break;
    below = at;
  }
  if (n > last_note) n = last_note;
  int fine = 0;
  if (at != target) {
    // The nearer note wins, the lower one on a tie. Between 1000 and 1060, a target of 1040 starts
    // at the upper note and tunes down, while 1020 starts at the lower and tunes up.
    if (at > target && at - target < target - below) {
      while (fine > -256 && frequency_of(static_cast<uint16_t>(n * 2), fine) > target) --fine;
    } else {
      --n;
      if (target > below) {
        while (fine < 256 && frequency_of(static_cast<uint16_t>(n * 2), fine) < target) ++fine;
      }
    }
  }
  if (noteindex != nullptr && sample >= 0 && sample < noteindex_capacity) noteindex[sample] = n - 48;
  return fine;
}

}  // extern "C"

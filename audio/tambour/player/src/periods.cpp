// Periods and frequencies in the three period systems, the waveform tables and the player's random source.
#include <array>
#include <cmath>

#include "core.h"
#include "player.h"

extern "C" {

// Turns notes into periods and periods into playback frequencies, and supplies wave tables and
// repeatable random numbers. A note goes through period_of, which picks linear, logarithmic or
// Amiga periods from the flags, and the resulting period goes to getfrequency. Both calls need the
// same flags, because a linear period read as an Amiga one gives an unrelated pitch. The random
// source is one process-wide state, so its callers all draw from a single sequence. In the table
// below, entries 0 to 7 rise from 8363 and entries 8 to 15 lie below it, the order of a signed
// 4-bit index.
const uint16_t finetune[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                               7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// Seven octaves of 12 semitones, highest period first; 12 entries on, the period is about half, as
// 1712 at index 0 and 856 at index 12.
const uint16_t npertab[84] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762, 720, 678, 640, 604, 570, 538,
    508,  480,  453,  428,  404,  381,  360,  339,  320,  302,  285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160,
    151,  143,  135,  127,  120,  113,  107,  101,  95,   90,   85,  80,  75,  71,  67,  63,  60,  56,  53,  50,  47,
    45,   42,   40,   37,   35,   33,   31,   30,   28,   27,   25,  24,  22,  21,  20,  19,  18,  17,  16,  15,  14};

}  // extern "C"

namespace tambour {
namespace {

// FastTracker's logarithmic periods, 8 per semitone over one octave, each times 32, then 8 zeros.
constexpr uint16_t log_periods[112] = {
    907 * 32, 900 * 32, 894 * 32, 887 * 32, 881 * 32, 875 * 32, 868 * 32, 862 * 32, 856 * 32, 850 * 32, 844 * 32,
    838 * 32, 832 * 32, 826 * 32, 820 * 32, 814 * 32, 808 * 32, 802 * 32, 796 * 32, 791 * 32, 785 * 32, 779 * 32,
    774 * 32, 768 * 32, 762 * 32, 757 * 32, 752 * 32, 746 * 32, 741 * 32, 736 * 32, 730 * 32, 725 * 32, 720 * 32,
    715 * 32, 709 * 32, 704 * 32, 699 * 32, 694 * 32, 689 * 32, 684 * 32, 678 * 32, 675 * 32, 670 * 32, 665 * 32,
    660 * 32, 655 * 32, 651 * 32, 646 * 32, 640 * 32, 636 * 32, 632 * 32, 628 * 32, 623 * 32, 619 * 32, 614 * 32,
    610 * 32, 604 * 32, 601 * 32, 597 * 32, 592 * 32, 588 * 32, 584 * 32, 580 * 32, 575 * 32, 570 * 32, 567 * 32,
    563 * 32, 559 * 32, 555 * 32, 551 * 32, 547 * 32, 543 * 32, 538 * 32, 535 * 32, 532 * 32, 528 * 32, 524 * 32,
    520 * 32, 516 * 32, 513 * 32, 508 * 32, 505 * 32, 502 * 32, 498 * 32, 494 * 32, 491 * 32, 487 * 32, 484 * 32,
    480 * 32, 477 * 32, 474 * 32, 470 * 32, 467 * 32, 463 * 32, 460 * 32, 457 * 32, 453 * 32, 450 * 32, 447 * 32,
    443 * 32, 440 * 32, 437 * 32, 434 * 32, 431 * 32, 0,        0,        0,        0,        0,        0,
    0,        0};

// Amiga periods of the top octave in half-semitone steps.
constexpr uint16_t amiga_periods[24] = {27392, 26624, 25856, 25120, 24400, 23680, 23040, 22336,
                                        21712, 21088, 20496, 19904, 19344, 18784, 18256, 17728,
                                        17232, 16736, 16272, 15808, 15376, 14912, 14512, 14080};

struct linear_table {
  std::array<uint32_t, 768> entry;
  linear_table() {
    // One octave falls across 768 steps, so the entry after the last would be half of entry 0;
    // getfrequency reaches other octaves by shifting.
    for (int i = 0; i < 768; ++i) entry[i] = static_cast<uint32_t>(std::floor(535232.0 * std::exp2(-i / 768.0)));
  }
};

// The table is built on the first call, and C++ guarantees that concurrent first calls construct
// it just once.
const linear_table &linear_frequencies() {
  static const linear_table table;
  return table;
}

uint32_t random_state = 1;

}  // namespace

// Half a wave, peaking at 64 in the middle; the entries are unsigned, so a negative half needs its
// sign from the reader.
const uint8_t autovibrato_sine[128] = {
    0,  1,  3,  4,  6,  7,  9,  10, 12, 14, 15, 17, 18, 20, 21, 23, 24, 25, 27, 28, 30, 31, 32, 34, 35, 36,
    38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 54, 55, 56, 57, 57, 58, 59, 59, 60, 60,
    61, 61, 62, 62, 62, 63, 63, 63, 63, 63, 63, 63, 64, 63, 63, 63, 63, 63, 63, 63, 62, 62, 62, 61, 61, 60,
    60, 59, 59, 58, 57, 57, 56, 55, 54, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 42, 41, 40, 39, 38, 36,
    35, 34, 32, 31, 30, 28, 27, 25, 24, 23, 21, 20, 18, 17, 15, 14, 12, 10, 9,  7,  6,  4,  3,  1};

const uint8_t vibrato_sine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                                  255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// A full signed wave, crossing zero at 0 and 128, so an 8-bit position wraps round without a jump.
const int8_t panbrello_sine[256] = {
    0,   2,   3,   5,   6,   8,   9,   11,  12,  14,  16,  17,  19,  20,  22,  23,  24,  26,  27,  29,  30,  32,
    33,  34,  36,  37,  38,  39,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,
    56,  57,  58,  59,  59,  60,  60,  61,  61,  62,  62,  62,  63,  63,  63,  64,  64,  64,  64,  64,  64,  64,
    64,  64,  64,  64,  63,  63,  63,  62,  62,  62,  61,  61,  60,  60,  59,  59,  58,  57,  56,  56,  55,  54,
    53,  52,  51,  50,  49,  48,  47,  46,  45,  44,  43,  42,  41,  39,  38,  37,  36,  34,  33,  32,  30,  29,
    27,  26,  24,  23,  22,  20,  19,  17,  16,  14,  12,  11,  9,   8,   6,   5,   3,   2,   0,   -2,  -3,  -5,
    -6,  -8,  -9,  -11, -12, -14, -16, -17, -19, -20, -22, -23, -24, -26, -27, -29, -30, -32, -33, -34, -36, -37,
    -38, -39, -41, -42, -43, -44, -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56, -56, -57, -58, -59,
    -59, -60, -60, -61, -61, -62, -62, -62, -63, -63, -63, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64,
    -63, -63, -63, -62, -62, -62, -61, -61, -60, -60, -59, -59, -58, -57, -56, -56, -55, -54, -53, -52, -51, -50,
    -49, -48, -47, -46, -45, -44, -43, -42, -41, -39, -38, -37, -36, -34, -33, -32, -30, -29, -27, -26, -24, -23,
    -22, -20, -19, -17, -16, -14, -12, -11, -9,  -8,  -6,  -5,  -3,  -2};

void seed_random() { random_state = 1; }

// A 15-bit generator of the library's own (0..32767): renders repeat, and the application's rand() is untouched.
int random_below(int n) {
  // Unsigned arithmetic makes the overflow a well-defined wrap modulo 2^32.
  random_state = random_state * 1103515245u + 12345u;
  // The low bits of such a generator repeat after short cycles, so the result comes from higher
  // ones.
  uint32_t r = (random_state >> 16) & 0x7FFF;
  // Scaling keeps the result below a positive n, and 64 bits hold the product. After seeding, the
  // first r is 16838, so n = 100 gives 51.
  return static_cast<int>(int64_t{r} * n / 32768);
}

// The meaning of speed depends on the flags: a fine-tune with 128 units to the semitone for XM
// periods, otherwise a rate that divides the period.
uint16_t period_of(uint16_t flags, uint16_t half_semitone, uint32_t speed) {
  uint32_t n = half_semitone;
  if (flags & MODULE_XM_PERIODS) {
    if (flags & MODULE_LINEAR) return getlinearperiod(static_cast<uint16_t>(n), speed);
    uint32_t fine = speed / 16;
    // Four table entries make a half-semitone, and each 16 units of speed move one entry further.
    uint32_t i = (n % 24) * 4 + fine;
    if (i + 1 >= 112) i = 110;  // fine-tunes past the table's end read its last pair
    uint32_t p1 = log_periods[i], p2 = log_periods[i + 1];
    // Periods fall along the table, so the difference is negative and needs signed arithmetic.
    // With n = 0 and speed = 16, 28800 moves towards 28608 by 12, giving 28788.
    int64_t p = fine == 0 ? p1 : p1 + int64_t{fine} * (int64_t{p2} - p1) / 15;
    uint32_t octave = n / 24;
    return static_cast<uint16_t>(octave >= 32 ? 0 : static_cast<uint32_t>(p) >> octave);
  }
  // A zero rate would divide by zero below, so it gets a fixed period.
  if (speed == 0) return 4242;
  uint32_t octave = n / 24;
  // The largest product, 27392 * 8363, still fits in 32 bits. For n = 120 at speed 8363 the shift
  // is 5 and the period 856.
  uint32_t base = octave >= 32 ? 0 : (uint32_t{amiga_periods[n % 24]} * 8363u) >> octave;
  return static_cast<uint16_t>(base / speed);
}

}  // namespace tambour

extern "C" {

// Each half-semitone is 32 period units, making 768 to the octave, the span of the frequency
// table. Signed arithmetic lets the fine-tune subtract; the cast keeps the low 16 bits, so notes
// above 290 wrap to large periods.
uint16_t getlinearperiod(uint16_t note, uint32_t fine) {
  return static_cast<uint16_t>((290 - int32_t{note}) * 32 - static_cast<int32_t>(fine / 2));
}

uint32_t getfrequency(uint16_t flags, uint32_t period) {
  if (flags & MODULE_LINEAR) {
    uint32_t octave = period / 768;
    uint32_t f = tambour::linear_frequencies().entry[period % 768];
    // Entry 0 is the frequency at period 1536, two octaves down from period 0, hence left shifts
    // below that. Note 122 without fine-tune has period 5376, octave 7, and yields 535232 >> 5 =
    // 16726.
    if (octave < 2) return f << (2 - octave);
    // Periods beyond the table give the lowest frequency instead of a shift by 32 or more.
    return octave - 2 >= 32 ? 0 : f >> (octave - 2);
  }
  // Period 0 is treated like period 1 to avoid dividing by zero; period 856 gives 16726.
  return period == 0 ? 14317456u : 14317456u / period;
}

}  // extern "C"

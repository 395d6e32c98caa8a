// Layers I and II: bit allocation, scale factors and samples read with the bit reader, dequantised through
// muls into subband samples and handed to the synthesis 32 per channel at a time.
#include "layerdec_internal.h"
#include "mpeg_audio_tables.h"

extern "C" {
const MP3AllocPair alloc_0[MPEGTAB_ALLOC_PAIRS_0_SIZE] = {MPEGTAB_ALLOC_PAIRS_0};
const MP3AllocPair alloc_1[MPEGTAB_ALLOC_PAIRS_1_SIZE] = {MPEGTAB_ALLOC_PAIRS_1};
const MP3AllocPair alloc_2[MPEGTAB_ALLOC_PAIRS_2_SIZE] = {MPEGTAB_ALLOC_PAIRS_2};
const MP3AllocPair alloc_3[MPEGTAB_ALLOC_PAIRS_3_SIZE] = {MPEGTAB_ALLOC_PAIRS_3};
const MP3AllocPair alloc_4[MPEGTAB_ALLOC_PAIRS_4_SIZE] = {MPEGTAB_ALLOC_PAIRS_4};

// Rows 2..16 step ungrouped samples of k bits, 2 / (2^k - 1); rows 0, 1, 2 and 17..26 are the levels of
// the grouped quantisers of 3, 5 and 9 levels.
const double level_factors[27] = {0.0,         -2.0 / 3,    2.0 / 3,     2.0 / 7,    2.0 / 15,   2.0 / 31,   2.0 / 63,
                                  2.0 / 127,   2.0 / 255,   2.0 / 511,   2.0 / 1023, 2.0 / 2047, 2.0 / 4095, 2.0 / 8191,
                                  2.0 / 16383, 2.0 / 32767, 2.0 / 65535, -4.0 / 5,   -2.0 / 5,   2.0 / 5,    4.0 / 5,
                                  -8.0 / 9,    -4.0 / 9,    -2.0 / 9,    2.0 / 9,    4.0 / 9,    8.0 / 9};
// The muls row of each level of the 3-, 5- and 9-level quantisers, lowest level first.
const int group_rows[3][9] = {{1, 0, 2}, {17, 18, 0, 19, 20}, {21, 1, 22, 23, 0, 24, 25, 2, 26}};
// Indexed by sampling frequency, then 2 - channels (stereo first, mono second), then bitrate
// index. At frequency 0 and bitrate index 3, stereo takes table 2 and mono takes table 0.
const int layer2_table_choice[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};
// Coded subbands of each allocation table, in the order of kAllocTables; the two arrays must stay
// in step because do_layer2 uses one index for both.
const int layer2_subband_limits[5] = {27, 30, 8, 12, 30};

// Indexed by level row, then scale index. Row 0 and column 63 are zero, so a silent sample needs
// no branch when it is multiplied out.
float muls[27][64];
unsigned char triples3[27][3], triples5[125][3], triples9[729][3];
}

namespace layerdec {
namespace {

const MP3AllocPair *const kAllocTables[5] = {alloc_0, alloc_1, alloc_2, alloc_3, alloc_4};

static_assert(MPEGTAB_ALLOC_PAIRS_0_SIZE == 288 && MPEGTAB_ALLOC_PAIRS_4_SIZE == 196);

// A group code is a three-digit number in base N with the first sample as its lowest digit. For N
// = 3, code 14 has the digits 2, 1, 1, which group_rows turns into muls rows 2, 0, 0: the levels
// 2/3, 0, 0.
template <int N> void build_triples(unsigned char (&t)[N * N * N][3], const int *rows) {
  for (int c = 0; c < N * N * N; ++c) {
    t[c][0] = static_cast<unsigned char>(rows[c % N]);
    t[c][1] = static_cast<unsigned char>(rows[c / N % N]);
    t[c][2] = static_cast<unsigned char>(rows[c / (N * N)]);
  }
}

// The muls rows of a group code's three samples; damaged codes at or above n^3 take the last entry.
const unsigned char *triple_of(int levels, unsigned code) {
  switch (levels) {
    case 3: return triples3[code < 27 ? code : 26];
    case 5: return triples5[code < 125 ? code : 124];
    default: return triples9[code < 729 ? code : 728];
  }
}

// Channel 0 runs on a copy of the output position, so channel 1 starts from the same place and its
// call alone moves *done on. Passing done to both would advance it twice per row.
int synthesise_row(MP3Frame *fr, float *left, float *right, unsigned char *out, int *done, MP3State *state) {
  if (fr->channels == 1) return synth_1to1_mono(left, out, done, state);
  int copy = *done;
  return synth_1to1(left, 0, out, &copy, state) + synth_1to1(right, 1, out, done, state);
}

// The fields are read in stream order, all allocations before the first scale index. From
// joint_bound on, one allocation field is stored for both channels, while the scale indices stay
// separate.
void I_step_one(int (*alloc)[32], int (*scale)[32], MP3Frame *fr) {
  const int channels = fr->channels;
  for (int sb = 0; sb < 32; ++sb) {
    if (channels == 2 && sb < fr->joint_bound) {
      alloc[0][sb] = int(getbits(4));
      alloc[1][sb] = int(getbits(4));
    } else {
      alloc[0][sb] = alloc[1][sb] = int(getbits(4));
    }
  }
  // An unallocated subband has no scale index in the stream, so no bits may be read for it; 63
  // selects the zero column of muls.
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch) scale[ch][sb] = alloc[ch][sb] != 0 ? int(getbits(6)) : 63;
}

void I_step_two(float (*fraction)[32], int (*alloc)[32], int (*scale)[32], MP3Frame *fr) {
  const int channels = fr->channels;
  unsigned sample[2][32];
  for (int sb = 0; sb < 32; ++sb) {
    const bool shared = channels == 2 && sb >= fr->joint_bound;
    for (int ch = 0; ch < (shared ? 1 : channels); ++ch) {
      const int n = alloc[ch][sb];
      // Allocation n means samples of n + 1 bits.
      sample[ch][sb] = n != 0 ? getbits(n + 1) : 0;
    }
    if (shared) sample[1][sb] = sample[0][sb];
  }
  // From the bound on one sample serves both channels, each with its own scale factor.
  for (int ch = 0; ch < channels; ++ch)
    for (int sb = 0; sb < 32; ++sb) {
      const int n = alloc[ch][sb];
      // Subtracting 2^n - 1 centres the code on zero. With n = 2 the codes have 3 bits, and code 6
      // becomes 3, times 2/7 from row 3, which is 6/7 before the scale factor.
      fraction[ch][sb] = n != 0 ? float(int(sample[ch][sb]) - (1 << n) + 1) * muls[n + 1][scale[ch][sb]] : 0.0f;
    }
}

// Allocations (an index into the subband's block, 0 for none), selection values and scale indices.
void II_step_one(int (*alloc)[32], int (*scale)[32][3], MP3Frame *fr) {
  const int channels = fr->channels, limit = fr->subband_limit, bound = fr->joint_bound;
  // Each subband owns a block of 2^nbal entries whose first entry holds nbal, the width of the
  // allocation field. An allocation therefore cannot index past its block, and the pointer must
  // advance by the whole block even when nothing is allocated.
  const MP3AllocPair *block = fr->alloc_table;
  for (int sb = 0; sb < limit; ++sb) {
    const int nbal = block->bits;
    if (channels == 2 && sb < bound) {
      alloc[0][sb] = int(getbits(nbal));
      alloc[1][sb] = int(getbits(nbal));
    } else {
      alloc[0][sb] = alloc[1][sb] = int(getbits(nbal));
    }
    block += 1 << nbal;
  }
  int select[2][32];
  // Selection values for all subbands come before the first scale index, hence a loop of their
  // own.
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < channels; ++ch) select[ch][sb] = alloc[ch][sb] != 0 ? int(getbits(2)) : 0;
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      int *s = scale[ch][sb];
      if (alloc[ch][sb] == 0) {
        s[0] = s[1] = s[2] = 63;
        continue;
      }
      // The selection tells which of the three parts of the frame share a scale index: 0 sends
      // three, 1 shares the first two, 2 sends one for all, and 3 shares the last two. That costs
      // 18, 12, 6 or 12 bits.
      switch (select[ch][sb]) {
        case 0:
          s[0] = int(getbits(6));
          s[1] = int(getbits(6));
          s[2] = int(getbits(6));
          break;
        case 1:
          s[0] = s[1] = int(getbits(6));
          s[2] = int(getbits(6));
          break;
        case 2: s[0] = s[1] = s[2] = int(getbits(6)); break;
        default:
          s[0] = int(getbits(6));
          s[1] = s[2] = int(getbits(6));
          break;
      }
    }
}

// Three rows of samples for scale index `part` of each triple; fraction[ch][row][sb].
void II_step_two(int (*alloc)[32], float (*fraction)[4][32], int (*scale)[32][3], MP3Frame *fr, int part) {
  const int channels = fr->channels, limit = fr->subband_limit, bound = fr->joint_bound;
  const MP3AllocPair *block = fr->alloc_table;
  for (int sb = 0; sb < limit; block += 1 << block->bits, ++sb) {
    const bool shared = channels == 2 && sb >= bound;
    for (int ch = 0; ch < (shared ? 1 : channels); ++ch) {
      const int a = alloc[ch][sb];
      // The muls row and the level offset of each of the three samples.
      int row[3] = {0, 0, 0}, value[3] = {0, 0, 0};
      // With allocation 0 no bits are read, and the zero row and value left in place give silence.
      if (a != 0) {
        const MP3AllocPair pair = block[a];
        // The sign of d selects the coding. A negative d is the offset that centres three separate
        // codes: with 4 bits and d = -7, code 10 becomes 3 and is scaled by 2/15. Otherwise d is
        // the number of levels, and one code carries all three samples.
        if (pair.d < 0) {
          for (int r = 0; r < 3; ++r) {
            row[r] = pair.bits;
            value[r] = int(getbits(pair.bits)) + pair.d;
          }
        } else {
          const unsigned char *t = triple_of(pair.d, getbits(pair.bits));
          for (int r = 0; r < 3; ++r) {
            row[r] = t[r];
            // The muls row of a grouped sample already includes its signed level, so the
            // multiplier is just 1.
            value[r] = 1;
          }
        }
      }
      // A shared subband is read once but written to both channels, each scaled by its own index.
      for (int out = ch; out < (shared ? 2 : ch + 1); ++out)
        for (int r = 0; r < 3; ++r) fraction[out][r][sb] = float(value[r]) * muls[row[r]][scale[out][sb][part]];
    }
  }
  // The synthesis takes full rows of 32, so subbands above the limit must be cleared.
  for (int ch = 0; ch < channels; ++ch)
    for (int r = 0; r < 3; ++r)
      for (int sb = limit; sb < 32; ++sb) fraction[ch][r][sb] = 0.0f;
}

}  // namespace

// Fills the tables both layers read, so it must run before the first frame is decoded.
void init_layer2() {
  for (int k = 0; k < 27; ++k) {
    for (int i = 0; i < 63; ++i) muls[k][i] = float(level_factors[k] * mpegtab::kScalefactor[i]);
    muls[k][63] = 0.0f;
  }
  build_triples<3>(triples3, group_rows[0]);
  build_triples<5>(triples5, group_rows[1]);
  build_triples<9>(triples9, group_rows[2]);
}

int do_layer1(MP3Frame *fr, unsigned char *out, int *done, MP3State *state) {
  // In mode 1 the extension values 0 to 3 put the bound at 4, 8, 12 or 16; otherwise 32 means that
  // no subband is shared.
  fr->joint_bound = fr->mode == 1 ? fr->mode_ext * 4 + 4 : 32;
  int alloc[2][32], scale[2][32];
  float fraction[2][32];
  I_step_one(alloc, scale, fr);
  int clipped = 0;
  // Twelve rows of 32 give 384 samples per channel. Each pass continues at the bit reader's
  // current position.
  for (int i = 0; i < 12; ++i) {
    I_step_two(fraction, alloc, scale, fr);
    clipped += synthesise_row(fr, fraction[0], fraction[1], out, done, state);
  }
  return clipped;
}

int do_layer2(MP3Frame *fr, unsigned char *out, int *done, MP3State *state) {
  // The choice table has rows for three sampling frequencies, so the lower rates must bypass it
  // and take table 4.
  const int table = fr->lsf ? 4 : layer2_table_choice[fr->sampling_frequency][2 - fr->channels][fr->bitrate_index];
  fr->subband_limit = layer2_subband_limits[table];
  fr->alloc_table = kAllocTables[table];
  const int bound = fr->mode == 1 ? fr->mode_ext * 4 + 4 : fr->subband_limit;
  // Table 2 codes 8 subbands, so a bound of 16 is cut to 8 and nothing is shared.
  fr->joint_bound = bound < fr->subband_limit ? bound : fr->subband_limit;

  int alloc[2][32], scale[2][32][3];
  float fraction[2][4][32];
  II_step_one(alloc, scale, fr);
  int clipped = 0;
  for (int i = 0; i < 12; ++i) {
    // Each pass yields three rows, 36 in all or 1152 samples per channel; i / 4 moves to the next
    // scale index after every four passes.
    II_step_two(alloc, fraction, scale, fr, i / 4);
    for (int r = 0; r < 3; ++r) clipped += synthesise_row(fr, fraction[0][r], fraction[1][r], out, done, state);
  }
  return clipped;
}

}  // namespace layerdec

// The records behind the floor, residue and mapping tables (the set-up each header packet describes, with
// the encoder-only fit and classification limits, and the look-up built from it), the encoder operations
// mapping 0 calls directly, and the few pieces of the decoders that the tests hold to hand-made examples.
// This is the header lossyenc includes to fill the set-up record.
#pragma once

#include <cstdint>

#include "codec_internal.h"

namespace lossycodec {

// Floor 0.
constexpr int kFloor0MaxBooks = 16;

struct vorbis_info_floor0 {
  int32_t order;
  int32_t rate;
  int32_t barkmap;
  int32_t ampbits;
  int32_t ampdB;
  int32_t numbooks;
  int32_t books[kFloor0MaxBooks];
};

struct vorbis_look_floor0 {
  int32_t ln;
  int32_t m;
  int32_t *linearmap[2];
  int32_t n[2];
  vorbis_info_floor0 *vi;
  vorbis_codebook *books;
  int32_t bits;
};

// The Bark-scale map of a block of `n` bins for block size `W`, built on first use; null without memory.
const int32_t *floor0_linear_map(vorbis_look_floor0 *look, int W, int n);

// Floor 1.
constexpr int kMaxPartitions = 31;
constexpr int kMaxClasses = 16;
constexpr int kMaxSubBooks = 8;
constexpr int kMaxPosts = 65;  // 63 read ones and the two implicit ends

struct vorbis_info_floor1 {
  int32_t partitions;
  int32_t partitionclass[kMaxPartitions];
  int32_t class_dim[kMaxClasses];
  int32_t class_subs[kMaxClasses];
  int32_t class_book[kMaxClasses];
  int32_t class_subbook[kMaxClasses][kMaxSubBooks];
  int32_t mult;
  int32_t postlist[kMaxPosts];
  // Encoder fit limits, in quantised-dB units.
  float maxover;
  float maxunder;
  float maxerr;
  float twofitweight;
  float twofitatten;
};
using floor1_params = vorbis_info_floor1;

struct vorbis_look_floor1 {
  int32_t sorted_index[kMaxPosts];
  int32_t forward_index[kMaxPosts];
  int32_t reverse_index[kMaxPosts];
  int32_t hineighbor[kMaxPosts - 2];
  int32_t loneighbor[kMaxPosts - 2];
  int32_t posts;
  int32_t n;
  int32_t quant_q;
  vorbis_info_floor1 *vi;
  vorbis_codebook *books;
};

// Walks the integer line from (x0, y0) to (x1, y1) over x0 .. min(n, x1) - 1, calling at(x, y) until it
// returns false: the one stepping that the decoder's renderer, the encoder's curve and its error check
// all share.
template <class At> inline void floor1_walk_line_while(int n, int x0, int x1, int y0, int y1, At &&at) {
  const int dy = y1 - y0;
  const int adx = x1 - x0;
  const int base = dy / adx;
  const int sy = dy < 0 ? base - 1 : base + 1;
  const int ady = (dy < 0 ? -dy : dy) - (base < 0 ? -base : base) * adx;
  int x = x0;
  int y = y0;
  int err = 0;
  if (n > x1) n = x1;
  if (x < n && !at(x, y)) return;
  while (++x < n) {
    err += ady;
    if (err >= adx) {
      err -= adx;
      y += sy;
    } else {
      y += base;
    }
    if (!at(x, y)) return;
  }
}

// The same walk over every point.
template <class At> inline void floor1_walk_line(int n, int x0, int x1, int y0, int y1, At &&at) {
  floor1_walk_line_while(n, x0, x1, y0, y1, [&at](int x, int y) {
    at(x, y);
    return true;
  });
}

// Multiplies d[x0..min(n, x1)) by the dB curve of the integer line from (x0, y0) to (x1, y1).
void floor1_render_line(int n, int x0, int x1, int y0, int y1, float *d);

// The value at x of the line through two posts (flags masked off), truncating as the format does.
int floor1_predict(int x0, int x1, int y0, int y1, int x);

// Encoder side. Post values are in the 0-1023 quantised-dB domain, bit 15 marking an uncoded post.
int32_t *floor1_fit(vorbis_block *vb, vorbis_look_floor1 *look, const float *logmdct, const float *logmask);
int32_t *floor1_interpolate_fit(vorbis_block *vb, vorbis_look_floor1 *look, const int32_t *A, const int32_t *B,
                                int del);
int floor1_encode(oggpack *opb, vorbis_block *vb, vorbis_look_floor1 *look, int32_t *post, int32_t *ilogmask);

// Residues 0, 1 and 2.
constexpr int kMaxClassifications = 64;
constexpr int kMaxStageBooks = 256;

struct vorbis_info_residue0 {
  int32_t begin;
  int32_t end;
  int32_t grouping;
  int32_t partitions;
  int32_t groupbook;
  int32_t secondstages[kMaxClassifications];
  int32_t booklist[kMaxStageBooks];
  // Encoder classification thresholds.
  float classmetric1[kMaxClassifications];
  float classmetric2[kMaxClassifications];
};
using residue_params = vorbis_info_residue0;

struct vorbis_look_residue0 {
  vorbis_info_residue0 *info;
  int32_t parts;
  int32_t stages;
  vorbis_codebook *fullbooks;
  vorbis_codebook *phrasebook;
  vorbis_codebook ***partbooks;
  int32_t partvals;
  int32_t **decodemap;
  threshold_search *searches;  // per working book of the set-up, for the encoder's search
};

// Mapping 0.
constexpr int kMaxSubmaps = 16;
constexpr int kMaxChannels = 256;

struct vorbis_info_mapping0 {
  int32_t submaps;
  int32_t chmuxlist[kMaxChannels];
  int32_t floorsubmap[kMaxSubmaps];
  int32_t residuesubmap[kMaxSubmaps];
  int32_t coupling_steps;
  int32_t coupling_mag[kMaxChannels];
  int32_t coupling_ang[kMaxChannels];
};
using mapping0_params = vorbis_info_mapping0;

// Turns one square-polar coupled pair of n values back into its two channels, in place.
void mapping0_uncouple(float *pcmM, float *pcmA, int n);

}  // namespace lossycodec

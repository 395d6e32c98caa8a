// The records behind the floor, residue and mapping tables (the set-up each header packet describes and
// the look-up built from it for decoding), and the few pieces of their decoders that the tests hold to
// hand-made examples.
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
};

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

// Multiplies d[x0..min(n, x1)) by the dB curve of the integer line from (x0, y0) to (x1, y1).
void floor1_render_line(int n, int x0, int x1, int y0, int y1, float *d);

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
};

struct vorbis_look_residue0 {
  vorbis_info_residue0 *info;
  int32_t parts;
  int32_t stages;
  vorbis_codebook *fullbooks;
  vorbis_codebook *phrasebook;
  vorbis_codebook ***partbooks;
  int32_t partvals;
  int32_t **decodemap;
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

}  // namespace lossycodec

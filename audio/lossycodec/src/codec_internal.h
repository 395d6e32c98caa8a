// Records and back-end tables shared inside lossycodec: the codec set-up that hangs off a vorbis_info,
// the private synthesis state, and the floor, residue and mapping operation tables selected by type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lossycodec.h"

namespace lossycodec {

constexpr int kMaxModes = 64;
constexpr int kMaxMappings = 64;
constexpr int kMaxFloors = 64;
constexpr int kMaxResidues = 64;
constexpr int kMaxBooks = 256;
constexpr int kFloorTypes = 2;
constexpr int kResidueTypes = 3;
constexpr int kMappingTypes = 1;
constexpr int kMinBlockSize = 64;
constexpr int kMaxBlockSize = 8192;
constexpr int kWindowTables = 8;  // 64 .. 8192

struct vorbis_info_mode {
  int32_t blockflag;
  int32_t windowtype;
  int32_t transformtype;
  int32_t mapping;
};

struct codec_setup_info {
  int32_t blocksizes[2];
  int32_t modes;
  int32_t maps;
  int32_t floors;
  int32_t residues;
  int32_t books;
  vorbis_info_mode *mode_param[kMaxModes];
  int32_t map_type[kMaxMappings];
  void *map_param[kMaxMappings];
  int32_t floor_type[kMaxFloors];
  void *floor_param[kMaxFloors];
  int32_t residue_type[kMaxResidues];
  void *residue_param[kMaxResidues];
  vorbis_static_codebook *book_param[kMaxBooks];
  vorbis_codebook *fullbooks;
  int32_t halfrate_flag;
};

struct private_state {
  int32_t window[2];  // log2(block size) - 6
  mdct_lookup transform[2];
  int32_t modebits;
  void **flr;
  void **residue;
  int64_t sample_count;
};

struct vorbis_info_floor_funcs {
  void (*pack)(void *, oggpack *);
  void *(*unpack)(vorbis_info *, oggpack *);
  void *(*look)(vorbis_dsp *, void *);
  void (*free_info)(void *);
  void (*free_look)(void *);
  void *(*inverse1)(vorbis_block *, void *);
  int (*inverse2)(vorbis_block *, void *, void *, float *);
};

struct vorbis_info_residue_funcs {
  void (*pack)(void *, oggpack *);
  void *(*unpack)(vorbis_info *, oggpack *);
  void *(*look)(vorbis_dsp *, void *);
  void (*free_info)(void *);
  void (*free_look)(void *);
  int (*inverse)(vorbis_block *, void *, float **, int *, int);
};

struct vorbis_info_mapping_funcs {
  void (*pack)(vorbis_info *, void *, oggpack *);
  void *(*unpack)(vorbis_info *, oggpack *);
  void (*free_info)(void *);
  int (*inverse)(vorbis_block *, void *);
};

extern const vorbis_info_floor_funcs *const _floor_P[kFloorTypes];
extern const vorbis_info_residue_funcs *const _residue_P[kResidueTypes];
extern const vorbis_info_mapping_funcs *const _mapping_P[kMappingTypes];

extern const vorbis_info_floor_funcs floor0_exportbundle;
extern const vorbis_info_floor_funcs floor1_exportbundle;
extern const vorbis_info_residue_funcs residue0_exportbundle;
extern const vorbis_info_residue_funcs residue1_exportbundle;
extern const vorbis_info_residue_funcs residue2_exportbundle;
extern const vorbis_info_mapping_funcs mapping0_exportbundle;

inline codec_setup_info *setup_of(const vorbis_info *vi) { return static_cast<codec_setup_info *>(vi->codec_setup); }

// Bits left unread in a reader; header parsers check counts against it before allocating.
inline int64_t bits_left(oggpack *opb) {
  return static_cast<int64_t>(opb->storage) * 8 - static_cast<int64_t>(oggpack_bits(opb));
}

// Decodes one codeword to its sorted slot (not its entry number); -1 at the end or on a bad code.
int32_t decode_slot(const vorbis_codebook *book, oggpack *b);

}  // namespace lossycodec

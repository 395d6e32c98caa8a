// The set-up templates: per sampling-rate window and channel shape, the tuned tables that the set-up
// interpolates at a continuous setting, and the static codebooks the floors and residues use.
#pragma once

#include "backends.h"

namespace lossyenc {

using lossycodec::floor1_params;
using lossycodec::kCompandPoints;
using lossycodec::kEnvelopeBands;
using lossycodec::kPacketBlobs;
using lossycodec::kToneBands;
using lossycodec::mapping0_params;
using lossycodec::psy_global_params;
using lossycodec::residue_params;
using lossycodec::vorbis_info_mode;

constexpr int kStages = 3;  // stage books per classification
constexpr int kFloorTemplates = 10;
constexpr int kMaxFloorBooks = 16;

struct att3 {
  int att[3];  // per offset selector, fewest bits first
  float boost;
  float decay;
};

struct adj_bands {
  int data[kToneBands];
};

struct noiseguard {
  int lo;
  int hi;
  int fixed;
};

struct noise3 {
  int data[3][kToneBands];
};

struct compand_curve {
  int data[kCompandPoints];
};

struct stereo_mode {
  int pre[kPacketBlobs];
  int post[kPacketBlobs];
  float kHz[kPacketBlobs];
  float lowpasskHz[kPacketBlobs];
};

struct static_bookblock {
  const vorbis_static_codebook *books[lossycodec::kMaxClassifications][kStages];
};

struct residue_template {
  int res_type;
  int limit_type;
  const residue_params *res;
  const vorbis_static_codebook *book_aux;
  const vorbis_static_codebook *book_aux_managed;
  const static_bookblock *books_base;
  const static_bookblock *books_base_managed;
};

struct mapping_template {
  const mapping0_params *map;  // one per mode
  const residue_template *res;  // one per mode
};

struct floor_book_list {
  int count;
  const vorbis_static_codebook *books[kMaxFloorBooks];
};

struct encode_setup_template {
  int mappings;  // the setting count N
  const double *rate_mapping;  // N + 1
  const double *quality_mapping;  // N + 1
  int coupling_restriction;  // 2, or -1 for any channel count
  int32_t samplerate_min_restriction;
  int32_t samplerate_max_restriction;

  const int *blocksize_short;  // per setting
  const int *blocksize_long;

  const att3 *psy_tone_masteratt;  // interpolated: N + 1 rows
  const int *psy_tone_0dB;
  const int *psy_tone_dBsuppress;

  const adj_bands *psy_tone_adj_impulse;
  const adj_bands *psy_tone_adj_long;
  const adj_bands *psy_tone_adj_other;

  const noiseguard *psy_noiseguards;  // one per block type
  const noise3 *psy_noise_bias_impulse;
  const noise3 *psy_noise_bias_padding;
  const noise3 *psy_noise_bias_trans;
  const noise3 *psy_noise_bias_long;
  const int *psy_noise_dBsuppress;

  const compand_curve *psy_noise_compand;
  const double *psy_noise_compand_short_mapping;
  const double *psy_noise_compand_long_mapping;

  const int *psy_noise_normal_start[2];  // per setting, short and long
  const int *psy_noise_normal_partition[2];
  const double *psy_noise_normal_thresh;

  const int *psy_ath_float;
  const int *psy_ath_abs;

  const double *psy_lowpass;

  const psy_global_params *global_params;
  const double *global_mapping;
  const stereo_mode *stereo_modes;  // null for uncoupled templates

  const floor_book_list *floor_books;  // per floor template
  const floor1_params *floor_params;  // kFloorTemplates of them
  const int *floor_short_mapping;  // per setting
  const int *floor_long_mapping;

  const mapping_template *maps;  // per setting
};

// The templates in the order they are tried, ending with null.
extern const encode_setup_template *const setup_list[];

extern const vorbis_info_mode mode_template[2];

}  // namespace lossyenc

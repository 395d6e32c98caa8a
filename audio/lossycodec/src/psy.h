// The encoder's psychoacoustic model: the per-setting look-ups built once per encoder, and the per-block
// masks, floor removal, noise normalisation and channel coupling that mapping 0's forward calls in turn.
#pragma once

#include <cstdint>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"

namespace lossycodec {

constexpr int kToneLevels = 8;  // working levels; the stored table has the upper six
constexpr int kToneCurveSteps = 56;  // eighth-octave steps, the tone at step 16
constexpr int kToneCurveFloats = kToneCurveSteps + 2;  // first and last used step, then the curve
constexpr float kNoSeed = -9999.f;

struct psy_lookup {
  int32_t n;
  const psy_params *vi;
  float ***tonecurves;  // [band][level] -> kToneCurveFloats
  float **noiseoffset;  // [selector] -> n
  float *ath;
  int32_t *octave;
  int32_t *bark;
  int32_t bark_inside_end;  // the first bin, after those whose windows reach below 0, whose window reaches past n
  int32_t firstoc;
  int32_t shiftoc;
  int32_t eighth_octave_lines;
  int32_t total_octave_lines;
  int32_t rate;
  float m_val;  // rate factor
};

struct psy_global_lookup {
  float ampmax;
  int32_t channels;
  const psy_global_params *gi;
};

extern const float ATH[88];
extern const float tonemasks[kToneBands][6][kToneCurveSteps];
extern const double stereo_threshholds[9];
extern const double stereo_threshholds_limited[9];
extern const float hypot_lookup[32];

// The fast decibel estimate of a float's magnitude, from its bit pattern; inline (and through a signed
// conversion, exact for the sign-cleared pattern) so that the spectrum loops vectorise.
inline float todB(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return static_cast<float>(static_cast<int32_t>(bits & 0x7fffffffu)) * 7.17711438e-7f - 764.6161886f;
}

// 0, or 1 when an allocation failed (the look-up is then cleared).
int _vp_psy_init(psy_lookup *p, const psy_params *vi, const psy_global_params *gi, int n, int32_t rate);
void _vp_psy_clear(psy_lookup *p);
void _vi_psy_free(psy_params *i);
void _vi_gpsy_free(psy_global_params *i);
psy_global_lookup *_vp_global_look(vorbis_dsp *vd);
void _vp_global_free(psy_global_lookup *look);
float _vp_ampmax_decay(float amp, vorbis_dsp *vd);

// The per-block steps take their scratch from the block's arena; false when it ran out.
bool _vp_noisemask(vorbis_block *vb, const psy_lookup *p, const float *logmdct, float *logmask);
bool _vp_tonemask(vorbis_block *vb, const psy_lookup *p, const float *logfft, float *logmask, float global_specmax,
                  float local_specmax);
void _vp_offset_and_mix(const psy_lookup *p, const float *noise, const float *tone, int offset_select, float *logmask,
                        float *mdct, const float *logmdct);
void _vp_remove_floor(const psy_lookup *p, const float *mdct, const int32_t *codedflr, float *residue,
                      int sliding_lowpass);
// A block's bins by descending magnitude, partition by partition from bin `start`, each partition sorted
// when it is first asked for: most never are, as their values round to zero in any order.
struct partition_order {
  const float *magnitudes;
  int32_t *index;  // n - start entries; a partition's first is -1 until it is sorted
  int32_t start;
  int32_t partition;
  int32_t n;
};

// An order over the bins from `start` in partitions of `partition` (positive); index holds n - start.
partition_order _vp_partition_order(const float *magnitudes, int32_t *index, int start, int partition, int n);
// The bins of the partition that begins at bin j, by descending magnitude.
const int32_t *_vp_partition_sorted(partition_order *o, int j);

// The bins of one partition in the sorted order, one at a time: the first few are picked out directly,
// as most walks stop there, and the partition is sorted for a longer walk or when equal magnitudes
// leave the order to the sort.
class partition_walk {
 public:
  partition_walk(partition_order *order, int j);
  int32_t next();  // at most as many times as the partition has bins

 private:
  static constexpr int kPicked = 8;  // bins picked out before the walk sorts
  static constexpr int kMaxBins = 64;
  partition_order *order_;
  int j_;
  int count_;
  int step_ = 0;
  const int32_t *sorted_ = nullptr;
  float key_[kMaxBins];  // the magnitudes still to walk; walked bins hold -2
};

// order is null, or ordered on the noise normalisation's start and partition.
void _vp_noise_normalize(const psy_lookup *p, const float *in, float *out, partition_order *order);
float **_vp_quantize_couple_memo(vorbis_block *vb, const psy_global_params *g, const psy_lookup *p,
                                 const vorbis_info_mapping0 *vi, float **mdct);
// Null when the setting normalises no coupled points.
partition_order *_vp_quantize_couple_sort(vorbis_block *vb, const psy_lookup *p, const vorbis_info_mapping0 *vi,
                                          float **mags);
void _vp_couple(int blobno, const psy_global_params *g, const psy_lookup *p, const vorbis_info_mapping0 *vi,
                float **res, float **mag_memo, partition_order *mag_sort, int32_t **ifloor, int *nonzero,
                int sliding_lowpass);

}  // namespace lossycodec

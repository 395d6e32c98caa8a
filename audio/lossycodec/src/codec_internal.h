// Records and back-end tables shared inside lossycodec: the codec set-up that hangs off a vorbis_info
// (with the encoder's psychoacoustic, bitrate and high-level settings that lossyenc fills in directly),
// the private synthesis and analysis state, and the floor, residue and mapping operation tables.
// Never installed: lossyenc's build includes it (through backends.h) to write the set-up record.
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

constexpr int kPsySettings = 4;  // short impulse, short padding, long transition, long
constexpr int kPacketBlobs = 15;  // candidate packets per encoded block, fewest bits first
constexpr int kOwnBlob = kPacketBlobs / 2;  // the pass without bitrate management, the block's own writer
constexpr int kToneBands = 17;  // half-octave bands from 62.5 Hz
constexpr int kEnvelopeBands = 7;
constexpr int kCompandPoints = 40;

// One psychoacoustic setting (per block type), filled by the encoder set-up.
struct psy_params {
  int32_t blockflag;
  float ath_adjatt;
  float ath_maxatt;
  float tone_masteratt[3];
  float tone_centerboost;
  float tone_decay;
  float tone_abs_limit;
  float toneatt[kToneBands];
  int32_t noisemaskp;
  float noisemaxsupp;
  float noisewindowlo;
  float noisewindowhi;
  int32_t noisewindowlomin;
  int32_t noisewindowhimin;
  int32_t noisewindowfixed;
  float noiseoff[3][kToneBands];
  float noisecompand[kCompandPoints];
  float max_curve_dB;
  int32_t normal_channel_p;
  int32_t normal_point_p;
  int32_t normal_start;
  int32_t normal_partition;
  double normal_thresh;
};

struct psy_global_params {
  int32_t eighth_octave_lines;
  float preecho_thresh[kEnvelopeBands];
  float postecho_thresh[kEnvelopeBands];
  float stretch_penalty;
  float preecho_minenergy;
  float ampmax_att_per_sec;
  int32_t coupling_pkHz[kPacketBlobs];
  int32_t coupling_pointlimit[2][kPacketBlobs];
  int32_t coupling_prepointamp[kPacketBlobs];
  int32_t coupling_postpointamp[kPacketBlobs];
  int32_t sliding_lowpass[2][kPacketBlobs];
};

struct bitrate_settings {
  int32_t avg_rate;  // bits per second; 0 or less: not used
  int32_t min_rate;
  int32_t max_rate;
  int32_t reservoir_bits;  // 0 or less: no management
  double reservoir_bias;
  double slew_damp;
};

// Per block type: impulse, padding, transition, long.
struct encode_block_settings {
  double tone_mask_setting;
  double tone_peaklimit_setting;
  double noise_bias_setting;
  double noise_compand_setting;
};

// The request lossyenc turns into the rest of the set-up record.
struct encode_settings {
  const void *setup;  // the chosen template, constant data of lossyenc
  int32_t set_in_stone;
  double base_setting;
  double long_setting;
  double short_setting;
  double impulse_noisetune;
  int32_t managed;
  int32_t bitrate_min;
  int32_t bitrate_av;
  int32_t bitrate_max;
  double bitrate_av_damp;
  int32_t bitrate_reservoir;
  double bitrate_reservoir_bias;
  int32_t impulse_block_p;
  int32_t noise_normalize_p;
  double stereo_point_setting;
  double lowpass_kHz;
  double ath_floating_dB;
  double ath_absolute_dB;
  double amplitude_track_dBpersec;
  double trigger_setting;
  encode_block_settings block[kPsySettings];
};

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
  int32_t fullbooks_encode;  // the working books were built for encoding (no decode tables)
  int32_t psys;
  psy_params *psy_param[kPsySettings];  // C heap, freed by _vi_psy_free
  psy_global_params psy_g_param;
  bitrate_settings bi;
  encode_settings hi;
  int32_t halfrate_flag;
};

struct envelope_state;
struct psy_lookup;
struct psy_global_lookup;

struct bitrate_state {
  int32_t managed;
  int32_t avg_reservoir;
  int32_t minmax_reservoir;
  int32_t avg_bitsper;
  int32_t min_bitsper;
  int32_t max_bitsper;
  int32_t short_per_long;
  double avgfloat;
  vorbis_block *vb;  // the block waiting to be flushed
  int32_t choice;
};

struct private_state {
  int32_t window[2];  // log2(block size) - 6
  mdct_lookup transform[2];
  int32_t modebits;
  void **flr;
  void **residue;
  int64_t sample_count;
  // Encoding only.
  envelope_state *ve;
  drft_lookup fft_look[2];
  psy_lookup *psy;  // kPsySettings looks, or as many as the set-up has
  psy_global_lookup *psy_g_look;
  unsigned char *header;
  unsigned char *header1;
  unsigned char *header2;
  bitrate_state bms;
};

// An encoding block's own record: the delayed input, the peak it was analysed against, its block type
// and its candidate packet writers (index kOwnBlob is the block's own packer).
struct vorbis_block_internal {
  float **pcmdelay;
  float ampmax;
  int32_t blocktype;
  oggpack *packetblob[kPacketBlobs];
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
  int32_t **(*classify)(vorbis_block *, void *, float **, int *, int);
  int (*forward)(oggpack *, vorbis_block *, void *, float **, int *, int, int32_t **);
  int (*inverse)(vorbis_block *, void *, float **, int *, int);
};

struct vorbis_info_mapping_funcs {
  void (*pack)(vorbis_info *, void *, oggpack *);
  void *(*unpack)(vorbis_info *, oggpack *);
  void (*free_info)(void *);
  int (*forward)(vorbis_block *);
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

inline private_state *backend_of(vorbis_dsp *v) { return static_cast<private_state *>(v->backend_state); }
inline vorbis_block_internal *internal_of(vorbis_block *vb) {
  return static_cast<vorbis_block_internal *>(vb->internal);
}

// The set-up both states share; 0, or 1 on failure (the caller clears the dsp).
int vds_shared_init(vorbis_dsp *v, vorbis_info *vi, bool encp);
// The encoder's part of it (transforms, working books, psychoacoustic looks); false on failure.
bool encoder_shared_init(vorbis_dsp *v, vorbis_info *vi);
// Releases what only an encoding state holds; nothing for a decoding one.
void encoder_state_clear(private_state *b, codec_setup_info *ci);
// An encoding block's internal record with its writers; false on failure (clear it then).
bool encoder_block_init(vorbis_block *vb);
void encoder_block_clear(vorbis_block *vb);

// Windows one encoding block in place for its previous, current and next window flags.
void _vorbis_apply_window(float *d, const int *winno, const int32_t *blocksizes, int lW, int W, int nW);

// The forward MDCT with caller scratch of n floats, so that the encoder allocates nothing per block.
void mdct_forward_work(const mdct_lookup *init, const float *in, float *out, float *work);

// How the residue search may read a book's threshold hint (fixed at set-up, encoder side).
struct threshold_search {
  bool ascending;  // no threshold descends: a slot guessed from the spacing can be walked to the exact one
  float inv_step;  // thresholds per unit value, for the guess
};
threshold_search threshold_search_of(const vorbis_codebook *book);

// Entry a's codeword and length, or false for an entry the book cannot code (vorbis_book_encode writes
// nothing for it).
inline bool book_codeword(const vorbis_codebook *book, int a, uint32_t *word, int *length) {
  if (!book->c || a < 0 || a >= book->c->entries || !book->codelist) return false;
  *word = book->codelist[a];
  *length = book->c->lengthlist[a];
  return true;
}

// Fields gathered into whole 32-bit writes: the packer's stream is the same sequence of bits however it
// is cut into fields. A field's length must be 0 to 32; flush before anything else writes to the packer.
class bit_batch {
 public:
  explicit bit_batch(oggpack *b) : b_(b) {}
  void put(uint32_t value, int length) {
    bits_ |= (uint64_t{value} & ((uint64_t{1} << length) - 1)) << used_;
    used_ += length;
    if (used_ >= 32) {
      oggpack_write(b_, static_cast<uint32_t>(bits_), 32);
      bits_ >>= 32;
      used_ -= 32;
    }
  }
  void flush() {
    if (used_) oggpack_write(b_, static_cast<uint32_t>(bits_), used_);
    bits_ = 0;
    used_ = 0;
  }

 private:
  oggpack *b_;
  uint64_t bits_ = 0;
  int used_ = 0;
};

// The entry _best(book, a, 1) chooses, for a book whose search is ascending.
int best_ascending(vorbis_codebook *book, const threshold_search &search, const float *a);
// The same for `vectors` vectors of the book's dimensions one after another, into entries.
void best_ascending_run(vorbis_codebook *book, const threshold_search &search, const float *vec, int vectors,
                        int32_t *entries);

// Decodes one codeword to its sorted slot (not its entry number); -1 at the end or on a bad code.
int32_t decode_slot(const vorbis_codebook *book, oggpack *b);

}  // namespace lossycodec

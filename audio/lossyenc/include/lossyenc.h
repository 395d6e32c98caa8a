/* lossyenc: sets a Vorbis encoder up from a quality or a bitrate. The calls fill the codec set-up of a
 * vorbis_info (lossycodec) with one of sixteen built-in templates chosen by rate and channel count; the
 * analysis calls of lossycodec then encode with it. */
#ifndef LOSSYENC_H
#define LOSSYENC_H

#include <stdint.h>

#include "lossycodec.h"
#include "lossyenc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Control requests of vorbis_encode_ctl. Those whose low four bits are 0 only read, and are the only ones
 * accepted once vorbis_encode_setup_init has frozen the settings. */
#define OV_ECTL_RATEMANAGE_GET 0x10
#define OV_ECTL_RATEMANAGE_SET 0x11
#define OV_ECTL_RATEMANAGE_AVG 0x12
#define OV_ECTL_RATEMANAGE_HARD 0x13
#define OV_ECTL_RATEMANAGE2_GET 0x14
#define OV_ECTL_RATEMANAGE2_SET 0x15
#define OV_ECTL_LOWPASS_GET 0x20
#define OV_ECTL_LOWPASS_SET 0x21
#define OV_ECTL_IBLOCK_GET 0x30
#define OV_ECTL_IBLOCK_SET 0x31

/* The old form of the rate settings (requests 0x10 to 0x13): rates in bits per second, windows in seconds. */
typedef struct ovectl_ratemanage_arg {
  int management_active;
  int32_t bitrate_hard_min;
  int32_t bitrate_hard_max;
  double bitrate_hard_window;
  int32_t bitrate_av_lo;
  int32_t bitrate_av_hi;
  double bitrate_av_window;
  double bitrate_av_window_center;
} ovectl_ratemanage_arg;

/* The new form (requests 0x14 and 0x15): rates in kbit/s, the reservoir in bits. */
typedef struct ovectl_ratemanage2_arg {
  int management_active;
  int32_t bitrate_limit_min_kbps;
  int32_t bitrate_limit_max_kbps;
  int32_t bitrate_limit_reservoir_bits;
  double bitrate_limit_reservoir_bias;
  int32_t bitrate_average_kbps;
  double bitrate_average_damping;
} ovectl_ratemanage2_arg;

/* Managed (bitrate) set-up then the full set-up; rates in bits per second, -1 or 0 for "none". On failure
 * the info is cleared with vorbis_info_clear. */
LOSSYENC_EXPORT int vorbis_encode_init(vorbis_info *vi, int32_t channels, int32_t rate, int32_t max_bitrate,
                                       int32_t nominal_bitrate, int32_t min_bitrate);
/* Quality set-up (-0.1 to 1.0) then the full set-up; the info is cleared on failure. */
LOSSYENC_EXPORT int vorbis_encode_init_vbr(vorbis_info *vi, int32_t channels, int32_t rate, float base_quality);

/* The first stage alone: choose the template and settings; vorbis_encode_ctl may then adjust them and
 * vorbis_encode_setup_init finishes. The info is left as it was on failure. */
LOSSYENC_EXPORT int vorbis_encode_setup_managed(vorbis_info *vi, int32_t channels, int32_t rate, int32_t max_bitrate,
                                                int32_t nominal_bitrate, int32_t min_bitrate);
LOSSYENC_EXPORT int vorbis_encode_setup_vbr(vorbis_info *vi, int32_t channels, int32_t rate, float quality);
LOSSYENC_EXPORT int vorbis_encode_ctl(vorbis_info *vi, int number, void *arg);
LOSSYENC_EXPORT int vorbis_encode_setup_init(vorbis_info *vi);

#ifdef __cplusplus
}
#endif

#endif

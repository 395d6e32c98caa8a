/* voicecodec: the Speex speech codec (narrowband CELP and its sub-band extensions), its modes and requests. */
#ifndef VOICECODEC_H
#define VOICECODEC_H

#include <stdint.h>

#include "voicecodec_bits.h"
#include "voicecodec_callbacks.h"
#include "voicecodec_export.h"
#include "voicecodec_header.h"
#include "voicecodec_stereo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Control requests: one pointer argument, 0 = done, -1 = unknown request. */
#define SPEEX_REQ_SET_ENH 0
/* Compiled callers carry these numbers, so existing values must stay as they are. The argument is
   an untyped pointer: its target has to match the request, and the compiler cannot check it. */
#define SPEEX_REQ_GET_ENH 1
/* Gives the samples in a frame as an int. Callers ask for it before encoding, as the encode and
   decode calls take no length and work on one whole frame. */
#define SPEEX_REQ_GET_FRAME_SIZE 3
#define SPEEX_REQ_SET_QUALITY 4
#define SPEEX_REQ_SET_MODE 6
#define SPEEX_REQ_GET_MODE 7
#define SPEEX_REQ_SET_LOW_MODE 8
#define SPEEX_REQ_GET_LOW_MODE 9
#define SPEEX_REQ_SET_HIGH_MODE 10
#define SPEEX_REQ_SET_VBR 12
#define SPEEX_REQ_GET_VBR 13
#define SPEEX_REQ_SET_VBR_QUALITY 14
#define SPEEX_REQ_GET_VBR_QUALITY 15
#define SPEEX_REQ_SET_COMPLEXITY 16
#define SPEEX_REQ_GET_COMPLEXITY 17
#define SPEEX_REQ_SET_BITRATE 18
#define SPEEX_REQ_GET_BITRATE 19
/* The argument points to a speex_callback, whose callback_id selects the slot to fill. */
#define SPEEX_REQ_SET_HANDLER 20
#define SPEEX_REQ_SET_USER_HANDLER 22
#define SPEEX_REQ_SET_SAMPLING_RATE 24
#define SPEEX_REQ_GET_SAMPLING_RATE 25
#define SPEEX_REQ_RESET_STATE 26
#define SPEEX_REQ_GET_RELATIVE_QUALITY 29
#define SPEEX_REQ_SET_VAD 30
#define SPEEX_REQ_GET_VAD 31
#define SPEEX_REQ_SET_ABR 32
#define SPEEX_REQ_GET_ABR 33
#define SPEEX_REQ_SET_DTX 34
#define SPEEX_REQ_GET_DTX 35
#define SPEEX_REQ_SET_SUBMODE_ENCODING 36
#define SPEEX_REQ_GET_SUBMODE_ENCODING 37
#define SPEEX_REQ_GET_LOOKAHEAD 39
#define SPEEX_REQ_SET_PLC_TUNING 40
#define SPEEX_REQ_GET_PLC_TUNING 41
#define SPEEX_REQ_SET_VBR_MAX_BITRATE 42
#define SPEEX_REQ_GET_VBR_MAX_BITRATE 43
#define SPEEX_REQ_SET_HIGHPASS 44
#define SPEEX_REQ_GET_HIGHPASS 45
#define SPEEX_REQ_GET_ACTIVITY 47
/* Internal requests, used by the sub-band codec on its lower band. */
#define SPEEX_REQ_GET_PI_GAIN 100
/* These numbers start at 100, clear of the public requests above, which end at 47. */
#define SPEEX_REQ_GET_EXC 101
#define SPEEX_REQ_GET_DTX_STATUS 103
#define SPEEX_REQ_SET_INNOVATION_SAVE 104
#define SPEEX_REQ_SET_WIDEBAND 105
#define SPEEX_REQ_GET_STACK 106

/* Mode queries. */
#define SPEEX_QUERY_FRAME_SIZE 0
/* Each family of queries has its own numbering and its own function. The value 1 means
   SPEEX_REQ_GET_ENH to a ctl call, SPEEX_QUERY_SUBMODE_BITS to speex_mode_query and
   SPEEX_LIB_REQ_GET_MAJOR to speex_lib_ctl, so a constant passed to the wrong one still compiles. */
#define SPEEX_QUERY_SUBMODE_BITS 1

/* Library queries. */
#define SPEEX_LIB_REQ_GET_MAJOR 1
#define SPEEX_LIB_REQ_GET_MINOR 3
#define SPEEX_LIB_REQ_GET_MICRO 5
#define SPEEX_LIB_REQ_GET_EXTRA 7
#define SPEEX_LIB_REQ_GET_VERSION_TEXT 9

#define SPEEX_MODEID_NB 0
#define SPEEX_MODEID_WB 1
#define SPEEX_MODEID_UWB 2
/* This is the number of modes, not a narrowband constant like SPEEX_MODEID_NB. It sizes
   speex_mode_list, and the valid ids run from 0 to one below it. */
#define SPEEX_NB_MODES 3

/* The function types below take a pointer to the mode, and the record in turn holds those function
   types, so the struct has to be declared first. */
struct speex_mode;
typedef void *(*speex_encoder_init_func)(const struct speex_mode *mode);
typedef void (*speex_encoder_destroy_func)(void *state);
/* Samples pass as void pointers here, while the public calls name float or int16_t. An
   implementation has to agree with its callers on the sample type. */
typedef int (*speex_encode_func)(void *state, void *in, speex_bits *bits);
typedef int (*speex_encoder_ctl_func)(void *state, int request, void *ptr);
typedef void *(*speex_decoder_init_func)(const struct speex_mode *mode);
typedef void (*speex_decoder_destroy_func)(void *state);
typedef int (*speex_decode_func)(void *state, speex_bits *bits, void *out);
typedef int (*speex_decoder_ctl_func)(void *state, int request, void *ptr);
typedef int (*speex_mode_query_func)(const void *params, int request, void *value);

/* One constant record per mode; every state begins with a pointer to its mode. */
typedef struct speex_mode {
  /* Opaque to users of the record. It is what query receives as its first argument, in place of
     the mode itself. */
  const void *params;
  speex_mode_query_func query;
  const char *name;
  int32_t mode_id;
  int32_t bitstream_version;
  /* A state leads with its mode pointer, so a public call given only a void pointer can find the
     right function here. Encoder and decoder states look alike to the compiler: passing one to the
     other's functions is not caught. */
  speex_encoder_init_func enc_init;
  speex_encoder_destroy_func enc_destroy;
  speex_encode_func enc;
  speex_decoder_init_func dec_init;
  speex_decoder_destroy_func dec_destroy;
  speex_decode_func dec;
  speex_encoder_ctl_func enc_ctl;
  speex_decoder_ctl_func dec_ctl;
} speex_mode;

VOICECODEC_EXPORT extern const speex_mode speex_nb_mode;
VOICECODEC_EXPORT extern const speex_mode speex_wb_mode;
VOICECODEC_EXPORT extern const speex_mode speex_uwb_mode;
/* The bound is part of the type, so a new mode needs a larger SPEEX_NB_MODES as well as an entry. */
VOICECODEC_EXPORT extern const speex_mode *const speex_mode_list[SPEEX_NB_MODES];

/* The caller owns the state and releases it with speex_encoder_destroy. The state keeps a pointer
   to the mode, which therefore has to outlive it. */
VOICECODEC_EXPORT void *speex_encoder_init(const speex_mode *mode);
VOICECODEC_EXPORT void speex_encoder_destroy(void *state);
/* The input is not const, so callers should not count on the samples surviving the call. Bits are
   added to the stream, which callers reset between packets. */
VOICECODEC_EXPORT int speex_encode(void *state, float *in, speex_bits *bits);
VOICECODEC_EXPORT int speex_encode_native(void *state, float *in, speex_bits *bits);
VOICECODEC_EXPORT int speex_encode_int(void *state, int16_t *in, speex_bits *bits);
VOICECODEC_EXPORT int speex_encoder_ctl(void *state, int request, void *ptr);

VOICECODEC_EXPORT void *speex_decoder_init(const speex_mode *mode);
VOICECODEC_EXPORT void speex_decoder_destroy(void *state);
/* 0 = frame decoded (or concealed when bits is null), -1 = end of stream, -2 = corrupt stream. */
VOICECODEC_EXPORT int speex_decode(void *state, speex_bits *bits, float *out);
VOICECODEC_EXPORT int speex_decode_native(void *state, speex_bits *bits, float *out);
/* Shares the decoder state with speex_decode, so each call moves the same decoder on by a frame,
   whichever sample type it writes. */
VOICECODEC_EXPORT int speex_decode_int(void *state, speex_bits *bits, int16_t *out);
VOICECODEC_EXPORT int speex_decoder_ctl(void *state, int request, void *ptr);

VOICECODEC_EXPORT int speex_mode_query(const speex_mode *mode, int request, void *value);
/* The result points to a constant record that the caller must not free. */
VOICECODEC_EXPORT const speex_mode *speex_lib_get_mode(int mode);
VOICECODEC_EXPORT int speex_lib_ctl(int request, void *ptr);

#ifdef __cplusplus
}
#endif

#endif

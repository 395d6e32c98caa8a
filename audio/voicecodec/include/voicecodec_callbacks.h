/* voicecodec: in-band requests and user messages met between frames, and their standard handlers. */
#ifndef VOICECODEC_CALLBACKS_H
#define VOICECODEC_CALLBACKS_H

#include "voicecodec_bits.h"
#include "voicecodec_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* In-band ids a narrowband decoder dispatches on (slots 0-15 of its table). */
#define SPEEX_MAX_CALLBACKS 16
/* Has to stay below SPEEX_MAX_CALLBACKS, as it is used as a slot number. */
#define SPEEX_INBAND_STEREO 9

/* A handler reads its message's payload from bits, and must consume exactly that payload or the
   next frame is read from the wrong position. */
typedef int (*speex_callback_func)(speex_bits *bits, void *state, void *data);

typedef struct speex_callback {
  int callback_id;
  speex_callback_func func;
  /* Handed back to func on each call. It can be an encoder, a decoder, a stereo state or null, and
     must stay valid while the handler is registered. */
  void *data;
  void *reserved1;
  int reserved2;
} speex_callback;

/* The list carries no length: it is indexed by a 4-bit id, so it needs all 16 entries. */
VOICECODEC_EXPORT int speex_inband_handler(speex_bits *bits, speex_callback *callback_list, void *state);
VOICECODEC_EXPORT int speex_std_mode_request_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_std_high_mode_request_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_std_char_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_default_user_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_std_low_mode_request_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_std_vbr_request_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_std_enh_request_handler(speex_bits *bits, void *state, void *data);
VOICECODEC_EXPORT int speex_std_vbr_quality_request_handler(speex_bits *bits, void *state, void *data);

#ifdef __cplusplus
}
#endif

#endif

/* voiceproc: the adaptive jitter buffer between a packet network and a steadily playing decoder. */
#ifndef VOICEPROC_JITTER_H
#define VOICEPROC_JITTER_H

#include "voiceproc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One packet as the caller hands it in and gets it back. */
typedef struct jitter_buffer_packet {
  /* With no destroy callback set, the buffer works on copies of the bytes; with one, it keeps this
     pointer, which must stay valid until it is handed back or destroyed. */
  char *data;
  /* Bytes in `data` on a put. Before a get it holds the capacity of `data`, so set it again for
     each call. */
  spx_uint32_t len;
  /* In the same caller-chosen units as `span`: timestamp 320 with span 160 covers 320 to 479. */
  spx_uint32_t timestamp;
  spx_uint32_t span;
  spx_uint16_t sequence;
  spx_uint32_t user_data;
} JitterBufferPacket;

typedef struct jitter_buffer JitterBuffer;

/* Results of the get calls: zero is a packet, positive values mean there is none to decode for
   this span, negative ones are errors. */
#define JITTER_BUFFER_OK 0
#define JITTER_BUFFER_MISSING 1
#define JITTER_BUFFER_INSERTION 2
#define JITTER_BUFFER_INTERNAL_ERROR -1
#define JITTER_BUFFER_BAD_ARGUMENT -2

/* Setters are even and getters odd; the numeric ones take a pointer to a spx_int32_t. */
#define JITTER_BUFFER_SET_MARGIN 0
#define JITTER_BUFFER_GET_MARGIN 1
#define JITTER_BUFFER_GET_AVAILABLE_COUNT 3
/* Here `ptr` is the function itself, not the address of a variable holding it. */
#define JITTER_BUFFER_SET_DESTROY_CALLBACK 4
#define JITTER_BUFFER_GET_DESTROY_CALLBACK 5
#define JITTER_BUFFER_SET_DELAY_STEP 6
#define JITTER_BUFFER_GET_DELAY_STEP 7
#define JITTER_BUFFER_SET_CONCEALMENT_SIZE 8
#define JITTER_BUFFER_GET_CONCEALMENT_SIZE 9
#define JITTER_BUFFER_SET_MAX_LATE_RATE 10
#define JITTER_BUFFER_GET_MAX_LATE_RATE 11
#define JITTER_BUFFER_SET_LATE_COST 12
#define JITTER_BUFFER_GET_LATE_COST 13

/* The destroy callback (request 4) receives a stored packet's data pointer. */
typedef void (*jitter_buffer_destroy_callback)(void *data);

VOICEPROC_EXPORT JitterBuffer *jitter_buffer_init(int step_size);
VOICEPROC_EXPORT void jitter_buffer_reset(JitterBuffer *jitter);
VOICEPROC_EXPORT void jitter_buffer_destroy(JitterBuffer *jitter);
VOICEPROC_EXPORT void jitter_buffer_put(JitterBuffer *jitter, const JitterBufferPacket *packet);
/* `start_offset` may be null when the caller has no use for the offset. */
VOICEPROC_EXPORT int jitter_buffer_get(JitterBuffer *jitter, JitterBufferPacket *packet, spx_int32_t desired_span,
                                       spx_int32_t *start_offset);
/* Meant to follow jitter_buffer_get directly, for a further packet with the same timestamp. */
VOICEPROC_EXPORT int jitter_buffer_get_another(JitterBuffer *jitter, JitterBufferPacket *packet);
VOICEPROC_EXPORT int jitter_buffer_get_pointer_timestamp(JitterBuffer *jitter);
VOICEPROC_EXPORT void jitter_buffer_tick(JitterBuffer *jitter);
VOICEPROC_EXPORT void jitter_buffer_remaining_span(JitterBuffer *jitter, spx_uint32_t rem);
VOICEPROC_EXPORT int jitter_buffer_ctl(JitterBuffer *jitter, int request, void *ptr);
VOICEPROC_EXPORT int jitter_buffer_update_delay(JitterBuffer *jitter);

#ifdef __cplusplus
}
#endif

#endif

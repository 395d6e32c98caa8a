/* voiceproc: a byte ring buffer of fixed capacity that overwrites its oldest bytes when full. */
#ifndef VOICEPROC_BUFFER_H
#define VOICEPROC_BUFFER_H

#include "voiceproc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct speex_buffer SpeexBuffer;

VOICEPROC_EXPORT SpeexBuffer *speex_buffer_init(int size);
VOICEPROC_EXPORT void speex_buffer_destroy(SpeexBuffer *st);
VOICEPROC_EXPORT int speex_buffer_write(SpeexBuffer *st, void *data, int len);
VOICEPROC_EXPORT int speex_buffer_writezeros(SpeexBuffer *st, int len);
VOICEPROC_EXPORT int speex_buffer_read(SpeexBuffer *st, void *data, int len);
VOICEPROC_EXPORT int speex_buffer_get_available(SpeexBuffer *st);
VOICEPROC_EXPORT int speex_buffer_resize(SpeexBuffer *st, int len);

#ifdef __cplusplus
}
#endif

#endif

// The records callers allocate keep the layout programs were built against (x86-64 Linux).
#include <cstddef>

#include "voiceproc.h"

static_assert(sizeof(JitterBufferPacket) == 32 && offsetof(JitterBufferPacket, len) == 8 &&
              offsetof(JitterBufferPacket, timestamp) == 12 && offsetof(JitterBufferPacket, span) == 16 &&
              offsetof(JitterBufferPacket, sequence) == 20 && offsetof(JitterBufferPacket, user_data) == 24);
static_assert(sizeof(spx_int16_t) == 2 && sizeof(spx_uint32_t) == 4 && sizeof(spx_int32_t) == 4);

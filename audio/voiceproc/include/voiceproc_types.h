/* voiceproc: the fixed-width integer types of its interface. */
#ifndef VOICEPROC_TYPES_H
#define VOICEPROC_TYPES_H

#include <stdint.h>

#include "voiceproc_export.h"

typedef int16_t spx_int16_t;
typedef uint16_t spx_uint16_t;
typedef int32_t spx_int32_t;
typedef uint32_t spx_uint32_t;

#endif

// The raw decoders: packed module images (MMCMP, PP20) and packed sample data (IT 2.14/2.15, AMS, DMF,
// MDL). Each is a pure function over a byte range and never reads outside it.
#pragma once

#include <stdint.h>

namespace cadrel {

// Replaces a PP20 or MMCMP image by an unpacked copy from CSoundFile::AllocateSample (the caller frees it
// with CSoundFile::FreeSample); false, with both left alone, when the image is neither.
bool MMCMP_Unpack(const uint8_t **image, uint32_t *length);
bool PP20_Unpack(const uint8_t **image, uint32_t *length);
// Decodes exactly outLength bytes from the packed area (image offset 4 up to the image end).
void PP20_DoUnpack(const uint8_t *packed, uint32_t packedLength, uint8_t *out, uint32_t outLength);

// IT 2.14 compressed samples; the 2.15 variant integrates twice.
void ITUnpack8Bit(int8_t *dest, uint32_t count, const uint8_t *src, uint32_t srcLen, bool it215);
void ITUnpack16Bit(int16_t *dest, uint32_t count, const uint8_t *src, uint32_t srcLen, bool it215);

// AMS run-length, bit-plane and delta packing; output must be zeroed.
void AMSUnpack(const uint8_t *packed, uint32_t packedLength, uint8_t *out, uint32_t outLength, int8_t packByte);

// DMF Huffman-coded deltas: writes count bytes, returns the input bytes consumed.
uint32_t DMFUnpack(uint8_t *out, const uint8_t *in, const uint8_t *inEnd, uint32_t count);

// MDL bit-packed deltas into 8-bit (or, with sixteen, 16-bit) frames.
void MDLUnpack(int8_t *out, uint32_t frames, const uint8_t *src, uint32_t srcLen, bool sixteen);

}  // namespace cadrel

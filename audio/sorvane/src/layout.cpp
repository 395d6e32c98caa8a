// The records callers allocate or read field by field (decoderhub, the bindings, programs) keep the layout
// they were built against (x86-64 Linux).
#include <cstddef>

#include "sorvane.h"

static_assert(sizeof(FLAC__bool) == 4);
static_assert(sizeof(FLAC__CPUInfo) == 8 + 4 * FLAC__CPUINFO_FEATURE_COUNT);
// The number at 24 takes 8 bytes, which puts the CRC at 32; alignment to 8 rounds the record up to
// 40.
static_assert(sizeof(FLAC__FrameHeader) == 40 && offsetof(FLAC__FrameHeader, number) == 24 &&
              offsetof(FLAC__FrameHeader, crc) == 32);
static_assert(sizeof(FLAC__EntropyCodingMethod) == 24);
// The subframe's union starts at 8 and is exactly as large as the LPC record: 8 + 304 = 312, where
// wasted_bits sits. Growing the LPC record moves that field and every subframe after the first.
static_assert(sizeof(FLAC__Subframe_LPC) == 304 && sizeof(FLAC__Subframe) == 320 &&
              offsetof(FLAC__Subframe, wasted_bits) == 312);
// A header of 40 bytes and eight subframes of 320 put the footer at 2600.
static_assert(sizeof(FLAC__Frame) == 2608 && offsetof(FLAC__Frame, footer) == 2600);
// The cue sheet, at 160 bytes, fills the union: 16 + 160 = 176.
static_assert(sizeof(FLAC__StreamMetadata) == 176 && offsetof(FLAC__StreamMetadata, data) == 16);
static_assert(sizeof(FLAC__StreamMetadata_StreamInfo) == 56 &&
              offsetof(FLAC__StreamMetadata_StreamInfo, total_samples) == 32 &&
              offsetof(FLAC__StreamMetadata_StreamInfo, md5sum) == 40);
static_assert(sizeof(FLAC__StreamMetadata_SeekPoint) == 24);
static_assert(sizeof(FLAC__StreamMetadata_VorbisComment_Entry) == 16);
static_assert(sizeof(FLAC__StreamMetadata_CueSheet_Track) == 32 &&
              offsetof(FLAC__StreamMetadata_CueSheet_Track, num_indices) == 23);
static_assert(sizeof(FLAC__StreamMetadata_CueSheet) == 160);
static_assert(sizeof(FLAC__StreamMetadata_Picture) == 56);
static_assert(sizeof(FLAC__MD5State) == 104);
// The Ogg part starts at 32 and runs to the end, 32 + 520 = 552.
static_assert(sizeof(FLAC__OggDecoderAspect) == 520 && sizeof(FLAC__StreamDecoderProtected) == 552 &&
              offsetof(FLAC__StreamDecoderProtected, ogg_decoder_aspect) == 32);
static_assert(sizeof(FLAC__StreamDecoder) == 16);

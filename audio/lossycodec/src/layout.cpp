// Compile-time checks that the caller-allocated records keep their x86-64 Linux layout.
#include <cstddef>

#include "lossycodec.h"

// Stops the build when a field is inserted, reordered or resized in the codec's shared records,
// since each assertion pins a total size together with selected offsets. The caller reserves the
// memory, so a record that grew could be written past the caller's storage, and a moved field
// would be read from the wrong place. The compiler evaluates everything and no code is left at run
// time.
static_assert(sizeof(vorbis_info) == 40 && offsetof(vorbis_info, bitrate_window) == 24 &&
              offsetof(vorbis_info, codec_setup) == 32);
static_assert(sizeof(vorbis_comment) == 32 && offsetof(vorbis_comment, comment_lengths) == 8 &&
              offsetof(vorbis_comment, comments) == 16 && offsetof(vorbis_comment, vendor) == 24);
static_assert(sizeof(vorbis_dsp) == 128 && offsetof(vorbis_dsp, vi) == 8 && offsetof(vorbis_dsp, pcm_storage) == 32 &&
              offsetof(vorbis_dsp, eofflag) == 48 && offsetof(vorbis_dsp, centerW) == 64 &&
              offsetof(vorbis_dsp, granulepos) == 72 && offsetof(vorbis_dsp, sequence) == 80 &&
              offsetof(vorbis_dsp, res_bits) == 112 && offsetof(vorbis_dsp, backend_state) == 120);
static_assert(sizeof(oggpack) == 32);
// The 32 bytes of oggpack fit exactly between opb at 8 and lW at 40, so a size change there moves
// the later fields and trips this check too.
static_assert(sizeof(vorbis_block) == 144 && offsetof(vorbis_block, opb) == 8 && offsetof(vorbis_block, lW) == 40 &&
              offsetof(vorbis_block, pcmend) == 52 && offsetof(vorbis_block, granulepos) == 64 &&
              offsetof(vorbis_block, vd) == 80 && offsetof(vorbis_block, localstore) == 88 &&
              offsetof(vorbis_block, totaluse) == 104 && offsetof(vorbis_block, reap) == 112 &&
              offsetof(vorbis_block, glue_bits) == 120 && offsetof(vorbis_block, internal) == 136);
static_assert(sizeof(vorbis_static_codebook) == 64 && offsetof(vorbis_static_codebook, lengthlist) == 8 &&
              offsetof(vorbis_static_codebook, quantlist) == 40 && offsetof(vorbis_static_codebook, allocedp) == 56);
static_assert(sizeof(vorbis_codebook) == 72 && offsetof(vorbis_codebook, c) == 16 &&
              offsetof(vorbis_codebook, dec_firsttablen) == 64);
static_assert(sizeof(mdct_lookup) == 32 && offsetof(mdct_lookup, trig) == 8 && offsetof(mdct_lookup, scale) == 24);
static_assert(sizeof(drft_lookup) == 24 && offsetof(drft_lookup, trigcache) == 8 &&
              offsetof(drft_lookup, splitcache) == 16);

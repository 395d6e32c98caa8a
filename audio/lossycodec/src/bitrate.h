// The encoder's bitrate manager: picks one of each block's candidate packets so that the average and
// the per-packet minimum and maximum rates hold, through two bit reservoirs.
#pragma once

#include "codec_internal.h"

namespace lossycodec {

void vorbis_bitrate_init(vorbis_info *vi, bitrate_state *bm);
int vorbis_bitrate_clear(bitrate_state *bm);
int vorbis_bitrate_managed(vorbis_block *vb);

}  // namespace lossycodec

// Setting up a stream's information and comments from its three header packets, as every decoding test
// starts.
#pragma once

#include <vector>

#include "lossycodec.h"
#include "vorbis_writer.h"

namespace lossycodec_test {

// Initialises vi and vc and reads packets[0..2] into them: 0, or the first header's failing result.
inline int read_headers(vorbis_info *vi, vorbis_comment *vc, std::vector<testsupport::vorbis_packet> &packets) {
  vorbis_info_init(vi);
  vorbis_comment_init(vc);
  for (size_t i = 0; i < 3; i++) {
    ogg_packet op = testsupport::as_ogg_packet(packets[i]);
    const int result = vorbis_synthesis_headerin(vi, vc, &op);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace lossycodec_test

// The bytes a test writes through the bit packer, for hand-made headers and packets.
#pragma once

#include <functional>
#include <vector>

#include "lossycodec.h"

namespace lossycodec_test {

inline std::vector<unsigned char> packed_bits(const std::function<void(oggpack *)> &fill) {
  oggpack w;
  oggpack_writeinit(&w);
  fill(&w);
  std::vector<unsigned char> bytes(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
  oggpack_writeclear(&w);
  return bytes;
}

}  // namespace lossycodec_test

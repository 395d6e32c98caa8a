// A gzip member of some bytes, made by squeeze, for the tests of gzip-wrapped streams and fonts.
#pragma once

#include <cstdint>
#include <vector>

#include "squeeze.h"

namespace quillet_test {

inline std::vector<uint8_t> gzip_of(const std::vector<uint8_t> &in, int level = 9) {
  std::vector<uint8_t> out(in.size() + 1024);
  z_stream_rec z{};
  deflateInit2_(&z, level, METHOD_DEFLATE, 16 + 15, 8, STRATEGY_DEFAULT, SQ_VERSION_TEXT, sizeof z);
  z.in_ptr = in.data();
  z.in_left = static_cast<uint32_t>(in.size());
  z.out_ptr = out.data();
  z.out_left = static_cast<uint32_t>(out.size());
  deflate(&z, FLUSH_FINISH);
  out.resize(z.out_total);
  deflateEnd(&z);
  return out;
}

}  // namespace quillet_test

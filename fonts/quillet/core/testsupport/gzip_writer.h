// gzip members made and read by squeeze, for the tests of gzip-wrapped streams and fonts.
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

// The bytes of a gzip member; empty when it does not inflate to its end.
inline std::vector<uint8_t> gunzip(const std::vector<uint8_t> &in) {
  std::vector<uint8_t> out(in.size() * 4 + 1024);
  z_stream_rec z{};
  if (inflateInit2_(&z, 16 + 15, SQ_VERSION_TEXT, sizeof z) != STATUS_OK) return {};
  z.in_ptr = in.data();
  z.in_left = static_cast<uint32_t>(in.size());
  int status;
  do {
    if (z.out_total == out.size()) out.resize(out.size() * 2);
    z.out_ptr = out.data() + z.out_total;
    z.out_left = static_cast<uint32_t>(out.size() - z.out_total);
    status = inflate(&z, FLUSH_NONE);
  } while (status == STATUS_OK);
  out.resize(status == STATUS_STREAM_END ? z.out_total : 0);
  inflateEnd(&z);
  return out;
}

}  // namespace quillet_test

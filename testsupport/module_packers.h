// Test-side packers written from the format layouts: PP20 images, MMCMP images (stored and compressed 8- and
// 16-bit blocks), IT 2.14/2.15 compressed samples, AMS packed and DMF Huffman samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_writer.h"

namespace module_writer {

using bytes = std::vector<uint8_t>;

// Byte order helpers of the builders and packers.
using testsupport::put_be16;
using testsupport::put_be32;
using testsupport::put_le16;
using testsupport::put_le32;
using testsupport::put_text;
using testsupport::set_le16;
using testsupport::set_le32;

// LSB-first bit writer.
struct BitWriter {
  bytes out;
  uint32_t bit = 0;
  void put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i, ++bit) {
      if ((bit & 7) == 0) out.push_back(0);
      if (value >> i & 1) out.back() |= static_cast<uint8_t>(1 << (bit & 7));
    }
  }
};

// A PP20 image of data (at least 512 bytes); skipBits junk bits are read and dropped first.
bytes pp20_pack(const bytes &data, uint8_t skipBits = 0);

enum class MmcmpBlock { stored, bits8, bits8_delta, bits16, bits16_delta, bits16_signed };
// An MMCMP image of data, cut into blocks of blockSize bytes, each of the given kind; each block is cut
// into two sub-blocks when it holds at least 4 bytes.
bytes mmcmp_pack(const bytes &data, MmcmpBlock kind, uint32_t blockSize = 0x4000);

// IT 2.14 (it215 false) or 2.15 compressed sample data, in blocks with their byte counts.
bytes it_pack8(const std::vector<int8_t> &frames, bool it215);
bytes it_pack16(const std::vector<int16_t> &frames, bool it215);

// AMS packed sample: the 9-byte head (unused u32, packed length, pack byte) and the packed bytes.
bytes ams_pack(const bytes &raw, uint8_t packByte);

// DMF: a Huffman tree of 7-bit deltas and the coded sample; the first byte decodes as 0 whatever it is.
bytes dmf_pack(const bytes &raw);

}  // namespace module_writer

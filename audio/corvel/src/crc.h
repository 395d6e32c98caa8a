// The page checksum: CRC-32 with polynomial 0x04C11DB7, MSb first, initial value 0, no final XOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvel {

uint32_t crc_update(uint32_t crc, const unsigned char *data, size_t len);

}  // namespace corvel

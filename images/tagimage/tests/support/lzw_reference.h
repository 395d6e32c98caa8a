// A test-side LZW coder written from TIFF 6.0 Section 13: codes of 9 to 12 bits, Clear (256) first, EOI (257)
// last, a Clear when the table reaches 4094 entries. The current form packs codes most significant bit first
// and widens one code early (after entry 510 the next code is 10 bits), which is also PDF's LZWDecode with
// EarlyChange 1; the old form packs them least significant bit first and widens one code later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tifftest {

std::vector<uint8_t> lzw_encode(const std::vector<uint8_t> &in, bool old_style = false);
// Decodes up to `size` bytes (a strip's size) or EOI; empty on a code the table does not hold yet or a
// stream without a Clear first.
std::optional<std::vector<uint8_t>> lzw_decode(const std::vector<uint8_t> &in, size_t size, bool old_style = false);

}  // namespace tifftest

// Test-side SHA-256 (FIPS 180-4), to show that bytes an edit must not touch stayed the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane_test {

std::array<uint8_t, 32> sha256(const uint8_t *data, size_t size);
inline std::array<uint8_t, 32> sha256(const std::vector<uint8_t> &bytes) { return sha256(bytes.data(), bytes.size()); }

}  // namespace sorvane_test

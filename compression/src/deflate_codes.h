// The code tables the deflate format defines once, for the compressor and the decompressor alike: the base
// value and extra-bit count of each length code (symbols 257..285) and distance code (0..29), and the order
// in which a dynamic block sends its code-length code lengths.
#ifndef SQUEEZE_DEFLATE_CODES_H
#define SQUEEZE_DEFLATE_CODES_H

#include <array>
#include <cstdint>

namespace squeeze {

inline constexpr unsigned LENGTH_CODE_COUNT = 29;
inline constexpr unsigned DISTANCE_CODE_COUNT = 30;
inline constexpr unsigned CODE_LENGTH_CODE_COUNT = 19;

inline constexpr std::array<uint16_t, LENGTH_CODE_COUNT> length_code_base = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<uint8_t, LENGTH_CODE_COUNT> length_code_extra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

inline constexpr std::array<uint16_t, DISTANCE_CODE_COUNT> distance_code_base = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<uint8_t, DISTANCE_CODE_COUNT> distance_code_extra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

inline constexpr std::array<uint8_t, CODE_LENGTH_CODE_COUNT> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

}  // namespace squeeze

#endif

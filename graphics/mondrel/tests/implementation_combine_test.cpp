// The exported combine entry points of an implementation, called as the compositing code calls them: on
// the general implementation and on one that delegates to it, 16-bit channels with a per-component mask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mondrel-implementation.h"

namespace {

// A 64-bit pixel: alpha in bits 48..63, then red, green and blue 16 bits each.
constexpr uint64_t pixel(uint64_t a, uint64_t r, uint64_t g, uint64_t b) { return a << 48 | r << 32 | g << 16 | b; }

struct Example {
  const char *what;
  mondrel_op_t op;
  uint64_t src, mask, dest, want;
};

// Component alpha: each channel c gives s_c * m_c + d_c * Fb, Fb from sa * m_c (ADD: 1, saturating).
const Example kExamples[] = {
    {"SrcTakesTheMaskedSource", MONDREL_OP_SRC, pixel(0x8000, 0x4000, 0x2000, 0x1000), pixel(0xffff, 0xffff, 0, 0xffff),
     pixel(0xffff, 0xffff, 0xffff, 0xffff), pixel(0x8000, 0x4000, 0, 0x1000)},
    {"OverKeepsTheDestinationWhereTheMaskIsClear", MONDREL_OP_OVER, pixel(0xffff, 0x8000, 0x4000, 0x2000),
     pixel(0xffff, 0xffff, 0, 0), pixel(0xffff, 0x1111, 0x2222, 0x3333), pixel(0xffff, 0x8000, 0x2222, 0x3333)},
    {"AddSaturatesEachChannel", MONDREL_OP_ADD, pixel(0x8000, 0x8000, 0x8000, 0x8000),
     pixel(0xffff, 0xffff, 0xffff, 0xffff), pixel(0x9000, 0x1000, 0, 0xffff), pixel(0xffff, 0x9000, 0x8000, 0xffff)},
    {"ClearLeavesNothing", MONDREL_OP_CLEAR, pixel(0xffff, 1, 2, 3), pixel(0xffff, 0xffff, 0xffff, 0xffff),
     pixel(0xffff, 4, 5, 6), 0},
};

class ComponentAlpha64 : public testing::TestWithParam<Example> {};

TEST_P(ComponentAlpha64, ThroughTheGeneralAndADelegatingImplementation) {
  const Example &e = GetParam();
  mondrel_implementation_t *general = _mondrel_implementation_create_general();
  mondrel_implementation_t *delegating = _mondrel_implementation_create(general);
  for (mondrel_implementation_t *imp : {general, delegating}) {
    // Two pixels: the example and an untouched neighbour past the width.
    uint64_t dest[2] = {e.dest, 0x0123456789abcdefu};
    const uint64_t src[2] = {e.src, 0}, mask[2] = {e.mask, 0};
    _mondrel_implementation_combine_64_ca(imp, e.op, dest, src, mask, 1);
    EXPECT_EQ(dest[0], e.want) << std::hex << dest[0];
    EXPECT_EQ(dest[1], 0x0123456789abcdefu);
  }
  std::free(delegating);
  std::free(general);
}

INSTANTIATE_TEST_SUITE_P(Implementation, ComponentAlpha64, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Example> &info) { return std::string(info.param.what); });

}  // namespace

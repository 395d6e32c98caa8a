// The PostScript hinter on random glyphs: the input is read as a private dictionary's blue values and
// widths, a scale and hint mode, a stream of recording calls (stems, hint masks, counters, stem3, resets)
// and an outline. Whatever arrives, apply fits it or refuses it, inside the outline, without leaks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pshinter.h"
#include "test_memory.h"

namespace {

// Reading past the end yields zeros instead of failing, so an input of any length, even an empty
// one, gives a complete set of parameters.
struct Input {
  const uint8_t *data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int16_t word() { return int16_t(byte() << 8 | byte()); }
  int32_t fixed() { return int32_t(uint32_t(word()) << 16 | uint32_t(byte()) << 8 | byte()); }
  bool more() const { return at < size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  TestMemory memory;
  PsPrivate priv{};
  // The remainder bounds the count, here to 0 to 14, and the loop after it fills just that many
  // entries. The other counts below work the same way.
  priv.num_blue_values = in.byte() % 15;
  for (int i = 0; i < priv.num_blue_values; ++i) priv.blue_values[i] = in.word();
  priv.num_other_blues = in.byte() % 11;
  for (int i = 0; i < priv.num_other_blues; ++i) priv.other_blues[i] = in.word();
  priv.num_family_blues = in.byte() % 15;
  for (int i = 0; i < priv.num_family_blues; ++i) priv.family_blues[i] = in.word();
  priv.blue_fuzz = in.byte();
  priv.blue_shift = in.byte();
  priv.blue_scale = in.fixed();
  priv.standard_width[0] = uint16_t(in.word());
  priv.standard_height[0] = uint16_t(in.word());
  priv.num_snap_heights = in.byte() % 14;
  for (int i = 0; i < priv.num_snap_heights; ++i) priv.snap_heights[i] = in.word();

  PSH_Globals globals;
  if (psh_globals_new(memory.get(), &priv, &globals)) return 0;
  GY_Fixed x_scale = in.fixed(), y_scale = in.fixed();
  psh_globals_set_scale(globals, x_scale, y_scale, in.byte(), in.byte());
  int32_t mode = in.byte() % 5;

  PS_Hints_ hints;
  ps_hints_init(&hints, memory.get());
  hints.hint_type = 1 + (in.byte() & 1);
  uint32_t points = in.byte() % 64;
  // At most 47 calls are made. The check for remaining input stops the stream early, as exhausted
  // input would otherwise go on as a run of zero opcodes.
  for (int calls = in.byte() % 48; calls > 0 && in.more(); --calls) {
    uint8_t op = in.byte();
    uint8_t bytes[16];
    // The remainder picks the call and the higher bits vary it: 0x12 is 18, so it records a stem,
    // and its 0x10 bit selects dimension 1.
    switch (op % 6) {
      case 0:
      case 1: {
        // The remainder keeps the sign, so lengths run from -399 to 399 and negative ones reach
        // the recorder too.
        int32_t pair[2] = {in.word(), in.word() % 400};
        ps_hints_stem(&hints, op & 0x10 ? 1 : 0, 1, pair);
        break;
      }
      case 2:
      case 3: {
        // A mask normally has one bit for each stem recorded so far in both dimensions. Bit 0x20
        // replaces that with an arbitrary count, and the cap of 128 is what the 16 bytes can hold.
        uint32_t bits = hints.dimension[0].hints.num_hints + hints.dimension[1].hints.num_hints;
        if (op & 0x20) bits = in.byte();
        if (bits > 128) bits = 128;
        for (uint8_t &b : bytes) b = in.byte();
        // End points go up to 79 while an outline has at most 63 points, so masks that end beyond
        // the outline are exercised.
        if (op % 6 == 2) ps_hints_t2mask(&hints, in.byte() % 80, bits, bytes);
        else ps_hints_t2counter(&hints, bits, bytes);
        break;
      }
      case 4: {
        GY_Fixed six[6];
        for (GY_Fixed &v : six) v = GY_Fixed(uint32_t(in.word()) << 16);
        ps_hints_t1stem3(&hints, op & 0x10 ? 1 : 0, six);
        break;
      }
      default: ps_hints_t1reset(&hints, in.byte() % 80);
    }
  }
  if (ps_hints_close(&hints, points) == GY_Err_Ok && points) {
    std::vector<GY_Vector> xy(points);
    std::vector<uint8_t> tags(points);
    std::vector<int16_t> ends;
    for (uint32_t i = 0; i < points; ++i) {
      xy[i] = GY_Vector{in.word(), in.word()};
      uint8_t t = in.byte();
      tags[i] = t & 1 ? GY_CURVE_TAG_ON : GY_CURVE_TAG_CUBIC;
      // The last point closes a contour whatever its tag byte says. The ends therefore rise
      // strictly and finish at points - 1, which is what ps_hints_apply demands of an outline.
      if (t & 0x80 || i + 1 == points) ends.push_back(int16_t(i));
    }
    GY_Outline outline{int16_t(ends.size()), int16_t(points), xy.data(), tags.data(), ends.data(), 0};
    // The result is ignored because a refusal is as acceptable as a fit.
    ps_hints_apply(&hints, &outline, globals, mode);
  }
  ps_hints_done(&hints);
  psh_globals_destroy(globals);
  // Both objects have been released by now, so a block still live is a leak, and aborting makes
  // the fuzzer report it.
  if (!memory.live.empty()) std::abort();
  return 0;
}

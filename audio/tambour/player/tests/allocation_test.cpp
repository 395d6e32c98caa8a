// Rendering allocates nothing: once a module has started, VC_WriteBytes and the ticks it calls make no heap
// calls, with either mixer, reverb and interpolation on.
#include <gtest/gtest.h>

#include <vector>

#include "alloc_hook.h"
#include "module_writer/mod.h"
#include "tambour.h"

namespace {

TEST(Allocation, RenderingMakesNoHeapCalls) {
  Tambour_RegisterDriver(&drv_nos);
  Tambour_RegisterAllLoaders();
  mod_writer::module m;
  m.orders = {0, 0};
  m.patterns = {mod_writer::empty_pattern(4)};
  // The 64 rows step through effect numbers 0 to 15 four times with parameters from 0 to 189,
  // moving one channel along per row, so many effect handlers run while allocations are counted.
  for (int r = 0; r < 64; ++r)
    m.patterns[0][static_cast<size_t>(r * 4 + r % 4)] = {static_cast<uint16_t>(200 + r * 5), 1,
                                                         static_cast<uint8_t>(r % 16), static_cast<uint8_t>(r * 3)};
  m.samples.push_back({"s", std::vector<int8_t>(512, 30), 0, 64, 10, 100});
  auto bytes = mod_writer::write(m);
  for (uint16_t extra : {uint16_t{MODE_INTERPOLATE}, uint16_t{MODE_HIGH_QUALITY}}) {
    md_device = 0;
    md_mode = static_cast<uint16_t>(MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO | MODE_NOISE_REDUCTION | extra);
    md_reverb = 4;
    ASSERT_EQ(Tambour_Init(""), 0);
    Tambour_Module *module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 8, 0);
    ASSERT_NE(module, nullptr);
    // Wrapping keeps the ticks working if the song's two positions run out during the 200 buffers.
    module->wrap_at_end = 1;
    Player_Start(module);
    // The buffer is made before the count is read, so its own allocation is not counted.
    std::vector<int16_t> pcm(2 * 4096);
    uint64_t before = alloc_hook::allocations();
    for (int i = 0; i < 200; ++i) VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    EXPECT_EQ(alloc_hook::allocations(), before) << "mode " << md_mode;
    Player_Free(module);
    Tambour_Exit();
  }
  // The setting is global and would carry over into later tests of this program.
  md_reverb = 0;
}

}  // namespace

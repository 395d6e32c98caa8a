// Running out of memory at every allocation of the full set-up reports the failure and leaks nothing
// (the sanitizer's leak check holds the rest), and the init calls leave a cleared info behind.
#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "backends.h"
#include "lossyenc.h"

namespace {

TEST(Memory, EveryAllocationOfTheSetupCanFail) {
  struct shape {
    int channels;
    int32_t rate;
  };
  for (const shape s : {shape{2, 44100}, shape{6, 48000}, shape{1, 11025}}) {
    SCOPED_TRACE(s.rate);
    uint64_t needed = 0;
    {
      vorbis_info vi;
      vorbis_info_init(&vi);
      ASSERT_EQ(vorbis_encode_setup_vbr(&vi, s.channels, s.rate, .3f), 0);
      const uint64_t before = alloc_hook::allocations();
      ASSERT_EQ(vorbis_encode_setup_init(&vi), 0);
      needed = alloc_hook::allocations() - before;
      vorbis_info_clear(&vi);
    }
    ASSERT_GT(needed, 0u);
    for (uint64_t n = 1; n <= needed; n++) {
      vorbis_info vi;
      vorbis_info_init(&vi);
      ASSERT_EQ(vorbis_encode_setup_vbr(&vi, s.channels, s.rate, .3f), 0);
      EXPECT_EQ(alloc_hook::failing_at(n, [&] { return vorbis_encode_setup_init(&vi); }), OV_INTERNAL_ERROR) << n;
      vorbis_info_clear(&vi);
    }
  }
}

}  // namespace

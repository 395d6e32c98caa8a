// Periods and frequencies: the quoted values, the ends of the tables, and the fine-tune search's limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tambour.h"

namespace {

TEST(Periods, FrequenciesAndTheirLimits) {
  struct {
    uint16_t flags;
    uint32_t period, want;
  } cases[] = {{MODULE_LINEAR, 6144, 8363},
               {0, 428, 33452},
               {0, 0, 14317456},
               {MODULE_LINEAR, 0, 535232u << 2},
               {MODULE_LINEAR, 767, 0},  // set below from the table's formula
               {MODULE_LINEAR, 768u * 40, 0},
               {MODULE_LINEAR, 0xFFFFFFFFu, 0}};
  cases[4].want = static_cast<uint32_t>(std::floor(535232.0 * std::exp2(-767 / 768.0))) << 2;
  for (auto &c : cases) EXPECT_EQ(getfrequency(c.flags, c.period), c.want) << c.flags << " " << c.period;
  EXPECT_EQ(getlinearperiod(48, 0), (290 - 48) * 32);
  EXPECT_EQ(getlinearperiod(48, 64), (290 - 48) * 32 - 32);
  EXPECT_EQ(finetune[0], 8363);
  EXPECT_EQ(finetune[8], 7895);
  EXPECT_EQ(npertab[0], 1712);
  EXPECT_EQ(npertab[83], 14);
}

TEST(Periods, TheFineTuneSearchStopsAtTheTopNote) {
  std::memset(&of, 0, sizeof of);
  of.flags = MODULE_XM_PERIODS | MODULE_LINEAR;
  of.sample_count = 2;
  ASSERT_NE(AllocLinear(), nullptr);
  EXPECT_EQ(speed_to_finetune(16726, 0), 0);  // 8363 at fine-tune 0 is a note of its own
  speed_to_finetune(0xFFFFFFFFu, 1);  // above every note: the top note, and the search ends
  EXPECT_LE(noteindex[1], 120 - 48);
  FreeLinear();
  std::memset(&of, 0, sizeof of);
}

}  // namespace

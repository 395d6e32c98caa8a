// With only the no-sound driver registered, detection chooses it.
#include <gtest/gtest.h>

#include "tambour.h"

namespace {

TEST(NoSound, DetectionPicksItAndTheListHoldsItOnce) {
  Tambour_RegisterDriver(&drv_nos);
  // Registering the same driver again must not add a second line to the list or shift ordinals.
  Tambour_RegisterDriver(&drv_nos);
  char *info = Tambour_InfoDriver();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, " 1 Nosound Driver v3.0");
  Tambour_free(info);
  EXPECT_EQ(Tambour_DriverFromAlias("NoSound"), 1);

  // Zero asks for detection, and Tambour_Init writes the ordinal it found back to md_device.
  md_device = 0;
  ASSERT_EQ(Tambour_Init(""), 0);
  EXPECT_EQ(md_device, 1);
  EXPECT_EQ(md_driver, &drv_nos);
  ASSERT_EQ(Tambour_SetNumVoices(4, 0), 0);
  EXPECT_EQ(md_softchn, 4);
  Tambour_Exit();
  EXPECT_EQ(md_driver, &drv_nos);
}

}  // namespace

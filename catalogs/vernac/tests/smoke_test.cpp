/*
 * Looks up a msgid without binding any catalog and expects it back.
 */
#include "vernac.h"
#include <gtest/gtest.h>
TEST(Smoke, Gettext) { EXPECT_STREQ(vernac_gettext("hello"), "hello"); }

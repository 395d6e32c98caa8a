// The records callers allocate or read keep the layout the interface fixes (checked from C).
#include <gtest/gtest.h>

extern "C" int brisa_abi_mismatches(char *report);

TEST(Abi, RecordSizesAndOffsetsAreTheInterfaces) {
  static char report[16384];
  EXPECT_EQ(brisa_abi_mismatches(report), 0) << report;
}

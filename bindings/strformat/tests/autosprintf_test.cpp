// tarn::autosprintf: its conversions, copies, and the object a failed formatting leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "strformat.h"

namespace {

// Member-wise assignment would copy the owned pointer and free it twice.
static_assert(!std::is_copy_assignable_v<tarn::autosprintf>);
static_assert(std::is_copy_constructible_v<tarn::autosprintf>);

TEST(Autosprintf, FormatsOnceAndConverts) {
  const tarn::autosprintf a("%2$s-%1$d", 5, "x");
  EXPECT_EQ(static_cast<std::string>(a), "x-5");
  char *one = a, *two = a;
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, two);  // distinct copies
  EXPECT_STREQ(one, "x-5");
  EXPECT_STREQ(two, "x-5");
  delete[] one;
  EXPECT_STREQ(two, "x-5");
  delete[] two;
  EXPECT_EQ(static_cast<std::string>(a), "x-5");  // its own text stays
}

TEST(Autosprintf, CopiesAreIndependent) {
  auto *a = new tarn::autosprintf("%d%%", 99);
  const tarn::autosprintf b(*a);
  delete a;
  EXPECT_EQ(static_cast<std::string>(b), "99%");
}

TEST(Autosprintf, FailedFormattingLeavesNoText) {
  const char *gap = "%1$d %3$d";  // a gap in the positions (held in a variable, past the compiler's check)
  const tarn::autosprintf bad(gap, 1, 2, 3);
  EXPECT_EQ(static_cast<std::string>(bad), "(error in autosprintf)");
  EXPECT_EQ(static_cast<char *>(bad), nullptr);
  const tarn::autosprintf copy(bad);
  EXPECT_EQ(static_cast<std::string>(copy), "(error in autosprintf)");
  EXPECT_EQ(static_cast<char *>(copy), nullptr);
}

}  // namespace

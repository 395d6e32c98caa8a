// gcd against the Euclidean algorithm, and the bounded string functions.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "toolbase.h"

// Checks gcd against fixed values and std::gcd, and the bounded string functions against exact
// lengths, end pointers and bytes.
TEST(SmallStrings, Gcd) {
  EXPECT_EQ(gcd(12, 18), 6u);
  EXPECT_EQ(gcd(7, 0), 7u);
  EXPECT_EQ(gcd(0, 7), 7u);
  EXPECT_EQ(gcd(0, 0), 0u) << "ends, instead of looping";
  EXPECT_EQ(gcd(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
  for (uint32_t a = 0; a < 300; a++)
    for (uint32_t b = 0; b < 300; b++) ASSERT_EQ(gcd(a, b), std::gcd(a, b)) << a << " " << b;
  EXPECT_EQ(gcd(1u << 31, 3u << 20), 1u << 20);
}

TEST(SmallStrings, Bounded) {
  // The terminator is counted when it lies within the bound: "ab" gives 3, but "abc" cut at 2
  // gives 2.
  EXPECT_EQ(strnlen1("ab", 10), 3u);
  EXPECT_EQ(strnlen1("abc", 2), 2u);
  EXPECT_EQ(rpl_strnlen("abc", 2), 2u);
  EXPECT_EQ(rpl_strnlen("abc", 10), 3u);
  char d[8];
  memset(d, 'x', sizeof d);
  EXPECT_EQ(tarn_stpncpy(d, "ab", 4), d + 2);
  // The x filling shows that null padding stops at the bound of 4.
  EXPECT_EQ(memcmp(d, "ab\0\0xxxx", 8), 0);
  memset(d, 'x', sizeof d);
  EXPECT_EQ(tarn_stpncpy(d, "abcd", 2), d + 2);
  // A source longer than the bound gets no terminator.
  EXPECT_EQ(memcmp(d, "abxxxxxx", 8), 0);
}

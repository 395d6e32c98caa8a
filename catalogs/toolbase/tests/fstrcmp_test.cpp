// Fuzzy comparison against 2 * LCS / (m + n) computed here by dynamic programming, from one thread and
// from eight.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "toolbase.h"

namespace {

// The longest common subsequence of a and b, doubled and divided by the summed lengths. t[i][j]
// holds that length for the first i characters of a and the first j of b, with row and column 0
// left at zero as the base. For "kitchen" and "chicken" the subsequence is "chen", so the result
// is 8 / 14.
double lcs_ratio(const std::string &a, const std::string &b) {
  // Settled first because two empty strings would divide zero by zero below.
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1.0 : 0.0;
  std::vector<std::vector<int>> t(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); i++)
    for (size_t j = 1; j <= b.size(); j++)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return 2.0 * t[a.size()][b.size()] / static_cast<double>(a.size() + b.size());
}

std::vector<std::pair<std::string, std::string>> random_pairs(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < count; i++) {
    auto word = [&](size_t n) {
      std::string s;
      for (size_t k = 0; k < n; k++) s.push_back(static_cast<char>('a' + rng() % 4));
      return s;
    };
    std::string a = word(rng() % 60);
    std::string b = a;
    // The letter 'e' lies outside the 'a' to 'd' that word() draws from, so an edit cannot create
    // a match with a. Lengths stay equal here; the next line sometimes swaps in an unrelated word.
    for (int e = static_cast<int>(rng() % 8); e > 0 && !b.empty(); e--) b[rng() % b.size()] = 'e';
    if (rng() % 3 == 0) b = word(rng() % 60);
    pairs.emplace_back(a, b);
  }
  return pairs;
}

}  // namespace

TEST(Fstrcmp, Cases) {
  EXPECT_EQ(fstrcmp("", ""), 1.0);
  EXPECT_EQ(fstrcmp("", "x"), 0.0);
  EXPECT_EQ(fstrcmp("same", "same"), 1.0);
  EXPECT_DOUBLE_EQ(fstrcmp("abc", "abd"), 4.0 / 6);
  EXPECT_DOUBLE_EQ(fstrcmp("table", "cable"), 0.8);
  EXPECT_DOUBLE_EQ(fstrcmp("kitchen", "chicken"), 8.0 / 14);
}

TEST(Fstrcmp, ShortStringsGiveTheExactRatio) {
  for (const auto &[a, b] : random_pairs(1, 2000))
    ASSERT_DOUBLE_EQ(fstrcmp(a.c_str(), b.c_str()), lcs_ratio(a, b)) << a << " / " << b;
}

TEST(Fstrcmp, LongDifferentStringsStayInRangeAndBelowTheTruth) {
  std::mt19937 rng(7);
  std::string a, b;
  for (int i = 0; i < 3000; i++)
    a.push_back(static_cast<char>('a' + rng() % 20)), b.push_back(static_cast<char>('a' + rng() % 20));
  double r = fstrcmp(a.c_str(), b.c_str());
  EXPECT_GT(r, 0.0);
  // The slack of 1e-12 only absorbs rounding in the two divisions.
  EXPECT_LE(r, lcs_ratio(a, b) + 1e-12) << "the cut-off can only lengthen the script";
}

TEST(Fstrcmp, EightThreadsAgree) {
  auto pairs = random_pairs(2, 300);
  std::vector<double> expected;
  // Computed on one thread before the others start; afterwards pairs and expected are only read,
  // so they need no lock.
  for (const auto &[a, b] : pairs) expected.push_back(fstrcmp(a.c_str(), b.c_str()));
  std::vector<std::thread> threads;
  // One counter per thread: thread t writes mismatches[t] alone, and the sums are read after the
  // joins.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; round++)
        for (size_t i = 0; i < pairs.size(); i++)
          if (fstrcmp(pairs[i].first.c_str(), pairs[i].second.c_str()) != expected[i]) mismatches[t]++;
    });
  for (auto &t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

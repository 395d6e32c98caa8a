// Two loads at once on two threads, over a few rounds, must each give what it gives alone: the readers
// share no state between songs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace cadreltest {

// Each fingerprint loads its song and describes it; an empty description (a failed load) fails the test.
inline void expect_two_threads_agree(const std::function<std::string()> &fingerprintA,
                                     const std::function<std::string()> &fingerprintB) {
  const std::string wantA = fingerprintA(), wantB = fingerprintB();
  ASSERT_FALSE(wantA.empty());
  ASSERT_FALSE(wantB.empty());
  for (int round = 0; round < 4; ++round) {
    std::string gotA, gotB;
    std::thread t1([&] { gotA = fingerprintA(); });
    std::thread t2([&] { gotB = fingerprintB(); });
    t1.join();
    t2.join();
    EXPECT_EQ(gotA, wantA);
    EXPECT_EQ(gotB, wantB);
  }
}

}  // namespace cadreltest

// The ring buffer: the documented cases, and random writes, zero writes, reads and resizes against a deque.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "voiceproc_buffer.h"

namespace {

using Bytes = std::vector<char>;

// The bytes count up from `first`, so seq(6, 'a') is "abcdef" and a lost or swapped byte shows in
// a comparison.
Bytes seq(int n, char first) {
  Bytes b(n);
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(first + i);
  return b;
}

TEST(RingBuffer, OverwritesOldestWhenFull) {
  SpeexBuffer *b = speex_buffer_init(8);
  Bytes first = seq(6, 'a'), second = seq(6, 'A'), out(8);
  EXPECT_EQ(speex_buffer_write(b, first.data(), 6), 6);
  EXPECT_EQ(speex_buffer_read(b, out.data(), 4), 4);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), seq(4, 'a'));
  // The read left "ef", so 2 + 6 fills the 8 bytes exactly and nothing is overwritten yet.
  EXPECT_EQ(speex_buffer_write(b, second.data(), 6), 6);
  EXPECT_EQ(speex_buffer_get_available(b), 8);
  EXPECT_EQ(speex_buffer_read(b, out.data(), 8), 8);
  EXPECT_EQ(out, (Bytes{'e', 'f', 'A', 'B', 'C', 'D', 'E', 'F'}));
  speex_buffer_destroy(b);

  // Read 2 instead of 4: the second write overruns the two oldest bytes, and reading keeps the order.
  b = speex_buffer_init(8);
  speex_buffer_write(b, first.data(), 6);
  speex_buffer_read(b, out.data(), 2);
  // Here "cdef" is still unread: 4 + 6 = 10 is two more than the capacity, so c and d go and the
  // result equals the first case.
  speex_buffer_write(b, second.data(), 6);
  EXPECT_EQ(speex_buffer_get_available(b), 8);
  EXPECT_EQ(speex_buffer_read(b, out.data(), 8), 8);
  EXPECT_EQ(out, (Bytes{'e', 'f', 'A', 'B', 'C', 'D', 'E', 'F'}));
  speex_buffer_destroy(b);
}

TEST(RingBuffer, LongWriteKeepsItsLastBytesAndShortReadZeroFills) {
  SpeexBuffer *b = speex_buffer_init(8);
  Bytes ten = seq(10, 'a'), out(8, 'x');
  // The return value counts the bytes kept, not those offered: of a to j the last eight, c to j,
  // stay.
  EXPECT_EQ(speex_buffer_write(b, ten.data(), 10), 8);
  EXPECT_EQ(speex_buffer_read(b, out.data(), 8), 8);
  EXPECT_EQ(out, seq(8, 'c'));
  Bytes two = seq(2, 'p'), five(5, 'x');
  speex_buffer_write(b, two.data(), 2);
  // A short read returns the 2 bytes it found; the 'x' filling shows that the other three were
  // really written with zeros.
  EXPECT_EQ(speex_buffer_read(b, five.data(), 5), 2);
  EXPECT_EQ(five, (Bytes{'p', 'q', 0, 0, 0}));
  speex_buffer_destroy(b);
}

TEST(RingBuffer, WriteEndingAtTheEndWrapsNext) {
  SpeexBuffer *b = speex_buffer_init(8);
  Bytes a = seq(8, 'a'), c = seq(3, 'A'), out(8);
  speex_buffer_write(b, a.data(), 8);
  speex_buffer_read(b, out.data(), 8);
  // The full-size write and read leave both positions at the end of the storage, so these three
  // bytes must start again at the front.
  speex_buffer_write(b, c.data(), 3);
  EXPECT_EQ(speex_buffer_read(b, out.data(), 3), 3);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), c);
  speex_buffer_destroy(b);
}

TEST(RingBuffer, MatchesADequeModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    // Capacities run from 1 to 64 while n below runs from 0 to 79, so empty writes and writes
    // larger than the whole buffer both occur.
    int size = 1 + static_cast<int>(rng() % 64);
    SpeexBuffer *b = speex_buffer_init(size);
    std::deque<char> model;
    char next = 0;
    for (int step = 0; step < 2000; ++step) {
      const int op = static_cast<int>(rng() % 10), n = static_cast<int>(rng() % 80);
      if (op < 4) {
        Bytes data(n);
        for (char &c : data) c = ++next;
        const int taken = speex_buffer_write(b, data.data(), n);
        ASSERT_EQ(taken, std::min(n, size));
        // Only the tail of an oversized write enters the model: with n = 70 and size = 64, that is
        // data[6] to data[69].
        for (int i = n - taken; i < n; ++i) model.push_back(data[i]);
      } else if (op < 5) {
        const int taken = speex_buffer_writezeros(b, n);
        ASSERT_EQ(taken, std::min(n, size));
        model.insert(model.end(), taken, 0);
      } else if (op < 9) {
        Bytes out(n, 'x');
        const int got = speex_buffer_read(b, out.data(), n);
        ASSERT_EQ(got, std::min<int>(n, static_cast<int>(std::min<size_t>(model.size(), size))));
        while (model.size() > static_cast<size_t>(size)) model.pop_front();
        for (int i = 0; i < n; ++i) {
          if (i < got) {
            ASSERT_EQ(out[i], model.front());
            model.pop_front();
          } else {
            ASSERT_EQ(out[i], 0);
          }
        }
      } else {
        size = 1 + static_cast<int>(rng() % 64);
        // Dropping from the model's front states the rule for shrinking: the newest bytes survive.
        // Growing loses nothing.
        ASSERT_EQ(speex_buffer_resize(b, size), size);
        while (model.size() > static_cast<size_t>(size)) model.pop_front();
      }
      while (model.size() > static_cast<size_t>(size)) model.pop_front();
      // Checked after every operation, so a wrong count is caught at the step that caused it.
      ASSERT_EQ(speex_buffer_get_available(b), static_cast<int>(model.size()));
    }
    speex_buffer_destroy(b);
  }
}

}  // namespace

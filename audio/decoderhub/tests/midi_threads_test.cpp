// Two MIDI songs decoded on two threads at once give what one thread gives.
#include <gtest/gtest.h>

#include <SDL_thread.h>

#include "support/midi_songs.h"

using namespace hubtest;
using namespace miditest;

namespace {

// Decodes the two smallest songs one after the other, then again on two threads at once, and
// requires the same bytes both times. Each Job borrows its file and owns its output, so the
// threads write to no common buffer here.
struct Job {
  const bytes *file;
  bytes out;
};

int decode_job(void *arg) {
  auto *job = static_cast<Job *>(arg);
  SDL_RWops *rw = SDL_RWFromConstMem(job->file->data(), static_cast<int>(job->file->size()));
  Tone_Sample *s = Tone_NewSample(rw, "MID", nullptr, 32768);
  if (s == nullptr) return 1;
  job->out = decode_stepwise(s);
  Tone_FreeSample(s);
  return 0;
}

TEST_F(Openmsx, TwoThreadsDecodeWhatOneDoes) {
  ASSERT_GE(songs.size(), 2u);
  // Sorting moves the elements, so it must come before the Jobs take the addresses of songs[0] and
  // songs[1].
  std::sort(songs.begin(), songs.end(), [](const Song &x, const Song &y) { return x.file.size() < y.file.size(); });
  Job a{&songs[0].file, {}}, b{&songs[1].file, {}};
  ASSERT_EQ(decode_job(&a), 0);
  ASSERT_EQ(decode_job(&b), 0);
  Job a2{&songs[0].file, {}}, b2{&songs[1].file, {}};
  SDL_Thread *ta = SDL_CreateThread(decode_job, &a2);
  SDL_Thread *tb = SDL_CreateThread(decode_job, &b2);
  int ra = -1, rb = -1;
  SDL_WaitThread(ta, &ra);
  SDL_WaitThread(tb, &rb);
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(a2.out, a.out);
  EXPECT_EQ(b2.out, b.out);
}

}  // namespace

// Call sequences of a program's control thread: the sound switched off and on during play and after a pause,
// then seeks near the start, the middle and the end, skips, stops, rewinds and deletion. Every call must
// return, so each sequence runs in a child process that is killed when it overruns its deadline: a hang fails
// the test instead of holding up the suite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "movieplay.h"
#include "mpeg_video_writer.h"
#include "mpeg_writer.h"

namespace {

constexpr int kDeadlineMs = 20000;

int failed_parts() {
  const testing::TestResult *result = testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
  return failed;
}

// Runs `sequence` in a child process; a failure inside it, or a child still running at the deadline, fails
// the calling test under `name`.
template <class Sequence> void within_deadline(const std::string &name, Sequence sequence) {
  std::fflush(nullptr);
  const int failed_before = failed_parts();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sequence();
    std::exit(failed_parts() > failed_before ? 1 : 0);
  }
  int status = 0;
  for (int waited = 0; waited < kDeadlineMs; waited += 10) {
    if (waitpid(child, &status, WNOHANG) == child) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << name << ": " << (WIFEXITED(status) ? "exit status " : "signal ")
          << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
      return;
    }
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  ADD_FAILURE() << name << ": a call did not return within " << kDeadlineMs / 1000 << " s";
}

// The suite's own seed of a system stream with sound and pictures, `times` over in memory.
std::vector<uint8_t> system_both(int times) {
  std::ifstream in(TEST_SOURCE_DIR "/fuzz/corpus/video/system_both", std::ios::binary);
  const std::vector<uint8_t> one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> data;
  for (int i = 0; i < times; ++i) data.insert(data.end(), one.begin(), one.end());
  return data;
}

// Pulls the sound to its end; the bytes pulled.
long pull_to_the_end(MOVIEPLAY_Handle *h) {
  std::vector<Uint8> buffer(4096);
  long pulled = 0;
  for (int reads = 0; reads < 4096; ++reads) {
    const int n = MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size()));
    pulled += n;
    if (n < int(buffer.size())) break;
  }
  return pulled;
}

enum class Sound { On, Off, OffThenOn };
enum class Place { Start, Middle, NearTheEnd, End };

struct Case {
  const char *name;
  Sound sound;
  bool paused;
  Place place;
};

// The sequence of the fault report (play, the sound switched off, a short wait, a seek) and its neighbours,
// then the other calls that end the decoding threads; the player then still plays its sound to the end.
TEST(Sequences, SoundSwitchesAroundSeeks) {
  const std::vector<uint8_t> data = system_both(30);
  const int size = int(data.size());
  // Near the end is where the report seeked: 579 bytes before it.
  const auto position = [size](Place p) {
    return p == Place::Start ? 0 : p == Place::Middle ? size / 2 : p == Place::NearTheEnd ? size - 579 : size;
  };
  const Case cases[] = {
      {"sound on, playing, seek to the start", Sound::On, false, Place::Start},
      {"sound on, playing, seek to the middle", Sound::On, false, Place::Middle},
      {"sound on, playing, seek near the end", Sound::On, false, Place::NearTheEnd},
      {"sound on, paused, seek to the end", Sound::On, true, Place::End},
      {"sound off, playing, seek to the start", Sound::Off, false, Place::Start},
      {"sound off, playing, seek to the middle", Sound::Off, false, Place::Middle},
      {"sound off, playing, seek near the end", Sound::Off, false, Place::NearTheEnd},
      {"sound off, playing, seek to the end", Sound::Off, false, Place::End},
      {"sound off, paused, seek to the start", Sound::Off, true, Place::Start},
      {"sound off, paused, seek near the end", Sound::Off, true, Place::NearTheEnd},
      {"sound off and on, playing, seek to the middle", Sound::OffThenOn, false, Place::Middle},
      {"sound off and on, paused, seek near the end", Sound::OffThenOn, true, Place::NearTheEnd},
  };
  for (const Case &c : cases)
    within_deadline(c.name, [&] {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER), 0);
      SDL_Surface *screen = SDL_SetVideoMode(64, 48, 32, SDL_SWSURFACE);
      ASSERT_NE(screen, nullptr);
      MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(data.data()), size, nullptr, 0);
      ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
      SDL_AudioSpec spec;
      ASSERT_TRUE(MOVIEPLAY_wantedSpec(h, &spec));
      MOVIEPLAY_actualSpec(h, &spec);
      MOVIEPLAY_setdisplay(h, screen, nullptr, nullptr);
      MOVIEPLAY_play(h);
      if (c.paused) MOVIEPLAY_pause(h);
      MOVIEPLAY_enableaudio(h, c.sound == Sound::On);
      SDL_Delay(6);
      if (c.sound == Sound::OffThenOn) {
        MOVIEPLAY_enableaudio(h, 1);
        SDL_Delay(6);
      }
      MOVIEPLAY_seek(h, position(c.place));
      MOVIEPLAY_skip(h, 0.25f);
      MOVIEPLAY_stop(h);
      MOVIEPLAY_rewind(h);
      MOVIEPLAY_enableaudio(h, 1);
      if (c.paused) MOVIEPLAY_pause(h);
      MOVIEPLAY_play(h);
      EXPECT_GT(pull_to_the_end(h), 0);
      MOVIEPLAY_delete(h);
      SDL_Quit();
    });
}

// A memory source whose reads from `gate_at` on wait while the gate is closed, counting the bytes it gives.
class GatedSource {
 public:
  GatedSource(std::vector<uint8_t> data, long gate_at) : data_(std::move(data)), gate_at_(gate_at) {
    rw_ = SDL_AllocRW();
    rw_->hidden.unknown.data1 = this;
    rw_->seek = [](SDL_RWops *rw, int offset, int whence) { return self(rw)->seek(offset, whence); };
    rw_->read = [](SDL_RWops *rw, void *to, int size, int count) { return self(rw)->read(to, size, count); };
    rw_->write = [](SDL_RWops *, const void *, int, int) { return -1; };
    rw_->close = [](SDL_RWops *rw) {
      SDL_FreeRW(rw);
      return 0;
    };
  }
  SDL_RWops *rw() const { return rw_; }
  void close() { set(false); }
  void open() { set(true); }
  long bytes_read() {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_read_;
  }

 private:
  static GatedSource *self(SDL_RWops *rw) { return static_cast<GatedSource *>(rw->hidden.unknown.data1); }
  void set(bool open) {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = open;
    opened_.notify_all();
  }
  int seek(int offset, int whence) {
    std::lock_guard<std::mutex> hold(lock_);
    const long base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? at_ : long(data_.size());
    if (base + offset < 0) return -1;
    at_ = base + offset;
    return int(at_);
  }
  int read(void *to, int size, int count) {
    std::unique_lock<std::mutex> hold(lock_);
    opened_.wait(hold, [this] { return open_ || at_ < gate_at_; });
    long n = long(size) * count;
    if (n > long(data_.size()) - at_) n = at_ < long(data_.size()) ? long(data_.size()) - at_ : 0;
    if (!open_ && n > gate_at_ - at_) n = gate_at_ - at_;
    n -= n % size;
    std::memcpy(to, data_.data() + at_, size_t(n));
    at_ += n;
    bytes_read_ += n;
    return int(n / size);
  }

  std::vector<uint8_t> data_;
  long gate_at_;
  SDL_RWops *rw_ = nullptr;
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = true;
  long at_ = 0;
  long bytes_read_ = 0;
};

// The demultiplexer reads this much of its source at once when it opens it.
constexpr long kFirstBlock = 16384;

// A system stream whose four frames of sound all lie in front of pictures that reach well past the
// demultiplexer's first block.
std::vector<uint8_t> sound_in_front() {
  mpegtest::AudioParams a;
  a.kbps = 64;
  const std::vector<uint8_t> sound = mpegtest::encode_audio(a, mpegtest::tone(44100, 2, 1152 * 4, {440.0}, 0.5), 4);
  std::vector<mpegtest::Packet> packets = mpegtest::packetize(0xC0, sound, 2000, 0.0);
  mpegtest::VideoParams v;
  v.width = 64, v.height = 48;
  std::vector<mpegtest::YuvPicture> sources;
  std::vector<mpegtest::VideoPictureSpec> pictures(40);
  for (int i = 0; i < 40; ++i) {
    sources.push_back(mpegtest::pattern_picture(64, 48, i, 3.0, 2.0));
    pictures[size_t(i)].source = i;
    pictures[size_t(i)].quant = 2;
  }
  for (mpegtest::Packet &p : mpegtest::packetize(0xE0, mpegtest::encode_video(v, sources, pictures).stream, 2000, 0.0))
    packets.push_back(p);
  return mpegtest::mux_system(packets);
}

// The sound is switched off while its decoding thread still waits for data it has not seen the end of: a
// switched-off stream drops every packet, its end mark too. The thread must then neither read the data
// again and again nor keep a seek from ending it.
TEST(Sequences, SoundSwitchedOffBeforeItsDataEnd) {
  const std::vector<uint8_t> data = sound_in_front();
  ASSERT_GT(long(data.size()), 2 * kFirstBlock);
  for (bool paused : {false, true})
    within_deadline(paused ? "after a pause" : "during play", [&] {
      GatedSource source(data, kFirstBlock);
      MOVIEPLAY_Handle *h = MOVIEPLAY_new_rwops(source.rw(), nullptr, 0);
      ASSERT_EQ(MOVIEPLAY_error(h), nullptr);
      SDL_AudioSpec spec;
      ASSERT_TRUE(MOVIEPLAY_wantedSpec(h, &spec));
      MOVIEPLAY_actualSpec(h, &spec);
      // A pause waits for the picture thread, which may wait for the closed gate: the pictures stay off then.
      if (paused) MOVIEPLAY_enablevideo(h, 0);
      source.close();
      MOVIEPLAY_play(h);
      if (paused) MOVIEPLAY_pause(h);
      MOVIEPLAY_enableaudio(h, 0);
      source.open();
      SDL_Delay(200);
      // The data are read to their end once, and the demultiplexer's first block again behind it.
      EXPECT_LE(source.bytes_read(), long(data.size()) + 2 * kFirstBlock) << "the data were read over and over";
      MOVIEPLAY_seek(h, int(data.size() / 2));
      MOVIEPLAY_delete(h);
    });
}

}  // namespace

// The MODs Debian's games ship play as long as the test side counts from the file itself: orders, rows,
// speeds and tempos (F), pattern breaks (D), position jumps (B), pattern delays (EE) and loops (E6), played
// once through with backward jumps moving on, as decoderhub plays them; within 1%.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "real_files.h"
#include "tambour.h"

namespace {

// Channels named by the signature at 1080; 0 for a file that is no 31-instrument MOD.
int channels_of(const std::vector<uint8_t> &b) {
  std::string sig(b.begin() + 1080, b.begin() + 1084);
  for (const char *four : {"M.K.", "M!K!", "FLT4", "4CHN"})
    if (sig == four) return 4;
  for (const char *eight : {"FLT8", "OCTA", "CD81", "8CHN"})
    if (sig == eight) return 8;
  if (sig[1] == 'C' && sig[2] == 'H' && sig[3] == 'N' && sig[0] >= '1' && sig[0] <= '9') return sig[0] - '0';
  if (sig[2] == 'C' && sig[3] == 'H' && std::isdigit(sig[0]) && std::isdigit(sig[1]))
    return (sig[0] - '0') * 10 + (sig[1] - '0');
  return 0;
}

// Seconds the song lasts at 44100 Hz, counted tick by tick in frames as the mixer cuts them.
double counted_seconds(const std::vector<uint8_t> &b, int channels) {
  const int length = std::min<int>(b[950], 128);
  auto cell = [&](int pattern, int row, int channel) {
    return b.data() + 1084 + ((static_cast<size_t>(pattern) * 64 + static_cast<size_t>(row)) * channels + channel) * 4;
  };
  int speed = 6, tempo = 125, position = 0, row = 0;
  std::vector<int> loop_row(static_cast<size_t>(channels), 0), loop_count(static_cast<size_t>(channels), 0);
  uint64_t frames = 0;
  for (int guard = 0; position < length && guard < 1000000; ++guard) {
    int pattern = b[952 + static_cast<size_t>(position)];
    int jump = -1, break_row = -1, delay = 0, loop_to = -1;
    for (int c = 0; c < channels; ++c) {
      const uint8_t *x = cell(pattern, row, c);
      int effect = x[2] & 0x0F, p = x[3];
      if (effect == 0xF && p != 0) {
        if (p >= 33) {
          tempo = p;
        } else {
          speed = std::min(p, 32);
        }
      } else if (effect == 0xB) {
        jump = p;
      } else if (effect == 0xD) {
        break_row = (p >> 4) * 10 + (p & 0x0F);
      } else if (effect == 0xE && (p >> 4) == 0xE && delay == 0) {
        delay = p & 0x0F;
      } else if (effect == 0xE && (p >> 4) == 0x6) {
        auto ch = static_cast<size_t>(c);
        if ((p & 0x0F) == 0) {
          loop_row[ch] = row;
        } else if (loop_count[ch] == 0) {
          loop_count[ch] = p & 0x0F;
          loop_to = loop_row[ch];
        } else if (--loop_count[ch] != 0) {
          loop_to = loop_row[ch];
        }
      }
    }
    frames += uint64_t{static_cast<uint32_t>(speed * (1 + delay))} *
              (44100u * 125u / (static_cast<uint32_t>(tempo) * 50u));
    if (loop_to >= 0) {
      row = loop_to;
      continue;
    }
    if (jump >= 0 || break_row >= 0) {
      int next = jump >= 0 ? jump : position + 1;
      // Once through: a jump back, or to its own position, moves on instead.
      if (next <= position) next = position + 1;
      position = next;
      row = break_row >= 0 && break_row < 64 ? break_row : 0;
      continue;
    }
    if (++row == 64) {
      row = 0;
      ++position;
    }
  }
  return static_cast<double>(frames) / 44100.0;
}

class ModDuration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 44100;
    md_device = 0;
    md_reverb = 0;
    md_bpm = 125;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override { Tambour_Exit(); }
};

TEST_F(ModDuration, DebianModulesLastWhatTheirFilesSay) {
  auto files = testfiles::files_under(TEST_DATA_DIR "/tecnoballz-data/usr/share/games/tecnoballz/musics", ".mod");
  if (files.empty()) GTEST_SKIP() << "tecnoballz-data is not unpacked";
  int measured = 0;
  for (const std::string &path : files) {
    auto bytes = testfiles::read_file(path);
    int channels = bytes.size() > 1084 ? channels_of(bytes) : 0;
    if (channels == 0) continue;
    Tambour_DisableOutput();
    md_bpm = 125;
    Tambour_Module *m = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0);
    ASSERT_NE(m, nullptr) << path;
    m->wrap_at_end = 0;
    m->allow_backward_jumps = 0;
    Player_Start(m);
    Player_SetPosition(0);
    std::vector<int16_t> pcm(2 * 441);
    uint64_t frames = 0;
    while (Player_Active() && frames < 44100u * 900) {
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      frames += 441;
    }
    Player_Stop();
    Player_Free(m);
    double played = static_cast<double>(frames) / 44100.0, counted = counted_seconds(bytes, channels);
    EXPECT_NEAR(played, counted, counted * 0.01) << path;
    ++measured;
  }
  EXPECT_GT(measured, 0);
}

}  // namespace

// Playback through Cadrel_Read over modules made by the test-side builders: exact tick and row timing,
// the end fade, loop counts, pitch of a known sample at a known note, effects that must change what is
// heard, reads of any size giving the same bytes, seeking and position queries.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "alloc_hook.h"
#include "cadrel.h"
#include "cadrel_song.h"
#include "support/shared_writer.h"

using namespace cadreltest;

namespace {

struct SettingsGuard {
  Cadrel_Settings saved;
  SettingsGuard() { Cadrel_GetSettings(&saved); }
  ~SettingsGuard() { Cadrel_SetSettings(&saved); }
};

struct Handle {
  Cadrel_File *file = nullptr;
  explicit Handle(const bytes &image) { file = Cadrel_Load(image.data(), static_cast<int32_t>(image.size())); }
  ~Handle() { Cadrel_Unload(file); }
};

// Every DSP stage, with the hub's parameters.
constexpr int kAllStages = 31;

void Configure(int rate, int channels, int bits, int mode, int loops = 0, int flags = 0) {
  Cadrel_Settings s;
  Cadrel_GetSettings(&s);
  s.flags = flags;
  s.reverb_depth = 30;
  s.reverb_delay = 100;
  s.bass_amount = 40;
  s.bass_range = 30;
  s.surround_depth = 20;
  s.surround_delay = 20;
  s.frequency = rate;
  s.channels = channels;
  s.bits = bits;
  s.resampling_mode = mode;
  s.loop_count = loops;
  Cadrel_SetSettings(&s);
}

// A one-cycle square wave of 32 frames, looped.
ModSample Cycle() {
  ModSample s;
  for (int i = 0; i < 32; ++i) s.data.push_back(static_cast<int8_t>(i < 16 ? 100 : -100));
  s.loopStartWords = 0;
  s.loopLengthWords = 16;
  return s;
}

// One 64-row pattern; channel 0 plays sample 1 at period 428 on row 0.
ModSpec OneNote() {
  ModSpec mod;
  mod.samples = {Cycle()};
  mod.patterns.resize(1, std::vector<ModCell>(64 * 4));
  mod.patterns[0][0] = {428, 1, 0, 0};
  return mod;
}

// Up to frames stereo frames in reads of 4096 frames, to the end of the song.
std::vector<int16_t> Render(Cadrel_File *file, size_t frames) {
  std::vector<int16_t> pcm(frames * 2);
  size_t done = 0;
  while (done < pcm.size()) {
    const size_t left = pcm.size() - done;
    const int32_t want = static_cast<int32_t>((left < 8192 ? left : 8192) * 2);
    const int32_t got = Cadrel_Read(file, pcm.data() + done, want);
    if (got <= 0) break;
    done += static_cast<size_t>(got) / 2;
  }
  pcm.resize(done);
  return pcm;
}

// Rising zero crossings of the left channel.
int Crossings(const std::vector<int16_t> &pcm, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += pcm[2 * (i - 1)] < 0 && pcm[2 * i] >= 0;
  return n;
}

TEST(Player, TicksRowsAndTheEndFade) {
  SettingsGuard guard;
  Configure(44100, 2, 16, 0);
  Handle h(build_mod(OneNote()));
  ASSERT_NE(h.file, nullptr);
  std::vector<int16_t> pcm(2 * 10000);
  EXPECT_EQ(Cadrel_Read(h.file, pcm.data(), 4 * 10000), 40000);  // spans rows 0 and 1
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 1);
  EXPECT_EQ(Cadrel_Read(h.file, pcm.data(), 4 * 584), 4 * 584);  // frame 10584 ends row 1
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 1);
  EXPECT_EQ(Cadrel_Read(h.file, pcm.data(), 4), 4);  // one frame starts row 2
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 2);
  EXPECT_EQ(Cadrel_GetCurrentSpeed(h.file), 6);
  EXPECT_EQ(Cadrel_GetCurrentTempo(h.file), 125);
  EXPECT_EQ(Cadrel_GetPlayingChannels(h.file), 1);

  // The rest of 64 rows of 5292 frames, then 4410 frames of fade: the read ends there and leaves silence
  // after it; then 0.
  const size_t rest = 64 * 5292 - 10585;
  std::vector<int16_t> tail(2 * (rest + 4410 + 100), 1);
  EXPECT_EQ(Cadrel_Read(h.file, tail.data(), static_cast<int32_t>(tail.size() * 2)),
            static_cast<int32_t>((rest + 4410) * 4));
  bool soundBeforeEnd = false;
  for (size_t i = 2 * (rest - 100); i < 2 * rest; ++i) soundBeforeEnd |= tail[i] != 0;
  EXPECT_TRUE(soundBeforeEnd);
  for (size_t i = 2 * (rest + 4410); i < tail.size(); ++i) ASSERT_EQ(tail[i], 0) << i;
  EXPECT_EQ(Cadrel_Read(h.file, pcm.data(), 400), 0);
}

TEST(Player, SpeedAndTempoOnTheFirstRowApplyToItsFirstTick) {
  SettingsGuard guard;
  Configure(44100, 2, 16, 0);
  ModSpec mod = OneNote();
  mod.patterns[0][1] = {0, 0, 0xF, 3};  // speed 3
  mod.patterns[0][2] = {0, 0, 0xF, 250};  // tempo 250: 441 frames a tick
  Handle h(build_mod(mod));
  ASSERT_NE(h.file, nullptr);
  std::vector<int16_t> pcm(2 * 1323);
  Cadrel_Read(h.file, pcm.data(), 4 * 1323);
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 0);
  Cadrel_Read(h.file, pcm.data(), 4);
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 1);
  EXPECT_EQ(Cadrel_GetCurrentSpeed(h.file), 3);
  EXPECT_EQ(Cadrel_GetCurrentTempo(h.file), 250);
}

TEST(Player, ProTrackerPitch) {
  SettingsGuard guard;
  for (int mode = 0; mode < 4; ++mode) {
    Configure(44100, 2, 16, mode);
    Handle h(build_mod(OneNote()));
    ASSERT_NE(h.file, nullptr);
    const auto pcm = Render(h.file, 44100 * 2);
    // 14187580 / (4 x 428) Hz over a 32-frame cycle: 258.98 cycles a second.
    EXPECT_NEAR(Crossings(pcm, 44100, 88200), 259, 1) << "mode " << mode;
  }
}

TEST(Player, RatesFrom4000To192000) {
  SettingsGuard guard;
  for (int rate : {4000, 8000, 22050, 48000, 96000, 192000}) {
    Configure(rate, 2, 16, 2);
    Handle h(build_mod(OneNote()));
    ASSERT_NE(h.file, nullptr);
    const auto pcm = Render(h.file, static_cast<size_t>(rate));
    EXPECT_NEAR(Crossings(pcm, 0, pcm.size() / 2), 259, 2) << rate;
  }
}

TEST(Player, EffectsChangeWhatIsHeard) {
  SettingsGuard guard;
  Configure(44100, 2, 16, 0);
  auto loudness = [](const std::vector<int16_t> &pcm, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += std::abs(pcm[i]);
    return sum / static_cast<double>(2 * (to - from));
  };
  // C20 halves the volume.
  ModSpec quiet = OneNote();
  quiet.patterns[0][0].effect = 0xC;
  quiet.patterns[0][0].param = 0x20;
  Handle loud(build_mod(OneNote())), half(build_mod(quiet));
  const auto a = Render(loud.file, 5000), b = Render(half.file, 5000);
  EXPECT_NEAR(loudness(b, 1000, 5000) / loudness(a, 1000, 5000), 0.5, 0.02);
  // A portamento up raises the pitch row by row; an arpeggio adds higher notes.
  ModSpec slide = OneNote();
  for (int r = 1; r < 64; ++r) slide.patterns[0][r * 4] = {0, 0, 0x1, 0x08};
  Handle up(build_mod(slide));
  const auto c = Render(up.file, 44100 * 2);
  EXPECT_GT(Crossings(c, 44100, 88200), 259 + 100);
  // Note cut ECx silences the voice at tick x.
  ModSpec cut = OneNote();
  cut.patterns[0][0].effect = 0xE;
  cut.patterns[0][0].param = 0xC2;
  Handle cutHandle(build_mod(cut));
  const auto d = Render(cutHandle.file, 5292);
  EXPECT_GT(loudness(d, 100, 1764), 1000);
  EXPECT_LT(loudness(d, 1764 + 200, 5292), 10);
}

TEST(Player, LoopCounts) {
  SettingsGuard guard;
  ModSpec mod = OneNote();
  mod.patterns[0][63 * 4 + 1] = {0, 0, 0xB, 0};  // the last row jumps back to order 0
  const bytes image = build_mod(mod);
  const size_t pass = 64 * 5292;
  for (int loops : {0, 2}) {
    Configure(44100, 2, 16, 0, loops);
    Handle h(image);
    const auto pcm = Render(h.file, pass * 5);
    EXPECT_EQ(pcm.size() / 2, pass * (loops + 1) + 4410) << loops;
  }
  Configure(44100, 2, 16, 0, -1);
  Handle forever(image);
  EXPECT_EQ(Render(forever.file, pass * 4).size(), pass * 4 * 2);
}

TEST(Player, ReadSizesGiveTheSameBytes) {
  SettingsGuard guard;
  ModSpec mod = OneNote();
  for (int r = 1; r < 64; ++r)
    mod.patterns[0][r * 4 + 1] = {r % 2 ? uint16_t(0) : mod_period(40 + r % 30), 1, 0x4, 0x48};
  const bytes image = build_mod(mod);
  for (int flags : {0, kAllStages}) {
    Configure(44100, 2, 16, 3, 0, flags);
    std::vector<std::vector<uint8_t>> outputs;
    for (int frames : {1, 7, 512, 65536}) {
      Handle h(image);
      std::vector<uint8_t> all, chunk(static_cast<size_t>(frames) * 4);
      for (;;) {
        const int32_t got = Cadrel_Read(h.file, chunk.data(), static_cast<int32_t>(chunk.size()));
        if (got <= 0) break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + got);
        if (all.size() > 64 * 5292 * 4 + 8820 * 4) break;
      }
      all.resize(64 * 5292 * 4);
      outputs.push_back(all);
    }
    for (size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], outputs[0]) << i << " " << flags;
  }
}

TEST(Player, DspStagesChangeTheMixAndSettingsReachSongsAtTheNextBlock) {
  SettingsGuard guard;
  const bytes image = build_mod(OneNote());
  Configure(44100, 2, 16, 2);
  Handle dry(image);
  const std::vector<int16_t> plain = Render(dry.file, 20000);
  for (int stage : {0x02, 0x04, 0x08, 0x10}) {
    Configure(44100, 2, 16, 2, 0, stage);
    Handle wet(image);
    EXPECT_NE(Render(wet.file, 20000), plain) << stage;
  }
  // A song loaded dry takes the surround from its next block on, its earlier frames unchanged.
  Configure(44100, 2, 16, 2);
  Handle late(image);
  std::vector<int16_t> before = Render(late.file, 10000);
  EXPECT_EQ(before, std::vector<int16_t>(plain.begin(), plain.begin() + 20000));
  Configure(44100, 2, 16, 2, 0, 0x10);
  const std::vector<int16_t> after = Render(late.file, 10000);
  EXPECT_NE(after, std::vector<int16_t>(plain.begin() + 20000, plain.end()));
  // Surround only: the two sides differ around a mid signal the dry render does not have.
  bool sides = false;
  for (size_t f = 0; f < 10000; ++f) sides |= after[2 * f] != after[2 * f + 1];
  EXPECT_TRUE(sides);
}

TEST(Player, SeekAndOrders) {
  SettingsGuard guard;
  Configure(44100, 2, 16, 0);
  ModSpec mod = OneNote();
  mod.orders = {0, 0, 0};
  mod.patterns[0][32 * 4] = {428, 1, 0, 0};
  Handle h(build_mod(mod));
  ASSERT_NE(h.file, nullptr);
  const int32_t total = Cadrel_GetLength(h.file);  // 192 rows x 120 ms = 23.04 s
  EXPECT_EQ(total, 23000);
  // 10 s is row 10000 x 192 / 23000 = 83 of the order list: order 1, row 19, back to the note on row 0.
  Cadrel_Seek(h.file, 10000);
  std::vector<int16_t> pcm(2);
  Cadrel_Read(h.file, pcm.data(), 4);
  EXPECT_EQ(Cadrel_GetCurrentOrder(h.file), 1);
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 0);
  Cadrel_Seek(h.file, 12000);  // row 100: order 1, row 36, back to row 32
  Cadrel_Read(h.file, pcm.data(), 4);
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 32);
  Cadrel_SeekOrder(h.file, 2);
  Cadrel_Read(h.file, pcm.data(), 4);
  EXPECT_EQ(Cadrel_GetCurrentOrder(h.file), 2);
  EXPECT_EQ(Cadrel_GetCurrentRow(h.file), 0);
  Cadrel_Seek(h.file, -5);
  Cadrel_Read(h.file, pcm.data(), 4);
  EXPECT_EQ(Cadrel_GetCurrentOrder(h.file), 0);
  EXPECT_EQ(Cadrel_GetCurrentPattern(h.file), 0);
  Cadrel_SetMasterVolume(h.file, 1000);
  EXPECT_EQ(Cadrel_GetMasterVolume(h.file), 512);
  Cadrel_SetMasterVolume(h.file, 0);
  EXPECT_EQ(Cadrel_GetMasterVolume(h.file), 1);
}

TEST(Player, OutputFormatsHoldTheSixteenBitValues) {
  SettingsGuard guard;
  const bytes image = build_mod(OneNote());
  Configure(44100, 2, 16, 2);
  Handle base(image);
  std::vector<int16_t> ref(2 * 6000);
  Cadrel_Read(base.file, ref.data(), static_cast<int32_t>(ref.size() * 2));
  Configure(44100, 2, 32, 2);
  Handle wide(image);
  std::vector<int32_t> w(2 * 6000);
  Cadrel_Read(wide.file, w.data(), static_cast<int32_t>(w.size() * 4));
  Configure(44100, 2, 8, 2);
  Handle narrow(image);
  std::vector<uint8_t> n(2 * 6000);
  Cadrel_Read(narrow.file, n.data(), static_cast<int32_t>(n.size()));
  Configure(44100, 4, 16, 2);
  Handle quad(image);
  std::vector<int16_t> q(4 * 6000);
  Cadrel_Read(quad.file, q.data(), static_cast<int32_t>(q.size() * 2));
  for (size_t i = 0; i < ref.size(); ++i) {
    ASSERT_EQ(static_cast<int16_t>(w[i] >> 16), ref[i]) << i;
    ASSERT_EQ(n[i], static_cast<uint8_t>((ref[i] >> 8) + 128)) << i;
  }
  for (size_t f = 0; f < 6000; ++f) {
    ASSERT_EQ(q[4 * f], ref[2 * f]);
    ASSERT_EQ(q[4 * f + 1], ref[2 * f + 1]);
    ASSERT_EQ(q[4 * f + 2], ref[2 * f]);
    ASSERT_EQ(q[4 * f + 3], ref[2 * f + 1]);
  }
}

TEST(Player, ReadsAllocateNothing) {
  SettingsGuard guard;
  Configure(44100, 4, 16, 3, 2, kAllStages);
  ModSpec mod = OneNote();
  for (int r = 1; r < 64; ++r) mod.patterns[0][r * 4 + r % 4] = {mod_period(40 + r % 30), 1, 0x4, 0x48};
  mod.patterns[0][63 * 4 + 1] = {0, 0, 0xB, 0};
  Handle h(build_mod(mod));
  ASSERT_NE(h.file, nullptr);
  std::vector<int16_t> pcm(4 * 4096);
  const uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 300; ++i) Cadrel_Read(h.file, pcm.data(), static_cast<int32_t>(pcm.size() * 2));
  Cadrel_Seek(h.file, 3000);
  Cadrel_Read(h.file, pcm.data(), static_cast<int32_t>(pcm.size() * 2));
  // New DSP settings resize the song's delay lines in place.
  Configure(44100, 4, 16, 1, 2, 0x04);
  Cadrel_Read(h.file, pcm.data(), static_cast<int32_t>(pcm.size() * 2));
  EXPECT_EQ(alloc_hook::allocations(), before);
}

TEST(Player, SongsOnTwoThreadsOrInterleavedRenderAsAlone) {
  SettingsGuard guard;
  Configure(44100, 2, 16, 3, 0, kAllStages);
  ModSpec other = OneNote();
  other.patterns[0][0].period = mod_period(50);
  const bytes first = build_mod(OneNote()), second = build_mod(other);
  auto alone = [](const bytes &image) {
    Handle h(image);
    return Render(h.file, 60000);
  };
  const auto a = alone(first), b = alone(second);
  std::vector<int16_t> ta, tb;
  std::thread one([&] { ta = alone(first); }), two([&] { tb = alone(second); });
  one.join();
  two.join();
  EXPECT_EQ(ta, a);
  EXPECT_EQ(tb, b);
  Handle x(first), y(second);
  std::vector<int16_t> ia, ib;
  for (int i = 0; i < 15; ++i) {
    const auto pa = Render(x.file, 4000), pb = Render(y.file, 4000);
    ia.insert(ia.end(), pa.begin(), pa.end());
    ib.insert(ib.end(), pb.begin(), pb.end());
  }
  EXPECT_EQ(ia, a);
  EXPECT_EQ(ib, b);
}

// Loads on several threads at once each apply the settings record, its output format included: the first
// ones find the process-wide settings different and write them, which must not race.
TEST(Player, LoadsOnManyThreadsApplyTheSettingsInTurn) {
  SettingsGuard guard;
  const bytes image = build_mod(OneNote());
  for (int rate : {22050, 48000}) {
    Configure(rate, 2, 16, 2, 0, kAllStages);  // the format waits for the next load
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
          Handle h(image);
          loaded += h.file != nullptr && Cadrel_GetLength(h.file) == 8000;
        }
      });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(loaded, 12);
    EXPECT_EQ(CSoundFile::gdwMixingFreq, static_cast<uint32_t>(rate));
  }
}

}  // namespace

namespace {

TEST(Player, VeryHighLoadShedsVoicesFromTheTop) {
  auto song = std::make_unique<CSoundFile>();
  for (_MODCHANNEL &v : song->channels) v.length = v.position = 100;
  auto playing = [&](uint32_t i) { return song->channels[i].length != 0; };
  song->CheckCPUUsage(150);  // counts as 100; the first very high figure only marks the song
  EXPECT_EQ(CSoundFile::gnCPUUsage, 100u);
  EXPECT_TRUE(song->songFlags & SongCpuVeryHigh);
  EXPECT_TRUE(playing(127));
  song->CheckCPUUsage(99);  // each stopped voice takes 2 off the figure until it is below 94
  EXPECT_FALSE(playing(127) || playing(126) || playing(125));
  EXPECT_TRUE(playing(124));
  EXPECT_EQ(song->channels[126].position, 0u);
  song->CheckCPUUsage(92);
  EXPECT_TRUE(song->songFlags & SongCpuVeryHigh);
  EXPECT_TRUE(playing(124));
  for (uint32_t i = 8; i < MaxVoices; ++i) song->channels[i].length = 0;
  song->CheckCPUUsage(100);  // voices below 7 are never stopped
  EXPECT_FALSE(playing(7));
  for (uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(playing(i)) << i;
  song->CheckCPUUsage(89);
  EXPECT_FALSE(song->songFlags & SongCpuVeryHigh);
  CSoundFile::gnCPUUsage = 0;
}

}  // namespace

namespace {

// Whole renders with the DSP stage off, as FNV-1a hashes pinned from the renderer before its DSP stage and
// vector kernels existed: neither may change a byte of them.
TEST(Player, DspOffRendersStayAsTheyWere) {
  SettingsGuard guard;
  ModSpec mod = OneNote();
  ModSample saw;
  for (int i = 0; i < 400; ++i) saw.data.push_back(static_cast<int8_t>((i * 7) % 256 - 128));
  mod.samples.push_back(saw);
  for (int r = 1; r < 64; ++r) {
    mod.patterns[0][r * 4 + 1] = {r % 2 ? uint16_t(0) : mod_period(40 + r % 30), 1, 0x4, 0x48};
    if (r % 5 == 0) mod.patterns[0][r * 4 + 2] = {mod_period(50 + r % 20), 2, 0xA, 0x03};
    if (r % 7 == 0) mod.patterns[0][r * 4 + 3] = {mod_period(45 + r % 12), 1, 0x3, 0x10};
  }
  const bytes image = build_mod(mod);
  const uint64_t expected[] = {0xc6f85a5c414ba430ull, 0x32e5e21626a79934ull, 0xf9e170b670068b7aull,
                               0xd2e3b1f438b31926ull};
  for (int mode = 0; mode < 4; ++mode) {
    Configure(44100, 2, 16, mode);
    Handle h(image);
    std::vector<uint8_t> chunk(4096 * 4);
    uint64_t hash = 1469598103934665603ull;
    int32_t last = 0;
    // The read that reaches the end returns the song's last bytes and leaves silence after them: hashed
    // whole, the reads give the pinned renders.
    for (int32_t got; (got = Cadrel_Read(h.file, chunk.data(), static_cast<int32_t>(chunk.size()))) > 0;) {
      for (size_t i = 0; i < chunk.size(); ++i) hash = (hash ^ chunk[i]) * 1099511628211ull;
      last = got;
    }
    EXPECT_LT(last, static_cast<int32_t>(chunk.size())) << "mode " << mode;
    EXPECT_EQ(hash, expected[mode]) << "mode " << mode;
  }
}

}  // namespace

// What the tests of each module format share: a started library, loading from bytes, the UNI bytes of one
// row, the loader that recognises a file, header cuts, and the length of a song played once through, in ticks and in
// frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "seed_file.h"
#include "tambour.h"

namespace loader_test {

// Ticks the player is called for while the song plays, the one that ends it included; ticks after the end
// are not counted, so the count does not depend on how many frames a read asks for.
inline int song_ticks = 0;
inline void counting_tick() {
  if (Player_Active()) ++song_ticks;
  Player_HandleTick();
}

// The test side's count of frames: `ticks` ticks at `tempo` BPM, 44100 Hz.
inline uint64_t frames_of(int ticks, int tempo) { return uint64_t(ticks) * (44100u * 125u / (50u * tempo)); }

// Every record in the order the loaders are tried.
inline std::vector<Tambour_Loader *> test_order() {
  return {&load_669, &load_amf, &load_asy, &load_dsm, &load_far, &load_gdm, &load_gt2, &load_it,  &load_imf, &load_mod,
          &load_med, &load_mtm, &load_okt, &load_s3m, &load_stm, &load_stx, &load_ult, &load_uni, &load_xm,  &load_m15};
}

// The first loader whose Test accepts the bytes, or null.
inline Tambour_Loader *recognised_by(const std::vector<uint8_t> &bytes) {
  Tambour_Reader *reader = _tb_new_mem_reader(bytes.data(), static_cast<int32_t>(bytes.size()));
  Tambour_Reader *saved = modreader;
  modreader = reader;
  Tambour_Loader *found = nullptr;
  for (Tambour_Loader *l : test_order()) {
    reader->Seek(reader, 0, SEEK_SET);
    if (l->Test()) {
      found = l;
      break;
    }
  }
  modreader = saved;
  _tb_delete_mem_reader(reader);
  return found;
}

// The fuzz corpora's seeds of a format are its test songs: run the tests with TAMBOUR_SEED_DIR set to the
// corpus folder to write them again. A seed named `<format>_...` goes to that format's loader's corpus.
inline void offer_seed(const char *name, const std::vector<uint8_t> &bytes) {
  const char *dir = std::getenv("TAMBOUR_SEED_DIR");
  if (dir == nullptr) return;
  std::string format(name);
  format = format.substr(0, format.find('_'));
  testsupport::write_seed(std::string(dir) + "/" + format + "_load", name, {}, bytes);
}

class LoaderTest : public ::testing::Test {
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
  void TearDown() override {
    Player_Free(module);
    module = nullptr;
    Tambour_RegisterPlayer(Player_HandleTick);
    Tambour_Exit();
  }
  Tambour_Module *load(const std::vector<uint8_t> &bytes, int curious = 0) {
    Player_Free(module);
    Tambour_errno = 0;
    module = Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, curious);
    return module;
  }
  // A hostile case's file, offered to the fuzz corpus as `<format>_hostile_<index>` when it is small.
  Tambour_Module *load_hostile(const char *format, long index, const std::vector<uint8_t> &bytes) {
    if (bytes.size() <= 16384) offer_seed((std::string(format) + "_hostile_" + std::to_string(index)).c_str(), bytes);
    return load(bytes);
  }
  // The opcodes and operands of one row of one channel, without the row's length byte.
  std::vector<uint8_t> row(int pattern, int channel, int r) const {
    uint16_t track = module->patterns[pattern * module->channel_count + channel];
    if (track >= module->track_count) return {0xEE};  // names no track
    uint8_t *group = UniFindRow(module->tracks[track], static_cast<uint16_t>(r));
    std::vector<uint8_t> out;
    if (group != nullptr) out.assign(group + 1, group + (*group & 0x1F));
    return out;
  }
  // Starts the module as decoderhub does: once through, no backward jumps.
  void start_once() {
    module->extended_speed = 1;
    module->wrap_at_end = 0;
    module->allow_backward_jumps = 0;
    Player_Start(module);
    Player_SetPosition(0);
  }
  // Plays the module once through and gives the ticks it took, the one whose row advance ends the song included.
  int ticks_to_end() {
    song_ticks = 0;
    Tambour_RegisterPlayer(counting_tick);
    start_once();
    std::vector<int16_t> pcm(2 * 2048);
    for (int reads = 0; Player_Active() && reads < 200000; ++reads)
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    song_ended = !Player_Active();
    Player_Stop();
    Tambour_RegisterPlayer(Player_HandleTick);
    return song_ticks;
  }
  // Plays the module once through and gives the ticks it played before the one that ends the song.
  int play_once() {
    int ticks = ticks_to_end();
    return song_ended ? ticks - 1 : ticks;
  }
  // The song still plays after `frames` frames from its start and has ended one frame later.
  ::testing::AssertionResult ends_after(uint64_t frames) {
    start_once();
    std::vector<int16_t> pcm(2 * 4096);
    for (uint64_t done = 0; done < frames;) {
      uint32_t n = static_cast<uint32_t>(frames - done < 4096 ? frames - done : 4096);
      VC_WriteBytes(pcm.data(), n * 4);
      done += n;
    }
    bool playing = Player_Active();
    VC_WriteBytes(pcm.data(), 4);
    bool ended = !Player_Active();
    Player_Stop();
    if (playing && ended) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (playing ? "still playing a frame later" : "ended before");
  }
  // Every prefix shorter than `size` fails with `want(length)`, leaving the caller's reader at 0.
  void expect_cuts_fail(const std::vector<uint8_t> &bytes, size_t size, const std::function<int(size_t)> &want) {
    for (size_t n = 0; n < size && n < bytes.size(); ++n) {
      Tambour_Reader *reader = _tb_new_mem_reader(bytes.data(), static_cast<int32_t>(n));
      Tambour_errno = 0;
      Tambour_Module *m = Player_LoadGeneric(reader, 64, 0);
      EXPECT_EQ(m, nullptr) << n;
      EXPECT_EQ(Tambour_errno, want(n)) << n;
      EXPECT_EQ(reader->Tell(reader), 0) << n;
      Player_Free(m);
      _tb_delete_mem_reader(reader);
    }
  }
  // Every track a pattern names holds that pattern's rows: exactly, or at least where the format stores
  // tracks of a fixed length.
  void expect_tracks_hold_their_rows(bool exactly) {
    for (int p = 0; p < module->pattern_count; ++p) {
      for (int c = 0; c < module->channel_count; ++c) {
        uint16_t t = module->patterns[p * module->channel_count + c];
        if (t >= module->track_count || module->tracks[t] == nullptr) continue;
        int rows = 0;
        while (rows < 1024 && UniFindRow(module->tracks[t], static_cast<uint16_t>(rows)) != nullptr) ++rows;
        if (exactly) {
          EXPECT_EQ(rows, module->pattern_rows[p]) << p << "/" << c;
        } else {
          EXPECT_GE(rows, module->pattern_rows[p]) << p << "/" << c;
        }
      }
    }
  }
  // Loads and plays a module that a hostile change left loadable: every index it holds names something.
  void expect_sound(const char *name) {
    for (int i = 0; i < module->position_count; ++i) EXPECT_LT(module->positions[i], module->pattern_count) << name;
    // 0xFFFF is the player's own "no track" (DSMI AMF keeps it).
    for (int i = 0; i < module->pattern_count * module->channel_count; ++i)
      EXPECT_TRUE(module->patterns[i] == 0xFFFF || module->patterns[i] < module->track_count) << name << " " << i;
    module->wrap_at_end = 0;
    Player_Start(module);
    std::vector<int16_t> pcm(2 * 4410);
    VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
    Player_Stop();
  }
  Tambour_Module *module = nullptr;
  bool song_ended = false;  // whether the last ticks_to_end saw the song end
};

}  // namespace loader_test

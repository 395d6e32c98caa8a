// What the MIDI decoder's tests share: a hub started in a working folder with its own patchsynth.cfg, the
// openttd-openmsx songs and a freepats configuration over the unpacked packages, and the song length a file's
// own tempo map gives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "real_files.h"
#include "support/hub_fixture.h"
#include "support/midi_writers.h"

namespace miditest {

using hubtest::bytes;
namespace fs = std::filesystem;

// The song length in frames from the file's own tempo map, timed like the reader: 16.16 frames per tick,
// a tempo change applying after its tick, time counted from the first note-on to the last event the
// reader keeps in its list (notes, the controllers it reads, programs, bends, tempos; a track's end only
// where a note of that track still sounds, which it lets go).
inline int64_t tempo_map_length(const bytes &f, int rate) {
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | f[at + i];
    return v;
  };
  const int division = static_cast<int>(be(12, 2));
  std::map<int64_t, uint32_t> tempos;  // tick -> tempo (the last at a tick wins)
  int64_t first_note = -1, last = 0;
  size_t at = 8 + be(4, 4);
  for (uint32_t t = 0; t < be(10, 2); ++t) {
    const size_t end = at + 8 + be(at + 4, 4);
    size_t p = at + 8;
    int64_t tick = 0;
    uint8_t status = 0;
    std::set<int> sounding;  // channel x 128 + key
    auto vlq = [&] {
      uint32_t v = 0;
      uint8_t b;
      do {
        b = f[p++];
        v = v << 7 | (b & 0x7F);
      } while (b & 0x80);
      return v;
    };
    while (p < end) {
      tick += vlq();
      uint8_t b = f[p];
      if (b == 0xFF) {
        const uint8_t type = f[p + 1];
        p += 2;
        const uint32_t n = vlq();
        if (type == 0x2F) {
          if (!sounding.empty()) last = std::max(last, tick);
          break;
        }
        if (type == 0x51) {
          tempos[tick] = static_cast<uint32_t>(be(p, 3));
          last = std::max(last, tick);
        }
        p += n;
        continue;
      }
      if (b == 0xF0 || b == 0xF7) {
        ++p;
        p += vlq();
        continue;
      }
      if (b & 0x80) {
        status = b;
        ++p;
      }
      const int kind = (status >> 4) & 7;
      const uint8_t d1 = f[p++];
      uint8_t d2 = 0;
      if (kind != 4 && kind != 5) d2 = f[p++];
      bool node = kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 6;
      if (kind == 3)
        node = d1 == 0 || d1 == 6 || d1 == 7 || d1 == 10 || d1 == 11 || (d1 == 32 && d2 == 0) || d1 == 64 ||
               d1 == 120 || d1 == 121 || d1 == 123;
      if (kind == 1 && (first_note < 0 || tick < first_note)) first_note = tick;
      const int key = (status & 0x0F) * 128 + (d1 & 0x7F);
      if (kind == 1 && d2 != 0) sounding.insert(key);
      if (kind == 0 || (kind == 1 && d2 == 0)) sounding.erase(key);
      if (kind == 3 && (d1 == 120 || d1 == 123))
        std::erase_if(sounding, [&](int k) { return k / 128 == (status & 0x0F); });
      if (node) last = std::max(last, tick);
    }
    at = end;
  }
  if (first_note < 0) return 0;
  int64_t whole = 0, fraction = 0, from = first_note;
  uint32_t tempo = 500000;
  for (const auto &[tick, value] : tempos) {
    if (tick > from && tick <= last) {
      const auto v = static_cast<int64_t>(tempo * static_cast<double>(rate) * 0.065536 / division);
      whole += (v >> 16) * (tick - from);
      fraction += (v & 0xFFFF) * (tick - from);
      from = tick;
    }
    if (tick <= last) tempo = value;
  }
  const auto v = static_cast<int64_t>(tempo * static_cast<double>(rate) * 0.065536 / division);
  whole += (v >> 16) * (last - from);
  fraction += (v & 0xFFFF) * (last - from);
  return whole + (fraction >> 16);
}

// Runs each test between Tone_Init and Tone_Quit in a working folder whose patchsynth.cfg is `config`.
class Midi : public ::testing::Test {
 protected:
  void start(const std::string &config) {
    scratch.write_text("patchsynth.cfg", config);
    old = fs::current_path();
    fs::current_path(scratch.dir);
    ASSERT_EQ(Tone_Init(), 1);
    inited = true;
  }
  void TearDown() override {
    if (inited) Tone_Quit();
    if (!old.empty()) fs::current_path(old);
  }
  std::string sine_config() {
    const auto p = scratch.write("sine.pat", midiw::gf1({midiw::sine_sample()}));
    return "bank 0\n0 " + p.string() + "\n";
  }
  midiw::Scratch scratch;
  fs::path old;
  bool inited = false;
};

struct Song {
  std::string path;
  bytes file;
};

inline std::vector<Song> openmsx_songs() {
  std::vector<Song> out;
  for (const std::string &p : testfiles::files_under(std::string(TEST_DATA_DIR) + "/openttd-openmsx", ".mid", true))
    out.push_back({p, testfiles::read_file(p)});
  return out;
}

inline std::string freepats_config() {
  const fs::path root = fs::path(TEST_DATA_DIR) / "freepats";
  const std::string cfg = testfiles::package_config(root.string(), "freepats.cfg");
  if (cfg.empty()) return "";
  return "dir " + (root / "usr/share/midi/freepats").string() + "\nsource " + cfg + "\n";
}

class Openmsx : public Midi {
 protected:
  void SetUp() override {
    songs = openmsx_songs();
    if (songs.empty()) GTEST_SKIP() << "openttd-openmsx not unpacked (scripts/fetch-test-data)";
    const std::string cfg = freepats_config();
    if (cfg.empty()) GTEST_SKIP() << "freepats not unpacked (scripts/fetch-test-data)";
    start(cfg);
  }
  std::vector<Song> songs;
};

}  // namespace miditest

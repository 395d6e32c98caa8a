// cadrel's rendering speed: 44.1 kHz stereo 16-bit over Debian's game modules, as times real time per
// resampling mode (geometric mean and the slowest module), in reads of one frame, under new-note-action
// stress with 128 voices, and the time of one 512-frame Cadrel_Read.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "suite_bench.h"

namespace fs = std::filesystem;

namespace {

// Reads the module images into memory once, then runs four stages over the same list: renders of
// up to a minute per resampling mode, one-frame reads, singly timed reads and the voice stress.
// Configure changes process-wide settings, so it has to run before the loads of the stage it is
// meant for; the last two stages share one call. Loading stays outside the clock, and speeds are
// averaged as logarithms to give geometric means.
std::vector<std::vector<uint8_t>> Modules() {
  const char *packages[] = {"pingus-data",      "bomberclone-data", "tecnoballz-data",
                            "circuslinux-data", "njam-data",        "ceferino-data"};
  std::vector<fs::path> paths;
  for (const char *package : packages) {
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(fs::path(TEST_DATA_DIR) / package, ec)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (e.is_regular_file() && (ext == ".it" || ext == ".s3m" || ext == ".xm" || ext == ".mod"))
        paths.push_back(e.path());
    }
  }
  // Directory walks come in no fixed order; sorting makes the modules run in the same order each
  // time.
  std::sort(paths.begin(), paths.end());
  std::vector<std::vector<uint8_t>> images;
  for (const auto &p : paths) {
    std::ifstream in(p, std::ios::binary);
    images.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return images;
}

// Seconds of audio per second of rendering over at most 60 s of the song.
double TimesRealTime(const std::vector<uint8_t> &image) {
  Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
  if (f == nullptr) return 0;
  std::vector<int16_t> pcm(2 * 4096);
  size_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  // A frame is 4 bytes, two 16-bit channels, hence got / 4. The limit is checked between reads, so
  // full reads stop after 646 of them, at 2,646,016 frames, 16 past the minute; the speed uses the
  // frames really rendered.
  for (int32_t got; frames < 44100u * 60 && (got = Cadrel_Read(f, pcm.data(), 4 * 4096)) > 0;) frames += got / 4;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Cadrel_Unload(f);
  return frames / 44100.0 / seconds;
}

void Configure(int mode, int flags) {
  Cadrel_Settings s;
  Cadrel_GetSettings(&s);
  // The values follow the field order of Cadrel_Settings. The 2 channels and 16 bits fix the
  // 4-byte frame that the read loops count with, so they must change together. The final 0 is
  // loop_count: backward jumps are not followed, so a looping song ends instead of repeating until
  // the limit.
  s = {flags, 2, 16, 44100, mode, 30, 100, 40, 30, 20, 20, 0};
  Cadrel_SetSettings(&s);
}

}  // namespace

int main() {
  const auto images = Modules();
  if (images.empty()) return 0;
  const char *names[] = {"nearest", "linear", "cubic spline", "windowed FIR"};
  for (int mode = 0; mode < 5; ++mode) {
    // The fifth pass is no resampling mode of its own: it takes mode 3 again with flags 31, the
    // sum of the five flag bits 1, 2, 4, 8 and 16.
    Configure(mode < 4 ? mode : 3, mode < 4 ? 0 : 31);
    double logSum = 0, slowest = 1e30;
    for (const auto &image : images) {
      const double x = TimesRealTime(image);
      logSum += std::log(x);
      slowest = std::min(slowest, x);
    }
    const std::string name = mode < 4 ? names[mode] : "the hub's settings (FIR, flags 31)";
    suite_bench::report(("cadrel render " + name + ", geometric mean of " + std::to_string(images.size())).c_str(),
                        std::exp(logSum / images.size()), "x real time");
    suite_bench::report(("cadrel render " + name + ", slowest module").c_str(), slowest, "x real time");
  }
  // Reads of one frame each, as a caller pulling small pieces makes them: the first 3 s of every module with
  // the hub's settings.
  Configure(3, 31);
  double smallLog = 0;
  for (const auto &image : images) {
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    if (f == nullptr) continue;
    int16_t frame[2];
    size_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (frames < 44100u * 3 && Cadrel_Read(f, frame, sizeof frame) > 0) ++frames;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Cadrel_Unload(f);
    smallLog += std::log(frames / 44100.0 / seconds);
  }
  suite_bench::report(
      ("cadrel render in one-frame reads (the hub's settings), geometric mean of " + std::to_string(images.size()))
          .c_str(),
      std::exp(smallLog / images.size()), "x real time");
  // One 512-frame read of the busiest moment found: the first minute of every module, the slowest read kept.
  Configure(2, 0);
  double worst = 0, total = 0;
  size_t reads = 0;
  for (const auto &image : images) {
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    if (f == nullptr) continue;
    int16_t pcm[2 * 512];
    // 5000 reads of 512 frames are 2,560,000 frames, about 58 s.
    for (int i = 0; i < 5000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const int32_t got = Cadrel_Read(f, pcm, sizeof pcm);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      // Leaves before counting, so the read that only reports the end does not pull the mean down.
      if (got <= 0) break;
      worst = std::max(worst, us);
      total += us;
      ++reads;
    }
    Cadrel_Unload(f);
  }
  // New-note-action stress: Debian's IT songs with instruments, every instrument's notes left to ring on
  // (continue) and all 128 voices mixed.
  const uint32_t savedLimit = CSoundFile::m_nMaxMixChannels;
  // The limit is static and so holds for every song; it is put back after the loop. The spline
  // mode named in the report comes from the Configure(2, 0) call before the single reads.
  CSoundFile::m_nMaxMixChannels = MaxVoices;
  double stressLog = 0, stressSlowest = 1e30;
  int32_t voices = 0;
  size_t stressed = 0;
  for (const auto &image : images) {
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    // The null test must come first, as the others read the song. Songs without instruments are
    // skipped because the new-note action is set per instrument.
    if (f == nullptr || !(f->type & TypeIt) || f->instrumentCount == 0) {
      Cadrel_Unload(f);
      continue;
    }
    // Instruments count from 1, and a slot within the count can still be null.
    for (uint32_t i = 1; i <= f->instrumentCount; ++i) {
      if (f->instruments[i] == nullptr) continue;
      f->instruments[i]->newNoteAction = 1;
      // With the duplicate check off, a repeated note does not end the earlier ones, so voices
      // pile up.
      f->instruments[i]->duplicateCheck = 0;
    }
    std::vector<int16_t> pcm(2 * 4096);
    size_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t got; frames < 44100u * 60 && (got = Cadrel_Read(f, pcm.data(), 4 * 4096)) > 0;) {
      frames += got / 4;
      // Sampled once after each read, so a higher count within a block of 4096 frames can go
      // unseen.
      voices = std::max(voices, Cadrel_GetPlayingChannels(f));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Cadrel_Unload(f);
    const double x = frames / 44100.0 / seconds;
    stressLog += std::log(x);
    stressSlowest = std::min(stressSlowest, x);
    ++stressed;
  }
  CSoundFile::m_nMaxMixChannels = savedLimit;
  if (stressed > 0) {
    suite_bench::report(("cadrel new-note-action stress (spline, 128 voices), geometric mean of " +
                         std::to_string(stressed) + " IT songs")
                            .c_str(),
                        std::exp(stressLog / stressed), "x real time");
    suite_bench::report("cadrel new-note-action stress, slowest song", stressSlowest, "x real time");
    suite_bench::report("cadrel new-note-action stress, most voices playing", voices, "voices");
  }
  suite_bench::report("cadrel one 512-frame Cadrel_Read (spline), mean", total / reads, "us");
  suite_bench::report("cadrel one 512-frame Cadrel_Read (spline), slowest", worst, "us");
  return 0;
}

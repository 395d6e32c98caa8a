// tambour's rendering speed: 44.1 kHz stereo 16-bit over the MOD, S3M, XM and IT files Debian's games ship, as times
// real time (geometric mean over the modules) with and without interpolation, with reverb, with the high-quality mixer,
// in float, and with 4, 32 and
// 64 voices of one looping sample; and module loading in MB/s of file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "real_files.h"
#include "suite_bench.h"
#include "tambour.h"

namespace {

// Parallel to the images returned by modules(): names[i] is the file name of images[i].
// geometric_mean relies on that pairing, so an image must not be added or dropped without its
// name.
std::vector<std::string> names;

std::vector<std::vector<uint8_t>> modules() {
  std::vector<std::vector<uint8_t>> images;
  const char *folders[] = {"/tecnoballz-data/usr/share/games/tecnoballz/musics",
                           "/bomberclone-data/usr/share/games/bomberclone/music",
                           "/circuslinux-data/usr/share/games/circuslinux/data/music",
                           "/njam-data/usr/share/games/njam/data",
                           "/ceferino-data/usr/share/games/ceferino/music",
                           "/pingus-data/usr/share/games/pingus/data/music"};
  for (const char *folder : folders)
    for (const char *ext : {".mod", ".s3m", ".xm", ".it"})
      for (const std::string &path : testfiles::files_under(std::string(TEST_DATA_DIR) + folder, ext)) {
        images.push_back(testfiles::read_file(path));
        // Keeps what follows the last slash, so "music/a.xm" becomes "a.xm"; a path without a
        // slash stays whole, since npos + 1 wraps to 0.
        names.push_back(path.substr(path.rfind('/') + 1));
      }
  return images;
}

// Times real time for 20 seconds of the module (or all of it when shorter).
double times_real_time(const std::vector<uint8_t> &image, uint16_t mode, uint8_t reverb) {
  // The library takes its settings from these globals, so they are set before Tambour_Init, where
  // the mode decides which mixer runs.
  md_mode = mode;
  md_reverb = reverb;
  md_mixfreq = 44100;
  md_device = 0;
  // A failure counts as speed 0. Its logarithm is minus infinity, so one failing module pulls the
  // geometric mean to 0 and turns up as the slowest.
  if (Tambour_Init("") != 0) return 0;
  Tambour_Module *m = Player_LoadMem(image.data(), static_cast<int>(image.size()), 64, 0);
  if (m == nullptr) return 0;
  m->wrap_at_end = 1;
  Player_Start(m);
  // Assumes stereo: two 4-byte floats make 8 bytes, two 16-bit values make 4. A mono or 8-bit mode
  // would need another size here.
  const uint32_t frame_bytes = (mode & MODE_FLOAT) ? 8 : 4;
  std::vector<uint8_t> block(4096 * frame_bytes);
  const size_t frames = 44100 * 20;
  // The clock starts after loading and Player_Start, so the figure covers rendering alone. The
  // 882000 frames take 216 blocks of 4096.
  auto start = std::chrono::steady_clock::now();
  for (size_t done = 0; done < frames; done += 4096) VC_WriteBytes(block.data(), static_cast<uint32_t>(block.size()));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  suite_bench::keep(block);
  Player_Free(m);
  Tambour_Exit();
  return 20.0 / seconds;
}

// Both are overwritten by the next geometric_mean call, so a caller reads them before measuring
// another mode.
double slowest = 0;
std::string slowest_name;

// The geometric mean over the modules; `slowest` keeps the lowest figure among them, `slowest_name` its file.
double geometric_mean(const std::vector<std::vector<uint8_t>> &images, uint16_t mode, uint8_t reverb) {
  // Summing logarithms gives the geometric mean without a huge product: speeds 50 and 200 average
  // to 100, not 125. The division needs at least one image, which main checks first.
  double log_sum = 0;
  slowest = 1e300;
  for (size_t i = 0; i < images.size(); ++i) {
    double x = times_real_time(images[i], mode, reverb);
    if (x < slowest) {
      slowest = x;
      slowest_name = names[i];
    }
    log_sum += std::log(x);
  }
  return std::exp(log_sum / static_cast<double>(images.size()));
}

// Times real time for `voices` effect voices each looping one 20000-frame sample at its own rate.
double voices_real_time(int voices, uint16_t mode) {
  // md_mixfreq is not set here. main runs the module benchmarks first, which set it to 44100, the
  // rate that the frame count below assumes.
  md_mode = mode;
  md_reverb = 0;
  md_device = 0;
  if (Tambour_Init("") != 0 || Tambour_SetNumVoices(0, voices) != 0 || Tambour_EnableOutput() != 0) return 0;
  std::vector<int16_t> wave(20000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(20000 * std::sin(i * 0.01));
  Tambour_Sample *s = Sample_LoadRawMem(wave.data(), static_cast<int>(wave.size() * 2), 22050, 0,
                                        SAMPLE_16BIT | SAMPLE_SIGNED);
  if (s == nullptr) return 0;
  // Without the loop the voices would run out during the 10 seconds: 20000 frames last 2.5 s at
  // 8000 Hz and under 0.4 s at the 52100 Hz of voice 63.
  s->flags |= SAMPLE_LOOP;
  s->loop_end = s->length;
  for (int v = 0; v < voices; ++v) {
    int voice = Sample_Play(s, 0, 0);
    Voice_SetFrequency(static_cast<int8_t>(voice), 8000 + 700u * static_cast<uint32_t>(v));
    // Spreads the voices from the left: four voices get 0, 63, 127 and 191.
    Voice_SetPanning(static_cast<int8_t>(voice), static_cast<uint32_t>(v * 255 / voices));
  }
  std::vector<int16_t> block(2 * 4096);
  const size_t frames = 44100 * 10;
  auto start = std::chrono::steady_clock::now();
  for (size_t done = 0; done < frames; done += 4096)
    VC_WriteBytes(block.data(), static_cast<uint32_t>(block.size() * 2));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Sample_Free(s);
  Tambour_Exit();
  return 10.0 / seconds;
}

}  // namespace

int main() {
  Tambour_RegisterDriver(&drv_nos);
  Tambour_RegisterAllLoaders();
  auto images = modules();
  // Absent data is reported but still exits with 0, so a machine without the packages does not
  // count as a failed run.
  if (images.empty()) {
    std::fprintf(stderr, "render_bench: the games' data packages are not unpacked\n");
    return 0;
  }
  const uint16_t base = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
  suite_bench::report("tambour module render 44.1k stereo 16-bit", geometric_mean(images, base, 0), "x real time");
  // Reads the globals left by the call just above; another geometric_mean in between would make
  // this line report the wrong mode.
  suite_bench::report(("tambour module render, slowest module (" + slowest_name + ")").c_str(), slowest, "x real time");
  suite_bench::report("tambour module render interpolated", geometric_mean(images, base | MODE_INTERPOLATE, 0),
                      "x real time");
  suite_bench::report(("tambour module render interpolated, slowest module (" + slowest_name + ")").c_str(), slowest,
                      "x real time");
  suite_bench::report("tambour module render reverb 6", geometric_mean(images, base, 6), "x real time");
  suite_bench::report("tambour module render high quality", geometric_mean(images, base | MODE_HIGH_QUALITY, 0),
                      "x real time");
  suite_bench::report(("tambour module render high quality, slowest module (" + slowest_name + ")").c_str(), slowest,
                      "x real time");
  // Float output replaces 16-bit output, so MODE_16BIT is cleared as MODE_FLOAT is set.
  suite_bench::report("tambour module render float interpolated",
                      geometric_mean(images, (base | MODE_FLOAT | MODE_INTERPOLATE) & ~MODE_16BIT, 0), "x real time");
  for (int voices : {4, 32, 64}) {
    std::string name = "tambour mixer " + std::to_string(voices) + " voices interpolated";
    suite_bench::report(name.c_str(), voices_real_time(voices, base | MODE_INTERPOLATE), "x real time");
  }
  size_t total = 0;
  for (const auto &image : images) total += image.size();
  md_device = 0;
  md_mode = base;
  Tambour_Init("");
  // One call of the lambda loads and frees the whole set once, which is the work that `total`
  // bytes stands for.
  suite_bench::report_throughput("tambour module load", static_cast<double>(total), [&] {
    for (const auto &image : images) Player_Free(Player_LoadMem(image.data(), static_cast<int>(image.size()), 64, 0));
  });
  Tambour_Exit();
  return 0;
}

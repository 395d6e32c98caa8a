// cadrel's speed and memory figures: loading Debian's game modules from memory (MB/s of image per format
// and their geometric mean), IT 2.14 decompression (MB/s of output), and the peak resident memory a load
// adds for the largest modules and for a 4 MiB MMCMP image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cadrel.h"
#include "cadrel_song.h"
#include "suite_bench.h"
#include "support/shared_writer.h"
#include "unpack.h"

namespace fs = std::filesystem;

namespace {

// Times module loads and sample decompression in this process, but measures memory in forked
// children, so that one load's peak does not count in the next. The walk over the packages fills
// two collections: speeds by format, reduced to geometric means, and file sizes, from which the
// memory stage picks its largest modules, so the walk has to run first. The inputs for the ABC, IT
// 2.14 and MMCMP figures are built in memory before their timing starts.
std::vector<uint8_t> ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Resident set growth while fn runs, in KiB, measured in a child process that first hands the memory freed
// by earlier work back to the system (so that reusing it cannot hide a cost); the peak is reset first
// (Linux clear_refs 5).
long PeakGrowthKiB(const std::function<void()> &fn) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Finds the line starting with key; stol skips the blanks after it and stops at the unit, so
    // "VmRSS:   1234 kB" gives 1234. A key that is not found gives 0.
    auto field = [](const char *key) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(strlen(key)));
      }
      return 0L;
    };
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // The stream above is closed by its own block, so the reset has reached the kernel before this
    // reading. VmHWM is a peak, so the difference taken after fn still counts memory that fn has
    // released.
    const long before = field("VmRSS:");
    fn();
    const long growth = field("VmHWM:") - before;
    // _exit skips the exit handlers and the stdio buffers inherited from the parent, so output
    // still waiting there is not printed twice.
    if (write(fds[1], &growth, sizeof(growth)) != sizeof(growth)) _exit(1);
    _exit(0);
  }
  long growth = -1;
  if (read(fds[0], &growth, sizeof(growth)) != sizeof(growth)) growth = -1;
  waitpid(child, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  return growth;
}

}  // namespace

int main() {
  const char *packages[] = {"pingus-data",      "bomberclone-data", "tecnoballz-data",
                            "circuslinux-data", "njam-data",        "ceferino-data"};
  std::map<std::string, std::vector<double>> speeds;
  std::vector<std::pair<size_t, fs::path>> sizes;
  for (const char *package : packages) {
    // With an error code given, a missing package folder yields an empty walk instead of an
    // exception.
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(fs::path(TEST_DATA_DIR) / package, ec)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (!e.is_regular_file() || (ext != ".it" && ext != ".s3m" && ext != ".xm" && ext != ".mod")) continue;
      const auto image = ReadFile(e.path());
      // An untimed first load drops files that no reader accepts and takes the format from the
      // content, not from the extension.
      Cadrel_File *probe = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
      if (probe == nullptr) continue;
      const int32_t type = Cadrel_GetModuleType(probe);
      Cadrel_Unload(probe);
      const char *format = type == TypeMod ? "mod" : type == TypeS3m ? "s3m" : type == TypeXm ? "xm" : "it";
      const double seconds = suite_bench::seconds_per_call(
          [&] {
            Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
            suite_bench::keep(f);
            Cadrel_Unload(f);
          },
          0.02, 3);
      speeds[format].push_back(image.size() / seconds / 1e6);
      sizes.push_back({image.size(), e.path()});
    }
  }
  double logSum = 0;
  size_t count = 0;
  for (const auto &[format, list] : speeds) {
    double formatLog = 0;
    // Averaging logarithms gives the geometric mean: 10 and 1000 MB/s give 100, not 505.
    for (double s : list) formatLog += std::log(s);
    // The overall mean adds up single modules, not format means, so a format with many modules
    // weighs more.
    logSum += formatLog;
    count += list.size();
    suite_bench::report(("cadrel load " + format + " (geometric mean of " + std::to_string(list.size()) + ")").c_str(),
                        std::exp(formatLog / list.size()), "MB/s");
  }
  if (count) suite_bench::report("cadrel load, all Debian modules (geometric mean)", std::exp(logSum / count), "MB/s");

  // ABC tunes of N two-beat bars, each note tied over the bar line to the next: the load time should double
  // with N. The pattern bank is not looked for.
  setenv("TBPAT_PATH_TO_CFG", "/nonexistent-cadrel-bank", 1);
  for (int bars = 5000; bars <= 80000; bars *= 2) {
    std::string text = "X:1\nM:2/4\nL:1/4\nK:C\n";
    // F2 lasts two quarter notes and fills a 2/4 bar. Sharp and natural alternate, so the notes on
    // both sides of a tie are spelled differently; the plain F2 appended after the loop gives the
    // last tie a note to end on.
    for (int i = 0; i < bars; ++i) text += i % 2 == 0 ? "^F2-|" : "=F2-|";
    text += "F2|]\n";
    const double seconds = suite_bench::seconds_per_call(
        [&] {
          Cadrel_File *f = Cadrel_Load(text.data(), static_cast<int32_t>(text.size()));
          suite_bench::keep(f);
          Cadrel_Unload(f);
        },
        0.02, 3);
    suite_bench::report(("cadrel load ABC, " + std::to_string(bars) + " bars tied over their bar lines").c_str(),
                        seconds * 1e3, "ms");
  }

  std::vector<int8_t> wave(4 << 20);
  // The sum stays between -90 and 102, so it fits int8_t.
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>(90 * std::sin(i / 37.0) + (i * 7 % 13));
  const auto packed8 = cadreltest::it_pack8(wave, false);
  std::vector<int8_t> out8(wave.size());
  suite_bench::report_throughput("cadrel IT 2.14 8-bit decompression (output)", static_cast<double>(wave.size()), [&] {
    cadrel::ITUnpack8Bit(out8.data(), static_cast<uint32_t>(out8.size()), packed8.data(),
                         static_cast<uint32_t>(packed8.size()), false);
  });
  // Half as many samples as the 8-bit wave, so both runs put out 4 MiB.
  std::vector<int16_t> wave16(2 << 20);
  for (size_t i = 0; i < wave16.size(); ++i)
    wave16[i] = static_cast<int16_t>(20000 * std::sin(i / 37.0) + (i * 7 % 301));
  const auto packed16 = cadreltest::it_pack16(wave16, false);
  std::vector<int16_t> out16(wave16.size());
  suite_bench::report_throughput("cadrel IT 2.14 16-bit decompression (output)", 2.0 * wave16.size(), [&] {
    cadrel::ITUnpack16Bit(out16.data(), static_cast<uint32_t>(out16.size()), packed16.data(),
                          static_cast<uint32_t>(packed16.size()), false);
  });

  // Reverse iterators put the largest size first; equal sizes are ordered by path, so the choice
  // does not depend on the directory order.
  std::sort(sizes.rbegin(), sizes.rend());
  for (size_t i = 0; i < sizes.size() && i < 3; ++i) {
    // Read before the fork, so the image is part of the baseline and not of the growth.
    const auto image = ReadFile(sizes[i].second);
    const long kib = PeakGrowthKiB([&] {
      Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
      Cadrel_Unload(f);
    });
    suite_bench::report(("cadrel load peak RSS growth, " + sizes[i].second.filename().string() + " (" +
                         std::to_string(image.size() / 1024) + " KiB)")
                            .c_str(),
                        kib, "KiB");
  }
  // A 4 MiB MOD of one long sample, MMCMP-packed in 8-bit delta blocks.
  cadreltest::ModSpec mod;
  cadreltest::ModSample s;
  // 0x1FFFE is 131070 bytes or 65535 words, the most a MOD's 16-bit word count can state. In 31
  // sample slots it makes 4,063,170 bytes.
  s.data.resize(0x1FFFE, 0);
  for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<int8_t>(60 * std::sin(i / 11.0));
  mod.samples.assign(31, s);
  mod.patterns = {std::vector<cadreltest::ModCell>(256)};
  auto big = cadreltest::build_mod(mod);
  const auto packed = cadreltest::mmcmp_pack(big, cadreltest::MmcmpBlock::bits8_delta, 0x10000);
  const long kib = PeakGrowthKiB([&] {
    Cadrel_File *f = Cadrel_Load(packed.data(), static_cast<int32_t>(packed.size()));
    Cadrel_Unload(f);
  });
  suite_bench::report(("cadrel load peak RSS growth, MMCMP image unpacking to " + std::to_string(big.size() >> 10) +
                       " KiB (" + std::to_string(packed.size() >> 10) + " KiB packed)")
                          .c_str(),
                      kib, "KiB");
  // The rate counts the packed bytes going in, not the big.size() bytes they unpack to, so better
  // packing alone would change it.
  suite_bench::report_throughput("cadrel load of that MMCMP image (packed bytes)", static_cast<double>(packed.size()),
                                 [&] {
                                   Cadrel_File *f = Cadrel_Load(packed.data(), static_cast<int32_t>(packed.size()));
                                   Cadrel_Unload(f);
                                 });
  return 0;
}

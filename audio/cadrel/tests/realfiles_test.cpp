// Debian's game music (scripts/test-data.txt): every module loads with the format its header names, and
// title, channels, orders, counts, names, pattern rows and every cell agree with the plain test-side reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cadrel.h"
#include "cadrel_song.h"
#include "support/plain_reader.h"

namespace fs = std::filesystem;
using namespace cadreltest;

namespace {

const char *const kPackages[] = {"pingus-data", "bomberclone-data", "tecnoballz-data", "circuslinux-data",
                                 "njam-data", "ceferino-data"};

std::vector<fs::path> Modules() {
  std::vector<fs::path> found;
  for (const char *package : kPackages) {
    const fs::path root = fs::path(TEST_DATA_DIR) / package;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto &e : fs::recursive_directory_iterator(root, ec)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (e.is_regular_file() && (ext == ".it" || ext == ".s3m" || ext == ".xm" || ext == ".mod")) found.push_back(e.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<uint8_t> ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t TypeOf(const std::string &format) {
  if (format == "MOD") return TypeMod;
  if (format == "S3M") return TypeS3m;
  if (format == "XM") return TypeXm;
  return TypeIt;
}

TEST(RealModules, AgreeWithThePlainReader) {
  const auto modules = Modules();
  if (modules.empty()) GTEST_SKIP() << "no game music unpacked (scripts/fetch-test-data)";
  EXPECT_EQ(modules.size(), 50u);
  for (const fs::path &path : modules) {
    SCOPED_TRACE(path.filename().string());
    const auto image = ReadFile(path);
    const PlainModule plain = plain_read(image);
    ASSERT_FALSE(plain.format.empty());
    Cadrel_File *f = Cadrel_Load(image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Cadrel_GetModuleType(f), TypeOf(plain.format));
    EXPECT_EQ(Cadrel_GetName(f), plain.title);
    EXPECT_EQ(f->channelCount, static_cast<uint32_t>(plain.channels));
    for (size_t i = 0; i < plain.orders.size() && i < MaxOrders; ++i) EXPECT_EQ(f->orders[i], plain.orders[i]) << i;
    EXPECT_EQ(Cadrel_NumSamples(f), static_cast<uint32_t>(plain.samples));
    EXPECT_EQ(Cadrel_NumInstruments(f), static_cast<uint32_t>(plain.instruments));
    char name[32];
    for (size_t i = 0; i < plain.sampleNames.size(); ++i) {
      Cadrel_SampleName(f, static_cast<uint32_t>(i + 1), name);
      EXPECT_EQ(name, plain.sampleNames[i]) << "sample " << i + 1;
    }
    for (size_t i = 0; i < plain.instrumentNames.size() && plain.instruments; ++i) {
      Cadrel_InstrumentName(f, static_cast<uint32_t>(i + 1), name);
      EXPECT_EQ(name, plain.instrumentNames[i]) << "instrument " << i + 1;
    }
    size_t cellsCompared = 0;
    for (size_t p = 0; p < plain.patterns.size() && p < MaxPatterns; ++p) {
      const PlainPattern &pp = plain.patterns[p];
      uint32_t rows = 0;
      const _MODCOMMAND *cells = Cadrel_GetPattern(f, static_cast<int32_t>(p), &rows);
      ASSERT_NE(cells, nullptr) << "pattern " << p;
      ASSERT_EQ(rows, static_cast<uint32_t>(pp.rows)) << "pattern " << p;
      for (size_t i = 0; i < pp.cells.size(); ++i) {
        const PlainCell &want = pp.cells[i];
        const _MODCOMMAND &got = cells[i];
        if (want.note >= 0) {
          ASSERT_EQ(got.note, want.note) << "pattern " << p << " cell " << i;
        }
        ASSERT_EQ(got.instrument, plain.format == "XM" && want.instrument == 255 ? 0 : want.instrument)
            << "pattern " << p << " cell " << i;
        const bool fileEffect = plain.format == "S3M" || plain.format == "IT" ? (want.letter >= 1 && want.letter <= 26)
                                                                              : (want.letter || want.param);
        if (plain.format == "XM") {
          if (!fileEffect) {
            ASSERT_EQ(got.command, CmdNone) << "pattern " << p << " cell " << i;
          }
        } else {
          ASSERT_EQ(got.command != CmdNone, fileEffect) << "pattern " << p << " cell " << i;
        }
        ++cellsCompared;
      }
    }
    EXPECT_GT(cellsCompared, 0u);
    Cadrel_Unload(f);
  }
}

}  // namespace

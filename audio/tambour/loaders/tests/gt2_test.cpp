// Graoumf Tracker 2 files from a test-side writer of the chunk layout: recognised by their tag, walked to
// their last known chunk, never loaded and never passed on to later loaders, with nothing printed; titles;
// hostile counts that must not be allocated or sought to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "module_writer/gt2.h"
#include "tambour.h"

namespace {

// A reader over bytes that remembers the farthest position it was read to.
struct counting_reader {
  Tambour_Reader core;
  const std::vector<uint8_t> *bytes;
  int32_t position = 0, farthest = 0;

  explicit counting_reader(const std::vector<uint8_t> &b) : core{}, bytes(&b) {
    core.Seek = [](Tambour_Reader *r, int32_t offset, int32_t origin) {
      auto *c = reinterpret_cast<counting_reader *>(r);
      int64_t to = origin == SEEK_SET   ? offset
                   : origin == SEEK_CUR ? c->position + int64_t{offset}
                                        : c->size() + offset;
      c->position = static_cast<int32_t>(std::clamp<int64_t>(to, 0, c->size()));
      return int32_t{0};
    };
    core.Tell = [](Tambour_Reader *r) { return reinterpret_cast<counting_reader *>(r)->position; };
    core.Read = [](Tambour_Reader *r, void *to, size_t n) {
      auto *c = reinterpret_cast<counting_reader *>(r);
      // Past the end (a Get there steps one beyond) nothing more can be read.
      if (c->position >= c->size() || n > static_cast<size_t>(c->size() - c->position)) {
        c->position = c->size();
        return 0;
      }
      std::copy_n(c->bytes->begin() + c->position, n, static_cast<uint8_t *>(to));
      c->position += static_cast<int32_t>(n);
      c->farthest = std::max(c->farthest, c->position);
      return 1;
    };
    core.Get = [](Tambour_Reader *r) {
      auto *c = reinterpret_cast<counting_reader *>(r);
      if (c->position >= c->size()) {
        c->position = c->size() + 1;
        return int32_t{0};
      }
      c->farthest = std::max(c->farthest, c->position + 1);
      return int32_t{(*c->bytes)[static_cast<size_t>(c->position++)]};
    };
    core.Eof = [](Tambour_Reader *r) {
      auto *c = reinterpret_cast<counting_reader *>(r);
      return c->position > c->size() ? 1 : 0;
    };
  }
  int32_t size() const { return static_cast<int32_t>(bytes->size()); }
};

// What the code under test writes on a standard stream while `run` runs.
template <typename F> std::string captured(int fd, F run) {
  std::fflush(nullptr);
  FILE *sink = std::tmpfile();
  int saved = dup(fd);
  dup2(fileno(sink), fd);
  run();
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::string out;
  std::rewind(sink);
  for (int ch = std::fgetc(sink); ch != EOF; ch = std::fgetc(sink)) out += static_cast<char>(ch);
  std::fclose(sink);
  return out;
}

class Gt2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 44100;
    md_device = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override { Tambour_Exit(); }
};

TEST_F(Gt2, RecognisedWalkedAndNeverLoadedWithNothingPrinted) {
  auto bytes = gt2_writer::write(gt2_writer::module{});
  counting_reader reader(bytes);
  Tambour_Module *got = nullptr;
  Tambour_errno = 99;
  std::string out = captured(STDOUT_FILENO, [&] {
    std::string err = captured(STDERR_FILENO, [&] { got = Player_LoadGeneric(&reader.core, 64, 0); });
    EXPECT_EQ(err, "");
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(Tambour_errno, 0);  // the load sets no code of its own
  // The walk went through every chunk up to the tag after ENDC, and the reader is back at the start.
  EXPECT_EQ(reader.farthest, reader.size());
  EXPECT_EQ(reader.position, 0);
}

TEST_F(Gt2, OnlyItsTagIsTakenAndNothingLaterSeesIt) {
  struct {
    std::string head;
    int error;
  } cases[] = {{"GT2", 0},
               {"GT3", TAMBOUR_ERR_NOT_A_MODULE},
               {"Gt2", TAMBOUR_ERR_NOT_A_MODULE},
               {"XT2", TAMBOUR_ERR_NOT_A_MODULE}};
  for (auto &c : cases) {
    auto bytes = gt2_writer::write(gt2_writer::module{});
    std::copy(c.head.begin(), c.head.end(), bytes.begin());
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0), nullptr) << c.head;
    EXPECT_EQ(Tambour_errno, c.error) << c.head;
  }
  // A GT2 file that a later loader would also take (a MOD signature at 1080) still fails.
  auto bytes = gt2_writer::write(gt2_writer::module{});
  bytes.resize(4000, 0);
  std::copy_n("M.K.", 4, bytes.begin() + 1080);
  EXPECT_EQ(Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0), nullptr);
}

TEST_F(Gt2, TitlesAreTheNameAtOffset8) {
  struct {
    std::string name, title;
  } cases[] = {{"graoumf song", "graoumf song"},
               {"trailing   \x01\x02", "trailing"},
               {"", ""},
               {std::string(32, 'x'), std::string(32, 'x')}};
  for (auto &c : cases) {
    gt2_writer::module m;
    m.name = c.name;
    auto bytes = gt2_writer::write(m);
    char *title = Player_LoadTitleMem(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(title, nullptr) << c.name;
    EXPECT_EQ(std::string(title), c.title);
    Tambour_free(title);
  }
}

TEST_F(Gt2, HostileCountsAreNeitherAllocatedNorSoughtTo) {
  struct {
    const char *name;
    void (*change_module)(gt2_writer::module &);
    void (*change_bytes)(std::vector<uint8_t> &);
  } cases[] = {
      {"PATD of 65535 x 65535 cells",
       [](gt2_writer::module &m) {
         m.patterns = 1;
         m.lines = 0;  // the cells are not written; the counts are patched below
       },
       [](std::vector<uint8_t> &b) {
         auto at = std::search(b.begin(), b.end(), std::begin("PATD"), std::end("PATD") - 1) - b.begin();
         std::fill_n(b.begin() + at + 4 + 4 + 2 + 16 + 2, 4, 0xFF);
       }},
      {"comment length 0xFFFFFFFF", nullptr,
       [](std::vector<uint8_t> &b) {
         auto at = std::search(b.begin(), b.end(), std::begin("XCOM"), std::end("XCOM") - 1) - b.begin();
         std::fill_n(b.begin() + at + 8, 4, 0xFF);
       }},
      {"65535 voices", nullptr, [](std::vector<uint8_t> &b) { std::fill_n(b.begin() + 234, 2, 0xFF); }},
      {"ENDC over and over", [](gt2_writer::module &m) { m.bare.assign(5000, "ENDC"); }, nullptr},
  };
  for (auto &c : cases) {
    gt2_writer::module m;
    if (c.change_module != nullptr) c.change_module(m);
    auto bytes = gt2_writer::write(m);
    if (c.change_bytes != nullptr) c.change_bytes(bytes);
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadMem(bytes.data(), static_cast<int>(bytes.size()), 64, 0), nullptr) << c.name;
    EXPECT_EQ(Tambour_errno, 0) << c.name;
  }
}

TEST_F(Gt2, CutFilesFailAndRewind) {
  auto bytes = gt2_writer::write(gt2_writer::module{});
  for (size_t n = 1; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    counting_reader reader(cut);
    Tambour_errno = 0;
    EXPECT_EQ(Player_LoadGeneric(&reader.core, 64, 0), nullptr) << n;
    EXPECT_EQ(Tambour_errno, n < 3 ? TAMBOUR_ERR_NOT_A_MODULE : 0) << n;
    EXPECT_EQ(reader.position, 0) << n;
  }
}

}  // namespace

// A module plays as long as its orders, rows, speeds and tempos say: the test side walks the file's patterns
// (speed and tempo commands, breaks, forward jumps, pattern delays; backward jumps move on, as the player does
// without backward jumps; the tempo counts from the first note) and the rendered length must agree within 1%. Songs
// whose length depends on more (pattern loops, tempo slides, fine delays, breaks mixed with jumps) are left out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "module_reader.h"
#include "module_writer/mod.h"
#include "module_writer/s3m.h"
#include "real_files.h"
#include "tambour.h"

namespace {

using module_reader::PlainModule;

// A file too short to hold both bytes reads as 0, which walked_seconds turns down as a speed or
// tempo.
uint32_t le16(const std::vector<uint8_t> &b, size_t at) { return at + 1 < b.size() ? b[at] | b[at + 1] << 8 : 0; }

// The walk's commands, whatever the format calls them.
struct row_commands {
  // For speed and tempo 0 means the row has no such command. The others use -1 for that, because 0
  // is a real value there: a jump to order 0, a break to row 0.
  int speed = 0, tempo = 0, delay = -1, jump = -1, break_row = -1;
  bool note = false, undefined = false;
};

// Folds the cells of all channels into one set of commands. Where two channels give a speed,
// tempo, jump or break, the higher channel wins; differing pattern delays make the row undefined
// instead.
row_commands commands(const PlainModule &m, const module_reader::PlainPattern &p, int row) {
  row_commands r;
  // S3M and IT count their effects by letter (1 is A, 19 is S, 20 is T), while MOD and XM use the
  // effect number itself.
  const bool letters = m.format == "S3M" || m.format == "IT";
  for (int c = 0; c < m.channels; ++c) {
    const auto &cell = p.cells[static_cast<size_t>(row * m.channels + c)];
    int x = cell.param >> 4, y = cell.param & 15;
    r.note |= cell.note > 0 && cell.note <= 120 && cell.instrument != 0;
    int delay = -1;
    if (!letters) {
      switch (cell.letter) {
        case 0x0B: r.jump = cell.param; break;
        case 0x0D:
          // The parameter holds decimal digits, so 0x05 is row 5. A nonzero high digit leaves the
          // row undefined; what remains reads the same in decimal and in hex.
          r.break_row = x * 10 + y;
          r.undefined |= x != 0;
          break;
        case 0x0E:
          // E60 only marks a loop's start and costs no time, so it is let through; a nonzero count
          // repeats rows.
          if (x == 6 && y != 0) r.undefined = true;
          if (x == 0xE) delay = y;
          break;
        case 0x0F:
          // Parameters up to 31 set the speed and those from 32 set the tempo, so 0x1F changes the
          // ticks of a row and 0x20 their length.
          if (cell.param == 0) r.undefined = true;
          (cell.param < 32 ? r.speed : r.tempo) = cell.param;
          break;
      }
    } else {
      switch (cell.letter) {
        case 1:
          if (cell.param != 0) r.speed = cell.param;
          break;
        case 2: r.jump = cell.param; break;
        case 3:
          r.break_row = cell.param;
          r.undefined |= x != 0;
          break;
        case 19:
          // SB with a count is a pattern loop and S6 a fine delay, both outside what the walk can
          // time.
          if ((x == 0xB && y != 0) || (x == 6 && y != 0)) r.undefined = true;
          if (x == 0xE) delay = y;
          break;
        case 20:
          // Below 0x20 the command slides the tempo rather than setting it.
          if (cell.param < 0x20) r.undefined = true;
          r.tempo = cell.param;
          break;
      }
    }
    if (delay >= 0) {
      // Equal delays in several channels agree on the row's length; only different ones leave it
      // open.
      r.undefined |= r.delay >= 0 && r.delay != delay;
      r.delay = delay;
    }
  }
  // A jump beside a break to row 0 stays defined, since a jump lands on row 0 anyway.
  r.undefined |= r.jump >= 0 && r.break_row > 0;
  return r;
}

// Seconds the song lasts played once, or nothing where the walk is not well defined.
std::optional<double> walked_seconds(const std::vector<uint8_t> &image) {
  PlainModule m = module_reader::plain_read(image);
  int speed = 6, tempo = 125;
  // The starting speed and tempo come from the header, at a place that depends on the format. A
  // MOD has no such fields and keeps 6 and 125.
  if (m.format == "S3M") {
    speed = image[49];
    tempo = image[50];
  } else if (m.format == "XM") {
    speed = static_cast<int>(le16(image, 76));
    tempo = static_cast<int>(le16(image, 78));
  } else if (m.format == "IT") {
    speed = image[50];
    tempo = image[51];
  } else if (m.format != "MOD") {
    return std::nullopt;
  }
  if (speed == 0 || speed == 255 || tempo < 32) return std::nullopt;
  std::vector<int> orders;
  for (int o : m.orders) {
    // In these two formats 255 closes the list, so entries behind it are not walked. In MOD and XM
    // the same numbers are plain pattern indices and go on to the range check below.
    if ((m.format == "S3M" || m.format == "IT") && o >= 254) {
      if (o == 255) break;
      return std::nullopt;  // skip markers shift jump targets
    }
    if (o >= static_cast<int>(m.patterns.size()) || m.patterns[static_cast<size_t>(o)].rows == 0) return std::nullopt;
    orders.push_back(o);
  }
  // The output keeps its tempo of 125 until a voice first has a sample.
  bool sounding = false;
  double seconds = 0;
  int position = 0, row = 0;
  for (int rows_walked = 0; position < static_cast<int>(orders.size()); ++rows_walked) {
    // The position never goes back, so the walk ends by itself; the cap gives up on songs with too
    // many rows.
    if (rows_walked > 100000) return std::nullopt;
    const auto &pattern = m.patterns[static_cast<size_t>(orders[static_cast<size_t>(position)])];
    // A break can name a row that the next pattern does not have.
    if (row >= pattern.rows) return std::nullopt;
    row_commands r = commands(m, pattern, row);
    if (r.undefined) return std::nullopt;
    // New values count for the row they stand on and stay in force, so they are taken before the
    // row's time is added.
    if (r.speed != 0) speed = r.speed;
    if (r.tempo != 0) tempo = r.tempo;
    sounding |= r.note;
    // A tick lasts 2.5 / tempo seconds. At speed 6 and tempo 125 a row takes 6 * 2.5 / 125 = 0.12
    // s, and a delay of 2 plays it three times over, 0.36 s.
    seconds += speed * (1 + (r.delay > 0 ? r.delay : 0)) * 2.5 / (sounding ? tempo : 125);
    const bool last = position + 1 == static_cast<int>(orders.size());
    // A jump to the current position or an earlier one falls through to the next branch and moves
    // on by one. On the last position each jump ends the song, and so does a target beyond the
    // list.
    if (r.jump >= 0 && r.jump > position && !last) {
      position = r.jump;
      row = 0;
    } else if (r.jump >= 0 || r.break_row >= 0) {
      ++position;
      row = r.break_row > 0 ? r.break_row : 0;
    } else if (++row == pattern.rows) {
      ++position;
      row = 0;
    }
  }
  return seconds;
}

class Duration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tambour_RegisterDriver(&drv_nos);
    Tambour_RegisterAllLoaders();
  }
  void SetUp() override {
    md_mode = MODE_SOFT_MUSIC | MODE_16BIT | MODE_STEREO;
    md_mixfreq = 44100;
    md_device = 0;
    md_reverb = 0;
    ASSERT_EQ(Tambour_Init(""), 0);
  }
  void TearDown() override { Tambour_Exit(); }

  // Seconds of output until the player stops, in pieces of 10 ms.
  static double played_seconds(const std::vector<uint8_t> &image) {
    // A module that fails to load gives -1, which no walked length comes near, so the comparison
    // fails.
    Tambour_Module *m = Player_LoadMem(image.data(), static_cast<int>(image.size()), 64, 0);
    if (m == nullptr) return -1;
    // Both settings must match the walk, which plays the orders once and takes no backward jump.
    m->wrap_at_end = 0;
    m->allow_backward_jumps = 0;
    Player_Start(m);
    // 441 stereo frames are 10 ms at 44100 Hz. The result counts whole pieces, so it can run up to
    // 10 ms over.
    std::vector<int16_t> pcm(2 * 441);
    size_t frames = 0;
    // An hour of output is the most that is rendered, so a song that does not stop fails instead
    // of hanging the test.
    while (Player_Active() && frames < 44100u * 3600) {
      VC_WriteBytes(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
      frames += 441;
    }
    Player_Free(m);
    return static_cast<double>(frames) / 44100;
  }

  static void expect_length(const std::vector<uint8_t> &image, const std::string &name) {
    std::optional<double> want = walked_seconds(image);
    ASSERT_TRUE(want.has_value()) << name;
    double got = played_seconds(image);
    EXPECT_NEAR(got, *want, *want * 0.01) << name;
  }
};

// The cell also carries a note with sample 1, so a command written over the pattern's first cell
// still starts the tempo on row 0.
mod_writer::cell command(uint8_t effect, uint8_t parameter) { return {428, 1, effect, parameter}; }

TEST_F(Duration, WrittenModulesPlayAsTheirRowsSay) {
  struct mod_case {
    const char *name;
    std::vector<uint8_t> orders;
    // pattern, row, channel, effect, parameter
    std::vector<std::vector<int>> cells;
  } cases[] = {
      {"plain rows", {0, 1}, {}},
      {"speed and tempo on row 0", {0, 1}, {{0, 0, 0, 0x0F, 3}, {0, 0, 1, 0x0F, 200}}},
      {"speed change midway", {0, 1, 0}, {{1, 32, 2, 0x0F, 12}}},
      {"break to row 5", {0, 1}, {{0, 10, 0, 0x0D, 0x05}}},
      {"break on the last position ends", {0, 1}, {{1, 3, 3, 0x0D, 0}}},
      {"pattern delay", {0, 1}, {{0, 4, 1, 0x0E, 0xE3}, {1, 63, 0, 0x0E, 0xEF}}},
      {"forward jump", {0, 1, 0, 1}, {{0, 20, 0, 0x0B, 3}}},
      {"backward jump moves on", {0, 1, 0}, {{1, 40, 0, 0x0B, 0}}},
      {"jump on the last position ends", {0, 1}, {{1, 8, 2, 0x0B, 0}}},
  };
  // Traced for "break to row 5": rows 0 to 10 of the first pattern and 5 to 63 of the second are
  // 11 + 59 = 70 rows of 0.12 s, 8.4 s in all.
  for (const auto &c : cases) {
    mod_writer::module m;
    m.orders = c.orders;
    m.patterns = {mod_writer::empty_pattern(4), mod_writer::empty_pattern(4)};
    m.patterns[0][0] = {428, 1, 0, 0};
    m.samples.push_back({"s", std::vector<int8_t>(64, 40), 0, 64, 0, 32});
    for (const auto &e : c.cells)
      m.patterns[static_cast<size_t>(e[0])][static_cast<size_t>(e[1] * 4 + e[2])] = command(static_cast<uint8_t>(e[3]),
                                                                                            static_cast<uint8_t>(e[4]));
    expect_length(mod_writer::write(m), c.name);
  }
  s3m_writer::module s;
  s.speed = 4;
  s.tempo = 150;
  s.channel_settings[0] = 0;
  s.orders = {0, 1, 255};
  // Nine rows at speed 4 and tempo 150 take 0.6 s. The other 55 at tempo 90, with two repeats from
  // the delay, take 57 * 0.111 = 6.33 s. Then 21 rows at speed 9 take 5.25 s until the break ends
  // the song, about 12.18 s together.
  s.patterns = {{{0, 0, 0x40, 1}, {9, 0, -1, 0, -1, 20, 90}, {30, 0, -1, 0, -1, 19, 0xE2}},
                {{0, 0, 0x40, 1, -1, 1, 9}, {20, 0, -1, 0, -1, 3, 0}}};
  s.samples.push_back({"s", std::vector<int8_t>(64, 40), 0, 64, true});
  expect_length(s3m_writer::write(s), "s3m speed, tempo, delay and break");
}

TEST_F(Duration, DebianModulesPlayAsTheirRowsSay) {
  std::vector<std::string> files;
  for (const char *dir :
       {"/tecnoballz-data/usr/share/games/tecnoballz/musics", "/bomberclone-data/usr/share/games/bomberclone/music",
        "/circuslinux-data/usr/share/games/circuslinux/data/music", "/njam-data/usr/share/games/njam/data",
        "/ceferino-data/usr/share/games/ceferino/music", "/pingus-data/usr/share/games/pingus/data/music"})
    for (const char *ext : {".mod", ".s3m", ".xm", ".it"})
      for (auto &f : testfiles::files_under(std::string(TEST_DATA_DIR) + dir, ext)) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "the games' data packages are not unpacked";
  int compared = 0;
  for (const std::string &path : files) {
    auto image = testfiles::read_file(path);
    std::optional<double> want = walked_seconds(image);
    if (!want) continue;
    ++compared;
    double got = played_seconds(image);
    EXPECT_NEAR(got, *want, *want * 0.01) << path;
  }
  // Undefined songs are skipped above, so without this bound a walk that rejects nearly everything
  // would still pass.
  EXPECT_GE(compared, static_cast<int>(files.size()) / 2) << "most modules have a well-defined length";
}

}  // namespace

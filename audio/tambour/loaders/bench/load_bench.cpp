// Loading speed of the formats whose files come from the test-side writers, in MB/s of file through
// Player_LoadMem: songs of 32 full patterns and two samples of 32 KiB, each in the format's own layout.
#include <string>
#include <vector>

#include "module_writer/med.h"
#include "module_writer/okt.h"
#include "module_writer/stm.h"
#include "module_writer/stx.h"
#include "module_writer/ult.h"
#include "module_writer/uni.h"
#include "suite_bench.h"
#include "tambour.h"

namespace {

// Each song builder fills one writer's module structure and returns the file bytes made from it;
// main then loads those bytes from memory and passes a load-and-free step to the bench harness for
// timing. The builders share the sample data from wave and put notes on even rows and commands on
// odd rows. They differ in how cells are ordered, how notes and instruments are numbered, and what
// marks an empty field. The player must be set up before the first load and is shut down after the
// last.
constexpr int patterns = 32;
constexpr size_t sample_bytes = 32768;

// Fills the buffer with a square wave of period 64: indices 0 to 31 hold 60, 32 to 63 hold -60.
// 32768 is 512 whole periods, so a loop over the full sample, as in uni_song, joins without a
// break.
std::vector<int8_t> wave() {
  std::vector<int8_t> w(sample_bytes);
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<int8_t>(i % 64 < 32 ? 60 : -60);
  return w;
}

// A note with an instrument and a command on every other row of every channel.
uint8_t note_at(int row, int channel) { return static_cast<uint8_t>(1 + (row + channel) % 24); }

std::vector<uint8_t> uni_song() {
  uni_writer::module m;
  m.version = 0x0106;
  m.channels = 4;
  m.instruments_field = 2;
  m.positions.clear();
  m.pattern_rows.assign(patterns, 64);
  // The pattern table and the tracks must start empty together, because the table entries are
  // indices into the track list.
  m.pattern_table.clear();
  m.tracks.clear();
  for (int p = 0; p < patterns; ++p) {
    m.positions.push_back(static_cast<uint16_t>(p));
    for (int c = 0; c < 4; ++c) {
      std::vector<std::vector<uint8_t>> rows;
      for (int r = 0; r < 64; ++r)
        rows.push_back(r % 2 ? std::vector<uint8_t>{OP_PT_A, 0x02}
                             : std::vector<uint8_t>{OP_INSTRUMENT, static_cast<uint8_t>(c % 2), OP_NOTE,
                                                    static_cast<uint8_t>(36 + note_at(r, c))});
      // The index is taken before the track is appended, so it names the track pushed on the next
      // line. Pattern p, channel c gets p * 4 + c: pattern 5, channel 2 refers to track 22.
      m.pattern_table.push_back(static_cast<uint16_t>(m.tracks.size()));
      m.tracks.push_back(uni_writer::track(rows));
    }
  }
  for (int s = 0; s < 2; ++s) {
    uni_writer::sample x;
    x.flags = 0x0002 | 0x0100;
    x.length = sample_bytes;
    x.loop_end = sample_bytes;
    auto w = wave();
    x.data.assign(w.begin(), w.end());
    m.samples.push_back(x);
  }
  return uni_writer::write(m);
}

std::vector<uint8_t> med_song() {
  med_writer::module m;
  m.sequence.clear();
  for (int p = 0; p < patterns; ++p) {
    // Cells go in row by row, four channels at a time, so row r, channel c lands at r * 4 + c and
    // a block ends up with 256 cells.
    med_writer::block b{4, 64, {}};
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 4; ++c)
        b.cells.push_back(r % 2 ? med_writer::cell{0, 0, 0xD, 0x02} : med_writer::cell{note_at(r, c), 1, 0, 0});
    m.blocks.push_back(b);
    m.sequence.push_back(static_cast<uint8_t>(p));
  }
  med_writer::sample s;
  s.data = wave();
  m.samples = {s, s};
  return med_writer::write(m);
}

std::vector<uint8_t> okt_song() {
  okt_writer::module m;
  m.orders.clear();
  for (int p = 0; p < patterns; ++p) {
    okt_writer::pattern x{64, {}};
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 4; ++c)
        x.cells.push_back(r % 2 ? okt_writer::cell{0, 0, 31, 0x20} : okt_writer::cell{note_at(r, c), 0, 0, 0});
    m.patterns.push_back(x);
    m.orders.push_back(static_cast<uint8_t>(p));
  }
  okt_writer::sample s;
  s.data = wave();
  m.samples = {s, s};
  return okt_writer::write(m);
}

std::vector<uint8_t> stm_song() {
  stm_writer::module m;
  m.orders.clear();
  for (int p = 0; p < patterns; ++p) {
    // This pattern comes ready-sized and is filled by index instead of by appending. The note
    // depends on the row alone, running 0x30, 0x32 up to 0x3A on even rows, the same in all four
    // channels.
    auto x = stm_writer::empty_pattern();
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 4; ++c)
        x[static_cast<size_t>(r * 4 + c)] = r % 2 ? stm_writer::make(255, 0, -1, 4, 0x02)
                                                  : stm_writer::make(static_cast<uint8_t>(0x30 + r % 12), 1, 40, 0, 0);
    m.patterns.push_back(x);
    m.orders.push_back(static_cast<uint8_t>(p));
  }
  stm_writer::sample s;
  s.data = wave();
  m.samples = {s, s};
  return stm_writer::write(m);
}

std::vector<uint8_t> stx_song() {
  stx_writer::module m;
  m.orders.clear();
  m.patterns.clear();
  for (int p = 0; p < patterns; ++p) {
    // Entries carry their own row and channel, and -1 stands in fields that the other row kind
    // fills.
    std::vector<stx_writer::entry> x;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 4; ++c)
        x.push_back(r % 2 ? stx_writer::entry{r, c, -1, 0, -1, 4, 0x02}
                          : stx_writer::entry{r, c, 0x30 + r % 12, 1, 40, -1, 0});
    m.patterns.push_back(x);
    m.orders.push_back(static_cast<uint8_t>(p));
  }
  stx_writer::sample s;
  s.data = wave();
  m.samples = {s, s};
  return stx_writer::write(m);
}

std::vector<uint8_t> ult_song() {
  ult_writer::module m;
  m.channels = 4;
  m.patterns = patterns;
  m.orders.clear();
  for (int p = 0; p < patterns; ++p) m.orders.push_back(static_cast<uint8_t>(p));
  // The order list gets a closing 255 after the 32 pattern numbers.
  m.orders.push_back(255);
  // Channel is the outer loop here, unlike in uni_song: all patterns of channel 0 come first, then
  // those of channel 1. Track c * 32 + p belongs to channel c, pattern p, so channel 2, pattern 5
  // is track 69.
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < patterns; ++p) {
      std::vector<ult_writer::event> t;
      for (int r = 0; r < 64; ++r)
        t.push_back(r % 2 ? ult_writer::event{1, 0, 0, 0xA0, 0, 0x02}
                          : ult_writer::event{1, static_cast<uint8_t>(24 + note_at(r, c)), 1, 0, 0, 0});
      m.tracks.push_back(t);
    }
  ult_writer::sample s;
  s.data = wave();
  m.samples = {s, s};
  return ult_writer::write(m);
}

}  // namespace

int main() {
  Tambour_RegisterDriver(&drv_nos);
  Tambour_RegisterAllLoaders();
  md_device = 0;
  md_mode = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
  if (Tambour_Init("") != 0) return 1;
  // The initialiser runs all six builders, which keeps the cost of writing the files out of the
  // measurements.
  struct {
    const char *format;
    std::vector<uint8_t> file;
  } songs[] = {{"UNI", uni_song()}, {"MED", med_song()}, {"OKT", okt_song()},
               {"STM", stm_song()}, {"STX", stx_song()}, {"ULT", ult_song()}};
  for (auto &s : songs) {
    // A trial load comes first, so a song that fails is reported and skipped while the others
    // still run; the exit code stays 0 in that case.
    Tambour_Module *m = Player_LoadMem(s.file.data(), static_cast<int>(s.file.size()), 64, 0);
    if (m == nullptr) {
      std::fprintf(stderr, "load_bench: the %s song does not load (error %d)\n", s.format, Tambour_errno);
      continue;
    }
    Player_Free(m);
    std::string name = std::string("tambour load ") + s.format + " writer song";
    // The rate counts file bytes, not decoded size, and the measured step includes Player_Free, so
    // each pass releases the module it loaded.
    suite_bench::report_throughput(name.c_str(), static_cast<double>(s.file.size()), [&] {
      Player_Free(Player_LoadMem(s.file.data(), static_cast<int>(s.file.size()), 64, 0));
    });
  }
  Tambour_Exit();
  return 0;
}

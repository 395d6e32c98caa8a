// Writes the patchsynth fuzz targets' seed corpora with the test-side writers. Not part of the build; run by
// hand after changing the writers (B is a build directory of the audio area):
//   g++ -std=c++20 -I../tests -I../include -I../../../testsupport -I$B/generated/include -I/usr/include/SDL \
//       patchsynth_seeds.cpp ../tests/support/midi_writers.cpp -L$B/audio/decoderhub -ldecoderhub \
//       -Wl,-rpath,$B/audio/decoderhub -lgtest -lSDL -o /tmp/ps-seeds && /tmp/ps-seeds corpus
#include <cstdio>
#include <string>

#include "seed_file.h"
#include "support/midi_writers.h"

using namespace midiw;

// A first byte of 0xFF: none.
static void put(const std::string &dir, const char *name, uint8_t first, const bytes &body) {
  testsupport::write_seed(dir, name, first == 0xFF ? bytes{} : bytes{first}, body);
}

int main(int argc, char **argv) {
  if (argc != 2) return 1;
  const std::string dir = argv[1];
  Track a, b;
  a.ev(0, {0xC0, 3}).ev(0, {0xB0, 101, 0}).ev(0, {100, 0}).ev(0, {6, 12}).ev(10, {0x90, 60, 100});
  a.tempo(5, 300000).ev(0, {0xE0, 0, 0x60}).ev(20, {0x80, 60, 0}).ev(0, {0x90, 62, 80}).ev(0, {64, 0}).end();
  b.ev(3, {0xB1, 7, 100}).ev(0, {0x91, 64, 90}).ev(0, {0xB1, 64, 127}).ev(40, {0x81, 64, 0});
  b.ev(0, {0x99, 36, 100}).ev(0, {0x99, 36, 90}).ev(10, {0xB1, 64, 0}).ev(0, {0xB9, 120, 0}).end();
  put(dir + "/patchsynth_smf", "format1", 0, smf(1, 96, {a, b}));
  put(dir + "/patchsynth_smf", "format0_mono8", 1, smf(0, 480, {a}));
  put(dir + "/patchsynth_smf", "format2_smpte", 2, smf(2, 0xE728, {a, b}));
  // Notes held to the end of the track, which ends well after them.
  Track held;
  held.ev(0, {0x90, 60, 100}).ev(0, {0x91, 67, 100}).ev(0, {0xB1, 64, 127}).end(384);
  put(dir + "/patchsynth_smf", "held_to_the_end", 0, smf(0, 96, {held}));

  put(dir + "/patchsynth_config", "banks", 0xFF,
      bytes{'b', 'a', 'n', 'k', ' ',  '0',  '\n', '0', ' ',  'p', ' ', 'a', 'm',  'p', '=', '1', '2',
            '0', ' ', 'p', 'a', 'n',  '=',  'c',  'e', 'n',  't', 'e', 'r', '\n', 'd', 'r', 'u', 'm',
            's', 'e', 't', ' ', '3',  '\n', '3',  '5', '\t', 'k', ' ', 's', 't',  'r', 'i', 'p', '=',
            'e', 'n', 'v', ' ', 'k',  'e',  'e',  'p', '=',  'l', 'o', 'o', 'p',  ' ', 'n', 'o', 't',
            'e', '=', '6', '0', '\r', '\n', '#',  'e', 'x',  't', 'e', 'n', 's',  'i', 'o', 'n', ' ',
            'o', 'p', 't', ' ', 'x',  '\n', 'd',  'e', 'f',  'a', 'u', 'l', 't',  ' ', 'g', '\n'});

  Gf1Sample s = sine_sample(2);
  s.modes |= PATCH_PINGPONG | PATCH_ENVELOPE;
  s.rates[0] = 40;
  s.vibrato[1] = 40;
  s.vibrato[2] = 50;
  s.tremolo[1] = 30;
  s.tremolo[2] = 40;
  Gf1Sample eight;
  eight.data = {0x80, 0x90, 0xA0, 0xFF, 0x00, 0x10};
  eight.modes = PATCH_UNSIGNED | PATCH_REVERSE;
  eight.loop_end = 4;
  put(dir + "/patchsynth_gf1", "sine_pingpong", 0, gf1({s}));
  put(dir + "/patchsynth_gf1", "drum_fixed_note", 0x49, gf1({eight, s}, "GF1PATCH100"));

  DlsSpec d;
  d.wave = {100, 200, 300, 400, 500, 600, 700, 800};
  d.loop_start = 2;
  d.loop_length = 4;
  d.connections = {{518, -5 * 1200 * 65536, 0}, {522, 500 * 65536, 0}, {4, 100 * 65536, 0}};
  DlsSpec drum = d;
  drum.bank = 0x80000000u;
  drum.program = 36;
  drum.looped = false;
  put(dir + "/patchsynth_dls", "two_instruments", 0, dls({d, drum}));
  return 0;
}

// Writes the fuzz targets' seed corpora with the test-side builder and packers. Not part of the build; run by
// hand after changing them, from this folder, with B a release build of the audio area:
//   g++ -std=c++20 -I../tests -I../include -I../../../testsupport -I$B/generated/include corpus_seeds.cpp \
//       ../tests/support/*.cpp ../../../testsupport/module_*.cpp -L$B/audio/cadrel -lcadrel -Wl,-rpath,$B/audio/cadrel
//       -o /tmp/cadrel_seeds && \ /tmp/cadrel_seeds corpus
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "seed_file.h"
#include "support/shared_writer.h"

using namespace cadreltest;

static void put(const std::string &dir, const std::string &name, const bytes &b) {
  testsupport::write_seed(dir, name, {}, b);
}

// The image with the chunks from `from` up to `to` (or the end) given again before `before` (or at the end).
static bytes chunks_again(const bytes &image, const char *from, const char *to, const char *before) {
  auto find = [&](const char *id) {
    return id == nullptr ? image.end() : std::search(image.begin(), image.end(), id, id + 4);
  };
  const bytes again(find(from), find(to));
  bytes b = image;
  b.insert(b.begin() + (find(before) - image.begin()), again.begin(), again.end());
  return b;
}

static bytes with_pick(uint8_t pick, const bytes &body) {
  bytes b{pick};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

int main(int argc, char **argv) {
  if (argc != 2) return 1;
  const std::string load = std::string(argv[1]) + "/load", unpack = std::string(argv[1]) + "/unpack";
  const ModSpec mod = fixture_mod();
  const bytes modImage = build_mod(mod);
  put(load, "mod", modImage);
  ModSpec fifteen = mod;
  fifteen.tag = "";
  fifteen.samples[1].adpcm = false;
  put(load, "mod15", build_mod(fifteen));
  ModSpec six = mod;
  six.tag = "6CHN";
  six.channels = 6;
  put(load, "mod6", build_mod(six));
  {
    // Two orders that jump to each other, B and D in one row: the song ends inside a read.
    ModSpec jumps = mod;
    jumps.orders = {0, 1};
    jumps.patterns.assign(2, std::vector<ModCell>(64 * 4));
    jumps.patterns[0][0] = {mod_period(61), 1, 0xB, 1};
    jumps.patterns[0][1] = {0, 0, 0xD, 0x63};
    jumps.patterns[1][0] = {mod_period(61), 1, 0xB, 0};
    jumps.patterns[1][1] = {0, 0, 0xD, 0x99};
    put(load, "mod_jumps_between_orders", build_mod(jumps));
  }
  put(load, "pp20_mod", pp20_pack(modImage, 3));
  put(load, "mmcmp_mod", mmcmp_pack(modImage, MmcmpBlock::bits8_delta, 700));
  put(load, "mmcmp16_mod", mmcmp_pack(modImage, MmcmpBlock::bits16, 1000));

  Song song = fixture_song(false);
  put(load, "s3m", build_s3m(song));
  put(load, "xm", build_xm(song));
  put(load, "it", build_it(song));
  put(load, "stm", build_stm(song));
  put(load, "mtm", build_mtm(song));
  put(load, "669", build_669(song));
  put(load, "ptm", build_ptm(song));
  put(load, "umx", build_umx(build_s3m(song), 20));
  put(load, "okt", build_okt(song));
  put(load, "ult", build_ult(song));
  put(load, "med0", build_med(song, 0));
  put(load, "med1", build_med(song, 1));
  put(load, "mdl", build_mdl(song));
  put(load, "far", build_far(song));
  put(load, "dsm", build_dsm(song));
  put(load, "dmf", build_dmf(song, true));
  put(load, "dbm", build_dbm(song));
  // Chunks read twice: a DBM's instruments, patterns and samples; a DMF's sample headers after the data.
  put(load, "dbm_twice", chunks_again(build_dbm(song), "INST", nullptr, nullptr));
  put(load, "dmf_headers_again", chunks_again(build_dmf(song, true), "SMPI", "SMPD", "ENDE"));
  put(load, "ams", build_ams(song));
  put(load, "ams2", build_ams2(song));
  put(load, "asylum", build_asylum(song));
  put(load, "dsmi", build_dsmi(song));
  put(load, "mt2", build_mt2(song, true));
  put(load, "psm", build_psm(song));
  put(load, "mid", fixture_midi());
  put(load, "pat", fixture_pat());
  put(load, "abc", fixture_abc());
  {
    std::vector<int16_t> pcm(300);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 99);
    put(load, "wav", build_wav(2, 16, 8000, pcm));
  }
  put(load, "it_compressed", build_it(fixture_song(true)));

  std::vector<int8_t> w8(3000);
  std::vector<int16_t> w16(3000);
  bytes raw(3000);
  for (size_t i = 0; i < w8.size(); ++i) {
    w8[i] = static_cast<int8_t>(90 * std::sin(i / 13.0));
    w16[i] = static_cast<int16_t>(20000 * std::sin(i / 29.0));
    raw[i] = static_cast<uint8_t>(w8[i]);
  }
  put(unpack, "mmcmp", with_pick(0, mmcmp_pack(raw, MmcmpBlock::bits8, 1000)));
  put(unpack, "pp20", with_pick(0, pp20_pack(raw)));
  put(unpack, "it214", with_pick(2 | (24 << 3), it_pack8(w8, false)));
  put(unpack, "it215", with_pick(3 | (24 << 3), it_pack16(w16, true)));
  put(unpack, "ams", with_pick(4 | (24 << 3), ams_pack(raw, 0xA5)));
  put(unpack, "dmf", with_pick(5 | (24 << 3), dmf_pack(raw)));
  put(unpack, "samples", with_pick(7 | (3 << 3), raw));
  return 0;
}

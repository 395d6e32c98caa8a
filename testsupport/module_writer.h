// Test-side module writer: small modules of each tracker format (and the sound files beside them) written
// from the format layouts, with song records of its own, so that any player's tests can use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_packers.h"

namespace module_writer {

// ---- MOD ----
struct ModSample {
  std::string name;
  std::vector<int8_t> data;  // even length; stored length is data.size() / 2 words
  uint8_t finetune = 0;  // low nibble
  uint8_t volume = 64;
  uint16_t loopStartWords = 0, loopLengthWords = 1;
  bool adpcm = false;  // write "ADPCM" and the 4-bit form (data taken as the decoded frames)
};
struct ModCell {
  uint16_t period = 0;
  uint8_t instrument = 0, effect = 0, param = 0;
};
struct ModSpec {
  std::string title = "test song";
  std::string tag = "M.K.";  // empty: a 15-sample module without a tag
  int channels = 4;
  std::vector<ModSample> samples;  // up to 31 (15 without a tag)
  std::vector<uint8_t> orders = {0};
  int orderCount = -1;  // -1: orders.size()
  uint8_t restart = 0;
  std::vector<std::vector<ModCell>> patterns;  // 64 x channels cells each; missing ones are empty
  int patternCount = -1;  // patterns written; -1: 1 + highest order entry below 128
};
bytes build_mod(const ModSpec &spec);
// The ADPCM form of frames with the first built-in table, as a MOD stores it after "ADPCM".
bytes mod_adpcm(const std::vector<int8_t> &frames);

// ProTracker period of note 37..108 (C-1 = 37).
uint16_t mod_period(int note);

// A cell in model terms for the S3M, XM and IT builders: note 1..120 (254 cut, 255 off), the file's own
// effect number or letter and parameter, and the file's volume byte (with hasVolume).
struct Cell {
  int row = 0, channel = 0;
  uint8_t note = 0, instrument = 0, effect = 0, param = 0, volume = 0;
  bool hasVolume = false;
};
struct Sample {
  std::string name, fileName;
  std::vector<int16_t> frames;  // 8-bit samples keep values -128..127
  bool sixteen = false, loop = false, pingPong = false, compressed = false, it215 = false;
  uint32_t loopStart = 0, loopEnd = 0, rate = 8363;
  uint8_t volume = 64;
};
struct Song {
  std::string title = "builder song";
  int channels = 4;
  int speed = 6, tempo = 125, globalVolume = 64;
  std::vector<uint8_t> orders = {0};
  std::vector<int> patternRows = {64};  // one entry per pattern
  std::vector<Cell> cells;  // pattern number in the high bits of row: row + 256 x pattern
  std::vector<Sample> samples;
  int instruments = 0;  // XM and IT: one instrument per sample when non-zero
  std::string message;
};
bytes build_s3m(const Song &song);
// A RIFF WAVE file of interleaved PCM (bits 8..32, samples given as 16-bit values and widened or narrowed).
bytes build_wav(int channels, int bits, uint32_t rate, const std::vector<int16_t> &interleaved, uint16_t tag = 1);
// The smaller formats, from the same song description (4 channels for STM, 8 for 669, song.channels else).
bytes build_stm(const Song &song);
bytes build_mtm(const Song &song);
bytes build_669(const Song &song);
bytes build_ptm(const Song &song);
bytes build_okt(const Song &song);  // song.channels 4..8 (channel modes 0/1)
bytes build_ult(const Song &song, char version = '4');
bytes build_med(const Song &song, int version = 1);  // MMD0 or MMD1
bytes build_mdl(const Song &song);
bytes build_far(const Song &song);  // 16 channels
bytes build_dsm(const Song &song);
bytes build_dmf(const Song &song, bool packedSamples = false);
bytes build_dbm(const Song &song);
bytes build_ams(const Song &song);  // version 1 ("Extreme"), AMS-packed samples
bytes build_ams2(const Song &song);  // version 2 ("AMShdr"), one sample per instrument
bytes build_asylum(const Song &song);  // 8 channels
bytes build_dsmi(const Song &song, int version = 14);
bytes build_mt2(const Song &song, bool packedPatterns = false);
bytes build_psm(const Song &song);
// A GF1 patch: one wave per entry, 8-bit signed (16-bit when sixteen), root frequency in millihertz.
struct PatWave {
  std::vector<int16_t> frames;
  bool sixteen = false, loop = false, bidirectional = false, envelope = true;
  uint32_t loopStart = 0, loopEnd = 0, root = 523251;
  uint16_t rate = 44100;
  std::string name = "wave";
};
bytes build_pat(const std::string &instrument, const std::vector<PatWave> &waves);
// A Standard MIDI file: each track is a list of (delta ticks, event bytes); an end of track is added.
struct MidiEvent {
  uint32_t delta;
  bytes data;
};
bytes build_midi(int format, uint16_t division, const std::vector<std::vector<MidiEvent>> &tracks,
                 int claimedTracks = -1);
// A UMX package around a module, its signature placed so that the module starts at moduleOffset.
bytes build_umx(const bytes &module, size_t moduleOffset);
bytes build_xm(const Song &song);
bytes build_it(const Song &song);

// The fixtures the truncation tests cut and the fuzz seeds start from: a song of two samples (8- and
// 16-bit, optionally IT-compressed), two patterns and a message; a three-track MIDI file; a two-wave patch;
// an ABC file.
ModSpec fixture_mod();  // two looped samples, the second stored as ADPCM
Song fixture_song(bool compressed);
bytes fixture_midi();
bytes fixture_pat();
bytes fixture_abc();  // two tunes: every header field, voices, chords, decorations, repeats, directives

}  // namespace module_writer

// patchsynth's speed: rendering the openttd-openmsx songs through freepats (load excluded), a stress song of
// 32 looped, interpolated, panned voices with vibrato and tremolo, reading SMF files (16 tracks, and 60,000
// tracks), and loading GF1 sample data from memory.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "patchsynth/patchsynth_internal.h"
#include "real_files.h"
#include "suite_bench.h"
#include "support/midi_writers.h"

namespace {

using namespace midiw;
namespace fs = std::filesystem;

SDL_AudioSpec cd_spec() {
  SDL_AudioSpec spec{};
  spec.freq = 44100;
  spec.format = AUDIO_S16LSB;
  spec.channels = 2;
  spec.samples = 4096;
  return spec;
}

// The stream is closed as soon as the load returns, and openmsx_songs drops the MIDI bytes just
// after, so a loaded song must not read from either later. The result can be null, which
// openmsx_songs checks before keeping it.
SynthSong *load_song(const bytes &midi) {
  SDL_AudioSpec spec = cd_spec();
  SDL_RWops *rw = SDL_RWFromConstMem(midi.data(), static_cast<int>(midi.size()));
  SynthSong *song = Patchsynth_LoadSong(rw, &spec);
  SDL_RWclose(rw);
  return song;
}

// Renders the song from its start; the frames rendered.
int64_t render_all(SynthSong *song, std::vector<uint8_t> &buf) {
  // Starting over on each call lets the timing loop render the same loaded song repeatedly.
  Patchsynth_Start(song);
  int64_t bytes_out = 0;
  for (int32_t n; (n = Patchsynth_PlaySome(song, buf.data(), static_cast<int32_t>(buf.size()))) > 0;) bytes_out += n;
  // cd_spec asks for 16-bit stereo, 4 bytes a frame, so a full 16384-byte buffer counts as 4096
  // frames.
  return bytes_out / 4;
}

void openmsx_songs() {
  const fs::path freepats = fs::path(TEST_DATA_DIR) / "freepats";
  const auto files = testfiles::files_under(std::string(TEST_DATA_DIR) + "/openttd-openmsx", ".mid", true);
  const std::string cfg = testfiles::package_config(freepats.string(), "freepats.cfg");
  if (files.empty() || cfg.empty()) {
    std::printf("# openttd-openmsx or freepats not unpacked: song figures skipped\n");
    return;
  }
  Patchsynth_Init_NoConfig();
  patchsynth::add_to_pathlist((freepats / "usr/share/midi/freepats").c_str());
  patchsynth::parse_config_file(cfg.c_str());
  std::vector<SynthSong *> songs;
  for (const std::string &f : files) {
    const bytes midi = testfiles::read_file(f);
    if (SynthSong *s = load_song(midi)) songs.push_back(s);
  }
  std::vector<uint8_t> buf(16384);
  int64_t frames = 0;
  const double seconds = suite_bench::seconds_per_call(
      [&] {
        // Cleared on each pass because the lambda runs many times: the total has to cover one
        // pass, as the seconds per call do.
        frames = 0;
        for (SynthSong *s : songs) frames += render_all(s, buf);
      },
      0.1, 3);
  suite_bench::report("patchsynth_openmsx_render", frames / 44100.0 / seconds, "x real time");
  for (SynthSong *s : songs) Patchsynth_FreeSong(s);
  Patchsynth_Exit();
}

void stress_song() {
  Scratch scratch;
  Gf1Sample s = sine_sample(50, 3000);
  s.vibrato[1] = 40;
  s.vibrato[2] = 60;
  s.tremolo[1] = 30;
  s.tremolo[2] = 60;
  // Must come before master_tonebank[0] is dereferenced below to put the patch in program 0.
  Patchsynth_Init_NoConfig();
  const fs::path patch = scratch.write("stress.pat", gf1({s}));
  BankEntry &e = master_tonebank[0]->entries[0];
  e.name = strdup(patch.c_str());
  e.note = e.amp = e.pan = e.strip_loop = e.strip_envelope = e.strip_tail = -1;
  Track t;
  for (int v = 0; v < 32; ++v) {
    // Channels 0 to 8 only, which keeps clear of channel 9, the General MIDI drum channel. The
    // keys run from 40 to 71 without repeating, so no note strikes one already held.
    const auto ch = static_cast<uint8_t>(v % 9);
    t.ev(0, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(8 + v * 3)});
    t.ev(0, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(40 + v), 100});
  }
  // 96 ticks a quarter note times 120 quarters is 60 seconds at MIDI's default tempo. Only key 40
  // is released; the event is there to keep the track, and so the other notes, going that long.
  t.ev(96 * 120, {0x80, 40, 0}).end();  // a minute
  SynthSong *song = load_song(smf(0, 96, {t}));
  std::vector<uint8_t> block(4096 * 4);
  Patchsynth_Start(song);
  // One block is rendered first so that the notes at tick 0 have taken their voices before they
  // are counted.
  Patchsynth_PlaySome(song, block.data(), static_cast<int32_t>(block.size()));
  int sounding = 0;
  for (int v = 0; v < song->voice_limit; ++v) sounding += song->voices[v].status != VOICE_FREE;
  const double per_block = suite_bench::seconds_per_call(
      [&] {
        // At the song's end the call renders nothing and only restarts it. A minute is about 646
        // blocks of 4096 frames, so such calls hardly move the average.
        if (Patchsynth_PlaySome(song, block.data(), static_cast<int32_t>(block.size())) <= 0) Patchsynth_Start(song);
      },
      0.2, 5);
  const double voice_frames = 4096.0 * sounding / per_block;
  suite_bench::report("patchsynth_stress_voice_frames", voice_frames / 1e6, "M voice-frames/s");
  suite_bench::report("patchsynth_stress_ns_per_voice_frame", 1e9 / voice_frames, "ns");
  std::vector<int32_t> from(4096 * 2, 7), to(4096 * 2);
  const double copy = suite_bench::seconds_per_call(
      [&] {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(int32_t));
        suite_bench::keep(to);
      },
      0.2, 5);
  suite_bench::report("patchsynth_stress_block_over_memcpy", per_block / copy, "time ratio");
  Patchsynth_FreeSong(song);
  Patchsynth_Exit();
}

// A file of `tracks` tracks of about `bytes_total` bytes, every note with running status.
bytes big_smf(int tracks, size_t bytes_total) {
  std::vector<Track> list(static_cast<size_t>(tracks));
  // For 1 << 20 bytes this gives 65536 a track with 16 tracks, but 17 with 60,000, where the loop
  // below stops once a track holds 9 bytes.
  const size_t per_track = bytes_total / tracks;
  for (int i = 0; i < tracks; ++i) {
    Track &t = list[static_cast<size_t>(i)];
    // The only event with a status byte; the notes after it leave theirs out and reuse this one.
    t.ev(0, {static_cast<uint8_t>(0x90 | (i & 15)), 60, 100});
    while (t.data.size() + 8 < per_track) t.ev(3, {static_cast<uint8_t>(40 + t.data.size() % 40), 90});
    t.end();
  }
  return smf(1, 480, list);
}

void smf_reading() {
  Patchsynth_Init_NoConfig();
  const bytes sixteen = big_smf(16, 1 << 20), many = big_smf(60000, 1 << 20);
  const double t16 = suite_bench::seconds_per_call([&] { Patchsynth_FreeSong(load_song(sixteen)); }, 0.2, 5);
  const double tmany = suite_bench::seconds_per_call([&] { Patchsynth_FreeSong(load_song(many)); }, 0.2, 5);
  suite_bench::report("patchsynth_smf_16_tracks", sixteen.size() / t16 / 1e6, "MB/s");
  suite_bench::report("patchsynth_smf_60000_tracks", many.size() / tmany / 1e6, "MB/s");
  // Divided by each file's own size, since the two differ; a ratio near 1 means that many tiny
  // tracks cost no more per byte than a few long ones.
  suite_bench::report("patchsynth_smf_60000_over_16_per_byte", (tmany / many.size()) / (t16 / sixteen.size()),
                      "time ratio");
  Patchsynth_Exit();
}

void gf1_loading() {
  SynthSong song{};
  song.rate = 44100;
  song.control_period = 44;
  std::vector<int16_t> v(400000);
  // The subtraction is unsigned and wraps below 25000, but the cast brings it back to the intended
  // negative: i = 0 gives -25000, i = 1 gives -17081.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>((i * 7919) % 50000 - 25000);
  Gf1Sample s;
  s.data = pcm16(v);
  s.rate = 22050;
  s.root = 261626;
  const bytes file = gf1({s});
  const double seconds = suite_bench::seconds_per_call(
      [&] {
        SDL_RWops *rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        // A drum: converted, gain scanned and pre-resampled to its note.
        patchsynth::free_instrument(patchsynth::load_patch_from_stream(&song, rw, -1, -1, 60, 1, 1, -1));
        SDL_RWclose(rw);
      },
      0.2, 5);
  suite_bench::report("patchsynth_gf1_load", s.data.size() / seconds / 1e6, "MB/s of sample data");
}

}  // namespace

int main() {
  smf_reading();
  gf1_loading();
  stress_song();
  openmsx_songs();
  return 0;
}

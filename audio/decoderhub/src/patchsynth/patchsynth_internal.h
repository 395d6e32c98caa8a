// What the synthesiser's files share behind its C interface. The exported helpers with generic names
// (open_file, LoadDLS...) forward to the functions here, so the library's own calls never bind to an
// application's symbol of the same name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patchsynth.h"

// The tables the library reads (freq_table and the others are exported aliases of these).
extern "C" {
extern const int32_t ps_freq_table[128];
extern const double ps_bend_fine[256];
extern const double ps_bend_coarse[128];
extern const double ps_vol_table[128];
}

namespace patchsynth {

// A song's events cost 8 bytes each.
static_assert(sizeof(SongEvent) == 8);

inline constexpr int kBankCount = 128;
inline constexpr int kChannelCount = 16;
inline constexpr int kVoiceRecords = 48;
inline constexpr int kVoiceLimit = 32;
inline constexpr int kPathSize = 1024;
inline constexpr int kDyingFrames = 20;
inline constexpr int kDrumChannels = 0x8200;

// 20.12 positions must stay inside int32: the longest sample data, in samples.
inline constexpr int32_t kMaxSampleFrames = 524287;
// Extra samples after the data, copies of the last one, for interpolation reads past a position.
inline constexpr int32_t kSamplePadding = 4;
// Steps and envelope rates are bounded so that positions and levels never leave int32.
inline constexpr int32_t kMaxStep = 1 << 30;
inline constexpr int32_t kMaxEnvelopeRate = 1 << 30;

// Blocks from the C runtime; null when memory runs out, which every caller checks.
void *allocate(size_t bytes);
void *allocate_zeroed(size_t count, size_t size);
// Sample data with room for the padding; null on overflow or exhaustion.
int16_t *allocate_sample_data(int64_t samples);
// Fills the padding after `samples` values with copies of the last one (zero for empty data).
void pad_sample_data(int16_t *data, int32_t samples);

// Configuration and files.
SDL_RWops *open_file(const char *name);
void add_to_pathlist(const char *dir);
void free_pathlist();
int parse_config_file(const char *name);
extern char default_instrument_name[256];

// The MIDI file reader: the event array, or null when the file is rejected.
SongEvent *read_midi_file(SynthSong *song, int32_t *count, int32_t *length);

// Instruments.
PatchInstrument *load_patch_instrument(SynthSong *song, const char *name, int pan, int amp, int note, int strip_loop,
                                       int strip_envelope, int strip_tail);
// The same from a patch file image already in a stream (the fuzz target's and the tests' way in).
PatchInstrument *load_patch_from_stream(SynthSong *song, SDL_RWops *rw, int pan, int amp, int note, int strip_loop,
                                        int strip_envelope, int strip_tail);
int set_default_instrument(SynthSong *song, const char *name);
int load_missing_instruments(SynthSong *song);
void free_instruments(SynthSong *song);
void free_instrument(PatchInstrument *instrument);
void pre_resample(SynthSong *song, PatchSample *sample);
PatchInstrument *load_instrument_dls(SynthSong *song, int drum, int bank, int program);

// DLS.
RiffChunk *load_riff(SDL_RWops *rw);
void free_riff(RiffChunk *chunk);
void print_riff(RiffChunk *chunk, int level);
DlsCollection *load_dls(SDL_RWops *rw);
void free_dls(DlsCollection *collection);
void print_dls(DlsCollection *collection);

// Songs.
int init_banks();
SynthSong *load_song(SDL_RWops *rw, DlsCollection *dls, SDL_AudioSpec *spec);

// Playback.
void seek_to_frame(SynthSong *song, int32_t frame);
void release_voice(SynthSong *song, int v);

// The voice signal path.
// Starts a voice's fade-out over the next kDyingFrames frames, whatever the requests' sizes.
void kill_voice(SynthVoice *vp);
void update_voice_frequency(SynthSong *song, int v);
void update_voice_amplitude(SynthSong *song, int v);
int recompute_envelope(SynthSong *song, int v);
void apply_envelope_to_amp(SynthSong *song, int v);
void mix_voice(SynthSong *song, int32_t *accumulators, int v, int32_t count);

// Float results stored in integers: clamped into range, NaN read as lo.
inline int32_t clamp_to_int(double x, int32_t lo, int32_t hi) {
  if (!(x >= lo)) return lo;
  if (x >= hi) return hi;
  return static_cast<int32_t>(x);
}
inline bool is_drum_channel(const SynthSong *song, int channel) { return (song->drum_channel_mask >> channel) & 1; }

}  // namespace patchsynth

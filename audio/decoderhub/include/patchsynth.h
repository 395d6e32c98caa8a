/* patchsynth: the MIDI synthesiser inside decoderhub. It reads a Standard MIDI File, plays it through GF1
   patch instruments named by "patchsynth.cfg" (or the instruments of a DLS collection) and renders PCM in
   an SDL audio format. Initialisation, the bank arrays and song loading belong to one thread at a time;
   loaded songs may render on different threads. */
#ifndef PATCHSYNTH_H
#define PATCHSYNTH_H

#include <stdint.h>

#include <SDL.h>

#include "decoderhub_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- instruments ---- */

/* GF1 mode bits of PatchSample.mode_flags. */
#define PATCH_16BIT 0x01
#define PATCH_UNSIGNED 0x02
#define PATCH_LOOPING 0x04
#define PATCH_PINGPONG 0x08
#define PATCH_REVERSE 0x10
#define PATCH_SUSTAIN 0x20
#define PATCH_ENVELOPE 0x40

typedef struct PatchSample {
  int32_t loop_start, loop_end, data_length; /* 20.12 sample positions */
  int32_t sample_rate; /* 0: pre-resampled, one sample per output frame */
  int32_t low_velocity, high_velocity;
  int32_t low_frequency, high_frequency, root_frequency; /* milli-Hz */
  int32_t envelope_rates[6];
  int32_t envelope_levels[6];
  float gain;
  int16_t *data;
  int32_t tremolo_sweep_step, tremolo_phase_step;
  int32_t vibrato_sweep_step, vibrato_period;
  uint8_t tremolo_depth, vibrato_depth;
  uint8_t mode_flags;
  int8_t pan;
  uint8_t fixed_note;
} PatchSample;

typedef struct PatchInstrument {
  int32_t sample_count;
  PatchSample *sample_list;
} PatchInstrument;

/* What the configuration says about one program or drum; -1 is "unspecified". */
typedef struct BankEntry {
  char *name;
  int32_t note, amp, pan, strip_loop, strip_envelope, strip_tail;
} BankEntry;

/* An instrument slot that a song needs and that is not loaded yet. */
#define PATCHSYNTH_LOAD_MARKER ((PatchInstrument *)~(uintptr_t)0)

typedef struct InstrumentBank {
  BankEntry *entries; /* 128 */
  PatchInstrument *instruments[128];
} InstrumentBank;

DECODERHUB_EXPORT extern InstrumentBank *master_tonebank[128];
DECODERHUB_EXPORT extern InstrumentBank *master_drumset[128];

/* ---- songs ---- */

enum {
  SONG_EVENT_NONE = 0,
  SONG_EVENT_NOTE_ON = 1,
  SONG_EVENT_NOTE_OFF = 2,
  SONG_EVENT_KEY_PRESSURE = 3,
  SONG_EVENT_MAIN_VOLUME = 4,
  SONG_EVENT_PAN = 5,
  SONG_EVENT_SUSTAIN = 6,
  SONG_EVENT_EXPRESSION = 7,
  SONG_EVENT_PITCH_WHEEL = 8,
  SONG_EVENT_PROGRAM = 9,
  SONG_EVENT_TEMPO = 10,
  SONG_EVENT_PITCH_SENS = 11,
  SONG_EVENT_ALL_SOUNDS_OFF = 12,
  SONG_EVENT_RESET_CONTROLLERS = 13,
  SONG_EVENT_ALL_NOTES_OFF = 14,
  SONG_EVENT_TONE_BANK = 15,
  SONG_EVENT_EOT = 99
};

typedef struct SongEvent {
  int32_t time; /* output frames from the start */
  uint8_t channel, type, a, b;
} SongEvent;

typedef struct SynthChannel {
  int32_t bank, program, volume, sustain, pan, pitch_bend, expression, bend_range;
  float bend_factor;
} SynthChannel;

enum { VOICE_FREE = 0, VOICE_ON = 1, VOICE_SUSTAINED = 2, VOICE_OFF = 3, VOICE_DIE = 4 };

typedef struct SynthVoice {
  uint8_t status, channel, note, velocity;
  PatchSample *sample;
  int32_t base_frequency, frequency;
  int32_t offset, step;
  int32_t envelope_level, envelope_target, envelope_step;
  int32_t tremolo_sweep, tremolo_sweep_position, tremolo_phase, tremolo_step;
  int32_t vibrato_sweep, vibrato_sweep_position;
  int32_t left_mix, right_mix;
  float left_amp, right_amp, tremolo_gain;
  int32_t vibrato_steps[32];
  int32_t vibrato_phase, vibrato_period, vibrato_countdown;
  int32_t envelope_stage, control_countdown;
  int32_t pan, pan_mode;
} SynthVoice;

/* Converts count 32-bit mix values into the output format. */
typedef void (*SynthOutputWriter)(void *dst, const int32_t *src, int32_t count);

struct DlsCollection;

#define PATCHSYNTH_ENCODING_MONO 1
#define PATCHSYNTH_ENCODING_SIGNED 2
#define PATCHSYNTH_ENCODING_16BIT 4

/* A loaded song; made by Patchsynth_LoadSong/Patchsynth_LoadDLSSong and freed by Patchsynth_FreeSong. */
typedef struct SynthSong {
  int32_t playing;
  SDL_RWops *rw;
  int32_t rate;
  int32_t encoding;
  float volume_factor;
  int32_t volume_percent;
  struct DlsCollection *dls;
  InstrumentBank *tone_banks[128];
  InstrumentBank *drum_sets[128];
  PatchInstrument *default_instrument;
  int32_t default_program;
  SynthOutputWriter output_writer;
  int32_t buffer_size;
  int16_t *resample_buffer;
  int32_t *mix_buffer;
  int32_t *mix_cursor;
  int32_t samples_per_tick; /* whole frames per tick (held at INT32_MAX), while the event array is built */
  int32_t tick_fraction;
  SynthChannel channel_state[16];
  SynthVoice voices[48];
  int32_t voice_limit;
  int32_t drum_channel_mask;
  int32_t mixed_frames;
  int32_t control_period;
  int32_t length_frames;
  SongEvent *events;
  SongEvent *next_event;
  void *event_list; /* the events being read, only while the file is read */
  int32_t position;
  int32_t event_count;
  int32_t track_time; /* ticks of the track being read (held at INT32_MAX) */
} SynthSong;

DECODERHUB_EXPORT int Patchsynth_Init(void);
DECODERHUB_EXPORT int Patchsynth_Init_NoConfig(void);
DECODERHUB_EXPORT void Patchsynth_Exit(void);
DECODERHUB_EXPORT SynthSong *Patchsynth_LoadSong(SDL_RWops *rw, SDL_AudioSpec *spec);
DECODERHUB_EXPORT SynthSong *Patchsynth_LoadDLSSong(SDL_RWops *rw, struct DlsCollection *dls, SDL_AudioSpec *spec);
DECODERHUB_EXPORT void Patchsynth_FreeSong(SynthSong *song);
DECODERHUB_EXPORT void Patchsynth_Start(SynthSong *song);
DECODERHUB_EXPORT void Patchsynth_Seek(SynthSong *song, uint32_t ms);
DECODERHUB_EXPORT void Patchsynth_SetVolume(SynthSong *song, int volume);
DECODERHUB_EXPORT int32_t Patchsynth_PlaySome(SynthSong *song, void *stream, int32_t len);
DECODERHUB_EXPORT struct DlsCollection *Patchsynth_LoadDLS(SDL_RWops *rw);
DECODERHUB_EXPORT void Patchsynth_FreeDLS(struct DlsCollection *dls);

/* The search path and file helpers: names read '\' as '/'; a name beginning with '/' is not searched. */
DECODERHUB_EXPORT void add_to_pathlist(const char *dir);
DECODERHUB_EXPORT void free_pathlist(void);
DECODERHUB_EXPORT SDL_RWops *open_file(const char *name);
DECODERHUB_EXPORT void *safe_malloc(size_t count);

DECODERHUB_EXPORT extern const int32_t freq_table[128]; /* note -> milli-Hz */
DECODERHUB_EXPORT extern const double bend_fine[256]; /* 2^(i/3072) */
DECODERHUB_EXPORT extern const double bend_coarse[128]; /* 2^(i/12) */
DECODERHUB_EXPORT extern const double vol_table[128]; /* 2^(6(i-127)/127) */

DECODERHUB_EXPORT void s32tos8(void *dst, const int32_t *src, int32_t count);
DECODERHUB_EXPORT void s32tou8(void *dst, const int32_t *src, int32_t count);
DECODERHUB_EXPORT void s32tos16(void *dst, const int32_t *src, int32_t count);
DECODERHUB_EXPORT void s32tou16(void *dst, const int32_t *src, int32_t count);
DECODERHUB_EXPORT void s32tos16x(void *dst, const int32_t *src, int32_t count);
DECODERHUB_EXPORT void s32tou16x(void *dst, const int32_t *src, int32_t count);

/* ---- RIFF files and DLS collections ---- */

typedef struct RiffChunk {
  uint32_t magic;
  uint32_t length;
  uint32_t subtype;
  uint8_t *chunk_data;
  struct RiffChunk *first_child;
  struct RiffChunk *next_sibling;
} RiffChunk;

/* The DLS records below are the file's own layouts, used in place inside the file image. */
#define DLS_PACKED __attribute__((packed))

typedef struct DLS_PACKED DlsRange {
  uint16_t usLow, usHigh;
} DlsRange;
typedef struct DLS_PACKED DlsCollectionHeader {
  uint32_t cInstruments;
} DlsCollectionHeader;
typedef struct DLS_PACKED DlsInstrumentHeader {
  uint32_t cRegions;
  uint32_t ulBank;
  uint32_t ulInstrument;
} DlsInstrumentHeader;
typedef struct DLS_PACKED DlsRegionHeader {
  DlsRange RangeKey;
  DlsRange RangeVelocity;
  uint16_t fusOptions;
  uint16_t usKeyGroup;
} DlsRegionHeader;
typedef struct DLS_PACKED DlsWaveLink {
  uint16_t fusOptions;
  uint16_t usPhaseGroup;
  uint32_t ulChannel;
  uint32_t ulTableIndex;
} DlsWaveLink;
typedef struct DLS_PACKED DlsSampleInfo {
  uint32_t cbSize;
  uint16_t usUnityNote;
  int16_t sFineTune;
  int32_t lAttenuation;
  uint32_t fulOptions;
  uint32_t cSampleLoops;
} DlsSampleInfo;
typedef struct DLS_PACKED DlsSampleLoop {
  uint32_t cbSize;
  uint32_t ulType;
  uint32_t ulStart;
  uint32_t ulLength;
} DlsSampleLoop;
typedef struct DLS_PACKED DlsArticulation {
  uint32_t cbSize;
  uint32_t cConnections;
} DlsArticulation;
typedef struct DLS_PACKED DlsConnection {
  uint16_t usSource;
  uint16_t usControl;
  uint16_t usDestination;
  uint16_t usTransform;
  int32_t lScale;
} DlsConnection;
typedef struct DLS_PACKED DlsPoolTable {
  uint32_t cbSize;
  uint32_t cCues;
} DlsPoolTable;
typedef struct DLS_PACKED DlsPoolCue {
  uint32_t ulOffset;
} DlsPoolCue;
typedef struct DLS_PACKED DlsWaveFormat {
  uint16_t wFormatTag;
  uint16_t wChannels;
  uint32_t dwSamplesPerSec;
  uint32_t dwAvgBytesPerSec;
  uint16_t wBlockAlign;
  uint16_t wBitsPerSample;
} DlsWaveFormat;

typedef struct DlsRegion {
  DlsRegionHeader *header;
  DlsWaveLink *wave_link;
  DlsSampleInfo *sample_info;
  DlsSampleLoop *sample_loop;
  DlsArticulation *articulation;
  DlsConnection *connections;
} DlsRegion;

typedef struct DlsInstrument {
  const char *name;
  DlsInstrumentHeader *header;
  DlsRegion *region_list;
  DlsArticulation *articulation;
  DlsConnection *connections;
} DlsInstrument;

typedef struct DlsWave {
  DlsWaveFormat *format;
  uint8_t *wave_data;
  uint32_t wave_length;
  DlsSampleInfo *sample_info;
  DlsSampleLoop *sample_loop;
} DlsWave;

typedef struct DlsCollection {
  RiffChunk *chunk;
  uint32_t cInstruments;
  DlsInstrument *instrument_list;
  DlsPoolTable *pool_table;
  DlsPoolCue *pool_cues;
  DlsWave *wave_list;
  const char *name;
  const char *artist;
  const char *icop_text;
  const char *comments;
} DlsCollection;

DECODERHUB_EXPORT RiffChunk *LoadRIFF(SDL_RWops *rw);
DECODERHUB_EXPORT void FreeRIFF(RiffChunk *chunk);
DECODERHUB_EXPORT void PrintRIFF(RiffChunk *chunk, int level);
DECODERHUB_EXPORT DlsCollection *LoadDLS(SDL_RWops *rw);
DECODERHUB_EXPORT void FreeDLS(DlsCollection *collection);
DECODERHUB_EXPORT void PrintDLS(DlsCollection *collection);

#ifdef __cplusplus
}
#endif

#endif

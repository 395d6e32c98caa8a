/* cadrel: tracker modules (MOD, S3M, XM, IT and about twenty more formats, MIDI, ABC, GF1 patches) loaded
 * from memory into one song object per module. The records below are laid out exactly as declared. */
#ifndef CADREL_H
#define CADREL_H

#include <stdint.h>

#include "cadrel_export.h"

#ifdef __cplusplus
class CSoundFile;
/* A module handle is exactly one song object. */
typedef CSoundFile Cadrel_File;
extern "C" {
#else
typedef struct CSoundFile Cadrel_File;
#endif

/* One pattern cell; a pattern is rows x channels cells, row after row. */
typedef struct _MODCOMMAND {
  uint8_t note; /* 0 none, 1..120 (61 = middle C), 254 note cut, 255 key off */
  uint8_t instrument; /* 0 none */
  uint8_t volumeCommand; /* volume-column command, 0 none */
  uint8_t command; /* effect command, 0 none */
  uint8_t volume; /* volume-column parameter */
  uint8_t param; /* effect parameter */
} _MODCOMMAND;

/* The process-wide settings, copied in and out by value. */
typedef struct Cadrel_Settings {
  int32_t flags; /* 0x01 oversampling, 0x02 noise reduction, 0x04 reverb, 0x08 bass, 0x10 surround */
  int32_t channels; /* 1, 2 or 4 */
  int32_t bits; /* 8 (unsigned), 16, 24 or 32 */
  int32_t frequency; /* Hz */
  int32_t resampling_mode; /* 0 nearest, 1 linear, 2 cubic spline, 3 windowed FIR */
  int32_t reverb_depth; /* 0..100 */
  int32_t reverb_delay; /* ms */
  int32_t bass_amount; /* 0..100 */
  int32_t bass_range;
  int32_t surround_depth; /* 0..100 */
  int32_t surround_delay; /* ms */
  int32_t loop_count; /* backward jumps followed: 0 never, n times, -1 always */
} Cadrel_Settings;

/* Loads a whole module image; null when no reader accepts it or the settings name an output format
 * that cannot be rendered. The image is not kept. */
CADREL_EXPORT Cadrel_File *Cadrel_Load(const void *data, int32_t size);
CADREL_EXPORT void Cadrel_Unload(Cadrel_File *file);

CADREL_EXPORT void Cadrel_GetSettings(Cadrel_Settings *settings);
CADREL_EXPORT void Cadrel_SetSettings(const Cadrel_Settings *settings);

/* Song title, owned by the handle. */
CADREL_EXPORT const char *Cadrel_GetName(Cadrel_File *file);
/* Song message or null, owned by the handle. */
CADREL_EXPORT char *Cadrel_GetMessage(Cadrel_File *file);
/* The module-type bit of the reader that loaded the song (TypeMod 0x1, TypeS3m 0x2, TypeXm 0x4, TypeIt 0x20 ...). */
CADREL_EXPORT int32_t Cadrel_GetModuleType(Cadrel_File *file);
CADREL_EXPORT uint32_t Cadrel_NumInstruments(Cadrel_File *file);
CADREL_EXPORT uint32_t Cadrel_NumSamples(Cadrel_File *file);
/* Pattern channels whose initial volume is not 0. */
CADREL_EXPORT uint32_t Cadrel_NumChannels(Cadrel_File *file);
/* Order entries before the end-of-song mark. */
CADREL_EXPORT uint32_t Cadrel_NumPatterns(Cadrel_File *file);
/* Copy up to 31 characters and a terminator into buffer (at least 32 bytes); return the length. */
CADREL_EXPORT uint32_t Cadrel_InstrumentName(Cadrel_File *file, uint32_t n, char *buffer);
CADREL_EXPORT uint32_t Cadrel_SampleName(Cadrel_File *file, uint32_t n, char *buffer);
/* The cells of pattern n (rows of the song's channel count), or null; rows receives its row count. */
CADREL_EXPORT _MODCOMMAND *Cadrel_GetPattern(Cadrel_File *file, int32_t n, uint32_t *rows);

/* Renders PCM in the output format of the last load into buffer; returns the bytes written: all of size
 * while the song plays, only the song's last bytes in the read that reaches its end (silence after them),
 * 0 once it has ended (or for a null buffer or a size below one frame). */
CADREL_EXPORT int32_t Cadrel_Read(Cadrel_File *file, void *buffer, int32_t size);
/* Moves to a time, linear in rows over the song's whole length (also one longer than Cadrel_GetLength can
 * say); negative times and songs of length 0 go to the start. */
CADREL_EXPORT void Cadrel_Seek(Cadrel_File *file, int32_t ms);
CADREL_EXPORT void Cadrel_SeekOrder(Cadrel_File *file, int32_t order);
CADREL_EXPORT int32_t Cadrel_GetMasterVolume(Cadrel_File *file);
/* 1..512 (values outside are clamped); 128 is the loaded default. */
CADREL_EXPORT void Cadrel_SetMasterVolume(Cadrel_File *file, int32_t volume);
CADREL_EXPORT int32_t Cadrel_GetCurrentSpeed(Cadrel_File *file);
CADREL_EXPORT int32_t Cadrel_GetCurrentTempo(Cadrel_File *file);
CADREL_EXPORT int32_t Cadrel_GetCurrentOrder(Cadrel_File *file);
CADREL_EXPORT int32_t Cadrel_GetCurrentPattern(Cadrel_File *file);
CADREL_EXPORT int32_t Cadrel_GetCurrentRow(Cadrel_File *file);
/* Voices mixed in the last tick, at most the mixer's voice limit. */
CADREL_EXPORT int32_t Cadrel_GetPlayingChannels(Cadrel_File *file);
/* A process-wide hook called after each rendered block with the 32-bit mix values, their count and the
 * output channels; the handle is not used. */
typedef void (*Cadrel_MixerProc)(int32_t *buffer, uint32_t count, uint32_t channels);
CADREL_EXPORT void Cadrel_InitMixerCallback(Cadrel_File *file, Cadrel_MixerProc callback);
CADREL_EXPORT void Cadrel_UnloadMixerCallback(Cadrel_File *file);

/* The song's length in milliseconds, counted in whole seconds: the rows of one pass through the order list
 * timed by speed and tempo, up to the first backward jump. A song longer than INT32_MAX ms (24.8 days, with
 * the time limit off or above 2147483 s) gives INT32_MAX. */
CADREL_EXPORT int32_t Cadrel_GetLength(Cadrel_File *file);

/* The longest a song plays, in seconds of song time (0: no limit), process-wide; playback and the length
 * both end there. Nested pattern loops and slow tempos can make a short module play for weeks. */
#define CADREL_DEFAULT_TIME_LIMIT 1800u
CADREL_EXPORT void Cadrel_SetTimeLimit(uint32_t seconds);
CADREL_EXPORT uint32_t Cadrel_GetTimeLimit(void);

/* Write the song as an IT, XM, S3M or MOD file at path: 1 written, 0 not (no path, the file cannot be
 * created, or a MOD of more than 32 channels). */
CADREL_EXPORT int Cadrel_ExportIT(Cadrel_File *file, const char *path);
CADREL_EXPORT int Cadrel_ExportXM(Cadrel_File *file, const char *path);
CADREL_EXPORT int Cadrel_ExportS3M(Cadrel_File *file, const char *path);
CADREL_EXPORT int Cadrel_ExportMOD(Cadrel_File *file, const char *path);

#ifdef __cplusplus
}
#endif

#endif

/* decoderhub: one interface that opens a sound from a file or an SDL read/write stream, picks a decoder
   for it and hands out decoded audio in the SDL audio format the caller asks for. */
#ifndef DECODERHUB_H
#define DECODERHUB_H

#include <stdint.h>

#include <SDL.h>

#include "decoderhub_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Tone_Version {
  int major;
  int minor;
  int patch;
} Tone_Version;

/* An audio format; in a desired format a zero field means "as decoded". */
typedef struct Tone_AudioInfo {
  uint16_t format;
  uint8_t channels;
  uint32_t rate;
} Tone_AudioInfo;

typedef struct Tone_DecoderInfo {
  const char **extensions; /* ended by a null pointer */
  const char *description;
  const char *author;
  const char *web_address;
} Tone_DecoderInfo;

/* Each flag is a separate bit, so several can be set at once; test them with a mask, not by
   equality. */
#define TONE_SAMPLEFLAG_CANSEEK 0x00000001u
#define TONE_SAMPLEFLAG_EOF 0x20000000u
#define TONE_SAMPLEFLAG_ERROR 0x40000000u
#define TONE_SAMPLEFLAG_EAGAIN 0x80000000u

struct Tone_SampleInternal;

typedef struct Tone_Sample {
  struct Tone_SampleInternal *internal;
  const Tone_DecoderInfo *decoder;
  Tone_AudioInfo desired;
  Tone_AudioInfo actual;
  void *buffer;
  uint32_t buffer_size;
  uint32_t flags;
} Tone_Sample;

/* A conversion plan: a chain of in-place filters over one buffer of input_length x length_multiplier bytes. */
#define TONE_CVT_FILTER_SLOTS 20
struct Tone_AudioCVT;
/* A filter rewrites data in place, taking output_length as the bytes present. It must update
   output_length if the size changes and *format if the format does, because the next filter relies
   on both. */
typedef void (*Tone_AudioFilter)(struct Tone_AudioCVT *cvt, uint16_t *format);
typedef struct Tone_AudioCVT {
  int needed;
  /* The running format starts here on each conversion. It is set only when a plan has filters. */
  uint16_t source_format;
  uint16_t target_format;
  /* Input frames per output frame: 44100 to 48000 Hz gives 0.91875, so output frame 2 reads input
     frame 1. It stays 0 when doubling or halving alone reaches the rate. */
  double rate_step;
  /* Building a plan with filters clears data and input_length, so the caller sets both afterwards. */
  uint8_t *data;
  int input_length;
  int output_length;
  /* Counts growth only, since a later shrinking filter does not lower the peak size. 8-bit stereo
     to 16-bit mono at one rate gives 2, while length_ratio is 1.0. */
  int length_multiplier;
  double length_ratio;
  /* Ended by a null pointer, so at most 19 of the 20 slots hold filters. */
  Tone_AudioFilter filters[TONE_CVT_FILTER_SLOTS];
  /* Counts the filters while a plan is built, then serves as the cursor while it runs. */
  int filter_index;
} Tone_AudioCVT;

typedef struct Tone_DecoderFunctions {
  Tone_DecoderInfo info;
  int (*init)(void);
  void (*quit)(void);
  int (*open)(Tone_Sample *sample, const char *ext);
  void (*close)(Tone_Sample *sample);
  uint32_t (*read)(Tone_Sample *sample);
  int (*rewind)(Tone_Sample *sample);
  int (*seek)(Tone_Sample *sample, uint32_t ms);
} Tone_DecoderFunctions;

typedef struct Tone_SampleInternal {
  Tone_Sample *next;
  Tone_Sample *prev;
  SDL_RWops *stream;
  const Tone_DecoderFunctions *functions;
  /* Running a plan writes its lengths and cursor, so each sample holds its own. */
  Tone_AudioCVT conversion;
  void *buffer;
  uint32_t buffer_size;
  void *private_state;
} Tone_SampleInternal;

DECODERHUB_EXPORT void Tone_GetLinkedVersion(Tone_Version *ver);
DECODERHUB_EXPORT int Tone_Init(void);
DECODERHUB_EXPORT int Tone_Quit(void);
DECODERHUB_EXPORT const Tone_DecoderInfo **Tone_AvailableDecoders(void);
DECODERHUB_EXPORT const char *Tone_GetError(void);
DECODERHUB_EXPORT void Tone_ClearError(void);
DECODERHUB_EXPORT Tone_Sample *Tone_NewSample(SDL_RWops *rw, const char *ext, Tone_AudioInfo *desired,
                                              uint32_t buffer_size);
DECODERHUB_EXPORT Tone_Sample *Tone_NewSampleFromFile(const char *filename, Tone_AudioInfo *desired,
                                                      uint32_t buffer_size);
DECODERHUB_EXPORT void Tone_FreeSample(Tone_Sample *sample);
DECODERHUB_EXPORT int Tone_SetBufferSize(Tone_Sample *sample, uint32_t new_size);
DECODERHUB_EXPORT uint32_t Tone_Decode(Tone_Sample *sample);
DECODERHUB_EXPORT uint32_t Tone_DecodeAll(Tone_Sample *sample);
DECODERHUB_EXPORT int Tone_Rewind(Tone_Sample *sample);
DECODERHUB_EXPORT int Tone_Seek(Tone_Sample *sample, uint32_t ms);

/* Returns 1 for a plan with filters, 0 when none is needed and -1 with an SDL error on refusal.
   Channels change only by doubling or halving: 1 to 4 works, 2 to 3 is refused. Rates are compared
   in whole hundreds of Hz, so 44100 and 44150 count as equal. dst_size is ignored. */
DECODERHUB_EXPORT int Tone_BuildAudioCVT(Tone_AudioCVT *cvt, uint16_t src_format, uint8_t src_channels,
                                         uint32_t src_rate, uint16_t dst_format, uint8_t dst_channels,
                                         uint32_t dst_rate, uint32_t dst_size);
/* Returns -1 if data is null, otherwise 0 with the result's size in output_length. Each call
   counts frames from zero, so it treats its buffer as a complete stream. */
DECODERHUB_EXPORT int Tone_ConvertAudio(Tone_AudioCVT *cvt);

/* Helpers for the decoders. */
DECODERHUB_EXPORT void __Tone_SetError(const char *text);
DECODERHUB_EXPORT uint32_t __Tone_convertMsToBytePos(Tone_AudioInfo *info, uint32_t ms);
DECODERHUB_EXPORT int __Tone_strcasecmp(const char *x, const char *y);

/* A stream that forwards to another and closes it when its last holder closes. */
DECODERHUB_EXPORT SDL_RWops *RWops_RWRefCounter_new(SDL_RWops *rw);
/* Adds a holder, which then owes a close of its own. */
DECODERHUB_EXPORT void RWops_RWRefCounter_addRef(SDL_RWops *rw);

/* A const object in C++ has internal linkage unless declared extern, so a C++ source defining one
   of these tables needs this declaration in view or its own extern. */
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_MOVIEPLAY;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_LAYERDEC;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_CADREL;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_TAMBOUR;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_WAV;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_AIFF;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_AU;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_OGG;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_VOC;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_RAW;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_SHN;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_FLAC;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_MIDI;
DECODERHUB_EXPORT extern const Tone_DecoderFunctions __Tone_DecoderFunctions_SPEEX;

#ifdef __cplusplus
}
#endif

#endif

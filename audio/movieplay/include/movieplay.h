/* movieplay: plays MPEG-1 streams (system streams, bare MPEG audio of layers I to III, bare MPEG-1 video)
   onto an SDL surface through a YV12 overlay and through SDL audio, or hands the decoded sound to the
   caller. */
#ifndef MOVIEPLAY_H
#define MOVIEPLAY_H

#include <stdint.h>

#include <SDL.h>

#include "movieplay_export.h"

#ifdef __cplusplus
class MPEG;
extern "C" {
#else
typedef struct MPEG MPEG;
#endif

/* The handle of one opened stream; the player object it points to carries the error text. */
typedef struct MOVIEPLAY_Handle {
  MPEG *mpeg;
} MOVIEPLAY_Handle;

/* Filled by MOVIEPLAY_getinfo and by the creating functions; allocated by the caller. */
typedef struct MOVIEPLAY_PlaybackInfo {
  int32_t audio_found;
  int32_t video_found;
  int32_t width;
  int32_t height;
  int32_t shown_frame;
  double measured_fps;
  char audio_text[80]; /* "MPEG-1 Layer 3 128kbit/s 44100Hz stereo" */
  int32_t audio_frame;
  uint32_t bytes_consumed;
  uint32_t source_size;
  double elapsed_time;
  double duration;
} MOVIEPLAY_PlaybackInfo;

/* Per-picture information handed to a filter. */
typedef struct MOVIEPLAY_FrameInfo {
  uint16_t *macroblock_quant; /* one quantiser scale per macroblock, raster order; 0 for intra macroblocks */
  uint16_t *pixel_noise; /* one noise estimate per luminance sample, raster order */
} MOVIEPLAY_FrameInfo;

#define MOVIEPLAY_INFO_MACROBLOCK 0x1u /* the filter wants macroblock_quant */
#define MOVIEPLAY_INFO_PIXEL 0x2u /* the filter wants pixel_noise */

struct MOVIEPLAY_Filter;

/* Writes the region of the decoded picture (src, YV12 with the decoded picture's pitches) into dst, the
   overlay that is then shown; dst has the region's size. */
typedef void (*MOVIEPLAY_FilterCallback)(SDL_Overlay *dst, SDL_Overlay *src, SDL_Rect *region,
                                         MOVIEPLAY_FrameInfo *info, void *private_data);
typedef void (*MOVIEPLAY_FilterDestroy)(struct MOVIEPLAY_Filter *filter);

typedef struct MOVIEPLAY_Filter {
  uint32_t info_flags;
  void *private_data;
  MOVIEPLAY_FilterCallback on_frame;
  MOVIEPLAY_FilterDestroy on_destroy;
} MOVIEPLAY_Filter;

/* Called after each picture is shown, with the part of the surface it covers. */
typedef void (*MOVIEPLAY_UpdateCallback)(SDL_Surface *surface, int32_t x, int32_t y, uint32_t width, uint32_t height);

/* Creation never returns null; ask MOVIEPLAY_error whether the stream opened. info may be null. With
   sdl_audio non-zero the player opens the SDL audio device itself; otherwise the caller pulls sound with
   MOVIEPLAY_playAudio. */
MOVIEPLAY_EXPORT MOVIEPLAY_Handle *MOVIEPLAY_new(const char *path, MOVIEPLAY_PlaybackInfo *info, int sdl_audio);
MOVIEPLAY_EXPORT MOVIEPLAY_Handle *MOVIEPLAY_new_descr(int descriptor, MOVIEPLAY_PlaybackInfo *info, int sdl_audio);
/* Copies the size bytes at once. */
MOVIEPLAY_EXPORT MOVIEPLAY_Handle *MOVIEPLAY_new_data(void *data, int size, MOVIEPLAY_PlaybackInfo *info,
                                                      int sdl_audio);
/* Takes the stream over and closes it in MOVIEPLAY_delete. */
MOVIEPLAY_EXPORT MOVIEPLAY_Handle *MOVIEPLAY_new_rwops(SDL_RWops *source, MOVIEPLAY_PlaybackInfo *info, int sdl_audio);

MOVIEPLAY_EXPORT void MOVIEPLAY_play(MOVIEPLAY_Handle *h);
MOVIEPLAY_EXPORT void MOVIEPLAY_pause(MOVIEPLAY_Handle *h);
MOVIEPLAY_EXPORT void MOVIEPLAY_stop(MOVIEPLAY_Handle *h);
MOVIEPLAY_EXPORT void MOVIEPLAY_rewind(MOVIEPLAY_Handle *h);
MOVIEPLAY_EXPORT void MOVIEPLAY_seek(MOVIEPLAY_Handle *h, int position);
MOVIEPLAY_EXPORT void MOVIEPLAY_skip(MOVIEPLAY_Handle *h, float seconds);
MOVIEPLAY_EXPORT void MOVIEPLAY_loop(MOVIEPLAY_Handle *h, int on);
/* 1 playing, 0 stopped, -1 stopped with an error. */
MOVIEPLAY_EXPORT int MOVIEPLAY_status(MOVIEPLAY_Handle *h);
MOVIEPLAY_EXPORT void MOVIEPLAY_enableaudio(MOVIEPLAY_Handle *h, int enable);
MOVIEPLAY_EXPORT void MOVIEPLAY_enablevideo(MOVIEPLAY_Handle *h, int enable);
/* 0 to 100. */
MOVIEPLAY_EXPORT void MOVIEPLAY_setvolume(MOVIEPLAY_Handle *h, int volume);
/* Null when there is no error; "NULL mpeg (unknown error)" for a null handle. */
MOVIEPLAY_EXPORT const char *MOVIEPLAY_error(MOVIEPLAY_Handle *h);
MOVIEPLAY_EXPORT void MOVIEPLAY_getinfo(MOVIEPLAY_Handle *h, MOVIEPLAY_PlaybackInfo *info);
MOVIEPLAY_EXPORT int MOVIEPLAY_wantedSpec(MOVIEPLAY_Handle *h, SDL_AudioSpec *wanted);
MOVIEPLAY_EXPORT void MOVIEPLAY_actualSpec(MOVIEPLAY_Handle *h, const SDL_AudioSpec *actual);
/* Mixes up to len bytes of decoded sound into stream (which should hold silence); returns the bytes mixed,
   fewer than len only at the end of the sound or on an error. */
MOVIEPLAY_EXPORT int MOVIEPLAY_playAudio(MOVIEPLAY_Handle *h, Uint8 *stream, int len);
MOVIEPLAY_EXPORT int MOVIEPLAY_playAudioSDL(void *h, Uint8 *stream, int len);

MOVIEPLAY_EXPORT void MOVIEPLAY_setdisplay(MOVIEPLAY_Handle *h, SDL_Surface *dst, SDL_mutex *lock,
                                           MOVIEPLAY_UpdateCallback callback);
MOVIEPLAY_EXPORT void MOVIEPLAY_move(MOVIEPLAY_Handle *h, int x, int y);
MOVIEPLAY_EXPORT void MOVIEPLAY_scaleXY(MOVIEPLAY_Handle *h, int width, int height);
MOVIEPLAY_EXPORT void MOVIEPLAY_scale(MOVIEPLAY_Handle *h, int scale);
MOVIEPLAY_EXPORT void MOVIEPLAY_setdisplayregion(MOVIEPLAY_Handle *h, int x, int y, int width, int height);
/* Only while stopped. */
MOVIEPLAY_EXPORT void MOVIEPLAY_renderFrame(MOVIEPLAY_Handle *h, int frame);
MOVIEPLAY_EXPORT void MOVIEPLAY_renderFinal(MOVIEPLAY_Handle *h, SDL_Surface *dst, int x, int y);
/* Installs filter and returns the previous one, which the caller then owns; null while video is off. */
MOVIEPLAY_EXPORT MOVIEPLAY_Filter *MOVIEPLAY_filter(MOVIEPLAY_Handle *h, MOVIEPLAY_Filter *filter);
MOVIEPLAY_EXPORT void MOVIEPLAY_delete(MOVIEPLAY_Handle *h);

/* The three filters: a plain copy, a smoothing filter and a deblocking filter driven by each macroblock's
   quantiser scale. Null when memory runs out; destroyed through their on_destroy. */
MOVIEPLAY_EXPORT MOVIEPLAY_Filter *MOVIEPLAYfilter_null(void);
MOVIEPLAY_EXPORT MOVIEPLAY_Filter *MOVIEPLAYfilter_bilinear(void);
MOVIEPLAY_EXPORT MOVIEPLAY_Filter *MOVIEPLAYfilter_deblocking(void);

#ifdef __cplusplus
}
#endif

#endif

/* richtext: reads Rich Text Format documents and draws them into SDL surfaces. It renders no text itself:
   the caller's font engine creates fonts, measures text and renders it into surfaces, and richtext lays out
   and blits what the engine renders. */
#ifndef RICHTEXT_H
#define RICHTEXT_H

#include <stdint.h>

#include <SDL.h>

#include "richtext_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Font families of create_font, from the font table. */
enum {
  RTF_FontDefault = 0,
  RTF_FontRoman = 1,
  RTF_FontSwiss = 2,
  RTF_FontModern = 3,
  RTF_FontScript = 4,
  RTF_FontDecor = 5,
  RTF_FontTech = 6,
  RTF_FontBidi = 7
};
/* Style bits of create_font. */
enum { RTF_FontNormal = 0x00, RTF_FontItalic = 0x02, RTF_FontUnderline = 0x04 };

#define RTF_FONT_ENGINE_VERSION 1

typedef struct RTF_FontEngine {
  int32_t version; /* RTF_FONT_ENGINE_VERSION */
  /* A font of the font table's name and family at size points with the style bits; null when impossible. */
  void *(*create_font)(const char *name, int family, int size, int style);
  /* The font's line height in pixels. */
  int (*line_spacing)(void *font);
  /* For the UTF-8 text of max - 1 bytes: the number n of characters; entries 0..n of both arrays get each
     character's first byte index and left edge in pixels, entry n the text's length and width. */
  int (*character_offsets)(void *font, const char *text, int *byte_offsets, int *pixel_offsets, int max);
  /* A new surface holding the text in the colour; richtext frees it with SDL_FreeSurface. */
  SDL_Surface *(*render_text)(void *font, const char *text, SDL_Color colour);
  void (*free_font)(void *font);
} RTF_FontEngine;

typedef struct RTF_Context RTF_Context;

RICHTEXT_EXPORT const SDL_version *RTF_Linked_Version(void);

/* A context with a copy of the engine; null, with SDL's error set, for an engine of another version. */
RICHTEXT_EXPORT RTF_Context *RTF_CreateContext(const RTF_FontEngine *engine);
/* Replace the context's document: 0 on success, -1 with SDL's error set. What was read before an error
   stays and can be drawn. RTF_Load_RW closes the stream, in both outcomes, when close_stream is not 0. */
RICHTEXT_EXPORT int RTF_Load(RTF_Context *context, const char *file);
RICHTEXT_EXPORT int RTF_Load_RW(RTF_Context *context, SDL_RWops *stream, int close_stream);

/* The document's \info texts, or "" when it has none. */
RICHTEXT_EXPORT const char *RTF_GetTitle(RTF_Context *context);
RICHTEXT_EXPORT const char *RTF_GetSubject(RTF_Context *context);
RICHTEXT_EXPORT const char *RTF_GetAuthor(RTF_Context *context);

/* The document's height in pixels laid out at width. */
RICHTEXT_EXPORT int RTF_GetHeight(RTF_Context *context, int width);
/* Draws the document laid out at rect's width into rect (the whole surface when null), scrolled up by
   y_offset pixels. */
RICHTEXT_EXPORT void RTF_Render(RTF_Context *context, SDL_Surface *surface, SDL_Rect *rect, int y_offset);

RICHTEXT_EXPORT void RTF_FreeContext(RTF_Context *context);

#ifdef __cplusplus
}
#endif

#endif

// The AFM parser: bounding box, ascender, descender, CID flag, track kerning and kern pairs of an Adobe Font
// Metrics file. Character metrics are passed over.
#pragma once

#include "psaux.h"

typedef struct AFM_TrackKern_ {
  int32_t degree;
  GY_Fixed min_ptsize, min_kern, max_ptsize, max_kern;
} AFM_TrackKern;

typedef struct AFM_KernPair_ {
  uint32_t index1, index2;
  int32_t x, y;
} AFM_KernPair;

// Each pointer here goes with the count that follows it, so code that replaces one of these arrays
// must set both fields together.
typedef struct AFM_FontInfo_ {
  bool IsCIDFont;
  GY_Fixed FontBBox[4];  // xMin, yMin, xMax, yMax
  GY_Fixed Ascender, Descender;
  AFM_TrackKern *TrackKerns;
  uint32_t NumTrackKern;
  AFM_KernPair *KernPairs;
  uint32_t NumKernPair;
} AFM_FontInfo;

enum AFM_Stream_Status : int32_t { AFM_STREAM_NORMAL, AFM_STREAM_EOC, AFM_STREAM_EOL, AFM_STREAM_EOF };

typedef struct AFM_Stream_ {
  const uint8_t *cursor, *base, *limit;
  AFM_Stream_Status status;
} AFM_Stream;

// The name comes with its length, so an implementation should go by that and not look for a
// terminating null. The result has the type of the indices in AFM_KernPair.
typedef uint32_t (*AFM_GetIndexFunc)(const char *name, unsigned long length, void *user_data);

typedef struct AFM_Parser_ {
  GY_Memory *memory;
  AFM_Stream *stream;
  AFM_FontInfo *FontInfo;
  AFM_GetIndexFunc get_index;
  void *user_data;
} AFM_Parser;

// The operations declared below, gathered in a record: psaux_interface carries its address, and
// that is how a driver reaches the parser without naming the hidden functions.
typedef struct AFM_Parser_Funcs_ {
  GY_Error (*init)(AFM_Parser *parser, GY_Memory *memory, const uint8_t *base, const uint8_t *limit);
  void (*done)(AFM_Parser *parser);
  GY_Error (*parse)(AFM_Parser *parser);
} AFM_Parser_Funcs;

extern "C" {
GY_HIDDEN extern const AFM_Parser_Funcs afm_parser_funcs;
GY_HIDDEN GY_Error afm_parser_init(AFM_Parser *parser, GY_Memory *memory, const uint8_t *base, const uint8_t *limit);
GY_HIDDEN void afm_parser_done(AFM_Parser *parser);
GY_HIDDEN GY_Error afm_parser_parse(AFM_Parser *parser);
}

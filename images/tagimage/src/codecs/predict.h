// The predictor layer's state, which the LZW and Deflate codecs place at the very start of their own state.
#pragma once

#include "handle.h"

typedef void (*TIFFPredictMethod)(TIFF *, uint8_t *, int32_t);

struct TIFFPredictorState {
  int predictor;
  int stride;  // samples between a sample and its predecessor: samples per pixel, 1 for separate planes
  int32_t rowsize;
  TIFFCodeMethod encoderow, encodestrip, encodetile;
  TIFFPredictMethod encodepfunc;
  TIFFCodeMethod decoderow, decodestrip, decodetile;
  TIFFPredictMethod decodepfunc;
  TIFFVGetMethod vgetparent;
  TIFFVSetMethod vsetparent;
  TIFFPrintMethod printdir;
  TIFFBoolMethod setupdecode, setupencode;
  // Differenced data is swapped to the file's order afterwards (16- and 32-bit samples of a swapped file).
  bool swab_encoded;
  // The copy that is differenced, so the caller's buffer is never changed, and the row the floating-point
  // routines regroup through; both kept from set-up to cleanup so strips cost no allocation.
  uint8_t *work;
  int32_t worksize;
  uint8_t *row;
  int32_t rowbytes;
};

#define PredictorState(tif) (static_cast<TIFFPredictorState *>((tif)->tif_data))

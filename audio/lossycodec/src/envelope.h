// The encoder's transient detector: band energies of short overlapping windows, watched for sudden
// rises (pre-echo) and falls (post-echo), telling block cutting when the next block must be short.
#pragma once

#include <cstdint>

#include "codec_internal.h"

namespace lossycodec {

constexpr int kEnvelopeWindow = 128;
constexpr int kEnvelopeStep = 64;
constexpr int kEnvelopeAmpRing = 17;
constexpr int kEnvelopeNearDC = 15;

struct envelope_filter_state {
  float ampbuf[kEnvelopeAmpRing];
  int32_t ampptr;
  float nearDC[kEnvelopeNearDC];
  float nearDC_acc;
  float nearDC_partialacc;
  int32_t nearptr;
};

struct envelope_band {
  int32_t begin;
  int32_t end;  // slot count
  float *window;
  float total;  // reciprocal of the window's sum
};

struct envelope_state {
  int32_t ch;
  int32_t winlength;
  int32_t searchstep;
  float minenergy;
  mdct_lookup mdct;
  float *mdct_win;
  float *work;  // window input, transform output and transform scratch
  envelope_band band[kEnvelopeBands];
  envelope_filter_state *filter;
  int32_t stretch;
  int32_t *mark;
  int32_t storage;
  int32_t current;
  int32_t curmark;
  int32_t cursor;
};

// 0, or -1 when an allocation failed (the state is then cleared).
int _ve_envelope_init(envelope_state *e, vorbis_info *vi);
int _ve_envelope_clear(envelope_state *e);
int32_t _ve_envelope_search(vorbis_dsp *v);
int _ve_envelope_mark(vorbis_dsp *v);
void _ve_envelope_shift(envelope_state *e, int32_t shift);

}  // namespace lossycodec

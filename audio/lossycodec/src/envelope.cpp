// Transient detection: each channel's PCM is cut into 128-sample windows 64 samples apart, each window's
// MDCT is summed into seven bands, and a band whose level jumps above (or falls below) its recent past by
// more than the thresholds marks the position; block cutting reads the marks.
#include "envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "psy.h"

using namespace lossycodec;

namespace {

constexpr int kMinStretch = 2;
// ve_amp halves the stretch, so its look-back is at most 24 / 2 = 12 windows beyond the newest
// two. That has to stay within the 17 entries of the amplitude ring when either number changes.
constexpr int kMaxStretch = 24;
constexpr int kPostMarks = 2;  // marks kept past the last searched window
constexpr int kSearchLag = 4;  // windows held back so that every window has its whole span
constexpr int kInitialMarks = 128;
// First slot and slot count of each band. A slot is one pair of MDCT lines, so a 128-sample window
// gives 32 slots, and the last band, {22, 8}, reaches slot 29.
constexpr int kBandLayout[kEnvelopeBands][2] = {{2, 4}, {4, 5}, {6, 6}, {9, 8}, {13, 8}, {17, 8}, {22, 8}};

enum : int { kPreEcho = 1, kPostEcho = 2, kRestartStretch = 4 };

int ve_amp(envelope_state *ve, const psy_global_params *gi, const float *data, envelope_filter_state *filters) {
  const int n = ve->winlength;
  // The count since the last pre-echo sets how far back the recent past reaches: 2 windows just
  // after one, growing to 12 as the signal stays calm.
  const int stretch = std::max(kMinStretch, ve->stretch / 2);
  // The penalty holds its full value while stretch / 2 is at most 2, then drops by 1 for each
  // further step down to 0, so a jump soon after another must be larger to count. std::clamp needs
  // stretch_penalty not to be negative.
  const float penalty = std::clamp(gi->stretch_penalty - static_cast<float>(ve->stretch / 2 - kMinStretch), 0.f,
                                   gi->stretch_penalty);
  float *vec = ve->work;
  float *spectrum = ve->work + n;
  float *scratch = ve->work + n + n / 2;
  // The window through a local pointer: a store to vec could otherwise change ve->mdct_win, which keeps
  // the loop from running in vector registers.
  const float *window = ve->mdct_win;
  for (int i = 0; i < n; i++) vec[i] = data[i] * window[i];
  mdct_forward_work(&ve->mdct, vec, spectrum, scratch);

  // Near-DC energy, smoothed over the last windows: the floor under which higher slots do not count.
  const float e = spectrum[0] * spectrum[0] + .7f * spectrum[1] * spectrum[1] + .2f * spectrum[2] * spectrum[2];
  // The near-DC history is kept per channel, in the filter state of the channel's first band only.
  const int ptr = filters->nearptr;
  float decay;
  // A running sum that adds and subtracts floats gathers rounding error. The partial sum adds up
  // each lap of the ring afresh and replaces the running sum when the ring wraps, so the error
  // lasts one lap at most.
  if (ptr == 0) {
    decay = filters->nearDC_acc = filters->nearDC_partialacc + e;
    filters->nearDC_partialacc = e;
  } else {
    decay = filters->nearDC_acc += e;
    filters->nearDC_partialacc += e;
  }
  // The oldest energy leaves after decay was taken, so decay covers the 15 stored energies and the
  // new one. That is why it is scaled by 1 / (kEnvelopeNearDC + 1).
  filters->nearDC_acc -= filters->nearDC[ptr];
  filters->nearDC[ptr] = e;
  filters->nearptr = ptr + 1 == kEnvelopeNearDC ? 0 : ptr + 1;
  decay = todB(decay * (1.f / (kEnvelopeNearDC + 1))) * .5f - 15.f;

  // Each pair of lines becomes one dB level, written over the spectrum in place: slot i / 2 never
  // lies ahead of the lines still to be read. The near-DC floor sinks 8 dB per slot, so slot 5 is
  // held against a floor 40 dB lower than slot 0.
  for (int i = 0; i < n / 2; i += 2) {
    float val = todB(spectrum[i] * spectrum[i] + spectrum[i + 1] * spectrum[i + 1]) * .5f;
    val = std::max({val, decay, ve->minenergy});
    spectrum[i >> 1] = val;
    decay -= 8.f;
  }

  int ret = 0;
  for (int j = 0; j < kEnvelopeBands; j++) {
    const envelope_band &band = ve->band[j];
    float acc = 0.f;
    for (int i = 0; i < band.end; i++) acc += spectrum[i + band.begin] * band.window[i];
    acc *= band.total;

    envelope_filter_state &f = filters[j];
    int p = f.ampptr;
    int prev = p == 0 ? kEnvelopeAmpRing - 1 : p - 1;
    // The newest two windows are compared with the stretch windows before them. Taking the pair's
    // extremes catches a change that builds up over two overlapping windows.
    const float postmax = std::max(acc, f.ampbuf[prev]);
    const float postmin = std::min(acc, f.ampbuf[prev]);
    float premax = -99999.f, premin = 99999.f;
    for (int i = 0; i < stretch; i++) {
      prev = prev == 0 ? kEnvelopeAmpRing - 1 : prev - 1;
      premax = std::max(premax, f.ampbuf[prev]);
      premin = std::min(premin, f.ampbuf[prev]);
    }
    f.ampbuf[p] = acc;
    f.ampptr = p + 1 == kEnvelopeAmpRing ? 0 : p + 1;

    // A rise also restarts the stretch, a fall does not. The fall threshold is compared with a
    // signed difference, so subtracting the penalty makes it harder to reach, as adding it does
    // for the rise.
    if (postmax - premax > gi->preecho_thresh[j] + penalty) ret |= kPreEcho | kRestartStretch;
    if (postmin - premin < gi->postecho_thresh[j] - penalty) ret |= kPostEcho;
  }
  return ret;
}

}  // namespace

int lossycodec::_ve_envelope_init(envelope_state *e, vorbis_info *vi) {
  const codec_setup_info *ci = setup_of(vi);
  const int ch = vi->channels;
  const int n = kEnvelopeWindow;
  // Zeroed first, so that the failure paths below can hand a partly built state to
  // _ve_envelope_clear, which then frees null pointers for whatever was not allocated.
  std::memset(e, 0, sizeof(*e));
  e->winlength = n;
  e->searchstep = kEnvelopeStep;
  e->minenergy = ci->psy_g_param.preecho_minenergy;
  e->ch = ch;
  e->storage = kInitialMarks;
  e->cursor = ci->blocksizes[1] / 2;
  // -1 stands for no current mark; _ve_envelope_shift leaves it unshifted for that reason.
  e->curmark = -1;
  e->mdct_win = static_cast<float *>(std::calloc(n, sizeof(float)));
  // Three windows' worth: n values of windowed input, n / 2 of spectrum, and the remaining 3n / 2
  // as the transform's scratch.
  e->work = static_cast<float *>(std::calloc(static_cast<size_t>(n) * 3, sizeof(float)));
  e->filter = static_cast<envelope_filter_state *>(
      std::calloc(static_cast<size_t>(kEnvelopeBands) * ch, sizeof(envelope_filter_state)));
  e->mark = static_cast<int32_t *>(std::calloc(e->storage, sizeof(int32_t)));
  mdct_init(&e->mdct, n);
  if (!e->mdct_win || !e->work || !e->filter || !e->mark || !e->mdct.trig) {
    _ve_envelope_clear(e);
    return -1;
  }
  for (int i = 0; i < n; i++) {
    const double s = std::sin(i / (n - 1.) * M_PI);
    e->mdct_win[i] = static_cast<float>(s * s);
  }
  for (int j = 0; j < kEnvelopeBands; j++) {
    envelope_band &band = e->band[j];
    band.begin = kBandLayout[j][0];
    band.end = kBandLayout[j][1];
    band.window = static_cast<float *>(std::malloc(sizeof(float) * band.end));
    if (!band.window) {
      _ve_envelope_clear(e);
      return -1;
    }
    float total = 0.f;
    for (int i = 0; i < band.end; i++) {
      // Half a sine sampled at the slot centres; four slots weigh about .38, .92, .92 and .38.
      // Scaling by the reciprocal of their sum makes a band's level a weighted mean in dB,
      // comparable between bands of different widths.
      band.window[i] = static_cast<float>(std::sin((i + .5) / band.end * M_PI));
      total += band.window[i];
    }
    band.total = 1.f / total;
  }
  return 0;
}

int lossycodec::_ve_envelope_clear(envelope_state *e) {
  mdct_clear(&e->mdct);
  for (auto &band : e->band) std::free(band.window);
  std::free(e->mdct_win);
  std::free(e->work);
  std::free(e->filter);
  std::free(e->mark);
  std::memset(e, 0, sizeof(*e));
  return 0;
}

// Analyses the windows that new PCM has completed, then scans the marks from the cursor. Returns 0
// at a mark past the current block's centre, 1 when the scan reaches testW without one, and -1
// when the analysed windows end first or the marks cannot grow.
int32_t lossycodec::_ve_envelope_search(vorbis_dsp *v) {
  const codec_setup_info *ci = setup_of(v->vi);
  const psy_global_params *gi = &ci->psy_g_param;
  envelope_state *ve = backend_of(v)->ve;
  const int step = ve->searchstep;
  const int first = std::max(ve->current / step, 0);
  // With 2048 samples, last is 32 - 4 = 28, so window 27 is the final one and ends at sample 1856.
  const int last = v->pcm_current / step - kSearchLag;

  if (last + kSearchLag + kPostMarks > ve->storage) {
    const int storage = last + kSearchLag + kPostMarks;
    auto *mark = static_cast<int32_t *>(std::realloc(ve->mark, sizeof(int32_t) * storage));
    // The old array stays in place and owned by the state when realloc fails.
    if (!mark) return -1;
    std::memset(mark + ve->storage, 0, sizeof(int32_t) * (storage - ve->storage));
    ve->mark = mark;
    ve->storage = storage;
  }

  for (int j = first; j < last; j++) {
    int ret = 0;
    ve->stretch = std::min(ve->stretch + 1, kMaxStretch);
    // Every channel is run even after one has triggered, because each call also advances that
    // channel's rings.
    for (int i = 0; i < ve->ch; i++) ret |= ve_amp(ve, gi, v->pcm[i] + step * j, ve->filter + i * kEnvelopeBands);
    // The entry two ahead is cleared, not entry j, since the previous window's pre-echo may
    // already have marked j.
    ve->mark[j + kPostMarks] = 0;
    if (ret & kPreEcho) {
      ve->mark[j] = 1;
      ve->mark[j + 1] = 1;
    }
    if (ret & kPostEcho) {
      ve->mark[j] = 1;
      if (j > 0) ve->mark[j - 1] = 1;
    }
    if (ret & kRestartStretch) ve->stretch = -1;
  }
  if (last > first) ve->current = last * step;

  const int centerW = v->centerW;
  // How far the scan must be free of marks, which allows for a long next block. With block sizes
  // 256 and 2048 and a short current block it is centerW + 64 + 1024 + 64.
  const int testW = centerW + ci->blocksizes[v->W] / 4 + ci->blocksizes[1] / 2 + ci->blocksizes[0] / 4;
  for (int j = ve->cursor; j < ve->current - step; j += step) {
    if (j >= testW) return 1;
    // Saved at each step so that the next call resumes here instead of rescanning from the start.
    ve->cursor = j;
    if (ve->mark[j / step] && j > centerW) {
      ve->curmark = j;
      return 0;
    }
  }
  return -1;
}

// Tells whether a mark falls in the span around the current block's centre. For a long block each
// side depends on its neighbour: with sizes 256 and 2048, a short block before and a long one
// after, it runs from centerW - 576 to centerW + 1024.
int lossycodec::_ve_envelope_mark(vorbis_dsp *v) {
  const envelope_state *ve = backend_of(v)->ve;
  const codec_setup_info *ci = setup_of(v->vi);
  const int centerW = v->centerW;
  int beginW = centerW - ci->blocksizes[v->W] / 4;
  int endW = centerW + ci->blocksizes[v->W] / 4;
  if (v->W) {
    beginW -= ci->blocksizes[v->lW] / 4;
    endW += ci->blocksizes[v->nW] / 4;
  } else {
    beginW -= ci->blocksizes[0] / 4;
    endW += ci->blocksizes[0] / 4;
  }
  if (ve->curmark >= beginW && ve->curmark < endW) return 1;
  const int first = std::max(beginW / ve->searchstep, 0);
  const int last = std::min(endW / ve->searchstep, ve->storage);
  for (int i = first; i < last; i++)
    if (ve->mark[i]) return 1;
  return 0;
}

void lossycodec::_ve_envelope_shift(envelope_state *e, int32_t shift) {
  // The two entries past the searched windows move along, because the next search clears only from
  // two ahead of its first window and relies on what these already hold.
  const int smallsize = std::min(e->current / e->searchstep + kPostMarks, e->storage);
  // Marks move by whole steps while the sample positions move by the full shift, so the two stay
  // aligned only when shift is a multiple of searchstep.
  const int smallshift = shift / e->searchstep;
  if (smallshift < smallsize) std::memmove(e->mark, e->mark + smallshift, sizeof(int32_t) * (smallsize - smallshift));
  e->current -= shift;
  if (e->curmark >= 0) e->curmark -= shift;
  e->cursor -= shift;
}

// The DSP stage after the mixer: reverb, surround, bass expansion and noise reduction over a block of
// 32-bit mix values, each a moving sum or a delay in integer arithmetic. The settings are process-wide;
// the delay lines belong to each song and are resized when the settings change.
#include "dsp.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "cadrel_song.h"

namespace cadrel {
namespace {

std::atomic<uint32_t> gDspGeneration{1};

// The stages run on the 32-bit values as a 32-bit machine does: sums wrap instead of overflowing.
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a / 2^k rounded towards zero.
inline int32_t DivPow2(int32_t a, uint32_t k) { return (a < 0 ? Add(a, static_cast<int32_t>((1u << k) - 1)) : a) >> k; }

// Adds value to a moving sum over a ring of (mask + 1) slots, replacing the slot's oldest value.
inline void MovingSum(int32_t *ring, uint32_t *pos, uint32_t mask, int32_t *sum, int32_t value) {
  *sum = Add(*sum, Sub(value, ring[*pos]));
  ring[*pos] = value;
  *pos = (*pos + 1) & mask;
}

inline void Advance(uint32_t *pos, uint32_t size) {
  if (++*pos >= size) *pos = 0;
}

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The reverb's positions and sums, copied out of the state for a block so that they stay in registers
// (the stores into the lines could otherwise alias them).
struct ReverbCursor {
  uint32_t pos, pos2, pos3, pos4, size, size2, size3, size4, loDly, loFlt, lp;
  int32_t loSum, lpSum;
  explicit ReverbCursor(const DspState &d)
      : pos(d.nReverbBufferPos),
        pos2(d.nReverbBufferPos2),
        pos3(d.nReverbBufferPos3),
        pos4(d.nReverbBufferPos4),
        size(d.nReverbSize),
        size2(d.nReverbSize2),
        size3(d.nReverbSize3),
        size4(d.nReverbSize4),
        loDly(d.nReverbLoDlyPos),
        loFlt(d.nReverbLoFltPos),
        lp(d.gRvbLPPos),
        loSum(d.nReverbLoFltSum),
        lpSum(d.gRvbLPSum) {}
  void Store(DspState &d) const {
    d.nReverbBufferPos = pos;
    d.nReverbBufferPos2 = pos2;
    d.nReverbBufferPos3 = pos3;
    d.nReverbBufferPos4 = pos4;
    d.nReverbLoDlyPos = loDly;
    d.nReverbLoFltPos = loFlt;
    d.gRvbLPPos = lp;
    d.nReverbLoFltSum = loSum;
    d.gRvbLPSum = lpSum;
  }
};

// The delayed echo of one frame without its low band; feeds input (already attenuated) and the echo back
// into the lines.
inline int32_t ReverbStep(DspState &d, ReverbCursor &c, int32_t input) {
  const int32_t echo = Add(Add(d.ReverbBuffer[c.pos], d.ReverbBuffer2[c.pos2]),
                           Add(d.ReverbBuffer3[c.pos3], d.ReverbBuffer4[c.pos4]));
  const int32_t delayed = d.ReverbLoFilterDelay[c.loDly];
  d.ReverbLoFilterDelay[c.loDly] = echo >> 1;
  c.loDly = (c.loDly + 1) & 31;
  MovingSum(d.ReverbLoFilterBuffer, &c.loFlt, 63, &c.loSum, echo / 128);
  const int32_t e = Sub(delayed, c.loSum);
  int32_t v = Add(input, e >> 2);
  d.ReverbBuffer3[c.pos3] = v;
  d.ReverbBuffer4[c.pos4] = v;
  v = Add(v, e >> 4) >> 1;
  MovingSum(d.gRvbLowPass, &c.lp, 7, &c.lpSum, v);
  d.ReverbBuffer[c.pos] = d.ReverbBuffer2[c.pos2] = c.lpSum >> 2;
  Advance(&c.pos, c.size);
  Advance(&c.pos2, c.size2);
  Advance(&c.pos3, c.size3);
  Advance(&c.pos4, c.size4);
  return e;
}

// The bass expansion's moving sum and dry delay, held the same way.
struct BassCursor {
  uint32_t pos, dly, mask;
  int32_t sum;
  explicit BassCursor(const DspState &d)
      : pos(d.nXBassBufferPos), dly(d.nXBassDlyPos), mask(d.nXBassMask), sum(d.nXBassSum) {}
  void Store(DspState &d) const {
    d.nXBassBufferPos = pos;
    d.nXBassDlyPos = dly;
    d.nXBassSum = sum;
  }
};

// Adds a line's values from pos on (wrapping at size) to n values of out, or stores values into it.
inline void AddFromLine(int32_t *__restrict out, const int32_t *__restrict line, uint32_t pos, uint32_t size,
                        uint32_t n) {
  for (size_t i = 0; i < n;) {
    const size_t run = size - pos < n - i ? size - pos : n - i;
    const int32_t *__restrict from = line + pos;
    int32_t *__restrict to = out + i;
    for (size_t j = 0; j < run; ++j) to[j] = Add(to[j], from[j]);
    i += run;
    pos = 0;
  }
}

inline void StoreToLine(int32_t *line, uint32_t pos, uint32_t size, const int32_t *values, uint32_t n) {
  for (size_t i = 0; i < n;) {
    const size_t run = size - pos < n - i ? size - pos : n - i;
    memcpy(line + pos, values + i, run * sizeof(int32_t));
    i += run;
    pos = 0;
  }
}

inline uint32_t Wrap(uint32_t pos, uint32_t n, uint32_t size) {
  return static_cast<uint32_t>((uint64_t{pos} + n) % size);
}

constexpr uint32_t kMaxBlock = 512;

// The stereo reverb over a block no longer than its shortest line: every echo the block reads was written
// before it, so each step runs over the whole block in turn (the same values as frame by frame).
void ReverbBlock(DspState &d, int32_t *__restrict x, const int32_t *__restrict r, uint32_t n, uint32_t attn) {
  int32_t echo[kMaxBlock] = {}, e[kMaxBlock], v[kMaxBlock];
  ReverbCursor c(d);
  AddFromLine(echo, d.ReverbBuffer, c.pos, c.size, n);
  AddFromLine(echo, d.ReverbBuffer2, c.pos2, c.size2, n);
  AddFromLine(echo, d.ReverbBuffer3, c.pos3, c.size3, n);
  AddFromLine(echo, d.ReverbBuffer4, c.pos4, c.size4, n);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t delayed = d.ReverbLoFilterDelay[c.loDly];
    d.ReverbLoFilterDelay[c.loDly] = echo[i] >> 1;
    c.loDly = (c.loDly + 1) & 31;
    MovingSum(d.ReverbLoFilterBuffer, &c.loFlt, 63, &c.loSum, echo[i] / 128);
    e[i] = Sub(delayed, c.loSum);
  }
  for (size_t i = 0; i < n; ++i) {
    x[2 * i] = Add(x[2 * i], Add(r[2 * i], e[i]));
    x[2 * i + 1] = Add(x[2 * i + 1], Add(r[2 * i + 1], e[i]));
    v[i] = Add(Add(r[2 * i], r[2 * i + 1]) >> attn, e[i] >> 2);
  }
  StoreToLine(d.ReverbBuffer3, c.pos3, c.size3, v, n);
  StoreToLine(d.ReverbBuffer4, c.pos4, c.size4, v, n);
  for (uint32_t i = 0; i < n; ++i) {
    MovingSum(d.gRvbLowPass, &c.lp, 7, &c.lpSum, Add(v[i], e[i] >> 4) >> 1);
    v[i] = c.lpSum >> 2;
  }
  StoreToLine(d.ReverbBuffer, c.pos, c.size, v, n);
  StoreToLine(d.ReverbBuffer2, c.pos2, c.size2, v, n);
  c.pos = Wrap(c.pos, n, c.size);
  c.pos2 = Wrap(c.pos2, n, c.size2);
  c.pos3 = Wrap(c.pos3, n, c.size3);
  c.pos4 = Wrap(c.pos4, n, c.size4);
  c.Store(d);
}

}  // namespace

uint32_t DspGeneration() { return gDspGeneration.load(std::memory_order_relaxed); }
void NoteDspChange() { gDspGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace cadrel

using cadrel::Add;
using cadrel::Sub;

namespace {

// The effect settings are shared by every song: only a change is written, and the mixers are told of it.
void StoreDspPair(uint32_t &first, uint32_t &second, uint32_t newFirst, uint32_t newSecond) {
  if (newFirst == first && newSecond == second) return;
  first = newFirst;
  second = newSecond;
  cadrel::NoteDspChange();
}

}  // namespace

bool CSoundFile::SetReverbParameters(uint32_t depth, uint32_t delay) {
  const uint32_t steps = (depth < 100 ? depth : 100) / 20;
  const uint32_t newDepth = 4 - (steps < 4 ? steps : 4), newDelay = cadrel::Clamp(delay, 40, 250);
  StoreDspPair(m_nReverbDepth, m_nReverbDelay, newDepth, newDelay);
  return true;
}

bool CSoundFile::SetXBassParameters(uint32_t depth, uint32_t range) {
  const uint32_t steps = (depth < 100 ? depth : 100) / 20, r = range / 5;
  const uint32_t newDepth = 8 - (steps < 4 ? steps : 4), newRange = r <= 5 ? 21 : 26 - r;
  StoreDspPair(m_nXBassDepth, m_nXBassRange, newDepth, newRange);
  return true;
}

bool CSoundFile::SetSurroundParameters(uint32_t depth, uint32_t delay) {
  const uint64_t scaled = static_cast<uint64_t>(depth) * 16 / 100;
  const uint32_t newDepth = scaled < 1 ? 1 : scaled > 16 ? 16 : static_cast<uint32_t>(scaled);
  const uint32_t newDelay = cadrel::Clamp(delay, 4, 50);
  StoreDspPair(m_nProLogicDepth, m_nProLogicDelay, newDepth, newDelay);
  return true;
}

bool CSoundFile::SetWaveConfigEx(bool surround, bool noOversampling, bool reverb, bool hqResampler, bool bass,
                                 bool noiseReduction, bool equaliser) {
  uint32_t setup = gdwSoundSetup & ~(MixSurround | MixNoResampling | MixReverb | MixHqResampler | MixBassExpansion |
                                     MixNoiseReduction | MixEq);
  if (surround) setup |= MixSurround;
  if (noOversampling) setup |= MixNoResampling;
  if (reverb) setup |= MixReverb;
  if (hqResampler) setup |= MixHqResampler;
  if (bass) setup |= MixBassExpansion;
  if (noiseReduction) setup |= MixNoiseReduction;
  if (equaliser) setup |= MixEq;
  // Loads on other threads apply the same settings: only a change writes them.
  if (setup != gdwSoundSetup) {
    gdwSoundSetup = setup;
    InitPlayer(false);
  }
  return true;
}

bool CSoundFile::InitializeDSP(bool reset) {
  if (dsp == nullptr) {
    dsp = static_cast<cadrel::DspState *>(calloc(1, sizeof(cadrel::DspState)));
    if (dsp == nullptr) return false;
  }
  cadrel::DspState &d = *dsp;
  dspGeneration = cadrel::DspGeneration();
  // Zero settings stand for the defaults.
  const uint32_t reverbDelay = m_nReverbDelay ? m_nReverbDelay : 100;
  const uint32_t bassRange = m_nXBassRange ? m_nXBassRange : 14;
  const uint32_t surroundDelay = m_nProLogicDelay ? m_nProLogicDelay : 20;
  if (reset) d.nLeftNR = d.nRightNR = 0;

  d.nSurroundSize = d.nSurroundPos = d.nDolbyLoDlyPos = d.nDolbyHiFltPos = d.nDolbyLoFltPos = 0;
  d.nDolbyLoFltSum = d.nDolbyHiFltSum = 0;
  if (gdwSoundSetup & MixSurround) {
    memset(d.DolbyHiFilterBuffer, 0, sizeof(d.DolbyHiFilterBuffer));
    memset(d.DolbyLoFilterDelay, 0, sizeof(d.DolbyLoFilterDelay));
    memset(d.DolbyLoFilterBuffer, 0, sizeof(d.DolbyLoFilterBuffer));
    memset(d.SurroundBuffer, 0, sizeof(d.SurroundBuffer));
    const uint64_t size = static_cast<uint64_t>(surroundDelay) * gdwMixingFreq / 1000;
    d.nSurroundSize = size < 1                            ? 1
                      : size > cadrel::kSurroundMaxFrames ? cadrel::kSurroundMaxFrames
                                                          : static_cast<uint32_t>(size);
    const int32_t depth = static_cast<int32_t>(m_nProLogicDepth);
    d.nDolbyDepth = depth < 8 ? ((32 >> (depth < 0 ? 0 : depth)) + 32) >> 2 : depth <= 15 ? (7 * depth - 48) >> 2 : 16;
  }

  if (gdwSoundSetup & MixReverb) {
    const uint32_t scaled = reverbDelay * gdwMixingFreq / 1000;
    const uint32_t size = scaled > cadrel::kReverbMaxFrames ? cadrel::kReverbMaxFrames : scaled;
    const uint32_t attn = m_nReverbDepth + 1;
    if (reset || size != d.nReverbSize || attn != d.nFilterAttn) {
      d.nReverbSize = size;
      d.nFilterAttn = attn;
      // A line shorter than one frame would never wrap.
      auto atLeastOne = [](uint32_t n) { return n < 1 ? 1u : n; };
      d.nReverbSize2 = atLeastOne(size * 13 / 17);
      d.nReverbSize3 = atLeastOne(size * 7 / 13);
      d.nReverbSize4 = atLeastOne(size * 7 / 19);
      d.nReverbSize = atLeastOne(size);
      d.nReverbBufferPos = d.nReverbBufferPos2 = d.nReverbBufferPos3 = d.nReverbBufferPos4 = 0;
      d.nReverbLoDlyPos = d.nReverbLoFltPos = d.gRvbLPPos = 0;
      d.nReverbLoFltSum = d.gRvbLPSum = 0;
      memset(d.ReverbLoFilterBuffer, 0, sizeof(d.ReverbLoFilterBuffer));
      memset(d.ReverbLoFilterDelay, 0, sizeof(d.ReverbLoFilterDelay));
      memset(d.gRvbLowPass, 0, sizeof(d.gRvbLowPass));
      // Only the lengths in use are ever read: the rest of each line stays untouched.
      memset(d.ReverbBuffer, 0, d.nReverbSize * sizeof(int32_t));
      memset(d.ReverbBuffer2, 0, d.nReverbSize2 * sizeof(int32_t));
      memset(d.ReverbBuffer3, 0, d.nReverbSize3 * sizeof(int32_t));
      memset(d.ReverbBuffer4, 0, d.nReverbSize4 * sizeof(int32_t));
    }
  } else {
    d.nReverbSize = 0;
  }

  uint32_t mask = 0;
  if (gdwSoundSetup & MixBassExpansion) {
    const uint64_t n64 = static_cast<uint64_t>(bassRange) * gdwMixingFreq / 10000;
    const uint32_t n = n64 > cadrel::kXBassMaxFrames ? cadrel::kXBassMaxFrames : static_cast<uint32_t>(n64);
    if (n > 1) {
      mask = 1;
      while (mask * 2 <= n) mask *= 2;
      mask -= 1;
    }
  }
  if (reset || mask != d.nXBassMask || !(gdwSoundSetup & MixBassExpansion)) {
    d.nXBassMask = mask;
    memset(d.XBassBuffer, 0, sizeof(d.XBassBuffer));
    memset(d.XBassDelay, 0, sizeof(d.XBassDelay));
    d.nXBassDlyPos = d.nXBassBufferPos = 0;
    d.nXBassSum = 0;
  }
  return true;
}

void CSoundFile::ProcessStereoDSP(uint32_t frames) {
  if (dsp == nullptr) return;
  cadrel::DspState &d = *dsp;
  int32_t *x = MixSoundBuffer;
  if ((gdwSoundSetup & MixReverb) && d.nReverbSize > 0) {
    // No voice routed to the reverb this block: its input is silent, the echo of earlier blocks goes on.
    if (gnReverbSend == 0) X86_InitMixBuffer(MixReverbBuffer, 2 * frames);
    const int32_t *r = MixReverbBuffer;
    const uint32_t attn = d.nFilterAttn;
    if (frames <= d.nReverbSize4 && frames <= cadrel::kMaxBlock) {
      cadrel::ReverbBlock(d, x, r, frames, attn);
    } else {
      cadrel::ReverbCursor c(d);
      for (uint32_t i = 0; i < frames; ++i, x += 2, r += 2) {
        const int32_t e = cadrel::ReverbStep(d, c, Add(r[0], r[1]) >> attn);
        x[0] = Add(x[0], Add(r[0], e));
        x[1] = Add(x[1], Add(r[1], e));
      }
      c.Store(d);
      x = MixSoundBuffer;
    }
  }
  if ((gdwSoundSetup & MixSurround) && d.nSurroundSize > 0) {
    // Positions and sums in locals over the block, as for the reverb.
    uint32_t pos = d.nSurroundPos, hiPos = d.nDolbyHiFltPos, loDly = d.nDolbyLoDlyPos, loPos = d.nDolbyLoFltPos;
    int32_t hiSum = d.nDolbyHiFltSum, loSum = d.nDolbyLoFltSum;
    const uint32_t size = d.nSurroundSize;
    const int32_t depth = d.nDolbyDepth;
    for (uint32_t i = 0; i < frames; ++i, x += 2) {
      const int32_t v = cadrel::Mul(Add(Add(x[0], x[1]), 31) >> 7, depth);
      cadrel::MovingSum(d.DolbyHiFilterBuffer, &hiPos, 3, &hiSum, v);
      const int32_t s = d.SurroundBuffer[pos];
      d.SurroundBuffer[pos] = hiSum;
      int32_t delayed = d.DolbyLoFilterDelay[loDly];
      d.DolbyLoFilterDelay[loDly] = s;
      loDly = (loDly + 1) & 31;
      cadrel::MovingSum(d.DolbyLoFilterBuffer, &loPos, 63, &loSum, s / 64);
      delayed = Sub(delayed, loSum);
      x[0] = Add(x[0], delayed);
      x[1] = Sub(x[1], delayed);
      cadrel::Advance(&pos, size);
    }
    d.nSurroundPos = pos;
    d.nDolbyHiFltPos = hiPos;
    d.nDolbyLoDlyPos = loDly;
    d.nDolbyLoFltPos = loPos;
    d.nDolbyHiFltSum = hiSum;
    d.nDolbyLoFltSum = loSum;
    x = MixSoundBuffer;
  }
  if (gdwSoundSetup & MixBassExpansion) {
    const uint32_t k = cadrel::Clamp(m_nXBassDepth, 2, 8) + 1;
    cadrel::BassCursor c(d);
    for (uint32_t i = 0; i < frames; ++i, x += 2) {
      cadrel::MovingSum(d.XBassBuffer, &c.pos, c.mask, &c.sum, cadrel::DivPow2(Add(x[0], x[1]), k));
      const int32_t x0 = x[0], x1 = x[1];
      x[0] = Add(c.sum, d.XBassDelay[c.dly]);
      x[1] = Add(c.sum, d.XBassDelay[c.dly + 1]);
      d.XBassDelay[c.dly] = x0;
      d.XBassDelay[c.dly + 1] = x1;
      c.dly = (c.dly + 2) & c.mask;
    }
    c.Store(d);
    x = MixSoundBuffer;
  }
  if (gdwSoundSetup & MixNoiseReduction) {
    int32_t left = d.nLeftNR, right = d.nRightNR;
    for (uint32_t i = 0; i < frames; ++i, x += 2) {
      const int32_t h0 = x[0] >> 1, h1 = x[1] >> 1;
      x[0] = Add(left, h0);
      x[1] = Add(right, h1);
      left = h0;
      right = h1;
    }
    d.nLeftNR = left;
    d.nRightNR = right;
  }
}

void CSoundFile::ProcessMonoDSP(uint32_t frames) {
  if (dsp == nullptr) return;
  cadrel::DspState &d = *dsp;
  int32_t *x = MixSoundBuffer;
  if ((gdwSoundSetup & MixReverb) && d.nReverbSize > 0) {
    if (gnReverbSend == 0) memset(MixReverbBuffer, 0, frames * sizeof(int32_t));
    const uint32_t shift = d.nFilterAttn > 0 ? d.nFilterAttn - 1 : 0;
    cadrel::ReverbCursor c(d);
    for (uint32_t i = 0; i < frames; ++i) {
      const int32_t e = cadrel::ReverbStep(d, c, MixReverbBuffer[i] >> shift);
      x[i] = Add(x[i], Add(MixReverbBuffer[i], e));
    }
    c.Store(d);
  }
  if (gdwSoundSetup & MixBassExpansion) {
    const uint32_t k = cadrel::Clamp(m_nXBassDepth, 2, 8);
    cadrel::BassCursor c(d);
    for (uint32_t i = 0; i < frames; ++i) {
      cadrel::MovingSum(d.XBassBuffer, &c.pos, c.mask, &c.sum, cadrel::DivPow2(x[i], k));
      const int32_t dry = x[i];
      x[i] = Add(c.sum, d.XBassDelay[c.dly]);
      d.XBassDelay[c.dly] = dry;
      c.dly = (c.dly + 2) & c.mask;
    }
    c.Store(d);
  }
  if (gdwSoundSetup & MixNoiseReduction) {
    int32_t previous = d.nLeftNR;
    for (uint32_t i = 0; i < frames; ++i) {
      const int32_t h = x[i] >> 1;
      x[i] = Add(previous, h);
      previous = h;
    }
    d.nLeftNR = previous;
  }
}

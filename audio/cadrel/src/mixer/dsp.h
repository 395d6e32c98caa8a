// The DSP stage's state, one per song: the reverb's four comb delay lines and filters, the surround delay
// line and filters, the bass expansion's moving sum and dry delay, and the noise reduction's history.
#pragma once

#include <stdint.h>

namespace cadrel {

constexpr uint32_t kReverbMaxFrames = 38400, kSurroundMaxFrames = 9600, kXBassMaxFrames = 64;

struct DspState {
  // Reverb: four comb delay lines of sizes nReverbSize .. nReverbSize4 (at most the array sizes).
  int32_t ReverbBuffer[kReverbMaxFrames];
  int32_t ReverbBuffer2[kReverbMaxFrames * 13 / 17];
  int32_t ReverbBuffer3[kReverbMaxFrames * 7 / 13];
  int32_t ReverbBuffer4[kReverbMaxFrames * 7 / 19];
  uint32_t nReverbSize, nReverbSize2, nReverbSize3, nReverbSize4;
  uint32_t nReverbBufferPos, nReverbBufferPos2, nReverbBufferPos3, nReverbBufferPos4;
  int32_t ReverbLoFilterDelay[32];
  uint32_t nReverbLoDlyPos;
  int32_t ReverbLoFilterBuffer[64];
  uint32_t nReverbLoFltPos;
  int32_t nReverbLoFltSum;
  int32_t gRvbLowPass[8];
  uint32_t gRvbLPPos;
  int32_t gRvbLPSum;
  uint32_t nFilterAttn;
  // Surround.
  int32_t SurroundBuffer[kSurroundMaxFrames];
  uint32_t nSurroundPos, nSurroundSize;
  int32_t DolbyHiFilterBuffer[4];
  uint32_t nDolbyHiFltPos;
  int32_t nDolbyHiFltSum;
  int32_t DolbyLoFilterDelay[32];
  uint32_t nDolbyLoDlyPos;
  int32_t DolbyLoFilterBuffer[64];
  uint32_t nDolbyLoFltPos;
  int32_t nDolbyLoFltSum;
  int32_t nDolbyDepth;
  // Bass expansion: nXBassMask + 1 slots of each are in use.
  int32_t XBassBuffer[kXBassMaxFrames];
  uint32_t nXBassBufferPos;
  int32_t nXBassSum;
  int32_t XBassDelay[kXBassMaxFrames];
  uint32_t nXBassDlyPos;
  uint32_t nXBassMask;
  // Noise reduction: the previous halved value of slot 0 and slot 1.
  int32_t nLeftNR, nRightNR;
};

// Bumped by every change of the process-wide DSP settings; a song whose dspGeneration differs resizes its
// delay lines before its next block.
uint32_t DspGeneration();
void NoteDspChange();

}  // namespace cadrel

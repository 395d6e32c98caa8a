// The resampling mixer: every listed voice's frames, resampled by its 16.16 increment, added into the
// song's two-slot mix buffer, in segments bounded by the block, the volume ramp, the sample end and the
// loop, each segment by the routine its voice's format, ramp, filter and interpolation select.
#include <math.h>
#include <string.h>

#include "cadrel_song.h"
#include "mix_routines.h"

namespace cadrel::mix {

// Fills the table with the Catmull-Rom cubic's four weights per row, in units of 1/16384. Each row
// is made to add up to exactly 16384, so a constant signal comes out of Sample's 14-bit shift
// unchanged and the level does not ripple with the fraction.
SplineTable::SplineTable() {
  for (int i = 0; i < 1024; ++i) {
    // The factor is 1/1024, so x runs from 0 to 1023/1024, matching the ten top fraction bits with
    // which Sample picks a row.
    const double x = static_cast<double>(static_cast<float>(i) * 0.0009765625f);
    // Row 0 gives 0, 1, 0, 0, which is the frame itself. Row 512, halfway, gives -0.0625, 0.5625,
    // 0.5625, -0.0625, stored as -1024, 9216, 9216, -1024.
    const double p[4] = {-0.5 * x * x * x + x * x - 0.5 * x, 1.5 * x * x * x - 2.5 * x * x + 1.0,
                         -1.5 * x * x * x + 2.0 * x * x + 0.5 * x, 0.5 * x * x * x - 0.5 * x * x};
    int sum = 0, largest = 0;
    for (int j = 0; j < 4; ++j) {
      float c = static_cast<float>(floor(0.5 + 16384.0 * p[j]));
      c = c < -16384.0f ? -16384.0f : c > 16384.0f ? 16384.0f : c;
      lut[i][j] = static_cast<int16_t>(c);
      sum += lut[i][j];
      // The strict comparison keeps the first of equal taps, so in row 512 tap 1 is the largest.
      if (lut[i][j] > lut[i][largest]) largest = j;
    }
    // The four taps are rounded separately and can miss 16384 by a unit or two. The largest tap
    // absorbs the difference because it is changed least in proportion.
    if (sum != 16384) lut[i][largest] = static_cast<int16_t>(lut[i][largest] + 16384 - sum);
  }
}

FirTable::FirTable() {
  // kStep is 2 pi / 7, which spreads one period of the window over tap positions 0 to 7, with its
  // peak of 1 at 3.5.
  const double kPi = 3.141592653589793, kStep = 0.8975979010256552;
  for (int i = 0; i < 2049; ++i) {
    // The offset runs from -0.5 to 0.5. Row 0 puts the sinc's centre on tap 3, which is frame k,
    // and row 2048 puts it on tap 4, frame k + 1, so moving on to the next frame is seamless.
    const double ofs = static_cast<double>(static_cast<float>(i - 1024) * 0.00048828125f);
    float weights[8], sum = 0.0f;
    for (int j = 0; j < 8; ++j) {
      const double idx = j - ofs, d = idx - 3.5;
      double w;
      // At the centre the sinc is 0/0. Its limit there is the cutoff 0.9 and the window is 1. This
      // happens in row 0 at tap 3 and in row 2048 at tap 4.
      if (fabs(d) < 1e-8) w = 0.9;
      else
        w = (0.42 - 0.5 * cos(idx * kStep) + 0.08 * cos(2.0 * idx * kStep)) *
            sin(static_cast<double>(0.8999999761581421) * kPi * d) / (kPi * d);
      weights[j] = static_cast<float>(w);
      sum += weights[j];
    }
    // Dividing by the row's own sum gives the rows the same gain for a constant signal, which the
    // cut-off sinc would not have by itself.
    const float scale = 32768.0f / sum;
    for (int j = 0; j < 8; ++j) {
      const float c = static_cast<float>(floor(static_cast<double>(weights[j] * scale) + 0.5));
      lut[i][j] = static_cast<int16_t>(c < -32768.0f ? -32768 : c > 32768.0f ? 32767 : c);
    }
  }
}

// The order of these definitions matters: objects in one source file are initialised from top to
// bottom, so both tables are filled before VectorKernels is called below.
const SplineTable gSpline;
const FirTable gFir;

#if !SUITE_X86_SIMD
// With a null table MixRoutine finds no kernel and mixes all frames in its own scalar loop.
VectorKernelTable VectorKernels() { return nullptr; }
#endif
const VectorKernelTable gVectorKernels = VectorKernels();

}  // namespace cadrel::mix

// The count is in int32 slots, not frames, so a stereo block passes twice its frames. It is
// widened before the multiplication so that the byte size is computed in size_t.
void X86_InitMixBuffer(int32_t *buffer, uint32_t count) {
  // No buffer, or nothing to clear, is nothing to do (and no pointer for memset).
  if (buffer == nullptr || count == 0) return;
  memset(buffer, 0, static_cast<size_t>(count) * sizeof(int32_t));
}

namespace {

using cadrel::mix::ClickStep;
using cadrel::mix::MixProc;
using cadrel::mix::WrapAdd;

// Adds a stopped voice's decaying last value to the rest of the block.
void X86_EndChannelOfs(_MODCHANNEL *ch, int32_t *out, uint32_t frames) {
  int32_t r = ch->rightOffset, l = ch->leftOffset;
  // A voice that left no offset costs nothing here, and its two fields are already 0.
  if (r == 0 && l == 0) return;
  for (uint32_t i = 0; i < frames; ++i) {
    // Each slot receives the step and the offset loses the same amount, so what was written plus
    // what remains equals the starting offset. An offset of 300 steps by 2 and leaves 298, and
    // -300 steps by -2 and leaves -298.
    const int32_t sr = ClickStep(r), sl = ClickStep(l);
    r -= sr;
    l -= sl;
    out[2 * i] = WrapAdd(out[2 * i], sr);
    out[2 * i + 1] = WrapAdd(out[2 * i + 1], sl);
  }
  // Whatever has not decayed by the end of the block goes back to the voice, from where
  // CreateStereoMix moves it into the gnDry totals.
  ch->rightOffset = r;
  ch->leftOffset = l;
}

// Frames the voice can mix from where it stands, up to wanted; 0 ends it. Wraps loops first.
uint32_t GetSampleCount(_MODCHANNEL *ch, uint32_t wanted) {
  // The result is also bounded so that the segment neither passes the sample or loop end nor
  // travels too far for the routine's 32-bit position. An increment of 0 ends the voice like an
  // empty sample does, since it would never reach an end.
  if (wanted == 0 || ch->increment == 0 || ch->length == 0) return 0;
  const int32_t L = (ch->flags & ChnLoop) ? static_cast<int32_t>(ch->loopStart) : 0;
  int32_t pos = static_cast<int32_t>(ch->position);
  if (pos < L) {
    if (ch->increment < 0) {
      // The voice ran backwards past its start. This is the distance below L in 16.16, to be
      // turned into a forward position: with L at 0, position -1 and fraction 0x4000 (-0.75) it is
      // 0xC000, giving position 0 and fraction 0xC000.
      const int32_t delta = ((L - pos) << 16) - static_cast<int32_t>(ch->positionFrac & 0xFFFF);
      pos = L | (delta >> 16);
      ch->positionFrac = static_cast<uint32_t>(delta & 0xFFFF);
      // A reflected position that is before L or in the upper half of the range restarts exactly
      // at L.
      if (pos < L || static_cast<uint32_t>(pos) >= (static_cast<uint32_t>(L) + ch->length) / 2) {
        pos = L;
        ch->positionFrac = 0;
      }
      ch->increment = -ch->increment;
      ch->flags &= ~ChnBackwards;
      ch->position = static_cast<uint32_t>(pos);
      // Without a loop, running off the front is the end of the voice, so it is parked at its
      // length and 0 is returned.
      if (!(ch->flags & ChnLoop) || ch->position >= ch->length) {
        ch->position = ch->length;
        ch->positionFrac = 0;
        return 0;
      }
    } else if (pos < 0) {
      // Only a negative position is corrected for a forward voice. One between 0 and the loop
      // start is still playing the part ahead of the loop and is left alone.
      ch->position = 0;
    }
  } else if (ch->position >= ch->length) {
    // Here length is the end of the loop as well as of the sample, and a voice without a loop is
    // finished when it gets there.
    if (!(ch->flags & ChnLoop)) return 0;
    if (ch->flags & ChnPingPongLoop) {
      if (ch->increment > 0) ch->increment = -ch->increment;
      ch->flags |= ChnBackwards;
      const uint32_t hi = ch->position - ch->length, lo = 0x10000 - (ch->positionFrac & 0xFFFF);
      ch->position = ch->length - hi - (lo >> 16);
      ch->positionFrac = lo & 0xFFFF;
      // A turn that lands at or before the loop start, or not below length (including an unsigned
      // wrap below 0), becomes the last frame. With length 100, position 100 and fraction 0x8000
      // the turn gives 100 again, corrected to 99 with the fraction kept.
      if (ch->position <= ch->loopStart || ch->position >= ch->length) ch->position = ch->length - 1;
    } else {
      if (ch->increment < 0) ch->increment = -ch->increment;
      // The overshoot is carried into the loop so that its period stays exact: with loop start 20
      // and length 100, position 103 becomes 23 and the fraction is untouched. The unsigned sum
      // may wrap on the way, which is harmless.
      ch->position += static_cast<uint32_t>(L) - ch->length;
      if (static_cast<int32_t>(ch->position) < L) ch->position = ch->loopStart;
    }
  }
  pos = static_cast<int32_t>(ch->position);
  // The wrap above is done once per call. A step that overshoots a very short loop by more than
  // its length is still outside, and the voice ends.
  if ((pos < L && ch->increment < 0) || pos < 0 || ch->position >= ch->length) return 0;
  const int32_t inc = ch->increment;
  const uint32_t stepInt = static_cast<uint32_t>(inc < 0 ? -inc : inc);
  // MixRoutine keeps its position relative to the segment start in a signed 16.16 value, which
  // reaches 32767 frames at most, so longer spans are split. A step of 1.5 gives 16384 / 2 = 8192
  // frames, covering 12288 sample frames.
  uint32_t limit = 16384 / ((stepInt >> 16) + 1);
  if (limit < 2) limit = 2;
  const uint32_t n = wanted < limit ? wanted : limit;
  int64_t count = wanted;
  const int64_t frac = ch->positionFrac & 0xFFFF;
  if (inc > 0) {
    const int64_t end = pos + static_cast<int64_t>(inc >> 16) * (n - 1) +
                        ((frac + static_cast<int64_t>(inc & 0xFFFF) * (n - 1)) >> 16);
    // The last of the n frames would start at or past the end, so only those starting before it
    // are counted. From position 8 with length 10 and a step of 0.5 this is 131071 / 32768 + 1 =
    // 4: frames 8, 8.5, 9 and 9.5.
    if (end >= ch->length) count = ((((static_cast<int64_t>(ch->length) - pos) << 16) - frac - 1) / inc) + 1;
  } else {
    const int64_t v = -static_cast<int64_t>(inc);
    const int64_t end = pos - (v >> 16) * (n - 1) + ((frac - (v & 0xFFFF) * (n - 1)) >> 16);
    // The mirrored count for a backward voice stops just short of L. From position 6 with L at 4
    // and a step of 1 it is 2, for frames 6 and 5, and frame 4 is left to the next call.
    if (end < L) count = ((((static_cast<int64_t>(pos) - L) << 16) + frac - 1) / v) + 1;
  }
  // A voice standing exactly on L going backwards computes no more than 1. It must still get one
  // frame, because 0 would make the caller end it.
  if (count <= 1) return 1;
  return count < n ? static_cast<uint32_t>(count) : n;
}

}  // namespace

// Takes each listed voice through the whole block, one segment at a time, and returns how many
// voices had a sample at the start, whether or not they were audible. Voices are added to
// MixSoundBuffer, which is not cleared here, so its contents must be set up beforehand.
uint32_t CSoundFile::CreateStereoMix(int count) {
  if (count <= 0) return 0;
  const uint32_t frames = static_cast<uint32_t>(count);
  uint32_t used = 0, mixed = 0;
  uint32_t interpolation = 0x10;
  // FIR needs both flags; the high-quality flag alone gives spline, and anything else linear.
  if ((gdwSoundSetup & MixHqResampler) && (gdwSoundSetup & MixUltraHqResampler)) interpolation = 0x30;
  else if (gdwSoundSetup & MixHqResampler) interpolation = 0x20;
  for (uint32_t li = 0; li < mixChannelCount; ++li) {
    _MODCHANNEL *ch = &channels[mixList[li]];
    if (ch->currentSample == nullptr) continue;
    // These bits are the index layout of the dispatch tables. The ramp bit, 4, is left out because
    // it can change from one segment to the next.
    uint32_t index = (ch->flags & Chn16Bit ? 1u : 0u) | (ch->flags & ChnStereo ? 2u : 0u) |
                     (ch->flags & ChnFilter ? 8u : 0u);
    if (!(ch->flags & ChnNoInterpolation)) index |= interpolation;
    // While the reverb is off, a voice asking for it is heard in the main mix.
    const bool toReverb = (gdwSoundSetup & MixReverb) && ((ch->flags & ChnReverb) || !(ch->flags & ChnNoReverb));
    int32_t *out = MixSoundBuffer;
    if (toReverb) {
      out = MixReverbBuffer;
      // A zero send count means no voice has used the reverb buffer yet, so the first one clears
      // it. Later voices find a nonzero count and add to what is there.
      if (gnReverbSend == 0) X86_InitMixBuffer(MixReverbBuffer, 2 * frames);
      gnReverbSend += frames;
    }
    ++used;
    uint32_t left = frames;
    bool lastMixed = false;
    while (left > 0) {
      uint32_t wanted = left;
      // A segment must not run past the ramp, or the routine would go on stepping the volume
      // beyond its target.
      if (ch->rampLength > 0 && static_cast<uint32_t>(ch->rampLength) < wanted)
        wanted = static_cast<uint32_t>(ch->rampLength);
      // The sample can have become null in the previous turn, when a fade finished with the ramp.
      // That takes the same ending path as a sample that has run out.
      const uint32_t n = ch->currentSample != nullptr ? GetSampleCount(ch, wanted) : 0;
      if (n == 0) {
        ch->currentSample = nullptr;
        ch->length = ch->position = ch->positionFrac = 0;
        ch->rampLength = 0;
        // The rest of the block gets the decaying offset, so that the output does not jump from
        // the voice's last value to silence. What remains after that goes to the gnDry totals, and
        // the voice's own offsets are cleared so that it is not counted twice.
        X86_EndChannelOfs(ch, out, left);
        gnDryROfsVol = WrapAdd(gnDryROfsVol, ch->rightOffset);
        gnDryLOfsVol = WrapAdd(gnDryLOfsVol, ch->leftOffset);
        ch->rightOffset = ch->leftOffset = 0;
        ch->flags &= ~ChnBackwards;
        lastMixed = false;
        break;
      }
      // A voice beyond the channel limit, or one that is silent with no ramp under way, is not
      // rendered but still moves on, so it is at the right place when it is heard again. List
      // order therefore decides who is rendered when the limit is reached, and MixDirectToDisk
      // lifts the limit.
      const bool skip = (mixed >= m_nMaxMixChannels && !(gdwSoundSetup & MixDirectToDisk)) ||
                        (ch->rampLength == 0 && ch->rightVolume == 0 && ch->leftVolume == 0);
      int32_t *segmentEnd = out + 2 * n;
      if (skip) {
        // Computed in 64 bits, with the shift rounding down and the mask keeping the fraction
        // positive for backward voices. Three frames at -0.5 from fraction 0x4000 give -1.25, that
        // is -2 whole frames and fraction 0xC000.
        const int64_t t = static_cast<int64_t>(n) * ch->increment + (ch->positionFrac & 0xFFFF);
        ch->positionFrac = static_cast<uint32_t>(t & 0xFFFF);
        ch->position += static_cast<uint32_t>(static_cast<int32_t>(t >> 16));
        ch->rightOffset = ch->leftOffset = 0;
        lastMixed = false;
      } else {
        // Equal volumes (and equal ramps) take the table whose mono routines scale once for both slots.
        const bool equal = ch->leftVolume == ch->rightVolume && (ch->rampLength == 0 || ch->leftRamp == ch->rightRamp);
        MixFunction *const *table = equal ? gpFastMixFunctionTable : gpMixFunctionTable;
        const MixProc proc = table[ch->rampLength != 0 ? index | 4 : index];
        // The voice's own part of the segment's last frame, whatever the others' parts sum to.
        const int32_t right = segmentEnd[-2], left = segmentEnd[-1];
        proc(ch, out, segmentEnd);
        // Unsigned subtraction undoes the wrapping addition of the mix, so the difference is right
        // even if the sum wrapped. A slot going from 500 to 740 leaves an offset of 240, the value
        // to decay from if the voice stops next.
        ch->rightOffset = static_cast<int32_t>(static_cast<uint32_t>(segmentEnd[-2]) - static_cast<uint32_t>(right));
        ch->leftOffset = static_cast<int32_t>(static_cast<uint32_t>(segmentEnd[-1]) - static_cast<uint32_t>(left));
        lastMixed = true;
      }
      out = segmentEnd;
      // This is the frame count again; the left declared in the branch above is a sample value and
      // its scope has ended.
      left -= n;
      if (ch->rampLength != 0) {
        ch->rampLength -= static_cast<int32_t>(n);
        if (ch->rampLength <= 0) {
          ch->rampLength = 0;
          // The ramp works with 12 fractional bits and may land beside its target, so the exact
          // new volumes are set once it has run out.
          ch->rightVolume = ch->newRightVolume;
          ch->leftVolume = ch->newLeftVolume;
          ch->rightRamp = ch->leftRamp = 0;
          // A note whose fade-out has reached 0 is dropped only after its ramp, so that it ends at
          // the ramped volume instead of being cut off.
          if ((ch->flags & ChnNoteFade) && ch->fadeOutVolume == 0) {
            ch->length = 0;
            ch->currentSample = nullptr;
          }
        }
      }
    }
    // Only a voice whose last segment was rendered counts towards the channel limit. One that
    // ended or fell silent within the block leaves its place to a later voice.
    if (lastMixed) ++mixed;
  }
  return used;
}

// The per-tick voice update: after the sequencer has run one tick, every voice's musical state (volume,
// pan, period, envelopes, LFOs, fades) becomes what the mixer reads, and the list of voices to mix.
#include <math.h>

#include "cadrel_song.h"
#include "player_tables.h"
#include "tables.h"

namespace cadrel {

namespace {

WaveTables BuildWaves() {
  WaveTables w{};
  for (int i = 0; i < 64; ++i) {
    w.sine[i] = static_cast<int8_t>(lround(127.0 * sin(2.0 * M_PI * i / 64.0)));
    w.rampDown[i] = static_cast<int8_t>(i < 32 ? -4 * i : 127 - 4 * (i - 32));
    w.square[i] = static_cast<int8_t>(i < 32 ? 127 : -127);
  }
  for (int i = 0; i < 256; ++i) w.ft2Vibrato[i] = static_cast<int8_t>(lround(-64.0 * sin(2.0 * M_PI * i / 256.0)));
  return w;
}

const WaveTables gWaves = BuildWaves();

constexpr uint8_t PreAmpTable[16] = {96, 96, 96, 112, 128, 136, 144, 152, 160, 164, 168, 176, 180, 184, 188, 192};
constexpr uint8_t PreAmpAGCTable[16] = {96, 96, 96, 96, 104, 112, 120, 128, 132, 136, 140, 144, 148, 152, 156, 160};

// The envelope value at pos over count points: the first point at or after pos (the last when none),
// interpolated from the previous point or from (0, start) before the first one; values scaled by scale.
int EnvelopeValue(const uint16_t *points, const uint8_t *values, uint32_t count, uint32_t pos, int start, int scale,
                  int offset) {
  uint32_t i = 0;
  while (i + 1 < count && points[i] < pos) ++i;
  const int v2 = values[i] * scale + offset;
  if (pos >= points[i]) return v2;
  int x1 = 0, v1 = start;
  if (i > 0) {
    x1 = points[i - 1];
    v1 = values[i - 1] * scale + offset;
  }
  const int x2 = points[i];
  if (x2 <= x1) return v2;
  return v1 + (v2 - v1) * (static_cast<int>(pos) - x1) / (x2 - x1);
}

// An envelope loop or sustain point at or beyond the point count counts as absent.
bool Valid(uint8_t index, uint32_t count) { return index < count; }

}  // namespace

const WaveTables &Waves() { return gWaves; }

const int8_t ModRandomTable[64] = {98,  -127, -43, 88,  102, 41,  -65, -94,  125, 20,  -71, -86,  -70, -32, -16,  -96,
                                   17,  72,   107, -5,  116, -69, -62, -40,  10,  -61, 65,  109,  -18, -38, -13,  -76,
                                   -23, 88,   21,  -94, 8,   106, 21,  -112, 6,   109, 20,  -88,  -30, 9,   -127, 118,
                                   42,  -34,  89,  -4,  -51, -72, 21,  -29,  112, 123, 84,  -101, -92, 98,  -54,  -95};

}  // namespace cadrel

using namespace cadrel;

bool CSoundFile::ReadNote() {
  if (!ProcessRow()) return false;
  ++totalTickCount;
  if (tempo == 0) return false;
  bufferCount = static_cast<uint32_t>(static_cast<uint64_t>(gdwMixingFreq) * 5 * tempoFactor / (tempo * 256));

  uint32_t c = channelCount < 31 ? channelCount : 31;
  uint32_t index = c / 2;
  if ((type & TypeIt) && instrumentCount > 0 && c < 6) {
    c = 6;
    index = 3;
  }
  uint32_t m = masterVolume;
  if (m > 128) m = 128 + (m - 128) * (c + 4) / 16;
  uint64_t v = static_cast<uint64_t>(m) * (songPreAmp + 16) / 64;
  if (static_cast<uint64_t>(m) * (songPreAmp + 16) >= 32832) v = 512;
  if ((songFlags & SongGlobalFade) && globalFadeMaxSamples != 0) v = v * globalFadeSamples / globalFadeMaxSamples;
  const uint32_t attenuation = (gdwSoundSetup & MixAgc) ? PreAmpAGCTable[index] : PreAmpTable[index];
  uint64_t master = v * 128 / attenuation;
  if (master > 384) master = 384;
  const int32_t M = static_cast<int32_t>(master);

  const bool it = (type & TypeIt) != 0, xm = (type & TypeXm) != 0, s3m = (type & TypeS3m) != 0;
  const bool first = (songFlags & SongFirstTick) != 0;
  const FormulaTables &f = cadrel::Formulas();
  mixChannelCount = 0;
  for (uint32_t n = 0; n < MaxVoices; ++n) {
    _MODCHANNEL *voice = &channels[n];
    if ((voice->flags & ChnNoteFade) && voice->fadeOutVolume == 0 && voice->rightVolume == 0 &&
        voice->leftVolume == 0) {
      voice->length = 0;
      voice->rightOffset = voice->leftOffset = 0;
    }
    if ((voice->flags & ChnMute) || (n >= channelCount && voice->length == 0)) {
      voice->vuMeter = 0;
      continue;
    }
    voice->increment = 0;
    voice->realVolume = 0;
    voice->rampLength = 0;
    int pan = voice->pan + voice->panSwing;
    voice->realPan = pan < 0 ? 0 : pan > 256 ? 256 : pan;
    const _INSTRUMENTHEADER *ins = voice->instrument;
    if (voice->period != 0 && voice->length != 0) {
      int vol = voice->volume + voice->volumeSwing;
      vol = vol < 0 ? 0 : vol > 256 ? 256 : vol;
      if (voice->flags & ChnTremolo) {
        const uint32_t pos = voice->tremoloPos & 63;
        if (vol > 0) vol += (Wave(voice->tremoloType, pos) * voice->tremoloDepth) >> (xm ? 5 : 6);
        if (!first || ((type & (TypeS3m | TypeIt | TypeStm)) && !(songFlags & SongItOldEffects)))
          voice->tremoloPos = (pos + voice->tremoloSpeed) & 63;
      }
      if (voice->command == CmdTremor) {
        uint32_t on = voice->tremorParam >> 4, total = on + (voice->tremorParam & 15);
        if (!it || (songFlags & SongItOldEffects)) {
          on += 1;
          total += 2;
        }
        if (voice->tremorCount >= total) voice->tremorCount = 0;
        if (!first || (type & (TypeS3m | TypeIt))) {
          if (voice->tremorCount >= on) vol = 0;
          ++voice->tremorCount;
        }
        voice->flags |= ChnFastVolumeRamp;
      }
      vol = vol < 0 ? 0 : vol > 256 ? 256 : vol;
      vol *= 64;
      if (ins != nullptr) {
        if ((voice->flags & ChnVolumeEnvelope) && ins->volumeCount > 0) {
          int e = EnvelopeValue(ins->volumePoints, ins->volumeValues, ins->volumeCount, voice->volumeEnvPos, 0, 4, 0);
          e = e < 0 ? 0 : e > 256 ? 256 : e;
          vol = vol * e / 256;
        }
        if ((voice->flags & ChnPanEnvelope) && ins->panCount > 0) {
          int e = EnvelopeValue(ins->panPoints, ins->panValues, ins->panCount, voice->panEnvPos, 128, 1, 0);
          e = (e < 0 ? 0 : e > 64 ? 64 : e) - 32;
          const int p = voice->pan;
          int r = p >= 128 ? p + e * (256 - p) / 32 : p + e * p / 32;
          voice->realPan = r < 0 ? 0 : r > 256 ? 256 : r;
        }
        if (voice->flags & ChnNoteFade) {
          if (ins->fadeOut != 0) {
            voice->fadeOutVolume -= static_cast<int32_t>(ins->fadeOut * 2);
            if (voice->fadeOutVolume <= 0) {
              voice->fadeOutVolume = 0;
              vol = 0;
            } else {
              vol = static_cast<int>(static_cast<int64_t>(vol) * voice->fadeOutVolume / 65536);
            }
          } else if (voice->fadeOutVolume == 0) {
            vol = 0;
          }
        }
        if (ins->pitchPanSeparation != 0 && voice->realPan != 0 && voice->note != 0) {
          int r = voice->realPan + ins->pitchPanSeparation * (voice->note - ins->pitchPanCentre - 1) / 8;
          voice->realPan = r < 0 ? 0 : r > 256 ? 256 : r;
        }
      } else if (voice->flags & ChnNoteFade) {
        voice->fadeOutVolume = 0;
        vol = 0;
      }
      if (vol != 0) {
        voice->realVolume = static_cast<int32_t>(
            static_cast<int64_t>(vol) * globalVolume * (voice->instrumentVolume * voice->globalVolume) >> 20);
      }

      int period = voice->period;
      if (period < minPeriod) voice->period = period = minPeriod;
      if ((voice->flags & ChnGlissando) && (voice->flags & ChnPortamento))
        period = static_cast<int>(GetPeriodFromNote(GetNoteFromPeriod(static_cast<uint32_t>(period)), voice->fineTune,
                                                    static_cast<uint32_t>(voice->baseFrequency)));
      if (voice->command == CmdArpeggio) {
        const uint32_t t = tickCount % 3;
        if (t != 0) {
          const uint32_t add = t == 1 ? voice->arpeggio >> 4 : voice->arpeggio & 15;
          period = static_cast<int>(
              GetPeriodFromNote(voice->note + add, voice->fineTune, static_cast<uint32_t>(voice->baseFrequency)));
        }
      }
      if (songFlags & SongAmigaLimits) period = period < 452 ? 452 : period > 3424 ? 3424 : period;
      if ((voice->flags & ChnPitchEnvelope) && ins != nullptr && ins->pitchCount > 0) {
        int e = EnvelopeValue(ins->pitchPoints, ins->pitchValues, ins->pitchCount, voice->pitchEnvPos, 0, 8, -256);
        e = e < -256 ? -256 : e > 256 ? 256 : e;
        if (ins->flags & EnvFilter) {
          SetupChannelFilter(voice, !(voice->flags & ChnFilter), e);
        } else if (e < 0) {
          period = static_cast<int>(static_cast<uint64_t>(period) * f.LinearSlideUpTable[-e > 255 ? 255 : -e] >> 16);
        } else {
          period = static_cast<int>(static_cast<uint64_t>(period) * f.LinearSlideDownTable[e > 255 ? 255 : e] >> 16);
        }
      }
      if (voice->flags & ChnVibrato) {
        const bool itNew = it && !(songFlags & SongItOldEffects);
        int d = (Wave(voice->vibratoType, voice->vibratoPos) * voice->vibratoDepth) >> (itNew ? 7 : 6);
        if (it && (songFlags & SongLinearSlides)) {
          const int l = d < 0 ? -d : d;
          const uint32_t *coarse = d < 0 ? f.LinearSlideDownTable : f.LinearSlideUpTable;
          const uint32_t *fine = d < 0 ? FineLinearSlideDownTable : f.FineLinearSlideUpTable;
          const int64_t p = period;
          int64_t change = (p * coarse[(l / 4) > 255 ? 255 : l / 4] >> 16) - p;
          if (l % 4) change += (p * fine[l % 4] >> 16) - p;
          d = static_cast<int>(change);
        }
        period += d;
        if (!first || itNew) voice->vibratoPos = (voice->vibratoPos + voice->vibratoSpeed) & 63;
      }
      if (voice->flags & ChnPanbrello) {
        const int w = Wave(voice->panbrelloType, ((voice->panbrelloPos + 16) / 4) & 63);
        voice->panbrelloPos += voice->panbrelloSpeed;
        const int r = voice->realPan + ((w * voice->panbrelloDepth + 2) >> 3);
        voice->realPan = r < 0 ? 0 : r > 256 ? 256 : r;
      }
      int periodFrac = 0;
      const _MODINSTRUMENT *smp = voice->sample;
      if (smp != nullptr && smp->vibratoDepth != 0) {
        const int depth = smp->vibratoDepth * 256;
        if (smp->vibratoSweep == 0) {
          voice->autoVibratoDepth = depth;
        } else {
          if (it) voice->autoVibratoDepth += smp->vibratoSweep * 8;
          else if (!(voice->flags & ChnKeyOff)) voice->autoVibratoDepth += depth / smp->vibratoSweep;
          if (voice->autoVibratoDepth > depth) voice->autoVibratoDepth = depth;
        }
        voice->autoVibratoPos += smp->vibratoRate;
        const uint32_t pos = voice->autoVibratoPos;
        int w;
        switch (smp->vibratoType) {
          case 1: w = (pos & 128) ? 64 : -64; break;
          case 2: w = static_cast<int>((pos / 2 + 64) & 127) - 64; break;
          case 3: w = static_cast<int>((64 - pos / 2) & 127) - 64; break;
          case 4:
            w = ModRandomTable[pos & 63];
            ++voice->autoVibratoPos;
            break;
          default: w = Waves().ft2Vibrato[pos & 255]; break;
        }
        const int nval = w * voice->autoVibratoDepth;
        if (!it) {
          period += nval >> 14;
        } else {
          const int k = nval >> 8;
          const int a = (k < 0 ? -k : k);
          const uint32_t i0 = static_cast<uint32_t>(a >> 8) > 254 ? 254 : static_cast<uint32_t>(a >> 8);
          const uint32_t *table = k < 0 ? f.LinearSlideUpTable : f.LinearSlideDownTable;
          const int64_t m0 = table[i0], m1 = table[i0 + 1];
          const int64_t mult = m0 + (m1 - m0) * ((a >> 2) & 63) / 64;
          const int64_t scaled = static_cast<int64_t>(period) * mult;  // 16 fractional bits
          period = static_cast<int>(scaled >> 16);
          periodFrac = static_cast<int>((scaled >> 8) & 255);
        }
      }
      if (period < minPeriod) {
        period = minPeriod;
        if (s3m) voice->length = 0;
      }
      if (period > maxPeriod) {
        if (it || period > 0xFFFFF) {
          voice->flags |= ChnNoteFade;
          voice->fadeOutVolume = 0;
          voice->realVolume = 0;
        }
        period = maxPeriod;
        periodFrac = 0;
      }
      const uint32_t freq = GetFreqFromPeriod(static_cast<uint32_t>(period),
                                              static_cast<uint32_t>(voice->baseFrequency), periodFrac);
      if (it && freq < 256) {
        voice->flags |= ChnNoteFade;
        voice->fadeOutVolume = 0;
        voice->realVolume = 0;
      }
      uint64_t inc = static_cast<uint64_t>(freq) * 65536 / gdwMixingFreq;
      if (inc >= 0xFFB0 && inc <= 0x10090) inc = 0x10000;
      if (freqFactor != 128) inc = inc * freqFactor / 128;
      if (inc > 0xFF0000) inc = 0xFF0000;
      voice->increment = static_cast<int32_t>((inc + 1) & ~3ull);
    }

    if (ins != nullptr) {
      if (voice->flags & ChnVolumeEnvelope) {
        ++voice->volumeEnvPos;
        const uint32_t count = ins->volumeCount;
        const bool loop = (ins->flags & EnvVolumeLoop) && Valid(ins->volumeLoopStart, count) &&
                          Valid(ins->volumeLoopEnd, count);
        const bool sustain = (ins->flags & EnvVolumeSustain) && Valid(ins->volumeSustainStart, count) &&
                             Valid(ins->volumeSustainEnd, count) && !(voice->flags & ChnKeyOff);
        if (count == 0) {
          voice->volumeEnvPos = 0;
        } else if (loop && voice->volumeEnvPos == ins->volumePoints[ins->volumeLoopEnd] + (xm ? 0u : 1u)) {
          voice->volumeEnvPos = ins->volumePoints[ins->volumeLoopStart];
          if (ins->volumeLoopStart == ins->volumeLoopEnd && ins->volumeValues[ins->volumeLoopEnd] == 0 &&
              (!xm || ins->volumeLoopEnd + 1u == count)) {
            voice->flags |= ChnNoteFade;
            voice->fadeOutVolume = 0;
          }
        } else if (sustain && voice->volumeEnvPos == ins->volumePoints[ins->volumeSustainEnd] + 1u) {
          voice->volumeEnvPos = ins->volumePoints[ins->volumeSustainStart];
        } else if (voice->volumeEnvPos > ins->volumePoints[count - 1]) {
          voice->volumeEnvPos = ins->volumePoints[count - 1];
          if (it || (voice->flags & ChnKeyOff)) voice->flags |= ChnNoteFade;
          if (ins->volumeValues[count - 1] == 0 && (n >= channelCount || it)) {
            voice->flags |= ChnNoteFade;
            voice->fadeOutVolume = 0;
            voice->realVolume = 0;
          }
        }
      }
      auto advance = [&](uint32_t &pos, uint32_t flag, uint32_t loopFlag, uint32_t sustainFlag, const uint16_t *points,
                         uint32_t count, uint8_t ls, uint8_t le, uint8_t ss, uint8_t se, bool loopAtOrPast) {
        if (!(voice->flags & flag)) return;
        ++pos;
        if (count == 0) {
          pos = 0;
          return;
        }
        const bool loop = (ins->flags & loopFlag) && Valid(ls, count) && Valid(le, count);
        const bool sustain = (ins->flags & sustainFlag) && Valid(ss, count) && Valid(se, count) &&
                             !(voice->flags & ChnKeyOff);
        const uint32_t loopEnd = points[le] + (loopAtOrPast || xm ? 0u : 1u);
        if (loop && (loopAtOrPast ? pos >= loopEnd : pos == loopEnd)) {
          pos = points[ls];
        } else if (sustain && pos == points[se] + 1u) {
          pos = points[ss];
        } else if (pos > points[count - 1]) {
          pos = points[count - 1];
        }
      };
      advance(voice->panEnvPos, ChnPanEnvelope, EnvPanLoop, EnvPanSustain, ins->panPoints, ins->panCount,
              ins->panLoopStart, ins->panLoopEnd, ins->panSustainStart, ins->panSustainEnd, false);
      advance(voice->pitchEnvPos, ChnPitchEnvelope, EnvPitchLoop, EnvPitchSustain, ins->pitchPoints, ins->pitchCount,
              ins->pitchLoopStart, ins->pitchLoopEnd, ins->pitchSustainStart, ins->pitchSustainEnd, true);
    }

    if (voice->realVolume != 0 || voice->rightVolume != 0 || voice->leftVolume != 0) voice->flags |= ChnVolumeRamp;
    else voice->flags &= ~ChnVolumeRamp;
    if (static_cast<uint32_t>(voice->increment >> 16) + 1 >= voice->loopEnd - voice->loopStart)
      voice->flags &= ~ChnLoop;
    voice->newLeftVolume = voice->newRightVolume = 0;
    if (voice->sampleData != nullptr && voice->length != 0 && voice->increment != 0) {
      voice->currentSample = voice->sampleData;
      if (gnChannels < 2) {
        voice->newLeftVolume = voice->newRightVolume = (M > 384 ? 384 : M) * voice->realVolume / 256;
      } else {
        int p = (voice->realPan - 128) * static_cast<int>(m_nStereoSeparation) / 128 + 128;
        p = p < 0 ? 0 : p > 256 ? 256 : p;
        if (gdwSoundSetup & MixReverseStereo) p = 256 - p;
        const int r = M * voice->realVolume / 128;
        int l = p * r / 256, rt = (256 - p) * r / 256;
        if (gdwSoundSetup & MixSoftPanning) {
          if (p < 128) rt = r * 128 / 256;
          else l = r * 128 / 256;
        }
        voice->newLeftVolume = l > 0xFFFF ? 0xFFFF : l;
        voice->newRightVolume = rt > 0xFFFF ? 0xFFFF : rt;
      }
      if (gdwSoundSetup & MixNoResampling) {
        voice->flags |= ChnNoInterpolation;
      } else {
        voice->flags &= ~(ChnNoInterpolation | ChnHighQuality);
        if (voice->increment == 0x10000 ||
            (!(gdwSoundSetup & (MixHqResampler | MixUltraHqResampler)) && voice->increment >= 0xFF00))
          voice->flags |= ChnNoInterpolation;
      }
      voice->newLeftVolume /= 16;
      voice->newRightVolume /= 16;
      voice->rightRamp = voice->leftRamp = 0;
      if ((voice->flags & ChnSurround) && gnChannels <= 2) voice->newLeftVolume = -voice->newLeftVolume;
      if (voice->flags & ChnBackwards) voice->increment = -voice->increment;
      const bool changes = voice->newRightVolume != voice->rightVolume || voice->newLeftVolume != voice->leftVolume;
      if ((voice->flags & ChnVolumeRamp) && changes) {
        int32_t length = static_cast<int32_t>(gnVolumeRampSamples);
        if ((gdwSoundSetup & MixDirectToDisk) && voice->realVolume != 0 &&
            (voice->rightVolume != 0 || voice->leftVolume != 0) && !(voice->flags & ChnFastVolumeRamp)) {
          const int32_t longer = static_cast<int32_t>(bufferCount < 2048 ? bufferCount : 2048);
          if (longer > length) length = longer;
        }
        voice->rightRamp = ((voice->newRightVolume - voice->rightVolume) * 4096) / length;
        voice->leftRamp = ((voice->newLeftVolume - voice->leftVolume) * 4096) / length;
        voice->rightVolume = voice->newRightVolume - ((voice->rightRamp * length) >> 12);
        voice->leftVolume = voice->newLeftVolume - ((voice->leftRamp * length) >> 12);
        if (voice->rightRamp == 0 && voice->leftRamp == 0) {
          voice->rightVolume = voice->newRightVolume;
          voice->leftVolume = voice->newLeftVolume;
        } else {
          voice->rampLength = length;
        }
      } else {
        voice->flags &= ~ChnVolumeRamp;
        voice->rightVolume = voice->newRightVolume;
        voice->leftVolume = voice->newLeftVolume;
      }
      voice->rampRightVolume = voice->rightVolume * 4096;
      voice->rampLeftVolume = voice->leftVolume * 4096;
      mixList[mixChannelCount++] = n;
      if (mixChannelCount >= MaxVoices) break;
    } else {
      voice->currentSample = nullptr;
      if (voice->vuMeter > 255) voice->vuMeter = 0;
      voice->rightVolume = voice->leftVolume = 0;
      voice->length = 0;
    }
  }
  if (mixChannelCount >= m_nMaxMixChannels && !(gdwSoundSetup & MixDirectToDisk)) {
    for (uint32_t i = 0; i + 1 < mixChannelCount; ++i) {
      for (uint32_t j = i;
           j + 1 < mixChannelCount && channels[mixList[j + 1]].realVolume > channels[mixList[j]].realVolume; ++j) {
        const uint32_t t = mixList[j];
        mixList[j] = mixList[j + 1];
        mixList[j + 1] = t;
      }
    }
  }
  if (songFlags & SongGlobalFade) {
    // The song ends as at the end of its orders: the closing fade follows, whatever the read sizes.
    if (globalFadeSamples == 0) return false;
    globalFadeSamples = globalFadeSamples > bufferCount ? globalFadeSamples - bufferCount : 0;
  }
  return true;
}

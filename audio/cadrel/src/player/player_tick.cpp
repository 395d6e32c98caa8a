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
    // Scaling by 127 keeps both peaks inside int8_t: entry 16 is 127 and entry 48 is -127.
    w.sine[i] = static_cast<int8_t>(lround(127.0 * sin(2.0 * M_PI * i / 64.0)));
    // The ramp starts at 0, falls to -124 at entry 31, jumps to 127 at entry 32 and falls again to
    // 3 at entry 63, so it joins up with entry 0.
    w.rampDown[i] = static_cast<int8_t>(i < 32 ? -4 * i : 127 - 4 * (i - 32));
    w.square[i] = static_cast<int8_t>(i < 32 ? 127 : -127);
  }
  // A negated sine of amplitude 64 over 256 steps: entry 64 is -64 and entry 192 is 64.
  // AutoVibrato counts on that peak in its shifts.
  for (int i = 0; i < 256; ++i) w.ft2Vibrato[i] = static_cast<int8_t>(lround(-64.0 * sin(2.0 * M_PI * i / 256.0)));
  return w;
}

// Filled during this file's static initialisation, so a static initialiser in another file must
// not call Waves().
const WaveTables gWaves = BuildWaves();

// Both tables are indexed by half the channel count, 0 to 15. They are divisors in MasterVolume,
// so the smaller AGC entries give a louder mix.
constexpr uint8_t PreAmpTable[16] = {96, 96, 96, 112, 128, 136, 144, 152, 160, 164, 168, 176, 180, 184, 188, 192};
constexpr uint8_t PreAmpAGCTable[16] = {96, 96, 96, 96, 104, 112, 120, 128, 132, 136, 140, 144, 148, 152, 156, 160};

// The envelope value at pos over count points: the first point at or after pos (the last when none),
// interpolated from the previous point or from (0, start) before the first one; values scaled by scale.
int EnvelopeValue(const uint16_t *points, const uint8_t *values, uint32_t count, uint32_t pos, int start, int scale,
                  int offset) {
  // The search stops at the last point, so i stays in range for a count of 1 or more. A count of 0
  // would still read the first entry, which is why the callers test the count first.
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
  // With points at 0 and 10, values 64 and 0 and a scale of 4, position 5 gives 256 + (0 - 256) *
  // 5 / 10 = 128.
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

namespace {

// What every voice's update reads of the song's type and tick.
struct TickKind {
  bool it, xm, s3m, first;
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The master volume M a voice's mix volume is scaled by: the song's master volume and pre-amp, the global
// fade, over the pre-amplification for the channel count.
int32_t MasterVolume(const CSoundFile &song) {
  // The limit of 31 keeps c / 2 within the 16 entries of the pre-amplification tables.
  uint32_t c = song.channelCount < 31 ? song.channelCount : 31;
  uint32_t index = c / 2;
  if ((song.type & TypeIt) && song.instrumentCount > 0 && c < 6) {
    c = 6;
    index = 3;
  }
  uint32_t m = song.masterVolume;
  // Master volume above 128 counts for more as channels are added: 256 becomes 192 with 4 channels
  // and stays 256 with 12.
  if (m > 128) m = 128 + (m - 128) * (c + 4) / 16;
  uint64_t v = static_cast<uint64_t>(m) * (song.songPreAmp + 16) / 64;
  if (static_cast<uint64_t>(m) * (song.songPreAmp + 16) >= 32832) v = 512;
  // The fade scales by the frames left over the fade's full length; the test for 0 guards the
  // division.
  if ((song.songFlags & SongGlobalFade) && song.globalFadeMaxSamples != 0)
    v = v * song.globalFadeSamples / song.globalFadeMaxSamples;
  const uint32_t attenuation = (CSoundFile::gdwSoundSetup & MixAgc) ? PreAmpAGCTable[index] : PreAmpTable[index];
  // With v at 128 and 8 channels the plain table gives 128 * 128 / 128 = 128. The result is capped
  // at 384, three times that.
  uint64_t master = v * 128 / attenuation;
  if (master > 384) master = 384;
  return static_cast<int32_t>(master);
}

// The voice's volume with tremolo and tremor, 0..16384.
int TremoloVolume(const CSoundFile &song, _MODCHANNEL *voice, const TickKind &k) {
  int vol = Clamp(voice->volume + voice->volumeSwing, 0, 256);
  if (voice->flags & ChnTremolo) {
    const uint32_t pos = voice->tremoloPos & 63;
    // A volume of 0 is left alone, so tremolo cannot make a silent voice sound. XM swings twice as
    // far: a wave of 127 at depth 8 adds 31 there and 15 elsewhere.
    if (vol > 0) vol += (Wave(voice->tremoloType, pos) * voice->tremoloDepth) >> (k.xm ? 5 : 6);
    // The position moves after it has been read. On a row's first tick it moves only for S3M, IT
    // and STM songs without the old-effects flag.
    if (!k.first || ((song.type & (TypeS3m | TypeIt | TypeStm)) && !(song.songFlags & SongItOldEffects)))
      voice->tremoloPos = (pos + voice->tremoloSpeed) & 63;
  }
  if (voice->command == CmdTremor) {
    uint32_t on = voice->tremorParam >> 4, total = on + (voice->tremorParam & 15);
    // Here both phases last one tick longer than their nibble: 0x32 gives 4 ticks on and 3 off,
    // where IT without old effects gives 3 and 2.
    if (!k.it || (song.songFlags & SongItOldEffects)) {
      on += 1;
      total += 2;
    }
    if (voice->tremorCount >= total) voice->tremorCount = 0;
    // Other types neither mute nor count on a row's first tick, so that tick keeps its volume even
    // in the silent phase.
    if (!k.first || (song.type & (TypeS3m | TypeIt))) {
      if (voice->tremorCount >= on) vol = 0;
      ++voice->tremorCount;
    }
    // This flag keeps SetRamp from choosing its long ramp, which would blur the on and off edges
    // of the tremor.
    voice->flags |= ChnFastVolumeRamp;
  }
  return Clamp(vol, 0, 256) * 64;
}

// The instrument's volume and pan envelopes, its fade-out and pitch-pan separation over vol; the new vol.
int InstrumentVolume(_MODCHANNEL *voice, const _INSTRUMENTHEADER *ins, int vol) {
  if (ins == nullptr) {
    // Without an instrument there is no fade rate to follow, so a fading note goes silent at once.
    if (voice->flags & ChnNoteFade) {
      voice->fadeOutVolume = 0;
      vol = 0;
    }
    return vol;
  }
  if ((voice->flags & ChnVolumeEnvelope) && ins->volumeCount > 0) {
    // Envelope values of 0 to 64 become 0 to 256, so 32 halves the volume.
    const int e = EnvelopeValue(ins->volumePoints, ins->volumeValues, ins->volumeCount, voice->volumeEnvPos, 0, 4, 0);
    vol = vol * Clamp(e, 0, 256) / 256;
  }
  if ((voice->flags & ChnPanEnvelope) && ins->panCount > 0) {
    int e = EnvelopeValue(ins->panPoints, ins->panValues, ins->panCount, voice->panEnvPos, 128, 1, 0);
    e = Clamp(e, 0, 64) - 32;
    const int p = voice->pan;
    // The envelope moves the pan in proportion to the room left towards the nearer edge, so full
    // deflection just reaches it. Pan 192 with e = 16 gives 192 + 16 * 64 / 32 = 224, and e = 32
    // gives 256. The result replaces the realPan that ReadNote set.
    voice->realPan = Clamp(p >= 128 ? p + e * (256 - p) / 32 : p + e * p / 32, 0, 256);
  }
  if (voice->flags & ChnNoteFade) {
    if (ins->fadeOut != 0) {
      // Full level is 65536, so a fade-out of 1024 takes 2048 off per tick and lasts 32 ticks from
      // there.
      voice->fadeOutVolume -= static_cast<int32_t>(ins->fadeOut * 2);
      if (voice->fadeOutVolume <= 0) {
        voice->fadeOutVolume = 0;
        vol = 0;
      } else {
        vol = static_cast<int>(static_cast<int64_t>(vol) * voice->fadeOutVolume / 65536);
      }
    } else if (voice->fadeOutVolume == 0) {
      // With a fade-out rate of 0 the note sounds on at its level until something else, such as
      // CutVoice, has set fadeOutVolume to 0.
      vol = 0;
    }
  }
  // The neutral note is pitchPanCentre + 1. With a separation of 8 and a centre of 60, note 73
  // moves the pan by 8 * 12 / 8 = 12. A voice already at pan 0 stays there.
  if (ins->pitchPanSeparation != 0 && voice->realPan != 0 && voice->note != 0) {
    voice->realPan = Clamp(voice->realPan + ins->pitchPanSeparation * (voice->note - ins->pitchPanCentre - 1) / 8, 0,
                           256);
  }
  return vol;
}

// The period this tick plays: glissando, arpeggio, Amiga limits, the pitch envelope (or the filter it
// drives), vibrato; panbrello moves the pan on the way.
int TickPeriod(const CSoundFile &song, _MODCHANNEL *voice, const _INSTRUMENTHEADER *ins, const TickKind &k) {
  const FormulaTables &f = cadrel::Formulas();
  int period = voice->period;
  // The lower limit is written back to the voice; the later steps change the local period alone,
  // so arpeggio, envelope and vibrato do not build up from tick to tick.
  if (period < song.minPeriod) voice->period = period = song.minPeriod;
  if ((voice->flags & ChnGlissando) && (voice->flags & ChnPortamento))
    period = static_cast<int>(song.GetPeriodFromNote(song.GetNoteFromPeriod(static_cast<uint32_t>(period)),
                                                     voice->fineTune, static_cast<uint32_t>(voice->baseFrequency)));
  if (voice->command == CmdArpeggio) {
    // The parameter 0x47 cycles through the note itself, 4 semitones up and 7 up. On the two
    // raised ticks the period is worked out from the note, which discards any slide or glissando
    // result.
    const uint32_t t = song.tickCount % 3;
    if (t != 0) {
      const uint32_t add = t == 1 ? voice->arpeggio >> 4 : voice->arpeggio & 15;
      period = static_cast<int>(
          song.GetPeriodFromNote(voice->note + add, voice->fineTune, static_cast<uint32_t>(voice->baseFrequency)));
    }
  }
  // The limits come after the arpeggio and before the envelope and vibrato, which can still take
  // the period outside them.
  if (song.songFlags & SongAmigaLimits) period = Clamp(period, 452, 3424);
  if ((voice->flags & ChnPitchEnvelope) && ins != nullptr && ins->pitchCount > 0) {
    // The middle value 32 maps to 0, no change; 0 maps to -256 and 64 to 256. Table indexes stop
    // at 255, so both extremes share the last entry.
    int e = EnvelopeValue(ins->pitchPoints, ins->pitchValues, ins->pitchCount, voice->pitchEnvPos, 0, 8, -256);
    e = Clamp(e, -256, 256);
    // A filter envelope drives the filter instead of the pitch and leaves the period as it is.
    if (ins->flags & EnvFilter) {
      song.SetupChannelFilter(voice, !(voice->flags & ChnFilter), e);
    } else if (e < 0) {
      period = static_cast<int>(static_cast<uint64_t>(period) * f.LinearSlideUpTable[-e > 255 ? 255 : -e] >> 16);
    } else {
      period = static_cast<int>(static_cast<uint64_t>(period) * f.LinearSlideDownTable[e > 255 ? 255 : e] >> 16);
    }
  }
  if (voice->flags & ChnVibrato) {
    // IT without old effects takes vibrato at half the depth but also moves it on a row's first
    // tick.
    const bool itNew = k.it && !(song.songFlags & SongItOldEffects);
    int d = (Wave(voice->vibratoType, voice->vibratoPos) * voice->vibratoDepth) >> (itNew ? 7 : 6);
    // With linear slides the offset becomes a ratio of the period: coarse table steps of 4 plus a
    // fine remainder. An offset of 15 uses coarse entry 3 and fine entry 3. Both changes are taken
    // from the same starting period and added, not compounded.
    if (k.it && (song.songFlags & SongLinearSlides)) {
      const int l = d < 0 ? -d : d;
      const uint32_t *coarse = d < 0 ? f.LinearSlideDownTable : f.LinearSlideUpTable;
      const uint32_t *fine = d < 0 ? FineLinearSlideDownTable : f.FineLinearSlideUpTable;
      const int64_t p = period;
      int64_t change = (p * coarse[(l / 4) > 255 ? 255 : l / 4] >> 16) - p;
      if (l % 4) change += (p * fine[l % 4] >> 16) - p;
      d = static_cast<int>(change);
    }
    period += d;
    if (!k.first || itNew) voice->vibratoPos = (voice->vibratoPos + voice->vibratoSpeed) & 63;
  }
  if (voice->flags & ChnPanbrello) {
    // Four position units make one waveform entry, and the offset of 16 starts the wave at entry
    // 4. Wave() masks the index, so panbrelloPos may grow without being wrapped.
    const int w = Wave(voice->panbrelloType, ((voice->panbrelloPos + 16) / 4) & 63);
    voice->panbrelloPos += voice->panbrelloSpeed;
    // The swing is added to the realPan that InstrumentVolume left, so that call has to come
    // first. ReadNote resets realPan each tick, which stops the swing from accumulating.
    voice->realPan = Clamp(voice->realPan + ((w * voice->panbrelloDepth + 2) >> 3), 0, 256);
  }
  return period;
}

// The sample's auto-vibrato over period; IT songs keep 8 bits below the period in periodFrac.
void AutoVibrato(_MODCHANNEL *voice, const TickKind &k, int &period, int &periodFrac) {
  const _MODINSTRUMENT *smp = voice->sample;
  if (smp == nullptr || smp->vibratoDepth == 0) return;
  const int depth = smp->vibratoDepth * 256;
  if (smp->vibratoSweep == 0) {
    voice->autoVibratoDepth = depth;
  } else {
    // Sweep works in opposite senses. At depth 10 the target is 2560: an IT sweep of 20 adds 160 a
    // tick and gets there in 16 ticks, while elsewhere the sweep is the number of ticks, so 20
    // adds 128 a tick. Outside IT the growth stops on key-off.
    if (k.it) voice->autoVibratoDepth += smp->vibratoSweep * 8;
    else if (!(voice->flags & ChnKeyOff)) voice->autoVibratoDepth += depth / smp->vibratoSweep;
    if (voice->autoVibratoDepth > depth) voice->autoVibratoDepth = depth;
  }
  voice->autoVibratoPos += smp->vibratoRate;
  const uint32_t pos = voice->autoVibratoPos;
  int w;
  switch (smp->vibratoType) {
    case 1: w = (pos & 128) ? 64 : -64; break;
    // The sawtooth rises from 0 to 63, drops to -64 halfway through its 256 positions and climbs
    // back; type 3 is its mirror image.
    case 2: w = static_cast<int>((pos / 2 + 64) & 127) - 64; break;
    case 3: w = static_cast<int>((64 - pos / 2) & 127) - 64; break;
    case 4:
      w = ModRandomTable[pos & 63];
      // The random wave takes one step more per tick than the sample's rate.
      ++voice->autoVibratoPos;
      break;
    default: w = Waves().ft2Vibrato[pos & 255]; break;
  }
  const int nval = w * voice->autoVibratoDepth;
  if (!k.it) {
    // At full sweep the wave's peak of 64 moves the period by just the sample's vibrato depth:
    // depth 16 gives 64 * 4096 >> 14 = 16.
    period += nval >> 14;
    return;
  }
  const FormulaTables &f = cadrel::Formulas();
  const int n = nval >> 8;
  const int a = (n < 0 ? -n : n);
  // The cap at 254 leaves room for reading the next entry, i0 + 1, as the other end of the
  // interpolation.
  const uint32_t i0 = static_cast<uint32_t>(a >> 8) > 254 ? 254 : static_cast<uint32_t>(a >> 8);
  const uint32_t *table = n < 0 ? f.LinearSlideUpTable : f.LinearSlideDownTable;
  const int64_t m0 = table[i0], m1 = table[i0 + 1];
  // Bits 2 to 7 of a give the fraction in 64ths: a = 640 lies halfway between entries 2 and 3.
  const int64_t mult = m0 + (m1 - m0) * ((a >> 2) & 63) / 64;
  const int64_t scaled = static_cast<int64_t>(period) * mult;  // 16 fractional bits
  period = static_cast<int>(scaled >> 16);
  periodFrac = static_cast<int>((scaled >> 8) & 255);
}

// A voice pitched out of what the song can play fades out at once, silent.
void CutVoice(_MODCHANNEL *voice) {
  voice->flags |= ChnNoteFade;
  voice->fadeOutVolume = 0;
  voice->realVolume = 0;
}

// The period limits, then the 16.16 increment at the output rate.
void SetIncrement(const CSoundFile &song, _MODCHANNEL *voice, const TickKind &k, int period, int periodFrac) {
  if (period < song.minPeriod) {
    period = song.minPeriod;
    // A length of 0 makes PrepareMix drop the voice in this same tick.
    if (k.s3m) voice->length = 0;
  }
  if (period > song.maxPeriod) {
    // IT cuts a voice below its lowest pitch; other types hold it at the limit unless the period
    // is far beyond it.
    if (k.it || period > 0xFFFFF) CutVoice(voice);
    period = song.maxPeriod;
    periodFrac = 0;
  }
  const uint32_t freq = song.GetFreqFromPeriod(static_cast<uint32_t>(period),
                                               static_cast<uint32_t>(voice->baseFrequency), periodFrac);
  if (k.it && freq < 256) CutVoice(voice);
  // 22050 Hz at an output rate of 44100 gives 0x8000, half a sample per output frame.
  uint64_t inc = static_cast<uint64_t>(freq) * 65536 / CSoundFile::gdwMixingFreq;
  // Steps this close to 1 are snapped to it, which lets PrepareMix turn interpolation off. 44120
  // Hz at 44100 gives 0x1001D and becomes 0x10000.
  if (inc >= 0xFFB0 && inc <= 0x10090) inc = 0x10000;
  if (song.freqFactor != 128) inc = inc * song.freqFactor / 128;
  if (inc > 0xFF0000) inc = 0xFF0000;
  // The step is rounded to a multiple of 4: 0x8003 becomes 0x8004 and 0x8002 becomes 0x8000. A
  // step of 1 or 2 becomes 0, which PrepareMix treats as nothing to mix.
  voice->increment = static_cast<int32_t>((inc + 1) & ~3ull);
}

// Volume, pan and pitch of a voice that has a period and a length.
void UpdateSoundingVoice(const CSoundFile &song, _MODCHANNEL *voice, const TickKind &k) {
  const _INSTRUMENTHEADER *ins = voice->instrument;
  const int vol = InstrumentVolume(voice, ins, TremoloVolume(song, voice, k));
  if (vol != 0) {
    // A volume of 16384 with a global volume of 256 and both voice gains at 64 comes out as 16384
    // again. The product reaches 2^34 on the way, hence the 64-bit arithmetic.
    voice->realVolume = static_cast<int32_t>(
        static_cast<int64_t>(vol) * song.globalVolume * (voice->instrumentVolume * voice->globalVolume) >> 20);
  }
  int period = TickPeriod(song, voice, ins, k);
  int periodFrac = 0;
  AutoVibrato(voice, k, period, periodFrac);
  // This has to follow the volume step, since CutVoice may set realVolume back to 0.
  SetIncrement(song, voice, k, period, periodFrac);
}

// The envelope positions move on by one tick, through their loops and sustain loops. A background voice
// (index n at or past the song's channels) ends silent on a final volume of 0.
void AdvanceEnvelopes(const CSoundFile &song, _MODCHANNEL *voice, uint32_t n, const TickKind &k) {
  const _INSTRUMENTHEADER *ins = voice->instrument;
  if (ins == nullptr) return;
  if (voice->flags & ChnVolumeEnvelope) {
    ++voice->volumeEnvPos;
    const uint32_t count = ins->volumeCount;
    const bool loop = (ins->flags & EnvVolumeLoop) && Valid(ins->volumeLoopStart, count) &&
                      Valid(ins->volumeLoopEnd, count);
    const bool sustain = (ins->flags & EnvVolumeSustain) && Valid(ins->volumeSustainStart, count) &&
                         Valid(ins->volumeSustainEnd, count) && !(voice->flags & ChnKeyOff);
    if (count == 0) {
      voice->volumeEnvPos = 0;
    } else if (loop && voice->volumeEnvPos == ins->volumePoints[ins->volumeLoopEnd] + (k.xm ? 0u : 1u)) {
      // XM jumps on reaching the loop's end point, other types one tick later. With the end at 20,
      // XM never sounds position 20 while the others sound it once. The loop is tested before the
      // sustain, so it wins where both apply.
      voice->volumeEnvPos = ins->volumePoints[ins->volumeLoopStart];
      // A loop that stands still on a value of 0 would hold the voice silent for good, so it is
      // ended as a finished fade.
      if (ins->volumeLoopStart == ins->volumeLoopEnd && ins->volumeValues[ins->volumeLoopEnd] == 0 &&
          (!k.xm || ins->volumeLoopEnd + 1u == count)) {
        voice->flags |= ChnNoteFade;
        voice->fadeOutVolume = 0;
      }
    } else if (sustain && voice->volumeEnvPos == ins->volumePoints[ins->volumeSustainEnd] + 1u) {
      voice->volumeEnvPos = ins->volumePoints[ins->volumeSustainStart];
    } else if (voice->volumeEnvPos > ins->volumePoints[count - 1]) {
      voice->volumeEnvPos = ins->volumePoints[count - 1];
      // Running off the end of the envelope starts the fade-out in IT, and elsewhere only after
      // key-off.
      if (k.it || (voice->flags & ChnKeyOff)) voice->flags |= ChnNoteFade;
      if (ins->volumeValues[count - 1] == 0 && (n >= song.channelCount || k.it)) CutVoice(voice);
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
    const uint32_t loopEnd = points[le] + (loopAtOrPast || k.xm ? 0u : 1u);
    // The pitch envelope wraps on the end point itself and also from beyond it; the pan envelope
    // wraps on an exact match, one tick later unless the song is XM.
    if (loop && (loopAtOrPast ? pos >= loopEnd : pos == loopEnd)) {
      pos = points[ls];
    } else if (sustain && pos == points[se] + 1u) {
      pos = points[ss];
    } else if (pos > points[count - 1]) {
      pos = points[count - 1];
    }
  };
  advance(voice->panEnvPos, ChnPanEnvelope, EnvPanLoop, EnvPanSustain, ins->panPoints, ins->panCount, ins->panLoopStart,
          ins->panLoopEnd, ins->panSustainStart, ins->panSustainEnd, false);
  advance(voice->pitchEnvPos, ChnPitchEnvelope, EnvPitchLoop, EnvPitchSustain, ins->pitchPoints, ins->pitchCount,
          ins->pitchLoopStart, ins->pitchLoopEnd, ins->pitchSustainStart, ins->pitchSustainEnd, true);
}

// The target left and right volumes from the voice's volume and pan at master volume M.
void TargetVolumes(_MODCHANNEL *voice, int32_t M) {
  if (CSoundFile::gnChannels < 2) {
    // Dividing by 256 gives mono the level that either side has at centre pan in stereo.
    voice->newLeftVolume = voice->newRightVolume = (M > 384 ? 384 : M) * voice->realVolume / 256;
    return;
  }
  // Separation scales the distance from the centre: at 64, pan 192 becomes 160, and at 128 it is
  // unchanged.
  int p = Clamp((voice->realPan - 128) * static_cast<int>(CSoundFile::m_nStereoSeparation) / 128 + 128, 0, 256);
  if (CSoundFile::gdwSoundSetup & MixReverseStereo) p = 256 - p;
  const int r = M * voice->realVolume / 128;
  int l = p * r / 256, rt = (256 - p) * r / 256;
  // Soft panning holds the louder side at its centre level, so moving off centre only lowers the
  // other side.
  if (CSoundFile::gdwSoundSetup & MixSoftPanning) {
    if (p < 128) rt = r * 128 / 256;
    else l = r * 128 / 256;
  }
  voice->newLeftVolume = l > 0xFFFF ? 0xFFFF : l;
  voice->newRightVolume = rt > 0xFFFF ? 0xFFFF : rt;
}

// The volume ramp from the current volumes to the targets, over this tick's first frames.
void SetRamp(const CSoundFile &song, _MODCHANNEL *voice) {
  const bool changes = voice->newRightVolume != voice->rightVolume || voice->newLeftVolume != voice->leftVolume;
  if (!(voice->flags & ChnVolumeRamp) || !changes) {
    voice->flags &= ~ChnVolumeRamp;
    voice->rightVolume = voice->newRightVolume;
    voice->leftVolume = voice->newLeftVolume;
    return;
  }
  int32_t length = static_cast<int32_t>(CSoundFile::gnVolumeRampSamples);
  // When rendering to disk, a voice that is already sounding may ramp over the whole tick, up to
  // 2048 frames. Voices starting from silence keep the short ramp.
  if ((CSoundFile::gdwSoundSetup & MixDirectToDisk) && voice->realVolume != 0 &&
      (voice->rightVolume != 0 || voice->leftVolume != 0) && !(voice->flags & ChnFastVolumeRamp)) {
    const int32_t longer = static_cast<int32_t>(song.bufferCount < 2048 ? song.bufferCount : 2048);
    if (longer > length) length = longer;
  }
  // Steps carry 12 fractional bits, and length divides here, so the ramp setting must be above 0.
  voice->rightRamp = ((voice->newRightVolume - voice->rightVolume) * 4096) / length;
  voice->leftRamp = ((voice->newLeftVolume - voice->leftVolume) * 4096) / length;
  // The start is worked back from the target because the step was truncated. Going from 0 to 10
  // over 63 frames gives a step of 650, and starting at 1 brings the ramp to 10 at its end.
  voice->rightVolume = voice->newRightVolume - ((voice->rightRamp * length) >> 12);
  voice->leftVolume = voice->newLeftVolume - ((voice->leftRamp * length) >> 12);
  if (voice->rightRamp == 0 && voice->leftRamp == 0) {
    voice->rightVolume = voice->newRightVolume;
    voice->leftVolume = voice->newLeftVolume;
  } else {
    voice->rampLength = length;
  }
}

// What the mixer reads of a voice: sample, volumes, ramp and interpolation flags. False when there is
// nothing to mix.
bool PrepareMix(const CSoundFile &song, _MODCHANNEL *voice, int32_t M) {
  if (voice->realVolume != 0 || voice->rightVolume != 0 || voice->leftVolume != 0) voice->flags |= ChnVolumeRamp;
  else voice->flags &= ~ChnVolumeRamp;
  // A loop no longer than one step plus a frame is played unlooped: a step of 2.0 drops a loop of
  // 3 and keeps one of 4. The test needs the positive increment, so it precedes the sign change
  // for backward play.
  if (static_cast<uint32_t>(voice->increment >> 16) + 1 >= voice->loopEnd - voice->loopStart) voice->flags &= ~ChnLoop;
  voice->newLeftVolume = voice->newRightVolume = 0;
  if (voice->sampleData == nullptr || voice->length == 0 || voice->increment == 0) {
    voice->currentSample = nullptr;
    if (voice->vuMeter > 255) voice->vuMeter = 0;
    voice->rightVolume = voice->leftVolume = 0;
    // Clearing the length lets ReadNote pass over a background voice from the next tick.
    voice->length = 0;
    return false;
  }
  voice->currentSample = voice->sampleData;
  TargetVolumes(voice, M);
  const uint32_t setup = CSoundFile::gdwSoundSetup;
  if (setup & MixNoResampling) {
    voice->flags |= ChnNoInterpolation;
  } else {
    voice->flags &= ~(ChnNoInterpolation | ChnHighQuality);
    if (voice->increment == 0x10000 ||
        (!(setup & (MixHqResampler | MixUltraHqResampler)) && voice->increment >= 0xFF00))
      voice->flags |= ChnNoInterpolation;
  }
  voice->newLeftVolume /= 16;
  voice->newRightVolume /= 16;
  voice->rightRamp = voice->leftRamp = 0;
  // Surround on one or two outputs is made by inverting one side. It must happen before SetRamp,
  // which ramps towards the signed target.
  if ((voice->flags & ChnSurround) && CSoundFile::gnChannels <= 2) voice->newLeftVolume = -voice->newLeftVolume;
  if (voice->flags & ChnBackwards) voice->increment = -voice->increment;
  SetRamp(song, voice);
  voice->rampRightVolume = voice->rightVolume * 4096;
  voice->rampLeftVolume = voice->leftVolume * 4096;
  return true;
}

// More voices than the mixer takes: one exchange pass per position moves the quieter ones back.
void SortMixList(CSoundFile &song) {
  for (uint32_t i = 0; i + 1 < song.mixChannelCount; ++i) {
    for (uint32_t j = i; j + 1 < song.mixChannelCount &&
                         song.channels[song.mixList[j + 1]].realVolume > song.channels[song.mixList[j]].realVolume;
         ++j) {
      const uint32_t t = song.mixList[j];
      song.mixList[j] = song.mixList[j + 1];
      song.mixList[j + 1] = t;
    }
  }
}

}  // namespace

bool CSoundFile::ReadNote() {
  // Nested pattern loops and slow tempos can make a short song last for weeks: it ends at the time limit.
  if (songFrames >= TimeLimitFrames()) return false;
  if (!ProcessRow()) return false;
  ++totalTickCount;
  if (tempo == 0) return false;
  // At 44100 Hz, tempo 125 and a tempoFactor of 128, a tick is 44100 * 640 / 32000 = 882 frames,
  // or 20 ms.
  bufferCount = static_cast<uint32_t>(static_cast<uint64_t>(gdwMixingFreq) * 5 * tempoFactor / (tempo * 256));
  songFrames += bufferCount;
  const int32_t M = MasterVolume(*this);
  const TickKind k{(type & TypeIt) != 0, (type & TypeXm) != 0, (type & TypeS3m) != 0, (songFlags & SongFirstTick) != 0};
  mixChannelCount = 0;
  for (uint32_t n = 0; n < MaxVoices; ++n) {
    _MODCHANNEL *voice = &channels[n];
    // A faded voice keeps its length until both side volumes are 0, so its last ramp can finish.
    if ((voice->flags & ChnNoteFade) && voice->fadeOutVolume == 0 && voice->rightVolume == 0 &&
        voice->leftVolume == 0) {
      voice->length = 0;
      voice->rightOffset = voice->leftOffset = 0;
    }
    if ((voice->flags & ChnMute) || (n >= channelCount && voice->length == 0)) {
      voice->vuMeter = 0;
      continue;
    }
    // These resets are what a voice without a period or length keeps; the zero increment then
    // makes PrepareMix reject it.
    voice->increment = 0;
    voice->realVolume = 0;
    voice->rampLength = 0;
    voice->realPan = Clamp(voice->pan + voice->panSwing, 0, 256);
    if (voice->period != 0 && voice->length != 0) UpdateSoundingVoice(*this, voice, k);
    AdvanceEnvelopes(*this, voice, n, k);
    if (PrepareMix(*this, voice, M)) {
      mixList[mixChannelCount++] = n;
      if (mixChannelCount >= MaxVoices) break;
    }
  }
  if (mixChannelCount >= m_nMaxMixChannels && !(gdwSoundSetup & MixDirectToDisk)) SortMixList(*this);
  if (songFlags & SongGlobalFade) {
    // The song ends as at the end of its orders: the closing fade follows, whatever the read sizes.
    if (globalFadeSamples == 0) return false;
    // The count stops at 0 instead of wrapping, and the next call then ends the song.
    globalFadeSamples = globalFadeSamples > bufferCount ? globalFadeSamples - bufferCount : 0;
  }
  return true;
}

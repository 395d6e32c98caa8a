// Note triggering: binding a voice to an instrument and sample, starting or retargeting notes, moving the
// sound still playing to a background voice (new-note actions and duplicate checks), key off, retrigger.
#include <string.h>

#include "cadrel_song.h"

namespace {

constexpr uint32_t kLastNumber = 239;
// Both tables are indexed by the high four bits of the retrigger parameter. An entry here is a
// volume multiplier in sixteenths, and zero means the step in the second table is used instead.
constexpr int8_t retrigTable1[16] = {0, 0, 0, 0, 0, 0, 10, 8, 0, 0, 0, 0, 0, 0, 24, 32};
constexpr int8_t retrigTable2[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};

// The sustain loop, when the voice has one, or else the normal loop becomes the active loop, cutting length.
void ActivateLoop(_MODCHANNEL *v, const _MODINSTRUMENT *s) {
  if (v->flags & ChnSustainLoop) {
    // Only the voice's copy of the loop changes; the sample keeps its normal loop, which KeyOff
    // reads back when the sustain ends.
    v->loopStart = s->sustainStart;
    v->loopEnd = s->sustainEnd;
    v->flags |= ChnLoop;
    if (v->flags & ChnPingPongSustain) v->flags |= ChnPingPongLoop;
  }
  if ((v->flags & ChnLoop) && v->loopEnd < v->length) v->length = v->loopEnd;
}

}  // namespace

// The number n indexes both the instrument and sample arrays. With an instrument and a valid
// pending note, the keyboard map picks the sample; without instruments in the song, n is the
// sample itself. Volume, envelopes and sample data are then handled in stages, with early exits
// that leave the later stages untouched.
void CSoundFile::InstrumentChange(_MODCHANNEL *v, uint32_t n, bool porta, bool updateVolume, bool resetEnvelopes) {
  if (n >= MaxInstruments) return;
  _INSTRUMENTHEADER *h = instruments[n];
  _MODINSTRUMENT *s = &samples[n];
  if (h != nullptr && v->newNote >= 1 && v->newNote <= 128) {
    // A note mapped to a special value leaves the voice wholly unchanged, so this test must come
    // before any write.
    if (h->noteMap[v->newNote - 1] >= NoteValueCut) return;
    const uint32_t k = h->keyboard[v->newNote - 1];
    s = k >= 1 && k <= kLastNumber ? &samples[k] : nullptr;
  } else if (h == nullptr && instrumentCount > 0) {
    if (v->newNote >= NoteValueCut) return;
    s = nullptr;
  }
  if (updateVolume) v->volume = s != nullptr ? s->volume : 0;
  const bool it = (type & TypeIt) != 0;
  bool changed = false;
  if (h != v->instrument) {
    v->instrument = h;
    changed = true;
  } else if ((type & TypeXm) && porta && h != nullptr && v->sample != nullptr) {
    // An XM portamento within one instrument may not swap samples, but the volume has been updated
    // by this point.
    if (s != v->sample) return;
  }
  // The pending instrument number is kept only for an XM portamento that stays within the same
  // instrument on a voice that has a sample.
  if (changed || !((type & TypeXm) && porta && h != nullptr && v->sample != nullptr)) v->newInstrument = 0;
  if (s != nullptr) {
    if (h != nullptr) {
      v->instrumentVolume = s->globalVolume * h->globalVolume / 64;
      if (h->flags & EnvSetPan) v->pan = h->pan;
      v->newNoteAction = h->newNoteAction;
    } else {
      v->instrumentVolume = s->globalVolume;
    }
    if (s->flags & ChnHasPan) v->pan = s->pan;
  }
  if (resetEnvelopes) {
    const bool fadedOut = (v->flags & ChnNoteFade) && v->fadeOutVolume == 0;
    // An IT portamento over a voice that still sounds keeps its envelope positions, unless
    // compatible mode is on. A voice with no length or a finished fade is treated as a fresh
    // start.
    if (!porta || !it || (songFlags & SongItCompatible) || v->length == 0 || fadedOut) {
      v->flags |= ChnFastVolumeRamp;
      // Carry flags count only in IT, when the instrument is unchanged and the voice is neither
      // released nor fading; otherwise all three envelopes restart.
      if (it && !changed && h != nullptr && !(v->flags & (ChnKeyOff | ChnNoteFade))) {
        if (!(h->flags & EnvVolumeCarry)) v->volumeEnvPos = 0;
        if (!(h->flags & EnvPanCarry)) v->panEnvPos = 0;
        if (!(h->flags & EnvPitchCarry)) v->pitchEnvPos = 0;
      } else {
        v->volumeEnvPos = v->panEnvPos = v->pitchEnvPos = 0;
      }
      v->autoVibratoDepth = 0;
      v->autoVibratoPos = 0;
    } else if (h != nullptr && !(h->flags & EnvVolume)) {
      v->volumeEnvPos = 0;
      v->autoVibratoDepth = 0;
      v->autoVibratoPos = 0;
    }
  }
  if (s == nullptr) {
    v->sample = nullptr;
    v->instrumentVolume = 0;
    return;
  }
  if (porta && s == v->sample) {
    // Sliding within the same sample leaves the loop, length and release state alone in S3M and
    // IT; the other formats reload them below.
    if (type & (TypeS3m | TypeIt)) return;
    v->flags &= ~(ChnKeyOff | ChnNoteFade | 0x7Fu);
    v->flags |= s->flags;
  } else {
    v->flags &= ~(ChnKeyOff | ChnNoteFade | ChnVolumeEnvelope | ChnPanEnvelope | ChnPitchEnvelope | 0xFFu);
    v->flags |= s->flags;
    if (h != nullptr) {
      if (h->flags & EnvVolume) v->flags |= ChnVolumeEnvelope;
      if (h->flags & EnvPan) v->flags |= ChnPanEnvelope;
      if (h->flags & EnvPitch) v->flags |= ChnPitchEnvelope;
      if ((h->flags & EnvPitch) && (h->flags & EnvFilter) && v->filterCutoff == 0) v->filterCutoff = 127;
      // The top bit tells whether the instrument supplies a value and the low seven bits hold it,
      // so 0xC0 sets a cutoff of 64.
      if (h->filterCutoff & 0x80) v->filterCutoff = h->filterCutoff & 0x7F;
      if (h->filterResonance & 0x80) v->filterResonance = h->filterResonance & 0x7F;
    }
    v->volumeSwing = v->panSwing = 0;
  }
  v->sample = s;
  v->length = s->length;
  v->loopStart = s->loopStart;
  v->loopEnd = s->loopEnd;
  v->baseFrequency = static_cast<int32_t>(s->baseFrequency);
  v->sampleData = s->data;
  v->transpose = s->relativeTone;
  v->fineTune = s->fineTune;
  // This comes last because it needs the new flags and replaces the loop and length just copied.
  ActivateLoop(v, s);
}

// Special notes end in KeyOff. For others the note becomes a period: a plain start takes it at
// once and reloads the sample, while a portamento normally stores it just as the slide target.
void CSoundFile::NoteChange(uint32_t channel, int note, bool porta, bool resetEnvelopes) {
  if (note < 1) return;
  _MODCHANNEL *v = &channels[channel];
  _MODINSTRUMENT *s = v->sample;
  const _INSTRUMENTHEADER *h = v->instrument;
  const bool it = (type & TypeIt) != 0;
  if (h != nullptr && note <= 128) {
    // The sample is looked up with the note as played, before the next statement replaces it with
    // the mapped note.
    const uint32_t k = h->keyboard[note - 1];
    if (k >= 1 && k <= kLastNumber) s = &samples[k];
    note = h->noteMap[note - 1];
  }
  if (note >= 128) {
    KeyOff(channel);
    if (note == NoteValueCut) {
      // A cut is a key off whose fade is already finished. In IT without instruments the volume
      // itself is kept.
      v->flags |= ChnNoteFade | ChnFastVolumeRamp;
      if (!it || instrumentCount > 0) v->volume = 0;
      v->fadeOutVolume = 0;
    }
    return;
  }
  if (s == nullptr) return;
  if (type & (TypeXm | TypeMed | TypeMt2)) {
    // A portamento keeps the voice's own transpose and fine tune, so the target is worked out with
    // the tuning already in use.
    if (!porta) {
      v->transpose = s->relativeTone;
      v->fineTune = s->fineTune;
    }
    note += v->transpose;
  }
  note = note < 1 ? 1 : note > 132 ? 132 : note;
  v->note = static_cast<uint8_t>(note);
  if (!porta || (type & (TypeS3m | TypeIt))) v->newInstrument = 0;
  const uint32_t period = GetPeriodFromNote(static_cast<uint32_t>(note), v->fineTune,
                                            static_cast<uint32_t>(v->baseFrequency));
  if (period == 0) {
    porta = false;
  } else {
    // A slide needs a starting period; a voice without one begins directly at the target.
    if (!porta || v->period == 0) v->period = static_cast<int32_t>(period);
    v->portamentoDest = static_cast<int32_t>(period);
    // A portamento onto a voice with no length also loads the sample, except in S3M.
    if (!porta || (v->length == 0 && !(type & TypeS3m))) {
      v->sample = s;
      v->sampleData = s->data;
      v->length = s->length;
      v->loopStart = 0;
      v->loopEnd = s->length;
      // The low eight flag bits belong to the sample and are replaced together; the higher bits
      // are voice state and survive.
      v->flags = (v->flags & ~0xFFu) | (s->flags & 0xFFu);
      if (v->flags & ChnSustainLoop) {
        ActivateLoop(v, s);
      } else if (v->flags & ChnLoop) {
        v->loopStart = s->loopStart;
        v->loopEnd = s->loopEnd;
        if (v->length > v->loopEnd) v->length = v->loopEnd;
      }
      v->position = v->positionFrac = 0;
      if (!(v->vibratoType & 4)) v->vibratoPos = it && !(songFlags & SongItOldEffects) ? 16 : 0;
      if (!(v->tremoloType & 4)) v->tremoloPos = 0;
    }
    // A portamento keeps the position, which may lie past the end if a shorter sample was bound in
    // the meantime.
    if (v->position >= v->length) v->position = v->loopStart;
  }
  const bool fadedOut = (v->flags & ChnNoteFade) && v->fadeOutVolume == 0;
  const bool rowInstrument = v->rowInstrument != 0;
  if (!porta || !it || fadedOut || ((songFlags & SongItCompatible) && rowInstrument)) {
    if (it && fadedOut) {
      v->volumeEnvPos = v->panEnvPos = v->pitchEnvPos = 0;
      v->autoVibratoDepth = 0;
      v->autoVibratoPos = 0;
      v->flags &= ~ChnNoteFade;
      v->fadeOutVolume = 65536;
    }
    // Full fade volume is 65536. In XM a note without an instrument number on its row does not
    // restore it, so a faded voice stays faded.
    if ((!porta || !(songFlags & SongItCompatible) || rowInstrument) && (!(type & TypeXm) || rowInstrument)) {
      v->flags &= ~ChnNoteFade;
      v->fadeOutVolume = 65536;
    }
  }
  v->flags &= ~(ChnExtraLoud | ChnKeyOff);
  if (!porta) {
    v->vuMeter = 256;
    v->leftVU = v->rightVU = 255;
    v->flags &= ~ChnFilter;
    v->flags |= ChnFastVolumeRamp;
    v->retrigCount = v->tremorCount = 0;
    bool supplied = false;
    if (resetEnvelopes) {
      v->volumeSwing = v->panSwing = 0;
      if (h != nullptr) {
        if (!(h->flags & EnvVolumeCarry)) v->volumeEnvPos = 0;
        if (!(h->flags & EnvPanCarry)) v->panEnvPos = 0;
        if (!(h->flags & EnvPitchCarry)) v->pitchEnvPos = 0;
        if (it) {
          if (h->volumeSwing) {
            const int r = SwingRandom();
            // If r is 191, the swing 64 and the volume 128, this gives 64 * 64 / 128 = 32, then
            // (32 * 128 + 1) / 128 = 32. An r of 127 gives no swing.
            v->volumeSwing = static_cast<int16_t>(((r - 127) * h->volumeSwing / 128) * v->volume + 1) / 128;
          }
          if (h->panSwing) {
            const int r = SwingRandom();
            v->panSwing = static_cast<int16_t>((r - 127) * h->panSwing / 128);
          }
        }
      }
      v->autoVibratoDepth = 0;
      v->autoVibratoPos = 0;
    }
    v->rightVolume = v->leftVolume = 0;
    if (h != nullptr) {
      if (h->filterResonance & 0x80) {
        v->filterResonance = h->filterResonance & 0x7F;
        supplied = true;
      }
      if (h->filterCutoff & 0x80) {
        v->filterCutoff = h->filterCutoff & 0x7F;
        supplied = true;
      }
    } else {
      v->volumeSwing = v->panSwing = 0;
    }
    // In extended filter mode the filter is set up here only if the instrument supplied a cutoff
    // or resonance for this note.
    if (v->filterCutoff < 127 && (!(songFlags & SongExtendedFilterMode) || supplied)) SetupChannelFilter(v, true, 256);
  }
}

// Releases the voice without stopping it: the sustain loop gives way to the sample's normal loop,
// or to its remaining data, and a fade begins where the instrument calls for one.
void CSoundFile::KeyOff(uint32_t channel) {
  _MODCHANNEL *v = &channels[channel];
  // Read before the flag is set, so that a second key off does not switch the loop again.
  const bool held = !(v->flags & ChnKeyOff);
  v->flags |= ChnKeyOff;
  // Without a volume envelope nothing else would bring the released note down, so the fade starts
  // at once.
  if (v->instrument != nullptr && !(v->flags & ChnVolumeEnvelope)) v->flags |= ChnNoteFade;
  if (v->length == 0) return;
  const _MODINSTRUMENT *s = v->sample;
  if ((v->flags & ChnSustainLoop) && s != nullptr && held) {
    if (s->flags & ChnLoop) {
      v->flags |= ChnLoop;
      if (s->flags & ChnPingPongLoop) v->flags |= ChnPingPongLoop;
      else v->flags &= ~(ChnPingPongLoop | ChnBackwards);
      v->loopStart = s->loopStart;
      v->loopEnd = s->loopEnd;
      v->length = s->length < s->loopEnd ? s->length : s->loopEnd;
    } else {
      v->flags &= ~(ChnLoop | ChnPingPongLoop | ChnBackwards);
      v->length = s->length;
    }
  }
  const _INSTRUMENTHEADER *h = v->instrument;
  if (h != nullptr && ((h->flags & EnvVolumeLoop) || (type & TypeXm)) && h->fadeOut != 0) v->flags |= ChnNoteFade;
}

// Picks a background voice: first an empty one, then one whose fade is finished, then the
// quietest. Callers take 0 to mean that none was found.
uint32_t CSoundFile::GetNNAChannel(uint32_t channel) const {
  for (uint32_t i = channelCount; i < MaxVoices; ++i) {
    if (channels[i].length == 0) return i;
  }
  if (channels[channel].fadeOutVolume == 0) return 0;
  uint32_t best = 0;
  // This is also the ceiling for stealing: an unlooped, unfaded voice at volume 64 weighs exactly
  // this much and is spared, while a looped one weighs half and can be taken.
  uint64_t bestWeight = 64ull * 65536;
  for (uint32_t i = channelCount; i < MaxVoices; ++i) {
    const _MODCHANNEL &v = channels[i];
    if (v.fadeOutVolume == 0) return i;
    uint64_t w = static_cast<uint64_t>(v.volume < 0 ? 0 : v.volume);
    w *= (v.flags & ChnNoteFade) ? static_cast<uint64_t>(v.fadeOutVolume) : 65536;
    if (v.flags & ChnLoop) w /= 2;
    // On equal weight the voice further along its volume envelope is given up.
    if (w < bestWeight || (best != 0 && w == bestWeight && v.volumeEnvPos > channels[best].volumeEnvPos)) {
      bestWeight = w;
      best = i;
    }
  }
  return best;
}

// Must run before NoteChange, which overwrites the position and volumes copied here. One path
// moves the old sound away and cuts it; the other applies duplicate checks, then the instrument's
// new-note action.
void CSoundFile::CheckNNA(uint32_t channel, uint32_t n, int note, bool forceCut) {
  if (note < 1 || note > 128) return;
  _MODCHANNEL *v = &channels[channel];
  auto mark = [&](_MODCHANNEL *copy) {
    // The owner is stored as its index plus one, the form the duplicate check below compares
    // against.
    copy->masterChannel = channel + 1;
    copy->command = 0;
    copy->flags &= ~(ChnVibrato | ChnTremolo | ChnPanbrello | ChnPortamento | ChnMute);
  };
  if (!(type & (TypeIt | TypeMt2)) || instrumentCount == 0 || forceCut) {
    if ((songFlags & SongCpuVeryHigh) || v->length == 0 || (v->flags & ChnMute) ||
        (v->leftVolume == 0 && v->rightVolume == 0))
      return;
    const uint32_t k = GetNNAChannel(channel);
    if (k == 0) return;
    _MODCHANNEL *copy = &channels[k];
    *copy = *v;
    mark(copy);
    // A zero fade volume silences the copy and also makes its voice an early choice for reuse in
    // GetNNAChannel.
    copy->fadeOutVolume = 0;
    copy->flags |= ChnNoteFade | ChnFastVolumeRamp;
    v->position = v->positionFrac = v->length = 0;
    v->leftVolume = v->rightVolume = 0;
    v->rightOffset = v->leftOffset = 0;
    return;
  }
  // These describe the incoming note. When n is 0 the voice's current instrument and sample data
  // stand in for it.
  const _INSTRUMENTHEADER *h = v->instrument;
  const int8_t *data = v->sampleData;
  if (n >= 1 && n <= kLastNumber) {
    h = instruments[n];
    if (h != nullptr) {
      const uint32_t k = h->keyboard[note - 1];
      if (k >= 1 && k <= kLastNumber) data = samples[k].data;
      note = h->noteMap[note - 1];
    } else {
      data = nullptr;
    }
  }
  if (v->instrument == nullptr) return;
  // Visits the channel itself, then jumps to the background voices: channel 2 of 8 gives 2, 8, 9
  // and so on.
  for (uint32_t i = channel; i < MaxVoices; i = i == channel ? channelCount : i + 1) {
    _MODCHANNEL *o = &channels[i];
    if (i >= channelCount && o->masterChannel != channel + 1) continue;
    if (o->instrument == nullptr) continue;
    bool match = false;
    // The rule comes from the instrument already sounding, not from the incoming one.
    switch (o->instrument->duplicateCheck) {
      case 1: match = o->note == note && o->instrument == h; break;
      case 2: match = o->sampleData == data; break;
      case 3: match = o->instrument == h; break;
      default: break;
    }
    if (!match) continue;
    switch (o->instrument->duplicateAction) {
      case 0:
        KeyOff(i);
        o->volume = 0;
        break;
      case 1: KeyOff(i); break;
      case 2: o->flags |= ChnNoteFade; break;
      default: break;
    }
    if (o->volume == 0) {
      o->fadeOutVolume = 0;
      o->flags |= ChnNoteFade | ChnFastVolumeRamp;
    }
  }
  // Tested after the duplicate actions, since a cut there may have set this voice's volume to 0,
  // leaving nothing to move.
  if ((v->flags & ChnMute) || v->volume == 0 || v->length == 0) return;
  const uint32_t k = GetNNAChannel(channel);
  if (k == 0) return;
  _MODCHANNEL *copy = &channels[k];
  *copy = *v;
  mark(copy);
  switch (v->newNoteAction) {
    // KeyOff works by index, so it releases the copy in voice k and not the source.
    case 2: KeyOff(k); break;
    case 3: copy->flags |= ChnNoteFade; break;
    case 0:
      copy->fadeOutVolume = 0;
      copy->flags |= ChnNoteFade;
      break;
    default: break;
  }
  if (copy->volume == 0) {
    copy->fadeOutVolume = 0;
    copy->flags |= ChnNoteFade | ChnFastVolumeRamp;
  }
  // Zero length marks the source as empty, so its sound is not played twice.
  v->position = v->positionFrac = v->length = 0;
  v->rightOffset = v->leftOffset = 0;
}

// The low four bits of param give the interval, the next four the volume change, and 0x100 selects
// a second form with its own timing.
void CSoundFile::RetrigNote(uint32_t channel, uint32_t param) {
  _MODCHANNEL *v = &channels[channel];
  uint32_t s = param & 15;
  uint32_t counter = v->retrigCount;
  bool retrig = false;
  const bool xmForm = (param & 0x100) != 0;
  if (type & (TypeS3m | TypeIt)) {
    if (s == 0) s = 1;
    // The count runs on across calls: with an interval of 3 and a start at 0, it fires when the
    // count is 3, 6, 9.
    if (counter != 0 && counter % s == 0) retrig = true;
    ++counter;
  } else {
    if (xmForm && v->rowVolumeCommand == VolSetVolume && (v->rowParam & 0xF0)) ++s;
    if (tickCount != 0 || xmForm) {
      if (s == 0) s = 1;
      if (!xmForm && speed != 0 && tickCount % s == 0) retrig = true;
      ++counter;
    } else if (type & TypeXm) {
      counter = 0;
    }
    // On tick 0 only the second form can fire, and only if the row has no note of its own.
    if (counter >= s && (tickCount != 0 || (xmForm && v->rowNote == 0))) {
      retrig = true;
      counter = 0;
    }
  }
  if (retrig) {
    const uint32_t dv = (param >> 4) & 15;
    if (dv != 0) {
      int vol = v->volume;
      // From volume 64, a change of 6 gives 64 * 10 / 16 = 40, and a change of 5 gives 64 - 16 * 4
      // = 0.
      vol = retrigTable1[dv] ? vol * retrigTable1[dv] / 16 : vol + retrigTable2[dv] * 4;
      v->volume = vol < 0 ? 0 : vol > 256 ? 256 : vol;
      v->flags |= ChnFastVolumeRamp;
    }
    const uint32_t note = v->newNote;
    const int32_t oldPeriod = v->period;
    if (note >= 1 && note <= 120 && v->length != 0) CheckNNA(channel, 0, static_cast<int>(note), true);
    bool reset = false;
    if ((type & TypeXm) && !xmForm && v->rowInstrument != 0) {
      // The volume is not updated from the sample, so the change made above survives.
      InstrumentChange(v, v->rowInstrument, false, false, true);
      reset = true;
    }
    NoteChange(channel, static_cast<int>(note), false, reset);
    // Keeps the pitch the voice had reached, which a slide may have moved away from the note's own
    // period.
    if ((type & TypeIt) && v->rowNote == 0 && oldPeriod != 0) v->period = oldPeriod;
    if (!(type & (TypeS3m | TypeIt))) counter = 0;
  }
  // Written last because NoteChange clears the stored count, which S3M and IT need to carry on.
  v->retrigCount = static_cast<uint8_t>(counter);
}

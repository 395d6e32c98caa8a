// The effect engine: each tick, every pattern channel's note, instrument, volume-column command and effect
// command, and at the end of the first tick the row's jumps, breaks and pattern loops.
#include "cadrel_song.h"
#include "tables.h"

using namespace cadrel;

namespace {

// Applies the pattern data to the channels, once per tick. ProcessEffects copies each channel's
// latched row into a Cell, finds the tick the note starts on, starts it there, and then runs the
// volume column and the effect command, with VoiceEffect passing on to SongEffect what it does not
// handle. ProcessRow must have set tickCount and SongFirstTick beforehand, since they decide
// whether a command acts once or slides. Many commands keep their last parameter in the channel,
// so that a zero repeats it. Jumps are gathered over all channels and applied after the last one.
constexpr uint8_t ImpulseTrackerPortaVolCmd[16] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255, 255, 255, 255, 255, 255, 255};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Multiplies by a 16.16 factor with rounding, in 64 bits because the product can exceed 32: 1712
// by 32768 gives 856.
int32_t Scale(int32_t period, uint32_t factor) {
  return static_cast<int32_t>((static_cast<int64_t>(period) * factor + 32768) >> 16);
}

// One pattern cell as the effect pass works on it: the note and instrument may be dropped on the way and
// the parameter taken from a command's memory.
struct Cell {
  uint32_t cmd, vcmd, param, vol, instr, note;
  // True when the note is a target to slide to instead of a fresh start. StartCell may clear it
  // when the sample changes.
  bool porta;
};

// The row's pattern loop, position jump and break, gathered over the channels for the end of the first tick.
struct RowJumps {
  // -1 means no such command in the row. Channels are visited in ascending order, so the highest
  // channel that sets a field wins.
  int loopRow = -1, jumpOrder = -1, breakRow = -1;
};

// The tick the cell's note and instrument apply on: 0, or a note delay's. Pattern loops and delays of the
// extended commands are taken on tick 0.
uint32_t StartTick(CSoundFile &song, _MODCHANNEL *v, Cell &c, RowJumps &jumps) {
  uint32_t startTick = 0;
  if (c.cmd != CmdModExtended && c.cmd != CmdS3mExtended) return startTick;
  // In S3M and IT songs a zero parameter recalls the last extended command whole, sub-command
  // nibble included. It is written back to the cell, so later steps see the recalled value.
  if (c.param == 0 && (song.type & (TypeS3m | TypeIt))) c.param = v->oldExtendedCommand;
  else v->oldExtendedCommand = static_cast<uint8_t>(c.param);
  // A delay at or beyond the row's number of ticks is never reached, so that cell's note and
  // instrument are not played.
  if ((c.param >> 4) == 0xD) startTick = c.param & 15;
  if (song.tickCount == 0) {
    if ((c.cmd == CmdModExtended && (c.param >> 4) == 6) || (c.cmd == CmdS3mExtended && (c.param >> 4) == 0xB)) {
      const int r = song.PatternLoop(v, c.param & 15);
      if (r >= 0) jumps.loopRow = r;
    }
    // ProcessRow stretches the row to speed * (patternDelay + 1) ticks: at speed 6, a delay of 2
    // makes it last 18.
    if ((c.param >> 4) == 0xE) song.patternDelay = c.param & 15;
  }
  return startTick;
}

// The cell's instrument and note on its start tick, and the volume column's volume or pan.
void StartCell(CSoundFile &song, uint32_t ch, Cell &c) {
  _MODCHANNEL *v = &song.channels[ch];
  const bool it = (song.type & TypeIt) != 0, xm = (song.type & (TypeXm | TypeMt2)) != 0,
             s3mIt = (song.type & (TypeS3m | TypeIt)) != 0;
  // Kept on the channel because the cell's copy may be dropped below; a later note without an
  // instrument number then picks it up.
  if (c.instr != 0) v->newInstrument = static_cast<uint8_t>(c.instr);
  // With no volume envelope to release, a note-off silences the channel at once. Clearing the note
  // and instrument keeps the steps below from acting on them.
  if ((song.type & (TypeMod | TypeXm)) && c.note == NoteValueOff &&
      (v->instrument == nullptr || !(v->instrument->flags & EnvVolume))) {
    v->flags |= ChnFastVolumeRamp;
    v->volume = 0;
    c.note = c.instr = 0;
  }
  // An instrument number without a note restores the default volume while the sample plays on. In
  // XM songs it also restarts the envelopes and cancels a running fade-out.
  if (c.instr != 0 && c.note == 0) {
    if (song.instrumentCount > 0) {
      if (v->sample != nullptr) v->volume = v->sample->volume;
      if (song.type & TypeXm) {
        v->flags |= ChnFastVolumeRamp;
        v->volumeEnvPos = v->panEnvPos = v->pitchEnvPos = 0;
        v->autoVibratoDepth = 0;
        v->autoVibratoPos = 0;
        v->flags &= ~ChnNoteFade;
        v->fadeOutVolume = 65536;
      }
    } else if (c.instr < MaxSamples) {
      v->volume = song.samples[c.instr].volume;
    }
    if (!it) c.instr = 0;
  }
  if (c.instr >= MaxInstruments) c.instr = 0;
  if (c.note >= NoteValueCut) c.instr = 0;
  if (c.note >= 1 && c.note <= 128) {
    v->newNote = static_cast<uint8_t>(c.note);
    // Has to run before InstrumentChange and NoteChange, while the channel still holds the
    // previous note.
    if (!c.porta) song.CheckNNA(ch, c.instr, static_cast<int>(c.note), false);
  }
  if (c.instr != 0) {
    const _MODINSTRUMENT *before = v->sample;
    song.InstrumentChange(v, c.instr, c.porta, true, true);
    v->newInstrument = 0;
    // A slide makes no sense from one sample to another, so in S3M and IT songs a changed sample
    // turns the portamento into a normal note start.
    if (s3mIt && v->sample != before && c.note >= 1 && c.note < 128) c.porta = false;
  }
  if (c.note != 0) {
    // Applies an instrument number left over from an earlier row, such as one that stood without a
    // note.
    if (c.instr == 0 && v->newInstrument != 0 && c.note < 128) {
      song.InstrumentChange(v, v->newInstrument, c.porta, false, !xm);
      v->newInstrument = 0;
    }
    song.NoteChange(ch, static_cast<int>(c.note), c.porta, !xm);
    // In XM songs a portamento note that names an instrument restarts the envelopes, though it
    // slides from the current pitch.
    if (xm && c.porta && c.instr != 0) {
      v->flags |= ChnFastVolumeRamp;
      v->volumeEnvPos = v->panEnvPos = v->pitchEnvPos = 0;
      v->autoVibratoDepth = 0;
      v->autoVibratoPos = 0;
    }
  }
  // Comes last so that the column's volume overrides the default one set by the instrument. Column
  // values of 0 to 64 become 0 to 256.
  if (c.vcmd == VolSetVolume) {
    v->volume = static_cast<int32_t>((c.vol > 64 ? 64 : c.vol) * 4);
    v->flags |= ChnFastVolumeRamp;
  } else if (c.vcmd == VolSetPan) {
    v->pan = static_cast<int32_t>((c.vol > 64 ? 64 : c.vol) * 4);
    v->flags |= ChnFastVolumeRamp;
  }
}

// The volume column's slides, vibrato and portamentos, on every tick from the start tick.
void VolumeColumn(CSoundFile &song, _MODCHANNEL *v, uint32_t vcmd, uint32_t vol, uint32_t startTick) {
  const bool it = (song.type & TypeIt) != 0;
  if (vcmd == VolTonePortamento) {
    // IT maps the digit through the table and the others multiply by 16: 5 becomes 32 or 80. A
    // zero stays zero and keeps the channel's current slide speed.
    song.TonePortamento(v, it ? ImpulseTrackerPortaVolCmd[vol & 15] : vol * 16);
    return;
  }
  // One memory serves all the commands below, so a zero slide can repeat the value of an earlier
  // vibrato or pan command.
  if (vol != 0) v->oldVolumeParam = static_cast<uint8_t>(vol);
  else vol = v->oldVolumeParam;
  switch (vcmd) {
    case VolSlideUp: song.VolumeSlide(v, vol << 4); break;
    case VolSlideDown: song.VolumeSlide(v, vol); break;
    case VolFineUp:
      // IT's fine slide is rewritten in the effect column's form, 3 becoming 0x3F, which
      // VolumeSlide hands to FineVolumeUp. It is sent on the start tick alone.
      if (it && song.tickCount == startTick) song.VolumeSlide(v, (vol << 4) | 15);
      else if (!it) song.FineVolumeUp(v, vol);
      break;
    case VolFineDown:
      if (it && song.tickCount == startTick) song.VolumeSlide(v, 0xF0 | vol);
      else if (!it) song.FineVolumeDown(v, vol);
      break;
    case VolVibratoSpeed:
      if (vol & 15) v->vibratoSpeed = static_cast<uint8_t>(vol & 15);
      v->flags |= ChnVibrato;
      break;
    case VolVibratoDepth:
      if (vol & 15) v->vibratoDepth = static_cast<uint8_t>((vol & 15) * 4);
      if (vol >> 4) v->vibratoSpeed = static_cast<uint8_t>(vol >> 4);
      v->flags |= ChnVibrato;
      break;
    case VolPanSlideLeft: song.PanningSlide(v, vol); break;
    case VolPanSlideRight: song.PanningSlide(v, vol << 4); break;
    // The column value is scaled by 4 here and by 4 again in PortamentoUp, so 3 moves an additive
    // period by 48 a tick. It also replaces the effect column's portamento memory.
    case VolPortamentoUp: song.PortamentoUp(v, vol * 4); break;
    case VolPortamentoDown: song.PortamentoDown(v, vol * 4); break;
    default: break;
  }
}

// The effect commands on a voice's pitch, volume, pan and sample position; false for any other command.
bool VoiceEffect(CSoundFile &song, _MODCHANNEL *v, Cell &c) {
  const bool xm = (song.type & (TypeXm | TypeMt2)) != 0, s3mIt = (song.type & (TypeS3m | TypeIt)) != 0;
  // Plain MOD songs have no memory for these slides: a zero parameter must do nothing there, while
  // elsewhere it repeats the last one.
  const bool mod = song.type == TypeMod;
  uint32_t param = c.param;
  switch (c.cmd) {
    case CmdArpeggio:
      // ProcessRow clears command on each new row, so a continued arpeggio has to be set again. In
      // S3M and IT songs a zero parameter does so with the stored arpeggio.
      if (song.tickCount == 0 && v->period != 0 && v->note != 0) {
        if (param != 0) {
          v->command = CmdArpeggio;
          v->arpeggio = static_cast<uint8_t>(param);
        } else if (s3mIt) {
          v->command = CmdArpeggio;
        }
      }
      break;
    case CmdPortamentoUp:
      if (param != 0 || !mod) song.PortamentoUp(v, param);
      break;
    case CmdPortamentoDown:
      if (param != 0 || !mod) song.PortamentoDown(v, param);
      break;
    case CmdTonePortamento: song.TonePortamento(v, param); break;
    case CmdVibrato:
    case CmdFineVibrato:
      // Both nibbles have their own memory, so 0x40 changes the speed and keeps the depth. Fine
      // vibrato stores a quarter of the normal depth.
      if (param & 15) v->vibratoDepth = static_cast<uint8_t>(c.cmd == CmdVibrato ? (param & 15) * 4 : param & 15);
      if (param >> 4) v->vibratoSpeed = static_cast<uint8_t>(param >> 4);
      v->flags |= ChnVibrato;
      break;
    case CmdTonePortaVolume:
      if (param != 0 || !mod) song.VolumeSlide(v, param);
      // The parameter belongs to the volume slide; passing 0 continues the portamento at its
      // stored speed.
      song.TonePortamento(v, 0);
      break;
    case CmdVibratoVolume:
      if (param != 0 || !mod) song.VolumeSlide(v, param);
      v->flags |= ChnVibrato;
      break;
    case CmdTremolo:
      if (param & 15) v->tremoloDepth = static_cast<uint8_t>((param & 15) * 4);
      if (param >> 4) v->tremoloSpeed = static_cast<uint8_t>(param >> 4);
      v->flags |= ChnTremolo;
      break;
    case CmdPanning:
      if (song.tickCount != 0) break;
      if (!(song.songFlags & SongSurroundPan)) v->flags &= ~ChnSurround;
      // XM, IT and MT2 parameters already have the pan's scale. The others run from 0 to 128 and
      // are doubled, 0xA4 means surround, and any other value leaves the pan alone.
      if (song.type & (TypeXm | TypeIt | TypeMt2)) {
        v->pan = static_cast<int32_t>(param);
      } else if (param <= 128) {
        v->pan = static_cast<int32_t>(param * 2);
      } else if (param == 0xA4) {
        v->pan = 128;
        v->flags |= ChnSurround;
      }
      v->flags |= ChnFastVolumeRamp;
      break;
    case CmdOffset: {
      if (song.tickCount != 0) break;
      if (param != 0) v->oldOffset = static_cast<uint8_t>(param);
      else param = v->oldOffset;
      // The parameter counts blocks of 256 and the high offset blocks of 65536: 0x12 with a high
      // offset of 1 gives 4608 + 65536 = 70144.
      const uint32_t offset = param * 256 + v->oldHighOffset * 65536u;
      if (c.note >= 1 && c.note <= 127) {
        v->position = c.porta ? offset : v->position + offset;
        // An offset past the end goes back to the loop start, or close to the end with the old IT
        // effects. XM songs keep the position beyond the end.
        if (v->position >= v->length && !xm) {
          v->position = (song.songFlags & SongItOldEffects) && v->length > 4 ? v->length - 2 : v->loopStart;
        }
      } else if ((song.type & (TypeMtm | TypeDmf)) && offset < v->length) {
        v->position = offset;
      }
      break;
    }
    case CmdVolumeSlide:
      if (param != 0 || !mod) song.VolumeSlide(v, param);
      break;
    case CmdVolume:
      if (song.tickCount == 0) {
        v->volume = param < 64 ? static_cast<int32_t>(param * 4) : 256;
        v->flags |= ChnFastVolumeRamp;
      }
      break;
    case CmdTremor:
      if (song.tickCount == 0) {
        v->command = CmdTremor;
        if (param != 0) v->tremorParam = static_cast<uint8_t>(param);
      }
      break;
    case CmdChannelVolume:
      if (song.tickCount == 0 && param <= 64) {
        v->globalVolume = static_cast<int32_t>(param);
        v->flags |= ChnFastVolumeRamp;
      }
      break;
    case CmdChannelVolumeSlide: song.ChannelVolSlide(v, param); break;
    case CmdPanbrello:
      if (param & 15) v->panbrelloDepth = static_cast<uint8_t>(param & 15);
      if (param >> 4) v->panbrelloSpeed = static_cast<uint8_t>(param >> 4);
      v->flags |= ChnPanbrello;
      break;
    case CmdPanningSlide: song.PanningSlide(v, param); break;
    case CmdEnvelopePosition:
      if (song.tickCount == 0) {
        v->volumeEnvPos = v->panEnvPos = v->pitchEnvPos = param;
        const _INSTRUMENTHEADER *h = v->instrument;
        // Past its last point the pan envelope has nothing left to follow, so it is switched off.
        if (h != nullptr && (v->flags & ChnPanEnvelope) && h->panCount > 0 && h->panPoints[h->panCount - 1] < param)
          v->flags &= ~ChnPanEnvelope;
      }
      break;
    default: return false;
  }
  return true;
}

// The other effect commands: the song's position, speed, tempo and global volume, key off, retrigger, the
// extended commands (the extra-fine portamentos among them) and MIDI macros.
void SongEffect(CSoundFile &song, uint32_t ch, Cell &c, RowJumps &jumps) {
  _MODCHANNEL *v = &song.channels[ch];
  const bool it = (song.type & TypeIt) != 0, xm = (song.type & (TypeXm | TypeMt2)) != 0,
             s3mIt = (song.type & (TypeS3m | TypeIt)) != 0;
  uint32_t param = c.param;
  switch (c.cmd) {
    // Noted on each tick, but RowJumps starts empty every time and is applied on tick 0 alone, so
    // the row jumps once.
    case CmdPositionJump: jumps.jumpOrder = static_cast<int>(param); break;
    case CmdPatternBreak: jumps.breakRow = static_cast<int>(param); break;
    case CmdRetrigger:
      if (!xm) {
        if (param != 0) v->retrigParam = static_cast<uint8_t>(param);
        else param = v->retrigParam;
      } else {
        // XM remembers the two nibbles separately: 0x05 after 0x83 becomes 0x85. The 0x100 added
        // below lies above the parameter byte and marks the XM form for RetrigNote.
        if ((param & 0xF0) == 0) param |= v->retrigParam & 0xF0;
        if ((param & 0x0F) == 0) param |= v->retrigParam & 0x0F;
        v->retrigParam = static_cast<uint8_t>(param);
        param |= 0x100;
      }
      song.RetrigNote(ch, param);
      break;
    case CmdSpeed:
      if (song.tickCount == 0) song.SetSpeed(param);
      break;
    case CmdTempo:
      if (song.tickCount != 0) break;
      if (s3mIt) {
        if (param != 0) v->oldTempo = static_cast<uint8_t>(param);
        else param = v->oldTempo;
      }
      song.SetTempo(param);
      break;
    case CmdModExtended: song.ExtendedMODCommands(ch, param); break;
    case CmdS3mExtended: song.ExtendedS3MCommands(ch, param); break;
    case CmdGlobalVolume:
      if (song.tickCount == 0) {
        // IT counts to 128 and the other formats to 64, so theirs are doubled first. Full volume
        // ends up as 256 either way.
        if (!it) param *= 2;
        song.globalVolume = (param > 128 ? 128 : param) * 2;
      }
      break;
    case CmdGlobalVolumeSlide: song.GlobalVolSlide(param); break;
    case CmdKeyOff:
      if (song.tickCount == 0) song.KeyOff(ch);
      break;
    case CmdExtraFinePorta:
      switch (param >> 4) {
        case 1: song.ExtraFinePortamentoUp(v, param & 15); break;
        case 2: song.ExtraFinePortamentoDown(v, param & 15); break;
        // These sub-commands have the same numbers in the S3M extended set, so that handler takes
        // them with the parameter unchanged.
        case 5:
        case 6:
        case 7:
        case 9:
        case 10: song.ExtendedS3MCommands(ch, param); break;
        default: break;
      }
      break;
    case CmdMidiMacro:
      if (song.tickCount == 0) {
        // Below 128 the parameter is the value for the channel's active macro; from 128 on it
        // selects one of the fixed macros and no value is passed.
        if (param < 128) song.ProcessMidiMacro(ch, song.midiConfig.parameterMacros[v->activeMacro & 15], param);
        else song.ProcessMidiMacro(ch, song.midiConfig.fixedMacros[param - 128], 0);
      }
      break;
    default: break;
  }
}

// The row's pattern loop, jump or break at the end of the first tick: the next order and row. A backward
// jump that does not loop the song counts against the repeat count.
void ApplyJumps(CSoundFile &song, const RowJumps &jumps) {
  // A pattern loop takes precedence over a jump or break in the same row.
  if (jumps.loopRow >= 0) {
    song.nextOrder = song.currentOrder;
    song.nextRow = static_cast<uint32_t>(jumps.loopRow) + (song.patternDelay ? 1 : 0);
    return;
  }
  if (jumps.jumpOrder < 0 && jumps.breakRow < 0) return;
  // A break alone goes to the next order, and a jump alone to row 0 of its target. With both in
  // one row, the jump gives the order and the break the row.
  uint32_t order = jumps.jumpOrder >= 0 ? static_cast<uint32_t>(jumps.jumpOrder) : song.currentOrder + 1;
  const uint32_t targetRow = jumps.breakRow >= 0 ? static_cast<uint32_t>(jumps.breakRow) : 0;
  if (order < song.currentOrder || (order == song.currentOrder && targetRow <= song.row)) {
    if (!song.IsValidBackwardJump(song.currentOrder, song.row, order, targetRow)) {
      // With no repeats left the jump is dropped, so the song runs on to the position ProcessRow
      // had chosen, and the count is restored. A negative count is not decremented, so it repeats
      // without end.
      if (song.repeatCount == 0) {
        song.repeatCount = song.initialRepeatCount;
        return;
      }
      if (song.repeatCount > 0) --song.repeatCount;
    }
  }
  if (order >= MaxOrders) return;
  // A row that jumps to itself would hold the song there, so the jump is ignored.
  if (order == song.currentOrder && targetRow == song.row) return;
  if (order != song.currentOrder) {
    // A count left from the old pattern would make PatternLoop refuse new loops on the other
    // channels.
    for (uint32_t i = 0; i < song.channelCount; ++i) song.channels[i].patternLoopCount = 0;
  }
  song.nextOrder = order;
  song.nextRow = targetRow;
}

}  // namespace

bool CSoundFile::ProcessEffects() {
  RowJumps jumps;
  for (uint32_t ch = 0; ch < channelCount; ++ch) {
    _MODCHANNEL *v = &channels[ch];
    Cell c{v->rowCommand, v->rowVolumeCommand, v->rowParam, v->rowVolume, v->rowInstrument, v->rowNote, false};
    // The fast ramp is asked for tick by tick: whatever changes a volume or pan below sets the
    // flag again.
    v->flags &= ~ChnFastVolumeRamp;
    c.porta = c.cmd == CmdTonePortamento || c.cmd == CmdTonePortaVolume || c.vcmd == VolTonePortamento;
    // Must come first, as it may replace the cell's parameter with the remembered one that the
    // effect step reads.
    const uint32_t startTick = StartTick(*this, v, c, jumps);
    if (tickCount == startTick) StartCell(*this, ch, c);
    // Set volume and set pan are done in StartCell. This test relies on the slides, vibratos and
    // portamentos being numbered from VolSlideUp upwards.
    if (c.vcmd >= VolSlideUp && tickCount >= startTick) VolumeColumn(*this, v, c.vcmd, c.vol, startTick);
    if (!VoiceEffect(*this, v, c)) SongEffect(*this, ch, c, jumps);
  }
  // ProcessRow has already set the following position, so this overrides it, and only after every
  // channel has had its say.
  if (tickCount == 0) ApplyJumps(*this, jumps);
  return true;
}

void CSoundFile::VolumeSlide(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldVolumeSlide = static_cast<uint8_t>(param);
  else param = v->oldVolumeSlide;
  const bool first = (songFlags & SongFirstTick) != 0;
  int vol = v->volume;
  if (type & (TypeS3m | TypeIt | TypeStm | TypeAmf)) {
    const uint32_t hi = param >> 4, lo = param & 15;
    // A nibble of 15 beside a non-zero one asks for a fine slide: 0x3F is up 3 and 0xF3 down 3,
    // each once on the first tick.
    if (lo == 15 && hi != 0) return FineVolumeUp(v, hi);
    if (hi == 15 && lo != 0) return FineVolumeDown(v, lo);
    if (first && !(songFlags & SongFastVolumeSlides)) {
      // The two full slides, 0x0F and 0xF0, also move on the first tick, by 15 * 4 = 60. Other
      // slides wait for the later ticks unless fast slides are on.
      if (param == 0x0F) vol -= 60;
      if (param == 0xF0) vol += 60;
      v->volume = Clamp(vol, 0, 256);
      return;
    }
  }
  if (!first || (songFlags & SongFastVolumeSlides)) {
    // The low nibble wins when both are set: 0x52 goes down by 8 of 256 on each sliding tick.
    if (param & 15) vol -= static_cast<int>(param & 15) * 4;
    else vol += static_cast<int>(param >> 4) * 4;
    if (type & TypeMod) v->flags |= ChnFastVolumeRamp;
  }
  v->volume = Clamp(vol, 0, 256);
}

void CSoundFile::FineVolumeUp(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldFineVolumeSlide = static_cast<uint8_t>(param);
  else param = v->oldFineVolumeSlide;
  // The parameter is remembered on any tick but applied on a first tick. Outside XM songs
  // ProcessRow raises that flag again for each repeat of a delayed row, so the step repeats too.
  if (!(songFlags & SongFirstTick)) return;
  v->volume = Clamp(v->volume + static_cast<int>(param) * 4, 0, 256);
  if (type & TypeMod) v->flags |= ChnFastVolumeRamp;
}

void CSoundFile::FineVolumeDown(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldFineVolumeSlide = static_cast<uint8_t>(param);
  else param = v->oldFineVolumeSlide;
  if (!(songFlags & SongFirstTick)) return;
  v->volume = Clamp(v->volume - static_cast<int>(param) * 4, 0, 256);
  if (type & TypeMod) v->flags |= ChnFastVolumeRamp;
}

void CSoundFile::PanningSlide(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldPanSlide = static_cast<uint8_t>(param);
  else param = v->oldPanSlide;
  const bool first = (songFlags & SongFirstTick) != 0;
  const int hi = static_cast<int>(param >> 4), lo = static_cast<int>(param & 15);
  int pan = v->pan;
  // The nibbles have opposite directions in the two groups: 0x02 adds 8 to the pan in S3M, IT and
  // STM songs and subtracts 8 in the others.
  if (type & (TypeS3m | TypeIt | TypeStm)) {
    if (lo == 15 && hi != 0) {
      if (first) pan -= hi * 4;
    } else if (hi == 15 && lo != 0) {
      if (first) pan += lo * 4;
    } else if (!first) {
      pan += lo ? lo * 4 : -hi * 4;
    }
  } else if (!first) {
    pan += lo ? -lo * 4 : hi * 4;
  }
  v->pan = Clamp(pan, 0, 256);
}

void CSoundFile::ChannelVolSlide(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldChannelVolumeSlide = static_cast<uint8_t>(param);
  else param = v->oldChannelVolumeSlide;
  const bool first = (songFlags & SongFirstTick) != 0;
  const int hi = static_cast<int>(param >> 4), lo = static_cast<int>(param & 15);
  int g = v->globalVolume;
  // Works on the 0 to 64 channel scale without the factor of 4 used for note volume: 0x3F adds 3
  // once, and 0x30 adds 3 on every tick but the first.
  if (lo == 15 && hi != 0) {
    if (first) g += hi;
  } else if (hi == 15 && lo != 0) {
    if (first) g -= lo;
  } else if (!first) {
    g += lo ? -lo : hi;
  }
  v->globalVolume = Clamp(g, 0, 64);
}

void CSoundFile::GlobalVolSlide(uint32_t param) {
  if (param != 0) oldGlobalVolumeSlide = param;
  else param = oldGlobalVolumeSlide;
  const bool first = (songFlags & SongFirstTick) != 0;
  const int hi = static_cast<int>(param >> 4), lo = static_cast<int>(param & 15);
  int step = 0;
  if (lo == 15 && hi != 0) {
    if (first) step = 2 * hi;
  } else if (hi == 15 && lo != 0) {
    if (first) step = -2 * lo;
  } else if (!first) {
    step = lo ? -2 * lo : 2 * hi;
  }
  // Other formats count in steps twice as coarse as IT's: 0x10 adds 2 of 256 per tick in IT songs
  // and 4 elsewhere, fine steps included.
  if (!(type & TypeIt)) step *= 2;
  globalVolume = static_cast<uint32_t>(Clamp(static_cast<int>(globalVolume) + step, 0, 256));
}

void CSoundFile::PortamentoUp(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldPortamento = static_cast<uint8_t>(param);
  else param = v->oldPortamento;
  // The top two nibble values select smaller steps, taken on the first tick: 0xF3 moves an
  // additive period by 12 and 0xE3 by 3. A zero low nibble does nothing.
  if ((type & (TypeS3m | TypeIt | TypeStm)) && param >= 0xE0) {
    if ((param & 15) == 0) return;
    if ((param >> 4) == 0xF) FinePortamentoUp(v, param & 15);
    else ExtraFinePortamentoUp(v, param & 15);
    return;
  }
  // At speed 1 a row has no tick after the first, so without this exception a portamento would not
  // move at all.
  if (!(songFlags & SongFirstTick) || speed == 1) DoFreqSlide(v, -static_cast<int32_t>(param) * 4);
}

void CSoundFile::PortamentoDown(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->oldPortamento = static_cast<uint8_t>(param);
  else param = v->oldPortamento;
  if ((type & (TypeS3m | TypeIt | TypeStm)) && param >= 0xE0) {
    if ((param & 15) == 0) return;
    if ((param >> 4) == 0xF) FinePortamentoDown(v, param & 15);
    else ExtraFinePortamentoDown(v, param & 15);
    return;
  }
  if (!(songFlags & SongFirstTick) || speed == 1) DoFreqSlide(v, static_cast<int32_t>(param) * 4);
}

void CSoundFile::DoFreqSlide(_MODCHANNEL *v, int32_t delta) {
  if (v->period == 0) return;
  const FormulaTables &f = Formulas();
  // XM linear periods are already logarithmic, so adding is an even slide there. The S3M-like
  // linear mode needs a multiplier, and dividing by 4 turns delta back into the table index.
  if ((songFlags & SongLinearSlides) && !(type & (TypeXm | TypeMt2))) {
    if (delta < 0) {
      const int32_t i = -delta / 4;
      v->period = Scale(v->period, f.LinearSlideDownTable[i > 255 ? 255 : i]);
    } else {
      const int32_t i = delta / 4;
      v->period = Scale(v->period, f.LinearSlideUpTable[i > 255 ? 255 : i]);
    }
  } else {
    v->period += delta;
  }
  // A period of 0 would read as no note, so the slide stops at 1. In IT songs the note is also
  // silenced, having slid out of range.
  if (v->period <= 0) {
    v->period = 1;
    if (type & TypeIt) {
      v->flags |= ChnNoteFade;
      v->fadeOutVolume = 0;
    }
  }
}

namespace {

// The fine and extra-fine slides share one shape: step (x or 4x) or a table multiplier.
void FineSlide(CSoundFile *song, _MODCHANNEL *v, uint32_t x, bool up, bool extra) {
  if (!(song->songFlags & SongFirstTick) || x == 0 || v->period == 0) return;
  const FormulaTables &f = Formulas();
  if ((song->songFlags & SongLinearSlides) && !(song->type & (TypeXm | TypeMt2))) {
    // Pitch goes up as the period goes down, so an upward slide takes its factor from a down
    // table.
    const uint32_t m = extra ? (up ? FineLinearSlideDownTable[x & 15] : f.FineLinearSlideUpTable[x & 15])
                             : (up ? f.LinearSlideDownTable[x & 255] : f.LinearSlideUpTable[x & 255]);
    v->period = Scale(v->period, m);
  } else {
    const int32_t step = static_cast<int32_t>(extra ? x : 4 * x);
    v->period += up ? -step : step;
  }
  if (up && v->period < 1) v->period = 1;
  if (!up && v->period > 0xFFFF) v->period = 0xFFFF;
}

// XM songs keep one memory for the fine and extra-fine slides.
uint32_t FineParam(const CSoundFile *song, _MODCHANNEL *v, uint32_t param) {
  // Outside XM a zero stays zero, and FineSlide then leaves the period alone.
  if (!(song->type & TypeXm)) return param;
  if (param != 0) v->oldFinePortamento = static_cast<uint8_t>(param);
  else param = v->oldFinePortamento;
  return param;
}

}  // namespace

void CSoundFile::FinePortamentoUp(_MODCHANNEL *v, uint32_t param) {
  FineSlide(this, v, FineParam(this, v, param), true, false);
}
void CSoundFile::FinePortamentoDown(_MODCHANNEL *v, uint32_t param) {
  FineSlide(this, v, FineParam(this, v, param), false, false);
}
void CSoundFile::ExtraFinePortamentoUp(_MODCHANNEL *v, uint32_t param) {
  FineSlide(this, v, FineParam(this, v, param), true, true);
}
void CSoundFile::ExtraFinePortamentoDown(_MODCHANNEL *v, uint32_t param) {
  FineSlide(this, v, FineParam(this, v, param), false, true);
}

void CSoundFile::TonePortamento(_MODCHANNEL *v, uint32_t param) {
  if (param != 0) v->portamentoSlide = static_cast<int32_t>(param * 4);
  v->flags |= ChnPortamento;
  // The speed and the flag are stored before this test, so a row can set up the slide on its first
  // tick and move on the later ones.
  if (v->period == 0 || v->portamentoDest == 0 || (songFlags & SongFirstTick)) return;
  const FormulaTables &f = Formulas();
  const bool linear = (songFlags & SongLinearSlides) && !(type & (TypeXm | TypeMt2));
  const int32_t i = v->portamentoSlide / 4 > 255 ? 255 : v->portamentoSlide / 4;
  if (v->period < v->portamentoDest) {
    int32_t step = v->portamentoSlide;
    if (linear) {
      step = Scale(v->period, f.LinearSlideUpTable[i]) - v->period;
      // Rounding can leave no movement at small periods: 100 times 65773 / 65536 is still 100. A
      // step of at least 1 makes sure the target is reached.
      if (step < 1) step = 1;
    }
    v->period += step;
    // Stops exactly on the target, so the slide neither overshoots nor swings back on the next
    // tick.
    if (v->period > v->portamentoDest) v->period = v->portamentoDest;
  } else if (v->period > v->portamentoDest) {
    int32_t step = v->portamentoSlide;
    if (linear) {
      step = v->period - Scale(v->period, f.LinearSlideDownTable[i]);
      if (step < 1) step = 1;
    }
    v->period -= step;
    if (v->period < v->portamentoDest) v->period = v->portamentoDest;
  }
}

void CSoundFile::ExtendedMODCommands(uint32_t ch, uint32_t param) {
  _MODCHANNEL *v = &channels[ch];
  const uint32_t x = param & 15;
  const bool xm = (type & TypeXm) != 0;
  switch (param >> 4) {
    case 1:
      // A zero is passed on in XM songs alone, where it recalls the last fine slide.
      if (x != 0 || xm) FinePortamentoUp(v, x);
      break;
    case 2:
      if (x != 0 || xm) FinePortamentoDown(v, x);
      break;
    case 3:
      if (x) v->flags |= ChnGlissando;
      else v->flags &= ~ChnGlissando;
      break;
    case 4: v->vibratoType = static_cast<uint8_t>(param & 7); break;
    case 5:
      if (tickCount == 0) {
        v->baseFrequency = S3MFineTuneTable[x];
        // Outside XM the nibble becomes a signed value in the high half of a byte: 15 gives 0xF0,
        // or -16, which selects row 15 of the tuned periods.
        v->fineTune = xm ? static_cast<int32_t>(2 * x) : static_cast<int8_t>(x << 4);
        // A sounding note is pitched anew from its note number, which discards any slide made so
        // far.
        if (v->period != 0)
          v->period = static_cast<int32_t>(
              GetPeriodFromNote(v->note, v->fineTune, static_cast<uint32_t>(v->baseFrequency)));
      }
      break;
    case 7: v->tremoloType = static_cast<uint8_t>(param & 7); break;
    case 8:
      if (tickCount == 0) {
        // Puts each of the 16 positions in the middle of its band: 0 becomes 8 and 15 becomes 248.
        v->pan = static_cast<int32_t>(x * 16 + 8);
        v->flags |= ChnFastVolumeRamp;
      }
      break;
    case 9: RetrigNote(ch, x); break;
    case 10:
      if (x != 0 || xm) FineVolumeUp(v, x);
      break;
    case 11:
      if (x != 0 || xm) FineVolumeDown(v, x);
      break;
    case 12: NoteCut(ch, x); break;
    case 15: v->activeMacro = static_cast<uint8_t>(x); break;
    // Sub-commands 6, 13 and 14 end up here because StartTick has already dealt with the loop,
    // note delay and pattern delay.
    default: break;
  }
}

void CSoundFile::ExtendedS3MCommands(uint32_t ch, uint32_t param) {
  _MODCHANNEL *v = &channels[ch];
  const uint32_t x = param & 15;
  switch (param >> 4) {
    case 1:
      if (x) v->flags |= ChnGlissando;
      else v->flags &= ~ChnGlissando;
      break;
    case 2:
      if (tickCount == 0) {
        v->baseFrequency = S3MFineTuneTable[x];
        v->fineTune = static_cast<int8_t>(x << 4);
        if (v->period != 0)
          v->period = static_cast<int32_t>(
              GetPeriodFromNote(v->note, v->fineTune, static_cast<uint32_t>(v->baseFrequency)));
      }
      break;
    case 3: v->vibratoType = static_cast<uint8_t>(param & 7); break;
    case 4: v->tremoloType = static_cast<uint8_t>(param & 7); break;
    case 5: v->panbrelloType = static_cast<uint8_t>(param & 7); break;
    // Lengthens the current row by x ticks, which ProcessRow adds after the pattern delay has been
    // multiplied in.
    case 6: frameDelay = x; break;
    case 7:
      if (tickCount != 0) break;
      if (x <= 2) {
        // Looks through the voices above the pattern channels for those that belong to this one.
        // masterChannel counts from 1, hence ch + 1. Action 0 cuts them, 1 releases them and 2
        // fades them.
        for (uint32_t i = channelCount; i < MaxVoices; ++i) {
          _MODCHANNEL *b = &channels[i];
          if (b->masterChannel != ch + 1) continue;
          if (x == 0) {
            b->flags |= ChnNoteFade;
            b->fadeOutVolume = 0;
          } else if (x == 1) {
            KeyOff(i);
          } else {
            b->flags |= ChnNoteFade;
          }
        }
      } else if (x <= 6) {
        v->newNoteAction = static_cast<uint8_t>(x - 3);
      } else if (x <= 12) {
        // S7D..S7F name no action.
        static constexpr uint32_t kEnvelopes[3] = {ChnVolumeEnvelope, ChnPanEnvelope, ChnPitchEnvelope};
        // The values 7 to 12 form off and on pairs for the volume, pan and pitch envelopes: 10
        // gives index 1 and an odd remainder, so it turns the pan envelope on.
        const uint32_t flag = kEnvelopes[(x - 7) / 2];
        if ((x - 7) % 2) v->flags |= flag;
        else v->flags &= ~flag;
      }
      break;
    case 8:
      if (tickCount == 0) {
        v->pan = static_cast<int32_t>(x * 16 + 8);
        v->flags |= ChnFastVolumeRamp;
      }
      break;
    case 9: ExtendedChannelEffect(v, x); break;
    case 10:
      if (tickCount == 0) {
        v->oldHighOffset = static_cast<uint8_t>(x);
        // The high offset is kept for later offset commands and, with a note in this row, also
        // applied at once. An offset at or past the sample's end is not applied.
        if (v->rowNote >= 1 && v->rowNote <= 127 && x * 65536u < v->length) v->position = x * 65536u;
      }
      break;
    case 12: NoteCut(ch, x); break;
    case 15: v->activeMacro = static_cast<uint8_t>(x); break;
    default: break;
  }
}

void CSoundFile::ExtendedChannelEffect(_MODCHANNEL *v, uint32_t x) {
  if (tickCount != 0) return;
  switch (x) {
    case 0: v->flags &= ~ChnSurround; break;
    case 1:
      v->flags |= ChnSurround;
      v->pan = 128;
      break;
    case 8:
      v->flags &= ~ChnReverb;
      // The two reverb flags exclude each other, so setting one clears the other.
      v->flags |= ChnNoReverb;
      break;
    case 9:
      v->flags &= ~ChnNoReverb;
      v->flags |= ChnReverb;
      break;
    case 10: songFlags &= ~SongSurroundPan; break;
    case 11: songFlags |= SongSurroundPan; break;
    case 12: songFlags &= ~SongExtendedFilterMode; break;
    case 13: songFlags |= SongExtendedFilterMode; break;
    case 14: v->flags &= ~ChnBackwards; break;
    case 15:
      v->flags |= ChnBackwards;
      // Playing backwards from position 0 would end at once, so an unlooped sample at its start is
      // moved to its last frame, with the largest fraction.
      if (!(v->flags & ChnLoop) && v->position == 0 && v->length != 0) {
        v->position = v->length - 1;
        v->positionFrac = 0xFFFF;
      }
      break;
    default: break;
  }
}

int CSoundFile::PatternLoop(_MODCHANNEL *v, uint32_t x) {
  if (x == 0) {
    v->patternLoopRow = static_cast<uint8_t>(row);
    return -1;
  }
  if (v->patternLoopCount != 0) {
    // The first pass stores the count and the later ones use it up: x = 2 loops back twice and
    // passes on the third visit, so the section is heard three times.
    if (--v->patternLoopCount != 0) return v->patternLoopRow;
    return -1;
  }
  for (uint32_t i = 0; i < channelCount; ++i) {
    // One channel at a time may run a loop. A loop command on another channel is ignored until
    // that count is back to 0.
    if (&channels[i] != v && channels[i].patternLoopCount != 0) return -1;
  }
  v->patternLoopCount = static_cast<uint8_t>(x);
  return v->patternLoopRow;
}

void CSoundFile::SetSpeed(uint32_t param) {
  const bool modXm = (type & (TypeMod | TypeXm)) != 0;
  // Such values can mark the end of a song. If the next row has nothing new to play according to
  // IsSongFinished, a one-second fade begins.
  if (param == 0 || param >= 128 || (param >= 30 && modXm)) {
    if (IsSongFinished(currentOrder, row + 1)) GlobalFadeSong(1000);
  }
  if ((type & TypeS3m) && param > 128) param -= 128;
  // Out-of-range values leave the speed unchanged, 0 among them. In S3M songs the step above has
  // already turned 130 into 2.
  if (param >= 1 && param <= ((type & TypeIt) ? 256u : 128u)) speed = param;
}

void CSoundFile::SetTempo(uint32_t param) {
  if (param >= 32) {
    tempo = param;
  } else if (param >= 0x10) {
    // Parameters below 32 slide the tempo instead of setting it: 0x13 adds 6, up to 255. The
    // caller runs this on tick 0, so the slide is made once per row.
    tempo += 2 * (param & 15);
    if (tempo > 255) tempo = 255;
  } else {
    const uint32_t down = 2 * (param & 15);
    // Compares before subtracting because the values are unsigned, and holds the tempo at 32: 40
    // with a parameter of 5 would drop to 30 and becomes 32.
    tempo = tempo > down + 32 ? tempo - down : 32;
  }
}

void CSoundFile::NoteCut(uint32_t ch, uint32_t tick) {
  // Called on every tick and acts on the one that matches, so a cut beyond the end of the row does
  // not happen. The note itself goes on at volume 0 and can be raised again.
  if (tickCount != tick) return;
  channels[ch].volume = 0;
  channels[ch].flags |= ChnFastVolumeRamp;
}

// MT2 (MadTracker 2) modules: plain or packed patterns of 7-byte cells with XM-style effects, instruments
// with up to four envelopes and a sample-group map, and delta-coded samples. Drum patterns and
// automation are stepped over.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

constexpr uint32_t kMt2Cell = 7;
constexpr uint32_t kMaxMessage = 32000;

}  // namespace

void CSoundFile::ConvertMT2Command(_MODCOMMAND *cell, const uint8_t *in) const {
  const uint8_t note = in[0];
  cell->note = note == 0 ? 0 : note <= 96 ? static_cast<uint8_t>(note + 12) : uint8_t{NoteValueOff};
  cell->instrument = in[1];
  const uint8_t v = in[2];
  if (v >= 0x10 && v <= 0x90) {
    cell->volumeCommand = VolSetVolume;
    cell->volume = static_cast<uint8_t>((v - 0x10) >> 1);
  } else if (v >= 0xA0 && v <= 0xDF) {
    static const uint8_t kCommands[4] = {VolSlideDown, VolSlideUp, VolFineDown, VolFineUp};
    cell->volumeCommand = kCommands[(v - 0xA0) >> 4];
    cell->volume = v & 0x0F;
  }
  if (in[4] != 0 || (in[5] == 0 && in[6] == 0)) return;
  // The effects are XM's: the MOD converter maps them (a cell keeps no parameter of an unknown one).
  _MODCOMMAND effect = {};
  effect.command = in[6];
  effect.param = in[5];
  ConvertModCommand(&effect);
  if (effect.command == CmdNone) return;
  cell->command = effect.command;
  cell->param = effect.param;
}

bool CSoundFile::ReadMT2(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 382 || !image.matches(0, "MT20")) return false;
  const uint32_t version = image.le16(8), channels = image.le16(112);
  if (version < 0x200 || version > 0x2FF || channels < 4 || channels > 64) return false;
  type = TypeMt2;
  channelCount = channels;
  restartPos = image.le16(108);
  defaultSpeed = image.u8(116);
  const uint32_t samplesPerTick = image.le16(114);
  defaultTempo = samplesPerTick > 100 && samplesPerTick < 5000 ? 110250 / samplesPerTick : 125;
  const uint32_t orderCount = image.le16(106), patternCount = image.le16(110), insCount = image.le16(122),
                 smpCount = image.le16(124), flags = image.le32(118);
  for (uint32_t i = 0; i < MaxOrders; ++i) orders[i] = i < orderCount ? image.u8(126 + i) : uint8_t{OrderEnd};
  image.name(names[0], NameLength, 42, 31);

  const uint32_t drumLength = image.le16(382);
  const uint32_t drumPatterns = drumLength > 1 ? image.le16(384) : 0;
  uint64_t pos = 384 + drumLength;
  uint64_t extra = 0;
  for (int k = 0; k < 3 && extra == 0; ++k) {
    extra = image.le32(pos);
    pos += 4;
  }
  if (pos + 12 > size || pos + extra > size) return true;
  const uint64_t extraEnd = pos + extra;
  for (uint64_t q = pos; q + 8 <= extraEnd;) {
    const uint64_t length = image.le32(q + 4);
    if (q + 8 + length > size) return true;
    if (image.matches(q, "MSG") && image.u8(q + 3) == 0 && length > 3 && songMessage == nullptr) {
      const uint64_t n = length - 1 < kMaxMessage ? length - 1 : kMaxMessage;
      songMessage = static_cast<char *>(calloc(n + 1, 1));
      if (songMessage) image.copy(songMessage, q + 9, n - 1);
    }
    q += 8 + length;
  }
  pos = extraEnd;

  for (uint32_t p = 0; p < patternCount; ++p) {
    if (!image.has(pos, 6)) return true;
    const uint32_t rows = image.le16(pos);
    const uint64_t length = image.le32(pos + 2), start = pos + 6;
    if (!image.has(start, length)) return true;
    pos = start + ((length + 1) & ~uint64_t(1));
    if (p >= MaxPatterns || rows < 1 || rows > 256) continue;
    _MODCOMMAND *cells = AllocatePattern(rows, channelCount);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    patternRows[p] = static_cast<uint16_t>(rows);
    const uint64_t end = start + length;
    if (!(flags & 1)) {
      for (uint64_t k = 0; k < static_cast<uint64_t>(rows) * channelCount && start + kMt2Cell * k + 8 <= end; ++k) {
        ConvertMT2Command(&cells[k], data + start + kMt2Cell * k);
      }
      continue;
    }
    uint64_t q = start;
    uint32_t row = 0, channel = 0;
    while (channel < channelCount && q < end) {
      uint32_t repeat = 0;
      if (data[q] == 0xFF && q + 1 < end) {
        repeat = data[q + 1];
        q += 2;
      }
      if (q >= end) break;
      const uint8_t info = data[q++];
      uint8_t in[kMt2Cell] = {};
      for (uint32_t f = 0; f < kMt2Cell; ++f) {
        if (info & (1 << f)) in[f] = q < end ? data[q++] : 0;
      }
      if (info & 0x7F) ConvertMT2Command(&cells[row * channelCount + channel], in);
      row += repeat + 1;
      while (row >= rows && channel < channelCount) {
        row -= rows;
        ++channel;
      }
    }
  }
  if (drumLength > 1 && drumPatterns != 0) {
    for (uint32_t d = 0; d < drumPatterns; ++d) pos += 2 + 32ull * image.le16(pos);
  }
  if (flags & 2) {
    const uint32_t blocks = channelCount + ((flags & 0x10) ? 1 : 0) + ((flags & 0x08) && drumLength > 1 ? 8 : 0);
    for (uint32_t p = 0; p < patternCount; ++p) {
      for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t mask = image.le32(pos);
        pos += version >= 0x202 ? 8 : 4;
        for (uint32_t bit = 0; bit < 14; ++bit) pos += (mask >> bit & 1) ? 260 : 0;
      }
    }
  }

  // Instruments: heads and their data; the sample groups follow the sample headers.
  uint64_t instrumentData[256] = {};
  uint32_t groups[256] = {};
  instrumentCount = insCount > MaxInstruments - 1 ? MaxInstruments - 1 : insCount;
  for (uint32_t i = 1; i <= 255 && i <= insCount; ++i) {
    if (!image.has(pos, 36)) return true;
    const uint64_t length = image.le32(pos + 32);
    _INSTRUMENTHEADER *ins = nullptr;
    if (i <= instrumentCount) {
      ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
      if (ins == nullptr) return true;
      instruments[i] = ins;
      image.name(ins->name, sizeof(ins->name), pos, 31);
      ins->globalVolume = 64;
      ins->pan = 128;
      for (uint32_t n = 0; n < 120; ++n) ins->noteMap[n] = static_cast<uint8_t>(n + 1);
    }
    const uint64_t step = (version >= 0x202 ? 40 : 36) + length;
    if (length != 0 && image.has(pos, step)) {
      instrumentData[i] = pos;
      groups[i] = image.le16(pos + 36);
      if (ins != nullptr) {
        ins->fadeOut = image.le16(pos + 138);
        const uint32_t actions = image.le16(pos + 140);
        ins->newNoteAction = actions & 3;
        ins->duplicateCheck = (actions >> 8) & 3;
        ins->duplicateAction = (actions >> 12) & 3;
        struct Target {
          uint32_t on, sustain, loop;
          uint16_t *points;
          uint8_t *values, *count, *sustainStart, *sustainEnd, *loopStart, *loopEnd;
        };
        const Target targets[4] = {
            {EnvVolume, EnvVolumeSustain, EnvVolumeLoop, ins->volumePoints, ins->volumeValues, &ins->volumeCount,
             &ins->volumeSustainStart, &ins->volumeSustainEnd, &ins->volumeLoopStart, &ins->volumeLoopEnd},
            {EnvPan, EnvPanSustain, EnvPanLoop, ins->panPoints, ins->panValues, &ins->panCount, &ins->panSustainStart,
             &ins->panSustainEnd, &ins->panLoopStart, &ins->panLoopEnd},
            {EnvPitch, EnvPitchSustain, EnvPitchLoop, ins->pitchPoints, ins->pitchValues, &ins->pitchCount,
             &ins->pitchSustainStart, &ins->pitchSustainEnd, &ins->pitchLoopStart, &ins->pitchLoopEnd},
            {EnvPitch | EnvFilter, EnvPitchSustain, EnvPitchLoop, ins->pitchPoints, ins->pitchValues, &ins->pitchCount,
             &ins->pitchSustainStart, &ins->pitchSustainEnd, &ins->pitchLoopStart, &ins->pitchLoopEnd},
        };
        auto envelope = [&](const Target &t, uint64_t head, uint64_t points) {
          const uint8_t f = image.u8(head);
          if (f & 1) ins->flags |= t.on;
          if (f & 2) ins->flags |= t.sustain;
          if (f & 4) ins->flags |= t.loop;
          const uint8_t count = image.u8(head + 1);
          *t.count = count > 16 ? 16 : count;
          *t.sustainStart = *t.sustainEnd = image.u8(head + 2);
          *t.loopStart = image.u8(head + 3);
          *t.loopEnd = image.u8(head + 4);
          for (uint32_t k = 0; k < 16; ++k) {
            t.points[k] = image.le16(points + 4ull * k);
            t.values[k] = image.u8(points + 4ull * k + 2);
          }
        };
        if (version >= 0x202) {
          const uint32_t mask = image.le16(pos + 144);
          uint64_t env = pos + 148;
          for (int k = 0; k < 4; ++k) {
            if (!(mask >> k & 1)) continue;
            envelope(targets[k], env, env + 8);
            env += 72;
          }
        } else {
          envelope(targets[0], pos + 144, pos + 160);
          envelope(targets[1], pos + 152, pos + 224);
        }
      }
      pos += step;
    } else {
      pos += 36;
    }
  }

  sampleCount = smpCount > MaxSamples - 1 ? MaxSamples - 1 : smpCount;
  uint64_t headerOf[257] = {};
  for (uint32_t s = 1; s <= 256 && s <= smpCount; ++s) {
    if (!image.has(pos, 36)) return true;
    const uint64_t length = image.le32(pos + 32);
    if (s < MaxSamples) image.name(names[s], NameLength, pos, 31);
    if (length != 0 && s < MaxSamples) {
      headerOf[s] = pos;
      _MODINSTRUMENT &smp = samples[s];
      smp.globalVolume = 64;
      smp.volume = static_cast<uint16_t>(image.le16(pos + 56) >> 7);
      const uint8_t pan = image.u8(pos + 58);
      smp.pan = pan == 0x80 ? 128 : static_cast<uint16_t>((pan - 0x80) & 0xFF);
      smp.length = image.le32(pos + 36);
      smp.baseFrequency = image.le32(pos + 40);
      smp.loopStart = image.le32(pos + 48);
      smp.loopEnd = image.le32(pos + 52);
      FrequencyToTranspose(&smp);
      smp.relativeTone = static_cast<int8_t>(smp.relativeTone - image.s8(pos + 59) + 49);
      smp.baseFrequency = TransposeToFrequency(smp.relativeTone, smp.fineTune);
      if (image.u8(pos + 44) == 2) {
        smp.flags |= Chn16Bit;
        smp.length /= 2;
      }
      if (image.u8(pos + 45) == 2) {
        smp.flags |= ChnStereo;
        smp.length /= 2;
      }
      const uint8_t loop = image.u8(pos + 47);
      if (loop == 1) smp.flags |= ChnLoop;
      if (loop == 2) smp.flags |= ChnLoop | ChnPingPongLoop;
    }
    pos += 36 + length;
  }

  for (uint32_t i = 1; i <= 255 && i <= insCount; ++i) {
    if (instrumentData[i] == 0) continue;
    for (uint32_t g = 0; g < groups[i]; ++g) {
      if (!image.has(pos, 8)) return true;
      const uint32_t sample = image.u8(pos) + 1u;
      _INSTRUMENTHEADER *ins = i < MaxInstruments ? instruments[i] : nullptr;
      if (ins != nullptr) {
        for (uint32_t n = 0; n < 96; ++n) {
          if (image.u8(instrumentData[i] + 38 + n) == g) ins->keyboard[n + 12] = static_cast<uint8_t>(sample);
        }
      }
      if (sample <= sampleCount && ins != nullptr) {
        _MODINSTRUMENT &smp = samples[sample];
        smp.vibratoType = image.u8(instrumentData[i] + 134);
        smp.vibratoSweep = image.u8(instrumentData[i] + 135);
        smp.vibratoDepth = image.u8(instrumentData[i] + 136);
        smp.vibratoRate = image.u8(instrumentData[i] + 137);
      }
      pos += 8;
    }
  }

  for (uint32_t s = 1; s <= 256 && s <= sampleCount; ++s) {
    if (headerOf[s] == 0) continue;
    if (image.left(pos) < 5) break;
    const uint8_t dataFlags = image.u8(headerOf[s] + 46);
    if (dataFlags & 5) {
      pos += 16ull + image.le32(pos);
      continue;
    }
    _MODINSTRUMENT &smp = samples[s];
    if (smp.length == 0) continue;
    const bool wide = smp.flags & Chn16Bit, stereo = smp.flags & ChnStereo;
    const uint32_t code = stereo ? (wide ? SampStereo16D : SampStereo8D) : (wide ? SampPcm16D : SampPcm8D);
    pos += ReadSample(&smp, code, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}

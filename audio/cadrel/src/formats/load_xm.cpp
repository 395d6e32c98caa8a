// XM modules: packed patterns, instruments with envelopes and their samples (more than 239 samples reuse
// free and unused slots), the extension chunks and the mix plug-in chunks that follow, which the XM and IT
// writers also write from here.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cadrel_song.h"
#include "image.h"
#include "module_layouts.h"
#include "suite/byte_order.h"

using cadrel::Image;
using namespace cadrel::xm_layout;

namespace {

constexpr uint32_t kInstrumentHead = 29;
constexpr uint32_t kSampleBlock = 234;
constexpr uint32_t kMaxXmSamplesPerInstrument = 32;
constexpr uint32_t kMaxLength = 16000000;
constexpr uint32_t kMaxMessage = 0x3FFF;
constexpr uint32_t kMaxPatternNames = MaxPatterns * NameLength;

void XmVolume(_MODCOMMAND &c, uint8_t v) {
  const uint8_t low = v & 0x0F;
  if (v >= 0x10 && v <= 0x50) {
    c.volumeCommand = VolSetVolume;
    c.volume = static_cast<uint8_t>(v - 0x10);
    return;
  }
  static const uint8_t kByHighNibble[16] = {VolNone,     VolNone,         VolNone,          VolNone,
                                            VolNone,     VolNone,         VolSlideDown,     VolSlideUp,
                                            VolFineDown, VolFineUp,       VolVibratoSpeed,  VolVibratoDepth,
                                            VolSetPan,   VolPanSlideLeft, VolPanSlideRight, VolTonePortamento};
  const uint8_t command = kByHighNibble[v >> 4];
  if (command == VolNone) return;
  c.volumeCommand = command;
  c.volume = command == VolSetPan ? static_cast<uint8_t>((low << 2) + 2) : low;
}

// Positions stored as 16 bits that run backwards were written modulo 256 by some trackers.
uint16_t Unwrap(uint16_t position, uint16_t previous) {
  if (position >= previous) return position;
  uint32_t p = (previous & 0xFF00u) | (position & 0xFFu);
  if (p < previous) p += 256;
  return static_cast<uint16_t>(p > 0xFFFF ? 0xFFFF : p);
}

}  // namespace

uint32_t CSoundFile::LoadMixPlugins(const uint8_t *data, uint32_t length) {
  const Image image(data, length);
  if (data == nullptr || length <= 8 || image.le32(4) > length - 8) return 0;
  uint64_t p = 0;
  for (;;) {
    const uint64_t chunk = image.le32(p + 4);
    const uint8_t *id = data + p;
    if (memcmp(id, "CHFX", 4) == 0) {
      for (uint32_t c = 0; c < MaxPatternChannels && 4ull * c + 4 <= chunk; ++c) {
        channelSettings[c].mixPlugin = image.le32(p + 8 + 4ull * c);
      }
    } else if (id[0] == 'F' && id[1] == 'X' && id[2] >= '0' && id[3] >= '0') {
      const uint32_t n = 10u * (id[2] - '0') + (id[3] - '0');
      if (n < MaxMixPlugins && chunk >= 132) {
        MixPluginSlot &slot = mixPlugins[n];
        image.copy(&slot.info, p + 8, sizeof(slot.info));
        const uint32_t parameters = image.le32(p + 136);
        if (parameters != 0 && parameters <= chunk - 132) {
          free(slot.data);
          slot.dataSize = 0;
          slot.data = static_cast<uint8_t *>(malloc(parameters));
          if (slot.data != nullptr) {
            image.copy(slot.data, p + 140, parameters);
            slot.dataSize = parameters;
          }
        }
      }
    } else {
      return static_cast<uint32_t>(p);
    }
    const uint64_t next = p + 8 + chunk;
    if (p + chunk + 16 >= length || image.le32(next + 4) > length - 8 - next) return static_cast<uint32_t>(next);
    p = next;
  }
}

uint32_t CSoundFile::SaveMixPlugins(FILE *file, bool update) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < MaxMixPlugins; ++i) {
    MixPluginSlot &slot = mixPlugins[i];
    uint8_t used = 0;
    for (size_t k = 0; k < 8; ++k) used |= reinterpret_cast<const uint8_t *>(&slot.info)[k];
    if (used == 0) continue;
    if (update && slot.plugin != nullptr && slot.plugin->ops != nullptr && slot.plugin->ops->saveParameters != nullptr)
      slot.plugin->ops->saveParameters(slot.plugin);
    const uint32_t length = 132 + (slot.data != nullptr ? slot.dataSize : 0);
    if (file != nullptr) {
      uint8_t head[12] = {'F', 'X', '0', static_cast<uint8_t>('0' + i)};
      suite::store_le32(head + 4, length);
      fwrite(head, 1, 8, file);
      fwrite(&slot.info, 1, sizeof(slot.info), file);
      suite::store_le32(head + 8, slot.dataSize);
      fwrite(head + 8, 1, 4, file);
      if (slot.data != nullptr) fwrite(slot.data, 1, slot.dataSize, file);
    }
    total += length + 8;
  }
  const uint32_t channels = channelCount < MaxPatternChannels ? channelCount : MaxPatternChannels;
  uint32_t used = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    if (channelSettings[c].mixPlugin != 0) used = c + 1;
  }
  if (used > 0) {
    if (file != nullptr) {
      uint8_t b[8] = {'C', 'H', 'F', 'X'};
      suite::store_le32(b + 4, 4 * used);
      fwrite(b, 1, 8, file);
      for (uint32_t c = 0; c < used; ++c) {
        suite::store_le32(b, channelSettings[c].mixPlugin);
        fwrite(b, 1, 4, file);
      }
    }
    total += 4 * used + 8;
  }
  return total;
}

bool CSoundFile::ReadXM(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  channelCount = 0;
  if (data == nullptr || size < kMinSize ||
      strncasecmp(reinterpret_cast<const char *>(data), "Extended Module", 15) != 0)
    return false;
  const uint32_t orderCount = image.le16(64), channelsInFile = image.le16(68);
  if (orderCount == 0 || orderCount > MaxOrders || channelsInFile == 0 || channelsInFile > MaxPatternChannels)
    return false;

  cadrel::CopyName(names[0], NameLength, data + 17, 20);
  type = TypeXm;
  minPeriod = 27;
  maxPeriod = 54784;
  channelCount = channelsInFile;
  if (image.le16(66) < orderCount) restartPos = image.le16(66);
  const uint32_t patternCount = image.le16(70) > 256 ? 256 : image.le16(70);
  instrumentCount = image.le16(72) > MaxInstruments - 1 ? MaxInstruments - 1 : image.le16(72);
  sampleCount = 0;
  const uint16_t flags = image.le16(74);
  if (flags & 0x0001) songFlags |= SongLinearSlides;
  if (flags & 0x1000) songFlags |= SongExtendedFilterRange;
  const uint16_t speedWord = image.le16(76), tempoWord = image.le16(78);
  if (tempoWord >= 32 && tempoWord <= 255) defaultTempo = tempoWord;
  if (speedWord >= 1 && speedWord <= 39) defaultSpeed = speedWord;
  image.copy(orders, 80, orderCount);

  // Pattern numbers: more than 240 patterns are renumbered, those the orders use first.
  uint8_t patternMap[256];
  for (uint32_t p = 0; p < 256; ++p) patternMap[p] = static_cast<uint8_t>(p < MaxPatterns ? p : uint32_t{OrderSkip});
  if (patternCount > MaxPatterns) {
    bool used[256] = {};
    for (uint32_t i = 0; i < orderCount; ++i) {
      if (orders[i] < patternCount) used[orders[i]] = true;
    }
    uint32_t next = 0;
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t p = 0; p < patternCount; ++p) {
        if (used[p] != (pass == 0)) continue;
        patternMap[p] = static_cast<uint8_t>(next < MaxPatterns ? next : uint32_t{OrderSkip});
        ++next;
      }
    }
    for (uint32_t i = 0; i < orderCount; ++i) {
      if (orders[i] < patternCount) orders[i] = patternMap[orders[i]];
    }
  }

  uint64_t pos = 60ull + image.le32(60);
  if (pos + 8 >= size) return true;
  for (uint32_t ipat = 0; ipat < patternCount; ++ipat) {
    uint64_t headerLength = image.le32(pos);
    while ((pos + headerLength >= size || headerLength > 255) && pos + 4 < size) {
      ++pos;
      headerLength = image.le32(pos);
    }
    uint32_t rows = image.le16(pos + 5);
    if (rows == 0 || rows > 256) rows = 64;
    const uint32_t packedSize = image.le16(pos + 7);
    if (pos + headerLength + 4 > size || pos + headerLength + packedSize + 4 > size) return true;
    const uint8_t number = patternMap[ipat];
    const uint64_t start = pos + headerLength;
    pos = start + packedSize;
    if (number >= MaxPatterns) continue;
    patternRows[number] = static_cast<uint16_t>(rows);
    _MODCOMMAND *cells = AllocatePattern(rows, channelCount);
    if (cells == nullptr) return true;
    FreePattern(patterns[number]);
    patterns[number] = cells;
    const uint64_t end = start + packedSize, cellCount = static_cast<uint64_t>(rows) * channelCount;
    uint64_t q = start;
    for (uint64_t i = 0; i < cellCount && q < end; ++i) {
      uint8_t field[5] = {};
      const uint8_t b = data[q];
      if (b & 0x80) {
        ++q;
        for (int f = 0; f < 5; ++f) {
          if (b & (1 << f)) field[f] = q < end ? data[q++] : 0;
        }
      } else {
        for (int f = 0; f < 5; ++f) field[f] = q < end ? data[q++] : 0;
      }
      _MODCOMMAND &c = cells[i];
      c.note = field[0] == 97                      ? static_cast<uint8_t>(NoteValueOff)
               : (field[0] >= 1 && field[0] <= 96) ? static_cast<uint8_t>(field[0] + 12)
                                                   : field[0];
      c.instrument = field[1] == 0xFF ? 0 : field[1];
      XmVolume(c, field[2]);
      if (field[3] || field[4]) {
        c.command = field[3];
        c.param = field[4];
        ConvertModCommand(&c);
      }
    }
  }

  while (image.le32(pos) >= 0x300 && pos + 4 < size) ++pos;

  bool unusedExhausted = false;
  uint32_t unusedLeft = 0;
  bool used[MaxSamples] = {};
  for (uint32_t i = 1; i <= instrumentCount; ++i) {
    const uint64_t base = pos;
    const uint32_t headerSize = image.le32(base);
    if (base + kInstrumentHead >= size || base + headerSize > size) return true;
    _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (ins == nullptr) return true;
    instruments[i] = ins;
    cadrel::CopyName(ins->name, sizeof(ins->name), data + base + 4, 22);
    ins->pan = 128;
    ins->globalVolume = 64;
    ins->pitchPanCentre = 60;
    const uint32_t sampleTotal = image.u8(base + 27);
    if (sampleTotal == 0) {
      pos += headerSize ? headerSize : kInstrumentHead;
      continue;
    }
    if (base + kSampleBlock > size || sampleTotal > kMaxXmSamplesPerInstrument) return true;
    pos += headerSize;

    // Sample numbers: the next free ones, then (past 239) empty slots, then samples no pattern reaches.
    uint8_t numbers[kMaxXmSamplesPerInstrument] = {};
    auto taken = [&](uint32_t n, uint32_t upto) {
      for (uint32_t j = 0; j < upto; ++j) {
        if (numbers[j] == n) return true;
      }
      return false;
    };
    auto dropFromEarlier = [&](uint32_t n) {
      for (uint32_t k = 1; k < i; ++k) {
        if (instruments[k] == nullptr) continue;
        for (uint8_t &key : instruments[k]->keyboard) {
          if (key == n) key = 0;
        }
      }
    };
    for (uint32_t j = 0; j < sampleTotal; ++j) {
      uint32_t n = sampleCount + 1;
      if (n >= MaxSamples) {
        n = 0;
        for (uint32_t k = sampleCount; k >= 1 && n == 0; --k) {
          if (samples[k].data == nullptr && !taken(k, j)) n = k;
        }
        if (n != 0) {
          dropFromEarlier(n);
        } else if (!unusedExhausted) {
          if (unusedLeft == 0) {
            unusedLeft = DetectUnusedSamples(used);
            if (unusedLeft == 0) unusedExhausted = true;
          }
          for (uint32_t k = MaxSamples - 1; k >= 1 && n == 0 && unusedLeft > 0; --k) {
            if (samples[k].data != nullptr && !used[k] && !taken(k, j)) n = k;
          }
          if (n != 0) {
            --unusedLeft;
            used[n] = true;
            DestroySample(n);
            memset(&samples[n], 0, sizeof(samples[n]));
            for (uint32_t k = 0; k < j; ++k) {
              if (numbers[k] == n) numbers[k] = 0;
            }
            dropFromEarlier(n);
          }
        }
      }
      numbers[j] = static_cast<uint8_t>(n);
      if (n > sampleCount) sampleCount = n;
    }

    ins->midiProgram = image.u8(base + 26);
    ins->fadeOut = image.le16(base + 239);
    const uint8_t volumeType = image.u8(base + 233), panType = image.u8(base + 234);
    if (volumeType & 1) ins->flags |= EnvVolume;
    if (volumeType & 2) ins->flags |= EnvVolumeSustain;
    if (volumeType & 4) ins->flags |= EnvVolumeLoop;
    if (panType & 1) ins->flags |= EnvPan;
    if (panType & 2) ins->flags |= EnvPanSustain;
    if (panType & 4) ins->flags |= EnvPanLoop;
    struct Envelope {
      uint64_t points, count, sustain, loopStart, loopEnd;
      uint32_t on, sustainFlag, loopFlag;
      uint16_t *positions;
      uint8_t *values;
      uint8_t *countOut, *sustainStart, *sustainEnd, *loopStartOut, *loopEndOut;
    };
    const Envelope envelopes[2] = {
        {129, 225, 227, 228, 229, EnvVolume, EnvVolumeSustain, EnvVolumeLoop, ins->volumePoints, ins->volumeValues,
         &ins->volumeCount, &ins->volumeSustainStart, &ins->volumeSustainEnd, &ins->volumeLoopStart,
         &ins->volumeLoopEnd},
        {177, 226, 230, 231, 232, EnvPan, EnvPanSustain, EnvPanLoop, ins->panPoints, ins->panValues, &ins->panCount,
         &ins->panSustainStart, &ins->panSustainEnd, &ins->panLoopStart, &ins->panLoopEnd},
    };
    for (const Envelope &e : envelopes) {
      uint8_t count = image.u8(base + e.count);
      if (count > kEnvelopePoints) count = kEnvelopePoints;
      if (count == 0) ins->flags &= ~e.on;
      *e.countOut = count;
      const uint8_t sustain = image.u8(base + e.sustain);
      *e.sustainStart = *e.sustainEnd = sustain;
      if (sustain > kEnvelopePoints - 1) ins->flags &= ~e.sustainFlag;
      *e.loopStartOut = image.u8(base + e.loopStart);
      *e.loopEndOut = image.u8(base + e.loopEnd);
      if (*e.loopEndOut > kEnvelopePoints - 1) {
        *e.loopEndOut = 0;
        ins->flags &= ~e.loopFlag;
      }
      if (*e.loopStartOut >= *e.loopEndOut) ins->flags &= ~e.loopFlag;
      for (uint32_t k = 0; k < kEnvelopePoints; ++k) {
        uint16_t position = image.le16(base + e.points + 4 * k);
        if (k > 0) position = Unwrap(position, e.positions[k - 1]);
        e.positions[k] = position;
        e.values[k] = image.u8(base + e.points + 4 * k + 2);
      }
    }
    for (uint32_t j = 12; j < 108; ++j) {
      ins->noteMap[j] = static_cast<uint8_t>(j + 1);
      const uint8_t entry = image.u8(base + 33 + j - 12);
      if (entry < sampleTotal) ins->keyboard[j] = numbers[entry];
    }

    const uint32_t sampleHeaderSize = image.le32(base + 29);
    uint32_t codes[kMaxXmSamplesPerInstrument], dataSizes[kMaxXmSamplesPerInstrument];
    for (uint32_t j = 0; j < sampleTotal; ++j) {
      if (pos + kSampleHeaderSize > size || pos + sampleHeaderSize > size) return true;
      const Image h = image.sub(pos, kSampleHeaderSize);
      pos += sampleHeaderSize;
      const uint8_t kind = h.u8(14);
      codes[j] = ((kind & 0x10) ? SampPcm16D : SampPcm8D) + ((kind & 0x20) ? 8 : 0);
      dataSizes[j] = h.le32(0);
      if (h.u8(17) == kAdpcmMark && !(kind & 0x30)) {
        codes[j] = SampAdpcm4;
        dataSizes[j] = (h.le32(0) + 1) / 2 + 16;
      }
      const uint32_t n = numbers[j];
      if (n == 0) continue;
      _MODINSTRUMENT &s = samples[n];
      uint32_t length = h.le32(0), loopStart = h.le32(4), loopLength = h.le32(8);
      if (kind & 0x10) {
        length /= 2;
        loopStart /= 2;
        loopLength /= 2;
      }
      if (kind & 0x20) {
        length /= 2;
        loopStart /= 2;
        loopLength /= 2;
      }
      uint32_t loopType = kind & 3;
      s.length = length > kMaxLength ? kMaxLength : length;
      if (loopStart >= s.length) loopType = 0;
      const uint64_t loopEnd = static_cast<uint64_t>(loopStart) + loopLength;
      s.loopEnd = static_cast<uint32_t>(loopEnd < s.length ? loopEnd : s.length);
      s.loopStart = loopStart;
      if (s.loopEnd == 0) {
        loopType = 0;
        s.loopStart = 0;
      }
      if (s.loopStart >= s.loopEnd) s.loopStart = s.loopEnd = 0;
      cadrel::CopyName(names[n], NameLength, h.data + 18, 22);
      if (loopType == 1 || loopType == 2) s.flags |= ChnLoop;
      if (loopType == 2) s.flags |= ChnPingPongLoop;
      s.volume = static_cast<uint16_t>(h.u8(12) > 64 ? 256 : h.u8(12) * 4);
      s.globalVolume = 64;
      s.fineTune = h.s8(13);
      s.relativeTone = h.s8(16);
      s.pan = h.u8(15);
      s.flags |= ChnHasPan;
      s.vibratoType = image.u8(base + 235);
      s.vibratoSweep = image.u8(base + 236);
      s.vibratoDepth = image.u8(base + 237);
      s.vibratoRate = image.u8(base + 238);
      cadrel::CopyName(s.name, sizeof(s.name), h.data + 18, 21);
    }
    for (uint32_t j = 0; j < sampleTotal; ++j) {
      const uint32_t n = numbers[j];
      if (n != 0 && dataSizes[j] != 0 && pos < size) {
        ReadSample(&samples[n], codes[j], data + pos, static_cast<uint32_t>(size - pos));
      }
      pos += dataSizes[j];
      if (pos >= size) break;
    }
  }

  // Extension chunks, each optional, in their fixed order; a refused one leaves the position at its data.
  auto chunk = [&](const char *id, uint64_t &length) {
    if (pos + 8 >= size || !image.matches(pos, id)) return false;
    length = image.le32(pos + 4);
    return true;
  };
  auto fits = [&](uint64_t length) { return pos + 8 + length <= size; };
  uint64_t length;
  if (chunk("text", length)) {
    if (length <= kMaxMessage && fits(length)) {
      songMessage = static_cast<char *>(calloc(length + 1, 1));
      if (songMessage) memcpy(songMessage, data + pos + 8, length);
      pos += length;
    }
    pos += 8;
  }
  if (chunk("MIDI", length)) {
    if (length == sizeof(midiConfig) && fits(length)) {
      memcpy(&midiConfig, data + pos + 8, sizeof(midiConfig));
      songFlags |= SongEmbeddedMidiConfig;
      pos += length;
    }
    pos += 8;
  }
  if (chunk("PNAM", length)) {
    if (length >= NameLength && length <= kMaxPatternNames && fits(length)) {
      const uint32_t count = static_cast<uint32_t>(length / NameLength);
      patternNames = static_cast<char *>(calloc(count, NameLength));
      if (patternNames) {
        memcpy(patternNames, data + pos + 8, static_cast<size_t>(count) * NameLength);
        patternNameCount = count;
      }
      pos += length;
    }
    pos += 8;
  }
  if (chunk("CNAM", length)) {
    if (length <= MaxPatternChannels * kChannelNameLength && fits(length)) {
      for (uint32_t c = 0; c < length / kChannelNameLength; ++c) {
        cadrel::CopyName(channelSettings[c].name, sizeof(channelSettings[c].name),
                         data + pos + 8 + c * kChannelNameLength, kChannelNameLength - 1);
      }
      pos += length;
    }
    pos += 8;
  }
  if (pos < size) LoadMixPlugins(data + pos, static_cast<uint32_t>(size - pos));
  return true;
}

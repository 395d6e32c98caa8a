// AMF modules of both kinds: ASYLUM (8 channels of MOD-style cells) and DSMI (patterns assembled from
// shared per-channel tracks).
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

constexpr uint32_t kAsylumPatterns = 2662;
constexpr uint32_t kAsylumPattern = 64 * 8 * 4;

}  // namespace

void CSoundFile::AMF_Unpack(_MODCOMMAND *column, const uint8_t *track, uint32_t events, uint32_t rows,
                            uint32_t channelsInRow) {
  uint8_t lastInstrument = 0;
  auto cell = [&](uint32_t r) -> _MODCOMMAND & { return column[static_cast<uint64_t>(r) * channelsInRow]; };
  for (uint32_t e = 0; e < events; ++e) {
    const uint8_t *ev = track + 3ull * e;
    const uint32_t row = ev[0];
    const uint8_t c = ev[1];
    const int8_t p = static_cast<int8_t>(ev[2]);
    if (row >= rows) break;
    _MODCOMMAND &m = cell(row);
    if (c < 0x7F) {
      m.note = static_cast<uint8_t>(c + 1);
      if (!m.instrument) m.instrument = lastInstrument;
      m.volumeCommand = VolSetVolume;
      m.volume = static_cast<uint8_t>(p);
      continue;
    }
    if (c == 0x7F) {
      const int32_t from = static_cast<int32_t>(row) + p;
      if (from >= 0 && from < static_cast<int32_t>(rows) && from != static_cast<int32_t>(row)) m = cell(from);
      continue;
    }
    if (c == 0x80) {
      lastInstrument = static_cast<uint8_t>(ev[2] + 1);
      m.instrument = lastInstrument;
      continue;
    }
    if (c == 0x83) {
      m.volumeCommand = VolSetVolume;
      m.volume = ev[2];
      continue;
    }
    const int32_t v = p;
    auto slide = [&](int32_t x) { return static_cast<uint8_t>(x < 0 ? (-x) & 0x0F : (x & 0x0F) << 4); };
    uint8_t command = CmdNone, param = ev[2];
    switch (c & 0x7F) {
      case 1: command = CmdSpeed; break;
      case 2:
      case 11:
        command = CmdVibratoVolume;
        param = slide(v);
        break;
      case 4:
        if (v < 0) {
          command = CmdPortamentoUp;
          param = static_cast<uint8_t>((-v) & 0x7F);
        } else {
          command = CmdPortamentoDown;
        }
        break;
      case 6: command = CmdTonePortamento; break;
      case 7: command = CmdTremor; break;
      case 8: command = CmdArpeggio; break;
      case 9: command = CmdVibrato; break;
      case 10:
        command = CmdTonePortaVolume;
        param = slide(v);
        break;
      case 12: command = CmdPatternBreak; break;
      case 13: command = CmdPositionJump; break;
      case 15: command = CmdRetrigger; break;
      case 16: command = CmdOffset; break;
      case 17:
        if (v) {
          command = CmdVolumeSlide;
          param = static_cast<uint8_t>(v < 0 ? ((-v) | 0xF0) : (((v & 0x0F) << 4) | 0x0F));
        }
        break;
      case 18:
      case 22:
        if (v) {
          const uint8_t base = (c & 0x7F) == 18 ? 0xF0 : 0xE0;
          command = v < 0 ? CmdPortamentoUp : CmdPortamentoDown;
          param = static_cast<uint8_t>(v < 0 ? (((-v) & 0x0F) | base) : (base | v));
        }
        break;
      case 19:
        command = CmdS3mExtended;
        param = 0xD0 | (ev[2] & 0x0F);
        break;
      case 20:
        command = CmdS3mExtended;
        param = 0xC0 | (ev[2] & 0x0F);
        break;
      case 21: command = CmdTempo; break;
      case 23:
        if (m.command != CmdNone && m.volumeCommand == VolNone) {
          m.volumeCommand = VolSetPan;
          m.volume = static_cast<uint8_t>(((v + 64) & 0x7F) >> 1);
        }
        break;
      default: break;
    }
    if (command != CmdNone) {
      m.command = command;
      m.param = param;
    }
  }
}

bool CSoundFile::ReadAMF(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr) return false;
  if (size >= 2048 && image.has(0, 25) && memcmp(data, "ASYLUM Music Format V1.0", 25) == 0) {
    const uint32_t patternCount = data[35], orderCount = data[36];
    if (size <= 4096 || patternCount < 1 || patternCount > 240 || orderCount == 0 ||
        size <= kAsylumPatterns + patternCount * kAsylumPattern)
      return false;
    type = TypeAmf0;
    channelCount = 8;
    instrumentCount = 0;
    sampleCount = 31;
    defaultTempo = 125;
    defaultSpeed = 6;
    for (uint32_t i = 0; i < MaxOrders; ++i) orders[i] = i < orderCount ? data[38 + i] : uint8_t{OrderEnd};
    for (uint32_t i = 1; i <= 64; ++i) {
      const Image r = image.sub(294 + 37ull * (i - 1), 37);
      _MODINSTRUMENT &s = samples[i];
      r.name(names[i], NameLength, 0, 22);
      s.fineTune = static_cast<int8_t>((r.u8(22) & 0x0F) * 16);
      s.volume = static_cast<uint16_t>(r.u8(23) <= 64 ? r.u8(23) * 4 : 256);
      s.globalVolume = 64;
      s.length = r.le32(25);
      const uint32_t start = r.le32(29);
      const uint64_t end = static_cast<uint64_t>(start) + r.le32(33);
      if (start < end && end <= s.length) {
        s.loopStart = start;
        s.loopEnd = static_cast<uint32_t>(end);
        s.flags |= ChnLoop;
      }
      if (i > 32 && s.length) sampleCount = i;
    }
    uint64_t pos = kAsylumPatterns;
    for (uint32_t p = 0; p < patternCount; ++p, pos += kAsylumPattern) {
      _MODCOMMAND *cells = AllocatePattern(64, 8);
      if (cells == nullptr) break;
      patterns[p] = cells;
      patternRows[p] = 64;
      const uint8_t *in = data + pos;
      for (uint32_t i = 0; i < 512; ++i, in += 4) {
        _MODCOMMAND &c = cells[i];
        if (in[0]) c.note = static_cast<uint8_t>(in[0] + 13);
        c.instrument = in[1];
        c.command = in[2] > 15 ? 0 : in[2];
        c.param = in[3];
        ConvertModCommand(&c);
      }
    }
    pos = kAsylumPatterns + static_cast<uint64_t>(patternCount) * kAsylumPattern;
    for (uint32_t i = 1; i <= 64; ++i) {
      _MODINSTRUMENT &s = samples[i];
      if (s.length == 0) continue;
      if (pos >= size) return false;
      pos += ReadSample(&s, SampPcm8S, data + pos, static_cast<uint32_t>(size - pos));
    }
    return true;
  }

  if (!image.matches(0, "AMF")) return false;
  const uint32_t version = image.u8(3), samplesInFile = image.u8(36), patternCount = image.u8(37),
                 trackCount = image.le16(38), channels = image.u8(40);
  if (version < 10 || version > 14 || samplesInFile < 1 || samplesInFile > 240 || patternCount < 1 ||
      patternCount > 240 || trackCount == 0 || channels < 4 || channels > 32)
    return false;
  image.name(names[0], NameLength, 4, 32);
  type = TypeAmf;
  channelCount = channels;
  instrumentCount = 0;
  sampleCount = samplesInFile > MaxSamples - 1 ? MaxSamples - 1 : samplesInFile;
  uint64_t pos = 41;
  if (version < 11) {
    for (uint32_t i = 0; i < 16; ++i) channelSettings[i].pan = (image.u8(pos + i) & 1) ? 48 : 208;
  } else {
    for (uint32_t i = 0; i < 32; ++i) {
      const int32_t pan = image.s8(pos + i) * 2 + 128;
      if (pan > 256) {
        channelSettings[i].flags |= ChnSurround;
        channelSettings[i].pan = 128;
      } else {
        channelSettings[i].pan = pan < 0 ? 0 : static_cast<uint32_t>(pan);
      }
    }
  }
  pos += version < 13 ? 16 : 32;
  defaultTempo = 125;
  defaultSpeed = 6;
  if (version >= 13) {
    if (image.u8(pos) >= 32) defaultTempo = image.u8(pos);
    if (image.u8(pos + 1) <= 32) defaultSpeed = image.u8(pos + 1);
    pos += 2;
  }
  uint16_t trackNumbers[MaxPatterns][32] = {};
  for (uint32_t p = 0; p < patternCount; ++p) {
    orders[p] = static_cast<uint8_t>(p);
    patternRows[p] = 64;
    if (version == 14) {
      patternRows[p] = static_cast<uint16_t>(image.le16(pos));
      pos += 2;
    }
    for (uint32_t c = 0; c < channelCount; ++c) trackNumbers[p][c] = image.le16(pos + 2ull * c);
    pos += 2ull * channelCount;
  }
  for (uint32_t i = patternCount; i < MaxOrders; ++i) orders[i] = OrderEnd;
  const uint32_t record = version == 10 ? 59 : 65;
  if (size < pos + 65ull * samplesInFile) return true;
  uint32_t dataIndex[MaxSamples] = {}, highestIndex = 0;
  for (uint32_t i = 1; i <= samplesInFile; ++i) {
    const Image r = image.sub(pos + static_cast<uint64_t>(record) * (i - 1), record);
    if (i > sampleCount) continue;
    _MODINSTRUMENT &s = samples[i];
    r.name(names[i], NameLength, 1, 32);
    r.name(s.name, sizeof(s.name), 33, 13);
    s.length = r.le32(50);
    s.baseFrequency = r.le16(54);
    s.volume = static_cast<uint16_t>(r.u8(56) * 4);
    s.globalVolume = 64;
    if (version == 10) {
      s.loopStart = r.le16(57);
      s.loopEnd = s.length;
    } else {
      s.loopStart = r.le32(57);
      s.loopEnd = r.le32(61);
    }
    const uint32_t index = r.le32(46);
    if (r.u8(0) != 0 && index < size - 1) {
      dataIndex[i] = index;
      if (index > highestIndex) highestIndex = index;
      if (static_cast<uint64_t>(s.loopStart) + 2 < s.loopEnd && s.loopEnd <= s.length) s.flags |= ChnLoop;
    }
  }
  pos += static_cast<uint64_t>(record) * samplesInFile;
  // The track map, then the real tracks one after another.
  const uint64_t map = pos;
  uint32_t realTracks = 0;
  for (uint32_t t = 0; t < trackCount; ++t) {
    if (image.le16(map + 2ull * t) > realTracks) realTracks = image.le16(map + 2ull * t);
  }
  pos += 2ull * trackCount;
  const uint8_t **trackData = nullptr;
  uint32_t *trackEvents = nullptr;
  if (realTracks) {
    trackData = static_cast<const uint8_t **>(calloc(realTracks, sizeof(*trackData)));
    trackEvents = static_cast<uint32_t *>(calloc(realTracks, sizeof(*trackEvents)));
    if (trackData == nullptr || trackEvents == nullptr) realTracks = 0;
  }
  for (uint32_t t = 0; t < realTracks; ++t) {
    const uint32_t events = image.le16(pos) | image.u8(pos + 2) << 16;
    if (image.has(pos + 3, 3ull * events)) {
      trackData[t] = data + pos + 3;
      trackEvents[t] = events;
    }
    pos += 3 + 3ull * events;
  }
  for (uint32_t p = 0; p < patternCount; ++p) {
    _MODCOMMAND *cells = AllocatePattern(patternRows[p], channelCount);
    if (cells == nullptr) break;
    patterns[p] = cells;
    for (uint32_t c = 0; c < channelCount; ++c) {
      const uint32_t t = trackNumbers[p][c];
      if (t == 0 || t > trackCount) continue;
      const uint32_t real = image.le16(map + 2ull * (t - 1));
      if (real == 0 || real > realTracks || trackData[real - 1] == nullptr) continue;
      AMF_Unpack(cells + c, trackData[real - 1], trackEvents[real - 1], patternRows[p], channelCount);
    }
  }
  free(trackData);
  free(trackEvents);
  for (uint32_t index = 1; index <= highestIndex && pos < size; ++index) {
    for (uint32_t i = 1; i <= sampleCount; ++i) {
      if (dataIndex[i] != index) continue;
      pos += ReadSample(&samples[i], SampPcm8U, data + pos, static_cast<uint32_t>(size - pos));
      break;
    }
  }
  return true;
}

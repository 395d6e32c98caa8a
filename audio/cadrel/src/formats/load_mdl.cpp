// MDL (Digitrakker) modules: chunks; patterns refer to a shared pool of packed tracks; instruments map
// note ranges to samples and carry envelopes; sample data may be bit-packed.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

constexpr uint32_t kMaxMdlChannels = 32;
constexpr uint32_t kSampleRecord = 59;
constexpr uint32_t kMapEntry = 14;
constexpr uint32_t kEnvelope = 33;
constexpr uint32_t kEnvelopePoints = 15;

}  // namespace

void CSoundFile::ConvertMDLCommand(_MODCOMMAND *cell, uint32_t effect, uint32_t p) const {
  uint32_t command = CmdNone, param = p & 0xFF;
  switch (effect) {
    case 0x01: command = CmdPortamentoUp; break;
    case 0x02: command = CmdPortamentoDown; break;
    case 0x03: command = CmdTonePortamento; break;
    case 0x04: command = CmdVibrato; break;
    case 0x05: command = CmdArpeggio; break;
    case 0x07: command = p < 32 ? CmdSpeed : CmdTempo; break;
    case 0x08:
      command = CmdPanning;
      param = (p * 2) & 0xFF;
      break;
    case 0x0B: command = CmdPositionJump; break;
    case 0x0C: command = CmdGlobalVolume; break;
    case 0x0D:
      command = CmdPatternBreak;
      param = ((p >> 4) & 0x0F) * 10 + (p & 0x0F);
      break;
    case 0x0E:
      switch (p & 0xF0) {
        case 0x10:
          if (p & 0x0F) {
            command = CmdPanningSlide;
            param = (p + 0xF0) & 0xFF;
          }
          break;
        case 0x20:
          if (p & 0x0F) {
            command = CmdPanningSlide;
            param = ((p << 4) & 0xFF) + 0x0F;
          }
          break;
        case 0x30:
          command = CmdS3mExtended;
          param = 0x10 + (p & 0x0F);
          break;
        case 0x40:
          command = CmdS3mExtended;
          param = 0x30 + (p & 0x0F);
          break;
        case 0x60:
          command = CmdS3mExtended;
          param = 0xB0 + (p & 0x0F);
          break;
        case 0x70:
          command = CmdS3mExtended;
          param = 0x40 + (p & 0x0F);
          break;
        case 0x90:
          command = CmdRetrigger;
          param = p & 0x0F;
          break;
        case 0xA0:
          command = CmdGlobalVolumeSlide;
          param = (p << 4) & 0xFF;
          break;
        case 0xB0:
          command = CmdGlobalVolumeSlide;
          param = p & 0x0F;
          break;
        case 0xF0:
          command = CmdS3mExtended;
          param = 0xA0 + ((p >> 8) & 0x0F);
          break;
        case 0x50:
        case 0x80:
        case 0xC0:
        case 0xD0:
        case 0xE0: command = CmdS3mExtended; break;
        default: break;
      }
      break;
    case 0x0F: command = CmdSpeed; break;
    case 0x10:
      if ((p & 0xF0) == 0xE0) break;
      command = CmdVolumeSlide;
      param = (p & 0xF0) == 0xF0 ? ((p << 4) & 0xFF) + 0x0F : (p >> 2) & 0xFF;
      break;
    case 0x20:
      if ((p & 0xF0) == 0xE0) break;
      command = CmdVolumeSlide;
      param = (p & 0xF0) == 0xF0 ? p & 0xFF : (p >> 2) & 0xFF;
      break;
    case 0x30: command = CmdRetrigger; break;
    case 0x40: command = CmdTremolo; break;
    case 0x50: command = CmdTremor; break;
    case 0xEF:
      command = CmdOffset;
      param = p > 255 ? 255 : p;
      break;
    default: break;
  }
  if (command == CmdNone) return;
  cell->command = static_cast<uint8_t>(command);
  cell->param = static_cast<uint8_t>(param);
}

void CSoundFile::UnpackMDLTrack(_MODCOMMAND *column, uint32_t channelsInRow, uint32_t rows, uint32_t track,
                                const uint8_t *tracks, uint32_t length) {
  const Image image(tracks, length);
  // tracks: the TR chunk after its count; each track is a u16 byte length and its bytes.
  uint64_t pos = 0;
  for (uint32_t t = 1; t < track; ++t) {
    if (!image.has(pos, 2)) return;
    pos += 2ull + image.le16(pos);
  }
  if (!image.has(pos, 2)) return;
  const uint64_t end = pos + 2 + image.le16(pos);
  if (end > length) return;
  pos += 2;
  uint32_t row = 0;
  auto cell = [&](uint32_t r) -> _MODCOMMAND & { return column[static_cast<uint64_t>(r) * channelsInRow]; };
  while (pos < end && row < rows) {
    const uint8_t b = tracks[pos++];
    const uint32_t x = b >> 2;
    switch (b & 3) {
      case 0: row += x + 1; break;
      case 1:
        for (uint32_t k = 0; k <= x && row < rows; ++k, ++row) {
          if (row > 0) cell(row) = cell(row - 1);
        }
        break;
      case 2:
        if (x < row) cell(row) = cell(x);
        ++row;
        break;
      default: {
        const uint32_t need = ((x & 1) ? 1 : 0) + ((x & 2) ? 1 : 0) + ((x & 4) ? 1 : 0) + ((x & 8) ? 1 : 0) +
                              ((x & 16) ? 1 : 0) + ((x & 32) ? 1 : 0);
        if (pos + need > end) return;
        _MODCOMMAND c{};
        uint8_t effects = 0, p1 = 0, p2 = 0;
        if (x & 1) {
          const uint8_t note = tracks[pos++];
          c.note = note >= 1 && note <= 107 ? static_cast<uint8_t>(note + 12) : note;
        }
        if (x & 2) c.instrument = tracks[pos++];
        if (x & 4) {
          const uint8_t v = tracks[pos++];
          if (v) {
            c.volumeCommand = VolSetVolume;
            c.volume = static_cast<uint8_t>((v + 1) >> 2);
          }
        }
        if (x & 8) effects = tracks[pos++];
        if (x & 16) p1 = tracks[pos++];
        if (x & 32) p2 = tracks[pos++];
        uint32_t e1 = effects & 0x0F, e2 = effects >> 4, q1 = p1;
        if (e1 == 0x0E && p1 >= 0xF0 && e2 == 0) {
          e1 = 0xEF;
          q1 = static_cast<uint32_t>((p1 & 0x0F) << 8) | p2;
          p2 = 0;
        }
        ConvertMDLCommand(&c, e1, q1);
        if (c.command != CmdSpeed && c.command != CmdTempo && c.command != CmdPatternBreak) {
          ConvertMDLCommand(&c, e2 * 16, p2);
        }
        cell(row) = c;
        ++row;
        break;
      }
    }
  }
}

bool CSoundFile::ReadMDL(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "DMDL") || (data[4] >> 4) > 1) return false;
  sampleCount = instrumentCount = 0;
  uint16_t tracksOf[MaxPatterns][kMaxMdlChannels] = {};
  uint32_t patternCount = 0, trackCount = 0;
  const uint8_t *trackData = nullptr;
  uint32_t trackLength = 0;
  uint8_t packing[MaxSamples] = {};
  uint8_t volumeEnvelopeOf[MaxInstruments] = {}, panEnvelopeOf[MaxInstruments] = {};
  const uint8_t *volumeEnvelopes = nullptr, *panEnvelopes = nullptr;
  uint32_t volumeEnvelopeCount = 0, panEnvelopeCount = 0;
  uint64_t pos = 5;
  bool first = true;
  for (;;) {
    if (!image.has(pos, 6)) break;
    const uint64_t length = image.le32(pos + 2);
    if (!image.has(pos + 6, length)) break;
    first = false;
    const uint64_t at = pos + 6;
    const Image chunk = image.sub(at, length);
    const char a = static_cast<char>(data[pos]), b = static_cast<char>(data[pos + 1]);
    pos = at + length;
    if (a == 'I' && b == 'N') {
      cadrel::CopyName(names[0], NameLength, chunk.data, length < 32 ? length : 32);
      restartPos = chunk.le16(54);
      defaultGlobalVolume = chunk.u8(56);
      defaultSpeed = chunk.u8(57);
      defaultTempo = chunk.u8(58);
      channelCount = 0;
      for (uint32_t c = 0; c < 32; ++c) {
        const uint8_t v = chunk.u8(59 + c);
        channelSettings[c].volume = 64;
        channelSettings[c].pan = (v & 0x7F) * 2u;
        if (v & 0x80) {
          channelSettings[c].flags |= ChnMute;
        } else {
          channelCount = c + 1;
        }
      }
      if (channelCount == 0) channelCount = 4;
      const uint32_t count = chunk.le16(52);
      chunk.copy(orders, 91, count < MaxOrders ? count : MaxOrders);
    } else if (a == 'M' && b == 'E' && length > 0 && songMessage == nullptr) {
      songMessage = static_cast<char *>(malloc(length));
      if (songMessage) {
        memcpy(songMessage, chunk.data, length);
        songMessage[length - 1] = 0;
      }
    } else if (a == 'P' && b == 'A') {
      const uint32_t count = chunk.u8(0) > MaxPatterns ? uint32_t{MaxPatterns} : chunk.u8(0);
      uint64_t q = 1;
      for (uint32_t p = 0; p < count; ++p) {
        const uint32_t channels = chunk.u8(q);
        if (channels > kMaxMdlChannels || !chunk.has(q, 18 + 2ull * channels)) break;
        patternRows[p] = static_cast<uint16_t>(chunk.u8(q + 1) + 1);
        if (channels > channelCount) channelCount = channels;
        for (uint32_t c = 0; c < channels; ++c) tracksOf[p][c] = chunk.le16(q + 18 + 2ull * c);
        q += 18 + 2ull * channels;
        patternCount = p + 1;
      }
    } else if (a == 'T' && b == 'R' && trackData == nullptr) {
      trackCount = chunk.le16(0);
      trackData = chunk.data + (length >= 2 ? 2 : length);
      trackLength = static_cast<uint32_t>(length >= 2 ? length - 2 : 0);
    } else if (a == 'I' && b == 'I') {
      const uint32_t count = chunk.u8(0);
      uint64_t q = 1;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t number = chunk.u8(q), entries = chunk.u8(q + 1);
        if (number == 0 || number >= MaxInstruments || !chunk.has(q, 34 + static_cast<uint64_t>(kMapEntry) * entries))
          break;
        if (number > instrumentCount) instrumentCount = number;
        _INSTRUMENTHEADER *ins = instruments[number];
        if (ins == nullptr) {
          ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
          if (ins == nullptr) break;
          instruments[number] = ins;
        }
        cadrel::CopyName(ins->name, sizeof(ins->name), chunk.data + q + 2, 31);
        ins->pitchPanCentre = 60;
        ins->globalVolume = 64;
        uint32_t note = 12;
        for (uint32_t e = 0; e < entries; ++e) {
          const uint8_t *m = chunk.data + q + 34 + kMapEntry * e;
          const uint32_t last = m[1] + 11u;
          for (; note <= last && note < 120; ++note) {
            ins->noteMap[note] = static_cast<uint8_t>(note + 1);
            if (m[0] < MaxSamples) {
              ins->keyboard[note] = m[0];
              _MODINSTRUMENT &s = samples[m[0]];
              s.volume = m[2];
              s.pan = static_cast<uint16_t>(m[4] * 2);
              s.vibratoRate = m[8];
              s.vibratoDepth = m[9];
              s.vibratoSweep = m[10];
              s.vibratoType = m[11];
            }
          }
          const uint32_t fade = m[6] | m[7] << 8;
          ins->fadeOut = fade == 0xFFFF ? 0 : fade;
          if (m[3] & 0x80) {
            ins->flags |= EnvVolume;
            volumeEnvelopeOf[number] = static_cast<uint8_t>((m[3] & 0x3F) + 1);
          }
          if (m[5] & 0x80) {
            ins->flags |= EnvPan;
            panEnvelopeOf[number] = static_cast<uint8_t>((m[5] & 0x3F) + 1);
          }
        }
        q += 34 + static_cast<uint64_t>(kMapEntry) * entries;
      }
      for (uint32_t i = 1; i <= instrumentCount; ++i) {
        if (instruments[i] == nullptr)
          instruments[i] = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
      }
    } else if (a == 'I' && b == 'S') {
      const uint32_t count = chunk.u8(0);
      for (uint32_t k = 0; k < count; ++k) {
        const uint64_t r = 1 + static_cast<uint64_t>(kSampleRecord) * k;
        if (!chunk.has(r, kSampleRecord)) break;
        const uint32_t number = chunk.u8(r);
        if (number == 0 || number >= MaxSamples) break;
        _MODINSTRUMENT &s = samples[number];
        cadrel::CopyName(names[number], NameLength, chunk.data + r + 1, 32);
        cadrel::CopyName(s.name, sizeof(s.name), chunk.data + r + 33, 8);
        s.baseFrequency = chunk.le32(r + 41);
        s.length = chunk.le32(r + 45);
        s.loopStart = chunk.le32(r + 49);
        const uint64_t loopEnd = static_cast<uint64_t>(s.loopStart) + chunk.le32(r + 53);
        s.loopEnd = static_cast<uint32_t>(loopEnd > 0xFFFFFFFFu ? 0xFFFFFFFFu : loopEnd);
        if (s.loopEnd > s.loopStart) s.flags |= ChnLoop;
        const uint8_t flags = chunk.u8(r + 58);
        if (flags & 1) {
          s.flags |= Chn16Bit;
          s.length /= 2;
          s.loopStart /= 2;
          s.loopEnd /= 2;
        }
        if (flags & 2) s.flags |= ChnPingPongLoop;
        packing[number] = (flags >> 2) & 3;
        s.globalVolume = 64;
        if (number > sampleCount) sampleCount = number;
      }
    } else if (a == 'S' && b == 'A') {
      uint64_t q = 0;
      for (uint32_t i = 1; i <= sampleCount; ++i) {
        _MODINSTRUMENT &s = samples[i];
        if (s.length == 0 || s.data != nullptr || packing[i] == 3) continue;
        const bool wide = s.flags & Chn16Bit;
        if (packing[i] == 0) {
          if (q >= length) break;
          q += ReadSample(&s, wide ? SampPcm16S : SampPcm8S, chunk.data + q, static_cast<uint32_t>(length - q));
        } else {
          const uint64_t bytes = chunk.le32(q);
          if (bytes >= 5 && chunk.has(q + 4, bytes)) {
            ReadSample(&s, wide ? SampMdl16 : SampMdl8, chunk.data + q + 4, static_cast<uint32_t>(bytes));
          }
          q += 4 + bytes;
        }
      }
    } else if (a == 'V' && b == 'E') {
      volumeEnvelopeCount = chunk.u8(0);
      volumeEnvelopes = chunk.data + 1;
      if (static_cast<uint64_t>(volumeEnvelopeCount) * kEnvelope > chunk.left(1))
        volumeEnvelopeCount = static_cast<uint32_t>(chunk.left(1) / kEnvelope);
    } else if (a == 'P' && b == 'E') {
      panEnvelopeCount = chunk.u8(0);
      panEnvelopes = chunk.data + 1;
      if (static_cast<uint64_t>(panEnvelopeCount) * kEnvelope > chunk.left(1))
        panEnvelopeCount = static_cast<uint32_t>(chunk.left(1) / kEnvelope);
    }
  }
  if (first) return false;
  if (channelCount > kMaxMdlChannels) channelCount = kMaxMdlChannels;
  if (channelCount == 0) channelCount = 4;

  if (patternCount && trackData && trackCount && channelCount) {
    for (uint32_t p = 0; p < patternCount; ++p) {
      _MODCOMMAND *cells = AllocatePattern(patternRows[p], channelCount);
      if (cells == nullptr) break;
      patterns[p] = cells;
      for (uint32_t c = 0; c < channelCount; ++c) {
        const uint32_t track = tracksOf[p][c];
        if (track >= 1 && track <= trackCount)
          UnpackMDLTrack(cells + c, channelCount, patternRows[p], track, trackData, trackLength);
      }
    }
  }

  // An envelope: points from x = 1, each later one step further; its count ends at the first zero step.
  auto envelope = [&](const uint8_t *env, uint16_t *points, uint8_t *values, uint8_t &count) {
    uint32_t x = 1;
    count = kEnvelopePoints;
    for (uint32_t k = 0; k < kEnvelopePoints; ++k) {
      const uint8_t step = env[1 + 2 * k];
      if (k > 0) x += step;
      points[k] = static_cast<uint16_t>(x);
      values[k] = env[2 + 2 * k];
      if (step == 0 && count == kEnvelopePoints) count = static_cast<uint8_t>(k + 1);
    }
  };
  for (uint32_t i = 1; i <= instrumentCount; ++i) {
    _INSTRUMENTHEADER *ins = instruments[i];
    if (ins == nullptr) continue;
    for (uint32_t k = 0; k < volumeEnvelopeCount && volumeEnvelopeOf[i]; ++k) {
      const uint8_t *env = volumeEnvelopes + kEnvelope * k;
      if (env[0] + 1u != volumeEnvelopeOf[i]) continue;
      envelope(env, ins->volumePoints, ins->volumeValues, ins->volumeCount);
      ins->volumeSustainStart = ins->volumeSustainEnd = env[31] & 0x0F;
      if (env[31] & 0x10) ins->flags |= EnvVolumeSustain;
      if (env[31] & 0x20) ins->flags |= EnvVolumeLoop;
      ins->volumeLoopStart = env[32] & 0x0F;
      ins->volumeLoopEnd = env[32] >> 4;
      break;
    }
    for (uint32_t k = 0; k < panEnvelopeCount && panEnvelopeOf[i]; ++k) {
      const uint8_t *env = panEnvelopes + kEnvelope * k;
      if (env[0] + 1u != panEnvelopeOf[i]) continue;
      envelope(env, ins->panPoints, ins->panValues, ins->panCount);
      if (env[31] & 0x10) ins->flags |= EnvPanSustain;
      if (env[31] & 0x20) ins->flags |= EnvPanLoop;
      ins->panLoopStart = env[32] & 0x0F;
      ins->panLoopEnd = env[32] >> 4;
      break;
    }
  }
  songFlags |= SongLinearSlides;
  type = TypeMdl;
  return true;
}

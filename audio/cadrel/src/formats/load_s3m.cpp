// S3M modules, and the letter-effect converters S3M and IT share.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"
#include "module_layouts.h"

using cadrel::Image;
using namespace cadrel::s3m_layout;

namespace {

constexpr uint32_t kMaxS3mSamples = 239;
constexpr uint32_t kPanTableFlag = 252;
constexpr uint32_t kMaxLength = 16000000;

// Letters A..Z to model commands.
constexpr uint8_t kLetterCommands[27] = {
    CmdNone,           CmdSpeed,         CmdPositionJump,    CmdPatternBreak,      CmdVolumeSlide,
    CmdPortamentoDown, CmdPortamentoUp,  CmdTonePortamento,  CmdVibrato,           CmdTremor,
    CmdArpeggio,       CmdVibratoVolume, CmdTonePortaVolume, CmdChannelVolume,     CmdChannelVolumeSlide,
    CmdOffset,         CmdPanningSlide,  CmdRetrigger,       CmdTremolo,           CmdS3mExtended,
    CmdTempo,          CmdFineVibrato,   CmdGlobalVolume,    CmdGlobalVolumeSlide, CmdPanning,
    CmdPanbrello,      CmdMidiMacro,
};

constexpr uint32_t Letter(char c) { return static_cast<uint32_t>(c - 'A' + 1); }

}  // namespace

void CSoundFile::S3MConvert(_MODCOMMAND *cell, bool it) const {
  const uint8_t letter = cell->command;
  cell->command = letter <= 26 ? kLetterCommands[letter] : static_cast<uint8_t>(CmdNone);
  if (letter == Letter('C') && !it) cell->param = static_cast<uint8_t>((cell->param >> 4) * 10 + (cell->param & 0x0F));
}

uint32_t CSoundFile::S3MSaveConvert(uint32_t *command, uint32_t *param, bool it) const {
  uint32_t p = *param, letter = 0;
  const bool exactItOrXm = type == TypeIt || type == TypeXm;
  switch (*command) {
    case CmdArpeggio: letter = Letter('J'); break;
    case CmdPortamentoUp:
    case CmdPortamentoDown:
      letter = *command == CmdPortamentoUp ? Letter('F') : Letter('E');
      if (p >= 0xE0 && (type & (TypeMod | TypeXm))) p = 0xDF;
      break;
    case CmdTonePortamento: letter = Letter('G'); break;
    case CmdVibrato: letter = Letter('H'); break;
    case CmdTonePortaVolume: letter = Letter('L'); break;
    case CmdVibratoVolume: letter = Letter('K'); break;
    case CmdTremolo: letter = Letter('R'); break;
    case CmdPanning:
      letter = Letter('X');
      if (it && !exactItOrXm) {
        if (p == 0xA4) {
          letter = Letter('S');
          p = 0x91;
        } else if (p > 0x80) {
          letter = 0;
        } else {
          p = p * 2 > 0xFF ? 0xFF : p * 2;
        }
      } else if (!it && exactItOrXm) {
        p >>= 1;
      }
      break;
    case CmdOffset: letter = Letter('O'); break;
    case CmdVolumeSlide: letter = Letter('D'); break;
    case CmdPositionJump: letter = Letter('B'); break;
    case CmdPatternBreak:
      letter = Letter('C');
      if (!it) p = ((p / 10) << 4) + p % 10;
      break;
    case CmdRetrigger: letter = Letter('Q'); break;
    case CmdSpeed: letter = Letter('A'); break;
    case CmdTempo: letter = Letter('T'); break;
    case CmdTremor: letter = Letter('I'); break;
    case CmdModExtended: {
      const uint32_t x = p & 0x0F;
      switch (p >> 4) {
        case 0x0: letter = 0; break;
        case 0x1:
          letter = Letter('F');
          p = 0xF0 + x;
          break;
        case 0x2:
          letter = Letter('E');
          p = 0xF0 + x;
          break;
        case 0x3:
          letter = Letter('S');
          p = 0x10 + x;
          break;
        case 0x4:
          letter = Letter('S');
          p = 0x30 + x;
          break;
        case 0x5:
          letter = Letter('S');
          p = 0x20 + x;
          break;
        case 0x6:
          letter = Letter('S');
          p = 0xB0 + x;
          break;
        case 0x7:
          letter = Letter('S');
          p = 0x40 + x;
          break;
        case 0x9:
          letter = Letter('Q');
          p = x;
          break;
        case 0xA:
          letter = x ? Letter('D') : 0;
          p = (x << 4) + 0x0F;
          break;
        case 0xB:
          letter = x ? Letter('D') : 0;
          p = 0xF0 + x;
          break;
        default: letter = Letter('S'); break;
      }
      break;
    }
    case CmdS3mExtended: letter = Letter('S'); break;
    case CmdChannelVolume: letter = Letter('M'); break;
    case CmdChannelVolumeSlide: letter = Letter('N'); break;
    case CmdGlobalVolume: letter = Letter('V'); break;
    case CmdGlobalVolumeSlide: letter = Letter('W'); break;
    case CmdFineVibrato: letter = Letter('U'); break;
    case CmdPanbrello: letter = Letter('Y'); break;
    case CmdExtraFinePorta: {
      const uint32_t x = p & 0x0F;
      if (x == 0) break;
      switch (p >> 4) {
        case 0x1:
          letter = Letter('F');
          p = 0xE0 + x;
          break;
        case 0x2:
          letter = Letter('E');
          p = 0xE0 + x;
          break;
        case 0x9: letter = Letter('S'); break;
        default: break;
      }
      break;
    }
    case CmdPanningSlide: letter = Letter('P'); break;
    case CmdMidiMacro: letter = Letter('Z'); break;
    default: break;
  }
  if (letter == 0) p = 0;
  *command = letter;
  *param = p;
  return letter;
}

bool CSoundFile::ReadS3M(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size <= 240 || !image.matches(44, "SCRM")) return false;
  type = TypeS3m;
  memset(names, 0, sizeof(names));
  cadrel::CopyName(names[0], NameLength, data, 28);

  const uint8_t speedByte = image.u8(49), tempoByte = image.u8(50), volumeByte = image.u8(48);
  defaultSpeed = speedByte == 0 ? 6 : speedByte > 31 ? 31 : speedByte;
  defaultTempo = tempoByte < 40 ? 40 : tempoByte > 240 ? 240 : tempoByte;
  defaultGlobalVolume = (volumeByte == 0 || volumeByte > 64) ? 256 : volumeByte * 4u;
  songPreAmp = image.u8(51) & 0x7F;

  channelCount = 4;
  for (uint32_t i = 0; i < 32; ++i) {
    ChannelSettings &c = channelSettings[i];
    c.pan = 128;
    c.volume = 64;
    c.flags = ChnMute;
    const uint8_t b = image.u8(64 + i);
    if (b == 0xFF) continue;
    channelCount = i + 1;
    c.flags = 0;
    c.pan = (b & 8) ? 0xC0 : 0x40;
  }
  if (channelCount < 4) channelCount = 4;
  const uint16_t headerFlags = image.le16(38);
  if (image.le16(40) < 0x1320 || (headerFlags & 0x40)) songFlags |= SongFastVolumeSlides;

  const uint32_t storedOrders = image.le16(32);
  const uint32_t orderCount = storedOrders == 0 ? 1 : storedOrders > MaxOrders ? MaxOrders : storedOrders;
  image.copy(orders, kHeaderSize, orderCount);
  uint64_t pos = kHeaderSize + orderCount;
  if ((orderCount & 1) && image.u8(pos) == 0xFF) ++pos;

  // Every parapointer the header names, instruments first; the pattern pointers follow all stored ones.
  const uint32_t storedSamples = image.le16(34), storedPatterns = image.le16(36);
  sampleCount = storedSamples > kMaxS3mSamples ? kMaxS3mSamples : storedSamples;
  const uint32_t patternCount = storedPatterns > MaxPatterns ? MaxPatterns : storedPatterns;
  uint16_t pointers[kMaxS3mSamples + MaxPatterns];
  for (uint32_t i = 0; i < sampleCount; ++i) pointers[i] = image.le16(pos + 2ull * i);
  for (uint32_t p = 0; p < patternCount; ++p) pointers[sampleCount + p] = image.le16(pos + 2ull * (storedSamples + p));
  const uint64_t panTable = pos + 2ull * (storedSamples + storedPatterns);
  if (sampleCount + patternCount > 0 && image.u8(53) == kPanTableFlag) {
    for (uint32_t i = 0; i < 32; ++i) {
      const uint8_t b = image.u8(panTable + i);
      if (b & 0x20) channelSettings[i].pan = ((b & 0x0F) << 4) + 8u;
    }
  }

  uint8_t packing[kMaxS3mSamples + 1] = {}, sampleFlags[kMaxS3mSamples + 1] = {};
  uint64_t dataOffset[kMaxS3mSamples + 1] = {};
  for (uint32_t k = 1; k <= sampleCount; ++k) {
    const uint64_t at = 16ull * pointers[k - 1];
    if (pointers[k - 1] == 0 || !image.has(at, kSampleHeaderSize)) continue;
    const uint8_t *h = data + at;
    _MODINSTRUMENT &s = samples[k];
    cadrel::CopyName(s.name, sizeof(s.name), h + 1, 12);
    cadrel::CopyName(names[k], NameLength, h + 48, 28);
    packing[k] = h[30];
    sampleFlags[k] = h[31];
    if (h[0] != 1 || h[78] != 'R' || h[79] != 'S') continue;
    const Image hdr(h, kSampleHeaderSize);
    s.length = hdr.le32(16) > kMaxLength ? kMaxLength : hdr.le32(16);
    if (s.length < 4) s.length = 0;
    s.loopStart = hdr.le32(20);
    if (s.length > 0 && s.loopStart > s.length - 1) s.loopStart = s.length - 1;
    s.loopEnd = hdr.le32(24) > kMaxLength ? kMaxLength : hdr.le32(24);
    if (s.loopEnd < 4) s.loopEnd = 0;
    if (s.loopEnd > s.length) s.loopEnd = s.length;
    s.volume = static_cast<uint16_t>(4 * (h[28] > 64 ? 64 : h[28]));
    s.globalVolume = 64;
    if (h[31] & 1) s.flags |= ChnLoop;
    uint32_t rate = hdr.le32(32);
    if (rate == 0) rate = 8363;
    s.baseFrequency = rate < 1024 ? 1024 : rate;
    s.pan = 128;
    const uint32_t pointer = static_cast<uint32_t>(h[13]) << 16 | hdr.le16(14);
    dataOffset[k] = 16ull * pointer;
    if (dataOffset[k] > size) dataOffset[k] = 16ull * (pointer & 0xFFFF);
    if (s.loopStart >= s.loopEnd || s.loopEnd - s.loopStart < 8) s.loopStart = s.loopEnd = 0;
  }

  for (uint32_t p = 0; p < patternCount; ++p) {
    const uint64_t at = 16ull * pointers[sampleCount + p];
    if (at + 64 > size) continue;
    patternRows[p] = kRows;
    const uint32_t packed = image.le16(at);
    if (packed == 0 || at + 2 + packed > static_cast<uint64_t>(size) - 6) continue;
    _MODCOMMAND *cells = AllocatePattern(kRows, channelCount);
    if (cells == nullptr) continue;
    patterns[p] = cells;
    _MODCOMMAND ignored;
    uint64_t q = at + 2;
    const uint64_t end = at + 2 + packed;
    uint32_t row = 0;
    while (row < kRows && q < end) {
      const uint8_t b = data[q++];
      if (b == 0) {
        ++row;
        continue;
      }
      const uint32_t channel = b & 0x1F;
      _MODCOMMAND &c = channel < channelCount ? cells[row * channelCount + channel] : ignored;
      const uint32_t need = ((b & 0x20) ? 2 : 0) + ((b & 0x40) ? 1 : 0) + ((b & 0x80) ? 2 : 0);
      if (q + need > end) break;
      if (b & 0x20) {
        const uint8_t note = data[q++];
        c.note = note <= 239 ? static_cast<uint8_t>(12 * (note >> 4) + (note & 0x0F) + 13) : note == 255 ? 0 : note;
        c.instrument = data[q++];
      }
      if (b & 0x40) {
        const uint8_t v = data[q++];
        if (v >= 128 && v <= 192) {
          c.volumeCommand = VolSetPan;
          c.volume = static_cast<uint8_t>(v - 128);
        } else {
          c.volumeCommand = VolSetVolume;
          c.volume = v > 64 ? 64 : v;
        }
      }
      if (b & 0x80) {
        c.command = data[q++];
        c.param = data[q++];
        if (c.command) S3MConvert(&c, false);
      }
    }
  }

  const bool signedSamples = image.le16(42) == 1;
  for (uint32_t k = 1; k <= sampleCount; ++k) {
    _MODINSTRUMENT &s = samples[k];
    if (s.length == 0 || dataOffset[k] == 0 || dataOffset[k] >= size) continue;
    uint32_t code;
    if (packing[k] == 4) {
      code = SampAdpcm4;
    } else {
      code = signedSamples ? SampPcm8S : SampPcm8U;
      if (sampleFlags[k] & 4) code += 5;
      if (sampleFlags[k] & 2) code |= 8;
    }
    ReadSample(&s, code, data + dataOffset[k], static_cast<uint32_t>(size - dataOffset[k]));
  }
  minPeriod = 64;
  maxPeriod = 0x7FFF;
  if (headerFlags & 0x10) songFlags |= SongAmigaLimits;
  return true;
}

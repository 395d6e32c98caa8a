// STM (Scream Tracker 2) modules: 31 samples, 4-channel patterns of packed 4-byte cells, sample data at
// paragraph offsets.
#include <strings.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

constexpr uint32_t kPatternStart = 1168;
constexpr uint32_t kPatternBytes = 1024;
constexpr uint8_t kStmCommands[16] = {CmdNone,
                                      CmdSpeed,
                                      CmdPositionJump,
                                      CmdPatternBreak,
                                      CmdVolumeSlide,
                                      CmdPortamentoDown,
                                      CmdPortamentoUp,
                                      CmdTonePortamento,
                                      CmdVibrato,
                                      CmdTremor,
                                      CmdArpeggio,
                                      CmdVibratoVolume,
                                      CmdTonePortaVolume,
                                      CmdNone,
                                      CmdNone,
                                      CmdNone};

}  // namespace

bool CSoundFile::ReadSTM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 1167) return false;
  if (strncasecmp(reinterpret_cast<const char *>(data + 20), "!SCREAM!", 8) != 0 &&
      strncasecmp(reinterpret_cast<const char *>(data + 20), "BMOD2STM", 8) != 0)
    return false;
  if (data[28] != 0x1A || data[29] != 2) return false;
  type = TypeStm;
  sampleCount = 31;
  channelCount = 4;
  instrumentCount = 0;
  minPeriod = 64;
  maxPeriod = 0x7FFF;
  defaultTempo = 125;
  defaultSpeed = data[32] >> 4 ? data[32] >> 4 : 1;
  defaultGlobalVolume = data[34] * 4u > 256 ? 256 : data[34] * 4u;
  cadrel::CopyName(names[0], NameLength, data, 20);
  uint32_t offsets[32] = {};
  for (uint32_t i = 1; i <= 31; ++i) {
    const uint64_t r = 48 + 32ull * (i - 1);
    _MODINSTRUMENT &s = samples[i];
    cadrel::CopyName(names[i], NameLength, data + r, 12);
    cadrel::CopyName(s.name, sizeof(s.name), data + r, 13);
    offsets[i] = image.le16(r + 14) * 16u;
    s.length = image.le16(r + 16);
    const uint8_t volume = image.u8(r + 22);
    if (s.length < 4 || volume == 0) s.length = 0;
    s.loopStart = image.le16(r + 18);
    s.loopEnd = image.le16(r + 20);
    if (s.loopEnd > s.loopStart && s.loopEnd != 0xFFFF) s.flags |= ChnLoop;
    s.volume = static_cast<uint16_t>(volume * 4 > 256 ? 256 : volume * 4);
    s.baseFrequency = image.le16(r + 24);
    s.globalVolume = 64;
  }
  image.copy(orders, 1040, 128);
  for (uint8_t &o : orders) {
    if (o > 98) o = OrderEnd;
  }
  static const uint32_t kPans[4] = {192, 64, 192, 64};
  for (uint32_t i = 0; i < 4; ++i) {
    channelSettings[i].pan = kPans[i];
    channelSettings[i].volume = 64;
    channelSettings[i].flags = 0;
  }

  const uint32_t patternCount = data[33];
  uint64_t pos = kPatternStart;
  if (patternCount != 0 && size < kPatternStart + kPatternBytes) return true;
  for (uint32_t p = 0; p < patternCount && p < MaxPatterns; ++p) {
    if (pos + kPatternBytes > size) return true;
    patternRows[p] = 64;
    _MODCOMMAND *cells = AllocatePattern(64, 4);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    const uint8_t *in = data + pos;
    for (uint32_t i = 0; i < 256; ++i, in += 4) {
      _MODCOMMAND &c = cells[i];
      if (in[1] >> 3) c.instrument = in[1] >> 3;
      if (in[0] <= 0xFB) {
        c.note = static_cast<uint8_t>((in[0] >> 4) * 12 + (in[0] & 0x0F) + 37);
      } else if (in[0] == 0xFC || in[0] == 0xFE) {
        c.note = NoteValueCut;
      }
      const uint32_t volume = (in[1] & 7) + ((in[2] & 0xF0) >> 1);
      if (volume <= 64) {
        c.volumeCommand = VolSetVolume;
        c.volume = static_cast<uint8_t>(volume);
      }
      c.command = kStmCommands[in[2] & 0x0F];
      c.param = c.command == CmdNone ? 0 : in[3];
      if (c.command == CmdSpeed) c.param = in[3] >> 4;
      if (c.command == CmdPatternBreak) c.param = static_cast<uint8_t>((in[3] >> 4) * 10 + (in[3] & 0x0F));
    }
    pos += kPatternBytes;
  }

  for (uint32_t i = 1; i <= 31; ++i) {
    pos = (pos + 15) & ~uint64_t(15);
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0) continue;
    if (offsets[i] >= kPatternStart && static_cast<uint64_t>(offsets[i]) + s.length <= size) pos = offsets[i];
    if (pos < size) pos += ReadSample(&s, SampPcm8S, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}

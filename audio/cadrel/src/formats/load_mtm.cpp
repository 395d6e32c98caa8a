// MTM (MultiTracker) modules: patterns assembled from a pool of 64-row tracks, a comment, unsigned samples.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

bool CSoundFile::ReadMTM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 255 || !image.matches(0, "MTM")) return false;
  const uint32_t tracks = image.le16(24), lastPattern = image.u8(26), lastOrder = image.u8(27),
                 commentLength = image.le16(28), samplesInFile = image.u8(30), channels = image.u8(33);
  if (tracks == 0 || lastPattern == 0 || lastPattern > 240 || samplesInFile == 0 || samplesInFile > 239 ||
      channels == 0 || channels > 32)
    return false;
  const uint64_t sampleRecords = 66, orderList = 66 + 37ull * samplesInFile, trackPool = orderList + 128,
                 trackTable = trackPool + 192ull * tracks, comment = trackTable + 64ull * (lastPattern + 1);
  if (size <= comment + commentLength) return false;
  type = TypeMtm;
  cadrel::CopyName(names[0], NameLength, data + 4, 20);
  sampleCount = samplesInFile;
  channelCount = channels;
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const uint64_t r = sampleRecords + 37ull * (i - 1);
    _MODINSTRUMENT &s = samples[i];
    cadrel::CopyName(names[i], NameLength, data + r, 22);
    s.globalVolume = 64;
    s.volume = static_cast<uint16_t>(image.u8(r + 35) * 4);
    const uint32_t length = image.le32(r + 22);
    if (length < 5 || length > 16000000) continue;
    s.length = length;
    s.loopStart = image.le32(r + 26);
    s.loopEnd = image.le32(r + 30);
    if (s.loopEnd > s.length) s.loopEnd = s.length;
    if (static_cast<uint64_t>(s.loopStart) + 4 < s.loopEnd) {
      s.flags |= ChnLoop;
    } else {
      s.loopStart = s.loopEnd = 0;
    }
    s.fineTune = static_cast<int8_t>(image.s8(r + 34) * 16);
    if (image.u8(r + 36) & 1) {
      s.flags |= Chn16Bit;
      s.length /= 2;
      s.loopStart /= 2;
      s.loopEnd /= 2;
    }
    s.pan = 128;
  }
  for (uint32_t i = 0; i < channelCount; ++i) {
    channelSettings[i].volume = 64;
    channelSettings[i].pan = ((image.u8(34 + i) << 4) & 0xFF) + 8u;
  }
  image.copy(orders, orderList, lastOrder + 1);
  for (uint32_t p = 0; p <= lastPattern && p < MaxPatterns; ++p) {
    patternRows[p] = 64;
    _MODCOMMAND *cells = AllocatePattern(64, channelCount);
    if (cells == nullptr) break;
    patterns[p] = cells;
    for (uint32_t j = 0; j < 32 && j < channelCount; ++j) {
      const uint32_t track = image.le16(trackTable + 64ull * p + 2 * j);
      if (track == 0 || track > tracks) continue;
      const uint8_t *t = data + trackPool + 192ull * (track - 1);
      for (uint32_t row = 0; row < 64; ++row, t += 3) {
        _MODCOMMAND &c = cells[row * channelCount + j];
        if (t[0] >> 2) c.note = static_cast<uint8_t>((t[0] >> 2) + 37);
        c.instrument = static_cast<uint8_t>((t[0] & 3) << 4 | t[1] >> 4);
        c.command = t[1] & 0x0F;
        c.param = t[2];
        if (c.command == 0x0A) c.param = (c.param & 0xF0) ? (c.param & 0xF0) : (c.param & 0x0F);
        if (c.command || c.param) ConvertModCommand(&c);
      }
    }
  }
  uint64_t pos = comment;
  if (commentLength != 0) {
    songMessage = static_cast<char *>(calloc(commentLength + 1u, 1));
    if (songMessage != nullptr) {
      memcpy(songMessage, data + pos, commentLength);
      for (uint32_t i = 0; i < commentLength; ++i) {
        if (songMessage[i] == 0) songMessage[i] = (i + 1) % 40 == 0 ? '\r' : ' ';
      }
    }
    pos += commentLength;
  }
  for (uint32_t i = 1; i <= sampleCount && pos < size; ++i) {
    _MODINSTRUMENT &s = samples[i];
    pos += ReadSample(&s, (s.flags & Chn16Bit) ? SampPcm16U : SampPcm8U, data + pos, static_cast<uint32_t>(size - pos));
  }
  minPeriod = 64;
  maxPeriod = 0x7FFF;
  return true;
}

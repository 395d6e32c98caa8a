// DBM (DigiBooster Pro) modules: big-endian chunks of instruments, volume envelopes, packed patterns and
// big-endian sample data.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {
constexpr uint32_t kInstrumentRecord = 50;
constexpr uint32_t kEnvelopeRecord = 136;
}  // namespace

bool CSoundFile::ReadDBM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 132 || !image.matches(0, "DBM0") || !image.matches(8, "NAME") ||
      image.be32(12) != 44 || !image.matches(60, "INFO") || image.be32(64) != 10 || !image.matches(78, "SONG"))
    return false;
  const uint32_t insCount = image.be16(68), smpCount = image.be16(70), songs = image.be16(72),
                 patCount = image.be16(74), channels = image.be16(76), orderCount = image.be16(130);
  if (songs == 0 || channels == 0 || 132ull + 2 * orderCount + 24 >= size) return false;
  type = TypeDbm;
  channelCount = channels < 4 ? 4 : channels > MaxPatternChannels ? MaxPatternChannels : channels;
  cadrel::CopyName(names[0], NameLength, data + (data[16] ? 16 : 86), 31);
  for (uint32_t i = 0; i < orderCount && i < 255; ++i) orders[i] = static_cast<uint8_t>(image.be16(132 + 2ull * i));

  uint64_t pos = 132 + 2ull * orderCount;
  while (image.has(pos, 10)) {
    const uint64_t length = image.be32(pos + 4), body = pos + 8;
    if (length > size || !image.has(body, length)) break;
    const cadrel::Image chunk = image.sub(body, length);
    if (image.matches(pos, "INST")) {
      const uint32_t count = insCount > MaxInstruments - 1 ? MaxInstruments - 1 : insCount;
      for (uint32_t i = 0; i < count && chunk.has(kInstrumentRecord * i, kInstrumentRecord); ++i) {
        const cadrel::Image r = chunk.sub(kInstrumentRecord * i, kInstrumentRecord);
        _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
        if (ins == nullptr) break;
        free(instruments[i + 1]);
        instruments[i + 1] = ins;
        instrumentCount = i + 1;
        cadrel::CopyName(ins->name, sizeof(ins->name), r.data, 30);
        ins->fadeOut = 1024;
        ins->globalVolume = 64;
        ins->pitchPanCentre = 60;
        const uint32_t pan = r.be16(46);
        if (pan >= 1 && pan <= 255) {
          ins->pan = static_cast<uint16_t>(pan);
          ins->flags |= EnvSetPan;
        } else {
          ins->pan = 128;
        }
        const uint32_t sample = r.be16(30);
        for (uint32_t n = 0; n < 120; ++n) {
          ins->keyboard[n] = static_cast<uint8_t>(sample);
          ins->noteMap[n] = static_cast<uint8_t>(n + 1);
        }
        if (sample < 1 || sample >= MaxSamples) continue;
        _MODINSTRUMENT &s = samples[sample];
        cadrel::CopyName(names[sample], NameLength, r.data, 30);
        const uint32_t volume = r.be16(32) * 4u;
        s.volume = static_cast<uint16_t>(volume == 0 || volume > 256 ? 256 : volume);
        s.globalVolume = 64;
        s.baseFrequency = r.be32(34);
        const int t = FrequencyToTranspose(s.baseFrequency);
        s.relativeTone = static_cast<int8_t>(t >> 7);
        s.fineTune = static_cast<int8_t>(t & 0x7F);
        const uint32_t loopLength = r.be32(42), flags = r.be16(48);
        if (loopLength && (flags & 3)) {
          s.loopStart = r.be32(38);
          s.loopEnd = s.loopStart + loopLength;
          s.flags |= ChnLoop;
          if (flags & 2) s.flags |= ChnPingPongLoop;
        }
      }
    } else if (image.matches(pos, "VENV")) {
      // Records are bounded by the chunk: a count larger than the chunk holds reads only what is there.
      const uint32_t count = chunk.be16(0) & 0xFF;
      for (uint32_t k = 0; k < count && chunk.has(2 + kEnvelopeRecord * k, kEnvelopeRecord); ++k) {
        const cadrel::Image r = chunk.sub(2 + kEnvelopeRecord * k, kEnvelopeRecord);
        const uint32_t n = r.be16(0);
        const uint8_t last = r.u8(3);
        if (n < 1 || n >= MaxInstruments || instruments[n] == nullptr || last == 0) continue;
        _INSTRUMENTHEADER *ins = instruments[n];
        const uint8_t flags = r.u8(2);
        if (flags & 1) ins->flags |= EnvVolume;
        if (flags & 2) ins->flags |= EnvVolumeSustain;
        if (flags & 4) ins->flags |= EnvVolumeLoop;
        ins->volumeCount = static_cast<uint8_t>(last + 1u > MaxEnvelopePoints ? MaxEnvelopePoints : last + 1u);
        ins->volumeLoopStart = r.u8(5);
        ins->volumeLoopEnd = r.u8(6);
        ins->volumeSustainStart = ins->volumeSustainEnd = r.u8(4);
        for (uint32_t p = 0; p < MaxEnvelopePoints; ++p) {
          ins->volumePoints[p] = r.be16(8 + 4 * p);
          ins->volumeValues[p] = static_cast<uint8_t>(r.be16(10 + 4 * p));
        }
      }
    } else if (image.matches(pos, "PATT")) {
      const uint32_t count = patCount > MaxPatterns ? MaxPatterns : patCount;
      uint64_t q = 0;
      for (uint32_t p = 0; p < count && chunk.has(q, 6); ++p) {
        const uint32_t rows = chunk.be16(q);
        const uint64_t packed = chunk.be32(q + 2), start = q + 6, end = start + packed;
        if (!chunk.has(start, packed)) break;
        q = end;
        if (rows < 4 || rows > 256) continue;
        _MODCOMMAND *cells = AllocatePattern(rows, channelCount);
        if (cells == nullptr) continue;
        patterns[p] = cells;
        patternRows[p] = static_cast<uint16_t>(rows);
        uint64_t r = start;
        uint32_t row = 0;
        while (r + 4 <= end && row < rows) {
          const uint8_t channel = chunk.u8(r++);
          if (channel == 0) {
            ++row;
            continue;
          }
          const uint8_t info = chunk.u8(r++);
          if (channel > channelCount) {
            for (int bit = 0; bit < 6; ++bit) r += (info >> bit) & 1;
            continue;
          }
          _MODCOMMAND &c = cells[row * channelCount + channel - 1];
          if (info & 0x01) {
            const uint8_t n = chunk.u8(r++);
            c.note = n == 0x1F              ? static_cast<uint8_t>(NoteValueOff)
                     : (n >= 1 && n <= 253) ? static_cast<uint8_t>((n >> 4) * 12 + 13 + (n & 0x0F))
                                            : n;
          }
          if (info & 0x02) c.instrument = chunk.u8(r++);
          uint8_t e1 = 0xFF, p1 = 0, e2 = 0xFF, p2 = 0;
          if (info & 0x04) e1 = chunk.u8(r++);
          if (info & 0x08) p1 = chunk.u8(r++);
          if (info & 0x10) e2 = chunk.u8(r++);
          if (info & 0x20) p2 = chunk.u8(r++);
          uint8_t effect, param;
          if (e1 == 0x0C) {
            c.volumeCommand = VolSetVolume;
            c.volume = p1;
            effect = e2;
            param = p2;
          } else if (e2 == 0x0C) {
            c.volumeCommand = VolSetVolume;
            c.volume = p2;
            effect = e1;
            param = p1;
          } else if (e1 >= 16 && e2 < 16) {
            effect = e2;
            param = p2;
          } else {
            effect = e1;
            param = p1;
          }
          if (effect <= 19) {
            c.command = effect;
            c.param = param;
            ConvertModCommand(&c);
          }
        }
      }
    } else if (image.matches(pos, "SMPL")) {
      sampleCount = smpCount > MaxSamples - 1 ? MaxSamples - 1 : smpCount;
      uint64_t q = 0;
      for (uint32_t i = 1; i <= sampleCount && chunk.has(q, 8); ++i) {
        const uint32_t flags = chunk.be32(q);
        _MODINSTRUMENT &s = samples[i];
        s.length = chunk.be32(q + 4);
        uint64_t bytes = s.length;
        if (flags & 2) {
          s.flags |= Chn16Bit;
          bytes *= 2;
        }
        if (!chunk.has(q + 8, bytes)) break;
        if (flags & 3)
          ReadSample(&s, (flags & 2) ? SampPcm16M : SampPcm8S, chunk.data + q + 8, static_cast<uint32_t>(bytes));
        q += 8 + bytes;
      }
    }
    pos = body + length;
  }
  return true;
}

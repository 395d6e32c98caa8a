// DMF (X-Tracker) modules: chunks, patterns packed per track with skip counters and a global track of
// tempo changes, and samples that may be Huffman-packed.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

constexpr uint32_t kMaxDmfTracks = 32;

struct Effects {
  bool hasNote, hasVolume;
};

void DmfEffect(_MODCOMMAND &c, int kind, uint8_t type, uint8_t p, const Effects &f) {
  auto set = [&](uint8_t command, uint32_t param) {
    c.command = command;
    c.param = static_cast<uint8_t>(param);
  };
  auto quarter = [](uint8_t v) {
    const uint32_t q = (v + 3u) >> 2;
    return q > 15 ? 15u : q;
  };
  if (kind == 0) {  // instrument effects
    if (type == 1 && !f.hasNote) c.note = NoteValueCut;
    if (type == 4 && (p & 0xE0)) set(CmdS3mExtended, 0xD0 | (p >> 5));
    if (type == 5 && (p & 0xE0)) set(CmdRetrigger, p >> 5);
    if (type == 6) set(CmdOffset, p);
  } else if (kind == 1) {  // note effects
    if (type == 1 && (p & 0xF0)) set(CmdS3mExtended, 0x20 | (p >> 4));
    if (type == 2 && (p & 0xE0)) set(CmdS3mExtended, 0xD0 | (p >> 5));
    if (type == 3 && p) set(CmdArpeggio, p);
    if (type == 4) set(CmdPortamentoUp, p > 0xDF ? 0xDF : p);
    if (type == 5) set(CmdPortamentoDown, p > 0xDF ? 0xDF : p);
    if (type == 6) set(CmdTonePortamento, p);
    if (type == 8) set(CmdVibrato, p);
    if (type == 12) {
      if (p & 0xE0) {
        set(CmdS3mExtended, 0xC0 | (p >> 5));
      } else if (!f.hasNote) {
        c.note = NoteValueCut;
      }
    }
  } else {  // volume effects
    if (type == 1 && p != 0xFF) set(CmdVolumeSlide, quarter(p) << 4);
    if (type == 2 && p != 0xFF) set(CmdVolumeSlide, quarter(p));
    if (type == 7) {
      if (f.hasVolume) {
        set(CmdPanning, p);
      } else {
        c.volumeCommand = VolSetPan;
        c.volume = static_cast<uint8_t>((p + 3) >> 2);
      }
    }
    if (type == 8) set(CmdPanningSlide, quarter(p) << 4);
    if (type == 9) set(CmdPanningSlide, quarter(p));
  }
}

}  // namespace

bool CSoundFile::ReadDMF(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "DDMF") || data[4] < 1 || data[4] > 15) return false;
  const uint32_t version = data[4];
  cadrel::CopyName(names[0], NameLength, data + 13, 30);
  type = TypeDmf;
  channelCount = 0;
  uint8_t sampleFlags[MaxSamples] = {};
  bool patternsRead = false;
  uint64_t pos = 66;
  while (image.has(pos, 8)) {
    const uint64_t length = image.le32(pos + 4);
    const bool fits = image.has(pos + 8, length);
    const uint64_t body = pos + 8;
    if (image.matches(pos, "ENDE")) break;
    if (image.matches(pos, "CMSG") || image.matches(pos, "INFO")) {
      if (!fits) break;
      const bool flagByte = image.matches(pos, "CMSG");
      if (length > 7 && songMessage == nullptr) {
        const uint64_t n = length - 1;
        songMessage = static_cast<char *>(calloc(n + 1, 1));
        if (songMessage) {
          for (uint64_t i = 0; i < n; ++i) {
            const uint8_t c = image.u8(body + (flagByte ? 1 : 0) + i);
            songMessage[i] = (i % 40 == 39) ? '\r' : (c < 0x20 || c > 0x7F) ? ' ' : static_cast<char>(c);
          }
        }
      }
      pos = body + length;
    } else if (image.matches(pos, "SEQU")) {
      if (!fits) break;
      const uint32_t n = static_cast<uint32_t>(length / 2 < 255 ? length / 2 : 255);
      if (image.le16(body) < n) restartPos = image.le16(body);
      for (uint32_t i = 0; i < n; ++i) orders[i] = static_cast<uint8_t>(image.le16(body + 4 + 2ull * i));
      pos = body + length;
    } else if (image.matches(pos, "PATT")) {
      if (patternsRead) {
        pos = body + length;
        continue;
      }
      if (!fits) break;
      patternsRead = true;
      const uint32_t patternCount = image.le16(body) > MaxPatterns ? uint32_t{MaxPatterns} : image.le16(body);
      uint32_t channels = image.u8(body + 2);
      if (image.u8(body + 3) > channels) channels = image.u8(body + 3);
      channelCount = channels < 4 ? 4 : channels > kMaxDmfTracks ? kMaxDmfTracks : channels;
      uint64_t q = body + 3;
      bool stop = false;
      for (uint32_t p = 0; p < patternCount && !stop; ++p) {
        const uint32_t tracks = image.u8(q) > kMaxDmfTracks ? kMaxDmfTracks : image.u8(q);
        const uint8_t beat = image.u8(q + 1);
        uint32_t rows = image.le16(q + 2);
        rows = rows < 16 ? 16 : rows > 256 ? 256 : rows;
        const uint64_t packed = image.le32(q + 4);
        if (packed >= size) break;
        const uint64_t start = q + 8, end = start + packed;
        if (end > size) {
          stop = true;
          break;
        }
        _MODCOMMAND *cells = AllocatePattern(rows, channelCount);
        if (cells == nullptr) {
          stop = true;
          break;
        }
        patterns[p] = cells;
        patternRows[p] = static_cast<uint16_t>(rows);
        uint32_t beatTicks = beat >> 4 ? beat >> 4 : 8;
        bool tempoChange = (beat >> 4) != 0, beatMode = true;
        uint32_t bpm = 125, globalSkip = 0, skip[kMaxDmfTracks] = {};
        uint64_t r = start;
        for (uint32_t row = 0; row < rows && r < end; ++row) {
          _MODCOMMAND *line = cells + row * channelCount;
          if (globalSkip == 0) {
            const uint8_t b = image.u8(r++);
            if ((b & 0x80) && r < end) globalSkip = image.u8(r++);
            const uint8_t command = b & 0x7F;
            if (command && r < end) {
              const uint8_t param = image.u8(r++);
              if (command == 1) {
                beatMode = false;
                bpm = param;
                tempoChange = true;
              } else if (command == 2) {
                beatMode = true;
                bpm = param;
                tempoChange = true;
              } else if (command == 3) {
                beatTicks = param >> 4;
                if (beatMode) tempoChange = true;
              }
            }
          } else {
            --globalSkip;
          }
          for (uint32_t t = 0; t < tracks && r <= end; ++t) {
            if (skip[t] != 0) {
              --skip[t];
              continue;
            }
            _MODCOMMAND scratch{};
            _MODCOMMAND &c = t < channelCount ? line[t] : scratch;
            const uint8_t info = image.u8(r++);
            if (info & 0x80) skip[t] = image.u8(r++);
            if (info & 0x40) c.instrument = image.u8(r++);
            Effects f{false, false};
            if (info & 0x20) {
              const uint8_t n = image.u8(r++);
              if (n >= 1 && n <= 253) {
                const uint32_t v = (n & 0x7F) + 24u;
                c.note = (n & 0x7F) ? static_cast<uint8_t>(v) : 0;
              } else if (n >= 254) {
                c.note = n;
              }
              f.hasNote = c.note != 0;
            }
            if (info & 0x10) {
              c.volumeCommand = VolSetVolume;
              c.volume = static_cast<uint8_t>((image.u8(r++) + 3) >> 2);
              f.hasVolume = true;
            }
            for (int kind = 0; kind < 3; ++kind) {
              if (!(info & (0x08 >> kind))) continue;
              const uint8_t effect = image.u8(r), param = image.u8(r + 1);
              r += 2;
              DmfEffect(c, kind, effect, param, f);
            }
          }
          if (tempoChange) {
            tempoChange = false;
            const uint32_t tempo = (beatTicks == 0 || !beatMode) ? (bpm + 1) * 15 : beatTicks * bpm;
            uint32_t speed = 1, value = tempo * 2 / 24;
            for (uint32_t s = 30; s >= 2; --s) {
              const uint32_t v = tempo * s / 24;
              if (v <= 200 || (v < 256 && s < 6)) {
                speed = s;
                value = v;
                break;
              }
            }
            bool speedDone = false;
            for (uint32_t ch = 0; ch < channelCount; ++ch) {
              if (line[ch].command != CmdNone) continue;
              if (!speedDone) {
                line[ch].command = CmdSpeed;
                line[ch].param = static_cast<uint8_t>(speed);
                speedDone = true;
              } else {
                if (value >= 32 && value <= 255) {
                  line[ch].command = CmdTempo;
                  line[ch].param = static_cast<uint8_t>(value);
                }
                break;
              }
            }
          }
        }
        q = end;
        if (!image.has(q, 8)) break;
      }
      if (stop) break;
      pos = body + length;
    } else if (image.matches(pos, "SMPI")) {
      if (!fits) break;
      const uint32_t count = image.u8(body);
      sampleCount = count > MaxSamples - 1 ? MaxSamples - 1 : count;
      uint64_t q = body + 1;
      const uint64_t end = body + length;
      for (uint32_t i = 1; i <= sampleCount; ++i) {
        const uint32_t nameLength = image.u8(q);
        if (q + 1 + nameLength + 16 > end) break;
        _MODINSTRUMENT &s = samples[i];
        cadrel::CopyName(names[i], NameLength, data + q + 1, nameLength < 31 ? nameLength : 31);
        const uint64_t f = q + 1 + nameLength;
        s.length = image.le32(f);
        s.loopStart = image.le32(f + 4);
        s.loopEnd = image.le32(f + 8);
        s.baseFrequency = image.le16(f + 12);
        s.globalVolume = 64;
        s.volume = static_cast<uint16_t>(image.u8(f + 14) ? image.u8(f + 14) + 1 : 256);
        const uint8_t flags = image.u8(f + 15);
        sampleFlags[i] = flags;
        if (flags & 0x02) {
          s.flags |= Chn16Bit;
          s.length /= 2;
        }
        if (flags & 0x01) s.flags |= ChnLoop;
        q = f + 16 + (version < 8 ? 6 : 14);
      }
      pos = body + length;
    } else if (image.matches(pos, "SMPD")) {
      uint64_t q = body;
      for (uint32_t i = 1; i <= sampleCount && q < size; ++i) {
        uint64_t bytes = image.le32(q);
        q += 4;
        if (bytes > image.left(q)) bytes = image.left(q);
        if (bytes > 0) {
          _MODINSTRUMENT &s = samples[i];
          const bool wide = s.flags & Chn16Bit;
          uint32_t code = wide ? SampPcm16S : SampPcm8S;
          if (sampleFlags[i] & 0x04) code = wide ? SampDmf16 : SampDmf8;
          ReadSample(&s, code, data + q, static_cast<uint32_t>(bytes));
        }
        q += bytes;
      }
      pos = q;
    } else {
      pos += 4;
    }
  }
  if (channelCount == 0) {
    if (sampleCount == 0) {
      type = 0;
      return false;
    }
    channelCount = 4;
  }
  return true;
}

// ULT (UltraTracker) modules: a message, sample records, per-channel pans and patterns stored track by
// track with a repeat code; two effect columns per cell.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

// A sample record: the name (32 bytes) and file name (12), then these; the rate is there from version 4.
struct UltSample {
  uint32_t loopStart, loopEnd, sizeStart, sizeEnd, volume, flags, rate;
};
// The field at 62 is read for each version, but its value is used only from version 4 on.
constexpr Field<UltSample> kUltSample[] = {
    {44, FieldWidth::Le32, &UltSample::loopStart}, {48, FieldWidth::Le32, &UltSample::loopEnd},
    {52, FieldWidth::Le32, &UltSample::sizeStart}, {56, FieldWidth::Le32, &UltSample::sizeEnd},
    {60, FieldWidth::U8, &UltSample::volume},      {61, FieldWidth::U8, &UltSample::flags},
    {62, FieldWidth::Le16, &UltSample::rate},
};

}  // namespace

bool CSoundFile::ReadUlt(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  // The signature is 14 characters long, so the version digit follows at offset 14.
  if (data == nullptr || size < 256 || !image.matches(0, "MAS_UTrack_V00")) return false;
  const char version = static_cast<char>(data[14]);
  type = TypeUlt;
  defaultSpeed = 6;
  defaultTempo = 125;
  cadrel::CopyName(names[0], NameLength, data + 15, 32);
  uint32_t lines = data[47];
  // A message that would not fit in the image is treated as absent, and the sample count is then
  // read from offset 48.
  if (48ull + 32 * lines >= size) lines = 0;
  uint64_t pos = 48 + 32ull * lines;
  if (lines != 0) {
    // Each line takes 32 characters and a carriage return, and calloc leaves one zero byte at the
    // end: two lines need 67 bytes. If the allocation fails, only the text is lost, because pos
    // already lies past it.
    songMessage = static_cast<char *>(calloc(lines * 33u + 1, 1));
    if (songMessage != nullptr) {
      for (uint32_t l = 0; l < lines; ++l) {
        memcpy(songMessage + 33 * l, data + 48 + 32 * l, 32);
        songMessage[33 * l + 32] = '\r';
      }
    }
  }
  const uint32_t stored = image.u8(pos++);
  // Only sampleCount is limited; stored keeps the file's own count, because the positions after
  // the records depend on it.
  sampleCount = stored > MaxSamples - 1 ? MaxSamples - 1 : stored;
  const uint32_t record = version >= '4' ? 66 : 64;
  // The 258 bytes are the 256 orders and the two count bytes that follow the records, so these can
  // be read without another check.
  if (!image.has(pos, static_cast<uint64_t>(stored) * record + 258)) return true;
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const cadrel::Image r = image.sub(pos + static_cast<uint64_t>(record) * (i - 1), record);
    const UltSample u = ReadFields(r, 0, kUltSample);
    _MODINSTRUMENT &s = samples[i];
    cadrel::CopyName(names[i], NameLength, r.data, 32);
    cadrel::CopyName(s.name, sizeof(s.name), r.data + 32, 12);
    s.loopStart = u.loopStart;
    s.loopEnd = u.loopEnd;
    // The length is the distance between the two size fields; a reversed pair gives an empty
    // sample.
    s.length = u.sizeEnd > u.sizeStart ? u.sizeEnd - u.sizeStart : 0;
    s.volume = static_cast<uint16_t>(u.volume);
    const uint32_t flags = u.flags;
    s.baseFrequency = version >= '4' ? u.rate : 8363;
    s.globalVolume = 64;
    if (flags & 8) s.flags |= ChnLoop;
    if (flags & 16) s.flags |= ChnPingPongLoop;
    if (flags & 4) {
      // The size fields count bytes, like the loop points.
      s.flags |= Chn16Bit;
      s.loopStart /= 2;
      s.loopEnd /= 2;
      s.length /= 2;
    }
  }
  pos += static_cast<uint64_t>(stored) * record;
  memcpy(orders, data + pos, 256);
  pos += 256;
  // Both counts are stored less one, so a zero byte means one channel or one pattern.
  const uint32_t channels = image.u8(pos) + 1u, patternsInFile = image.u8(pos + 1) + 1u;
  pos += 2;
  // Channels past 32 are dropped from the song, but channels keeps the full count for stepping
  // through the file.
  channelCount = channels > 32 ? 32 : channels;
  for (uint32_t i = 0; i < channelCount; ++i) {
    channelSettings[i].volume = 64;
    channelSettings[i].pan = (i & 1) ? 64 : 192;
  }
  if (version >= '3') {
    if (!image.has(pos, channels)) return true;
    for (uint32_t i = 0; i < channelCount; ++i) {
      // Pan steps of 16 are centred by adding 8: 7 gives 120 and 15 gives 248. Values from 16 up
      // are capped at 256.
      const uint32_t pan = image.u8(pos + i) * 16u + 8;
      channelSettings[i].pan = pan > 256 ? 256 : pan;
    }
    pos += channels;
  }
  for (uint32_t p = 0; p < patternsInFile && p < MaxPatterns; ++p) {
    patternRows[p] = 64;
    patterns[p] = AllocatePattern(64, channelCount);
  }
  // Puts one effect column into the cell. A volume effect goes to the volume column, so it can
  // stand beside another effect. Other effects share a single command, and the first column wins,
  // which is why it must be converted first. Conversion works on a copy, and only the command and
  // parameter are taken back, so the cell's other fields stay as they were.
  auto convert = [&](_MODCOMMAND &c, uint8_t effect, uint8_t param, bool second) {
    if (effect == 0xC) {
      c.volumeCommand = VolSetVolume;
      c.volume = param;
      return;
    }
    if ((effect == 0 && param == 0) || (second && c.command != CmdNone)) return;
    _MODCOMMAND t = c;
    t.command = effect;
    t.param = param;
    ConvertModCommand(&t);
    c.command = t.command;
    c.param = t.param;
  };
  // The file stores all patterns of one channel before the next channel, so the channel is the
  // outer loop. Tracks of dropped channels or patterns must still be decoded, or pos would not
  // reach the sample data.
  for (uint32_t ch = 0; ch < channels; ++ch) {
    for (uint32_t p = 0; p < patternsInFile; ++p) {
      _MODCOMMAND *cells = p < MaxPatterns && ch < channelCount ? patterns[p] : nullptr;
      uint32_t row = 0;
      while (row < 64) {
        uint32_t repeat = 1;
        // The repeat code and its count precede the five event bytes, seven in all. A count of
        // zero fills no row but still moves pos on, so the loop ends at the latest with the image.
        if (image.u8(pos) == 0xFC) {
          if (!image.has(pos, 7)) return true;
          repeat = image.u8(pos + 1);
          pos += 2;
        } else if (!image.has(pos, 6)) {
          return true;
        }
        const uint8_t note = data[pos], instrument = data[pos + 1], effects = data[pos + 2];
        uint8_t effectA = effects & 0x0F, effectB = effects >> 4, paramA = data[pos + 3], paramB = data[pos + 4];
        pos += 5;
        // Volumes are stored up to 255 and brought down to at most 63.
        if (effectA == 0xC) paramA /= 4;
        if (effectB == 0xC) paramB /= 4;
        // Effect 0xB is discarded along with its parameter, so convert sees an empty column.
        if (effectA == 0xB) effectA = paramA = 0;
        if (effectB == 0xB) effectB = paramB = 0;
        // A repeat stops at row 64 and does not run on into the next pattern. Without cells the
        // rows are still counted.
        for (uint32_t k = 0; k < repeat && row < 64; ++k, ++row) {
          if (cells == nullptr) continue;
          _MODCOMMAND &c = cells[row * channelCount + ch];
          c.instrument = instrument;
          if (note) c.note = static_cast<uint8_t>(note + 36);
          convert(c, effectA, paramA, false);
          convert(c, effectB, paramB, true);
        }
      }
    }
  }
  // The samples' data follows the tracks without offsets, so each position depends on what
  // ReadSample returned for the samples before.
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0) continue;
    if (pos >= size) return true;
    pos += ReadSample(&s, (s.flags & Chn16Bit) ? SampPcm16S : SampPcm8S, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}

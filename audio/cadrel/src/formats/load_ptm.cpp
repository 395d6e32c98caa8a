// PTM (PolyTracker) modules: per-channel pans, delta-coded samples and packed patterns whose events name
// their channel.
#include "cadrel_song.h"
#include "image.h"

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

struct PtmHeader {
  uint32_t orderCount, samples, patterns, channels;
};
constexpr Field<PtmHeader> kPtmHeader[] = {
    {32, FieldWidth::Le16, &PtmHeader::orderCount},
    {34, FieldWidth::Le16, &PtmHeader::samples},
    {36, FieldWidth::Le16, &PtmHeader::patterns},
    {38, FieldWidth::Le16, &PtmHeader::channels},
};
// The tables sit back to back: 256 one-byte orders fill 96 to 351 and 128 two-byte pattern
// pointers fill 352 to 607, the same limits ReadPTM puts on the header's counts.
constexpr uint32_t kChannelPans = 64, kOrders = 96, kPatternPointers = 352, kSampleRecords = 608;

// A sample record (80 bytes): the file name at 1, the sample name at 50.
struct PtmSample {
  uint32_t type, volume, rate, position, length, loopStart, loopEnd;
};
constexpr Field<PtmSample> kPtmSample[] = {
    {0, FieldWidth::U8, &PtmSample::type},       {13, FieldWidth::U8, &PtmSample::volume},
    {14, FieldWidth::Le16, &PtmSample::rate},    {18, FieldWidth::Le32, &PtmSample::position},
    {22, FieldWidth::Le32, &PtmSample::length},  {26, FieldWidth::Le32, &PtmSample::loopStart},
    {30, FieldWidth::Le32, &PtmSample::loopEnd},
};
constexpr uint32_t kSampleRecord = 80;

}  // namespace

// Failure is reported only before the song is touched. Once the header passes, unusable samples
// and patterns are left empty and the rest still loads.
bool CSoundFile::ReadPTM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(44, "PTMF")) return false;
  const PtmHeader h = ReadFields(image, 0, kPtmHeader);
  const uint32_t orderCount = h.orderCount, samplesInFile = h.samples, patternCount = h.patterns, channels = h.channels;
  // The sample records must end before the file does, so ten samples need more than 608 + 800 =
  // 1408 bytes. The record reads below rely on this.
  if (orderCount == 0 || orderCount > 256 || samplesInFile == 0 || samplesInFile > 255 || patternCount == 0 ||
      patternCount > 128 || channels == 0 || channels > 32 ||
      size <= kSampleRecords + static_cast<uint64_t>(kSampleRecord) * samplesInFile)
    return false;
  type = TypePtm;
  channelCount = channels;
  sampleCount = samplesInFile > MaxSamples - 1 ? MaxSamples - 1 : samplesInFile;
  cadrel::CopyName(names[0], NameLength, data, 28);
  image.copy(orders, kOrders, orderCount < 255 ? orderCount : 255);
  for (uint32_t i = 0; i < 32; ++i) {
    // The low nibble picks one of 16 positions from 4 to 244: a byte of 7 gives 112 + 4 = 116.
    channelSettings[i].pan = ((image.u8(kChannelPans + i) << 4) & 0xFF) + 4u;
    channelSettings[i].volume = 64;
  }
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const cadrel::Image r = image.sub(kSampleRecords + static_cast<uint64_t>(kSampleRecord) * (i - 1), kSampleRecord);
    const PtmSample record = ReadFields(r, 0, kPtmSample);
    _MODINSTRUMENT &s = samples[i];
    s.flags = 0;
    cadrel::CopyName(s.name, sizeof(s.name), r.data + 1, 12);
    cadrel::CopyName(names[i], NameLength, r.data + 50, 27);
    s.volume = static_cast<uint16_t>(record.volume * 4);
    s.baseFrequency = record.rate * 2u;
    s.globalVolume = 64;
    s.pan = 128;
    const uint32_t kind = record.type;
    // Data is loaded only when the low two bits are 1. Other kinds keep their names, volume and
    // rate but get no length or loop from the record.
    if ((kind & 3) != 1) continue;
    if (kind & 4) s.flags |= ChnLoop;
    if (kind & 8) s.flags |= ChnPingPongLoop;
    const uint32_t position = record.position;
    s.length = record.length;
    s.loopStart = record.loopStart;
    s.loopEnd = record.loopEnd;
    const bool wide = kind & 0x10;
    // The record counts bytes but a 16-bit sample is measured in points, so 1000 bytes become 500
    // points, and both loop ends must shrink with the length.
    if (wide) {
      s.flags |= Chn16Bit;
      s.length /= 2;
      s.loopStart /= 2;
      s.loopEnd /= 2;
    }
    if (position != 0 && s.length != 0 && position < size) {
      ReadSample(&s, wide ? SampPtm8To16 : SampPcm8D, data + position, size - position);
    } else {
      s.length = 0;
    }
  }
  for (uint32_t p = 0; p < patternCount; ++p) {
    // Pointers count 16-byte units, so 0x0040 means offset 1024. A zero pointer, or one past the
    // end, leaves the pattern without cells.
    const uint64_t at = 16ull * image.le16(kPatternPointers + 2 * p);
    if (at == 0 || at >= size) continue;
    patternRows[p] = 64;
    _MODCOMMAND *cells = AllocatePattern(64, channelCount);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    uint64_t q = at;
    uint32_t row = 0;
    while (row < 64 && q + 1 < size) {
      const uint8_t what = data[q++];
      if (what == 0) {
        ++row;
        continue;
      }
      // The top three bits say which fields follow, and their size is checked before any is read.
      // For 0xE5 that is channel 5 with note, effect and volume: 2 + 2 + 1 = 5 bytes.
      const uint32_t need = ((what & 0x20) ? 2 : 0) + ((what & 0x40) ? 2 : 0) + ((what & 0x80) ? 1 : 0);
      if (q + need > size) break;
      // Events for channels the song does not have are decoded into this cell, so that q still
      // moves past their fields.
      _MODCOMMAND scratch{};
      const uint32_t channel = what & 0x1F;
      _MODCOMMAND &c = channel < channelCount ? cells[row * channelCount + channel] : scratch;
      if (what & 0x20) {
        c.note = data[q++];
        c.instrument = data[q++];
      }
      if (what & 0x40) {
        const uint8_t effect = data[q++], param = data[q++];
        c.command = effect;
        c.param = param;
        // The test for 14 with a high nibble of 8 must come first, because the MOD conversion
        // below would otherwise take it along with the rest of 0 to 15.
        if (effect == 14 && (param & 0xF0) == 0x80) {
          c.command = CmdS3mExtended;
        } else if (effect <= 15) {
          ConvertModCommand(&c);
        } else {
          c.command = effect == 16   ? CmdGlobalVolume
                      : effect == 17 ? CmdRetrigger
                      : effect == 18 ? CmdFineVibrato
                                     : CmdNone;
        }
      }
      if (what & 0x80) {
        c.volumeCommand = VolSetVolume;
        c.volume = data[q++];
      }
    }
  }
  return true;
}

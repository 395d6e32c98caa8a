// MTM (MultiTracker) modules: patterns assembled from a pool of 64-row tracks, a comment, unsigned samples.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

// lastPattern and lastOrder hold the index of the last entry, not a count, so ReadMTM adds 1
// wherever it needs a size.
struct MtmHeader {
  uint32_t tracks, lastPattern, lastOrder, commentLength, samples, channels;
};
constexpr Field<MtmHeader> kMtmHeader[] = {
    {24, FieldWidth::Le16, &MtmHeader::tracks},  {26, FieldWidth::U8, &MtmHeader::lastPattern},
    {27, FieldWidth::U8, &MtmHeader::lastOrder}, {28, FieldWidth::Le16, &MtmHeader::commentLength},
    {30, FieldWidth::U8, &MtmHeader::samples},   {33, FieldWidth::U8, &MtmHeader::channels},
};
constexpr uint32_t kChannelPans = 34;

// A sample record: the name (22 bytes), then these.
struct MtmSample {
  uint32_t length, loopStart, loopEnd, fineTune, volume, attributes;
};
constexpr Field<MtmSample> kMtmSample[] = {
    {22, FieldWidth::Le32, &MtmSample::length},  {26, FieldWidth::Le32, &MtmSample::loopStart},
    {30, FieldWidth::Le32, &MtmSample::loopEnd}, {34, FieldWidth::U8, &MtmSample::fineTune},
    {35, FieldWidth::U8, &MtmSample::volume},    {36, FieldWidth::U8, &MtmSample::attributes},
};

}  // namespace

bool CSoundFile::ReadMTM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 255 || !image.matches(0, "MTM")) return false;
  const MtmHeader h = ReadFields(image, 0, kMtmHeader);
  const uint32_t tracks = h.tracks, lastPattern = h.lastPattern, lastOrder = h.lastOrder,
                 commentLength = h.commentLength, samplesInFile = h.samples, channels = h.channels;
  if (tracks == 0 || lastPattern == 0 || lastPattern > 240 || samplesInFile == 0 || samplesInFile > 239 ||
      channels == 0 || channels > 32)
    return false;
  const uint64_t sampleRecords = 66, orderList = 66 + 37ull * samplesInFile, trackPool = orderList + 128,
                 trackTable = trackPool + 192ull * tracks, comment = trackTable + 64ull * (lastPattern + 1);
  // The order list, tracks, track table and comment must lie inside the file, with at least one
  // byte after them, because the track pointers and the memcpy below make no check of their own.
  // With 1 sample, 2 tracks and lastPattern 1 these parts start at 103, 231, 615 and 743.
  if (size <= comment + commentLength) return false;
  type = TypeMtm;
  cadrel::CopyName(names[0], NameLength, data + 4, 20);
  sampleCount = samplesInFile;
  channelCount = channels;
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const uint64_t r = sampleRecords + 37ull * (i - 1);
    _MODINSTRUMENT &s = samples[i];
    const MtmSample record = ReadFields(image, r, kMtmSample);
    cadrel::CopyName(names[i], NameLength, data + r, 22);
    s.globalVolume = 64;
    s.volume = static_cast<uint16_t>(record.volume * 4);
    const uint32_t length = record.length;
    if (length < 5 || length > 16000000) continue;
    s.length = length;
    s.loopStart = record.loopStart;
    s.loopEnd = record.loopEnd;
    if (s.loopEnd > s.length) s.loopEnd = s.length;
    // Loops of 4 bytes or less are dropped after the end is clipped: with length 1000, a loop of
    // 996 to 2000 becomes 996 to 1000 and is cleared. The 64-bit sum cannot wrap for a huge
    // loopStart.
    if (static_cast<uint64_t>(s.loopStart) + 4 < s.loopEnd) {
      s.flags |= ChnLoop;
    } else {
      s.loopStart = s.loopEnd = 0;
    }
    // The low four bits act as a signed number: 7 gives 112, 8 gives -128 and 15 gives -16.
    s.fineTune = static_cast<int8_t>(static_cast<int8_t>(record.fineTune) * 16);
    if (record.attributes & 1) {
      s.flags |= Chn16Bit;
      // The record counts bytes, so the halving to frames comes after the clipping and the loop
      // test, which also work in bytes.
      s.length /= 2;
      s.loopStart /= 2;
      s.loopEnd /= 2;
    }
    s.pan = 128;
  }
  for (uint32_t i = 0; i < channelCount; ++i) {
    channelSettings[i].volume = 64;
    channelSettings[i].pan = ((image.u8(kChannelPans + i) << 4) & 0xFF) + 8u;
  }
  image.copy(orders, orderList, lastOrder + 1);
  for (uint32_t p = 0; p <= lastPattern && p < MaxPatterns; ++p) {
    patternRows[p] = 64;
    _MODCOMMAND *cells = AllocatePattern(64, channelCount);
    if (cells == nullptr) break;
    patterns[p] = cells;
    for (uint32_t j = 0; j < 32 && j < channelCount; ++j) {
      const uint32_t track = image.le16(trackTable + 64ull * p + 2 * j);
      // Track numbers start at 1; 0 or a number past the pool leaves the channel's cells as
      // allocated.
      if (track == 0 || track > tracks) continue;
      const uint8_t *t = data + trackPool + 192ull * (track - 1);
      for (uint32_t row = 0; row < 64; ++row, t += 3) {
        _MODCOMMAND &c = cells[row * channelCount + j];
        // Three bytes hold a 6-bit note, a 6-bit instrument, a 4-bit command and the parameter:
        // 0x61 0x2C 0x40 gives note 61, instrument 18, command 0x0C and parameter 0x40. A zero
        // note leaves the cell's note alone.
        if (t[0] >> 2) c.note = static_cast<uint8_t>((t[0] >> 2) + 37);
        c.instrument = static_cast<uint8_t>((t[0] & 3) << 4 | t[1] >> 4);
        c.command = t[1] & 0x0F;
        c.param = t[2];
        // A slide keeps one direction, the high nibble winning: 0x35 becomes 0x30.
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
        // A zero byte would end the string early; at the end of a 40-character line, index 39 for
        // example, it becomes a line break instead of a space.
        if (songMessage[i] == 0) songMessage[i] = (i + 1) % 40 == 0 ? '\r' : ' ';
      }
    }
    pos += commentLength;
  }
  for (uint32_t i = 1; i <= sampleCount && pos < size; ++i) {
    _MODINSTRUMENT &s = samples[i];
    // Sample data is packed back to back, so each start depends on the byte count ReadSample
    // returned for the one before.
    pos += ReadSample(&s, (s.flags & Chn16Bit) ? SampPcm16U : SampPcm8U, data + pos, static_cast<uint32_t>(size - pos));
  }
  minPeriod = 64;
  maxPeriod = 0x7FFF;
  return true;
}

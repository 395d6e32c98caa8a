// FAR (Farandole) modules: 16 channels, a song message, patterns sized in bytes with a break row, and a
// sample map.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

using cadrel::Field;
using cadrel::FieldWidth;
using cadrel::Image;

// The fields sit at scattered places in the file, so the struct holds them widened to 32 bits and
// kFarHeader gives each one its place and width. ReadFields joins the two, so a new field needs
// both a member here and a row in the table.
struct FarHeader {
  uint32_t headerLength, speed, messageLength;
};
constexpr Field<FarHeader> kFarHeader[] = {
    {47, FieldWidth::Le16, &FarHeader::headerLength},
    {75, FieldWidth::U8, &FarHeader::speed},
    {96, FieldWidth::Le16, &FarHeader::messageLength},
};
// The message text starts right after its own 16-bit length at 96.
constexpr uint32_t kChannelPans = 76, kMessage = 98;
// The order block after the message: 256 orders, then these, then the 256 pattern sizes.
constexpr uint32_t kLastOrder = 257, kRestart = 258, kPatternSizes = 259;

// A sample record (the name first, 32 bytes); the data follows it.
struct FarSample {
  // All lengths and loop points are in bytes as stored, even for 16-bit data; ReadSamples halves
  // its own copies and keeps this one to find the next record.
  uint32_t length, volume, loopStart, loopEnd, type, loop;
};
constexpr Field<FarSample> kFarSample[] = {
    {32, FieldWidth::Le32, &FarSample::length},    {37, FieldWidth::U8, &FarSample::volume},
    {38, FieldWidth::Le32, &FarSample::loopStart}, {42, FieldWidth::Le32, &FarSample::loopEnd},
    {46, FieldWidth::U8, &FarSample::type},        {47, FieldWidth::U8, &FarSample::loop},
};
constexpr uint32_t kSampleRecord = 48;

// A cell's effect nibble and its value; a cell without one may carry the pattern's break.
void FarEffect(_MODCOMMAND &c, uint8_t effect, uint8_t x) {
  switch (effect) {
    case 0x1:
      c.command = CmdPortamentoUp;
      c.param = x;
      break;
    case 0x2:
      c.command = CmdPortamentoDown;
      c.param = x;
      break;
    case 0x3:
      c.command = CmdTonePortamento;
      // The nibble is scaled by four, so the parameter runs from 0 to 60.
      c.param = static_cast<uint8_t>(4 * x);
      break;
    case 0x4:
      c.command = CmdRetrigger;
      // The division is by integers, so larger nibbles give smaller parameters: x = 0 gives 7, x =
      // 1 gives 4, x = 2 gives 3, and from x = 6 on it stays at 1.
      c.param = static_cast<uint8_t>(6 / (x + 1) + 1);
      break;
    case 0x5:
      c.command = CmdVibrato;
      c.param = x;
      break;
    case 0x6:
      c.command = CmdVibrato;
      // Effects 0x5 and 0x6 set different halves of the same vibrato parameter: 0x5 the low
      // nibble, 0x6 the high one.
      c.param = static_cast<uint8_t>(x << 4);
      break;
    case 0x7:
      c.command = CmdVolumeSlide;
      // One slide command serves both directions: effect 0x7 fills the high nibble and 0x8 the low
      // one.
      c.param = static_cast<uint8_t>(x << 4);
      break;
    case 0x8:
      c.command = CmdVolumeSlide;
      c.param = x;
      break;
    case 0xA:
      c.volumeCommand = VolSetVolume;
      // This replaces a volume already taken from the cell's third byte, because UnpackPattern
      // calls here last. The nibble covers 4 to 64: x = 0 gives 4 and x = 15 gives 64.
      c.volume = static_cast<uint8_t>(4 * x + 4);
      break;
    case 0xB:
      c.command = CmdPanning;
      c.param = static_cast<uint8_t>(x << 4);
      break;
    case 0xF:
      c.command = CmdSpeed;
      c.param = x;
      break;
    default: break;
  }
}

// A pattern's cells from in: 16 channels of 4 bytes a row. The break row (the pattern's first byte) ends
// the pattern with a break on the first cell of the row after it that has no effect of its own.
void UnpackPattern(const uint8_t *in, uint32_t bytes, uint32_t breakRow, uint32_t rows, _MODCOMMAND *cells) {
  for (uint32_t i = 0; i < bytes / 4; ++i, in += 4) {
    _MODCOMMAND &c = cells[i];
    if (in[0]) {
      // A zero note byte means no note, and the instrument byte beside it is then ignored.
      // Instruments count from 0 in the file and from 1 in the song, where sample slot 0 is not
      // used.
      c.note = static_cast<uint8_t>(in[0] + 36);
      c.instrument = static_cast<uint8_t>(in[1] + 1);
    }
    // Zero means that no volume is given, so silence needs a code of its own: 1 stands for volume
    // 0. Other values are multiplied by four, so 2 gives 8 and 15 gives 60.
    const uint8_t v = in[2] & 0x0F;
    if (v) {
      c.volumeCommand = VolSetVolume;
      c.volume = v == 1 ? 0 : static_cast<uint8_t>(4 * v);
    }
    const uint8_t effect = in[3] >> 4;
    // These are exactly the effects that FarEffect handles. Any other nibble counts as no effect
    // and leaves the cell free for the break. With a break row of 10 the break goes into row 11,
    // in the first free cell; clearing breakRow then stops a second one. No break is written when
    // that row is the last, since the pattern ends there anyway.
    const bool known = effect == 0xA || effect == 0xB || effect == 0xF || (effect >= 0x1 && effect <= 0x8);
    if (known) {
      FarEffect(c, effect, in[3] & 0x0F);
    } else if (breakRow != 0 && i / 16 == breakRow + 1 && breakRow + 1 != rows - 1) {
      c.command = CmdPatternBreak;
      c.param = 0;
      breakRow = 0;
    }
  }
}

// The patterns in the order of the size table from pos; false when one runs past the image or cannot be
// allocated.
bool ReadPatterns(CSoundFile &song, const Image &image, uint64_t &pos, uint64_t orderBlock) {
  for (uint32_t p = 0; p < 256; ++p) {
    const uint32_t patternSize = image.le16(orderBlock + kPatternSizes + 2 * p);
    if (patternSize == 0) continue;
    // A pattern with no slot, or too short for its two leading bytes, is still stepped over by its
    // full size, because the place of everything after it depends on the sum of the sizes.
    if (p >= MaxPatterns || patternSize < 2) {
      pos += patternSize;
      continue;
    }
    if (pos + patternSize >= image.size) return false;
    // Two bytes come before the cells, and a row takes 16 * 4 = 64 bytes. A size of 2050 gives
    // 2048 / 64 = 32 rows.
    uint32_t rows = (patternSize - 2) / 64;
    if (rows == 0) {
      pos += patternSize;
      continue;
    }
    // The row count is held between 16 and 256, so it may no longer match the data. A size of 700
    // gives 10 full rows, which become 16.
    rows = rows < 16 ? 16 : rows > 256 ? 256 : rows;
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, 16);
    if (cells == nullptr) return false;
    song.patterns[p] = cells;
    song.patternRows[p] = static_cast<uint16_t>(rows);
    // The smaller of the stored data and the allocated cells limits the unpacking. For the size of
    // 700 above that is 698 bytes, and the rows past them stay empty; a pattern of more than 256
    // rows is cut off at 256.
    const uint32_t bytes = patternSize - 2 < 64 * rows ? patternSize - 2 : 64 * rows;
    UnpackPattern(image.data + pos + 2, bytes, image.data[pos], rows, cells);
    pos += patternSize;
  }
  return true;
}

// The samples the 64-bit map at pos names, each a record and its data.
void ReadSamples(CSoundFile &song, const Image &image, uint64_t pos) {
  if (!image.has(pos, 8)) return;
  const uint8_t *map = image.data + pos;
  pos += 8;
  for (uint32_t i = 0; i < 64; ++i) {
    // Bit i & 7 of byte i / 8 stands for sample i: sample 10 is bit 2 of byte 1.
    if (!(map[i / 8] & (1 << (i & 7)))) continue;
    if (!image.has(pos, kSampleRecord)) break;
    const FarSample r = ReadFields(image, pos, kFarSample);
    // Bits are taken in rising order, so the count ends as the highest slot in use. Gaps in the
    // map stay as unused slots, which keeps the instrument numbers in the patterns right.
    song.sampleCount = i + 1;
    _MODINSTRUMENT &s = song.samples[i + 1];
    cadrel::CopyName(song.names[i + 1], NameLength, image.data + pos, 32);
    s.length = r.length;
    s.loopStart = r.loopStart;
    s.loopEnd = r.loopEnd;
    s.fineTune = 0;
    s.baseFrequency = 16726;
    s.globalVolume = 64;
    // The stored volume is scaled by 16, so 15 becomes 240.
    s.volume = static_cast<uint16_t>(r.volume * 16);
    s.flags = 0;
    if (s.length > 3 && image.left(pos + kSampleRecord) > 4) {
      // Lengths in the file are in bytes. For 16-bit data they are halved into sample frames
      // before ReadSample uses them.
      if (r.type & 1) {
        s.flags |= Chn16Bit;
        s.length /= 2;
        s.loopStart /= 2;
        s.loopEnd /= 2;
      }
      // The loop end is tested after the halving, so a 16-bit sample needs a stored end of at
      // least 10 to loop.
      if ((r.loop & 8) && s.loopEnd >= 5) s.flags |= ChnLoop;
      song.ReadSample(&s, (s.flags & Chn16Bit) ? SampPcm16S : SampPcm8S, image.data + pos + kSampleRecord,
                      static_cast<uint32_t>(image.size - pos - kSampleRecord));
    }
    // The step uses the stored byte length, not s.length, which may have been halved. The sum is
    // 64 bits wide, so a huge length cannot wrap round; it fails the record check on the next turn
    // instead.
    pos += kSampleRecord + static_cast<uint64_t>(r.length);
  }
}

}  // namespace

// False is returned only before the song is touched. Once the header is accepted the result is
// true, even when patterns or samples are cut short, and the song keeps what was read.
bool CSoundFile::ReadFAR(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "FAR\xFE") || data[44] != 13 || data[45] != 10 ||
      data[46] != 26)
    return false;
  const FarHeader h = ReadFields(image, 0, kFarHeader);
  // The 869 is the message's start, 98, plus the 771 bytes of the order block. Passing this check
  // puts the orders, the restart position and the whole size table inside the file.
  if (h.headerLength >= size || 869u + h.messageLength >= size) return false;
  type = TypeFar;
  channelCount = 16;
  instrumentCount = 0;
  sampleCount = 0;
  songPreAmp = 32;
  defaultSpeed = h.speed;
  defaultTempo = 80;
  defaultGlobalVolume = 256;
  cadrel::CopyName(names[0], NameLength, data + 4, 32);
  for (uint32_t i = 0; i < 16; ++i) {
    channelSettings[i].flags = 0;
    channelSettings[i].volume = 64;
    // The low nibble picks one of 16 steps, and the 8 centres it in its step: 0 gives 8 and 15
    // gives 248.
    channelSettings[i].pan = ((data[kChannelPans + i] & 0x0F) << 4) + 8u;
  }
  if (h.messageLength > 0) {
    const uint32_t n = h.messageLength < size - kMessage ? h.messageLength : size - kMessage;
    // The extra zeroed byte ends the text, as the file stores only its length.
    songMessage = static_cast<char *>(calloc(n + 1, 1));
    if (songMessage) memcpy(songMessage, data + kMessage, n);
  }
  const uint64_t orderBlock = kMessage + h.messageLength;
  const uint32_t lastOrder = image.u8(orderBlock + kLastOrder);
  // The last order is included, and every entry after it is marked as the end.
  for (uint32_t i = 0; i < MaxOrders; ++i) orders[i] = i <= lastOrder ? image.u8(orderBlock + i) : uint8_t{OrderEnd};
  restartPos = image.u8(orderBlock + kRestart);
  uint64_t pos = h.headerLength;
  // The sample map has no stored position; only the walk over the patterns finds it. When that
  // walk fails, the samples are left out.
  if (ReadPatterns(*this, image, pos, orderBlock)) ReadSamples(*this, image, pos);
  return true;
}

namespace {

// The DSMF song chunk's fields, at their places in the file; pans at 68, orders at 84.
struct DsmSong {
  uint32_t orderCount, samples, channels, globalVolume, masterVolume, speed, tempo;
};
constexpr Field<DsmSong> kDsmSong[] = {
    {56, FieldWidth::Le16, &DsmSong::orderCount}, {58, FieldWidth::Le16, &DsmSong::samples},
    {62, FieldWidth::Le16, &DsmSong::channels},   {64, FieldWidth::U8, &DsmSong::globalVolume},
    {65, FieldWidth::U8, &DsmSong::masterVolume}, {66, FieldWidth::U8, &DsmSong::speed},
    {67, FieldWidth::U8, &DsmSong::tempo},
};
constexpr uint32_t kDsmPans = 68, kDsmOrders = 84;

// An INST chunk, from its chunk header: the file name at 8, the sample name at 44, the data at 72.
struct DsmSample {
  uint32_t flags, volume, length, loopStart, loopEnd, rate;
};
// Places count from the chunk's own header, so ReadDSM reads this table through a sub-image that
// starts there.
constexpr Field<DsmSample> kDsmSample[] = {
    {21, FieldWidth::U8, &DsmSample::flags},     {23, FieldWidth::U8, &DsmSample::volume},
    {24, FieldWidth::Le32, &DsmSample::length},  {28, FieldWidth::Le32, &DsmSample::loopStart},
    {32, FieldWidth::Le32, &DsmSample::loopEnd}, {40, FieldWidth::Le16, &DsmSample::rate},
};
// The 72 bytes include the eight of the chunk's tag and length.
constexpr uint32_t kDsmSampleData = 72;

}  // namespace

bool CSoundFile::ReadDSM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "RIFF")) return false;
  // The lengths are widened to 64 bits so that adding to them cannot wrap round.
  const uint64_t riffLength = image.le32(4), songLength = image.le32(16);
  if (riffLength < 1024 || riffLength + 8 > size || !image.matches(8, "DSMF") || !image.matches(12, "SONG") ||
      songLength > size)
    return false;
  type = TypeDsm;
  const DsmSong h = ReadFields(image, 0, kDsmSong);
  channelCount = h.channels < 4 ? 4 : h.channels > 16 ? 16 : h.channels;
  // Slots are numbered from 1, so the highest usable one is MaxSamples - 1.
  sampleCount = h.samples > MaxSamples - 1 ? MaxSamples - 1 : h.samples;
  defaultSpeed = h.speed;
  defaultTempo = h.tempo;
  // A stored 64 becomes the full 256. Zero and anything above 64 also give 256.
  const uint32_t gv = h.globalVolume * 4u;
  defaultGlobalVolume = gv == 0 || gv > 256 ? 256 : gv;
  songPreAmp = h.masterVolume & 0x7F;
  for (uint32_t i = 0; i < MaxOrders; ++i)
    orders[i] = i < h.orderCount && i < 128 ? data[kDsmOrders + i] : uint8_t{OrderEnd};
  // Pans of 0 to 128 are doubled to 0 to 256. Higher values are not positions and give the centre,
  // 128.
  for (uint32_t i = 0; i < 16; ++i) channelSettings[i].pan = data[kDsmPans + i] <= 128 ? data[kDsmPans + i] * 2u : 128;
  cadrel::CopyName(names[0], NameLength, data + 20, 28);

  // The first chunk after the song starts at 20 + songLength: 12 bytes of RIFF header, 8 of the
  // song chunk's header, then its contents.
  uint64_t pos = 20 + songLength;
  uint32_t patternNumber = 0, sampleNumber = 1;
  // Size is at least 1024 here, so the subtraction cannot wrap, and the loop condition leaves a
  // whole chunk header to read.
  while (pos < static_cast<uint64_t>(size) - 8) {
    const uint64_t length = image.le32(pos + 4);
    if (image.matches(pos, "PATT")) {
      const uint64_t end = pos + 8 + length;
      if (end >= size) break;
      if (patternNumber < MaxPatterns) {
        _MODCOMMAND *cells = AllocatePattern(64, channelCount);
        if (cells == nullptr) break;
        patterns[patternNumber] = cells;
        patternRows[patternNumber] = 64;
        uint64_t q = pos + 8;
        uint32_t row = 0;
        // A pattern is a stream of entries, each led by a flag byte whose low nibble is the
        // channel and whose high bits say which fields follow. A zero byte ends the row. Rows that
        // the data does not reach stay empty.
        while (row < 64 && q + 2 <= end) {
          const uint8_t flag = data[q++];
          if (flag == 0) {
            ++row;
            continue;
          }
          // A channel beyond the song's count is folded back by the remainder, which keeps the
          // index inside the row: channel 9 of 6 goes to channel 3.
          _MODCOMMAND &c = cells[row * channelCount + (flag & 0x0F) % channelCount];
          if ((flag & 0x80) && q < end) {
            const uint8_t n = data[q++];
            // Notes up to 108 are raised by 12. Higher codes are kept as they are, and zero leaves
            // the cell without a note.
            if (n) c.note = n <= 108 ? static_cast<uint8_t>(n + 12) : n;
          }
          if ((flag & 0x40) && q < end) c.instrument = data[q++];
          if ((flag & 0x20) && q < end) {
            c.volumeCommand = VolSetVolume;
            c.volume = data[q++];
          }
          if ((flag & 0x10) && q + 2 <= end) {
            const uint8_t e = data[q++], p = data[q++];
            // The effect is first put into MOD numbering, for ConvertModCommand to translate. It
            // stays at -1 when there is no match, and then only the parameter is stored.
            int effect = -1;
            uint8_t param = p;
            if (e == 8) {
              // Effect 8 packs several commands into the high nibble of its parameter, with the
              // amount in the low one. A parameter of 0x25 becomes effect 0x0E with parameter
              // 0xA5.
              switch (p >> 4) {
                case 0:
                  effect = 8;
                  param = static_cast<uint8_t>(p << 4);
                  break;
                case 1:
                  effect = 0x0A;
                  param = static_cast<uint8_t>((p & 0x0F) << 4);
                  break;
                case 2:
                  effect = 0x0E;
                  param = 0xA0 | (p & 0x0F);
                  break;
                case 3:
                  effect = 0x0E;
                  param = 0x10 | (p & 0x0F);
                  break;
                case 4:
                  effect = 0x0E;
                  param = 0x20 | (p & 0x0F);
                  break;
                default: break;
              }
            } else if (e == 0x11 || e == 0x12) {
              effect = e & 0x0F;
            } else if (e == 0x13) {
              effect = 33;
              param = 0x91;
            } else if (e >= 0x20 && e <= 0x2F) {
              effect = 9;
            }
            c.param = param;
            if (effect >= 0) {
              c.command = static_cast<uint8_t>(effect);
              ConvertModCommand(&c);
            }
          }
        }
      }
      // Patterns past the 240th have no place in the song: their chunks are stepped over.
      ++patternNumber;
    } else if (image.matches(pos, "INST") && sampleNumber <= sampleCount) {
      if (pos + length >= static_cast<uint64_t>(size) - 8) break;
      const cadrel::Image chunk = image.sub(pos, kDsmSampleData);
      const DsmSample r = ReadFields(chunk, 0, kDsmSample);
      _MODINSTRUMENT &s = samples[sampleNumber];
      cadrel::CopyName(names[sampleNumber], NameLength, chunk.data + 44, 28);
      cadrel::CopyName(s.name, sizeof(s.name), chunk.data + 8, 13);
      s.globalVolume = 64;
      s.baseFrequency = r.rate;
      // Flag bit 0 marks a loop; bit 1, tested below, marks signed data.
      s.flags = (r.flags & 1) ? uint16_t{ChnLoop} : uint16_t{0};
      s.length = r.length;
      s.loopStart = r.loopStart;
      s.loopEnd = r.loopEnd;
      s.volume = static_cast<uint16_t>(r.volume > 64 ? 256 : r.volume * 4);
      if (pos + kDsmSampleData < size) {
        ReadSample(&s, (r.flags & 2) ? SampPcm8S : SampPcm8U, data + pos + kDsmSampleData,
                   static_cast<uint32_t>(size - pos - kDsmSampleData));
      }
      ++sampleNumber;
    } else {
      // Any other chunk ends the walk, and so does an INST chunk once all the announced samples
      // are filled. What was read up to then is kept.
      break;
    }
    // The stored length leaves out the chunk's eight-byte header. Adding it also makes each step
    // move forward, even for an empty chunk.
    pos += 8 + length;
  }
  return true;
}

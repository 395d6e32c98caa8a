// MED modules in the MMD0..MMD3 layouts: big-endian structures that point at each other by file offset;
// every pointer is checked against the image before it is followed.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

// Loads a MED module by following file offsets from the header. ReadMed checks the song structure
// first, then sets tempo, sample settings and orders, reads the optional expansion and the
// samples, and converts the blocks last. That order matters: the orders and the expansion can both
// change the channel count, which fixes the width of each pattern and must be final before the
// first block is read. Each cell is stored raw and then rewritten in place by MedConvert, which
// looks at the song's flag bytes. Missing optional parts are skipped without failing the load.
constexpr uint32_t kSongStructure = 788;
constexpr uint32_t kMaxMedSamples = 63;
// Their ratio, about 3.77, turns a clock tempo into a player tempo: 33 gives 124. The 64-bit type
// keeps the products from overflowing.
constexpr uint64_t kPalClock = 3579545, kTempoDivisor = 948652;
// These bits are tested in the song structure's flags byte, at offset 767; kFlag2Bpm belongs to
// the byte after it.
constexpr uint8_t kFlagHexVolumes = 0x10, kFlagSlidesAfterFirst = 0x20, kFlagEightChannels = 0x40;
constexpr uint8_t kFlag2Bpm = 0x20;
// Indexed by the effect parameter. Entry 0 is never used, because MedConvert treats parameter 0 as
// a pattern break first.
constexpr uint8_t kEightChannelTempos[10] = {0, 179, 164, 152, 141, 131, 123, 116, 110, 104};

// Limits a parameter to one nibble, so that adding it to a command's high nibble cannot carry
// over: 0x10 with 20 gives 0x1F, not 0x24.
uint8_t Min15(uint8_t p) { return p > 15 ? 15 : p; }

using cadrel::Field;
using cadrel::FieldWidth;
using cadrel::Image;

// The file header: where the song structure, the block and sample arrays and the expansion lie.
struct MedHeader {
  uint32_t song, blockArray, sampleArray, expansion;
};
constexpr Field<MedHeader> kMedHeader[] = {
    {8, FieldWidth::Be32, &MedHeader::song},
    {16, FieldWidth::Be32, &MedHeader::blockArray},
    {24, FieldWidth::Be32, &MedHeader::sampleArray},
    {32, FieldWidth::Be32, &MedHeader::expansion},
};

// The song structure after its 63 sample entries of 8 bytes.
struct MedSong {
  uint32_t blocks, sections, playLength, sequences, sectionTable, tracks, tempo, transpose, flags, flags2, speed;
  uint32_t samples;
};
constexpr Field<MedSong> kMedSong[] = {
    {504, FieldWidth::Be16, &MedSong::blocks},       {506, FieldWidth::Be16, &MedSong::sections},
    {507, FieldWidth::U8, &MedSong::playLength},     {508, FieldWidth::Be32, &MedSong::sequences},
    {512, FieldWidth::Be32, &MedSong::sectionTable}, {520, FieldWidth::Be16, &MedSong::tracks},
    {764, FieldWidth::Be16, &MedSong::tempo},        {766, FieldWidth::U8, &MedSong::transpose},
    {767, FieldWidth::U8, &MedSong::flags},          {768, FieldWidth::U8, &MedSong::flags2},
    {769, FieldWidth::U8, &MedSong::speed},          {787, FieldWidth::U8, &MedSong::samples},
};
constexpr uint32_t kPlaySequence = 508, kSampleEntry = 8;

struct MedSampleEntry {
  uint32_t loopStart, loopLength, volume, transpose;
};
constexpr Field<MedSampleEntry> kMedSampleEntry[] = {
    {0, FieldWidth::Be16, &MedSampleEntry::loopStart},
    {2, FieldWidth::Be16, &MedSampleEntry::loopLength},
    {6, FieldWidth::U8, &MedSampleEntry::volume},
    {7, FieldWidth::U8, &MedSampleEntry::transpose},
};

// The expansion structure (80 bytes); the four bytes at 36 are the extra channels' switches.
struct MedExpansion {
  uint32_t annotation, annotationLength, info, infoCount, infoSize, songName, songNameLength, trackInfo;
};
constexpr Field<MedExpansion> kMedExpansion[] = {
    {12, FieldWidth::Be32, &MedExpansion::annotation},     {16, FieldWidth::Be32, &MedExpansion::annotationLength},
    {20, FieldWidth::Be32, &MedExpansion::info},           {24, FieldWidth::Be16, &MedExpansion::infoCount},
    {26, FieldWidth::Be16, &MedExpansion::infoSize},       {44, FieldWidth::Be32, &MedExpansion::songName},
    {48, FieldWidth::Be32, &MedExpansion::songNameLength}, {68, FieldWidth::Be32, &MedExpansion::trackInfo},
};
constexpr uint32_t kExpansionSize = 80, kExtraChannels = 36;

// The song's tempo and speed: BPM or PAL-clock tempos, brought into the player's range by lowering the
// speed where that keeps the row length.
void SetSongTempo(CSoundFile &song, const MedSong &ms) {
  // A zero tempo becomes 125, and a zero speed below becomes 6, so neither can stop the song or
  // divide by zero.
  uint64_t tempo = ms.tempo ? ms.tempo : 125;
  if (ms.flags2 & kFlag2Bpm) {
    // The low five bits plus one are the rows in a beat, and four leave the tempo as it is: 125
    // with flags2 = 0x23 stays 125, with 0x27 it becomes 250.
    tempo = tempo * ((ms.flags2 & 0x1F) + 1) / 4;
  } else {
    tempo = tempo * kPalClock / kTempoDivisor;
  }
  uint32_t speed = ms.speed ? ms.speed : 6;
  if (tempo <= 32) {
    tempo = 33;
  } else if (tempo > 255) {
    if (tempo <= 260 || speed <= 3) {
      tempo = 255;
    } else {
      uint32_t reduced = speed;
      // Row length follows speed / tempo, so both drop together: 300 at speed 6 becomes 250 at
      // speed 5. A clock tempo of 125 starts at 471 and goes through 392 and 313 to 234 at speed
      // 3. Speed is not taken below 3; what is then still too fast is cut to 255.
      do {
        reduced = speed - 1;
        tempo = tempo * reduced / speed;
        speed = reduced;
      } while (tempo > 260 && reduced > 3);
      if (tempo > 255) tempo = 255;
    }
  }
  song.defaultTempo = static_cast<uint32_t>(tempo);
  song.defaultSpeed = speed;
}

// The song structure's sample entries: loops, volumes and transposes.
void ReadSampleEntries(CSoundFile &song, const Image &ss) {
  // Needs sampleCount, which ReadMed has limited to the 63 entries the structure holds.
  for (uint32_t i = 1; i <= song.sampleCount; ++i) {
    const MedSampleEntry e = ReadFields(ss, kSampleEntry * (i - 1), kMedSampleEntry);
    _MODINSTRUMENT &smp = song.samples[i];
    // The entry counts loops in units of two bytes: start 100 and length 50 become 200 to 300.
    smp.loopStart = e.loopStart * 2u;
    smp.loopEnd = (e.loopStart + e.loopLength) * 2u;
    if (smp.loopEnd) smp.flags |= ChnLoop;
    smp.globalVolume = 64;
    // MED volumes of 0 to 64 become 0 to 256, and larger bytes are held at 256.
    smp.volume = static_cast<uint16_t>(e.volume * 4 > 256 ? 256 : e.volume * 4);
    smp.pan = 128;
    smp.relativeTone = static_cast<int8_t>(-12 * static_cast<int8_t>(e.transpose));
  }
}

// The order list: the play sequence of MMD0/MMD1, or the sections' play sequences of MMD2/MMD3 (whose
// first gives the title). Blocks beyond the block count are left out.
void ReadOrders(CSoundFile &song, const Image &image, const Image &ss, const MedSong &ms, uint32_t version) {
  const uint64_t size = image.size;
  uint32_t orderCount = 0;
  if (version < 2) {
    // A zero length still plays one order. The length is a single byte, so the copy ends at 508 +
    // 255 = 763 at most, inside the 788-byte structure.
    const uint32_t length = ms.playLength ? ms.playLength : 1;
    memcpy(song.orders, ss.data + kPlaySequence, length);
    orderCount = length;
  } else {
    // The newer layouts state the track count; outside 4 to 32 the count set by ReadMed stays.
    if (ms.tracks >= 4 && ms.tracks <= 32) song.channelCount = ms.tracks;
    const uint64_t sequences = ms.sequences, sectionTable = ms.sectionTable;
    uint32_t sections = ms.sections;
    const bool validSections = sections != 0 && sectionTable != 0 && sectionTable < size - 2;
    // Without a usable section table the song is treated as one section that plays sequence 0.
    if (!validSections) sections = 1;
    for (uint32_t k = 0; k < sections; ++k) {
      const uint32_t entry = validSections ? image.be16(sectionTable + 2ull * k) & 0xFF : 0;
      const uint64_t sequence = image.be32(sequences + 4ull * entry);
      if (sequences == 0 || sequence == 0 || sequence >= size - 1066) continue;
      // The first sequence used gives the title, since later ones find it already set.
      // ReadExpansion may still replace it with the song's own name.
      if (song.names[0][0] == 0) cadrel::CopyName(song.names[0], NameLength, image.data + sequence, 31);
      const uint32_t count = image.be16(sequence + 40);
      if (sequence + count > size) continue;
      for (uint32_t j = 0; j < count && orderCount < 255; ++j) {
        // A sequence has its name at 0, its length at 40 and its 16-bit block numbers from 42 on;
        // the low byte is the block. Sequences are joined one after another until 255 orders are
        // reached.
        const uint32_t block = image.be16(sequence + 42 + 2ull * j) & 0xFF;
        if (block < ms.blocks) song.orders[orderCount++] = static_cast<uint8_t>(block);
      }
    }
  }
  // Marks the end of the list and clears orders left after it.
  memset(song.orders + orderCount, OrderEnd, MaxOrders - orderCount);
}

// A channel's name from its track's tag list.
void ReadTrackName(CSoundFile &song, const Image &image, uint64_t trackInfo, uint32_t c) {
  const uint64_t list = image.be32(trackInfo + 4ull * c);
  if (list == 0) return;
  uint64_t namePos = 0, nameLength = 0;
  // The list is made of pairs, a 32-bit tag and its value, and ends at a zero tag or the end of
  // the image. Each step moves on by 8, so a list without an end still stops.
  for (uint64_t t = list; image.has(t, 8) && image.be32(t) != 0; t += 8) {
    // Tag 0x80000001 carries the name's offset and tag 2 its length. They may come in either
    // order, so the name is copied only after the whole list is read.
    if (image.be32(t) == 0x80000001u) namePos = image.be32(t + 4);
    if (image.be32(t) == 2) nameLength = image.be32(t + 4);
  }
  const uint64_t n = nameLength < 20 ? nameLength : 20;
  if (namePos && nameLength && image.has(namePos, n)) {
    cadrel::CopyName(song.channelSettings[c].name, sizeof(song.channelSettings[c].name), image.data + namePos,
                     n < 19 ? n : 19);
  }
}

// The expansion: extra channels, the annotation as the message, the song, sample and channel names.
void ReadExpansion(CSoundFile &song, const Image &image, uint64_t expansion, const MedSong &ms) {
  const uint8_t *data = image.data;
  const Image x = image.sub(expansion, kExpansionSize);
  const MedExpansion e = ReadFields(x, 0, kMedExpansion);
  // Each nonzero switch adds a channel to the basic four, giving 5 to 8. A count other than 4 came
  // from the song's track field and is left alone.
  if ((ms.flags & kFlagEightChannels) && song.channelCount == 4) {
    for (int k = 0; k < 4; ++k) song.channelCount += x.u8(kExtraChannels + k) != 0;
  }
  const uint64_t annotationLength = e.annotationLength;
  // Requiring a length below the image size also keeps the + 1 from overflowing.
  if (e.annotation && annotationLength && image.has(e.annotation, annotationLength) && annotationLength < image.size) {
    // The zeroed extra byte ends the text, as the file's annotation need not have a terminator.
    song.songMessage = static_cast<char *>(calloc(annotationLength + 1, 1));
    if (song.songMessage) memcpy(song.songMessage, data + e.annotation, annotationLength);
  }
  const uint64_t songNameLength = e.songNameLength;
  if (e.songName && songNameLength && image.has(e.songName, songNameLength)) {
    cadrel::CopyName(song.names[0], NameLength, data + e.songName, songNameLength < 31 ? songNameLength : 31);
  }
  // Records are infoSize bytes apart and start with the name. Their size varies between files, so
  // it is used as the stride instead of a fixed one.
  if (e.info && e.infoSize && e.infoSize <= 255) {
    for (uint32_t i = 0; i < e.infoCount && i < song.sampleCount; ++i) {
      const uint64_t at = e.info + static_cast<uint64_t>(e.infoSize) * i;
      if (!image.has(at, e.infoSize)) break;
      // names[0] is the song title, so sample i, counted from 0, goes to i + 1.
      cadrel::CopyName(song.names[i + 1], NameLength, data + at, e.infoSize < 31 ? e.infoSize : 31);
    }
  }
  if (e.trackInfo) {
    // Done last because the extra channels added above have names too.
    for (uint32_t c = 0; c < song.channelCount; ++c) ReadTrackName(song, image, e.trackInfo, c);
  }
}

// The samples the sample array points at: 8- or 16-bit, mono or stereo; synthetic ones get no data.
void ReadSamples(CSoundFile &song, const Image &image, uint64_t sampleArray) {
  const uint64_t size = image.size;
  for (uint32_t i = 1; i <= song.sampleCount; ++i) {
    const uint64_t header = image.be32(sampleArray + 4ull * (i - 1));
    // A zero offset marks an empty slot, which keeps its number so that the later samples do not
    // move up.
    if (header == 0 || header + 21 >= size) continue;
    _MODINSTRUMENT &smp = song.samples[i];
    uint64_t length = image.be32(header);
    const uint8_t kind = image.u8(header + 5);
    // A length above 16,000,000 bytes, or one that runs past the image, counts as no sample.
    if (length > 16000000 || header + 6 + length > size) length = 0;
    smp.length = static_cast<uint32_t>(length);
    uint64_t at = header + 6;
    uint32_t code = SampPcm8S;
    if (kind & 0x80) {
      at = header + ((kind & 0x20) ? 20 : 12);
    } else if (kind & 0x10) {
      smp.flags |= Chn16Bit;
      smp.length /= 2;
      code = SampPcm16M;
      if (kind & 0x20) {
        smp.length /= 2;
        code = SampStereo16M;
      }
    } else if (kind & 0x20) {
      smp.length /= 2;
      code = SampStereo8S;
    }
    if (at < size) song.ReadSample(&smp, code, image.data + at, static_cast<uint32_t>(size - at));
  }
}

// A block's command page (volumes in the volume column) and its name, from its block info.
const uint8_t *ReadBlockInfo(CSoundFile &song, const Image &image, uint64_t blockInfo, uint32_t b, uint32_t rows,
                             uint32_t tracks) {
  // MMD0 blocks have no block info and pass 0 here.
  if (!blockInfo || !image.has(blockInfo, 20)) return nullptr;
  const uint8_t *commandPage = nullptr;
  const uint64_t pages = image.be32(blockInfo + 16);
  // The block info points at a table of pages, and only its first entry is used.
  const uint64_t page = pages ? image.be32(pages) : 0;
  // The page holds one byte per row and track, so the full grid must fit; ReadBlock then indexes
  // it without checks. The result points into the image and must not be freed.
  if (page && image.has(page, static_cast<uint64_t>(rows) * tracks)) commandPage = image.data + page;
  const uint64_t name = image.be32(blockInfo + 4), nameLength = image.be32(blockInfo + 8);
  if (name && nameLength && image.has(name, nameLength)) {
    char text[NameLength];
    cadrel::CopyName(text, sizeof(text), image.data + name, nameLength);
    song.SetPatternName(b, text);
  }
  return commandPage;
}

// Block b at offset block as pattern b; false when loading the blocks stops.
bool ReadBlock(CSoundFile &song, const Image &image, uint64_t block, uint32_t b, uint32_t version, int32_t noteBase,
               const uint8_t *songStructure) {
  const uint32_t channelCount = song.channelCount;
  uint32_t tracks, rows;
  uint64_t cells;
  uint32_t cellSize;
  uint64_t blockInfo = 0;
  // MMD0 has a 2-byte block header and 3-byte cells; the later layouts have an 8-byte header with
  // 16-bit counts and 4-byte cells. Rows are stored less one in both, so 63 means 64.
  if (version == 0) {
    tracks = image.u8(block);
    rows = image.u8(block + 1) + 1u;
    cells = block + 2;
    cellSize = 3;
  } else {
    tracks = image.be16(block) & 0xFF;
    rows = (image.be16(block + 2) & 0xFF) + 1u;
    blockInfo = image.be32(block + 4);
    cells = block + 8;
    cellSize = 4;
  }
  if (tracks == 0) tracks = channelCount;
  _MODCOMMAND *pattern = CSoundFile::AllocatePattern(rows, channelCount);
  if (pattern == nullptr) return false;
  // Checked with the file's track count, not the channel count, because the cells are laid out
  // that way. The pattern is not yet in the song, so it must be freed here.
  if (!image.has(cells, static_cast<uint64_t>(rows) * tracks * cellSize)) {
    CSoundFile::FreePattern(pattern);
    return false;
  }
  song.patterns[b] = pattern;
  song.patternRows[b] = static_cast<uint16_t>(rows);
  const uint8_t *commandPage = ReadBlockInfo(song, image, blockInfo, b, rows, tracks);
  for (uint32_t r = 0; r < rows; ++r) {
    // Tracks beyond the channel count are not stored, but tracks stays the row stride so that the
    // next row starts in the right place.
    for (uint32_t t = 0; t < tracks && t < channelCount; ++t) {
      const uint8_t *in = image.data + cells + (static_cast<uint64_t>(r) * tracks + t) * cellSize;
      _MODCOMMAND &c = pattern[r * channelCount + t];
      if (version == 0) {
        if (in[0] & 0x3F) c.note = static_cast<uint8_t>((in[0] & 0x3F) + noteBase);
        // The instrument number has six bits: four in the high nibble of byte 1 and two at the top
        // of byte 0. The bytes 8C 3C 40 give note 12 plus the base, instrument 3 + 16 = 19, effect
        // C and parameter 40.
        c.instrument = static_cast<uint8_t>((in[1] >> 4) | ((in[0] & 0x80) ? 0x10 : 0) | ((in[0] & 0x40) ? 0x20 : 0));
        c.command = in[1] & 0x0F;
        c.param = in[2];
      } else {
        if (in[0] >= 1 && in[0] <= 132) {
          const int32_t n = in[0] + noteBase;
          // Transposed notes are held within 1 to 120: 100 with a base of 48 would be 148 and
          // becomes 120.
          c.note = static_cast<uint8_t>(n < 1 ? 1 : n > 120 ? 120 : n);
        }
        c.instrument = in[1];
        c.command = in[2];
        c.param = in[3];
        if (commandPage) c.volume = commandPage[static_cast<uint64_t>(r) * tracks + t];
      }
      // Comes after the fields are filled, since it reads the raw effect from the cell and
      // replaces it. A second call would take the result for a MED effect.
      song.MedConvert(&c, songStructure);
    }
  }
  return true;
}

}  // namespace

// Here song is the start of the song structure, at least 769 bytes long. The two bytes read are
// the same ones MedSong holds as flags and flags2.
void CSoundFile::MedConvert(_MODCOMMAND *cell, const uint8_t *song) const {
  const uint8_t flags = song[767], flags2 = song[768];
  const uint8_t e = cell->command, p = cell->param;
  uint8_t command = CmdNone, param = p;
  switch (e) {
    case 0x00:
      if (p) command = CmdArpeggio;
      break;
    case 0x01: command = CmdPortamentoUp; break;
    case 0x02: command = CmdPortamentoDown; break;
    case 0x03: command = CmdTonePortamento; break;
    case 0x04:
    case 0x14: command = CmdVibrato; break;
    case 0x05: command = CmdTonePortaVolume; break;
    case 0x06: command = CmdVibratoVolume; break;
    case 0x07: command = CmdTremolo; break;
    case 0x09: command = p < 32 ? CmdSpeed : CmdTempo; break;
    case 0x0A:
    case 0x0D:
      if (p) {
        command = CmdVolumeSlide;
        // If both nibbles are set, the high one wins: 0x35 becomes 0x30.
        param = (p & 0xF0) ? (p & 0xF0) : p;
      }
      break;
    case 0x0B: command = CmdPositionJump; break;
    case 0x0C:
      // Volumes are hex up to 0x7F, where 0x7F becomes 64, or decimal written in hex digits, where
      // 0x32 means 32. The decimal form is held at 64, and values above either range set no
      // command.
      if (flags & kFlagHexVolumes) {
        if (p <= 0x7F) {
          command = CmdVolume;
          param = static_cast<uint8_t>((p + 1) >> 1);
        }
      } else if (p <= 0x99) {
        const uint32_t v = (p >> 4) * 10 + (p & 0x0F) % 10;
        command = CmdVolume;
        param = static_cast<uint8_t>(v > 64 ? 64 : v);
      }
      break;
    case 0x0F:
      if (p == 0) {
        command = CmdPatternBreak;
        param = 0;
      } else if (p <= 0xF0) {
        uint32_t tempo;
        if (flags & kFlagEightChannels) {
          // The eight-channel tempo list has nine entries; 10 and above play as the fastest.
          tempo = p < 10 ? kEightChannelTempos[p] : 99;
        } else if (p <= 10) {
          command = CmdSpeed;
          // Leaves the whole switch with p as the speed, past the tempo limits below.
          break;
        } else {
          // In clock mode a parameter of 33 gives tempo 124; in BPM mode it stays 33.
          tempo = (flags2 & kFlag2Bpm) ? p : static_cast<uint32_t>(p * kPalClock / kTempoDivisor);
        }
        tempo = tempo <= 32 ? 33 : tempo > 240 ? 240 : tempo;
        command = CmdTempo;
        param = static_cast<uint8_t>(tempo);
      } else {
        // One row for each parameter from 0xF1 to 0xFF, hence the index p - 0xF1 into 15 entries.
        // A CmdNone row means the parameter has no counterpart.
        static const uint8_t kSpecial[15][2] = {
            {CmdModExtended, 0x93},    {CmdModExtended, 0xD3}, {CmdModExtended, 0x92}, {CmdModExtended, 0xD2},
            {CmdModExtended, 0xD4},    {CmdNone, 0},           {CmdNone, 0},           {CmdModExtended, 0x00},
            {CmdModExtended, 0x01},    {CmdNone, 0},           {CmdNone, 0},           {CmdNone, 0},
            {CmdTonePortamento, 0xFF}, {CmdSpeed, 0},          {CmdModExtended, 0xC0}};
        command = kSpecial[p - 0xF1][0];
        param = kSpecial[p - 0xF1][1];
      }
      break;
    case 0x11:
      command = CmdModExtended;
      param = 0x10 + Min15(p);
      break;
    case 0x12:
      command = CmdModExtended;
      param = 0x20 + Min15(p);
      break;
    case 0x15:
      command = CmdModExtended;
      // Takes the low nibble, unlike its neighbours, which limit the value: 0x12 gives 2 here and
      // 15 there.
      param = 0x50 + (p & 0x0F);
      break;
    case 0x16:
      command = CmdModExtended;
      param = 0x60 + Min15(p);
      break;
    case 0x18:
      command = CmdModExtended;
      param = 0xC0 + Min15(p);
      break;
    case 0x19: command = CmdOffset; break;
    case 0x1A:
      command = CmdModExtended;
      param = 0xA0 + Min15(p);
      break;
    case 0x1B:
      command = CmdModExtended;
      param = 0xB0 + Min15(p);
      break;
    case 0x1D: command = CmdPatternBreak; break;
    case 0x1E:
      command = CmdModExtended;
      param = 0xE0 + Min15(p);
      break;
    case 0x1F:
      command = CmdRetrigger;
      param = p & 0x0F;
      break;
    case 0x2E:
      command = CmdModExtended;
      // The pan runs from -16 to 16 as a signed byte and is mapped to a nibble: 0xF0 gives 0x80, 0
      // gives 0x88, and 16 would give 16 but is held at 15, so 0x8F.
      param = static_cast<uint8_t>(0x80 + Min15(static_cast<uint8_t>(((p + 16) & 0xFF) >> 1)));
      break;
    default: break;
  }
  // Effects without a model command keep their parameter only where the table says so.
  const bool keepsParam = command == CmdNone && e == 0x0C;
  cell->command = command;
  cell->param = command == CmdNone && !keepsParam ? 0 : param;
}

bool CSoundFile::ReadMed(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size <= 511 || !image.matches(0, "MMD") || data[3] < '0' || data[3] > '3') return false;
  const uint32_t version = data[3] - '0';
  const MedHeader h = ReadFields(image, 0, kMedHeader);
  const uint64_t song = h.song;
  // Guarantees the full 788 bytes, which the fixed offsets used below and in MedConvert rely on.
  if (song == 0 || song + kSongStructure >= size) return false;
  const uint8_t *s = data + song;
  const uint64_t blockArray = h.blockArray, sampleArray = h.sampleArray, expansion = h.expansion;
  const bool hasExpansion = expansion != 0 && expansion + 80 < size;

  type = TypeMed;
  songPreAmp = 32;
  channelCount = 4;
  const Image ss(s, kSongStructure);
  const MedSong ms = ReadFields(ss, 0, kMedSong);
  sampleCount = ms.samples > kMaxMedSamples ? kMaxMedSamples : ms.samples;
  SetSongTempo(*this, ms);
  ReadSampleEntries(*this, ss);
  if (!(ms.flags & kFlagSlidesAfterFirst)) songFlags |= SongFastVolumeSlides;
  ReadOrders(*this, image, ss, ms, version);
  if (hasExpansion) ReadExpansion(*this, image, expansion, ms);
  // Comparing the size with the array's length first keeps the subtraction from wrapping.
  if (sampleArray != 0 && static_cast<uint64_t>(size) >= 4ull * sampleCount && size - 4ull * sampleCount >= sampleArray)
    ReadSamples(*this, image, sampleArray);

  const uint32_t blockCount = ms.blocks < MaxPatterns ? ms.blocks : MaxPatterns;
  // Without a block array that fits, the song still loads, but with no patterns.
  if (blockArray == 0 || static_cast<uint64_t>(size) < 4ull * blockCount || size - 4ull * blockCount < blockArray)
    return true;
  // MMD3 notes start two octaves lower. The transpose is a signed byte: 0xFF lowers the base by
  // one, from 48 to 47.
  const int32_t noteBase = (version == 3 ? 24 : 48) + static_cast<int8_t>(ms.transpose);
  for (uint32_t b = 0; b < blockCount; ++b) {
    const uint64_t block = image.be32(blockArray + 4ull * b);
    // A missing block leaves its pattern empty and the others keep their numbers, while a block
    // that ReadBlock refuses ends the loading of blocks.
    if (block == 0 || block >= static_cast<uint64_t>(size) - 8) continue;
    if (!ReadBlock(*this, image, block, b, version, noteBase, s)) break;
  }
  // Pairs of channels go left, right, right, left, and the pattern repeats every four channels.
  static const uint32_t kPans[4] = {64, 192, 192, 64};
  for (uint32_t c = 0; c < channelCount; ++c) {
    channelSettings[c].volume = 64;
    channelSettings[c].pan = kPans[c % 4];
  }
  return true;
}

// Test-side module builder; see module_writer.h.
#include "module_writer.h"

#include "module_writer/amf.h"
#include "module_writer/asylum.h"
#include "module_writer/dsm.h"
#include "module_writer/far.h"
#include "module_writer/it.h"
#include "module_writer/med.h"
#include "module_writer/mod.h"
#include "module_writer/mtm.h"
#include "module_writer/okt.h"
#include "module_writer/s3m.h"
#include "module_writer/s69.h"
#include "module_writer/stm.h"
#include "module_writer/ult.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace module_writer {

// The table holds the 72 periods for notes 37 to 108, so the index is the clamped note minus 37:
// note 49 gives 856 and note 61, an octave higher, gives 428. A note outside the range takes the
// period at the nearer end, so 0 gives 1712 and 120 gives 28.
uint16_t mod_period(int note) {
  static const uint16_t table[72] = {
      1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762, 720, 678, 640,
      604,  570,  538,  508,  480,  453,  428,  404,  381,  360,  339, 320, 302, 285, 269, 254, 240, 226,
      214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113, 107, 101, 95,  90,  85,  80,
      75,   71,   67,   63,   60,   56,   53,   50,   47,   45,   42,  40,  37,  35,  33,  31,  30,  28};
  return table[std::clamp(note, 37, 108) - 37];
}

// Packs 8-bit frames into 4-bit codes. The output starts with the 16 step values themselves, then
// holds two codes a byte, so n frames take 16 + (n + 1) / 2 bytes. Each code is an index into the
// table, and the step it names is added to a running value, which makes the result an
// approximation of the input.
bytes mod_adpcm(const std::vector<int8_t> &frames) {
  static const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -48, -64};
  bytes out(table, table + 16);
  int state = 0;
  auto pack = [&](int next) {
    // Codes 7 and 15 are the largest steps up and down. They stand when the searches below find
    // nothing, that is when the target is more than 64 away.
    int d = next - state, code = d >= 0 ? 7 : 15;
    if (d >= 0) {
      // Stops at the first code whose next larger step reaches the distance, so a rise does not
      // overshoot. For a target of 10 from 0 the codes add 8, then 1, and the value then stays at
      // 9, since a distance of 1 selects code 0.
      for (int i = 0; i < 7; ++i) {
        if (d <= table[i + 1]) {
          code = i;
          break;
        }
      }
    } else {
      for (int i = 8; i < 15; ++i) {
        if (d >= table[i + 1]) {
          code = i;
          break;
        }
      }
    }
    // The running value follows the rounded steps and not the input, just as a decoder adding up
    // the same steps would, so rounding errors do not pile up from frame to frame. No step passes
    // its target, so the value stays within the 8-bit range.
    state = static_cast<int8_t>(state + table[code]);
    return code;
  };
  // The earlier frame goes into the low half of the byte. The two pack calls must stay in this
  // order because each one moves the shared state. An odd last frame is paired with a code that
  // heads for 0.
  for (size_t i = 0; i < frames.size(); i += 2) {
    int lo = pack(frames[i]);
    int hi = pack(i + 1 < frames.size() ? frames[i + 1] : 0);
    out.push_back(static_cast<uint8_t>(lo | hi << 4));
  }
  return out;
}

// Translates a ModSpec into the mod_writer module and lets that writer lay out the bytes. A
// negative orderCount or patternCount means the number is worked out from the orders; any other
// value is taken as given, so a test can state a count that differs from the lists.
bytes build_mod(const ModSpec &spec) {
  mod_writer::module m;
  m.title = spec.title;
  m.signature = spec.tag;
  // An empty tag selects the old layout of 15 samples, which has no signature; any tag selects 31.
  m.sample_headers = spec.tag.empty() ? 15 : 31;
  m.channels = spec.channels;
  m.orders = spec.orders;
  m.song_length = static_cast<uint8_t>(spec.orderCount >= 0 ? spec.orderCount : static_cast<int>(spec.orders.size()));
  m.restart = spec.restart;
  int highest = -1;  // over the 128 stored entries, the padding's zeros included
  for (size_t i = 0; i < 128; ++i) {
    const uint8_t o = i < spec.orders.size() ? spec.orders[i] : 0;
    // Entries of 128 and up are markers, not pattern numbers, and do not raise the count. Orders
    // {0, 3, 255} give a highest of 3 and so four patterns. With fewer than 128 orders the padding
    // makes the highest at least 0, so even an empty list yields one pattern.
    if (o < 128) highest = std::max(highest, static_cast<int>(o));
  }
  const int patternCount = spec.patternCount >= 0 ? spec.patternCount : highest + 1;
  for (int p = 0; p < patternCount; ++p) {
    std::vector<mod_writer::cell> cells = mod_writer::empty_pattern(spec.channels);
    // Cells are laid over a blank pattern, so a pattern or cell that the spec lacks stays empty
    // and surplus cells are dropped. The test on p has to come before spec.patterns[p] is touched,
    // as patternCount may exceed the patterns supplied.
    for (size_t i = 0; p < static_cast<int>(spec.patterns.size()) && i < cells.size() && i < spec.patterns[p].size();
         ++i) {
      const ModCell &c = spec.patterns[p][i];
      // The period is cut to 12 bits and the effect to 4, the widths the format has for them.
      cells[i] = {static_cast<uint16_t>(c.period & 0x0FFF), c.instrument, static_cast<uint8_t>(c.effect & 0x0F),
                  c.param};
    }
    m.patterns.push_back(cells);
  }
  for (const ModSample &s : spec.samples) {
    // Masking keeps a negative finetune as a 4-bit two's complement value: -1 becomes 15. Loop
    // positions are handed over in words of two bytes.
    m.samples.push_back({s.name, s.data, static_cast<uint8_t>(s.finetune & 0x0F), s.volume, s.loopStartWords,
                         s.loopLengthWords, s.adpcm});
  }
  return mod_writer::write(m);
}

}  // namespace module_writer

namespace module_writer {
namespace {

// Cell::row carries both numbers, pattern * 256 + row, so a row of 258 is row 2 of pattern 1. The
// pointers refer into song.cells and keep its order; they hold while the song lives and its cell
// list is not changed.
std::vector<const Cell *> CellsOf(const Song &song, int pattern) {
  std::vector<const Cell *> out;
  for (const Cell &c : song.cells) {
    if (c.row / 256 == pattern) out.push_back(&c);
  }
  return out;
}

// Adds nothing when the size is already a multiple of 16.
void pad16(bytes &b) {
  while (b.size() % 16) b.push_back(0);
}

// Turns frames into raw sample bytes, low byte first for 16-bit samples. An 8-bit sample keeps the
// low byte of each frame, so its frames must lie in -128 to 127. With unsignedData the midpoint
// moves from 0 to half scale: an 8-bit -128 becomes 0 and 0 becomes 0x80.
bytes FramesAsBytes(const Sample &s, bool unsignedData) {
  bytes out;
  for (int16_t v : s.frames) {
    if (s.sixteen) {
      put_le16(out, static_cast<uint16_t>(v + (unsignedData ? 0x8000 : 0)));
    } else {
      out.push_back(static_cast<uint8_t>(v + (unsignedData ? 0x80 : 0)));
    }
  }
  return out;
}

// The frames as differences from the previous frame, as XM and MT2 store them.
bytes FramesAsDeltas(const Sample &s) {
  bytes out;
  int16_t previous = 0;
  for (int16_t v : s.frames) {
    // The difference wraps on purpose, and a reader that adds with the same wrap gets the frame
    // back. From 30000 to -30000 the stored value is 5536, and 30000 + 5536 wraps to -30000. For
    // 8-bit samples the low byte alone is kept, which works the same way modulo 256.
    const int16_t d = static_cast<int16_t>(v - previous);
    previous = v;
    if (s.sixteen) {
      put_le16(out, static_cast<uint16_t>(d));
    } else {
      out.push_back(static_cast<uint8_t>(d));
    }
  }
  return out;
}

// A chunk: an id of idLength bytes, the body's length in four bytes of the given order, the body.
void put_chunk(bytes &b, const char *id, size_t idLength, const bytes &body, bool bigEndian = false) {
  // The length counts the body alone, not the id or the length field, and no padding follows a
  // body of odd size.
  put_text(b, id, idLength);
  if (bigEndian) {
    put_be32(b, static_cast<uint32_t>(body.size()));
  } else {
    put_le32(b, static_cast<uint32_t>(body.size()));
  }
  b.insert(b.end(), body.begin(), body.end());
}

}  // namespace

// Maps the song onto the s3m_writer module, which does the layout. Cells are passed as a sparse
// list per pattern. Of patternRows just the number of entries matters here, not the row counts.
bytes build_s3m(const Song &song) {
  s3m_writer::module m;
  m.title = song.title;
  m.global_volume = static_cast<uint8_t>(song.globalVolume);
  m.speed = static_cast<uint8_t>(song.speed);
  m.tempo = static_cast<uint8_t>(song.tempo);
  // Channels alternate between the left set (0 to 7) and the right set (8 to 15): channels 0, 1,
  // 2, 3 get 0, 8, 1, 9. The value 0xFF marks a channel as unused.
  for (int i = 0; i < 32; ++i)
    m.channel_settings[i] = i < song.channels ? static_cast<uint8_t>(i & 1 ? 8 + i / 2 : i / 2) : 0xFF;
  m.orders = song.orders;
  // 0xFF is the end-of-song marker in an S3M order list, so the extra entry does not play.
  if (m.orders.size() & 1) m.orders.push_back(0xFF);  // an even count
  m.patterns.assign(song.patternRows.size(), {});
  for (const Cell &c : song.cells) {
    const size_t p = static_cast<size_t>(c.row / 256);
    // A cell whose pattern has no entry in patternRows is dropped; without this test the index
    // below would run past the list.
    if (p >= m.patterns.size()) continue;
    s3m_writer::entry e{c.row % 256, c.channel};
    const int n = c.note - 13;
    // The octave goes into the high half and the semitone into the low half: note 61 gives n = 48
    // and so 0x40. Both 254 and 255 become 254, the note cut. Notes 1 to 12 have no such code,
    // because n would be negative.
    if (c.note != 0) e.note = c.note >= 254 ? 254 : (n / 12) << 4 | n % 12;
    e.instrument = c.instrument;
    // Without a volume the entry keeps the default that s3m_writer gives it, which keeps "no
    // volume" apart from a volume of 0.
    if (c.hasVolume) e.volume = c.volume;
    e.command = c.effect;
    e.info = c.param;
    m.patterns[p].push_back(e);
  }
  for (const Sample &s : song.samples) {
    s3m_writer::sample w;
    w.name = s.name;
    w.file_name = s.fileName;
    w.sixteen = s.sixteen;
    // The frames go into one of two fields by width: wide takes the 16-bit ones as they are, data
    // takes the 8-bit ones narrowed to a byte.
    if (s.sixteen) {
      w.wide = s.frames;
    } else {
      for (int16_t v : s.frames) w.data.push_back(static_cast<int8_t>(v));
    }
    w.loop_start = s.loopStart;
    w.loop_end = s.loopEnd;
    w.loop = s.loop;
    w.volume = s.volume;
    w.c2_speed = s.rate;
    m.samples.push_back(w);
  }
  return s3m_writer::write(m);
}

// Writes the XM image byte by byte, with no separate writer: the header, the patterns, then each
// instrument followed at once by its sample header and data. Each song sample becomes one
// instrument with one sample.
bytes build_xm(const Song &song) {
  bytes b;
  put_text(b, "Extended Module: ", 17);
  put_text(b, song.title, 20);
  b.push_back(0x1A);
  put_text(b, "builder             ", 20);
  put_le16(b, 0x0104);
  // The header size counts from this field on: 4 bytes for itself, eight 16-bit words and the
  // 256-byte order table make 276.
  put_le32(b, 276);
  put_le16(b, static_cast<uint32_t>(song.orders.size()));
  put_le16(b, 0);
  put_le16(b, static_cast<uint32_t>(song.channels));
  put_le16(b, static_cast<uint32_t>(song.patternRows.size()));
  // With song.instruments at zero the file still gets at least one instrument, an empty one when
  // there are no samples. Otherwise the count equals the number of samples and may be zero.
  const size_t instruments = song.instruments ? song.samples.size() : std::max<size_t>(1, song.samples.size());
  put_le16(b, static_cast<uint32_t>(instruments));
  // Bit 0 of the flags selects the linear frequency table.
  put_le16(b, 1);
  put_le16(b, static_cast<uint32_t>(song.speed));
  put_le16(b, static_cast<uint32_t>(song.tempo));
  // The table is 256 bytes whatever the song's length; the order count written above tells a
  // reader how much of it is in use.
  for (size_t i = 0; i < 256; ++i) b.push_back(i < song.orders.size() ? song.orders[i] : 0);
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    // The packed form below needs a cell for each row and channel in row order, so the sparse
    // cells are first spread over a grid. Rows past the pattern's end are dropped and a later cell
    // replaces an earlier one at the same place. The channel is not tested, so it must be below
    // song.channels.
    std::vector<Cell> grid(rows * song.channels);
    for (const Cell *c : CellsOf(song, static_cast<int>(p))) {
      if (c->row % 256 < rows) grid[(c->row % 256) * song.channels + c->channel] = *c;
    }
    bytes packed;
    for (const Cell &c : grid) {
      // XM counts notes from 1 an octave higher than the model does, so 61 becomes 49. Cut and off
      // both become 97, the key-off note.
      const uint8_t note = c.note == 0 ? 0 : c.note >= 254 ? 97 : static_cast<uint8_t>(c.note - 12);
      // The volume goes into the volume column byte unchanged, and 0 there means an empty column,
      // so a set volume of 0 is stored like none.
      const uint8_t volume = c.hasVolume ? c.volume : 0;
      // Bit 7 marks a packed cell, and the low five bits tell which of its fields follow. An empty
      // cell is the single byte 0x80. Note 70, instrument 2, effect 4 with parameter 0x22 and no
      // volume gives the flag 0x9B and then 58, 2, 4, 0x22.
      uint8_t flag = 0x80;
      if (note) flag |= 0x01;
      if (c.instrument) flag |= 0x02;
      if (volume) flag |= 0x04;
      if (c.effect) flag |= 0x08;
      if (c.param) flag |= 0x10;
      // With all five fields present the flag byte is left out. A reader can tell the two forms
      // apart because a note byte stays below 0x80, so its bit 7 is clear.
      if (flag == 0x9F) {
        packed.insert(packed.end(), {note, c.instrument, volume, c.effect, c.param});
        continue;
      }
      packed.push_back(flag);
      if (flag & 0x01) packed.push_back(note);
      if (flag & 0x02) packed.push_back(c.instrument);
      if (flag & 0x04) packed.push_back(volume);
      if (flag & 0x08) packed.push_back(c.effect);
      if (flag & 0x10) packed.push_back(c.param);
    }
    // The pattern header is 9 bytes: this length, the packing type, the row count and the packed
    // size. The size can be written here because the cells were packed first.
    put_le32(b, 9);
    b.push_back(0);
    put_le16(b, static_cast<uint32_t>(rows));
    put_le16(b, static_cast<uint32_t>(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
  }
  for (size_t i = 0; i < instruments; ++i) {
    const bool has = i < song.samples.size();
    const size_t start = b.size();
    // An instrument without a sample ends after its 29 bytes of size, name, type and sample count.
    // One with a sample has the full 263-byte header.
    put_le32(b, has ? 263 : 29);
    put_text(b, has ? song.samples[i].name : "", 22);
    b.push_back(0);
    put_le16(b, has ? 1 : 0);
    if (!has) {
      b.resize(start + 29, 0);
      continue;
    }
    const Sample &s = song.samples[i];
    put_le32(b, 40);
    // Zero fills the rest of the instrument header, so each note maps to sample 0 and the panning
    // envelope stays off. The fields that matter are then set by their offset from start, which
    // works because the space already exists.
    b.resize(start + 263, 0);
    b[start + 225] = 2;  // two volume points: 0 -> 64, 10 -> 32
    set_le16(b, start + 129, 0);
    set_le16(b, start + 131, 64);
    set_le16(b, start + 133, 10);
    set_le16(b, start + 135, 32);
    // Bit 0 switches the volume envelope on; without it the two points would be ignored.
    b[start + 233] = 1;
    set_le16(b, start + 239, 256);
    // XM gives sample length, loop start and loop length in bytes, so 16-bit values are doubled. A
    // loop from frame 20 to 180 is stored as 20 and 160 for an 8-bit sample, and as 40 and 320 for
    // a 16-bit one.
    const uint32_t unit = s.sixteen ? 2 : 1;
    put_le32(b, static_cast<uint32_t>(s.frames.size()) * unit);
    put_le32(b, s.loopStart * unit);
    put_le32(b, (s.loopEnd - s.loopStart) * unit);
    b.push_back(s.volume);
    b.push_back(0);
    // The low two bits are the loop kind, 1 forward and 2 ping-pong, and 0x10 marks 16-bit data. A
    // pingPong setting has no effect unless loop is set too.
    b.push_back(static_cast<uint8_t>((s.loop ? (s.pingPong ? 2 : 1) : 0) | (s.sixteen ? 0x10 : 0)));
    b.push_back(0x80);
    b.push_back(0);
    b.push_back(0);
    put_text(b, s.name, 22);
    const bytes deltas = FramesAsDeltas(s);
    b.insert(b.end(), deltas.begin(), deltas.end());
  }
  // The message goes in a tagged block behind the last instrument, and an empty message leaves no
  // block at all.
  if (!song.message.empty()) {
    put_text(b, "text", 4);
    put_le32(b, static_cast<uint32_t>(song.message.size()));
    put_text(b, song.message, song.message.size());
  }
  return b;
}

// Fills the it_writer module. Header, sample compression and file offsets are left to that writer,
// while the pattern rows are packed here.
bytes build_it(const Song &song) {
  it_writer::module m;
  m.title = song.title;
  m.cwt = 0x0217;
  m.cmwt = 0x0215;
  // Bits 0 and 3 select stereo and linear slides. Bit 2 selects instrument mode and must agree
  // with the instrument list, which the loop below fills under the same condition.
  m.flags = static_cast<uint16_t>(0x09 | (song.instruments ? 0x04 : 0));
  // Bit 0 announces an attached message, so it follows whether there is one.
  m.special = song.message.empty() ? 0 : 1;
  // IT counts global volume to 128 where the song counts to 64.
  m.global_volume = static_cast<uint8_t>(song.globalVolume * 2);
  m.speed = static_cast<uint8_t>(song.speed);
  m.tempo = static_cast<uint8_t>(song.tempo);
  // 32 is the centre; 0xA0 is the centre with the disable bit 0x80 added, for the channels the
  // song does not use.
  for (int i = 0; i < 64; ++i) m.panning[static_cast<size_t>(i)] = i < song.channels ? 32 : 0xA0;
  m.orders = song.orders;
  m.history_word = true;
  m.message = song.message;
  // One instrument per sample, each pointing at the sample of the same number, counted from 1.
  for (size_t i = 0; song.instruments && i < song.samples.size(); ++i)
    m.instruments.push_back({song.samples[i].name, static_cast<uint8_t>(i + 1)});
  for (const Sample &s : song.samples) {
    it_writer::sample w;
    w.file_name = s.fileName;
    w.name = s.name;
    // Bit 0 says the sample has data; the others mark 16-bit, compressed, looped and ping-pong
    // samples.
    w.flags = static_cast<uint8_t>(0x01 | (s.sixteen ? 0x02 : 0) | (s.compressed ? 0x08 : 0) | (s.loop ? 0x10 : 0) |
                                   (s.pingPong ? 0x40 : 0));
    w.volume = s.volume;
    // Bit 0 means signed frames, and bit 2 marks the IT 2.15 kind of compression.
    w.convert = static_cast<uint8_t>(0x01 | (s.it215 ? 0x04 : 0));
    w.loop_start = s.loopStart;
    w.loop_end = s.loopEnd;
    w.c5 = s.rate;
    w.data = s.frames;
    m.samples.push_back(std::move(w));
  }
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    it_writer::pattern pt;
    pt.rows = static_cast<uint16_t>(song.patternRows[p]);
    auto cells = CellsOf(song, static_cast<int>(p));
    for (int row = 0; row < pt.rows; ++row) {
      // Scans the pattern's cells once per row, so song.cells may be in any row order. Cells of
      // one row are written in list order, and a zero byte ends each row, empty rows included.
      for (const Cell *c : cells) {
        if (c->row % 256 != row) continue;
        // A parameter without an effect sets no bit and is not stored.
        uint8_t mask = 0;
        if (c->note) mask |= 1;
        if (c->instrument) mask |= 2;
        if (c->hasVolume) mask |= 4;
        if (c->effect) mask |= 8;
        // Channels count from 1, as 0 ends the row. Bit 7 says that a mask byte follows; setting
        // it each time avoids having to track the channel's previous mask.
        pt.packed.push_back(static_cast<uint8_t>((c->channel + 1) | 0x80));
        pt.packed.push_back(mask);
        // IT counts notes from 0, so 61 becomes 60, while cut (254) and off (255) have the same
        // codes in both numberings.
        if (mask & 1) pt.packed.push_back(c->note >= 254 ? c->note : static_cast<uint8_t>(c->note - 1));
        if (mask & 2) pt.packed.push_back(c->instrument);
        if (mask & 4) pt.packed.push_back(c->volume);
        if (mask & 8) pt.packed.insert(pt.packed.end(), {c->effect, c->param});
      }
      pt.packed.push_back(0);
    }
    m.patterns.push_back(std::move(pt));
  }
  return it_writer::write(m);
}

}  // namespace module_writer

namespace module_writer {

// Takes 16-bit frames whatever the target width, already interleaved by channel, and writes the
// format tag as given. The samples are converted first, since their total size is needed in the
// header.
bytes build_wav(int channels, int bits, uint32_t rate, const std::vector<int16_t> &interleaved, uint16_t tag) {
  bytes data;
  for (int16_t v : interleaved) {
    if (bits == 8) {
      // 8-bit WAV data is unsigned, so the high byte is shifted up by 128: -32768 becomes 0, 0
      // becomes 128 and 32767 becomes 255.
      data.push_back(static_cast<uint8_t>((v >> 8) + 128));
      continue;
    }
    // The 16-bit value forms the top of a wider sample, and WAV stores low bytes first, so the
    // filler precedes it: one byte 0x5A for 24 bits, 0x5A and 0x5B for 32, none for 16.
    for (int k = 0; k < bits / 8 - 2; ++k) data.push_back(static_cast<uint8_t>(0x5A + k));  // low bytes
    put_le16(data, static_cast<uint16_t>(v));
  }
  bytes b;
  put_text(b, "RIFF", 4);
  put_le32(b, static_cast<uint32_t>(36 + data.size()));
  put_text(b, "WAVEfmt ", 8);
  put_le32(b, 16);
  put_le16(b, tag);
  put_le16(b, static_cast<uint32_t>(channels));
  put_le32(b, rate);
  put_le32(b, rate * channels * bits / 8);
  put_le16(b, static_cast<uint32_t>(channels * bits / 8));
  put_le16(b, static_cast<uint32_t>(bits));
  // This extra chunk stands between the format and the samples, so the data chunk begins at byte
  // 48 and a reader has to walk the chunks to find it.
  put_text(b, "LIST", 4);
  put_le32(b, 4);
  put_text(b, "INFO", 4);
  put_text(b, "data", 4);
  put_le32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

namespace {

// Spreads one pattern's sparse cells over a full table, indexed row * channels + channel. Cells
// outside the given rows or channels are left out, a later duplicate wins, and places with no cell
// hold a default Cell. The writers below use it where a format stores every cell or works track by
// track.
std::vector<Cell> Grid(const Song &song, int pattern, int channels, int rows = 64) {
  std::vector<Cell> grid(rows * channels);
  for (const Cell &c : song.cells) {
    if (c.row / 256 == pattern && c.row % 256 < rows && c.channel < channels)
      grid[(c.row % 256) * channels + c.channel] = c;
  }
  return grid;
}

}  // namespace

// Fills the stm_writer module from patterns of 64 rows and 4 channels, so cells in higher channels
// are lost.
bytes build_stm(const Song &song) {
  stm_writer::module m;
  m.title = song.title;
  // The speed sits in the upper half of the byte, so 6 is stored as 0x60 and speeds above 15 do
  // not fit.
  m.tempo = static_cast<uint8_t>(song.speed << 4);
  m.global_volume = static_cast<uint8_t>(song.globalVolume);
  m.orders = song.orders;
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    std::vector<stm_writer::cell> cells;
    for (const Cell &c : Grid(song, static_cast<int>(p), 4)) {
      const int n = c.note - 37;
      const uint8_t volume = c.hasVolume ? c.volume : 65;  // above 64: none
      stm_writer::cell w;
      // Octave and semitone count from note 37: 61 gives n = 24 and so 0x20. No note is 0xFF and a
      // cut is 0xFC.
      w.b[0] = c.note == 0 ? 0xFF : c.note == 254 ? 0xFC : static_cast<uint8_t>((n / 12) << 4 | n % 12);
      // The volume is split: its low three bits share a byte with the instrument, which has the
      // five bits above them, and the remaining four go into the upper half of the next byte
      // beside the effect. The "none" value 65 thus leaves 1 here and 0x80 there.
      w.b[1] = static_cast<uint8_t>(c.instrument << 3 | (volume & 7));
      w.b[2] = static_cast<uint8_t>((volume & 0x78) << 1 | (c.effect & 0x0F));
      w.b[3] = c.param;
      cells.push_back(w);
    }
    m.patterns.push_back(cells);
  }
  for (size_t i = 0; i < song.samples.size() && i < 31; ++i) {
    const Sample &s = song.samples[i];
    stm_writer::sample w;
    w.name = s.name;
    for (int16_t v : s.frames) w.data.push_back(static_cast<int8_t>(v));
    w.loop_start = static_cast<uint16_t>(s.loop ? s.loopStart : 0);
    // An end of 0xFFFF stands for no loop.
    w.loop_end = static_cast<uint16_t>(s.loop ? s.loopEnd : 0xFFFF);
    w.volume = s.volume;
    w.rate = static_cast<uint16_t>(s.rate);
    m.samples.push_back(w);
  }
  return stm_writer::write(m);
}

// Fills the mtm_writer module, in which patterns do not hold cells but refer to tracks by number.
// Cell volumes have no place in the three-byte cell and are dropped.
bytes build_mtm(const Song &song) {
  const int channels = song.channels;
  const size_t patterns = song.patternRows.size();
  mtm_writer::module m;
  m.title = song.title;
  m.channels = static_cast<uint8_t>(channels);
  for (int i = 0; i < 32; ++i) m.pannings.push_back(static_cast<uint8_t>(i & 1 ? 12 : 3));
  for (const Sample &s : song.samples) {
    const uint32_t frames = static_cast<uint32_t>(s.frames.size());
    m.samples.push_back({s.name, frames * (s.sixteen ? 2 : 1), s.loop ? s.loopStart : 0, s.loop ? s.loopEnd : 0, 0,
                         s.volume, static_cast<uint8_t>(s.sixteen ? 1 : 0), FramesAsBytes(s, true)});
  }
  m.orders = song.orders;
  // One track a channel of each pattern, numbered from 1; a single pattern is stored as two.
  for (size_t p = 0; p < patterns; ++p) {
    auto grid = Grid(song, static_cast<int>(p), channels);
    for (int ch = 0; ch < channels; ++ch) {
      std::vector<uint8_t> track;
      for (int row = 0; row < 64; ++row) {
        const Cell &c = grid[row * channels + ch];
        // Three bytes hold 6 bits of note, 6 of instrument, 4 of effect and 8 of parameter. Note
        // 61, instrument 18 and effect 1 give 24 << 2 | 1 = 0x61 and then 2 << 4 | 1 = 0x21. Note
        // 37 encodes as 0, the same as no note.
        track.push_back(static_cast<uint8_t>((c.note ? c.note - 37 : 0) << 2 | (c.instrument >> 4 & 3)));
        track.push_back(static_cast<uint8_t>((c.instrument & 0x0F) << 4 | (c.effect & 0x0F)));
        track.push_back(c.param);
      }
      m.tracks.push_back(track);
    }
  }
  for (size_t p = 0; p < std::max<size_t>(patterns, 2); ++p) {
    std::vector<uint16_t> table(32, 0);
    // These numbers must match the order in which the tracks were pushed above, pattern by pattern
    // and channel by channel. With 4 channels, channel 2 of pattern 1 is track 7. The value 0 is
    // left for unused channels and for the added second pattern.
    for (int j = 0; p < patterns && j < channels; ++j) table[j] = static_cast<uint16_t>(p * channels + j + 1);
    m.patterns.push_back(table);
  }
  m.comment = song.message;
  return mtm_writer::write(m);
}

// Fills the s69_writer module from up to 8 channels and 64 rows. Cells without a note are skipped,
// so an instrument, volume or effect standing alone is not stored.
bytes build_669(const Song &song) {
  s69_writer::module m;
  const std::string text = song.message.empty() ? song.title : song.message;
  // Cuts the text into three lines of 36 characters. The size test is needed because substr throws
  // when its start lies past the end of the string.
  for (size_t i = 0; i < 3; ++i) m.lines[i] = text.size() > 36 * i ? text.substr(36 * i, 36) : "";
  m.orders = song.orders;
  m.patterns.assign(song.patternRows.size(), {static_cast<uint8_t>(song.speed), 63, {}});
  for (const Cell &c : song.cells) {
    const size_t p = static_cast<size_t>(c.row / 256);
    if (p >= m.patterns.size() || c.row % 256 >= 64 || c.channel >= 8 || c.note == 0) continue;
    // Instruments count from 0 in the file; a note without one gets the first.
    const int ins = c.instrument ? c.instrument - 1 : 0;
    m.patterns[p].cells.push_back(
        s69_writer::note(c.row % 256, c.channel, c.note - 37, ins, c.hasVolume ? c.volume & 0x0F : 15,
                         c.effect ? static_cast<uint8_t>(c.effect << 4 | (c.param & 0x0F)) : 0xFF));
  }
  for (const Sample &s : song.samples) {
    s69_writer::sample w;
    w.name = s.name;
    for (int16_t v : s.frames) w.data.push_back(static_cast<uint8_t>(v + 128));  // 8-bit only
    w.loop_start = s.loop ? static_cast<int32_t>(s.loopStart) : 0;
    // A loop end of 0xFFFFF stands for a sample without a loop.
    w.loop_end = s.loop ? static_cast<int32_t>(s.loopEnd) : 0xFFFFF;
    m.samples.push_back(w);
  }
  return s69_writer::write(m);
}

// Writes the PTM image directly. Positions of patterns and samples are not known when the headers
// are written, so their fields are left zero and filled in once the data is placed.
bytes build_ptm(const Song &song) {
  bytes b;
  put_text(b, song.title, 28);
  b.insert(b.end(), {0x1A, 2, 2, 0});
  put_le16(b, static_cast<uint32_t>(song.orders.size()));
  put_le16(b, static_cast<uint32_t>(song.samples.size()));
  put_le16(b, static_cast<uint32_t>(song.patternRows.size()));
  put_le16(b, static_cast<uint32_t>(song.channels));
  put_le16(b, 0);
  put_le16(b, 0);
  put_text(b, "PTMF", 4);
  b.resize(64, 0);
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(i & 1 ? 15 : 0));
  for (size_t i = 0; i < 256; ++i) b.push_back(i < song.orders.size() ? song.orders[i] : 0xFF);
  // The table starts at 352, behind the 64-byte header, 32 pannings and 256 orders. The sample
  // headers start at 608, which leaves room for 128 two-byte pattern positions.
  const size_t patternTable = b.size();
  b.resize(608 + 80 * song.samples.size(), 0);
  std::vector<size_t> dataFields;
  for (size_t i = 0; i < song.samples.size(); ++i) {
    const Sample &s = song.samples[i];
    const size_t r = 608 + 80 * i;
    b[r] = static_cast<uint8_t>(1 | (s.loop ? 4 : 0) | (s.sixteen ? 0x10 : 0));
    for (size_t k = 0; k < s.fileName.size() && k < 12; ++k) b[r + 1 + k] = static_cast<uint8_t>(s.fileName[k]);
    b[r + 13] = s.volume;
    set_le16(b, r + 14, s.rate / 2);
    // Remembers where this sample's data position belongs, for the last loop to fill in.
    dataFields.push_back(r + 18);
    const uint32_t unit = s.sixteen ? 2 : 1;
    set_le32(b, r + 22, static_cast<uint32_t>(s.frames.size()) * unit);
    set_le32(b, r + 26, s.loopStart * unit);
    set_le32(b, r + 30, s.loopEnd * unit);
    for (size_t k = 0; k < s.name.size() && k < 27; ++k) b[r + 50 + k] = static_cast<uint8_t>(s.name[k]);
  }
  b.resize(std::max<size_t>(b.size(), 1024), 0);
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    // A pattern's position is stored in units of 16 bytes, so each pattern has to begin on such a
    // boundary.
    pad16(b);
    set_le16(b, patternTable + 2 * p, static_cast<uint32_t>(b.size() / 16));
    for (int row = 0; row < 64; ++row) {
      for (const Cell &c : song.cells) {
        if (c.row / 256 != static_cast<int>(p) || c.row % 256 != row) continue;
        // The low bits hold the channel, which must stay below 32 to keep clear of the flags. Note
        // and instrument are written as a pair, as are effect and parameter, so the missing half
        // of a pair is stored as 0. A zero byte ends the row.
        uint8_t what = static_cast<uint8_t>(c.channel);
        if (c.note || c.instrument) what |= 0x20;
        if (c.effect || c.param) what |= 0x40;
        if (c.hasVolume) what |= 0x80;
        b.push_back(what);
        if (what & 0x20) b.insert(b.end(), {c.note, c.instrument});
        if (what & 0x40) b.insert(b.end(), {c.effect, c.param});
        if (what & 0x80) b.push_back(c.volume);
      }
      b.push_back(0);
    }
  }
  for (size_t i = 0; i < song.samples.size(); ++i) {
    const Sample &s = song.samples[i];
    set_le32(b, dataFields[i], static_cast<uint32_t>(b.size()));
    // 8-bit deltas, over the bytes of 16-bit frames for wide samples.
    bytes raw = FramesAsBytes(s, false);
    // The difference restarts from 0 with each sample and wraps at 256. For 16-bit samples it runs
    // across low and high bytes alike, in file order.
    uint8_t previous = 0;
    for (uint8_t v : raw) {
      b.push_back(static_cast<uint8_t>(v - previous));
      previous = v;
    }
  }
  return b;
}

// Wraps a module image in the outer shape of an Unreal package: the signature in front, the module
// at moduleOffset and zeros behind. The offset must be at least 36, because the header fields are
// set after the module is copied in and reach up to byte 35.
bytes build_umx(const bytes &module, size_t moduleOffset) {
  bytes b(moduleOffset, 0);
  put_text(b, "", 0);
  b[0] = 0xC1;
  b[1] = 0x83;
  b[2] = 0x2A;
  b[3] = 0x9E;
  b.insert(b.end(), module.begin(), module.end());
  // Leaves at least 64 zero bytes after the module and makes the whole at least 2048 long. The two
  // positions below are derived from the final size, so they must be set after this.
  b.resize(std::max<size_t>(b.size() + 64, 2048), 0);
  set_le32(b, 24, static_cast<uint32_t>(b.size() - 32));
  set_le32(b, 32, static_cast<uint32_t>(b.size() - 16));
  return b;
}

}  // namespace module_writer

namespace module_writer {

// Fills the okt_writer module. The format has four base channels, each of which may be split in
// two, so the song should have 4 to 8 channels.
bytes build_okt(const Song &song) {
  okt_writer::module m;
  // Each split adds one channel to the base four: a song of 6 channels splits the first two and
  // one of 4 splits none.
  for (int i = 0; i < 4; ++i) m.split[i] = 4 + i < song.channels ? 1 : 0;
  m.speed = static_cast<uint16_t>(song.speed);
  m.orders = song.orders;
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    okt_writer::pattern w;
    w.rows = static_cast<uint16_t>(rows);
    for (const Cell &c : Grid(song, static_cast<int>(p), song.channels, rows))
      w.cells.push_back({static_cast<uint8_t>(c.note ? c.note - 48 : 0),
                         static_cast<uint8_t>(c.instrument ? c.instrument - 1 : 0), c.effect, c.param});
    m.patterns.push_back(w);
  }
  for (const Sample &s : song.samples) {
    okt_writer::sample w;
    w.name = s.name;
    for (int16_t v : s.frames) w.data.push_back(static_cast<int8_t>(v));
    w.loop_start = static_cast<uint16_t>(s.loop ? s.loopStart : 0);
    // The format stores the length of the loop and not its end.
    w.loop_length = static_cast<uint16_t>(s.loop ? s.loopEnd - s.loopStart : 0);
    w.volume = s.volume;
    m.samples.push_back(w);
  }
  return okt_writer::write(m);
}

// Fills the ult_writer module; version is passed on as the revision character. Lengths and loop
// points are in bytes, so 16-bit values are doubled.
bytes build_ult(const Song &song, char version) {
  ult_writer::module m;
  m.revision = version;
  m.title = song.title;
  // The message becomes lines of 32 characters, of which the last may be shorter.
  for (size_t at = 0; at < song.message.size(); at += 32) m.text.push_back(song.message.substr(at, 32));
  m.stores_text = true;
  int offset = 0;
  for (const Sample &s : song.samples) {
    const uint32_t unit = s.sixteen ? 2 : 1;
    ult_writer::sample w;
    w.name = s.name;
    w.file_name = s.fileName;
    for (uint8_t v : FramesAsBytes(s, false)) w.data.push_back(static_cast<int8_t>(v));
    w.loop_start = s.loop ? s.loopStart * unit : 0;
    w.loop_end = s.loop ? s.loopEnd * unit : 0;
    // Each sample records where its data begins, in bytes from the start of all the sample data,
    // so offset grows by the full byte size and the samples must stay in this order.
    w.size_start = offset;
    offset += static_cast<int>(w.data.size());
    w.volume = s.volume;
    w.flags = static_cast<uint8_t>((s.sixteen ? 4 : 0) | (s.loop ? 8 : 0));
    w.rate = static_cast<uint16_t>(s.rate);
    m.samples.push_back(w);
  }
  m.orders = song.orders;
  // Fills the table to 256 entries with 0xFF and cuts off any orders beyond that.
  m.orders.resize(256, 0xFF);
  m.channels = song.channels;
  m.patterns = static_cast<int>(song.patternRows.size());
  for (int c = 0; c < song.channels; ++c) m.panning.push_back(static_cast<uint8_t>(c * 3));
  // Tracks are stored channel by channel, with all patterns of channel 0 before channel 1.
  // Swapping the two loops would assign the tracks to the wrong cells.
  for (int ch = 0; ch < song.channels; ++ch) {
    for (size_t p = 0; p < song.patternRows.size(); ++p) {
      auto grid = Grid(song, static_cast<int>(p), song.channels);
      auto empty = [&](int row) {
        const Cell &d = grid[row * song.channels + ch];
        return !d.note && !d.instrument && !d.effect && !d.param && !d.hasVolume;
      };
      std::vector<ult_writer::event> track;
      for (int row = 0; row < 64;) {
        int run = 1;  // runs of empty rows use the repeat code
        while (empty(row) && row + run < 64 && empty(row + run)) ++run;
        const Cell &c = grid[row * song.channels + ch];
        // A set volume travels as a second effect, 0xC in the upper half of the effect byte, with
        // its value times four: 32 becomes 128. Notes are stored less 36, so 61 becomes 25.
        track.push_back({static_cast<uint8_t>(run), static_cast<uint8_t>(c.note ? c.note - 36 : 0), c.instrument,
                         static_cast<uint8_t>((c.effect & 0x0F) | (c.hasVolume ? 0xC0 : 0)), c.param,
                         static_cast<uint8_t>(c.hasVolume ? c.volume * 4 : 0)});
        row += run;
      }
      m.tracks.push_back(track);
    }
  }
  return ult_writer::write(m);
}

// Fills the med_writer module; version 1 selects the MMD1 cell layout and any other value the
// older, narrower one.
bytes build_med(const Song &song, int version) {
  med_writer::module m;
  m.mmd1 = version == 1;
  m.tempo = static_cast<uint16_t>(song.tempo);
  m.tempo2 = static_cast<uint8_t>(song.speed);
  m.flags = 0x20;
  m.flags2 = 0x20 | 3;  // beats per minute, 4 lines per beat
  m.master_volume = 0;
  m.expansion = false;
  m.sequence = song.orders;
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    med_writer::block k;
    k.tracks = song.channels;
    k.lines = rows;
    for (const Cell &c : Grid(song, static_cast<int>(p), song.channels, rows)) {
      const int note = c.note ? c.note - 48 : 0;
      // The older layout has 6 bits for the note and 4 for the effect, hence the masks; MMD1 takes
      // both whole.
      k.cells.push_back({static_cast<uint8_t>(m.mmd1 ? note : note & 0x3F), c.instrument,
                         static_cast<uint8_t>(m.mmd1 ? c.effect : c.effect & 0x0F), c.param});
    }
    m.blocks.push_back(k);
  }
  for (const Sample &s : song.samples) {
    med_writer::sample w;
    for (int16_t v : s.frames) {
      if (s.sixteen) w.data.push_back(static_cast<int8_t>(v >> 8));  // big-endian
      w.data.push_back(static_cast<int8_t>(v));
    }
    // Loop start and length are stored halved: a loop from 20 to 180 becomes 10 and 80. An odd
    // start or length loses its last unit.
    w.repeat = static_cast<uint16_t>(s.loop ? s.loopStart / 2 : 0);
    w.repeat_length = static_cast<uint16_t>(s.loop ? (s.loopEnd - s.loopStart) / 2 : 0);
    w.type = s.sixteen ? 0x10 : 0;
    w.volume = s.volume;
    m.samples.push_back(w);
  }
  bytes b = med_writer::write(m);
  b.resize(std::max<size_t>(b.size(), 600), 0);
  return b;
}

// Writes the MDL image as a series of chunks with two-letter ids: song data, message, patterns,
// tracks, sample headers and sample data. Patterns and tracks are collected side by side, because
// patterns refer to tracks by number.
bytes build_mdl(const Song &song) {
  bytes b;
  put_text(b, "DMDL", 4);
  b.push_back(0x10);
  auto chunk = [&](const char *id, const bytes &body) { put_chunk(b, id, 2, body); };
  bytes in;
  put_text(in, song.title, 32);
  in.resize(52, 0);
  put_le16(in, static_cast<uint32_t>(song.orders.size()));
  put_le16(in, 0);
  // Scales a global volume of 1 to 64 onto 3 to 255.
  in.insert(in.end(), {static_cast<uint8_t>(song.globalVolume * 4 - 1), static_cast<uint8_t>(song.speed),
                       static_cast<uint8_t>(song.tempo)});
  for (int c = 0; c < 32; ++c) in.push_back(c < song.channels ? static_cast<uint8_t>(c * 4) : 0x80);
  in.insert(in.end(), song.orders.begin(), song.orders.end());
  chunk("IN", in);
  if (!song.message.empty()) {
    bytes me(song.message.begin(), song.message.end());
    me.push_back(0);
    chunk("ME", me);
  }
  // One track per channel of each pattern: new cells (kind 3) and runs of empty rows (kind 0).
  bytes pa{static_cast<uint8_t>(song.patternRows.size())}, tr;
  put_le16(tr, static_cast<uint32_t>(song.patternRows.size() * song.channels));
  uint32_t trackNumber = 0;
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    pa.push_back(static_cast<uint8_t>(song.channels));
    pa.push_back(static_cast<uint8_t>(rows - 1));
    put_text(pa, "pattern", 16);
    auto grid = Grid(song, static_cast<int>(p), song.channels, rows);
    for (int ch = 0; ch < song.channels; ++ch) {
      // The number is the position of the track in the TR chunk, counted from 1. It stays right
      // because each track is appended to tr in the same pass of this loop, even when it is empty.
      put_le16(pa, ++trackNumber);
      bytes track;
      int empty = 0;
      for (int row = 0; row < rows; ++row) {
        const Cell &c = grid[row * song.channels + ch];
        if (!c.note && !c.instrument && !c.effect && !c.param && !c.hasVolume) {
          ++empty;
          continue;
        }
        // Pending empty rows are written just before the next cell, at most 64 to a byte, as count
        // - 1 above the two kind bits. 70 empty rows become 0xFC for 64 and 0x14 for 6. Empty rows
        // after the last cell are not written at all.
        for (; empty > 0; empty -= std::min(empty, 64))
          track.push_back(static_cast<uint8_t>((std::min(empty, 64) - 1) << 2));
        uint8_t flags = 0;
        if (c.note) flags |= 1;
        if (c.instrument) flags |= 2;
        if (c.hasVolume) flags |= 4;
        // Effect number and parameter have separate flag bits and are set together here. A
        // parameter without an effect is not stored.
        if (c.effect) flags |= 8 | 16;
        // The low two bits are the kind and the flags sit above them: a cell with just note and
        // instrument has flags 3 and so the byte 0x0F.
        track.push_back(static_cast<uint8_t>(flags << 2 | 3));
        if (flags & 1) track.push_back(static_cast<uint8_t>(c.note - 12));
        if (flags & 2) track.push_back(c.instrument);
        if (flags & 4) track.push_back(static_cast<uint8_t>(c.volume * 4 - 1));
        if (flags & 8) track.push_back(c.effect & 0x0F);
        if (flags & 16) track.push_back(c.param);
      }
      put_le16(tr, static_cast<uint32_t>(track.size()));
      tr.insert(tr.end(), track.begin(), track.end());
    }
  }
  chunk("PA", pa);
  chunk("TR", tr);
  bytes is{static_cast<uint8_t>(song.samples.size())}, sa;
  for (size_t i = 0; i < song.samples.size(); ++i) {
    const Sample &s = song.samples[i];
    is.push_back(static_cast<uint8_t>(i + 1));
    put_text(is, s.name, 32);
    put_text(is, s.fileName, 8);
    put_le32(is, s.rate);
    const uint32_t unit = s.sixteen ? 2 : 1;
    put_le32(is, static_cast<uint32_t>(s.frames.size()) * unit);
    put_le32(is, s.loop ? s.loopStart * unit : 0);
    put_le32(is, s.loop ? (s.loopEnd - s.loopStart) * unit : 0);
    is.push_back(64);
    is.push_back(s.sixteen ? 1 : 0);
    bytes d = FramesAsBytes(s, false);
    // Sample data is joined without separators, so its order must match that of the headers, whose
    // lengths are the one way to tell the samples apart.
    sa.insert(sa.end(), d.begin(), d.end());
  }
  chunk("IS", is);
  chunk("SA", sa);
  b.resize(std::max<size_t>(b.size(), 1100), 0);
  return b;
}

}  // namespace module_writer

namespace module_writer {

// Fills the far_writer module from up to 16 channels. The order list must not be empty, as the
// song length is its size less one.
bytes build_far(const Song &song) {
  far_writer::module m;
  m.title = song.title;
  m.speed = static_cast<uint8_t>(song.speed);
  for (size_t c = 0; c < 16; ++c) m.panning[c] = static_cast<uint8_t>(c);
  m.text = song.message;
  m.orders = song.orders;
  m.song_length = static_cast<uint8_t>(song.orders.size() - 1);  // cadrel reads the last order's index there
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    far_writer::pattern w;
    w.rows = static_cast<uint8_t>(song.patternRows[p]);
    w.break_row = 0;
    for (const Cell &c : song.cells) {
      if (c.row / 256 != static_cast<int>(p) || c.row % 256 >= w.rows || c.channel >= 16) continue;
      // Notes are stored less 36, so 61 becomes 25, and volumes are divided by four, so 32 becomes
      // 8. Instruments count from 0. Effect and parameter share one byte, four bits each.
      w.cells.push_back({c.row % 256, c.channel, static_cast<uint8_t>(c.note ? c.note - 36 : 0),
                         static_cast<uint8_t>(c.instrument ? c.instrument - 1 : 0),
                         static_cast<uint8_t>(c.hasVolume ? c.volume / 4 : 0),
                         static_cast<uint8_t>(c.effect << 4 | (c.param & 0x0F))});
    }
    m.patterns.push_back(w);
  }
  for (const Sample &s : song.samples) {
    const uint32_t unit = s.sixteen ? 2 : 1;
    far_writer::sample w;
    w.name = s.name;
    w.data = FramesAsBytes(s, false);
    w.volume = static_cast<uint8_t>(s.volume / 4);
    w.loop_start = s.loopStart * unit;
    w.loop_end = s.loopEnd * unit;
    w.type = s.sixteen ? 1 : 0;
    w.loop_mode = s.loop ? 8 : 0;
    m.samples.push_back(w);
  }
  bytes b = far_writer::write(m);
  b.resize(std::max<size_t>(b.size(), 1100), 0);
  return b;
}

// Builds a list of blocks, the song first, then patterns, then samples, and lets dsm_writer join
// them into a file.
bytes build_dsm(const Song &song) {
  dsm_writer::song head;
  head.title = song.title;
  head.sample_count = static_cast<uint16_t>(song.samples.size());
  head.pattern_count = static_cast<uint16_t>(song.patternRows.size());
  head.channels = static_cast<uint16_t>(song.channels);
  head.global_volume = static_cast<uint8_t>(song.globalVolume);
  head.master_volume = 0x30;
  head.speed = static_cast<uint8_t>(song.speed);
  head.tempo = static_cast<uint8_t>(song.tempo);
  // Empties the list that dsm_writer::song starts with, so that it ends up with exactly these 16
  // entries.
  head.panning.clear();
  for (int i = 0; i < 16; ++i) head.panning.push_back(static_cast<uint8_t>(i * 8));
  head.orders = song.orders;
  std::vector<bytes> blocks = {dsm_writer::song_block(head)};
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    std::vector<dsm_writer::cell> cells;
    for (const Cell &c : song.cells) {
      if (c.row / 256 != static_cast<int>(p) || c.row % 256 >= 64) continue;
      dsm_writer::cell w;
      w.row = c.row % 256;
      w.channel = c.channel & 0x0F;
      // Fields the cell does not have are left as dsm_writer::cell sets them, so absent is not
      // confused with 0. A parameter counts only together with an effect.
      if (c.note) w.note = static_cast<uint8_t>(c.note - 12);
      if (c.instrument) w.instrument = c.instrument;
      if (c.hasVolume) w.volume = c.volume;
      if (c.effect) {
        w.command = c.effect;
        w.parameter = c.param;
      }
      cells.push_back(w);
    }
    // cadrel reads the packed rows from the block's first byte, without the pattern's length word.
    blocks.push_back(dsm_writer::pattern_block(cells, std::nullopt, false));
  }
  for (const Sample &s : song.samples) {
    dsm_writer::sample w;
    w.file_name = s.fileName;
    w.name = s.name;
    w.flags = static_cast<uint16_t>((s.loop ? 1 : 0) | 2);
    w.volume = s.volume;
    w.loop_start = s.loopStart;
    w.loop_end = s.loopEnd;
    w.rate = static_cast<uint16_t>(s.rate);
    for (int16_t v : s.frames) w.data.push_back(static_cast<uint8_t>(v));  // 8-bit only
    blocks.push_back(dsm_writer::sample_block(w));
  }
  bytes b = dsm_writer::file(blocks);
  b.resize(std::max<size_t>(b.size() + 16, 1100), 0);
  // The size field leaves out the 8 bytes of id and size in front, as in RIFF, and it covers the
  // padding. It must therefore be set after the resize.
  set_le32(b, 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

// Writes the DMF image as chunks with four-letter ids. Cell effects are not stored; a cell
// contributes its instrument, note and volume.
bytes build_dmf(const Song &song, bool packedSamples) {
  bytes b;
  put_text(b, "DDMF", 4);
  b.push_back(8);
  b.resize(13, 0);
  put_text(b, song.title, 30);
  b.resize(66, 0);
  auto chunk = [&](const char *id, const bytes &body) { put_chunk(b, id, 4, body); };
  if (!song.message.empty()) {
    bytes m{0};
    put_text(m, song.message, song.message.size());
    chunk("CMSG", m);
  }
  bytes sequ;
  put_le16(sequ, 0);
  put_le16(sequ, 0);
  for (uint8_t o : song.orders) put_le16(sequ, o);
  chunk("SEQU", sequ);
  bytes patt;
  put_le16(patt, static_cast<uint32_t>(song.patternRows.size()));
  patt.push_back(static_cast<uint8_t>(song.channels));
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    auto grid = Grid(song, static_cast<int>(p), song.channels, rows);
    bytes data;
    for (int row = 0; row < rows; ++row) {
      data.push_back(row == 0 ? 0x02 : 0);  // global track: beat mode, bpm
      if (row == 0) data.push_back(125);
      for (int ch = 0; ch < song.channels; ++ch) {
        const Cell &c = grid[row * song.channels + ch];
        // One flag byte per channel and row says which values follow, in the order instrument,
        // note, volume. An empty cell is the single byte 0.
        uint8_t info = 0;
        if (c.instrument) info |= 0x40;
        if (c.note) info |= 0x20;
        if (c.hasVolume) info |= 0x10;
        data.push_back(info);
        if (c.instrument) data.push_back(c.instrument);
        if (c.note) data.push_back(static_cast<uint8_t>(c.note - 24));
        // Volumes 1 to 64 become 1 to 253.
        if (c.hasVolume) data.push_back(static_cast<uint8_t>(c.volume * 4 - 3));
      }
    }
    patt.push_back(static_cast<uint8_t>(song.channels));
    patt.push_back(0x40);
    put_le16(patt, static_cast<uint32_t>(rows));
    // The byte count comes before the rows, which is why they are gathered in data first.
    put_le32(patt, static_cast<uint32_t>(data.size()));
    patt.insert(patt.end(), data.begin(), data.end());
  }
  chunk("PATT", patt);
  bytes smpi{static_cast<uint8_t>(song.samples.size())}, smpd;
  for (const Sample &s : song.samples) {
    smpi.push_back(static_cast<uint8_t>(s.name.size()));
    put_text(smpi, s.name, s.name.size());
    const uint32_t unit = s.sixteen ? 2 : 1;
    // This is the length before packing, in bytes. The length of the stored data, which differs
    // once dmf_pack has run, goes in front of the data in the SMPD chunk.
    put_le32(smpi, static_cast<uint32_t>(s.frames.size()) * unit);
    put_le32(smpi, s.loopStart);
    put_le32(smpi, s.loopEnd);
    put_le16(smpi, s.rate);
    smpi.push_back(static_cast<uint8_t>(s.volume - 1));
    smpi.push_back(static_cast<uint8_t>((s.loop ? 1 : 0) | (s.sixteen ? 2 : 0) | (packedSamples ? 4 : 0)));
    smpi.resize(smpi.size() + 14, 0);
    bytes d = FramesAsBytes(s, false);
    if (packedSamples) d = dmf_pack(d);
    put_le32(smpd, static_cast<uint32_t>(d.size()));
    smpd.insert(smpd.end(), d.begin(), d.end());
  }
  chunk("SMPI", smpi);
  chunk("SMPD", smpd);
  chunk("ENDE", {});
  b.resize(std::max<size_t>(b.size(), 1100), 0);
  return b;
}

// Writes the DBM image, in which numbers are stored high byte first. Name, info and order chunks
// are written out directly, the rest through put_chunk.
bytes build_dbm(const Song &song) {
  bytes b;
  put_text(b, "DBM0", 4);
  put_be32(b, 0x02000000);
  put_text(b, "NAME", 4);
  put_be32(b, 44);
  put_text(b, song.title, 44);
  put_text(b, "INFO", 4);
  put_be32(b, 10);
  put_be16(b, static_cast<uint32_t>(song.samples.size()));
  put_be16(b, static_cast<uint32_t>(song.samples.size()));
  put_be16(b, 1);
  put_be16(b, static_cast<uint32_t>(song.patternRows.size()));
  put_be16(b, static_cast<uint32_t>(song.channels));
  put_text(b, "SONG", 4);
  // The body is a 44-byte name, a 2-byte order count and 2 bytes per order, so three orders make
  // 52.
  put_be32(b, 46 + 2 * static_cast<uint32_t>(song.orders.size()));
  put_text(b, "song", 44);
  put_be16(b, static_cast<uint32_t>(song.orders.size()));
  for (uint8_t o : song.orders) put_be16(b, o);
  auto chunk = [&](const char *id, const bytes &body) { put_chunk(b, id, 4, body, true); };
  bytes inst, smpl, patt;
  for (size_t i = 0; i < song.samples.size(); ++i) {
    const Sample &s = song.samples[i];
    put_text(inst, s.name, 30);
    put_be16(inst, static_cast<uint32_t>(i + 1));
    put_be16(inst, s.volume);
    put_be32(inst, s.rate);
    put_be32(inst, s.loopStart);
    put_be32(inst, s.loop ? s.loopEnd - s.loopStart : 0);
    put_be16(inst, 0);
    put_be16(inst, s.loop ? 1 : 0);
    put_be32(smpl, s.sixteen ? 2 : 1);
    put_be32(smpl, static_cast<uint32_t>(s.frames.size()));
    // The frame count above is in frames whatever the width; 16-bit frames follow high byte first.
    for (int16_t v : s.frames) {
      if (s.sixteen) {
        put_be16(smpl, static_cast<uint16_t>(v));
      } else {
        smpl.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    bytes data;
    for (int row = 0; row < rows; ++row) {
      for (const Cell &c : song.cells) {
        if (c.row / 256 != static_cast<int>(p) || c.row % 256 != row) continue;
        // A cell has room for two effects, each with a number bit and a parameter bit. The song's
        // effect uses bits 4 and 8; a volume uses 16 and 32 and is written as effect 0x0C, set
        // volume.
        uint8_t info = 0;
        if (c.note) info |= 1;
        if (c.instrument) info |= 2;
        if (c.effect || c.param) info |= 4 | 8;
        if (c.hasVolume) info |= 16 | 32;
        // Channels count from 1, since a zero byte in this place ends the row.
        data.push_back(static_cast<uint8_t>(c.channel + 1));
        data.push_back(info);
        if (c.note) {
          const int n = c.note - 13;
          // Octave and semitone count from note 13, so 61 gives 0x40.
          data.push_back(static_cast<uint8_t>((n / 12) << 4 | n % 12));
        }
        if (c.instrument) data.push_back(c.instrument);
        if (info & 4) data.insert(data.end(), {c.effect, c.param});
        if (info & 16) data.insert(data.end(), {0x0C, c.volume});
      }
      data.push_back(0);
    }
    // The four closing zeros are part of the pattern data and are counted in its length.
    data.insert(data.end(), {0, 0, 0, 0});
    put_be16(patt, static_cast<uint32_t>(rows));
    put_be32(patt, static_cast<uint32_t>(data.size()));
    patt.insert(patt.end(), data.begin(), data.end());
  }
  chunk("INST", inst);
  chunk("PATT", patt);
  chunk("SMPL", smpl);
  return b;
}

// Writes the first AMS layout: counts, sample headers, names, message, orders, patterns, then
// packed samples. A reader finds each part by reading the ones before it, so the order is fixed.
bytes build_ams(const Song &song) {
  bytes b;
  put_text(b, "Extreme", 7);
  b.push_back(0);
  b.push_back(1);
  b.push_back(static_cast<uint8_t>(song.channels - 1));
  b.push_back(static_cast<uint8_t>(song.samples.size()));
  put_le16(b, static_cast<uint32_t>(song.patternRows.size()));
  put_le16(b, static_cast<uint32_t>(song.orders.size()));
  b.push_back(0);
  put_le16(b, 0);
  for (const Sample &s : song.samples) {
    put_le32(b, static_cast<uint32_t>(s.frames.size()));
    put_le32(b, s.loop ? s.loopStart : 0);
    put_le32(b, s.loop ? s.loopEnd : 0);
    b.push_back(0x80);
    put_le16(b, s.rate);
    b.push_back(static_cast<uint8_t>(s.volume * 2));
    b.push_back(s.sixteen ? 0x80 : 0);
  }
  // Names carry their length in one byte in front and have no terminator, so a text must not
  // exceed 255 characters.
  auto name = [&](const std::string &text) {
    b.push_back(static_cast<uint8_t>(text.size()));
    put_text(b, text, text.size());
  };
  name(song.title);
  for (const Sample &s : song.samples) name(s.name);
  for (int c = 0; c < song.channels; ++c) name("ch");
  for (size_t p = 0; p < song.patternRows.size(); ++p) name("pattern");
  put_le16(b, static_cast<uint32_t>(song.message.size()));
  put_text(b, song.message, song.message.size());
  for (uint8_t o : song.orders) put_le16(b, o);
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    auto grid = Grid(song, static_cast<int>(p), song.channels);
    bytes data;
    for (int row = 0; row < 64; ++row) {
      bytes events;
      for (int ch = 0; ch < song.channels; ++ch) {
        const Cell &c = grid[row * song.channels + ch];
        // A cell with an effect alone counts as empty, since effects are not stored.
        if (!c.note && !c.instrument && !c.hasVolume) continue;
        events.push_back(static_cast<uint8_t>(ch));
        // Bit 7 announces one command byte after the instrument, used here for the volume. Note 61
        // is stored as 36.
        events.push_back(static_cast<uint8_t>((c.note ? c.note - 25 : 0) | (c.hasVolume ? 0x80 : 0)));
        events.push_back(c.instrument);
        if (c.hasVolume) events.push_back(static_cast<uint8_t>(0x40 | (c.volume & 0x3F)));
      }
      if (events.empty()) events = {0x40, 0x40};  // an event of no note, one volume effect of 0
      // The last event of the row carries bit 7.
      size_t last = 0;
      // Events differ in length, so the start of the last one is found by stepping over them from
      // the front: 2 bytes for one without a note (bit 0x40), 3 for a plain note and 4 when bit 7
      // of the second byte announces a command.
      for (size_t i = 0; i < events.size();) {
        last = i;
        const uint8_t b0 = events[i];
        const bool noNote = b0 & 0x40;
        size_t n = 2;
        if (!noNote) n += 1 + ((events[i + 1] & 0x80) ? 1 : 0);
        i += n;
      }
      events[last] |= 0x80;
      data.insert(data.end(), events.begin(), events.end());
    }
    put_le32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
  }
  for (const Sample &s : song.samples) {
    bytes packed = ams_pack(FramesAsBytes(s, false), 0xE5);
    b.insert(b.end(), packed.begin(), packed.end());
  }
  b.resize(std::max<size_t>(b.size(), 1100), 0);
  return b;
}

bytes build_ams2(const Song &song) {
  bytes b;
  put_text(b, "AMShdr\x1A", 7);
  b.push_back(static_cast<uint8_t>(song.title.size()));
  put_text(b, song.title, song.title.size());
  put_le16(b, 0x0202);
  b.push_back(static_cast<uint8_t>(song.samples.size()));
  put_le16(b, static_cast<uint32_t>(song.patternRows.size()));
  put_le16(b, static_cast<uint32_t>(song.orders.size()));
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(song.tempo));
  b.push_back(static_cast<uint8_t>(song.speed));
  b.insert(b.end(), {0, 0, 0, 0x40, 0});
  for (const Sample &s : song.samples) {
    b.push_back(static_cast<uint8_t>(s.name.size()));
    put_text(b, s.name, s.name.size());
    b.push_back(1);
    b.insert(b.end(), 120, 0);
    // Three envelopes per instrument, each with a 5-byte head whose last byte is the number of
    // points. The first has two points of three bytes each; the other two have none.
    for (int env = 0; env < 3; ++env) {
      b.insert(b.end(), {0, 0, 0, 0, static_cast<uint8_t>(env == 0 ? 2 : 0)});
      if (env == 0) b.insert(b.end(), {0, 0, 0x7F, 10, 0, 0x40});
    }
    b.insert(b.end(), {0, 0x40, 0, 4, 0});
    b.push_back(static_cast<uint8_t>(s.name.size()));
    put_text(b, s.name, s.name.size());
    put_le32(b, static_cast<uint32_t>(s.frames.size()));
    put_le32(b, s.loopStart);
    put_le32(b, s.loopEnd);
    b.insert(b.end(), {0, 0, 0});
    put_le16(b, s.rate);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(s.volume * 2));
    b.push_back(static_cast<uint8_t>((s.sixteen ? 4 : 0) | (s.loop ? 8 : 0)));
  }
  b.resize(b.size() + 1200, 0);  // the composer text and channel names must leave room behind them
  return b;
}

// Fills the asylum_writer module from up to 8 channels and 64 rows; cell volumes are not passed
// on.
bytes build_asylum(const Song &song) {
  asylum_writer::module m;
  m.orders = song.orders;
  m.patterns.assign(song.patternRows.size(), {});
  for (const Cell &c : song.cells) {
    const size_t p = static_cast<size_t>(c.row / 256);
    // The pattern test keeps the index below inside the list; cells outside the fixed size of 64
    // rows and 8 channels are dropped.
    if (p >= m.patterns.size() || c.row % 256 >= 64 || c.channel >= 8) continue;
    m.patterns[p].push_back(
        {c.row % 256, c.channel, static_cast<uint8_t>(c.note ? c.note - 13 : 0), c.instrument, c.effect, c.param});
  }
  for (const Sample &s : song.samples) {
    asylum_writer::sample w;
    w.name = s.name;
    w.volume = s.volume;
    for (int16_t v : s.frames) w.data.push_back(static_cast<int8_t>(v));
    w.loop_start = s.loop ? s.loopStart : 0;
    w.loop_length = s.loop ? s.loopEnd - s.loopStart : 0;
    m.samples.push_back(w);
  }
  bytes b = asylum_writer::write(m);
  b.resize(std::max<size_t>(b.size(), 4200), 0);
  return b;
}

// Fills the amf_writer module. An order here holds its own track numbers, so the file plays the
// patterns in their stored sequence and song.orders is not used.
bytes build_dsmi(const Song &song, int version) {
  amf_writer::module m;
  m.version = static_cast<uint8_t>(version);
  m.title = song.title;
  m.channels = static_cast<uint8_t>(song.channels);
  for (size_t i = 0; i < m.panning.size(); ++i) m.panning[i] = static_cast<int8_t>(i == 1 ? 100 : (i & 1 ? 32 : 0));
  m.tempo = static_cast<uint8_t>(song.tempo);
  m.speed = static_cast<uint8_t>(song.speed);
  // One order a pattern, its tracks numbered from 1 in pattern and channel order, each its own body.
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    amf_writer::order o;
    o.rows = static_cast<uint16_t>(rows);
    auto grid = Grid(song, static_cast<int>(p), song.channels, rows);
    for (int ch = 0; ch < song.channels; ++ch) {
      // Three lists have to agree: the order names a remap entry, and that entry names a body,
      // both counted from 1. One of each is added per pass, so they run in step: with 4 channels,
      // channel 2 of pattern 1 is track 7, entry 7 and the seventh body.
      o.tracks.push_back(static_cast<uint16_t>(p * song.channels + ch + 1));
      m.remap.push_back(static_cast<uint16_t>(m.remap.size() + 1));
      amf_writer::body k;
      for (int row = 0; row < rows; ++row) {
        const Cell &c = grid[row * song.channels + ch];
        // The instrument is an event of its own, marked 0x80 with the number counted from 0, and
        // it comes before the note of the same row so that it applies to that note.
        if (c.instrument) k.events.push_back({static_cast<uint8_t>(row), 0x80, static_cast<uint8_t>(c.instrument - 1)});
        // A note event carries its volume, 64 when the cell sets none. A volume without a note
        // produces no event.
        if (c.note)
          k.events.push_back(
              {static_cast<uint8_t>(row), static_cast<uint8_t>(c.note - 1), c.hasVolume ? c.volume : uint8_t{64}});
      }
      m.bodies.push_back(k);
    }
    m.orders.push_back(o);
  }
  for (size_t i = 0; i < song.samples.size(); ++i) {
    const Sample &s = song.samples[i];
    amf_writer::sample w;
    w.name = s.name;
    w.file_name = s.fileName;
    w.number = static_cast<uint32_t>(i + 1);
    for (int16_t v : s.frames) w.data.push_back(static_cast<uint8_t>(v + 128));  // 8-bit only
    w.rate = static_cast<uint16_t>(s.rate);
    w.volume = s.volume;
    // Version 10 keeps the loop start even for a sample without a loop; the other versions get 0.
    w.loop_start = version == 10 || s.loop ? s.loopStart : 0;
    w.loop_end = s.loop ? s.loopEnd : 0;
    m.samples.push_back(w);
  }
  return amf_writer::write(m);
}

// Writes the MT2 image directly: header, extra data, patterns, instruments, sample headers, group
// records, then all sample data. Each song sample becomes one instrument with one sample.
bytes build_mt2(const Song &song, bool packedPatterns) {
  bytes b;
  put_text(b, "MT20", 4);
  put_le32(b, 0);
  put_le16(b, 0x0203);
  b.resize(42, 0);
  put_text(b, song.title, 64);
  put_le16(b, static_cast<uint32_t>(song.orders.size()));
  put_le16(b, 0);
  put_le16(b, static_cast<uint32_t>(song.patternRows.size()));
  put_le16(b, static_cast<uint32_t>(song.channels));
  put_le16(b, 2205);
  b.push_back(static_cast<uint8_t>(song.speed));
  b.push_back(4);
  put_le32(b, packedPatterns ? 1 : 0);
  put_le16(b, static_cast<uint32_t>(song.samples.size()));
  put_le16(b, static_cast<uint32_t>(song.samples.size()));
  for (size_t i = 0; i < 256; ++i) b.push_back(i < song.orders.size() ? song.orders[i] : 0);
  put_le16(b, 0);  // no drum data
  bytes extra;
  if (!song.message.empty()) {
    put_text(extra, "MSG", 4);
    // The count includes the byte in front of the text and the zero after it.
    put_le32(extra, static_cast<uint32_t>(song.message.size() + 2));
    extra.push_back(0);
    put_text(extra, song.message, song.message.size());
    extra.push_back(0);
  }
  // The extra data is at least 4 bytes long. This length and the four zeros on the next line must
  // stay in step when there is no message.
  put_le32(b, static_cast<uint32_t>(extra.size()) ? static_cast<uint32_t>(extra.size()) : 4);
  if (extra.empty()) extra = {0, 0, 0, 0};
  b.insert(b.end(), extra.begin(), extra.end());
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    auto grid = Grid(song, static_cast<int>(p), song.channels, rows);
    bytes data;
    auto cellBytes = [&](const Cell &c) {
      // The seven bytes of a cell in file order. A volume is stored as 0x10 + 2 * volume, so 32
      // gives 0x50 and a set volume of 0 still differs from none. Note 61 is stored as 49.
      return std::vector<uint8_t>{static_cast<uint8_t>(c.note ? c.note - 12 : 0),
                                  c.instrument,
                                  static_cast<uint8_t>(c.hasVolume ? 0x10 + 2 * c.volume : 0),
                                  0,
                                  0,
                                  c.param,
                                  c.effect};
    };
    if (!packedPatterns) {
      // Unpacked cells go row by row, which is the order of the grid.
      for (const Cell &c : grid) {
        auto cb = cellBytes(c);
        data.insert(data.end(), cb.begin(), cb.end());
      }
    } else {
      // Packed cells go channel by channel, each with all its rows, unlike the unpacked form.
      for (int ch = 0; ch < song.channels; ++ch) {
        for (int row = 0; row < rows; ++row) {
          auto cb = cellBytes(grid[row * song.channels + ch]);
          uint8_t info = 0;
          // One bit per field that is not zero, and just those fields follow. Note, instrument,
          // volume, parameter and effect without the two middle bytes give 0x67; an empty cell is
          // a single 0.
          for (int f = 0; f < 7; ++f) info |= cb[f] ? static_cast<uint8_t>(1 << f) : 0;
          data.push_back(info);
          for (int f = 0; f < 7; ++f) {
            if (cb[f]) data.push_back(cb[f]);
          }
        }
      }
    }
    put_le16(b, static_cast<uint32_t>(rows));
    put_le32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // Patterns are padded to an even size, and the length written before the data does not count
    // the pad byte.
    if (data.size() & 1) b.push_back(0);
  }
  for (size_t i = 0; i < song.samples.size(); ++i) {
    put_text(b, song.samples[i].name, 32);
    put_le32(b, 148 + 72 - 40);
    put_le16(b, 1);
    for (int n = 0; n < 96; ++n) b.push_back(0);
    b.insert(b.end(), {0, 0, 0, 0});
    put_le16(b, 512);
    put_le16(b, 0);
    put_le16(b, 0);
    put_le16(b, 1);  // volume envelope only
    put_le16(b, 0);
    b.insert(b.end(), {1, 2, 0, 0, 0, 0, 0, 0});
    put_le16(b, 0);
    put_le16(b, 64);
    put_le16(b, 10);
    put_le16(b, 32);
    // Fills the envelope to 72 bytes: 8 of head and two points of 4 bytes, 0 -> 64 and 10 -> 32,
    // are already there.
    b.resize(b.size() + 72 - 8 - 8, 0);
  }
  for (const Sample &s : song.samples) {
    put_text(b, s.name, 32);
    put_le32(b, 26);
    put_le32(b, static_cast<uint32_t>(s.frames.size() * (s.sixteen ? 2 : 1)));
    put_le32(b, 8363);
    b.push_back(s.sixteen ? 2 : 1);
    b.push_back(1);
    b.push_back(0);
    b.push_back(s.loop ? 1 : 0);
    put_le32(b, s.loopStart);
    put_le32(b, s.loopEnd);
    put_le16(b, static_cast<uint32_t>(s.volume) << 9);
    b.push_back(0x80);
    b.push_back(49);
    // The header length above says 26 and the fields written since take 24, so two zero bytes make
    // up the rest.
    b.resize(b.size() + 26 - 24, 0);
  }
  for (size_t i = 0; i < song.samples.size(); ++i) {
    // One 8-byte record per instrument, naming its sample counted from 0.
    b.push_back(static_cast<uint8_t>(i));
    b.resize(b.size() + 7, 0);
  }
  // All sample data stands together at the end, in the order of the sample headers.
  for (const Sample &s : song.samples) {
    const bytes deltas = FramesAsDeltas(s);
    b.insert(b.end(), deltas.begin(), deltas.end());
  }
  return b;
}

// Writes the PSM image as chunks inside an outer file header: the title, one chunk per pattern,
// one per sample, then the song with its play list. The play list names patterns by identifier,
// not by position.
bytes build_psm(const Song &song) {
  bytes b;
  put_text(b, "PSM ", 4);
  put_le32(b, 0);
  put_text(b, "FILE", 4);
  auto chunk = [&](const char *id, const bytes &body) { put_chunk(b, id, 4, body); };
  bytes title(song.title.begin(), song.title.end());
  chunk("TITL", title);
  for (size_t p = 0; p < song.patternRows.size(); ++p) {
    const int rows = song.patternRows[p];
    bytes events;
    for (int row = 0; row < rows; ++row) {
      for (const Cell &c : song.cells) {
        if (c.row / 256 != static_cast<int>(p) || c.row % 256 != row) continue;
        uint8_t flags = 0x80;
        if (c.note) flags |= 0x40;
        if (c.hasVolume) flags |= 0x20;
        if (c.effect) flags |= 0x10;
        events.push_back(flags);
        events.push_back(static_cast<uint8_t>(c.channel));
        // Note and instrument share one flag and are written as a pair, so an instrument without a
        // note is not stored. Note 61 becomes 0x40, and the instrument counts from 0.
        if (c.note) {
          const int n = c.note - 13;
          events.push_back(static_cast<uint8_t>((n / 12) << 4 | n % 12));
          events.push_back(static_cast<uint8_t>(c.instrument ? c.instrument - 1 : 0));
        }
        if (c.hasVolume) events.push_back(static_cast<uint8_t>(c.volume * 2));
        if (c.effect) events.insert(events.end(), {c.effect, c.param});
      }
      events.insert(events.end(), {0x00, 0x00});
    }
    bytes body;
    // This inner length counts itself, the 4-byte identifier and the two words after it, which
    // makes 12 bytes besides the events.
    put_le32(body, static_cast<uint32_t>(events.size() + 12));
    char id[5];
    // Pattern 7 is named P007. The play list below builds its names with the same format, and the
    // two must match for an order to find its pattern.
    snprintf(id, sizeof(id), "P%03u", static_cast<unsigned>(p));
    put_text(body, id, 4);
    put_le16(body, static_cast<uint32_t>(rows));
    put_le16(body, 0);
    body.insert(body.end(), events.begin(), events.end());
    chunk("PBOD", body);
  }
  for (const Sample &s : song.samples) {
    // The sample header is 96 bytes; fields are set at their offsets and the rest stays zero. The
    // data is appended behind it within the same chunk.
    bytes body(96, 0);
    body[0] = s.loop ? 0x80 : 0;
    for (size_t k = 0; k < s.name.size() && k < 31; ++k) body[13 + k] = static_cast<uint8_t>(s.name[k]);
    set_le32(body, 54, static_cast<uint32_t>(s.frames.size()));
    set_le32(body, 58, s.loop ? s.loopStart + 1 : 0);
    set_le32(body, 62, s.loop ? s.loopEnd : 0);
    body[68] = static_cast<uint8_t>(s.volume / 2);
    set_le32(body, 73, s.rate);
    uint8_t previous = 0;
    for (int16_t v : s.frames) {
      // Each byte is the difference from the previous frame and wraps at 256; it starts from 0 for
      // each sample.
      body.push_back(static_cast<uint8_t>(static_cast<uint8_t>(v) - previous));
      previous = static_cast<uint8_t>(v);
    }
    chunk("DSMP", body);
  }
  bytes songBody(11, 0);
  songBody[10] = static_cast<uint8_t>(song.channels);
  // The play list: the speed and tempo entry, then the pattern identifiers at a stride of 5, the last one
  // 8 bytes before the end (where the reader's backward scan starts).
  bytes oplh(24, 0);
  oplh.insert(oplh.end(), {0, static_cast<uint8_t>(song.speed), 0, static_cast<uint8_t>(song.tempo), 0});
  for (size_t i = 0; i < song.orders.size(); ++i) {
    char id[5];
    snprintf(id, sizeof(id), "P%03u", static_cast<unsigned>(song.orders[i]));
    put_text(oplh, id, 4);
    // One byte after a 4-character identifier gives the stride of 5, and four zeros after the last
    // one put its start 8 bytes before the end.
    oplh.insert(oplh.end(), i + 1 < song.orders.size() ? 1 : 4, 0);
  }
  put_text(songBody, "OPLH", 4);
  put_le32(songBody, static_cast<uint32_t>(oplh.size()));
  songBody.insert(songBody.end(), oplh.begin(), oplh.end());
  chunk("SONG", songBody);
  b.resize(std::max<size_t>(b.size(), 300), 0);
  // The outer size leaves out the 12 bytes of id, size and "FILE", and it includes the padding, so
  // it is set last.
  set_le32(b, 4, static_cast<uint32_t>(b.size() - 12));
  return b;
}

}  // namespace module_writer

namespace module_writer {

// Writes a GF1 patch with one instrument: a 129-byte file header, a 63-byte instrument header and
// a 47-byte layer header, then the waves. Each wave is a 96-byte header with its data right behind
// it.
bytes build_pat(const std::string &instrument, const std::vector<PatWave> &waves) {
  bytes b;
  put_text(b, "GF1PATCH110", 12);
  put_text(b, "ID#000002", 10);
  b.resize(129, 0);
  b.insert(b.end(), {1, 0});
  put_text(b, instrument, 16);
  b.resize(192, 0);
  b.resize(198, 0);
  // The number of waves sits at byte 198, inside the layer header; the resizes around it fill in
  // the fields that stay zero.
  b.push_back(static_cast<uint8_t>(waves.size()));
  b.resize(239, 0);
  for (const PatWave &w : waves) {
    put_text(b, w.name, 7);
    b.push_back(0);
    const uint32_t unit = w.sixteen ? 2 : 1;
    put_le32(b, static_cast<uint32_t>(w.frames.size()) * unit);
    put_le32(b, w.loopStart * unit);
    put_le32(b, w.loopEnd * unit);
    put_le16(b, w.rate);
    // The lowest and highest frequency are in thousandths of a hertz, so this is 20 Hz to 8000 Hz.
    // The root below is in the same unit and comes from the caller.
    put_le32(b, 20000);
    put_le32(b, 8000000);
    put_le32(b, w.root);
    b.insert(b.end(), {0, 0, 7});
    b.insert(b.end(), {63, 63, 63, 63, 63, 63});  // envelope rates
    b.insert(b.end(), {246, 200, 150, 100, 50, 20});  // envelope offsets
    b.insert(b.end(), {0, 0, 0, 0, 0, 0});
    // Bit 0 marks 16-bit data, 4 a loop and 8 a loop in both directions; 0x60 turns on sustain and
    // the envelope. The rates and offsets above are written even when the envelope is off.
    b.push_back(static_cast<uint8_t>((w.sixteen ? 1 : 0) | (w.loop ? 4 : 0) | (w.bidirectional ? 8 : 0) |
                                     (w.envelope ? 0x60 : 0)));
    b.resize(b.size() + 40, 0);
    for (int16_t v : w.frames) {
      if (w.sixteen) {
        put_le16(b, static_cast<uint16_t>(v));
      } else {
        b.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return b;
}

}  // namespace module_writer

namespace module_writer {

// Writes a standard MIDI file. A claimedTracks of 0 or more replaces the real number of tracks in
// the header, so a test can make the two differ; a negative value uses the real one.
bytes build_midi(int format, uint16_t division, const std::vector<std::vector<MidiEvent>> &tracks, int claimedTracks) {
  bytes b;
  put_text(b, "MThd", 4);
  put_be32(b, 6);
  put_be16(b, static_cast<uint32_t>(format));
  put_be16(b, static_cast<uint32_t>(claimedTracks >= 0 ? claimedTracks : static_cast<int>(tracks.size())));
  put_be16(b, division);
  for (const auto &track : tracks) {
    bytes body;
    // Writes a variable-length number: seven bits a byte, highest group first, with bit 7 set on
    // all but the last. 200 becomes 0x81 0x48. Groups are collected lowest first and written
    // backwards. A 32-bit value needs at most five, and the do loop makes 0 come out as one byte.
    auto delta = [&](uint32_t v) {
      uint8_t groups[5];
      int n = 0;
      do {
        groups[n++] = v & 0x7F;
        v >>= 7;
      } while (v);
      while (n-- > 0) body.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
    };
    for (const MidiEvent &e : track) {
      delta(e.delta);
      body.insert(body.end(), e.data.begin(), e.data.end());
    }
    // The end-of-track event is added to each track here, so callers leave it out of their lists.
    // It belongs to the track's length.
    delta(0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    put_text(b, "MTrk", 4);
    put_be32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
  }
  return b;
}

}  // namespace module_writer

namespace module_writer {

// One pattern of 64 rows and 4 channels with two samples of the same data, the second stored as
// ADPCM, so both sample paths are exercised. The loop, 10 and 100 words, covers bytes 20 to 220 of
// the 300.
ModSpec fixture_mod() {
  ModSpec mod;
  ModSample s;
  s.name = "fixture";
  for (int i = 0; i < 300; ++i) s.data.push_back(static_cast<int8_t>(50 * std::sin(i / 4.0)));
  s.loopStartWords = 10;
  s.loopLengthWords = 100;
  mod.samples = {s, s};
  mod.samples[1].adpcm = true;
  mod.patterns = {std::vector<ModCell>(256)};
  mod.patterns[0][0] = {mod_period(49), 1, 0xA, 0x12};
  // Index 9 is row 2, channel 1 of the four. Effect 0xF with 0x7D sets a tempo of 125.
  mod.patterns[0][9] = {mod_period(61), 2, 0xF, 0x7D};
  return mod;
}

// A small song with one looped 8-bit sample and one unlooped 16-bit sample, used with instruments
// on. The argument chooses whether both samples are marked as compressed; b also asks for the IT
// 2.15 kind.
Song fixture_song(bool compressed) {
  Song song;
  Sample a, b;
  a.name = "a";
  b.name = "b";
  b.sixteen = true;
  for (int i = 0; i < 200; ++i) {
    // The peaks fit the widths: 60 stays inside 8 bits and 9000 needs 16.
    a.frames.push_back(static_cast<int16_t>(60 * std::sin(i / 9.0)));
    b.frames.push_back(static_cast<int16_t>(9000 * std::sin(i / 13.0)));
  }
  a.compressed = b.compressed = compressed;
  b.it215 = true;
  a.loop = true;
  a.loopStart = 20;
  a.loopEnd = 180;
  song.samples = {a, b};
  song.instruments = 1;
  song.patternRows = {16, 8};
  song.orders = {0, 1, 0};
  // The third cell's row, 256 + 2, places it in row 2 of pattern 1, which has 8 rows. The first
  // cell is the one with a volume.
  song.cells = {
      {0, 0, 61, 1, 1, 0x10, 32, true}, {3, 2, 70, 2, 4, 0x22, 0, false}, {256 + 2, 1, 50, 1, 19, 0x91, 0, false}};
  song.message = "fixture";
  return song;
}

bytes fixture_midi() {
  // 96 ticks to the quarter note, with a tempo of 0x07A120 = 500000 microseconds, which is 120
  // beats a minute. In the second track the deltas 10, 40 and 40 add up, so note 60 lasts 90
  // ticks, with a controller and a pitch bend inside it. The third track plays on channel 10, the
  // percussion channel.
  return build_midi(1, 96,
                    {{{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}, {0, {0xFF, 0x03, 2, 'h', 'i'}}},
                     {{0, {0xC0, 3}},
                      {0, {0x90, 60, 90}},
                      {10, {0xB0, 1, 40}},
                      {40, {0xE0, 0, 0x50}},
                      {40, {0x80, 60, 0}},
                      {0, {0x90, 62, 90}},
                      {96, {0x80, 62, 0}}},
                     {{0, {0x99, 36, 120}}, {20, {0x89, 36, 0}}, {0, {0xF0, 1, 2, 0xF7}}}});
}

bytes fixture_abc() {
  // Two tunes, separated by the empty line that ends a tune in ABC. The first has two voices and
  // two parts, with repeats, endings, chords, grace notes and a change of key and metre; the
  // second is a short one with a drone.
  static const char kTune[] =
      "%abc-2.1\n"
      "X:1\nT:Fixture reel\nT:second title\nC:trad\nR:reel\nM:4/4\nL:1/8\nQ:1/4=132\nP:A2B\n"
      "U:W=!trill!\nm: ~n = nmn\n%%MIDI program 1 40\n%%MIDI gchord fzcz\n%%MIDI beat 120 100 90 2\n"
      "%%MIDI drum dzdd 36 38 38 100 80 80\n%%MIDI drumon\n%%MIDI chordname sus2 0 2 7\n"
      "V:1 clef=treble\nV:2 clef=bass transpose=-12\nK:Dmix\n"
      "P:A\n[V:1] |:\"D\"d2 ^fa ~g2 (3efg|\"Gsus2\"{a}g>f e<d [DFA]2 z2|1 !p!d2 d-d !<(!cB!<)! A2:|2 !ff!W d4 z4||\n"
      "[V:2] |:D,4 A,,4|G,,4 D,4|1 D,8:|2 D,8||\n"
      "P:B\n[V:1] [K:G][M:3/4][Q:1/4=100] !fermata!G6 | .G2 \"^to coda\" A2 B2 | !coda! c6 !D.C.! |]\n"
      "[V:2] G,,6 | & B,2 C2 D2 | E,6 |]\n"
      "\n"
      "X:2\nT:Second tune\nK:Am\n%%MIDI droneon\nA B c d | e4 z4 |]\n";
  // One less than the array size leaves out the terminating zero.
  return bytes(kTune, kTune + sizeof(kTune) - 1);
}

bytes fixture_pat() {
  PatWave w;
  // A ramp from -120 to 118 in steps of 2, which fits 8 bits, so the same frames serve for both
  // widths.
  for (int i = 0; i < 120; ++i) w.frames.push_back(static_cast<int16_t>(i * 2 - 120));
  w.loop = true;
  w.loopStart = 10;
  w.loopEnd = 100;
  // The copy is taken after the loop is set, so the two waves differ in their width alone.
  PatWave v = w;
  v.sixteen = true;
  return build_pat("Fixture", {w, v});
}

}  // namespace module_writer

// The plain test-side reader; see plain_reader.h.
#include "module_reader.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

namespace module_reader {
namespace {

// Decodes MOD, S3M, XM and IT images into one PlainModule shape: orders, names and pattern cells.
// plain_read picks a reader by signature and size, and the readers fetch nearly everything through
// View, where a byte past the image's end reads as 0, so a truncated file yields zeros rather than
// an out-of-range access. Notes meet on one scale: MOD period 428, S3M byte 0x40, XM note 49 and
// IT note 60 all become 61. Volume columns are stepped over and not reported.
struct View {
  // Held by reference, so the image has to outlive the View.
  const std::vector<uint8_t> &b;
  uint8_t u8(size_t i) const { return i < b.size() ? b[i] : 0; }
  uint32_t le16(size_t i) const { return u8(i) | u8(i + 1) << 8; }
  uint32_t le32(size_t i) const { return le16(i) | le16(i + 2) << 16; }
  uint32_t be16(size_t i) const { return u8(i) << 8 | u8(i + 1); }
  std::string name(size_t at, size_t width) const {
    std::vector<uint8_t> raw(width);
    for (size_t i = 0; i < width; ++i) raw[i] = u8(at + i);
    return model_name(raw.data(), width);
  }
  // As stored, up to its terminator: instrument names are kept that way.
  std::string raw(size_t at, size_t width) const {
    // Unlike name(), this keeps trailing spaces and control bytes; it stops at the first zero or
    // after 31 characters.
    std::string s;
    for (size_t i = 0; i < width && i < 31 && u8(at + i); ++i) s.push_back(static_cast<char>(u8(at + i)));
    return s;
  }
  bool is(size_t at, const char *text) const {
    for (size_t i = 0; text[i]; ++i) {
      // A position past the end reads as 0 and so fails to match.
      if (u8(at + i) != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
  }
};

const uint16_t kPeriods[72] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762,
                               720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
                               302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
                               127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56,
                               53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,  28};

// Reads the tag straight from the buffer without View's bounds check, so the image must hold at
// least 1084 bytes; plain_read calls ReadMod only from 1536 up. A result of 0 means no known tag.
int ModChannels(const View &v) {
  const char *t = reinterpret_cast<const char *>(v.b.data() + 1080);
  std::string tag(t, 4);
  if (tag == "M.K." || tag == "M!K!" || tag == "M&K!" || tag == "N.T.") return 4;
  if (tag == "CD81" || tag == "OKTA") return 8;
  if ((tag.substr(0, 3) == "FLT" || tag.substr(0, 3) == "TDZ") && tag[3] >= '4' && tag[3] <= '9') return tag[3] - '0';
  if (tag.substr(1) == "CHN" && tag[0] >= '2' && tag[0] <= '9') return tag[0] - '0';
  // Two-digit form: "12CH" gives 1 * 10 + 2 = 12.
  if (tag.substr(2) == "CH" && isdigit(tag[0]) && isdigit(tag[1])) return (tag[0] - '0') * 10 + tag[1] - '0';
  if (tag == "16CN") return 16;
  if (tag == "32CN") return 32;
  return 0;
}

PlainModule ReadMod(const View &v) {
  PlainModule m;
  m.channels = ModChannels(v);
  if (m.channels == 0) return m;  // only tagged modules are compared
  m.format = "MOD";
  m.title = v.name(0, 20);
  m.samples = 31;
  size_t sampleBytes = 0;
  for (int i = 0; i < 31; ++i) {
    m.sampleNames.push_back(v.name(20 + 30 * i, 22));
    // The stored length counts 16-bit words, hence the doubling.
    sampleBytes += 2 * v.be16(20 + 30 * i + 22);
  }
  const int count = v.u8(950);
  int highest = 0;
  for (int i = 0; i < 128; ++i) {
    if (i < count) m.orders.push_back(v.u8(952 + i));
    // All 128 entries are searched, including those past the song length, so a pattern mentioned
    // only there is still read.
    if (v.u8(952 + i) < 128) highest = std::max(highest, static_cast<int>(v.u8(952 + i)));
  }
  // Patterns: as many as the file's size says when that is whole, else up to the highest order entry.
  size_t patterns = highest + 1;
  const size_t bytesPerPattern = 256 * m.channels;
  // With 4 channels a pattern takes 1024 bytes: 10240 bytes left over beside the samples mean 10
  // patterns, even if the highest order entry is 7. The max means the size can add patterns but
  // not remove any.
  if (v.b.size() > 1084 + sampleBytes && (v.b.size() - 1084 - sampleBytes) % bytesPerPattern == 0) {
    patterns = std::max(patterns, (v.b.size() - 1084 - sampleBytes) / bytesPerPattern);
  }
  for (size_t p = 0; p < patterns; ++p) {
    PlainPattern pat{64, {}};
    for (int i = 0; i < 64 * m.channels; ++i) {
      const size_t at = 1084 + p * bytesPerPattern + 4 * i;
      PlainCell c;
      const int period = (v.u8(at) & 0x0F) << 8 | v.u8(at + 1);
      if (period) {
        // Stays -1 when the period is not exactly one in the table; a period of 0 leaves the
        // cell's default note.
        c.note = -1;
        for (int k = 0; k < 72; ++k) {
          if (kPeriods[k] == period) c.note = k + 37;
        }
      }
      // The instrument number is split over two bytes: 0x10 in the first and 0x2C in the third
      // give 0x12, with 0xC left as the effect letter.
      c.instrument = (v.u8(at) & 0x10) | v.u8(at + 2) >> 4;
      c.letter = v.u8(at + 2) & 0x0F;
      c.param = v.u8(at + 3);
      pat.cells.push_back(c);
    }
    m.patterns.push_back(pat);
  }
  return m;
}

PlainModule ReadS3m(const View &v) {
  PlainModule m;
  m.format = "S3M";
  m.title = v.name(0, 28);
  const int orders = v.le16(32), samples = v.le16(34), patterns = v.le16(36);
  // The highest channel in use sets the width, so unused channels below it keep their columns.
  for (int i = 0; i < 32; ++i) {
    if (v.u8(64 + i) != 0xFF) m.channels = i + 1;
  }
  m.channels = std::max(m.channels, 4);
  for (int i = 0; i < orders; ++i) m.orders.push_back(v.u8(96 + i));
  const size_t pointers = 96 + orders;
  m.samples = samples;
  // Pointers count 16-byte units; the sample pointers come first and the pattern pointers follow
  // directly.
  for (int i = 0; i < samples; ++i) m.sampleNames.push_back(v.name(16 * v.le16(pointers + 2 * i) + 48, 28));
  for (int p = 0; p < patterns; ++p) {
    const size_t at = 16 * v.le16(pointers + 2 * samples + 2 * p);
    PlainPattern pat{64, std::vector<PlainCell>(64 * m.channels)};
    size_t q = at + 2, end = at + 2 + v.le16(at);
    // Zero bytes end rows, and reads past the image give zeros, so a cut-off pattern still runs
    // out.
    for (int row = 0; row < 64 && q < end;) {
      const uint8_t b = v.u8(q++);
      if (b == 0) {
        ++row;
        continue;
      }
      PlainCell c;
      if (b & 0x20) {
        const int note = v.u8(q++);
        // The high nibble is the octave and the low one the semitone: 0x40 gives 48 + 0 + 13 = 61.
        // 255 becomes 0, and other values from 0xF0 up pass unchanged.
        c.note = note == 255 ? 0 : note >= 0xF0 ? note : 12 * (note >> 4) + (note & 0x0F) + 13;
        c.instrument = v.u8(q++);
      }
      if (b & 0x40) ++q;
      if (b & 0x80) {
        c.letter = v.u8(q++);
        c.param = v.u8(q++);
      }
      // Checked only after the cell's bytes are consumed, so dropping a channel beyond the width
      // does not put the stream out of step.
      if ((b & 0x1F) < m.channels) pat.cells[row * m.channels + (b & 0x1F)] = c;
    }
    m.patterns.push_back(pat);
  }
  return m;
}

PlainModule ReadXm(const View &v) {
  PlainModule m;
  m.format = "XM";
  m.title = v.name(17, 20);
  m.channels = v.le16(68);
  const int orders = v.le16(64), patterns = v.le16(70), instruments = v.le16(72);
  for (int i = 0; i < orders; ++i) m.orders.push_back(v.u8(80 + i));
  size_t pos = 60 + v.le32(60);
  for (int p = 0; p < patterns; ++p) {
    const size_t header = v.le32(pos);
    int rows = v.le16(pos + 5);
    const size_t packed = v.le16(pos + 7);
    PlainPattern pat{rows, std::vector<PlainCell>(rows * m.channels)};
    size_t q = pos + header;
    const size_t end = q + packed;
    // A packed size of 0 skips the loop and leaves the whole pattern at default cells.
    for (int i = 0; i < rows * m.channels && q < end; ++i) {
      uint8_t f[5] = {};
      const uint8_t b = v.u8(q);
      if (b & 0x80) {
        ++q;
        for (int k = 0; k < 5; ++k) {
          if (b & (1 << k)) f[k] = v.u8(q++);
        }
      } else {
        // Without the high bit, b is itself the note; q has not moved yet, so it is read again
        // here as the first of five fields.
        for (int k = 0; k < 5; ++k) f[k] = v.u8(q++);
      }
      PlainCell &c = pat.cells[i];
      c.note = f[0] == 97 ? 255 : (f[0] >= 1 && f[0] <= 96) ? f[0] + 12 : f[0];
      c.instrument = f[1];
      c.letter = f[3];
      c.param = f[4];
    }
    m.patterns.push_back(pat);
    pos += header + packed;
  }
  m.instruments = instruments;
  for (int i = 0; i < instruments; ++i) {
    const size_t size = v.le32(pos);
    m.instrumentNames.push_back(v.raw(pos + 4, 22));
    const int count = v.u8(pos + 27);
    const size_t headerSize = v.le32(pos + 29);
    pos += size;
    size_t data = 0;
    for (int s = 0; s < count; ++s) {
      m.sampleNames.push_back(v.name(pos + 18, 22));
      size_t bytes = v.le32(pos);
      // These samples occupy fewer bytes than their stated length: 1001 becomes 501 + 16 = 517.
      // Without this, every later instrument would be read from the wrong position.
      if (v.u8(pos + 17) == 0xAD && !(v.u8(pos + 14) & 0x30)) bytes = (bytes + 1) / 2 + 16;
      data += bytes;
      pos += headerSize;
    }
    // An instrument's sample headers all precede its sample data, so the data lengths are summed
    // first and skipped together.
    pos += data;
    m.samples += count;
  }
  return m;
}

PlainModule ReadIt(const View &v) {
  PlainModule m;
  m.format = "IT";
  m.title = v.name(4, 26);
  const int orders = v.le16(32), instruments = v.le16(34), samples = v.le16(36), patterns = v.le16(38);
  for (int i = 0; i < orders; ++i) m.orders.push_back(v.u8(192 + i));
  const size_t tables = 192 + orders;
  // With the flag clear the count reported is 0, yet the instrument pointers still take up table
  // space, so the offsets below use the stored count.
  m.instruments = (v.le16(44) & 4) ? instruments : 0;
  for (int i = 0; i < instruments; ++i) m.instrumentNames.push_back(v.raw(v.le32(tables + 4 * i) + 32, 26));
  m.samples = samples;
  for (int i = 0; i < samples; ++i) m.sampleNames.push_back(v.name(v.le32(tables + 4 * (instruments + i)) + 20, 26));
  // Cells by channel first, then the channel count from what the patterns use.
  struct Raw {
    int row, channel;
    PlainCell cell;
  };
  std::vector<std::vector<Raw>> raw(patterns);
  std::vector<int> rowsOf(patterns, 0);
  int channels = 4;
  for (int p = 0; p < patterns; ++p) {
    const size_t at = v.le32(tables + 4 * (instruments + samples + p));
    if (at == 0) {
      // A zero offset stands for an empty pattern of 64 rows.
      rowsOf[p] = 64;
      continue;
    }
    const int rows = v.le16(at + 2);
    rowsOf[p] = rows;
    size_t q = at + 8, end = q + v.le16(at);
    // Masks and last values start afresh in each pattern; within one, a channel keeps its mask
    // until a byte with the high bit replaces it.
    uint8_t mask[64] = {};
    PlainCell last[64];
    for (int row = 0; row < rows && q < end;) {
      const uint8_t b = v.u8(q++);
      if (b == 0) {
        ++row;
        continue;
      }
      const int ch = ((b & 0x7F) - 1) & 63;
      if (b & 0x80) mask[ch] = v.u8(q++);
      const uint8_t mk = mask[ch];
      PlainCell c;
      // The high mask bits repeat the channel's previous values without consuming bytes; the low
      // bits below read new ones and remember them.
      if (mk & 0x10) c.note = last[ch].note;
      if (mk & 0x20) c.instrument = last[ch].instrument;
      if (mk & 0x80) {
        c.letter = last[ch].letter;
        c.param = last[ch].param;
      }
      if (mk & 1) {
        const int n = v.u8(q++);
        // Notes shift up by one, so 60 becomes 61; values from 0x80 up are kept as stored.
        last[ch].note = c.note = n < 0x80 ? n + 1 : n;
      }
      if (mk & 2) last[ch].instrument = c.instrument = v.u8(q++);
      if (mk & 4) ++q;
      if (mk & 8) {
        last[ch].letter = c.letter = v.u8(q++);
        last[ch].param = c.param = v.u8(q++);
      }
      if (mk & 0x0F) channels = std::max(channels, ch + 1);
      raw[p].push_back({row, ch, c});
    }
  }
  m.channels = channels;
  for (int p = 0; p < patterns; ++p) {
    PlainPattern pat{rowsOf[p], std::vector<PlainCell>(rowsOf[p] * channels)};
    // Entries are in stream order, so a later one for the same row and channel replaces the
    // earlier.
    for (const Raw &r : raw[p]) pat.cells[r.row * channels + r.channel] = r.cell;
    m.patterns.push_back(pat);
  }
  return m;
}

}  // namespace

std::string model_name(const uint8_t *bytes, size_t width) {
  // The cut to 31 bytes comes before trimming. The trim compares signed bytes, so trailing values
  // from 0x80 up are negative and go as well, while the same bytes inside the name stay.
  size_t n = std::min<size_t>(width, 31);
  while (n > 0 && static_cast<int8_t>(bytes[n - 1]) <= 0x20) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(bytes[i] < 0x20 ? ' ' : static_cast<char>(bytes[i]));
  return s;
}

PlainModule plain_read(const std::vector<uint8_t> &image) {
  View v{image};
  // The size test comes first because strncasecmp reads the buffer directly; the match ignores
  // case.
  if (image.size() >= 512 && strncasecmp(reinterpret_cast<const char *>(image.data()), "Extended Module", 15) == 0)
    return ReadXm(v);
  if (image.size() > 240 && v.is(44, "SCRM")) return ReadS3m(v);
  if (image.size() >= 256 && v.is(0, "IMPM")) return ReadIt(v);
  // Tried last, since the size alone admits an image here; one without a known tag comes back with
  // no format set.
  if (image.size() >= 1536) return ReadMod(v);
  return {};
}

}  // namespace module_reader

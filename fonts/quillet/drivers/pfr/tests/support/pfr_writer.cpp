// The tests' PFR writer (see pfr_writer.h).
#include "pfr_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace quillet_test {

namespace {

// A growing big-endian buffer. The cast in u8 keeps the low 8 bits, so negative values passed as
// uint32_t come out in two's complement and range checks are left to the callers.
struct Bytes {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { u8(v >> 8), u8(v); }
  void u24(uint32_t v) { u8(v >> 16), u8(v >> 8), u8(v); }
  void u32(uint32_t v) { u16(v >> 16), u16(v); }
  // v in one of the widths (1 to 3 bytes).
  void un(uint32_t v, int bytes) {
    // Writes from the highest byte down: v = 0x1234 gives 12 34 with two bytes and 00 12 34 with
    // three.
    for (int i = bytes - 1; i >= 0; --i) u8(v >> (8 * i));
  }
  void put(const std::vector<uint8_t> &more) { b.insert(b.end(), more.begin(), more.end()); }
  size_t size() const { return b.size(); }
};

void require(bool ok, const char *what) {
  if (!ok) throw std::logic_error(what);
}

// The 64-bit parameter lets callers pass a difference of two 32-bit coordinates without overflow,
// provided they widen before subtracting.
bool fits_s8(int64_t v) { return v >= -128 && v <= 127; }
bool fits_s16(int64_t v) { return v >= -32768 && v <= 32767; }

int index_of(const std::vector<int32_t> &values, int32_t v) {
  auto it = std::find(values.begin(), values.end(), v);
  return it == values.end() ? -1 : int(it - values.begin());
}

// The simple-glyph encoder: the previous point and the control values, and each coordinate's format.
struct SimpleWriter {
  std::vector<int32_t> xs, ys;
  // Deltas are measured from this point, so every path that emits a point must update it,
  // including those that bypass point().
  PfrPoint previous{0, 0};
  Bytes out;

  // The format and bytes of one coordinate.
  uint32_t coordinate(int32_t v, int32_t prev, const std::vector<int32_t> &controls, Bytes &data) {
    // Tries the cheapest form first: 3 is unchanged with no data, 0 a one-byte control index, 2 a
    // signed one-byte delta, 1 an absolute 16-bit value. Moving from 100 to 600 with 600 at index
    // 1 gives format 0 and the byte 01.
    if (v == prev) return 3;
    int index = index_of(controls, v);
    if (index >= 0 && index < 256) {
      data.u8(static_cast<uint32_t>(index));
      return 0;
    }
    if (fits_s8(int64_t(v) - prev)) {
      data.u8(static_cast<uint32_t>(v - prev));
      return 2;
    }
    // The absolute form is the last resort, so a value that gets here and does not fit stops the
    // encoding instead of being cut.
    require(fits_s16(v), "a coordinate beyond 16 bits");
    data.u16(static_cast<uint32_t>(v));
    return 1;
  }
  // The x format takes bits 0-1 and the y format bits 2-3, with the x data first. An unchanged x
  // with a y delta gives 3 | 2 << 2 = 11. previous changes only after both coordinates, because
  // both are compared with the old point.
  uint32_t point(PfrPoint p, Bytes &data) {
    uint32_t format = coordinate(p.x, previous.x, xs, data);
    format |= coordinate(p.y, previous.y, ys, data) << 2;
    previous = p;
    return format;
  }
};

std::vector<int32_t> sorted_unique(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  // Each count has to fit one byte. The largest values are dropped, and coordinates that use them
  // fall back to a delta or an absolute value because index_of returns -1.
  if (v.size() > 255) v.resize(255);
  return v;
}

// Each group of up to eight values gets a mask byte, then its data. A clear bit means an unsigned
// one-byte step from the value before, a set bit a full 16-bit value. For 100, 600, 0, 700 only
// the first step fits, so the mask is 0x0E and the data 64, 02 58, 00 00, 02 BC.
void write_control_values(Bytes &out, const std::vector<int32_t> &values) {
  // Carries on across groups, and from the last x to the first y, since the caller passes both
  // lists joined.
  int32_t running = 0;
  for (size_t group = 0; group < values.size(); group += 8) {
    Bytes data;
    uint32_t mask = 0;
    for (size_t i = group; i < values.size() && i < group + 8; ++i) {
      int64_t delta = int64_t(values[i]) - running;
      if (delta >= 0 && delta <= 255) {
        data.u8(static_cast<uint32_t>(delta));
      } else {
        mask |= 1u << (i - group);
        data.u16(static_cast<uint32_t>(values[i]));
      }
      running = values[i];
    }
    out.u8(mask);
    out.put(data.b);
  }
}

// Must agree byte for byte with compound_program: write_pfr lays out all offsets from this size
// before any compound is encoded. The sample font's compound comes to 1 + 12 + 7 = 20 bytes.
size_t compound_size(const PfrProgram &program) {
  // The 5 is what write_dummy_extra_items writes: count, length, type and two data bytes.
  size_t size = 1 + ((program.compound_flags & 0x40) ? 5 : 0);
  for (const PfrComponent &c : program.components) {
    size += 1 + (c.x_scale ? 2 : 0) + (c.y_scale ? 2 : 0);
    for (int32_t d : {c.dx, c.dy}) size += d == 0 ? 0 : fits_s8(d) ? 1 : 2;
    size += c.wide ? 5 : 3;
  }
  return size;
}

// A dummy extra item (type 9, two bytes) behind a count byte of 1.
void write_dummy_extra_items(Bytes &out) {
  out.u8(1);
  // The length counts the data alone, not itself or the type, as in write_pfr's own extra items.
  out.u8(2), out.u8(9);
  out.u16(0xBEEF);
}

// Components name their programs by index into the font's list; offsets and sizes are parallel to
// that list and must be complete, as a component may refer to a later program. An index outside it
// makes at() throw.
std::vector<uint8_t> compound_program(const PfrProgram &program, const std::vector<uint32_t> &offsets,
                                      const std::vector<uint32_t> &sizes) {
  // The count shares its byte with the flags 0x80 and 0x40, which leaves it six bits.
  require(program.components.size() < 64, "more than 63 components");
  Bytes out;
  out.u8(0x80 | static_cast<uint32_t>(program.components.size()) | program.compound_flags);
  if (program.compound_flags & 0x40) write_dummy_extra_items(out);
  for (const PfrComponent &c : program.components) {
    // These codes differ from SimpleWriter's: here 0 means a zero delta with no data, where a
    // simple glyph uses 3 for an unchanged coordinate and 0 for an index.
    auto delta_format = [](int32_t d) -> uint32_t { return d == 0 ? 0 : fits_s8(d) ? 2 : 1; };
    // With dx = 700 and dy = -5 this is 1 | 2 << 2 = 9. The scale and wide bits added below
    // announce which fields follow, so the bits and the writes must change together.
    uint32_t format = delta_format(c.dx) | delta_format(c.dy) << 2;
    if (c.x_scale) format |= 0x10;
    if (c.y_scale) format |= 0x20;
    if (c.wide) format |= 0xC0;
    out.u8(format);
    if (c.x_scale) out.u16(static_cast<uint16_t>(c.x_scale));
    if (c.y_scale) out.u16(static_cast<uint16_t>(c.y_scale));
    // The order is fixed: scales, then the x and y deltas, then size and offset. A zero delta
    // leaves no byte behind.
    for (int32_t d : {c.dx, c.dy}) {
      if (d == 0) continue;
      if (fits_s8(d)) out.u8(static_cast<uint32_t>(d));
      else out.u16(static_cast<uint32_t>(d));
    }
    uint32_t size = sizes.at(size_t(c.program)), offset = offsets.at(size_t(c.program));
    if (c.wide) {
      out.u16(size), out.u24(offset);
    } else {
      // The narrow form has one byte for the size and two for the offset. Programs that have grown
      // or moved too far fail here rather than being written cut short.
      require(size < 256 && offset < 65536, "a narrow component field too small");
      out.u8(size), out.u16(offset);
    }
  }
  return out.b;
}

// The image's pixels in stored order.
std::vector<bool> stored_pixels(const PfrImage &image, bool top_row_first) {
  // Rows are joined with no padding between them, so a row may start in the middle of a byte or a
  // run.
  std::vector<bool> pixels;
  for (uint32_t r = 0; r < image.height; ++r) {
    // With the bottom row first, r = 0 takes the last row. at() throws if the image has fewer rows
    // than its height says.
    const std::vector<bool> &row = image.rows.at(top_row_first ? r : image.height - 1 - r);
    // A row shorter than the width is filled up with white.
    for (uint32_t x = 0; x < image.width; ++x) pixels.push_back(x < row.size() && row[x]);
  }
  return pixels;
}

std::vector<uint8_t> encode_image(const PfrImage &image, PfrImageFormat format, bool top_row_first) {
  std::vector<bool> pixels = stored_pixels(image, top_row_first);
  Bytes out;
  size_t i = 0, n = pixels.size();
  // Consumes up to most pixels of one colour from the shared position i. It returns 0 when the
  // next pixel has the other colour, which the run formats rely on to keep their colours
  // alternating.
  auto run = [&](bool colour, size_t most) {
    size_t k = 0;
    while (i < n && pixels[i] == colour && k < most) ++i, ++k;
    return static_cast<uint32_t>(k);
  };
  switch (format) {
    case PfrImageFormat::PackedBits:
      for (size_t at = 0; at < n; at += 8) {
        uint32_t byte = 0;
        // The first pixel goes into the top bit, and a last partial byte is filled with zeros. The
        // pixels ..##...# give 0x31.
        for (size_t k = 0; k < 8 && at + k < n; ++k) byte |= uint32_t(pixels[at + k]) << (7 - k);
        out.u8(byte);
      }
      break;
    case PfrImageFormat::NibbleRuns:
      while (i < n) {
        // White must be counted before black, as both calls move i. Longer runs are split with an
        // empty partner: 20 white and 3 black give F0 53. Each pass makes progress, because a
        // white count of 0 means that a black pixel is next.
        uint32_t white = run(false, 15), black = run(true, 15);
        out.u8(white << 4 | black);
      }
      break;
    case PfrImageFormat::ByteRuns: {
      // The first byte is a white run, so an image that starts black begins with 0. A run of 300
      // white pixels becomes 255, 0, 45, the zero standing for an empty black run.
      bool colour = false;
      while (i < n) {
        out.u8(run(colour, 255));
        colour = !colour;
      }
      break;
    }
  }
  return out.b;
}

// Returns the code for the header byte: 0 for two signed nibbles, then 1, 2 or 3 bytes per
// coordinate. Both share one width, so the larger decides: (-2, 300) needs code 2.
int smallest_position(int32_t x, int32_t y) {
  if (x >= -8 && x <= 7 && y >= -8 && y <= 7) return 0;
  if (fits_s8(x) && fits_s8(y)) return 1;
  if (fits_s16(x) && fits_s16(y)) return 2;
  return 3;
}

// Code 0 writes no size at all and is chosen only when both sides are zero; a 20 by 5 image takes
// code 2 because of its width.
int smallest_size(uint32_t w, uint32_t h) {
  if (!w && !h) return 0;
  if (w < 16 && h < 16) return 1;
  if (w < 256 && h < 256) return 2;
  return 3;
}

// One byte is enough only for a multiple of 256, which is stored divided: 2048 becomes 8, while
// 1920 needs 16 bits. An advance of 0 gets code 1 and so stays distinct from an absent one.
int smallest_advance(const std::optional<int32_t> &advance) {
  if (!advance) return 0;
  if (*advance % 256 == 0 && fits_s8(*advance / 256)) return 1;
  if (fits_s16(*advance)) return 2;
  return 3;
}

}  // namespace

// Writes the control value counts, the control values, one instruction per operation and an end
// byte. For the sample square the instructions are 4C 00 21 31 20 30, then 00.
std::vector<uint8_t> pfr_simple_program(const std::vector<PfrOp> &ops) {
  SimpleWriter w;
  // Only points on the outline supply control values; the first two points of a curve are left
  // out, though they may still match a value by chance.
  std::vector<int32_t> xs, ys;
  for (const PfrOp &op : ops)
    for (int i = 0; i < (op.kind == PfrOp::Curve ? 3 : 1); ++i)
      if (op.kind != PfrOp::Curve || i == 2) xs.push_back(op.p[i].x), ys.push_back(op.p[i].y);
  w.xs = sorted_unique(xs);
  w.ys = sorted_unique(ys);
  Bytes &out = w.out;
  // The compact form packs both counts into one byte, x in the low nibble: two of each give 0x22.
  // Sixteen or more on either axis needs a byte for each.
  if (w.xs.size() < 16 && w.ys.size() < 16) {
    out.u8(0x4);
    out.u8(static_cast<uint32_t>(w.xs.size() | w.ys.size() << 4));
  } else {
    out.u8(0x3);
    out.u8(static_cast<uint32_t>(w.xs.size()));
    out.u8(static_cast<uint32_t>(w.ys.size()));
  }
  std::vector<int32_t> controls = w.xs;
  controls.insert(controls.end(), w.ys.begin(), w.ys.end());
  write_control_values(out, controls);

  for (const PfrOp &op : ops) {
    // The instruction byte comes before its operands, but its format bits are known only after
    // encoding them, so the operands wait here.
    Bytes data;
    const PfrPoint *p = op.p;
    if (op.kind == PfrOp::Move) {
      uint32_t format = w.point(p[0], data);
      out.u8(0x40 | format);
    } else if (op.kind == PfrOp::Line) {
      int ix = index_of(w.xs, p[0].x), iy = index_of(w.ys, p[0].y);
      // The short horizontal and vertical forms hold a control index in the low nibble and need no
      // operand, so only the first 16 values of an axis qualify. From (100, 0) to (600, 0) in the
      // sample square gives 0x21. As point() is skipped, previous is set by hand.
      if (p[0].y == w.previous.y && ix >= 0 && ix < 16) {
        out.u8(0x20 | uint32_t(ix));
        w.previous = p[0];
      } else if (p[0].x == w.previous.x && iy >= 0 && iy < 16) {
        out.u8(0x30 | uint32_t(iy));
        w.previous = p[0];
      } else {
        uint32_t format = w.point(p[0], data);
        out.u8(0x10 | format);
      }
    } else {
      PfrPoint prev = w.previous;
      auto has = [](const std::vector<int32_t> &v, int32_t x) { return index_of(v, x) >= 0; };
      // The quarter forms have no format bits, so every coordinate must fit its fixed slot: a
      // delta that is nonzero and fits a signed byte, or a value from the control list. hv starts
      // horizontally and ends vertically, vh the other way round, and their tests on the first
      // point exclude each other.
      bool hv = p[0].y == prev.y && p[0].x != prev.x && fits_s8(int64_t(p[0].x) - prev.x) && has(w.xs, p[1].x) &&
                p[1].y != p[0].y && fits_s8(int64_t(p[1].y) - p[0].y) && p[2].x == p[1].x && p[2].y != p[1].y &&
                fits_s8(int64_t(p[2].y) - p[1].y);
      bool vh = p[0].x == prev.x && p[0].y != prev.y && fits_s8(int64_t(p[0].y) - prev.y) && p[1].x != p[0].x &&
                fits_s8(int64_t(p[1].x) - p[0].x) && has(w.ys, p[1].y) && p[2].y == p[1].y && p[2].x != p[1].x &&
                fits_s8(int64_t(p[2].x) - p[1].x);
      if (hv || vh) {
        // The fixed formats of the quarter curves: the first point's delta, the second's index and delta,
        // the third's delta, each other coordinate repeated.
        out.u8(hv ? 0x60 : 0x70);
        if (hv) {
          // The first quarter in pfr_sample_curves starts at (400, 0) and finds x = 600 at index
          // 4, which gives 60 64 04 64 64.
          data.u8(uint32_t(p[0].x - prev.x));
          data.u8(uint32_t(index_of(w.xs, p[1].x)));
          data.u8(uint32_t(p[1].y - p[0].y));
          data.u8(uint32_t(p[2].y - p[1].y));
        } else {
          // Within the second point x still comes before y, so here the delta precedes the index.
          // The sample's second quarter gives 70 64 9C 05 9C.
          data.u8(uint32_t(p[0].y - prev.y));
          data.u8(uint32_t(p[1].x - p[0].x));
          data.u8(uint32_t(index_of(w.ys, p[1].y)));
          data.u8(uint32_t(p[2].x - p[1].x));
        }
        w.previous = p[2];
      } else {
        // Each call moves previous and appends to data, so the three must run in this order;
        // separate initializers guarantee that, while operands of one expression would not.
        uint32_t f1 = w.point(p[0], data), f2 = w.point(p[1], data), f3 = w.point(p[2], data);
        out.u8(0x80 | f1);
        // The first point's format sits in the low nibble of the instruction, the other two share
        // this byte. The general curve in pfr_sample_curves starts with 86 05.
        out.u8(f2 | f3 << 4);
      }
    }
    out.put(data.b);
  }
  out.u8(0x00);
  return out.b;
}

// Builds the outline directly from the operations, without the encoder, so it can serve as an
// independent expectation. Operations should start with a Move, since only a Move opens a contour.
// Tags are 1 for points on the outline and 2 for a curve's two control points.
PfrOutline pfr_expected_outline(const std::vector<PfrOp> &ops) {
  PfrOutline o;
  size_t first = 0;
  bool open = false;
  auto close = [&] {
    // Makes the call harmless before the first Move and for an empty list.
    if (!open) return;
    open = false;
    // A contour that returns to its start loses the repeated point, while one with a single point
    // keeps it. The square's five points become four, and its contour end is index 3.
    if (o.points.size() - first > 1 && o.points.back() == o.points[first]) o.points.pop_back(), o.tags.pop_back();
    if (o.points.size() > first) o.contours.push_back(static_cast<int16_t>(o.points.size() - 1));
  };
  for (const PfrOp &op : ops) {
    if (op.kind == PfrOp::Move) {
      close();
      first = o.points.size();
      open = true;
      o.points.push_back(op.p[0]), o.tags.push_back(1);
    } else if (op.kind == PfrOp::Line) {
      o.points.push_back(op.p[0]), o.tags.push_back(1);
    } else {
      for (int i = 0; i < 3; ++i) o.points.push_back(op.p[i]), o.tags.push_back(i < 2 ? 2 : 1);
    }
  }
  // No operation ends a contour, so the last one is closed here.
  close();
  return o;
}

// A negative width asks for the smallest encoding. Zero or more forces that code, which allows
// forms wider than needed; a forced code must be able to hold the value, as only the low bits are
// written.
std::vector<uint8_t> pfr_bitmap_program(const PfrBitmapGlyph &g, bool top_row_first) {
  int position = g.position_width >= 0 ? g.position_width : smallest_position(g.x, g.y);
  int size = g.size_width >= 0 ? g.size_width : smallest_size(g.image.width, g.image.height);
  int advance = g.advance_width >= 0 ? g.advance_width : smallest_advance(g.advance);
  Bytes out;
  // Position, size, advance and format take two bits each from the bottom up. Position 0, size 1
  // and advance 1 give 0x14 before the format is added.
  out.u8(uint32_t(position) | uint32_t(size) << 2 | uint32_t(advance) << 4 | uint32_t(g.format) << 6);
  switch (position) {
    // Masking keeps the low four bits of the two's complement value, so (0, -1) becomes 0x0F.
    case 0: out.u8((uint32_t(g.x) & 15) << 4 | (uint32_t(g.y) & 15)); break;
    case 1: out.u8(uint32_t(g.x)), out.u8(uint32_t(g.y)); break;
    case 2: out.u16(uint32_t(g.x)), out.u16(uint32_t(g.y)); break;
    default: out.u24(uint32_t(g.x)), out.u24(uint32_t(g.y)); break;
  }
  switch (size) {
    case 0: break;
    case 1: out.u8(g.image.width << 4 | g.image.height); break;
    case 2: out.u8(g.image.width), out.u8(g.image.height); break;
    default: out.u16(g.image.width), out.u16(g.image.height); break;
  }
  int32_t a = g.advance.value_or(0);
  switch (advance) {
    case 0: break;
    // Exact when smallest_advance chose this code, since it does so only for multiples of 256.
    case 1: out.u8(uint32_t(a / 256)); break;
    case 2: out.u16(uint32_t(a)); break;
    default: out.u24(uint32_t(a)); break;
  }
  out.put(encode_image(g.image, g.format, top_row_first));
  return out.b;
}

// Builds the sections in separate buffers, because records hold sizes and offsets of other
// sections, and joins them at the end: header, logical font directory, logical fonts, physical
// font, bitmap tables, glyph programs.
std::vector<uint8_t> write_pfr(const PfrFont &font, PfrLayout *layout) {
  // Glyph program strings, behind one byte so that no program of the font sits at offset 0.
  std::vector<uint32_t> offsets, sizes;
  // Matches the single zero byte put at the front of gps; the two must change together.
  uint32_t at = 1;
  for (const PfrProgram &p : font.programs) {
    // A program with components is a compound and its bytes member is ignored, here and in the
    // loop that encodes it.
    uint32_t size = static_cast<uint32_t>(p.components.empty() ? p.bytes.size() : compound_size(p));
    offsets.push_back(at), sizes.push_back(size);
    at += size;
  }
  Bytes gps;
  gps.u8(0);
  uint32_t max_gps = 0;
  for (const PfrProgram &p : font.programs) {
    std::vector<uint8_t> bytes = p.components.empty() ? p.bytes : compound_program(p, offsets, sizes);
    max_gps = std::max<uint32_t>(max_gps, static_cast<uint32_t>(bytes.size()));
    gps.put(bytes);
  }

  // The strikes' bitmap character tables.
  Bytes bct;
  // Offsets count from the start of the bitmap tables, not of the file. Both lists run parallel to
  // font.strikes.
  std::vector<uint32_t> bct_offsets, bct_sizes;
  for (const PfrStrike &s : font.strikes) {
    bct_offsets.push_back(static_cast<uint32_t>(bct.size()));
    for (const PfrStrikeBitmap &b : s.bitmaps) {
      // Field widths follow the strike's own flags, not the values, so the flags must suit the
      // codes, sizes and offsets. The same flags are written in the strike's record below.
      bct.un(b.code, s.wide_code ? 2 : 1);
      bct.un(sizes.at(size_t(b.program)), s.wide_size ? 2 : 1);
      bct.un(offsets.at(size_t(b.program)), s.wide_offset ? 3 : 2);
    }
    bct_sizes.push_back(static_cast<uint32_t>(bct.size()) - bct_offsets.back());
  }

  // The physical font record.
  bool wide_code = font.wide_fields, wide_size = font.wide_fields, wide_offset = font.wide_fields;
  for (const PfrChar &c : font.chars) {
    wide_code |= c.code > 255;
    if (c.program >= 0)
      wide_size |= sizes.at(size_t(c.program)) > 255, wide_offset |= offsets.at(size_t(c.program)) > 65535;
  }
  Bytes extra;
  uint32_t num_items = 0;
  // Frames one extra item as length, type and data. The length is a single byte and leaves out the
  // two framing bytes.
  auto item = [&](uint32_t type, const Bytes &data) {
    require(data.size() < 256, "an extra item over 255 bytes");
    extra.u8(static_cast<uint32_t>(data.size())), extra.u8(type);
    extra.put(data.b);
    ++num_items;
  };
  if (!font.strikes.empty()) {
    // The strikes share these widths, so all strikes are examined before the first is written.
    // wide_fields sets all five bits.
    uint32_t flags0 = font.wide_fields ? 0x1F : 0;
    for (size_t i = 0; i < font.strikes.size(); ++i) {
      const PfrStrike &s = font.strikes[i];
      if (s.x_ppm > 255) flags0 |= 0x1;
      if (s.y_ppm > 255) flags0 |= 0x2;
      if (bct_sizes[i] > 65535) flags0 |= 0x4;
      if (bct_offsets[i] > 65535) flags0 |= 0x8;
      if (s.bitmaps.size() > 255) flags0 |= 0x10;
    }
    Bytes data;
    data.u24(0);
    data.u8(flags0), data.u8(static_cast<uint32_t>(font.strikes.size()));
    for (size_t i = 0; i < font.strikes.size(); ++i) {
      const PfrStrike &s = font.strikes[i];
      data.un(s.x_ppm, flags0 & 0x1 ? 2 : 1);
      data.un(s.y_ppm, flags0 & 0x2 ? 2 : 1);
      data.u8(uint32_t(s.wide_code) | uint32_t(s.wide_size) << 1 | uint32_t(s.wide_offset) << 2);
      data.un(bct_sizes[i], flags0 & 0x4 ? 3 : 2);
      data.un(bct_offsets[i], flags0 & 0x8 ? 3 : 2);
      data.un(static_cast<uint32_t>(s.bitmaps.size()), flags0 & 0x10 ? 2 : 1);
    }
    item(1, data);
  }
  if (!font.font_id.empty()) {
    Bytes data;
    data.put(std::vector<uint8_t>(font.font_id.begin(), font.font_id.end()));
    item(2, data);
  }
  for (size_t k = 0; k < font.stem_snap_items.size(); ++k) {
    const std::vector<int16_t> &values = font.stem_snap_items[k];
    // The vertical count goes in the low nibble and the rest in the high one: 5 values with 2
    // vertical give 0x32. Neither count may pass 15, and the vertical one may not exceed the
    // number of values.
    uint32_t vertical = static_cast<uint32_t>(font.stem_snap_vertical_counts.at(k));
    Bytes data;
    data.u8(vertical | static_cast<uint32_t>(values.size() - vertical) << 4);
    for (int16_t v : values) data.u16(static_cast<uint16_t>(v));
    item(3, data);
  }
  for (const PfrKernItem &k : font.kern_items) {
    Bytes data;
    // The pair count has one byte, so an item holds at most 255 pairs. The two flags set the
    // widths of the codes and adjustments for all of them.
    data.u8(static_cast<uint32_t>(k.pairs.size()));
    data.u16(static_cast<uint16_t>(k.base_adjustment));
    data.u8(uint32_t(k.wide_codes) | uint32_t(k.wide_adjustments) << 1);
    for (const PfrKernPair &p : k.pairs) {
      data.un(p.first, k.wide_codes ? 2 : 1);
      data.un(p.second, k.wide_codes ? 2 : 1);
      data.un(static_cast<uint32_t>(p.adjustment), k.wide_adjustments ? 2 : 1);
    }
    item(4, data);
  }

  Bytes aux;
  auto aux_record = [&](uint32_t type, const std::vector<uint8_t> &data) {
    // Unlike an extra item's length, this one includes its own four bytes of length and type: the
    // sample's 9-byte family record is written with 13.
    aux.u16(static_cast<uint32_t>(4 + data.size())), aux.u16(type);
    aux.put(data);
  };
  if (!font.family_record.empty()) aux_record(1, font.family_record);
  if (font.metrics_record) {
    Bytes m;
    // Zeros fill the fields that the tests do not set. Ascent starts at byte 10 of the data, which
    // is 32 bytes long in all.
    m.put(std::vector<uint8_t>(10, 0));
    m.u16(static_cast<uint16_t>(font.ascent)), m.u16(static_cast<uint16_t>(font.descent));
    m.u16(static_cast<uint16_t>(font.leading));
    m.put(std::vector<uint8_t>(16, 0));
    aux_record(2, m.b);
  }
  if (!font.style_record.empty()) aux_record(3, font.style_record);

  Bytes phy;
  phy.u16(1);
  phy.u16(font.outline_resolution), phy.u16(font.metrics_resolution);
  for (int16_t v : font.bbox) phy.u16(static_cast<uint16_t>(v));
  // Each flag must agree with the writes below it: the widths in the character table, the optional
  // advance and ASCII fields, and the item count, which is present only when there are items.
  uint32_t flags = (font.vertical ? 0x1 : 0) | (wide_code ? 0x2 : 0) | (font.proportional ? 0x4 : 0) |
                   (font.ascii_codes ? 0x8 : 0) | (wide_size ? 0x10 : 0) | (wide_offset ? 0x20 : 0) |
                   (num_items ? 0x80 : 0);
  phy.u8(flags);
  if (!font.proportional) phy.u16(static_cast<uint16_t>(font.standard_advance));
  if (num_items) {
    phy.u8(num_items);
    phy.put(extra.b);
  }
  phy.u24(static_cast<uint32_t>(aux.size()));
  phy.put(aux.b);
  phy.u8(static_cast<uint32_t>(font.blue_values.size()));
  for (int16_t v : font.blue_values) phy.u16(static_cast<uint16_t>(v));
  phy.u8(1), phy.u8(10);
  phy.u16(80), phy.u16(70);
  phy.u16(static_cast<uint32_t>(font.chars.size()));
  // Remembered relative to the physical record, whose place in the file is not known yet; the
  // layout adds phy_start.
  size_t chars_at = phy.size();
  for (const PfrChar &c : font.chars) {
    // With narrow fields, proportional advances and no ASCII codes, a record takes 1 + 2 + 1 + 2 =
    // 6 bytes.
    phy.un(c.code, wide_code ? 2 : 1);
    if (font.proportional) phy.u16(static_cast<uint16_t>(c.advance));
    if (font.ascii_codes) phy.u8(static_cast<uint8_t>(c.ascii));
    // A character without a program gets size 0 and offset 0, an offset no real program has.
    uint32_t size = c.program >= 0 ? sizes.at(size_t(c.program)) : 0;
    uint32_t offset = c.program >= 0 ? offsets.at(size_t(c.program)) : 0;
    phy.un(size, wide_size ? 2 : 1);
    phy.un(offset, wide_offset ? 3 : 2);
  }

  // The logical fonts, all of the one physical font.
  const size_t header_size = 58, log_dir = header_size;
  // A two-byte count, then a two-byte size and a three-byte offset for each font. Two fonts take
  // 12 bytes, so the first logical font starts at 58 + 12 = 70.
  size_t log_dir_size = 2 + 5 * size_t(font.num_log_fonts);
  Bytes log;
  for (int32_t m : {1000, 0, 0, 1000}) log.u24(static_cast<uint32_t>(m));
  log.u8(font.log_flags);
  if (font.log_flags & 0x4) {
    // The larger constant needs the two-byte form, so the flag that widens the field also changes
    // its value; the same holds for 260 and 26 below.
    if (font.log_flags & 0x8) log.u16(300);
    else log.u8(30);
    if ((font.log_flags & 0x3) == 0) log.u24(4000);
  }
  if (font.log_flags & 0x10) {
    if (font.log_flags & 0x20) log.u16(260);
    else log.u8(26);
  }
  if (font.log_flags & 0x40) write_dummy_extra_items(log);
  // Counts the tail before it is written: two bytes of size, three of offset and perhaps a high
  // byte. The tail contains phy_start, which itself depends on this size.
  size_t log_size = log.size() + 5 + (font.size_high_byte ? 1 : 0);
  size_t log_start = log_dir + log_dir_size;
  size_t phy_start = log_start + log_size * size_t(font.num_log_fonts);
  // Only the low 16 bits fit here; the optional byte after the offset holds the rest. A size of
  // 70000 splits into 0x1170 and 0x01.
  log.u16(static_cast<uint32_t>(phy.size() & 0xFFFF));
  log.u24(static_cast<uint32_t>(phy_start));
  if (font.size_high_byte) log.u8(static_cast<uint32_t>(phy.size() >> 16));
  size_t bct_start = phy_start + phy.size(), gps_start = bct_start + bct.size();

  Bytes file;
  file.u32(0x50465230);
  file.u16(font.version), file.u16(0x0D0A), file.u16(header_size);
  file.u16(static_cast<uint32_t>(log_dir_size)), file.u16(static_cast<uint32_t>(log_dir));
  file.u16(static_cast<uint32_t>(log_size));
  file.u24(static_cast<uint32_t>(log_size * size_t(font.num_log_fonts))), file.u24(static_cast<uint32_t>(log_start));
  file.u16(static_cast<uint32_t>(phy.size() & 0xFFFF));
  file.u24(static_cast<uint32_t>(phy.size())), file.u24(static_cast<uint32_t>(phy_start));
  file.u16(max_gps);
  file.u24(static_cast<uint32_t>(gps.size())), file.u24(static_cast<uint32_t>(gps_start));
  file.u8(static_cast<uint32_t>(font.blue_values.size())), file.u8(255), file.u8(255);
  // At least 1 when the logical fonts carry the extra size byte, even if the physical font is
  // smaller than 65536 bytes, so the field is nonzero whenever that byte is present.
  file.u8(font.size_high_byte ? std::max<uint32_t>(1, static_cast<uint32_t>(phy.size() >> 16)) : 0);
  file.u8(font.color_flags);
  file.u24(static_cast<uint32_t>(bct.size())), file.u24(static_cast<uint32_t>(bct.size())),
      file.u24(static_cast<uint32_t>(bct.size()));
  file.u16(1);
  file.u8(15), file.u8(15);
  file.u16(static_cast<uint32_t>(font.chars.size()));
  // Offsets were computed from the constant, so adding or removing a header field without changing
  // it fails here.
  require(file.size() == header_size, "header size");
  file.u16(static_cast<uint32_t>(font.num_log_fonts));
  for (int i = 0; i < font.num_log_fonts; ++i) {
    file.u16(static_cast<uint32_t>(log_size));
    // Each directory entry points to its own copy of the logical font, although the copies are
    // identical.
    file.u24(static_cast<uint32_t>(log_start + log_size * size_t(i)));
  }
  for (int i = 0; i < font.num_log_fonts; ++i) file.put(log.b);
  // This order must follow the start offsets computed above.
  file.put(phy.b);
  file.put(bct.b);
  file.put(gps.b);
  // Positions are from the start of the file, and a null layout is skipped. The values are matched
  // to members by position, so their order matters.
  if (layout) *layout = PfrLayout{log_dir, log_start, log_size, phy_start, phy.size(), phy_start + chars_at, gps_start};
  return file.b;
}

namespace {

// A # is black and any other character white. The longest row sets the width; shorter rows stay
// short and are filled up in stored_pixels.
PfrImage image_of(std::initializer_list<const char *> rows) {
  PfrImage image;
  for (const char *row : rows) {
    std::vector<bool> pixels;
    for (const char *c = row; *c; ++c) pixels.push_back(*c == '#');
    image.width = std::max<uint32_t>(image.width, static_cast<uint32_t>(pixels.size()));
    image.rows.push_back(pixels);
  }
  image.height = static_cast<uint32_t>(image.rows.size());
  return image;
}

}  // namespace

// Returns to its start explicitly, which makes pfr_expected_outline drop the repeated last point.
std::vector<PfrOp> pfr_sample_square() {
  return {pfr_move(100, 0), pfr_line(600, 0), pfr_line(600, 700), pfr_line(100, 700), pfr_line(100, 0)};
}

std::vector<PfrOp> pfr_sample_curves() {
  return {pfr_move(100, 0),
          pfr_line(400, 0),
          pfr_curve({500, 0}, {600, 100}, {600, 200}),  // a horizontal-to-vertical quarter
          pfr_curve({600, 300}, {500, 400}, {400, 400}),  // a vertical-to-horizontal quarter
          pfr_line(100, 400),
          pfr_move(200, 100),  // a second contour of general curves and 16-bit coordinates
          pfr_curve({250, -300}, {-800, 150}, {300, 300}),
          pfr_line(300, 302),
          pfr_line(1200, 302)};
}

std::vector<PfrOp> pfr_sample_triangle() { return {pfr_move(0, 0), pfr_line(500, 0), pfr_line(250, 650)}; }

// The second image starts with 17 black pixels, more than a nibble can count, so NibbleRuns has to
// split them as 0F 02. Any other number selects the third image.
PfrImage pfr_sample_image(int which) {
  switch (which) {
    case 0: return image_of({"..##..", ".#..#.", "#....#", "######", "#....#", "#....#", "#....#"});
    case 1:
      return image_of({"#################...", "#..................#", "#################...", "#..................#",
                       "#################..."});
    default: return image_of({"..###.", ".#...#", "#.....", "#.....", ".#...#", "..###."});
  }
}

PfrFont pfr_sample_font(uint8_t color_flags) {
  PfrFont font;
  font.color_flags = color_flags;
  font.family_record = {'T', 'e', 's', 't', ' ', 'P', 'F', 'R', 0};
  font.style_record = {'R', 'e', 'g', 'u', 'l', 'a', 'r'};
  // Characters and compound components refer to these by index, so inserting a program means
  // renumbering them.
  font.programs = {
      {{0x00, 0x00}, {}, 0},  // 0: a space: no control values, the end at once
      {pfr_simple_program(pfr_sample_square()), {}, 0},  // 1
      {pfr_simple_program(pfr_sample_curves()), {}, 0},  // 2
      {{}, {{1, 0x0800, 0x0800, 10, 20, true}, {2, 0, 0, 700, -5, false}}, 0},  // 3: a compound of both
      {pfr_simple_program(pfr_sample_triangle()), {}, 0},  // 4
  };
  // Appends a bitmap program and returns its index for the strike. Appending leaves the indices of
  // the outline programs above unchanged.
  auto bitmap = [&](int which, PfrImageFormat format, int32_t x, int32_t y, std::optional<int32_t> advance) {
    PfrBitmapGlyph g{x, y, advance, format, pfr_sample_image(which)};
    // Flag 0x2 selects the stored row order, so font.color_flags must be set before the first
    // call.
    font.programs.push_back({pfr_bitmap_program(g, font.color_flags & 0x2), {}, 0});
    return int(font.programs.size() - 1);
  };
  // Together the three glyphs use every image format, and advances of one byte, none and two
  // bytes; the 300 in the last one forces 16-bit positions.
  int a = bitmap(0, PfrImageFormat::PackedBits, 1, 0, 8 * 256);
  int b = bitmap(1, PfrImageFormat::NibbleRuns, 0, -1, std::nullopt);
  int c = bitmap(2, PfrImageFormat::ByteRuns, -2, 300, 7 * 256 + 128);
  // The codes 0x41 to 0x43 also appear in the strike below, so these characters have both an
  // outline and a bitmap.
  font.chars = {{0x20, 250, 0}, {0x41, 700, 1}, {0x42, 650, 2}, {0x43, 1300, 3}, {0x44, 500, 4}};
  font.strikes = {{12, 12, false, false, false, {{0x41, a}, {0x42, b}, {0x43, c}}}};
  font.kern_items = {{false, true, -10, {{0x41, 0x42, -40}, {0x41, 0x43, 25}}},
                     {true, false, 5, {{0x42, 0x41, 30}, {0x43, 0x44, 200}}}};
  return font;
}

}  // namespace quillet_test

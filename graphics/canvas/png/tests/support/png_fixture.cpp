/*
 * Builds PNG files from samples in memory and takes PNG files apart again. Writing packs each row
 * into bytes, filters it, compresses all rows as one stream and wraps the parts in checksummed
 * chunks. Reading goes the other way: chunks splits and verifies the file, then read joins the
 * image data, inflates it and unfilters each row with the help of the restored row above. rgba8
 * works from the samples alone, so it gives expected pixels without passing through a file. No
 * state is kept between calls; the only shared data are constant tables.
 */
#include "support/png_fixture.h"

#include <cstdlib>

#include "squeeze.h"

namespace pngfixture {

namespace {

const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Most significant byte first, as PNG stores integers: 258 becomes 0, 0, 1, 2.
void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t get32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body) {
  put32(out, static_cast<uint32_t>(body.size()));
  // The CRC covers the type and the body but not the length, so those two are joined first.
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32(out, crc32(0, typed.data(), static_cast<uint32_t>(typed.size())));
}

size_t bits_per_pixel(const image &img) { return static_cast<size_t>(channels(img.type)) * img.depth; }

// The packed bytes of the pixels (x0 + k*dx, y) for k while inside the width.
std::vector<uint8_t> pack_row(const image &img, uint32_t y, uint32_t x0, uint32_t dx) {
  std::vector<uint8_t> row;
  uint32_t acc = 0;
  int filled = 0;
  for (uint32_t x = x0; x < img.width; x += dx) {
    const auto &p = img.pixels[y * img.width + x];
    for (int c = 0; c < channels(img.type); c++) {
      if (img.depth == 16) {
        row.push_back(static_cast<uint8_t>(p[c] >> 8));
        row.push_back(static_cast<uint8_t>(p[c]));
      } else if (img.depth == 8) {
        row.push_back(static_cast<uint8_t>(p[c]));
      } else {
        // Samples fill a byte from the high bits down. Depths 1, 2 and 4 divide 8, so `filled`
        // hits 8 exactly. At depth 2 the samples 1, 2, 3, 0 give 01101100. A sample too large for
        // the depth would spill into its neighbour.
        acc = acc << img.depth | p[c];
        filled += img.depth;
        if (filled == 8) {
          row.push_back(static_cast<uint8_t>(acc));
          acc = 0;
          filled = 0;
        }
      }
    }
  }
  // The last byte of a row is padded with zero bits on the right: 10 pixels of 1 bit leave 2 bits,
  // moved up by 6. The next row starts on a new byte.
  if (filled > 0) row.push_back(static_cast<uint8_t>(acc << (8 - filled)));
  return row;
}

// Picks the neighbour closest to a + b - c, ties going to a, then b. With a = 10, b = 20, c = 12
// the estimate is 18, the distances are 8, 2 and 6, and b wins.
uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters one row against the previous one (empty for the first row of a pass).
void filter_row(std::vector<uint8_t> &out, const std::vector<uint8_t> &row, const std::vector<uint8_t> &prev, int type,
                size_t bpp) {
  out.push_back(static_cast<uint8_t>(type));
  for (size_t i = 0; i < row.size(); i++) {
    // Left, above and upper left, counted as 0 outside the row or on a first row. They come from
    // the unfiltered bytes, which is what unfilter_row has at hand when it undoes this.
    int a = i >= bpp ? row[i - bpp] : 0, b = prev.empty() ? 0 : prev[i],
        c = i >= bpp && !prev.empty() ? prev[i - bpp] : 0;
    int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
    // The difference wraps modulo 256: 3 - 5 is stored as 254, and adding 5 again gives 259, which
    // is cut back to 3.
    out.push_back(static_cast<uint8_t>(row[i] - predicted));
  }
}

// Works in place from left to right, because row[i - bpp] must already be restored when byte i
// needs it. `prev` must be the restored row above, of the same length, or empty.
void unfilter_row(std::vector<uint8_t> &row, const std::vector<uint8_t> &prev, int type, size_t bpp) {
  for (size_t i = 0; i < row.size(); i++) {
    int a = i >= bpp ? row[i - bpp] : 0, b = prev.empty() ? 0 : prev[i],
        c = i >= bpp && !prev.empty() ? prev[i - bpp] : 0;
    int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
    row[i] = static_cast<uint8_t>(row[i] + predicted);
  }
}

struct pass {
  uint32_t x0, y0, dx, dy;
};
// Together the passes visit each pixel once: an 8 by 8 block is split into 1, 1, 2, 4, 8, 16 and
// 32 pixels.
const pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
const pass whole = {0, 0, 1, 1};

uint16_t sample_to_8(uint16_t v, uint8_t depth) {
  if (depth == 16) return v >> 8;
  // Stretches the depth's full range to 0..255: at depth 2 the value 2 becomes 2 * 255 / 3 = 170.
  // At depth 8 the value is unchanged.
  return static_cast<uint16_t>(v * 255 / ((1u << depth) - 1));
}

}  // namespace

int channels(color_type type) {
  switch (type) {
    case grey:
    case palette: return 1;
    case grey_alpha: return 2;
    case rgb: return 3;
    case rgba: return 4;
  }
  // Reached for a type outside the enum, which read can pass on from a file's header.
  return 0;
}

std::vector<uint8_t> write(const image &img) {
  std::vector<uint8_t> out(signature, signature + 8);
  std::vector<uint8_t> ihdr;
  put32(ihdr, img.width);
  put32(ihdr, img.height);
  ihdr.insert(ihdr.end(), {img.depth, static_cast<uint8_t>(img.type), 0, 0, static_cast<uint8_t>(img.interlaced)});
  put_chunk(out, "IHDR", ihdr);
  if (!img.palette.empty()) {
    std::vector<uint8_t> plte;
    for (const auto &entry : img.palette) plte.insert(plte.end(), entry.begin(), entry.end());
    put_chunk(out, "PLTE", plte);
  }
  if (!img.trns.empty()) put_chunk(out, "tRNS", img.trns);

  std::vector<uint8_t> raw;
  // Filters compare whole bytes, so pixels smaller than a byte use a distance of 1.
  size_t bpp = std::max<size_t>(1, bits_per_pixel(img) / 8);
  // Counts rows in stream order across all passes, so the filter type follows this count and not
  // y.
  int row_index = 0;
  for (int p = 0; p < (img.interlaced ? 7 : 1); p++) {
    const pass &ps = img.interlaced ? adam7[p] : whole;
    // A pass without columns must add nothing, not even filter bytes. A width of 4 skips the
    // second pass, which starts at column 4. A pass without rows needs no test, as its loop does
    // not run.
    if (ps.x0 >= img.width) continue;
    // Each pass is filtered like an image of its own, so its first row has no row above.
    std::vector<uint8_t> prev;
    for (uint32_t y = ps.y0; y < img.height; y += ps.dy) {
      std::vector<uint8_t> row = pack_row(img, y, ps.x0, ps.dx);
      filter_row(raw, row, prev, row_index++ % 5, bpp);
      prev = row;
    }
  }
  // `size` goes into compress as the room available and comes back as the length used.
  uint32_t size = compressBound(static_cast<uint32_t>(raw.size()));
  std::vector<uint8_t> idat(size);
  compress(idat.data(), &size, raw.data(), static_cast<uint32_t>(raw.size()));
  idat.resize(size);
  // Two IDAT chunks: a reader must join them.
  size_t half = idat.size() / 2;
  put_chunk(out, "IDAT", std::vector<uint8_t>(idat.begin(), idat.begin() + half));
  put_chunk(out, "IDAT", std::vector<uint8_t>(idat.begin() + half, idat.end()));
  put_chunk(out, "IEND", {});
  return out;
}

std::vector<chunk> chunks(const std::vector<uint8_t> &file, std::string *error) {
  std::vector<chunk> found;
  if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
    *error = "no signature";
    return {};
  }
  size_t at = 8;
  // 12 bytes is the smallest chunk: length, type and CRC around an empty body.
  while (at + 12 <= file.size()) {
    uint32_t length = get32(&file[at]);
    // The loop condition keeps this subtraction from wrapping, and the test keeps the body and CRC
    // inside the file.
    if (length > file.size() - at - 12) break;
    const uint8_t *typed = &file[at + 4];
    if (crc32(0, typed, length + 4) != get32(typed + 4 + length)) {
      *error = "bad CRC";
      return {};
    }
    found.push_back({std::string(typed, typed + 4), std::vector<uint8_t>(typed + 4, typed + 4 + length)});
    at += 12 + length;
    // Success needs an IEND chunk; bytes after it are not looked at.
    if (found.back().type == "IEND") return found;
  }
  *error = "no IEND";
  // Chunks already found are dropped, so an empty result means failure, which is how read detects
  // it.
  return {};
}

decoded read(const std::vector<uint8_t> &file) {
  decoded d;
  std::vector<chunk> all = chunks(file, &d.error);
  if (all.empty()) return d;
  std::vector<uint8_t> idat;
  for (const chunk &c : all) {
    if (c.type == "IHDR" && c.body.size() == 13) {
      d.width = get32(&c.body[0]);
      d.height = get32(&c.body[4]);
      d.depth = c.body[8];
      d.type = c.body[9];
      d.interlace = c.body[12];
    } else if (c.type == "bKGD") {
      d.bkgd = c.body;
    } else if (c.type == "IDAT") {
      idat.insert(idat.end(), c.body.begin(), c.body.end());
    }
  }
  size_t bits = static_cast<size_t>(channels(static_cast<color_type>(d.type))) * d.depth;
  // Rows round up to whole bytes: 10 pixels of 1 bit take 2.
  size_t row_bytes = (d.width * bits + 7) / 8, bpp = std::max<size_t>(1, bits / 8);
  std::vector<uint8_t> raw((row_bytes + 1) * d.height);
  uint32_t size = static_cast<uint32_t>(raw.size());
  // The data must fill the rows exactly, each with its filter byte; a shorter result is an error
  // too.
  if (uncompress(raw.data(), &size, idat.data(), static_cast<uint32_t>(idat.size())) != 0 || size != raw.size()) {
    d.error = "bad image data";
    return d;
  }
  std::vector<uint8_t> prev;
  for (uint32_t y = 0; y < d.height; y++) {
    const uint8_t *line = &raw[y * (row_bytes + 1)];
    std::vector<uint8_t> row(line + 1, line + 1 + row_bytes);
    if (line[0] > 4) {
      d.error = "bad filter";
      // Rows decoded before this one stay in the result, so callers must check `error` first.
      return d;
    }
    unfilter_row(row, prev, line[0], bpp);
    d.rows.push_back(row);
    prev = row;
  }
  return d;
}

bool has_alpha(const image &img) { return img.type == grey_alpha || img.type == rgba || !img.trns.empty(); }

std::array<uint8_t, 4> rgba8(const image &img, size_t i) {
  const auto &p = img.pixels[i];
  auto s = [&](int c) { return static_cast<uint8_t>(sample_to_8(p[c], img.depth)); };
  switch (img.type) {
    case grey: {
      // The key is compared before scaling. At 16 bits 0x1234 and 0x1235 both become 0x12, yet
      // only the one equal to the key is transparent.
      bool keyed = img.trns.size() == 2 && p[0] == (img.trns[0] << 8 | img.trns[1]);
      return {s(0), s(0), s(0), static_cast<uint8_t>(keyed ? 0 : 255)};
    }
    case grey_alpha: return {s(0), s(0), s(0), s(1)};
    case rgb: {
      bool keyed = img.trns.size() == 6;
      for (int c = 0; c < 3 && keyed; c++) keyed = p[c] == (img.trns[2 * c] << 8 | img.trns[2 * c + 1]);
      return {s(0), s(1), s(2), static_cast<uint8_t>(keyed ? 0 : 255)};
    }
    case rgba: return {s(0), s(1), s(2), s(3)};
    case palette: {
      const auto &entry = img.palette[p[0]];
      // tRNS may be shorter than the palette; entries past its end are opaque.
      uint8_t alpha = p[0] < img.trns.size() ? img.trns[p[0]] : 255;
      return {entry[0], entry[1], entry[2], alpha};
    }
  }
  return {};
}

}  // namespace pngfixture

// Old-style JPEG: files made the way the first TIFF JPEG design describes them (tables at the offsets of
// JpegQTables, JpegDcTables and JpegAcTables and entropy-coded strips, or a whole interchange stream),
// decoded against brisa decoding the original stream directly, sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "brisa.h"
#include "support/captured.h"
#include "support/memory_file.h"
#include "tagimage.h"

using namespace tifftest;

namespace {

// These tests build old-style JPEG TIFF files in memory and check that the codec behind
// TIFFReadEncodedStrip and its relatives returns the samples that brisa gives for the same stream.
// The encoders compress a computed picture with one restart interval per strip or tile, split cuts
// the stream into tables and intervals, and FileBuilder lays those out as a TIFF file. expected
// decodes the uncut stream, so the two sides of a comparison share only the encoder's output. The
// cutting works only while the restart interval matches the strip or tile geometry, so W, L and
// RPS must change together with the interval formulas. The later tests alter single fields or
// bytes and check the error text or the output size.
constexpr uint32_t W = 40, L = 48, RPS = 16;

// A smooth wave plus a small ripple, shifted by c so that the components differ. The sum stays
// between 38 (128 - 50 - 40) and 224 (128 + 50 + 40 + 6), so the clamp does not cut in for any
// coordinates, including those past the picture's edge that padded tiles ask for.
uint8_t sample_at(uint32_t x, uint32_t y, uint32_t c) {
  double v = 128 + 50 * std::sin(x * 0.13 + c) + 40 * std::cos(y * 0.07 + 2 * c) + ((x * 5 + y * 3) % 7);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A baseline stream of the picture made by brisa, with a restart marker at every strip's start.
// A grey stream one tile wide whose bands are the tiles of the picture in order, a restart interval each.
std::vector<uint8_t> encode_tiles(uint32_t tile, uint32_t across, uint32_t count);

// luma_v is the vertical sampling of the luma component and matters only for YCbCr. With 2 an MCU
// covers 16x16 pixels, with 1 it covers 16x8.
std::vector<uint8_t> encode(bool ycbcr, int luma_v = 2) {
  // The destination is one fixed buffer, described in full when dest is initialised, so init and
  // term have nothing to do. empty returns 0, which in the libjpeg interface asks for suspension
  // instead of supplying more room, so the whole stream has to fit in the 65536 bytes of out. The
  // raw picture has only 40 * 48 * 3 = 5760 samples.
  struct Dest {
    static void init(j_compress_ptr) {}
    static int empty(j_compress_ptr) { return 0; }
    static void term(j_compress_ptr) {}
  };
  std::vector<uint8_t> out(1 << 16);
  jpeg_destination_mgr dest{out.data(), out.size(), Dest::init, Dest::empty, Dest::term};
  jpeg_compress c{};
  jpeg_error_mgr err;
  // The error manager goes in before jpeg_create_compress, which may already need it to report a
  // failure; the destination is set afterwards because creation clears the other fields.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.dest = &dest;
  c.image_width = W;
  c.image_height = L;
  c.input_components = ycbcr ? 3 : 1;
  c.in_color_space = ycbcr ? JCS_YCbCr : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  // This must follow jpeg_set_defaults, which turns the JFIF marker on for these colour spaces.
  c.write_jfif_marker = 0;
  // The defaults give luma 2x2 sampling, so only the vertical factor is replaced and the
  // horizontal one stays 2, as h below assumes.
  if (ycbcr) c.comp_info[0].v_samp_factor = luma_v;
  const uint32_t h = ycbcr ? 2 : 1, v = ycbcr ? static_cast<uint32_t>(luma_v) : 1;
  // MCU rows in a strip times MCUs in a row, the latter rounded up. Grey gives (16 / 8) * (47 / 8)
  // = 2 * 5 = 10, YCbCr 2x2 gives 1 * (55 / 16) = 3, and 2x1 gives 2 * 3 = 6. A different value
  // would put restart markers in the middle of strips, and split would no longer return one piece
  // per strip.
  c.restart_interval = (RPS / (8 * v)) * ((W + 8 * h - 1) / (8 * h));
  // The 1 asks for all tables to be written into the stream, where split looks for them.
  jpeg_start_compress(&c, 1);
  // The row has room for three components in both modes. For grey the encoder reads just its first
  // W bytes, so grey column 4 holds sample_at(1, y, 1). The tests compare against the decoded
  // stream and do not depend on this mapping.
  std::vector<uint8_t> row(W * 3);
  for (uint32_t y = 0; y < L; y++) {
    for (uint32_t x = 0; x < W; x++)
      for (uint32_t k = 0; k < 3; k++) row[x * 3 + k] = sample_at(x, y, k);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  // The encoder counts free_in_buffer down in dest itself, so what is left after
  // jpeg_finish_compress is the unused end of out. With 60000 bytes left the stream is 5536 bytes
  // long.
  out.resize(out.size() - dest.free_in_buffer);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&c));
  return out;
}

// The stream's parts: quantisation tables (64 bytes each), Huffman tables (counts then values) by class and
// number, and the entropy-coded data between restart markers.
struct Parts {
  // The key is the table number from the low four bits of the table's header byte. Looking up a
  // number that the stream did not define yields an empty vector.
  std::map<int, std::vector<uint8_t>> qtables, dctables, actables;
  std::vector<std::vector<uint8_t>> strips;
};

// Walks the marker segments up to the first scan and collects that scan, so it suits streams with
// a single scan, which is what the encoders here make.
Parts split(const std::vector<uint8_t> &s) {
  Parts parts;
  // The first two bytes are the start-of-image marker, which has no length field.
  size_t p = 2;
  while (p + 4 <= s.size()) {
    const uint8_t code = s[p + 1];
    // The length is big-endian and counts its own two bytes but not the marker. The payload is
    // therefore len - 2 bytes, and the next segment begins at p + 2 + len.
    const size_t len = size_t{s[p + 2]} << 8 | s[p + 3];
    const uint8_t *body = s.data() + p + 4;
    if (code == 0xDB) {
      // One segment may hold several tables, each a header byte and 64 one-byte entries. A len of
      // 132 leaves 130 bytes, which is two tables, at q = 0 and q = 65.
      for (size_t q = 0; q + 65 <= len - 2; q += 65) parts.qtables[body[q] & 15].assign(body + q + 1, body + q + 65);
    } else if (code == 0xC4) {
      // The size of each table is known only after adding up its 16 counts. With 12 values the
      // slot receives 16 + 12 = 28 bytes and q moves on by 29, the header byte included.
      for (size_t q = 0; q < len - 2;) {
        size_t n = 0;
        for (int i = 1; i <= 16; i++) n += body[q + static_cast<size_t>(i)];
        // The high four bits hold the class, 0 for DC and 1 for AC. The header byte itself is left
        // out of the slot, because the table tags point straight at the counts.
        auto &slot = (body[q] >> 4) ? parts.actables[body[q] & 15] : parts.dctables[body[q] & 15];
        slot.assign(body + q + 1, body + q + 17 + n);
        q += 17 + n;
      }
    } else if (code == 0xDA) {
      // Data before the first restart marker belongs to strip 0, so a scan with two markers gives
      // three strips.
      parts.strips.emplace_back();
      for (size_t q = p + 2 + len; q < s.size(); q++) {
        // Only FF followed by D0 to D7 cuts the data. A stuffed FF 00 pair falls through to the
        // last branch and is kept byte for byte, since the strip in the file must still be valid
        // entropy-coded data.
        if (s[q] == 0xFF && q + 1 < s.size() && s[q + 1] >= 0xD0 && s[q + 1] <= 0xD7) {
          parts.strips.emplace_back();
          // Together with the loop's own step this passes both marker bytes, so the markers appear
          // in no strip.
          q++;
        } else if (s[q] == 0xFF && q + 1 < s.size() && s[q + 1] == 0xD9) {
          break;
        } else {
          parts.strips.back().push_back(s[q]);
        }
      }
      break;
    }
    p += 2 + len;
  }
  return parts;
}

// A little-endian file: the blobs right after the header, then the directory and its long values.
struct FileBuilder {
  // The byte order mark II, the version 42 and a directory offset of zero that bytes() fills in
  // later. The blobs start at offset 8.
  std::vector<uint8_t> b = {0x49, 0x49, 42, 0, 0, 0, 0, 0};
  struct E {
    uint16_t tag, type;
    std::vector<uint32_t> v;
  };
  std::vector<E> entries;
  // Appends the data and returns its file offset, ready to be used as a tag value. The padding
  // byte keeps the next blob, and finally the directory, on an even offset as TIFF asks; it is not
  // part of the data, so callers take byte counts from their own vectors.
  uint32_t blob(const std::vector<uint8_t> &bytes) {
    uint32_t at = static_cast<uint32_t>(b.size());
    b.insert(b.end(), bytes.begin(), bytes.end());
    if (b.size() & 1) b.push_back(0);
    return at;
  }
  void add(uint16_t tag, uint16_t type, std::vector<uint32_t> v) { entries.push_back({tag, type, std::move(v)}); }
  // Appends the directory to b itself, so all blobs and entries must have been added before, and a
  // second call would append another directory behind the first.
  std::vector<uint8_t> bytes() {
    auto put = [](std::vector<uint8_t> &o, uint32_t v, int n) {
      for (int i = 0; i < n; i++) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // TIFF requires ascending tags, so callers may add entries in whatever order suits them.
    std::sort(entries.begin(), entries.end(), [](const E &x, const E &y) { return x.tag < y.tag; });
    const uint32_t dir = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; i++) b[4 + i] = static_cast<uint8_t>(dir >> (8 * i));
    // The long values follow the directory: 2 bytes for the entry count, 12 per entry and 4 for
    // the next directory's offset. With 14 entries they begin 174 bytes after dir.
    uint32_t extra = dir + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::vector<uint8_t> tail;
    put(b, static_cast<uint32_t>(entries.size()), 2);
    for (const E &e : entries) {
      // Type 3 is SHORT; everything else is written as 4 bytes, which fits the LONG entries used
      // here but not the other TIFF types.
      const int size = e.type == 3 ? 2 : 4;
      put(b, e.tag, 2);
      put(b, e.type, 2);
      put(b, static_cast<uint32_t>(e.v.size()), 4);
      std::vector<uint8_t> values;
      for (uint32_t x : e.v) put(values, x, size);
      // Values of up to four bytes sit in the entry itself, padded with zeros at the end. Two
      // shorts fit, as for YCbCrSubsampling; the three shorts of BitsPerSample take 6 bytes and go
      // to the tail.
      if (values.size() <= 4) {
        values.resize(4, 0);
        b.insert(b.end(), values.begin(), values.end());
      } else {
        // The offset is taken before the values are added, while tail.size() is still their start.
        put(b, extra + static_cast<uint32_t>(tail.size()), 4);
        tail.insert(tail.end(), values.begin(), values.end());
      }
    }
    // A next-directory offset of zero ends the chain.
    put(b, 0, 4);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  }
};

// stream is the uncut JPEG that file was built from, kept so that expected can decode it
// independently.
struct Made {
  std::vector<uint8_t> file, stream;
};

// An old-style file of the picture: tables from the tags and one entropy-coded strip per restart interval,
// or (`interchange`) the whole stream at JpegInterchangeFormat.
Made old_style(bool ycbcr, bool interchange, bool with_qtables = true, int luma_v = 2, bool sampling_tag = true,
               uint32_t ac_offset_shift = 0, int64_t interchange_length = -1, uint32_t interchange_shift = 0) {
  // The trailing parameters damage or omit one thing at a time. A negative interchange_length
  // records the stream's real size, while 0 is written as it stands; the two shifts are added to
  // recorded offsets and leave the data where it is.
  Made m;
  m.stream = encode(ycbcr, luma_v);
  Parts parts = split(m.stream);
  FileBuilder f;
  const uint32_t spp = ycbcr ? 3 : 1;
  std::vector<uint32_t> offsets, counts, q, dc, ac;
  if (interchange) {
    uint32_t at = f.blob(m.stream);
    f.add(TIFFTAG_JPEGIFOFFSET, 4, {at + interchange_shift});
    f.add(
        TIFFTAG_JPEGIFBYTECOUNT, 4,
        {interchange_length < 0 ? static_cast<uint32_t>(m.stream.size()) : static_cast<uint32_t>(interchange_length)});
  }
  // The table tags have one offset per component. Luma uses table 0 and both chroma components use
  // table 1, so Cb and Cr point at separate copies with equal contents. The blobs are stored in
  // interchange files too, but there no tag refers to them.
  for (uint32_t c = 0; c < spp; c++) {
    const int t = c == 0 ? 0 : 1;
    q.push_back(f.blob(parts.qtables[t]));
    dc.push_back(f.blob(parts.dctables[t]));
    ac.push_back(f.blob(parts.actables[t]));
  }
  for (const auto &s : parts.strips) {
    offsets.push_back(f.blob(s));
    counts.push_back(static_cast<uint32_t>(s.size()));
  }
  f.add(256, 4, {W});
  f.add(257, 4, {L});
  f.add(258, 3, std::vector<uint32_t>(spp, 8));
  f.add(259, 3, {COMPRESSION_OJPEG});
  f.add(262, 3, {ycbcr ? 6u : 1u});
  f.add(273, 4, offsets);
  f.add(277, 3, {spp});
  f.add(278, 4, {RPS});
  f.add(279, 4, counts);
  f.add(284, 3, {1});
  f.add(TIFFTAG_JPEGPROC, 3, {1});
  if (!interchange) {
    if (with_qtables) f.add(TIFFTAG_JPEGQTABLES, 4, q);
    f.add(TIFFTAG_JPEGDCTABLES, 4, dc);
    // Moves each AC offset but neither the quantisation nor the DC ones, so a failure can be
    // pinned on the AC tables.
    for (uint32_t &o : ac) o += ac_offset_shift;
    f.add(TIFFTAG_JPEGACTABLES, 4, ac);
  }
  // The tag says 2x2 whatever luma_v is; a caller that encodes 2x1 leaves it out through
  // sampling_tag.
  if (ycbcr && sampling_tag) f.add(530, 3, {2, 2});
  m.file = f.bytes();
  return m;
}

// Feeds the decoder from one memory block. fill returns 0, meaning no more input can be had, so
// the whole stream must be in the buffer from the start.
struct Source {
  jpeg_source_mgr mgr{};
  static void init(j_decompress_ptr) {}
  static int fill(j_decompress_ptr) { return 0; }
  // Clamps to what is left, so a segment length that runs past the end cannot move the pointer out
  // of the buffer. Skipping 100 bytes with 30 left moves on by 30.
  static void skip(j_decompress_ptr d, int32_t n) {
    size_t k = std::min(static_cast<size_t>(n), d->src->bytes_in_buffer);
    d->src->next_input_byte += k;
    d->src->bytes_in_buffer -= k;
  }
  static void term(j_decompress_ptr) {}
};

// What the image's strips must hold, from brisa decoding the original stream: rows of grey samples, or
// YCbCr 2x2 clump lines made from brisa's planes.
std::vector<uint8_t> expected(const std::vector<uint8_t> &stream, bool ycbcr, uint32_t width = W) {
  jpeg_decompress d{};
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  Source src;
  src.mgr = {stream.data(), stream.size(),          Source::init, Source::fill,
             Source::skip,  jpeg_resync_to_restart, Source::term};
  d.src = &src.mgr;
  jpeg_read_header(&d, 1);
  // Marking both colour spaces as unknown switches off colour conversion, so the output keeps the
  // stored components. It has to come after jpeg_read_header, which sets its own guesses.
  d.jpeg_color_space = JCS_UNKNOWN;
  d.out_color_space = JCS_UNKNOWN;
  std::vector<uint8_t> out;
  if (!ycbcr) {
    jpeg_start_decompress(&d);
    // width has to equal the stream's width, which for a tile stream is the tile's and not W. The
    // YCbCr branch does not use the parameter and works with W and L.
    std::vector<uint8_t> row(width);
    while (d.output_scanline < d.output_height) {
      JSAMPROW p = row.data();
      jpeg_read_scanlines(&d, &p, 1);
      out.insert(out.end(), row.begin(), row.end());
    }
  } else {
    // Raw output hands over the component planes before upsampling, so the chroma samples are the
    // decoded ones and not interpolated.
    d.raw_data_out = 1;
    d.fancy_upsampling = 0;
    jpeg_start_decompress(&d);
    std::vector<std::vector<JSAMPLE>> store(3);
    std::vector<std::vector<JSAMPROW>> rows(3);
    JSAMPARRAY planes[3];
    for (int c = 0; c < 3; c++) {
      // Planes are whole blocks wide: luma has 5 blocks or 40 samples, chroma 3 blocks or 24, of
      // which 20 are used below. Each plane holds the rows of one MCU row, 16 for luma and 8 for
      // chroma.
      const int pw = static_cast<int>(d.comp_info[c].width_in_blocks) * DCTSIZE;
      const int ph = d.comp_info[c].v_samp_factor * DCTSIZE;
      store[c].resize(static_cast<size_t>(pw * ph));
      // The row pointers point into store[c], so it must already have its final size, and
      // planes[c] is taken only once rows[c] has stopped growing.
      for (int r = 0; r < ph; r++) rows[c].push_back(store[c].data() + r * pw);
      planes[c] = rows[c].data();
    }
    for (uint32_t y = 0; y < L; y += 16) {
      // One call must accept a full MCU row, 16 luma lines at 2x2 sampling. This branch therefore
      // does not suit streams made with luma_v 1.
      jpeg_read_raw_data(&d, planes, 16);
      // Each clump is four luma samples, row by row, then Cb and Cr. A clump line is 20 * 6 = 120
      // bytes, a strip has 8 of them or 960 bytes, and the picture comes to 2880.
      for (uint32_t cl = 0; cl < 8 && y + 2 * cl < L; cl++)
        for (uint32_t cx = 0; cx < (W + 1) / 2; cx++) {
          for (uint32_t j = 0; j < 2; j++)
            for (uint32_t i = 0; i < 2; i++) out.push_back(rows[0][2 * cl + j][2 * cx + i]);
          out.push_back(rows[1][cl][cx]);
          out.push_back(rows[2][cl][cx]);
        }
    }
  }
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&d));
  return out;
}

// Reads the strips in the given order, or from first to last if order is empty, and joins them by
// strip number, so results from different orders can be compared directly. A failed open or a
// single failed strip gives an empty vector; a strip not named in order adds nothing.
std::vector<uint8_t> read_strips(const std::vector<uint8_t> &file, std::vector<uint32_t> order = {}) {
  Captured quiet;
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  const int32_t size = TIFFStripSize(tif);
  const uint32_t n = TIFFNumberOfStrips(tif);
  if (order.empty())
    for (uint32_t s = 0; s < n; s++) order.push_back(s);
  std::vector<std::vector<uint8_t>> strips(n);
  for (uint32_t s : order) {
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    int32_t got = TIFFReadEncodedStrip(tif, s, buf.data(), -1);
    if (got < 0) {
      TIFFClose(tif);
      return {};
    }
    // Cut to what the codec reported, so the joined size shows how much was really decoded.
    buf.resize(static_cast<size_t>(got));
    strips[s] = buf;
  }
  TIFFClose(tif);
  std::vector<uint8_t> out;
  for (auto &s : strips) out.insert(out.end(), s.begin(), s.end());
  return out;
}

TEST(OldJPEG, DecodesLikeBrisaOnTheOriginalStream) {
  struct Row {
    const char *name;
    bool ycbcr, interchange;
  } rows[] = {
      {"grey, tables from tags", false, false},
      {"ycbcr 2x2, tables from tags", true, false},
      {"grey, interchange stream", false, true},
      {"ycbcr 2x2, interchange stream", true, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Made m = old_style(r.ycbcr, r.interchange);
    // The reference comes from m.stream and not from the file, so it is independent of the tags
    // and strips under test.
    std::vector<uint8_t> want = expected(m.stream, r.ycbcr);
    EXPECT_EQ(read_strips(m.file), want);
    // Out of order: strip 2 first skips 0 and 1, then strip 0 starts the plane again.
    EXPECT_EQ(read_strips(m.file, {2, 0, 1}), want);
  }
}

// Scanline reading goes on past as many rows as there are strips: the codec counts strips, not calls.
std::vector<uint8_t> encode_tiles(uint32_t tile, uint32_t across, uint32_t count) {
  struct Dest {
    static void init(j_compress_ptr) {}
    static int empty(j_compress_ptr) { return 0; }
    static void term(j_compress_ptr) {}
  };
  std::vector<uint8_t> out(1 << 16);
  jpeg_destination_mgr dest{out.data(), out.size(), Dest::init, Dest::empty, Dest::term};
  jpeg_compress c{};
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.dest = &dest;
  c.image_width = tile;
  // The frame is a single column of tiles, so every tile is a run of consecutive rows and can form
  // one restart interval.
  c.image_height = tile * count;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.write_jfif_marker = 0;
  // One tile's blocks: for a 16-pixel tile 2 * 2 = 4.
  c.restart_interval = (tile / 8) * (tile / 8);
  jpeg_start_compress(&c, 1);
  std::vector<uint8_t> row(tile);
  for (uint32_t y = 0; y < tile * count; y++) {
    // Maps a frame row back to the picture. With 16-pixel tiles, 3 across, row 70 lies in tile 4,
    // which is column 1 and row 1 of the grid, so it takes picture row 16 + 6 = 22 and columns 16
    // to 31.
    const uint32_t k = y / tile, tx = k % across, ty = k / across;
    for (uint32_t x = 0; x < tile; x++) row[x] = sample_at(tx * tile + x, ty * tile + y % tile, 0);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  out.resize(out.size() - dest.free_in_buffer);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&c));
  return out;
}

// Tiles: each is a restart interval of one frame a tile wide, the tiles following one another.
TEST(OldJPEG, TilesDecodeLikeBrisa) {
  // Both counts round up: (40 + 15) / 16 = 3 across and (48 + 15) / 16 = 3 down. The last column
  // reaches to x = 47, past the picture, and sample_at fills it as well.
  constexpr uint32_t tile = 16, across = (W + tile - 1) / tile, down = (L + tile - 1) / tile;
  std::vector<uint8_t> stream = encode_tiles(tile, across, across * down);
  Parts parts = split(stream);
  // Nine tiles need eight restart markers. If the interval were off, the offsets below would not
  // match the tiles.
  ASSERT_EQ(parts.strips.size(), across * down);
  FileBuilder f;
  std::vector<uint32_t> offsets, counts;
  const uint32_t q = f.blob(parts.qtables[0]), dc = f.blob(parts.dctables[0]), ac = f.blob(parts.actables[0]);
  for (const auto &t : parts.strips) {
    offsets.push_back(f.blob(t));
    counts.push_back(static_cast<uint32_t>(t.size()));
  }
  f.add(256, 4, {W});
  f.add(257, 4, {L});
  f.add(258, 3, {8});
  f.add(259, 3, {COMPRESSION_OJPEG});
  f.add(262, 3, {1});
  f.add(277, 3, {1});
  f.add(322, 4, {tile});
  f.add(323, 4, {tile});
  f.add(324, 4, offsets);
  f.add(325, 4, counts);
  f.add(TIFFTAG_JPEGQTABLES, 4, {q});
  f.add(TIFFTAG_JPEGDCTABLES, 4, {dc});
  f.add(TIFFTAG_JPEGACTABLES, 4, {ac});
  MemoryFile mf{f.bytes()};
  Captured quiet;
  TIFF *tif = open_memory(mf, "r");
  ASSERT_NE(tif, nullptr);
  // What brisa makes of the whole frame, a tile's rows at a time.
  std::vector<uint8_t> frame = expected(stream, false, tile);
  // Reading 0, 4 and 8 makes the codec skip tiles in between, and going back to 2 makes it start
  // again from an earlier point.
  for (uint32_t k : {0u, 4u, 8u, 2u}) {
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFTileSize(tif)));
    ASSERT_EQ(TIFFReadEncodedTile(tif, k, buf.data(), -1), static_cast<int32_t>(buf.size())) << k;
    // Because the frame is one tile wide, tile k is the 256 bytes from k * 256 on.
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), frame.begin() + k * tile * tile)) << k;
  }
  TIFFClose(tif);
}

// One plane of the picture as a grey stream, a restart interval a strip.
std::vector<uint8_t> encode_plane(uint32_t k) {
  struct Dest {
    static void init(j_compress_ptr) {}
    static int empty(j_compress_ptr) { return 0; }
    static void term(j_compress_ptr) {}
  };
  std::vector<uint8_t> out(1 << 16);
  jpeg_destination_mgr dest{out.data(), out.size(), Dest::init, Dest::empty, Dest::term};
  jpeg_compress c{};
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.dest = &dest;
  c.image_width = W;
  c.image_height = L;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  c.write_jfif_marker = 0;
  // 2 block rows of 5 blocks, so 10 blocks a strip and three strips a plane.
  c.restart_interval = (RPS / 8) * ((W + 7) / 8);
  jpeg_start_compress(&c, 1);
  std::vector<uint8_t> row(W);
  for (uint32_t y = 0; y < L; y++) {
    for (uint32_t x = 0; x < W; x++) row[x] = sample_at(x, y, k);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  out.resize(out.size() - dest.free_in_buffer);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&c));
  return out;
}

// Separate planes with tables from the tags: each plane is its own stream of its own strips.
TEST(OldJPEG, SeparatePlanesDecodeLikeBrisa) {
  FileBuilder f;
  std::vector<uint32_t> offsets, counts, q, dc, ac;
  std::vector<std::vector<uint8_t>> want;
  for (uint32_t k = 0; k < 3; k++) {
    std::vector<uint8_t> stream = encode_plane(k);
    want.push_back(expected(stream, false));
    Parts parts = split(stream);
    q.push_back(f.blob(parts.qtables[0]));
    dc.push_back(f.blob(parts.dctables[0]));
    ac.push_back(f.blob(parts.actables[0]));
    // The strips are added plane by plane, which is the order a file with PlanarConfiguration 2
    // needs: all strips of plane 0, then plane 1, then plane 2.
    for (const auto &strip : parts.strips) {
      offsets.push_back(f.blob(strip));
      counts.push_back(static_cast<uint32_t>(strip.size()));
    }
  }
  f.add(256, 4, {W});
  f.add(257, 4, {L});
  f.add(258, 3, {8, 8, 8});
  f.add(259, 3, {COMPRESSION_OJPEG});
  f.add(262, 3, {6});
  f.add(273, 4, offsets);
  f.add(277, 3, {3});
  f.add(278, 4, {RPS});
  f.add(279, 4, counts);
  f.add(284, 3, {2});
  // Without this tag the default of 2x2 would apply, and the chroma planes would be taken for
  // smaller ones.
  f.add(530, 3, {1, 1});
  f.add(TIFFTAG_JPEGQTABLES, 4, q);
  f.add(TIFFTAG_JPEGDCTABLES, 4, dc);
  f.add(TIFFTAG_JPEGACTABLES, 4, ac);
  const std::vector<uint8_t> file = f.bytes();
  // Planes in order, then out of order.
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "planes in reverse" : "planes in order");
    Captured quiet;
    MemoryFile mf{file};
    TIFF *tif = open_memory(mf, "r");
    ASSERT_NE(tif, nullptr);
    // Nine strips over three planes gives 3 each, so strip 0 of plane 2 is strip 6 of the file.
    const uint32_t per = TIFFNumberOfStrips(tif) / 3;
    for (uint32_t i = 0; i < 3; i++) {
      // The reverse pass goes from plane 2 back to 0, so the codec has to switch to another
      // plane's tables and data without having read the earlier planes.
      const uint32_t k = reverse ? 2 - i : i;
      std::vector<uint8_t> got;
      for (uint32_t s = 0; s < per; s++) {
        std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
        const int32_t n = TIFFReadEncodedStrip(tif, k * per + s, buf.data(), -1);
        ASSERT_GT(n, 0) << k << " " << s;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
      }
      EXPECT_EQ(got, want[k]) << k;
    }
    TIFFClose(tif);
  }
}

TEST(OldJPEG, ScanlinesReadTheWholeImage) {
  Made m = old_style(false, false);
  std::vector<uint8_t> want = expected(m.stream, false);
  Captured quiet;
  MemoryFile f{m.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> got, line(W);
  for (uint32_t y = 0; y < L; y++) {
    ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1) << y;
    got.insert(got.end(), line.begin(), line.end());
  }
  // After a change of Compression the data path is the default one again.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // Only got is compared at the end. This read is there to go through the data path after the
  // codec has been replaced, with a buffer of a full strip, 16 * 40 = 640 bytes.
  std::vector<uint8_t> raw(static_cast<size_t>(TIFFStripSize(tif)));
  TIFFReadEncodedStrip(tif, 0, raw.data(), -1);
  TIFFClose(tif);
  EXPECT_EQ(got, want);
}

// An interchange stream sampled 2x1 in a file without YCbCrSubsampling: the data's sampling wins, with one
// warning, and the strips are 2x1 clumps.
TEST(OldJPEG, TheStreamsSamplingWinsOverTheDefault) {
  // luma_v 1 codes the stream as 2x1, and the final false leaves YCbCrSubsampling out, so the
  // sampling can come only from the stream or from the default.
  Made m = old_style(true, true, true, 1, false);
  // Set up before the file is opened, so the warning is caught whether opening or the later query
  // raises it.
  Captured c;
  MemoryFile f{m.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  uint16_t h = 0, v = 0;
  ASSERT_EQ(TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v), 1);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(
      c.warning_has("Subsampling tag is not set, yet subsampling inside JPEG data [2,1] does not match "
                    "default values [2,2]; assuming subsampling inside JPEG data is correct"));
  // Clump lines of 2 x 1 luma samples and a Cb and a Cr: 4 bytes per 2 pixels, a row per line.
  EXPECT_EQ(TIFFStripSize(tif), static_cast<int32_t>(W / 2 * 4 * RPS));
  // With 80 bytes a line and 16 lines the strip is 1280 bytes; at the default 2x2 it would be 960,
  // so the size alone shows which sampling was used.
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), static_cast<int32_t>(buf.size()));
  TIFFClose(tif);
}

// An empty result stands for a failed open or a failed read, so callers have to check the size
// before they compare two results.
std::vector<uint32_t> rgba_of(const std::vector<uint8_t> &file) {
  Captured quiet;
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  std::vector<uint32_t> raster(W * L);
  const bool ok = TIFFReadRGBAImage(tif, W, L, raster.data(), 0) == 1;
  TIFFClose(tif);
  return ok ? raster : std::vector<uint32_t>{};
}

// The RGBA reader shows the old-style image exactly as the same clumps stored uncompressed.
TEST(OldJPEG, RgbaReaderShowsItsClumps) {
  Made m = old_style(true, false);
  std::vector<uint8_t> clumps = expected(m.stream, true);
  MemoryFile plain;
  TIFF *tif = open_memory(plain, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, L);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  // One strip: its byte count is the clumps', less than its scanlines would count.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, L);
  // The clumps are stored as they are, 2880 bytes for the whole picture, and the written count
  // confirms that nothing was cut off.
  ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, clumps.data(), static_cast<int32_t>(clumps.size())),
            static_cast<int32_t>(clumps.size()));
  // Closing writes the directory into plain, so plain.data is a readable file only from here on.
  TIFFClose(tif);
  std::vector<uint32_t> want = rgba_of(plain.data), got = rgba_of(m.file);
  // Without this check two failed reads would both be empty and compare equal.
  ASSERT_EQ(want.size(), W * L);
  EXPECT_EQ(got, want);
}

// JpegInterchangeFormatLength 0, or one past the end of the file, is cut at the end of the file; an offset
// past the end is no interchange stream at all.
TEST(OldJPEG, InterchangeFieldsBeyondTheFile) {
  // The last argument is a recorded length of 0, not the default -1, which would record the real
  // size.
  Made m = old_style(false, true, true, 2, true, 0, 0);
  const std::vector<uint8_t> want = expected(m.stream, false);
  EXPECT_EQ(read_strips(m.file), want);
  m = old_style(false, true, true, 2, true, 0, 1u << 24);
  EXPECT_EQ(read_strips(m.file), want);
  // The length is right this time but the offset is 16777216 bytes too far. Interchange files made
  // by old_style have no table tags, so with the stream out of reach there is nowhere left to get
  // tables from.
  m = old_style(false, true, true, 2, true, 0, -1, 1u << 24);
  Captured c;
  MemoryFile f{m.file};
  TIFF *tif = open_memory(f, "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
  EXPECT_TRUE(c.error_has("Missing JPEG tables"));
  TIFFClose(tif);
}

TEST(OldJPEG, RefusesWhatItCannotRead) {
  {
    // Only the quantisation tag is left out; the DC and AC tags are present, so the error must
    // name the quantisation step.
    Made m = old_style(false, false, false);
    Captured c;
    MemoryFile f{m.file};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
    EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
    EXPECT_TRUE(c.error_has("OJPEGReadHeaderInfoSecTablesQTable: Missing JPEG tables"));
    TIFFClose(tif);
  }
  {
    // A table tag pointing past the end of the file.
    Made m = old_style(false, false, true, 2, true, 1u << 20);
    // The AC offsets are 1048576 bytes too high while the other two kinds of table stay readable,
    // hence the AC name in the expected text.
    Captured c;
    MemoryFile f{m.file};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
    EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
    EXPECT_TRUE(c.error_has("OJPEGReadHeaderInfoSecTablesAcTable: JPEG table past the end of the file"));
    TIFFClose(tif);
  }
  {
    // Strips too wide for their restart interval to fit 16 bits.
    FileBuilder fb;
    // The contents do not matter, since the refusal depends on the dimensions alone; both strips
    // share this one blob.
    uint32_t at = fb.blob(std::vector<uint8_t>(64, 0));
    fb.add(256, 4, {65535});
    fb.add(257, 4, {128});
    fb.add(258, 3, {8});
    fb.add(259, 3, {COMPRESSION_OJPEG});
    fb.add(262, 3, {1});
    fb.add(273, 4, {at, at});
    fb.add(277, 3, {1});
    // 64 rows are 8 block rows, and 65535 pixels round up to 8192 blocks, so the interval would be
    // 8 * 8192 = 65536, one more than 16 bits can hold.
    fb.add(278, 4, {64});
    fb.add(279, 4, {64, 64});
    MemoryFile f{fb.bytes()};
    TIFF *tif = open_memory(f, "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> buf(static_cast<size_t>(TIFFStripSize(tif)));
    Captured c;
    EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, buf.data(), -1), -1);
    EXPECT_TRUE(c.error_has("does not fit JPEG's 16 bits"));
    TIFFClose(tif);
  }
  {
    Made m = old_style(false, false);
    MemoryFile f;
    TIFF *tif = open_memory(f, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, L);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_OJPEG);
    std::vector<uint8_t> buf(W * RPS);
    Captured c;
    // The results of TIFFSetField are not looked at; the refusal is expected here, when the first
    // strip is written.
    EXPECT_EQ(TIFFWriteEncodedStrip(tif, 0, buf.data(), static_cast<int32_t>(buf.size())), -1);
    EXPECT_TRUE(c.error_has("OJPEG encoding not supported; use new-style JPEG compression instead"));
    TIFFClose(tif);
  }
}

// Damaged data of every kind fails or decodes within the strip, never past it.
TEST(OldJPEG, DamagedStripsAndTablesStayInBounds) {
  Made m = old_style(true, false);
  // The size of a complete decode, 2880 bytes.
  const size_t size = expected(m.stream, true).size();
  // The tables and strips, which lie before the directory.
  const uint32_t dir = m.file[4] | m.file[5] << 8 | m.file[6] << 16 | uint32_t{m.file[7]} << 24;
  // Starts behind the 8-byte header and ends before the directory, so the tags, strip count and
  // strip size stay intact and only table and strip data is hit.
  for (size_t at = 8; at < dir; at += 3) {
    std::vector<uint8_t> file = m.file;
    // XOR with a nonzero value changes the byte whatever it was; FF, for example, becomes A5. Each
    // round starts from a fresh copy, so there is one damaged byte at a time.
    file[at] ^= 0x5A;
    Captured c;
    std::vector<uint8_t> out = read_strips(file);
    // Empty means that some strip failed. Otherwise every strip must have its full size, since
    // read_strips joins exactly the bytes reported as decoded.
    EXPECT_TRUE(out.empty() || out.size() == size);
  }
}

}  // namespace

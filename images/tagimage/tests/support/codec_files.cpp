// The codec tests' files.
#include "codec_files.h"

#include "tagimage.h"
#include "tiff_writer.h"

namespace tifftest {

namespace {

// Builds and takes apart the files of the codec tests from a Shape. Two paths lead to a file: one
// places given raw bytes in a single strip with the test-side writer, the other has the library
// encode the chunks. Two readers then fetch a chunk by number, either as stored or decoded.
// Failures come back as empty vectors, so callers must check for that.
constexpr uint32_t tile_side = 16;

void describe(TIFF *tif, const Shape &s) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.length);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sampleformat);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  // Follows Compression, since the chosen codec is what makes the Predictor tag available.
  if (s.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, s.predictor);
  if (s.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile_side);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile_side);
  } else {
    // A rows_per_strip of 0 stands for one strip over the full height.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rows_per_strip != 0 ? s.rows_per_strip : s.length);
  }
}

}  // namespace

std::vector<uint8_t> file_with_strip(const Shape &s, const std::vector<uint8_t> &raw) {
  Writer w(s.big);
  Directory &d = image(w, s.width, s.length, s.bits, s.spp, s.spp >= 3 ? 2 : 1, s.planar ? 2 : 1, s.length, 0,
                       s.compression);
  if (s.predictor != 1) d.entries.push_back(ints(317, SHORT, {s.predictor}));
  // SampleFormat has one value per sample, unlike Predictor, which has one for the image.
  if (s.sampleformat != 1) d.entries.push_back(ints(339, SHORT, std::vector<int64_t>(s.spp, s.sampleformat)));
  d.chunks.push_back(raw);
  return w.bytes();
}

std::vector<int32_t> chunk_sizes(const Shape &s) {
  // A scratch file that exists only so the library can work out the layout; it is dropped on
  // return.
  MemoryFile f;
  TIFF *tif = open_memory(f, s.big ? "wb" : "wl");
  describe(tif, s);
  std::vector<int32_t> sizes;
  if (s.tiled) {
    sizes.assign(TIFFNumberOfTiles(tif), TIFFTileSize(tif));
  } else {
    uint32_t rps = s.rows_per_strip != 0 ? s.rows_per_strip : s.length;
    uint32_t per_plane = (s.length + rps - 1) / rps;
    for (uint32_t n = 0; n < TIFFNumberOfStrips(tif); n++) {
      // Strip numbers run on through the planes, so the modulo finds the place within one. With 21
      // rows at 8 per strip, strip 5 is 5 % 3 = 2, starts at row 16 and has 5 rows.
      uint32_t first = (n % per_plane) * rps;
      sizes.push_back(TIFFVStripSize(tif, s.length - first < rps ? s.length - first : rps));
    }
  }
  TIFFClose(tif);
  return sizes;
}

std::vector<uint8_t> write_with_tagimage(const Shape &s, const std::vector<std::vector<uint8_t>> &chunks) {
  MemoryFile f;
  TIFF *tif = open_memory(f, s.big ? "wb" : "wl");
  describe(tif, s);
  bool ok = true;
  for (uint32_t n = 0; n < chunks.size() && ok; n++) {
    // The library gets a copy, and the comparison afterwards also makes it a failure if encoding
    // altered the caller's buffer.
    std::vector<uint8_t> copy = chunks[n];
    int32_t size = static_cast<int32_t>(copy.size());
    int32_t wrote = s.tiled ? TIFFWriteEncodedTile(tif, n, copy.data(), size)
                            : TIFFWriteEncodedStrip(tif, n, copy.data(), size);
    ok = wrote == size && copy == chunks[n];
  }
  TIFFClose(tif);
  return ok ? f.data : std::vector<uint8_t>{};
}

std::vector<uint8_t> raw_chunk(const std::vector<uint8_t> &file, uint32_t n) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  // The array belongs to the open handle, so it is used before the close and not freed here.
  uint32_t *counts = nullptr;
  TIFFGetField(tif, TIFFIsTiled(tif) ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
  std::vector<uint8_t> raw(counts != nullptr ? counts[n] : 0);
  int32_t got = TIFFIsTiled(tif) ? TIFFReadRawTile(tif, n, raw.data(), static_cast<int32_t>(raw.size()))
                                 : TIFFReadRawStrip(tif, n, raw.data(), static_cast<int32_t>(raw.size()));
  TIFFClose(tif);
  if (got != static_cast<int32_t>(raw.size())) return {};
  return raw;
}

std::vector<uint8_t> decoded_chunk(const std::vector<uint8_t> &file, uint32_t n) {
  MemoryFile f{file};
  TIFF *tif = open_memory(f, "r");
  if (tif == nullptr) return {};
  bool tiled = TIFFIsTiled(tif);
  // Sized for a full chunk. A short last strip returns fewer bytes, and the vector is cut to that
  // count below.
  std::vector<uint8_t> out(static_cast<size_t>(tiled ? TIFFTileSize(tif) : TIFFStripSize(tif)));
  int32_t got = tiled ? TIFFReadEncodedTile(tif, n, out.data(), -1) : TIFFReadEncodedStrip(tif, n, out.data(), -1);
  TIFFClose(tif);
  if (got < 0) return {};
  out.resize(static_cast<size_t>(got));
  return out;
}

// Gives the same bytes for the same n and seed: a slow ramp over three interleaved channels 40
// apart, plus noise of 0 to 3, so there is something to compress but no plain repetition. For i =
// 4 the base is 1 + 40 = 41, and sums above 255 wrap.
std::vector<uint8_t> picture_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245 + 12345;
    v[i] = static_cast<uint8_t>(i / 3 + (i % 3) * 40 + ((seed >> 16) & 3));
  }
  return v;
}

}  // namespace tifftest

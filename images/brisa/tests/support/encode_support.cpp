/*
 * Compresses an Image to memory through the libjpeg API, and reads sequential Huffman files back
 * to quantised coefficients without calling that library. encode fills a jpeg_compress from the
 * options and writes scanlines or raw planes; the destination callbacks collect the bytes in
 * Encoded::file and may refuse a full buffer, which makes the write loops try again.
 * annex_f_decode walks the markers in order, so tables, frame header and restart interval must
 * precede the scan that uses them. photo_crop supplies input pictures. Library errors arrive by
 * longjmp, so encode keeps its working state on the heap.
 */
#include "encode_support.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace bt {

static void dest_init(j_compress_ptr cinfo) {
  MemoryDestination *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  // chunk may be smaller than the buffer array but must not exceed its 4096 bytes, or the
  // compressor would write past it.
  d->pub.free_in_buffer = d->chunk;
}
// Whether the bytes hold a whole SOS segment and at least one byte after it.
static bool scan_data_started(const std::vector<uint8_t> &bytes) {
  // With SOS at offset 0 and a length field of 12, the segment ends at 2 + 12 = 14, so at least 15
  // bytes are needed. When the marker is absent, start equals the size and the next test returns
  // false.
  const uint8_t sos[2] = {0xFF, 0xDA};
  auto at = std::search(bytes.begin(), bytes.end(), sos, sos + 2);
  size_t start = (size_t)(at - bytes.begin());
  if (start + 4 > bytes.size()) return false;
  size_t end = start + 2 + ((size_t)bytes[start + 2] << 8 | bytes[start + 3]);
  return end < bytes.size();
}

static int dest_empty(j_compress_ptr cinfo) {
  MemoryDestination *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
  // Refusals fall only into entropy-coded data: headers must not suspend.
  if (d->refuse_rng && !d->armed) {
    // The full chunk is not in out yet, so the test runs on a copy that includes it. armed stays
    // set afterwards, which ends this copying.
    std::vector<uint8_t> written = *d->out;
    written.insert(written.end(), d->buffer, d->buffer + d->chunk);
    d->armed = scan_data_started(written);
  }
  if (d->refuse_rng && d->armed) {
    d->refuse_rng = d->refuse_rng * 1103515245u + 12345u;
    // A refusal leaves out and the window untouched, so the bytes are not stored twice when the
    // compressor comes back with them.
    if ((d->refuse_rng >> 16) % 3 == 0) {
      d->refusals++;
      return 0;
    }
  }
  // The whole chunk is taken without looking at free_in_buffer, because the library calls this
  // only when the buffer is full.
  d->out->insert(d->out->end(), d->buffer, d->buffer + d->chunk);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = d->chunk;
  return 1;
}
static void dest_term(j_compress_ptr cinfo) {
  MemoryDestination *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
  // Only the used part of the last window is flushed: with a chunk of 64 and 10 bytes free, 54
  // bytes are appended.
  d->out->insert(d->out->end(), d->buffer, d->buffer + (d->chunk - d->pub.free_in_buffer));
}

// Stores pointers to dest and out, so both must outlive the compression. A refuse_seed of 0 turns
// refusals off. The refusals count and armed are not reset here, so they carry over if dest is
// used again.
void use_memory_destination(j_compress_ptr cinfo, MemoryDestination &dest, std::vector<uint8_t> &out, size_t chunk,
                            uint32_t refuse_seed) {
  dest.pub.init_destination = dest_init;
  dest.pub.empty_output_buffer = dest_empty;
  dest.pub.term_destination = dest_term;
  dest.out = &out;
  dest.chunk = chunk;
  dest.refuse_rng = refuse_seed;
  cinfo->dest = &dest.pub;
}

Encoded encode(const Image &image, const EncodeOptions &o) {
  // Locals changed after setjmp are indeterminate after a longjmp. These pointers are set before
  // it and not reassigned, so the cleanup below works on both paths.
  Encoded *result = new Encoded;
  Catcher *catcher = new Catcher;
  MemoryDestination *dest = new MemoryDestination;
  jpeg_compress *cinfo = new jpeg_compress;
  std::vector<JSAMPROW> *rows = new std::vector<JSAMPROW>;
  std::vector<std::vector<uint8_t>> *planes = new std::vector<std::vector<uint8_t>>;
  install_catcher(*catcher, reinterpret_cast<j_common_ptr>(cinfo));
  if (setjmp(catcher->jump) == 0) {
    jpeg_create_compress(cinfo);
    // An explicit size wins. Otherwise a refusing destination gets 64 bytes, so that the buffer
    // fills often and refusals have many chances to occur.
    size_t buffer_size = o.buffer_size ? o.buffer_size : o.refuse_seed ? 64 : 4096;
    use_memory_destination(cinfo, *dest, result->file, buffer_size, o.refuse_seed);
    cinfo->image_width = image.width;
    cinfo->image_height = image.height;
    cinfo->input_components = image.components;
    cinfo->in_color_space = o.in_color_space;
    // The defaults depend on in_color_space and overwrite most parameters, so the input
    // description comes before this call and the options after it.
    jpeg_set_defaults(cinfo);
    if (o.jpeg_color_space >= 0) jpeg_set_colorspace(cinfo, o.jpeg_color_space);
    jpeg_set_quality(cinfo, o.quality, o.force_baseline);
    cinfo->optimize_coding = o.optimize;
    cinfo->arith_code = o.arith;
    // The progression is built from the components chosen by the colour space, so it follows that
    // choice. An explicit script then replaces it.
    if (o.progressive) jpeg_simple_progression(cinfo);
    if (o.script) {
      cinfo->scan_script = o.script;
      cinfo->num_scans = o.num_scans;
    }
    cinfo->restart_interval = o.restart_interval;
    cinfo->restart_in_rows = o.restart_in_rows;
    cinfo->dct_method = o.dct_method;
    cinfo->smoothing_factor = o.smoothing;
    cinfo->fancy_downsampling = o.fancy_downsampling;
    cinfo->scale_num = o.scale_num;
    cinfo->scale_denom = o.scale_denom;
    // Runs after the colour space is set, since that call writes the sampling factors too. The
    // list must not be longer than the component table.
    for (size_t i = 0; i < o.sampling.size(); i++) {
      cinfo->comp_info[i].h_samp_factor = o.sampling[i].first;
      cinfo->comp_info[i].v_samp_factor = o.sampling[i].second;
    }
    cinfo->raw_data_in = o.raw_data;
    // Runs last before the start, so the callback can override anything set above.
    if (o.setup) o.setup(cinfo);
    jpeg_start_compress(cinfo, 1);
    size_t row_bytes = (size_t)image.width * image.components;
    if (!o.raw_data) {
      while (cinfo->next_scanline < cinfo->image_height) {
        // For 20 rows at 16 per call this gives 16, then 4.
        JDIMENSION n = std::min<JDIMENSION>(o.rows_per_call, cinfo->image_height - cinfo->next_scanline);
        rows->resize(n);
        for (JDIMENSION i = 0; i < n; i++)
          (*rows)[i] = const_cast<uint8_t *>(image.pixels.data()) + (cinfo->next_scanline + i) * row_bytes;
        JDIMENSION done = jpeg_write_scanlines(cinfo, rows->data(), n);
        // With a refusing destination a short count means suspension, and the loop offers the
        // remaining rows again from next_scanline. Without refusals it leaves the loop rather than
        // spin.
        if (done < n && !o.refuse_seed) break;
      }
    } else {
      // Raw planes: the image's components as they are, down-sampled by plain averaging.
      int lines = cinfo->max_v_samp_factor * cinfo->min_dct_v_scaled_size;
      std::vector<std::vector<JSAMPROW>> prow(cinfo->num_components);
      JSAMPARRAY arrays[MAX_COMPONENTS];
      for (int c = 0; c < cinfo->num_components; c++) {
        jpeg_component_info *comp = &cinfo->comp_info[c];
        uint32_t w = comp->width_in_blocks * comp->dct_h_scaled_size;
        int nrows = comp->v_samp_factor * comp->dct_v_scaled_size;
        planes->emplace_back((size_t)w * nrows, 0);
        // These row pointers stay valid when planes grows, because moving an inner vector keeps
        // its heap storage.
        for (int r = 0; r < nrows; r++) prow[c].push_back(planes->back().data() + (size_t)r * w);
        arrays[c] = prow[c].data();
      }
      while (cinfo->next_scanline < cinfo->image_height) {
        for (int c = 0; c < cinfo->num_components; c++) {
          jpeg_component_info *comp = &cinfo->comp_info[c];
          uint32_t w = comp->width_in_blocks * comp->dct_h_scaled_size;
          int nrows = comp->v_samp_factor * comp->dct_v_scaled_size;
          // hx and vx are the image pixels per sample in each direction. For a component with
          // factor 1 beside a maximum of 2, and 8-point blocks, hx is 16 / 8 = 2.
          int hx = cinfo->max_h_samp_factor * cinfo->min_dct_h_scaled_size /
                   (comp->h_samp_factor * comp->dct_h_scaled_size);
          int vx = lines / nrows;
          for (int r = 0; r < nrows; r++)
            for (uint32_t x = 0; x < w; x++) {
              // Takes the pixel at the top left of the area the sample covers. Coordinates past
              // the image repeat its last row or column: with hx 2 and width 11, x = 6 gives 12,
              // clamped to 10. After a suspension next_scanline has not moved, so the same values
              // are produced again.
              uint32_t sy = std::min<uint32_t>(cinfo->next_scanline + r * vx, image.height - 1);
              uint32_t sx = std::min<uint32_t>(x * hx, image.width - 1);
              (*planes)[c][(size_t)r * w + x] = image.pixels[((size_t)sy * image.width + sx) * image.components + c];
            }
        }
        if (jpeg_write_raw_data(cinfo, arrays, (JDIMENSION)lines) == 0 && !o.refuse_seed) break;
      }
    }
    dest->refuse_rng = 0;  // the trailer and later passes must not suspend
    jpeg_finish_compress(cinfo);
    result->ok = true;
  } else {
    // On failure, file still holds the chunks flushed before the error.
    result->code = catcher->code;
    result->message = catcher->message;
  }
  result->warnings = catcher->warnings;
  result->traces = catcher->traces;
  result->refusals = dest->refusals;
  // Destroyed before the deletes, while the error manager and destination it points to still
  // exist.
  jpeg_destroy_compress(cinfo);
  Encoded out = std::move(*result);
  delete result;
  delete catcher;
  delete dest;
  delete cinfo;
  delete rows;
  delete planes;
  return out;
}

// ---- A test-side sequential Huffman decoder (T.81 Annex F, Figures F.12 to F.16). ----

namespace {

// Decoding limits indexed by code length 1 to 16. A maxcode of -1 marks a length with no codes.
struct Table {
  int maxcode[18], valptr[17], mincode[17];
  uint8_t vals[256];
  bool defined = false;
};

// Assigns canonical codes: consecutive within a length, then doubled for the next. With counts 0,
// 1, 5 for lengths 1 to 3, length 2 gets code 0, and length 3 gets codes 2 to 6 starting at
// vals[1]. n must be the sum of the counts and at most 256.
Table build(const uint8_t *bits16, const uint8_t *vals, int n) {
  Table t;
  t.defined = true;
  memcpy(t.vals, vals, n);
  int code = 0, k = 0;
  for (int l = 1; l <= 16; l++) {
    t.valptr[l] = k;
    t.mincode[l] = code;
    code += bits16[l - 1];
    k += bits16[l - 1];
    t.maxcode[l] = bits16[l - 1] ? code - 1 : -1;
    code <<= 1;
  }
  return t;
}

// Reads bits from the highest down, loading a byte only when one is needed, so pos is never ahead
// of the data in use. A stuffed zero after 0xFF is dropped. At a marker, pos stays on its 0xFF and
// further bits read as 0, as they do at the end of the data.
struct Reader {
  const std::vector<uint8_t> &d;
  size_t pos;
  int bit = 0, cur = 0;
  bool marker = false;
  int nextbit() {
    if (bit == 0) {
      if (marker || pos >= d.size()) return 0;
      cur = d[pos++];
      if (cur == 0xFF) {
        if (pos < d.size() && d[pos] == 0) {
          pos++;
        } else {
          marker = true;
          pos--;
          return 0;
        }
      }
      bit = 8;
    }
    bit--;
    return (cur >> bit) & 1;
  }
  int receive(int s) {
    int v = 0;
    for (int i = 0; i < s; i++) v = (v << 1) | nextbit();
    return v;
  }
  // Lengthens the code until it fits under maxcode. With the table traced at build, bits 101 pass
  // 1 > -1 and 2 > 0, then stop at 5 <= 6 and give vals[1 + 5 - 2]. Returns -1 when 16 bits match
  // nothing.
  int decode(const Table &t) {
    int code = nextbit(), l = 1;
    while (l <= 16 && code > t.maxcode[l]) {
      code = (code << 1) | nextbit();
      l++;
    }
    if (l > 16) return -1;
    return t.vals[t.valptr[l] + code - t.mincode[l]];
  }
};

// Values whose top bit is 0 are negative: for t = 3, v = 5 stays 5 and v = 2 becomes 2 - 8 + 1 =
// -5.
int extend(int v, int t) { return t == 0 ? 0 : (v < (1 << (t - 1)) ? v - (1 << t) + 1 : v); }

// Maps zigzag position to row-major index; position 2 is index 8, the start of the second row.
const int zz[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

}  // namespace

SimpleCoefficients annex_f_decode(const std::vector<uint8_t> &d) {
  SimpleCoefficients r;
  Table dc[4], ac[4];
  int W = 0, H = 0, nc = 0, hmax = 1, vmax = 1;
  int ids[10], hs[10], vs[10];
  unsigned restart = 0;
  size_t i = 2;
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) {
    r.error = "no SOI";
    return r;
  }
  // An EOI that ends the file leaves only two bytes, so this condition stops the walk; the 0xD9
  // test handles one with bytes after it.
  while (i + 4 <= d.size()) {
    if (d[i] != 0xFF) {
      r.error = "marker expected";
      return r;
    }
    int m = d[i + 1];
    if (m == 0xD9) break;
    // The length counts its own two bytes but not the marker, hence 2 + len to reach the next
    // segment.
    size_t len = (d[i + 2] << 8) | d[i + 3];
    const uint8_t *p = &d[i + 4];
    if (m == 0xC4) {
      size_t q = 0;
      // One segment can carry several tables, of 17 + n bytes apiece.
      while (q + 17 <= len - 2) {
        int tc = p[q];
        int n = 0;
        for (int k = 0; k < 16; k++) n += p[q + 1 + k];
        Table t = build(p + q + 1, p + q + 17, n);
        (tc & 0x10 ? ac : dc)[tc & 3] = t;
        q += 17 + n;
      }
    } else if (m == 0xC0 || m == 0xC1) {
      H = (p[1] << 8) | p[2];
      W = (p[3] << 8) | p[4];
      nc = p[5];
      for (int c = 0; c < nc; c++) {
        ids[c] = p[6 + 3 * c];
        hs[c] = p[7 + 3 * c] >> 4;
        vs[c] = p[7 + 3 * c] & 15;
        hmax = std::max(hmax, hs[c]);
        vmax = std::max(vmax, vs[c]);
      }
      r.components.resize(nc);
      for (int c = 0; c < nc; c++) {
        // Rounds up to whole blocks: W = 100 with hmax 2 gives 215 / 16 = 13 blocks for hs 2 and
        // 115 / 16 = 7 for hs 1.
        uint32_t wb = (W * hs[c] + 8 * hmax - 1) / (8 * hmax), hb = (H * vs[c] + 8 * vmax - 1) / (8 * vmax);
        r.width_in_blocks.push_back(wb);
        r.height_in_blocks.push_back(hb);
        // Padded to whole MCUs for interleaved scans.
        uint32_t pw = (wb + hs[c] - 1) / hs[c] * hs[c], ph = (hb + vs[c] - 1) / vs[c] * vs[c];
        // Block rows are pw apart, not wb: 13 blocks with hs 2 are stored 14 wide. The zero fill
        // matters because block writes only the coefficients that are coded.
        r.components[c].assign((size_t)pw * ph * 64, 0);
      }
    } else if (m == 0xDD) {
      restart = (p[0] << 8) | p[1];
    } else if (m == 0xDA) {
      int ns = p[0];
      int sc[4], td[4], ta[4];
      for (int k = 0; k < ns; k++) {
        int id = p[1 + 2 * k];
        for (int c = 0; c < nc; c++)
          if (ids[c] == id) sc[k] = c;
        td[k] = p[2 + 2 * k] >> 4;
        ta[k] = p[2 + 2 * k] & 15;
      }
      Reader rd{d, i + 2 + len};
      int pred[4] = {0, 0, 0, 0};
      // Decodes one block. The DC value is a difference added to the prediction of scan component
      // k. In an AC symbol the high half is a zero run and the low half a bit count: 0x23 at kk =
      // 1 skips to 3, reads 3 bits and stores at zz[3] = 16. 0xF0 skips 16 zeros; other symbols
      // with size 0 end the block.
      auto block = [&](int k, int16_t *out) {
        int t = rd.decode(dc[td[k]]);
        if (t < 0) return false;
        int diff = extend(rd.receive(t), t);
        pred[k] += diff;
        out[0] = (int16_t)pred[k];
        for (int kk = 1; kk < 64;) {
          int rs = rd.decode(ac[ta[k]]);
          if (rs < 0) return false;
          int rr = rs >> 4, s = rs & 15;
          if (s == 0) {
            if (rr == 15) {
              kk += 16;
              continue;
            }
            break;
          }
          kk += rr;
          // A run that passes the end of the block would index beyond zz, so it counts as bad
          // data.
          if (kk > 63) return false;
          out[zz[kk]] = (int16_t)extend(rd.receive(s), s);
          kk++;
        }
        return true;
      };
      unsigned mcu = 0;
      // Must run before each MCU is decoded. With an interval of 4 it acts before MCUs 4 and 8,
      // not before 0: it drops the padding bits, steps over the marker and clears the predictions.
      auto restart_point = [&]() {
        if (restart && mcu > 0 && mcu % restart == 0) {
          rd.bit = 0;
          // Expect RSTn.
          if (rd.pos + 1 < d.size() && d[rd.pos] == 0xFF && (d[rd.pos + 1] & 0xF8) == 0xD0) rd.pos += 2;
          rd.marker = false;
          for (int &pp : pred) pp = 0;
        }
        mcu++;
      };
      bool ok = true;
      // A scan of one component has one block per MCU and leaves out the padding blocks, though
      // the storage stride still includes them.
      if (ns == 1) {
        int c = sc[0];
        uint32_t pw = (r.width_in_blocks[c] + hs[c] - 1) / hs[c] * hs[c];
        for (uint32_t by = 0; by < r.height_in_blocks[c] && ok; by++)
          for (uint32_t bx = 0; bx < r.width_in_blocks[c] && ok; bx++) {
            restart_point();
            ok = block(0, &r.components[c][((size_t)by * pw + bx) * 64]);
          }
      } else {
        // Interleaved scans cover the padding too: 7 MCUs with hs 2 fill all 14 stored columns.
        uint32_t mx = (W + 8 * hmax - 1) / (8 * hmax), my = (H + 8 * vmax - 1) / (8 * vmax);
        for (uint32_t y = 0; y < my && ok; y++)
          for (uint32_t x = 0; x < mx && ok; x++) {
            restart_point();
            for (int k = 0; k < ns && ok; k++) {
              int c = sc[k];
              uint32_t pw = (r.width_in_blocks[c] + hs[c] - 1) / hs[c] * hs[c];
              for (int v = 0; v < vs[c] && ok; v++)
                for (int h = 0; h < hs[c] && ok; h++)
                  ok = block(k, &r.components[c][((size_t)(y * vs[c] + v) * pw + x * hs[c] + h) * 64]);
            }
          }
      }
      if (!ok) {
        r.error = "bad Huffman data";
        return r;
      }
      // Find the next marker after the entropy-coded data.
      size_t q = rd.pos;
      while (q + 1 < d.size() && !(d[q] == 0xFF && d[q + 1] != 0 && (d[q + 1] & 0xF8) != 0xD0)) q++;
      // The search passes stuffed zeros and RSTn, so q is at the next segment or near the end of
      // the file. The step by len below must be skipped, as it would land at the start of the scan
      // data.
      i = q;
      continue;
    }
    i += 2 + len;
  }
  r.ok = true;
  return r;
}

// Cuts from the top left corner and never enlarges. index wraps around the number of photos; a
// failed decode also gives the empty image.
Image photo_crop(uint32_t max_width, uint32_t max_height, size_t index) {
  auto photos = debian_photos();
  Image img;
  if (photos.empty()) return img;
  auto d = decode(read_file(photos[index % photos.size()]));
  if (!d.ok) return img;
  img.width = std::min(max_width, d.image.width);
  img.height = std::min(max_height, d.image.height);
  img.components = d.image.components;
  img.pixels.resize((size_t)img.width * img.height * img.components);
  for (uint32_t y = 0; y < img.height; y++)
    memcpy(&img.pixels[(size_t)y * img.width * img.components],
           &d.image.pixels[(size_t)y * d.image.width * d.image.components], (size_t)img.width * img.components);
  return img;
}

}  // namespace bt

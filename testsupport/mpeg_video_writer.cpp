// The test-side MPEG-1 video writer; see the header.
#include "mpeg_video_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mpeg_writer.h"
#include "msb_bits.h"

namespace mpegtest {

namespace {

// The length is kept beside the bits because leading zeros count in a variable-length code: "0010"
// and "10" have equal bits but are different codes. A length of 0 means that no code was found.
struct Code {
  uint32_t bits = 0;
  int length = 0;
};

// Any character other than '1' counts as a zero bit, so callers must pass plain binary text;
// "0110" gives bits 6 and length 4.
Code code_of(const std::string &s) {
  Code c;
  for (char ch : s) c.bits = c.bits << 1 | uint32_t(ch == '1'), ++c.length;
  return c;
}

// The VLC tables of the shared data file, by section: each row's code and its fields after it.
struct Tables {
  std::map<std::string, std::vector<std::pair<Code, std::vector<std::string>>>> sections;
  std::vector<int> zigzag;  // raster position of each scan index
  std::vector<int> default_intra;  // raster order
  // Sorts rows by the section they stand under. The zigzag and matrix entries are appended as they
  // come, so the data file must list them in index order. In the other sections, a row whose first
  // field is not purely binary is passed over.
  Tables() {
    for_each_table_row(shared_data("mpeg1-video-tables.txt"), [&](const std::string &current, std::istringstream &row) {
      std::vector<std::string> f;
      for (std::string w; row >> w;) f.push_back(w);
      if (current == "zigzag_scan") {
        zigzag.push_back(std::stoi(f[1]));
      } else if (current == "default_intra_quantiser_matrix") {
        for (auto &w : f) default_intra.push_back(std::stoi(w));
      } else if (!f.empty() && f[0].find_first_not_of("01") == std::string::npos) {
        sections[current].push_back({code_of(f[0]), std::vector<std::string>(f.begin() + 1, f.end())});
      }
    });
  }
  // Compares only the leading fields, so a row may carry more than the caller names; the first
  // match in file order wins. A miss returns a Code of length 0, which put_coefficient takes as
  // "use the escape" and Bits::put(Code) turns into an exception. An unknown section name throws
  // from at().
  Code find(const std::string &section, const std::vector<std::string> &fields) const {
    for (auto &r : sections.at(section))
      if (r.second.size() >= fields.size() && std::equal(fields.begin(), fields.end(), r.second.begin()))
        return r.first;
    return Code{};
  }
};

// The data file is parsed once, at the first call, and each later Writer refers to the same
// tables.
const Tables &tables() {
  static Tables t;
  return t;
}

class Bits : public testsupport::msb_bits {
 public:
  using msb_bits::put;
  // The using-declaration above keeps the base's put(value, count) visible, which this overload
  // would otherwise hide. Throwing on length 0 stops a missing table row from silently shortening
  // the stream.
  void put(Code c) {
    if (c.length == 0) throw std::runtime_error("no such code");
    put(c.bits, c.length);
  }
  // Start codes must begin on a byte boundary, hence the alignment before the 32 bits.
  void start_code(uint32_t code) {
    align();
    put(code, 32);
  }
};

// One factor of the orthonormal 8-point DCT. As the same factors serve fdct and idct, the two are
// inverses apart from rounding; a flat block of 100 has the DC coefficient 800, eight times its
// mean.
double basis(int x, int u) { return (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * x + 1) * u * M_PI / 16); }

void fdct(const double in[64], double out[64]) {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s += in[8 * y + x] * basis(x, u) * basis(y, v);
      out[8 * v + u] = s;
    }
}

// Rounds to the nearest integer with halves going up, then limits the result to the range of a
// reconstructed difference, -256 to 255.
void idct(const int in[64], int out[64]) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) s += in[8 * v + u] * basis(x, u) * basis(y, v);
      out[8 * y + x] = std::clamp(int(std::floor(s + 0.5)), -256, 255);
    }
}

// A view of one plane that borrows the samples of a Coded, so it must not outlive that picture.
struct Plane {
  int w, h;
  std::vector<uint8_t> *data;
  // Coordinates outside the plane are pulled to its border, so a vector that points past the edge
  // reads repeated edge samples rather than memory outside the vector.
  int at(int x, int y) const { return (*data)[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]; }
};

// A coded picture: three planes of the coded size.
struct Coded {
  int w = 0, h = 0;
  std::vector<uint8_t> y, cb, cr;
  std::vector<uint16_t> quant;  // per macroblock
  Plane plane(int c) { return c == 0 ? Plane{w, h, &y} : Plane{w / 2, h / 2, c == 1 ? &cb : &cr}; }
};

// Fetches a sample displaced by a vector in half samples. The shift rounds down and the low bit is
// the half step, so -3 becomes -2 plus a half. One formula covers all cases: without half steps
// the four samples are the same and the result is a; with one it reduces to (a + b + 1) >> 1.
int predict_sample(Plane p, int x, int y, int hx, int hy) {
  const int ix = x + (hx >> 1), iy = y + (hy >> 1), fx = hx & 1, fy = hy & 1;
  const int a = p.at(ix, iy), b = p.at(ix + fx, iy), c = p.at(ix, iy + fy), d = p.at(ix + fx, iy + fy);
  return (a + b + c + d + 2) >> 2;
}

// Encodes and decodes together: each macroblock is written to `bits` and also rebuilt in `recon`,
// and later pictures predict from those rebuilt samples, as a decoder's would. The bits,
// references and result accumulate in the object, so one Writer serves one run.
class Writer {
 public:
  Writer(const VideoParams &p) : params(p), t(tables()) {
    // The coded size is the picture size rounded up to whole macroblocks: a width of 100 is coded
    // as 112, which is 7 macroblocks.
    cw = (p.width + 15) & ~15;
    ch = (p.height + 15) & ~15;
    mbw = cw / 16;
    mbh = ch / 16;
    for (int i = 0; i < 64; ++i) {
      intra[i] = p.custom_intra ? p.intra[i] : t.default_intra[i];
      non_intra[i] = p.custom_non_intra ? p.non_intra[i] : 16;
    }
  }

  // Takes pictures in coding order and returns them in display order. A B picture is shown at
  // once, while a reference waits until the next reference arrives or the list ends. For I P B B P
  // the shown order is I B B P P, the first P coming after both B pictures.
  EncodedVideo run(const std::vector<YuvPicture> &sources, const std::vector<VideoPictureSpec> &specs) {
    sequence_header();
    bool pending = false;
    for (const VideoPictureSpec &s : specs) {
      // The first picture opens a group even when its spec gives none, with a default time code.
      if (&s == &specs.front() || s.group) group(s.group.value_or(TimeCode{}));
      Coded cur = padded(sources.at(size_t(s.source)));
      Coded recon;
      recon.w = cw;
      recon.h = ch;
      recon.y.assign(size_t(cw * ch), 0);
      recon.cb.assign(size_t(cw * ch / 4), 0);
      recon.cr = recon.cb;
      recon.quant.assign(size_t(mbw * mbh), 0);
      picture(s, cur, recon);
      if (s.type == 'B') {
        show(recon);
      } else {
        if (pending) show(newer);
        // The references move on only after the picture is coded, since a P picture predicts from
        // the one still in `newer`.
        older = newer;
        newer = recon;
        pending = true;
      }
    }
    if (pending) show(newer);
    if (params.sequence_end) bits.start_code(0x1B7);
    result.stream = bits.bytes;
    return result;
  }

 private:
  void sequence_header() {
    bits.start_code(0x1B3);
    bits.put(uint32_t(params.width), 12);
    bits.put(uint32_t(params.height), 12);
    bits.put(1, 4);
    bits.put(uint32_t(params.rate_code), 4);
    bits.put(0x3FFFF, 18);
    bits.put(1, 1);
    bits.put(20, 10);
    bits.put(0, 1);
    bits.put(params.custom_intra, 1);
    // The matrices are held in raster order but sent in zigzag order.
    if (params.custom_intra)
      for (int i = 0; i < 64; ++i) bits.put(intra[t.zigzag[i]], 8);
    bits.put(params.custom_non_intra, 1);
    if (params.custom_non_intra)
      for (int i = 0; i < 64; ++i) bits.put(non_intra[t.zigzag[i]], 8);
  }

  // The parameter `t` hides the member of the same name, so here it is the time code and not the
  // VLC tables.
  void group(const TimeCode &t) {
    bits.start_code(0x1B8);
    bits.put(0, 1);  // drop frame
    bits.put(uint32_t(t.hours), 5);
    bits.put(uint32_t(t.minutes), 6);
    bits.put(1, 1);  // marker
    bits.put(uint32_t(t.seconds), 6);
    bits.put(uint32_t(t.pictures), 6);
    bits.put(1, 1);  // closed
    bits.put(0, 1);
  }

  // Fills the coded size by repeating the last column and row. This gives the partial macroblocks
  // at the right and bottom defined samples without adding a sharp edge; cropped() drops them
  // again.
  Coded padded(const YuvPicture &s) {
    Coded c;
    c.w = cw;
    c.h = ch;
    c.y.resize(size_t(cw * ch));
    c.cb.resize(size_t(cw * ch / 4));
    c.cr.resize(size_t(cw * ch / 4));
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        c.y[size_t(y * cw + x)] = s.y[size_t(std::min(y, s.height - 1) * s.width + std::min(x, s.width - 1))];
    const int sw = s.chroma_width(), sh = s.chroma_height();
    for (int y = 0; y < ch / 2; ++y)
      for (int x = 0; x < cw / 2; ++x) {
        const size_t from = size_t(std::min(y, sh - 1) * sw + std::min(x, sw - 1));
        c.cb[size_t(y * cw / 2 + x)] = s.cb[from];
        c.cr[size_t(y * cw / 2 + x)] = s.cr[from];
      }
    return c;
  }

  // Keeps the samples and the per-macroblock scales in step: entry n of `quant` belongs to entry n
  // of `shown`.
  void show(Coded &c) {
    result.shown.push_back(cropped(c));
    result.quant.push_back(c.quant);
  }

  YuvPicture cropped(Coded &c) {
    YuvPicture p(params.width, params.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.y[size_t(y * p.width + x)] = c.y[size_t(y * cw + x)];
    for (int y = 0; y < p.chroma_height(); ++y)
      for (int x = 0; x < p.chroma_width(); ++x) {
        p.cb[size_t(y * p.chroma_width() + x)] = c.cb[size_t(y * cw / 2 + x)];
        p.cr[size_t(y * p.chroma_width() + x)] = c.cr[size_t(y * cw / 2 + x)];
      }
    return p;
  }

  // Codes one vector component as its difference from `pred`, then makes it the new prediction.
  // The allowed range is -16f to 16f - 1, so f_code 2 (f = 2) permits -32 to 31; a value outside
  // it throws.
  void motion(int v, int &pred) {
    const int f = 1 << (params.f_code - 1);
    if (v < -16 * f || v > 16 * f - 1) throw std::runtime_error("vector out of range");
    int delta = v - pred;
    // The difference is taken modulo 32f, as the decoder wraps its sum in the same way. With f =
    // 2, going from 30 to -30 gives -60, which is sent as 4: 30 + 4 = 34 wraps to -30.
    if (delta < -16 * f) delta += 32 * f;
    if (delta > 16 * f - 1) delta -= 32 * f;
    pred = v;
    if (f == 1 || delta == 0) {
      bits.put(t.find("B.4_motion_code", {std::to_string(delta)}));
      return;
    }
    // The magnitude less one is split into a coarse code and f_code - 1 remainder bits. For a
    // difference of 4 and f = 2, mag is 3, so the code is 2 and the remainder 1.
    const int mag = std::abs(delta) - 1, code = (mag / f + 1) * (delta < 0 ? -1 : 1);
    bits.put(t.find("B.4_motion_code", {std::to_string(code)}));
    bits.put(uint32_t(mag % f), params.f_code - 1);
  }

  // `run` counts the zeros before this level in scan order. The first coefficient of a non-intra
  // block has its own table because no end of block can occur there, which frees a shorter code
  // for run 0, level 1.
  void put_coefficient(int run, int level, bool first) {
    const std::string section = first ? "B.5c_dct_coeff_first" : "B.5d_dct_coeff_next";
    const Code c = std::abs(level) <= 40 ? t.find(section, {std::to_string(run), std::to_string(std::abs(level))})
                                         : Code{};
    if (c.length > 0) {
      bits.put(c);
      bits.put(level < 0, 1);
      return;
    }
    // The escape form: a fixed prefix, six bits of run and the level itself. Levels from -127 to
    // 127 take one byte in two's complement. Beyond that a marker byte goes first: 200 is sent as
    // 0x00, 200 and -200 as 0x80, 56.
    bits.put(code_of("000001"));
    bits.put(uint32_t(run), 6);
    if (level > -128 && level < 128) {
      bits.put(uint32_t(level) & 0xFF, 8);
    } else if (level > 0) {
      bits.put(0, 8);
      bits.put(uint32_t(level), 8);
    } else {
      bits.put(0x80, 8);
      bits.put(uint32_t(level + 256), 8);
    }
  }

  // Quantises one block (source samples minus prediction for non-intra); returns whether any level is set,
  // and writes the reconstructed samples to `recon` (prediction already in it for non-intra).
  std::vector<int> quantise(const double samples[64], bool is_intra, int q) {
    // Levels stay in raster order; write_block applies the zigzag.
    double f[64];
    fdct(samples, f);
    std::vector<int> level(64, 0);
    for (int i = 0; i < 64; ++i) {
      const int m = is_intra ? intra[i] : non_intra[i];
      if (is_intra && i == 0) {
        // The transform's DC is eight times the mean, so this level is the rounded mean of the
        // block. It does not depend on the quantiser scale.
        level[0] = std::clamp(int(std::lround(f[0] / 8)), 1, 254);
        continue;
      }
      if (is_intra) {
        level[i] = std::clamp(int(std::lround(f[i] * 8 / (q * m))), -255, 255);
      } else {
        // Solves the decoder's (2 * l + 1) * q * m / 16 for l. With f = 50, q = 8 and m = 16 this
        // gives 2.625, hence level 3. A coefficient near zero gives a negative l, which the clamp
        // turns into 0.
        const double l = (16 * std::fabs(f[i]) / (q * m) - 1) / 2;
        const int mag = std::clamp(int(std::lround(l)), 0, 255);
        level[i] = f[i] < 0 ? -mag : mag;
      }
    }
    return level;
  }

  // Rebuilds the block from its levels with integer arithmetic, as a decoder does, so that encoder
  // and decoder references do not drift apart.
  void dequantise_idct(const std::vector<int> &level, bool is_intra, int q, int out[64]) {
    int coeff[64] = {};
    for (int i = 0; i < 64; ++i) {
      if (level[i] == 0) continue;
      if (is_intra && i == 0) {
        coeff[0] = level[0] * 8;
        continue;
      }
      const int m = is_intra ? intra[i] : non_intra[i], l = level[i];
      int v = is_intra ? (2 * l * q * m) / 16 : ((2 * l + (l > 0 ? 1 : -1)) * q * m) / 16;
      // Nonzero even values move one step toward zero, so coefficients other than the intra DC
      // come out odd. An intra level of 3 with q = 8 and m = 16 gives 48, then 47.
      if ((v & 1) == 0) v -= v > 0 ? 1 : -1;
      coeff[i] = std::clamp(v, -2048, 2047);
    }
    idct(coeff, out);
  }

  // A block of a D picture is its DC coefficient alone, without an end of block.
  void write_block(const std::vector<int> &level, bool is_intra, int component, bool dc_only = false) {
    int start = 0;
    if (is_intra) {
      // DC levels are coded as differences from the previous intra block of the same component, so
      // blocks must be written in the order they are decoded.
      const int diff = level[0] - dc_pred[component];
      dc_pred[component] = level[0];
      int size = 0;
      while ((1 << size) <= std::abs(diff)) ++size;
      bits.put(t.find(component == 0 ? "B.5a_dct_dc_size_luminance" : "B.5b_dct_dc_size_chrominance",
                      {std::to_string(size)}));
      // Negative differences are offset so that their top bit is 0: 5 has size 3 and is sent as
      // 101, while -5 becomes -5 + 8 - 1 = 2 and is sent as 010. A zero difference has size 0 and
      // no further bits.
      if (size > 0) bits.put(uint32_t(diff > 0 ? diff : diff + (1 << size) - 1), size);
      start = 1;
      if (dc_only) return;
    }
    int run = 0;
    bool first = !is_intra;
    for (int i = start; i < 64; ++i) {
      const int l = level[size_t(t.zigzag[i])];
      if (l == 0) {
        ++run;
        continue;
      }
      put_coefficient(run, l, first);
      first = false;
      run = 0;
    }
    // End of block. Trailing zeros need no code of their own, so a run still open here is dropped.
    bits.put(code_of("10"));
  }

  void predict(Coded &recon, int mx, int my, const MbChoice &c) {
    const bool f = c.mode == MbMode::Forward || c.mode == MbMode::Both || c.mode == MbMode::Zero ||
                   c.mode == MbMode::Skip;
    const bool b = c.mode == MbMode::Backward || c.mode == MbMode::Both;
    for (int comp = 0; comp < 3; ++comp) {
      const int size = comp == 0 ? 16 : 8, x0 = mx * size, y0 = my * size;
      int fx = c.fx, fy = c.fy, bx = c.bx, by = c.by;
      // Chroma planes have half the resolution, so the vectors are halved, truncating toward zero:
      // -3 becomes -1.
      if (comp > 0) fx /= 2, fy /= 2, bx /= 2, by /= 2;
      Plane out = recon.plane(comp), pf = older_plane(comp), pb = newer.plane(comp);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          int v;
          if (f && b)
            v = (predict_sample(pf, x0 + x, y0 + y, fx, fy) + predict_sample(pb, x0 + x, y0 + y, bx, by) + 1) >> 1;
          else if (f) v = predict_sample(pf, x0 + x, y0 + y, fx, fy);
          else v = predict_sample(pb, x0 + x, y0 + y, bx, by);
          (*out.data)[size_t((y0 + y) * out.w + x0 + x)] = uint8_t(v);
        }
    }
  }

  // P pictures predict from the newest reference, B pictures forward from the older one.
  Plane older_plane(int comp) { return forward_is_newer ? newer.plane(comp) : older.plane(comp); }

  void picture(const VideoPictureSpec &s, Coded &src, Coded &recon) {
    const char type = s.type;
    // Must be set before any macroblock is predicted, since older_plane() chooses the forward
    // reference by it.
    forward_is_newer = type == 'P';
    bits.start_code(0x100);
    bits.put(uint32_t(s.temporal_reference), 10);
    bits.put(type == 'I' ? 1 : type == 'P' ? 2 : type == 'B' ? 3 : 4, 3);
    bits.put(0xFFFF, 16);
    if (type == 'P' || type == 'B') {
      bits.put(s.full_pel, 1);
      bits.put(uint32_t(params.f_code), 3);
    }
    if (type == 'B') {
      bits.put(s.full_pel, 1);
      bits.put(uint32_t(params.f_code), 3);
    }
    bits.put(0, 1);
    const std::string types = type == 'I'   ? "B.2a_macroblock_type_I"
                              : type == 'P' ? "B.2b_macroblock_type_P"
                              : type == 'B' ? "B.2c_macroblock_type_B"
                                            : "B.2d_macroblock_type_D";
    const bool intra_picture = type == 'I' || type == 'D';
    for (int my = 0; my < mbh; ++my) {
      // Each macroblock row is one slice, and its number counts from 1. The scale, DC predictions
      // and vector predictions all start afresh here, as a decoder resets them at a slice.
      bits.start_code(0x100 + uint32_t(my + 1));
      bits.put(uint32_t(s.quant), 5);
      bits.put(0, 1);
      int q = s.quant;  // the scale in effect
      dc_pred[0] = dc_pred[1] = dc_pred[2] = 128;
      int pfx = 0, pfy = 0, pbx = 0, pby = 0;
      // Standing just before the row makes its first macroblock's address increment 1.
      int last = my * mbw - 1;
      MbChoice previous;
      for (int mx = 0; mx < mbw; ++mx) {
        MbChoice c;
        if (s.choose) c = s.choose(mx, my);
        else c.mode = type == 'I' ? MbMode::Intra : type == 'P' ? MbMode::Zero : MbMode::Both;
        if (intra_picture) c.mode = MbMode::Intra;
        recon.quant[size_t(my * mbw + mx)] = uint16_t(q);
        // The first and last macroblocks of a slice are never skipped, nor one after an intra macroblock in B.
        const bool edge = mx == 0 || mx == mbw - 1;
        if (c.mode == MbMode::Skip && (edge || (type == 'B' && previous.mode == MbMode::Intra)))
          c.mode = type == 'P' ? MbMode::Zero : previous.mode == MbMode::Intra ? MbMode::Both : previous.mode;
        if (c.mode == MbMode::Skip) {
          if (type == 'P') {
            c.fx = c.fy = 0;
            pfx = pfy = 0;
          } else {
            // A skipped macroblock in a B picture repeats the mode and vectors of the last coded
            // one. `previous` is left alone, so a run of skips repeats the same choice, and the
            // vector predictions stay as they are.
            MbChoice keep = previous;
            c = keep;
            c.mode = MbMode::Skip;
            c.fx = keep.fx, c.fy = keep.fy, c.bx = keep.bx, c.by = keep.by;
            skip_b(recon, mx, my, keep);
            dc_pred[0] = dc_pred[1] = dc_pred[2] = 128;
            continue;
          }
          predict(recon, mx, my, c);
          dc_pred[0] = dc_pred[1] = dc_pred[2] = 128;
          continue;
        }
        const int address = my * mbw + mx;
        // Skipped macroblocks do not move `last`, so the next coded one accounts for them. An
        // increment above 33 is sent with escapes worth 33 each: 70 takes two escapes and then the
        // code for 4.
        int increment = address - last;
        while (increment > 33) bits.put(code_of("00000001000")), increment -= 33;
        bits.put(t.find("B.1_macroblock_address_increment", {std::to_string(increment)}));
        last = address;
        const bool is_intra = c.mode == MbMode::Intra;
        const int mq = c.quant > 0 && type != 'D' ? c.quant : q;
        if (type == 'P' && c.mode == MbMode::Zero) c.fx = c.fy = 0;
        if (c.mode == MbMode::Forward || c.mode == MbMode::Zero) c.bx = c.by = 0;
        // The prediction must be in `recon` before the block loop, which subtracts it from the
        // source and later adds the decoded difference to it.
        if (!is_intra) predict(recon, mx, my, c);
        // The blocks' levels, then the macroblock's type from what is coded.
        std::vector<int> levels[6];
        int cbp = 0;
        for (int n = 0; n < 6; ++n) {
          const int comp = n < 4 ? 0 : n == 4 ? 1 : 2;
          const int size = comp == 0 ? 16 : 8;
          const int x0 = comp == 0 ? mx * 16 + (n & 1) * 8 : mx * 8, y0 = comp == 0 ? my * 16 + (n >> 1) * 8 : my * 8;
          Plane sp = src.plane(comp), rp = recon.plane(comp);
          (void)size;
          double samples[64];
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
              samples[8 * y + x] = sp.at(x0 + x, y0 + y) - (is_intra ? 0 : rp.at(x0 + x, y0 + y));
          levels[n] = quantise(samples, is_intra, mq);
          if (type == 'D') std::fill(levels[n].begin() + 1, levels[n].end(), 0);
          // Block n owns bit 32 >> n, luma first. Intra macroblocks set all six bits because each
          // block carries at least its DC.
          if (is_intra || std::any_of(levels[n].begin(), levels[n].end(), [](int l) { return l != 0; })) cbp |= 32 >> n;
          // An uncoded block keeps the bare prediction as its reconstruction.
          if (!(cbp & (32 >> n))) continue;
          int out[64];
          dequantise_idct(levels[n], is_intra, mq, out);
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
              uint8_t &d = (*rp.data)[size_t((y0 + y) * rp.w + x0 + x)];
              d = uint8_t(std::clamp((is_intra ? 0 : d) + out[8 * y + x], 0, 255));
            }
        }
        // A P macroblock must code a vector or some blocks. When a Zero one has no levels left, it
        // is therefore sent as forward with a zero vector.
        const bool fwd = c.mode == MbMode::Forward || c.mode == MbMode::Both ||
                         (type == 'P' && c.mode == MbMode::Zero && cbp == 0);
        const bool bwd = c.mode == MbMode::Backward || c.mode == MbMode::Both;
        const bool pattern = !is_intra && cbp != 0;
        // Only a macroblock that codes blocks carries a new scale; one without them was coded with none.
        const bool new_quant = mq != q && (is_intra || pattern);
        // The new scale stays in effect for the following macroblocks of the row.
        if (new_quant) q = mq;
        // Intra macroblocks are recorded as 0, replacing the value stored at the top of the loop;
        // the others record the scale in effect.
        recon.quant[size_t(address)] = uint16_t(is_intra ? 0 : q);
        // The fields are in the table's order: new scale, forward, backward, pattern, intra.
        bits.put(t.find(types, {new_quant ? "1" : "0", fwd ? "1" : "0", bwd ? "1" : "0", pattern ? "1" : "0",
                                is_intra ? "1" : "0"}));
        if (new_quant) bits.put(uint32_t(q), 5);
        if (is_intra) {
          // Vector predictions restart after an intra macroblock, and DC predictions after a
          // non-intra one.
          pfx = pfy = pbx = pby = 0;
        } else {
          dc_pred[0] = dc_pred[1] = dc_pred[2] = 128;
          // Choices hold vectors in half samples; with full_pel the stream carries whole samples,
          // so they are halved before coding.
          const int scale = s.full_pel ? 2 : 1;
          if (fwd) {
            motion(c.fx / scale, pfx);
            motion(c.fy / scale, pfy);
          } else if (type == 'P') {
            pfx = pfy = 0;
          }
          if (bwd) {
            motion(c.bx / scale, pbx);
            motion(c.by / scale, pby);
          }
        }
        if (pattern) bits.put(t.find("B.3_coded_block_pattern", {std::to_string(cbp)}));
        for (int n = 0; n < 6; ++n)
          if (cbp & (32 >> n)) write_block(levels[n], is_intra, n < 4 ? 0 : n == 4 ? 1 : 2, type == 'D');
        if (type == 'D') bits.put(1, 1);  // end of macroblock
        previous = c;
      }
    }
  }

  void skip_b(Coded &recon, int mx, int my, const MbChoice &c) { predict(recon, mx, my, c); }

  VideoParams params;
  const Tables &t;
  int cw, ch, mbw, mbh;
  int intra[64], non_intra[64];
  int dc_pred[3] = {128, 128, 128};
  Bits bits;
  Coded older, newer;
  bool forward_is_newer = false;
  EncodedVideo result;
};

}  // namespace

// Starts black: luma 0 and neutral chroma 128.
YuvPicture::YuvPicture(int w, int h) : width(w), height(h) {
  y.assign(size_t(w * h), 0);
  cb.assign(size_t(chroma_width() * chroma_height()), 128);
  cr = cb;
}

EncodedVideo encode_video(const VideoParams &params, const std::vector<YuvPicture> &sources,
                          const std::vector<VideoPictureSpec> &pictures) {
  Writer w(params);
  return w.run(sources, pictures);
}

// Draws waves and raised tiles that shift by (dx, dy) luma samples per unit of t, giving motion
// search-free tests a known displacement. Luma stays within 38 and 243, since the waves add at
// most 90 either way and the tiles 25.
YuvPicture pattern_picture(int width, int height, double t, double dx, double dy) {
  YuvPicture p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = x - dx * t, v = y - dy * t;
      double s = 128 + 60 * std::sin(u * 0.21) * std::cos(v * 0.17) + 30 * std::sin((u + v) * 0.05);
      if ((int(std::floor(u / 12)) + int(std::floor(v / 10))) % 3 == 0) s += 25;
      p.y[size_t(y * width + x)] = uint8_t(std::clamp(int(s), 0, 255));
    }
  for (int y = 0; y < p.chroma_height(); ++y)
    for (int x = 0; x < p.chroma_width(); ++x) {
      // Chroma is sampled at doubled coordinates so that it moves together with the luma. Its
      // values lie between 88 and 168, so no clamp is needed.
      const double u = 2 * x - dx * t, v = 2 * y - dy * t;
      p.cb[size_t(y * p.chroma_width() + x)] = uint8_t(128 + 40 * std::sin(u * 0.11));
      p.cr[size_t(y * p.chroma_width() + x)] = uint8_t(128 + 40 * std::cos(v * 0.13));
    }
  return p;
}

}  // namespace mpegtest

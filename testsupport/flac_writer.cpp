// The test-side FLAC writer; see flac_writer.h. Written from RFC 9639: bits MSB first, CRC-8 (0x07) over
// the frame header, CRC-16 (0x8005) over the frame, Rice codes of zigzag-folded residuals.
#include "flac_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ogg_page_writer.h"

namespace testsupport::flac {
namespace {

// Encodes PCM into FLAC streams whose block sizes, codes and subframe types are dictated by the
// caller. write() cuts the samples into blocks, frame_bytes turns each into a finished frame by
// way of write_subframe and write_residual, and a bit buffer packs the fields from the most
// significant bit. Metadata is laid out after the frames are encoded, because STREAMINFO and the
// seek table need their sizes and offsets. ogg_wrap repacks a finished stream into Ogg pages, and
// the block builders produce metadata bodies for the caller to put into the parameters. The
// checksum functions also serve the reader.
struct bits {
  std::vector<uint8_t> out;
  // Holds the n bits, 0 to 7 of them between calls, that do not yet fill a byte. They are missing
  // from out, so out is complete only when n is 0.
  uint64_t acc = 0;
  unsigned n = 0;

  // Writes the low width bits of v and ignores those above. That is why put_signed can pass a
  // negative value straight on: -3 in 5 bits comes out as 11101.
  void put(uint64_t v, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++n == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  void put_signed(int64_t v, unsigned width) { put(static_cast<uint64_t>(v), width); }
  void unary(uint64_t zeros) {
    for (uint64_t i = 0; i < zeros; ++i) put(0, 1);
    put(1, 1);
  }
  void align() {
    while (n != 0) put(0, 1);
  }
  // Writes the frame header's coded number, with 1 to 7 bytes. A sequence of total bytes holds 5 *
  // total + 1 bits, so 2 bytes reach 2047 and 7 bytes hold 36 bits. The number 128 takes two
  // bytes: lead 0xC0 | 2 = 0xC2, then 0x80.
  void utf8(uint64_t v) {
    if (v < 0x80) {
      put(v, 8);
      return;
    }
    unsigned total = 2;
    while (total < 7 && v >= (uint64_t{1} << (5 * total + 1))) ++total;
    // The lead byte has `total` leading ones; each continuation byte carries 6 bits.
    const uint64_t lead_mark = (0xFF00u >> total) & 0xFF;
    put(lead_mark | (v >> (6 * (total - 1))), 8);
    for (unsigned i = total - 1; i-- > 0;) put(0x80 | ((v >> (6 * i)) & 0x3F), 8);
  }
};

// Big-endian, keeping only the low bytes: 257 in 3 bytes is 00 01 01.
void be(std::vector<uint8_t> &v, uint64_t x, unsigned bytes) {
  for (unsigned i = bytes; i-- > 0;) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void le32(std::vector<uint8_t> &v, uint32_t x) {
  for (unsigned i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Zigzag order puts small magnitudes first: 0, -1, 1, -2 become 0, 1, 2, 3, and -7 becomes 13. For
// a negative r the right shift gives all ones, and the XOR then inverts the doubled value.
uint32_t fold(int32_t r) { return (static_cast<uint32_t>(r) << 1) ^ static_cast<uint32_t>(r >> 31); }

// Smallest two's complement width that holds v: -8 needs 4 bits, while 8 needs 5.
unsigned signed_width(int64_t v) {
  unsigned w = 1;
  while (w < 64 && (v < -(int64_t{1} << (w - 1)) || v >= (int64_t{1} << (w - 1)))) ++w;
  return w;
}

const uint32_t kBlockCodes[16] = {0, 192, 576, 1152, 2304, 4608, 0, 0, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
const uint32_t kRateCodes[12] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};

// Writes the residuals that follow the warm-up samples, choosing a Rice parameter or raw fields
// for each partition by itself. res must hold blocksize - order values.
void write_residual(bits &b, const std::vector<int32_t> &res, uint32_t blocksize, unsigned order,
                    const subframe_spec &s) {
  const unsigned limit = s.partition_order >= 0 ? static_cast<unsigned>(s.partition_order) : 6;
  unsigned po = 0;
  // An exact order is taken as given. Otherwise the order grows while the block still divides
  // evenly and a partition stays longer than the predictor order: 192 samples at order 8 stop at
  // 4, with 16 partitions of 12, because the next step would leave 6.
  if (s.exact_partition_order) {
    po = limit;
  } else {
    while (po < limit && blocksize % (2u << po) == 0 && (blocksize >> (po + 1)) > order) ++po;
  }
  if (po > 15 || blocksize < order) throw std::invalid_argument("partition order does not fit the block");
  b.put(s.rice2 ? 1 : 0, 2);
  b.put(po, 4);
  const unsigned param_bits = s.rice2 ? 5 : 4;
  const unsigned escape = s.rice2 ? 31 : 15;
  size_t at = 0;
  for (unsigned part = 0; part < (1u << po); ++part) {
    // The first partition gives up the places of the warm-up samples, which are not part of res.
    const size_t n = po == 0 ? blocksize - order : (blocksize >> po) - (part == 0 ? order : 0);
    // Counting starts at partition 0, so a value of 2 escapes partitions 0, 2, 4 and so on.
    bool esc = s.escape_every > 0 && part % s.escape_every == 0;
    uint64_t sum = 0;
    int64_t lo = 0, hi = 0;
    for (size_t i = 0; i < n; ++i) {
      sum += fold(res[at + i]);
      lo = std::min<int64_t>(lo, res[at + i]);
      hi = std::max<int64_t>(hi, res[at + i]);
    }
    // Picks the largest k with 2^k not above the mean folded value: a mean of 20 gives k = 4. The
    // cap at escape - 1 keeps a real parameter from being read as the escape code. An empty
    // partition keeps k = 0.
    unsigned k = 0;
    if (n > 0) {
      const uint64_t mean = sum / n;
      while (k + 1 < escape && (uint64_t{1} << (k + 1)) <= mean) ++k;
    }
    // An all-zero partition needs width 0, which then costs only the parameter and the width
    // field.
    const unsigned need = lo == 0 && hi == 0 ? 0 : std::max(signed_width(lo), signed_width(hi));
    // Very large values would take huge unary runs: escape them instead, where a raw field holds them.
    for (size_t i = 0; i < n && !esc && need <= 31; ++i)
      if ((fold(res[at + i]) >> k) > 4096) esc = true;
    if (esc) {
      // A width set by the caller wins over the computed one. It must be at least need to keep the
      // values whole, since put_signed drops higher bits.
      const unsigned w = s.escape_width >= 0 ? static_cast<unsigned>(s.escape_width) : need;
      if (w > 31) throw std::invalid_argument("escape width above 31");
      b.put(escape, param_bits);
      b.put(w, 5);
      for (size_t i = 0; i < n; ++i) b.put_signed(res[at + i], w);
    } else {
      b.put(k, param_bits);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t u = fold(res[at + i]);
        // Quotient in unary, then the low k bits: 13 with k = 2 is written as 0001 followed by 01.
        b.unary(u >> k);
        if (k > 0) b.put(u & ((1u << k) - 1), k);
      }
    }
    // Moves past this partition's values, as res runs on through all partitions without gaps.
    at += n;
  }
}

// Coefficients of the fixed predictor of order min(order, 4), padded with small extra taps.
std::vector<int32_t> lpc_coefficients(unsigned order, unsigned precision, int *shift) {
  static const int kFixed[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, 0, 0}, {3, -3, 1, 0}, {4, -6, 4, -1}};
  std::vector<int32_t> q(order, 0);
  // Range of a signed coefficient of this precision: 5 bits give -16 to 15.
  const int32_t qmax = (1 << (precision - 1)) - 1, qmin = -qmax - 1;
  // The value -100 asks for a shift to be chosen, and the pointer hands the choice back to the
  // caller. Precision 12 gives shift 7, so the largest tap, 6, scales to 768 and stays within
  // 2047.
  if (*shift == -100)
    *shift = precision >= 6 ? static_cast<int>(precision) - 5 : (precision >= 2 ? static_cast<int>(precision) - 2 : 0);
  const unsigned base = order < 4 ? order : 4;
  const int s = *shift < 0 ? 0 : *shift;
  for (unsigned j = 0; j < base; ++j) {
    // Below 6 bits of precision the larger taps would not fit beside a useful shift, so only the
    // first-order row is used and the other base taps are zero.
    const int64_t v = static_cast<int64_t>(kFixed[precision >= 6 ? base : 1][j]) << s;
    q[j] = static_cast<int32_t>(std::clamp<int64_t>(v, qmin, qmax));
  }
  // Taps past the fourth cycle through -1, 0 and 1 and are not scaled by the shift, so at shift 7
  // each weighs at most 1/128. They make long predictors possible without spoiling the prediction.
  for (unsigned j = base; j < order; ++j)
    q[j] = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int>(j % 3) - 1, qmin, qmax));
  return q;
}

// x is taken by value because removing wasted bits changes it.
void write_subframe(bits &b, std::vector<int64_t> x, uint32_t blocksize, unsigned width, const subframe_spec &s) {
  if (s.wasted > 0) {
    for (auto &v : x) {
      // Only samples divisible by 2^wasted can lose those bits without damage: 12 with 2 wasted
      // bits becomes 3, while 13 is refused.
      if (v % (int64_t{1} << s.wasted) != 0) throw std::invalid_argument("samples do not have the wasted bits");
      v >>= s.wasted;
    }
    // All sample fields below use the reduced width.
    width -= s.wasted;
  }
  // The 6-bit type carries the order: fixed order 2 is 8 | 2 = 10, and lpc order 32 is 32 | 31 =
  // 63.
  unsigned type = 0;
  switch (s.kind) {
    case subframe_kind::constant: type = 0; break;
    case subframe_kind::verbatim: type = 1; break;
    case subframe_kind::fixed: type = 8 | s.order; break;
    case subframe_kind::lpc: type = 32 | (s.order - 1); break;
  }
  b.put(0, 1);
  b.put(type, 6);
  b.put(s.wasted > 0 ? 1 : 0, 1);
  // Stored in unary minus one, so 2 wasted bits are written as 01.
  if (s.wasted > 0) b.unary(s.wasted - 1);
  switch (s.kind) {
    // One sample stands for the whole block; frame_bytes has already checked that they are all
    // equal.
    case subframe_kind::constant: b.put_signed(x[0], width); return;
    case subframe_kind::verbatim:
      for (uint32_t i = 0; i < blocksize; ++i) b.put_signed(x[i], width);
      return;
    case subframe_kind::fixed: {
      static const int64_t kFixed[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, 0, 0}, {3, -3, 1, 0}, {4, -6, 4, -1}};
      for (unsigned i = 0; i < s.order; ++i) b.put_signed(x[i], width);
      std::vector<int32_t> res;
      for (uint32_t i = s.order; i < blocksize; ++i) {
        int64_t pred = 0;
        // Predicts from the original samples. The coding is lossless, so the decoder has the same
        // values at this point.
        for (unsigned j = 0; j < s.order; ++j) pred += kFixed[s.order][j] * x[i - 1 - j];
        res.push_back(static_cast<int32_t>(static_cast<uint32_t>(x[i] - pred)));
      }
      write_residual(b, res, blocksize, s.order, s);
      return;
    }
    case subframe_kind::lpc: {
      int shift = s.shift;
      // Has to run before the shift is written below, since it may replace the -100 placeholder in
      // the local copy.
      const std::vector<int32_t> q = lpc_coefficients(s.order, s.precision, &shift);
      for (unsigned i = 0; i < s.order; ++i) b.put_signed(x[i], width);
      b.put(s.precision - 1, 4);
      b.put_signed(shift, 5);
      for (unsigned j = 0; j < s.order; ++j) b.put_signed(q[j], s.precision);
      std::vector<int32_t> res;
      for (uint32_t i = s.order; i < blocksize; ++i) {
        int64_t sum = 0;
        for (unsigned j = 0; j < s.order; ++j) sum += static_cast<int64_t>(q[j]) * x[i - 1 - j];
        // The right shift rounds down just as the decoder's does. A negative shift is written as
        // asked, with the sum left unshifted; read() refuses such a stream.
        const int64_t pred = shift >= 0 ? (sum >> shift) : sum;
        res.push_back(static_cast<int32_t>(static_cast<uint32_t>(x[i] - pred)));
      }
      write_residual(b, res, blocksize, s.order, s);
      return;
    }
  }
}

// Encodes one block as a complete frame. start is the block's position in pcm, while number is
// what the header announces, a frame index or a sample number.
std::vector<uint8_t> frame_bytes(const params &p, const frame_spec &f, const std::vector<std::vector<int32_t>> &pcm,
                                 size_t start, uint32_t blocksize, uint64_t number) {
  bits b;
  // Sync, a reserved zero and the block strategy bit fill the first two bytes: FF F8 for fixed and
  // FF F9 for variable block size.
  b.put(0x3FFE, 14);
  b.put(0, 1);
  b.put(p.variable ? 1 : 0, 1);
  unsigned bs_code = 0;
  for (unsigned c = 1; c < 16; ++c)
    if (kBlockCodes[c] == blocksize) bs_code = c;
  if (p.blocksize_code == 6 || p.blocksize_code == 7) bs_code = static_cast<unsigned>(p.blocksize_code);
  // Sizes without a code of their own are written out, minus one: 100 samples use code 6 and the
  // byte 99, and 1000 samples use code 7 with 16 bits.
  if (bs_code == 0) bs_code = blocksize <= 256 ? 6 : 7;
  if (bs_code == 6 && blocksize > 256) throw std::invalid_argument("block size code 6 holds at most 256");
  unsigned sr_code = 0;
  for (unsigned c = 1; c < 12; ++c)
    if (kRateCodes[c] == p.rate) sr_code = c;
  if (p.samplerate_code >= 0) {
    sr_code = static_cast<unsigned>(p.samplerate_code);
  } else if (sr_code == 0) {
    // Rates outside the table go to the first form that holds them: 37000 is stored as 37 kHz,
    // 11025 in Hz, 352800 as 35280 tens of Hz. Code 0 remains for the rest and refers to
    // STREAMINFO.
    sr_code = (p.rate % 1000 == 0 && p.rate / 1000 < 256) ? 12 : (p.rate < 65536 ? 13 : (p.rate % 10 == 0 ? 14 : 0));
  }
  b.put(bs_code, 4);
  b.put(sr_code, 4);
  // The reader expects 8, 9 and 10 for left/side, right/side and mid/side, so the enumerators have
  // to be numbered 1, 2 and 3 in that order.
  b.put(f.channels == assignment::independent ? p.channels - 1 : 7 + static_cast<unsigned>(f.channels), 4);
  // A width that is not in the table keeps code 0, which leaves it to STREAMINFO; 32 bits is such
  // a case here.
  unsigned ss_code = 0;
  const unsigned kSizes[8] = {0, 8, 12, 0, 16, 20, 24, 0};
  for (unsigned c = 1; c < 8; ++c)
    if (kSizes[c] == p.bps) ss_code = c;
  if (p.bps_code >= 0) ss_code = static_cast<unsigned>(p.bps_code);
  b.put(ss_code, 3);
  b.put(0, 1);
  // The order is fixed by the format: coded number, explicit block size, explicit rate, then the
  // CRC-8.
  b.utf8(number);
  if (bs_code == 6) b.put(blocksize - 1, 8);
  if (bs_code == 7) b.put(blocksize - 1, 16);
  if (sr_code == 12) b.put(p.rate / 1000, 8);
  if (sr_code == 13) b.put(p.rate, 16);
  if (sr_code == 14) b.put(p.rate / 10, 16);
  // The header fills whole bytes at this point, so b.out holds all of it and no bits are pending.
  b.put(crc8(b.out.data(), b.out.size()), 8);

  // Working in 64 bits lets the sums and differences of 32-bit samples stay exact.
  std::vector<std::vector<int64_t>> ch(p.channels, std::vector<int64_t>(blocksize));
  for (unsigned c = 0; c < p.channels; ++c)
    for (uint32_t i = 0; i < blocksize; ++i) ch[c][i] = pcm[c][start + i];
  std::vector<unsigned> widths(p.channels, p.bps);
  if (f.channels != assignment::independent) {
    if (p.channels != 2) throw std::invalid_argument("stereo decorrelation needs two channels");
    for (uint32_t i = 0; i < blocksize; ++i) {
      // Both samples are copied first because the channels are overwritten in place. For 7 and 4,
      // mid is 11 >> 1 = 5 and side is 3; the lost low bit of the sum can be recovered from the
      // side.
      const int64_t l = ch[0][i], r = ch[1][i];
      switch (f.channels) {
        case assignment::left_side: ch[1][i] = l - r; break;
        case assignment::right_side: ch[0][i] = l - r; break;
        case assignment::mid_side:
          ch[0][i] = (l + r) >> 1;
          ch[1][i] = l - r;
          break;
        default: break;
      }
    }
    // The channel that holds the difference needs one more bit than the stream's samples.
    widths[f.channels == assignment::right_side ? 0 : 1]++;
  }
  for (unsigned c = 0; c < p.channels; ++c) {
    // A setting for this particular channel takes precedence over the one shared by the whole
    // frame.
    const subframe_spec &s = c < f.per_channel.size() ? f.per_channel[c] : f.sub;
    subframe_spec used = s;
    if (s.kind == subframe_kind::constant) {
      for (uint32_t i = 1; i < blocksize; ++i)
        if (ch[c][i] != ch[c][0]) throw std::invalid_argument("CONSTANT subframe of a varying channel");
    }
    // A block shorter than the predictor order has too few samples for the warm-up, which happens
    // easily with a short last block, so it is stored verbatim.
    if ((s.kind == subframe_kind::fixed || s.kind == subframe_kind::lpc) && s.order > blocksize)
      used.kind = subframe_kind::verbatim;
    write_subframe(b, ch[c], blocksize, widths[c], used);
  }
  // The CRC-16 covers whole bytes, so the padding has to be in place before it is computed.
  b.align();
  const uint16_t crc = crc16(b.out.data(), b.out.size());
  b.put(crc, 16);
  return b.out;
}

// The top bit of the first byte marks the last metadata block, and the 3-byte length counts the
// body only.
std::vector<uint8_t> block_bytes(unsigned type, bool last, const std::vector<uint8_t> &body) {
  std::vector<uint8_t> v;
  v.push_back(static_cast<uint8_t>((last ? 0x80 : 0) | (type & 0x7F)));
  be(v, body.size(), 3);
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

}  // namespace

// Each channel must be as long as the first, whose length sets the total. The lists of block sizes
// and frame settings must not be empty, since they are cycled by a modulo.
stream write(const params &p, const std::vector<std::vector<int32_t>> &pcm) {
  if (p.channels < 1 || p.channels > 8 || pcm.size() != p.channels) throw std::invalid_argument("channels");
  if (p.bps < 1 || p.bps > 32) throw std::invalid_argument("bits per sample");
  const size_t total = pcm[0].size();
  stream s;
  uint32_t min_bs = 0xFFFFFFFF, max_bs = 0, min_fs = 0xFFFFFFFF, max_fs = 0;
  size_t at = 0;
  uint64_t frame_offset = 0;
  for (size_t fi = 0; at < total; ++fi) {
    uint32_t bs = p.block_sizes[fi % p.block_sizes.size()];
    const bool last = at + bs >= total;
    // The last block takes what is left: 10000 samples in blocks of 4096 give 4096, 4096 and 1808.
    if (last) bs = static_cast<uint32_t>(total - at);
    const uint64_t number = p.variable ? p.first_sample + at : fi;
    s.frames.push_back(frame_bytes(p, p.frames[fi % p.frames.size()], pcm, at, bs, number));
    // Counts from the first frame for now; the file position is added at the very end.
    s.frame_offsets.push_back(frame_offset);
    s.frame_first_sample.push_back(p.variable ? p.first_sample + at : at);
    frame_offset += s.frames.back().size();
    // A short final block is left out of the minimum and maximum unless it is the only one, so the
    // 4096, 4096, 1808 example reports 4096 for both.
    if (!last || fi == 0) {
      min_bs = std::min(min_bs, bs);
      max_bs = std::max(max_bs, bs);
    }
    min_fs = std::min<uint32_t>(min_fs, static_cast<uint32_t>(s.frames.back().size()));
    max_fs = std::max<uint32_t>(max_fs, static_cast<uint32_t>(s.frames.back().size()));
    at += bs;
  }
  if (s.frames.empty()) min_bs = max_bs = p.block_sizes[0], min_fs = max_fs = 0;
  // With a single fixed size, STREAMINFO gives that nominal size even when the only block is
  // shorter.
  if (!p.variable && p.block_sizes.size() == 1) min_bs = max_bs = p.block_sizes[0];
  if (p.md5) pcm_md5(pcm, p.bps, s.md5);

  std::vector<block> blocks;
  if (p.seek_points > 0 && !s.frames.empty()) {
    std::vector<uint64_t> samples, offsets;
    std::vector<uint32_t> sizes;
    for (unsigned k = 0; k < p.seek_points; ++k) {
      // Spreads the points evenly over the frames: 4 points over 10 frames land on frames 0, 2, 5
      // and 7. Asking for more points than frames repeats some.
      const size_t fi = s.frames.size() * k / p.seek_points;
      samples.push_back(s.frame_first_sample[fi]);
      // Seek offsets count from the first frame's first byte, so they must be taken before
      // frame_offsets is moved to positions in the file.
      offsets.push_back(s.frame_offsets[fi]);
      const uint64_t next = fi + 1 < s.frames.size() ? s.frame_first_sample[fi + 1] : p.first_sample + total;
      sizes.push_back(static_cast<uint32_t>(next - s.frame_first_sample[fi]));
    }
    blocks.push_back(seektable(samples, offsets, sizes));
  }
  blocks.insert(blocks.end(), p.metadata.begin(), p.metadata.end());

  std::vector<uint8_t> &out = s.bytes;
  if (p.id3) {
    // Each size byte of an ID3v2 tag carries 7 bits, so 2, 1 means 2 * 128 + 1 = 257.
    const uint8_t tag[10] = {'I', 'D', '3', 4, 0, 0, 0, 0, 2, 1};  // 257 bytes of tag body
    out.insert(out.end(), tag, tag + 10);
    out.insert(out.end(), 257, 0x20);
  }
  // With neither STREAMINFO nor other blocks the marker is left out as well, and the output holds
  // bare frames after any tag.
  if (p.streaminfo || !blocks.empty()) {
    out.insert(out.end(), {'f', 'L', 'a', 'C'});
    if (p.streaminfo) {
      bits si;
      si.put(min_bs, 16);
      si.put(max_bs, 16);
      si.put(min_fs == 0xFFFFFFFF ? 0 : min_fs, 24);
      si.put(max_fs, 24);
      si.put(p.rate, 20);
      si.put(p.channels - 1, 3);
      si.put(p.bps - 1, 5);
      // Zero is the format's way to say that the length is unknown.
      si.put(p.total_known ? total : 0, 36);
      for (uint8_t byte : s.md5) si.put(p.md5 ? byte : 0, 8);
      // STREAMINFO carries the last-block flag itself when no other block follows.
      s.streaminfo_block = block_bytes(0, blocks.empty(), si.out);
      out.insert(out.end(), s.streaminfo_block.begin(), s.streaminfo_block.end());
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      s.metadata_blocks.push_back(block_bytes(blocks[i].type, i + 1 == blocks.size(), blocks[i].body));
      out.insert(out.end(), s.metadata_blocks.back().begin(), s.metadata_blocks.back().end());
    }
  }
  const uint64_t audio_start = out.size();
  for (size_t i = 0; i < s.frames.size(); ++i) {
    // Turns the offsets into positions in s.bytes, counting any tag and all metadata.
    s.frame_offsets[i] += audio_start;
    out.insert(out.end(), s.frames[i].begin(), s.frames[i].end());
  }
  return s;
}

// Puts an already written stream into Ogg pages. It uses the separate pieces kept in the stream,
// so an ID3 tag in s.bytes does not come along.
std::vector<uint8_t> ogg_wrap(const stream &s, int32_t serial, uint64_t total_samples) {
  ogg::page_writer writer(static_cast<uint32_t>(serial));
  std::vector<uint8_t> first = {0x7F, 'F', 'L', 'A', 'C', 1, 0};
  // Counts the header packets after this first one, so STREAMINFO is not included.
  be(first, s.metadata_blocks.size(), 2);
  first.insert(first.end(), {'f', 'L', 'a', 'C'});
  first.insert(first.end(), s.streaminfo_block.begin(), s.streaminfo_block.end());
  writer.packet(first, 0);
  // Flushing here keeps the mapping header alone on the first page, and the second flush makes the
  // audio start on a fresh page.
  writer.flush();
  for (const auto &b : s.metadata_blocks) writer.packet(b, 0);
  writer.flush();
  for (size_t i = 0; i < s.frames.size(); ++i) {
    // The granule position of a frame is the sample number at its end, which is where the next
    // frame begins; the last one uses the caller's total.
    const uint64_t end = i + 1 < s.frames.size() ? s.frame_first_sample[i + 1] : total_samples;
    writer.packet(s.frames[i], static_cast<int64_t>(end), i + 1 == s.frames.size());
    writer.pageout();
  }
  writer.flush();
  std::vector<uint8_t> out;
  for (const auto &page : writer.take_pages()) out.insert(out.end(), page.begin(), page.end());
  return out;
}

block seektable(const std::vector<uint64_t> &samples, const std::vector<uint64_t> &offsets,
                const std::vector<uint32_t> &frame_samples) {
  // Each point takes 18 bytes: 8 for the first sample, 8 for the offset and 2 for the frame's
  // sample count. The three lists must have equal length.
  block b{3, {}};
  for (size_t i = 0; i < samples.size(); ++i) {
    be(b.body, samples[i], 8);
    be(b.body, offsets[i], 8);
    be(b.body, frame_samples[i], 2);
  }
  return b;
}

block vorbis_comment(const std::string &vendor, const std::vector<std::string> &comments) {
  block b{4, {}};
  // Lengths in this block are little-endian, unlike in the other metadata blocks: a 3-byte comment
  // starts with 03 00 00 00.
  le32(b.body, static_cast<uint32_t>(vendor.size()));
  b.body.insert(b.body.end(), vendor.begin(), vendor.end());
  le32(b.body, static_cast<uint32_t>(comments.size()));
  for (const auto &c : comments) {
    le32(b.body, static_cast<uint32_t>(c.size()));
    b.body.insert(b.body.end(), c.begin(), c.end());
  }
  return b;
}

block application(const std::string &id, const std::vector<uint8_t> &data) {
  block b{2, {}};
  // The id is copied without padding or cutting, so it has to be the 4 bytes the format reserves
  // for it.
  b.body.insert(b.body.end(), id.begin(), id.end());
  b.body.insert(b.body.end(), data.begin(), data.end());
  return b;
}

block padding(uint32_t bytes) { return block{1, std::vector<uint8_t>(bytes, 0)}; }

block picture(uint32_t type, const std::string &mime, const std::string &description, uint32_t width, uint32_t height,
              const std::vector<uint8_t> &data) {
  block b{6, {}};
  be(b.body, type, 4);
  be(b.body, mime.size(), 4);
  b.body.insert(b.body.end(), mime.begin(), mime.end());
  be(b.body, description.size(), 4);
  b.body.insert(b.body.end(), description.begin(), description.end());
  be(b.body, width, 4);
  be(b.body, height, 4);
  // The colour depth is fixed at 24 bits and the palette size at 0, whatever the image data holds.
  be(b.body, 24, 4);
  be(b.body, 0, 4);
  be(b.body, data.size(), 4);
  b.body.insert(b.body.end(), data.begin(), data.end());
  return b;
}

block cuesheet(const std::string &catalog, uint64_t lead_in, bool is_cd, const std::vector<cue_track> &tracks) {
  block b{5, {}};
  std::string mcn = catalog;
  // Pads a short catalog number with zero bytes to the fixed 128 and cuts a longer one.
  mcn.resize(128, '\0');
  b.body.insert(b.body.end(), mcn.begin(), mcn.end());
  be(b.body, lead_in, 8);
  b.body.push_back(is_cd ? 0x80 : 0);
  // Reserved bytes that share their first byte's place with nothing else; together with the flag
  // byte before them and the track count after them, the fixed part comes to 396 bytes.
  b.body.insert(b.body.end(), 258, 0);
  b.body.push_back(static_cast<uint8_t>(tracks.size()));
  for (const auto &t : tracks) {
    be(b.body, t.offset, 8);
    b.body.push_back(t.number);
    std::string isrc = t.isrc;
    isrc.resize(12, '\0');
    b.body.insert(b.body.end(), isrc.begin(), isrc.end());
    // The top bit is set for tracks that are not audio. The 13 reserved bytes follow, so a track
    // takes 36 bytes before its index points of 12 bytes each.
    b.body.push_back(t.audio ? 0 : 0x80);
    b.body.insert(b.body.end(), 13, 0);
    b.body.push_back(static_cast<uint8_t>(t.indices.size()));
    for (const auto &ix : t.indices) {
      be(b.body, ix.offset, 8);
      b.body.push_back(ix.number);
      b.body.insert(b.body.end(), 3, 0);
    }
  }
  return b;
}

// Processes the top bit first, starting from 0, so empty input gives 0. The single byte 0x01
// reaches the top after seven shifts, and the eighth leaves 0x07.
uint8_t crc8(const uint8_t *d, size_t n) {
  unsigned crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= d[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
  }
  return static_cast<uint8_t>(crc);
}

uint16_t crc16(const uint8_t *d, size_t n) {
  unsigned crc = 0;
  for (size_t i = 0; i < n; ++i) {
    // The byte enters at the top of the 16-bit register, so its highest bit is handled first; the
    // single byte 0x01 gives 0x8005.
    crc ^= static_cast<unsigned>(d[i]) << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return static_cast<uint16_t>(crc);
}

void md5(const uint8_t *data, size_t n, uint8_t out[16]) {
  static const uint32_t r[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                                 14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                 4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
  uint32_t k[64];
  // The round constants of MD5 are the first 32 bits of the fraction of |sin(i + 1)|, with the
  // angle in radians.
  for (int i = 0; i < 64; ++i) k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::vector<uint8_t> msg(data, data + n);
  // Padding is a one bit, zeros up to 56 bytes modulo 64, then the 8-byte length in bits, low byte
  // first. A message of 3 bytes fits in one block, while 56 bytes need two.
  msg.push_back(0x80);
  while (msg.size() % 64 != 56) msg.push_back(0);
  const uint64_t bitlen = static_cast<uint64_t>(n) * 8;
  for (int i = 0; i < 8; ++i) msg.push_back(static_cast<uint8_t>(bitlen >> (8 * i)));
  for (size_t off = 0; off < msg.size(); off += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
      w[i] = msg[off + 4 * i] | msg[off + 4 * i + 1] << 8 | msg[off + 4 * i + 2] << 16 |
             static_cast<uint32_t>(msg[off + 4 * i + 3]) << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // Every 16 steps the mixing function and the order in which the message words are used
      // change.
      switch (i / 16) {
        case 0:
          f = (b & c) | (~b & d);
          g = i;
          break;
        case 1:
          f = (d & b) | (~d & c);
          g = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          g = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          g = (7 * i) % 16;
          break;
      }
      const uint32_t t = d;
      d = c;
      c = b;
      // Needs the old a, so it comes before a is replaced; b is updated only after c has taken its
      // old value.
      const uint32_t x = a + f + k[i] + w[g];
      b = b + ((x << r[i]) | (x >> (32 - r[i])));
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (8 * j));
}

// Hashes the samples interleaved by channel, little-endian, sign-extended to whole bytes: at 12
// bits, -2 becomes FE FF. Reader and writer both use it, so their digests can be compared. All
// channels must be as long as the first.
void pcm_md5(const std::vector<std::vector<int32_t>> &pcm, unsigned bps, uint8_t out[16]) {
  const unsigned bytes = (bps + 7) / 8;
  std::vector<uint8_t> v;
  const size_t n = pcm.empty() ? 0 : pcm[0].size();
  v.reserve(n * pcm.size() * bytes);
  for (size_t i = 0; i < n; ++i)
    for (const auto &ch : pcm)
      for (unsigned k = 0; k < bytes; ++k) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(ch[i]) >> (8 * k)));
  md5(v.data(), v.size(), out);
}

std::vector<std::vector<int32_t>> test_signal(unsigned channels, size_t samples, unsigned bps, uint32_t seed,
                                              double fraction) {
  std::vector<std::vector<int32_t>> pcm(channels, std::vector<int32_t>(samples));
  // Largest positive sample of this width, 32767 at 16 bits.
  const double full = std::ldexp(1.0, static_cast<int>(bps) - 1) - 1;
  // The noise depends on the seed alone, so the same arguments give the same signal. The state
  // runs on from one channel to the next, which gives each its own noise.
  uint32_t state = seed * 2654435761u + 1;
  for (unsigned c = 0; c < channels; ++c) {
    for (size_t i = 0; i < samples; ++i) {
      state = state * 1664525u + 1013904223u;
      // Uses the upper 24 bits of the state and scales them to between -0.01 and 0.01.
      const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
      const double t = static_cast<double>(i);
      const double v = 0.6 * std::sin(t * 0.013 * (c + 1)) + 0.3 * std::sin(t * 0.171 + c) + noise;
      // The waves and the noise peak at no more than about 0.91, so clipping needs a fraction
      // above roughly 1.1. The clamp keeps the result within the sample width even then.
      pcm[c][i] = static_cast<int32_t>(std::lround(std::clamp(v * fraction, -1.0, 1.0) * full));
    }
  }
  return pcm;
}

}  // namespace testsupport::flac

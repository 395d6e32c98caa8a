// The test-side Vorbis writer: a crude but valid encoder (flat floor, quantised residue, codebooks of
// our own) and the Ogg framing of its packets into one-link, chained and multiplexed files.
#include "vorbis_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "corvel.h"
#include "ogg_page_writer.h"

namespace testsupport {
namespace {

constexpr int kClasses = 2;  // 0: silent partition, 1: coded in two stages
constexpr int kClassBookDim = 2;  // partitions per class word
constexpr int kLatticeEntries = 256;  // coarse and fine books
constexpr int kLatticeHalf = 128;
constexpr int kFloorValue = 255;  // with multiplier 1 the flat curve is exactly 1.0
constexpr int kFloorRangeBits = 8;
constexpr int kPartitionPerChannel = 8;
constexpr int32_t kQuantOffset = kLatticeHalf * kLatticeEntries + kLatticeHalf;  // 32896
constexpr int32_t kQuantMin = -kQuantOffset;
constexpr int32_t kQuantMax = kLatticeEntries * kLatticeEntries - 1 - kQuantOffset;

void write_bytes(oggpack *o, const std::string &s) {
  for (unsigned char c : s) oggpack_write(o, c, 8);
}

int ilog(uint32_t v) {
  int r = 0;
  while (v) {
    r++;
    v >>= 1;
  }
  return r;
}

// The codebook float format: mantissa (21 bits) x 2^(exponent - 788), sign in bit 31.
uint32_t pack_float(double v) {
  uint32_t sign = 0;
  if (v < 0) {
    sign = 0x80000000u;
    v = -v;
  }
  if (v == 0) return 0;
  int e = static_cast<int>(std::floor(std::log2(v)));
  auto mant = static_cast<uint32_t>(std::floor(std::ldexp(v, 20 - e) + 0.5));
  return sign | (static_cast<uint32_t>(e + 768) << 21) | mant;
}

// Canonical codewords: in entry order, each entry takes the smallest codeword of its length that is
// not prefix-related to one already given. Returned most-significant (first-sent) bit first.
std::vector<uint32_t> canonical_codewords(const std::vector<int> &lengths) {
  std::vector<uint32_t> words(lengths.size());
  std::vector<std::pair<uint32_t, int>> given;
  for (size_t e = 0; e < lengths.size(); e++) {
    int len = lengths[e];
    for (uint32_t c = 0; c < (1u << len); c++) {
      bool clash = false;
      for (auto [w, l] : given) {
        int m = std::min(l, len);
        if ((w >> (l - m)) == (c >> (len - m))) {
          clash = true;
          break;
        }
      }
      if (!clash) {
        words[e] = c;
        given.push_back({c, len});
        break;
      }
    }
  }
  return words;
}

void write_code(oggpack *o, uint32_t word, int len) {
  uint32_t rev = 0;
  for (int i = 0; i < len; i++) rev |= ((word >> i) & 1u) << (len - 1 - i);
  oggpack_write(o, rev, len);
}

struct book {
  std::vector<int> lengths;
  std::vector<uint32_t> words;
};

book book_of(std::vector<int> lengths) {
  std::vector<uint32_t> words = canonical_codewords(lengths);
  return book{std::move(lengths), std::move(words)};
}

const book &class_book() {
  static const book b = book_of(std::vector<int>(kClasses * kClasses, 2));
  return b;
}

// Zero costs one bit; the rest of the code is completed with one 8-bit and 254 9-bit words.
const book &coarse_book() {
  static const book b = [] {
    std::vector<int> lengths(kLatticeEntries, 9);
    lengths[kLatticeHalf] = 1;
    lengths[kLatticeHalf - 1] = 8;
    return book_of(std::move(lengths));
  }();
  return b;
}

const book &fine_book() {
  static const book b = book_of(std::vector<int>(kLatticeEntries, 8));
  return b;
}

void write_lattice_values(oggpack *o, double min, double delta) {
  oggpack_write(o, pack_float(min), 32);
  oggpack_write(o, pack_float(delta), 32);
  oggpack_write(o, 8 - 1, 4);  // value bits - 1
  oggpack_write(o, 0, 1);  // no sequence
  for (int e = 0; e < kLatticeEntries; e++) oggpack_write(o, static_cast<uint32_t>(e), 8);
}

std::vector<uint8_t> take(oggpack *o) {
  if (oggpack_writecheck(o) != 0) throw std::runtime_error("bit writer out of memory");
  const unsigned char *p = oggpack_get_buffer(o);
  std::vector<uint8_t> r(p, p + oggpack_bytes(o));
  oggpack_writeclear(o);
  return r;
}

std::vector<uint8_t> id_header(const vorbis_stream_params &p) {
  oggpack o;
  oggpack_writeinit(&o);
  oggpack_write(&o, 1, 8);
  write_bytes(&o, "vorbis");
  oggpack_write(&o, 0, 32);
  oggpack_write(&o, static_cast<uint32_t>(p.channels), 8);
  oggpack_write(&o, static_cast<uint32_t>(p.rate), 32);
  oggpack_write(&o, 0, 32);
  oggpack_write(&o, static_cast<uint32_t>(p.bitrate_nominal), 32);
  oggpack_write(&o, 0, 32);
  oggpack_write(&o, static_cast<uint32_t>(ilog(static_cast<uint32_t>(p.short_block - 1))), 4);
  oggpack_write(&o, static_cast<uint32_t>(ilog(static_cast<uint32_t>(p.long_block - 1))), 4);
  oggpack_write(&o, 1, 1);
  return take(&o);
}

std::vector<uint8_t> comment_header(const vorbis_stream_params &p) {
  oggpack o;
  oggpack_writeinit(&o);
  oggpack_write(&o, 3, 8);
  write_bytes(&o, "vorbis");
  oggpack_write(&o, static_cast<uint32_t>(p.vendor.size()), 32);
  write_bytes(&o, p.vendor);
  oggpack_write(&o, static_cast<uint32_t>(p.comments.size()), 32);
  for (const std::string &c : p.comments) {
    oggpack_write(&o, static_cast<uint32_t>(c.size()), 32);
    write_bytes(&o, c);
  }
  oggpack_write(&o, 1, 1);
  return take(&o);
}

std::vector<uint8_t> setup_header(const vorbis_stream_params &p) {
  oggpack o;
  oggpack_writeinit(&o);
  oggpack_write(&o, 5, 8);
  write_bytes(&o, "vorbis");
  oggpack_write(&o, 3 - 1, 8);  // three codebooks

  // Book 0: the class book, unordered, no values.
  oggpack_write(&o, 0x564342, 24);
  oggpack_write(&o, kClassBookDim, 16);
  oggpack_write(&o, kClasses * kClasses, 24);
  oggpack_write(&o, 0, 1);
  oggpack_write(&o, 0, 1);
  for (int l : class_book().lengths) oggpack_write(&o, static_cast<uint32_t>(l - 1), 5);
  oggpack_write(&o, 0, 4);

  // Book 1: coarse lattice, unordered lengths.
  oggpack_write(&o, 0x564342, 24);
  oggpack_write(&o, 1, 16);
  oggpack_write(&o, kLatticeEntries, 24);
  oggpack_write(&o, 0, 1);
  oggpack_write(&o, 0, 1);
  for (int l : coarse_book().lengths) oggpack_write(&o, static_cast<uint32_t>(l - 1), 5);
  oggpack_write(&o, 1, 4);
  const double coarse_delta = static_cast<double>(p.step) * kLatticeEntries;
  write_lattice_values(&o, -kLatticeHalf * coarse_delta, coarse_delta);

  // Book 2: fine lattice, in the ordered length form (one run of length 8).
  oggpack_write(&o, 0x564342, 24);
  oggpack_write(&o, 1, 16);
  oggpack_write(&o, kLatticeEntries, 24);
  oggpack_write(&o, 1, 1);
  oggpack_write(&o, 8 - 1, 5);
  oggpack_write(&o, kLatticeEntries, ilog(kLatticeEntries));
  oggpack_write(&o, 1, 4);
  write_lattice_values(&o, -kLatticeHalf * static_cast<double>(p.step), p.step);

  oggpack_write(&o, 0, 6);  // one time entry, 0
  oggpack_write(&o, 0, 16);

  oggpack_write(&o, 0, 6);  // one floor: type 1, no partitions
  oggpack_write(&o, 1, 16);
  oggpack_write(&o, 0, 5);
  oggpack_write(&o, 0, 2);  // multiplier 1
  oggpack_write(&o, kFloorRangeBits, 4);

  oggpack_write(&o, 0, 6);  // one residue: type 2
  oggpack_write(&o, 2, 16);
  oggpack_write(&o, 0, 24);
  oggpack_write(&o, static_cast<uint32_t>(p.channels * p.long_block / 2), 24);
  oggpack_write(&o, static_cast<uint32_t>(kPartitionPerChannel * p.channels - 1), 24);
  oggpack_write(&o, kClasses - 1, 6);
  oggpack_write(&o, 0, 8);  // class book
  oggpack_write(&o, 0, 3);  // class 0: no stages
  oggpack_write(&o, 0, 1);
  oggpack_write(&o, 3, 3);  // class 1: stages 0 and 1
  oggpack_write(&o, 0, 1);
  oggpack_write(&o, 1, 8);  // stage 0: coarse
  oggpack_write(&o, 2, 8);  // stage 1: fine

  oggpack_write(&o, 0, 6);  // one mapping: one submap, no coupling
  oggpack_write(&o, 0, 16);
  oggpack_write(&o, 0, 1);
  oggpack_write(&o, 0, 1);
  oggpack_write(&o, 0, 2);
  oggpack_write(&o, 0, 8);
  oggpack_write(&o, 0, 8);
  oggpack_write(&o, 0, 8);

  oggpack_write(&o, 2 - 1, 6);  // two modes: short, long
  for (int flag = 0; flag < 2; flag++) {
    oggpack_write(&o, static_cast<uint32_t>(flag), 1);
    oggpack_write(&o, 0, 16);
    oggpack_write(&o, 0, 16);
    oggpack_write(&o, 0, 8);
  }
  oggpack_write(&o, 1, 1);
  return take(&o);
}

bool is_long(const vorbis_stream_params &p, size_t k) {
  switch (p.pattern) {
    case block_pattern::long_only: return true;
    case block_pattern::short_only: return false;
    case block_pattern::mixed: return k % 5 != 2 && k % 5 != 3;
  }
  return true;
}

// The rising half of the power-complementary window for block size n, at i in [0, n/2).
double window_rise(int n, int i) {
  double s = std::sin((i + .5) / n * M_PI);
  return std::sin(M_PI / 2 * s * s);
}

// The analysis window of a block of size n between neighbours of sizes ln and rn.
std::vector<double> block_window(int n, int ln, int rn) {
  std::vector<double> w(n, 0.);
  const int lsz = std::min(ln, n), rsz = std::min(rn, n);
  const int lbegin = n / 4 - lsz / 4, rbegin = 3 * n / 4 - rsz / 4;
  for (int i = 0; i < n / 2; i++) {
    if (i < lbegin) w[i] = 0;
    else if (i < lbegin + lsz / 2) w[i] = window_rise(lsz, i - lbegin);
    else w[i] = 1;
  }
  for (int i = n / 2; i < n; i++) {
    if (i < rbegin) w[i] = 1;
    else if (i < rbegin + rsz / 2) w[i] = window_rise(rsz, rsz / 2 - 1 - (i - rbegin));
    else w[i] = 0;
  }
  return w;
}

// cos(2 pi / n (i + 1/2 + n/4)(k + 1/2)) for one block size, k-major.
const std::vector<float> &mdct_basis(int n) {
  static std::map<int, std::vector<float>> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  std::vector<float> t(static_cast<size_t>(n) * n / 2);
  for (int k = 0; k < n / 2; k++)
    for (int i = 0; i < n; i++)
      t[static_cast<size_t>(k) * n + i] = static_cast<float>(std::cos(2 * M_PI / n * (i + .5 + n / 4.) * (k + .5)));
  return cache.emplace(n, std::move(t)).first->second;
}

void validate(const vorbis_stream_params &p) {
  auto pow2 = [](int v) { return v >= 64 && v <= 8192 && (v & (v - 1)) == 0; };
  if (p.channels < 1 || p.channels > 8 || p.rate < 1 || !pow2(p.short_block) || !pow2(p.long_block) ||
      p.short_block > p.long_block || p.frames < 0)
    throw std::invalid_argument("unsupported writer parameters");
  if (!p.pcm.empty() && static_cast<int64_t>(p.pcm.size()) != p.frames * p.channels)
    throw std::invalid_argument("pcm size does not match frames x channels");
}

// The pages of one stream in order: the id header alone, then the other headers, then audio.
std::vector<std::vector<uint8_t>> stream_pages(const vorbis_stream_params &params) {
  std::vector<vorbis_packet> packets = encode_vorbis_packets(params);
  ogg::page_writer writer(static_cast<uint32_t>(params.serial));
  for (size_t i = 0; i < packets.size(); i++) {
    writer.packet(packets[i].data, packets[i].granulepos, packets[i].eos);
    // Audio begins on a fresh page; the headers end on their own.
    if (i == 0 || i == 2) {
      writer.flush();
    } else {
      writer.pageout();
    }
  }
  writer.flush();
  std::vector<std::vector<uint8_t>> pages = writer.take_pages();
  return pages;
}

}  // namespace

std::vector<float> test_signal(int channels, int64_t frames, int rate, uint32_t seed) {
  std::vector<float> pcm(static_cast<size_t>(frames * channels));
  uint32_t state = seed * 2654435761u + 1;
  for (int64_t t = 0; t < frames; t++) {
    for (int c = 0; c < channels; c++) {
      state = state * 1664525u + 1013904223u;
      double noise = (static_cast<double>(state >> 8) / (1 << 24) - .5) * .05;
      double f1 = 220. * (c + 1) + seed % 97, f2 = 3001. + 250. * c;
      double v = .25 * std::sin(2 * M_PI * f1 * t / rate) + .15 * std::sin(2 * M_PI * f2 * t / rate) + noise;
      pcm[static_cast<size_t>(t * channels + c)] = static_cast<float>(v);
    }
  }
  return pcm;
}

std::vector<float> input_pcm(const vorbis_stream_params &params) {
  if (!params.pcm.empty()) return params.pcm;
  return test_signal(params.channels, params.frames, params.rate, params.seed);
}

float expected_tolerance(const vorbis_stream_params &params) {
  // Each coefficient is off by at most step/2 and each output sample sums n/2 of them.
  return static_cast<float>(params.long_block / 2 * params.step / 2 + 1e-5);
}

namespace {

// Encodes the stream; with `reconstruction` also overlap-adds the quantised blocks the way a correct
// decoder does, giving the PCM the stream really carries (interleaved).
std::vector<vorbis_packet> encode(const vorbis_stream_params &params, std::vector<double> *reconstruction) {
  validate(params);
  const int ch = params.channels;
  const int64_t frames = params.frames;
  const std::vector<float> pcm = input_pcm(params);

  // Block centres: c[0] = 0, c[k+1] = c[k] + n[k]/4 + n[k+1]/4; the last block's centre reaches frames.
  std::vector<int> sizes;
  std::vector<int64_t> centres;
  sizes.push_back(is_long(params, 0) ? params.long_block : params.short_block);
  centres.push_back(0);
  while (centres.back() < frames) {
    size_t k = sizes.size();
    int n = is_long(params, k) ? params.long_block : params.short_block;
    centres.push_back(centres.back() + sizes.back() / 4 + n / 4);
    sizes.push_back(n);
  }

  std::vector<vorbis_packet> out;
  out.push_back({id_header(params), 0, false, true, 0});
  out.push_back({comment_header(params), 0, false, false, 1});
  out.push_back({setup_header(params), 0, false, false, 2});

  const int partition = kPartitionPerChannel * ch;
  const book &cb = class_book(), &coarse = coarse_book(), &fine = fine_book();
  for (size_t k = 0; k < sizes.size(); k++) {
    const int n = sizes[k];
    const int ln = k > 0 ? sizes[k - 1] : n;
    const int rn = k + 1 < sizes.size() ? sizes[k + 1] : n;
    const bool blockflag = is_long(params, k);
    const std::vector<double> w = block_window(n, blockflag ? ln : n, blockflag ? rn : n);
    const std::vector<float> &basis = mdct_basis(n);
    const int64_t start = centres[k] - n / 2;

    // Quantised coefficients, interleaved by channel as residue 2 codes them.
    std::vector<int32_t> q(static_cast<size_t>(ch) * n / 2);
    std::vector<bool> nonzero(ch, false);
    std::vector<float> x(n);
    for (int c = 0; c < ch; c++) {
      for (int i = 0; i < n; i++) {
        int64_t t = start + i;
        double v = (t >= 0 && t < frames) ? pcm[static_cast<size_t>(t * ch + c)] : 0.;
        x[i] = static_cast<float>(v * w[i]);
      }
      for (int j = 0; j < n / 2; j++) {
        const float *b = &basis[static_cast<size_t>(j) * n];
        // Independent partial sums keep the long dot product from serialising on one accumulator.
        float part[8] = {};
        for (int i = 0; i < n; i += 8)
          for (int u = 0; u < 8; u++) part[u] += x[i + u] * b[i + u];
        double acc = 0;
        for (float v : part) acc += v;
        double coef = acc * 4. / n;
        auto qi = static_cast<int32_t>(std::lround(coef / params.step));
        qi = std::clamp(qi, kQuantMin, kQuantMax);
        q[static_cast<size_t>(j) * ch + c] = qi;
        if (qi) nonzero[c] = true;
      }
    }

    oggpack o;
    oggpack_writeinit(&o);
    oggpack_write(&o, 0, 1);
    oggpack_write(&o, blockflag ? 1 : 0, 1);  // mode number: two modes, one bit
    if (blockflag) {
      oggpack_write(&o, k > 0 && is_long(params, k - 1) ? 1 : 0, 1);
      oggpack_write(&o, k + 1 < sizes.size() && is_long(params, k + 1) ? 1 : 0, 1);
    }
    bool any = false;
    for (int c = 0; c < ch; c++) {
      if (nonzero[c]) {
        oggpack_write(&o, 1, 1);
        oggpack_write(&o, kFloorValue, 8);
        oggpack_write(&o, kFloorValue, 8);
        any = true;
      } else {
        oggpack_write(&o, 0, 1);
      }
    }
    if (any) {
      const int parts = static_cast<int>(q.size()) / partition;
      std::vector<int> cls(parts, 0);
      for (int i = 0; i < parts; i++)
        for (int j = 0; j < partition; j++)
          if (q[static_cast<size_t>(i) * partition + j]) cls[i] = 1;
      for (int stage = 0; stage < 2; stage++) {
        for (int i = 0; i < parts; i += kClassBookDim) {
          if (stage == 0) {
            int entry = cls[i] * kClasses + (i + 1 < parts ? cls[i + 1] : 0);
            write_code(&o, cb.words[entry], cb.lengths[entry]);
          }
          for (int p = i; p < std::min(parts, i + kClassBookDim); p++) {
            if (!cls[p]) continue;
            for (int j = 0; j < partition; j++) {
              int32_t v = q[static_cast<size_t>(p) * partition + j] + kQuantOffset;
              if (stage == 0) write_code(&o, coarse.words[v >> 8], coarse.lengths[v >> 8]);
              else write_code(&o, fine.words[v & 0xff], fine.lengths[v & 0xff]);
            }
          }
        }
      }
    }
    const bool last = k + 1 == sizes.size();
    int64_t granule = last ? frames : centres[k];
    out.push_back({take(&o), granule, last, false, static_cast<int64_t>(3 + k)});

    if (reconstruction) {
      // Row by row over the basis, skipping zero coefficients: y = sum_j q_j basis_j.
      std::vector<double> y(n);
      for (int c = 0; c < ch; c++) {
        if (!nonzero[c]) continue;
        std::fill(y.begin(), y.end(), 0.);
        for (int j = 0; j < n / 2; j++) {
          const int32_t qj = q[static_cast<size_t>(j) * ch + c];
          if (!qj) continue;
          const float *b = &basis[static_cast<size_t>(j) * n];
          for (int i = 0; i < n; i++) y[i] += qj * static_cast<double>(b[i]);
        }
        for (int i = 0; i < n; i++) {
          int64_t t = start + i;
          if (t >= 0 && t < frames) (*reconstruction)[static_cast<size_t>(t * ch + c)] += y[i] * params.step * w[i];
        }
      }
    }
  }
  return out;
}

}  // namespace

std::vector<vorbis_packet> encode_vorbis_packets(const vorbis_stream_params &params) { return encode(params, nullptr); }

std::vector<float> expected_decode(const vorbis_stream_params &params) {
  std::vector<double> r(static_cast<size_t>(params.frames * params.channels), 0.);
  encode(params, &r);
  return std::vector<float>(r.begin(), r.end());
}

std::vector<uint8_t> write_vorbis_file(const vorbis_stream_params &params) {
  std::vector<uint8_t> bytes;
  for (const auto &page : stream_pages(params)) bytes.insert(bytes.end(), page.begin(), page.end());
  return bytes;
}

std::vector<uint8_t> write_chained_file(const std::vector<vorbis_stream_params> &links) {
  std::vector<uint8_t> bytes;
  for (const auto &link : links) {
    std::vector<uint8_t> one = write_vorbis_file(link);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

std::vector<uint8_t> write_multiplexed_file(const std::vector<vorbis_stream_params> &streams) {
  std::vector<std::vector<std::vector<uint8_t>>> pages;
  for (const auto &s : streams) pages.push_back(stream_pages(s));
  std::vector<uint8_t> bytes;
  for (auto &p : pages) bytes.insert(bytes.end(), p[0].begin(), p[0].end());
  for (size_t round = 1;; round++) {
    bool more = false;
    for (auto &p : pages) {
      if (round < p.size()) {
        bytes.insert(bytes.end(), p[round].begin(), p[round].end());
        more = true;
      }
    }
    if (!more) break;
  }
  return bytes;
}

}  // namespace testsupport

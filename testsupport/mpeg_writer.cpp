// Test-side MPEG audio encoder (Layers I and II) and system-stream muxer.
#include "mpeg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mpeg_audio_tables.h"
#include "msb_bits.h"

namespace mpegtest {

namespace {

using BitWriter = testsupport::msb_bits;

int version_index(const AudioParams &p) { return p.version; }

int rate_index(const AudioParams &p) {
  for (int i = 0; i < 3; ++i)
    if (mpegtab::sampling_hz(version_index(p), i) == p.rate) return i;
  throw std::runtime_error("no such sampling rate");
}

// The search runs from 1 to 14 because index 0 means free format and 15 is forbidden in the
// header's four-bit field.
int bitrate_index(const AudioParams &p) {
  for (int i = 1; i < 15; ++i)
    if (mpegtab::bitrate_kbps(p.version, p.layer, i) == p.kbps) return i;
  throw std::runtime_error("no such bit rate");
}

// Annex C analysis filterbank: 32 new samples in, 32 subband samples out.
class Analysis {
 public:
  Analysis() {
    for (int i = 0; i < 32; ++i)
      for (int k = 0; k < 64; ++k) m_[i][k] = std::cos((2 * i + 1) * (k - 16) * M_PI / 64.0);
    for (int i = 0; i < 512; ++i) {
      // The analysis window is the synthesis window over 32, with the sign of every odd block of 64 turned.
      c_[i] = mpegtab::kSynthesisWindow[i] / 32.0;
    }
  }
  // x_ holds the last 512 input samples, newest first, and survives between calls. Steps must
  // therefore follow the signal in order, with one Analysis object for each channel.
  void step(const double *in, double *out) {
    for (int i = 511; i >= 32; --i) x_[i] = x_[i - 32];
    for (int i = 31; i >= 0; --i) x_[i] = in[31 - i];
    double y[64];
    for (int i = 0; i < 64; ++i) {
      double s = 0;
      // Folds the 512 windowed samples into 64 sums, adding the eight that lie 64 apart, before
      // the cosine matrix turns them into 32 subbands.
      for (int j = 0; j < 8; ++j) s += c_[i + 64 * j] * x_[i + 64 * j];
      y[i] = s;
    }
    for (int i = 0; i < 32; ++i) {
      double s = 0;
      for (int k = 0; k < 64; ++k) s += m_[i][k] * y[k];
      out[i] = s;
    }
  }

 private:
  double x_[512] = {};
  double c_[512];
  double m_[32][64];
};

// Feeds the low `bits` bits of `value`, highest first, through the generator 0x8005. The caller
// passes the running value back in, so a field may be split over several calls with the same
// result.
uint16_t crc_update(uint16_t crc, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool top = ((crc >> 15) & 1) ^ ((value >> i) & 1);
    crc = uint16_t(crc << 1);
    if (top) crc ^= 0x8005;
  }
  return crc;
}

// The scale-factor index whose factor just covers `peak`.
int scale_index(double peak) {
  // The factors fall as the index rises, so the last match is the smallest factor that still
  // covers the peak. A peak above them all keeps index 0, and quantise then clamps the excess.
  int best = 0;
  for (int i = 0; i < 63; ++i)
    if (mpegtab::kScalefactor[i] >= peak) best = i;
  return best;
}

// Maps x in [-1, 1] to a code from 0 to steps - 1, with zero on the middle code. With 3 steps, x =
// 0 gives 2 / 2 = 1, while x = 1 gives 2.5, which rounds to 3 and is clamped to 2.
int quantise(double x, int steps) {
  const long code = std::lround((x * steps + (steps - 1)) / 2.0);
  return int(std::clamp<long>(code, 0, steps - 1));
}

}  // namespace

int channels_of(const AudioParams &p) { return p.mode == 3 ? 1 : 2; }

int samples_per_frame(const AudioParams &p) { return p.layer == 1 ? 384 : 1152; }

int frame_bytes(const AudioParams &p) {
  const int pad = p.padding ? 1 : 0;
  if (p.layer == 1) return (12000 * p.kbps / p.rate + pad) * 4;
  return 144000 * p.kbps / p.rate + pad;
}

std::vector<uint8_t> header_bytes(const AudioParams &p) {
  BitWriter w;
  w.put(0xFFF, 12);
  w.put(p.version == 0 ? 1 : 0, 1);
  w.put(4 - p.layer, 2);
  // The protection bit is inverted: 0 announces that a CRC word follows the header.
  w.put(p.crc ? 0 : 1, 1);
  w.put(bitrate_index(p), 4);
  w.put(rate_index(p), 2);
  w.put(p.padding ? 1 : 0, 1);
  w.put(0, 1);
  w.put(p.mode, 2);
  w.put(p.mode_extension, 2);
  w.put(0, 4);
  return w.bytes;
}

std::vector<uint8_t> encode_audio(const AudioParams &p, const std::vector<float> &pcm, int frames) {
  const int channels = channels_of(p);
  const int slots = p.layer == 1 ? 12 : 36;
  Analysis analysis[2];
  std::vector<uint8_t> out;
  size_t at = 0;
  const int alloc_id = [&] {
    if (p.layer == 1) return -1;
    if (p.version == 1) return int(mpegtab::kAllocLsf);
    const int per_channel = p.kbps / (channels == 2 ? 2 : 1);
    const int ri = rate_index(p);
    if (per_channel <= 48) return ri == 2 ? int(mpegtab::kAllocB2d) : int(mpegtab::kAllocB2c);
    if (per_channel <= 80 || ri == 1) return int(mpegtab::kAllocB2a);
    return int(mpegtab::kAllocB2b);
  }();
  const int sblimit = p.layer == 1 ? 32 : mpegtab::kLayer2Alloc[alloc_id].sblimit;
  // Subbands from jsbound up carry one allocation and one set of samples for both channels. Joint
  // stereo with extension 1 starts sharing at subband 8; plain stereo never shares. Single channel
  // uses 0, which also yields one set per subband.
  const int jsbound = p.mode == 3 ? 0 : p.mode == 1 ? std::min((p.mode_extension + 1) * 4, sblimit) : sblimit;
  for (int f = 0; f < frames; ++f) {
    // Subband samples of the frame.
    std::vector<double> sb(size_t(2) * slots * 32, 0.0);
    for (int s = 0; s < slots; ++s)
      for (int ch = 0; ch < channels; ++ch) {
        double in[32], o[32];
        for (int i = 0; i < 32; ++i) {
          const size_t k = (at + size_t(s) * 32 + i) * channels + ch;
          in[i] = k < pcm.size() ? pcm[k] : 0.0;
        }
        analysis[ch].step(in, o);
        for (int i = 0; i < 32; ++i) sb[(size_t(ch) * slots + s) * 32 + i] = o[i];
      }
    at += size_t(slots) * 32;
    auto sample = [&](int ch, int s, int band) { return sb[(size_t(ch) * slots + s) * 32 + band]; };

    const int bytes = frame_bytes(p);
    // What remains after the 32 header bits and the optional 16-bit CRC.
    const int budget = bytes * 8 - 32 - (p.crc ? 16 : 0);
    // Fixed allocation: the same allocation code in each of the lowest eight subbands, the largest that fits.
    const int used = std::min(sblimit, 8);
    int code = 0;
    // Counts the bits that code `c` in the lowest `bands` subbands would take. Allocation fields
    // are paid for in all subbands up to sblimit, even the empty ones. It has to match what is
    // written further down, or the chosen code could overflow the frame.
    auto cost = [&](int c, int bands) {
      long bits = 0;
      for (int band = 0; band < sblimit; ++band) {
        const int nbal = p.layer == 1 ? 4 : mpegtab::kLayer2Alloc[alloc_id].nbal[band];
        bits += nbal * (band < jsbound ? channels : 1);
        if (band >= bands || c == 0) continue;
        const int reads = band < jsbound ? channels : 1;
        const int cls = p.layer == 1 ? -1 : mpegtab::kLayer2Alloc[alloc_id].cls[band][std::min(c, (1 << nbal) - 1)];
        const int per = p.layer == 1 ? 12 * (c + 1)
                                     : 12 * mpegtab::kQuantBits[cls] * (mpegtab::kQuantGrouped[cls] ? 1 : 3);
        bits += long(channels) * (p.layer == 1 ? 6 : 2 + 18) + long(reads) * per;
      }
      return bits;
    };
    const int max_code = p.layer == 1 ? 14 : 15;
    // Tries the finest code first. If none fits, code stays 0 and the frame carries no samples.
    for (int c = max_code; c > 0; --c)
      if (cost(c, used) <= budget) {
        code = c;
        break;
      }
    BitWriter w;
    for (uint8_t b : header_bytes(p)) w.put(b, 8);
    // Holds the place of the CRC, which can only be computed once the allocation bits after it are
    // known.
    if (p.crc) w.put(0, 16);
    std::vector<int> alloc(static_cast<size_t>(sblimit));
    std::vector<int> cls(static_cast<size_t>(sblimit), -1);
    for (int band = 0; band < sblimit; ++band) {
      const int nbal = p.layer == 1 ? 4 : mpegtab::kLayer2Alloc[alloc_id].nbal[band];
      // Higher subbands may have narrower allocation fields, so the code is capped to what the
      // field can hold, just as in cost.
      alloc[band] = band < used ? std::min(code, (1 << nbal) - 1) : 0;
      if (p.layer == 2) cls[band] = mpegtab::kLayer2Alloc[alloc_id].cls[band][alloc[band]];
      for (int r = 0; r < (band < jsbound ? channels : 1); ++r) w.put(alloc[band], nbal);
    }
    if (p.layer == 2)
      for (int band = 0; band < sblimit; ++band)
        if (alloc[band] != 0)
          for (int ch = 0; ch < channels; ++ch) w.put(0, 2);  // three scale factors each
    // The CRC protects the bits up to here: allocation and, in Layer II, the scale-factor
    // selection, but not the scale factors themselves.
    const size_t crc_end = w.count();
    // Scale factors: per channel, per part (Layer II) of the subband's samples.
    const int parts = p.layer == 1 ? 1 : 3;
    const int per_part = slots / parts;
    std::vector<int> scf(size_t(2) * 32 * 3, 0);
    for (int band = 0; band < sblimit; ++band) {
      if (alloc[band] == 0) continue;
      for (int ch = 0; ch < channels; ++ch)
        for (int part = 0; part < parts; ++part) {
          double peak = 0;
          for (int s = part * per_part; s < (part + 1) * per_part; ++s) {
            peak = std::max(peak, std::fabs(sample(ch, s, band)));
            // A shared subband sends the mean of both channels, so the peak must cover that too.
            // With a single channel the second half of sb is zero, and the mean cannot exceed the
            // channel's own peak.
            if (band >= jsbound) peak = std::max(peak, std::fabs((sample(0, s, band) + sample(1, s, band)) / 2));
          }
          scf[(size_t(ch) * 32 + band) * 3 + part] = scale_index(peak);
          w.put(scf[(size_t(ch) * 32 + band) * 3 + part], 6);
        }
    }
    // Samples.
    auto steps_of = [&](int band) { return p.layer == 1 ? (2 << alloc[band]) - 1 : mpegtab::kQuantSteps[cls[band]]; };
    auto code_of = [&](int ch, int s, int band) {
      const int part = s / per_part;
      double x;
      if (band >= jsbound && channels == 2) {
        // Shared samples are scaled by the first channel's factor; its peak took in the mean, so
        // the quotient stays in the quantiser's range.
        x = (sample(0, s, band) + sample(1, s, band)) / 2 /
            mpegtab::kScalefactor[scf[(size_t(0) * 32 + band) * 3 + part]];
      } else {
        x = sample(ch, s, band) / mpegtab::kScalefactor[scf[(size_t(ch) * 32 + band) * 3 + part]];
      }
      return quantise(x, steps_of(band));
    };
    if (p.layer == 1) {
      for (int s = 0; s < 12; ++s)
        for (int band = 0; band < 32; ++band) {
          if (alloc[band] == 0) continue;
          for (int ch = 0; ch < (band < jsbound ? channels : 1); ++ch) w.put(code_of(ch, s, band), alloc[band] + 1);
        }
    } else {
      for (int g = 0; g < 12; ++g)
        for (int band = 0; band < sblimit; ++band) {
          if (alloc[band] == 0) continue;
          const int c = cls[band], n = mpegtab::kQuantSteps[c];
          for (int ch = 0; ch < (band < jsbound ? channels : 1); ++ch) {
            int v[3];
            for (int k = 0; k < 3; ++k) v[k] = code_of(ch, 3 * g + k, band);
            // A grouped triplet is one number in base n. With n = 3, the codes 2, 1, 0 become 2 +
            // 3 + 0 = 5, and the largest value is 26.
            if (mpegtab::kQuantGrouped[c]) w.put(v[0] + n * v[1] + n * n * v[2], mpegtab::kQuantBits[c]);
            else
              for (int k = 0; k < 3; ++k) w.put(v[k], mpegtab::kQuantBits[c]);
          }
        }
    }
    // Must come before the resize, which would silently cut off the excess bits.
    if (w.count() > size_t(bytes) * 8) throw std::runtime_error("allocation overflowed the frame");
    std::vector<uint8_t> frame = w.bytes;
    frame.resize(size_t(bytes), 0);
    if (p.crc) {
      uint16_t crc = 0xFFFF;
      crc = crc_update(crc, uint32_t(frame[2]) << 8 | frame[3], 16);
      // Bits 32 to 47 are the CRC word itself and are left out, so the run goes from the last two
      // header bytes straight to bit 48.
      for (size_t bit = 48; bit < crc_end; ++bit) crc = crc_update(crc, (frame[bit / 8] >> (7 - bit % 8)) & 1, 1);
      frame[4] = uint8_t(crc >> 8);
      frame[5] = uint8_t(crc);
    }
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// Channels beyond the end of `hz` start over from its first entry, so one frequency serves both
// channels. `hz` must not be empty.
std::vector<float> tone(int rate, int channels, size_t samples, const std::vector<double> &hz, double amplitude) {
  std::vector<float> out(samples * size_t(channels));
  for (size_t i = 0; i < samples; ++i)
    for (int ch = 0; ch < channels; ++ch)
      out[i * channels + ch] = float(amplitude * std::sin(2 * M_PI * hz[size_t(ch) % hz.size()] * double(i) / rate));
  return out;
}

namespace {

// Writes a 33-bit count of the 90 kHz clock in five bytes, split 3, 15 and 15 bits with a marker
// bit of 1 after each part. The count wraps at 2^33. One second with prefix 2 is 90000 and comes
// out as 21 00 05 BF 21 in hexadecimal.
void put_time(std::vector<uint8_t> &o, int prefix, double seconds) {
  const uint64_t t = uint64_t(std::llround(seconds * 90000.0)) & ((uint64_t(1) << 33) - 1);
  o.push_back(uint8_t(prefix << 4 | ((t >> 30) & 7) << 1 | 1));
  o.push_back(uint8_t(t >> 22));
  o.push_back(uint8_t(((t >> 15) & 0x7F) << 1 | 1));
  o.push_back(uint8_t(t >> 7));
  o.push_back(uint8_t((t & 0x7F) << 1 | 1));
}

void pack_header(std::vector<uint8_t> &o, double scr) {
  o.insert(o.end(), {0, 0, 1, 0xBA});
  put_time(o, 2, scr);
  // mux_rate 2500 x 50 bytes/s with its marker bits.
  const uint32_t rate = 2500;
  o.push_back(uint8_t(0x80 | (rate >> 15)));
  o.push_back(uint8_t(rate >> 7));
  o.push_back(uint8_t((rate & 0x7F) << 1 | 1));
}

}  // namespace

std::vector<uint8_t> mux_system(const std::vector<Packet> &packets, const MuxOptions &options) {
  std::vector<uint8_t> o;
  double scr = options.first_scr;
  pack_header(o, scr);
  if (options.system_header) {
    std::vector<uint8_t> ids;
    // Lists each stream once, in order of first appearance. Identifiers below 0xC0, such as the
    // padding stream 0xBE, are left out.
    for (const Packet &p : packets)
      if ((p.stream_id >= 0xC0) && std::find(ids.begin(), ids.end(), p.stream_id) == ids.end())
        ids.push_back(p.stream_id);
    const size_t length = 6 + 3 * ids.size();
    o.insert(o.end(), {0, 0, 1, 0xBB, uint8_t(length >> 8), uint8_t(length)});
    // rate bound small enough that its first byte is 0x80, then the bounds and flags.
    o.insert(o.end(), {0x80, 0x09, 0xC5, 0x04, 0xE1, 0xFF});
    for (uint8_t id : ids) o.insert(o.end(), {id, uint8_t(0xE0 | ((id & 0xF0) == 0xE0 ? 0x20 : 0x00)), 0x20});
  }
  int in_pack = 0;
  for (const Packet &p : packets) {
    // Checked before a packet rather than after it, so no empty pack trails the last one. With one
    // packet per pack and a step of 0.01, three packets get clock references 0, 0.01 and 0.02
    // after first_scr.
    if (in_pack == options.packets_per_pack) {
      scr += options.scr_step;
      pack_header(o, scr);
      in_pack = 0;
    }
    ++in_pack;
    std::vector<uint8_t> h(size_t(p.stuffing), 0xFF);
    if (p.stream_id == 0xBE) {
      // A padding stream carries no header fields.
    } else if (p.pts >= 0) {
      put_time(h, 2, p.pts);
    } else {
      // This byte stands in the place of the time stamp and says that there is none.
      h.push_back(0x0F);
    }
    // The length field covers stuffing and time stamp as well as payload, and has only 16 bits.
    const size_t length = h.size() + p.payload.size();
    if (length > 65535) throw std::runtime_error("packet too long");
    o.insert(o.end(), {0, 0, 1, p.stream_id, uint8_t(length >> 8), uint8_t(length)});
    o.insert(o.end(), h.begin(), h.end());
    o.insert(o.end(), p.payload.begin(), p.payload.end());
  }
  if (options.end_code) o.insert(o.end(), {0, 0, 1, 0xB9});
  return o;
}

// Only the first packet gets the time stamp. 2500 bytes at size 1000 make packets of 1000, 1000
// and 500; empty data makes none. `size` must be above zero, as the loop advances by it.
std::vector<Packet> packetize(uint8_t stream_id, const std::vector<uint8_t> &data, size_t size, double first_pts) {
  std::vector<Packet> out;
  for (size_t at = 0; at < data.size(); at += size) {
    Packet p;
    p.stream_id = stream_id;
    p.payload.assign(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + size)));
    if (at == 0) p.pts = first_pts;
    out.push_back(std::move(p));
  }
  return out;
}

std::string shared_data(const char *name) {
  // The relative paths are tried from the working directory upwards, and the first file that opens
  // wins.
  for (const char *dir : {"../shared/data/", "../../shared/data/", "../../../shared/data/", "../../../../shared/data/",
                          "/work/shared/data/"}) {
    std::ifstream in(std::string(dir) + name);
    if (in) {
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }
  }
  throw std::runtime_error(std::string("shared data file not found: ") + name);
}

// Only the first character of a line is tested, so an indented "#" or "[" counts as data. Rows
// ahead of the first section line get an empty section name.
void for_each_table_row(const std::string &text,
                        const std::function<void(const std::string &section, std::istringstream &fields)> &row) {
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    std::istringstream fields(line);
    row(section, fields);
  }
}

}  // namespace mpegtest

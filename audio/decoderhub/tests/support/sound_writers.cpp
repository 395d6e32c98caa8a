// Test-side writers of WAV, AIFF, AU, VOC and Shorten files; see sound_writers.h.
#include "support/sound_writers.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace soundwriters {

void put_text(bytes &b, const char *s) { b.insert(b.end(), s, s + strlen(s)); }

bytes counting(size_t n, uint8_t first, uint8_t step) {
  bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step + first);
  return b;
}

// The size leaves out the pad byte, which keeps the next chunk on an even offset.
static bytes chunk(const char *id, const bytes &body, bool big) {
  bytes b;
  put_text(b, id);
  big ? put_be32(b, static_cast<uint32_t>(body.size())) : put_le32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}
bytes riff_chunk(const char *id, const bytes &body) { return chunk(id, body, false); }
bytes iff_chunk(const char *id, const bytes &body) { return chunk(id, body, true); }

bytes wav_file(const std::vector<bytes> &chunks) {
  bytes body;
  put_text(body, "WAVE");
  for (const bytes &c : chunks) body.insert(body.end(), c.begin(), c.end());
  bytes b;
  put_text(b, "RIFF");
  put_le32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

bytes wav_fmt_pcm(int channels, uint32_t rate, int bits, uint16_t tag) {
  bytes f;
  // Bits round up to whole bytes: 12-bit stereo has 2 bytes a sample and an align of 4.
  const uint32_t align = static_cast<uint32_t>(channels * ((bits + 7) / 8));
  put_le16(f, tag);
  put_le16(f, static_cast<uint32_t>(channels));
  put_le32(f, rate);
  put_le32(f, rate * align);
  put_le16(f, align);
  put_le16(f, static_cast<uint32_t>(bits));
  return riff_chunk("fmt ", f);
}

bytes wav_fmt_adpcm(int channels, uint32_t rate, int block_align, int samples_per_block,
                    const std::vector<int16_t> &pairs) {
  bytes f;
  put_le16(f, 2);
  put_le16(f, static_cast<uint32_t>(channels));
  put_le32(f, rate);
  put_le32(f, rate * static_cast<uint32_t>(block_align) / static_cast<uint32_t>(samples_per_block));
  put_le16(f, static_cast<uint32_t>(block_align));
  put_le16(f, 4);
  // pairs is a flat list, two values to a coefficient pair, so its length must be even. Seven
  // pairs are 14 values, giving an extension of 4 + 28 = 32 bytes.
  put_le16(f, static_cast<uint32_t>(4 + 4 * pairs.size() / 2));
  put_le16(f, static_cast<uint32_t>(samples_per_block));
  put_le16(f, static_cast<uint32_t>(pairs.size() / 2));
  for (int16_t c : pairs) put_le16(f, static_cast<uint16_t>(c));
  return riff_chunk("fmt ", f);
}

bytes wav_pcm(int channels, uint32_t rate, int bits, const bytes &data) {
  return wav_file({wav_fmt_pcm(channels, rate, bits), riff_chunk("data", data)});
}

bytes extended80(uint32_t rate) {
  bytes b(10, 0);
  if (rate == 0) return b;
  // Finds the highest set bit, which becomes the explicit top bit of the mantissa. For 44100, e is
  // 15, the exponent is 16398 (0x400E) and the mantissa starts AC 44. Zero has no such bit and has
  // returned above.
  int e = 31;
  while (!(rate & (1u << e))) --e;
  const uint32_t exponent = 16383 + static_cast<uint32_t>(e);
  const uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - e);
  b[0] = static_cast<uint8_t>(exponent >> 8);
  b[1] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 8; ++i) b[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
  return b;
}

bytes aiff_file(const aiff_params &p) {
  const int bytes_per_sample = p.bits <= 8 ? 1 : 2;
  bytes comm;
  put_be16(comm, static_cast<uint32_t>(p.channels));
  put_be32(comm, static_cast<uint32_t>(p.data.size() / (bytes_per_sample * p.channels)));
  put_be16(comm, static_cast<uint32_t>(p.bits));
  bytes rate = extended80(p.rate);
  comm.insert(comm.end(), rate.begin(), rate.end());
  if (p.aifc) {
    put_text(comm, p.compression.c_str());
    comm.push_back(0);  // empty compression name, padded
    comm.push_back(0);
  }
  bytes ssnd;
  put_be32(ssnd, p.ssnd_offset);
  put_be32(ssnd, 0);
  // These filler bytes count in the chunk size and come before the samples, so a reader that
  // ignores the offset picks up 0xEE as sound.
  ssnd.insert(ssnd.end(), p.ssnd_offset, 0xEE);
  ssnd.insert(ssnd.end(), p.data.begin(), p.data.end());
  bytes body;
  put_text(body, p.aifc ? "AIFC" : "AIFF");
  const bytes c = iff_chunk("COMM", comm), s = iff_chunk("SSND", ssnd);
  if (p.ssnd_first) {
    body.insert(body.end(), s.begin(), s.end());
    body.insert(body.end(), c.begin(), c.end());
  } else {
    body.insert(body.end(), c.begin(), c.end());
    body.insert(body.end(), s.begin(), s.end());
  }
  bytes b;
  put_text(b, "FORM");
  put_be32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A header_size below 24 is still stored as given, but nothing is cut: the data then begins at
// byte 24.
bytes au_file(uint32_t encoding, uint32_t rate, uint32_t channels, const bytes &data, uint32_t header_size) {
  bytes b;
  put_text(b, ".snd");
  put_be32(b, header_size);
  put_be32(b, static_cast<uint32_t>(data.size()));
  put_be32(b, encoding);
  put_be32(b, rate);
  put_be32(b, channels);
  while (b.size() < header_size) b.push_back('a');
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

bytes voc_header() {
  bytes b;
  put_text(b, "Creative Voice File");
  b.push_back(0x1A);
  put_le16(b, 26);
  put_le16(b, 0x010A);
  // The last word checks the version: the complement of 0x010A plus 0x1234, kept to 16 bits, is
  // 0x1129.
  put_le16(b, 0x1129);
  return b;
}

bytes voc_block(uint8_t type, const bytes &body) {
  bytes b{type, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8),
          static_cast<uint8_t>(body.size() >> 16)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

bytes voc_file(const std::vector<bytes> &blocks) {
  bytes b = voc_header();
  for (const bytes &k : blocks) b.insert(b.end(), k.begin(), k.end());
  b.push_back(0);
  return b;
}

// Bits go in highest first and leave as big-endian 32-bit words; up to 31 of them wait in acc_
// until finish() pads the word.
void shn_bits::bits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    acc_ = acc_ << 1 | ((value >> i) & 1);
    if (++used_ == 32) {
      put_be32(out_, acc_);
      acc_ = 0;
      used_ = 0;
    }
  }
}

// The part of value above its low n bits is sent in unary, as that many zeros and a one, and the
// low bits follow. ucode(9, 2) gives 00 1 01. The n >= 32 tests avoid shifting a 32-bit value by
// its full width, which is undefined.
void shn_bits::ucode(uint32_t value, int n) {
  for (uint32_t high = n >= 32 ? 0 : value >> n; high > 0; --high) bits(0, 1);
  bits(1, 1);
  if (n > 0) bits(value & ((n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1)), n);
}

void shn_bits::scode(int32_t value, int n) {
  // The values 0, -1, 1, -2 fold to 0, 1, 2, 3, which keeps small residuals of either sign short.
  // The sign takes one bit, hence n + 1.
  const uint32_t folded = value >= 0 ? static_cast<uint32_t>(value) << 1 : (static_cast<uint32_t>(~value) << 1) | 1;
  ucode(folded, n + 1);
}

void shn_bits::header_uint(int version, uint32_t value, int n) {
  if (version == 0) {
    ucode(value, n);
    return;
  }
  // From version 1 on n is unused, and the value's own width goes first. 256 needs 9 bits, so 9 is
  // sent with n = 2 and then 256 with n = 9.
  int width = 0;
  while (width < 32 && (value >> width) != 0) ++width;
  ucode(static_cast<uint32_t>(width), 2);
  ucode(value, width);
}

bytes shn_bits::finish() {
  while (used_ != 0) bits(0, 1);
  return out_;
}

void shn_bits::stream_start(int version, int file_type, int channels, uint32_t rate, int block_size, int max_lpc,
                            int mean_blocks, int trailing_verbatim, int wave_channels) {
  header_uint(version, static_cast<uint32_t>(file_type), 4);
  header_uint(version, static_cast<uint32_t>(channels), 0);
  if (version > 0) {
    header_uint(version, static_cast<uint32_t>(block_size), 8);
    header_uint(version, static_cast<uint32_t>(max_lpc), 2);
    header_uint(version, static_cast<uint32_t>(mean_blocks), 0);
    header_uint(version, 0, 1);  // nothing skipped
  }
  const auto header_channels = static_cast<uint32_t>(wave_channels >= 0 ? wave_channels : channels);
  bytes wave;
  put_text(wave, "RIFF");
  put_le32(wave, 36);
  put_text(wave, "WAVEfmt ");
  put_le32(wave, 16);
  put_le16(wave, 1);
  put_le16(wave, header_channels);
  put_le32(wave, rate);
  put_le32(wave, rate * 2 * header_channels);
  put_le16(wave, 2 * header_channels);
  put_le16(wave, 16);
  put_text(wave, "data");
  put_le32(wave, 0);
  wave.insert(wave.end(), static_cast<size_t>(trailing_verbatim), 0x55);
  ucode(9, 2);
  ucode(static_cast<uint32_t>(wave.size()), 5);
  for (uint8_t b : wave) ucode(b, 8);
}

bytes shn_file(const shn_params &p) {
  const int block = p.version == 0 ? 256 : p.block_size;
  shn_bits w;
  w.stream_start(p.version, p.file_type, p.channels, p.rate, block, 0, 0, p.trailing_verbatim, p.wave_channels);
  if (p.bit_shift != 0) {
    w.ucode(6, 2);
    w.ucode(static_cast<uint32_t>(p.bit_shift), 2);
  }

  // Each channel's last sample carries over from block to block, starting at 0. Samples 100, 103,
  // 101 are sent as 100, 3, -2.
  std::vector<int32_t> previous(static_cast<size_t>(p.channels), 0);
  const size_t frames = p.samples.size() / static_cast<size_t>(p.channels);
  for (size_t start = 0; start < frames; start += static_cast<size_t>(block)) {
    for (int c = 0; c < p.channels; ++c) {
      w.ucode(1, 2);
      // Version 0 stores the width one higher than the n used for the residuals below; other
      // versions store it as is.
      w.ucode(static_cast<uint32_t>(p.energy + (p.version == 0 ? 1 : 0)), 3);
      for (int i = 0; i < block; ++i) {
        // A full block is read every time, so a partial last block would index past the samples.
        const int32_t x = p.samples[(start + static_cast<size_t>(i)) * static_cast<size_t>(p.channels) + c];
        w.scode(x - previous[c], p.energy);
        previous[c] = x;
      }
    }
    if (start == 0 && p.mid_verbatim > 0) {
      w.ucode(9, 2);
      w.ucode(static_cast<uint32_t>(p.mid_verbatim), 5);
      for (int i = 0; i < p.mid_verbatim; ++i) w.ucode(0xA5, 8);
    }
  }
  w.ucode(4, 2);
  bytes out;
  put_text(out, "ajkg");
  out.push_back(static_cast<uint8_t>(p.version));
  bytes body = w.finish();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// G.711 mu-law, written from the standard's segment table: the biased magnitude's segment is the first
// whose end is above it.
uint8_t g711_ulaw(int16_t linear) {
  constexpr int kEnds[8] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
  const bool negative = linear < 0;
  // Widening to int first lets -32768 be negated. The clip at 32635 plus the bias is 32767, under
  // the last end, so the segment search stops.
  const int magnitude = std::min(negative ? -static_cast<int>(linear) : static_cast<int>(linear), 32635);
  const int biased = magnitude + 0x84;
  int segment = 0;
  while (biased >= kEnds[segment]) ++segment;
  // For 1000 the biased value is 1132, in segment 3, with mantissa 1; the byte is 0xFF - 0x31 =
  // 0xCE, which g711_ulaw_linear turns back into 988.
  const int mantissa = (biased >> (segment + 3)) & 0x0F;
  return static_cast<uint8_t>(0xFF - ((negative ? 0x80 : 0) + segment * 16 + mantissa));
}

int16_t g711_ulaw_linear(uint8_t byte) {
  const int code = 0xFF - byte;
  const int magnitude = ((2 * (code & 0x0F) + 33) << ((code >> 4) & 7)) * 4 - 0x84;
  return static_cast<int16_t>(code & 0x80 ? -magnitude : magnitude);
}

int shn_ulaw_code(uint8_t byte, int shift) {
  // The shifted value is not scaled back up: 0xCE is 988, or 123 in 13 bits, and shift 2 leaves
  // 30, which codes as 23 instead of 49.
  const int linear13 = g711_ulaw_linear(byte) >> 3;
  const auto dropped = static_cast<int16_t>((linear13 >> shift) * 8);
  return (0xFF - g711_ulaw(dropped)) & 0x7F;
}

int shn_ulaw_codes(int shift) {
  std::set<int> codes;
  // Bytes below 0x80 are the negative half. Several of them can merge into one code after a shift,
  // which the set counts once.
  for (int byte = 0; byte < 0x80; ++byte) codes.insert(shn_ulaw_code(static_cast<uint8_t>(byte), shift));
  return static_cast<int>(codes.size());
}

int32_t shn_ulaw_value(int file_type, int shift, uint8_t byte) {
  const int code = shn_ulaw_code(byte, shift);
  if (byte >= 0x80) return code;
  // Negative codes count down from the middle of the unused places, wrapping among the used ones.
  const int n = shn_ulaw_codes(shift);
  // % keeps the sign of the dividend, so adding n and reducing again brings the place into 0 to n
  // - 1. With shift 0, n is 128: code 1 has place 127, which is -1 in type 0 and -2 in type 8,
  // where -1 is taken by code 0.
  const int place = (((128 - n) / 2 - code) % n + n) % n;
  if (file_type == 0) return place - 128;
  if (code == 0) return -1;
  // Type 8 cannot name the bottom place, but the places past the used ones repeat them.
  return (place == 0 ? n : place) - 129;
}

}  // namespace soundwriters

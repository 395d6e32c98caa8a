// The test-side FLAC reader; see flac_reader.h. Written from RFC 9639 and RFC 3533 alone.
#include "flac_reader.h"

#include <cstring>
#include <stdexcept>

#include "flac_writer.h"
#include "ogg_page_writer.h"

namespace testsupport::flac {
namespace {

// Decodes native FLAC streams and takes Ogg FLAC apart for the tests. read() walks the metadata
// blocks, parses STREAMINFO from the first one, then calls read_frame at successive offsets; each
// frame's byte count gives the next offset, so frames must follow one another without a gap. One
// bit cursor runs through a frame from its header over its subframes to its CRC-16, and the
// samples land in the per-channel pcm shared by the frames. For Ogg input, ogg_pages, ogg_packets
// and ogg_unwrap run in that order and yield native bytes for read().
[[noreturn]] void fail(const std::string &why) { throw std::runtime_error(why); }

// Cursor that reads bits from the most significant end. It keeps a reference, so the vector must
// outlive it, and pos counts from the start of the whole vector, which makes byte() an absolute
// offset even when reading began at a later frame.
struct bits {
  const std::vector<uint8_t> &d;
  uint64_t pos = 0;  // in bits
  explicit bits(const std::vector<uint8_t> &data, uint64_t byte = 0) : d(data), pos(byte * 8) {}
  uint64_t u(unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (pos / 8 >= d.size()) fail("stream ends inside a field");
      v = (v << 1) | ((d[pos / 8] >> (7 - pos % 8)) & 1);
      ++pos;
    }
    return v;
  }
  // Two's complement field of n bits: 11101 in 5 bits reads as 29, its top bit is set, so the
  // result is 29 - 32 = -3. Width 0 returns early because the shift by n - 1 would wrap;
  // zero-width escaped partitions depend on that.
  int64_t s(unsigned n) {
    if (n == 0) return 0;
    const uint64_t v = u(n);
    return (v >> (n - 1)) & 1 ? static_cast<int64_t>(v) - (int64_t{1} << n) : static_cast<int64_t>(v);
  }
  // Counts the zeros before the next one bit and consumes that bit too, so 0001 gives 3. A run
  // that never ends is stopped by the bounds check in u().
  uint64_t unary() {
    uint64_t n = 0;
    while (u(1) == 0) ++n;
    return n;
  }
  bool aligned() const { return pos % 8 == 0; }
  uint64_t byte() const { return pos / 8; }
};

streaminfo_fields parse_streaminfo(const std::vector<uint8_t> &body) {
  // The fields below add up to 272 bits, exactly 34 bytes, so the cursor ends on the last bit of
  // the body.
  if (body.size() != 34) fail("STREAMINFO is not 34 bytes");
  bits b(body);
  streaminfo_fields si;
  si.min_blocksize = static_cast<uint32_t>(b.u(16));
  si.max_blocksize = static_cast<uint32_t>(b.u(16));
  si.min_framesize = static_cast<uint32_t>(b.u(24));
  si.max_framesize = static_cast<uint32_t>(b.u(24));
  si.sample_rate = static_cast<uint32_t>(b.u(20));
  // Channels and sample width are stored minus one: a stored 1 means stereo, a stored 15 means 16
  // bits.
  si.channels = static_cast<unsigned>(b.u(3)) + 1;
  si.bps = static_cast<unsigned>(b.u(5)) + 1;
  si.total_samples = b.u(36);
  for (auto &x : si.md5) x = static_cast<uint8_t>(b.u(8));
  return si;
}

// Appends blocksize - order residuals to out, partition by partition, and records in info which
// coding features it met.
void read_residual(bits &b, std::vector<int64_t> &out, uint32_t blocksize, unsigned order, subframe_info &info) {
  const unsigned method = static_cast<unsigned>(b.u(2));
  if (method > 1) fail("reserved residual coding method");
  info.rice2 = method == 1;
  const unsigned param_bits = info.rice2 ? 5 : 4;
  // The parameter with all bits set is no Rice parameter but announces raw fields, hence 15 for
  // 4-bit and 31 for 5-bit parameters.
  const unsigned escape = info.rice2 ? 31 : 15;
  info.partition_order = static_cast<unsigned>(b.u(4));
  const uint32_t partitions = 1u << info.partition_order;
  // Partitions must divide the block evenly and the first must hold at least the warm-up samples;
  // otherwise the unsigned n below would wrap. With 4096 samples and partition order 3 there are 8
  // partitions of 512, so any predictor order up to 32 fits.
  const bool fits = info.partition_order > 0
                        ? blocksize % partitions == 0 && (blocksize >> info.partition_order) >= order
                        : blocksize >= order;
  if (!fits) fail("partition order does not fit the block");
  for (uint32_t p = 0; p < partitions; ++p) {
    // The first partition is shorter because the warm-up samples it covers were already stored
    // ahead of the residual.
    const uint32_t n = (blocksize >> info.partition_order) - (p == 0 ? order : 0);
    const unsigned param = static_cast<unsigned>(b.u(param_bits));
    if (param == escape) {
      info.escaped = true;
      // A width of 0 is valid and means that the whole partition is zero, with no bits stored for
      // it.
      const unsigned width = static_cast<unsigned>(b.u(5));
      for (uint32_t i = 0; i < n; ++i) out.push_back(b.s(width));
    } else {
      if (param > info.max_parameter) info.max_parameter = param;
      for (uint32_t i = 0; i < n; ++i) {
        const uint64_t q = b.unary();
        // The quotient comes in unary, the low param bits follow, and the lowest bit of the result
        // carries the sign. With param 2, quotient 3 and low bits 01, folded is 13, which is odd
        // and unfolds to -6 - 1 = -7.
        const uint64_t folded = (q << param) | b.u(param);
        out.push_back(folded & 1 ? -static_cast<int64_t>(folded >> 1) - 1 : static_cast<int64_t>(folded >> 1));
      }
    }
  }
}

// Returns exactly blocksize samples at full scale. The caller passes the width of this channel,
// which is one bit more than the stream's for a side channel.
std::vector<int64_t> read_subframe(bits &b, uint32_t blocksize, unsigned bps, subframe_info &info) {
  if (b.u(1) != 0) fail("subframe padding bit set");
  const unsigned type = static_cast<unsigned>(b.u(6));
  // The count is stored in unary minus one: after the flag, the bits 01 mean 2 wasted bits.
  if (b.u(1)) info.wasted = static_cast<unsigned>(b.unary()) + 1;
  if (info.wasted >= bps) fail("wasted bits exceed the width");
  // From here on, warm-up and raw samples are read at the reduced width; the removed low zeros
  // come back at the end of the function.
  bps -= info.wasted;
  info.bps = bps;
  std::vector<int64_t> x;
  x.reserve(blocksize);
  if (type == 0) {
    info.kind = 0;
    x.assign(blocksize, b.s(bps));
  } else if (type == 1) {
    info.kind = 1;
    for (uint32_t i = 0; i < blocksize; ++i) x.push_back(b.s(bps));
  } else if (type >= 8 && type <= 12) {
    info.kind = 2;
    info.order = type - 8;
    if (info.order > blocksize) fail("fixed order beyond the block");
    for (unsigned i = 0; i < info.order; ++i) x.push_back(b.s(bps));
    std::vector<int64_t> r;
    read_residual(b, r, blocksize, info.order, info);
    // Each row lists the taps from the newest sample backwards. At order 2 the samples 10 and 13
    // predict 2 * 13 - 10 = 16, and a residual of -1 restores 15, which then feeds the next
    // prediction.
    static const int64_t coeff[5][4] = {{0}, {1}, {2, -1}, {3, -3, 1}, {4, -6, 4, -1}};
    for (int64_t e : r) {
      int64_t pred = 0;
      const size_t n = x.size();
      for (unsigned j = 0; j < info.order; ++j) pred += coeff[info.order][j] * x[n - 1 - j];
      x.push_back(pred + e);
    }
  } else if (type >= 32) {
    info.kind = 3;
    // Types 32 to 63 stand for orders 1 to 32.
    info.order = type - 31;
    if (info.order > blocksize) fail("lpc order beyond the block");
    for (unsigned i = 0; i < info.order; ++i) x.push_back(b.s(bps));
    info.precision = static_cast<unsigned>(b.u(4)) + 1;
    // The field stores precision minus one, so only the code 15 reaches 16, and the format forbids
    // it.
    if (info.precision == 16) fail("invalid coefficient precision");
    info.shift = static_cast<int>(b.s(5));
    if (info.shift < 0) fail("negative shift");
    std::vector<int64_t> q;
    for (unsigned i = 0; i < info.order; ++i) q.push_back(b.s(info.precision));
    std::vector<int64_t> r;
    read_residual(b, r, blocksize, info.order, info);
    for (int64_t e : r) {
      int64_t pred = 0;
      const size_t n = x.size();
      for (unsigned j = 0; j < info.order; ++j) pred += q[j] * x[n - 1 - j];
      // The shift rounds towards minus infinity, so -5 >> 1 is -3. The encoder has to round the
      // same way or the samples drift apart.
      x.push_back((pred >> info.shift) + e);
    }
  } else {
    fail("reserved subframe type");
  }
  // Multiplying puts the wasted zero bits back and also works for negative samples: -3 with 2
  // wasted bits becomes -12.
  for (auto &v : x) v *= int64_t{1} << info.wasted;
  return x;
}

// Indexed by the 4-bit header code. Codes 0, 6 and 7 are dealt with in read_frame before the table
// is used, so their zeros are not taken as sizes.
const uint32_t kBlockSizes[16] = {0, 192, 576, 1152, 2304, 4608, 0, 0, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
const uint32_t kRates[12] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
const unsigned kDepths[8] = {0, 8, 12, 0, 16, 20, 24, 32};

// Decodes the frame that starts at byte offset at and appends its samples to pcm, which must
// already have one vector per channel. The samples are appended only after both CRCs have matched.
frame_info read_frame(const std::vector<uint8_t> &d, uint64_t at, const streaminfo_fields &si,
                      std::vector<std::vector<int32_t>> &pcm) {
  bits b(d, at);
  frame_info f;
  f.offset = at;
  // The 15 bits take in the 14-bit sync and the zero after it; the next bit tells fixed from
  // variable block size.
  if (b.u(15) != 0x7FFC) fail("no frame sync");
  f.variable = b.u(1) == 1;
  const unsigned bs_code = static_cast<unsigned>(b.u(4));
  const unsigned rate_code = static_cast<unsigned>(b.u(4));
  f.assignment = static_cast<unsigned>(b.u(4));
  const unsigned depth_code = static_cast<unsigned>(b.u(3));
  if (b.u(1) != 0) fail("frame header reserved bit");
  // The coded number: a UTF-8-like sequence of up to 7 bytes.
  uint64_t lead = b.u(8);
  unsigned extra = 0;
  if ((lead & 0x80) == 0) {
    f.number = lead;
  } else {
    // Each one bit after the top one announces a continuation byte, and the bits below the first
    // zero begin the number. For C2 80, extra is 1, the lead leaves 2, and (2 << 6) | 0 gives 128.
    // A lead of 0x80 or 0xFF is refused by the check on extra.
    unsigned mask = 0x40;
    while (lead & mask) {
      ++extra;
      mask >>= 1;
    }
    if (extra == 0 || extra > 6) fail("bad coded number");
    f.number = lead & (mask - 1);
    for (unsigned i = 0; i < extra; ++i) {
      const uint64_t c = b.u(8);
      if ((c & 0xC0) != 0x80) fail("bad coded number continuation");
      f.number = (f.number << 6) | (c & 0x3F);
    }
  }
  if (bs_code == 0) fail("reserved block size code");
  // Explicit sizes are stored minus one and follow the coded number, so they can only be read now,
  // before any explicit sample rate.
  if (bs_code == 6) f.blocksize = static_cast<uint32_t>(b.u(8)) + 1;
  else if (bs_code == 7) f.blocksize = static_cast<uint32_t>(b.u(16)) + 1;
  else f.blocksize = kBlockSizes[bs_code];
  // Code 0 keeps the STREAMINFO rate. Codes 12, 13 and 14 carry it in kHz, Hz and tens of Hz.
  uint32_t rate = si.sample_rate;
  if (rate_code >= 1 && rate_code <= 11) rate = kRates[rate_code];
  else if (rate_code == 12) rate = static_cast<uint32_t>(b.u(8)) * 1000;
  else if (rate_code == 13) rate = static_cast<uint32_t>(b.u(16));
  else if (rate_code == 14) rate = static_cast<uint32_t>(b.u(16)) * 10;
  else if (rate_code == 15) fail("invalid rate code");
  if (rate != si.sample_rate) fail("frame rate differs from STREAMINFO");
  // Must be computed before the stored CRC is read, while the cursor still marks the end of the
  // header. The header is a whole number of bytes, so byte() is exact.
  const uint8_t crc = crc8(d.data() + at, static_cast<size_t>(b.byte() - at));
  if (b.u(8) != crc) fail("frame header CRC-8");
  if (depth_code == 3) fail("reserved depth code");
  const unsigned bps = depth_code == 0 ? si.bps : kDepths[depth_code];
  if (bps != si.bps) fail("frame depth differs from STREAMINFO");
  if (f.assignment > 10) fail("reserved channel assignment");
  const unsigned channels = f.assignment < 8 ? f.assignment + 1 : 2;
  if (channels != si.channels) fail("frame channel count differs from STREAMINFO");
  std::vector<std::vector<int64_t>> ch;
  for (unsigned c = 0; c < channels; ++c) {
    // A difference of two samples needs one more bit: at 16 bits, -32768 - 32767 = -65535 only
    // fits in 17. The side signal is the second channel, except in right/side, where it comes
    // first.
    const bool side = (f.assignment == 8 && c == 1) || (f.assignment == 9 && c == 0) || (f.assignment == 10 && c == 1);
    subframe_info info;
    ch.push_back(read_subframe(b, f.blocksize, bps + (side ? 1 : 0), info));
    f.subframes.push_back(info);
  }
  while (!b.aligned())
    if (b.u(1) != 0) fail("frame padding bit set");
  const uint16_t crc_16 = crc16(d.data() + at, static_cast<size_t>(b.byte() - at));
  if (b.u(16) != crc_16) fail("frame CRC-16");
  f.bytes = static_cast<uint32_t>(b.byte() - at);
  for (uint32_t i = 0; i < f.blocksize; ++i) {
    int64_t l = ch[0][i], r = channels > 1 ? ch[1][i] : 0;
    if (f.assignment == 8) r = l - r;
    else if (f.assignment == 9) l = r + l;
    else if (f.assignment == 10) {
      // Halving dropped the low bit of left + right, but the side has the same parity and gives it
      // back. Mid 5 and side 3 rebuild the sum as 11, so left is (11 + 3) / 2 = 7 and right is (11
      // - 3) / 2 = 4.
      const int64_t mid = (l * 2) | (r & 1), side = r;
      l = (mid + side) >> 1;
      r = (mid - side) >> 1;
    }
    if (f.assignment >= 8) {
      ch[0][i] = l;
      ch[1][i] = r;
    }
  }
  // The limits follow the stream's width, not the wider side width: -32768 to 32767 at 16 bits.
  // The check also makes the cast to int32_t lossless.
  const int64_t hi = (int64_t{1} << (bps - 1)) - 1, lo = -hi - 1;
  for (unsigned c = 0; c < channels; ++c) {
    for (int64_t v : ch[c]) {
      if (v < lo || v > hi) fail("decoded sample outside the stream's width");
      pcm[c].push_back(static_cast<int32_t>(v));
    }
  }
  return f;
}

}  // namespace

decoded_stream read(const std::vector<uint8_t> &d) {
  decoded_stream out;
  // The marker has to be the very first bytes, so a stream with an ID3 tag in front is refused.
  if (d.size() < 4 || memcmp(d.data(), "fLaC", 4) != 0) fail("no fLaC marker");
  uint64_t at = 4;
  for (bool last = false; !last;) {
    if (at + 4 > d.size()) fail("stream ends inside metadata");
    metadata_block m;
    m.offset = at;
    m.is_last = (d[at] & 0x80) != 0;
    m.type = d[at] & 0x7F;
    // The length is big-endian and does not count the 4 header bytes.
    const uint32_t len = (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
    if (m.type == 127) fail("invalid metadata type");
    if (at + 4 + len > d.size()) fail("metadata block runs past the end");
    m.body.assign(d.begin() + static_cast<long>(at + 4), d.begin() + static_cast<long>(at + 4 + len));
    at += 4 + len;
    last = m.is_last;
    if (out.metadata.empty() && m.type != 0) fail("first block is not STREAMINFO");
    out.metadata.push_back(std::move(m));
  }
  // The loop above stores at least one block and insists that the first has type 0, so metadata[0]
  // is STREAMINFO here.
  out.streaminfo = parse_streaminfo(out.metadata[0].body);
  out.audio_offset = at;
  out.pcm.resize(out.streaminfo.channels);
  while (at < d.size()) {
    out.frames.push_back(read_frame(d, at, out.streaminfo, out.pcm));
    at += out.frames.back().bytes;
  }
  // The digest of the decoded samples is stored beside the one from STREAMINFO; the two are not
  // compared here.
  pcm_md5(out.pcm, out.streaminfo.bps, out.md5);
  return out;
}

std::vector<ogg_page_view> ogg_pages(const std::vector<uint8_t> &d) {
  std::vector<ogg_page_view> pages;
  size_t at = 0;
  while (at < d.size()) {
    if (at + 27 > d.size() || memcmp(d.data() + at, "OggS", 4) != 0 || d[at + 4] != 0) fail("no Ogg page here");
    ogg_page_view p;
    p.offset = at;
    p.header_type = d[at + 5];
    uint64_t g = 0;
    // The granule position is little-endian, so the bytes are taken from the highest down. All
    // ones becomes -1 in the signed field.
    for (int i = 7; i >= 0; --i) g = (g << 8) | d[at + 6 + i];
    p.granule = static_cast<int64_t>(g);
    auto le32 = [&](size_t o) {
      return uint32_t{d[o]} | uint32_t{d[o + 1]} << 8 | uint32_t{d[o + 2]} << 16 | uint32_t{d[o + 3]} << 24;
    };
    p.serial = le32(at + 14);
    p.sequence = le32(at + 18);
    const uint32_t stored = le32(at + 22);
    const unsigned segments = d[at + 26];
    if (at + 27 + segments > d.size()) fail("page header runs past the end");
    size_t body = 0;
    for (unsigned i = 0; i < segments; ++i) {
      p.lacing.push_back(d[at + 27 + i]);
      body += d[at + 27 + i];
    }
    p.size = static_cast<uint32_t>(27 + segments + body);
    if (at + p.size > d.size()) fail("page body runs past the end");
    p.body.assign(d.begin() + static_cast<long>(at + 27 + segments), d.begin() + static_cast<long>(at + p.size));
    // A wrong page CRC is recorded and reading goes on, while a broken page layout throws.
    p.crc_ok = ogg::page_crc(d.data() + at, p.size) == stored;
    at += p.size;
    pages.push_back(std::move(p));
  }
  return pages;
}

std::vector<std::vector<uint8_t>> ogg_packets(const std::vector<ogg_page_view> &pages) {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> current;
  bool open = false;
  for (const ogg_page_view &p : pages) {
    // A packet left open by the previous page must be continued by this one, and a page must not
    // claim to continue a packet that was finished.
    if (((p.header_type & 1) != 0) != open) fail("continuation flag disagrees with the packet state");
    size_t at = 0;
    for (unsigned lace : p.lacing) {
      current.insert(current.end(), p.body.begin() + static_cast<long>(at),
                     p.body.begin() + static_cast<long>(at + lace));
      at += lace;
      // A lacing value of 255 means more follows, and anything smaller ends the packet. A packet
      // of 510 bytes is laced 255, 255, 0, so the zero matters.
      if (lace < 255) {
        packets.push_back(std::move(current));
        current.clear();
        open = false;
      } else {
        open = true;
      }
    }
  }
  if (open) fail("last packet unfinished");
  return packets;
}

ogg_flac ogg_unwrap(const std::vector<std::vector<uint8_t>> &packets) {
  if (packets.empty()) fail("no packets");
  const std::vector<uint8_t> &first = packets[0];
  // 51 bytes are the 0x7F byte, "FLAC", two version bytes, a 2-byte packet count, "fLaC", a 4-byte
  // block header and the 34 bytes of STREAMINFO.
  if (first.size() != 51 || first[0] != 0x7F || memcmp(first.data() + 1, "FLAC", 4) != 0 ||
      memcmp(first.data() + 9, "fLaC", 4) != 0)
    fail("first packet is not the Ogg FLAC mapping header");
  ogg_flac out;
  out.major = first[5];
  out.minor = first[6];
  out.header_packets = (unsigned{first[7]} << 8) | first[8];
  // Skipping the 9 mapping bytes makes the output start at "fLaC", and appending the other packets
  // unchanged gives a native stream.
  out.native.assign(first.begin() + 9, first.end());
  for (size_t i = 1; i < packets.size(); ++i) out.native.insert(out.native.end(), packets[i].begin(), packets[i].end());
  return out;
}

}  // namespace testsupport::flac

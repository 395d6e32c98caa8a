// Fuzz target: PCM of any values (NaN, infinities, 1e30 included) in chunks of any size through the test
// encoder set-up, with and without bitrate management; every packet must then decode.
// Input: [options: 1 byte: bit 0 stereo, bit 1 coupled, bit 2 managed, bit 3 64-sample short blocks]
// then records of [chunk: 1 byte, samples per channel = (value + 1) x 8][that many frames of 4-byte floats];
// bytes 0xff 0xff 0xff 0x7f and 0x00 0x00 0x80 0x7f in the stream are NaN and infinity as they stand.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lossycodec.h"
#include "vorbis_encoder_setup.h"

namespace {

constexpr size_t kMaxFrames = 1 << 16;

bool encode_and_check(const uint8_t *data, size_t size) {
  if (size < 1) return true;
  testsupport::encoder_setup_options o;
  const uint8_t opt = data[0];
  o.channels = opt & 1 ? 2 : 1;
  o.coupled = o.channels == 2 && (opt & 2);
  if (opt & 4) {
    o.avg_bitrate = 48000;
    o.max_bitrate = 64000;
    o.min_bitrate = 16000;
    o.reservoir_bits = 4000;
  }
  if (opt & 8) o.short_block = 64;

  vorbis_info vi;
  vorbis_dsp vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  if (!testsupport::setup_test_encoder(&vi, o) || vorbis_analysis_init(&vd, &vi) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_block_init(&vd, &vb);
  std::vector<testsupport::vorbis_packet> packets;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  ogg_packet h[3];
  bool ok = vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]) == 0;
  for (int i = 0; ok && i < 3; i++) {
    testsupport::vorbis_packet p;
    p.data.assign(h[i].packet, h[i].packet + h[i].bytes);
    p.bos = h[i].b_o_s;
    packets.push_back(p);
  }
  auto drain = [&] {
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      ok = vorbis_analysis(&vb, nullptr) == 0 && vorbis_bitrate_addblock(&vb) == 0;
      ogg_packet op;
      while (ok && vorbis_bitrate_flushpacket(&vd, &op)) {
        testsupport::vorbis_packet p;
        p.data.assign(op.packet, op.packet + op.bytes);
        p.granulepos = op.granulepos;
        p.eos = op.e_o_s;
        p.packetno = op.packetno;
        packets.push_back(p);
      }
    }
  };
  size_t pos = 1, frames = 0;
  while (ok && pos < size && frames < kMaxFrames) {
    const int n = (data[pos++] + 1) * 8;  // never 0, which would end the input
    float **buf = vorbis_analysis_buffer(&vd, n);
    if (!buf) {
      ok = false;
      break;
    }
    for (int i = 0; i < n; i++) {
      for (int c = 0; c < o.channels; c++) {
        float v = 0.f;
        if (pos + 4 <= size) {
          std::memcpy(&v, data + pos, 4);
          pos += 4;
        }
        buf[c][i] = v;
      }
    }
    ok = vorbis_analysis_wrote(&vd, n) == 0;
    frames += n;
    drain();
  }
  if (ok) ok = vorbis_analysis_wrote(&vd, 0) == 0;
  drain();
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  if (!ok) return false;

  int channels = 0;
  bool decoded = false;
  std::vector<float> out = testsupport::decode_packets(packets, &channels, &decoded);
  return decoded && channels == o.channels && out.size() == frames * o.channels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!encode_and_check(data, size)) __builtin_trap();
  return 0;
}

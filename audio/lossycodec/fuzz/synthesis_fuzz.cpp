// Fuzz target: three header packets, then audio packets through synthesis, overlap-add and output.
// Input: records of [length: 2 bytes LE][flags: 1 byte, bit 0 end of stream, bit 1 granule follows]
// [granule: 4 bytes LE, when flagged][length bytes of packet].
// A set-up that fails is tried again, as a file reader does on its next read: it must fail again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lossycodec.h"

namespace {

constexpr size_t kMaxPackets = 256;
constexpr int kSetUpAttempts = 2;

struct record {
  const uint8_t *data;
  int32_t bytes;
  bool eos;
  int64_t granule;
};

std::vector<record> split(const uint8_t *data, size_t size) {
  std::vector<record> out;
  size_t pos = 0;
  while (pos + 3 <= size && out.size() < kMaxPackets) {
    size_t len = data[pos] | (data[pos + 1] << 8);
    uint8_t flags = data[pos + 2];
    pos += 3;
    int64_t granule = -1;
    if (flags & 2) {
      if (pos + 4 > size) break;
      granule = static_cast<int64_t>(data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) |
                                     (static_cast<uint32_t>(data[pos + 3]) << 24));
      pos += 4;
    }
    if (len > size - pos) len = size - pos;
    out.push_back({data + pos, static_cast<int32_t>(len), (flags & 1) != 0, granule});
    pos += len;
  }
  return out;
}

ogg_packet as_packet(const record &r, int64_t number) {
  ogg_packet op{};
  op.packet = const_cast<unsigned char *>(r.data);
  op.bytes = r.bytes;
  op.b_o_s = number == 0;
  op.e_o_s = r.eos;
  op.granulepos = r.granule;
  op.packetno = number;
  return op;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<record> packets = split(data, size);
  if (packets.size() < 3) return 0;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  bool ok = true;
  for (int i = 0; i < 3 && ok; i++) {
    ogg_packet op = as_packet(packets[i], i);
    ok = vorbis_synthesis_headerin(&vi, &vc, &op) == 0;
  }
  vorbis_dsp vd;
  vorbis_block vb;
  bool ready = false;
  for (int attempt = 0; ok && !ready && attempt < kSetUpAttempts; attempt++)
    ready = vorbis_synthesis_init(&vd, &vi) == 0;
  if (ready) {
    vorbis_block_init(&vd, &vb);
    volatile float sink = 0;
    for (size_t i = 3; i < packets.size(); i++) {
      ogg_packet op = as_packet(packets[i], static_cast<int64_t>(i));
      vorbis_packet_blocksize(&vi, &op);
      if (vorbis_synthesis(&vb, &op) != 0) continue;
      if (vorbis_synthesis_blockin(&vd, &vb) != 0) continue;
      float **pcm;
      int n = vorbis_synthesis_pcmout(&vd, &pcm);
      for (int c = 0; c < vi.channels && n > 0; c++) sink = sink + pcm[c][0] + pcm[c][n - 1];
      vorbis_synthesis_read(&vd, n);
    }
    vorbis_synthesis_lapout(&vd, nullptr);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return 0;
}

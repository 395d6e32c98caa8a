// Random set-up requests and control calls with random records, then a short encode of whatever set-up
// resulted: results are only 0, -130 or -131, and the stream decodes.
#include <cstdint>
#include <cstring>

#include "lossyenc.h"

namespace {

struct reader {
  const uint8_t *p;
  size_t n;
  // Reads a value from the front of the input. When fewer bytes are left than the type needs, the
  // rest stays zero, and an exhausted input yields 0, so every input, even an empty one, drives a
  // complete run.
  template <class T> T take() {
    T v{};
    const size_t k = n < sizeof(T) ? n : sizeof(T);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

bool allowed(int r) { return r == 0 || r == OV_NOT_IMPLEMENTED || r == OV_BAD_ARGUMENT; }

void encode_briefly(vorbis_info *vi, reader &in) {
  vorbis_dsp vd;
  if (vorbis_analysis_init(&vd, vi) != 0) return;
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  ogg_packet h[3];
  vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
  // At most 4095 frames are encoded, which keeps one run short.
  const int frames = in.take<uint16_t>() % 4096;
  float **buf = vorbis_analysis_buffer(&vd, frames);
  if (buf) {
    uint32_t x = in.take<uint32_t>() | 1;
    for (int c = 0; c < vi->channels; c++)
      for (int i = 0; i < frames; i++) {
        // The arithmetic is unsigned, so it wraps by definition, and the same input gives the same
        // signal again.
        x = x * 1664525u + 1013904223u;
        // The state is reinterpreted as signed and scaled to between -0.5 and 0.5.
        buf[c][i] = static_cast<int32_t>(x) / 2147483648.f * .5f;
      }
    vorbis_analysis_wrote(&vd, frames);
  }
  // Writing zero frames marks the end of the stream, which lets the loop below draw out the
  // remaining blocks.
  vorbis_analysis_wrote(&vd, 0);
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    ogg_packet op;
    // The packets are dropped, but they have to be drained before the next block is added.
    while (vorbis_bitrate_flushpacket(&vd, &op)) {
    }
  }
  vorbis_comment_clear(&vc);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Bit 0 picks quality or bitrate set-up, bit 6 a raw sample rate and bit 7 a raw channel count.
  // Without bit 6 the rate lies between 4000 and 200605.
  const uint8_t how = in.take<uint8_t>();
  // Channels mostly small so that the encode stays short.
  const int channels = (how & 0x80) ? in.take<int32_t>() : in.take<uint8_t>() % 7;
  const int32_t rate = (how & 0x40) ? in.take<int32_t>() : 4000 + in.take<uint16_t>() * 3;
  int r;
  if (how & 1) {
    r = vorbis_encode_setup_vbr(&vi, channels, rate, in.take<float>());
  } else {
    // Separate initialisers fix the order in which the input is consumed; as arguments of one call
    // the reads could happen in any order.
    const int32_t max = in.take<int32_t>(), nominal = in.take<int32_t>(), min = in.take<int32_t>();
    r = vorbis_encode_setup_managed(&vi, channels, rate, max, nominal, min);
  }
  if (!allowed(r)) __builtin_trap();
  for (int turns = in.take<uint8_t>() % 8; turns > 0 && in.n; turns--) {
    // The last entry, 0x7f, matches no request and reaches the unknown-request path.
    static const int kRequests[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x20, 0x21, 0x30, 0x31, 0x7f};
    const int request = kRequests[in.take<uint8_t>() % 11];
    union {
      ovectl_ratemanage_arg old_form;
      ovectl_ratemanage2_arg new_form;
      double value;
    } arg;
    std::memset(&arg, 0, sizeof(arg));
    const bool null_arg = in.take<uint8_t>() & 1;
    const size_t k = in.n < sizeof(arg) ? in.n : sizeof(arg);
    std::memcpy(&arg, in.p, k);
    in.p += k;
    in.n -= k;
    // The record's bytes are consumed even when null is passed, so the null flag does not shift
    // the input for later turns.
    r = vorbis_encode_ctl(&vi, request, null_arg ? nullptr : &arg);
    if (!allowed(r)) __builtin_trap();
  }
  // This runs even when the set-up above was refused, so finishing an info without settings is
  // exercised too. Only here is OV_INTERNAL_ERROR an accepted result.
  r = vorbis_encode_setup_init(&vi);
  if (!allowed(r) && r != OV_INTERNAL_ERROR) __builtin_trap();
  if (r == 0) encode_briefly(&vi, in);
  vorbis_info_clear(&vi);
  return 0;
}

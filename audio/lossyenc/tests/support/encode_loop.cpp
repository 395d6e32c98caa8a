// The encode loop, the lossyfile decode and the synthetic signal of encode_loop.h.
#include "encode_loop.h"

#include <cmath>
#include <cstdio>

#include "lossyfile.h"
#include "vorbis_encoder_setup.h"

namespace lossyenc_test {
namespace {

// Copies the payload into the packet's own vector, because op.packet points into encoder storage
// that later calls reuse and that encode() clears before returning.
testsupport::vorbis_packet packet_of(const ogg_packet &op) {
  testsupport::vorbis_packet p;
  p.data.assign(op.packet, op.packet + op.bytes);
  p.granulepos = op.granulepos;
  p.eos = op.e_o_s != 0;
  p.bos = op.b_o_s != 0;
  p.packetno = op.packetno;
  return p;
}

}  // namespace

// channels must equal the count the set-up puts in the info, since it is both the interleaving
// stride of pcm and the index range of the analysis buffers. Both early returns leave out.ok false
// and packets empty.
encoded encode(const setup_fn &setup, int channels, const std::vector<float> &pcm, int chunk) {
  encoded out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  out.setup_result = setup(&vi);
  if (out.setup_result != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  out.nominal = vi.bitrate_nominal;
  vorbis_dsp vd;
  vorbis_block vb;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  bool ok = vorbis_analysis_init(&vd, &vi) == 0;
  if (!ok) {
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_block_init(&vd, &vb);
  ogg_packet h[3];
  ok = vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]) == 0;
  for (int i = 0; ok && i < 3; i++) out.packets.push_back(packet_of(h[i]));
  // Takes each finished block through analysis and the bit-rate manager, then collects packets
  // until none is ready. It shares ok with the chunk loop, so the first failure stops both.
  // audio_bytes leaves out the headers, pushed above.
  auto drain = [&] {
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      ok = vorbis_analysis(&vb, nullptr) == 0 && vorbis_bitrate_addblock(&vb) == 0;
      ogg_packet op;
      while (ok && vorbis_bitrate_flushpacket(&vd, &op)) {
        out.packets.push_back(packet_of(op));
        out.audio_bytes += op.bytes;
      }
    }
  };
  const int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
  for (int64_t done = 0; ok && done < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(chunk, frames - done));
    float **buf = vorbis_analysis_buffer(&vd, n);
    ok = buf != nullptr;
    for (int c = 0; ok && c < channels; c++)
      for (int i = 0; i < n; i++) buf[c][i] = pcm[(done + i) * channels + c];
    ok = ok && vorbis_analysis_wrote(&vd, n) == 0;
    done += n;
    drain();
  }
  // Writing zero frames marks the end of the input, so the last drain yields the tail and the
  // end-of-stream packet.
  ok = ok && vorbis_analysis_wrote(&vd, 0) == 0;
  drain();
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  out.ok = ok;
  return out;
}

decoded decode_with_lossyfile(std::vector<testsupport::vorbis_packet> &packets) {
  decoded out;
  std::vector<uint8_t> bytes = testsupport::ogg_stream_of(packets);
  FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!f) return out;
  ov_file vf;
  // A failed open leaves f with the caller, hence the fclose here; after a successful one vf owns
  // it.
  if (ov_open(f, &vf, nullptr, 0) != 0) {
    std::fclose(f);
    return out;
  }
  const vorbis_info *vi = ov_info(&vf, -1);
  out.channels = vi->channels;
  out.rate = vi->rate;
  out.pcm_total = ov_pcm_total(&vf, -1);
  bool ok = true;
  for (;;) {
    float **pcm;
    int link;
    const int32_t n = ov_read_float(&vf, &pcm, 4096, &link);
    if (n == 0) break;
    if (n < 0) {
      // A gap in the data also comes back negative and counts as a failure; samples read before it
      // stay in out.
      ok = false;
      break;
    }
    for (int32_t i = 0; i < n; i++)
      for (int c = 0; c < out.channels; c++) out.samples.push_back(pcm[c][i]);
  }
  ov_clear(&vf);  // closes f
  out.ok = ok;
  return out;
}

std::vector<float> music_like(int channels, int32_t rate, double seconds, uint32_t seed) {
  const int64_t frames = static_cast<int64_t>(seconds * rate);
  std::vector<float> pcm(frames * channels);
  uint32_t noise = seed * 2654435761u + 1;
  const double notes[] = {220, 277.18, 329.63, 440, 554.37, 659.25, 196, 246.94};
  // A note lasts a quarter of a second, so rate must be at least 4. At 44100 that is 11025 frames,
  // and frame 22050 starts note 2: 329.63 Hz in channel 0, 440 in channel 1.
  const int64_t note_len = rate / 4;
  for (int64_t i = 0; i < frames; i++) {
    const int64_t note = i / note_len;
    const double t = static_cast<double>(i % note_len) / rate;
    const double env = std::exp(-3 * t);
    for (int c = 0; c < channels; c++) {
      const double f0 = notes[(note + c) % 8] * (1 + .003 * std::sin(2 * M_PI * 5 * i / rate));
      double v = 0;
      // The weights 1, 1/4 to 1/36 sum to about 1.49, so with the .25 gain and .01 of noise a
      // sample stays below .39 in magnitude.
      for (int h = 1; h <= 6; h++) v += std::sin(2 * M_PI * f0 * h * i / rate + c) / (h * h);
      noise = noise * 1664525u + 1013904223u;
      const double n = (static_cast<int32_t>(noise) / 2147483648.0) * .01;
      pcm[i * channels + c] = static_cast<float>(.25 * env * v + n);
    }
  }
  return pcm;
}

}  // namespace lossyenc_test

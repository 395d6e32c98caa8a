// Benchmarks: the MDCT at block sizes 256 and 2048, the real FFT, and decoding 44.1 kHz stereo packets through
// synthesis, overlap-add and output, with the heap calls counted once the decoder is warm.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lossycodec.h"
#include "suite_bench.h"
#include "vorbis_writer.h"

// The C library's own allocator entries. The wrappers must forward to these, as calling malloc
// from inside malloc would recurse without end. This ties the benchmark to glibc.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
// Initialised statically, so allocations made before main are counted without trouble. Only
// differences between two readings are used.
long heap_calls = 0;
}

// Counting wrappers: every heap call of the process, the library's included, passes here.
extern "C" void *malloc(size_t n) {
  heap_calls++;
  return __libc_malloc(n);
}
// Obtaining memory is what counts as a heap call; free is not wrapped.
extern "C" void *calloc(size_t n, size_t m) {
  heap_calls++;
  return __libc_calloc(n, m);
}
extern "C" void *realloc(void *p, size_t n) {
  heap_calls++;
  return __libc_realloc(p, n);
}

namespace {

void bench_mdct(int n) {
  mdct_lookup l;
  mdct_init(&l, n);
  // Both buffers hold n values because they serve both directions: the backward transform turns n
  // / 2 coefficients into n samples, the forward one does the reverse.
  std::vector<float> in(n), out(n);
  for (int i = 0; i < n; i++) in[i] = static_cast<float>(std::sin(i * 0.37));
  double back = suite_bench::seconds_per_call([&] {
    mdct_backward(&l, in.data(), out.data());
    suite_bench::keep(out[1]);
  });
  double fwd = suite_bench::seconds_per_call([&] {
    mdct_forward(&l, in.data(), out.data());
    suite_bench::keep(out[1]);
  });
  std::string name = "mdct_backward_" + std::to_string(n);
  suite_bench::report(name.c_str(), back * 1e9, "ns");
  name = "mdct_forward_" + std::to_string(n);
  suite_bench::report(name.c_str(), fwd * 1e9, "ns");
  mdct_clear(&l);
}

void bench_drft(int n) {
  drft_lookup l;
  drft_init(&l, n);
  std::vector<float> data(n);
  for (int i = 0; i < n; i++) data[i] = static_cast<float>(std::cos(i * 0.11));
  double t = suite_bench::seconds_per_call([&] {
    drft_forward(&l, data.data());
    drft_backward(&l, data.data());
    // The transform pair is unscaled and multiplies the data by n. Without this step 640 points
    // would grow 640-fold per call and overflow a float after about fourteen calls. The scaling is
    // part of the reported time.
    for (float &v : data) v *= 1.f / n;
    suite_bench::keep(data[1]);
  });
  std::string name = "drft_forward_backward_" + std::to_string(n);
  suite_bench::report(name.c_str(), t * 1e9, "ns");
  drft_clear(&l);
}

// Holds only a reference to the packets, so the vector must outlive the decoder and stay unchanged
// while it is in use.
struct decoder {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp vd;
  vorbis_block vb;
  std::vector<testsupport::vorbis_packet> &packets;
  explicit decoder(std::vector<testsupport::vorbis_packet> &p) : packets(p) {
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    // The three header packets must be parsed in order before the synthesis state can be set up
    // from vi.
    for (int i = 0; i < 3; i++) {
      ogg_packet op = packet(i);
      vorbis_synthesis_headerin(&vi, &vc, &op);
    }
    vorbis_synthesis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
  }
  ~decoder() {
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
  // Wraps packet i without copying: the result points into the vector's own bytes.
  ogg_packet packet(size_t i) {
    ogg_packet op{};
    op.packet = packets[i].data.data();
    op.bytes = static_cast<int32_t>(packets[i].data.size());
    op.b_o_s = packets[i].bos;
    op.e_o_s = packets[i].eos;
    op.granulepos = packets[i].granulepos;
    op.packetno = packets[i].packetno;
    return op;
  }
  long run() {
    // Drops the overlap state of the previous run, so that one decoder can decode the same stream
    // again and again.
    vorbis_synthesis_restart(&vd);
    long samples = 0;
    float sink = 0;
    for (size_t i = 3; i < packets.size(); i++) {
      ogg_packet op = packet(i);
      // A packet that fails to decode contributes no block, and the loop goes on with the next
      // one.
      if (vorbis_synthesis(&vb, &op) == 0) vorbis_synthesis_blockin(&vd, &vb);
      float **pcm;
      int n = vorbis_synthesis_pcmout(&vd, &pcm);
      // The first block has nothing to overlap with and yields no samples, so the index n - 1
      // needs this guard. Reading channel 1 assumes a stereo stream.
      if (n > 0) sink += pcm[0][n - 1] + pcm[1][0];
      // Consumes all that was offered; samples left unread would be offered again after the next
      // packet.
      vorbis_synthesis_read(&vd, n);
      samples += n;
    }
    suite_bench::keep(sink);
    return samples;
  }
};

void bench_decode() {
  testsupport::vorbis_stream_params p;
  p.channels = 2;
  p.rate = 44100;
  p.frames = 10 * 44100;
  p.step = 1.f / 1024;
  p.pcm.resize(static_cast<size_t>(p.frames) * 2);
  for (int64_t t = 0; t < p.frames; t++)
    for (int c = 0; c < 2; c++) {
      double v = 0;
      // Eight partials per channel with falling level: channel 0 runs from 113 to 904 Hz, channel
      // 1 from 223 to 1784 Hz.
      for (int k = 1; k <= 8; k++) v += .05 / k * std::sin(2 * M_PI * (110. * k * (c + 1) + 3 * k) * t / p.rate);
      p.pcm[static_cast<size_t>(t * 2 + c)] = static_cast<float>(v);
    }
  std::vector<testsupport::vorbis_packet> packets = testsupport::encode_vorbis_packets(p);
  double bytes = 0;
  for (size_t i = 3; i < packets.size(); i++) bytes += packets[i].data.size();

  decoder d(packets);
  d.run();  // warm-up: the block arena settles at its peak
  long before = heap_calls;
  d.run();
  // The count for exactly one warm run, divided below by the number of audio packets.
  long per_run = heap_calls - before;
  double seconds = suite_bench::seconds_per_call([&] { suite_bench::keep(d.run()); }, 0.3, 3);
  suite_bench::report("decode_44k1_stereo_realtime", 10.0 / seconds, "x");
  suite_bench::report("decode_stream_bitrate", bytes * 8 / 10 / 1000, "kbit/s");
  suite_bench::report("decode_heap_calls_per_packet_warm", static_cast<double>(per_run) / (packets.size() - 3),
                      "calls");
}

}  // namespace

int main() {
  bench_mdct(256);
  bench_mdct(2048);
  bench_drft(640);
  bench_drft(2048);
  bench_decode();
  return 0;
}

// Benchmarks of the encoder's analysis with the test encoder set-up, per 2048-sample stereo block: the masks,
// the floor fit, the residue coding and the whole mapping 0 forward with one pass and with fifteen; the
// forward MDCT of 2048 as the reference; and whole encodes of 44.1 kHz stereo as times real time.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "backends.h"
#include "codec_internal.h"
#include "psy.h"
#include "suite_bench.h"
#include "vorbis_encoder_setup.h"

using namespace lossycodec;

namespace {

// Both the generated signal and the times-real-time figures use this rate, so the two stay
// consistent when it changes.
constexpr int kRate = 44100;

// A few seconds of something music-like: chords with vibrato, a little noise and soft plucks.
std::vector<float> music(int channels, int frames) {
  std::vector<float> pcm(static_cast<size_t>(frames) * channels);
  // A fixed seed gives the same noise on each run, so timings are comparable from run to run.
  std::mt19937 rng(4);
  std::normal_distribution<float> noise(0.f, .01f);
  const double notes[] = {220, 277.2, 329.6, 440, 554.4};
  for (int i = 0; i < frames; i++) {
    const double t = static_cast<double>(i) / kRate;
    // The envelope jumps back to 1 every half second and has decayed to e^-3, about .05, just
    // before, so the gain .5 + env swings between 1.5 and about .55 with a sharp onset.
    const double env = std::exp(-6 * std::fmod(t, .5));
    for (int c = 0; c < channels; c++) {
      double v = 0;
      // Channel 1 is tuned .2 % higher (440 Hz becomes 440.88 Hz), so the channels are related but
      // not equal. Five notes of .08 at a gain of at most 1.5 peak at .6, which leaves room for
      // the noise below full scale.
      for (int k = 0; k < 5; k++) v += .08 * std::sin(2 * M_PI * notes[k] * (1 + .002 * c) * t + std::sin(5 * t));
      pcm[static_cast<size_t>(i) * channels + c] = static_cast<float>(v * (.5 + env)) + noise(rng);
    }
  }
  return pcm;
}

// Owns the whole chain info, dsp, block. The later records keep addresses of the earlier ones (a
// cut block points at vd), so an encoder must stay where it was built and not be copied.
struct encoder {
  vorbis_info vi;
  vorbis_dsp vd;
  vorbis_block vb;
  explicit encoder(const testsupport::encoder_setup_options &o) {
    vorbis_info_init(&vi);
    testsupport::setup_test_encoder(&vi, o);
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
  }
  // Released in the reverse order of set-up: clearing the dsp state still reads counts from the
  // set-up that hangs off vi.
  ~encoder() {
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_info_clear(&vi);
  }
  // Feeds the signal until a long block between long blocks is cut.
  bool long_block(const std::vector<float> &pcm) {
    const int frames = static_cast<int>(pcm.size() / 2);
    for (int done = 0; done < frames; done += 1024) {
      float **buf = vorbis_analysis_buffer(&vd, 1024);
      for (int c = 0; c < 2; c++)
        for (int i = 0; i < 1024; i++) buf[c][i] = pcm[static_cast<size_t>(done + i) * 2 + c];
      vorbis_analysis_wrote(&vd, 1024);
      while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        // Skips the start of the stream; the first chunk that qualifies is at 20480. Returning
        // before vorbis_analysis leaves the block in vb with its samples as they were cut, which
        // is what bench_forward saves.
        if (done > 20000 && vb.W && vb.lW && vb.nW) return true;
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        // The finished packets are drained and dropped, since only the block matters here.
        while (vorbis_bitrate_flushpacket(&vd, nullptr)) {
        }
      }
    }
    return false;
  }
};

void bench_forward(const std::vector<float> &pcm, bool managed) {
  testsupport::encoder_setup_options o;
  if (managed) {
    o.avg_bitrate = 128000;
    o.reservoir_bits = 8000;
  }
  encoder e(o);
  if (!e.long_block(pcm)) return;
  const int n = e.vb.pcmend;
  std::vector<float> saved[2];
  // Kept because each timed analysis must start from the same samples, whatever the previous one
  // left in the block.
  for (int c = 0; c < 2; c++) saved[c].assign(e.vb.pcm[c], e.vb.pcm[c] + n);
  auto restore = [&] {
    for (int c = 0; c < 2; c++) std::memcpy(e.vb.pcm[c], saved[c].data(), sizeof(float) * n);
  };
  // Timed alone so that the cost of the refill can be taken out of the figure for the whole
  // forward.
  const double copy = suite_bench::seconds_per_call(restore);
  const double whole = suite_bench::seconds_per_call([&] {
    restore();
    // The packet argument has to be null for the managed run, where asking for a packet directly
    // is refused.
    vorbis_analysis(&e.vb, nullptr);
  });
  suite_bench::report(managed ? "mapping0_forward_15_passes_2048_stereo" : "mapping0_forward_1_pass_2048_stereo",
                      (whole - copy) * 1e6, "us");

  // The parts are timed in the unmanaged run alone, so each is reported once.
  if (managed) return;
  // The parts, on the same block, done the way the forward does them.
  codec_setup_info *ci = setup_of(&e.vi);
  private_state *b = backend_of(&e.vd);
  const psy_lookup *look = b->psy + 3;
  const int half = n / 2;
  std::vector<float> mdct[2], logfft[2], logmdct[2], noise(half), tone(half), mask[2], work(n);
  for (int c = 0; c < 2; c++) {
    // Works on a copy: the window and the FFT both write in place. The MDCT must therefore read x
    // before the FFT replaces it.
    std::vector<float> x = saved[c];
    mdct[c].resize(half);
    _vorbis_apply_window(x.data(), b->window, ci->blocksizes, 1, 1, 1);
    mdct_forward_work(&b->transform[1], x.data(), mdct[c].data(), work.data());
    drft_forward(&b->fft_look[1], x.data());
    logfft[c].resize(half);
    logmdct[c].resize(half);
    for (int j = 0; j < half; j++) {
      logfft[c][j] = todB(x[2 * j + 1] * x[2 * j + 1] + x[2 * j + 2] * x[2 * j + 2]) * .5f - 60.f;
      logmdct[c][j] = todB(mdct[c][j]) + .345f;
    }
    mask[c].resize(half);
  }
  const double masks = suite_bench::seconds_per_call([&] {
    // Hands back what the previous call took from the block's arena; otherwise memory would grow
    // with each repetition.
    _vorbis_block_ripcord(&e.vb);
    for (int c = 0; c < 2; c++) {
      std::vector<float> &m = mask[c];
      _vp_noisemask(&e.vb, look, logmdct[c].data(), noise.data());
      _vp_tonemask(&e.vb, look, logfft[c].data(), tone.data(), 0.f, 0.f);
      // The mix gets a copy of the spectrum, so mdct is still intact when the residues are made
      // from it below.
      std::memcpy(work.data(), mdct[c].data(), sizeof(float) * half);
      _vp_offset_and_mix(look, noise.data(), tone.data(), 1, m.data(), work.data(), logmdct[c].data());
    }
  });
  suite_bench::report("masks_2048_stereo", masks * 1e6, "us");

  auto *floor = static_cast<vorbis_look_floor1 *>(b->flr[1]);
  const double fit = suite_bench::seconds_per_call([&] {
    _vorbis_block_ripcord(&e.vb);
    // Relies on the masks the timed lambda above left in mask, so this step has to come after it.
    for (int c = 0; c < 2; c++) suite_bench::keep(floor1_fit(&e.vb, floor, logmdct[c].data(), mask[c].data()));
  });
  suite_bench::report("floor_fit_2048_stereo", fit * 1e6, "us");

  // Quantised residues as the forward makes them, then their classification and coding.
  std::vector<float> q[2];
  for (int c = 0; c < 2; c++) {
    q[c].resize(half);
    // Rounds to the nearest integer after scaling: .0123 gives 4.92 and then 5, -.0123 gives -4.92
    // and then -5.
    for (int j = 0; j < half; j++) q[c][j] = std::floor(mdct[c][j] * 400.f + .5f);
  }
  auto *res = b->residue[1];
  const vorbis_info_residue_funcs *funcs = _residue_P[ci->residue_type[1]];
  oggpack w;
  oggpack_writeinit(&w);
  std::vector<float> v[2] = {q[0], q[1]};
  const double resid = suite_bench::seconds_per_call([&] {
    _vorbis_block_ripcord(&e.vb);
    oggpack_reset(&w);
    // Refilled before each coding from q, so every repetition codes the same values.
    for (int c = 0; c < 2; c++) std::memcpy(v[c].data(), q[c].data(), sizeof(float) * half);
    float *in[2] = {v[0].data(), v[1].data()};
    int nonzero[2] = {1, 1};
    int32_t **cls = funcs->classify(&e.vb, res, in, nonzero, 2);
    funcs->forward(&w, &e.vb, res, in, nonzero, 2, cls);
  });
  // The refill copies half as many floats as restore does (two channels of n / 2 instead of n),
  // hence half the copy time.
  suite_bench::report("residue_coding_2048_stereo", (resid - copy / 2) * 1e6, "us");
  oggpack_writeclear(&w);
}

void bench_encode(const std::vector<float> &pcm, bool managed) {
  testsupport::encoder_setup_options o;
  if (managed) {
    o.avg_bitrate = 128000;
    o.min_bitrate = 120000;
    o.max_bitrate = 136000;
    o.reservoir_bits = 8000;
  }
  double bytes = 0;
  const double t = suite_bench::seconds_per_call(
      [&] {
        auto packets = testsupport::encode_pcm(o, pcm);
        // Reset inside the lambda, because it runs several times and the total must be that of one
        // encode.
        bytes = 0;
        // Starts at 3 to leave the header packets out of the bit rate.
        for (size_t i = 3; i < packets.size(); i++) bytes += packets[i].data.size();
      },
      .5, 3);
  // Ten seconds of audio encoded in .1 s report 100 times real time; 160000 bytes over them report
  // 128 kbit/s.
  const double seconds = static_cast<double>(pcm.size() / 2) / kRate;
  suite_bench::report(managed ? "encode_44k_stereo_managed_15_passes" : "encode_44k_stereo_1_pass", seconds / t,
                      "x real time");
  suite_bench::report(managed ? "encode_44k_stereo_managed_kbps" : "encode_44k_stereo_1_pass_kbps",
                      bytes * 8 / seconds / 1000, "kbit/s");
}

void bench_mdct_reference() {
  mdct_lookup l;
  mdct_init(&l, 2048);
  std::vector<float> in(2048), out(1024);
  for (int i = 0; i < 2048; i++) in[i] = static_cast<float>(std::sin(i * .37));
  const double t = suite_bench::seconds_per_call([&] {
    mdct_forward(&l, in.data(), out.data());
    suite_bench::keep(out[1]);
  });
  suite_bench::report("mdct_forward_2048_reference", t * 1e6, "us");
  mdct_clear(&l);
}

}  // namespace

int main() {
  const auto pcm = music(2, 10 * kRate);
  bench_mdct_reference();
  bench_forward(pcm, false);
  bench_forward(pcm, true);
  bench_encode(pcm, false);
  bench_encode(pcm, true);
  return 0;
}

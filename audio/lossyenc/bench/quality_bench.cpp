// The tuning curve and the speed figures: at every integer quality, 44.1 kHz stereo, the measured
// bit rate against the header's nominal, SNR and NMR against the source, and encoding and lossyfile
// decoding speed in times real time; then managed CBR at 128 kbit/s and the set-up time.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "audio_quality.h"
#include "lossyenc.h"
#include "support/encode_loop.h"
#include "wav_sounds.h"

namespace {

// The steady clock cannot jump when the system time is adjusted, so the difference stays
// meaningful over a long run.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char *name, const std::vector<float> &pcm, int32_t rate, const lossyenc_test::setup_fn &setup) {
  // The samples are interleaved stereo, so the count is halved before dividing by the rate:
  // 1764000 values at 44100 Hz are 20 s. The encode, the decode check and the NMR below assume two
  // channels as well.
  const double length = static_cast<double>(pcm.size()) / 2 / rate;
  auto t0 = std::chrono::steady_clock::now();
  auto enc = lossyenc_test::encode(setup, 2, pcm);
  const double enc_s = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  auto dec = lossyenc_test::decode_with_lossyfile(enc.packets);
  const double dec_s = seconds_since(t0);
  // The quality measures compare the two signals value by value, so a decode of a different length
  // is reported as failed and not measured.
  if (!enc.ok || dec.samples.size() != pcm.size()) {
    std::printf("%s\tfailed\t-\n", name);
    return;
  }
  const double kbps = enc.audio_bytes * 8 / length / 1000;
  std::printf("%s_kbps\t%.1f\tkbit/s\n", name, kbps);
  // The nominal rate is in bits per second, hence the factor 1000 on the measured kbit/s.
  std::printf("%s_over_nominal\t%.2f\tratio\n", name, kbps * 1000 / enc.nominal);
  std::printf("%s_snr\t%.2f\tdB\n", name, testsupport::snr_db(pcm, dec.samples));
  std::printf("%s_nmr\t%.2f\tdB\n", name, testsupport::nmr_db(pcm, dec.samples, 2, rate));
  std::printf("%s_encode\t%.1f\tx real time\n", name, length / enc_s);
  std::printf("%s_lossyfile_decode\t%.1f\tx real time\n", name, length / dec_s);
}

// The judging set: the deepin theme's recorded sounds (never trained or tuned on), each at quality q.
void judge_real_sounds() {
  struct sound {
    std::vector<float> pcm;
    int channels;
    int32_t rate;
  };
  // The files are read and converted once, then reused for all eleven quality steps.
  std::vector<sound> sounds;
  for (const std::string &path : testsound::wav_files()) {
    testsound::pcm_sound w = testsound::read_wav(testfiles::read_file(path));
    // A file without frames would have a length of zero and add nothing to the totals.
    if (w.frames() == 0) continue;
    sound s{std::vector<float>(w.interleaved.size()), static_cast<int>(w.channels), static_cast<int32_t>(w.rate)};
    // Full scale maps to 1: for 16-bit samples the factor is 1 / 32768.
    const float scale = 1.f / static_cast<float>(1u << (w.bps - 1));
    for (size_t i = 0; i < w.interleaved.size(); i++) s.pcm[i] = w.interleaved[i] * scale;
    sounds.push_back(std::move(s));
  }
  char name[64];
  for (int step = 0; step <= 10; step++) {
    const float q = step / 10.f;
    // The totals run over the whole set at one quality. The worst value starts far above any real
    // SNR so that the first file that qualifies replaces it.
    double signal = 0, noise = 0, seconds = 0, bits = 0, nominal_bits = 0, worst = 1e9;
    for (const sound &s : sounds) {
      auto enc = lossyenc_test::encode(
          [&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, s.channels, s.rate, q); }, s.channels, s.pcm);
      auto dec = lossyenc_test::decode_with_lossyfile(enc.packets);
      // One failing file ends the judging at all remaining qualities, since totals without it
      // would not compare with the other steps; main still goes on to its own reports.
      if (!enc.ok || dec.samples.size() != s.pcm.size()) {
        std::printf("real_q%.1f\tfailed\t-\n", q);
        return;
      }
      double e_sig = 0, e_err = 0;
      for (size_t i = 0; i < s.pcm.size(); i++) {
        e_sig += double(s.pcm[i]) * s.pcm[i];
        e_err += double(s.pcm[i] - dec.samples[i]) * (s.pcm[i] - dec.samples[i]);
      }
      signal += e_sig;
      noise += e_err;
      const double length = static_cast<double>(s.pcm.size()) / s.channels / s.rate;
      seconds += length;
      bits += enc.audio_bytes * 8.;
      // The nominal rate is weighted by duration to match the bits actually spent: 1 s at 100
      // kbit/s and 9 s at 50 kbit/s expect 550 kbit together.
      nominal_bits += enc.nominal * length;
      // Clips under a quarter of a second are left out of the worst case, and a file reproduced
      // without error is skipped because its ratio would divide by zero. Both still count in the
      // totals.
      if (length >= .25 && e_err > 0) worst = std::min(worst, 10 * std::log10(e_sig / e_err));
    }
    std::snprintf(name, sizeof name, "real_q%.1f", q);
    // The ratio is taken from summed energies, not from averaged decibels, so long and loud files
    // weigh more than short, quiet ones.
    std::printf("%s_snr (whole set, %zu files, %.1f s)\t%.2f\tdB\n", name, sounds.size(), seconds,
                10 * std::log10(signal / noise));
    std::printf("%s_worst_file_snr\t%.2f\tdB\n", name, worst);
    std::printf("%s_over_nominal\t%.2f\tratio\n", name, bits / nominal_bits);
    std::printf("%s_kbps\t%.1f\tkbit/s\n", name, bits / seconds / 1000);
  }
}

}  // namespace

int main() {
  judge_real_sounds();
  const int32_t rate = 44100;
  const auto pcm = lossyenc_test::music_like(2, rate, 20.0);
  char name[64];
  for (int s = 0; s <= 10; s++) {
    std::snprintf(name, sizeof name, "q%.1f", s / 10.);
    const float q = s / 10.f;
    // The rate is written out again inside the set-up calls, so a change to the rate constant
    // above has to be made in each of these lambdas too.
    report(name, pcm, rate, [q](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, 2, 44100, q); });
  }
  // Maximum, nominal and minimum are equal, which pins the rate from both sides.
  report("cbr128", pcm, rate, [](vorbis_info *vi) { return vorbis_encode_init(vi, 2, 44100, 128000, 128000, 128000); });
  // The passes span the map: constant rates at its ends hold too.
  report("cbr48", pcm, rate, [](vorbis_info *vi) { return vorbis_encode_init(vi, 2, 44100, 48000, 48000, 48000); });
  report("cbr480", pcm, rate, [](vorbis_info *vi) { return vorbis_encode_init(vi, 2, 44100, 480000, 480000, 480000); });
  // With -1 for both limits only the average is managed, so single passages may go above or below
  // 128 kbit/s.
  report("abr128", pcm, rate, [](vorbis_info *vi) { return vorbis_encode_init(vi, 2, 44100, -1, 128000, -1); });

  // A single set-up is short, so 200 are timed together; the total in seconds times 1000 over the
  // runs gives milliseconds for one.
  const int runs = 200;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; i++) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, rate, .5f);
    vorbis_dsp vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    ogg_packet h[3];
    vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
    vorbis_comment_clear(&vc);
    // The analysis state refers to the info it was initialised with, so it is cleared first and
    // the info last.
    vorbis_dsp_clear(&vd);
    vorbis_info_clear(&vi);
  }
  std::printf("setup_and_headers\t%.3f\tms\n", seconds_since(t0) * 1000 / runs);
  return 0;
}

// sorvane's encoding speed and size: the stream encoder on Debian's real sounds (the deepin theme's 16-bit
// stereo 44.1 kHz WAV files, joined) at every level with verify off and on, 24-bit stereo 96 kHz at level 5,
// the compression ratio per level, the allocations per frame after warm-up, and the kernels the frame search
// spends its time in (autocorrelation, LPC residual per order).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "flac_writer.h"
#include "sorvane.h"
#include "suite_bench.h"
#include "wav_sounds.h"

namespace {

using PCM = std::vector<std::vector<FLAC__int32>>;

using pcm_audio = testsound::pcm_sound;

// Every 16-bit stereo 44.1 kHz sound of the theme, one after another.
pcm_audio real_sounds() {
  // The format is filled in before any file is read, and the loop admits only files that match it,
  // so the joined samples can be encoded as one stream. With no matching file the result has zero
  // frames, which main tests for.
  pcm_audio all{2, 16, 44100, {}};
  for (const std::string &path : testsound::wav_files()) {
    const pcm_audio a = testsound::read_wav_file(path);
    if (a.channels == 2 && a.bps == 16 && a.rate == 44100)
      all.interleaved.insert(all.interleaved.end(), a.interleaved.begin(), a.interleaved.end());
  }
  return all;
}

// Stand-in material when the theme is absent: sines and some noise.
pcm_audio synthetic(unsigned bps, unsigned rate, double seconds) {
  const size_t n = static_cast<size_t>(rate * seconds);
  const PCM pcm = testsupport::flac::test_signal(2, n, bps, 3);
  pcm_audio a{2, bps, rate, std::vector<FLAC__int32>(2 * n)};
  // The signal comes as one array per channel and is woven into left, right pairs: frame 3 lands
  // at indexes 6 and 7.
  for (size_t i = 0; i < n; ++i) a.interleaved[2 * i] = pcm[0][i], a.interleaved[2 * i + 1] = pcm[1][i];
  return a;
}

// Totals that on_write fills through the client pointer. The object has to outlive the encoder,
// because finishing still writes to it.
struct counted {
  uint64_t bytes = 0;
  unsigned frames = 0;
};

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder *, const FLAC__byte[], size_t bytes, unsigned,
                                        unsigned current_frame, void *client) {
  auto *c = static_cast<counted *>(client);
  c->bytes += bytes;
  // The frame number is stored, not summed, so only the difference of two readings says how many
  // frames came out in between.
  c->frames = current_frame;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Settings have to precede the init call, which fixes them and starts the output. The null
// callbacks include seek, so the encoder can only append and the byte total is the length of the
// stream. The caller finishes and deletes the encoder.
FLAC__StreamEncoder *encoder_for(const pcm_audio &a, int level, bool verify, counted *out) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, a.channels);
  FLAC__stream_encoder_set_bits_per_sample(e, a.bps);
  FLAC__stream_encoder_set_sample_rate(e, a.rate);
  FLAC__stream_encoder_set_compression_level(e, level);
  FLAC__stream_encoder_set_verify(e, verify);
  FLAC__stream_encoder_set_total_samples_estimate(e, a.frames());
  FLAC__stream_encoder_init_stream(e, on_write, nullptr, nullptr, nullptr, out);
  return e;
}

// Counted per channel: for stereo one call takes 8192 interleaved values.
constexpr unsigned kChunk = 4096;  // samples per process call, as a player or converter hands them over

uint64_t encode(const pcm_audio &a, int level, bool verify) {
  counted out;
  FLAC__StreamEncoder *e = encoder_for(a, level, verify, &out);
  for (size_t at = 0; at < a.frames(); at += kChunk) {
    // The last call takes what is left: 10000 frames go in as 4096, 4096 and 1808. The data offset
    // is multiplied by the channel count because the vector holds single values, not frames.
    const unsigned n = static_cast<unsigned>(std::min<size_t>(kChunk, a.frames() - at));
    FLAC__stream_encoder_process_interleaved(e, a.interleaved.data() + at * a.channels, n);
  }
  // Finishing codes the last partial block, so the byte total is complete only after it. With
  // verify on, a mismatch also makes it return false.
  if (!FLAC__stream_encoder_finish(e)) std::fprintf(stderr, "level %d: finish failed\n", level);
  FLAC__stream_encoder_delete(e);
  return out.bytes;
}

// Seconds of sound coded per second of work: 30 s coded in 0.5 s gives 60. Making and deleting the
// encoder is part of the timed call.
double realtime(const pcm_audio &a, int level, bool verify) {
  const double seconds = static_cast<double>(a.frames()) / a.rate;
  return seconds / suite_bench::seconds_per_call([&] { suite_bench::keep(encode(a, level, verify)); }, 0.2, 3);
}

void encoding(const pcm_audio &a, const char *material) {
  char label[160];
  // Samples sit in 32-bit integers, so the PCM size is worked out from the bit depth: 2 bytes a
  // value at 16 bits, 3 at 24.
  const double pcm_bytes = static_cast<double>(a.interleaved.size()) * (a.bps / 8);
  for (int level = 0; level <= 8; ++level) {
    std::snprintf(label, sizeof label, "sorvane encode level %d, %s: size of the PCM", level, material);
    suite_bench::report(label, 100.0 * static_cast<double>(encode(a, level, false)) / pcm_bytes, "%");
  }
  for (int level : {0, 5, 8}) {
    const double off = realtime(a, level, false), on = realtime(a, level, true);
    std::snprintf(label, sizeof label, "sorvane encode level %d, %s", level, material);
    suite_bench::report(label, off, "x real time");
    std::snprintf(label, sizeof label, "sorvane encode level %d, %s, verify on", level, material);
    suite_bench::report(label, on, "x real time");
    std::snprintf(label, sizeof label, "sorvane encode level %d, %s: verify's extra time", level, material);
    // Both figures are speeds, so their ratio is inverted to compare times: 200 without verify and
    // 160 with it means 25 % more time.
    suite_bench::report(label, 100.0 * (off / on - 1), "%");
  }
}

// Heap calls while frames are coded, once the encoder has made its buffers.
void allocations_per_frame(const pcm_audio &a) {
  for (int level : {0, 5, 8}) {
    counted out;
    FLAC__StreamEncoder *e = encoder_for(a, level, true, &out);
    const unsigned warm = 4 * kChunk;
    FLAC__stream_encoder_process_interleaved(e, a.interleaved.data(), warm);
    const unsigned frames_before = out.frames;
    const uint64_t before = alloc_hook::allocations();
    // Whole chunks only, and the count is read before finish and delete so that their heap calls
    // stay out. The 30 s synthetic signal has 1323000 frames, which gives 318 calls after the 4
    // warm-up chunks; the last 4088 frames are not coded.
    for (size_t at = warm; at + kChunk <= a.frames(); at += kChunk)
      FLAC__stream_encoder_process_interleaved(e, a.interleaved.data() + at * a.channels, kChunk);
    const uint64_t calls = alloc_hook::allocations() - before;
    const unsigned frames = out.frames - frames_before;
    FLAC__stream_encoder_finish(e);
    FLAC__stream_encoder_delete(e);
    char label[96];
    std::snprintf(label, sizeof label, "sorvane encode level %d, verify on: allocations per frame", level);
    // If no frame came out after the warm-up, 0 is reported instead of dividing by zero.
    suite_bench::report(label, frames ? static_cast<double>(calls) / frames : 0.0, "calls");
  }
}

void kernels() {
  constexpr unsigned kLen = 4096;
  // The residual kernels read up to `order` samples before their data pointer. The 32 extra
  // samples in front serve as that history for the highest order tested.
  const PCM pcm = testsupport::flac::test_signal(1, kLen + 32, 16, 9);
  std::vector<FLAC__real> windowed(kLen);
  for (unsigned i = 0; i < kLen; ++i) windowed[i] = static_cast<FLAC__real>(pcm[0][i + 32]);
  // Order n needs lags 0 to n, hence 33 entries for order 32.
  FLAC__real autoc[33];
  FLAC__int32 qlp[32];
  // Signs alternate and the size halves every four taps: 256, -256, 256, -256, 128 and so on down
  // to 2. At order 32 the magnitudes add up to 2040, so with 16-bit samples the sum stays below
  // 2040 * 32768, about 67 million, and fits the 32-bit kernel too.
  for (unsigned j = 0; j < 32; ++j) qlp[j] = (j % 2 ? -1 : 1) * static_cast<FLAC__int32>(256 >> (j / 4));
  std::vector<FLAC__int32> residual(kLen);
  char label[96];
  for (unsigned order : {2u, 4u, 8u, 12u, 16u, 24u, 32u}) {
    const double t = suite_bench::seconds_per_call([&] {
      FLAC__lpc_compute_autocorrelation(windowed.data(), kLen, order + 1, autoc);
      suite_bench::keep(autoc[order]);
    });
    std::snprintf(label, sizeof label, "sorvane autocorrelation order %u", order);
    suite_bench::report(label, kLen / t / 1e6, "Msamples/s");
    // Both widths get the same samples, coefficients and shift of 12, so their rates compare
    // directly.
    for (int wide = 0; wide < 2; ++wide) {
      const double r = suite_bench::seconds_per_call([&] {
        (wide ? FLAC__lpc_compute_residual_from_qlp_coefficients_wide
              : FLAC__lpc_compute_residual_from_qlp_coefficients)(pcm[0].data() + 32, kLen, qlp, order, 12,
                                                                  residual.data());
        suite_bench::keep(residual[kLen - 1]);
      });
      std::snprintf(label, sizeof label, "sorvane LPC residual order %u, %s", order, wide ? "64-bit" : "32-bit");
      suite_bench::report(label, kLen / r / 1e6, "Msamples/s");
    }
  }
}

}  // namespace

int main() {
  pcm_audio sounds = real_sounds();
  // Noted before the fallback replaces the sounds, since afterwards the frame count no longer
  // tells which material is in use.
  const bool real = sounds.frames() > 0;
  if (!real) sounds = synthetic(16, 44100, 30);
  char material[96];
  std::snprintf(material, sizeof material, "%s 16-bit stereo 44.1 kHz (%.0f s)", real ? "deepin sounds" : "synthetic",
                static_cast<double>(sounds.frames()) / sounds.rate);
  encoding(sounds, material);
  const pcm_audio hi = synthetic(24, 96000, 10);
  suite_bench::report("sorvane encode level 5, synthetic 24-bit stereo 96 kHz", realtime(hi, 5, false), "x real time");
  allocations_per_frame(sounds);
  kernels();
  return 0;
}

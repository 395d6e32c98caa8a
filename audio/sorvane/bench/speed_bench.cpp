// sorvane's speed: stream decoding (16-bit stereo 44.1 kHz, LPC order 8, partition orders up to 6, MD5 off
// and on; 24-bit stereo 96 kHz), the Rice block reader and writer, LPC restore per order in both forms and
// fixed restore per order (portable and vector kernels), CRC-16, MD5, and seeking in a 10-minute file with
// and without a seek table. Inputs come from the test-side writer.
#include <cmath>
#include <cstring>
#include <vector>

#include "decoder_private.h"
#include "flac_writer.h"
#include "sorvane.h"
#include "suite/cpu.h"
#include "suite_bench.h"

namespace {

namespace tf = testsupport::flac;

// Shared by the decoder callbacks and feed_all. It borrows the byte vector, which must outlive it.
// The two counters matter only to seeking(), which resets them before its loop and averages them
// afterwards.
struct Source {
  const std::vector<uint8_t> *bytes;
  size_t pos = 0;
  uint64_t bytes_read = 0;
  unsigned seeks = 0;
};

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *n, void *c) {
  auto *s = static_cast<Source *>(c);
  // Near the end of the input this gives a short read. Once pos equals the size, take is 0, and
  // that is what turns into END_OF_STREAM below.
  const size_t take = std::min(*n, s->bytes->size() - s->pos);
  memcpy(buffer, s->bytes->data() + s->pos, take);
  s->pos += take;
  s->bytes_read += take;
  *n = take;
  return take == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderSeekStatus on_seek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *c) {
  auto *s = static_cast<Source *>(c);
  s->pos = static_cast<size_t>(offset);
  s->seeks++;
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *c) {
  *offset = static_cast<Source *>(c)->pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus on_length(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *c) {
  *length = static_cast<Source *>(c)->bytes->size();
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool on_eof(const FLAC__StreamDecoder *, void *c) {
  auto *s = static_cast<Source *>(c);
  return s->pos >= s->bytes->size();
}
FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                        const FLAC__int32 *const buffer[], void *) {
  // Touches one sample per frame, the last of channel 0, so the callback adds the same small cost
  // whatever the block size.
  suite_bench::keep(buffer[0][frame->header.blocksize - 1]);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void on_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

// Builds a new decoder and Source on each call, so every timed run starts at byte 0 and its time
// includes decoder setup and teardown.
void decode_all(const std::vector<uint8_t> &bytes, bool md5) {
  Source src{&bytes};
  FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
  // Has to come before init: libFLAC setters are refused once a decoder is initialised.
  FLAC__stream_decoder_set_md5_checking(d, md5);
  FLAC__stream_decoder_init_stream(d, on_read, on_seek, on_tell, on_length, on_eof, on_write, nullptr, on_error, &src);
  FLAC__stream_decoder_process_until_end_of_stream(d);
  if (!FLAC__stream_decoder_finish(d)) std::fprintf(stderr, "MD5 mismatch\n");
  FLAC__stream_decoder_delete(d);
}

// Music-like material: a few partials and a little noise, coded at about 7 bits per sample at 16 bits.
std::vector<std::vector<int32_t>> music(size_t samples, unsigned bps) {
  std::vector<std::vector<int32_t>> pcm(2, std::vector<int32_t>(samples));
  // The three partials have weights that sum to 1, so the tone peaks at 0.3 of full scale, about
  // 9830 at 16 bits, and the added noise cannot push it into clipping.
  const double full = std::ldexp(1.0, static_cast<int>(bps) - 1) * 0.3;
  // Scales with depth: 6 at 16 bits, which gives noise of about +-3 steps, and 6 * 256 = 1536 at
  // 24 bits. The low bits of the deeper stream therefore carry noise too.
  const double noise = std::ldexp(1.0, static_cast<int>(bps) - 16) * 6;
  // The fixed seed makes the input the same on every run. The state is not reset between channels,
  // so their noise differs.
  uint32_t x = 7;
  for (unsigned c = 0; c < 2; ++c)
    for (size_t i = 0; i < samples; ++i) {
      x = x * 1664525u + 1013904223u;
      const double t = static_cast<double>(i);
      pcm[c][i] = static_cast<int32_t>(
          full * (0.5 * std::sin(t * 0.031 + c) + 0.3 * std::sin(t * 0.0071) + 0.2 * std::sin(t * 0.113 * (c + 1))) +
          noise * (static_cast<double>(x >> 8) / 16777216.0 - 0.5));
    }
  return pcm;
}

std::vector<uint8_t> make_stream(unsigned bps, uint32_t rate, size_t samples, unsigned seek_points) {
  tf::params p;
  p.bps = bps;
  p.rate = rate;
  p.seek_points = seek_points;
  tf::subframe_spec s{tf::subframe_kind::lpc, 8};
  s.precision = 12;
  s.partition_order = 6;
  // The second Rice coding method stores 5-bit parameters instead of 4-bit ones, which leaves room
  // for the larger residuals of 24-bit audio.
  s.rice2 = bps > 16;
  p.frames = {tf::frame_spec{tf::assignment::mid_side, s, {}}};
  return tf::write(p, music(samples, bps)).bytes;
}

void decoding(const char *name, unsigned bps, uint32_t rate, double seconds) {
  const size_t samples = static_cast<size_t>(rate * seconds);
  const std::vector<uint8_t> bytes = make_stream(bps, rate, samples, 0);
  // The size of the decoded audio as packed PCM, with depth rounded up to whole bytes: 2 bytes a
  // sample at 16 bits, 3 at 24. It is the base of the MB/s figure, not the coded size.
  const double pcm_bytes = static_cast<double>(samples) * 2 * ((bps + 7) / 8);
  char label[128];
  std::snprintf(label, sizeof label, "sorvane %s input (coded bits per sample)", name);
  suite_bench::report(label, static_cast<double>(bytes.size()) * 8 / (samples * 2.0), "bits");
  for (bool md5 : {false, true}) {
    const double t = suite_bench::seconds_per_call([&] { decode_all(bytes, md5); }, 0.3, 3);
    std::snprintf(label, sizeof label, "sorvane decode %s, MD5 %s", name, md5 ? "on" : "off");
    // Length of the audio over the time to decode it: 60 s decoded in 0.1 s reports 600.
    suite_bench::report(label, seconds / t, "x real time");
    std::snprintf(label, sizeof label, "sorvane decode %s, MD5 %s (samples)", name, md5 ? "on" : "off");
    suite_bench::report(label, pcm_bytes / t / 1e6, "MB/s");
  }
}

// Read callback for a bare FLAC__BitReader. It has no separate status for the end of the input, so
// running out is reported by returning false.
FLAC__bool feed_all(FLAC__byte buffer[], size_t *bytes, void *c) {
  auto *s = static_cast<Source *>(c);
  const size_t take = std::min(*bytes, s->bytes->size() - s->pos);
  if (take == 0) return false;
  memcpy(buffer, s->bytes->data() + s->pos, take);
  s->pos += take;
  *bytes = take;
  return true;
}

void rice_block_reader() {
  // Rice codes of parameter 8 for values around +-300, as a residual of 16-bit audio looks.
  std::vector<uint8_t> bits;
  uint64_t acc = 0;
  unsigned n = 0;
  // Appends the low w bits of v, highest first. A byte reaches the vector only when its eighth bit
  // arrives; until then the bits wait in acc across calls.
  auto put = [&](uint32_t v, unsigned w) {
    for (unsigned i = w; i-- > 0;) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++n == 8) bits.push_back(static_cast<uint8_t>(acc)), n = 0, acc = 0;
    }
  };
  // kValues must stay a multiple of 4096, because reader and writer both work in full blocks of
  // that size: 2^20 / 4096 = 256 calls per run.
  constexpr unsigned kValues = 1 << 20, kParam = 8;
  uint32_t x = 1;
  for (unsigned i = 0; i < kValues; ++i) {
    x = x * 1103515245u + 12345u;
    const int32_t v = static_cast<int32_t>((x >> 16) % 1200) - 600;
    // Folds the sign into the lowest bit, as FLAC's Rice codes do: 300 becomes 600, -300 becomes
    // 599 and -1 becomes 1.
    const uint32_t u = v >= 0 ? 2u * static_cast<uint32_t>(v) : 2u * static_cast<uint32_t>(-v) - 1;
    // The quotient goes out as zeros ended by a one, then the low 8 bits follow. For u = 600 that
    // is two zeros, a one, and 600 - 512 = 88.
    for (uint32_t q = u >> kParam; q > 0; --q) put(0, 1);
    put(1, 1);
    put(u & ((1u << kParam) - 1), kParam);
  }
  // Up to seven bits of the last code may still wait in acc. The zeros push them out, and without
  // them the final value could be cut short.
  put(0, 32);
  std::vector<int> out(4096);
  struct Kernel {
    const char *name;
    sorvane::RiceBlockReader read;
  };
  std::vector<Kernel> kernels = {{"portable", FLAC__bitreader_read_rice_signed_block}};
#if SUITE_X86_SIMD
  // Checked at run time, since being compiled in does not mean that the processor running the
  // benchmark has these instructions.
  if (suite::cpu::has(suite::cpu::feature::bmi2) && suite::cpu::has(suite::cpu::feature::lzcnt))
    kernels.push_back({"BMI2", sorvane::read_rice_block_bmi2});
#endif
  for (const Kernel &k : kernels) {
    const double t = suite_bench::seconds_per_call([&] {
      // The bit reader cannot be rewound here, so each run starts with a new Source and reader,
      // and creating them is part of the measured time.
      Source src{&bits};
      FLAC__BitReader *br = FLAC__bitreader_new();
      FLAC__CPUInfo cpu{};
      FLAC__bitreader_init(br, cpu, feed_all, &src);
      for (unsigned done = 0; done < kValues; done += 4096) k.read(br, out.data(), 4096, kParam);
      suite_bench::keep(out[0]);
      FLAC__bitreader_delete(br);
    });
    char label[96];
    std::snprintf(label, sizeof label, "sorvane Rice block reader (parameter 8), %s", k.name);
    suite_bench::report(label, kValues / t / 1e6, "Mvalues/s");
  }
}

void rice_block_writer() {
  constexpr unsigned kValues = 1 << 20, kParam = 8;
  std::vector<FLAC__int32> values(kValues);
  uint32_t x = 1;
  for (auto &v : values) {
    // Same seed and steps as in rice_block_reader(), so both benchmarks handle the same values,
    // from -600 to 599.
    x = x * 1103515245u + 12345u;
    v = static_cast<FLAC__int32>((x >> 16) % 1200) - 600;
  }
  FLAC__BitWriter *bw = FLAC__bitwriter_new();
  FLAC__bitwriter_init(bw);
  const double t = suite_bench::seconds_per_call([&] {
    // Without this each run would append to the output of the one before, and the buffer would
    // keep growing.
    FLAC__bitwriter_clear(bw);
    for (unsigned done = 0; done < kValues; done += 4096)
      FLAC__bitwriter_write_rice_signed_block(bw, values.data() + done, 4096, kParam);
    suite_bench::keep(FLAC__bitwriter_get_input_bits_unconsumed(bw));
  });
  FLAC__bitwriter_delete(bw);
  suite_bench::report("sorvane Rice block writer (parameter 8)", kValues / t / 1e6, "Mvalues/s");
}

void lpc_restore() {
  constexpr unsigned kLen = 4096;
  // The 32 extra elements are history: a kernel predicts the first samples from the order values
  // just before its output pointer. They stay zero, so every run computes the same result.
  std::vector<FLAC__int32> residual(kLen), data(kLen + 32);
  for (unsigned i = 0; i < kLen; ++i) residual[i] = static_cast<FLAC__int32>((i * 7919u) % 64) - 32;
  FLAC__int32 q[32];
  // Signs alternate and sizes halve every four taps, from 256 down to 2. The absolute values sum
  // to 2040, under half of the 4096 that the shift of 12 divides by, so the feedback dies out and
  // samples stay small enough for the 32-bit kernels.
  for (unsigned j = 0; j < 32; ++j) q[j] = (j % 2 ? -1 : 1) * static_cast<FLAC__int32>(256 >> (j / 4));
  struct Kernel {
    const char *name;
    sorvane::LpcRestore restore;
  };
  std::vector<Kernel> kernels = {{"32-bit", FLAC__lpc_restore_signal}, {"64-bit", FLAC__lpc_restore_signal_wide}};
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) {
    kernels.push_back({"32-bit AVX2", sorvane::lpc_restore_avx2});
    kernels.push_back({"64-bit AVX2", sorvane::lpc_restore_wide_avx2});
  }
#endif
  for (unsigned order : {2u, 4u, 8u, 12u, 16u, 24u, 32u}) {
    for (const Kernel &k : kernels) {
      const double t = suite_bench::seconds_per_call([&] {
        k.restore(residual.data(), kLen, q, order, 12, data.data() + 32);
        suite_bench::keep(data[kLen]);
      });
      char label[96];
      std::snprintf(label, sizeof label, "sorvane LPC restore order %u, %s", order, k.name);
      // Counts 4 bytes per restored sample, the size of FLAC__int32, so the figure does not
      // compare directly with the packed PCM rate from decoding().
      suite_bench::report(label, kLen * 4.0 / t / 1e6, "MB/s");
    }
  }
}

void fixed_restore() {
  constexpr unsigned kLen = 4096;
  // Four elements of zero history, enough for the highest fixed order.
  std::vector<FLAC__int32> residual(kLen), data(kLen + 4);
  for (unsigned i = 0; i < kLen; ++i) residual[i] = static_cast<FLAC__int32>((i * 7919u) % 64) - 32;
  struct Kernel {
    const char *name;
    sorvane::FixedRestore restore;
  };
  std::vector<Kernel> kernels = {{"portable", FLAC__fixed_restore_signal}};
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) kernels.push_back({"AVX2", sorvane::fixed_restore_avx2});
#endif
  // Order 0 is left out because it has no prediction to undo: the residual is the signal.
  for (unsigned order = 1; order <= 4; ++order) {
    for (const Kernel &k : kernels) {
      const double t = suite_bench::seconds_per_call([&] {
        k.restore(residual.data(), kLen, order, data.data() + 4);
        suite_bench::keep(data[kLen]);
      });
      char label[96];
      std::snprintf(label, sizeof label, "sorvane fixed restore order %u, %s", order, k.name);
      suite_bench::report(label, kLen * 4.0 / t / 1e6, "MB/s");
    }
  }
}

void checksums() {
  std::vector<FLAC__byte> block(1 << 20);
  // i * 31 alone repeats every 256 bytes; adding i >> 8 makes each such row differ from the one
  // before.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<FLAC__byte>(i * 31 + (i >> 8));
  suite_bench::report_throughput("sorvane CRC-16", static_cast<double>(block.size()), [&] {
    suite_bench::keep(FLAC__crc16(block.data(), static_cast<FLAC__uint32>(block.size())));
  });
  std::vector<FLAC__int32> l(1 << 18), r(1 << 18);
  for (size_t i = 0; i < l.size(); ++i) l[i] = static_cast<FLAC__int32>(i * 3), r[i] = -static_cast<FLAC__int32>(i);
  const FLAC__int32 *ch[2] = {l.data(), r.data()};
  // Two channels of 2 bytes make 4 bytes per sample pair, so 2^18 pairs hash 1 MiB, as much as the
  // CRC-16 block.
  suite_bench::report_throughput("sorvane MD5 of 16-bit stereo samples", l.size() * 4.0, [&] {
    FLAC__MD5State s;
    FLAC__MD5Init(&s);
    FLAC__MD5Accumulate(&s, ch, 2, static_cast<unsigned>(l.size()), 2);
    FLAC__byte d[16];
    FLAC__MD5Final(d, &s);
    suite_bench::keep(d[0]);
  });
}

// Measures input work instead of time: how often the decoder repositions the source and how many
// bytes it reads per seek.
void seeking() {
  const size_t samples = 600 * 44100;
  for (unsigned points : {0u, 600u}) {
    const std::vector<uint8_t> bytes = make_stream(16, 44100, samples, points);
    Source src{&bytes};
    FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_stream(d, on_read, on_seek, on_tell, on_length, on_eof, on_write, nullptr, on_error,
                                     &src);
    // Reads the stream info and any seek table first, so that the counters cleared below leave out
    // the cost of the metadata.
    FLAC__stream_decoder_process_until_end_of_metadata(d);
    constexpr unsigned kTargets = 50;
    src.bytes_read = 0;
    src.seeks = 0;
    for (unsigned k = 0; k < kTargets; ++k) {
      // 37 and 50 share no factor, so each fiftieth of the stream is visited once in scattered
      // order: 0, 37, 24, 11 and so on. Adding k varies the position a little further, and the
      // largest target still lies inside the stream.
      const uint64_t target = (samples - 1) * ((k * 37) % kTargets) / kTargets + k;
      if (!FLAC__stream_decoder_seek_absolute(d, target))
        std::fprintf(stderr, "seek to %llu failed\n", static_cast<unsigned long long>(target));
    }
    FLAC__stream_decoder_delete(d);
    const char *kind = points ? "with a 600-point seek table" : "without a seek table";
    char label[128];
    std::snprintf(label, sizeof label, "sorvane seek in 10 min, %s: probes per seek", kind);
    suite_bench::report(label, static_cast<double>(src.seeks) / kTargets, "probes");
    std::snprintf(label, sizeof label, "sorvane seek in 10 min, %s: bytes read per seek", kind);
    suite_bench::report(label, static_cast<double>(src.bytes_read) / kTargets, "bytes");
  }
}

}  // namespace

int main() {
  // The lengths are chosen per format but give similar work: about 10.6 MB of PCM here and 11.5 MB
  // for the 24-bit stream.
  decoding("16-bit stereo 44.1 kHz", 16, 44100, 60);
  decoding("24-bit stereo 96 kHz", 24, 96000, 20);
  rice_block_reader();
  rice_block_writer();
  lpc_restore();
  fixed_restore();
  checksums();
  seeking();
  return 0;
}

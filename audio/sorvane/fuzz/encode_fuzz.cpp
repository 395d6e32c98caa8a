// Fuzz target: the stream encoder with settings and in-range samples drawn from the input, native or Ogg.
// Whatever it chooses, its stream must decode back to exactly the input, with no decoder error and a
// matching MD5.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sorvane.h"

namespace {

// Turns fuzz bytes into encoder settings and one plane of samples per channel, encodes them into
// memory and decodes the result for comparison. One sink links the two halves: the encoder's
// callback appends to it, then the decoder's callback reads it back through a cursor, so encoding
// has to finish before decoding starts. Decoded frames collect per channel for comparison with the
// original planes. A difference, a reported stream error or a checked call that fails ends in a
// trap, which the fuzzer sees as a crash.
struct sink {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

FLAC__StreamEncoderWriteStatus on_encoded(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                          unsigned, unsigned, void *client) {
  auto *s = static_cast<sink *>(client);
  s->bytes.insert(s->bytes.end(), buffer, buffer + bytes);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

struct decoded {
  const sink *in;
  std::vector<std::vector<FLAC__int32>> pcm;
};

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *c) {
  auto *d = static_cast<decoded *>(c);
  // The cursor has to advance through a pointer to const; the cast is allowed because the sink
  // itself is a non-const local of the entry point.
  sink &s = *const_cast<sink *>(d->in);
  const size_t take = std::min(*bytes, s.bytes.size() - s.pos);
  memcpy(buffer, s.bytes.data() + s.pos, take);
  s.pos += take;
  *bytes = take;
  return take == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderWriteStatus on_decoded(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                          const FLAC__int32 *const buffer[], void *c) {
  auto *d = static_cast<decoded *>(c);
  for (unsigned ch = 0; ch < frame->header.channels && ch < d->pcm.size(); ++ch)
    d->pcm[ch].insert(d->pcm[ch].end(), buffer[ch], buffer[ch] + frame->header.blocksize);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void on_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) { __builtin_trap(); }

constexpr const char *kApodizations[] = {
    nullptr,
    "tukey(0.5)",
    "hann;welch",
    "tukey(0);tukey(1);gauss(0.3)",
    "rectangle",
    "blackman_harris_4term_92db",
    "triangle;bartlett;bartlett_hann;connes;flattop;hamming;kaiser_bessel;nuttall;blackman"};
// One byte for each setting drawn below, two for the block size; the sample bytes start after
// them.
constexpr size_t kHeader = 8;
constexpr size_t kMaxValues = 1 << 16;  // samples times channels, to keep each run short

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size <= kHeader) return 0;
  const unsigned channels = 1 + data[0] % 8;
  const unsigned bps = 4 + data[1] % 21;
  // The largest remainder is 4592, so sizes run from 16 to 4608.
  const unsigned blocksize = 16 + ((data[2] << 8) | data[3]) % 4593;
  const int level = data[4] % 9;
  const char *apodization = kApodizations[data[5] % std::size(kApodizations)];
  const uint8_t flags = data[6];
  const unsigned repeat = 1 + data[7] % 16;

  // Each input byte is a step (deltas, for signals a predictor can follow) or a sample's top bits.
  const uint8_t *body = data + kHeader;
  const size_t body_size = size - kHeader;
  // The body is reused up to 16 times, so a short input can still fill several blocks.
  const size_t samples = std::min(body_size * repeat / channels, kMaxValues / channels);
  if (samples == 0) return 0;
  // At 16 bits this gives 32767 and -32768.
  const FLAC__int32 hi = (1 << (bps - 1)) - 1, lo = -hi - 1;
  std::vector<std::vector<FLAC__int32>> pcm(channels, std::vector<FLAC__int32>(samples));
  size_t at = 0;
  for (unsigned ch = 0; ch < channels; ++ch) {
    FLAC__int32 value = 0;
    for (size_t i = 0; i < samples; ++i) {
      const int8_t byte = static_cast<int8_t>(body[at++ % body_size]);
      // A byte of 5 at 16 bits moves the value by 5 * 256 / 4 = 320; the clamp keeps the running
      // sum inside the range the encoder accepts.
      if (flags & 8) value = std::clamp<FLAC__int32>(value + byte * (1 << (bps > 8 ? bps - 8 : 0)) / 4, lo, hi);
      else value = bps >= 8 ? byte * (1 << (bps - 8)) : byte >> (8 - bps);
      pcm[ch][i] = value;
    }
  }

  sink out;
  FLAC__StreamEncoder *encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, bps);
  FLAC__stream_encoder_set_sample_rate(encoder, 44100);
  // Replaces several other settings at once, so it has to come before the individual setters
  // below.
  FLAC__stream_encoder_set_compression_level(encoder, level);
  // Depths such as 5 bits have no code in a frame header, which the subset requires.
  FLAC__stream_encoder_set_streamable_subset(encoder, false);
  FLAC__stream_encoder_set_blocksize(encoder, blocksize);
  FLAC__stream_encoder_set_verify(encoder, flags & 1);
  FLAC__stream_encoder_set_loose_mid_side_stereo(encoder, flags & 2);
  FLAC__stream_encoder_set_do_qlp_coeff_prec_search(encoder, flags & 4);
  if (flags & 16) FLAC__stream_encoder_set_max_residual_partition_order(encoder, 8);
  if (flags & 32) FLAC__stream_encoder_set_qlp_coeff_precision(encoder, 5 + flags % 5);
  // A null entry leaves the windows of the compression level in place.
  if (apodization != nullptr) FLAC__stream_encoder_set_apodization(encoder, apodization);
  const bool ogg = flags & 64;
  if ((ogg ? FLAC__stream_encoder_init_ogg_stream(encoder, nullptr, on_encoded, nullptr, nullptr, nullptr, &out)
           : FLAC__stream_encoder_init_stream(encoder, on_encoded, nullptr, nullptr, nullptr, &out)) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    __builtin_trap();
  std::vector<const FLAC__int32 *> planes(channels);
  for (unsigned ch = 0; ch < channels; ++ch) planes[ch] = pcm[ch].data();
  if (!FLAC__stream_encoder_process(encoder, planes.data(), static_cast<unsigned>(samples))) __builtin_trap();
  // Flushes the last, possibly short block, so the sink is complete only after this.
  if (!FLAC__stream_encoder_finish(encoder)) __builtin_trap();
  FLAC__stream_encoder_delete(encoder);

  decoded back{&out, std::vector<std::vector<FLAC__int32>>(channels)};
  FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  (ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream)(
      decoder, on_read, nullptr, nullptr, nullptr, nullptr, on_decoded, nullptr, on_error, &back);
  if (!FLAC__stream_decoder_process_until_end_of_stream(decoder)) __builtin_trap();
  if (!FLAC__stream_decoder_finish(decoder)) __builtin_trap();
  FLAC__stream_decoder_delete(decoder);
  // Compares lengths as well as values, so a dropped or doubled block is caught too.
  if (back.pcm != pcm) __builtin_trap();
  return 0;
}

// Test-side writers of WAV, AIFF, AU, VOC and Shorten files, built from the public formats, so that
// decoder tests have fixtures whose every byte is known. Never part of a library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_writer.h"

namespace soundwriters {

using bytes = std::vector<uint8_t>;

using testsupport::put_be16;
using testsupport::put_be32;
using testsupport::put_le16;
using testsupport::put_le32;
void put_text(bytes &b, const char *s);  // without the terminating zero
// n bytes counting from first in steps of step (wrapping): sound data whose every byte is known.
bytes counting(size_t n, uint8_t first, uint8_t step);

// A RIFF or IFF chunk: id, size (little- or big-endian), body, and a pad byte when the body is odd.
bytes riff_chunk(const char *id, const bytes &body);
bytes iff_chunk(const char *id, const bytes &body);

// WAVE: "RIFF" size "WAVE" then the chunks in order.
bytes wav_file(const std::vector<bytes> &chunks);
bytes wav_fmt_pcm(int channels, uint32_t rate, int bits, uint16_t tag = 1);
bytes wav_fmt_adpcm(int channels, uint32_t rate, int block_align, int samples_per_block,
                    const std::vector<int16_t> &coefficient_pairs);
bytes wav_pcm(int channels, uint32_t rate, int bits, const bytes &data);

// The 80-bit extended number AIFF stores its rate in.
bytes extended80(uint32_t rate);

struct aiff_params {
  int channels = 1;
  int bits = 16;
  uint32_t rate = 44100;
  bytes data;  // big-endian samples, frames x channels x (bits <= 8 ? 1 : 2) bytes
  bool aifc = false;
  std::string compression = "NONE";
  bool ssnd_first = false;
  uint32_t ssnd_offset = 0;
};
bytes aiff_file(const aiff_params &p);

// Sun AU: the six header words, annotation bytes up to header_size, then the data.
bytes au_file(uint32_t encoding, uint32_t rate, uint32_t channels, const bytes &data, uint32_t header_size = 24);

// Creative Voice: the signature, the block offset 26 and version words, then blocks.
bytes voc_header();
bytes voc_block(uint8_t type, const bytes &body);
bytes voc_file(const std::vector<bytes> &blocks);  // adds the terminator

// Shorten: a version, file type and rate, samples given interleaved; every block is coded as a first
// difference with a fixed residual width.
struct shn_params {
  int version = 2;
  int file_type = 5;
  int channels = 1;
  uint32_t rate = 44100;
  int block_size = 256;  // ignored for version 0 (always 256)
  int energy = 10;
  std::vector<int32_t> samples;  // frames x channels, a whole number of blocks
  int trailing_verbatim = 0;  // extra bytes after the WAVE header in the first verbatim block
  int mid_verbatim = 0;  // a verbatim block of this many bytes after the first frame (0: none)
  int bit_shift = 0;  // sent before the first block when not 0; the samples are the values after the shift
  int wave_channels = -1;  // the channel count of the WAVE header inside; -1: the stream's
};
bytes shn_file(const shn_params &p);

// Shorten's mu-law values (file types 0 and 8). A sample coded with a bit shift keeps its G.711 byte's
// 13-bit value with the shift's low bits dropped, re-quantised to a mu-law code: `shn_ulaw_code` gives
// that code's magnitude, `shn_ulaw_codes` how many there are per sign, and `shn_ulaw_value` the value
// that names it in the file.
uint8_t g711_ulaw(int16_t linear);
int16_t g711_ulaw_linear(uint8_t byte);
int shn_ulaw_code(uint8_t byte, int shift);
int shn_ulaw_codes(int shift);
int32_t shn_ulaw_value(int file_type, int shift, uint8_t byte);

// Low-level Shorten bits, for hand-made malformed streams.
class shn_bits {
 public:
  void bits(uint32_t value, int n);
  void ucode(uint32_t value, int n);
  void scode(int32_t value, int n);
  void header_uint(int version, uint32_t value, int n);
  bytes finish();  // pads to whole 32-bit words
  // The header and the verbatim WAVE header of a stream, up to its first command.
  void stream_start(int version, int file_type, int channels, uint32_t rate, int block_size, int max_lpc,
                    int mean_blocks, int trailing_verbatim = 0, int wave_channels = -1);

 private:
  bytes out_;
  uint32_t acc_ = 0;
  int used_ = 0;
};

}  // namespace soundwriters

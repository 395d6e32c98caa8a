// Test-side Ogg Speex writer.
#include "speex_writer.h"

#include <cmath>
#include <cstring>

#include "corvel.h"
#include "voicecodec.h"

namespace speexwriter {

std::vector<float> speech_like(size_t samples) {
  std::vector<float> s(samples);
  double phase = 0;
  float y1 = 0;
  float y2 = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / 8000;
    const double pitch = 120 + 40 * std::sin(2 * M_PI * 1.3 * t);
    phase += pitch / 8000;
    // The test holds only for the sample in which phase passes a whole number, so each pitch
    // period gets a single pulse: about one in 80 samples at 100 Hz.
    const float pulse = phase - std::floor(phase) < pitch / 8000 ? 4000.0f : 0.0f;
    // One resonance near 700 Hz shapes the pulses; the loudness swells and falls.
    const float y = pulse + 1.6f * y1 - 0.9f * y2;
    y2 = y1;
    y1 = y;
    s[i] = static_cast<float>(y * (0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t)));
  }
  return s;
}

namespace {

void pages(ogg_stream *os, bytes &out, bool flush) {
  ogg_page page;
  // Flushing forces out a page however little is queued, while pageout waits until libogg has
  // enough. The page points into the stream's own buffers, so its bytes are copied at once.
  while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}

void put(ogg_stream *os, const void *data, int bytes_count, int64_t granule, int64_t number, bool eos) {
  ogg_packet op;
  op.packet = static_cast<unsigned char *>(const_cast<void *>(data));
  op.bytes = bytes_count;
  op.b_o_s = number == 0;
  op.e_o_s = eos;
  op.granulepos = granule;
  op.packetno = number;
  ogg_stream_packetin(os, &op);
}

}  // namespace

File write(const Options &o, void (*patch_header)(void *header)) {
  File file;
  ogg_stream os;
  ogg_stream_init(&os, 0x5350);
  const speex_mode *mode = speex_lib_get_mode(o.mode);
  int frame_size = 0;
  speex_mode_query(mode, SPEEX_QUERY_FRAME_SIZE, &frame_size);
  const size_t n = static_cast<size_t>(frame_size);
  speex_header header;
  speex_init_header(&header, 8000 << o.mode, o.channels, mode);
  header.frames_per_packet = o.frames_per_packet;
  // The hook runs after the fields are set, so it can make the header disagree with the packets,
  // which are still encoded from o.
  if (patch_header != nullptr) patch_header(&header);
  put(&os, &header, static_cast<int>(sizeof header), 0, 0, false);
  const uint8_t comments[] = {4, 0, 0, 0, 't', 'e', 's', 't', 0, 0, 0, 0};
  put(&os, comments, sizeof comments, 0, 1, false);
  // The headers are flushed so that audio starts on a new page.
  pages(&os, file.ogg, true);

  void *enc = speex_encoder_init(mode);
  int quality = o.quality;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &quality);
  void *dec = speex_decoder_init(mode);
  // Decoding changes a decoder's state, so the float and integer outputs need a decoder each, and
  // below a separate bit reader each.
  void *dec_int = speex_decoder_init(mode);
  int enhance = 1;
  speex_decoder_ctl(dec, SPEEX_REQ_SET_ENH, &enhance);
  speex_decoder_ctl(dec_int, SPEEX_REQ_SET_ENH, &enhance);
  // The header keeps a 0 as given, while the packets then hold one frame.
  const int frames_per_packet = o.frames_per_packet == 0 ? 1 : o.frames_per_packet;
  const std::vector<float> signal = speech_like(n * static_cast<size_t>(frames_per_packet * o.packets));
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<float> frame(n);
  std::vector<int16_t> frame_int(n);
  for (int p = 0; p < o.packets; ++p) {
    const bool last = p == o.packets - 1;
    // last_packet_frames must not exceed frames_per_packet, since the signal holds no samples
    // beyond that.
    const int frames = last && o.last_packet_frames != 0 ? o.last_packet_frames : frames_per_packet;
    speex_bits_reset(&bits);
    for (int f = 0; f < frames; ++f) {
      const size_t at = n * static_cast<size_t>(p * frames_per_packet + f);
      // The encoder may overwrite its input, so it gets a copy and signal stays intact.
      std::memcpy(frame.data(), signal.data() + at, n * sizeof(float));
      speex_encode(enc, frame.data(), &bits);
    }
    if (o.terminator) speex_bits_insert_terminator(&bits);
    char packet[2000];
    const int bytes_count = speex_bits_write(&bits, packet, sizeof packet);
    // The granule position is the sample count at the end of the packet: with 160-sample frames, 2
    // a packet and a last packet p = 3 of one frame, it is 160 * 7 = 1120. Packet numbers 0 and 1
    // went to the headers.
    put(&os, packet, bytes_count, static_cast<int64_t>(n) * (frames_per_packet * p + frames), 2 + p,
        o.end_of_stream && last);
    pages(&os, file.ogg, o.page_per_packet);

    speex_bits bits_in;
    speex_bits bits_int;
    speex_bits_init(&bits_in);
    speex_bits_init(&bits_int);
    speex_bits_read_from(&bits_in, packet, bytes_count);
    speex_bits_read_from(&bits_int, packet, bytes_count);
    for (int f = 0; f < frames; ++f) {
      speex_decode(dec, &bits_in, frame.data());
      file.decoded.insert(file.decoded.end(), frame.begin(), frame.end());
      speex_decode_int(dec_int, &bits_int, frame_int.data());
      file.decoded_int.insert(file.decoded_int.end(), frame_int.begin(), frame_int.end());
    }
    speex_bits_destroy(&bits_in);
    speex_bits_destroy(&bits_int);
  }
  // Packets that pageout left queued would be missing from the file without this flush.
  pages(&os, file.ogg, true);
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  speex_decoder_destroy(dec_int);
  ogg_stream_clear(&os);
  return file;
}

}  // namespace speexwriter

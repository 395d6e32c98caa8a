// Whole-signal encode and decode loops.
#include "codec_run.h"

#include <cstddef>

#include "filters.h"

namespace codec_run {

// Runs a whole signal through a new encoder or decoder on each call, so no codec state carries
// over between calls. The encoding loop yields one packet per frame together with the frame size,
// and the decoding loop needs both, with settings of the same mode. The remaining two helpers give
// the delay that lines the output up with the input and the filtered signal to compare it with.
Encoded encode(const std::vector<float> &signal, const Settings &s) {
  Encoded out;
  void *enc = speex_encoder_init(s.mode);
  speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &out.frame_size);
  int quality = s.quality;
  int complexity = s.complexity;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &quality);
  speex_encoder_ctl(enc, SPEEX_REQ_SET_COMPLEXITY, &complexity);
  if (s.vbr) {
    int on = 1;
    // The control call takes an untyped pointer, so the variable must have the type the request
    // expects: float here, int for the plain quality.
    float vq = s.vbr_quality;
    speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR, &on);
    speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR_QUALITY, &vq);
  }
  // Zero means no target, and the request is then not sent at all.
  if (s.abr) {
    int target = s.abr;
    speex_encoder_ctl(enc, SPEEX_REQ_SET_ABR, &target);
  }
  int highpass = s.highpass;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_HIGHPASS, &highpass);
  int vad = s.vad;
  int dtx = s.dtx;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_VAD, &vad);
  speex_encoder_ctl(enc, SPEEX_REQ_SET_DTX, &dtx);
  speex_bits bits;
  speex_bits_init(&bits);
  const size_t n = static_cast<size_t>(out.frame_size);
  std::vector<float> frame(n);
  // A tail shorter than a frame is dropped: 350 samples at 160 per frame give two packets and
  // leave 30 samples out.
  for (size_t at = 0; at + n <= signal.size(); at += n) {
    // The encoder filters its input in place, so each frame is copied out of the const signal.
    frame.assign(signal.begin() + static_cast<long>(at), signal.begin() + static_cast<long>(at + n));
    // Without this reset each packet would also carry the frames before it.
    speex_bits_reset(&bits);
    out.results.push_back(speex_encode(enc, frame.data(), &bits));
    std::vector<char> packet(static_cast<size_t>(speex_bits_nbytes(&bits)));
    packet.resize(static_cast<size_t>(speex_bits_write(&bits, packet.data(), static_cast<int>(packet.size()))));
    out.packets.push_back(packet);
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  return out;
}

std::vector<float> decode(const Encoded &encoded, const Settings &s, const std::vector<bool> &lost) {
  void *dec = speex_decoder_init(s.mode);
  int enhance = s.enhance;
  speex_decoder_ctl(dec, SPEEX_REQ_SET_ENH, &enhance);
  int highpass = s.highpass;
  speex_decoder_ctl(dec, SPEEX_REQ_SET_HIGHPASS, &highpass);
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<float> out;
  std::vector<float> frame(static_cast<size_t>(encoded.frame_size));
  for (size_t i = 0; i < encoded.packets.size(); ++i) {
    // Packets beyond the end of the lost list count as received, so an empty list loses none.
    if (i < lost.size() && lost[i]) {
      // A null bit buffer makes the decoder conceal the frame. It still fills a whole frame, which
      // keeps later output at its right place in time.
      speex_decode(dec, nullptr, frame.data());
    } else {
      const std::vector<char> &p = encoded.packets[i];
      speex_bits_read_from(&bits, p.data(), static_cast<int>(p.size()));
      speex_decode(dec, &bits, frame.data());
    }
    out.insert(out.end(), frame.begin(), frame.end());
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(dec);
  return out;
}

int delay(const speex_mode *mode) {
  void *enc = speex_encoder_init(mode);
  void *dec = speex_decoder_init(mode);
  int enc_look = 0;
  int dec_look = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_LOOKAHEAD, &enc_look);
  speex_decoder_ctl(dec, SPEEX_REQ_GET_LOOKAHEAD, &dec_look);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
  return enc_look + dec_look;
}

std::vector<float> through_highpasses(std::vector<float> x) {
  // Each filter needs its own memory, starting at zero, because the second one runs over the first
  // one's output.
  float in_mem[2] = {};
  float out_mem[2] = {};
  const int n = static_cast<int>(x.size());
  voicecodec::highpass(x.data(), x.data(), n, voicecodec::kHighpassNbInput, in_mem);
  voicecodec::highpass(x.data(), x.data(), n, voicecodec::kHighpassNbOutput, out_mem);
  return x;
}

}  // namespace codec_run

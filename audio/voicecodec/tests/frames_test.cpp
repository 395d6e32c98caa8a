// Bit-exact frame layout: every sub-mode's encoded frame is exactly its bits_per_frame, and a test-side
// reader written from the sub-mode tables walks every field of real encoded frames and re-decodes the LSPs
// from the codebooks, equal to the decoder's own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codebooks.h"
#include "lsp.h"
#include "support/speech.h"
#include "voicecodec.h"

namespace {

// Field widths of one narrowband frame, from the sub-mode table.
struct Layout {
  int submode;
  int bits;
  int lsp_bits;  // 30 (nb) or 18 (lbr)
  bool ol_pitch;  // 7-bit open-loop pitch
  bool forced_gain;  // 4-bit forced pitch gain
  int pitch_bits;  // per sub-frame
  int gain_bits;  // per sub-frame (pitch gain index)
  int sub_gain_bits;
  int innovation_bits;  // per sub-frame (sub-vectors x shape bits, twice with the double codebook)
  bool dtx_marker;
};

const Layout kLayouts[] = {
    {1, 43, 18, true, true, 0, 0, 0, 0, true},
    {2, 119, 18, true, false, 0, 5, 0, 4 * 4, false},
    {3, 160, 18, false, false, 7, 5, 1, 4 * 5, false},
    {4, 220, 18, false, false, 7, 5, 1, 5 * 7, false},
    {5, 300, 30, false, false, 7, 7, 3, 8 * 6, false},
    {6, 364, 30, false, false, 7, 7, 3, 8 * 8, false},
    {7, 492, 30, false, false, 7, 7, 3, 2 * 8 * 6, false},
    {8, 79, 18, true, true, 0, 0, 0, 2 * 5, false},
};

int layout_bits(const Layout &l) {
  return 5 + l.lsp_bits + (l.ol_pitch ? 7 : 0) + (l.forced_gain ? 4 : 0) + 5 +
         4 * (l.pitch_bits + l.gain_bits + l.sub_gain_bits + l.innovation_bits) + (l.dtx_marker ? 4 : 0);
}

std::vector<float> test_signal() {
  std::vector<float> s = speech::all_speech(8000);
  if (s.empty()) {
    // Without the recordings a made signal still exercises every field.
    s.resize(8000);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = 3000 * std::sin(0.07f * i) * std::sin(0.0031f * i) + 500 * std::sin(1.3f * i);
  }
  s.resize(std::min<size_t>(s.size(), 160 * 100));
  return s;
}

TEST(Frames, LayoutTableMatchesTheModeQuery) {
  for (const Layout &l : kLayouts) {
    int v = l.submode;
    speex_mode_query(&speex_nb_mode, SPEEX_QUERY_SUBMODE_BITS, &v);
    EXPECT_EQ(v, l.bits) << l.submode;
    EXPECT_EQ(layout_bits(l), l.bits) << l.submode;
  }
}

// Decodes the LSPs of a frame from the codebooks as the format defines them.
std::vector<float> lsps_from(speex_bits *bits, int lsp_bits) {
  using namespace voicecodec::codebooks;
  std::vector<float> lsp(10);
  for (int i = 0; i < 10; ++i) lsp[static_cast<size_t>(i)] = 0.25f * i + 0.25f;
  const int k1 = static_cast<int>(speex_bits_unpack_unsigned(bits, 6));
  for (int i = 0; i < 10; ++i) lsp[static_cast<size_t>(i)] += 0.0039062f * cdbk_nb[k1 * 10 + i];
  const int k2 = static_cast<int>(speex_bits_unpack_unsigned(bits, 6));
  for (int i = 0; i < 5; ++i) lsp[static_cast<size_t>(i)] += 0.0019531f * cdbk_nb_low1[k2 * 5 + i];
  if (lsp_bits == 30) {
    const int k3 = static_cast<int>(speex_bits_unpack_unsigned(bits, 6));
    for (int i = 0; i < 5; ++i) lsp[static_cast<size_t>(i)] += 0.00097656f * cdbk_nb_low2[k3 * 5 + i];
  }
  const int k4 = static_cast<int>(speex_bits_unpack_unsigned(bits, 6));
  for (int i = 0; i < 5; ++i) lsp[static_cast<size_t>(i + 5)] += 0.0019531f * cdbk_nb_high1[k4 * 5 + i];
  if (lsp_bits == 30) {
    const int k5 = static_cast<int>(speex_bits_unpack_unsigned(bits, 6));
    for (int i = 0; i < 5; ++i) lsp[static_cast<size_t>(i + 5)] += 0.00097656f * cdbk_nb_high2[k5 * 5 + i];
  }
  return lsp;
}

TEST(Frames, EveryFrameHasItsSubmodesLayout) {
  const std::vector<float> signal = test_signal();
  for (const Layout &l : kLayouts) {
    void *enc = speex_encoder_init(&speex_nb_mode);
    int m = l.submode;
    ASSERT_EQ(speex_encoder_ctl(enc, SPEEX_REQ_SET_MODE, &m), 0);
    speex_bits bits;
    speex_bits_init(&bits);
    std::vector<float> frame(160);
    int frames = 0;
    for (size_t at = 0; at + 160 <= signal.size(); at += 160) {
      frame.assign(signal.begin() + static_cast<long>(at), signal.begin() + static_cast<long>(at + 160));
      speex_bits_reset(&bits);
      ASSERT_EQ(speex_encode(enc, frame.data(), &bits), 1);
      ASSERT_EQ(bits.bit_count, l.bits) << "sub-mode " << l.submode;
      // Walk the fields: the header, the LSPs (decoded here from the codebooks), then every field's width
      // adds up to the frame with nothing left over.
      speex_bits_rewind(&bits);
      ASSERT_EQ(speex_bits_unpack_unsigned(&bits, 1), 0u);
      ASSERT_EQ(static_cast<int>(speex_bits_unpack_unsigned(&bits, 4)), l.submode);
      speex_bits copy = bits;
      const std::vector<float> lsp = lsps_from(&bits, l.lsp_bits);
      float decoded[10];
      (l.lsp_bits == 30 ? voicecodec::lsp_unquant_nb : voicecodec::lsp_unquant_lbr)(decoded, 10, &copy);
      for (int i = 0; i < 10; ++i) ASSERT_EQ(lsp[static_cast<size_t>(i)], decoded[i]) << i;
      if (l.ol_pitch) {
        EXPECT_LE(speex_bits_unpack_unsigned(&bits, 7), 127u);
      }
      if (l.forced_gain) speex_bits_advance(&bits, 4);
      speex_bits_advance(&bits, 5);
      for (int sub = 0; sub < 4; ++sub)
        speex_bits_advance(&bits, l.pitch_bits + l.gain_bits + l.sub_gain_bits + l.innovation_bits);
      if (l.dtx_marker) {
        const unsigned marker = speex_bits_unpack_unsigned(&bits, 4);
        EXPECT_TRUE(marker == 0 || marker == 15);
      }
      EXPECT_EQ(speex_bits_remaining(&bits), 0);
      ++frames;
    }
    EXPECT_GT(frames, 0);
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
  }
}

// A wideband frame is its narrowband frame followed by one high-band layer; ultra-wideband nests once more.
TEST(Frames, SubBandFramesAreTheirLayersBits) {
  const std::vector<float> nb = test_signal();
  struct Case {
    const speex_mode *mode;
    int quality;
    int bits;
  };
  // Wideband: q0 = nb 1 + high 1, q4 = nb 4 + high 1, q8 = nb 6 + high 3, q10 = nb 7 + high 4;
  // ultra-wideband q8: wideband q8 + high 1.
  for (const Case c :
       {Case{&speex_wb_mode, 0, 43 + 36}, Case{&speex_wb_mode, 4, 220 + 36}, Case{&speex_wb_mode, 8, 364 + 192},
        Case{&speex_wb_mode, 10, 492 + 352}, Case{&speex_uwb_mode, 8, 364 + 192 + 36}}) {
    void *enc = speex_encoder_init(c.mode);
    int q = c.quality;
    speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &q);
    int frame_size = 0;
    speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &frame_size);
    speex_bits bits;
    speex_bits_init(&bits);
    std::vector<float> frame(static_cast<size_t>(frame_size));
    for (size_t at = 0; at + frame.size() <= nb.size(); at += frame.size()) {
      std::copy(nb.begin() + static_cast<long>(at), nb.begin() + static_cast<long>(at + frame.size()), frame.begin());
      speex_bits_reset(&bits);
      ASSERT_EQ(speex_encode(enc, frame.data(), &bits), 1);
      ASSERT_EQ(bits.bit_count, c.bits) << c.mode->name << " quality " << c.quality;
      int rate = 0;
      speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
      EXPECT_EQ(rate, c.bits * 50) << c.mode->name;
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
  }
}

// A narrowband decoder reads the narrowband part of a wideband stream and skips its layer.
TEST(Frames, NarrowbandDecoderReadsWidebandStreams) {
  void *enc = speex_encoder_init(&speex_wb_mode);
  void *dec = speex_decoder_init(&speex_nb_mode);
  std::vector<float> frame(320);
  const std::vector<float> nb = test_signal();
  std::copy(nb.begin(), nb.begin() + 320, frame.begin());
  speex_bits bits;
  speex_bits_init(&bits);
  speex_encode(enc, frame.data(), &bits);
  speex_bits_rewind(&bits);
  float out[160];
  EXPECT_EQ(speex_decode(dec, &bits, out), 0);
  EXPECT_EQ(speex_decode(dec, &bits, out), -1);
  speex_bits_destroy(&bits);
  speex_decoder_destroy(dec);
  speex_encoder_destroy(enc);
}

// A wideband decoder given a narrowband stream decodes each frame with a quiet upper band.
TEST(Frames, WidebandDecoderReadsNarrowbandStreams) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  void *dec = speex_decoder_init(&speex_wb_mode);
  const std::vector<float> nb = test_signal();
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<float> frame(160);
  float out[320];
  for (int f = 0; f < 10; ++f) {
    std::copy(nb.begin() + 160 * f, nb.begin() + 160 * (f + 1), frame.begin());
    speex_bits_reset(&bits);
    speex_encode(enc, frame.data(), &bits);
    speex_bits_rewind(&bits);
    EXPECT_EQ(speex_decode(dec, &bits, out), 0);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(dec);
  speex_encoder_destroy(enc);
}

TEST(Frames, AllZeroInputStillCodesAFullFrame) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  int q = 8;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &q);
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<float> frame(160, 0.0f);
  EXPECT_EQ(speex_encode(enc, frame.data(), &bits), 1);
  EXPECT_EQ(bits.bit_count, 300);
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
}

}  // namespace

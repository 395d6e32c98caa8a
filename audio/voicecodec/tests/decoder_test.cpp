// The narrowband decoder on made streams: frame search through wideband layers and in-band messages,
// corrupt sub-modes, lost frames, comfort noise, and hostile packets that may only give 0, -1 or -2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "filters.h"
#include "support/codec_run.h"
#include "support/speech.h"
#include "voicecodec.h"

namespace {

// Returns exactly `frames` * 160 samples at 8 kHz, 160 being one narrowband frame. Recordings that
// are too short are not padded: the loop starts at sample 0 and replaces them wholesale with made
// tones.
std::vector<float> material(size_t frames) {
  std::vector<float> s = speech::all_speech(8000);
  if (s.size() < frames * 160) {
    s.resize(frames * 160);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<float>(3000 * std::sin(0.05 * i) * std::sin(0.002 * i) + 800 * std::sin(0.9 * i));
  }
  s.resize(frames * 160);
  return s;
}

// One encoded frame of sub-mode 5 packed into `bits`.
void encode_frame(speex_bits *bits, int quality = 8) {
  // A new encoder on each call keeps the frame the same from test to test. The frame is appended
  // to `bits` without a reset, so callers can pack fields before it as well as after it.
  void *enc = speex_encoder_init(&speex_nb_mode);
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &quality);
  std::vector<float> frame = material(1);
  speex_encode(enc, frame.data(), bits);
  speex_encoder_destroy(enc);
}

// Decodes a packet packed in `bits` from its start, frame after frame until it reports its end.
int decode_packet(void *dec, speex_bits *bits, std::vector<int> &results) {
  // Packing leaves the position at the end of the stream, so reading has to go back to the first
  // bit.
  speex_bits_rewind(bits);
  // Room for the largest frame, the 640 samples of ultra-wideband, since callers pass decoders of
  // all three modes.
  float out[640];
  int r;
  do {
    r = speex_decode(dec, bits, out);
    // The result that stops the loop is stored too, so one good frame and then the end gives {0,
    // -1}. The cap of 100 ends the loop even if a decoder never reports an end.
    results.push_back(r);
  } while (r == 0 && results.size() < 100);
  return r;
}

TEST(Decoder, SkipsAWidebandLayer) {
  speex_bits bits;
  speex_bits_init(&bits);
  encode_frame(&bits);
  // The layer is a 1-bit flag, a 3-bit sub-mode and 188 filler bits: 1 + 3 + 188 = 192, the full
  // size of high-band sub-mode 3. A skip of any other length would leave bits to be misread as a
  // frame header or run past the end.
  speex_bits_pack(&bits, 1, 1);
  speex_bits_pack(&bits, 3, 3);
  for (int i = 0; i < 188; ++i) speex_bits_pack(&bits, i & 1, 1);
  void *dec = speex_decoder_init(&speex_nb_mode);
  std::vector<int> results;
  decode_packet(dec, &bits, results);
  EXPECT_EQ(results, (std::vector<int>{0, -1}));
  speex_decoder_destroy(dec);
  speex_bits_destroy(&bits);
}

TEST(Decoder, CorruptSubmodesAndLayers) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> fields;  // (value, bits) after one good frame
    int result;
    const char *message;
  };
  // A narrowband header takes 5 bits, a flag and a 4-bit sub-mode, so "too short" with 1 + 3 = 4
  // bits must read as a plain end. Layers of sub-mode 0 have no payload, which is why the next
  // layer's flag follows directly.
  const Case cases[] = {
      {"sub-mode 9", {{0, 1}, {9, 4}}, -2, "notification: Invalid mode encountered. The stream is corrupted.\n"},
      {"sub-mode 12", {{0, 1}, {12, 4}}, -2, "notification: Invalid mode encountered. The stream is corrupted.\n"},
      {"terminator", {{0, 1}, {15, 4}}, -1, ""},
      {"layer 6", {{1, 1}, {6, 3}, {0, 8}}, -2, "notification: Invalid mode encountered. The stream is corrupted.\n"},
      {"three layers",
       {{1, 1}, {0, 3}, {1, 1}, {0, 3}, {1, 1}, {0, 8}},
       -2,
       "notification: More than two wideband layers found. The stream is corrupted.\n"},
      {"too short", {{0, 1}, {5, 3}}, -1, ""},
  };
  for (const Case &c : cases) {
    speex_bits bits;
    speex_bits_init(&bits);
    encode_frame(&bits);
    for (auto [value, n] : c.fields) speex_bits_pack(&bits, value, n);
    void *dec = speex_decoder_init(&speex_nb_mode);
    float out[160];
    speex_bits_rewind(&bits);
    ASSERT_EQ(speex_decode(dec, &bits, out), 0) << c.what;
    // Capturing begins after the good frame, so the text compared below comes from the second
    // decode alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(speex_decode(dec, &bits, out), c.result) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
    speex_decoder_destroy(dec);
    speex_bits_destroy(&bits);
  }
}

// In-band messages without a handler are skipped by their id's size; user messages by their own size.
TEST(Decoder, SkipsUnhandledMessages) {
  struct Message {
    int id;
    int payload_bits;
  };
  // One id for each payload size. The payload is all ones because a skip that falls short would
  // then meet a 1, the wideband layer flag, where the real frame starts with 0.
  for (const Message m :
       {Message{0, 1}, Message{3, 4}, Message{9, 8}, Message{11, 16}, Message{12, 32}, Message{15, 64}}) {
    speex_bits bits;
    speex_bits_init(&bits);
    speex_bits_pack(&bits, 0, 1);
    speex_bits_pack(&bits, 14, 4);
    speex_bits_pack(&bits, m.id, 4);
    for (int i = 0; i < m.payload_bits; ++i) speex_bits_pack(&bits, 1, 1);
    encode_frame(&bits);
    void *dec = speex_decoder_init(&speex_nb_mode);
    std::vector<int> results;
    decode_packet(dec, &bits, results);
    // The single 0 shows that the message and the frame behind it were consumed in one decode
    // call.
    EXPECT_EQ(results, (std::vector<int>{0, -1})) << m.id;
    speex_decoder_destroy(dec);
    speex_bits_destroy(&bits);
  }
  speex_bits bits;
  speex_bits_init(&bits);
  speex_bits_pack(&bits, 0, 1);
  speex_bits_pack(&bits, 13, 4);
  // This is the size in bytes. A 5-bit id and the payload follow, so the skip must cover 5 + 8 * 2
  // = 21 bits.
  speex_bits_pack(&bits, 2, 4);
  for (int i = 0; i < 21; ++i) speex_bits_pack(&bits, 1, 1);
  encode_frame(&bits);
  void *dec = speex_decoder_init(&speex_nb_mode);
  std::vector<int> results;
  decode_packet(dec, &bits, results);
  EXPECT_EQ(results, (std::vector<int>{0, -1}));
  speex_decoder_destroy(dec);
  speex_bits_destroy(&bits);
}

// A peer's high-mode value (0-15) can name no narrowband state's sub-mode; it is refused, never indexed.
TEST(Decoder, HostileModeRequestsAreRefused) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  void *dec = speex_decoder_init(&speex_nb_mode);
  // The handlers get the encoder as their data, so a request read by the decoder changes the
  // encoder's sub-mode.
  speex_callback mode_cb = {2, speex_std_mode_request_handler, enc, nullptr, 0};
  speex_callback high_cb = {4, speex_std_high_mode_request_handler, enc, nullptr, 0};
  speex_decoder_ctl(dec, SPEEX_REQ_SET_HANDLER, &mode_cb);
  speex_decoder_ctl(dec, SPEEX_REQ_SET_HANDLER, &high_cb);
  // Starts at 8, the highest narrowband sub-mode, so the accepted edge is tested along with the
  // refused 9 to 15.
  for (int value = 8; value <= 15; ++value) {
    speex_bits bits;
    speex_bits_init(&bits);
    for (int id : {2, 4}) {
      speex_bits_pack(&bits, 0, 1);
      speex_bits_pack(&bits, 14, 4);
      speex_bits_pack(&bits, id, 4);
      speex_bits_pack(&bits, value, 4);
    }
    encode_frame(&bits);
    testing::internal::CaptureStderr();
    std::vector<int> results;
    decode_packet(dec, &bits, results);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(results, (std::vector<int>{0, -1}));
    int mode = -1;
    speex_encoder_ctl(enc, SPEEX_REQ_GET_MODE, &mode);
    EXPECT_EQ(mode, value == 8 ? 8 : 5) << value;
    // Undoes the accepted 8. Without this, every later refused value would find 8 still set
    // instead of 5.
    int reset = 5;
    speex_encoder_ctl(enc, SPEEX_REQ_SET_MODE, &reset);
    speex_bits_destroy(&bits);
  }
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
}

// The high-mode handler reaching a wideband encoder: values naming no high-band sub-mode are refused.
TEST(Decoder, HostileHighModeRequestsLeaveAWidebandEncoderAlone) {
  void *enc = speex_encoder_init(&speex_wb_mode);
  for (int value = 0; value <= 15; ++value) {
    speex_bits bits;
    speex_bits_init(&bits);
    speex_bits_pack(&bits, value, 4);
    // The handler is called directly and reads its 4 bits from the current position, so the rewind
    // has to happen here.
    speex_bits_rewind(&bits);
    EXPECT_EQ(speex_std_high_mode_request_handler(&bits, nullptr, enc), 0);
    int rate = 0;
    speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
    // Rates are frame bits times 50 frames a second: 18200 is the 364 bits of narrowband sub-mode
    // 6, and 9600 is a 192-bit layer. Value 3 therefore expects 27800.
    const int high_rates[] = {200, 1800, 5600, 9600, 17600};
    // Relies on the values rising: 4 is set just before 5 to 15 are tried.
    const int expected_high = value <= 4 ? value : 4;  // refused values leave the last accepted one
    EXPECT_EQ(rate, 18200 + high_rates[expected_high]) << value;
    speex_bits_destroy(&bits);
  }
  speex_encoder_destroy(enc);
}

TEST(Decoder, HostilePacketsGiveOnlyTheDocumentedResults) {
  // A fixed seed repeats the same packets on every run with the same C library, so a failing trial
  // can be reproduced.
  srand(1234);
  for (int trial = 0; trial < 300; ++trial) {
    // Lengths run from 0 to 119 bytes, so empty packets are covered.
    std::vector<char> packet(static_cast<size_t>(rand() % 120));
    for (char &c : packet) c = static_cast<char>(rand());
    void *dec = speex_decoder_init(speex_lib_get_mode(trial % 3));
    speex_bits bits;
    speex_bits_init(&bits);
    speex_bits_read_from(&bits, packet.data(), static_cast<int>(packet.size()));
    testing::internal::CaptureStderr();
    std::vector<int> results;
    decode_packet(dec, &bits, results);
    testing::internal::GetCapturedStderr();
    for (int r : results) ASSERT_TRUE(r == 0 || r == -1 || r == -2) << r;
    // Zeroed because narrower modes fill only the first 160 or 320 samples, while the check below
    // reads all 640.
    float out[640] = {};
    // Conceals a lost frame from whatever state the random packet left behind; the output must
    // still be finite.
    EXPECT_EQ(speex_decode(dec, nullptr, out), 0);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
    speex_bits_destroy(&bits);
    speex_decoder_destroy(dec);
  }
}

TEST(Decoder, ConcealsEverySecondLostPacketWithoutClicks) {
  codec_run::Settings s;
  const std::vector<float> in = material(200);
  const codec_run::Encoded e = codec_run::encode(in, s);
  std::vector<bool> lost(e.packets.size());
  // Packet 0 arrives, so the decoder has a real frame to conceal from before the first loss.
  for (size_t i = 1; i < lost.size(); i += 2) lost[i] = true;
  const std::vector<float> out = codec_run::decode(e, s, lost);
  float own = 0;
  for (size_t i = 1; i < in.size(); ++i) own = std::max(own, std::fabs(in[i] - in[i - 1]));
  float step = 0;
  for (size_t i = 1; i < out.size(); ++i) step = std::max(step, std::fabs(out[i] - out[i - 1]));
  // A click is a jump between neighbouring samples. The limit is the input's own largest jump, and
  // as both maxima span whole signals, codec delay does not matter.
  EXPECT_LE(step, own);
}

TEST(Decoder, TenLostFramesFadeToSilence) {
  codec_run::Settings s;
  const std::vector<float> in = material(30);
  codec_run::Encoded e = codec_run::encode(in, s);
  std::vector<bool> lost(e.packets.size());
  // Packets 10 to 29 are lost in a row, which needs at least 30 packets. Only output frames 25 to
  // 29 are measured, after fifteen losses have given the fade time to finish.
  for (size_t i = 10; i < 30; ++i) lost[i] = true;
  const std::vector<float> out = codec_run::decode(e, s, lost);
  float tail = 0;
  for (size_t i = 25 * 160; i < 30 * 160; ++i) tail = std::max(tail, std::fabs(out[i]));
  EXPECT_LT(tail, 1.0f);
}

// With VAD and DTX, silence is sent as one vocoder frame (marker 15) and then frames of nothing.
TEST(Decoder, DtxOnSilenceSendsNothingFrames) {
  codec_run::Settings s;
  s.vad = 1;
  s.dtx = 1;
  const std::vector<float> silence(160 * 40, 0.0f);
  const codec_run::Encoded e = codec_run::encode(silence, s);
  int nothing = 0;
  for (size_t i = 0; i < e.packets.size(); ++i) {
    // A result of 0 means the frame need not be sent. Its packet holds only the 5-bit header,
    // which pads to one byte.
    if (e.results[i] == 0) {
      EXPECT_EQ(e.packets[i].size(), 1u);  // 5 bits
      ++nothing;
    }
  }
  // At least 31 of the 40 frames, leaving up to nine for the encoder to settle and send noise
  // parameters.
  EXPECT_GT(nothing, 30);
  // The decoder turns them into comfort noise and keeps decoding.
  const std::vector<float> out = codec_run::decode(e, s);
  EXPECT_EQ(out.size(), silence.size());
}

TEST(Decoder, EncodingAndDecodingAreDeterministic) {
  codec_run::Settings s;
  s.complexity = 5;
  const std::vector<float> in = material(50);
  const codec_run::Encoded a = codec_run::encode(in, s);
  const codec_run::Encoded b = codec_run::encode(in, s);
  // Exact equality, with no tolerance even for the decoded floats, so state leaking between runs
  // or uninitialised reads can show up.
  EXPECT_EQ(a.packets, b.packets);
  EXPECT_EQ(codec_run::decode(a, s), codec_run::decode(b, s));
}

TEST(Decoder, IntFormSaturates) {
  struct Case {
    float in;
    int16_t out;
  };
  // Covers rounding to nearest and clamping at both ends. NaN fails every ordered comparison, so
  // clamping alone would not catch it, and converting it to an integer is undefined.
  for (const Case c : {Case{32767.6f, 32767}, Case{-0.5f, 0}, Case{-40000.0f, -32768}, Case{1e30f, 32767},
                       Case{1.5f, 2}, Case{-1.6f, -2}, Case{std::nanf(""), 0}})
    EXPECT_EQ(voicecodec::float_to_int16(c.in), c.out) << c.in;
  void *dec = speex_decoder_init(&speex_nb_mode);
  int16_t out[160];
  // A lost first frame conceals near-silence; the 16-bit form still writes every sample.
  for (int16_t &x : out) x = 1234;
  EXPECT_EQ(speex_decode_int(dec, nullptr, out), 0);
  // A sample left unwritten would still be 1234 and break this bound.
  for (int16_t x : out) EXPECT_LE(std::abs(x), 2);
  speex_decoder_destroy(dec);
}

// Once made, encoder and decoder states allocate nothing per frame.
TEST(Decoder, NoAllocationPerFrame) {
  const std::vector<float> in = material(20);
  void *enc = speex_encoder_init(&speex_nb_mode);
  void *dec = speex_decoder_init(&speex_nb_mode);
  int complexity = 10;
  int vbr = 1;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_COMPLEXITY, &complexity);
  speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR, &vbr);
  speex_bits bits;
  speex_bits_init(&bits);
  std::vector<float> frame(160);
  // Counting starts once the states, the bit buffer and `frame` exist, since creating them may
  // allocate.
  const uint64_t before = alloc_hook::allocations();
  for (size_t at = 0; at < in.size(); at += 160) {
    // Copies into the existing buffer; building a new vector here would itself be counted.
    std::copy(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + 160), frame.begin());
    speex_bits_reset(&bits);
    speex_encode(enc, frame.data(), &bits);
    speex_bits_rewind(&bits);
    speex_decode(dec, &bits, frame.data());
    // Covers the concealment path as well. Both decodes overwrite `frame`, which is refilled at
    // the top of the loop.
    speex_decode(dec, nullptr, frame.data());
  }
  EXPECT_EQ(alloc_hook::allocations(), before);
  speex_bits_destroy(&bits);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
}

}  // namespace

// Modes, library queries and control requests: the mode records, the sub-mode bit counts, bit rates,
// request refusals and the unknown-request warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "voicecodec.h"

namespace {

// The records callers allocate or read, as the interface lays them out on x86-64.
TEST(Modes, RecordLayouts) {
#if defined(__x86_64__)
  // These figures rest on 8-byte pointers and their alignment. A field added, removed or resized
  // would shift the ones after it and break callers built against the old layout.
  EXPECT_EQ(sizeof(speex_bits), 48u);
  EXPECT_EQ(offsetof(speex_bits, overflow), 24u);
  EXPECT_EQ(offsetof(speex_bits, reserved2), 40u);
  EXPECT_EQ(sizeof(speex_callback), 40u);
  EXPECT_EQ(offsetof(speex_callback, reserved1), 24u);
  EXPECT_EQ(sizeof(speex_stereo_state), 24u);
  EXPECT_EQ(offsetof(speex_stereo_state, smooth_right), 12u);
  EXPECT_EQ(sizeof(speex_header), 80u);
  EXPECT_EQ(offsetof(speex_mode, query), 8u);
  EXPECT_EQ(offsetof(speex_mode, bitstream_version), 28u);
  EXPECT_EQ(offsetof(speex_mode, dec), 72u);
#else
  GTEST_SKIP() << "layouts are pinned for x86-64";
#endif
}

// A state whose allocation fails gives null; a sub-band state whose lower band cannot be made frees itself.
TEST(Modes, InitReportsAllocationFailure) {
  for (const speex_mode *mode : {&speex_nb_mode, &speex_wb_mode, &speex_uwb_mode}) {
    // Counting to 3 covers success as well as failure in the smaller modes: narrowband fails at 1
    // and succeeds at 2 and 3, where the chosen allocation is never reached.
    for (uint64_t n = 1; n <= 3; ++n) {
      void *enc = alloc_hook::failing_at(n, [&] { return speex_encoder_init(mode); });
      void *dec = alloc_hook::failing_at(n, [&] { return speex_decoder_init(mode); });
      // Narrowband makes one allocation, wideband two, ultra-wideband three.
      const uint64_t allocations = static_cast<uint64_t>(mode->mode_id) + 1;
      // For wideband, with id 1 and so two allocations, n = 1 and n = 2 must give null and n = 3 a
      // state.
      EXPECT_EQ(enc == nullptr, n <= allocations) << mode->name << " " << n;
      EXPECT_EQ(dec == nullptr, n <= allocations) << mode->name << " " << n;
      if (enc != nullptr) speex_encoder_destroy(enc);
      if (dec != nullptr) speex_decoder_destroy(dec);
    }
  }
}

TEST(Modes, LibraryQueries) {
  EXPECT_EQ(speex_lib_get_mode(0), &speex_nb_mode);
  EXPECT_EQ(speex_lib_get_mode(1), &speex_wb_mode);
  EXPECT_EQ(speex_lib_get_mode(2), &speex_uwb_mode);
  // One past the last id and one below the first both give null.
  EXPECT_EQ(speex_lib_get_mode(3), nullptr);
  EXPECT_EQ(speex_lib_get_mode(-1), nullptr);
  // The request decides what the pointer must refer to: a const char * for the two texts, an int
  // for the version numbers.
  const char *text = nullptr;
  EXPECT_EQ(speex_lib_ctl(SPEEX_LIB_REQ_GET_VERSION_TEXT, &text), 0);
  EXPECT_STREQ(text, "1.2rc1");
  EXPECT_EQ(speex_lib_ctl(SPEEX_LIB_REQ_GET_EXTRA, &text), 0);
  EXPECT_STREQ(text, "");
  int v = 0;
  EXPECT_EQ(speex_lib_ctl(SPEEX_LIB_REQ_GET_MAJOR, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(speex_lib_ctl(SPEEX_LIB_REQ_GET_MINOR, &v), 0);
  EXPECT_EQ(v, 1);
  // The numbers read 1, 1, 16 while the text reads 1.2rc1. They are separate answers, so changing
  // one does not change the other.
  EXPECT_EQ(speex_lib_ctl(SPEEX_LIB_REQ_GET_MICRO, &v), 0);
  EXPECT_EQ(v, 16);
  // A recognisable value shows that a refused request writes nothing to its argument.
  v = 77;
  EXPECT_EQ(speex_lib_ctl(2, &v), -1);
  EXPECT_EQ(v, 77);
}

TEST(Modes, NarrowbandRecord) {
  EXPECT_STREQ(speex_nb_mode.name, "narrowband");
  EXPECT_EQ(speex_nb_mode.mode_id, 0);
  EXPECT_EQ(speex_nb_mode.bitstream_version, 4);
  EXPECT_EQ(speex_mode_list[0], &speex_nb_mode);
}

TEST(Modes, SubBandRecords) {
  EXPECT_STREQ(speex_wb_mode.name, "wideband (sub-band CELP)");
  EXPECT_STREQ(speex_uwb_mode.name, "ultra-wideband (sub-band CELP)");
  EXPECT_EQ(speex_wb_mode.mode_id, 1);
  EXPECT_EQ(speex_uwb_mode.mode_id, 2);
  struct Case {
    const speex_mode *mode;
    int submode, bits;
  };
  for (const Case c : {Case{&speex_wb_mode, 0, 4}, Case{&speex_wb_mode, 1, 36}, Case{&speex_wb_mode, 2, 112},
                       Case{&speex_wb_mode, 3, 192}, Case{&speex_wb_mode, 4, 352}, Case{&speex_wb_mode, 5, -1},
                       Case{&speex_wb_mode, 8, -1}, Case{&speex_wb_mode, -1, -1}, Case{&speex_uwb_mode, 0, 4},
                       Case{&speex_uwb_mode, 1, 36}, Case{&speex_uwb_mode, 2, -1}}) {
    // The argument goes both ways: the sub-mode number goes in and its bits per frame come out. A
    // number that names no sub-mode gives -1 in v, while the call itself still returns 0.
    int v = c.submode;
    EXPECT_EQ(speex_mode_query(c.mode, SPEEX_QUERY_SUBMODE_BITS, &v), 0);
    EXPECT_EQ(v, c.bits) << c.mode->name << " " << c.submode;
  }
  int v = 0;
  speex_mode_query(&speex_wb_mode, SPEEX_QUERY_FRAME_SIZE, &v);
  EXPECT_EQ(v, 320);
  speex_mode_query(&speex_uwb_mode, SPEEX_QUERY_FRAME_SIZE, &v);
  EXPECT_EQ(v, 640);
  testing::internal::CaptureStderr();
  // An unknown request, unlike an unknown sub-mode, fails through the return value and prints a
  // warning.
  EXPECT_EQ(speex_mode_query(&speex_wb_mode, 9, &v), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: Unknown wb_mode_query request:  9\n");
}

TEST(Modes, WidebandBitrates) {
  void *enc = speex_encoder_init(&speex_wb_mode);
  int q = 8;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &q);
  int rate = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
  // At 50 frames a second this is 556 bits a frame: 364 from narrowband sub-mode 6 and 192 from
  // wideband sub-mode 3, or 18200 + 9600 bit/s.
  EXPECT_EQ(rate, 27800);
  int v = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_SAMPLING_RATE, &v);
  EXPECT_EQ(v, 16000);
  speex_encoder_ctl(enc, SPEEX_REQ_GET_FRAME_SIZE, &v);
  EXPECT_EQ(v, 320);
  speex_encoder_ctl(enc, SPEEX_REQ_GET_LOOKAHEAD, &v);
  EXPECT_EQ(v, 143);
  // Wideband's sub-modes end at 4, so 5 is the first number refused.
  for (int bad : {5, 8, 15, -1}) {
    int m = bad;
    EXPECT_EQ(speex_encoder_ctl(enc, SPEEX_REQ_SET_HIGH_MODE, &m), -1);
  }
  speex_encoder_destroy(enc);
  void *uwb = speex_encoder_init(&speex_uwb_mode);
  speex_encoder_ctl(uwb, SPEEX_REQ_GET_SAMPLING_RATE, &v);
  EXPECT_EQ(v, 32000);
  // Sub-mode 2 exists in wideband but not in ultra-wideband, whose numbers stop at 1.
  int m = 2;
  EXPECT_EQ(speex_encoder_ctl(uwb, SPEEX_REQ_SET_HIGH_MODE, &m), -1);
  speex_encoder_destroy(uwb);
}

TEST(Modes, SubmodeBitsQuery) {
  // Indexed by sub-mode number, 0 to 16; from 9 on no sub-mode exists. Twenty-millisecond frames
  // turn these into bit rates, such as 300 bits × 50 = 15000 bit/s.
  const int expected[] = {5, 43, 119, 160, 220, 300, 364, 492, 79, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int m = 0; m <= 16; ++m) {
    int v = m;
    EXPECT_EQ(speex_mode_query(&speex_nb_mode, SPEEX_QUERY_SUBMODE_BITS, &v), 0);
    EXPECT_EQ(v, expected[m]) << m;
  }
  int v = -3;
  speex_mode_query(&speex_nb_mode, SPEEX_QUERY_SUBMODE_BITS, &v);
  EXPECT_EQ(v, -1);
  v = 0;
  EXPECT_EQ(speex_mode_query(&speex_nb_mode, SPEEX_QUERY_FRAME_SIZE, &v), 0);
  EXPECT_EQ(v, 160);
  testing::internal::CaptureStderr();
  EXPECT_EQ(speex_mode_query(&speex_nb_mode, 7, &v), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: Unknown nb_mode_query request:  7\n");
}

TEST(Modes, QualityPicksSubmodeAndBitrate) {
  struct Case {
    // Sub-mode numbers do not follow the rate: quality 1 picks sub-mode 8, whose 79 bits a frame
    // give 3950 bit/s, between sub-modes 1 and 2.
    int quality, submode, bitrate;
  };
  void *enc = speex_encoder_init(&speex_nb_mode);
  for (const Case c :
       {Case{0, 1, 2150}, Case{1, 8, 3950}, Case{2, 2, 5950}, Case{4, 3, 8000}, Case{6, 4, 11000}, Case{8, 5, 15000},
        Case{9, 6, 18200}, Case{10, 7, 24600}, Case{-5, 1, 2150}, Case{42, 7, 24600}}) {
    // Out-of-range qualities are clamped, not refused: -5 acts as 0 and 42 as 10, and the request
    // still returns 0.
    int q = c.quality;
    EXPECT_EQ(speex_encoder_ctl(enc, SPEEX_REQ_SET_QUALITY, &q), 0);
    int mode = -1;
    int rate = -1;
    speex_encoder_ctl(enc, SPEEX_REQ_GET_MODE, &mode);
    speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
    EXPECT_EQ(mode, c.submode) << c.quality;
    EXPECT_EQ(rate, c.bitrate) << c.quality;
  }
  // 16000 lies between quality 8 at 15000 and quality 9 at 18200; the encoder takes the highest
  // rate that does not exceed the target.
  int target = 16000;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_BITRATE, &target);
  int rate = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
  EXPECT_EQ(rate, 15000);
  // No quality is as low as 100 bit/s, so the search ends at the lowest one, 2150.
  target = 100;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_BITRATE, &target);
  speex_encoder_ctl(enc, SPEEX_REQ_GET_BITRATE, &rate);
  EXPECT_EQ(rate, 2150);
  speex_encoder_destroy(enc);
}

// A sub-mode number that names no sub-mode is refused and leaves the state as it was.
TEST(Modes, NonexistentSubmodesAreRefused) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  void *dec = speex_decoder_init(&speex_nb_mode);
  for (int request : {SPEEX_REQ_SET_MODE, SPEEX_REQ_SET_LOW_MODE}) {
    // 9 is the first number past the last sub-mode, 16 the first past the range queried in
    // SubmodeBitsQuery, and 1000 lies far outside it.
    for (int bad : {-1, 9, 15, 16, 1000}) {
      int v = bad;
      EXPECT_EQ(speex_encoder_ctl(enc, request, &v), -1);
      // Set again so that the decoder gets the bad number whatever the encoder's call left in v.
      v = bad;
      EXPECT_EQ(speex_decoder_ctl(dec, request, &v), -1);
    }
    int mode = -1;
    speex_encoder_ctl(enc, SPEEX_REQ_GET_MODE, &mode);
    // 5 is the sub-mode a new narrowband state starts in, so a refused request that still stored
    // its number would show here.
    EXPECT_EQ(mode, 5);
    speex_decoder_ctl(dec, SPEEX_REQ_GET_MODE, &mode);
    EXPECT_EQ(mode, 5);
  }
  speex_callback cb = {};
  // Handler ids are range-checked as well: 16 and -1 are both refused.
  cb.callback_id = 16;
  EXPECT_EQ(speex_decoder_ctl(dec, SPEEX_REQ_SET_HANDLER, &cb), -1);
  cb.callback_id = -1;
  EXPECT_EQ(speex_decoder_ctl(dec, SPEEX_REQ_SET_HANDLER, &cb), -1);
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
}

TEST(Modes, UnknownRequestsWarn) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  void *dec = speex_decoder_init(&speex_nb_mode);
  int v = 0;
  testing::internal::CaptureStderr();
  // Enhancement is a decoder setting and quality an encoder one, so each state is given a request
  // that belongs to the other kind.
  EXPECT_EQ(speex_encoder_ctl(enc, SPEEX_REQ_SET_ENH, &v), -1);
  EXPECT_EQ(speex_decoder_ctl(dec, SPEEX_REQ_SET_QUALITY, &v), -1);
  EXPECT_EQ(speex_decoder_ctl(dec, 999, &v), -1);
  // The warnings carry the request's number, 0 and 4 for the first two, and have the same nb_ctl
  // prefix for encoder and decoder. Their order follows the calls above.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: Unknown nb_ctl request:  0\nwarning: Unknown nb_ctl request:  4\n"
            "warning: Unknown nb_ctl request:  999\n");
  speex_encoder_destroy(enc);
  speex_decoder_destroy(dec);
}

TEST(Modes, SettingsReadBack) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  struct Case {
    int set, get, value, expected;
  };
  // The cases run in turn on one encoder, so later settings land on top of earlier ones. Two of
  // them show clamping: complexity -4 is held to 0 and loss tuning 150 to 100.
  for (const Case c :
       {Case{SPEEX_REQ_SET_COMPLEXITY, SPEEX_REQ_GET_COMPLEXITY, 7, 7},
        Case{SPEEX_REQ_SET_COMPLEXITY, SPEEX_REQ_GET_COMPLEXITY, -4, 0},
        Case{SPEEX_REQ_SET_VBR, SPEEX_REQ_GET_VBR, 1, 1}, Case{SPEEX_REQ_SET_VAD, SPEEX_REQ_GET_VAD, 1, 1},
        Case{SPEEX_REQ_SET_DTX, SPEEX_REQ_GET_DTX, 1, 1},
        Case{SPEEX_REQ_SET_PLC_TUNING, SPEEX_REQ_GET_PLC_TUNING, 150, 100},
        Case{SPEEX_REQ_SET_SAMPLING_RATE, SPEEX_REQ_GET_SAMPLING_RATE, 11025, 11025},
        Case{SPEEX_REQ_SET_HIGHPASS, SPEEX_REQ_GET_HIGHPASS, 0, 0},
        Case{SPEEX_REQ_SET_VBR_MAX_BITRATE, SPEEX_REQ_GET_VBR_MAX_BITRATE, 9000, 9000},
        Case{SPEEX_REQ_SET_SUBMODE_ENCODING, SPEEX_REQ_GET_SUBMODE_ENCODING, 0, 0}}) {
    int v = c.value;
    EXPECT_EQ(speex_encoder_ctl(enc, c.set, &v), 0);
    // Overwritten before the read, so a get request that stores nothing cannot pass on the value
    // just set.
    v = -99;
    EXPECT_EQ(speex_encoder_ctl(enc, c.get, &v), 0);
    EXPECT_EQ(v, c.expected) << c.set;
  }
  // This setting is a float, so it cannot go through the int table above. 6.5 is exact in binary,
  // which allows the equality check.
  float q = 6.5f;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_VBR_QUALITY, &q);
  q = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_VBR_QUALITY, &q);
  EXPECT_EQ(q, 6.5f);
  int look = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_LOOKAHEAD, &look);
  EXPECT_EQ(look, 40);
  // Starts as a non-null address, so the null seen afterwards must have been written by the
  // request.
  void *stack = &look;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_STACK, &stack);
  EXPECT_EQ(stack, nullptr);
  speex_encoder_destroy(enc);

  void *dec = speex_decoder_init(&speex_nb_mode);
  int enh = -1;
  speex_decoder_ctl(dec, SPEEX_REQ_GET_ENH, &enh);
  EXPECT_EQ(enh, 1);
  speex_decoder_ctl(dec, SPEEX_REQ_GET_LOOKAHEAD, &look);
  EXPECT_EQ(look, 40);
  int rate = 0;
  speex_decoder_ctl(dec, SPEEX_REQ_GET_BITRATE, &rate);
  // A new decoder reports the rate of its starting sub-mode 5, before it has decoded anything.
  EXPECT_EQ(rate, 15000);
  speex_decoder_destroy(dec);
}

TEST(Modes, AbrPicksTheQualityBelowItsTarget) {
  void *enc = speex_encoder_init(&speex_nb_mode);
  int target = 12000;
  speex_encoder_ctl(enc, SPEEX_REQ_SET_ABR, &target);
  int vbr = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_VBR, &vbr);
  // Setting an average bit rate switches variable bit rate on by itself; no separate request is
  // made.
  EXPECT_EQ(vbr, 1);
  float q = -1;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_VBR_QUALITY, &q);
  EXPECT_EQ(q, 6.0f);  // quality 6 is 11000 bit/s, 7 is 15000
  int abr = 0;
  speex_encoder_ctl(enc, SPEEX_REQ_GET_ABR, &abr);
  // The target reads back as given, not as the 11000 bit/s of the quality chosen for it.
  EXPECT_EQ(abr, 12000);
  speex_encoder_destroy(enc);
}

}  // namespace

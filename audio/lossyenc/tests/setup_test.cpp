// Choosing templates and settings, the control requests and their refusals, and what the full set-up
// writes: the telling rows of the templates and the stream fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "backends.h"
#include "lossyenc.h"
#include "templates.h"

using namespace lossycodec;
using lossyenc::encode_setup_template;
using lossyenc::setup_list;

namespace {

// Owns a vorbis_info for one test and clears it on every way out, including an ASSERT that returns
// early. hi() and tpl() read through the codec set-up, which the init calls remove on failure, so
// tests of those calls use a bare vorbis_info instead.
struct info_guard {
  vorbis_info vi;
  info_guard() { vorbis_info_init(&vi); }
  ~info_guard() { vorbis_info_clear(&vi); }
  const encode_settings &hi() const { return setup_of(&vi)->hi; }
  // Null until a first-stage call has chosen a template, which is how the tests tell that a
  // refused request left nothing behind.
  const encode_setup_template *tpl() const { return static_cast<const encode_setup_template *>(hi().setup); }
};

// Turns a template pointer into its place in setup_list, stopping at the list's closing null. A
// null or unknown pointer gives -1.
int template_index(const encode_setup_template *t) {
  for (int i = 0; setup_list[i]; i++)
    if (setup_list[i] == t) return i;
  return -1;
}

// Indexes into setup_list, so their order must follow it: each window has its coupled template and
// then the uncoupled one. kXs and kXu cover the rates above 50000 Hz, kXXs and kXXu those below
// 8000 Hz. A template added to or moved in the list has to move here too.
enum : int { k44s, k44u, k32s, k32u, k22s, k22u, k16s, k16u, k11s, k11u, k8s, k8u, kXs, kXu, kXXs, kXXu };

TEST(TemplateChoice, EdgeCases) {
  struct row {
    const char *what;
    bool bitrate;
    int channels;
    int32_t rate;
    // Passed on as a float quality or as an int32_t rate, depending on the bitrate flag.
    double request;  // quality, or nominal bit rate
    int result;
    int tpl;
    // The whole part of base_setting picks a table row and the fraction says how far to go towards
    // the next. The full-range quality maps start at -.1 and climb by .1, so .5 falls on entry 6
    // and 1.0 on the end, 11; the low-rate maps have only two or three settings.
    double lo, hi;  // the base setting's window
  };
  // Neighbouring windows share their edge rate and the first match in list order wins. 40000 Hz
  // fits both the 44 and the 32 window and takes the 44; 8000 Hz goes to the 8 window ahead of the
  // one below it. In the same way stereo finds its coupled template before the uncoupled one that
  // accepts any channel count.
  const row rows[] = {
      {"quality 0.5 just above 6", false, 2, 44100, .5, 0, k44s, 6.0, 6.001},
      {"quality 1.0 near the top", false, 2, 44100, 1.0, 0, k44s, 10.998, 11},
      {"quality -0.2 below every map", false, 2, 44100, -.2, OV_NOT_IMPLEMENTED, -1, 0, 0},
      {"128 kbit/s stereo is setting 5", true, 2, 44100, 128000, 0, k44s, 5.0, 5.0},
      {"bitrate at 96 kHz", true, 2, 96000, 128000, OV_NOT_IMPLEMENTED, -1, 0, 0},
      {"bitrate at 6 kHz", true, 1, 6000, 16000, OV_NOT_IMPLEMENTED, -1, 0, 0},
      {"quality at 96 kHz", false, 2, 96000, .5, 0, kXs, 6.0, 6.001},
      {"quality at 6 kHz", false, 1, 6000, .5, 0, kXXu, 1.0, 2.0},
      {"three channels are uncoupled", false, 3, 44100, .5, 0, k44u, 6.0, 6.001},
      {"40000 Hz is in the 44 window", false, 2, 40000, .3, 0, k44s, 4, 4.001},
      {"8000 Hz is in the 8 window", false, 1, 8000, .3, 0, k8u, 1, 2},
      {"9000 Hz is in the 11 window", false, 2, 9000, .3, 0, k11s, 1, 2},
      {"32 kHz mono", false, 1, 32000, 0, 0, k32u, 1, 1.001},
      {"22 kHz stereo", false, 2, 22050, .5, 0, k22s, 2, 2.001},
      {"16 kHz mono", false, 1, 16000, .5, 0, k16u, 2, 2.001},
      {"channels 0", false, 0, 44100, .5, OV_BAD_ARGUMENT, -1, 0, 0},
      {"channels 256", false, 256, 44100, .5, OV_BAD_ARGUMENT, -1, 0, 0},
      {"rate 0", false, 2, 0, .5, OV_BAD_ARGUMENT, -1, 0, 0},
      {"quality NaN", false, 2, 44100, std::nan(""), OV_BAD_ARGUMENT, -1, 0, 0},
      {"quality infinite", false, 2, 44100, INFINITY, OV_BAD_ARGUMENT, -1, 0, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    info_guard g;
    const int got = r.bitrate ? vorbis_encode_setup_managed(&g.vi, r.channels, r.rate, -1,
                                                            static_cast<int32_t>(r.request), -1)
                              : vorbis_encode_setup_vbr(&g.vi, r.channels, r.rate, static_cast<float>(r.request));
    EXPECT_EQ(got, r.result);
    if (r.result != 0) {
      // A refusal must leave no template chosen, and with none there is no setting to compare.
      EXPECT_EQ(g.tpl(), nullptr);
      continue;
    }
    EXPECT_EQ(template_index(g.tpl()), r.tpl);
    EXPECT_GE(g.hi().base_setting, r.lo);
    EXPECT_LE(g.hi().base_setting, r.hi);
    EXPECT_EQ(g.vi.channels, r.channels);
    EXPECT_EQ(g.vi.rate, r.rate);
  }
}

TEST(TemplateChoice, BitrateRequestForms) {
  struct row {
    int32_t max, nominal, min;
    int result;
    double request;  // the per-channel request the setting shows, for stereo 44.1 kHz
  };
  // -1 means not given. Every accepted row comes to 64000 per channel, entry 5 of the stereo rate
  // map, by another route: 146286 * .875 is about 128000, halved for two channels. 10000 is a
  // sound request of 5000 per channel that no map at this rate covers, so it gets
  // OV_NOT_IMPLEMENTED and not OV_BAD_ARGUMENT.
  const row rows[] = {
      {-1, 128000, -1, 0, 64000},
      {160000, -1, 96000, 0, 64000},  // the window's middle
      {146286, -1, -1, 0, 64000},  // 0.875 of the maximum
      {-1, -1, 128000, 0, 64000},
      {-1, -1, -1, OV_BAD_ARGUMENT, 0},
      {-1, 10000, -1, OV_NOT_IMPLEMENTED, 0},
      {128000, -1, 128000, 0, 64000},
      {192000, 128000, 64000, 0, 64000},  // constant, and all three
      // Limits that contradict each other: a minimum above the maximum or the nominal rate outside them.
      {96000, -1, 160000, OV_BAD_ARGUMENT, 0},
      {96000, 128000, -1, OV_BAD_ARGUMENT, 0},
      {-1, 128000, 160000, OV_BAD_ARGUMENT, 0},
      {192000, 128000, 160000, OV_BAD_ARGUMENT, 0},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.max << " " << r.nominal << " " << r.min);
    info_guard g;
    ASSERT_EQ(vorbis_encode_setup_managed(&g.vi, 2, 44100, r.max, r.nominal, r.min), r.result);
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The one-call form must agree with the first stage on every result. It clears its info on
    // failure, so the clear that follows also has to accept an info that is already cleared.
    EXPECT_EQ(vorbis_encode_init(&vi, 2, 44100, r.max, r.nominal, r.min), r.result);
    vorbis_info_clear(&vi);
    if (r.result) continue;
    EXPECT_NEAR(g.hi().base_setting, 5.0, .001);
    EXPECT_EQ(g.hi().managed, 1);
    // The average stays as it was given, so a request without a nominal rate keeps -1 here
    // although a setting was worked out from the limits.
    EXPECT_EQ(g.hi().bitrate_av, r.nominal);
    // Two seconds of the whole stream: 2 s * 2 channels * 64000 = 256000 bits. The tolerance
    // absorbs the rounding of the .875 case.
    EXPECT_NEAR(g.hi().bitrate_reservoir, 2 * 2 * r.request, 2);
    EXPECT_EQ(g.hi().bitrate_av_damp, 1.5);
    EXPECT_EQ(g.hi().bitrate_reservoir_bias, .1);
  }
}

TEST(Control, OldAndNewRateRecords) {
  info_guard g;
  ASSERT_EQ(vorbis_encode_setup_managed(&g.vi, 2, 44100, 192000, 128000, 64000), 0);
  ovectl_ratemanage_arg a{};
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_GET, &a), 0);
  EXPECT_EQ(a.management_active, 1);
  EXPECT_EQ(a.bitrate_hard_min, 64000);
  EXPECT_EQ(a.bitrate_hard_max, 192000);
  // The older record has a low and a high average while the settings hold a single one, so reading
  // returns it in both fields.
  EXPECT_EQ(a.bitrate_av_lo, 128000);
  EXPECT_EQ(a.bitrate_av_hi, 128000);
  // The window in seconds: the reservoir over the window's middle rate (the inverse of 0x13).
  EXPECT_DOUBLE_EQ(a.bitrate_hard_window, 256000. / 128000.);
  EXPECT_EQ(a.bitrate_av_window_center, 1.);

  a.bitrate_hard_min = 100000;
  a.bitrate_hard_max = 200000;
  a.bitrate_hard_window = 3;
  a.bitrate_av_lo = 120000;
  a.bitrate_av_hi = 140001;
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_SET, &a), 0);
  // The two averages are merged into their middle and the fraction is dropped: (120000 + 140001) /
  // 2 = 130000.5 becomes 130000. The reservoir is the window times the middle of the hard limits,
  // 3 * 150000 = 450000, and reading it back divides by the same 150000 to return 3 seconds.
  EXPECT_EQ(g.hi().bitrate_av, 130000);
  EXPECT_EQ(g.hi().bitrate_reservoir, 450000);
  ovectl_ratemanage_arg back{};
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_GET, &back), 0);
  EXPECT_DOUBLE_EQ(back.bitrate_hard_window, 3.);

  // A window of 0 leaves the smallest reservoir; null zeroes the limits.
  a.bitrate_hard_window = 0;
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_HARD, &a), 0);
  EXPECT_EQ(g.hi().bitrate_reservoir, 128);
  // A window that is not a number or overflows never reaches an integer conversion.
  a.bitrate_hard_window = std::nan("");
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_HARD, &a), 0);
  EXPECT_EQ(g.hi().bitrate_reservoir, 128);
  a.bitrate_hard_window = 1e300;
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_HARD, &a), 0);
  // 1e300 seconds at 150000 bit/s is far past int32_t, so the reservoir stops at the type's
  // largest value.
  EXPECT_EQ(g.hi().bitrate_reservoir, std::numeric_limits<int32_t>::max());
  // Null to HARD drops the limits, to AVG the average, and to SET the management itself. The first
  // two come before the next GET because that read needs every rate to be zero.
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_HARD, nullptr), 0);
  EXPECT_EQ(g.hi().bitrate_min, 0);
  EXPECT_EQ(g.hi().bitrate_max, 0);
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_AVG, nullptr), 0);
  EXPECT_EQ(g.hi().bitrate_av, 0);
  // No rate at all: a window of 0, never a division by zero.
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_GET, &back), 0);
  EXPECT_EQ(back.bitrate_hard_window, 0.);
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE_SET, nullptr), 0);
  EXPECT_EQ(g.hi().managed, 0);

  // Filled by position: active, minimum and maximum in kbit/s, reservoir in bits, bias, average in
  // kbit/s, damping. The rates are stored times 1000, so 128 becomes 128000.
  ovectl_ratemanage2_arg b{1, 96, 160, 200000, .2, 128, 2.0};
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE2_SET, &b), 0);
  ovectl_ratemanage2_arg b2{};
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE2_GET, &b2), 0);
  EXPECT_EQ(b2.management_active, 1);
  EXPECT_EQ(b2.bitrate_limit_min_kbps, 96);
  EXPECT_EQ(b2.bitrate_limit_max_kbps, 160);
  EXPECT_EQ(b2.bitrate_limit_reservoir_bits, 200000);
  EXPECT_EQ(b2.bitrate_limit_reservoir_bias, .2);
  EXPECT_EQ(b2.bitrate_average_kbps, 128);
  EXPECT_EQ(b2.bitrate_average_damping, 2.0);
  EXPECT_EQ(g.hi().bitrate_av, 128000);
  EXPECT_EQ(g.hi().managed, 1);

  struct bad {
    const char *what;
    ovectl_ratemanage2_arg a;
  };
  // Order, range and overflow are all checked before anything is stored. The row with its maximum
  // below its minimum leaves the average at -1, so only that pair can cause the refusal. A NaN
  // makes every comparison false, so a check has to ask whether a value is in range, not whether
  // it is out. 3000000 kbit/s is 3000000000 bit/s, above the int32_t limit of 2147483647.
  const bad refused[] = {
      {"minimum above average", {1, 130, 160, 1000, .1, 128, 1.5}},
      {"average above maximum", {1, 96, 120, 1000, .1, 128, 1.5}},
      {"maximum below minimum", {1, 96, 90, 1000, .1, -1, 1.5}},
      {"damping 0", {1, 96, 160, 1000, .1, 128, 0}},
      {"damping NaN", {1, 96, 160, 1000, .1, 128, std::nan("")}},
      {"reservoir below 0", {1, 96, 160, -1, .1, 128, 1.5}},
      {"bias above 1", {1, 96, 160, 1000, 1.5, 128, 1.5}},
      {"bias NaN", {1, 96, 160, 1000, std::nan(""), 128, 1.5}},
      {"rate past 32 bits", {1, 96, 160, 1000, .1, 3000000, 1.5}},
  };
  for (const bad &r : refused) {
    SCOPED_TRACE(r.what);
    ovectl_ratemanage2_arg copy = r.a;
    EXPECT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE2_SET, &copy), OV_BAD_ARGUMENT);
  }
  EXPECT_EQ(g.hi().bitrate_av, 128000);  // unchanged by the refusals
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE2_SET, nullptr), 0);
  EXPECT_EQ(g.hi().managed, 0);
}

TEST(Control, LowpassImpulseTuneNullsAndFreezing) {
  info_guard g;
  ASSERT_EQ(vorbis_encode_setup_vbr(&g.vi, 2, 44100, .5f), 0);
  double v = 0;
  ASSERT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_LOWPASS_GET, &v), 0);
  // Between rows 6 and 7 of the low-pass table, 20.1 and 48 kHz, a fraction of .001 gives about
  // 20.13.
  EXPECT_NEAR(v, 20.1 * .999 + 48 * .001, .05);  // setting just above 6
  struct clamp_row {
    int set, get;
    double in, out;
  };
  // Out-of-range values are accepted and clamped, unlike the rate records, which are refused:
  // low-pass to 2..99 kHz, impulse tuning to -15..0. The order counts, since 12.5 must be the last
  // low-pass set: it is read again after the freeze.
  const clamp_row clamps[] = {
      {OV_ECTL_LOWPASS_SET, OV_ECTL_LOWPASS_GET, 1, 2},       {OV_ECTL_LOWPASS_SET, OV_ECTL_LOWPASS_GET, 150, 99},
      {OV_ECTL_LOWPASS_SET, OV_ECTL_LOWPASS_GET, 12.5, 12.5}, {OV_ECTL_IBLOCK_SET, OV_ECTL_IBLOCK_GET, -20, -15},
      {OV_ECTL_IBLOCK_SET, OV_ECTL_IBLOCK_GET, 3, 0},         {OV_ECTL_IBLOCK_SET, OV_ECTL_IBLOCK_GET, -7.5, -7.5}};
  for (const clamp_row &c : clamps) {
    double in = c.in, out = 0;
    ASSERT_EQ(vorbis_encode_ctl(&g.vi, c.set, &in), 0);
    ASSERT_EQ(vorbis_encode_ctl(&g.vi, c.get, &out), 0);
    EXPECT_EQ(out, c.out);
  }
  double nan = std::nan("");
  // Clamping cannot place a NaN between the bounds, so it is refused.
  EXPECT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_LOWPASS_SET, &nan), OV_BAD_ARGUMENT);
  // These requests need a record or value to read or fill. The rate-management SET requests are
  // not listed because null has a meaning there.
  for (int request : {OV_ECTL_RATEMANAGE_GET, OV_ECTL_RATEMANAGE2_GET, OV_ECTL_LOWPASS_GET, OV_ECTL_LOWPASS_SET,
                      OV_ECTL_IBLOCK_GET, OV_ECTL_IBLOCK_SET})
    EXPECT_EQ(vorbis_encode_ctl(&g.vi, request, nullptr), OV_BAD_ARGUMENT) << request;
  // An unknown request number and an unusable argument give different results, so a caller can
  // tell them apart.
  EXPECT_EQ(vorbis_encode_ctl(&g.vi, 0x40, &v), OV_NOT_IMPLEMENTED);
  EXPECT_EQ(vorbis_encode_ctl(nullptr, OV_ECTL_LOWPASS_GET, &v), OV_BAD_ARGUMENT);

  // The full set-up freezes the settings; everything after this line checks what is still allowed.
  ASSERT_EQ(vorbis_encode_setup_init(&g.vi), 0);
  v = 10;
  EXPECT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_LOWPASS_SET, &v), OV_BAD_ARGUMENT);
  ovectl_ratemanage2_arg b{};
  // Once frozen, even this read is refused, while the low-pass read below still answers. It
  // returns 12.5, which shows that the 10 just tried was not stored.
  EXPECT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_RATEMANAGE2_GET, &b), OV_BAD_ARGUMENT);
  EXPECT_EQ(vorbis_encode_ctl(&g.vi, OV_ECTL_LOWPASS_GET, &v), 0);
  EXPECT_EQ(v, 12.5);
  // A frozen set-up takes neither a second full set-up nor a new first stage.
  const int books = setup_of(&g.vi)->books, floors = setup_of(&g.vi)->floors;
  EXPECT_EQ(vorbis_encode_setup_init(&g.vi), OV_BAD_ARGUMENT);
  EXPECT_EQ(vorbis_encode_setup_vbr(&g.vi, 2, 44100, .1f), OV_BAD_ARGUMENT);
  EXPECT_EQ(vorbis_encode_setup_managed(&g.vi, 2, 44100, -1, 128000, -1), OV_BAD_ARGUMENT);
  // Unchanged counts show that the refusals came before any book or floor was added.
  EXPECT_EQ(setup_of(&g.vi)->books, books);
  EXPECT_EQ(setup_of(&g.vi)->floors, floors);
}

// The first stage chooses the template that the full set-up reads, so calling the second without
// the first, or with null, has nothing to work from.
TEST(FullSetup, WithoutTemplateIsRefused) {
  info_guard g;
  EXPECT_EQ(vorbis_encode_setup_init(&g.vi), OV_BAD_ARGUMENT);
  EXPECT_EQ(vorbis_encode_setup_init(nullptr), OV_BAD_ARGUMENT);
  EXPECT_EQ(setup_of(&g.vi)->modes, 0);
  // The init calls clear the info on failure.
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, 2, 44100, -.5f), OV_NOT_IMPLEMENTED);
  // A null codec_setup means the failed call has already released everything, so the same vi can
  // be initialised again without a clear in between.
  EXPECT_EQ(vi.codec_setup, nullptr);
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init(&vi, 2, 96000, -1, 128000, -1), OV_NOT_IMPLEMENTED);
  EXPECT_EQ(vi.codec_setup, nullptr);
}

TEST(FullSetup, TellingRows) {
  {
    info_guard g;
    ASSERT_EQ(vorbis_encode_setup_vbr(&g.vi, 2, 44100, .5f), 0);
    ASSERT_EQ(vorbis_encode_setup_init(&g.vi), 0);
    const codec_setup_info *ci = setup_of(&g.vi);
    EXPECT_EQ(ci->blocksizes[0], 256);
    EXPECT_EQ(ci->blocksizes[1], 2048);
    EXPECT_EQ(ci->modes, 2);
    // Two records per mode: impulse and padding for the short block, transition and long for the
    // long one.
    EXPECT_EQ(ci->psys, 4);
    // Index m ties the whole chain together: mode m uses mapping m, which uses floor m and residue
    // m, with 0 for short and 1 for long blocks. Channel 0 carries the magnitude and channel 1 the
    // angle.
    for (int m = 0; m < 2; m++) {
      EXPECT_EQ(ci->mode_param[m]->blockflag, m);
      EXPECT_EQ(ci->mode_param[m]->mapping, m);
      const auto *map = static_cast<const mapping0_params *>(ci->map_param[m]);
      EXPECT_EQ(map->coupling_steps, 1);
      EXPECT_EQ(map->coupling_mag[0], 0);
      EXPECT_EQ(map->coupling_ang[0], 1);
      EXPECT_EQ(map->floorsubmap[0], m);
      EXPECT_EQ(map->residuesubmap[0], m);
      EXPECT_EQ(ci->residue_type[m], 2);
      const auto *r = static_cast<const residue_params *>(ci->residue_param[m]);
      EXPECT_EQ(r->grouping, m ? 32 : 16);
      // Residue 2 interleaves the channels, so a partition must hold the same number of values
      // from each.
      EXPECT_EQ(r->grouping % g.vi.channels, 0);
    }
    // Noise guards of the full-band family, short then long.
    EXPECT_EQ(ci->psy_param[0]->noisewindowfixed, 15);
    EXPECT_EQ(ci->psy_param[3]->noisewindowlomin, 10);
    EXPECT_EQ(ci->psy_param[3]->noisewindowfixed, 100);
    // ATH at setting 6: floater -105, absolute -140; no noise normalisation from setting 5 on.
    EXPECT_NEAR(ci->psy_param[0]->ath_adjatt, -105, .01);
    EXPECT_NEAR(ci->psy_param[0]->ath_maxatt, -140, .01);
    // 9999 lies past the last bin of a long block, which has 1024 here, so normalisation never
    // starts.
    EXPECT_EQ(ci->psy_param[2]->normal_start, 9999);
    EXPECT_EQ(ci->psy_g_param.eighth_octave_lines, 8);
    // Every offset ends at least 6 dB above its selector's first one: the first rises to exactly that.
    for (int r = 0; r < 4; r++)
      for (int j = 0; j < 3; j++) {
        // The search starts at band 1 so that band 0 is compared with the others. If the first
        // offset were -10 the limit would be -4: band 0 becomes -4, a band at -8 is lifted to -4
        // and one at 0 stays. The two sides are equal only when some other band rests on the
        // limit.
        float lowest = ci->psy_param[r]->noiseoff[j][1];
        for (int k = 1; k < kToneBands; k++) lowest = std::min(lowest, ci->psy_param[r]->noiseoff[j][k]);
        EXPECT_FLOAT_EQ(ci->psy_param[r]->noiseoff[j][0], lowest) << r << " " << j;
      }
    // The rate map counts per channel, about 80000 at setting 6, and the stream field holds the
    // sum of both. Without management there is no reservoir, so the window is 0.
    EXPECT_NEAR(g.vi.bitrate_nominal, 2 * 80000, 100);
    EXPECT_EQ(g.vi.bitrate_window, 0);
  }
  {
    // Setting 0: 512/4096 blocks, global record 0 as given, noise normalisation on.
    info_guard g;
    ASSERT_EQ(vorbis_encode_setup_vbr(&g.vi, 2, 44100, -.1f), 0);
    ASSERT_EQ(vorbis_encode_setup_init(&g.vi), 0);
    const codec_setup_info *ci = setup_of(&g.vi);
    EXPECT_EQ(ci->blocksizes[0], 512);
    EXPECT_EQ(ci->blocksizes[1], 4096);
    const psy_global_params &gp = ci->psy_g_param;
    // Compared with a tolerance because the setting can land a hair above 0, which mixes in a
    // trace of the next record.
    const float pre[7] = {20, 14, 12, 12, 12, 12, 12}, post[7] = {-60, -30, -40, -40, -40, -40, -40};
    for (int i = 0; i < 7; i++) {
      EXPECT_NEAR(gp.preecho_thresh[i], pre[i], .01);
      EXPECT_NEAR(gp.postecho_thresh[i], post[i], .01);
    }
    EXPECT_EQ(gp.stretch_penalty, 2);
    EXPECT_EQ(gp.preecho_minenergy, -75);
    EXPECT_EQ(gp.ampmax_att_per_sec, -6);
    // Short and long blocks start normalising at the same frequency: bin 32 of 256 and bin 256 of
    // 2048 are both an eighth of the range, about 2756 Hz at 44.1 kHz.
    EXPECT_EQ(ci->psy_param[0]->normal_start, 32);
    EXPECT_EQ(ci->psy_param[0]->normal_partition, 8);
    EXPECT_EQ(ci->psy_param[2]->normal_start, 256);
    EXPECT_EQ(ci->psy_param[2]->normal_partition, 32);
    EXPECT_NEAR(ci->psy_param[2]->normal_thresh, .2, 1e-9);
    EXPECT_NEAR(ci->psy_param[0]->ath_maxatt, -130, .01);
    // Point stereo above about 6.8 kHz (pass 7) at the lowest setting: 6.8 kHz of 44.1 kHz is bin 631 of 4096.
    EXPECT_EQ(gp.coupling_pkHz[7], 6);
    EXPECT_EQ(gp.coupling_pointlimit[1][7], static_cast<int>(6.8 * 1000 / 44100 * 4096));
    EXPECT_GT(gp.coupling_postpointamp[7], 0);
  }
  {
    // At the top the point lies beyond every bin: lossless coupling throughout.
    info_guard g;
    ASSERT_EQ(vorbis_encode_setup_vbr(&g.vi, 2, 44100, 1.f), 0);
    ASSERT_EQ(vorbis_encode_setup_init(&g.vi), 0);
    const psy_global_params &gp = setup_of(&g.vi)->psy_g_param;
    // Checked for every packet blob, so that no pass falls back to point stereo.
    for (int k = 0; k < kPacketBlobs; k++) EXPECT_EQ(gp.coupling_pointlimit[1][k], 2048);
  }
  {
    // 11 kHz: one block size, one mode, two psychoacoustic records; uncoupled residue 1.
    info_guard g;
    ASSERT_EQ(vorbis_encode_setup_vbr(&g.vi, 1, 11025, .5f), 0);
    ASSERT_EQ(vorbis_encode_setup_init(&g.vi), 0);
    const codec_setup_info *ci = setup_of(&g.vi);
    EXPECT_EQ(ci->blocksizes[0], 512);
    EXPECT_EQ(ci->blocksizes[1], 512);
    // With equal block sizes a long mode would repeat the short one, so one mode, one floor and
    // one pair of psychoacoustic records are enough.
    EXPECT_EQ(ci->modes, 1);
    EXPECT_EQ(ci->psys, 2);
    EXPECT_EQ(ci->floors, 1);
    EXPECT_EQ(ci->residue_type[0], 1);
    EXPECT_EQ(ci->psy_param[0]->noisewindowfixed, -1);
  }
  {
    // Managed: the bitrate settings and the stream fields.
    info_guard g;
    ASSERT_EQ(vorbis_encode_setup_managed(&g.vi, 2, 44100, 160000, 128000, 96000), 0);
    ASSERT_EQ(vorbis_encode_setup_init(&g.vi), 0);
    const codec_setup_info *ci = setup_of(&g.vi);
    EXPECT_EQ(ci->bi.avg_rate, 128000);
    EXPECT_EQ(ci->bi.min_rate, 96000);
    EXPECT_EQ(ci->bi.max_rate, 160000);
    // Two seconds at the middle of the limits, 128000 bit/s. Divided by the nominal rate, it gives
    // the window of 2 seconds in the stream fields below.
    EXPECT_EQ(ci->bi.reservoir_bits, 256000);
    EXPECT_EQ(ci->bi.slew_damp, 1.5);
    EXPECT_EQ(g.vi.bitrate_nominal, 128000);
    EXPECT_EQ(g.vi.bitrate_upper, 160000);
    EXPECT_EQ(g.vi.bitrate_lower, 96000);
    EXPECT_EQ(g.vi.bitrate_window, 2);
  }
}

TEST(Templates, WindowsMapsAndRules) {
  struct row {
    int channels;
    int32_t lo, hi;
    int settings;
  };
  // In setup_list order, with -1 for any channel count. Together the windows cover 0 to 200000 Hz
  // without a gap, touching at their edges. The last column is the number of settings;
  // interpolated tables have one more row than that.
  const row expect[16] = {
      {2, 40000, 50000, 11},  {-1, 40000, 50000, 11},  {2, 26000, 40000, 11}, {-1, 26000, 40000, 11},
      {2, 19000, 26000, 3},   {-1, 19000, 26000, 3},   {2, 15000, 19000, 3},  {-1, 15000, 19000, 3},
      {2, 9000, 15000, 2},    {-1, 9000, 15000, 2},    {2, 8000, 9000, 2},    {-1, 8000, 9000, 2},
      {2, 50000, 200000, 11}, {-1, 50000, 200000, 11}, {2, 0, 8000, 2},       {-1, 0, 8000, 2}};
  int count = 0;
  for (; setup_list[count]; count++) {
    SCOPED_TRACE(count);
    const encode_setup_template *t = setup_list[count];
    // Stops before a seventeenth template could index past the expected rows; a list that is too
    // short is caught by the count after the loop.
    ASSERT_LT(count, 16);
    EXPECT_EQ(t->coupling_restriction, expect[count].channels);
    EXPECT_EQ(t->samplerate_min_restriction, expect[count].lo);
    EXPECT_EQ(t->samplerate_max_restriction, expect[count].hi);
    EXPECT_EQ(t->mappings, expect[count].settings);
    const bool coupled = t->coupling_restriction == 2;
    EXPECT_EQ(t->stereo_modes != nullptr, coupled);
    for (int s = 0; s < t->mappings; s++) {
      // A quality is placed by its distance between two neighbours, so equal entries would leave a
      // zero step to divide by. The last pass reads the closing entry.
      EXPECT_LT(t->quality_mapping[s], t->quality_mapping[s + 1]);
      // Residue 2 interleaves the channels: only the two-channel templates use it, and both partition
      // sizes (16 and 32) are multiples of two.
      for (int m = 0; m < 2; m++) EXPECT_EQ(t->maps[s].res[m].res_type, coupled ? 2 : 1);
      // The floor template covers exactly the block's bins.
      EXPECT_EQ(t->floor_params[t->floor_short_mapping[s]].postlist[1], t->blocksize_short[s] / 2);
      // A template with one block size sets up a single mode, so its long floor mapping is not
      // read here.
      if (t->blocksize_short[s] != t->blocksize_long[s]) {
        EXPECT_EQ(t->floor_params[t->floor_long_mapping[s]].postlist[1], t->blocksize_long[s] / 2);
      }
    }
    // Low-pass never above 0.95 of the Nyquist frequency of the window's typical rate, but where the
    // template means "no low-pass" (44.1 kHz from setting 7 on).
    if (count >= 2 && count != kXXs && count != kXXu) {
      const double nominal[] = {0, 0, 32000, 32000, 22050, 22050, 16000, 16000, 11025, 11025, 8000, 8000, 50000, 50000};
      // Dividing by 2000 halves the rate and turns it into kHz: at 32000 Hz the ceiling is .95 *
      // 16 = 15.2 kHz. The closing row is included because settings near the top blend towards it.
      for (int s = 0; s <= t->mappings; s++) EXPECT_LE(t->psy_lowpass[s], .95 * nominal[count] / 2000 + 1e-9);
    }
  }
  EXPECT_EQ(count, 16);
  const encode_setup_template *t = setup_list[k44s];
  const double lowpass[12] = {13.9, 15.1, 15.8, 16.5, 17.2, 18.9, 20.1, 48, 999, 999, 999, 999};
  // Each value is a position among the global records, and fractions blend two of them: 1.5 at
  // setting 3 is halfway between records 1 and 2.
  const double global[12] = {0, 1, 1, 1.5, 2, 2, 2.5, 2.7, 3, 3.7, 4, 4};
  for (int s = 0; s < 12; s++) {
    EXPECT_EQ(t->psy_lowpass[s], lowpass[s]);
    EXPECT_EQ(t->global_mapping[s], global[s]);
    EXPECT_EQ(t->psy_ath_float[s], s < 6 ? -100 : s < 10 ? -105 : s == 10 ? -110 : -120);
    EXPECT_EQ(t->psy_ath_abs[s], s < 4 ? -130 : s < 11 ? -140 : -150);
  }
  // The closing rate is one above a round number, so a request for exactly 250000 per channel
  // still falls below the end of the map.
  EXPECT_EQ(t->rate_mapping[11], 250001);
  EXPECT_EQ(setup_list[k44u]->rate_mapping[11], 240001);
  EXPECT_EQ(setup_list[k8s]->rate_mapping[0], 6000);
  // Every rate at 96 kHz is out of reach by this marker, which is why bitrate requests there are
  // refused.
  EXPECT_EQ(setup_list[kXu]->rate_mapping[5], -1);
  EXPECT_EQ(setup_list[k22s]->quality_mapping[1], .05);
  EXPECT_EQ(setup_list[k22s]->blocksize_short[0], 1024);
  EXPECT_EQ(setup_list[k16u]->blocksize_short[1], 512);
  EXPECT_EQ(setup_list[k16u]->blocksize_long[2], 1024);
  EXPECT_EQ(setup_list[k22s]->psy_noiseguards[2].lo, 20);
  EXPECT_EQ(setup_list[k8u]->blocksize_long[1], 512);
  // The floor templates and their fit limits.
  const int lengths[10] = {128, 256, 128, 256, 128, 128, 256, 1024, 2048, 512};
  const int posts[10] = {4, 4, 7, 7, 11, 17, 4, 27, 27, 17};
  for (int f = 0; f < lossyenc::kFloorTemplates; f++) {
    const floor1_params &p = t->floor_params[f];
    EXPECT_EQ(p.postlist[1], lengths[f]);
    // Sums the posts coded through the partitions. The two end posts, at 0 and at postlist[1],
    // belong to no partition and are not counted.
    int read = 0;
    for (int i = 0; i < p.partitions; i++) read += p.class_dim[p.partitionclass[i]];
    EXPECT_EQ(read, posts[f]);
    EXPECT_EQ(p.maxover, 60);
    EXPECT_EQ(p.maxunder, 30);
    EXPECT_EQ(p.maxerr, 500);
    EXPECT_EQ(p.twofitatten, 18);
    // Only the two templates with 27 posts, for 1024 and 2048 bins, use the heavier weight.
    EXPECT_EQ(p.twofitweight, posts[f] == 27 ? 3 : 1);
  }
  EXPECT_EQ(lossyenc::mode_template[1].blockflag, 1);
  EXPECT_EQ(lossyenc::mode_template[1].mapping, 1);
}

}  // namespace

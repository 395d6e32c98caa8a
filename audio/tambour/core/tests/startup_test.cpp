// Start-up by detection and by ordinal, reset, shut-down, the voice-count negotiation and the error scheme,
// over six recording drivers registered once for the whole process.
#include <gtest/gtest.h>

#include <cstring>

#include "support/recording_driver.h"
#include "tambour.h"

namespace {

// Array index plus one is the device ordinal. The numbers are the hardware and software voice
// limits; the fifth driver's are low so that counts get cut. Tests compare md_driver with these
// addresses, so the array has to outlive each test.
Tambour_Driver drivers[6] = {
    recording::make_driver("first", 0, 255), recording::make_driver("second", 0, 255),
    recording::make_driver("third", 0, 255), recording::make_driver("fourth", 0, 255),
    recording::make_driver("fifth", 12, 20), recording::make_driver("sixth", 255, 255),
};

int handler_calls = 0;
void count_handler() { ++handler_calls; }

class Startup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (Tambour_Driver &d : drivers) Tambour_RegisterDriver(&d);
  }
  // Shut-down comes before the recorder is reset, so an Exit logged for the previous test does not
  // leak into this one. The counting handler goes in last, with its counter at zero.
  void SetUp() override {
    Tambour_Exit();
    recording::reset();
    md_device = 0;
    // Both software flags are set, so music and effect voices alike count towards md_softchn
    // unless a test changes the mode.
    md_mode = MODE_SURROUND | MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_STEREO | MODE_16BIT;
    Tambour_errno = 0;
    handler_calls = 0;
    _tb_registererrorhandler(count_handler);
  }
  void TearDown() override {
    Tambour_Exit();
    _tb_registererrorhandler(nullptr);
  }
};

// 74 is the last code with a text of its own; 75 and above, and negative codes, share one answer.
TEST_F(Startup, ErrorTextsCoverEveryCodeAndRefuseOthers) {
  struct {
    int code;
    const char *text;
  } cases[] = {{0, "No error"},
               {11, "Module format not recognized"},
               {14, "Compressed sample is invalid"},
               {74, "SB_STARTDMA"},
               {75, "Invalid error code"},
               {76, "Invalid error code"},
               {1000, "Invalid error code"},
               {-1, "Invalid error code"}};
  for (auto &c : cases) EXPECT_STREQ(Tambour_strerror(c.code), c.text) << c.code;
  EXPECT_EQ(Tambour_GetVersion(), 0x030200);
}

TEST_F(Startup, DetectionTakesTheFirstDriverThatAnswersAndIgnoresOptions) {
  ASSERT_EQ(Tambour_Init("buffer=14"), 0);
  EXPECT_EQ(md_driver, &drivers[0]);
  EXPECT_EQ(md_device, 1);
  // The options are withheld because detection may try several drivers, and a string meant for one
  // would reach the others.
  EXPECT_EQ(recording::recorder().options, "");
  EXPECT_EQ(Tambour_critical, 0);
}

TEST_F(Startup, AnOrdinalHandsTheOptionsToThatDriver) {
  md_device = 2;
  ASSERT_EQ(Tambour_Init("buffer=14,globalfocus"), 0);
  EXPECT_EQ(md_driver, &drivers[1]);
  EXPECT_EQ(recording::recorder().options, "buffer=14,globalfocus");
}

TEST_F(Startup, FailuresRecordTheirCodeAndLeaveTheNoSoundDriver) {
  // One past the six registered drivers, so the lookup itself fails, with code 16.
  md_device = 7;
  EXPECT_EQ(Tambour_Init(nullptr), 1);
  EXPECT_EQ(Tambour_errno, 16);
  EXPECT_EQ(md_driver, &drv_nos);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(Tambour_critical, 1);

  md_device = 3;
  // All six drivers share this answer, so it also makes the full detection below come up empty
  // with the same code, 15.
  recording::recorder().detect = 0;
  EXPECT_EQ(Tambour_Init(nullptr), 1);
  EXPECT_EQ(Tambour_errno, 15);
  EXPECT_EQ(md_driver, &drv_nos);

  md_device = 0;
  EXPECT_EQ(Tambour_Init(nullptr), 1);
  EXPECT_EQ(Tambour_errno, 15);

  // A driver whose Init fails is shut down again; its own code stays.
  recording::reset();
  recording::recorder().init_result = 1;
  // Set beforehand to play the part of a code left by the driver; Tambour_Init must not replace it
  // with a general one.
  Tambour_errno = 46;
  md_device = 1;
  EXPECT_EQ(Tambour_Init(nullptr), 1);
  EXPECT_EQ(Tambour_errno, 46);
  EXPECT_TRUE(recording::called("Exit"));
  EXPECT_EQ(md_driver, &drv_nos);
}

TEST_F(Startup, ShutDownClearsTheCountsButKeepsTheSplit) {
  md_device = 1;
  ASSERT_EQ(Tambour_Init(nullptr), 0);
  // Both kinds are mixed in software here, so 8 + 4 gives 12. That figure survives Tambour_Exit
  // while the music, effect and total counts go to zero.
  ASSERT_EQ(Tambour_SetNumVoices(8, 4), 0);
  EXPECT_EQ(md_softchn, 12);
  Tambour_Exit();
  EXPECT_EQ(md_sngchn, 0);
  EXPECT_EQ(md_sfxchn, 0);
  EXPECT_EQ(md_numchn, 0);
  EXPECT_EQ(md_softchn, 12);
  EXPECT_EQ(md_driver, &drv_nos);
}

TEST_F(Startup, ResetRestartsTheSameDriverOrPicksTheNewOne) {
  md_device = 1;
  ASSERT_EQ(Tambour_Init(nullptr), 0);
  ASSERT_EQ(Tambour_EnableOutput(), 0);
  // Drops the Init and PlayStart of the set-up, so the list below holds only what the reset did.
  recording::recorder().calls.clear();
  // Changing the device makes the reset switch drivers: the old one gets PlayStop and Exit, the
  // new one Init and PlayStart. Output starts again because it was running before.
  md_device = 4;
  ASSERT_EQ(Tambour_Reset("x"), 0);
  EXPECT_EQ(md_driver, &drivers[3]);
  std::vector<std::string> expected = {"PlayStop", "Exit", "Init", "PlayStart"};
  EXPECT_EQ(recording::recorder().calls, expected);
  EXPECT_EQ(recording::recorder().options, "x");
}

// The expected counts after negotiation; want_total is want_hard plus want_soft.
struct voice_case {
  int music, effects;
  uint16_t mode;
  int driver;  // 1-based
  int want_result;
  int want_music, want_effects, want_hard, want_soft, want_total;
};

TEST_F(Startup, VoiceCountsAreCutToTheDriversLimits) {
  const uint16_t soft = MODE_SOFT_MUSIC | MODE_SOFT_EFFECTS | MODE_16BIT | MODE_STEREO;
  const uint16_t hard = MODE_16BIT | MODE_STEREO;
  // The results fit single steps taken in turn from effects and music. 250 + 10 is 5 over 255, so
  // effects lose 3 and music 2. 16 + 16 is 20 over 12: each loses 8, then music holds at 8 and
  // effects give the last 4. In the final row 4 software and 4 hardware voices both fit their own
  // limits, 20 and 12.
  voice_case cases[] = {
      {0, 0, soft, 1, 1, 0, 0, 0, 0, 0},  // nothing asked: refused, nothing changed
      {250, 10, soft, 1, 0, 248, 7, 0, 255, 255},  // five steps: effects 7, music 248
      {16, 16, hard, 5, 0, 8, 4, 12, 0, 12},  // device-mixed: cut to 12, then the floors hold
      {30, 2, soft, 5, 0, 18, 2, 0, 20, 20},  // effects at their floor: music gives way
      {4, 4, MODE_SOFT_MUSIC | MODE_16BIT, 5, 0, 4, 4, 4, 4, 8},  // each kind on its own side
  };
  for (const voice_case &c : cases) {
    // Starting from a shut-down library keeps one case's counts out of the next, and lets
    // Tambour_Init see the new mode.
    Tambour_Exit();
    md_mode = c.mode;
    md_device = static_cast<uint16_t>(c.driver);
    ASSERT_EQ(Tambour_Init(nullptr), 0);
    EXPECT_EQ(Tambour_SetNumVoices(c.music, c.effects), c.want_result) << c.music << "/" << c.effects;
    EXPECT_EQ(md_sngchn, c.want_music) << c.music << "/" << c.effects;
    EXPECT_EQ(md_sfxchn, c.want_effects) << c.music << "/" << c.effects;
    EXPECT_EQ(md_hardchn, c.want_hard) << c.music << "/" << c.effects;
    EXPECT_EQ(md_softchn, c.want_soft) << c.music << "/" << c.effects;
    EXPECT_EQ(md_numchn, c.want_total) << c.music << "/" << c.effects;
  }
}

TEST_F(Startup, MinusOneKeepsACountAndOutputResumes) {
  md_device = 1;
  ASSERT_EQ(Tambour_Init(nullptr), 0);
  ASSERT_EQ(Tambour_SetNumVoices(6, 2), 0);
  ASSERT_EQ(Tambour_EnableOutput(), 0);
  recording::recorder().calls.clear();
  // Music stays at 6, so the total grows from 8 to 10 and the new voices are 8 and 9.
  ASSERT_EQ(Tambour_SetNumVoices(-1, 4), 0);
  EXPECT_EQ(md_sngchn, 6);
  EXPECT_EQ(md_sfxchn, 4);
  // Output stops around the change; voices from the old total up are stopped; output starts again.
  std::vector<std::string> expected = {"PlayStop", "SetNumVoices 6 4", "VoiceStop 8", "VoiceStop 9", "PlayStart"};
  EXPECT_EQ(recording::recorder().calls, expected);
  EXPECT_EQ(Tambour_Active(), 1);
}

TEST_F(Startup, ADriverRefusingTheCountsShutsTheLibraryDown) {
  md_device = 1;
  ASSERT_EQ(Tambour_Init(nullptr), 0);
  recording::recorder().set_voices_result = 1;
  EXPECT_EQ(Tambour_SetNumVoices(4, 0), 1);
  EXPECT_EQ(md_driver, &drv_nos);
  // Unlike an ordinary shut-down, which leaves the split as it was, a refused count leaves no
  // software voices.
  EXPECT_EQ(md_softchn, 0);
  EXPECT_TRUE(recording::called("Exit"));
}

TEST_F(Startup, UpdatePumpsTheDriverOnlyWhileOutputRuns) {
  md_device = 1;
  ASSERT_EQ(Tambour_Init(nullptr), 0);
  // The library is initialised but output is not enabled yet, so the driver must not hear of this
  // call.
  Tambour_Update();
  EXPECT_FALSE(recording::called("Update"));
  ASSERT_EQ(Tambour_EnableOutput(), 0);
  Tambour_Update();
  EXPECT_TRUE(recording::called("Update"));
  Tambour_DisableOutput();
  EXPECT_EQ(Tambour_Active(), 0);
}

TEST_F(Startup, TheDriverListKeepsOrderAliasesAndOneEntryEach) {
  Tambour_RegisterDriver(&drivers[2]);
  Tambour_RegisterDriver(nullptr);
  // A local object, so a list that kept its address would dangle after this test. Without a name
  // it has to be turned away.
  Tambour_Driver nameless = recording::make_driver("x", 0, 0);
  nameless.name = nullptr;
  Tambour_RegisterDriver(&nameless);
  char *info = Tambour_InfoDriver();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, " 1 first\n 2 second\n 3 third\n 4 fourth\n 5 fifth\n 6 sixth");
  Tambour_free(info);
  // Aliases match whatever their case. Zero means not found, which is why ordinals start at 1.
  EXPECT_EQ(Tambour_DriverFromAlias("FIFTH"), 5);
  EXPECT_EQ(Tambour_DriverFromAlias("none"), 0);
  EXPECT_EQ(Tambour_DriverByOrdinal(6), &drivers[5]);
  EXPECT_EQ(Tambour_DriverByOrdinal(7), nullptr);
  EXPECT_EQ(Tambour_DriverByOrdinal(0), nullptr);
}

TEST_F(Startup, PlayerAndHandlerRegistrationReturnThePrevious) {
  EXPECT_EQ(Tambour_RegisterErrorHandler(nullptr), count_handler);
  auto tick = [] {};
  void (*before)(void) = Tambour_RegisterPlayer(tick);
  // Puts the earlier player back and checks that the lambda, as a plain function pointer, is the
  // one returned.
  EXPECT_EQ(Tambour_RegisterPlayer(before), static_cast<void (*)(void)>(tick));
}

}  // namespace

// The hub core: initialisation, the decoder table and its try order, errors per thread, sample life,
// buffer sizes and the counted stream.
#include <cstring>

#include "alloc_hook.h"
#include "support/hub_fixture.h"
#include "support/sound_writers.h"

namespace {

using namespace hubtest;
namespace sw = soundwriters;

// Sample i is i * 37, stored in two little-endian bytes, so 100 stereo frames give 200 samples in
// 400 bytes. Neighbouring samples differ, which makes a dropped, repeated or swapped one show up
// in a byte comparison.
bytes pcm16_ramp(size_t frames, int channels) {
  bytes d;
  for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) sw::put_le16(d, static_cast<uint32_t>(i * 37));
  return d;
}

// Runs without the Hub fixture, because that one has the hub initialised before a test body
// starts. The version is folded into one number: 1.0.3 gives 100 + 0 + 3.
TEST(HubLife, GetErrorBeforeInitSaysNotInitialized) {
  EXPECT_STREQ(Tone_GetError(), "Not initialized");
  EXPECT_EQ(Tone_AvailableDecoders(), nullptr);
  EXPECT_EQ(Tone_Quit(), 0);
  Tone_Version v{};
  Tone_GetLinkedVersion(&v);
  EXPECT_EQ(v.major * 100 + v.minor * 10 + v.patch, 103);
}

class HubCore : public Hub {};

// The fixture has already made the first call. Reading the refusal's text also uses it up, so the
// next Tone_GetError returns null.
TEST_F(HubCore, InitTwiceIsRefused) {
  EXPECT_EQ(Tone_Init(), 0);
  EXPECT_EQ(error_text(), "Already initialized");
  EXPECT_EQ(Tone_GetError(), nullptr);
}

TEST_F(HubCore, AvailableDecodersAreTheBuiltOnesInTableOrder) {
  const char *expected[] = {"MPEG audio Layers I to III through MOVIEPLAY",
                            "MP3 decoding via internal layerdec",
                            "Play modules through Cadrel",
                            "Play modules through Tambour",
                            "Microsoft WAVE audio format",
                            "Audio Interchange File Format",
                            "Sun/NeXT audio file format",
                            "Ogg Vorbis audio through lossyfile",
                            "Creative Labs Voice format",
                            "Raw audio",
                            "Shorten-compressed audio data",
                            "Free Lossless Audio Codec",
                            "SPEEX speech compression format"};
  const Tone_DecoderInfo **list = Tone_AvailableDecoders();
  ASSERT_NE(list, nullptr);
  // n walks the library's list while listed counts the matched entries of expected. A skipped MIDI
  // entry advances only n, and only after twelve matches, so MIDI in another place fails the
  // comparison.
  size_t n = 0;
  size_t listed = 0;
  for (; list[n] != nullptr; ++n) {
    // MIDI is there only where a patchsynth.cfg is found (an installed one, say), between FLAC and SPEEX.
    if (std::string(list[n]->description) == "MIDI decoder, using a subset of Patchsynth" && listed == 12) continue;
    // Stops the test before expected[listed] reads past the array when the library lists more
    // decoders than expected.
    ASSERT_LT(listed, std::size(expected));
    EXPECT_STREQ(list[n]->description, expected[listed]);
    ++listed;
  }
  // The loop alone would accept a list that ends too early; this count catches a missing decoder
  // at the tail.
  EXPECT_EQ(listed, std::size(expected));
  // The public entry is the address of the decoder's own record, not a copy of its description.
  // The casts are there because the two pointer types differ.
  EXPECT_EQ(static_cast<const void *>(list[0]), static_cast<const void *>(&__Tone_DecoderFunctions_MOVIEPLAY));
}

// Of 300 characters 127 are kept, which with the terminator fill 128 bytes. A read empties the
// slot, and Tone_ClearError drops a text nobody has read.
TEST_F(HubCore, ErrorTextIsCutAndReturnedOnce) {
  const std::string long_text(300, 'e');
  __Tone_SetError(long_text.c_str());
  EXPECT_EQ(error_text(), std::string(127, 'e'));
  EXPECT_EQ(Tone_GetError(), nullptr);
  __Tone_SetError("x");
  Tone_ClearError();
  EXPECT_EQ(Tone_GetError(), nullptr);
}

// Sets and reads the text on the same worker thread. The result goes into the caller's string,
// which must outlive the thread and may be read only after it has been waited for.
int thread_body(void *arg) {
  __Tone_SetError("from the worker");
  auto *out = static_cast<std::string *>(arg);
  *out = error_text();
  return 0;
}

// Main's text is set before the workers start and read after they end. With one shared slot the
// workers would overwrite it or use it up.
TEST_F(HubCore, ErrorTextsArePerThread) {
  __Tone_SetError("from main");
  std::string seen[2];
  SDL_Thread *a = SDL_CreateThread(thread_body, &seen[0]);
  SDL_Thread *b = SDL_CreateThread(thread_body, &seen[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  SDL_WaitThread(a, nullptr);
  SDL_WaitThread(b, nullptr);
  EXPECT_EQ(seen[0], "from the worker");
  EXPECT_EQ(seen[1], "from the worker");
  EXPECT_EQ(error_text(), "from main");
}

struct OrderCase {
  const char *name;
  bytes data;
  const char *hint;
  // A zero field means no wish: the sound's own value is kept.
  Tone_AudioInfo desired;
  const char *decoder;  // null: refused
};

// CTest names show the case name, not a byte dump.
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class TryOrder : public Hub, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TryOrder, HintPicksFirstThenEveryOther) {
  const OrderCase &c = GetParam();
  // The parameter is const, while open_bytes takes a pointer to a description it could modify, so
  // each case passes its own copy.
  Tone_AudioInfo desired = c.desired;
  Tone_Sample *s = open_bytes(c.data, c.hint, &desired);
  if (c.decoder == nullptr) {
    EXPECT_EQ(s, nullptr);
    // After every decoder has declined, the caller sees this general text and not the reason given
    // by the last one tried.
    EXPECT_EQ(error_text(), "Sound format unsupported");
    return;
  }
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(decoder_name(s), c.decoder);
  Tone_FreeSample(s);
}

const bytes kWav = sw::wav_pcm(2, 44100, 16, pcm16_ramp(100, 2));
const bytes kAu = sw::au_file(3, 8000, 1, bytes(64, 1));
// The Shorten data starts only after 100 filler bytes. The cases below show that it is found there
// with the "shn" hint and refused without one.
bytes shn_with_prefix() {
  bytes b(100, 0x11);
  sw::shn_params p;
  p.samples.assign(256, 5);
  const bytes f = sw::shn_file(p);
  b.insert(b.end(), f.begin(), f.end());
  return b;
}

// A hint changes the order, not the outcome, unless the hinted decoder accepts more when named.
// Raw takes even a WAVE file once format, channels and rate are all given, but passes it on when
// they are missing. The Sun/NeXT decoder takes headerless bytes only under its own hint. "RAW" and
// "mP3" also show that letter case is ignored.
INSTANTIATE_TEST_SUITE_P(
    ByHint, TryOrder,
    ::testing::Values(OrderCase{"wav_no_hint", kWav, nullptr, {}, "Microsoft WAVE audio format"},
                      OrderCase{"wav_hint_raw", kWav, "raw", {AUDIO_S16LSB, 2, 44100}, "Raw audio"},
                      OrderCase{"wav_hint_raw_incomplete", kWav, "RAW", {}, "Microsoft WAVE audio format"},
                      OrderCase{"wav_hint_mp3", kWav, "mP3", {}, "Microsoft WAVE audio format"},
                      OrderCase{"au_hint_wav", kAu, "WAV", {}, "Sun/NeXT audio file format"},
                      OrderCase{"headerless_hint_au", bytes(100, 0xFF), "au", {}, "Sun/NeXT audio file format"},
                      OrderCase{"headerless_no_hint", bytes(100, 0xFF), nullptr, {}, nullptr},
                      OrderCase{"shn_prefix_hint_shn", shn_with_prefix(), "shn", {}, "Shorten-compressed audio data"},
                      OrderCase{"shn_prefix_no_hint", shn_with_prefix(), nullptr, {}, nullptr},
                      OrderCase{"empty", bytes{}, "wav", {}, nullptr}),
    [](const ::testing::TestParamInfo<OrderCase> &i) { return std::string(i.param.name); });

TEST_F(HubCore, DesiredSampleSizeTheDecodersCannotWriteIsRefused) {
  // The low byte of an SDL format is the sample size in bits: 0x8020 asks for 32 and 0x0004 for 4.
  // 0x2010 asks for a valid 16 but sets a bit that SDL formats do not define.
  for (uint16_t format : {uint16_t{0x8020}, uint16_t{0x0004}, uint16_t{0x2010}}) {
    Tone_AudioInfo want{format, 0, 0};
    EXPECT_EQ(open_bytes(kWav, nullptr, &want), nullptr);
    EXPECT_EQ(error_text(), "Desired audio format unsupported") << format;
  }
}

TEST_F(HubCore, UnmappableChannelCountIsNeverReportedAsDesired) {
  // Three channels pass the check on the sample format, so the refusal comes with the general text
  // and not with "Desired audio format unsupported".
  Tone_AudioInfo want{AUDIO_S16LSB, 3, 0};
  EXPECT_EQ(open_bytes(kWav, nullptr, &want), nullptr);
  EXPECT_EQ(error_text(), "Sound format unsupported");
}

TEST_F(HubCore, DesiredRateOnlyKeepsFormatAndChannels) {
  Tone_AudioInfo want{0, 0, 22050};
  Tone_Sample *s = open_bytes(kWav, nullptr, &want);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->desired.format, AUDIO_S16LSB);
  EXPECT_EQ(s->desired.channels, 2);
  EXPECT_EQ(s->desired.rate, 22050u);
  // 100 frames at 44100 Hz become 50 at 22050 Hz, each still two 16-bit samples, or 4 bytes.
  EXPECT_EQ(decode_all(s).size(), 50u * 4);
  Tone_FreeSample(s);
}

TEST_F(HubCore, BufferSizeTimesMultiplierIsCheckedForOverflow) {
  Tone_AudioInfo want{AUDIO_S16LSB, 4, 0};  // doubles the channels: multiplier 2
  // Twice 0xFFFFFFF0 needs 33 bits. Wrapped to 32 bits it would be 0xFFFFFFE0, a size too small
  // for the converted sound.
  EXPECT_EQ(open_bytes(kWav, nullptr, &want, 0xFFFFFFF0u), nullptr);
  Tone_Sample *s = open_bytes(kWav, nullptr, &want, 1024);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->internal->conversion.length_multiplier, 2);
  EXPECT_EQ(Tone_SetBufferSize(s, 0xFFFFFFFFu), 0);
  EXPECT_EQ(error_text(), "Out of memory");
  // A refused resize leaves the old size in force, so the sample stays usable.
  EXPECT_EQ(s->buffer_size, 1024u);
  EXPECT_EQ(Tone_SetBufferSize(s, 2048), 1);
  // The conversion doubles the data, so of the caller's 2048 bytes the decoder may fill only 2048
  // / 2 = 1024.
  EXPECT_EQ(s->internal->buffer_size, 1024u);
  Tone_FreeSample(s);
}

TEST_F(HubCore, DecodeAllOfNothingReturnsZero) {
  Tone_Sample *s = open_bytes(sw::wav_pcm(1, 8000, 8, {}), nullptr);
  ASSERT_NE(s, nullptr);
  // Leftover bytes in the buffer must not be counted as decoded sound when the decoder delivers
  // none.
  memset(s->buffer, 0xAB, 16);
  EXPECT_EQ(Tone_DecodeAll(s), 0u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR);
  EXPECT_EQ(error_text(), "No sound data decoded");
  Tone_FreeSample(s);

  s = open_bytes(sw::wav_pcm(1, 8000, 8, bytes(100, 7)), nullptr);
  ASSERT_NE(s, nullptr);
  // Armed only after the open has succeeded, so the failure falls in Tone_DecodeAll. It is
  // disarmed before the expectations, which may allocate memory themselves.
  alloc_hook::fail_after(1);
  EXPECT_EQ(Tone_DecodeAll(s), 0u);
  alloc_hook::fail_after(0);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR);
  EXPECT_EQ(error_text(), "Out of memory");
  Tone_FreeSample(s);
}

// After Tone_DecodeAll the whole sound is the buffer; decoding again after a rewind stays inside it, even
// when the sound is shorter than one frame.
TEST_F(HubCore, DecodeAllThenRewindDecodesWithinTheNewBuffer) {
  // Two data bytes are half a stereo frame. Going from 2 to 4 channels doubles them to four bytes,
  // half of an 8-byte output frame.
  Tone_AudioInfo four{AUDIO_S16LSB, 4, 0};
  Tone_Sample *s = open_bytes(sw::wav_pcm(2, 8000, 16, {1, 2}), nullptr, &four);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(decode_all(s), (bytes{1, 2, 1, 2}));
  ASSERT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_stepwise(s), (bytes{1, 2, 1, 2}));
  Tone_FreeSample(s);
}

// A sound read in many small decodes is gathered with a number of allocations that grows with the log of
// its length (the block doubles), not one per decode, and it comes out the same as decoded step by step.
TEST_F(HubCore, DecodeAllOfManySmallReadsGrowsItsBlockGeometrically) {
  const bytes pcm = pcm16_ramp(40000, 2);
  // 160,000 bytes read 16 at a time take 10,000 decodes, while a block doubling from 16 bytes
  // passes that length after 14 steps. The limit of 64 leaves room for the other allocations.
  Tone_Sample *s = open_bytes(sw::wav_pcm(2, 8000, 16, pcm), nullptr, nullptr, 16);
  ASSERT_NE(s, nullptr);
  // Counted from here so that the allocations of the open stay out of the difference.
  const uint64_t before = alloc_hook::allocations();
  const bytes all = decode_all(s);
  EXPECT_LT(alloc_hook::allocations() - before, 64u);  // one per 16-byte decode would be 10,000
  EXPECT_EQ(all, pcm);
  ASSERT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_stepwise(s), pcm);
  Tone_FreeSample(s);
}

TEST_F(HubCore, EveryAllocationFailureOfAnOpenIsClean) {
  Tone_AudioInfo want{AUDIO_U8, 1, 22050};
  // k chooses which allocation fails. A null sample is an acceptable result; one that opens anyway
  // must decode in full: 100 frames at half the rate, in mono 8-bit, are 50 bytes.
  for (uint64_t k = 1; k < 40; ++k) {
    Tone_Sample *s = open_bytes(kWav, "wav", &want, 4096, k);
    if (s != nullptr) {
      EXPECT_EQ(decode_all(s).size(), 50u);
      Tone_FreeSample(s);
    }
  }
}

TEST_F(HubCore, FromFileClosesItsStreamOnEveryFailure) {
  const std::string path = std::string(TEST_BINARY_DIR) + "/hub_from_file.wav";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(kWav.data(), 1, kWav.size(), f);
  fclose(f);
  // The three failures come at different stages: a format refused outright, a channel count that
  // no decoder's output can be converted to, and a file that cannot be opened.
  Tone_AudioInfo bad{0x8020, 0, 0};
  EXPECT_EQ(Tone_NewSampleFromFile(path.c_str(), &bad, 4096), nullptr);
  Tone_AudioInfo unmappable{0, 3, 0};
  EXPECT_EQ(Tone_NewSampleFromFile(path.c_str(), &unmappable, 4096), nullptr);
  EXPECT_EQ(Tone_NewSampleFromFile("/nonexistent/x.wav", nullptr, 4096), nullptr);
  EXPECT_NE(error_text(), "");
  Tone_Sample *s = Tone_NewSampleFromFile(path.c_str(), nullptr, 4096);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(decode_all(s).size(), 400u);
  // Left open on purpose: Tone_Quit frees it and closes its stream.
}

// The hint is the text after the last dot of the file name.
TEST_F(HubCore, FileNameGivesTheHint) {
  struct Case {
    const char *name;
    const char *decoder;
  } cases[] = {{"take.v1.AU", "Sun/NeXT audio file format"}, {"take.au.wav", nullptr}, {"take", nullptr}};
  // Bytes of 0xFF match no decoder's header, so only the "au" hint gets them accepted, and the
  // result shows which hint was taken from the name.
  const bytes headerless(800, 0xFF);
  for (const Case &c : cases) {
    const std::string path = std::string(TEST_BINARY_DIR) + "/" + c.name;
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(headerless.data(), 1, headerless.size(), f);
    fclose(f);
    Tone_Sample *s = Tone_NewSampleFromFile(path.c_str(), nullptr, 4096);
    if (c.decoder == nullptr) {
      EXPECT_EQ(s, nullptr) << c.name;
      EXPECT_EQ(error_text(), "Sound format unsupported");
      continue;
    }
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(decoder_name(s), c.decoder);
    EXPECT_EQ(s->actual.rate, 8000u);
    // Each of the 800 file bytes decodes to one 16-bit sample.
    EXPECT_EQ(decode_all(s).size(), 1600u);
    Tone_FreeSample(s);
  }
}

TEST_F(HubCore, FlagsStopDecodingUntilRewindOrSeek) {
  Tone_Sample *s = open_bytes(kWav, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(decode_all(s).size(), 400u);
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_EQ(error_text(), "Previous decoding already triggered EOF");
  EXPECT_EQ(Tone_DecodeAll(s), 0u);
  ASSERT_EQ(Tone_Rewind(s), 1);
  // The default buffer holds the whole sound, so a single call returns all 400 bytes.
  EXPECT_EQ(Tone_Decode(s), 400u);
  // Set by hand to stand for a failed decode. The seek below must clear it and leave only the
  // CANSEEK flag.
  s->flags |= TONE_SAMPLEFLAG_ERROR;
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_EQ(error_text(), "Previous decoding already caused an error");
  ASSERT_EQ(Tone_Seek(s, 0), 1);
  EXPECT_EQ(s->flags, TONE_SAMPLEFLAG_CANSEEK);
  Tone_FreeSample(s);

  sw::shn_params p;
  p.samples.assign(256, 1);
  s = open_bytes(sw::shn_file(p), nullptr);
  ASSERT_NE(s, nullptr);
  s->flags |= TONE_SAMPLEFLAG_EOF;
  EXPECT_EQ(Tone_Seek(s, 10), 0);
  EXPECT_EQ(error_text(), "Sample is not seekable");
  // A refused seek changes no flags: EOF stays set and no ERROR is added.
  EXPECT_EQ(s->flags, TONE_SAMPLEFLAG_EOF);
  Tone_FreeSample(s);
  // Freeing null is reported as an error and is otherwise harmless.
  Tone_FreeSample(nullptr);
  EXPECT_EQ(error_text(), "Invalid argument");
}

// Odd buffer sizes give the same sound, converted or not.
TEST_F(HubCore, OddBufferSizesDecodeTheSameSound) {
  // 999 frames are 3996 bytes. Sizes 1, 3 and 7 are not whole 4-byte frames, 1001 splits a frame
  // at its end, and 4097 exceeds the entire sound.
  const bytes data = pcm16_ramp(999, 2);
  const bytes wav = sw::wav_pcm(2, 44100, 16, data);
  Tone_AudioInfo mono8{AUDIO_U8, 1, 0};
  // The reference is converted with a buffer larger than the sound, so no piece boundary can
  // affect it.
  Tone_Sample *ref = open_bytes(wav, nullptr, &mono8, 1 << 16);
  ASSERT_NE(ref, nullptr);
  const bytes converted = decode_all(ref);
  Tone_FreeSample(ref);
  EXPECT_EQ(converted.size(), 999u);
  for (uint32_t size : {1u, 3u, 7u, 1001u, 4097u}) {
    Tone_Sample *s = open_bytes(wav, nullptr, nullptr, size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(decode_stepwise(s), data) << size;
    Tone_FreeSample(s);
    Tone_AudioInfo want = mono8;
    s = open_bytes(wav, nullptr, &want, size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(decode_stepwise(s), converted) << size;
    Tone_FreeSample(s);
  }
}

TEST(HubHelpers, CaseBlindComparisonIsSafeAboveAscii) {
  // Null sorts before any string and equals only null, and a prefix sorts before the longer text.
  // Only ASCII letters are folded, so 0xE9 and 0xC9 stay different. Bytes compare as unsigned:
  // 0x80 comes after "a" (0x61), whereas as a signed char it would be negative and come first.
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"wav", "WAV", 0}, {"WAV", "wave", -1},           {"wave", "WAV", 1},  {nullptr, nullptr, 0}, {nullptr, "a", -1},
      {"a", nullptr, 1}, {"\xE9t\xE9", "\xE9T\xE9", 0}, {"\xE9", "\xC9", 1}, {"\x80", "a", 1},      {"", "", 0}};
  for (const Case &c : cases) EXPECT_EQ(__Tone_strcasecmp(c.a, c.b), c.expected) << (c.a ? c.a : "null");
}

TEST(HubHelpers, MillisecondsToBytes) {
  Tone_AudioInfo mono8{AUDIO_U8, 1, 22050};
  EXPECT_EQ(__Tone_convertMsToBytePos(&mono8, 1000), 22050u);
  Tone_AudioInfo stereo16{AUDIO_S16LSB, 2, 44100};
  // Half a second at 44100 Hz is 22050 frames of 4 bytes, or 88200.
  EXPECT_EQ(__Tone_convertMsToBytePos(&stereo16, 500), 88200u);
}

TEST(CountedStream, ClosesWrappedWithTheLastHolder) {
  EXPECT_EQ(RWops_RWRefCounter_new(nullptr), nullptr);
  EXPECT_STREQ(SDL_GetError(), "NULL argument to RWops_RWRefCounter_new().");
  static const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  SDL_RWops *inner = SDL_RWFromConstMem(data, sizeof(data));
  SDL_RWops *counted = RWops_RWRefCounter_new(inner);
  ASSERT_NE(counted, nullptr);
  // The creator holds the first reference and this adds a second, so two closes are needed.
  RWops_RWRefCounter_addRef(counted);
  uint8_t two[2];
  EXPECT_EQ(SDL_RWread(counted, two, 1, 2), 2);
  // The counted stream keeps no position of its own: its reads and seeks move the wrapped stream.
  EXPECT_EQ(SDL_RWseek(inner, 0, RW_SEEK_CUR), 2);
  EXPECT_EQ(SDL_RWseek(counted, 5, RW_SEEK_SET), 5);
  EXPECT_EQ(SDL_RWseek(inner, 0, RW_SEEK_CUR), 5);
  EXPECT_EQ(SDL_RWclose(counted), 0);
  EXPECT_EQ(SDL_RWseek(inner, 0, RW_SEEK_CUR), 5);  // still open
  EXPECT_EQ(SDL_RWclose(counted), 0);  // closes inner too; the leak check sees both freed
}

}  // namespace

// The public records keep the fields, order and sizes of the interface: each record's fields are listed with
// the size and alignment of their declared types, laid out by the C rules here, and compared with the
// compiler's offsets and sizes. A program built against the interface then holds records of the library's
// size, and a plan the library builds for it stays inside the caller's record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoderhub.h"

namespace {

struct Field {
  const char *name;
  size_t offset;  // as compiled
  size_t size, align;  // of the declared type
};

struct Record {
  const char *name;
  size_t size;  // as compiled
  std::vector<Field> fields;
};

// The declared types' sizes and alignments.
constexpr size_t kInt = 4, kU8 = 1, kU16 = 2, kU32 = 4, kDouble = 8, kPointer = sizeof(void *);

size_t round_up(size_t n, size_t align) { return (n + align - 1) / align * align; }

struct Layout {
  size_t size, align;
};

// Lays the record's fields out by the C rules, checking each compiled offset on the way.
Layout lay_out(const Record &r) {
  size_t at = 0, align = 1;
  for (const Field &f : r.fields) {
    at = round_up(at, f.align);
    EXPECT_EQ(f.offset, at) << r.name << "." << f.name;
    at += f.size;
    if (f.align > align) align = f.align;
  }
  return {round_up(at, align), align};
}

#define FIELD(record, field, size, align) \
  { #field, offsetof(record, field), size, align }

const Record kAudioInfo = {"Tone_AudioInfo",
                           sizeof(Tone_AudioInfo),
                           {FIELD(Tone_AudioInfo, format, kU16, kU16), FIELD(Tone_AudioInfo, channels, kU8, kU8),
                            FIELD(Tone_AudioInfo, rate, kU32, kU32)}};
const Record kDecoderInfo = {
    "Tone_DecoderInfo",
    sizeof(Tone_DecoderInfo),
    {FIELD(Tone_DecoderInfo, extensions, kPointer, kPointer), FIELD(Tone_DecoderInfo, description, kPointer, kPointer),
     FIELD(Tone_DecoderInfo, author, kPointer, kPointer), FIELD(Tone_DecoderInfo, web_address, kPointer, kPointer)}};
const Record kAudioCvt = {
    "Tone_AudioCVT",
    sizeof(Tone_AudioCVT),
    {FIELD(Tone_AudioCVT, needed, kInt, kInt), FIELD(Tone_AudioCVT, source_format, kU16, kU16),
     FIELD(Tone_AudioCVT, target_format, kU16, kU16), FIELD(Tone_AudioCVT, rate_step, kDouble, kDouble),
     FIELD(Tone_AudioCVT, data, kPointer, kPointer), FIELD(Tone_AudioCVT, input_length, kInt, kInt),
     FIELD(Tone_AudioCVT, output_length, kInt, kInt), FIELD(Tone_AudioCVT, length_multiplier, kInt, kInt),
     FIELD(Tone_AudioCVT, length_ratio, kDouble, kDouble),
     FIELD(Tone_AudioCVT, filters, TONE_CVT_FILTER_SLOTS *kPointer, kPointer),
     FIELD(Tone_AudioCVT, filter_index, kInt, kInt)}};

// The records that hold others take the held ones' layouts as laid out here.
std::vector<Record> all_records() {
  const Layout info = lay_out(kAudioInfo), decoder = lay_out(kDecoderInfo), cvt = lay_out(kAudioCvt);
  return {
      kAudioInfo,
      kDecoderInfo,
      kAudioCvt,
      {"Tone_Version",
       sizeof(Tone_Version),
       {FIELD(Tone_Version, major, kInt, kInt), FIELD(Tone_Version, minor, kInt, kInt),
        FIELD(Tone_Version, patch, kInt, kInt)}},
      {"Tone_Sample",
       sizeof(Tone_Sample),
       {FIELD(Tone_Sample, internal, kPointer, kPointer), FIELD(Tone_Sample, decoder, kPointer, kPointer),
        FIELD(Tone_Sample, desired, info.size, info.align), FIELD(Tone_Sample, actual, info.size, info.align),
        FIELD(Tone_Sample, buffer, kPointer, kPointer), FIELD(Tone_Sample, buffer_size, kU32, kU32),
        FIELD(Tone_Sample, flags, kU32, kU32)}},
      {"Tone_DecoderFunctions",
       sizeof(Tone_DecoderFunctions),
       {FIELD(Tone_DecoderFunctions, info, decoder.size, decoder.align),
        FIELD(Tone_DecoderFunctions, init, kPointer, kPointer), FIELD(Tone_DecoderFunctions, quit, kPointer, kPointer),
        FIELD(Tone_DecoderFunctions, open, kPointer, kPointer), FIELD(Tone_DecoderFunctions, close, kPointer, kPointer),
        FIELD(Tone_DecoderFunctions, read, kPointer, kPointer),
        FIELD(Tone_DecoderFunctions, rewind, kPointer, kPointer),
        FIELD(Tone_DecoderFunctions, seek, kPointer, kPointer)}},
      {"Tone_SampleInternal",
       sizeof(Tone_SampleInternal),
       {FIELD(Tone_SampleInternal, next, kPointer, kPointer), FIELD(Tone_SampleInternal, prev, kPointer, kPointer),
        FIELD(Tone_SampleInternal, stream, kPointer, kPointer),
        FIELD(Tone_SampleInternal, functions, kPointer, kPointer),
        FIELD(Tone_SampleInternal, conversion, cvt.size, cvt.align),
        FIELD(Tone_SampleInternal, buffer, kPointer, kPointer), FIELD(Tone_SampleInternal, buffer_size, kU32, kU32),
        FIELD(Tone_SampleInternal, private_state, kPointer, kPointer)}},
  };
}

#undef FIELD

TEST(Records, KeepTheInterfacesFieldsOrderAndSizes) {
  for (const Record &r : all_records()) EXPECT_EQ(r.size, lay_out(r).size) << r.name;
}

// A caller's plan in a heap block of exactly the record's size (so that the sanitizer sees any write past
// it), built and run as a caller would: stereo 16-bit at 22050 Hz to mono 8-bit at 8000 Hz, and back.
TEST(Records, ACallersPlanOfTheRecordsSizeIsBuiltAndRun) {
  const struct {
    uint16_t from_format;
    uint8_t from_channels;
    uint32_t from_rate;
    uint16_t to_format;
    uint8_t to_channels;
    uint32_t to_rate;
    double frames_ratio;
  } cases[] = {{AUDIO_S16LSB, 2, 22050, AUDIO_U8, 1, 8000, 8000.0 / 22050},
               {AUDIO_U8, 1, 8000, AUDIO_S16MSB, 2, 22050, 22050.0 / 8000}};
  for (const auto &c : cases) {
    const size_t record_size = lay_out(kAudioCvt).size;
    auto *cvt = static_cast<Tone_AudioCVT *>(std::malloc(record_size));
    ASSERT_NE(cvt, nullptr);
    ASSERT_EQ(Tone_BuildAudioCVT(cvt, c.from_format, c.from_channels, c.from_rate, c.to_format, c.to_channels,
                                 c.to_rate, 4096),
              1);
    constexpr size_t kFrames = 2205;
    const size_t in_frame = static_cast<size_t>((c.from_format & 0xFF) / 8 * c.from_channels);
    const size_t out_frame = static_cast<size_t>((c.to_format & 0xFF) / 8 * c.to_channels);
    std::vector<uint8_t> buffer(kFrames * in_frame * static_cast<size_t>(cvt->length_multiplier));
    for (size_t i = 0; i < kFrames * in_frame; ++i) buffer[i] = static_cast<uint8_t>(i * 7);
    cvt->data = buffer.data();
    cvt->input_length = static_cast<int>(kFrames * in_frame);
    ASSERT_EQ(Tone_ConvertAudio(cvt), 0);
    ASSERT_EQ(static_cast<size_t>(cvt->output_length) % out_frame, 0u);
    EXPECT_NEAR(static_cast<double>(cvt->output_length) / static_cast<double>(out_frame), kFrames * c.frames_ratio,
                kFrames * c.frames_ratio * 0.02 + 2);
    std::free(cvt);
  }
}

}  // namespace

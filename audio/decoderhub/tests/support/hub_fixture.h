// Test-side helpers: a fixture that runs each test between Tone_Init and Tone_Quit, and short ways to open
// a sample over bytes in memory, to decode it whole and to try one decoder alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "decoderhub.h"

namespace hubtest {

using bytes = std::vector<uint8_t>;

class Hub : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Tone_Init(), 1); }
  void TearDown() override { Tone_Quit(); }
};

// The texts of Tone_NewSample's failures before it tries a decoder, which leave the stream the caller's.
inline bool failed_before_the_decoders(const std::string &text) {
  return text == "Not initialized" || text == "Invalid argument" || text == "Desired audio format unsupported" ||
         text == "Out of memory";
}

// Opens over a copy of the bytes that lives as long as the sample (the stream owns nothing, so the copy
// is kept here until the next open). With `fail_at`, the open's allocation of that number fails; nothing but
// the hub's own call is armed, so the failure is never one of the fixture's.
inline Tone_Sample *open_bytes(const bytes &data, const char *hint, Tone_AudioInfo *desired = nullptr,
                               uint32_t buffer_size = 4096, uint64_t fail_at = 0) {
  static std::vector<bytes> keep;
  keep.push_back(data);
  const bytes &held = keep.back();
  static const uint8_t nothing = 0;
  SDL_RWops *rw = SDL_RWFromConstMem(held.empty() ? &nothing : held.data(), static_cast<int>(held.size()));
  auto open = [&] { return Tone_NewSample(rw, hint, desired, buffer_size); };
  Tone_Sample *s = fail_at != 0 ? alloc_hook::failing_at(fail_at, open) : open();
  if (s == nullptr) {
    // A stream the decoders were tried on and refused is closed by the hub; after a failure before that
    // it is still ours.
    const char *e = Tone_GetError();
    const std::string text = e != nullptr ? e : "";
    if (rw != nullptr && failed_before_the_decoders(text)) SDL_RWclose(rw);
    if (!text.empty()) __Tone_SetError(text.c_str());
  }
  return s;
}

// Decodes by repeated Tone_Decode calls, gathering every byte until EOF or ERROR.
inline bytes decode_stepwise(Tone_Sample *s) {
  bytes out;
  while (!(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) {
    const uint32_t n = Tone_Decode(s);
    const auto *p = static_cast<const uint8_t *>(s->buffer);
    out.insert(out.end(), p, p + n);
  }
  return out;
}

inline bytes decode_all(Tone_Sample *s) {
  const uint32_t n = Tone_DecodeAll(s);
  const auto *p = static_cast<const uint8_t *>(s->buffer);
  return bytes(p, p + n);
}

inline std::string error_text() {
  const char *e = Tone_GetError();
  return e != nullptr ? e : "";
}

inline std::string decoder_name(const Tone_Sample *s) { return s->decoder->description; }

// Runs one decoder's open directly over the bytes, so that its own refusal text is what the test sees;
// "opened" when it accepted them.
inline std::string refusal(const Tone_DecoderFunctions &d, const bytes &file, const char *hint) {
  SDL_RWops *rw = SDL_RWFromConstMem(file.empty() ? "" : static_cast<const void *>(file.data()),
                                     static_cast<int>(file.size()));
  Tone_Sample s{};
  Tone_SampleInternal in{};
  s.internal = &in;
  in.stream = rw;
  const int opened = d.open(&s, hint);
  if (opened) d.close(&s);
  SDL_RWclose(rw);
  return opened ? "opened" : error_text();
}

}  // namespace hubtest

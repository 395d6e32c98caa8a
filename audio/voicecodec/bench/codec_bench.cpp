// Speed on speech (Debian's alsa-utils prompts, or a made signal without them), as multiples of real time:
// narrowband decoding with the enhancer, encoding at every quality at complexities 1, 3 and 10 and in VBR,
// wideband and ultra-wideband at quality 8; and the state sizes (a sub-band state also owns its lower band's).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nb_state.h"
#include "sb_state.h"
#include "suite_bench.h"
#include "support/codec_run.h"
#include "support/speech.h"

namespace {

std::vector<float> material() {
  std::vector<float> s = speech::all_speech(8000);
  if (s.empty()) {
    s.resize(8000 * 10);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<float>(3000 * std::sin(0.05 * i) * std::sin(0.002 * i) + 800 * std::sin(0.9 * i));
  }
  return s;
}

}  // namespace

int main() {
  const std::vector<float> in = material();
  const double seconds = static_cast<double>(in.size()) / 8000;

  for (int complexity : {1, 3, 10}) {
    for (int q = 0; q <= 10; ++q) {
      codec_run::Settings s;
      s.quality = q;
      s.complexity = complexity;
      const double t = suite_bench::seconds_per_call([&] { suite_bench::keep(codec_run::encode(in, s)); }, 0.05, 2);
      const std::string name = "voicecodec nb encode q" + std::to_string(q) + " c" + std::to_string(complexity);
      suite_bench::report(name.c_str(), seconds / t, "x real time");
    }
  }
  {
    codec_run::Settings s;
    s.vbr = 1;
    s.complexity = 3;
    const double t = suite_bench::seconds_per_call([&] { suite_bench::keep(codec_run::encode(in, s)); }, 0.05, 2);
    suite_bench::report("voicecodec nb encode VBR q8 c3", seconds / t, "x real time");
  }
  for (int q : {3, 8, 10}) {
    codec_run::Settings s;
    s.quality = q;
    const codec_run::Encoded e = codec_run::encode(in, s);
    const double t = suite_bench::seconds_per_call([&] { suite_bench::keep(codec_run::decode(e, s)); });
    const std::string name = "voicecodec nb decode q" + std::to_string(q) + " enhanced";
    suite_bench::report(name.c_str(), seconds / t, "x real time");
  }
  // Wideband on the prompts at 16 kHz; ultra-wideband on the same samples taken as 32 kHz.
  std::vector<float> wide = speech::all_speech(16000);
  if (wide.empty()) wide.assign(in.begin(), in.end());
  for (const speex_mode *mode : {&speex_wb_mode, &speex_uwb_mode}) {
    const double wide_seconds = static_cast<double>(wide.size()) / (mode == &speex_wb_mode ? 16000 : 32000);
    const std::string name = mode == &speex_wb_mode ? "wb" : "uwb";
    codec_run::Settings s;
    s.mode = mode;
    s.quality = 8;
    s.complexity = 3;
    const double te = suite_bench::seconds_per_call([&] { suite_bench::keep(codec_run::encode(wide, s)); }, 0.05, 2);
    suite_bench::report(("voicecodec " + name + " encode q8 c3").c_str(), wide_seconds / te, "x real time");
    const codec_run::Encoded e = codec_run::encode(wide, s);
    const double td = suite_bench::seconds_per_call([&] { suite_bench::keep(codec_run::decode(e, s)); });
    suite_bench::report(("voicecodec " + name + " decode q8 enhanced").c_str(), wide_seconds / td, "x real time");
  }
  suite_bench::report("voicecodec sb encoder state", sizeof(voicecodec::SbEncoderState), "bytes");
  suite_bench::report("voicecodec sb decoder state", sizeof(voicecodec::SbDecoderState), "bytes");
  suite_bench::report("voicecodec nb encoder state", sizeof(voicecodec::NbEncoderState), "bytes");
  suite_bench::report("voicecodec nb decoder state", sizeof(voicecodec::NbDecoderState), "bytes");
  return 0;
}

// Measures voicecodec's coding quality on speech kept out of the codebooks' training: the segmental SNR of
// an encode and decode at every quality, in the three modes, one table per group of files.
//
//   voicecodec_heldout_snr @GROUP WAV... [@GROUP WAV...]   (16-bit mono WAVs, any rate)
// Narrowband codes the speech at 8 kHz against what the codec's high-passes alone give; wideband codes it at
// 16 kHz; ultra-wideband takes the 16 kHz samples as 32 kHz, speech an octave up, as the quality tests do.
// train/measure makes the held-out speech and runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "codec_run.h"
#include "speech.h"

namespace {

struct Group {
  std::string name;
  std::vector<float> narrow;
  std::vector<float> wide;
};

struct Mode {
  const char *name;
  const speex_mode *mode;
  int highpass;
  int frame;
};

double snr(const Group &g, const Mode &m, int quality) {
  codec_run::Settings s;
  s.mode = m.mode;
  s.quality = quality;
  s.highpass = m.highpass;
  const std::vector<float> &in = m.mode == &speex_nb_mode ? g.narrow : g.wide;
  const std::vector<float> out = codec_run::decode(codec_run::encode(in, s), s);
  return speech::segmental_snr(m.highpass ? codec_run::through_highpasses(in) : in, out, codec_run::delay(m.mode),
                               m.frame);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<Group> groups;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("@")) {
      groups.push_back({arg.substr(1), {}, {}});
      continue;
    }
    if (groups.empty()) groups.push_back({"speech", {}, {}});
    const std::vector<float> n = speech::read_speech(arg, 8000);
    const std::vector<float> w = speech::read_speech(arg, 16000);
    if (n.empty() || w.empty()) {
      std::fprintf(stderr, "voicecodec_heldout_snr: cannot read %s\n", arg.c_str());
      return 1;
    }
    groups.back().narrow.insert(groups.back().narrow.end(), n.begin(), n.end());
    groups.back().wide.insert(groups.back().wide.end(), w.begin(), w.end());
  }
  if (groups.empty()) {
    std::fprintf(stderr, "usage: voicecodec_heldout_snr @GROUP WAV... [@GROUP WAV...]\n");
    return 2;
  }
  const Mode modes[] = {
      {"nb", &speex_nb_mode, 1, 160}, {"wb", &speex_wb_mode, 0, 320}, {"uwb", &speex_uwb_mode, 0, 640}};
  for (const Group &g : groups) {
    std::printf("%s (%.0f s): segmental SNR in dB at quality 0..10\n", g.name.c_str(),
                static_cast<double>(g.narrow.size()) / 8000);
    for (const Mode &m : modes) {
      std::printf("%-4s", m.name);
      for (int q = 0; q <= 10; ++q) std::printf(" %6.2f", snr(g, m, q));
      std::printf("\n");
    }
  }
  return 0;
}

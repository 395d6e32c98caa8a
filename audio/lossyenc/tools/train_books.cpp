// The codebook trainer (never part of the library): encodes the training corpus at every integer setting
// of the 44.1, 22 and 11 kHz templates, coupled and uncoupled, counts every symbol each template book
// codes (the link wraps vorbis_book_encode, which the floor and residue coders call), and writes the
// counts that make_books.py turns into code lengths. Training material: the freedesktop sound theme
// (decoded by lossyfile, resampled by linear interpolation for the lower rates) and synthetic tones,
// chords, noise and clicks. The deepin sounds the quality is judged on are never read here.
// Usage: lossyenc_train_books OUTPUT.txt
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lossyenc.h"
#include "lossyfile.h"
#include "sound_files.h"
#include "support/encode_loop.h"
#include "template_books.h"

namespace {

std::map<const vorbis_static_codebook *, std::vector<uint64_t>> g_counts;

struct clip {
  int channels;
  int32_t rate;
  std::vector<float> pcm;
};

std::vector<float> resample(const std::vector<float> &in, int channels, int32_t from, int32_t to) {
  const int64_t frames = static_cast<int64_t>(in.size()) / channels;
  const int64_t out_frames = frames * to / from;
  std::vector<float> out(out_frames * channels);
  for (int64_t i = 0; i < out_frames; i++) {
    const double x = static_cast<double>(i) * from / to;
    const int64_t j = static_cast<int64_t>(x);
    const double f = x - j;
    for (int c = 0; c < channels; c++) {
      const float a = in[j * channels + c];
      const float b = j + 1 < frames ? in[(j + 1) * channels + c] : a;
      out[i * channels + c] = static_cast<float>(a * (1 - f) + b * f);
    }
  }
  return out;
}

std::vector<float> to_mono(const std::vector<float> &in, int channels) {
  std::vector<float> out(in.size() / channels);
  for (size_t i = 0; i < out.size(); i++) {
    float s = 0;
    for (int c = 0; c < channels; c++) s += in[i * channels + c];
    out[i] = s / channels;
  }
  return out;
}

bool read_oga(const std::string &path, clip *out) {
  ov_file vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  out->channels = ov_info(&vf, -1)->channels;
  out->rate = ov_info(&vf, -1)->rate;
  for (;;) {
    float **pcm;
    int link;
    const int32_t n = ov_read_float(&vf, &pcm, 4096, &link);
    if (n <= 0) break;
    for (int32_t i = 0; i < n; i++)
      for (int c = 0; c < out->channels; c++) out->pcm.push_back(pcm[c][i]);
  }
  ov_clear(&vf);
  return !out->pcm.empty();
}

std::vector<float> synthetic(int32_t rate) {
  std::vector<float> pcm;
  uint32_t x = 12345;
  auto noise = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<int32_t>(x) / 2147483648.f;
  };
  const int64_t part = rate;
  for (int64_t i = 0; i < 5 * part; i++) {
    const double t = static_cast<double>(i) / rate;
    const int kind = static_cast<int>(i / part);
    double l = 0, r = 0;
    switch (kind) {
      case 0: l = r = .3 * std::sin(2 * M_PI * 440 * t); break;  // a tone
      case 1:  // a chord, different per side
        for (double f : {261.63, 329.63, 392.0}) l += .12 * std::sin(2 * M_PI * f * t);
        for (double f : {293.66, 369.99, 440.0}) r += .12 * std::sin(2 * M_PI * f * t);
        break;
      case 2: l = .2 * noise(), r = .2 * noise(); break;  // white noise
      case 3: l = r = (i % (rate / 8) < 40) ? .6 * noise() : 0; break;  // clicks in silence
      default: {  // a sweep with a little noise
        const double f = 100 * std::pow(80., t - 4);
        l = .25 * std::sin(2 * M_PI * f * (t - 4) * 40) + .02 * noise();
        r = .8 * l;
      }
    }
    pcm.push_back(static_cast<float>(l));
    pcm.push_back(static_cast<float>(r));
  }
  return pcm;
}

}  // namespace

extern "C" int __real_vorbis_book_encode(vorbis_codebook *book, int a, oggpack *b);
extern "C" int __wrap_vorbis_book_encode(vorbis_codebook *book, int a, oggpack *b) {
  if (book->c && a >= 0 && a < book->c->entries) {
    auto &v = g_counts[book->c];
    if (v.empty()) v.resize(book->c->entries);
    v[a]++;
  }
  return __real_vorbis_book_encode(book, a, b);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.txt\n", argv[0]);
    return 2;
  }
  std::vector<clip> stereo44;
  for (const std::string &path : testsound::sound_files()) {
    clip c;
    if (read_oga(path, &c) && c.channels == 2 && c.rate == 44100) stereo44.push_back(std::move(c));
    else if (c.channels == 1 && !c.pcm.empty()) {
      // Mono sounds go in as both sides of a stereo clip.
      clip s{2, c.rate, {}};
      for (float v : c.pcm) s.pcm.insert(s.pcm.end(), {v, v});
      if (s.rate == 44100) stereo44.push_back(std::move(s));
    }
  }
  stereo44.push_back({2, 44100, synthetic(44100)});
  std::fprintf(stderr, "training on %zu clips\n", stereo44.size());

  struct shape {
    int32_t rate;
    std::vector<float> qualities;
  };
  const shape shapes[] = {{44100, {0, .1f, .2f, .3f, .4f, .5f, .6f, .7f, .8f, .9f, 1}},
                          {22050, {-.05f, .05f, .5f, 1}},
                          {11025, {-.05f, 0, 1}}};
  for (const shape &sh : shapes) {
    for (const clip &c : stereo44) {
      const std::vector<float> st = sh.rate == c.rate ? c.pcm : resample(c.pcm, 2, c.rate, sh.rate);
      const std::vector<float> mono = to_mono(st, 2);
      for (float q : sh.qualities) {
        lossyenc_test::encode([&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, 2, sh.rate, q); }, 2, st);
        lossyenc_test::encode([&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, 1, sh.rate, q); }, 1, mono);
      }
    }
  }

  FILE *out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out,
               "# Symbol counts per template book: dim entries maptype q_min q_delta, then one count per entry.\n");
  for (const auto &[book, counts] : g_counts) {
    std::fprintf(out, "%d %d %d %d %d", book->dim, book->entries, book->maptype, book->q_min, book->q_delta);
    for (uint64_t n : counts) std::fprintf(out, " %llu", static_cast<unsigned long long>(n));
    std::fprintf(out, "\n");
  }
  std::fclose(out);
  return 0;
}

// local only: pins the encoder output over every template
#include <gtest/gtest.h>
#include <cstdio>
#include "lossyenc.h"
#include "support/encode_loop.h"
#include "template_books.h"
using namespace lossycodec;
TEST(Pin, All) {
  // Indexed by t alongside setup_list, so the rates must keep the list's order and cover each
  // template in it.
  const int32_t kRates[16] = {44100, 44100, 32000, 32000, 22050, 22050, 16000, 16000,
                            11025, 11025, 8000,  8000,  96000, 96000, 6000,  6000};
  uint64_t h = 1469598103934665603ull;
  for (int t = 0; lossyenc::setup_list[t]; t++) {
    auto *tpl = lossyenc::setup_list[t];
    uint64_t ht = 1469598103934665603ull;
    for (int ch : {1, 2, 3}) {
      if (tpl->coupling_restriction == 2 && ch != 2) continue;
      for (int i = 0; i <= tpl->mappings; i++) {
        for (bool managed : {false, true}) {
          // A managed run needs a bit rate for its point: a template whose first rate is negative
          // gets quality runs alone, and so does the last point of the others.
          if (managed && (tpl->rate_mapping[0] < 0 || i == tpl->mappings)) continue;
          double q = tpl->quality_mapping[i];
          auto pcm = lossyenc_test::music_like(ch, kRates[t], 0.4, t + 1);
          lossyenc_test::setup_fn setup = [&](vorbis_info *vi) {
            if (!managed) return vorbis_encode_init_vbr(vi, ch, kRates[t], (float)q);
            // rate_mapping is per channel, so an entry of 32000 with two channels asks for 64000.
            return vorbis_encode_init(vi, ch, kRates[t], -1, (int32_t)(tpl->rate_mapping[i] * ch), -1);
          };
          auto enc = lossyenc_test::encode(setup, ch, pcm);
          // Headers are hashed along with the audio, and multiplying after each byte makes the
          // order of the bytes matter.
          for (auto &p : enc.packets) for (auto b : p.data) { ht ^= (uint8_t)b; ht *= 1099511628211ull; }
        }
      }
    }
    printf("template %d %016llx\n", t, (unsigned long long)ht);
    h ^= ht; h *= 1099511628211ull;
  }
  printf("ALL %016llx\n", (unsigned long long)h);
}

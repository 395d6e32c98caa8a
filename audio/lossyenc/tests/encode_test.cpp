// Streams encoded with every template decode through lossyfile to exactly their length, the books obey
// the rules that keep every packet decodable, and quality and bitrate rise with the setting.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "audio_quality.h"
#include "backends.h"
#include "lossyenc.h"
#include "support/encode_loop.h"
#include "template_books.h"

using namespace lossycodec;
using lossyenc::encode_setup_template;
using lossyenc::setup_list;
using lossyenc_test::decode_with_lossyfile;
using lossyenc_test::encode;

namespace {

// A rate inside each template's window, in setup_list order.
const int32_t kRates[16] = {44100, 44100, 32000, 32000, 22050, 22050, 16000, 16000,
                            11025, 11025, 8000,  8000,  96000, 96000, 6000,  6000};

// Each template is tried at the bottom, middle and top of its quality map, first by quality and
// then, where it has a rate map, by bitrate. Templates restricted to two channels get stereo only;
// the others get 1, 3 and 6 channels.
TEST(EveryTemplate, DecodesAtExactLength) {
  for (int t = 0; setup_list[t]; t++) {
    const encode_setup_template *tpl = setup_list[t];
    const int32_t rate = kRates[t];
    const std::set<int> channel_counts = tpl->coupling_restriction == 2 ? std::set<int>{2} : std::set<int>{1, 3, 6};
    const double *qmap = tpl->quality_mapping;
    const int n = tpl->mappings;
    for (int ch : channel_counts) {
      for (double q : {qmap[0], qmap[n / 2], qmap[n]}) {
        for (bool managed : {false, true}) {
          // A negative first rate marks a template that takes no bitrate requests, so a managed
          // set-up would be refused and there is nothing to decode.
          if (managed && tpl->rate_mapping[0] < 0) continue;
          SCOPED_TRACE(testing::Message()
                       << "template " << t << " channels " << ch << " quality " << q << (managed ? " managed" : ""));
          // The length is kept off a block boundary, for example 44100 / 3 + 17 = 14717 frames, so
          // an exact count cannot come from whole blocks alone.
          const int64_t frames = rate / 3 + 17;
          auto pcm = lossyenc_test::music_like(ch, rate, static_cast<double>(frames) / rate, t + 1);
          // The signal is asked for in seconds, a rounded quotient; the resize pins it to the very
          // frame count that the decoder has to return.
          pcm.resize(frames * ch);
          lossyenc_test::setup_fn setup = [&](vorbis_info *vi) {
            // With 11 settings the middle is entry 5, 64000 per channel in the 44.1 kHz stereo
            // map, so 128000 in all. The top quality uses entry n - 1 instead of n to stay below
            // the map's end. With two settings the middle and the top therefore ask for the same
            // rate.
            if (!managed) return vorbis_encode_init_vbr(vi, ch, rate, static_cast<float>(q));
            // A bitrate inside the map: its value at the chosen point, per channel times channels.
            const int cell = q == qmap[n] ? n - 1 : (q == qmap[0] ? 0 : n / 2);
            const int32_t bps = static_cast<int32_t>(tpl->rate_mapping[cell] * ch);
            return vorbis_encode_init(vi, ch, rate, -1, bps, -1);
          };
          auto enc = encode(setup, ch, pcm);
          ASSERT_EQ(enc.setup_result, 0);
          ASSERT_TRUE(enc.ok);
          auto dec = decode_with_lossyfile(enc.packets);
          ASSERT_TRUE(dec.ok);
          EXPECT_EQ(dec.channels, ch);
          EXPECT_EQ(dec.rate, rate);
          EXPECT_EQ(dec.pcm_total, frames);
          EXPECT_EQ(static_cast<int64_t>(dec.samples.size()), frames * ch);
          // The size check above does not stop the test, so this guard keeps the SNR from being
          // taken over signals of different lengths.
          if (dec.samples.size() == pcm.size()) {
            // A low bar that every template can meet even at its lowest setting: at 3 dB the error
            // holds about half the signal's energy, whereas silence would score 0 dB.
            EXPECT_GT(testsupport::snr_db(pcm, dec.samples), 3.);
          }
        }
      }
    }
  }
}

// A complete prefix code: the Kraft sum of the used lengths is exactly 1 (or a single entry of length 1).
bool complete_code(const vorbis_static_codebook *b) {
  // Lengths 1, 2 and 2 give .5 + .25 + .25 = 1. Comparing doubles exactly works because lengths
  // stop at 32, and sums of such powers of two fit a double without rounding. A book with no used
  // entry sums to 0 and fails.
  double kraft = 0;
  int used = 0;
  for (int i = 0; i < b->entries; i++) {
    if (b->lengthlist[i] <= 0) continue;
    if (b->lengthlist[i] > 32) return false;
    kraft += std::ldexp(1., -b->lengthlist[i]);
    used++;
  }
  return used == 1 ? kraft == .5 : kraft == 1.;
}

TEST(Books, CompleteConsistentAndCovering) {
  // Books can be shared between floors and stages; the set makes the checks in the later loop run
  // once per book.
  std::set<const vorbis_static_codebook *> seen;
  const encode_setup_template *t = setup_list[0];
  for (int f = 0; f < lossyenc::kFloorTemplates; f++) {
    SCOPED_TRACE(f);
    const lossyenc::floor_book_list &books = t->floor_books[f];
    const floor1_params &p = t->floor_params[f];
    for (int i = 0; i < books.count; i++) seen.insert(books.books[i]);
    const int quant_q = 128;  // multiplier 2
    EXPECT_EQ(p.mult, 2);
    for (int i = 0; i < p.partitions; i++) {
      const int c = p.partitionclass[i];
      ASSERT_GE(p.class_dim[c], 1);
      ASSERT_LE(p.class_dim[c], 3);
      // class_subs is a power of two: 2 means four subclass choices per post, and with a class
      // dimension of 3 the master book needs 1 << 6 = 64 entries.
      const int subs = 1 << p.class_subs[c];
      // The master book codes every word of subclass choices, and some subclass book carries every post
      // code the encoder can make (0 .. quant_q - 1).
      EXPECT_EQ(books.books[p.class_book[c]]->entries, 1 << (p.class_subs[c] * p.class_dim[c]));
      // A negative subbook index means no book, where a post can only be 0, so the count starts at
      // one value. Only the widest book must reach quant_q, as the encoder picks a subclass for
      // each post.
      int widest = 1;
      for (int k = 0; k < subs; k++) {
        const int b = p.class_subbook[c][k];
        if (b >= 0) widest = std::max(widest, books.books[b]->entries);
      }
      EXPECT_GE(widest, quant_q);
    }
  }
  for (int c = 0; c < lossyenc::kResidueClasses; c++)
    for (int k = 0; k < lossyenc::kStages; k++)
      if (lossyenc::residue_stagebooks.books[c][k]) seen.insert(lossyenc::residue_stagebooks.books[c][k]);
  const vorbis_static_codebook *classbook = lossyenc::residue_classbook;
  seen.insert(classbook);
  // One classbook entry codes the classes of dim partitions together, so ten classes at dimension
  // 2 would need 100 entries.
  int classwords = 1;
  for (int d = 0; d < classbook->dim; d++) classwords *= lossyenc::kResidueClasses;
  EXPECT_EQ(classbook->entries, classwords);

  for (const vorbis_static_codebook *b : seen) {
    EXPECT_TRUE(complete_code(b));
    EXPECT_EQ(b->allocedp, 0);
    // Map type 0 books code bare entry numbers and have no values or thresholds to check.
    if (b->maptype == 0) continue;
    ASSERT_EQ(b->maptype, 1);
    ASSERT_NE(b->thresh_tree, nullptr);
    // Every combination of quantvals values over dim places has its own entry: 3 values in 4
    // dimensions make 81.
    const int q = b->thresh_tree->quantvals;
    int entries = 1;
    for (int d = 0; d < b->dim; d++) entries *= q;
    EXPECT_EQ(b->entries, entries);
    // These dimensions divide the partition sizes of 16 and 32, so a partition is a whole number
    // of vectors.
    EXPECT_TRUE(b->dim == 2 || b->dim == 4 || b->dim == 8);
    // Between q values lie q - 1 thresholds; for q = 5 the loop compares the pairs 0-1, 1-2 and
    // 2-3.
    for (int i = 0; i + 2 < q; i++) EXPECT_LT(b->thresh_tree->quantthresh[i], b->thresh_tree->quantthresh[i + 1]);
    // Every entry is used, so the hinted search never falls back.
    for (int i = 0; i < b->entries; i++) EXPECT_GT(b->lengthlist[i], 0);
  }

  // A partition under class k's limit is carried by class k's cascade without clipping: the stages'
  // largest values add up to at least the limit.
  const residue_params *r = static_cast<const residue_params *>(t->maps[5].res[1].res);
  // The last class is left out because it takes the partitions above every limit.
  for (int c = 0; c + 1 < lossyenc::kResidueClasses; c++) {
    double reach = 0;
    for (int k = 0; k < lossyenc::kStages; k++) {
      const vorbis_static_codebook *b = lossyenc::residue_stagebooks.books[c][k];
      if (!b) continue;
      const float lo = _float32_unpack(static_cast<uint32_t>(b->q_min));
      const float step = _float32_unpack(static_cast<uint32_t>(b->q_delta));
      // The largest value is the packed minimum plus quantvals - 1 steps: -2 with step 1 and 5
      // values reaches 2. A second stage reaching .5 would raise the total to 2.5.
      reach += std::fabs(lo + step * (b->thresh_tree->quantvals - 1));
    }
    EXPECT_GE(reach, r->classmetric1[c]) << c;
  }
}

TEST(Quality, RisesWithEachSetting) {
  const int32_t rate = 44100;
  auto pcm = lossyenc_test::music_like(2, rate, 3.0);
  // These starting values let the first setting pass; after that each step must be strictly better
  // in SNR, noise-to-mask ratio and size, so two equal settings fail.
  double last_snr = -100, last_nmr = 100;
  int64_t last_bytes = 0;
  for (int s = 0; s <= 10; s++) {
    const float q = s / 10.f;
    SCOPED_TRACE(q);
    auto enc = encode([&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, 2, rate, q); }, 2, pcm);
    ASSERT_TRUE(enc.ok);
    auto dec = decode_with_lossyfile(enc.packets);
    ASSERT_EQ(dec.samples.size(), pcm.size());
    const double snr = testsupport::snr_db(pcm, dec.samples);
    EXPECT_GT(enc.audio_bytes, last_bytes);
    EXPECT_GT(snr, last_snr);
    const double nmr = testsupport::nmr_db(pcm, dec.samples, 2, rate);
    EXPECT_LT(nmr, last_nmr);
    // Bits over the three seconds of signal give bits per second, the unit of nominal. A nominal
    // 160000 allows 72000 to 216000.
    const double kbps = enc.audio_bytes * 8 / 3.0;
    EXPECT_GT(kbps, .45 * enc.nominal);
    EXPECT_LT(kbps, 1.35 * enc.nominal);
    last_snr = snr;
    last_nmr = nmr;
    last_bytes = enc.audio_bytes;
  }
}

TEST(Quality, OtherRatesAndChannelCounts) {
  struct row {
    int32_t rate;
    int channels;
  };
  // The rows reach windows beyond 44.1 kHz stereo, and mono and six channels take the uncoupled
  // templates.
  const row rows[] = {{8000, 1}, {11025, 2}, {16000, 1}, {22050, 2}, {32000, 2}, {48000, 6}, {96000, 2}, {44100, 1}};
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << r.channels << " channels");
    auto pcm = lossyenc_test::music_like(r.channels, r.rate, 1.0, 7);
    auto enc = encode([&](vorbis_info *vi) { return vorbis_encode_init_vbr(vi, r.channels, r.rate, .5f); }, r.channels,
                      pcm);
    ASSERT_TRUE(enc.ok);
    auto dec = decode_with_lossyfile(enc.packets);
    ASSERT_EQ(dec.samples.size(), pcm.size());
    EXPECT_GE(testsupport::snr_db(pcm, dec.samples), 8.);
  }
}

TEST(Quality, ConstantBitrateHolds) {
  const int32_t rate = 44100;
  // Twenty seconds at 128000 bit/s are 2560000 bits, so the two-second reservoir of 256000 bits is
  // only a tenth of the total and the average can settle within 6 percent.
  const double seconds = 20;
  auto pcm = lossyenc_test::music_like(2, rate, seconds, 3);
  auto enc = encode([](vorbis_info *vi) { return vorbis_encode_init(vi, 2, 44100, 128000, 128000, 128000); }, 2, pcm,
                    4096);
  ASSERT_TRUE(enc.ok);
  const double kbps = enc.audio_bytes * 8 / seconds / 1000;
  EXPECT_NEAR(kbps, 128, 128 * .06);
  auto dec = decode_with_lossyfile(enc.packets);
  EXPECT_EQ(dec.samples.size(), pcm.size());
}

}  // namespace

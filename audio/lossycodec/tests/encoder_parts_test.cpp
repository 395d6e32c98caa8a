// The encoder's parts against the decoder's: floor 1 curves, residue vectors and coupled pairs written
// by the encoder and read back by the decoding side exactly; the hinted codebook search against the
// exhaustive one; the model's telling cases; and the input buffering edges and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "backends.h"
#include "codec_internal.h"
#include "envelope.h"
#include "floor1_table.h"
#include "psy.h"
#include "support/read_headers.h"
#include "vorbis_encoder_setup.h"
#include "vorbis_writer.h"

using namespace lossycodec;

namespace {

// Makes the code lengths of a full prefix tree: L is the whole part of log2(entries), and each
// entry beyond 2^L splits one leaf into two that are a bit longer. For 81 entries L is 6, 47
// entries get 6 bits and 34 get 7, and 47/64 + 34/128 = 1. A count that is not complete could be
// refused when the book is initialised.
std::vector<int32_t> complete_lengths(int entries) {
  std::vector<int32_t> l(entries);
  int L = 0;
  while ((2 << L) <= entries) L++;
  const int longer = 2 * (entries - (1 << L));
  for (int i = 0; i < entries; i++) l[i] = i < entries - longer ? L : L + 1;
  return l;
}

// Static books kept by value, with working sets for the encoder and for the decoder over them.
struct book_set {
  // One index runs through all these vectors, and a book without values keeps an empty quants
  // entry. After finish the books point into this storage, so the set must outlive the working
  // books made from it and take no further books.
  std::vector<std::vector<int32_t>> lengths, quants;
  std::vector<std::vector<float>> thresh;
  std::vector<std::vector<int32_t>> maps;
  std::vector<vorbis_encode_aux_threshmatch> hints;
  std::vector<vorbis_static_codebook> books;

  // Adds a book that has codewords but no values and returns its index. The length list is not
  // linked yet; finish does that.
  int flat(int entries, int dim = 1) {
    lengths.push_back(complete_lengths(entries));
    vorbis_static_codebook b{};
    b.dim = dim;
    b.entries = entries;
    books.push_back(b);
    quants.emplace_back();
    return static_cast<int>(books.size()) - 1;
  }
  // Adds a book whose entries are all the combinations of quantvals values in dim places.
  // lattice(4, 3, -1, 1) has 3^4 = 81 entries with components -1, 0 and 1; lattice(2, 15, -56, 8)
  // has 225 and reaches from -56 to 56 in steps of 8.
  int lattice(int dim, int quantvals, float min, float delta) {
    int entries = 1;
    for (int k = 0; k < dim; k++) entries *= quantvals;
    const int i = flat(entries, dim);
    books[i].maptype = 1;
    books[i].q_min = static_cast<int32_t>(_float32_pack(min));
    books[i].q_delta = static_cast<int32_t>(_float32_pack(delta));
    books[i].q_quant = _ilog(static_cast<uint32_t>(quantvals - 1));
    quants[i].resize(quantvals);
    // The list is the identity, so quantised value q stands for min + delta * q and the threshold
    // maps in finish can be the identity too.
    for (int q = 0; q < quantvals; q++) quants[i][q] = q;
    return i;
  }
  // Pointers are fixed only once every book is in.
  void finish(bool with_hints = true) {
    // Sized before the loop, since the books keep pointers to elements of hints and growing it
    // later would move them.
    hints.resize(books.size());
    thresh.resize(books.size());
    maps.resize(books.size());
    for (size_t i = 0; i < books.size(); i++) {
      books[i].lengthlist = lengths[i].data();
      if (!books[i].maptype) continue;
      books[i].quantlist = quants[i].data();
      if (!with_hints) continue;
      const int qv = static_cast<int>(quants[i].size());
      const float min = _float32_unpack(static_cast<uint32_t>(books[i].q_min));
      const float delta = _float32_unpack(static_cast<uint32_t>(books[i].q_delta));
      thresh[i].resize(qv);
      maps[i].resize(qv);
      for (int q = 0; q < qv; q++) {
        maps[i][q] = q;
        // Each threshold lies halfway between two neighbouring values: for min -1 and delta 1 they
        // are -.5, .5 and 1.5. The last lies above the top value, so there are as many thresholds
        // as values.
        thresh[i][q] = min + delta * (q + .5f);
      }
      hints[i] = {thresh[i].data(), maps[i].data(), qv, qv};
      books[i].thresh_tree = &hints[i];
    }
  }
};

// A minimal dsp whose info's set-up holds working books of one kind.
struct book_context {
  // The members point at one another, vd to vi, vi to ci and ci to working, so a context must stay
  // where it was built and not be copied. The book_set passed in must outlive it as well.
  codec_setup_info ci{};
  vorbis_info vi{};
  vorbis_dsp vd{};
  vorbis_block vb{};
  std::vector<vorbis_codebook> working;

  book_context(book_set &set, bool encode, int channels, int blocksize) {
    // Sized once before the books are initialised, because fullbooks keeps a raw pointer to the
    // first of them.
    working.resize(set.books.size());
    for (size_t i = 0; i < set.books.size(); i++) {
      int r = encode ? vorbis_book_init_encode(&working[i], &set.books[i])
                     : vorbis_book_init_decode(&working[i], &set.books[i]);
      EXPECT_EQ(r, 0);
    }
    ci.books = static_cast<int32_t>(set.books.size());
    ci.fullbooks = working.data();
    for (size_t i = 0; i < set.books.size(); i++) ci.book_param[i] = &set.books[i];
    vi.channels = channels;
    vi.rate = 44100;
    vi.codec_setup = &ci;
    vd.vi = &vi;
    vorbis_block_init(&vd, &vb);
    // pcmend is the whole block, twice the number of spectral bins, which is why callers pass 2 *
    // length or 2 * n.
    vb.pcmend = blocksize;
  }
  ~book_context() {
    vorbis_block_clear(&vb);
    for (auto &b : working) vorbis_book_clear(&b);
  }
};

// Copies the bytes out, since clearing the writer frees its buffer while the reader still needs
// them. oggpack_bytes rounds a started byte up.
std::vector<unsigned char> bytes_of(oggpack *w) {
  return std::vector<unsigned char>(oggpack_get_buffer(w), oggpack_get_buffer(w) + oggpack_bytes(w));
}

TEST(FloorRoundTrip, EncodedCurveIsTheCurveTheDecoderRenders) {
  std::mt19937 rng(11);
  for (int mult = 1; mult <= 4; mult++) {
    for (int length : {64, 128, 256, 1024}) {
      SCOPED_TRACE(testing::Message() << "multiplier " << mult << " length " << length);
      // The number of post values floor 1 allows for each multiplier. The full book has one entry
      // for each of them, so any value can be coded in it.
      const int range = mult == 1 ? 256 : mult == 2 ? 128 : mult == 3 ? 86 : 64;
      book_set set;
      const int master = set.flat(4);
      const int small = set.flat(8);
      const int full = set.flat(range);
      set.finish();
      vorbis_info_floor1 info{};
      info.partitions = 4;
      const int classes[] = {0, 1, 0, 1};
      for (int i = 0; i < 4; i++) info.partitionclass[i] = classes[i];
      // Class 0 covers two posts and spends one bit on each to choose the small or the full book,
      // so its master book needs 2 * 2 = 4 entries. Class 1 covers three posts with a single book
      // and needs no master. With partitions 0, 1, 0, 1 that makes 10 posts beside the two ends.
      info.class_dim[0] = 2;
      info.class_subs[0] = 1;
      info.class_book[0] = master;
      info.class_subbook[0][0] = small;
      info.class_subbook[0][1] = full;
      info.class_dim[1] = 3;
      info.class_subbook[1][0] = full;
      info.mult = mult;
      info.postlist[1] = length;
      // The positions are out of order on purpose of coverage: each post is predicted from
      // neighbours already coded, so sorting and neighbour search both matter. They scale with the
      // length, so 32 becomes 512 at length 1024, and stay distinct at 64.
      const int xs[] = {32, 8, 48, 4, 16, 24, 40, 56, 2, 12};
      for (int i = 0; i < 10; i++) info.postlist[i + 2] = xs[i] * length / 64;

      book_context enc(set, true, 1, 2 * length), dec(set, false, 1, 2 * length);
      auto *look_enc = static_cast<vorbis_look_floor1 *>(floor1_exportbundle.look(&enc.vd, &info));
      auto *look_dec = static_cast<vorbis_look_floor1 *>(floor1_exportbundle.look(&dec.vd, &info));
      for (int trial = 0; trial < 50; trial++) {
        int32_t posts[kMaxPosts];
        for (int i = 0; i < look_enc->posts; i++) {
          posts[i] = static_cast<int32_t>(rng() % 1024);
          // The 0x8000 bit marks a post as not coded, to be predicted from its neighbours. Posts 0
          // and 1 are the curve's two ends, which have nothing to be predicted from, so they are
          // left unmarked.
          if (i >= 2 && rng() % 4 == 0) posts[i] |= 0x8000;
        }
        std::vector<int32_t> curve(length);
        oggpack w;
        oggpack_writeinit(&w);
        ASSERT_EQ(floor1_encode(&w, &enc.vb, look_enc, posts, curve.data()), 1);
        auto bytes = bytes_of(&w);
        oggpack_writeclear(&w);
        oggpack_readinit(&dec.vb.opb, bytes.data(), static_cast<int32_t>(bytes.size()));
        void *memo = floor1_exportbundle.inverse1(&dec.vb, look_dec);
        ASSERT_NE(memo, nullptr);
        // inverse2 multiplies the floor into the vector, so starting from ones leaves the bare
        // curve. Both sides take their values from one table, which allows an exact comparison.
        std::vector<float> out(length, 1.f);
        floor1_exportbundle.inverse2(&dec.vb, look_dec, memo, out.data());
        for (int x = 0; x < length; x++) ASSERT_EQ(out[x], FLOOR1_fromdB_LOOKUP[curve[x]]) << "x " << x;
        // Releases the block's local storage, the memo included, so fifty trials do not pile up in
        // one block.
        _vorbis_block_ripcord(&dec.vb);
      }
      // No posts: a single 0 bit and a zero curve.
      std::vector<int32_t> curve(length, 7);
      oggpack w;
      oggpack_writeinit(&w);
      EXPECT_EQ(floor1_encode(&w, &enc.vb, look_enc, nullptr, curve.data()), 0);
      EXPECT_EQ(oggpack_bits(&w), 1);
      EXPECT_EQ(oggpack_get_buffer(&w)[0] & 1, 0);
      oggpack_writeclear(&w);
      for (int v : curve) EXPECT_EQ(v, 0);
      floor1_exportbundle.free_look(look_enc);
      floor1_exportbundle.free_look(look_dec);
    }
  }
}

// A null fit is what the encoder passes on for an unused floor: floor1_encode then writes its
// single 0 bit, as the round trip above checks.
TEST(FloorFit, MaskUnderTheQuantisedFloorLeavesTheFloorUnused) {
  book_set set;
  const int full = set.flat(128);
  set.finish();
  vorbis_info_floor1 info{};
  info.partitions = 1;
  info.class_dim[0] = 2;
  info.class_subbook[0][0] = full;
  info.mult = 2;
  info.postlist[1] = 128;
  info.postlist[2] = 32;
  info.postlist[3] = 64;
  info.maxover = info.maxunder = 20;
  info.maxerr = 150;
  info.twofitatten = 20;
  book_context enc(set, true, 1, 256);
  auto *look = static_cast<vorbis_look_floor1 *>(floor1_exportbundle.look(&enc.vd, &info));
  std::vector<float> mdct(128, -50.f), mask(128, -200.f);  // -200 dB quantises to 0
  EXPECT_EQ(floor1_fit(&enc.vb, look, mdct.data(), mask.data()), nullptr);
  mask.assign(128, NAN);  // a degenerate mask quantises to 0 too
  EXPECT_EQ(floor1_fit(&enc.vb, look, mdct.data(), mask.data()), nullptr);
  // A mask between -80 and -40 dB is well above the quantiser's bottom, so the same look and block
  // that gave null twice must now give posts.
  for (int i = 0; i < 128; i++) mask[i] = -60.f + 20.f * std::sin(i * .1f);
  int32_t *posts = floor1_fit(&enc.vb, look, mdct.data(), mask.data());
  ASSERT_NE(posts, nullptr);
  // The mask takes off the not-coded bit first; what remains must fit the ten-bit range that the
  // posts have before quantising.
  for (int i = 0; i < look->posts; i++) EXPECT_LE(posts[i] & 0x7fff, 1023);
  floor1_exportbundle.free_look(look);
}

struct residue_case {
  int type;
  int channels;
  int stages;
};

TEST(ResidueRoundTrip, ForwardThenInverseGivesTheQuantisedVectorsBack) {
  std::mt19937 rng(5);
  std::vector<residue_case> cases;
  for (int type : {1, 2})
    for (int ch = 1; ch <= 8; ch++)
      for (int stages = 1; stages <= 3; stages++) cases.push_back({type, ch, stages});
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " channels " << c.channels << " stages " << c.stages);
    book_set set;
    const int classbook = set.flat(81, 4);  // three classes, four per word
    // The stage books nest. fine covers -4 to 4, mid adds steps of 8 up to 56, and coarse steps of
    // 64 up to 448, which gives the limits 4, 4 + 56 = 60 and 60 + 448 = 508. With three stages
    // 150 can be coded as 128 + 24 - 2.
    const int unit = set.lattice(4, 3, -1, 1);
    const int fine = set.lattice(2, 9, -4, 1);
    const int mid = set.lattice(2, 15, -56, 8);
    const int coarse = set.lattice(2, 15, -448, 64);
    set.finish();
    const int limits[] = {4, 60, 508};
    // Ten partitions: three class words, the last with two trailing classes the encoder codes as 0; an
    // interleaved partition holds whole bins.
    const int grouping = c.type == 2 ? 4 * c.channels : 8;
    const int n = c.type == 2 ? 40 : 80;
    vorbis_info_residue0 info{};
    info.begin = 0;
    info.end = c.type == 2 ? n * c.channels : n;
    info.grouping = grouping;
    info.partitions = 3;
    info.groupbook = classbook;
    // Each class has a bit mask of the stages it uses: none for class 0, the first for class 1,
    // and for class 2 as many as the case asks, for example binary 111 for three.
    info.secondstages[0] = 0;
    info.secondstages[1] = 1;
    info.secondstages[2] = (1 << c.stages) - 1;
    const int stage_books[3][3] = {{fine}, {mid, fine}, {coarse, mid, fine}};
    // booklist is packed, with one book for each set bit in class order. Class 0 has none, so
    // class 1's book comes first and class 2's follow from index 1, coarsest first, since each
    // later stage codes what the one before left over.
    info.booklist[0] = unit;
    for (int s = 0; s < c.stages; s++) info.booklist[1 + s] = stage_books[c.stages - 1][s];
    // A partition with a peak of 0 goes to class 0, one with a peak of 1 to class 1, and anything
    // larger to class 2. Type 2 holds its second metric to the same limits, while -1 switches that
    // metric off for type 1.
    info.classmetric1[0] = 0;
    info.classmetric1[1] = 1;
    info.classmetric2[0] = c.type == 2 ? 0 : -1;
    info.classmetric2[1] = c.type == 2 ? 1 : -1;

    const vorbis_info_residue_funcs *funcs = _residue_P[c.type];
    book_context enc(set, true, c.channels, 2 * n), dec(set, false, c.channels, 2 * n);
    void *look_enc = funcs->look(&enc.vd, &info);
    void *look_dec = funcs->look(&dec.vd, &info);

    std::vector<std::vector<float>> vec(c.channels, std::vector<float>(n));
    std::vector<int> nonzero(c.channels, 1);
    for (int ch = 0; ch < c.channels; ch++) {
      for (int p = 0; p < n / 4; p++) {
        const int kind = static_cast<int>(rng() % 3);
        // Draws silence, units or the full range for each run of four bins. A type 1 partition
        // holds eight bins, so it can mix two kinds and must then be classed by the louder one.
        const int lim = kind == 0 ? 0 : kind == 1 ? 1 : limits[c.stages - 1];
        for (int k = 0; k < 4; k++)
          vec[ch][p * 4 + k] = lim ? static_cast<float>(static_cast<int>(rng() % (2 * lim + 1)) - lim) : 0.f;
      }
    }
    // One silent channel among several tests the nonzero flags. Its samples must really be 0: type
    // 1 skips the channel and leaves its output at 0, while type 2 codes it interleaved with the
    // others.
    if (c.channels > 1) nonzero[c.channels - 1] = 0, std::fill(vec.back().begin(), vec.back().end(), 0.f);
    // Taken before coding, because the encoder gets writable pointers into vec and may leave
    // remainders there.
    auto expect = vec;

    std::vector<float *> in(c.channels);
    for (int ch = 0; ch < c.channels; ch++) in[ch] = vec[ch].data();
    int32_t **cls = funcs->classify(&enc.vb, look_enc, in.data(), nonzero.data(), c.channels);
    ASSERT_NE(cls, nullptr);
    // The pointers are set again so that forward gets one for each channel, whatever classify did
    // to the array.
    for (int ch = 0; ch < c.channels; ch++) in[ch] = vec[ch].data();
    oggpack w;
    oggpack_writeinit(&w);
    funcs->forward(&w, &enc.vb, look_enc, in.data(), nonzero.data(), c.channels, cls);
    auto bytes = bytes_of(&w);
    oggpack_writeclear(&w);

    // Decoding adds each stage onto the vector, so it has to start at zero. The values are small
    // integers, which floats hold exactly, so the result can be compared with ==.
    std::vector<std::vector<float>> got(c.channels, std::vector<float>(n, 0.f));
    std::vector<float *> out(c.channels);
    for (int ch = 0; ch < c.channels; ch++) out[ch] = got[ch].data();
    oggpack_readinit(&dec.vb.opb, bytes.data(), static_cast<int32_t>(bytes.size()));
    funcs->inverse(&dec.vb, look_dec, out.data(), nonzero.data(), c.channels);
    EXPECT_EQ(got, expect);

    // All channels silent: the encoder writes nothing at all.
    std::fill(nonzero.begin(), nonzero.end(), 0);
    EXPECT_EQ(funcs->classify(&enc.vb, look_enc, in.data(), nonzero.data(), c.channels), nullptr);
    oggpack_writeinit(&w);
    // The class words of the earlier pass are handed over again, so the empty output must come
    // from the nonzero flags and not from a missing classification.
    funcs->forward(&w, &enc.vb, look_enc, in.data(), nonzero.data(), c.channels, cls);
    EXPECT_EQ(oggpack_bits(&w), 0);
    oggpack_writeclear(&w);
    funcs->free_look(look_enc);
    funcs->free_look(look_dec);
  }
}

TEST(CodebookSearch, HintedEntryIsTheExhaustiveSearchsEntry) {
  book_set hinted, plain;
  // Both sets hold the same lattices and differ in the threshold hints alone. On a full lattice
  // with every entry in use, rounding each component by itself gives the nearest entry overall,
  // which is why the two searches must agree.
  for (book_set *s : {&hinted, &plain}) {
    s->lattice(4, 3, -1, 1);
    s->lattice(2, 9, -4, 1);
    s->lattice(2, 15, -448, 64);
    s->lattice(1, 31, -15, 1);
  }
  hinted.finish(true);
  plain.finish(false);
  std::mt19937 rng(9);
  for (size_t b = 0; b < hinted.books.size(); b++) {
    vorbis_codebook with, without;
    vorbis_book_init_encode(&with, &hinted.books[b]);
    vorbis_book_init_encode(&without, &plain.books[b]);
    // The span is the step times the number of values, so probes go well past the ends: a lattice
    // from -4 to 4 is probed from -9 to 9. Values outside must settle on the outermost entry.
    const float span = _float32_unpack(static_cast<uint32_t>(hinted.books[b].q_delta)) *
                       static_cast<float>(hinted.quants[b].size());
    std::uniform_real_distribution<float> value(-span, span);
    for (int t = 0; t < 2000; t++) {
      float a[4];
      for (float &v : a) v = value(rng);
      ASSERT_EQ(_best(&with, a, 1), _best(&without, a, 1));
    }
    vorbis_book_clear(&with);
    vorbis_book_clear(&without);
  }
}

// Fields batched into 32-bit writes leave the same bytes as writing each, from any starting bit, with
// values wider than their fields, empty fields and long runs that make the packer grow.
TEST(BitBatch, SameBytesAsWritingEachField) {
  std::mt19937 rng(23);
  for (int start : {0, 1, 7, 13, 31}) {
    oggpack each, batched;
    oggpack_writeinit(&each);
    oggpack_writeinit(&batched);
    // Puts both packers at the same odd bit position. The lengths 1, 7, 13 and 31 leave a partly
    // filled byte, so the batch cannot count on starting at a byte edge.
    oggpack_write(&each, 0x5a5a5a5a, start);
    oggpack_write(&batched, 0x5a5a5a5a, start);
    bit_batch batch(&batched);
    for (int i = 0; i < 3000; i++) {
      // Most fields are 0 to 19 bits long, with a forced empty one at multiples of 97 and a full
      // 32-bit one at other multiples of 89. The value keeps all 32 random bits, so either side
      // must mask off what exceeds the field.
      const int length = i % 97 == 0 ? 0 : i % 89 == 0 ? 32 : static_cast<int>(rng() % 20);
      const uint32_t value = rng();
      oggpack_write(&each, value, length);
      batch.put(value, length);
    }
    // The batch holds bits back until it has a full write, so without this flush the last ones
    // would be missing and the next direct write would land ahead of them.
    batch.flush();
    oggpack_write(&each, 3, 2);  // writes after a flush follow on
    oggpack_write(&batched, 3, 2);
    // Bits are compared before bytes, because the byte count rounds up and could hide a difference
    // of a few bits.
    ASSERT_EQ(oggpack_bits(&each), oggpack_bits(&batched)) << start;
    EXPECT_EQ(std::vector<unsigned char>(each.buffer, each.buffer + oggpack_bytes(&each)),
              std::vector<unsigned char>(batched.buffer, batched.buffer + oggpack_bytes(&batched)))
        << start;
    oggpack_writeclear(&each);
    oggpack_writeclear(&batched);
  }
}

// A threshold hint whose lattice is larger than its book (a caller's book can claim one) must not index
// past the book: such values get the nearest used entry, found by trying every one.
TEST(CodebookSearch, ALatticeLargerThanItsBookFallsBackToEveryEntry) {
  book_set set;
  set.lattice(2, 3, -1, 1);
  set.finish(true);
  // With a claimed width of 4 the second value's slot counts four entries. Mapped to 3, the top
  // slot gives 3 * 4 = 12 plus the first value's slot, while the book's entries end at 8.
  set.hints[0].quantvals = 4;
  set.maps[0][2] = 3;  // the top slot of the second value lands at entry 12 or more, of 9
  vorbis_codebook book;
  ASSERT_EQ(vorbis_book_init_encode(&book, &set.books[0]), 0);
  const threshold_search search = threshold_search_of(&book);
  ASSERT_TRUE(search.ascending);
  // All of these are at or above .5, the upper of the two thresholds between the three values, so
  // they fall in the remapped top slot. At 1e9 float rounding makes the nine distances equal and
  // the first entry, 0, wins.
  for (float a1 : {.5f, 1.f, 2.f, 1e9f})
    for (float a0 : {-2.f, -.5f, 0.f, .75f, 3.f}) {
      int nearest = -1;
      float best = 0.f;
      for (int e = 0; e < book.entries; e++) {
        const float d0 = book.valuelist[2 * e] - a0, d1 = book.valuelist[2 * e + 1] - a1;
        const float d = d0 * d0 + d1 * d1;
        // The strict comparison keeps the lowest entry on a tie, which is also the rule the
        // searches have to follow.
        if (nearest < 0 || d < best) nearest = e, best = d;
      }
      float a[2] = {a0, a1};
      EXPECT_EQ(best_ascending(&book, search, a), nearest) << a0 << " " << a1;
      EXPECT_EQ(_best(&book, a, 1), nearest) << a0 << " " << a1;
    }
  vorbis_book_clear(&book);
}

// The residue search's guessed slots against _best's binary search, on the values where a guess goes
// wrong: exact thresholds and their neighbours, far outside the lattice, infinities and NaN.
TEST(CodebookSearch, GuessedSlotIsTheBinarySearchsSlot) {
  book_set set;
  set.lattice(4, 3, -1, 1);
  set.lattice(2, 9, -4, 1);
  set.lattice(2, 15, -448, 64);
  set.lattice(1, 31, -15, 1);
  set.lattice(2, 2, -1, 2);
  set.finish(true);
  // Uneven and repeated thresholds still ascend; the guess is only a start.
  const float uneven[9] = {-3.5f, -3.5f, -3.f, -0.25f, 0.f, 0.f, 0.125f, 3.5f, 3.5f};
  // Copied over the nine thresholds in place, since the book's hint already points at that
  // storage.
  std::copy(std::begin(uneven), std::end(uneven), set.thresh[1].begin());
  std::mt19937 rng(11);
  for (size_t b = 0; b < set.books.size(); b++) {
    vorbis_codebook book;
    ASSERT_EQ(vorbis_book_init_encode(&book, &set.books[b]), 0);
    const threshold_search search = threshold_search_of(&book);
    ASSERT_TRUE(search.ascending) << b;
    std::vector<float> probes = {0.f, -0.f, INFINITY, -INFINITY, NAN, 1e30f, -1e30f};
    // A threshold and the float just below it belong to different slots, so a guess that is off by
    // one rounding step shows up at these three probes.
    for (float t : set.thresh[b])
      for (float v : {t, std::nextafter(t, -INFINITY), std::nextafter(t, INFINITY)}) probes.push_back(v);
    // For the lattice with steps of 64 the thresholds run from -416 to 480, so the span is 897 and
    // the random probes reach past both ends.
    const float span = set.thresh[b].back() - set.thresh[b].front() + 1.f;
    std::uniform_real_distribution<float> value(-span, span);
    for (int t = 0; t < 2000; t++) probes.push_back(value(rng));
    std::uniform_int_distribution<size_t> pick(0, probes.size() - 1);
    for (int t = 0; t < 5000; t++) {
      float a[4];
      // Components are drawn independently, so special values meet ordinary ones inside one
      // vector, and a NaN in one place must not change the slot of another.
      for (float &v : a) v = probes[pick(rng)];
      float copy[4] = {a[0], a[1], a[2], a[3]};
      ASSERT_EQ(best_ascending(&book, search, a), _best(&book, copy, 1)) << b << " " << a[0];
    }
    vorbis_book_clear(&book);
  }
  // A hint that descends somewhere (or holds NaN) keeps the binary search.
  set.thresh[1][4] = -4.f;
  vorbis_codebook book;
  ASSERT_EQ(vorbis_book_init_encode(&book, &set.books[1]), 0);
  EXPECT_FALSE(threshold_search_of(&book).ascending);
  set.thresh[1][4] = NAN;
  EXPECT_FALSE(threshold_search_of(&book).ascending);
  vorbis_book_clear(&book);
}

TEST(Psy, RateFactorsAndTheSelectorOneScaling) {
  testsupport::encoder_setup_options o;
  vorbis_info vi;
  vorbis_info_init(&vi);
  ASSERT_TRUE(testsupport::setup_test_encoder(&vi, o));
  codec_setup_info *ci = setup_of(&vi);
  // The factor depends on the sample rate alone here: the parameters and the size of 1024 are the
  // same for the four rates.
  const struct {
    int rate;
    float factor;
  } rates[] = {{22050, 0.f}, {32000, .94f}, {44100, 1.f}, {48000, 1.275f}};
  for (const auto &r : rates) {
    psy_lookup p;
    ASSERT_EQ(_vp_psy_init(&p, ci->psy_param[2], &ci->psy_g_param, 1024, r.rate), 0);
    EXPECT_FLOAT_EQ(p.m_val, r.factor) << r.rate;
    if (r.rate == 22050) {
      std::vector<float> noise(1024), tone(1024, -200.f), mask(1024), mdct(1024), logmdct(1024);
      for (int i = 0; i < 1024; i++) {
        noise[i] = -40.f + (i % 50);
        // No value is 0 and none repeats, so any scaling of the spectrum would show in the
        // comparison. At a factor of 0 the mixing step must leave it as it was.
        mdct[i] = .25f + i;
        logmdct[i] = -90.f + (i % 70);
      }
      auto before = mdct;
      _vp_offset_and_mix(&p, noise.data(), tone.data(), 1, mask.data(), mdct.data(), logmdct.data());
      EXPECT_EQ(mdct, before);
    }
    _vp_psy_clear(&p);
  }
  vorbis_info_clear(&vi);
}

TEST(Psy, NoiseNormalisationKeepsEnergyWhileThereIsEnough) {
  psy_params params{};
  params.normal_channel_p = 1;
  params.normal_start = 0;
  params.normal_partition = 4;
  params.normal_thresh = .1;
  psy_lookup p{};
  p.n = 4;
  p.vi = &params;
  // Energy 2.39; rounding the 1.5 leaves 0.14, still above the threshold, so the -0.3 becomes -1; that
  // spends the rest, and the smaller bins become 0.
  const float in[4] = {1.5f, -.3f, .2f, .1f};
  // The order works in this caller-owned array, which therefore has to live as long as the order
  // is used.
  int32_t index[4];
  partition_order order = _vp_partition_order(in, index, 0, 4, 4);
  float out[4];
  _vp_noise_normalize(&p, in, out, &order);
  const int32_t *sorted = _vp_partition_sorted(&order, 0);
  EXPECT_EQ(sorted[0], 0);
  EXPECT_EQ(sorted[1], 1);
  EXPECT_EQ(out[0], 2.f);
  EXPECT_EQ(out[1], -1.f);
  EXPECT_EQ(out[2], 0.f);
  EXPECT_EQ(out[3], 0.f);
  // With normalisation off the order plays no part and bins are simply rounded: -.3 gives 0 now
  // instead of being raised to -1.
  params.normal_channel_p = 0;
  _vp_noise_normalize(&p, in, out, &order);
  EXPECT_EQ(out[1], 0.f);
}

// Each partition's bins by descending magnitude: with distinct magnitudes the one such order, with ties
// the order a comparison sort of the partition leaves, which the encoder has always kept.
TEST(Psy, NoiseNormalisationOrdersEachPartitionByMagnitude) {
  enum fill { distinct, few_values, silence };
  const struct {
    int partition;
    fill values;
  } cases[] = {{4, distinct},    {8, distinct},    {32, distinct},   {64, distinct}, {80, distinct},
               {32, few_values}, {64, few_values}, {80, few_values}, {32, silence},  {5, few_values}};
  std::mt19937 rng(7);
  for (const auto &c : cases) {
    // Six and a half partitions: a size of 32 gives 208 bins and a last partition of 16, a size of
    // 5 gives 32 bins and a last one of 2.
    const int n = c.partition * 6 + c.partition / 2;  // a short partition at the end
    std::vector<float> in(n);
    for (int i = 0; i < n; i++) {
      // The magnitudes are (i + 1) / 256 with a random sign, exact and all different, so ordering
      // by signed value instead of magnitude would fail. The silent case mixes 0 and -0, which
      // must count as equal.
      if (c.values == distinct) in[i] = std::ldexp(static_cast<float>(i + 1), -8) * (rng() % 2 ? 1.f : -1.f);
      else if (c.values == few_values) in[i] = static_cast<float>(static_cast<int>(rng() % 5) - 2);
      else in[i] = i % 3 ? 0.f : -0.f;
    }
    if (c.values == distinct) std::shuffle(in.begin(), in.end(), rng);
    std::vector<int32_t> index(n);
    partition_order order = _vp_partition_order(in.data(), index.data(), 0, c.partition, n);
    for (int j = 0; j < n; j += c.partition) {
      const int count = std::min(c.partition, n - j);
      const int32_t *sorted = _vp_partition_sorted(&order, j);
      std::vector<std::pair<float, int32_t>> expected;
      for (int i = j; i < j + count; i++) expected.push_back({std::fabs(in[i]), i});
      // Only the magnitude is compared, so equal bins end up wherever std::sort leaves them, and
      // it is not stable. The expected list must start in bin order and use this same comparison,
      // or the tie cases would differ.
      std::sort(expected.begin(), expected.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
      for (int i = 0; i < count; i++)
        ASSERT_EQ(sorted[i], expected[i].second) << c.partition << " " << c.values << " at " << j + i;
    }
  }
}

// A walk picks out the first bins itself and sorts only past them or at equal magnitudes; either way
// it gives the sorted order, ties and unordered values included.
TEST(Psy, PartitionWalkFollowsTheSortedOrder) {
  enum fill { distinct, few_values, silence, with_nan };
  const struct {
    int partition;
    fill values;
  } cases[] = {{8, distinct},   {32, distinct}, {64, distinct}, {80, distinct},  {32, few_values},
               {8, few_values}, {32, silence},  {32, with_nan}, {5, few_values}, {64, few_values}};
  std::mt19937 rng(3);
  for (const auto &c : cases) {
    const int n = c.partition * 4 + c.partition / 2;
    std::vector<float> mags(n);
    for (int i = 0; i < n; i++) {
      if (c.values == distinct || c.values == with_nan)
        mags[i] = std::ldexp(static_cast<float>(i + 1), -8) * (rng() % 2 ? 1.f : -1.f);
      else if (c.values == few_values) mags[i] = static_cast<float>(static_cast<int>(rng() % 5) - 2);
      else mags[i] = 0.f;
    }
    std::shuffle(mags.begin(), mags.end(), rng);
    // One NaN goes into a single partition: for 144 bins it is bin 48, in the second of the 32-bin
    // partitions. The others must be unaffected.
    if (c.values == with_nan) mags[n / 3] = std::nanf("");
    // Two index arrays over the same magnitudes, because walking and sorting rearrange their
    // indices in place and must not help each other.
    std::vector<int32_t> walked_index(n), sorted_index(n);
    partition_order walked = _vp_partition_order(mags.data(), walked_index.data(), 0, c.partition, n);
    partition_order sorted = _vp_partition_order(mags.data(), sorted_index.data(), 0, c.partition, n);
    for (int j = 0; j < n; j += c.partition) {
      const int count = std::min(c.partition, n - j);
      const int32_t *expected = _vp_partition_sorted(&sorted, j);
      // A short walk first, then a whole one over what it left.
      partition_walk first(&walked, j);
      for (int i = 0; i < std::min(count, 2); i++)
        ASSERT_EQ(first.next(), expected[i]) << c.partition << " " << c.values << " at " << j + i;
      // A new walk over the same partition begins again at the largest bin, so the two bins taken
      // by the first walk must come out once more.
      partition_walk walk(&walked, j);
      for (int i = 0; i < count; i++)
        ASSERT_EQ(walk.next(), expected[i]) << c.partition << " " << c.values << " at " << j + i;
    }
  }
}

// A partition is sorted only when its order can matter; one whose bins all round, or none rounds and
// whose energy is below the threshold, comes out as if it had been sorted.
TEST(Psy, NoiseNormalisationMatchesTheSortedOrderInEveryPartition) {
  // Bins below 16 lie before the normalised range and are merely rounded; the remaining 48 make
  // six partitions of eight.
  constexpr int kPartition = 8, kStart = 16, kN = kStart + 6 * kPartition;
  enum fill { all_round, none_round_quiet, none_round_loud, mixed, mixed_quiet, mixed_loud };
  psy_params params{};
  params.normal_channel_p = 1;
  params.normal_start = kStart;
  params.normal_partition = kPartition;
  psy_lookup p{};
  p.n = kN;
  p.vi = &params;
  std::mt19937 rng(11);
  for (const double thresh : {.2, .6, 2.}) {
    params.normal_thresh = thresh;
    for (const fill f : {all_round, none_round_quiet, none_round_loud, mixed, mixed_quiet, mixed_loud}) {
      std::vector<float> in(kN), mags(kN);
      for (int i = 0; i < kN; i++) {
        const float unit = static_cast<float>(rng() % 1000 + 1) / 1000.f * (rng() % 2 ? 1.f : -1.f);
        const bool rounds = f == all_round || ((f == mixed || f == mixed_quiet || f == mixed_loud) && i % 3 == 0);
        const float small = f == none_round_quiet || f == mixed_quiet ? .02f : .45f;
        // Rounding bins get a magnitude above .5, up to 3.5. The others stay at or below .45,
        // whose square .2025 is under the .25 limit. Eight quiet bins hold at most .0032 of
        // energy, below each threshold, and eight loud ones at most 1.62, so they reach .2 or .6
        // but not 2.
        in[i] = rounds ? unit * 3.f + (unit > 0 ? .5f : -.5f) : unit * small;
        // The order comes from these magnitudes and not from the values being rounded, so a bin
        // that rounds may stand behind one that does not.
        mags[i] = std::ldexp(static_cast<float>(i + 1), -6);
      }
      std::shuffle(mags.begin() + kStart, mags.end(), rng);
      std::vector<int32_t> index(kN - kStart);
      partition_order order = _vp_partition_order(mags.data(), index.data(), kStart, kPartition, kN);
      std::vector<float> out(kN);
      _vp_noise_normalize(&p, in.data(), out.data(), &order);

      std::vector<float> expected(kN);
      for (int i = 0; i < kStart; i++) expected[i] = std::floor(in[i] + .5f);
      for (int j = kStart; j < kN; j += kPartition) {
        std::vector<int32_t> sorted(kPartition);
        for (int i = 0; i < kPartition; i++) sorted[i] = j + i;
        std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) { return mags[a] > mags[b]; });
        float acc = 0.f;
        // The energy covers the whole partition and is summed in bin order. Another order could
        // change the last float bits and, close to the threshold, the outcome.
        for (int i = 0; i < kPartition; i++) acc += in[j + i] * in[j + i];
        int i = 0;
        for (; i < kPartition; i++) {
          const int k = sorted[i];
          if (in[k] * in[k] >= .25f) {
            expected[k] = std::floor(in[k] + .5f);
            acc -= in[k] * in[k];
          } else {
            // Running out of energy ends the whole walk: the bins still to come become 0, even one
            // whose own value would round to something else. This is why the order matters in a
            // mixed partition.
            if (acc < thresh) break;
            expected[k] = in[k] < 0 ? -1.f : 1.f;
            acc -= 1.f;
          }
        }
        for (; i < kPartition; i++) expected[sorted[i]] = 0.f;
      }
      for (int i = 0; i < kN; i++)
        ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(expected[i]))
            << "threshold " << thresh << " fill " << f << " bin " << i;
    }
  }
}

TEST(Psy, LosslessCouplingIsUndoneByTheDecoder) {
  // m and a are the quantised pair, rm and ra the raw values behind it, cm and ca the expected
  // magnitude and angle. The larger value becomes the magnitude: 3, 1 gives 3, 2 and 1, 3 gives 3,
  // -2. The pair 2, -2 could be 2, 4 or -2, -4, which decode alike; the second is expected.
  const struct {
    float m, a, rm, ra;
    float cm, ca;
  } cases[] = {
      {3, 1, 3, 1, 3, 2},    {1, 3, 1, 3, 3, -2}, {2, -2, 2.2f, -2.1f, -2, -4},
      {-3, 1, -3, 1, -3, 4}, {0, 0, 0, 0, 0, 0},  {-1, -5, -1, -5, -5, -4},
  };
  psy_params params{};
  psy_lookup p{};
  p.vi = &params;
  psy_global_params g{};
  vorbis_info_mapping0 map{};
  map.coupling_steps = 1;
  map.coupling_mag[0] = 0;
  map.coupling_ang[0] = 1;
  const int n = sizeof(cases) / sizeof(cases[0]);
  p.n = n;
  for (int k = 0; k < kPacketBlobs; k++) {
    // Limits at n keep all bins under the lowpass and in lossless coupling; a lower point limit
    // would discard the angle above it and the pair could not be recovered.
    g.coupling_pointlimit[0][k] = n;
    g.sliding_lowpass[0][k] = n;
  }
  // Each vector holds the raw values in its first n places and the quantised ones in the next n,
  // which are the ones coupling rewrites.
  std::vector<float> m(2 * n), a(2 * n), memo(n);
  std::vector<int32_t> fm(n, 100), fa(n, 100);
  for (int i = 0; i < n; i++) {
    m[i] = cases[i].rm;
    a[i] = cases[i].ra;
    m[n + i] = cases[i].m;
    a[n + i] = cases[i].a;
  }
  float *res[2] = {m.data(), a.data()};
  float *memos[1] = {memo.data()};
  int32_t *floors[2] = {fm.data(), fa.data()};
  // The second channel starts as silent. Once coupled it carries the angles, so its flag has to be
  // raised or they would not be coded.
  int nonzero[2] = {1, 0};
  _vp_couple(kOwnBlob, &g, &p, &map, res, memos, nullptr, floors, nonzero, n);
  EXPECT_EQ(nonzero[1], 1);
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(m[n + i], cases[i].cm) << i;
    EXPECT_EQ(a[n + i], cases[i].ca) << i;
  }
  mapping0_uncouple(m.data() + n, a.data() + n, n);
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(m[n + i], cases[i].m) << i;
    EXPECT_EQ(a[n + i], cases[i].a) << i;
  }
}

TEST(Psy, ToneMasksKeepTheirTellingShape) {
  const float *low = tonemasks[0][0];
  for (int j = 0; j < 12; j++) EXPECT_EQ(low[j], -60.f) << j;
  // Checks both edges of the flat runs: step 12 is the first to leave -60 and step 32 the last
  // above -999, so a table shifted by one step fails.
  EXPECT_NE(low[12], -60.f);
  EXPECT_NE(low[32], -999.f);
  for (int j = 33; j < kToneCurveSteps; j++) EXPECT_EQ(low[j], -999.f) << j;
  const float *mid = tonemasks[8][3];
  float peak = -1000.f;
  for (int j = 0; j < kToneCurveSteps; j++) peak = std::max(peak, mid[j]);
  EXPECT_EQ(peak, -50.f);
  for (int j = 20; j <= 22; j++) EXPECT_EQ(mid[j], -50.f) << j;
}

// An encoder over the test set-up with its first block ready to take input.
struct encoder {
  vorbis_info vi;
  vorbis_dsp vd;
  // A constructor cannot use the fatal assertions, which return from the function, so failures are
  // recorded and construction goes on.
  explicit encoder(const testsupport::encoder_setup_options &o) {
    vorbis_info_init(&vi);
    EXPECT_TRUE(testsupport::setup_test_encoder(&vi, o));
    EXPECT_EQ(vorbis_analysis_init(&vd, &vi), 0);
  }
  // The dsp state refers to vi, so it is cleared first.
  ~encoder() {
    vorbis_dsp_clear(&vd);
    vorbis_info_clear(&vi);
  }
  // Follows the input protocol: ask for room, fill it, then commit the same count. A count of 0
  // would instead mark the end of the input. The fatal checks leave this method only, not the test
  // that called it.
  void write(int n, float value) {
    float **buf = vorbis_analysis_buffer(&vd, n);
    ASSERT_NE(buf, nullptr);
    for (int c = 0; c < vi.channels; c++)
      for (int i = 0; i < n; i++) buf[c][i] = value;
    ASSERT_EQ(vorbis_analysis_wrote(&vd, n), 0);
  }
};

TEST(AnalysisInput, EndOfInputCountsTheLeadInAndPredictsTheTail) {
  testsupport::encoder_setup_options o;
  encoder e(o);
  e.write(50, .25f);
  // Fifty samples are too few to start the lead-in's extrapolation; the end of input forces it.
  EXPECT_EQ(e.vd.preextrapolate, 0);
  ASSERT_EQ(vorbis_analysis_wrote(&e.vd, 0), 0);
  EXPECT_EQ(e.vd.preextrapolate, 1);
  // The lead-in is half a long block, so the input ends at 1024 + 50 = 1074. The tail added behind
  // it is three long blocks, 3 * 2048 = 6144.
  EXPECT_EQ(e.vd.eofflag, 1074);
  EXPECT_EQ(e.vd.pcm_current, 1074 + 6144);

  o.short_block = o.long_block = 64;
  encoder tiny(o);
  tiny.write(20, .5f);
  ASSERT_EQ(vorbis_analysis_wrote(&tiny.vd, 0), 0);
  // With blocks of 64 the lead-in is 32, and 32 + 20 = 52. That is too little to predict from, so
  // the tail is filled with zeros instead.
  EXPECT_EQ(tiny.vd.eofflag, 52);
  for (int i = 52; i < tiny.vd.pcm_current; i++) ASSERT_EQ(tiny.vd.pcm[0][i], 0.f) << i;
}

TEST(AnalysisInput, RefusedRequestsChangeNothing) {
  testsupport::encoder_setup_options o;
  encoder e(o);
  const int storage = e.vd.pcm_storage, current = e.vd.pcm_current;
  float *first = e.vd.pcm[0];
  EXPECT_EQ(vorbis_analysis_buffer(&e.vd, -1), nullptr);
  // INT_MAX added to the current position would overflow an int, so the request has to be turned
  // down before any such sum is made.
  EXPECT_EQ(vorbis_analysis_buffer(&e.vd, INT_MAX), nullptr);
  EXPECT_EQ(e.vd.pcm_storage, storage);
  EXPECT_EQ(e.vd.pcm_current, current);
  EXPECT_EQ(e.vd.pcm[0], first);
  ASSERT_NE(vorbis_analysis_buffer(&e.vd, 100), nullptr);
  // One frame more than the room left after the current position. Asking for a buffer does not
  // move that position, so it must still have its first value at the end.
  EXPECT_EQ(vorbis_analysis_wrote(&e.vd, e.vd.pcm_storage - e.vd.pcm_current + 1), OV_BAD_ARGUMENT);
  EXPECT_EQ(vorbis_analysis_wrote(&e.vd, INT_MAX), OV_BAD_ARGUMENT);
  EXPECT_EQ(e.vd.pcm_current, current);
}

TEST(AnalysisInput, AnInfoWithoutEncoderSettingsIsRefused) {
  vorbis_info vi;
  vorbis_dsp vd;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_analysis_init(&vd, &vi), 1);
  vorbis_info_clear(&vi);

  // An info read from a stream has every header but no psychoacoustic settings.
  testsupport::vorbis_stream_params params;
  params.frames = 100;
  auto packets = testsupport::encode_vorbis_packets(params);
  vorbis_comment vc;
  ASSERT_EQ(lossycodec_test::read_headers(&vi, &vc, packets), 0);
  EXPECT_EQ(vorbis_analysis_init(&vd, &vi), 1);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);

  // The other way round: an info set up for encoding has no decoding books.
  testsupport::encoder_setup_options o;
  encoder e(o);
  EXPECT_EQ(vorbis_synthesis_init(&vd, &e.vi), 1);
}

TEST(Headers, WrittenHeadersReadBack) {
  testsupport::encoder_setup_options o;
  o.channels = 3;
  o.coupled = false;
  encoder e(o);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ARTIST", "nobody");
  ogg_packet h[3];
  ASSERT_EQ(vorbis_analysis_headerout(&e.vd, &vc, &h[0], &h[1], &h[2]), 0);
  EXPECT_EQ(h[0].b_o_s, 1);
  vorbis_info vi;
  vorbis_comment got;
  vorbis_info_init(&vi);
  vorbis_comment_init(&got);
  // The decoder needs the three headers in this order: identification, comment, set-up.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(h[i].packetno, i);
    ASSERT_EQ(vorbis_synthesis_headerin(&vi, &got, &h[i]), 0) << i;
  }
  EXPECT_EQ(vi.channels, 3);
  EXPECT_EQ(vorbis_info_blocksize(&vi, 0), 256);
  EXPECT_EQ(vorbis_info_blocksize(&vi, 1), 2048);
  // The tag was added in upper case and is asked for in lower case, since comment names are
  // matched without regard to case.
  EXPECT_STREQ(vorbis_comment_query(&got, "artist", 0), "nobody");
  EXPECT_STREQ(got.vendor, "Vellum.Org lossycodec I 20090709");
  vorbis_comment_clear(&got);
  vorbis_info_clear(&vi);

  // The buffers belong to the state until input arrives.
  EXPECT_NE(backend_of(&e.vd)->header, nullptr);
  // Asking for an input buffer releases the headers, so the packets in h must be used or copied
  // before this point.
  ASSERT_NE(vorbis_analysis_buffer(&e.vd, 10), nullptr);
  EXPECT_EQ(backend_of(&e.vd)->header, nullptr);
  vorbis_comment_clear(&vc);

  // Without an analysis state nothing is written.
  vorbis_dsp none{};
  // The refused call must also empty the packets: h[0] still held a pointer from the first call,
  // whose storage is gone by now.
  EXPECT_EQ(vorbis_analysis_headerout(&none, &vc, &h[0], &h[1], &h[2]), OV_INTERNAL_ERROR);
  EXPECT_EQ(h[0].packet, nullptr);
}

TEST(Envelope, StretchStaysWithinItsLimitsAndRestartsOnATransient) {
  testsupport::encoder_setup_options o;
  encoder e(o);
  vorbis_block vb;
  ASSERT_EQ(vorbis_block_init(&e.vd, &vb), 0);
  const envelope_state *ve = backend_of(&e.vd)->ve;
  // Starting outside the permitted range of -1 to 24 makes the first block set both values.
  int lowest = 100, highest = -100;
  for (int chunk = 0; chunk < 40; chunk++) {
    float **buf = vorbis_analysis_buffer(&e.vd, 1024);
    for (int c = 0; c < 2; c++)
      for (int i = 0; i < 1024; i++) buf[c][i] = chunk == 20 && i < 8 ? .9f : .01f * std::sin((chunk * 1024 + i) * .1f);
    vorbis_analysis_wrote(&e.vd, 1024);
    // Blocks are drained after each write, since one chunk of 1024 frames can complete several
    // short blocks or none.
    while (vorbis_analysis_blockout(&e.vd, &vb) == 1) {
      lowest = std::min(lowest, ve->stretch);
      highest = std::max(highest, ve->stretch);
      ASSERT_GE(ve->stretch, -1);
      ASSERT_LE(ve->stretch, 24);
    }
  }
  EXPECT_EQ(highest, 24);  // a steady signal runs the stretch up to its limit
  EXPECT_LT(lowest, 24);  // and the click brought it back
  vorbis_block_clear(&vb);
}

TEST(Passes, OneWithoutManagementAndFifteenWithIt) {
  for (bool managed : {false, true}) {
    SCOPED_TRACE(managed);
    testsupport::encoder_setup_options o;
    if (managed) {
      o.avg_bitrate = 96000;
      o.reservoir_bits = 4000;
    }
    encoder e(o);
    vorbis_block vb;
    ASSERT_EQ(vorbis_block_init(&e.vd, &vb), 0);
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.f, .2f);
    int blocks = 0;
    for (int chunk = 0; chunk < 10 && blocks < 3; chunk++) {
      float **buf = vorbis_analysis_buffer(&e.vd, 1024);
      for (int c = 0; c < 2; c++)
        for (int i = 0; i < 1024; i++) buf[c][i] = noise(rng);
      vorbis_analysis_wrote(&e.vd, 1024);
      while (vorbis_analysis_blockout(&e.vd, &vb) == 1) {
        // No packet is asked for, so the coded result stays in the block's packet blobs until the
        // bitrate step takes it.
        ASSERT_EQ(vorbis_analysis(&vb, nullptr), 0);
        vorbis_block_internal *vbi = internal_of(&vb);
        int written = 0;
        // Counts the blobs that hold data. Unmanaged, that must be the block's own blob alone,
        // which the check after next pins down.
        for (int k = 0; k < kPacketBlobs; k++) written += oggpack_bytes(vbi->packetblob[k]) > 0;
        EXPECT_EQ(written, managed ? kPacketBlobs : 1);
        EXPECT_GT(oggpack_bytes(vbi->packetblob[kOwnBlob]), 0);
        if (managed) {
          // The first pass is the cheapest and the last the dearest, and the rate control relies
          // on that order when it chooses between them.
          EXPECT_LE(oggpack_bytes(vbi->packetblob[0]), oggpack_bytes(vbi->packetblob[kPacketBlobs - 1]));
        }
        ASSERT_EQ(vorbis_bitrate_addblock(&vb), 0);
        if (!managed) {
          EXPECT_EQ(vorbis_bitrate_addblock(&vb), -1);  // the first still waits
        }
        ogg_packet op;
        ASSERT_EQ(vorbis_bitrate_flushpacket(&e.vd, &op), 1);
        if (!managed) {
          // Without management the packet points straight into the block's own buffer, so it holds
          // until the block is used again.
          EXPECT_EQ(op.packet, oggpack_get_buffer(&vb.opb));
        }
        // A block yields one packet; the second flush finds nothing waiting, which leaves the
        // manager ready for the next block.
        EXPECT_EQ(vorbis_bitrate_flushpacket(&e.vd, &op), 0);
        blocks++;
      }
    }
    EXPECT_GT(blocks, 0);
    vorbis_block_clear(&vb);
  }
}

}  // namespace

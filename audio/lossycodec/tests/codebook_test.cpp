// Codebooks: canonical codewords against hand-computed tables, stored-form round trips through the
// header format, decoding entries and value vectors, float packing, and refused books.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lossycodec.h"
#include "support/packed_bits.h"

namespace {

// Runs `fill` on a bit writer and opens `reader` at the first bit of the result. The reader works
// on `bytes` in place, so `bytes` must stay alive and unchanged while it is read, and a test can
// read the same packet again by calling `oggpack_readinit` on it.
struct packed {
  std::vector<unsigned char> bytes;
  oggpack reader;
  explicit packed(const std::function<void(oggpack *)> &fill) : bytes(lossycodec_test::packed_bits(fill)) {
    oggpack_readinit(&reader, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
};

// Codeword bits in stream order, as a string of '0' and '1'.
std::string bits_of(uint32_t reversed_word, int len) {
  // Codewords are held with their first stream bit in bit 0, so the loop goes upwards from the
  // lowest bit: the code "10" is the word 0b01.
  std::string s;
  for (int i = 0; i < len; i++) s += ((reversed_word >> i) & 1) ? '1' : '0';
  return s;
}

struct words_case {
  // One length per entry, where 0 marks an unused entry. `codes` lists words for the used entries
  // only, so {2, 0, 1, 0, 2} goes with three codes, and the two vectors need separate indexes.
  std::vector<int32_t> lengths;
  std::vector<std::string> codes;  // empty: refused
};

class CanonicalWords : public ::testing::TestWithParam<words_case> {};

// The canonical assignment by its definition: each entry in turn takes the lowest codeword of its length
// that neither has an assigned word as prefix nor is a prefix of one; a tree left with room is refused
// (but for a single entry). Empty when refused.
std::vector<std::string> reference_words(const std::vector<int32_t> &lengths) {
  // Holds the words of used entries in entry order, which is also the order in which the callers
  // index the result.
  std::vector<std::string> taken;
  double fill = 0;
  int used = 0;
  for (int32_t len : lengths) {
    if (len <= 0) continue;
    used++;
    bool placed = false;
    // Candidates are tried in rising order, so the first without a clash is the lowest. For {2, 0,
    // 1, 0, 2}: "00" is taken; at length 1 "0" is a prefix of "00", leaving "1"; at length 2 "00"
    // is taken, leaving "01". The shift needs lengths below 32, and the random test stays at 12 or
    // less.
    for (uint32_t v = 0; v < (1u << len) && !placed; v++) {
      std::string w;
      for (int b = len - 1; b >= 0; b--) w += ((v >> b) & 1) ? '1' : '0';
      bool clash = false;
      // Comparing just the first min(size) characters covers both directions at once: equality
      // there means that one word is a prefix of the other, or that they are the same.
      for (const std::string &t : taken)
        if (t.compare(0, std::min(t.size(), w.size()), w, 0, std::min(t.size(), w.size())) == 0) clash = true;
      if (!clash) {
        taken.push_back(w);
        placed = true;
      }
    }
    // No free word of this length means the tree is over-full: with {1, 1, 1}, "0" and "1" are
    // gone when the third entry comes.
    if (!placed) return {};
    // A word of length n covers 1/2^n of the tree. These sums are exact in a double, so the
    // comparison with 1.0 below needs no tolerance: {1, 2} gives 0.75 and is refused.
    fill += 1.0 / (1u << len);
  }
  if (used > 1 && fill < 1.0) return {};
  return taken;
}

TEST(CanonicalWordsByDefinition, AgreeOnRandomLengths) {
  // The fixed seed makes each run test the same trees, so a reported trial number can be
  // reproduced.
  std::mt19937 rng(12);
  for (int trial = 0; trial < 400; trial++) {
    const int entries = 1 + static_cast<int>(rng() % 40);
    const int maxlen = 1 + static_cast<int>(rng() % 10);
    std::vector<int32_t> lengths(entries);
    for (int32_t &l : lengths) l = static_cast<int32_t>(rng() % (maxlen + 1));
    if (trial % 2) {
      // Mostly complete trees: lengths from splitting leaves at random.
      std::vector<int32_t> leaves = {0};
      // Splitting a leaf of length n into two of length n + 1 keeps the tree exactly full: {0}
      // becomes {1, 1}, then perhaps {1, 2, 2}. The second half goes in at a random place, so
      // lengths come in no sorted order.
      while (static_cast<int>(leaves.size()) < entries) {
        const size_t k = rng() % leaves.size();
        // Stopping here can leave fewer than `entries` leaves, but the tree is still complete. It
        // also keeps the reference search to at most 4096 candidates per entry.
        if (leaves[k] >= 12) break;
        leaves[k]++;
        leaves.insert(leaves.begin() + static_cast<long>(rng() % (leaves.size() + 1)), leaves[k]);
      }
      lengths = leaves;
      // An unused entry put among the used ones must take no codeword and shift none of the
      // others.
      if (rng() % 3 == 0) lengths.insert(lengths.begin() + static_cast<long>(rng() % lengths.size()), 0);
    }
    int32_t used = 0;
    for (int32_t l : lengths) used += l > 0;
    // Nothing to assign: either each random length was 0, or the tree was never split and is still
    // the single leaf of length 0.
    if (!used) continue;
    const auto expect = reference_words(lengths);
    uint32_t *w = _make_words(lengths.data(), static_cast<int32_t>(lengths.size()), used);
    if (expect.empty()) {
      EXPECT_EQ(w, nullptr) << "trial " << trial;
      // Does nothing for the expected null, and releases the words if a book that had to be
      // refused was accepted.
      free(w);
      continue;
    }
    ASSERT_NE(w, nullptr) << "trial " << trial;
    // `i` walks all entries and `k` only the used ones, because `_make_words` returns its words
    // without gaps for unused entries.
    for (size_t i = 0, k = 0; i < lengths.size(); i++) {
      if (lengths[i] <= 0) continue;
      EXPECT_EQ(bits_of(w[k], lengths[i]), expect[k]) << "trial " << trial << " entry " << i;
      k++;
    }
    free(w);
  }
}

TEST_P(CanonicalWords, MatchHandTable) {
  const words_case &c = GetParam();
  std::vector<int32_t> lengths = c.lengths;
  int32_t used = 0;
  for (int32_t l : lengths) used += l > 0;
  uint32_t *w = _make_words(lengths.data(), static_cast<int32_t>(lengths.size()), used);
  if (c.codes.empty()) {
    EXPECT_EQ(w, nullptr);
    return;
  }
  ASSERT_NE(w, nullptr);
  for (size_t i = 0, k = 0; i < lengths.size(); i++)
    if (lengths[i] > 0) {
      EXPECT_EQ(bits_of(w[k], lengths[i]), c.codes[k]) << "entry " << i;
      k++;
    }
  free(w);
}

// In the last case 33 bits do not fit the `uint32_t` words, and the tree would have room left as
// well.
INSTANTIATE_TEST_SUITE_P(Books, CanonicalWords,
                         ::testing::Values(words_case{{2, 2, 2, 2}, {"00", "01", "10", "11"}},
                                           words_case{{1, 2, 3, 3}, {"0", "10", "110", "111"}},
                                           words_case{{3, 3, 2, 1}, {"000", "001", "01", "1"}},
                                           words_case{{2, 0, 1, 0, 2}, {"00", "1", "01"}},
                                           words_case{{4}, {"0000"}},  // a single used entry is accepted
                                           words_case{{1, 2}, {}},  // incomplete
                                           words_case{{1, 1, 1}, {}},  // over-full
                                           words_case{{33, 1}, {}}));

// A complete tree of nine entries: 1/4 + 5/8 + 1/16 + 2/32 = 1. Nine entries in two dimensions
// give three values per dimension, each `q_min` + quant * `q_delta`, so -1, 0 or 1. The arrays are
// static so that the returned struct can point at them after the call; every copy shares them, and
// `allocedp` stays 0 because the book does not own them.
vorbis_static_codebook lattice_book() {
  static int32_t lengths[] = {2, 3, 3, 3, 3, 3, 4, 5, 5};
  static int32_t quant[] = {0, 1, 2};
  vorbis_static_codebook b{};
  b.dim = 2;
  b.entries = 9;
  b.lengthlist = lengths;
  b.maptype = 1;
  b.q_min = static_cast<int32_t>(_float32_pack(-1.f));
  b.q_delta = static_cast<int32_t>(_float32_pack(1.f));
  // Bits per stored value: two are enough for the largest, 2.
  b.q_quant = 2;
  b.quantlist = quant;
  return b;
}

TEST(Codebook, PackUnpackRoundTripAndDecode) {
  vorbis_static_codebook src = lattice_book();
  packed p([&](oggpack *w) { ASSERT_EQ(vorbis_staticbook_pack(&src, w), 0); });
  vorbis_static_codebook got;
  ASSERT_EQ(vorbis_staticbook_unpack(&p.reader, &got), 0);
  EXPECT_EQ(got.dim, 2);
  EXPECT_EQ(got.entries, 9);
  EXPECT_EQ(got.maptype, 1);
  EXPECT_EQ(got.allocedp, 1);
  for (int i = 0; i < 9; i++) EXPECT_EQ(got.lengthlist[i], src.lengthlist[i]);
  for (int i = 0; i < 3; i++) EXPECT_EQ(got.quantlist[i], src.quantlist[i]);
  EXPECT_EQ(_book_maptype1_quantvals(&got), 3);

  vorbis_codebook dec, enc;
  // The decoder is built from the unpacked book and the encoder from the original, so the entries
  // below only survive if both forms lead to the same codewords.
  ASSERT_EQ(vorbis_book_init_decode(&dec, &got), 0);
  ASSERT_EQ(vorbis_book_init_encode(&enc, &src), 0);
  // Five is also the longest codeword in this book; longer ones are tested in
  // `LongCodesBeyondTheDirectTable`.
  EXPECT_EQ(dec.dec_firsttablen, 5);
  const int entries[] = {0, 8, 3, 6, 7, 1};
  packed stream([&](oggpack *w) {
    for (int e : entries) EXPECT_EQ(vorbis_book_encode(&enc, e, w), src.lengthlist[e]);
    // An entry below zero writes no bits, so the decoding loop has nothing extra to read.
    EXPECT_EQ(vorbis_book_encode(&enc, -1, w), 0);
  });
  for (int e : entries) EXPECT_EQ(vorbis_book_decode(&dec, &stream.reader), e);

  // Values: entry e is ((e % 3) - 1, (e / 3) - 1).
  packed vec([&](oggpack *w) {
    // Entry 5 is (1, 0) and entry 7 is (0, 1). Added to an output full of tens they give 11, 10,
    // 10, 11; starting from 10 shows that the decoder adds and does not overwrite.
    vorbis_book_encode(&enc, 5, w);
    vorbis_book_encode(&enc, 7, w);
  });
  float out[4] = {10, 10, 10, 10};
  ASSERT_EQ(vorbis_book_decodev_add(&dec, out, &vec.reader, 4), 0);
  EXPECT_FLOAT_EQ(out[0], 11);
  EXPECT_FLOAT_EQ(out[1], 10);
  EXPECT_FLOAT_EQ(out[2], 10);
  EXPECT_FLOAT_EQ(out[3], 11);
  vorbis_book_clear(&dec);
  vorbis_book_clear(&enc);
  // Only `got` has arrays of its own to release; those of `src` are static.
  vorbis_staticbook_clear(&got);
}

TEST(Codebook, ResidueLayoutsOfVectorDecoders) {
  vorbis_static_codebook src = lattice_book();
  vorbis_codebook dec, enc;
  ASSERT_EQ(vorbis_book_init_decode(&dec, &src), 0);
  vorbis_book_init_encode(&enc, &src);
  packed p([&](oggpack *w) {
    vorbis_book_encode(&enc, 5, w);  // (1, 0)
    vorbis_book_encode(&enc, 1, w);  // (0, -1)
  });
  float vs[4] = {};
  ASSERT_EQ(vorbis_book_decodevs_add(&dec, vs, &p.reader, 4), 0);  // step 2: a[i*2 + j] += v_j[i]
  // With v_0 = (1, 0) and v_1 = (0, -1), the first components of both vectors come first, then the
  // second ones: 1, 0, 0, -1.
  EXPECT_FLOAT_EQ(vs[0], 1);
  EXPECT_FLOAT_EQ(vs[1], 0);
  EXPECT_FLOAT_EQ(vs[2], 0);
  EXPECT_FLOAT_EQ(vs[3], -1);

  // Back to the first bit, so that each layout is checked against the same two codewords.
  oggpack_readinit(&p.reader, p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
  float c0[2] = {}, c1[2] = {};
  float *chans[] = {c0, c1};
  // The count of 4 covers both channels together. The values 1, 0, 0, -1 are dealt out in turn to
  // c0[0], c1[0], c0[1] and c1[1].
  ASSERT_EQ(vorbis_book_decodevv_add(&dec, chans, 0, 2, &p.reader, 4), 0);  // channels interleaved
  EXPECT_FLOAT_EQ(c0[0], 1);
  EXPECT_FLOAT_EQ(c1[0], 0);
  EXPECT_FLOAT_EQ(c0[1], 0);
  EXPECT_FLOAT_EQ(c1[1], -1);

  oggpack_readinit(&p.reader, p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
  // The nines must vanish: this variant stores the values instead of adding them.
  float set[4] = {9, 9, 9, 9};
  ASSERT_EQ(vorbis_book_decodev_set(&dec, set, &p.reader, 4), 0);
  EXPECT_FLOAT_EQ(set[0], 1);
  EXPECT_FLOAT_EQ(set[3], -1);
  // The two codewords used 3 + 3 bits of the byte. Four more values need two codewords of at least
  // 2 bits each, and only two padding bits remain.
  EXPECT_EQ(vorbis_book_decodev_set(&dec, set, &p.reader, 4), -1);  // the packet ends within
  vorbis_book_clear(&dec);
  vorbis_book_clear(&enc);
}

TEST(Codebook, EncodeCallsOnADecodeBookDoNothing) {
  vorbis_static_codebook src = lattice_book();
  vorbis_codebook dec, enc;
  ASSERT_EQ(vorbis_book_init_decode(&dec, &src), 0);
  ASSERT_EQ(vorbis_book_init_encode(&enc, &src), 0);
  oggpack w;
  oggpack_writeinit(&w);
  EXPECT_EQ(vorbis_book_encode(&dec, 1, &w), 0);
  EXPECT_EQ(oggpack_bits(&w), 0);
  oggpack_writeclear(&w);
  EXPECT_EQ(vorbis_book_codeword(&dec, 1), -1);
  EXPECT_EQ(vorbis_book_codelen(&dec, 1), -1);
  EXPECT_EQ(vorbis_book_codelen(&enc, 8), 5);
  // Entry 9 is one past the last, so it has no length.
  EXPECT_EQ(vorbis_book_codelen(&enc, 9), -1);
  float v[2] = {.9f, -.8f};
  EXPECT_EQ(_best(&dec, v, 1), -1);
  // Besides returning the nearest entry, the call replaces `v` with that entry's values, which the
  // next two lines check.
  EXPECT_EQ(vorbis_book_errorv(&enc, v), 2);  // (1, -1) is entry 2
  EXPECT_EQ(v[0], 1.f);
  EXPECT_EQ(v[1], -1.f);
  vorbis_book_clear(&dec);
  vorbis_book_clear(&enc);
}

TEST(Codebook, AllUnusedEntriesDecodeNothing) {
  int32_t lengths[] = {0, 0, 0};
  vorbis_static_codebook s{};
  s.dim = 1;
  s.entries = 3;
  s.lengthlist = lengths;
  vorbis_codebook dec;
  // A book without used entries is accepted at set-up; it is the decoding calls that have to cope
  // with it.
  ASSERT_EQ(vorbis_book_init_decode(&dec, &s), 0);
  EXPECT_EQ(dec.used_entries, 0);
  // With eight bits there to be read, the -1 below comes from the empty book and not from the end
  // of the packet.
  unsigned char byte = 0xff;
  oggpack r;
  oggpack_readinit(&r, &byte, 1);
  EXPECT_EQ(vorbis_book_decode(&dec, &r), -1);
  float v[2] = {3, 3};
  // Unlike the single-entry decode, the vector call reports success here and leaves the output as
  // it was.
  EXPECT_EQ(vorbis_book_decodev_add(&dec, v, &r, 2), 0);
  EXPECT_EQ(v[0], 3);
  vorbis_book_clear(&dec);
}

TEST(Codebook, LongCodesBeyondTheDirectTable) {
  // 16 entries with lengths 1..15, 15: codes longer than the 5-bit table go through the bisection.
  std::vector<int32_t> lengths;
  // Lengths 1 to 15 plus a second 15 fill the tree exactly. Entry e below 15 is e ones and a zero,
  // and entry 15 is fifteen ones, so entries 5 to 15 are longer than five bits.
  for (int i = 1; i <= 15; i++) lengths.push_back(i);
  lengths.push_back(15);
  vorbis_static_codebook s{};
  s.dim = 1;
  s.entries = 16;
  // Taken after the last `push_back`, since growing the vector could move its storage.
  s.lengthlist = lengths.data();
  vorbis_codebook dec, enc;
  ASSERT_EQ(vorbis_book_init_decode(&dec, &s), 0);
  vorbis_book_init_encode(&enc, &s);
  packed p([&](oggpack *w) {
    for (int e = 15; e >= 0; e--) vorbis_book_encode(&enc, e, w);
  });
  for (int e = 15; e >= 0; e--) EXPECT_EQ(vorbis_book_decode(&dec, &p.reader), e);
  vorbis_book_clear(&dec);
  vorbis_book_clear(&enc);
}

TEST(Codebook, FloatPackingAndCounts) {
  // The low 21 bits are the mantissa, here 2^20; the ten above them are the exponent, here 768,
  // with a bias of 788. That gives 2^20 * 2^(768 - 788) = 1. The top bit is the sign.
  EXPECT_EQ(_float32_unpack(0x60100000u), 1.f);
  EXPECT_EQ(_float32_unpack(0xE0100000u), -1.f);
  EXPECT_EQ(_float32_pack(1.f), 0x60100000u);
  // Only the mantissa is checked, because a zero mantissa means zero whatever the exponent.
  EXPECT_EQ(_float32_pack(0.f) & 0x1fffffu, 0u);
  EXPECT_EQ(_float32_unpack(_float32_pack(0.f)), 0.f);
  EXPECT_EQ(_float32_unpack(_float32_pack(-0.375f)), -0.375f);

  vorbis_static_codebook b{};
  b.entries = 6561;
  b.dim = 8;
  // 3^8 is exactly 6561, and 10^2 below is exactly 100. At such exact powers, a root rounded
  // slightly low would give one value too few.
  EXPECT_EQ(_book_maptype1_quantvals(&b), 3);
  b.entries = 100;
  b.dim = 2;
  EXPECT_EQ(_book_maptype1_quantvals(&b), 10);

  EXPECT_EQ(_ilog(0), 0);
  EXPECT_EQ(_ilog(1), 1);
  EXPECT_EQ(_ilog(7), 3);
  EXPECT_EQ(_ilog(8), 4);
}

// Books a hostile setup header could carry; each must be refused without reading or allocating wildly.
struct bad_book_case {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char *name;
  std::function<void(oggpack *)> write;
};

class RefusedBooks : public ::testing::TestWithParam<bad_book_case> {};

TEST_P(RefusedBooks, UnpackFails) {
  packed p(GetParam().write);
  vorbis_static_codebook s;
  EXPECT_EQ(vorbis_staticbook_unpack(&p.reader, &s), -1);
  // `s` starts uninitialised, so these checks show that a failed unpack sets both pointers to null
  // itself and leaves the caller nothing to free.
  EXPECT_EQ(s.lengthlist, nullptr);
  EXPECT_EQ(s.quantlist, nullptr);
}

// Writes the fields that start each book: sync pattern, dimensions, entries. The `bad_sync` case
// differs from this pattern in the lowest bit only.
void head(oggpack *w, uint32_t dim, uint32_t entries) {
  oggpack_write(w, 0x564342, 24);
  oggpack_write(w, dim, 16);
  oggpack_write(w, entries, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedBooks,
    ::testing::Values(bad_book_case{"bad_sync", [](oggpack *w) { oggpack_write(w, 0x564343, 24); }},
                      bad_book_case{"zero_dimensions",
                                    [](oggpack *w) {
                                      // The rest is a valid book of two one-bit codewords without
                                      // values, so the zero dimension is the one reason to refuse
                                      // it.
                                      head(w, 0, 2);
                                      oggpack_write(w, 0, 2);
                                      oggpack_write(w, 0, 5);
                                      oggpack_write(w, 0, 5);
                                      oggpack_write(w, 0, 4);
                                    }},
                      bad_book_case{"entries_beyond_packet",
                                    [](oggpack *w) {
                                      // The lengths alone would take about 5 MB, so the count has
                                      // to be checked against the bits left before anything is
                                      // sized by it.
                                      head(w, 1, 0x7fffff);  // 8M five-bit lengths in a few bytes
                                      oggpack_write(w, 0, 2);
                                    }},
                      bad_book_case{"dims_and_entries_too_wide", [](oggpack *w) { head(w, 0x100, 0x10000); }},
                      bad_book_case{"values_beyond_packet",
                                    [](oggpack *w) {
                                      head(w, 200, 2);
                                      oggpack_write(w, 0, 2);
                                      oggpack_write(w, 0, 5);
                                      oggpack_write(w, 0, 5);
                                      oggpack_write(w, 2, 4);  // map type 2: entries x dimensions values
                                      oggpack_write(w, 0, 32);
                                      oggpack_write(w, 0, 32);
                                      // The field holds the width less one, so 15 means 16 bits: 2
                                      // entries x 200 dimensions would need 6400 bits, and none
                                      // follow.
                                      oggpack_write(w, 15, 4);
                                      oggpack_write(w, 0, 1);
                                    }},
                      bad_book_case{"ordered_lengths_past_32",
                                    [](oggpack *w) {
                                      head(w, 1, 40);
                                      oggpack_write(w, 1, 1);
                                      // Lengths are also stored less one, so 31 means 32. The run
                                      // counts after it take 6 bits, enough for the 40 and then 39
                                      // entries still open.
                                      oggpack_write(w, 31, 5);
                                      oggpack_write(w, 1, 6);  // one entry of length 32, then 33
                                      oggpack_write(w, 1, 6);
                                    }},
                      bad_book_case{"map_type_3",
                                    [](oggpack *w) {
                                      head(w, 1, 2);
                                      oggpack_write(w, 0, 2);
                                      oggpack_write(w, 0, 5);
                                      oggpack_write(w, 0, 5);
                                      oggpack_write(w, 3, 4);
                                    }},
                      bad_book_case{"truncated_lengths",
                                    [](oggpack *w) {
                                      // Eight entries need 40 bits of lengths, and only the first
                                      // 5 are written.
                                      head(w, 1, 8);
                                      oggpack_write(w, 0, 2);
                                      oggpack_write(w, 0, 5);
                                    }}),
    [](const ::testing::TestParamInfo<bad_book_case> &info) { return std::string(info.param.name); });

// Entry e of the lattice book stands for ((e % 3) - 1, (e / 3) - 1) (Vorbis I, lookup type 1): the unquantised
// table, and encodev, which hands the entry's values back and writes its codeword.
TEST(Codebook, LatticeValuesAndVectorEncoding) {
  vorbis_static_codebook src = lattice_book();
  // The table holds two floats per entry in entry order, and the caller must free it.
  float *values = _book_unquantize(&src, 9, nullptr);
  ASSERT_NE(values, nullptr);
  for (int e = 0; e < 9; e++) {
    EXPECT_FLOAT_EQ(values[2 * e], float(e % 3 - 1)) << e;
    EXPECT_FLOAT_EQ(values[2 * e + 1], float(e / 3 - 1)) << e;
  }
  std::free(values);

  vorbis_codebook enc, dec;
  ASSERT_EQ(vorbis_book_init_encode(&enc, &src), 0);
  ASSERT_EQ(vorbis_book_init_decode(&dec, &src), 0);
  // Neither 9 is a value of the book, so finding (1, 0) afterwards proves that the call wrote
  // both.
  float v[2] = {9, 9};
  packed stream([&](oggpack *w) { EXPECT_EQ(vorbis_book_encodev(&enc, 5, v, w), src.lengthlist[5]); });
  EXPECT_FLOAT_EQ(v[0], 1);
  EXPECT_FLOAT_EQ(v[1], 0);
  EXPECT_EQ(vorbis_book_decode(&dec, &stream.reader), 5);
  vorbis_book_clear(&enc);
  vorbis_book_clear(&dec);
}

// A book read from a stream owns its tables and its record; one built by the caller owns neither.
TEST(Codebook, DestroyFreesOnlyWhatTheBookOwns) {
  vorbis_static_codebook src = lattice_book();
  packed p([&](oggpack *w) { ASSERT_EQ(vorbis_staticbook_pack(&src, w), 0); });
  // Allocated with `malloc` because `vorbis_staticbook_destroy` releases the record itself as well
  // as its tables; `heap` must not be used after that call.
  auto *heap = static_cast<vorbis_static_codebook *>(std::malloc(sizeof(vorbis_static_codebook)));
  ASSERT_EQ(vorbis_staticbook_unpack(&p.reader, heap), 0);
  EXPECT_EQ(heap->allocedp, 1);
  vorbis_staticbook_destroy(heap);  // the sanitizer's leak check sees anything left behind
  vorbis_staticbook_destroy(&src);  // not owned: nothing happens
  // The fields are still readable and unchanged, so the call did not even reset the caller's
  // struct.
  EXPECT_EQ(src.entries, 9);
  EXPECT_EQ(src.lengthlist[0], 2);
  vorbis_staticbook_destroy(nullptr);
}

}  // namespace

// The residue and mapping header writers against their readers, and the decode layouts of the three
// residue types.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "backends.h"
#include "codec_internal.h"
#include "support/packed_bits.h"

using namespace lossycodec;

namespace {

using lossycodec_test::packed_bits;

// Residue type 0 has no writer of its own; types 1 and 2 share the one header layout.
TEST(ResidueHeader, PackUnpackRoundTrip) {
  vorbis_static_codebook values{}, classbook{};
  values.maptype = 1;
  classbook.maptype = 0;
  classbook.dim = 2;
  classbook.entries = 9;
  codec_setup_info ci{};
  ci.books = 5;
  ci.book_param[0] = &classbook;
  for (int i = 1; i < 5; i++) ci.book_param[i] = &values;
  vorbis_info vi{};
  vi.codec_setup = &ci;

  vorbis_info_residue0 src{};
  src.begin = 16;
  src.end = 1000;
  src.grouping = 32;
  src.partitions = 3;
  src.groupbook = 0;
  src.secondstages[0] = 0;
  src.secondstages[1] = 0x05;
  src.secondstages[2] = 0x1b;  // needs the high part
  // A set bit in secondstages takes one entry of this list: 0x05 has two and 0x1b has four, hence
  // six books. Changing a mask means changing the list length and the loop bound below with it.
  const int books[] = {1, 2, 3, 4, 1, 2};
  std::copy(std::begin(books), std::end(books), src.booklist);
  std::vector<unsigned char> bytes = packed_bits([&](oggpack *w) { residue1_exportbundle.pack(&src, w); });
  oggpack r;
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  auto *got = static_cast<vorbis_info_residue0 *>(residue0_exportbundle.unpack(&vi, &r));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->begin, 16);
  EXPECT_EQ(got->end, 1000);
  EXPECT_EQ(got->grouping, 32);
  EXPECT_EQ(got->partitions, 3);
  EXPECT_EQ(got->secondstages[1], 0x05);
  EXPECT_EQ(got->secondstages[2], 0x1b);
  for (int i = 0; i < 6; i++) EXPECT_EQ(got->booklist[i], books[i]);
  // unpack hands ownership to the caller, so the result goes back through free_info before the
  // same bytes are read again.
  residue0_exportbundle.free_info(got);

  classbook.entries = 8;  // 3 classifications in 2 dimensions need 9 class words
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(residue0_exportbundle.unpack(&vi, &r), nullptr);
}

TEST(MappingHeader, PackUnpackRoundTrip) {
  codec_setup_info ci{};
  ci.floors = 2;
  ci.residues = 2;
  vorbis_info vi{};
  vi.channels = 3;
  vi.codec_setup = &ci;
  vorbis_info_mapping0 src{};
  src.submaps = 2;
  src.chmuxlist[0] = 0;
  src.chmuxlist[1] = 1;
  src.chmuxlist[2] = 1;
  // The floor numbers run opposite to the submap numbers while the residue numbers match them, so
  // a reader that mixed up the two fields would fail the checks on floorsubmap[0] and
  // residuesubmap[1].
  src.floorsubmap[0] = 1;
  src.floorsubmap[1] = 0;
  src.residuesubmap[0] = 0;
  src.residuesubmap[1] = 1;
  src.coupling_steps = 2;
  src.coupling_mag[0] = 0;
  src.coupling_ang[0] = 1;
  src.coupling_mag[1] = 2;
  src.coupling_ang[1] = 0;
  std::vector<unsigned char> bytes = packed_bits([&](oggpack *w) { mapping0_exportbundle.pack(&vi, &src, w); });
  oggpack r;
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  auto *got = static_cast<vorbis_info_mapping0 *>(mapping0_exportbundle.unpack(&vi, &r));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->submaps, 2);
  EXPECT_EQ(got->coupling_steps, 2);
  EXPECT_EQ(got->coupling_mag[1], 2);
  EXPECT_EQ(got->coupling_ang[1], 0);
  EXPECT_EQ(got->chmuxlist[2], 1);
  EXPECT_EQ(got->floorsubmap[0], 1);
  EXPECT_EQ(got->residuesubmap[1], 1);
  mapping0_exportbundle.free_info(got);

  vi.channels = 2;  // channel 2 no longer exists
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(mapping0_exportbundle.unpack(&vi, &r), nullptr);
}

// Two channels, 8 bins, partitions of 4, class 1 coded by a 2-dimensional lattice book whose entry e
// is the vector ((e % 3) - 1, (e / 3) - 1); the class book's entry is the class.
struct residue_fixture {
  int32_t class_lengths[2] = {1, 1};
  // The lengths form a complete prefix code: 1/4 + 5/8 + 1/16 + 2/32 = 1. An edit to one length
  // has to be balanced by another to keep that sum.
  int32_t lattice_lengths[9] = {2, 3, 3, 3, 3, 3, 4, 5, 5};
  int32_t quant[3] = {0, 1, 2};
  vorbis_static_codebook sbooks[2]{};
  // Decoding and encoding need differently prepared books, so both sets are built from the same
  // static descriptions: feed writes with enc, the decoder reads with books.
  vorbis_codebook books[2]{}, enc[2]{};
  codec_setup_info ci{};
  vorbis_info vi{};
  vorbis_dsp vd{};
  vorbis_block vb{};
  vorbis_info_residue0 info{};
  vorbis_look_residue0 *look = nullptr;
  std::vector<unsigned char> bytes;
  float ch0[8] = {}, ch1[8] = {};
  // These point into the fixture itself, as do the pointers the constructor sets, so a fixture
  // must not be copied or moved.
  float *in[2] = {ch0, ch1};
  int nonzero[2] = {1, 1};

  explicit residue_fixture(int end) {
    sbooks[0].dim = 1;
    sbooks[0].entries = 2;
    sbooks[0].lengthlist = class_lengths;
    sbooks[1].dim = 2;
    sbooks[1].entries = 9;
    sbooks[1].lengthlist = lattice_lengths;
    sbooks[1].maptype = 1;
    // A component is q_min + quant * q_delta, so quant values 0, 1, 2 become -1, 0, 1. Entry 5 has
    // digits 2 and 1 and gives (1, 0); entry 7 has digits 1 and 2 and gives (0, 1).
    sbooks[1].q_min = static_cast<int32_t>(_float32_pack(-1.f));
    sbooks[1].q_delta = static_cast<int32_t>(_float32_pack(1.f));
    sbooks[1].q_quant = 2;
    sbooks[1].quantlist = quant;
    for (int i = 0; i < 2; i++) {
      vorbis_book_init_decode(&books[i], &sbooks[i]);
      vorbis_book_init_encode(&enc[i], &sbooks[i]);
    }
    ci.fullbooks = books;
    ci.books = 2;
    vi.codec_setup = &ci;
    vd.vi = &vi;
    // begin and groupbook stay 0 from the zero initialisation, so coding starts at bin 0 and book
    // 0 supplies the class words. With a grouping of 4, an end of 8 makes two partitions and an
    // end of 4 makes one.
    info.end = end;
    info.grouping = 4;
    info.partitions = 2;
    // Class 1 has a single pass, using the lattice book; class 0 has no pass, so its partitions
    // take no lattice entries and stay zero.
    info.secondstages[1] = 1;
    info.booklist[0] = 1;
    // look reaches the codebooks through vd, vi and ci, so those links and the books themselves
    // must be ready before this call.
    look = static_cast<vorbis_look_residue0 *>(residue0_exportbundle.look(&vd, &info));
    vorbis_block_init(&vd, &vb);
    // A block of 16 samples has 8 spectral bins, the length of ch0 and ch1.
    vb.pcmend = 16;
  }
  ~residue_fixture() {
    // The look is released before the codebooks it was built over. info is a member and so is not
    // passed to free_info.
    residue0_exportbundle.free_look(look);
    vorbis_block_clear(&vb);
    for (int i = 0; i < 2; i++) {
      vorbis_book_clear(&books[i]);
      vorbis_book_clear(&enc[i]);
    }
  }
  // Writes class words and lattice entries in the given order.
  void feed(const std::vector<std::pair<int, int>> &codes) {
    // The bytes are kept in a member because the reader set up below holds a pointer into them
    // while inverse runs.
    bytes = packed_bits([&](oggpack *w) {
      for (auto [book, entry] : codes) vorbis_book_encode(&enc[book], entry, w);
    });
    oggpack_readinit(&vb.opb, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
};

constexpr int kClass = 0, kLattice = 1;

TEST(ResidueDecode, TypeOneCodesEachChannelInOrder) {
  residue_fixture f(8);
  // Partition 0: ch0 class 1 (entries 5, 7), ch1 class 0; partition 1: ch0 class 0, ch1 class 1 (8, 0).
  f.feed(
      {{kClass, 1}, {kClass, 0}, {kLattice, 5}, {kLattice, 7}, {kClass, 0}, {kClass, 1}, {kLattice, 8}, {kLattice, 0}});
  // The class words of both channels come before a partition's lattice entries, and a class word
  // covers one partition because the class book has dimension 1. Two entries of two values fill a
  // partition of 4.
  residue1_exportbundle.inverse(&f.vb, f.look, f.in, f.nonzero, 2);
  // ch0 gets (1, 0) and (0, 1) in bins 0 to 3; ch1 gets entry 8 as (1, 1) and entry 0 as (-1, -1)
  // in bins 4 to 7.
  const float want0[8] = {1, 0, 0, 1, 0, 0, 0, 0}, want1[8] = {0, 0, 0, 0, 1, 1, -1, -1};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(f.ch0[i], want0[i]) << i;
    EXPECT_EQ(f.ch1[i], want1[i]) << i;
  }
}

TEST(ResidueDecode, TypeZeroInterleavesEachPartitionsVectors) {
  residue_fixture f(4);
  f.feed({{kClass, 1}, {kClass, 0}, {kLattice, 5}, {kLattice, 7}});
  residue0_exportbundle.inverse(&f.vb, f.look, f.in, f.nonzero, 2);
  // Vectors (1, 0) and (0, 1) with step 2: a[i * 2 + j] = v_j[i].
  const float want0[4] = {1, 0, 0, 1};
  // Bins 0 and 1 take the first components of the two vectors, 1 and 0; bins 2 and 3 take the
  // second components, 0 and 1.
  for (int i = 0; i < 4; i++) EXPECT_EQ(f.ch0[i], want0[i]) << i;
  for (float v : f.ch1) EXPECT_EQ(v, 0.f);
}

TEST(ResidueDecode, TypeTwoInterleavesChannelsAndSkipsZeroFlags) {
  residue_fixture f(8);
  // One vector ch0[0], ch1[0], ch0[1], ...: partition 0 class 1 (entries 5, 7), partition 1 class 0.
  f.feed({{kClass, 1}, {kLattice, 5}, {kLattice, 7}, {kClass, 0}});
  // The channels share one vector, so a partition has one class word here, not one per channel.
  // Partition 0 decodes to 1, 0, 0, 1, which lands in ch0[0], ch1[0], ch0[1], ch1[1]. An end of 8
  // counts interleaved values and so reaches only bins 0 to 3 of a channel.
  residue2_exportbundle.inverse(&f.vb, f.look, f.in, f.nonzero, 2);
  EXPECT_EQ(f.ch0[0], 1);
  EXPECT_EQ(f.ch1[0], 0);
  EXPECT_EQ(f.ch0[1], 0);
  EXPECT_EQ(f.ch1[1], 1);
  for (int i = 2; i < 8; i++) EXPECT_EQ(f.ch0[i] + f.ch1[i], 0.f) << i;

  residue_fixture silent(8);
  // With both flags zero the call must return before the first class word, although valid codes
  // are waiting in the buffer.
  silent.nonzero[0] = silent.nonzero[1] = 0;
  silent.feed({{kClass, 1}, {kLattice, 5}});
  residue2_exportbundle.inverse(&silent.vb, silent.look, silent.in, silent.nonzero, 2);
  EXPECT_EQ(oggpack_bits(&silent.vb.opb), 0);  // nothing read
}

}  // namespace

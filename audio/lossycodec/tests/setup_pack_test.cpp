// The residue and mapping header writers against their readers, built against their own sources.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../src/mapping0.cpp"
#include "../src/residue.cpp"

// The mapping's decoder reaches the floors and residues through these tables; the header tests
// never decode, so they stay empty here.
const vorbis_info_floor_funcs *const lossycodec::_floor_P[kFloorTypes] = {};
const vorbis_info_residue_funcs *const lossycodec::_residue_P[kResidueTypes] = {};

namespace {

std::vector<unsigned char> packed(const std::function<void(oggpack *)> &fill) {
  oggpack w;
  oggpack_writeinit(&w);
  fill(&w);
  // The copy has to be taken before oggpack_writeclear, which frees the writer's buffer and leaves
  // both pointers dangling.
  std::vector<unsigned char> bytes(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
  oggpack_writeclear(&w);
  return bytes;
}

TEST(ResidueHeader, PackUnpackRoundTrip) {
  vorbis_static_codebook values{}, classbook{};
  values.maptype = 1;
  classbook.maptype = 0;
  classbook.dim = 2;
  // One class word covers two classifications (dim 2) of three kinds each, so 3 * 3 = 9 entries is
  // the smallest class book that fits.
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
  // 0x1b is 11011 in binary, which does not fit the three low bits a stage mask is first written
  // with, so the upper bits (0x1b >> 3 = 3) go into the optional extra field.
  src.secondstages[2] = 0x1b;  // needs the high part
  // There is one book for each bit set in the stage masks: 0x00 gives none, 0x05 two and 0x1b
  // four, six in all.
  const int books[] = {1, 2, 3, 4, 1, 2};
  std::copy(std::begin(books), std::end(books), src.booklist);
  std::vector<unsigned char> bytes = packed([&](oggpack *w) { res0_pack(&src, w); });
  oggpack r;
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  auto *got = static_cast<vorbis_info_residue0 *>(res0_unpack(&vi, &r));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->begin, 16);
  EXPECT_EQ(got->end, 1000);
  EXPECT_EQ(got->grouping, 32);
  EXPECT_EQ(got->partitions, 3);
  EXPECT_EQ(got->secondstages[1], 0x05);
  EXPECT_EQ(got->secondstages[2], 0x1b);
  for (int i = 0; i < 6; i++) EXPECT_EQ(got->booklist[i], books[i]);
  // Only the reader's result is on the heap; src, ci and the code books live on the stack and need
  // no release.
  res0_free_info(got);

  classbook.entries = 8;  // 3 classifications in 2 dimensions need 9 class words
  // The reader is rewound onto the same bytes, so the smaller class book is the only difference
  // from the run that succeeded.
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(res0_unpack(&vi, &r), nullptr);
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
  src.floorsubmap[0] = 1;
  src.floorsubmap[1] = 0;
  src.residuesubmap[0] = 0;
  src.residuesubmap[1] = 1;
  // Channel 0 is the magnitude of the first step and the angle of the second, so a mix-up of the
  // two fields or of the steps shows in the values read back.
  src.coupling_steps = 2;
  src.coupling_mag[0] = 0;
  src.coupling_ang[0] = 1;
  src.coupling_mag[1] = 2;
  src.coupling_ang[1] = 0;
  std::vector<unsigned char> bytes = packed([&](oggpack *w) { mapping0_pack(&vi, &src, w); });
  oggpack r;
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  auto *got = static_cast<vorbis_info_mapping0 *>(mapping0_unpack(&vi, &r));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->submaps, 2);
  EXPECT_EQ(got->coupling_steps, 2);
  EXPECT_EQ(got->coupling_mag[1], 2);
  EXPECT_EQ(got->coupling_ang[1], 0);
  EXPECT_EQ(got->chmuxlist[2], 1);
  EXPECT_EQ(got->floorsubmap[0], 1);
  EXPECT_EQ(got->residuesubmap[1], 1);
  mapping0_free_info(got);

  vi.channels = 2;  // channel 2 no longer exists
  // Vorbis writes coupled channel numbers in as many bits as the channel count needs, 2 bits for
  // three channels and 1 bit for two, so these bytes are also read with narrower fields this time.
  oggpack_readinit(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(mapping0_unpack(&vi, &r), nullptr);
}

}  // namespace

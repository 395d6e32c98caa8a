// The image record: creation checks, properties and their laziness, reference counting, the opaque and
// solid queries, channel-width conversion, checked allocation and the version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mondrel-private.h"

TEST(Image, CreationChecks) {
  uint32_t mem[64] = {};
  testing::internal::CaptureStderr();
  // Four 8-bit channels need 32 bits and cannot fit in 8 bits per pixel. The rejection also prints
  // a message, captured here so that its exact text can be compared.
  EXPECT_EQ(mondrel_image_create_bits(MONDREL_FORMAT(8, MONDREL_TYPE_ARGB, 8, 8, 8, 8), 2, 2, mem, 8), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad format passed to mondrel_image_create_bits();\n");
  // Rows are addressed in 32-bit words, so a stride of 6 bytes is refused.
  EXPECT_EQ(mondrel_image_create_bits(MONDREL_a8r8g8b8, 1, 1, mem, 6), nullptr);
  // 2^16 * 2^16 pixels of 4 bytes make 2^34 bytes, more than an int can count.
  EXPECT_EQ(mondrel_image_create_bits(MONDREL_a8r8g8b8, 0x10000, 0x10000, nullptr, 0), nullptr);
  EXPECT_EQ(mondrel_image_create_bits(MONDREL_FORMAT(32, MONDREL_TYPE_OTHER, 0, 0, 0, 0), 1, 1, mem, 4), nullptr);

  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a1, 33, 2, nullptr, 0);
  ASSERT_NE(img, nullptr);
  // 33 one-bit pixels round up to two 32-bit words, or 8 bytes. Two such rows make four words, so
  // index 3 below is the last word and must be zero-filled.
  EXPECT_EQ(mondrel_image_get_stride(img), 8);
  EXPECT_EQ(mondrel_image_get_data(img)[3], 0u);
  EXPECT_EQ(mondrel_image_get_depth(img), 1);
  mondrel_image_unref(img);

  // A negative stride is kept with its sign, as words in the record and as bytes in the getter. No
  // pixel may be touched here, since the four rows would not fit in mem.
  img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 100, 4, mem + 63, -400);
  EXPECT_EQ(img->bits.rowstride, -100);
  EXPECT_EQ(mondrel_image_get_stride(img), -400);
  mondrel_image_unref(img);

  // An empty image is still created; it just has no pixel memory.
  img = mondrel_image_create_bits(MONDREL_r5g6b5, 0, 10, nullptr, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(mondrel_image_get_data(img), nullptr);
  mondrel_image_unref(img);

  const mondrel_color_t c = {1, 2, 3, 4};
  mondrel_image_t *solid = mondrel_image_create_solid_fill(&c);
  // The getters accept images without pixels and answer with null or 0.
  EXPECT_EQ(mondrel_image_get_data(solid), nullptr);
  EXPECT_EQ(mondrel_image_get_width(solid), 0);
  mondrel_image_unref(solid);
}

TEST(Image, PropertiesAreLazy) {
  uint32_t px = 0xff00ff00;
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8r8g8b8, 1, 1, &px, 4);
  EXPECT_TRUE(img->common.dirty);
  _mondrel_image_validate(img);
  EXPECT_FALSE(img->common.dirty);

  mondrel_transform id;
  mondrel_transform_init_identity(&id);
  EXPECT_TRUE(mondrel_image_set_transform(img, &id));
  // An identity transform is stored as no transform, so code can test the pointer alone.
  EXPECT_EQ(img->common.transform, nullptr);
  mondrel_transform s;
  mondrel_transform_init_scale(&s, 0x20000, 0x20000);
  EXPECT_TRUE(mondrel_image_set_transform(img, &s));
  _mondrel_image_validate(img);
  EXPECT_TRUE(mondrel_image_set_transform(img, img->common.transform));  // same pointer: nothing changes
  EXPECT_FALSE(img->common.dirty);

  mondrel_fixed_t params[3] = {1 << 16, 1 << 16, 1 << 16};
  EXPECT_TRUE(mondrel_image_set_filter(img, MONDREL_FILTER_CONVOLUTION, params, 3));
  // The image keeps its own copy of the parameters: the edit to params below does not change
  // first[2].
  mondrel_fixed_t *first = img->common.filter_params;
  params[2] = 7;
  EXPECT_TRUE(mondrel_image_set_filter(img, MONDREL_FILTER_CONVOLUTION, params, 3));
  EXPECT_EQ(img->common.filter_params, first);
  EXPECT_EQ(first[2], 1 << 16);

  mondrel_image_set_has_client_clip(img, true);
  mondrel_image_set_repeat(img, MONDREL_REPEAT_NORMAL);
  // A single pixel repeated in all directions is the same colour everywhere, so it counts as
  // solid.
  EXPECT_TRUE(_mondrel_image_is_solid(img));
  EXPECT_FALSE(_mondrel_image_is_opaque(img));  // convolution filter
  mondrel_image_set_filter(img, MONDREL_FILTER_NEAREST, nullptr, 0);
  EXPECT_FALSE(_mondrel_image_is_opaque(img));  // the format has alpha

  mondrel_region32_t clip;
  // The clip covers x = -1 up to 2 and so sticks out on both sides of the one-pixel image.
  // Together with source clipping, the client clip set above and repeat NONE, this makes
  // validation set need_workaround.
  mondrel_region32_init_rect(&clip, -1, 0, 3, 1);
  EXPECT_TRUE(mondrel_image_set_clip_region32(img, &clip));
  mondrel_image_set_source_clipping(img, true);
  mondrel_image_set_repeat(img, MONDREL_REPEAT_NONE);
  _mondrel_image_validate(img);
  EXPECT_TRUE(img->common.need_workaround);
  EXPECT_TRUE(mondrel_image_set_clip_region32(img, nullptr));
  EXPECT_FALSE(img->common.have_clip_region);
  mondrel_region32_fini(&clip);
  mondrel_image_unref(img);
}

namespace {
int g_destroyed;
// Adds the value behind data, so the total shows both how often the callback ran and that it got
// the right pointer.
void on_destroy(mondrel_image_t *, void *data) { g_destroyed += *static_cast<int *>(data); }
}  // namespace

TEST(Image, ReferenceCounting) {
  int weight = 1;
  g_destroyed = 0;
  mondrel_image_t *img = mondrel_image_create_bits(MONDREL_a8, 4, 4, nullptr, 0);
  mondrel_image_set_destroy_function(img, on_destroy, &weight);
  EXPECT_EQ(mondrel_image_ref(img), img);
  // unref returns true only when it drops the last reference, and the destroy callback waits for
  // that moment too.
  EXPECT_FALSE(mondrel_image_unref(img));
  EXPECT_EQ(g_destroyed, 0);
  mondrel_image_t *map = mondrel_image_create_bits(MONDREL_a8, 4, 4, nullptr, 0);
  mondrel_image_set_alpha_map(img, map, 0, 0);
  EXPECT_FALSE(mondrel_image_unref(map));  // the image holds its own reference
  const mondrel_color_t c = {0, 0, 0, 0};
  mondrel_image_t *solid = mondrel_image_create_solid_fill(&c);
  mondrel_image_set_alpha_map(img, solid, 0, 0);  // refused: not a bits image
  EXPECT_EQ(img->common.alpha_map, map);
  mondrel_image_unref(solid);
  // This drops the last reference to img and with it the reference img holds on map.
  EXPECT_TRUE(mondrel_image_unref(img));
  EXPECT_EQ(g_destroyed, 1);
}

TEST(Image, ExpandContract) {
  uint32_t p = 0xff800000;
  uint64_t w;
  mondrel_expand(&w, &p, MONDREL_r5g6b5, 1);
  // Red 0x80 keeps its top five bits, 10000, which repeat across 16 bits to give 0x8421. Zero
  // channels stay zero.
  EXPECT_EQ(w, 0xffff842100000000ull);
  uint64_t in = 0xffff800000ff0001ull;
  uint32_t out;
  mondrel_contract(&out, &in, 1);
  // Contraction keeps the high byte of each channel without rounding, so 0x00ff becomes 0.
  EXPECT_EQ(out, 0xff800000u);
  uint32_t px[3] = {0x80402010, 0x01020304, 0xffffffff};
  uint64_t wide[3];
  mondrel_expand(wide, px, MONDREL_a8r8g8b8, 3);
  EXPECT_EQ(wide[0], 0x8080404020201010ull);
  // Writing over the source works in ascending order: pixel i goes to bytes 4i to 4i + 3, which
  // have been read by then.
  mondrel_contract(reinterpret_cast<uint32_t *>(wide), wide, 3);  // in place
  EXPECT_EQ(0, std::memcmp(wide, px, sizeof px));
}

TEST(Image, AllocationAndVersion) {
  // Encoded as major * 10000 + minor * 100 + micro: 0.17.4 gives 1704.
  EXPECT_EQ(mondrel_version(), 1704);
  EXPECT_EQ(std::string(mondrel_version_string()), "0.17.4");
  // The product is 2^31, one more than the largest int. The next line checks that a zero factor is
  // handled without dividing by it.
  EXPECT_TRUE(mondrel_multiply_overflows_int(0x10000, 0x8000));
  EXPECT_FALSE(mondrel_multiply_overflows_int(0x7fffffff, 0));
  EXPECT_TRUE(mondrel_addition_overflows_int(0x7fffffff, 1));
  EXPECT_FALSE(mondrel_addition_overflows_int(0x7ffffffe, 1));
  EXPECT_EQ(mondrel_malloc_ab(0x20000000, 4), nullptr);
  // The first two factors give 2^24, which still fits; the overflow comes only with the third, at
  // 2^32.
  EXPECT_EQ(mondrel_malloc_abc(0x10000, 0x100, 0x100), nullptr);
  void *p = mondrel_malloc_abc(4, 4, 4);
  EXPECT_NE(p, nullptr);
  // Memory from the checked allocators is released with plain free.
  std::free(p);
}

// Compositing through the chain: every fast-path row of the C and vector tables against the general path,
// the entry's refusals, reductions and out-of-bounds workaround, rectangle fills, raw fills and copies, the
// composite region and its repeat tiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mondrel-implementation.h"

namespace {

// Implementations are never freed; each test binary keeps one of each for its whole run.
mondrel_implementation_t *general_imp() {
  static mondrel_implementation_t *imp = _mondrel_implementation_create_general();
  return imp;
}
mondrel_implementation_t *fast_imp() {
  static mondrel_implementation_t *imp = _mondrel_implementation_create_fast_path();
  return imp;
}
mondrel_implementation_t *vector_imp() {
  static mondrel_implementation_t *imp = _mondrel_implementation_create_mmx();
  return imp;
}

// Pixel memory allocated to its exact size, so a read past it is caught.
struct Bits {
  // Owns the pixels and the image that points at them. Tests change pixels through mem and read
  // results from it, without going through the image.
  uint32_t *mem = nullptr;
  int stride_bytes = 0;
  size_t bytes = 0;
  mondrel_image_t *image = nullptr;

  Bits(mondrel_format_code_t format, int w, int h, std::mt19937 *rng, int fill = -1) {
    // Rows are padded to whole 32-bit words: five 24-bit pixels are 120 bits, so four words or 16
    // bytes.
    stride_bytes = ((w * static_cast<int>(MONDREL_FORMAT_BPP(format)) + 31) / 32) * 4;
    bytes = size_t(stride_bytes) * h;
    // An empty image still gets a block, so mem does not depend on what malloc returns for size 0.
    mem = static_cast<uint32_t *>(std::malloc(bytes ? bytes : 4));
    auto *b = reinterpret_cast<uint8_t *>(mem);
    // A fill of 0 or more sets every byte and draws nothing from rng; the default of -1 takes a
    // random value for each byte, so rng must then be valid.
    for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(fill >= 0 ? fill : (*rng)());
    image = mondrel_image_create_bits(format, w, h, mem, stride_bytes);
  }
  // A copy would unref the image and free the pixels a second time.
  Bits(const Bits &) = delete;
  Bits &operator=(const Bits &) = delete;
  ~Bits() {
    // The image goes first, as it still points into mem.
    mondrel_image_unref(image);
    std::free(mem);
  }
  std::vector<uint8_t> snapshot() const {
    auto *b = reinterpret_cast<const uint8_t *>(mem);
    return {b, b + bytes};
  }
  // The snapshot must hold at least as many bytes as this image, since the size copied is this
  // image's own.
  void restore(const std::vector<uint8_t> &s) { std::memcpy(mem, s.data(), bytes); }
};

struct FormatName {
  uint32_t code;
  const char *name;
};
const FormatName kNames[] = {
    {MONDREL_null, "null"},
    {MONDREL_solid, "solid"},
    {MONDREL_a8r8g8b8_ca, "a8r8g8b8ca"},
    {MONDREL_a8b8g8r8_ca, "a8b8g8r8ca"},
    {MONDREL_pixbuf, "pixbuf"},
    {MONDREL_rpixbuf, "rpixbuf"},
    {MONDREL_a8r8g8b8, "a8r8g8b8"},
    {MONDREL_x8r8g8b8, "x8r8g8b8"},
    {MONDREL_a8b8g8r8, "a8b8g8r8"},
    {MONDREL_x8b8g8r8, "x8b8g8r8"},
    {MONDREL_r8g8b8, "r8g8b8"},
    {MONDREL_b8g8r8, "b8g8r8"},
    {MONDREL_r5g6b5, "r5g6b5"},
    {MONDREL_b5g6r5, "b5g6r5"},
    {MONDREL_a8, "a8"},
    {MONDREL_a1, "a1"},
    {MONDREL_x2b10g10r10, "x2b10g10r10"},
    {MONDREL_a2r10g10b10, "a2r10g10b10"},
};
std::string format_name(uint32_t code) {
  for (const FormatName &f : kNames)
    if (f.code == code) return f.name;
  // Names may repeat or be unknown without harm, because describe() puts the table and row index
  // in front.
  return "unknown";
}
const char *op_name(uint32_t op) {
  switch (op) {
    case MONDREL_OP_SRC: return "Src";
    case MONDREL_OP_OVER: return "Over";
    case MONDREL_OP_IN: return "In";
    case MONDREL_OP_ADD: return "Add";
    default: return "Op";
  }
}

struct Row {
  bool vector;
  int index;
  mondrel_fast_path_t path;
};
// The table name and index make the name unique even when two rows share operator and formats, as
// GoogleTest requires.
std::string describe(const Row &r) {
  return std::string(r.vector ? "Vector" : "C") + std::to_string(r.index) + "_" + op_name(r.path.op) + "_" +
         format_name(r.path.src_format) + "_" + format_name(r.path.mask_format) + "_" + format_name(r.path.dest_format);
}
void PrintTo(const Row &r, std::ostream *os) { *os << describe(r); }

std::vector<Row> all_rows() {
  std::vector<Row> rows;
  for (bool vec : {false, true}) {
    const mondrel_fast_path_t *t = vec ? _mondrel_mmx_fast_paths() : _mondrel_c_fast_paths();
    // The row with MONDREL_OP_NONE ends each table and is not a test case itself.
    for (int i = 0; t[i].op != MONDREL_OP_NONE; ++i) rows.push_back({vec, i, t[i]});
  }
  return rows;
}

// Compares destination memory; the ignored top byte of x888 words may differ between paths.
void expect_same(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, uint32_t dest_format,
                 const std::string &what) {
  // A failed ASSERT leaves only this helper, not the calling test, so a caller that must stop has
  // to check for failure itself.
  ASSERT_EQ(a.size(), b.size());
  const bool x888 = dest_format == MONDREL_x8r8g8b8 || dest_format == MONDREL_x8b8g8r8;
  for (size_t i = 0; i < a.size(); ++i) {
    // Byte 3 of each little-endian word is the unused one. Rows are whole words, so i % 4 finds it
    // on every row.
    if (x888 && i % 4 == 3) continue;
    // The casts make a failure print numbers instead of characters.
    ASSERT_EQ(int(a[i]), int(b[i])) << what << " byte " << i;
  }
}

class FastPathRow : public testing::TestWithParam<Row> {};

// Each row, run alone through the dispatch, writes what the general path writes: widths 1-70 at odd
// offsets, random, all-0 and all-255 masks, and repeating sources and masks tiled across the rectangle.
TEST_P(FastPathRow, MatchesGeneralPath) {
  const Row &row = GetParam();
  // A table of just this row and its terminator: no other row can take the composite first and
  // hide a broken one.
  const mondrel_fast_path_t table[] = {row.path, {MONDREL_OP_NONE, 0, 0, 0, nullptr}};
  mondrel_implementation_t *imp = row.vector ? vector_imp() : fast_imp();
  ASSERT_NE(imp, nullptr);
  // Seeded by row, so a single row run on its own sees the same pixels as in the full run.
  std::mt19937 rng(static_cast<uint32_t>(row.index * 2 + row.vector));
  const uint32_t sf = row.path.src_format, mf = row.path.mask_format, df = row.path.dest_format;
  // These rows read source and mask from the same pixels, so the mask below is built over the
  // source's memory and neither is tiled.
  const bool pixbuf = sf == MONDREL_pixbuf || sf == MONDREL_rpixbuf;
  const int height = 3;
  for (int width = 1; width <= 70; ++width) {
    for (int variant = 0; variant < 4; ++variant) {
      const bool tiled = variant == 3 && !pixbuf;
      // Variant 0 has a random mask, 1 an all-0 and 2 an all-255 one. Variant 3 is random again,
      // with source and mask tiled where they are not solid.
      const int mask_fill = variant == 1 ? 0 : variant == 2 ? 0xff : -1;
      // The offsets fit the untiled images: 3 + width columns of the width + 6 in the source, and
      // rows up to 2 + 3 of the height + 4 in the mask. The destination keeps a margin on every
      // side, so a write outside the rectangle shows up in the comparison.
      const int sx = 3, sy = 1, mx = 1, my = 2, dx = 1, dy = 1;
      Bits dest(df, width + 4, height + 2, &rng);
      // Source.
      mondrel_image_t *src = nullptr;
      Bits *src_bits = nullptr, *mask_bits = nullptr;
      mondrel_image_t *mask = nullptr;
      if (sf == MONDREL_solid) {
        // Transparent, opaque and arbitrary colours. The colour goes by width % 3 and the kind of
        // image by width % 2, so every pairing occurs within six widths.
        const uint32_t choices[] = {0, 0xff000000u | (static_cast<uint32_t>(rng()) & 0xffffff),
                                    static_cast<uint32_t>(rng())};
        uint32_t c = choices[width % 3];
        // A solid source can be a repeating 1x1 image or a solid fill, and a row for solid sources
        // must take both.
        if (width % 2) {
          src_bits = new Bits(MONDREL_a8r8g8b8, 1, 1, &rng);
          src_bits->mem[0] = c;
          mondrel_image_set_repeat(src_bits->image, MONDREL_REPEAT_NORMAL);
          src = src_bits->image;
        } else {
          // Multiplying by 257 repeats the byte, 0x80 becoming 0x8080, so the 16-bit colour is
          // exactly the 8-bit one.
          mondrel_color_t col = {uint16_t(((c >> 16) & 0xff) * 257), uint16_t(((c >> 8) & 0xff) * 257),
                                 uint16_t((c & 0xff) * 257), uint16_t((c >> 24) * 257)};
          src = mondrel_image_create_solid_fill(&col);
        }
      } else if (pixbuf) {
        src_bits = new Bits(sf == MONDREL_pixbuf ? MONDREL_x8b8g8r8 : MONDREL_x8r8g8b8, width + 6, height + 4, &rng);
        src = src_bits->image;
        // A second image over the source's pixels, with the same size and stride. src_bits keeps
        // the memory, so this mask must be released before it.
        mask = mondrel_image_create_bits(width % 2 ? MONDREL_a8r8g8b8 : MONDREL_a8b8g8r8, width + 6, height + 4,
                                         src_bits->mem, src_bits->stride_bytes);
      } else {
        // The source tile is 5 wide and the mask tile 3, so their seams mostly fall in different
        // columns, and with two rows each the 3-row rectangle wraps downwards too.
        src_bits = tiled ? new Bits(sf, 5, 2, &rng) : new Bits(sf, width + 6, height + 4, &rng);
        if (tiled) mondrel_image_set_repeat(src_bits->image, MONDREL_REPEAT_NORMAL);
        src = src_bits->image;
      }
      // Mask.
      if (!pixbuf && mf != MONDREL_null) {
        if (mf == MONDREL_solid) {
          mask_bits = new Bits(MONDREL_a8r8g8b8, 1, 1, &rng, mask_fill);
          mondrel_image_set_repeat(mask_bits->image, MONDREL_REPEAT_NORMAL);
        } else {
          // The _ca codes exist for matching rows. The image itself gets the plain format, and the
          // component-alpha property set below makes it match.
          const uint32_t format = mf == MONDREL_a8r8g8b8_ca   ? uint32_t{MONDREL_a8r8g8b8}
                                  : mf == MONDREL_a8b8g8r8_ca ? uint32_t{MONDREL_a8b8g8r8}
                                                              : mf;
          mask_bits = tiled ? new Bits(format, 3, 2, &rng, mask_fill)
                            : new Bits(format, width + 6, height + 4, &rng, mask_fill);
          if (tiled) mondrel_image_set_repeat(mask_bits->image, MONDREL_REPEAT_NORMAL);
          if (format != mf) mondrel_image_set_component_alpha(mask_bits->image, true);
        }
        mask = mask_bits->image;
      }
      // With shared pixels the mask offset must equal the source's, so that both address the same
      // pixel.
      const int msx = pixbuf ? sx : mx, msy = pixbuf ? sy : my;
      // The calls below go straight to the implementation and the dispatch, so the images are
      // validated here, after their properties are set.
      _mondrel_image_validate(src);
      if (mask) _mondrel_image_validate(mask);
      _mondrel_image_validate(dest.image);
      const auto op = static_cast<mondrel_op_t>(row.path.op);
      const std::vector<uint8_t> before = dest.snapshot();
      // The general path draws first to give the reference. The destination is then put back,
      // since operators such as OVER and ADD read it and both runs must start from the same
      // pixels.
      _mondrel_implementation_composite(general_imp(), op, src, mask, dest.image, sx, sy, msx, msy, dx, dy, width,
                                        height);
      const std::vector<uint8_t> want = dest.snapshot();
      dest.restore(before);
      const bool taken = _mondrel_run_fast_path(table, imp, op, src, mask, dest.image, sx, sy, msx, msy, dx, dy, width,
                                                height);
      // Without this check a row that never matches would fail only by its pixels, not saying that
      // its routine was never called.
      EXPECT_TRUE(taken) << "width " << width << " variant " << variant;
      expect_same(dest.snapshot(), want, df, "width " + std::to_string(width) + " variant " + std::to_string(variant));
      // Only a mask that shares the source's pixels has no Bits of its own. It is released before
      // src_bits frees those pixels.
      if (mask && !mask_bits) mondrel_image_unref(mask);
      // Without src_bits the source is a solid fill, owned here directly.
      if (!src_bits) mondrel_image_unref(src);
      delete src_bits;
      delete mask_bits;
      // Stops at the first bad combination, after the cleanup, so one broken row does not report
      // hundreds of times.
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, FastPathRow, testing::ValuesIn(all_rows()),
                         [](const testing::TestParamInfo<Row> &info) { return describe(info.param); });

// The nearest-scaled copy of the C implementation writes what the general path writes, in every repeat mode;
// a wide format, which the general path samples through 8-bit channels, is not copied raw.
TEST(NearestScaledCopy, MatchesGeneralPath) {
  std::mt19937 rng(3);
  struct Sampling {
    mondrel_format_code_t format;
    int repeat;
    mondrel_fixed_t scale;
  };
  std::vector<Sampling> cases;
  for (mondrel_format_code_t format : {MONDREL_a8r8g8b8, MONDREL_x2b10g10r10})
    for (int repeat = MONDREL_REPEAT_NONE; repeat <= MONDREL_REPEAT_REFLECT; ++repeat)
      for (mondrel_fixed_t scale : {0x20000, 0x8000, 0x18000}) cases.push_back({format, repeat, scale});
  for (const auto &[format, repeat, scale] : cases) {
    Bits src(format, 9, 7, &rng), dest(format, 23, 17, &rng);
    mondrel_transform t;
    mondrel_transform_init_scale(&t, scale, scale);
    mondrel_image_set_transform(src.image, &t);
    mondrel_image_set_filter(src.image, MONDREL_FILTER_NEAREST, nullptr, 0);
    mondrel_image_set_repeat(src.image, static_cast<mondrel_repeat_t>(repeat));
    _mondrel_image_validate(src.image);
    _mondrel_image_validate(dest.image);
    const auto before = dest.snapshot();
    // Starting at -2, -1 samples to the left of and above the source, where the repeat modes
    // differ. The 21x15 rectangle at 1, 1 leaves a one-pixel border in the 23x17 destination,
    // which must stay as it was.
    _mondrel_implementation_composite(general_imp(), MONDREL_OP_SRC, src.image, nullptr, dest.image, -2, -1, 0, 0, 1, 1,
                                      21, 15);
    const auto want = dest.snapshot();
    dest.restore(before);
    // The same call through the C implementation, from the same destination pixels.
    _mondrel_implementation_composite(fast_imp(), MONDREL_OP_SRC, src.image, nullptr, dest.image, -2, -1, 0, 0, 1, 1,
                                      21, 15);
    expect_same(
        dest.snapshot(), want, format,
        "format " + format_name(format) + " repeat " + std::to_string(repeat) + " scale " + std::to_string(scale));
  }
}

// Rows wider than the stack buffers (2048 narrow pixels, 1024 wide) take a heap block and give the same
// pixels as the same row composited in two halves.
TEST(GeneralPath, WideRowsMatchSplitRows) {
  std::mt19937 rng(9);
  for (mondrel_format_code_t format : {MONDREL_a8r8g8b8, MONDREL_a2r10g10b10}) {
    // One pixel more than the stack buffer holds, while both halves, 1024 and 1025 or 512 and 513
    // pixels, fit into it.
    const int width = format == MONDREL_a8r8g8b8 ? 2049 : 1025;
    Bits src(MONDREL_a8r8g8b8, width, 2, &rng), mask(MONDREL_a8, width, 2, &rng), dest(format, width, 2, &rng);
    const auto before = dest.snapshot();
    // ATOP uses the source, the mask and the destination, so a mistake in the buffer of any of the
    // three changes the result.
    mondrel_image_composite(MONDREL_OP_ATOP, src.image, mask.image, dest.image, 0, 0, 0, 0, 0, 0, width, 2);
    const auto whole = dest.snapshot();
    dest.restore(before);
    const int half = width / 2;
    mondrel_image_composite(MONDREL_OP_ATOP, src.image, mask.image, dest.image, 0, 0, 0, 0, 0, 0, half, 2);
    // All three x offsets move by half, so each destination pixel meets the same source and mask
    // pixels as in the whole row.
    mondrel_image_composite(MONDREL_OP_ATOP, src.image, mask.image, dest.image, half, 0, half, 0, half, 0, width - half,
                            2);
    EXPECT_EQ(dest.snapshot(), whole) << format_name(format);
  }
}

// ---- the entry ----

class Entry : public testing::Test {
 protected:
  // The chain is shared by the whole process; without the reset, one test's choice would carry
  // over into the next.
  void TearDown() override { _mondrel_select_chain(MONDREL_CHAIN_DEFAULT); }
  std::mt19937 rng{5};
};

TEST_F(Entry, UndefinedOperatorsDrawNothing) {
  Bits src(MONDREL_a8r8g8b8, 8, 8, &rng), dest(MONDREL_a8r8g8b8, 8, 8, &rng);
  const auto before = dest.snapshot();
  // Codes that belong to no operator, up to the largest int and -1. Used as an index, the extreme
  // ones would reach far outside a combiner table.
  for (int op : {0x0e, 0x0f, 0x1c, 0x1f, 0x2c, 0x2f, 0x3f, 0x40, 0x7fffffff, -1}) {
    mondrel_image_composite(static_cast<mondrel_op_t>(op), src.image, nullptr, dest.image, 0, 0, 0, 0, 0, 0, 8, 8);
    EXPECT_EQ(dest.snapshot(), before) << op;
  }
}

TEST_F(Entry, UnstorableDestinationDrawsNothing) {
  Bits src(MONDREL_a8r8g8b8, 8, 8, &rng), dest(MONDREL_yuy2, 8, 8, &rng);
  const auto before = dest.snapshot();
  const mondrel_color_t grey = {0x8000, 0x8000, 0x8000, 0xffff};
  const mondrel_rectangle16_t rect = {0, 0, 8, 8};
  mondrel_image_composite(MONDREL_OP_OVER, src.image, nullptr, dest.image, 0, 0, 0, 0, 0, 0, 8, 8);
  // A fill that cannot be stored still reports success; only the unchanged pixels show that
  // nothing was drawn.
  EXPECT_TRUE(mondrel_image_fill_rectangles(MONDREL_OP_SRC, dest.image, &grey, 1, &rect));
  EXPECT_EQ(dest.snapshot(), before);
}

TEST_F(Entry, HslWithComponentAlphaMaskDrawsNothing) {
  Bits src(MONDREL_a8r8g8b8, 8, 8, &rng), dest(MONDREL_a8r8g8b8, 8, 8, &rng);
  Bits colour_mask(MONDREL_a8r8g8b8, 8, 8, &rng, 0x80), alpha_mask(MONDREL_a8, 8, 8, &rng, 0x80);
  mondrel_image_set_component_alpha(colour_mask.image, true);
  mondrel_image_set_component_alpha(alpha_mask.image, true);
  const auto before = dest.snapshot();
  for (int op = MONDREL_OP_HSL_HUE; op <= MONDREL_OP_HSL_LUMINOSITY; ++op) {
    // Both chains are tried because the operator has no per-component combiner in the general
    // implementation, so nothing further down could draw it.
    for (int chain : {MONDREL_CHAIN_GENERAL, MONDREL_CHAIN_DEFAULT}) {
      _mondrel_select_chain(chain);
      mondrel_image_composite(static_cast<mondrel_op_t>(op), src.image, colour_mask.image, dest.image, 0, 0, 0, 0, 0, 0,
                              8, 8);
      EXPECT_EQ(dest.snapshot(), before) << op;
    }
  }
  // A component-alpha mask without colour channels is combined with the unified combiners.
  mondrel_image_composite(MONDREL_OP_HSL_HUE, src.image, alpha_mask.image, dest.image, 0, 0, 0, 0, 0, 0, 8, 8);
  // The destination pixels are random, so any real drawing is all but certain to change them.
  EXPECT_NE(dest.snapshot(), before);
}

// A component-alpha mask over the source's own pixels is not taken for a shared-pixels row, whose routine
// reads one alpha per pixel; the composite still equals the general path's.
TEST_F(Entry, ComponentAlphaMaskNeverTakesSharedPixelRows) {
  Bits src(MONDREL_x8b8g8r8, 16, 4, &rng), dest(MONDREL_a8r8g8b8, 16, 4, &rng);
  // The mask reads the source's memory, the layout the shared-pixels rows look for; only the
  // component-alpha property set next should turn them away.
  mondrel_image_t *mask = mondrel_image_create_bits(MONDREL_a8b8g8r8, 16, 4, src.mem, src.stride_bytes);
  mondrel_image_set_component_alpha(mask, true);
  _mondrel_image_validate(src.image);
  _mondrel_image_validate(mask);
  _mondrel_image_validate(dest.image);
  EXPECT_FALSE(_mondrel_run_fast_path(_mondrel_mmx_fast_paths(), vector_imp(), MONDREL_OP_OVER, src.image, mask,
                                      dest.image, 0, 0, 0, 0, 0, 0, 16, 4));
  const auto before = dest.snapshot();
  // The reference comes from the general chain alone; the default chain then starts from the same
  // pixels.
  _mondrel_select_chain(MONDREL_CHAIN_GENERAL);
  mondrel_image_composite(MONDREL_OP_OVER, src.image, mask, dest.image, 0, 0, 0, 0, 0, 0, 16, 4);
  const auto want = dest.snapshot();
  dest.restore(before);
  _mondrel_select_chain(MONDREL_CHAIN_DEFAULT);
  mondrel_image_composite(MONDREL_OP_OVER, src.image, mask, dest.image, 0, 0, 0, 0, 0, 0, 16, 4);
  EXPECT_EQ(dest.snapshot(), want);
  // Released before src goes out of scope and frees the pixels it reads.
  mondrel_image_unref(mask);
}

// With the workaround the source is read from its clip's origin; a bilinear fetch at the clip's far edge
// stays inside the pixel memory (the memory is exact, so a read past it would be caught).
TEST_F(Entry, WorkaroundReadsInsideTheImage) {
  Bits src(MONDREL_a8r8g8b8, 16, 16, &rng), dest(MONDREL_a8r8g8b8, 16, 16, &rng, 0);
  mondrel_region32_t clip;
  // The clip is 10..16 by 12..16, touching the right and bottom edges of the 16x16 image, so a
  // bilinear neighbour beyond the clip is also beyond the memory.
  mondrel_region32_init_rect(&clip, 10, 12, 6, 4);
  ASSERT_TRUE(mondrel_image_set_clip_region32(src.image, &clip));
  // The image keeps its own copy of the region, so the local one can go at once.
  mondrel_region32_fini(&clip);
  mondrel_image_set_has_client_clip(src.image, true);
  mondrel_image_set_source_clipping(src.image, true);
  mondrel_transform t;
  mondrel_transform_init_translate(&t, 0x8000, 0x8000);
  mondrel_image_set_transform(src.image, &t);
  mondrel_image_set_filter(src.image, MONDREL_FILTER_BILINEAR, nullptr, 0);
  // The pixel pointer is noted because the workaround moves the image's origin during a composite
  // and must undo it before returning.
  uint32_t *bits = src.image->bits.bits;
  // Zero and both ends of the 16-bit range, where adding the clip's origin to the offset no longer
  // fits in 16 bits.
  for (int16_t sx : {int16_t(0), int16_t(-32768), int16_t(32767)}) {
    mondrel_image_composite(MONDREL_OP_SRC, src.image, nullptr, dest.image, sx, 0, 0, 0, 0, 0, 16, 16);
    EXPECT_EQ(src.image->bits.bits, bits);
    EXPECT_EQ(src.image->bits.width, 16);
    const mondrel_box32_t e = src.image->common.clip_region.extents;
    // The clip must be back in image coordinates too, not left relative to the moved origin.
    EXPECT_EQ(e.x1, 10);
    EXPECT_EQ(e.y1, 12);
    EXPECT_EQ(e.x2, 16);
    EXPECT_EQ(e.y2, 16);
  }
}

// An image that is source and destination at once ends exactly as it began.
TEST_F(Entry, WorkaroundRestoresAnImageUsedTwice) {
  Bits img(MONDREL_a8r8g8b8, 32, 32, &rng);
  mondrel_region32_t clip;
  mondrel_region32_init_rect(&clip, 10, 20, 12, 8);
  ASSERT_TRUE(mondrel_image_set_clip_region32(img.image, &clip));
  mondrel_region32_fini(&clip);
  mondrel_image_set_has_client_clip(img.image, true);
  mondrel_image_set_source_clipping(img.image, true);
  uint32_t *bits = img.image->bits.bits;
  // The image is source, mask and destination in one call, so the adjustment must be undone
  // exactly once for each time it was made. Three passes let a small leftover shift add up.
  for (int pass = 0; pass < 3; ++pass) {
    mondrel_image_composite(MONDREL_OP_ADD, img.image, img.image, img.image, 12, 22, 12, 22, 12, 22, 4, 4);
    EXPECT_EQ(img.image->bits.bits, bits);
    EXPECT_EQ(img.image->bits.width, 32);
    EXPECT_EQ(img.image->bits.height, 32);
    EXPECT_EQ(img.image->common.clip_region.extents.x1, 10);
    EXPECT_EQ(img.image->common.clip_region.extents.y1, 20);
  }
}

// Reads the size low bytes and leaves the rest 0. memcpy copes with any alignment. Together with
// write_memory it acts like direct access, so the callback tables must give the same pixels as the
// direct ones.
uint32_t read_memory(const void *src, int size) {
  uint32_t v = 0;
  std::memcpy(&v, src, static_cast<size_t>(size));
  return v;
}
void write_memory(void *dst, uint32_t value, int size) { std::memcpy(dst, &value, static_cast<size_t>(size)); }

// A colour-indexed or grey image whose palette was never set composites as if that palette were all zero: it
// reads as transparent black, as source or mask, and every pixel drawn into it becomes index 0. Both accessor
// tables, both chains, and the 64-bit path through a wide image.
TEST_F(Entry, IndexedImageWithoutPaletteIsAllZero) {
  constexpr int kWidth = 32, kHeight = 3;  // rows of whole bytes and words in every indexed format
  const mondrel_color_t white = {0xffff, 0xffff, 0xffff, 0xffff};
  mondrel_image_t *solid = mondrel_image_create_solid_fill(&white);
  for (uint32_t format : {MONDREL_c8, MONDREL_g8, MONDREL_c4, MONDREL_g4, MONDREL_g1}) {
    for (bool callbacks : {false, true}) {
      for (int chain : {MONDREL_CHAIN_GENERAL, MONDREL_CHAIN_DEFAULT}) {
        SCOPED_TRACE(testing::Message() << std::hex << format << (callbacks ? " callbacks" : " direct") << " chain "
                                        << chain);
        _mondrel_select_chain(chain);
        Bits indexed(format, kWidth, kHeight, &rng);
        if (callbacks) mondrel_image_set_accessors(indexed.image, read_memory, write_memory);
        Bits argb(MONDREL_a8r8g8b8, kWidth, kHeight, &rng), wide(MONDREL_a2r10g10b10, kWidth, kHeight, &rng);
        // a2r10g10b10 sends the same composites through the 64-bit path.
        for (Bits *other : {&argb, &wide}) {
          const auto before = other->snapshot();
          // The indexed source reads as transparent black, so OVER must change nothing.
          mondrel_image_composite(MONDREL_OP_OVER, indexed.image, nullptr, other->image, 0, 0, 0, 0, 0, 0, kWidth,
                                  kHeight);
          EXPECT_EQ(other->snapshot(), before);
          // Opaque white through a mask that reads as 0 adds nothing either.
          mondrel_image_composite(MONDREL_OP_OVER, solid, indexed.image, other->image, 0, 0, 0, 0, 0, 0, kWidth,
                                  kHeight);
          EXPECT_EQ(other->snapshot(), before);
          // SRC comes last because it replaces the destination with zeros, after which the two
          // checks above would no longer see random pixels.
          mondrel_image_composite(MONDREL_OP_SRC, indexed.image, nullptr, other->image, 0, 0, 0, 0, 0, 0, kWidth,
                                  kHeight);
          EXPECT_EQ(other->snapshot(), std::vector<uint8_t>(other->bytes, 0));
        }
        for (Bits *other : {&argb, &wide}) {
          for (mondrel_op_t op : {MONDREL_OP_SRC, MONDREL_OP_OVER, MONDREL_OP_ADD}) {
            auto *b = reinterpret_cast<uint8_t *>(indexed.mem);
            // Setting the low bit makes every byte non-zero, so a byte that was never written
            // cannot pass for index 0.
            for (size_t i = 0; i < indexed.bytes; ++i) b[i] = static_cast<uint8_t>(rng() | 1);
            // The loop above left these images all zero. A non-zero source shows that index 0
            // comes from the missing palette and not from black pixels.
            other->restore(std::vector<uint8_t>(other->bytes, 0xc3));
            mondrel_image_composite(op, other->image, nullptr, indexed.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
            // Rows have no padding at this width, so every byte of the image belongs to a pixel
            // and must be 0.
            EXPECT_EQ(indexed.snapshot(), std::vector<uint8_t>(indexed.bytes, 0)) << op;
          }
        }
      }
    }
  }
  mondrel_image_unref(solid);
}

TEST_F(Entry, OperatorReduction) {
  // OVER from a repeating opaque source becomes SRC: the top byte of an x888 source arrives as 0xff.
  Bits src(MONDREL_x8r8g8b8, 1, 1, &rng), dest(MONDREL_a8r8g8b8, 4, 1, &rng, 0x40);
  src.mem[0] = 0x00123456;
  mondrel_image_set_repeat(src.image, MONDREL_REPEAT_NORMAL);
  mondrel_image_composite(MONDREL_OP_OVER, src.image, nullptr, dest.image, 0, 0, 0, 0, 0, 0, 4, 1);
  // The last of four pixels also shows that the 1x1 source was repeated. Without opaque alpha the
  // old 0x40 bytes would still show through.
  EXPECT_EQ(dest.mem[3], 0xff123456u);
  // OVER_REVERSE onto an opaque destination and every DST draw nothing.
  Bits opaque(MONDREL_x8r8g8b8, 4, 1, &rng);
  mondrel_image_set_repeat(opaque.image, MONDREL_REPEAT_NORMAL);
  const auto before = opaque.snapshot();
  // The destination is opaque, so OVER_REVERSE has no room for the source, and the DST forms keep
  // the destination by definition.
  for (mondrel_op_t op : {MONDREL_OP_OVER_REVERSE, MONDREL_OP_DST, MONDREL_OP_DISJOINT_DST, MONDREL_OP_CONJOINT_DST}) {
    mondrel_image_composite(op, dest.image, nullptr, opaque.image, 0, 0, 0, 0, 0, 0, 4, 1);
    EXPECT_EQ(opaque.snapshot(), before) << op;
  }
}

TEST_F(Entry, FillRectangles) {
  Bits bgra(MONDREL_b8g8r8a8, 4, 2, &rng, 0), rgb565(MONDREL_r5g6b5, 4, 2, &rng, 0);
  Bits alpha(MONDREL_a8, 4, 2, &rng, 0x55), packed(MONDREL_r8g8b8, 4, 2, &rng, 0x55);
  const mondrel_color_t red = {0xffff, 0, 0, 0xffff}, half = {0x8000, 0x8000, 0x8000, 0xfffe};
  // Clipped to 4x2, the first rectangle leaves pixels 0 and 1 of the top row and the second only
  // pixel 3 of the bottom row, which is word 7 at 32 bits per pixel.
  const mondrel_rectangle16_t rects[] = {{-2, -2, 4, 3}, {3, 1, 100, 100}};
  ASSERT_TRUE(mondrel_image_fill_rectangles(MONDREL_OP_SRC, bgra.image, &red, 2, rects));
  // In b8g8r8a8 the alpha is the lowest byte and red the one above it, so opaque red is
  // 0x0000ffff.
  EXPECT_EQ(bgra.mem[0], 0x0000ffffu);
  EXPECT_EQ(bgra.mem[1], 0x0000ffffu);
  EXPECT_EQ(bgra.mem[2], 0u);
  EXPECT_EQ(bgra.mem[7], 0x0000ffffu);
  ASSERT_TRUE(mondrel_image_fill_rectangles(MONDREL_OP_OVER, rgb565.image, &red, 1, rects));
  EXPECT_EQ(reinterpret_cast<uint16_t *>(rgb565.mem)[0], 0xf800);
  ASSERT_TRUE(mondrel_image_fill_rectangles(MONDREL_OP_OVER, rgb565.image, &half, 1, &rects[1]));
  // Each channel is cut down from its top 8 bits, 0x80, to 16 for red and blue and 32 for green.
  EXPECT_EQ(reinterpret_cast<uint16_t *>(rgb565.mem)[7], (0x80 >> 3) << 11 | (0x80 >> 2) << 5 | (0x80 >> 3));
  // CLEAR ignores the colour given, so red must still produce zeros.
  ASSERT_TRUE(mondrel_image_fill_rectangles(MONDREL_OP_CLEAR, alpha.image, &red, 1, &rects[1]));
  EXPECT_EQ(reinterpret_cast<uint8_t *>(alpha.mem)[7], 0);
  EXPECT_EQ(reinterpret_cast<uint8_t *>(alpha.mem)[0], 0x55);
  ASSERT_TRUE(mondrel_image_fill_rectangles(MONDREL_OP_CLEAR, packed.image, &red, 1, &rects[1]));
  // Rows are 12 bytes, and pixel 3 starts at byte 9 of the second one. The raw fills refuse 24
  // bits per pixel, so the rectangle has to be cleared another way.
  EXPECT_EQ(reinterpret_cast<uint8_t *>(packed.mem)[12 + 9], 0);
}

TEST_F(Entry, RawFillsAndCopies) {
  uint32_t mem[8] = {};
  // The stride counts 32-bit words: row 1 starts at mem[2], and byte 3 of that row is the top byte
  // of the word.
  EXPECT_TRUE(mondrel_fill_mmx(mem, 2, 8, 3, 1, 1, 1, 0xab));
  EXPECT_EQ(mem[2], 0xab000000u);
  EXPECT_EQ(mem[3], 0u);
  // Raw fills refuse 24 and 4 bits per pixel, and the check on mem[0] shows that a refused fill
  // has written nothing.
  EXPECT_FALSE(mondrel_fill_mmx(mem, 2, 24, 0, 0, 1, 1, 0));
  EXPECT_FALSE(mondrel_fill(mem, 2, 24, 0, 0, 1, 1, 0xffffffff));
  EXPECT_FALSE(mondrel_fill(mem, 2, 4, 0, 0, 1, 1, 0xffffffff));
  EXPECT_EQ(mem[0], 0u);
  uint32_t a[64], b[64] = {};
  for (int i = 0; i < 64; ++i) a[i] = 0x01010101u * i;
  // A copy does not convert, so different depths for source and destination are refused.
  EXPECT_FALSE(mondrel_blt_mmx(a, b, 8, 8, 16, 32, 0, 0, 0, 0, 2, 2));
  EXPECT_FALSE(mondrel_blt(a, b, 8, 8, 16, 32, 0, 0, 0, 0, 2, 2));
  // Only the vector implementation copies, and every build has one (in portable form without the x86 code).
  EXPECT_TRUE(mondrel_blt(a, b, 8, 8, 32, 32, 1, 1, 2, 3, 5, 2));
  EXPECT_TRUE(mondrel_blt_mmx(a, b, 8, 8, 32, 32, 1, 1, 2, 3, 5, 2));
  // The first and last pixels of the 5x2 copy: source 1, 1 goes to 2, 3 and source 5, 2 to 6, 4.
  // Column 7 lies just past the copy and must stay 0.
  EXPECT_EQ(b[3 * 8 + 2], a[9]);
  EXPECT_EQ(b[4 * 8 + 6], a[2 * 8 + 5]);
  EXPECT_EQ(b[3 * 8 + 7], 0u);
  for (int chain : {MONDREL_CHAIN_GENERAL, MONDREL_CHAIN_FAST_PATH}) {
    ASSERT_TRUE(_mondrel_select_chain(chain));
    // The general chain has no raw fill and the fast-path chain has one; neither can copy.
    EXPECT_EQ(mondrel_fill(mem, 2, 32, 0, 0, 2, 4, 7), chain == MONDREL_CHAIN_FAST_PATH);
    EXPECT_FALSE(mondrel_blt(a, b, 8, 8, 32, 32, 0, 0, 0, 0, 1, 1));
  }
}

// The vector fill and copy against their portable forms, over widths that cross the vector block and
// start at every alignment.
TEST_F(Entry, VectorFillAndCopyMatchThePortableForms) {
  constexpr int kStride = 80;  // 320 bytes a row
  std::vector<uint32_t> src(kStride * 4), vec(kStride * 4), port(kStride * 4);
  // The odd multiplier gives every word a different value, so a copy that is off by a pixel cannot
  // match by chance.
  for (size_t i = 0; i < src.size(); ++i) src[i] = 0x9e3779b9u * static_cast<uint32_t>(i + 1);
  for (int bpp : {8, 16, 32}) {
    for (int x = 0; x < 5; ++x) {
      for (int width : {0, 1, 3, 17, 70, 150}) {
        // Skips what does not fit a 320-byte row: 150 pixels fit at 16 bits, at most 308 bytes
        // with the offset, but not at 32.
        if (x * bpp / 8 + width * bpp / 8 > kStride * 4) continue;
        // Both buffers start at zero and are compared whole, so a stray write next to the
        // rectangle is caught as well.
        std::fill(vec.begin(), vec.end(), 0u);
        std::fill(port.begin(), port.end(), 0u);
        EXPECT_TRUE(mondrel_fill_mmx(vec.data(), kStride, bpp, x, 1, width, 2, 0xa1b2c3d4u));
        EXPECT_TRUE(_mondrel_fill_portable(port.data(), kStride, bpp, x, 1, width, 2, 0xa1b2c3d4u));
        EXPECT_EQ(vec, port) << bpp << " bpp, x " << x << ", width " << width;
        if (bpp == 8) continue;
        // The source starts one pixel to the right of the destination, so the two sides of the
        // copy have different alignments. It lands on rows 2 and 3, partly over the fill on rows 1
        // and 2.
        EXPECT_TRUE(mondrel_blt_mmx(src.data(), vec.data(), kStride, kStride, bpp, bpp, x + 1, 0, x, 2, width, 2));
        EXPECT_TRUE(
            _mondrel_blt_portable(src.data(), port.data(), kStride, kStride, bpp, bpp, x + 1, 0, x, 2, width, 2));
        EXPECT_EQ(vec, port) << "copy, " << bpp << " bpp, x " << x << ", width " << width;
      }
    }
  }
}

TEST_F(Entry, FormatQueries) {
  EXPECT_TRUE(mondrel_format_supported_source(MONDREL_yuy2));
  EXPECT_FALSE(mondrel_format_supported_destination(MONDREL_yuy2));
  EXPECT_FALSE(mondrel_format_supported_destination(MONDREL_yv12));
  EXPECT_TRUE(mondrel_format_supported_destination(MONDREL_a2r10g10b10));
  // A well-formed code that is not one of the known formats: 4 bits of alpha with 8 for each
  // colour.
  EXPECT_FALSE(mondrel_format_supported_source(MONDREL_FORMAT(32, MONDREL_TYPE_ARGB, 4, 8, 8, 8)));
}

TEST_F(Entry, CompositeRegion) {
  Bits src(MONDREL_a8r8g8b8, 20, 20, &rng), dest(MONDREL_a8r8g8b8, 3, 3, &rng);
  mondrel_region32_t r;
  mondrel_region32_init(&r);
  // The rectangle runs from -5 to 5 across, of which only 0 to 3 lies on the destination.
  ASSERT_TRUE(mondrel_compute_composite_region32(&r, src.image, nullptr, dest.image, 0, 0, 0, 0, -5, 0, 10, 10));
  EXPECT_EQ(r.extents.x1, 0);
  EXPECT_EQ(r.extents.x2, 3);
  mondrel_region32_fini(&r);
  mondrel_region32_t empty;
  mondrel_region32_init(&empty);
  ASSERT_TRUE(mondrel_image_set_clip_region32(dest.image, &empty));
  mondrel_region32_fini(&empty);
  mondrel_region32_init(&r);
  // An empty clip on the destination leaves nothing to draw, which is reported by returning false.
  EXPECT_FALSE(mondrel_compute_composite_region32(&r, src.image, nullptr, dest.image, 0, 0, 0, 0, 0, 0, 3, 3));
  // The region was initialised, so it is released even though the call returned false.
  mondrel_region32_fini(&r);
}

struct Piece {
  int32_t sx, sy, dx, dy, w, h;
};
// Global because a compositing routine has no parameter to carry a test's own data; it must be
// cleared before each run.
std::vector<Piece> pieces;
// Stands in for a real routine and only notes what the dispatch hands it, one call for each tile.
void record(mondrel_implementation_t *, mondrel_op_t, image_t *, image_t *, image_t *, int32_t sx, int32_t sy, int32_t,
            int32_t, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  pieces.push_back({sx, sy, dx, dy, w, h});
}

// A repeating 3x2 source over a 7x5 rectangle from src_x = -1 is cut into columns 1, 3, 3 and rows 2, 2, 1.
TEST_F(Entry, RepeatTiling) {
  Bits src(MONDREL_a8r8g8b8, 3, 2, &rng), dest(MONDREL_a8r8g8b8, 7, 5, &rng);
  mondrel_image_set_repeat(src.image, MONDREL_REPEAT_NORMAL);
  _mondrel_image_validate(src.image);
  _mondrel_image_validate(dest.image);
  const mondrel_fast_path_t table[] = {{MONDREL_OP_OVER, MONDREL_a8r8g8b8, MONDREL_null, MONDREL_a8r8g8b8, record},
                                       {MONDREL_OP_NONE, 0, 0, 0, nullptr}};
  pieces.clear();
  // Column -1 of a 3-wide source wraps to column 2, so the first piece is 1 wide; 1 + 3 + 3 makes
  // 7.
  ASSERT_TRUE(_mondrel_run_fast_path(table, fast_imp(), MONDREL_OP_OVER, src.image, nullptr, dest.image, -1, 0, 0, 0, 0,
                                     0, 7, 5));
  ASSERT_EQ(pieces.size(), 9u);
  const int widths[] = {1, 3, 3}, xs[] = {2, 0, 0}, heights[] = {2, 2, 1};
  // The pieces come row by row, so i % 3 is the column and i / 3 the row. Every one starts at
  // source row 0 because the rectangle starts there and each tile restarts the source.
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].w, widths[i % 3]) << i;
    EXPECT_EQ(pieces[i].sx, xs[i % 3]) << i;
    EXPECT_EQ(pieces[i].h, heights[i / 3]) << i;
    EXPECT_EQ(pieces[i].sy, 0) << i;
  }
  // A non-repeating source that does not cover the rectangle is left to the general path.
  mondrel_image_set_repeat(src.image, MONDREL_REPEAT_NONE);
  _mondrel_image_validate(src.image);
  EXPECT_FALSE(_mondrel_run_fast_path(table, fast_imp(), MONDREL_OP_OVER, src.image, nullptr, dest.image, 0, 0, 0, 0, 0,
                                      0, 7, 5));
}

}  // namespace

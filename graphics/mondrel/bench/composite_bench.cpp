// Compositing throughput of the general path, the C fast paths and the vector implementation, forced in turn,
// for the common composites at widths up to 4096: OVER 8888, a solid colour through a8 masks (glyphs), SRC
// copies, ADD of a8, component-alpha OVER, rectangle fills and the blend modes.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mondrel-implementation.h"
#include "suite_bench.h"

namespace {

// 1 << 18 is 262,144 pixels. The three widths divide it exactly, giving heights of 4096, 512 and
// 64, so the calls timed at different widths cover the same area and their rates compare directly.
constexpr int kPixelsPerCall = 1 << 18;
const int kWidths[] = {64, 512, 4096};

// Owns both the pixels and the image laid over them. The image is handed a pointer into mem, so
// mem must not be resized after construction, and a copy of the struct would unref one image
// twice; instances are built in place or with new and not copied.
struct Image {
  std::vector<uint32_t> mem;
  mondrel_image_t *image;
  Image(mondrel_format_code_t format, int w, int h, std::mt19937 &rng) {
    // Rounds a row up to whole 32-bit words, then counts bytes: 64 pixels of a 16 bpp format are
    // 1024 bits, (1024 + 31) / 32 = 32 words, so 128 bytes.
    const int stride = ((w * static_cast<int>(MONDREL_FORMAT_BPP(format)) + 31) / 32) * 4;
    mem.resize(size_t(stride / 4) * h);
    for (uint32_t &v : mem) v = rng();
    image = mondrel_image_create_bits(format, w, h, mem.data(), stride);
  }
  // The destructor body runs before the members are destroyed, so the image is unreferenced while
  // its pixels still exist.
  ~Image() { mondrel_image_unref(image); }
};

const char *chain_name(int chain) {
  switch (chain) {
    case MONDREL_CHAIN_GENERAL: return "general";
    case MONDREL_CHAIN_FAST_PATH: return "c";
    case MONDREL_CHAIN_VECTOR: return "simd";
    default: return "chain";
  }
}

struct Composite {
  const char *name;
  mondrel_op_t op;
  mondrel_format_code_t src, mask, dest;  // src 0: a solid colour; mask 0: none
  bool component_alpha;
};

// The chain argument is used for the label alone; the caller must already have selected that
// chain. A height of 0 means fill up to kPixelsPerCall, as 512 gives 512 rows.
void bench_composite(const Composite &c, int chain, int width, int height = 0) {
  // The fixed seed gives the same case identical pixels in each chain. That matters because fast
  // paths may treat opaque or fully transparent pixels differently.
  std::mt19937 rng(1);
  if (!height) height = kPixelsPerCall / width;
  Image dest(c.dest, width, height, rng);
  // Alpha 0xc000 is about 75%, so a solid OVER has to blend with the destination and cannot turn
  // into a plain fill.
  mondrel_color_t colour = {0x4000, 0x8000, 0xc000, 0xc000};
  mondrel_image_t *src = nullptr;
  Image *src_image = nullptr, *mask_image = nullptr;
  if (c.src) {
    src_image = new Image(c.src, width, height, rng);
    src = src_image->image;
  } else {
    src = mondrel_image_create_solid_fill(&colour);
  }
  mondrel_image_t *mask = nullptr;
  if (c.mask) {
    mask_image = new Image(c.mask, width, height, rng);
    mask = mask_image->image;
    if (c.component_alpha) mondrel_image_set_component_alpha(mask, true);
  }
  double s = suite_bench::seconds_per_call([&] {
    mondrel_image_composite(c.op, src, mask, dest.image, 0, 0, 0, 0, 0, 0, static_cast<uint16_t>(width),
                            static_cast<uint16_t>(height));
  });
  // The height joins the name when the area exceeds the usual one. 4096 x 2048 is 8,388,608 pixels
  // and gets " h2048", which keeps it apart from the ordinary 4096-wide run of 64 rows.
  std::string name = std::string("composite ") + c.name + " " + chain_name(chain) + " w" + std::to_string(width) +
                     (height * width > kPixelsPerCall ? " h" + std::to_string(height) : "");
  suite_bench::report(name.c_str(), double(width) * height / s / 1e6, "Mpixel/s");
  // Matched by name, so renaming that entry in main drops the second figure. It counts 4 bytes per
  // pixel once, not the read and the write separately.
  if (std::string(c.name) == "src_8888_copy") {
    name += " bandwidth";
    suite_bench::report(name.c_str(), double(width) * height * 4 / s / 1e6, "MB/s");
  }
  // Deleting src_image also unrefs the image that src points to, so src is unreferenced by hand
  // only when it is a solid fill. mask_image may be null, which delete accepts.
  delete src_image;
  if (!c.src) mondrel_image_unref(src);
  delete mask_image;
}

// Like bench_composite, relies on the chain the caller selected and uses the argument for the
// label and the skip below.
void bench_fill_rectangles(int chain, int width) {
  std::mt19937 rng(2);
  const int height = kPixelsPerCall / width;
  Image dest(MONDREL_a8r8g8b8, width, height, rng);
  const mondrel_color_t opaque = {0xffff, 0x8000, 0x1000, 0xffff}, translucent = {0x4000, 0x8000, 0x1000, 0x8000};
  // The narrowing casts lose nothing: the tallest case is 64 wide and 4096 high, well inside 16
  // bits.
  const mondrel_rectangle16_t rect = {0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  for (const auto &[label, colour] : {std::pair{"opaque", opaque}, std::pair{"translucent", translucent}}) {
    // An opaque OVER becomes a raw fill, which the general implementation alone does not provide.
    if (chain == MONDREL_CHAIN_GENERAL && colour.alpha == 0xffff) continue;
    double s = suite_bench::seconds_per_call(
        [&] { mondrel_image_fill_rectangles(MONDREL_OP_OVER, dest.image, &colour, 1, &rect); });
    std::string name = std::string("fill_rectangles ") + label + " " + chain_name(chain) + " w" + std::to_string(width);
    suite_bench::report(name.c_str(), double(width) * height / s / 1e6, "Mpixel/s");
  }
}

}  // namespace

int main() {
  // The order matters: main takes composites[3], the 8888 copy, for its large run, so a new entry
  // should go after that one.
  const Composite composites[] = {
      {"over_8888_8888", MONDREL_OP_OVER, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"over_n_8_8888", MONDREL_OP_OVER, 0, MONDREL_a8, MONDREL_a8r8g8b8, false},
      {"over_n_8_0565", MONDREL_OP_OVER, 0, MONDREL_a8, MONDREL_r5g6b5, false},
      {"src_8888_copy", MONDREL_OP_SRC, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"add_8_8", MONDREL_OP_ADD, MONDREL_a8, 0, MONDREL_a8, false},
      {"over_n_8888_ca", MONDREL_OP_OVER, 0, MONDREL_a8r8g8b8, MONDREL_a8r8g8b8, true},
      {"over_8888_8888_ca", MONDREL_OP_OVER, MONDREL_a8r8g8b8, MONDREL_a8r8g8b8, MONDREL_a8r8g8b8, true},
  };
  int chains[] = {MONDREL_CHAIN_GENERAL, MONDREL_CHAIN_FAST_PATH, MONDREL_CHAIN_VECTOR};
  for (int chain : chains) {
    // A chain that cannot be selected is skipped whole, since its timings would otherwise be
    // printed under the wrong label.
    if (!_mondrel_select_chain(chain)) continue;
    for (int width : kWidths) {
      for (const Composite &c : composites) bench_composite(c, chain, width);
      bench_fill_rectangles(chain, width);
    }
    // Out of cache, for comparison with the memcpy benchmark's 64 MiB copy.
    bench_composite(composites[3], chain, 4096, 2048);
  }
  // Blend modes run only in the general path; its combiners are the same in every chain.
  _mondrel_select_chain(MONDREL_CHAIN_DEFAULT);
  const Composite blends[] = {
      {"multiply", MONDREL_OP_MULTIPLY, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"overlay", MONDREL_OP_OVERLAY, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"soft_light", MONDREL_OP_SOFT_LIGHT, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"color_dodge", MONDREL_OP_COLOR_DODGE, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"hsl_hue", MONDREL_OP_HSL_HUE, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"hsl_luminosity", MONDREL_OP_HSL_LUMINOSITY, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
      {"disjoint_over", MONDREL_OP_DISJOINT_OVER, MONDREL_a8r8g8b8, 0, MONDREL_a8r8g8b8, false},
  };
  for (const Composite &c : blends) bench_composite(c, MONDREL_CHAIN_DEFAULT, 512);
  return 0;
}

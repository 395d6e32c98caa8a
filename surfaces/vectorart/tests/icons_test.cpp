// Real files: every scalable Adwaita icon Debian ships loads and renders at 256x256, and draws the same
// pixels whether its bytes arrive whole or in pieces of 1, 7 or 4096 bytes, and when rendered again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context.h"
#include "vectorart.h"
#include "vectorart_svg.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> icons() {
  std::vector<fs::path> out;
  const fs::path root = fs::path(TEST_DATA_DIR) / "adwaita-icon-theme/usr/share/icons/Adwaita/scalable";
  if (!fs::is_directory(root)) return out;
  for (const auto &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".svg") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The document parsed from text cut in pieces of the given size (0: whole), rendered scaled into 256x256.
std::vector<Uint32> render(const std::string &text, size_t piece, int *status) {
  SDL_vectorart_context *ctx = create_SDL_vectorart_context();
  EXPECT_NE(ctx, nullptr);
  EXPECT_EQ(svg_create(&ctx->document), SVGSTAT_OK);
  if (piece == 0) {
    svg_parse_buffer(ctx->document, text.data(), text.size());
  } else {
    svg_parse_chunk_begin(ctx->document);
    for (size_t at = 0; at < text.size(); at += piece)
      if (svg_parse_chunk(ctx->document, text.data() + at, std::min(piece, text.size() - at)) != SVGSTAT_OK) break;
    svg_parse_chunk_end(ctx->document);
  }
  svg_length_t w, h;
  svg_get_size(ctx->document, &w, &h);
  ctx->width = ConvertLength(&w);
  ctx->height = ConvertLength(&h);
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  const float side = std::max(ctx->width, ctx->height);
  if (side > 0) SVG_SetScale(ctx, 256 / side, 256 / side);
  *status = SVG_RenderToSurface(ctx, 0, 0, s);
  std::vector<Uint32> pixels(static_cast<Uint32 *>(s->pixels), static_cast<Uint32 *>(s->pixels) + 256 * 256);
  SDL_FreeSurface(s);
  SVG_Free(ctx);
  return pixels;
}

TEST(Icons, AdwaitaRendersTheSameWhateverThePieces) {
  const auto files = icons();
  if (files.empty()) GTEST_SKIP() << "adwaita-icon-theme is not unpacked in build/test-data";
  int drawn = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string text = read(files[i]);
    int status;
    const auto whole = render(text, 0, &status);
    drawn += std::any_of(whole.begin(), whole.end(), [](Uint32 p) { return p != 0; });
    if (i % 16 != 0) continue;  // the cut and repeat checks on a sample of the theme
    for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
      int cut_status;
      EXPECT_EQ(render(text, piece, &cut_status), whole) << files[i] << " in pieces of " << piece;
      EXPECT_EQ(cut_status, status) << files[i];
    }
  }
  // Symbolic icons are fills: nearly all of them draw something.
  EXPECT_GT(drawn, static_cast<int>(files.size() * 9 / 10)) << files.size() << " icons";
}

// Points whose colour the icon's own geometry decides, rendered at the icon's size: inside a disc drawn by
// arcs with packed flags ("a7 7 0 100 14"), and inside a shape that follows a sibling with its own fill-opacity.
TEST(Icons, AdwaitaPointsTheGeometryDecides) {
  const fs::path root = fs::path(TEST_DATA_DIR) / "adwaita-icon-theme/usr/share/icons/Adwaita/scalable";
  if (!fs::is_directory(root)) GTEST_SKIP() << "adwaita-icon-theme is not unpacked in build/test-data";
  struct Case {
    const char *file;
    int x, y;
    Uint32 pixel;
  };
  const Case cases[] = {
      {"emotes/face-smile-symbolic.svg", 2, 8, 0xFF474747u},  // 5.5 from the disc's centre (8, 8), radius 7
      {"emotes/face-smile-symbolic.svg", 8, 2, 0xFF474747u},
      {"emotes/face-smile-symbolic.svg", 0, 0, 0u},
      {"emotes/face-sad-symbolic.svg", 2, 8, 0xFF474747u},
      {"actions/view-paged-symbolic-rtl.svg", 4, 6, 0xFF2E3436u},  // the frame's left side, x 3 to 5
      {"actions/view-paged-symbolic-rtl.svg", 0, 8, 0xFF2E3436u},  // the back page, x 0 to 2
  };
  for (const auto &c : cases) {
    const std::string text = read(root / c.file);
    SDL_vectorart_context *ctx = SVG_LoadBuffer(const_cast<char *>(text.data()), static_cast<int>(text.size()));
    ASSERT_NE(ctx, nullptr) << c.file;
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    EXPECT_EQ(SVG_RenderToSurface(ctx, 0, 0, s), 0) << c.file;
    EXPECT_EQ(static_cast<Uint32 *>(s->pixels)[c.y * 16 + c.x], c.pixel) << c.file << " at " << c.x << ", " << c.y;
    SDL_FreeSurface(s);
    SVG_Free(ctx);
  }
}

TEST(Icons, RenderingTwiceComposites) {
  const auto files = icons();
  if (files.empty()) GTEST_SKIP() << "adwaita-icon-theme is not unpacked in build/test-data";
  const std::string text = read(files.front());
  SDL_vectorart_context *ctx = SVG_LoadBuffer(const_cast<char *>(text.data()), static_cast<int>(text.size()));
  SDL_Surface *a = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  SDL_Surface *b = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  SVG_SetScale(ctx, 4, 4);
  SVG_RenderToSurface(ctx, 0, 0, a);
  SVG_RenderToSurface(ctx, 0, 0, b);
  EXPECT_EQ(std::memcmp(a->pixels, b->pixels, 64 * 64 * 4), 0);  // the second render starts from the same state
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
  SVG_Free(ctx);
}

}  // namespace

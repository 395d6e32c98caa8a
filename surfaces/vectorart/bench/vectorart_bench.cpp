// Loading and rendering speed on one core: the Adwaita symbolic icons at 256x256, and one path of 10,000
// segments filled at 1024x1024.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "suite_bench.h"
#include "vectorart.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> symbolic_icons() {
  std::vector<std::string> out;
  const fs::path root = "build/test-data/adwaita-icon-theme/usr/share/icons/Adwaita/scalable";
  if (!fs::is_directory(root)) return out;
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().filename().string().find("-symbolic.svg") == std::string::npos) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

void render(std::string &text, SDL_Surface *s) {
  SDL_vectorart_context *ctx = SVG_LoadBuffer(text.data(), static_cast<int>(text.size()));
  const float side = std::max(SVG_Width(ctx), SVG_Height(ctx));
  if (side > 0) SVG_SetScale(ctx, s->w / side, s->h / side);
  SVG_RenderToSurface(ctx, 0, 0, s);
  SVG_Free(ctx);
}

}  // namespace

int main() {
  SDL_Surface *icon = SDL_CreateRGBSurface(0, 256, 256, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  auto icons = symbolic_icons();
  if (!icons.empty()) {
    const double seconds = suite_bench::seconds_per_call([&] {
      for (auto &text : icons) render(text, icon);
    });
    suite_bench::report("vectorart Adwaita symbolic icons load and render 256x256", icons.size() / seconds, "icons/s");
  }
  SDL_Surface *big = SDL_CreateRGBSurface(0, 1024, 1024, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  // A wavy ring of 10,000 short segments, and a star whose 10,000 segments each cross hundreds of pixels
  // (the rasteriser's fixed pool then splits the picture into many bands, each walking the whole outline).
  for (const bool star : {false, true}) {
    std::string doc = "<svg width=\"1024\" height=\"1024\"><path fill=\"#336699\" d=\"M 962 512";
    for (int i = 1; i < 10000; ++i) {
      const double a = i * 2 * 3.14159265358979 / 10000;
      const double r = star ? ((i % 2) ? 500 : 200) : 450 + 20 * std::sin(50 * a);
      doc += " L " + std::to_string(512 + r * std::cos(a)) + " " + std::to_string(512 + r * std::sin(a));
    }
    doc += " z\"/></svg>";
    SDL_vectorart_context *ctx = SVG_LoadBuffer(doc.data(), static_cast<int>(doc.size()));
    suite_bench::report(
        star ? "vectorart 10,000-segment star fill 1024x1024" : "vectorart 10,000-segment ring fill 1024x1024",
        1 / suite_bench::seconds_per_call([&] { SVG_RenderToSurface(ctx, 0, 0, big); }), "fills/s");
    SVG_Free(ctx);
  }
  SDL_FreeSurface(big);
  SDL_FreeSurface(icon);
  return 0;
}

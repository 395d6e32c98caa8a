// Loading and rendering speed on one core: the Adwaita symbolic icons at 256x256, and one path of 10,000
// segments filled at 1024x1024. Then documents that refer to shared parts, each run in a child process so
// that its peak memory is its own: a gradient of 50,000 stops referred to by 20,000 gradients, the same
// gradient filling 20,000 shapes, and 11 levels of 10 uses; each at 1/8 to the full size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

std::string gradient_document(int stops, int referrers, int shapes) {
  std::string doc =
      "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"64\"><linearGradient id=\"g\">";
  for (int i = 0; i < stops; ++i)
    doc += "<stop offset=\"" + std::to_string(i / double(stops)) + "\" stop-color=\"#" + (i % 2 ? "ff" : "00") +
           "00ff\"/>";
  doc += "</linearGradient>";
  for (int i = 0; i < referrers; ++i) doc += "<linearGradient id=\"r" + std::to_string(i) + "\" xlink:href=\"#g\"/>";
  for (int i = 0; i < shapes; ++i) doc += "<rect width=\"64\" height=\"64\" fill=\"url(#g)\"/>";
  return doc + "</svg>";
}

std::string use_document(int levels) {
  std::string doc =
      "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" height=\"8\"><defs>"
      "<rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= levels; ++level) {
    doc += "<g id=\"u" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) doc += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    doc += "</g>";
  }
  return doc + "</defs><use xlink:href=\"#u" + std::to_string(levels) + "\"/></svg>";
}

// Loads (and, when asked, renders) the document in a child process and reports the time of each and the
// child's peak resident memory.
void measure(const std::string &name, const std::string &doc, bool draw) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    using clock = std::chrono::steady_clock;
    std::string text = doc;
    const auto start = clock::now();
    SDL_vectorart_context *ctx = SVG_LoadBuffer(text.data(), static_cast<int>(text.size()));
    const auto loaded = clock::now();
    int status = 0;
    if (draw) {
      SDL_Surface *s = SDL_CreateRGBSurface(0, 64, 64, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
      status = SVG_RenderToSurface(ctx, 0, 0, s);
      SDL_FreeSurface(s);
    }
    const double times[3] = {std::chrono::duration<double>(loaded - start).count(),
                             std::chrono::duration<double>(clock::now() - loaded).count(), double(status)};
    SVG_Free(ctx);
    if (write(pipe_fds[1], times, sizeof times) != sizeof times) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  double times[3] = {0, 0, 0};
  const bool got = read(pipe_fds[0], times, sizeof times) == sizeof times;
  close(pipe_fds[0]);
  int wstatus = 0;
  rusage usage{};
  wait4(child, &wstatus, 0, &usage);
  if (!got) return;
  suite_bench::report((name + ", load").c_str(), times[0] * 1e3, "ms");
  if (draw) {
    suite_bench::report((name + ", render").c_str(), times[1] * 1e3, "ms");
    suite_bench::report((name + ", render status").c_str(), times[2], "status");
  }
  suite_bench::report((name + ", peak resident").c_str(), double(usage.ru_maxrss) / 1024, "MiB");
}

void shared_parts() {
  for (int eighths : {1, 2, 4, 8}) {
    const int stops = 50000 * eighths / 8, referrers = 20000 * eighths / 8;
    measure("vectorart " + std::to_string(stops) + " stops referred to by " + std::to_string(referrers) + " gradients",
            gradient_document(stops, referrers, 0), false);
  }
  for (int eighths : {1, 2, 4, 8}) {
    const int shapes = 20000 * eighths / 8;
    measure("vectorart 50000-stop gradient filling " + std::to_string(shapes) + " shapes",
            gradient_document(50000, 0, shapes), true);
  }
  for (int levels : {4, 5, 6, 11})
    measure("vectorart " + std::to_string(levels) + " levels of 10 uses", use_document(levels), true);
}

}  // namespace

int main() {
  shared_parts();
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

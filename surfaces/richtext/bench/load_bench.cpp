// Loading a 1 MB document with an engine that costs nothing, and layout at a new width in characters per
// second (the engine's calls cost nothing either: it renders no surfaces). Then the documents made of many
// small parts (runs, font changes, binary pieces, font-table entries) at 1x to 8x, whose load time and peak
// memory should grow about 2x per step.
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "richtext.h"
#include "suite_bench.h"

namespace {

int font_handle;
void *create_font(const char *, int, int, int) { return &font_handle; }
int line_spacing(void *) { return 16; }
int character_offsets(void *, const char *text, int *bytes, int *pixels, int max) {
  int n = 0;
  for (; n < max - 1 && text[n] != '\0'; ++n) bytes[n] = n, pixels[n] = 8 * n;
  bytes[n] = n;
  pixels[n] = 8 * n;
  return n;
}
SDL_Surface *render_text(void *, const char *, SDL_Color) { return nullptr; }
void free_font(void *) {}

}  // namespace

int main() {
  std::string document =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}"
      "{\\colortbl;\\red255\\green0\\blue0;}\n";
  const std::string paragraph =
      "\\pard\\li360\\qj The quick brown fox {\\i jumps over} the lazy dog, {\\b\\cf1 again} and caf\\'e9 "
      "once more, with a few words to wrap at any width\\tab and a tab.\\par\n";
  size_t characters = 0;
  while (document.size() < (1u << 20)) {
    document += paragraph;
    characters += 118;
  }
  document += "}";
  const RTF_FontEngine engine = {RTF_FONT_ENGINE_VERSION, create_font, line_spacing,
                                 character_offsets,       render_text, free_font};
  RTF_Context *c = RTF_CreateContext(&engine);
  suite_bench::report_throughput("richtext RTF_Load_RW 1 MB", double(document.size()),
                                 [&] { RTF_Load_RW(c, SDL_RWFromConstMem(document.data(), int(document.size())), 1); });
  int width = 300;
  const double seconds = suite_bench::seconds_per_call([&] { RTF_GetHeight(c, width++ % 400 + 200); });
  suite_bench::report("richtext RTF_GetHeight at a new width", double(characters) / seconds / 1e6, "M characters/s");
  RTF_FreeContext(c);

  struct Series {
    const char *name;
    int count;  // parts at the largest size
    bool in_font_table;  // the parts are font-table entries
    std::string (*part)(int i);
  };
  const Series series[] = {
      {"formatting runs", 100000, false, [](int i) { return std::string(i % 2 ? "{\\b x}" : "{\\i y}"); }},
      {"font changes", 300000, false, [](int i) { return "\\f" + std::to_string(i % 2) + " z"; }},
      {"bin pieces", 200000, false, [](int) { return std::string("\\bin1 q"); }},
      {"fonttbl entries", 200000, true,
       [](int i) { return "{\\f" + std::to_string(i) + "\\fswiss F" + std::to_string(i) + ";}"; }},
  };
  for (const Series &s : series) {
    for (int scale = 1; scale <= 8; scale *= 2) {
      std::string doc = "{\\rtf1\\ansi";
      const bool table = s.in_font_table;
      doc += table ? "{\\fonttbl" : "{\\fonttbl{\\f0\\fswiss A;}{\\f1\\froman B;}}";
      for (int i = 0; i < s.count / 8 * scale; ++i) doc += s.part(i);
      doc += table ? "} x}" : "}";
      RTF_Context *ctx = RTF_CreateContext(&engine);
      const auto start = std::chrono::steady_clock::now();
      RTF_Load_RW(ctx, SDL_RWFromConstMem(doc.data(), int(doc.size())), 1);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      RTF_FreeContext(ctx);
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      const std::string name = std::string("richtext load of ") + std::to_string(s.count / 8 * scale) + " " + s.name;
      suite_bench::report(name.c_str(), seconds * 1e3, "ms");
      suite_bench::report((name + ", peak resident").c_str(), double(usage.ru_maxrss) / 1024, "MiB");
    }
  }
  return 0;
}

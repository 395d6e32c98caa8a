// The tests' fake font engine.
#include "fake_engine.h"

#include <algorithm>
#include <map>

namespace rtftest {
namespace {

struct FakeFont {
  int id;
};

void *create_font(const char *name, int family, int size, int style) {
  log().created.push_back(FontCall{name, family, size, style});
  // The id is the count after the push, so the first font since the log was emptied is 1.
  return new FakeFont{int(log().created.size())};
}

int line_spacing(void *) { return kLineSpacing; }

// Fills one entry per character plus a closing one, so max must be at least 1, and returns the
// count without the closing entry. For "caf\xC3\xA9" the byte offsets are 0, 1, 2, 3, 5, the pixel
// offsets 0, 8, 16, 24, 32, and the result is 4.
int character_offsets(void *, const char *text, int *byte_offsets, int *pixel_offsets, int max) {
  int n = 0, i = 0;
  for (; text[i] != '\0' && n < max - 1; ++i) {
    // UTF-8 continuation bytes (10xxxxxx) belong to the character already counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    byte_offsets[n] = i;
    pixel_offsets[n] = n * kCell;
    ++n;
  }
  while (text[i] != '\0') ++i;
  byte_offsets[n] = i;
  pixel_offsets[n] = n * kCell;
  return n;
}

SDL_Surface *render_text(void *, const char *text, SDL_Color colour) {
  // Logged before the empty check, so an empty text uses up a number too and numbers stay equal to
  // log positions plus one.
  log().rendered.push_back(RenderCall{text, colour});
  int chars = 0;
  for (const char *p = text; *p != '\0'; ++p) chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  if (chars == 0) return nullptr;
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, chars * kCell, kLineSpacing, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  // Numbers start at 1, which leaves 0 for the background in draw().
  SDL_FillRect(s, nullptr, Uint32(log().rendered.size()));
  return s;
}

void free_font(void *font) {
  ++log().freed;
  delete static_cast<FakeFont *>(font);
}

}  // namespace

EngineLog &log() {
  static EngineLog l;
  return l;
}

RTF_FontEngine engine() {
  return RTF_FontEngine{RTF_FONT_ENGINE_VERSION, create_font, line_spacing, character_offsets, render_text, free_font};
}

std::vector<Seen> draw(RTF_Context *c, int width, int height, int y_offset) {
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_FillRect(s, nullptr, 0);
  RTF_Render(c, s, nullptr, y_offset);
  std::map<Uint32, std::pair<int, int>> corners;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Uint32 p = static_cast<const Uint32 *>(s->pixels)[y * (s->pitch / 4) + x];
      // Pieces are solid rectangles and the scan goes row by row, so the first pixel with a number
      // is that piece's top-left visible corner.
      if (p != 0 && corners.find(p) == corners.end()) corners[p] = {x, y};
    }
  }
  SDL_FreeSurface(s);
  std::vector<Seen> seen;
  // A pixel value that no logged call stands for makes at() throw.
  for (const auto &[id, at] : corners) seen.push_back(Seen{log().rendered.at(id - 1).text, at.first, at.second});
  std::sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return seen;
}

RTF_Context *load(const std::string &document, int *result) {
  const RTF_FontEngine e = engine();
  RTF_Context *c = RTF_CreateContext(&e);
  const int r = RTF_Load_RW(c, SDL_RWFromConstMem(document.data(), int(document.size())), 1);
  if (result != nullptr) *result = r;
  return c;
}

}  // namespace rtftest

// The public calls: contexts, loading with the reader's result texts, the info texts, layout and drawing.
#include <limits.h>

#include "context.h"
#include "suite/regular_file.h"

namespace {

constexpr SDL_version kVersion = {0, 1, 0};

constexpr const char *kResultTexts[] = {
    nullptr,
    "Unmatched '}'",
    "Too many '{' -- memory exhausted",
    "RTF ended during an open group",
    "Invalid hex character found in data",
    "RTF table (sym or prop) invalid",
    "Assertion failure",
    "End of file reached while reading RTF",
    "Couldn't find font for text",
};

const char *or_empty(const richtext::Text &text) { return text.empty() ? "" : text.data(); }

}  // namespace

using namespace richtext;

extern "C" {

const SDL_version *RTF_Linked_Version(void) { return &kVersion; }

RTF_Context *RTF_CreateContext(const RTF_FontEngine *engine) {
  if (engine == nullptr || engine->version != RTF_FONT_ENGINE_VERSION) {
    SDL_SetError("Unknown font engine version");
    return nullptr;
  }
  auto *c = suite::create<RTF_Context>();
  if (c == nullptr) {
    SDL_SetError("Out of memory");
    return nullptr;
  }
  c->engine = *engine;
  return c;
}

int RTF_Load(RTF_Context *c, const char *file) {
  // A name that exists and is not a regular file (a pipe would block the open) fails as one SDL cannot open.
  if (file != nullptr && suite::names_special_file(file)) {
    SDL_SetError("Couldn't open %s", file);
    return -1;
  }
  SDL_RWops *stream = SDL_RWFromFile(file, "rb");
  if (stream == nullptr) return -1;  // SDL's own text says why
  return RTF_Load_RW(c, stream, 1);
}

int RTF_Load_RW(RTF_Context *c, SDL_RWops *stream, int close_stream) {
  int status = -1;
  if (c == nullptr || stream == nullptr) {
    SDL_SetError("No document to read");
  } else {
    clear_context(c);
    const Result r = parse(c, stream);
    // Groups left open are closed, which keeps an info text whose group did not end.
    while (!c->saved.empty()) pop_state(c);
    if (r == kOk) status = 0;
    else SDL_SetError("%s", kResultTexts[r]);
  }
  if (stream != nullptr && close_stream) SDL_RWclose(stream);
  return status;
}

const char *RTF_GetTitle(RTF_Context *c) { return c ? or_empty(c->title) : ""; }
const char *RTF_GetSubject(RTF_Context *c) { return c ? or_empty(c->subject) : ""; }
const char *RTF_GetAuthor(RTF_Context *c) { return c ? or_empty(c->author) : ""; }

int RTF_GetHeight(RTF_Context *c, int width) {
  if (c == nullptr) return 0;
  reflow(c, width);
  return c->height;
}

void RTF_Render(RTF_Context *c, SDL_Surface *surface, SDL_Rect *rect, int y_offset) {
  if (c == nullptr || surface == nullptr) return;
  const SDL_Rect whole = {0, 0, Uint16(surface->w), Uint16(surface->h)};
  render(c, surface, rect != nullptr ? *rect : whole, y_offset);
}

void RTF_FreeContext(RTF_Context *c) {
  if (c == nullptr) return;
  clear_context(c);
  suite::destroy(c);
}

}  // extern "C"

/* Draws an RTF document 480 pixels wide into a surface and saves it as a BMP file. The font engine richtext
 * asks for is made of textlayout: each font is a Pango markup span, measured and drawn by Pango.
 * Usage: draw_rtf IN.rtf OUT.bmp */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <richtext.h>
#include <textlayout.h>

/* Supplies the callbacks through which the RTF library creates, measures, draws and frees fonts,
   then loads a document, renders it and saves the page. A font is only an opening markup tag;
   set() wraps text in it and loads the result into the one layout that the measuring and drawing
   callbacks share. Each set() replaces the previous text, so a callback reads its height, width or
   surface before the next call. The layout is created before the document and freed after it. */
static SDLTextLayout_Context *layout;

struct font {
  char span[200]; /* the opening tag of the font's markup */
};

static void *create_font(const char *name, int family, int size, int style) {
  struct font *f = malloc(sizeof *f);
  (void)family;
  if (f == NULL) return NULL;
  /* Pango counts size in 1024ths of a point, so 12 becomes 12288. The name is cut to 80 bytes,
     which keeps the longest tag within the span buffer and its closing bracket intact. */
  snprintf(f->span, sizeof f->span, "<span font_family=\"%.80s\" size=\"%d\"%s%s>", name, size * 1024,
           style & RTF_FontItalic ? " style=\"italic\"" : "", style & RTF_FontUnderline ? " underline=\"single\"" : "");
  return f;
}

/* Lays out the first length bytes of text in the font, with an optional colour. */
static void set(struct font *f, const char *text, size_t length, const char *colour) {
  /* The longest escape, &amp;, turns one byte into five, so six per byte is enough; the extra 64
     hold the 27-byte colour tag, two closing tags and the terminator. */
  size_t size = strlen(f->span) + 6 * length + 64, at = 0, i;
  char *markup = malloc(size);
  if (markup == NULL) return;
  at += (size_t)snprintf(markup, size, "%s", f->span);
  if (colour != NULL) at += (size_t)snprintf(markup + at, size - at, "<span foreground=\"%s\">", colour);
  for (i = 0; i < length; ++i) {
    const char *escaped = text[i] == '<' ? "&lt;" : text[i] == '>' ? "&gt;" : text[i] == '&' ? "&amp;" : NULL;
    if (escaped != NULL) at += (size_t)snprintf(markup + at, size - at, "%s", escaped);
    else markup[at++] = text[i];
  }
  snprintf(markup + at, size - at, "%s</span>", colour != NULL ? "</span>" : "");
  SDLTextLayout_SetMarkup(layout, markup, -1);
  free(markup);
}

static int line_spacing(void *f) {
  set(f, "Ay", 2, NULL);
  return SDLTextLayout_GetLayoutHeight(layout);
}

/* Measures the prefix that ends before each character, so every offset includes the shaping of the
   text to its left. For "a" followed by a two-byte character, bytes becomes 0, 1, 3 and the result
   is 2: the end entry is stored but not counted. The loop stops at max - 1 to leave room for it. */
static int character_offsets(void *f, const char *text, int *bytes, int *pixels, int max) {
  int n = 0, i = 0;
  for (; text[i] != '\0' && n < max - 1; ++i) {
    /* UTF-8 continuation bytes start no character and get no entry. */
    if (((unsigned char)text[i] & 0xC0) == 0x80) continue;
    set(f, text, (size_t)i, NULL);
    bytes[n] = i;
    pixels[n++] = i > 0 ? SDLTextLayout_GetLayoutWidth(layout) : 0;
  }
  while (text[i] != '\0') ++i;
  set(f, text, (size_t)i, NULL);
  bytes[n] = i;
  pixels[n] = SDLTextLayout_GetLayoutWidth(layout);
  return n;
}

static SDL_Surface *render_text(void *f, const char *text, SDL_Color colour) {
  char hex[8];
  snprintf(hex, sizeof hex, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  set(f, text, strlen(text), hex);
  return SDLTextLayout_CreateSurfaceDraw(layout);
}

static void free_font(void *f) { free(f); }

int main(int argc, char **argv) {
  const RTF_FontEngine engine = {RTF_FONT_ENGINE_VERSION, create_font, line_spacing, character_offsets,
                                 render_text, free_font};
  RTF_Context *document;
  SDL_Surface *page;
  int height, ok;
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN.rtf OUT.bmp\n", argv[0]);
    return 2;
  }
  layout = SDLTextLayout_CreateContext();
  document = RTF_CreateContext(&engine);
  if (RTF_Load(document, argv[1]) != 0) fprintf(stderr, "%s: %s (drawing what was read)\n", argv[1], SDL_GetError());
  height = RTF_GetHeight(document, 480);
  page = SDL_CreateRGBSurface(SDL_SWSURFACE, 480, height > 0 ? height : 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_FillRect(page, NULL, 0xFFFFFF);
  RTF_Render(document, page, NULL, 0);
  ok = SDL_SaveBMP(page, argv[2]) == 0;
  printf("\"%s\" by %s: 480x%d pixels\n", RTF_GetTitle(document), RTF_GetAuthor(document), height);
  SDL_FreeSurface(page);
  RTF_FreeContext(document);
  SDLTextLayout_FreeContext(layout);
  /* An empty document still yields a BMP one row high, but counts as a failure. */
  return ok && height > 0 ? 0 : 1;
}

// The context: a font map of pangoft2, a Pango context, a font description and one layout,
// with the settings that decide how drawn text looks; the exported colour matrices.
#include <glib.h>
#include <stddef.h>

#include <algorithm>

#include "coverage.h"
#include "pango_abi.h"

extern "C" {
// Each row reads {no ink, full ink}. Here colour falls from 255 to 0 while alpha stays 255: opaque
// black letters on white.
const SDLTextLayout_Matrix _MATRIX_WHITE_BACK = {{{255, 0}, {255, 0}, {255, 0}, {255, 255}}};
const SDLTextLayout_Matrix _MATRIX_BLACK_BACK = {{{0, 255}, {0, 255}, {0, 255}, {255, 255}}};
// Only alpha follows the ink, from 0 to 255, so the surface shows through wherever there is no
// glyph.
const SDLTextLayout_Matrix _MATRIX_TRANSPARENT_BACK_BLACK_LETTER = {{{0, 0}, {0, 0}, {0, 0}, {0, 255}}};
// Colour is white even without ink, so half-covered edge pixels differ in alpha only and do not
// darken when blended.
const SDLTextLayout_Matrix _MATRIX_TRANSPARENT_BACK_WHITE_LETTER = {{{255, 255}, {255, 255}, {255, 255}, {0, 255}}};
const SDLTextLayout_Matrix _MATRIX_TRANSPARENT_BACK_TRANSPARENT_LETTER = {{{255, 255}, {255, 255}, {255, 255}, {0, 0}}};
const SDLTextLayout_Matrix *const MATRIX_WHITE_BACK = &_MATRIX_WHITE_BACK;
const SDLTextLayout_Matrix *const MATRIX_BLACK_BACK = &_MATRIX_BLACK_BACK;
const SDLTextLayout_Matrix *const MATRIX_TRANSPARENT_BACK_BLACK_LETTER = &_MATRIX_TRANSPARENT_BACK_BLACK_LETTER;
const SDLTextLayout_Matrix *const MATRIX_TRANSPARENT_BACK_WHITE_LETTER = &_MATRIX_TRANSPARENT_BACK_WHITE_LETTER;
const SDLTextLayout_Matrix *const MATRIX_TRANSPARENT_BACK_TRANSPARENT_LETTER =
    &_MATRIX_TRANSPARENT_BACK_TRANSPARENT_LETTER;
}

#if defined(__x86_64__)
static_assert(sizeof(SDLTextLayout_Matrix) == 16);
// Callers compile the struct's layout in. Four pointers take 32 bytes, flags and depth 8, masks
// 16, the bitmap pointer 8, the matrix 16 and the two minimums 8: 88 in all.
static_assert(sizeof(SDLTextLayout_Context) == 88);
static_assert(sizeof(SDLTextLayout_Bitmap) == 40);
// pangoft2 reads and writes the bitmap through its own record at these offsets, so a moved field
// would compile and then corrupt the rendering.
static_assert(offsetof(SDLTextLayout_Bitmap, width) == 4 && offsetof(SDLTextLayout_Bitmap, pitch) == 8 &&
              offsetof(SDLTextLayout_Bitmap, buffer) == 16 && offsetof(SDLTextLayout_Bitmap, num_grays) == 24 &&
              offsetof(SDLTextLayout_Bitmap, pixel_mode) == 26 && offsetof(SDLTextLayout_Bitmap, palette_mode) == 27 &&
              offsetof(SDLTextLayout_Bitmap, palette) == 32);
#endif

namespace {

// At 96 dots per inch the default 12-point font is 12 * 96 / 72 = 16 pixels in size.
constexpr double kDefaultDpi = 96.0;
constexpr const char *kDefaultFont = "Sans 12";

// 0 before SDLTextLayout_Init, -1 after.
int init_state = 0;

// The layout's logical rectangle, or an empty one without a context.
PangoRectangle logical_extents(SDLTextLayout_Context *c) {
  PangoRectangle logical = {0, 0, 0, 0};
  // The ink rectangle is not asked for. The values are in Pango units, 1024 to the pixel, and the
  // getters below round them.
  if (c != nullptr) pango_layout_get_extents(c->layout, nullptr, &logical);
  return logical;
}

// What SetText and SetMarkup leave the same.
void settle(SDLTextLayout_Context *c) {
  // With automatic direction the text's own letters decide; the context's base direction counts
  // only for text without strongly directed characters.
  pango_layout_set_auto_dir(c->layout, TRUE);
  pango_layout_set_alignment(c->layout, PANGO_ALIGN_LEFT);
  // The layout keeps a copy of the description, so a change made through
  // SDLTextLayout_GetPangoFontDescription shows only after the next SetText or SetMarkup.
  pango_layout_set_font_description(c->layout, c->font_desc);
}

}  // namespace

extern "C" {

// GLib's type system initialises itself (GLib 2.36 and later), so there is nothing else to do.
int SDLTextLayout_Init(void) {
  // Only SDLTextLayout_WasInit reads this; creating a context does not depend on it.
  init_state = -1;
  return 0;
}

int SDLTextLayout_WasInit(void) { return init_state; }

SDLTextLayout_Context *SDLTextLayout_CreateContext(void) {
  // Zeroed, so the scratch bitmap starts null and the minimum size 0 by 0. GLib ends the process
  // when memory runs out, so there is no null to check.
  auto *c = g_new0(SDLTextLayout_Context, 1);
  c->font_map = pango_ft2_font_map_new();
  pango_ft2_font_map_set_resolution(c->font_map, kDefaultDpi, kDefaultDpi);
  c->context = pango_font_map_create_context(c->font_map);
  // The locale's language: a character set name is no language tag.
  pango_context_set_language(c->context, pango_language_get_default());
  pango_context_set_base_dir(c->context, PANGO_DIRECTION_LTR);
  c->font_desc = pango_font_description_from_string(kDefaultFont);
  c->layout = pango_layout_new(c->context);
  c->surface_flags = SDL_SRCALPHA;
  c->surface_depth = 32;
  // Red is in the top byte and alpha in the lowest, so opaque red is the pixel 0xFF0000FF.
  c->surface_rmask = 0xFF000000;
  c->surface_gmask = 0x00FF0000;
  c->surface_bmask = 0x0000FF00;
  c->surface_amask = 0x000000FF;
  c->color_matrix = _MATRIX_TRANSPARENT_BACK_BLACK_LETTER;
  return c;
}

void SDLTextLayout_FreeContext(SDLTextLayout_Context *c) {
  if (c == nullptr) return;
  textlayout::bitmap_free(c->bitmap);
  // Each unref drops only this context's own reference: a layout or font map that the caller has
  // referenced lives on.
  g_object_unref(c->layout);
  pango_font_description_free(c->font_desc);
  g_object_unref(c->context);
  g_object_unref(c->font_map);
  g_free(c);
}

void SDLTextLayout_SetSurfaceCreateArgs(SDLTextLayout_Context *c, Uint32 flags, int depth, Uint32 rmask, Uint32 gmask,
                                        Uint32 bmask, Uint32 amask) {
  if (c == nullptr) return;
  c->surface_flags = flags;
  c->surface_depth = depth;
  c->surface_rmask = rmask;
  c->surface_gmask = gmask;
  c->surface_bmask = bmask;
  c->surface_amask = amask;
}

void SDLTextLayout_SetDefaultColor(SDLTextLayout_Context *c, const SDLTextLayout_Matrix *matrix) {
  // The matrix is copied, so the caller's may go away afterwards; a null one leaves the current
  // colours.
  if (c != nullptr && matrix != nullptr) c->color_matrix = *matrix;
}

// Zero or a negative width turns wrapping off, which Pango spells -1. A width of 100 becomes
// 102400 units, and the limit is 2097151 pixels, since one more times 1024 would pass the largest
// int. The stored minimum is the width as given, not the limited one.
void SDLTextLayout_SetMinimumSize(SDLTextLayout_Context *c, int width, int height) {
  if (c == nullptr) return;
  // Wrap widths beyond Pango's range would overflow its units.
  pango_layout_set_width(c->layout, width > 0 ? PANGO_SCALE * std::min(width, G_MAXINT / PANGO_SCALE) : -1);
  c->min_width = width;
  c->min_height = height;
}

void SDLTextLayout_SetDpi(SDLTextLayout_Context *c, double x_dpi, double y_dpi) {
  if (c != nullptr) pango_ft2_font_map_set_resolution(c->font_map, x_dpi, y_dpi);
}

void SDLTextLayout_SetLanguage(SDLTextLayout_Context *c, const char *tag) {
  if (c != nullptr) pango_context_set_language(c->context, pango_language_from_string(tag));
}

void SDLTextLayout_SetBaseDirection(SDLTextLayout_Context *c, int direction) {
  // Indexed by the public direction constants, so the order must match their values 0 to 4.
  static constexpr PangoDirection kDirections[] = {PANGO_DIRECTION_LTR, PANGO_DIRECTION_RTL, PANGO_DIRECTION_WEAK_LTR,
                                                   PANGO_DIRECTION_WEAK_RTL, PANGO_DIRECTION_NEUTRAL};
  // Checked before the context, so a bad value sets the error even when the context is null.
  if (direction < 0 || direction > 4) {
    SDL_SetError("unknown direction value");
    return;
  }
  if (c != nullptr) pango_context_set_base_dir(c->context, kDirections[direction]);
}

void SDLTextLayout_SetText(SDLTextLayout_Context *c, const char *text, int length) {
  if (c == nullptr || text == nullptr) return;
  // Attributes from an earlier SetMarkup apply to byte ranges and would otherwise colour or
  // underline the new plain text.
  pango_layout_set_attributes(c->layout, nullptr);
  pango_layout_set_text(c->layout, text, length);
  settle(c);
}

void SDLTextLayout_SetMarkup(SDLTextLayout_Context *c, const char *markup, int length) {
  if (c == nullptr || markup == nullptr) return;
  // Replaces text and attributes together, so nothing has to be cleared first. Markup that Pango
  // cannot parse is logged as a warning and leaves the old text in place.
  pango_layout_set_markup(c->layout, markup, length);
  settle(c);
}

// Rounds to the nearest pixel: 1535 units give 1 and 1536 give 2. A null context gives 0.
int SDLTextLayout_GetLayoutWidth(SDLTextLayout_Context *c) { return pango_pixels(logical_extents(c).width); }
int SDLTextLayout_GetLayoutHeight(SDLTextLayout_Context *c) { return pango_pixels(logical_extents(c).height); }

// This getter and the two below lend the context's own object without adding a reference, so it
// must not be freed by the caller and lasts only as long as the context unless referenced.
PangoFontMap *SDLTextLayout_GetPangoFontMap(SDLTextLayout_Context *c) { return c ? c->font_map : nullptr; }
PangoFontDescription *SDLTextLayout_GetPangoFontDescription(SDLTextLayout_Context *c) {
  return c ? c->font_desc : nullptr;
}
PangoLayout *SDLTextLayout_GetPangoLayout(SDLTextLayout_Context *c) { return c ? c->layout : nullptr; }

}  // extern "C"

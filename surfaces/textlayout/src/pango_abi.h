// The part of Pango's interface textlayout uses (Pango 1.50), declared from Pango's public API reference:
// the calls, and the records it reads directly. tests/pango_abi_test.cpp pins the records against
// attributes made by Pango's own constructors.
#pragma once

#include <glib-object.h>

#include "textlayout.h"

extern "C" {

// Declares with C linkage the Pango calls and records used to lay text out, walk its lines and
// draw its runs. A font map makes a context and a context makes a layout; an iterator then yields
// each PangoLayoutLine, whose runs pair a PangoItem with its glyphs. The item's analysis holds the
// font and the list of attributes, which are told apart by klass->type and cast to the record of
// that kind. Pango itself fills these records, so the order and types of their members are binary
// layout and must not be rearranged.
typedef struct _PangoFont PangoFont;
typedef struct _PangoLanguage PangoLanguage;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoGlyphString PangoGlyphString;
typedef struct _PangoLayoutIter PangoLayoutIter;

// In Pango units when filled by the extents calls. y grows downwards, so the part of a glyph above
// the baseline has a negative y.
struct PangoRectangle {
  int x, y, width, height;
};

// The values follow from the order: the two TTB entries put WEAK_LTR at 4, and dropping them would
// shift every later direction.
enum PangoDirection {
  PANGO_DIRECTION_LTR,
  PANGO_DIRECTION_RTL,
  PANGO_DIRECTION_TTB_LTR,
  PANGO_DIRECTION_TTB_RTL,
  PANGO_DIRECTION_WEAK_LTR,
  PANGO_DIRECTION_WEAK_RTL,
  PANGO_DIRECTION_NEUTRAL
};
enum PangoAlignment { PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT };
enum PangoUnderline {
  PANGO_UNDERLINE_NONE,
  PANGO_UNDERLINE_SINGLE,
  PANGO_UNDERLINE_DOUBLE,
  PANGO_UNDERLINE_LOW,
  PANGO_UNDERLINE_ERROR
};
// Only the kinds drawn are named; Pango gives many more (letter spacing, font features ...) and adds new ones,
// so the type is int-wide and holds any of them.
enum PangoAttrType : int {
  // Written out because the kinds in between are not named; the library compares and stores these
  // very numbers.
  PANGO_ATTR_FOREGROUND = 9,
  PANGO_ATTR_BACKGROUND = 10,
  PANGO_ATTR_UNDERLINE = 11,
  PANGO_ATTR_STRIKETHROUGH = 12,
  PANGO_ATTR_RISE = 13,
  PANGO_ATTR_SHAPE = 14
};

struct PangoAttribute;
struct PangoAttrClass {
  PangoAttrType type;
  PangoAttribute *(*copy)(const PangoAttribute *);
  void (*destroy)(PangoAttribute *);
  gboolean (*equal)(const PangoAttribute *, const PangoAttribute *);
};
// The common head of each attribute record. The derived records keep it as their first member,
// which is what lets a pointer to it be cast to them.
struct PangoAttribute {
  const PangoAttrClass *klass;
  guint start_index, end_index;
};
// Serves underline, strike-through and rise; klass->type says how value is to be read.
struct PangoAttrInt {
  PangoAttribute attr;
  int value;
};
// 16 bits per channel; drawing keeps the high byte, so 0x8000 becomes 128.
struct PangoColor {
  guint16 red, green, blue;
};
struct PangoAttrColor {
  PangoAttribute attr;
  PangoColor color;
};
// The two rectangles take the place of glyph extents when a shaped run is drawn and advanced over.
struct PangoAttrShape {
  PangoAttribute attr;
  PangoRectangle ink_rect, logical_rect;
  gpointer data;
  gpointer copy_func;
  GDestroyNotify destroy_func;
};

// The members that drawing does not read still have to stay, since they fix the offsets of font
// and extra_attrs.
struct PangoAnalysis {
  gpointer shape_engine, lang_engine;
  PangoFont *font;
  guint8 level, gravity, flags, script;
  PangoLanguage *language;
  GSList *extra_attrs;  // of PangoAttribute
};
struct PangoItem {
  int offset, length, num_chars;
  PangoAnalysis analysis;
};
struct PangoLayoutRun {  // PangoGlyphItem
  PangoItem *item;
  PangoGlyphString *glyphs;
};
// The runs are listed from left to right as displayed, so a drawer can place each by adding up the
// widths before it.
struct PangoLayoutLine {
  PangoLayout *layout;
  int start_index, length;
  GSList *runs;  // of PangoLayoutRun
};

constexpr int PANGO_SCALE = 1024;

PangoFontMap *pango_ft2_font_map_new(void);
void pango_ft2_font_map_set_resolution(PangoFontMap *fontmap, double dpi_x, double dpi_y);
// Pango takes an FT_Bitmap here, so SDLTextLayout_Bitmap must have the same layout. x and y are
// pixels and give the left end of the baseline, not a top corner.
void pango_ft2_render(SDLTextLayout_Bitmap *bitmap, PangoFont *font, PangoGlyphString *glyphs, int x, int y);
void pango_ft2_render_layout(SDLTextLayout_Bitmap *bitmap, PangoLayout *layout, int x, int y);

PangoContext *pango_font_map_create_context(PangoFontMap *fontmap);
PangoLanguage *pango_language_get_default(void);
PangoLanguage *pango_language_from_string(const char *language);
const char *pango_language_to_string(PangoLanguage *language);
void pango_context_set_language(PangoContext *context, PangoLanguage *language);
PangoLanguage *pango_context_get_language(PangoContext *context);
void pango_context_set_base_dir(PangoContext *context, PangoDirection direction);
PangoDirection pango_context_get_base_dir(PangoContext *context);

PangoFontDescription *pango_font_description_from_string(const char *str);
void pango_font_description_free(PangoFontDescription *desc);

PangoLayout *pango_layout_new(PangoContext *context);
// In Pango units; -1 turns wrapping off.
void pango_layout_set_width(PangoLayout *layout, int width);
int pango_layout_get_width(PangoLayout *layout);
void pango_layout_set_attributes(PangoLayout *layout, PangoAttrList *attrs);
// A length of -1 means the text ends at its NUL.
void pango_layout_set_text(PangoLayout *layout, const char *text, int length);
void pango_layout_set_markup(PangoLayout *layout, const char *markup, int length);
void pango_layout_set_auto_dir(PangoLayout *layout, gboolean auto_dir);
void pango_layout_set_alignment(PangoLayout *layout, PangoAlignment alignment);
void pango_layout_set_font_description(PangoLayout *layout, const PangoFontDescription *desc);
// Either rectangle may be null when it is not wanted.
void pango_layout_get_extents(PangoLayout *layout, PangoRectangle *ink_rect, PangoRectangle *logical_rect);
int pango_layout_get_line_count(PangoLayout *layout);
PangoLayoutIter *pango_layout_get_iter(PangoLayout *layout);
// The line still belongs to the layout and must not be changed.
PangoLayoutLine *pango_layout_iter_get_line_readonly(PangoLayoutIter *iter);
void pango_layout_iter_get_line_extents(PangoLayoutIter *iter, PangoRectangle *ink_rect, PangoRectangle *logical_rect);
int pango_layout_iter_get_baseline(PangoLayoutIter *iter);
// False when already on the last line. A new iterator stands on the first line, hence a do-while
// loop around it.
gboolean pango_layout_iter_next_line(PangoLayoutIter *iter);
void pango_layout_iter_free(PangoLayoutIter *iter);
void pango_glyph_string_extents(PangoGlyphString *glyphs, PangoFont *font, PangoRectangle *ink_rect,
                                PangoRectangle *logical_rect);
// Adds up the glyph widths without needing the font, so it is cheaper than the extents.
int pango_glyph_string_get_width(PangoGlyphString *glyphs);

// The attribute constructors, for the tests that pin the records above.
PangoAttribute *pango_attr_foreground_new(guint16 red, guint16 green, guint16 blue);
PangoAttribute *pango_attr_background_new(guint16 red, guint16 green, guint16 blue);
PangoAttribute *pango_attr_underline_new(PangoUnderline underline);
PangoAttribute *pango_attr_strikethrough_new(gboolean strikethrough);
PangoAttribute *pango_attr_rise_new(int rise);
PangoAttribute *pango_attr_shape_new(const PangoRectangle *ink_rect, const PangoRectangle *logical_rect);
void pango_attribute_destroy(PangoAttribute *attr);
}

// Pango units to pixels, to the nearest with halves up.
constexpr int pango_pixels(int v) { return (v + 512) >> 10; }

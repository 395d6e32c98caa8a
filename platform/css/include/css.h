// A small CSS 2.1 layer for styled terminal output: style sheets parsed with the standard error
// recovery, selectors matched against a chain of elements that each stand for a style class, the
// cascade, and the few properties a terminal can show. Internal to the libraries that build it in.
//
// The element chain: a root element named "__root__" without attributes, then one element per class
// of a class list, outermost first, each named after its class and carrying it as its class attribute.
#pragma once

#include <stddef.h>

struct CRStyleSheet;
struct CRDeclaration;
struct CRPropList;

// Null when the file cannot be read, is not UTF-8, or holds errors and no usable rule.
CRStyleSheet *cr_om_parser_simply_parse_file(const char *path);
CRStyleSheet *cr_om_parser_parse_buf(const char *data, size_t len);
void cr_stylesheet_destroy(CRStyleSheet *sheet);

// The declarations that apply to the innermost element of the chain whose classes are given (the root
// itself for count 0), in rising precedence: applied in order, the last word on a property wins.
// Null when memory runs out.
CRPropList *cr_sel_eng_get_matched_properties(const CRStyleSheet *sheet, const char *const *classes, size_t count);
size_t cr_prop_list_length(const CRPropList *list);
const CRDeclaration *cr_prop_list_at(const CRPropList *list, size_t i);
void cr_prop_list_destroy(CRPropList *list);

enum CRColorKind { CR_COLOR_INHERIT, CR_COLOR_TRANSPARENT, CR_COLOR_RGB };
struct CRRgb {
  CRColorKind kind;
  double red, green, blue;  // 0..255, or 0..100 when is_percentage
  bool is_percentage;
};

enum CRFontWeight {
  CR_WEIGHT_INHERIT,
  CR_WEIGHT_BOLDER,
  CR_WEIGHT_LIGHTER,
  CR_WEIGHT_100,  // then 200 .. 900 in order
  CR_WEIGHT_NORMAL = CR_WEIGHT_100 + 3,
  CR_WEIGHT_BOLD = CR_WEIGHT_100 + 6,
  CR_WEIGHT_900 = CR_WEIGHT_100 + 8
};
enum CRFontStyle { CR_FONT_STYLE_INHERIT, CR_FONT_STYLE_NORMAL, CR_FONT_STYLE_ITALIC, CR_FONT_STYLE_OBLIQUE };
enum CRTextDecoration {
  CR_TEXT_DECORATION_INHERIT,
  CR_TEXT_DECORATION_NONE,
  CR_TEXT_DECORATION_UNDERLINE,
  CR_TEXT_DECORATION_OVERLINE,
  CR_TEXT_DECORATION_LINE_THROUGH,
  CR_TEXT_DECORATION_BLINK
};

// The style of one element: what its declarations specify, "inherit" (or a transparent background)
// where they say nothing, and the style of the nearest outer element that has one.
struct CRStyle {
  CRRgb color;
  CRRgb background_color;
  CRFontWeight font_weight;
  CRFontStyle font_style;
  CRTextDecoration text_decoration;
  const CRStyle *parent;
};

void cr_style_init(CRStyle *style, const CRStyle *parent);
void cr_style_set_style_from_decl(CRStyle *style, const CRDeclaration *decl);
// Percentages become channel values 0..255.
void cr_rgb_compute_from_percentage(CRRgb *rgb);

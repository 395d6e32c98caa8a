// The parsed form of a style sheet, the tokens it is read from, and the memory that holds both.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>

#include "css.h"

namespace css {

// Everything of one style sheet lives in one arena and goes at once; a failed allocation is remembered
// so that the parse can give up.
class arena {
 public:
  arena() = default;
  arena(const arena &) = delete;
  arena &operator=(const arena &) = delete;
  ~arena();
  void *alloc(size_t n);
  template <class T> T *make() {
    void *p = alloc(sizeof(T));
    return p != nullptr ? new (p) T() : nullptr;
  }
  bool failed() const { return failed_; }

 private:
  struct block {
    block *next;
    size_t used, size;
  };
  block *head_ = nullptr;
  bool failed_ = false;
};

enum class token_type {
  end,
  space,
  ident,
  atkeyword,
  string,
  bad_string,
  hash,
  number,
  percentage,
  dimension,
  function,
  cdo,
  cdc,
  colon,
  semicolon,
  lbrace,
  rbrace,
  lparen,
  rparen,
  lbracket,
  rbracket,
  includes,
  dashmatch,
  delim
};

struct token {
  token_type type = token_type::end;
  const char *text = "";  // the decoded name, string or unit; NUL-terminated, in the arena
  size_t len = 0;
  double number = 0;  // number, percentage, dimension
  bool integer = false;  // the number had no fraction part
  char delim = 0;
};

// Reads tokens from UTF-8 text, escapes decoded and comments dropped.
class tokenizer {
 public:
  tokenizer(const char *data, size_t len, arena &mem) : p_(data), end_(data + len), mem_(mem) {}
  const token &peek();
  token next();

 private:
  token scan();
  struct sink;
  bool starts_ident(const char *p) const;
  bool starts_escape(const char *p) const;
  // Puts the code point of the escape at p (after the backslash) and returns its end.
  const char *escape(const char *p, sink &out) const;
  const char *decode_name(const char *p, sink &out) const;
  const char *decode_string(const char *p, sink &out, bool *terminated) const;
  const char *name(const char *p, token &t);
  const char *string(const char *p, token &t);
  const char *number(const char *p, token &t);
  const char *p_, *end_;
  arena &mem_;
  token lookahead_;
  bool have_lookahead_ = false;
};

enum class combinator : uint8_t { descendant, child, sibling };

struct class_test {
  const char *name;
  class_test *next;
};

enum class attr_op : uint8_t { exists, equals, includes, dashmatch };
struct attr_test {
  const char *name;
  const char *value;
  attr_op op;
  attr_test *next;
};

// One sequence of simple selectors, linked to the one on its left.
struct compound {
  const char *element = nullptr;  // null: any element
  class_test *classes = nullptr;
  attr_test *attrs = nullptr;
  bool impossible = false;  // an id, pseudo-class or pseudo-element: elements here have none
  combinator left = combinator::descendant;
  compound *prev = nullptr;
  size_t index = 0;  // compounds to its left
};

struct selector {
  compound *last;
  uint32_t specificity;
  selector *next;
};

enum class property : uint8_t { color, background_color, font_weight, font_style, text_decoration };

struct declaration_value {
  CRRgb rgb;
  CRFontWeight weight;
  CRFontStyle style;
  CRTextDecoration decoration;
};

}  // namespace css

struct CRDeclaration {
  css::property prop;
  bool important;
  css::declaration_value value;
  CRDeclaration *next;
};

namespace css {

struct rule {
  selector *selectors;
  CRDeclaration *declarations;
  size_t order;  // position in the sheet
  rule *next;
};

bool parse_color(tokenizer &t, CRRgb *out);
bool parse_keyword_color(const char *name, CRRgb *out);
bool equal_ignoring_case(const char *a, const char *b);

}  // namespace css

struct CRStyleSheet {
  css::arena mem;
  css::rule *rules = nullptr;
  size_t declarations = 0;
};

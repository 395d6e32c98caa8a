// Style sheets: rule sets with selector groups and declaration blocks, with the CSS 2.1 error recovery.
// A bad declaration is skipped to its ';' or '}', a rule set with a bad selector to the end of its
// block, and at-rules with their blocks. Declarations of properties a terminal cannot show are dropped.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "css_model.h"
#include "suite/regular_file.h"

namespace css {

namespace {

// Turns the bytes of a style sheet into a linked list of rules, stored with their names and
// strings in the sheet's own arena. The bytes are checked as UTF-8 first, then one
// recursive-descent pass runs over a tokenizer that offers a single token of lookahead. Each
// statement becomes a rule or is skipped, and errors are only noted, so good rules survive next to
// bad ones. Running out of memory reaches the parser as an early end of input, so the arena's
// failed() has to be asked before a result is trusted.
constexpr uint32_t kSpecificityField = 0x3FF;

bool is_delim(const token &t, char c) { return t.type == token_type::delim && t.delim == c; }

// The methods share one cursor, tok_, and cannot back up. Selector methods stop in front of the
// ',' or '{' that ends them, and declaration_block() starts on that '{'.
class parser {
 public:
  parser(tokenizer &t, CRStyleSheet &sheet) : tok_(t), sheet_(sheet) {}
  // False when errors occurred; rules that parsed are kept all the same.
  bool stylesheet();

 private:
  // A comment between two runs of white space splits them into two space tokens, hence the loop.
  void skip_space() {
    while (tok_.peek().type == token_type::space) tok_.next();
  }
  // Takes the next token only when it has the type wanted, so that a failed selector leaves a '{'
  // for the recovery to find.
  bool take(token_type type, token *out) {
    if (tok_.peek().type != type) return false;
    *out = tok_.next();
    return true;
  }
  // Skips one component: a token, or a whole (), [] or {} group with what it holds.
  void skip_component();
  void skip_at_rule();
  void skip_to_block_end();
  bool selector_group(selector **out);
  bool one_selector(selector **out);
  bool compound_selector(compound *c, uint32_t *specificity);
  void declaration_block(rule *r);
  bool declaration(CRDeclaration **out);

  tokenizer &tok_;
  CRStyleSheet &sheet_;
  // Set by a bad selector or declaration and not cleared again; skipped at-rules leave it alone.
  bool errors_ = false;
  // Counts kept rules only, so the order values have no gaps.
  size_t order_ = 0;
};

// A closer that does not fit the innermost open group is passed over: in "( ] )" the ']' is
// ignored and the ')' ends the group. At the end of the input this returns without progress, so a
// caller that loops must test for the end itself.
void parser::skip_component() {
  token t = tok_.next();
  token_type close;
  switch (t.type) {
    case token_type::lparen:
    case token_type::function: close = token_type::rparen; break;
    case token_type::lbracket: close = token_type::rbracket; break;
    case token_type::lbrace: close = token_type::rbrace; break;
    default: return;
  }
  // Groups nest; an iterative walk keeps hostile nesting off the stack.
  token_type stack[64];
  // The first 64 open groups are matched by kind, deeper ones only counted. With 66 open, the next
  // two closers of any kind bring overflow back to 0, and matching by kind resumes with the 64th.
  size_t depth = 0, overflow = 0;
  stack[depth++] = close;
  while (depth > 0) {
    t = tok_.next();
    if (t.type == token_type::end) return;
    token_type want = token_type::end;
    if (t.type == token_type::lparen || t.type == token_type::function) want = token_type::rparen;
    else if (t.type == token_type::lbracket) want = token_type::rbracket;
    else if (t.type == token_type::lbrace) want = token_type::rbrace;
    if (want != token_type::end) {
      if (depth < 64) stack[depth++] = want;
      else overflow++;
    } else if (overflow > 0 &&
               (t.type == token_type::rparen || t.type == token_type::rbracket || t.type == token_type::rbrace)) {
      overflow--;
    } else if (t.type == stack[depth - 1]) {
      depth--;
    }
  }
}

// An at-rule runs to its ';' or to the end of its block.
void parser::skip_at_rule() {
  tok_.next();
  for (;;) {
    token_type type = tok_.peek().type;
    if (type == token_type::end) return;
    if (type == token_type::semicolon) {
      tok_.next();
      return;
    }
    if (type == token_type::lbrace) {
      skip_component();
      return;
    }
    // Groups go as a whole, so a ';' inside parentheses does not end the at-rule.
    skip_component();
  }
}

// A statement that went wrong: up to and over the end of its block.
void parser::skip_to_block_end() {
  for (;;) {
    token_type type = tok_.peek().type;
    if (type == token_type::end) return;
    if (type == token_type::lbrace) {
      skip_component();
      return;
    }
    // Unlike in an at-rule, a ';' does not stop the skip: for "a ; b { } c { }" everything through
    // the first block is lost and parsing resumes at c.
    skip_component();
  }
}

bool parser::stylesheet() {
  for (;;) {
    const token &t = tok_.peek();
    // Must come before the switch: after a failed allocation the tokenizer reports the end, which
    // would otherwise pass for a complete sheet.
    if (sheet_.mem.failed()) return false;
    switch (t.type) {
      case token_type::end: return !errors_;
      case token_type::space:
      case token_type::cdo:
      case token_type::cdc: tok_.next(); break;
      case token_type::atkeyword: skip_at_rule(); break;
      default: {
        // Made before its selectors are known to be good. After an error it stays unlinked in the
        // arena and goes with the sheet.
        rule *r = sheet_.mem.make<rule>();
        if (r == nullptr) return false;
        if (!selector_group(&r->selectors)) {
          errors_ = true;
          skip_to_block_end();
          break;
        }
        declaration_block(r);
        // A block cut short by lack of memory looks like one closed by the end of the input, so
        // ask again before linking the rule.
        if (sheet_.mem.failed()) return false;
        r->order = order_++;
        // Linking at the head needs no tail pointer but leaves the newest rule first;
        // cr_om_parser_parse_buf() turns the list round.
        r->next = sheet_.rules;
        sheet_.rules = r;
        break;
      }
    }
  }
}

// Selectors separated by commas up to the block's '{'; one bad selector spoils the group.
bool parser::selector_group(selector **out) {
  // The tail pointer keeps the selectors in source order. The caller's pointer is written only on
  // success.
  selector *first = nullptr, **tail = &first;
  for (;;) {
    skip_space();
    selector *s;
    if (!one_selector(&s)) return false;
    *tail = s;
    tail = &s->next;
    skip_space();
    const token &t = tok_.peek();
    if (t.type == token_type::lbrace) break;
    // After a comma another selector is required: "a, {" fails in the next round because no
    // compound is found there.
    if (!is_delim(t, ',')) return false;
    tok_.next();
  }
  *out = first;
  return true;
}

// Links the compounds from right to left, with last as the rightmost. "ul > li" gives li with left
// = child, index 1 and prev pointing at ul, whose index is 0.
bool parser::one_selector(selector **out) {
  selector *s = sheet_.mem.make<selector>();
  if (s == nullptr) return false;
  uint32_t a = 0, b = 0, c = 0;
  compound *prev = nullptr;
  combinator comb = combinator::descendant;
  for (;;) {
    compound *part = sheet_.mem.make<compound>();
    if (part == nullptr) return false;
    uint32_t spec = 0;
    if (!compound_selector(part, &spec)) return false;
    // Each compound returns its counts packed in three 10-bit fields, which are summed apart.
    // "p.note > b" adds (0,1,1) and (0,0,1) to (0,1,2), packed as 1 << 10 | 2 = 1026.
    a += spec >> 20;
    b += spec >> 10 & kSpecificityField;
    c += spec & kSpecificityField;
    part->prev = prev;
    // comb was read after the previous compound, so it describes the link to the left. The first
    // compound keeps the default, which has no meaning while prev is null.
    part->left = comb;
    part->index = prev != nullptr ? prev->index + 1 : 0;
    prev = part;
    // What follows: the end, or a combinator and another compound.
    bool space = tok_.peek().type == token_type::space;
    // White space is a combinator only when another compound follows directly; next to '>' or
    // before '{' it says nothing. So its presence is noted, then skipped, before deciding.
    skip_space();
    const token &t = tok_.peek();
    if (t.type == token_type::lbrace || is_delim(t, ',')) break;
    if (is_delim(t, '>') || is_delim(t, '+') || is_delim(t, '~')) {
      comb = t.delim == '>' ? combinator::child : combinator::sibling;
      tok_.next();
      skip_space();
    } else if (space) {
      comb = combinator::descendant;
    } else {
      return false;
    }
  }
  // Without the clamp a large count would carry into the next field: 1024 classes would weigh the
  // same as one id.
  auto clamp = [](uint32_t v) { return v > kSpecificityField ? kSpecificityField : v; };
  s->last = prev;
  s->specificity = clamp(a) << 20 | clamp(b) << 10 | clamp(c);
  *out = s;
  return true;
}

// A type or universal selector, then ids, classes, attribute tests and pseudo-classes.
bool parser::compound_selector(compound *part, uint32_t *specificity) {
  uint32_t a = 0, b = 0, c = 0;
  bool any = false;
  // A reference into the tokenizer's lookahead, so its text is taken before next(). The text
  // itself lies in the arena and outlives the token.
  const token &first = tok_.peek();
  if (first.type == token_type::ident) {
    part->element = first.text;
    tok_.next();
    c++;
    any = true;
  } else if (is_delim(first, '*')) {
    tok_.next();
    any = true;
  }
  for (;;) {
    // A copy, because the peeks further down refill the lookahead that a reference would show.
    token t = tok_.peek();
    if (t.type == token_type::hash) {
      tok_.next();
      // The id still counts towards specificity, but its name is not kept. Returning false instead
      // would throw away the other selectors of the group too.
      part->impossible = true;
      a++;
    } else if (is_delim(t, '.')) {
      tok_.next();
      token name;
      if (!take(token_type::ident, &name)) return false;
      auto *ct = sheet_.mem.make<class_test>();
      if (ct == nullptr) return false;
      ct->name = name.text;
      ct->next = part->classes;
      part->classes = ct;
      b++;
    } else if (t.type == token_type::lbracket) {
      tok_.next();
      skip_space();
      token name;
      if (!take(token_type::ident, &name)) return false;
      skip_space();
      auto *at = sheet_.mem.make<attr_test>();
      if (at == nullptr) return false;
      at->name = name.text;
      at->op = attr_op::exists;
      token op = tok_.peek();
      if (is_delim(op, '=')) at->op = attr_op::equals;
      else if (op.type == token_type::includes) at->op = attr_op::includes;
      else if (op.type == token_type::dashmatch) at->op = attr_op::dashmatch;
      else if (op.type != token_type::rbracket) return false;
      // Takes the operator, or the ']' when the test is for existence only.
      tok_.next();
      if (at->op != attr_op::exists) {
        skip_space();
        token value;
        // A take() that fails consumes nothing, so the string can be tried after the identifier.
        if (!take(token_type::ident, &value) && !take(token_type::string, &value)) return false;
        at->value = value.text;
        skip_space();
        if (!take(token_type::rbracket, &value)) return false;
      }
      at->next = part->attrs;
      part->attrs = at;
      b++;
    } else if (t.type == token_type::colon) {
      tok_.next();
      bool element = tok_.peek().type == token_type::colon;
      if (element) tok_.next();
      token name;
      // Inside the parentheses only one optional identifier is accepted: ":lang(en)" parses, while
      // ":nth-child(2)" fails the whole group.
      if (take(token_type::function, &name)) {
        skip_space();
        token arg;
        if (take(token_type::ident, &arg)) skip_space();
        if (!take(token_type::rparen, &arg)) return false;
      } else if (!take(token_type::ident, &name)) {
        return false;
      }
      // These four may be written with a single colon and still count as elements: "p:before"
      // weighs (0,0,2), but "p:hover" weighs (0,1,1).
      static const char *const kOldPseudoElements[] = {"first-line", "first-letter", "before", "after"};
      bool old_element = false;
      for (const char *pe : kOldPseudoElements) old_element |= equal_ignoring_case(name.text, pe);
      if (element || old_element) c++;
      else b++;
      part->impossible = true;
    } else {
      break;
    }
    any = true;
  }
  *specificity = (a > kSpecificityField ? kSpecificityField : a) << 20 |
                 (b > kSpecificityField ? kSpecificityField : b) << 10 |
                 (c > kSpecificityField ? kSpecificityField : c);
  return any;
}

// Relies on selector_group() having stopped at a '{', which is taken unchecked. The end of the
// input closes an open block without an error.
void parser::declaration_block(rule *r) {
  tok_.next();  // the '{'
  CRDeclaration **tail = &r->declarations;
  for (;;) {
    skip_space();
    token_type type = tok_.peek().type;
    if (type == token_type::end) return;
    if (type == token_type::rbrace) {
      tok_.next();
      return;
    }
    if (type == token_type::semicolon) {
      tok_.next();
      continue;
    }
    CRDeclaration *d = nullptr;
    if (!declaration(&d)) {
      errors_ = true;
      // Skip to the declaration's end; a '}' is left to close the block.
      for (;;) {
        type = tok_.peek().type;
        if (type == token_type::end || type == token_type::rbrace) break;
        if (type == token_type::semicolon) {
          tok_.next();
          break;
        }
        // Whole groups are skipped, so a ';' or '}' inside brackets does not end the bad
        // declaration early.
        skip_component();
      }
      continue;
    }
    // Null here means a well-formed declaration of an unknown property: neither linked nor
    // counted, and no error.
    if (d != nullptr) {
      *tail = d;
      tail = &d->next;
      sheet_.declarations++;
    }
  }
}

// One "property: value [!important]". True with a null result for a valid declaration of a property
// that is not kept.
bool parser::declaration(CRDeclaration **out) {
  // The result is built in a local and copied to the arena only once all checks have passed, so a
  // rejected declaration allocates no CRDeclaration.
  token name = tok_.next();
  if (name.type != token_type::ident) return false;
  skip_space();
  if (tok_.next().type != token_type::colon) return false;
  skip_space();

  struct property_name {
    const char *name;
    property prop;
  };
  static const property_name kProperties[] = {{"color", property::color},
                                              {"background-color", property::background_color},
                                              {"font-weight", property::font_weight},
                                              {"font-style", property::font_style},
                                              {"text-decoration", property::text_decoration}};
  // Stays null for a property outside the table. Its value is then only checked for form.
  const property_name *known = nullptr;
  for (const auto &p : kProperties)
    if (equal_ignoring_case(name.text, p.name)) known = &p;

  CRDeclaration d = {};
  bool valid = true;
  bool empty = true;
  const token &first = tok_.peek();
  if (first.type == token_type::ident && equal_ignoring_case(first.text, "inherit")) {
    tok_.next();
    // The value has a separate field for each kind of property. All are set here because this
    // branch does not look at which property it is; prop later tells which one counts.
    d.value.rgb.kind = CR_COLOR_INHERIT;
    d.value.weight = CR_WEIGHT_INHERIT;
    d.value.style = CR_FONT_STYLE_INHERIT;
    d.value.decoration = CR_TEXT_DECORATION_INHERIT;
    empty = false;
  } else if (known != nullptr) {
    // A missing value leaves the ';' or '}' to the recovery.
    token_type type = first.type;
    if (type == token_type::semicolon || type == token_type::rbrace || type == token_type::end) return false;
    empty = false;
    switch (known->prop) {
      case property::color:
      case property::background_color: valid = parse_color(tok_, &d.value.rgb); break;
      case property::font_weight: {
        // The range test comes before the casts to int, so a huge number is never converted. 400
        // becomes CR_WEIGHT_100 + 3, which needs the hundreds to be consecutive in CRFontWeight;
        // 450 fails the remainder test and 400.0 is not an integer token.
        token v = tok_.next();
        bool ident = v.type == token_type::ident;
        if (ident && equal_ignoring_case(v.text, "normal")) d.value.weight = CR_WEIGHT_NORMAL;
        else if (ident && equal_ignoring_case(v.text, "bold")) d.value.weight = CR_WEIGHT_BOLD;
        else if (ident && equal_ignoring_case(v.text, "bolder")) d.value.weight = CR_WEIGHT_BOLDER;
        else if (ident && equal_ignoring_case(v.text, "lighter")) d.value.weight = CR_WEIGHT_LIGHTER;
        else if (v.type == token_type::number && v.integer && v.number >= 100 && v.number <= 900 &&
                 static_cast<int>(v.number) % 100 == 0)
          d.value.weight = static_cast<CRFontWeight>(CR_WEIGHT_100 + static_cast<int>(v.number) / 100 - 1);
        else valid = false;
        break;
      }
      case property::font_style: {
        token v = tok_.next();
        if (v.type != token_type::ident) valid = false;
        else if (equal_ignoring_case(v.text, "normal")) d.value.style = CR_FONT_STYLE_NORMAL;
        else if (equal_ignoring_case(v.text, "italic")) d.value.style = CR_FONT_STYLE_ITALIC;
        else if (equal_ignoring_case(v.text, "oblique")) d.value.style = CR_FONT_STYLE_OBLIQUE;
        else valid = false;
        break;
      }
      case property::text_decoration: {
        token v = tok_.next();
        static const struct {
          const char *name;
          CRTextDecoration value;
        } kDecorations[] = {{"none", CR_TEXT_DECORATION_NONE},
                            {"underline", CR_TEXT_DECORATION_UNDERLINE},
                            {"overline", CR_TEXT_DECORATION_OVERLINE},
                            {"line-through", CR_TEXT_DECORATION_LINE_THROUGH},
                            {"blink", CR_TEXT_DECORATION_BLINK}};
        // Exactly one keyword is read. A second one, as in "underline blink", is left for the
        // check of the declaration's end, which refuses it.
        valid = false;
        if (v.type == token_type::ident)
          for (const auto &k : kDecorations)
            if (equal_ignoring_case(v.text, k.name)) {
              d.value.decoration = k.value;
              valid = true;
            }
        break;
      }
    }
  } else {
    // Another property: any value will do, as long as it is well formed.
    for (;;) {
      token_type type = tok_.peek().type;
      if (type == token_type::end || type == token_type::semicolon || type == token_type::rbrace) break;
      if (is_delim(tok_.peek(), '!')) break;
      // A closer seen here has no opener, since skip_component() takes groups together with their
      // closers.
      if (type == token_type::bad_string || type == token_type::rparen || type == token_type::rbracket) return false;
      empty = false;
      skip_component();
    }
  }
  // empty catches an unknown property without a value, as in "foo: ;" or "foo: !important".
  if (!valid || empty) return false;
  skip_space();
  if (is_delim(tok_.peek(), '!')) {
    tok_.next();
    skip_space();
    token imp = tok_.next();
    if (imp.type != token_type::ident || !equal_ignoring_case(imp.text, "important")) return false;
    d.important = true;
    skip_space();
  }
  // Whatever is left after the value makes the declaration bad: "font-style: italic bold" stops
  // here at bold. The terminator is only peeked at, as declaration_block() handles it.
  token_type end = tok_.peek().type;
  if (end != token_type::semicolon && end != token_type::rbrace && end != token_type::end) return false;
  if (known == nullptr) return true;
  d.prop = known->prop;
  CRDeclaration *kept = sheet_.mem.make<CRDeclaration>();
  if (kept == nullptr) return false;
  *kept = d;
  kept->next = nullptr;
  *out = kept;
  return true;
}

// The tokenizer takes any byte from 0x80 up as part of a name without looking further, so
// malformed sequences have to be refused before it runs.
bool is_utf8(const char *s, size_t n) {
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      i++;
      continue;
    }
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 only values
    // past 0x10FFFF.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    // Compared by subtraction so that a sequence cut off by the end of the buffer is refused
    // before its missing bytes are read.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; k++) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Refuses what the lead byte alone cannot: E0 80 80 decodes to 0 and is overlong, ED A0 80
    // gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

// Folds ASCII letters only, whatever the locale; other bytes must match exactly. Both strings must
// be NUL-terminated, and a shorter one differs at its NUL.
bool equal_ignoring_case(const char *a, const char *b) {
  for (;; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace css

// The caller owns the sheet and releases it with cr_stylesheet_destroy(). Names are copied to the
// arena, so data may be freed after the call. Empty input gives a sheet without rules, not null.
CRStyleSheet *cr_om_parser_parse_buf(const char *data, size_t len) {
  if (!css::is_utf8(data, len)) return nullptr;
  auto *sheet = static_cast<CRStyleSheet *>(malloc(sizeof(CRStyleSheet)));
  if (sheet == nullptr) return nullptr;
  new (sheet) CRStyleSheet();
  css::tokenizer tok(data, len, sheet->mem);
  css::parser p(tok, *sheet);
  bool clean = p.stylesheet();
  // Rules were gathered newest first.
  css::rule *in_order = nullptr;
  // Moves each rule from the head of one list to the head of the other, which restores source
  // order without allocating.
  while (sheet->rules != nullptr) {
    css::rule *r = sheet->rules;
    sheet->rules = r->next;
    r->next = in_order;
    in_order = r;
  }
  sheet->rules = in_order;
  // Errors alone do not lose the sheet; it is given up only when nothing parsed besides them. Lack
  // of memory always gives it up, as the rules may be incomplete.
  if (sheet->mem.failed() || (!clean && sheet->rules == nullptr)) {
    cr_stylesheet_destroy(sheet);
    return nullptr;
  }
  return sheet;
}

CRStyleSheet *cr_om_parser_simply_parse_file(const char *path) {
  FILE *f = suite::fopen_regular_file(path, "rb");
  if (f == nullptr) return nullptr;
  size_t cap = 4096, len = 0;
  char *data = static_cast<char *>(malloc(cap));
  bool ok = data != nullptr;
  while (ok) {
    // Growing before the read keeps the requested size above zero. A read of zero bytes would
    // return 0 and be taken for the end of the file.
    if (len == cap) {
      // A failed realloc leaves the old buffer in place, so data is overwritten only on success
      // and freed at the end either way.
      char *grown = cap <= SIZE_MAX / 2 ? static_cast<char *>(realloc(data, cap * 2)) : nullptr;
      if (grown == nullptr) {
        ok = false;
        break;
      }
      data = grown;
      cap *= 2;
    }
    size_t n = fread(data + len, 1, cap - len, f);
    len += n;
    if (n == 0) {
      // A count of 0 means the end or a read error; after an error the part already read is not
      // parsed.
      ok = !ferror(f);
      break;
    }
  }
  fclose(f);
  CRStyleSheet *sheet = ok ? cr_om_parser_parse_buf(data, len) : nullptr;
  free(data);
  return sheet;
}

void cr_stylesheet_destroy(CRStyleSheet *sheet) {
  if (sheet == nullptr) return;
  // The sheet came from malloc and placement new, so it needs an explicit destructor call, which
  // frees the arena, and then free().
  sheet->~CRStyleSheet();
  free(sheet);
}

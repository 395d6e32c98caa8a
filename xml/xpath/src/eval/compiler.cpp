// The XPath 1.0 compiler: a recursive-descent reader of the expression grammar that appends steps to
// the compiled expression, children before their parent. Nesting is bounded so that neither this
// reader nor the evaluator can run out of machine stack.
#include <cmath>

#include "eval/eval_internal.h"
#include "quorle/chartables.h"

using quorle::xpath::is_blank;

namespace {

// Once the exponent read so far reaches this, number() drops further digits. The largest value it
// can hold is therefore 999999 * 10 + 9 = 9999999, which fits an int.
constexpr int MAX_NUMBER_EXPONENT = 1000000;

struct AxisName {
  const char *name;
  xmlXPathAxisVal axis;
};

constexpr AxisName AXIS_NAMES[] = {
    {"ancestor", AXIS_ANCESTOR},
    {"ancestor-or-self", AXIS_ANCESTOR_OR_SELF},
    {"attribute", AXIS_ATTRIBUTE},
    {"child", AXIS_CHILD},
    {"descendant", AXIS_DESCENDANT},
    {"descendant-or-self", AXIS_DESCENDANT_OR_SELF},
    {"following", AXIS_FOLLOWING},
    {"following-sibling", AXIS_FOLLOWING_SIBLING},
    {"namespace", AXIS_NAMESPACE},
    {"parent", AXIS_PARENT},
    {"preceding", AXIS_PRECEDING},
    {"preceding-sibling", AXIS_PRECEDING_SIBLING},
    {"self", AXIS_SELF},
};

// Returns 0 when the word is no axis name, and step() relies on that to take it as an element
// name. Whole names are compared, so the order of the table does not matter.
int axis_of(const xmlChar *name) {
  for (const AxisName &a : AXIS_NAMES)
    if (xmlStrEqual(name, BAD_CAST a.name)) return a.axis;
  return 0;
}

bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return xmlIsBaseChar(static_cast<unsigned>(c)) || xmlIsIdeographic(static_cast<unsigned>(c)); }
bool is_name_char(int c) {
  return is_letter(c) || xmlIsDigit(static_cast<unsigned>(c)) || c == '.' || c == '-' || c == '_' ||
         xmlIsCombining(static_cast<unsigned>(c)) || xmlIsExtender(static_cast<unsigned>(c));
}
// Leaves out the surrogates 0xD800 to 0xDFFF, 0xFFFE, 0xFFFF and the control characters other than
// tab, line feed and carriage return. Zero is left out too.
bool is_xml_char(int c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes the UTF-8 character at p without reporting: its value and byte length, or length 0 when
// the bytes are not a character of XML.
int peek_char(const xmlChar *p, int *len) {
  int c = p[0];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  *len = 0;
  // The bytes are tested one after another, and a terminating zero fails the continuation test, so
  // the later bytes of a cut-off sequence are never read.
  if ((p[1] & 0xC0) != 0x80) return 0;
  int val;
  int n;
  if ((c & 0xE0) == 0xE0) {
    if ((p[2] & 0xC0) != 0x80) return 0;
    if ((c & 0xF0) == 0xF0) {
      if ((c & 0xF8) != 0xF0 || (p[3] & 0xC0) != 0x80) return 0;
      val = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      n = 4;
    } else {
      // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      val = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      n = 3;
    }
  } else {
    val = ((c & 0x1F) << 6) | (p[1] & 0x3F);
    n = 2;
  }
  if (!is_xml_char(val)) return 0;
  *len = n;
  return val;
}

// The reader of one expression text into the parser context's compiled expression.
class Compiler {
 public:
  // The compiled expression is taken from the context once, here, so it must be set before the
  // reader is built and must not be replaced while the reader runs.
  explicit Compiler(xmlXPathParserContextPtr ctxt) : ctxt_(ctxt), comp_(ctxt->comp) {}

  void expr(bool sort);
  void step();
  void relative_location_path();

 private:
  int cur() const { return *ctxt_->cursor; }
  // Safe to look ahead only when the bytes before n are known not to be the terminator. The
  // callers match next(1) before they read next(2).
  int next(int n) const { return ctxt_->cursor[n]; }
  // Does no bounds check: call it only for bytes already matched, or the cursor can pass the
  // terminator.
  void skip(int n) { ctxt_->cursor += n; }
  void skip_blanks() {
    while (is_blank(*ctxt_->cursor)) ctxt_->cursor++;
  }
  bool failed() const { return ctxt_->error != XPATH_EXPRESSION_OK; }
  void error(int code) { xmlXPathErr(ctxt_, code); }
  // The step appended last, which stands for the result of whatever was just parsed. The grammar
  // methods pass operands to each other through it, and -1 means there is no input yet.
  int last() const { return comp_->rootStep; }

  // Appends a step; a step that cannot be appended fails the compile.
  int add(int ch1, int ch2, xmlXPathOp op, int a = 0, int b = 0, int c = 0, void *ra = nullptr, void *rb = nullptr) {
    // The operands are given up here whatever the outcome. On failure they are already freed, and
    // on success names may have been swapped for the dictionary's copies, so callers must not read
    // or free them afterwards.
    int index = xmlXPathCompExprAdd(comp_, ch1, ch2, op, a, b, c, ra, rb);
    if (index < 0) error(XPATH_MEMORY_ERROR);
    return index;
  }
  // The step that '//' stands for, descendant-or-self::node(), applied to the current result. It
  // can fail, so callers test failed() before they go on.
  void add_descendant_or_self() {
    add(last(), -1, XPATH_OP_COLLECT, AXIS_DESCENDANT_OR_SELF, NODE_TEST_TYPE, NODE_TYPE_NODE);
  }

  void and_expr();
  void equality_expr();
  void relational_expr();
  void additive_expr();
  void multiplicative_expr();
  void unary_expr();
  void union_expr();
  void path_expr();
  void filter_expr();
  void primary_expr();
  void location_path();
  void number();
  void literal();
  void variable_reference();
  void function_call();
  void predicate(bool filter);
  xmlChar *node_test(int *test, int *type, xmlChar **prefix, xmlChar *name);
  xmlChar *parse_literal();
  void parse_qname(xmlChar **prefix, xmlChar **name);
  bool name_is_function_call();

  xmlXPathParserContextPtr ctxt_;
  xmlXPathCompExprPtr comp_;
  // Number of expr() calls now active. It grows through parentheses, function arguments,
  // predicates and range-to, but not through long chains of operators or steps, which
  // within_nesting_bound() measures afterwards.
  int depth_ = 0;
};

// Entry of the grammar and its lowest precedence level. Each level parses its operands with the
// next tighter one, so 1+2*3 gives steps 0, 1 and 2 for the numbers, then MULT(1,2) as step 3 and
// PLUS(0,3) as step 4. With sort set, SORT(4) follows as step 5.
void Compiler::expr(bool sort) {
  if (++depth_ > XPATH_MAX_NESTING) {
    error(XPATH_EXPR_ERROR);
    depth_--;
    return;
  }
  and_expr();
  skip_blanks();
  while (!failed() && cur() == 'o' && next(1) == 'r') {
    // The left operand has to be saved now, because parsing the right one moves rootStep. The
    // other binary levels do the same.
    int op1 = last();
    skip(2);
    skip_blanks();
    and_expr();
    // Leaves the loop and does not return, so that depth_ is still lowered below.
    if (failed()) break;
    add(op1, last(), XPATH_OP_OR);
    skip_blanks();
  }
  // A lone number or string holds no nodes to order, so it gets no sort step.
  if (!failed() && sort && last() >= 0 && comp_->steps[last()].op != XPATH_OP_ELEM) add(last(), -1, XPATH_OP_SORT);
  depth_--;
}

void Compiler::and_expr() {
  equality_expr();
  skip_blanks();
  while (!failed() && cur() == 'a' && next(1) == 'n' && next(2) == 'd') {
    int op1 = last();
    skip(3);
    skip_blanks();
    equality_expr();
    if (failed()) return;
    add(op1, last(), XPATH_OP_AND);
    skip_blanks();
  }
}

void Compiler::equality_expr() {
  relational_expr();
  skip_blanks();
  while (!failed() && (cur() == '=' || (cur() == '!' && next(1) == '='))) {
    int op1 = last();
    // Kept in the step: 1 for '=', 0 for '!='.
    int eq = cur() == '=';
    skip(eq ? 1 : 2);
    skip_blanks();
    relational_expr();
    if (failed()) return;
    add(op1, last(), XPATH_OP_EQUAL, eq);
    skip_blanks();
  }
}

void Compiler::relational_expr() {
  additive_expr();
  skip_blanks();
  while (!failed() && (cur() == '<' || cur() == '>')) {
    int op1 = last();
    int inf = cur() == '<';
    // Looks past the sign for '='. For "<=" the step gets inf 1 and strict 0, for ">" it gets 0
    // and 1.
    int strict = next(1) != '=';
    skip(strict ? 1 : 2);
    skip_blanks();
    additive_expr();
    if (failed()) return;
    add(op1, last(), XPATH_OP_CMP, inf, strict);
    skip_blanks();
  }
}

void Compiler::additive_expr() {
  multiplicative_expr();
  skip_blanks();
  while (!failed() && (cur() == '+' || cur() == '-')) {
    int op1 = last();
    // 1 adds and 0 subtracts. unary_expr() uses 2 and 3 in the same field of the same operation.
    int plus = cur() == '+';
    skip(1);
    skip_blanks();
    multiplicative_expr();
    if (failed()) return;
    add(op1, last(), XPATH_OP_PLUS, plus);
    skip_blanks();
  }
}

void Compiler::multiplicative_expr() {
  unary_expr();
  skip_blanks();
  while (!failed()) {
    int kind;
    // An operand has just ended here, so '*' can only mean multiplication. A '*' that begins an
    // operand is read as a name test by path_expr().
    if (cur() == '*') {
      kind = 0;
      skip(1);
    } else if (cur() == 'd' && next(1) == 'i' && next(2) == 'v') {
      kind = 1;
      skip(3);
    } else if (cur() == 'm' && next(1) == 'o' && next(2) == 'd') {
      kind = 2;
      skip(3);
    } else {
      break;
    }
    int op1 = last();
    skip_blanks();
    unary_expr();
    if (failed()) return;
    add(op1, last(), XPATH_OP_MULT, kind);
    skip_blanks();
  }
}

void Compiler::unary_expr() {
  skip_blanks();
  int minus = 0;
  while (cur() == '-') {
    minus++;
    skip(1);
    skip_blanks();
  }
  union_expr();
  if (failed()) return;
  // Signs are folded into one step: an odd number gives 2, so ---x is the same as -x, and an even
  // number gives 3. Without a sign no step is added.
  if (minus > 0) add(last(), -1, XPATH_OP_PLUS, minus % 2 == 1 ? 2 : 3);
}

void Compiler::union_expr() {
  path_expr();
  skip_blanks();
  while (!failed() && cur() == '|') {
    int op1 = last();
    skip(1);
    skip_blanks();
    path_expr();
    if (failed()) return;
    // Unions group to the left: a|b|c becomes UNION(UNION(a,b),c).
    add(op1, last(), XPATH_OP_UNION);
    skip_blanks();
  }
}

// Scans the name at the cursor without moving it: true when it is a function call, false when it
// starts a location path; error 7 when there is no name.
bool Compiler::name_is_function_call() {
  const xmlChar *p = ctxt_->cursor;
  int len;
  int c = peek_char(p, &len);
  // A zero byte is neither a letter nor one of the accepted signs, so empty text or a missing
  // operand, as in "1+", ends in this error.
  if (len == 0 || c == ' ' || c == '>' || c == '/' || (!is_letter(c) && c != '_' && c != ':')) {
    error(XPATH_EXPR_ERROR);
    return false;
  }
  const xmlChar *start = p;
  while (len > 0 && c != ' ' && c != '>' && c != '/' && (is_name_char(c) || c == ':')) {
    p += len;
    c = peek_char(p, &len);
  }
  // A double colon marks an axis, so child::a is a path. A single colon is only a prefix, so p:f(
  // can still be a call.
  for (const xmlChar *q = start; q + 1 < p; q++)
    if (q[0] == ':' && q[1] == ':') return false;
  const xmlChar *behind = p;
  while (is_blank(*behind)) behind++;
  // Blanks may stand between a function name and its parenthesis, so they are passed over before
  // the test.
  if (*behind != '(') return false;
  xmlChar *name = xmlStrndup(start, static_cast<int>(p - start));
  if (name == nullptr) {
    error(XPATH_MEMORY_ERROR);
    return false;
  }
  // node(), text() and the like look like calls but are node tests, and so belong to a location
  // path.
  bool node_type = xmlXPathIsNodeType(name);
  xmlFree(name);
  return !node_type;
}

void Compiler::path_expr() {
  skip_blanks();
  int c = cur();
  bool location = false;
  // A dot counts as a number only with a digit behind it: .5 goes to filter_expr(), while . and ..
  // go to location_path().
  if (c == '$' || c == '(' || c == '\'' || c == '"' || is_ascii_digit(c) || (c == '.' && is_ascii_digit(next(1)))) {
    location = false;
  } else if (c == '*' || c == '@' || c == '/' || c == '.') {
    location = true;
  } else {
    location = !name_is_function_call();
    if (failed()) return;
  }
  if (location) {
    // The starting step of the path, the root or the context node. It takes no children, so the
    // path does not pick up the result of an operand parsed before it.
    add(-1, -1, cur() == '/' ? XPATH_OP_ROOT : XPATH_OP_NODE);
    if (failed()) return;
    location_path();
    return;
  }
  filter_expr();
  if (failed()) return;
  skip_blanks();
  // Both slashes are consumed here because a RESET step has to come between the descendant step
  // and the rest of the path. A single slash is left for relative_location_path() to consume.
  if (cur() == '/' && next(1) == '/') {
    skip(2);
    skip_blanks();
    add_descendant_or_self();
    if (failed()) return;
    add(last(), -1, XPATH_OP_RESET, 1);
    if (failed()) return;
    relative_location_path();
  } else if (cur() == '/') {
    relative_location_path();
  }
}

// Expects the ROOT or NODE step from path_expr() to be the current result already. The steps of
// the path are chained onto it.
void Compiler::location_path() {
  if (cur() != '/') {
    relative_location_path();
    return;
  }
  while (!failed() && cur() == '/') {
    if (next(1) == '/') {
      skip(2);
      skip_blanks();
      add_descendant_or_self();
      if (failed()) return;
      relative_location_path();
    } else {
      skip(1);
      skip_blanks();
      // A step may follow; '/' alone selects the root. Bytes from 0x80 start non-ASCII names.
      int c = cur();
      if (is_ascii_letter(c) || c == '_' || c == '.' || c == '@' || c == '*' || c >= 0x80) relative_location_path();
    }
  }
}

void Compiler::relative_location_path() {
  skip_blanks();
  // Reached with a slash when the path follows a filter expression, as in (a)/b, where path_expr()
  // leaves the slash at the cursor.
  if (cur() == '/' && next(1) == '/') {
    skip(2);
    skip_blanks();
    add_descendant_or_self();
  } else if (cur() == '/') {
    skip(1);
    skip_blanks();
  }
  if (failed()) return;
  // Each step takes the current result as its first child, so a/b becomes COLLECT b over COLLECT a
  // over NODE.
  step();
  skip_blanks();
  while (!failed() && cur() == '/') {
    if (next(1) == '/') {
      skip(2);
      skip_blanks();
      add_descendant_or_self();
      if (failed()) return;
    } else {
      skip(1);
      skip_blanks();
    }
    step();
    skip_blanks();
  }
}

void Compiler::filter_expr() {
  primary_expr();
  if (failed()) return;
  skip_blanks();
  while (!failed() && cur() == '[') {
    // Predicates apply from left to right: in (x)[1][2] the second FILTER has the first one as its
    // input.
    predicate(true);
    skip_blanks();
  }
}

void Compiler::primary_expr() {
  skip_blanks();
  int c = cur();
  if (c == '$') {
    variable_reference();
  } else if (c == '(') {
    skip(1);
    skip_blanks();
    // A full expression again, which is how nested parentheses raise depth_.
    expr(true);
    if (failed()) return;
    if (cur() != ')') {
      error(XPATH_EXPR_ERROR);
      return;
    }
    skip(1);
    skip_blanks();
  } else if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(next(1)))) {
    number();
  } else if (c == '\'' || c == '"') {
    literal();
  } else {
    function_call();
  }
  skip_blanks();
}

void Compiler::number() {
  double value = 0;
  bool digits = false;
  while (is_ascii_digit(cur())) {
    value = value * 10 + (cur() - '0');
    digits = true;
    skip(1);
  }
  if (cur() == '.') {
    skip(1);
    // A dot needs a digit on at least one side: "5." and ".5" pass, a lone "." does not.
    if (!is_ascii_digit(cur()) && !digits) {
      error(XPATH_NUMBER_ERROR);
      return;
    }
    double mult = 1;
    while (is_ascii_digit(cur())) {
      mult /= 10;
      value += (cur() - '0') * mult;
      skip(1);
    }
  }
  if (cur() == 'e' || cur() == 'E') {
    skip(1);
    bool negative = false;
    if (cur() == '-') {
      negative = true;
      skip(1);
    } else if (cur() == '+') {
      skip(1);
    }
    int exponent = 0;
    while (is_ascii_digit(cur())) {
      // Digits past the cap are still consumed, so the cursor ends behind the whole number, but
      // they no longer change the exponent.
      if (exponent < MAX_NUMBER_EXPONENT) exponent = exponent * 10 + (cur() - '0');
      skip(1);
    }
    if (negative) exponent = -exponent;
    // Zero is left alone because pow() can overflow to infinity, and zero times infinity is not a
    // number: 0e999 stays 0.
    if (value != 0) value *= std::pow(10.0, exponent);
  }
  xmlXPathObjectPtr obj = xmlXPathCacheNewFloat(ctxt_->context, value);
  if (obj == nullptr) {
    error(XPATH_MEMORY_ERROR);
    return;
  }
  // A literal has no children: nothing below it is ever evaluated or dumped.
  add(-1, -1, XPATH_OP_ELEM, XPATH_NUMBER, 0, 0, obj);
}

// Reads a quoted literal at the cursor: its text, or null after error 2 or 3.
xmlChar *Compiler::parse_literal() {
  // Only the same quote ends the literal, so the other kind may appear inside it. There are no
  // escapes.
  int quote = cur();
  if (quote != '"' && quote != '\'') {
    error(XPATH_START_LITERAL_ERROR);
    return nullptr;
  }
  skip(1);
  const xmlChar *start = ctxt_->cursor;
  while (cur() != quote) {
    int c = cur();
    if (c == 0 || (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)) {
      error(XPATH_UNFINISHED_LITERAL_ERROR);
      return nullptr;
    }
    skip(1);
  }
  // The quotes are not part of the text. An empty literal gives an empty string, not null, so null
  // can be used to signal an error.
  xmlChar *ret = xmlStrndup(start, static_cast<int>(ctxt_->cursor - start));
  skip(1);
  if (ret == nullptr) error(XPATH_MEMORY_ERROR);
  return ret;
}

void Compiler::literal() {
  xmlChar *text = parse_literal();
  if (text == nullptr) return;
  xmlXPathObjectPtr obj = xmlXPathCacheNewString(ctxt_->context, text);
  xmlFree(text);
  if (obj == nullptr) {
    error(XPATH_MEMORY_ERROR);
    return;
  }
  add(-1, -1, XPATH_OP_ELEM, XPATH_STRING, 0, 0, obj);
}

void Compiler::parse_qname(xmlChar **prefix, xmlChar **name) {
  *prefix = nullptr;
  *name = xmlXPathParseNCName(ctxt_);
  // No blank is allowed around the colon. For "p:" the prefix is set and the name is null, so
  // callers test the name and still free the prefix.
  if (*name != nullptr && cur() == ':') {
    *prefix = *name;
    skip(1);
    *name = xmlXPathParseNCName(ctxt_);
  }
}

void Compiler::variable_reference() {
  skip(1);
  xmlChar *prefix, *name;
  parse_qname(&prefix, &name);
  if (name == nullptr) {
    xmlFree(prefix);
    error(XPATH_VARIABLE_REF_ERROR);
    return;
  }
  // Here and in function_call() the name is the first reference and the prefix the second. The
  // COLLECT step built by step() has them the other way round.
  add(-1, -1, XPATH_OP_VARIABLE, 0, 0, 0, name, prefix);
  skip_blanks();
  // The context may be null, since an expression can be compiled without one. The step is already
  // appended at this point and stays owned by the compiled expression.
  if (!failed() && ctxt_->context != nullptr && (ctxt_->context->flags & XML_XPATH_NOVAR))
    error(XPATH_UNDEF_VARIABLE_ERROR);
}

void Compiler::function_call() {
  xmlChar *prefix, *name;
  parse_qname(&prefix, &name);
  if (name == nullptr) {
    xmlFree(prefix);
    error(XPATH_EXPR_ERROR);
    return;
  }
  skip_blanks();
  if (cur() != '(') {
    xmlFree(name);
    xmlFree(prefix);
    error(XPATH_EXPR_ERROR);
    return;
  }
  skip(1);
  skip_blanks();
  // count() needs no document order of its argument.
  bool sort = !(prefix == nullptr && xmlStrEqual(name, BAD_CAST "count"));
  int nbargs = 0;
  // Cleared so that the first argument has no predecessor and a call without arguments gets no
  // child.
  comp_->rootStep = -1;
  if (cur() != ')') {
    while (cur() != 0) {
      int op1 = last();
      comp_->rootStep = -1;
      expr(sort);
      // Arguments form a chain: f(a,b) gives ARG(-1,a), then ARG(that,b), and the FUNCTION step
      // points at the last ARG. The names are still owned here, so a failure has to free them.
      if (failed() || add(op1, last(), XPATH_OP_ARG) < 0) {
        xmlFree(name);
        xmlFree(prefix);
        return;
      }
      nbargs++;
      if (cur() == ')') break;
      if (cur() != ',') {
        xmlFree(name);
        xmlFree(prefix);
        error(XPATH_EXPR_ERROR);
        return;
      }
      skip(1);
      skip_blanks();
    }
  }
  // The text may end inside the call: "count(" is not an expression.
  if (cur() != ')') {
    xmlFree(name);
    xmlFree(prefix);
    error(XPATH_EXPR_ERROR);
    return;
  }
  // No freeing on failure, unlike the exits above, because the names were handed over with the
  // call.
  if (add(last(), -1, XPATH_OP_FUNCTION, nbargs, 0, 0, name, prefix) < 0) return;
  skip(1);
  skip_blanks();
}

void Compiler::predicate(bool filter) {
  skip_blanks();
  if (cur() != '[') {
    error(XPATH_INVALID_PREDICATE_ERROR);
    return;
  }
  skip(1);
  skip_blanks();
  // The input is set aside and rootStep cleared, so that the expression in the brackets starts
  // with nothing before it. Both are joined again in the step added below.
  int op1 = last();
  comp_->rootStep = -1;
  // Only the predicate of a filter expression gets its own sort step, not that of a location step.
  expr(filter);
  if (failed()) return;
  if (cur() != ']') {
    error(XPATH_INVALID_PREDICATE_ERROR);
    return;
  }
  add(op1, last(), filter ? XPATH_OP_FILTER : XPATH_OP_PREDICATE);
  skip(1);
  skip_blanks();
}

// Reads a node test; name is a name already read by the axis check, or null. Returns the name (or
// PI target) and sets the test kind (0 on error), node type and prefix.
xmlChar *Compiler::node_test(int *test, int *type, xmlChar **prefix, xmlChar *name) {
  *test = NODE_TEST_NONE;
  *type = NODE_TYPE_NODE;
  *prefix = nullptr;
  skip_blanks();
  if (name == nullptr && cur() == '*') {
    skip(1);
    *test = NODE_TEST_ALL;
    return nullptr;
  }
  bool scanned_here = name == nullptr;
  if (name == nullptr) name = xmlXPathParseNCName(ctxt_);
  if (name == nullptr) {
    error(XPATH_EXPR_ERROR);
    return nullptr;
  }
  // Must be noted before the blanks are skipped. For a name read here, it separates a:b, where the
  // colon makes a prefix, from "a :b", where it does not.
  bool blanks = is_blank(cur());
  skip_blanks();
  if (cur() == '(') {
    skip(1);
    if (xmlStrEqual(name, BAD_CAST "comment")) {
      *type = NODE_TYPE_COMMENT;
    } else if (xmlStrEqual(name, BAD_CAST "node")) {
      *type = NODE_TYPE_NODE;
    } else if (xmlStrEqual(name, BAD_CAST "processing-instruction")) {
      *type = NODE_TYPE_PI;
    } else if (xmlStrEqual(name, BAD_CAST "text")) {
      *type = NODE_TYPE_TEXT;
    } else {
      xmlFree(name);
      error(XPATH_EXPR_ERROR);
      return nullptr;
    }
    int kind = NODE_TEST_TYPE;
    skip_blanks();
    // processing-instruction() stays a plain type test. With a literal, as in
    // processing-instruction('x'), the word is replaced by the target and the kind becomes
    // NODE_TEST_PI.
    if (*type == NODE_TYPE_PI && cur() != ')') {
      xmlFree(name);
      name = parse_literal();
      if (name == nullptr) return nullptr;
      kind = NODE_TEST_PI;
      skip_blanks();
    }
    if (cur() != ')') {
      xmlFree(name);
      error(XPATH_UNCLOSED_ERROR);
      return nullptr;
    }
    skip(1);
    *test = kind;
    // For a type test this is still the word itself, such as "text", and the caller has to take it
    // over like any other name.
    return name;
  }
  *test = NODE_TEST_NAME;
  if (cur() == ':' && !(scanned_here && blanks)) {
    skip(1);
    *prefix = name;
    if (cur() == '*') {
      skip(1);
      *test = NODE_TEST_ALL;
      return nullptr;
    }
    name = xmlXPathParseNCName(ctxt_);
    if (name == nullptr) {
      // The caller frees nothing when the kind is NODE_TEST_NONE, so the prefix has to go here.
      xmlFree(*prefix);
      *prefix = nullptr;
      *test = NODE_TEST_NONE;
      error(XPATH_EXPR_ERROR);
      return nullptr;
    }
  }
  return name;
}

void Compiler::step() {
  skip_blanks();
  if (cur() == '.' && next(1) == '.') {
    skip(2);
    skip_blanks();
    add(last(), -1, XPATH_OP_COLLECT, AXIS_PARENT, NODE_TEST_TYPE, NODE_TYPE_NODE);
    return;
  }
  // Adds no step, as the current result already is the node itself: ./a compiles to the same steps
  // as a.
  if (cur() == '.') {
    skip(1);
    skip_blanks();
    return;
  }
  xmlChar *name = nullptr;
  if (ctxt_->xpointerMode) {
    name = xmlXPathParseNCName(ctxt_);
    // Any other name is kept and used below as an axis or element name, since the cursor has
    // already moved past it.
    if (name != nullptr && xmlStrEqual(name, BAD_CAST "range-to")) {
      xmlFree(name);
      int op2 = last();
      skip_blanks();
      if (cur() != '(') {
        error(XPATH_EXPR_ERROR);
        return;
      }
      skip(1);
      skip_blanks();
      expr(true);
      if (failed()) return;
      skip_blanks();
      if (cur() != ')') {
        error(XPATH_EXPR_ERROR);
        return;
      }
      skip(1);
      int op1 = last();
      comp_->rootStep = -1;
      skip_blanks();
      while (!failed() && cur() == '[') predicate(false);
      if (!failed()) add(op2, op1, XPATH_OP_RANGETO);
      return;
    }
  }
  int axis;
  if (cur() == '*') {
    axis = AXIS_CHILD;
  } else {
    if (name == nullptr) name = xmlXPathParseNCName(ctxt_);
    if (name != nullptr) {
      axis = axis_of(name);
      if (axis != 0) {
        skip_blanks();
        if (cur() == ':' && next(1) == ':') {
          skip(2);
          xmlFree(name);
          // Cleared so that node_test() reads the real name behind the axis.
          name = nullptr;
        } else {
          // An element may be named like an axis.
          axis = AXIS_CHILD;
        }
      } else {
        axis = AXIS_CHILD;
      }
    } else if (cur() == '@') {
      skip(1);
      axis = AXIS_ATTRIBUTE;
    } else {
      axis = AXIS_CHILD;
    }
  }
  // Reading the name can itself raise an error, for instance on bytes that are not valid UTF-8.
  if (failed()) {
    xmlFree(name);
    return;
  }
  int test, type;
  xmlChar *prefix;
  name = node_test(&test, &type, &prefix, name);
  // On this path node_test() has reported the error and freed both name and prefix.
  if (test == NODE_TEST_NONE) return;
  // With this flag an unknown prefix is refused at compile time. Without it, or without a context,
  // the prefix is stored unchecked.
  if (prefix != nullptr && ctxt_->context != nullptr && (ctxt_->context->flags & XML_XPATH_CHECKNS) &&
      xmlXPathNsLookup(ctxt_->context, prefix) == nullptr) {
    xmlFree(name);
    xmlFree(prefix);
    error(XPATH_UNDEF_PREFIX_ERROR);
    return;
  }
  int op1 = last();
  // Cleared so that the predicates form a chain of their own, which becomes the second child. For
  // a[1] the steps are NODE 0, number 1, PREDICATE(-1,1) 2 and COLLECT(0,2) 3.
  comp_->rootStep = -1;
  skip_blanks();
  while (!failed() && cur() == '[') predicate(false);
  if (failed()) {
    xmlFree(name);
    xmlFree(prefix);
    return;
  }
  add(op1, last(), XPATH_OP_COLLECT, axis, test, type, prefix, name);
}

// The deepest path from a step to a leaf; steps are stored after their children.
bool within_nesting_bound(xmlXPathCompExprPtr comp) {
  if (comp->stepCount == 0) return true;
  auto *depth = static_cast<int *>(quorle::xpath::alloc_array(static_cast<size_t>(comp->stepCount), sizeof(int)));
  // Without memory the depth is unknown, so the expression is treated as too deep and the compile
  // fails.
  if (depth == nullptr) return false;
  bool ok = true;
  for (int i = 0; i < comp->stepCount && ok; i++) {
    const xmlXPathStepOp &op = comp->steps[i];
    int d = 0;
    if (op.firstChild >= 0 && op.firstChild < i) d = depth[op.firstChild];
    if (op.secondChild >= 0 && op.secondChild < i && depth[op.secondChild] > d) d = depth[op.secondChild];
    depth[i] = d + 1;
    if (depth[i] > XPATH_MAX_NESTING) ok = false;
  }
  xmlFree(depth);
  return ok;
}

// The name at the cursor by the general scan, or null; colons allowed when qualified.
xmlChar *parse_name_complex(xmlXPathParserContextPtr ctxt, bool qualified) {
  const xmlChar *start = ctxt->cursor;
  const xmlChar *p = start;
  int len;
  // xmlXPathCurrentChar() decodes at the cursor, so the loop below has to advance the cursor along
  // with p.
  int c = xmlXPathCurrentChar(ctxt, &len);
  if (len == 0) return nullptr;
  if (c == ' ' || c == '>' || c == '/' || c == '[' || c == ']' || c == '@' || c == '*') return nullptr;
  if (qualified && !is_letter(c) && c != '_' && c != ':') return nullptr;
  while (c != ' ' && c != '>' && c != '/' && (is_name_char(c) || (qualified && c == ':'))) {
    p += len;
    ctxt->cursor = p;
    c = xmlXPathCurrentChar(ctxt, &len);
    if (len == 0) {
      // A bad byte inside the name voids the whole name instead of cutting it short.
      if (ctxt->error != XPATH_EXPRESSION_OK) return nullptr;
      break;
    }
  }
  ctxt->cursor = p;
  if (p == start) return nullptr;
  xmlChar *ret = xmlStrndup(start, static_cast<int>(p - start));
  if (ret == nullptr) xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
  return ret;
}

}  // namespace

// Decodes the character at the cursor; errors 20 and 21 for bytes that are not UTF-8 or not a
// character of XML, which give 0 with length 0.
int xmlXPathCurrentChar(xmlXPathParserContextPtr ctxt, int *len) {
  const xmlChar *p = ctxt->cursor;
  int c = p[0];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  *len = 0;
  // Makes the same byte tests as peek_char(). When that function then still gives length 0, the
  // value itself must be the cause, which keeps the two errors apart.
  bool truncated = (p[1] & 0xC0) != 0x80 || ((c & 0xE0) == 0xE0 && (p[2] & 0xC0) != 0x80) ||
                   ((c & 0xF0) == 0xF0 && ((c & 0xF8) != 0xF0 || (p[3] & 0xC0) != 0x80));
  if (truncated) {
    xmlXPathErr(ctxt, XPATH_ENCODING_ERROR);
    return 0;
  }
  int n;
  int val = peek_char(p, &n);
  if (n == 0) {
    xmlXPathErr(ctxt, XPATH_INVALID_CHAR_ERROR);
    return 0;
  }
  *len = n;
  return val;
}

// Stops at the first byte that cannot continue the expression and does not treat leftover text as
// an error. The caller has to check that the cursor reached the end.
void xmlXPathCompileExpr(xmlXPathParserContextPtr ctxt, int sort) {
  Compiler compiler(ctxt);
  compiler.expr(sort != 0);
  if (ctxt->error == XPATH_EXPRESSION_OK && !within_nesting_bound(ctxt->comp)) xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
}

// Shortens //name from the root. For //a the steps are ROOT 0, descendant-or-self 1, child a 2 and
// SORT 3; step 2 is pointed at step 0 and marked with rewriteKind 1. Step 1 stays in the array
// without a parent and is released with the rest.
void xmlXPathRewriteDOSExpression(xmlXPathCompExprPtr comp, xmlXPathStepOpPtr op) {
  // Each step has one parent, so an explicit stack of pending steps visits every step once.
  auto *pending = static_cast<int *>(quorle::xpath::alloc_array(static_cast<size_t>(comp->stepCount), sizeof(int)));
  // Nothing has been changed yet, so the expression simply stays in its longer form.
  if (pending == nullptr) return;
  int count = 0;
  pending[count++] = static_cast<int>(op - comp->steps);
  while (count > 0) {
    xmlXPathStepOp *step = &comp->steps[pending[--count]];
    if (step->firstChild >= 0) {
      xmlXPathStepOp *input = &comp->steps[step->firstChild];
      if (step->op == XPATH_OP_COLLECT && step->intA == AXIS_CHILD && step->intB == NODE_TEST_NAME &&
          step->intC == NODE_TYPE_NODE && input->op == XPATH_OP_COLLECT && input->intA == AXIS_DESCENDANT_OR_SELF &&
          input->intB == NODE_TEST_TYPE && input->intC == NODE_TYPE_NODE && input->secondChild < 0 &&
          input->firstChild >= 0 && comp->steps[input->firstChild].op == XPATH_OP_ROOT) {
        step->firstChild = input->firstChild;
        step->rewriteKind = 1;
      }
    }
    // The second child is pushed first so that the first child's subtree is walked first.
    if (step->secondChild >= 0 && count < comp->stepCount) pending[count++] = step->secondChild;
    // Reads the child after a possible rewrite, so a bypassed step is not visited.
    if (step->firstChild >= 0 && count < comp->stepCount) pending[count++] = step->firstChild;
  }
  xmlFree(pending);
}

extern "C" {

// Tries a quick ASCII scan that counts only if one of the listed delimiters ends it. Otherwise, as
// for a name before '(' or at the end of the text, the general scan starts over from the cursor,
// which has not moved. The caller frees the result.
xmlChar *xmlXPathParseNCName(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->cursor == nullptr) return nullptr;
  const xmlChar *in = ctxt->cursor;
  if (is_ascii_letter(*in) || *in == '_') {
    in++;
    while (is_ascii_letter(*in) || is_ascii_digit(*in) || *in == '_' || *in == '.' || *in == '-') in++;
    if (*in == ' ' || *in == '>' || *in == '/' || *in == '[' || *in == ']' || *in == ':' || *in == '@' || *in == '*') {
      xmlChar *ret = xmlStrndup(ctxt->cursor, static_cast<int>(in - ctxt->cursor));
      if (ret == nullptr) {
        xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
        return nullptr;
      }
      ctxt->cursor = in;
      return ret;
    }
  }
  return parse_name_complex(ctxt, false);
}

xmlChar *xmlXPathParseName(xmlXPathParserContextPtr ctxt) {
  if (ctxt == nullptr || ctxt->cursor == nullptr) return nullptr;
  const xmlChar *in = ctxt->cursor;
  if (is_ascii_letter(*in) || *in == '_' || *in == ':') {
    in++;
    while (is_ascii_letter(*in) || is_ascii_digit(*in) || *in == '_' || *in == '-' || *in == ':' || *in == '.') in++;
    // Any ASCII byte except the terminator may end the quick scan. A byte from 0x80 may continue
    // the name, so the general scan has to decide.
    if (*in > 0 && *in < 0x80) {
      xmlChar *ret = xmlStrndup(ctxt->cursor, static_cast<int>(in - ctxt->cursor));
      if (ret == nullptr) {
        xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
        return nullptr;
      }
      ctxt->cursor = in;
      return ret;
    }
  }
  return parse_name_complex(ctxt, true);
}

xmlXPathCompExprPtr xmlXPathCompile(const xmlChar *str) { return xmlXPathCtxtCompile(nullptr, str); }

// Tries the stream form first and runs the full compiler only if that gives nothing. The caller
// owns the result and gets null on any error.
xmlXPathCompExprPtr xmlXPathCtxtCompile(xmlXPathContextPtr ctxt, const xmlChar *str) {
  if (str == nullptr) return nullptr;
  if (xmlXPathCompExprPtr stream = xmlXPathTryStreamCompile(ctxt, str)) return stream;
  xmlXPathInit();
  xmlXPathParserContextPtr pctxt = xmlXPathNewParserContext(str, ctxt);
  if (pctxt == nullptr) return nullptr;
  xmlXPathCompileExpr(pctxt, 1);
  if (pctxt->error != XPATH_EXPRESSION_OK) {
    xmlXPathFreeParserContext(pctxt);
    return nullptr;
  }
  // Catches text behind a complete expression, such as the second number in "1 2".
  if (*pctxt->cursor != 0) {
    xmlXPathErr(pctxt, XPATH_EXPR_ERROR);
    xmlXPathFreeParserContext(pctxt);
    return nullptr;
  }
  xmlXPathCompExprPtr comp = pctxt->comp;
  // Detached before the parser context is freed, so that the expression outlives it. The error
  // exits above leave it attached.
  pctxt->comp = nullptr;
  xmlXPathFreeParserContext(pctxt);
  comp->text = xmlStrdup(str);
  // Only a cheap first test: the slashes may also sit inside a string literal, and the rewrite
  // checks the steps themselves. The smallest form it can change has three steps: root,
  // descendant-or-self and child.
  if (xmlStrstr(str, BAD_CAST "//") != nullptr && comp->stepCount > 2 && comp->rootStep >= 0)
    xmlXPathRewriteDOSExpression(comp, &comp->steps[comp->rootStep]);
  return comp;
}

}  // extern "C"

// Plural formulas. The parser is an operator-precedence parser over explicit stacks (no recursion), so the
// depth of a formula is bounded by the stack limit rather than by the machine stack.
#include "plural.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

// Eight bytes ahead of val and 24 bytes for it. The exported functions pass this struct in and
// out, so a changed layout would break callers built against the old one.
static_assert(sizeof(plural_expression) == 32 && offsetof(plural_expression, val) == 8, "plural_expression layout");

namespace {

constexpr plural_expression kVariable = {0, plural_var, {}};
constexpr plural_expression kOne = {0, plural_num, {1}};

}  // namespace

// The formula n != 1: index 0 for n = 1 and index 1 for every other n. These nodes are static, so
// they must not reach vernac_lingo_free_exp; the const_casts only satisfy the type of args, since
// evaluation just reads the nodes.
const plural_expression vernac_lingo_germanic_plural = {
    2,
    plural_not_equal,
    {.args = {const_cast<plural_expression *>(&kVariable), const_cast<plural_expression *>(&kOne)}}};

namespace {

// Owns its operands: on any failure they are freed and the result is null.
plural_expression *new_exp(int nargs, int operation, plural_expression *const *args) {
  // A null operand fails the whole node. Handing the null entries to vernac_lingo_free_exp as well
  // is fine, because it returns at once on null.
  for (int i = 0; i < nargs; i++) {
    if (args[i] == nullptr) {
      for (int j = 0; j < nargs; j++) vernac_lingo_free_exp(args[j]);
      return nullptr;
    }
  }
  auto *exp = static_cast<plural_expression *>(malloc(sizeof(plural_expression)));
  if (exp == nullptr) {
    for (int j = 0; j < nargs; j++) vernac_lingo_free_exp(args[j]);
    return nullptr;
  }
  exp->nargs = nargs;
  exp->operation = operation;
  for (int i = 0; i < nargs; i++) exp->val.args[i] = args[i];
  return exp;
}

enum class token { end, error, number, variable, binary, lnot, question, colon, open, close };

struct lexeme {
  token kind;
  int operation;  // for binary operators
  uint32_t number;
};

// Reads one token and moves the cursor past it. The kind starts as error and stays so for unknown
// characters and for a lone '=', '&' or '|'.
lexeme next_token(const char **cursor) {
  const char *p = *cursor;
  while (*p == ' ' || *p == '\t') p++;
  lexeme lex = {token::error, 0, 0};
  char c = *p;
  // The cursor stays on the terminator instead of passing it, so the scan cannot run beyond the
  // string's NUL. A ';' ends the formula because more header text may follow it.
  if (c == '\0' || c == ';' || c == '\n') {
    lex.kind = token::end;
    *cursor = p;
    return lex;
  }
  p++;
  auto binary = [&](int operation) {
    lex.kind = token::binary;
    lex.operation = operation;
  };
  switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      // Unsigned arithmetic wraps modulo 2^32, so 4294967296 reads as 0 and is not an error.
      uint32_t value = static_cast<uint32_t>(c - '0');
      while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
      lex.kind = token::number;
      lex.number = value;
      break;
    }
    case '=':
      if (*p == '=') p++, binary(plural_equal);
      break;
    case '!':
      if (*p == '=') p++, binary(plural_not_equal);
      else lex.kind = token::lnot;
      break;
    case '&':
      if (*p == '&') p++, binary(plural_land);
      break;
    case '|':
      if (*p == '|') p++, binary(plural_lor);
      break;
    case '<':
      if (*p == '=') p++, binary(plural_less_or_equal);
      else binary(plural_less_than);
      break;
    case '>':
      if (*p == '=') p++, binary(plural_greater_or_equal);
      else binary(plural_greater_than);
      break;
    case '*': binary(plural_mult); break;
    case '/': binary(plural_divide); break;
    case '%': binary(plural_module); break;
    case '+': binary(plural_plus); break;
    case '-': binary(plural_minus); break;
    case 'n': lex.kind = token::variable; break;
    case '?': lex.kind = token::question; break;
    case ':': lex.kind = token::colon; break;
    case '(': lex.kind = token::open; break;
    case ')': lex.kind = token::close; break;
    default: break;
  }
  *cursor = p;
  return lex;
}

// Binding strength of a binary operator; all of them associate to the left.
int precedence(int operation) {
  switch (operation) {
    case plural_lor: return 1;
    case plural_land: return 2;
    case plural_equal:
    case plural_not_equal: return 3;
    case plural_less_than:
    case plural_greater_than:
    case plural_less_or_equal:
    case plural_greater_or_equal: return 4;
    case plural_plus:
    case plural_minus: return 5;
    default: return 6;  // * / %
  }
}

// Pending operators; a conditional is '?' until its ':' arrives, then a colon mark.
enum : int { op_open = -1, op_question = -2, op_colon = -3, op_lnot = -4 };

// A growable array for trivially copyable items, since realloc moves them bytewise. It frees only
// the array, not what the items point to, and pop and top require a stack that is not empty.
template <class T> struct bounded_stack {
  T *items = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;

  ~bounded_stack() { free(items); }
  // Returns false when the limit is reached or memory runs out; the item then still belongs to the
  // caller. other_size is the current size of the parser's other stack.
  bool push(T value, uint32_t other_size) {
    if (size == capacity) {
      // Capacity goes 200, 400, 800 and so on, capped at the limit. Once the cap no longer gives
      // room beyond size, the push fails.
      uint32_t grown = capacity == 0 ? 200 : capacity * 2;
      if (grown > kPluralStackLimit) grown = kPluralStackLimit;
      if (grown <= size) return false;
      // items is replaced only after success, because a failed realloc leaves the old block valid
      // and the destructor still has to free it.
      T *moved = static_cast<T *>(realloc(items, grown * sizeof(T)));
      if (moved == nullptr) return false;
      items = moved;
      capacity = grown;
    }
    // Both stacks together stand for the parser's one state stack, which begins with one entry.
    if (1 + size + other_size >= kPluralStackLimit) return false;
    items[size++] = value;
    return true;
  }
  T pop() { return items[--size]; }
  T top() const { return items[size - 1]; }
  bool empty() const { return size == 0; }
};

// A parsed operand and the depth of its tree, which bounds the recursion of evaluating and freeing it.
struct operand {
  plural_expression *exp;
  uint32_t depth;
};

// The state of one parse. Operands hold finished subtrees and operators those still waiting for
// their right side; reduce joins the two.
struct parser {
  bounded_stack<operand> operands;
  bounded_stack<int> operators;
  bool out_of_memory = false;

  // Frees the subtrees left behind by a failed parse, so the error returns need no cleanup of
  // their own. After a successful parse the result has been popped and nothing is left. The
  // stacks' arrays are released after this body has run.
  ~parser() {
    while (!operands.empty()) vernac_lingo_free_exp(operands.pop().exp);
  }

  bool too_deep = false;

  // Replaces the operands of the top operator by its node.
  bool reduce() {
    // Callers make sure that the top is neither an open parenthesis nor an unanswered '?', as
    // those have no node to build.
    int op = operators.pop();
    plural_expression *args[3] = {};
    int nargs = op == op_colon ? 3 : op == op_lnot ? 1 : 2;
    if (operands.size < static_cast<uint32_t>(nargs)) return false;
    uint32_t depth = 0;
    // The right operand is on top, so filling args from the end restores source order: for 10 - n,
    // args[0] is 10 and args[1] is n.
    for (int i = nargs - 1; i >= 0; i--) {
      operand o = operands.pop();
      args[i] = o.exp;
      if (o.depth > depth) depth = o.depth;
    }
    int operation = op == op_colon ? plural_qmop : op == op_lnot ? plural_lnot : op;
    plural_expression *node = new_exp(nargs, operation, args);
    // new_exp has already freed the popped operands, and they are off the stack, so the destructor
    // does not free them again.
    if (node == nullptr) {
      out_of_memory = true;
      return false;
    }
    operands.items[operands.size++] = operand{node, depth + 1};  // room: the operands just popped
    // Checked after the node is stacked, so that the destructor frees it when the parse is given
    // up here.
    if (depth + 1 >= kPluralStackLimit) {
      too_deep = true;
      return false;
    }
    return true;
  }

  // Reduces while the top operator binds at least as tightly as a binary operator of this strength.
  bool reduce_for(int strength) {
    while (!operators.empty()) {
      int top = operators.top();
      // Marks are negative and operators are not. '!' binds tighter than any binary operator, so
      // !n == 1 is (!n) == 1. Parentheses and both conditional marks stop the reduction.
      bool tighter = top == op_lnot || (top >= 0 && precedence(top) >= strength);
      if (!tighter) break;
      if (!reduce()) return false;
    }
    return true;
  }
};

}  // namespace

extern "C" {

// Frees a tree recursively, children before their parent. Every node must come from malloc, so the
// built-in formula must not be passed.
VERNAC_EXPORT void vernac_lingo_free_exp(plural_expression *exp) {
  if (exp == nullptr) return;
  for (int i = 0; i < exp->nargs && i < 3; i++) vernac_lingo_free_exp(exp->val.args[i]);
  free(exp);
}

// Alternates between two states: an operand is expected (number, n, '(' or '!'), or one has just
// ended and an operator, ')' or the end must follow. In n*2+1 the '+' first reduces n*2, since 6
// >= 5, and the end reduces the sum. arg->res is written only on success, and the caller then owns
// the tree.
VERNAC_EXPORT int vernac_lingoparse(vernac_parse_args *arg) {
  parser p;
  bool expect_operand = true;
  auto fail = [&](bool stack) {
    // Running out of memory for a node is reported as a syntax error, while a failed push or a
    // tree that is too deep counts as an exhausted stack.
    if (p.out_of_memory) return kPluralSyntaxError;
    return stack || p.too_deep ? kPluralStackExhausted : kPluralSyntaxError;
  };
  for (;;) {
    lexeme lex = next_token(&arg->cp);
    if (expect_operand) {
      plural_expression *leaf = nullptr;
      switch (lex.kind) {
        case token::variable:
        case token::number:
          leaf = static_cast<plural_expression *>(malloc(sizeof(plural_expression)));
          if (leaf == nullptr) return kPluralSyntaxError;
          leaf->nargs = 0;
          leaf->operation = lex.kind == token::variable ? plural_var : plural_num;
          leaf->val.num = lex.number;
          if (!p.operands.push(operand{leaf, 1}, p.operators.size)) {
            // The push failed, so the parser does not own the leaf and its destructor would not
            // free it.
            free(leaf);
            return fail(true);
          }
          expect_operand = false;
          break;
        case token::open:
          if (!p.operators.push(op_open, p.operands.size)) return fail(true);
          break;
        case token::lnot:
          if (!p.operators.push(op_lnot, p.operands.size)) return fail(true);
          break;
        default: return kPluralSyntaxError;
      }
      continue;
    }
    switch (lex.kind) {
      case token::binary:
        // Operators of equal strength are reduced too, which makes them associate to the left: 10
        // - 4 - 3 becomes (10 - 4) - 3.
        if (!p.reduce_for(precedence(lex.operation))) return fail(false);
        if (!p.operators.push(lex.operation, p.operands.size)) return fail(true);
        expect_operand = true;
        break;
      case token::question:
        // The conditional binds loosest and to the right: earlier conditionals stay open.
        if (!p.reduce_for(1)) return fail(false);
        if (!p.operators.push(op_question, p.operands.size)) return fail(true);
        expect_operand = true;
        break;
      case token::colon:
        // Also reduces finished conditionals inside the middle part. In a ? b ? c : d : e the
        // second ':' first builds b ? c : d and then meets the outer '?'.
        while (!p.operators.empty() && p.operators.top() != op_question && p.operators.top() != op_open)
          if (!p.reduce()) return fail(false);
        if (p.operators.empty() || p.operators.top() != op_question) return kPluralSyntaxError;
        // The mark changes in place, so the stack does not grow and no limit check is needed.
        p.operators.items[p.operators.size - 1] = op_colon;
        expect_operand = true;
        break;
      case token::close:
        while (!p.operators.empty() && p.operators.top() != op_open && p.operators.top() != op_question)
          if (!p.reduce()) return fail(false);
        if (p.operators.empty() || p.operators.top() != op_open) return kPluralSyntaxError;
        // expect_operand stays false, because the parenthesised expression is now a complete
        // operand.
        p.operators.pop();
        break;
      case token::end:
        while (!p.operators.empty()) {
          int top = p.operators.top();
          if (top == op_open || top == op_question) return kPluralSyntaxError;
          if (!p.reduce()) return fail(false);
        }
        if (p.operands.size != 1) return kPluralSyntaxError;
        arg->res = p.operands.pop().exp;
        return kPluralParsed;
      default: return kPluralSyntaxError;
    }
  }
}

VERNAC_EXPORT uint32_t plural_eval(const plural_expression *pexp, uint32_t n) {
  bool failed = false;
  uint32_t value = plural_eval_checked(pexp, n, &failed);
  return failed ? 0 : value;
}

// Both outputs get the built-in formula and 2 first, so every early return leaves a usable pair.
// On success *pluralp is a malloc'ed tree instead, and the count is stored without comparing it to
// the formula's results.
VERNAC_EXPORT void vernac_lingo_extract_plural(const char *nullentry, const plural_expression **pluralp,
                                               uint32_t *npluralsp) {
  *pluralp = &vernac_lingo_germanic_plural;
  *npluralsp = 2;
  if (nullentry == nullptr) return;
  // This cannot match inside "nplurals=", where an 's' stands between "plural" and '='.
  const char *plural = strstr(nullentry, "plural=");
  const char *nplurals = strstr(nullentry, "nplurals=");
  if (plural == nullptr || nplurals == nullptr) return;
  nplurals += 9;
  while (*nplurals != '\0' && isspace(static_cast<unsigned char>(*nplurals))) nplurals++;
  if (!(*nplurals >= '0' && *nplurals <= '9')) return;
  uint32_t count = static_cast<uint32_t>(strtoul(nplurals, nullptr, 10));
  vernac_parse_args args = {nullptr, plural + 7};
  if (vernac_lingoparse(&args) != kPluralParsed) return;
  *pluralp = args.res;
  *npluralsp = count;
}

}  // extern "C"

// Evaluates by recursion, whose depth the parser has bounded for its own trees. *failed is only
// ever set, so the caller must clear it first, and the value means something only while it stays
// false.
uint32_t plural_eval_checked(const plural_expression *pexp, uint32_t n, bool *failed) {
  switch (pexp->nargs) {
    case 0: return pexp->operation == plural_var ? n : pexp->operation == plural_num ? pexp->val.num : 0;
    case 1: return plural_eval_checked(pexp->val.args[0], n, failed) == 0 ? 1 : 0;
    case 2: {
      uint32_t left = plural_eval_checked(pexp->val.args[0], n, failed);
      // The right side is evaluated only when needed, so n != 0 && 10 / n > 1 does not fail for n
      // = 0.
      if (pexp->operation == plural_land)
        return left != 0 && plural_eval_checked(pexp->val.args[1], n, failed) != 0 ? 1 : 0;
      if (pexp->operation == plural_lor)
        return left != 0 || plural_eval_checked(pexp->val.args[1], n, failed) != 0 ? 1 : 0;
      uint32_t right = plural_eval_checked(pexp->val.args[1], n, failed);
      switch (pexp->operation) {
        case plural_mult: return left * right;
        case plural_divide:
        case plural_module:
          // Dividing an integer by zero is undefined in C++, so it is reported through the flag.
          if (right == 0) {
            *failed = true;
            return 0;
          }
          return pexp->operation == plural_divide ? left / right : left % right;
        case plural_plus: return left + right;
        // Wraps below zero: n - 1 for n = 0 gives 4294967295.
        case plural_minus: return left - right;
        case plural_less_than: return left < right;
        case plural_greater_than: return left > right;
        case plural_less_or_equal: return left <= right;
        case plural_greater_or_equal: return left >= right;
        case plural_equal: return left == right;
        case plural_not_equal: return left != right;
        default: return 0;
      }
    }
    case 3:
      // Only the chosen branch is evaluated. For n == 1 ? 0 : 1 with n = 1 the condition gives 1,
      // so args[1] is taken and the result is 0.
      return plural_eval_checked(pexp->val.args[plural_eval_checked(pexp->val.args[0], n, failed) != 0 ? 1 : 2], n,
                                 failed);
    default: return 0;
  }
}

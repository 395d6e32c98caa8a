// The parameterised-string language of terminal capabilities: the terminfo stack machine, and the older
// termcap escapes as long as no terminfo-only operator has appeared. Output is bounded by its buffer.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "terminfo.h"

namespace {

constexpr size_t kOutputSize = 640;
constexpr int kStackSize = 32;
constexpr int kParams = 9;

char output[kOutputSize];
const char kOops[] = "OOPS";
// The %P and %g variables keep their values from call to call.
long variables[26];

enum class kind { unknown, number, string };

struct expansion {
  long params[kParams];
  kind kinds[kParams] = {};
  int next_param = 0;  // the next one a termcap escape takes
  long stack[kStackSize];
  int stack_param[kStackSize];  // the parameter a stack entry came from, or -1
  int depth = 0;
  size_t len = 0;
  bool failed = false;
  bool terminfo = false;  // a terminfo-only operator was seen: termcap escapes are off

  void fail() { failed = true; }
  void put(char c) {
    if (len + 1 >= kOutputSize) return fail();
    output[len++] = c;
  }
  // Converted text: a '$' in it would start a delay specification for tputs.
  void put_converted(const char *s) {
    for (; *s != '\0' && !failed; s++) {
      if (*s == '$') put('\\');
      put(*s);
    }
  }
  void push(long v, int param = -1) {
    if (depth == kStackSize) return fail();
    stack[depth] = v;
    stack_param[depth++] = param;
  }
  // Takes the top of the stack as a number or as a string; a parameter keeps the type of its first use.
  long pop(kind want) {
    if (depth == 0) {
      fail();
      return 0;
    }
    depth--;
    int p = stack_param[depth];
    if (p >= 0 && !use(p, want)) return 0;
    if (p < 0 && want == kind::string) fail();
    return stack[depth];
  }
  bool use(int p, kind want) {
    if (kinds[p] == kind::unknown) kinds[p] = want;
    if (kinds[p] != want) {
      fail();
      return false;
    }
    return true;
  }
  // The next parameter for a termcap escape.
  long take(kind want) {
    if (next_param >= kParams) {
      fail();
      return 0;
    }
    int p = next_param++;
    if (!use(p, want)) return 0;
    return params[p];
  }
  const char *as_string(long v) {
    const char *s = reinterpret_cast<const char *>(v);
    if (s == nullptr) fail();
    return s != nullptr ? s : "";
  }
};

// %[[:]flags][width][.precision][doxXs]: printf of the popped value, formatted into a bounded buffer.
const char *conversion(expansion &e, const char *p) {
  char spec[32];
  size_t n = 0;
  spec[n++] = '%';
  if (*p == ':') p++;
  while (strchr("-+ #0", *p) != nullptr && *p != '\0' && n < 8) spec[n++] = *p++;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && digits < 3) spec[n++] = *p++, digits++;
  if (*p >= '0' && *p <= '9') {
    e.fail();
    return p;
  }
  if (*p == '.') {
    spec[n++] = *p++;
    digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 3) spec[n++] = *p++, digits++;
    if (*p >= '0' && *p <= '9') {
      e.fail();
      return p;
    }
  }
  char conv = *p;
  if (conv == '\0' || strchr("doxXcsu", conv) == nullptr) {
    e.fail();
    return p;
  }
  p++;
  char text[2048];
  if (conv == 's') {
    spec[n++] = 's';
    spec[n] = '\0';
    snprintf(text, sizeof text, spec, e.as_string(e.pop(kind::string)));
  } else if (conv == 'c') {
    long v = e.pop(kind::number);
    if (v == 0) return p;
    text[0] = static_cast<char>(v);
    text[1] = '\0';
  } else {
    spec[n++] = 'l';
    spec[n++] = conv;
    spec[n] = '\0';
    snprintf(text, sizeof text, spec, e.pop(kind::number));
  }
  e.put_converted(text);
  return p;
}

// The termcap escape at p (after '%'); returns the position after it, or null when p is none.
const char *termcap_escape(expansion &e, const char *p) {
  char buf[32];
  switch (*p) {
    case 'd':
      snprintf(buf, sizeof buf, "%ld", e.take(kind::number));
      e.put_converted(buf);
      return p + 1;
    case '2':
    case '3':
      snprintf(buf, sizeof buf, *p == '2' ? "%02ld" : "%03ld", e.take(kind::number));
      e.put_converted(buf);
      return p + 1;
    case '.': e.put(static_cast<char>(e.take(kind::number))); return p + 1;
    case '+':
    case '-': {
      if (p[1] == '\0') return nullptr;
      long v = e.take(kind::number);
      e.put(static_cast<char>(*p == '+' ? v + p[1] : v - p[1]));
      return p + 2;
    }
    case '>':
      if (p[1] == '\0' || p[2] == '\0') return nullptr;
      if (e.next_param < kParams && e.params[e.next_param] > p[1]) e.params[e.next_param] += p[2];
      return p + 3;
    case 'r': {
      long t = e.params[0];
      e.params[0] = e.params[1];
      e.params[1] = t;
      return p + 1;
    }
    case 'n':
      e.params[0] ^= 0x60;
      e.params[1] ^= 0x60;
      return p + 1;
    case 'm':
      e.params[0] ^= 0x7F;
      e.params[1] ^= 0x7F;
      return p + 1;
    case 'B':
      if (e.next_param < kParams) {
        long &v = e.params[e.next_param];
        v = 16 * (v / 10) + v % 10;
      }
      return p + 1;
    case 'D':
      if (e.next_param < kParams) {
        long &v = e.params[e.next_param];
        v = v - 2 * (v % 16);
      }
      return p + 1;
    case 'f': e.next_param++; return p + 1;
    case 'b':
      if (e.next_param > 0) e.next_param--;
      return p + 1;
    case 'C': {
      // Values above 95 go out as a count of 96s, then the rest.
      long v = e.take(kind::number);
      if (v > 95) {
        e.put(static_cast<char>(v / 96));
        v %= 96;
      }
      e.put(static_cast<char>(v));
      return p + 1;
    }
    case 'a': {
      // %a<op><p|c><operand>: parameter arithmetic on the next parameter.
      char op = p[1];
      if (op == '\0' || strchr("=+-*/", op) == nullptr || (p[2] != 'p' && p[2] != 'c') || p[3] == '\0') return nullptr;
      long operand = p[2] == 'p' ? (p[3] >= '1' && p[3] <= '9' ? e.params[p[3] - '1'] : 0) : p[3];
      if (e.next_param >= kParams) return nullptr;
      long &v = e.params[e.next_param];
      switch (op) {
        case '=': v = operand; break;
        case '+': v += operand; break;
        case '-': v -= operand; break;
        case '*': v *= operand; break;
        case '/':
          if (operand == 0) return nullptr;
          v /= operand;
          break;
      }
      return p + 4;
    }
    case 's': e.put_converted(e.as_string(e.take(kind::string))); return p + 1;
    default: return nullptr;
  }
}

// Skips to the matching %e (else_part) or %; of the conditional, nesting respected; returns the position
// after it, and whether it was %e.
const char *skip_branch(const char *p, bool stop_at_else, bool *was_else) {
  int level = 0;
  *was_else = false;
  while (*p != '\0') {
    if (*p++ != '%') continue;
    char c = *p;
    if (c == '\0') break;
    p++;
    if (c == '?') level++;
    else if (c == ';') {
      if (level == 0) return p;
      level--;
    } else if (c == 'e' && level == 0 && stop_at_else) {
      *was_else = true;
      return p;
    }
  }
  return p;
}

}  // namespace

const char *tparm(const char *format, long p1, long p2, long p3, long p4, long p5, long p6, long p7, long p8, long p9) {
  expansion e;
  const long given[kParams] = {p1, p2, p3, p4, p5, p6, p7, p8, p9};
  memcpy(e.params, given, sizeof given);
  const char *p = format;
  while (*p != '\0' && !e.failed) {
    char c = *p++;
    if (c == '\\') {
      e.put(c);
      if (*p != '\0') e.put(*p++);
      continue;
    }
    if (c != '%') {
      e.put(c);
      continue;
    }
    c = *p;
    if (c == '\0') {
      e.fail();
      break;
    }
    if (!e.terminfo && strchr("d23.+->rnmBDfbCas", c) != nullptr) {
      // "%d", "%+", "%-", "%m" and "%s" mean something else once terminfo operators have appeared.
      const char *after = termcap_escape(e, p);
      if (after == nullptr) {
        e.fail();
        break;
      }
      p = after;
      continue;
    }
    p++;
    long a, b;
    switch (c) {
      case '%': e.put('%'); break;
      case 'p':
        e.terminfo = true;
        if (*p < '1' || *p > '9') return kOops;
        e.push(e.params[*p - '1'], *p - '1');
        p++;
        break;
      case 'P':
      case 'g':
        e.terminfo = true;
        if (*p < 'a' || *p > 'z') return kOops;
        if (c == 'P') variables[*p - 'a'] = e.pop(kind::number);
        else e.push(variables[*p - 'a']);
        p++;
        break;
      case '\'':
        e.terminfo = true;
        if (p[0] == '\0' || p[1] != '\'') return kOops;
        e.push(static_cast<unsigned char>(p[0]));
        p += 2;
        break;
      case '{': {
        e.terminfo = true;
        long v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 10) v = v * 10 + (*p++ - '0'), digits++;
        if (*p != '}') return kOops;
        p++;
        e.push(v);
        break;
      }
      case 'l':
        e.terminfo = true;
        e.push(static_cast<long>(strlen(e.as_string(e.pop(kind::string)))));
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '<':
      case '>':
      case 'A':
      case 'O':
        e.terminfo = true;
        b = e.pop(kind::number);
        a = e.pop(kind::number);
        switch (c) {
          case '+': e.push(static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b))); break;
          case '-': e.push(static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b))); break;
          case '*': e.push(static_cast<long>(static_cast<unsigned long>(a) * static_cast<unsigned long>(b))); break;
          case '/': e.push(b == 0 || (a == LONG_MIN && b == -1) ? 0 : a / b); break;
          case 'm': e.push(b == 0 || b == -1 ? 0 : a % b); break;
          case '&': e.push(a & b); break;
          case '|': e.push(a | b); break;
          case '^': e.push(a ^ b); break;
          case '=': e.push(a == b); break;
          case '<': e.push(a < b); break;
          case '>': e.push(a > b); break;
          case 'A': e.push(a && b); break;
          case 'O': e.push(a || b); break;
        }
        break;
      case '!':
        e.terminfo = true;
        e.push(!e.pop(kind::number));
        break;
      case '~':
        e.terminfo = true;
        e.push(~e.pop(kind::number));
        break;
      case 'i':
        e.params[0]++;
        e.params[1]++;
        break;
      case '?': e.terminfo = true; break;
      case 't': {
        e.terminfo = true;
        if (!e.pop(kind::number)) {
          bool was_else;
          p = skip_branch(p, true, &was_else);
        }
        break;
      }
      case 'e': {
        // The then-branch ran: skip the else-branch up to the end of the conditional.
        bool was_else;
        p = skip_branch(p, false, &was_else);
        break;
      }
      case ';': break;
      default:
        // A printf conversion: flags, width, precision and one of doxXcsu.
        p = conversion(e, p - 1);
        e.terminfo = true;
        break;
    }
  }
  if (e.failed) return kOops;
  output[e.len] = '\0';
  return output;
}

const char *tputs_text(const char *str) {
  const char *p = str;
  while (*p >= '0' && *p <= '9') p++;
  if (p != str && *p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') p++;
  }
  return p;
}

int tputs(const char *str, int /*affected_lines*/, int (*out)(int)) {
  for (const char *p = tputs_text(str); *p != '\0'; p++) out(static_cast<unsigned char>(*p));
  return 0;
}

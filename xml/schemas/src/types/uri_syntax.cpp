// Whether a text is a URI reference, by the grammar the URI parser follows, without building the
// reference's parts: the anyURI check keeps nothing of them, so it allocates nothing. The verdicts
// are those of xmlParseURI on the same text (its parts' copies aside).
#include <cstring>

#include "types/lexical_internal.h"

namespace quorle::schemas {

namespace {

constexpr int kMaxPort = 65535;

bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(int c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(int c) { return c != 0 && strchr("!$&'()*+,;=", c) != nullptr; }
bool isPct(const char *p) { return p[0] == '%' && isHex(p[1]) && isHex(p[2]); }

// Length of the pchar at p: 3 for a percent-encoded triple, 1 for a plain one, 0 for none.
int pcharLength(const char *p) {
  if (isPct(p)) return 3;
  int c = static_cast<unsigned char>(*p);
  return (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@') ? 1 : 0;
}

struct Scanner {
  const char *p;

  // A segment; `stop` ends it early (a relative path's first segment stops at ':').
  bool segment(char stop, bool allowEmpty) {
    const char *start = p;
    while (*p != 0 && *p != stop) {
      int n = pcharLength(p);
      if (n == 0) break;
      p += n;
    }
    return p != start || allowEmpty;
  }

  void moreSegments() {
    while (*p == '/') {
      p++;
      segment(0, true);
    }
  }

  bool authority() {
    const char *start = p;
    while (*p != 0) {
      if (isPct(p)) {
        p += 3;
        continue;
      }
      int c = static_cast<unsigned char>(*p);
      if (!(isUnreserved(c) || isSubDelim(c) || c == ':')) break;
      p++;
    }
    if (*p == '@') p++;
    else p = start;
    if (*p == '[') {
      while (*p != ']' && *p != 0) p++;
      if (*p != ']') return false;
      p++;
    } else {
      while (*p != 0) {
        if (isPct(p)) {
          p += 3;
          continue;
        }
        int c = static_cast<unsigned char>(*p);
        if (!(isUnreserved(c) || isSubDelim(c))) break;
        p++;
      }
    }
    if (*p == ':') {
      p++;
      if (!isDigit(*p)) return false;
      int port = 0;
      while (isDigit(*p)) {
        port = port * 10 + (*p - '0');
        if (port > kMaxPort) return false;
        p++;
      }
    }
    return true;
  }

  bool queryAndFragment() {
    auto run = [&](bool fragment) {
      while (*p != 0) {
        int n = pcharLength(p);
        int c = static_cast<unsigned char>(*p);
        if (n == 0 && (c == '/' || c == '?' || (fragment && (c == '[' || c == ']')))) n = 1;
        if (n == 0) break;
        p += n;
      }
    };
    if (*p == '?') {
      p++;
      run(false);
    }
    if (*p == '#') {
      p++;
      run(true);
    }
    return *p == 0;
  }

  bool hierOrRelative(bool absolute) {
    if (p[0] == '/' && p[1] == '/') {
      p += 2;
      if (!authority()) return false;
      moreSegments();
    } else if (*p == '/') {
      p++;
      if (segment(0, false)) moreSegments();
    } else if (pcharLength(p) != 0) {
      if (!segment(absolute ? 0 : ':', false)) return false;
      moreSegments();
      // A relative reference cannot begin with "x:".
      if (!absolute && *p == ':') return false;
    }
    return queryAndFragment();
  }

  bool absoluteForm() {
    if (!isAlpha(*p)) return false;
    while (isAlpha(*p) || isDigit(*p) || *p == '+' || *p == '-' || *p == '.') p++;
    if (*p != ':') return false;
    p++;
    return hierOrRelative(true);
  }
};

}  // namespace

bool isUriReference(const xmlChar *text) {
  const char *s = reinterpret_cast<const char *>(text);
  Scanner absolute{s};
  if (absolute.absoluteForm()) return true;
  Scanner relative{s};
  return relative.hierOrRelative(false);
}

}  // namespace quorle::schemas

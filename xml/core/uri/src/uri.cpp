// URI references: an RFC 3986 parser into xmlURI records, the writer with its per-component
// escaping, percent-escaping and unescaping, path normalisation, resolution against a base,
// relative forms, and file paths (also drive paths with backslashes) turned into URIs.
#include <stdio.h>
#include <string.h>

#include <cstddef>
#include <initializer_list>

#include "base_internal.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/uri.h"
#include "uri_internal.h"

// Reads a URI reference into a record of parts, writes such records back as text, and builds the
// path and resolution functions on those two steps. One parser template serves both the
// record-building calls and the check that only judges. Parts are normally stored decoded, so the
// writer escapes them again by the rules of each component. Returned strings belong to the caller,
// and records own their strings. The assertion pins the record's layout for eight-byte pointers,
// so reordering its fields stops the build.
static_assert(offsetof(xmlURI, port) == 40 && offsetof(xmlURI, path) == 48 && offsetof(xmlURI, parseFlags) == 72 &&
              offsetof(xmlURI, rawQuery) == 80 && sizeof(xmlURI) == 88);

namespace {

// Tested after each digit, so the running value stays below 655360 and cannot overflow an int.
constexpr int MAX_PORT = 65535;
constexpr size_t SAVE_FIRST_SIZE = 80;
constexpr size_t ESCAPE_STEP = 20;
constexpr int MAX_SCHEME_LETTERS = 20;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(int c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// strchr also finds the terminating zero. Without the c != 0 test the end of the text would count
// as a delimiter and the scanning loops would run past it.
bool is_sub_delim(int c) { return c != 0 && strchr("!$&'()*+,;=", c) != nullptr; }
// The tests run left to right and stop at a terminator, so a text ending in "%" or "%2" is not
// read beyond its end.
bool is_pct(const char *p) { return p[0] == '%' && is_hex(p[1]) && is_hex(p[2]); }
bool is_unwise(int c) { return c != 0 && strchr("{}|\\^[]`", c) != nullptr; }

// This and the two sets below follow the older RFC 2396 classes. The writer and the escaper use
// them, while the parser uses the RFC 3986 sets above.
bool is_mark(int c) { return c != 0 && strchr("-_.!~*'()", c) != nullptr; }
bool is_unreserved2396(int c) { return is_alpha(c) || is_digit(c) || is_mark(c); }
bool is_reserved2396(int c) { return c != 0 && strchr(";/?:@&=+$,[]", c) != nullptr; }

// Length of the pchar at p: 3 for a pct-encoded triple, 1 for a plain one, 0 when it is none.
int pchar_len(const char *p) {
  if (is_pct(p)) return 3;
  int c = static_cast<unsigned char>(*p);
  return (is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@') ? 1 : 0;
}

// The caller owns the copy, and null means that allocation failed.
char *copy_range(const char *start, const char *end, bool decode) {
  int len = static_cast<int>(end - start);
  if (decode) {
    // An empty run decodes to an empty text, not to the whole remaining input.
    if (len == 0) return reinterpret_cast<char *>(xmlStrdup(BAD_CAST ""));
    return xmlURIUnescapeString(start, len, nullptr);
  }
  return reinterpret_cast<char *>(xmlStrndup(reinterpret_cast<const xmlChar *>(start), len));
}

// Empties a record of its parts (its parse flags stay): a reused record keeps nothing, not even
// the port, of the reference before.
void clear_parts(xmlURIPtr uri) {
  for (char **field : {&uri->scheme, &uri->opaque, &uri->authority, &uri->server, &uri->user, &uri->path, &uri->query,
                       &uri->fragment, &uri->rawQuery}) {
    xmlFree(*field);
    *field = nullptr;
  }
  uri->port = 0;
}

// Reads one reference by the grammar. Building, it sets the record's parts, each at most once per
// try (the record is emptied before each); judging only, it keeps nothing and allocates nothing.
template <bool kBuild> struct Parser {
  // Null when only judging, so it may be touched only inside the kBuild branches.
  xmlURIPtr uri;
  const char *p;
  int flags;
  bool decode() const { return (flags & XML_URI_NO_UNESCAPE) == 0; }

  // Sets a part to the text from start to the cursor.
  bool keep(char *xmlURI::*part, const char *start, bool decoded) {
    // Has to be decided at compile time by kBuild, since the other branch runs with a null record.
    // A failed copy returns false, which ends the try just as a mismatch does.
    if constexpr (kBuild) {
      uri->*part = copy_range(start, p, decoded && decode());
      return uri->*part != nullptr;
    } else {
      return true;
    }
  }

  // A segment; `stop` ends it early (path-noscheme stops at ':').
  bool segment(char stop, bool allow_empty) {
    const char *start = p;
    // '/' is not a pchar, so a segment ends there without a test of its own. A stop of 0 means no
    // early end.
    while (*p != 0 && *p != stop) {
      int n = pchar_len(p);
      if (n == 0) break;
      p += n;
    }
    return p != start || allow_empty;
  }

  void more_segments() {
    while (*p == '/') {
      p++;
      segment(0, true);
    }
  }

  bool store_path(const char *start) {
    if (p == start && *start != '/') return true;
    return keep(&xmlURI::path, start, true);
  }

  bool path_abempty() {
    const char *start = p;
    more_segments();
    return keep(&xmlURI::path, start, true);
  }

  bool path_absolute() {
    const char *start = p;
    p++;
    // The caller has already ruled out "//", so a single "/" with nothing after it is a complete
    // path here.
    if (segment(0, false)) more_segments();
    return store_path(start);
  }

  bool path_rootless(char first_stop) {
    const char *start = p;
    // The stop applies to the first segment only. "a:b" halts at the colon, but "./a:b" reads
    // through because the later segments have no stop.
    if (!segment(first_stop, false)) return false;
    more_segments();
    return store_path(start);
  }

  bool authority() {
    const char *start = p;
    // Scans ahead as if user information came first. Only an '@' proves it; otherwise the cursor
    // goes back. For "h:80/" this loop reads "h:80", finds no '@', and the host is read again from
    // "h".
    while (*p != 0) {
      if (is_pct(p)) {
        p += 3;
        continue;
      }
      int c = static_cast<unsigned char>(*p);
      if (!(is_unreserved(c) || is_sub_delim(c) || c == ':')) break;
      p++;
    }
    if (*p == '@') {
      if (!keep(&xmlURI::user, start, true)) return false;
      p++;
    } else {
      p = start;
    }
    const char *host = p;
    // A bracketed address contains colons that would otherwise look like the start of a port. The
    // brackets stay part of server.
    if (*p == '[') {
      while (*p != ']' && *p != 0) p++;
      if (*p != ']') return false;
      p++;
    } else {
      while (*p != 0) {
        if (is_pct(p)) {
          p += 3;
          continue;
        }
        int c = static_cast<unsigned char>(*p);
        if (!(is_unreserved(c) || is_sub_delim(c))) break;
        p++;
      }
    }
    if (p != host && !keep(&xmlURI::server, host, true)) return false;
    if (*p == ':') {
      p++;
      if (!is_digit(*p)) return false;
      int port = 0;
      while (is_digit(*p)) {
        port = port * 10 + (*p - '0');
        if (port > MAX_PORT) return false;
        p++;
      }
      if constexpr (kBuild) uri->port = port;
    }
    return true;
  }

  bool query_and_fragment() {
    // Judging gives xmlParseURI's verdicts, which allow no unwise characters.
    bool unwise = kBuild && (flags & XML_URI_ALLOW_UNWISE) != 0;
    auto run = [&](bool fragment) {
      while (*p != 0) {
        int n = pchar_len(p);
        int c = static_cast<unsigned char>(*p);
        // Beyond pchars, a query takes '/' and '?', and a fragment also takes brackets. A '%'
        // without two hex digits matches nothing and ends the run.
        if (n == 0 && (c == '/' || c == '?' || (unwise && is_unwise(c)) || (fragment && (c == '[' || c == ']')))) n = 1;
        if (n == 0) break;
        p += n;
      }
    };
    if (*p == '?') {
      p++;
      const char *start = p;
      run(false);
      // Both forms are kept because decoding loses information: "a=1%262" gives the query "a=1&2",
      // while rawQuery still shows that the '&' was data.
      if (!keep(&xmlURI::query, start, true) || !keep(&xmlURI::rawQuery, start, false)) return false;
    }
    if (*p == '#') {
      p++;
      const char *start = p;
      run(true);
      if (!keep(&xmlURI::fragment, start, true)) return false;
    }
    return *p == 0;
  }

  bool hier_or_relative(bool absolute) {
    // The "//" test must precede the "/" test, or an authority would be taken for an absolute
    // path. When no path form fits, path stays null and the query or fragment follows directly.
    if (p[0] == '/' && p[1] == '/') {
      p += 2;
      if (!authority()) return false;
      if (!path_abempty()) return false;
    } else if (*p == '/') {
      if (!path_absolute()) return false;
    } else if (pchar_len(p) != 0) {
      if (!path_rootless(absolute ? 0 : ':')) return false;
      // A relative reference cannot begin with "x:".
      if (!absolute && *p == ':') return false;
    }
    return query_and_fragment();
  }

  bool absolute_form() {
    const char *start = p;
    if (!is_alpha(*p)) return false;
    while (is_alpha(*p) || is_digit(*p) || *p == '+' || *p == '-' || *p == '.') p++;
    // A text such as "a/b" fails here before anything is stored, and the caller then tries the
    // relative form.
    if (*p != ':') return false;
    if (!keep(&xmlURI::scheme, start, false)) return false;
    p++;
    return hier_or_relative(true);
  }
};

// The absolute form first, then the relative one; a record is emptied between the tries.
template <bool kBuild> bool read_reference(xmlURIPtr uri, const char *str, int flags) {
  Parser<kBuild> absolute{uri, str, flags};
  if (absolute.absolute_form()) return true;
  if constexpr (kBuild) clear_parts(uri);
  // Starts again from the beginning of str, as the first parser's cursor may have moved well into
  // the text.
  Parser<kBuild> relative{uri, str, flags};
  return relative.hier_or_relative(false);
}

// The writer's output: doubles whenever the room left is below `margin`.
struct Out {
  xmlChar *buf = nullptr;
  size_t size = 0;
  size_t len = 0;
  bool failed = false;

  bool start(size_t first) {
    // One byte more than size is allocated, here and when growing.
    buf = static_cast<xmlChar *>(xmlMallocAtomic(first + 1));
    size = first;
    failed = buf == nullptr;
    return !failed;
  }
  bool room(size_t need) {
    if (failed) return false;
    // Keeps len + need below size, so there is room for the bytes about to be written.
    while (len + need >= size) {
      if (size > INT32_MAX / 2) {
        failed = true;
        return false;
      }
      auto *bigger = static_cast<xmlChar *>(xmlRealloc(buf, size * 2 + 1));
      if (bigger == nullptr) {
        // The flag sticks: later writes do nothing, and callers need to check only the result of
        // finish. The old buffer is still owned and is freed there.
        failed = true;
        return false;
      }
      buf = bigger;
      size *= 2;
    }
    return true;
  }
  void put(int c) {
    if (room(1)) buf[len++] = static_cast<xmlChar>(c);
  }
  void escaped(int c) {
    static const char hex[] = "0123456789ABCDEF";
    if (!room(4)) return;
    buf[len++] = '%';
    buf[len++] = static_cast<xmlChar>(hex[(c >> 4) & 0xF]);
    buf[len++] = static_cast<xmlChar>(hex[c & 0xF]);
  }
  template <class Keep> void text(const char *s, Keep keep) {
    for (; *s != 0; s++) {
      int c = static_cast<unsigned char>(*s);
      if (keep(c)) put(c);
      else escaped(c);
    }
  }
  void plain(const char *s) {
    for (; *s != 0; s++) put(static_cast<unsigned char>(*s));
  }
  xmlChar *finish() {
    // Ownership ends here either way: the buffer is handed to the caller or freed.
    if (failed || !room(1)) {
      xmlFree(buf);
      return nullptr;
    }
    buf[len] = 0;
    return buf;
  }
};

xmlChar *dup_text(const char *s) { return xmlStrdup(reinterpret_cast<const xmlChar *>(s)); }

bool take(char **to, const char *from) {
  // A missing part counts as success and leaves the target as it was, so copies can be chained
  // with && and only a failed allocation breaks the chain.
  if (from == nullptr) return true;
  *to = reinterpret_cast<char *>(dup_text(from));
  return *to != nullptr;
}

}  // namespace

extern "C" {

xmlURIPtr xmlCreateURI(void) {
  auto *ret = static_cast<xmlURIPtr>(xmlMalloc(sizeof(xmlURI)));
  if (ret == nullptr) {
    QUORLE_GENERIC_ERROR("xmlCreateURI: out of memory\n");
    return nullptr;
  }
  // Zeroed pointers, port and flags are what clear_parts and the parser rely on in a new record.
  memset(ret, 0, sizeof(*ret));
  return ret;
}

void xmlFreeURI(xmlURIPtr uri) {
  if (uri == nullptr) return;
  clear_parts(uri);
  xmlFree(uri);
}

// Returns 0 on success, -1 for a null argument and 1 when the text cannot be read into the record.
int xmlParseURIReference(xmlURIPtr uri, const char *str) {
  if (str == nullptr) return -1;
  if (uri == nullptr) return -1;
  // Frees the old parts before reading, so str must not point into this same record.
  clear_parts(uri);
  if (read_reference<true>(uri, str, uri->parseFlags)) return 0;
  // Leaves no half-filled record behind after a failure.
  clear_parts(uri);
  return 1;
}

xmlURIPtr xmlParseURI(const char *str) {
  if (str == nullptr) return nullptr;
  xmlURIPtr uri = xmlCreateURI();
  if (uri == nullptr) return nullptr;
  if (xmlParseURIReference(uri, str) != 0) {
    xmlFreeURI(uri);
    return nullptr;
  }
  return uri;
}

xmlURIPtr xmlParseURIRaw(const char *str, int raw) {
  if (str == nullptr) return nullptr;
  xmlURIPtr uri = xmlCreateURI();
  if (uri == nullptr) return nullptr;
  // Must be set before parsing, which looks at the flag as it copies each part. The parts then
  // stay percent-encoded.
  if (raw) uri->parseFlags |= XML_URI_NO_UNESCAPE;
  if (xmlParseURIReference(uri, str) != 0) {
    xmlFreeURI(uri);
    return nullptr;
  }
  return uri;
}

xmlChar *xmlSaveUri(xmlURIPtr uri) {
  if (uri == nullptr) return nullptr;
  Out out;
  if (!out.start(SAVE_FIRST_SIZE)) {
    QUORLE_GENERIC_ERROR("xmlSaveUri: out of memory\n");
    return nullptr;
  }
  // '%' is in none of the writer's sets, so escaped parts are expected in decoded form. A raw
  // record holding "%20" in its path is written with "%2520".
  auto keep_2396 = [](int c) { return is_reserved2396(c) || is_unreserved2396(c); };
  if (uri->scheme != nullptr) {
    out.plain(uri->scheme);
    out.put(':');
  }
  // An opaque part takes the place of authority, path and query. Only the scheme and the fragment
  // are written around it.
  if (uri->opaque != nullptr) {
    out.text(uri->opaque, keep_2396);
  } else {
    if (uri->server != nullptr) {
      out.plain("//");
      if (uri->user != nullptr) {
        out.text(uri->user, [](int c) { return is_unreserved2396(c) || (c != 0 && strchr(";:&=+$,", c) != nullptr); });
        out.put('@');
      }
      out.plain(uri->server);
      // Zero stands for no port.
      if (uri->port > 0) {
        char port[16];
        snprintf(port, sizeof(port), "%d", uri->port);
        out.put(':');
        out.plain(port);
      }
    } else if (uri->authority != nullptr) {
      out.plain("//");
      out.text(uri->authority,
               [](int c) { return is_unreserved2396(c) || (c != 0 && strchr("$,;:@&=+", c) != nullptr); });
    } else if (uri->scheme != nullptr) {
      out.plain("//");
    }
    if (uri->path != nullptr) {
      const char *p = uri->path;
      // The path set below leaves out ':', so the drive in "/C:/x" would come out as "%3A". Its
      // three characters are copied unescaped for file URIs.
      if (uri->scheme != nullptr && strcmp(uri->scheme, "file") == 0 && p[0] == '/' && is_alpha(p[1]) && p[2] == ':') {
        out.put(p[0]);
        out.put(p[1]);
        out.put(p[2]);
        p += 3;
      }
      out.text(p, [](int c) { return is_unreserved2396(c) || (c != 0 && strchr("/;@&=+$,", c) != nullptr); });
    }
    // rawQuery wins over query and is written untouched. Code that changes query must also clear
    // rawQuery for the change to show.
    if (uri->rawQuery != nullptr) {
      out.put('?');
      out.plain(uri->rawQuery);
    } else if (uri->query != nullptr) {
      out.put('?');
      out.text(uri->query, keep_2396);
    }
  }
  if (uri->fragment != nullptr) {
    out.put('#');
    out.text(uri->fragment, keep_2396);
  }
  xmlChar *ret = out.finish();
  if (ret == nullptr) QUORLE_GENERIC_ERROR("xmlSaveUri: out of memory\n");
  return ret;
}

void xmlPrintURI(FILE *stream, xmlURIPtr uri) {
  xmlChar *out = xmlSaveUri(uri);
  if (out == nullptr) return;
  fputs(reinterpret_cast<const char *>(out), stream);
  xmlFree(out);
}

// With a target the result goes there and is returned; it needs len + 1 bytes. Without one the
// caller frees the new string. A len of zero or less means the whole text, which is why copy_range
// handles empty runs itself.
char *xmlURIUnescapeString(const char *str, int len, char *target) {
  if (str == nullptr) return nullptr;
  if (len <= 0) len = static_cast<int>(strlen(str));
  if (len < 0) return nullptr;
  char *ret = target;
  if (ret == nullptr) {
    ret = static_cast<char *>(xmlMallocAtomic(static_cast<size_t>(len) + 1));
    if (ret == nullptr) {
      QUORLE_GENERIC_ERROR("xmlURIUnescapeString: out of memory\n");
      return nullptr;
    }
  }
  auto hexval = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
  };
  const char *in = str;
  char *out = ret;
  while (len > 0) {
    // Requires three remaining bytes, so a triple cut off by len is copied literally. "%41b"
    // becomes "Ab". Output is never longer than input.
    if (len >= 3 && in[0] == '%' && is_hex(in[1]) && is_hex(in[2])) {
      *out++ = static_cast<char>((hexval(in[1]) << 4) | hexval(in[2]));
      in += 3;
      len -= 3;
    } else {
      *out++ = *in++;
      len--;
    }
  }
  *out = 0;
  return ret;
}

// Escapes each byte except letters, digits, the RFC 2396 marks, '@' and the characters in list.
// With no space in list, "a b" becomes "a%20b".
xmlChar *xmlURIEscapeStr(const xmlChar *str, const xmlChar *list) {
  if (str == nullptr) return nullptr;
  if (str[0] == 0) return xmlStrdup(str);
  int len = xmlStrlen(str);
  int64_t first = quorle::checked_add(len, ESCAPE_STEP);
  if (first < 0) return nullptr;
  size_t size = static_cast<size_t>(first);
  auto *ret = static_cast<xmlChar *>(xmlMallocAtomic(size));
  if (ret == nullptr) {
    QUORLE_GENERIC_ERROR("xmlURIEscapeStr: out of memory\n");
    return nullptr;
  }
  size_t out = 0;
  static const char hex[] = "0123456789ABCDEF";
  for (const xmlChar *in = str; *in != 0; in++) {
    // One character can take three bytes, and the terminator needs a fourth, so fewer than four
    // free bytes trigger growth.
    if (size - out <= 3) {
      if (size > INT32_MAX - ESCAPE_STEP) {
        xmlFree(ret);
        return nullptr;
      }
      auto *bigger = static_cast<xmlChar *>(xmlRealloc(ret, size + ESCAPE_STEP));
      if (bigger == nullptr) {
        QUORLE_GENERIC_ERROR("xmlURIEscapeStr: out of memory\n");
        xmlFree(ret);
        return nullptr;
      }
      ret = bigger;
      size += ESCAPE_STEP;
    }
    xmlChar c = *in;
    if (c != '@' && !is_alpha(c) && !is_digit(c) && !is_mark(c) && xmlStrchr(list, c) == nullptr) {
      ret[out++] = '%';
      ret[out++] = static_cast<xmlChar>(hex[c >> 4]);
      ret[out++] = static_cast<xmlChar>(hex[c & 0xF]);
    } else {
      ret[out++] = c;
    }
  }
  ret[out] = 0;
  return ret;
}

xmlChar *xmlURIEscape(const xmlChar *str) {
  if (str == nullptr) return nullptr;
  xmlURIPtr uri = xmlCreateURI();
  if (uri == nullptr) return nullptr;
  // Lets characters such as '|' through in the query and fragment, so they can be escaped instead
  // of refused: "x#a|b" becomes "x#a%7Cb". A space still makes the parse fail and the result null.
  uri->parseFlags |= XML_URI_ALLOW_UNWISE;
  if (xmlParseURIReference(uri, reinterpret_cast<const char *>(str)) != 0) {
    xmlFreeURI(uri);
    return nullptr;
  }
  xmlChar *ret = nullptr;
  bool failed = false;
  // Adds one piece, escaped unless allowed is null. After the first failure the remaining calls do
  // nothing. ret changes only on success, so the exit below can free what was built.
  auto append = [&](const char *text, const char *allowed) {
    if (failed || text == nullptr) return;
    xmlChar *piece = allowed != nullptr ? xmlURIEscapeStr(reinterpret_cast<const xmlChar *>(text),
                                                          reinterpret_cast<const xmlChar *>(allowed))
                                        : dup_text(text);
    if (piece == nullptr) {
      failed = true;
      return;
    }
    xmlChar *joined = xmlStrcat(ret, piece);
    xmlFree(piece);
    if (joined == nullptr) failed = true;
    else ret = joined;
  };
  if (uri->scheme != nullptr) {
    append(uri->scheme, "+-.");
    append(":", nullptr);
  }
  if (uri->authority != nullptr) {
    append("//", nullptr);
    append(uri->authority, "/?;:@");
  }
  if (uri->user != nullptr) {
    append("//", nullptr);
    append(uri->user, ";:&=+$,");
    append("@", nullptr);
  }
  if (uri->server != nullptr) {
    // With user information the slashes are already written, so they are added here only without
    // it.
    if (uri->user == nullptr) append("//", nullptr);
    append(uri->server, "/?;:@");
  }
  if (uri->port != 0) {
    char port[16];
    snprintf(port, sizeof(port), ":%d", uri->port);
    append(port, nullptr);
  }
  append(uri->path, ":@&=+$,/?;");
  if (uri->rawQuery != nullptr) {
    append("?", nullptr);
    append(uri->rawQuery, nullptr);
  } else if (uri->query != nullptr) {
    append("?", nullptr);
    append(uri->query, ";/?:@&=+,$");
  }
  append(uri->opaque, "");
  if (uri->fragment != nullptr) {
    append("#", nullptr);
    append(uri->fragment, "#");
  }
  xmlFreeURI(uri);
  if (failed) {
    QUORLE_GENERIC_ERROR("xmlURIEscape: out of memory\n");
    xmlFree(ret);
    return nullptr;
  }
  return ret;
}

// Works in place, since each pass only shortens the text. Returns -1 for null and 0 otherwise.
int xmlNormalizeURIPath(char *path) {
  if (path == nullptr) return -1;
  char *cur = path;
  while (*cur == '/') cur++;
  if (*cur == 0) return 0;
  // First pass: drop "." segments and collapse runs of slashes.
  char *out = cur;
  while (*cur != 0) {
    // cur stands at the start of a segment on each round, so a name that merely ends in a dot, as
    // in "a./b", is not cut.
    if (cur[0] == '.' && cur[1] == '/') {
      cur += 2;
      while (*cur == '/') cur++;
      continue;
    }
    // A final "." goes but the slash before it stays: "a/." becomes "a/".
    if (cur[0] == '.' && cur[1] == 0) break;
    while (*cur != '/' && *cur != 0) *out++ = *cur++;
    while (cur[0] == '/' && cur[1] == '/') cur++;
    if (*cur == '/') *out++ = *cur++;
  }
  *out = 0;
  // Second pass: "segment/.." pairs collapse, stepping back after each.
  char *start = path;
  while (*start == '/') start++;
  cur = start;
  for (;;) {
    char *segp = cur;
    while (*segp != '/' && *segp != 0) segp++;
    if (*segp == 0) break;
    char *next = segp + 1;
    bool cur_is_dotdot = (segp - cur == 2 && cur[0] == '.' && cur[1] == '.');
    bool next_is_dotdot = next[0] == '.' && next[1] == '.' && (next[2] == '/' || next[2] == 0);
    // A ".." with no name before it cannot be collapsed, so it is stepped over and "../../a" keeps
    // both.
    if (cur_is_dotdot || !next_is_dotdot) {
      cur = next;
      continue;
    }
    // At the end of the path the name and its ".." go together: "a/b/.." becomes "a/".
    if (next[2] == 0) {
      *cur = 0;
      break;
    }
    // The ranges overlap, hence memmove. In "a/b/../c" cur is at "b" and next + 3 at "c", which
    // gives "a/c".
    memmove(cur, next + 3, strlen(next + 3) + 1);
    // Step back to the start of the previous segment.
    if (cur > start) {
      // Stepping back lets a second ".." find its partner. "a/b/../../c" first becomes "a/../c",
      // and from "a" the next round gives "c".
      char *back = cur - 1;
      while (back > start && back[-1] != '/') back--;
      cur = back;
    }
  }
  // Third: leading "/.." segments of an absolute path go.
  if (path[0] == '/') {
    char *p = path;
    while (p[0] == '/' && p[1] == '.' && p[2] == '.' && (p[3] == '/' || p[3] == 0)) p += 3;
    // "/../a" becomes "/a", as nothing lies above the root.
    if (p != path) memmove(path, p, strlen(p) + 1);
  }
  return 0;
}

xmlChar *xmlBuildURI(const xmlChar *URI, const xmlChar *base) {
  if (URI == nullptr) return nullptr;
  xmlURIPtr ref = nullptr, bas = nullptr, res = nullptr;
  xmlChar *val = nullptr;
  if (URI[0] != 0) {
    ref = xmlCreateURI();
    if (ref == nullptr) return nullptr;
    if (xmlParseURIReference(ref, reinterpret_cast<const char *>(URI)) != 0) goto done;
  }
  // A reference with a scheme stands alone and is returned as written, without normalising.
  if (ref != nullptr && ref->scheme != nullptr) {
    val = xmlStrdup(URI);
    goto done;
  }
  if (base != nullptr) {
    bas = xmlCreateURI();
    if (bas == nullptr) goto done;
    // A base that does not parse is treated as no base, so the reference is written out alone.
    if (xmlParseURIReference(bas, reinterpret_cast<const char *>(base)) != 0) {
      xmlFreeURI(bas);
      bas = nullptr;
    }
  }
  if (bas == nullptr) {
    if (ref != nullptr) val = xmlSaveUri(ref);
    goto done;
  }
  // An empty URI names the base document itself, so the result is the base without its fragment.
  if (ref == nullptr) {
    xmlFree(bas->fragment);
    bas->fragment = nullptr;
    val = xmlSaveUri(bas);
    goto done;
  }
  res = xmlCreateURI();
  if (res == nullptr) goto done;
  {
    // The braces keep these declarations out of the scope at done, because a goto may not jump
    // past an initialisation into it.
    bool ok = true;
    auto take_server = [&](xmlURIPtr from) {
      if (from->authority != nullptr) {
        ok = ok && take(&res->authority, from->authority);
      } else if (from->server != nullptr) {
        ok = ok && take(&res->server, from->server) && take(&res->user, from->user);
        res->port = from->port;
      }
    };
    if (ref->path == nullptr && ref->authority == nullptr && ref->server == nullptr) {
      ok = take(&res->scheme, bas->scheme);
      take_server(bas);
      ok = ok && take(&res->path, bas->path);
      if (ref->rawQuery != nullptr) ok = ok && take(&res->rawQuery, ref->rawQuery);
      else if (ref->query != nullptr) ok = ok && take(&res->query, ref->query);
      else if (bas->rawQuery != nullptr) ok = ok && take(&res->rawQuery, bas->rawQuery);
      else if (bas->query != nullptr) ok = ok && take(&res->query, bas->query);
      ok = ok && take(&res->fragment, ref->fragment);
    } else {
      ok = take(&res->scheme, bas->scheme);
      if (ref->rawQuery != nullptr) ok = ok && take(&res->rawQuery, ref->rawQuery);
      else ok = ok && take(&res->query, ref->query);
      ok = ok && take(&res->fragment, ref->fragment);
      // A reference with its own host, such as "//h2/x", takes nothing but the scheme from the
      // base.
      if (ref->authority != nullptr || ref->server != nullptr) {
        take_server(ref);
        ok = ok && take(&res->path, ref->path);
      } else {
        take_server(bas);
        if (ref->path != nullptr && ref->path[0] == '/') {
          ok = ok && take(&res->path, ref->path);
        } else {
          size_t blen = bas->path != nullptr ? strlen(bas->path) : 0;
          size_t rlen = ref->path != nullptr ? strlen(ref->path) : 0;
          // Two bytes beyond both paths: one for a slash that may be inserted, one for the
          // terminator.
          auto *path = static_cast<char *>(xmlMallocAtomic(blen + rlen + 2));
          if (path == nullptr) {
            QUORLE_GENERIC_ERROR("xmlBuildURI: out of memory\n");
            ok = false;
          } else {
            size_t out = 0;
            if (bas->path != nullptr) {
              const char *slash = strrchr(bas->path, '/');
              if (slash != nullptr) {
                out = static_cast<size_t>(slash - bas->path) + 1;
                memcpy(path, bas->path, out);
              }
            }
            path[out] = 0;
            if (ref->path != nullptr && ref->path[0] != 0) {
              // With a host but no directory in the base path, a slash must separate the host from
              // the relative path.
              if (out == 0 && bas->server != nullptr) path[out++] = '/';
              memcpy(path + out, ref->path, rlen + 1);
            }
            xmlNormalizeURIPath(path);
            res->path = path;
          }
        }
      }
    }
    if (ok) val = xmlSaveUri(res);
  }
done:
  // Each exit after the first parse comes through here. xmlFreeURI accepts null, so records that
  // were not created need no test.
  xmlFreeURI(ref);
  xmlFreeURI(bas);
  xmlFreeURI(res);
  return val;
}

xmlChar *xmlBuildRelativeURI(const xmlChar *URI, const xmlChar *base) {
  if (URI == nullptr || URI[0] == 0) return nullptr;
  xmlURIPtr ref = xmlCreateURI();
  xmlURIPtr bas = nullptr;
  xmlChar *val = nullptr;
  if (ref == nullptr) return nullptr;
  auto load = [](xmlURIPtr uri, const xmlChar *text) {
    // Text starting with a dot is taken whole as the path, without parsing or unescaping.
    if (text[0] == '.') {
      uri->path = reinterpret_cast<char *>(xmlStrdup(text));
      return uri->path != nullptr;
    }
    return xmlParseURIReference(uri, reinterpret_cast<const char *>(text)) == 0;
  };
  if (!load(ref, URI)) goto done;
  if (base == nullptr || base[0] == 0) {
    val = xmlStrdup(URI);
    goto done;
  }
  bas = xmlCreateURI();
  if (bas == nullptr || !load(bas, base)) goto done;
  if (ref->scheme != nullptr &&
      (bas->scheme == nullptr || strcmp(bas->scheme, ref->scheme) != 0 ||
       !xmlStrEqual(reinterpret_cast<xmlChar *>(bas->server), reinterpret_cast<xmlChar *>(ref->server)))) {
    // With another scheme or server no relative form can lead there, so the URI is returned
    // unchanged.
    val = xmlStrdup(URI);
    goto done;
  }
  if (xmlStrEqual(reinterpret_cast<xmlChar *>(bas->path), reinterpret_cast<xmlChar *>(ref->path))) {
    val = xmlStrdup(BAD_CAST "");
    goto done;
  }
  if (bas->path == nullptr) {
    val = xmlStrdup(reinterpret_cast<xmlChar *>(ref->path));
    goto done;
  }
  if (ref->path == nullptr) {
    ref->path = reinterpret_cast<char *>(xmlStrdup(BAD_CAST "/"));
    if (ref->path == nullptr) goto done;
  }
  {
    const char *upath = ref->path;
    int ix = (upath[0] == '.' && upath[1] == '/') ? 2 : 0;
    const char *bptr = bas->path;
    // Both paths must start at comparable places: a leading "./" is dropped, and the base gives up
    // its slash when the other path has none.
    if (bptr[0] == '.' && bptr[1] == '/') bptr += 2;
    else if (bptr[0] == '/' && upath[ix] != '/') bptr++;
    const char *uptr = upath + ix;
    int pos = 0;
    while (bptr[pos] == uptr[pos] && bptr[pos] != 0) pos++;
    if (bptr[pos] == uptr[pos]) {
      val = xmlStrdup(BAD_CAST "");
      goto done;
    }
    int ix2 = pos;
    // Backing off one character makes the loop below find the previous slash. For "a/b/c" against
    // "a/bc/d" the texts part at index 3; the suffix becomes "b/c" and the result "../b/c".
    if (uptr[ix2] == '/' && ix2 > 0) ix2--;
    else if (uptr[ix2] == 0 && ix2 > 1 && uptr[ix2 - 1] == '/') ix2 -= 2;
    while (ix2 > 0 && uptr[ix2] != '/') ix2--;
    // The suffix starts after that slash; reaching the start takes the whole path.
    if (ix2 > 0) ix2++;
    const char *suffix = uptr + ix2;
    int nbslash = 0;
    // Each slash left in the base is one directory to climb. For "/a/x" against "/a/b/c" the
    // suffix is "x" and the base rest "b/c", which gives "../x".
    for (const char *b = bptr + ix2; *b != 0; b++)
      if (*b == '/') nbslash++;
    static const xmlChar allowed[] = "/;&=+$,";
    if (nbslash == 0) {
      val = xmlURIEscapeStr(reinterpret_cast<const xmlChar *>(suffix), allowed);
      goto done;
    }
    if (suffix[0] == '/') suffix++;
    size_t len = strlen(suffix);
    // Three bytes for each "../", then the suffix and its terminator.
    size_t total = static_cast<size_t>(nbslash) * 3 + len + 1;
    if (total > INT32_MAX) goto done;
    auto *rel = static_cast<xmlChar *>(xmlMallocAtomic(total));
    if (rel == nullptr) {
      QUORLE_GENERIC_ERROR("xmlBuildRelativeURI: out of memory\n");
      goto done;
    }
    size_t out = 0;
    for (int i = 0; i < nbslash; i++) {
      memcpy(rel + out, "../", 3);
      out += 3;
    }
    memcpy(rel + out, suffix, len + 1);
    val = xmlURIEscapeStr(rel, allowed);
    xmlFree(rel);
  }
done:
  xmlFreeURI(ref);
  xmlFreeURI(bas);
  return val;
}

xmlChar *xmlCanonicPath(const xmlChar *path) {
  if (path == nullptr) return nullptr;
  // Two leading slashes would otherwise be read as introducing a host, so one is skipped.
  if (path[0] == '/' && path[1] == '/' && path[2] != '/') path++;
  if (xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(path))) {
    xmlFreeURI(uri);
    return xmlStrdup(path);
  }
  if (const xmlChar *sep = xmlStrstr(path, BAD_CAST "://")) {
    int letters = static_cast<int>(sep - path);
    bool scheme = letters >= 1 && letters <= MAX_SCHEME_LETTERS;
    for (int i = 0; scheme && i < letters; i++) scheme = is_alpha(path[i]);
    if (scheme) {
      xmlChar *escaped = xmlURIEscapeStr(path, BAD_CAST ":/?_.#&;=");
      if (escaped != nullptr) {
        if (xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(escaped))) {
          xmlFreeURI(uri);
          return escaped;
        }
        xmlFree(escaped);
      }
    }
  }
  xmlURIPtr uri = xmlCreateURI();
  if (uri == nullptr) return nullptr;
  int len = xmlStrlen(path);
  if (len > 2 && is_alpha(path[0]) && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) {
    uri->scheme = reinterpret_cast<char *>(xmlStrdup(BAD_CAST "file"));
    uri->path = static_cast<char *>(xmlMallocAtomic(static_cast<size_t>(len) + 2));
    if (uri->scheme == nullptr || uri->path == nullptr) {
      xmlFreeURI(uri);
      return nullptr;
    }
    uri->path[0] = '/';
    memcpy(uri->path + 1, path, static_cast<size_t>(len) + 1);
  } else {
    uri->path = reinterpret_cast<char *>(xmlStrdup(path));
    if (uri->path == nullptr) {
      xmlFreeURI(uri);
      return nullptr;
    }
  }
  for (char *p = uri->path; *p != 0; p++)
    if (*p == '\\') *p = '/';
  // Only the drive form goes through the writer. Other paths come back with slashes turned but
  // unescaped, so "a b.xml" keeps its space.
  xmlChar *ret = uri->scheme != nullptr ? xmlSaveUri(uri) : xmlStrdup(reinterpret_cast<xmlChar *>(uri->path));
  xmlFreeURI(uri);
  return ret;
}

xmlChar *xmlPathToURI(const xmlChar *path) {
  if (path == nullptr) return nullptr;
  if (xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(path))) {
    xmlFreeURI(uri);
    return xmlStrdup(path);
  }
  // The canonical form may still not be a URI, as with "a b.xml". In that case it goes through the
  // writer below as a path and becomes "a%20b.xml".
  xmlChar *cal = xmlCanonicPath(path);
  if (cal == nullptr) return nullptr;
  if (xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(cal))) {
    xmlFreeURI(uri);
    return cal;
  }
  for (xmlChar *p = cal; *p != 0; p++)
    if (*p == '\\') *p = '/';
  xmlURIPtr temp = xmlCreateURI();
  if (temp == nullptr) {
    xmlFree(cal);
    return nullptr;
  }
  // The record takes ownership of cal, so xmlFreeURI releases it and it must not be freed
  // separately.
  temp->path = reinterpret_cast<char *>(cal);
  xmlChar *ret = xmlSaveUri(temp);
  xmlFreeURI(temp);
  return ret;
}

}  // extern "C"

// A null record is fine here, since the judging parser does not touch it. Null text is simply not
// a reference.
bool quorle::uri_is_reference(const char *text) { return text != nullptr && read_reference<false>(nullptr, text, 0); }

// Compiling patterns: the text is cut at '|' into alternatives, each read by the path grammar of its
// mode into steps, given its stream form, and reversed for tree matching. Nothing is reported; any
// failure gives no pattern.
#include "pattern/pattern_internal.h"
#include "quorle/chartables.h"
#include "quorle/parser.h"

using namespace quorle::pattern;
using quorle::xpath::alloc_zeroed;
using quorle::xpath::is_blank;

namespace {

// Starting capacity of a pattern's step array. Growth doubles it (10, 20, 40), so it must stay
// above zero.
constexpr int FIRST_STEPS = 10;

bool is_letter(int c) { return xmlIsBaseChar(static_cast<unsigned>(c)) || xmlIsIdeographic(static_cast<unsigned>(c)); }

bool is_name_char(int c) {
  return is_letter(c) || xmlIsDigit(static_cast<unsigned>(c)) || c == '.' || c == '-' || c == '_' ||
         xmlIsCombining(static_cast<unsigned>(c)) || xmlIsExtender(static_cast<unsigned>(c));
}

// The state of reading one alternative.
struct Reader {
  const xmlChar *cur;
  const xmlChar *base;
  // Sticky: nothing in the reader clears it. After a call that may fail, test it before reading
  // on; xmlPatterncompile then drops the whole pattern, not just this alternative.
  bool error;
  xmlDictPtr dict;
  xmlPatternPtr comp;
  const xmlChar **namespaces;

  int c() const { return *cur; }
  // No bounds check: look ahead only after the nearer characters are known to be non-null, as
  // path_pattern does with its left-to-right && tests.
  int at(int n) const { return cur[n]; }
  void skip(int n = 1) { cur += n; }
  void skip_blanks() {
    while (is_blank(*cur)) cur++;
  }
  void fail() { error = true; }

  // A copy owned by the pattern: interned when there is a dictionary.
  const xmlChar *keep(const xmlChar *start, int len) {
    if (dict != nullptr) return xmlDictLookup(dict, start, len);
    return len < 0 ? xmlStrdup(start) : xmlStrndup(start, len);
  }
  // Counterpart of keep(): interned strings belong to the dictionary and must not be freed here,
  // plain copies must. Null is accepted.
  void drop(const xmlChar *name) {
    if (dict == nullptr) xmlFree(const_cast<xmlChar *>(name));
  }

  void push(int op, const xmlChar *value, const xmlChar *value2);
  const xmlChar *scan_name(bool colon_first);
  const xmlChar *resolve_prefix(const xmlChar *prefix);
  bool prefixed_name(const xmlChar *prefix, bool colon_first, const xmlChar **uri, const xmlChar **local);
  void name_test(bool attribute);
  void step_pattern();
  void path_pattern();
  void constraint_path();
};

// Takes over both strings, even on failure: if the array cannot grow they are dropped here, so
// callers must not touch them after the call.
void Reader::push(int op, const xmlChar *value, const xmlChar *value2) {
  xmlPatternPtr p = comp;
  if (p->nbStep >= p->maxStep) {
    // The test keeps the doubled capacity within int; beyond it growth counts as failed.
    void *grown = p->maxStep <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(p->steps, static_cast<size_t>(p->maxStep) * 2, sizeof(Step))
                      : nullptr;
    if (grown == nullptr) {
      drop(value);
      drop(value2);
      fail();
      return;
    }
    p->steps = static_cast<Step *>(grown);
    p->maxStep *= 2;
  }
  p->steps[p->nbStep++] = {op, value, value2};
}

// An NCName at the cursor (the first character may also be ':' when asked), or null.
const xmlChar *Reader::scan_name(bool colon_first) {
  const xmlChar *start = cur;
  int len;
  int val = xmlStringCurrentChar(nullptr, cur, &len);
  // Null without the error flag means that no name starts here and the cursor has not moved, so
  // callers may still try '*'. Null with the flag set means the copy failed.
  if (!is_letter(val) && val != '_' && !(colon_first && val == ':')) return nullptr;
  const xmlChar *p = cur;
  while (val != 0 && (is_name_char(val) || (p == start && val == ':' && colon_first))) {
    // Characters are decoded from UTF-8, so the pointer moves by the byte length of each one, not
    // by one.
    p += len;
    val = xmlStringCurrentChar(nullptr, p, &len);
  }
  cur = p;
  const xmlChar *ret = keep(start, static_cast<int>(p - start));
  if (ret == nullptr) fail();
  return ret;
}

// The namespace URI bound to a prefix; null (and failure) when it is not bound.
const xmlChar *Reader::resolve_prefix(const xmlChar *prefix) {
  const xmlChar *uri = nullptr;
  // This prefix is bound without any declaration, and the caller's list is not consulted for it.
  if (xmlStrEqual(prefix, BAD_CAST "xml")) {
    uri = XML_XML_NAMESPACE;
  } else if (namespaces != nullptr) {
    // The list holds pairs, URI first, and ends at a null URI. With {"urn:a", "a", null, null},
    // prefix "a" matches at index 1 and yields index 0. The first match wins.
    for (int i = 0; namespaces[2 * i] != nullptr; i++) {
      if (xmlStrEqual(namespaces[2 * i + 1], prefix)) {
        uri = namespaces[2 * i];
        break;
      }
    }
  }
  if (uri == nullptr) {
    fail();
    return nullptr;
  }
  // The copy lets the step release its URI like any other string; without it, drop() or free_one
  // could free a constant or the caller's text.
  const xmlChar *ret = keep(uri, -1);
  if (ret == nullptr) fail();
  return ret;
}

// What follows "prefix:" (the colon read): the prefix's namespace and the local name, or a null name for "*".
// False when the prefix is unbound or the text fails; the prefix is released either way.
bool Reader::prefixed_name(const xmlChar *prefix, bool colon_first, const xmlChar **uri, const xmlChar **local) {
  *uri = resolve_prefix(prefix);
  drop(prefix);
  if (*uri == nullptr) return false;
  *local = scan_name(colon_first);
  if (*local != nullptr) return true;
  if (!error && c() == '*') {
    skip();
    return true;
  }
  // After a false return the caller's URI pointer is stale and must not be used or dropped again.
  drop(*uri);
  fail();
  return false;
}

// The name test after an attribute or child axis: a name, a prefixed name, "prefix:*" or "*".
void Reader::name_test(bool attribute) {
  const int named = attribute ? OP_ATTR : OP_CHILD;
  skip_blanks();
  const xmlChar *name = scan_name(false);
  if (name == nullptr) {
    if (error) return;
    if (c() == '*') {
      skip();
      // "@*" becomes an attribute step with no name, while "child::*" has an operation of its own.
      push(attribute ? OP_ATTR : OP_ALL, nullptr, nullptr);
    } else {
      fail();
    }
    return;
  }
  if (c() != ':') {
    push(named, name, nullptr);
    return;
  }
  skip();
  if (is_blank(c())) {
    drop(name);
    fail();
    return;
  }
  const xmlChar *uri, *local;
  if (!prefixed_name(name, false, &uri, &local)) return;
  // An attribute step keeps "prefix:*" as a step with no local name; a child step tests the namespace.
  if (local != nullptr || attribute) {
    push(named, local, uri);
  } else {
    // Here the URI sits in the first slot. A named step has the local name first and the URI
    // second, so "child::p:b" gives "b", then the URI of p.
    push(OP_NS, uri, nullptr);
  }
}

// Reads a single step and pushes one entry for it, or fails. Separators are left to the calling
// path grammar, which also decides whether the text after the step is acceptable.
void Reader::step_pattern() {
  skip_blanks();
  if (c() == '.') {
    skip();
    push(OP_ELEM, nullptr, nullptr);
    return;
  }
  if (c() == '@') {
    if (comp->flags & XML_PATTERN_XSSEL) {
      fail();
      return;
    }
    skip();
    name_test(true);
    return;
  }
  const xmlChar *name = scan_name(false);
  if (name == nullptr) {
    if (error) return;
    if (c() == '*') {
      skip();
      push(OP_ALL, nullptr, nullptr);
    } else {
      fail();
    }
    return;
  }
  // Remembered because blanks before a colon are allowed for an axis ("child ::b") but not for a
  // prefix ("p :b"), and which one it is shows only after the colon.
  bool blanks = is_blank(c());
  skip_blanks();
  if (c() == ':') {
    skip();
    if (c() != ':') {
      // prefix:local or prefix:*
      if (blanks || is_blank(c())) {
        drop(name);
        fail();
        return;
      }
      const xmlChar *uri, *local;
      if (prefixed_name(name, true, &uri, &local)) {
        if (local != nullptr) {
          push(OP_ELEM, local, uri);
        } else {
          push(OP_NS, uri, nullptr);
        }
      }
      return;
    }
    skip();
    // Both comparisons come before the drop, which may free the name.
    bool child = xmlStrEqual(name, BAD_CAST "child");
    bool attribute = xmlStrEqual(name, BAD_CAST "attribute");
    drop(name);
    if (attribute) {
      if (comp->flags & XML_PATTERN_XSSEL) {
        fail();
        return;
      }
      name_test(true);
      return;
    }
    if (!child) {
      fail();
      return;
    }
    name_test(false);
    return;
  }
  if (c() == '*') {
    drop(name);
    fail();
    return;
  }
  push(OP_ELEM, name, nullptr);
}

void Reader::path_pattern() {
  skip_blanks();
  // A pattern such as "a/b" outside XPath mode gets neither flag, and xmlPatterncompile then
  // leaves it out of its check for mixed starting points.
  if (c() == '/') comp->flags |= PAT_FROM_ROOT;
  else if (c() == '.' || (comp->flags & XML_PATTERN_XPATH)) comp->flags |= PAT_FROM_CUR;
  if (c() == '/' && at(1) == '/') {
    push(OP_ANCESTOR, nullptr, nullptr);
    skip(2);
  } else if (c() == '.' && at(1) == '/' && at(2) == '/') {
    push(OP_ANCESTOR, nullptr, nullptr);
    skip(3);
    skip_blanks();
    if (c() == 0) fail();
  }
  if (error) return;
  if (c() == '@') {
    skip();
    name_test(true);
    if (error) return;
    skip_blanks();
    if (c() != 0) step_pattern();
    if (!error && c() != 0) fail();
    return;
  }
  if (c() == '/') {
    push(OP_ROOT, nullptr, nullptr);
    skip();
    skip_blanks();
    if (c() == 0) fail();
    if (error) return;
  }
  step_pattern();
  if (error) return;
  skip_blanks();
  // Separators are steps too: "/a//b" is stored as root, a, ancestor, b. A separator with nothing
  // after it fails.
  while (c() == '/') {
    if (at(1) == '/') {
      push(OP_ANCESTOR, nullptr, nullptr);
      skip(2);
      skip_blanks();
    } else {
      push(OP_PARENT, nullptr, nullptr);
      skip();
      skip_blanks();
      if (c() == 0) fail();
    }
    if (error) return;
    step_pattern();
    if (error) return;
    skip_blanks();
  }
  if (c() != 0) fail();
}

// Narrower than path_pattern: absolute paths are refused, and "//" is accepted only straight after
// a leading '.'. So ".//a/b" passes while "a//b" fails.
void Reader::constraint_path() {
  skip_blanks();
  if (c() == '/') {
    fail();
    return;
  }
  comp->flags |= PAT_FROM_CUR;
  if (c() == '.') {
    skip();
    skip_blanks();
    if (c() == 0) {
      push(OP_ELEM, nullptr, nullptr);
      return;
    }
    if (c() != '/') {
      fail();
      return;
    }
    skip();
    skip_blanks();
    if (c() == '/') {
      // Blanks were skipped after the first slash, so a blank just before this one means "/ /",
      // which is not "//". Looking back is valid because a slash has already been consumed.
      if (is_blank(cur[-1])) {
        fail();
        return;
      }
      skip();
      push(OP_ANCESTOR, nullptr, nullptr);
      skip_blanks();
    }
    if (c() == 0) fail();
    if (error) return;
  }
  for (;;) {
    step_pattern();
    if (error) return;
    skip_blanks();
    if (c() != '/') break;
    push(OP_PARENT, nullptr, nullptr);
    skip();
    skip_blanks();
    if (c() == '/' || c() == 0) fail();
    if (error) return;
  }
  if (c() != 0) fail();
}

xmlPatternPtr new_pattern(xmlDictPtr dict, int flags) {
  // Zeroed memory leaves the links and the stream null, so free_one can release a pattern that was
  // abandoned halfway.
  auto *p = alloc_zeroed<xmlPattern>();
  if (p == nullptr) return nullptr;
  p->steps = alloc_zeroed<Step>(FIRST_STEPS);
  if (p->steps == nullptr) {
    xmlFree(p);
    return nullptr;
  }
  p->maxStep = FIRST_STEPS;
  p->flags = flags;
  if (dict != nullptr) {
    p->dict = dict;
    // The pattern holds its own reference, keeping the interned step strings alive; free_one gives
    // it back.
    xmlDictReference(dict);
  }
  return p;
}

// Drops a leading '//' (tree matching looks at ancestors anyway), reverses the steps and ends them.
bool reverse_pattern(xmlPatternPtr comp) {
  if (comp->nbStep > 0 && comp->steps[0].op == OP_ANCESTOR) {
    // Overwriting the first entry leaks nothing, since ancestor steps carry no strings.
    for (int i = 1; i < comp->nbStep; i++) comp->steps[i - 1] = comp->steps[i];
    comp->nbStep--;
  }
  // The end marker needs a slot beyond the counted steps: ten steps in an array of ten force
  // growth to twenty.
  if (comp->nbStep >= comp->maxStep) {
    void *grown = quorle::xpath::realloc_array(comp->steps, static_cast<size_t>(comp->maxStep) * 2, sizeof(Step));
    if (grown == nullptr) return false;
    comp->steps = static_cast<Step *>(grown);
    comp->maxStep *= 2;
  }
  // Root, a, ancestor, b becomes b, ancestor, a, root, so matching can start at the node and work
  // upwards.
  for (int i = 0, j = comp->nbStep - 1; i < j; i++, j--) {
    Step tmp = comp->steps[i];
    comp->steps[i] = comp->steps[j];
    comp->steps[j] = tmp;
  }
  comp->steps[comp->nbStep] = {OP_END, nullptr, nullptr};
  return true;
}

// Releases one pattern and ignores its next link, so the list walkers save that link first.
void free_one(xmlPatternPtr comp) {
  free_stream_comp(comp->stream);
  xmlFree(const_cast<xmlChar *>(comp->pattern));
  if (comp->steps != nullptr && comp->dict == nullptr) {
    for (int i = 0; i < comp->nbStep; i++) {
      xmlFree(const_cast<xmlChar *>(comp->steps[i].value));
      xmlFree(const_cast<xmlChar *>(comp->steps[i].value2));
    }
  }
  xmlFree(comp->steps);
  if (comp->dict != nullptr) xmlDictFree(comp->dict);
  xmlFree(comp);
}

}  // namespace

extern "C" {

xmlPatternPtr xmlPatterncompile(const xmlChar *pattern, xmlDict *dict, int flags, const xmlChar **namespaces) {
  if (pattern == nullptr) return nullptr;
  xmlPatternPtr ret = nullptr;
  int kind = 0;
  bool streamable = true;
  const xmlChar *start = pattern;
  while (*start != 0) {
    const xmlChar *end = start;
    while (*end != 0 && *end != '|') end++;
    // The reader treats the terminating null as the end of the alternative, so each one needs its
    // own copy.
    xmlChar *piece = xmlStrndup(start, static_cast<int>(end - start));
    xmlPatternPtr cur = piece != nullptr ? new_pattern(dict, flags) : nullptr;
    if (cur == nullptr) {
      xmlFree(piece);
      xmlFreePattern(ret);
      return nullptr;
    }
    if (ret == nullptr) {
      ret = cur;
    } else {
      // Later alternatives go right behind the head: "a|b|c" is linked as a, c, b. Linking before
      // reading means that freeing the list on failure also frees this one.
      cur->next = ret->next;
      ret->next = cur;
    }
    Reader reader{piece, piece, false, dict, cur, namespaces};
    if (flags & PAT_CONSTRAINT_MODES) reader.constraint_path();
    else reader.path_pattern();
    xmlFree(piece);
    if (reader.error) {
      xmlFreePattern(ret);
      return nullptr;
    }
    int own = cur->flags & (PAT_FROM_ROOT | PAT_FROM_CUR);
    if (streamable && own != 0) {
      // One walk has one starting point, so "/a|b" in XPath mode, rooted first and then relative,
      // cannot be streamed as a whole.
      if (kind == 0) kind = own;
      else if (kind != own) streamable = false;
    }
    // Must run before the reversal, while the steps are still in reading order.
    if (streamable) stream_compile(cur);
    if (!reverse_pattern(cur)) {
      xmlFreePattern(ret);
      return nullptr;
    }
    // A trailing '|' leaves start on the terminator, which ends the loop; an empty alternative
    // before another '|' is read and fails.
    start = *end == '|' ? end + 1 : end;
  }
  // Alternatives compiled before the mismatch was found may already have streams. Clearing them
  // all makes xmlPatternStreamable answer 0.
  if (!streamable) {
    for (xmlPatternPtr cur = ret; cur != nullptr; cur = cur->next) {
      free_stream_comp(cur->stream);
      cur->stream = nullptr;
    }
  }
  return ret;
}

void xmlFreePattern(xmlPatternPtr comp) {
  while (comp != nullptr) {
    xmlPatternPtr next = comp->next;
    free_one(comp);
    comp = next;
  }
}

void xmlFreePatternList(xmlPatternPtr comp) {
  while (comp != nullptr) {
    xmlPatternPtr next = comp->next;
    comp->next = nullptr;
    free_one(comp);
    comp = next;
  }
}

int xmlPatternStreamable(xmlPatternPtr comp) {
  if (comp == nullptr) return -1;
  for (; comp != nullptr; comp = comp->next)
    if (comp->stream == nullptr) return 0;
  return 1;
}

// The longest alternative decides how deep a walk must go: streams of two and one steps give 2. A
// descendant step gives -2 for no limit, and -1 means null or no stream.
int xmlPatternMaxDepth(xmlPatternPtr comp) {
  if (comp == nullptr) return -1;
  int ret = 0;
  for (; comp != nullptr; comp = comp->next) {
    if (comp->stream == nullptr) return -1;
    for (int i = 0; i < comp->stream->nbStep; i++)
      if (comp->stream->steps[i].flags & STREAM_STEP_DESC) return -2;
    if (comp->stream->nbStep > ret) ret = comp->stream->nbStep;
  }
  return ret;
}

int xmlPatternMinDepth(xmlPatternPtr comp) {
  if (comp == nullptr) return -1;
  constexpr int START = 12345678;
  int ret = START;
  for (; comp != nullptr; comp = comp->next) {
    if (comp->stream == nullptr) return -1;
    if (comp->stream->nbStep < ret) ret = comp->stream->nbStep;
    // Nothing can be lower, so the rest is not examined. Zero tells xmlXPathRunStreamEval that the
    // starting node itself matches.
    if (ret == 0) return 0;
  }
  return ret;
}

int xmlPatternFromRoot(xmlPatternPtr comp) {
  if (comp == nullptr) return -1;
  for (; comp != nullptr; comp = comp->next) {
    if (comp->stream == nullptr) return -1;
    // One rooted alternative can answer for the list, because mixing rooted and relative ones has
    // already cost every alternative its stream.
    if (comp->flags & PAT_FROM_ROOT) return 1;
  }
  return 0;
}

}  // extern "C"

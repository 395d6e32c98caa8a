// Test-side comparison of two trees: the first difference in node kind, name, namespace, content or
// attributes, as a path and a description, or "" when the trees are equal.
#pragma once

#include <string>

#include "quorle/memory.h"
#include "quorle/tree.h"

namespace docio_test {

inline std::string str(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : ""; }

// open, s and close in one string, built by appending: GCC 12 at -O3 reads the insert behind
// "(" + str(...) as a possible overlap.
inline std::string enclosed(const char *open, const xmlChar *s, const char *close) {
  std::string r = open;
  r += str(s);
  r += close;
  return r;
}

struct CompareOptions {
  bool skipBlankText = false;  // ignore text nodes holding only blanks (formatted output)
  bool mergeAdjacentText = true;
};

inline bool blank(const xmlNode *n) {
  if (n->type != XML_TEXT_NODE || n->content == nullptr) return false;
  for (const xmlChar *p = n->content; *p != 0; p++)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

inline std::string attr_value(const xmlAttr *a) {
  std::string v;
  for (const xmlNode *c = a->children; c != nullptr; c = c->next) {
    if (c->type == XML_TEXT_NODE) v += str(c->content);
    else if (c->type == XML_ENTITY_REF_NODE) v += enclosed("&", c->name, ";");
  }
  return v;
}

inline std::string describe(const xmlNode *n) {
  std::string d = std::to_string(n->type) + ":" + str(n->name);
  if (n->ns != nullptr) d += enclosed("{", n->ns->href, "}");
  return d;
}

// Walks children, joining adjacent text (and CDATA read back as text is not equal: kinds differ).
inline std::string compare_nodes(const xmlNode *a, const xmlNode *b, const CompareOptions &opt, std::string path);

inline const xmlNode *next_kept(const xmlNode *n, const CompareOptions &opt) {
  while (n != nullptr && (n->type == XML_DTD_NODE || (opt.skipBlankText && blank(n)))) n = n->next;
  return n;
}

inline std::string gather_text(const xmlNode *&n, const CompareOptions &opt) {
  std::string t;
  while (n != nullptr && n->type == XML_TEXT_NODE) {
    if (!(opt.skipBlankText && blank(n))) t += str(n->content);
    n = n->next;
    if (!opt.mergeAdjacentText) break;
    while (n != nullptr && opt.skipBlankText && blank(n)) n = n->next;
  }
  return t;
}

inline std::string compare_children(const xmlNode *a, const xmlNode *b, const CompareOptions &opt,
                                    const std::string &path) {
  a = next_kept(a, opt);
  b = next_kept(b, opt);
  int index = 0;
  while (a != nullptr || b != nullptr) {
    std::string here = path + "/" + std::to_string(index++);
    if (a == nullptr || b == nullptr)
      return here + ": " + (a == nullptr ? "missing, other has " + describe(b) : "extra " + describe(a));
    if (a->type == XML_TEXT_NODE && b->type == XML_TEXT_NODE) {
      std::string ta = gather_text(a, opt), tb = gather_text(b, opt);
      if (ta != tb) return here + ": text \"" + ta.substr(0, 200) + "\" vs \"" + tb.substr(0, 200) + "\"";
    } else {
      std::string d = compare_nodes(a, b, opt, here);
      if (!d.empty()) return d;
      a = a->next;
      b = b->next;
    }
    a = next_kept(a, opt);
    b = next_kept(b, opt);
  }
  return "";
}

inline std::string compare_nodes(const xmlNode *a, const xmlNode *b, const CompareOptions &opt, std::string path) {
  path += enclosed("(", a->name, ")");
  if (a->type != b->type || str(a->name) != str(b->name)) return path + ": " + describe(a) + " vs " + describe(b);
  if ((a->ns == nullptr) != (b->ns == nullptr) || (a->ns != nullptr && str(a->ns->href) != str(b->ns->href)))
    return path + ": namespace differs";
  if (a->type != XML_ELEMENT_NODE) {
    if (str(a->content) != str(b->content))
      return path + ": content \"" + str(a->content).substr(0, 200) + "\" vs \"" + str(b->content).substr(0, 200) +
             "\"";
    return "";
  }
  const xmlAttr *x = a->attributes, *y = b->attributes;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    if (str(x->name) != str(y->name) || (x->ns == nullptr) != (y->ns == nullptr) ||
        (x->ns != nullptr && str(x->ns->href) != str(y->ns->href)))
      return path + ": attribute " + str(x->name) + " vs " + str(y->name);
    if (attr_value(x) != attr_value(y))
      return path + ": attribute " + str(x->name) + " = \"" + attr_value(x) + "\" vs \"" + attr_value(y) + "\"";
  }
  if (x != nullptr || y != nullptr) return path + ": attribute count differs";
  return compare_children(a->children, b->children, opt, path);
}

// The first difference between two documents' content (their DTD nodes aside).
inline std::string compare_docs(const xmlDoc *a, const xmlDoc *b, const CompareOptions &opt = {}) {
  if (a == nullptr || b == nullptr) return a == b ? "" : "a document is missing";
  return compare_children(a->children, b->children, opt, "");
}

}  // namespace docio_test

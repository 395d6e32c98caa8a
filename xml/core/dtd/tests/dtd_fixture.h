// Test helpers: a collector of structured reports, content models written as text and built through the
// store's constructors, DTDs declared from small tables and trees built from nested descriptions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quorle.h"

namespace dtdtest {

inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Null and the empty string both come back as "", so a comparison through this helper can't tell
// them apart.
inline std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : ""; }

struct Report {
  int code;
  int level;
  std::string message;
};

// Collects every structured report raised on this thread while alive.
struct Reports {
  std::vector<Report> all;
  // The handler keeps this object's address, so the collector must stay where it was constructed.
  // The destructor clears the handler instead of restoring an earlier one, so collectors should
  // not be nested.
  Reports() { xmlSetStructuredErrorFunc(this, &Reports::sink); }
  ~Reports() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  static void sink(void *data, xmlErrorPtr err) {
    // Code, level and text are copied at once because the library reuses its error record for
    // later reports; a null message is stored as "".
    static_cast<Reports *>(data)->all.push_back({err->code, err->level, err->message ? err->message : ""});
  }
  std::vector<int> codes() const {
    std::vector<int> ret;
    for (const auto &r : all) ret.push_back(r.code);
    return ret;
  }
  // Matches the whole message, not a part of it, so any trailing newline the library puts in the
  // message must be in `text` too.
  bool has(const std::string &text) const {
    for (const auto &r : all)
      if (r.message == text) return true;
    return false;
  }
  std::string dump() const {
    std::string ret;
    for (const auto &r : all) ret += std::to_string(r.code) + ": " + r.message;
    return ret;
  }
};

// Content models as text: "(a , (b | c)* , d?)", "(#PCDATA | a)*", "p:e"; groups chain through
// `second` as the parser builds them.
class ModelReader {
 public:
  ModelReader(xmlDocPtr doc, const std::string &text) : doc_(doc), text_(text) {}
  xmlElementContentPtr read() {
    skip();
    return item();
  }

 private:
  void skip() {
    while (pos_ < text_.size() && text_[pos_] == ' ') pos_++;
  }
  // Consumes at most one suffix character. No blanks are skipped first, so the suffix must
  // directly follow its name or closing parenthesis.
  int occurrence() {
    if (pos_ >= text_.size()) return XML_ELEMENT_CONTENT_ONCE;
    switch (text_[pos_]) {
      case '?': pos_++; return XML_ELEMENT_CONTENT_OPT;
      case '*': pos_++; return XML_ELEMENT_CONTENT_MULT;
      case '+': pos_++; return XML_ELEMENT_CONTENT_PLUS;
      default: return XML_ELEMENT_CONTENT_ONCE;
    }
  }
  xmlElementContentPtr item() {
    skip();
    xmlElementContentPtr ret;
    if (text_[pos_] == '(') {
      pos_++;
      std::vector<xmlElementContentPtr> members{item()};
      skip();
      int kind = XML_ELEMENT_CONTENT_SEQ;
      while (text_[pos_] == ',' || text_[pos_] == '|') {
        // The last separator read decides the kind of the whole group, so one group must use a
        // single separator; mixing needs nested parentheses, as in "(a , (b | c))".
        kind = text_[pos_] == ',' ? XML_ELEMENT_CONTENT_SEQ : XML_ELEMENT_CONTENT_OR;
        pos_++;
        members.push_back(item());
        skip();
      }
      pos_++;  // ')'
      // A group of one gets no node of its own: "(a)*" yields the element a with the * set on it.
      if (members.size() == 1) {
        ret = members[0];
      } else {
        ret = members.back();
        // Builds from the right, since each binary node needs its tail ready. For "(a , b , c)"
        // ret starts as c, i = 1 makes (b, c), then i = 0 makes (a, (b, c)). The outermost node is
        // returned, so a group's suffix lands there.
        for (size_t i = members.size() - 1; i-- > 0;) {
          xmlElementContentPtr group = xmlNewDocElementContent(doc_, nullptr, kind);
          group->first = members[i];
          members[i]->parent = group;
          group->second = ret;
          ret->parent = group;
          ret = group;
        }
      }
    } else if (text_.compare(pos_, 7, "#PCDATA") == 0) {
      pos_ += 7;
      ret = xmlNewDocElementContent(doc_, nullptr, XML_ELEMENT_CONTENT_PCDATA);
    } else {
      size_t start = pos_;
      while (pos_ < text_.size() && std::string(" ,|()?*+").find(text_[pos_]) == std::string::npos) pos_++;
      // The name is passed whole; for "p:e" the constructor itself splits off the prefix. The
      // temporary string lives until the call ends, and the node keeps its own copy.
      ret = xmlNewDocElementContent(doc_, X(text_.substr(start, pos_ - start).c_str()), XML_ELEMENT_CONTENT_ELEMENT);
    }
    int occ = occurrence();
    // Written only when a suffix was read, so that "(a?)" keeps the ? already set on a when the
    // one-member group returns that same node.
    if (occ != XML_ELEMENT_CONTENT_ONCE) ret->occurrence = occ;
    return ret;
  }
  xmlDocPtr doc_;
  std::string text_;
  size_t pos_ = 0;
};

// The caller owns the returned tree and releases it with xmlFreeDocElementContent and the same
// document.
inline xmlElementContentPtr model(xmlDocPtr doc, const std::string &text) { return ModelReader(doc, text).read(); }

// One declaration of a test DTD.
struct Decl {
  enum Kind { ELEMENT, ATTLIST, NOTATION, UNPARSED, PARSED } kind;
  std::string name;  // element, notation or entity name
  int type = 0;  // element content type or attribute type
  std::string text;  // content model, attribute name or notation system id / entity notation
  int def = XML_ATTRIBUTE_IMPLIED;
  std::string value{};  // default value ("" none)
  std::vector<std::string> values{};  // enumeration
};

inline Decl element(const std::string &name, int type, const std::string &content = "") {
  return {Decl::ELEMENT, name, type, content};
}
inline Decl attlist(const std::string &elem, const std::string &attr, int type, int def, const std::string &value = "",
                    std::vector<std::string> values = {}) {
  return {Decl::ATTLIST, elem, type, attr, def, value, std::move(values)};
}
inline Decl notation(const std::string &name) { return {Decl::NOTATION, name, 0, name + ".sys"}; }
inline Decl unparsed(const std::string &name, const std::string &nota) { return {Decl::UNPARSED, name, 0, nota}; }
inline Decl parsed(const std::string &name) { return {Decl::PARSED, name, 0, "text"}; }

// Applies the declarations in list order. Elements, attributes and notations go into `dtd`, while
// entities go through `doc` into its internal subset, which must therefore exist already.
inline void declare(xmlDocPtr doc, xmlDtdPtr dtd, const std::vector<Decl> &decls) {
  for (const Decl &d : decls) {
    switch (d.kind) {
      case Decl::ELEMENT: {
        xmlElementContentPtr content = d.text.empty() ? nullptr : model(doc, d.text);
        xmlAddElementDecl(nullptr, dtd, X(d.name.c_str()), d.type, content);
        // Without a validation context xmlAddElementDecl stores a copy of the model, so the one
        // built here is still ours to free. Null, used when there is no content text, is accepted.
        xmlFreeDocElementContent(doc, content);
        break;
      }
      case Decl::ATTLIST: {
        xmlEnumerationPtr tree = nullptr;
        // Walking backwards while prepending keeps the declared order: for {"x", "y"} y is created
        // first, then x is linked in front of it.
        for (auto it = d.values.rbegin(); it != d.values.rend(); ++it) {
          xmlEnumerationPtr item = xmlCreateEnumeration(X(it->c_str()));
          item->next = tree;
          tree = item;
        }
        std::string attr = d.text;
        std::string prefix;
        if (auto colon = attr.find(':'); colon != std::string::npos) {
          // "p:a" gives prefix "p" and name "a". The prefix has to be taken before `attr` is
          // overwritten.
          prefix = attr.substr(0, colon);
          attr = attr.substr(colon + 1);
        }
        // The enumeration list passes to the library here and must not be freed afterwards. An
        // empty `value` becomes null, meaning no default.
        xmlAddAttributeDecl(nullptr, dtd, X(d.name.c_str()), X(attr.c_str()),
                            prefix.empty() ? nullptr : X(prefix.c_str()), d.type, d.def,
                            d.value.empty() ? nullptr : X(d.value.c_str()), tree);
        break;
      }
      case Decl::NOTATION: xmlAddNotationDecl(nullptr, dtd, X(d.name.c_str()), nullptr, X(d.text.c_str())); break;
      case Decl::UNPARSED:
        // For an unparsed entity the content argument carries the notation name; the system id is
        // the same for all of them.
        xmlAddDocEntity(doc, X(d.name.c_str()), XML_EXTERNAL_GENERAL_UNPARSED_ENTITY, nullptr, X("u.bin"),
                        X(d.text.c_str()));
        break;
      case Decl::PARSED:
        xmlAddDocEntity(doc, X(d.name.c_str()), XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, X(d.text.c_str()));
        break;
    }
  }
}

// A tree description: an element with attributes and children, or a text node (name empty).
struct N {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs = {};
  std::vector<N> kids = {};
  std::string text = {};
};
inline N T(const std::string &text) { return {"", {}, {}, text}; }

inline xmlNodePtr build(xmlDocPtr doc, const N &n) {
  if (n.name.empty()) return xmlNewDocText(doc, X(n.text.c_str()));
  // No namespace is set, so a name such as "p:e" stays in one piece as the node name.
  xmlNodePtr node = xmlNewDocNode(doc, nullptr, X(n.name.c_str()), nullptr);
  for (const auto &[k, v] : n.attrs) xmlNewProp(node, X(k.c_str()), X(v.c_str()));
  // xmlAddChild merges a text node into a preceding text sibling and frees it, so kids T("a"),
  // T("b") end up as one node "ab".
  for (const N &kid : n.kids) xmlAddChild(node, build(doc, kid));
  return node;
}

// A document with an internal subset named after the root, the declarations and the tree.
inline xmlDocPtr make_doc(const std::vector<Decl> &decls, const N &root, const char *doctype = nullptr) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlDtdPtr dtd = xmlCreateIntSubset(doc, X(doctype != nullptr ? doctype : root.name.c_str()), nullptr, nullptr);
  // Declarations come before the tree because xmlNewProp consults the DTD and registers ID
  // attributes as it creates them.
  declare(doc, dtd, decls);
  xmlDocSetRootElement(doc, build(doc, root));
  return doc;
}

}  // namespace dtdtest

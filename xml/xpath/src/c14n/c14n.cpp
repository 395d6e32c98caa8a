// Canonical XML: the document walked in order (with an explicit stack, so deep trees need no machine
// stack), each visible element written with its namespace axis (inclusive, or exclusive with an
// inclusive prefix list) and its sorted attributes, text escaped in the output buffer directly.
// Namespace declarations are found through indexes by prefix, so an element costs its own
// declarations and the ones it writes, never every declaration in scope.
#include <algorithm>

#include "c14n/c14n_internal.h"
#include "quorle/c14n.h"
#include "quorle/hash.h"
#include "quorle/uri.h"
#include "values/node_hash.h"
#include "values/values_internal.h"

using quorle::xpath::realloc_array;

namespace {

// Bumped for every namespace declaration an element's axis looks at or looks up.
thread_local uint64_t namespace_steps = 0;

constexpr int FIRST_STACK_SIZE = 16;
constexpr int FIRST_LIST_SIZE = 8;
constexpr int UTF8_CHARSET = 1;

enum Normalization { NORM_ATTR, NORM_COMMENT, NORM_PI, NORM_TEXT };
enum Position { BEFORE_DOCUMENT_ELEMENT, INSIDE_DOCUMENT_ELEMENT, AFTER_DOCUMENT_ELEMENT };

const xmlChar EMPTY[] = "";

// Messages take one or two texts.
void c14n_error(int code, xmlNodePtr node, const char *msg, const char *extra, const char *extra2 = nullptr) {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, node, XML_FROM_C14N, code, XML_ERR_ERROR, nullptr, 0, extra,
                  nullptr, nullptr, 0, 0, msg, extra, extra2);
}
void param_error(const char *extra) { c14n_error(XML_ERR_INTERNAL_ERROR, nullptr, "Invalid parameter : %s\n", extra); }
void memory_error(const char *extra) {
  c14n_error(XML_ERR_NO_MEMORY, nullptr, "Memory allocation failed : %s\n", extra);
}

const xmlChar *or_empty(const xmlChar *s) { return s != nullptr ? s : EMPTY; }

// Namespace declarations stacked with the element each was recorded for, and an index from each prefix
// (missing or empty alike) to its topmost entry. Every entry remembers the entry of its prefix it hid,
// so that cutting the stack back puts the index back as it was.
class PrefixStack {
 public:
  struct Entry {
    xmlNsPtr ns;
    xmlNodePtr node;
    int hidden;  // the entry of the same prefix below, or -1
  };

  PrefixStack() = default;
  PrefixStack(const PrefixStack &) = delete;
  PrefixStack &operator=(const PrefixStack &) = delete;
  ~PrefixStack() {
    xmlHashFree(top_, nullptr);
    xmlFree(entries_);
  }

  int size() const { return count_; }
  const Entry &at(int i) const { return entries_[i]; }
  // The topmost entry of the prefix, or -1.
  int top(const xmlChar *prefix) const {
    namespace_steps++;
    void *found = xmlHashLookup(top_, or_empty(prefix));
    return static_cast<int>(reinterpret_cast<intptr_t>(found)) - 1;
  }
  // False when memory ran out; the stack is then unchanged.
  bool push(xmlNsPtr ns, xmlNodePtr node) {
    if (count_ == max_) {
      int size = max_ == 0 ? FIRST_STACK_SIZE : max_ * 2;
      auto *grown = static_cast<Entry *>(realloc_array(entries_, static_cast<size_t>(size), sizeof(Entry)));
      if (grown == nullptr) return false;
      entries_ = grown;
      max_ = size;
    }
    if (top_ == nullptr && (top_ = xmlHashCreate(0)) == nullptr) return false;
    const xmlChar *prefix = or_empty(ns->prefix);
    int hidden = top(prefix);
    if (xmlHashUpdateEntry(top_, prefix, as_payload(count_), nullptr) != 0) return false;
    entries_[count_++] = Entry{ns, node, hidden};
    return true;
  }
  // Drops the entries from size on.
  void truncate(int size) {
    for (; count_ > size; count_--) {
      const Entry &e = entries_[count_ - 1];
      // Putting back an entry of a prefix already indexed needs no memory.
      xmlHashUpdateEntry(top_, or_empty(e.ns->prefix), as_payload(e.hidden), nullptr);
    }
  }

 private:
  static void *as_payload(int index) { return reinterpret_cast<void *>(static_cast<intptr_t>(index) + 1); }

  Entry *entries_ = nullptr;
  int count_ = 0;
  int max_ = 0;
  xmlHashTablePtr top_ = nullptr;
};

// The namespace declarations recorded for the visible ancestors (their whole axes in inclusive mode, the
// ones they use in exclusive mode), with where the previous visible element's entries start and end.
struct NsStack {
  PrefixStack entries;
  int prevStart = 0;
  int prevEnd = 0;
};

struct NsState {
  int cur, prevStart, prevEnd;
};

// A growable array over the library's allocator.
template <typename T> struct List {
  T *items = nullptr;
  int count = 0;
  int max = 0;
  ~List() { xmlFree(items); }
  bool push(T item) {
    if (count == max) {
      int size = max == 0 ? FIRST_LIST_SIZE : max * 2;
      auto *grown = static_cast<T *>(realloc_array(items, static_cast<size_t>(size), sizeof(T)));
      if (grown == nullptr) return false;
      items = grown;
      max = size;
    }
    items[count++] = item;
    return true;
  }
};

// An item of an axis being collected, with its place in the order it was met.
template <typename T> struct Ranked {
  T item;
  int order;
};

// Collects items, then sorts them by cmp, keeping of equal items (cmp 0) the one met first.
template <typename T> struct SortedList {
  List<Ranked<T>> list;
  void clear() { list.count = 0; }
  bool add(T item) { return list.push(Ranked<T>{item, list.count}); }
  template <typename Cmp> void sort(Cmp cmp) {
    Ranked<T> *begin = list.items, *end = list.items + list.count;
    std::sort(begin, end, [&](const Ranked<T> &a, const Ranked<T> &b) {
      int c = cmp(a.item, b.item);
      return c != 0 ? c < 0 : a.order < b.order;
    });
    int kept = 0;
    for (Ranked<T> *r = begin; r != end; r++)
      if (kept == 0 || cmp(list.items[kept - 1].item, r->item) != 0) list.items[kept++] = *r;
    list.count = kept;
  }
  int count() const { return list.count; }
  T operator[](int i) const { return list.items[i].item; }
};

int ns_compare(xmlNsPtr a, xmlNsPtr b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  return xmlStrcmp(a->prefix, b->prefix);
}

int attr_compare(xmlAttrPtr a, xmlAttrPtr b) {
  if (a == b) return 0;
  if (a->ns == b->ns) return xmlStrcmp(a->name, b->name);
  if (a->ns == nullptr) return -1;
  if (b->ns == nullptr) return 1;
  if (a->ns->prefix == nullptr) return -1;
  if (b->ns->prefix == nullptr) return 1;
  int ret = xmlStrcmp(a->ns->href, b->ns->href);
  return ret != 0 ? ret : xmlStrcmp(a->name, b->name);
}

bool is_xml_ns(const xmlNs *ns) {
  return ns != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml") && xmlStrEqual(ns->href, XML_XML_NAMESPACE);
}

// An element open in the walk, or a document whose children are being written.
struct Frame {
  xmlNodePtr node;
  bool visible;
  bool parentWasDocument;
  NsState saved;
  int scopeMark;  // the size of the declarations in scope before the element's own
};

class Canonicalizer {
 public:
  Canonicalizer(xmlDocPtr doc, xmlC14NIsVisibleCallback visible, void *data, int exclusive, xmlChar **prefixes,
                int comments, xmlOutputBufferPtr buf)
      : doc_(doc),
        isVisible_(visible),
        data_(data),
        exclusive_(exclusive != 0),
        prefixes_(prefixes),
        comments_(comments != 0),
        buf_(buf) {}
  int run(xmlNodePtr first);

 private:
  bool visible(xmlNodePtr node, xmlNodePtr parent) const {
    return isVisible_ == nullptr || isVisible_(data_, node, parent) != 0;
  }
  bool visible_ns(xmlNsPtr ns, xmlNodePtr element) const { return visible(reinterpret_cast<xmlNodePtr>(ns), element); }
  void write(const char *s) { xmlOutputBufferWriteString(buf_, s); }
  void write(const xmlChar *s) { xmlOutputBufferWriteString(buf_, reinterpret_cast<const char *>(s)); }
  void write_normalized(const xmlChar *text, Normalization kind);
  void write_ns(xmlNsPtr ns);
  void write_qname(xmlNodePtr node);
  void error(int code, const char *msg, const char *extra, const char *extra2 = nullptr) {
    error_ = code;
    c14n_error(code, reinterpret_cast<xmlNodePtr>(doc_), msg, extra, extra2);
  }
  void internal_error(const char *extra) { error(XML_ERR_INTERNAL_ERROR, "Internal error : %s\n", extra); }

  bool push_ns(xmlNsPtr ns, xmlNodePtr node);
  bool inclusive_rendered(xmlNsPtr ns) const;
  bool exclusive_rendered(xmlNsPtr ns) const;
  NsState save() const { return {stack_.entries.size(), stack_.prevStart, stack_.prevEnd}; }
  void restore(const NsState &s) {
    stack_.entries.truncate(s.cur);
    stack_.prevStart = s.prevStart;
    stack_.prevEnd = s.prevEnd;
  }
  void shift() {
    stack_.prevStart = stack_.prevEnd;
    stack_.prevEnd = stack_.entries.size();
  }

  bool check_relative_ns(xmlNodePtr node);
  bool enter_scope(xmlNodePtr node);
  xmlNsPtr in_scope(xmlNodePtr node, const xmlChar *prefix) const;
  bool add_ns(xmlNsPtr ns, const char *where);
  bool own_ns_axis(int scopeMark);
  bool ns_axis(xmlNodePtr node, bool vis, int scopeMark);
  bool exc_ns_axis(xmlNodePtr node, bool vis);
  bool attr_axis(xmlNodePtr node, bool vis);
  bool start_element(xmlNodePtr node, Frame *frame);
  void end_element(const Frame &frame);
  bool leaf(xmlNodePtr node);

  xmlDocPtr doc_;
  xmlC14NIsVisibleCallback isVisible_;
  void *data_;
  bool exclusive_;
  xmlChar **prefixes_;
  bool comments_;
  xmlOutputBufferPtr buf_;
  // The declarations of the open elements, each element's own on top of its ancestors'; the first
  // declaration of a prefix on one element is its only entry.
  PrefixStack scope_;
  // Scratch lists of one element's namespace and attribute axes, reused from element to element.
  SortedList<xmlNsPtr> nsList_;
  SortedList<xmlAttrPtr> attrList_;
  Position pos_ = BEFORE_DOCUMENT_ELEMENT;
  bool parentIsDocument_ = true;
  NsStack stack_;
  int error_ = 0;
};

// Escapes in runs: plain bytes go out together, each escaped byte as its reference.
void Canonicalizer::write_normalized(const xmlChar *text, Normalization kind) {
  const xmlChar *run = text;
  const xmlChar *p = text;
  for (; *p != 0; p++) {
    const char *ref = nullptr;
    switch (*p) {
      case '<': ref = kind == NORM_ATTR || kind == NORM_TEXT ? "&lt;" : nullptr; break;
      case '>': ref = kind == NORM_TEXT ? "&gt;" : nullptr; break;
      case '&': ref = kind == NORM_ATTR || kind == NORM_TEXT ? "&amp;" : nullptr; break;
      case '"': ref = kind == NORM_ATTR ? "&quot;" : nullptr; break;
      case '\t': ref = kind == NORM_ATTR ? "&#x9;" : nullptr; break;
      case '\n': ref = kind == NORM_ATTR ? "&#xA;" : nullptr; break;
      case '\r': ref = "&#xD;"; break;
      default: break;
    }
    if (ref == nullptr) continue;
    if (p > run) xmlOutputBufferWrite(buf_, static_cast<int>(p - run), reinterpret_cast<const char *>(run));
    write(ref);
    run = p + 1;
  }
  if (p > run) xmlOutputBufferWrite(buf_, static_cast<int>(p - run), reinterpret_cast<const char *>(run));
}

// A namespace node is written like an attribute: its URI escaped as an attribute value.
void Canonicalizer::write_ns(xmlNsPtr ns) {
  if (ns->prefix != nullptr) {
    write(" xmlns:");
    write(ns->prefix);
    write("=\"");
  } else {
    write(" xmlns=\"");
  }
  if (ns->href != nullptr) write_normalized(ns->href, NORM_ATTR);
  write("\"");
}

void Canonicalizer::write_qname(xmlNodePtr node) {
  if (node->ns != nullptr && node->ns->prefix != nullptr && node->ns->prefix[0] != 0) {
    write(node->ns->prefix);
    write(":");
  }
  write(node->name);
}

bool Canonicalizer::push_ns(xmlNsPtr ns, xmlNodePtr node) {
  if (stack_.entries.push(ns, node)) return true;
  memory_error("adding node to stack");
  return false;
}

// Whether the nearest visible ancestor (or the element itself) has recorded the declaration's prefix
// with its URI; an empty declaration is looked for among all of them.
bool Canonicalizer::inclusive_rendered(xmlNsPtr ns) const {
  const xmlChar *prefix = ns != nullptr ? or_empty(ns->prefix) : EMPTY;
  const xmlChar *href = ns != nullptr ? or_empty(ns->href) : EMPTY;
  bool empty = prefix[0] == 0 && href[0] == 0;
  int i = stack_.entries.top(prefix);
  if (i < (empty ? 0 : stack_.prevStart)) return empty;
  return xmlStrEqual(href, or_empty(stack_.entries.at(i).ns->href));
}

bool Canonicalizer::exclusive_rendered(xmlNsPtr ns) const {
  const xmlChar *prefix = ns != nullptr ? or_empty(ns->prefix) : EMPTY;
  const xmlChar *href = ns != nullptr ? or_empty(ns->href) : EMPTY;
  int i = stack_.entries.top(prefix);
  if (i < 0) return prefix[0] == 0 && href[0] == 0;
  const PrefixStack::Entry &other = stack_.entries.at(i);
  return xmlStrEqual(href, or_empty(other.ns->href)) && visible_ns(other.ns, other.node);
}

// Puts the element's own declarations in scope, the first of each prefix.
bool Canonicalizer::enter_scope(xmlNodePtr node) {
  const int mark = scope_.size();
  for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next) {
    if (scope_.top(ns->prefix) >= mark) continue;
    if (!scope_.push(ns, node)) {
      memory_error("adding node to stack");
      return false;
    }
  }
  return true;
}

// The declaration of prefix in force at node, the element being started.
xmlNsPtr Canonicalizer::in_scope(xmlNodePtr node, const xmlChar *prefix) const {
  int i = scope_.top(prefix);
  if (i >= 0) return scope_.at(i).ns;
  if (xmlStrEqual(prefix, BAD_CAST "xml")) return xmlSearchNs(node->doc, node, prefix);
  return nullptr;
}

bool Canonicalizer::check_relative_ns(xmlNodePtr node) {
  for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next) {
    if (ns->href == nullptr || ns->href[0] == 0) continue;
    xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(ns->href));
    if (uri == nullptr) {
      internal_error("parsing namespace uri");
      return false;
    }
    bool relative = uri->scheme == nullptr ||
                    (xmlStrcasecmp(BAD_CAST uri->scheme, BAD_CAST "urn") != 0 &&
                     xmlStrcasecmp(BAD_CAST uri->scheme, BAD_CAST "dav") != 0 && uri->server == nullptr);
    if (relative) {
      error(XML_C14N_RELATIVE_NAMESPACE, "Relative namespace UR is invalid here : %s\n",
            uri->scheme != nullptr ? uri->scheme : "");
      xmlFreeURI(uri);
      return false;
    }
    xmlFreeURI(uri);
  }
  return true;
}

bool Canonicalizer::add_ns(xmlNsPtr ns, const char *where) {
  if (nsList_.add(ns)) return true;
  internal_error(where);
  return false;
}

// Without a visibility callback every ancestor was written with all its scope, so a declaration the
// element does not make itself is the one its parent rendered: only its own can be new, and one is
// new unless it repeats the URI in force above it (no declaration above: unless it is empty).
bool Canonicalizer::own_ns_axis(int scopeMark) {
  for (int i = scopeMark; i < scope_.size(); i++) {
    namespace_steps++;
    const PrefixStack::Entry &own = scope_.at(i);
    if (is_xml_ns(own.ns)) continue;
    xmlNsPtr above = own.hidden >= 0 ? scope_.at(own.hidden).ns : nullptr;
    if (above != nullptr && is_xml_ns(above)) above = nullptr;
    bool rendered = above != nullptr ? xmlStrEqual(or_empty(above->href), or_empty(own.ns->href))
                                     : or_empty(own.ns->prefix)[0] == 0 && or_empty(own.ns->href)[0] == 0;
    if (!rendered && !add_ns(own.ns, "creating namespaces list (c14n)")) return false;
  }
  return true;
}

bool Canonicalizer::ns_axis(xmlNodePtr node, bool vis, int scopeMark) {
  nsList_.clear();
  if (isVisible_ == nullptr) {
    if (!own_ns_axis(scopeMark)) return false;
  } else {
    bool defaultSeen = false;
    // Every declaration in force at the element, each prefix's once.
    for (int i = scope_.size() - 1; i >= 0; i--) {
      namespace_steps++;
      xmlNsPtr ns = scope_.at(i).ns;
      if (scope_.top(ns->prefix) != i || is_xml_ns(ns) || !visible_ns(ns, node)) continue;
      bool rendered = inclusive_rendered(ns);
      if (vis && !push_ns(ns, node)) return false;
      if (!rendered && !add_ns(ns, "creating namespaces list (c14n)")) return false;
      if (or_empty(ns->prefix)[0] == 0) defaultSeen = true;
    }
    if (vis && !defaultSeen && !inclusive_rendered(nullptr)) write(" xmlns=\"\"");
  }
  nsList_.sort(ns_compare);
  for (int i = 0; i < nsList_.count(); i++) write_ns(nsList_[i]);
  return true;
}

bool Canonicalizer::exc_ns_axis(xmlNodePtr node, bool vis) {
  nsList_.clear();
  bool hasEmptyNs = false;
  bool hasVisiblyUtilizedEmptyNs = false;
  bool hasEmptyNsInInclusiveList = false;
  auto note_empty = [&](xmlNsPtr ns) {
    if (or_empty(ns->prefix)[0] == 0) hasEmptyNs = true;
  };
  for (xmlChar **p = prefixes_; p != nullptr && *p != nullptr; p++) {
    const xmlChar *prefix = *p;
    if (xmlStrEqual(prefix, BAD_CAST "#default") || prefix[0] == 0) {
      prefix = nullptr;
      hasEmptyNsInInclusiveList = true;
    }
    xmlNsPtr ns = in_scope(node, prefix);
    if (ns == nullptr || is_xml_ns(ns) || !visible_ns(ns, node)) continue;
    bool rendered = inclusive_rendered(ns);
    if (vis && !push_ns(ns, node)) return false;
    if (!rendered && !add_ns(ns, "creating namespaces list (exc c14n)")) return false;
    note_empty(ns);
  }
  xmlNsPtr ns = node->ns != nullptr ? node->ns : in_scope(node, nullptr);
  if (node->ns == nullptr) hasVisiblyUtilizedEmptyNs = true;
  if (ns != nullptr && !is_xml_ns(ns)) {
    if (vis && visible_ns(ns, node) && !exclusive_rendered(ns) && !add_ns(ns, "creating namespaces list (exc c14n)"))
      return false;
    if (vis && !push_ns(ns, node)) return false;
    note_empty(ns);
  }
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    if (attr->ns != nullptr && !is_xml_ns(attr->ns) && visible(reinterpret_cast<xmlNodePtr>(attr), node)) {
      bool rendered = exclusive_rendered(attr->ns);
      if (!push_ns(attr->ns, node)) return false;
      if (!rendered && vis && !add_ns(attr->ns, "creating namespaces list (exc c14n)")) return false;
      note_empty(attr->ns);
    } else if (attr->ns != nullptr && or_empty(attr->ns->prefix)[0] == 0 && or_empty(attr->ns->href)[0] == 0) {
      hasVisiblyUtilizedEmptyNs = true;
    }
  }
  if (vis && !hasEmptyNs) {
    if (hasVisiblyUtilizedEmptyNs && !hasEmptyNsInInclusiveList) {
      if (!exclusive_rendered(nullptr)) write(" xmlns=\"\"");
    } else if (hasEmptyNsInInclusiveList && !inclusive_rendered(nullptr)) {
      write(" xmlns=\"\"");
    }
  }
  nsList_.sort(ns_compare);
  for (int i = 0; i < nsList_.count(); i++) write_ns(nsList_[i]);
  return true;
}

bool Canonicalizer::attr_axis(xmlNodePtr node, bool vis) {
  SortedList<xmlAttrPtr> &list = attrList_;
  list.clear();
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    if (!visible(reinterpret_cast<xmlNodePtr>(attr), node)) continue;
    if (!list.add(attr)) {
      internal_error("creating attributes list");
      return false;
    }
  }
  // An element whose parent is left out inherits the xml: attributes of its ancestors.
  if (!exclusive_ && vis && isVisible_ != nullptr && node->parent != nullptr &&
      !visible(node->parent, node->parent->parent)) {
    for (xmlNodePtr cur = node->parent; cur != nullptr && cur->type == XML_ELEMENT_NODE; cur = cur->parent) {
      for (xmlAttrPtr attr = cur->attributes; attr != nullptr; attr = attr->next) {
        if (attr->ns == nullptr || !xmlStrEqual(attr->ns->prefix, BAD_CAST "xml")) continue;
        bool present = false;
        for (int i = 0; i < list.count() && !present; i++)
          present = list[i]->ns != nullptr && xmlStrEqual(list[i]->ns->prefix, BAD_CAST "xml") &&
                    xmlStrEqual(list[i]->name, attr->name);
        if (!present && !list.add(attr)) {
          internal_error("creating attributes list");
          return false;
        }
      }
    }
  }
  list.sort(attr_compare);
  for (int i = 0; i < list.count(); i++) {
    xmlAttrPtr attr = list[i];
    write(" ");
    write_qname(reinterpret_cast<xmlNodePtr>(attr));
    write("=\"");
    // A value of one text node is written from the tree; others are assembled with their entities.
    xmlNodePtr only = attr->children;
    if (only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE) {
      if (only->content != nullptr) write_normalized(only->content, NORM_ATTR);
    } else if (xmlChar *value = xmlNodeListGetString(doc_, attr->children, 1)) {
      write_normalized(value, NORM_ATTR);
      xmlFree(value);
    }
    write("\"");
  }
  return true;
}

bool Canonicalizer::start_element(xmlNodePtr node, Frame *frame) {
  bool vis = visible(node, node->parent);
  if (!check_relative_ns(node)) {
    internal_error("checking for relative namespaces");
    return false;
  }
  frame->node = node;
  frame->visible = vis;
  frame->saved = save();
  frame->parentWasDocument = false;
  frame->scopeMark = scope_.size();
  if (!enter_scope(node)) return false;
  if (vis) {
    if (parentIsDocument_) {
      frame->parentWasDocument = true;
      parentIsDocument_ = false;
      pos_ = INSIDE_DOCUMENT_ELEMENT;
    }
    write("<");
    write_qname(node);
  }
  if (!(exclusive_ ? exc_ns_axis(node, vis) : ns_axis(node, vis, frame->scopeMark))) {
    internal_error("processing namespaces axis");
    return false;
  }
  if (vis) shift();
  if (!attr_axis(node, vis)) {
    internal_error("processing attributes axis");
    return false;
  }
  if (vis) write(">");
  return true;
}

void Canonicalizer::end_element(const Frame &frame) {
  if (frame.node->type == XML_ELEMENT_NODE) {
    if (frame.visible) {
      write("</");
      write_qname(frame.node);
      write(">");
      if (frame.parentWasDocument) {
        parentIsDocument_ = true;
        pos_ = AFTER_DOCUMENT_ELEMENT;
      }
    }
    restore(frame.saved);
    scope_.truncate(frame.scopeMark);
  }
}

bool Canonicalizer::leaf(xmlNodePtr node) {
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      if (visible(node, node->parent) && node->content != nullptr) write_normalized(node->content, NORM_TEXT);
      return true;
    case XML_PI_NODE:
      if (!visible(node, node->parent)) return true;
      write(pos_ == AFTER_DOCUMENT_ELEMENT ? "\n<?" : "<?");
      write(node->name);
      if (node->content != nullptr && node->content[0] != 0) {
        write(" ");
        write_normalized(node->content, NORM_PI);
      }
      write(pos_ == BEFORE_DOCUMENT_ELEMENT ? "?>\n" : "?>");
      return true;
    case XML_COMMENT_NODE:
      if (!visible(node, node->parent) || !comments_) return true;
      write(pos_ == AFTER_DOCUMENT_ELEMENT ? "\n<!--" : "<!--");
      if (node->content != nullptr) write_normalized(node->content, NORM_COMMENT);
      write(pos_ == BEFORE_DOCUMENT_ELEMENT ? "-->\n" : "-->");
      return true;
    case XML_ATTRIBUTE_NODE:
      error(XML_C14N_INVALID_NODE, "Node %s is invalid here : %s\n", "XML_ATTRIBUTE_NODE", "processing node");
      return false;
    case XML_NAMESPACE_DECL:
      error(XML_C14N_INVALID_NODE, "Node %s is invalid here : %s\n", "XML_NAMESPACE_DECL", "processing node");
      return false;
    case XML_ENTITY_REF_NODE:
      error(XML_C14N_INVALID_NODE, "Node %s is invalid here : %s\n", "XML_ENTITY_REF_NODE", "processing node");
      return false;
    case XML_ENTITY_NODE:
      error(XML_C14N_INVALID_NODE, "Node %s is invalid here : %s\n", "XML_ENTITY_NODE", "processing node");
      return false;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return true;
    default: {
      char kind[16];
      snprintf(kind, sizeof(kind), "%d", static_cast<int>(node->type));
      error(XML_C14N_UNKNOW_NODE, "Unknown node type %s found : %s\n", kind, "processing node");
      return false;
    }
  }
}

// The node list from first on, each element's subtree between its start and end tags.
int Canonicalizer::run(xmlNodePtr first) {
  List<Frame> open;
  xmlNodePtr cur = first;
  for (;;) {
    if (cur == nullptr) {
      if (open.count == 0) return 0;
      Frame frame = open.items[--open.count];
      end_element(frame);
      cur = frame.node->next;
      continue;
    }
    switch (cur->type) {
      case XML_ELEMENT_NODE: {
        Frame frame;
        if (!start_element(cur, &frame)) return -1;
        if (!open.push(frame)) {
          memory_error("processing childrens list");
          return -1;
        }
        cur = cur->children;
        continue;
      }
      case XML_DOCUMENT_NODE:
      case XML_DOCUMENT_FRAGMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
      case XML_DOCB_DOCUMENT_NODE:
        if (cur->children != nullptr) {
          pos_ = BEFORE_DOCUMENT_ELEMENT;
          parentIsDocument_ = true;
          if (!open.push(Frame{cur, false, false, save(), scope_.size()})) {
            memory_error("processing childrens list");
            return -1;
          }
          cur = cur->children;
          continue;
        }
        break;
      default:
        if (!leaf(cur)) return -1;
        break;
    }
    cur = cur->next;
  }
}

// A namespace node of an XPath node set is a copy owned by its element: it is looked for as such.
template <typename Holds> int in_node_set(xmlNodePtr node, xmlNodePtr parent, Holds holds) {
  if (node->type != XML_NAMESPACE_DECL) return holds(node);
  auto *ns = reinterpret_cast<xmlNsPtr>(node);
  xmlNs copy = *ns;
  xmlNodePtr owner = parent != nullptr && parent->type == XML_ATTRIBUTE_NODE ? parent->parent : parent;
  copy.next = reinterpret_cast<xmlNsPtr>(owner);
  return holds(reinterpret_cast<xmlNodePtr>(&copy));
}

int is_node_in_nodeset(void *user_data, xmlNodePtr node, xmlNodePtr parent) {
  auto *nodes = static_cast<xmlNodeSetPtr>(user_data);
  if (nodes == nullptr || node == nullptr) return 1;
  return in_node_set(node, parent, [&](xmlNodePtr n) { return xmlXPathNodeSetContains(nodes, n); });
}

// The set's nodes hashed once: every node of the document is asked about.
int is_node_in_hashed_set(void *user_data, xmlNodePtr node, xmlNodePtr parent) {
  const auto *hash = static_cast<const quorle::xpath::NodeHash *>(user_data);
  if (node == nullptr) return 1;
  return in_node_set(node, parent, [&](xmlNodePtr n) { return hash->find(n) >= 0 ? 1 : 0; });
}

}  // namespace

extern "C" {

int xmlC14NExecute(xmlDocPtr doc, xmlC14NIsVisibleCallback is_visible_callback, void *user_data, int exclusive,
                   xmlChar **inclusive_ns_prefixes, int with_comments, xmlOutputBufferPtr buf) {
  namespace_steps = 0;
  if (doc == nullptr || buf == nullptr) {
    param_error("executing c14n");
    return -1;
  }
  if (buf->encoder != nullptr) {
    c14n_error(XML_C14N_REQUIRES_UTF8, reinterpret_cast<xmlNodePtr>(doc),
               "xmlC14NExecute: output buffer encoder != NULL but C14N requires UTF8 output\n", nullptr);
    return -1;
  }
  if (doc->charset != UTF8_CHARSET) {
    c14n_error(XML_C14N_REQUIRES_UTF8, reinterpret_cast<xmlNodePtr>(doc),
               "xmlC14NNewCtx: source document not in UTF8\n", nullptr);
    c14n_error(XML_C14N_CREATE_CTXT, reinterpret_cast<xmlNodePtr>(doc),
               "xmlC14NExecute: unable to create C14N context\n", nullptr);
    return -1;
  }
  Canonicalizer c14n(doc, is_visible_callback, user_data, exclusive, inclusive_ns_prefixes, with_comments, buf);
  if (doc->children != nullptr && c14n.run(doc->children) < 0) {
    c14n_error(XML_ERR_INTERNAL_ERROR, reinterpret_cast<xmlNodePtr>(doc), "Internal error : %s\n",
               "processing docs children list");
    return -1;
  }
  int ret = xmlOutputBufferFlush(buf);
  if (ret < 0) {
    c14n_error(XML_ERR_INTERNAL_ERROR, reinterpret_cast<xmlNodePtr>(doc), "Internal error : %s\n",
               "flushing output buffer");
    return -1;
  }
  return ret;
}

int xmlC14NDocSaveTo(xmlDocPtr doc, xmlNodeSetPtr nodes, int exclusive, xmlChar **inclusive_ns_prefixes,
                     int with_comments, xmlOutputBufferPtr buf) {
  // Without a set every node is visible, which is what no callback means.
  if (nodes == nullptr)
    return xmlC14NExecute(doc, nullptr, nullptr, exclusive, inclusive_ns_prefixes, with_comments, buf);
  quorle::xpath::NodeHash hash;
  bool hashed = nodes != nullptr;
  for (int i = 0; hashed && i < nodes->nodeCount; i++)
    hashed = nodes->nodes[i] == nullptr || hash.insert(nodes->nodes[i], i) >= 0;
  // Without memory for the hash the set is searched instead.
  if (hashed)
    return xmlC14NExecute(doc, is_node_in_hashed_set, &hash, exclusive, inclusive_ns_prefixes, with_comments, buf);
  return xmlC14NExecute(doc, is_node_in_nodeset, nodes, exclusive, inclusive_ns_prefixes, with_comments, buf);
}

int xmlC14NDocDumpMemory(xmlDocPtr doc, xmlNodeSetPtr nodes, int exclusive, xmlChar **inclusive_ns_prefixes,
                         int with_comments, xmlChar **doc_txt_ptr) {
  if (doc_txt_ptr == nullptr || doc == nullptr) {
    param_error("dumping doc to memory");
    return -1;
  }
  *doc_txt_ptr = nullptr;
  xmlBufferPtr out = xmlBufferCreate();
  xmlOutputBufferPtr buf = out != nullptr ? xmlOutputBufferCreateBuffer(out, nullptr) : nullptr;
  if (buf == nullptr) {
    if (out != nullptr) xmlBufferFree(out);
    memory_error("creating output buffer");
    return -1;
  }
  int ret = xmlC14NDocSaveTo(doc, nodes, exclusive, inclusive_ns_prefixes, with_comments, buf);
  xmlOutputBufferClose(buf);
  if (ret < 0) {
    c14n_error(XML_ERR_INTERNAL_ERROR, reinterpret_cast<xmlNodePtr>(doc), "Internal error : %s\n",
               "saving doc to output buffer");
    xmlBufferFree(out);
    return -1;
  }
  int len = static_cast<int>(out->used);
  if (len > 0) {
    *doc_txt_ptr = xmlStrndup(xmlBufferContent(out), len);
    if (*doc_txt_ptr == nullptr) {
      memory_error("coping canonicanized document");
      len = -1;
    }
  }
  xmlBufferFree(out);
  return len;
}

int xmlC14NDocSave(xmlDocPtr doc, xmlNodeSetPtr nodes, int exclusive, xmlChar **inclusive_ns_prefixes,
                   int with_comments, const char *filename, int compression) {
  if (filename == nullptr) {
    param_error("saving doc");
    return -1;
  }
  if (compression < 0) compression = xmlGetCompressMode();
  xmlOutputBufferPtr buf = xmlOutputBufferCreateFilename(filename, nullptr, compression);
  if (buf == nullptr) {
    c14n_error(XML_ERR_INTERNAL_ERROR, reinterpret_cast<xmlNodePtr>(doc), "Internal error : %s\n",
               "creating temporary filename");
    return -1;
  }
  int ret = xmlC14NDocSaveTo(doc, nodes, exclusive, inclusive_ns_prefixes, with_comments, buf);
  if (ret < 0) {
    c14n_error(XML_ERR_INTERNAL_ERROR, reinterpret_cast<xmlNodePtr>(doc), "Internal error : %s\n",
               "cannicanize document to buffer");
    xmlOutputBufferClose(buf);
    return -1;
  }
  return xmlOutputBufferClose(buf);
}

}  // extern "C"

uint64_t quorle::xpath::c14n_namespace_steps() { return namespace_steps; }

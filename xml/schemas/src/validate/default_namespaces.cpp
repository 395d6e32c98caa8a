// The namespace bindings of defaulted attributes written into a tree: the prefixed binding the element
// sees for the attribute's namespace, the one the tree's own search finds, else a prefix pN declared
// for it on the validation root. Tables of the declarations in scope follow the walk: an element's
// go in when a reference first reaches it and come out, undone in reverse, when the walk has left it,
// so a reference costs the same however many declarations are in scope.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "suite/heap.h"
#include "types/text_builder.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

namespace {

constexpr int kNone = -1;

// A prefix or namespace name of the declarations met.
struct Name {
  int declared = kNone;  // as a prefix: the entry of its nearest declaration in scope
  int visible = kNone;  // as a namespace: the first entry of the visible ones binding it
  int firstAdded = kNone;  // as a namespace: the declarations the run added for it, in order
  int lastAdded = kNone;
};

// The names by their text, each once. The texts are the tree's and the schema's, which outlive the
// run, so the table keeps pointers to them.
class NameTable {
 public:
  // The name's index, or kNone when it was never added.
  int find(const xmlChar *text) const {
    if (size_ == 0) return kNone;
    const Slot &slot = slots_[slotOf(text, hashOf(text))];
    return slot.text != nullptr ? slot.name : kNone;
  }

  // The name's index, added on first use; kNone when memory runs out.
  int add(const xmlChar *text) {
    if ((names_.size() + 1) * 2 > size_ && !grow()) return kNone;
    const uint64_t hash = hashOf(text);
    Slot &slot = slots_[slotOf(text, hash)];
    if (slot.text != nullptr) return slot.name;
    const int made = static_cast<int>(names_.size());
    if (!names_.push_back(Name{})) return kNone;
    slot = {text, hash, made};
    return made;
  }

  Name &operator[](int i) { return names_[static_cast<size_t>(i)]; }
  const Name &operator[](int i) const { return names_[static_cast<size_t>(i)]; }

 private:
  struct Slot {
    const xmlChar *text;  // none for a free slot
    uint64_t hash;
    int name;
  };

  // FNV-1a, then a mix that carries the high bits down: the table takes the low ones, and names
  // such as p0, p1, ... differ in little else.
  static uint64_t hashOf(const xmlChar *text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (; *text != 0; text++) h = (h ^ *text) * 0x100000001b3ull;
    h ^= h >> 32;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 29);
  }

  // The slot holding the text, or the free one where it goes.
  size_t slotOf(const xmlChar *text, uint64_t hash) const {
    size_t i = static_cast<size_t>(hash) & (size_ - 1);
    while (slots_[i].text != nullptr && (slots_[i].hash != hash || !xmlStrEqual(slots_[i].text, text)))
      i = (i + 1) & (size_ - 1);
    return i;
  }

  bool grow() {
    const size_t size = size_ == 0 ? 16 : size_ * 2;
    auto bigger = suite::owner<Slot, XmlHeap>::allocate_zeroed(XmlHeap{}, size);
    if (!bigger) return false;
    for (size_t k = 0; k < size_; k++) {
      if (slots_[k].text == nullptr) continue;
      size_t i = static_cast<size_t>(slots_[k].hash) & (size - 1);
      while (bigger[i].text != nullptr) i = (i + 1) & (size - 1);
      bigger[i] = slots_[k];
    }
    slots_ = std::move(bigger);
    size_ = size;
    return true;
  }

  suite::owner<Slot, XmlHeap> slots_;
  size_t size_ = 0;  // a power of two, kept at most half full
  suite::growable<Name, XmlHeap> names_;
};

// A declaration of the instance's own, on an element in scope. The entries binding a namespace
// under a prefix no nearer declaration hides are linked in the order of the tree's search.
struct Entry {
  xmlNsPtr ns;
  int prefix;
  int href;  // kNone for a declaration without a namespace name: it only hides its prefix
  int hidden;  // the entry of the same prefix this one hides
  int prev;
  int next;
};

struct Frame {
  xmlNodePtr node;
  size_t entries;  // the entries before this element's
};

struct Added {
  xmlNsPtr ns;
  int prefix;
  int next;  // the next one added for the same namespace
};

}  // namespace

struct NsScope {
  NameTable names;
  suite::growable<Entry, XmlHeap> entries;  // a stack, by frame
  // The validation root's ancestors outermost first, then one frame per depth of the walk.
  suite::growable<Frame, XmlHeap> frames;
  size_t rootFrame = 0;
  suite::growable<xmlNsPtr, XmlHeap> scratch;
  suite::growable<Added, XmlHeap> added;
  xmlNsPtr lastAdded = nullptr;  // in the root's list
  int nextPrefix = 0;
};

namespace {

void unlink(NsScope &s, int i) {
  const Entry &e = s.entries[i];
  if (e.href == kNone) return;
  if (e.prev != kNone) s.entries[e.prev].next = e.next;
  else s.names[e.href].visible = e.next;
  if (e.next != kNone) s.entries[e.next].prev = e.prev;
}

// Puts an unlinked entry back where it was: the lists are as they were when it left.
void relink(NsScope &s, int i) {
  const Entry &e = s.entries[i];
  if (e.href == kNone) return;
  if (e.prev != kNone) s.entries[e.prev].next = i;
  else s.names[e.href].visible = i;
  if (e.next != kNone) s.entries[e.next].prev = i;
}

// Takes a declaration into scope, nearer than all before it; false when memory runs out, and then
// the tables are as they were.
bool take(xmlSchemaValidCtxtPtr v, NsScope &s, xmlNsPtr ns) {
  v->nsSearchSteps++;
  const int prefix = s.names.add(ns->prefix);
  const int href = ns->href != nullptr ? s.names.add(ns->href) : kNone;
  const int i = static_cast<int>(s.entries.size());
  if (prefix == kNone || (ns->href != nullptr && href == kNone) ||
      !s.entries.push_back(Entry{ns, prefix, href, s.names[prefix].declared, kNone, kNone}))
    return false;
  Entry &e = s.entries[i];
  if (e.hidden != kNone) unlink(s, e.hidden);
  s.names[prefix].declared = i;
  if (href != kNone) {
    e.next = s.names[href].visible;
    if (e.next != kNone) s.entries[e.next].prev = i;
    s.names[href].visible = i;
  }
  return true;
}

void leave(NsScope &s) {
  for (size_t i = s.entries.size(); i > s.frames.back().entries; i--) {
    const Entry &e = s.entries[i - 1];
    unlink(s, static_cast<int>(i - 1));
    if (e.hidden != kNone) relink(s, e.hidden);
    s.names[e.prefix].declared = e.hidden;
    s.entries.pop_back();
  }
  s.frames.pop_back();
}

// Takes the element's prefixed declarations, the last first, so that the first is nearest as the
// tree's search has it. Default namespaces neither qualify attributes nor hide prefixes: they stay out.
bool takeAll(xmlSchemaValidCtxtPtr v, NsScope &s, xmlNodePtr node) {
  s.scratch.clear();
  for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next)
    if (ns->prefix != nullptr && !s.scratch.push_back(ns)) return false;
  for (size_t i = s.scratch.size(); i > 0; i--)
    if (!take(v, s, s.scratch[i - 1])) return false;
  return true;
}

// Opens a frame for the element; false when memory runs out, and then the tables are as they were.
bool enter(xmlSchemaValidCtxtPtr v, NsScope &s, xmlNodePtr node) {
  if (!s.frames.push_back({node, s.entries.size()})) return false;
  if (takeAll(v, s, node)) return true;
  leave(s);
  return false;
}

// Frames for the validation root and the elements above it, outermost first. The root's
// declarations are all the instance's own: the run adds its own only after this.
bool enterRoot(xmlSchemaValidCtxtPtr v, NsScope &s) {
  size_t count = 0;
  for (xmlNodePtr n = v->validationRoot; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) count++;
  if (!s.frames.resize(count)) return false;
  size_t i = count;
  for (xmlNodePtr n = v->validationRoot; i > 0; n = n->parent) s.frames[--i] = {n, 0};
  for (Frame &f : s.frames) {
    f.entries = s.entries.size();
    if (!takeAll(v, s, f.node)) {
      while (!s.frames.empty()) leave(s);
      return false;
    }
  }
  s.rootFrame = count - 1;
  return true;
}

// Brings the tables to the open elements of the walk, the validation root to the current one. A
// frame whose element is still open has its ancestors' below it, so the search for the frames the
// walk has left stops at the first one kept.
bool follow(xmlSchemaValidCtxtPtr v, NsScope &s) {
  if (s.frames.empty() && !enterRoot(v, s)) return false;
  const size_t open = s.rootFrame + static_cast<size_t>(v->depth) + 1;
  size_t kept = std::min(s.frames.size(), open);
  while (kept > s.rootFrame + 1 && s.frames[kept - 1].node != v->elemInfos[kept - 1 - s.rootFrame]->node) kept--;
  while (s.frames.size() > kept) leave(s);
  while (s.frames.size() < open)
    if (!enter(v, s, v->elemInfos[s.frames.size() - s.rootFrame]->node)) return false;
  return true;
}

// The prefixed binding of `href` in scope: the instance's own first, then those the run added.
xmlNsPtr visibleBinding(xmlSchemaValidCtxtPtr v, const NsScope &s, const xmlChar *href) {
  const int h = s.names.find(href);
  if (h == kNone) return nullptr;
  if (s.names[h].visible != kNone) return s.entries[s.names[h].visible].ns;
  // An added one is hidden where the instance declares its prefix itself; a later one may not be.
  for (int a = s.names[h].firstAdded; a != kNone; a = s.added[a].next) {
    v->nsSearchSteps++;
    if (s.names[s.added[a].prefix].declared == kNone) return s.added[a].ns;
  }
  return nullptr;
}

// Declares `href` on the validation root under the next prefix pN the element does not see declared.
// The numbers go on from the last one taken, so no prefix is tried twice in a run.
xmlNsPtr declare(xmlSchemaValidCtxtPtr v, NsScope &s, const xmlChar *href) {
  char prefix[16];
  bool taken = true;
  while (taken && s.nextPrefix < INT_MAX) {
    v->nsSearchSteps++;
    snprintf(prefix, sizeof prefix, "p%d", s.nextPrefix++);
    const int p = s.names.find(BAD_CAST prefix);
    taken = p != kNone && s.names[p].declared != kNone;
  }
  if (taken) return nullptr;
  // The table keeps the texts it is given: the prefix goes in as the declaration's own copy.
  const int h = s.names.add(href);
  const int a = static_cast<int>(s.added.size());
  if (h == kNone || !s.added.push_back({nullptr, kNone, kNone})) return nullptr;
  xmlNsPtr ns = xmlNewNs(nullptr, href, BAD_CAST prefix);
  const int p = ns != nullptr ? s.names.add(ns->prefix) : kNone;
  if (p == kNone) {
    xmlFreeNs(ns);
    s.added.pop_back();
    return nullptr;
  }
  s.added[a].ns = ns;
  s.added[a].prefix = p;
  // The prefix is free on the root, which is in scope: the declaration goes after the run's last
  // one, found once, rather than after a pass over all the root's.
  xmlNsPtr *tail = &v->validationRoot->nsDecls;
  if (s.lastAdded != nullptr) tail = &s.lastAdded->next;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = ns;
  s.lastAdded = ns;
  Name &name = s.names[h];
  if (name.lastAdded != kNone) s.added[name.lastAdded].next = a;
  else name.firstAdded = a;
  name.lastAdded = a;
  return ns;
}

}  // namespace

xmlNsPtr defaultAttributeNs(xmlSchemaValidCtxtPtr v, const xmlChar *href) {
  if (v->nsScope == nullptr) {
    void *block = xmlMalloc(sizeof(NsScope));
    if (block == nullptr) return nullptr;
    v->nsScope = ::new (block) NsScope();
  }
  NsScope &s = *v->nsScope;
  if (!follow(v, s)) return nullptr;
  xmlNsPtr ns = visibleBinding(v, s, href);
  return ns != nullptr ? ns : declare(v, s, href);
}

void forgetAddedNamespaces(xmlSchemaValidCtxtPtr v) {
  if (v->nsScope == nullptr) return;
  v->nsScope->~NsScope();
  xmlFree(v->nsScope);
  v->nsScope = nullptr;
}

}  // namespace quorle::schemas

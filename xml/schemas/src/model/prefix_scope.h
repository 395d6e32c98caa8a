// The namespace prefixes in scope in a schema document, for resolving its QNames. A tree search walks
// every declaration on the element and its ancestors, so a document declaring many prefixes on its
// root would cost that many steps per reference; instead each document keeps the bindings of one
// element, a stack per prefix, and moves them along as the parser asks about nearby elements: in
// document order each element's declarations are entered and left once.
#ifndef QUORLE_SCHEMAS_MODEL_PREFIX_SCOPE_H
#define QUORLE_SCHEMAS_MODEL_PREFIX_SCOPE_H

#include "model/pointer_map.h"
#include "quorle/hash.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace quorle::schemas {

class PrefixScope {
 public:
  PrefixScope() = default;
  PrefixScope(const PrefixScope &) = delete;
  PrefixScope &operator=(const PrefixScope &) = delete;
  ~PrefixScope() { xmlHashFree(tops_, nullptr); }

  // Sets *found to what xmlSearchNs(element->doc, element, prefix) finds, adding the elements and
  // declarations visited to *steps; false when the tree is to be asked instead (an entity on the way
  // up, or memory ran out).
  bool find(xmlNodePtr element, const xmlChar *prefix, xmlNsPtr *found, unsigned long *steps);

 private:
  struct Binding {
    xmlNsPtr ns;
    int below;  // the binding of the same prefix it hides, or -1
    int level;  // index in path_ of the element declaring it
  };
  struct Level {
    xmlNodePtr element;
    size_t mark;  // bindings before the element's declarations
    size_t inner;  // bindings after them; above comes the element's own namespace, seen from below
  };

  bool moveTo(xmlNodePtr element, unsigned long *steps);
  bool enter(xmlNodePtr element, unsigned long *steps);
  bool bind(xmlNsPtr ns, int level, unsigned long *steps);
  void unbindDownTo(size_t count, unsigned long *steps);
  int top(const xmlChar *prefix) const;
  bool setTop(const xmlChar *prefix, int index);
  void reset();

  suite::growable<Binding, XmlHeap> bindings_;
  suite::growable<Level, XmlHeap> path_;  // from the document element to the current one
  suite::growable<xmlNodePtr, XmlHeap> climb_;  // scratch: the elements to enter, innermost first
  PointerMap depths_;  // element -> its index in a path, fixed by the tree
  xmlHashTablePtr tops_ = nullptr;  // prefix -> 1 + its innermost binding, null for none
  int defaultTop_ = -1;
};

// xmlSearchNs(element->doc, element, prefix) through the scope kept for the element's document when
// it is one being parsed or the main one.
xmlNsPtr searchNamespace(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const xmlChar *prefix);

}  // namespace quorle::schemas

#endif

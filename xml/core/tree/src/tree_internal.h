// Helpers shared by the tree's source files: the tree-domain reporters, the string-freeing rule,
// and the node registration hooks.
#pragma once

#include "suite/heap.h"

#include "quorle/dict.h"
#include "quorle/globals.h"
#include "quorle/hash.h"
#include "quorle/tree.h"

namespace quorle {

// The positions of path steps among their siblings, for many paths of one document asked for in
// document order: each parent's children are counted once, and the siblings before a node from
// the last one asked for.
class NodePathPositions {
 public:
  NodePathPositions() = default;
  NodePathPositions(const NodePathPositions &) = delete;
  NodePathPositions &operator=(const NodePathPositions &) = delete;
  ~NodePathPositions();
  // The position xmlGetNodePath gives the node's step; -1 when memory runs out.
  int position(const xmlNode *node);

 private:
  struct Level {
    const xmlNode *parent = nullptr;
    xmlHashTablePtr totals = nullptr;  // counts by key of all the children
    xmlHashTablePtr before = nullptr;  // of the children up to `last`
    const xmlNode *last = nullptr;
    int lastPosition = 0;
    void release();
  };
  suite::growable<Level> levels_;
};

// xmlGetNodePath, with the positions counted by `positions`.
xmlChar *node_path(const xmlNode *node, NodePathPositions *positions);

// Tree-domain memory error: "Memory allocation failed : <what>".
void tree_err_memory(const char *what);

// xmlNewNsProp (xmlNewNsPropEatName when eat_name), linked after `last`, an attribute of node from
// which its last one is found (null: from the first): a builder adding attributes in order passes the
// one it added before and never walks the list.
xmlAttrPtr new_prop_after(xmlNodePtr node, xmlNsPtr ns, const xmlChar *name, const xmlChar *value, bool eat_name,
                          xmlAttrPtr last);

// Links a node that is in no tree last under an element, as xmlAddChild does for a node that is
// neither text nor an attribute: a builder's new element.
void adopt_last(xmlNodePtr parent, xmlNodePtr cur);

// Whether a search of namespace declarations up the tree stops at a node of this type.
inline bool stops_ns_walk(int type) {
  return type == XML_ENTITY_REF_NODE || type == XML_ENTITY_NODE || type == XML_ENTITY_DECL;
}
// xmlSearchNs; without own_declarations the declarations made on node itself are passed over (for a
// caller that has looked them up already).
xmlNsPtr search_ns(xmlDocPtr doc, xmlNodePtr node, const xmlChar *nameSpace, bool own_declarations);
// Tree-domain content error at level error with the document as the node.
void tree_err(int code, xmlNodePtr node, const char *extra);

// Frees a string of a node unless the document's dictionary owns it.
inline void free_unless_dict(xmlDictPtr dict, const xmlChar *str) {
  if (str != nullptr && (dict == nullptr || xmlDictOwns(dict, str) == 0)) xmlFree(const_cast<xmlChar *>(str));
}

inline xmlDictPtr dict_of(const xmlDoc *doc) { return doc != nullptr ? doc->dict : nullptr; }

inline void register_node(xmlNodePtr node) {
  if (__xmlRegisterCallbacks && *__xmlRegisterNodeDefaultValue() != nullptr) (*__xmlRegisterNodeDefaultValue())(node);
}
inline void deregister_node(xmlNodePtr node) {
  if (__xmlRegisterCallbacks && *__xmlDeregisterNodeDefaultValue() != nullptr)
    (*__xmlDeregisterNodeDefaultValue())(node);
}

// A copy of str owned by doc: interned in its dictionary when it has one.
const xmlChar *doc_string(const xmlDoc *doc, const xmlChar *str);

// Moves the strings of one node that a foreign dictionary owns into doc (its dictionary or a copy);
// false when memory ran out and some string still belongs to `from`.
bool rehome_node_strings(xmlNodePtr node, xmlDictPtr from, xmlDocPtr to);

bool is_document_kind(int type);

// A new declaration of the xml prefix, linked nowhere; none after reporting `what` as out of memory.
xmlNsPtr new_xml_decl(const char *what);
// Whether ns binds the xml prefix to its namespace.
bool is_xml_decl(const xmlNs *ns);
// The document's declaration of the xml prefix, first in its ownedNs list, made on first use.
xmlNsPtr ensure_xml_decl(xmlDocPtr doc);

}  // namespace quorle

// DOM-wrap operations: removing, reconciling, cloning and adopting subtrees while a map of the
// namespace declarations in scope (with their depths and shadowing) keeps every reference valid.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "base_internal.h"
#include "quorle/entities.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "quorle/valid.h"
#include "tree_internal.h"

namespace {

// Real element depths in a walk start at 0, so these negative marks stay apart from them. Items at
// -1 come from the ancestors of the subtree, and map_pop(map, 0) leaves them in place. obtain_ns
// searches by href no lower than -1, so items at -3 and -4 can be reused just through mapped(), by
// the exact old pointer.
constexpr int DEPTH_PARENT_SCOPE = -1;
constexpr int DEPTH_STORED_ON_DOC = -3;
constexpr int DEPTH_ACQUIRED = -4;
constexpr int NOT_SHADOWED = -1;
constexpr int MAX_PREFIX_COUNTER = 1000;
constexpr size_t PREFIX_BUFFER = 50;
constexpr int PAIRS_FIRST = 3;

// One redirection: a reference to oldNs becomes newNs. depth is the element depth that opened the
// item, or one of the negative marks. shadowDepth is the depth of the inner declaration that hides
// this prefix, or NOT_SHADOWED. The item borrows both namespaces; map_free frees neither.
struct MapItem {
  MapItem *next, *prev;
  xmlNsPtr oldNs, newNs;
  int shadowDepth, depth;
};

// first to last runs from outer scopes to inner ones, because gathered ancestors are put in front
// and walk items at the end. pool is a list of spare items chained through next alone.
struct NsMap {
  MapItem *first, *last, *pool;
};

// Position 0 inserts at the front and -1 at the end; other values are refused. The map is created
// on first use through mapRef, so a null map simply means that nothing has been entered yet. If
// the item can't be allocated, a map made here stays in *mapRef for the caller to free.
MapItem *map_add(NsMap **mapRef, int position, xmlNsPtr oldNs, xmlNsPtr newNs, int depth) {
  if (position != 0 && position != -1) return nullptr;
  NsMap *map = *mapRef;
  if (map == nullptr) {
    map = static_cast<NsMap *>(xmlMalloc(sizeof(NsMap)));
    if (map == nullptr) {
      quorle::tree_err_memory("allocating namespace map");
      return nullptr;
    }
    memset(map, 0, sizeof(*map));
    *mapRef = map;
  }
  MapItem *item;
  if (map->pool != nullptr) {
    item = map->pool;
    map->pool = item->next;
  } else {
    item = static_cast<MapItem *>(xmlMalloc(sizeof(MapItem)));
    if (item == nullptr) {
      quorle::tree_err_memory("allocating namespace map item");
      return nullptr;
    }
  }
  // A pooled item still holds its old links, namespaces and depths, so it is wiped just like a
  // fresh one.
  memset(item, 0, sizeof(*item));
  if (map->first == nullptr) {
    map->first = map->last = item;
  } else if (position == -1) {
    item->prev = map->last;
    map->last->next = item;
    map->last = item;
  } else {
    map->first->prev = item;
    item->next = map->first;
    map->first = item;
  }
  item->oldNs = oldNs;
  item->newNs = newNs;
  item->shadowDepth = NOT_SHADOWED;
  item->depth = depth;
  return item;
}

// Frees the spare items as well as the live ones. The namespaces they name belong to nodes or
// documents and are left alone.
void map_free(NsMap *map) {
  if (map == nullptr) return;
  for (MapItem *list : {map->pool, map->first}) {
    while (list != nullptr) {
      MapItem *next = list->next;
      xmlFree(list);
      list = next;
    }
  }
  xmlFree(map);
}

// Leaving an element of depth d: its items go to the pool and what they shadowed shows again.
void map_pop(NsMap *map, int depth) {
  if (map == nullptr || map->last == nullptr) return;
  // Pops from the end while items are at this depth or deeper. Say prefix p is declared at depth 0
  // and again at depth 2: the outer item has shadowDepth 2, and map_pop(map, 2) drops the inner
  // item and then sets the outer one back to NOT_SHADOWED.
  while (map->last != nullptr && map->last->depth >= depth) {
    MapItem *item = map->last;
    map->last = item->prev;
    if (map->last == nullptr) map->first = nullptr;
    else map->last->next = nullptr;
    // Only next needs to be right in the pool; the stale prev is wiped when map_add reuses the
    // item.
    item->next = map->pool;
    map->pool = item;
  }
  for (MapItem *item = map->first; item != nullptr; item = item->next)
    if (item->shadowDepth >= depth) item->shadowDepth = NOT_SHADOWED;
}

// Empties the map into its pool, so a context's map can serve the next call.
void map_clear(NsMap *map) {
  // The early return also protects the splice below, which needs a last item. The whole list moves
  // to the pool in one step, and gather_in_scope then accepts the map again, since it refuses one
  // with live items.
  if (map == nullptr || map->first == nullptr) return;
  map->last->next = map->pool;
  map->pool = map->first;
  map->first = map->last = nullptr;
}

// Where a walk over the subtree of root goes once the subtree of cur is done: the next sibling of cur or
// of its nearest ancestor up to root, or null at the end of the walk. Each node left on the way is handed
// to leave, where an element closes its namespace scope.
template <typename Leave> xmlNodePtr climb(xmlNodePtr cur, xmlNodePtr root, Leave leave) {
  for (;;) {
    leave(cur);
    // The test for root comes after leave, so root's own scope is closed too, and before the look
    // at next, so the walk never strays to root's siblings.
    if (cur == root) return nullptr;
    if (cur->next != nullptr) return cur->next;
    cur = cur->parent;
  }
}

// Two null prefixes count as the same, so one default declaration shadows another.
bool same_prefix(const xmlNs *a, const xmlNs *b) { return a->prefix == b->prefix || xmlStrEqual(a->prefix, b->prefix); }

// Loads the declarations visible at elem, climbing from elem itself to the document. The map must
// have no live items, or the result is -1, so this has to run before the walk enters anything.
// Each item is put in front, which leaves the outermost declarations first.
int gather_in_scope(NsMap **map, xmlNodePtr elem) {
  if (*map != nullptr && (*map)->first != nullptr) return -1;
  for (xmlNodePtr cur = elem; cur != nullptr && cur != reinterpret_cast<xmlNodePtr>(cur->doc); cur = cur->parent) {
    if (cur->type != XML_ELEMENT_NODE) continue;
    for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next) {
      bool shadowed = false;
      if (*map != nullptr)
        for (MapItem *m = (*map)->first; m != nullptr; m = m->next)
          if (m->newNs != nullptr && same_prefix(m->newNs, ns)) {
            shadowed = true;
            break;
          }
      MapItem *item = map_add(map, 0, nullptr, ns, DEPTH_PARENT_SCOPE);
      if (item == nullptr) return -1;
      // A nearer element has already declared this prefix. Depth 0 keeps the item hidden for the
      // whole walk, because only the pop that leaves the walk's root element, at depth 0, would
      // uncover it.
      if (shadowed) item->shadowDepth = 0;
    }
  }
  return 0;
}

// The flat list of (old, new) pairs that removal and reconciliation redirect through.
struct Pairs {
  // Old and new alternate in one array: pair i sits at 2*i and 2*i+1, while count and size are in
  // pairs. The struct frees the array when it goes out of scope, so it must not be copied.
  xmlNsPtr *list = nullptr;
  int count = 0, size = 0;
  bool add(xmlNsPtr oldNs, xmlNsPtr newNs) {
    if (count >= size) {
      // Capacity goes 3, 6, 12 and so on; adding the fourth pair asks for 6 * 2 = 12 pointers. If
      // that fails, list and size are unchanged and the pairs already stored remain usable.
      int grown = size == 0 ? PAIRS_FIRST : size * 2;
      auto *bigger = static_cast<xmlNsPtr *>(xmlRealloc(list, static_cast<size_t>(grown) * 2 * sizeof(xmlNsPtr)));
      if (bigger == nullptr) {
        quorle::tree_err_memory(size == 0 ? "alloc ns map item" : "realloc ns map item");
        return false;
      }
      list = bigger;
      size = grown;
    }
    list[2 * count] = oldNs;
    list[2 * count + 1] = newNs;
    count++;
    return true;
  }
  // Null means that no pair was found. That is unambiguous because the callers add pairs with a
  // non-null new namespace.
  xmlNsPtr find(xmlNsPtr oldNs) const {
    for (int i = 0; i < count; i++)
      if (list[2 * i] == oldNs) return list[2 * i + 1];
    return nullptr;
  }
  ~Pairs() { xmlFree(list); }
};

// A declaration held by the document itself, after its xml declaration.
xmlNsPtr store_ns(xmlDocPtr doc, const xmlChar *href, const xmlChar *prefix) {
  xmlNsPtr xmlDecl = quorle::ensure_xml_decl(doc);
  if (xmlDecl == nullptr) return nullptr;
  xmlNsPtr ns = xmlDecl;
  // The search starts after the xml declaration, so that one is never returned as a match. A
  // declaration with equal prefix and href is shared, which keeps repeated calls from growing the
  // list. Otherwise ns ends on the last entry and the new one is appended there; if it can't be
  // made, the list is as before and the result is null.
  for (; ns->next != nullptr; ns = ns->next) {
    xmlNsPtr cand = ns->next;
    if ((cand->prefix == prefix || xmlStrEqual(cand->prefix, prefix)) && xmlStrEqual(cand->href, href)) return cand;
  }
  ns->next = xmlNewNs(nullptr, href, prefix);
  return ns->next;
}

// Declares href on elem under a prefix that elem does not declare yet. It tries the wanted prefix
// first, then numbered ones: "p" gives p_1, p_2 and so on, and a null prefix gives ns_1, ns_2.
// With checkShadow a prefix bound by an ancestor is passed over too, so that nothing below elem
// loses sight of that binding. Null means a failed allocation or no free prefix up to number 1000.
xmlNsPtr declare_forced(xmlNodePtr elem, const xmlChar *href, const xmlChar *prefix, bool checkShadow) {
  char buf[PREFIX_BUFFER];
  const xmlChar *candidate = prefix;
  for (int counter = 0; counter <= MAX_PREFIX_COUNTER; counter++) {
    bool taken = false;
    for (xmlNsPtr ns = elem->nsDecls; ns != nullptr; ns = ns->next)
      if (ns->prefix == candidate || xmlStrEqual(ns->prefix, candidate)) taken = true;
    if (!taken && checkShadow && elem->parent != nullptr && elem->parent != reinterpret_cast<xmlNodePtr>(elem->doc)) {
      if (candidate != nullptr && xmlStrEqual(candidate, BAD_CAST "xml")) {
        taken = true;
      } else {
        for (xmlNodePtr cur = elem->parent; cur != nullptr && !taken && cur != reinterpret_cast<xmlNodePtr>(cur->doc);
             cur = cur->parent) {
          if (cur->type == XML_ENTITY_NODE || cur->type == XML_ENTITY_DECL) break;
          if (cur->type != XML_ELEMENT_NODE) continue;
          bool found = false;
          for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next)
            if (ns->prefix == candidate || xmlStrEqual(ns->prefix, candidate)) {
              // The nearest ancestor that declares the prefix decides. If its href is null the
              // prefix is not bound there, so it is free to use, and the climb ends either way.
              taken = ns->href != nullptr;
              found = true;
              break;
            }
          if (found) break;
        }
      }
    }
    if (!taken) {
      xmlNsPtr ns = xmlNewNs(nullptr, href, candidate);
      if (ns == nullptr) return nullptr;
      if (elem->nsDecls == nullptr) {
        elem->nsDecls = ns;
      } else {
        // Appended at the end, so existing declarations keep their order.
        xmlNsPtr last = elem->nsDecls;
        while (last->next != nullptr) last = last->next;
        last->next = ns;
      }
      return ns;
    }
    // At most 30 bytes of the prefix are kept, so the longest result is 30 + 1 + 4 characters and
    // a terminator, within PREFIX_BUFFER. Without the cut, a long prefix could lose its number and
    // every candidate would come out the same.
    if (prefix != nullptr) snprintf(buf, sizeof(buf), "%.30s_%d", reinterpret_cast<const char *>(prefix), counter + 1);
    else snprintf(buf, sizeof(buf), "ns_%d", counter + 1);
    candidate = BAD_CAST buf;
  }
  return nullptr;
}

// The declaration ns is to be replaced by at the current place; -1 on failure.
int obtain_ns(xmlDocPtr doc, xmlNodePtr elem, NsMap **map, int depth, xmlNsPtr ns, xmlNsPtr *out, bool prefixed) {
  *out = nullptr;
  // The xml prefix is bound to a fixed namespace and never redeclared on an element; it maps to
  // the declaration held by the document.
  if (ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml")) {
    *out = quorle::ensure_xml_decl(doc);
    return *out != nullptr ? 0 : -1;
  }
  if (*map != nullptr) {
    for (MapItem *item = (*map)->first; item != nullptr; item = item->next) {
      // An item can stand in for ns only if it is an element's declaration that is visible here. A
      // shadowed one has the right href, but its prefix now means something else at this place.
      if (item->depth < DEPTH_PARENT_SCOPE || item->shadowDepth != NOT_SHADOWED || item->newNs == nullptr) continue;
      if (item->newNs->href == nullptr || item->newNs->href[0] == 0) continue;
      // An attribute without a prefix is in no namespace, so a default declaration can't serve
      // one. With prefixed set the search goes on to a declaration that has a prefix.
      if (prefixed && item->newNs->prefix == nullptr) continue;
      if (!xmlStrEqual(item->newNs->href, ns->href)) continue;
      // Recording ns here lets mapped() answer the next reference to it directly. An item
      // remembers one old namespace, so this replaces the one it held.
      item->oldNs = ns;
      *out = item->newNs;
      return 0;
    }
  }
  if (elem == nullptr) {
    // With no element to declare on, the declaration is kept by the document. The mark
    // DEPTH_STORED_ON_DOC keeps it out of the href search above, so just references to this same
    // ns reuse it.
    xmlNsPtr stored = store_ns(doc, ns->href, ns->prefix);
    if (stored == nullptr) return -1;
    if (map_add(map, -1, ns, stored, DEPTH_STORED_ON_DOC) == nullptr) return -1;
    *out = stored;
    return 0;
  }
  // Ancestor prefixes are not checked, so the new declaration may hide an outer one. The loop
  // after it records that in the map until map_pop leaves this depth.
  xmlNsPtr declared = declare_forced(elem, ns->href, ns->prefix, false);
  if (declared == nullptr) return -1;
  if (*map != nullptr) {
    for (MapItem *item = (*map)->first; item != nullptr; item = item->next) {
      if (item->depth < depth && item->shadowDepth == NOT_SHADOWED && item->newNs != nullptr &&
          same_prefix(item->newNs, declared)) {
        item->shadowDepth = depth;
        break;
      }
    }
  }
  if (map_add(map, -1, ns, declared, depth) == nullptr) return -1;
  *out = declared;
  return 0;
}

// Enters one declaration into the map, shadowing outer ones of the same prefix.
bool enter_declaration(NsMap **map, xmlNsPtr ns, xmlNsPtr target, int depth) {
  // The outer items must be marked before the new one is added, or it would match its own prefix
  // and be shadowed at once. Target is what references to ns turn into: the copy for a clone, ns
  // itself for adoption and reconciling.
  if (*map != nullptr)
    for (MapItem *item = (*map)->first; item != nullptr; item = item->next)
      if (item->depth >= DEPTH_PARENT_SCOPE && item->shadowDepth == NOT_SHADOWED && item->newNs != nullptr &&
          same_prefix(item->newNs, ns))
        item->shadowDepth = depth;
  return map_add(map, -1, ns, target, depth) != nullptr;
}

// Looks up by pointer, not by href. A shadowed item is skipped even when its oldNs matches, which
// sends the caller on to obtain_ns for a declaration that is visible here.
xmlNsPtr mapped(NsMap *map, xmlNsPtr oldNs) {
  if (map == nullptr) return nullptr;
  for (MapItem *item = map->first; item != nullptr; item = item->next)
    if (item->shadowDepth == NOT_SHADOWED && item->oldNs == oldNs) return item->newNs;
  return nullptr;
}

// Strings moving between documents: with a destination dictionary they are interned there,
// without one a string owned by the source dictionary becomes a copy.
bool adopt_string(const xmlChar **str, xmlDictPtr from, xmlDocPtr dest, bool name) {
  if (*str == nullptr) return true;
  bool foreign = from != nullptr && xmlDictOwns(from, *str) == 1;
  if (dest->dict != nullptr) {
    // Content on the heap can stay as it is, since it belongs to the node and not to a dictionary.
    // Names go on to be interned even then.
    if (!name && !foreign) return true;
    const xmlChar *moved = xmlDictLookup(dest->dict, *str, -1);
    if (moved == nullptr) return false;
    // The node owned a string that is not in the source dictionary, so it is freed once its
    // interned twin exists. On a failed lookup *str still points to the old string and the node
    // stays intact.
    if (!foreign) xmlFree(const_cast<xmlChar *>(*str));
    *str = moved;
    return true;
  }
  if (!foreign) return true;
  xmlChar *copy = xmlStrdup(*str);
  if (copy == nullptr) return false;
  *str = copy;
  return true;
}

bool adopt_node_strings(xmlNodePtr node, xmlDictPtr from, xmlDocPtr dest) {
  bool ok = true;
  // The shared name constants are recognised by address and belong to no document, so they must be
  // neither freed nor replaced by a copy.
  if (node->name != nullptr && node->name != xmlStringText && node->name != xmlStringTextNoenc &&
      node->name != xmlStringComment)
    ok = adopt_string(&node->name, from, dest, true);
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_PI_NODE ||
      node->type == XML_COMMENT_NODE) {
    // Content may also sit inside the node, in the space of its attributes field. Such a string is
    // not a separate allocation, so it can't be freed or interned and simply travels with the
    // node.
    if (node->content != nullptr && node->content != reinterpret_cast<xmlChar *>(&node->attributes)) {
      const xmlChar *content = node->content;
      // The call stands before ok, so the content is still handled when the name has failed.
      ok = adopt_string(&content, from, dest, false) && ok;
      node->content = const_cast<xmlChar *>(content);
    }
  }
  if (!ok) quorle::tree_err_memory("adopting node");
  return ok;
}

// A reference borrows its entity's content and points to the entity as its child, without owning
// either. The old pointers lead into the source document, so they are cleared first; if the
// destination has no DTD or no such entity, the reference stays unresolved.
void reattach_reference(xmlNodePtr ref, xmlDocPtr dest) {
  ref->children = ref->last = nullptr;
  ref->content = nullptr;
  if (dest->internalSubset == nullptr && dest->externalSubset == nullptr) return;
  if (xmlEntityPtr ent = xmlGetDocEntity(dest, ref->name)) {
    ref->content = ent->content;
    ref->children = ref->last = reinterpret_cast<xmlNodePtr>(ent);
  }
}

bool adopt_value_nodes(xmlAttrPtr attr, xmlDictPtr from, xmlDocPtr dest, bool strings) {
  for (xmlNodePtr child = attr->children; child != nullptr; child = child->next) {
    // Strings first: reattach_reference looks the entity up by the child's name, and a child
    // counts as the destination's only after its strings do.
    if (strings && !adopt_node_strings(child, from, dest)) return false;
    if (child->type == XML_ENTITY_REF_NODE) reattach_reference(child, dest);
    child->doc = dest;
  }
  return true;
}

// The attribute's ID moves with it: out of the source table, into the destination's.
void move_id(xmlAttrPtr attr, xmlDocPtr src, xmlDocPtr dest, xmlChar *value) {
  bool was_id = attr->attrType == XML_ATTRIBUTE_ID;
  // The source entry has to go while the attribute is still marked as an ID, before attrType is
  // reset.
  if (was_id && src != nullptr) xmlRemoveID(src, attr);
  attr->attrType = 0;
  attr->schemaInfo = nullptr;
  // An attribute without a parent element is not registered at the destination. One that was an ID
  // stays one even if the destination would not see it as such; otherwise xmlIsID decides. The
  // caller keeps value and frees it afterwards.
  if (value != nullptr && attr->parent != nullptr && (was_id || xmlIsID(dest, attr->parent, attr) == 1))
    xmlAddID(nullptr, dest, value, attr);
}

// What a clone or adoption walk shares: where the namespaces go and how deep in elements it is.
struct WrapWalk {
  xmlDOMWrapCtxtPtr ctxt;
  NsMap **map;
  xmlDocPtr destDoc;
  xmlNodePtr destParent;
  // Set once the destination's scope has been considered, so that it is loaded at most once per
  // walk.
  bool gathered = false;
  // Entering the root element raises this to 0, and each nested element adds one. Entering and
  // leaving must stay paired, because map_pop relies on this number.
  int depth = -1;
};

// The destination's namespace for ns, used by subject on the element elem, into *slot: the one
// already mapped, the caller's own, or one found or declared at the destination. It and the node
// cloners run for each node and attribute of a walk and are inlined there: a call each costs a clone
// some 10% of its time.
[[gnu::always_inline]] inline bool resolve_ns(WrapWalk &walk, xmlNsPtr ns, xmlNodePtr subject, xmlNodePtr elem,
                                              xmlNsPtr *slot, bool prefixed) {
  // No namespace, nothing to redirect; the slot keeps its value, which is null in a freshly zeroed
  // clone.
  if (ns == nullptr) return true;
  if (xmlNsPtr n = mapped(*walk.map, ns)) {
    *slot = n;
    return true;
  }
  if (walk.ctxt != nullptr && walk.ctxt->acquireNs != nullptr) {
    // The caller's function replaces the search and the declaring altogether. Its answer is
    // entered in the map, so it is asked once for each old namespace, and a null answer fails the
    // walk.
    xmlNsPtr n = walk.ctxt->acquireNs(walk.ctxt, subject, ns->href, ns->prefix);
    if (n == nullptr || map_add(walk.map, -1, ns, n, DEPTH_ACQUIRED) == nullptr) return false;
    *slot = n;
    return true;
  }
  // Without a destination parent the declarations go on the document.
  xmlNodePtr declareOn = walk.destParent != nullptr ? elem : nullptr;
  xmlNsPtr out;
  if (obtain_ns(walk.destDoc, declareOn, walk.map, walk.depth, ns, &out, prefixed) != 0) return false;
  *slot = out;
  return true;
}

// A clone walk: the walk's state and the first node made, which holds the clone so far.
struct CloneRun {
  WrapWalk walk;
  xmlDictPtr dict;
  xmlNodePtr result = nullptr;
};

// A string for the destination: the shared constants as they are, others interned in its dictionary
// or copied.
bool clone_string(const CloneRun &run, const xmlChar *str, const xmlChar **out) {
  // The constants are compared by address elsewhere, so a clone must hold the same pointers and
  // not equal copies.
  if (str == nullptr || str == xmlStringText || str == xmlStringTextNoenc || str == xmlStringComment) {
    *out = str;
    return true;
  }
  // A string already in the destination's dictionary is shared, which is the usual case for a
  // clone within one document.
  if (run.dict != nullptr) *out = xmlDictOwns(run.dict, str) == 1 ? str : xmlDictLookup(run.dict, str, -1);
  else *out = xmlStrdup(str);
  return *out != nullptr;
}

// Links a clone as the last child or attribute of parentClone.
void link_clone(xmlNodePtr clone, xmlNodePtr parentClone, bool is_attr) {
  if (is_attr) {
    auto *attr = reinterpret_cast<xmlAttrPtr>(clone);
    if (parentClone->attributes == nullptr) {
      parentClone->attributes = attr;
    } else {
      // An element has no pointer to its last attribute, so the list is walked to its end;
      // children have one and are linked directly.
      xmlAttrPtr last = parentClone->attributes;
      while (last->next != nullptr) last = last->next;
      last->next = attr;
      attr->prev = last;
    }
  } else if (parentClone->children == nullptr) {
    parentClone->children = parentClone->last = clone;
  } else {
    parentClone->last->next = clone;
    clone->prev = parentClone->last;
    parentClone->last = clone;
  }
}

// Makes and links the copy of one node with its strings.
[[gnu::always_inline]] inline xmlNodePtr clone_node(const CloneRun &run, xmlNodePtr cur, xmlNodePtr parentClone) {
  bool is_attr = cur->type == XML_ATTRIBUTE_NODE;
  // An attribute is a smaller struct that shares its leading fields with a node. Both the
  // allocation and the wipe must use its size.
  size_t size = is_attr ? sizeof(xmlAttr) : sizeof(xmlNode);
  auto *clone = static_cast<xmlNodePtr>(xmlMalloc(size));
  if (clone == nullptr) {
    quorle::tree_err_memory(is_attr ? "xmlDOMWrapCloneNode(): allocating an attr-node"
                                    : "xmlDOMWrapCloneNode(): allocating a node");
    return nullptr;
  }
  memset(clone, 0, size);
  clone->type = cur->type;
  clone->doc = run.walk.destDoc;
  clone->parent = parentClone;
  // Linking comes before the strings are made, so that a clone that fails halfway can be reached
  // and freed through the tree.
  if (parentClone != nullptr) link_clone(clone, parentClone, is_attr);
  if (!clone_string(run, cur->name, &clone->name)) {
    quorle::tree_err_memory("xmlDOMWrapCloneNode(): allocating a node");
    return clone;  // linked already: freed with the clone's tree, name none
  }
  // Elements have no content of their own here, a reference's content is borrowed from its entity
  // by clone_reference, and an attribute's value is in its children.
  if (!is_attr && cur->type != XML_ELEMENT_NODE && cur->type != XML_ENTITY_REF_NODE && cur->content != nullptr) {
    const xmlChar *content;
    if (!clone_string(run, cur->content, &content)) return clone;
    clone->content = const_cast<xmlChar *>(content);
  }
  if (cur->type == XML_ELEMENT_NODE) clone->line = cur->line;
  quorle::register_node(clone);
  return clone;
}

// Clones one node (not its children) and links it as the last child or attribute of parentClone.
// A clone whose strings could not be made is still linked (and so freed with the partial clone)
// but counts as a failure.
[[gnu::always_inline]] inline xmlNodePtr clone_one(CloneRun &run, xmlNodePtr cur, xmlNodePtr parentClone) {
  xmlNodePtr made = clone_node(run, cur, parentClone);
  if (made != nullptr && made->name == nullptr && cur->name != nullptr) {
    // The first clone has no parent to hang on. Keeping it as the result lets xmlDOMWrapCloneNode
    // hand it to the caller even though the clone failed.
    if (run.result == nullptr) run.result = made;
    return nullptr;
  }
  if (made != nullptr && made->content == nullptr && cur->content != nullptr && cur->type != XML_ELEMENT_NODE &&
      cur->type != XML_ENTITY_REF_NODE && cur->type != XML_ATTRIBUTE_NODE) {
    if (run.result == nullptr) run.result = made;
    return nullptr;
  }
  return made;
}

// A cloned entity reference shares the entity within one document and looks it up in another.
void clone_reference(xmlNodePtr clone, const xmlNode *source, xmlDocPtr destDoc) {
  if (source->doc == destDoc) {
    clone->content = source->content;
    // The child is the entity itself, shared by all references to it, so it is pointed to and not
    // cloned.
    clone->children = clone->last = source->children;
  } else {
    reattach_reference(clone, destDoc);
  }
}

bool clone_attr_values(CloneRun &run, xmlAttrPtr src, xmlNodePtr attrClone) {
  for (xmlNodePtr v = src->children; v != nullptr; v = v->next) {
    xmlNodePtr c = clone_one(run, v, attrClone);
    if (c == nullptr) return false;
    if (v->type == XML_ENTITY_REF_NODE) clone_reference(c, v, run.walk.destDoc);
  }
  return true;
}

// Copies a list of declarations into *copies; false on a memory failure, with what was copied in *copies.
bool copy_ns_decls(xmlNsPtr decls, xmlNsPtr *copies) {
  xmlNsPtr tail = nullptr;
  *copies = nullptr;
  for (xmlNsPtr ns = decls; ns != nullptr; ns = ns->next) {
    auto *copy = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (copy == nullptr) {
      quorle::tree_err_memory("xmlDOMWrapCloneNode(): allocating namespace");
      return false;
    }
    memset(copy, 0, sizeof(*copy));
    copy->type = XML_NAMESPACE_DECL;
    copy->href = xmlStrdup(ns->href);
    copy->prefix = xmlStrdup(ns->prefix);
    // The copy joins the list before its strings are checked, so that an incomplete one is still
    // freed with the clone.
    if (tail == nullptr) *copies = copy;
    else tail->next = copy;
    tail = copy;
    if ((ns->href != nullptr && copy->href == nullptr) || (ns->prefix != nullptr && copy->prefix == nullptr)) {
      quorle::tree_err_memory("xmlDOMWrapCloneNode(): allocating namespace");
      return false;
    }
  }
  return true;
}

// The clone's own declarations, copied and, unless the caller acquires namespaces, entered in the map.
bool clone_ns_decls(CloneRun &run, xmlNodePtr cur, xmlNodePtr clone) {
  WrapWalk &walk = run.walk;
  if (!copy_ns_decls(cur->nsDecls, &clone->nsDecls)) return false;
  // The copies stay on the clone, but the map is left to the namespaces that the caller's function
  // supplies.
  if (walk.ctxt != nullptr && walk.ctxt->acquireNs != nullptr) return true;
  if (!walk.gathered && walk.destParent != nullptr && walk.ctxt == nullptr &&
      gather_in_scope(walk.map, walk.destParent) != 0)
    return false;
  walk.gathered = true;
  xmlNsPtr copy = clone->nsDecls;
  // copy_ns_decls keeps the order and number of the declarations, so the two lists can be walked
  // side by side. References to the source's ns are then led to its copy.
  for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next, copy = copy->next)
    if (!enter_declaration(walk.map, ns, copy, walk.depth)) return false;
  return true;
}

// The element's attributes with their values and namespaces; an ID stays an ID in the destination.
bool clone_attributes(CloneRun &run, xmlNodePtr cur, xmlNodePtr clone) {
  xmlDocPtr destDoc = run.walk.destDoc;
  for (xmlAttrPtr attr = cur->attributes; attr != nullptr; attr = attr->next) {
    xmlNodePtr attrClone = clone_one(run, reinterpret_cast<xmlNodePtr>(attr), clone);
    if (attrClone == nullptr || !clone_attr_values(run, attr, attrClone)) return false;
    // The clone element is where a missing declaration would go, and a prefix is required because
    // this is an attribute.
    if (!resolve_ns(run.walk, attr->ns, reinterpret_cast<xmlNodePtr>(attr), clone, &attrClone->ns, true)) return false;
    auto *cloned = reinterpret_cast<xmlAttrPtr>(attrClone);
    for (xmlNodePtr v = cloned->children; v != nullptr; v = v->next) cloned->last = v;
    if (xmlIsID(destDoc, clone, cloned) == 1) {
      // The value is read from the source attribute and document. A null from xmlAddID fails the
      // whole clone, unlike in move_id, where its result is ignored.
      xmlChar *id = xmlNodeListGetString(cur->doc, attr->children, 1);
      if (id != nullptr) {
        bool added = xmlAddID(nullptr, destDoc, id, cloned) != nullptr;
        xmlFree(id);
        if (!added) return false;
      }
    }
  }
  return true;
}

// An element's clone opens a scope: its declarations, its namespace, its attributes.
bool clone_element(CloneRun &run, xmlNodePtr cur, xmlNodePtr clone) {
  // The depth goes up before anything is entered, so the declarations carry this element's depth
  // and climb_clone pops just those. The declarations come before the namespaces, since the
  // element and its attributes may refer to them.
  run.walk.depth++;
  if (cur->nsDecls != nullptr && !clone_ns_decls(run, cur, clone)) return false;
  if (!resolve_ns(run.walk, cur->ns, cur, clone, &clone->ns, false)) return false;
  return clone_attributes(run, cur, clone);
}

// The next node to clone once the subtree of cur is done, closing the elements left; the parent
// clone follows the climb.
xmlNodePtr climb_clone(CloneRun &run, xmlNodePtr cur, xmlNodePtr root, xmlNodePtr *parentClone) {
  for (;;) {
    if (cur->type == XML_ELEMENT_NODE) {
      map_pop(*run.walk.map, run.walk.depth);
      run.walk.depth--;
    }
    if (cur == root) return nullptr;
    if (cur->next != nullptr) return cur->next;
    // The parent clone moves up together with cur. In a(b(c), d), after c the climb goes from c to
    // b and from b's clone to a's, then finds d, which is therefore linked under the clone of a.
    cur = cur->parent;
    *parentClone = *parentClone != nullptr ? (*parentClone)->parent : nullptr;
  }
}

// Kinds of node that may occur in a cloned subtree; another kind makes the clone fail. Attributes
// are not listed because clone_attributes handles them, not the walk.
bool clones(xmlElementType type) {
  switch (type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return true;
    default: return false;
  }
}

// An adoption walk: the walk's state and where the strings come from.
struct AdoptRun {
  WrapWalk walk;
  xmlDocPtr sourceDoc;
  xmlDictPtr from;
  // False when both documents share a dictionary or neither has one. The strings can then move
  // along with their nodes unchanged.
  bool strings;
};

bool adopt_strings(const AdoptRun &run, xmlNodePtr node) {
  return !run.strings || adopt_node_strings(node, run.from, run.walk.destDoc);
}

// A lone attribute: its namespace is found or declared at the destination, its value moves with it.
int adopt_attribute(AdoptRun &run, xmlAttrPtr attr) {
  xmlDocPtr destDoc = run.walk.destDoc;
  xmlNodePtr destParent = run.walk.destParent;
  // Read first, while the value nodes still belong to the source, because the ID is registered
  // with it after they have moved.
  xmlChar *value = xmlNodeListGetString(run.sourceDoc, attr->children, 1);
  int ret = 0;
  if (attr->ns != nullptr) {
    xmlNsPtr ns = nullptr;
    // This path uses neither the map nor the caller's acquireNs. It looks in the destination's
    // tree or stores on the document.
    if (attr->ns->prefix != nullptr && xmlStrEqual(attr->ns->prefix, BAD_CAST "xml")) {
      ns = quorle::ensure_xml_decl(destDoc);
    } else if (destParent == nullptr) {
      ns = store_ns(destDoc, attr->ns->href, attr->ns->prefix);
    } else if (xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE)) {
      ns = quorle::ensure_xml_decl(destDoc);
    } else {
      ns = xmlSearchNsByHref(destDoc, destParent, attr->ns->href);
      // A default declaration has the right href but gives the attribute no prefix. It is turned
      // down, and one with a prefix is declared on destParent, avoiding prefixes that its
      // ancestors use.
      if (ns != nullptr && ns->prefix == nullptr) ns = nullptr;
      if (ns == nullptr) ns = declare_forced(destParent, attr->ns->href, attr->ns->prefix, true);
    }
    if (ns == nullptr) ret = -1;
    attr->ns = ns;
  }
  if (ret == 0 && !adopt_strings(run, reinterpret_cast<xmlNodePtr>(attr))) ret = -1;
  if (ret == 0 && !adopt_value_nodes(attr, run.from, destDoc, run.strings)) ret = -1;
  if (ret == 0) attr->doc = destDoc;
  move_id(attr, run.sourceDoc, destDoc, value);
  xmlFree(value);
  return ret;
}

// The attributes of an element in the walk: namespaces, strings and values move, and IDs with them.
bool adopt_attributes(AdoptRun &run, xmlNodePtr cur) {
  xmlDocPtr destDoc = run.walk.destDoc;
  for (xmlAttrPtr attr = cur->attributes; attr != nullptr; attr = attr->next) {
    // The value is fetched only where the attribute is an ID here or will be one there, which
    // spares the rest building a string. It must happen before adopt_value_nodes repoints the
    // entity references.
    xmlChar *value = attr->attrType == XML_ATTRIBUTE_ID || xmlIsID(destDoc, cur, attr) == 1
                         ? xmlNodeListGetString(run.sourceDoc, attr->children, 1)
                         : nullptr;
    bool moved = resolve_ns(run.walk, attr->ns, reinterpret_cast<xmlNodePtr>(attr), cur, &attr->ns, true) &&
                 adopt_strings(run, reinterpret_cast<xmlNodePtr>(attr)) &&
                 adopt_value_nodes(attr, run.from, destDoc, run.strings);
    if (moved) attr->doc = destDoc;
    move_id(attr, run.sourceDoc, destDoc, value);
    xmlFree(value);
    if (!moved) return false;
  }
  return true;
}

// An element opens a scope: its declarations enter the map, then it and its attributes move.
bool adopt_element(AdoptRun &run, xmlNodePtr cur) {
  WrapWalk &walk = run.walk;
  walk.depth++;
  // The element keeps its own declarations, so each one maps to itself. Entering them still
  // matters: they shadow outer declarations of the same prefix and can serve later references by
  // href.
  if (cur->nsDecls != nullptr && (walk.ctxt == nullptr || walk.ctxt->acquireNs == nullptr)) {
    if (!walk.gathered && walk.destParent != nullptr && gather_in_scope(walk.map, walk.destParent) != 0) return false;
    walk.gathered = true;
    for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next)
      if (!enter_declaration(walk.map, ns, ns, walk.depth)) return false;
  }
  // A node changes document only once its strings belong to the new one.
  if (!resolve_ns(walk, cur->ns, cur, cur, &cur->ns, false) || !adopt_strings(run, cur)) return false;
  cur->doc = walk.destDoc;
  cur->schemaInfo = nullptr;
  cur->line = 0;
  cur->extra = 0;
  // The element already belongs to the destination here, so its attributes are checked for IDs as
  // part of that document.
  return adopt_attributes(run, cur);
}

// Moves one node of the walk to the destination; *descend when its children are to follow.
bool adopt_one(AdoptRun &run, xmlNodePtr cur, bool *descend) {
  *descend = false;
  // A node of another document (inserted content): skipped with its subtree.
  if (cur->doc != run.sourceDoc) return true;
  switch (cur->type) {
    case XML_ELEMENT_NODE:
      if (!adopt_element(run, cur)) return false;
      *descend = cur->children != nullptr;
      return true;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      if (!adopt_strings(run, cur)) return false;
      cur->doc = run.walk.destDoc;
      return true;
    case XML_ENTITY_REF_NODE:
      if (!adopt_strings(run, cur)) return false;
      cur->doc = run.walk.destDoc;
      // The name has been moved by now, and the entity is looked up by it. References are not
      // descended into, since their child is the entity.
      reattach_reference(cur, run.walk.destDoc);
      return true;
    // Another kind of node ends the walk with a failure; what was moved before it stays moved.
    default: return false;
  }
}

}  // namespace

extern "C" {

xmlDOMWrapCtxtPtr xmlDOMWrapNewCtxt(void) {
  auto *ret = static_cast<xmlDOMWrapCtxtPtr>(xmlMalloc(sizeof(xmlDOMWrapCtxt)));
  if (ret == nullptr) {
    quorle::tree_err_memory("allocating DOM-wrapper context");
    return nullptr;
  }
  memset(ret, 0, sizeof(*ret));
  return ret;
}

void xmlDOMWrapFreeCtxt(xmlDOMWrapCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  map_free(static_cast<NsMap *>(ctxt->namespaceMap));
  xmlFree(ctxt);
}

// Returns 0 when the node is detached or had no parent, 1 for a kind that can't be removed, and -1
// on bad arguments or a failed allocation. The node is not freed; it stays with the caller.
int xmlDOMWrapRemoveNode(xmlDOMWrapCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr node, int /*options*/) {
  if (node == nullptr || doc == nullptr || node->doc != doc) return -1;
  if (node->parent == nullptr) return 0;
  switch (node->type) {
    // These kinds have no namespace references to repair, so unlinking is all they need.
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: xmlUnlinkNode(node); return 0;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: break;
    default: return 1;
  }
  // Once unlinked, the subtree may outlive the ancestors whose declarations it uses. The walk
  // below therefore leads every such reference to a declaration that stays with the subtree or the
  // document.
  xmlUnlinkNode(node);
  Pairs pairs;
  auto fix = [&](xmlNsPtr *slot) {
    if (*slot == nullptr) return true;
    if (xmlNsPtr n = pairs.find(*slot)) {
      *slot = n;
      return true;
    }
    // With a context, references are cleared instead of being stored on the document. The pair
    // list stays empty in that case, so this also covers namespaces declared inside the subtree.
    if (ctxt != nullptr) {
      *slot = nullptr;
      return true;
    }
    xmlNsPtr stored = store_ns(doc, (*slot)->href, (*slot)->prefix);
    // The pair is remembered so that later references to the same namespace skip the search in the
    // document's list.
    if (stored == nullptr || !pairs.add(*slot, stored)) return false;
    *slot = stored;
    return true;
  };
  xmlNodePtr cur = node;
  while (cur != nullptr) {
    if (cur->type == XML_ELEMENT_NODE) {
      // Declarations inside the subtree go along with it, so they are paired with themselves and
      // fix leaves references to them as they are. They must be added before the element's own
      // namespace is looked at.
      if (ctxt == nullptr)
        for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next)
          if (!pairs.add(ns, ns)) return -1;
      if (!fix(&cur->ns)) return -1;
      for (xmlAttrPtr attr = cur->attributes; attr != nullptr; attr = attr->next)
        if (!fix(&attr->ns)) return -1;
    } else if (cur->type == XML_ATTRIBUTE_NODE) {
      if (!fix(&cur->ns)) return -1;
    }
    if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
      cur = cur->children;
      continue;
    }
    while (cur != node && cur->next == nullptr) cur = cur->parent;
    if (cur == node) break;
    cur = cur->next;
  }
  return 0;
}

// Makes each namespace reference in the subtree of elem point to a declaration in scope at its
// place, adding one where none fits. With XML_DOMWRAP_DROP_REDUNDANT_NS, declarations that repeat
// a visible outer one are dropped. Returns 0, or -1 on bad arguments or failure, in which case
// changes already made remain.
int xmlDOMWrapReconcileNamespaces(xmlDOMWrapCtxtPtr /*ctxt*/, xmlNodePtr elem, int options) {
  if (elem == nullptr || elem->doc == nullptr || elem->type != XML_ELEMENT_NODE) return -1;
  xmlDocPtr doc = elem->doc;
  NsMap *map = nullptr;
  Pairs redundant;
  xmlNsPtr removed = nullptr;
  bool gathered = false;
  int depth = -1, ret = 0;
  // Loading the outer scope is put off until a declaration or reference turns up, so a subtree
  // without namespaces costs no map. It starts at the parent, since elem's own declarations are
  // entered by the walk at depth 0.
  auto gather_once = [&]() {
    if (gathered) return true;
    gathered = true;
    if (elem->parent != nullptr && elem->parent != reinterpret_cast<xmlNodePtr>(doc))
      return gather_in_scope(&map, elem->parent) == 0;
    return true;
  };
  auto resolve = [&](xmlNodePtr owner, xmlNsPtr *slot, bool prefixed) {
    if (*slot == nullptr) return true;
    if (!gather_once()) return false;
    // A reference to a dropped declaration is first led to the equal one that replaced it, and
    // only then checked for being visible here.
    if (xmlNsPtr n = redundant.find(*slot)) *slot = n;
    if (xmlNsPtr n = mapped(map, *slot)) {
      *slot = n;
      return true;
    }
    xmlNsPtr out;
    if (obtain_ns(doc, owner, &map, depth, *slot, &out, prefixed) != 0) return false;
    *slot = out;
    return true;
  };
  xmlNodePtr cur = elem;
  while (cur != nullptr && ret == 0) {
    if (cur->type == XML_ELEMENT_NODE) {
      depth++;
      bool own_ns_settled = false;
      if (cur->nsDecls != nullptr) {
        if (!gather_once()) {
          ret = -1;
          break;
        }
        // link is the pointer that leads to the current declaration, so the first one and later
        // ones are unlinked in the same way. After a removal it stays put, because it already
        // leads to the next.
        xmlNsPtr *link = &cur->nsDecls;
        while (*link != nullptr) {
          xmlNsPtr ns = *link;
          xmlNsPtr equal = nullptr;
          if ((options & XML_DOMWRAP_DROP_REDUNDANT_NS) && map != nullptr)
            for (MapItem *item = map->first; item != nullptr; item = item->next)
              if (item->depth >= DEPTH_PARENT_SCOPE && item->shadowDepth == NOT_SHADOWED && item->newNs != nullptr &&
                  same_prefix(item->newNs, ns) && xmlStrEqual(item->newNs->href, ns->href)) {
                equal = item->newNs;
                break;
              }
          if (equal != nullptr) {
            if (!redundant.add(ns, equal)) {
              ret = -1;
              break;
            }
            *link = ns->next;
            // Dropped declarations are set aside, not freed, because elements further down may
            // still point to them and are redirected by comparing that pointer.
            ns->next = removed;
            removed = ns;
            continue;
          }
          if (!enter_declaration(&map, ns, ns, depth)) {
            ret = -1;
            break;
          }
          link = &ns->next;
        }
        if (ret != 0) break;
        // An element that uses a declaration of its own is already right, so the lookup is
        // skipped.
        for (xmlNsPtr ns = cur->nsDecls; ns != nullptr; ns = ns->next)
          if (cur->ns == ns) own_ns_settled = true;
      }
      if (!own_ns_settled && !resolve(cur, &cur->ns, false)) {
        ret = -1;
        break;
      }
      for (xmlAttrPtr attr = cur->attributes; attr != nullptr; attr = attr->next)
        if (!resolve(cur, &attr->ns, true)) {
          ret = -1;
          break;
        }
      if (ret != 0) break;
      if (cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
    }
    // The scope is popped with the depth of the element being left, and only then is the depth
    // lowered.
    cur = climb(cur, elem, [&](xmlNodePtr left) {
      if (left->type != XML_ELEMENT_NODE) return;
      map_pop(map, depth);
      depth--;
    });
  }
  // The walk is over, so the dropped declarations can go. The map only borrows its namespaces, and
  // freeing it afterwards reads none of them.
  xmlFreeNsList(removed);
  map_free(map);
  return ret;
}

// Clones an element, with its subtree if deep is set. destParent only tells where namespaces are
// looked up; the clone is not linked under it. Returns 0, 1 if node is not an element, or -1 on
// failure, when *resNode may hold a partial clone that is left to the caller.
int xmlDOMWrapCloneNode(xmlDOMWrapCtxtPtr ctxt, xmlDocPtr sourceDoc, xmlNodePtr node, xmlNodePtr *resNode,
                        xmlDocPtr destDoc, xmlNodePtr destParent, int deep, int /*options*/) {
  if (node == nullptr || resNode == nullptr || destDoc == nullptr) return -1;
  *resNode = nullptr;
  if (node->type != XML_ELEMENT_NODE) return 1;
  if (sourceDoc != nullptr && node->doc != nullptr && sourceDoc != node->doc) return -1;
  if (sourceDoc == nullptr) sourceDoc = node->doc;
  if (sourceDoc == nullptr) return -1;
  NsMap *own_map = nullptr;
  // A context's map outlives the call so that its items can be reused; otherwise the map is local
  // and freed at the end.
  NsMap **map = ctxt != nullptr ? reinterpret_cast<NsMap **>(&ctxt->namespaceMap) : &own_map;
  CloneRun run{.walk = {.ctxt = ctxt, .map = map, .destDoc = destDoc, .destParent = destParent}, .dict = destDoc->dict};
  int ret = 0;
  xmlNodePtr cur = node;
  xmlNodePtr parentClone = nullptr;
  while (cur != nullptr) {
    // A node with no document is accepted, but one from a third document fails the clone.
    if ((cur->doc != sourceDoc && cur->doc != nullptr) || !clones(cur->type)) {
      ret = -1;
      break;
    }
    xmlNodePtr clone = clone_one(run, cur, parentClone);
    if (clone == nullptr) {
      ret = -1;
      break;
    }
    // The first clone is the root of the result; later ones are reached through it.
    if (run.result == nullptr) run.result = clone;
    if (cur->type == XML_ENTITY_REF_NODE) clone_reference(clone, cur, destDoc);
    if (cur->type == XML_ELEMENT_NODE) {
      if (!clone_element(run, cur, clone)) {
        ret = -1;
        break;
      }
      if (deep && cur->children != nullptr) {
        parentClone = clone;
        cur = cur->children;
        continue;
      }
    }
    cur = climb_clone(run, cur, node, &parentClone);
  }
  *resNode = run.result;
  // The context's map must be emptied here: its items point to namespaces of this call's trees,
  // and the next gather_in_scope would refuse a map with live items.
  if (ctxt != nullptr) map_clear(*map);
  else map_free(own_map);
  return ret;
}

// Moves the node itself to destDoc without linking it under destParent, which only guides the
// namespaces. Returns 0 on success, 2 for a fragment, 1 for other kinds it can't take, and -1 on
// bad arguments, equal documents or failure. After a failure partway, nodes already visited remain
// in the destination.
int xmlDOMWrapAdoptNode(xmlDOMWrapCtxtPtr ctxt, xmlDocPtr sourceDoc, xmlNodePtr node, xmlDocPtr destDoc,
                        xmlNodePtr destParent, int /*options*/) {
  if (node == nullptr || destDoc == nullptr || (destParent != nullptr && destParent->doc != destDoc)) return -1;
  if (sourceDoc != nullptr && node->doc != nullptr && node->doc != sourceDoc) return -1;
  if (sourceDoc == nullptr) sourceDoc = node->doc;
  if (sourceDoc == destDoc) return -1;
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: break;
    case XML_DOCUMENT_FRAGMENT_NODE: return 2;
    default: return 1;
  }
  // A node that already hangs under destParent stays where it is; otherwise it leaves its old
  // parent.
  if (node->parent != nullptr && destParent != node->parent) xmlUnlinkNode(node);
  NsMap *own_map = nullptr;
  NsMap **map = ctxt != nullptr ? reinterpret_cast<NsMap **>(&ctxt->namespaceMap) : &own_map;
  AdoptRun run{.walk = {.ctxt = ctxt, .map = map, .destDoc = destDoc, .destParent = destParent},
               .sourceDoc = sourceDoc,
               .from = sourceDoc != nullptr ? sourceDoc->dict : nullptr,
               .strings = sourceDoc == nullptr || sourceDoc->dict != destDoc->dict};

  // This return and the ones for single nodes below come before the map is touched, so there is
  // nothing to clear or free.
  if (node->type == XML_ATTRIBUTE_NODE) return adopt_attribute(run, reinterpret_cast<xmlAttrPtr>(node));
  if (node->type != XML_ELEMENT_NODE) {
    if (!adopt_strings(run, node)) return -1;
    node->doc = destDoc;
    if (node->type == XML_ENTITY_REF_NODE) reattach_reference(node, destDoc);
    return 0;
  }

  int ret = 0;
  xmlNodePtr cur = node;
  while (cur != nullptr) {
    bool descend;
    if (!adopt_one(run, cur, &descend)) {
      ret = -1;
      break;
    }
    if (descend) {
      cur = cur->children;
      continue;
    }
    cur = climb(cur, node, [&](xmlNodePtr left) {
      // A skipped element of a third document never raised the depth or entered declarations, so
      // leaving it must not close a scope that belongs to its parent.
      if (left->type != XML_ELEMENT_NODE || left->doc != destDoc) return;
      map_pop(*map, run.walk.depth);
      run.walk.depth--;
    });
  }
  if (ctxt != nullptr) map_clear(*map);
  else map_free(own_map);
  return ret;
}

}  // extern "C"

// Copies of nodes, node lists, attributes, DTDs and documents, and the repair of namespace
// references after a subtree moved under other ancestors.
#include <stdio.h>
#include <string.h>

#include "base_internal.h"
#include "quorle/entities.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "quorle/valid.h"
#include "tree_internal.h"

namespace {

// Builds deep or shallow copies of tree nodes and rebinds namespace pointers so that they refer to
// declarations reachable from the place where the nodes now sit. Node and list copying call each
// other: a node copy is linked under its new parent first, then gets its declarations, namespace,
// attributes and children, because the namespace lookups climb through that parent. A document
// copy installs its DTD before its children, since the list copy reuses an internal subset already
// present and entity references resolve against it. A failed copy is reported as null.
constexpr int RECONCILE_FIRST = 10;
constexpr int MAX_PREFIX_COUNTER = 1000;
// The longest prefix written is 20 bytes of base plus the four digits of 1000 and the terminator,
// 25 bytes in all, so snprintf never truncates a candidate.
constexpr size_t PREFIX_BUFFER = 50;

// Compares addresses, not text: these names are shared constants that nodes point to without
// owning, so they must be neither duplicated nor freed. A separately allocated string with the
// same letters doesn't count.
bool is_constant_name(const xmlChar *name) {
  return name == xmlStringText || name == xmlStringTextNoenc || name == xmlStringComment;
}

// The result can be a document node as well as an element, or node itself when it is detached;
// callers that need an element must check.
xmlNodePtr topmost(xmlNodePtr node) {
  while (node->parent != nullptr) node = node->parent;
  return node;
}

// A declaration for ns's URI in scope at tree, or a new one under a free prefix.
xmlNsPtr new_reconciled_ns(xmlDocPtr doc, xmlNodePtr tree, xmlNsPtr ns) {
  if (tree == nullptr || ns == nullptr || ns->type != XML_NAMESPACE_DECL) return nullptr;
  // Matching goes by URI alone, so the declaration returned may carry a different prefix from ns.
  if (xmlNsPtr def = xmlSearchNsByHref(doc, tree, ns->href)) return def;
  char prefix[PREFIX_BUFFER];
  const char *base = ns->prefix != nullptr ? reinterpret_cast<const char *>(ns->prefix) : "default";
  snprintf(prefix, sizeof(prefix), "%.20s", base);
  // The plain base is tried first, then suffixes 1 to 1000. If p is already bound in scope and p1
  // is not, the result is p1. If p1000 is taken as well, the counter has reached 1001 and the
  // search gives up with null.
  for (int counter = 1; xmlSearchNs(doc, tree, BAD_CAST prefix) != nullptr; counter++) {
    if (counter > MAX_PREFIX_COUNTER) return nullptr;
    snprintf(prefix, sizeof(prefix), "%.20s%d", base, counter);
  }
  return xmlNewNs(tree, ns->href, BAD_CAST prefix);
}

// Sets the copy's parent but does not put it into the target's attribute list: xmlCopyPropList
// chains the copies and xmlStaticCopyNode stores the head. That is why the failure path can free
// the copy without unlinking it.
xmlAttrPtr copy_prop_internal(xmlDocPtr doc, xmlNodePtr target, xmlAttrPtr cur) {
  if (cur == nullptr || cur->type != XML_ATTRIBUTE_NODE) return nullptr;
  if (target != nullptr && target->type != XML_ELEMENT_NODE) return nullptr;
  // A target decides the document even when its own doc is null; the doc argument counts only
  // without a target, and after it come the source's parent and first child.
  xmlDocPtr use = target != nullptr          ? target->doc
                  : doc != nullptr           ? doc
                  : cur->parent != nullptr   ? cur->parent->doc
                  : cur->children != nullptr ? cur->children->doc
                                             : nullptr;
  xmlAttrPtr ret = xmlNewDocProp(use, cur->name, nullptr);
  if (ret == nullptr) return nullptr;
  ret->parent = target;
  // Without a target there is no scope to search, so a detached copy is left with no namespace.
  if (cur->ns != nullptr && target != nullptr) {
    xmlNsPtr ns = xmlSearchNs(target->doc, target, cur->ns->prefix);
    if (ns == nullptr) {
      // The prefix is not in scope at the target: declare it where the copy ends up.
      ns = xmlSearchNs(cur->doc, cur->parent, cur->ns->prefix);
      if (ns != nullptr) {
        xmlNodePtr root = topmost(target);
        if (root->type == XML_DOCUMENT_NODE || root->type == XML_HTML_DOCUMENT_NODE) {
          // A document node can't hold a namespace declaration, so climb again and stop at the
          // outermost element. For a target c under document/a/b, the declaration goes on a.
          root = target;
          while (root->parent != nullptr && root->parent->type == XML_ELEMENT_NODE) root = root->parent;
        }
        ret->ns = xmlNewNs(root, ns->href, ns->prefix);
      }
    } else if (xmlStrEqual(ns->href, cur->ns->href)) {
      ret->ns = ns;
    } else {
      // The prefix is in scope but means another URI. If p stands for A in the source and for B at
      // the target, the copy uses a declaration of A visible there, or a new one such as p1.
      ret->ns = new_reconciled_ns(target->doc, target, cur->ns);
    }
  }
  if (cur->children != nullptr) {
    // The copies are linked under ret as they are made.
    if (xmlStaticCopyNodeList(cur->children, ret->doc, reinterpret_cast<xmlNodePtr>(ret)) == nullptr) {
      xmlFreeProp(ret);
      return nullptr;
    }
  }
  // An ID attribute has to be entered in the target document's ID table too, or lookups by ID
  // would not find the copy. This is tried only if the source document has an ID table.
  if (target != nullptr && cur != nullptr && target->doc != nullptr && cur->doc != nullptr &&
      cur->doc->idTable != nullptr && cur->parent != nullptr && xmlIsID(cur->doc, cur->parent, cur)) {
    xmlChar *id = xmlNodeListGetString(cur->doc, cur->children, 1);
    if (id != nullptr) {
      xmlAddID(nullptr, target->doc, id, ret);
      xmlFree(id);
    }
  }
  return ret;
}

}  // namespace

extern "C" {

// With extended 0 only the node itself is copied, with 1 also its namespaces, attributes and
// children, and with 2 everything except the children. For documents the value is passed on as the
// recursive flag. Declarations inside a DTD yield null because they are copied through their
// tables in xmlCopyDtd.
xmlNodePtr xmlStaticCopyNode(xmlNodePtr node, xmlDocPtr doc, xmlNodePtr parent, int extended) {
  if (node == nullptr) return nullptr;
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
      return reinterpret_cast<xmlNodePtr>(copy_prop_internal(doc, parent, reinterpret_cast<xmlAttrPtr>(node)));
    case XML_NAMESPACE_DECL:
      return reinterpret_cast<xmlNodePtr>(xmlCopyNamespaceList(reinterpret_cast<xmlNsPtr>(node)));
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE:
      return reinterpret_cast<xmlNodePtr>(xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node), extended));
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL: return nullptr;
    default: break;
  }
  auto *ret = static_cast<xmlNodePtr>(xmlMalloc(sizeof(xmlNode)));
  if (ret == nullptr) {
    quorle::tree_err_memory("copying node");
    return nullptr;
  }
  memset(ret, 0, sizeof(*ret));
  ret->type = node->type;
  ret->doc = doc;
  if (node->name == nullptr || is_constant_name(node->name)) {
    ret->name = node->name;
  } else {
    ret->name = quorle::doc_string(doc, node->name);
    if (ret->name == nullptr) {
      xmlFree(ret);
      quorle::tree_err_memory("copying node");
      return nullptr;
    }
  }
  if (node->type != XML_ELEMENT_NODE && node->content != nullptr && node->type != XML_ENTITY_REF_NODE &&
      node->type != XML_XINCLUDE_END && node->type != XML_XINCLUDE_START) {
    ret->content = xmlStrdup(node->content);
    if (ret->content == nullptr) {
      // Only a name duplicated above may be released: shared constants are skipped, and a string
      // held by the document's dictionary stays with it.
      if (!is_constant_name(ret->name)) quorle::free_unless_dict(quorle::dict_of(doc), ret->name);
      xmlFree(ret);
      quorle::tree_err_memory("copying node");
      return nullptr;
    }
  } else if (node->type == XML_ELEMENT_NODE) {
    ret->line = node->line;
  }
  // Linking comes before the extended part so that the namespace searches below can see
  // declarations on the new ancestors.
  if (parent != nullptr) {
    quorle::register_node(ret);
    xmlNodePtr tmp = xmlAddChild(parent, ret);
    if (tmp == nullptr) {
      ret->parent = nullptr;
      xmlFreeNode(ret);
      return nullptr;
    }
    // xmlAddChild may merge a text node into an adjacent one and free the node it was given. From
    // here ret must not be touched, and the surviving node is the result.
    if (tmp != ret) return tmp;
  }
  if (extended) {
    bool failed = false;
    // Copied before the node's own namespace is resolved, because that search starts at ret and
    // must find a declaration the element makes itself.
    if (node->type == XML_ELEMENT_NODE && node->nsDecls != nullptr) {
      ret->nsDecls = xmlCopyNamespaceList(node->nsDecls);
      failed = ret->nsDecls == nullptr;
    }
    if (node->ns != nullptr) {
      xmlNsPtr ns = xmlSearchNs(doc, ret, node->ns->prefix);
      if (ns == nullptr) {
        ns = xmlSearchNs(node->doc, node, node->ns->prefix);
        if (ns != nullptr) ret->ns = xmlNewNs(topmost(ret), ns->href, ns->prefix);
      } else {
        ret->ns = ns;
      }
    }
    if (!failed && node->type == XML_ELEMENT_NODE && node->attributes != nullptr) {
      ret->attributes = xmlCopyPropList(ret, node->attributes);
      failed = ret->attributes == nullptr;
    }
    if (node->type == XML_ENTITY_REF_NODE) {
      // The child of an entity reference is the entity declaration, which is pointed to and not
      // copied. Within the same document the pointer can be shared; for another document the
      // entity is looked up there by name, which gives null if it isn't declared.
      if (doc == nullptr || node->doc != doc) {
        ret->children = reinterpret_cast<xmlNodePtr>(xmlGetDocEntity(doc, ret->name));
      } else {
        ret->children = node->children;
      }
      ret->last = ret->children;
    } else if (!failed && node->children != nullptr && extended != 2) {
      // The copies are linked under ret as they are made.
      failed = xmlStaticCopyNodeList(node->children, doc, ret) == nullptr;
    }
    if (failed) {
      // With a parent given, ret is already among its children and has to be taken out before it
      // is freed.
      xmlUnlinkNode(ret);
      xmlFreeNode(ret);
      return nullptr;
    }
  }
  if (parent == nullptr) quorle::register_node(ret);
  return ret;
}

// Null means failure but is also the result for an empty list, so callers here check that the
// source list is non-empty before treating null as an error.
xmlNodePtr xmlStaticCopyNodeList(xmlNodePtr node, xmlDocPtr doc, xmlNodePtr parent) {
  xmlNodePtr ret = nullptr, prev = nullptr;
  for (; node != nullptr; node = node->next) {
    xmlNodePtr q;
    if (node->type == XML_DTD_NODE) {
      // A DTD needs a document to belong to, so it is left out of copies made without one.
      if (doc == nullptr) continue;
      if (doc->internalSubset == nullptr) {
        q = reinterpret_cast<xmlNodePtr>(xmlCopyDtd(reinterpret_cast<xmlDtdPtr>(node)));
        if (q == nullptr) {
          xmlFreeNodeList(ret);
          return nullptr;
        }
        q->doc = doc;
        q->parent = parent;
        doc->internalSubset = reinterpret_cast<xmlDtdPtr>(q);
        xmlAddChild(parent, q);
      } else {
        // This is the path taken from xmlCopyDoc, which has already copied the subset: that copy
        // is linked in at this position instead of a second one being made.
        q = reinterpret_cast<xmlNodePtr>(doc->internalSubset);
        // A subset that only points at its document is not among the children yet.
        if (parent != nullptr && q->prev == nullptr && q->next == nullptr && parent->children != q) q->parent = nullptr;
        xmlAddChild(parent, q);
      }
    } else {
      q = xmlStaticCopyNode(node, doc, parent, 1);
    }
    // A node that cannot be copied makes the whole list copy fail rather than silently shrink.
    if (q == nullptr) {
      // With a parent, the finished copies already hang under it and are released together with
      // it; freeing them here as well would release them twice.
      if (parent == nullptr) xmlFreeNodeList(ret);
      return nullptr;
    }
    if (ret == nullptr) {
      q->prev = nullptr;
      ret = q;
    } else if (prev != q) {
      // When a text copy was merged into the one before it, q and prev are the same node, and
      // linking them would make the node its own sibling.
      prev->next = q;
      q->prev = prev;
    }
    prev = q;
  }
  return ret;
}

xmlNodePtr xmlCopyNode(xmlNodePtr node, int extended) { return xmlStaticCopyNode(node, nullptr, nullptr, extended); }

xmlNodePtr xmlDocCopyNode(xmlNodePtr node, xmlDocPtr doc, int extended) {
  return xmlStaticCopyNode(node, doc, nullptr, extended);
}

xmlNodePtr xmlCopyNodeList(xmlNodePtr node) { return xmlStaticCopyNodeList(node, nullptr, nullptr); }

xmlNodePtr xmlDocCopyNodeList(xmlDocPtr doc, xmlNodePtr node) { return xmlStaticCopyNodeList(node, doc, nullptr); }

xmlAttrPtr xmlCopyProp(xmlNodePtr target, xmlAttrPtr cur) { return copy_prop_internal(nullptr, target, cur); }

// Builds a doubly linked chain in source order. It is all or nothing: if one attribute fails,
// those already copied are freed.
xmlAttrPtr xmlCopyPropList(xmlNodePtr target, xmlAttrPtr cur) {
  if (target != nullptr && target->type != XML_ELEMENT_NODE) return nullptr;
  xmlAttrPtr ret = nullptr, p = nullptr;
  for (; cur != nullptr; cur = cur->next) {
    xmlAttrPtr q = xmlCopyProp(target, cur);
    if (q == nullptr) {
      xmlFreePropList(ret);
      return nullptr;
    }
    if (p == nullptr) {
      ret = p = q;
    } else {
      p->next = q;
      q->prev = p;
      p = q;
    }
  }
  return ret;
}

xmlNsPtr xmlCopyNamespace(xmlNsPtr cur) {
  if (cur == nullptr || cur->type != XML_NAMESPACE_DECL) return nullptr;
  // xmlNewNs refuses to declare the xml prefix, but a document's own declaration of it (and the one an
  // element without document holds) is copied like any other: a copy without it would lose xml:lang.
  if (quorle::is_xml_decl(cur)) return quorle::new_xml_decl("copying namespace");
  return xmlNewNs(nullptr, cur->href, cur->prefix);
}

// Entries of another type are skipped, whereas a declaration that can't be copied discards the
// whole list.
xmlNsPtr xmlCopyNamespaceList(xmlNsPtr cur) {
  xmlNsPtr ret = nullptr, p = nullptr;
  for (; cur != nullptr; cur = cur->next) {
    if (cur->type != XML_NAMESPACE_DECL) continue;
    xmlNsPtr q = xmlCopyNamespace(cur);
    if (q == nullptr) {
      xmlFreeNsList(ret);
      return nullptr;
    }
    if (p == nullptr) ret = p = q;
    else {
      p->next = q;
      p = q;
    }
  }
  return ret;
}

// The new DTD belongs to no document; callers set that afterwards. The tables are copied first,
// and then the child list is rebuilt by finding each declaration's counterpart in them, so that
// list and tables share the same objects.
xmlDtdPtr xmlCopyDtd(xmlDtdPtr dtd) {
  if (dtd == nullptr) return nullptr;
  xmlDtdPtr ret = xmlNewDtd(nullptr, dtd->name, dtd->ExternalID, dtd->SystemID);
  if (ret == nullptr) return nullptr;
  if (dtd->entityTable != nullptr)
    ret->entityTable = xmlCopyEntitiesTable(static_cast<xmlEntitiesTablePtr>(dtd->entityTable));
  if (dtd->paramEntityTable != nullptr)
    ret->paramEntityTable = xmlCopyEntitiesTable(static_cast<xmlEntitiesTablePtr>(dtd->paramEntityTable));
  if (dtd->notationTable != nullptr)
    ret->notationTable = xmlCopyNotationTable(static_cast<xmlNotationTablePtr>(dtd->notationTable));
  if (dtd->elementTable != nullptr)
    ret->elementTable = xmlCopyElementTable(static_cast<xmlElementTablePtr>(dtd->elementTable));
  if (dtd->attributeTable != nullptr)
    ret->attributeTable = xmlCopyAttributeTable(static_cast<xmlAttributeTablePtr>(dtd->attributeTable));
  // One check covers the five tables: a table present in the source but null in the copy means its
  // copy failed, and freeing ret releases those that succeeded.
  if ((dtd->entityTable != nullptr && ret->entityTable == nullptr) ||
      (dtd->paramEntityTable != nullptr && ret->paramEntityTable == nullptr) ||
      (dtd->notationTable != nullptr && ret->notationTable == nullptr) ||
      (dtd->elementTable != nullptr && ret->elementTable == nullptr) ||
      (dtd->attributeTable != nullptr && ret->attributeTable == nullptr)) {
    xmlFreeDtd(ret);
    return nullptr;
  }
  // The copy's children are its own table entries, in the source's order.
  xmlNodePtr p = nullptr;
  for (xmlNodePtr cur = dtd->children; cur != nullptr; cur = cur->next) {
    xmlNodePtr q = nullptr;
    if (cur->type == XML_ENTITY_DECL) {
      auto *ent = reinterpret_cast<xmlEntityPtr>(cur);
      void *table = nullptr;
      // General and parameter entities live in separate tables and may have the same name, so the
      // entity's kind must pick the table before the lookup by name.
      switch (ent->entityType) {
        case XML_INTERNAL_GENERAL_ENTITY:
        case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
        case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY: table = ret->entityTable; break;
        case XML_INTERNAL_PARAMETER_ENTITY:
        case XML_EXTERNAL_PARAMETER_ENTITY: table = ret->paramEntityTable; break;
        default: break;
      }
      if (table != nullptr) q = static_cast<xmlNodePtr>(xmlHashLookup(static_cast<xmlHashTablePtr>(table), ent->name));
    } else if (cur->type == XML_ELEMENT_DECL) {
      auto *elem = reinterpret_cast<xmlElementPtr>(cur);
      q = reinterpret_cast<xmlNodePtr>(xmlGetDtdQElementDesc(ret, elem->name, elem->prefix));
    } else if (cur->type == XML_ATTRIBUTE_DECL) {
      auto *attr = reinterpret_cast<xmlAttributePtr>(cur);
      // The same attribute name can be declared for several elements, so the element name is part
      // of the key.
      q = reinterpret_cast<xmlNodePtr>(xmlGetDtdQAttrDesc(ret, attr->elementName, attr->name, attr->prefix));
    } else if (cur->type == XML_COMMENT_NODE) {
      // Comments are in no table, so they are the one kind of child duplicated here.
      q = xmlCopyNode(cur, 0);
      if (q == nullptr) {
        xmlFreeDtd(ret);
        return nullptr;
      }
    }
    if (q == nullptr) continue;
    if (p == nullptr) ret->children = q;
    else p->next = q;
    q->prev = p;
    q->parent = reinterpret_cast<xmlNodePtr>(ret);
    q->next = nullptr;
    ret->last = q;
    p = q;
  }
  return ret;
}

// Without recursive, only the document's own properties are copied, not its DTD or content. Errors
// are gathered in failed so that a single exit frees the partial copy.
xmlDocPtr xmlCopyDoc(xmlDocPtr doc, int recursive) {
  if (doc == nullptr) return nullptr;
  xmlDocPtr ret = xmlNewDoc(doc->version);
  if (ret == nullptr) return nullptr;
  bool failed = false;
  if (doc->name != nullptr) {
    ret->name = xmlMemStrdup(doc->name);
    failed = ret->name == nullptr;
  }
  if (doc->encoding != nullptr) {
    ret->encoding = xmlStrdup(doc->encoding);
    failed = failed || ret->encoding == nullptr;
  }
  if (doc->url != nullptr) {
    ret->url = xmlStrdup(doc->url);
    failed = failed || ret->url == nullptr;
  }
  ret->charset = doc->charset;
  ret->compression = doc->compression;
  ret->standalone = doc->standalone;
  if (!failed && recursive) {
    ret->last = nullptr;
    ret->children = nullptr;
    if (doc->internalSubset != nullptr) {
      ret->internalSubset = xmlCopyDtd(doc->internalSubset);
      if (ret->internalSubset == nullptr) {
        failed = true;
      } else {
        // The DTD and the declarations in it were created without a document, so they are pointed
        // at the new one before the content is copied.
        xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(ret->internalSubset), ret);
        ret->internalSubset->parent = ret;
      }
    }
    if (!failed && doc->ownedNs != nullptr) {
      ret->ownedNs = xmlCopyNamespaceList(doc->ownedNs);
      failed = ret->ownedNs == nullptr;
    }
    if (!failed && doc->children != nullptr) {
      failed = xmlStaticCopyNodeList(doc->children, ret, reinterpret_cast<xmlNodePtr>(ret)) == nullptr;
    }
  }
  if (failed) {
    xmlFreeDoc(ret);
    return nullptr;
  }
  return ret;
}

// Returns 0 on success and -1 for unsuitable arguments or lack of memory. In the latter case,
// nodes visited before the failure keep their new namespaces.
int xmlReconciliateNs(xmlDocPtr doc, xmlNodePtr tree) {
  if (tree == nullptr || tree->type != XML_ELEMENT_NODE || doc == nullptr || doc->type != XML_DOCUMENT_NODE ||
      tree->doc != doc)
    return -1;
  xmlNsPtr *oldNs = nullptr, *newNs = nullptr;
  int sizeCache = 0, nbCache = 0, ret = 0;
  // Redirects one namespace pointer and returns false only when memory runs out. Pairs of old and
  // new declarations are remembered, so further uses of the same declaration get the same
  // replacement without another search.
  auto fix = [&](xmlNsPtr *slot) {
    for (int i = 0; i < nbCache; i++) {
      if (oldNs[i] == *slot) {
        *slot = newNs[i];
        return true;
      }
    }
    // The search starts at tree and not at the node being fixed, so the replacement is declared on
    // tree or above it and can serve the whole subtree.
    xmlNsPtr n = new_reconciled_ns(doc, tree, *slot);
    // If no replacement can be made, the old pointer stays and the walk goes on; this isn't
    // reported as an error.
    if (n == nullptr) return true;
    if (nbCache >= sizeCache) {
      // The capacity goes 10, 20, 40, so the eleventh distinct declaration causes the first
      // regrowth.
      int grown = sizeCache == 0 ? RECONCILE_FIRST : sizeCache * 2;
      auto *o = static_cast<xmlNsPtr *>(xmlRealloc(oldNs, static_cast<size_t>(grown) * sizeof(xmlNsPtr)));
      if (o == nullptr) return false;
      // Stored at once because realloc may have moved the block: if growing the second array then
      // fails, the cleanup at the end still frees the right pointer. The size is updated only
      // after both have grown.
      oldNs = o;
      auto *nn = static_cast<xmlNsPtr *>(xmlRealloc(newNs, static_cast<size_t>(grown) * sizeof(xmlNsPtr)));
      if (nn == nullptr) return false;
      newNs = nn;
      sizeCache = grown;
    }
    newNs[nbCache] = n;
    oldNs[nbCache++] = *slot;
    *slot = n;
    return true;
  };
  xmlNodePtr node = tree;
  while (node != nullptr) {
    if (node->ns != nullptr && !fix(&node->ns)) {
      quorle::tree_err_memory("fixing namespaces");
      ret = -1;
      break;
    }
    if (node->type == XML_ELEMENT_NODE) {
      bool ok = true;
      for (xmlAttrPtr attr = node->attributes; attr != nullptr && ok; attr = attr->next)
        if (attr->ns != nullptr) ok = fix(&attr->ns);
      if (!ok) {
        quorle::tree_err_memory("fixing namespaces");
        ret = -1;
        break;
      }
    }
    // Below an entity reference lies the entity's declaration, which isn't part of this subtree,
    // so the walk does not go down there.
    if (node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
      node = node->children;
      continue;
    }
    if (node == tree) break;
    // Climbs until an ancestor has a next sibling. Reaching tree ends the walk, so the siblings of
    // tree itself are never visited.
    while (node->next == nullptr) {
      node = node->parent;
      if (node == tree || node == nullptr) {
        node = nullptr;
        break;
      }
    }
    if (node != nullptr) node = node->next;
  }
  xmlFree(oldNs);
  xmlFree(newNs);
  return ret;
}

}  // extern "C"

// The declaration store: element, attribute-list and notation declarations kept in the three tables of a
// DTD (and, for elements and attributes, among its children), their lookups, copies, frees and text form.
#include <string.h>

#include "dtd_internal.h"
#include "enumerations.h"

namespace quorle::dtd {
namespace {

// Serves both as the name of a default namespace declaration and as the prefix of a prefixed one.
const xmlChar *const XMLNS = reinterpret_cast<const xmlChar *>("xmlns");

// Null for a DTD outside a document, in which case keep_text makes heap copies instead of
// dictionary entries.
xmlDictPtr dict_of(const xmlDtd *dtd) { return dtd != nullptr && dtd->doc != nullptr ? dtd->doc->dict : nullptr; }

xmlHashTablePtr table(void *t) { return static_cast<xmlHashTablePtr>(t); }

bool is_group_node(const xmlElementContent *c) {
  return c->kind == XML_ELEMENT_CONTENT_SEQ || c->kind == XML_ELEMENT_CONTENT_OR;
}

// Table created on first use, bound to the document's dictionary.
xmlHashTablePtr ensure_table(void **slot, const xmlDtd *dtd) {
  // A failed creation leaves the slot null, so callers must test the result, and a later call
  // tries again.
  if (*slot == nullptr) *slot = xmlHashCreateDict(0, dict_of(dtd));
  return table(*slot);
}

// Appends the node, so the children keep the order of declaration. The node must be unlinked: in
// an empty list prev is not written and has to be null already, as it is in a zeroed record.
void link_child(xmlDtdPtr dtd, xmlNodePtr node) {
  node->parent = reinterpret_cast<xmlNodePtr>(dtd);
  node->doc = dtd->doc;
  node->next = nullptr;
  if (dtd->last == nullptr) {
    dtd->children = dtd->last = node;
  } else {
    dtd->last->next = node;
    node->prev = dtd->last;
    dtd->last = node;
  }
}

void unlink_child(xmlNodePtr node) {
  // A null parent marks a record that was never linked, such as a placeholder, a table copy or one
  // whose insertion failed. The doc field is left alone because the free functions still need it
  // to find the dictionary.
  if (node->parent == nullptr) return;
  xmlNodePtr parent = node->parent;
  if (parent->children == node) parent->children = node->next;
  if (parent->last == node) parent->last = node->prev;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  node->parent = node->next = node->prev = nullptr;
}

// Splits a qualified name at its first colon; *prefix is a new block (or none).
const xmlChar *split(const xmlChar *name, xmlChar **prefix) {
  *prefix = nullptr;
  // For "a:b" the prefix becomes a new block "a" and the result points at "b" inside name, so it
  // lives only as long as name does. Without a prefix the result is name itself, which lets
  // callers compare the two pointers. Null means the prefix could not be allocated.
  int len = 0;
  const xmlChar *local = xmlSplitQName3(name, &len);
  if (local == nullptr) return name;
  *prefix = xmlStrndup(name, len);
  return *prefix != nullptr ? local : nullptr;
}

// A zeroed declaration record with room for what the store keeps beside it.
xmlAttributePtr new_attribute_record() {
  // The caller sees only the public part, but the block is a whole StoredAttribute. Since
  // free_attribute hands that public pointer to xmlFree, decl must stay at the start of the
  // structure, and a record allocated at the plain size must not reach stored().
  auto *ret = static_cast<StoredAttribute *>(xmlMalloc(sizeof(StoredAttribute)));
  if (ret == nullptr) return nullptr;
  memset(ret, 0, sizeof(*ret));
  ret->decl.type = XML_ATTRIBUTE_DECL;
  return &ret->decl;
}

// Gives the declaration the index of its enumeration; a failure leaves it without, to be walked.
void index_values(xmlAttributePtr attr) {
  StoredAttribute *s = stored(attr);
  // Remembers the list the index was built from, next to the index itself. Run this again whenever
  // the record is given another enumeration.
  s->indexed = attr->enumeration;
  s->values = index_enumeration(attr->enumeration);
}

// Frees the record and everything it owns, its enumeration included. The document's dictionary
// must still exist, because drop_text asks it about each text. The record is not taken out of the
// attribute table or an element's chain here.
void free_attribute(xmlAttributePtr attr) {
  if (attr == nullptr) return;
  unlink_child(reinterpret_cast<xmlNodePtr>(attr));
  xmlDictPtr dict = attr->doc != nullptr ? attr->doc->dict : nullptr;
  // The index of the enumeration's values is itself a dictionary and belongs to this record alone.
  xmlDictFree(stored(attr)->values);
  xmlFreeEnumeration(attr->enumeration);
  drop_text(dict, attr->elementName);
  drop_text(dict, attr->name);
  drop_text(dict, attr->defaultValue);
  drop_text(dict, attr->prefix);
  xmlFree(attr);
}

void free_notation(xmlNotationPtr nota) {
  if (nota == nullptr) return;
  // Notation texts are made with xmlStrdup and never come from the dictionary, so they are freed
  // without asking it. The record has no document pointer to find one by.
  xmlFree(const_cast<xmlChar *>(nota->name));
  xmlFree(const_cast<xmlChar *>(nota->publicId));
  xmlFree(const_cast<xmlChar *>(nota->systemId));
  xmlFree(nota);
}

// These three fit the free functions to the hash table's callback form. For elements and
// attributes, freeing a table also takes every linked record out of its DTD's list of children.
void element_deallocator(void *payload, xmlChar *) { free_element(static_cast<xmlElementPtr>(payload)); }
void attribute_deallocator(void *payload, xmlChar *) { free_attribute(static_cast<xmlAttributePtr>(payload)); }
void notation_deallocator(void *payload, xmlChar *) { free_notation(static_cast<xmlNotationPtr>(payload)); }

xmlElementPtr new_element_record() {
  auto *ret = static_cast<xmlElementPtr>(xmlMalloc(sizeof(xmlElement)));
  if (ret == nullptr) return nullptr;
  // Zeroing also sets elementType to XML_ELEMENT_TYPE_UNDEFINED, whose value is 0. The
  // placeholders made by xmlAddAttributeDecl depend on this, as they never set a type.
  memset(ret, 0, sizeof(*ret));
  ret->type = XML_ELEMENT_DECL;
  return ret;
}

// Counts the ID declarations on an element's chain, reporting each beyond the first.
int count_id_attributes(const xmlElement *elem) {
  int count = 0;
  for (const xmlAttribute *cur = elem->attributes; cur != nullptr; cur = cur->nextOfElement) {
    if (cur->attributeType != XML_ATTRIBUTE_ID) continue;
    // With one ID on the chain nothing is reported and 1 is returned; with three, the second and
    // third are each reported and 3 is returned.
    count++;
    if (count > 1)
      error(nullptr, const_cast<xmlElementPtr>(elem), VALID_MULTIPLE_ID,
            "Element %s has too many ID attributes defined : %s\n", elem->name, cur->name);
  }
  return count;
}

// The declaration xmlns="..." has the name "xmlns", while xmlns:a="..." is stored with the name
// "a" and the prefix "xmlns", so both fields are tested.
bool is_namespace_decl(const xmlAttribute *attr) {
  return xmlStrEqual(attr->name, XMLNS) || xmlStrEqual(attr->prefix, XMLNS);
}

void insert_in_chain(xmlElementPtr elem, xmlAttributePtr attr) {
  // A namespace declaration goes to the head of the chain, as does the first attribute of any
  // kind.
  if (is_namespace_decl(attr) || elem->attributes == nullptr) {
    attr->nextOfElement = elem->attributes;
    elem->attributes = attr;
    return;
  }
  // Other attributes go right after the first entry not named "xmlns", or last if there is none.
  // Adding c to the chain a, b gives a, c, b, so the chain does not follow the order of
  // declaration; the DTD's children do.
  xmlAttributePtr tmp = elem->attributes;
  while (tmp->nextOfElement != nullptr && xmlStrEqual(tmp->name, XMLNS)) tmp = tmp->nextOfElement;
  attr->nextOfElement = tmp->nextOfElement;
  tmp->nextOfElement = attr;
}

void *copy_element(void *payload, xmlChar *) {
  auto *elem = static_cast<xmlElementPtr>(payload);
  // The copy starts without document, parent, attribute chain or compiled model. Its texts are
  // heap copies, so free_element can release it without a dictionary.
  xmlElementPtr cur = new_element_record();
  if (cur == nullptr) {
    oom(nullptr, "malloc failed");
    return nullptr;
  }
  cur->elementType = elem->elementType;
  cur->name = elem->name != nullptr ? xmlStrdup(elem->name) : nullptr;
  cur->prefix = elem->prefix != nullptr ? xmlStrdup(elem->prefix) : nullptr;
  cur->content = xmlCopyElementContent(elem->content);
  // A null copy is a failure only where the source had a value. The half-filled record can go to
  // free_element because the fields not yet set are zero.
  if ((elem->name != nullptr && cur->name == nullptr) || (elem->prefix != nullptr && cur->prefix == nullptr) ||
      (elem->content != nullptr && cur->content == nullptr)) {
    oom(nullptr, "malloc failed");
    free_element(cur);
    return nullptr;
  }
  return cur;
}

void *copy_attribute(void *payload, xmlChar *) {
  auto *attr = static_cast<xmlAttributePtr>(payload);
  xmlAttributePtr cur = new_attribute_record();
  if (cur == nullptr) {
    oom(nullptr, "malloc failed");
    return nullptr;
  }
  cur->attributeType = attr->attributeType;
  cur->defaultKind = attr->defaultKind;
  cur->enumeration = xmlCopyEnumeration(attr->enumeration);
  cur->elementName = attr->elementName != nullptr ? xmlStrdup(attr->elementName) : nullptr;
  cur->name = attr->name != nullptr ? xmlStrdup(attr->name) : nullptr;
  cur->prefix = attr->prefix != nullptr ? xmlStrdup(attr->prefix) : nullptr;
  cur->defaultValue = attr->defaultValue != nullptr ? xmlStrdup(attr->defaultValue) : nullptr;
  // Enumeration and texts are copied first and checked together; free_attribute then releases
  // whichever of them succeeded.
  if ((attr->enumeration != nullptr && cur->enumeration == nullptr) ||
      (attr->elementName != nullptr && cur->elementName == nullptr) ||
      (attr->name != nullptr && cur->name == nullptr) || (attr->prefix != nullptr && cur->prefix == nullptr) ||
      (attr->defaultValue != nullptr && cur->defaultValue == nullptr)) {
    oom(nullptr, "malloc failed");
    free_attribute(cur);
    return nullptr;
  }
  // The index is built anew from the copied list, so that the two records share nothing and can be
  // freed in either order.
  index_values(cur);
  return cur;
}

void *copy_notation(void *payload, xmlChar *) {
  auto *nota = static_cast<xmlNotationPtr>(payload);
  // This block is not zeroed, so all three texts must be assigned before free_notation may be
  // called on it.
  auto *cur = static_cast<xmlNotationPtr>(xmlMalloc(sizeof(xmlNotation)));
  if (cur == nullptr) {
    oom(nullptr, "malloc failed");
    return nullptr;
  }
  cur->name = nota->name != nullptr ? xmlStrdup(nota->name) : nullptr;
  cur->publicId = nota->publicId != nullptr ? xmlStrdup(nota->publicId) : nullptr;
  cur->systemId = nota->systemId != nullptr ? xmlStrdup(nota->systemId) : nullptr;
  if ((nota->name != nullptr && cur->name == nullptr) || (nota->publicId != nullptr && cur->publicId == nullptr) ||
      (nota->systemId != nullptr && cur->systemId == nullptr)) {
    oom(nullptr, "malloc failed");
    free_notation(cur);
    return nullptr;
  }
  return cur;
}

// Text form of a model: a node, in parentheses when `paren` is set, then its occurrence suffix. Members
// of one group chained through `second` print without parentheses of their own.
void dump_content(xmlBufferPtr buf, const xmlElementContent *content, bool paren, int depth) {
  if (content == nullptr) return;
  // Depth grows with nested groups, not with the number of members, because the loop below walks a
  // group's chain. The cap bounds the recursion, and a deeper part prints as "...".
  if (depth > MAX_CONTENT_DEPTH) {
    xmlBufferWriteChar(buf, "...");
    return;
  }
  if (paren) xmlBufferWriteChar(buf, "(");
  switch (content->kind) {
    case XML_ELEMENT_CONTENT_PCDATA: xmlBufferWriteChar(buf, "#PCDATA"); break;
    case XML_ELEMENT_CONTENT_ELEMENT:
      if (content->prefix != nullptr) {
        xmlBufferWriteCHAR(buf, content->prefix);
        xmlBufferWriteChar(buf, ":");
      }
      xmlBufferWriteCHAR(buf, content->name);
      break;
    case XML_ELEMENT_CONTENT_SEQ:
    case XML_ELEMENT_CONTENT_OR: {
      // A group is a chain of two-way nodes, each with a member in first and the rest in second.
      // The sequence a, (b | c)*, d is SEQ(a, SEQ(OR*(b, c), d)): the loop writes a, moves to the
      // inner SEQ, writes (b | c)* by recursion, then d, giving "(a , (b | c)* , d)".
      const int kind = content->kind;
      const char *separator = kind == XML_ELEMENT_CONTENT_SEQ ? " , " : " | ";
      const xmlElementContent *cur = content;
      for (;;) {
        const xmlElementContent *first = cur->first;
        dump_content(buf, first, first != nullptr && is_group_node(first), depth + 1);
        const xmlElementContent *second = cur->second;
        if (second == nullptr) break;
        xmlBufferWriteChar(buf, separator);
        // Only a node of the same kind that occurs once continues the chain. One with a suffix is
        // a group of its own and needs parentheses, or its suffix would seem to belong to the last
        // member.
        if (second->kind == kind && second->occurrence == XML_ELEMENT_CONTENT_ONCE) {
          cur = second;
          continue;
        }
        dump_content(buf, second, is_group_node(second), depth + 1);
        break;
      }
      break;
    }
    default: error(nullptr, nullptr, VALID_INTERNAL, "Internal: ELEMENT cache corrupted invalid type\n"); return;
  }
  if (paren) xmlBufferWriteChar(buf, ")");
  // The suffix follows the closing parenthesis, so it applies to the whole group and not to its
  // last member.
  switch (content->occurrence) {
    case XML_ELEMENT_CONTENT_OPT: xmlBufferWriteChar(buf, "?"); break;
    case XML_ELEMENT_CONTENT_MULT: xmlBufferWriteChar(buf, "*"); break;
    case XML_ELEMENT_CONTENT_PLUS: xmlBufferWriteChar(buf, "+"); break;
    default: break;
  }
}

void dump_enumeration(xmlBufferPtr buf, const xmlEnumeration *cur) {
  for (; cur != nullptr; cur = cur->next) {
    xmlBufferWriteCHAR(buf, cur->name);
    // The last value also writes the closing parenthesis, whose opening one comes from the type
    // text in xmlDumpAttributeDecl. The values x and y give "x | y)".
    xmlBufferWriteChar(buf, cur->next == nullptr ? ")" : " | ");
  }
}

// The scan passes the record first and the caller's data second, while the dump functions take the
// buffer first; these three callbacks swap them.
void dump_element_cb(void *payload, void *data, xmlChar *) {
  xmlDumpElementDecl(static_cast<xmlBufferPtr>(data), static_cast<xmlElementPtr>(payload));
}
void dump_attribute_cb(void *payload, void *data, xmlChar *) {
  xmlDumpAttributeDecl(static_cast<xmlBufferPtr>(data), static_cast<xmlAttributePtr>(payload));
}
void dump_notation_cb(void *payload, void *data, xmlChar *) {
  xmlDumpNotationDecl(static_cast<xmlBufferPtr>(data), static_cast<xmlNotationPtr>(payload));
}

}  // namespace

// The attributes on the element's chain are not freed, since they belong to the attribute table.
// The element must not stay in its table afterwards: callers remove it first or have not added it
// yet.
void free_element(xmlElementPtr elem) {
  if (elem == nullptr) return;
  unlink_child(reinterpret_cast<xmlNodePtr>(elem));
  // The document is needed for both the content model and the names, as either may hold dictionary
  // texts.
  xmlDocPtr doc = elem->doc;
  xmlFreeDocElementContent(doc, elem->content);
  xmlDictPtr dict = doc != nullptr ? doc->dict : nullptr;
  drop_text(dict, elem->name);
  drop_text(dict, elem->prefix);
  if (elem->compiledModel != nullptr) xmlRegFreeRegexp(elem->compiledModel);
  xmlFree(elem);
}

}  // namespace quorle::dtd

using namespace quorle::dtd;

extern "C" {

// Stores an element declaration under its local name and prefix, filling in a placeholder if an
// attribute list came first. Null means bad arguments, a redefinition or a failed allocation. The
// caller keeps content in every case and must free it.
xmlElementPtr xmlAddElementDecl(xmlValidCtxtPtr ctxt, xmlDtdPtr dtd, const xmlChar *name, int type,
                                xmlElementContentPtr content) {
  if (dtd == nullptr || name == nullptr) return nullptr;
  // The type and the model must agree before anything is stored: EMPTY and ANY take no content,
  // MIXED and ELEMENT require it.
  switch (type) {
    case XML_ELEMENT_TYPE_EMPTY:
      if (content != nullptr) {
        error(ctxt, nullptr, VALID_INTERNAL, "xmlAddElementDecl: content != NULL for EMPTY\n");
        return nullptr;
      }
      break;
    case XML_ELEMENT_TYPE_ANY:
      if (content != nullptr) {
        error(ctxt, nullptr, VALID_INTERNAL, "xmlAddElementDecl: content != NULL for ANY\n");
        return nullptr;
      }
      break;
    case XML_ELEMENT_TYPE_MIXED:
      if (content == nullptr) {
        error(ctxt, nullptr, VALID_INTERNAL, "xmlAddElementDecl: content == NULL for MIXED\n");
        return nullptr;
      }
      break;
    case XML_ELEMENT_TYPE_ELEMENT:
      if (content == nullptr) {
        error(ctxt, nullptr, VALID_INTERNAL, "xmlAddElementDecl: content == NULL for ELEMENT\n");
        return nullptr;
      }
      break;
    default: error(ctxt, nullptr, VALID_INTERNAL, "Internal: ELEMENT decl corrupted invalid type\n"); return nullptr;
  }
  xmlChar *prefix = nullptr;
  // From here on prefix is a block of this function's own, so each way out has to free it.
  const xmlChar *local = split(name, &prefix);
  if (local == nullptr) {
    oom(ctxt, "malloc failed");
    return nullptr;
  }
  xmlHashTablePtr elements = ensure_table(&dtd->elementTable, dtd);
  if (elements == nullptr) {
    oom(ctxt, "xmlAddElementDecl: Table creation failed!\n");
    xmlFree(prefix);
    return nullptr;
  }
  // A placeholder made for an attribute list of the internal subset hands its attributes over.
  xmlAttributePtr old_attributes = nullptr;
  if (dtd->doc != nullptr && dtd->doc->internalSubset != nullptr) {
    xmlHashTablePtr internal = table(dtd->doc->internalSubset->elementTable);
    auto *placeholder = static_cast<xmlElementPtr>(xmlHashLookup2(internal, local, prefix));
    // This applies when declaring in a DTD other than the internal subset. If both tables are the
    // same, the placeholder must stay, because the lookup below finds it and fills it in place.
    if (placeholder != nullptr && placeholder->elementType == XML_ELEMENT_TYPE_UNDEFINED && internal != elements) {
      old_attributes = placeholder->attributes;
      placeholder->attributes = nullptr;
      // The null deallocator keeps the table from freeing the record, which free_element does
      // next. The chain was detached beforehand and its attributes stay in their own table.
      xmlHashRemoveEntry2(internal, local, prefix, nullptr);
      free_element(placeholder);
    }
  }
  auto *ret = static_cast<xmlElementPtr>(xmlHashLookup2(elements, local, prefix));
  if (ret != nullptr) {
    // A record that already has a type is a real declaration, and the first one stands. An
    // undefined one is reused together with the attributes already on its chain.
    if (ret->elementType != XML_ELEMENT_TYPE_UNDEFINED) {
      error(ctxt, dtd, VALID_ELEM_REDEFINED, "Redefinition of element %s\n", name);
      xmlFree(prefix);
      return nullptr;
    }
    xmlFree(prefix);
    prefix = nullptr;
  } else {
    ret = new_element_record();
    if (ret == nullptr) {
      oom(ctxt, "malloc failed");
      xmlFree(prefix);
      return nullptr;
    }
    ret->doc = dtd->doc;
    ret->name = keep_text(dict_of(dtd), local);
    ret->prefix = prefix != nullptr ? keep_text(dict_of(dtd), prefix) : nullptr;
    xmlFree(prefix);
    prefix = nullptr;
    // By now prefix has been freed and cleared, so comparing local with name is what tells whether
    // the name had a prefix that should have been kept.
    if (ret->name == nullptr || (local != name && ret->prefix == nullptr)) {
      oom(ctxt, "malloc failed");
      free_element(ret);
      return nullptr;
    }
    ret->attributes = old_attributes;
    old_attributes = nullptr;
    if (xmlHashAddEntry2(elements, ret->name, ret->prefix, ret) != 0) {
      error(ctxt, dtd, VALID_ELEM_REDEFINED, "Redefinition of element %s\n", name);
      free_element(ret);
      return nullptr;
    }
  }
  ret->elementType = type;
  if (content != nullptr) {
    // The record always keeps its own copy, so the caller's tree (a parser's too) stays the caller's to
    // free and no mark in the tree is needed to tell owned from borrowed.
    ret->content = xmlCopyDocElementContent(dtd->doc, content);
    if (ret->content == nullptr) {
      // The record is already in the table, so it is turned back into a placeholder that a later
      // declaration can fill. It is also not linked into the children.
      ret->elementType = XML_ELEMENT_TYPE_UNDEFINED;
      return nullptr;
    }
  }
  // A placeholder is not linked when it is made, so each record enters the list once, at the place
  // of its real declaration.
  link_child(dtd, reinterpret_cast<xmlNodePtr>(ret));
  return ret;
}

xmlEnumerationPtr xmlCreateEnumeration(const xmlChar *name) {
  auto *ret = static_cast<xmlEnumerationPtr>(xmlMalloc(sizeof(xmlEnumeration)));
  if (ret == nullptr) {
    oom(nullptr, "malloc failed");
    return nullptr;
  }
  ret->next = nullptr;
  ret->name = nullptr;
  // A null name is accepted and gives a node without one, so null is returned only when an
  // allocation fails.
  if (name != nullptr) {
    ret->name = xmlStrdup(name);
    if (ret->name == nullptr) {
      xmlFree(ret);
      oom(nullptr, "malloc failed");
      return nullptr;
    }
  }
  return ret;
}

void xmlFreeEnumeration(xmlEnumerationPtr cur) {
  while (cur != nullptr) {
    // The successor is read before the node is freed. Walking in a loop keeps a long list from
    // using up the stack.
    xmlEnumerationPtr next = cur->next;
    xmlFree(const_cast<xmlChar *>(cur->name));
    xmlFree(cur);
    cur = next;
  }
}

xmlEnumerationPtr xmlCopyEnumeration(xmlEnumerationPtr cur) {
  xmlEnumerationPtr head = nullptr;
  // The tail points at the link to be filled next, first the head and then each node's next, so
  // the order is kept without a special case for the first node.
  xmlEnumerationPtr *tail = &head;
  for (; cur != nullptr; cur = cur->next) {
    xmlEnumerationPtr item = xmlCreateEnumeration(cur->name);
    if (item == nullptr) {
      xmlFreeEnumeration(head);
      return nullptr;
    }
    *tail = item;
    tail = &item->next;
  }
  // An empty list also gives null, so a caller detects failure by comparing with its source, as
  // copy_attribute does.
  return head;
}

// Takes over tree whatever the outcome: until the record exists each early return frees it, and
// afterwards it goes with the record. The caller must not use or free it after a null result. The
// other texts are kept as copies or dictionary entries.
xmlAttributePtr xmlAddAttributeDecl(xmlValidCtxtPtr ctxt, xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name,
                                    const xmlChar *ns, int type, int def, const xmlChar *defaultValue,
                                    xmlEnumerationPtr tree) {
  if (dtd == nullptr || name == nullptr || elem == nullptr) {
    xmlFreeEnumeration(tree);
    return nullptr;
  }
  // The accepted range matches the entries of TYPE_TEXT in xmlDumpAttributeDecl, which is indexed
  // by this type.
  if (type < XML_ATTRIBUTE_CDATA || type > XML_ATTRIBUTE_NOTATION) {
    error(ctxt, nullptr, VALID_INTERNAL, "Internal: ATTRIBUTE struct corrupted invalid type\n");
    xmlFreeEnumeration(tree);
    return nullptr;
  }
  // A bad default value does not reject the declaration. It is reported, the document is marked
  // invalid, and the attribute is stored without a default.
  if (defaultValue != nullptr && !value_syntax_ok(dtd->doc, type, defaultValue)) {
    raise(ctxt, dtd, VALID_ATTRIBUTE_DEFAULT, XML_ERR_ERROR, elem, name, defaultValue, 0,
          "Attribute %s of %s: invalid default value\n", elem, name, defaultValue);
    defaultValue = nullptr;
    if (ctxt != nullptr) ctxt->valid = 0;
  }
  xmlDocPtr doc = dtd->doc;
  xmlDictPtr dict = dict_of(dtd);
  // The internal subset's declaration wins silently over the external one.
  if (doc != nullptr && doc->externalSubset == dtd && doc->internalSubset != nullptr &&
      xmlHashLookup3(table(doc->internalSubset->attributeTable), name, ns, elem) != nullptr) {
    xmlFreeEnumeration(tree);
    return nullptr;
  }
  xmlHashTablePtr attributes = ensure_table(&dtd->attributeTable, dtd);
  if (attributes == nullptr) {
    oom(ctxt, "xmlAddAttributeDecl: Table creation failed!\n");
    xmlFreeEnumeration(tree);
    return nullptr;
  }
  xmlAttributePtr ret = new_attribute_record();
  if (ret == nullptr) {
    oom(ctxt, "malloc failed");
    xmlFreeEnumeration(tree);
    return nullptr;
  }
  ret->doc = doc;
  ret->attributeType = type;
  ret->defaultKind = def;
  // From this point the record owns the enumeration, so the error paths below call only
  // free_attribute; freeing tree as well would free it twice.
  ret->enumeration = tree;
  index_values(ret);
  ret->name = keep_text(dict, name);
  ret->prefix = keep_text(dict, ns);
  ret->elementName = keep_text(dict, elem);
  ret->defaultValue = keep_text(dict, defaultValue);
  // The prefix and the default value may rightly be null, so they count as failed only when there
  // was something to keep.
  if (ret->name == nullptr || ret->elementName == nullptr || (ns != nullptr && ret->prefix == nullptr) ||
      (defaultValue != nullptr && ret->defaultValue == nullptr)) {
    oom(ctxt, "malloc failed");
    free_attribute(ret);
    return nullptr;
  }
  // The first declaration of an attribute within one DTD stands. A repeat gets only a warning,
  // leaves valid untouched, and is freed with its enumeration.
  if (xmlHashAddEntry3(attributes, ret->name, ret->prefix, ret->elementName, ret) < 0) {
    raise(ctxt, dtd, VALID_ATTRIBUTE_REDEFINED, XML_ERR_WARNING, name, elem, nullptr, 0,
          "Attribute %s of element %s: already defined\n", name, elem);
    free_attribute(ret);
    return nullptr;
  }
  // From here on the record is in the table, so it is linked into the DTD whatever else fails.
  xmlHashTablePtr elements = ensure_table(&dtd->elementTable, dtd);
  xmlElementPtr elemDef = nullptr;
  if (elements == nullptr) {
    oom(ctxt, "element table allocation failed");
  } else {
    xmlChar *prefix = nullptr;
    // The two tables use different keys. For the element "a:b" the attribute is stored under the
    // whole text "a:b", but its element under local name "b" and prefix "a", so the name is split
    // only for this lookup.
    const xmlChar *local = split(elem, &prefix);
    if (local == nullptr) {
      oom(ctxt, "malloc failed");
    } else {
      elemDef = static_cast<xmlElementPtr>(xmlHashLookup2(elements, local, prefix));
      // An attribute list may come before its element's declaration. A placeholder without a type
      // then holds the chain until xmlAddElementDecl fills it in or takes the chain over.
      if (elemDef == nullptr) {
        elemDef = new_element_record();
        if (elemDef != nullptr) {
          // Set before the names, so that free_element can find the dictionary they came from if a
          // later step fails.
          elemDef->doc = doc;
          elemDef->name = keep_text(dict, local);
          elemDef->prefix = keep_text(dict, prefix);
          if (elemDef->name == nullptr || (prefix != nullptr && elemDef->prefix == nullptr) ||
              xmlHashAddEntry2(elements, elemDef->name, elemDef->prefix, elemDef) != 0) {
            free_element(elemDef);
            elemDef = nullptr;
          }
        }
        // Without an element record the attribute is still found through the attribute table, but
        // it is on no element's chain.
        if (elemDef == nullptr) oom(ctxt, "malloc failed");
      }
    }
    xmlFree(prefix);
  }
  if (elemDef != nullptr) {
    // The count is taken before the new attribute joins the chain, so any result other than 0
    // means this ID is at least the second. The error clears valid, yet the attribute is still
    // chained and linked.
    if (type == XML_ATTRIBUTE_ID && count_id_attributes(elemDef) != 0) {
      raise(ctxt, dtd, VALID_MULTIPLE_ID, XML_ERR_ERROR, elem, name, nullptr, 0,
            "Element %s has too may ID attributes defined : %s\n", elem, name);
      if (ctxt != nullptr) ctxt->valid = 0;
    }
    insert_in_chain(elemDef, ret);
  }
  link_child(dtd, reinterpret_cast<xmlNodePtr>(ret));
  return ret;
}

xmlNotationPtr xmlAddNotationDecl(xmlValidCtxtPtr ctxt, xmlDtdPtr dtd, const xmlChar *name, const xmlChar *PublicID,
                                  const xmlChar *SystemID) {
  // At least one identifier is required. xmlDumpNotationDecl depends on this when it writes the
  // system identifier of a notation that has no public one.
  if (dtd == nullptr || name == nullptr || (PublicID == nullptr && SystemID == nullptr)) return nullptr;
  xmlHashTablePtr notations = ensure_table(&dtd->notationTable, dtd);
  if (notations == nullptr) {
    oom(ctxt, "xmlAddNotationDecl: Table creation failed!\n");
    return nullptr;
  }
  auto *ret = static_cast<xmlNotationPtr>(xmlMalloc(sizeof(xmlNotation)));
  if (ret == nullptr) {
    oom(ctxt, "malloc failed");
    return nullptr;
  }
  ret->name = xmlStrdup(name);
  ret->publicId = PublicID != nullptr ? xmlStrdup(PublicID) : nullptr;
  ret->systemId = SystemID != nullptr ? xmlStrdup(SystemID) : nullptr;
  if (ret->name == nullptr || (PublicID != nullptr && ret->publicId == nullptr) ||
      (SystemID != nullptr && ret->systemId == nullptr)) {
    oom(ctxt, "malloc failed");
    free_notation(ret);
    return nullptr;
  }
  // The first declaration of a name stays in the table, and the new record is freed. Notations are
  // kept only in this table and are not linked among the DTD's children.
  if (xmlHashAddEntry(notations, name, ret) != 0) {
    error(nullptr, dtd, VALID_NOTATION_REDEFINED, "xmlAddNotationDecl: %s already defined\n", name);
    free_notation(ret);
    return nullptr;
  }
  return ret;
}

// Splits a qualified name to match the table's keys: "a:b" is looked up as "b" with prefix "a". A
// missing DTD or table gives null, which lets callers pass a subset that does not exist. A failed
// prefix allocation looks the same as no declaration.
xmlElementPtr xmlGetDtdElementDesc(xmlDtdPtr dtd, const xmlChar *name) {
  if (dtd == nullptr || dtd->elementTable == nullptr || name == nullptr) return nullptr;
  int len = 0;
  const xmlChar *local = xmlSplitQName3(name, &len);
  if (local == nullptr) return static_cast<xmlElementPtr>(xmlHashLookup2(table(dtd->elementTable), name, nullptr));
  xmlChar *prefix = xmlStrndup(name, len);
  if (prefix == nullptr) return nullptr;
  auto *ret = static_cast<xmlElementPtr>(xmlHashLookup2(table(dtd->elementTable), local, prefix));
  xmlFree(prefix);
  return ret;
}

// For callers that already hold the two parts of the name. Nothing is split here, so a name with a
// colon would not match a record stored under its parts.
xmlElementPtr xmlGetDtdQElementDesc(xmlDtdPtr dtd, const xmlChar *name, const xmlChar *prefix) {
  if (dtd == nullptr || dtd->elementTable == nullptr) return nullptr;
  return static_cast<xmlElementPtr>(xmlHashLookup2(table(dtd->elementTable), name, prefix));
}

// Only the attribute's name is split. The element name is used whole, prefix included, because
// xmlAddAttributeDecl stores it that way.
xmlAttributePtr xmlGetDtdAttrDesc(xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name) {
  if (dtd == nullptr || dtd->attributeTable == nullptr || name == nullptr) return nullptr;
  int len = 0;
  const xmlChar *local = xmlSplitQName3(name, &len);
  if (local == nullptr)
    return static_cast<xmlAttributePtr>(xmlHashLookup3(table(dtd->attributeTable), name, nullptr, elem));
  xmlChar *prefix = xmlStrndup(name, len);
  if (prefix == nullptr) return nullptr;
  auto *ret = static_cast<xmlAttributePtr>(xmlHashLookup3(table(dtd->attributeTable), local, prefix, elem));
  xmlFree(prefix);
  return ret;
}

// Avoids the split and its allocation, so null here does not hide an allocation failure. The
// element name is again the whole qualified one.
xmlAttributePtr xmlGetDtdQAttrDesc(xmlDtdPtr dtd, const xmlChar *elem, const xmlChar *name, const xmlChar *prefix) {
  if (dtd == nullptr || dtd->attributeTable == nullptr) return nullptr;
  return static_cast<xmlAttributePtr>(xmlHashLookup3(table(dtd->attributeTable), name, prefix, elem));
}

xmlNotationPtr xmlGetDtdNotationDesc(xmlDtdPtr dtd, const xmlChar *name) {
  if (dtd == nullptr || dtd->notationTable == nullptr || name == nullptr) return nullptr;
  return static_cast<xmlNotationPtr>(xmlHashLookup(table(dtd->notationTable), name));
}

int xmlIsMixedElement(xmlDocPtr doc, const xmlChar *name) {
  // An internal subset is required even if an external one exists; without it the answer is -1, as
  // for an undeclared element.
  if (doc == nullptr || doc->internalSubset == nullptr) return -1;
  xmlElementPtr decl = xmlGetDtdElementDesc(doc->internalSubset, name);
  // The external subset is asked only if the internal one has no record at all. A placeholder in
  // the internal subset ends the search and gives -1, so it matters that xmlAddElementDecl removes
  // it once the external subset declares the element.
  if (decl == nullptr && doc->externalSubset != nullptr) decl = xmlGetDtdElementDesc(doc->externalSubset, name);
  if (decl == nullptr) return -1;
  switch (decl->elementType) {
    case XML_ELEMENT_TYPE_UNDEFINED: return -1;
    case XML_ELEMENT_TYPE_ELEMENT: return 0;
    // EMPTY, ANY and MIXED all answer 1, so the result means "not restricted to element content"
    // rather than mixed in the strict sense.
    default: return 1;
  }
}

// The copied records are independent of their source but belong to no document and no list of
// children; linking them into a DTD is left to the caller.
xmlElementTablePtr xmlCopyElementTable(xmlElementTablePtr t) { return xmlHashCopy(t, copy_element); }
xmlAttributeTablePtr xmlCopyAttributeTable(xmlAttributeTablePtr t) { return xmlHashCopy(t, copy_attribute); }
xmlNotationTablePtr xmlCopyNotationTable(xmlNotationTablePtr t) { return xmlHashCopy(t, copy_notation); }

// Call this while the DTD and the document's dictionary still exist, since each record unlinks
// itself from its parent and checks its texts against the dictionary.
void xmlFreeElementTable(xmlElementTablePtr t) { xmlHashFree(t, element_deallocator); }
void xmlFreeAttributeTable(xmlAttributeTablePtr t) { xmlHashFree(t, attribute_deallocator); }
void xmlFreeNotationTable(xmlNotationTablePtr t) { xmlHashFree(t, notation_deallocator); }

void xmlDumpElementDecl(xmlBufferPtr buf, xmlElementPtr elem) {
  if (buf == nullptr || elem == nullptr) return;
  // The type is checked before anything is written, so a record without a usable type, a
  // placeholder included, leaves the buffer unchanged instead of holding half a declaration.
  switch (elem->elementType) {
    case XML_ELEMENT_TYPE_EMPTY:
    case XML_ELEMENT_TYPE_ANY:
    case XML_ELEMENT_TYPE_MIXED:
    case XML_ELEMENT_TYPE_ELEMENT: break;
    default: error(nullptr, nullptr, VALID_INTERNAL, "Internal: ELEMENT struct corrupted invalid type\n"); return;
  }
  xmlBufferWriteChar(buf, "<!ELEMENT ");
  if (elem->prefix != nullptr) {
    xmlBufferWriteCHAR(buf, elem->prefix);
    xmlBufferWriteChar(buf, ":");
  }
  xmlBufferWriteCHAR(buf, elem->name);
  switch (elem->elementType) {
    case XML_ELEMENT_TYPE_EMPTY: xmlBufferWriteChar(buf, " EMPTY>\n"); break;
    case XML_ELEMENT_TYPE_ANY: xmlBufferWriteChar(buf, " ANY>\n"); break;
    default: {
      xmlBufferWriteChar(buf, " ");
      // The outermost model always gets parentheses, even for a single item, so text-only content
      // prints as "(#PCDATA)".
      dump_content(buf, elem->content, true, 0);
      xmlBufferWriteChar(buf, ">\n");
      break;
    }
  }
}

void xmlDumpAttributeDecl(xmlBufferPtr buf, xmlAttributePtr attr) {
  if (buf == nullptr || attr == nullptr) return;
  static const char *const TYPE_TEXT[] = {nullptr,     " CDATA",   " ID",       " IDREF", " IDREFS",    " ENTITY",
                                          " ENTITIES", " NMTOKEN", " NMTOKENS", " (",     " NOTATION ("};
  // Both arrays are indexed by the enumeration constants, which start at 1, hence the null first
  // entries. Their order must follow the constants. XML_ATTRIBUTE_NONE gives an empty text because
  // a plain default has no keyword.
  static const char *const DEFAULT_TEXT[] = {nullptr, "", " #REQUIRED", " #IMPLIED", " #FIXED"};
  xmlBufferWriteChar(buf, "<!ATTLIST ");
  xmlBufferWriteCHAR(buf, attr->elementName);
  xmlBufferWriteChar(buf, " ");
  if (attr->prefix != nullptr) {
    xmlBufferWriteCHAR(buf, attr->prefix);
    xmlBufferWriteChar(buf, ":");
  }
  xmlBufferWriteCHAR(buf, attr->name);
  if (attr->attributeType >= XML_ATTRIBUTE_CDATA && attr->attributeType <= XML_ATTRIBUTE_NOTATION) {
    xmlBufferWriteChar(buf, TYPE_TEXT[attr->attributeType]);
    // The last two types end their text with an open parenthesis, which dump_enumeration closes.
    // Attribute k of element e with values x and y and plain default x prints as <!ATTLIST e k (x
    // | y) "x">.
    if (attr->attributeType >= XML_ATTRIBUTE_ENUMERATION) dump_enumeration(buf, attr->enumeration);
  } else {
    error(nullptr, nullptr, VALID_INTERNAL, "Internal: ATTRIBUTE struct corrupted invalid type\n");
  }
  if (attr->defaultKind >= XML_ATTRIBUTE_NONE && attr->defaultKind <= XML_ATTRIBUTE_FIXED)
    xmlBufferWriteChar(buf, DEFAULT_TEXT[attr->defaultKind]);
  else error(nullptr, nullptr, VALID_INTERNAL, "Internal: ATTRIBUTE struct corrupted invalid def\n");
  if (attr->defaultValue != nullptr) {
    // The quoted writer picks the quotation marks to suit the value, so the value is not wrapped
    // in fixed ones here.
    xmlBufferWriteChar(buf, " ");
    xmlBufferWriteQuotedString(buf, attr->defaultValue);
  }
  xmlBufferWriteChar(buf, ">\n");
}

void xmlDumpNotationDecl(xmlBufferPtr buf, xmlNotationPtr nota) {
  if (buf == nullptr || nota == nullptr) return;
  xmlBufferWriteChar(buf, "<!NOTATION ");
  xmlBufferWriteCHAR(buf, nota->name);
  // A public identifier may stand alone in a notation, so the system one after it is optional. The
  // keyword SYSTEM is written only when there is no public identifier.
  if (nota->publicId != nullptr) {
    xmlBufferWriteChar(buf, " PUBLIC ");
    xmlBufferWriteQuotedString(buf, nota->publicId);
    if (nota->systemId != nullptr) {
      xmlBufferWriteChar(buf, " ");
      xmlBufferWriteQuotedString(buf, nota->systemId);
    }
  } else {
    xmlBufferWriteChar(buf, " SYSTEM ");
    xmlBufferWriteQuotedString(buf, nota->systemId);
  }
  xmlBufferWriteChar(buf, " >\n");
}

// Declarations come out in the order of the table's scan, as the DTD's list of children is not
// consulted. A null table writes nothing.
void xmlDumpElementTable(xmlBufferPtr buf, xmlElementTablePtr t) {
  if (buf == nullptr || t == nullptr) return;
  xmlHashScan(t, dump_element_cb, buf);
}
void xmlDumpAttributeTable(xmlBufferPtr buf, xmlAttributeTablePtr t) {
  if (buf == nullptr || t == nullptr) return;
  xmlHashScan(t, dump_attribute_cb, buf);
}
void xmlDumpNotationTable(xmlBufferPtr buf, xmlNotationTablePtr t) {
  if (buf == nullptr || t == nullptr) return;
  xmlHashScan(t, dump_notation_cb, buf);
}

}  // extern "C"

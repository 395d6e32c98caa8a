// IDs and references of a document: which attributes count as IDs or references, the ID table (one
// record per value) and the reference table (a list of records per referenced value).
#include <string.h>

#include "dtd_internal.h"
#include "dtd_parse_internal.h"
#include "references.h"

namespace quorle::dtd {
namespace {

// Reference records looked at on this thread.
thread_local uint64_t steps = 0;

constexpr int ID_TYPE = XML_ATTRIBUTE_ID;

xmlHashTablePtr table(void *t) { return static_cast<xmlHashTablePtr>(t); }

// Push validation registers by name: the attribute records do not outlive the reader's current node.
bool streaming(const xmlValidCtxt *ctxt) { return ctxt != nullptr && ctxt->stateCount > 0; }

// So does every reference the parser registers for the reader, from the document's first attribute on:
// the reader frees attributes as it passes them, and their references are checked at the end.
bool refs_by_name(const xmlValidCtxt *ctxt) {
  return streaming(ctxt) ||
         (is_embedded(ctxt) && static_cast<const xmlParserCtxt *>(ctxt->userData)->parseMode == dtdparse::READER_MODE);
}

int element_line(const xmlAttr *attr) {
  return attr->parent != nullptr ? static_cast<int>(xmlGetLineNo(attr->parent)) : -1;
}

// An ID or reference record with its value copied into the same block, after the record.
template <class Record> Record *new_record(const xmlChar *value) {
  size_t len = strlen(reinterpret_cast<const char *>(value));
  auto *record = static_cast<Record *>(xmlMalloc(sizeof(Record) + len + 1));
  if (record == nullptr) return nullptr;
  memset(record, 0, sizeof(Record));
  auto *text = reinterpret_cast<xmlChar *>(record + 1);
  memcpy(text, value, len + 1);
  record->value = text;
  return record;
}

void free_id(xmlIDPtr id) {
  if (id == nullptr) return;
  xmlDictPtr dict = id->document != nullptr ? id->document->dict : nullptr;
  drop_text(dict, id->attributeName);
  xmlFree(id);
}

void id_deallocator(void *payload, xmlChar *) { free_id(static_cast<xmlIDPtr>(payload)); }

void free_ref(xmlLinkPtr link) {
  auto *ref = static_cast<xmlRefPtr>(xmlLinkGetData(link));
  if (ref == nullptr) return;
  xmlFree(const_cast<xmlChar *>(ref->attributeName));
  xmlFree(ref);
}

void ref_list_deallocator(void *payload, xmlChar *) { xmlListDelete(static_cast<xmlListPtr>(payload)); }

// Records compare equal only to themselves and every other record sorts before, so appending keeps
// registration order and a removal takes out exactly the record asked for.
int same_record(const void *a, const void *b) { return a == b ? 0 : -1; }

struct RefSearch {
  xmlAttrPtr attr;
  xmlRefPtr found;
  xmlListPtr list;
  const xmlChar *key;
};

int find_ref(const void *data, const void *user) {
  steps++;
  auto *ref = static_cast<xmlRefPtr>(const_cast<void *>(data));
  auto *search = static_cast<RefSearch *>(const_cast<void *>(user));
  if (ref->attribute == search->attr) {
    search->found = ref;
    return 0;
  }
  return 1;
}

// Looks the attribute's declaration up by element and attribute name in both subsets.
xmlAttributePtr declaration_of(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr) {
  xmlChar felem[QNAME_BUFFER];
  xmlChar fattr[QNAME_BUFFER];
  const xmlChar *eprefix = elem->ns != nullptr ? elem->ns->prefix : nullptr;
  const xmlChar *aprefix = attr->ns != nullptr ? attr->ns->prefix : nullptr;
  xmlChar *fullelem = build_qname(elem->name, eprefix, felem, QNAME_BUFFER);
  xmlChar *fullattr = build_qname(attr->name, aprefix, fattr, QNAME_BUFFER);
  xmlAttributePtr decl = nullptr;
  if (fullelem != nullptr && fullattr != nullptr) {
    bool external = false;
    decl = find_attr_decl2(doc, fullelem, fullattr, &external);
  }
  free_qname(fullelem, elem->name, felem);
  free_qname(fullattr, attr->name, fattr);
  return decl;
}

// Scanner over the reference table for a record of the attribute, when its value changed since it
// was registered.
void find_ref_anywhere(void *payload, void *data, xmlChar *name) {
  auto *search = static_cast<RefSearch *>(data);
  if (search->found != nullptr || payload == nullptr) return;
  xmlListWalk(static_cast<xmlListPtr>(payload), find_ref, search);
  if (search->found != nullptr) {
    search->list = static_cast<xmlListPtr>(payload);
    search->key = name;
  }
}

// Turns the records at the end of a value's list that point at their attribute into records by name,
// back to the first record by name: those are the ones registered since the last turn.
int name_one(const void *data, const void *) {
  steps++;
  auto *ref = static_cast<xmlRefPtr>(const_cast<void *>(data));
  if (ref->attribute == nullptr) return 0;
  // Without memory for the name the reference can no longer be reported; it is still checked.
  ref->attributeName = xmlStrdup(ref->attribute->name);
  ref->attribute = nullptr;
  return 1;
}

void name_recent(xmlDocPtr doc, const xmlChar *value) {
  auto *list = static_cast<xmlListPtr>(xmlHashLookup(table(doc->refTable), value));
  if (list != nullptr) xmlListReverseWalk(list, name_one, nullptr);
}

// The attribute's references are filed under its value, or under each of its names.
void name_references_of(xmlDocPtr doc, xmlAttrPtr attr) {
  xmlChar *value = xmlNodeListGetString(doc, attr->children, 1);
  if (value == nullptr) return;
  name_recent(doc, value);
  xmlChar *cur = value;
  while (*cur != 0) {
    while (is_blank(*cur)) cur++;
    xmlChar *start = cur;
    while (*cur != 0 && !is_blank(*cur)) cur++;
    if (cur == start) break;
    if (start == value && *cur == 0) break;  // the whole value, done above
    xmlChar save = *cur;
    *cur = 0;
    name_recent(doc, start);
    *cur = save;
  }
  xmlFree(value);
}

}  // namespace

uint64_t reference_steps() { return steps; }

void name_references(xmlDocPtr doc, xmlNodePtr elem, bool whole) {
  if (doc == nullptr || doc->refTable == nullptr || elem == nullptr) return;
  xmlNodePtr cur = elem;
  while (cur != nullptr) {
    if (cur->type == XML_ELEMENT_NODE)
      for (xmlAttrPtr attr = cur->attributes; attr != nullptr; attr = attr->next)
        if (attr->attrType == XML_ATTRIBUTE_IDREF || attr->attrType == XML_ATTRIBUTE_IDREFS)
          name_references_of(doc, attr);
    if (!whole) break;
    // The next element in document order inside elem, without recursion.
    if (cur->children != nullptr && cur->type == XML_ELEMENT_NODE) {
      cur = cur->children;
      continue;
    }
    while (cur != elem && cur->next == nullptr) cur = cur->parent;
    cur = cur == elem ? nullptr : cur->next;
  }
}

}  // namespace quorle::dtd

using namespace quorle::dtd;

extern "C" {

int xmlIsID(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr) {
  if (attr == nullptr || attr->name == nullptr) return 0;
  if (attr->ns != nullptr && attr->ns->prefix != nullptr && xmlStrEqual(attr->name, BAD_CAST "id") &&
      xmlStrEqual(attr->ns->prefix, BAD_CAST "xml"))
    return 1;
  if (doc == nullptr || (doc->internalSubset == nullptr && doc->externalSubset == nullptr)) return 0;
  if (doc->type == XML_HTML_DOCUMENT_NODE) {
    if (xmlStrEqual(BAD_CAST "id", attr->name)) return 1;
    return xmlStrEqual(BAD_CAST "name", attr->name) && (elem == nullptr || xmlStrEqual(elem->name, BAD_CAST "a"));
  }
  if (elem == nullptr || elem->name == nullptr) return 0;
  xmlAttributePtr decl = declaration_of(doc, elem, attr);
  return decl != nullptr && decl->attributeType == XML_ATTRIBUTE_ID;
}

xmlIDPtr xmlAddID(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *value, xmlAttrPtr attr) {
  if (doc == nullptr || value == nullptr || attr == nullptr) return nullptr;
  if (doc->idTable == nullptr) doc->idTable = xmlHashCreateDict(0, doc->dict);
  if (doc->idTable == nullptr) {
    oom(ctxt, "xmlAddID: Table creation failed!\n");
    return nullptr;
  }
  auto *ret = new_record<xmlID>(value);
  if (ret == nullptr) {
    oom(ctxt, "malloc failed");
    return nullptr;
  }
  ret->document = doc;
  if (streaming(ctxt)) {
    ret->attributeName = keep_text(doc->dict, attr->name);
  } else {
    ret->attribute = attr;
  }
  ret->line = element_line(attr);
  if (streaming(ctxt) && ret->attributeName == nullptr) {
    oom(ctxt, "malloc failed");
    free_id(ret);
    return nullptr;
  }
  if (xmlHashAddEntry(table(doc->idTable), value, ret) < 0) {
    if (ctxt != nullptr && ctxt->errorCallback != nullptr)
      error(ctxt, attr->parent, VALID_ID_REDEFINED, "ID %s already defined\n", value);
    free_id(ret);
    return nullptr;
  }
  attr->attrType = ID_TYPE;
  return ret;
}

int xmlRemoveID(xmlDocPtr doc, xmlAttrPtr attr) {
  if (doc == nullptr || attr == nullptr || doc->idTable == nullptr) return -1;
  xmlChar *value = xmlNodeListGetString(doc, attr->children, 1);
  if (value == nullptr) return -1;
  auto *id = static_cast<xmlIDPtr>(xmlHashLookup(table(doc->idTable), value));
  int ret = -1;
  if (id != nullptr && id->attribute == attr) {
    xmlHashRemoveEntry(table(doc->idTable), value, id_deallocator);
    attr->attrType = 0;
    ret = 0;
  }
  xmlFree(value);
  return ret;
}

xmlAttrPtr xmlGetID(xmlDocPtr doc, const xmlChar *ID) {
  if (doc == nullptr || ID == nullptr || doc->idTable == nullptr) return nullptr;
  auto *id = static_cast<xmlIDPtr>(xmlHashLookup(table(doc->idTable), ID));
  if (id == nullptr) return nullptr;
  if (id->attribute == nullptr) return reinterpret_cast<xmlAttrPtr>(doc);
  return id->attribute;
}

void xmlFreeIDTable(xmlIDTablePtr t) { xmlHashFree(t, id_deallocator); }

int xmlIsRef(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr) {
  if (attr == nullptr) return 0;
  if (doc == nullptr) doc = attr->doc;
  if (doc == nullptr) return 0;
  if (doc->internalSubset == nullptr && doc->externalSubset == nullptr) return 0;
  if (doc->type == XML_HTML_DOCUMENT_NODE || elem == nullptr) return 0;
  bool external = false;
  xmlAttributePtr decl = find_attr_decl2(doc, elem->name, attr->name, &external);
  return decl != nullptr && (decl->attributeType == XML_ATTRIBUTE_IDREF || decl->attributeType == XML_ATTRIBUTE_IDREFS);
}

xmlRefPtr xmlAddRef(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *value, xmlAttrPtr attr) {
  if (doc == nullptr || value == nullptr || attr == nullptr) return nullptr;
  if (doc->refTable == nullptr) doc->refTable = xmlHashCreateDict(0, doc->dict);
  if (doc->refTable == nullptr) {
    oom(ctxt, "xmlAddRef: Table creation failed!\n");
    return nullptr;
  }
  // The declared type stays on the attribute, so the code that frees it knows to drop the reference.
  if (attr->attrType == 0 && attr->parent != nullptr) {
    bool external = false;
    xmlAttributePtr decl = find_attr_decl2(doc, attr->parent->name, attr->name, &external);
    if (decl != nullptr) attr->attrType = decl->attributeType;
  }
  auto *ret = new_record<xmlRef>(value);
  if (ret == nullptr) {
    oom(ctxt, "malloc failed");
    return nullptr;
  }
  const bool by_name = refs_by_name(ctxt);
  if (by_name) {
    ret->attributeName = xmlStrdup(attr->name);
  } else {
    ret->attribute = attr;
  }
  ret->line = element_line(attr);
  if (by_name && ret->attributeName == nullptr) {
    oom(ctxt, "malloc failed");
    xmlFree(const_cast<xmlChar *>(ret->attributeName));
    xmlFree(ret);
    return nullptr;
  }
  auto *list = static_cast<xmlListPtr>(xmlHashLookup(table(doc->refTable), value));
  bool fresh = false;
  if (list == nullptr) {
    list = xmlListCreate(free_ref, same_record);
    if (list == nullptr || xmlHashAddEntry(table(doc->refTable), value, list) < 0) {
      error(nullptr, nullptr, VALID_INTERNAL, "xmlAddRef: Reference list creation failed!\n");
      if (list != nullptr) xmlListDelete(list);
      xmlFree(const_cast<xmlChar *>(ret->attributeName));
      xmlFree(ret);
      return nullptr;
    }
    fresh = true;
  }
  if (xmlListAppend(list, ret) != 0) {
    error(nullptr, nullptr, VALID_INTERNAL, "xmlAddRef: Reference list insertion failed!\n");
    if (fresh) xmlHashRemoveEntry(table(doc->refTable), value, ref_list_deallocator);
    xmlFree(const_cast<xmlChar *>(ret->attributeName));
    xmlFree(ret);
    return nullptr;
  }
  return ret;
}

int xmlRemoveRef(xmlDocPtr doc, xmlAttrPtr attr) {
  if (doc == nullptr || attr == nullptr || doc->refTable == nullptr) return -1;
  // A value of one text node is read in place; others are gathered into a copy.
  const xmlNode *text = attr->children;
  bool single = text != nullptr && text->type == XML_TEXT_NODE && text->next == nullptr && text->content != nullptr;
  xmlChar *copy = single ? nullptr : xmlNodeListGetString(doc, attr->children, 1);
  const xmlChar *value = single ? text->content : copy;
  if (value == nullptr) return -1;
  RefSearch search{attr, nullptr, nullptr, nullptr};
  search.list = static_cast<xmlListPtr>(xmlHashLookup(table(doc->refTable), value));
  search.key = value;
  if (search.list != nullptr) xmlListWalk(search.list, find_ref, &search);
  // A record whose attribute changed its value since is found under its old value.
  if (search.found == nullptr) xmlHashScan(table(doc->refTable), find_ref_anywhere, &search);
  if (search.list == nullptr) {
    xmlFree(copy);
    return -1;
  }
  if (search.found != nullptr) xmlListRemoveFirst(search.list, search.found);
  // An emptied list leaves with its key, so the next reference to the value starts a new list.
  if (xmlListEmpty(search.list)) xmlHashRemoveEntry(table(doc->refTable), search.key, ref_list_deallocator);
  xmlFree(copy);
  return 0;
}

xmlListPtr xmlGetRefs(xmlDocPtr doc, const xmlChar *ID) {
  if (doc == nullptr || ID == nullptr || doc->refTable == nullptr) return nullptr;
  return static_cast<xmlListPtr>(xmlHashLookup(table(doc->refTable), ID));
}

void xmlFreeRefTable(xmlRefTablePtr t) { xmlHashFree(t, ref_list_deallocator); }

}  // extern "C"

// Stand-in ID table until the declaration store is linked in: an attribute counts as an ID when it
// is xml:id, and the table maps each ID value to its attribute. Every definition here is weak, so
// the store's own definitions replace the whole set at link time.
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "tree/id_links.h"

namespace {
constexpr int ID_ATTRIBUTE_TYPE = 2;
}

extern "C" {

[[gnu::weak]] int xmlIsID(xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr) {
  if (attr == nullptr || attr->name == nullptr || doc == nullptr || elem == nullptr) return 0;
  return attr->ns != nullptr && xmlStrEqual(attr->ns->prefix, BAD_CAST "xml") && xmlStrEqual(attr->name, BAD_CAST "id");
}

[[gnu::weak]] void *xmlAddID(void * /*ctxt*/, xmlDocPtr doc, const xmlChar *value, xmlAttrPtr attr) {
  if (doc == nullptr || value == nullptr || value[0] == 0 || attr == nullptr) return nullptr;
  if (doc->idTable == nullptr) doc->idTable = xmlHashCreateDict(0, doc->dict);
  if (doc->idTable == nullptr) return nullptr;
  if (xmlHashAddEntry(static_cast<xmlHashTablePtr>(doc->idTable), value, attr) != 0) return nullptr;
  attr->attrType = ID_ATTRIBUTE_TYPE;
  return attr;
}

struct IdSearch {
  void *target;
  const xmlChar *key;
};
static void find_attr(void *payload, void *data, xmlChar *name) {
  auto *search = static_cast<IdSearch *>(data);
  if (payload == search->target) search->key = name;
}

[[gnu::weak]] int xmlRemoveID(xmlDocPtr doc, xmlAttrPtr attr) {
  if (doc == nullptr || attr == nullptr || doc->idTable == nullptr) return -1;
  IdSearch search{attr, nullptr};
  xmlHashScan(static_cast<xmlHashTablePtr>(doc->idTable), find_attr, &search);
  if (search.key == nullptr) return -1;
  xmlHashRemoveEntry(static_cast<xmlHashTablePtr>(doc->idTable), search.key, nullptr);
  attr->attrType = 0;
  return 0;
}

[[gnu::weak]] xmlAttrPtr xmlGetID(xmlDocPtr doc, const xmlChar *ID) {
  if (doc == nullptr || ID == nullptr || doc->idTable == nullptr) return nullptr;
  return static_cast<xmlAttrPtr>(xmlHashLookup(static_cast<xmlHashTablePtr>(doc->idTable), ID));
}

[[gnu::weak]] void xmlFreeIDTable(void *table) { xmlHashFree(static_cast<xmlHashTablePtr>(table), nullptr); }
[[gnu::weak]] void xmlFreeRefTable(void *table) { xmlHashFree(static_cast<xmlHashTablePtr>(table), nullptr); }

}  // extern "C"

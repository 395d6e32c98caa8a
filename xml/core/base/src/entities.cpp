// Entity declarations: the predefined entities, declaration and lookup in a document's subsets,
// the entity tables, the declaration writer, and the two escapers for text.
#include <stdio.h>
#include <string.h>

#include "base_internal.h"
#include "quorle/buffer.h"
#include "quorle/entities.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/tree.h"

static_assert(sizeof(xmlEntity) == 136 && offsetof(xmlEntity, unexpandedValue) == 72 &&
              offsetof(xmlEntity, contentLength) == 88 && offsetof(xmlEntity, entityType) == 92 &&
              offsetof(xmlEntity, ExternalID) == 96 && offsetof(xmlEntity, nextEntity) == 112 &&
              offsetof(xmlEntity, URI) == 120 && offsetof(xmlEntity, ownsChildren) == 128 &&
              offsetof(xmlEntity, expansionCheck) == 132);

namespace {

xmlChar lt_name[] = {'l', 't', 0}, lt_text[] = {'<', 0};
xmlChar gt_name[] = {'g', 't', 0}, gt_text[] = {'>', 0};
xmlChar amp_name[] = {'a', 'm', 'p', 0}, amp_text[] = {'&', 0};
xmlChar apos_name[] = {'a', 'p', 'o', 's', 0}, apos_text[] = {'\'', 0};
xmlChar quot_name[] = {'q', 'u', 'o', 't', 0}, quot_text[] = {'"', 0};

constexpr xmlEntity predefined(const xmlChar *name, xmlChar *text) {
  return xmlEntity{nullptr,
                   XML_ENTITY_DECL,
                   name,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   text,
                   text,
                   1,
                   XML_INTERNAL_PREDEFINED_ENTITY,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr,
                   0,
                   1};
}

constexpr size_t ESCAPE_FIRST_SIZE = 1000;
constexpr size_t ENCODE_MARGIN = 100;
constexpr size_t SPECIAL_MARGIN = 10;
constexpr int INTERNED_CONTENT_LIMIT = 5;

void tree_error(int code, const char *msg) { __xmlSimpleError(XML_FROM_TREE, code, nullptr, msg, nullptr); }

xmlDictPtr dict_of(const xmlDoc *doc) { return doc != nullptr ? doc->dict : nullptr; }

void free_unless_dict(xmlDictPtr dict, const xmlChar *str) {
  if (str != nullptr && (dict == nullptr || xmlDictOwns(dict, str) == 0)) xmlFree(const_cast<xmlChar *>(str));
}

const xmlChar *own_text(xmlDictPtr dict, const xmlChar *text) {
  if (text == nullptr) return nullptr;
  return dict != nullptr ? xmlDictLookup(dict, text, -1) : xmlStrdup(text);
}

}  // namespace

namespace quorle {

void free_entity(xmlEntityPtr entity) {
  if (entity == nullptr) return;
  xmlDictPtr dict = dict_of(entity->doc);
  if (entity->children != nullptr && entity->ownsChildren == 1 &&
      entity->children->parent == reinterpret_cast<xmlNodePtr>(entity))
    xmlFreeNodeList(entity->children);
  free_unless_dict(dict, entity->name);
  free_unless_dict(dict, entity->ExternalID);
  free_unless_dict(dict, entity->SystemID);
  free_unless_dict(dict, entity->URI);
  free_unless_dict(dict, entity->content);
  free_unless_dict(dict, entity->unexpandedValue);
  xmlFree(entity);
}

}  // namespace quorle

namespace {

using quorle::free_entity;

void free_entity_payload(void *payload, xmlChar *) { free_entity(static_cast<xmlEntityPtr>(payload)); }

xmlEntityPtr create_entity(xmlDictPtr dict, const xmlChar *name, int type, const xmlChar *ExternalID,
                           const xmlChar *SystemID, const xmlChar *content) {
  auto *ret = static_cast<xmlEntityPtr>(xmlMalloc(sizeof(xmlEntity)));
  if (ret == nullptr) {
    quorle::err_memory(XML_FROM_TREE, "xmlCreateEntity: malloc failed");
    return nullptr;
  }
  memset(ret, 0, sizeof(*ret));
  ret->type = XML_ENTITY_DECL;
  ret->entityType = static_cast<xmlEntityType>(type);
  ret->name = own_text(dict, name);
  ret->ExternalID = own_text(dict, ExternalID);
  ret->SystemID = own_text(dict, SystemID);
  bool failed = ret->name == nullptr || (ExternalID != nullptr && ret->ExternalID == nullptr) ||
                (SystemID != nullptr && ret->SystemID == nullptr);
  if (content != nullptr) {
    ret->contentLength = xmlStrlen(content);
    if (dict != nullptr && ret->contentLength < INTERNED_CONTENT_LIMIT)
      ret->content = const_cast<xmlChar *>(xmlDictLookup(dict, content, ret->contentLength));
    else ret->content = xmlStrndup(content, ret->contentLength);
    failed = failed || ret->content == nullptr;
  }
  if (failed) {
    free_unless_dict(dict, ret->name);
    free_unless_dict(dict, ret->ExternalID);
    free_unless_dict(dict, ret->SystemID);
    free_unless_dict(dict, ret->content);
    xmlFree(ret);
    quorle::err_memory(XML_FROM_TREE, "xmlCreateEntity: malloc failed");
    return nullptr;
  }
  return ret;
}

xmlEntityPtr add_entity(xmlDtdPtr dtd, const xmlChar *name, int type, const xmlChar *ExternalID,
                        const xmlChar *SystemID, const xmlChar *content) {
  if (name == nullptr || dtd == nullptr) return nullptr;
  xmlDictPtr dict = dict_of(dtd->doc);
  void **table;
  switch (type) {
    case XML_INTERNAL_GENERAL_ENTITY:
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
    case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY: table = &dtd->entityTable; break;
    case XML_INTERNAL_PARAMETER_ENTITY:
    case XML_EXTERNAL_PARAMETER_ENTITY: table = &dtd->paramEntityTable; break;
    default: return nullptr;
  }
  if (*table == nullptr) {
    *table = xmlHashCreateDict(0, dict);
    if (*table == nullptr) return nullptr;
  }
  xmlEntityPtr ret = create_entity(dict, name, type, ExternalID, SystemID, content);
  if (ret == nullptr) return nullptr;
  ret->doc = dtd->doc;
  if (xmlHashAddEntry(static_cast<xmlHashTablePtr>(*table), name, ret) != 0) {
    free_entity(ret);
    return nullptr;
  }
  ret->parent = dtd;
  ret->doc = dtd->doc;
  if (dtd->last == nullptr) {
    dtd->children = dtd->last = reinterpret_cast<xmlNodePtr>(ret);
  } else {
    dtd->last->next = reinterpret_cast<xmlNodePtr>(ret);
    ret->prev = dtd->last;
    dtd->last = reinterpret_cast<xmlNodePtr>(ret);
  }
  return ret;
}

xmlEntityPtr lookup(void *table, const xmlChar *name) {
  return table != nullptr ? static_cast<xmlEntityPtr>(xmlHashLookup(static_cast<xmlHashTablePtr>(table), name))
                          : nullptr;
}

// Output of the escapers: a block that grows through xmlRealloc with every size checked.
struct Out {
  xmlChar *buf = nullptr;
  size_t size = 0;
  size_t used = 0;

  bool start() {
    buf = static_cast<xmlChar *>(xmlMalloc(ESCAPE_FIRST_SIZE));
    size = ESCAPE_FIRST_SIZE;
    return buf != nullptr;
  }
  // Doubles while fewer than `margin` bytes remain free.
  bool ensure(size_t margin) {
    while (used + margin > size) {
      if (size > SIZE_MAX / 2 || size * 2 > INT32_MAX) return false;
      auto *bigger = static_cast<xmlChar *>(xmlRealloc(buf, size * 2));
      if (bigger == nullptr) return false;
      buf = bigger;
      size *= 2;
    }
    return true;
  }
  void put(const char *s) {
    size_t n = strlen(s);
    memcpy(buf + used, s, n);
    used += n;
  }
  void put(xmlChar c) { buf[used++] = c; }
};

constexpr bool is_xml_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void mark_latin1(xmlDocPtr doc) {
  if (doc != nullptr && doc->encoding == nullptr) doc->encoding = xmlStrdup(BAD_CAST "ISO-8859-1");
}

}  // namespace

extern "C" {

const xmlEntity xmlEntityLt = predefined(lt_name, lt_text);
const xmlEntity xmlEntityGt = predefined(gt_name, gt_text);
const xmlEntity xmlEntityAmp = predefined(amp_name, amp_text);
const xmlEntity xmlEntityApos = predefined(apos_name, apos_text);
const xmlEntity xmlEntityQuot = predefined(quot_name, quot_text);

xmlEntityPtr xmlGetPredefinedEntity(const xmlChar *name) {
  if (name == nullptr) return nullptr;
  const xmlEntity *candidate = nullptr;
  switch (name[0]) {
    case 'l': candidate = &xmlEntityLt; break;
    case 'g': candidate = &xmlEntityGt; break;
    case 'a': candidate = xmlStrEqual(name, BAD_CAST "amp") ? &xmlEntityAmp : &xmlEntityApos; break;
    case 'q': candidate = &xmlEntityQuot; break;
    default: return nullptr;
  }
  // Callers treat predefined records as read-only.
  return xmlStrEqual(name, candidate->name) ? const_cast<xmlEntityPtr>(candidate) : nullptr;
}

xmlEntityPtr xmlAddDtdEntity(xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *ExternalID,
                             const xmlChar *SystemID, const xmlChar *content) {
  if (doc == nullptr) {
    tree_error(XML_DTD_UNKNOWN_ENTITY, "xmlAddDtdEntity: document is NULL");
    return nullptr;
  }
  if (doc->externalSubset == nullptr) {
    tree_error(XML_DTD_NO_DTD, "xmlAddDtdEntity: document without external subset");
    return nullptr;
  }
  return add_entity(doc->externalSubset, name, type, ExternalID, SystemID, content);
}

xmlEntityPtr xmlAddDocEntity(xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *ExternalID,
                             const xmlChar *SystemID, const xmlChar *content) {
  if (doc == nullptr) {
    tree_error(XML_DTD_UNKNOWN_ENTITY, "xmlAddDocEntity: document is NULL");
    return nullptr;
  }
  if (doc->internalSubset == nullptr) {
    tree_error(XML_DTD_NO_DTD, "xmlAddDocEntity: document without internal subset");
    return nullptr;
  }
  return add_entity(doc->internalSubset, name, type, ExternalID, SystemID, content);
}

xmlEntityPtr xmlNewEntity(xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *ExternalID,
                          const xmlChar *SystemID, const xmlChar *content) {
  if (doc != nullptr && doc->internalSubset != nullptr)
    return xmlAddDocEntity(doc, name, type, ExternalID, SystemID, content);
  if (name == nullptr) return nullptr;
  xmlEntityPtr ret = create_entity(dict_of(doc), name, type, ExternalID, SystemID, content);
  if (ret != nullptr) ret->doc = doc;
  return ret;
}

xmlEntityPtr xmlGetDocEntity(const xmlDoc *doc, const xmlChar *name) {
  if (doc != nullptr) {
    if (doc->internalSubset != nullptr)
      if (xmlEntityPtr e = lookup(doc->internalSubset->entityTable, name)) return e;
    if (doc->standalone != 1 && doc->externalSubset != nullptr)
      if (xmlEntityPtr e = lookup(doc->externalSubset->entityTable, name)) return e;
  }
  return xmlGetPredefinedEntity(name);
}

xmlEntityPtr xmlGetDtdEntity(xmlDocPtr doc, const xmlChar *name) {
  if (doc == nullptr || doc->externalSubset == nullptr) return nullptr;
  return lookup(doc->externalSubset->entityTable, name);
}

xmlEntityPtr xmlGetParameterEntity(xmlDocPtr doc, const xmlChar *name) {
  if (doc == nullptr) return nullptr;
  if (doc->internalSubset != nullptr)
    if (xmlEntityPtr e = lookup(doc->internalSubset->paramEntityTable, name)) return e;
  if (doc->externalSubset != nullptr) return lookup(doc->externalSubset->paramEntityTable, name);
  return nullptr;
}

xmlEntitiesTablePtr xmlCreateEntitiesTable(void) { return xmlHashCreate(0); }

void xmlFreeEntitiesTable(xmlEntitiesTablePtr table) { xmlHashFree(table, free_entity_payload); }

static void *copy_entity(void *payload, xmlChar *) {
  auto *ent = static_cast<xmlEntityPtr>(payload);
  auto *cur = static_cast<xmlEntityPtr>(xmlMalloc(sizeof(xmlEntity)));
  if (cur == nullptr) {
    quorle::err_memory(XML_FROM_TREE, "xmlCopyEntity:: malloc failed");
    return nullptr;
  }
  memset(cur, 0, sizeof(*cur));
  cur->type = XML_ENTITY_DECL;
  cur->entityType = ent->entityType;
  cur->name = xmlStrdup(ent->name);
  cur->ExternalID = xmlStrdup(ent->ExternalID);
  cur->SystemID = xmlStrdup(ent->SystemID);
  cur->content = xmlStrdup(ent->content);
  cur->unexpandedValue = xmlStrdup(ent->unexpandedValue);
  cur->URI = xmlStrdup(ent->URI);
  if (cur->name == nullptr || (ent->ExternalID != nullptr && cur->ExternalID == nullptr) ||
      (ent->SystemID != nullptr && cur->SystemID == nullptr) || (ent->content != nullptr && cur->content == nullptr) ||
      (ent->unexpandedValue != nullptr && cur->unexpandedValue == nullptr) ||
      (ent->URI != nullptr && cur->URI == nullptr)) {
    free_entity(cur);
    quorle::err_memory(XML_FROM_TREE, "xmlCopyEntity:: malloc failed");
    return nullptr;
  }
  return cur;
}

xmlEntitiesTablePtr xmlCopyEntitiesTable(xmlEntitiesTablePtr table) {
  xmlEntitiesTablePtr copy = xmlHashCopy(table, copy_entity);
  // A copy that could not take every entity is no copy.
  if (copy != nullptr && xmlHashSize(copy) != xmlHashSize(table)) {
    xmlFreeEntitiesTable(copy);
    return nullptr;
  }
  return copy;
}

static void dump_entity_content(xmlBufferPtr buf, const xmlChar *content) {
  if (buf->scheme == XML_BUFFER_ALLOC_IMMUTABLE) return;
  if (xmlStrchr(content, '%') == nullptr) {
    xmlBufferWriteQuotedString(buf, content);
    return;
  }
  xmlBufferCCat(buf, "\"");
  const xmlChar *base = content;
  const xmlChar *cur = content;
  for (; *cur != 0; cur++) {
    const char *replacement = *cur == '"' ? "&quot;" : *cur == '%' ? "&#x25;" : nullptr;
    if (replacement == nullptr) continue;
    if (cur != base) xmlBufferAdd(buf, base, static_cast<int>(cur - base));
    xmlBufferAdd(buf, BAD_CAST replacement, static_cast<int>(strlen(replacement)));
    base = cur + 1;
  }
  if (cur != base) xmlBufferAdd(buf, base, static_cast<int>(cur - base));
  xmlBufferCCat(buf, "\"");
}

void xmlDumpEntityDecl(xmlBufferPtr buf, xmlEntityPtr ent) {
  if (buf == nullptr || ent == nullptr) return;
  switch (ent->entityType) {
    case XML_INTERNAL_GENERAL_ENTITY:
    case XML_INTERNAL_PARAMETER_ENTITY:
      xmlBufferWriteChar(buf, ent->entityType == XML_INTERNAL_GENERAL_ENTITY ? "<!ENTITY " : "<!ENTITY % ");
      xmlBufferWriteCHAR(buf, ent->name);
      xmlBufferWriteChar(buf, " ");
      if (ent->unexpandedValue != nullptr) xmlBufferWriteQuotedString(buf, ent->unexpandedValue);
      else if (ent->content != nullptr) dump_entity_content(buf, ent->content);
      xmlBufferWriteChar(buf, ">\n");
      break;
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
    case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
    case XML_EXTERNAL_PARAMETER_ENTITY:
      xmlBufferWriteChar(buf, ent->entityType == XML_EXTERNAL_PARAMETER_ENTITY ? "<!ENTITY % " : "<!ENTITY ");
      xmlBufferWriteCHAR(buf, ent->name);
      if (ent->ExternalID != nullptr) {
        xmlBufferWriteChar(buf, " PUBLIC ");
        xmlBufferWriteQuotedString(buf, ent->ExternalID);
        xmlBufferWriteChar(buf, " ");
      } else {
        xmlBufferWriteChar(buf, " SYSTEM ");
      }
      xmlBufferWriteQuotedString(buf, ent->SystemID);
      if (ent->entityType == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY && ent->content != nullptr) {
        xmlBufferWriteChar(buf, " NDATA ");
        xmlBufferWriteCHAR(buf, ent->unexpandedValue != nullptr ? ent->unexpandedValue : ent->content);
      }
      xmlBufferWriteChar(buf, ">\n");
      break;
    default: tree_error(XML_DTD_UNKNOWN_ENTITY_TYPE, "xmlDumpEntitiesDecl: internal: unknown type entity type");
  }
}

static void dump_entity_payload(void *payload, void *data, xmlChar *) {
  xmlDumpEntityDecl(static_cast<xmlBufferPtr>(data), static_cast<xmlEntityPtr>(payload));
}

void xmlDumpEntitiesTable(xmlBufferPtr buf, xmlEntitiesTablePtr table) { xmlHashScan(table, dump_entity_payload, buf); }

xmlChar *xmlEncodeEntitiesReentrant(xmlDocPtr doc, const xmlChar *input) {
  if (input == nullptr) return nullptr;
  bool html = doc != nullptr && doc->type == XML_HTML_DOCUMENT_NODE;
  Out out;
  if (!out.start()) {
    quorle::err_memory(XML_FROM_TREE, "xmlEncodeEntitiesReentrant: malloc failed");
    return nullptr;
  }
  char ref[16];
  for (const xmlChar *cur = input; *cur != 0;) {
    if (!out.ensure(ENCODE_MARGIN)) {
      quorle::err_memory(XML_FROM_TREE, "xmlEncodeEntitiesReentrant: realloc failed");
      xmlFree(out.buf);
      return nullptr;
    }
    xmlChar c = *cur;
    if (c == '<') {
      out.put("&lt;");
    } else if (c == '>') {
      out.put("&gt;");
    } else if (c == '&') {
      out.put("&amp;");
    } else if ((c >= 0x20 && c < 0x80) || c == '\n' || c == '\t' || (html && c == '\r')) {
      out.put(c);
    } else if (c >= 0x80) {
      if ((doc != nullptr && doc->encoding != nullptr) || html) {
        out.put(c);
      } else if (c < 0xC0) {
        tree_error(XML_CHECK_NOT_UTF8, "xmlEncodeEntitiesReentrant : input not UTF-8");
        mark_latin1(doc);
        snprintf(ref, sizeof(ref), "&#%d;", c);
        out.put(ref);
      } else {
        int len = c <= 0xDF ? 2 : c <= 0xEF ? 3 : c <= 0xF7 ? 4 : 0;
        uint32_t value = len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        // A sequence counts only when every trailing byte is a continuation byte (one that is cut
        // short is not UTF-8); this also stops the decoder at the terminator.
        for (int i = 1; i < len; i++) {
          if ((cur[i] & 0xC0) != 0x80) {
            len = 0;
            break;
          }
          value = (value << 6) | (cur[i] & 0x3Fu);
        }
        bool truncated = len == 0 && c <= 0xF7;
        if (truncated) {
          tree_error(XML_CHECK_NOT_UTF8, "xmlEncodeEntitiesReentrant : input not UTF-8");
          mark_latin1(doc);
          snprintf(ref, sizeof(ref), "&#%d;", c);
          out.put(ref);
        } else if (len == 0 || !is_xml_char(value)) {
          tree_error(XML_ERR_INVALID_CHAR, "xmlEncodeEntitiesReentrant : char out of range\n");
          mark_latin1(doc);
          snprintf(ref, sizeof(ref), "&#%d;", c);
          out.put(ref);
        } else {
          snprintf(ref, sizeof(ref), "&#x%X;", value);
          out.put(ref);
          cur += len;
          continue;
        }
      }
    } else if (c == '\r') {
      out.put("&#13;");
    }
    cur++;
  }
  out.buf[out.used] = 0;
  return out.buf;
}

xmlChar *xmlEncodeSpecialChars(const xmlDoc * /*doc: not consulted*/, const xmlChar *input) {
  if (input == nullptr) return nullptr;
  Out out;
  if (!out.start()) {
    quorle::err_memory(XML_FROM_TREE, "xmlEncodeSpecialChars: malloc failed");
    return nullptr;
  }
  for (const xmlChar *cur = input; *cur != 0; cur++) {
    if (!out.ensure(SPECIAL_MARGIN)) {
      quorle::err_memory(XML_FROM_TREE, nullptr);
      xmlFree(out.buf);
      return nullptr;
    }
    switch (*cur) {
      case '<': out.put("&lt;"); break;
      case '>': out.put("&gt;"); break;
      case '&': out.put("&amp;"); break;
      case '"': out.put("&quot;"); break;
      case '\r': out.put("&#13;"); break;
      default: out.put(*cur);
    }
  }
  out.buf[out.used] = 0;
  return out.buf;
}

}  // extern "C"

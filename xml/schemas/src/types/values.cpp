// Values of built-in datatypes: construction, chaining, access, copying and freeing.
#include <cstring>

#include "quorle/memory.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Makes, copies and frees value records, which may be chained through next. A string kind's text
// lies either right behind the record in the same block, as newStringValue places it, or in a
// block of its own that the value owns; freeOne tells the two apart by address. Values too simple
// to own memory can be copied byte for byte, and so can those with inline text once the pointer is
// reset, which selfContainedSize and copySelfContained do as a pair. xmlSchemaCopyValue handles
// whole chains and gives each copy its own strings.
bool ownsString(int t) {
  return isStringKind(t) || isListKind(t) || t == XML_SCHEMAS_HEXBINARY || t == XML_SCHEMAS_BASE64BINARY;
}

// Frees this value alone and ignores next; xmlSchemaFreeValue walks the chain.
void freeOne(xmlSchemaValPtr v) {
  if (ownsString(v->type)) {
    // hexBinary and base64Binary keep their digits in the same place as the string kinds; a string
    // kept in the value's own block goes with it.
    xmlChar *str = v->type == XML_SCHEMAS_HEXBINARY || v->type == XML_SCHEMAS_BASE64BINARY ? v->value.hex.str
                                                                                        : v->value.str;
    if (str != reinterpret_cast<xmlChar *>(v + 1)) xmlFree(str);
  } else if (v->type == XML_SCHEMAS_QNAME || v->type == XML_SCHEMAS_NOTATION) {
    xmlFree(v->value.qname.uri);
    xmlFree(v->value.qname.name);
  }
  xmlFree(v);
}

}  // namespace

// Zeroing matters: next and the string pointers start null, so a value can be freed before it is
// filled in.
xmlSchemaValPtr newValue(xmlSchemaValType type) {
  auto *v = static_cast<xmlSchemaValPtr>(xmlMalloc(sizeof(xmlSchemaVal)));
  if (v == nullptr) return nullptr;
  memset(v, 0, sizeof(*v));
  v->type = type;
  return v;
}

// One allocation for record and text. The text need not be terminated, but len bytes must be
// readable: for "abc" and len 3 the block is the record plus 4 bytes, the last being the added
// terminator.
xmlSchemaValPtr newStringValue(xmlSchemaValType type, const xmlChar *text, size_t len) {
  auto *v = static_cast<xmlSchemaValPtr>(xmlMalloc(sizeof(xmlSchemaVal) + len + 1));
  if (v == nullptr) return nullptr;
  memset(v, 0, sizeof(*v));
  v->type = type;
  v->value.str = reinterpret_cast<xmlChar *>(v + 1);
  memcpy(v->value.str, text, len);
  v->value.str[len] = 0;
  return v;
}

// The bytes needed for a flat copy, or 0 when the value is chained or points to memory outside its
// block. A boolean gives the record's size, an inline "abc" that plus 4.
size_t selfContainedSize(const xmlSchemaVal *v) {
  if (v->next != nullptr || v->type == XML_SCHEMAS_QNAME || v->type == XML_SCHEMAS_NOTATION) return 0;
  if (!ownsString(v->type)) return sizeof(*v);
  if (v->type == XML_SCHEMAS_HEXBINARY || v->type == XML_SCHEMAS_BASE64BINARY ||
      v->value.str != reinterpret_cast<const xmlChar *>(v + 1))
    return 0;
  return sizeof(*v) + strlen(reinterpret_cast<const char *>(v->value.str)) + 1;
}

// The size must be a nonzero result of selfContainedSize for v, and room must hold that many
// bytes, aligned for the record.
xmlSchemaValPtr copySelfContained(const xmlSchemaVal *v, size_t size, void *room) {
  auto *copy = static_cast<xmlSchemaValPtr>(memcpy(room, v, size));
  // After the memcpy the pointer still refers to the source's text; it is turned to the copy's
  // own.
  if (size > sizeof(*v)) copy->value.str = reinterpret_cast<xmlChar *>(copy + 1);
  return copy;
}

// A shallow copy: string pointers are still those of v, so the caller must replace or clear them
// before the copy may be freed.
xmlSchemaValPtr dupValue(const xmlSchemaVal *v) {
  xmlSchemaValPtr copy = newValue(v->type);
  if (copy == nullptr) return nullptr;
  memcpy(copy, v, sizeof(*v));
  // Otherwise freeing the copy as a chain would free the source's successors too.
  copy->next = nullptr;
  return copy;
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

// Takes over the string without copying it, so it must come from the XML allocator. When null is
// returned, the caller still owns it.
xmlSchemaValPtr xmlSchemaNewStringValue(xmlSchemaValType type, const xmlChar *value) {
  if (type != XML_SCHEMAS_STRING) return nullptr;
  xmlSchemaValPtr v = newValue(type);
  if (v == nullptr) return nullptr;
  v->value.str = const_cast<xmlChar *>(value);
  return v;
}

// Takes over both strings, as above. The namespace comes first here, while
// xmlSchemaNewNOTATIONValue takes the name first.
xmlSchemaValPtr xmlSchemaNewQNameValue(const xmlChar *namespaceName, const xmlChar *localName) {
  xmlSchemaValPtr v = newValue(XML_SCHEMAS_QNAME);
  if (v == nullptr) return nullptr;
  v->value.qname.name = const_cast<xmlChar *>(localName);
  v->value.qname.uri = const_cast<xmlChar *>(namespaceName);
  return v;
}

xmlSchemaValPtr xmlSchemaNewNOTATIONValue(const xmlChar *name, const xmlChar *ns) {
  xmlSchemaValPtr v = newValue(XML_SCHEMAS_NOTATION);
  if (v == nullptr) return nullptr;
  v->value.qname.name = const_cast<xmlChar *>(name);
  v->value.qname.uri = const_cast<xmlChar *>(ns);
  return v;
}

// Overwrites prev's link without following it, so prev should be the last value of its chain.
int xmlSchemaValueAppend(xmlSchemaValPtr prev, xmlSchemaValPtr cur) {
  if (prev == nullptr || cur == nullptr) return -1;
  prev->next = cur;
  return 0;
}

xmlSchemaValPtr xmlSchemaValueGetNext(xmlSchemaValPtr cur) { return cur != nullptr ? cur->next : nullptr; }

// The result still belongs to the value and lasts no longer than it.
const xmlChar *xmlSchemaValueGetAsString(xmlSchemaValPtr val) {
  if (val == nullptr || !isStringKind(val->type)) return nullptr;
  return val->value.str;
}

// 0 stands for false and also for null or a value of another type; check the type first where that
// matters.
int xmlSchemaValueGetAsBoolean(xmlSchemaValPtr val) {
  if (val == nullptr || val->type != XML_SCHEMAS_BOOLEAN) return 0;
  return val->value.b;
}

xmlSchemaValType xmlSchemaGetValType(xmlSchemaValPtr val) { return val != nullptr ? val->type : XML_SCHEMAS_UNKNOWN; }

// All or nothing: one list or anyType value, or one failed allocation, frees the copies made so
// far and gives null. A null input also gives null.
xmlSchemaValPtr xmlSchemaCopyValue(xmlSchemaValPtr val) {
  xmlSchemaValPtr head = nullptr;
  xmlSchemaValPtr tail = nullptr;
  for (const xmlSchemaVal *cur = val; cur != nullptr; cur = cur->next) {
    if (cur->type == XML_SCHEMAS_ANYTYPE || isListKind(cur->type)) {
      xmlSchemaFreeValue(head);
      return nullptr;
    }
    xmlSchemaValPtr copy = dupValue(cur);
    if (copy == nullptr) {
      xmlSchemaFreeValue(head);
      return nullptr;
    }
    bool ok = true;
    if (cur->type == XML_SCHEMAS_HEXBINARY || cur->type == XML_SCHEMAS_BASE64BINARY) {
      if (cur->value.hex.str != nullptr) {
        // Even text stored inline in the source gets a separate block here, which freeOne then
        // frees by itself.
        copy->value.hex.str = xmlStrdup(cur->value.hex.str);
        ok = copy->value.hex.str != nullptr;
      }
    } else if (isStringKind(cur->type)) {
      if (cur->value.str != nullptr) {
        copy->value.str = xmlStrdup(cur->value.str);
        ok = copy->value.str != nullptr;
      }
    } else if (cur->type == XML_SCHEMAS_QNAME || cur->type == XML_SCHEMAS_NOTATION) {
      // Both are cleared first, so that if duplicating the name fails, freeOne does not free the
      // source's strings.
      copy->value.qname.name = nullptr;
      copy->value.qname.uri = nullptr;
      if (cur->value.qname.name != nullptr) {
        copy->value.qname.name = xmlStrdup(cur->value.qname.name);
        ok = copy->value.qname.name != nullptr;
      }
      if (ok && cur->value.qname.uri != nullptr) {
        copy->value.qname.uri = xmlStrdup(cur->value.qname.uri);
        ok = copy->value.qname.uri != nullptr;
      }
    }
    if (!ok) {
      // The copy holds only what was duplicated so far: clear the rest before freeing it.
      if (cur->type != XML_SCHEMAS_QNAME && cur->type != XML_SCHEMAS_NOTATION) copy->value.str = nullptr;
      freeOne(copy);
      xmlSchemaFreeValue(head);
      return nullptr;
    }
    if (tail == nullptr) head = copy;
    else tail->next = copy;
    tail = copy;
  }
  return head;
}

// Frees the value and all that follow it; next is read before its record goes.
void xmlSchemaFreeValue(xmlSchemaValPtr val) {
  while (val != nullptr) {
    xmlSchemaValPtr next = val->next;
    freeOne(val);
    val = next;
  }
}

}  // extern "C"

// The lexical checker of built-in types: white-space normalisation by type, the string and name
// types with their side effects on the document (IDs, references, entity and notation uses), the
// list types, and the dispatch to the number, binary and date branches.
#include <cstring>

#include "quorle/entities.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/valid.h"
#include "types/lexical_internal.h"
#include "uri_internal.h"

namespace quorle::schemas {

namespace {

// Frees its string on every way out of the checker.
class OwnedText {
 public:
  explicit OwnedText(xmlChar *s = nullptr) : s_(s) {}
  ~OwnedText() {
    if (s_ != nullptr) xmlFree(s_);
  }
  OwnedText(const OwnedText &) = delete;
  OwnedText &operator=(const OwnedText &) = delete;
  xmlChar *get() const { return s_; }
  void reset(xmlChar *s) {
    xmlFree(s_);
    s_ = s;
  }

 private:
  xmlChar *s_;
};

// The normalised form of a checked text, written in scratch room when it fits, so that checking a
// value that is not kept allocates nothing.
class NormalisedText {
 public:
  NormalisedText() = default;
  NormalisedText(const NormalisedText &) = delete;
  NormalisedText &operator=(const NormalisedText &) = delete;
  // The text to check: the normalised copy, or the text itself when out of memory.
  const xmlChar *collapse(const xmlChar *text) {
    xmlChar *out = room(text);
    if (out == nullptr) return text;
    collapseInto(text, out);
    return out;
  }
  const xmlChar *replace(const xmlChar *text) {
    xmlChar *out = room(text);
    if (out == nullptr) return text;
    replaceInto(text, out);
    return out;
  }

 private:
  static constexpr size_t kScratch = 256;
  xmlChar *room(const xmlChar *text) {
    // A text may be normalised again from this very room: the result never grows.
    const size_t len = strlen(reinterpret_cast<const char *>(text));
    if (len < kScratch) return scratch_;
    if (text == heap_.get()) return heap_.get();
    heap_.reset(static_cast<xmlChar *>(xmlMallocAtomic(len + 1)));
    return heap_.get();
  }
  xmlChar scratch_[kScratch];
  OwnedText heap_;
};

xmlAttrPtr asAttribute(xmlNodePtr node) {
  return node != nullptr && node->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlAttrPtr>(node) : nullptr;
}

// A value of a string kind holding a copy of the text; -1 when out of memory. A lent record holds
// the checked text itself, where the check did not normalise it into room of its own.
int stringValue(xmlSchemaValType kind, const xmlChar *text, const ValueOut &val, const xmlChar *checked) {
  if (val.lent() && text == checked) {
    xmlSchemaValPtr v = val.make(kind);
    v->value.str = const_cast<xmlChar *>(text);
    val.set(v);
    return 0;
  }
  xmlSchemaValPtr v = newStringValue(kind, text, strlen(reinterpret_cast<const char *>(text)));
  if (v == nullptr) return -1;
  val.set(v);
  return 0;
}

// Splits at runs of blanks and checks each item against the item type: the count, or -1. Items
// are ended in a scratch copy of their own; only one longer than the scratch room is allocated.
int checkListItems(xmlSchemaTypePtr itemType, const xmlChar *text, xmlNodePtr node) {
  constexpr size_t kScratch = 256;
  xmlChar scratch[kScratch];
  int count = 0;
  for (const xmlChar *p = text;;) {
    while (isBlank(*p)) p++;
    if (*p == 0) break;
    const xmlChar *start = p;
    while (*p != 0 && !isBlank(*p)) p++;
    const size_t len = static_cast<size_t>(p - start);
    OwnedText large(len < kScratch ? nullptr : xmlStrndup(start, static_cast<int>(len)));
    xmlChar *item = len < kScratch ? scratch : large.get();
    if (item == nullptr) return -1;
    if (item == scratch) {
      memcpy(scratch, start, len);
      scratch[len] = 0;
    }
    if (xmlSchemaValPredefTypeNode(itemType, item, nullptr, node) != 0) return -1;
    count++;
  }
  return count;
}

int checkQName(xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val, xmlNodePtr node) {
  int ret = xmlValidateQName(text, 1);
  if (ret != 0) return ret;
  xmlChar *uri = nullptr;
  xmlChar *local = nullptr;
  if (node != nullptr) {
    xmlChar *prefix = nullptr;
    local = xmlSplitQName2(text, &prefix);
    xmlNsPtr ns = xmlSearchNs(node->doc, node, prefix);
    if (ns == nullptr && prefix != nullptr) {
      xmlFree(prefix);
      xmlFree(local);
      return 1;
    }
    xmlFree(prefix);
    if (ns != nullptr && ns->href != nullptr) {
      uri = xmlStrdup(ns->href);
      if (uri == nullptr) {
        xmlFree(local);
        return -1;
      }
    }
  }
  if (val == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    return 0;
  }
  if (local == nullptr) local = xmlStrdup(text);
  xmlSchemaValPtr v = local != nullptr ? newValue(static_cast<xmlSchemaValType>(type->builtInType)) : nullptr;
  if (v == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    return -1;
  }
  v->value.qname.name = local;
  v->value.qname.uri = uri;
  *val = v;
  return 0;
}

int checkNotation(xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val, xmlNodePtr node) {
  int ret = xmlValidateQName(text, 1);
  if (ret != 0) return ret;
  xmlChar *uri = nullptr;
  xmlChar *local = nullptr;
  if (node != nullptr) {
    xmlChar *prefix = nullptr;
    local = xmlSplitQName2(text, &prefix);
    if (prefix != nullptr) {
      xmlNsPtr ns = xmlSearchNs(node->doc, node, prefix);
      xmlFree(prefix);
      if (ns == nullptr) {
        xmlFree(local);
        return 1;
      }
      uri = ns->href != nullptr ? xmlStrdup(ns->href) : nullptr;
    }
  }
  if (node == nullptr || node->doc == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    return 3;
  }
  if (xmlValidateNotationUse(nullptr, node->doc, text) != 1) {
    xmlFree(local);
    xmlFree(uri);
    return 1;
  }
  if (val == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    return 0;
  }
  if (local == nullptr) local = xmlStrdup(text);
  xmlSchemaValPtr v = local != nullptr ? newValue(static_cast<xmlSchemaValType>(type->builtInType)) : nullptr;
  if (v == nullptr) {
    xmlFree(local);
    xmlFree(uri);
    return -1;
  }
  v->value.qname.name = local;
  v->value.qname.uri = uri;
  *val = v;
  return 0;
}

// The stripped form of a name for the document's tables (the text itself when nothing is stripped).
void withStripped(const xmlChar *text, OwnedText &holder, const xmlChar **out) {
  holder.reset(strip(text));
  *out = holder.get() != nullptr ? holder.get() : text;
}

bool isAsciiLetter(xmlChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(xmlChar c) { return c >= '0' && c <= '9'; }

// The datatype's own pattern, [a-zA-Z]{1,8}(-[a-zA-Z0-9]{1,8})*: a primary tag of up to eight letters
// (three-letter codes and longer ones too), then subtags of up to eight letters or digits.
bool isLanguage(const xmlChar *text) {
  constexpr int kMaxSubtag = 8;
  const xmlChar *cur = text;
  bool primary = true;
  for (;;) {
    int n = 0;
    while (n < kMaxSubtag && (isAsciiLetter(cur[n]) || (!primary && isAsciiDigit(cur[n])))) n++;
    if (n == 0) return false;
    cur += n;
    if (*cur == 0) return true;
    if (*cur != '-') return false;
    cur++;
    primary = false;
  }
}

int checkEntity(const xmlChar *text, xmlSchemaValPtr *val, xmlNodePtr node) {
  if (node == nullptr || node->doc == nullptr) return 3;
  int ret = xmlValidateNCName(text, 1);
  if (ret != 0) return ret;
  OwnedText stripped;
  const xmlChar *name = nullptr;
  withStripped(text, stripped, &name);
  xmlEntityPtr ent = xmlGetDocEntity(node->doc, name);
  if (ent == nullptr || ent->entityType != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) return 4;
  if (val != nullptr) unimplemented(__LINE__);
  if (xmlAttrPtr attr = asAttribute(node)) attr->attrType = XML_ATTRIBUTE_ENTITY;
  return 0;
}

// noNorm: the text is checked as the caller normalised it, and a string kind makes the value asked
// for; otherwise the text is normalised by its type first, and a plain string makes no value.
int check(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val, xmlNodePtr node, bool noNorm,
          xmlSchemaVal *record = nullptr) {
  if (type == nullptr) return -1;
  if (val != nullptr) *val = nullptr;
  const xmlChar *text = value != nullptr ? value : reinterpret_cast<const xmlChar *>("");
  const xmlChar *const checked = text;
  const ValueOut out(val, record);
  const auto kind = static_cast<xmlSchemaValType>(type->builtInType);
  NormalisedText normalised;
  if (!noNorm && kind != XML_SCHEMAS_STRING && kind != XML_SCHEMAS_ANYTYPE && kind != XML_SCHEMAS_ANYSIMPLETYPE)
    text = kind == XML_SCHEMAS_NORMSTRING ? normalised.replace(text) : normalised.collapse(text);
  switch (kind) {
    case XML_SCHEMAS_UNKNOWN: return -1;
    case XML_SCHEMAS_ANYTYPE:
    case XML_SCHEMAS_ANYSIMPLETYPE:
    case XML_SCHEMAS_STRING:
      if (noNorm && val != nullptr)
        return stringValue(kind == XML_SCHEMAS_ANYTYPE ? XML_SCHEMAS_ANYSIMPLETYPE : kind, text, out, checked);
      return 0;
    case XML_SCHEMAS_NORMSTRING: return val != nullptr ? stringValue(kind, text, out, checked) : 0;
    case XML_SCHEMAS_TOKEN: return val != nullptr ? stringValue(kind, text, out, checked) : 0;
    case XML_SCHEMAS_LANGUAGE: {
      text = normalised.collapse(text);
      if (!isLanguage(text)) return 1;
      return val != nullptr ? stringValue(kind, text, out, checked) : 0;
    }
    case XML_SCHEMAS_NMTOKEN:
      if (xmlValidateNMToken(text, 1) != 0) return 1;
      return val != nullptr ? stringValue(kind, text, out, checked) : 0;
    case XML_SCHEMAS_NMTOKENS: {
      int count = checkListItems(static_cast<xmlSchemaTypePtr>(type->subtypes), text, node);
      return count > 0 ? 0 : 1;
    }
    case XML_SCHEMAS_NAME: {
      int ret = xmlValidateName(text, 1);
      if (ret != 0 || val == nullptr) return ret;
      const xmlChar *start = text;
      while (isBlank(*start)) start++;
      const xmlChar *end = start;
      while (*end != 0 && !isBlank(*end)) end++;
      xmlSchemaValPtr v = newValue(kind);
      if (v == nullptr) return -1;
      v->value.str = xmlStrndup(start, static_cast<int>(end - start));
      if (v->value.str == nullptr) {
        xmlFree(v);
        return -1;
      }
      *val = v;
      return 0;
    }
    case XML_SCHEMAS_QNAME: return checkQName(type, text, val, node);
    case XML_SCHEMAS_NCNAME: {
      int ret = xmlValidateNCName(text, 1);
      if (ret != 0 || val == nullptr) return ret;
      return stringValue(kind, text, out, checked);
    }
    case XML_SCHEMAS_ID: {
      int ret = xmlValidateNCName(text, 1);
      if (ret != 0) return ret;
      if (val != nullptr && stringValue(kind, text, out, checked) != 0) return -1;
      xmlAttrPtr attr = asAttribute(node);
      if (attr != nullptr && attr->attrType != XML_ATTRIBUTE_ID) {
        OwnedText stripped;
        const xmlChar *name = nullptr;
        withStripped(text, stripped, &name);
        if (xmlAddID(nullptr, node->doc, name, attr) == nullptr) return 2;
        attr->attrType = XML_ATTRIBUTE_ID;
      }
      return 0;
    }
    case XML_SCHEMAS_IDREF: {
      int ret = xmlValidateNCName(text, 1);
      if (ret != 0) return ret;
      if (val != nullptr && stringValue(kind, text, out, checked) != 0) return -1;
      if (xmlAttrPtr attr = asAttribute(node)) {
        OwnedText stripped;
        const xmlChar *name = nullptr;
        withStripped(text, stripped, &name);
        xmlAddRef(nullptr, node->doc, name, attr);
        attr->attrType = XML_ATTRIBUTE_IDREF;
      }
      return 0;
    }
    case XML_SCHEMAS_IDREFS: {
      int count = checkListItems(static_cast<xmlSchemaTypePtr>(type->subtypes), text, node);
      if (count < 0) return 2;
      if (xmlAttrPtr attr = asAttribute(node)) attr->attrType = XML_ATTRIBUTE_IDREFS;
      return 0;
    }
    case XML_SCHEMAS_ENTITY: return checkEntity(text, val, node);
    case XML_SCHEMAS_ENTITIES: {
      if (node == nullptr || node->doc == nullptr) return 3;
      int count = checkListItems(static_cast<xmlSchemaTypePtr>(type->subtypes), text, node);
      if (count <= 0) return 1;
      if (xmlAttrPtr attr = asAttribute(node)) attr->attrType = XML_ATTRIBUTE_ENTITIES;
      return 0;
    }
    case XML_SCHEMAS_NOTATION: return checkNotation(type, text, val, node);
    case XML_SCHEMAS_ANYURI: {
      if (*text != 0) {
        // Without normalisation by the entry point, the reference is still judged collapsed.
        if (noNorm) text = normalised.collapse(text);
        if (!uri_is_reference(reinterpret_cast<const char *>(text))) return 1;
      }
      return val != nullptr ? stringValue(kind, text, out, checked) : 0;
    }
    case XML_SCHEMAS_DECIMAL: return checkDecimal(text, out);
    case XML_SCHEMAS_INTEGER:
    case XML_SCHEMAS_NPINTEGER:
    case XML_SCHEMAS_NINTEGER:
    case XML_SCHEMAS_NNINTEGER:
    case XML_SCHEMAS_PINTEGER:
    case XML_SCHEMAS_INT:
    case XML_SCHEMAS_UINT:
    case XML_SCHEMAS_LONG:
    case XML_SCHEMAS_ULONG:
    case XML_SCHEMAS_SHORT:
    case XML_SCHEMAS_USHORT:
    case XML_SCHEMAS_BYTE:
    case XML_SCHEMAS_UBYTE: return checkInteger(kind, text, out);
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE: return checkFloat(kind, text, out);
    case XML_SCHEMAS_BOOLEAN: return checkBoolean(text, out);
    case XML_SCHEMAS_DURATION: return checkDuration(text, out);
    case XML_SCHEMAS_TIME:
    case XML_SCHEMAS_GDAY:
    case XML_SCHEMAS_GMONTH:
    case XML_SCHEMAS_GMONTHDAY:
    case XML_SCHEMAS_GYEAR:
    case XML_SCHEMAS_GYEARMONTH:
    case XML_SCHEMAS_DATE:
    case XML_SCHEMAS_DATETIME: return checkDate(kind, text, out);
    case XML_SCHEMAS_HEXBINARY: return checkHexBinary(text, val);
    case XML_SCHEMAS_BASE64BINARY: return checkBase64Binary(text, val);
  }
  return -1;
}

}  // namespace

int checkBuiltIn(xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val, xmlSchemaVal *record) {
  return check(type, text, val, nullptr, true, record);
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

int xmlSchemaValPredefTypeNode(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val, xmlNodePtr node) {
  xmlSchemaInitTypes();
  return check(type, value, val, node, false);
}

int xmlSchemaValPredefTypeNodeNoNorm(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val,
                                     xmlNodePtr node) {
  xmlSchemaInitTypes();
  return check(type, value, val, node, true);
}

int xmlSchemaValidatePredefinedType(xmlSchemaTypePtr type, const xmlChar *value, xmlSchemaValPtr *val) {
  return xmlSchemaValPredefTypeNode(type, value, val, nullptr);
}

}  // extern "C"

// Attribute values of schema documents. Every text a parser keeps is interned in the construction's
// dictionary, so the components never own their names.
#include "parse/attributes.h"

#include "model/parser_context.h"
#include "model/reporting.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

bool isSpace(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Digits between optional white space; false for anything else, an empty text or more than fits.
bool parseCount(const xmlChar *text, int *out) {
  // ' 12 ' gives 12, while '+5', '1 2' and the empty text give false. The output is written only
  // on success.
  const xmlChar *c = text;
  while (isSpace(*c)) c++;
  if (*c < '0' || *c > '9') return false;
  long long value = 0;
  for (; *c >= '0' && *c <= '9'; c++) {
    value = value * 10 + (*c - '0');
    // Testing the limit after each digit keeps the value from growing past ten times kUnbounded
    // plus nine, so it cannot overflow however long the text is.
    if (value > kUnbounded) return false;
  }
  while (isSpace(*c)) c++;
  if (*c != 0) return false;
  *out = static_cast<int>(value);
  return true;
}

// "%s, attribute '%s': MESSAGE.\n" with the owner's designation.
void attrError(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr element, xmlAttrPtr attr, const char *message) {
  // With no attribute to point at, the error is raised on the element instead.
  if (attr == nullptr) {
    customError(&ctxt->reporter, code, element, message, nullptr);
    return;
  }
  Text designation("Element '");
  const xmlNode *owner = attr->parent;
  designation
      .append(formatQName(owner != nullptr && owner->ns != nullptr ? owner->ns->href : nullptr,
                          owner != nullptr ? owner->name : nullptr))
      .append('\'');
  // The names from the document fill the two %s as arguments. The message becomes format text, so
  // a percent sign in it would have to be doubled.
  Text format("%s, attribute '%s': ");
  format.append(message).append(".\n");
  raise(&ctxt->reporter, XML_ERR_ERROR, code, reinterpret_cast<xmlNodePtr>(attr), format.c_str(), designation.x_str(),
        attr->name);
}

// The first flag found set decides. A type with none of them gives an empty text, not null, so the
// result can be appended without a test.
const char *varietyOf(const xmlSchemaType *type) {
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC) return "atomic type";
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) return "list type";
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) return "union type";
  return "";
}

}  // namespace

// Attributes that have a namespace are passed over: x:name is not found when name is asked for.
xmlAttrPtr getPropNode(xmlNodePtr element, const char *name) {
  if (element == nullptr) return nullptr;
  for (xmlAttrPtr attr = element->attributes; attr != nullptr; attr = attr->next)
    if (attr->ns == nullptr && xmlStrEqual(attr->name, BAD_CAST name)) return attr;
  return nullptr;
}

const xmlChar *getNodeContent(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlChar *text = xmlNodeGetContent(node);
  // Null content is interned as the empty text, so a null result means only that interning failed,
  // which is reported here. The text returned belongs to the dictionary, and callers must not free
  // it.
  const xmlChar *interned = xmlDictLookup(ctxt->dict, text != nullptr ? text : BAD_CAST "", -1);
  // The dictionary keeps its own copy, so the text can be freed at once.
  xmlFree(text);
  if (interned == nullptr) memoryError(&ctxt->reporter, "interning an attribute value", node);
  return interned;
}

// Null has two meanings here, an absent attribute or a failed interning. A caller that must tell
// them apart gets the node from getPropNode first, as parseWildcardNs does for namespace.
const xmlChar *getProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name) {
  xmlAttrPtr attr = getPropNode(element, name);
  return attr != nullptr ? getNodeContent(ctxt, reinterpret_cast<xmlNodePtr>(attr)) : nullptr;
}

// The error is placed on the element, as there is no attribute node to point at.
void missingAttrError(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr owner, const char *name) {
  Text designation("Element '");
  designation.append(formatQName(owner->ns != nullptr ? owner->ns->href : nullptr, owner->name)).append('\'');
  raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_S4S_ATTR_MISSING, owner,
        "%s: The attribute '%s' is required but missing.\n", designation.x_str(), BAD_CAST name);
}

void illegalAttrError(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr) {
  Text format = nodeDesignation(attr->parent);
  format.append("The attribute '%s' is not allowed.\n");
  // The name stays in a local variable because raise is given a pointer into it, which must remain
  // valid until the call returns.
  Text name = formatQName(attr->ns != nullptr ? attr->ns->href : nullptr, attr->name);
  raise(&ctxt->reporter, XML_ERR_ERROR, XML_SCHEMAP_S4S_ATTR_NOT_ALLOWED, reinterpret_cast<xmlNodePtr>(attr),
        format.c_str(), name.x_str());
}

// Picks one of three texts: the caller's message, one that names the type, or a plain one. The
// built texts hold a %s for the value only when the node is an attribute; for element content they
// have none, and null is passed. A caller's message always gets the value, so it may hold one %s.
void simpleTypeError(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr node, xmlSchemaTypePtr type,
                     const char *expected, const xmlChar *value, const char *message) {
  const bool isAttr = node != nullptr && node->type == XML_ATTRIBUTE_NODE;
  Text format = nodeDesignation(node);
  if (message != nullptr) {
    format.append(message).append(".\n");
    raise(&ctxt->reporter, XML_ERR_ERROR, code, node, format.c_str(), value);
    return;
  }
  if (type != nullptr) {
    format.append(isAttr ? "'%s' is not a valid value of " : "The character content is not a valid value of ");
    // Only a built-in or global type is named in the text; a local one is described by its variety
    // alone.
    const bool global = type->type == XML_SCHEMA_TYPE_BASIC || (type->flags & XML_SCHEMAS_TYPE_GLOBAL);
    format.append(global ? "the " : "the local ").append(varietyOf(type));
    if (global) {
      const bool builtIn = type->type == XML_SCHEMA_TYPE_BASIC;
      // A built-in type is written as xs: and its name, a global one by its qualified name. That
      // may include a namespace such as a%20b, which the loop below turns into a%%20b so that it
      // prints as a%20b.
      Text name = builtIn ? Text("xs:") : formatQName(type->targetNamespace, type->name);
      if (builtIn) name.append(type->name);
      format.append(" '");
      // The type's name comes from a document and is part of the format here.
      for (const char *c = name.c_str(); *c != 0; c++) format.append(*c).append(*c == '%' ? "%" : "");
      format.append("'.");
    }
  } else {
    format.append(isAttr ? "The value '%s' is not valid." : "The character content is not valid.");
  }
  // Expected enters the format without any doubling, so callers must pass text free of percent
  // signs.
  if (expected != nullptr) format.append(" Expected is '").append(expected).append("'.\n");
  else format.append("\n");
  raise(&ctxt->reporter, XML_ERR_ERROR, code, node, format.c_str(), isAttr ? value : nullptr);
}

// max is the highest count accepted, with -1 for no limit. Absent and invalid attributes both give
// 1, so the result alone does not show that an error was reported.
int getMinOccurs(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, int max, const char *expected) {
  xmlAttrPtr attr = getPropNode(element, "minOccurs");
  if (attr == nullptr) return 1;
  const xmlChar *value = getNodeContent(ctxt, reinterpret_cast<xmlNodePtr>(attr));
  int count = 0;
  if (value == nullptr || !parseCount(value, &count) || (max != -1 && count > max)) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, reinterpret_cast<xmlNodePtr>(attr), nullptr, expected,
                    value);
    return 1;
  }
  return count;
}

// min and max are the limits of an accepted count, and a max of -1 sets no upper one. The word
// 'unbounded' is accepted only when max is kUnbounded. With min 0 and max 1, both '2' and
// 'unbounded' are reported and give 1.
int getMaxOccurs(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, int min, int max, const char *expected) {
  xmlAttrPtr attr = getPropNode(element, "maxOccurs");
  if (attr == nullptr) return 1;
  const xmlChar *value = getNodeContent(ctxt, reinterpret_cast<xmlNodePtr>(attr));
  int count = 0;
  bool valid = value != nullptr;
  // The comparison is exact, so 'unbounded' with white space around it goes on to parseCount and
  // is refused there.
  if (valid && xmlStrEqual(value, BAD_CAST "unbounded")) {
    valid = max == kUnbounded;
    count = kUnbounded;
  } else if (valid) {
    valid = parseCount(value, &count) && count >= min && (max == -1 || count <= max);
  }
  if (!valid) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, reinterpret_cast<xmlNodePtr>(attr), nullptr, expected,
                    value);
    return 1;
  }
  return count;
}

int checkParticleBounds(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, int min, int max) {
  // Two cases need no check: both bounds zero, which stands for a particle left out, and an
  // unbounded maximum, which no minimum from getMinOccurs can exceed because parseCount stops at
  // kUnbounded.
  if ((min == 0 && max == 0) || max == kUnbounded) return 0;
  // Counts are not negative, so here max is 0 and min at least 1. A maxOccurs of 0 on its own ends
  // up here, since min then keeps its default of 1.
  if (max < 1) {
    attrError(ctxt, XML_SCHEMAP_P_PROPS_CORRECT_2_2, element, getPropNode(element, "maxOccurs"),
              "The value must be greater than or equal to 1");
    return XML_SCHEMAP_P_PROPS_CORRECT_2_2;
  }
  // A minOccurs of 2 on its own is caught here, as max then has its default of 1.
  if (min > max) {
    attrError(ctxt, XML_SCHEMAP_P_PROPS_CORRECT_2_1, element, getPropNode(element, "minOccurs"),
              "The value must not be greater than the value of 'maxOccurs'");
    return XML_SCHEMAP_P_PROPS_CORRECT_2_1;
  }
  return 0;
}

// Absent, false and invalid all give 0, and only the invalid case is reported. The text is
// compared exactly, so 'true' with white space around it is reported as invalid.
int getBooleanProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name) {
  xmlAttrPtr attr = getPropNode(element, name);
  if (attr == nullptr) return 0;
  const xmlChar *value = getNodeContent(ctxt, reinterpret_cast<xmlNodePtr>(attr));
  if (xmlStrEqual(value, BAD_CAST "true") || xmlStrEqual(value, BAD_CAST "1")) return 1;
  if (xmlStrEqual(value, BAD_CAST "false") || xmlStrEqual(value, BAD_CAST "0")) return 0;
  simpleTypeError(ctxt, XML_SCHEMAP_INVALID_BOOLEAN, reinterpret_cast<xmlNodePtr>(attr),
                  xmlSchemaGetBuiltInType(XML_SCHEMAS_BOOLEAN), nullptr, value);
  return 0;
}

// A bit of -1 marks a word that the caller does not allow. The result is 0 on success, 1 for an
// unknown or disallowed word and -1 for a null argument. Nothing is reported here, so that is left
// to the caller.
int derivationSet(const xmlChar *value, int *flags, int extension, int restriction, int substitution, int list,
                  int unionBit) {
  if (value == nullptr || flags == nullptr) return -1;
  struct Word {
    const char *text;
    int bit;
  } const words[] = {{"extension", extension},
                     {"restriction", restriction},
                     {"substitution", substitution},
                     {"list", list},
                     {"union", unionBit}};
  // #all must be the whole value; inside a list it is an unknown word.
  if (xmlStrEqual(value, BAD_CAST "#all")) {
    // Disallowed words must be skipped, because or-ing in -1 would set every bit.
    for (const Word &w : words)
      if (w.bit != -1) *flags |= w.bit;
    return 0;
  }
  // Bits are gathered apart and merged at the end, so 'extension foo' returns 1 and leaves the
  // flags as they were. An empty value returns 0 and adds nothing.
  int set = 0;
  for (const xmlChar *c = value; *c != 0;) {
    while (isSpace(*c)) c++;
    const xmlChar *start = c;
    while (*c != 0 && !isSpace(*c)) c++;
    if (c == start) break;
    const Word *match = nullptr;
    // The order of the tests matters. 'ext' agrees with the first three letters of extension, but
    // text[3] is 'e' and not the end, so it is refused. 'extensions' already fails the comparison,
    // so text[10], which lies outside the array, is never read.
    for (const Word &w : words)
      if (w.bit != -1 && xmlStrncmp(start, BAD_CAST w.text, static_cast<int>(c - start)) == 0 && w.text[c - start] == 0)
        match = &w;
    if (match == nullptr) return 1;
    set |= match->bit;
  }
  *flags |= set;
  return 0;
}

// The result is 0, -1 when memory ran out, or the reporter's code after an error. After a reported
// error local is still filled in while ns stays null, which looks like a name in no namespace, so
// callers must test the result before they use the pair.
int qnameValue(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar **ns, const xmlChar **local) {
  *ns = nullptr;
  *local = nullptr;
  auto *node = reinterpret_cast<xmlNodePtr>(attr);
  const xmlChar *value = getNodeContent(ctxt, node);
  if (value == nullptr) return -1;
  if (xmlValidateQName(value, 1) != 0) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, node, xmlSchemaGetBuiltInType(XML_SCHEMAS_QNAME), nullptr,
                    value);
    *local = value;
    return ctxt->reporter.err;
  }
  int prefixLen = 0;
  // The split gives null for a name without a prefix, else a pointer to the local part inside
  // value. For 'a:item' prefixLen becomes 1 and the local part is 'item'.
  const xmlChar *localPart = xmlSplitQName3(value, &prefixLen);
  xmlNsPtr decl = nullptr;
  if (localPart == nullptr) {
    decl = searchNamespace(ctxt, attr->parent, nullptr);
    *local = value;
    // A default namespace declaration comes first. Without one, the name takes the target
    // namespace if the schema carries the conversion flag for includes, and otherwise stays in no
    // namespace.
    if (decl != nullptr) *ns = xmlDictLookup(ctxt->dict, decl->href, -1);
    else if (ctxt->schema != nullptr && (ctxt->schema->flags & XML_SCHEMAS_INCLUDING_CONVERT_NS))
      *ns = ctxt->targetNamespace;
    // A null ns is a proper result here, so it counts as a failure only when a declaration was
    // found and its name could not be interned.
    return decl != nullptr && *ns == nullptr ? -1 : 0;
  }
  const xmlChar *prefix = xmlDictLookup(ctxt->dict, value, prefixLen);
  *local = xmlDictLookup(ctxt->dict, localPart, -1);
  if (prefix == nullptr || *local == nullptr) return -1;
  decl = searchNamespace(ctxt, attr->parent, prefix);
  // A prefix has no fallback, unlike the unprefixed case above: without a declaration in scope the
  // name is an error.
  if (decl == nullptr) {
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, node, xmlSchemaGetBuiltInType(XML_SCHEMAS_QNAME), nullptr,
                    value,
                    "The value '%s' of simple type 'xs:QName' has no corresponding namespace declaration in scope");
    return ctxt->reporter.err;
  }
  *ns = xmlDictLookup(ctxt->dict, decl->href, -1);
  return *ns != nullptr ? 0 : -1;
}

namespace {

// Whether the document imports the namespace: the relations added since the last question are
// entered into the bucket's index first, so n references to n imports take time linear in both.
bool importsNamespace(xmlSchemaBucket *bucket, const xmlChar *ns) {
  // Imports of no namespace are entered under the key ##, because the table takes no null key. The
  // lookup below must use the same key.
  const xmlChar *kNoNamespace = reinterpret_cast<const xmlChar *>("##");
  // Resumes behind the last relation handled: after three have been indexed and a fourth is
  // appended, the next call visits only the fourth. This holds only as long as new relations go to
  // the end of the list.
  const xmlSchemaRelation *rel = bucket->indexedThrough != nullptr ? bucket->indexedThrough->next : bucket->relations;
  for (; rel != nullptr && !bucket->importsUnindexed; rel = rel->next) {
    if (rel->kind == static_cast<int>(BucketKind::Import)) {
      const xmlChar *key = rel->importNamespace != nullptr ? rel->importNamespace : kNoNamespace;
      void *entry = const_cast<xmlSchemaRelation *>(rel);
      if (bucket->importedNamespaces == nullptr) bucket->importedNamespaces = xmlHashCreate(0);
      // A refused entry is harmless if the key is found, as the namespace was then imported twice.
      // Otherwise the table could not be made or extended, and the flag sends this call and later
      // ones to the plain scan below.
      if (bucket->importedNamespaces == nullptr || (xmlHashAddEntry(bucket->importedNamespaces, key, entry) != 0 &&
                                                    xmlHashLookup(bucket->importedNamespaces, key) == nullptr)) {
        bucket->importsUnindexed = true;
        break;
      }
    }
    bucket->indexedThrough = rel;
  }
  if (!bucket->importsUnindexed)
    return xmlHashLookup(bucket->importedNamespaces, ns != nullptr ? ns : kNoNamespace) != nullptr;
  // The scan needs no table and gives the same answer, at the cost of walking all relations on
  // each call.
  for (rel = bucket->relations; rel != nullptr; rel = rel->next)
    if (rel->kind == static_cast<int>(BucketKind::Import) && xmlStrEqual(rel->importNamespace, ns)) return true;
  return false;
}

}  // namespace

int checkReference(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr owner, xmlAttrPtr attr, const xmlChar *ns) {
  // The schema's own target namespace and the schema language's namespace need no import.
  if (xmlStrEqual(ns, ctxt->targetNamespace) || xmlStrEqual(ns, kXsdNamespace)) return 0;
  // Without a constructor or a bucket there are no imports to look in, and the reference is
  // reported like one that was not imported.
  xmlSchemaBucket *bucket = ctxt->constructor != nullptr ? ctxt->constructor->bucket : nullptr;
  if (bucket != nullptr && importsNamespace(bucket, ns)) return 0;
  // The error is placed on the attribute holding the reference, or on the owner when there is
  // none.
  xmlNodePtr at = attr != nullptr ? reinterpret_cast<xmlNodePtr>(attr) : owner;
  if (ns != nullptr)
    customError(&ctxt->reporter, XML_SCHEMAP_SRC_RESOLVE, at,
                "References from this schema to components in the namespace '%s' are not allowed, since not "
                "indicated by an import statement",
                ns);
  else
    customError(&ctxt->reporter, XML_SCHEMAP_SRC_RESOLVE, at,
                "References from this schema to components in no namespace are not allowed, since not indicated "
                "by an import statement",
                nullptr);
  return XML_SCHEMAP_SRC_RESOLVE;
}

}  // namespace quorle::schemas

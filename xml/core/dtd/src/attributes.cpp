// Attribute validation: the syntax of values by declared type, one attribute or namespace declaration
// against its declaration, the consistency of attribute declarations, the entity and notation
// references of values, and the normalisation of tokenised values.
#include <string.h>

#include "dtd_internal.h"
#include "enumerations.h"
#include "parser_internal.h"

namespace quorle::dtd {
namespace {

using quorle::parser::name_char;
using quorle::parser::name_start_char;

// Decodes one character; 0 at the end, -1 for a broken sequence.
int next_char(const xmlChar *&cur) {
  if (*cur == 0) return 0;
  // On entry len is the number of bytes that may be read, 4 being the longest UTF-8 sequence; on
  // return it is the length used. A sequence cut off by the terminating zero counts as broken,
  // because zero is no continuation byte. cur moves only when a character was decoded.
  int len = 4;
  int c = xmlGetUTF8Char(cur, &len);
  if (c < 0 || len <= 0) return -1;
  cur += len;
  return c;
}

// Name and Names demand a name start character at the head of each token, while the Nmtoken forms
// accept any name character there. The plural forms take several tokens.
enum class Form { Name, Names, Nmtoken, Nmtokens };

// Checks token after token until the value ends or breaks a rule. old10 is handed on to the
// character tests and selects the older XML 1.0 name rules.
bool syntax(const xmlChar *value, Form form, bool old10) {
  if (value == nullptr) return false;
  const xmlChar *cur = value;
  const bool names = form == Form::Name || form == Form::Names;
  const bool list = form == Form::Names || form == Form::Nmtokens;
  // Names gets no such skip, so a leading space there fails the start character test.
  if (form == Form::Nmtokens)
    while (is_blank(*cur)) cur++;
  for (;;) {
    // One token.
    int c = next_char(cur);
    // A token is due at this point, so the end of the value is as wrong as a broken sequence. This
    // is what refuses the empty value, and a value of blanks alone for Nmtokens.
    if (c <= 0) return false;
    if (names ? !name_start_char(c, old10) : !name_char(c, old10)) return false;
    // before marks the end of the last accepted character, because next_char has already stepped
    // over the one that ended the token. In "ab cd" the space is read and cur stands at 3; going
    // back to 2 lets the test below see the raw space.
    const xmlChar *before = cur;
    while ((c = next_char(cur)) > 0 && name_char(c, old10)) before = cur;
    if (c < 0) return false;
    if (c == 0) return true;
    cur = before;
    // The separator must be 0x20 itself; a tab between two tokens makes the value invalid.
    if (!list || *cur != 0x20) return false;
    while (*cur == 0x20) cur++;
    // Trailing spaces are accepted for Nmtokens only: "a b " passes there and fails as Names.
    if (*cur == 0) return form == Form::Nmtokens;
  }
}

// A null document means the current name rules.
bool old_rules(const xmlDoc *doc) { return doc != nullptr && (doc->docProperties & XML_DOC_OLD10) != 0; }

// Either subset may declare the notation. doc must not be null.
bool notation_declared(xmlDocPtr doc, const xmlChar *value) {
  return xmlGetDtdNotationDesc(doc->internalSubset, value) != nullptr ||
         (doc->externalSubset != nullptr && xmlGetDtdNotationDesc(doc->externalSubset, value) != nullptr);
}

// A general entity by name; in a standalone document the external subset is searched too, with the
// document's standalone value restored afterwards.
xmlEntityPtr find_entity(xmlDocPtr doc, const xmlChar *name) {
  xmlEntityPtr ent = xmlGetDocEntity(doc, name);
  if (ent == nullptr && doc->standalone == 1) {
    // The lookup passes over the external subset while standalone is 1, hence the brief change. It
    // writes to the document, so lookups on one document must not run at the same time.
    doc->standalone = 0;
    ent = xmlGetDocEntity(doc, name);
    doc->standalone = 1;
  }
  return ent;
}

// Counts ID declarations of an element name by scanning an attribute table.
struct IdCount {
  const xmlChar *elem;
  int count;
};
// Callback for xmlHashScan over the attribute table; data is the IdCount to add to.
void count_ids(void *payload, void *data, xmlChar *) {
  auto *attr = static_cast<xmlAttributePtr>(payload);
  auto *count = static_cast<IdCount *>(data);
  if (attr->attributeType == XML_ATTRIBUTE_ID && xmlStrEqual(attr->elementName, count->elem)) count->count++;
}

// Walks the attributes linked to the element declaration, which avoids a scan of the whole table
// but needs that declaration to exist.
int count_element_ids(const xmlElement *elem) {
  int count = 0;
  for (const xmlAttribute *cur = elem->attributes; cur != nullptr; cur = cur->nextOfElement)
    if (cur->attributeType == XML_ATTRIBUTE_ID) count++;
  return count;
}

// Copy of a value with space runs collapsed and leading and trailing spaces removed.
xmlChar *collapse_spaces(const xmlChar *value) {
  xmlChar *ret = xmlStrdup(value);
  if (ret == nullptr) return nullptr;
  // The copy is rewritten in place. dst can't overtake src, since each step writes at most as many
  // bytes as it reads.
  const xmlChar *src = ret;
  xmlChar *dst = ret;
  while (*src == 0x20) src++;
  while (*src != 0) {
    if (*src == 0x20) {
      while (*src == 0x20) src++;
      // A run yields its single space only if text follows, which drops trailing spaces: "  a   b
      // " becomes "a b".
      if (*src != 0) *dst++ = 0x20;
    } else {
      *dst++ = *src++;
    }
  }
  *dst = 0;
  return ret;
}

}  // namespace

// Judges the form of a value alone, not whether the thing it names exists. A null value fails for
// every type, CDATA included; a null doc is allowed and means the current name rules.
int value_syntax_ok(xmlDocPtr doc, int type, const xmlChar *value) {
  if (value == nullptr) return 0;
  bool old10 = old_rules(doc);
  switch (type) {
    case XML_ATTRIBUTE_ENTITIES:
    case XML_ATTRIBUTE_IDREFS: return syntax(value, Form::Names, old10);
    case XML_ATTRIBUTE_ENTITY:
    case XML_ATTRIBUTE_IDREF:
    case XML_ATTRIBUTE_ID:
    case XML_ATTRIBUTE_NOTATION: return syntax(value, Form::Name, old10);
    case XML_ATTRIBUTE_NMTOKENS:
    // Enumerated values are held to the token list form here. Whether the value belongs to the
    // declared set is a separate test made by the callers.
    case XML_ATTRIBUTE_ENUMERATION: return syntax(value, Form::Nmtokens, old10);
    case XML_ATTRIBUTE_NMTOKEN: return syntax(value, Form::Nmtoken, old10);
    case XML_ATTRIBUTE_CDATA: return 1;
    default: return 1;
  }
}

// Checks that the entities or notations a value names are declared; types that name neither pass
// with 1. name serves the messages only. IDREF values pass as well, since their targets may come
// later in the document.
int check_value_references(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *name, int type, const xmlChar *value) {
  switch (type) {
    case XML_ATTRIBUTE_ENTITY: {
      xmlEntityPtr ent = find_entity(doc, value);
      if (ent == nullptr) {
        error(ctxt, doc, VALID_UNKNOWN_ENTITY, "ENTITY attribute %s reference an unknown entity \"%s\"\n", name, value);
        return 0;
      }
      // XML lets ENTITY attributes name unparsed entities only, so a declared entity of another
      // type is still an error.
      if (ent->entityType != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
        error(ctxt, doc, VALID_ENTITY_TYPE, "ENTITY attribute %s reference an entity \"%s\" of wrong type\n", name,
              value);
        return 0;
      }
      return 1;
    }
    case XML_ATTRIBUTE_ENTITIES: {
      // Tokens are cut out by writing a zero after each, which needs a private copy. Running out
      // of memory gives 0 without a message.
      xmlChar *dup = xmlStrdup(value);
      if (dup == nullptr) return 0;
      int ret = 1;
      xmlChar *cur = dup;
      while (*cur != 0) {
        while (is_blank(*cur)) cur++;
        if (*cur == 0) break;
        xmlChar *start = cur;
        while (*cur != 0 && !is_blank(*cur)) cur++;
        // The byte behind the token is put back after the lookup so that the scan can go on from
        // it. For the last token it is the final zero, which ends the loop.
        xmlChar save = *cur;
        *cur = 0;
        xmlEntityPtr ent = find_entity(doc, start);
        if (ent == nullptr) {
          error(ctxt, doc, VALID_UNKNOWN_ENTITY, "ENTITIES attribute %s reference an unknown entity \"%s\"\n", name,
                start);
          // The loop goes on after a failure, so each bad token gets its own message.
          ret = 0;
        } else if (ent->entityType != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
          error(ctxt, doc, VALID_ENTITY_TYPE, "ENTITIES attribute %s reference an entity \"%s\" of wrong type\n", name,
                start);
          ret = 0;
        }
        *cur = save;
      }
      xmlFree(dup);
      return ret;
    }
    case XML_ATTRIBUTE_NOTATION:
      if (!notation_declared(doc, value)) {
        error(ctxt, doc, VALID_UNKNOWN_NOTATION, "NOTATION attribute %s reference an unknown notation \"%s\"\n", name,
              value);
        return 0;
      }
      return 1;
    default: return 1;
  }
}

}  // namespace quorle::dtd

using namespace quorle::dtd;

extern "C" {

// These public checks have no document at hand and therefore apply the current name rules, not the
// older ones a document can ask for.
int xmlValidateNameValue(const xmlChar *value) { return syntax(value, Form::Name, false); }
int xmlValidateNamesValue(const xmlChar *value) { return syntax(value, Form::Names, false); }
int xmlValidateNmtokenValue(const xmlChar *value) { return syntax(value, Form::Nmtoken, false); }
int xmlValidateNmtokensValue(const xmlChar *value) { return syntax(value, Form::Nmtokens, false); }
int xmlValidateAttributeValue(int type, const xmlChar *value) { return value_syntax_ok(nullptr, type, value); }

// Finds the declaration, then runs all checks and gathers their results in ret, so one call can
// report several errors. Only a missing declaration ends it early, as there is nothing to check
// against. Valid IDs and references are also registered with the document as a side effect.
int xmlValidateOneAttribute(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, xmlAttrPtr attr,
                            const xmlChar *value) {
  if (doc == nullptr || (doc->internalSubset == nullptr && doc->externalSubset == nullptr)) return 0;
  if (elem == nullptr || elem->name == nullptr || attr == nullptr || attr->name == nullptr) return 0;
  bool external = false;
  xmlAttributePtr decl = nullptr;
  // DTDs know nothing of namespaces and declare the name as written, so an element d with prefix p
  // is first looked up as "p:d". If that finds nothing, the local name is tried below.
  if (elem->ns != nullptr && elem->ns->prefix != nullptr) {
    xmlChar fn[QNAME_BUFFER];
    xmlChar *full = build_qname(elem->name, elem->ns->prefix, fn, QNAME_BUFFER);
    if (full == nullptr) return 0;
    if (attr->ns != nullptr) decl = find_attr_decl3(doc, full, attr->name, attr->ns->prefix, &external);
    else decl = find_attr_decl2(doc, full, attr->name, &external);
    // decl belongs to the DTD and outlives this block; the qualified name does not, since it may
    // sit in fn.
    free_qname(full, elem->name, fn);
  }
  if (decl == nullptr) {
    if (attr->ns != nullptr) decl = find_attr_decl3(doc, elem->name, attr->name, attr->ns->prefix, &external);
    else decl = find_attr_decl2(doc, elem->name, attr->name, &external);
  }
  if (decl == nullptr) {
    error(ctxt, elem, VALID_UNKNOWN_ATTRIBUTE, "No declaration for attribute %s of element %s\n", attr->name,
          elem->name);
    return 0;
  }
  // The declared type is recorded on the attribute before the checks, so it is there even when the
  // value turns out invalid.
  attr->attrType = decl->attributeType;
  int ret = 1;
  if (!value_syntax_ok(doc, decl->attributeType, value)) {
    error(ctxt, elem, VALID_ATTRIBUTE_VALUE, "Syntax of value for attribute %s of %s is not valid\n", attr->name,
          elem->name);
    ret = 0;
  }
  // A mismatch is reported twice, here as a difference from the default and again near the end as
  // a value that is required. With a fixed "1.0" and a value "1.1", a caller sees both error
  // codes.
  const bool fixed_mismatch = decl->defaultKind == XML_ATTRIBUTE_FIXED && !xmlStrEqual(value, decl->defaultValue);
  if (fixed_mismatch) {
    error(ctxt, elem, VALID_ATTRIBUTE_DEFAULT, "Value for attribute %s of %s is different from default \"%s\"\n",
          attr->name, elem->name, decl->defaultValue);
    ret = 0;
  }
  // A null result, as for an ID already used in the document, makes the attribute invalid.
  if (decl->attributeType == XML_ATTRIBUTE_ID && xmlAddID(ctxt, doc, value, attr) == nullptr) ret = 0;
  // References are merely collected at this point. An IDREF may precede its ID, so matching them
  // has to wait until the whole document has been seen.
  if ((decl->attributeType == XML_ATTRIBUTE_IDREF || decl->attributeType == XML_ATTRIBUTE_IDREFS) &&
      xmlAddRef(ctxt, doc, value, attr) == nullptr)
    ret = 0;
  // The value must pass two separate tests: the DTD declares the notation, and this attribute
  // lists it among its choices.
  if (decl->attributeType == XML_ATTRIBUTE_NOTATION) {
    if (!notation_declared(doc, value)) {
      error(ctxt, elem, VALID_UNKNOWN_NOTATION, "Value \"%s\" for attribute %s of %s is not a declared Notation\n",
            value, attr->name, elem->name);
      ret = 0;
    }
    if (!in_declared_enumeration(decl, value)) {
      error(ctxt, elem, VALID_NOTATION_VALUE,
            "Value \"%s\" for attribute %s of %s is not among the enumerated notations\n", value, attr->name,
            elem->name);
      ret = 0;
    }
  }
  if (decl->attributeType == XML_ATTRIBUTE_ENUMERATION && !in_declared_enumeration(decl, value)) {
    error(ctxt, elem, VALID_ATTRIBUTE_VALUE, "Value \"%s\" for attribute %s of %s is not among the enumerated set\n",
          value, attr->name, elem->name);
    ret = 0;
  }
  if (fixed_mismatch) {
    error(ctxt, elem, VALID_ATTRIBUTE_VALUE, "Value for attribute %s of %s must be \"%s\"\n", attr->name, elem->name,
          decl->defaultValue);
    ret = 0;
  }
  // The operator &= calls the check even when ret is already 0, so entity errors are reported too.
  // For a NOTATION attribute this repeats the declaration test, and an undeclared one gives a
  // second message.
  ret &= check_value_references(ctxt, doc, attr->name, decl->attributeType, value);
  return ret;
}

// Validates a namespace declaration as if it were an attribute, with the same order of checks and
// gathered errors as xmlValidateOneAttribute. prefix is the prefix of the element, not the one
// being declared, which is in ns. Nothing is registered as an ID or reference here.
int xmlValidateOneNamespace(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlChar *prefix, xmlNsPtr ns,
                            const xmlChar *value) {
  if (doc == nullptr || (doc->internalSubset == nullptr && doc->externalSubset == nullptr)) return 0;
  if (elem == nullptr || elem->name == nullptr || ns == nullptr || ns->href == nullptr) return 0;
  const xmlChar *xmlns = BAD_CAST "xmlns";
  bool external = false;
  xmlAttributePtr decl = nullptr;
  // The declaration xmlns:p is found as attribute p with prefix xmlns, and a default namespace as
  // the plain attribute xmlns.
  auto lookup = [&](const xmlChar *elemName) {
    return ns->prefix != nullptr ? find_attr_decl3(doc, elemName, ns->prefix, xmlns, &external)
                                 : find_attr_decl2(doc, elemName, xmlns, &external);
  };
  if (prefix != nullptr) {
    xmlChar fn[QNAME_BUFFER];
    xmlChar *full = build_qname(elem->name, prefix, fn, QNAME_BUFFER);
    if (full == nullptr) {
      oom(ctxt, "Validating namespace");
      return 0;
    }
    decl = lookup(full);
    free_qname(full, elem->name, fn);
  }
  // The name as written has priority; the local name is the fallback, and the one name tried for
  // an element without prefix.
  if (decl == nullptr) decl = lookup(elem->name);
  // A null p stands for the default namespace and chooses the wording in each pair of messages
  // below.
  const xmlChar *p = ns->prefix;
  const xmlChar *e = elem->name;
  if (decl == nullptr) {
    if (p != nullptr)
      error(ctxt, elem, VALID_UNKNOWN_ATTRIBUTE, "No declaration for attribute xmlns:%s of element %s\n", p, e);
    else error(ctxt, elem, VALID_UNKNOWN_ATTRIBUTE, "No declaration for attribute xmlns of element %s\n", e);
    return 0;
  }
  int ret = 1;
  if (!value_syntax_ok(doc, decl->attributeType, value)) {
    if (p != nullptr)
      error(ctxt, elem, VALID_INVALID_DEFAULT, "Syntax of value for attribute xmlns:%s of %s is not valid\n", p, e);
    else error(ctxt, elem, VALID_INVALID_DEFAULT, "Syntax of value for attribute xmlns of %s is not valid\n", e);
    ret = 0;
  }
  // As for attributes, a fixed value that differs produces two messages with different codes, this
  // one and a later one.
  const bool fixed_mismatch = decl->defaultKind == XML_ATTRIBUTE_FIXED && !xmlStrEqual(value, decl->defaultValue);
  const xmlChar *d = decl->defaultValue;
  if (fixed_mismatch) {
    if (p != nullptr)
      error(ctxt, elem, VALID_ATTRIBUTE_DEFAULT,
            "Value for attribute xmlns:%s of %s is different from default \"%s\"\n", p, e, d);
    else
      error(ctxt, elem, VALID_ATTRIBUTE_DEFAULT, "Value for attribute xmlns of %s is different from default \"%s\"\n",
            e, d);
    ret = 0;
  }
  if (decl->attributeType == XML_ATTRIBUTE_NOTATION) {
    if (!notation_declared(doc, value)) {
      if (p != nullptr)
        error(ctxt, elem, VALID_UNKNOWN_NOTATION,
              "Value \"%s\" for attribute xmlns:%s of %s is not a declared Notation\n", value, p, e);
      else
        error(ctxt, elem, VALID_UNKNOWN_NOTATION, "Value \"%s\" for attribute xmlns of %s is not a declared Notation\n",
              value, e);
      ret = 0;
    }
    if (!in_declared_enumeration(decl, value)) {
      if (p != nullptr)
        error(ctxt, elem, VALID_NOTATION_VALUE,
              "Value \"%s\" for attribute xmlns:%s of %s is not among the enumerated notations\n", value, p, e);
      else
        error(ctxt, elem, VALID_NOTATION_VALUE,
              "Value \"%s\" for attribute xmlns of %s is not among the enumerated notations\n", value, e);
      ret = 0;
    }
  }
  if (decl->attributeType == XML_ATTRIBUTE_ENUMERATION && !in_declared_enumeration(decl, value)) {
    if (p != nullptr)
      error(ctxt, elem, VALID_ATTRIBUTE_VALUE,
            "Value \"%s\" for attribute xmlns:%s of %s is not among the enumerated set\n", value, p, e);
    else
      error(ctxt, elem, VALID_ATTRIBUTE_VALUE,
            "Value \"%s\" for attribute xmlns of %s is not among the enumerated set\n", value, e);
    ret = 0;
  }
  if (fixed_mismatch) {
    if (p != nullptr)
      error(ctxt, elem, VALID_ELEM_NAMESPACE, "Value for attribute xmlns:%s of %s must be \"%s\"\n", p, e, d);
    else error(ctxt, elem, VALID_ELEM_NAMESPACE, "Value for attribute xmlns of %s must be \"%s\"\n", e, d);
    ret = 0;
  }
  // The default namespace has no prefix to show in messages, so the word xmlns stands in for the
  // attribute name.
  ret &= check_value_references(ctxt, doc, p != nullptr ? p : xmlns, decl->attributeType, value);
  return ret;
}

// Checks a declaration by itself, without any element that uses it. A null attr counts as valid,
// but a document without any subset gives 0.
int xmlValidateAttributeDecl(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlAttributePtr attr) {
  if (doc == nullptr || (doc->internalSubset == nullptr && doc->externalSubset == nullptr)) return 0;
  if (attr == nullptr) return 1;
  int ret = 1;
  if (attr->defaultValue != nullptr && !value_syntax_ok(doc, attr->attributeType, attr->defaultValue)) {
    error(ctxt, attr, VALID_ATTRIBUTE_DEFAULT, "Syntax of default value for attribute %s of %s is not valid\n",
          attr->name, attr->elementName);
    ret = 0;
  }
  // An ID must be unique in the document, so XML allows it no default or fixed value that several
  // elements would share.
  if (attr->attributeType == XML_ATTRIBUTE_ID && attr->defaultKind != XML_ATTRIBUTE_IMPLIED &&
      attr->defaultKind != XML_ATTRIBUTE_REQUIRED) {
    error(ctxt, attr, VALID_ID_FIXED, "ID attribute %s of %s is not valid must be #IMPLIED or #REQUIRED\n", attr->name,
          attr->elementName);
    ret = 0;
  }
  // XML permits one ID attribute per element type. The chain below reports at most one of three
  // cases: several in the internal subset, several in the external one, or one in each.
  if (attr->attributeType == XML_ATTRIBUTE_ID) {
    int internal = 0;
    xmlElementPtr elem = xmlGetDtdElementDesc(doc->internalSubset, attr->elementName);
    if (elem != nullptr) {
      internal = count_element_ids(elem);
    } else if (doc->internalSubset != nullptr) {
      // An ATTLIST may stand without an ELEMENT declaration. Then there is no linked list to walk,
      // and the whole attribute table is searched by element name.
      IdCount count{attr->elementName, 0};
      xmlHashScan(static_cast<xmlHashTablePtr>(doc->internalSubset->attributeTable), count_ids, &count);
      internal = count.count;
    }
    if (internal > 1) {
      raise(ctxt, attr, VALID_ID_SUBSET, XML_ERR_ERROR, attr->elementName, attr->name, nullptr, internal,
            "Element %s has %d ID attribute defined in the internal subset : %s\n", attr->elementName, internal,
            attr->name);
    } else if (doc->externalSubset != nullptr) {
      // Reached when the internal subset holds at most one. With one internal and one external ID
      // neither count exceeds 1, but the sum 2 does.
      int extern_count = 0;
      xmlElementPtr ext = xmlGetDtdElementDesc(doc->externalSubset, attr->elementName);
      if (ext != nullptr) extern_count = count_element_ids(ext);
      if (extern_count > 1)
        raise(ctxt, attr, VALID_ID_SUBSET, XML_ERR_ERROR, attr->elementName, attr->name, nullptr, extern_count,
              "Element %s has %d ID attribute defined in the external subset : %s\n", attr->elementName, extern_count,
              attr->name);
      else if (extern_count + internal > 1)
        error(ctxt, attr, VALID_ID_SUBSET,
              "Element %s has ID attributes defined in the internal and external subset : %s\n", attr->elementName,
              attr->name);
    }
  }
  // The syntax test above would accept any well-formed token as default; this one requires it to
  // be among the listed choices.
  if (attr->defaultValue != nullptr &&
      (attr->attributeType == XML_ATTRIBUTE_ENUMERATION || attr->attributeType == XML_ATTRIBUTE_NOTATION) &&
      !enumeration_has(attr->enumeration, nullptr, attr->defaultValue)) {
    error(ctxt, attr, VALID_ATTRIBUTE_VALUE,
          "Default value \"%s\" for attribute %s of %s is not among the enumerated set\n", attr->defaultValue,
          attr->name, attr->elementName);
    ret = 0;
  }
  return ret;
}

// Returns a new string that the caller releases with xmlFree, even if it equals value. Null means
// there is nothing to replace: no declaration, a CDATA attribute, missing arguments or no memory.
// A caller then keeps the value it has.
xmlChar *xmlValidCtxtNormalizeAttributeValue(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlChar *name,
                                             const xmlChar *value) {
  if (doc == nullptr || elem == nullptr || name == nullptr || value == nullptr) return nullptr;
  if (doc->internalSubset == nullptr && doc->externalSubset == nullptr) return nullptr;
  bool external = false;
  xmlAttributePtr decl = nullptr;
  if (elem->ns != nullptr && elem->ns->prefix != nullptr) {
    xmlChar fn[QNAME_BUFFER];
    xmlChar *full = build_qname(elem->name, elem->ns->prefix, fn, QNAME_BUFFER);
    if (full == nullptr) return nullptr;
    decl = find_attr_decl2(doc, full, name, &external);
    free_qname(full, elem->name, fn);
  }
  if (decl == nullptr) decl = find_attr_decl2(doc, elem->name, name, &external);
  // CDATA values keep their spaces; collapsing applies to the tokenised and enumerated types.
  if (decl == nullptr || decl->attributeType == XML_ATTRIBUTE_CDATA) return nullptr;
  xmlChar *ret = collapse_spaces(value);
  if (ret == nullptr) return nullptr;
  // A document that claims to be standalone must not depend on external declarations. The claim
  // fails only if normalising changed something, as with "a  b" becoming "a b", and the
  // declaration came from outside: from the external subset, or read externally according to the
  // parser's record.
  if (ctxt != nullptr && doc->standalone == 1 && !xmlStrEqual(value, ret) &&
      (external || parser_read_externally(ctxt, quorle::parser::Declaration::Attribute, nullptr, decl->elementName,
                                          decl->prefix, decl->name))) {
    error(ctxt, elem, VALID_NOT_STANDALONE,
          "standalone: %s on %s value had to be normalized based on external subset declaration\n", name, elem->name);
    ctxt->valid = 0;
  }
  return ret;
}

// Without a context the value is normalised the same way, but the standalone rule is not checked.
xmlChar *xmlValidNormalizeAttributeValue(xmlDocPtr doc, xmlNodePtr elem, const xmlChar *name, const xmlChar *value) {
  return xmlValidCtxtNormalizeAttributeValue(nullptr, doc, elem, name, value);
}

}  // extern "C"
